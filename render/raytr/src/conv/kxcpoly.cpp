// kxcpoly: the polygon converter; a plane surface masked by the polygon and trimmed by a 2D line volume.
#include "kxconvint.h"

namespace {

KxClass* cpolyClass = nullptr;

int64_t cpolyCreate(int64_t renderer, KxTagItem* tags) {
    KxTagItem* pointsItem = KxTagFind(KxCPOLYA_Points, tags);
    KxTagItem* countItem = KxTagFind(KxCPOLYA_Count, tags);
    if (!pointsItem || !pointsItem->value)
        KX_FAIL("kxcpoly", __LINE__, 0, "kxcpoly: tag KxCPOLYA_Points missing");
    if (!countItem) KX_FAIL("kxcpoly", __LINE__, 0, "kxcpoly: tag KxCPOLYA_Count missing");
    int64_t count = int32_t(countItem->value);
    if (count < 0 || count > kxConvMaxPoints)
        KX_FAIL("kxcpoly", __LINE__, 0, "kxcpoly: KxCPOLYA_Count %lld out of range",
                static_cast<long long>(count));
    auto* given = reinterpret_cast<KxVECTOR*>(pointsItem->value);
    count = kxConvUsablePoints(given, count);
    if (count < 3) return 1;
    KxVECTOR normal{0, 0, 0};
    bool haveNormal = kxConvVec(tags, KxCPOLYA_Normal, &normal);
    int64_t oneSided = kxConvLong(tags, KxCPOLYA_OneSided, 1) ? 1 : 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    KxVECTOR* pts = given;
    KxVECTOR* copy = nullptr;
    KxVECTOR n;
    if (kxConvGetTransform(r)) {
        copy = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR), 0));
        if (!copy)
            KX_FAIL("kxcpoly", __LINE__, 0, "kxcpoly: out of memory for %lld points",
                    static_cast<long long>(count));
        for (int64_t i = 0; i < count; i++) {
            copy[i] = given[i];
            KxMxFTransform(&copy[i], &r.m);
        }
        pts = copy;
        PlaneNormal(&n, pts, int32_t(count));
        if (haveNormal) {
            KxMxFTransformL(&normal, &r.m);
            if (PMul(&n, &normal) < 0) n = KxVECTOR{-n.x, -n.y, -n.z};
        }
    } else if (haveNormal) {
        n = normal;
    } else {
        PlaneNormal(&n, pts, int32_t(count));
    }
    KxVECTOR c;
    VAverage(&c, int32_t(count), pts);
    double radius = VRadius(&c, pts, int32_t(count));
    if (kxConvOpenInverse(r) &&
        kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &c, KxSPLANEA_Normal, &n,
                    KxSPLANEA_Onesided, oneSided, KxSURFA_Mask, pts, KxSURFA_MaskPoints, count,
                    KxSURFA_Radius, &radius, KxTAG_END))
        kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VOL2DLINE, KxV2LA_Points, pts, KxV2LA_Count, count,
                    KxV2LA_Normal, &n, KxTAG_END);
    int64_t result = kxConvFinish(r);
    if (copy) KxFreeMem(copy);
    return result;
}

int64_t cpolyTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    switch (item ? item->tag : 0) {
    case KxCPOLYA_Points: return kxConvPointsTag(method, p1, p2, item, KxCPOLYA_Count);
    case KxCPOLYA_Normal: return kxConvVectorTag(method, p1, p2, item);
    case KxCPOLYA_Count:
    case KxCPOLYA_OneSided: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t cpolyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cpolyCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cpolyTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cpolyClass) cpolyClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCPolygonClass(KxApp* app) {
    if (cpolyClass && KxClassFind(KxCLID_CPOLYGON) == cpolyClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterVolume2DLineClass(app) ||
        !KxRegisterSurfacePlaneClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CPOLYGON, "kxcpoly", cpolyDispatcher);
    if (!cl) KX_FAIL("kxcpoly", __LINE__, 0, "kxcpoly: cannot create class %u", KxCLID_CPOLYGON);
    cpolyClass = cl;
    return 1;
}
