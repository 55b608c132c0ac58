// kxstri: the raytrace surface of one flat triangle with copied corners, plane data and edge functions.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "../kxrtrelease.h"
#include "kxsurfblocks.h"

namespace {

constexpr uint8_t striCulling = 0x01;
constexpr uint8_t striNegated = 0x02;
constexpr uint8_t striConvex = 0x04;
constexpr uint8_t striVertexNormals = 0x08;

struct StriData {
    KxVECTOR centre;
    KxVECTOR normal; // unit; made axis-positive for the three axis classes (negated flag)
    KxVECTOR corner[3];
    KxVECTOR vnormal[3];
    double u[3];
    double v[3];
    double distance; // normal . X = distance on the plane
    double radius;
    double edge[3][2]; // rows of the weights of C, B and A on the kept coordinates
    double offset[3];
    uint8_t flags;
    uint8_t uvFlag;
    uint8_t normalClass; // KxFindVecType of the normal, 64 for a zero normal
    uint8_t projection;  // 0 (x, y), 1 (y, z), 2 (x, z)
    KxPointRenderAttrs* attrs; // linked through extra
    KxSurfOwnBlock* own;       // blocks made without a creation allocator
};

// Own parts of the weights in the hit record, in this order.
struct StriWeights {
    double c, b, a;
};

KxClass* striClass = nullptr;
KxApp* striApp = nullptr;
int32_t striPosBase = 0, striAxBase = 0, striShadowBase = 0, striHitBase = 0;
KxSurfTrimFunc striTrim = nullptr, striOrigTrim = nullptr, striAxTrim = nullptr;
int32_t striDataOffset = 0;
int32_t striUvIndex = 0, striNormalIndex = 0, striCoordIndex = 0;

inline StriData* striData(KxClass* cl, void* obj) {
    return static_cast<StriData*>(KxInstData(cl, obj));
}

inline StriWeights* striWeightsOf(KxRayHit* hit) {
    return reinterpret_cast<StriWeights*>(reinterpret_cast<char*>(hit) + striHitBase);
}

inline double* striChannel(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
}

inline double striDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline KxVECTOR striSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline KxVECTOR striAxpy(double s, const KxVECTOR& a, const KxVECTOR& b) {
    return {b.x + s * a.x, b.y + s * a.y, b.z + s * a.z};
}

// normal . v shortened by the normal class.
inline double striNormalDot(const StriData* d, const KxVECTOR& v) {
    switch (d->normalClass) {
    case 1: return v.x;
    case 2: return v.y;
    case 4: return v.z;
    case 8: return d->normal.x * v.x + d->normal.y * v.y;
    case 16: return d->normal.x * v.x + d->normal.z * v.z;
    case 32: return d->normal.y * v.y + d->normal.z * v.z;
    default: return striDot(d->normal, v);
    }
}

inline void striKept(const StriData* d, const KxVECTOR& p, double* a, double* b) {
    switch (d->projection) {
    case 1: *a = p.y, *b = p.z; break;
    case 2: *a = p.x, *b = p.z; break;
    default: *a = p.x, *b = p.y; break;
    }
}

// The weights of C, B and A of a point of the plane.
inline void striWeightsAt(const StriData* d, const KxVECTOR& p, double* wc, double* wb, double* wa) {
    double a, b;
    striKept(d, p, &a, &b);
    *wc = d->edge[0][0] * a + d->edge[0][1] * b - d->offset[0];
    *wb = d->edge[1][0] * a + d->edge[1][1] * b - d->offset[1];
    *wa = d->edge[2][0] * a + d->edge[2][1] * b - d->offset[2];
}

// Inside test at scratch->dist; each weight is stored before it is tested.
inline bool striInside(const StriData* d, KxRay* ray) {
    StriWeights* w = striWeightsOf(ray->scratch);
    KxVECTOR p = striAxpy(ray->scratch->dist, ray->dir, ray->origin);
    double a, b;
    striKept(d, p, &a, &b);
    w->c = d->edge[0][0] * a + d->edge[0][1] * b - d->offset[0];
    if (w->c < 0) return false;
    w->b = d->edge[1][0] * a + d->edge[1][1] * b - d->offset[1];
    if (w->b < 0) return false;
    w->a = d->edge[2][0] * a + d->edge[2][1] * b - d->offset[2];
    return w->a > 0;
}

void striKeep(const StriData* d, const KxVECTOR& w, double row[2]) {
    switch (d->projection) {
    case 1: row[0] = w.y, row[1] = w.z; break;
    case 2: row[0] = w.x, row[1] = w.z; break;
    default: row[0] = w.x, row[1] = w.y; break;
    }
}

void striDrop(int32_t projection, KxVECTOR* v) {
    switch (projection) {
    case 1: v->x = 0; break;
    case 2: v->y = 0; break;
    default: v->z = 0; break;
    }
}

// Plane, centre, radius, normal class and edge functions from the corners.
void striDerive(StriData* d) {
    if (d->flags & striNegated) {
        d->normal = {-d->normal.x, -d->normal.y, -d->normal.z};
        d->flags &= uint8_t(~striNegated);
    }
    const KxVECTOR& A = d->corner[0];
    const KxVECTOR& B = d->corner[1];
    const KxVECTOR& C = d->corner[2];
    KxVECTOR E1 = striSub(B, A), E2 = striSub(C, A), E3 = striSub(C, B);
    KxVECTOR m;
    NormCross(&m, &E1, &E2);
    if ((d->flags & striConvex) && striDot(d->normal, m) < 0) m = {-m.x, -m.y, -m.z};
    d->normal = m;
    VAverage(&d->centre, 3, d->corner);
    d->radius = VRadius(&d->centre, d->corner, 3);
    KxVECTOR& n = d->normal;
    if (std::fabs(n.x) < 1e-8 && std::fabs(n.y) < 1e-8 && std::fabs(n.z) < 1e-8) {
        d->normalClass = 64;
    } else {
        d->normalClass = uint8_t(KxFindVecType(&n));
        if ((d->normalClass == 1 && n.x < 0) || (d->normalClass == 2 && n.y < 0) ||
            (d->normalClass == 4 && n.z < 0)) {
            n = {-n.x, -n.y, -n.z};
            d->flags |= striNegated;
        }
    }
    d->distance = striDot(n, d->centre);

    KxVECTOR e1 = E1, e2 = E2, e3 = E3;
    VNorm(&e1);
    VNorm(&e2);
    VNorm(&e3);
    double h = striDot(e1, e2);
    KxVECTOR p1 = striAxpy(-h, e2, e1);
    KxVECTOR p2 = striAxpy(-h, e1, e2);
    double k = striDot(e1, e3);
    KxVECTOR p3 = {k * e3.x - e1.x, k * e3.y - e1.y, k * e3.z - e1.z};
    int32_t axis = VMaxComp(&n);
    d->projection = uint8_t(axis == 0 ? 1 : axis == 1 ? 2 : 0);
    for (KxVECTOR* v : {&e1, &e2, &e3, &p1, &p2, &p3})
        striDrop(d->projection, v);
    VNorm(&e1);
    VNorm(&e2);
    VNorm(&e3);

    KxVECTOR w1 = striAxpy(-striDot(e1, p2), e1, p2);
    double s = striDot(E2, w1);
    if (std::fabs(s) > 1e-8) w1 = {w1.x / s, w1.y / s, w1.z / s};
    d->offset[0] = striDot(A, w1);
    KxVECTOR w2 = striAxpy(-striDot(e2, p1), e2, p1);
    s = striDot(E1, w2);
    if (std::fabs(s) > 1e-8) w2 = {w2.x / s, w2.y / s, w2.z / s};
    d->offset[1] = striDot(A, w2);
    KxVECTOR w3 = striAxpy(-striDot(e3, p3), e3, p3);
    s = std::fabs(striDot(E1, w3));
    if (s > 1e-8) w3 = {w3.x / s, w3.y / s, w3.z / s};
    d->offset[2] = striDot(B, w3);
    striKeep(d, w1, d->edge[0]);
    striKeep(d, w2, d->edge[1]);
    striKeep(d, w3, d->edge[2]);
}

void* striAlloc(KxAllocator* alloc, uint64_t size) {
    return alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0);
}

// Interpolates every point channel of every set with the three weights.
void striPointAttrs(const StriData* d, void* sample, double wa, double wb, double wc) {
    for (KxPointRenderAttrs* set = d->attrs; set; set = static_cast<KxPointRenderAttrs*>(set->extra)) {
        KxPointCommonData* common = set->common;
        if (!common || !set->values) continue;
        for (int32_t i = 0; i < common->count; i++) {
            int32_t n = common->elements ? common->elements[i] : 0;
            if (n < 1 || !set->values[i] || !common->indices) continue;
            double* out = striChannel(sample, common->indices[i]);
            if (!out) continue;
            const double* v = set->values[i];
            for (int32_t j = 0; j < n; j++)
                out[j] = wa * v[j] + wb * v[n + j] + wc * v[2 * n + j];
        }
    }
}

void striUvAt(const StriData* d, double wa, double wb, double wc, double* out) {
    out[0] = wa * d->u[0] + wb * d->u[1] + wc * d->u[2];
    out[1] = wa * d->v[0] + wb * d->v[1] + wc * d->v[2];
    out[2] = 0;
}

// ---- setting ----

// Applies the triangle's own tags; others go to the superclass unless creating.
int64_t striApply(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    StriData* d = striData(cl, obj);
    bool derive = false;
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const void* value = reinterpret_cast<const void*>(item->value);
        switch (item->tag) {
        case KxSTRIA_Vertices:
            if (value) memcpy(d->corner, value, sizeof(d->corner));
            derive = true;
            break;
        case KxSTRIA_Normals:
            if (value) {
                memcpy(d->vnormal, value, sizeof(d->vnormal));
                d->flags |= striVertexNormals;
            }
            break;
        case KxSTRIA_Convex:
            if (item->value)
                d->flags |= striConvex;
            else
                d->flags &= uint8_t(~striConvex);
            derive = true;
            break;
        case KxSTRIA_U:
            if (value) memcpy(d->u, value, sizeof(d->u));
            d->uvFlag = 1;
            break;
        case KxSTRIA_V:
            if (value) memcpy(d->v, value, sizeof(d->v));
            d->uvFlag = 1;
            break;
        case KxSTRIA_GeometricNormal:
            // The given vector is the reference itself: it is never stored negated.
            if (value) {
                memcpy(&d->normal, value, sizeof(d->normal));
                d->flags &= uint8_t(~striNegated);
            }
            derive = true;
            break;
        case KxFRSURFA_PointRenderAttrs: {
            auto* rec = reinterpret_cast<KxPointRenderAttrs*>(item->value);
            if (rec && rec->common && rec->common->count > 0) {
                rec->extra = d->attrs;
                d->attrs = rec;
            }
            break;
        }
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (derive) striDerive(d);
    return result;
}

// ---- message handlers ----

int64_t striCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    striApply(cl, created, tags, true);
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (desc && desc->count >= 1) {
        // The values are read at A, B and C: a description of fewer points is refused.
        if (desc->pointCount < 3) {
            kxRtDeleteCreated(created, p1);
            KX_FAIL("kxstri", 300, 0, "kxstri: point channels of %d points, 3 needed", desc->pointCount);
        }
        StriData* d = striData(cl, created);
        KxAllocator own = kxSurfOwnAllocator(&d->own);
        KxPointRenderAttrs* rec = KxInitPointRenderAttrs(p1 ? reinterpret_cast<KxAllocator*>(p1) : &own, desc);
        if (!rec) {
            kxRtDeleteCreated(created, p1);
            KX_FAIL("kxstri", 301, 0, "kxstri: no memory for the point channels");
        }
        rec->extra = nullptr;
        d->attrs = rec;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t striDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    kxSurfOwnFree(&striData(cl, obj)->own);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t striGetClAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        int32_t value = 0;
        switch (item->tag) {
        case KxSURFA_PosDataSize: value = striPosBase; break;
        case KxSURFA_AxDataSize: value = striAxBase + int32_t(3 * sizeof(double)); break;
        case KxSURFA_ShadowDataSize: value = striShadowBase + int32_t(sizeof(double)); break;
        case KxSURFA_HitSize: value = striHitBase + int32_t(sizeof(StriWeights)); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (out) *out = value;
    }
    return result;
}

int64_t striGet(KxClass* cl, void* obj, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxSURFA_Radius:
            if (out) *static_cast<double*>(out) = d->radius;
            break;
        case KxSURFA_Mask:
            if (out) *static_cast<KxVECTOR**>(out) = d->corner;
            break;
        case KxSURFA_MaskPoints:
            if (out) *static_cast<int32_t*>(out) = 3;
            break;
        case KxSURFA_Cog:
            if (out) *static_cast<KxVECTOR*>(out) = d->centre;
            break;
        case KxSURFA_Complexity:
            if (out) *static_cast<int32_t*>(out) = 1;
            break;
        case KxFRSURFA_PointRenderAttrs:
            if (out) *static_cast<KxPointRenderAttrs**>(out) = d->attrs;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t striTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxstri", 310, 0, "kxstri: transformation without a matrix");
    for (KxVECTOR& p : d->corner)
        KxMxFTransform(&p, m);
    for (KxVECTOR& n : d->vnormal)
        KxMxFTransformL(&n, m);
    KxMxFTransformL(&d->normal, m);
    striDerive(d);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

void* striParent(void* obj) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxSURFA_Parent, &parent, KxTAG_END);
    return parent;
}

int64_t striBoolOp(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    if (!(p2 & KxBOOLF_HOLLOW) && (d->flags & striConvex) && !(p2 & KxBOOLF_TRIMBYSIBLINGS)) {
        if (p2 & KxBOOLF_INTERSECTION) {
            d->flags |= striCulling;
        } else {
            void* parent = striParent(obj);
            int64_t invert = 0;
            if (parent) KxGetAttrs(parent, KxFROA_Invert, &invert, KxTAG_END);
            if (!invert) d->flags |= striCulling;
        }
    }
    return KxInheritA3(cl, obj, KxFRHM_BOOLOP, p1, p2, args);
}

// Whether the view origin lies inside the parent's volume.
bool striOriginInside(void* obj) {
    void* parent = striParent(obj);
    if (!parent) return false;
    KxVECTOR zero{0, 0, 0};
    return KxSendMsgA3(parent, KxFROM_ISINSIDE, 0, 0, &zero) != 0;
}

int64_t striQueryPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    if (d->distance == 0) return 0;
    if (d->flags & striCulling) {
        bool front = (d->distance < 0) != ((d->flags & striNegated) != 0);
        if (striOriginInside(obj) == front) return 0;
    }
    return KxInheritA3(cl, obj, KxSURFM_QUERYPOSDATA, p1, p2, args);
}

int64_t striQueryAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    if (std::fabs(d->normal.z) < 1e-7) return 0;
    if (d->flags & striCulling) {
        bool front = (d->normal.z < 0) != ((d->flags & striNegated) != 0);
        if (striOriginInside(obj) == front) return 0;
    }
    return KxInheritA3(cl, obj, KxSURFM_QUERYAXDATA, p1, p2, args);
}

// Nearest distance from a view point to the disc of the bounding radius in the plane.
double striDiscDistance(double planeDist, double centreDist2, double radius) {
    if (radius == 0) return std::fabs(planeDist);
    double e = centreDist2 - planeDist * planeDist;
    double s = std::sqrt(e > 0 ? e : 0) - radius;
    return s < 0 ? std::fabs(planeDist) : std::sqrt(s * s + planeDist * planeDist);
}

int64_t striInitPos(KxClass* cl, void* obj, int64_t p2) {
    StriData* d = striData(cl, obj);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    if (!block) KX_FAIL("kxstri", 320, 0, "kxstri: position data without a block");
    block->minDist = striDiscDistance(d->distance, striDot(d->centre, d->centre), d->radius);
    return 1;
}

int64_t striInitAx(KxClass* cl, void* obj, int64_t p2) {
    StriData* d = striData(cl, obj);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    if (!block) KX_FAIL("kxstri", 321, 0, "kxstri: axis data without a block");
    auto* own = reinterpret_cast<double*>(reinterpret_cast<char*>(block) + striAxBase);
    double nz = d->normal.z;
    own[0] = d->distance / nz;
    own[1] = d->normal.x / nz;
    own[2] = d->normal.y / nz;
    return 1;
}

int64_t striInitShadow(KxClass* cl, void* obj, int64_t p2, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    if (!block) KX_FAIL("kxstri", 322, 0, "kxstri: shadow data without a block");
    auto* light = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
    KxVECTOR l = light ? *light : KxVECTOR{0, 0, 0};
    KxVECTOR v = striSub(d->centre, l);
    double g = striDot(v, d->normal);
    *reinterpret_cast<double*>(reinterpret_cast<char*>(block) + striShadowBase) = g;
    block->minDist = striDiscDistance(g, striDot(v, v), d->radius);
    return 1;
}

// ---- hits ----

inline int64_t striAccept(void* obj, KxSurfTrimFunc trim, KxRay* ray) {
    return trim(obj, striDataOffset, ray) ? 1 : 0;
}

int64_t striRayHit(StriData* d, void* obj, KxRay* ray, bool light) {
    if (!light && ray->fromSurface == obj) return 0;
    double p = striNormalDot(d, ray->dir);
    if (p == 0) return 0;
    double t = (d->distance - striNormalDot(d, ray->origin)) / p;
    ray->scratch->dist = t;
    if (!(t < ray->best->dist && t > 0) || !striInside(d, ray)) return 0;
    return striAccept(obj, striTrim, ray);
}

int64_t striRayHitOpt(StriData* d, void* obj, KxRay* ray, bool first) {
    double t = d->distance / striNormalDot(d, ray->dir);
    ray->scratch->dist = t;
    if (!(t < ray->best->dist)) return 0;
    if (!first && !(t > ray->minDist)) return 0;
    if (!striInside(d, ray)) return 0;
    return striAccept(obj, striOrigTrim, ray);
}

int64_t striLightHitOpt(StriData* d, void* obj, int64_t p1, KxRay* ray, bool first) {
    auto* block = reinterpret_cast<char*>(p1);
    if (!block) return 0;
    double p = striNormalDot(d, ray->dir);
    if (std::fabs(p) <= 1e-10) return 0;
    double t = *reinterpret_cast<const double*>(block + striShadowBase) / p;
    ray->scratch->dist = t;
    if (!(t < ray->best->dist)) return 0;
    if (!first && !(t > 0)) return 0;
    if (!striInside(d, ray)) return 0;
    return striAccept(obj, striTrim, ray);
}

int64_t striAxHitOpt(StriData* d, void* obj, int64_t p1, KxRay* ray) {
    auto* block = reinterpret_cast<char*>(p1);
    if (!block) return 0;
    const auto* ax = reinterpret_cast<const double*>(block + striAxBase);
    double t = ax[0];
    if (d->normalClass != 32) t -= ax[1] * ray->origin.x;
    if (d->normalClass != 16) t -= ax[2] * ray->origin.y;
    ray->scratch->dist = t;
    if (!(t < ray->best->dist && t > ray->minDist) || !striInside(d, ray)) return 0;
    return striAccept(obj, striAxTrim, ray);
}

// ---- evaluation ----

int64_t striSurfacePoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxstri", 330, 0, "kxstri: surface point without ray or sample");
    const StriWeights* w = striWeightsOf(ray->best);
    if (double* n = striChannel(args, striNormalIndex)) {
        KxVECTOR N;
        if (d->flags & striVertexNormals) {
            N = {w->a * d->vnormal[0].x + w->b * d->vnormal[1].x + w->c * d->vnormal[2].x,
                 w->a * d->vnormal[0].y + w->b * d->vnormal[1].y + w->c * d->vnormal[2].y,
                 w->a * d->vnormal[0].z + w->b * d->vnormal[1].z + w->c * d->vnormal[2].z};
            double len = std::sqrt(striDot(N, N));
            if (len != 0) N = {N.x / len, N.y / len, N.z / len};
        } else {
            N = d->normal;
            if (d->flags & striNegated) N = {-N.x, -N.y, -N.z};
        }
        n[0] = N.x, n[1] = N.y, n[2] = N.z;
    }
    if (d->uvFlag)
        if (double* uv = striChannel(args, striUvIndex)) striUvAt(d, w->a, w->b, w->c, uv);
    striPointAttrs(d, args, w->a, w->b, w->c);
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t striEvaluateUv(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxstri", 331, 0, "kxstri: UV without ray or output");
    if (d->uvFlag) {
        const StriWeights* w = striWeightsOf(ray->best);
        striUvAt(d, w->a, w->b, w->c, static_cast<double*>(args));
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t striDerivate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* samples[2] = {reinterpret_cast<void*>(p2), args};
    if (!ray || !samples[0] || !samples[1]) KX_FAIL("kxstri", 332, 0, "kxstri: derivatives without ray or samples");
    double h = ray->deriveStep;
    const double* nv = striChannel(samples[0], striNormalIndex);
    KxVECTOR n = nv ? KxVECTOR{nv[0], nv[1], nv[2]} : KxVECTOR{0, 0, 0};
    KxVECTOR t1{h, 0, 0};
    if (std::fabs(n.x) > h || std::fabs(n.z) > h) {
        double s = h / std::sqrt(n.x * n.x + n.z * n.z);
        t1 = {n.z * s, 0, -n.x * s};
    }
    KxVECTOR t2;
    VCross(&t2, &n, &t1);
    const KxVECTOR moves[2] = {t1, t2};
    for (int32_t i = 0; i < 2; i++) {
        double* c = striChannel(samples[i], striCoordIndex);
        if (!c) continue;
        c[0] += moves[i].x, c[1] += moves[i].y, c[2] += moves[i].z;
        double wc, wb, wa;
        striWeightsAt(d, KxVECTOR{c[0], c[1], c[2]}, &wc, &wb, &wa);
        if (d->uvFlag)
            if (double* uv = striChannel(samples[i], striUvIndex)) striUvAt(d, wa, wb, wc, uv);
        striPointAttrs(d, samples[i], wa, wb, wc);
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t striCogRad(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    StriData* d = striData(cl, obj);
    if (args) *static_cast<KxVECTOR*>(args) = d->centre;
    if (p1) *reinterpret_cast<double*>(p1) = d->radius;
    return reinterpret_cast<intptr_t>(obj);
}

// ---- tag stream ----

int64_t striWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) KX_FAIL("kxstri", 340, 0, "kxstri: tag writer without an item");
    switch (item->tag) {
    case KxSTRIA_Vertices:
    case KxSTRIA_Normals:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, 3, args);
    case KxSTRIA_Convex: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, args);
    case KxSTRIA_U:
    case KxSTRIA_V: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATARRAYTAG, p1, 3, args);
    case KxSTRIA_GeometricNormal:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORTAG, p1, 0, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    }
}

// An array of exactly three elements of n doubles each: a stream with another count is refused, so the
// setting that copies three elements never reads past the block.
int64_t striReadTriple(int64_t p1, int64_t p2, KxTagItem* item, int32_t n) {
    void* file = reinterpret_cast<void*>(p1);
    int64_t count = 0;
    if (!KxReadLong(file, &count)) return 0;
    if (count != 3) KX_FAIL("kxstri", 350, 0, "kxstri: tag %u holds %lld elements, 3 expected", item->tag,
                            static_cast<long long>(count));
    auto* values = static_cast<double*>(striAlloc(reinterpret_cast<KxAllocator*>(p2), uint64_t(3 * n) * 8));
    if (!values) KX_FAIL("kxstri", 351, 0, "kxstri: no memory for tag %u", item->tag);
    item->value = reinterpret_cast<intptr_t>(values);
    for (int32_t i = 0; i < 3 * n; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    return 1;
}

int64_t striReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) KX_FAIL("kxstri", 341, 0, "kxstri: tag reader without stream or item");
    switch (item->tag) {
    case KxSTRIA_Vertices:
    case KxSTRIA_Normals: return striReadTriple(p1, p2, item, 3);
    case KxSTRIA_U:
    case KxSTRIA_V: return striReadTriple(p1, p2, item, 1);
    case KxSTRIA_GeometricNormal:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READVECTORTAG, p1, p2, args);
    case KxSTRIA_Convex: return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    }
}

int64_t striChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t ok = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args) ? 1 : 0;
    StriData* d = striData(cl, obj);
    for (KxPointRenderAttrs* set = d->attrs; set && ok; set = static_cast<KxPointRenderAttrs*>(set->extra))
        if (!MapPointChannels(set->common, int32_t(p1), args, reinterpret_cast<const char**>(p2))) ok = 0;
    return ok;
}

int64_t striDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return striCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return striDelete(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return striGetClAttr(cl, obj, args);
    case KxRM_SET: return striApply(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return striGet(cl, obj, args);
    case KxRM_TRANSFORM: return striTransform(cl, obj, args);
    case KxFRHM_BOOLOP: return striBoolOp(cl, obj, p1, p2, args);
    case KxSURFM_RAYHIT: return striRayHit(striData(cl, obj), obj, static_cast<KxRay*>(args), false);
    case KxSURFM_LIGHTHIT: return striRayHit(striData(cl, obj), obj, static_cast<KxRay*>(args), true);
    case KxSURFM_RAYHITOPT: return striRayHitOpt(striData(cl, obj), obj, static_cast<KxRay*>(args), false);
    case KxSURFM_RAYHITOPTM: return striRayHitOpt(striData(cl, obj), obj, static_cast<KxRay*>(args), true);
    case KxSURFM_LIGHTHITOPT:
        return striLightHitOpt(striData(cl, obj), obj, p1, static_cast<KxRay*>(args), false);
    case KxSURFM_LIGHTHITOPTM:
        return striLightHitOpt(striData(cl, obj), obj, p1, static_cast<KxRay*>(args), true);
    case KxSURFM_AXHITOPT: return striAxHitOpt(striData(cl, obj), obj, p1, static_cast<KxRay*>(args));
    case KxSURFM_QUERYPOSDATA: return striQueryPos(cl, obj, p1, p2, args);
    case KxSURFM_QUERYAXDATA: return striQueryAx(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA: return striInitPos(cl, obj, p2);
    case KxSURFM_INITAXDATA: return striInitAx(cl, obj, p2);
    case KxSURFM_INITSHADOWDATA: return striInitShadow(cl, obj, p2, args);
    case KxSURFM_EVALUATESURFACEPOINT: return striSurfacePoint(cl, obj, p1, args);
    case KxSURFM_EVALUATEUV: return striEvaluateUv(cl, obj, p1, args);
    case KxSURFM_EVALUATEDERIVATE: return striDerivate(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return striCogRad(cl, obj, p1, args);
    case KxFRBOCM_WRITETAG: return striWriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return striReadTag(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return striChannelLink(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceTriangleClass(KxApp* app) {
    if (striClass && KxClassFind(KxCLID_STRIANGLE) == striClass) return 1;
    striApp = app;
    if (!KxRegisterSurfClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterLSCChannelClass(app)) return 0;
    int32_t uv = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_LSCCHANNEL)));
    int32_t normal =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_NORMALCHANNEL)));
    int32_t coord =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)));
    if (!uv || !normal || !coord) KX_FAIL("kxstri", 10, 0, "kxstri: cannot install the ray sample channels");
    KxClass* cl = KxClassCreate(KxCLID_SURFACE, KxCLID_STRIANGLE, striDispatcher, int32_t(sizeof(StriData)),
                                KxRCA_Name, "kxstri", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &striPosBase, KxSURFA_AxDataSize, &striAxBase,
                    KxSURFA_ShadowDataSize, &striShadowBase, KxSURFA_HitSize, &striHitBase, KxSURFA_AxTrimFunc,
                    &striAxTrim, KxSURFA_OrigTrimFunc, &striOrigTrim, KxSURFA_TrimFunc, &striTrim,
                    KxSURFA_DataOffset, &striDataOffset, KxTAG_END);
    int32_t ax = striAxBase + int32_t(3 * sizeof(double));
    int32_t shadow = striShadowBase + int32_t(sizeof(double));
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, ax > shadow ? ax : shadow, KxSURFA_MaxMaskPoints, 3,
                    KxSURFA_MaxHitSize, striHitBase + int32_t(sizeof(StriWeights)), KxTAG_END);
    striUvIndex = uv;
    striNormalIndex = normal;
    striCoordIndex = coord;
    striClass = cl;
    return 1;
}
