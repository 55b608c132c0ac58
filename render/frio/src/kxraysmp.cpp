// kxraysmp: the ray sample; named channels whose values for Width samples share one buffer.
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t raysmpMax = KxRAYSMP_MAXCHANNELS;

struct RaysmpData {
    uint8_t* values[raysmpMax]; // first member: a channel index is the offset of one of these
    uint8_t* buffer;
    void* channels[raysmpMax];
    int32_t count;
    int32_t width;
    int32_t size;
    int32_t blocks; // size >> 8: whole 256-byte blocks
    int32_t tail;   // size >> 2: bits 5 to 1 pick the 128- to 8-byte chunks after the blocks
    uint64_t layout; // digest of the slots' channel classes at BEGIN, compared by ASSIGN
};
static_assert(std::is_trivially_copyable_v<RaysmpData>, "instance data is copied byte-wise");

KxClass* raysmpClass = nullptr;
uint32_t raysmpStatic[raysmpMax];
int32_t raysmpStaticCount = 0;

KxStringEntry raysmpTexts[] = {{"TooManyChannels", const_cast<char*>("Too many channels"), 0}};
KxStringEntry* raysmpLocale = raysmpTexts;

inline RaysmpData* raysmpDataOf(void* obj) {
    return static_cast<RaysmpData*>(KxInstData(raysmpClass, obj));
}

inline int32_t raysmpIndexOfSlot(int32_t slot) {
    return raysmpClass->dataOffset + int32_t(sizeof(uint8_t*)) * slot;
}

const char* raysmpText(int32_t i) {
    return raysmpLocale && raysmpLocale[i].text ? raysmpLocale[i].text : raysmpTexts[i].key;
}

int32_t raysmpStaticPosition(uint32_t clid) {
    for (int32_t i = 0; i < raysmpStaticCount; i++)
        if (raysmpStatic[i] == clid) return i;
    return -1;
}

const char* raysmpClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name;
}

const char* raysmpChannelName(void* channel) {
    return channel ? static_cast<KxObjectHeader*>(channel)->name : nullptr;
}

int32_t raysmpFindSlot(RaysmpData* d, const char* name, int32_t from) {
    if (!name) return -1;
    for (int32_t i = from; i < d->count; i++) {
        const char* n = raysmpChannelName(d->channels[i]);
        if (n && strcmp(n, name) == 0) return i;
    }
    return -1;
}

int32_t raysmpValueSizeOf(void* channel) {
    int32_t type = 0;
    KxSendMsg(channel, KxRM_GETCLATTR, KxCHCA_Type, &type, KxTAG_END);
    return KxSizeofType(uint32_t(type));
}

void* raysmpNewChannel(uint32_t clid, const char* name) {
    return KxObjectCreate(clid, KxRA_Name, name, KxCHA_ExternalData, 1, KxTAG_END);
}

// ---- methods ----

int64_t raysmpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RaysmpData* d = raysmpDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t noStatic = 0;
    if (tags) {
        d->width = int32_t(KxTagVal(tags, KxRAYSMPA_Width, 0));
        noStatic = int32_t(KxTagVal(tags, KxRAYSMPA_NoStaticChannels, 0));
    }
    if (d->width < 0) d->width = 0;
    d->count = raysmpStaticCount;
    if (noStatic) return reinterpret_cast<intptr_t>(created);
    for (int32_t i = 0; i < raysmpStaticCount; i++) {
        d->channels[i] = raysmpNewChannel(raysmpStatic[i], raysmpClassName(raysmpStatic[i]));
        if (!d->channels[i]) {
            KxObjectDelete(created);
            return 0;
        }
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t raysmpEnd(void* obj) {
    RaysmpData* d = raysmpDataOf(obj);
    KxFreeMem(d->buffer);
    d->buffer = nullptr;
    d->size = d->blocks = d->tail = 0;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t raysmpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RaysmpData* d = raysmpDataOf(obj);
    raysmpEnd(obj);
    for (int32_t i = 0; i < d->count && i < raysmpMax; i++) {
        KxObjectDelete(d->channels[i]);
        d->channels[i] = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t raysmpCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RaysmpData* d = raysmpDataOf(copy);
    d->buffer = nullptr;
    d->size = d->blocks = d->tail = 0;
    // The copy has no values yet; its pointers must not reach into the source's buffer.
    memset(d->values, 0, sizeof(d->values));
    for (int32_t i = 0; i < d->count; i++) {
        if (!d->channels[i]) continue;
        void* channelCopy = reinterpret_cast<void*>(KxSendMsgA3(d->channels[i], KxRM_COPY, 0, 0, nullptr));
        d->channels[i] = channelCopy;
        if (channelCopy) continue;
        for (int32_t j = 0; j < i; j++)
            KxObjectDelete(d->channels[j]);
        KxInheritA3(cl, copy, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t raysmpSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RaysmpData* d = raysmpDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        if (method == KxRM_SET && item->tag == KxRAYSMPA_Width) {
            d->width = item->value > 0 ? int32_t(item->value) : 0;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRAYSMPA_Width) {
            if (a) *a = d->width;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRAYSMPA_ChannelCount) {
            if (a) *a = d->count;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t raysmpGetClassAttr(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* self = static_cast<KxObjectHeader*>(obj);
    if (obj != self->cl) return KxSendMsgA3(self->cl, KxRM_GETCLATTR, p1, p2, args);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        if (item->tag == KxRAYSMPCA_StaticChannelCount) {
            if (a) *static_cast<int32_t*>(a) = raysmpStaticCount;
        } else if (item->tag == KxRAYSMPCA_StaticChannelClids) {
            if (a) *static_cast<const uint32_t**>(a) = raysmpStatic;
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// Clearing and copying run once per ray: whole 256-byte blocks in a loop, then fixed-size chunks of 128
// to 8 bytes picked by the tail bits, all as plain 16-byte stores (the string instructions a compiler
// picks for larger memset/memcpy cost more than the whole buffer here). Value sizes are multiples of
// 8 bytes; a size that is not still gets its last bytes handled.
// The empty asm keeps the compiler from merging the stores back into one large memset.
template <int N> inline void raysmpZeroN(uint8_t* dst) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < N; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), zero);
        dst += 16;
        __asm__("" : "+r"(dst));
    }
}

template <int N> inline void raysmpCopyN(uint8_t* dst, const uint8_t* src) {
    for (int i = 0; i < N; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        dst += 16;
        src += 16;
        __asm__("" : "+r"(dst), "+r"(src));
    }
}

void raysmpClearChunks(uint8_t* dst, int32_t size, int32_t blocks, int32_t tail) {
    for (int32_t b = 0; b < blocks; b++, dst += 256)
        raysmpZeroN<256>(dst);
    if (tail & 0x20) raysmpZeroN<128>(dst), dst += 128;
    if (tail & 0x10) raysmpZeroN<64>(dst), dst += 64;
    if (tail & 0x08) raysmpZeroN<32>(dst), dst += 32;
    if (tail & 0x04) raysmpZeroN<16>(dst), dst += 16;
    if (tail & 0x02) memset(dst, 0, 8), dst += 8;
    if (size & 7) memset(dst, 0, size_t(size & 7));
}

void raysmpCopyChunks(uint8_t* dst, const uint8_t* src, int32_t size, int32_t blocks, int32_t tail) {
    for (int32_t b = 0; b < blocks; b++, dst += 256, src += 256)
        raysmpCopyN<256>(dst, src);
    if (tail & 0x20) raysmpCopyN<128>(dst, src), dst += 128, src += 128;
    if (tail & 0x10) raysmpCopyN<64>(dst, src), dst += 64, src += 64;
    if (tail & 0x08) raysmpCopyN<32>(dst, src), dst += 32, src += 32;
    if (tail & 0x04) raysmpCopyN<16>(dst, src), dst += 16, src += 16;
    if (tail & 0x02) memcpy(dst, src, 8), dst += 8, src += 8;
    if (size & 7) memcpy(dst, src, size_t(size & 7));
}

void raysmpWalk(RaysmpData* d, const uint8_t* src) {
    if (src)
        raysmpCopyChunks(d->buffer, src, d->size, d->blocks, d->tail);
    else
        raysmpClearChunks(d->buffer, d->size, d->blocks, d->tail);
}

int64_t raysmpInitialize(void* obj) {
    RaysmpData* d = raysmpDataOf(obj);
    if (d->buffer) raysmpWalk(d, nullptr);
    return reinterpret_cast<intptr_t>(obj);
}

uint64_t raysmpDigest(RaysmpData* d) {
    uint64_t h =
        1469598103934665603ull ^ uint64_t(d->count) ^ (uint64_t(d->width) << 20) ^ (uint64_t(d->size) << 40);
    for (int32_t i = 0; i < d->count; i++) {
        uint32_t clid = d->channels[i] ? static_cast<KxObjectHeader*>(d->channels[i])->clid + 1 : 0;
        h = (h ^ clid ^ (uint64_t(i) << 32)) * 1099511628211ull;
    }
    return h;
}

bool raysmpSameLayout(RaysmpData* d, RaysmpData* s) {
    return s->size == d->size && s->width == d->width && s->count == d->count && s->layout == d->layout;
}

// The source must be a begun ray sample laid out like this one; anything else would be read out of bounds.
int64_t raysmpAssign(void* obj, KxMsgArgs args) {
    RaysmpData* d = raysmpDataOf(obj);
    if (!d->buffer) return reinterpret_cast<intptr_t>(obj);
    void* source = args;
    if (!source || (static_cast<KxObjectHeader*>(source)->cl != raysmpClass &&
                    !KxObjectIsOfKind(source, KxCLID_RAYSAMPLE)))
        KX_FAIL("kxraysmp", 300, 0, "%s", "Assign: the source is not a ray sample");
    RaysmpData* s = raysmpDataOf(source);
    if (!s->buffer) KX_FAIL("kxraysmp", 303, 0, "%s", "Assign: the source ray sample is not begun");
    if (!raysmpSameLayout(d, s))
        KX_FAIL("kxraysmp", 305, 0, "%s", "Assign: the ray samples are laid out differently");
    raysmpWalk(d, s->buffer);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t raysmpBegin(void* obj) {
    RaysmpData* d = raysmpDataOf(obj);
    if (d->buffer) raysmpEnd(obj);
    int32_t sizes[raysmpMax] = {};
    int64_t sum = 0;
    for (int32_t i = 0; i < d->count; i++) {
        if (!d->channels[i]) continue;
        sizes[i] = raysmpValueSizeOf(d->channels[i]);
        sum += sizes[i];
    }
    int64_t size = int64_t(d->width) * sum;
    if (size > INT32_MAX) KX_FAIL("kxraysmp", 330, 0, "Ray sample too large: width %d", d->width);
    if (size > 0) {
        d->buffer = static_cast<uint8_t*>(KxAllocMem(uint64_t(size), KxMEMF_CLEAR));
        if (!d->buffer) return 0;
    }
    d->size = int32_t(size);
    d->blocks = d->size >> 8;
    d->tail = d->size >> 2;
    d->layout = raysmpDigest(d);
    int64_t offset = 0;
    for (int32_t i = 0; i < d->count; i++) {
        if (!d->channels[i]) continue;
        d->values[i] = d->buffer ? d->buffer + int64_t(d->width) * offset : nullptr;
        KxSetAttrs(d->channels[i], KxCHA_Data, d->values[i], KxCHA_Width, d->width, KxTAG_END);
        offset += sizes[i];
    }
    return 1;
}

int64_t raysmpAddChannel(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RaysmpData* d = raysmpDataOf(obj);
    auto clid = uint32_t(p1);
    auto* name = static_cast<const char*>(args);
    if (d->count >= raysmpMax) KX_FAIL("kxraysmp", 244, 0, "%s", raysmpText(0));
    if (!name) KX_FAIL("kxraysmp", 246, 0, "%s", "Channel without name");
    if (raysmpFindSlot(d, name, 0) >= 0) return 1;
    int32_t slot = -1;
    for (int32_t i = 0; i < raysmpStaticCount; i++) {
        const char* n = raysmpClassName(raysmpStatic[i]);
        if (n && strcmp(n, name) == 0) {
            clid = raysmpStatic[i];
            slot = i;
            break;
        }
    }
    auto* tmpl = reinterpret_cast<void*>(p2);
    if (slot < 0 && tmpl && KxObjectIsOfKind(tmpl, KxCLID_RAYSAMPLE)) {
        RaysmpData* t = raysmpDataOf(tmpl);
        int32_t k = raysmpFindSlot(t, name, raysmpStaticCount);
        if (k >= 0 && k < raysmpMax && !d->channels[k]) {
            slot = k;
            if (d->count < k + 1) d->count = k + 1;
        }
    }
    if (slot < 0) slot = d->count++;
    KxObjectDelete(d->channels[slot]);
    d->channels[slot] = raysmpNewChannel(clid, name);
    if (!d->channels[slot]) return 0;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t raysmpRemoveDynamic(void* obj) {
    RaysmpData* d = raysmpDataOf(obj);
    for (int32_t i = raysmpStaticCount; i < d->count; i++) {
        KxObjectDelete(d->channels[i]);
        d->channels[i] = nullptr;
        d->values[i] = nullptr;
    }
    if (d->count > raysmpStaticCount) d->count = raysmpStaticCount;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t raysmpNameToIndex(void* obj, KxMsgArgs args) {
    int32_t slot = raysmpFindSlot(raysmpDataOf(obj), static_cast<const char*>(args), 0);
    return slot < 0 ? 0 : raysmpIndexOfSlot(slot);
}

int64_t raysmpNameToClid(void* obj, KxMsgArgs args) {
    RaysmpData* d = raysmpDataOf(obj);
    int32_t slot = raysmpFindSlot(d, static_cast<const char*>(args), 0);
    if (slot < 0) return 0;
    int32_t clid = 0;
    KxSendMsg(d->channels[slot], KxRM_GETCLATTR, KxRCA_ClassID, &clid, KxTAG_END);
    return clid;
}

int64_t raysmpChannelValue(void* obj, int32_t slot, uint32_t method, KxMsgArgs args) {
    RaysmpData* d = raysmpDataOf(obj);
    if (slot < 0 || slot >= d->count || !d->channels[slot]) return 0;
    return KxSendMsgA3(d->channels[slot], method, 0, 0, args);
}

int64_t raysmpInstallChannel(KxMsgArgs args) {
    auto clid = uint32_t(reinterpret_cast<intptr_t>(args));
    int32_t j = raysmpStaticPosition(clid);
    if (j >= 0) return raysmpIndexOfSlot(j);
    if (raysmpStaticCount >= raysmpMax) KX_FAIL("kxraysmp", 457, 0, "%s", raysmpText(0));
    raysmpStatic[raysmpStaticCount] = clid;
    return raysmpIndexOfSlot(raysmpStaticCount++);
}

int64_t raysmpEnumStatic(int64_t p1, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    int64_t all = 1;
    for (int32_t i = 0; i < raysmpStaticCount; i++) {
        const char* name = nullptr;
        int32_t subCount = 0, type = 0;
        const int32_t* subIds = nullptr;
        const char* const* subNames = nullptr;
        KxGetClassAttrs(raysmpStatic[i], KxRCA_Name, &name, KxCHCA_SubCount, &subCount, KxCHCA_SubIds,
                        &subIds, KxCHCA_SubNames, &subNames, KxCHCA_Type, &type, KxTAG_END);
        if (!KxSendMsg3(target, method, type, raysmpStatic[i], KxRCA_Name, name, KxCHCA_SubCount, subCount,
                        KxCHCA_SubIds, subIds, KxCHCA_SubNames, subNames, KxTAG_END))
            all = 0;
    }
    return all;
}

int64_t raysmpNameToStaticClid(KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) return 0;
    for (int32_t i = 0; i < raysmpStaticCount; i++) {
        const char* n = raysmpClassName(raysmpStatic[i]);
        if (n && strcmp(n, name) == 0) return raysmpStatic[i];
    }
    return 0;
}

int64_t raysmpClassFree(void* obj) {
    if (obj != raysmpClass) return 0;
    KxAppCloseLocale(nullptr, raysmpTexts, 1);
    raysmpClass = nullptr;
    raysmpStaticCount = 0;
    return 0;
}

int64_t raysmpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRAYSMPM_INITIALIZE: return raysmpInitialize(obj); // per sample: first
    case KxRAYSMPM_ASSIGN: return raysmpAssign(obj, args);
    case KxRM_CREATE: return raysmpCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return raysmpDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return raysmpCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return raysmpSetGet(cl, obj, method, args);
    case KxRM_GETCLATTR: return raysmpGetClassAttr(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return raysmpClassFree(obj);
    case KxRAYSMPM_ADDCHANNEL: return raysmpAddChannel(obj, p1, p2, args);
    case KxRAYSMPM_REMOVEDYNAMICCHANNELS: return raysmpRemoveDynamic(obj);
    case KxRAYSMPM_NAMETOINDEX: return raysmpNameToIndex(obj, args);
    case KxRAYSMPM_NAMETOCLID: return raysmpNameToClid(obj, args);
    case KxRAYSMPM_GETCHANNELVALUE:
        return raysmpChannelValue(obj, raysmpStaticPosition(uint32_t(p1)), KxCHM_READ, args);
    case KxRAYSMPM_SETCHANNELVALUE:
        return raysmpChannelValue(obj, raysmpStaticPosition(uint32_t(p1)), KxCHM_WRITE, args);
    case KxRAYSMPM_GETCHANNELVALUEBYNAME:
        return raysmpChannelValue(
            obj, raysmpFindSlot(raysmpDataOf(obj), reinterpret_cast<const char*>(p1), 0), KxCHM_READ, args);
    case KxRAYSMPM_SETCHANNELVALUEBYNAME:
        return raysmpChannelValue(
            obj, raysmpFindSlot(raysmpDataOf(obj), reinterpret_cast<const char*>(p1), 0), KxCHM_WRITE, args);
    case KxRAYSMPM_BEGIN: return raysmpBegin(obj);
    case KxRAYSMPM_END: return raysmpEnd(obj);
    case KxRAYSMPCM_INSTALLCHANNEL: return raysmpInstallChannel(args);
    case KxRAYSMPCM_ENUMSTATICCHANNELS: return raysmpEnumStatic(p1, args);
    case KxRAYSMPCM_GETCHANNELINDEX: {
        int32_t j = raysmpStaticPosition(uint32_t(reinterpret_cast<intptr_t>(args)));
        return j < 0 ? 0 : raysmpIndexOfSlot(j);
    }
    case KxRAYSMPCM_NAMETOSTATICCLID: return raysmpNameToStaticClid(args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRaySampleClass(KxApp* app) {
    if (raysmpClass && KxClassFind(KxCLID_RAYSAMPLE) == raysmpClass) return 1;
    if (!KxRegisterChannelClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_RAYSAMPLE, raysmpDispatcher, int32_t(sizeof(RaysmpData)),
                                KxRCA_Name, "kxraysmp", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    raysmpClass = cl;
    raysmpStaticCount = 0;
    raysmpLocale = KxAppOpenLocale(app, "kxfrio", "kxraysmp", raysmpTexts, 1);
    return 1;
}
