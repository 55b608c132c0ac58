// kxscone: the ray-traced infinite circular double cone |W|^2 - k (W.A)^2 = 0, k = x^2 + 1 for slope x.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kxqdrint.h"

namespace {

struct SconeData {
    KxVECTOR c; // apex
    KxVECTOR a; // unit axis, positive when along x, y or z
    KxVECTOR b; // sqrt(k) a
    double x;   // slope
    double k;   // x^2 + 1
    int16_t code; // KxFindVecType of a; 0 before an axis (all components used)
    int16_t inverted;
};
static_assert(std::is_trivially_copyable_v<SconeData>, "instance data is copied byte-wise");

struct SconePos {
    double p0, p1; // (C.A) k, |C|^2 - (C.A) P0
};
struct SconeAx {
    double x[5];
};
struct SconeShadow {
    KxVECTOR s;
    double s3, s4;
};

KxClass* sconeClass = nullptr;
bool sconeReady = false;
KxQdrBase sconeBase;

inline SconeData* sconeDataOf(void* obj) {
    return kxQdrData<SconeData>(sconeClass, obj);
}

inline double sconeDot(const SconeData* d, const KxVECTOR& v) {
    return kxQdrAxDot(d->code, d->a, v);
}

inline double sconeDot3(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void sconeAxisStep(SconeData* d) {
    d->code = int16_t(KxFindVecType(&d->a));
    kxQdrPositiveAxis(d->code, &d->a);
    double root = std::sqrt(d->k);
    d->b = {root * d->a.x, root * d->a.y, root * d->a.z};
}

// ---- hit messages ----

int64_t sconeRayHit(void* obj, KxRay* ray, bool shadow) {
    const SconeData* d = sconeDataOf(obj);
    double a = sconeDot(d, ray->dir), q = 1 - d->k * a * a;
    if (q == 0) return 0;
    KxVECTOR v{d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z};
    double b = sconeDot(d, v);
    double e = sconeDot3(v, ray->dir) - d->k * b * a;
    double disc = e * e - (sconeDot3(v, v) - d->k * b * b) * q;
    if (shadow) return KxSurfOpenRootsLightHit(obj, sconeBase.dataOffset, ray, q, e, disc);
    return KxSurfOpenRootsRayHit(obj, sconeBase.dataOffset, ray, q, e, disc);
}

int64_t sconeRayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const SconeData* d = sconeDataOf(obj);
    const SconePos* p = kxQdrView<SconePos>(data, sconeBase.posSize);
    double a = sconeDot(d, ray->dir), q = 1 - d->k * a * a;
    if (q == 0) return 0;
    double e = sconeDot3(d->c, ray->dir) - a * p->p0;
    double disc = e * e - q * p->p1;
    if (inGrid) return KxSurfOpenRootsOptMHit(obj, sconeBase.dataOffset, ray, q, e, disc);
    return KxSurfOpenRootsOptHit(obj, sconeBase.dataOffset, ray, q, e, disc);
}

int64_t sconeAxHit(void* obj, int64_t data, KxRay* ray) {
    const SconeData* d = sconeDataOf(obj);
    const double* x = kxQdrView<SconeAx>(data, sconeBase.axSize)->x;
    double dx = d->c.x - ray->origin.x, dy = d->c.y - ray->origin.y;
    double mid = d->c.z, g;
    switch (d->code) {
    case 1: g = dx * dx * (d->k - 1) - dy * dy; break;
    case 2: g = dy * dy * (d->k - 1) - dx * dx; break;
    case 4:
        mid = x[0];
        g = x[1] - (dx * dx + dy * dy + x[2]) * x[3];
        break;
    case 8: {
        double h = dx * d->a.x + dy * d->a.y;
        g = d->k * h * h - dx * dx - dy * dy;
        break;
    }
    default: {
        double u = d->code == 16 ? dx * d->a.x : d->code == 32 ? dy * d->a.y : dx * d->a.x + dy * d->a.y;
        double w = (u + x[1]) * d->k;
        mid = x[0] - w * x[2];
        g = mid * mid - (dx * dx + dy * dy + x[4] - (u + x[1]) * w) * x[3];
        break;
    }
    }
    return KxSurfOpenRootsAxHit(obj, sconeBase.dataOffset, ray, mid, g);
}

int64_t sconeLightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const SconeData* d = sconeDataOf(obj);
    const SconeShadow* s = kxQdrView<SconeShadow>(data, sconeBase.shadowSize);
    double a = sconeDot(d, ray->dir), q = 1 - d->k * a * a;
    if (q == 0) return 0;
    double e = sconeDot3(s->s, ray->dir) - a * s->s3;
    return KxSurfOpenRootsLightHit(obj, sconeBase.dataOffset, ray, q, e, e * e - q * s->s4);
}

// ---- evaluation and view data ----

int64_t sconeEvaluate(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const SconeData* d = sconeDataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, sconeBase.normalIndex) : nullptr;
    if (out) {
        const KxVECTOR& h = ray->best->point;
        KxVECTOR w{h.x - d->c.x, h.y - d->c.y, h.z - d->c.z};
        double c = kxQdrAxDot(d->code, d->b, w);
        KxVECTOR n = d->a; // the apex, or a slope of 0
        if (c != 0 && d->x != 0) {
            double f = 1 / (c * d->x);
            n = {(c * d->b.x - w.x) * f, (c * d->b.y - w.y) * f, (c * d->b.z - w.z) * f};
        }
        *out = d->inverted ? KxVECTOR{-n.x, -n.y, -n.z} : n;
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t sconeInitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscone", __LINE__, 0, "kxscone: no view data block");
    const SconeData* d = sconeDataOf(obj);
    SconePos* p = kxQdrView<SconePos>(p2, sconeBase.posSize);
    double ca = sconeDot(d, d->c);
    p->p0 = ca * d->k;
    p->p1 = sconeDot3(d->c, d->c) - ca * p->p0;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    return 2;
}

int64_t sconeInitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscone", __LINE__, 0, "kxscone: no view data block");
    const SconeData* d = sconeDataOf(obj);
    double s = 1 - d->k * d->a.z * d->a.z, cz = d->c.z;
    if (s == 0) return 1;
    double* x = kxQdrView<SconeAx>(p2, sconeBase.axSize)->x;
    x[0] = cz / s;
    x[1] = cz * d->a.z;
    x[2] = d->a.z / s;
    x[3] = 1 / s;
    x[4] = cz * cz;
    if (d->code == 4) {
        x[0] = cz / s - cz * d->k * (d->a.z / s);
        x[1] = x[0] * x[0];
        x[2] = cz * cz * (1 - d->k);
    }
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 2;
}

int64_t sconeInitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscone", __LINE__, 0, "kxscone: no view data block");
    const SconeData* d = sconeDataOf(obj);
    SconeShadow* s = kxQdrView<SconeShadow>(p2, sconeBase.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? KxVECTOR{d->c.x - lp->x, d->c.y - lp->y, d->c.z - lp->z} : d->c;
    double sa = sconeDot(d, s->s);
    s->s3 = sa * d->k;
    s->s4 = sconeDot3(s->s, s->s) - sa * s->s3;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    return 2;
}

// ---- attributes ----

int64_t sconeApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SconeData* d = sconeDataOf(obj);
    int64_t result = 0;
    bool axis = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSCONEA_R:
            if (item->value) {
                d->x = *reinterpret_cast<const double*>(item->value);
                d->k = d->x * d->x + 1;
            }
            axis = true;
            break;
        case KxSCONEA_Center:
            if (item->value) d->c = *reinterpret_cast<const KxVECTOR*>(item->value);
            break;
        case KxSCONEA_A:
            if (item->value) d->a = *reinterpret_cast<const KxVECTOR*>(item->value);
            axis = true;
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (axis) sconeAxisStep(d);
    return result;
}

int64_t sconeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    sconeApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t sconeGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = sconeBase.posSize + int32_t(sizeof(SconePos));
        if (item->tag == KxSURFA_AxDataSize) size = sconeBase.axSize + int32_t(sizeof(SconeAx));
        if (item->tag == KxSURFA_ShadowDataSize) size = sconeBase.shadowSize + int32_t(sizeof(SconeShadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t sconeTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        SconeData* d = sconeDataOf(obj);
        KxMxFTransform(&d->c, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->a, static_cast<const KxMATRIX*>(args));
        sconeAxisStep(d);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t sconeBoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2 & 4) sconeDataOf(obj)->inverted = 1;
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t sconeTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSCONEA_Center:
    case KxSCONEA_A: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    case KxSCONEA_R: return write ? kxQdrWriteDouble(p1, item) : kxQdrReadDouble(p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t sconeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return sconeRayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return sconeRayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return sconeRayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return sconeAxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return sconeRayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return sconeLightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return sconeLightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return sconeEvaluate(cl, obj, p1, args);
    case KxSURFM_INITPOSDATA: return sconeInitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return sconeInitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return sconeInitShadow(cl, obj, p1, p2, args);
    case KxRM_CREATE: return sconeCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return sconeApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GETCLATTR: return sconeGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return sconeTransform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return sconeBoolOp(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return sconeTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceConeClass(KxApp* app) {
    if (sconeReady && KxClassFind(KxCLID_SCONE) == sconeClass) return 1;
    sconeReady = false;
    if (!KxRegisterSurfClass(app)) return 0;
    sconeClass = kxQdrClass(KxCLID_SCONE, "kxscone", sconeDispatcher, kxQdrOwnSize<SconeData>());
    if (!sconeClass || !kxQdrFetchBase(&sconeBase)) return 0;
    kxQdrRaiseViewSize(std::max({sconeBase.posSize + int32_t(sizeof(SconePos)),
                                 sconeBase.shadowSize + int32_t(sizeof(SconeShadow)),
                                 sconeBase.axSize + int32_t(sizeof(SconeAx))}));
    sconeReady = true;
    return 1;
}
