// The polygon class's triangulation against the geometry library's ear clipping, on one 1,000-point star.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxd.h"
#include "kx/kxoops.h"
#include "kx/kxshape.h"

namespace {

struct PolygonBenchStar {
    KxApp* app = nullptr;
    std::vector<KxVECTOR> points;
    std::vector<int32_t> indices;

    PolygonBenchStar() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterPolygonClass(app);
        const int n = 1000;
        for (int k = 0; k < n; k++) {
            double r = k % 2 ? 1.0 : 2.5, a = 2 * std::acos(-1.0) * k / n;
            points.push_back({r * std::cos(a), r * std::sin(a), 0});
            indices.push_back(k);
        }
    }
};

PolygonBenchStar& polygonBenchStar() {
    static PolygonBenchStar star;
    return star;
}

void BM_PolygonTriangulateStar(benchmark::State& state) {
    PolygonBenchStar& s = polygonBenchStar();
    int32_t n = int32_t(s.points.size());
    std::vector<KxPolygonTriangle> out(size_t(n - 2));
    for (auto _ : state)
        benchmark::DoNotOptimize(KxSendClassMsg3(KxCLID_POLYGON, KxPOLYGONCM_TRIANGULATE, 0, s.points.data(),
                                                 KxPOLYGONA_Count, n, KxPOLYGONA_Triangles, out.data(),
                                                 KxTAG_END));
}
BENCHMARK(BM_PolygonTriangulateStar)->Unit(benchmark::kMillisecond);

void BM_FaceToTrianglesKeepStar(benchmark::State& state) {
    PolygonBenchStar& s = polygonBenchStar();
    int32_t n = int32_t(s.points.size());
    std::vector<int32_t> tri(size_t(3 * n));
    for (auto _ : state)
        benchmark::DoNotOptimize(KxFaceToTrianglesKeep(n, s.indices.data(), s.points.data(), tri.data(), 1));
}
BENCHMARK(BM_FaceToTrianglesKeepStar)->Unit(benchmark::kMillisecond);

} // namespace
