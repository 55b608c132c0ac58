// "Rendering System": abstract base of the renderers a frame engine drives; neutral answers.
#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxoops.h"
#include "kxrtshells.h"

namespace {

KxClass* rensysClass = nullptr;

enum RensysText { RensysUnspecifiedError, RensysTextCount };
const char* const rensysBuiltIn[RensysTextCount] = {"Unspecified Error"};
KxStringEntry rensysStrings[RensysTextCount] = {
    {"UnspecifiedError", const_cast<char*>(rensysBuiltIn[RensysUnspecifiedError]), 0},
};

const char* rensysText(int32_t i) {
    return rensysStrings[i].text ? rensysStrings[i].text : rensysBuiltIn[i];
}

bool rensysOwnTag(uint32_t tag) {
    return tag >= KxREA_ModelView && tag <= KxREA_PhotonCaustics;
}

// Tags of the range that still reach the model class on a set.
bool rensysSetPassesOn(uint32_t tag) {
    switch (tag) {
    case KxREA_XExtend:
    case KxREA_YExtend:
    case KxREA_XExtendRel:
    case KxREA_YExtendRel:
    case KxREA_IsChanged:
    case KxREA_HorizontalScaling:
    case KxREA_VerticalScaling:
    case KxREA_RenderInput:
    case KxREA_OutputList:
    case KxREA_ErrorMsg: return true;
    default: return !rensysOwnTag(tag);
    }
}

template <class T> inline void rensysStore(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

bool rensysGetDefault(const KxTagItem* item) {
    int64_t a = item->value;
    switch (item->tag) {
    case KxREA_XExtend:
    case KxREA_YExtend: rensysStore<int32_t>(a, 0); return true;
    case KxREA_XExtendRel:
    case KxREA_YExtendRel: rensysStore<int64_t>(a, 0); return true;
    case KxREA_IsActive:
    case KxREA_IsChanged: rensysStore<int32_t>(a, 1); return true;
    case KxREA_HorizontalScaling:
    case KxREA_VerticalScaling: rensysStore<double>(a, 1.0); return true;
    case KxREA_RenderInput:
    case KxREA_OutputList: rensysStore<void*>(a, nullptr); return true;
    case KxREA_ErrorMsg: rensysStore<const char*>(a, rensysText(RensysUnspecifiedError)); return true;
    default: return false;
    }
}

int64_t rensysSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!rensysSetPassesOn(item->tag)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rensysGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (rensysGetDefault(item)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rensysClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == rensysClass) {
        KxAppCloseLocale(nullptr, rensysStrings, RensysTextCount);
        for (int32_t i = 0; i < RensysTextCount; i++)
            if (!rensysStrings[i].text) rensysStrings[i].text = const_cast<char*>(rensysBuiltIn[i]);
        rensysClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t rensysDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method >= KxREM_RENDER && method <= KxREM_SHAREDATA) return 1;
    switch (method) {
    case KxRM_SET: return rensysSet(cl, obj, args);
    case KxRM_GET: return rensysGet(cl, obj, args);
    case KxRCM_CLASSFREE: return rensysClassFree(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRenSysClass(KxApp* app) {
    if (rensysClass && KxClassFind(KxCLID_RENSYS) == rensysClass) return 1;
    if (!kxRtShellRegister(app, KxCLID_RAYSAMPLE) || !KxRegisterModelClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_RENSYS, rensysDispatcher, 0, KxRCA_Name, "Rendering System",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != rensysDispatcher) return 0;
    KxAppOpenLocale(app, "kxraytr", "kxrensys", rensysStrings, RensysTextCount);
    rensysClass = cl;
    return 1;
}
