// Matrix builders: translations, scalings, rotations, skews, frames, warps and projections.
#include <cmath>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

using kxm::Cross;
using kxm::Dot;

namespace {

// Translation column = centre - R centre, for the upper 3x3 part R already in m.
void FixCentre(KxMATRIX* m, const KxVECTOR& centre) {
    KxVECTOR rc = kxm::Apply3(m, centre);
    m->m[3] = centre.x - rc.x;
    m->m[7] = centre.y - rc.y;
    m->m[11] = centre.z - rc.z;
}

} // namespace

KX_API int32_t KxMxTranslate(KxMATRIX* m, double x, double y, double z) {
    KxMxIdentity(m);
    m->m[3] = x;
    m->m[7] = y;
    m->m[11] = z;
    return 0;
}

KX_API void KxMxConcatTranslate(KxMATRIX* m, double x, double y, double z) {
    for (int r = 0; r < 4; r++) {
        double* row = m->m + 4 * r;
        row[3] += row[0] * x + row[1] * y + row[2] * z;
    }
}

KX_API void KxMxScale(KxMATRIX* m, double sx, double sy, double sz) {
    KxMxIdentity(m);
    m->m[0] = sx;
    m->m[5] = sy;
    m->m[10] = sz;
}

KX_API void KxMxConcatScale(KxMATRIX* m, double sx, double sy, double sz) {
    for (int r = 0; r < 4; r++) {
        double* row = m->m + 4 * r;
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
    }
}

KX_API void KxMxScaleEx(KxMATRIX* m, const KxVECTOR* centre, double sx, double sy, double sz) {
    const KxVECTOR c = *centre;
    KxMxScale(m, sx, sy, sz);
    m->m[3] = sx * -c.x + c.x;
    m->m[7] = sy * -c.y + c.y;
    m->m[11] = sz * -c.z + c.z;
}

KX_API void KxMxConcatScaleEx(KxMATRIX* m, const KxVECTOR* centre, double sx, double sy, double sz) {
    const KxVECTOR c = *centre;
    KxMxConcatTranslate(m, c.x, c.y, c.z);
    KxMxConcatScale(m, sx, sy, sz);
    KxMxConcatTranslate(m, -c.x, -c.y, -c.z);
}

// The right-handed rotation by -angle about the unit axis, through the centre.
KX_API void KxMxRotateUnit(KxMATRIX* m, double angle, const KxVECTOR* centre, const KxVECTOR* axis) {
    const KxVECTOR a = *axis, ctr = *centre;
    double c = std::cos(angle), s = std::sin(angle), C = 1.0 - c;
    KxMxIdentity(m);
    double* e = m->m;
    e[0] = c + a.x * a.x * C;
    e[1] = a.x * a.y * C + a.z * s;
    e[2] = a.x * a.z * C - a.y * s;
    e[4] = a.y * a.x * C - a.z * s;
    e[5] = c + a.y * a.y * C;
    e[6] = a.y * a.z * C + a.x * s;
    e[8] = a.z * a.x * C + a.y * s;
    e[9] = a.z * a.y * C - a.x * s;
    e[10] = c + a.z * a.z * C;
    FixCentre(m, ctr);
}

KX_API void KxMxRotate(KxMATRIX* m, double angle, const KxVECTOR* centre, const KxVECTOR* axis) {
    KxVECTOR a = *axis;
    VNorm(&a);
    KxMxRotateUnit(m, angle, centre, &a);
}

KX_API void KxMxConcatRotate(KxMATRIX* m, double angle, const KxVECTOR* centre, const KxVECTOR* axis) {
    KxMATRIX r;
    KxMxRotate(&r, angle, centre, axis);
    KxMxFConcat(m, &r);
}

// Rotation about the common perpendicular n of a and b that takes a to b.
KX_API void KxMxRotate2VUnit(KxMATRIX* m, const KxVECTOR* from, const KxVECTOR* to,
                             const KxVECTOR* fallback) {
    const KxVECTOR a = *from, b = *to;
    KxVECTOR n = Cross(a, b);
    double len = VNorm(&n);
    if (len < 1e-12) {
        if (Dot(a, b) > 0.0) {
            KxMxIdentity(m);
            return;
        }
        n = *fallback;
    }
    if (len < 1e-8) {
        n = kxm::Sub(n, kxm::Scale(Dot(a, n), a));
        n = kxm::Sub(n, kxm::Scale(Dot(b, n), b));
        VNorm(&n);
    }
    KxVECTOR na = Cross(n, a), nb = Cross(n, b);
    KxMxSpaceRotation(m, &a, &na, &n, &b, &nb, &n);
}

KX_API void KxMxRotate2V(KxMATRIX* m, const KxVECTOR* from, const KxVECTOR* to, const KxVECTOR* fallback) {
    KxVECTOR a = *from, b = *to;
    VNorm(&a);
    VNorm(&b);
    KxMxRotate2VUnit(m, &a, &b, fallback);
}

KX_API void KxMxWarp2VUnit(KxMATRIX* m, const KxVECTOR* centre, const KxVECTOR* from, const KxVECTOR* to,
                           const KxVECTOR* fallback) {
    const KxVECTOR c = *centre;
    KxMxRotate2VUnit(m, from, to, fallback);
    FixCentre(m, c);
}

// Axis 1 leans towards axis 2 by the angle; axis 2, their normal and the origin stay.
KX_API void KxMxSkew(KxMATRIX* m, double angle, const KxVECTOR* origin, const KxVECTOR* axis1,
                     const KxVECTOR* axis2) {
    const KxVECTOR o = *origin, e1 = *axis1, e2 = *axis2;
    KxVECTOR n = Cross(e1, e2);
    kxm::DivByLength(&n);
    KxVECTOR leant = kxm::Add(kxm::Scale(std::cos(angle), e1), kxm::Scale(std::sin(angle), e2));
    KxMxSpaceWarp(m, &o, &e1, &e2, &n, &o, &leant, &e2, &n);
}

KX_API void KxMxConcatSkew(KxMATRIX* m, double angle, const KxVECTOR* origin, const KxVECTOR* axis1,
                           const KxVECTOR* axis2) {
    KxMATRIX s;
    KxMxSkew(&s, angle, origin, axis1, axis2);
    KxMxFConcat(m, &s);
}

// Shear along w that turns the direction o -> p1 towards p2; identity for degenerate points.
KX_API void KxMxSkew3p(KxMATRIX* m, const KxVECTOR* o, const KxVECTOR* p1, const KxVECTOR* p2) {
    const KxVECTOR origin = *o;
    KxVECTOR u = kxm::Sub(*p1, origin);
    double l1 = kxm::DivByLength(&u);
    KxVECTOR v = kxm::Sub(*p2, origin);
    kxm::DivByLength(&v);
    double k = Dot(v, u);
    KxVECTOR w = kxm::Sub(v, kxm::Scale(k, u));
    double l2 = kxm::DivByLength(&w);
    if (k != 0.0) v = kxm::Scale(1.0 / k, v);
    KxVECTOR z = Cross(w, u);
    double l3 = kxm::DivByLength(&z);
    if (l1 == 0.0 || l2 == 0.0 || l3 == 0.0) {
        KxMxIdentity(m);
        return;
    }
    KxMATRIX f, g, fi;
    KxMxSpace(&f, &origin, &w, &u, &z);
    KxMxSpace(&g, &origin, &w, &v, &z);
    KxMxInvert(&fi, &f);
    KxMxConcat(m, &g, &fi);
}

KX_API void KxMxSpace(KxMATRIX* m, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                      const KxVECTOR* z) {
    const KxVECTOR o = *origin, ax = *x, ay = *y, az = *z;
    KxMxIdentity(m);
    kxm::SetColumn(m, 0, ax);
    kxm::SetColumn(m, 1, ay);
    kxm::SetColumn(m, 2, az);
    kxm::SetColumn(m, 3, o);
}

KX_API void KxMxSpaceTranspose(KxMATRIX* m, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                               const KxVECTOR* z) {
    const KxVECTOR o = *origin, ax = *x, ay = *y, az = *z;
    double* e = m->m;
    e[0] = ax.x, e[1] = ax.y, e[2] = ax.z, e[3] = 0.0;
    e[4] = ay.x, e[5] = ay.y, e[6] = ay.z, e[7] = 0.0;
    e[8] = az.x, e[9] = az.y, e[10] = az.z, e[11] = 0.0;
    e[12] = o.x, e[13] = o.y, e[14] = o.z, e[15] = 1.0;
}

KX_API void KxMxSpaceFromMatrix(const KxMATRIX* m, KxVECTOR* origin, KxVECTOR* x, KxVECTOR* y, KxVECTOR* z) {
    *origin = kxm::Column(m, 3);
    *x = kxm::Column(m, 0);
    *y = kxm::Column(m, 1);
    *z = kxm::Column(m, 2);
}

KX_API int32_t KxMxInvSpace(KxMATRIX* m, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                            const KxVECTOR* z) {
    KxMxSpace(m, origin, x, y, z);
    return KxMxInvert(m, m);
}

KX_API void KxMxSpaceRotation(KxMATRIX* m, const KxVECTOR* x1, const KxVECTOR* y1, const KxVECTOR* z1,
                              const KxVECTOR* x2, const KxVECTOR* y2, const KxVECTOR* z2) {
    const double a1[3][3] = {{x1->x, x1->y, x1->z}, {y1->x, y1->y, y1->z}, {z1->x, z1->y, z1->z}};
    const double a2[3][3] = {{x2->x, x2->y, x2->z}, {y2->x, y2->y, y2->z}, {z2->x, z2->y, z2->z}};
    KxMxIdentity(m);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            m->m[4 * r + c] = a1[0][c] * a2[0][r] + a1[1][c] * a2[1][r] + a1[2][c] * a2[2][r];
}

KX_API void KxMxOrthoWarp(KxMATRIX* m, const KxVECTOR* o1, const KxVECTOR* x1, const KxVECTOR* y1,
                          const KxVECTOR* z1, const KxVECTOR* o2, const KxVECTOR* x2, const KxVECTOR* y2,
                          const KxVECTOR* z2) {
    const KxVECTOR from = *o1, to = *o2;
    KxMxSpaceRotation(m, x1, y1, z1, x2, y2, z2);
    KxVECTOR r = kxm::Apply3(m, from);
    m->m[3] = to.x - r.x;
    m->m[7] = to.y - r.y;
    m->m[11] = to.z - r.z;
}

KX_API void KxMxSpaceWarp(KxMATRIX* m, const KxVECTOR* o1, const KxVECTOR* x1, const KxVECTOR* y1,
                          const KxVECTOR* z1, const KxVECTOR* o2, const KxVECTOR* x2, const KxVECTOR* y2,
                          const KxVECTOR* z2) {
    KxMATRIX f1, f2;
    KxMxSpace(&f1, o1, x1, y1, z1);
    KxMxSpace(&f2, o2, x2, y2, z2);
    KxMxFInvert(&f1); // a singular frame gives the near-inverse, unreported
    KxMxConcat(m, &f2, &f1);
}

KX_API int32_t KxMxDelta(KxMATRIX* result, const KxMATRIX* a, const KxMATRIX* b) {
    KxMATRIX ai, bb = *b;
    int32_t ok = KxMxInvert(&ai, a);
    KxMxConcat(result, &bb, &ai);
    return ok;
}

// ---- projections ----

KX_API void KxMxPerspective(KxMATRIX* m, double x1, double x2, double y1, double y2, double d) {
    KxMxNull(m);
    double* e = m->m;
    e[0] = d / (x2 - x1);
    e[2] = -(x1 + x2) / (2.0 * (x2 - x1));
    e[5] = d / (y2 - y1);
    e[6] = -(y1 + y2) / (2.0 * (y2 - y1));
    e[11] = 1.0;
    e[14] = 1.0;
}

KX_API void KxMxConcatPerspective(KxMATRIX* m, double x1, double x2, double y1, double y2, double d) {
    KxMATRIX p;
    KxMxPerspective(&p, x1, x2, y1, y2, d);
    KxMxFConcat(m, &p);
}

KX_API void KxMxOrthogonal(KxMATRIX* m, double x1, double x2, double y1, double y2) {
    KxMxIdentity(m);
    double* e = m->m;
    e[0] = 1.0 / (x2 - x1);
    e[3] = -(x1 + x2) / (2.0 * (x2 - x1));
    e[5] = 1.0 / (y2 - y1);
    e[7] = -(y1 + y2) / (2.0 * (y2 - y1));
}

KX_API void KxMxConcatOrthogonal(KxMATRIX* m, double x1, double x2, double y1, double y2) {
    KxMATRIX p;
    KxMxOrthogonal(&p, x1, x2, y1, y2);
    KxMxFConcat(m, &p);
}

// The y terms divide by y1 - y2, the x terms by x2 - x1.
KX_API void KxMxPersp(KxMATRIX* m, double x1, double x2, double y1, double y2, double n, double f) {
    KxMxNull(m);
    double* e = m->m;
    e[0] = 2.0 * n / (x2 - x1);
    e[2] = (x1 + x2) / (x2 - x1);
    e[5] = 2.0 * n / (y1 - y2);
    e[6] = (y1 + y2) / (y1 - y2);
    e[10] = -(n + f) / (f - n);
    e[11] = -2.0 * f * n / (f - n);
    e[14] = -1.0;
    e[15] = 0.0;
}

// w is -1, so the divide negates all three coordinates.
KX_API void KxMxOrtho(KxMATRIX* m, double x1, double x2, double y1, double y2, double n, double f) {
    KxMxNull(m);
    double* e = m->m;
    e[0] = 2.0 / (x2 - x1);
    e[3] = -(x1 + x2) / (x2 - x1);
    e[5] = 2.0 / (y1 - y2);
    e[7] = -(y1 + y2) / (y1 - y2);
    e[10] = -2.0 / (f - n);
    e[11] = -(n + f) / (f - n);
    e[15] = -1.0;
}

// (x, y, z) -> (x, y, h - z), h the height of the plane above (x, y).
KX_API void KxMxPlaneHitBySource(KxMATRIX* m, const KxVECTOR* p, const KxVECTOR* n) {
    const KxVECTOR pt = *p, nv = *n;
    KxMxIdentity(m);
    if (nv.z == 0.0) return;
    double* e = m->m;
    e[8] = -nv.x / nv.z;
    e[9] = -nv.y / nv.z;
    e[10] = -1.0;
    e[11] = Dot(pt, nv) / nv.z;
}

// x -> x d / (n . x): where the line from the origin through x meets the plane.
KX_API void KxMxPlaneHitByDirection(KxMATRIX* m, const KxVECTOR* p, const KxVECTOR* n) {
    const KxVECTOR nv = *n;
    double d = Dot(*p, nv);
    KxMxNull(m);
    double* e = m->m;
    e[0] = d;
    e[5] = d;
    e[10] = d;
    e[12] = nv.x;
    e[13] = nv.y;
    e[14] = nv.z;
    e[15] = 0.0;
}
