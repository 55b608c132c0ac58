// Curves: the playback path of one animated double (a prepared PNURBS curve of 100 keys) against the
// same segment search and four Newton steps written directly on the prepared Bezier chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxcurve.h"
#include "kx/kxoops.h"

namespace {

struct CurveBenchSetup {
    KxApp* app = nullptr;
    void* curve = nullptr;
    std::vector<KxVECTOR4> chain; // the prepared chain, read back through a Bezier copy
    std::vector<double> xs;       // query times

    CurveBenchSetup() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterCurveClass(app);
        double lo = -100, hi = 200;
        curve = KxObjectCreate(KxCLID_CURVE, KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi, KxCURVA_MinY, &lo,
                               KxCURVA_MaxY, &hi, KxTAG_END);
        std::vector<KxCurvePoint> pts(100);
        KxList list;
        KxNewList(&list);
        for (int i = 0; i < 100; i++) {
            pts[i] = {};
            pts[i].x = i;
            pts[i].y = 50 * std::sin(i * 0.3) + i * 0.2;
            pts[i].weight = 1;
            KxAddTail(&list, &pts[i]);
        }
        KxSetAttrs(curve, KxCURVA_Points, &list, KxTAG_END);
        double x = 1.5;
        KxSendMsgA3(curve, KxCURVM_TRANSFORM_F, 0, 0, &x); // prepares
        auto* copy = reinterpret_cast<void*>(KxSendMsgA3(curve, KxRM_COPY, 0, 0, nullptr));
        KxSetAttrs(copy, KxCURVA_Type, KxCURVTYPE_BEZIER, KxTAG_END);
        KxList* own = nullptr;
        KxGetAttrs(copy, KxCURVA_Points, &own, KxTAG_END);
        for (auto* p = reinterpret_cast<KxCurvePoint*>(own->head); p->succ; p = p->succ)
            chain.push_back({p->x, p->y, 0, 1});
        KxObjectDelete(copy);
        uint32_t seed = 12345;
        for (int i = 0; i < 1024; i++) {
            seed = seed * 1103515245u + 12345u;
            xs.push_back(0.5 + 98.0 * double((seed >> 8) & 0xFFFF) / 65536.0);
        }
    }
    ~CurveBenchSetup() {
        KxObjectDelete(curve);
        KxAppDelete(app);
    }
};

CurveBenchSetup& curveSetup() {
    static CurveBenchSetup s;
    return s;
}

inline double curveBenchBezier(double b0, double b1, double b2, double b3, double t) {
    const double s = 1 - t;
    return s * s * s * b0 + 3 * s * s * t * b1 + 3 * s * t * t * b2 + t * t * t * b3;
}

// The segment search and the fixed four Newton (or bisection) steps, straight on the chain.
double curveBenchDirect(const KxVECTOR4* e, int n, double x) {
    if (x <= e[0].x) return e[0].y;
    if (x >= e[n - 1].x) return e[n - 1].y;
    const int k = (n - 1) / 3;
    int lo = 0, hi = k - 1, mid = 0;
    bool found = false;
    while (lo < hi) {
        mid = (lo + hi) / 2;
        if (x < e[3 * mid].x)
            hi = mid - 1;
        else if (x > e[3 * mid + 3].x)
            lo = mid + 1;
        else {
            found = true;
            break;
        }
    }
    if (!found) mid = std::clamp(lo, 0, k - 1);
    const KxVECTOR4* b = e + 3 * mid;
    double u = 0.5;
    for (int i = 0; i < 4; i++) {
        const double s = 1 - u;
        const double X = curveBenchBezier(b[0].x, b[1].x, b[2].x, b[3].x, u);
        const double dX =
            3 * (s * s * (b[1].x - b[0].x) + 2 * s * u * (b[2].x - b[1].x) + u * u * (b[3].x - b[2].x));
        if (std::fabs(dX) < 1e-8)
            u = X > x ? u - 1.0 / (4 << i) : u + 1.0 / (4 << i);
        else
            u += (x - X) / dX;
        u = std::clamp(u, 0.0, 1.0);
    }
    return curveBenchBezier(b[0].y, b[1].y, b[2].y, b[3].y, u);
}

void BM_CurveTransformF(benchmark::State& state) {
    auto& s = curveSetup();
    size_t i = 0;
    for (auto _ : state) {
        double x = s.xs[i++ & 1023];
        KxSendMsgA3(s.curve, KxCURVM_TRANSFORM_F, 0, 0, &x);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_CurveTransformF);

void BM_CurveDirectChain(benchmark::State& state) {
    auto& s = curveSetup();
    const KxVECTOR4* e = s.chain.data();
    const int n = int(s.chain.size());
    size_t i = 0;
    for (auto _ : state) {
        double y = curveBenchDirect(e, n, s.xs[i++ & 1023]);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_CurveDirectChain);

} // namespace
