// kxscyl: the ray-traced infinite circular cylinder, bounded by masks and trims of the base class.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kxqdrint.h"

namespace {

struct ScylData {
    KxVECTOR c;
    KxVECTOR a; // unit axis, positive when along x, y or z
    double r2;
    double invR; // 1/R; -|1/R| once inverted; 0 until a non-zero radius
    uint8_t flags; // 1 concave
    uint8_t code;  // KxFindVecType of a; 0 before an axis (all components used)
};
static_assert(std::is_trivially_copyable_v<ScylData>, "instance data is copied byte-wise");

constexpr uint8_t scylConcave = 1;

struct ScylPos {
    double p0, p1; // C.A, |C|^2 - (C.A)^2 - R^2
};
struct ScylAx {
    double x[5];
};
struct ScylShadow {
    KxVECTOR s;
    double s3, s4;
};

KxClass* scylClass = nullptr;
bool scylReady = false;
KxQdrBase scylBase;

inline ScylData* scylDataOf(void* obj) {
    return kxQdrData<ScylData>(scylClass, obj);
}

inline double scylDot(const ScylData* d, const KxVECTOR& v) {
    return kxQdrAxDot(d->code, d->a, v);
}

inline double scylDot3(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void scylAxisStep(ScylData* d) {
    d->code = uint8_t(KxFindVecType(&d->a));
    kxQdrPositiveAxis(d->code, &d->a);
}

// ---- hit messages ----

int64_t scylRayHit(void* obj, KxRay* ray, bool shadow) {
    const ScylData* d = scylDataOf(obj);
    double a = scylDot(d, ray->dir), q = 1 - a * a;
    if (q < 1e-8) return 0;
    KxVECTOR v{d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z};
    double b = scylDot(d, v);
    double e = scylDot3(v, ray->dir) - b * a;
    double disc = e * e - q * (scylDot3(v, v) - b * b - d->r2);
    if (shadow) return KxSurfRootsLightHit(obj, scylBase.dataOffset, ray, q, e, disc, 0);
    return KxSurfRootsRayHit(obj, scylBase.dataOffset, ray, q, e, disc, d->flags & scylConcave);
}

int64_t scylRayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const ScylData* d = scylDataOf(obj);
    const ScylPos* p = kxQdrView<ScylPos>(data, scylBase.posSize);
    double a = scylDot(d, ray->dir), q = 1 - a * a;
    if (q < 1e-8) return 0;
    double e = scylDot3(d->c, ray->dir) - a * p->p0;
    double disc = e * e - q * p->p1;
    int32_t concave = d->flags & scylConcave;
    if (inGrid) return KxSurfRootsOptMHit(obj, scylBase.dataOffset, ray, q, e, disc, concave);
    return KxSurfRootsOptHit(obj, scylBase.dataOffset, ray, q, e, disc, concave);
}

int64_t scylAxHit(void* obj, int64_t data, KxRay* ray) {
    const ScylData* d = scylDataOf(obj);
    const double* x = kxQdrView<ScylAx>(data, scylBase.axSize)->x;
    double dx = d->c.x - ray->origin.x, dy = d->c.y - ray->origin.y;
    double mid = x[0], g;
    switch (d->code) {
    case 1: g = d->r2 - dy * dy; break;
    case 2: g = d->r2 - dx * dx; break;
    case 8: {
        double u = dx * d->a.x + dy * d->a.y;
        g = d->r2 - dx * dx - dy * dy + u * u;
        break;
    }
    default: {
        double u = d->code == 16 ? dx * d->a.x : d->code == 32 ? dy * d->a.y : dx * d->a.x + dy * d->a.y;
        double u1 = u + x[1];
        mid = x[0] - u1 * x[2];
        g = mid * mid - (dx * dx + dy * dy - u1 * u1 + x[4]) * x[3];
        break;
    }
    }
    return KxSurfRootsAxHit(obj, scylBase.dataOffset, ray, mid, g, d->flags & scylConcave);
}

int64_t scylLightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const ScylData* d = scylDataOf(obj);
    const ScylShadow* s = kxQdrView<ScylShadow>(data, scylBase.shadowSize);
    double a = scylDot(d, ray->dir), q = 1 - a * a;
    if (q < 1e-8) return 0;
    double e = scylDot3(s->s, ray->dir) - a * s->s3;
    return KxSurfRootsLightHit(obj, scylBase.dataOffset, ray, q, e, e * e - q * s->s4, 0);
}

// ---- evaluation and view data ----

int64_t scylEvaluate(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const ScylData* d = scylDataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, scylBase.normalIndex) : nullptr;
    if (out) {
        const KxVECTOR& h = ray->best->point;
        KxVECTOR n{h.x - d->c.x, h.y - d->c.y, h.z - d->c.z};
        if (d->code == 1) {
            n.x = 0;
        } else if (d->code == 2) {
            n.y = 0;
        } else if (d->code == 4) {
            n.z = 0;
        } else {
            double na = scylDot(d, n);
            n = {n.x - na * d->a.x, n.y - na * d->a.y, n.z - na * d->a.z};
        }
        *out = {n.x * d->invR, n.y * d->invR, n.z * d->invR};
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

// The view position's distance from the cylinder surface, sqrt(w) being its distance from the axis.
inline double scylSurfaceDistance(const ScylData* d, double w) {
    return std::fabs(std::sqrt(std::max(0.0, w)) - 1 / d->invR);
}

int64_t scylInitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscyl", __LINE__, 0, "kxscyl: no view data block");
    const ScylData* d = scylDataOf(obj);
    ScylPos* p = kxQdrView<ScylPos>(p2, scylBase.posSize);
    p->p0 = scylDot(d, d->c);
    double w = scylDot3(d->c, d->c) - p->p0 * p->p0;
    p->p1 = w - d->r2;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    if (d->invR != 0) block->minDist = std::min(block->minDist, scylSurfaceDistance(d, w));
    return 2;
}

int64_t scylInitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscyl", __LINE__, 0, "kxscyl: no view data block");
    const ScylData* d = scylDataOf(obj);
    double s = 1 - d->a.z * d->a.z, cz = d->c.z;
    if (s == 0) return 1; // never asked: QUERYAXDATA refuses an axis along z
    double* x = kxQdrView<ScylAx>(p2, scylBase.axSize)->x;
    x[0] = cz / s;
    x[1] = cz * d->a.z;
    x[2] = d->a.z / s;
    x[3] = 1 / s;
    x[4] = cz * cz - d->r2;
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 2;
}

int64_t scylInitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscyl", __LINE__, 0, "kxscyl: no view data block");
    const ScylData* d = scylDataOf(obj);
    ScylShadow* s = kxQdrView<ScylShadow>(p2, scylBase.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? KxVECTOR{d->c.x - lp->x, d->c.y - lp->y, d->c.z - lp->z} : d->c;
    s->s3 = scylDot(d, s->s);
    double w = std::max(0.0, scylDot3(s->s, s->s) - s->s3 * s->s3);
    s->s4 = w - d->r2;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    if (d->invR != 0) block->minDist = std::min(block->minDist, scylSurfaceDistance(d, w));
    return 2;
}

int64_t scylQueryAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (std::fabs(scylDataOf(obj)->a.z) > 0.9999999) return 0;
    return KxInheritA3(cl, obj, KxSURFM_QUERYAXDATA, p1, p2, args);
}

// ---- attributes ----

int64_t scylApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    ScylData* d = scylDataOf(obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool pass = set;
        switch (item->tag) {
        case KxSCYLA_R:
            if (item->value) {
                double r = *reinterpret_cast<const double*>(item->value);
                d->r2 = r * r;
                if (r != 0) d->invR = 1 / r;
            }
            pass = false;
            break;
        case KxSCYLA_Center:
            if (item->value) d->c = *reinterpret_cast<const KxVECTOR*>(item->value);
            pass = false;
            break;
        case KxSCYLA_A:
            if (item->value) d->a = *reinterpret_cast<const KxVECTOR*>(item->value);
            scylAxisStep(d);
            pass = false;
            break;
        case KxSCYLA_Concave:
            if (item->value) d->flags |= scylConcave;
            pass = false; // kept here: the superclass would report it as unknown
            break;
        default: break;
        }
        if (pass && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t scylCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    scylApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t scylGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = scylBase.posSize + int32_t(sizeof(ScylPos));
        if (item->tag == KxSURFA_AxDataSize) size = scylBase.axSize + int32_t(sizeof(ScylAx));
        if (item->tag == KxSURFA_ShadowDataSize) size = scylBase.shadowSize + int32_t(sizeof(ScylShadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t scylTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        ScylData* d = scylDataOf(obj);
        KxMxFTransform(&d->c, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->a, static_cast<const KxMATRIX*>(args));
        scylAxisStep(d);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t scylBoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ScylData* d = scylDataOf(obj);
    if (p2 & 5) d->flags |= scylConcave;
    if (p2 & 4) d->invR = -std::fabs(d->invR);
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t scylTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSCYLA_Center:
    case KxSCYLA_A: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    case KxSCYLA_R: return write ? kxQdrWriteDouble(p1, item) : kxQdrReadDouble(p1, p2, item);
    case KxSCYLA_Concave:
        return kxQdrBaseTag(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, write ? 0 : p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t scylDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return scylRayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return scylRayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return scylRayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return scylAxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return scylRayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return scylLightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return scylLightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return scylEvaluate(cl, obj, p1, args);
    case KxSURFM_QUERYAXDATA: return scylQueryAx(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return scylInitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return scylInitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return scylInitShadow(cl, obj, p1, p2, args);
    case KxRM_CREATE: return scylCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return scylApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GETCLATTR: return scylGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return scylTransform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return scylBoolOp(cl, obj, p1, p2, args);
    case KxFRHM_FORCECONCAVE: scylDataOf(obj)->flags |= scylConcave; return reinterpret_cast<intptr_t>(obj);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return scylTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceCylinderClass(KxApp* app) {
    if (scylReady && KxClassFind(KxCLID_SCYLINDER) == scylClass) return 1;
    scylReady = false;
    if (!KxRegisterSurfClass(app)) return 0;
    scylClass = kxQdrClass(KxCLID_SCYLINDER, "kxscyl", scylDispatcher, kxQdrOwnSize<ScylData>());
    if (!scylClass || !kxQdrFetchBase(&scylBase)) return 0;
    kxQdrRaiseViewSize(std::max({scylBase.posSize + int32_t(sizeof(ScylPos)),
                                 scylBase.shadowSize + int32_t(sizeof(ScylShadow)),
                                 scylBase.axSize + int32_t(sizeof(ScylAx))}));
    scylReady = true;
    return 1;
}
