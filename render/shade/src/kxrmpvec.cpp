// kxrmpvec: the vector constant node.
#include "kxshadeint.h"

namespace {
struct RmpvecData {
    double value[3];
};
KxClass* rmpvecClass = nullptr;

inline RmpvecData* rmpvecDataOf(void* obj) {
    return static_cast<RmpvecData*>(KxInstData(rmpvecClass, obj));
}

void rmpvecTake(RmpvecData* d, int64_t v) {
    if (!v) return;
    auto* src = reinterpret_cast<const double*>(v);
    d->value[0] = src[0];
    d->value[1] = src[1];
    d->value[2] = src[2];
}

int64_t rmpvecSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpvecData* d = rmpvecDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRMPVECA_Value) {
            auto* a = reinterpret_cast<double*>(item->value);
            if (method == KxRM_SET)
                rmpvecTake(d, item->value);
            else if (a)
                a[0] = d->value[0], a[1] = d->value[1], a[2] = d->value[2];
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpvecCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (created && args)
        rmpvecTake(rmpvecDataOf(created), KxTagVal(static_cast<KxTagItem*>(args), KxRMPVECA_Value, 0));
    return kxWord(created);
}

int64_t rmpvecDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_CREATE: return rmpvecCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpvecSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: {
        auto* out = reinterpret_cast<double*>(p2);
        RmpvecData* d = rmpvecDataOf(obj);
        if (out) out[0] = d->value[0], out[1] = d->value[1], out[2] = d->value[2];
        return 1;
    }
    case KxFRBOCM_WRITETAG:
        if (item && item->tag == KxRMPVECA_Value) return kxFrbobTyped(KxFRBOCM_WRITEVECTORTAG, p1, p2, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRBOCM_READTAG:
        if (item && item->tag == KxRMPVECA_Value) return kxFrbobTyped(KxFRBOCM_READVECTORTAG, p1, p2, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPVectorClass(KxApp* app) {
    if (rmpvecClass && KxClassFind(KxCLID_RMPVEC) == rmpvecClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPVEC, rmpvecDispatcher,
                                int32_t(sizeof(RmpvecData)), KxRCA_Name, "kxrmpvec", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpvecClass = cl;
    return 1;
}
