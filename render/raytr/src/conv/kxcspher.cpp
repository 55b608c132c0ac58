// kxcspher: the sphere converter; a ball, spheroid or ellipsoid, whole, cut by two planes or reduced to
// an angular sector, as its surface, flat sector faces, caps and solid volumes.
#include <cmath>

#include "kxcquadint.h"

namespace {

KxClass* cspherClass = nullptr;

constexpr const char* cspherName = "kxcspher";

// One conversion in world coordinates.
struct CspherShape {
    KxVECTOR c0, v[3];
    double len[3];
    int32_t kind; // 0 ball, 1 spheroid, 2 ellipsoid
};

// The solid volume of the shape, closed at once.
void cspherVolume(KxConvRun& r, const CspherShape& s) {
    bool open;
    if (s.kind == 0)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSPHERE, KxVSPHA_Center, &s.c0, KxVSPHA_Radius,
                           &s.len[0], KxTAG_END);
    else if (s.kind == 1)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VELLIPSOID, KxVELLA_Center, &s.c0, KxVELLA_A, &s.v[0],
                           KxVELLA_R, &s.len[1], KxTAG_END);
    else
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VELLIPSOID2, KxVELL2A_Center, &s.c0, KxVELL2A_A,
                           &s.v[0], KxVELL2A_B, &s.v[1], KxVELL2A_C, &s.v[2], KxTAG_END);
    if (open) kxQuadEnd(r);
}

// The surface of the shape with its mask (null and 0 without one).
bool cspherSurface(KxConvRun& r, const CspherShape& s, const KxVECTOR* mask) {
    int64_t n = mask ? 16 : 0;
    if (s.kind == 0)
        return kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SBALL, KxSBALLA_Center, &s.c0, KxSBALLA_R, &s.len[0],
                           KxSURFA_Mask, mask, KxSURFA_MaskPoints, n, KxTAG_END);
    if (s.kind == 1)
        return kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SELLIPSOID, KxSELLA_Center, &s.c0, KxSELLA_A,
                           &s.v[0], KxSELLA_R, &s.len[1], KxSURFA_Mask, mask, KxSURFA_MaskPoints, n,
                           KxTAG_END);
    return kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SELLIPSOID2, KxSELL2A_Center, &s.c0, KxSELL2A_A, &s.v[0],
                       KxSELL2A_B, &s.v[1], KxSELL2A_C, &s.v[2], KxSURFA_Mask, mask, KxSURFA_MaskPoints, n,
                       KxTAG_END);
}

// A plane patch through centre with the given mask of count points.
bool cspherPatch(KxConvRun& r, const KxVECTOR& centre, const KxVECTOR& normal, int64_t oneSided,
                 double radius, const KxVECTOR* mask, int64_t count) {
    return kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &centre, KxSPLANEA_Normal,
                       &normal, KxSPLANEA_Onesided, oneSided, KxSURFA_Radius, &radius, KxSURFA_Mask, mask,
                       KxSURFA_MaskPoints, count, KxTAG_END);
}

struct CspherCap {
    bool covered;
    bool misses;
    KxVECTOR p, w;
    double e;
    const KxVECTOR* pts; // the 8 mask points of the plane, or the box corners
    bool masked;
};

void cspherCap(KxConvRun& r, const CspherShape& s, const CspherCap& cap, bool sector, const KxQuadSector& sec,
               bool parallel) {
    if (!cap.covered || cap.misses || r.failed) return;
    int64_t oneSided = parallel ? 1 : 0;
    if (!sector) {
        KxVECTOR x{}, y{};
        double q = 0;
        bool disk = true;
        if (s.kind == 0) {
            KxVECTOR p, t;
            VGetPerpVect(&cap.w, &p, &t);
            x = kxQMul(kxQUnit(p), s.len[0]);
            y = kxQMul(kxQUnit(kxQCross(cap.w, x)), s.len[0]);
            q = cap.e / s.len[0];
        } else if (std::fabs(kxQDot(cap.w, kxQUnit(s.v[0]))) + 1e-4 > 1) {
            x = s.v[1], y = s.v[2], q = cap.e / s.len[0];
        } else if (std::fabs(kxQDot(cap.w, kxQUnit(s.v[1]))) + 1e-4 > 1) {
            x = s.v[0], y = s.v[2], q = cap.e / s.len[1];
        } else if (std::fabs(kxQDot(cap.w, kxQUnit(s.v[2]))) + 1e-4 > 1) {
            x = s.v[0], y = s.v[1], q = cap.e / s.len[2];
        } else {
            disk = false;
        }
        if (disk) {
            if (std::fabs(q) >= 1) return;
            double k = std::sqrt(1 - q * q);
            x = kxQMul(x, k);
            y = kxQMul(y, k);
            KxVECTOR centre = kxQAdd(s.c0, kxQMul(cap.w, cap.e));
            kxConvCompound(r, KxCLID_CDISK, KxCDISKA_Center, &centre, KxCDISKA_A, &x, KxCDISKA_B, &y,
                           KxCDISKA_Normal, &cap.w, KxCDISKA_OneSided, oneSided, KxTAG_END);
            return;
        }
    }
    KxVECTOR q = cap.p;
    if (cap.masked) VAverage(&q, 8, cap.pts);
    double radius = VRadius(&q, cap.pts, 8);
    if (!cspherPatch(r, q, cap.w, oneSided, radius, cap.pts, 8)) return;
    if (sector) kxQuadSectorCompound(r, s.c0, sec);
    cspherVolume(r, s);
    kxQuadEnd(r);
}

int64_t cspherCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR a, b, c, p1{}, n1{}, u1{}, p2{}, n2{}, u2{};
    CspherShape s{};
    const KxQuadNeed need[] = {{KxCSPHA_Center, "KxCSPHA_Center", &s.c0},
                               {KxCSPHA_A, "KxCSPHA_A", &a},
                               {KxCSPHA_B, "KxCSPHA_B", &b},
                               {KxCSPHA_C, "KxCSPHA_C", &c}};
    if (!kxQuadNeedVectors(tags, cspherName, need, 4)) return 0;
    bool volume = kxConvLong(tags, KxCSPHA_Volume, 0) != 0;
    bool surface = kxConvLong(tags, KxCSPHA_Surface, 0) != 0;
    bool cut = kxConvLong(tags, KxCSPHA_NoCut, 1) == 0;
    bool sector = kxConvLong(tags, KxCSPHA_Sector, 0) != 0;
    double as = 0, ae = 0;
    if (sector && (!kxQuadNeedDouble(tags, cspherName, KxCSPHA_As, "KxCSPHA_As", &as) ||
                   !kxQuadNeedDouble(tags, cspherName, KxCSPHA_Ae, "KxCSPHA_Ae", &ae)))
        return 0;
    bool uncovered1 = true, uncovered2 = true;
    if (cut) {
        const KxQuadNeed planes[] = {{KxCSPHA_P1, "KxCSPHA_P1", &p1}, {KxCSPHA_N1, "KxCSPHA_N1", &n1},
                                     {KxCSPHA_U1, "KxCSPHA_U1", &u1}, {KxCSPHA_P2, "KxCSPHA_P2", &p2},
                                     {KxCSPHA_N2, "KxCSPHA_N2", &n2}, {KxCSPHA_U2, "KxCSPHA_U2", &u2}};
        if (!kxQuadNeedVectors(tags, cspherName, planes, 6)) return 0;
        uncovered1 = kxConvLong(tags, KxCSPHA_Uncovered1, 0) != 0;
        uncovered2 = kxConvLong(tags, KxCSPHA_Uncovered2, 0) != 0;
    }

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    for (KxVECTOR* p : {&s.c0, &p1, &p2})
        kxConvPoint(r, p);
    for (KxVECTOR* d : {&a, &b, &c, &n1, &u1, &n2, &u2})
        kxConvDir(r, d);

    KxVECTOR axes[3] = {a, b, c};
    KxOrthSys3(axes);
    double la = VLen(&axes[0]), lb = VLen(&axes[1]), lc = VLen(&axes[2]);
    if (!(la > 0) || !(lb > 0) || !(lc > 0) || !std::isfinite(la + lb + lc) || !kxQFinite(s.c0))
        return kxQuadEmpty(r, volume);
    bool ab = std::fabs(la - lb) / la < 1e-4, ac = std::fabs(la - lc) / la < 1e-4,
         bc = std::fabs(lb - lc) / lb < 1e-4;
    int order[3] = {0, 1, 2};
    s.kind = 2;
    if (ab && ac) {
        s.kind = 0;
    } else if (ab) {
        s.kind = 1, order[0] = 2, order[2] = 0;
    } else if (ac) {
        s.kind = 1, order[0] = 1, order[1] = 0;
    } else if (bc) {
        s.kind = 1;
    }
    for (int i = 0; i < 3; i++) {
        s.v[i] = axes[order[i]];
        s.len[i] = VLen(&s.v[i]);
    }
    double big = std::fmax(s.len[0], std::fmax(s.len[1], s.len[2]));

    KxQuadSector sec{};
    if (sector) kxQuadSectorData(a, b, c, as, ae, c, &sec);

    KxQuadCut cp{};
    CspherCap caps[2]{};
    KxVECTOR mask[16], box[8];
    bool masked = false;
    if (cut) {
        cp.p1 = p1;
        cp.p2 = p2;
        kxQuadCutPlanes(&cp, n1, u1, n2, u2);
        kxQuadOrient(&cp);
        KxVECTOR outline[8];
        if (!sector) {
            KxEllipseMask(&s.c0, &a, &b, 8, outline);
        } else if (sec.kind == 1) {
            outline[0] = kxQAdd(s.c0, sec.s);
            KxSectorMask(&s.c0, &a, &b, as, ae, 5, outline + 1);
            outline[6] = kxQAdd(s.c0, sec.e);
            outline[7] = s.c0;
        } else {
            KxSectorMask(&s.c0, &a, &b, as, ae, 8, outline);
        }
        masked = true;
        for (int i = 0; i < 8 && masked; i++)
            masked = KxLinePlaneHitAll(&mask[i], &outline[i], &c, &cp.p1, &cp.w1) &&
                     KxLinePlaneHitAll(&mask[i + 8], &outline[i], &c, &cp.p2, &cp.w2);
        caps[0] = {!uncovered1, false, cp.p1, cp.w1, kxQDot(kxQSub(cp.p1, s.c0), cp.w1), mask, masked};
        caps[1] = {!uncovered2, false, cp.p2, cp.w2, kxQDot(kxQSub(cp.p2, s.c0), cp.w2), mask + 8, masked};
        for (CspherCap& k : caps)
            k.misses = std::fabs(k.e) >= big;
    }
    KxBoxMidMask(&s.c0, &a, &b, &c, box);
    if (!masked)
        for (CspherCap& k : caps)
            k.pts = box;

    if (!kxConvOpenInverse(r)) return kxConvFinish(r);
    if (surface && cspherSurface(r, s, masked ? mask : nullptr)) {
        if (cut) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorClip(r, s.c0, sec);
        kxQuadEnd(r);
        if (sector) {
            const KxVECTOR* patch = masked ? mask : box;
            int64_t n = masked ? 16 : 8;
            double radius = VRadius(&s.c0, patch, int32_t(n));
            if (cspherPatch(r, s.c0, sec.ns, 1, radius, patch, n)) {
                cspherVolume(r, s);
                if (cut) kxQuadCutVolume(r, cp);
                if (sec.kind != 0) kxQuadHalfSpace(r, s.c0, kxQOrt(sec.s, c));
                kxQuadEnd(r);
            }
            if (sec.kind != 0 && cspherPatch(r, s.c0, sec.ne, 1, radius, patch, n)) {
                kxQuadHalfSpace(r, s.c0, kxQOrt(sec.e, c));
                cspherVolume(r, s);
                if (cut) kxQuadCutVolume(r, cp);
                kxQuadEnd(r);
            }
        }
        for (const CspherCap& k : caps)
            cspherCap(r, s, k, sector, sec, cp.parallel);
    }
    if (volume) {
        cspherVolume(r, s);
        if (cut) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorCompound(r, s.c0, sec);
    }
    return kxConvFinish(r);
}

int64_t cspherDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cspherCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG:
        return kxQuadTag(cl, obj, method, p1, p2, args, KxCSPHA_Center, "VVVVLLFFVVVVVVLLLL");
    case KxRCM_CLASSFREE:
        if (obj == cspherClass) cspherClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCSphereClass(KxApp* app) {
    if (cspherClass && KxClassFind(KxCLID_CSPHERE) == cspherClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterSurfaceBallClass(app) ||
        !KxRegisterSurfaceEllipsoidClass(app) || !KxRegisterSurfaceEllipsoid2Class(app) ||
        !KxRegisterVolumeSphereClass(app) || !KxRegisterVolumeEllipsoidClass(app) ||
        !KxRegisterVolumeEllipsoid2Class(app) || !KxRegisterCDiskClass(app) || !KxRegisterCSectorClass(app) ||
        !KxRegisterVxorClass(app) || !KxRegisterVolumeSliceClass(app) ||
        !KxRegisterVolumeHalfspaceClass(app) || !KxRegisterVolumeEmptyClass(app) ||
        !KxRegisterSurfacePlaneClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CSPHERE, cspherName, cspherDispatcher);
    if (!cl) KX_FAIL(cspherName, __LINE__, 0, "kxcspher: cannot create class %u", KxCLID_CSPHERE);
    cspherClass = cl;
    return 1;
}
