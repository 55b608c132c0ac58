// Shells of classes whose libraries come later: id, name and superclass, every message inherited.
#include "kxrtshells.h"

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"

namespace {

constexpr KxRtShellRow shellRows[] = {
    {KxCLID_FRBASEOBJECT, "kxfrbob", 0, false},
    {KxCLID_FROBJECT, "Rendering Object", 761, false},
    {KxCLID_FRHOB, "Rendering Hierarchy Object", 400, false},
    {KxCLID_FRLEVEL, "kxfrlev", 401, false},
    {KxCLID_FRATOM, "kxfratom", 401, false},
    {KxCLID_FRSURFACE, "Rendering Geometry Item", 401, true},
    {KxCLID_SURFACE, "Raytrace Surface", 438, true},
    {KxCLID_FRLIBOBJECT, "kxfrlibo", 761, false},
    {KxCLID_FRMAPSOURCE, "kxmapsrc", 709, false},
    {KxCLID_RMATPROP, "kxrmprop", 705, false},
    {KxCLID_RMPLEVEL, "kxrmplev", 418, false},
    {KxCLID_FRDYNAMICCHANNEL, "kxdynch", 709, false},
    {KxCLID_OUTPUT, "kxoutput", 6, false},
    {KxCLID_OUTPUTSCALER, "kxoscaler", 548, false},
    {KxCLID_RAYSAMPLE, "kxraysmp", 0, false},
    {KxCLID_CHANNEL, "kxchanne", 0, false},
    {KxCLID_FADECHANNEL, "Fade", 432, false},
    {KxCLID_ZBUFFER, "kxzbuffe", 0, false},
    {KxCLID_RIMAGE, "kxrimage", 0, false},
    {KxCLID_RAYTRACER, "Ray Tracing", 439, false},
};
// Classes whose own libraries are linked: their real registration, never a shell.
struct RtRealClass {
    uint32_t clid;
    int32_t (*registration)(KxApp*);
};
const RtRealClass rtRealClasses[] = {
    {KxCLID_FRBASEOBJECT, KxRegisterFrBaseObjectClass},
    {KxCLID_FRLIGHTSOURCE, KxRegisterFRLightSourceClass},
    {KxCLID_FROBJECT, KxRegisterFrObjectClass},
    {KxCLID_FRHOB, KxRegisterFrHobClass},
    {KxCLID_FRLEVEL, KxRegisterFrLevelClass},
    {KxCLID_FRSURFACE, KxRegisterFrSurfClass},
    {KxCLID_SURFACE, KxRegisterSurfClass},
    {KxCLID_FRATOM, KxRegisterFrAtomClass},
    {KxCLID_RAYTRACER, KxRegisterRayTracerClass},
    {KxCLID_FRLIBOBJECT, KxRegisterFrLibraryObjectClass},
    {KxCLID_FRMAPSOURCE, KxRegisterFrMappingSourceClass},
    {KxCLID_FRDYNAMICCHANNEL, KxRegisterFrDynamicChannelClass},
    {KxCLID_POSTPROCESSOR, KxRegisterPostProcessorClass},
    {KxCLID_POSTPARTICLEEFFECT, KxRegisterPostParticleEffectClass},
    {KxCLID_RMATPROP, KxRegisterRMatPropClass},
    {KxCLID_RMPLEVEL, KxRegisterRMatPropLevelClass},
    {KxCLID_FRMAPPING, KxRegisterFrMappingClass},
    {KxCLID_FRBASE, KxRegisterFRBaseClass},
    {KxCLID_RAYSAMPLE, KxRegisterRaySampleClass},
    {KxCLID_OUTPUT, KxRegisterOutputClass},
    {KxCLID_OUTPUTSCALER, KxRegisterOutputScalerClass},
    {KxCLID_CHANNEL, KxRegisterChannelClass},
    {KxCLID_FADECHANNEL, KxRegisterFadeChannelClass},
    {KxCLID_ZBUFFER, KxRegisterZBufferClass},
    {KxCLID_RIMAGE, KxRegisterRImageClass},
    {KxCLID_SCANLINE, KxRegisterScanLineClass},
    {KxCLID_SOBJARRAY, KxRegisterSurfaceObjectArrayClass},
    {KxCLID_POSTPROCESSING, KxRegisterPostProcessingClass},
    {KxCLID_FRPARTICLE, KxRegisterFrParticleClass},
    {KxCLID_FRSERVER, KxRegisterFRServerClass},
};

constexpr int32_t shellCount = int32_t(sizeof(shellRows) / sizeof(shellRows[0]));

// Class attribute KxFRSURFA_RenderClass of each surface-family shell, by row.
int32_t shellRtClass[shellCount];

int32_t shellRowIndex(uint32_t clid) {
    for (int32_t i = 0; i < shellCount; i++)
        if (shellRows[i].clid == clid) return i;
    return -1;
}

int64_t shellClassAttr(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int32_t row = shellRowIndex(cl->hdr.clid);
    int64_t result = 1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (row >= 0 && shellRows[row].surfaceFamily && item->tag == KxFRSURFA_RenderClass) {
            if (method == KxRM_SETCLATTR)
                shellRtClass[row] = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = shellRtClass[row];
            continue;
        }
        if (!KxInheritTag(cl, obj, method, item)) result = 0;
    }
    return result;
}

// The shell takes the attributes of its own range and keeps none of them.
int64_t shellSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    uint32_t first = cl->hdr.clid * 1000 + 500, last = cl->hdr.clid * 1000 + 999;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag >= first && item->tag <= last) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t shellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_SETCLATTR: return shellClassAttr(cl, obj, method, args);
    case KxRM_GETCLATTR: return shellClassAttr(cl, obj, method, args);
    case KxRM_SET: return shellSetGet(cl, obj, method, args);
    case KxRM_GET: return shellSetGet(cl, obj, method, args);
    case KxRAYSMPCM_INSTALLCHANNEL:
        // The ray sample's channels come with its own class; until then nothing is installed.
        if (cl->hdr.clid == KxCLID_RAYSAMPLE) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API const KxRtShellRow* KxRtShellRows(int32_t* count) {
    if (count) *count = shellCount;
    return shellRows;
}

int32_t kxRtShellRegister(KxApp* app, uint32_t clid) {
    if (KxClassFind(clid)) return 1;
    for (const RtRealClass& real : rtRealClasses)
        if (real.clid == clid) return real.registration(app);
    int32_t row = shellRowIndex(clid);
    if (row < 0) KX_FAIL("kxrtshell", 90, 0, "kxraytr: class %u has no registration", clid);
    const KxRtShellRow& r = shellRows[row];
    if (r.super == KxCLID_RENSYS) {
        if (!KxRegisterRenSysClass(app)) return 0;
    } else if (r.super == KxCLID_MODEL) {
        if (!KxRegisterModelClass(app)) return 0;
    } else if (r.super != 0 && !kxRtShellRegister(app, uint32_t(r.super))) {
        return 0;
    }
    shellRtClass[row] = 0;
    KxClass* cl = KxClassCreate(r.super, r.clid, shellDispatcher, 0, KxRCA_Name, r.name, KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    return cl ? 1 : 0;
}

