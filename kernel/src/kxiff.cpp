// kxiff: chunk files (id, big-endian size, data, pad to even length; chunks nest) over the file class,
// with typed values in host or big-endian byte order.
#include <cstring>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {
// One open chunk.
struct KxIffChunk {
    KxNode node;
    int64_t dataStart; // position right after the size field
    int64_t size;      // from the header; not used while writing
};

struct KxIffData {
    KxList chunks; // innermost open chunk at the head
    int32_t flags;
};

constexpr int32_t KxIFFF_NATIVE = 1;
constexpr int32_t KxIFFF_LARGE = 2;
constexpr int32_t KxIFFF_TOPBEGUN = 4; // a top chunk was begun at creation; closed at deletion

constexpr uint32_t makeId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t idFORM = makeId("FORM");
constexpr uint32_t idKxD8 = makeId("KxD8");
constexpr uint64_t maxChunkSize = 0xFFFFFFFFu;
constexpr int32_t minHeader = 8; // id and a 4-byte size
constexpr int32_t iffMaxNameChars = 255;

enum IffText { NotIFF, NotV4, Corrupted, Needs64Bit, IffTextCount };
const char* const builtInTexts[IffTextCount] = {"Format of '%s' not recognized",
                                                "Format of '%s' not recognized", "'%s' file is corrupted",
                                                "'%s' file is too large"};
KxStringEntry iffStrings[IffTextCount] = {
    {"NotIFF", const_cast<char*>(builtInTexts[NotIFF]), 0},
    {"NotV4", const_cast<char*>(builtInTexts[NotV4]), 0},
    {"Corrupted", const_cast<char*>(builtInTexts[Corrupted]), 0},
    {"Needs64Bit", const_cast<char*>(builtInTexts[Needs64Bit]), 0},
};

KxClass* iffClass = nullptr;

KxIffData* iffDataOf(KxClass* cl, void* obj) {
    return static_cast<KxIffData*>(KxInstData(cl, obj));
}

KxIffChunk* innermost(KxIffData* d) {
    KxNode* n = d->chunks.head;
    return n && n->succ ? reinterpret_cast<KxIffChunk*>(n) : nullptr;
}

void swapBytes(void* p, int n) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        uint8_t t = b[i];
        b[i] = b[j];
        b[j] = t;
    }
}

// ---- transfers of the file class (raw bytes, no byte order) ----

bool rawRead(KxClass* cl, void* obj, void* buf, int32_t n) {
    return KxInherit(cl, obj, KxFM_READ, KxFIA_Buffer, buf, KxFIA_Size, n, KxTAG_END) == 1;
}

bool rawWrite(KxClass* cl, void* obj, const void* buf, int32_t n) {
    return KxInherit(cl, obj, KxFM_WRITE, KxFIA_Buffer, buf, KxFIA_Size, n, KxTAG_END) == 1;
}

int64_t tell(KxClass* cl, void* obj) {
    return KxInheritA3(cl, obj, KxFM_TELL, 0, 0, nullptr);
}

bool seek(KxClass* cl, void* obj, int64_t offset, int32_t origin) {
    return KxInherit(cl, obj, KxFM_SEEK, KxFIA_Offset, offset, KxFIA_Seek, origin, KxTAG_END) == 0;
}

void setError(KxClass* cl, void* obj, int32_t code) {
    KxInherit(cl, obj, KxRM_SET, KxRA_Error, code, KxTAG_END);
}

// Big-endian size field of the given width.
bool readSize(KxClass* cl, void* obj, int width, uint64_t* size) {
    uint8_t b[8];
    if (!rawRead(cl, obj, b, width)) return false;
    uint64_t v = 0;
    for (int i = 0; i < width; i++)
        v = v << 8 | b[i];
    *size = v;
    return true;
}

bool writeSize(KxClass* cl, void* obj, int width, uint64_t size) {
    uint8_t b[8];
    for (int i = width - 1; i >= 0; i--, size >>= 8)
        b[i] = uint8_t(size);
    return rawWrite(cl, obj, b, width);
}

void freeChunk(KxIffChunk* c) {
    KxFreeMem(c);
}

// ---- chunk methods ----

// Every size read is checked against what remains of the enclosing chunk (when its size is known, that
// is not 0) before the chunk is entered, so a corrupt size never leads a reader past its parent.
int64_t iffBeginRead(KxClass* cl, void* obj, KxIffData* d, KxMsgArgs args) {
    uint32_t id = 0;
    int64_t pos = tell(cl, obj);
    if (pos < 0) return 0;
    KxIffChunk* parent = innermost(d);
    int64_t parentEnd = parent && parent->size != 0 ? parent->dataStart + parent->size : -1;
    if (parentEnd >= 0 && parentEnd - pos < minHeader) return 0; // no further sub-chunk fits
    if (!rawRead(cl, obj, &id, 4)) return 0;
    if (args) *static_cast<uint32_t*>(args) = id;
    auto* c = static_cast<KxIffChunk*>(KxAllocMem(sizeof(KxIffChunk), KxMEMF_CLEAR));
    if (!c) return 0;
    if (id == idFORM) d->flags &= ~KxIFFF_LARGE;
    if (id == idKxD8) d->flags |= KxIFFF_LARGE;
    uint64_t size = 0;
    if (!readSize(cl, obj, (d->flags & KxIFFF_LARGE) ? 8 : 4, &size)) {
        freeChunk(c);
        return 0;
    }
    if (size > maxChunkSize) {
        setError(cl, obj, KxIFFERR_Needs64Bit);
        freeChunk(c);
        return 0;
    }
    int64_t start = tell(cl, obj);
    if (start < 0 || (parentEnd >= 0 && int64_t(size) > parentEnd - start)) {
        setError(cl, obj, KxIFFERR_Corrupted);
        freeChunk(c);
        return 0;
    }
    c->dataStart = start;
    c->size = int64_t(size);
    KxAddHead(&d->chunks, c);
    return 1;
}

int64_t iffEndRead(KxClass* cl, void* obj, KxIffData* d) {
    auto* c = static_cast<KxIffChunk*>(KxRemHead(&d->chunks));
    if (!c) KX_FAIL("kxiff", 270, 0, "Unbalanced BEGINREAD/ENDREAD");
    int64_t pos = tell(cl, obj);
    int64_t start = c->dataStart;
    int64_t size = c->size;
    freeChunk(c);
    if (pos < 0) return 0;
    int64_t consumed = pos - start;
    if (consumed & 1) {
        uint8_t pad;
        if (!rawRead(cl, obj, &pad, 1)) return 0;
        consumed++;
    }
    if (consumed == size) return 1;
    seek(cl, obj, size - consumed, 1);
    setError(cl, obj, KxIFFERR_Corrupted);
    return 0;
}

int64_t iffSkip(KxClass* cl, void* obj, KxIffData* d) {
    auto* c = static_cast<KxIffChunk*>(KxRemHead(&d->chunks));
    if (!c) KX_FAIL("kxiff", 308, 0, "Unbalanced BEGINREAD/SKIP");
    seek(cl, obj, c->dataStart + c->size, 0);
    freeChunk(c);
    return 1;
}

int64_t iffBeginWrite(KxClass* cl, void* obj, KxIffData* d, KxMsgArgs args) {
    auto id = uint32_t(reinterpret_cast<uintptr_t>(args));
    auto* c = static_cast<KxIffChunk*>(KxAllocMem(sizeof(KxIffChunk), KxMEMF_CLEAR));
    if (!c) return 0;
    if (!rawWrite(cl, obj, &id, 4) || !writeSize(cl, obj, (d->flags & KxIFFF_LARGE) ? 8 : 4, 0)) {
        freeChunk(c);
        return 0;
    }
    int64_t pos = tell(cl, obj);
    if (pos < 0) {
        freeChunk(c);
        return 0;
    }
    c->dataStart = pos;
    KxAddHead(&d->chunks, c);
    return reinterpret_cast<intptr_t>(c);
}

int64_t iffEndWrite(KxClass* cl, void* obj, KxIffData* d) {
    auto* c = static_cast<KxIffChunk*>(KxRemHead(&d->chunks));
    if (!c) KX_FAIL("kxiff", 147, 0, "Unbalanced BEGINWRITE/ENDWRITE");
    int64_t start = c->dataStart;
    freeChunk(c);
    int64_t pos = tell(cl, obj);
    if (pos < 0 || pos < start) return 0;
    int64_t length = pos - start;
    if (length & 1) {
        uint8_t pad = 0;
        if (!rawWrite(cl, obj, &pad, 1)) return 0;
        length++;
        pos++;
    }
    int width = (d->flags & KxIFFF_LARGE) ? 8 : 4;
    if (!seek(cl, obj, start - width, 0)) return 0;
    if (uint64_t(length) > maxChunkSize) {
        setError(cl, obj, KxIFFERR_Needs64Bit);
        return 0;
    }
    if (!writeSize(cl, obj, width, uint64_t(length))) return 0;
    if (!seek(cl, obj, pos, 0)) return 0;
    return reinterpret_cast<intptr_t>(obj);
}

// ---- typed access ----

template <class T> int64_t readTyped(KxClass* cl, void* obj, KxIffData* d, uint32_t method, KxMsgArgs args) {
    if (!args) return 0;
    T v;
    if (!KxInheritA3(cl, obj, method, 0, 0, &v)) return 0;
    if (!(d->flags & KxIFFF_NATIVE)) swapBytes(&v, sizeof v);
    memcpy(args, &v, sizeof v);
    return 1;
}

// Values carried in the argument word itself.
template <class T> int64_t writeValue(KxClass* cl, void* obj, KxIffData* d, uint32_t method, KxMsgArgs args) {
    T v = T(reinterpret_cast<intptr_t>(args));
    if (!(d->flags & KxIFFF_NATIVE)) swapBytes(&v, sizeof v);
    return KxInheritA3(cl, obj, method, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(v)));
}

// Values the argument points to.
template <class T>
int64_t writePointed(KxClass* cl, void* obj, KxIffData* d, uint32_t method, KxMsgArgs args) {
    if (!args) return 0;
    T v;
    memcpy(&v, args, sizeof v);
    if (!(d->flags & KxIFFF_NATIVE)) swapBytes(&v, sizeof v);
    return KxInheritA3(cl, obj, method, 0, 0, &v);
}

int64_t iffWriteSize(void* obj, KxMsgArgs args) {
    auto size = uint64_t(reinterpret_cast<uintptr_t>(args));
    bool small = size <= 0xFFFFFFFFu;
    if (!KxSendMsgA3(obj, KxFM_WRITEBYTE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(small ? 4 : 8))))
        return 0;
    return KxSendMsgA3(obj, small ? KxFM_WRITELONG : KxFM_WRITELONGLONG, 0, 0, args);
}

int64_t iffReadSize(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!args) return 0;
    uint8_t width = 0;
    if (!KxSendMsgA3(obj, KxFM_READBYTE, 0, 0, &width)) return 0;
    if (width > 8) {
        setError(cl, obj, KxFERR_TooBig);
        return 0;
    }
    // Writers use only the widths 4 and 8; any other width means the stream is damaged.
    if (width != 4 && width != 8) {
        setError(cl, obj, KxIFFERR_Corrupted);
        return 0;
    }
    if (width == 4) {
        uint32_t v = 0;
        if (!KxSendMsgA3(obj, KxFM_READLONG, 0, 0, &v)) return 0;
        *static_cast<uint64_t*>(args) = v;
        return 1;
    }
    uint64_t v = 0;
    if (!KxSendMsgA3(obj, KxFM_READLONGLONG, 0, 0, &v)) return 0;
    *static_cast<uint64_t*>(args) = v;
    return 1;
}

// At most 255 characters with "/" separators.
void fileNameCopy(char* out, const char* in, size_t inLength) {
    size_t n = inLength < size_t(iffMaxNameChars) ? inLength : size_t(iffMaxNameChars);
    for (size_t i = 0; i < n; i++)
        out[i] = in[i] == '\\' ? '/' : in[i];
    out[n] = 0;
}

int64_t iffWriteFileName(KxClass* cl, void* obj, KxMsgArgs args) {
    const char* name = args ? static_cast<const char*>(args) : "";
    char copy[iffMaxNameChars + 1];
    fileNameCopy(copy, name, strlen(name));
    return KxInheritA3(cl, obj, KxFM_WRITEFILENAME, 0, 0, copy);
}

// The stored length is checked against the enclosing chunk before the record is read.
int64_t iffReadFileName(KxClass* cl, void* obj, KxIffData* d, KxMsgArgs args) {
    auto* out = static_cast<char*>(args);
    if (!out) return 0;
    out[0] = 0;
    int16_t length = 0;
    if (!KxSendMsgA3(obj, KxFM_READWORD, 0, 0, &length)) return 0;
    if (length <= 0) {
        setError(cl, obj, KxIFFERR_Corrupted);
        return 0;
    }
    if (KxIffChunk* c = innermost(d); c && c->size != 0) {
        int64_t pos = tell(cl, obj);
        if (pos < 0 || int64_t(length) > c->dataStart + c->size - pos) {
            setError(cl, obj, KxIFFERR_Corrupted);
            return 0;
        }
    }
    std::vector<char> record(size_t(length), 0);
    if (!KxSendMsg(obj, KxFM_READ, KxFIA_Buffer, record.data(), KxFIA_Size, int32_t(length), KxTAG_END))
        return 0;
    fileNameCopy(out, record.data(), strnlen(record.data(), record.size()));
    return 1;
}

// ---- object life and attributes ----

int64_t iffCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxIffData* d = iffDataOf(cl, created);
    KxNewList(&d->chunks);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* chunkId = reinterpret_cast<uint32_t*>(KxTagVal(tags, KxIFFA_ChunkID, 0));
    auto* subId = reinterpret_cast<char*>(KxTagVal(tags, KxIFFA_SubID, 0));
    auto* mode = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_Mode, 0));
    auto* errorVar = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    d->flags = (KxTagVal(tags, KxIFFA_Native, 1) ? KxIFFF_NATIVE : 0) |
               (KxTagVal(tags, KxIFFA_Large, 1) ? KxIFFF_LARGE : 0);
    if (!mode || !chunkId) return reinterpret_cast<intptr_t>(created);
    if (mode[0] == 'r') {
        if (iffBeginRead(cl, created, d, chunkId) && (*chunkId == idFORM || *chunkId == idKxD8) &&
            (!subId || rawRead(cl, created, subId, 4)))
            return reinterpret_cast<intptr_t>(created);
        if (errorVar) *errorVar = KxIFFERR_NotIFF;
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    if (mode[0] == 'w') {
        if (iffBeginWrite(cl, created, d, reinterpret_cast<KxMsgArgs>(uintptr_t(*chunkId)))) {
            d->flags |= KxIFFF_TOPBEGUN;
            if (!subId || rawWrite(cl, created, subId, 4)) return reinterpret_cast<intptr_t>(created);
        }
        if (errorVar) KxGetAttrs(created, KxRA_Error, errorVar, KxTAG_END);
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

// A failed closing of the top chunk makes the deletion answer 0, so a writer sees a failed save.
int64_t iffDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxIffData* d = iffDataOf(cl, obj);
    // A creation that the file class failed deletes the object before the chunk stack was set up.
    if (!d->chunks.head) return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
    bool closed = true;
    if (d->flags & KxIFFF_TOPBEGUN) {
        d->flags &= ~KxIFFF_TOPBEGUN;
        closed = iffEndWrite(cl, obj, d) != 0;
    }
    while (auto* c = static_cast<KxIffChunk*>(KxRemHead(&d->chunks)))
        freeChunk(c);
    int64_t result = KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
    return closed ? result : 0;
}

int64_t iffSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxIffData* d = iffDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t bit = item->tag == KxIFFA_Native  ? KxIFFF_NATIVE
                      : item->tag == KxIFFA_Large ? KxIFFF_LARGE
                                                  : 0;
        if (bit && method == KxRM_SET) {
            d->flags = item->value ? d->flags | bit : d->flags & ~bit;
        } else if (bit) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = (d->flags & bit) ? 1 : 0;
        } else {
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// The error database keeps the text pointers, so it gets the built-in texts back before the catalog's
// loaded texts are freed.
int64_t iffClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (int32_t i = 0; i < IffTextCount; i++)
        KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, KxIFFERR_NotIFF + i, 0,
                         const_cast<char*>(builtInTexts[i]));
    KxAppCloseLocale(nullptr, iffStrings, IffTextCount);
    for (int32_t i = 0; i < IffTextCount; i++)
        if (!iffStrings[i].text) iffStrings[i].text = const_cast<char*>(builtInTexts[i]);
    if (obj == iffClass) iffClass = nullptr;
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- dispatcher ----

int64_t iffDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return iffCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return iffClassFree(cl, obj, p1, p2, args);
    default: break;
    }
    KxIffData* d = iffDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return iffDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return iffSetGet(cl, obj, method, args);
    case KxRM_GET: return iffSetGet(cl, obj, method, args);
    case KxIFFM_BEGINREAD: return iffBeginRead(cl, obj, d, args);
    case KxIFFM_ENDREAD: return iffEndRead(cl, obj, d);
    case KxIFFM_BEGINWRITE: return iffBeginWrite(cl, obj, d, args);
    case KxIFFM_ENDWRITE: return iffEndWrite(cl, obj, d);
    case KxIFFM_SKIP: return iffSkip(cl, obj, d);
    case KxFM_READLONG: return readTyped<int32_t>(cl, obj, d, method, args);
    case KxFM_READFLOAT32: return readTyped<float>(cl, obj, d, method, args);
    case KxFM_READWORD: return readTyped<int16_t>(cl, obj, d, method, args);
    case KxFM_READFLOAT: return readTyped<double>(cl, obj, d, method, args);
    case KxFM_READLONGLONG: return readTyped<int64_t>(cl, obj, d, method, args);
    case KxFM_WRITELONG: return writeValue<int32_t>(cl, obj, d, method, args);
    case KxFM_WRITEWORD: return writeValue<int16_t>(cl, obj, d, method, args);
    case KxFM_WRITELONGLONG: return writeValue<int64_t>(cl, obj, d, method, args);
    case KxFM_WRITEFLOAT32: return writePointed<float>(cl, obj, d, method, args);
    case KxFM_WRITEFLOAT: return writePointed<double>(cl, obj, d, method, args);
    case KxFM_WRITESIZE: return iffWriteSize(obj, args);
    case KxFM_READSIZE: return iffReadSize(cl, obj, args);
    case KxFM_WRITEFILENAME: return iffWriteFileName(cl, obj, args);
    case KxFM_READFILENAME: return iffReadFileName(cl, obj, d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterIFFClass(KxApp* app) {
    if (iffClass && KxClassFind(KxCLID_IFF) == iffClass) return 1;
    if (!KxRegisterFileClass(app) || !KxRegisterErrorDatabaseClass(app)) return 0;
    KxAppOpenLocale(app, "kxcommon", "kxiff", iffStrings, IffTextCount);
    KxClass* cl =
        KxClassCreate(KxCLID_FILE, KxCLID_IFF, iffDispatcher, int32_t(sizeof(KxIffData)), KxRCA_Name, "kxiff",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != iffDispatcher) return 0; // the id is taken by another class
    for (int32_t i = 0; i < IffTextCount; i++) {
        if (!KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, KxIFFERR_NotIFF + i, 0,
                              iffStrings[i].text))
            return 0;
    }
    iffClass = cl;
    return 1;
}
