// kxv2nurb: a rational trim curve in a surface's unit parameter square, as Bezier segments of up to
// 20 weighted points; inside by crossing parity.
#include "kxv2prof.h"
#include "kxvolint.h"

namespace {

KxClass* v2nurbClass = nullptr;

constexpr KxV2profKind v2nurbKind{KxCLID_VOL2DNURBS,
                                  "kxv2nurb",
                                  KxV2NA_Points,
                                  KxV2NA_Count,
                                  KxV2NA_Subdiv,
                                  KxV2NA_Order,
                                  KxV2NA_OptimizeForUnitSquare,
                                  KxV2NA_Closed,
                                  true,
                                  0xff};

int64_t v2nurbDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return kxV2profDispatch(&v2nurbKind, cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterVolume2DNurbsClass(KxApp* app) {
    if (v2nurbClass && KxClassFind(KxCLID_VOL2DNURBS) == v2nurbClass) return 1;
    if (!KxRegisterFrObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VOL2DNURBS, v2nurbDispatcher,
                                kxV2profInstanceSize(), KxRCA_Name, "kxv2nurb", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    v2nurbClass = cl;
    return 1;
}
