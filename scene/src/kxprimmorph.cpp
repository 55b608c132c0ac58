// kxprim points: setting and noising the selected points, points-changed reports, the state bits,
// point-wise properties and the morph keys (points, then the four matrix components).
#include <cstring>

#include "kx/kxmath.h"
#include "kx/kxnoise.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

struct MorphPoints {
    uint8_t* points = nullptr;
    int32_t count = 0;
    int32_t size = 0;
    uint8_t* selection = nullptr;
};

MorphPoints morphRead(void* obj) {
    MorphPoints p;
    KxGetAttrs(obj, KxPRIMA_Points, &p.points, KxPRIMA_PointCount, &p.count, KxPRIMA_PointSize, &p.size,
               KxPRIMA_PointsSelection, &p.selection, KxTAG_END);
    if (p.count < 0 || p.size < int32_t(sizeof(KxVECTOR))) p.points = nullptr;
    return p;
}

KxVECTOR* morphAt(const MorphPoints& p, int32_t i) {
    return reinterpret_cast<KxVECTOR*>(p.points + int64_t(i) * p.size);
}

void morphReportPoints(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    KxTagItem changed[] = {{KxPRIMA_Points, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, changed);
}

int64_t morphSetSelected(void* obj, int64_t p1, KxMsgArgs args) {
    auto* target = static_cast<const KxVECTOR*>(args);
    if (!target) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no point given");
    MorphPoints p = morphRead(obj);
    uint32_t mask = uint32_t(p1) & 7;
    bool all = mask == 0 || mask == 7;
    int32_t set = 0;
    for (int32_t i = 0; p.points && p.selection && i < p.count; i++) {
        if (!p.selection[i]) continue;
        if (set++ == 0) {
            KxTagItem q[] = {{KxTTA_AniTag, 0, KxPRIMA_Points}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
        }
        KxVECTOR v = *target;
        if (!all) {
            v = *morphAt(p, i);
            KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &v);
            if (mask & 1) v.x = target->x;
            if (mask & 2) v.y = target->y;
            if (mask & 4) v.z = target->z;
        }
        KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &v);
        *morphAt(p, i) = v;
    }
    if (set) {
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxPRIMA_Points));
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
        KxTagItem changed[] = {{KxPRIMM_SETSELECTEDPOINTS, 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, changed);
    }
    return 1;
}

int64_t morphNoise(void* obj) {
    MorphPoints p = morphRead(obj);
    for (int32_t i = 0; p.points && p.selection && i < p.count; i++) {
        if (!p.selection[i]) continue;
        KxVECTOR old = *morphAt(p, i), noisy{};
        KxVectorNoise3D(&noisy, &old, 5.0, 3);
        *morphAt(p, i) = noisy;
    }
    morphReportPoints(obj);
    return 1;
}

int64_t morphPointsChanged(KxClass* cl, void* obj) {
    auto* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    if (d->geomCache) d->geomCache->valid &= ~3u;
    d->flags &= ~KxPRIMF_BBOXCACHED;
    morphReportPoints(obj);
    return reinterpret_cast<intptr_t>(obj);
}

const uint32_t morphMatrixKeys[4] = {KxPRIMA_MatrixTranslate, KxPRIMA_MatrixScale, KxPRIMA_MatrixRotate,
                                     KxPRIMA_MatrixSkew};

int64_t morphBegin(void* obj, int64_t p1, KxMsgArgs args) {
    auto* rec = static_cast<KxMorphRecord*>(KxAllocMem(sizeof(KxMorphRecord), KxMEMF_CLEAR));
    if (!rec) return 0;
    MorphPoints p = morphRead(obj);
    rec->pointCount = p.points ? p.count : 0;
    rec->pointSize = p.size;
    rec->points = p.points;
    if (auto* keys = static_cast<int32_t*>(args)) *keys = rec->pointCount + (p1 == 0 ? 4 : 0);
    return reinterpret_cast<intptr_t>(rec);
}

// Index of the matrix component a key names, or -1.
int32_t morphMatrixKey(const KxMorphRecord* rec, int64_t key) {
    if (!rec || key < rec->pointCount || key >= int64_t(rec->pointCount) + 4) return -1;
    return int32_t(key - rec->pointCount);
}

int64_t morphGetKey(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = static_cast<KxVECTOR*>(args);
    auto* rec = reinterpret_cast<const KxMorphRecord*>(p2);
    if (!out) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no morph value to fill");
    MorphPoints p = morphRead(obj);
    if (p1 >= 0 && p1 < p.count) {
        *out = p.points ? *morphAt(p, int32_t(p1)) : KxVECTOR{0, 0, 0};
        return 1;
    }
    int32_t k = morphMatrixKey(rec, p1);
    if (k < 0) return 0;
    KxGetAttrs(obj, morphMatrixKeys[k], out, KxTAG_END);
    return k == 2 ? 2 : 1;
}

int64_t morphSetKey(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* value = static_cast<const KxVECTOR*>(args);
    auto* rec = reinterpret_cast<const KxMorphRecord*>(p2);
    if (!value || !rec) KX_FAIL("kxprim", __LINE__, 0, "kxprim: morph key without value or record");
    if (p1 >= rec->pointCount) {
        int32_t k = morphMatrixKey(rec, p1);
        if (k < 0) return 0;
        KxSetAttrs(obj, morphMatrixKeys[k], value, KxTAG_END);
        return 1;
    }
    if (p1 < 0) return 0;
    if (rec->points && rec->pointSize >= int32_t(sizeof(KxVECTOR)))
        std::memcpy(static_cast<uint8_t*>(rec->points) + p1 * rec->pointSize, value, sizeof(KxVECTOR));
    return 1;
}

} // namespace

int64_t KxPrimPointsMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_SETSELECTEDPOINTS: return morphSetSelected(obj, p1, args);
    case KxPRIMM_NOISESELECTEDPOINTS: return morphNoise(obj);
    case KxPRIMM_POINTSCHANGED: return morphPointsChanged(cl, obj);
    case KxPRIMM_CLEARSTATEBIT0:
    case KxPRIMM_CLEARSTATEBIT1: {
        auto* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
        if (d->geomCache) d->geomCache->valid &= ~(method == KxPRIMM_CLEARSTATEBIT0 ? 1u : 2u);
        return reinterpret_cast<intptr_t>(obj);
    }
    case KxPRIMM_ENUMPOINTWISEPROPERTIES:
        if (p1) KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), KxPRIMA_PointsSelection, 4, args);
        return 0;
    case KxPRIMM_BEGINMORPHING: return morphBegin(obj, p1, args);
    case KxPRIMM_GETMORPHINGKEY: return morphGetKey(obj, p1, p2, args);
    case KxPRIMM_SETMORPHINGKEY: return morphSetKey(obj, p1, p2, args);
    case KxPRIMM_ENDMORPHING:
        KxFreeMem(args);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
        return 1;
    default: *handled = false; return 0;
    }
}
