// Object-to-absolute conversion eight levels deep: cached matrices against recomputing the product.
#include <benchmark/benchmark.h>

#include <vector>

#include "kx/kxapp.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"

namespace {

struct SceneBenchChain {
    KxApp* app = nullptr;
    void* root = nullptr;
    void* leaf = nullptr;
    std::vector<KxMATRIX> matrices; // root first

    SceneBenchChain() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterLevelClass(app);
        void* at = nullptr;
        for (int i = 0; i < 8; i++) {
            void* l = KxObjectCreate(KxCLID_LEVEL, KxTAG_END);
            KxVECTOR t{1.0 + i, 0.5, -0.25}, s{1.1, 0.9, 1.0}, r{0.1 * i, 0.2, -0.3};
            KxSetAttrs(l, KxPRIMA_MatrixTranslate, &t, KxPRIMA_MatrixScale, &s, KxPRIMA_MatrixRotate, &r,
                       KxTAG_END);
            KxMATRIX* m = nullptr;
            KxGetAttrs(l, KxPRIMA_Matrix, &m, KxTAG_END);
            matrices.push_back(*m);
            if (at)
                KxSendMsgA3(at, KxLEVM_ADDTAIL, 1, 0, l);
            else
                root = l;
            at = l;
        }
        leaf = at;
    }
    ~SceneBenchChain() {
        KxObjectDelete(root);
        KxAppDelete(app);
    }
};

} // namespace

static void BM_PointToAbsCached(benchmark::State& state) {
    SceneBenchChain chain;
    KxVECTOR p{0.5, 0.25, 2.0};
    for (auto _ : state) {
        KxVECTOR v = p;
        KxSendMsgA3(chain.leaf, KxPRIMM_POINTTOABSSPACE, 0, 0, &v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PointToAbsCached);

static void BM_PointToAbsRecomputed(benchmark::State& state) {
    SceneBenchChain chain;
    KxVECTOR p{0.5, 0.25, 2.0};
    for (auto _ : state) {
        KxMATRIX m, r;
        KxMxIdentity(&m);
        for (const KxMATRIX& level : chain.matrices) {
            KxMxConcat(&r, &m, &level);
            m = r;
        }
        KxVECTOR v = p;
        KxMxFTransform(&v, &m);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_PointToAbsRecomputed);
