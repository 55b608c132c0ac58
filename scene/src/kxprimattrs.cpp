// kxprim material and physics values: what an object answers when it holds no value of its own,
// inheriting from its parent where the value is a material property.
#include <dlfcn.h>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxprimint.h"

namespace {

enum AttrsKind : uint8_t { attrsFloat, attrsVector };

struct AttrsDefault {
    uint32_t tag;
    AttrsKind kind;
    bool inherited; // asked of the parent first
    double value;   // every component
};

const AttrsDefault attrsDefaults[] = {
    {KxPRIMA_SpecularColor, attrsVector, true, 0},
    {KxPRIMA_MatSpaceCoords, attrsVector, true, 0},
    {KxPRIMA_UVCoords, attrsVector, true, 0},
    {KxPRIMA_Alpha, attrsFloat, true, 0},
    {KxPRIMA_Fade, attrsFloat, true, 0},
    {KxPRIMA_OpticalThickness, attrsFloat, true, 0},
    {KxPRIMA_VolumeSampling, attrsFloat, true, 0},
    {KxPRIMA_UVDisplacementMin, attrsFloat, true, 0},
    {KxPRIMA_Scope, attrsFloat, true, 1.0},
    {KxPRIMA_UVDisplacementMax, attrsFloat, true, 1.0},
    {KxPRIMA_Mass, attrsFloat, false, 1.0},
    {KxPRIMA_ReboundEnergy, attrsFloat, false, 1.0},
    {KxPRIMA_Rigidity, attrsFloat, false, 1.0},
    {KxPRIMA_ImpactAmplitude, attrsFloat, false, 1.0},
    {KxPRIMA_ImpactDuration, attrsFloat, false, 1.0},
    {KxPRIMA_Density, attrsFloat, false, 0},
    {KxPRIMA_Charge, attrsFloat, false, 0},
    {KxPRIMA_SurfaceFriction, attrsFloat, false, 0},
    {KxPRIMA_FluidVelocity, attrsFloat, false, 0},
    {KxPRIMA_FluidPressure, attrsFloat, false, 0},
    {KxPRIMA_Elasticity, attrsFloat, false, 0},
    {KxPRIMA_ImpactTime, attrsFloat, false, 0},
    {KxPRIMA_ImpactLevel, attrsFloat, false, 0},
    {KxPRIMA_FluidFrictionCoefficients, attrsVector, false, 0.1},
    {KxPRIMA_FluidVelocityCoefficients, attrsVector, false, 0},
};

const AttrsDefault* attrsFind(uint32_t tag) {
    for (const AttrsDefault& a : attrsDefaults)
        if (a.tag == tag) return &a;
    return nullptr;
}

} // namespace

bool KxPrimAttrGetTag(KxClass* cl, void* obj, KxPrimData* d, KxTagItem* item, int64_t* result) {
    void* out = reinterpret_cast<void*>(item->value);
    if (item->tag == KxRA_Icon) {
        if (out) *static_cast<void**>(out) = KxPrimClassIcon();
        return true;
    }
    const AttrsDefault* a = attrsFind(item->tag);
    if (!a) return false;
    if (!out || KxInheritTag(cl, obj, KxRM_GET, item) == 0) return true; // the object's own value
    if (a->kind == attrsVector) {
        KxVECTOR v = {a->value, a->value, a->value};
        KxVECTOR fromParent{};
        if (a->inherited && d->parent && KxGetAttrs(d->parent, item->tag, &fromParent, KxTAG_END) == 0)
            v = fromParent;
        *static_cast<KxVECTOR*>(out) = v;
    } else {
        double v = a->value, fromParent = 0;
        if (a->inherited && d->parent && KxGetAttrs(d->parent, item->tag, &fromParent, KxTAG_END) == 0)
            v = fromParent;
        *static_cast<double*>(out) = v;
    }
    // A physics default is not a value of the object: the item is reported as not held, so that a
    // level can add up its children's values instead.
    if (!a->inherited) *result = reinterpret_cast<intptr_t>(item);
    return true;
}

namespace {
// The class icon, shared by every object; its pixels come from the library's own icon file.
void* attrsIcon = nullptr;
void* attrsIconModule = nullptr;
KxIconData attrsIconData = {"kxobj/clprimitive", &attrsIconModule};
} // namespace

void* KxPrimClassIcon() {
    if (attrsIcon) return attrsIcon;
    if (!attrsIconModule) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&KxRegisterPrimitiveClass), &info))
            attrsIconModule = info.dli_fbase;
    }
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &attrsIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    attrsIcon = icon;
    return icon;
}

void KxPrimDropIcon(bool release) {
    if (release && attrsIcon) KxSendMsgA3(attrsIcon, KxRM_UNREF, 0, 0, nullptr);
    attrsIcon = nullptr;
}
