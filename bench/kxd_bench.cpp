// Geometry library: meta-mesh subdivision and normals, ear clipping, Voronoi cells.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxoops.h"

namespace {

// A torus of nu x nv quads with a few creases: 1,000 faces for 40 x 25.
struct BenchMesh {
    std::vector<KxVECTOR> points;
    std::vector<int32_t> corners, cornerEdges;
    std::vector<KxMetaMeshEdge> edges;
    std::vector<KxMetaMeshFace> faces;

    BenchMesh(int nu, int nv) {
        const double pi = std::acos(-1.0);
        for (int j = 0; j < nv; j++)
            for (int i = 0; i < nu; i++) {
                double u = 2 * pi * i / nu, v = 2 * pi * j / nv;
                points.push_back(
                    {(3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u), std::sin(v)});
            }
        auto at = [&](int i, int j) { return ((j + nv) % nv) * nu + (i + nu) % nu; };
        std::map<std::pair<int, int>, int> edgeOf;
        for (int j = 0; j < nv; j++)
            for (int i = 0; i < nu; i++) {
                const int c[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                for (int k = 0; k < 4; k++) {
                    auto key = std::minmax(c[k], c[(k + 1) % 4]);
                    auto it = edgeOf.find(key);
                    if (it == edgeOf.end()) {
                        it = edgeOf.emplace(key, int(edges.size())).first;
                        edges.push_back({c[k], c[(k + 1) % 4], (i % 10 == 0 && k == 3) ? 2 : 0});
                    }
                    corners.push_back(c[k]);
                    cornerEdges.push_back(it->second);
                }
            }
        for (size_t f = 0; f < corners.size() / 4; f++) {
            KxMetaMeshFace r{};
            r.count = 4;
            r.points = &corners[4 * f];
            r.edges = &cornerEdges[4 * f];
            r.id = int32_t(f);
            faces.push_back(r);
        }
    }
};

} // namespace

// Refines 1,000 faces to level 3 (64,000 quads); items are output faces.
static void BM_MetaMeshTessellateAll(benchmark::State& state) {
    BenchMesh m(40, 25);
    const int levels = int(state.range(0));
    int32_t outFaces = 0;
    for (auto _ : state) {
        KxMetaMeshFace* faces = nullptr;
        KxMetaMeshEdge* edges = nullptr;
        KxVECTOR *points = nullptr, *layers = nullptr;
        int32_t *index = nullptr, *parents = nullptr;
        uint8_t* sharp = nullptr;
        int32_t fc, fa, ec, pc, ic, lc, pa;
        KxMetaMeshTessellateAll(levels, m.faces.data(), m.edges.data(), m.points.data(), nullptr,
                                int32_t(m.faces.size()), int32_t(m.edges.size()), int32_t(m.points.size()), 1,
                                &faces, &edges, &points, &index, &sharp, &fc, &fa, &ec, &pc, &ic, &layers,
                                &lc, &parents, &pa, 2);
        outFaces = fc;
        benchmark::DoNotOptimize(points);
        for (void* p : {(void*)faces, (void*)edges, (void*)points, (void*)layers, (void*)index,
                        (void*)parents, (void*)sharp})
            KxFreeMem(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * outFaces);
    state.counters["input_faces/s"] =
        benchmark::Counter(double(state.iterations()) * m.faces.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MetaMeshTessellateAll)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Corner normals of the level-3 refinement (64,000 quads).
static void BM_MetaMeshFaceNormals(benchmark::State& state) {
    BenchMesh m(40, 25);
    KxMetaMeshFace* faces = nullptr;
    KxMetaMeshEdge* edges = nullptr;
    KxVECTOR* points = nullptr;
    int32_t* index = nullptr;
    int32_t fc = 0, fa, ec = 0, pc = 0, ic;
    KxMetaMeshTessellate(3, m.faces.data(), m.edges.data(), m.points.data(), nullptr, int32_t(m.faces.size()),
                         int32_t(m.edges.size()), int32_t(m.points.size()), 1, &faces, &edges, &points,
                         &index, nullptr, &fc, &fa, &ec, &pc, &ic, nullptr, nullptr, 0);
    for (auto _ : state) {
        KxVECTOR* normals = nullptr;
        int8_t* orient = nullptr;
        benchmark::DoNotOptimize(
            KxMetaMeshFaceNormals(&normals, faces, edges, points, nullptr, fc, ec, pc, &orient));
        KxFreeMem(normals);
        KxFreeMem(orient);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * fc);
    for (void* p : {(void*)faces, (void*)edges, (void*)points, (void*)index})
        KxFreeMem(p);
}
BENCHMARK(BM_MetaMeshFaceNormals)->Unit(benchmark::kMillisecond);

// Ear clipping of a concave 64-cornered star.
static void BM_FaceToTrianglesKeep(benchmark::State& state) {
    const int n = 64;
    std::vector<KxVECTOR> p;
    std::vector<int32_t> idx(n), tri(3 * n);
    for (int k = 0; k < n; k++) {
        double r = k % 2 ? 1.0 : 2.5, a = 2 * std::acos(-1.0) * k / n;
        p.push_back({r * std::cos(a), r * std::sin(a), 0.01 * k});
        idx[k] = k;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(KxFaceToTrianglesKeep(n, idx.data(), p.data(), tri.data(), 1));
}
BENCHMARK(BM_FaceToTrianglesKeep);

// The Voronoi cell of a point among 12 neighbours.
static void BM_VoronoiPolygon(benchmark::State& state) {
    std::vector<KxVECTOR> v;
    for (int k = 0; k < 12; k++) {
        double a = 0.52 * k + 0.1 * std::sin(3.0 * k), r = 1 + 0.3 * std::cos(5.0 * k);
        v.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    const KxVECTOR n{0, 0, 1};
    KxVECTOR corners[12];
    double area, a, b;
    for (auto _ : state)
        benchmark::DoNotOptimize(KxVoronoiPolygon(12, v.data(), &n, corners, &area, &a, &b));
}
BENCHMARK(BM_VoronoiPolygon);
