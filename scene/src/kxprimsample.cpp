// kxprim sampling: projecting a point onto the u line and dense jittered samples with normals.
#include <algorithm>
#include <cmath>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxsys.h"
#include "kxprimint.h"

namespace {

int32_t sampleAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

int64_t sampleProjectToU(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* point = reinterpret_cast<KxVECTOR*>(p1);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!point || !out) KX_FAIL("kxprim", __LINE__, 0, "kxprim: projection without points");
    KxVECTOR local{};
    auto* param = p2 ? reinterpret_cast<KxVECTOR*>(p2) : &local;
    *param = *point;
    KxSendMsgA3(obj, KxPRIMM_MAPTOPARAMSPACE, 0, 0, param);
    param->y = 0, param->z = 0;
    KxSendMsgA3(obj, KxPRIMM_MAPFROMPARAMSPACE, reinterpret_cast<intptr_t>(param), 0, out);
    return 1;
}

double sampleStep(int32_t n, bool closed) {
    return closed ? 1.0 / std::fmax(n, 1) : 1.0 / std::fmax(n - 2, 1);
}

double sampleJitter(int32_t index, double step) {
    return std::fmod((KxRandom() + index) * step, 1.0);
}

KxVECTOR sampleEval(void* obj, double u, double v, double w) {
    KxVECTOR uvw = {u, v, w}, p = {0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&uvw), &p);
    return p;
}

KxVECTOR sampleNormal(void* obj, const KxVECTOR& p, double u, double v, double w) {
    double su = u + 0.001 > 1 ? u - 0.001 : u + 0.001;
    double sv = v + 0.001 > 1 ? v - 0.001 : v + 0.001;
    KxVECTOR pu = sampleEval(obj, su, v, w), pv = sampleEval(obj, u, sv, w);
    KxVECTOR du = {pu.x - p.x, pu.y - p.y, pu.z - p.z}, dv = {pv.x - p.x, pv.y - p.y, pv.z - p.z}, n{};
    NormCross(&n, &du, &dv);
    if ((u > 0.999) != (v > 0.999)) n = KxVECTOR{-n.x, -n.y, -n.z};
    return n;
}

int64_t sampleDense(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    if (!target) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no target for the samples");
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t density = tags ? int32_t(KxTagVal(tags, KxPRIMA_EvalDenseDensity, 27)) : 27;
    bool relative = tags && KxTagVal(tags, KxPRIMA_EvalDenseRelative, 0) != 0;
    void* context = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_EvalDenseContext, 0)) : nullptr;
    if (density < 1) density = 1;
    int32_t dims = sampleAttr(obj, KxPRIMA_Dimensions);
    bool cu = sampleAttr(obj, KxPRIMA_ClosedU) != 0, cv = sampleAttr(obj, KxPRIMA_ClosedV) != 0;
    int32_t nu = std::max(sampleAttr(obj, KxPRIMA_ComplexityU), 1);
    int32_t nv = std::max(sampleAttr(obj, KxPRIMA_ComplexityV), 1);
    int32_t perRow = density, rows = 1, layers = 1, lastRow = density;
    if (dims == 2) {
        perRow = std::max(int32_t(std::sqrt(double(density))), 1);
        rows = std::max(density / perRow, 1);
        lastRow = density - (rows - 1) * perRow;
    } else if (dims == 3) {
        perRow = std::max(int32_t(std::cbrt(double(density))), 1);
        rows = perRow;
        layers = std::max(density / (perRow * perRow), 1);
        lastRow = density - (perRow * layers - 1) * perRow;
    }
    if (relative) {
        // Bounded so that a large complexity cannot make the walk unending.
        perRow = int32_t(std::min<int64_t>(int64_t(perRow) * nu, 1 << 20));
        rows = int32_t(std::min<int64_t>(int64_t(rows) * nv, 1 << 20));
    }
    if (lastRow < 1) lastRow = 1;
    double dv = sampleStep(rows, cv), dw = 1.0 / std::fmax(layers - 2, 1);
    for (int32_t k = 0; k < layers; k++)
        for (int32_t j = 0; j < rows; j++) {
            bool last = k == layers - 1 && j == rows - 1;
            int32_t n = last ? lastRow : perRow;
            double du = sampleStep(n, cu);
            for (int32_t i = 0; i < n; i++) {
                double w = layers > 1 ? sampleJitter(k, dw) : 0;
                double v = rows > 1 ? sampleJitter(j, dv) : 0;
                double u = sampleJitter(i, du);
                KxVECTOR p = sampleEval(obj, u, v, w), normal{};
                bool surface = dims == 2;
                if (surface) normal = sampleNormal(obj, p, u, v, w);
                if (!KxSendMsgA3(target, uint32_t(p2), reinterpret_cast<intptr_t>(&p),
                                 surface ? reinterpret_cast<intptr_t>(&normal) : 0, context))
                    return 0;
            }
        }
    return 1;
}

} // namespace

int64_t KxPrimSampleMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_PROJECTTOU: return sampleProjectToU(obj, p1, p2, args);
    case KxPRIMM_ENUMPOINTSNORMALSDENSE: return sampleDense(obj, p1, p2, args);
    default: *handled = false; return 0;
    }
}
