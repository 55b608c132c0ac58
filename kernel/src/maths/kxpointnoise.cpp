// Point noise: one jittered feature per lattice cell with random amplitude, radius and stretch.
#include <cmath>

#include "kx/kxnoise.h"
#include "maths/kxnoiseint.h"

using kxn::T;

namespace {

// Scaled coordinates are clamped so that the cells visited stay bounded by the support.
constexpr double kPointCoordLimit = 1000000.0;

struct Params {
    double support;    // a
    double ampVar;     // b
    double supportVar; // c
    double posVar;     // d
    int32_t degree;
    int32_t additive;
    int32_t shape;
    const KxVECTOR* symmetry;
};

double Scaled(double coord) {
    double v = coord * 25.0;
    if (std::isnan(v)) return 0.0;
    if (v > kPointCoordLimit) return kPointCoordLimit;
    if (v < -kPointCoordLimit) return -kPointCoordLimit;
    return v;
}

// Cells lo(v - (a + d)) .. hi(v + a) of one axis: lo(t) is trunc(t) + 1 for t > 0, hi(t) is
// trunc(t) - 1 for t < 0. Empty for NaN bounds; kept within 32-bit cell indices.
struct Range {
    int64_t lo, hi;
};
Range Cells(double v, double a, double d) {
    double t0 = v - (a + d), t1 = v + a;
    double lo = std::trunc(t0), hi = std::trunc(t1);
    if (t0 > 0.0) lo += 1.0;
    if (t1 < 0.0) hi -= 1.0;
    if (!(lo <= hi)) return {1, 0};
    if (lo < -2147483648.0) lo = -2147483648.0;
    if (hi > 2147483647.0) hi = 2147483647.0;
    if (lo > hi) return {1, 0};
    return {int64_t(lo), int64_t(hi)};
}

bool MeasuresDistance(const Params& p) {
    return p.shape >= 0 && p.shape <= 2;
}

// Fall-off of a feature at distance vector q (n coordinates) with radius u; false when the
// feature does not reach. The contribution is the amplitude times *factor.
bool Profile(const double* q, int n, double u, const Params& p, double* factor) {
    double r = 0.0, r2 = 0.0, v = 0.0, u4 = 0.0;
    switch (p.shape) {
    case 0:
        for (int i = 0; i < n; i++)
            r2 += q[i] * q[i];
        if (r2 >= u * u) return false;
        r = std::sqrt(r2);
        break;
    case 1:
        for (int i = 0; i < n; i++)
            if (std::fabs(q[i]) > r) r = std::fabs(q[i]);
        if (r >= u) return false;
        break;
    default:
        for (int i = 0; i < n; i++)
            v += (q[i] * q[i]) * (q[i] * q[i]);
        u4 = (u * u) * (u * u);
        if (v >= u4) return false;
        r = std::sqrt(std::sqrt(v));
        break;
    }
    switch (p.degree) {
    case 1: *factor = (u - r) / u; break;
    case 2:
        if (p.shape == 0)
            *factor = std::sqrt(u * u - r2) / u;
        else if (p.shape == 1)
            *factor = std::sqrt((u - r) / u);
        else
            *factor = (u4 - v) / u4;
        break;
    case 3: {
        double k = r / u;
        *factor = (k + 1.0) * (k - 1.0) * (k - 1.0);
        break;
    }
    case 4: {
        double k = r / u;
        double m = (k + 1.0) * (k - 1.0);
        *factor = m * m;
        break;
    }
    default: *factor = 1.0; // flat disc
    }
    return true;
}

inline void Accumulate(double* acc, double value, const Params& p) {
    if (p.additive)
        *acc += value;
    else if (value > *acc)
        *acc = value;
}

inline uint32_t Shift15(uint32_t v) { // sign-keeping
    return uint32_t(int32_t(v) >> 15);
}

// ---- cores: contributions at the point times s, on the 0 .. 32767 scale ----

void Core3To1(const KxVECTOR* pt, double s, const Params& p, double* out) {
    double x = Scaled(pt->x * s), y = Scaled(pt->y * s), z = Scaled(pt->z * s);
    Range rx = Cells(x, p.support, p.posVar), ry = Cells(y, p.support, p.posVar),
          rz = Cells(z, p.support, p.posVar);
    double k = p.posVar / 32767.0;
    double acc = 0.0;
    for (int64_t ci = rx.lo; ci <= rx.hi; ci++)
        for (int64_t cj = ry.lo; cj <= ry.hi; cj++)
            for (int64_t ck = rz.lo; ck <= rz.hi; ck++) {
                auto i = uint32_t(ci), j = uint32_t(cj), l = uint32_t(ck);
                uint32_t value = T(i + T(j) + T(T(l)) + T(Shift15(i)));
                if (!MeasuresDistance(p)) {
                    Accumulate(&acc, value, p);
                    continue;
                }
                uint32_t ji = j * i, jl = j * l, sum = i + j + l;
                uint32_t ox = T(l + ji + T(T(sum)) + T(i + jl));
                uint32_t oy = T(i + jl + T(T(l + ji)) + T(sum));
                uint32_t oz = T(T(T(i + jl)) + sum + T(l + ji));
                double q[3] = {double(ci) + ox * k - x, double(cj) + oy * k - y, double(ck) + oz * k - z};
                if (p.symmetry) {
                    uint32_t sx = T(i + j + T(T(i + l)) + T(j + l));
                    uint32_t sy = T(T(T(i + j)) + j + l + T(i + l));
                    uint32_t sz = T(i + l + T(T(j + l)) + T(i + j));
                    q[0] /= 1.0 - sx * p.symmetry->x / 32767.0;
                    q[1] /= 1.0 - sy * p.symmetry->y / 32767.0;
                    q[2] /= 1.0 - sz * p.symmetry->z / 32767.0;
                }
                uint32_t radius = T(j + T(T(i)) + T(l) + T(Shift15(j)));
                double u = p.support * (1.0 - radius * p.supportVar / 32767.0);
                double factor;
                if (Profile(q, 3, u, p, &factor)) Accumulate(&acc, (32767.0 - value * p.ampVar) * factor, p);
            }
    out[0] = acc;
}

void Core3To3(const KxVECTOR* pt, double s, const Params& p, double* out) {
    double x = Scaled(pt->x * s), y = Scaled(pt->y * s), z = Scaled(pt->z * s);
    Range rx = Cells(x, p.support, p.posVar), ry = Cells(y, p.support, p.posVar),
          rz = Cells(z, p.support, p.posVar);
    double k = p.posVar / 32767.0;
    double acc[3] = {};
    for (int64_t ci = rx.lo; ci <= rx.hi; ci++)
        for (int64_t cj = ry.lo; cj <= ry.hi; cj++)
            for (int64_t ck = rz.lo; ck <= rz.hi; ck++) {
                auto X = uint32_t(ci), Y = uint32_t(cj), Z = uint32_t(ck);
                const uint32_t values[3] = {T(X + T(Y) + T(T(Z))), T(Y + T(Z) + T(T(X))),
                                            T(Z + T(X) + T(T(Y)))};
                if (!MeasuresDistance(p)) {
                    for (int c = 0; c < 3; c++)
                        Accumulate(&acc[c], values[c], p);
                    continue;
                }
                uint32_t xy = X * Y, yz = Y * Z, sum = X + Y + Z;
                uint32_t ox = T(xy + Z + T(X + yz) + T(T(sum)));
                uint32_t oy = T(X + yz + T(sum) + T(T(xy + Z)));
                uint32_t oz = T(sum + T(T(X + yz)) + T(xy + Z));
                double q[3] = {double(ci) + ox * k - x, double(cj) + oy * k - y, double(ck) + oz * k - z};
                if (p.symmetry) {
                    uint32_t sx = T(sum + T(T(Z)) + T(Y + Z));
                    uint32_t sy = T(Y + Z + T(Z) + T(T(sum)));
                    uint32_t sz = T(Z + T(sum) + T(T(Y + Z)));
                    q[0] /= 1.0 - sx * p.symmetry->x / 32767.0;
                    q[1] /= 1.0 - sy * p.symmetry->y / 32767.0;
                    q[2] /= 1.0 - sz * p.symmetry->z / 32767.0;
                }
                uint32_t radius = T(xy + T(Z + 1111) + T(T(X - Y)));
                double u = p.support * (1.0 - radius * p.supportVar / 32767.0);
                double factor;
                if (!Profile(q, 3, u, p, &factor)) continue;
                for (int c = 0; c < 3; c++)
                    Accumulate(&acc[c], (32767.0 - values[c] * p.ampVar) * factor, p);
            }
    for (int c = 0; c < 3; c++)
        out[c] = acc[c];
}

// Four-dimensional cores share the feature of a cell: offsets, w offset, radius, stretch.
struct Feature4 {
    uint32_t g1[3]; // x, y, z offsets
    uint32_t g2[3]; // w offset, radius, value of the one-value form
    uint32_t g3[3]; // x, y, z stretch
};
Feature4 MakeFeature4(uint32_t X, uint32_t Y, uint32_t Z, uint32_t W) {
    Feature4 f;
    uint32_t s = T(X) + T(Y) + T(Z) + T(W);
    kxn::WordHash(f.g1, (X ^ Y) + (W ^ Z), (X + Y * Z) ^ W, X + Y + Z + W, W ^ T(Z + T(X + T(Y))));
    kxn::WordHash(f.g2, (X ^ W) + (Y ^ Z), T(s), T(X + Y) + T(W + Z), (T(X) ^ T(Y)) + T(Z ^ W));
    kxn::WordHash(f.g3, X ^ Y ^ Z ^ W, (X ^ W) + (Y ^ Z), s, T(W + Z + X + Y));
    return f;
}

// values: 1 (value hash of g2) or 3 (the word hash of the cell); the three-value form's
// stretch scale is 2^-15.
void Core4(const KxVECTOR* pt, double pw, double s, const Params& p, int values, double* out) {
    double x = Scaled(pt->x * s), y = Scaled(pt->y * s), z = Scaled(pt->z * s), w = Scaled(pw * s);
    Range rx = Cells(x, p.support, p.posVar), ry = Cells(y, p.support, p.posVar),
          rz = Cells(z, p.support, p.posVar), rw = Cells(w, p.support, p.posVar);
    double k = p.posVar / 32767.0;
    double acc[3] = {};
    for (int64_t cw = rw.lo; cw <= rw.hi; cw++)
        for (int64_t ci = rx.lo; ci <= rx.hi; ci++)
            for (int64_t cj = ry.lo; cj <= ry.hi; cj++)
                for (int64_t ck = rz.lo; ck <= rz.hi; ck++) {
                    auto X = uint32_t(ci), Y = uint32_t(cj), Z = uint32_t(ck), W = uint32_t(cw);
                    Feature4 f = MakeFeature4(X, Y, Z, W);
                    uint32_t v[3] = {f.g2[2], 0, 0};
                    if (values == 3) kxn::WordHash(v, X, Y, Z, W);
                    if (!MeasuresDistance(p)) {
                        for (int c = 0; c < values; c++)
                            Accumulate(&acc[c], v[c], p);
                        continue;
                    }
                    double q[4] = {double(ci) + f.g1[0] * k - x, double(cj) + f.g1[1] * k - y,
                                   double(ck) + f.g1[2] * k - z, double(cw) + f.g2[0] * k - w};
                    if (p.symmetry) {
                        const double* sym = &p.symmetry->x;
                        for (int a = 0; a < 3; a++)
                            q[a] /= values == 3 ? 1.0 - f.g3[a] * sym[a] * (1.0 / 32768.0)
                                                : 1.0 - f.g3[a] * sym[a] / 32767.0;
                    }
                    double u = p.support * (1.0 - f.g2[1] * p.supportVar / 32767.0);
                    double factor;
                    if (!Profile(q, 4, u, p, &factor)) continue;
                    for (int c = 0; c < values; c++)
                        Accumulate(&acc[c], (32767.0 - v[c] * p.ampVar) * factor, p);
                }
    for (int c = 0; c < values; c++)
        out[c] = acc[c];
}

// ---- octave sums ----

double Noise3To1(const KxVECTOR* pt, double factor, int32_t whole, double frac, const Params& p) {
    double r;
    kxn::OctaveSum<1>(&r, factor, whole, frac, [&](double s, double* v) { Core3To1(pt, s, p, v); });
    return r;
}

void Noise3To3(KxVECTOR* result, const KxVECTOR* pt, double factor, int32_t whole, double frac,
               const Params& p) {
    double r[3];
    kxn::OctaveSum<3>(r, factor, whole, frac, [&](double s, double* v) { Core3To3(pt, s, p, v); });
    *result = {r[0], r[1], r[2]};
}

double Noise4To1(const KxVECTOR* pt, double w, double factor, int32_t whole, double frac, const Params& p) {
    double r;
    kxn::OctaveSum<1>(&r, factor, whole, frac, [&](double s, double* v) { Core4(pt, w, s, p, 1, v); });
    return r;
}

void Noise4To3(KxVECTOR* result, const KxVECTOR* pt, double w, double factor, int32_t whole, double frac,
               const Params& p) {
    double r[3];
    kxn::OctaveSum<3>(r, factor, whole, frac, [&](double s, double* v) { Core4(pt, w, s, p, 3, v); });
    *result = {r[0], r[1], r[2]};
}

} // namespace

// ---- whole octave counts ----

KX_API double KxPoint3DTo1DNoise(const KxVECTOR* point, double factor, int32_t count, double support,
                                 double ampVar, double supportVar, double posVar, int32_t degree,
                                 int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    return Noise3To1(point, factor, count, 0.0, p);
}

KX_API void KxPoint3DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double factor, int32_t count,
                               double support, double ampVar, double supportVar, double posVar,
                               int32_t degree, int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    Noise3To3(result, point, factor, count, 0.0, p);
}

KX_API double KxPoint4DTo1DNoise(const KxVECTOR* point, double w, double factor, int32_t count,
                                 double support, double ampVar, double supportVar, double posVar,
                                 int32_t degree, int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    return Noise4To1(point, w, factor, count, 0.0, p);
}

KX_API void KxPoint4DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double w, double factor,
                               int32_t count, double support, double ampVar, double supportVar, double posVar,
                               int32_t degree, int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    Noise4To3(result, point, w, factor, count, 0.0, p);
}

// ---- real octave counts ----

KX_API double CPoint3DTo1DNoise(const KxVECTOR* point, double factor, double count, double support,
                                double ampVar, double supportVar, double posVar, int32_t degree,
                                int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    int32_t whole;
    double frac;
    kxn::SplitCount(count, &whole, &frac);
    return Noise3To1(point, factor, whole, frac, p);
}

KX_API void CPoint3DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double factor, double count,
                              double support, double ampVar, double supportVar, double posVar, int32_t degree,
                              int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    int32_t whole;
    double frac;
    kxn::SplitCount(count, &whole, &frac);
    Noise3To3(result, point, factor, whole, frac, p);
}

KX_API double CPoint4DTo1DNoise(const KxVECTOR* point, double w, double factor, double count, double support,
                                double ampVar, double supportVar, double posVar, int32_t degree,
                                int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    int32_t whole;
    double frac;
    kxn::SplitCount(count, &whole, &frac);
    return Noise4To1(point, w, factor, whole, frac, p);
}

KX_API void CPoint4DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double w, double factor, double count,
                              double support, double ampVar, double supportVar, double posVar, int32_t degree,
                              int32_t additive, int32_t shape, const KxVECTOR* symmetry) {
    Params p{support, ampVar, supportVar, posVar, degree, additive, shape, symmetry};
    int32_t whole;
    double frac;
    kxn::SplitCount(count, &whole, &frac);
    Noise4To3(result, point, w, factor, whole, frac, p);
}
