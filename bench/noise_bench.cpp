// Lattice and point noise per sample, and the repeatable random routines.
#include <benchmark/benchmark.h>

#include "kx/kxnoise.h"

namespace {

// Sample points spread over many lattice cells, the same on every run.
struct Samples {
    KxVECTOR p[256];
    double w[256];
    Samples() {
        uint32_t state[2];
        KxSetRNGSeed(state, 1, 2);
        for (int i = 0; i < 256; i++) {
            p[i] = {KxGetRNGFloat(state) * 4, KxGetRNGFloat(state) * 4, KxGetRNGFloat(state) * 4};
            w[i] = KxGetRNGFloat(state) * 4;
        }
    }
};
const Samples& samples() {
    static const Samples s;
    return s;
}

// state.range(0): octave count.
template <class Fn> void RunPerSample(benchmark::State& state, Fn fn) {
    const Samples& s = samples();
    auto count = int32_t(state.range(0));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(s.p[i], s.w[i], count));
        i = (i + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VectorNoise(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double, int32_t n) { return KxVectorNoise(&p, 2.0, n); });
}
BENCHMARK(BM_VectorNoise)->Arg(1)->Arg(4);

void BM_VectorNoise3D(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double, int32_t n) {
        KxVECTOR r;
        KxVectorNoise3D(&r, &p, 2.0, n);
        return r.x + r.y + r.z;
    });
}
BENCHMARK(BM_VectorNoise3D)->Arg(1)->Arg(4);

void BM_SmoothNoise(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double, int32_t n) { return KxSmoothNoise(&p, 2.0, n); });
}
BENCHMARK(BM_SmoothNoise)->Arg(1)->Arg(4);

void BM_SmoothNoise3D(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double, int32_t n) {
        KxVECTOR r;
        KxSmoothNoise3D(&r, &p, 2.0, n);
        return r.x + r.y + r.z;
    });
}
BENCHMARK(BM_SmoothNoise3D)->Arg(1)->Arg(4);

void BM_Noise4DTo3D(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double w, int32_t n) {
        KxVECTOR r;
        KxNoise4DTo3D(&r, &p, w, 2.0, n);
        return r.x + r.y + r.z;
    });
}
BENCHMARK(BM_Noise4DTo3D)->Arg(1);

// The most expensive form: 256 lattice points per octave, three word hashes each.
void BM_SmoothNoise4DTo3D(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double w, int32_t n) {
        KxVECTOR r;
        KxSmoothNoise4DTo3D(&r, &p, w, 2.0, n);
        return r.x + r.y + r.z;
    });
}
BENCHMARK(BM_SmoothNoise4DTo3D)->Arg(1);

void BM_Point3DTo1DNoise(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double, int32_t n) {
        return KxPoint3DTo1DNoise(&p, 2.0, n, 1.0, 0.5, 0.5, 1.0, 2, 0, 0, nullptr);
    });
}
BENCHMARK(BM_Point3DTo1DNoise)->Arg(1);

void BM_Point4DTo3DNoise(benchmark::State& state) {
    RunPerSample(state, [](const KxVECTOR& p, double w, int32_t n) {
        KxVECTOR r;
        KxPoint4DTo3DNoise(&r, &p, w, 2.0, n, 1.0, 0.5, 0.5, 1.0, 2, 0, 0, nullptr);
        return r.x + r.y + r.z;
    });
}
BENCHMARK(BM_Point4DTo3DNoise)->Arg(1);

void BM_InitRandKeyAndRand(benchmark::State& state) {
    const Samples& s = samples();
    int i = 0;
    for (auto _ : state) {
        uint32_t key = KxInitRandKey(&s.p[i]);
        benchmark::DoNotOptimize(KxRand(key) + KxRand(key + 1));
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_InitRandKeyAndRand);

void BM_GetRNGFloat(benchmark::State& state) {
    uint32_t rng[2];
    KxSetRNGSeed(rng, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(KxGetRNGFloat(rng));
}
BENCHMARK(BM_GetRNGFloat);

} // namespace
