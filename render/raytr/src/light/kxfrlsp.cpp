// kxfrlsp: the point light, light leaving one centre in every direction.
#include "kxlightint.h"

namespace {

struct FrlspData {
    KxVECTOR center;
};

KxClass* frlspClass = nullptr;
bool frlspReady = false;

int64_t frlspApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    FrlspData* d = kxLightData<FrlspData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRLSPA_Center) {
            if (item->value) d->center = *reinterpret_cast<const KxVECTOR*>(item->value);
        } else if (set && KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t frlspCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    frlspApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t frlspGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const FrlspData* d = kxLightData<FrlspData>(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLSA_HasFixedPosition:
        case KxFRLSA_CreatesCaustics:
        case KxFRLSA_EmitsPhotons: kxLightPutInt(item, 1); break;
        case KxFRLSA_Position:
        case KxFRLSPA_Center:
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = d->center;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t frlspEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const FrlspData* d = kxLightData<FrlspData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    KxVECTOR* at = kxLightVec(light, kxFrlsSlots.asc);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!s || !at || !ray || !dist)
        KX_FAIL("kxfrlsp", __LINE__, 0, "kxraytr: light %u evaluated on samples without its channels",
                KxCLID_FRLIGHTPOINT);
    KxVECTOR v{s->x - d->center.x, s->y - d->center.y, s->z - d->center.z};
    *at = d->center;
    double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *dist = len;
    *ray = len > 0 ? KxVECTOR{v.x / len, v.y / len, v.z / len} : v;
    return KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args);
}

int64_t frlspEmitPhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = static_cast<KxPhotonRay*>(args);
    auto* state = reinterpret_cast<uint32_t*>(p1);
    if (!out || !state) KX_FAIL("kxfrlsp", __LINE__, 0, "kxraytr: photon of light %u without record", KxCLID_FRLIGHTPOINT);
    out->origin = kxLightData<FrlspData>(cl, obj)->center;
    kxLightEmitDirection(&out->dir, state, reinterpret_cast<const KxPhotonEmission*>(p2));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frlspTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (item && item->tag == KxFRLSPA_Center) return kxLightVectorTag(method, p1, p2, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t frlspDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frlspCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return frlspApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frlspGet(cl, obj, args);
    case KxRM_TRANSFORM:
        if (args) KxMxFTransform(&kxLightData<FrlspData>(cl, obj)->center, static_cast<const KxMATRIX*>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRLSM_EVALUATE: return frlspEvaluate(cl, obj, p1, p2, args);
    case KxFRLSM_EMITPHOTON: return frlspEmitPhoton(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frlspTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFRLightPointClass(KxApp* app) {
    if (frlspReady && KxClassFind(KxCLID_FRLIGHTPOINT) == frlspClass) return 1;
    frlspReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterASCChannelClass(app) ||
        !KxRegisterRayChannelClass(app))
        return 0;
    if (!kxLightInstall(KxCLID_ZCHANNEL) || !kxLightInstall(KxCLID_RAYCHANNEL) || !kxLightInstall(KxCLID_ASCCHANNEL))
        return 0;
    frlspClass = kxLightClass(KxCLID_FRLIGHTPOINT, "kxfrlsp", frlspDispatcher, kxLightOwnSize<FrlspData>());
    if (!frlspClass) return 0;
    frlspReady = true;
    return 1;
}
