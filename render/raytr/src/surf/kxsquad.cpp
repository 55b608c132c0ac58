// kxsquad: the raytrace surface of a square that faces the camera (one card per point of a point set).
#include <cmath>

#include "kx/kxfrio.h"
#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"

namespace {

// The camera vectors are copied when they arrive; until all three are in, the square is not rendered.
constexpr uint8_t squadHasU = 0x01;
constexpr uint8_t squadHasV = 0x02;
constexpr uint8_t squadHasN = 0x04;
constexpr uint8_t squadCamera = squadHasU | squadHasV | squadHasN;

struct SQuadData {
    KxVECTOR m;  // centre
    KxVECTOR n;  // camera view direction (the normal)
    KxVECTOR u;  // camera horizontal
    KxVECTOR v;  // camera vertical
    double h;    // half side
    double d;    // n . m
    uint8_t have;
};

// Own part of the hit record: the square coordinates of the hit point.
struct SQuadCoords {
    double a, b;
};

KxClass* squadClass = nullptr;
int32_t squadPosBase = 0, squadAxBase = 0, squadShadowBase = 0, squadHitBase = 0;
KxSurfTrimFunc squadTrim = nullptr, squadOrigTrim = nullptr, squadAxTrim = nullptr;
int32_t squadDataOffset = 0;
int32_t squadCoordIndex = 0, squadUvIndex = 0, squadNormalIndex = 0, squadHorIndex = 0, squadVerIndex = 0;

inline SQuadData* squadData(KxClass* cl, void* obj) {
    return static_cast<SQuadData*>(KxInstData(cl, obj));
}

inline SQuadCoords* squadCoordsOf(KxRayHit* hit) {
    return reinterpret_cast<SQuadCoords*>(reinterpret_cast<char*>(hit) + squadHitBase);
}

inline double* squadChannel(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
}

inline double squadDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline bool squadReady(const SQuadData* d) {
    return (d->have & squadCamera) == squadCamera;
}

inline double squadRadius(const SQuadData* d) {
    return 1.42 * d->h;
}

// ---- setting ----

void squadCopy(SQuadData* d, KxVECTOR* to, uint8_t bit, int64_t value) {
    if (!value) return;
    *to = *reinterpret_cast<const KxVECTOR*>(value);
    d->have |= bit;
}

// Creation, camera information and SET; other tags go to the superclass only on SET.
int64_t squadApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SQuadData* d = squadData(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSQUADA_Center:
            if (item->value) d->m = *reinterpret_cast<const KxVECTOR*>(item->value);
            break;
        case KxSQUADA_Size:
            if (item->value) d->h = *reinterpret_cast<const double*>(item->value);
            break;
        case KxFRHA_Hor:
        case KxSURFA_Hor: squadCopy(d, &d->u, squadHasU, item->value); break;
        case KxFRHA_Ver:
        case KxSURFA_Ver: squadCopy(d, &d->v, squadHasV, item->value); break;
        case KxFRHA_Dir:
        case KxSURFA_Dir: squadCopy(d, &d->n, squadHasN, item->value); break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (d->have & squadHasN) d->d = squadDot(d->n, d->m);
    return result;
}

// ---- message handlers ----

int64_t squadCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    squadApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t squadGetClAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t value = 0;
        switch (item->tag) {
        case KxSURFA_PosDataSize: value = squadPosBase; break;
        case KxSURFA_AxDataSize: value = squadAxBase + int32_t(3 * sizeof(double)); break;
        case KxSURFA_ShadowDataSize: value = squadShadowBase + int32_t(sizeof(double)); break;
        case KxSURFA_HitSize: value = squadHitBase + int32_t(sizeof(SQuadCoords)); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (item->value) *reinterpret_cast<int32_t*>(item->value) = value;
    }
    return result;
}

int64_t squadGet(KxClass* cl, void* obj, KxMsgArgs args) {
    SQuadData* d = squadData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxSURFA_Radius:
            if (out) *static_cast<double*>(out) = squadRadius(d);
            break;
        case KxSURFA_Mask:
            if (!out) break;
            if ((d->have & (squadHasU | squadHasV)) == (squadHasU | squadHasV)) {
                KxVECTOR* buffer = *static_cast<KxVECTOR**>(out);
                KxVECTOR hu{d->h * d->u.x, d->h * d->u.y, d->h * d->u.z};
                KxVECTOR hv{d->h * d->v.x, d->h * d->v.y, d->h * d->v.z};
                if (buffer) KxRectMidMask(&d->m, &hu, &hv, buffer);
            } else {
                // Before the camera information there is no mask to project.
                *static_cast<KxVECTOR**>(out) = nullptr;
            }
            break;
        case KxSURFA_MaskPoints:
            if (out) *static_cast<int32_t*>(out) = 4;
            break;
        case KxSURFA_Cog:
            if (out) *static_cast<KxVECTOR*>(out) = d->m;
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

int64_t squadTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    SQuadData* d = squadData(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxsquad", 310, 0, "kxsquad: transformation without a matrix");
    KxMxFTransform(&d->m, m);
    if (d->have & squadHasN) d->d = squadDot(d->n, d->m);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

// ---- hits ----

// Square test at scratch->dist, then the trim function.
int64_t squadFinish(const SQuadData* d, void* obj, KxRay* ray, KxSurfTrimFunc trim) {
    double t = ray->scratch->dist;
    KxVECTOR q{ray->origin.x + t * ray->dir.x - d->m.x, ray->origin.y + t * ray->dir.y - d->m.y,
               ray->origin.z + t * ray->dir.z - d->m.z};
    SQuadCoords* c = squadCoordsOf(ray->scratch);
    c->a = squadDot(q, d->u);
    if (c->a > d->h || c->a < -d->h) return 0;
    c->b = squadDot(q, d->v);
    if (c->b > d->h || c->b < -d->h) return 0;
    return trim(obj, squadDataOffset, ray) ? 1 : 0;
}

int64_t squadHit(const SQuadData* d, void* obj, uint32_t method, int64_t p1, KxRay* ray) {
    if (!squadReady(d)) return 0;
    if (method == KxSURFM_RAYHIT && ray->fromSurface == obj) return 0;
    double q = squadDot(d->n, ray->dir);
    double t = 0, lower = 0;
    bool limited = true;
    KxSurfTrimFunc trim = squadTrim;
    auto* block = reinterpret_cast<const char*>(p1);
    switch (method) {
    case KxSURFM_RAYHIT:
    case KxSURFM_LIGHTHIT:
        if (q == 0) return 0;
        t = (d->d - squadDot(d->n, ray->origin)) / q;
        break;
    case KxSURFM_RAYHITOPT:
        t = d->d / q;
        lower = ray->minDist;
        trim = squadOrigTrim;
        break;
    case KxSURFM_RAYHITOPTM:
        t = d->d / q;
        limited = false;
        trim = squadOrigTrim;
        break;
    case KxSURFM_AXHITOPT:
        if (!block) return 0;
        t = *reinterpret_cast<const double*>(block + squadAxBase);
        lower = ray->minDist;
        trim = squadAxTrim;
        break;
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM:
        if (q == 0 || !block) return 0;
        t = *reinterpret_cast<const double*>(block + squadShadowBase) / q;
        limited = method == KxSURFM_LIGHTHITOPT;
        break;
    default: return 0;
    }
    ray->scratch->dist = t;
    if (!(t < ray->best->dist)) return 0;
    if (limited && !(t > lower)) return 0;
    return squadFinish(d, obj, ray, trim);
}

// ---- view data ----

// A lower bound of the distance from a view point to the square: plane offset g, squared distance e2
// of the centre from the view point's foot on the plane.
double squadLowerBound(const SQuadData* d, double g, double e2) {
    double f = e2 > 0 ? std::sqrt(e2) - squadRadius(d) : -d->h;
    return f < 0 ? std::fabs(g) : std::sqrt(f * f + g * g);
}

int64_t squadInitData(KxClass* cl, void* obj, uint32_t method, int64_t p2, KxMsgArgs args) {
    SQuadData* d = squadData(cl, obj);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    if (!block) KX_FAIL("kxsquad", 320, 0, "kxsquad: view data without a block");
    if (!squadReady(d)) return 1; // not rendered before the camera information
    auto* own = reinterpret_cast<char*>(block);
    if (method == KxSURFM_INITPOSDATA) {
        block->minDist = squadLowerBound(d, d->d, squadDot(d->m, d->m) - d->d * d->d);
    } else if (method == KxSURFM_INITAXDATA) {
        auto* ax = reinterpret_cast<double*>(own + squadAxBase);
        ax[0] = d->d / d->n.z;
        ax[1] = d->n.x / d->n.z;
        ax[2] = d->n.y / d->n.z;
    } else {
        auto* light = reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
        KxVECTOR l = light ? *light : KxVECTOR{0, 0, 0};
        KxVECTOR w{d->m.x - l.x, d->m.y - l.y, d->m.z - l.z};
        double g = squadDot(w, d->n);
        *reinterpret_cast<double*>(own + squadShadowBase) = g;
        block->minDist = squadLowerBound(d, g, squadDot(w, w) - g * g);
    }
    return 1;
}

// ---- evaluation ----

int64_t squadSurfacePoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    SQuadData* d = squadData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxsquad", 330, 0, "kxsquad: surface point without ray or sample");
    const SQuadCoords* c = squadCoordsOf(ray->best);
    const struct {
        int32_t index;
        const KxVECTOR* value;
    } copies[] = {{squadNormalIndex, &d->n}, {squadHorIndex, &d->u}, {squadVerIndex, &d->v}};
    for (const auto& copy : copies)
        if (double* out = squadChannel(args, copy.index)) out[0] = copy.value->x, out[1] = copy.value->y, out[2] = copy.value->z;
    if (double* uv = squadChannel(args, squadUvIndex)) {
        uv[0] = c->a * 0.5 / d->h + 0.5;
        uv[1] = c->b * 0.5 / d->h + 0.5;
        uv[2] = 0;
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t squadDerivate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SQuadData* d = squadData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* samples[2] = {reinterpret_cast<void*>(p2), args};
    if (!ray || !samples[0] || !samples[1]) KX_FAIL("kxsquad", 332, 0, "kxsquad: derivatives without ray or samples");
    double s = 2 * d->h * ray->deriveStep;
    const KxVECTOR* sides[2] = {&d->u, &d->v};
    for (int32_t i = 0; i < 2; i++) {
        if (double* c = squadChannel(samples[i], squadCoordIndex))
            c[0] += s * sides[i]->x, c[1] += s * sides[i]->y, c[2] += s * sides[i]->z;
        if (double* uv = squadChannel(samples[i], squadUvIndex)) uv[i] += ray->deriveStep;
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t squadCogRad(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    SQuadData* d = squadData(cl, obj);
    if (args) *static_cast<KxVECTOR*>(args) = d->m;
    if (p1) *reinterpret_cast<double*>(p1) = squadRadius(d);
    return reinterpret_cast<intptr_t>(obj);
}

// ---- tag stream ----

int64_t squadWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) KX_FAIL("kxsquad", 340, 0, "kxsquad: tag writer without an item");
    switch (item->tag) {
    case KxSQUADA_Center: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORTAG, p1, 0, args);
    case KxSQUADA_Size: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATTAG, p1, 0, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    }
}

int64_t squadReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) KX_FAIL("kxsquad", 341, 0, "kxsquad: tag reader without an item");
    switch (item->tag) {
    case KxSQUADA_Center: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READVECTORTAG, p1, p2, args);
    case KxSQUADA_Size: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READFLOATTAG, p1, p2, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    }
}

int64_t squadDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return squadCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return squadGetClAttr(cl, obj, args);
    case KxRM_SET: return squadApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return squadGet(cl, obj, args);
    case KxRM_TRANSFORM: return squadTransform(cl, obj, args);
    case KxFRHM_CAMERAINFO:
    case KxSURFM_CAMERAINFO: squadApply(cl, obj, static_cast<KxTagItem*>(args), false); return 1;
    case KxSURFM_GETHOLLOWNESS: return 1;
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: return squadHit(squadData(cl, obj), obj, method, p1, static_cast<KxRay*>(args));
    case KxSURFM_EVALUATESURFACEPOINT: return squadSurfacePoint(cl, obj, p1, args);
    case KxSURFM_INITPOSDATA:
    case KxSURFM_INITAXDATA:
    case KxSURFM_INITSHADOWDATA: return squadInitData(cl, obj, method, p2, args);
    case KxSURFM_EVALUATEDERIVATE: return squadDerivate(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return squadCogRad(cl, obj, p1, args);
    case KxFRBOCM_WRITETAG: return squadWriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return squadReadTag(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t squadInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}

} // namespace

KX_API int32_t KxRegisterSurfaceQuadClass(KxApp* app) {
    if (squadClass && KxClassFind(KxCLID_SQUAD) == squadClass) return 1;
    // The channel classes are registered before their channels are installed.
    if (!KxRegisterSurfClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterSurfaceHorizontalChannelClass(app) || !KxRegisterSurfaceVerticalChannelClass(app))
        return 0;
    int32_t coord = squadInstall(KxCLID_ASCCHANNEL), uv = squadInstall(KxCLID_LSCCHANNEL),
            normal = squadInstall(KxCLID_NORMALCHANNEL), hor = squadInstall(KxCLID_SURFHORCHANNEL),
            ver = squadInstall(KxCLID_SURFVERCHANNEL);
    if (!coord || !uv || !normal || !hor || !ver)
        KX_FAIL("kxsquad", 10, 0, "kxsquad: cannot install the ray sample channels");
    KxClass* cl = KxClassCreate(KxCLID_SURFACE, KxCLID_SQUAD, squadDispatcher, int32_t(sizeof(SQuadData)),
                                KxRCA_Name, "kxsquad", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &squadPosBase, KxSURFA_AxDataSize, &squadAxBase,
                    KxSURFA_ShadowDataSize, &squadShadowBase, KxSURFA_HitSize, &squadHitBase, KxSURFA_AxTrimFunc,
                    &squadAxTrim, KxSURFA_OrigTrimFunc, &squadOrigTrim, KxSURFA_TrimFunc, &squadTrim,
                    KxSURFA_DataOffset, &squadDataOffset, KxTAG_END);
    int32_t ax = squadAxBase + int32_t(3 * sizeof(double)), shadow = squadShadowBase + int32_t(sizeof(double));
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, ax > shadow ? ax : shadow, KxSURFA_MaxHitSize,
                    squadHitBase + int32_t(sizeof(SQuadCoords)), KxTAG_END);
    squadCoordIndex = coord;
    squadUvIndex = uv;
    squadNormalIndex = normal;
    squadHorIndex = hor;
    squadVerIndex = ver;
    squadClass = cl;
    return 1;
}
