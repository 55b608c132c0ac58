// Shared steps of the geometry items (balls, segments, ellipsoids, triangles, NURBS meshes): array
// lengths from tag streams, point channel checks, channel mappings and the item class record.
#pragma once

#include <cstdint>
#include <cstring>

#include "kx/kxfrioids.h"
#include "kx/kxsurf.h"
#include "kxconvint.h"

// Arrays read from a tag stream carry their element count plus one in the item's spare word, so
// that counts given by other tags of the same list are bounded by what was read; 0 means unknown.
constexpr int64_t kxItemMaxCount = int64_t(1) << 24;

// Elements an array tag holds: -1 when unknown (a caller's array), else the count read.
inline int64_t kxItemArrayLength(const KxTagItem* item) {
    return item && item->pad ? int64_t(item->pad) - 1 : -1;
}

// The count a count tag gives, or 0 when absent.
inline int64_t kxItemCountOf(KxTagItem* tags, uint32_t countTag) {
    KxTagItem* item = tags ? KxTagFind(countTag, tags) : nullptr;
    return item ? int64_t(int32_t(item->value)) : 0;
}

// Whether an array tag holds at least need elements (always true for a caller's array).
inline bool kxItemHolds(KxTagItem* tags, uint32_t arrayTag, int64_t need) {
    KxTagItem* item = KxTagFind(arrayTag, tags);
    int64_t len = kxItemArrayLength(item);
    return len < 0 || len >= need;
}

struct KxItemSizeAllocator {
    KxAllocator base;
    KxAllocator* inner;
    uint64_t last;
};

inline void* kxItemSizeAlloc(void* user, uint64_t size, int32_t flags, KxAllocator*) {
    auto* a = static_cast<KxItemSizeAllocator*>(user);
    a->last = size;
    if (a->inner && a->inner->alloc) return a->inner->alloc(a->inner->userData, size, flags, a->inner);
    return KxAllocMem(size, flags);
}

// Writes or reads an array tag through the typed messages of class 761; count elements are written
// (bounded by a length read before); a read records the length it found.
inline int64_t kxItemArrayTag(uint32_t method, int64_t stream, int64_t p2, KxTagItem* item, uint32_t writeMsg,
                              uint32_t readMsg, int64_t count, uint64_t elementSize) {
    if (method == KxFRBOCM_WRITETAG) {
        int64_t len = kxItemArrayLength(item);
        if (count < 0) count = 0;
        if (len >= 0 && count > len) count = len;
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, writeMsg, stream, count, item);
    }
    KxItemSizeAllocator sized{{kxItemSizeAlloc, nullptr, nullptr}, reinterpret_cast<KxAllocator*>(p2), 0};
    sized.base.userData = &sized;
    int64_t ok =
        KxSendClassMsgA3(KxCLID_FRBASEOBJECT, readMsg, stream, reinterpret_cast<intptr_t>(&sized.base), item);
    if (ok) item->pad = uint32_t(sized.last / elementSize + 1);
    return ok;
}

inline int64_t kxItemFloatTag(uint32_t method, int64_t stream, int64_t p2, KxTagItem* item) {
    if (method == KxFRBOCM_WRITETAG)
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATTAG, stream, 0, item);
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READFLOATTAG, stream, p2, item);
}
inline int64_t kxItemByteTag(uint32_t method, int64_t stream, KxTagItem* item) {
    if (method == KxFRBOCM_WRITETAG)
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEBYTETAG, stream, 0, item);
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READBYTETAG, stream, 0, item);
}

// Doubles per value of a channel class (0 when unknown).
inline int32_t kxItemChannelElements(uint32_t clid) {
    int32_t n = 0;
    if (!KxClassFind(clid)) return 0;
    KxGetClassAttrs(clid, KxCHCA_SubCount, &n, KxTAG_END);
    return n;
}

// Point channels of an item: null when absent or empty; false (reported) when they cannot cover
// need values.
inline bool kxItemChannels(KxTagItem* tags, int64_t need, const char* who, const KxPointChannelDesc** out) {
    *out = nullptr;
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (!desc || desc->count == 0) return true;
    if (desc->count < 0 || desc->count > 4096 || !desc->types || !desc->values)
        KX_FAIL(who, __LINE__, false, "%s: bad point channels", who);
    if (desc->pointCount < need)
        KX_FAIL(who, __LINE__, false, "%s: point channels of %d points for %lld values", who,
                desc->pointCount, static_cast<long long>(need));
    for (int32_t j = 0; j < desc->count; j++) {
        int32_t c = kxItemChannelElements(uint32_t(desc->types[j]));
        if (c <= 0) KX_FAIL(who, __LINE__, false, "%s: unknown point channel class %d", who, desc->types[j]);
        if (!desc->values[j]) KX_FAIL(who, __LINE__, false, "%s: point channel %d without values", who, j);
    }
    *out = desc;
    return true;
}

// Sends BEGINMAPPING and ENDMAPPING of one mapping; a refusal marks the run failed.
template <class... A> inline bool kxItemMapping(KxConvRun& r, uint32_t clid, A... args) {
    if (r.failed) return false;
    int64_t slots[] = {kx_detail::Slot(args)..., 0, 0};
    if (!KxSendMsgA3(r.ren, KxFRM_BEGINMAPPING, int64_t(clid), 0, slots)) {
        r.failed = true;
        return false;
    }
    if (!KxSendMsgA3(r.ren, KxFRM_ENDMAPPING, 0, 0, nullptr)) r.failed = true;
    return !r.failed;
}

// One channel mapping per point channel for element i (perElement values each). The mapping takes
// three doubles: the value is copied so that channels of fewer components are not read past.
inline bool kxItemChannelMappings(KxConvRun& r, const KxPointChannelDesc* desc, int64_t i,
                                  int64_t perElement) {
    for (int32_t j = 0; desc && j < desc->count && !r.failed; j++) {
        int32_t c = kxItemChannelElements(uint32_t(desc->types[j]));
        double value[3] = {0, 0, 0};
        const double* first = desc->values[j] + i * perElement * c;
        std::memcpy(value, first, size_t(c < 3 ? c : 3) * sizeof(double));
        const char* name = desc->names ? desc->names[j] : nullptr;
        kxItemMapping(r, KxCLID_FRMAPCHN, KxFRMA_SrcBaseClass, KxCLID_FRMATBASE, KxFRMA_Priority, 1,
                      KxFRMCHNA_Channel, name, KxFRMCHNA_Value, value, KxTAG_END);
    }
    return !r.failed;
}

// Memory of the renderer's object allocator, or KxAllocMem without one.
inline void* kxItemAlloc(KxAllocator* a, uint64_t size) {
    void* p = a && a->alloc ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, 0);
    if (p) std::memset(p, 0, size);
    return p;
}

// Creates an item class (superclass 438, no instance data).
inline KxClass* kxItemClass(uint32_t clid, const char* name, KxDispatcher dispatcher) {
    return KxClassCreate(int32_t(KxCLID_FRSURFACE), clid, dispatcher, 0, KxRCA_Name, name, KxRCA_Vendor,
                         "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
}
