// kxrmplin: the linear node, output = K * input + C per component.
#include "kxshadeint.h"

namespace {
struct RmplinData {
    double c[3];
    double k[3];
    int32_t vector;
};
KxClass* rmplinClass = nullptr;

inline RmplinData* rmplinDataOf(void* obj) {
    return static_cast<RmplinData*>(KxInstData(rmplinClass, obj));
}

bool rmplinSetOwn(RmplinData* d, const KxTagItem* item) {
    double* target = item->tag == KxRMPLINA_K ? d->k : item->tag == KxRMPLINA_C ? d->c : nullptr;
    if (!target) return false;
    if (item->value) {
        auto* src = reinterpret_cast<const double*>(item->value);
        target[0] = src[0];
        target[1] = src[1];
        target[2] = src[2];
    }
    return true;
}

int64_t rmplinSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmplinData* d = rmplinDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && rmplinSetOwn(d, item)) continue;
        if (method == KxRM_GET && item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmplinCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmplinData* d = rmplinDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmplinSetOwn(d, item);
    int32_t count = 0;
    KxGetAttrs(created, KxRMPA_OutputSubCount, &count, KxTAG_END);
    d->vector = count == 3 ? 1 : 0;
    return kxWord(created);
}

int64_t rmplinEval(void* obj, int64_t p1, int64_t p2) {
    RmplinData* d = rmplinDataOf(obj);
    auto** inputs = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    if (!inputs || !inputs[0] || !out) return 1;
    const double* x = inputs[0];
    out[0] = d->k[0] * x[0] + d->c[0];
    if (d->vector) {
        out[1] = d->k[1] * x[1] + d->c[1];
        out[2] = d->k[2] * x[2] + d->c[2];
    }
    return 1;
}

int64_t rmplinDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    auto own = [&] { return item && (item->tag == KxRMPLINA_K || item->tag == KxRMPLINA_C); };
    switch (method) {
    case KxRM_CREATE: return rmplinCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmplinSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmplinEval(obj, p1, p2);
    case KxFRBOCM_WRITETAG:
        if (own()) return kxFrbobTyped(KxFRBOCM_WRITEVECTORTAG, p1, p2, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRBOCM_READTAG:
        if (own()) return kxFrbobTyped(KxFRBOCM_READVECTORTAG, p1, p2, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropLinearClass(KxApp* app) {
    if (rmplinClass && KxClassFind(KxCLID_RMPLINEAR) == rmplinClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPLINEAR, rmplinDispatcher,
                                int32_t(sizeof(RmplinData)), KxRCA_Name, "kxrmplin", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmplinClass = cl;
    return 1;
}
