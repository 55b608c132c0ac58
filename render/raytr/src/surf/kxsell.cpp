// kxsell: the ray-traced ellipsoid of revolution, A^2 (|w|^2 - R^2) + k (a.w)^2 = 0 with k = R^2 - A^2.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kx/kxgeomask.h"
#include "kxqdrint.h"

namespace {

struct SellData {
    KxVECTOR c;
    KxVECTOR a; // unit polar axis, positive when along x, y or z
    KxVECTOR s; // normal scale (R^2/A^2 - 1) a; R^2/A^2 in the aligned component for an aligned axis
    double a2, r2, k;
    uint8_t flags; // 1 concave, 2 mask supplied by the creator
    uint8_t type;  // KxFindVecType of a
    int16_t inverted;
};
static_assert(std::is_trivially_copyable_v<SellData>, "instance data is copied byte-wise");

constexpr uint8_t sellConcave = 1;
constexpr uint8_t sellOwnMask = 2;

struct SellPos {
    double p0, p1;
};
struct SellAx {
    double x[5];
};
struct SellShadow {
    KxVECTOR s;
    double s3, s4;
};

KxClass* sellClass = nullptr;
bool sellReady = false;
KxQdrBase sellBase;

inline SellData* sellDataOf(void* obj) {
    return kxQdrData<SellData>(sellClass, obj);
}

inline double sellDot(const SellData* d, const KxVECTOR& v) {
    return kxQdrAxDot(d->type, d->a, v);
}

inline double sellDot3(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void sellDerive(SellData* d) {
    d->type = uint8_t(KxFindVecType(&d->a));
    kxQdrPositiveAxis(d->type, &d->a);
    if (d->a2 != 0) {
        double f = d->r2 / d->a2 - 1;
        d->s = {f * d->a.x, f * d->a.y, f * d->a.z};
    }
    if (d->type == 1) d->s.x += 1;
    if (d->type == 2) d->s.y += 1;
    if (d->type == 4) d->s.z += 1;
    d->k = d->r2 - d->a2;
}

// ---- hit messages: the quadratic qa t^2 - 2 qb t + qc = 0 to the root routines ----

int64_t sellRayHit(void* obj, KxRay* ray, bool shadow) {
    const SellData* d = sellDataOf(obj);
    KxVECTOR v{d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z};
    double p = sellDot(d, v), g = sellDot(d, ray->dir);
    double qa = d->a2 + d->k * g * g;
    double qb = d->a2 * sellDot3(v, ray->dir) + d->k * g * p;
    double qc = d->a2 * (sellDot3(v, v) - d->r2) + d->k * p * p;
    double disc = qb * qb - qa * qc;
    if (shadow) return KxSurfRootsLightHit(obj, sellBase.dataOffset, ray, qa, qb, disc, 0);
    return KxSurfRootsRayHit(obj, sellBase.dataOffset, ray, qa, qb, disc, d->flags & sellConcave);
}

int64_t sellRayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const SellData* d = sellDataOf(obj);
    const SellPos* p = kxQdrView<SellPos>(data, sellBase.posSize);
    double g = sellDot(d, ray->dir);
    double qa = d->a2 + d->k * g * g;
    double qb = d->a2 * sellDot3(d->c, ray->dir) + g * p->p0;
    double disc = qb * qb - qa * p->p1;
    int32_t concave = d->flags & sellConcave;
    if (inGrid) return KxSurfRootsOptMHit(obj, sellBase.dataOffset, ray, qa, qb, disc, concave);
    return KxSurfRootsOptHit(obj, sellBase.dataOffset, ray, qa, qb, disc, concave);
}

int64_t sellLightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const SellData* d = sellDataOf(obj);
    const SellShadow* s = kxQdrView<SellShadow>(data, sellBase.shadowSize);
    double g = sellDot(d, ray->dir);
    double qa = d->a2 + d->k * g * g;
    double qb = d->a2 * sellDot3(s->s, ray->dir) + g * s->s3;
    return KxSurfRootsLightHit(obj, sellBase.dataOffset, ray, qa, qb, qb * qb - qa * s->s4, 0);
}

int64_t sellAxHit(void* obj, int64_t data, KxRay* ray) {
    const SellData* d = sellDataOf(obj);
    const double* x = kxQdrView<SellAx>(data, sellBase.axSize)->x;
    double dx = d->c.x - ray->origin.x, dy = d->c.y - ray->origin.y, f = dx * dx + dy * dy;
    double m, h;
    switch (d->type) {
    case 1:
        m = x[2];
        h = x[1] - (f + x[4]) * x[3] - dx * dx * x[0];
        break;
    case 2:
        m = x[2];
        h = x[1] - (f + x[4]) * x[3] - dy * dy * x[0];
        break;
    case 4:
        m = x[1];
        h = x[0] - f * x[3];
        break;
    case 8: {
        double l = d->a.x * dx + d->a.y * dy;
        m = x[2];
        h = x[1] - (f + x[4]) * x[3] - l * l * x[0];
        break;
    }
    default: {
        double e = d->type == 16 ? d->a.x * dx : d->type == 32 ? d->a.y * dy : d->a.x * dx + d->a.y * dy;
        double b = (e + x[1]) * x[0];
        m = b * d->a.z + x[2];
        h = m * m - (f + x[4]) * x[3] - (e + x[1]) * b;
        break;
    }
    }
    return KxSurfRootsAxHit(obj, sellBase.dataOffset, ray, m, h, d->flags & sellConcave);
}

// ---- evaluation and view data ----

int64_t sellEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const SellData* d = sellDataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, sellBase.normalIndex) : nullptr;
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
            double aw = sellDot(d, w);
            n = {w.x + aw * d->s.x, w.y + aw * d->s.y, w.z + aw * d->s.z};
        }
        double len = std::sqrt(sellDot3(n, n));
        double f = len > 0 ? (d->inverted ? -1 / len : 1 / len) : 0;
        *out = {n.x * f, n.y * f, n.z * f};
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, p2, args);
}

int64_t sellInitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsell", __LINE__, 0, "kxsell: no view data block");
    const SellData* d = sellDataOf(obj);
    SellPos* p = kxQdrView<SellPos>(p2, sellBase.posSize);
    double ca = sellDot(d, d->c);
    p->p0 = ca * d->k;
    p->p1 = (sellDot3(d->c, d->c) - d->r2) * d->a2 + ca * p->p0;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    return 2;
}

int64_t sellInitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsell", __LINE__, 0, "kxsell: no view data block");
    const SellData* d = sellDataOf(obj);
    double ap = d->k * d->a.z * d->a.z + d->a2;
    if (ap == 0) return 1;
    double* x = kxQdrView<SellAx>(p2, sellBase.axSize)->x;
    double cz = d->c.z;
    x[0] = d->k / ap;
    x[1] = cz * d->a.z;
    x[2] = d->a2 * cz / ap;
    x[3] = d->a2 / ap;
    x[4] = cz * cz - d->r2;
    if (d->type == 1 || d->type == 2 || d->type == 8) x[1] = x[2] * x[2];
    if (d->type == 4) {
        x[1] = x[0] * cz + x[2];
        x[0] = x[1] * x[1] - cz * cz * x[0] - x[4] * x[3];
    }
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 2;
}

int64_t sellInitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsell", __LINE__, 0, "kxsell: no view data block");
    const SellData* d = sellDataOf(obj);
    SellShadow* s = kxQdrView<SellShadow>(p2, sellBase.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? KxVECTOR{d->c.x - lp->x, d->c.y - lp->y, d->c.z - lp->z} : d->c;
    double sa = sellDot(d, s->s);
    s->s3 = sa * d->k;
    s->s4 = (sellDot3(s->s, s->s) - d->r2) * d->a2 + sa * s->s3;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    return 2;
}

// ---- attributes ----

int64_t sellApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SellData* d = sellDataOf(obj);
    int64_t result = 0;
    bool derive = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSELLA_R:
            if (item->value) {
                double r = *reinterpret_cast<const double*>(item->value);
                d->r2 = r * r;
            }
            derive = true;
            break;
        case KxSELLA_Center:
            if (item->value) d->c = *reinterpret_cast<const KxVECTOR*>(item->value);
            break;
        case KxSELLA_A:
            if (item->value) {
                d->a = *reinterpret_cast<const KxVECTOR*>(item->value);
                double len = VNorm(&d->a);
                d->a2 = len * len;
            }
            derive = true;
            break;
        case KxSURFA_Mask:
            if (item->value) d->flags |= sellOwnMask;
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (derive) sellDerive(d);
    return result;
}

int64_t sellCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    sellApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

inline double sellRadius(const SellData* d) {
    return std::sqrt(std::max(d->a2, d->r2));
}

int64_t sellGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const SellData* d = sellDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* value = reinterpret_cast<void*>(item->value);
        bool own = true;
        switch (item->tag) {
        case KxSURFA_Radius:
            if (value) *static_cast<double*>(value) = sellRadius(d);
            break;
        case KxSURFA_Cog:
            if (value) *static_cast<KxVECTOR*>(value) = d->c;
            break;
        case KxSURFA_Complexity:
            if (value) *static_cast<int32_t*>(value) = 2;
            break;
        case KxSURFA_MaskPoints:
            own = !(d->flags & sellOwnMask);
            if (own && value) *static_cast<int32_t*>(value) = 8;
            break;
        case KxSURFA_Mask:
            own = !(d->flags & sellOwnMask);
            if (own && value && *static_cast<KxVECTOR**>(value)) {
                KxVECTOR p, q;
                VGetPerpVect(&d->a, &p, &q);
                double al = std::sqrt(d->a2), r = std::sqrt(d->r2);
                KxVECTOR h1{al * d->a.x, al * d->a.y, al * d->a.z}, h2{r * p.x, r * p.y, r * p.z},
                    h3{r * q.x, r * q.y, r * q.z};
                KxBoxMidMask(&d->c, &h1, &h2, &h3, *static_cast<KxVECTOR**>(value));
            }
            break;
        default: own = false; break;
        }
        if (own || KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t sellGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = sellBase.posSize + int32_t(sizeof(SellPos));
        if (item->tag == KxSURFA_AxDataSize) size = sellBase.axSize + int32_t(sizeof(SellAx));
        if (item->tag == KxSURFA_ShadowDataSize) size = sellBase.shadowSize + int32_t(sizeof(SellShadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t sellTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        SellData* d = sellDataOf(obj);
        KxMxFTransform(&d->c, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->a, static_cast<const KxMATRIX*>(args));
        sellDerive(d);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t sellBoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SellData* d = sellDataOf(obj);
    if (p2 & 5) d->flags |= sellConcave;
    if (p2 & 4) d->inverted = 1;
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t sellCogRad(void* obj, int64_t p1, KxMsgArgs args) {
    const SellData* d = sellDataOf(obj);
    if (p1) *reinterpret_cast<double*>(p1) = sellRadius(d);
    if (args) *static_cast<KxVECTOR*>(args) = d->c;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sellTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSELLA_Center:
    case KxSELLA_A: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    case KxSELLA_R: return write ? kxQdrWriteDouble(p1, item) : kxQdrReadDouble(p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t sellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return sellRayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return sellRayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return sellRayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return sellAxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return sellRayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return sellLightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return sellLightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return sellEvaluate(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return sellInitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return sellInitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return sellInitShadow(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return sellCogRad(obj, p1, args);
    case KxRM_CREATE: return sellCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return sellApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return sellGet(cl, obj, args);
    case KxRM_GETCLATTR: return sellGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return sellTransform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return sellBoolOp(cl, obj, p1, p2, args);
    case KxFRHM_FORCECONCAVE: sellDataOf(obj)->flags |= sellConcave; return reinterpret_cast<intptr_t>(obj);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return sellTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceEllipsoidClass(KxApp* app) {
    if (sellReady && KxClassFind(KxCLID_SELLIPSOID) == sellClass) return 1;
    sellReady = false;
    if (!KxRegisterSurfClass(app)) return 0;
    sellClass = kxQdrClass(KxCLID_SELLIPSOID, "kxsell", sellDispatcher, kxQdrOwnSize<SellData>());
    if (!sellClass || !kxQdrFetchBase(&sellBase)) return 0;
    int32_t size = std::max({sellBase.posSize + int32_t(sizeof(SellPos)),
                             sellBase.shadowSize + int32_t(sizeof(SellShadow)),
                             sellBase.axSize + int32_t(sizeof(SellAx))});
    kxQdrRaiseViewSize(size);
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxMaskPoints, 8, KxTAG_END);
    sellReady = true;
    return 1;
}
