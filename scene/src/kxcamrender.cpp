// Camera render hand-over: the current camera defines the engine's view once per render and emits
// the lens flare of the scene's lights.
#include <cmath>
#include <cstring>

#include "kx/kxfreng.h"
#include "kx/kxfrpartids.h"
#include "kx/kxinstids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxshadeids.h"
#include "kxcameraint.h"

namespace {

// Ids of the light source base (kxlights), which this file only queries.
constexpr uint32_t camrLightSourceClid = 301;
constexpr uint32_t camrHotPointTag = 301504;

// One light found for the lens flare.
struct CamrFlareLight {
    KxNode node;
    KxFLOATCOLOR3 color;
    KxVECTOR hotPoint;
};

inline int64_t camrPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void* camrRoot(void* obj) {
    void* at = obj;
    for (int32_t guard = 0; guard < 100000; guard++) {
        void* parent = nullptr;
        KxGetAttrs(at, KxPRIMA_Parent, &parent, KxTAG_END);
        if (!parent) break;
        at = parent;
    }
    return at;
}

void* camrFindCurrent(void* obj, void* root) {
    void* found = nullptr;
    KxSendMsg(root, KxRM_OOENUM, KxRA_TargetObject, obj, KxRA_TargetMethod, KxCAMM_FINDCURRENT,
              KxCAMA_CurrentCamera, &found, KxTAG_END);
    return found;
}

void camrFreeLights(KxList* list) {
    while (void* n = KxRemHead(list))
        KxFreeMem(n);
}

// The lens flare: a 1D particle set at the lights' hot points under a mapping of the flare effect.
bool camrLensFlare(void* obj, const KxCamData* d, void* engine, void* root) {
    KxList list;
    KxNewList(&list);
    KxSendMsg(root, KxRM_OOENUM, KxRA_TargetObject, obj, KxRA_TargetMethod, KxCAMM_RENDERLENSFLARE,
              KxCAMA_FlareLightInfoList, &list, KxTAG_END);
    int32_t n = 0;
    for (KxNode* node = list.head; node && node->succ; node = node->succ)
        n++;
    if (n == 0) return true;
    auto* points = static_cast<KxVECTOR*>(KxAllocMem(sizeof(KxVECTOR) * uint64_t(n), 0));
    if (!points) {
        camrFreeLights(&list);
        KX_FAIL("kxcamera", __LINE__, false, "kxcamera: no memory for %d lens flare points", n);
    }
    int32_t i = 0;
    for (KxNode* node = list.head; node && node->succ; node = node->succ)
        points[i++] = reinterpret_cast<CamrFlareLight*>(node)->hotPoint;
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    KxTagItem particles[] = {{KxFP1DA_Count, 0, n}, {KxFP1DA_Points, 0, camrPtr(points)}, {KxTAG_END, 0, 0}};
    KxTagItem mapping[] = {{KxFRMA_Priority, 0, -1},
                           {KxFRMA_SourceName, 0, camrPtr(d->lensFlare)},
                           {KxFRMA_SrcBaseClass, 0, KxCLID_POSTPARTICLEEFFECT},
                           {KxTAG_END, 0, 0}};
    bool ok = KxSendMsgA3(engine, KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, none) &&
              KxSendMsgA3(engine, KxFRM_BEGINSURFACE, KxCLID_FRPARTICLE1D, 0, particles) &&
              KxSendMsgA3(engine, KxFRM_ENDSURFACE, 0, 0, none) &&
              KxSendMsgA3(engine, KxFRM_BEGINMAPPING, KxCLID_FRMAPPING, 0, mapping) &&
              KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, none) &&
              KxSendMsgA3(engine, KxFRM_ENDLEVEL, 0, 0, none);
    KxFreeMem(points);
    camrFreeLights(&list);
    if (!ok) KX_FAIL("kxcamera", __LINE__, false, "kxcamera: the engine refused the lens flare");
    return true;
}

// Defines the engine's view from this camera's frame.
void camrDefineView(void* obj, KxCamData* d, void* engine) {
    KxSetAttrs(engine, KxFRA_CurrentCameraDefined, 1, KxTAG_END);
    KxCOORDSYS f;
    KxCamFrame(obj, d, &f);
    KxMATRIX m;
    KxMxIdentity(&m);
    if (KxSendMsgA3(engine, KxFRM_GETTRANSFORM, 0, 0, &m)) {
        KxMxFTransform(&f.origin, &m);
        KxMxFTransformL(&f.xaxis, &m);
        KxMxFTransformL(&f.yaxis, &m);
        KxMxFTransformL(&f.zaxis, &m);
    }
    double b = 1;
    if (d->projection == 0) {
        b = KxCamLen(f.zaxis);
        if (b == 0) b = 1e-7;
    }
    double w = 2 * KxCamLen(f.xaxis) / b;
    if (w == 0) b = 1e-7;
    double h = 2 * KxCamLen(f.yaxis) / b;
    double x0 = -w / 2, y0 = -h / 2;
    KxVECTOR x = KxCamCross(f.yaxis, f.zaxis), z = f.zaxis;
    KxCamNorm(&x);
    KxVECTOR y = KxCamCross(z, x);
    KxCamNorm(&y);
    KxCamNorm(&z);
    if (d->projection == 0 && (d->flags & KxCAMF_NOVERTPERSP)) {
        double fy = -z.y;
        double hh = std::sqrt(std::fmax(0.0, 1 - fy * fy));
        double l = -(h / 2) * fy;
        if (hh - l > 1e-8 && hh + l > 1e-8) {
            y0 = (fy - (h / 2) * hh) / (hh - l);
            h = ((h / 2) * hh + fy) / (hh + l) - y0;
            double heading = 0, pitch = 0, bank = 0;
            KxHPBFromXYZ(&x, &y, &z, &heading, &pitch, &bank);
            KxHPBToXYZ(&x, &y, &z, heading, 0, bank);
        }
    }
    KxCOORDSYS space{f.origin, x, y, z};
    double focus = 0, fstop = 0;
    int32_t dof = 0;
    KxGetAttrs(obj, KxCAMA_FocusingDistance, &focus, KxCAMA_Fstop, &fstop, KxCAMA_DepthOfField, &dof,
               KxTAG_END);
    KxSetAttrs(engine, KxFRA_CamSpace, &space, KxFRA_Projection, d->projection ? 1 : 0, KxFRA_BoxX, &x0,
               KxFRA_BoxY, &y0, KxFRA_BoxWidth, &w, KxFRA_BoxHeight, &h, KxFRA_ImgX, &x0, KxFRA_ImgY, &y0,
               KxFRA_ImgWidth, &w, KxFRA_ImgHeight, &h, KxFRA_Flash, &d->flash, KxFRA_Brightness,
               &d->filmSensitivity, KxFRA_FocusingDistance, &focus, KxFRA_FStop, &fstop, KxFRA_DepthOfField,
               dof ? 1 : 0, KxTAG_END);
}

int64_t camrRender(KxClass* cl, void* obj, KxCamData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1 ? p1 : camrPtr(args));
    void* filter = reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderFilter, 0));
    auto filterMth = uint32_t(KxTagVal(tags, KxPRIMA_RenderFilterMth, 0));
    void* engine = reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0));
    int64_t noGeometry = int32_t(KxTagVal(tags, KxCAMA_RenderNoGeometry, 0));
    if (!engine) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: render without an engine");
    if (filter) {
        int32_t answer = int32_t(KxSendMsgA3(filter, filterMth, camrPtr(obj), camrPtr(tags), nullptr));
        if (answer == -1) return 0;
        if (answer == 0) return 1;
    }
    int32_t defined = 0;
    KxGetAttrs(engine, KxFRA_CurrentCameraDefined, &defined, KxTAG_END);
    if (defined == 1) return 1;
    void* root = camrRoot(obj);
    void* current = camrFindCurrent(obj, root);
    if (defined == 0 && (d->current || !current)) {
        camrDefineView(obj, d, engine);
        if (noGeometry) return 1;
        if (d->lensFlare && d->lensFlare[0] && !camrLensFlare(obj, d, engine, root)) return 0;
    }
    if (d->current || !current) return KxInheritA3(cl, obj, KxPRIMM_RENDER, p1, p2, args);
    return 1;
}

int64_t camrFindCurrentMsg(KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* visited = reinterpret_cast<void*>(KxTagVal(tags, KxRA_SenderObject, 0));
    auto** slot = reinterpret_cast<void**>(KxTagVal(tags, KxCAMA_CurrentCamera, 0));
    if (!slot || *slot || !visited || !KxObjectIsOfKind(visited, KxCLID_CAMERA)) return 1;
    int32_t current = 0;
    KxGetAttrs(visited, KxCAMA_IsCurrent, &current, KxTAG_END);
    if (!current) return 1;
    *slot = visited;
    return 0;
}

bool camrIsLight(void* o) {
    if (KxObjectIsOfKind(o, camrLightSourceClid)) return true;
    if (!KxObjectIsOfKind(o, KxCLID_KEYFRAME) && !KxObjectIsOfKind(o, KxCLID_INSTANCE)) return false;
    return KxSendMsgA3(o, KxINSTANCEM_SOURCEISOFKIND, 0, 0, KxArgWord(camrLightSourceClid)) != 0;
}

int64_t camrFlareLightMsg(KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* visited = reinterpret_cast<void*>(KxTagVal(tags, KxRA_SenderObject, 0));
    auto* list = reinterpret_cast<KxList*>(KxTagVal(tags, KxCAMA_FlareLightInfoList, 0));
    if (!visited || !list || !camrIsLight(visited)) return 1;
    KxVECTOR hot{0, 0, 0};
    if (KxGetAttrs(visited, camrHotPointTag, &hot, KxTAG_END)) return 1;
    auto* rec = static_cast<CamrFlareLight*>(KxAllocMem(sizeof(CamrFlareLight), KxMEMF_CLEAR));
    if (!rec) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: no memory for a lens flare light");
    KxGetAttrs(visited, KxPRIMA_Color, &rec->color, KxTAG_END);
    rec->hotPoint = hot;
    KxAddHead(list, &rec->node);
    return camrPtr(rec);
}

} // namespace

int64_t KxCamRenderMessage(KxClass* cl, void* obj, KxCamData* d, uint32_t method, int64_t p1, int64_t p2,
                           KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_RENDER: return camrRender(cl, obj, d, p1, p2, args);
    case KxCAMM_FINDCURRENT: return camrFindCurrentMsg(args);
    case KxCAMM_RENDERLENSFLARE: return camrFlareLightMsg(args);
    default: *handled = false; return 0;
    }
}
