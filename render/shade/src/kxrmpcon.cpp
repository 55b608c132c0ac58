// kxrmpcon: the scalar constant node.
#include "kxshadeint.h"

namespace {
struct RmpconData {
    double value;
};
KxClass* rmpconClass = nullptr;

inline RmpconData* rmpconDataOf(void* obj) {
    return static_cast<RmpconData*>(KxInstData(rmpconClass, obj));
}

int64_t rmpconSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpconData* d = rmpconDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRMPCONA_Value) {
            auto* a = reinterpret_cast<double*>(item->value);
            if (a && method == KxRM_GET)
                *a = d->value;
            else if (a)
                d->value = *a;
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

int64_t rmpconCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created || !args) return kxWord(created);
    auto* v = reinterpret_cast<const double*>(KxTagVal(static_cast<KxTagItem*>(args), KxRMPCONA_Value, 0));
    if (v) rmpconDataOf(created)->value = *v;
    return kxWord(created);
}

int64_t rmpconDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_CREATE: return rmpconCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpconSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM:
        if (p2) *reinterpret_cast<double*>(p2) = rmpconDataOf(obj)->value;
        return 1;
    case KxFRBOCM_WRITETAG:
        if (item && item->tag == KxRMPCONA_Value) return kxFrbobTyped(KxFRBOCM_WRITEFLOATTAG, p1, p2, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRBOCM_READTAG:
        if (item && item->tag == KxRMPCONA_Value) return kxFrbobTyped(KxFRBOCM_READFLOATTAG, p1, p2, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPConstantClass(KxApp* app) {
    if (rmpconClass && KxClassFind(KxCLID_RMPCON) == rmpconClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPCON, rmpconDispatcher,
                                int32_t(sizeof(RmpconData)), KxRCA_Name, "kxrmpcon", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpconClass = cl;
    return 1;
}
