// kxsbili: the raytrace surface of one bilinear patch spanned by four corners.
#include <cmath>
#include <cstring>
#include <utility>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "../kxrtrelease.h"
#include "kxsurfblocks.h"

namespace {

// Own parts of the axis and shadow blocks: reserved, never written.
constexpr int32_t sbiliAxOwn = 0;
constexpr int32_t sbiliShadowOwn = 0;

struct SBiliData {
    KxVECTOR p[4];
    KxVECTOR n[4];
    double u[4];
    double v[4];
    KxVECTOR x, z, y; // P(u, v) = P0 + u X + v Y + u v Z
    uint8_t hasTexture;
    KxPointRenderAttrs* attrs;
    KxSurfOwnBlock* own; // blocks made without a creation allocator
};

// Own part of the hit record: the patch parameters.
struct SBiliParams {
    double u, v;
};

KxClass* sbiliClass = nullptr;
int32_t sbiliPosBase = 0, sbiliAxBase = 0, sbiliShadowBase = 0, sbiliHitBase = 0;
KxSurfTrimFunc sbiliTrim = nullptr;
int32_t sbiliDataOffset = 0;
int32_t sbiliUvIndex = 0, sbiliNormalIndex = 0, sbiliCoordIndex = 0;

inline SBiliData* sbiliData(KxClass* cl, void* obj) {
    return static_cast<SBiliData*>(KxInstData(cl, obj));
}

inline SBiliParams* sbiliParamsOf(KxRayHit* hit) {
    return reinterpret_cast<SBiliParams*>(reinterpret_cast<char*>(hit) + sbiliHitBase);
}

inline double* sbiliChannel(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
}

inline double sbiliDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline KxVECTOR sbiliSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline void sbiliBlend(double u, double v, double w[4]) {
    w[0] = (1 - u) * (1 - v);
    w[1] = u * (1 - v);
    w[2] = (1 - u) * v;
    w[3] = u * v;
}

void sbiliEdges(SBiliData* d) {
    d->x = sbiliSub(d->p[1], d->p[0]);
    d->y = sbiliSub(d->p[2], d->p[0]);
    d->z = {d->p[0].x - d->p[1].x - d->p[2].x + d->p[3].x, d->p[0].y - d->p[1].y - d->p[2].y + d->p[3].y,
            d->p[0].z - d->p[1].z - d->p[2].z + d->p[3].z};
}

KxVECTOR sbiliPoint(const SBiliData* d, double u, double v) {
    double uv = u * v;
    return {d->p[0].x + u * d->x.x + v * d->y.x + uv * d->z.x, d->p[0].y + u * d->x.y + v * d->y.y + uv * d->z.y,
            d->p[0].z + u * d->x.z + v * d->y.z + uv * d->z.z};
}

// Texture coordinates and point channels of the sample at (u, v).
void sbiliBlendChannels(const SBiliData* d, void* sample, double u, double v, bool derivative) {
    double w[4];
    sbiliBlend(u, v, w);
    if (double* uv = sbiliChannel(sample, sbiliUvIndex)) {
        if (d->hasTexture) {
            uv[0] = w[0] * d->u[0] + w[1] * d->u[1] + w[2] * d->u[2] + w[3] * d->u[3];
            uv[1] = w[0] * d->v[0] + w[1] * d->v[1] + w[2] * d->v[2] + w[3] * d->v[3];
        }
        if (derivative) uv[2] = 0;
    }
    KxPointRenderAttrs* set = d->attrs;
    if (!set || !set->common || !set->values) return;
    KxPointCommonData* common = set->common;
    for (int32_t i = 0; i < common->count; i++) {
        int32_t n = common->elements ? common->elements[i] : 0;
        if (n < 1 || !set->values[i] || !common->indices) continue;
        double* out = sbiliChannel(sample, common->indices[i]);
        if (!out) continue;
        const double* val = set->values[i];
        for (int32_t j = 0; j < n; j++)
            out[j] = w[0] * val[j] + w[1] * val[n + j] + w[2] * val[2 * n + j] + w[3] * val[3 * n + j];
    }
}

void* sbiliAlloc(KxAllocator* alloc, uint64_t size) {
    return alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0);
}

// ---- setting ----

int64_t sbiliApply(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    SBiliData* d = sbiliData(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const void* value = reinterpret_cast<const void*>(item->value);
        switch (item->tag) {
        case KxSBILIA_Points:
            if (value) memcpy(d->p, value, sizeof(d->p));
            break;
        case KxSBILIA_Normals:
            if (value) memcpy(d->n, value, sizeof(d->n));
            break;
        case KxSBILIA_U:
            if (value) memcpy(d->u, value, sizeof(d->u));
            d->hasTexture = 1;
            break;
        case KxSBILIA_V:
            if (value) memcpy(d->v, value, sizeof(d->v));
            d->hasTexture = 1;
            break;
        case KxFRSURFA_PointRenderAttrs: d->attrs = reinterpret_cast<KxPointRenderAttrs*>(item->value); break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    sbiliEdges(d);
    return result;
}

// ---- message handlers ----

int64_t sbiliCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    SBiliData* d = sbiliData(cl, created);
    sbiliApply(cl, created, tags, true);
    if (!KxTagVal(tags, KxSBILIA_Normals, 0)) {
        // Each corner: the unit cross product of the two edges that meet there.
        const KxVECTOR* p = d->p;
        KxVECTOR e02 = sbiliSub(p[0], p[2]), e10 = sbiliSub(p[1], p[0]), e31 = sbiliSub(p[3], p[1]),
                 e23 = sbiliSub(p[2], p[3]);
        NormCross(&d->n[0], &e02, &e10);
        NormCross(&d->n[1], &e10, &e31);
        NormCross(&d->n[3], &e31, &e23);
        NormCross(&d->n[2], &e23, &e02);
    }
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (desc && desc->count >= 1) {
        // The values are read at the four corners: a description of fewer points is refused.
        if (desc->pointCount < 4) {
            kxRtDeleteCreated(created, p1);
            KX_FAIL("kxsbili", 300, 0, "kxsbili: point channels of %d points, 4 needed", desc->pointCount);
        }
        KxAllocator own = kxSurfOwnAllocator(&d->own);
        KxPointRenderAttrs* rec = KxInitPointRenderAttrs(p1 ? reinterpret_cast<KxAllocator*>(p1) : &own, desc);
        if (!rec) {
            kxRtDeleteCreated(created, p1);
            KX_FAIL("kxsbili", 301, 0, "kxsbili: no memory for the point channels");
        }
        d->attrs = rec;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t sbiliDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    kxSurfOwnFree(&sbiliData(cl, obj)->own);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t sbiliGetClAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t value = 0;
        switch (item->tag) {
        case KxSURFA_PosDataSize: value = sbiliPosBase; break;
        case KxSURFA_AxDataSize: value = sbiliAxBase + sbiliAxOwn; break;
        case KxSURFA_ShadowDataSize: value = sbiliShadowBase + sbiliShadowOwn; break;
        case KxSURFA_HitSize: value = sbiliHitBase + int32_t(sizeof(SBiliParams)); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (item->value) *reinterpret_cast<int32_t*>(item->value) = value;
    }
    return result;
}

int64_t sbiliGet(KxClass* cl, void* obj, KxMsgArgs args) {
    SBiliData* d = sbiliData(cl, obj);
    KxVECTOR centre;
    VAverage(&centre, 4, d->p);
    double radius = VRadius(&centre, d->p, 4);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxSURFA_Radius:
            if (out) *static_cast<double*>(out) = radius;
            break;
        case KxSURFA_Cog:
            if (out) *static_cast<KxVECTOR*>(out) = centre;
            break;
        case KxSURFA_Mask:
            if (out) *static_cast<KxVECTOR**>(out) = d->p;
            break;
        case KxSURFA_MaskPoints:
            if (out) *static_cast<int32_t*>(out) = 4;
            break;
        case KxSURFA_Complexity:
            if (out) *static_cast<int32_t*>(out) = 2;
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

int64_t sbiliTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    SBiliData* d = sbiliData(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxsbili", 310, 0, "kxsbili: transformation without a matrix");
    for (KxVECTOR& p : d->p)
        KxMxFTransform(&p, m);
    for (KxVECTOR& n : d->n)
        KxMxFTransformL(&n, m);
    sbiliEdges(d);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

// ---- hits ----

// v of a candidate u through one plane, checked against the other; false when none is valid.
bool sbiliSolveV(double u, const double e1[4], const double e2[4], double* v) {
    // e = {a, b, c, d}: u b + v c + u v a = d
    double den = e1[2] + u * e1[0];
    if (std::fabs(den) <= 1e-14) return false;
    double w = (e1[3] - u * e1[1]) / den;
    if (!(w >= 0 && w <= 1)) return false;
    if (!(std::fabs((e2[2] + u * e2[0]) * w + u * e2[1] - e2[3]) < 1e-8)) return false;
    *v = w;
    return true;
}

// Answer: 0 none; 1 accepted (ray form: the nearest accepted hit is in scratch).
int64_t sbiliHit(SBiliData* d, void* obj, KxRay* ray, bool shadow) {
    if (!ray->axesValid) KxSurfPlaneAxes(ray);
    const KxVECTOR& m1 = ray->axisU;
    const KxVECTOR& m2 = ray->axisV;
    KxVECTOR w = sbiliSub(ray->origin, d->p[0]);
    const double e1[4] = {sbiliDot(d->z, m1), sbiliDot(d->x, m1), sbiliDot(d->y, m1), sbiliDot(w, m1)};
    const double e2[4] = {sbiliDot(d->z, m2), sbiliDot(d->x, m2), sbiliDot(d->y, m2), sbiliDot(w, m2)};
    double alpha = e1[0] * e2[1] - e2[0] * e1[1];
    double beta = e1[3] * e2[0] - e2[3] * e1[0] + e1[2] * e2[1] - e2[2] * e1[1];
    double gamma = e1[3] * e2[2] - e2[3] * e1[2];
    double candidates[2];
    int32_t first = 0;
    if (alpha != 0) {
        double h = beta / 2, disc = h * h - gamma * alpha;
        if (disc < 0) return 0;
        double s = std::sqrt(disc);
        candidates[0] = (-h - s) / alpha;
        candidates[1] = (s - h) / alpha;
    } else {
        if (beta == 0) return 0;
        candidates[1] = (e2[3] * e1[2] - e1[3] * e2[2]) / beta;
        first = 1;
    }
    double zd = sbiliDot(d->z, ray->dir), yd = sbiliDot(d->y, ray->dir), xd = sbiliDot(d->x, ray->dir),
           wd = sbiliDot(w, ray->dir);
    bool accepted = false;
    for (int32_t i = first; i < 2; i++) {
        double u = candidates[i], v = 0;
        if (!(u >= 0 && u <= 1)) continue;
        if (!sbiliSolveV(u, e1, e2, &v) && !sbiliSolveV(u, e2, e1, &v)) continue;
        double t = (u * zd + yd) * v + u * xd - wd;
        ray->scratch->dist = t;
        // Both candidates honour minDist, so a continued search never finds the same crossing again.
        if (!(t < ray->best->dist && t > 0 && t > ray->minDist)) continue;
        SBiliParams* params = sbiliParamsOf(ray->scratch);
        params->u = u;
        params->v = v;
        if (!sbiliTrim(obj, sbiliDataOffset, ray)) continue;
        if (shadow) return reinterpret_cast<intptr_t>(obj);
        std::swap(ray->best, ray->scratch);
        accepted = true;
    }
    if (!accepted) return 0;
    std::swap(ray->best, ray->scratch);
    return 1;
}

// ---- evaluation ----

int64_t sbiliSurfacePoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    SBiliData* d = sbiliData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxsbili", 330, 0, "kxsbili: surface point without ray or sample");
    const SBiliParams* hp = sbiliParamsOf(ray->best);
    double w[4];
    sbiliBlend(hp->u, hp->v, w);
    if (double* out = sbiliChannel(args, sbiliNormalIndex)) {
        KxVECTOR n{0, 0, 0};
        for (int32_t i = 0; i < 4; i++)
            n = {n.x + w[i] * d->n[i].x, n.y + w[i] * d->n[i].y, n.z + w[i] * d->n[i].z};
        double len = std::sqrt(sbiliDot(n, n));
        if (len != 0) n = {n.x / len, n.y / len, n.z / len};
        out[0] = n.x, out[1] = n.y, out[2] = n.z;
    }
    sbiliBlendChannels(d, args, hp->u, hp->v, false);
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t sbiliEvaluateUv(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    SBiliData* d = sbiliData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxsbili", 331, 0, "kxsbili: UV without ray or output");
    const SBiliParams* hp = sbiliParamsOf(ray->best);
    auto* out = static_cast<double*>(args);
    if (d->hasTexture) {
        double w[4];
        sbiliBlend(hp->u, hp->v, w);
        out[0] = w[0] * d->u[0] + w[1] * d->u[1] + w[2] * d->u[2] + w[3] * d->u[3];
        out[1] = w[0] * d->v[0] + w[1] * d->v[1] + w[2] * d->v[2] + w[3] * d->v[3];
    } else {
        out[0] = hp->u;
        out[1] = hp->v;
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sbiliDerivate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SBiliData* d = sbiliData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* samples[2] = {reinterpret_cast<void*>(p2), args};
    if (!ray || !ray->best || !samples[0] || !samples[1])
        KX_FAIL("kxsbili", 332, 0, "kxsbili: derivatives without ray or samples");
    const SBiliParams* hp = sbiliParamsOf(ray->best);
    double h = ray->deriveStep;
    const double params[2][2] = {{hp->u + h, hp->v}, {hp->u, hp->v + h}};
    for (int32_t i = 0; i < 2; i++) {
        if (double* c = sbiliChannel(samples[i], sbiliCoordIndex)) {
            KxVECTOR p = sbiliPoint(d, params[i][0], params[i][1]);
            c[0] = p.x, c[1] = p.y, c[2] = p.z;
        }
        sbiliBlendChannels(d, samples[i], params[i][0], params[i][1], true);
    }
    return reinterpret_cast<intptr_t>(obj);
}

// ---- tag stream ----

int64_t sbiliWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) KX_FAIL("kxsbili", 340, 0, "kxsbili: tag writer without an item");
    switch (item->tag) {
    case KxSBILIA_Points:
    case KxSBILIA_Normals:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, 4, args);
    case KxSBILIA_U:
    case KxSBILIA_V: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATARRAYTAG, p1, 4, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    }
}

// An array of exactly four elements of n doubles: another count is refused, so the setting that copies
// four elements never reads past the block.
int64_t sbiliReadQuad(int64_t p1, int64_t p2, KxTagItem* item, int32_t n) {
    void* file = reinterpret_cast<void*>(p1);
    int64_t count = 0;
    if (!KxReadLong(file, &count)) return 0;
    if (count != 4)
        KX_FAIL("kxsbili", 350, 0, "kxsbili: tag %u holds %lld elements, 4 expected", item->tag,
                static_cast<long long>(count));
    auto* values = static_cast<double*>(sbiliAlloc(reinterpret_cast<KxAllocator*>(p2), uint64_t(4 * n) * 8));
    if (!values) KX_FAIL("kxsbili", 351, 0, "kxsbili: no memory for tag %u", item->tag);
    item->value = reinterpret_cast<intptr_t>(values);
    for (int32_t i = 0; i < 4 * n; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    return 1;
}

int64_t sbiliReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) KX_FAIL("kxsbili", 341, 0, "kxsbili: tag reader without stream or item");
    switch (item->tag) {
    case KxSBILIA_Points:
    case KxSBILIA_Normals: return sbiliReadQuad(p1, p2, item, 3);
    case KxSBILIA_U:
    case KxSBILIA_V: return sbiliReadQuad(p1, p2, item, 1);
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    }
}

int64_t sbiliChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t super = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
    SBiliData* d = sbiliData(cl, obj);
    if (!d->attrs) return super;
    if (!super || !d->attrs->common) return 0;
    return MapPointChannels(d->attrs->common, int32_t(p1), args, reinterpret_cast<const char**>(p2)) ? 1 : 0;
}

int64_t sbiliDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return sbiliCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return sbiliDelete(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return sbiliGetClAttr(cl, obj, args);
    case KxRM_SET: return sbiliApply(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return sbiliGet(cl, obj, args);
    case KxRM_TRANSFORM: return sbiliTransform(cl, obj, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT: return sbiliHit(sbiliData(cl, obj), obj, static_cast<KxRay*>(args), false);
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: return sbiliHit(sbiliData(cl, obj), obj, static_cast<KxRay*>(args), true);
    case KxSURFM_EVALUATESURFACEPOINT: return sbiliSurfacePoint(cl, obj, p1, args);
    case KxSURFM_EVALUATEUV: return sbiliEvaluateUv(cl, obj, p1, args);
    case KxSURFM_INITPOSDATA: return 1;
    case KxSURFM_INITAXDATA: return 2;
    case KxSURFM_INITSHADOWDATA: return 1;
    case KxSURFM_EVALUATEDERIVATE: return sbiliDerivate(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG: return sbiliWriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return sbiliReadTag(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return sbiliChannelLink(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSurfaceBilinearClass(KxApp* app) {
    if (sbiliClass && KxClassFind(KxCLID_SBILINEAR) == sbiliClass) return 1;
    if (!KxRegisterSurfClass(app) || !KxRegisterLSCChannelClass(app) || !KxRegisterASCChannelClass(app)) return 0;
    int32_t coord =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)));
    int32_t uv =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_LSCCHANNEL)));
    int32_t normal =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_NORMALCHANNEL)));
    if (!uv || !normal || !coord) KX_FAIL("kxsbili", 10, 0, "kxsbili: cannot install the ray sample channels");
    KxClass* cl = KxClassCreate(KxCLID_SURFACE, KxCLID_SBILINEAR, sbiliDispatcher, int32_t(sizeof(SBiliData)),
                                KxRCA_Name, "kxsbili", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxSurfTrimFunc axTrim = nullptr, origTrim = nullptr;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &sbiliPosBase, KxSURFA_AxDataSize, &sbiliAxBase,
                    KxSURFA_ShadowDataSize, &sbiliShadowBase, KxSURFA_HitSize, &sbiliHitBase, KxSURFA_AxTrimFunc,
                    &axTrim, KxSURFA_OrigTrimFunc, &origTrim, KxSURFA_TrimFunc, &sbiliTrim, KxSURFA_DataOffset,
                    &sbiliDataOffset, KxTAG_END);
    int32_t ax = sbiliAxBase + sbiliAxOwn, shadow = sbiliShadowBase + sbiliShadowOwn;
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, ax > shadow ? ax : shadow, KxSURFA_MaxMaskPoints, 4,
                    KxSURFA_MaxHitSize, sbiliHitBase + int32_t(sizeof(SBiliParams)), KxTAG_END);
    sbiliUvIndex = uv;
    sbiliNormalIndex = normal;
    sbiliCoordIndex = coord;
    sbiliClass = cl;
    return 1;
}
