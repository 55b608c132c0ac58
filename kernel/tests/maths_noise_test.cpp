// Lattice noise and point noise: known values, a plain reference evaluation, octave sums, ranges.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kx/kxnoise.h"
#include "kxtest.h"

namespace {

// ---- reference evaluation, written straight from the definitions ----

const std::vector<uint32_t>& Table() {
    static const std::vector<uint32_t> t = [] {
        std::vector<uint32_t> v(32768);
        uint32_t x = 1;
        for (auto& e : v) {
            x = x * 214013u + 2531011u;
            e = (x >> 16) & 0x7fff;
        }
        return v;
    }();
    return t;
}
uint32_t Tb(uint32_t key) {
    return Table()[key & 0x7fff];
}

uint32_t H3(uint32_t x, uint32_t y, uint32_t z, uint32_t o) {
    return Tb(x + o + Tb(y + o) + Tb(Tb(z + o)));
}
uint32_t H4(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t o) {
    return Tb(x + o + Tb(y + o) + Tb(Tb(z + o)) + Tb(Tb(Tb(w + o))));
}
uint32_t G(int component, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t words[4] = {a, b, c, d};
    uint32_t s = words[component];
    uint32_t acc = Tb(s);
    for (uint32_t word : words)
        for (uint32_t q : {word & 0xffff, word >> 16})
            acc = acc + Tb(acc) + Tb(q >> 1);
    return Tb(s + acc);
}

int64_t CellOf(double v) {
    return v >= 0 ? int64_t(std::trunc(v)) : int64_t(std::trunc(v)) - 1;
}
double Weight(bool smooth, int k, double f) {
    if (!smooth) return k ? f : 1 - f;
    switch (k) {
    case 0: return (1 - f) * (1 - f) * (1 - f);
    case 1: return 3 * f * f * f - 6 * f * f + 4;
    case 2: return -3 * f * f * f + 3 * f * f + 3 * f + 1;
    default: return f * f * f;
    }
}

struct Kind {
    const char* name;
    bool smooth;
    int dims;
    int values;
};

// One octave, component c, at coordinates q (already times the octave scale).
double RefOctave(const Kind& k, const double* q, int c) {
    const int n = k.smooth ? 4 : 2;
    const uint32_t o = k.smooth ? 100000000 : 1000000;
    int64_t cell[4];
    double frac[4];
    for (int a = 0; a < k.dims; a++) {
        double v = q[a] * 25;
        cell[a] = CellOf(v);
        frac[a] = v - double(cell[a]);
    }
    double sum = 0;
    int corners = k.dims == 3 ? n * n * n : n * n * n * n;
    for (int idx = 0; idx < corners; idx++) {
        int off[4] = {idx % n, idx / n % n, idx / n / n % n, idx / n / n / n};
        uint32_t i[4];
        double weight = 1;
        for (int a = 0; a < k.dims; a++) {
            i[a] = uint32_t(cell[a] + off[a]);
            weight *= Weight(k.smooth, off[a], frac[a]);
        }
        uint32_t value;
        if (k.dims == 3)
            value = c == 0   ? H3(i[0], i[1], i[2], o)
                    : c == 1 ? H3(i[1], i[2], i[0], o)
                             : H3(i[2], i[0], i[1], o);
        else if (k.values == 1)
            value = H4(i[0], i[1], i[2], i[3], o);
        else
            value = G(c, i[0] + o, i[1] + o, i[2] + o, i[3] + o);
        sum += value * weight;
    }
    return k.smooth ? sum / (k.dims == 3 ? 216.0 : 1296.0) : sum;
}

// Octave sum over a real count; component c.
template <class Octave>
double RefSum(Octave octave, const KxVECTOR& p, double w, double factor, double count) {
    double whole = std::floor(count), frac = count - whole;
    double s = 1, sum = 0, weights = 0;
    for (int i = 0; i < int(whole); i++) {
        const double q[4] = {p.x * s, p.y * s, p.z * s, w * s};
        sum += octave(q) / s;
        weights += 1 / s;
        s *= factor;
    }
    if (frac > 1e-8) {
        const double q[4] = {p.x * s, p.y * s, p.z * s, w * s};
        sum += octave(q) * (frac / s);
        weights += frac / s;
    }
    return sum / (weights * 32767);
}

double RefNoise(const Kind& k, const KxVECTOR& p, double w, double factor, double count, int c) {
    return RefSum([&](const double* q) { return RefOctave(k, q, c); }, p, w, factor, count);
}

// ---- the library's sixteen lattice entry points by kind ----

const Kind kinds[] = {
    {"VectorNoise", false, 3, 1},      {"VectorNoise3D", false, 3, 3},    {"SmoothNoise", true, 3, 1},
    {"SmoothNoise3D", true, 3, 3},     {"Noise4DTo1D", false, 4, 1},      {"Noise4DTo3D", false, 4, 3},
    {"SmoothNoise4DTo1D", true, 4, 1}, {"SmoothNoise4DTo3D", true, 4, 3},
};

KxVECTOR CallWhole(const Kind& k, const KxVECTOR& p, double w, double factor, int32_t count) {
    KxVECTOR r = {0, 0, 0};
    if (k.dims == 3 && k.values == 1)
        r.x = k.smooth ? KxSmoothNoise(&p, factor, count) : KxVectorNoise(&p, factor, count);
    if (k.dims == 3 && k.values == 3)
        k.smooth ? KxSmoothNoise3D(&r, &p, factor, count) : KxVectorNoise3D(&r, &p, factor, count);
    if (k.dims == 4 && k.values == 1)
        r.x = k.smooth ? KxSmoothNoise4DTo1D(&p, w, factor, count) : KxNoise4DTo1D(&p, w, factor, count);
    if (k.dims == 4 && k.values == 3)
        k.smooth ? KxSmoothNoise4DTo3D(&r, &p, w, factor, count) : KxNoise4DTo3D(&r, &p, w, factor, count);
    return r;
}

KxVECTOR CallReal(const Kind& k, const KxVECTOR& p, double w, double factor, double count) {
    KxVECTOR r = {0, 0, 0};
    if (k.dims == 3 && k.values == 1)
        r.x = k.smooth ? CSmoothNoise(&p, factor, count) : CVectorNoise(&p, factor, count);
    if (k.dims == 3 && k.values == 3)
        k.smooth ? CSmoothNoise3D(&r, &p, factor, count) : CVectorNoise3D(&r, &p, factor, count);
    if (k.dims == 4 && k.values == 1)
        r.x = k.smooth ? CSmoothNoise4DTo1D(&p, w, factor, count) : CNoise4DTo1D(&p, w, factor, count);
    if (k.dims == 4 && k.values == 3)
        k.smooth ? CSmoothNoise4DTo3D(&r, &p, w, factor, count) : CNoise4DTo3D(&r, &p, w, factor, count);
    return r;
}

double Component(const KxVECTOR& v, int c) {
    return c == 0 ? v.x : c == 1 ? v.y : v.z;
}

const KxVECTOR samplePoints[] = {{0.013, 0.027, 0.041},
                                 {-0.31, 0.77, -1.23},
                                 {12.5, -3.25, 0.001},
                                 {-0.08, -0.04, 0.0},
                                 {1000.1, 2000.2, -3000.3}};
const double sampleW[] = {0.0, 0.37, -2.1, 5.5, -0.019};

} // namespace

// ---- lattice noise ----

TEST(Noise, LatticePointGivesItsValue) {
    KxVECTOR origin = {0, 0, 0};
    EXPECT_EQ(H3(0, 0, 0, 1000000), 13612u);
    EXPECT_EQ(KxVectorNoise(&origin, 2, 1), 13612 / 32767.0);
    EXPECT_NEAR(KxVectorNoise(&origin, 2, 1), 0.4154179510, 1e-10);
}

TEST(Noise, NegativeWholeCoordinateLiesAtFractionOne) {
    KxVECTOR p = {-0.08, 0, 0}; // scaled -2.0: cell -3, fraction 1
    EXPECT_NEAR(KxVectorNoise(&p, 2, 1), H3(uint32_t(-2), 0, 0, 1000000) / 32767.0, 1e-15);
    EXPECT_NEAR(KxVectorNoise(&p, 2, 1), 0.9164098025, 1e-10);
}

TEST(Noise, ThreeValueComponentsHashTheRotatedCell) {
    KxVECTOR p = {0.04, -0.08, 0.2}; // scaled (1, -2, 5): a lattice point
    KxVECTOR r;
    KxVectorNoise3D(&r, &p, 2, 1);
    const uint32_t x = 1, y = uint32_t(-2), z = 5, o = 1000000;
    EXPECT_NEAR(r.x, H3(x, y, z, o) / 32767.0, 1e-12);
    EXPECT_NEAR(r.y, H3(y, z, x, o) / 32767.0, 1e-12);
    EXPECT_NEAR(r.z, H3(z, x, y, o) / 32767.0, 1e-12);
    EXPECT_NE(r.x, r.y);
}

TEST(Noise, EveryFormMatchesThePlainEvaluation) {
    for (const Kind& k : kinds)
        for (size_t i = 0; i < std::size(samplePoints); i++) {
            const KxVECTOR& p = samplePoints[i];
            double w = sampleW[i];
            KxVECTOR whole = CallWhole(k, p, w, 2.0, 3);
            KxVECTOR real = CallReal(k, p, w, 1.7, 2.5);
            for (int c = 0; c < k.values; c++) {
                EXPECT_NEAR(Component(whole, c), RefNoise(k, p, w, 2.0, 3, c), 1e-12)
                    << k.name << " " << i << " " << c;
                EXPECT_NEAR(Component(real, c), RefNoise(k, p, w, 1.7, 2.5, c), 1e-12)
                    << k.name << " " << i << " " << c;
            }
        }
}

TEST(Noise, RealCountsAgreeWithWholeCounts) {
    const KxVECTOR p = {0.123, -0.456, 0.789};
    for (const Kind& k : kinds) {
        KxVECTOR whole = CallWhole(k, p, 0.3, 2.2, 2), real = CallReal(k, p, 0.3, 2.2, 2.0);
        EXPECT_EQ(whole.x, real.x) << k.name;
        EXPECT_EQ(whole.z, real.z) << k.name;
        // A count between 1e-8 and 1 gives the first octave's value.
        KxVECTOR first = CallWhole(k, p, 0.3, 2.2, 1), part = CallReal(k, p, 0.3, 2.2, 0.5);
        EXPECT_NEAR(first.x, part.x, 1e-15) << k.name;
        EXPECT_NEAR(first.y, part.y, 1e-15) << k.name;
    }
}

TEST(Noise, HalfAnOctaveAddsAThirdOctaveAtHalfWeight) {
    const KxVECTOR p = {0.31, 0.17, -0.05};
    const double f = 2.0;
    KxVECTOR s1, s2, s4;
    const KxVECTOR p2 = {p.x * f, p.y * f, p.z * f}, p4 = {p.x * f * f, p.y * f * f, p.z * f * f};
    // One-octave values at the three scales.
    double v1 = KxSmoothNoise(&p, f, 1), v2 = KxSmoothNoise(&p2, f, 1), v4 = KxSmoothNoise(&p4, f, 1);
    double expected = (v1 + v2 / f + v4 * 0.5 / (f * f)) / (1 + 1 / f + 0.5 / (f * f));
    EXPECT_NEAR(CSmoothNoise(&p, f, 2.5), expected, 1e-14);
    EXPECT_NEAR(KxSmoothNoise(&p, f, 2), (v1 + v2 / f) / (1 + 1 / f), 1e-14);
    KxSmoothNoise3D(&s1, &p, f, 1);
    KxSmoothNoise3D(&s2, &p2, f, 1);
    KxSmoothNoise3D(&s4, &p4, f, 1);
    KxVECTOR r;
    CSmoothNoise3D(&r, &p, f, 2.5);
    EXPECT_NEAR(r.z, (s1.z + s2.z / f + s4.z * 0.5 / (f * f)) / (1 + 1 / f + 0.5 / (f * f)), 1e-14);
}

TEST(Noise, NoOctavesGiveNaN) {
    const KxVECTOR p = {0.5, 0.5, 0.5};
    for (const Kind& k : kinds) {
        EXPECT_TRUE(std::isnan(CallWhole(k, p, 0, 2, 0).x)) << k.name;
        EXPECT_TRUE(std::isnan(CallWhole(k, p, 0, 2, -3).x)) << k.name;
        EXPECT_TRUE(std::isnan(CallReal(k, p, 0, 2, 0.0).x)) << k.name;
        EXPECT_TRUE(std::isnan(CallReal(k, p, 0, 2, 5e-9).x)) << k.name;
        EXPECT_TRUE(std::isnan(CallReal(k, p, 0, 2, std::numeric_limits<double>::quiet_NaN()).x)) << k.name;
    }
    EXPECT_TRUE(std::isnan(KxSmoothNoise(&p, 2, 0)));
    EXPECT_EQ(CSmoothNoise(&p, 2, 0.5), KxSmoothNoise(&p, 2, 1));
}

TEST(Noise, ResultsStayInTheUnitRangeAndRepeat) {
    uint32_t state[2];
    KxSetRNGSeed(state, 99, 7);
    for (int n = 0; n < 200; n++) {
        KxVECTOR p = {(KxGetRNGFloat(state) - 0.5) * 40, (KxGetRNGFloat(state) - 0.5) * 40,
                      (KxGetRNGFloat(state) - 0.5) * 40};
        double w = (KxGetRNGFloat(state) - 0.5) * 40;
        for (const Kind& k : kinds) {
            KxVECTOR r = CallWhole(k, p, w, 1.9, 3), again = CallWhole(k, p, w, 1.9, 3);
            for (int c = 0; c < k.values; c++) {
                ASSERT_GE(Component(r, c), 0.0) << k.name;
                ASSERT_LE(Component(r, c), 1.0) << k.name;
                ASSERT_EQ(Component(r, c), Component(again, c)) << k.name;
            }
        }
    }
}

TEST(Noise, ContinuousAcrossCellBorders) {
    for (const Kind& k : kinds)
        for (double border : {0.04, -0.04, 0.0, 0.36}) {
            KxVECTOR below = {border - 1e-10, 0.013, -0.021}, above = {border + 1e-10, 0.013, -0.021};
            KxVECTOR a = CallWhole(k, below, 0.011, 2, 1), b = CallWhole(k, above, 0.011, 2, 1);
            for (int c = 0; c < k.values; c++)
                EXPECT_NEAR(Component(a, c), Component(b, c), 1e-6) << k.name << " " << border;
        }
}

TEST(Noise, HugeAndNaNCoordinatesGiveDefinedValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const KxVECTOR points[] = {{1e300, -1e300, 0}, {nan, 0.5, -0.5}, {3e9, -3e9, 1e12}};
    for (const Kind& k : kinds)
        for (const KxVECTOR& p : points) {
            KxVECTOR r = CallWhole(k, p, 1e200, 2, 2);
            for (int c = 0; c < k.values; c++) {
                EXPECT_GE(Component(r, c), 0.0) << k.name;
                EXPECT_LE(Component(r, c), 1.0) << k.name;
            }
        }
}

// ---- point noise ----

namespace {

struct PointParams {
    double a, b, c, d;
    int32_t degree, additive, shape;
    const KxVECTOR* sym;
};

int64_t Lo(double t) {
    return t > 0 ? int64_t(std::trunc(t)) + 1 : int64_t(std::trunc(t));
}
int64_t Hi(double t) {
    return t < 0 ? int64_t(std::trunc(t)) - 1 : int64_t(std::trunc(t));
}
uint32_t Sar15(uint32_t v) {
    return uint32_t(int32_t(v) >> 15);
}

// Falls off from the feature; false when out of reach.
bool RefProfile(const std::vector<double>& q, double U, const PointParams& p, double S, double* out) {
    double r2 = 0, r = 0, V = 0;
    for (double e : q) {
        r2 += e * e;
        r = std::max(r, std::fabs(e));
        V += e * e * e * e;
    }
    if (p.shape == 0) {
        if (r2 >= U * U) return false;
        r = std::sqrt(r2);
    } else if (p.shape == 1) {
        if (r >= U) return false;
    } else {
        if (V >= U * U * U * U) return false;
        r = std::pow(V, 0.25);
    }
    double u = r / U;
    switch (p.degree) {
    case 1: *out = S * (U - r) / U; break;
    case 2:
        *out = p.shape == 0   ? S * std::sqrt(U * U - r * r) / U
               : p.shape == 1 ? S * std::sqrt((U - r) / U)
                              : S * (U * U * U * U - V) / (U * U * U * U);
        break;
    case 3: *out = S * (u + 1) * (u - 1) * (u - 1); break;
    case 4: *out = S * (u + 1) * (u + 1) * (u - 1) * (u - 1); break;
    default: *out = S;
    }
    return true;
}

void Combine(double* acc, double v, const PointParams& p) {
    *acc = p.additive ? *acc + v : std::max(*acc, v);
}

// Per cell: offsets (x, y, z, w), stretches (x, y, z), radius and value hashes.
struct CellHashes {
    uint32_t off[4] = {};
    uint32_t stretch[3] = {};
    uint32_t radius = 0;
    uint32_t value[3] = {};
};

CellHashes Hashes3To1(uint32_t i, uint32_t j, uint32_t k) {
    CellHashes h;
    h.off[0] = Tb(k + j * i + Tb(Tb(i + j + k)) + Tb(i + j * k));
    h.off[1] = Tb(i + j * k + Tb(Tb(k + j * i)) + Tb(i + j + k));
    h.off[2] = Tb(Tb(Tb(i + j * k)) + i + j + k + Tb(k + j * i));
    h.stretch[0] = Tb(i + j + Tb(Tb(i + k)) + Tb(j + k));
    h.stretch[1] = Tb(Tb(Tb(i + j)) + j + k + Tb(i + k));
    h.stretch[2] = Tb(i + k + Tb(Tb(j + k)) + Tb(i + j));
    h.value[0] = Tb(i + Tb(j) + Tb(Tb(k)) + Tb(Sar15(i)));
    h.radius = Tb(j + Tb(Tb(i)) + Tb(k) + Tb(Sar15(j)));
    return h;
}

CellHashes Hashes3To3(uint32_t X, uint32_t Y, uint32_t Z) {
    CellHashes h;
    h.off[0] = Tb(X * Y + Z + Tb(X + Y * Z) + Tb(Tb(X + Y + Z)));
    h.off[1] = Tb(X + Y * Z + Tb(X + Y + Z) + Tb(Tb(X * Y + Z)));
    h.off[2] = Tb(X + Y + Z + Tb(Tb(X + Y * Z)) + Tb(X * Y + Z));
    h.stretch[0] = Tb(X + Y + Z + Tb(Tb(Z)) + Tb(Y + Z));
    h.stretch[1] = Tb(Y + Z + Tb(Z) + Tb(Tb(X + Y + Z)));
    h.stretch[2] = Tb(Z + Tb(X + Y + Z) + Tb(Tb(Y + Z)));
    h.value[0] = Tb(X + Tb(Y) + Tb(Tb(Z)));
    h.value[1] = Tb(Y + Tb(Z) + Tb(Tb(X)));
    h.value[2] = Tb(Z + Tb(X) + Tb(Tb(Y)));
    h.radius = Tb(X * Y + Tb(Z + 1111) + Tb(Tb(X - Y)));
    return h;
}

CellHashes Hashes4(uint32_t X, uint32_t Y, uint32_t Z, uint32_t W, int values) {
    CellHashes h;
    uint32_t s = Tb(X) + Tb(Y) + Tb(Z) + Tb(W);
    for (int c = 0; c < 3; c++) {
        h.off[c] = G(c, (X ^ Y) + (W ^ Z), (X + Y * Z) ^ W, X + Y + Z + W, W ^ Tb(Z + Tb(X + Tb(Y))));
        h.stretch[c] = G(c, X ^ Y ^ Z ^ W, (X ^ W) + (Y ^ Z), s, Tb(W + Z + X + Y));
        if (values == 3) h.value[c] = G(c, X, Y, Z, W);
    }
    uint32_t a = (X ^ W) + (Y ^ Z), b = Tb(s), c = Tb(X + Y) + Tb(W + Z), d = (Tb(X) ^ Tb(Y)) + Tb(Z ^ W);
    h.off[3] = G(0, a, b, c, d);
    h.radius = G(1, a, b, c, d);
    if (values == 1) h.value[0] = G(2, a, b, c, d);
    return h;
}

// One octave of the point noise core at q (times the octave scale), component comp.
double RefPointOctave(int dims, int values, const double* q, const PointParams& p, int comp) {
    double v[4];
    int64_t lo[4], hi[4];
    for (int a = 0; a < dims; a++) {
        v[a] = std::clamp(q[a] * 25, -1000000.0, 1000000.0);
        lo[a] = Lo(v[a] - (p.a + p.d));
        hi[a] = Hi(v[a] + p.a);
    }
    double acc = 0;
    const double K = p.d / 32767;
    int64_t c[4] = {};
    // Visits every cell of the box (order only changes rounding).
    std::vector<std::vector<int64_t>> cells;
    for (c[0] = lo[0]; c[0] <= hi[0]; c[0]++)
        for (c[1] = lo[1]; c[1] <= hi[1]; c[1]++)
            for (c[2] = lo[2]; c[2] <= hi[2]; c[2]++)
                for (c[3] = dims == 4 ? lo[3] : 0; c[3] <= (dims == 4 ? hi[3] : 0); c[3]++)
                    cells.push_back({c[0], c[1], c[2], c[3]});
    for (const auto& cell : cells) {
        uint32_t u[4] = {uint32_t(cell[0]), uint32_t(cell[1]), uint32_t(cell[2]), uint32_t(cell[3])};
        CellHashes h = dims == 4     ? Hashes4(u[0], u[1], u[2], u[3], values)
                       : values == 1 ? Hashes3To1(u[0], u[1], u[2])
                                     : Hashes3To3(u[0], u[1], u[2]);
        if (p.shape < 0 || p.shape > 2) {
            Combine(&acc, h.value[comp], p);
            continue;
        }
        std::vector<double> d;
        for (int a = 0; a < dims; a++)
            d.push_back(double(cell[a]) + h.off[a] * K - v[a]);
        if (p.sym) {
            const double sym[3] = {p.sym->x, p.sym->y, p.sym->z};
            for (int a = 0; a < 3; a++)
                d[a] /= dims == 4 && values == 3 ? 1 - h.stretch[a] * sym[a] / 32768.0
                                                 : 1 - h.stretch[a] * sym[a] / 32767.0;
        }
        double U = p.a * (1 - h.radius * p.c / 32767);
        double S = 32767 - h.value[comp] * p.b;
        double out;
        if (RefProfile(d, U, p, S, &out)) Combine(&acc, out, p);
    }
    return acc;
}

double RefPoint(int dims, int values, const KxVECTOR& pt, double w, double factor, double count,
                const PointParams& p, int comp) {
    return RefSum([&](const double* q) { return RefPointOctave(dims, values, q, p, comp); }, pt, w, factor,
                  count);
}

// The library's point noise by form; w is unused in three dimensions.
KxVECTOR CallPoint(int dims, int values, const KxVECTOR& pt, double w, double factor, double count, bool real,
                   const PointParams& p) {
    KxVECTOR r = {0, 0, 0};
    auto whole = int32_t(count);
    if (dims == 3 && values == 1)
        r.x = real ? CPoint3DTo1DNoise(&pt, factor, count, p.a, p.b, p.c, p.d, p.degree, p.additive, p.shape,
                                       p.sym)
                   : KxPoint3DTo1DNoise(&pt, factor, whole, p.a, p.b, p.c, p.d, p.degree, p.additive, p.shape,
                                        p.sym);
    if (dims == 3 && values == 3) {
        if (real)
            CPoint3DTo3DNoise(&r, &pt, factor, count, p.a, p.b, p.c, p.d, p.degree, p.additive, p.shape,
                              p.sym);
        else
            KxPoint3DTo3DNoise(&r, &pt, factor, whole, p.a, p.b, p.c, p.d, p.degree, p.additive, p.shape,
                               p.sym);
    }
    if (dims == 4 && values == 1)
        r.x = real ? CPoint4DTo1DNoise(&pt, w, factor, count, p.a, p.b, p.c, p.d, p.degree, p.additive,
                                       p.shape, p.sym)
                   : KxPoint4DTo1DNoise(&pt, w, factor, whole, p.a, p.b, p.c, p.d, p.degree, p.additive,
                                        p.shape, p.sym);
    if (dims == 4 && values == 3) {
        if (real)
            CPoint4DTo3DNoise(&r, &pt, w, factor, count, p.a, p.b, p.c, p.d, p.degree, p.additive, p.shape,
                              p.sym);
        else
            KxPoint4DTo3DNoise(&r, &pt, w, factor, whole, p.a, p.b, p.c, p.d, p.degree, p.additive, p.shape,
                               p.sym);
    }
    return r;
}

const struct { int dims, values; } pointForms[] = {{3, 1}, {3, 3}, {4, 1}, {4, 3}};

} // namespace

TEST(PointNoise, SingleFeatureOnItsLatticePoint) {
    const KxVECTOR origin = {0, 0, 0};
    EXPECT_EQ(Tb(Tb(0) + Tb(Tb(0)) + Tb(0)), 6818u);
    // Support 0.5 and no jitter: only cell (0, 0, 0) is visited.
    double v = KxPoint3DTo1DNoise(&origin, 2, 1, 0.5, 0.5, 0, 0, 1, 0, 0, nullptr);
    EXPECT_NEAR(v, (32767 - 3409) / 32767.0, 1e-15);
    EXPECT_NEAR(v, 0.8959624012, 1e-10);
    EXPECT_NEAR(KxPoint3DTo1DNoise(&origin, 2, 1, 0.5, 0.5, 0, 0, 1, 0, 3, nullptr), 6818 / 32767.0, 1e-15);
    // The same in four dimensions with the value hash of g2.
    uint32_t s = 4 * Tb(0), a = 0, b = Tb(s), c = 2 * Tb(0), d = Tb(0);
    uint32_t value4 = G(2, a, b, c, d);
    EXPECT_NEAR(KxPoint4DTo1DNoise(&origin, 0, 2, 1, 0.5, 0.5, 0, 0, 1, 0, 0, nullptr),
                (32767 - value4 * 0.5) / 32767.0, 1e-15);
    KxVECTOR r;
    KxPoint4DTo3DNoise(&r, &origin, 0, 2, 1, 0.5, 0, 0, 0, 1, 0, 3, nullptr);
    EXPECT_NEAR(r.x, G(0, 0, 0, 0, 0) / 32767.0, 1e-15);
    EXPECT_NEAR(r.y, G(1, 0, 0, 0, 0) / 32767.0, 1e-15);
    EXPECT_NEAR(r.z, G(2, 0, 0, 0, 0) / 32767.0, 1e-15);
}

TEST(PointNoise, ProfilesByDegreeAndShape) {
    // Scaled point (0.1, 0.2, 0): only the feature at the origin reaches it; amplitude 32767.
    const KxVECTOR p = {0.004, 0.008, 0};
    const double U = 0.5;
    const double r0 = std::sqrt(0.05), r1 = 0.2, V = 0.0017, r2 = std::pow(V, 0.25);
    const struct {
        int32_t shape, degree;
        double expected;
    } cases[] = {
        {0, 1, (U - r0) / U},
        {0, 2, std::sqrt(U * U - 0.05) / U},
        {0, 3, (r0 / U + 1) * (r0 / U - 1) * (r0 / U - 1)},
        {0, 4, std::pow((r0 / U + 1) * (r0 / U - 1), 2)},
        {0, 5, 1},
        {0, 0, 1},
        {1, 1, (U - r1) / U},
        {1, 2, std::sqrt((U - r1) / U)},
        {1, 3, (r1 / U + 1) * (r1 / U - 1) * (r1 / U - 1)},
        {2, 1, (U - r2) / U},
        {2, 2, (std::pow(U, 4) - V) / std::pow(U, 4)},
        {2, 4, std::pow((r2 / U + 1) * (r2 / U - 1), 2)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(KxPoint3DTo1DNoise(&p, 2, 1, U, 0, 0, 0, c.degree, 1, c.shape, nullptr), c.expected,
                    1e-12)
            << c.shape << " " << c.degree;
    // Out of reach: a smaller support.
    EXPECT_EQ(KxPoint3DTo1DNoise(&p, 2, 1, 0.15, 0, 0, 0, 1, 1, 0, nullptr), 0.0);
    EXPECT_EQ(KxPoint3DTo1DNoise(&p, 2, 1, 0.2, 0, 0, 0, 1, 1, 1, nullptr), 0.0);
}

TEST(PointNoise, OtherShapesSumOrPickRawValuesOfEveryVisitedCell) {
    // Scaled (-12.5, 7.5, -2.5) with support 1: cells -13..-12, 7..8, -3..-2 (negative cells
    // exercise the sign-keeping shift).
    const KxVECTOR p = {-0.5, 0.3, -0.1};
    double sum = 0, most = 0;
    for (int64_t i = -13; i <= -12; i++)
        for (int64_t j = 7; j <= 8; j++)
            for (int64_t k = -3; k <= -2; k++) {
                double v = Hashes3To1(uint32_t(i), uint32_t(j), uint32_t(k)).value[0];
                sum += v;
                most = std::max(most, v);
            }
    EXPECT_NEAR(KxPoint3DTo1DNoise(&p, 2, 1, 1.0, 0.9, 0.5, 0, 1, 1, 3, nullptr), sum / 32767, 1e-12);
    EXPECT_NEAR(KxPoint3DTo1DNoise(&p, 2, 1, 1.0, 0.9, 0.5, 0, 1, 0, 7, nullptr), most / 32767, 1e-15);
    EXPECT_GT(sum / 32767, 1.0);
}

TEST(PointNoise, EveryFormMatchesThePlainEvaluation) {
    const KxVECTOR sym = {0.3, -0.4, 0.9};
    const PointParams params[] = {
        {1.0, 0.7, 0.5, 1.0, 1, 1, 0, nullptr}, {1.2, 0.3, 0.2, 0.8, 2, 0, 0, &sym},
        {0.9, 1.0, 0.0, 1.5, 3, 1, 1, &sym},    {1.1, 0.5, 0.9, 0.6, 4, 0, 2, nullptr},
        {0.8, 0.2, 0.4, 1.0, 2, 1, 2, &sym},    {1.0, 0.6, 0.3, 0.5, 9, 1, 1, nullptr},
        {0.7, 0.6, 0.3, 0.5, 1, 1, 5, nullptr},
    };
    const KxVECTOR points[] = {{0.013, -0.027, 0.041}, {-0.31, 0.77, -1.23}, {3.3, 0.0, -0.5}};
    const double ws[] = {0.07, -0.2, 1.3};
    for (const auto& form : pointForms)
        for (size_t n = 0; n < std::size(params); n++)
            for (size_t i = 0; i < std::size(points); i++) {
                const PointParams& p = params[n];
                KxVECTOR whole = CallPoint(form.dims, form.values, points[i], ws[i], 2.0, 2, false, p);
                KxVECTOR real = CallPoint(form.dims, form.values, points[i], ws[i], 1.5, 1.5, true, p);
                for (int c = 0; c < form.values; c++) {
                    EXPECT_NEAR(Component(whole, c),
                                RefPoint(form.dims, form.values, points[i], ws[i], 2.0, 2, p, c), 1e-12)
                        << form.dims << "D to " << form.values << " params " << n << " point " << i << " c "
                        << c;
                    EXPECT_NEAR(Component(real, c),
                                RefPoint(form.dims, form.values, points[i], ws[i], 1.5, 1.5, p, c), 1e-12)
                        << form.dims << "D to " << form.values << " params " << n << " point " << i << " c "
                        << c;
                }
            }
}

TEST(PointNoise, NullAndZeroSymmetryAgree) {
    const KxVECTOR zero = {0, 0, 0}, p = {0.21, -0.13, 0.05};
    for (const auto& form : pointForms) {
        PointParams with = {1.0, 0.5, 0.5, 1.0, 2, 1, 0, &zero}, without = with;
        without.sym = nullptr;
        KxVECTOR a = CallPoint(form.dims, form.values, p, 0.4, 2, 2, false, with);
        KxVECTOR b = CallPoint(form.dims, form.values, p, 0.4, 2, 2, false, without);
        EXPECT_EQ(a.x, b.x) << form.dims << " " << form.values;
        EXPECT_EQ(a.z, b.z) << form.dims << " " << form.values;
    }
}

TEST(PointNoise, MaximumStaysInTheUnitRangeWhileSumsMayExceedIt) {
    uint32_t state[2];
    KxSetRNGSeed(state, 5, 6);
    double largestSum = 0;
    for (int n = 0; n < 60; n++) {
        KxVECTOR p = {KxGetRNGFloat(state) - 0.5, KxGetRNGFloat(state) - 0.5, KxGetRNGFloat(state) - 0.5};
        double w = KxGetRNGFloat(state) - 0.5;
        for (const auto& form : pointForms) {
            PointParams maxp = {1.5, 1.0, 0.3, 1.0, 5, 0, 0, nullptr}, sump = maxp;
            sump.additive = 1;
            KxVECTOR m = CallPoint(form.dims, form.values, p, w, 2, 2, false, maxp);
            KxVECTOR s = CallPoint(form.dims, form.values, p, w, 2, 2, false, sump);
            for (int c = 0; c < form.values; c++) {
                ASSERT_GE(Component(m, c), 0.0);
                ASSERT_LE(Component(m, c), 1.0);
                ASSERT_GE(Component(s, c), Component(m, c) - 1e-15);
                largestSum = std::max(largestSum, Component(s, c));
            }
        }
    }
    EXPECT_GT(largestSum, 1.0);
}

TEST(PointNoise, ZeroSupportReachesNothingAndNoOctavesGiveNaN) {
    const KxVECTOR p = {0.1, 0.2, 0.3};
    for (const auto& form : pointForms)
        for (int32_t shape : {0, 1, 2}) {
            PointParams zero = {0.0, 0.5, 0.0, 1.0, 1, 1, shape, nullptr};
            EXPECT_EQ(CallPoint(form.dims, form.values, p, 0.2, 2, 1, false, zero).x, 0.0);
            EXPECT_TRUE(std::isnan(CallPoint(form.dims, form.values, p, 0.2, 2, 0, false, zero).x));
            EXPECT_TRUE(std::isnan(CallPoint(form.dims, form.values, p, 0.2, 2, 0.0, true, zero).x));
        }
}

TEST(PointNoise, HugeCoordinatesAreClampedToABoundedSearch) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const KxVECTOR points[] = {{1e300, -1e300, 5}, {nan, 0, 0}};
    for (const auto& form : pointForms)
        for (const KxVECTOR& p : points) {
            PointParams params = {1.0, 0.5, 0.5, 1.0, 1, 0, 0, nullptr};
            KxVECTOR r = CallPoint(form.dims, form.values, p, -1e300, 2, 2, false, params);
            EXPECT_GE(r.x, 0.0);
            EXPECT_LE(r.x, 1.0);
        }
}
