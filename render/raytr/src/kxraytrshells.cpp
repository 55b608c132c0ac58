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

// A shell's own data: one word per attribute it keeps.
struct RaytrLevelData {
    int32_t type; // KxFRLA_Type
};

int64_t raytrLevelDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created && args)
            static_cast<RaytrLevelData*>(KxInstData(cl, created))->type =
                int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxFRLA_Type, 0));
        return reinterpret_cast<intptr_t>(created);
    }
    if (object && (method == KxRM_SET || method == KxRM_GET)) {
        auto* d = static_cast<RaytrLevelData*>(KxInstData(cl, obj));
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag != KxFRLA_Type) {
                if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
                continue;
            }
            if (method == KxRM_SET)
                d->type = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->type;
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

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
    {KxCLID_FRLEVEL, "kxfrlev", int32_t(sizeof(RaytrLevelData)), int32_t(KxCLID_FRHOB)},
    {KxCLID_VEMPTY, "kxvempty", 0, int32_t(KxCLID_ROOT)},
    {KxCLID_SCUBICBSPLINE, "Cubic Mesh Rendering", 0, int32_t(KxCLID_ROOT)},
    {KxCLID_CJORDAN3D, "kxcjordan3d", 0, int32_t(KxCLID_ROOT)},
};
} // namespace

KX_API int32_t KxRegisterFrLevelClass(KxApp* app) {
    return raytrRegister(app, raytrShells[0], raytrLevelDispatcher);
}
KX_API int32_t KxRegisterVolumeEmptyClass(KxApp* app) {
    return raytrRegister(app, raytrShells[1], nullptr);
}
KX_API int32_t KxRegisterSurfaceCubicSplineClass(KxApp* app) {
    return raytrRegister(app, raytrShells[2], nullptr);
}
KX_API int32_t KxRegisterCJordan3DClass(KxApp* app) {
    return raytrRegister(app, raytrShells[3], nullptr);
}
