// Ray tracer: rays per second through the scene ray hit over triangle meshes (eye rays through the
// projection grid, secondary rays through the surface tree, shadow rays through a light buffer and through
// the tree), beside a loop that tests every triangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "kxrtgrid.h"
#include "kxrtint.h"

namespace {

intptr_t rtbenchAccept(void* surface, void*, KxRay*) { return reinterpret_cast<intptr_t>(surface); }

// A point light for the light buffer: fixed position, shadows, no cone.
struct RtBenchLight {
    KxVECTOR pos;
};
constexpr uint32_t rtbenchLightClass = 900901;
int64_t rtbenchLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_GET) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* l = static_cast<RtBenchLight*>(KxInstData(cl, obj));
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* it = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!it->value) continue;
        if (it->tag == KxFRLSA_HasFixedPosition || it->tag == KxFRLSA_Shadows)
            *reinterpret_cast<int32_t*>(it->value) = 1;
        else if (it->tag == KxFRLSA_HasFiniteAngle)
            *reinterpret_cast<int32_t*>(it->value) = 0;
        else if (it->tag == KxFRLSA_Position)
            *reinterpret_cast<KxVECTOR*>(it->value) = l->pos;
    }
    return 1;
}

KxApp* rtbenchApp() {
    static KxApp* app = [] {
        KxApp* a = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterRememberClass(a);
        KxRegisterSurfaceTriangleClass(a);
        KxClassCreate(KxCLID_ROOT, rtbenchLightClass, rtbenchLightDispatcher, int32_t(sizeof(RtBenchLight)),
                      KxRCA_Name, "benchlight", KxTAG_END);
        return a;
    }();
    return app;
}

// A wavy height field of n x n quads (2 n^2 triangles) in front of the eye, prepared as for an image.
struct RtBenchScene {
    std::vector<void*> tris;
    KxPictTracer* t = nullptr;
    KxRay rays[5]{};
    std::vector<char> hitBuf;
    std::vector<void*> surfaces;
    KxList lights{};
    void* light = nullptr;

    explicit RtBenchScene(int32_t n) {
        rtbenchApp();
        const double half = 8.0;
        auto at = [&](int32_t i, int32_t j) {
            double x = -half + 2 * half * i / n, y = -half + 2 * half * j / n;
            return KxVECTOR{x, y, 12 + 0.6 * std::sin(1.3 * x) * std::cos(0.9 * y) + 0.02 * x * y};
        };
        tris.reserve(size_t(2) * n * n);
        for (int32_t j = 0; j < n; j++)
            for (int32_t i = 0; i < n; i++) {
                KxVECTOR a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                KxVECTOR t1[3] = {a, b, c}, t2[3] = {a, c, d};
                tris.push_back(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, t1, KxTAG_END));
                tris.push_back(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, t2, KxTAG_END));
            }
        t = static_cast<KxPictTracer*>(KxAllocMem(sizeof(KxPictTracer), KxMEMF_CLEAR));
        for (int32_t i = 0; i < KxPictPOOL_COUNT; i++) {
            void* pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 100000, KxREMA_Limit, 300, KxTAG_END);
            t->pools[i].pool = pool;
            KxGetAttrs(pool, KxREMA_Allocator, &t->pools[i].alloc, KxTAG_END);
        }
        int32_t hitSize = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hitSize, KxTAG_END);
        if (hitSize < int32_t(sizeof(KxRayHit))) hitSize = int32_t(sizeof(KxRayHit));
        hitSize = (hitSize + 15) & ~15;
        hitBuf.assign(size_t(hitSize) * 10, 0);
        KxRay** slots[5] = {&t->eyeRay, &t->lightRay, &t->queryRay, &t->insideRay, &t->projRay};
        for (int32_t i = 0; i < 5; i++) {
            rays[i].best = reinterpret_cast<KxRayHit*>(&hitBuf[size_t(hitSize) * (2 * i)]);
            rays[i].scratch = reinterpret_cast<KxRayHit*>(&hitBuf[size_t(hitSize) * (2 * i + 1)]);
            rays[i].accept = rtbenchAccept;
            rays[i].tracer = t;
            *slots[i] = &rays[i];
        }
        int32_t viewSize = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, &viewSize, KxTAG_END);
        t->scratch = KxAllocMem(uint64_t(viewSize > 256 ? viewSize : 256), KxMEMF_CLEAR);
        surfaces = tris;
        t->surfArray = surfaces.data();
        t->surfCount = int32_t(surfaces.size());
        t->world = this;
        t->infinityDistance = 1e30;
        t->recursions = 4;
        t->options = 0x6;
        KxAllocator* ea = &t->pools[KxPictPOOL_ENTRY].alloc;
        KxBoBaEntry* head = nullptr;
        for (size_t i = tris.size(); i-- > 0;) {
            auto* e = static_cast<KxBoBaEntry*>(ea->alloc(ea->userData, sizeof(KxBoBaEntry), int32_t(KxMEMF_CLEAR), ea));
            e->child = tris[i];
            e->next = reinterpret_cast<KxBoBaNode*>(head);
            head = e;
        }
        t->viewGroup.entries = head;
        KxPictBuildWorld(t, 1);
        t->xResol = t->yResol = 512;
        t->box[0] = t->box[1] = -0.6;
        t->box[2] = t->box[3] = 1.2;
        t->hor = {1, 0, 0};
        t->ver = {0, 1, 0};
        t->dir = {0, 0, 1};
        t->spotWidth = t->spotHeight = 1;
        KxPictInitViewGroup(t);
        KxNewList(&lights);
        light = KxObjectCreate(rtbenchLightClass, KxTAG_END);
        static_cast<RtBenchLight*>(KxInstData(KxClassFind(rtbenchLightClass), light))->pos = {3, -4, -6};
        KxAddTail(&lights, light);
        t->lights = &lights;
        KxPictPrepareLights(t);
        // place every view candidate once, as the first image does
        std::mt19937 rng(1);
        for (int32_t k = 0; k < 200000; k++)
            eye(rng);
    }
    // One eye ray through a random point of the view window.
    void* eye(std::mt19937& rng) {
        std::uniform_real_distribution<double> w(-0.6, 0.6);
        double u = w(rng), v = w(rng);
        KxRay* r = t->eyeRay;
        double l = std::sqrt(u * u + v * v + 1);
        r->origin = {0, 0, 0};
        r->dir = {u / l, v / l, 1 / l};
        r->gridX = u;
        r->gridY = v;
        r->minDist = 0;
        r->minDistance = 0;
        return KxPictSceneRayHit(t, &t->viewGroup, KxPictViewCell(t, u, v), r, 0);
    }
    // A secondary ray: from a point above the field, in a random downward direction.
    void aimSecondary(std::mt19937& rng, KxRay* r) {
        std::uniform_real_distribution<double> p(-7, 7), d(-1, 1);
        r->origin = {p(rng), p(rng), 8};
        KxVECTOR dir{d(rng), d(rng), 0.3 + std::fabs(d(rng))};
        double l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        r->dir = {dir.x / l, dir.y / l, dir.z / l};
        r->minDist = 0;
        r->minDistance = 0;
        r->axesValid = 0;
    }
    // A shadow ray from the light towards a random point of the field; its limit is just before the point.
    void aimShadow(std::mt19937& rng, KxRay* r) {
        std::uniform_real_distribution<double> p(-7.5, 7.5);
        KxVECTOR lp = static_cast<RtBenchLight*>(KxInstData(KxClassFind(rtbenchLightClass), light))->pos;
        KxVECTOR target{p(rng), p(rng), 12.0};
        KxVECTOR d{target.x - lp.x, target.y - lp.y, target.z - lp.z};
        double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        r->origin = lp;
        r->dir = {d.x / l, d.y / l, d.z / l};
        r->best->dist = l * 0.9999999;
        r->minDist = 0;
        r->minDistance = 0;
        r->axesValid = 0;
    }
};

RtBenchScene& rtbenchScene(int32_t n) {
    static std::map<int32_t, std::unique_ptr<RtBenchScene>> scenes;
    auto& s = scenes[n];
    if (!s) s = std::make_unique<RtBenchScene>(n);
    return *s;
}

// 224 x 224 quads: 100,352 triangles; 448 x 448: 401,408.
void rtbenchArgs(benchmark::internal::Benchmark* b) { b->Arg(224)->Arg(448); }

void BM_SceneEyeRays(benchmark::State& state) {
    RtBenchScene& s = rtbenchScene(int32_t(state.range(0)));
    std::mt19937 rng(2);
    int64_t hits = 0;
    for (auto _ : state)
        hits += s.eye(rng) != nullptr;
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations());
    state.counters["triangles"] = double(s.tris.size());
}
BENCHMARK(BM_SceneEyeRays)->Apply(rtbenchArgs);

void BM_SceneSecondaryRays(benchmark::State& state) {
    RtBenchScene& s = rtbenchScene(int32_t(state.range(0)));
    std::mt19937 rng(3);
    int64_t hits = 0;
    for (auto _ : state) {
        s.aimSecondary(rng, s.t->queryRay);
        hits += KxPictGroupRayHit(s.t, &s.t->secondaryGroup, 1e30) != nullptr;
    }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations());
}
BENCHMARK(BM_SceneSecondaryRays)->Apply(rtbenchArgs);

void BM_SceneShadowRaysTree(benchmark::State& state) {
    RtBenchScene& s = rtbenchScene(int32_t(state.range(0)));
    std::mt19937 rng(4);
    int64_t hits = 0;
    for (auto _ : state) {
        s.aimShadow(rng, s.t->lightRay);
        hits += KxPictGroupShadowHit(s.t, &s.t->shadowGroup, s.t->lightRay);
    }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blocked%"] = 100.0 * double(hits) / double(state.iterations());
}
BENCHMARK(BM_SceneShadowRaysTree)->Apply(rtbenchArgs);

void BM_SceneShadowRaysLightBuffer(benchmark::State& state) {
    RtBenchScene& s = rtbenchScene(int32_t(state.range(0)));
    KxPictRayGroup* buffer = s.t->lightNodes ? s.t->lightNodes->buffer : nullptr;
    if (!buffer) {
        state.SkipWithError("no light buffer");
        return;
    }
    std::mt19937 rng(4);
    int64_t hits = 0;
    for (auto _ : state) {
        s.aimShadow(rng, s.t->lightRay);
        hits += KxPictLightBufferHit(s.t, buffer, s.t->lightRay);
    }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["blocked%"] = 100.0 * double(hits) / double(state.iterations());
}
BENCHMARK(BM_SceneShadowRaysLightBuffer)->Apply(rtbenchArgs);

// The loop the searches are measured against: every triangle gets the hit message.
void BM_BruteForceRays(benchmark::State& state) {
    RtBenchScene& s = rtbenchScene(int32_t(state.range(0)));
    std::mt19937 rng(3);
    KxRay* r = s.t->queryRay;
    int64_t hits = 0;
    for (auto _ : state) {
        s.aimSecondary(rng, r);
        r->best->dist = 1e30;
        void* found = nullptr;
        for (void* tri : s.tris)
            if (KxSendMsgA3(tri, KxSURFM_RAYHIT, 0, 0, r)) {
                KxRayHit* h = r->best;
                r->best = r->scratch;
                r->scratch = h;
                found = tri;
            }
        hits += found != nullptr;
    }
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit%"] = 100.0 * double(hits) / double(state.iterations());
}
BENCHMARK(BM_BruteForceRays)->Apply(rtbenchArgs)->Unit(benchmark::kMillisecond);

} // namespace
