// kxscyl2: the ray-traced infinite elliptic cylinder ((X - C).U)^2/a^2 + ((X - C).V)^2/b^2 = 1.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kx/kxgeomask.h"
#include "kxqdrint.h"

namespace {

struct Scyl2Data {
    KxVECTOR c;
    KxVECTOR u, v; // unit semi-axis directions in the order KxOptimize2V leaves
    KxVECTOR sv;   // (a^2/b^2) V, kept while b^2 > 1e-8
    double a2, b2, a2b2;
    uint8_t concave;
    uint8_t code; // KxOptimize2V's answer
    int16_t inverted;
};
static_assert(std::is_trivially_copyable_v<Scyl2Data>, "instance data is copied byte-wise");

struct Scyl2Pos {
    double p[3];
};
struct Scyl2Ax {
    double x[5];
};
struct Scyl2Shadow {
    KxVECTOR s;
    double s3, s4, s5;
};

KxClass* scyl2Class = nullptr;
bool scyl2Ready = false;
KxQdrBase scyl2Base;

inline Scyl2Data* scyl2DataOf(void* obj) {
    return kxQdrData<Scyl2Data>(scyl2Class, obj);
}

inline double scyl2Dot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void scyl2Finish(Scyl2Data* d, double a, double b) {
    d->code = uint8_t(KxOptimize2V(&d->u, &d->v, &a, &b));
    d->a2 = a * a;
    d->b2 = b * b;
    if (d->b2 > 1e-8) d->sv = kxv::Scale(d->a2 / d->b2, d->v);
    d->a2b2 = d->a2 * d->b2;
}

// ---- hit messages ----

// g t^2 - 2 l t + c = 0 for a ray of direction components du, dv with the centre at u, v.
struct Scyl2Quad {
    double g, l, disc;
};

inline Scyl2Quad scyl2General(const Scyl2Data* d, const KxRay* ray) {
    KxVECTOR w{d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z};
    double u = scyl2Dot(d->u, w), v = scyl2Dot(d->v, w);
    double du = scyl2Dot(d->u, ray->dir), dv = scyl2Dot(d->v, ray->dir);
    double g = d->b2 * du * du + d->a2 * dv * dv;
    double l = d->a2 * v * dv + d->b2 * u * du;
    return {g, l, l * l - (d->a2 * v * v + d->b2 * u * u - d->a2b2) * g};
}

int64_t scyl2RayHit(void* obj, KxRay* ray, bool shadow) {
    const Scyl2Data* d = scyl2DataOf(obj);
    Scyl2Quad q = scyl2General(d, ray);
    if (q.g < 1e-8) return 0;
    if (shadow) return KxSurfRootsLightHit(obj, scyl2Base.dataOffset, ray, q.g, q.l, q.disc, 0);
    return KxSurfRootsRayHit(obj, scyl2Base.dataOffset, ray, q.g, q.l, q.disc, d->concave);
}

int64_t scyl2RayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const Scyl2Data* d = scyl2DataOf(obj);
    const double* p = kxQdrView<Scyl2Pos>(data, scyl2Base.posSize)->p;
    double du = scyl2Dot(d->u, ray->dir), dv = scyl2Dot(d->v, ray->dir);
    double g = d->b2 * du * du + d->a2 * dv * dv;
    if (g < 1e-8) return 0;
    double e = dv * p[1] + du * p[0];
    double disc = e * e - g * p[2];
    if (inGrid) return KxSurfRootsOptMHit(obj, scyl2Base.dataOffset, ray, g, e, disc, d->concave);
    return KxSurfRootsOptHit(obj, scyl2Base.dataOffset, ray, g, e, disc, d->concave);
}

int64_t scyl2AxHit(void* obj, int64_t data, KxRay* ray) {
    const Scyl2Data* d = scyl2DataOf(obj);
    const double* x = kxQdrView<Scyl2Ax>(data, scyl2Base.axSize)->x;
    double dx = d->c.x - ray->origin.x, dy = d->c.y - ray->origin.y;
    double p = dx * d->u.x + dy * d->u.y + x[2];
    double r = dx * d->v.x + dy * d->v.y + x[3];
    double mid = x[1] * r * d->v.z + x[0] * p * d->u.z;
    double h = mid * mid - p * (x[0] * p) - r * (x[1] * r) + x[4];
    return KxSurfRootsAxHit(obj, scyl2Base.dataOffset, ray, mid, h, d->concave);
}

int64_t scyl2LightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const Scyl2Data* d = scyl2DataOf(obj);
    const Scyl2Shadow* s = kxQdrView<Scyl2Shadow>(data, scyl2Base.shadowSize);
    double du = scyl2Dot(d->u, ray->dir), dv = scyl2Dot(d->v, ray->dir);
    double g = d->b2 * du * du + d->a2 * dv * dv;
    if (g < 1e-8) return 0;
    double e = dv * s->s4 + du * s->s3;
    return KxSurfRootsLightHit(obj, scyl2Base.dataOffset, ray, g, e, e * e - g * s->s5, 0);
}

// ---- evaluation and view data ----

int64_t scyl2Evaluate(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const Scyl2Data* d = scyl2DataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, scyl2Base.normalIndex) : nullptr;
    if (out) {
        KxVECTOR w = kxv::Sub(ray->best->point, d->c);
        double c = scyl2Dot(w, d->u);
        KxVECTOR n;
        if (std::fabs(c) >= 1e-8) {
            double k = scyl2Dot(w, d->sv) / c;
            n = kxv::Scale((c < 0 ? -1 : 1) / std::sqrt(1 + k * k), kxv::Add(d->u, kxv::Scale(k, d->v)));
        } else {
            n = scyl2Dot(w, d->v) > 0 ? d->v : kxv::Neg(d->v);
        }
        *out = d->inverted ? kxv::Neg(n) : n;
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t scyl2InitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscyl2", __LINE__, 0, "kxscyl2: no view data block");
    const Scyl2Data* d = scyl2DataOf(obj);
    double* p = kxQdrView<Scyl2Pos>(p2, scyl2Base.posSize)->p;
    double cu = scyl2Dot(d->c, d->u), cv = scyl2Dot(d->c, d->v);
    p[0] = cu * d->b2;
    p[1] = cv * d->a2;
    p[2] = p[1] * cv + p[0] * cu - d->a2b2;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    return 3;
}

int64_t scyl2InitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscyl2", __LINE__, 0, "kxscyl2: no view data block");
    const Scyl2Data* d = scyl2DataOf(obj);
    double e = d->u.z * d->u.z * d->b2 + d->v.z * d->v.z * d->a2;
    if (e < 1e-8) return 3;
    double* x = kxQdrView<Scyl2Ax>(p2, scyl2Base.axSize)->x;
    x[0] = d->b2 / e;
    x[1] = d->a2 / e;
    x[2] = d->c.z * d->u.z;
    x[3] = d->c.z * d->v.z;
    x[4] = d->a2b2 / e;
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 3;
}

int64_t scyl2InitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscyl2", __LINE__, 0, "kxscyl2: no view data block");
    const Scyl2Data* d = scyl2DataOf(obj);
    Scyl2Shadow* s = kxQdrView<Scyl2Shadow>(p2, scyl2Base.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? kxv::Sub(d->c, *lp) : d->c;
    double su = scyl2Dot(s->s, d->u), sv = scyl2Dot(s->s, d->v);
    s->s3 = su * d->b2;
    s->s4 = sv * d->a2;
    s->s5 = s->s4 * sv + s->s3 * su - d->a2b2;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    return 3;
}

int64_t scyl2QueryAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Scyl2Data* d = scyl2DataOf(obj);
    if (std::fabs(d->u.z) < 1e-8 && std::fabs(d->v.z) < 1e-8) return 0;
    return KxInheritA3(cl, obj, KxSURFM_QUERYAXDATA, p1, p2, args);
}

// ---- attributes ----

int64_t scyl2Apply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    Scyl2Data* d = scyl2DataOf(obj);
    int64_t result = 0;
    double a = 0.5, b = 0.5; // a semi-axis not given in this call counts as 0.5 long
    bool finish = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        switch (item->tag) {
        case KxSCYL2A_Center:
            if (vec) d->c = *vec;
            break;
        case KxSCYL2A_A:
            if (vec) d->u = *vec, a = VNorm(&d->u);
            finish = true;
            break;
        case KxSCYL2A_B:
            if (vec) d->v = *vec, b = VNorm(&d->v);
            finish = true;
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (finish) scyl2Finish(d, a, b);
    return result;
}

int64_t scyl2Create(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    scyl2Apply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t scyl2GetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = scyl2Base.posSize + int32_t(sizeof(Scyl2Pos));
        if (item->tag == KxSURFA_AxDataSize) size = scyl2Base.axSize + int32_t(sizeof(Scyl2Ax));
        if (item->tag == KxSURFA_ShadowDataSize) size = scyl2Base.shadowSize + int32_t(sizeof(Scyl2Shadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t scyl2Transform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        Scyl2Data* d = scyl2DataOf(obj);
        auto* m = static_cast<const KxMATRIX*>(args);
        double a = std::sqrt(d->a2), b = std::sqrt(d->b2);
        KxMxFTransform(&d->c, m);
        KxMxFTransformL(&d->u, m);
        KxMxFTransformL(&d->v, m);
        a *= VNorm(&d->u);
        b *= VNorm(&d->v);
        scyl2Finish(d, a, b);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t scyl2BoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Scyl2Data* d = scyl2DataOf(obj);
    if (p2 & 5) d->concave = 1;
    if (p2 & 4) d->inverted = 1;
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t scyl2TagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSCYL2A_Center:
    case KxSCYL2A_A:
    case KxSCYL2A_B: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t scyl2Dispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return scyl2RayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return scyl2RayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return scyl2RayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return scyl2AxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return scyl2RayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return scyl2LightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return scyl2LightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return scyl2Evaluate(cl, obj, p1, args);
    case KxSURFM_QUERYAXDATA: return scyl2QueryAx(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return scyl2InitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return scyl2InitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return scyl2InitShadow(cl, obj, p1, p2, args);
    case KxRM_CREATE: return scyl2Create(cl, obj, p1, p2, args);
    case KxRM_SET: return scyl2Apply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GETCLATTR: return scyl2GetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return scyl2Transform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return scyl2BoolOp(cl, obj, p1, p2, args);
    case KxFRHM_FORCECONCAVE: scyl2DataOf(obj)->concave = 1; return reinterpret_cast<intptr_t>(obj);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return scyl2TagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceCylinder2Class(KxApp* app) {
    if (scyl2Ready && KxClassFind(KxCLID_SCYLINDER2) == scyl2Class) return 1;
    scyl2Ready = false;
    if (!KxRegisterSurfClass(app)) return 0;
    scyl2Class = kxQdrClass(KxCLID_SCYLINDER2, "kxscyl2", scyl2Dispatcher, kxQdrOwnSize<Scyl2Data>());
    if (!scyl2Class || !kxQdrFetchBase(&scyl2Base)) return 0;
    kxQdrRaiseViewSize(std::max({scyl2Base.posSize + int32_t(sizeof(Scyl2Pos)),
                                 scyl2Base.shadowSize + int32_t(sizeof(Scyl2Shadow)),
                                 scyl2Base.axSize + int32_t(sizeof(Scyl2Ax))}));
    scyl2Ready = true;
    return 1;
}
