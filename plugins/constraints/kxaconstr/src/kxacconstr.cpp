// kxacconstr: base of the constraints whose values an input object computes; they cannot be keyed.
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxacint.h"

namespace {
void* acconstrIcon = nullptr;
KxIconData acconstrIconData = {"kxcode/clchoreography", nullptr};

int64_t acconstrGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Icon && item->value) {
            *reinterpret_cast<void**>(item->value) = kxAcIconFetch(&acconstrIcon, &acconstrIconData);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t acconstrFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxAcIconRelease(&acconstrIcon);
    return 1;
}

// Evaluates only an active constraint.
int64_t acconstrEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, KxACONSTRM_EVALUATE, p1, p2, args) ? 1 : 0;
}

int64_t acconstrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRCM_FREECACHE: return acconstrFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) acconstrIcon = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return acconstrGet(cl, obj, args);
    case KxACONSTRM_EVALUATE: return acconstrEvaluate(cl, obj, p1, p2, args);
    case KxACONSTRM_STOREVALUES: return 1;
    case KxACONSTRM_ISMODIFIER: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAcConstrClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACCONSTR)) return 1;
    if (!KxRegisterAConstrClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ACONSTR, KxCLID_ACCONSTR, acconstrDispatcher, 0, KxRCA_Name,
                                "kxacconstr", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacconstr", __LINE__, 0, "kxacconstr: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACCONSTR), int32_t(KxCLID_ACONSTR));
    return 1;
}
