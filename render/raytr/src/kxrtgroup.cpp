// Ray groups: the surface tree of a group, the view, secondary and shadow groups of an image, the shared
// surface cache, rigid moves of a built group and the release of per-image memory.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kxrtgrid.h"
#include "kxrtint.h"

namespace {

void* rtgrpAlloc(KxAllocator* a, uint64_t size) {
    if (!a) return KxAllocMem(size, KxMEMF_CLEAR);
    return a->alloc(a->userData, size, int32_t(KxMEMF_CLEAR), a);
}

KxAllocator* rtgrpPoolAlloc(KxPictTracer* t, int32_t pool) {
    return t->pools[pool].pool ? &t->pools[pool].alloc : nullptr;
}

void rtgrpPoolFree(KxPictTracer* t, int32_t pool) {
    if (t->pools[pool].pool) KxSendMsgA3(t->pools[pool].pool, KxREMM_FREE, 0, 0, nullptr);
}

void rtgrpCograd(void* surface, double* c, double* r) {
    c[0] = c[1] = c[2] = 0;
    *r = 0;
    if (surface) KxSendMsgA3(surface, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(r), 0, c);
}

void rtgrpCog(void* surface, double* c) {
    KxVECTOR v{0, 0, 0};
    KxGetAttrs(surface, KxSURFA_Cog, &v);
    c[0] = v.x;
    c[1] = v.y;
    c[2] = v.z;
}

double rtgrpDist(const double* a, const double* b) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Sphere of a list element (radii not yet squared).
void rtgrpSphere(const KxBoBaNode* n, double* c, double* r) {
    if (n->kind) {
        c[0] = n->centre[0];
        c[1] = n->centre[1];
        c[2] = n->centre[2];
        *r = n->radius;
    } else {
        rtgrpCograd(n->child, c, r);
    }
}

// Sum of the Cog centres of every surface below a list and their count.
void rtgrpCogSum(const KxBoBaNode* list, double* sum, int64_t* count) {
    for (; list; list = list->next) {
        if (list->kind) {
            rtgrpCogSum(static_cast<const KxBoBaNode*>(list->child), sum, count);
        } else if (list->child) {
            double c[3];
            rtgrpCog(list->child, c);
            sum[0] += c[0];
            sum[1] += c[1];
            sum[2] += c[2];
            (*count)++;
        }
    }
}

// Largest reach from a centre over every surface below a list.
double rtgrpReach(const KxBoBaNode* list, const double* centre) {
    double reach = 0;
    for (; list; list = list->next) {
        double d;
        if (list->kind) {
            d = rtgrpReach(static_cast<const KxBoBaNode*>(list->child), centre);
        } else {
            double c[3], r;
            rtgrpCograd(list->child, c, &r);
            d = rtgrpDist(centre, c) + r;
        }
        if (d > reach) reach = d;
    }
    return reach;
}

// Candidates A and B over one member list; replaces (c, r) by the smaller.
void rtgrpRefitList(const KxBoBaNode* members, double* c, double* r) {
    double sum[3] = {0, 0, 0};
    int64_t n = 0;
    bool nested = false;
    for (const KxBoBaNode* m = members; m; m = m->next) {
        double mc[3];
        if (m->kind) {
            mc[0] = m->centre[0];
            mc[1] = m->centre[1];
            mc[2] = m->centre[2];
            nested = true;
        } else {
            rtgrpCog(m->child, mc);
        }
        sum[0] += mc[0];
        sum[1] += mc[1];
        sum[2] += mc[2];
        n++;
    }
    if (!n) return;
    double a[3] = {sum[0] / double(n), sum[1] / double(n), sum[2] / double(n)};
    double ra = 0;
    for (const KxBoBaNode* m = members; m; m = m->next) {
        double mc[3], mr;
        rtgrpSphere(m, mc, &mr);
        double d = rtgrpDist(a, mc) + mr;
        if (d > ra) ra = d;
    }
    if (ra < *r) {
        c[0] = a[0];
        c[1] = a[1];
        c[2] = a[2];
        *r = ra;
    }
    if (!nested) return;
    double s[3] = {0, 0, 0};
    int64_t k = 0;
    rtgrpCogSum(members, s, &k);
    if (!k) return;
    double b[3] = {s[0] / double(k), s[1] / double(k), s[2] / double(k)};
    double rb = rtgrpReach(members, b);
    if (rb < *r) {
        c[0] = b[0];
        c[1] = b[1];
        c[2] = b[2];
        *r = rb;
    }
}

void rtgrpRefit(KxBoBaNode* list) {
    for (; list; list = list->next) {
        if (!list->kind) continue;
        auto* members = static_cast<KxBoBaNode*>(list->child);
        rtgrpRefit(members);
        rtgrpRefitList(members, list->centre, &list->radius);
    }
}

void rtgrpTransformList(KxBoBaNode* list, const KxMATRIX* m) {
    for (; list; list = list->next) {
        if (!list->kind) continue;
        KxVECTOR p{list->centre[0], list->centre[1], list->centre[2]};
        KxMxFTransform(&p, m);
        list->centre[0] = p.x;
        list->centre[1] = p.y;
        list->centre[2] = p.z;
        rtgrpTransformList(static_cast<KxBoBaNode*>(list->child), m);
    }
}

int32_t rtgrpFlags(void* surface) {
    uint8_t scratch[64] = {};
    return int32_t(KxSendMsgA3(surface, KxSURFM_GETFLAGS, 0, 0, scratch));
}

int32_t rtgrpListLength(const KxBoBaEntry* e) {
    int32_t n = 0;
    for (; e; e = reinterpret_cast<const KxBoBaEntry*>(e->next))
        n++;
    return n;
}

// A group of the surfaces whose flags lack a bit, built into a tree.
int32_t rtgrpBuildFiltered(KxPictTracer* t, KxPictRayGroup* g, int32_t bit) {
    g->entries = nullptr;
    g->tree = nullptr;
    KxAllocator* ea = rtgrpPoolAlloc(t, KxPictPOOL_ENTRY);
    KxBoBaEntry** tail = &g->entries;
    for (int32_t i = 0; i < t->surfCount; i++) {
        void* s = t->surfArray[i];
        if (!s || (rtgrpFlags(s) & bit)) continue;
        auto* e = static_cast<KxBoBaEntry*>(rtgrpAlloc(ea, sizeof(KxBoBaEntry)));
        if (!e) return 0;
        e->kind = 0;
        e->child = s;
        *tail = e;
        tail = reinterpret_cast<KxBoBaEntry**>(&e->next);
    }
    int32_t ok = KxPictBuildGroupTree(t, g, rtgrpPoolAlloc(t, KxPictPOOL_TREE));
    rtgrpPoolFree(t, KxPictPOOL_CELL);
    return ok;
}

} // namespace

int32_t KxPictBuildGroupTree(KxPictTracer* t, KxPictRayGroup* g, KxAllocator* treeAlloc) {
    KxBoBaEntry* finite = nullptr;
    KxBoBaEntry** finiteTail = &finite;
    KxBoBaEntry* unbounded = nullptr;
    KxBoBaEntry** unboundedTail = &unbounded;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, rmax = 0;
    double lastC[3] = {0, 0, 0}, lastR = 0;
    int32_t count = 0;
    for (KxBoBaEntry* e = g->entries; e;) {
        auto* next = reinterpret_cast<KxBoBaEntry*>(e->next);
        e->next = nullptr;
        double c[3], r;
        rtgrpCograd(e->child, c, &r);
        lastC[0] = c[0];
        lastC[1] = c[1];
        lastC[2] = c[2];
        lastR = r;
        if (r >= 1e9) {
            *unboundedTail = e;
            unboundedTail = reinterpret_cast<KxBoBaEntry**>(&e->next);
        } else if (r > 1e-12) {
            for (int32_t k = 0; k < 3; k++) {
                if (!count || c[k] < lo[k]) lo[k] = c[k];
                if (!count || c[k] > hi[k]) hi[k] = c[k];
            }
            if (r > rmax) rmax = r;
            count++;
            *finiteTail = e;
            finiteTail = reinterpret_cast<KxBoBaEntry**>(&e->next);
        }
        e = next;
    }
    g->tree = nullptr;
    g->unbounded = unbounded ? 1 : 0;
    if (count < 2) {
        *finiteTail = unbounded;
        g->entries = finite;
        g->centre[0] = lastC[0];
        g->centre[1] = lastC[1];
        g->centre[2] = lastC[2];
        g->radius = lastR;
        return 1;
    }
    g->entries = unbounded;
    // bin the finite entries as the bounding-sphere hierarchy bins its leaves
    KxAllocator* cellAlloc = rtgrpPoolAlloc(t, KxPictPOOL_CELL);
    if (!cellAlloc) return 0; // octree cells are only released with their pool
    double h[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    double s[3] = {256.0 / (h[0] + 1e-8), 256.0 / (h[1] + 1e-8), 256.0 / (h[2] + 1e-8)};
    double big = std::fmax(std::fmax(h[0], h[1]), std::fmax(h[2], rmax));
    double sr = 256.0 / (big + 1e-8);
    KxBoBaCell* top[8] = {};
    KxBoBaNode* topList = nullptr;
    for (KxBoBaEntry* e = finite; e;) {
        auto* next = reinterpret_cast<KxBoBaEntry*>(e->next);
        auto* node = reinterpret_cast<KxBoBaNode*>(e);
        node->next = nullptr;
        double c[3], r;
        rtgrpCograd(e->child, c, &r);
        int32_t ix[3];
        for (int32_t k = 0; k < 3; k++) {
            double f = std::floor((c[k] - lo[k]) * s[k]);
            ix[k] = f < 0 ? 0 : (f > 255 ? 255 : int32_t(f));
        }
        double fs = std::floor(r * sr);
        int32_t size = fs < 0 ? 0 : (fs > 255 ? 255 : int32_t(fs));
        if (size & 128) {
            node->next = topList;
            topList = node;
        } else {
            int32_t ti = 4 * ((ix[0] >> 7) & 1) + 2 * ((ix[1] >> 7) & 1) + ((ix[2] >> 7) & 1);
            if (!top[ti]) {
                top[ti] = static_cast<KxBoBaCell*>(rtgrpAlloc(cellAlloc, sizeof(KxBoBaCell)));
                if (!top[ti]) return 0;
            }
            if (!KxBoBaCellInsert(top[ti], node, ix[0], ix[1], ix[2], size, 6, cellAlloc)) return 0;
        }
        e = next;
    }
    for (int32_t i = 0; i < 8; i++) {
        if (!top[i]) continue;
        KxBoBaNode* built = KxBoBaBuildCell(top[i], 6, treeAlloc);
        if (!built) {
            g->tree = nullptr;
            return 0;
        }
        KxBoBaNode** tail = &topList;
        while (*tail)
            tail = &(*tail)->next;
        *tail = built;
    }
    KxBoBaNode* tree = KxBoBaGroupList(topList, treeAlloc);
    if (!tree) return 0;
    // group sphere, then the refit
    double gc[3], gr;
    rtgrpSphere(tree, gc, &gr);
    for (KxBoBaNode* n = tree->next; n; n = n->next) {
        double c[3], r;
        rtgrpSphere(n, c, &r);
        gr = KxExpandBoBa(gc, gr, c, r, gc);
    }
    rtgrpRefit(tree);
    rtgrpRefitList(tree, gc, &gr);
    g->centre[0] = gc[0];
    g->centre[1] = gc[1];
    g->centre[2] = gc[2];
    g->radius = gr;
    KxBoBaSquareRadii(tree);
    if (!tree->next && tree->kind == 1) tree = static_cast<KxBoBaNode*>(tree->child);
    g->tree = tree;
    return 1;
}

int32_t KxPictBuildWorld(KxPictTracer* t, int32_t withCounts) {
    if (!t->world) return 0;
    t->stateFlags &= ~KxPictSF_BUILDGROUPS;
    t->hiddenFromEye = t->hiddenFromSecondary = t->castsNoShadow = 0;
    int32_t ok;
    if (!withCounts) {
        ok = KxPictBuildGroupTree(t, &t->viewGroup, rtgrpPoolAlloc(t, KxPictPOOL_TREE));
    } else {
        int32_t len = rtgrpListLength(t->viewGroup.entries);
        if (t->renderMode == 2) {
            t->hiddenFromEye = t->surfCount - len;
        } else if (t->renderMode == 1) {
            t->castsNoShadow = t->surfCount - len;
        } else {
            for (int32_t i = 0; i < t->surfCount; i++) {
                if (!t->surfArray[i]) continue;
                int32_t f = rtgrpFlags(t->surfArray[i]);
                if (f & 0x4) t->hiddenFromSecondary++;
                if (f & 0x8) t->castsNoShadow++;
                if (f & 0x2) t->hiddenFromEye++;
            }
        }
        ok = KxPictBuildGroupTree(t, &t->viewGroup, rtgrpPoolAlloc(t, KxPictPOOL_TREE));
        KxPictRayGroup* v = &t->viewGroup;
        for (KxPictRayGroup* o : {&t->secondaryGroup, &t->shadowGroup}) {
            o->entries = v->entries;
            o->tree = v->tree;
            o->centre[0] = v->centre[0];
            o->centre[1] = v->centre[1];
            o->centre[2] = v->centre[2];
            o->radius = v->radius;
        }
    }
    rtgrpPoolFree(t, KxPictPOOL_CELL);
    if (!ok) return 0;
    if (!t->noProjectionGrid) {
        for (KxRay* r : {t->eyeRay, t->lightRay, t->queryRay})
            if (r) r->mask = 0;
        return KxPictBuildSecondaryGroups(t);
    }
    int32_t mode = t->renderMode;
    if (mode == 0 && t->eyeRay) t->eyeRay->mask = 2;
    if ((mode == 0 || mode == 2) && t->queryRay) t->queryRay->mask = 4;
    if ((mode == 0 || mode == 1) && t->lightRay) t->lightRay->mask = 8;
    return 1;
}

int32_t KxPictBuildSecondaryGroups(KxPictTracer* t) {
    if ((t->stateFlags & KxPictSF_SECONDARYGROUP) && t->recursions > 0 && (t->renderMode == 0 || t->renderMode == 2) &&
        (t->hiddenFromEye || t->hiddenFromSecondary)) {
        if (!rtgrpBuildFiltered(t, &t->secondaryGroup, 0x4)) return 0;
        t->stateFlags &= ~KxPictSF_SECONDARYGROUP;
    }
    bool lights = t->lights && t->lights->head && t->lights->head->succ;
    if ((t->stateFlags & KxPictSF_SHADOWGROUP) && (t->castsNoShadow || t->hiddenFromEye) && t->renderMode == 0 &&
        (t->options & 0x6) == 0x6 && lights) {
        if (!rtgrpBuildFiltered(t, &t->shadowGroup, 0x8)) return 0;
        t->stateFlags &= ~KxPictSF_SHADOWGROUP;
    }
    return 1;
}

int32_t KxPictPrepareSurfaceCache(KxPictTracer* t) {
    int32_t generation = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_CacheGeneration, &generation);
    if (generation <= int32_t(t->surfCacheCounter) && !t->cacheDirty && t->surfCache) return 1;
    rtgrpPoolFree(t, KxPictPOOL_CACHE);
    static const int64_t rtgrpHitIds[] = {KxSURFM_RAYHIT,   KxSURFM_RAYHITOPT,  KxSURFM_RAYHITOPTM,
                                          KxSURFM_AXHITOPT, KxSURFM_LIGHTHIT,   KxSURFM_LIGHTHITOPT, 0};
    KxTagItem tags[2] = {{KxSURFA_Allocator, 0, reinterpret_cast<intptr_t>(rtgrpPoolAlloc(t, KxPictPOOL_CACHE))},
                         {KxTAG_END, 0, 0}};
    void* handle = reinterpret_cast<void*>(KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, t->memoryMode,
                                                            reinterpret_cast<intptr_t>(rtgrpHitIds), tags));
    if (!handle) return 0;
    for (KxRay* r : {t->eyeRay, t->lightRay, t->queryRay, t->insideRay, t->projRay})
        if (r) r->caches = static_cast<void**>(handle);
    t->surfCache = handle;
    t->surfCacheCounter = uint32_t(generation);
    t->cacheDirty = 0;
    return 1;
}

KxPictRayGroup* KxPictTransformGroup(KxPictRayGroup* g, const KxMATRIX* m) {
    rtgrpTransformList(g->tree, m);
    KxVECTOR p{g->centre[0], g->centre[1], g->centre[2]};
    KxMxFTransform(&p, m);
    g->centre[0] = p.x;
    g->centre[1] = p.y;
    g->centre[2] = p.z;
    return g;
}

void KxPictReleaseLights(KxPictTracer* t) {
    if (!t->master) {
        for (KxPictLightNode* n = t->lightNodes; n; n = n->next) {
            if (n->sample) KxObjectDelete(n->sample);
            n->sample = nullptr;
            if (n->buffer) KxPictGridFree(&n->buffer->grid);
        }
    }
    t->lightNodes = nullptr;
    rtgrpPoolFree(t, KxPictPOOL_LIGHT);
    t->stateFlags |= KxPictSF_LIGHTS;
}

void KxPictReleaseImage(KxPictTracer* t) {
    rtgrpPoolFree(t, KxPictPOOL_TREE);
    KxPictReleaseLights(t);
    KxPictGridFree(&t->viewGroup.grid);
    rtgrpPoolFree(t, KxPictPOOL_VIEW);
    t->stateFlags |= KxPictSF_VIEW | KxPictSF_BUILDGROUPS | KxPictSF_SHADOWGROUP | KxPictSF_SECONDARYGROUP |
                     KxPictSF_SURFLIST;
    t->viewGroup.tree = nullptr;
    t->viewGroup.always = nullptr;
    t->viewGroup.pending = nullptr;
    t->viewGroup.grid.heads = nullptr;
    t->viewGroup.grid.tails = nullptr;
    t->secondaryGroup.tree = nullptr;
    t->shadowGroup.tree = nullptr;
}
