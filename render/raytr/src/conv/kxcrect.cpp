// kxcrect: the rectangle converter; a plane surface trimmed by a 2D rectangle volume, or an infinite
// strip trimmed by a slice.
#include "kxconvint.h"

namespace {

KxClass* crectClass = nullptr;

int64_t crectCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR p, a, b, n{0, 0, 0};
    if (!kxConvVec(tags, KxCRECA_P, &p)) KX_FAIL("kxcrect", __LINE__, 0, "kxcrect: tag KxCRECA_P missing");
    if (!kxConvVec(tags, KxCRECA_A, &a)) KX_FAIL("kxcrect", __LINE__, 0, "kxcrect: tag KxCRECA_A missing");
    bool haveNormal = kxConvVec(tags, KxCRECA_Normal, &n);
    if (!kxConvVec(tags, KxCRECA_B, &b)) {
        if (!haveNormal) KX_FAIL("kxcrect", __LINE__, 0, "kxcrect: tag KxCRECA_B missing (and no KxCRECA_Normal)");
        VCross(&b, &n, &a);
    }
    int64_t oneSided = kxConvLong(tags, KxCRECA_OneSided, 1) ? 1 : 0;
    bool infinite = kxConvLong(tags, KxCRECA_Infinite, 0) != 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    kxConvPoint(r, &p);
    kxConvDir(r, &a);
    kxConvDir(r, &b);
    kxConvDir(r, &n);

    KxVECTOR w;
    NormCross(&w, &a, &b);
    if (haveNormal && PMul(&n, &w) < 0) w = KxVECTOR{-w.x, -w.y, -w.z};

    if (infinite) {
        KxVECTOR perp;
        VOrt(&perp, &a, &b);
        if (PMul(&perp, &perp) < 1e-8) return 1;
        double radius = 1e10;
        if (!kxConvOpenInverse(r)) return r.failed ? 0 : 1;
        if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &p, KxSPLANEA_Normal, &w,
                        KxSPLANEA_Onesided, oneSided, KxSURFA_Radius, &radius, KxTAG_END))
            kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &p, KxVSLA_Direction, &perp, KxTAG_END);
        return kxConvFinish(r);
    }

    KxVECTOR mask[4];
    KxRectangleMask(&p, &a, &b, mask);
    KxVECTOR c{(p.x + mask[2].x) / 2, (p.y + mask[2].y) / 2, (p.z + mask[2].z) / 2};
    double d = VDist(&c, &mask[1]), e = VDist(&c, &mask[2]);
    if (d < 1e-8 || e < 1e-8) return 1;
    double radius = d > e ? d : e;
    if (!kxConvOpenInverse(r)) return r.failed ? 0 : 1;
    if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &c, KxSPLANEA_Normal, &w,
                    KxSPLANEA_Onesided, oneSided, KxSURFA_Mask, mask, KxSURFA_MaskPoints, 4, KxSURFA_Radius,
                    &radius, KxTAG_END))
        kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_V2DRECTANGLE, KxV2RA_P, &p, KxV2RA_A, &a, KxV2RA_B, &b,
                    KxTAG_END);
    return kxConvFinish(r);
}

int64_t crectTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    uint32_t tag = item ? item->tag : 0;
    if (tag >= KxCRECA_P && tag <= KxCRECA_Normal) return kxConvVectorTag(method, p1, p2, item);
    if (tag == KxCRECA_OneSided || tag == KxCRECA_Infinite) return kxConvLongTag(method, p1, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t crectDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return crectCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return crectTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == crectClass) crectClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCRectangleClass(KxApp* app) {
    if (crectClass && KxClassFind(KxCLID_CRECTANGLE) == crectClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterVolume2DRectangleClass(app) ||
        !KxRegisterVolumeSliceClass(app) || !KxRegisterSurfacePlaneClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CRECTANGLE, "kxcrect", crectDispatcher);
    if (!cl) KX_FAIL("kxcrect", __LINE__, 0, "kxcrect: cannot create class %u", KxCLID_CRECTANGLE);
    crectClass = cl;
    return 1;
}
