// kxrmpcop: the copy node; moves chosen components of its input into chosen output components.
#include "kxshadeint.h"

namespace {
struct RmpcopData {
    int32_t count;
    int32_t source[3];
    int32_t enabled[3];
};
KxClass* rmpcopClass = nullptr;

inline RmpcopData* rmpcopDataOf(void* obj) {
    return static_cast<RmpcopData*>(KxInstData(rmpcopClass, obj));
}

bool rmpcopSetOwn(RmpcopData* d, const KxTagItem* item) {
    if (item->tag >= KxRMPCOPYA_Enable1 && item->tag <= KxRMPCOPYA_Enable3) {
        d->enabled[item->tag - KxRMPCOPYA_Enable1] = int32_t(item->value);
        return true;
    }
    if (item->tag >= KxRMPCOPYA_Source1 && item->tag <= KxRMPCOPYA_Source3) {
        d->source[item->tag - KxRMPCOPYA_Source1] = int32_t(item->value);
        return true;
    }
    return false;
}

int64_t rmpcopSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpcopData* d = rmpcopDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && rmpcopSetOwn(d, item)) continue;
        if (method == KxRM_GET && item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpcopCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpcopData* d = rmpcopDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpcopSetOwn(d, item);
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->count, KxTAG_END);
    return kxWord(created);
}

// Sources outside the input's three components are not read.
int64_t rmpcopEval(void* obj, int64_t p1, int64_t p2) {
    RmpcopData* d = rmpcopDataOf(obj);
    auto** inputs = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    if (!inputs || !inputs[0] || !out) return 1;
    for (int32_t i = 0; i < d->count && i < 3; i++)
        if (d->enabled[i] && d->source[i] >= 0 && d->source[i] < 3) out[i] = inputs[0][d->source[i]];
    return 1;
}

int64_t rmpcopDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    auto own = [&] { return item && item->tag >= KxRMPCOPYA_Enable1 && item->tag <= KxRMPCOPYA_Source3; };
    switch (method) {
    case KxRM_CREATE: return rmpcopCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpcopSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpcopEval(obj, p1, p2);
    case KxFRBOCM_WRITETAG:
        if (own()) return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRBOCM_READTAG:
        if (own()) return kxFrbobReadLongInto(p1, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropCopyClass(KxApp* app) {
    if (rmpcopClass && KxClassFind(KxCLID_RMPCOPY) == rmpcopClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPCOPY, rmpcopDispatcher,
                                int32_t(sizeof(RmpcopData)), KxRCA_Name, "kxrmpcop", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpcopClass = cl;
    return 1;
}
