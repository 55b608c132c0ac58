// Ray searches of the NURBS mesh surface through its subdivided control nets (general, shadow and
// single-crossing), and the per-thread cache of subdivision trees.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kxsrbezint.h"

namespace {

enum RatSearchMode { ratGeneral, ratShadow, ratSingle, ratAxSingle };

struct RatSearch {
    KxSrbezData* d;
    void* obj;
    KxRay* ray;
    KxSurfTrimFunc trim;
    KxSurfBoxTestFunc boxTest;
    KxSurfNet4TransformFunc transform;
    RatSearchMode mode;
    KxRatPatchOverflow* over; // keyed nodes below the entry trees, indexed by depth - overBase
    int32_t overBase;
    KxVECTOR4* scratch; // work area of one curve split
};

// ---- splitting and boxes ----

// The four quarter nets A, B, C, D of a net of nu x nv 4-vectors.
void KxRatPatchSplit(const KxVECTOR4* net, KxVECTOR4* work, KxVECTOR4* a, KxVECTOR4* b, KxVECTOR4* c,
                     KxVECTOR4* e, int32_t nu, int32_t nv) {
    const int32_t n = nu * nv;
    KxLiftTo4DCopy(a, net, n);
    for (int32_t i = 0; i < nv; i++)
        KxRatBezC_Subdivide(&a[i * nu].x, &a[i * nu].x, &b[i * nu].x, &work->x, nu, 1);
    for (int32_t j = 0; j < nu; j++) {
        KxRatBezC_Subdivide(&a[j].x, &a[j].x, &c[j].x, &work->x, nv, nu);
        KxRatBezC_Subdivide(&b[j].x, &b[j].x, &e[j].x, &work->x, nv, nu);
    }
    for (KxVECTOR4* q : {a, b, c, e})
        KxProjectTo3D(q, n);
}

void KxRatPatchNetBox(const KxSrbezData* d, const KxVECTOR4* net, KxVECTOR* lo, KxVECTOR* hi, int32_t count) {
    KxVECTOR l{net[0].x, net[0].y, net[0].z}, h = l;
    for (int32_t i = 1; i < count; i++) {
        const KxVECTOR4& p = net[i];
        l = {std::fmin(l.x, p.x), std::fmin(l.y, p.y), std::fmin(l.z, p.z)};
        h = {std::fmax(h.x, p.x), std::fmax(h.y, p.y), std::fmax(h.z, p.z)};
    }
    double m = d->maxDisplacement > 1e-8 ? d->maxDisplacement : 1e-12;
    *lo = {l.x - m, l.y - m, l.z - m};
    *hi = {h.x + m, h.y + m, h.z + m};
}

void ratFill(RatSearch* s, KxRatPatchNode* node, const KxVECTOR4* net, int32_t depth) {
    KxSrbezData* d = s->d;
    KxRatPatchSplit(net, s->scratch, node->nets[0], node->nets[1], node->nets[2], node->nets[3], d->nu,
                    d->nv);
    for (int32_t q = 0; q < 4; q++) {
        KxRatPatchNetBox(d, node->nets[q], &node->boxes[q][0], &node->boxes[q][1], d->count);
        if (node->children[q]) node->children[q]->state = 0;
    }
    // The keyed node of the next level may hold a quarter of this node's former sub-patch.
    int32_t below = depth + 1 - s->overBase;
    if (!node->children[0] && s->over && below >= 0 && depth + 1 < d->depth) s->over[below].owner = nullptr;
    node->state = 16;
}

// The node below the entry trees for quarter `quarter` of `parent`.
KxRatPatchNode* ratOverflowNode(RatSearch* s, int32_t depth, const KxRatPatchNode* parent, int32_t quarter) {
    KxRatPatchOverflow* o = &s->over[depth - s->overBase];
    if (o->owner != s->d || o->parent != parent || o->quarter != quarter || s->mode == ratAxSingle) {
        o->root->state = 0;
        o->owner = s->d;
        o->parent = parent;
        o->quarter = quarter;
    }
    return o->root;
}

// ---- leaves ----

// A candidate at (s, t): mapping coordinates, trim; 1 when accepted (best and scratch swapped unless shadow).
int32_t ratRecord(RatSearch* s, double ps, double pt) {
    KxRay* ray = s->ray;
    const KxSrbezData* d = s->d;
    KxSrbezHit* h = kxSrbezHitOf(ray->scratch);
    h->s = ps;
    h->t = pt;
    ray->scratch->uv.x = d->uOffset + ps * d->uScale;
    ray->scratch->uv.y = d->vOffset + pt * d->vScale;
    if (!s->trim(s->obj, kxSrbez.dataOffset, ray)) return 0;
    if (s->mode != ratShadow) std::swap(ray->best, ray->scratch);
    return 1;
}

// Finest level of the general and shadow searches.
int32_t ratLeaf(RatSearch* s, KxVECTOR4* net, double s0, double t0, KxRatPatchNode* parent, int32_t quarter) {
    KxSrbezData* d = s->d;
    KxRay* ray = s->ray;
    if (d->displace && kxSrbezDisplacing(d) && parent && !(parent->state & quarter)) {
        KxRatPatchDisplaceNet(s->obj, d, ray, net, s0, t0);
        parent->state |= quarter;
    }
    KxVECTOR p[KxRATPATCH_MAXPOINTS];
    s->transform(ray, p, net, d->count);
    const int32_t nu = d->nu;
    int32_t found = 0;
    for (int32_t i = 0; i + 1 < d->nv; i++) {
        for (int32_t j = 0; j + 1 < nu; j++) {
            const KxVECTOR* a = &p[i * nu + j];
            const KxVECTOR* b = &p[i * nu + j + 1];
            const KxVECTOR* c = &p[(i + 1) * nu + j + 1];
            const KxVECTOR* e = &p[(i + 1) * nu + j];
            double best = ray->best->dist, u = 0, v = 0;
            if ((a->z < best || b->z < best || c->z < best) && KxSurfRayTriangleHit(ray, a, b, c, &u, &v) &&
                ray->scratch->dist < best && ratRecord(s, s0 + (j + u + v) * d->ds, t0 + (i + v) * d->dt)) {
                if (s->mode == ratShadow) return 1;
                found = 1;
            }
            best = ray->best->dist;
            if ((a->z < best || e->z < best || c->z < best) && KxSurfRayTriangleHit(ray, a, e, c, &u, &v) &&
                ray->scratch->dist < best && ratRecord(s, s0 + (j + v) * d->ds, t0 + (i + u + v) * d->dt)) {
                if (s->mode == ratShadow) return 1;
                found = 1;
            }
        }
    }
    return found;
}

// Finest level of the single-crossing searches: the first crossing decides (1 accepted, -1 not, 0 none).
int32_t ratSingleLeaf(RatSearch* s, const KxVECTOR4* net, double s0, double t0) {
    KxSrbezData* d = s->d;
    KxRay* ray = s->ray;
    const int32_t nu = d->nu;
    KxVECTOR rows[2][KxRATPATCH_MAXPOINTS / 2 + 1];
    KxVECTOR* r = rows[0];
    KxVECTOR* rn = rows[1];
    s->transform(ray, r, net, nu);
    for (int32_t i = 0; i + 1 < d->nv; i++) {
        const KxVECTOR4* next = net + (i + 1) * nu;
        s->transform(ray, rn, next, 1);
        for (int32_t j = 0; j + 1 < nu; j++) {
            s->transform(ray, rn + j + 1, next + j + 1, 1);
            double u = 0, v = 0;
            double ps = 0, pt = 0;
            bool crossed = false;
            if (KxSurfRayTriangleHit(ray, &r[j], &r[j + 1], &rn[j + 1], &u, &v)) {
                ps = s0 + (j + u + v) * d->ds, pt = t0 + (i + v) * d->dt;
                crossed = true;
            } else if (KxSurfRayTriangleHit(ray, &r[j], &rn[j], &rn[j + 1], &u, &v)) {
                ps = s0 + (j + v) * d->ds, pt = t0 + (i + u + v) * d->dt;
                crossed = true;
            }
            if (crossed) return ray->best->dist > ray->scratch->dist && ratRecord(s, ps, pt) ? 1 : -1;
        }
        std::swap(r, rn);
    }
    return 0;
}

// ---- the searches ----

// General (0 or 1), shadow (0 or 1: the first accepted hit ends it) and single-crossing (1, -1 or 0).
int32_t KxRatPatchSearch(RatSearch* s, KxVECTOR4* net, double s0, double t0, int32_t depth,
                         KxRatPatchNode* node, KxRatPatchNode* parent, int32_t quarter) {
    KxSrbezData* d = s->d;
    if (depth >= d->depth) {
        if (s->mode == ratSingle || s->mode == ratAxSingle) return ratSingleLeaf(s, net, s0, t0);
        return ratLeaf(s, net, s0, t0, parent, quarter);
    }
    if (!node) node = ratOverflowNode(s, depth, parent, quarter);
    if (node->state == 0) ratFill(s, node, net, depth);
    const double h = std::ldexp(1.0, -(depth + 1));
    int32_t found = 0;
    for (int32_t q = 0; q < 4; q++) {
        if (!s->boxTest(s->ray, &node->boxes[q][0], &node->boxes[q][1], s->ray->best->dist)) continue;
        int32_t r = KxRatPatchSearch(s, node->nets[q], s0 + (q & 1 ? h : 0), t0 + (q & 2 ? h : 0), depth + 1,
                                     node->children[q], node, 1 << q);
        if (r == 0) continue;
        if (s->mode != ratGeneral) return r;
        found = 1;
    }
    return found;
}

// ---- the cache ----

KxRatPatchCache* ratCacheOf(const KxRay* ray, const KxSrbezData* d) {
    if (!ray->caches || kxSrbez.cacheIndex <= 0 || ray->threadIndex >= d->slotCount || !d->slots)
        return nullptr;
    void* c = ray->caches[kxSrbez.cacheIndex];
    if (!c || c == reinterpret_cast<void*>(intptr_t(1))) return nullptr;
    auto* cache = static_cast<KxRatPatchCache*>(c);
    // A cache made before this surface raised the figures has too small nets and too few levels.
    if (d->count > cache->maxPoints || d->depth > cache->maxDepth || !cache->scratch) return nullptr;
    return cache;
}

// The entry of list k holding the surface's tree for the ray's thread, taken when it holds none; null when
// every shadow entry is busy. A remembered entry counts only while the surface owns it: a reset clears
// the owners, not the numbers the surfaces remember.
KxRatPatchCacheEntry* ratTake(KxRatPatchCache* c, int32_t k, KxSrbezData* d, uint32_t thread) {
    KxRatPatchCacheEntry* entries = c->lists[k];
    if (!entries) return nullptr;
    uint16_t* slot = &d->slots[thread].list[k];
    if (!(*slot & KxRATSLOT_NONE) && *slot < c->count && entries[*slot].owner == d) return &entries[*slot];
    *slot = KxRATSLOT_NONE;
    int32_t pos = c->next[k];
    if (pos < 0 || pos >= c->count) pos = 0;
    if (k == 2) {
        for (int32_t step = 0; step < c->count && entries[pos].uses != 0; step++)
            pos = pos + 1 >= c->count ? 0 : pos + 1;
        if (entries[pos].uses != 0) return nullptr;
    }
    c->next[k] = pos + 1 >= c->count ? 0 : pos + 1;
    KxRatPatchCacheEntry* e = &entries[pos];
    if (auto* prev = static_cast<KxSrbezData*>(e->owner))
        if (prev->slots && thread < prev->slotCount && prev->slots[thread].list[k] == pos)
            prev->slots[thread].list[k] = KxRATSLOT_NONE;
    e->root->state = 0;
    e->owner = d;
    *slot = uint16_t(pos);
    return e;
}

// Memory for a search without a cache: one keyed node per level and a curve work area.
struct RatLocal {
    void* block = nullptr;
    ~RatLocal() {
        if (block) KxFreeMem(block);
    }
};

bool ratPrepareLocal(RatSearch* s, RatLocal* local) {
    const KxSrbezData* d = s->d;
    const int32_t levels = d->depth, n = d->count, m = d->nu > d->nv ? d->nu : d->nv;
    uint64_t nodeSize = sizeof(KxRatPatchNode) + 4 * uint64_t(n) * sizeof(KxVECTOR4);
    uint64_t size = uint64_t(levels) * (sizeof(KxRatPatchOverflow) + nodeSize) +
                    uint64_t(m * (m - 1) / 2 + 1) * sizeof(KxVECTOR4);
    local->block = KxAllocMem(size, KxMEMF_CLEAR);
    if (!local->block) return false;
    auto* over = static_cast<KxRatPatchOverflow*>(local->block);
    char* p = reinterpret_cast<char*>(over + levels);
    for (int32_t i = 0; i < levels; i++, p += nodeSize) {
        auto* node = reinterpret_cast<KxRatPatchNode*>(p);
        auto* nets = reinterpret_cast<KxVECTOR4*>(node + 1);
        for (int32_t q = 0; q < 4; q++)
            node->nets[q] = nets + q * n;
        over[i].root = node;
    }
    s->over = over;
    s->overBase = 0;
    s->scratch = reinterpret_cast<KxVECTOR4*>(p);
    return true;
}

// Runs the search from the root of list k's entry (or without a cache); answers as KxRatPatchSearch.
int32_t ratRun(RatSearch* s, int32_t k) {
    KxRatPatchCache* c = ratCacheOf(s->ray, s->d);
    KxRatPatchCacheEntry* e = c ? ratTake(c, k, s->d, s->ray->threadIndex) : nullptr;
    if (!e) {
        RatLocal local;
        if (!ratPrepareLocal(s, &local)) return 0;
        return KxRatPatchSearch(s, s->d->points, 0, 0, 0, nullptr, nullptr, 0);
    }
    // Each list keeps its own keyed nodes below the entry trees.
    s->over = c->overflow[k];
    s->overBase = c->levels;
    s->scratch = c->scratch;
    e->uses++;
    int32_t r = KxRatPatchSearch(s, s->d->points, 0, 0, 0, e->root, nullptr, 0);
    e->uses--;
    return r;
}

bool ratSphere(const KxSrbezData* d, const KxRay* ray) {
    KxVECTOR l{d->centre.x - ray->origin.x, d->centre.y - ray->origin.y, d->centre.z - ray->origin.z};
    double b = l.x * ray->dir.x + l.y * ray->dir.y + l.z * ray->dir.z;
    return !(b * b + d->radius2 - (l.x * l.x + l.y * l.y + l.z * l.z) < 0);
}

void* ratAlloc(KxAllocator* alloc, uint64_t size) {
    return alloc ? alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc) : KxAllocMem(size, KxMEMF_CLEAR);
}

// A tree of k levels; nets of m points each.
KxRatPatchNode* ratTree(KxAllocator* alloc, int32_t k, int32_t m) {
    auto* node = static_cast<KxRatPatchNode*>(
        ratAlloc(alloc, sizeof(KxRatPatchNode) + 4 * uint64_t(m) * sizeof(KxVECTOR4)));
    if (!node) return nullptr;
    auto* nets = reinterpret_cast<KxVECTOR4*>(node + 1);
    for (int32_t q = 0; q < 4; q++)
        node->nets[q] = nets + q * m;
    if (k > 1)
        for (auto& child : node->children)
            if (!(child = ratTree(alloc, k - 1, m))) return nullptr;
    return node;
}

bool ratList(KxRatPatchCache* c, KxAllocator* alloc, int32_t k) {
    auto* entries = static_cast<KxRatPatchCacheEntry*>(
        ratAlloc(alloc, uint64_t(c->count) * sizeof(KxRatPatchCacheEntry)));
    if (!entries) return false;
    for (int32_t i = 0; i < c->count; i++)
        if (!(entries[i].root = ratTree(alloc, c->levels, c->maxPoints))) return false;
    c->lists[k] = entries;
    int32_t below = c->maxDepth - c->levels;
    if (below <= 0) return true;
    auto* over =
        static_cast<KxRatPatchOverflow*>(ratAlloc(alloc, uint64_t(below) * sizeof(KxRatPatchOverflow)));
    if (!over) return false;
    for (int32_t i = 0; i < below; i++)
        if (!(over[i].root = ratTree(alloc, 1, c->maxPoints))) return false;
    c->overflow[k] = over;
    return true;
}

} // namespace

// ---- net tests of the single-crossing search ----

namespace {

// The four cross products of each cell, handed to test(value of one pair, corner point).
template <typename Test> int32_t ratCellSigns(const KxVECTOR4* p, int32_t nu, int32_t nv, Test test) {
    bool above = false, below = false;
    auto edge = [p, nu](int32_t j0, int32_t i0, int32_t j1, int32_t i1) {
        const KxVECTOR4 &a = p[i0 * nu + j0], &b = p[i1 * nu + j1];
        return KxVECTOR{b.x - a.x, b.y - a.y, b.z - a.z};
    };
    for (int32_t i = 0; i + 1 < nv; i++) {
        for (int32_t j = 0; j + 1 < nu; j++) {
            KxVECTOR e0 = edge(j, i, j + 1, i), e1 = edge(j, i + 1, j + 1, i + 1);
            KxVECTOR f0 = edge(j, i, j, i + 1), f1 = edge(j + 1, i, j + 1, i + 1);
            const struct {
                const KxVECTOR *e, *f;
                const KxVECTOR4* corner;
            } pairs[4] = {{&e0, &f0, &p[i * nu + j]},
                          {&e0, &f1, &p[i * nu + j + 1]},
                          {&e1, &f0, &p[(i + 1) * nu + j]},
                          {&e1, &f1, &p[(i + 1) * nu + j + 1]}};
            for (const auto& pr : pairs) {
                double v = test(*pr.e, *pr.f, *pr.corner);
                (v > 0 ? above : below) = true;
            }
            if (above && below) return 0;
        }
    }
    return 1;
}

} // namespace

int32_t KxRatPatchIsAxMonotone(const KxVECTOR4* points, int32_t nu, int32_t nv) {
    return ratCellSigns(points, nu, nv, [](const KxVECTOR& e, const KxVECTOR& f, const KxVECTOR4&) {
        return e.x * f.y - e.y * f.x;
    });
}

int32_t KxRatPatchFacesOrigin(const KxVECTOR4* points, int32_t nu, int32_t nv) {
    return ratCellSigns(points, nu, nv, [](const KxVECTOR& e, const KxVECTOR& f, const KxVECTOR4& c) {
        KxVECTOR n{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
        return n.x * c.x + n.y * c.y + n.z * c.z;
    });
}

// ---- the hit messages ----

int64_t kxSrbezHit(KxSrbezData* d, void* obj, uint32_t method, int64_t viewData, KxRay* ray) {
    if (!ray || !ray->best || !ray->scratch) KX_FAIL("kxsrbez", 200, 0, "kxsrbez: hit without a ray");
    RatSearch s{d, obj, ray, kxSrbez.trim, KxSurfBoxHit, KxSurfNet4ToRay, ratGeneral, nullptr, 0, nullptr};
    switch (method) {
    case KxSURFM_RAYHIT: {
        if (!ratSphere(d, ray)) return 0;
        if (!ray->axesValid) KxSurfPlaneAxes(ray);
        if (!ratRun(&s, 1)) return 0;
        std::swap(ray->best, ray->scratch);
        return 1;
    }
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: {
        if (!ratSphere(d, ray)) return 0;
        if (!ray->axesValid) KxSurfPlaneAxes(ray);
        s.mode = ratShadow;
        return ratRun(&s, 2) ? reinterpret_cast<intptr_t>(obj) : 0;
    }
    default: break;
    }
    // Camera rays: from the origin, or along +z.
    bool axis = method == KxSURFM_AXHITOPT;
    if (axis) {
        s.trim = kxSrbez.axTrim, s.boxTest = KxSurfAxBoxHit, s.transform = KxSurfNet4ToAx;
    } else {
        if (!ray->axesValid) KxSurfPlaneAxes(ray);
        s.trim = kxSrbez.origTrim, s.transform = KxSurfNet4ToOrig;
        s.boxTest = method == KxSURFM_RAYHITOPTM ? KxSurfOrigBoxHitFirst : KxSurfOrigBoxHit;
    }
    int32_t single = 0;
    if (viewData) {
        int32_t* state = kxSrbezStateOf(reinterpret_cast<void*>(viewData));
        if (*state == 2) {
            bool allowed = reinterpret_cast<KxSurfViewData*>(viewData)->minDist > 0 &&
                           !kxSrbezDisplacing(d) &&
                           (axis ? KxRatPatchIsAxMonotone(d->points, d->nu, d->nv)
                                 : KxRatPatchFacesOrigin(d->points, d->nu, d->nv));
            *state = allowed ? 1 : 0;
        }
        single = *state == 1;
    }
    int32_t r = 0;
    if (single) {
        s.mode = axis ? ratAxSingle : ratSingle;
        r = ratRun(&s, 0) == 1;
    } else {
        r = ratRun(&s, 0);
    }
    if (!r) return 0;
    std::swap(ray->best, ray->scratch);
    return 1;
}

int64_t kxSrbezAllocCache(int64_t shift, int64_t list, KxTagItem* tags) {
    if (!kxSrbez.exists) return 1;
    auto* alloc = reinterpret_cast<KxAllocator*>(tags ? KxTagVal(tags, KxSURFA_Allocator, 0) : 0);
    auto* c = static_cast<KxRatPatchCache*>(ratAlloc(alloc, sizeof(KxRatPatchCache)));
    if (!c) return 0;
    KxAllocator own{};
    if (!alloc) {
        c->owned = 1;
        own = kxSurfOwnAllocator(&c->own);
        alloc = &own;
    }
    const int32_t m = kxSrbez.maxPoints, dmax = kxSrbez.maxDepth;
    c->maxPoints = m;
    c->maxDepth = dmax;
    c->levels = dmax < 3 ? dmax : 3;
    c->scratch = static_cast<KxVECTOR4*>(ratAlloc(alloc, uint64_t(m * m / 8 + 2 * m) * sizeof(KxVECTOR4)));
    if (!c->scratch) {
        kxSrbezFreeCache(c);
        return 0;
    }
    int64_t budget = shift >= 0 && shift < 31 ? (int64_t(kxSrbez.dataCaching) >> shift) : 0;
    int64_t count = budget * 64 / (int64_t(m) * dmax * dmax);
    if (count < 16) {
        count = 16;
        c->levels = 1;
    } else if (count > 32767) {
        count = 32767;
    }
    c->count = int32_t(count);
    bool wants[3] = {true, false, false};
    for (auto* id = reinterpret_cast<const uint32_t*>(list); id && *id; id++) {
        if (*id == KxSURFM_RAYHIT) wants[1] = true;
        if (*id == KxSURFM_LIGHTHIT || *id == KxSURFM_LIGHTHITOPT || *id == KxSURFM_LIGHTHITOPTM)
            wants[2] = true;
    }
    for (int32_t k = 0; k < 3; k++) {
        if (wants[k] && !ratList(c, alloc, k)) {
            c->lists[k] = nullptr;
            kxSrbezFreeCache(c); // an allocator's blocks stay with the allocator
            return 0;
        }
    }
    return reinterpret_cast<intptr_t>(c);
}

int64_t kxSrbezInitCache(int64_t flag, void* record) {
    if (flag || !record || record == reinterpret_cast<void*>(intptr_t(1)))
        return reinterpret_cast<intptr_t>(record);
    auto* c = static_cast<KxRatPatchCache*>(record);
    int32_t below = c->maxDepth - c->levels;
    for (int32_t k = 0; k < 3; k++) {
        if (c->lists[k])
            for (int32_t i = 0; i < c->count; i++)
                c->lists[k][i].owner = nullptr;
        if (c->overflow[k])
            for (int32_t i = 0; i < below; i++)
                c->overflow[k][i].owner = nullptr;
        c->next[k] = 0;
    }
    return reinterpret_cast<intptr_t>(record);
}

int64_t kxSrbezFreeCache(void* record) {
    if (!record || record == reinterpret_cast<void*>(intptr_t(1))) return 1;
    auto* c = static_cast<KxRatPatchCache*>(record);
    if (!c->owned) return 1; // the allocator's memory goes with the allocator
    kxSurfOwnFree(&c->own);
    KxFreeMem(c);
    return 1;
}
