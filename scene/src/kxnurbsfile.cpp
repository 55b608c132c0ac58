// kxnurbs: the stored record of a curve, current version 8 and the older versions 0 to 7.
#include <algorithm>
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "kxnurbsint.h"
#include "kxshapeint.h"
#include "kxstreamfits.h"

namespace {

constexpr uint32_t nufiOldDrawKnots = 1224874319;
// Counts above this are refused before anything is allocated.
constexpr int32_t nufiMaxPoints = 1 << 22;

bool nufiReadWord(void* f, int32_t* v) {
    int16_t w = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &w)) return false;
    *v = w;
    return true;
}

// BYTE in version 7 and later, WORD (order, tool, rule) or LONG (flags, quality, length) before.
bool nufiReadSmall(void* f, int32_t version, bool isLong, uint8_t* v) {
    if (version > 6) return KxShapeReadByte(f, v);
    int32_t x = 0;
    if (!(isLong ? KxShapeReadLong(f, &x) : nufiReadWord(f, &x))) return false;
    *v = uint8_t(x & 0xff);
    return true;
}

const char* nufiName(void* obj) {
    const char* n = static_cast<KxObjectHeader*>(obj)->name;
    return n ? n : "";
}

// The stored sizes must describe a curve the library can evaluate.
bool nufiConsistent(int32_t count, int32_t order, int32_t knotCount, bool closed) {
    if (count < 0 || count > nufiMaxPoints || knotCount < 0) return false;
    if (order < 2 || order > KxNURBS_MAXORDER || order > std::max(2, count)) return false;
    return knotCount == KxNurbsKnotCount(count, order, closed);
}

} // namespace

int64_t KxNurbsWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxNurbsData* d = static_cast<KxNurbsData*>(KxInstData(cl, obj));
    if (!KxShapeWriteLong(f, d->count) || !KxShapeWriteByte(f, d->order) || !KxShapeWriteByte(f, d->flags) ||
        !KxShapeWriteLong(f, d->knotCount))
        return 0;
    for (int32_t i = 0; i < d->count; i++)
        if (!KxVector4Write(&d->points[i], f)) return 0;
    for (int32_t i = 0; i < d->knotCount; i++)
        if (!KxShapeWriteFloat(f, d->knots[i])) return 0;
    if (!KxShapeWriteByte(f, d->scanLineQuality) || !KxShapeWriteByte(f, d->defaultTool) ||
        !KxShapeWriteByte(f, d->parametrization) || !KxShapeWriteFloat(f, d->diameter1) ||
        !KxShapeWriteFloat(f, d->diameter2) || !KxShapeWriteFloat(f, d->min) || !KxShapeWriteFloat(f, d->max))
        return 0;
    size_t len = d->diameterChannel ? strnlen(d->diameterChannel, 255) : 0;
    if (!KxShapeWriteByte(f, uint8_t(len))) return 0;
    if (len > 0 &&
        !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, d->diameterChannel, KxFIA_Size, int64_t(len), KxTAG_END))
        return 0;
    return KxShapeWriteFloat(f, d->maxDisplacement) ? 1 : 0;
}

int64_t KxNurbsRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t v = KxVersionForClid(int32_t(KxCLID_NURBS), static_cast<KxTagItem*>(args));
    KxNurbsData* d = static_cast<KxNurbsData*>(KxInstData(cl, obj));
    KxNurbsFreeArrays(d);
    int32_t count = 0, knotCount = 0;
    uint8_t order = 0, flags = 0;
    if (!KxShapeReadLong(f, &count) || !nufiReadSmall(f, v, false, &order) ||
        !nufiReadSmall(f, v, true, &flags) || !KxShapeReadLong(f, &knotCount))
        return 0;
    bool closed = (flags & KxNURBSF_CLOSED) != 0;
    if (!nufiConsistent(count, order, knotCount, closed))
        KX_FAIL("kxnurbs", __LINE__, 0,
                "kxnurbs: curve '%s' is damaged: %d points, order %d and %d knots do not make %s curve",
                nufiName(obj), count, int32_t(order), knotCount, closed ? "a closed" : "an open");
    if (!KxStreamFits(f, int64_t(count) * 32 + int64_t(knotCount) * 8))
        KX_FAIL("kxnurbs", __LINE__, 0, "kxnurbs: curve '%s' is cut short (%d points)", nufiName(obj), count);
    if (count > 0) {
        d->points = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
        d->work = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
        d->knots = static_cast<double*>(KxAllocMem(uint64_t(knotCount) * sizeof(double), KxMEMF_CLEAR));
        if (!d->points || !d->work || !d->knots) {
            KxNurbsFreeArrays(d);
            return 0;
        }
    }
    d->count = count;
    d->knotCount = knotCount;
    d->order = order;
    d->flags = flags;
    for (int32_t i = 0; i < count; i++)
        if (!KxVector4Read(&d->points[i], f)) return 0;
    for (int32_t i = 0; i < knotCount; i++)
        if (!KxShapeReadFloat(f, &d->knots[i])) return 0;
    if (v > 0 && !nufiReadSmall(f, v, true, &d->scanLineQuality)) return 0;
    if (v > 1) {
        if (!nufiReadSmall(f, v, false, &d->defaultTool) ||
            !nufiReadSmall(f, v, false, &d->parametrization) || !KxShapeReadFloat(f, &d->diameter1) ||
            !KxShapeReadFloat(f, &d->diameter2))
            return 0;
    }
    if (v > 2) {
        if (!KxShapeReadFloat(f, &d->min) || !KxShapeReadFloat(f, &d->max)) return 0;
    } else {
        d->min = 0.0;
        d->max = 1.0;
    }
    if (v > 3) {
        uint8_t len = 0;
        if (!nufiReadSmall(f, v, true, &len)) return 0;
        KxStrFree(d->diameterChannel);
        d->diameterChannel = nullptr;
        if (len > 0) {
            char name[256];
            if (!KxSendMsg(f, KxFM_READ, KxFIA_Buffer, name, KxFIA_Size, int64_t(len), KxTAG_END)) return 0;
            name[len] = 0;
            d->diameterChannel = KxStrDup(name);
            if (!d->diameterChannel) return 0;
        }
    }
    if (v < 5) d->flags = uint8_t((d->flags & ~KxNURBSF_RAYTRACE) | KxNURBSF_SCANLINE);
    if (v > 5 && !KxShapeReadFloat(f, &d->maxDisplacement)) return 0;
    if (v > 7) return 1;
    int32_t drawKnots = 0;
    KxTagItem q = {nufiOldDrawKnots, 0, reinterpret_cast<intptr_t>(&drawKnots)};
    if (KxInheritTag(cl, obj, KxRM_GET, &q)) return 1;
    // The bit itself: a SET would also re-space the stored knots.
    d->flags = drawKnots ? uint8_t(d->flags | KxNURBSF_DRAWKNOTS) : uint8_t(d->flags & ~KxNURBSF_DRAWKNOTS);
    KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(nufiOldDrawKnots));
    return 1;
}
