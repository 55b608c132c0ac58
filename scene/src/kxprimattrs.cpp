// kxprim material and physics values: what an object answers when it holds no value of its own,
// inheriting from its parent where the value is a material property.
#include <dlfcn.h>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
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
    {KxPRIMA_HiddenVisibility, attrsFloat, true, 0},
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
    if (KxPrimAttrGetOption(cl, obj, item)) return true;
    void* out = reinterpret_cast<void*>(item->value);
    if (item->tag == KxRA_Icon) {
        if (out) *static_cast<void**>(out) = KxPrimClassIcon();
        return true;
    }
    if (item->tag == KxPRIMA_RenderId) {
        if (out && KxInheritTag(cl, obj, KxRM_GET, item) != 0)
            *static_cast<int32_t*>(out) = int32_t(d->renderId);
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

namespace {

enum AttrsStore : uint8_t { attrsByte, attrsBit, attrsHalf };

// An option kept in a packed word: a byte, a bit or a 16-bit half of it.
struct AttrsOption {
    uint32_t tag;
    uint32_t word;
    AttrsStore store;
    uint32_t where; // byte number, bit mask or half (1 upper, 0 lower)
    int32_t prep;   // animation type prepared to the superclass, 0 none
    bool chorFirst; // a non-zero value first adds the simulation choreography
};

const AttrsOption attrsOptions[] = {
    {KxPRIMA_Collision, KxPRIMA_SimulOptions, attrsByte, 3, 1, true},
    {KxPRIMA_Gravity, KxPRIMA_SimulOptions, attrsByte, 2, 1, true},
    {KxPRIMA_Magnetism, KxPRIMA_SimulOptions, attrsByte, 1, 1, true},
    {KxPRIMA_FluidDynamics, KxPRIMA_SimulOptions, attrsByte, 0, 1, true},
    {KxPRIMA_Explode, KxPRIMA_ExtraFlags, attrsBit, 0x8, 17, true},
    {KxPRIMA_ExplodeAtImpact, KxPRIMA_ExtraFlags, attrsBit, 0x10, 17, true},
    {KxPRIMA_Impact, KxPRIMA_ExtraFlags, attrsBit, 0x40, 17, true},
    {KxPRIMA_CausticsOn, KxPRIMA_ExtraFlags, attrsBit, 0x100, 17, false},
    {KxPRIMA_NoPhotons, KxPRIMA_ExtraFlags, attrsBit, 0x1000000, 17, false},
    {KxPRIMA_CollisionAccuracy, KxPRIMA_ByteOptions1, attrsByte, 3, 1, false},
    {KxPRIMA_ImpactWaveType, KxPRIMA_ByteOptions1, attrsByte, 2, 0, false},
    {KxPRIMA_CausticsW, KxPRIMA_CausticsRes, attrsHalf, 1, 1, false},
    {KxPRIMA_CausticsH, KxPRIMA_CausticsRes, attrsHalf, 0, 1, false},
};

const AttrsOption* attrsFindOption(uint32_t tag) {
    for (const AttrsOption& o : attrsOptions)
        if (o.tag == tag) return &o;
    return nullptr;
}

uint32_t attrsWord(KxClass* cl, void* obj, uint32_t word, bool* present) {
    int64_t value = 0;
    KxTagItem q[] = {{word, 0, reinterpret_cast<intptr_t>(&value)}, {KxTAG_END, 0, 0}};
    *present = KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) == 0;
    return *present ? uint32_t(value) : 0;
}

void attrsStoreWord(KxClass* cl, void* obj, uint32_t word, uint32_t value, bool removeWhen) {
    if (removeWhen) {
        KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(word));
        return;
    }
    KxTagItem q[] = {{word, 0, int32_t(value)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
}

int32_t attrsOptionValue(const AttrsOption& o, uint32_t word) {
    switch (o.store) {
    case attrsByte: return int32_t((word >> (8 * o.where)) & 0xFF);
    case attrsBit: return (word & o.where) ? 1 : 0;
    default: return int32_t(o.where ? word >> 16 : word & 0xFFFF);
    }
}

} // namespace

bool KxPrimAttrSetTag(KxClass* cl, void* obj, KxPrimData* d, const KxTagItem* item, bool creating) {
    if (item->tag == KxPRIMA_LatticeReferences) {
        if (item->value)
            d->flags |= KxPRIMF_LATTICEMAPPED;
        else
            d->flags &= ~KxPRIMF_LATTICEMAPPED;
        KxInheritTag(cl, obj, KxRM_SET, item);
        return true;
    }
    const AttrsOption* o = attrsFindOption(item->tag);
    if (!o) return false;
    int32_t value = int32_t(item->value);
    if (o->chorFirst && value && !creating) KxSendMsgA3(obj, KxPRIMM_ADDSIMULCHOR, 0, 0, nullptr);
    if (o->prep) {
        KxTagItem q[] = {{KxTTA_AniTag, 0, item->tag}, {KxTTA_AniTagType, 0, o->prep}, {KxTAG_END, 0, 0}};
        KxInheritA3(cl, obj, KxTTM_PREPANIMTAG, 0, 0, q);
    }
    bool present = false;
    uint32_t word = attrsWord(cl, obj, o->word, &present);
    switch (o->store) {
    case attrsByte: {
        uint32_t shift = 8 * o->where;
        word = (word & ~(0xFFu << shift)) | (uint32_t(value & 0xFF) << shift);
        attrsStoreWord(cl, obj, o->word, word, word == 0);
        break;
    }
    case attrsBit:
        word = value ? (word | o->where) : (word & ~o->where);
        attrsStoreWord(cl, obj, o->word, word, word == 0);
        break;
    case attrsHalf: {
        uint32_t half = uint32_t(value < 0 ? 0 : (value > 20000 ? 20000 : value));
        if (!present) word = 0x00FF00FF; // the other half counts as 255
        word = o->where ? (word & 0xFFFFu) | (half << 16) : (word & 0xFFFF0000u) | half;
        attrsStoreWord(cl, obj, o->word, word, word == 0x00FF00FF);
        break;
    }
    }
    if (o->prep) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
    return true;
}

bool KxPrimAttrGetOption(KxClass* cl, void* obj, KxTagItem* item) {
    const AttrsOption* o = attrsFindOption(item->tag);
    if (!o) return false;
    bool present = false;
    uint32_t word = attrsWord(cl, obj, o->word, &present);
    if (auto* out = reinterpret_cast<int32_t*>(item->value)) *out = present ? attrsOptionValue(*o, word) : 0;
    return true;
}
