// Euler angles: heading-pitch-bank and heading-pitch-twist frames (aiming the z axis), nearest
// equivalent triples, and rotations about the x, y and z axes.
#include <cmath>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

using kxm::Cross;
using kxm::Dot;
using kxm::kAxisX;
using kxm::kAxisY;
using kxm::kAxisZ;
using kxm::kOrigin;

namespace {


inline KxVECTOR AimedZ(double heading, double pitch) {
    double ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
    return {sh * cp, -sp, ch * cp};
}

// Heading and pitch of the z axis; r is the x axis at bank 0 and s the negated y axis at bank 0.
void HeadingPitchOfZ(const KxVECTOR& z, double* heading, double* pitch, KxVECTOR* r, KxVECTOR* s) {
    double l2 = z.x * z.x + z.z * z.z;
    if (l2 < 1e-40) {
        *heading = 0.0;
        *pitch = z.y > 0.0 ? -KxHALFPI : KxHALFPI;
        *r = kAxisX;
        *s = {0.0, 0.0, z.y > 0.0 ? 1.0 : -1.0};
        return;
    }
    double l = std::sqrt(l2);
    double h = kxm::AcosBeyond(z.z / l);
    *heading = z.x < 0.0 ? -h : h;
    if (z.y > 1.0) {
        *pitch = -KxHALFPI;
    } else if (z.y < -1.0) {
        *pitch = KxHALFPI;
    } else {
        *pitch = -std::asin(z.y);
    }
    *r = {z.z / l, 0.0, -z.x / l};
    *s = {z.x * z.y / l, -l, z.y * z.z / l};
}

// R = shortest turn from the world z axis onto the normalised z.
void TurnFromWorldZ(const KxVECTOR& z, KxMATRIX* r) {
    KxVECTOR zn = z;
    VNorm(&zn);
    KxMxRotate2VUnit(r, &kAxisZ, &zn, &kAxisY);
}

void NearestEach(double* angles, const double* reference) {
    for (int i = 0; i < 3; i++)
        angles[i] = KxNearestAngle(reference[i], angles[i]);
}

} // namespace

// ---- heading, pitch, bank ----

// Columns of Ry(heading) Rx(pitch) Rz(-bank).
KX_API void KxHPBToXYZ(KxVECTOR* x, KxVECTOR* y, KxVECTOR* z, double heading, double pitch, double bank) {
    double ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
    double cb = std::cos(bank), sb = std::sin(bank);
    *z = {sh * cp, -sp, ch * cp};
    *x = {cb * ch - sh * sp * sb, -cp * sb, -cb * sh - ch * sp * sb};
    *y = {sh * sp * cb + sb * ch, cb * cp, ch * sp * cb - sb * sh};
}

KX_API void KxHPBFromXYZ(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* z, double* heading,
                         double* pitch, double* bank) {
    const KxVECTOR xv = *x, zv = *z;
    KxVECTOR r, s;
    double h, p;
    HeadingPitchOfZ(zv, &h, &p, &r, &s);
    double b = kxm::AcosAtOrBeyond(Dot(xv, r));
    if (Dot(s, xv) < 0.0) b = -b;
    *heading = h;
    *pitch = p;
    *bank = b;
}

KX_API void KxMxFromHPB(KxMATRIX* m, const double* angles) {
    KxVECTOR x, y, z;
    KxHPBToXYZ(&x, &y, &z, angles[0], angles[1], angles[2]);
    KxMxIdentity(m);
    kxm::SetColumn(m, 0, x);
    kxm::SetColumn(m, 1, y);
    kxm::SetColumn(m, 2, z);
}

KX_API void KxMxToHPB(const KxMATRIX* m, double* angles) {
    KxVECTOR x = kxm::Column(m, 0), z = kxm::Column(m, 2);
    KxHPBFromXYZ(&x, nullptr, &z, &angles[0], &angles[1], &angles[2]);
}

KX_API void KxHPToDir(KxVECTOR* direction, double heading, double pitch) {
    *direction = AimedZ(heading, pitch);
}

KX_API double KxDirToHP(double* heading, const KxVECTOR* direction) {
    KxVECTOR r, s;
    double h, p;
    HeadingPitchOfZ(*direction, &h, &p, &r, &s);
    *heading = h;
    return p;
}

// ---- heading, pitch, twist ----

KX_API void KxHPTToXYZ(KxVECTOR* x, KxVECTOR* y, KxVECTOR* z, double heading, double pitch, double twist) {
    KxVECTOR zv = AimedZ(heading, pitch);
    KxMATRIX r, t;
    TurnFromWorldZ(zv, &r);
    KxVECTOR yv = kxm::Apply3(&r, kAxisY), xv = kxm::Apply3(&r, kAxisX);
    KxMxRotateUnit(&t, twist, &kOrigin, &zv);
    *y = kxm::Apply3(&t, yv);
    *x = kxm::Apply3(&t, xv);
    *z = zv;
}

KX_API void KxHPTFromXYZ(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* z, double* heading,
                         double* pitch, double* twist) {
    const KxVECTOR xv = *x, zv = *z;
    KxVECTOR r, s;
    double h, p;
    HeadingPitchOfZ(zv, &h, &p, &r, &s);
    KxMATRIX rot;
    TurnFromWorldZ(zv, &rot);
    KxVECTOR xr = kxm::Apply3(&rot, kAxisX), yr = kxm::Apply3(&rot, kAxisY);
    double t = kxm::AcosAtOrBeyond(Dot(xv, xr));
    if (Dot(xv, yr) < 0.0) t = -t;
    *heading = h;
    *pitch = p;
    *twist = t;
}

// ---- nearest equivalent triples ----

KX_API void KxChooseNearestHPB(double* angles, const double* reference) {
    double h = angles[0], p = angles[1], b = angles[2];
    double d1 = KxAngleDist(h, reference[0]) + KxAngleDist(p, reference[1]) + KxAngleDist(b, reference[2]);
    double d2 = KxAngleDist(h + KxPI, reference[0]) + KxAngleDist(KxPI - p, reference[1]) +
                KxAngleDist(b - KxPI, reference[2]);
    if (d1 > d2) {
        angles[0] = h + KxPI;
        angles[1] = KxPI - p;
        angles[2] = b - KxPI;
    }
    NearestEach(angles, reference);
}

KX_API void KxChooseNearestHPT(double* angles, const double* reference) {
    double h = angles[0], p = angles[1];
    double d1 = KxAngleDist(h, reference[0]) + KxAngleDist(p, reference[1]);
    double d2 = KxAngleDist(h + KxPI, reference[0]) + KxAngleDist(KxPI - p, reference[1]);
    if (d1 > d2) {
        angles[0] = h + KxPI;
        angles[1] = KxPI - p;
    }
    NearestEach(angles, reference);
}

// ---- rotations about the x, y and z axes ----

KX_API void KxMxRotateEuler(KxMATRIX* m, double a, double b, double c) {
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    double cc = std::cos(c), sc = std::sin(c);
    double* e = m->m;
    e[0] = cc * cb, e[1] = -sc * cb, e[2] = sb, e[3] = 0.0;
    e[4] = sb * sa * cc + sc * ca, e[5] = cc * ca - sb * sa * sc, e[6] = -cb * sa, e[7] = 0.0;
    e[8] = sc * sa - sb * ca * cc, e[9] = cc * sa + sb * ca * sc, e[10] = cb * ca, e[11] = 0.0;
    e[12] = 0.0, e[13] = 0.0, e[14] = 0.0, e[15] = 1.0;
}

// m = (rotation numbered 3) (numbered 2) (numbered 1); without a 3, m's contents are kept.
KX_API void KxMxRotateEulerGeneral(KxMATRIX* m, double a, double b, double c, int32_t orderX, int32_t orderY,
                                   int32_t orderZ) {
    KxMATRIX rot[3];
    KxMxRotateUnit(&rot[0], -a, &kOrigin, &kAxisX);
    KxMxRotateUnit(&rot[1], -b, &kOrigin, &kAxisY);
    KxMxRotateUnit(&rot[2], -c, &kOrigin, &kAxisZ);
    const int32_t order[3] = {orderX, orderY, orderZ};
    for (int32_t number = 3; number >= 1; number--) {
        int pick = -1;
        for (int i = 0; i < 3 && pick < 0; i++)
            if (order[i] == number) pick = i;
        if (pick < 0) continue;
        if (number == 3) {
            *m = rot[pick];
        } else {
            KxMxFConcat(m, &rot[pick]);
        }
    }
}

// Angles with Rx(a) Ry(b) Rz(c) = the frame, a in -pi/2 .. pi/2.
KX_API void KxEulerFromXYZ(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* z, double* a, double* b,
                           double* c) {
    const KxVECTOR xv = *x, zv = *z;
    KxVECTOR n = Cross(kAxisX, zv);
    double len = VNorm(&n);
    KxVECTOR w;
    double av, bv;
    if (len < 1e-40) {
        av = 0.0;
        bv = zv.x > 0.0 ? KxHALFPI : -KxHALFPI;
        n = kAxisY;
        w = {0.0, 0.0, -1.0};
    } else {
        if (n.y < 0.0) n = kxm::Neg(n);
        av = kxm::AsinBeyond(n.z);
        KxVECTOR q = Cross(kAxisX, n);
        kxm::DivByLength(&q);
        bv = kxm::AcosBeyond(Dot(q, zv));
        if (zv.x < 0.0) bv = -bv;
        w = Cross(n, zv);
        kxm::DivByLength(&w);
    }
    double cv = kxm::AcosBeyond(Dot(w, xv));
    if (Dot(n, xv) < 0.0) cv = -cv;
    *a = av;
    *b = bv;
    *c = cv;
}

KX_API void KxEulerFromMx(const KxMATRIX* m, double* a, double* b, double* c) {
    KxVECTOR x = kxm::Column(m, 0), col1 = kxm::Column(m, 1);
    VNorm(&x);
    KxVECTOR y = kxm::Sub(col1, kxm::Scale(Dot(x, col1), x));
    VNorm(&y);
    KxVECTOR z = Cross(x, y);
    kxm::DivByLength(&z);
    KxEulerFromXYZ(&x, &y, &z, a, b, c);
}
