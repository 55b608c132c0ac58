// kxchyp: the hyperboloid converter; a hyperboloid of one sheet, circular or elliptic, endless or between
// two end planes, optionally reduced to an angular sector, as its surface, sector faces, caps and solids.
#include <cmath>

#include "kxcquadint.h"

namespace {

KxClass* chypClass = nullptr;

constexpr const char* chypName = "kxchyp";

struct ChypShape {
    KxVECTOR c0, ax, wa, wb, cv;
    double ra, rb, cz, z1, z2;
    bool circular;
};

// The solid hyperboloid, with the end offsets when asked; closed at once.
void chypVolume(KxConvRun& r, const ChypShape& s, bool ends) {
    bool open;
    if (s.circular && ends)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHYPERBOL, KxVHYPA_Center, &s.c0, KxVHYPA_A, &s.cv,
                           KxVHYPA_R, &s.ra, KxVHYPA_D1, &s.z1, KxVHYPA_D2, &s.z2, KxTAG_END);
    else if (s.circular)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHYPERBOL, KxVHYPA_Center, &s.c0, KxVHYPA_A, &s.cv,
                           KxVHYPA_R, &s.ra, KxTAG_END);
    else if (ends)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHYPERBOL2, KxVHYP2A_Center, &s.c0, KxVHYP2A_A, &s.wa,
                           KxVHYP2A_B, &s.wb, KxVHYP2A_C, &s.cv, KxVHYP2A_D1, &s.z1, KxVHYP2A_D2, &s.z2,
                           KxTAG_END);
    else
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHYPERBOL2, KxVHYP2A_Center, &s.c0, KxVHYP2A_A, &s.wa,
                           KxVHYP2A_B, &s.wb, KxVHYP2A_C, &s.cv, KxTAG_END);
    if (open) kxQuadEnd(r);
}

bool chypPlane(KxConvRun& r, const KxVECTOR& centre, const KxVECTOR& normal, int64_t oneSided, double radius,
               const KxVECTOR* mask, int64_t count) {
    return kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &centre, KxSPLANEA_Normal,
                       &normal, KxSPLANEA_Onesided, oneSided, KxSURFA_Radius, &radius, KxSURFA_Mask, mask,
                       KxSURFA_MaskPoints, count, KxTAG_END);
}

// The 4 mask points of a tilted end plane, or false when its section is not bounded.
bool chypTiltedMask(const ChypShape& s, const KxVECTOR& o, const KxVECTOR& w, double z, double ck, double big,
                    KxVECTOR* out) {
    double sn = std::sqrt(1 - ck * ck);
    if (!(sn > 0)) return false;
    double tau2 = (ck / sn) * (ck / sn);
    double q = big * big / tau2;
    double a = 1 - q / (s.cz * s.cz);
    double disc = 4 * z * z - 4 * a * (z * z - q);
    // Only a plane flatter than the asymptotic cone (a > 0) cuts a closed curve.
    if (!(a > 0) || disc < 0) return false;
    double root = std::sqrt(disc);
    double up = (2 * z + root) / (2 * a) - z, um = (2 * z - root) / (2 * a) - z;
    double vp = up * std::sqrt(tau2 + 1), vm = um * std::sqrt(tau2 + 1);
    KxVECTOR kk = kxQUnit(kxQOrt(s.ax, w));
    KxVECTOR hk = kxQMul(kxQCross(kk, w), std::fmax(std::fabs(vp), std::fabs(vm)));
    out[0] = kxQAdd(kxQAdd(o, hk), kxQMul(kk, vp));
    out[1] = kxQAdd(kxQSub(o, hk), kxQMul(kk, vp));
    out[2] = kxQAdd(kxQSub(o, hk), kxQMul(kk, vm));
    out[3] = kxQAdd(kxQAdd(o, hk), kxQMul(kk, vm));
    return kxQFinite(out[0]) && kxQFinite(out[2]);
}

int64_t chypCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR a, b, c, p1{}, n1{}, u1{}, p2{}, n2{}, u2{};
    ChypShape s{};
    const KxQuadNeed need[] = {{KxCHYPA_Center, "KxCHYPA_Center", &s.c0},
                               {KxCHYPA_A, "KxCHYPA_A", &a},
                               {KxCHYPA_B, "KxCHYPA_B", &b},
                               {KxCHYPA_C, "KxCHYPA_C", &c}};
    if (!kxQuadNeedVectors(tags, chypName, need, 4)) return 0;
    bool volume = kxConvLong(tags, KxCHYPA_Volume, 0) != 0;
    bool surface = kxConvLong(tags, KxCHYPA_Surface, 0) != 0;
    bool infinite = kxConvLong(tags, KxCHYPA_Infinite, 0) != 0;
    bool sector = kxConvLong(tags, KxCHYPA_Sector, 0) != 0;
    bool uncovered[2] = {infinite || kxConvLong(tags, KxCHYPA_Uncovered1, 0) != 0,
                         infinite || kxConvLong(tags, KxCHYPA_Uncovered2, 0) != 0};
    double as = 0, ae = 0;
    if (sector && (!kxQuadNeedDouble(tags, chypName, KxCHYPA_As, "KxCHYPA_As", &as) ||
                   !kxQuadNeedDouble(tags, chypName, KxCHYPA_Ae, "KxCHYPA_Ae", &ae)))
        return 0;
    if (!infinite) {
        const KxQuadNeed planes[] = {{KxCHYPA_P1, "KxCHYPA_P1", &p1}, {KxCHYPA_N1, "KxCHYPA_N1", &n1},
                                     {KxCHYPA_U1, "KxCHYPA_U1", &u1}, {KxCHYPA_P2, "KxCHYPA_P2", &p2},
                                     {KxCHYPA_N2, "KxCHYPA_N2", &n2}, {KxCHYPA_U2, "KxCHYPA_U2", &u2}};
        if (!kxQuadNeedVectors(tags, chypName, planes, 6)) return 0;
    }

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    for (KxVECTOR* p : {&s.c0, &p1, &p2})
        kxConvPoint(r, p);
    for (KxVECTOR* d : {&a, &b, &c, &n1, &u1, &n2, &u2})
        kxConvDir(r, d);

    KxVECTOR g1{}, g2{}, axis{};
    KxConeAxes(&g1, &g2, &axis, &a, &b, &c);
    double h = VLen(&axis), l1 = VLen(&g1);
    if (!(h >= 1e-8) || !std::isfinite(h + l1) || !kxQFinite(s.c0)) return kxQuadEmpty(r, volume);
    s.ax = kxQMul(axis, 1 / h);
    KxVECTOR a0 = kxQOrt(a, s.ax), b0 = kxQOrt(b, s.ax);
    KxOrthSys2(&s.wa, &s.wb, &a0, &b0);
    s.ra = VLen(&s.wa);
    s.rb = VLen(&s.wb);
    if (s.ra < s.rb) {
        std::swap(s.wa, s.wb);
        std::swap(s.ra, s.rb);
    }
    s.cz = l1 != 0 ? h * s.ra / l1 : h;
    if (!(s.cz >= 1e-8) || !(s.ra >= 1e-8) || !(s.rb >= 1e-8) || !std::isfinite(s.cz + s.ra))
        return kxQuadEmpty(r, volume);
    s.circular = std::fabs(s.ra - s.rb) < 1e-4;
    s.cv = kxQMul(s.ax, s.cz);

    KxQuadSector sec{};
    if (sector) kxQuadSectorData(a, b, c, as, ae, c, &sec);

    KxQuadCut cp{};
    KxVECTOR f[2][2]{}, mask[8];
    bool perp[2] = {false, false}, masked = false;
    if (!infinite) {
        kxQuadCutPlanes(&cp, n1, u1, n2, u2);
        // An end plane along the axis has no end centre: nothing to convert.
        if (!KxLinePlaneHitAll(&cp.p1, &s.c0, &s.ax, &p1, &cp.w1) ||
            !KxLinePlaneHitAll(&cp.p2, &s.c0, &s.ax, &p2, &cp.w2) || !kxQFinite(cp.p1) || !kxQFinite(cp.p2))
            return kxConvFinish(r);
        kxQuadOrient(&cp);
        s.z1 = kxQDot(kxQSub(cp.p1, s.c0), s.ax);
        s.z2 = kxQDot(kxQSub(cp.p2, s.c0), s.ax);
        double big = std::fmax(s.ra, s.rb);
        const KxVECTOR o[2] = {cp.p1, cp.p2}, w[2] = {cp.w1, cp.w2};
        const double z[2] = {s.z1, s.z2};
        masked = true;
        for (int i = 0; i < 2 && masked; i++) {
            double ck = std::fabs(kxQDot(w[i], s.ax));
            if (ck > 0.9999) {
                perp[i] = true;
                double sk = std::sqrt((z[i] / s.cz) * (z[i] / s.cz) + 1);
                f[i][0] = kxQMul(s.wa, sk);
                f[i][1] = kxQMul(s.wb, sk);
                KxRectMidMask(&o[i], &f[i][0], &f[i][1], mask + 4 * i);
            } else {
                masked = chypTiltedMask(s, o[i], w[i], z[i], ck, big, mask + 4 * i);
            }
        }
    }

    if (!kxConvOpenInverse(r)) return kxConvFinish(r);
    const KxVECTOR* surfMask = masked ? mask : nullptr;
    int64_t maskCount = masked ? 8 : 0;
    bool open = false;
    if (surface) {
        if (s.circular)
            open = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SHYPERBOL, KxSHYPA_Center, &s.c0, KxSHYPA_A,
                               &s.cv, KxSHYPA_R, &s.ra, KxSURFA_Mask, surfMask, KxSURFA_MaskPoints, maskCount,
                               KxTAG_END);
        else
            open = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SHYPERBOL2, KxSHYP2A_Center, &s.c0, KxSHYP2A_A,
                               &s.wa, KxSHYP2A_B, &s.wb, KxSHYP2A_C, &s.cv, KxSURFA_Mask, surfMask,
                               KxSURFA_MaskPoints, maskCount, KxTAG_END);
    }
    if (open) {
        if (!infinite) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorClip(r, s.c0, sec);
        kxQuadEnd(r);
        if (sector) {
            double radius = infinite ? 1e10 : masked ? VRadius(&s.c0, mask, 8) : 0;
            const KxVECTOR* faceMask = infinite ? nullptr : surfMask;
            int64_t faceCount = infinite ? 0 : maskCount;
            bool ends = !infinite && cp.parallel && perp[0];
            bool cutToo = !infinite && !ends;
            // The side of the face's half-plane: along the axis when endless, along C when bounded.
            const KxVECTOR& side = infinite ? s.ax : c;
            if (chypPlane(r, s.c0, sec.ns, 1, radius, faceMask, faceCount)) {
                chypVolume(r, s, ends);
                if (cutToo) kxQuadCutVolume(r, cp);
                if (sec.kind != 0) kxQuadHalfSpace(r, s.c0, kxQOrt(sec.s, side));
                kxQuadEnd(r);
            }
            if (sec.kind != 0 && chypPlane(r, s.c0, sec.ne, 1, radius, faceMask, faceCount)) {
                kxQuadHalfSpace(r, s.c0, kxQOrt(sec.e, side));
                chypVolume(r, s, ends);
                if (cutToo) kxQuadCutVolume(r, cp);
                kxQuadEnd(r);
            }
        }
        const KxVECTOR o[2] = {cp.p1, cp.p2}, w[2] = {cp.w1, cp.w2};
        int64_t oneSided = cp.parallel ? 1 : 0;
        for (int i = 0; i < 2; i++) {
            if (uncovered[i] || r.failed) continue;
            if (!sector && perp[i]) {
                kxConvCompound(r, KxCLID_CDISK, KxCDISKA_Center, &o[i], KxCDISKA_A, &f[i][0], KxCDISKA_B,
                               &f[i][1], KxCDISKA_Normal, &w[i], KxCDISKA_OneSided, oneSided, KxTAG_END);
                continue;
            }
            KxVECTOR q = o[i];
            double radius = 0;
            if (masked) {
                VAverage(&q, 4, mask + 4 * i);
                radius = VRadius(&q, mask + 4 * i, 4);
            }
            if (chypPlane(r, q, w[i], oneSided, radius, masked ? mask + 4 * i : nullptr, masked ? 4 : 0)) {
                if (sector) kxQuadSectorCompound(r, s.c0, sec);
                chypVolume(r, s, false);
                kxQuadEnd(r);
            }
        }
    }
    if (volume) {
        bool ends = !infinite && cp.parallel && KxCoTest(&cp.w1, &s.ax);
        chypVolume(r, s, ends);
        if (!infinite && !ends) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorCompound(r, s.c0, sec);
    }
    return kxConvFinish(r);
}

int64_t chypDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return chypCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG:
        return kxQuadTag(cl, obj, method, p1, p2, args, KxCHYPA_Center, "VVVVFFVVVVVVLLLLLL");
    case KxRCM_CLASSFREE:
        if (obj == chypClass) chypClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCHyperbolClass(KxApp* app) {
    if (chypClass && KxClassFind(KxCLID_CHYPERBOL) == chypClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterCDiskClass(app) || !KxRegisterCSectorClass(app) ||
        !KxRegisterSurfaceHyperbolClass(app) || !KxRegisterSurfacePlaneClass(app) ||
        !KxRegisterSurfaceHyperbol2Class(app) || !KxRegisterVolumeHyperbolClass(app) ||
        !KxRegisterVolumeHyperbol2Class(app) || !KxRegisterVxorClass(app) ||
        !KxRegisterVolumeSliceClass(app) || !KxRegisterVolumeHalfspaceClass(app) ||
        !KxRegisterVolumeEmptyClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CHYPERBOL, chypName, chypDispatcher);
    if (!cl) KX_FAIL(chypName, __LINE__, 0, "kxchyp: cannot create class %u", KxCLID_CHYPERBOL);
    chypClass = cl;
    return 1;
}
