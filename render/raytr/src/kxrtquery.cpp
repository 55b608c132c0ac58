// kxrtquery: hit queries and hit evaluation, quick evaluation and the material-analysis callbacks.
#include "kxrtquery.h"

#include <cmath>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurfids.h"

namespace {

constexpr double rqNoHit = -1.0; // surface coordinates when nothing is hit

inline void* rqPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}
inline int64_t rqWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
// Value of the channel at a ray-sample position, or null.
inline double* rqValue(void* sample, int32_t pos) {
    return sample && pos > 0 ? *reinterpret_cast<double**>(static_cast<char*>(sample) + pos) : nullptr;
}
inline void rqSetVector(void* sample, int32_t pos, const KxVECTOR& v) {
    if (double* d = rqValue(sample, pos)) {
        d[0] = v.x;
        d[1] = v.y;
        d[2] = v.z;
    }
}
inline void rqGetVector(void* sample, int32_t pos, KxVECTOR* out) {
    const double* d = rqValue(sample, pos);
    if (out && d) *out = KxVECTOR{d[0], d[1], d[2]};
}
inline double rqDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline void rqSwap(KxRay* ray) {
    KxRayHit* h = ray->best;
    ray->best = ray->scratch;
    ray->scratch = h;
}
inline bool rqIsObject(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
}

// ---- common steps ----

// Working samples made again after a new channel mapper (state flag 0x200).
bool rqSamplesReady(KxPictTracer* t) {
    return KxPictReadySamples(t) != 0;
}

// Preparation without its full part unless the state is exactly "view changed".
bool rqPrepared(KxPictTracer* t) {
    if (t->stateFlags == KxPictSF_VIEW) return true;
    return KxPictPrepare(t, nullptr, 0) != 0;
}

void rqPhaseArgs(KxPictTracer* t, KxPictPhaseArgs* a, void* obj, bool withMedium) {
    a->primary = t->primarySample;
    a->medium = withMedium ? t->mediumSample : nullptr;
    a->third = nullptr;
    a->tracer = obj;
}

int64_t rqEvaluate(void* target, int32_t phase, KxPictPhaseArgs* a) {
    if (!target || phase < 0) return 0;
    return KxSendMsgA3(target, KxFROM_EVALUATE, phase, 0, a);
}

// Hit set-up: the primary sample holds the hit point and the surface's values there.
bool rqHitSetup(KxPictTracer* t) {
    if (!t->hitSurface || !t->primarySample || !t->queryRay) return false;
    void* s = t->primarySample;
    KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    rqSetVector(s, kxPictClass.chCoordinates, t->queryRay->best->point);
    rqSetVector(s, kxPictClass.chColor, KxVECTOR{1, 1, 1});
    return KxSendMsgA3(t->hitSurface, KxSURFM_EVALUATESURFACEPOINT, rqWord(t->queryRay), 0, s) != 0;
}

// Fills (channel class, buffer) pairs from the primary sample; by name when byName.
void rqReadList(KxPictTracer* t, int64_t* list, bool byName) {
    if (!list || !t->primarySample) return;
    uint32_t method = byName ? KxRAYSMPM_GETCHANNELVALUEBYNAME : KxRAYSMPM_GETCHANNELVALUE;
    for (int64_t* pair = list; pair[0]; pair += 2)
        KxSendMsgA3(t->primarySample, method, pair[0], 0, rqPtr(pair[1]));
}

void rqWriteList(KxPictTracer* t, int64_t* list, bool byName) {
    if (!list || !t->primarySample) return;
    uint32_t method = byName ? KxRAYSMPM_SETCHANNELVALUEBYNAME : KxRAYSMPM_SETCHANNELVALUE;
    for (int64_t* pair = list; pair[0]; pair += 2)
        KxSendMsgA3(t->primarySample, method, pair[0], 0, rqPtr(pair[1]));
}

// Object evaluation: properties (or geometry when the object has no properties), then the hit surface.
void rqObjectEvaluation(KxPictTracer* t, void* obj) {
    KxPictPhaseArgs a;
    rqPhaseArgs(t, &a, obj, true);
    int32_t phase = kxPictClass.phSurface;
    if (!rqEvaluate(t->evalObj, phase, &a)) {
        phase = kxPictClass.phSurfaceGeometry;
        rqEvaluate(t->evalObj, phase, &a);
    }
    if (t->hitSurface) rqEvaluate(t->hitSurface, phase, &a);
}

// Evaluation by name: properties, or geometry on both; then the hit surface's properties.
void rqNamedEvaluation(KxPictTracer* t, void* obj) {
    KxPictPhaseArgs a;
    rqPhaseArgs(t, &a, obj, true);
    if (!rqEvaluate(t->evalObj, kxPictClass.phSurface, &a)) {
        rqEvaluate(t->evalObj, kxPictClass.phSurfaceGeometry, &a);
        if (t->hitSurface) rqEvaluate(t->hitSurface, kxPictClass.phSurfaceGeometry, &a);
    }
    if (t->hitSurface) rqEvaluate(t->hitSurface, kxPictClass.phSurface, &a);
}

void rqNormalOut(KxPictTracer* t, int64_t out) {
    if (out) rqGetVector(t->primarySample, kxPictClass.chNormal, static_cast<KxVECTOR*>(rqPtr(out)));
}

void rqCopyOut(const KxPictQuickEval* q, void** buffers) {
    if (!q || !buffers) return;
    for (int32_t i = 0; i < q->outputCount; i++) {
        void* src = q->data[q->inputCount + i];
        if (buffers[i] && src) memcpy(buffers[i], src, size_t(q->sizes[q->inputCount + i]));
    }
}

void rqClearHit(KxPictTracer* t) {
    t->hitSurface = nullptr;
    t->hitObject = nullptr;
}

// The hit found by a query ray becomes the current hit; answers its atom.
int64_t rqTakeHit(KxPictTracer* t, void* surface, int64_t out) {
    t->hitSurface = surface;
    if (!surface) {
        t->hitObject = nullptr;
        return 0;
    }
    KxRayHit* h = t->queryRay->best;
    if (out) *static_cast<KxVECTOR*>(rqPtr(out)) = h->point;
    t->hitObject = h->object;
    t->hitDistance = h->dist;
    t->evalObj = h->object;
    return rqWord(h->object);
}

// ---- hit queries ----

int64_t rqFindHit(KxPictTracer* t, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!rqSamplesReady(t)) return 0;
    KxRay* ray = t->queryRay;
    if (!ray || !p1 || !p2) return 0;
    ray->origin = *static_cast<const KxVECTOR*>(rqPtr(p1));
    ray->dir = *static_cast<const KxVECTOR*>(rqPtr(p2));
    ray->fromSurface = nullptr;
    if (!KxPictReadyMemoryMode(t)) return -1;
    if (!KxPictReadySurfaceList(t)) return 0;
    KxPictResetSurfaceCaches(t);
    void* surface = KxPictGroupRayHit(t, &t->viewGroup, t->infinityDistance);
    return rqTakeHit(t, surface, rqWord(args));
}

int64_t rqFindCameraHit(KxPictTracer* t, int64_t p1, KxMsgArgs args) {
    KxRay* ray = t->queryRay;
    if (!ray || !p1) return 0;
    KxPictRayGroup* g = &t->viewGroup;
    const KxVECTOR given = *static_cast<const KxVECTOR*>(rqPtr(p1));
    double u = 0, v = 0;
    if (t->projection) {
        ray->origin = KxVECTOR{given.x, given.y, 0};
        ray->dir = KxVECTOR{0, 0, 1};
        u = -given.x;
        v = -given.y;
    } else {
        KxVECTOR d = given;
        double len = std::sqrt(rqDot(d, d));
        if (len > 0) d = KxVECTOR{d.x / len, d.y / len, d.z / len};
        double along = rqDot(d, g->direction);
        if (!(along > 0)) return 0;
        ray->origin = KxVECTOR{0, 0, 0};
        ray->dir = d;
        u = rqDot(d, g->axisU) / along;
        v = rqDot(d, g->axisV) / along;
    }
    ray->fromSurface = nullptr;
    ray->gridX = u;
    ray->gridY = v;
    KxPictCellEntry** cell = nullptr;
    if (!t->noProjectionGrid) {
        cell = KxPictGridCell(g, u, v);
        if (!cell) return 0; // outside the grid
        if (!g->always && !g->pending && !*cell) {
            rqClearHit(t);
            return 0;
        }
    }
    void* surface = KxPictSceneRayHit(t, g, cell, ray, 0);
    return rqTakeHit(t, surface, rqWord(args));
}

int64_t rqFindInside(KxPictTracer* t, void* obj, KxMsgArgs args) {
    if (!t->world || !args) return 0;
    rqClearHit(t);
    t->evalObj = rqPtr(KxSendMsgA3(t->world, KxFRHM_FINDINSIDE, rqWord(obj), 0, args));
    if (t->evalObj) t->insidePoint = *static_cast<const KxVECTOR*>(args);
    return rqWord(t->evalObj);
}

KxBoBaEntry* rqLoose(KxPictRayGroup* g) {
    return g ? g->entries : nullptr;
}
KxBoBaEntry* rqNextLoose(KxBoBaEntry* e) {
    return reinterpret_cast<KxBoBaEntry*>(e->next);
}

int64_t rqIsInside(KxPictTracer* t, int64_t p1, KxMsgArgs args) {
    auto* g = static_cast<KxPictRayGroup*>(rqPtr(p1));
    KxRay* ray = t->insideRay;
    if (!g || !args || !ray) return 0;
    t->crossings = 0;
    ray->origin = *static_cast<const KxVECTOR*>(args);
    ray->dir = KxVECTOR{0, 0, 1};
    ray->fromSurface = nullptr;
    ray->best->dist = t->infinityDistance;
    KxPictTreeShadowHit(g->tree, ray);
    for (KxBoBaEntry* e = rqLoose(g); e; e = rqNextLoose(e))
        if (e->child) KxSendMsgA3(e->child, KxSURFM_LIGHTHIT, 0, 0, ray);
    return t->crossings & 1;
}

// Nearest hit of a ray through a group's tree and loose surfaces; the best record holds it.
void* rqGroupNearest(KxPictRayGroup* g, KxRay* ray, bool aboveMinimum) {
    void* surface = nullptr;
    KxPictTreeRayHit(g->tree, ray, &surface);
    for (KxBoBaEntry* e = rqLoose(g); e; e = rqNextLoose(e)) {
        if (!e->child || !KxSendMsgA3(e->child, KxSURFM_RAYHIT, 0, 0, ray)) continue;
        if (aboveMinimum && !(ray->scratch->dist > ray->minDist)) continue;
        rqSwap(ray);
        surface = e->child;
    }
    return surface;
}

int64_t rqProjectUV(KxPictTracer* t, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* g = static_cast<KxPictRayGroup*>(rqPtr(p1));
    auto* out = static_cast<KxVECTOR*>(args);
    KxRay* ray = t->projRay;
    if (!ray || !p2) return 0;
    ray->origin = *static_cast<const KxVECTOR*>(rqPtr(p2));
    ray->dir = KxVECTOR{0, 0, 1};
    ray->axesValid = 0;
    ray->fromSurface = nullptr;
    ray->best->dist = t->infinityDistance;
    void* surface = g ? rqGroupNearest(g, ray, false) : nullptr;
    if (surface && out)
        KxSendMsgA3(surface, KxSURFM_EVALUATEUV, rqWord(ray), 0, out);
    else if (out)
        *out = KxVECTOR{rqNoHit, rqNoHit, rqNoHit};
    return rqWord(surface);
}

int64_t rqGroupRayHit(int64_t p1, KxMsgArgs args) {
    auto* g = static_cast<KxPictRayGroup*>(rqPtr(p1));
    auto* ray = static_cast<KxRay*>(args);
    if (!g || !ray) return 0;
    void* surface = rqGroupNearest(g, ray, true);
    if (surface) rqSwap(ray); // the nearest hit ends in the spare record
    return rqWord(surface);
}

int64_t rqGroupLightHit(int64_t p1, KxMsgArgs args) {
    auto* g = static_cast<KxPictRayGroup*>(rqPtr(p1));
    auto* ray = static_cast<KxRay*>(args);
    if (!g || !ray) return 0;
    if (KxPictTreeShadowHit(g->tree, ray)) return 1;
    for (KxBoBaEntry* e = rqLoose(g); e; e = rqNextLoose(e))
        if (e->child && KxSendMsgA3(e->child, KxSURFM_LIGHTHIT, 0, 0, ray)) return 1;
    return 0;
}

using KxPictRayhitCallback = int32_t (*)(void* surface, KxRay* ray, void* context);

int64_t rqRayHitCallback(void* obj, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* ray = static_cast<KxRay*>(rqPtr(p2));
    auto* g = reinterpret_cast<KxPictRayGroup*>(KxTagVal(tags, KxRTA_SurfaceSystem, 0));
    auto fn = reinterpret_cast<KxPictRayhitCallback>(KxTagVal(tags, KxRTA_RayhitCallBack, 0));
    void* context = rqPtr(KxTagVal(tags, KxRTA_RayhitContext, 0));
    if (!tags || !ray || !g || !fn) return 0;
    if (!KxPictTreeRayHitAll(g->tree, ray, reinterpret_cast<KxPictHitAllFn>(fn), context)) return 0;
    for (KxBoBaEntry* e = rqLoose(g); e; e = rqNextLoose(e))
        if (e->child && KxSendMsgA3(e->child, KxSURFM_RAYHIT, 0, 0, ray) && !fn(e->child, ray, context))
            return 0;
    for (KxPictExtra* x = g->extras; x; x = x->next)
        if (x->surface && KxSendMsgA3(x->surface, KxSURFM_RAYHIT, 0, 0, ray) && !fn(x->surface, ray, context))
            return 0;
    return rqWord(obj);
}

int64_t rqGetCoGrad(KxPictTracer* t, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxPictTracer* m = t->master ? t->master : t;
    if (!KxPictUpdateStep(m)) return 0;
    if (m->stateFlags & KxPictSF_BUILDGROUPS) {
        if (!KxPictBuildWorld(m, 1)) return 0;
        m->stateFlags &= ~KxPictSF_BUILDGROUPS;
    }
    KxPictRayGroup* g = p1 == 0 ? &m->shadowGroup : p1 == 1 ? &m->secondaryGroup : &m->viewGroup;
    if (p2) *static_cast<KxVECTOR*>(rqPtr(p2)) = KxVECTOR{g->centre[0], g->centre[1], g->centre[2]};
    if (args) *static_cast<double*>(args) = g->radius;
    return g->unbounded ? 0 : 1;
}

// Merges a sphere into (centre, radius); false when it is unbounded.
constexpr double rqUnbounded = 1e9;
constexpr double rqDropped = 1e-12;

void rqMerge(double* centre, double* radius, bool* first, const KxVECTOR& c, double r) {
    const double sc[3] = {c.x, c.y, c.z};
    if (*first) {
        memcpy(centre, sc, sizeof sc);
        *radius = r;
        *first = false;
        return;
    }
    *radius = KxExpandBoBa(centre, *radius, sc, r, centre);
}

int64_t rqCausticsCoGrad(KxPictTracer* t, int64_t p1, KxMsgArgs args) {
    if (!KxPictUpdateStep(t)) return 0;
    double centre[3] = {0, 0, 0}, radius = 1e-20;
    bool first = true;
    for (int32_t i = 0; i < t->surfCount && t->surfArray; i++) {
        void* s = t->surfArray[i];
        if (!s || (KxSendMsgA3(s, KxSURFM_GETFLAGS, 0, 0, nullptr) & 8)) continue;
        if (!(KxSendMsgA3(s, KxSURFM_GETEXTFLAGS, 0, 0, nullptr) & 6)) continue;
        KxVECTOR c{0, 0, 0};
        double r = 0;
        KxSendMsgA3(s, KxSURFM_GETCOGRAD, rqWord(&r), 0, &c);
        if (r < rqUnbounded) rqMerge(centre, &radius, &first, c, r);
    }
    if (p1) *static_cast<KxVECTOR*>(rqPtr(p1)) = KxVECTOR{centre[0], centre[1], centre[2]};
    if (args) *static_cast<double*>(args) = radius;
    return 1;
}

int64_t rqGroupCoGrad(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* g = static_cast<KxPictRayGroup*>(args);
    if (!g) return 0;
    double centre[3] = {0, 0, 0}, radius = 1e-20;
    if (g->tree) {
        memcpy(centre, g->centre, sizeof centre);
        radius = g->entries ? 0 : g->radius;
    } else {
        bool first = true;
        for (KxBoBaEntry* e = rqLoose(g); e; e = rqNextLoose(e)) {
            if (!e->child) continue;
            KxVECTOR c{0, 0, 0};
            double r = 0;
            KxSendMsgA3(e->child, KxSURFM_GETCOGRAD, rqWord(&r), 0, &c);
            if (!(r < rqUnbounded)) { // unbounded: the group is too
                radius = 0;
                break;
            }
            if (r <= rqDropped) continue;
            rqMerge(centre, &radius, &first, c, r);
        }
    }
    if (p1) *static_cast<double*>(rqPtr(p1)) = radius;
    if (p2) *static_cast<KxVECTOR*>(rqPtr(p2)) = KxVECTOR{centre[0], centre[1], centre[2]};
    return rqWord(g);
}

void* rqAlloc(KxAllocator* alloc, uint64_t size) {
    void* p = alloc ? alloc->alloc(alloc->userData, size, 0x10000, alloc) : KxAllocMem(size, KxMEMF_CLEAR);
    if (p) memset(p, 0, size);
    return p;
}

bool rqAddLoose(KxPictRayGroup* g, void* surface) {
    auto* e = static_cast<KxBoBaEntry*>(rqAlloc(g->allocator, sizeof(KxBoBaEntry)));
    if (!e) return false;
    e->kind = 0;
    e->child = surface;
    e->next = reinterpret_cast<KxBoBaNode*>(g->entries);
    g->entries = e;
    return true;
}

KxPictRayGroup* rqNewGroup(int64_t p1) {
    auto* alloc = static_cast<KxAllocator*>(rqPtr(p1));
    auto* g = static_cast<KxPictRayGroup*>(rqAlloc(alloc, sizeof(KxPictRayGroup)));
    if (g) {
        g->allocator = alloc;
        g->visible = KxPictVisibleAlways;
    }
    return g;
}

int64_t rqBuildGroup(KxPictTracer* t, KxPictRayGroup* g) {
    if (!KxPictPrepareSurfaceCache(t)) return 0;
    if (!KxPictBuildGroupTree(t, g, g->allocator)) return 0;
    return rqWord(g);
}

int64_t rqCreateRayGroup(KxPictTracer* t, int64_t p1, KxMsgArgs args) {
    KxPictRayGroup* g = rqNewGroup(p1);
    if (!g) return 0;
    auto* list = static_cast<KxList*>(args);
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
        if (!rqAddLoose(g, n)) return 0;
    return rqBuildGroup(t, g);
}

int64_t rqCreateObjectRayGroup(KxPictTracer* t, void* obj, int64_t p1, KxMsgArgs args) {
    // p2 = 0 is not used by any caller; it builds the same group.
    KxPictRayGroup* g = rqNewGroup(p1);
    if (!g || !args) return 0;
    if (!KxSendMsgA3(args, KxFROM_ENUMERATE, rqWord(obj), rqWord(g), KxArgWord(KxRTM_COLLECTSURFACECALLBACK)))
        return 0;
    return rqBuildGroup(t, g);
}

int64_t rqCollectSurface(int64_t p1, KxMsgArgs args) {
    auto* g = static_cast<KxPictRayGroup*>(rqPtr(p1));
    if (!g || !args || !KxObjectIsOfKind(args, KxCLID_SURFACE)) return 1;
    return rqAddLoose(g, args) ? 1 : 0;
}

int64_t rqTraceLight(KxPictTracer* t, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* colour = static_cast<double*>(args);
    KxRay* ray = t->lightRay;
    if (!p1 || !p2 || !colour || !ray) return 0;
    if (t->stateFlags && !KxPictPrepare(t, nullptr, 1)) return 0;
    const KxVECTOR from = *static_cast<const KxVECTOR*>(rqPtr(p1));
    const KxVECTOR to = *static_cast<const KxVECTOR*>(rqPtr(p2));
    KxVECTOR d{to.x - from.x, to.y - from.y, to.z - from.z};
    double e = std::sqrt(rqDot(d, d));
    if (e > 0) d = KxVECTOR{d.x / e, d.y / e, d.z / e};
    ray->origin = from;
    ray->dir = d;
    ray->axesValid = 0;
    ray->fromSurface = nullptr;
    ray->best->dist = e * kxPictClass.shadowTolerance;
    void* l = t->lightSample;
    if (double* dist = rqValue(l, kxPictClass.chDistance)) *dist = e;
    rqSetVector(l, kxPictClass.chIllumination, KxVECTOR{colour[0], colour[1], colour[2]});
    rqSetVector(l, kxPictClass.chRay, d);
    bool blocked = KxPictGroupShadowHit(t, &t->shadowGroup, ray) != 0;
    // Media and transparent hits filter the light only inside a shading frame that collected them.
    if (!blocked && t->volumeShadowFilter && t->shade.frame) blocked = KxPictAttenuateLight(t) != 0;
    if (blocked) {
        colour[0] = colour[1] = colour[2] = 0;
        return 0;
    }
    KxVECTOR lit{colour[0], colour[1], colour[2]};
    rqGetVector(l, kxPictClass.chIllumination, &lit);
    colour[0] = lit.x;
    colour[1] = lit.y;
    colour[2] = lit.z;
    return 1;
}

// ---- hit evaluation ----

int64_t rqPrepareHitEval(KxPictTracer* t, void* obj) {
    return rqHitSetup(t) ? rqWord(obj) : 0;
}

int64_t rqEvalHit(KxPictTracer* t, void* obj, int64_t p1, KxMsgArgs args) {
    if (!rqHitSetup(t)) return 0;
    rqObjectEvaluation(t, obj);
    rqReadList(t, static_cast<int64_t*>(args), false);
    rqNormalOut(t, p1);
    return rqWord(t->primarySample);
}

int64_t rqEvalHitByName(KxPictTracer* t, void* obj, int64_t p1, KxMsgArgs args) {
    if (!rqHitSetup(t)) return 0;
    rqNamedEvaluation(t, obj);
    rqReadList(t, static_cast<int64_t*>(args), true);
    rqNormalOut(t, p1);
    return rqWord(obj);
}

int64_t rqEvalHitGeometry(KxPictTracer* t, int64_t p1, KxMsgArgs args) {
    if (!t->hitSurface || !t->primarySample) return 0;
    rqSetVector(t->primarySample, kxPictClass.chCoordinates, t->queryRay->best->point);
    if (!KxSendMsgA3(t->hitSurface, KxSURFM_EVALUATESURFACEPOINT, rqWord(t->queryRay), 0, t->primarySample))
        return 0;
    if (p1) rqGetVector(t->primarySample, kxPictClass.chUVCoords, static_cast<KxVECTOR*>(rqPtr(p1)));
    if (args) rqGetVector(t->primarySample, kxPictClass.chNormal, static_cast<KxVECTOR*>(args));
    return 1;
}

// Set-up shared by the shading messages; side < 0 keeps the query ray's direction.
bool rqShadeSetup(KxPictTracer* t, int64_t side) {
    if (!t->hitSurface) return false;
    if (!rqPrepared(t) || !rqHitSetup(t)) return false;
    KxVECTOR d = t->queryRay->dir;
    if (side >= 0) {
        KxVECTOR n{0, 0, 0};
        rqGetVector(t->primarySample, kxPictClass.chNormal, &n);
        double facing = rqDot(d, n);
        if ((facing > 0 && side == 0) || (!(facing > 0) && side != 0)) d = KxVECTOR{-d.x, -d.y, -d.z};
    }
    rqSetVector(t->primarySample, kxPictClass.chRay, d);
    return true;
}

void rqShadeCompletely(KxPictTracer* t) {
    const double weight[3] = {1, 1, 1};
    KxPictShadeHit(t, t->hitSurface, t->primarySample, t->shade.rootInside, 1, t->queryRay, weight);
}

int64_t rqEvalHitAll(KxPictTracer* t, int64_t p1, KxMsgArgs args) {
    if (!rqShadeSetup(t, -1)) return 0;
    rqShadeCompletely(t);
    rqReadList(t, static_cast<int64_t*>(args), false);
    rqNormalOut(t, p1);
    return 1;
}

int64_t rqShadeHit(KxPictTracer* t, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!rqShadeSetup(t, p1 ? 1 : 0)) return 0;
    rqShadeCompletely(t);
    rqCopyOut(static_cast<const KxPictQuickEval*>(args), static_cast<void**>(rqPtr(p2)));
    return 1;
}

int64_t rqEvalHitIllumination(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, KxMsgArgs args,
                              bool indirect) {
    if (!rqShadeSetup(t, -1)) return 0;
    if (indirect)
        KxPictHitIndirectIllumination(t, t->hitSurface, t->primarySample, t->queryRay, int32_t(p1),
                                      t->indirectSamples < 1 ? 1 : t->indirectSamples);
    else
        KxPictHitIllumination(t, t->hitSurface, t->primarySample, t->queryRay, int32_t(p1));
    rqCopyOut(static_cast<const KxPictQuickEval*>(args), static_cast<void**>(rqPtr(p2)));
    return rqWord(obj);
}

int64_t rqEvalParamCallback(KxPictTracer* t, void* obj) {
    if (!rqSamplesReady(t)) return 0;
    rqNamedEvaluation(t, obj);
    return rqWord(obj);
}

int64_t rqPrepareInsideEval(KxPictTracer* t, void* obj) {
    if (!rqSamplesReady(t) || !t->primarySample) return 0;
    KxSendMsgA3(t->primarySample, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    rqSetVector(t->primarySample, kxPictClass.chColor, KxVECTOR{1, 1, 1});
    rqSetVector(t->primarySample, kxPictClass.chCoordinates, t->insidePoint);
    return rqWord(obj);
}

int64_t rqEvalInside(KxPictTracer* t, void* obj, KxMsgArgs args) {
    if (!t->evalObj) return 0;
    rqPrepareInsideEval(t, obj);
    if (!t->primarySample) return 0;
    rqObjectEvaluation(t, obj);
    rqReadList(t, static_cast<int64_t*>(args), false);
    return rqWord(t->primarySample);
}

// Samples ready, the primary sample initialised with white and the written values.
bool rqWrittenSample(KxPictTracer* t, int64_t* writes, bool byName) {
    if (!t->evalObj || !rqSamplesReady(t) || !t->primarySample) return false;
    KxPictInitRaySample(t, t->primarySample);
    rqSetVector(t->primarySample, kxPictClass.chColor, KxVECTOR{1, 1, 1});
    rqWriteList(t, writes, byName);
    return true;
}

int64_t rqEvalInsideWith(KxPictTracer* t, void* obj, int64_t p1, KxMsgArgs args) {
    if (!rqWrittenSample(t, static_cast<int64_t*>(rqPtr(p1)), false)) return 0;
    rqObjectEvaluation(t, obj);
    rqReadList(t, static_cast<int64_t*>(args), false);
    return rqWord(t->primarySample);
}

int64_t rqEvaluateByName(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!rqWrittenSample(t, static_cast<int64_t*>(rqPtr(p1)), true)) return 0;
    KxPictPhaseArgs a;
    rqPhaseArgs(t, &a, obj, true);
    if (p2) {
        auto phase =
            int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(p2)));
        rqEvaluate(t->evalObj, phase, &a);
        if (t->hitSurface) rqEvaluate(t->hitSurface, phase, &a);
    } else {
        for (int32_t phase = 0; phase < 32; phase++) {
            bool answered = rqEvaluate(t->evalObj, phase, &a) != 0;
            if (t->hitSurface && rqEvaluate(t->hitSurface, phase, &a)) answered = true;
            if (answered) break;
        }
    }
    rqReadList(t, static_cast<int64_t*>(args), true);
    return rqWord(t->primarySample);
}

int64_t rqSetEvalChannel(KxPictTracer* t, int64_t p1, KxMsgArgs args) {
    if (t->paramSample) KxSendMsgA3(t->paramSample, KxRAYSMPM_SETCHANNELVALUE, p1, 0, args);
    return rqWord(t->paramSample);
}

// ---- quick evaluation ----

void rqEndQuickEval(KxPictQuickEval* q) {
    if (!q) return;
    KxFreeMem(q->data);
    KxFreeMem(q->sizes);
    KxFreeMem(q);
}

int32_t rqCount(char** names) {
    int32_t n = 0;
    while (names && names[n])
        n++;
    return n;
}

int64_t rqPrepareQuickEval(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!rqSamplesReady(t) || !t->primarySample) return 0;
    void* s = t->primarySample;
    KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    if (double* time = rqValue(s, kxPictClass.chTime)) *time = t->time;
    if (double* aa = rqValue(s, kxPictClass.chAntialiasing)) aa[2] = 0.01;
    auto** inputs = static_cast<char**>(rqPtr(p1));
    auto** outputs = static_cast<char**>(args);
    int32_t in = rqCount(inputs), out = rqCount(outputs);
    if (out == 0) return 0;
    auto* q = static_cast<KxPictQuickEval*>(KxAllocMem(sizeof(KxPictQuickEval), KxMEMF_CLEAR));
    if (!q) return 0;
    q->inputCount = in;
    q->outputCount = out;
    q->data = static_cast<void**>(KxAllocMem(sizeof(void*) * uint64_t(in + out), KxMEMF_CLEAR));
    q->sizes = static_cast<int32_t*>(KxAllocMem(sizeof(int32_t) * uint64_t(in + out), KxMEMF_CLEAR));
    if (!q->data || !q->sizes) {
        rqEndQuickEval(q);
        return 0;
    }
    rqPhaseArgs(t, &q->properties, obj, true);
    rqPhaseArgs(t, &q->geometry, obj, false);
    q->phase =
        p2 ? int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(p2)))
           : -1;
    for (int32_t i = 0; i < in + out; i++) {
        char* name = i < in ? inputs[i] : outputs[i - in];
        auto pos = int32_t(KxSendMsgA3(s, KxRAYSMPM_NAMETOINDEX, 0, 0, name));
        auto clid = uint32_t(KxSendMsgA3(s, KxRAYSMPM_NAMETOCLID, 0, 0, name));
        int32_t components = 0;
        if (clid) KxGetClassAttrs(clid, KxCHCA_SubCount, &components, KxTAG_END);
        q->data[i] = rqValue(s, pos);
        q->sizes[i] = components * int32_t(sizeof(double));
        if (!pos || !q->data[i]) {
            rqEndQuickEval(q);
            return 0;
        }
    }
    return rqWord(q);
}

// Steps 2 to 4 of a quick evaluation: phases on the object and the hit surface, outputs copied out.
void rqQuickPhases(KxPictTracer* t, KxPictQuickEval* q, void** outputs) {
    int32_t phase = q->phase;
    if (phase == -1) {
        rqEvaluate(t->evalObj, kxPictClass.phSurfaceGeometry, &q->geometry);
        if (t->hitSurface) rqEvaluate(t->hitSurface, kxPictClass.phSurfaceGeometry, &q->geometry);
        phase = kxPictClass.phSurface;
    }
    rqEvaluate(t->evalObj, phase, &q->properties);
    if (t->hitSurface) rqEvaluate(t->hitSurface, phase, &q->properties);
    rqCopyOut(q, outputs);
}

int64_t rqQuickEval(KxPictTracer* t, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* q = static_cast<KxPictQuickEval*>(args);
    // Nothing to evaluate without an evaluation object.
    if (!q || !t->evalObj || !t->primarySample) return 0;
    rqSetVector(t->primarySample, kxPictClass.chColor, KxVECTOR{1, 1, 1});
    auto** inputs = static_cast<void**>(rqPtr(p1));
    for (int32_t i = 0; i < q->inputCount && inputs; i++)
        if (inputs[i] && q->data[i]) memcpy(q->data[i], inputs[i], size_t(q->sizes[i]));
    rqQuickPhases(t, q, static_cast<void**>(rqPtr(p2)));
    return rqWord(t->primarySample);
}

int64_t rqQuickEvalHit(KxPictTracer* t, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* q = static_cast<KxPictQuickEval*>(args);
    if (!q || !rqHitSetup(t)) return 0;
    rqQuickPhases(t, q, static_cast<void**>(rqPtr(p1)));
    rqNormalOut(t, p2);
    return rqWord(t->primarySample);
}

// ---- material-analysis callbacks ----

bool rqSearchInputs(KxPictTracer* t, void* obj, void* node, const char* name) {
    t->image.analysisFound = 0;
    t->image.analysisName = name;
    KxSendMsgA3(node, KxFRMSRCM_ENUMINPUTCHANNELS, rqWord(obj), int64_t(t->image.analysisMask),
                KxArgWord(KxRTM_CHANNELCALLBACK));
    return t->image.analysisFound != 0;
}

const char* rqName(const char* display, const char* fallback) {
    return display && display[0] ? display : fallback;
}

int64_t rqIllumOptCallback(KxPictTracer* t, void* obj, KxMsgArgs args) {
    if (!args) return 0;
    if (KxObjectIsOfKind(args, KxCLID_FRMAT))
        return KxSendMsgA3(args, KxFRMSRCM_FILTERENUM, rqWord(obj), KxRTM_ILLUMNODECALLBACK,
                           KxArgWord(int64_t(t->image.analysisMask)));
    t->materialFlags |= 0x7c;
    return 0;
}

int64_t rqIllumNodeCallback(KxPictTracer* t, void* obj, KxMsgArgs args) {
    if (!args || !KxObjectIsOfKind(args, KxCLID_RMATPROP) || KxObjectIsOfKind(args, KxCLID_FRMAT)) return 1;
    const char* color = rqName(kxPictClass.nameColor, "Color");
    if (KxObjectIsOfKind(args, KxCLID_RMPSPECULAR)) {
        if (!(t->materialFlags & 0x10)) {
            KxList* sub = nullptr;
            KxGetAttrs(args, KxRMPLEVA_Sub, &sub, KxTAG_END);
            if (sub && KxNodeCount(sub) > 0)
                t->materialFlags |= 0x10;
            else if (!rqSearchInputs(t, obj, args, color))
                t->materialFlags |= 0x10;
        }
        t->materialFlags |= 0x20;
        return 1;
    }
    t->materialFlags |= 0x1c;
    if (!(t->materialFlags & 0x20) &&
        rqSearchInputs(t, obj, args, rqName(kxPictClass.nameReflRay, "Reflected ray")))
        t->materialFlags |= 0x20;
    if (!(t->materialFlags & 0x40) &&
        rqSearchInputs(t, obj, args, rqName(kxPictClass.nameRefrRay, "Refracted ray")))
        t->materialFlags |= 0x40;
    return 1;
}

int64_t rqMatCallback(KxPictTracer* t, void* obj, KxMsgArgs args) {
    if (!args) return 0;
    return KxSendMsgA3(args, t->image.analysisMethod, rqWord(obj), int64_t(t->image.analysisMask),
                       KxArgWord(KxRTM_CHANNELCALLBACK));
}

int64_t rqChannelCallback(KxPictTracer* t, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (name && t->image.analysisName && strcmp(name, t->image.analysisName) == 0) t->image.analysisFound = 1;
    return t->image.analysisFound ? 0 : 1;
}

int64_t rqTranspChannelSearch(KxPictTracer* t, void* obj, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) return rqWord(obj);
    const char* transparency = rqName(kxPictClass.nameTransparency, "Transparency");
    const char* fade = rqName(kxPictClass.nameFade, "Fade");
    uint32_t& f = t->materialFlags;
    if (!(f & 0x1) && (strcmp(name, transparency) == 0 || strcmp(name, fade) == 0)) f |= 0x1;
    if (!(f & 0x100) && strcmp(name, transparency) == 0) f |= 0x100;
    if (!(f & 0x80) && strcmp(name, rqName(kxPictClass.nameReflection, "Reflection")) == 0) f |= 0x80;
    if (!(f & 0x200))
        for (KxNode* n = t->channelPairs.head; n && n->succ; n = n->succ) {
            auto* p = reinterpret_cast<KxPictChannelPair*>(n);
            if (p->rayName && strcmp(p->rayName, name) == 0) {
                f |= 0x200;
                break;
            }
        }
    return rqWord(obj);
}

int64_t rqTracingOptCallback(KxPictTracer* t, void* obj, KxMsgArgs args) {
    if (!args) return rqWord(obj);
    if (KxObjectIsOfKind(args, KxCLID_FRMAT))
        return KxSendMsgA3(args, KxFRMSRCM_FILTERENUM, rqWord(obj), KxRTM_TRACINGNODECALLBACK,
                           KxArgWord(int64_t(t->image.analysisMask)));
    return rqWord(args);
}

int64_t rqTracingNodeCallback(KxPictTracer* t, KxMsgArgs args) {
    if (args && KxObjectIsOfKind(args, KxCLID_RMPRAYTRACER)) {
        t->materialFlags |= 0x2;
        return 0;
    }
    return 1;
}

} // namespace

KX_API int64_t KxPictQueryMsg(KxClass* cl, void* obj, KxPictTracer* t, uint32_t method, int64_t p1,
                              int64_t p2, KxMsgArgs args) {
    if (!t || !rqIsObject(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRTM_FINDHIT: return rqFindHit(t, p1, p2, args);
    case KxRTM_FINDCAMERAHIT: return rqFindCameraHit(t, p1, args);
    case KxRTM_FINDINSIDE: return rqFindInside(t, obj, args);
    case KxRTM_ISINSIDE: return rqIsInside(t, p1, args);
    case KxRTM_PROJECTUV: return rqProjectUV(t, p1, p2, args);
    case KxRTM_GROUPRAYHIT: return rqGroupRayHit(p1, args);
    case KxRTM_GROUPLIGHTHIT: return rqGroupLightHit(p1, args);
    case KxRTM_RAYHITCALLBACK: return rqRayHitCallback(obj, p2, args);
    case KxRTM_GETCOGRAD: return rqGetCoGrad(t, p1, p2, args);
    case KxRTM_GETCAUSTICSCOGRAD: return rqCausticsCoGrad(t, p1, args);
    case KxRTM_GETGROUPCOGRAD: return rqGroupCoGrad(p1, p2, args);
    case KxRTM_CREATERAYGROUP: return rqCreateRayGroup(t, p1, args);
    case KxRTM_CREATEOBJECTRAYGROUP: return rqCreateObjectRayGroup(t, obj, p1, args);
    case KxRTM_COLLECTSURFACECALLBACK: return rqCollectSurface(p1, args);
    case KxRTM_TRANSFORMRAYGROUP:
        return rqWord(
            KxPictTransformGroup(static_cast<KxPictRayGroup*>(rqPtr(p1)), static_cast<KxMATRIX*>(args)));
    case KxRTM_TRACELIGHT: return rqTraceLight(t, p1, p2, args);
    case KxRTM_PREPAREHITEVAL: return rqPrepareHitEval(t, obj);
    case KxRTM_EVALHIT: return rqEvalHit(t, obj, p1, args);
    case KxRTM_EVALHITBYNAME: return rqEvalHitByName(t, obj, p1, args);
    case KxRTM_EVALHITGEOMETRY: return rqEvalHitGeometry(t, p1, args);
    case KxRTM_EVALHITALL: return rqEvalHitAll(t, p1, args);
    case KxRTM_SHADEHIT: return rqShadeHit(t, p1, p2, args);
    case KxRTM_EVALHITILLUMINATION: return rqEvalHitIllumination(t, obj, p1, p2, args, false);
    case KxRTM_EVALHITINDIRECTILLUMINATION: return rqEvalHitIllumination(t, obj, p1, p2, args, true);
    case KxRTM_EVALPARAMCALLBACK: return rqEvalParamCallback(t, obj);
    case KxRTM_PREPAREINSIDEEVAL: return rqPrepareInsideEval(t, obj);
    case KxRTM_EVALINSIDE: return rqEvalInside(t, obj, args);
    case KxRTM_EVALINSIDEWITH: return rqEvalInsideWith(t, obj, p1, args);
    case KxRTM_EVALUATEBYNAME: return rqEvaluateByName(t, obj, p1, p2, args);
    case KxRTM_SETEVALCHANNEL: return rqSetEvalChannel(t, p1, args);
    case KxRTM_PREPAREQUICKEVAL: return rqPrepareQuickEval(t, obj, p1, p2, args);
    case KxRTM_QUICKEVAL: return rqQuickEval(t, p1, p2, args);
    case KxRTM_QUICKEVALHIT: return rqQuickEvalHit(t, p1, p2, args);
    case KxRTM_ENDQUICKEVAL: rqEndQuickEval(static_cast<KxPictQuickEval*>(args)); return rqWord(args);
    case KxRTM_ILLUMOPTCALLBACK: return rqIllumOptCallback(t, obj, args);
    case KxRTM_ILLUMNODECALLBACK: return rqIllumNodeCallback(t, obj, args);
    case KxRTM_MATCALLBACK: return rqMatCallback(t, obj, args);
    case KxRTM_CHANNELCALLBACK: return rqChannelCallback(t, args);
    case KxRTM_MATOPTCALLBACK: return KxPictAnalyseAtom(cl, obj, args);
    case KxRTM_TRANSPCHANNELSEARCH: return rqTranspChannelSearch(t, obj, args);
    case KxRTM_TRACINGOPTCALLBACK: return rqTracingOptCallback(t, obj, args);
    case KxRTM_TRACINGNODECALLBACK: return rqTracingNodeCallback(t, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
