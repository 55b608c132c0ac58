// kxprim material, physics and point values: the animation preparation and change report around setting
// them, the computed answers (size, centre of gravity, inertia) and the conversion of stored points to
// absolute space.
#include <cstring>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

enum ValuesPrep : uint8_t { valuesNoPrep, valuesPrepSelf, valuesPrepSuper };

struct ValuesEntry {
    uint32_t tag;
    ValuesPrep prep;
    int32_t type;     // animation type: 2 float, 10 vector
    uint32_t copyTag; // stored a second time under this id, 0 none
};

const ValuesEntry valuesEntries[] = {
    {KxPRIMA_Mass, valuesPrepSelf, 2, 0},
    {KxPRIMA_Density, valuesPrepSelf, 2, 0},
    {KxPRIMA_Charge, valuesPrepSelf, 2, 0},
    {KxPRIMA_SurfaceFriction, valuesPrepSelf, 2, 0},
    {KxPRIMA_ReboundEnergy, valuesPrepSelf, 2, 0},
    {KxPRIMA_FluidVelocity, valuesPrepSelf, 2, 0},
    {KxPRIMA_FluidPressure, valuesPrepSelf, 2, 0},
    {KxPRIMA_Alpha, valuesPrepSelf, 2, 0},
    {KxPRIMA_Fade, valuesPrepSelf, 2, 0},
    {KxPRIMA_Elasticity, valuesPrepSelf, 2, 0},
    {KxPRIMA_Rigidity, valuesPrepSelf, 2, 0},
    {KxPRIMA_OpticalThickness, valuesPrepSelf, 2, 0},
    {KxPRIMA_Scope, valuesPrepSelf, 2, 0},
    {KxPRIMA_VolumeSampling, valuesPrepSelf, 2, 0},
    {KxPRIMA_ImpactTime, valuesPrepSelf, 2, 0},
    {KxPRIMA_ImpactAmplitude, valuesPrepSuper, 2, 0},
    {KxPRIMA_ImpactDuration, valuesPrepSuper, 2, 0},
    {KxPRIMA_Inertia, valuesPrepSelf, 10, 0},
    {KxPRIMA_FluidFrictionCoefficients, valuesPrepSelf, 10, 0},
    {KxPRIMA_FluidVelocityCoefficients, valuesPrepSelf, 10, 0},
    {KxPRIMA_MatSpaceCoords, valuesPrepSelf, 10, 0},
    {KxPRIMA_UVCoords, valuesPrepSelf, 10, 0},
    {KxPRIMA_DefaultVelocity, valuesPrepSuper, 10, KxPRIMA_Velocity},
    {KxPRIMA_DefaultSpin, valuesPrepSuper, 10, KxPRIMA_Spin},
    {KxPRIMA_CenterOfGravity, valuesPrepSuper, 10, 0},
    {KxPRIMA_ExplodeTime, valuesNoPrep, 0, 0},
    {KxPRIMA_ExplodeParticleVelocity, valuesNoPrep, 0, 0},
    {KxPRIMA_ExplodeParticleCount, valuesNoPrep, 0, 0},
};

const ValuesEntry* valuesFind(uint32_t tag) {
    for (const ValuesEntry& e : valuesEntries)
        if (e.tag == tag) return &e;
    return nullptr;
}

bool valuesIsExplode(uint32_t tag) {
    return tag == KxPRIMA_ExplodeTime || tag == KxPRIMA_ExplodeParticleVelocity ||
           tag == KxPRIMA_ExplodeParticleCount;
}

void valuesPrepare(KxClass* cl, void* obj, uint32_t tag, int32_t type, bool toSuper) {
    KxTagItem q[] = {{KxTTA_AniTag, 0, tag}, {KxTTA_AniTagType, 0, type}, {KxTAG_END, 0, 0}};
    if (toSuper)
        KxInheritA3(cl, obj, KxTTM_PREPANIMTAG, 0, 0, q);
    else
        KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
}

bool valuesStore(KxClass* cl, void* obj, uint32_t tag, intptr_t value) {
    KxTagItem q[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxRM_SET, 0, 0, q) == 0;
}

void valuesSetPoints(KxClass* cl, void* obj, const double* src) {
    int32_t count = 0, size = 0, type = 10;
    char* points = nullptr;
    KxGetAttrs(obj, KxPRIMA_PointCount, &count, KxPRIMA_Points, &points, KxPRIMA_PointSize, &size,
               KxPRIMA_PointType, &type, KxTAG_END);
    valuesPrepare(cl, obj, KxPRIMA_Points, type, true);
    if (!points) return;
    size_t n = type == 11 ? 4 : 3;
    if (src && size >= int32_t(n * sizeof(double))) {
        for (int32_t i = 0; i < count; i++)
            std::memcpy(points + size_t(i) * size_t(size), src + size_t(i) * n, n * sizeof(double));
    }
    KxSendMsgA3(obj, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
}

// Copies the object's point count of items, bounded by what the variable attribute holds.
void valuesSetLatticePoints(KxClass* cl, void* obj, const void* src) {
    auto* data = reinterpret_cast<double*>(
        KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMVA_LatticePoints)));
    if (!data || !src) return;
    int32_t count = 0;
    KxGetAttrs(obj, KxPRIMA_PointCount, &count, KxTAG_END);
    auto* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    int64_t room = 0;
    for (int32_t i = 0; d && i < d->varAttrCount; i++)
        if (d->varAttrs[i].data == data)
            room = int64_t(d->varAttrs[i].count) * d->varAttrs[i].itemDoubles / 4;
    if (count > room) count = int32_t(room);
    if (count > 0) std::memcpy(data, src, size_t(count) * 4 * sizeof(double));
}

// The size about the centre of gravity, cached while the geometry stands.
double valuesSize(void* obj, KxPrimData* d) {
    if (d->geomCache && (d->geomCache->valid & 1)) return d->geomCache->size;
    double size = 0;
    KxSendMsgA3(obj, KxPRIMM_COMPUTESIZE, 0, 0, &size);
    if (d->geomCache) {
        d->geomCache->size = size;
        d->geomCache->valid |= 1;
    }
    return size;
}

void valuesCentre(KxClass* cl, void* obj, KxPrimData* d, KxVECTOR* out) {
    KxTagItem q[] = {{KxPRIMA_CenterOfGravity, 0, reinterpret_cast<intptr_t>(out)}, {KxTAG_END, 0, 0}};
    if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) != 0) {
        if (d->geomCache && (d->geomCache->valid & 2)) {
            *out = d->geomCache->cog;
        } else {
            *out = KxVECTOR{0, 0, 0};
            KxSendMsgA3(obj, KxPRIMM_COMPUTECOG, 0, 0, out);
            if (d->geomCache) {
                d->geomCache->cog = *out;
                d->geomCache->valid |= 2;
            }
        }
    }
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, out);
}

double valuesSquaredOrt(const KxVECTOR& v, const KxVECTOR& n) {
    KxVECTOR o{};
    VOrt(&o, &v, &n);
    return o.x * o.x + o.y * o.y + o.z * o.z;
}

// The inertia of a solid box filling the object's bounding box, with its axes in absolute space.
void valuesInertia(void* obj, KxVECTOR* out) {
    double box[6] = {0, 0, 0, 0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_BOUNDINGBOX, 0, 0, box);
    KxCOORDSYS cs{};
    KxCSIdentity(&cs);
    double m = 1.0;
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, &cs, KxPRIMA_Mass, &m, KxTAG_END);
    auto edge = [](const KxVECTOR& axis, double len) {
        return KxVECTOR{axis.x * len, axis.y * len, axis.z * len};
    };
    KxVECTOR a = edge(cs.xaxis, box[1] - box[0]), b = edge(cs.yaxis, box[3] - box[2]),
             c = edge(cs.zaxis, box[5] - box[4]);
    out->x = m * (valuesSquaredOrt(b, cs.xaxis) + valuesSquaredOrt(c, cs.xaxis)) / 12;
    out->y = m * (valuesSquaredOrt(a, cs.yaxis) + valuesSquaredOrt(c, cs.yaxis)) / 12;
    out->z = m * (valuesSquaredOrt(a, cs.zaxis) + valuesSquaredOrt(b, cs.zaxis)) / 12;
}

} // namespace

bool KxPrimValueSetTag(KxClass* cl, void* obj, KxTagItem* item, bool creating, int64_t* result) {
    switch (item->tag) {
    case KxPRIMA_Points: valuesSetPoints(cl, obj, reinterpret_cast<const double*>(item->value)); return true;
    case KxPRIMA_LatticePoints:
        valuesSetLatticePoints(cl, obj, reinterpret_cast<const void*>(item->value));
        return true;
    case KxPRIMA_FaceSelection:
    case KxPRIMA_EdgeSelection:
    case KxPRIMA_PointSelection: return true;
    case KxPRIMA_UVTextureMap:
        if (!creating && !valuesStore(cl, obj, item->tag, item->value))
            *result = reinterpret_cast<intptr_t>(item);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_UVTextureMap));
        return true;
    case KxPRIMA_TextureMapMethod: {
        if (!creating && !valuesStore(cl, obj, item->tag, item->value))
            *result = reinterpret_cast<intptr_t>(item);
        void* wire = nullptr;
        KxGetAttrs(obj, KxPRIMA_WireObject, &wire, KxTAG_END);
        if (wire) {
            KxSendMsgA3(wire, KxRM_UPDATE, 0, 0, KxArgWord(KxPRIMA_UVTextureMap));
            KxSendMsgA3(wire, KxRM_UPDATE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
        }
        return true;
    }
    default: break;
    }
    const ValuesEntry* e = valuesFind(item->tag);
    if (!e) return false;
    if (valuesIsExplode(item->tag)) {
        if (!creating) KxSendMsgA3(obj, KxPRIMM_ADDSIMULCHOR, 0, 0, nullptr);
        if (!creating && !valuesStore(cl, obj, item->tag, item->value))
            *result = reinterpret_cast<intptr_t>(item);
        return true;
    }
    valuesPrepare(cl, obj, item->tag, e->type, e->prep == valuesPrepSuper);
    intptr_t value = item->value;
    KxVECTOR local{};
    if (item->tag == KxPRIMA_CenterOfGravity && value) {
        local = *reinterpret_cast<const KxVECTOR*>(value);
        KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &local);
        value = reinterpret_cast<intptr_t>(&local);
    }
    if (!creating && !valuesStore(cl, obj, item->tag, value)) *result = reinterpret_cast<intptr_t>(item);
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
    if (e->copyTag) valuesStore(cl, obj, e->copyTag, value);
    return true;
}

bool KxPrimValueGetTag(KxClass* cl, void* obj, KxPrimData* d, KxTagItem* item) {
    void* out = reinterpret_cast<void*>(item->value);
    switch (item->tag) {
    case KxPRIMA_Size: *static_cast<double*>(out) = valuesSize(obj, d); return true;
    case KxPRIMA_PhysicalSize: {
        double mass = 1.0;
        KxGetAttrs(obj, KxPRIMA_Mass, &mass, KxTAG_END);
        *static_cast<double*>(out) = mass <= 0 ? 0 : valuesSize(obj, d);
        return true;
    }
    case KxPRIMA_CenterOfGravity: valuesCentre(cl, obj, d, static_cast<KxVECTOR*>(out)); return true;
    case KxPRIMA_Inertia:
        if (KxInheritTag(cl, obj, KxRM_GET, item) != 0) valuesInertia(obj, static_cast<KxVECTOR*>(out));
        return true;
    case KxPRIMA_LatticePoints:
        *static_cast<void**>(out) = reinterpret_cast<void*>(
            KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMVA_LatticePoints)));
        return true;
    case KxPRIMA_Points: *static_cast<void**>(out) = nullptr; return true;
    default: return false;
    }
}

void KxPrimValueToAbs(void* obj, KxTagItem* item) {
    uint32_t letter = item->tag >> 24;
    if (letter != 'P' && letter != 'D' && letter != 'Y' && letter != 'X') return;
    KxMATRIX m;
    if (!KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) return;
    auto* v = reinterpret_cast<KxVECTOR*>(item->value);
    switch (letter) {
    case 'P': KxMxFTransform(v, &m); break;
    case 'D': KxMxFTransformL(v, &m); break;
    case 'Y':
        KxMxFTransform(&v[0], &m);
        for (int32_t i = 1; i < 4; i++)
            KxMxFTransformL(&v[i], &m);
        break;
    default: KxMxFTransform(&v[0], &m); KxMxFTransformL(&v[1], &m);
    }
}
