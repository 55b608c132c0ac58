// kxshyp: the ray-traced hyperboloid of one sheet, k (a.w)^2 - A^2 (|w|^2 - R^2) = 0 with k = A^2 + R^2.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kxqdrint.h"

namespace {

struct ShypData {
    KxVECTOR c;
    KxVECTOR a; // unit polar axis, positive when along x, y or z
    KxVECTOR s; // normal scale (-R^2/A^2 - 1) a, plus 1 in the aligned component for an aligned axis
    double a2, r2, k;
    int16_t type; // KxFindVecType of a
    int16_t inverted;
};
static_assert(std::is_trivially_copyable_v<ShypData>, "instance data is copied byte-wise");

struct ShypPos {
    double p0, p1;
};
struct ShypAx {
    double x[5];
};
struct ShypShadow {
    KxVECTOR s;
    double s3, s4;
};

KxClass* shypClass = nullptr;
bool shypReady = false;
KxQdrBase shypBase;

inline ShypData* shypDataOf(void* obj) {
    return kxQdrData<ShypData>(shypClass, obj);
}

inline double shypDot(const ShypData* d, const KxVECTOR& v) {
    return kxQdrAxDot(d->type, d->a, v);
}

inline double shypDot3(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void shypDerive(ShypData* d) {
    d->type = int16_t(KxFindVecType(&d->a));
    kxQdrPositiveAxis(d->type, &d->a);
    if (d->a2 != 0) {
        double f = -d->r2 / d->a2 - 1;
        d->s = {f * d->a.x, f * d->a.y, f * d->a.z};
    }
    if (d->type == 1) d->s.x += 1;
    if (d->type == 2) d->s.y += 1;
    if (d->type == 4) d->s.z += 1;
    d->k = d->a2 + d->r2;
}

// ---- hit messages: the quadratic qa t^2 - 2 qb t + qc = 0 to the root routines ----

int64_t shypRayHit(void* obj, KxRay* ray, bool shadow) {
    const ShypData* d = shypDataOf(obj);
    KxVECTOR v{d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z};
    double p = shypDot(d, v), g = shypDot(d, ray->dir);
    double qa = d->k * g * g - d->a2;
    if (qa == 0) return 0;
    double qb = d->k * g * p - d->a2 * shypDot3(v, ray->dir);
    double qc = d->a2 * (d->r2 - shypDot3(v, v)) + d->k * p * p;
    double disc = qb * qb - qa * qc;
    if (shadow) return KxSurfOpenRootsLightHit(obj, shypBase.dataOffset, ray, qa, qb, disc);
    return KxSurfOpenRootsRayHit(obj, shypBase.dataOffset, ray, qa, qb, disc);
}

int64_t shypRayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const ShypData* d = shypDataOf(obj);
    const ShypPos* p = kxQdrView<ShypPos>(data, shypBase.posSize);
    double g = shypDot(d, ray->dir);
    double qa = d->k * g * g - d->a2;
    if (qa == 0) return 0;
    double qb = g * p->p0 - d->a2 * shypDot3(d->c, ray->dir);
    double disc = qb * qb - qa * p->p1;
    if (inGrid) return KxSurfOpenRootsOptMHit(obj, shypBase.dataOffset, ray, qa, qb, disc);
    return KxSurfOpenRootsOptHit(obj, shypBase.dataOffset, ray, qa, qb, disc);
}

int64_t shypLightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const ShypData* d = shypDataOf(obj);
    const ShypShadow* s = kxQdrView<ShypShadow>(data, shypBase.shadowSize);
    double g = shypDot(d, ray->dir);
    double qa = d->k * g * g - d->a2;
    if (qa == 0) return 0;
    double qb = g * s->s3 - d->a2 * shypDot3(s->s, ray->dir);
    return KxSurfOpenRootsLightHit(obj, shypBase.dataOffset, ray, qa, qb, qb * qb - qa * s->s4);
}

int64_t shypAxHit(void* obj, int64_t data, KxRay* ray) {
    const ShypData* d = shypDataOf(obj);
    const double* x = kxQdrView<ShypAx>(data, shypBase.axSize)->x;
    double dx = d->c.x - ray->origin.x, dy = d->c.y - ray->origin.y, f = dx * dx + dy * dy;
    double m, h;
    switch (d->type) {
    case 1:
        m = x[2];
        h = x[1] - (x[4] - f) * x[3] - dx * dx * x[0];
        break;
    case 2:
        m = x[2];
        h = x[1] - (x[4] - f) * x[3] - dy * dy * x[0];
        break;
    case 4:
        m = x[1];
        h = f * x[3] + x[0];
        break;
    case 8: {
        double l = d->a.x * dx + d->a.y * dy;
        m = x[2];
        h = x[1] - (x[4] - f) * x[3] - l * l * x[0];
        break;
    }
    default: {
        double e = d->type == 16 ? d->a.x * dx : d->type == 32 ? d->a.y * dy : d->a.x * dx + d->a.y * dy;
        double b = (e + x[1]) * x[0];
        m = b * d->a.z + x[2];
        h = m * m - (x[4] - f) * x[3] - (e + x[1]) * b;
        break;
    }
    }
    return KxSurfOpenRootsAxHit(obj, shypBase.dataOffset, ray, m, h);
}

// ---- evaluation and view data ----

int64_t shypEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const ShypData* d = shypDataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, shypBase.normalIndex) : nullptr;
    if (out) {
        const KxVECTOR& h = ray->best->point;
        KxVECTOR w{h.x - d->c.x, h.y - d->c.y, h.z - d->c.z};
        KxVECTOR n = w;
        if (d->type == 1) {
            n.x = w.x * d->s.x;
        } else if (d->type == 2) {
            n.y = w.y * d->s.y;
        } else if (d->type == 4) {
            n.z = w.z * d->s.z;
        } else {
            double aw = shypDot(d, w);
            n = {w.x + aw * d->s.x, w.y + aw * d->s.y, w.z + aw * d->s.z};
        }
        double len = std::sqrt(shypDot3(n, n));
        double f = len > 0 ? (d->inverted ? -1 / len : 1 / len) : 0;
        *out = {n.x * f, n.y * f, n.z * f};
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, p2, args);
}

int64_t shypInitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxshyp", __LINE__, 0, "kxshyp: no view data block");
    const ShypData* d = shypDataOf(obj);
    ShypPos* p = kxQdrView<ShypPos>(p2, shypBase.posSize);
    double ca = shypDot(d, d->c);
    p->p0 = ca * d->k;
    p->p1 = (d->r2 - shypDot3(d->c, d->c)) * d->a2 + ca * p->p0;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    return 2;
}

int64_t shypInitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxshyp", __LINE__, 0, "kxshyp: no view data block");
    const ShypData* d = shypDataOf(obj);
    double ap = d->k * d->a.z * d->a.z - d->a2;
    if (ap == 0) return 1;
    double* x = kxQdrView<ShypAx>(p2, shypBase.axSize)->x;
    double cz = d->c.z;
    x[0] = d->k / ap;
    x[1] = cz * d->a.z;
    x[2] = -d->a2 * cz / ap;
    x[3] = d->a2 / ap;
    x[4] = d->r2 - cz * cz;
    if (d->type == 1 || d->type == 2 || d->type == 8) x[1] = x[2] * x[2];
    if (d->type == 4) {
        x[1] = x[0] * cz + x[2];
        x[0] = x[1] * x[1] - cz * cz * x[0] - x[4] * x[3];
    }
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 2;
}

int64_t shypInitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxshyp", __LINE__, 0, "kxshyp: no view data block");
    const ShypData* d = shypDataOf(obj);
    ShypShadow* s = kxQdrView<ShypShadow>(p2, shypBase.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? KxVECTOR{d->c.x - lp->x, d->c.y - lp->y, d->c.z - lp->z} : d->c;
    double sa = shypDot(d, s->s);
    s->s3 = sa * d->k;
    s->s4 = (d->r2 - shypDot3(s->s, s->s)) * d->a2 + sa * s->s3;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    return 2;
}

// ---- attributes ----

int64_t shypApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    ShypData* d = shypDataOf(obj);
    int64_t result = 0;
    bool derive = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSHYPA_R:
            if (item->value) {
                double r = *reinterpret_cast<const double*>(item->value);
                d->r2 = r * r;
            }
            derive = true;
            break;
        case KxSHYPA_Center:
            if (item->value) d->c = *reinterpret_cast<const KxVECTOR*>(item->value);
            break;
        case KxSHYPA_A:
            if (item->value) {
                d->a = *reinterpret_cast<const KxVECTOR*>(item->value);
                double len = VNorm(&d->a);
                d->a2 = len * len;
            }
            derive = true;
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (derive) shypDerive(d);
    return result;
}

int64_t shypCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    shypApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t shypGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = shypBase.posSize + int32_t(sizeof(ShypPos));
        if (item->tag == KxSURFA_AxDataSize) size = shypBase.axSize + int32_t(sizeof(ShypAx));
        if (item->tag == KxSURFA_ShadowDataSize) size = shypBase.shadowSize + int32_t(sizeof(ShypShadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t shypTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        ShypData* d = shypDataOf(obj);
        KxMxFTransform(&d->c, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->a, static_cast<const KxMATRIX*>(args));
        shypDerive(d);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t shypBoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2 & 4) shypDataOf(obj)->inverted = 1;
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t shypTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSHYPA_Center:
    case KxSHYPA_A: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    case KxSHYPA_R: return write ? kxQdrWriteDouble(p1, item) : kxQdrReadDouble(p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t shypDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return shypRayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return shypRayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return shypRayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return shypAxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return shypRayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return shypLightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return shypLightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return shypEvaluate(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return shypInitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return shypInitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return shypInitShadow(cl, obj, p1, p2, args);
    case KxRM_CREATE: return shypCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return shypApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GETCLATTR: return shypGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return shypTransform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return shypBoolOp(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return shypTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceHyperbolClass(KxApp* app) {
    if (shypReady && KxClassFind(KxCLID_SHYPERBOL) == shypClass) return 1;
    shypReady = false;
    if (!KxRegisterSurfClass(app)) return 0;
    shypClass = kxQdrClass(KxCLID_SHYPERBOL, "kxshyp", shypDispatcher, kxQdrOwnSize<ShypData>());
    if (!shypClass || !kxQdrFetchBase(&shypBase)) return 0;
    int32_t size = std::max({shypBase.posSize + int32_t(sizeof(ShypPos)),
                             shypBase.shadowSize + int32_t(sizeof(ShypShadow)),
                             shypBase.axSize + int32_t(sizeof(ShypAx))});
    kxQdrRaiseViewSize(size);
    shypReady = true;
    return 1;
}
