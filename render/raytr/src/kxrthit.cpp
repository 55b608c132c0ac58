// Scene ray hit: nearest-hit and shadow searches through surface trees, plain lists, sorted candidate
// lists and projection grid cells, and the hit functions of the tracer's ray records.
#include <cmath>

#include "kx/kxoops.h"
#include "kx/kxraytrids.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kxrtgrid.h"
#include "kxrtint.h"
#include "kxrtshade.h"

namespace {

inline void rthitSwap(KxRay* ray) {
    KxRayHit* t = ray->best;
    ray->best = ray->scratch;
    ray->scratch = t;
}

inline int64_t rthitSend(void* surface, uint32_t method, void* p1, KxRay* ray) {
    return KxSendMsgA3(surface, method, reinterpret_cast<intptr_t>(p1), 0, ray);
}

// Ray against a node sphere whose radius is squared; false when the ray's line misses it.
inline bool rthitSphere(const KxBoBaNode* n, const KxRay* ray, double* nearD, double* farD) {
    double ox = n->centre[0] - ray->origin.x, oy = n->centre[1] - ray->origin.y, oz = n->centre[2] - ray->origin.z;
    double b = ox * ray->dir.x + oy * ray->dir.y + oz * ray->dir.z;
    double d = b * b + n->radius - (ox * ox + oy * oy + oz * oz);
    if (d < 0) return false;
    double c = std::sqrt(d);
    *nearD = b - c;
    *farD = b + c;
    return true;
}

// A sphere the nearest-hit walks enter.
inline bool rthitEnter(const KxBoBaNode* n, const KxRay* ray) {
    double nearD, farD;
    if (!rthitSphere(n, ray, &nearD, &farD)) return false;
    if (nearD > ray->best->dist) return false;
    if (ray->minDistance >= nearD && ray->minDistance >= farD) return false;
    return true;
}

int32_t rthitFlags(void* surface) {
    uint8_t scratch[64] = {};
    return int32_t(KxSendMsgA3(surface, KxSURFM_GETFLAGS, 0, 0, scratch));
}

// Sorted candidate list while the current distance is beyond the key; records the last accepted node.
void rthitSortedList(KxSurfViewData* n, uint32_t method, KxRay* ray, KxSurfViewData** recorded) {
    for (; n && ray->best->dist > n->minDist; n = n->next) {
        int64_t r = rthitSend(n->surface, method, n, ray);
        ray->scratch->result = int32_t(r);
        if (r) {
            rthitSwap(ray);
            *recorded = n;
        }
    }
}

inline bool rthitOutsideRect(const KxPictCellEntry* e, double u, double v) {
    const float* w = e->rect;
    return double(w[0]) > u || u > double(w[1]) || double(w[2]) > v || v > double(w[3]);
}

// Test of one node with a method; a hit swaps and records it.
inline void rthitTestNode(KxSurfViewData* n, uint32_t method, KxRay* ray, KxSurfViewData** recorded) {
    int64_t r = rthitSend(n->surface, method, n, ray);
    ray->scratch->result = int32_t(r);
    if (r) {
        rthitSwap(ray);
        *recorded = n;
    }
}

// Places pending candidates while their key is below the current distance; the ray's own cell list is
// continued at *cursor. Returns 1 at the first hit when shadowOnly is set.
int32_t rthitPending(KxPictTracer* t, KxPictRayGroup* g, KxRay* ray, KxPictCellEntry** cursor, uint32_t primary,
                     int32_t useCache, bool shadowOnly, KxSurfViewData** recorded) {
    while (KxSurfViewData* n = g->pending) {
        if (!(ray->best->dist > n->minDist)) break;
        g->pending = n->next;
        n->next = nullptr;
        int32_t r = KxPictProjectCandidate(t, g, n, useCache);
        if (r == 0) { // out of memory: the search goes on without the pending candidates
            g->pending = nullptr;
            break;
        }
        if (r == 1) continue;
        if (r == 3) {
            KxPictInsertByKey(&g->always, n);
            KxSurfViewData* hit = nullptr;
            rthitTestNode(n, g->secondaryHitMethod, ray, &hit);
            if (hit) {
                if (shadowOnly) return 1;
                *recorded = hit;
            }
            continue;
        }
        KxPictHullCache* hc = t->hulls;
        if (!KxPictGridInsert(&g->grid, hc->cellPoly, hc->cellCount, n, hc->cellBox)) {
            g->pending = nullptr;
            break;
        }
        if (cursor && *cursor) {
            KxSurfViewData* hit = nullptr;
            rthitTestNode((*cursor)->node, primary, ray, &hit);
            cursor = &(*cursor)->next;
            if (hit) {
                if (shadowOnly) return 1;
                *recorded = hit;
            }
        }
    }
    return 0;
}

} // namespace

void KxPictTreeRayHit(KxBoBaNode* list, KxRay* ray, void** surface) {
    for (; list; list = list->next) {
        if (list->kind) {
            if (rthitEnter(list, ray)) KxPictTreeRayHit(static_cast<KxBoBaNode*>(list->child), ray, surface);
            continue;
        }
        void* s = list->child;
        if (!s) continue;
        if (ray->mask && (rthitFlags(s) & int32_t(ray->mask))) continue;
        if (rthitSend(s, KxSURFM_RAYHIT, nullptr, ray) && ray->scratch->dist > ray->minDistance) {
            rthitSwap(ray);
            *surface = s;
        }
    }
}

int32_t KxPictTreeShadowHit(KxBoBaNode* list, KxRay* ray) {
    for (; list; list = list->next) {
        if (list->kind) {
            double nearD, farD;
            if (!rthitSphere(list, ray, &nearD, &farD)) continue;
            if (nearD > ray->best->dist) continue;
            if (nearD <= 0 && farD <= 0) continue;
            if (KxPictTreeShadowHit(static_cast<KxBoBaNode*>(list->child), ray)) return 1;
            continue;
        }
        if (list->child && rthitSend(list->child, KxSURFM_LIGHTHIT, nullptr, ray)) return 1;
    }
    return 0;
}

int32_t KxPictTreeRayHitAll(KxBoBaNode* list, KxRay* ray, KxPictHitAllFn callback, void* userData) {
    for (; list; list = list->next) {
        if (list->kind) {
            if (rthitEnter(list, ray) &&
                !KxPictTreeRayHitAll(static_cast<KxBoBaNode*>(list->child), ray, callback, userData))
                return 0;
            continue;
        }
        if (list->child && !callback(list->child, ray, userData)) return 0;
    }
    return 1;
}

void* KxPictGroupRayHit(KxPictTracer* t, KxPictRayGroup* g, double limit) {
    KxRay* ray = t->queryRay;
    if (!ray) return nullptr;
    ray->best->dist = limit;
    ray->axesValid = 0;
    void* surface = nullptr;
    KxPictTreeRayHit(g->tree, ray, &surface);
    for (KxBoBaEntry* e = g->entries; e; e = reinterpret_cast<KxBoBaEntry*>(e->next))
        if (e->child && rthitSend(e->child, KxSURFM_RAYHIT, nullptr, ray)) {
            rthitSwap(ray);
            surface = e->child;
        }
    for (KxPictExtra* x = g->extras; x; x = x->next)
        if (x->surface && rthitSend(x->surface, KxSURFM_RAYHIT, nullptr, ray)) {
            rthitSwap(ray);
            surface = x->surface;
        }
    return surface;
}

int32_t KxPictGroupShadowHit(KxPictTracer*, KxPictRayGroup* g, KxRay* ray) {
    ray->axesValid = 0;
    if (KxPictTreeShadowHit(g->tree, ray)) return 1;
    for (KxBoBaEntry* e = g->entries; e; e = reinterpret_cast<KxBoBaEntry*>(e->next))
        if (e->child && rthitSend(e->child, KxSURFM_LIGHTHIT, nullptr, ray)) return 1;
    for (KxPictExtra* x = g->extras; x; x = x->next)
        if (x->surface && rthitSend(x->surface, KxSURFM_LIGHTHIT, nullptr, ray)) return 1;
    return 0;
}

namespace {

void* rthitScene(KxPictTracer* t, KxPictRayGroup* g, KxPictCellEntry** cell, KxRay* ray, int32_t secondary,
                 double ownLimit) {
    if (t->noProjectionGrid) {
        void* surface = nullptr;
        double shift = 0;
        if (secondary) {
            // the walk starts at the usable range
            shift = ray->minDistance;
            ray->origin.x += shift * ray->dir.x;
            ray->origin.y += shift * ray->dir.y;
            ray->origin.z += shift * ray->dir.z;
            ray->best->dist -= shift;
            ray->minDistance = 0;
            ray->minDist = ownLimit;
        } else {
            ray->axesValid = 0;
        }
        KxPictTreeRayHit(g->tree, ray, &surface);
        // The surfaces outside the tree and the extras see the same shifted ray: the general hit
        // messages know no lower limit, so a continued search must start behind the previous hit.
        for (KxBoBaEntry* e = g->entries; e; e = reinterpret_cast<KxBoBaEntry*>(e->next))
            if (e->child && rthitSend(e->child, KxSURFM_RAYHIT, nullptr, ray) &&
                ray->scratch->dist > ray->minDistance) {
                rthitSwap(ray);
                surface = e->child;
            }
        KxSurfViewData* rec = nullptr;
        rthitSortedList(g->extrasSorted, g->secondaryHitMethod, ray, &rec);
        if (rec) surface = rec->surface;
        if (secondary) {
            ray->origin.x -= shift * ray->dir.x;
            ray->origin.y -= shift * ray->dir.y;
            ray->origin.z -= shift * ray->dir.z;
            ray->minDistance = shift;
            ray->minDist = shift > ownLimit ? shift : ownLimit;
            ray->best->dist += shift;
        }
        return surface;
    }
    uint32_t primary = secondary ? g->secondaryHitMethod : g->primaryHitMethod;
    if (!secondary) ray->axesValid = 0;
    KxSurfViewData* recorded = nullptr;
    rthitSortedList(g->always, g->secondaryHitMethod, ray, &recorded);
    KxPictCellEntry** cursor = cell;
    if (cursor) {
        while (KxPictCellEntry* e = *cursor) {
            if (double(e->key) > ray->best->dist) break;
            if (!rthitOutsideRect(e, ray->gridX, ray->gridY) && !(e->node->minDist > ray->best->dist))
                rthitTestNode(e->node, primary, ray, &recorded);
            cursor = &e->next;
        }
    }
    if (g->pending) rthitPending(t, g, ray, cursor, primary, 1, false, &recorded);
    rthitSortedList(g->extrasSorted, g->secondaryHitMethod, ray, &recorded);
    return recorded ? recorded->surface : nullptr;
}

} // namespace

void* KxPictSceneRayHit(KxPictTracer* t, KxPictRayGroup* g, KxPictCellEntry** cell, KxRay* ray, int32_t secondary) {
    ray->best->dist = t->infinityDistance;
    ray->secondary = uint32_t(secondary);
    // the surfaces that honour a lower limit see the start of the usable range too
    double ownLimit = ray->minDist;
    if (ray->minDistance > ownLimit) ray->minDist = ray->minDistance;
    void* surface = rthitScene(t, g, cell, ray, secondary, ownLimit);
    ray->minDist = ownLimit;
    return surface;
}

int32_t KxPictLightBufferHit(KxPictTracer* t, KxPictRayGroup* b, KxRay* ray) {
    const KxVECTOR& d = ray->dir;
    double a = b->direction.x * d.x + b->direction.y * d.y + b->direction.z * d.z;
    if (a < 0) return 0;
    ray->axesValid = 0;
    for (KxSurfViewData* n = b->always; n && ray->best->dist > n->minDist; n = n->next)
        if (rthitSend(n->surface, b->secondaryHitMethod, n, ray)) return 1;
    for (KxPictExtra* x = b->extras; x; x = x->next)
        if (x->surface && rthitSend(x->surface, KxSURFM_LIGHTHIT, nullptr, ray)) return 1;
    ray->gridX = (d.x * b->axisU.x + d.y * b->axisU.y + d.z * b->axisU.z) / a;
    ray->gridY = (d.x * b->axisV.x + d.y * b->axisV.y + d.z * b->axisV.z) / a;
    KxPictCellEntry** cursor = KxPictGridCell(b, ray->gridX, ray->gridY);
    if (!cursor) return 0;
    while (KxPictCellEntry* e = *cursor) {
        if (double(e->key) > ray->best->dist) break;
        KxSurfViewData* n = e->node;
        if (!rthitOutsideRect(e, ray->gridX, ray->gridY) && !(n->minDist > ray->best->dist) &&
            rthitSend(n->surface, b->primaryHitMethod, n, ray))
            return 1;
        cursor = &e->next;
    }
    KxSurfViewData* recorded = nullptr;
    if (b->pending && rthitPending(t, b, ray, cursor, b->primaryHitMethod, 0, true, &recorded)) return 1;
    return 0;
}

KxPictCellEntry** KxPictViewCell(KxPictTracer* t, double u, double v) {
    if (t->noProjectionGrid) return nullptr;
    return KxPictGridCell(&t->viewGroup, u, v);
}

intptr_t KxPictHitFilter(void* surface, void* owner, KxRay* ray) {
    KxRayHit* h = ray->scratch;
    void* atom = owner ? reinterpret_cast<void*>(KxSendMsgA3(owner, KxFRAM_FINDMATERIALATOM,
                                                             reinterpret_cast<intptr_t>(ray->context), 0, &h->point))
                       : nullptr;
    h->object = atom;
    if (!atom) return 0;
    const int32_t phase = kxPictClass.phRayHit;
    // the query takes the set of phases as bits and answers those in use
    KxMsgArgs bit = phase >= 0 && phase < 64 ? KxArgWord(int64_t(uint64_t(1) << phase)) : nullptr;
    bool atomUses = bit && KxSendMsgA3(atom, KxFRHM_PHASEUSAGEQUERY, 0, 0, bit);
    bool surfUses = bit && surface && KxSendMsgA3(surface, KxFRHM_PHASEUSAGEQUERY, 0, 0, bit);
    if (!atomUses && !surfUses) return reinterpret_cast<intptr_t>(atom);
    void* sample = ray->sample;
    auto channel = [sample](int32_t pos) -> double* {
        if (!sample || pos <= 0) return nullptr;
        return *reinterpret_cast<double**>(static_cast<uint8_t*>(sample) + pos);
    };
    if (double* c = channel(kxPictClass.chCoordinates)) {
        c[0] = h->point.x;
        c[1] = h->point.y;
        c[2] = h->point.z;
    }
    double* dist = channel(kxPictClass.chDistance);
    if (dist) *dist = h->dist;
    // the candidate is the current hit while the surface evaluates it
    rthitSwap(ray);
    if (surface) KxSendMsgA3(surface, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(ray), 0, sample);
    rthitSwap(ray);
    void* context = ray->tracerObject;
    if (atomUses) KxPictRunPhase(atom, phase, sample, sample, nullptr, context);
    if (surfUses) KxPictRunPhase(surface, phase, sample, sample, nullptr, context);
    if (dist) {
        if (*dist < 0) return 0;
        if (*dist != h->dist) {
            h->dist = *dist;
            h->point.x = ray->origin.x + h->dist * ray->dir.x;
            h->point.y = ray->origin.y + h->dist * ray->dir.y;
            h->point.z = ray->origin.z + h->dist * ray->dir.z;
        }
    }
    return reinterpret_cast<intptr_t>(atom);
}

intptr_t KxPictHitIdentity(void* surface, void*, KxRay*) { return reinterpret_cast<intptr_t>(surface); }

intptr_t KxPictHitCrossing(void*, void*, KxRay* ray) {
    if (ray->tracer) static_cast<KxPictTracer*>(ray->tracer)->crossings++;
    return 0;
}
