// kxscomtri: the raytrace surface of one triangle of a compound set; corners by address into a shared array.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxsurfblocks.h"

namespace {

constexpr uint8_t scomtriOneSided = 0x01;

struct SComTriData {
    const KxVECTOR* corner[3]; // not owned: the engine's point array
    KxVECTOR* normals;         // three vectors, or null
    double* uv;                // uA, vA, uB, vB, uC, vC, or null
    KxPointRenderAttrs* attrs; // linked through extra
    uint8_t flags;
    KxSurfOwnBlock* own; // blocks made without a creation allocator
};

// Own part of the hit record: the weights of B and C.
struct SComTriWeights {
    double b, c;
};

KxClass* scomtriClass = nullptr;
KxApp* scomtriApp = nullptr;
int32_t scomtriHitBase = 0;
KxSurfTrimFunc scomtriTrim = nullptr, scomtriOrigTrim = nullptr, scomtriAxTrim = nullptr;
int32_t scomtriDataOffset = 0;
int32_t scomtriUvIndex = 0, scomtriNormalIndex = 0, scomtriCoordIndex = 0;

inline SComTriData* scomtriData(KxClass* cl, void* obj) {
    return static_cast<SComTriData*>(KxInstData(cl, obj));
}

inline SComTriWeights* scomtriWeightsOf(KxRayHit* hit) {
    return reinterpret_cast<SComTriWeights*>(reinterpret_cast<char*>(hit) + scomtriHitBase);
}

inline double* scomtriChannel(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
}

inline double scomtriDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline KxVECTOR scomtriSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline bool scomtriComplete(const SComTriData* d) {
    return d->corner[0] && d->corner[1] && d->corner[2];
}

// (B - A) x (C - B), not normalised: its direction is the front side.
KxVECTOR scomtriFaceNormal(const SComTriData* d) {
    KxVECTOR e1 = scomtriSub(*d->corner[1], *d->corner[0]), e2 = scomtriSub(*d->corner[2], *d->corner[1]), n;
    VCross(&n, &e1, &e2);
    return n;
}

void* scomtriAlloc(KxAllocator* alloc, uint64_t size) {
    return alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0);
}

void scomtriPointAttrs(const SComTriData* d, void* sample, double wa, double wb, double wc) {
    for (KxPointRenderAttrs* set = d->attrs; set; set = static_cast<KxPointRenderAttrs*>(set->extra)) {
        KxPointCommonData* common = set->common;
        if (!common || !set->values) continue;
        for (int32_t i = 0; i < common->count; i++) {
            int32_t n = common->elements ? common->elements[i] : 0;
            if (n < 1 || !set->values[i] || !common->indices) continue;
            double* out = scomtriChannel(sample, common->indices[i]);
            if (!out) continue;
            const double* v = set->values[i];
            for (int32_t j = 0; j < n; j++)
                out[j] = wa * v[j] + wb * v[n + j] + wc * v[2 * n + j];
        }
    }
}

void scomtriUvAt(const SComTriData* d, double wa, double wb, double wc, double* out) {
    out[0] = wa * d->uv[0] + wb * d->uv[2] + wc * d->uv[4];
    out[1] = wa * d->uv[1] + wb * d->uv[3] + wc * d->uv[5];
    out[2] = 0;
}

// ---- setting ----

// Blocks come from the creation allocator, else from the surface's own chain (freed with it).
int64_t scomtriApply(KxClass* cl, void* obj, KxTagItem* tags, KxAllocator* creator, bool creating) {
    SComTriData* d = scomtriData(cl, obj);
    KxAllocator own = kxSurfOwnAllocator(&d->own);
    KxAllocator* alloc = creator ? creator : &own;
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const void* value = reinterpret_cast<const void*>(item->value);
        switch (item->tag) {
        case KxSCOMTRIA_VertexA: d->corner[0] = static_cast<const KxVECTOR*>(value); break;
        case KxSCOMTRIA_VertexB: d->corner[1] = static_cast<const KxVECTOR*>(value); break;
        case KxSCOMTRIA_VertexC: d->corner[2] = static_cast<const KxVECTOR*>(value); break;
        case KxSCOMTRIA_Normals: {
            if (!value) break;
            auto* block = static_cast<KxVECTOR*>(scomtriAlloc(alloc, 3 * sizeof(KxVECTOR)));
            if (block) memcpy(block, value, 3 * sizeof(KxVECTOR));
            d->normals = block;
            break;
        }
        case KxSCOMTRIA_UV: {
            if (!value) break;
            auto* block = static_cast<double*>(scomtriAlloc(alloc, 6 * sizeof(double)));
            if (block) memcpy(block, value, 6 * sizeof(double));
            d->uv = block;
            break;
        }
        case KxSCOMTRIA_OneSided:
            if (item->value)
                d->flags |= scomtriOneSided;
            else
                d->flags &= uint8_t(~scomtriOneSided);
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
    return result;
}

// ---- message handlers ----

int64_t scomtriCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    scomtriApply(cl, created, static_cast<KxTagItem*>(args), reinterpret_cast<KxAllocator*>(p1), true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t scomtriDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    kxSurfOwnFree(&scomtriData(cl, obj)->own);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t scomtriGetClAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxSURFA_HitSize) {
            if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = scomtriHitBase + int32_t(sizeof(SComTriWeights));
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

void scomtriCogRadOf(const SComTriData* d, KxVECTOR* centre, double* radius) {
    if (!scomtriComplete(d)) {
        *centre = {0, 0, 0};
        *radius = 0;
        return;
    }
    const KxVECTOR &A = *d->corner[0], &B = *d->corner[1], &C = *d->corner[2];
    *centre = {(A.x + B.x + C.x) / 3, (A.y + B.y + C.y) / 3, (A.z + B.z + C.z) / 3};
    double r = VDist(centre, &A);
    double rb = VDist(centre, &B), rc = VDist(centre, &C);
    if (rb > r) r = rb;
    if (rc > r) r = rc;
    *radius = r;
}

int64_t scomtriGet(KxClass* cl, void* obj, KxMsgArgs args) {
    SComTriData* d = scomtriData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        KxVECTOR centre;
        double radius;
        switch (item->tag) {
        case KxSURFA_Radius:
            scomtriCogRadOf(d, &centre, &radius);
            if (out) *static_cast<double*>(out) = radius;
            break;
        case KxSURFA_Cog:
            scomtriCogRadOf(d, &centre, &radius);
            if (out) *static_cast<KxVECTOR*>(out) = centre;
            break;
        case KxSURFA_Mask:
            // The corners go into the caller's buffer; the variable keeps pointing at it.
            if (out && *static_cast<KxVECTOR**>(out) && scomtriComplete(d)) {
                KxVECTOR* buffer = *static_cast<KxVECTOR**>(out);
                for (int32_t i = 0; i < 3; i++)
                    buffer[i] = *d->corner[i];
            }
            break;
        case KxSURFA_MaskPoints:
            if (out) *static_cast<int32_t*>(out) = 3;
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

int64_t scomtriTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    SComTriData* d = scomtriData(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxscomtri", 310, 0, "kxscomtri: transformation without a matrix");
    if (d->normals)
        for (int32_t i = 0; i < 3; i++)
            KxMxFTransformL(&d->normals[i], m);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

int64_t scomtriQueryPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SComTriData* d = scomtriData(cl, obj);
    if (!scomtriComplete(d)) return 0;
    if (d->flags & scomtriOneSided) {
        KxVECTOR n = scomtriFaceNormal(d);
        if (scomtriDot(n, *d->corner[0]) > 0) return 0;
    }
    return KxInheritA3(cl, obj, KxSURFM_QUERYPOSDATA, p1, p2, args);
}

int64_t scomtriQueryAx(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SComTriData* d = scomtriData(cl, obj);
    if (!scomtriComplete(d)) return 0;
    KxVECTOR n = scomtriFaceNormal(d);
    if (std::fabs(n.z) < 1e-10) return 0;
    if ((d->flags & scomtriOneSided) && n.z > 0) return 0;
    return KxInheritA3(cl, obj, KxSURFM_QUERYAXDATA, p1, p2, args);
}

// ---- hits ----

// Steps 4 to 8 with the corners already in the ray's frame.
int64_t scomtriFrameHit(void* obj, KxRay* ray, const KxVECTOR f[3], KxSurfTrimFunc trim) {
    double best = ray->best->dist;
    if (!(best > f[0].z || best > f[1].z || best > f[2].z)) return 0;
    double u = 0, v = 0;
    if (!KxSurfRayTriangleHit(ray, &f[0], &f[1], &f[2], &u, &v)) return 0;
    if (!(best > ray->scratch->dist)) return 0;
    SComTriWeights* w = scomtriWeightsOf(ray->scratch);
    w->b = u;
    w->c = v;
    return trim(obj, scomtriDataOffset, ray) ? 1 : 0;
}

int64_t scomtriRayHit(SComTriData* d, void* obj, KxRay* ray, bool fromOrigin) {
    if (!scomtriComplete(d)) return 0;
    if (!fromOrigin && ray->fromSurface == obj) return 0;
    if (!ray->axesValid) KxSurfPlaneAxes(ray);
    KxVECTOR f[3];
    for (int32_t i = 0; i < 3; i++) {
        KxVECTOR x = fromOrigin ? *d->corner[i] : scomtriSub(*d->corner[i], ray->origin);
        f[i] = {scomtriDot(x, ray->axisU), scomtriDot(x, ray->axisV), scomtriDot(x, ray->dir)};
    }
    return scomtriFrameHit(obj, ray, f, fromOrigin ? scomtriOrigTrim : scomtriTrim);
}

int64_t scomtriAxHit(SComTriData* d, void* obj, KxRay* ray) {
    if (!scomtriComplete(d)) return 0;
    KxVECTOR f[3];
    for (int32_t i = 0; i < 3; i++)
        f[i] = {d->corner[i]->x - ray->origin.x, d->corner[i]->y - ray->origin.y, d->corner[i]->z};
    return scomtriFrameHit(obj, ray, f, scomtriAxTrim);
}

// ---- evaluation ----

int64_t scomtriSurfacePoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    SComTriData* d = scomtriData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxscomtri", 330, 0, "kxscomtri: surface point without ray or sample");
    const SComTriWeights* w = scomtriWeightsOf(ray->best);
    double wa = 1 - w->b - w->c;
    if (double* out = scomtriChannel(args, scomtriNormalIndex)) {
        KxVECTOR N{0, 0, 0};
        if (d->normals) {
            const KxVECTOR* n = d->normals;
            N = {wa * n[0].x + w->b * n[1].x + w->c * n[2].x, wa * n[0].y + w->b * n[1].y + w->c * n[2].y,
                 wa * n[0].z + w->b * n[1].z + w->c * n[2].z};
        } else if (scomtriComplete(d)) {
            N = scomtriFaceNormal(d);
        }
        // Unit length in both branches: shading and derivatives expect it.
        double len = std::sqrt(scomtriDot(N, N));
        if (len != 0) N = {N.x / len, N.y / len, N.z / len};
        out[0] = N.x, out[1] = N.y, out[2] = N.z;
    }
    if (d->uv)
        if (double* uv = scomtriChannel(args, scomtriUvIndex)) scomtriUvAt(d, wa, w->b, w->c, uv);
    scomtriPointAttrs(d, args, wa, w->b, w->c);
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t scomtriEvaluateUv(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    SComTriData* d = scomtriData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxscomtri", 331, 0, "kxscomtri: UV without ray or output");
    const SComTriWeights* w = scomtriWeightsOf(ray->best);
    auto* out = static_cast<double*>(args);
    if (d->uv) {
        scomtriUvAt(d, 1 - w->b - w->c, w->b, w->c, out);
    } else {
        out[0] = w->b, out[1] = w->c, out[2] = 0;
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t scomtriDerivate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SComTriData* d = scomtriData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* samples[2] = {reinterpret_cast<void*>(p2), args};
    if (!ray || !ray->best || !samples[0] || !samples[1])
        KX_FAIL("kxscomtri", 332, 0, "kxscomtri: derivatives without ray or samples");
    double h = ray->deriveStep;
    const double* nv = scomtriChannel(samples[0], scomtriNormalIndex);
    KxVECTOR n = nv ? KxVECTOR{nv[0], nv[1], nv[2]} : KxVECTOR{0, 0, 0};
    KxVECTOR t1{h, 0, 0};
    if (std::fabs(n.x) > h || std::fabs(n.z) > h) {
        double s = h / std::sqrt(n.x * n.x + n.z * n.z);
        t1 = {n.z * s, 0, -n.x * s};
    }
    KxVECTOR t2;
    VCross(&t2, &n, &t1);
    const KxVECTOR moves[2] = {t1, t2};
    for (int32_t i = 0; i < 2; i++)
        if (double* c = scomtriChannel(samples[i], scomtriCoordIndex))
            c[0] += moves[i].x, c[1] += moves[i].y, c[2] += moves[i].z;
    if ((!d->uv && !d->attrs) || !scomtriComplete(d)) return reinterpret_cast<intptr_t>(obj);
    KxVECTOR e1 = scomtriSub(*d->corner[1], *d->corner[0]), e2 = scomtriSub(*d->corner[2], *d->corner[0]);
    KxVECTOR m1, m2;
    VCross(&m1, &n, &e1);
    VCross(&m2, &n, &e2);
    for (KxVECTOR* m : {&m1, &m2}) {
        double len = std::sqrt(scomtriDot(*m, *m));
        if (len != 0) *m = {m->x / len, m->y / len, m->z / len};
    }
    double b = scomtriDot(m1, e2), c = scomtriDot(m2, e1);
    if (std::fabs(b) < 1e-50) b = 1e-50;
    if (std::fabs(c) < 1e-50) c = 1e-50;
    const SComTriWeights* w = scomtriWeightsOf(ray->best);
    for (int32_t i = 0; i < 2; i++) {
        double wb = scomtriDot(m2, moves[i]) / c + w->b;
        double wc = scomtriDot(m1, moves[i]) / b + w->c;
        double wa = 1 - wb - wc;
        if (d->uv)
            if (double* uv = scomtriChannel(samples[i], scomtriUvIndex)) scomtriUvAt(d, wa, wb, wc, uv);
        scomtriPointAttrs(d, samples[i], wa, wb, wc);
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t scomtriCogRad(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxVECTOR centre;
    double radius;
    scomtriCogRadOf(scomtriData(cl, obj), &centre, &radius);
    if (args) *static_cast<KxVECTOR*>(args) = centre;
    if (p1) *reinterpret_cast<double*>(p1) = radius;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t scomtriChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t ok = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args) ? 1 : 0;
    SComTriData* d = scomtriData(cl, obj);
    for (KxPointRenderAttrs* set = d->attrs; set && ok; set = static_cast<KxPointRenderAttrs*>(set->extra))
        if (!MapPointChannels(set->common, int32_t(p1), args, reinterpret_cast<const char**>(p2))) ok = 0;
    return ok;
}

int64_t scomtriDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return scomtriCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return scomtriDelete(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return scomtriGetClAttr(cl, obj, args);
    case KxRM_SET: return scomtriApply(cl, obj, static_cast<KxTagItem*>(args), nullptr, false);
    case KxRM_GET: return scomtriGet(cl, obj, args);
    case KxRM_TRANSFORM: return scomtriTransform(cl, obj, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: return scomtriRayHit(scomtriData(cl, obj), obj, static_cast<KxRay*>(args), false);
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM: return scomtriRayHit(scomtriData(cl, obj), obj, static_cast<KxRay*>(args), true);
    case KxSURFM_AXHITOPT: return scomtriAxHit(scomtriData(cl, obj), obj, static_cast<KxRay*>(args));
    case KxSURFM_QUERYPOSDATA: return scomtriQueryPos(cl, obj, p1, p2, args);
    case KxSURFM_QUERYAXDATA: return scomtriQueryAx(cl, obj, p1, p2, args);
    case KxSURFM_EVALUATESURFACEPOINT: return scomtriSurfacePoint(cl, obj, p1, args);
    case KxSURFM_EVALUATEUV: return scomtriEvaluateUv(cl, obj, p1, args);
    case KxSURFM_EVALUATEDERIVATE: return scomtriDerivate(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return scomtriCogRad(cl, obj, p1, args);
    case KxFRBOM_CHANNELLINK: return scomtriChannelLink(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// The compound converter's registration stores its application record here before it registers the class.
KX_API void KxSComTriSetApp(KxApp* app) {
    scomtriApp = app;
}

KX_API int32_t KxRegisterSComTriClass(void) {
    if (scomtriClass && KxClassFind(KxCLID_SCOMTRI) == scomtriClass) return 1;
    KxApp* app = scomtriApp;
    if (!KxRegisterSurfClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterLSCChannelClass(app)) return 0;
    int32_t uv =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_LSCCHANNEL)));
    int32_t normal =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_NORMALCHANNEL)));
    int32_t coord =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)));
    if (!uv || !normal || !coord) KX_FAIL("kxscomtri", 10, 0, "kxscomtri: cannot install the ray sample channels");
    KxClass* cl = KxClassCreate(KxCLID_SURFACE, KxCLID_SCOMTRI, scomtriDispatcher, int32_t(sizeof(SComTriData)),
                                KxRCA_Name, "kxscomtri", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &scomtriHitBase, KxSURFA_AxTrimFunc, &scomtriAxTrim,
                    KxSURFA_OrigTrimFunc, &scomtriOrigTrim, KxSURFA_TrimFunc, &scomtriTrim, KxSURFA_DataOffset,
                    &scomtriDataOffset, KxTAG_END);
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxMaskPoints, 3, KxSURFA_MaxHitSize,
                    scomtriHitBase + int32_t(sizeof(SComTriWeights)), KxTAG_END);
    scomtriUvIndex = uv;
    scomtriNormalIndex = normal;
    scomtriCoordIndex = coord;
    scomtriClass = cl;
    return 1;
}
