// Lattice noise: hashed lattice values, multilinear or cubic B-spline interpolation, octave sums.
#include <cmath>

#include "kx/kxnoise.h"
#include "maths/kxnoiseint.h"

using kxn::T;

namespace {

constexpr uint32_t kLinearOffset = 1000000;
constexpr uint32_t kSmoothOffset = 100000000;
// Scaled coordinates are clamped here so that cell indices and the offsets stay in 32 bits.
constexpr double kCoordLimit = 1073741824.0;

// One axis of the lattice around a scaled coordinate: the N lattice indices (plus the offset) used
// by the interpolation, their first three table images and their weights.
template <int N> struct Axis {
    uint32_t p[N];
    uint32_t t1[N];
    uint32_t t2[N];
    uint32_t t3[N];
    double w[N];
};

template <int N> Axis<N> MakeAxis(double coord, uint32_t offset) {
    double v = coord * 25.0;
    if (std::isnan(v)) v = 0.0;
    if (v > kCoordLimit) v = kCoordLimit;
    if (v < -kCoordLimit) v = -kCoordLimit;
    auto cell = int32_t(v);
    if (v < 0.0) cell -= 1; // so a negative whole number lies at fraction 1 of the cell below
    double f = v - cell;
    Axis<N> a;
    for (int k = 0; k < N; k++) {
        a.p[k] = uint32_t(cell) + uint32_t(k) + offset;
        a.t1[k] = T(a.p[k]);
        a.t2[k] = T(a.t1[k]);
        a.t3[k] = T(a.t2[k]);
    }
    if constexpr (N == 2) {
        a.w[0] = 1.0 - f;
        a.w[1] = f;
    } else {
        double f2 = f * f, f3 = f2 * f, g = 1.0 - f;
        a.w[0] = g * g * g;
        a.w[1] = 3.0 * f3 - 6.0 * f2 + 4.0;
        a.w[2] = -3.0 * f3 + 3.0 * f2 + 3.0 * f + 1.0;
        a.w[3] = f3;
    }
    return a;
}

// N = 2: multilinear (divisor 1); N = 4: cubic B-spline (divisor 6^dims).
template <int N> constexpr double Divisor(int dims) {
    return N == 2 ? 1.0 : (dims == 3 ? 216.0 : 1296.0);
}
template <int N> constexpr uint32_t Offset() {
    return N == 2 ? kLinearOffset : kSmoothOffset;
}

// ---- interpolated lattice values at the point times s (0 .. 32767) ----

template <int N> void Lattice3To1(const KxVECTOR* p, double s, double* out) {
    Axis<N> ax = MakeAxis<N>(p->x * s, Offset<N>());
    Axis<N> ay = MakeAxis<N>(p->y * s, Offset<N>());
    Axis<N> az = MakeAxis<N>(p->z * s, Offset<N>());
    double sum = 0.0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            uint32_t h = ax.p[i] + ay.t1[j];
            double wij = ax.w[i] * ay.w[j];
            for (int k = 0; k < N; k++)
                sum += T(h + az.t2[k]) * (wij * az.w[k]);
        }
    out[0] = sum / Divisor<N>(3);
}

// Components hash the axes rotated: h3(X, Y, Z), h3(Y, Z, X), h3(Z, X, Y).
template <int N> void Lattice3To3(const KxVECTOR* p, double s, double* out) {
    Axis<N> ax = MakeAxis<N>(p->x * s, Offset<N>());
    Axis<N> ay = MakeAxis<N>(p->y * s, Offset<N>());
    Axis<N> az = MakeAxis<N>(p->z * s, Offset<N>());
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            double wij = ax.w[i] * ay.w[j];
            for (int k = 0; k < N; k++) {
                double w = wij * az.w[k];
                s0 += T(ax.p[i] + ay.t1[j] + az.t2[k]) * w;
                s1 += T(ay.p[j] + az.t1[k] + ax.t2[i]) * w;
                s2 += T(az.p[k] + ax.t1[i] + ay.t2[j]) * w;
            }
        }
    out[0] = s0 / Divisor<N>(3);
    out[1] = s1 / Divisor<N>(3);
    out[2] = s2 / Divisor<N>(3);
}

template <int N> void Lattice4To1(const KxVECTOR* p, double pw, double s, double* out) {
    Axis<N> ax = MakeAxis<N>(p->x * s, Offset<N>());
    Axis<N> ay = MakeAxis<N>(p->y * s, Offset<N>());
    Axis<N> az = MakeAxis<N>(p->z * s, Offset<N>());
    Axis<N> aw = MakeAxis<N>(pw * s, Offset<N>());
    double sum = 0.0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
            for (int k = 0; k < N; k++) {
                uint32_t h = ax.p[i] + ay.t1[j] + az.t2[k];
                double wijk = ax.w[i] * ay.w[j] * az.w[k];
                for (int l = 0; l < N; l++)
                    sum += T(h + aw.t3[l]) * (wijk * aw.w[l]);
            }
    out[0] = sum / Divisor<N>(4);
}

// The word hash of every lattice point, with each component's accumulator carried down the
// loops as far as the words it has taken allow.
template <int N> void Lattice4To3(const KxVECTOR* p, double pw, double s, double* out) {
    using kxn::WordStep;
    Axis<N> ax = MakeAxis<N>(p->x * s, Offset<N>());
    Axis<N> ay = MakeAxis<N>(p->y * s, Offset<N>());
    Axis<N> az = MakeAxis<N>(p->z * s, Offset<N>());
    Axis<N> aw = MakeAxis<N>(pw * s, Offset<N>());
    double sum[3] = {};
    for (int i = 0; i < N; i++) {
        uint32_t a = ax.p[i];
        uint32_t accA0 = WordStep(ax.t1[i], a); // component 0 is seeded by a
        for (int j = 0; j < N; j++) {
            uint32_t b = ay.p[j];
            uint32_t accB0 = WordStep(accA0, b);
            uint32_t accB1 = WordStep(WordStep(ay.t1[j], a), b);
            double wij = ax.w[i] * ay.w[j];
            for (int k = 0; k < N; k++) {
                uint32_t c = az.p[k];
                uint32_t acc0 = WordStep(accB0, c);
                uint32_t acc1 = WordStep(accB1, c);
                uint32_t acc2 = WordStep(WordStep(WordStep(az.t1[k], a), b), c);
                double wijk = wij * az.w[k];
                for (int l = 0; l < N; l++) {
                    uint32_t d = aw.p[l];
                    double w = wijk * aw.w[l];
                    sum[0] += T(a + WordStep(acc0, d)) * w;
                    sum[1] += T(b + WordStep(acc1, d)) * w;
                    sum[2] += T(c + WordStep(acc2, d)) * w;
                }
            }
        }
    }
    for (int c = 0; c < 3; c++)
        out[c] = sum[c] / Divisor<N>(4);
}

// ---- octave sums ----

template <int N> double Noise3To1(const KxVECTOR* p, double factor, int32_t whole, double frac) {
    double r;
    kxn::OctaveSum<1>(&r, factor, whole, frac, [p](double s, double* v) { Lattice3To1<N>(p, s, v); });
    return r;
}

template <int N>
void Noise3To3(KxVECTOR* result, const KxVECTOR* p, double factor, int32_t whole, double frac) {
    double r[3];
    kxn::OctaveSum<3>(r, factor, whole, frac, [p](double s, double* v) { Lattice3To3<N>(p, s, v); });
    *result = {r[0], r[1], r[2]};
}

template <int N> double Noise4To1(const KxVECTOR* p, double w, double factor, int32_t whole, double frac) {
    double r;
    kxn::OctaveSum<1>(&r, factor, whole, frac, [p, w](double s, double* v) { Lattice4To1<N>(p, w, s, v); });
    return r;
}

template <int N>
void Noise4To3(KxVECTOR* result, const KxVECTOR* p, double w, double factor, int32_t whole, double frac) {
    double r[3];
    kxn::OctaveSum<3>(r, factor, whole, frac, [p, w](double s, double* v) { Lattice4To3<N>(p, w, s, v); });
    *result = {r[0], r[1], r[2]};
}

struct Count {
    int32_t whole;
    double frac;
};
Count Split(double count) {
    Count c;
    kxn::SplitCount(count, &c.whole, &c.frac);
    return c;
}

} // namespace

// ---- whole octave counts ----

KX_API double KxVectorNoise(const KxVECTOR* point, double factor, int32_t count) {
    return Noise3To1<2>(point, factor, count, 0.0);
}

KX_API void KxVectorNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, int32_t count) {
    Noise3To3<2>(result, point, factor, count, 0.0);
}

KX_API double KxSmoothNoise(const KxVECTOR* point, double factor, int32_t count) {
    return Noise3To1<4>(point, factor, count, 0.0);
}

KX_API void KxSmoothNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, int32_t count) {
    Noise3To3<4>(result, point, factor, count, 0.0);
}

KX_API double KxNoise4DTo1D(const KxVECTOR* point, double w, double factor, int32_t count) {
    return Noise4To1<2>(point, w, factor, count, 0.0);
}

KX_API void KxNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor, int32_t count) {
    Noise4To3<2>(result, point, w, factor, count, 0.0);
}

KX_API double KxSmoothNoise4DTo1D(const KxVECTOR* point, double w, double factor, int32_t count) {
    return Noise4To1<4>(point, w, factor, count, 0.0);
}

KX_API void KxSmoothNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor,
                                int32_t count) {
    Noise4To3<4>(result, point, w, factor, count, 0.0);
}

// ---- real octave counts ----

KX_API double CVectorNoise(const KxVECTOR* point, double factor, double count) {
    Count c = Split(count);
    return Noise3To1<2>(point, factor, c.whole, c.frac);
}

KX_API void CVectorNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, double count) {
    Count c = Split(count);
    Noise3To3<2>(result, point, factor, c.whole, c.frac);
}

KX_API double CSmoothNoise(const KxVECTOR* point, double factor, double count) {
    Count c = Split(count);
    return Noise3To1<4>(point, factor, c.whole, c.frac);
}

KX_API void CSmoothNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, double count) {
    Count c = Split(count);
    Noise3To3<4>(result, point, factor, c.whole, c.frac);
}

KX_API double CNoise4DTo1D(const KxVECTOR* point, double w, double factor, double count) {
    Count c = Split(count);
    return Noise4To1<2>(point, w, factor, c.whole, c.frac);
}

KX_API void CNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor, double count) {
    Count c = Split(count);
    Noise4To3<2>(result, point, w, factor, c.whole, c.frac);
}

KX_API double CSmoothNoise4DTo1D(const KxVECTOR* point, double w, double factor, double count) {
    Count c = Split(count);
    return Noise4To1<4>(point, w, factor, c.whole, c.frac);
}

KX_API void CSmoothNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor,
                               double count) {
    Count c = Split(count);
    Noise4To3<4>(result, point, w, factor, c.whole, c.frac);
}
