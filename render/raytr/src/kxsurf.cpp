// "Raytrace Surface": base of every ray-traced surface: bounding sphere and screen mask, trims and the
// acceptance test every candidate hit passes, flags, view data defaults, derivatives and per-thread caches.
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kx/kxfrio.h"
#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"

namespace {

KxClass* surfClass = nullptr;
int32_t surfDataOffset = 0; // where the data starts: 8-byte aligned (KxSURFA_DataOffset)

// Class statics, reset at every registration.
uint32_t* surfCacheTable = nullptr;
int32_t surfCacheCount = 1; // index 0 is never used
int32_t surfCacheRoom = 0;
int32_t surfCacheGeneration = 0;
int32_t surfRenderClass = 0;
int32_t surfMaxMaskPoints = 0;
int32_t surfMaxViewDataSize = int32_t(sizeof(KxSurfViewData));
int32_t surfMaxHitSize = int32_t(sizeof(KxRayHit));
double surfDerivationAccuracy = 1e-8;
int32_t surfNormalIndex = 0;
int32_t surfAscIndex = 0;

constexpr double surfUnbounded = 1e10; // radius of a surface that knows no bounds
constexpr double surfNoMask = 1e9;     // from this radius on there is no box mask
constexpr int64_t surfMaxStreamMask = 1 << 20;

KxClassSetting surfSettingTable[] = {
    {"DerivationAccuracy", KxSURFA_DerivationAccuracy, KxTID_FLOAT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Masks read from a stream, with their own counts, so that creation copies no more than they hold.
std::mutex surfStreamMaskLock;
std::unordered_map<const void*, int32_t> surfStreamMasks;

inline KxSurfData* surfDataOf(void* obj) {
    return KxSurfDataOf(obj, surfDataOffset);
}
inline void* surfPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}
inline int64_t surfWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline KxVECTOR* surfChannelVec(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample) + index);
}
void* surfAlloc(KxAllocator* a, uint64_t size, int32_t flags) {
    return a && a->alloc ? a->alloc(a->userData, size, flags, a) : KxAllocMem(size, flags);
}
inline uint32_t surfClassId(void* obj) {
    return static_cast<KxObjectHeader*>(obj)->clid;
}
template <class T> inline void surfStore(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

// ---- trim test and acceptance ----

intptr_t surfTrimAccept(void* obj, int32_t off, KxRay* ray) {
    KxSurfData* d = KxSurfDataOf(obj, off);
    KxRayHit* h = ray->scratch;
    auto context = surfWord(ray->context);
    if (d->trim && !KxSendMsgA3(d->trim, KxFROM_ISINSIDE, context, 0, &h->point)) return 0;
    if (d->uvTrim) {
        bool inside = KxSendMsgA3(d->uvTrim, KxFROM_ISINSIDE, context, 0, &h->uv) != 0;
        bool inverted = (d->flags & KxSURFF_INVERTUVTRIM) != 0;
        if (inside == inverted) return 0;
    }
    // Without a callback every candidate that passes the trims is accepted.
    return ray->accept ? ray->accept(obj, d->parent, ray) : 1;
}

// ---- bounding sphere and mask ----

// Centre and radius from the own mask; false without one.
bool surfMaskSphere(KxSurfData* d, KxVECTOR* centre, double* radius) {
    if (!d->maskPoints || d->maskCount <= 0) return false;
    VAverage(centre, d->maskCount, d->maskPoints);
    *radius = VRadius(centre, d->maskPoints, d->maskCount);
    return true;
}

int64_t surfGetCogRad(void* obj, int64_t p1, KxMsgArgs args) {
    KxSurfData* d = surfDataOf(obj);
    KxVECTOR centre{};
    double radius = 0;
    if (surfMaskSphere(d, &centre, &radius)) {
        surfStore<double>(p1, radius);
        if (args) *static_cast<KxVECTOR*>(args) = centre;
        return surfWord(obj);
    }
    KxVECTOR* out = static_cast<KxVECTOR*>(args);
    KxTagItem tags[] = {{KxSURFA_Radius, 0, p1}, {KxSURFA_Cog, 0, surfWord(out)}, {KxTAG_END, 0, 0}};
    // GET answers 0 when every tag was understood.
    return KxGetAttrsA(obj, tags) == 0 ? surfWord(obj) : 0;
}

// GET KxSURFA_Mask: the own mask, else the box around the bounding sphere into the caller's buffer.
void surfGetMask(void* obj, KxSurfData* d, int64_t address) {
    if (!address) return;
    auto** out = reinterpret_cast<KxVECTOR**>(address);
    if (d->maskPoints) {
        *out = d->maskPoints;
        return;
    }
    KxVECTOR centre{};
    double radius = surfUnbounded;
    KxGetAttrs(obj, KxSURFA_Cog, &centre, KxSURFA_Radius, &radius, KxTAG_END);
    if (radius >= surfNoMask || !*out) {
        *out = nullptr;
        return;
    }
    KxVECTOR h1{radius, 0, 0}, h2{0, radius, 0}, h3{0, 0, radius};
    KxBoxMidMask(&centre, &h1, &h2, &h3, *out);
}

// ---- creation, attributes ----

void surfSetFlag(KxSurfData* d, uint8_t bit, int64_t on) {
    d->flags = uint8_t(on ? d->flags | bit : d->flags & ~bit);
}

// Flag bit of a render hierarchy flag tag, 0 for others.
uint8_t surfHobFlag(uint32_t tag) {
    switch (tag) {
    case KxFRHA_CameraInvisible: return KxSURFF_CAMERAINVISIBLE;
    case KxFRHA_ReflectionInvisible: return KxSURFF_REFLECTIONINVISIBLE;
    case KxFRHA_ShadowInvisible: return KxSURFF_SHADOWINVISIBLE;
    case KxFRHA_NoShadows: return KxSURFF_NOSHADOWS;
    case KxFRHA_NoPhotons: return KxSURFF_NOPHOTONS;
    default: return 0;
    }
}

// Applies the tags; initial (creation) does not pass unknown tags on again.
int64_t surfSet(KxClass* cl, void* obj, KxMsgArgs args, bool initial) {
    KxSurfData* d = surfDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        if (uint8_t bit = surfHobFlag(item->tag)) {
            surfSetFlag(d, bit, v);
            continue;
        }
        switch (item->tag) {
        case KxSURFA_Mask:
        case KxSURFA_MaskPoints: continue;
        case KxSURFA_Parent:
        case KxFRHA_Parent: d->parent = surfPtr(v); continue;
        case KxSURFA_Trim: d->trim = surfPtr(v); continue;
        case KxSURFA_InvertUVTrim: surfSetFlag(d, KxSURFF_INVERTUVTRIM, v); continue;
        case KxSURFA_TrimOperation: d->trimOp = uint8_t(v); continue;
        case KxSURFA_InvertNormal: surfSetFlag(d, KxSURFF_INVERTNORMAL, v); continue;
        default: break;
        }
        if (item->tag >= KxSURFA_ViewX && item->tag <= 406525) continue;
        if (initial) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = surfWord(item);
    }
    return result;
}

int64_t surfGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSurfData* d = surfDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        if (uint8_t bit = surfHobFlag(item->tag)) {
            surfStore<int32_t>(a, (d->flags & bit) ? 1 : 0);
            continue;
        }
        switch (item->tag) {
        case KxSURFA_Radius:
        case KxSURFA_Cog: {
            KxVECTOR centre{};
            double radius = surfUnbounded;
            surfMaskSphere(d, &centre, &radius);
            if (item->tag == KxSURFA_Radius)
                surfStore<double>(a, radius);
            else
                surfStore<KxVECTOR>(a, centre);
            continue;
        }
        case KxSURFA_Mask: surfGetMask(obj, d, a); continue;
        case KxSURFA_MaskPoints: surfStore<int32_t>(a, d->maskCount); continue;
        case KxSURFA_Parent:
        case KxFRHA_Parent: surfStore<void*>(a, d->parent); continue;
        case KxSURFA_Trim: surfStore<void*>(a, d->trim); continue;
        case KxSURFA_InvertNormal: surfStore<int32_t>(a, d->flags & KxSURFF_INVERTNORMAL); continue;
        case KxSURFA_Complexity: surfStore<int32_t>(a, 2); continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = surfWord(item);
    }
    return result;
}

// Copies the creation mask; a mask read from a stream gives no more points than it holds.
bool surfCopyMask(KxSurfData* d, KxAllocator* alloc, KxTagItem* tags) {
    auto* points = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSURFA_Mask, 0));
    int64_t count = KxTagVal(tags, KxSURFA_MaskPoints, 0);
    if (points) {
        std::lock_guard<std::mutex> lock(surfStreamMaskLock);
        auto it = surfStreamMasks.find(points);
        if (it != surfStreamMasks.end()) {
            if (count > it->second) count = it->second;
            surfStreamMasks.erase(it);
        }
    }
    d->maskPoints = nullptr;
    d->maskCount = 8;
    if (!points || count <= 0) return true;
    if (count > INT16_MAX) KX_FAIL("kxsurf", 1, false, "Too many mask points: %lld", (long long)count);
    auto* copy = static_cast<KxVECTOR*>(surfAlloc(alloc, uint64_t(count) * sizeof(KxVECTOR), 0));
    if (!copy) return false;
    std::memcpy(copy, points, size_t(count) * sizeof(KxVECTOR));
    d->maskPoints = copy;
    d->maskCount = int16_t(count);
    d->ownMask = alloc && alloc->alloc ? 0 : 1;
    if (count > surfMaxMaskPoints) surfMaxMaskPoints = int32_t(count);
    return true;
}

int64_t surfCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = surfPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxSurfData* d = surfDataOf(created);
    d->trimOp = 0;
    auto* tags = static_cast<KxTagItem*>(args);
    if (!surfCopyMask(d, static_cast<KxAllocator*>(surfPtr(p1)), tags)) {
        if (!p1) KxObjectDelete(created); // an allocator's object goes with the allocator
        return 0;
    }
    surfSet(cl, created, args, true);
    return surfWord(created);
}

int64_t surfDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSurfData* d = surfDataOf(obj);
    if (d->ownMask) KxFreeMem(d->maskPoints);
    d->maskPoints = nullptr;
    d->ownMask = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- class attributes ----

int64_t surfSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto v = int32_t(item->value);
        switch (item->tag) {
        case KxSURFA_CacheGeneration:
            if (v > surfCacheGeneration) surfCacheGeneration = v;
            continue;
        case KxSURFA_MaxMaskPoints:
            if (v > surfMaxMaskPoints) surfMaxMaskPoints = v;
            continue;
        case KxSURFA_MaxViewDataSize:
            if (v > surfMaxViewDataSize) surfMaxViewDataSize = v;
            continue;
        case KxSURFA_MaxHitSize:
            if (v > surfMaxHitSize) surfMaxHitSize = v;
            continue;
        case KxSURFA_DerivationAccuracy:
            if (item->value) surfDerivationAccuracy = *reinterpret_cast<const double*>(item->value);
            continue;
        case KxFRSURFA_RenderClass: surfRenderClass = v; continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = surfWord(item);
    }
    return result;
}

int64_t surfGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxSURFA_CacheGeneration: surfStore<int32_t>(a, surfCacheGeneration); continue;
        case KxSURFA_PosDataSize:
        case KxSURFA_AxDataSize:
        case KxSURFA_ShadowDataSize: surfStore<int32_t>(a, int32_t(sizeof(KxSurfViewData))); continue;
        case KxSURFA_HitSize: surfStore<int32_t>(a, int32_t(sizeof(KxRayHit))); continue;
        case KxSURFA_AxTrimFunc: surfStore<KxSurfTrimFunc>(a, KxSurfAxTrimHit); continue;
        case KxSURFA_OrigTrimFunc: surfStore<KxSurfTrimFunc>(a, KxSurfOrigTrimHit); continue;
        case KxSURFA_TrimFunc: surfStore<KxSurfTrimFunc>(a, KxSurfTrimHit); continue;
        case KxSURFA_DataOffset: surfStore<int32_t>(a, surfDataOffset); continue;
        case KxSURFA_MaxMaskPoints: surfStore<int32_t>(a, surfMaxMaskPoints); continue;
        case KxSURFA_MaxViewDataSize: surfStore<int32_t>(a, surfMaxViewDataSize); continue;
        case KxSURFA_MaxHitSize: surfStore<int32_t>(a, surfMaxHitSize); continue;
        case KxSURFA_DerivationAccuracy: surfStore<double>(a, surfDerivationAccuracy); continue;
        case KxFRSURFA_RenderClass: surfStore<int32_t>(a, surfRenderClass); continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = surfWord(item);
    }
    return result;
}

void surfResetStatics() {
    KxFreeMem(surfCacheTable);
    surfCacheTable = nullptr;
    surfCacheCount = 1;
    surfCacheRoom = 0;
    surfCacheGeneration = 0;
    surfRenderClass = 0;
    surfMaxMaskPoints = 0;
    surfMaxViewDataSize = int32_t(sizeof(KxSurfViewData));
    surfMaxHitSize = int32_t(sizeof(KxRayHit));
    surfDerivationAccuracy = 1e-8;
    std::lock_guard<std::mutex> lock(surfStreamMaskLock);
    surfStreamMasks.clear();
}

int64_t surfClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == surfClass) {
        surfResetStatics();
        surfClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- render hierarchy ----

int64_t surfTransform(void* obj, KxMsgArgs args) {
    KxSurfData* d = surfDataOf(obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (d->trim) KxSendMsgA3(d->trim, KxRM_TRANSFORM, 0, 0, args);
    if (m)
        for (int32_t i = 0; i < d->maskCount && d->maskPoints; i++) KxMxFTransform(&d->maskPoints[i], m);
    return 1;
}

// A level of the given type holding first and then second; null on failure.
void* surfCombine(int64_t p1, int32_t type, void* first, void* second) {
    KxTagItem tags[] = {{KxFRLA_Type, 0, type}, {KxTAG_END, 0, 0}};
    void* level = KxAltObjectCreateA2(KxCLID_FRLEVEL, p1, 0, tags);
    if (!level) return nullptr;
    if (!KxSendMsgA3(level, KxFRHM_ADDOBJECT, p1, 0, first) || !KxSendMsgA3(level, KxFRHM_ADDOBJECT, p1, 0, second))
        return nullptr;
    return level;
}

// Puts an object into a trim slot, combining with what is there.
bool surfStoreTrim(void** slot, int64_t p1, int32_t type, void* trim) {
    if (!*slot) {
        *slot = trim;
        return true;
    }
    void* level = surfCombine(p1, type, *slot, trim);
    if (!level) return false;
    *slot = level;
    return true;
}

int64_t surfAddObject(void* obj, int64_t p1, KxMsgArgs args) {
    if (!args) return 0;
    return surfStoreTrim(&surfDataOf(obj)->trim, p1, 1, args) ? 1 : 0;
}

int64_t surfBoolOp(void* obj, int64_t p2) {
    KxSurfData* d = surfDataOf(obj);
    auto f = uint32_t(p2);
    uint8_t bits = 0;
    if (f & KxBOOLF_HOLLOW) bits |= KxSURFF_HOLLOW;
    if (f & KxBOOLF_CAMERAINVISIBLE) bits |= KxSURFF_CAMERAINVISIBLE;
    if (f & KxBOOLF_REFLECTIONINVISIBLE) bits |= KxSURFF_REFLECTIONINVISIBLE;
    if (f & KxBOOLF_SHADOWINVISIBLE) bits |= KxSURFF_SHADOWINVISIBLE;
    if (f & KxBOOLF_NOSHADOWS) bits |= KxSURFF_NOSHADOWS;
    if (f & KxBOOLF_NOPHOTONS) bits |= KxSURFF_NOPHOTONS;
    d->flags |= bits;
    return 1;
}

// The UV box of the trim sticks out of the surface's parameter range.
bool surfBoxSticksOut(void* obj, int64_t dims, const KxVECTOR* bmin, const KxVECTOR* bmax) {
    if (!bmin || !bmax) return false;
    double minU = 0, maxU = 1, minV = 0, maxV = 1;
    KxGetAttrs(obj, KxFRSURFA_MinU, &minU, KxFRSURFA_MaxU, &maxU, KxFRSURFA_MinV, &minV, KxFRSURFA_MaxV, &maxV,
               KxTAG_END);
    if ((dims & 1) && (minU > bmin->x || bmax->x > maxU)) return true;
    if ((dims & 2) && (minV > bmin->y || bmax->y > maxV)) return true;
    return false;
}

int64_t surfAddTrim(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSurfData* d = surfDataOf(obj);
    auto* tags = static_cast<KxTagItem*>(args);
    void* trim = surfPtr(p2);
    if (!trim) return 0;
    int64_t uv = tags ? KxTagVal(tags, KxFRHA_UVTrim, 0) : 0;
    int64_t invert = tags ? KxTagVal(tags, KxFROA_Invert, 0) : 0;
    int64_t copy = tags ? KxTagVal(tags, KxFRHA_MakeTrimCopy, 0) : 0;
    bool replaced = false;
    if (uv) {
        int64_t dims = KxTagVal(tags, KxFRHA_OptimizeDimensions, 0);
        auto* bmin = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFRHA_BBoxMin, 0));
        auto* bmax = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFRHA_BBoxMax, 0));
        if (dims) {
            if (!invert) {
                int32_t own = 0;
                KxGetAttrs(trim, KxFROA_Invert, &own, KxTAG_END);
                invert = own;
            }
            if (surfBoxSticksOut(obj, dims, bmin, bmax)) {
                KxTagItem vtags[] = {{KxFROA_Invert, 0, invert ? 1 : 0}, {KxTAG_END, 0, 0}};
                trim = KxAltObjectCreateA2(KxCLID_VEMPTY, p1, 0, vtags);
                if (!trim) return 0;
                replaced = true;
            }
        }
    }
    if (!replaced && copy) {
        trim = surfPtr(KxSendMsgA3(trim, KxFROM_TRIMCOPY, p1, 0, trim));
        if (!trim) return 0;
    }
    if (invert) KxSetAttrs(trim, KxFROA_Invert, 1, KxTAG_END);
    if (!uv) return surfStoreTrim(&d->trim, p1, 1, trim) ? 1 : 0;
    int32_t type = d->trimOp == 0 ? 2 : d->trimOp == 1 ? 1 : 0;
    return surfStoreTrim(&d->uvTrim, p1, type, trim) ? 1 : 0;
}

// ---- view data, evaluation ----

int64_t surfQueryData(void* obj, uint32_t sizeTag) {
    int32_t size = 0;
    KxGetClassAttrs(surfClassId(obj), sizeTag, &size, KxTAG_END);
    return size;
}

int64_t surfInitData(void* obj, uint32_t method, int64_t p2, KxMsgArgs args) {
    auto* data = static_cast<KxSurfViewData*>(surfPtr(p2));
    if (!data) return 1;
    KxVECTOR cog{};
    double radius = surfUnbounded;
    if (!KxSendMsgA3(obj, KxSURFM_GETCOGRAD, surfWord(&radius), 0, &cog)) return 1;
    double d;
    if (method == KxSURFM_INITPOSDATA) {
        d = std::sqrt(cog.x * cog.x + cog.y * cog.y + cog.z * cog.z) - radius;
    } else if (method == KxSURFM_INITAXDATA) {
        d = cog.z - radius;
    } else {
        auto* light = args ? reinterpret_cast<const KxVECTOR*>(
                                 KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0))
                           : nullptr;
        if (!light) return 1;
        d = VDist(&cog, light) - radius;
    }
    if (d > data->minDist) data->minDist = d;
    return 1;
}

int64_t surfEvaluatePoint(void* obj, KxMsgArgs args) {
    if (surfDataOf(obj)->flags & KxSURFF_INVERTNORMAL) {
        if (KxVECTOR* n = surfChannelVec(args, surfNormalIndex)) {
            n->x = -n->x;
            n->y = -n->y;
            n->z = -n->z;
        }
    }
    return 1;
}

int64_t surfEvaluateUV(KxMsgArgs args) {
    if (args) *static_cast<KxVECTOR*>(args) = KxVECTOR{0, 0, 0};
    return 1;
}

int64_t surfEvaluateDerivate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = static_cast<KxRay*>(surfPtr(p1));
    KxVECTOR* n = surfChannelVec(surfPtr(p2), surfNormalIndex);
    KxVECTOR* c1 = surfChannelVec(surfPtr(p2), surfAscIndex);
    KxVECTOR* c2 = surfChannelVec(args, surfAscIndex);
    if (!ray || !n || !c1 || !c2) return surfWord(obj);
    double h = ray->deriveStep;
    KxVECTOR t{h, 0, 0};
    if (std::fabs(n->x) > h || std::fabs(n->z) > h) {
        double s = std::sqrt(n->x * n->x + n->z * n->z);
        t = {n->z * h / s, 0, -n->x * h / s};
    }
    KxVECTOR b;
    VCross(&b, n, &t);
    c1->x += t.x;
    c1->y += t.y;
    c1->z += t.z;
    c2->x += b.x;
    c2->y += b.y;
    c2->z += b.z;
    return surfWord(obj);
}

// ---- caches ----

int64_t surfRegisterCacheClass(KxMsgArgs args) {
    auto clid = uint32_t(reinterpret_cast<intptr_t>(args));
    if (surfCacheCount >= surfCacheRoom) {
        int32_t room = surfCacheRoom + 10;
        auto* table = static_cast<uint32_t*>(KxAllocMem(uint64_t(room) * sizeof(uint32_t), KxMEMF_CLEAR));
        if (!table) return 0;
        if (surfCacheTable) std::memcpy(table, surfCacheTable, size_t(surfCacheRoom) * sizeof(uint32_t));
        KxFreeMem(surfCacheTable);
        surfCacheTable = table;
        surfCacheRoom = room;
    }
    surfCacheTable[surfCacheCount] = clid;
    return surfCacheCount++;
}

int64_t surfCreateCache(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* alloc = reinterpret_cast<KxAllocator*>(tags ? KxTagVal(tags, KxSURFA_Allocator, 0) : 0);
    int32_t count = surfCacheCount < 1 ? 1 : surfCacheCount;
    auto** caches = static_cast<void**>(surfAlloc(alloc, uint64_t(count) * sizeof(void*), KxMEMF_CLEAR));
    if (!caches) return 0;
    if (count < 2) return surfWord(caches);
    for (int32_t i = 1; i < count; i++) {
        caches[i] = surfPtr(KxSendClassMsgA3(surfCacheTable[i], KxSURFCM_ALLOCCACHE, p1, p2, args));
        if (!caches[i]) return 0;
    }
    return surfWord(caches);
}

int64_t surfEachCache(uint32_t method, int64_t p1, KxMsgArgs args) {
    auto** caches = static_cast<void**>(args);
    if (!caches) return 0;
    for (int32_t i = 1; i < surfCacheCount; i++) KxSendClassMsgA3(surfCacheTable[i], method, p1, 0, caches[i]);
    return 0;
}

// ---- tag stream ----

int64_t surfTyped(uint32_t method, int64_t stream, int64_t p2, KxTagItem* item) {
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, method, stream, p2, item);
}

int64_t surfWriteTag(int64_t stream, int64_t list, KxTagItem* item) {
    void* f = surfPtr(stream);
    switch (item->tag) {
    case KxSURFA_Radius:
        if (!item->value) return 0;
        return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(item->tag)) &&
               KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, surfPtr(item->value));
    case KxSURFA_Mask: {
        int64_t count = list ? KxTagVal(reinterpret_cast<KxTagItem*>(list), KxSURFA_MaskPoints, 0) : 0;
        auto* points = static_cast<const KxVECTOR*>(surfPtr(item->value));
        if (count <= 0 || !points) return 1;
        {
            // A mask read from a stream is written with no more points than it holds.
            std::lock_guard<std::mutex> lock(surfStreamMaskLock);
            auto it = surfStreamMasks.find(points);
            if (it != surfStreamMasks.end() && count > it->second) count = it->second;
        }
        if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(item->tag)) ||
            !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(count)))
            return 0;
        for (int64_t i = 0; i < count; i++)
            if (!KxVectorWrite(&points[i], f)) return 0;
        return 1;
    }
    case KxSURFA_MaskPoints:
    case KxSURFA_TrimOperation:
        return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(item->tag)) &&
               KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(item->value));
    case KxSURFA_Cog:
        if (!item->value) return 0;
        return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(item->tag)) &&
               KxVectorWrite(static_cast<const KxVECTOR*>(surfPtr(item->value)), f);
    default: return surfTyped(KxFRBOCM_WRITEBOOLEANTAG, stream, 0, item);
    }
}

int64_t surfReadTag(int64_t stream, int64_t p2, KxTagItem* item) {
    void* f = surfPtr(stream);
    auto* alloc = static_cast<KxAllocator*>(surfPtr(p2));
    bool own = !(alloc && alloc->alloc);
    switch (item->tag) {
    case KxSURFA_Radius: {
        auto* v = static_cast<double*>(surfAlloc(alloc, sizeof(double), 0));
        if (!v) return 0;
        item->value = surfWord(v);
        return KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, v) ? 1 : 0;
    }
    case KxSURFA_Mask: {
        int64_t count = 0;
        if (!KxReadLong(f, &count)) return 0;
        if (count <= 0 || count > surfMaxStreamMask)
            KX_FAIL("kxsurf", 2, 0, "Bad mask point count %lld", (long long)count);
        auto* v = static_cast<KxVECTOR*>(surfAlloc(alloc, uint64_t(count) * sizeof(KxVECTOR), 0));
        if (!v) return 0;
        for (int64_t i = 0; i < count; i++)
            if (!KxVectorRead(&v[i], f)) {
                if (own) KxFreeMem(v);
                return 0;
            }
        item->value = surfWord(v);
        std::lock_guard<std::mutex> lock(surfStreamMaskLock);
        surfStreamMasks[v] = int32_t(count);
        return 1;
    }
    case KxSURFA_MaskPoints:
    case KxSURFA_TrimOperation: return KxReadLong(f, &item->value);
    case KxSURFA_Cog: {
        auto* v = static_cast<KxVECTOR*>(surfAlloc(alloc, sizeof(KxVECTOR), 0));
        if (!v) return 0;
        item->value = surfWord(v);
        return KxVectorRead(v, f) ? 1 : 0;
    }
    default: return surfTyped(KxFRBOCM_READBOOLEANTAG, stream, p2, item);
    }
}

int64_t surfTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool own = item && (item->tag == KxSURFA_Radius || item->tag == KxSURFA_Mask ||
                        item->tag == KxSURFA_MaskPoints || item->tag == KxSURFA_TrimOperation ||
                        item->tag == KxSURFA_Cog || item->tag == KxSURFA_InvertNormal);
    if (!own) return KxInheritA3(cl, obj, method, p1, p2, args);
    return method == KxFRBOCM_WRITETAG ? surfWriteTag(p1, p2, item) : surfReadTag(p1, p2, item);
}

int64_t surfDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return surfCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return surfDelete(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return surfSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return surfGetClassAttr(cl, obj, args);
    case KxRM_SET: return surfSet(cl, obj, args, false);
    case KxRM_GET: return surfGet(cl, obj, args);
    case KxRM_TRANSFORM: return surfTransform(obj, args);
    case KxRCM_CLASSFREE: return surfClassFree(cl, obj, p1, p2, args);
    case KxFRHM_ADDOBJECT: return surfAddObject(obj, p1, args);
    case KxFRHM_BOOLOP: return surfBoolOp(obj, p2);
    case KxFRHM_ADDTRIM: return surfAddTrim(obj, p1, p2, args);
    case KxFRHM_CAMERAINFO:
    case KxFRHM_FORCECONCAVE: return 1;
    case KxFRSURFM_ISRENDERCLASS: return int32_t(reinterpret_cast<intptr_t>(args)) == surfRenderClass ? 1 : 0;
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return surfTagStream(cl, obj, method, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return surfWord(obj);
    case KxSURFM_TRIM:
    case KxSURFM_ORIGTRIM: return KxSurfTrimHit(obj, surfDataOffset, static_cast<KxRay*>(args));
    case KxSURFM_AXTRIM: return KxSurfAxTrimHit(obj, surfDataOffset, static_cast<KxRay*>(args));
    case KxSURFM_EVALUATESURFACEPOINT: return surfEvaluatePoint(obj, args);
    case KxSURFM_EVALUATEUV: return surfEvaluateUV(args);
    case KxSURFM_QUERYPOSDATA: return surfQueryData(obj, KxSURFA_PosDataSize);
    case KxSURFM_QUERYAXDATA: return surfQueryData(obj, KxSURFA_AxDataSize);
    case KxSURFM_QUERYSHADOWDATA: return surfQueryData(obj, KxSURFA_ShadowDataSize);
    case KxSURFM_INITPOSDATA:
    case KxSURFM_INITAXDATA:
    case KxSURFM_INITSHADOWDATA: return surfInitData(obj, method, p2, args);
    case KxSURFCM_REGISTERCACHECLASS: return surfRegisterCacheClass(args);
    case KxSURFCM_CREATECACHE: return surfCreateCache(p1, p2, args);
    case KxSURFCM_DELETECACHE: return surfEachCache(KxSURFCM_FREECACHE, 0, args);
    case KxSURFCM_RESETCACHE: return surfEachCache(KxSURFCM_INITCACHE, p1, args);
    case KxSURFCM_ALLOCCACHE:
    case KxSURFCM_FREECACHE:
    case KxSURFCM_INITCACHE: return 1;
    case KxSURFM_GETHOLLOWNESS: return surfDataOf(obj)->flags & KxSURFF_HOLLOW;
    case KxSURFCM_INCREASECACHE: surfCacheGeneration++; return surfWord(cl);
    case KxSURFM_EVALUATEDERIVATE: return surfEvaluateDerivate(obj, p1, p2, args);
    case KxSURFM_NOSHADOWS: return surfDataOf(obj)->flags & KxSURFF_NOSHADOWS;
    case KxSURFM_GETEXTFLAGS: return surfDataOf(obj)->extFlags;
    case KxSURFM_SETEXTFLAGS: surfDataOf(obj)->extFlags = uint16_t(reinterpret_cast<intptr_t>(args)); return 1;
    case KxSURFM_GETEXTOFFSET: return surfDataOf(obj)->extOffset;
    case KxSURFM_SETEXTOFFSET:
        surfDataOf(obj)->extOffset = uint16_t(reinterpret_cast<intptr_t>(args));
        return surfWord(obj);
    case KxSURFM_CAMERAINFO: return 1;
    case KxSURFM_GETCOGRAD: return surfGetCogRad(obj, p1, args);
    case KxSURFM_GETFLAGS: return surfDataOf(obj)->flags;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// ---- trim functions ----

KX_API intptr_t KxSurfTrimHit(void* obj, int32_t off, KxRay* ray) {
    KxRayHit* h = ray->scratch;
    h->point = {ray->origin.x + h->dist * ray->dir.x, ray->origin.y + h->dist * ray->dir.y,
                ray->origin.z + h->dist * ray->dir.z};
    return surfTrimAccept(obj, off, ray);
}

KX_API intptr_t KxSurfOrigTrimHit(void* obj, int32_t off, KxRay* ray) {
    KxRayHit* h = ray->scratch;
    h->point = {h->dist * ray->dir.x, h->dist * ray->dir.y, h->dist * ray->dir.z};
    return surfTrimAccept(obj, off, ray);
}

KX_API intptr_t KxSurfAxTrimHit(void* obj, int32_t off, KxRay* ray) {
    KxRayHit* h = ray->scratch;
    h->point = {ray->origin.x, ray->origin.y, h->dist};
    return surfTrimAccept(obj, off, ray);
}

// ---- registration ----

KX_API int32_t KxRegisterSurfClass(KxApp* app) {
    if (surfClass && KxClassFind(KxCLID_SURFACE) == surfClass) return 1;
    if (!KxRegisterFrSurfClass(app)) return 0;
    if (!KxRegisterNormalChannelClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterRaySampleClass(app))
        return 0;
    surfResetStatics();
    // Pad to an 8-byte aligned start when the superclass's data ends 4-byte aligned.
    KxClass* super = KxClassFind(KxCLID_FRSURFACE);
    int32_t pad = super ? (8 - super->totalSize % 8) % 8 : 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRSURFACE), KxCLID_SURFACE, surfDispatcher,
                                pad + int32_t(sizeof(KxSurfData)), KxRCA_Name, "Raytrace Surface", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxRCA_Settings,
                                surfSettingTable, KxTAG_END);
    if (!cl) return 0;
    surfClass = cl;
    surfDataOffset = cl->dataOffset + (cl->dataOffset % 8 ? 8 - cl->dataOffset % 8 : 0);
    surfNormalIndex = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                               KxArgWord(KxCLID_NORMALCHANNEL)));
    surfAscIndex = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                            KxArgWord(KxCLID_ASCCHANNEL)));
    surfCacheTable = static_cast<uint32_t*>(KxAllocMem(10 * sizeof(uint32_t), KxMEMF_CLEAR));
    if (!surfNormalIndex || !surfAscIndex || !surfCacheTable) {
        surfClass = nullptr; // a later call tries again
        return 0;
    }
    surfCacheRoom = 10;
    return 1;
}
