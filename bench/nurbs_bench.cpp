// NURBS: surface points through the mesh's evaluation message against the library routine on the same
// arrays, and the curve's wire samples against the library's sampler, side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxd.h"
#include "kx/kxlevel.h"
#include "kx/kxnumesh.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprimids.h"

namespace {

struct NurbsBenchSetup {
    KxApp* app = nullptr;
    void* mesh = nullptr;
    void* curve = nullptr;
    std::vector<KxVECTOR4> meshPoints, curvePoints;

    NurbsBenchSetup() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterNurbsMeshClass(app);
        KxRegisterNurbsClass(app);
        meshPoints.resize(256);
        for (int v = 0; v < 16; v++)
            for (int u = 0; u < 16; u++)
                meshPoints[size_t(v * 16 + u)] = KxVECTOR4{
                    double(u), double(v), std::sin(u * 0.4) * std::cos(v * 0.3), (u + v) % 5 ? 1.0 : 1.5};
        mesh = KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 16, KxNUMA_CountV, 16, KxNUMA_OrderU, 4,
                              KxNUMA_OrderV, 4, KxNUMA_Points, meshPoints.data(), KxTAG_END);
        curvePoints.resize(200);
        for (int i = 0; i < 200; i++)
            curvePoints[size_t(i)] = KxVECTOR4{double(i), std::sin(i * 0.2), std::cos(i * 0.1), 1};
        curve = KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 200, KxNUA_Order, 4, KxNUA_Points,
                               curvePoints.data(), KxTAG_END);
    }
    ~NurbsBenchSetup() {
        KxObjectDelete(mesh);
        KxObjectDelete(curve);
        KxAppDelete(app);
    }
};

NurbsBenchSetup& nurbsSetup() {
    static NurbsBenchSetup s;
    return s;
}

void BM_MeshEvaluateMessage(benchmark::State& state) {
    NurbsBenchSetup& s = nurbsSetup();
    int64_t space = state.range(0);
    for (auto _ : state) {
        for (int j = 0; j < 128; j++)
            for (int i = 0; i < 128; i++) {
                double uv[3] = {i / 127.0, j / 127.0, 0};
                KxVECTOR out;
                KxSendMsgA3(s.mesh, KxPRIMM_EVALUATE, space, reinterpret_cast<intptr_t>(uv), &out);
                benchmark::DoNotOptimize(out);
            }
    }
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_MeshEvaluateMessage)->Arg(1)->Arg(0);

void BM_MeshEvaluateDirect(benchmark::State& state) {
    NurbsBenchSetup& s = nurbsSetup();
    double* ku = nullptr;
    double* kv = nullptr;
    KxVECTOR4* pts = nullptr;
    KxGetAttrs(s.mesh, KxNUMA_KnotsU, &ku, KxNUMA_KnotsV, &kv, KxNUMA_Points, &pts, KxTAG_END);
    for (auto _ : state) {
        for (int j = 0; j < 128; j++)
            for (int i = 0; i < 128; i++) {
                KxVECTOR4 r;
                KxNuEvalMeshG(&r, pts, ku, kv, 4, 4, 16, 16, i / 127.0, j / 127.0, 0, 0);
                benchmark::DoNotOptimize(r);
            }
    }
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_MeshEvaluateDirect);

void BM_CurveWireMessage(benchmark::State& state) {
    NurbsBenchSetup& s = nurbsSetup();
    const int32_t steps = 8, total = (200 - 4 + 1) * steps + 1;
    std::vector<KxVECTOR> row(static_cast<size_t>(total));
    KxTagItem tags[] = {{KxPRIMA_EvalTotalU, 0, total}, {KxPRIMA_EvalSpace, 0, 1}, {KxTAG_END, 0, 0}};
    for (auto _ : state) {
        KxSendMsgA3(s.curve, KxPRIMM_EVALUATEROW, 1, reinterpret_cast<intptr_t>(row.data()), tags);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_CurveWireMessage);

void BM_CurveWireDirect(benchmark::State& state) {
    NurbsBenchSetup& s = nurbsSetup();
    const int32_t steps = 8, total = (200 - 4 + 1) * steps + 1;
    std::vector<KxVECTOR> row(static_cast<size_t>(total));
    double* knots = nullptr;
    KxVECTOR4* pts = nullptr;
    KxGetAttrs(s.curve, KxNUA_Knots, &knots, KxNUA_Points, &pts, KxTAG_END);
    for (auto _ : state) {
        KxNuEvalCurve3DToEnd(row.data(), pts, knots, 4, 200, 0, steps);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_CurveWireDirect);

} // namespace
