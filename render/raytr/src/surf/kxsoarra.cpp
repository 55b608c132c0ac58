// kxsoarra: the particles a scan-line pass drew into a z-buffer, seen by the tracer as one surface.
#include <cmath>
#include <type_traits>

#include "../kxrtrelease.h"
#include "../kxrtshells.h"
#include "kx/kxzbuffe.h"
#include "kx/kxrtshellids.h"
#include "kxqdrint.h"

namespace {

struct SoarraData {
    KxVECTOR dir;
    KxVECTOR hor;
    KxVECTOR ver;
    double left, bottom, width, height;
    double colScale, rowScale;
    int32_t columns, rows;
    int32_t perspective;
    int32_t slotCount;  // per-thread rows of lastIds
    int32_t* lastIds;   // last accepted entry id per render thread
    KxZBFragment** lists; // columns x rows heads, row by row (owned by the z-buffer)
};
static_assert(std::is_trivially_copyable_v<SoarraData>, "instance data is copied byte-wise");

// The class's part of a hit record: the entry and, per ray, the parent and callback it stands in for.
struct SoarraHit {
    KxZBFragment* entry;
    void* parent;
    KxRayAcceptFunc accept;
};

constexpr int32_t soarraMinSlots = 64;
constexpr int32_t soarraNoId = -1;
constexpr uint32_t soarraParticleComplete = 702002; // particle render class: completes a sample

KxClass* soarraClass = nullptr;
bool soarraReady = false;
KxQdrBase soarraBase;
int32_t soarraHitOffset = 0; // own part of the hit record
int32_t soarraFadeIndex = 0;

inline SoarraData* soarraDataOf(void* obj) {
    return kxQdrData<SoarraData>(soarraClass, obj);
}
inline SoarraHit* soarraHitOf(KxRayHit* h) {
    return reinterpret_cast<SoarraHit*>(reinterpret_cast<char*>(h) + soarraHitOffset);
}

// Per-thread slot of the last hit id; rows are made for at least the engine's thread count.
inline int32_t* soarraLastId(SoarraData* d, uint32_t thread) {
    return d->lastIds ? &d->lastIds[thread % uint32_t(d->slotCount)] : nullptr;
}

bool soarraSizeSlots(SoarraData* d, int64_t wanted) {
    int32_t count = wanted > soarraMinSlots ? int32_t(wanted < 32767 ? wanted : 32767) : soarraMinSlots;
    if (d->lastIds && count <= d->slotCount) return true;
    auto* ids = static_cast<int32_t*>(KxAllocMem(uint64_t(count) * sizeof(int32_t), 0));
    if (!ids) KX_FAIL("kxsoarra", __LINE__, false, "kxsoarra: no memory for %d thread slots", count);
    for (int32_t i = 0; i < count; ++i)
        ids[i] = soarraNoId;
    KxFreeMem(d->lastIds);
    d->lastIds = ids;
    d->slotCount = count;
    return true;
}

// The parent of the object that drew an entry.
void* soarraEntryParent(const KxZBFragment* f) {
    void* parent = nullptr;
    auto* drawer = f->declaration ? reinterpret_cast<void*>(f->declaration->particle) : nullptr;
    if (drawer) KxGetAttrs(drawer, KxFRHA_Parent, &parent, KxTAG_END);
    return parent;
}

// Hands the drawing object's parent, kept in the ray's own hit record, to the tracer's callback.
intptr_t soarraAccept(void* surface, void*, KxRay* ray) {
    SoarraHit* h = soarraHitOf(ray->scratch);
    return h->accept ? h->accept(surface, h->parent, ray) : 1;
}

// Runs a trim function for an entry with the entry's parent; the surface itself is not written.
intptr_t soarraTrim(KxSurfTrimFunc trim, void* obj, KxRay* ray, KxZBFragment* f) {
    SoarraHit* h = soarraHitOf(ray->scratch);
    h->entry = f;
    h->parent = soarraEntryParent(f);
    h->accept = ray->accept;
    ray->accept = soarraAccept;
    intptr_t answer = trim(obj, soarraBase.dataOffset, ray);
    ray->accept = h->accept;
    return answer;
}

// ---- hit messages ----

int64_t soarraPixelHit(void* obj, KxRay* ray, KxSurfTrimFunc trim) {
    SoarraData* d = soarraDataOf(obj);
    if (!d->lists) return 0;
    double c = std::floor((ray->gridX - d->left) * d->colScale);
    double r = std::floor((ray->gridY - d->bottom) * d->rowScale);
    if (!(c >= 0 && c < d->columns && r >= 0 && r < d->rows)) return 0;
    for (KxZBFragment* f = d->lists[int64_t(c) + int64_t(r) * d->columns]; f; f = f->next) {
        ray->scratch->dist = f->depth;
        if (soarraTrim(trim, obj, ray, f) && ray->minDist < f->depth && f->depth < ray->best->dist) return 1;
    }
    return 0;
}

int64_t soarraProjectedHit(void* obj, KxRay* ray) {
    SoarraData* d = soarraDataOf(obj);
    if (!d->lists) return 0;
    const KxVECTOR& o = ray->origin;
    double half = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z) / 2;
    KxVECTOR p{o.x + half * ray->dir.x, o.y + half * ray->dir.y, o.z + half * ray->dir.z};
    double g = kxv::Dot(p, d->dir);
    if (!(g >= 1e-7)) return 0;
    double h = kxv::Dot(p, d->hor);
    double w = kxv::Dot(p, d->ver);
    if (d->perspective) {
        h /= g;
        w /= g;
    }
    double cx = (h - d->left) * d->colScale;
    double ry = (w - d->bottom) * d->rowScale;
    if (!(cx > -1 && cx < d->columns && ry > -1 && ry < d->rows)) return 0;
    auto column = int32_t(cx);
    auto row = int32_t(ry);
    double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    KxVECTOR e{p.x / len, p.y / len, p.z / len};
    int32_t* last = soarraLastId(d, ray->threadIndex);
    int32_t k = 0;
    for (KxZBFragment* f = d->lists[int64_t(column) + int64_t(row) * d->columns]; f; f = f->next, ++k) {
        KxVECTOR x{e.x * f->depth - o.x, e.y * f->depth - o.y, e.z * f->depth - o.z};
        double t = kxv::Dot(x, ray->dir);
        ray->scratch->dist = t;
        if (t < 1e-7) continue;
        if (!soarraTrim(soarraBase.trim, obj, ray, f) || !(t < ray->best->dist)) continue;
        int32_t id = ((column + row * d->columns) << 8) + k;
        if (ray->fromSurface == obj && last && *last == id) continue;
        if (last) *last = id;
        return 1;
    }
    return 0;
}

// ---- evaluation ----

bool soarraDecode(const KxZBFragment* f, int32_t i, double* out) {
    const auto* data = reinterpret_cast<const uint8_t*>(f + 1);
    switch (f->declaration->dataType) {
    case 1: *out = double(reinterpret_cast<const int32_t*>(data)[i]) / 65535.0; return true;
    case 2: *out = reinterpret_cast<const double*>(data)[i]; return true;
    case 3: *out = double(reinterpret_cast<const int16_t*>(data)[i]) / 4095.0; return true;
    case 4: *out = double(data[i]) / 255.0; return true;
    default: return false;
    }
}

inline double* soarraSlot(void* sample, int32_t offset) {
    if (!sample || offset <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + offset);
}

int64_t soarraEvaluate(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    KxZBFragment* f = ray && ray->best ? soarraHitOf(ray->best)->entry : nullptr;
    if (f && f->declaration && args) {
        const KxZBDeclaration* dc = f->declaration;
        double v = 0;
        if (double* fade = soarraSlot(args, soarraFadeIndex); fade && soarraDecode(f, 0, &v)) *fade = v;
        int32_t at = 1;
        for (int32_t i = 0; i < dc->channelCount && dc->ids && dc->subCounts; ++i) {
            double* slot = soarraSlot(args, uint16_t(dc->ids[i]));
            for (int32_t s = 0; s < dc->subCounts[i]; ++s, ++at)
                if (slot && soarraDecode(f, at, &v)) slot[s] = v;
        }
        if (dc->particle)
            KxSendMsgA3(reinterpret_cast<void*>(dc->particle), soarraParticleComplete, 0, 0, args);
    }
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

// ---- attributes ----

void soarraTakeZBuffer(SoarraData* d, void* zb) {
    int32_t w = 0, h = 0;
    KxZBFragment** lists = nullptr;
    if (zb) KxGetAttrs(zb, KxZBA_Width, &w, KxZBA_Height, &h, KxZBA_Fragments, &lists, KxTAG_END);
    bool ok = lists && w > 0 && h > 0;
    d->columns = ok ? w : 0;
    d->rows = ok ? h : 0;
    d->lists = ok ? lists : nullptr;
}

// Applies the own tags; others go to the superclass when asked. Answers the last tag taken there.
int64_t soarraApply(KxClass* cl, void* obj, KxTagItem* tags, bool inherit) {
    SoarraData* d = soarraDataOf(obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        auto* dbl = reinterpret_cast<const double*>(item->value);
        switch (item->tag) {
        case KxFRHA_Hor: if (vec) d->hor = *vec; break;
        case KxFRHA_Ver: if (vec) d->ver = *vec; break;
        case KxFRHA_Dir: if (vec) d->dir = *vec; break;
        case KxFRHA_Projection: d->perspective = item->value == 0 ? 1 : 0; break;
        case KxSURFA_ViewX: if (dbl) d->left = *dbl; break;
        case KxSURFA_ViewY: if (dbl) d->bottom = *dbl; break;
        case KxSURFA_ViewW: if (dbl) d->width = *dbl; break;
        case KxSURFA_ViewH: if (dbl) d->height = *dbl; break;
        case KxSOARRA_ZBuffer: soarraTakeZBuffer(d, reinterpret_cast<void*>(item->value)); break;
        case KxFRSURFA_CacheIndexCount:
            soarraSizeSlots(d, item->value & 0xffff);
            if (inherit && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        default:
            if (inherit && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (d->width != 0) d->colScale = d->columns * 0.99999999 / d->width;
    if (d->height != 0) d->rowScale = d->rows * 0.99999999 / d->height;
    return result;
}

int64_t soarraCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    SoarraData* d = soarraDataOf(created);
    d->dir = {1, 0, 0};
    auto* tags = static_cast<KxTagItem*>(args);
    if (!soarraSizeSlots(d, tags ? KxTagVal(tags, KxFRSURFA_CacheIndexCount, 0) & 0xffff : 0)) {
        kxRtDeleteCreated(created, p1);
        return 0;
    }
    soarraApply(cl, created, tags, false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t soarraDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SoarraData* d = soarraDataOf(obj);
    KxFreeMem(d->lastIds);
    d->lastIds = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t soarraGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSURFA_Radius:
            if (item->value) *reinterpret_cast<double*>(item->value) = 1e10;
            break;
        case KxSURFA_Cog:
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = {0, 0, 0};
            break;
        case KxSURFA_Complexity:
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 1;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t soarraGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxSURFA_HitSize) {
            if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = soarraHitOffset + int32_t(sizeof(SoarraHit));
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t soarraTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args) {
        SoarraData* d = soarraDataOf(obj);
        const auto* m = static_cast<const KxMATRIX*>(args);
        KxMxFTransformL(&d->dir, m);
        KxMxFTransformL(&d->hor, m);
        KxMxFTransformL(&d->ver, m);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t soarraCogRad(void* obj, int64_t p1, KxMsgArgs args) {
    if (p1) *reinterpret_cast<double*>(p1) = 1e10;
    if (args) *static_cast<KxVECTOR*>(args) = {0, 0, 0};
    return reinterpret_cast<intptr_t>(obj);
}

int64_t soarraDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxRM_CREATE: return soarraCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return soarraDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return soarraApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return soarraGet(cl, obj, args);
    case KxRM_GETCLATTR: return soarraGetClassAttr(cl, obj, args);
    case KxRM_TRANSFORM: return soarraTransform(cl, obj, p1, p2, args);
    case KxFRHM_CAMERAINFO:
    case KxSURFM_CAMERAINFO: soarraApply(cl, obj, static_cast<KxTagItem*>(args), false); return 1;
    case KxSURFM_GETHOLLOWNESS: return 1;
    case KxSURFM_INITPOSDATA:
    case KxSURFM_INITAXDATA:
        if (p2) reinterpret_cast<KxSurfViewData*>(p2)->minDist = 0;
        return 1;
    case KxSURFM_GETCOGRAD: return soarraCogRad(obj, p1, args);
    case KxSURFM_RAYHITOPT: return soarraPixelHit(obj, ray, soarraBase.origTrim);
    case KxSURFM_AXHITOPT: return soarraPixelHit(obj, ray, soarraBase.axTrim);
    case KxSURFM_RAYHIT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: return soarraProjectedHit(obj, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return soarraEvaluate(cl, obj, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// The one registration of the object array; the engine and Scan Line reach it through their own.
int32_t KxRegisterSurfaceObjectArrayClass(KxApp* app) {
    if (soarraReady && KxClassFind(KxCLID_SOBJARRAY) == soarraClass) return 1;
    soarraReady = false;
    if (!KxRegisterSurfClass(app) || !KxRegisterFadeChannelClass(app) || !KxRegisterRaySampleClass(app)) return 0;
    soarraFadeIndex = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                               KxArgWord(KxCLID_FADECHANNEL)));
    if (!soarraFadeIndex) KX_FAIL("kxsoarra", __LINE__, 0, "kxsoarra: cannot install the fade channel");
    soarraClass = kxQdrClass(KxCLID_SOBJARRAY, "kxsoarra", soarraDispatcher, kxQdrOwnSize<SoarraData>());
    if (!soarraClass || !kxQdrFetchBase(&soarraBase)) return 0;
    soarraClass->version = 1;
    soarraHitOffset = (soarraBase.hitSize + 7) & ~7;
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, soarraHitOffset + int32_t(sizeof(SoarraHit)), KxTAG_END);
    soarraReady = true;
    return 1;
}
