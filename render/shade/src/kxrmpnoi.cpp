// kxrmpnoi: the lattice noise node; its parameters may be computed per sample by child nodes.
#include <type_traits>

#include "kx/kxnoise.h"
#include "kxshadeint.h"

namespace {
struct RmpnoiData {
    double dimensions, octaves, amplitude, base;
    double density[3];
    int32_t count;
    int32_t slotBase;
    int32_t inputs;
    uint8_t oneD, smooth, fourD, centered;
};
static_assert(std::is_trivially_copyable_v<RmpnoiData>, "instance data is copied byte-wise");

KxClass* rmpnoiClass = nullptr;
const int32_t rmpnoiSubCounts[5] = {1, 1, 1, 1, 3};

inline RmpnoiData* rmpnoiDataOf(void* obj) {
    return static_cast<RmpnoiData*>(KxInstData(rmpnoiClass, obj));
}

bool rmpnoiApply(RmpnoiData* d, const KxTagItem* item) {
    int64_t v = item->value;
    auto dbl = [v](double& field) {
        if (v) field = *reinterpret_cast<const double*>(v);
    };
    switch (item->tag) {
    case KxRMPNOA_Octaves: d->octaves = double(int32_t(v)); return true;
    case KxRMPNOA_Dimensions: dbl(d->dimensions); return true;
    case KxRMPNOA_Amplitude: dbl(d->amplitude); return true;
    case KxRMPNOA_Base: dbl(d->base); return true;
    case KxRMPNOA_1D: d->oneD = v ? 1 : 0; return true;
    case KxRMPNOA_Smooth: d->smooth = v ? 1 : 0; return true;
    case KxRMPNOA_4DInput: d->fourD = v ? 1 : 0; return true;
    case KxRMPNOA_Density:
        if (v)
            for (int32_t k = 0; k < 3; k++)
                d->density[k] = reinterpret_cast<const double*>(v)[k];
        return true;
    case KxRMPNOA_Centered: d->centered = v ? 1 : 0; return true;
    default: return false;
    }
}

int64_t rmpnoiCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpnoiData* d = rmpnoiDataOf(created);
    d->density[0] = d->density[1] = d->density[2] = 1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpnoiApply(d, item);
    int32_t params = 0;
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->count, KxRMPLEVA_InParamCount, &params, KxRMPA_InputCnt,
               &d->inputs, KxTAG_END);
    d->slotBase = params + 1;
    if (d->count == 1) d->oneD = 1;
    return kxWord(created);
}

double rmpnoiFinish(const RmpnoiData* d, double v, double amplitude, double base) {
    if (d->centered) v = (v - 0.5) * 2;
    return v * amplitude + base;
}

int64_t rmpnoiEval(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpnoiData* d = rmpnoiDataOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    if (!in || !in[0] || !out) return 1;
    double f = *kxPublicSlot(in, d->slotBase, 0, &d->dimensions);
    double o = *kxPublicSlot(in, d->slotBase, 1, &d->octaves);
    double a = *kxPublicSlot(in, d->slotBase, 2, &d->amplitude);
    double b = *kxPublicSlot(in, d->slotBase, 3, &d->base);
    const double* density = kxPublicSlot(in, d->slotBase, 4, d->density);
    if (!(o >= 1)) o = 1;
    KxVECTOR p{in[0][0] * density[0], in[0][1] * density[1], in[0][2] * density[2]};
    double w = d->inputs > 1 && in[1] ? in[1][0] : 0;
    if (d->oneD) {
        double v = d->fourD ? (d->smooth ? CSmoothNoise4DTo1D(&p, w, f, o) : CNoise4DTo1D(&p, w, f, o))
                            : (d->smooth ? CSmoothNoise(&p, f, o) : CVectorNoise(&p, f, o));
        v = rmpnoiFinish(d, v, a, b);
        out[0] = v;
        if (d->count > 1) out[1] = out[2] = v;
        return 1;
    }
    KxVECTOR r{};
    if (d->fourD)
        d->smooth ? CSmoothNoise4DTo3D(&r, &p, w, f, o) : CNoise4DTo3D(&r, &p, w, f, o);
    else
        d->smooth ? CSmoothNoise3D(&r, &p, f, o) : CVectorNoise3D(&r, &p, f, o);
    out[0] = rmpnoiFinish(d, r.x, a, b);
    out[1] = rmpnoiFinish(d, r.y, a, b);
    out[2] = rmpnoiFinish(d, r.z, a, b);
    return 1;
}

int64_t rmpnoiSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpnoiData* d = rmpnoiDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own =
            method == KxRM_SET ? rmpnoiApply(d, item) : kxPublicGet(item, 5, rmpnoiSubCounts, &d->dimensions);
        if (!own && KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpnoiTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxRMPNOA_Octaves || item->tag > KxRMPNOA_Centered)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxRMPNOA_Dimensions:
    case KxRMPNOA_Amplitude:
    case KxRMPNOA_Base:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    case KxRMPNOA_Density:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG, p1, p2, item);
    default: return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
    }
}

int64_t rmpnoiDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpnoiCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpnoiSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpnoiEval(obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpnoiTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropNoiseClass(KxApp* app) {
    if (rmpnoiClass && KxClassFind(KxCLID_RMPNOISE) == rmpnoiClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPNOISE, rmpnoiDispatcher,
                                int32_t(sizeof(RmpnoiData)), KxRCA_Name, "kxrmpnoi", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpnoiClass = cl;
    return 1;
}
