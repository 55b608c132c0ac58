// kxsell2: the ray-traced ellipsoid with three semi-axes, Ku (u.x)^2 + Kv (v.x)^2 + Kw (w.x)^2 = K.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kx/kxgeomask.h"
#include "kxqdrint.h"

namespace {

struct Sell2Data {
    KxVECTOR c;
    KxVECTOR u, v, w; // unit axes in the order KxOptimizeCSys leaves
    KxVECTOR su, sv;  // (lw^2/lu^2) u, (lw^2/lv^2) v
    double kuw, kvw;  // Ku - Kw, Kv - Kw
    double kw, ku, kv, k;
    uint8_t flags; // 1 concave, 2 mask supplied by the creator
    uint8_t type;  // frame type of KxOptimizeCSys
    int16_t inverted;
};
static_assert(std::is_trivially_copyable_v<Sell2Data>, "instance data is copied byte-wise");

constexpr uint8_t sell2Concave = 1;
constexpr uint8_t sell2OwnMask = 2;

struct Sell2Pos {
    double p[4];
};
struct Sell2Ax {
    double q[7];
};
struct Sell2Shadow {
    KxVECTOR s;
    double s3, s4, s5, s6;
};

KxClass* sell2Class = nullptr;
bool sell2Ready = false;
KxQdrBase sell2Base;

inline Sell2Data* sell2DataOf(void* obj) {
    return kxQdrData<Sell2Data>(sell2Class, obj);
}

inline double sell2Dot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Local components (u.e, v.e, w.e); an aligned frame (type 8) takes e as it is.
inline KxVECTOR sell2Local(const Sell2Data* d, const KxVECTOR& e) {
    if (d->type == 8) return e;
    return {sell2Dot(d->u, e), sell2Dot(d->v, e), sell2Dot(d->w, e)};
}

inline double sell2Length(double k, double kk) {
    return kk != 0 ? std::sqrt(k / kk) : 1;
}

void sell2Frame(Sell2Data* d, double lu, double lv, double lw) {
    d->type = uint8_t(KxOptimizeCSys(&d->u, &d->v, &d->w, &lu, &lv, &lw));
    double lu2 = lu * lu, lv2 = lv * lv, lw2 = lw * lw;
    if (lu2 != 0) d->su = kxv::Scale(lw2 / lu2, d->u);
    if (lv2 != 0) d->sv = kxv::Scale(lw2 / lv2, d->v);
    d->kw = lu2 * lv2;
    d->ku = lv2 * lw2;
    d->kv = lu2 * lw2;
    d->kuw = d->ku - d->kw;
    d->kvw = d->kv - d->kw;
    d->k = d->kw * lw2;
}

// ---- hit messages ----

inline double sell2Qa(const Sell2Data* d, const KxVECTOR& l) {
    return d->kw + d->kuw * l.x * l.x + d->kvw * l.y * l.y;
}

int64_t sell2RayHit(void* obj, KxRay* ray, bool shadow) {
    const Sell2Data* d = sell2DataOf(obj);
    KxVECTOR l = sell2Local(d, ray->dir);
    KxVECTOR e = sell2Local(d, {d->c.x - ray->origin.x, d->c.y - ray->origin.y, d->c.z - ray->origin.z});
    double qa = sell2Qa(d, l);
    double qb = d->ku * e.x * l.x + d->kv * e.y * l.y + d->kw * e.z * l.z;
    double qc = d->ku * e.x * e.x + d->kv * e.y * e.y + d->kw * e.z * e.z - d->k;
    double disc = qb * qb - qa * qc;
    if (shadow) return KxSurfRootsLightHit(obj, sell2Base.dataOffset, ray, qa, qb, disc, 0);
    return KxSurfRootsRayHit(obj, sell2Base.dataOffset, ray, qa, qb, disc, d->flags & sell2Concave);
}

int64_t sell2RayHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const Sell2Data* d = sell2DataOf(obj);
    const double* p = kxQdrView<Sell2Pos>(data, sell2Base.posSize)->p;
    KxVECTOR l = sell2Local(d, ray->dir);
    double qa = sell2Qa(d, l);
    double qb = p[0] * l.x + p[1] * l.y + p[2] * l.z;
    double disc = qb * qb - qa * p[3];
    int32_t concave = d->flags & sell2Concave;
    if (inGrid) return KxSurfRootsOptMHit(obj, sell2Base.dataOffset, ray, qa, qb, disc, concave);
    return KxSurfRootsOptHit(obj, sell2Base.dataOffset, ray, qa, qb, disc, concave);
}

int64_t sell2LightHitOpt(void* obj, int64_t data, KxRay* ray) {
    const Sell2Data* d = sell2DataOf(obj);
    const Sell2Shadow* s = kxQdrView<Sell2Shadow>(data, sell2Base.shadowSize);
    KxVECTOR l = sell2Local(d, ray->dir);
    double qa = sell2Qa(d, l);
    double qb = s->s3 * l.x + s->s4 * l.y + s->s5 * l.z;
    return KxSurfRootsLightHit(obj, sell2Base.dataOffset, ray, qa, qb, qb * qb - qa * s->s6, 0);
}

int64_t sell2AxHit(void* obj, int64_t data, KxRay* ray) {
    const Sell2Data* d = sell2DataOf(obj);
    const double* q = kxQdrView<Sell2Ax>(data, sell2Base.axSize)->q;
    double dx = d->c.x - ray->origin.x, dy = d->c.y - ray->origin.y;
    double pu = d->u.x * dx + d->u.y * dy + q[3];
    double pv = d->v.x * dx + d->v.y * dy + q[4];
    double pw = d->w.x * dx + d->w.y * dy + q[5];
    double m = q[0] * pu * d->u.z + q[1] * pv * d->v.z + q[2] * pw * d->w.z;
    double h = m * m - (q[0] * pu * pu + q[1] * pv * pv + q[2] * pw * pw) + q[6];
    return KxSurfRootsAxHit(obj, sell2Base.dataOffset, ray, m, h, d->flags & sell2Concave);
}

// ---- evaluation and view data ----

int64_t sell2Evaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    const Sell2Data* d = sell2DataOf(obj);
    KxVECTOR* out = ray && ray->best ? kxQdrChannel(args, sell2Base.normalIndex) : nullptr;
    if (out) {
        const KxVECTOR& h = ray->best->point;
        KxVECTOR x{h.x - d->c.x, h.y - d->c.y, h.z - d->c.z};
        KxVECTOR l = sell2Local(d, x);
        KxVECTOR n = kxv::Add(kxv::Add(kxv::Scale(l.x, d->su), kxv::Scale(l.y, d->sv)), kxv::Scale(l.z, d->w));
        double len = kxv::Len(n);
        double f = len > 0 ? (d->inverted ? -1 / len : 1 / len) : 0;
        *out = kxv::Scale(f, n);
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, p2, args);
}

int64_t sell2InitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsell2", __LINE__, 0, "kxsell2: no view data block");
    const Sell2Data* d = sell2DataOf(obj);
    double* p = kxQdrView<Sell2Pos>(p2, sell2Base.posSize)->p;
    KxVECTOR l = sell2Local(d, d->c);
    p[0] = d->ku * l.x;
    p[1] = d->kv * l.y;
    p[2] = d->kw * l.z;
    p[3] = p[0] * l.x + p[1] * l.y + p[2] * l.z - d->k;
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    return 3;
}

int64_t sell2InitAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsell2", __LINE__, 0, "kxsell2: no view data block");
    const Sell2Data* d = sell2DataOf(obj);
    double qq = d->kuw * d->u.z * d->u.z + d->kw + d->kvw * d->v.z * d->v.z;
    if (qq == 0) return 3;
    double* q = kxQdrView<Sell2Ax>(p2, sell2Base.axSize)->q;
    double cz = d->c.z;
    q[0] = d->ku / qq;
    q[1] = d->kv / qq;
    q[2] = d->kw / qq;
    q[3] = cz * d->u.z;
    q[4] = cz * d->v.z;
    q[5] = cz * d->w.z;
    q[6] = d->k / qq;
    KxInheritA3(cl, obj, KxSURFM_INITAXDATA, p1, p2, args);
    return 3;
}

int64_t sell2InitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsell2", __LINE__, 0, "kxsell2: no view data block");
    const Sell2Data* d = sell2DataOf(obj);
    Sell2Shadow* s = kxQdrView<Sell2Shadow>(p2, sell2Base.shadowSize);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    s->s = lp ? kxv::Sub(d->c, *lp) : d->c;
    KxVECTOR l = sell2Local(d, s->s);
    s->s3 = d->ku * l.x;
    s->s4 = d->kv * l.y;
    s->s5 = d->kw * l.z;
    s->s6 = s->s3 * l.x + s->s4 * l.y + s->s5 * l.z - d->k;
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    return 3;
}

// ---- attributes ----

inline void sell2Lengths(const Sell2Data* d, double* lu, double* lv, double* lw) {
    *lu = sell2Length(d->k, d->ku);
    *lv = sell2Length(d->k, d->kv);
    *lw = sell2Length(d->k, d->kw);
}

int64_t sell2Apply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    Sell2Data* d = sell2DataOf(obj);
    int64_t result = 0;
    double lu, lv, lw;
    sell2Lengths(d, &lu, &lv, &lw); // a semi-axis left out keeps its length
    bool frame = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        switch (item->tag) {
        case KxSELL2A_Center:
            if (vec) d->c = *vec;
            break;
        case KxSELL2A_A:
        case KxSELL2A_B:
        case KxSELL2A_C: {
            if (!vec) break;
            KxVECTOR* axis = item->tag == KxSELL2A_A ? &d->u : item->tag == KxSELL2A_B ? &d->v : &d->w;
            *axis = *vec;
            double len = VNorm(axis);
            (item->tag == KxSELL2A_A ? lu : item->tag == KxSELL2A_B ? lv : lw) = len;
            frame = true;
            break;
        }
        case KxSURFA_Mask:
            if (item->value) d->flags |= sell2OwnMask;
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (frame) sell2Frame(d, lu, lv, lw);
    return result;
}

int64_t sell2Create(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    sell2Apply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

inline double sell2Radius(const Sell2Data* d) {
    double lu, lv, lw;
    sell2Lengths(d, &lu, &lv, &lw);
    return std::max({lu, lv, lw});
}

int64_t sell2Get(KxClass* cl, void* obj, KxMsgArgs args) {
    const Sell2Data* d = sell2DataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* value = reinterpret_cast<void*>(item->value);
        bool own = true;
        switch (item->tag) {
        case KxSURFA_Radius:
            if (value) *static_cast<double*>(value) = sell2Radius(d);
            break;
        case KxSURFA_Cog:
            if (value) *static_cast<KxVECTOR*>(value) = d->c;
            break;
        case KxSURFA_Complexity:
            if (value) *static_cast<int32_t*>(value) = 3;
            break;
        case KxSURFA_MaskPoints:
            own = !(d->flags & sell2OwnMask);
            if (own && value) *static_cast<int32_t*>(value) = 8;
            break;
        case KxSURFA_Mask:
            own = !(d->flags & sell2OwnMask);
            if (own && value && *static_cast<KxVECTOR**>(value)) {
                double lu, lv, lw;
                sell2Lengths(d, &lu, &lv, &lw);
                KxVECTOR h1 = kxv::Scale(lu, d->u), h2 = kxv::Scale(lv, d->v), h3 = kxv::Scale(lw, d->w);
                KxBoxMidMask(&d->c, &h1, &h2, &h3, *static_cast<KxVECTOR**>(value));
            }
            break;
        default: own = false; break;
        }
        if (own || KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t sell2GetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = sell2Base.posSize + int32_t(sizeof(Sell2Pos));
        if (item->tag == KxSURFA_AxDataSize) size = sell2Base.axSize + int32_t(sizeof(Sell2Ax));
        if (item->tag == KxSURFA_ShadowDataSize) size = sell2Base.shadowSize + int32_t(sizeof(Sell2Shadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t sell2Transform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        Sell2Data* d = sell2DataOf(obj);
        auto* m = static_cast<const KxMATRIX*>(args);
        double lu, lv, lw;
        sell2Lengths(d, &lu, &lv, &lw);
        KxMxFTransform(&d->c, m);
        KxMxFTransformL(&d->u, m);
        KxMxFTransformL(&d->v, m);
        KxMxFTransformL(&d->w, m);
        lu *= VNorm(&d->u);
        lv *= VNorm(&d->v);
        lw *= VNorm(&d->w);
        sell2Frame(d, lu, lv, lw);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t sell2BoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Sell2Data* d = sell2DataOf(obj);
    if (p2 & 5) d->flags |= sell2Concave;
    if (p2 & 4) d->inverted = 1;
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

int64_t sell2CogRad(void* obj, int64_t p1, KxMsgArgs args) {
    const Sell2Data* d = sell2DataOf(obj);
    if (p1) *reinterpret_cast<double*>(p1) = sell2Radius(d);
    if (args) *static_cast<KxVECTOR*>(args) = d->c;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sell2TagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSELL2A_Center:
    case KxSELL2A_A:
    case KxSELL2A_B:
    case KxSELL2A_C: return write ? kxQdrWriteVector(p1, item) : kxQdrReadVector(p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t sell2Dispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return sell2RayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return sell2RayHitOpt(obj, p1, ray, false);
    case KxSURFM_RAYHITOPTM: return sell2RayHitOpt(obj, p1, ray, true);
    case KxSURFM_AXHITOPT: return sell2AxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return sell2RayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return sell2LightHitOpt(obj, p1, ray);
    case KxSURFM_LIGHTHITOPTM: return sell2LightHitOpt(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return sell2Evaluate(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return sell2InitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return sell2InitAx(cl, obj, p1, p2, args);
    case KxSURFM_INITSHADOWDATA: return sell2InitShadow(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return sell2CogRad(obj, p1, args);
    case KxRM_CREATE: return sell2Create(cl, obj, p1, p2, args);
    case KxRM_SET: return sell2Apply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return sell2Get(cl, obj, args);
    case KxRM_GETCLATTR: return sell2GetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return sell2Transform(cl, obj, p1, p2, args);
    case KxFRHM_BOOLOP: return sell2BoolOp(cl, obj, p1, p2, args);
    case KxFRHM_FORCECONCAVE: sell2DataOf(obj)->flags |= sell2Concave; return reinterpret_cast<intptr_t>(obj);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return sell2TagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceEllipsoid2Class(KxApp* app) {
    if (sell2Ready && KxClassFind(KxCLID_SELLIPSOID2) == sell2Class) return 1;
    sell2Ready = false;
    if (!KxRegisterSurfClass(app)) return 0;
    sell2Class = kxQdrClass(KxCLID_SELLIPSOID2, "kxsell2", sell2Dispatcher, kxQdrOwnSize<Sell2Data>());
    if (!sell2Class || !kxQdrFetchBase(&sell2Base)) return 0;
    kxQdrRaiseViewSize(std::max({sell2Base.posSize + int32_t(sizeof(Sell2Pos)),
                                 sell2Base.shadowSize + int32_t(sizeof(Sell2Shadow)),
                                 sell2Base.axSize + int32_t(sizeof(Sell2Ax))}));
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxMaskPoints, 8, KxTAG_END);
    sell2Ready = true;
    return 1;
}
