// kxrmpcll: the procedure call node; runs a named level of the render library on the caller's registers.
#include <cstdio>
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct RmpcllData {
    void* procedure;
};
static_assert(std::is_trivially_copyable_v<RmpcllData>, "instance data is copied byte-wise");

KxClass* rmpcllClass = nullptr;
KxStringEntry rmpcllTexts[] = {
    {"WrongParamCount", const_cast<char*>("Wrong amount of parameters in procedure call: "), 0}};
KxStringEntry* rmpcllLocale = rmpcllTexts;

inline RmpcllData* rmpcllDataOf(void* obj) {
    return static_cast<RmpcllData*>(KxInstData(rmpcllClass, obj));
}

int64_t rmpcllLink(void* obj, KxMsgArgs args) {
    RmpcllData* d = rmpcllDataOf(obj);
    auto* library = static_cast<KxList*>(args);
    KxFrLibGroup* group = nullptr;
    for (KxNode* n = library && library->head ? kxFirst(library) : nullptr; n && !group; n = kxNext(n))
        if (reinterpret_cast<KxFrLibGroup*>(n)->clid == KxCLID_RMPLEVEL)
            group = reinterpret_cast<KxFrLibGroup*>(n);
    if (!group) return 1;
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    d->procedure = KxFindName(&group->objects, name);
    if (!d->procedure) return 0;
    int32_t params = -1, inputs = 0;
    KxGetAttrs(d->procedure, KxRMPLEVA_InParamCount, &params, KxTAG_END);
    KxGetAttrs(obj, KxRMPA_InputCnt, &inputs, KxTAG_END);
    if (params == inputs) return 1;
    const char* text = rmpcllLocale && rmpcllLocale[0].text ? rmpcllLocale[0].text : rmpcllTexts[0].text;
    char message[100];
    snprintf(message, sizeof message, "%s%s", text, name ? name : "");
    KxErrPos("kxrmpcll", 69);
    Kx_Error("%s", message);
    d->procedure = nullptr;
    return 0;
}

int64_t rmpcllDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_GET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxRMPA_ChangesInputs) {
                if (item->value) *reinterpret_cast<int32_t*>(item->value) = 1;
            } else if (KxInheritTag(cl, obj, method, item)) {
                result = kxWord(item);
            }
        }
        return result;
    }
    case KxRMPM_EVALUATE: {
        void* procedure = rmpcllDataOf(obj)->procedure;
        return procedure ? KxSendMsgA3(procedure, method, p1, p2, args) : 1;
    }
    case KxFRLOM_LINK: return rmpcllLink(obj, args);
    case KxRCM_CLASSFREE:
        if (obj == rmpcllClass) {
            KxAppCloseLocale(nullptr, rmpcllTexts, 1);
            rmpcllClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropProcCallClass(KxApp* app) {
    if (rmpcllClass && KxClassFind(KxCLID_RMPPROCCALL) == rmpcllClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPPROCCALL, rmpcllDispatcher,
                                int32_t(sizeof(RmpcllData)), KxRCA_Name, "kxrmpcll", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpcllClass = cl;
    rmpcllLocale = KxAppOpenLocale(app, "kxshade", "kxrmpcll", rmpcllTexts, 1);
    return 1;
}
