// kxfrlss: the spot light, a point light limited to a cone with a soft edge between two cosines.
#include "kxlightint.h"

namespace {

struct FrlssData {
    KxVECTOR center;
    KxVECTOR dir; // used as stored, never normalised
    double outer; // cosine of the outer half angle: no light beyond
    double inner; // cosine of the inner half angle: full light inside
    double smooth; // 1/(inner - outer), kept when outer >= inner
};

KxClass* frlssClass = nullptr;
bool frlssReady = false;

int64_t frlssApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    FrlssData* d = kxLightData<FrlssData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const void* v = reinterpret_cast<const void*>(item->value);
        switch (item->tag) {
        case KxFRLSSA_Center:
            if (v) d->center = *static_cast<const KxVECTOR*>(v);
            break;
        case KxFRLSSA_Dir:
            if (v) d->dir = *static_cast<const KxVECTOR*>(v);
            break;
        case KxFRLSSA_Angle:
            if (v) d->outer = *static_cast<const double*>(v);
            break;
        case KxFRLSSA_SmoothingAngle:
            if (v) d->inner = *static_cast<const double*>(v);
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (d->outer < d->inner) d->smooth = 1 / (d->inner - d->outer);
    return result;
}

int64_t frlssCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    frlssApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t frlssGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const FrlssData* d = kxLightData<FrlssData>(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLSA_HasFixedPosition:
        case KxFRLSA_HasFiniteAngle:
        case KxFRLSA_CreatesCaustics:
        case KxFRLSA_EmitsPhotons: kxLightPutInt(item, 1); break;
        case KxFRLSA_Position:
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = d->center;
            break;
        case KxFRLSA_Angle:
            if (item->value) *reinterpret_cast<double*>(item->value) = std::acos(std::fmax(-1.0, std::fmin(1.0, d->outer)));
            break;
        case KxFRLSA_Direction:
        case KxFRLSSA_Dir:
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = d->dir;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// Scales the light sample's Illumination by the edge ramp when t lies between the two cosines.
void frlssRamp(const FrlssData* d, void* light, double t) {
    if (t >= d->inner) return;
    if (double* ilm = kxLightVal(light, kxFrlsSlots.ilm))
        for (int32_t k = 0; k < 3; k++)
            ilm[k] *= (t - d->outer) * d->smooth;
}

double frlssCos(const FrlssData* d, const KxVECTOR* ray) {
    return d->dir.x * ray->x + d->dir.y * ray->y + d->dir.z * ray->z;
}

int64_t frlssEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const FrlssData* d = kxLightData<FrlssData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    KxVECTOR* at = kxLightVec(light, kxFrlsSlots.asc);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!s || !at || !ray || !dist)
        KX_FAIL("kxfrlss", __LINE__, 0, "kxraytr: light %u evaluated on samples without its channels",
                KxCLID_FRSPOTLIGHT);
    KxVECTOR v{s->x - d->center.x, s->y - d->center.y, s->z - d->center.z};
    double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *dist = len;
    if (len > 0) *ray = {v.x / len, v.y / len, v.z / len};
    double t = frlssCos(d, ray);
    if (d->outer > t) {
        if (double* ilm = kxLightVal(light, kxFrlsSlots.ilm)) ilm[0] = ilm[1] = ilm[2] = 0;
        return 0;
    }
    *at = d->center;
    if (!KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args)) return 0;
    frlssRamp(d, light, t);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frlssEvaluatePhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const FrlssData* d = kxLightData<FrlssData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    const KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    if (!ray) KX_FAIL("kxfrlss", __LINE__, 0, "kxraytr: photon of light %u without a ray", KxCLID_FRSPOTLIGHT);
    double t = frlssCos(d, ray);
    if (d->outer > t) return 0;
    if (!KxInheritA3(cl, obj, KxFRLSM_EVALUATEPHOTON, p1, p2, args)) return 0;
    frlssRamp(d, light, t);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frlssEmitPhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = static_cast<KxPhotonRay*>(args);
    auto* state = reinterpret_cast<uint32_t*>(p1);
    if (!out || !state) KX_FAIL("kxfrlss", __LINE__, 0, "kxraytr: photon of light %u without record", KxCLID_FRSPOTLIGHT);
    out->origin = kxLightData<FrlssData>(cl, obj)->center;
    kxLightEmitDirection(&out->dir, state, reinterpret_cast<const KxPhotonEmission*>(p2));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frlssTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrlssData* d = kxLightData<FrlssData>(cl, obj);
    if (args) {
        KxMxFTransform(&d->center, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->dir, static_cast<const KxMATRIX*>(args));
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t frlssTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    switch (item ? item->tag : 0) {
    case KxFRLSSA_Center:
    case KxFRLSSA_Dir: return kxLightVectorTag(method, p1, p2, item);
    case KxFRLSSA_Angle:
    case KxFRLSSA_SmoothingAngle: return kxLightFloatTag(method, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t frlssDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frlssCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return frlssApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frlssGet(cl, obj, args);
    case KxRM_TRANSFORM: return frlssTransform(cl, obj, p1, p2, args);
    case KxFRLSM_EVALUATE: return frlssEvaluate(cl, obj, p1, p2, args);
    case KxFRLSM_EVALUATEPHOTON: return frlssEvaluatePhoton(cl, obj, p1, p2, args);
    case KxFRLSM_EMITPHOTON: return frlssEmitPhoton(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frlssTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFRSpotLightClass(KxApp* app) {
    if (frlssReady && KxClassFind(KxCLID_FRSPOTLIGHT) == frlssClass) return 1;
    frlssReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterASCChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterIlmChannelClass(app))
        return 0;
    if (!kxLightInstall(KxCLID_ZCHANNEL) || !kxLightInstall(KxCLID_RAYCHANNEL) ||
        !kxLightInstall(KxCLID_ASCCHANNEL) || !kxLightInstall(KxCLID_ILMCHANNEL))
        return 0;
    frlssClass = kxLightClass(KxCLID_FRSPOTLIGHT, "kxfrlss", frlssDispatcher, kxLightOwnSize<FrlssData>());
    if (!frlssClass) return 0;
    frlssReady = true;
    return 1;
}
