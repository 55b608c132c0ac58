// kxsinst: the instance surface. Rays are mapped into the shared object's space, traced through the
// tracer's structure of that object and their hits mapped back; one hit record per render thread
// remembers the inner surface and atom of the last ray of that thread.
#include <cstring>
#include <cmath>
#include <type_traits>

#include "../conv/kxinstint.h"
#include "kx/kxraytr.h"
#include "kx/kxfrengids.h"
#include "kx/kxrtshellids.h"
#include "kxqdrint.h"

namespace {

struct SinstRecord {
    void* surface; // inner surface of the last hit
    void* atom;    // inner atom of that hit
    int32_t busy;  // 1 while a ray of this index is inside the instance
    int32_t pad;
};

struct SinstData {
    void* handle;
    KxMATRIX m0, m0Inv; // as set
    KxMATRIX m, mInv;   // what rays and hits use
    int32_t linkId;
    void* parent;
    void* target;
    void* tracer;
    uint8_t filterHits;
    uint8_t ownRecords; // records from KxAllocMem, freed with the object
    uint16_t count;     // records in use
    uint16_t capacity;  // records allocated
    SinstRecord* records;
};
static_assert(std::is_trivially_copyable_v<SinstData>, "instance data is copied byte-wise");

// The ray's stack of instance contexts while hit filters are wrapped; searched by ray so that
// nested instances and interleaved rays each find their own.
struct SinstContext {
    SinstContext* next;
    void* surface;
    KxRay* ray;
    KxRayAcceptFunc saved;
    KxVECTOR origin, dir;
    SinstData* d;
};
thread_local SinstContext* sinstStack = nullptr;

KxClass* sinstClass = nullptr;
bool sinstReady = false;
KxQdrBase sinstBase;
KxInstSetup sinstSetup;
constexpr int32_t sinstPart = 32; // the class's part of each view data block

struct SinstPos {
    double v;
    KxVECTOR c;
};
static_assert(sizeof(SinstPos) == sinstPart, "the view data part is 32 bytes");

inline SinstData* sinstDataOf(void* obj) {
    return kxQdrData<SinstData>(sinstClass, obj);
}
inline int64_t sinstWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline void* sinstPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}
inline double sinstDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

SinstRecord* sinstRecordOf(SinstData* d, uint32_t index) {
    return d->records && index < d->count ? &d->records[index] : nullptr;
}

// ---- matrices ----

void sinstSetMatrix(SinstData* d, const KxMATRIX& m) {
    KxMATRIX inv;
    if (!KxMxInvert(&inv, &m)) {
        KxErrPos("kxsinst", __LINE__);
        Kx_Error("%s", "kxsinst: the instance matrix is singular");
        return;
    }
    d->m0 = d->m = m;
    d->m0Inv = d->mInv = inv;
}

// M = T M0 T^-1 and M^-1 = T M0^-1 T^-1: repeated transforms do not accumulate.
int64_t sinstTransform(void* obj, KxMsgArgs args) {
    if (!args) return 1;
    SinstData* d = sinstDataOf(obj);
    const auto* t = static_cast<const KxMATRIX*>(args);
    KxMATRIX tInv;
    if (!KxMxInvert(&tInv, t)) KX_FAIL("kxsinst", __LINE__, 0, "%s", "kxsinst: singular transform");
    KxMxConcat(&d->m, t, &d->m0);
    KxMxFConcat(&d->m, &tInv);
    KxMxConcat(&d->mInv, t, &d->m0Inv);
    KxMxFConcat(&d->mInv, &tInv);
    return 1;
}

// ---- tracing ----

struct SinstSaved {
    KxVECTOR origin, dir;
};

SinstSaved sinstEnter(SinstData* d, KxRay* ray) {
    SinstSaved s{ray->origin, ray->dir};
    ray->axesValid = 0;
    KxMxFTransform(&ray->origin, &d->mInv);
    KxMxFTransformL(&ray->dir, &d->mInv);
    return s;
}
void sinstLeave(KxRay* ray, const SinstSaved& s) {
    ray->origin = s.origin;
    ray->dir = s.dir;
    ray->axesValid = 0;
}

// The wrapped hit filter: the candidate must pass as a hit of the inner surface and as a hit of the
// instance at the instance's place.
intptr_t sinstFilter(void* surface, void* owner, KxRay* ray) {
    SinstContext** link = &sinstStack;
    while (*link && (*link)->ray != ray)
        link = &(*link)->next;
    SinstContext* c = *link;
    if (!c) return 0;
    *link = c->next;
    intptr_t r = c->saved ? c->saved(surface, owner, ray) : 1;
    if (r && c->saved && ray->scratch) {
        KxRayHit* h = ray->scratch;
        KxVECTOR point = h->point, dir = ray->dir, origin = ray->origin;
        void* inner = h->object;
        KxMxFTransform(&h->point, &c->d->m);
        ray->origin = c->origin;
        ray->dir = c->dir;
        ray->axesValid = 0;
        r = c->saved(c->surface, c->d->parent, ray);
        ray->origin = origin;
        ray->dir = dir;
        ray->axesValid = 0;
        h->point = point;
        h->object = inner;
    }
    c->next = *link;
    *link = c;
    return r;
}

void sinstUnlink(SinstContext* c) {
    for (SinstContext** link = &sinstStack; *link; link = &(*link)->next)
        if (*link == c) {
            *link = c->next;
            return;
        }
}

int64_t sinstRayHit(void* obj, KxRay* ray) {
    SinstData* d = sinstDataOf(obj);
    if (!d->handle || !d->tracer || !ray || !ray->scratch) return 0;
    SinstRecord* rec = sinstRecordOf(d, ray->threadIndex);
    if (!rec) return 0;
    SinstSaved saved = sinstEnter(d, ray);
    rec->busy = 1;
    SinstContext ctx{};
    if (d->filterHits) {
        ctx = SinstContext{sinstStack, obj, ray, ray->accept, saved.origin, saved.dir, d};
        ray->accept = sinstFilter;
        sinstStack = &ctx;
    }
    void* inner = sinstPtr(KxSendMsgA3(d->tracer, KxRTM_GROUPRAYHIT, sinstWord(d->handle), 0, ray));
    rec->surface = inner;
    if (inner) {
        KxMxFTransform(&ray->scratch->point, &d->m);
        rec->atom = ray->scratch->object;
        ray->scratch->object = d->parent;
    }
    if (d->filterHits) {
        ray->accept = ctx.saved;
        sinstUnlink(&ctx);
    }
    sinstLeave(ray, saved);
    rec->busy = 0;
    return sinstWord(inner);
}

// Rays from the origin: the cone of the bounding sphere first.
int64_t sinstRayHitOptM(void* obj, int64_t block, KxRay* ray) {
    if (block && ray) {
        const SinstPos* p = kxQdrView<SinstPos>(block, sinstBase.posSize);
        if (p->v > sinstDot(p->c, ray->dir)) return 0;
    }
    return sinstRayHit(obj, ray);
}

int64_t sinstLightHit(void* obj, KxRay* ray) {
    SinstData* d = sinstDataOf(obj);
    if (!d->handle || !d->tracer || !ray || !ray->scratch) return 0;
    SinstRecord* rec = sinstRecordOf(d, ray->threadIndex);
    if (!rec) return 0;
    SinstSaved saved = sinstEnter(d, ray);
    rec->busy = 1;
    int64_t occluded = KxSendMsgA3(d->tracer, KxRTM_GROUPLIGHTHIT, sinstWord(d->handle), 0, ray);
    sinstLeave(ray, saved);
    if (!occluded) {
        rec->busy = 0;
        return 0;
    }
    KxMxFTransform(&ray->scratch->point, &d->m);
    // The occluder's atom answers for the instance while the filter judges it.
    void* viewAtom = rec->atom;
    rec->atom = ray->scratch->object;
    intptr_t r = ray->accept ? ray->accept(obj, d->parent, ray) : 1;
    rec->atom = viewAtom;
    rec->busy = 0;
    return r;
}

// Light rays from the light position: the bounding sphere first.
int64_t sinstLightHitOptM(void* obj, int64_t block, KxRay* ray) {
    if (block && ray) {
        const SinstPos* p = kxQdrView<SinstPos>(block, sinstBase.shadowSize);
        double s = sinstDot(p->c, ray->dir);
        if (s * s - p->v < 0) return 0;
    }
    return sinstLightHit(obj, ray);
}

// ---- bounding sphere and view data ----

bool sinstSphere(SinstData* d, double* radius, KxVECTOR* centre) {
    if (!d->handle || !d->tracer) return false;
    double r = 0;
    KxVECTOR c{0, 0, 0};
    KxSendMsgA3(d->tracer, KxRTM_GETGROUPCOGRAD, sinstWord(&r), sinstWord(&c), d->handle);
    if (!(r > 0)) return false; // the tracer's radius 0: a structure holding an unbounded surface
    KxMxFTransform(&c, &d->m);
    *radius = r;
    *centre = c;
    return true;
}

int64_t sinstCogRad(void* obj, int64_t p1, KxMsgArgs args) {
    double r = 10000000000.0;
    KxVECTOR c{0, 0, 0};
    sinstSphere(sinstDataOf(obj), &r, &c);
    if (p1) *reinterpret_cast<double*>(p1) = r;
    if (args) *static_cast<KxVECTOR*>(args) = c;
    return sinstWord(obj);
}

int64_t sinstInitPos(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxInheritA3(cl, obj, KxSURFM_INITPOSDATA, p1, p2, args);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    double r;
    KxVECTOR c;
    if (block && block->minDist > 0 && sinstSphere(sinstDataOf(obj), &r, &c)) {
        SinstPos* p = kxQdrView<SinstPos>(p2, sinstBase.posSize);
        p->v = std::sqrt(std::fabs(sinstDot(c, c) - r * r));
        p->c = c;
    }
    return sinstPart;
}

int64_t sinstInitShadow(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxInheritA3(cl, obj, KxSURFM_INITSHADOWDATA, p1, p2, args);
    auto* block = reinterpret_cast<KxSurfViewData*>(p2);
    double r;
    KxVECTOR c;
    if (block && block->minDist > 0 && sinstSphere(sinstDataOf(obj), &r, &c)) {
        auto* lp =
            reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxSURFA_ViewPos, 0));
        KxVECTOR l = lp ? *lp : KxVECTOR{0, 0, 0};
        SinstPos* p = kxQdrView<SinstPos>(p2, sinstBase.shadowSize);
        p->c = KxVECTOR{c.x - l.x, c.y - l.y, c.z - l.z};
        p->v = sinstDot(p->c, p->c) - r * r;
    }
    return sinstPart;
}

// ---- evaluation through the inner surface ----

int64_t sinstEvaluatePoint(void* obj, int64_t p1, KxMsgArgs args) {
    SinstData* d = sinstDataOf(obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best) return sinstWord(obj);
    SinstRecord* rec = sinstRecordOf(d, ray->threadIndex);
    void* surface = rec ? rec->surface : nullptr;
    void* atom = rec ? rec->atom : nullptr;
    KxVECTOR point = ray->best->point;
    KxMxFTransform(&ray->best->point, &d->mInv);
    kxInstSetWords(sinstSetup, args, surface, atom);
    if (surface) KxSendMsgA3(surface, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
    ray->best->point = point;
    if (KxVECTOR* n = kxQdrChannel(args, sinstSetup.normal)) KxMxFTransformL(n, &d->m);
    return sinstWord(obj);
}

int64_t sinstDerivate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SinstData* d = sinstDataOf(obj);
    void* inner = kxInstWord(sinstSetup, sinstPtr(p2), 0);
    if (!inner) return sinstWord(obj);
    KxVECTOR* a = kxQdrChannel(sinstPtr(p2), sinstSetup.asc);
    KxVECTOR* b = kxQdrChannel(args, sinstSetup.asc);
    KxVECTOR* n = kxQdrChannel(sinstPtr(p2), sinstSetup.normal);
    if (a) KxMxFTransform(a, &d->mInv);
    if (b && b != a) KxMxFTransform(b, &d->mInv);
    if (n) KxMxFTransformL(n, &d->mInv);
    KxSendMsgA3(inner, KxSURFM_EVALUATEDERIVATE, p1, p2, args);
    if (a) KxMxFTransform(a, &d->m);
    if (b && b != a) KxMxFTransform(b, &d->m);
    if (n) KxMxFTransformL(n, &d->m);
    return sinstWord(obj);
}

int64_t sinstEvaluatePhase(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SinstData* d = sinstDataOf(obj);
    auto** pair = static_cast<void**>(args);
    if (!pair) return 0;
    void* inner = kxInstWord(sinstSetup, pair[kxInstSampleOf(sinstSetup, int32_t(p1))], 0);
    if (!inner) return 0;
    int64_t bit = int64_t(1) << (uint32_t(p1) & 31);
    if (!KxSendMsgA3(inner, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(bit))) return 0;
    KxList* traced = nullptr;
    if (d->tracer) KxGetAttrs(d->tracer, KxRTA_TracedChannelData, &traced, KxTAG_END);
    return kxInstMappedPhase(sinstSetup, inner, KxFROM_EVALUATE, p1, p2, args, &d->m, &d->mInv, traced);
}

// Messages the inner surface of the ray's record answers.
int64_t sinstInnerAsk(void* obj, uint32_t method, KxMsgArgs args, int64_t none) {
    auto* ray = static_cast<KxRay*>(args);
    if (!ray) return none;
    SinstRecord* rec = sinstRecordOf(sinstDataOf(obj), ray->threadIndex);
    if (!rec || !rec->surface) return 0;
    return KxSendMsgA3(rec->surface, method, 0, 0, args);
}

// ---- resolving the target ----

int64_t sinstAllReady(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ALLREADY, p1, p2, args)) return 0;
    SinstData* d = sinstDataOf(obj);
    if (d->handle) return 1;
    void* renderer = sinstPtr(p2);
    if (renderer) KxGetAttrs(renderer, KxFRA_RayTracer, &d->tracer, KxTAG_END);
    void* target = renderer
                       ? sinstPtr(KxSendMsgA3(renderer, KxFREM_FINDLINKTARGET, 0, 0, KxArgWord(d->linkId)))
                       : nullptr;
    if (target && !KxObjectIsOfKind(target, KxCLID_FRINSTTARGET)) target = nullptr;
    if (!target && args && renderer && d->tracer) {
        void* shared = sinstPtr(KxSendMsgA3(args, KxFRHM_FINDBYID, 1, 0, KxArgWord(d->linkId)));
        void* parent = shared ? sinstPtr(KxSendMsgA3(renderer, KxFREM_FINDPARENT, 0, 0, shared)) : nullptr;
        if (shared && parent) {
            KxTagItem tags[] = {{KxFRINSTTGA_Object, 0, sinstWord(shared)},
                                {KxFRHA_Parent, 0, sinstWord(parent)},
                                {KxTAG_END, 0, 0}};
            target = KxAltObjectCreateA2(KxCLID_FRINSTTARGET, p1, sinstWord(d->tracer), tags);
            if (!target) return 0;
            KxSendMsgA3(renderer, KxFREM_ADDLINKTARGET, d->linkId, 0, target);
        }
    }
    if (target) {
        d->target = target;
        KxGetAttrs(target, KxFRINSTTGA_Handle, &d->handle, KxTAG_END);
    }
    if (!d->handle) KxRemove(obj); // no shared object: the instance takes no part in rendering
    return 1;
}

// ---- attributes ----

// The own tags of a creation or SET list; on SET the others go to the superclass.
int64_t sinstApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    SinstData* d = sinstDataOf(obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSINSTA_LinkId: d->linkId = int32_t(item->value); break;
        case KxSINSTA_Matrix: {
            KxMATRIX m;
            if (kxInstMatrix(item->value, &m)) sinstSetMatrix(d, m);
            break;
        }
        case KxSINSTA_FilterHits: d->filterHits = item->value ? 1 : 0; break;
        case KxFRHA_Parent:
            d->parent = sinstPtr(item->value);
            if (set) KxInheritTag(cl, obj, KxRM_SET, item);
            break;
        case KxFRSURFA_CacheIndexCount:
            // the records were allocated at creation: a later count stays within them
            if (set)
                d->count = uint16_t(item->value < 0             ? 0
                                    : item->value > d->capacity ? d->capacity
                                                                : item->value);
            break;
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = sinstWord(item);
            break;
        }
    }
    return result;
}

int64_t sinstCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = sinstPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    SinstData* d = sinstDataOf(created);
    *d = SinstData{};
    KxMxIdentity(&d->m0);
    d->m0Inv = d->m = d->mInv = d->m0;
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t count = KxTagVal(tags, KxFRSURFA_CacheIndexCount, 0);
    d->capacity = d->count = uint16_t(count < 0 ? 0 : count > 65535 ? 65535 : count);
    sinstApply(cl, created, tags, false);
    if (d->capacity) {
        uint64_t size = sizeof(SinstRecord) * d->capacity;
        auto* a = static_cast<KxAllocator*>(sinstPtr(p1));
        d->ownRecords = !(a && a->alloc);
        d->records = static_cast<SinstRecord*>(d->ownRecords ? KxAllocMem(size, KxMEMF_CLEAR)
                                                             : a->alloc(a->userData, size, 0, a));
        if (!d->records) {
            d->ownRecords = 0;
            KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
            KX_FAIL("kxsinst", __LINE__, 0, "%s", "kxsinst: no memory for the hit records");
        }
        std::memset(d->records, 0, size);
    }
    return sinstWord(created);
}

int64_t sinstDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SinstData* d = sinstDataOf(obj);
    if (d->ownRecords) KxFreeMem(d->records);
    d->records = nullptr;
    d->ownRecords = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

template <class T> void sinstPut(const KxTagItem* item, T value) {
    if (item->value) *reinterpret_cast<T*>(item->value) = value;
}

int64_t sinstGet(KxClass* cl, void* obj, KxMsgArgs args) {
    SinstData* d = sinstDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        double r;
        KxVECTOR c;
        switch (item->tag) {
        case KxSINSTA_Matrix: sinstPut<KxMATRIX*>(item, &d->m); break;
        case KxSINSTA_InvMatrix: sinstPut<KxMATRIX*>(item, &d->mInv); break;
        case KxSINSTA_Target: sinstPut(item, d->target); break;
        case KxSINSTA_TracedChannelData: {
            KxList* traced = nullptr;
            if (d->tracer) KxGetAttrs(d->tracer, KxRTA_TracedChannelData, &traced, KxTAG_END);
            sinstPut(item, traced);
            break;
        }
        case KxSURFA_Radius:
            if (sinstSphere(d, &r, &c)) sinstPut(item, r);
            break;
        case KxSURFA_Cog:
            if (sinstSphere(d, &r, &c)) sinstPut(item, c);
            break;
        case KxSURFA_Complexity: sinstPut(item, int32_t(32)); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = sinstWord(item);
            continue;
        }
        result = sinstWord(item);
    }
    return result;
}

int64_t sinstGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t size = -1;
        if (item->tag == KxSURFA_PosDataSize) size = sinstBase.posSize + sinstPart;
        if (item->tag == KxSURFA_ShadowDataSize) size = sinstBase.shadowSize + sinstPart;
        if (size >= 0) {
            sinstPut(item, size);
            result = sinstWord(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = sinstWord(item);
        }
    }
    return result;
}

int64_t sinstTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    switch (item ? item->tag : 0) {
    case KxSINSTA_LinkId:
        if (method == KxFRBOCM_WRITETAG) return kxQdrBaseTag(KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return kxQdrBaseTag(KxFRBOCM_READLONGTAG, p1, p2, item);
    case KxSINSTA_Matrix: return kxInstMatrixTag(method, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

bool sinstIsObject(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
}

int64_t sinstDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return sinstCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return sinstGetClassAttr(cl, obj, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return sinstTagStream(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (!sinstIsObject(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* ray = static_cast<KxRay*>(args);
    SinstData* d = sinstDataOf(obj);
    switch (method) {
    case KxRM_DELETE: return sinstDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return sinstApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return sinstGet(cl, obj, args);
    case KxRM_TRANSFORM: return sinstTransform(obj, args);
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3: return sinstEvaluatePhase(obj, p1, p2, args);
    case KxFROM_ALLREADY: return sinstAllReady(cl, obj, p1, p2, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_AXHITOPT: return sinstRayHit(obj, ray);
    case KxSURFM_RAYHITOPTM: return sinstRayHitOptM(obj, p1, ray);
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT: return sinstLightHit(obj, ray);
    case KxSURFM_LIGHTHITOPTM: return sinstLightHitOptM(obj, p1, ray);
    case KxSURFM_EVALUATESURFACEPOINT: return sinstEvaluatePoint(obj, p1, args);
    case KxSURFM_QUERYPOSDATA:
    case KxSURFM_QUERYAXDATA: return d->handle ? KxInheritA3(cl, obj, method, p1, p2, args) : 0;
    case KxSURFM_INITPOSDATA: return sinstInitPos(cl, obj, p1, p2, args);
    case KxSURFM_INITAXDATA: return KxInheritA3(cl, obj, method, p1, p2, args) ? sinstPart : 0;
    case KxSURFM_INITSHADOWDATA: return sinstInitShadow(cl, obj, p1, p2, args);
    case KxSURFM_GETHOLLOWNESS:
    case KxSURFM_NOSHADOWS: return sinstInnerAsk(obj, method, args, 0);
    case KxSURFM_GETEXTFLAGS: return sinstInnerAsk(obj, method, args, 0xFFFFFFFF);
    case KxSURFM_EVALUATEDERIVATE: return sinstDerivate(obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return sinstCogRad(obj, p1, args);
    case KxSINSTM_HITATOM: {
        SinstRecord* rec = ray ? sinstRecordOf(d, ray->threadIndex) : nullptr;
        return rec ? sinstWord(rec->atom) : 0;
    }
    case KxSINSTM_ISBUSY: {
        SinstRecord* rec = sinstRecordOf(d, uint32_t(reinterpret_cast<uintptr_t>(args)));
        return rec ? rec->busy : 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

int32_t kxInstRegisterTarget(KxApp* app);

int32_t kxInstRegisterSurface(KxApp* app) {
    if (sinstReady && KxClassFind(KxCLID_SINSTANCE) == sinstClass) return 1;
    sinstReady = false;
    if (!KxRegisterSurfClass(app) || !KxRegisterFrHobClass(app) || !kxInstRegisterTarget(app) ||
        !KxRegisterRayTracerClass(app) || !kxInstInstall(app, &sinstSetup))
        return 0;
    sinstClass = kxQdrClass(KxCLID_SINSTANCE, "kxsinst", sinstDispatcher, kxQdrOwnSize<SinstData>());
    if (!sinstClass || !kxQdrFetchBase(&sinstBase)) return 0;
    int32_t pos = sinstBase.posSize + sinstPart, shadow = sinstBase.shadowSize + sinstPart;
    kxQdrRaiseViewSize(pos > shadow ? pos : shadow);
    sinstReady = true;
    return 1;
}
