// kxcdisk: the disk converter; a plane surface trimmed by a sphere (circle) or tilted cylinder
// (ellipse) volume, optionally cut to a sector.
#include <cmath>

#include "kxconvint.h"

namespace {

KxClass* cdiskClass = nullptr;

int64_t cdiskCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR c, a, b, n{0, 0, 0}, s0{0, 0, 0}, s1{0, 0, 0};
    if (!kxConvVec(tags, KxCDISKA_Center, &c)) KX_FAIL("kxcdisk", __LINE__, 0, "kxcdisk: tag KxCDISKA_Center missing");
    if (!kxConvVec(tags, KxCDISKA_A, &a)) KX_FAIL("kxcdisk", __LINE__, 0, "kxcdisk: tag KxCDISKA_A missing");
    if (!kxConvVec(tags, KxCDISKA_B, &b)) KX_FAIL("kxcdisk", __LINE__, 0, "kxcdisk: tag KxCDISKA_B missing");
    bool haveNormal = kxConvVec(tags, KxCDISKA_Normal, &n);
    bool sector = kxConvVec(tags, KxCDISKA_Start, &s0);
    sector = kxConvVec(tags, KxCDISKA_End, &s1) && sector;
    int64_t oneSided = kxConvLong(tags, KxCDISKA_OneSided, 1) ? 1 : 0;
    bool infinite = kxConvLong(tags, KxCDISKA_Infinite, 0) != 0;
    bool inverted = kxConvLong(tags, KxCDISKA_Inverted, 0) != 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    kxConvPoint(r, &c);
    kxConvDir(r, &a);
    kxConvDir(r, &b);
    kxConvDir(r, &s0);
    kxConvDir(r, &s1);
    kxConvDir(r, &n);

    KxVECTOR w;
    NormCross(&w, &a, &b);
    KxVECTOR sn = w;
    if (haveNormal && PMul(&n, &w) < 0) {
        w = KxVECTOR{-w.x, -w.y, -w.z};
        if (!inverted) sn = w;
    }
    KxVECTOR u, v;
    KxOrthSys2(&u, &v, &a, &b);
    double lu = VLen(&u), lv = VLen(&v);
    if (lu <= 0 || lv <= 0 || !std::isfinite(lu) || !std::isfinite(lv)) return 1;
    if (!kxConvOpenInverse(r)) return r.failed ? 0 : 1;

    if (infinite) {
        double radius = 1e10;
        kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &c, KxSPLANEA_Normal, &w,
                    KxSPLANEA_Onesided, oneSided, KxSURFA_Radius, &radius, KxTAG_END);
    } else {
        double radius = lu > lv ? lu : lv;
        KxVECTOR mask[8];
        KxEllipseMask(&c, &u, &v, 8, mask);
        if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &c, KxSPLANEA_Normal, &w,
                        KxSPLANEA_Onesided, oneSided, KxSURFA_Mask, mask, KxSURFA_MaskPoints, 8, KxSURFA_Radius,
                        &radius, KxTAG_END)) {
            if (std::fabs(lu - lv) / lu < 1e-4) {
                if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSPHERE, KxVSPHA_Center, &c, KxVSPHA_Radius, &radius,
                                KxTAG_END))
                    kxConvEnd(r);
            } else {
                double major = lu, minor = lv;
                KxVECTOR mu = u;
                if (lu < lv) {
                    major = lv;
                    minor = lu;
                    mu = v;
                }
                VNorm(&mu);
                double f = minor / major, g = std::sqrt(1 - f * f);
                KxVECTOR k{f * w.x + g * mu.x, f * w.y + g * mu.y, f * w.z + g * mu.z};
                if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCYLINDER, KxVCYLA_Center, &c, KxVCYLA_A, &k, KxVCYLA_R,
                                &minor, KxTAG_END))
                    kxConvEnd(r);
            }
        }
    }
    if (sector && !r.failed && VDist(&s0, &s1) > 1e-8)
        kxConvCompound(r, KxCLID_CSECTOR, KxCSECA_Center, &c, KxCSECA_Normal, &sn, KxCSECA_Start, &s0, KxCSECA_End,
                       &s1, KxTAG_END);
    return kxConvFinish(r);
}

int64_t cdiskTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    uint32_t tag = item ? item->tag : 0;
    if (tag >= KxCDISKA_Center && tag <= KxCDISKA_Normal) return kxConvVectorTag(method, p1, p2, item);
    if (tag >= KxCDISKA_OneSided && tag <= KxCDISKA_Inverted) return kxConvLongTag(method, p1, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t cdiskDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cdiskCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cdiskTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cdiskClass) cdiskClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCDiskClass(KxApp* app) {
    if (cdiskClass && KxClassFind(KxCLID_CDISK) == cdiskClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterVolumeSphereClass(app) ||
        !KxRegisterVolumeCylinderClass(app) || !KxRegisterCSectorClass(app) || !KxRegisterSurfacePlaneClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CDISK, "kxcdisk", cdiskDispatcher);
    if (!cl) KX_FAIL("kxcdisk", __LINE__, 0, "kxcdisk: cannot create class %u", KxCLID_CDISK);
    cdiskClass = cl;
    return 1;
}
