// kxvline: the prism without end along a direction over a polygon, tested by a private 2D line
// volume in the cross-section plane.
#include "kx/kxgeomask.h"
#include "kxvpolyint.h"

namespace {

struct VlineData {
    KxVECTOR origin; // the first corner
    KxVECTOR u, v;   // unit axes of the cross-section plane
    double ou, ov;   // origin . U, origin . V
    void* sub;       // kxv2line over the corners' (u, v)
    int16_t code;    // arrangement code of U and V
    int16_t tu, tv;  // vector-type codes of U and V
    uint8_t invert;
    uint8_t trimCopy; // the sub-object belongs to the volume this was copied from
};

KxClass* vlineClass = nullptr;

inline VlineData* vlineDataOf(void* obj) {
    return kxVolData<VlineData>(vlineClass, obj);
}

void vlineDerive(VlineData* d) {
    d->ou = kxVolDot(d->origin, d->u, 64);
    d->ov = kxVolDot(d->origin, d->v, 64);
    d->tu = int16_t(KxFindVecType(&d->u));
    d->tv = int16_t(KxFindVecType(&d->v));
}

int64_t vlineCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    VlineData* d = vlineDataOf(created);
    *d = VlineData{};
    auto* tags = static_cast<KxTagItem*>(args);
    d->invert = KxTagVal(tags, KxFROA_Invert, 0) != 0;
    const KxVECTOR* corners = nullptr;
    int64_t count = kxVolCorners("kxvline", tags, KxVLA_Points, KxVLA_Count, &corners);
    if (count <= 0) {
        if (count == 0) {
            KxErrPos("kxvline", __LINE__);
            Kx_Error("kxvline: no corners");
        }
        kxVolDeleteWith(created, p1);
        return 0;
    }
    KxVECTOR dir{0, 0, 0};
    KxTagItem* given = KxTagFind(KxVLA_Dir, tags);
    if (!given || !kxVolTakeVector(given, &dir)) PlaneNormal(&dir, corners, int32_t(count));
    kxVolUnit(&dir);
    d->origin = corners[0];
    VGetPerpVect(&dir, &d->u, &d->v);
    double lu = 1, lv = 1;
    d->code = int16_t(KxOptimize2V(&d->u, &d->v, &lu, &lv));
    vlineDerive(d);
    auto* flat = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR), 0));
    if (flat) {
        for (int64_t i = 0; i < count; i++)
            flat[i] = {kxVolDot(corners[i], d->u, 64) - d->ou, kxVolDot(corners[i], d->v, 64) - d->ov, 0};
        d->sub = KxAltObjectCreate(KxCLID_VOL2DLINE, reinterpret_cast<KxAllocator*>(p1), KxV2LA_Points, flat,
                                   KxV2LA_Count, count, KxV2LA_Orientation, 1, KxTAG_END);
        KxFreeMem(flat);
    }
    if (!d->sub) {
        KxErrPos("kxvline", __LINE__);
        Kx_Error("kxvline: no memory for the cross-section of %lld corners", static_cast<long long>(count));
        kxVolDeleteWith(created, p1);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t vlineSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    VlineData* d = vlineDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFROA_Invert) {
            if (method == KxRM_SET)
                d->invert = item->value != 0;
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->invert;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t vlineTransform(void* obj, KxMsgArgs args) {
    VlineData* d = vlineDataOf(obj);
    if (d->trimCopy || !args) return 1;
    const auto* m = static_cast<const KxMATRIX*>(args);
    KxMxFTransform(&d->origin, m);
    KxMxFTransformL(&d->u, m);
    KxMxFTransformL(&d->v, m);
    d->code = int16_t(KxOptimize2VNoSwap(&d->u, &d->v)); // keeps the sub-object's coordinates valid
    vlineDerive(d);
    return 1;
}

int64_t vlineIsInside(void* obj, KxMsgArgs args) {
    if (!args) return 0;
    const VlineData* d = vlineDataOf(obj);
    const auto* p = static_cast<const KxVECTOR*>(args);
    bool in = false;
    if (!kxVolHasNaN(p) && d->sub) {
        KxVECTOR flat{kxVolDot(*p, d->u, d->tu) - d->ou, kxVolDot(*p, d->v, d->tv) - d->ov, 0};
        in = KxSendMsgA3(d->sub, KxFROM_ISINSIDE, 0, 0, &flat) != 0;
    }
    return in != (d->invert != 0) ? 1 : 0;
}

int64_t vlineStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (item->tag == KxVLA_Dir) return kxVolVectorTag(method, p1, p2, item);
    int64_t r = kxVolCornerTag(method, p1, p2, item, KxVLA_Points, KxVLA_Count);
    return r >= 0 ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t vlineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return vlineCreate(cl, obj, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG || method == KxFRBOCM_READTAG)
        return vlineStream(cl, obj, method, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    VlineData* d = vlineDataOf(obj);
    switch (method) {
    case KxRM_DELETE:
        if (d->sub && !d->trimCopy) KxSendMsgA3(d->sub, KxRM_DELETE, p1, 0, nullptr);
        d->sub = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_COPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!copy) return 0;
        vlineDataOf(copy)->trimCopy = 0;
        return reinterpret_cast<intptr_t>(kxVolCopyWithSub(copy, &vlineDataOf(copy)->sub, p1));
    }
    case KxFROM_TRIMCOPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) vlineDataOf(copy)->trimCopy = 1;
        return reinterpret_cast<intptr_t>(copy);
    }
    case KxRM_SET:
    case KxRM_GET: return vlineSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return vlineTransform(obj, args);
    case KxFROM_ISINSIDE: return vlineIsInside(obj, args);
    case KxFROM_BBOX: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterVolumeLineClass(KxApp* app) {
    if (vlineClass && KxClassFind(KxCLID_VOLLINE) == vlineClass) return 1;
    if (!KxRegisterFrObjectClass(app) || !KxRegisterVolume2DLineClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VOLLINE, vlineDispatcher,
                                kxVolOwnSize<VlineData>(), KxRCA_Name, "kxvline", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    vlineClass = cl;
    return 1;
}
