// Matrix product and point transforms of the maths library.
#include <benchmark/benchmark.h>

#include <vector>

#include "kx/kxmath.h"

namespace {

KxMATRIX BenchMatrix(double seed) {
    KxMATRIX m;
    KxMxRotateEuler(&m, 0.3 * seed, -0.7, 1.1 + seed);
    KxMxConcatScale(&m, 1.5, 0.5, 2.0);
    KxMxConcatTranslate(&m, seed, 2.0, -3.0);
    return m;
}

} // namespace

static void BM_MxConcat(benchmark::State& state) {
    KxMATRIX a = BenchMatrix(0.1), b = BenchMatrix(0.2), r;
    for (auto _ : state) {
        KxMxConcat(&r, &a, &b);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MxConcat);

// Chained in-place products, as a scene hierarchy builds its world matrices.
static void BM_MxFConcatChain(benchmark::State& state) {
    std::vector<KxMATRIX> chain;
    for (int i = 0; i < 16; i++)
        chain.push_back(BenchMatrix(0.05 * i));
    for (auto _ : state) {
        KxMATRIX m;
        KxMxIdentity(&m);
        for (const KxMATRIX& t : chain)
            KxMxFConcat(&m, &t);
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(chain.size()));
}
BENCHMARK(BM_MxFConcatChain);

// Point transform with the divide by w over an array of points.
static void BM_MxTransformPoints(benchmark::State& state) {
    const int64_t n = state.range(0);
    KxMATRIX m = BenchMatrix(0.3);
    std::vector<KxVECTOR> in(n), out(n);
    for (int64_t i = 0; i < n; i++)
        in[i] = {0.01 * i, 1.0 - 0.02 * i, 0.5 + 0.003 * i};
    for (auto _ : state) {
        for (int64_t i = 0; i < n; i++)
            KxMxTransform(&out[i], &m, &in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MxTransformPoints)->Arg(1)->Arg(1024);

// Projective matrix: every point takes the divide path.
static void BM_MxTransformProjective(benchmark::State& state) {
    KxMATRIX m;
    KxMxPersp(&m, -1, 1, -1, 1, 0.1, 100);
    KxVECTOR p = {0.3, -0.2, -5.0}, r;
    for (auto _ : state) {
        KxMxTransform(&r, &m, &p);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MxTransformProjective);

static void BM_MxFTransformInPlace(benchmark::State& state) {
    KxMATRIX m = BenchMatrix(0.4);
    KxVECTOR p = {1.0, 2.0, 3.0};
    for (auto _ : state) {
        KxVECTOR q = p;
        KxMxFTransform(&q, &m);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_MxFTransformInPlace);
