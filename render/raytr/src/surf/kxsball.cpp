// kxsball: the ray-traced sphere, a centre and a radius, optionally concave.
#include <cmath>
#include <type_traits>

#include "kxqdrint.h"

namespace {

struct SballData {
    KxVECTOR c;
    double r;
    double invR; // 1/r, 0 until a non-zero radius; negative when the normal is inverted
    double r2;
    int16_t concave;
};
static_assert(std::is_trivially_copyable_v<SballData>, "instance data is copied byte-wise");

struct SballPos {
    double k;       // |C|^2 - r^2
    double tangent; // sqrt(k) for an origin outside the sphere, else 0
};
struct SballShadow {
    double k; // |C - Lp|^2 - r^2
    KxVECTOR cl;
};

KxClass* sballClass = nullptr;
bool sballReady = false;
KxQdrBase sballBase;

inline SballData* sballDataOf(void* obj) {
    return kxQdrData<SballData>(sballClass, obj);
}

inline intptr_t sballTry(KxSurfTrimFunc f, void* obj, KxRay* ray, double t) {
    ray->scratch->dist = t;
    return f(obj, sballBase.dataOffset, ray);
}

// ---- hit messages ----

int64_t sballRayHit(void* obj, KxRay* ray) {
    const SballData* d = sballDataOf(obj);
    KxVECTOR l{d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z};
    double b = l.x * ray->dir.x + l.y * ray->dir.y + l.z * ray->dir.z;
    double disc = b * b + d->r2 - (l.x * l.x + l.y * l.y + l.z * l.z);
    if (disc < 0) return 0;
    double h = std::sqrt(disc), t1 = b - h;
    bool from = ray->fromSurface == obj;
    if (t1 > 0) {
        if (t1 >= ray->best->dist) return 0;
        if (!from) {
            if (sballTry(sballBase.trim, obj, ray, t1)) return 1;
            if (!d->concave && !ray->continued) return 0;
        }
        double t2 = b + h;
        if (ray->best->dist <= t2) return 0;
        return sballTry(sballBase.trim, obj, ray, t2);
    }
    if (from && b <= 0) return 0;
    double t2 = b + h;
    if (ray->best->dist <= t2 || t2 <= 0) return 0;
    return sballTry(sballBase.trim, obj, ray, t2);
}

// Rays from the origin with the lower limit (OPT) or along +z (AX): roots m -+ h.
int64_t sballLimitedHit(void* obj, KxRay* ray, KxSurfTrimFunc f, double m, double h) {
    const SballData* d = sballDataOf(obj);
    double t1 = m - h, t2 = m + h;
    if (t1 > ray->minDist) {
        if (t1 > ray->best->dist) return 0;
        if (sballTry(f, obj, ray, t1)) return 1;
        if (!d->concave && !ray->continued) return 0;
    } else if (t2 <= ray->minDist) {
        return 0;
    }
    if (ray->best->dist <= t2) return 0;
    return sballTry(f, obj, ray, t2) ? 2 : 0;
}

int64_t sballRayHitOpt(void* obj, int64_t data, KxRay* ray) {
    const SballData* d = sballDataOf(obj);
    const SballPos* p = kxQdrView<SballPos>(data, sballBase.posSize);
    double e = d->c.x * ray->dir.x + d->c.y * ray->dir.y + d->c.z * ray->dir.z;
    double f = e * e - p->k;
    if (f <= 0) return 0;
    return sballLimitedHit(obj, ray, sballBase.origTrim, e, std::sqrt(f));
}

int64_t sballRayHitOptM(void* obj, int64_t data, KxRay* ray) {
    const SballData* d = sballDataOf(obj);
    const SballPos* p = kxQdrView<SballPos>(data, sballBase.posSize);
    double e = d->c.x * ray->dir.x + d->c.y * ray->dir.y + d->c.z * ray->dir.z;
    if (p->tangent > e) return 0;
    double f = e * e - p->k;
    if (f <= 0) return 0;
    double h = std::sqrt(f), t1 = e - h;
    if (t1 > ray->best->dist) return 0;
    if (sballTry(sballBase.origTrim, obj, ray, t1)) return 1;
    if (!d->concave && !ray->continued) return 0;
    double t2 = e + h;
    if (ray->best->dist <= t2) return 0;
    return sballTry(sballBase.origTrim, obj, ray, t2) ? 2 : 0;
}

int64_t sballAxHit(void* obj, KxRay* ray) {
    const SballData* d = sballDataOf(obj);
    double dy = d->c.y - ray->origin.y, dx = d->c.x - ray->origin.x;
    double q = d->r2 - dy * dy - dx * dx;
    if (q <= 0) return 0;
    return sballLimitedHit(obj, ray, sballBase.axTrim, d->c.z, std::sqrt(q));
}

// Shadow rays: either root shadows; the near one answers the object itself.
int64_t sballLightRoots(void* obj, KxRay* ray, double b, double disc, bool front) {
    double h = std::sqrt(disc), t1 = b - h, t2 = b + h;
    if (front || t1 > 0) {
        if (t1 >= ray->best->dist) return 0;
        if (sballTry(sballBase.trim, obj, ray, t1)) return reinterpret_cast<intptr_t>(obj);
        if (t2 > ray->best->dist) return 0;
        return sballTry(sballBase.trim, obj, ray, t2);
    }
    if (ray->best->dist <= t2 || t2 <= 0) return 0;
    return sballTry(sballBase.trim, obj, ray, t2);
}

int64_t sballLightHit(void* obj, KxRay* ray) {
    const SballData* d = sballDataOf(obj);
    KxVECTOR l{d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z};
    double b = l.x * ray->dir.x + l.y * ray->dir.y + l.z * ray->dir.z;
    double disc = b * b + d->r2 - (l.x * l.x + l.y * l.y + l.z * l.z);
    if (disc < 0) return 0;
    return sballLightRoots(obj, ray, b, disc, false);
}

int64_t sballLightHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const SballShadow* s = kxQdrView<SballShadow>(data, sballBase.shadowSize);
    double b = s->cl.x * ray->dir.x + s->cl.y * ray->dir.y + s->cl.z * ray->dir.z;
    double disc = b * b - s->k;
    if (disc < 0) return 0;
    return sballLightRoots(obj, ray, b, disc, inGrid);
}

// ---- evaluation and view data ----

int64_t sballEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const SballData* d = sballDataOf(obj);
    if (KxVECTOR* n = ray && ray->best ? kxQdrChannel(args, sballBase.normalIndex) : nullptr) {
        const KxVECTOR& h = ray->best->point;
        *n = {(h.x - d->c.x) * d->invR, (h.y - d->c.y) * d->invR, (h.z - d->c.z) * d->invR};
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, p2, args);
}

int64_t sballInitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsball", __LINE__, 0, "kxsball: no view data block");
    const SballData* d = sballDataOf(obj);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    SballPos* p = kxQdrView<SballPos>(p2, sballBase.posSize);
    double cc = d->c.x * d->c.x + d->c.y * d->c.y + d->c.z * d->c.z;
    p->k = cc - d->r2;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    if (block->minDist <= 0)
        block->minDist = std::fabs(std::sqrt(cc) - std::fabs(d->r));
    else if (p->k > 0)
        p->tangent = std::sqrt(p->k);
    return 1;
}

int64_t sballInitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsball", __LINE__, 0, "kxsball: no view data block");
    const SballData* d = sballDataOf(obj);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    SballShadow* s = kxQdrView<SballShadow>(p2, sballBase.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    KxVECTOR l = lp ? *lp : KxVECTOR{0, 0, 0};
    s->cl = {d->c.x - l.x, d->c.y - l.y, d->c.z - l.z};
    double ss = s->cl.x * s->cl.x + s->cl.y * s->cl.y + s->cl.z * s->cl.z;
    s->k = ss - d->r2;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    if (block->minDist <= 0) block->minDist = std::fabs(std::sqrt(ss) - std::fabs(d->r));
    return 1;
}

// ---- attributes ----

// The own tags of a creation or SET list; on SET the others go to the superclass.
int64_t sballApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SballData* d = sballDataOf(obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSBALLA_Center:
            if (item->value) d->c = *reinterpret_cast<const KxVECTOR*>(item->value);
            break;
        case KxSBALLA_R:
            if (item->value) {
                double r = *reinterpret_cast<const double*>(item->value);
                d->r = r;
                d->r2 = r * r;
                if (r != 0) d->invR = 1 / r;
            }
            break;
        case KxSBALLA_Concave:
            if (item->value) d->concave = 1;
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t sballCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    sballApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t sballGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const SballData* d = sballDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSURFA_Radius:
            if (item->value) *reinterpret_cast<double*>(item->value) = std::fabs(d->r);
            result = reinterpret_cast<intptr_t>(item);
            break;
        case KxSURFA_Cog:
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = d->c;
            result = reinterpret_cast<intptr_t>(item);
            break;
        case KxSURFA_Complexity:
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 1;
            result = reinterpret_cast<intptr_t>(item);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t sballGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = sballBase.posSize + int32_t(sizeof(SballPos));
        if (item->tag == KxSURFA_ShadowDataSize) size = sballBase.shadowSize + int32_t(sizeof(SballShadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t sballTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) KxMxFTransform(&sballDataOf(obj)->c, static_cast<const KxMATRIX*>(args));
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t sballBoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SballData* d = sballDataOf(obj);
    if (p2 & 5) d->concave = 1;
    if (p2 & 4) d->invR = -std::fabs(d->invR);
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, int64_t(uint32_t(p2)), args);
}

int64_t sballCogRad(void* obj, int64_t p1, KxMsgArgs args) {
    const SballData* d = sballDataOf(obj);
    if (p1) *reinterpret_cast<double*>(p1) = std::fabs(d->r);
    if (args) *static_cast<KxVECTOR*>(args) = d->c;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sballTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSBALLA_Center: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    case KxSBALLA_R: return write ? kxQdrWriteDouble(p1, item) : kxQdrReadDouble(p1, p2, item);
    case KxSBALLA_Concave:
        return kxQdrBaseTag(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, write ? 0 : p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t sballDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return sballRayHit(obj, ray);
    case KxSURFM_RAYHITOPT: return sballRayHitOpt(obj, p1, ray);
    case KxSURFM_RAYHITOPTM: return sballRayHitOptM(obj, p1, ray);
    case KxSURFM_AXHITOPT: return sballAxHit(obj, ray);
    case KxSURFM_LIGHTHIT: return sballLightHit(obj, ray);
    case KxSURFM_LIGHTHITOPT: return sballLightHitOpt(obj, p1, ray, false);
    case KxSURFM_LIGHTHITOPTM: return sballLightHitOpt(obj, p1, ray, true);
    case KxSURFM_EVALUATESURFACEPOINT: return sballEvaluate(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return sballInitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return sballInitShadow(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return sballCogRad(obj, p1, args);
    case KxRM_CREATE: return sballCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return sballApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return sballGet(cl, obj, args);
    case KxRM_GETCLATTR: return sballGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return sballTransform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return sballBoolOp(cl, obj, p1, p2, args);
    case KxFRHM_FORCECONCAVE: sballDataOf(obj)->concave = 1; return reinterpret_cast<intptr_t>(obj);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return sballTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceBallClass(KxApp* app) {
    if (sballReady && KxClassFind(KxCLID_SBALL) == sballClass) return 1;
    sballReady = false;
    if (!KxRegisterSurfClass(app)) return 0;
    sballClass = kxQdrClass(KxCLID_SBALL, "kxsball", sballDispatcher, kxQdrOwnSize<SballData>());
    if (!sballClass || !kxQdrFetchBase(&sballBase)) return 0;
    int32_t pos = sballBase.posSize + int32_t(sizeof(SballPos));
    int32_t shadow = sballBase.shadowSize + int32_t(sizeof(SballShadow));
    kxQdrRaiseViewSize(pos > shadow ? pos : shadow);
    sballReady = true;
    return 1;
}
