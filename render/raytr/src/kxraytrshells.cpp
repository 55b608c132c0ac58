// Render classes that scene objects name, registered with their ids and names; their behaviour is
// their superclass's until the ray tracer fills them in.
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"

namespace {
struct RaytrShell {
    uint32_t clid;
    const char* name;
    int32_t size;
    int32_t super;
};

int32_t raytrRegister(KxApp* app, const RaytrShell& s, KxDispatcher dispatcher) {
    if (KxClassFind(s.clid)) return 1;
    if (s.super == int32_t(KxCLID_FRHOB) && !KxRegisterFrHobClass(app)) return 0;
    return KxClassCreate(s.super, s.clid, dispatcher, s.size, KxRCA_Name, s.name, KxRCA_Vendor,
                         "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxRCA_Version, 1,
                         KxTAG_END)
               ? 1
               : 0;
}

const RaytrShell raytrShells[] = {
    {KxCLID_CJORDAN3D, "kxcjordan3d", 0, int32_t(KxCLID_ROOT)},
};
} // namespace

KX_API int32_t KxRegisterCJordan3DClass(KxApp* app) {
    return raytrRegister(app, raytrShells[0], nullptr);
}
