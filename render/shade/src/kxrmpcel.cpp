// kxrmpcel: the cell noise node; point noise whose parameters child nodes may compute per sample.
#include <type_traits>

#include "kx/kxnoise.h"
#include "kxshadeint.h"

namespace {
struct RmpcelData {
    double dimensions, octaves, amplitude, amplitudeVariation, base, support, supportVariation,
        positionVariation;
    double symmetry[3];
    double density[3];
    int32_t count;
    int32_t slotBase;
    int32_t inputs;
    uint8_t oneD, additive, fourD, centered;
    int8_t degree, shape;
};
static_assert(std::is_trivially_copyable_v<RmpcelData>, "instance data is copied byte-wise");

KxClass* rmpcelClass = nullptr;
const int32_t rmpcelSubCounts[10] = {1, 1, 1, 1, 1, 1, 1, 1, 3, 3};

inline RmpcelData* rmpcelDataOf(void* obj) {
    return static_cast<RmpcelData*>(KxInstData(rmpcelClass, obj));
}

bool rmpcelApply(RmpcelData* d, const KxTagItem* item) {
    int64_t v = item->value;
    auto dbl = [v](double& field) {
        if (v) field = *reinterpret_cast<const double*>(v);
    };
    auto vec = [v](double* field) {
        if (v)
            for (int32_t k = 0; k < 3; k++)
                field[k] = reinterpret_cast<const double*>(v)[k];
    };
    switch (item->tag) {
    case KxRMPCNA_Octaves: d->octaves = double(int32_t(v)); return true;
    case KxRMPCNA_Dimensions: dbl(d->dimensions); return true;
    case KxRMPCNA_Amplitude: dbl(d->amplitude); return true;
    case KxRMPCNA_Base: dbl(d->base); return true;
    case KxRMPCNA_1D: d->oneD = v ? 1 : 0; return true;
    case KxRMPCNA_Additive: d->additive = v ? 1 : 0; return true;
    case KxRMPCNA_Degree: d->degree = int8_t(v); return true;
    case KxRMPCNA_AmplitudeVariation: dbl(d->amplitudeVariation); return true;
    case KxRMPCNA_SupportVariation: dbl(d->supportVariation); return true;
    case KxRMPCNA_Support: dbl(d->support); return true;
    case KxRMPCNA_PositionVariation: dbl(d->positionVariation); return true;
    case KxRMPCNA_Shape: d->shape = int8_t(v); return true;
    case KxRMPCNA_SymmetryVariation: vec(d->symmetry); return true;
    case KxRMPCNA_4DInput: d->fourD = v ? 1 : 0; return true;
    case KxRMPCNA_Density: vec(d->density); return true;
    case KxRMPCNA_Centered: d->centered = v ? 1 : 0; return true;
    default: return false;
    }
}

int64_t rmpcelCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpcelData* d = rmpcelDataOf(created);
    d->density[0] = d->density[1] = d->density[2] = 1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpcelApply(d, item);
    int32_t params = 0;
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->count, KxRMPLEVA_InParamCount, &params, KxRMPA_InputCnt,
               &d->inputs, KxTAG_END);
    d->slotBase = params + 1;
    if (d->count == 1) d->oneD = 1;
    return kxWord(created);
}

double rmpcelFinish(const RmpcelData* d, double v, double amplitude, double base) {
    if (d->centered) v = (v - 0.5) * 2;
    return v * amplitude + base;
}

int64_t rmpcelEval(void* obj, int64_t p1, int64_t p2) {
    RmpcelData* d = rmpcelDataOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    if (!in || !in[0] || !out) return 1;
    auto slot = [&](int32_t k, const double* stored) { return kxPublicSlot(in, d->slotBase, k, stored); };
    double f = *slot(0, &d->dimensions), o = *slot(1, &d->octaves), a = *slot(2, &d->amplitude);
    double av = *slot(3, &d->amplitudeVariation), b = *slot(4, &d->base), s = *slot(5, &d->support);
    double sv = *slot(6, &d->supportVariation), pv = *slot(7, &d->positionVariation);
    const double* y = slot(8, d->symmetry);
    const double* density = slot(9, d->density);
    if (!(o >= 1)) o = 1;
    KxVECTOR sym{y[0], y[1], y[2]};
    const KxVECTOR* symmetry = (y[0] < 1e-8 && y[1] < 1e-8 && y[2] < 1e-8) ? nullptr : &sym;
    KxVECTOR p{in[0][0] * density[0], in[0][1] * density[1], in[0][2] * density[2]};
    double w = d->inputs > 1 && in[1] ? in[1][0] : 0;
    if (d->oneD) {
        double v =
            d->fourD
                ? CPoint4DTo1DNoise(&p, w, f, o, s, av, sv, pv, d->degree, d->additive, d->shape, symmetry)
                : CPoint3DTo1DNoise(&p, f, o, s, av, sv, pv, d->degree, d->additive, d->shape, symmetry);
        v = rmpcelFinish(d, v, a, b);
        out[0] = v;
        if (d->count > 1) out[1] = out[2] = v;
        return 1;
    }
    KxVECTOR r{};
    if (d->fourD)
        CPoint4DTo3DNoise(&r, &p, w, f, o, s, av, sv, pv, d->degree, d->additive, d->shape, symmetry);
    else
        CPoint3DTo3DNoise(&r, &p, f, o, s, av, sv, pv, d->degree, d->additive, d->shape, symmetry);
    out[0] = rmpcelFinish(d, r.x, a, b);
    out[1] = rmpcelFinish(d, r.y, a, b);
    out[2] = rmpcelFinish(d, r.z, a, b);
    return 1;
}

int64_t rmpcelSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpcelData* d = rmpcelDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? rmpcelApply(d, item)
                                      : kxPublicGet(item, 10, rmpcelSubCounts, &d->dimensions);
        if (!own && KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpcelTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxRMPCNA_Octaves || item->tag > KxRMPCNA_Centered)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxRMPCNA_Dimensions:
    case KxRMPCNA_Amplitude:
    case KxRMPCNA_Base:
    case KxRMPCNA_AmplitudeVariation:
    case KxRMPCNA_SupportVariation:
    case KxRMPCNA_Support:
    case KxRMPCNA_PositionVariation:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    case KxRMPCNA_SymmetryVariation:
    case KxRMPCNA_Density:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG, p1, p2, item);
    default: return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
    }
}

int64_t rmpcelDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpcelCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpcelSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpcelEval(obj, p1, p2);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpcelTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropCellNoiseClass(KxApp* app) {
    if (rmpcelClass && KxClassFind(KxCLID_RMPCELLNOISE) == rmpcelClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPCELLNOISE, rmpcelDispatcher,
                                int32_t(sizeof(RmpcelData)), KxRCA_Name, "kxrmpcel", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpcelClass = cl;
    return 1;
}
