// kxfrbob: the render base object; writes and reads single tag items as a tag stream.
#include <cstring>

#include "kx/kxcolor.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"

namespace {
// Counts and lengths from a stream are checked against these before anything is allocated.
constexpr int64_t frbobMaxCount = 1 << 20;
constexpr int64_t frbobMaxString = 1 << 20;

KxClass* frbobClass = nullptr;

void* frbobAlloc(KxAllocator* alloc, uint64_t size) {
    if (size == 0) size = 1;
    return alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0);
}

inline void* frbobFile(int64_t p1) {
    return reinterpret_cast<void*>(p1);
}
inline KxTagItem* frbobItem(KxMsgArgs args) {
    return static_cast<KxTagItem*>(args);
}
inline KxAllocator* frbobAllocator(int64_t p2) {
    return reinterpret_cast<KxAllocator*>(p2);
}

int32_t frbobWriteLong(void* file, int64_t v) {
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) ? 1 : 0;
}

int32_t frbobReadLongRaw(void* file, int64_t* out) {
    int32_t v = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &v)) return 0;
    *out = v;
    return 1;
}

int32_t frbobWriteDoubles(void* file, const double* d, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(&d[i]))) return 0;
    return 1;
}

int32_t frbobReadDoubles(void* file, double* d, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &d[i])) return 0;
    return 1;
}

// A count or length from the stream: non-negative and within the bound.
int32_t frbobReadCount(void* file, int64_t bound, int64_t* out) {
    if (!frbobReadLongRaw(file, out)) return 0;
    if (*out < 0 || *out > bound) {
        KxErrPos("kxfrbob", 80);
        Kx_Error("Bad count %lld in tag stream", static_cast<long long>(*out));
        return 0;
    }
    return 1;
}

int32_t frbobWriteStr(void* file, const char* s) {
    int64_t len = s ? int64_t(strlen(s)) : 0;
    if (len > frbobMaxString) KX_FAIL("kxfrbob", 90, 0, "String too long for the tag stream");
    if (!frbobWriteLong(file, len)) return 0;
    if (len == 0) return 1;
    return KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, s, KxFIA_Size, int32_t(len), KxTAG_END) ? 1 : 0;
}

int32_t frbobReadStr(void* file, KxAllocator* alloc, char** out) {
    int64_t len = 0;
    if (!frbobReadCount(file, frbobMaxString, &len)) return 0;
    auto* s = static_cast<char*>(frbobAlloc(alloc, uint64_t(len) + 1));
    if (!s) return 0;
    s[0] = 0;
    *out = s;
    if (len && !KxSendMsg(file, KxFM_READ, KxFIA_Buffer, s, KxFIA_Size, int32_t(len), KxTAG_END)) return 0;
    s[len] = 0;
    return 1;
}

int32_t frbobWriteStrArray(void* file, int64_t count, char** array) {
    if (!array) count = 0;
    if (count < 0 || count > frbobMaxCount) KX_FAIL("kxfrbob", 112, 0, "Bad string array count");
    if (!frbobWriteLong(file, count)) return 0;
    for (int64_t i = 0; i < count; i++)
        if (!frbobWriteStr(file, array[i])) return 0;
    return 1;
}

int32_t frbobReadStrArray(void* file, KxAllocator* alloc, char*** out) {
    int64_t count = 0;
    if (!frbobReadCount(file, frbobMaxCount, &count)) return 0;
    *out = nullptr;
    if (count == 0) return 1;
    auto** array = static_cast<char**>(frbobAlloc(alloc, uint64_t(count) * sizeof(char*)));
    if (!array) return 0;
    memset(array, 0, size_t(count) * sizeof(char*));
    *out = array;
    for (int64_t i = 0; i < count; i++)
        if (!frbobReadStr(file, alloc, &array[i])) return 0;
    return 1;
}

// Element sizes of the array kinds.
enum FrbobArrayKind : int32_t {
    frbobLongs,
    frbobFloats,
    frbobVectors,
    frbobVector4s,
    frbobColors,
    frbobBytes
};

int64_t frbobElementSize(int32_t kind) {
    switch (kind) {
    case frbobLongs: return 4;
    case frbobFloats: return 8;
    case frbobVector4s: return 32;
    case frbobBytes: return 1;
    default: return 24;
    }
}

int64_t frbobDoublesPerElement(int32_t kind) {
    return frbobElementSize(kind) / 8;
}

int32_t frbobWriteArrayTag(void* file, int64_t count, KxTagItem* item, int32_t kind) {
    auto* data = reinterpret_cast<const uint8_t*>(item->value);
    if (!data) return 1;
    if (count < 0 || count > frbobMaxCount)
        KX_FAIL("kxfrbob", 150, 0, "Bad array count %lld", (long long)count);
    if (!frbobWriteLong(file, item->tag) || !frbobWriteLong(file, count)) return 0;
    if (kind == frbobBytes)
        return count == 0                                                                               ? 1
               : KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, data, KxFIA_Size, int32_t(count), KxTAG_END) ? 1
                                                                                                        : 0;
    if (kind == frbobLongs) {
        const auto* longs = reinterpret_cast<const int32_t*>(data);
        for (int64_t i = 0; i < count; i++)
            if (!frbobWriteLong(file, longs[i])) return 0;
        return 1;
    }
    return frbobWriteDoubles(file, reinterpret_cast<const double*>(data),
                             count * frbobDoublesPerElement(kind));
}

int32_t frbobReadArrayTag(void* file, KxAllocator* alloc, KxTagItem* item, int32_t kind) {
    int64_t count = 0;
    if (!frbobReadCount(file, frbobMaxCount, &count)) return 0;
    auto* data = static_cast<uint8_t*>(frbobAlloc(alloc, uint64_t(count * frbobElementSize(kind))));
    if (!data) return 0;
    item->value = reinterpret_cast<intptr_t>(data);
    if (count == 0) return 1;
    if (kind == frbobBytes)
        return KxSendMsg(file, KxFM_READ, KxFIA_Buffer, data, KxFIA_Size, int32_t(count), KxTAG_END) ? 1 : 0;
    if (kind == frbobLongs) {
        auto* longs = reinterpret_cast<int32_t*>(data);
        for (int64_t i = 0; i < count; i++) {
            int64_t v = 0;
            if (!frbobReadLongRaw(file, &v)) return 0;
            longs[i] = int32_t(v);
        }
        return 1;
    }
    return frbobReadDoubles(file, reinterpret_cast<double*>(data), count * frbobDoublesPerElement(kind));
}

int32_t frbobWriteDoublesTag(void* file, KxTagItem* item, int64_t n) {
    auto* d = reinterpret_cast<const double*>(item->value);
    if (!frbobWriteLong(file, item->tag)) return 0;
    if (!d) KX_FAIL("kxfrbob", 190, 0, "Tag %u without value", item->tag);
    return frbobWriteDoubles(file, d, n);
}

int32_t frbobReadDoublesTag(void* file, KxAllocator* alloc, KxTagItem* item, int64_t n) {
    auto* d = static_cast<double*>(frbobAlloc(alloc, uint64_t(n) * 8));
    if (!d) return 0;
    item->value = reinterpret_cast<intptr_t>(d);
    return frbobReadDoubles(file, d, n);
}

int32_t frbobWriteByteTag(void* file, KxTagItem* item, bool boolean) {
    int32_t byte = boolean ? (item->value ? 1 : 0) : int32_t(uint8_t(item->value));
    if (!frbobWriteLong(file, item->tag)) return 0;
    return KxSendMsgA3(file, KxFM_WRITEBYTE, 0, 0, KxArgWord(byte)) ? 1 : 0;
}

int32_t frbobReadByteTag(void* file, KxTagItem* item) {
    uint8_t byte = 0;
    if (!KxSendMsgA3(file, KxFM_READBYTE, 0, 0, &byte)) return 0;
    item->value = int8_t(byte);
    return 1;
}

int32_t frbobWriteFileNameTag(void* file, KxTagItem* item) {
    if (!frbobWriteLong(file, item->tag)) return 0;
    return KxSendMsgA3(file, KxFM_WRITEFILENAME, 0, 0, reinterpret_cast<char*>(item->value)) ? 1 : 0;
}

int32_t frbobReadFileNameTag(void* file, KxAllocator* alloc, KxTagItem* item) {
    char name[256] = {};
    if (!KxSendMsgA3(file, KxFM_READFILENAME, 0, 0, name)) return 0;
    name[255] = 0;
    size_t len = strlen(name);
    auto* s = static_cast<char*>(frbobAlloc(alloc, len + 1));
    if (!s) return 0;
    memcpy(s, name, len + 1);
    item->value = reinterpret_cast<intptr_t>(s);
    return 1;
}

// Reads an array whose count is at most max into a zero-filled block of max elements, so that a reader
// that indexes it by a count from another tag stays inside the block.
int32_t frbobReadPadded(void* file, KxAllocator* alloc, KxTagItem* item, int32_t kind, int64_t max,
                        bool strings) {
    int64_t count = 0;
    if (!frbobReadCount(file, max, &count)) return 0;
    int64_t elem = strings ? int64_t(sizeof(char*)) : frbobElementSize(kind);
    auto* data = static_cast<uint8_t*>(frbobAlloc(alloc, uint64_t((max > 0 ? max : 1) * elem)));
    if (!data) return 0;
    memset(data, 0, size_t((max > 0 ? max : 1) * elem));
    item->value = reinterpret_cast<intptr_t>(data);
    if (strings) {
        auto** array = reinterpret_cast<char**>(data);
        for (int64_t i = 0; i < count; i++)
            if (!frbobReadStr(file, alloc, &array[i])) return 0;
        return 1;
    }
    if (kind == frbobLongs) {
        auto* longs = reinterpret_cast<int32_t*>(data);
        for (int64_t i = 0; i < count; i++) {
            int64_t v = 0;
            if (!frbobReadLongRaw(file, &v)) return 0;
            longs[i] = int32_t(v);
        }
        return 1;
    }
    return frbobReadDoubles(file, reinterpret_cast<double*>(data), count * frbobDoublesPerElement(kind));
}

int64_t frbobWriteTag(int64_t p1, KxMsgArgs args) {
    KxTagItem* item = frbobItem(args);
    if (!item) return 0;
    if (item->tag != KxRA_Name && item->tag != KxRA_StaticName) return 1;
    void* file = frbobFile(p1);
    return frbobWriteLong(file, item->tag) && frbobWriteStr(file, reinterpret_cast<const char*>(item->value));
}

int64_t frbobReadTag(int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem* item = frbobItem(args);
    if (!item) return 0;
    if (item->tag == KxRA_Name || item->tag == KxRA_StaticName) {
        char* s = nullptr;
        int32_t ok = frbobReadStr(frbobFile(p1), frbobAllocator(p2), &s);
        if (s) item->value = reinterpret_cast<intptr_t>(s);
        return ok;
    }
    KxErrPos("kxfrbob", 240);
    Kx_Error("Unknown tag %d", int32_t(item->tag));
    return 0;
}

int64_t frbobTyped(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = frbobFile(p1);
    KxTagItem* item = frbobItem(args);
    KxAllocator* alloc = frbobAllocator(p2);
    if (!file || !args) KX_FAIL("kxfrbob", 250, 0, "Tag stream method %u without stream or item", method);
    switch (method) {
    case KxFRBOCM_WRITESTRINGTAG:
        return frbobWriteLong(file, item->tag) &&
               frbobWriteStr(file, reinterpret_cast<const char*>(item->value));
    case KxFRBOCM_WRITESTRING: return frbobWriteStr(file, static_cast<const char*>(args));
    case KxFRBOCM_WRITESTRINGARRAYTAG:
        return frbobWriteLong(file, item->tag) &&
               frbobWriteStrArray(file, p2, reinterpret_cast<char**>(item->value));
    case KxFRBOCM_WRITESTRINGARRAY: return frbobWriteStrArray(file, p2, static_cast<char**>(args));
    case KxFRBOCM_WRITELONGTAG: return frbobWriteLong(file, item->tag) && frbobWriteLong(file, item->value);
    case KxFRBOCM_WRITELONGARRAYTAG: return frbobWriteArrayTag(file, p2, item, frbobLongs);
    case KxFRBOCM_WRITEFLOATTAG: return frbobWriteDoublesTag(file, item, 1);
    case KxFRBOCM_WRITEFLOATARRAYTAG: return frbobWriteArrayTag(file, p2, item, frbobFloats);
    case KxFRBOCM_WRITEVECTORTAG:
    case KxFRBOCM_WRITECOLORTAG: return frbobWriteDoublesTag(file, item, 3);
    case KxFRBOCM_WRITEVECTORARRAYTAG: return frbobWriteArrayTag(file, p2, item, frbobVectors);
    case KxFRBOCM_WRITEVECTOR4TAG: return frbobWriteDoublesTag(file, item, 4);
    case KxFRBOCM_WRITEVECTOR4ARRAYTAG: return frbobWriteArrayTag(file, p2, item, frbobVector4s);
    case KxFRBOCM_WRITECOLORARRAYTAG: return frbobWriteArrayTag(file, p2, item, frbobColors);
    case KxFRBOCM_WRITEBYTEARRAYTAG: return frbobWriteArrayTag(file, p2, item, frbobBytes);
    case KxFRBOCM_WRITEBOOLEANTAG: return frbobWriteByteTag(file, item, true);
    case KxFRBOCM_WRITEBYTETAG: return frbobWriteByteTag(file, item, false);
    case KxFRBOCM_WRITEFILENAMETAG: return frbobWriteFileNameTag(file, item);
    case KxFRBOCM_READSTRINGTAG: {
        char* s = nullptr;
        int32_t ok = frbobReadStr(file, alloc, &s);
        if (s) item->value = reinterpret_cast<intptr_t>(s);
        return ok;
    }
    case KxFRBOCM_READSTRING: return frbobReadStr(file, alloc, static_cast<char**>(args));
    case KxFRBOCM_READSTRINGARRAYTAG: {
        char** a = nullptr;
        int32_t ok = frbobReadStrArray(file, alloc, &a);
        item->value = reinterpret_cast<intptr_t>(a);
        return ok;
    }
    case KxFRBOCM_READSTRINGARRAY: return frbobReadStrArray(file, alloc, static_cast<char***>(args));
    case KxFRBOCM_READLONGTAG: return frbobReadLongRaw(file, &item->value);
    case KxFRBOCM_READLONGARRAYTAG: return frbobReadArrayTag(file, alloc, item, frbobLongs);
    case KxFRBOCM_READFLOATTAG: return frbobReadDoublesTag(file, alloc, item, 1);
    case KxFRBOCM_READFLOATARRAYTAG: return frbobReadArrayTag(file, alloc, item, frbobFloats);
    case KxFRBOCM_READVECTORTAG:
    case KxFRBOCM_READCOLORTAG: return frbobReadDoublesTag(file, alloc, item, 3);
    case KxFRBOCM_READVECTORARRAYTAG: return frbobReadArrayTag(file, alloc, item, frbobVectors);
    case KxFRBOCM_READVECTOR4TAG: return frbobReadDoublesTag(file, alloc, item, 4);
    case KxFRBOCM_READVECTOR4ARRAYTAG: return frbobReadArrayTag(file, alloc, item, frbobVector4s);
    case KxFRBOCM_READCOLORARRAYTAG: return frbobReadArrayTag(file, alloc, item, frbobColors);
    case KxFRBOCM_READBYTEARRAYTAG: return frbobReadArrayTag(file, alloc, item, frbobBytes);
    case KxFRBOCM_READBOOLEANTAG:
    case KxFRBOCM_READBYTETAG: return frbobReadByteTag(file, item);
    case KxFRBOCM_READFILENAMETAG: return frbobReadFileNameTag(file, alloc, item);
    default: return 0;
    }
}

int64_t frbobDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFRBOCM_WRITETAG: return frbobWriteTag(p1, args);
    case KxFRBOCM_READTAG: return frbobReadTag(p1, p2, args);
    case KxFRBOM_CHANNELLINK: return 1;
    case KxRCM_CLASSFREE:
        if (obj == frbobClass) frbobClass = nullptr;
        return 0;
    default:
        if ((method >= KxFRBOCM_WRITESTRINGTAG && method <= KxFRBOCM_READCOLORARRAYTAG) ||
            (method >= KxFRBOCM_READBYTEARRAYTAG && method <= KxFRBOCM_READFILENAMETAG))
            return frbobTyped(method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

int32_t kxFrbobReadPaddedLongs(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max) {
    return frbobReadPadded(frbobFile(stream), frbobAllocator(alloc), item, frbobLongs, max, false);
}
int32_t kxFrbobReadPaddedVectors(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max) {
    return frbobReadPadded(frbobFile(stream), frbobAllocator(alloc), item, frbobVectors, max, false);
}
int32_t kxFrbobReadPaddedDoubles(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max) {
    return frbobReadPadded(frbobFile(stream), frbobAllocator(alloc), item, frbobFloats, max, false);
}
int32_t kxFrbobReadPaddedStrings(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max) {
    return frbobReadPadded(frbobFile(stream), frbobAllocator(alloc), item, 0, max, true);
}

KX_API int32_t KxReadLong(void* file, int64_t* value) {
    if (!file || !value) KX_FAIL("kxfrbob", 300, 0, "KxReadLong without file or destination");
    return frbobReadLongRaw(file, value);
}

KX_API int32_t KxRegisterFrBaseObjectClass(KxApp* app) {
    if (frbobClass && KxClassFind(KxCLID_FRBASEOBJECT) == frbobClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ROOT, KxCLID_FRBASEOBJECT, frbobDispatcher, 0, KxRCA_Name, "kxfrbob",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frbobClass = cl;
    return 1;
}
