// kxcjor3d: the Jordan 3D converter; gives the closed surfaces of the atom being described an inside,
// as a volume that the ray tracer answers.
#include "kx/kxraytrids.h"
#include "kxconvint.h"

int32_t kxRegisterVolumeJordan3D(KxApp* app);

namespace {

KxClass* cjorClass = nullptr;

int64_t cjorCreate(int64_t renderer) {
    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    void* tracer = nullptr;
    void* atom = nullptr;
    KxGetAttrs(r.ren, KxFRA_RayTracer, &tracer, KxFRA_CurrentObject, &atom, KxTAG_END);
    // The surfaces are in world coordinates already: only the inverse of the current transform is opened.
    kxConvGetTransform(r);
    if (!kxConvOpenInverse(r)) return r.failed ? 0 : 1;
    kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VJORDAN3D, KxVJOR3DA_RayTracer, tracer, KxVJOR3DA_Atom, atom,
                KxTAG_END);
    return kxConvFinish(r);
}

int64_t cjorDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cjorCreate(p1);
    case KxRCM_CLASSFREE:
        if (obj == cjorClass) cjorClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCJordan3DClass(KxApp* app) {
    if (cjorClass && KxClassFind(KxCLID_CJORDAN3D) == cjorClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !kxRegisterVolumeJordan3D(app)) return 0;
    KxClass* cl = kxConvClass(KxCLID_CJORDAN3D, "kxcjor3d", cjorDispatcher);
    if (!cl) KX_FAIL("kxcjor3d", __LINE__, 0, "kxcjor3d: cannot create class %u", KxCLID_CJORDAN3D);
    cjorClass = cl;
    return 1;
}
