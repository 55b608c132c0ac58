// kxprim base answers: the constant answers that subclasses override, the recursive enumerations
// re-sent as their plain forms, and the count of deletable selected points.
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxprimint.h"

namespace {

int64_t baseDeletableCount(void* obj) {
    void* points = nullptr;
    int32_t count = 0;
    uint8_t* sel = nullptr;
    KxGetAttrs(obj, KxPRIMA_Points, &points, KxPRIMA_PointCount, &count, KxPRIMA_PointsSelection, &sel,
               KxTAG_END);
    if (!points || count <= 0 || !sel) return 0;
    int64_t n = 0;
    for (int32_t i = 0; i < count; i++)
        if (sel[i] && KxSendMsgA3(obj, KxPRIMM_POINTISDELETABLE, 0, 0, KxArgWord(i))) n++;
    return n;
}

} // namespace

int64_t KxPrimBaseMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_INVKINEM:
    case KxPRIMM_ENUMCURVES:
    case KxPRIMM_ENUMEDGES:
    case KxPRIMM_CONSTRAINTS:
    case KxPRIMM_DETERMINISTIC:
    case KxPRIMM_EUCLIDEAN:
    case KxPRIMM_ENUMPOINTSNORMALSUVWS:
    case KxPRIMM_POINTISDELETABLE: return 1;
    case KxPRIMM_ISMATERIALMAP:
    case KxPRIMM_HASPOINTWISERENDERPROPERTY:
    case KxPRIMM_ENUMCONTROLLEDOBJECTS: return 0;
    case KxPRIMM_MATERIALMAPCHANGED: return reinterpret_cast<intptr_t>(obj);
    case KxPRIMM_ENUMFACESRECURSIVE: return KxSendMsgA3(obj, KxPRIMM_ENUMFACES, p1, p2, args);
    case KxPRIMM_ENUMEDGESRECURSIVE: return KxSendMsgA3(obj, KxPRIMM_ENUMEDGES, p1, p2, args);
    case KxPRIMM_ENUMCURVESRECURSIVE: return KxSendMsgA3(obj, KxPRIMM_ENUMCURVES, p1, p2, args);
    case KxPRIMM_DELETABLESELECTCOUNT: return baseDeletableCount(obj);
    default: return KxPrimSampleMessage(obj, method, p1, p2, args, handled);
    }
}
