// kxv2cubz: a cubic Bezier trim curve in a surface's unit parameter square; inside by crossing parity.
#include "kxv2prof.h"
#include "kxvolint.h"

namespace {

KxClass* v2cubzClass = nullptr;

constexpr KxV2profKind v2cubzKind{
    KxCLID_VOL2DCUBICBEZIER,        "kxv2cubz",      KxV2CBZA_Points, KxV2CBZA_Count, KxV2CBZA_Subdiv, 0,
    KxV2CBZA_OptimizeForUnitSquare, KxV2CBZA_Closed, false,           0xffff};

int64_t v2cubzDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return kxV2profDispatch(&v2cubzKind, cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterVolume2DCubicBezierClass(KxApp* app) {
    if (v2cubzClass && KxClassFind(KxCLID_VOL2DCUBICBEZIER) == v2cubzClass) return 1;
    if (!KxRegisterFrObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VOL2DCUBICBEZIER, v2cubzDispatcher,
                                kxV2profInstanceSize(), KxRCA_Name, "kxv2cubz", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    v2cubzClass = cl;
    return 1;
}
