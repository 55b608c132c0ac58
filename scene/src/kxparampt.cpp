// Points in a surface's parameter space moved through an interactive transformation: the surface point is
// moved and cast back onto the surface along the view, through a ray-cast engine of the surface.
#include "kx/kxfrbaseids.h"
#include "kx/kxfrengids.h"
#include "kx/kxlevelids.h"
#include "kx/kxmapping.h"
#include "kx/kxprim.h"
#include "kxmapint.h"

namespace {

int64_t parampHideHook(void* child, int64_t hide) {
    KxSendMsgA3(child, hide ? KxPRIMM_SETFLAG : KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPRIMF_EXCLUDED));
    return 1;
}

void parampHideChildren(void* surface, int64_t hide) {
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&parampHideHook)},
                        {KxRA_HookData, 0, hide},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(surface, KxLEVM_ENUMCHILDREN, 0, 0, tags);
}

// The engine of the view holding the surface alone (its children hidden); false without one.
bool parampEngine(KxParamPointView* view, void* surface) {
    if (!view->engine) {
        view->engine = KxObjectCreate(KxCLID_FRENGINE, KxTAG_END);
        view->surface = nullptr;
    }
    if (!view->engine) return false;
    if (view->surface == surface) return true;
    parampHideChildren(surface, 1);
    if (KxSendMsgA3(view->engine, KxFRM_BEGINWORLD, 0, 0, nullptr)) {
        KxTagItem render[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(view->engine)},
                              {KxPRIMA_RenderMode, 0, 1},
                              {KxTAG_END, 0, 0}};
        KxSendMsgA3(surface, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(render), 0, nullptr);
        KxSendMsgA3(view->engine, KxFRM_ENDWORLD, 0, 0, nullptr);
    }
    parampHideChildren(surface, 0);
    view->surface = surface;
    return true;
}

void parampMove(void* mesh, KxVECTOR* point, KxTRANSFORM* request, KxParamPointView* view,
                const KxMATRIX* matrix, int32_t weight) {
    void* surface = KxMapMeshSurface(mesh);
    if (!surface || !point || !request || !view) return;
    KxVECTOR p{};
    if (!KxSendMsgA3(surface, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(point), &p)) return;
    if (matrix) KxMxFTransform(&p, matrix);
    KxVECTOR moved = p;
    if (request->pointRoutine) request->pointRoutine(&moved, &request->matrix, &p);
    if (weight < 255) VInterpolate(&moved, weight / 255.0, &p, &moved);
    if (!parampEngine(view, surface)) return;
    KxVECTOR origin, direction;
    if (view->perspective) {
        origin = view->eye;
        VSub(&direction, &view->eye, &moved);
        VNorm(&direction);
    } else {
        KxVECTOR u = view->direction, toEye;
        VNorm(&u);
        VSub(&toEye, &moved, &view->eye);
        double along = PMul(&toEye, &u);
        origin = KxVECTOR{moved.x + u.x * along, moved.y + u.y * along, moved.z + u.z * along};
        direction = view->direction;
    }
    KxVECTOR hit{};
    if (!KxSendMsgA3(view->engine, KxFRM_FINDHIT, reinterpret_cast<intptr_t>(&origin),
                     reinterpret_cast<intptr_t>(&direction), &hit))
        return;
    KxVECTOR param = *point;
    if (!KxSendMsgA3(surface, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&hit), 0, &param)) return;
    *point = KxVECTOR{param.x, param.y, 0};
}

} // namespace

KX_API void KxTransformParamPoint(void* mesh, KxVECTOR* point, KxTRANSFORM* request, KxParamPointView* view,
                                  const KxMATRIX* matrix) {
    parampMove(mesh, point, request, view, matrix, 255);
}

KX_API void KxTransformParamPointWeighted(void* mesh, KxVECTOR* point, KxTRANSFORM* request,
                                          KxParamPointView* view, const KxMATRIX* matrix, uint8_t weight) {
    if (weight) parampMove(mesh, point, request, view, matrix, weight);
}

KX_API void KxParamPointViewEnd(KxParamPointView* view) {
    if (view && view->engine) KxObjectDelete(view->engine);
    if (view) {
        view->engine = nullptr;
        view->surface = nullptr;
    }
}
