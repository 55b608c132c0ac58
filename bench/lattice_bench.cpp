// Mapping 1,000 points onto a two-dimensional surface: a prepared grid (built, used, freed) against the
// direct search per point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxlatticeids.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"

namespace {

constexpr uint32_t latbenchSurfaceClass = 990140;

// A wavy sheet: p(u, v) = (4u, 3v, 0.3 sin(3u) cos(2v)).
int64_t latbenchSurface(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_EVALUATE) {
        auto* uvw = reinterpret_cast<const KxVECTOR*>(p2);
        *static_cast<KxVECTOR*>(args) = {4 * uvw->x, 3 * uvw->y,
                                         0.3 * std::sin(3 * uvw->x) * std::cos(2 * uvw->y)};
        return 1;
    }
    if (object && method == KxRM_GET) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            auto* a = reinterpret_cast<int32_t*>(item->value);
            if (a && item->tag == KxPRIMA_Dimensions)
                *a = 2;
            else if (a && (item->tag == KxPRIMA_ComplexityU || item->tag == KxPRIMA_ComplexityV))
                *a = 10;
            else if (a && (item->tag == KxPRIMA_ClosedU || item->tag == KxPRIMA_ClosedV))
                *a = 0;
            else if (KxInheritTag(cl, obj, KxRM_GET, item))
                result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

struct LatbenchScene {
    KxApp* app = nullptr;
    void* surface = nullptr;
    std::vector<KxVECTOR> points;

    LatbenchScene() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterLevelClass(app);
        KxClassCreate(int32_t(KxCLID_PRIMITIVE), latbenchSurfaceClass, latbenchSurface, 0, KxRCA_Name,
                      "benchsheet", KxTAG_END);
        surface = KxObjectCreate(latbenchSurfaceClass, KxTAG_END);
        for (int32_t i = 0; i < 1000; i++) {
            double u = (i % 40 + 0.5) / 40.0, v = (i / 40 + 0.5) / 25.0;
            points.push_back({4 * u, 3 * v, 0.3 * std::sin(3 * u) * std::cos(2 * v) + 0.05});
        }
    }
    ~LatbenchScene() {
        KxObjectDelete(surface);
        KxAppDelete(app);
    }
};

} // namespace

static void BM_MapPointsPreparedGrid(benchmark::State& state) {
    LatbenchScene scene;
    for (auto _ : state) {
        void* grid = reinterpret_cast<void*>(
            KxSendMsgA3(scene.surface, KxPRIMM_BEGINMAPTOPARAMSPACE, 0, 0, KxArgWord(0)));
        KxVECTOR r;
        for (const KxVECTOR& p : scene.points) {
            KxSendMsgA3(scene.surface, KxPRIMM_MAPTOPARAMSPACEFAST, reinterpret_cast<intptr_t>(&p),
                        reinterpret_cast<intptr_t>(grid), &r);
            benchmark::DoNotOptimize(r);
        }
        KxSendMsgA3(scene.surface, KxPRIMM_ENDMAPTOPARAMSPACE, 0, 0, grid);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MapPointsPreparedGrid)->Unit(benchmark::kMillisecond);

static void BM_MapPointsDirectSearch(benchmark::State& state) {
    LatbenchScene scene;
    for (auto _ : state) {
        KxVECTOR r;
        for (const KxVECTOR& p : scene.points) {
            KxSendMsgA3(scene.surface, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&p), 0, &r);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MapPointsDirectSearch)->Unit(benchmark::kMillisecond);
