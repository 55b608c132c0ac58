// The NURBS curve class as a shell: id, names and superclass; every message goes to the primitive.
#include "kx/kxapp.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxraytr.h"

namespace {

KxClass* nurbsShellClass = nullptr;

int64_t nurbsShellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterNurbsClass(KxApp* app) {
    if (nurbsShellClass && KxClassFind(KxCLID_NURBS) == nurbsShellClass) return 1;
    if (!KxRegisterPrimitiveClass(app) || !KxRegisterFrParticleCurveClass(app) ||
        !KxRegisterCNuCurveClass(app))
        return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_PRIMITIVE), KxCLID_NURBS, nurbsShellDispatcher, 0, KxRCA_Name, "kxnurbs",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Version,
                      KxNURBS_CLASSVERSION, KxRCA_Name, "nurbs", KxRCA_DisplayName, "Nurbs Curve", KxTAG_END);
    if (!cl) return 0;
    nurbsShellClass = cl;
    return 1;
}
