// kxfrlsa: the ambient light, lighting every surface along its own normal from one centre.
#include "kxlightint.h"

namespace {

struct FrlsaData {
    KxVECTOR center;
};

KxClass* frlsaClass = nullptr;
bool frlsaReady = false;

int64_t frlsaApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    FrlsaData* d = kxLightData<FrlsaData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRLSAA_Center) {
            if (item->value) d->center = *reinterpret_cast<const KxVECTOR*>(item->value);
        } else if (set && KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t frlsaCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    frlsaApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t frlsaEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const FrlsaData* d = kxLightData<FrlsaData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    void* surface = reinterpret_cast<void*>(p2);
    const KxVECTOR* s = kxLightVec(surface, kxFrlsSlots.asc);
    const KxVECTOR* n = kxLightVec(surface, kxFrlsSlots.normal);
    const double* rn = kxLightVal(surface, kxFrlsSlots.rn);
    KxVECTOR* at = kxLightVec(light, kxFrlsSlots.asc);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!s || !n || !rn || !at || !ray || !dist)
        KX_FAIL("kxfrlsa", __LINE__, 0, "kxraytr: light %u evaluated on samples without its channels",
                KxCLID_FRAMBIENTLIGHT);
    *at = d->center;
    KxVECTOR v{s->x - d->center.x, s->y - d->center.y, s->z - d->center.z};
    *dist = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *ray = *rn < 0 ? KxVECTOR{-n->x, -n->y, -n->z} : *n;
    return KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args);
}

int64_t frlsaTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (item && item->tag == KxFRLSAA_Center) return kxLightVectorTag(method, p1, p2, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t frlsaDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frlsaCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return frlsaApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_TRANSFORM:
        if (args) KxMxFTransform(&kxLightData<FrlsaData>(cl, obj)->center, static_cast<const KxMATRIX*>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRLSM_EVALUATE: return frlsaEvaluate(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frlsaTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFRAmbientLightClass(KxApp* app) {
    if (frlsaReady && KxClassFind(KxCLID_FRAMBIENTLIGHT) == frlsaClass) return 1;
    frlsaReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterRNChannelClass(app) || !KxRegisterNormalChannelClass(app) ||
        !KxRegisterZChannelClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterRayChannelClass(app) ||
        !KxRegisterColorChannelClass(app))
        return 0;
    int32_t rn = 0, normal = 0;
    if (!kxLightInstall(KxCLID_ZCHANNEL) || !kxLightInstall(KxCLID_RAYCHANNEL) ||
        !kxLightInstall(KxCLID_ASCCHANNEL) || !(rn = kxLightInstall(KxCLID_RNCHANNEL)) ||
        !(normal = kxLightInstall(KxCLID_NORMALCHANNEL)) || !kxLightInstall(KxCLID_ILMCHANNEL) ||
        !kxLightInstall(KxCLID_COLORCHANNEL))
        return 0;
    kxFrlsSlots.rn = rn;
    kxFrlsSlots.normal = normal;
    frlsaClass = kxLightClass(KxCLID_FRAMBIENTLIGHT, "kxfrlsa", frlsaDispatcher, kxLightOwnSize<FrlsaData>());
    if (!frlsaClass) return 0;
    frlsaReady = true;
    return 1;
}
