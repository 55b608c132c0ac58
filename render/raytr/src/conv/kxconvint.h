// Shared steps of the converter classes: the renderer messages of one creation, with the objects and
// the transform it opened kept so that every path closes them again.
#pragma once

#include <cstdint>

#include "kx/kxconvids.h"
#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

// One creation: the renderer, the ends still owed and whether a transform was opened.
struct KxConvRun {
    void* ren = nullptr;
    uint32_t ends[16] = {};
    int32_t open = 0;
    bool transform = false;
    bool failed = false;
    bool haveMatrix = false;
    KxMATRIX m{};
};

// Asks the renderer for its current transform; the caller folds it into its geometry when set.
inline bool kxConvGetTransform(KxConvRun& r) {
    KxMxIdentity(&r.m);
    r.haveMatrix = KxSendMsgA3(r.ren, KxFRM_GETTRANSFORM, 0, 0, &r.m) == 1;
    return r.haveMatrix;
}

// Opens the inverse of the folded transform. A singular transform answers false with nothing sent.
inline bool kxConvOpenInverse(KxConvRun& r) {
    if (!r.haveMatrix || r.failed) return !r.failed;
    KxMATRIX inv = r.m;
    if (!KxMxFInvert(&inv)) return false;
    if (!KxSendMsgA3(r.ren, KxFRM_BEGINTRANSFORM, 0, 0, &inv)) {
        r.failed = true;
        return false;
    }
    r.transform = true;
    return true;
}

inline void kxConvPoint(const KxConvRun& r, KxVECTOR* p) {
    if (r.haveMatrix) KxMxFTransform(p, &r.m);
}
inline void kxConvDir(const KxConvRun& r, KxVECTOR* v) {
    if (r.haveMatrix) KxMxFTransformL(v, &r.m);
}

// Begin message of a level, surface or volume; a refusal marks the run failed.
template <class... A> inline bool kxConvBegin(KxConvRun& r, uint32_t method, uint32_t clid, A... args) {
    if (r.failed) return false;
    if (r.open >= 16) {
        r.failed = true;
        return false;
    }
    int64_t slots[] = {kx_detail::Slot(args)..., 0, 0};
    if (!KxSendMsgA3(r.ren, method, int64_t(clid), 0, slots)) {
        r.failed = true;
        return false;
    }
    uint32_t end = method == KxFRM_BEGINLEVEL     ? KxFRM_ENDLEVEL
                   : method == KxFRM_BEGINSURFACE ? KxFRM_ENDSURFACE
                   : method == KxFRM_BEGINTRIM    ? KxFRM_ENDTRIM
                                                  : KxFRM_ENDVOLUME;
    r.ends[r.open++] = end;
    return true;
}

// Closes the innermost object the run opened.
inline bool kxConvEnd(KxConvRun& r) {
    if (r.open <= 0) return false;
    uint32_t end = r.ends[--r.open];
    if (!KxSendMsgA3(r.ren, end, 0, 0, nullptr)) r.failed = true;
    return !r.failed;
}

// A nested converter, sent while the enclosing objects are open.
template <class... A> inline bool kxConvCompound(KxConvRun& r, uint32_t clid, A... args) {
    if (r.failed) return false;
    int64_t slots[] = {kx_detail::Slot(args)..., 0, 0};
    if (!KxSendMsgA3(r.ren, KxFRM_CREATECOMPOUND, int64_t(clid), 0, slots)) r.failed = true;
    return !r.failed;
}

// Closes whatever is still open (also after a refusal) and the transform; 1 unless a message failed.
inline int64_t kxConvFinish(KxConvRun& r) {
    while (r.open > 0) {
        uint32_t end = r.ends[--r.open];
        if (!KxSendMsgA3(r.ren, end, 0, 0, nullptr)) r.failed = true;
    }
    if (r.transform) {
        r.transform = false;
        if (!KxSendMsgA3(r.ren, KxFRM_ENDTRANSFORM, 0, 0, nullptr)) r.failed = true;
    }
    return r.failed ? 0 : 1;
}

// The vector a tag points to, or false when the tag is absent or null.
inline bool kxConvVec(KxTagItem* tags, uint32_t tag, KxVECTOR* out) {
    KxTagItem* item = KxTagFind(tag, tags);
    if (!item || !item->value) return false;
    *out = *reinterpret_cast<const KxVECTOR*>(item->value);
    return true;
}

inline int64_t kxConvLong(KxTagItem* tags, uint32_t tag, int64_t def) {
    KxTagItem* item = KxTagFind(tag, tags);
    return item ? item->value : def;
}

// Whether a class record (not an instance) received the message.
inline bool kxConvIsClass(KxClass* cl, void* obj) {
    return obj == static_cast<void*>(cl) || !obj ||
           static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj);
}

// Tag streaming through the typed writers and readers of the render base object class.
inline int64_t kxConvVectorTag(uint32_t method, int64_t stream, int64_t alloc, KxTagItem* item) {
    if (method == KxFRBOCM_WRITETAG) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORTAG, stream, 0, item);
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READVECTORTAG, stream, alloc, item);
}
inline int64_t kxConvLongTag(uint32_t method, int64_t stream, KxTagItem* item) {
    if (method == KxFRBOCM_WRITETAG) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, stream, 0, item);
    return KxReadLong(reinterpret_cast<void*>(stream), &item->value);
}
// A point array read from a stream ends with a point of three NaNs after the points read, so that a count
// tag above them cannot reach past: creation and writing use kxConvUsablePoints of the count.
inline int64_t kxConvUsablePoints(const KxVECTOR* p, int64_t count) {
    for (int64_t i = 0; p && i < count; i++)
        if (p[i].x != p[i].x && p[i].y != p[i].y && p[i].z != p[i].z) return i;
    return count;
}
// Point counts above this are refused, as the tag stream refuses them.
constexpr int64_t kxConvMaxPoints = 1 << 20;

// Same bytes as the render base object's vector array: the count, then three doubles a point.
inline int64_t kxConvReadPoints(int64_t stream, int64_t alloc, KxTagItem* item) {
    void* file = reinterpret_cast<void*>(stream);
    auto* a = reinterpret_cast<KxAllocator*>(alloc);
    int64_t count = 0;
    if (!file || !KxReadLong(file, &count)) KX_FAIL("kxconvint", __LINE__, 0, "kxraytr: point tag %u cut short", item->tag);
    if (count < 0 || count > kxConvMaxPoints)
        KX_FAIL("kxconvint", __LINE__, 0, "kxraytr: point tag %u count %lld out of range", item->tag,
                static_cast<long long>(count));
    uint64_t bytes = uint64_t(count + 1) * sizeof(KxVECTOR);
    auto* pts = static_cast<KxVECTOR*>(a && a->alloc ? a->alloc(a->userData, bytes, 0, a) : KxAllocMem(bytes, 0));
    if (!pts) KX_FAIL("kxconvint", __LINE__, 0, "kxraytr: no memory for point tag %u", item->tag);
    for (int64_t i = 0; i < count; i++)
        if (!KxVectorRead(&pts[i], file)) {
            if (!(a && a->alloc)) KxFreeMem(pts);
            KX_FAIL("kxconvint", __LINE__, 0, "kxraytr: point tag %u cut short", item->tag);
        }
    const double nan = __builtin_nan("");
    pts[count] = KxVECTOR{nan, nan, nan};
    item->value = reinterpret_cast<intptr_t>(pts);
    return 1;
}

// Written with the count of the list (none for a negative one), limited to the points there are.
inline int64_t kxConvPointsTag(uint32_t method, int64_t stream, int64_t p2, KxTagItem* item, uint32_t countTag) {
    if (method != KxFRBOCM_WRITETAG) return kxConvReadPoints(stream, p2, item);
    int64_t count = p2 ? int32_t(KxTagVal(reinterpret_cast<KxTagItem*>(p2), countTag, 0)) : 0;
    if (count < 0) count = 0;
    if (item->value) count = kxConvUsablePoints(reinterpret_cast<const KxVECTOR*>(item->value), count);
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, stream, count, item);
}

// Creates a converter class (superclass 761, no instance data).
inline KxClass* kxConvClass(uint32_t clid, const char* name, KxDispatcher dispatcher) {
    return KxClassCreate(int32_t(KxCLID_FRBASEOBJECT), clid, dispatcher, 0, KxRCA_Name, name, KxRCA_Vendor,
                         "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
}
