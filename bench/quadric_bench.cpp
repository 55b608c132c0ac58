// Quadric and plane surfaces: ns per hit message (general, camera, axis and shadow rays) on a fixed set of
// random rays of which about half hit, beside a plain closed-form test of the same shape. Shadow rays
// accept at once; no trims.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

namespace {

intptr_t qdrbenchAccept(void* surface, void*, KxRay*) {
    return reinterpret_cast<intptr_t>(surface);
}

KxApp* qdrbenchApp() {
    static KxApp* app = [] {
        KxApp* a = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterSurfaceBallClass(a);
        KxRegisterSurfacePlaneClass(a);
        KxRegisterSurfaceEllipsoidClass(a);
        KxRegisterSurfaceCylinderClass(a);
        KxRegisterSurfaceConeClass(a);
        KxRegisterSurfaceHyperbolClass(a);
        return a;
    }();
    return app;
}

constexpr int32_t qdrbenchRayCount = 1024;
const KxVECTOR qdrbenchCentre{0.3, -0.2, 10};
const KxVECTOR qdrbenchLight{4, 3, -2};

enum QdrBenchKind { qdrbenchGeneral, qdrbenchCamera, qdrbenchAxis, qdrbenchShadow };

// General quadric x.(M x) + 2 q.x + c = 0 with symmetric M, for the plain test.
struct QdrBenchQuadric {
    double m[3][3];
    KxVECTOR q;
    double c;
};

// The quadric of a shape at centre k with unit axis a: |w|^2 s0 + (a.w)^2 s1 + s2 = 0 for w = x - k.
QdrBenchQuadric qdrbenchRound(const KxVECTOR& k, const KxVECTOR& a, double s0, double s1, double s2) {
    QdrBenchQuadric r{};
    double av[3] = {a.x, a.y, a.z}, kv[3] = {k.x, k.y, k.z};
    for (int32_t i = 0; i < 3; i++)
        for (int32_t j = 0; j < 3; j++)
            r.m[i][j] = (i == j ? s0 : 0) + s1 * av[i] * av[j];
    double mk[3];
    for (int32_t i = 0; i < 3; i++)
        mk[i] = r.m[i][0] * kv[0] + r.m[i][1] * kv[1] + r.m[i][2] * kv[2];
    r.q = {-mk[0], -mk[1], -mk[2]};
    r.c = mk[0] * kv[0] + mk[1] * kv[1] + mk[2] * kv[2] + s2;
    return r;
}

// The plain test: nearest root in front of the origin.
inline bool qdrbenchPlainQuadric(const QdrBenchQuadric& f, const KxVECTOR& o, const KxVECTOR& d, double* t) {
    double md[3], mo[3];
    const double dv[3] = {d.x, d.y, d.z}, ov[3] = {o.x, o.y, o.z};
    for (int32_t i = 0; i < 3; i++) {
        md[i] = f.m[i][0] * dv[0] + f.m[i][1] * dv[1] + f.m[i][2] * dv[2];
        mo[i] = f.m[i][0] * ov[0] + f.m[i][1] * ov[1] + f.m[i][2] * ov[2];
    }
    double a = md[0] * dv[0] + md[1] * dv[1] + md[2] * dv[2];
    double b = md[0] * ov[0] + md[1] * ov[1] + md[2] * ov[2] + f.q.x * d.x + f.q.y * d.y + f.q.z * d.z;
    double c = mo[0] * ov[0] + mo[1] * ov[1] + mo[2] * ov[2] + 2 * (f.q.x * o.x + f.q.y * o.y + f.q.z * o.z) + f.c;
    if (a == 0) return false;
    double disc = b * b - a * c;
    if (disc <= 0) return false;
    double s = std::sqrt(disc), r1 = (-b - s) / a, r2 = (-b + s) / a;
    if (r1 > r2) std::swap(r1, r2);
    *t = r1 > 0 ? r1 : r2;
    return *t > 0;
}

inline bool qdrbenchPlainSphere(const KxVECTOR& c, double r2, const KxVECTOR& o, const KxVECTOR& d, double* t) {
    KxVECTOR l{c.x - o.x, c.y - o.y, c.z - o.z};
    double b = l.x * d.x + l.y * d.y + l.z * d.z;
    double disc = b * b - (l.x * l.x + l.y * l.y + l.z * l.z - r2);
    if (disc <= 0) return false;
    double h = std::sqrt(disc);
    *t = b - h > 0 ? b - h : b + h;
    return *t > 0;
}

inline bool qdrbenchPlainPlane(const KxVECTOR& n, double dd, const KxVECTOR& o, const KxVECTOR& d, double* t) {
    double nd = n.x * d.x + n.y * d.y + n.z * d.z;
    if (std::fabs(nd) < 1e-7) return false;
    *t = (dd - (n.x * o.x + n.y * o.y + n.z * o.z)) / nd;
    return *t > 0;
}

// The rays of one kind towards targets in a box around the shape.
struct QdrBenchRays {
    std::vector<KxVECTOR> origins, dirs;
    QdrBenchRays(QdrBenchKind kind, double spread) {
        std::mt19937 rng(407);
        std::uniform_real_distribution<double> u(-spread, spread), g(-6, 6);
        for (int32_t i = 0; i < qdrbenchRayCount; i++) {
            KxVECTOR t{qdrbenchCentre.x + u(rng), qdrbenchCentre.y + u(rng), qdrbenchCentre.z + u(rng)};
            KxVECTOR o{0, 0, 0};
            if (kind == qdrbenchAxis) {
                origins.push_back({t.x, t.y, 0});
                dirs.push_back({0, 0, 1});
                continue;
            }
            if (kind == qdrbenchGeneral) o = {g(rng), g(rng), g(rng) - 4};
            if (kind == qdrbenchShadow) o = qdrbenchLight;
            KxVECTOR d{t.x - o.x, t.y - o.y, t.z - o.z};
            double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            origins.push_back(o);
            dirs.push_back({d.x / l, d.y / l, d.z / l});
        }
    }
};

uint32_t qdrbenchMessage(QdrBenchKind kind) {
    switch (kind) {
    case qdrbenchCamera: return KxSURFM_RAYHITOPT;
    case qdrbenchAxis: return KxSURFM_AXHITOPT;
    case qdrbenchShadow: return KxSURFM_LIGHTHITOPT;
    default: return KxSURFM_RAYHIT;
    }
}

// ns per hit message of one surface in one variant.
void qdrbenchMessageRun(benchmark::State& state, uint32_t clid, void* surface, QdrBenchKind kind, double spread) {
    QdrBenchRays rays(kind, spread);
    int32_t hitSize = 0, size = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hitSize, KxTAG_END);
    std::vector<char> hits[2] = {std::vector<char>(size_t(hitSize)), std::vector<char>(size_t(hitSize))};
    KxRay ray{};
    ray.best = reinterpret_cast<KxRayHit*>(hits[0].data());
    ray.scratch = reinterpret_cast<KxRayHit*>(hits[1].data());
    ray.accept = qdrbenchAccept;
    uint32_t sizeAttr = kind == qdrbenchCamera   ? KxSURFA_PosDataSize
                        : kind == qdrbenchAxis   ? KxSURFA_AxDataSize
                        : kind == qdrbenchShadow ? KxSURFA_ShadowDataSize
                                                 : 0;
    uint32_t init = kind == qdrbenchCamera   ? KxSURFM_INITPOSDATA
                    : kind == qdrbenchAxis   ? KxSURFM_INITAXDATA
                    : kind == qdrbenchShadow ? KxSURFM_INITSHADOWDATA
                                             : 0;
    std::vector<double> block(64, 0.0);
    if (sizeAttr) {
        KxGetClassAttrs(clid, sizeAttr, &size, KxTAG_END);
        block.assign(size_t(size) / 8 + 1, 0.0);
        KxVECTOR pos = kind == qdrbenchShadow ? qdrbenchLight : KxVECTOR{0, 0, 0};
        int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&pos), 0, 0};
        KxSendMsgA3(surface, init, 0, reinterpret_cast<intptr_t>(block.data()), tags);
    }
    uint32_t method = qdrbenchMessage(kind);
    auto data = reinterpret_cast<intptr_t>(block.data());
    int64_t found = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < qdrbenchRayCount; i++) {
            ray.origin = rays.origins[size_t(i)];
            ray.dir = rays.dirs[size_t(i)];
            ray.best->dist = 1e30;
            found += KxSendMsgA3(surface, method, sizeAttr ? data : 0, 0, &ray) != 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["hit%"] = 100.0 * double(found) / double(state.iterations() * qdrbenchRayCount);
    state.counters["ns/ray"] = benchmark::Counter(double(state.iterations() * qdrbenchRayCount),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Plain> void qdrbenchPlainRun(benchmark::State& state, QdrBenchKind kind, double spread, Plain plain) {
    QdrBenchRays rays(kind, spread);
    int64_t found = 0;
    double t = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < qdrbenchRayCount; i++) {
            found += plain(rays.origins[size_t(i)], rays.dirs[size_t(i)], &t);
            benchmark::DoNotOptimize(t);
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["hit%"] = 100.0 * double(found) / double(state.iterations() * qdrbenchRayCount);
    state.counters["ns/ray"] = benchmark::Counter(double(state.iterations() * qdrbenchRayCount),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- shapes ----

const KxVECTOR qdrbenchAxisDir{0.48, -0.6, 0.64};

void* qdrbenchSphere() {
    static void* s = [] {
        qdrbenchApp();
        double r = 1.5;
        return KxObjectCreate(KxCLID_SBALL, KxSBALLA_Center, &qdrbenchCentre, KxSBALLA_R, &r, KxTAG_END);
    }();
    return s;
}
void* qdrbenchPlane() {
    static void* s = [] {
        qdrbenchApp();
        KxVECTOR n = qdrbenchAxisDir;
        return KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &qdrbenchCentre, KxSPLANEA_Normal, &n, KxTAG_END);
    }();
    return s;
}
void* qdrbenchEllipsoid() {
    static void* s = [] {
        qdrbenchApp();
        double r = 1.2;
        KxVECTOR a{2 * qdrbenchAxisDir.x, 2 * qdrbenchAxisDir.y, 2 * qdrbenchAxisDir.z};
        return KxObjectCreate(KxCLID_SELLIPSOID, KxSELLA_Center, &qdrbenchCentre, KxSELLA_A, &a, KxSELLA_R, &r,
                              KxTAG_END);
    }();
    return s;
}
void* qdrbenchCylinder() {
    static void* s = [] {
        qdrbenchApp();
        double r = 1;
        KxVECTOR a = qdrbenchAxisDir;
        return KxObjectCreate(KxCLID_SCYLINDER, KxSCYLA_Center, &qdrbenchCentre, KxSCYLA_A, &a, KxSCYLA_R, &r,
                              KxTAG_END);
    }();
    return s;
}
void* qdrbenchCone() {
    static void* s = [] {
        qdrbenchApp();
        double x = 0.5;
        KxVECTOR a = qdrbenchAxisDir;
        return KxObjectCreate(KxCLID_SCONE, KxSCONEA_Center, &qdrbenchCentre, KxSCONEA_A, &a, KxSCONEA_R, &x,
                              KxTAG_END);
    }();
    return s;
}
void* qdrbenchHyperboloid() {
    static void* s = [] {
        qdrbenchApp();
        double r = 1;
        KxVECTOR a = qdrbenchAxisDir;
        return KxObjectCreate(KxCLID_SHYPERBOL, KxSHYPA_Center, &qdrbenchCentre, KxSHYPA_A, &a, KxSHYPA_R, &r,
                              KxTAG_END);
    }();
    return s;
}

const KxVECTOR qdrbenchA = qdrbenchAxisDir;

void BM_QuadricSphere(benchmark::State& s) {
    qdrbenchMessageRun(s, KxCLID_SBALL, qdrbenchSphere(), QdrBenchKind(s.range(0)), 2.2);
}
void BM_QuadricSpherePlain(benchmark::State& s) {
    qdrbenchPlainRun(s, QdrBenchKind(s.range(0)), 2.2, [](const KxVECTOR& o, const KxVECTOR& d, double* t) {
        return qdrbenchPlainSphere(qdrbenchCentre, 2.25, o, d, t);
    });
}
void BM_QuadricPlane(benchmark::State& s) {
    qdrbenchMessageRun(s, KxCLID_SPLANE, qdrbenchPlane(), QdrBenchKind(s.range(0)), 2.2);
}
void BM_QuadricPlanePlain(benchmark::State& s) {
    double dd = qdrbenchA.x * qdrbenchCentre.x + qdrbenchA.y * qdrbenchCentre.y + qdrbenchA.z * qdrbenchCentre.z;
    qdrbenchPlainRun(s, QdrBenchKind(s.range(0)), 2.2, [dd](const KxVECTOR& o, const KxVECTOR& d, double* t) {
        return qdrbenchPlainPlane(qdrbenchA, dd, o, d, t);
    });
}
void BM_QuadricEllipsoid(benchmark::State& s) {
    qdrbenchMessageRun(s, KxCLID_SELLIPSOID, qdrbenchEllipsoid(), QdrBenchKind(s.range(0)), 2.2);
}
void BM_QuadricEllipsoidPlain(benchmark::State& s) {
    // A^2 (|w|^2 - R^2) + (R^2 - A^2)(a.w)^2
    static const QdrBenchQuadric f = qdrbenchRound(qdrbenchCentre, qdrbenchA, 4, 1.44 - 4, -4 * 1.44);
    qdrbenchPlainRun(s, QdrBenchKind(s.range(0)), 2.2,
                     [](const KxVECTOR& o, const KxVECTOR& d, double* t) { return qdrbenchPlainQuadric(f, o, d, t); });
}
void BM_QuadricCylinder(benchmark::State& s) {
    qdrbenchMessageRun(s, KxCLID_SCYLINDER, qdrbenchCylinder(), QdrBenchKind(s.range(0)), 2.2);
}
void BM_QuadricCylinderPlain(benchmark::State& s) {
    static const QdrBenchQuadric f = qdrbenchRound(qdrbenchCentre, qdrbenchA, 1, -1, -1);
    qdrbenchPlainRun(s, QdrBenchKind(s.range(0)), 2.2,
                     [](const KxVECTOR& o, const KxVECTOR& d, double* t) { return qdrbenchPlainQuadric(f, o, d, t); });
}
void BM_QuadricCone(benchmark::State& s) {
    qdrbenchMessageRun(s, KxCLID_SCONE, qdrbenchCone(), QdrBenchKind(s.range(0)), 2.2);
}
void BM_QuadricConePlain(benchmark::State& s) {
    static const QdrBenchQuadric f = qdrbenchRound(qdrbenchCentre, qdrbenchA, 1, -1.25, 0);
    qdrbenchPlainRun(s, QdrBenchKind(s.range(0)), 2.2,
                     [](const KxVECTOR& o, const KxVECTOR& d, double* t) { return qdrbenchPlainQuadric(f, o, d, t); });
}
void BM_QuadricHyperboloid(benchmark::State& s) {
    qdrbenchMessageRun(s, KxCLID_SHYPERBOL, qdrbenchHyperboloid(), QdrBenchKind(s.range(0)), 2.2);
}
void BM_QuadricHyperboloidPlain(benchmark::State& s) {
    // k (a.w)^2 - A^2 (|w|^2 - R^2) with A = R = 1, k = 2
    static const QdrBenchQuadric f = qdrbenchRound(qdrbenchCentre, qdrbenchA, -1, 2, 1);
    qdrbenchPlainRun(s, QdrBenchKind(s.range(0)), 2.2,
                     [](const KxVECTOR& o, const KxVECTOR& d, double* t) { return qdrbenchPlainQuadric(f, o, d, t); });
}

// Argument: 0 general, 1 camera, 2 axis, 3 shadow rays.
#define QDRBENCH_KINDS ->DenseRange(0, 3)
BENCHMARK(BM_QuadricSphere) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricSpherePlain) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricPlane) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricPlanePlain) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricEllipsoid) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricEllipsoidPlain) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricCylinder) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricCylinderPlain) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricCone) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricConePlain) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricHyperboloid) QDRBENCH_KINDS;
BENCHMARK(BM_QuadricHyperboloidPlain) QDRBENCH_KINDS;
#undef QDRBENCH_KINDS

} // namespace
