// Surface classes: ns per hit message on a fixed set of random rays of which about half hit, beside a plain
// closed-form test of the same shape. Shadow rays accept at once; no trims.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kx/kxrtshellids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

namespace {

intptr_t surfbenchAccept(void* surface, void*, KxRay*) { return reinterpret_cast<intptr_t>(surface); }

KxApp* surfbenchApp() {
    static KxApp* app = [] {
        KxApp* a = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterSurfaceTriangleClass(a);
        KxSComTriSetApp(a);
        KxRegisterSComTriClass();
        KxRegisterSurfaceBilinearClass(a);
        KxRegisterSurfaceQuadClass(a);
        return a;
    }();
    return app;
}

constexpr int32_t surfbenchRayCount = 1024;

// One ray record with its hit buffers, and the fixed rays.
struct SurfBenchRays {
    KxRay ray{};
    std::vector<char> hits[2];
    std::vector<KxVECTOR> origins, dirs;

    SurfBenchRays() {
        surfbenchApp();
        int32_t size = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &size, KxTAG_END);
        hits[0].assign(size_t(size), 0);
        hits[1].assign(size_t(size), 0);
        ray.best = reinterpret_cast<KxRayHit*>(hits[0].data());
        ray.scratch = reinterpret_cast<KxRayHit*>(hits[1].data());
        ray.accept = surfbenchAccept;
        ray.deriveStep = 1e-8;
    }
    // Rays from origin (or from random points near it) towards random targets in the box around the shape.
    void aimAt(KxVECTOR origin, double spread, KxVECTOR lo, KxVECTOR hi, bool axis) {
        std::mt19937 rng(406);
        std::uniform_real_distribution<double> u(0, 1), s(-spread, spread);
        origins.clear();
        dirs.clear();
        for (int32_t i = 0; i < surfbenchRayCount; i++) {
            KxVECTOR t{lo.x + (hi.x - lo.x) * u(rng), lo.y + (hi.y - lo.y) * u(rng), lo.z + (hi.z - lo.z) * u(rng)};
            if (axis) {
                origins.push_back({t.x, t.y, 0});
                dirs.push_back({0, 0, 1});
                continue;
            }
            KxVECTOR o{origin.x + s(rng), origin.y + s(rng), origin.z + s(rng)};
            KxVECTOR d{t.x - o.x, t.y - o.y, t.z - o.z};
            double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            origins.push_back(o);
            dirs.push_back({d.x / l, d.y / l, d.z / l});
        }
    }
    KxRay* next(int32_t i) {
        ray.origin = origins[size_t(i)];
        ray.dir = dirs[size_t(i)];
        ray.best->dist = 1e30;
        ray.minDist = 0;
        ray.axesValid = 0;
        return &ray;
    }
};

// ---- plain closed-form tests ----

inline double surfbenchDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline KxVECTOR surfbenchCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The usual barycentric ray-triangle test.
inline bool surfbenchTriangle(const KxVECTOR& o, const KxVECTOR& d, const KxVECTOR v[3], double* t) {
    KxVECTOR e1{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
    KxVECTOR e2{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
    KxVECTOR p = surfbenchCross(d, e2);
    double det = surfbenchDot(e1, p);
    if (std::fabs(det) < 1e-14) return false;
    double inv = 1 / det;
    KxVECTOR s{o.x - v[0].x, o.y - v[0].y, o.z - v[0].z};
    double u = surfbenchDot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    KxVECTOR q = surfbenchCross(s, e1);
    double w = surfbenchDot(d, q) * inv;
    if (w < 0 || u + w > 1) return false;
    *t = surfbenchDot(e2, q) * inv;
    return *t > 0;
}

// Ray against a bilinear patch: two planes through the ray and a quadratic in u.
inline bool surfbenchBilinear(const KxVECTOR& o, const KxVECTOR& d, const KxVECTOR p[4], double* t) {
    KxVECTOR a = std::fabs(d.x) > 0.5 ? KxVECTOR{0, 1, 0} : KxVECTOR{1, 0, 0};
    KxVECTOR m1 = surfbenchCross(d, a);
    KxVECTOR m2 = surfbenchCross(d, m1);
    KxVECTOR x{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    KxVECTOR y{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    KxVECTOR z{p[0].x - p[1].x - p[2].x + p[3].x, p[0].y - p[1].y - p[2].y + p[3].y, p[0].z - p[1].z - p[2].z + p[3].z};
    KxVECTOR w{o.x - p[0].x, o.y - p[0].y, o.z - p[0].z};
    double a1 = surfbenchDot(z, m1), b1 = surfbenchDot(x, m1), c1 = surfbenchDot(y, m1), d1 = surfbenchDot(w, m1);
    double a2 = surfbenchDot(z, m2), b2 = surfbenchDot(x, m2), c2 = surfbenchDot(y, m2), d2 = surfbenchDot(w, m2);
    double al = a1 * b2 - a2 * b1, be = d1 * a2 - d2 * a1 + c1 * b2 - c2 * b1, ga = d1 * c2 - d2 * c1;
    double roots[2];
    int32_t n = 0;
    if (std::fabs(al) > 1e-14) {
        double disc = be * be - 4 * al * ga;
        if (disc < 0) return false;
        double s = std::sqrt(disc);
        roots[n++] = (-be - s) / (2 * al);
        roots[n++] = (-be + s) / (2 * al);
    } else if (be != 0) {
        roots[n++] = -ga / be;
    }
    bool found = false;
    for (int32_t i = 0; i < n; i++) {
        double u = roots[i];
        if (u < 0 || u > 1) continue;
        double den = c1 + u * a1;
        if (std::fabs(den) < 1e-14) continue;
        double v = (d1 - u * b1) / den;
        if (v < 0 || v > 1) continue;
        KxVECTOR q{p[0].x + u * x.x + v * y.x + u * v * z.x, p[0].y + u * x.y + v * y.y + u * v * z.y,
                   p[0].z + u * x.z + v * y.z + u * v * z.z};
        double tt = surfbenchDot({q.x - o.x, q.y - o.y, q.z - o.z}, d);
        if (tt > 0 && (!found || tt < *t)) *t = tt, found = true;
    }
    return found;
}

// Ray against a square facing +z at m with half side h.
inline bool surfbenchSquare(const KxVECTOR& o, const KxVECTOR& d, const KxVECTOR& m, double h, double* t) {
    if (d.z == 0) return false;
    *t = (m.z - o.z) / d.z;
    if (*t <= 0) return false;
    double a = o.x + *t * d.x - m.x, b = o.y + *t * d.y - m.y;
    return a >= -h && a <= h && b >= -h && b <= h;
}

// ---- shapes ----

const KxVECTOR surfbenchTri[3] = {{-1, -1, 5}, {1.2, -0.8, 5.5}, {-0.7, 1.1, 4.6}};
const KxVECTOR surfbenchPatch[4] = {{-1, -1, 5}, {1, -1, 5.4}, {-1, 1, 4.8}, {1, 1, 5.9}};

// The views of a shape: which rays and which view data block a variant takes.
enum SurfBenchKind { surfbenchGeneral, surfbenchCamera, surfbenchAxis, surfbenchShadow };

const KxVECTOR surfbenchLight{0.3, -0.2, -2};

// Targets in a box around the shape sized so that about half of the rays hit.
void surfbenchAim(SurfBenchRays& r, SurfBenchKind kind, KxVECTOR lo, KxVECTOR hi) {
    switch (kind) {
    case surfbenchGeneral: r.aimAt({0.5, 0.5, -1}, 1, lo, hi, false); break;
    case surfbenchCamera: r.aimAt({0, 0, 0}, 0, lo, hi, false); break;
    case surfbenchAxis: r.aimAt({0, 0, 0}, 0, lo, hi, true); break;
    case surfbenchShadow: r.aimAt(surfbenchLight, 0, lo, hi, false); break;
    }
}

struct SurfBenchBox {
    KxVECTOR lo, hi;
};
const SurfBenchBox surfbenchTriBox{{-1, -1, 5}, {1.2, 1.1, 5.1}};
const SurfBenchBox surfbenchPatchBox{{-1.45, -1.45, 5}, {1.45, 1.45, 5.1}};
const SurfBenchBox surfbenchSquareBox{{-1.42, -1.42, 5}, {1.42, 1.42, 5}};

uint32_t surfbenchMessage(SurfBenchKind kind) {
    switch (kind) {
    case surfbenchCamera: return KxSURFM_RAYHITOPT;
    case surfbenchAxis: return KxSURFM_AXHITOPT;
    case surfbenchShadow: return KxSURFM_LIGHTHITOPT;
    default: return KxSURFM_RAYHIT;
    }
}

// ns per hit message of one surface in one variant. With shared axes the ray's frame is made once per ray
// beforehand, as when a ray meets several surfaces.
void surfbenchRun(benchmark::State& state, void* surface, const SurfBenchBox& box, SurfBenchKind kind,
                  bool sharedAxes = false) {
    SurfBenchRays r;
    surfbenchAim(r, kind, box.lo, box.hi);
    std::vector<KxVECTOR> axes;
    for (int32_t i = 0; sharedAxes && i < surfbenchRayCount; i++) {
        KxRay* ray = r.next(i);
        KxSurfPlaneAxes(ray);
        axes.push_back(ray->axisU);
        axes.push_back(ray->axisV);
    }
    std::vector<double> block(64, 0.0);
    KxVECTOR light = surfbenchLight;
    int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&light), 0, 0};
    if (kind == surfbenchAxis) KxSendMsgA3(surface, KxSURFM_INITAXDATA, 0, reinterpret_cast<intptr_t>(block.data()), tags);
    if (kind == surfbenchShadow)
        KxSendMsgA3(surface, KxSURFM_INITSHADOWDATA, 0, reinterpret_cast<intptr_t>(block.data()), tags);
    uint32_t method = surfbenchMessage(kind);
    intptr_t data = reinterpret_cast<intptr_t>(block.data());
    int64_t hits = 0;
    int32_t i = 0;
    for (auto _ : state) {
        KxRay* ray = r.next(i);
        if (sharedAxes) {
            ray->axisU = axes[size_t(2 * i)];
            ray->axisV = axes[size_t(2 * i + 1)];
            ray->axesValid = 1;
        }
        hits += KxSendMsgA3(surface, method, data, 0, ray) != 0;
        i = (i + 1) & (surfbenchRayCount - 1);
    }
    state.counters["hitRate"] = double(hits) / double(state.iterations());
}

void* surfbenchTriangleObject() {
    static void* tri = [] {
        surfbenchApp();
        return KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, surfbenchTri, KxTAG_END);
    }();
    return tri;
}

void* surfbenchComTriObject() {
    static KxVECTOR corners[3] = {surfbenchTri[0], surfbenchTri[1], surfbenchTri[2]};
    static void* tri = [] {
        surfbenchApp();
        return KxObjectCreate(KxCLID_SCOMTRI, KxSCOMTRIA_VertexA, &corners[0], KxSCOMTRIA_VertexB, &corners[1],
                              KxSCOMTRIA_VertexC, &corners[2], KxTAG_END);
    }();
    return tri;
}

void* surfbenchPatchObject() {
    static void* patch = [] {
        surfbenchApp();
        return KxObjectCreate(KxCLID_SBILINEAR, KxSBILIA_Points, surfbenchPatch, KxTAG_END);
    }();
    return patch;
}

void* surfbenchQuadObject() {
    static void* quad = [] {
        surfbenchApp();
        KxVECTOR m{0, 0, 5}, hor{1, 0, 0}, ver{0, 1, 0}, dir{0, 0, 1};
        double h = 1;
        void* q = KxObjectCreate(KxCLID_SQUAD, KxSQUADA_Center, &m, KxSQUADA_Size, &h, KxTAG_END);
        KxSendMsg(q, KxSURFM_CAMERAINFO, KxSURFA_Hor, &hor, KxSURFA_Ver, &ver, KxSURFA_Dir, &dir, KxTAG_END);
        return q;
    }();
    return quad;
}

void BM_SurfTriangle(benchmark::State& state) {
    surfbenchRun(state, surfbenchTriangleObject(), surfbenchTriBox, SurfBenchKind(state.range(0)));
}
void BM_SurfComTriangle(benchmark::State& state) {
    surfbenchRun(state, surfbenchComTriObject(), surfbenchTriBox, SurfBenchKind(state.range(0)));
}
void BM_SurfComTriangleSharedAxes(benchmark::State& state) {
    surfbenchRun(state, surfbenchComTriObject(), surfbenchTriBox, SurfBenchKind(state.range(0)), true);
}
void BM_SurfBilinear(benchmark::State& state) {
    surfbenchRun(state, surfbenchPatchObject(), surfbenchPatchBox, SurfBenchKind(state.range(0)));
}
void BM_SurfBilinearSharedAxes(benchmark::State& state) {
    surfbenchRun(state, surfbenchPatchObject(), surfbenchPatchBox, SurfBenchKind(state.range(0)), true);
}
void BM_SurfQuad(benchmark::State& state) {
    surfbenchRun(state, surfbenchQuadObject(), surfbenchSquareBox, SurfBenchKind(state.range(0)));
}

// The floor: a message the quad answers at once, with no work.
void BM_SurfMessageFloor(benchmark::State& state) {
    void* q = surfbenchQuadObject();
    int64_t sum = 0;
    for (auto _ : state)
        sum += KxSendMsgA3(q, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr);
    benchmark::DoNotOptimize(sum);
}

// Plain tests on the same rays.
template <class Test>
void surfbenchPlain(benchmark::State& state, const SurfBenchBox& box, SurfBenchKind kind, Test test) {
    SurfBenchRays r;
    surfbenchAim(r, kind, box.lo, box.hi);
    int64_t hits = 0;
    int32_t i = 0;
    for (auto _ : state) {
        double t = 0;
        hits += test(r.origins[size_t(i)], r.dirs[size_t(i)], &t);
        benchmark::DoNotOptimize(t);
        i = (i + 1) & (surfbenchRayCount - 1);
    }
    state.counters["hitRate"] = double(hits) / double(state.iterations());
}

void BM_PlainTriangle(benchmark::State& state) {
    surfbenchPlain(state, surfbenchTriBox, SurfBenchKind(state.range(0)), [](const KxVECTOR& o, const KxVECTOR& d, double* t) {
        return surfbenchTriangle(o, d, surfbenchTri, t);
    });
}
void BM_PlainBilinear(benchmark::State& state) {
    surfbenchPlain(state, surfbenchPatchBox, SurfBenchKind(state.range(0)), [](const KxVECTOR& o, const KxVECTOR& d, double* t) {
        return surfbenchBilinear(o, d, surfbenchPatch, t);
    });
}
void BM_PlainSquare(benchmark::State& state) {
    surfbenchPlain(state, surfbenchSquareBox, SurfBenchKind(state.range(0)), [](const KxVECTOR& o, const KxVECTOR& d, double* t) {
        return surfbenchSquare(o, d, {0, 0, 5}, 1, t);
    });
}

// Arguments: 0 general, 1 camera, 2 axis, 3 shadow.
BENCHMARK(BM_SurfMessageFloor);
BENCHMARK(BM_SurfTriangle)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_SurfComTriangle)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_SurfComTriangleSharedAxes)->Arg(0)->Arg(1)->Arg(3);
BENCHMARK(BM_PlainTriangle)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_SurfBilinear)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_SurfBilinearSharedAxes)->Arg(0)->Arg(1)->Arg(3);
BENCHMARK(BM_PlainBilinear)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_SurfQuad)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_PlainSquare)->Arg(0)->Arg(1)->Arg(2)->Arg(3);


// ---- cubic patch (patches) ----

// A wavy bicubic patch over [-1.5, 1.5]^2 at height 5, its cache and the 288 triangles of its finest nets.
const KxVECTOR* surfbenchCubicNet() {
    static KxVECTOR p[16];
    static bool made = [] {
        for (int32_t i = 0; i < 4; i++)
            for (int32_t j = 0; j < 4; j++)
                p[4 * i + j] = {-1.5 + j, -1.5 + i, 5 + 0.4 * std::sin(1.7 * i + 2.3 * j)};
        return true;
    }();
    (void)made;
    return p;
}

KxVECTOR surfbenchMid(const KxVECTOR& a, const KxVECTOR& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

void surfbenchHalve(const KxVECTOR* in, int32_t stride, bool upper, KxVECTOR* out) {
    KxVECTOR l1 = surfbenchMid(in[0], in[stride]), m = surfbenchMid(in[stride], in[2 * stride]),
             r2 = surfbenchMid(in[2 * stride], in[3 * stride]);
    KxVECTOR l2 = surfbenchMid(l1, m), r1 = surfbenchMid(m, r2), q = surfbenchMid(l2, r1);
    KxVECTOR lo[4] = {in[0], l1, l2, q}, hi[4] = {q, r1, r2, in[3 * stride]};
    for (int32_t k = 0; k < 4; k++)
        out[k * stride] = upper ? hi[k] : lo[k];
}

const std::vector<KxVECTOR>& surfbenchCubicTriangles() {
    static std::vector<KxVECTOR> tris = [] {
        std::vector<KxVECTOR> t;
        for (int32_t iv = 0; iv < 4; iv++) {
            for (int32_t iu = 0; iu < 4; iu++) {
                KxVECTOR a[16], b[16];
                for (int32_t k = 0; k < 16; k++)
                    a[k] = surfbenchCubicNet()[k];
                for (int32_t level = 0; level < 2; level++) {
                    bool up = level == 0 ? iu >= 2 : (iu & 1), vp = level == 0 ? iv >= 2 : (iv & 1);
                    for (int32_t r = 0; r < 4; r++)
                        surfbenchHalve(a + 4 * r, 1, up, b + 4 * r);
                    for (int32_t c = 0; c < 4; c++)
                        surfbenchHalve(b + c, 4, vp, a + c);
                }
                for (int32_t i = 0; i < 3; i++)
                    for (int32_t j = 0; j < 3; j++)
                        t.insert(t.end(), {a[4 * i + j], a[4 * i + j + 1], a[4 * i + j + 5], a[4 * i + j],
                                           a[4 * i + j + 4], a[4 * i + j + 5]});
            }
        }
        return t;
    }();
    return tris;
}

void* surfbenchCubicObject() {
    static void* patch = [] {
        surfbenchApp();
        KxRegisterSurfaceCubicSplineClass(surfbenchApp());
        double zero = 0, one = 1;
        return KxObjectCreate(KxCLID_SCUBICBSPLINE, KxSBS3A_Points, surfbenchCubicNet(), KxSBS3A_UOffset, &zero,
                              KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one, KxSBS3A_VScale, &one,
                              KxFRSURFA_CacheIndexCount, 1, KxTAG_END);
    }();
    return patch;
}

const SurfBenchBox surfbenchCubicBox{{-2.1, -2.1, 4.6}, {2.1, 2.1, 5.4}};

// Warm cache: the rays run once before timing, so the patch's tree is built.
void BM_SurfCubicPatchWarm(benchmark::State& state) {
    void* surface = surfbenchCubicObject();
    uint32_t list[] = {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_RAYHITOPTM, KxSURFM_AXHITOPT, KxSURFM_LIGHTHIT,
                       KxSURFM_LIGHTHITOPT, 0};
    int64_t none[] = {0, 0};
    static void** caches = reinterpret_cast<void**>(
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, 4, reinterpret_cast<intptr_t>(list), none));
    SurfBenchRays r;
    auto kind = SurfBenchKind(state.range(0));
    surfbenchAim(r, kind, surfbenchCubicBox.lo, surfbenchCubicBox.hi);
    r.ray.caches = caches;
    uint32_t method = surfbenchMessage(kind);
    // Camera and axis rays bring their view's block: a patch seen from one side stops at the first crossing.
    std::vector<double> block(64, 0.0);
    intptr_t data = 0;
    if (kind == surfbenchCamera || kind == surfbenchAxis) {
        data = reinterpret_cast<intptr_t>(block.data());
        KxSendMsgA3(surface, kind == surfbenchCamera ? KxSURFM_INITPOSDATA : KxSURFM_INITAXDATA, 0, data,
                    nullptr);
    }
    for (int32_t i = 0; i < surfbenchRayCount; i++)
        KxSendMsgA3(surface, method, data, 0, r.next(i));
    int64_t hits = 0;
    int32_t i = 0;
    for (auto _ : state) {
        hits += KxSendMsgA3(surface, method, data, 0, r.next(i)) != 0;
        i = (i + 1) & (surfbenchRayCount - 1);
    }
    state.counters["hitRate"] = double(hits) / double(state.iterations());
    if (data) {
        int32_t base = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &base, KxTAG_END);
        state.counters["firstCrossing"] =
            *reinterpret_cast<const int32_t*>(reinterpret_cast<char*>(block.data()) + base);
    }
}

// Every triangle of the same finest nets, one by one (nearest crossing; shadows stop at the first).
void BM_PlainCubicFinestNets(benchmark::State& state) {
    auto kind = SurfBenchKind(state.range(0));
    const std::vector<KxVECTOR>& tris = surfbenchCubicTriangles();
    surfbenchPlain(state, surfbenchCubicBox, kind, [&](const KxVECTOR& o, const KxVECTOR& d, double* t) {
        bool any = false;
        *t = 1e30;
        for (size_t k = 0; k < tris.size(); k += 3) {
            double tt = 0;
            if (surfbenchTriangle(o, d, &tris[k], &tt) && tt < *t) {
                *t = tt;
                any = true;
                if (kind == surfbenchShadow) break;
            }
        }
        return any;
    });
}

BENCHMARK(BM_SurfCubicPatchWarm)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_PlainCubicFinestNets)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// ---- cubic Bezier tube ----

// An S-shaped segment at height 5, radius 0.3, polyline level 2, mitred joints; targets in a box of which
// about 28% lies in the tube.
const KxVECTOR surfbenchTubePoints[4] = {{-2, 0, 5}, {-1, 2, 5.6}, {1, -2, 4.4}, {2, 0.4, 5}};
const SurfBenchBox surfbenchTubeBox{{-2.2, -1.22, 4.75}, {2.2, 1.22, 5.25}};
constexpr int32_t surfbenchTubeCount = 64;

// tubes[0] alone is used warm; all 64 (identical, sharing 16 cache entries) cold.
void** surfbenchTubes() {
    static void* tubes[surfbenchTubeCount];
    static bool made = [] {
        KxRegisterSurfaceCubicBezierTubeClass(surfbenchApp());
        KxVECTOR up{0, 0, 1};
        double r = 0.3, zero = 0, one = 1;
        for (void*& t : tubes)
            t = KxObjectCreate(KxCLID_SCBTUBE, KxSCBTUBEA_Points, surfbenchTubePoints, KxSCBTUBEA_Subdivision, 2,
                               KxSCBTUBEA_StartUp, &up, KxSCBTUBEA_EndUp, &up, KxSCBTUBEA_UOffset, &zero,
                               KxSCBTUBEA_UScale, &one, KxSCBTUBEA_StartRadius, &r, KxSCBTUBEA_EndRadius, &r,
                               KxSCBTUBEA_Caps, 0, KxFRSURFA_CacheIndexCount, 1, KxTAG_END);
        return true;
    }();
    (void)made;
    return tubes;
}

// Arguments: kind (0 general, 1 camera, 3 shadow), then 1 for a warm cache (one tube, its tree kept) or 0 for
// a cold one (each ray goes to the next of 64 tubes, which share 16 cache entries).
void BM_SurfTube(benchmark::State& state) {
    void** tubes = surfbenchTubes();
    uint32_t list[] = {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_RAYHITOPTM, KxSURFM_AXHITOPT, KxSURFM_LIGHTHIT,
                       KxSURFM_LIGHTHITOPT, 0};
    int64_t none[] = {0, 0};
    KxSetClassAttrs(KxCLID_SCBTUBE, KxSCBTUBEA_DataCaching, 512, KxTAG_END);
    static void** caches = reinterpret_cast<void**>(
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, 5, reinterpret_cast<intptr_t>(list), none));
    SurfBenchRays r;
    auto kind = SurfBenchKind(state.range(0));
    bool warm = state.range(1) != 0;
    surfbenchAim(r, kind, surfbenchTubeBox.lo, surfbenchTubeBox.hi);
    r.ray.caches = caches;
    uint32_t method = surfbenchMessage(kind);
    for (int32_t i = 0; i < surfbenchRayCount; i++)
        KxSendMsgA3(tubes[0], method, 0, 0, r.next(i));
    int64_t hits = 0;
    int32_t i = 0, t = 0;
    for (auto _ : state) {
        hits += KxSendMsgA3(tubes[t], method, 0, 0, r.next(i)) != 0;
        i = (i + 1) & (surfbenchRayCount - 1);
        if (!warm) t = (t + 1) & (surfbenchTubeCount - 1);
    }
    state.counters["hitRate"] = double(hits) / double(state.iterations());
}

BENCHMARK(BM_SurfTube)->Args({0, 1})->Args({1, 1})->Args({3, 1})->Args({0, 0})->Args({1, 0})->Args({3, 0});

// ---- NURBS mesh surface ----

// A wavy rational 5 x 4 patch over [-1.5, 1.5]^2 at height 5, subdivided twice.
constexpr int32_t surfbenchRatNu = 5, surfbenchRatNv = 4, surfbenchRatDepth = 2;

const KxVECTOR4* surfbenchRatNet() {
    static KxVECTOR4 p[surfbenchRatNu * surfbenchRatNv];
    static bool made = [] {
        for (int32_t i = 0; i < surfbenchRatNv; i++)
            for (int32_t j = 0; j < surfbenchRatNu; j++)
                p[i * surfbenchRatNu + j] = {
                    -1.5 + 3.0 * j / (surfbenchRatNu - 1), -1.5 + 3.0 * i / (surfbenchRatNv - 1),
                    5 + 0.4 * std::sin(1.7 * i + 2.3 * j), 1 + 0.3 * std::cos(1.1 * i + j)};
        return true;
    }();
    (void)made;
    return p;
}

// Halves a homogeneous curve of n points (stride apart) in place into lo (kept) and hi.
void surfbenchRatHalve(KxVECTOR4* c, KxVECTOR4* hi, int32_t n, int32_t stride) {
    const size_t count = size_t(n);
    std::vector<KxVECTOR4> cur(count), lo(count), up(count);
    for (int32_t i = 0; i < n; i++)
        cur[size_t(i)] = c[i * stride];
    for (int32_t level = 0; level < n; level++) {
        lo[size_t(level)] = cur[0];
        up[size_t(n - 1 - level)] = cur[size_t(n - 1 - level)];
        for (int32_t i = 0; i + 1 < n - level; i++)
            cur[size_t(i)] = {
                (cur[size_t(i)].x + cur[size_t(i + 1)].x) / 2, (cur[size_t(i)].y + cur[size_t(i + 1)].y) / 2,
                (cur[size_t(i)].z + cur[size_t(i + 1)].z) / 2, (cur[size_t(i)].w + cur[size_t(i + 1)].w) / 2};
    }
    for (int32_t i = 0; i < n; i++) {
        c[i * stride] = lo[size_t(i)];
        hi[i * stride] = up[size_t(i)];
    }
}

void surfbenchRatLeaves(std::vector<KxVECTOR4> h, int32_t level, std::vector<KxVECTOR>* tris) {
    const int32_t nu = surfbenchRatNu, nv = surfbenchRatNv;
    if (level == surfbenchRatDepth) {
        auto at = [&](int32_t j, int32_t i) {
            const KxVECTOR4& q = h[size_t(i * nu + j)];
            return KxVECTOR{q.x / q.w, q.y / q.w, q.z / q.w};
        };
        for (int32_t i = 0; i + 1 < nv; i++)
            for (int32_t j = 0; j + 1 < nu; j++)
                tris->insert(tris->end(), {at(j, i), at(j + 1, i), at(j + 1, i + 1), at(j, i), at(j, i + 1),
                                           at(j + 1, i + 1)});
        return;
    }
    std::vector<KxVECTOR4> a = h, b(h.size()), c(h.size()), d(h.size());
    for (int32_t i = 0; i < nv; i++)
        surfbenchRatHalve(&a[size_t(i * nu)], &b[size_t(i * nu)], nu, 1);
    for (int32_t j = 0; j < nu; j++) {
        surfbenchRatHalve(&a[size_t(j)], &c[size_t(j)], nv, nu);
        surfbenchRatHalve(&b[size_t(j)], &d[size_t(j)], nv, nu);
    }
    for (auto* q : {&a, &b, &c, &d})
        surfbenchRatLeaves(*q, level + 1, tris);
}

const std::vector<KxVECTOR>& surfbenchRatTriangles() {
    static std::vector<KxVECTOR> tris = [] {
        std::vector<KxVECTOR4> h;
        for (int32_t k = 0; k < surfbenchRatNu * surfbenchRatNv; k++) {
            const KxVECTOR4& p = surfbenchRatNet()[k];
            h.push_back({p.x * p.w, p.y * p.w, p.z * p.w, p.w});
        }
        std::vector<KxVECTOR> t;
        surfbenchRatLeaves(h, 0, &t);
        return t;
    }();
    return tris;
}

void* surfbenchRatObject() {
    static void* patch = [] {
        KxRegisterSurfaceRationalBezierClass(surfbenchApp());
        double zero = 0, one = 1;
        return KxObjectCreate(KxCLID_SRATBEZIER, KxSRBEZA_UCount, surfbenchRatNu, KxSRBEZA_VCount,
                              surfbenchRatNv, KxSRBEZA_Points, surfbenchRatNet(), KxSRBEZA_UOffset, &zero,
                              KxSRBEZA_VOffset, &zero, KxSRBEZA_UScale, &one, KxSRBEZA_VScale, &one,
                              KxSRBEZA_Subdivision, surfbenchRatDepth, KxFRSURFA_CacheIndexCount, 1,
                              KxTAG_END);
    }();
    return patch;
}

// Warm cache: the rays run once before timing. Camera and axis rays bring the surface's view data, so the
// surface decides its single-crossing search as in a render.
void BM_SurfNurbsPatchWarm(benchmark::State& state) {
    void* surface = surfbenchRatObject();
    uint32_t list[] = {KxSURFM_RAYHIT,
                       KxSURFM_RAYHITOPT,
                       KxSURFM_RAYHITOPTM,
                       KxSURFM_AXHITOPT,
                       KxSURFM_LIGHTHIT,
                       KxSURFM_LIGHTHITOPT,
                       0};
    int64_t none[] = {0, 0};
    static void** caches = reinterpret_cast<void**>(
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, 0, reinterpret_cast<intptr_t>(list), none));
    SurfBenchRays r;
    auto kind = SurfBenchKind(state.range(0));
    surfbenchAim(r, kind, surfbenchCubicBox.lo, surfbenchCubicBox.hi);
    r.ray.caches = caches;
    uint32_t method = surfbenchMessage(kind);
    std::vector<double> block(64, 0.0);
    KxVECTOR view{0, 0, 0};
    int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&view), 0, 0};
    intptr_t data = 0;
    if (kind == surfbenchCamera || kind == surfbenchAxis) {
        KxSendMsgA3(surface, kind == surfbenchAxis ? KxSURFM_INITAXDATA : KxSURFM_INITPOSDATA, 0,
                    reinterpret_cast<intptr_t>(block.data()), tags);
        data = reinterpret_cast<intptr_t>(block.data());
    }
    for (int32_t i = 0; i < surfbenchRayCount; i++)
        KxSendMsgA3(surface, method, data, 0, r.next(i));
    int64_t hits = 0;
    int32_t i = 0;
    for (auto _ : state) {
        hits += KxSendMsgA3(surface, method, data, 0, r.next(i)) != 0;
        i = (i + 1) & (surfbenchRayCount - 1);
    }
    state.counters["hitRate"] = double(hits) / double(state.iterations());
}

void BM_PlainNurbsFinestNets(benchmark::State& state) {
    auto kind = SurfBenchKind(state.range(0));
    const std::vector<KxVECTOR>& tris = surfbenchRatTriangles();
    surfbenchPlain(state, surfbenchCubicBox, kind, [&](const KxVECTOR& o, const KxVECTOR& d, double* t) {
        bool any = false;
        *t = 1e30;
        for (size_t k = 0; k < tris.size(); k += 3) {
            double tt = 0;
            if (surfbenchTriangle(o, d, &tris[k], &tt) && tt < *t) {
                *t = tt;
                any = true;
                if (kind == surfbenchShadow) break;
            }
        }
        return any;
    });
}

BENCHMARK(BM_SurfNurbsPatchWarm)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_PlainNurbsFinestNets)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

} // namespace
