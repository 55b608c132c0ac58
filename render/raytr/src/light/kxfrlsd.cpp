// kxfrlsd: the distant light, parallel light from one direction at a distance beyond the world.
#include "kxlightint.h"

namespace {

struct FrlsdData {
    KxVECTOR dir;
    double distance;
};

KxClass* frlsdClass = nullptr;
bool frlsdReady = false;

int64_t frlsdApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    FrlsdData* d = kxLightData<FrlsdData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const void* v = reinterpret_cast<const void*>(item->value);
        switch (item->tag) {
        case KxFRLSDA_Dir:
            if (v) d->dir = *static_cast<const KxVECTOR*>(v);
            break;
        case KxFRLSA_WorldSize:
            if (v) d->distance = std::floor(*static_cast<const double*>(v) / 100) * 100 + 100;
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t frlsdCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    kxLightData<FrlsdData>(cl, created)->distance = 100;
    frlsdApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t frlsdGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const FrlsdData* d = kxLightData<FrlsdData>(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLSA_HasFixedDirection:
        case KxFRLSA_CreatesCaustics:
        case KxFRLSA_EmitsPhotons: kxLightPutInt(item, 1); break;
        case KxFRLSA_Direction:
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

int64_t frlsdEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const FrlsdData* d = kxLightData<FrlsdData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!ray || !dist)
        KX_FAIL("kxfrlsd", __LINE__, 0, "kxraytr: light %u evaluated on samples without its channels",
                KxCLID_FRDISTANTLIGHT);
    *ray = d->dir;
    *dist = d->distance;
    return KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args);
}

int64_t frlsdEmitPhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = static_cast<KxPhotonRay*>(args);
    auto* state = reinterpret_cast<uint32_t*>(p1);
    auto* e = reinterpret_cast<const KxPhotonEmission*>(p2);
    if (!out || !state || !e)
        KX_FAIL("kxfrlsd", __LINE__, 0, "kxraytr: photon of light %u without record", KxCLID_FRDISTANTLIGHT);
    double r1 = KxGetRNGFloat(state), r2 = KxGetRNGFloat(state), h = e->halfExtent;
    out->origin = {e->center.x + 2 * h * (r1 - 0.5), e->center.y + 2 * h * (r2 - 0.5), e->center.z - h - 100};
    out->dir = kxLightData<FrlsdData>(cl, obj)->dir;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frlsdTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (item && item->tag == KxFRLSDA_Dir) return kxLightVectorTag(method, p1, p2, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t frlsdDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frlsdCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return frlsdApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frlsdGet(cl, obj, args);
    case KxRM_TRANSFORM:
        if (args) KxMxFTransformL(&kxLightData<FrlsdData>(cl, obj)->dir, static_cast<const KxMATRIX*>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRLSM_EVALUATE: return frlsdEvaluate(cl, obj, p1, p2, args);
    case KxFRLSM_EMITPHOTON: return frlsdEmitPhoton(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frlsdTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFRDistantLightClass(KxApp* app) {
    if (frlsdReady && KxClassFind(KxCLID_FRDISTANTLIGHT) == frlsdClass) return 1;
    frlsdReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterRayChannelClass(app))
        return 0;
    if (!kxLightInstall(KxCLID_ZCHANNEL) || !kxLightInstall(KxCLID_RAYCHANNEL)) return 0;
    frlsdClass = kxLightClass(KxCLID_FRDISTANTLIGHT, "kxfrlsd", frlsdDispatcher, kxLightOwnSize<FrlsdData>());
    if (!frlsdClass) return 0;
    frlsdReady = true;
    return 1;
}
