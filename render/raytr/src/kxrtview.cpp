// View and light projection: the view geometry of an image, the candidates of the view group and one
// light buffer per shadow-casting point light.
#include <cmath>
#include <cstring>

#include "kx/kxfrioids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxsupp.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kxrtgrid.h"
#include "kxrtint.h"
#include "kxrtshade.h"

namespace {

constexpr double rtviewMaxHalfAngle = 1.539380400264; // 88.2 degrees

void* rtviewAlloc(KxAllocator* a, uint64_t size) {
    if (!a) return KxAllocMem(size, KxMEMF_CLEAR);
    return a->alloc(a->userData, size, int32_t(KxMEMF_CLEAR), a);
}

KxAllocator* rtviewPool(KxPictTracer* t, int32_t pool) {
    return t->pools[pool].pool ? &t->pools[pool].alloc : nullptr;
}

void rtviewPoolFree(KxPictTracer* t, int32_t pool) {
    if (t->pools[pool].pool) KxSendMsgA3(t->pools[pool].pool, KxREMM_FREE, 0, 0, nullptr);
}

inline double rtviewDot(const KxVECTOR& a, const KxVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double rtviewDotP(const KxVECTOR& a, const double* p) { return a.x * p[0] + a.y * p[1] + a.z * p[2]; }
inline KxVECTOR rtviewComb(const KxVECTOR& a, double s, const KxVECTOR& b, double r) {
    return {a.x * s + b.x * r, a.y * s + b.y * r, a.z * s + b.z * r};
}
KxVECTOR rtviewNorm(KxVECTOR v) {
    double l = std::sqrt(rtviewDot(v, v));
    if (l > 0) {
        v.x /= l;
        v.y /= l;
        v.z /= l;
    }
    return v;
}

// Grid size and scales from the window (columns = rows = 256 >> memory mode).
void rtviewGridFields(KxPictRayGroup* g, int32_t memoryMode) {
    int32_t mode = memoryMode < 0 ? 0 : (memoryMode > 2 ? 2 : memoryMode);
    g->columns = g->rows = 256 >> mode;
    g->lastColumn = g->columns - 1;
    g->lastRow = g->rows - 1;
    g->umax = g->umin + g->width;
    g->vmax = g->vmin + g->height;
    g->uScale = g->width != 0 ? g->lastColumn / g->width : 0;
    g->vScale = g->height != 0 ? g->lastRow / g->height : 0;
    g->cellWidth = g->width / g->columns;
    g->cellHeight = g->height / g->rows;
    g->halfCellU = g->width * 0.5 / (g->columns + 1);
    g->halfCellV = g->height * 0.5 / (g->rows + 1);
}

void rtviewMethods(KxPictRayGroup* g) {
    switch (g->projection) {
    case KxPICT_PARALLEL:
        g->queryMethod = KxSURFM_QUERYAXDATA;
        g->initMethod = KxSURFM_INITAXDATA;
        g->primaryHitMethod = KxSURFM_AXHITOPT;
        g->secondaryHitMethod = KxSURFM_AXHITOPT;
        g->visible = KxPictVisibleWindow;
        break;
    case KxPICT_LIGHTBUFFER:
        g->queryMethod = KxSURFM_QUERYSHADOWDATA;
        g->initMethod = KxSURFM_INITSHADOWDATA;
        g->primaryHitMethod = KxSURFM_LIGHTHITOPTM;
        g->secondaryHitMethod = KxSURFM_LIGHTHITOPT;
        g->visible = KxPictVisibleCone;
        break;
    default:
        g->queryMethod = KxSURFM_QUERYPOSDATA;
        g->initMethod = KxSURFM_INITPOSDATA;
        g->primaryHitMethod = KxSURFM_RAYHITOPTM;
        g->secondaryHitMethod = KxSURFM_RAYHITOPT;
        g->visible = KxPictVisibleFrustum;
        break;
    }
}

// Candidate of one surface (no visibility test): 1 with the node or null, 0 out of memory.
int32_t rtviewCandidate(void* surface, KxPictTracer* t, KxPictRayGroup* g, KxSurfViewData** out) {
    *out = nullptr;
    KxTagItem tags[2] = {{KxSURFA_ViewPos, 0, reinterpret_cast<intptr_t>(&g->queryPosition)}, {KxTAG_END, 0, 0}};
    int64_t size = KxSendMsgA3(surface, g->queryMethod, reinterpret_cast<intptr_t>(g->allocator),
                               reinterpret_cast<intptr_t>(t->scratch), tags);
    if (size <= 0) return 1;
    if (size < int64_t(sizeof(KxSurfViewData))) size = sizeof(KxSurfViewData);
    auto* node = static_cast<KxSurfViewData*>(rtviewAlloc(g->allocator, uint64_t(size)));
    if (!node) return 0;
    if (!KxSendMsgA3(surface, g->initMethod, reinterpret_cast<intptr_t>(t->scratch), reinterpret_cast<intptr_t>(node),
                     tags)) {
        if (!g->allocator) KxFreeMem(node);
        return 1;
    }
    node->surface = surface;
    *out = node;
    return 1;
}

// Sorted candidates of a tree become the group's pending list; 0 when memory runs out.
int32_t rtviewPending(KxPictTracer* t, KxPictRayGroup* g, KxBoBaNode* tree) {
    g->pending = nullptr;
    KxSortContext* sorter = KxBeginSort(1);
    if (!sorter) return 0;
    int32_t ok = KxPictCollectCandidates(tree, t, g, sorter) && KxDoSort(sorter);
    if (ok) {
        KxSurfViewData** tail = &g->pending;
        double key;
        while (auto* n = static_cast<KxSurfViewData*>(KxGetSortItem(sorter, &key))) {
            n->next = nullptr;
            *tail = n;
            tail = &n->next;
        }
    }
    KxEndSort(sorter);
    return ok;
}

// Surfaces outside the tree become candidates tested for every ray.
int32_t rtviewAlways(KxPictTracer* t, KxPictRayGroup* g, KxBoBaEntry* entries) {
    for (KxBoBaEntry* e = entries; e; e = reinterpret_cast<KxBoBaEntry*>(e->next)) {
        if (!e->child) continue;
        KxSurfViewData* n = nullptr;
        if (!rtviewCandidate(e->child, t, g, &n)) return 0;
        if (n) KxPictInsertByKey(&g->always, n);
    }
    return 1;
}

bool rtviewSideTests(const double* p, double r, const KxPictRayGroup* g) {
    return rtviewDotP(g->direction, p) + r >= 0 && rtviewDotP(g->sidePlanes[0], p) + r >= 0 &&
           rtviewDotP(g->sidePlanes[1], p) + r >= 0 && rtviewDotP(g->sidePlanes[2], p) + r >= 0 &&
           rtviewDotP(g->sidePlanes[3], p) + r > 0;
}

} // namespace

int32_t KxPictVisibleAlways(const double*, double, const KxPictRayGroup*) { return 1; }

int32_t KxPictVisibleWindow(const double* p, double r, const KxPictRayGroup* g) {
    return r - p[0] >= g->umin && -p[0] - r <= g->umax && r - p[1] >= g->vmin && g->vmax > -p[1] - r;
}

int32_t KxPictVisibleCone(const double* p, double r, const KxPictRayGroup* g) {
    double d[3] = {p[0] - g->position.x, p[1] - g->position.y, p[2] - g->position.z};
    return rtviewSideTests(d, r, g);
}

int32_t KxPictVisibleFrustum(const double* p, double r, const KxPictRayGroup* g) { return rtviewSideTests(p, r, g); }

void KxPictSetupView(KxPictTracer* t) {
    int32_t w = t->xResol > 0 ? t->xResol : 1, h = t->yResol > 0 ? t->yResol : 1;
    t->pixelWidth = t->box[2] / w;
    t->pixelHeight = t->box[3] / h;
    t->spotW = t->pixelWidth * t->spotWidth;
    t->spotH = t->pixelHeight * t->spotHeight;
    t->pixelSize = std::fmax(t->pixelWidth, t->pixelHeight);
    KxPictRayGroup* g = &t->viewGroup;
    g->axisU = t->hor;
    g->axisV = t->ver;
    g->direction = t->dir;
    g->umin = t->box[0];
    g->vmin = t->box[1];
    g->width = t->box[2];
    g->height = t->box[3];
    t->viewOrigin = rtviewComb(t->hor, t->box[0], t->ver, t->box[1]);
    t->pixelAxisU = rtviewComb(t->hor, t->pixelWidth, t->hor, 0);
    t->pixelAxisV = rtviewComb(t->ver, t->pixelHeight, t->ver, 0);
    if (t->projection == 0) {
        t->viewOrigin = rtviewComb(t->viewOrigin, 1, t->dir, 1);
        t->rayBase = t->dir;
        if (t->eyeRay) t->eyeRay->origin = {0, 0, 0};
    } else {
        if (t->eyeRay) t->eyeRay->dir = {0, 0, 1};
        t->rayBase = {0, 0, 0};
    }
    rtviewGridFields(g, t->memoryMode);
    const KxVECTOR& U = g->axisU;
    const KxVECTOR& V = g->axisV;
    const KxVECTOR& D = g->direction;
    g->sidePlanes[0] = rtviewNorm(rtviewComb(U, 1, D, -g->umin));
    g->sidePlanes[1] = rtviewNorm(rtviewComb(D, g->umax, U, -1));
    g->sidePlanes[2] = rtviewNorm(rtviewComb(V, 1, D, -g->vmin));
    g->sidePlanes[3] = rtviewNorm(rtviewComb(D, g->vmax, V, -1));
    g->position = {0, 0, 0};
    for (int32_t i = 0; i < 4; i++)
        g->planeOffsets[i] = rtviewDot(g->sidePlanes[i], g->position);
    g->viewOffset = rtviewDot(g->position, D);
    double s = 1;
    for (int32_t i = 0; i < 8; i++, s *= 0.5) {
        t->subU[i][0] = rtviewComb(t->pixelAxisU, s, t->pixelAxisU, 0);
        t->subU[i][1] = rtviewComb(t->pixelAxisU, -s, t->pixelAxisU, 0);
        t->subV[i][0] = rtviewComb(t->pixelAxisV, s, t->pixelAxisV, 0);
        t->subV[i][1] = rtviewComb(t->pixelAxisV, -s, t->pixelAxisV, 0);
        t->subW[i][0] = s * t->pixelWidth;
        t->subW[i][1] = -s * t->pixelWidth;
        t->subH[i][0] = s * t->pixelHeight;
        t->subH[i][1] = -s * t->pixelHeight;
    }
    g->projection = t->projection == 0 ? KxPICT_PERSPECTIVE : KxPICT_PARALLEL;
    rtviewMethods(g);
}

int32_t KxPictCollectCandidates(KxBoBaNode* list, KxPictTracer* t, KxPictRayGroup* g, void* sorter) {
    for (; list; list = list->next) {
        if (list->kind) {
            double r = std::sqrt(list->radius);
            if (g->visible && !g->visible(list->centre, r, g)) continue;
            if (!KxPictCollectCandidates(static_cast<KxBoBaNode*>(list->child), t, g, sorter)) return 0;
            continue;
        }
        void* s = list->child;
        if (!s) continue;
        double c[3] = {0, 0, 0}, r = 0;
        KxSendMsgA3(s, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&r), 0, c);
        if (g->visible && !g->visible(c, r, g)) continue;
        KxSurfViewData* n = nullptr;
        if (!rtviewCandidate(s, t, g, &n)) return 0;
        if (n && !KxAddSortItem(static_cast<KxSortContext*>(sorter), n->minDist, n)) return 0;
    }
    return 1;
}

int32_t KxPictMakeCandidate(void* surface, KxPictTracer* t, KxPictRayGroup* g, KxSurfViewData** out) {
    return rtviewCandidate(surface, t, g, out);
}

int32_t KxPictInitViewGroup(KxPictTracer* t) {
    KxPictSetupView(t);
    if (t->noProjectionGrid) return 1;
    KxPictRayGroup* g = &t->viewGroup;
    g->allocator = rtviewPool(t, KxPictPOOL_VIEW);
    g->always = nullptr;
    g->eager = 0;
    if (!rtviewPending(t, g, g->tree)) return 0;
    int32_t ok = KxPictBuildProjectionGrid(t, g);
    rtviewPoolFree(t, KxPictPOOL_CELL);
    if (!ok) return 0;
    if (!rtviewAlways(t, g, g->entries)) return 0;
    t->stateFlags &= ~KxPictSF_VIEW;
    return 1;
}

int32_t KxPictBuildLightBuffer(KxPictTracer* t, KxPictLightNode* node) {
    void* light = node->light;
    int32_t finite = 0;
    double angle = 0;
    KxVECTOR pos{0, 0, 0}, ldir{0, 0, 1};
    KxGetAttrs(light, KxFRLSA_HasFiniteAngle, &finite, KxFRLSA_Angle, &angle, KxFRLSA_Position, &pos,
               KxFRLSA_Direction, &ldir);
    KxPictRayGroup* sg = &t->shadowGroup;
    KxVECTOR v{sg->centre[0] - pos.x, sg->centre[1] - pos.y, sg->centre[2] - pos.z};
    double a = std::sqrt(rtviewDot(v, v));
    double R = sg->radius;
    KxVECTOR D = ldir;
    double half = angle;
    if (a > R) {
        v = {v.x / a, v.y / a, v.z / a};
        double enclosing = std::asin(R / a);
        if (!finite || angle > enclosing) {
            D = v;
            half = enclosing;
        }
    } else if (!finite) {
        return 1;
    }
    if (half > rtviewMaxHalfAngle) return 1;
    KxAllocator* la = rtviewPool(t, KxPictPOOL_LIGHT);
    if (!la) return 0; // buffers live in the light pool
    auto* b = static_cast<KxPictRayGroup*>(rtviewAlloc(la, sizeof(KxPictRayGroup)));
    if (!b) return 0;
    node->buffer = b;
    b->eager = 1;
    b->direction = rtviewNorm(D);
    VGetPerpVect(&b->direction, &b->axisU, &b->axisV);
    b->position = pos;
    b->queryPosition = pos;
    double e = std::tan(half) + 1e-5;
    b->umin = b->vmin = -e;
    b->width = b->height = 2 * e;
    b->projection = KxPICT_LIGHTBUFFER;
    rtviewMethods(b);
    rtviewGridFields(b, t->memoryMode);
    const KxVECTOR& U = b->axisU;
    const KxVECTOR& V = b->axisV;
    b->sidePlanes[0] = rtviewComb(U, 1, b->direction, e);
    b->sidePlanes[1] = rtviewComb(b->direction, e, U, -1);
    b->sidePlanes[2] = rtviewComb(V, 1, b->direction, e);
    b->sidePlanes[3] = rtviewComb(b->direction, e, V, -1);
    for (int32_t i = 0; i < 4; i++)
        b->planeOffsets[i] = rtviewDot(b->sidePlanes[i], pos);
    b->viewOffset = rtviewDot(pos, b->direction);
    b->allocator = la;
    if (!rtviewPending(t, b, sg->tree)) return 0;
    int32_t ok = KxPictBuildProjectionGrid(t, b);
    rtviewPoolFree(t, KxPictPOOL_CELL);
    if (!ok) return 0;
    return rtviewAlways(t, b, sg->entries);
}

int32_t KxPictPrepareLights(KxPictTracer* t) {
    if (!t->world) return 0;
    KxList* lights = t->lights;
    double worldSize = 2 * t->secondaryGroup.radius;
    if (lights)
        for (KxNode* n = lights->head; n && n->succ; n = n->succ)
            KxSetAttrs(n, KxFRLSA_WorldSize, &worldSize);
    if (!t->lightNodes && lights) {
        KxAllocator* la = rtviewPool(t, KxPictPOOL_LIGHT);
        if (!la) return 0; // light nodes are only released with their pool
        KxPictLightNode** tail = &t->lightNodes;
        for (KxNode* n = lights->head; n && n->succ; n = n->succ) {
            auto* ln = static_cast<KxPictLightNode*>(rtviewAlloc(la, sizeof(KxPictLightNode)));
            if (!ln) {
                KxPictReleaseLights(t);
                return 0;
            }
            ln->light = n;
            KxGetAttrs(n, KxFRLSA_VolumeLighting, &ln->volumeLighting, KxFRLSA_DiffuseOnly, &ln->diffuseOnly);
            *tail = ln;
            tail = &ln->next;
            int32_t fixed = 0, shadows = 0;
            KxGetAttrs(n, KxFRLSA_HasFixedPosition, &fixed, KxFRLSA_Shadows, &shadows);
            if (!t->volumeShadows || !fixed || !shadows) continue;
            KxVECTOR pos{0, 0, 0};
            KxGetAttrs(n, KxFRLSA_Position, &pos);
            void* context = t->eyeRay ? t->eyeRay->context : nullptr;
            ln->volume = reinterpret_cast<void*>(
                KxSendMsgA3(t->world, KxFRHM_FINDINSIDE, reinterpret_cast<intptr_t>(context), 0, &pos));
            if (!ln->volume || !t->prototype) continue;
            void* sample = reinterpret_cast<void*>(KxSendMsgA3(t->prototype, KxRM_COPY, 0, 0, nullptr));
            if (!sample) {
                KxPictReleaseLights(t);
                return 0;
            }
            ln->sample = sample;
            KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr);
            KxSendMsgA3(sample, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
            auto channel = [sample](int32_t at) -> double* {
                if (at <= 0) return nullptr;
                return *reinterpret_cast<double**>(static_cast<uint8_t*>(sample) + at);
            };
            if (double* time = channel(kxPictClass.chTime)) *time = t->time;
            if (double* aa = channel(kxPictClass.chAntialiasing)) aa[2] = 0.01;
            KxPictRunPhase(ln->volume, kxPictClass.phSurface, sample, sample, nullptr, t->eyeRay ? t->eyeRay->tracerObject : nullptr);
        }
    }
    bool build = t->surfCount - t->castsNoShadow > 3 && t->memoryMode == 0 && (t->options & 0x6) == 0x6;
    if (!build) return 1;
    for (KxPictLightNode* ln = t->lightNodes; ln; ln = ln->next) {
        int32_t fixed = 0, shadows = 0;
        KxGetAttrs(ln->light, KxFRLSA_HasFixedPosition, &fixed, KxFRLSA_Shadows, &shadows);
        if (!fixed || !shadows) continue;
        if (!KxPictBuildLightBuffer(t, ln)) {
            KxPictReleaseLights(t);
            return 0;
        }
    }
    t->stateFlags &= ~KxPictSF_LIGHTS;
    return 1;
}
