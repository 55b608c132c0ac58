// kxccyl: the cylinder converter; a circular or elliptic cylinder, endless or between two end planes
// (tilted or not), optionally reduced to an angular sector, as its surface, sector faces, caps and solids.
#include <cmath>

#include "kxcquadint.h"

namespace {

KxClass* ccylClass = nullptr;

constexpr const char* ccylName = "kxccyl";

struct CcylShape {
    KxVECTOR c0, ca, xa, xb;
    double la, lb;
    bool circular;
};

void ccylCap(KxConvRun& r, const KxVECTOR& o, const KxVECTOR& fa, const KxVECTOR& fb, const KxVECTOR& w,
             bool sector, const KxVECTOR& rimS, const KxVECTOR& rimE, const KxQuadSector& sec,
             int64_t oneSided) {
    if (!sector) {
        kxConvCompound(r, KxCLID_CDISK, KxCDISKA_Center, &o, KxCDISKA_A, &fa, KxCDISKA_B, &fb,
                       KxCDISKA_Normal, &w, KxCDISKA_OneSided, oneSided, KxTAG_END);
        return;
    }
    KxVECTOR start = kxQSub(rimS, o), end = kxQSub(rimE, o);
    kxConvCompound(r, KxCLID_CDISK, KxCDISKA_Center, &o, KxCDISKA_A, &fa, KxCDISKA_B, &fb, KxCDISKA_Start,
                   &start, KxCDISKA_End, &end, KxCDISKA_Normal, &w, KxCDISKA_Inverted,
                   kxQDot(w, sec.cd) < 0 ? 1 : 0, KxCDISKA_OneSided, oneSided, KxTAG_END);
}

void ccylRect(KxConvRun& r, const KxVECTOR& p, const KxVECTOR& a, const KxVECTOR* b, const KxVECTOR& normal,
              bool infinite) {
    if (b)
        kxConvCompound(r, KxCLID_CRECTANGLE, KxCRECA_P, &p, KxCRECA_A, &a, KxCRECA_B, b, KxCRECA_Normal,
                       &normal, KxCRECA_OneSided, 1, KxTAG_END);
    else
        kxConvCompound(r, KxCLID_CRECTANGLE, KxCRECA_P, &p, KxCRECA_A, &a, KxCRECA_Normal, &normal,
                       KxCRECA_OneSided, 1, KxCRECA_Infinite, infinite ? 1 : 0, KxTAG_END);
}

void ccylPoly(KxConvRun& r, const KxVECTOR& p0, const KxVECTOR& p1, const KxVECTOR& p2, const KxVECTOR& p3,
              const KxVECTOR& normal) {
    KxVECTOR pts[4] = {p0, p1, p2, p3};
    kxConvCompound(r, KxCLID_CPOLYGON, KxCPOLYA_Points, pts, KxCPOLYA_Count, 4, KxCPOLYA_OneSided, 1,
                   KxCPOLYA_Normal, &normal, KxTAG_END);
}

int64_t ccylCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR a, b, c, p1{}, n1{}, u1{}, p2{}, n2{}, u2{};
    CcylShape s{};
    const KxQuadNeed need[] = {{KxCCYLA_Center, "KxCCYLA_Center", &s.c0},
                               {KxCCYLA_A, "KxCCYLA_A", &a},
                               {KxCCYLA_B, "KxCCYLA_B", &b},
                               {KxCCYLA_C, "KxCCYLA_C", &c}};
    if (!kxQuadNeedVectors(tags, ccylName, need, 4)) return 0;
    bool volume = kxConvLong(tags, KxCCYLA_Volume, 0) != 0;
    bool surface = kxConvLong(tags, KxCCYLA_Surface, 0) != 0;
    bool infinite = kxConvLong(tags, KxCCYLA_Infinite, 0) != 0;
    bool sector = kxConvLong(tags, KxCCYLA_Sector, 0) != 0;
    bool uncovered1 = infinite || kxConvLong(tags, KxCCYLA_Uncovered1, 0) != 0;
    bool uncovered2 = infinite || kxConvLong(tags, KxCCYLA_Uncovered2, 0) != 0;
    double as = 0, ae = 0;
    if (sector && (!kxQuadNeedDouble(tags, ccylName, KxCCYLA_As, "KxCCYLA_As", &as) ||
                   !kxQuadNeedDouble(tags, ccylName, KxCCYLA_Ae, "KxCCYLA_Ae", &ae)))
        return 0;
    if (!infinite) {
        const KxQuadNeed planes[] = {{KxCCYLA_P1, "KxCCYLA_P1", &p1}, {KxCCYLA_N1, "KxCCYLA_N1", &n1},
                                     {KxCCYLA_U1, "KxCCYLA_U1", &u1}, {KxCCYLA_P2, "KxCCYLA_P2", &p2},
                                     {KxCCYLA_N2, "KxCCYLA_N2", &n2}, {KxCCYLA_U2, "KxCCYLA_U2", &u2}};
        if (!kxQuadNeedVectors(tags, ccylName, planes, 6)) return 0;
    }

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    for (KxVECTOR* p : {&s.c0, &p1, &p2})
        kxConvPoint(r, p);
    for (KxVECTOR* d : {&a, &b, &c, &n1, &u1, &n2, &u2})
        kxConvDir(r, d);

    double lc = VLen(&c);
    if (!(lc >= 1e-8) || !std::isfinite(lc) || !kxQFinite(s.c0)) return kxQuadEmpty(r, volume);
    s.ca = kxQMul(c, 1 / lc);
    KxVECTOR a0, b0;
    VOrtUnit(&a0, &a, &s.ca);
    VOrtUnit(&b0, &b, &s.ca);
    KxOrthSys2(&s.xa, &s.xb, &a0, &b0);
    s.la = VLen(&s.xa);
    s.lb = VLen(&s.xb);
    if (s.la < s.lb) {
        std::swap(s.xa, s.xb);
        std::swap(s.la, s.lb);
    }
    if (!(s.la >= 1e-8) || !(s.lb >= 1e-8) || !std::isfinite(s.la)) return kxQuadEmpty(r, volume);
    s.circular = std::fabs(s.la - s.lb) < 1e-4;

    KxQuadSector sec{};
    if (sector) kxQuadSectorData(a, b, c, as, ae, s.ca, &sec);

    KxQuadCut cp{};
    KxVECTOR f1a{}, f1b{}, f2a{}, f2b{}, s1{}, s2{}, e1{}, e2{}, mask[16];
    if (!infinite) {
        kxQuadCutPlanes(&cp, n1, u1, n2, u2);
        KxVECTOR ea = kxQAdd(s.c0, s.xa), eb = kxQAdd(s.c0, s.xb);
        KxVECTOR hits[6];
        // An end plane along the axis has no end centre: nothing to convert.
        if (!KxLinePlaneHitAll(&cp.p1, &s.c0, &s.ca, &p1, &cp.w1) ||
            !KxLinePlaneHitAll(&cp.p2, &s.c0, &s.ca, &p2, &cp.w2))
            return kxConvFinish(r);
        KxLinePlaneHitAll(&hits[0], &ea, &s.ca, &p1, &cp.w1);
        KxLinePlaneHitAll(&hits[1], &ea, &s.ca, &p2, &cp.w2);
        KxLinePlaneHitAll(&hits[2], &eb, &s.ca, &p1, &cp.w1);
        KxLinePlaneHitAll(&hits[3], &eb, &s.ca, &p2, &cp.w2);
        f1a = kxQSub(hits[0], cp.p1);
        f2a = kxQSub(hits[1], cp.p2);
        f1b = kxQSub(hits[2], cp.p1);
        f2b = kxQSub(hits[3], cp.p2);
        s.c0 = kxQMul(kxQAdd(cp.p1, cp.p2), 0.5);
        KxVECTOR d = kxQSub(cp.p2, cp.p1);
        KxVECTOR caO = kxQDot(s.ca, d) < 0 ? kxQMul(s.ca, -1) : s.ca;
        cp.d1 = kxQDot(d, cp.w1);
        if (cp.d1 > 0) cp.w1 = kxQMul(cp.w1, -1);
        if (kxQDot(caO, cp.w2) < 0) cp.w2 = kxQMul(cp.w2, -1);
        cp.parallel = KxCoTest(&cp.w1, &cp.w2) != 0;
        cp.slab = kxQMul(cp.w2, std::fabs(cp.d1));
        if (!sector) {
            KxEllipseMask(&cp.p1, &f1a, &f1b, 8, mask);
            KxEllipseMask(&cp.p2, &f2a, &f2b, 8, mask + 8);
        } else {
            KxVECTOR rs = kxQAdd(s.c0, sec.s), re = kxQAdd(s.c0, sec.e), outline[8];
            KxLinePlaneHitAll(&s1, &rs, &s.ca, &p1, &cp.w1);
            KxLinePlaneHitAll(&s2, &rs, &s.ca, &p2, &cp.w2);
            KxLinePlaneHitAll(&e1, &re, &s.ca, &p1, &cp.w1);
            KxLinePlaneHitAll(&e2, &re, &s.ca, &p2, &cp.w2);
            outline[0] = rs;
            KxSectorMask(&s.c0, &a, &b, as, ae, 6, outline + 1);
            outline[7] = re;
            for (int i = 0; i < 8; i++) {
                KxLinePlaneHitAll(&mask[i], &outline[i], &s.ca, &p1, &cp.w1);
                KxLinePlaneHitAll(&mask[i + 8], &outline[i], &s.ca, &p2, &cp.w2);
            }
        }
    }

    if (!kxConvOpenInverse(r)) return kxConvFinish(r);
    const KxVECTOR* surfMask = infinite ? nullptr : mask;
    int64_t maskCount = infinite ? 0 : 16;
    bool open = false;
    if (surface) {
        if (s.circular)
            open = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCYLINDER, KxSCYLA_Center, &s.c0, KxSCYLA_A,
                               &s.ca, KxSCYLA_R, &s.la, KxSURFA_Mask, surfMask, KxSURFA_MaskPoints, maskCount,
                               KxTAG_END);
        else
            open = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCYLINDER2, KxSCYL2A_Center, &s.c0, KxSCYL2A_A,
                               &s.xa, KxSCYL2A_B, &s.xb, KxSURFA_Mask, surfMask, KxSURFA_MaskPoints,
                               maskCount, KxTAG_END);
    }
    if (open) {
        if (!infinite) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorClip(r, s.c0, sec);
        kxQuadEnd(r);
        if (sector) {
            KxVECTOR d12 = kxQSub(cp.p2, cp.p1);
            if (infinite && sec.kind == 0) {
                ccylRect(r, kxQAdd(s.c0, sec.s), kxQMul(sec.s, -2), nullptr, sec.ns, true);
            } else if (infinite) {
                ccylRect(r, s.c0, sec.s, nullptr, sec.ns, true);
                ccylRect(r, s.c0, sec.e, nullptr, sec.ne, true);
            } else if (cp.parallel && sec.kind == 0) {
                KxVECTOR ab = kxQSub(e1, s1), bb = kxQSub(s2, s1);
                ccylRect(r, s1, ab, &bb, sec.ns, false);
            } else if (cp.parallel) {
                ccylRect(r, cp.p1, kxQSub(s1, cp.p1), &d12, sec.ns, false);
                ccylRect(r, cp.p1, kxQSub(e1, cp.p1), &d12, sec.ne, false);
            } else if (sec.kind == 0) {
                ccylPoly(r, s1, s2, e2, e1, sec.ns);
            } else {
                ccylPoly(r, cp.p1, cp.p2, s2, s1, sec.ns);
                ccylPoly(r, cp.p1, cp.p2, e2, e1, sec.ne);
            }
        }
        if (!uncovered1 || !uncovered2) {
            int64_t oneSided = 1;
            if (!cp.parallel) {
                KxVECTOR z = kxQSub(cp.p2, cp.p1);
                double h = VLen(&z), big = std::fmax(s.la, s.lb);
                z = kxQUnit(z);
                bool flat = false;
                for (const KxVECTOR* w : {&cp.w1, &cp.w2}) {
                    double cw = std::fabs(kxQDot(*w, z));
                    if (cw == 0)
                        flat = true;
                    else if (cw < 1)
                        h -= big * std::sqrt(1 - cw * cw) / cw;
                }
                oneSided = !flat && h >= 0 ? 1 : 0;
            }
            if (!uncovered1) ccylCap(r, cp.p1, f1a, f1b, cp.w1, sector, s1, e1, sec, oneSided);
            if (!uncovered2) ccylCap(r, cp.p2, f2a, f2b, cp.w2, sector, s2, e2, sec, oneSided);
        }
    }
    if (volume) {
        bool slice = false;
        bool vopen;
        if (s.circular && !infinite && cp.parallel && KxCoTest(&cp.w1, &s.ca)) {
            slice = true;
            double length = std::fabs(cp.d1);
            vopen =
                kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCYLINDERSLICE, KxVCYLSLA_Center, &cp.p1,
                            KxVCYLSLA_A, &cp.w2, KxVCYLSLA_R, &s.la, KxVCYLSLA_Length, &length, KxTAG_END);
        } else if (s.circular) {
            vopen = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCYLINDER, KxVCYLA_Center, &s.c0, KxVCYLA_A,
                                &s.ca, KxVCYLA_R, &s.la, KxTAG_END);
        } else {
            vopen = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCYLINDER2, KxVCYL2A_Center, &s.c0, KxVCYL2A_A,
                                &s.xa, KxVCYL2A_B, &s.xb, KxTAG_END);
        }
        if (vopen) kxQuadEnd(r);
        if (!infinite && !slice) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorCompound(r, s.c0, sec);
    }
    return kxConvFinish(r);
}

int64_t ccylDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return ccylCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG:
        return kxQuadTag(cl, obj, method, p1, p2, args, KxCCYLA_Center, "VVVVFFVVVVVVLLLLLL");
    case KxRCM_CLASSFREE:
        if (obj == ccylClass) ccylClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCCylinderClass(KxApp* app) {
    if (ccylClass && KxClassFind(KxCLID_CCYLINDER) == ccylClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterCPolygonClass(app) ||
        !KxRegisterCRectangleClass(app) || !KxRegisterCDiskClass(app) || !KxRegisterCSectorClass(app) ||
        !KxRegisterSurfaceCylinderClass(app) || !KxRegisterSurfaceCylinder2Class(app) ||
        !KxRegisterVolumeCylinderClass(app) || !KxRegisterVolumeCylinder2Class(app) ||
        !KxRegisterVolumeCylinderSliceClass(app) || !KxRegisterVxorClass(app) ||
        !KxRegisterVolumeSliceClass(app) || !KxRegisterVolumeHalfspaceClass(app) ||
        !KxRegisterVolumeEmptyClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CCYLINDER, ccylName, ccylDispatcher);
    if (!cl) KX_FAIL(ccylName, __LINE__, 0, "kxccyl: cannot create class %u", KxCLID_CCYLINDER);
    ccylClass = cl;
    return 1;
}
