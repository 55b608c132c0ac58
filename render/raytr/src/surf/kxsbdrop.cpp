// kxsbdrop: the camera backdrop, a plane across the view direction at a fixed distance whose surface
// coordinates run from 0 to 1 across the view window.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kx/kxrtshellids.h"
#include "kxqdrint.h"

namespace {

struct SbdropData {
    KxVECTOR n; // N0, reversed when it pointed the negative way along x, y or z
    KxVECTOR hor, ver;
    double d; // distance along the view direction; 0 is taken as 1e-6
    double p; // N.X = p is the plane
    double imgX, imgY, imgW, imgH;
    uint8_t reversed;
    uint8_t perspective;
    uint8_t code; // KxFindVecType of n
};
static_assert(std::is_trivially_copyable_v<SbdropData>, "instance data is copied byte-wise");

// Appended to the hit record: the hit's image coordinates.
struct SbdropHit {
    double ix, iy;
};
struct SbdropAx {
    double x0, x1, x2;
};
struct SbdropShadow {
    double s0;
};

KxClass* sbdropClass = nullptr;
bool sbdropReady = false;
KxQdrBase sbdropBase;
int32_t sbdropCoordsIndex = 0, sbdropUVIndex = 0;

inline SbdropData* sbdropDataOf(void* obj) {
    return kxQdrData<SbdropData>(sbdropClass, obj);
}

inline SbdropHit* sbdropHitOf(KxRayHit* hit) {
    return reinterpret_cast<SbdropHit*>(reinterpret_cast<char*>(hit) + sbdropBase.hitSize);
}

inline double sbdropDot(const SbdropData* d, const KxVECTOR& v) {
    return kxQdrAxDot(d->code, d->n, v);
}

// Image coordinates of the point o + t dir.
void sbdropImage(const SbdropData* d, const KxRay* ray, double t) {
    KxVECTOR h{ray->origin.x + t * ray->dir.x, ray->origin.y + t * ray->dir.y, ray->origin.z + t * ray->dir.z};
    SbdropHit* e = sbdropHitOf(ray->scratch);
    if (d->perspective) {
        e->ix = (h.x * d->hor.x + h.y * d->hor.y + h.z * d->hor.z) / d->d;
        e->iy = (h.x * d->ver.x + h.y * d->ver.y + h.z * d->ver.z) / d->d;
    } else {
        e->ix = -h.x;
        e->iy = -h.y;
    }
}

void sbdropFinish(SbdropData* d) {
    d->code = uint8_t(KxFindVecType(&d->n));
    if (kxQdrPositiveAxis(d->code, &d->n)) d->reversed ^= 1;
    if (d->d == 0) d->d = 1e-6;
    double nn = d->n.x * d->n.x + d->n.y * d->n.y + d->n.z * d->n.z;
    d->p = d->reversed ? -d->d * nn : d->d * nn;
}

// ---- hit messages ----

int64_t sbdropRayHit(void* obj, KxRay* ray, bool shadow) {
    if (!shadow && ray->fromSurface == obj) return 0;
    const SbdropData* d = sbdropDataOf(obj);
    double a = sbdropDot(d, ray->dir);
    if (a == 0) return 0;
    double t = (d->p - sbdropDot(d, ray->origin)) / a;
    ray->scratch->dist = t;
    sbdropImage(d, ray, t);
    if (shadow) {
        if (!(t > 0 && t < ray->best->dist)) return 0;
        return sbdropBase.trim(obj, sbdropBase.dataOffset, ray) ? 1 : 0;
    }
    // the trims and the acceptance run before the range test
    intptr_t accepted = sbdropBase.trim(obj, sbdropBase.dataOffset, ray);
    return accepted && t > 0 && t < ray->best->dist ? 1 : 0;
}

int64_t sbdropRayHitOpt(void* obj, KxRay* ray) {
    const SbdropData* d = sbdropDataOf(obj);
    double a = sbdropDot(d, ray->dir);
    if (a == 0) return 0;
    double t = d->p / a;
    ray->scratch->dist = t;
    *sbdropHitOf(ray->scratch) = {ray->gridX, ray->gridY};
    intptr_t accepted = sbdropBase.origTrim(obj, sbdropBase.dataOffset, ray);
    return accepted && t > ray->minDist && t < ray->best->dist ? 1 : 0;
}

int64_t sbdropAxHit(void* obj, int64_t data, KxRay* ray) {
    const SbdropData* d = sbdropDataOf(obj);
    if (d->n.z == 0) return 0;
    double t = kxQdrView<SbdropAx>(data, sbdropBase.axSize)->x0;
    ray->scratch->dist = t;
    *sbdropHitOf(ray->scratch) = {ray->gridX, ray->gridY};
    intptr_t accepted = sbdropBase.axTrim(obj, sbdropBase.dataOffset, ray);
    return accepted && t > ray->minDist && t < ray->best->dist ? 1 : 0;
}

int64_t sbdropLightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const SbdropData* d = sbdropDataOf(obj);
    double a = sbdropDot(d, ray->dir);
    if (a == 0) return 0;
    double t = kxQdrView<SbdropShadow>(data, sbdropBase.shadowSize)->s0 / a;
    ray->scratch->dist = t;
    sbdropImage(d, ray, t);
    if (!(t > 0 && t < ray->best->dist)) return 0;
    return sbdropBase.trim(obj, sbdropBase.dataOffset, ray) ? 1 : 0;
}

// ---- evaluation, derivatives and view data ----

int64_t sbdropEvaluate(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const SbdropData* d = sbdropDataOf(obj);
    if (KxVECTOR* n = kxQdrChannel(args, sbdropBase.normalIndex)) *n = d->n;
    KxVECTOR* uv = kxQdrChannel(args, sbdropUVIndex);
    if (uv && ray && ray->best) {
        const SbdropHit* e = sbdropHitOf(ray->best);
        *uv = {d->imgW != 0 ? (e->ix - d->imgX) / d->imgW : 0, d->imgH != 0 ? (e->iy - d->imgY) / d->imgH : 0, 0};
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t sbdropDerivate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const SbdropData* d = sbdropDataOf(obj);
    double s = ray ? ray->deriveStep : 0;
    double h = d->perspective ? s * d->d : s;
    void* first = reinterpret_cast<void*>(p2);
    if (KxVECTOR* c = kxQdrChannel(first, sbdropCoordsIndex)) {
        double f = h * d->imgW;
        *c = {c->x + f * d->hor.x, c->y + f * d->hor.y, c->z + f * d->hor.z};
    }
    if (KxVECTOR* uv = kxQdrChannel(first, sbdropUVIndex)) uv->x += s;
    if (KxVECTOR* c = kxQdrChannel(args, sbdropCoordsIndex)) {
        double f = h * d->imgH;
        *c = {c->x + f * d->ver.x, c->y + f * d->ver.y, c->z + f * d->ver.z};
    }
    if (KxVECTOR* uv = kxQdrChannel(args, sbdropUVIndex)) uv->y += s;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sbdropInitPos(void* obj, int64_t p2) {
    if (!p2) KX_FAIL("kxsbdrop", __LINE__, 0, "kxsbdrop: no view data block");
    reinterpret_cast<KxSurfViewData*>(p2)->minDist = sbdropDataOf(obj)->d;
    return 1;
}

int64_t sbdropInitAx(void* obj, int64_t p2) {
    if (!p2) KX_FAIL("kxsbdrop", __LINE__, 0, "kxsbdrop: no view data block");
    const SbdropData* d = sbdropDataOf(obj);
    if (d->n.z != 0) *kxQdrView<SbdropAx>(p2, sbdropBase.axSize) = {d->p / d->n.z, d->n.x / d->n.z, d->n.y / d->n.z};
    return 1;
}

int64_t sbdropInitShadow(void* obj, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsbdrop", __LINE__, 0, "kxsbdrop: no view data block");
    const SbdropData* d = sbdropDataOf(obj);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    KxVECTOR l = lp ? *lp : KxVECTOR{0, 0, 0};
    double dd = d->reversed ? -d->d : d->d; // d N0 = dd N
    KxVECTOR v{dd * d->n.x - l.x, dd * d->n.y - l.y, dd * d->n.z - l.z};
    kxQdrView<SbdropShadow>(p2, sbdropBase.shadowSize)->s0 = sbdropDot(d, v);
    reinterpret_cast<KxSurfViewData*>(p2)->minDist = 0;
    return 1;
}

// ---- attributes ----

// Own tags of creation, SET and the camera information; on SET the others go to the superclass.
int64_t sbdropApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SbdropData* d = sbdropDataOf(obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* v = reinterpret_cast<const double*>(item->value);
        switch (item->tag) {
        case KxFRHA_ImgX:
            if (v) d->imgX = *v;
            break;
        case KxFRHA_ImgY:
            if (v) d->imgY = *v;
            break;
        case KxFRHA_ImgW:
            if (v) d->imgW = *v;
            break;
        case KxFRHA_ImgH:
            if (v) d->imgH = *v;
            break;
        case KxSBACKDROPA_Distance:
            if (v) d->d = *v;
            break;
        case KxFRHA_Hor:
            if (v) d->hor = {v[0], v[1], v[2]};
            break;
        case KxFRHA_Ver:
            if (v) d->ver = {v[0], v[1], v[2]};
            break;
        case KxFRHA_Dir:
            if (v) d->n = {v[0], v[1], v[2]};
            d->reversed = 0;
            break;
        case KxFRHA_Projection: d->perspective = int32_t(item->value) == 0 ? 1 : 0; break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    sbdropFinish(d);
    return result;
}

int64_t sbdropCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    sbdropDataOf(created)->n = {1, 0, 0};
    sbdropApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t sbdropGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* value = reinterpret_cast<void*>(item->value);
        bool own = true;
        switch (item->tag) {
        case KxSURFA_Radius:
            if (value) *static_cast<double*>(value) = 1e10;
            break;
        case KxSURFA_Cog:
            if (value) *static_cast<KxVECTOR*>(value) = {0, 0, 0};
            break;
        case KxSURFA_Complexity:
            if (value) *static_cast<int32_t*>(value) = 1;
            break;
        default: own = false; break;
        }
        if (own || KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t sbdropGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_AxDataSize) size = sbdropBase.axSize + int32_t(sizeof(SbdropAx));
        if (item->tag == KxSURFA_ShadowDataSize) size = sbdropBase.shadowSize + int32_t(sizeof(SbdropShadow));
        if (item->tag == KxSURFA_HitSize) size = sbdropBase.hitSize + int32_t(sizeof(SbdropHit));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t sbdropTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        SbdropData* d = sbdropDataOf(obj);
        auto* m = static_cast<const KxMATRIX*>(args);
        KxMxFTransformL(&d->n, m);
        KxMxFTransformL(&d->hor, m);
        KxMxFTransformL(&d->ver, m);
        sbdropFinish(d);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t sbdropCogRad(int64_t p1, void* obj, KxMsgArgs args) {
    if (p1) *reinterpret_cast<double*>(p1) = 1e10;
    if (args) *static_cast<KxVECTOR*>(args) = {0, 0, 0};
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sbdropTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxSBACKDROPA_Distance) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG) return kxQdrBaseTag(KxFRBOCM_WRITEFLOATTAG, p1, 0, item);
    return kxQdrBaseTag(KxFRBOCM_READFLOATTAG, p1, p2, item);
}

int64_t sbdropDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return sbdropRayHit(obj, ray, false);
    case KxSURFM_LIGHTHIT: return sbdropRayHit(obj, ray, true);
    case KxSURFM_RAYHITOPT: return sbdropRayHitOpt(obj, ray);
    case KxSURFM_AXHITOPT: return sbdropAxHit(obj, p1, ray);
    case KxSURFM_LIGHTHITOPT: return sbdropLightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return sbdropLightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return sbdropEvaluate(cl, obj, p1, args);
    case KxSURFM_EVALUATEDERIVATE: return sbdropDerivate(obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return sbdropInitPos(obj, p2);
    case KxSURFM_INITAXDATA: return sbdropInitAx(obj, p2);
    case KxSURFM_INITSHADOWDATA: return sbdropInitShadow(obj, p2, args);
    case KxSURFM_GETHOLLOWNESS: return 1;
    case KxSURFM_GETCOGRAD: return sbdropCogRad(p1, obj, args);
    case KxFRHM_CAMERAINFO:
    case KxSURFM_CAMERAINFO: sbdropApply(cl, obj, static_cast<KxTagItem*>(args), false); return 1;
    case KxRM_CREATE: return sbdropCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return sbdropApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return sbdropGet(cl, obj, args);
    case KxRM_GETCLATTR: return sbdropGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return sbdropTransform(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return sbdropTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t sbdropInstall(uint32_t channel) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channel)));
}

} // namespace

KX_API int32_t KxRegisterSurfaceBackdropClass(KxApp* app) {
    if (sbdropReady && KxClassFind(KxCLID_SBACKDROP) == sbdropClass) return 1;
    sbdropReady = false;
    if (!KxRegisterSurfClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterPhaseRayhitClass(app))
        return 0;
    if (KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASERAYHIT)) < 0)
        KX_FAIL("kxsbdrop", __LINE__, 0, "kxraytr: cannot install the ray hit phase");
    sbdropCoordsIndex = sbdropInstall(KxCLID_ASCCHANNEL);
    sbdropUVIndex = sbdropInstall(KxCLID_LSCCHANNEL);
    if (!sbdropCoordsIndex || !sbdropUVIndex)
        KX_FAIL("kxsbdrop", __LINE__, 0, "kxraytr: cannot install the backdrop's channels");
    sbdropClass = kxQdrClass(KxCLID_SBACKDROP, "kxsbdrop", sbdropDispatcher, kxQdrOwnSize<SbdropData>());
    if (!sbdropClass || !kxQdrFetchBase(&sbdropBase)) return 0;
    kxQdrRaiseViewSize(std::max(sbdropBase.axSize + int32_t(sizeof(SbdropAx)),
                                sbdropBase.shadowSize + int32_t(sizeof(SbdropShadow))));
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, sbdropBase.hitSize + int32_t(sizeof(SbdropHit)), KxTAG_END);
    sbdropReady = true;
    return 1;
}
