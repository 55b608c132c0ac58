// kxccone: the cone converter; a circular or elliptic, right or oblique cone placed at its apex, endless
// or between two end planes (one of them may pass through the apex), optionally reduced to an angular
// sector, as its surface, sector faces, caps and solids.
#include <cmath>

#include "kxcquadint.h"

namespace {

KxClass* cconeClass = nullptr;

constexpr const char* cconeName = "kxccone";

struct CconeShape {
    KxVECTOR v, ax, g1, g2;
    double t1, t2, h1, h2;
    bool circular;
};

// The solid cone, with the end distances when given; closed at once.
void cconeVolume(KxConvRun& r, const CconeShape& s, bool ends) {
    bool open;
    if (s.circular && ends)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCONE, KxVCONEA_Center, &s.v, KxVCONEA_A, &s.ax,
                           KxVCONEA_R, &s.t1, KxVCONEA_D1, &s.h1, KxVCONEA_D2, &s.h2, KxTAG_END);
    else if (s.circular)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCONE, KxVCONEA_Center, &s.v, KxVCONEA_A, &s.ax,
                           KxVCONEA_R, &s.t1, KxTAG_END);
    else if (ends)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCONE2, KxVCONE2A_Center, &s.v, KxVCONE2A_A, &s.g1,
                           KxVCONE2A_B, &s.g2, KxVCONE2A_C, &s.ax, KxVCONE2A_D1, &s.h1, KxVCONE2A_D2, &s.h2,
                           KxTAG_END);
    else
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCONE2, KxVCONE2A_Center, &s.v, KxVCONE2A_A, &s.g1,
                           KxVCONE2A_B, &s.g2, KxVCONE2A_C, &s.ax, KxTAG_END);
    if (open) kxQuadEnd(r);
}

// A sector face of an endless cone: a plane through the apex clipped to the wedge of two lines.
void cconeWedge(KxConvRun& r, const CconeShape& s, const KxVECTOR& normal, const KxVECTOR& d1,
                const KxVECTOR& d2) {
    double radius = 1e10;
    if (!kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &s.v, KxSPLANEA_Normal, &normal,
                     KxSPLANEA_Onesided, 1, KxSURFA_Radius, &radius, KxTAG_END))
        return;
    if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VXOR, KxVXORA_Center1, &s.v, KxVXORA_Direction1, &d1,
                    KxVXORA_Center2, &s.v, KxVXORA_Direction2, &d2, KxTAG_END))
        kxQuadEnd(r);
    kxQuadEnd(r);
}

// A sector face of a finite cone: the polygon of the given corners, those on an apex plane left out.
void cconeFace(KxConvRun& r, const KxVECTOR* corners, const bool* keep, const KxVECTOR& normal) {
    KxVECTOR pts[4];
    int64_t n = 0;
    for (int i = 0; i < 4; i++)
        if (keep[i]) pts[n++] = corners[i];
    kxConvCompound(r, KxCLID_CPOLYGON, KxCPOLYA_Points, pts, KxCPOLYA_Count, n, KxCPOLYA_OneSided, 1,
                   KxCPOLYA_Normal, &normal, KxTAG_END);
}

// Point where the line from p along d meets the plane (q, n); false when it runs along the plane.
bool cconeHit(KxVECTOR* out, const KxVECTOR& p, const KxVECTOR& d, const KxVECTOR& q, const KxVECTOR& n) {
    return KxLinePlaneHitAll(out, &p, &d, &q, &n) != 0 && kxQFinite(*out);
}

int64_t cconeCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR a, b, c, p1{}, n1{}, u1{}, p2{}, n2{}, u2{};
    CconeShape s{};
    const KxQuadNeed need[] = {{KxCCONEA_Center, "KxCCONEA_Center", &s.v},
                               {KxCCONEA_A, "KxCCONEA_A", &a},
                               {KxCCONEA_B, "KxCCONEA_B", &b},
                               {KxCCONEA_C, "KxCCONEA_C", &c}};
    if (!kxQuadNeedVectors(tags, cconeName, need, 4)) return 0;
    bool volume = kxConvLong(tags, KxCCONEA_Volume, 0) != 0;
    bool surface = kxConvLong(tags, KxCCONEA_Surface, 0) != 0;
    bool infinite = kxConvLong(tags, KxCCONEA_Infinite, 0) != 0;
    bool sector = kxConvLong(tags, KxCCONEA_Sector, 0) != 0;
    bool uncovered[2] = {infinite || kxConvLong(tags, KxCCONEA_Uncovered1, 0) != 0,
                         infinite || kxConvLong(tags, KxCCONEA_Uncovered2, 0) != 0};
    double as = 0, ae = 0;
    if (sector && (!kxQuadNeedDouble(tags, cconeName, KxCCONEA_As, "KxCCONEA_As", &as) ||
                   !kxQuadNeedDouble(tags, cconeName, KxCCONEA_Ae, "KxCCONEA_Ae", &ae)))
        return 0;
    if (!infinite) {
        const KxQuadNeed planes[] = {{KxCCONEA_P1, "KxCCONEA_P1", &p1}, {KxCCONEA_N1, "KxCCONEA_N1", &n1},
                                     {KxCCONEA_U1, "KxCCONEA_U1", &u1}, {KxCCONEA_P2, "KxCCONEA_P2", &p2},
                                     {KxCCONEA_N2, "KxCCONEA_N2", &n2}, {KxCCONEA_U2, "KxCCONEA_U2", &u2}};
        if (!kxQuadNeedVectors(tags, cconeName, planes, 6)) return 0;
    }

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    for (KxVECTOR* p : {&s.v, &p1, &p2})
        kxConvPoint(r, p);
    for (KxVECTOR* d : {&a, &b, &c, &n1, &u1, &n2, &u2})
        kxConvDir(r, d);

    KxVECTOR axis{};
    KxConeAxes(&s.g1, &s.g2, &axis, &a, &b, &c);
    double h = VLen(&axis);
    if (!(h >= 1e-8) || !std::isfinite(h) || !kxQFinite(s.v)) return kxQuadEmpty(r, volume);
    s.ax = kxQMul(axis, 1 / h);
    s.g1 = kxQMul(s.g1, 1 / h);
    s.g2 = kxQMul(s.g2, 1 / h);
    s.t1 = VLen(&s.g1);
    s.t2 = VLen(&s.g2);
    if (!(s.t1 >= 1e-8) || !(s.t2 >= 1e-8) || !std::isfinite(s.t1 + s.t2)) return kxQuadEmpty(r, volume);
    s.circular = std::fabs(s.t1 - s.t2) < 1e-4;

    KxQuadSector sec{};
    if (sector) kxQuadSectorData(a, b, c, as, ae, c, &sec);

    KxQuadCut cp{};
    KxVECTOR f[2][2]{}, k[2]{}, rimS[2]{}, rimE[2]{}, mask[16];
    bool apex[2] = {false, false};
    if (!infinite) {
        KxVECTOR m = kxQSub(kxQMul(kxQAdd(p1, p2), 0.5), s.v);
        if (kxQDot(c, m) < 0) c = kxQMul(c, -1);
        if (kxQDot(s.ax, m) < 0) s.ax = kxQMul(s.ax, -1);
        kxQuadCutPlanes(&cp, n1, u1, n2, u2);
        const KxVECTOR planeP[2] = {p1, p2}, planeW[2] = {cp.w1, cp.w2};
        KxVECTOR o[2], ca = kxQUnit(kxQAdd(c, a)), cb = kxQUnit(kxQAdd(c, b));
        bool ok = true;
        for (int i = 0; i < 2 && ok; i++) {
            KxVECTOR ha, hb;
            ok = cconeHit(&o[i], s.v, s.ax, planeP[i], planeW[i]) &&
                 cconeHit(&ha, s.v, ca, planeP[i], planeW[i]) &&
                 cconeHit(&hb, s.v, cb, planeP[i], planeW[i]) &&
                 cconeHit(&k[i], s.v, c, planeP[i], planeW[i]);
            f[i][0] = kxQSub(ha, o[i]);
            f[i][1] = kxQSub(hb, o[i]);
            apex[i] = ok && VDist(&o[i], &s.v) < 1e-4;
        }
        // End planes along the axis or both through the apex bound nothing.
        if (!ok || (apex[0] && apex[1])) return kxConvFinish(r);
        cp.p1 = o[0];
        cp.p2 = o[1];
        kxQuadOrient(&cp);
        s.h1 = kxQDot(kxQSub(o[0], s.v), s.ax);
        s.h2 = kxQDot(kxQSub(o[1], s.v), s.ax);
        KxVECTOR dirs[8], origin{0, 0, 0};
        if (!sector) {
            KxEllipseMask(&origin, &s.g1, &s.g2, 8, dirs);
            for (KxVECTOR& d : dirs)
                d = kxQAdd(d, s.ax);
        } else {
            KxVECTOR cs = kxQUnit(kxQAdd(c, sec.s)), ce = kxQUnit(kxQAdd(c, sec.e));
            for (int i = 0; i < 2 && ok; i++)
                ok = cconeHit(&rimS[i], s.v, cs, planeP[i], planeW[i]) &&
                     cconeHit(&rimE[i], s.v, ce, planeP[i], planeW[i]);
            if (sec.kind == 1) {
                dirs[0] = sec.s;
                KxSectorMask(&origin, &a, &b, as, ae, 6, dirs + 1);
                dirs[7] = sec.e;
            } else {
                KxSectorMask(&origin, &a, &b, as, ae, 8, dirs);
            }
            for (KxVECTOR& d : dirs)
                d = kxQAdd(d, c);
        }
        for (int i = 0; i < 8 && ok; i++) {
            KxVECTOR d = kxQUnit(dirs[i]);
            for (int j = 0; j < 2 && ok; j++)
                if (!apex[j]) ok = cconeHit(&mask[8 * j + i], s.v, d, planeP[j], planeW[j]);
        }
        // A plane that meets the cone in an unbounded curve leaves nothing to bound.
        if (!ok) return kxConvFinish(r);
        if (apex[0]) mask[7] = s.v;
        if (apex[1]) mask[8] = s.v;
    }

    if (!kxConvOpenInverse(r)) return kxConvFinish(r);
    const KxVECTOR* surfMask = nullptr;
    int64_t maskCount = 0;
    if (!infinite) {
        surfMask = apex[0] ? mask + 7 : mask;
        maskCount = apex[0] || apex[1] ? 9 : 16;
    }
    bool open = false;
    if (surface) {
        if (s.circular)
            open = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCONE, KxSCONEA_Center, &s.v, KxSCONEA_A, &s.ax,
                               KxSCONEA_R, &s.t1, KxSURFA_Mask, surfMask, KxSURFA_MaskPoints, maskCount,
                               KxTAG_END);
        else
            open = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCONE2, KxSCONE2A_Center, &s.v, KxSCONE2A_A,
                               &s.g1, KxSCONE2A_B, &s.g2, KxSCONE2A_C, &s.ax, KxSURFA_Mask, surfMask,
                               KxSURFA_MaskPoints, maskCount, KxTAG_END);
    }
    if (open) {
        if (!infinite) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorClip(r, s.v, sec);
        kxQuadEnd(r);
        if (sector && infinite) {
            KxVECTOR so = kxQOrt(sec.s, c), eo = kxQOrt(sec.e, c);
            if (sec.kind == 0) {
                cconeWedge(r, s, sec.ns, kxQUnit(kxQOrt(sec.s, kxQAdd(c, sec.s))),
                           kxQUnit(kxQOrt(sec.s, kxQAdd(c, sec.e))));
            } else {
                cconeWedge(r, s, sec.ns, kxQUnit(kxQOrt(sec.s, kxQAdd(c, sec.s))), kxQUnit(so));
                cconeWedge(r, s, sec.ne, kxQUnit(kxQOrt(sec.e, kxQAdd(c, sec.e))), kxQUnit(eo));
            }
        } else if (sector) {
            // Corners on a plane through the apex coincide with the apex: the second is left out.
            if (sec.kind == 0) {
                const KxVECTOR pts[4] = {rimS[0], rimS[1], rimE[1], rimE[0]};
                const bool keep[4] = {true, true, !apex[1], !apex[0]};
                cconeFace(r, pts, keep, sec.ns);
            } else {
                const KxVECTOR start[4] = {k[0], k[1], rimS[1], rimS[0]},
                               end[4] = {k[0], k[1], rimE[1], rimE[0]};
                const bool keep[4] = {true, true, !apex[1], !apex[0]};
                cconeFace(r, start, keep, sec.ns);
                cconeFace(r, end, keep, sec.ne);
            }
        }
        if (!uncovered[0] || !uncovered[1]) {
            int64_t oneSided = cp.parallel ? 1 : 0;
            for (int i = 0; i < 2; i++)
                if (apex[i]) uncovered[i] = true, oneSided = 1;
            const KxVECTOR o[2] = {cp.p1, cp.p2}, w[2] = {cp.w1, cp.w2};
            for (int i = 0; i < 2; i++) {
                if (uncovered[i] || r.failed) continue;
                bool disk = KxCoTest(&w[i], &s.ax) && (!sector || KxCoTest(&w[i], &c));
                if (disk && !sector) {
                    kxConvCompound(r, KxCLID_CDISK, KxCDISKA_Center, &o[i], KxCDISKA_A, &f[i][0], KxCDISKA_B,
                                   &f[i][1], KxCDISKA_Normal, &w[i], KxCDISKA_OneSided, oneSided, KxTAG_END);
                } else if (disk) {
                    KxVECTOR st = kxQSub(rimS[i], o[i]), en = kxQSub(rimE[i], o[i]);
                    kxConvCompound(r, KxCLID_CDISK, KxCDISKA_Center, &o[i], KxCDISKA_A, &f[i][0], KxCDISKA_B,
                                   &f[i][1], KxCDISKA_Start, &st, KxCDISKA_End, &en, KxCDISKA_Normal, &w[i],
                                   KxCDISKA_Inverted, kxQDot(w[i], sec.cd) < 0 ? 1 : 0, KxCDISKA_OneSided,
                                   oneSided, KxTAG_END);
                } else {
                    KxVECTOR pts[8], q;
                    for (int j = 0; j < 8; j++)
                        pts[j] = mask[8 * i + j];
                    if (sector && sec.kind == 1) pts[7] = o[i];
                    VAverage(&q, 8, pts);
                    double radius = VRadius(&q, pts, 8);
                    if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &q,
                                    KxSPLANEA_Normal, &w[i], KxSPLANEA_Onesided, oneSided, KxSURFA_Radius,
                                    &radius, KxSURFA_Mask, pts, KxSURFA_MaskPoints, 8, KxTAG_END)) {
                        if (sector) kxQuadSectorCompound(r, s.v, sec);
                        cconeVolume(r, s, false);
                        kxQuadEnd(r);
                    }
                }
            }
        }
    }
    if (volume) {
        bool ends = !infinite && cp.parallel && KxCoTest(&cp.w1, &s.ax);
        cconeVolume(r, s, ends);
        if (!infinite && !ends) kxQuadCutVolume(r, cp);
        if (sector) kxQuadSectorCompound(r, s.v, sec);
    }
    return kxConvFinish(r);
}

int64_t cconeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cconeCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG:
        return kxQuadTag(cl, obj, method, p1, p2, args, KxCCONEA_Center, "VVVVFFVVVVVVLLLLLL");
    case KxRCM_CLASSFREE:
        if (obj == cconeClass) cconeClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCConeClass(KxApp* app) {
    if (cconeClass && KxClassFind(KxCLID_CCONE) == cconeClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterCPolygonClass(app) || !KxRegisterCDiskClass(app) ||
        !KxRegisterCSectorClass(app) || !KxRegisterSurfaceConeClass(app) ||
        !KxRegisterSurfacePlaneClass(app) || !KxRegisterSurfaceCone2Class(app) ||
        !KxRegisterVolumeConeClass(app) || !KxRegisterVolumeCone2Class(app) || !KxRegisterVxorClass(app) ||
        !KxRegisterVolumeSliceClass(app) || !KxRegisterVolumeHalfspaceClass(app) ||
        !KxRegisterVolumeEmptyClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CCONE, cconeName, cconeDispatcher);
    if (!cl) KX_FAIL(cconeName, __LINE__, 0, "kxccone: cannot create class %u", KxCLID_CCONE);
    cconeClass = cl;
    return 1;
}
