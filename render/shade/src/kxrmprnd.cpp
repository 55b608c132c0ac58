// kxrmprnd: the random node; a value that depends only on the position.
#include <type_traits>

#include "kx/kxnoise.h"
#include "kxshadeint.h"

namespace {
struct RmprndData {
    double amplitude, base, density;
    int32_t count;
    int32_t slotBase;
    uint8_t oneD, centered;
};
static_assert(std::is_trivially_copyable_v<RmprndData>, "instance data is copied byte-wise");

KxClass* rmprndClass = nullptr;
const int32_t rmprndSubCounts[3] = {1, 1, 1};

inline RmprndData* rmprndDataOf(void* obj) {
    return static_cast<RmprndData*>(KxInstData(rmprndClass, obj));
}

bool rmprndApply(RmprndData* d, const KxTagItem* item) {
    int64_t v = item->value;
    auto dbl = [v](double& field) {
        if (v) field = *reinterpret_cast<const double*>(v);
    };
    switch (item->tag) {
    case KxRMPRNDA_Density: dbl(d->density); return true;
    case KxRMPRNDA_Amplitude: dbl(d->amplitude); return true;
    case KxRMPRNDA_Base: dbl(d->base); return true;
    case KxRMPRNDA_1D: d->oneD = v ? 1 : 0; return true;
    case KxRMPRNDA_Centered: d->centered = v ? 1 : 0; return true;
    default: return false;
    }
}

int64_t rmprndCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmprndData* d = rmprndDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmprndApply(d, item);
    int32_t params = 0;
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->count, KxRMPLEVA_InParamCount, &params, KxTAG_END);
    d->slotBase = params + 1;
    return kxWord(created);
}

int64_t rmprndEval(void* obj, int64_t p1, int64_t p2) {
    RmprndData* d = rmprndDataOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    if (!in || !in[0] || !out) return 1;
    double a = *kxPublicSlot(in, d->slotBase, 0, &d->amplitude);
    double b = *kxPublicSlot(in, d->slotBase, 1, &d->base);
    double density = *kxPublicSlot(in, d->slotBase, 2, &d->density);
    int32_t n = d->count < 1 ? 1 : d->count > 3 ? 3 : d->count;
    KxVECTOR p{in[0][0], in[0][1], in[0][2]};
    uint32_t key = KxInitRandKey(&p);
    double g = KxRand(key);
    for (int32_t k = 0; k < n; k++) {
        if (!(density > g)) {
            out[k] = b;
            continue;
        }
        double h = KxRand(key + 1 + uint32_t(d->oneD ? 0 : k));
        if (d->centered) h = (h - 0.5) * 2;
        out[k] = h * a + b;
    }
    return 1;
}

int64_t rmprndSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmprndData* d = rmprndDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own =
            method == KxRM_SET ? rmprndApply(d, item) : kxPublicGet(item, 3, rmprndSubCounts, &d->amplitude);
        if (!own && KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmprndTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxRMPRNDA_Density || item->tag > KxRMPRNDA_Centered)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag <= KxRMPRNDA_Base)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
}

int64_t rmprndDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmprndCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmprndSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmprndEval(obj, p1, p2);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmprndTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropRandomClass(KxApp* app) {
    if (rmprndClass && KxClassFind(KxCLID_RMPRANDOM) == rmprndClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPRANDOM, rmprndDispatcher,
                                int32_t(sizeof(RmprndData)), KxRCA_Name, "kxrmprnd", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmprndClass = cl;
    return 1;
}
