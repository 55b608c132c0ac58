// kxscone2: the ray-traced infinite elliptic double cone (W.V1)^2/S1 + (W.V2)^2/S2 - (W.A)^2 = 0 around the
// apex P.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kx/kxgeomask.h"
#include "kxqdrint.h"

namespace {

struct Scone2Data {
    KxVECTOR p;      // apex
    KxVECTOR a;      // unit axis
    KxVECTOR v1, v2; // unit semi-axis directions in the order KxOptimize2V leaves
    KxVECTOR s2a;    // -S2 A
    KxVECTOR sv1;    // (S2/S1) V1, kept while S1 is not 0
    double s1, s2, s12, s12p1, s1m2; // S1, S2, S1 S2, S1 S2 + S1, S1 - S2
    int16_t code; // KxOptimize2V's answer
    int16_t inverted;
};
static_assert(std::is_trivially_copyable_v<Scone2Data>, "instance data is copied byte-wise");

struct Scone2Pos {
    double p[4];
};
struct Scone2Ax {
    double x[6];
};
struct Scone2Shadow {
    KxVECTOR s;
    double s3, s4, s5, s6;
};

KxClass* scone2Class = nullptr;
bool scone2Ready = false;
KxQdrBase scone2Base;

inline Scone2Data* scone2DataOf(void* obj) {
    return kxQdrData<Scone2Data>(scone2Class, obj);
}

inline double scone2Dot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void scone2Finish(Scone2Data* d, double m1, double m2) {
    d->code = int16_t(KxOptimize2V(&d->v1, &d->v2, &m1, &m2));
    // with both semi-axes in a coordinate plane the axis points the positive way of its normal
    bool flip = ((d->code == 3 || d->code == 8) && d->a.z < 0) || ((d->code == 5 || d->code == 16) && d->a.y < 0) ||
                ((d->code == 6 || d->code == 32) && d->a.x < 0);
    if (flip) d->a = kxv::Neg(d->a);
    d->s1 = m1 * m1;
    d->s2 = m2 * m2;
    d->s2a = kxv::Scale(-d->s2, d->a);
    if (d->s1 != 0) d->sv1 = kxv::Scale(d->s2 / d->s1, d->v1);
    d->s12 = d->s1 * d->s2;
    d->s12p1 = d->s12 + d->s1;
    d->s1m2 = d->s1 - d->s2;
}

// ---- hit messages ----

// The leading coefficient for a unit direction.
inline double scone2Lead(const Scone2Data* d, double ad, double d1) {
    return d1 * d1 * d->s1m2 + ad * ad * d->s12p1 - d->s1;
}

int64_t scone2RayHit(void* obj, KxRay* ray, bool shadow) {
    const Scone2Data* d = scone2DataOf(obj);
    double ad = scone2Dot(d->a, ray->dir), d1 = scone2Dot(d->v1, ray->dir), d2 = scone2Dot(d->v2, ray->dir);
    double l = scone2Lead(d, ad, d1);
    if (l == 0) return 0;
    KxVECTOR q{d->p.x - ray->origin.x, d->p.y - ray->origin.y, d->p.z - ray->origin.z};
    double qa = scone2Dot(q, d->a), q1 = scone2Dot(q, d->v1), q2 = scone2Dot(q, d->v2);
    double u = d->s12 * qa * ad - d->s2 * q1 * d1 - d->s1 * q2 * d2;
    double cq = d->s12 * qa * qa - d->s2 * q1 * q1 - d->s1 * q2 * q2;
    double disc = u * u - cq * l;
    if (shadow) return KxSurfOpenRootsLightHit(obj, scone2Base.dataOffset, ray, l, u, disc);
    return KxSurfOpenRootsRayHit(obj, scone2Base.dataOffset, ray, l, u, disc);
}

int64_t scone2RayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const Scone2Data* d = scone2DataOf(obj);
    const double* p = kxQdrView<Scone2Pos>(data, scone2Base.posSize)->p;
    double ad = scone2Dot(d->a, ray->dir), d1 = scone2Dot(d->v1, ray->dir), d2 = scone2Dot(d->v2, ray->dir);
    double l = scone2Lead(d, ad, d1);
    if (l == 0) return 0;
    double e = ad * p[0] - d1 * p[1] - d2 * p[2];
    double disc = e * e - l * p[3];
    if (inGrid) return KxSurfOpenRootsOptMHit(obj, scone2Base.dataOffset, ray, l, e, disc);
    return KxSurfOpenRootsOptHit(obj, scone2Base.dataOffset, ray, l, e, disc);
}

int64_t scone2AxHit(void* obj, int64_t data, KxRay* ray) {
    const Scone2Data* d = scone2DataOf(obj);
    const double* x = kxQdrView<Scone2Ax>(data, scone2Base.axSize)->x;
    double dx = d->p.x - ray->origin.x, dy = d->p.y - ray->origin.y;
    double al = dx * d->a.x + dy * d->a.y + x[3];
    double be = dx * d->v1.x + dy * d->v1.y + x[4];
    double ga = dx * d->v2.x + dy * d->v2.y + x[5];
    double mid = x[0] * d->a.z * al - x[1] * d->v1.z * be - x[2] * d->v2.z * ga;
    double h = mid * mid - x[0] * al * al + x[1] * be * be + x[2] * ga * ga;
    return KxSurfOpenRootsAxHit(obj, scone2Base.dataOffset, ray, mid, h);
}

int64_t scone2LightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const Scone2Data* d = scone2DataOf(obj);
    const Scone2Shadow* s = kxQdrView<Scone2Shadow>(data, scone2Base.shadowSize);
    double ad = scone2Dot(d->a, ray->dir), d1 = scone2Dot(d->v1, ray->dir), d2 = scone2Dot(d->v2, ray->dir);
    double l = scone2Lead(d, ad, d1);
    if (l == 0) return 0;
    double e = ad * s->s3 - d1 * s->s4 - d2 * s->s5;
    return KxSurfOpenRootsLightHit(obj, scone2Base.dataOffset, ray, l, e, e * e - l * s->s6);
}

// ---- evaluation and view data ----

int64_t scone2Evaluate(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const Scone2Data* d = scone2DataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, scone2Base.normalIndex) : nullptr;
    if (out) {
        KxVECTOR w = kxv::Sub(ray->best->point, d->p);
        double wa = scone2Dot(w, d->a), w1 = scone2Dot(w, d->v1), w2 = scone2Dot(w, d->v2);
        KxVECTOR n;
        if (w2 != 0)
            n = kxv::Add(kxv::Add(d->v2, kxv::Scale(w1 / w2, d->sv1)), kxv::Scale(wa / w2, d->s2a));
        else
            n = kxv::Add(kxv::Scale(w1, d->sv1), kxv::Scale(wa, d->s2a));
        double len = kxv::Len(n);
        if (len > 0) {
            n = kxv::Scale((w2 < 0 ? -1 : 1) / len, n);
        } else {
            n = d->a; // the apex
        }
        *out = d->inverted ? kxv::Neg(n) : n;
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t scone2InitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscone2", __LINE__, 0, "kxscone2: no view data block");
    const Scone2Data* d = scone2DataOf(obj);
    double* p = kxQdrView<Scone2Pos>(p2, scone2Base.posSize)->p;
    double pa = scone2Dot(d->p, d->a), p1v = scone2Dot(d->p, d->v1), p2v = scone2Dot(d->p, d->v2);
    p[0] = pa * d->s12;
    p[1] = p1v * d->s2;
    p[2] = p2v * d->s1;
    p[3] = p[0] * pa - p[1] * p1v - p[2] * p2v;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    return 3;
}

int64_t scone2InitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscone2", __LINE__, 0, "kxscone2: no view data block");
    const Scone2Data* d = scone2DataOf(obj);
    double c0 = d->a.z * d->a.z * d->s12p1 + d->v1.z * d->v1.z * d->s1m2 - d->s1;
    if (c0 == 0) return 3;
    double* x = kxQdrView<Scone2Ax>(p2, scone2Base.axSize)->x;
    x[0] = d->s12 / c0;
    x[1] = d->s2 / c0;
    x[2] = d->s1 / c0;
    x[3] = d->a.z * d->p.z;
    x[4] = d->v1.z * d->p.z;
    x[5] = d->v2.z * d->p.z;
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 3;
}

int64_t scone2InitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxscone2", __LINE__, 0, "kxscone2: no view data block");
    const Scone2Data* d = scone2DataOf(obj);
    Scone2Shadow* s = kxQdrView<Scone2Shadow>(p2, scone2Base.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? kxv::Sub(d->p, *lp) : d->p;
    double sa = scone2Dot(s->s, d->a), s1v = scone2Dot(s->s, d->v1), s2v = scone2Dot(s->s, d->v2);
    s->s3 = sa * d->s12;
    s->s4 = s1v * d->s2;
    s->s5 = s2v * d->s1;
    s->s6 = s->s3 * sa - s->s4 * s1v - s->s5 * s2v;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    return 3;
}

// ---- attributes ----

int64_t scone2Apply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    Scone2Data* d = scone2DataOf(obj);
    int64_t result = 0;
    // a semi-axis left out keeps its slope (the creators always give all four tags)
    double la = std::sqrt(d->s2), lb = std::sqrt(d->s1), h = 1;
    bool finish = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        switch (item->tag) {
        case KxSCONE2A_Center:
            if (vec) d->p = *vec;
            break;
        case KxSCONE2A_A:
            if (vec) d->v2 = *vec, la = VNorm(&d->v2);
            finish = true;
            break;
        case KxSCONE2A_B:
            if (vec) d->v1 = *vec, lb = VNorm(&d->v1);
            finish = true;
            break;
        case KxSCONE2A_C:
            if (vec) d->a = *vec, h = std::max(1e-8, VNorm(&d->a));
            finish = true;
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (finish) scone2Finish(d, lb / h, la / h);
    return result;
}

int64_t scone2Create(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    scone2Apply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t scone2GetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = scone2Base.posSize + int32_t(sizeof(Scone2Pos));
        if (item->tag == KxSURFA_AxDataSize) size = scone2Base.axSize + int32_t(sizeof(Scone2Ax));
        if (item->tag == KxSURFA_ShadowDataSize) size = scone2Base.shadowSize + int32_t(sizeof(Scone2Shadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t scone2Transform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        Scone2Data* d = scone2DataOf(obj);
        auto* m = static_cast<const KxMATRIX*>(args);
        double m1 = std::sqrt(d->s1), m2 = std::sqrt(d->s2);
        KxMxFTransform(&d->p, m);
        KxMxFTransformL(&d->a, m);
        KxMxFTransformL(&d->v1, m);
        KxMxFTransformL(&d->v2, m);
        double la = VNorm(&d->a), l1 = VNorm(&d->v1), l2 = VNorm(&d->v2);
        scone2Finish(d, m1 * l1 / la, m2 * l2 / la);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t scone2BoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2 & 4) scone2DataOf(obj)->inverted = 1;
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t scone2TagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSCONE2A_Center:
    case KxSCONE2A_A:
    case KxSCONE2A_B:
    case KxSCONE2A_C: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t scone2Dispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return scone2RayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return scone2RayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return scone2RayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return scone2AxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return scone2RayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return scone2LightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return scone2LightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return scone2Evaluate(cl, obj, p1, args);
    case KxSURFM_INITPOSDATA: return scone2InitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return scone2InitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return scone2InitShadow(cl, obj, p1, p2, args);
    case KxRM_CREATE: return scone2Create(cl, obj, p1, p2, args);
    case KxRM_SET: return scone2Apply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GETCLATTR: return scone2GetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return scone2Transform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return scone2BoolOp(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return scone2TagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceCone2Class(KxApp* app) {
    if (scone2Ready && KxClassFind(KxCLID_SCONE2) == scone2Class) return 1;
    scone2Ready = false;
    if (!KxRegisterSurfClass(app)) return 0;
    scone2Class = kxQdrClass(KxCLID_SCONE2, "kxscone2", scone2Dispatcher, kxQdrOwnSize<Scone2Data>());
    if (!scone2Class || !kxQdrFetchBase(&scone2Base)) return 0;
    kxQdrRaiseViewSize(std::max({scone2Base.posSize + int32_t(sizeof(Scone2Pos)),
                                 scone2Base.shadowSize + int32_t(sizeof(Scone2Shadow)),
                                 scone2Base.axSize + int32_t(sizeof(Scone2Ax))}));
    scone2Ready = true;
    return 1;
}
