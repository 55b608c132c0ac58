// kxtube's connectors: the cylinder or cut cone between two spheres, and the plane in which two sharp
// connectors meet.
#include <cmath>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshapeids.h"
#include "kx/kxtubeids.h"
#include "kxtubeint.h"

namespace {

inline KxVECTOR tjoinAdd(KxVECTOR a, KxVECTOR b) {
    return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR tjoinSub(KxVECTOR a, KxVECTOR b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR tjoinScale(KxVECTOR a, double f) {
    return KxVECTOR{a.x * f, a.y * f, a.z * f};
}
inline KxVECTOR tjoinCross(KxVECTOR a, KxVECTOR b) {
    return KxVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool tjoinFinite(KxVECTOR a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

const uint32_t tjoinCylTags[10] = {KxCYLA_Center, KxCYLA_A,  KxCYLA_B,  KxCYLA_C,  KxCYLA_P1,
                                   KxCYLA_N1,     KxCYLA_M1, KxCYLA_P2, KxCYLA_N2, KxCYLA_M2};
const uint32_t tjoinConeTags[10] = {KxCUTCONEA_Center, KxCUTCONEA_A,  KxCUTCONEA_B,  KxCUTCONEA_C,
                                    KxCUTCONEA_P1,     KxCUTCONEA_N1, KxCUTCONEA_M1, KxCUTCONEA_P2,
                                    KxCUTCONEA_N2,     KxCUTCONEA_M2};

// The ten vectors set on the connector of class clid, or a new one made with them.
int64_t tjoinApply(void* existing, uint32_t clid, KxVECTOR (&v)[10]) {
    for (const KxVECTOR& x : v)
        if (!tjoinFinite(x)) return 0;
    const uint32_t* ids = clid == KxCLID_CYLINDER ? tjoinCylTags : tjoinConeTags;
    KxTagItem tags[11];
    for (int32_t i = 0; i < 10; i++)
        tags[i] = KxTagItem{ids[i], 0, reinterpret_cast<intptr_t>(&v[i])};
    tags[10] = KxTagItem{KxTAG_END, 0, 0};
    if (existing && KxObjectIsOfKind(existing, clid)) {
        KxSetAttrsA(existing, tags);
        return 0;
    }
    return reinterpret_cast<intptr_t>(KxObjectCreateA(clid, tags));
}

struct TjoinSpheres {
    KxVECTOR c1, c2, w;
    double r1, r2;
};

TjoinSpheres tjoinRead(void* s1, void* s2, uint32_t axis) {
    TjoinSpheres s{};
    KxGetAttrs(s1, KxSPHA_Center, &s.c1, KxSPHA_Radius, &s.r1, axis, &s.w, KxTAG_END);
    KxGetAttrs(s2, KxSPHA_Center, &s.c2, KxSPHA_Radius, &s.r2, KxTAG_END);
    return s;
}

// A connector's centre (apex), axis and radial axes, read back.
struct TjoinShape {
    uint32_t clid;
    KxVECTOR o, c, a, b;
};

bool tjoinShape(void* obj, TjoinShape* s) {
    s->clid = 0;
    KxGetAttrs(obj, KxRA_ClassID, &s->clid, KxTAG_END);
    if (s->clid == KxCLID_CYLINDER) {
        KxGetAttrs(obj, KxCYLA_Center, &s->o, KxCYLA_C, &s->c, KxCYLA_A, &s->a, KxCYLA_B, &s->b, KxTAG_END);
        return true;
    }
    if (s->clid == KxCLID_CUTCONE) {
        KxGetAttrs(obj, KxCUTCONEA_Center, &s->o, KxCUTCONEA_C, &s->c, KxCUTCONEA_A, &s->a, KxCUTCONEA_B, &s->b,
                   KxTAG_END);
        return true;
    }
    return false;
}

// Crossing of the cone's line o + t (c + sign a) with the cylinder's line p + t dir; fallback p.
KxVECTOR tjoinCrossOr(KxVECTOR o, KxVECTOR dir, KxVECTOR p, KxVECTOR along) {
    KxVECTOR x{};
    if (KxInfiniteLineCross(&x, &o, &dir, &p, &along)) return x;
    return p;
}

void tjoinSetPlane(void* obj, uint32_t clid, bool start, KxVECTOR x, KxVECTOR n, KxVECTOR m) {
    if (clid == KxCLID_CYLINDER) {
        if (start)
            KxSetAttrs(obj, KxCYLA_P1, &x, KxCYLA_N1, &n, KxCYLA_M1, &m, KxTAG_END);
        else
            KxSetAttrs(obj, KxCYLA_P2, &x, KxCYLA_N2, &n, KxCYLA_M2, &m, KxTAG_END);
    } else {
        if (start)
            KxSetAttrs(obj, KxCUTCONEA_P1, &x, KxCUTCONEA_N1, &n, KxCUTCONEA_M1, &m, KxTAG_END);
        else
            KxSetAttrs(obj, KxCUTCONEA_P2, &x, KxCUTCONEA_N2, &n, KxCUTCONEA_M2, &m, KxTAG_END);
    }
}

} // namespace

int64_t KxTubeConnectSharp(void* s1, void* existing, void* s2) {
    if (!s1 || !s2) return 0;
    TjoinSpheres s = tjoinRead(s1, s2, KxSPHA_C);
    KxVECTOR u = tjoinSub(s.c2, s.c1);
    double len = VLen(&u);
    // Coincident centres give no axis.
    if (!(len >= 1e-8)) return 0;
    VNorm(&u);
    KxVECTOR a1 = tjoinCross(u, s.w);
    VNorm(&a1);
    KxVECTOR a2 = tjoinCross(u, a1);
    VNorm(&a2);
    if (std::fabs(s.r1 - s.r2) < 1e-7) {
        a1 = tjoinScale(a1, s.r1);
        a2 = tjoinScale(a2, s.r1);
        KxVECTOR v[10] = {s.c1, a1, a2, u, s.c1, a1, a2, s.c2, a1, a2};
        return tjoinApply(existing, KxCLID_CYLINDER, v);
    }
    double k = (s.r2 - s.r1) / len;
    KxVECTOR apex = tjoinSub(s.c2, tjoinScale(u, len * s.r2 / (s.r2 - s.r1)));
    a1 = tjoinScale(a1, k);
    a2 = tjoinScale(a2, k);
    KxVECTOR v[10] = {apex, a1, a2, u, s.c1, a1, a2, s.c2, a1, a2};
    return tjoinApply(existing, KxCLID_CUTCONE, v);
}

int64_t KxTubeConnectSmooth(void* s1, void* existing, void* s2) {
    if (!s1 || !s2) return 0;
    TjoinSpheres s = tjoinRead(s1, s2, KxSPHA_B);
    KxVECTOR u = tjoinSub(s.c2, s.c1);
    double len = VLen(&u);
    // Too close, both points, or one sphere inside the other or touching it from inside.
    if (!(len >= 1e-8) || (s.r1 < 1e-8 && s.r2 < 1e-8) || s.r1 >= len + s.r2 || s.r2 >= len + s.r1) return 0;
    VNorm(&u);
    KxVECTOR w = s.w;
    VNorm(&w);
    KxVECTOR e1{}, e2 = tjoinCross(u, w);
    if (VNorm(&e2) < 1e-12) {
        VGetPerpVect(&u, &e1, &e2);
        VNorm(&e1);
        VNorm(&e2);
    } else {
        e1 = tjoinCross(e2, u);
        VNorm(&e1);
    }
    if (std::fabs(s.r1 - s.r2) < 1e-8) {
        KxVECTOR v[10] = {s.c1, tjoinScale(e1, s.r1), tjoinScale(e2, s.r1), u, s.c1, e2, e1, s.c2, e2, e1};
        return tjoinApply(existing, KxCLID_CYLINDER, v);
    }
    double a = len * s.r1 / (s.r2 - s.r1);
    double spread = a * a - s.r1 * s.r1;
    if (!(spread > 0) || a == 0) return 0;
    KxVECTOR apex = tjoinSub(s.c1, tjoinScale(u, a));
    double h1 = a - s.r1 * s.r1 / a;
    double b = a + len;
    double h2 = b - s.r2 * s.r2 / b;
    double k = s.r1 / std::sqrt(spread);
    if (!std::isfinite(k) || !std::isfinite(h1) || !std::isfinite(h2)) return 0;
    KxVECTOR p1 = tjoinAdd(apex, tjoinScale(u, h1));
    KxVECTOR p2 = tjoinAdd(apex, tjoinScale(u, h2));
    KxVECTOR v[10] = {apex,
                      tjoinScale(e1, k),
                      tjoinScale(e2, k),
                      u,
                      p1,
                      tjoinScale(e2, h1 * 0.9 * k),
                      tjoinScale(e1, h1 * 0.9 * k),
                      p2,
                      tjoinScale(e2, h2 * 0.9 * k),
                      tjoinScale(e1, h2 * 0.9 * k)};
    return tjoinApply(existing, KxCLID_CUTCONE, v);
}

void KxTubeJointPlane(void* q, void* r) {
    if (!q || !r) return;
    TjoinShape qs{}, rs{};
    if (!tjoinShape(q, &qs) || !tjoinShape(r, &rs)) return;
    KxVECTOR x{}, m{}, n{};
    bool rCyl = rs.clid == KxCLID_CYLINDER, qCyl = qs.clid == KxCLID_CYLINDER;
    if (rCyl && qCyl) {
        x = rs.o;
        KxVECTOR bis = tjoinAdd(qs.c, rs.c);
        VGetPerpVect(&bis, &m, &n);
    } else {
        KxVECTOR x1{}, x2{};
        if (rCyl || qCyl) {
            const TjoinShape& cone = rCyl ? qs : rs;
            const TjoinShape& cyl = rCyl ? rs : qs;
            x1 = tjoinCrossOr(cone.o, tjoinAdd(cone.c, cone.a), tjoinAdd(cyl.o, cyl.a), cyl.c);
            x2 = tjoinCrossOr(cone.o, tjoinSub(cone.c, cone.a), tjoinSub(cyl.o, cyl.a), cyl.c);
        } else {
            KxVECTOR qd = tjoinAdd(qs.c, qs.a), rd = tjoinAdd(rs.c, rs.a);
            if (!KxInfiniteLineCross(&x1, &qs.o, &qd, &rs.o, &rd)) return;
            qd = tjoinSub(qs.c, qs.a);
            rd = tjoinSub(rs.c, rs.a);
            if (!KxInfiniteLineCross(&x2, &qs.o, &qd, &rs.o, &rd)) return;
        }
        x = x1;
        m = tjoinSub(x2, x1);
        VNorm(&m);
        n = rs.b;
    }
    tjoinSetPlane(r, rs.clid, true, x, n, m);
    tjoinSetPlane(q, qs.clid, false, x, n, m);
}
