// 3D vectors: arithmetic, products, projections, point sets, angles, bases, files.
#include <cmath>
#include <cstdio>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

using kxm::Cross;
using kxm::Dot;
using kxm::kAxisX;
using kxm::kAxisY;
using kxm::kAxisZ;
using kxm::kOrigin;

namespace {


constexpr double kTwiceMinNorm = 4.450147717014403e-308;

} // namespace

double kxm::DivByLength(KxVECTOR* v) {
    double len = std::sqrt(Dot(*v, *v));
    if (len != 0.0) {
        v->x /= len;
        v->y /= len;
        v->z /= len;
    }
    return len;
}

// ---- setting, copying, constants ----

KX_API KxVECTOR* VSet(KxVECTOR* v, double x, double y, double z) {
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

KX_API KxVECTOR* VNull(KxVECTOR* v) {
    *v = kOrigin;
    return v;
}

KX_API KxVECTOR* VCopy(KxVECTOR* dst, const KxVECTOR* src) {
    *dst = *src;
    return dst;
}

KX_API KxVECTOR* VSwap(KxVECTOR* a, KxVECTOR* b) {
    KxVECTOR t = *a;
    *a = *b;
    *b = t;
    return a;
}

KX_API KxVECTOR* VSetNeg(KxVECTOR* result, const KxVECTOR* v) {
    *result = kxm::Neg(*v);
    return result;
}

KX_API KxVECTOR* VNeg(KxVECTOR* v) {
    *v = kxm::Neg(*v);
    return v;
}

KX_API const KxVECTOR* VIdentityX(void) {
    return &kAxisX;
}
KX_API const KxVECTOR* VIdentityY(void) {
    return &kAxisY;
}
KX_API const KxVECTOR* VIdentityZ(void) {
    return &kAxisZ;
}
KX_API const KxVECTOR* VIdentityO(void) {
    return &kOrigin;
}

KX_API int32_t ISwap(int32_t* a, int32_t* b) {
    int32_t t = *a;
    *a = *b;
    *b = t;
    return *a;
}

KX_API void FSwap(double* a, double* b) {
    double t = *a;
    *a = *b;
    *b = t;
}

// ---- arithmetic ----

KX_API KxVECTOR* VAdd(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b) {
    *result = kxm::Add(*a, *b);
    return result;
}

KX_API KxVECTOR* VFAdd(KxVECTOR* a, const KxVECTOR* b) {
    *a = kxm::Add(*a, *b);
    return a;
}

KX_API KxVECTOR* VSub(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b) {
    *result = kxm::Sub(*b, *a);
    return result;
}

KX_API KxVECTOR* VFSub(KxVECTOR* a, const KxVECTOR* b) {
    *a = kxm::Sub(*a, *b);
    return a;
}

KX_API KxVECTOR* VSubF(KxVECTOR* a, const KxVECTOR* b) {
    *a = kxm::Sub(*b, *a);
    return a;
}

KX_API KxVECTOR* VMul(KxVECTOR* result, double factor, const KxVECTOR* v) {
    *result = kxm::Scale(factor, *v);
    return result;
}

KX_API KxVECTOR* VFMul(KxVECTOR* v, double factor) {
    *v = kxm::Scale(factor, *v);
    return v;
}

KX_API KxVECTOR* VDiv(KxVECTOR* result, double divisor, const KxVECTOR* v) {
    *result = {v->x / divisor, v->y / divisor, v->z / divisor};
    return result;
}

KX_API KxVECTOR* VFDiv(KxVECTOR* v, double divisor) {
    return VDiv(v, divisor, v);
}

KX_API KxVECTOR* VMid(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b) {
    *result = {(a->x + b->x) * 0.5, (a->y + b->y) * 0.5, (a->z + b->z) * 0.5};
    return result;
}

KX_API KxVECTOR* VInterpolate(KxVECTOR* result, double t, const KxVECTOR* a, const KxVECTOR* b) {
    double s = 1.0 - t;
    *result = {a->x * s + b->x * t, a->y * s + b->y * t, a->z * s + b->z * t};
    return result;
}

KX_API KxVECTOR* CMul(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b) {
    *result = {a->x * b->x, a->y * b->y, a->z * b->z};
    return result;
}

KX_API KxVECTOR* CFMul(KxVECTOR* a, const KxVECTOR* b) {
    return CMul(a, a, b);
}

KX_API KxVECTOR* CDiv(KxVECTOR* result, KxVECTOR* divisor, const KxVECTOR* v) {
    if (divisor->x == 0.0) divisor->x = 1.0;
    if (divisor->y == 0.0) divisor->y = 1.0;
    if (divisor->z == 0.0) divisor->z = 1.0;
    *result = {v->x / divisor->x, v->y / divisor->y, v->z / divisor->z};
    return result;
}

void VCombine4(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* c, const KxVECTOR* d,
               double ka, double kb, double kc, double kd) {
    *result = {ka * a->x + kb * b->x + kc * c->x + kd * d->x, ka * a->y + kb * b->y + kc * c->y + kd * d->y,
               ka * a->z + kb * b->z + kc * c->z + kd * d->z};
}

// ---- products, lengths, normalising ----

KX_API double PMul(const KxVECTOR* a, const KxVECTOR* b) {
    return Dot(*a, *b);
}

KX_API double PFMul(const KxVECTOR* v) {
    return Dot(*v, *v);
}

KX_API double VLen(const KxVECTOR* v) {
    return std::sqrt(Dot(*v, *v));
}

KX_API double VDist(const KxVECTOR* a, const KxVECTOR* b) {
    KxVECTOR d = kxm::Sub(*b, *a);
    return std::sqrt(Dot(d, d));
}

KX_API KxVECTOR* VCross(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b) {
    *result = Cross(*a, *b);
    return result;
}

KX_API KxVECTOR* NormCross(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b) {
    *result = Cross(*a, *b);
    kxm::DivByLength(result);
    return result;
}

KX_API double VNorm(KxVECTOR* v) {
    double len = std::sqrt(Dot(*v, *v));
    if (len > KxDBL_MINNORM) {
        v->x /= len;
        v->y /= len;
        v->z /= len;
    } else {
        v->x = 1.0;
    }
    return len;
}

KX_API double TNorm(KxVECTOR* v) {
    double len = std::sqrt(Dot(*v, *v));
    if (len > KxDBL_MINNORM) {
        v->x /= len;
        v->y /= len;
        v->z /= len;
    }
    return len;
}

KX_API double AbsCos(const KxVECTOR* a, const KxVECTOR* b) {
    double lens = VLen(a) * VLen(b);
    if (lens == 0.0) return 0.0;
    return std::fabs(Dot(*a, *b)) / lens;
}

// ---- projections, mirroring, direction ----

KX_API KxVECTOR* VComp(KxVECTOR* result, const KxVECTOR* u, const KxVECTOR* v) {
    *result = kxm::Scale(Dot(*u, *v), *u);
    return result;
}

KX_API KxVECTOR* VOrt(KxVECTOR* result, const KxVECTOR* v, const KxVECTOR* n) {
    double nn = Dot(*n, *n);
    if (nn < 1e-12) {
        *result = *v;
        return result;
    }
    *result = kxm::Sub(*v, kxm::Scale(Dot(*v, *n) / nn, *n));
    return result;
}

KX_API KxVECTOR* VOrtUnit(KxVECTOR* result, const KxVECTOR* v, const KxVECTOR* n) {
    *result = kxm::Sub(*v, kxm::Scale(Dot(*v, *n), *n));
    return result;
}

KX_API void VPtoPlane(KxVECTOR* result, const KxVECTOR* p, const KxVECTOR* o, const KxVECTOR* n) {
    double d = Dot(kxm::Sub(*p, *o), *n);
    *result = kxm::Sub(*p, kxm::Scale(d, *n));
}

KX_API KxVECTOR* VMirr(KxVECTOR* result, const KxVECTOR* p, const KxVECTOR* o, const KxVECTOR* n) {
    double d = Dot(kxm::Sub(*p, *o), *n);
    *result = kxm::Sub(*p, kxm::Scale(2.0 * d, *n));
    return result;
}

KX_API int32_t LinePlaneHit(KxVECTOR* result, const KxVECTOR* q, const KxVECTOR* d, const KxVECTOR* o,
                            const KxVECTOR* n) {
    double nd = Dot(*n, *d);
    if (std::fabs(nd) <= kTwiceMinNorm) return 0;
    double t = Dot(kxm::Sub(*o, *q), *n) / nd;
    *result = kxm::Add(*q, kxm::Scale(t, *d));
    return 1;
}

KX_API KxVECTOR* OppDir(KxVECTOR* v, const KxVECTOR* reference) {
    if (Dot(*v, *reference) > 0.0) VNeg(v);
    return v;
}

KX_API KxVECTOR* CoDir(KxVECTOR* v, const KxVECTOR* reference) {
    if (Dot(*v, *reference) < 0.0) VNeg(v);
    return v;
}

KX_API KxVECTOR* VRot(KxVECTOR* result, const KxVECTOR* v, const double* r) {
    result->x = r[0] * v->x + r[1] * v->y + r[2] * v->z;
    result->y = r[3] * v->x + r[4] * v->y + r[5] * v->z;
    result->z = r[6] * v->x + r[7] * v->y + r[8] * v->z;
    return result;
}

KX_API KxVECTOR* VUnRot(KxVECTOR* result, const KxVECTOR* v, const double* r) {
    KxVECTOR t = {r[0] * v->x + r[3] * v->y + r[6] * v->z, r[1] * v->x + r[4] * v->y + r[7] * v->z,
                  r[2] * v->x + r[5] * v->y + r[8] * v->z};
    *result = t;
    return result;
}

// ---- comparisons and classification ----

KX_API int32_t VEq(const KxVECTOR* a, const KxVECTOR* b) {
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

KX_API int32_t VAEq(const KxVECTOR* a, const KxVECTOR* b, double tolerance) {
    return std::fabs(a->x - b->x) < tolerance && std::fabs(a->y - b->y) < tolerance &&
           std::fabs(a->z - b->z) < tolerance;
}

KX_API int32_t VMinComp(const KxVECTOR* v) {
    double ax = std::fabs(v->x), ay = std::fabs(v->y), az = std::fabs(v->z);
    if (ay > ax) return ax < az ? 0 : 2;
    return ay < az ? 1 : 2;
}

KX_API int32_t VMaxComp(const KxVECTOR* v) {
    double ax = std::fabs(v->x), ay = std::fabs(v->y), az = std::fabs(v->z);
    if (ax > ay) return ax > az ? 0 : 2;
    return ay > az ? 1 : 2;
}

KX_API int32_t KxFindVecType(const KxVECTOR* v) {
    bool zx = std::fabs(v->x) < 1e-8, zy = std::fabs(v->y) < 1e-8, zz = std::fabs(v->z) < 1e-8;
    if (zx && zy) return 4;
    if (zy && zz) return 1;
    if (zx && zz) return 2;
    if (zz) return 8;
    if (zy) return 16;
    if (zx) return 32;
    return 64;
}

// ---- point sets and polygons ----

KX_API KxVECTOR* P3Normal(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* c) {
    *result = Cross(kxm::Sub(*b, *a), kxm::Sub(*c, *a));
    VNorm(result);
    return result;
}

// Normal of the first fan triangle longer than 0.001, else of the longest one.
KX_API void PlaneNormal(KxVECTOR* result, const KxVECTOR* points, int32_t count) {
    double best = 0.0;
    for (int32_t i = 1; i <= count - 2; i++) {
        KxVECTOR n = Cross(kxm::Sub(points[i], points[0]), kxm::Sub(points[i + 1], points[0]));
        double len = VNorm(&n);
        if (len > best) {
            *result = n;
            best = len;
        }
        if (len > 0.001) return;
    }
}

KX_API KxVECTOR* VAverage(KxVECTOR* result, int32_t count, const KxVECTOR* points) {
    KxVECTOR sum = kOrigin;
    for (int32_t i = 0; i < count; i++)
        sum = kxm::Add(sum, points[i]);
    return VDiv(result, static_cast<double>(count), &sum);
}

KX_API double VRadius(const KxVECTOR* centre, const KxVECTOR* points, int32_t count) {
    if (count < 1) return 0.0;
    double r = VDist(centre, &points[0]);
    for (int32_t i = 1; i < count; i++) {
        double d = VDist(centre, &points[i]);
        if (d > r) r = d;
    }
    return r;
}

KX_API void KxVEllipse(KxVECTOR* points, int32_t count, const KxVECTOR* centre, const KxVECTOR* a,
                       const KxVECTOR* b) {
    for (int32_t i = 0; i < count; i++) {
        double t = 2.0 * i * KxPI / count;
        double c = std::cos(t), s = std::sin(t);
        points[i] = kxm::Add(*centre, kxm::Add(kxm::Scale(c, *a), kxm::Scale(s, *b)));
    }
}

// ---- angles ----

KX_API double KxAngleMod(double angle) {
    return std::floor((angle + KxPI) / KxTWOPI) * (2.0 * KxPI);
}

KX_API double KxAngleDiv(double angle) {
    return angle - KxAngleMod(angle);
}

KX_API double KxAngleDist(double a, double b) {
    double d = std::fabs(KxAngleDiv(a) - KxAngleDiv(b));
    return d > KxPI ? KxTWOPI - d : d;
}

KX_API double KxNearestAngle(double a, double b) {
    double bw = KxAngleDiv(b), aw = KxAngleDiv(a);
    double e = KxAngleMod(a) + bw;
    if (std::fabs(bw - aw) > KxPI) return bw > aw ? e - KxTWOPI : e + KxTWOPI;
    return e;
}

KX_API KxVECTOR* AngleToVec(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b, double angle) {
    *result = kxm::Add(kxm::Scale(std::cos(angle), *a), kxm::Scale(std::sin(angle), *b));
    return result;
}

KX_API double FindAngleUnit(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* side) {
    double c = Dot(*a, *b);
    if (std::fabs(c) >= 1.0) c = c > 0.0 ? 1.0 : -1.0;
    double angle = std::acos(c);
    if (Dot(*a, *side) < 0.0) return KxTWOPI - angle;
    return angle;
}

KX_API double FindAngle(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* side) {
    KxVECTOR u = *a;
    double len = VLen(&u);
    if (len > KxDBL_MINNORM) {
        u.x /= len;
        u.y /= len;
        u.z /= len;
    } else if (len == 0.0) {
        return 0.0;
    }
    return FindAngleUnit(&u, b, side);
}

// Parameter angle of v in the oblique frame of the ellipse axes a and b.
KX_API double FindEllipticAngle(const KxVECTOR* v, const KxVECTOR* a, const KxVECTOR* b) {
    KxVECTOR u, w;
    VOrt(&u, a, b);
    VOrt(&w, b, a);
    VNorm(&u);
    VNorm(&w);
    double ua = Dot(u, *a), wb = Dot(w, *b);
    if (ua != 0.0) VFDiv(&u, ua);
    if (wb != 0.0) VFDiv(&w, wb);
    double p = Dot(*v, u), q = Dot(*v, w);
    double r = std::sqrt(p * p + q * q);
    double angle = r > 1e-8 ? std::fabs(kxm::AcosBeyond(p / r)) : 0.0;
    return q < -1e-8 ? KxTWOPI - angle : angle;
}

// ---- bases and linear combinations ----

KX_API void VGetPerpVect(const KxVECTOR* v, KxVECTOR* p, KxVECTOR* q) {
    double h = v->x * v->x + v->z * v->z;
    KxVECTOR pv;
    if (h > 1e-50) {
        double len = std::sqrt(h);
        pv = {v->z / len, 0.0, -v->x / len};
    } else {
        pv = kAxisX;
    }
    KxVECTOR qv = Cross(*v, pv);
    *p = pv;
    *q = qv;
}

namespace {

// |cos(c) d1 + s(c) u| with s(c) = sqrt(1 - cos(c)^2), c in [0, pi/2].
double OrthLen(const KxVECTOR& d1, const KxVECTOR& u, double c) {
    double co = std::cos(c);
    double s = std::sqrt(1.0 - co * co);
    KxVECTOR v = kxm::Add(kxm::Scale(co, d1), kxm::Scale(s, u));
    return VLen(&v);
}

// Interval search for the angle of the shortest (maximise = false) or longest combination.
double OrthSearch(const KxVECTOR& d1, const KxVECTOR& u, double l1, double l2, bool maximise) {
    double fl = l1, fh = l2;
    double c = KxQUARTERPI;
    int n = 4;
    for (;;) {
        double f = OrthLen(d1, u, c);
        n *= 2;
        double step = KxPI / n;
        bool down = maximise ? fl > fh : fl < fh;
        if (down) {
            fh = f;
            c -= step;
        } else {
            fl = f;
            c += step;
        }
        if (std::fabs(fl - fh) / fl < 1e-4 || n > 4096) return c;
    }
}

} // namespace

KX_API KxVECTOR* KxOrthSys2(KxVECTOR* out1, KxVECTOR* out2, const KxVECTOR* d1In, const KxVECTOR* d2In) {
    const KxVECTOR d1 = *d1In, d2 = *d2In;
    double l1 = VLen(&d1), l2 = VLen(&d2);
    double dd = Dot(d1, d2);
    KxVECTOR o1 = d1, o2 = d2;
    if (l1 * l2 != 0.0 && std::fabs(dd) / (l1 * l2) > 1e-4) {
        KxVECTOR w = dd < 0.0 ? kxm::Neg(d2) : d2;
        double dAngle = OrthSearch(d1, w, l1, l2, true);
        double eAngle = OrthSearch(d1, kxm::Neg(w), l1, l2, false);
        o1 = kxm::Sub(kxm::Scale(std::cos(eAngle), d1), kxm::Scale(std::sin(eAngle), w));
        o2 = kxm::Add(kxm::Scale(std::cos(dAngle), d1), kxm::Scale(std::sin(dAngle), w));
    }
    if (Dot(o2, o2) > Dot(o1, o1)) {
        KxVECTOR t = o1;
        o1 = o2;
        o2 = t;
    }
    VOrt(&o1, &o1, &o2);
    if (Dot(Cross(o1, o2), Cross(d1, d2)) < 0.0) o2 = kxm::Neg(o2);
    *out1 = o1;
    *out2 = o2;
    return out1;
}

KX_API KxVECTOR* KxOrthSys3(KxVECTOR* axes) {
    KxVECTOR &x = axes[0], &y = axes[1], &z = axes[2];
    double lx = VLen(&x), ly = VLen(&y), lz = VLen(&z);
    double cxy = std::fabs(Dot(x, y)) / (lx * ly + 1e-6);
    double cyz = std::fabs(Dot(y, z)) / (ly * lz + 1e-6);
    double cxz = std::fabs(Dot(x, z)) / (lx * lz + 1e-6);
    if (cxy >= 1e-4 || cyz >= 1e-4 || cxz >= 1e-4) {
        double sx = cxy + cxz, sy = cxy + cyz, sz = cxz + cyz;
        int lead;
        double leadSum;
        if (sx < sy && sx < sz) {
            lead = 0;
            leadSum = sx;
        } else if (sy < sz) {
            lead = 1;
            leadSum = sy;
        } else {
            lead = 2;
            leadSum = sz;
        }
        if (lead != 0) VSwap(&axes[0], &axes[lead]);
        KxOrthSys2(&axes[1], &axes[2], &axes[1], &axes[2]);
        if (leadSum > 1e-4) {
            KxOrthSys2(&axes[0], &axes[1], &axes[0], &axes[1]);
            KxOrthSys2(&axes[0], &axes[2], &axes[0], &axes[2]);
            KxOrthSys2(&axes[0], &axes[1], &axes[0], &axes[1]);
            KxOrthSys2(&axes[1], &axes[2], &axes[1], &axes[2]);
        }
    }
    VOrt(&axes[1], &axes[1], &axes[0]);
    VOrt(&axes[2], &axes[2], &axes[0]);
    VOrt(&axes[2], &axes[2], &axes[1]);
    return &axes[2];
}

// Elimination with e1.x as pivot; a coefficient whose divisor is 0 is left unwritten.
KX_API void LinComp(double* k1, double* k2, double* k3, const KxVECTOR* v, const KxVECTOR* e1,
                    const KxVECTOR* e2, const KxVECTOR* e3) {
    double a = e1->x * e2->y - e2->x * e1->y;
    double b = e1->x * e2->z - e1->z * e2->x;
    double c = e1->x * e3->y - e3->x * e1->y;
    double d = (e1->x * e3->z - e1->z * e3->x) * a - b * c;
    double e = e1->x * v->y - v->x * e1->y;
    if (d != 0.0) *k3 = ((e1->x * v->z - e1->z * v->x) * a - b * e) / d;
    if (a != 0.0) *k2 = (e - c * *k3) / a;
    if (e1->x != 0.0) *k1 = (v->x - *k2 * e2->x - *k3 * e3->x) / e1->x;
}

KX_API void VLinComp(double* k, const KxVECTOR* v, const KxVECTOR* e) {
    int lead, second, third;
    if (e[0].x != 0.0) {
        lead = 0, second = 1, third = 2;
    } else if (e[1].x != 0.0) {
        lead = 1, second = 0, third = 2;
    } else {
        lead = 2, second = 1, third = 0;
    }
    if (e[lead].x * e[second].y == e[lead].y * e[second].x) {
        int t = second;
        second = third;
        third = t;
    }
    LinComp(&k[lead], &k[second], &k[third], v, &e[lead], &e[second], &e[third]);
}

// ---- files and printing ----

int32_t KxReadFloats(double* values, int32_t count, void* file) {
    for (int32_t i = 0; i < count; i++) {
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    }
    return 1;
}

int32_t KxWriteFloats(const double* values, int32_t count, void* file) {
    for (int32_t i = 0; i < count; i++) {
        if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(&values[i]))) return 0;
    }
    return 1;
}

KX_API int32_t KxVectorRead(KxVECTOR* v, void* file) {
    double* c[3] = {&v->x, &v->y, &v->z};
    for (double* p : c) {
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, p)) return 0;
    }
    return 1;
}

KX_API int32_t KxVectorWrite(const KxVECTOR* v, void* file) {
    const double* c[3] = {&v->x, &v->y, &v->z};
    for (const double* p : c) {
        if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(p))) return 0;
    }
    return 1;
}

KX_API int32_t KxVector2Read(KxVECTOR2* v, void* file) {
    if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &v->x)) return 0;
    return KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &v->y) ? 1 : 0;
}

KX_API int32_t KxVector2Write(const KxVECTOR2* v, void* file) {
    if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(&v->x))) return 0;
    return KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(&v->y)) ? 1 : 0;
}

KX_API int32_t VPrint(const KxVECTOR* v) {
    return std::printf("%f %f %f", v->x, v->y, v->z);
}
