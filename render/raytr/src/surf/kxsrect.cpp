// kxsrect: the raytrace surface of a flat parallelogram A + s (B - A) + t (C - A), s and t in [0, 1] (one
// per element of a rectangle set).
#include <cmath>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfnet.h"

namespace {

struct SRectData {
    KxVECTOR a, b, c;
};

// Own part of the hit record: the parameters of the hit along B - A and C - A.
struct SRectCoords {
    double u, v;
};

KxClass* srectClass = nullptr;
int32_t srectHitBase = 0, srectDataOffset = 0;
KxSurfTrimFunc srectTrim = nullptr, srectOrigTrim = nullptr, srectAxTrim = nullptr;
int32_t srectCoordIndex = 0, srectUvIndex = 0, srectNormalIndex = 0, srectHorIndex = 0, srectVerIndex = 0;

inline SRectData* srectData(KxClass* cl, void* obj) {
    return static_cast<SRectData*>(KxInstData(cl, obj));
}

inline SRectCoords* srectCoordsOf(KxRayHit* hit) {
    return reinterpret_cast<SRectCoords*>(reinterpret_cast<char*>(hit) + srectHitBase);
}

inline double* srectChannel(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
}

inline KxVECTOR srectSub(const KxVECTOR& p, const KxVECTOR& q) {
    return {p.x - q.x, p.y - q.y, p.z - q.z};
}

// Centre and radius of the bounding sphere.
void srectSphere(const SRectData* d, KxVECTOR* centre, double* radius) {
    KxVECTOR m{(d->b.x + d->c.x) / 2, (d->b.y + d->c.y) / 2, (d->b.z + d->c.z) / 2};
    if (centre) *centre = m;
    if (radius) *radius = std::fmax(VDist(&m, &d->a), VDist(&m, &d->b));
}

int64_t srectApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SRectData* d = srectData(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxSRECTA_Corners) {
            if (item->value)
                std::memcpy(&d->a, reinterpret_cast<const void*>(item->value), 3 * sizeof(KxVECTOR));
        } else if (set && KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t srectCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    srectApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t srectGetClAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxSURFA_HitSize) {
            if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = srectHitBase + int32_t(sizeof(SRectCoords));
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t srectGet(KxClass* cl, void* obj, KxMsgArgs args) {
    SRectData* d = srectData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxSURFA_Radius:
            if (out) srectSphere(d, nullptr, static_cast<double*>(out));
            break;
        case KxSURFA_Cog:
            if (out) srectSphere(d, static_cast<KxVECTOR*>(out), nullptr);
            break;
        case KxSURFA_Mask:
            if (KxVECTOR* room = out ? *static_cast<KxVECTOR**>(out) : nullptr) {
                room[0] = d->a;
                room[1] = d->b;
                room[2] = d->c;
                room[3] = {d->b.x - d->a.x + d->c.x, d->b.y - d->a.y + d->c.y, d->b.z - d->a.z + d->c.z};
            }
            break;
        case KxSURFA_MaskPoints:
            if (out) *static_cast<int32_t*>(out) = 4;
            break;
        case KxSURFA_Complexity:
            if (out) *static_cast<int32_t*>(out) = 1;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t srectTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    SRectData* d = srectData(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxsrect", 110, 0, "kxsrect: transformation without a matrix");
    KxMxFTransform(&d->a, m);
    KxMxFTransform(&d->b, m);
    KxMxFTransform(&d->c, m);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

// ---- hits ----

int64_t srectHit(const SRectData* d, void* obj, uint32_t method, KxRay* ray) {
    if (!ray || !ray->best || !ray->scratch) KX_FAIL("kxsrect", 200, 0, "kxsrect: hit without a ray");
    KxSurfNetTransformFunc map = KxSurfNetToRay;
    KxSurfTrimFunc trim = srectTrim;
    switch (method) {
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
        map = KxSurfNetToOrig;
        trim = srectOrigTrim;
        break;
    case KxSURFM_AXHITOPT:
        map = KxSurfNetToAx;
        trim = srectAxTrim;
        break;
    default:
        // General and light rays never meet the surface they leave.
        if (ray->fromSurface == obj) return 0;
        break;
    }
    if (map != KxSurfNetToAx && !ray->axesValid) KxSurfPlaneAxes(ray);
    KxVECTOR q[3];
    map(ray, q, &d->a, 3);
    double best = ray->best->dist;
    if (!(q[0].z < best) && !(q[1].z < best) && !(q[2].z < best) && !(q[1].z + q[2].z - q[0].z < best))
        return 0;
    double s = 0, t = 0;
    if (!KxSurfRayParallelogramHit(ray, &q[0], &q[1], &q[2], &s, &t)) return 0;
    if (!(ray->scratch->dist < best)) return 0;
    SRectCoords* c = srectCoordsOf(ray->scratch);
    c->u = s;
    c->v = t;
    return trim(obj, srectDataOffset, ray) ? 1 : 0;
}

// ---- evaluation ----

int64_t srectSurfacePoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    SRectData* d = srectData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args)
        KX_FAIL("kxsrect", 130, 0, "kxsrect: surface point without ray or sample");
    KxVECTOR hor = srectSub(d->b, d->a), ver = srectSub(d->c, d->a), n;
    VCross(&n, &hor, &ver);
    VNorm(&n);
    const struct {
        int32_t index;
        const KxVECTOR* value;
    } copies[] = {{srectHorIndex, &hor}, {srectVerIndex, &ver}, {srectNormalIndex, &n}};
    for (const auto& copy : copies)
        if (double* out = srectChannel(args, copy.index))
            out[0] = copy.value->x, out[1] = copy.value->y, out[2] = copy.value->z;
    const SRectCoords* c = srectCoordsOf(ray->best);
    if (double* uv = srectChannel(args, srectUvIndex)) uv[0] = c->u, uv[1] = c->v, uv[2] = 0;
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t srectEvaluateUv(void* obj, int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxsrect", 131, 0, "kxsrect: UV without ray or output");
    const SRectCoords* c = srectCoordsOf(ray->best);
    *static_cast<KxVECTOR*>(args) = {c->u, c->v, 0};
    return reinterpret_cast<intptr_t>(obj);
}

// The two samples stepped along the edges B - A and C - A.
int64_t srectDerivate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SRectData* d = srectData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* samples[2] = {reinterpret_cast<void*>(p2), args};
    if (!ray || !samples[0] || !samples[1])
        KX_FAIL("kxsrect", 132, 0, "kxsrect: derivatives without ray or samples");
    double step = ray->deriveStep;
    const KxVECTOR edges[2] = {srectSub(d->b, d->a), srectSub(d->c, d->a)};
    for (int32_t i = 0; i < 2; i++) {
        if (double* p = srectChannel(samples[i], srectCoordIndex))
            p[0] += step * edges[i].x, p[1] += step * edges[i].y, p[2] += step * edges[i].z;
        if (double* uv = srectChannel(samples[i], srectUvIndex)) uv[i] += step;
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t srectCogRad(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    srectSphere(srectData(cl, obj), static_cast<KxVECTOR*>(args), reinterpret_cast<double*>(p1));
    return reinterpret_cast<intptr_t>(obj);
}

// ---- tag stream ----

// The corners as an array of exactly three vectors: another count is refused, so creation never reads past
// the block.
int64_t srectReadCorners(int64_t p1, int64_t p2, KxTagItem* item) {
    void* file = reinterpret_cast<void*>(p1);
    int64_t stored = 0;
    if (!KxReadLong(file, &stored)) return 0;
    if (stored != 3)
        KX_FAIL("kxsrect", 150, 0, "kxsrect: %lld corners, 3 expected", static_cast<long long>(stored));
    auto* alloc = reinterpret_cast<KxAllocator*>(p2);
    uint64_t size = 3 * sizeof(KxVECTOR);
    auto* values =
        static_cast<double*>(alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0));
    if (!values) KX_FAIL("kxsrect", 151, 0, "kxsrect: no memory for the corners");
    item->value = reinterpret_cast<intptr_t>(values);
    for (int32_t i = 0; i < 9; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    return 1;
}

int64_t srectTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxSRECTA_Corners) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRBOCM_READTAG) {
        if (!p1) KX_FAIL("kxsrect", 141, 0, "kxsrect: tag reader without a stream");
        return srectReadCorners(p1, p2, item);
    }
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, 3, args);
}

int64_t srectDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return srectCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return srectGetClAttr(cl, obj, args);
    case KxRM_SET: return srectApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return srectGet(cl, obj, args);
    case KxRM_TRANSFORM: return srectTransform(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == srectClass) srectClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: return srectHit(srectData(cl, obj), obj, method, static_cast<KxRay*>(args));
    case KxSURFM_EVALUATESURFACEPOINT: return srectSurfacePoint(cl, obj, p1, args);
    case KxSURFM_EVALUATEUV: return srectEvaluateUv(obj, p1, args);
    case KxSURFM_GETHOLLOWNESS: return 1;
    case KxSURFM_EVALUATEDERIVATE: return srectDerivate(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return srectCogRad(cl, obj, p1, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return srectTag(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t srectInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}

} // namespace

KX_API int32_t KxRegisterSurfaceRectangleClass(KxApp* app) {
    if (srectClass && KxClassFind(KxCLID_SRECT) == srectClass) return 1;
    if (!KxRegisterSurfClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterSurfaceHorizontalChannelClass(app) || !KxRegisterSurfaceVerticalChannelClass(app))
        return 0;
    int32_t coord = srectInstall(KxCLID_ASCCHANNEL), uv = srectInstall(KxCLID_LSCCHANNEL),
            normal = srectInstall(KxCLID_NORMALCHANNEL), hor = srectInstall(KxCLID_SURFHORCHANNEL),
            ver = srectInstall(KxCLID_SURFVERCHANNEL);
    if (!coord || !uv || !normal || !hor || !ver)
        KX_FAIL("kxsrect", 10, 0, "kxsrect: cannot install the ray sample channels");
    KxClass* cl = KxClassCreate(KxCLID_SURFACE, KxCLID_SRECT, srectDispatcher, int32_t(sizeof(SRectData)),
                                KxRCA_Name, "kxsrect", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &srectHitBase, KxSURFA_AxTrimFunc, &srectAxTrim,
                    KxSURFA_OrigTrimFunc, &srectOrigTrim, KxSURFA_TrimFunc, &srectTrim, KxSURFA_DataOffset,
                    &srectDataOffset, KxTAG_END);
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxMaskPoints, 4, KxSURFA_MaxHitSize,
                    srectHitBase + int32_t(sizeof(SRectCoords)), KxTAG_END);
    srectCoordIndex = coord;
    srectUvIndex = uv;
    srectNormalIndex = normal;
    srectHorIndex = hor;
    srectVerIndex = ver;
    srectClass = cl;
    return 1;
}
