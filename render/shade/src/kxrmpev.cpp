// kxrmpev: the map coordinate node; asks the mapping that evaluates the material for coordinates of a point.
#include <utility>
#include <vector>

#include "kxshadeint.h"

namespace {
KxClass* rmpevClass = nullptr;

// The mapping of the evaluation in progress, per node, on the evaluating thread.
thread_local std::vector<std::pair<void*, void*>> rmpevMappings;

void* rmpevMappingOf(void* obj) {
    for (auto it = rmpevMappings.rbegin(); it != rmpevMappings.rend(); ++it)
        if (it->first == obj) return it->second;
    return nullptr;
}

int64_t rmpevEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    rmpevMappings.emplace_back(obj, kxPtr(p2));
    int64_t result = KxInheritA3(cl, obj, KxRMPM_EVALUATE, p1, p2, args);
    rmpevMappings.pop_back();
    return result;
}

int64_t rmpevEval(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* mapping = rmpevMappingOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto** frame = static_cast<void**>(args);
    if (!mapping || !in || !in[0] || !p2) return 0;
    return KxSendMsgA3(mapping, KxFRMM_EVALMAPCOORDS, kxWord(in[0]), p2, frame ? frame[1] : nullptr);
}

int64_t rmpevGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpevDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRMPM_EVALUATE: return rmpevEvaluate(cl, obj, p1, p2, args);
    case KxRMPM_EVALBYPARAM: return rmpevEval(obj, p1, p2, args);
    case KxRM_GET: return rmpevGet(cl, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropEvaluateMapCoordinatesClass(KxApp* app) {
    if (rmpevClass && KxClassFind(KxCLID_RMPEVALMAPCOORDS) == rmpevClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPEVALMAPCOORDS, rmpevDispatcher, 0,
                                KxRCA_Name, "kxrmpev", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxshade",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpevClass = cl;
    return 1;
}
