// kxsplane: the ray-traced plane through a point with a normal; outlines come as trims of the base class.
#include <cmath>
#include <type_traits>

#include "kxqdrint.h"

namespace {

constexpr double splaneUnbounded = 1e10; // radius answered for a plane without one

struct SplaneData {
    KxVECTOR c;
    KxVECTOR n; // negated when an axis-aligned normal pointed the negative way
    double d;   // n.C
    double radius; // 0: unbounded
    int16_t flags; // 2: one-sided
    uint8_t flipped;
    uint8_t type; // KxFindVecType of n
};
static_assert(std::is_trivially_copyable_v<SplaneData>, "instance data is copied byte-wise");

constexpr int16_t splaneOneSided = 2;

struct SplaneAx {
    double x0, x1, x2; // d/n.z, n.x/n.z, n.y/n.z
};
struct SplaneShadow {
    double s0; // n.(C - L)
};

KxClass* splaneClass = nullptr;
bool splaneReady = false;
KxQdrBase splaneBase;

inline SplaneData* splaneDataOf(void* obj) {
    return kxQdrData<SplaneData>(splaneClass, obj);
}

inline double splaneDot(const SplaneData* d, const KxVECTOR& v) {
    return kxQdrAxDot(d->type, d->n, v);
}

void splaneUpdate(SplaneData* d) {
    d->type = uint8_t(KxFindVecType(&d->n));
    if (kxQdrPositiveAxis(d->type, &d->n)) d->flipped ^= 1;
    d->d = splaneDot(d, d->c);
}

// Distance from the view origin to the visible disc, with off = n.(C - view) and cc = |C - view|^2.
double splaneBound(const SplaneData* d, double off, double cc) {
    if (d->radius == 0) return std::fabs(off);
    double e = cc - off * off;
    double b = e > 0 ? std::sqrt(e) - d->radius : -d->radius;
    return b < 0 ? std::fabs(off) : std::sqrt(b * b + off * off);
}

// ---- hit messages: one root, the trims decide the outline ----

inline int64_t splaneTry(KxSurfTrimFunc f, void* obj, KxRay* ray) {
    return f(obj, splaneBase.dataOffset, ray) ? 1 : 0;
}

int64_t splaneRayHit(void* obj, KxRay* ray, bool shadow) {
    if (!shadow && ray->fromSurface == obj) return 0;
    const SplaneData* d = splaneDataOf(obj);
    double nd = splaneDot(d, ray->dir);
    if (std::fabs(nd) <= 1e-7) return 0;
    double t = (d->d - splaneDot(d, ray->origin)) / nd;
    ray->scratch->dist = t;
    if (!(t > 0 && t < ray->best->dist)) return 0;
    return splaneTry(splaneBase.trim, obj, ray);
}

int64_t splaneRayHitOpt(void* obj, KxRay* ray, bool inGrid) {
    const SplaneData* d = splaneDataOf(obj);
    double nd = splaneDot(d, ray->dir);
    if (inGrid ? nd == 0 : std::fabs(nd) < 1e-7) return 0;
    double t = d->d / nd;
    ray->scratch->dist = t;
    if (!(t < ray->best->dist) || (!inGrid && !(t > ray->minDist))) return 0;
    return splaneTry(splaneBase.origTrim, obj, ray);
}

int64_t splaneAxHit(void* obj, int64_t data, KxRay* ray) {
    const SplaneData* d = splaneDataOf(obj);
    const SplaneAx* x = kxQdrView<SplaneAx>(data, splaneBase.axSize);
    double t = x->x0;
    if (d->type != 4) {
        if (d->type != 32) t -= x->x1 * ray->origin.x;
        if (d->type != 16) t -= x->x2 * ray->origin.y;
    }
    ray->scratch->dist = t;
    if (!(t > ray->minDist && t < ray->best->dist)) return 0;
    return splaneTry(splaneBase.axTrim, obj, ray);
}

int64_t splaneLightHitOpt(void* obj, int64_t data, KxRay* ray, bool inGrid) {
    const SplaneData* d = splaneDataOf(obj);
    const SplaneShadow* s = kxQdrView<SplaneShadow>(data, splaneBase.shadowSize);
    double nd = splaneDot(d, ray->dir);
    if (std::fabs(nd) <= 1e-7) return 0;
    double t = s->s0 / nd;
    ray->scratch->dist = t;
    if (!(t < ray->best->dist) || (!inGrid && !(t > 0))) return 0;
    return splaneTry(splaneBase.trim, obj, ray);
}

// ---- evaluation and view data ----

int64_t splaneEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const SplaneData* d = splaneDataOf(obj);
    if (KxVECTOR* n = kxQdrChannel(args, splaneBase.normalIndex))
        *n = d->flipped ? KxVECTOR{-d->n.x, -d->n.y, -d->n.z} : d->n;
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, p2, args);
}

// A one-sided plane is in a view's lists only when the view faces the side that counts.
bool splaneFacesView(void* obj, const SplaneData* d, double e) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxSURFA_Parent, &parent, KxTAG_END);
    KxVECTOR origin{0, 0, 0};
    bool outside = !parent || !KxSendMsgA3(parent, KxFROM_ISINSIDE, 0, 0, &origin);
    bool front = (e < 0) != (d->flipped != 0);
    return outside == front;
}

int64_t splaneQuery(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    const SplaneData* d = splaneDataOf(obj);
    double e = method == KxSURFM_QUERYPOSDATA ? d->d : d->n.z;
    if (method == KxSURFM_QUERYPOSDATA && d->d == 0) return 0;
    if (method == KxSURFM_QUERYAXDATA && std::fabs(d->n.z) < 1e-7) return 0;
    if ((d->flags & splaneOneSided) && !splaneFacesView(obj, d, e)) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t splaneInitPos(void* obj, int64_t p2) {
    if (!p2) KX_FAIL("kxsplane", __LINE__, 0, "kxsplane: no view data block");
    const SplaneData* d = splaneDataOf(obj);
    double cc = d->c.x * d->c.x + d->c.y * d->c.y + d->c.z * d->c.z;
    reinterpret_cast<KxSurfViewData*>(p2)->minDist = splaneBound(d, d->d, cc);
    return 1;
}

int64_t splaneInitAx(void* obj, int64_t p2) {
    if (!p2) KX_FAIL("kxsplane", __LINE__, 0, "kxsplane: no view data block");
    const SplaneData* d = splaneDataOf(obj);
    SplaneAx* x = kxQdrView<SplaneAx>(p2, splaneBase.axSize);
    if (d->n.z == 0) return 1; // never asked: QUERYAXDATA refuses such a plane
    *x = {d->d / d->n.z, d->n.x / d->n.z, d->n.y / d->n.z};
    return 1;
}

int64_t splaneInitShadow(void* obj, int64_t p2, KxMsgArgs args) {
    if (!p2) KX_FAIL("kxsplane", __LINE__, 0, "kxsplane: no view data block");
    const SplaneData* d = splaneDataOf(obj);
    auto* lp = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    KxVECTOR cl = lp ? KxVECTOR{d->c.x - lp->x, d->c.y - lp->y, d->c.z - lp->z} : d->c;
    double s0 = splaneDot(d, cl);
    kxQdrView<SplaneShadow>(p2, splaneBase.shadowSize)->s0 = s0;
    reinterpret_cast<KxSurfViewData*>(p2)->minDist = splaneBound(d, s0, cl.x * cl.x + cl.y * cl.y + cl.z * cl.z);
    return 1;
}

// ---- attributes ----

int64_t splaneApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SplaneData* d = splaneDataOf(obj);
    int64_t result = 0;
    bool changed = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSURFA_Radius:
            if (item->value) d->radius = *reinterpret_cast<const double*>(item->value);
            break;
        case KxSPLANEA_Center:
            if (item->value) d->c = *reinterpret_cast<const KxVECTOR*>(item->value);
            changed = true;
            break;
        case KxSPLANEA_Normal:
            if (item->value) d->n = *reinterpret_cast<const KxVECTOR*>(item->value);
            d->flipped = 0;
            changed = true;
            break;
        case KxSPLANEA_Onesided:
            d->flags = int16_t(item->value ? d->flags | splaneOneSided : d->flags & ~splaneOneSided);
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (changed) splaneUpdate(d);
    return result;
}

int64_t splaneCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    splaneApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

// Radius 0 means unbounded: the tracer drops radii of 1e-12 or less, so it is answered as 1e10.
inline double splaneAnswerRadius(const SplaneData* d) {
    return d->radius == 0 ? splaneUnbounded : d->radius;
}

int64_t splaneGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const SplaneData* d = splaneDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSURFA_Radius:
            if (item->value) *reinterpret_cast<double*>(item->value) = splaneAnswerRadius(d);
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

int64_t splaneGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_AxDataSize) size = splaneBase.axSize + int32_t(sizeof(SplaneAx));
        if (item->tag == KxSURFA_ShadowDataSize) size = splaneBase.shadowSize + int32_t(sizeof(SplaneShadow));
        if (size >= 0) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = size;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t splaneTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        SplaneData* d = splaneDataOf(obj);
        KxMxFTransform(&d->c, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->n, static_cast<const KxMATRIX*>(args));
        splaneUpdate(d);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t splaneCogRad(void* obj, int64_t p1, KxMsgArgs args) {
    const SplaneData* d = splaneDataOf(obj);
    if (p1) *reinterpret_cast<double*>(p1) = splaneAnswerRadius(d);
    if (args) *static_cast<KxVECTOR*>(args) = d->c;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t splaneTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxSPLANEA_Center:
    case KxSPLANEA_Normal:
        return kxQdrBaseTag(write ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG, p1, write ? 0 : p2, item);
    case KxSPLANEA_Onesided:
        if (write) return kxQdrBaseTag(KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t splaneDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxSURFM_RAYHIT: return splaneRayHit(obj, ray, false);
    case KxSURFM_RAYHITOPT: return splaneRayHitOpt(obj, ray, false);
    case KxSURFM_RAYHITOPTM: return splaneRayHitOpt(obj, ray, true);
    case KxSURFM_AXHITOPT: return splaneAxHit(obj, p1, ray);
    case KxSURFM_LIGHTHIT: return splaneRayHit(obj, ray, true);
    case KxSURFM_LIGHTHITOPT: return splaneLightHitOpt(obj, p1, ray, false);
    case KxSURFM_LIGHTHITOPTM: return splaneLightHitOpt(obj, p1, ray, true);
    case KxSURFM_EVALUATESURFACEPOINT: return splaneEvaluate(cl, obj, p1, p2, args);
    case KxSURFM_QUERYPOSDATA: return splaneQuery(cl, obj, method, p1, p2, args);
    case KxSURFM_QUERYAXDATA: return splaneQuery(cl, obj, method, p1, p2, args);
    case KxSURFM_INITPOSDATA: return splaneInitPos(obj, p2);
    case KxSURFM_INITAXDATA: return splaneInitAx(obj, p2);
    case KxSURFM_INITSHADOWDATA: return splaneInitShadow(obj, p2, args);
    case KxSURFM_GETCOGRAD: return splaneCogRad(obj, p1, args);
    case KxRM_CREATE: return splaneCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return splaneApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return splaneGet(cl, obj, args);
    case KxRM_GETCLATTR: return splaneGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return splaneTransform(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return splaneTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfacePlaneClass(KxApp* app) {
    if (splaneReady && KxClassFind(KxCLID_SPLANE) == splaneClass) return 1;
    splaneReady = false;
    if (!KxRegisterSurfClass(app)) return 0;
    splaneClass = kxQdrClass(KxCLID_SPLANE, "kxsplane", splaneDispatcher, kxQdrOwnSize<SplaneData>());
    if (!splaneClass || !kxQdrFetchBase(&splaneBase)) return 0;
    int32_t ax = splaneBase.axSize + int32_t(sizeof(SplaneAx));
    int32_t shadow = splaneBase.shadowSize + int32_t(sizeof(SplaneShadow));
    kxQdrRaiseViewSize(ax > shadow ? ax : shadow);
    splaneReady = true;
    return 1;
}
