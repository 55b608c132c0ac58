// kxshyp2: the ray-traced hyperboloid of one sheet with an elliptic waist around the axis u,
// Ku (u.x)^2 + Kv (v.x)^2 + Kw (w.x)^2 = K with Ku > 0 and Kv, Kw, K < 0.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kx/kxgeomask.h"
#include "kxqdrint.h"

namespace {

struct Shyp2Data {
    KxVECTOR c;
    KxVECTOR u, v, w; // unit axis u, waist axes v and w in the order KxOptimize2V leaves
    KxVECTOR su, sv;  // (-lw^2/lu^2) u, (lw^2/lv^2) v
    double kuw, kvw;  // Ku - Kw, Kv - Kw
    double kw, ku, kv, k;
    int16_t type; // frame type of KxOptimize2V
    int16_t inverted;
};
static_assert(std::is_trivially_copyable_v<Shyp2Data>, "instance data is copied byte-wise");

struct Shyp2Pos {
    double p[4];
};
struct Shyp2Ax {
    double q[7];
};
struct Shyp2Shadow {
    KxVECTOR s;
    double s3, s4, s5, s6;
};

KxClass* shyp2Class = nullptr;
bool shyp2Ready = false;
KxQdrBase shyp2Base;

inline Shyp2Data* shyp2DataOf(void* obj) {
    return kxQdrData<Shyp2Data>(shyp2Class, obj);
}

inline double shyp2Dot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Local components (u.e, v.e, w.e).
inline KxVECTOR shyp2Local(const Shyp2Data* d, const KxVECTOR& e) {
    return {shyp2Dot(d->u, e), shyp2Dot(d->v, e), shyp2Dot(d->w, e)};
}

inline double shyp2Length(double k, double kk) {
    return kk != 0 && k / kk >= 0 ? std::sqrt(k / kk) : 1;
}

void shyp2Frame(Shyp2Data* d, double lu, double lv, double lw) {
    d->type = int16_t(KxOptimize2V(&d->v, &d->w, &lv, &lw));
    bool flip = ((d->type == 3 || d->type == 8) && d->u.z < 0) || ((d->type == 5 || d->type == 16) && d->u.y < 0) ||
                ((d->type == 6 || d->type == 32) && d->u.x < 0);
    if (flip) d->u = kxv::Neg(d->u);
    double lu2 = lu * lu, lv2 = lv * lv, lw2 = lw * lw;
    if (lu2 != 0) d->su = kxv::Scale(-lw2 / lu2, d->u);
    if (lv2 != 0) d->sv = kxv::Scale(lw2 / lv2, d->v);
    d->kw = -lu2 * lv2;
    d->ku = lv2 * lw2;
    d->kv = -lu2 * lw2;
    d->kuw = d->ku - d->kw;
    d->kvw = d->kv - d->kw;
    d->k = d->kw * lw2;
}

// ---- hit messages ----

inline double shyp2Qa(const Shyp2Data* d, const KxVECTOR& l) {
    return d->kw + d->kuw * l.x * l.x + d->kvw * l.y * l.y;
}

int64_t shyp2RayHit(void* obj, KxRay* ray, bool shadow) {
    const Shyp2Data* d = shyp2DataOf(obj);
    KxVECTOR l = shyp2Local(d, ray->dir);
    KxVECTOR e = shyp2Local(d, {d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z});
    double qa = shyp2Qa(d, l);
    double qb = d->ku * e.x * l.x + d->kv * e.y * l.y + d->kw * e.z * l.z;
    double qc = d->ku * e.x * e.x + d->kv * e.y * e.y + d->kw * e.z * e.z - d->k;
    double disc = qb * qb - qa * qc;
    if (qa == 0) return 0;
    if (shadow) return KxSurfOpenRootsLightHit(obj, shyp2Base.dataOffset, ray, qa, qb, disc);
    return KxSurfOpenRootsRayHit(obj, shyp2Base.dataOffset, ray, qa, qb, disc);
}

int64_t shyp2RayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const Shyp2Data* d = shyp2DataOf(obj);
    const double* p = kxQdrView<Shyp2Pos>(data, shyp2Base.posSize)->p;
    KxVECTOR l = shyp2Local(d, ray->dir);
    double qa = shyp2Qa(d, l);
    double qb = p[0] * l.x + p[1] * l.y + p[2] * l.z;
    double disc = qb * qb - qa * p[3];
    if (qa == 0) return 0;
    if (inGrid) return KxSurfOpenRootsOptMHit(obj, shyp2Base.dataOffset, ray, qa, qb, disc);
    return KxSurfOpenRootsOptHit(obj, shyp2Base.dataOffset, ray, qa, qb, disc);
}

int64_t shyp2LightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const Shyp2Data* d = shyp2DataOf(obj);
    const Shyp2Shadow* s = kxQdrView<Shyp2Shadow>(data, shyp2Base.shadowSize);
    KxVECTOR l = shyp2Local(d, ray->dir);
    double qa = shyp2Qa(d, l);
    double qb = s->s3 * l.x + s->s4 * l.y + s->s5 * l.z;
    if (qa == 0) return 0;
    return KxSurfOpenRootsLightHit(obj, shyp2Base.dataOffset, ray, qa, qb, qb * qb - qa * s->s6);
}

int64_t shyp2AxHit(void* obj, int64_t data, KxRay* ray) {
    const Shyp2Data* d = shyp2DataOf(obj);
    const double* q = kxQdrView<Shyp2Ax>(data, shyp2Base.axSize)->q;
    double dx = d->c.x - ray->origin.x, dy = d->c.y - ray->origin.y;
    double pu = d->u.x * dx + d->u.y * dy + q[3];
    double pv = d->v.x * dx + d->v.y * dy + q[4];
    double pw = d->w.x * dx + d->w.y * dy + q[5];
    double m = q[0] * pu * d->u.z - q[1] * pv * d->v.z + q[2] * pw * d->w.z;
    double h = m * m - q[0] * pu * pu + q[1] * pv * pv - q[2] * pw * pw + q[6];
    return KxSurfOpenRootsAxHit(obj, shyp2Base.dataOffset, ray, m, h);
}

// ---- evaluation and view data ----

int64_t shyp2Evaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const Shyp2Data* d = shyp2DataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, shyp2Base.normalIndex) : nullptr;
    if (out) {
        const KxVECTOR& h = ray->best->point;
        KxVECTOR x{h.x - d->c.x, h.y - d->c.y, h.z - d->c.z};
        KxVECTOR l = shyp2Local(d, x);
        KxVECTOR n = kxv::Add(kxv::Add(kxv::Scale(l.x, d->su), kxv::Scale(l.y, d->sv)), kxv::Scale(l.z, d->w));
        double len = kxv::Len(n);
        double f = len > 0 ? (d->inverted ? -1 / len : 1 / len) : 0;
        *out = kxv::Scale(f, n);
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, p2, args);
}

int64_t shyp2InitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxshyp2", __LINE__, 0, "kxshyp2: no view data block");
    const Shyp2Data* d = shyp2DataOf(obj);
    double* p = kxQdrView<Shyp2Pos>(p2, shyp2Base.posSize)->p;
    KxVECTOR l = shyp2Local(d, d->c);
    p[0] = d->ku * l.x;
    p[1] = d->kv * l.y;
    p[2] = d->kw * l.z;
    p[3] = p[0] * l.x + p[1] * l.y + p[2] * l.z - d->k;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    return 3;
}

int64_t shyp2InitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxshyp2", __LINE__, 0, "kxshyp2: no view data block");
    const Shyp2Data* d = shyp2DataOf(obj);
    double qq = d->kuw * d->u.z * d->u.z + d->kw + d->kvw * d->v.z * d->v.z;
    if (qq == 0) return 3;
    double* q = kxQdrView<Shyp2Ax>(p2, shyp2Base.axSize)->q;
    double cz = d->c.z;
    q[0] = d->ku / qq;
    q[1] = -d->kv / qq;
    q[2] = d->kw / qq;
    q[3] = cz * d->u.z;
    q[4] = cz * d->v.z;
    q[5] = cz * d->w.z;
    q[6] = d->k / qq;
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 3;
}

int64_t shyp2InitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxshyp2", __LINE__, 0, "kxshyp2: no view data block");
    const Shyp2Data* d = shyp2DataOf(obj);
    Shyp2Shadow* s = kxQdrView<Shyp2Shadow>(p2, shyp2Base.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? kxv::Sub(d->c, *lp) : d->c;
    KxVECTOR l = shyp2Local(d, s->s);
    s->s3 = d->ku * l.x;
    s->s4 = d->kv * l.y;
    s->s5 = d->kw * l.z;
    s->s6 = s->s3 * l.x + s->s4 * l.y + s->s5 * l.z - d->k;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    return 3;
}

// ---- attributes ----

inline void shyp2Lengths(const Shyp2Data* d, double* lu, double* lv, double* lw) {
    *lu = shyp2Length(-d->k, d->ku);
    *lv = shyp2Length(d->k, d->kv);
    *lw = shyp2Length(d->k, d->kw);
}

int64_t shyp2Apply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    Shyp2Data* d = shyp2DataOf(obj);
    int64_t result = 0;
    double lu, lv, lw;
    shyp2Lengths(d, &lu, &lv, &lw); // a semi-axis left out keeps its length
    bool frame = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        switch (item->tag) {
        case KxSHYP2A_Center:
            if (vec) d->c = *vec;
            break;
        case KxSHYP2A_A:
        case KxSHYP2A_B:
        case KxSHYP2A_C: {
            if (!vec) break;
            KxVECTOR* axis = item->tag == KxSHYP2A_A ? &d->w : item->tag == KxSHYP2A_B ? &d->v : &d->u;
            *axis = *vec;
            double len = VNorm(axis);
            (item->tag == KxSHYP2A_A ? lw : item->tag == KxSHYP2A_B ? lv : lu) = len;
            frame = true;
            break;
        }
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (frame) shyp2Frame(d, lu, lv, lw);
    return result;
}

int64_t shyp2Create(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    shyp2Apply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t shyp2GetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = shyp2Base.posSize + int32_t(sizeof(Shyp2Pos));
        if (item->tag == KxSURFA_AxDataSize) size = shyp2Base.axSize + int32_t(sizeof(Shyp2Ax));
        if (item->tag == KxSURFA_ShadowDataSize) size = shyp2Base.shadowSize + int32_t(sizeof(Shyp2Shadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t shyp2Transform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        Shyp2Data* d = shyp2DataOf(obj);
        auto* m = static_cast<const KxMATRIX*>(args);
        double lu, lv, lw;
        shyp2Lengths(d, &lu, &lv, &lw);
        KxMxFTransform(&d->c, m);
        KxMxFTransformL(&d->u, m);
        KxMxFTransformL(&d->v, m);
        KxMxFTransformL(&d->w, m);
        lu *= VNorm(&d->u);
        lv *= VNorm(&d->v);
        lw *= VNorm(&d->w);
        shyp2Frame(d, lu, lv, lw);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t shyp2BoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2 & 4) shyp2DataOf(obj)->inverted = 1;
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t shyp2TagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSHYP2A_Center:
    case KxSHYP2A_A:
    case KxSHYP2A_B:
    case KxSHYP2A_C: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t shyp2Dispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return shyp2RayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return shyp2RayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return shyp2RayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return shyp2AxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return shyp2RayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return shyp2LightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return shyp2LightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return shyp2Evaluate(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return shyp2InitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return shyp2InitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return shyp2InitShadow(cl, obj, p1, p2, args);
    case KxRM_CREATE: return shyp2Create(cl, obj, p1, p2, args);
    case KxRM_SET: return shyp2Apply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GETCLATTR: return shyp2GetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return shyp2Transform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return shyp2BoolOp(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return shyp2TagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceHyperbol2Class(KxApp* app) {
    if (shyp2Ready && KxClassFind(KxCLID_SHYPERBOL2) == shyp2Class) return 1;
    shyp2Ready = false;
    if (!KxRegisterSurfClass(app)) return 0;
    shyp2Class = kxQdrClass(KxCLID_SHYPERBOL2, "kxshyp2", shyp2Dispatcher, kxQdrOwnSize<Shyp2Data>());
    if (!shyp2Class || !kxQdrFetchBase(&shyp2Base)) return 0;
    kxQdrRaiseViewSize(std::max({shyp2Base.posSize + int32_t(sizeof(Shyp2Pos)),
                                 shyp2Base.shadowSize + int32_t(sizeof(Shyp2Shadow)),
                                 shyp2Base.axSize + int32_t(sizeof(Shyp2Ax))}));
    shyp2Ready = true;
    return 1;
}
