// The shading phase classes: subclasses of kxphasys that only name a phase and its sample sets.
#include <cstring>

#include "kxshadeint.h"

namespace {
struct PhasesDef {
    uint32_t clid;
    const char* name;
    int32_t sets;
    const char* setNames[3];
    bool registersSystem;
};

const PhasesDef phasesDefs[] = {
    {KxCLID_PHASEVOLUMEILLUMINATE, "Volume illumination", 2, {"Volume", "Light"}, false},
    {KxCLID_PHASESURFACE, "Surface properties", 2, {"Surface", "Exterior"}, true},
    {KxCLID_PHASEILLUMINATE, "Surface illumination", 2, {"Surface", "Light"}, false},
    {KxCLID_PHASEVOLUME, "Volume properties", 2, {"Volume", "Ray"}, false},
    {KxCLID_PHASELIGHT, "Light properties", 2, {"Light", "Target"}, false},
    {KxCLID_PHASEFILTER, "Surface filtering", 3, {"Filter", "Light", "Target"}, false},
    {KxCLID_PHASEPOSTPROCESSING, "Post particles", 1, {"Particle"}, false},
    {KxCLID_PHASERAYHIT, "Ray hit", 1, {"Ray hit"}, false},
    {KxCLID_PHASEIMAGEPROCESSING, "Image processing", 1, {"Image"}, true},
    {KxCLID_PHASEFINISHRAY, "Secondary ray", 2, {"Traced ray", "Surface"}, false},
    {KxCLID_PHASEVOLUMEFILTER, "Volume filtering", 2, {"VFilter", "Light"}, false},
    {KxCLID_PHASEINITIALIZATION, "Material Initialization", 1, {"Material Initialization"}, false},
    {KxCLID_PHASETERMINATERAY, "Ray termination", 1, {"Surface"}, false},
    {KxCLID_PHASESURFACEGEOMETRY, "Surface geometry", 1, {"Surface"}, false},
    {KxCLID_PHASEVOSH, "Volume shading", 2, {"Volume", "Ray"}, false},
    {KxCLID_PHASECOMMON, "Common properties", 1, {"Object"}, false},
    {KxCLID_PHASESCANLINE, "Scanline", 1, {"Scanline"}, false},
    {KxCLID_PHASEFINISHSURFACE, "Surface finishing", 1, {"Surface"}, false},
    {KxCLID_PHASEENDILLUMINATION, "End illumination", 1, {"Surface"}, false},
    {KxCLID_PHASEBEGINILLUMINATION, "Begin illumination", 1, {"Surface"}, false},
    {KxCLID_PHASEINITRAY, "Initialize ray", 2, {"Traced ray", "Surface"}, false},
};
constexpr int32_t phasesCount = int32_t(sizeof(phasesDefs) / sizeof(phasesDefs[0]));
KxClass* phasesClasses[phasesCount] = {};

int32_t phasesFind(uint32_t clid) {
    for (int32_t i = 0; i < phasesCount; i++)
        if (phasesDefs[i].clid == clid) return i;
    return -1;
}

int64_t phasesGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args, const PhasesDef& d) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = kxPtr(item->value);
        if (item->tag == KxPHSYSCA_TableCount) {
            if (a) *static_cast<int32_t*>(a) = d.sets;
        } else if (item->tag == KxPHSYSCA_TableNames) {
            if (a) *static_cast<const char* const**>(a) = d.setNames;
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = kxWord(item);
        }
    }
    return result;
}

int64_t phasesDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t i = phasesFind(cl->hdr.clid);
    if (method == KxRM_GETCLATTR && i >= 0) return phasesGetClassAttr(cl, obj, args, phasesDefs[i]);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int32_t phasesRegister(KxApp* app, uint32_t clid) {
    int32_t i = phasesFind(clid);
    if (i < 0) return 0;
    KxClass* existing = KxClassFind(clid);
    if (existing && (existing == phasesClasses[i] || existing->hdr.dispatcher == phasesDispatcher)) {
        phasesClasses[i] = existing;
        return 1;
    }
    if (phasesDefs[i].registersSystem && !KxRegisterPhaseSystemClass(app)) return 0;
    if (!KxClassFind(KxCLID_PHASESYSTEM)) {
        KxErrPos("kxphases", 90);
        Kx_Error("Phase class %u needs the phase system", clid);
        return 0;
    }
    KxClass* cl = KxClassCreate(int32_t(KxCLID_PHASESYSTEM), clid, phasesDispatcher, 0, KxRCA_Name,
                                phasesDefs[i].name, KxTAG_END);
    if (!cl) return 0;
    phasesClasses[i] = cl;
    return 1;
}
} // namespace

KX_API int32_t KxRegisterPhaseVolumeIlluminateClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEVOLUMEILLUMINATE);
}
KX_API int32_t KxRegisterPhaseSurfaceClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASESURFACE);
}
KX_API int32_t KxRegisterPhaseIlluminateClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEILLUMINATE);
}
KX_API int32_t KxRegisterPhaseVolumeClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEVOLUME);
}
KX_API int32_t KxRegisterPhaseLightClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASELIGHT);
}
KX_API int32_t KxRegisterPhaseFilterClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEFILTER);
}
KX_API int32_t KxRegisterPhasePostProcessingClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEPOSTPROCESSING);
}
KX_API int32_t KxRegisterPhaseRayhitClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASERAYHIT);
}
KX_API int32_t KxRegisterPhaseImageProcessingClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEIMAGEPROCESSING);
}
KX_API int32_t KxRegisterPhaseFinishRayClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEFINISHRAY);
}
KX_API int32_t KxRegisterPhaseVolumeFilterClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEVOLUMEFILTER);
}
KX_API int32_t KxRegisterPhaseInitializationClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEINITIALIZATION);
}
KX_API int32_t KxRegisterPhaseTerminateRayClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASETERMINATERAY);
}
KX_API int32_t KxRegisterPhaseSurfaceGeometryClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASESURFACEGEOMETRY);
}
KX_API int32_t KxRegisterPhaseVolumeShadingClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEVOSH);
}
KX_API int32_t KxRegisterPhaseCommonClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASECOMMON);
}
KX_API int32_t KxRegisterPhaseScanlineClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASESCANLINE);
}
KX_API int32_t KxRegisterPhaseFinishSurfaceClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEFINISHSURFACE);
}
KX_API int32_t KxRegisterPhaseEndIlluminationClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEENDILLUMINATION);
}
KX_API int32_t KxRegisterPhaseBeginIlluminationClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEBEGINILLUMINATION);
}
KX_API int32_t KxRegisterPhaseInitRayClass(KxApp* app) {
    return phasesRegister(app, KxCLID_PHASEINITRAY);
}
