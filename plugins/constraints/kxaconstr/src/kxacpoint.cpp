// kxacpoint: a constraint whose input object computes the values, handed an attribute record each time.
#include <cfloat>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxacint.h"

namespace {
struct AcPointData {
    double time; // the time last given with NEWTIME
};

void* acpointIcon = nullptr;
KxIconData acpointIconData = {"kxaconstr/kxacpoint", nullptr};

int64_t acpointGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Icon && item->value) {
            *reinterpret_cast<void**>(item->value) = kxAcIconFetch(&acpointIcon, &acpointIconData);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t acpointFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxAcIconRelease(&acpointIcon);
    return 1;
}

// Hands the attribute record and the values to the input object; the inherited evaluation is not asked.
int64_t acpointEvaluate(KxClass* cl, void* obj, int64_t p2, KxMsgArgs args) {
    auto* rec = reinterpret_cast<const KxAcEvalRecord*>(p2);
    if (!rec) return 1;
    int32_t numVals = 0, type = 0, list = 0, arraySkip = 0, inputMth = 0;
    double weight = 0.0;
    KxInherit(cl, obj, KxRM_GET, KxACONSTRA_NumVals, &numVals, KxACONSTRA_Type, &type, KxACONSTRA_List, &list,
              KxACONSTRA_ArraySkip, &arraySkip, KxACONSTRA_Weight, &weight, KxACONSTRA_InputMth, &inputMth,
              KxTAG_END);
    void* input = reinterpret_cast<void*>(KxSendMsgA3(obj, KxACONSTRM_GETINPUTOBJ, 0, 0, nullptr));
    if (!input || !inputMth || !(weight >= DBL_MIN) || list) return 1;
    KxAcAttrRecord attr = {};
    attr.numVals = numVals;
    attr.arraySkip = arraySkip;
    attr.type = type;
    attr.weight = weight;
    attr.tag = rec->tag;
    attr.index = rec->index;
    attr.time = static_cast<AcPointData*>(KxInstData(cl, obj))->time;
    attr.handlerContext = rec->handlerContext;
    attr.tagRecord = rec->tagRecord;
    KxSendMsgA3(input, uint32_t(inputMth), reinterpret_cast<intptr_t>(rec->object),
                reinterpret_cast<intptr_t>(&attr), args);
    return 1;
}

int64_t acpointNewTime(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxACONSTRM_NEWTIME, p1, p2, args)) return 0;
    if (args) static_cast<AcPointData*>(KxInstData(cl, obj))->time = *static_cast<const double*>(args);
    return 1;
}

int64_t acpointDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRCM_FREECACHE: return acpointFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) acpointIcon = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return acpointGet(cl, obj, args);
    case KxACONSTRM_EVALUATE: return acpointEvaluate(cl, obj, p2, args);
    case KxACONSTRM_STOREVALUES: return 1;
    case KxACONSTRM_ISMODIFIER: return 1;
    case KxACONSTRM_NEWTIME: return acpointNewTime(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAcPointClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACPOINT)) return 1;
    if (!KxRegisterAcConstrClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACCONSTR, KxCLID_ACPOINT, acpointDispatcher, int32_t(sizeof(AcPointData)),
                      KxRCA_Name, "kxacpoint", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacpoint", __LINE__, 0, "kxacpoint: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACPOINT), int32_t(KxCLID_ACCONSTR));
    return 1;
}
