// kxmnfilt: the filter with its default weights, answering the mean of the window.
#include "kx/kxfilter.h"
#include "kx/kxoops.h"

namespace {

struct MeanFilterData {
    int32_t value; // KxMNFILTA_, kept only
};

KxClass* mnfiltClass = nullptr;

inline MeanFilterData* mnfiltDataOf(KxClass* cl, void* obj) {
    return static_cast<MeanFilterData*>(KxInstData(cl, obj));
}

int64_t mnfiltCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    mnfiltDataOf(cl, created)->value = int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxMNFILTA_, 0));
    return reinterpret_cast<intptr_t>(created);
}

int64_t mnfiltSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    MeanFilterData* d = mnfiltDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMNFILTA_) {
            if (method == KxRM_SET)
                d->value = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->value;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mnfiltDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mnfiltCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return mnfiltSetGet(cl, obj, method, args);
    case KxRM_GET: return mnfiltSetGet(cl, obj, method, args);
    case KxMNFILTM_NOTHING: return 0;
    case KxRCM_CLASSFREE:
        if (obj == mnfiltClass) mnfiltClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMeanFilterClass(KxApp* app) {
    if (mnfiltClass && KxClassFind(KxCLID_MEANFILTER) == mnfiltClass) return 1;
    if (!KxRegisterFilterClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_FILTER, KxCLID_MEANFILTER, mnfiltDispatcher, int32_t(sizeof(MeanFilterData)),
                                KxRCA_Name, "kxmnfilt", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    mnfiltClass = cl;
    return 1;
}
