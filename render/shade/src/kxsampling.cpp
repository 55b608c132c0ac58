// Random rays, the sine and cosine tables and UV checks: plain exported routines.
#include <cmath>

#include "kx/kxmath.h"
#include "kx/kxnoise.h"
#include "kx/kxsampling.h"

namespace {
constexpr double samplingTwoPi = 6.2831853072;
double samplingSin[1024];
double samplingCos[1024];

// out = a*t1 + b*n + c*t2
void samplingCombine(KxVECTOR* out, const KxVECTOR* t1, double a, const KxVECTOR* n, double b,
                     const KxVECTOR* t2, double c) {
    out->x = a * t1->x + b * n->x + c * t2->x;
    out->y = a * t1->y + b * n->y + c * t2->y;
    out->z = a * t1->z + b * n->z + c * t2->z;
}

// The uniform direction from up to nine random values R(j).
template <class R> double samplingRandomRay(KxVECTOR* out, R next) {
    double x[3], y[3];
    for (int32_t j = 0; j < 3; j++) {
        x[j] = 2 * next() - 1;
        y[j] = 2 * next() - 1;
        double d = x[j] * x[j] + y[j] * y[j];
        if (d <= 1) {
            double r = std::sqrt(1 - d);
            *out = {2 * x[j] * r, 2 * y[j] * r, 1 - 2 * d};
            return r;
        }
    }
    KxVECTOR p{x[0], y[0], x[1]};
    double lp = VLen(&p);
    if (lp != 0) p = {p.x / lp, p.y / lp, p.z / lp};
    KxVECTOR q{y[1], x[2], y[2]}, m, s;
    NormCross(&m, &p, &q);
    VCross(&s, &m, &p);
    double a = next() - 0.5, b = next() - 0.5, c = next() - 0.5;
    *out = {a * s.x + b * m.x + c * p.x, a * s.y + b * m.y + c * p.y, a * s.z + b * m.z + c * p.z};
    double len = VLen(out);
    if (len != 0) *out = {out->x / len, out->y / len, out->z / len};
    return len;
}
} // namespace

KX_API double KxDiffuseRayCS(KxVECTOR* out, const KxVECTOR* n, const KxVECTOR* t1, const KxVECTOR* t2,
                             uint32_t* state) {
    double a = samplingTwoPi * KxGetRNGFloat(state);
    double r = KxGetRNGFloat(state);
    double s = std::sqrt(r), t = std::sqrt(1 - r);
    samplingCombine(out, t1, s * std::cos(a), n, t, t2, s * std::sin(a));
    return out->z;
}

KX_API void KxDiffuseRay(KxVECTOR* out, const KxVECTOR* n, uint32_t* state) {
    KxVECTOR t1, t2;
    VGetPerpVect(n, &t1, &t2);
    KxDiffuseRayCS(out, n, &t1, &t2, state);
}

KX_API uint32_t KxDiffuseRayCSFast(KxVECTOR* out, const KxVECTOR* n, const KxVECTOR* t1, const KxVECTOR* t2,
                                   uint32_t* key) {
    uint32_t k = *key;
    int32_t i = KxRandInt(k) & 1023;
    double r = KxRand(k + 1);
    double s = std::sqrt(r), t = std::sqrt(1 - r);
    samplingCombine(out, t1, s * samplingCos[i], n, t, t2, s * samplingSin[i]);
    *key = k + 2;
    return *key;
}

KX_API double KxRandomRay(KxVECTOR* out, uint32_t* state) {
    return samplingRandomRay(out, [state] { return KxGetRNGFloat(state); });
}

KX_API double KxRandomRay2(KxVECTOR* out, uint32_t* key) {
    uint32_t k = *key;
    double r = samplingRandomRay(out, [&k] { return KxRand(k++); });
    *key = k;
    return r;
}

KX_API void KxRandomizeVectors(KxVECTOR* v, int32_t count) {
    for (int32_t i = 0; v && i < count; i++)
        v[i].x += KxRand(uint32_t(i)) * 1e-9;
}

KX_API double KxRenRand(const KxVECTOR* v, int32_t index) {
    return KxRand(uint32_t(index) + KxInitRandKey(v));
}

KX_API void initsincosval(void) {
    for (int32_t i = 0; i < 1024; i++) {
        double a = i * samplingTwoPi * 0.0009765625;
        samplingSin[i] = std::sin(a);
        samplingCos[i] = std::cos(a);
    }
}

KX_API const double* KxSinTable(void) {
    return samplingSin;
}
KX_API const double* KxCosTable(void) {
    return samplingCos;
}

KX_API int32_t KxUVOutCheck(const KxVECTOR* points, int32_t n) {
    int32_t mask = 13;
    for (int32_t i = 0; points && i < n; i++) {
        if (points[i].x < 1) mask &= ~1;
        if (points[i].x > 0) mask &= ~4;
        if (points[i].y > 0) mask &= ~8;
    }
    return mask;
}

KX_API void KxUVBBoxFromVectors(const KxVECTOR* points, int32_t n, double* umin, double* umax, double* vmin,
                                double* vmax) {
    if (!points || n <= 0 || !umin || !umax || !vmin || !vmax) return;
    *umin = *umax = points[0].x;
    *vmin = *vmax = points[0].y;
    for (int32_t i = 1; i < n; i++) {
        if (points[i].x < *umin)
            *umin = points[i].x;
        else if (points[i].x > *umax)
            *umax = points[i].x;
        if (points[i].y < *vmin)
            *vmin = points[i].y;
        else if (points[i].y > *vmax)
            *vmax = points[i].y;
    }
}
