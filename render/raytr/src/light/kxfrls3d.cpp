// kxfrls3d: the spherical area light, a sphere sampled per octant, optionally limited to a cone.
#include <initializer_list>

#include "kxlightint.h"

namespace {

struct Frls3dData {
    KxVECTOR center;
    double e, m;   // 1/(8N) and (0.125 - M e)/M
    double radius; // half of the size
    int32_t n;     // N = s + 6 (the sampling field holds s + 1 until creation adds 5)
    int32_t mm;    // M = floor(sqrt(N))
    int32_t rest;  // N - M
    KxVECTOR axis;
    double outer, inner, smooth;
    int32_t cone; // 1 when the axis is longer than 1e-8 and the outer cosine is above 0
};

struct Frls3dScratch {
    double weight;
    int32_t sx, sy, sz;
    uint32_t key;
};
static_assert(sizeof(Frls3dScratch) == 24, "the class reserves 24 bytes");

KxClass* frls3dClass = nullptr;
bool frls3dReady = false;

Frls3dScratch* frls3dScratch(KxMsgArgs args) {
    return reinterpret_cast<Frls3dScratch*>(static_cast<char*>(args) + sizeof(KxLightQuery));
}

void frls3dDeriveCone(Frls3dData* d) {
    if (d->outer < d->inner) d->smooth = 1 / (d->inner - d->outer);
    double l = std::sqrt(d->axis.x * d->axis.x + d->axis.y * d->axis.y + d->axis.z * d->axis.z);
    d->cone = l > 1e-8 && d->outer > 0 ? 1 : 0;
}

int64_t frls3dApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    Frls3dData* d = kxLightData<Frls3dData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const void* v = reinterpret_cast<const void*>(item->value);
        switch (item->tag) {
        case KxFRLS3A_Center:
            if (v) d->center = *static_cast<const KxVECTOR*>(v);
            break;
        case KxFRLS3A_Sampling: {
            auto s = int32_t(item->value);
            d->n = (s < 0 ? 0 : s > 100000 ? 100000 : s) + 1;
            break;
        }
        case KxFRLS3A_Size:
            if (v) d->radius = *static_cast<const double*>(v) / 2;
            break;
        case KxFRLS3A_Dir:
            if (v) d->axis = *static_cast<const KxVECTOR*>(v);
            break;
        case KxFRLS3A_Angle:
            if (v) d->outer = *static_cast<const double*>(v);
            break;
        case KxFRLS3A_SmoothingAngle:
            if (v) d->inner = *static_cast<const double*>(v);
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    frls3dDeriveCone(d);
    return result;
}

int64_t frls3dCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    Frls3dData* d = kxLightData<Frls3dData>(cl, created);
    d->n = 1;
    frls3dApply(cl, created, static_cast<KxTagItem*>(args), false);
    d->n += 5;
    d->mm = int32_t(std::sqrt(double(d->n)));
    d->rest = d->n - d->mm;
    d->e = 1.0 / (8.0 * d->n);
    d->m = d->mm > 0 ? (0.125 - d->mm * d->e) / d->mm : 0;
    return reinterpret_cast<intptr_t>(created);
}

int64_t frls3dGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const Frls3dData* d = kxLightData<Frls3dData>(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLSA_Position:
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = d->center;
            break;
        case KxFRLSA_Size:
            if (item->value) *reinterpret_cast<double*>(item->value) = d->radius;
            break;
        case KxFRLSA_CreatesCaustics:
        case KxFRLSA_EmitsPhotons: kxLightPutInt(item, 1); break;
        case KxFRLSA_HasFiniteAngle: kxLightPutInt(item, d->cone); break;
        case KxFRLSA_Angle:
            if (item->value)
                *reinterpret_cast<double*>(item->value) =
                    std::acos(std::fmax(-1.0, std::fmin(1.0, d->outer)));
            break;
        case KxFRLSA_Direction:
        case KxFRLS3A_Dir:
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = d->axis;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t frls3dEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls3dData* d = kxLightData<Frls3dData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    KxVECTOR* at = kxLightVec(light, kxFrlsSlots.asc);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!args || !s || !at || !ray || !dist) return 0;
    Frls3dScratch* sc = frls3dScratch(args);
    KxVECTOR r{KxRand(sc->key) * sc->sx, KxRand(sc->key + 1) * sc->sy, KxRand(sc->key + 2) * sc->sz};
    sc->key += 3;
    double rl = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    double k = rl > 1e-8 ? d->radius / rl : rl;
    KxVECTOR pt{d->center.x + r.x * k, d->center.y + r.y * k, d->center.z + r.z * k};
    *at = pt;
    KxVECTOR v{s->x - pt.x, s->y - pt.y, s->z - pt.z};
    double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 1e-8) {
        *ray = {v.x / len, v.y / len, v.z / len};
        *dist = len;
    } else {
        *ray = {v.x, 1, v.z};
        *dist = 1e-8;
    }
    double factor = sc->weight;
    if (d->cone) {
        double a = d->axis.x * ray->x + d->axis.y * ray->y + d->axis.z * ray->z;
        if (d->outer > a) {
            if (double* ilm = kxLightVal(light, kxFrlsSlots.ilm)) ilm[0] = ilm[1] = ilm[2] = 0;
            return 0;
        }
        if (a < d->inner) factor *= (a - d->outer) * d->smooth;
    }
    if (!KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args)) return 0;
    if (double* ilm = kxLightVal(light, kxFrlsSlots.ilm))
        for (int32_t c = 0; c < 3; c++)
            ilm[c] *= factor;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frls3dCastLight(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls3dData* d = kxLightData<Frls3dData>(cl, obj);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    if (!args || !s)
        KX_FAIL("kxfrls3d", __LINE__, 0, "kxraytr: light %u cast without query or point", KxCLID_FR3DLIGHT);
    Frls3dScratch* sc = frls3dScratch(args);
    sc->key = KxInitRandKey(s);
    int64_t count = 0;
    for (int32_t sx : {-1, 1})
        for (int32_t sy : {-1, 1})
            for (int32_t sz : {-1, 1}) {
                sc->sx = sx, sc->sy = sy, sc->sz = sz;
                sc->weight = d->e;
                int32_t lit = 0, dark = 0;
                for (int32_t i = 0; i < d->mm; i++)
                    (KxInheritA3(cl, obj, KxFRLSM_CASTLIGHT, p1, p2, args) ? lit : dark)++;
                int32_t more = d->rest;
                if (!(lit && dark)) {
                    sc->weight = d->m;
                    more = d->mm;
                }
                for (int32_t i = 0; i < more; i++)
                    if (KxInheritA3(cl, obj, KxFRLSM_CASTLIGHT, p1, p2, args)) lit++;
                if (lit) count++;
            }
    return count;
}

int64_t frls3dEvaluatePhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls3dData* d = kxLightData<Frls3dData>(cl, obj);
    if (!d->cone) return KxInheritA3(cl, obj, KxFRLSM_EVALUATEPHOTON, p1, p2, args);
    void* light = reinterpret_cast<void*>(p1);
    const KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    if (!ray) return 0;
    double a = d->axis.x * ray->x + d->axis.y * ray->y + d->axis.z * ray->z;
    if (d->outer > a) return 0;
    if (!KxInheritA3(cl, obj, KxFRLSM_EVALUATEPHOTON, p1, p2, args)) return 0;
    if (a < d->inner)
        if (double* ilm = kxLightVal(light, kxFrlsSlots.ilm))
            for (int32_t c = 0; c < 3; c++)
                ilm[c] *= (a - d->outer) * d->smooth;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frls3dEmitPhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls3dData* d = kxLightData<Frls3dData>(cl, obj);
    auto* out = static_cast<KxPhotonRay*>(args);
    auto* state = reinterpret_cast<uint32_t*>(p1);
    auto* e = reinterpret_cast<const KxPhotonEmission*>(p2);
    if (!out || !state)
        KX_FAIL("kxfrls3d", __LINE__, 0, "kxraytr: photon of light %u without record", KxCLID_FR3DLIGHT);
    KxVECTOR v{};
    KxRandomRay(&v, state);
    if (e && e->mode != 0 && v.x * e->reference.x + v.y * e->reference.y + v.z * e->reference.z < 0)
        v = {-v.x, -v.y, -v.z};
    out->origin = {d->center.x + v.x * d->radius, d->center.y + v.y * d->radius,
                   d->center.z + v.z * d->radius};
    if (e && e->mode == 2)
        kxLightEmitDirection(&out->dir, state, e);
    else
        KxDiffuseRay(&out->dir, &v, state);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frls3dTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Frls3dData* d = kxLightData<Frls3dData>(cl, obj);
    if (args) {
        KxMxFTransform(&d->center, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->axis, static_cast<const KxMATRIX*>(args));
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t frls3dTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxFRLS3A_Center:
    case KxFRLS3A_Dir: return kxLightVectorTag(method, p1, p2, item);
    case KxFRLS3A_Size:
    case KxFRLS3A_Angle:
    case KxFRLS3A_SmoothingAngle: return kxLightFloatTag(method, p1, p2, item);
    case KxFRLS3A_Sampling:
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t frls3dDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frls3dCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return frls3dApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frls3dGet(cl, obj, args);
    case KxRM_TRANSFORM: return frls3dTransform(cl, obj, p1, p2, args);
    case KxFRLSM_CASTLIGHT: return frls3dCastLight(cl, obj, p1, p2, args);
    case KxFRLSM_EVALUATE: return frls3dEvaluate(cl, obj, p1, p2, args);
    case KxFRLSM_EVALUATEPHOTON: return frls3dEvaluatePhoton(cl, obj, p1, p2, args);
    case KxFRLSM_EMITPHOTON: return frls3dEmitPhoton(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frls3dTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFR3DLightClass(KxApp* app) {
    if (frls3dReady && KxClassFind(KxCLID_FR3DLIGHT) == frls3dClass) return 1;
    frls3dReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterZChannelClass(app) ||
        !KxRegisterASCChannelClass(app) || !KxRegisterRayChannelClass(app) || !KxRegisterIlmChannelClass(app))
        return 0;
    if (!kxLightInstall(KxCLID_ZCHANNEL) || !kxLightInstall(KxCLID_RAYCHANNEL) ||
        !kxLightInstall(KxCLID_ASCCHANNEL) || !kxLightInstall(KxCLID_ILMCHANNEL))
        return 0;
    frls3dClass = kxLightClass(KxCLID_FR3DLIGHT, "kxfrls3d", frls3dDispatcher, kxLightOwnSize<Frls3dData>());
    if (!frls3dClass) return 0;
    KxSendClassMsgA3(KxCLID_FRLIGHTSOURCE, KxFRLSCM_RESERVEQUERY, 0, 0,
                     KxArgWord(int64_t(sizeof(Frls3dScratch))));
    frls3dReady = true;
    return 1;
}
