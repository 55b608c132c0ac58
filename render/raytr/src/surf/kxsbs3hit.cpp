// Ray searches of the cubic patch surface through per-thread subdivision trees, and the cache of trees.
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kxsbs3int.h"

namespace {

struct Sbs3Search {
    KxSbs3Data* d;
    void* obj;
    KxRay* ray;
    KxSurfTrimFunc trim;
    KxSurfBoxTestFunc boxTest;
    KxSurfNetTransformFunc transform;
    KxPatchTree* tree;
    bool shadow;
    bool displace; // leaf nets are moved by the material and boxes widened
};

inline KxVECTOR sbs3Mid(const KxVECTOR& a, const KxVECTOR& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

// De Casteljau at 1/2 of four points with the given stride: low half into lo, high half into hi.
void sbs3SplitCurve(const KxVECTOR* p, int32_t stride, KxVECTOR* lo, KxVECTOR* hi) {
    KxVECTOR l1 = sbs3Mid(p[0], p[stride]), m = sbs3Mid(p[stride], p[2 * stride]),
             r2 = sbs3Mid(p[2 * stride], p[3 * stride]);
    KxVECTOR l2 = sbs3Mid(l1, m), r1 = sbs3Mid(m, r2), q = sbs3Mid(l2, r1);
    lo[0] = p[0], lo[stride] = l1, lo[2 * stride] = l2, lo[3 * stride] = q;
    hi[0] = q, hi[stride] = r1, hi[2 * stride] = r2, hi[3 * stride] = p[3 * stride];
}

// The four quadrant nets A, B, C, D of a net.
void sbs3Split(const KxVECTOR* net, KxVECTOR out[4][16]) {
    KxVECTOR left[16], right[16];
    for (int32_t i = 0; i < 4; i++)
        sbs3SplitCurve(net + 4 * i, 1, left + 4 * i, right + 4 * i);
    for (int32_t j = 0; j < 4; j++) {
        sbs3SplitCurve(left + j, 4, out[0] + j, out[2] + j);
        sbs3SplitCurve(right + j, 4, out[1] + j, out[3] + j);
    }
}

void sbs3NetBox(const KxVECTOR* net, double widen, KxVECTOR box[2]) {
    box[0] = box[1] = net[0];
    for (int32_t i = 1; i < 16; i++) {
        const KxVECTOR& p = net[i];
        box[0] = {std::fmin(box[0].x, p.x), std::fmin(box[0].y, p.y), std::fmin(box[0].z, p.z)};
        box[1] = {std::fmax(box[1].x, p.x), std::fmax(box[1].y, p.y), std::fmax(box[1].z, p.z)};
    }
    box[0] = {box[0].x - widen, box[0].y - widen, box[0].z - widen};
    box[1] = {box[1].x + widen, box[1].y + widen, box[1].z + widen};
}

void sbs3Build(Sbs3Search* s, KxPatchNode* node, const KxVECTOR* net, int32_t index) {
    sbs3Split(net, node->nets);
    double widen = s->displace ? s->d->maxDisplacement : 1e-12;
    for (int32_t q = 0; q < 4; q++) {
        sbs3NetBox(node->nets[q], widen, node->boxes[q]);
        if (index == 0)
            s->tree->nodes[1 + q].built = 0;
        else
            s->tree->leaves[4 * (index - 1) + q].state = 0;
    }
    node->built = 1;
}

// A triangle hit at local (lu, lv) of a leaf: 1 when accepted (and, for shadows, the search stops).
int32_t sbs3Record(Sbs3Search* s, KxPatchLeaf* leaf, const KxVECTOR* net, double ub, double vb, double lu,
                   double lv) {
    KxRay* ray = s->ray;
    KxSbs3Data* d = s->d;
    KxSbs3Hit* h = kxSbs3HitOf(ray->scratch);
    h->u = ub + lu / 12;
    h->v = vb + lv / 12;
    h->lu = lu;
    h->lv = lv;
    ray->scratch->uv.x = d->uOffset + h->u * d->uScale;
    ray->scratch->uv.y = d->vOffset + h->v * d->vScale;
    h->leaf = nullptr;
    if (!d->cornerNormals && leaf) {
        h->leaf = leaf;
        if (leaf->state == 0) {
            leaf->net = net;
            leaf->state = 1;
        }
    }
    if (!s->trim(s->obj, kxSbs3.dataOffset, ray)) return 0;
    if (!s->shadow) std::swap(ray->best, ray->scratch);
    return 1;
}

int32_t sbs3Leaf(Sbs3Search* s, KxPatchLeaf* leaf, KxVECTOR* net, double ub, double vb) {
    KxRay* ray = s->ray;
    if (s->displace && leaf->state == 0) kxSbs3DisplaceLeaf(s->d, s->obj, ray, leaf, net, ub, vb);
    KxVECTOR q[16];
    s->transform(ray, q, net, 16);
    int32_t found = 0;
    for (int32_t i = 0; i < 3; i++) {
        for (int32_t j = 0; j < 3; j++) {
            const KxVECTOR* a = &q[4 * i + j];
            const KxVECTOR* b = &q[4 * i + j + 1];
            const KxVECTOR* c = &q[4 * i + 4 + j + 1];
            const KxVECTOR* e = &q[4 * i + 4 + j];
            double best = ray->best->dist, su = 0, tv = 0;
            if ((a->z < best || b->z < best || c->z < best) && KxSurfRayTriangleHit(ray, a, b, c, &su, &tv) &&
                ray->scratch->dist < best && sbs3Record(s, leaf, net, ub, vb, j + su + tv, i + tv)) {
                if (s->shadow) return 1;
                found = 1;
            }
            best = ray->best->dist;
            if ((a->z < best || e->z < best || c->z < best) && KxSurfRayTriangleHit(ray, a, e, c, &su, &tv) &&
                ray->scratch->dist < best && sbs3Record(s, leaf, net, ub, vb, j + tv, i + su + tv)) {
                if (s->shadow) return 1;
                found = 1;
            }
        }
    }
    return found;
}

// Nearest hit (or, for shadows, any accepted hit) below a node at depth 0 or 1.
int32_t sbs3Node(Sbs3Search* s, int32_t index, const KxVECTOR* net, double ub, double vb) {
    KxPatchNode* node = &s->tree->nodes[index];
    if (!node->built) sbs3Build(s, node, net, index);
    double step = index == 0 ? 0.5 : 0.25;
    int32_t found = 0;
    for (int32_t q = 0; q < 4; q++) {
        if (!s->boxTest(s->ray, &node->boxes[q][0], &node->boxes[q][1], s->ray->best->dist)) continue;
        double cu = ub + (q & 1 ? step : 0), cv = vb + (q & 2 ? step : 0);
        int32_t r = index == 0 ? sbs3Node(s, 1 + q, node->nets[q], cu, cv)
                               : sbs3Leaf(s, &s->tree->leaves[4 * (index - 1) + q], node->nets[q], cu, cv);
        if (r && s->shadow) return 1;
        found |= r;
    }
    return found;
}

// The first triangle crossing of a leaf whose net the ray crosses at most once: 1 accepted, -1 stopped
// without acceptance, 0 no crossing. Points are mapped just ahead of the triangles that need them.
int32_t sbs3SingleLeaf(Sbs3Search* s, KxPatchLeaf* leaf, KxVECTOR* net, double ub, double vb) {
    KxRay* ray = s->ray;
    KxVECTOR q[16];
    s->transform(ray, q, net, 4);
    for (int32_t i = 0; i < 3; i++) {
        s->transform(ray, &q[4 * i + 4], &net[4 * i + 4], 1);
        for (int32_t j = 0; j < 3; j++) {
            s->transform(ray, &q[4 * i + 5 + j], &net[4 * i + 5 + j], 1);
            const KxVECTOR* a = &q[4 * i + j];
            const KxVECTOR* c = &q[4 * i + 5 + j];
            double su = 0, tv = 0, lu = 0, lv = 0;
            if (KxSurfRayTriangleHit(ray, a, &q[4 * i + j + 1], c, &su, &tv)) {
                lu = j + su + tv;
                lv = i + tv;
            } else if (KxSurfRayTriangleHit(ray, a, &q[4 * i + 4 + j], c, &su, &tv)) {
                lu = j + tv;
                lv = i + su + tv;
            } else {
                continue;
            }
            if (!(ray->scratch->dist < ray->best->dist)) return -1;
            return sbs3Record(s, leaf, net, ub, vb, lu, lv) ? 1 : -1;
        }
    }
    return 0;
}

// The first crossing below a node: the first child that answers decides.
int32_t sbs3SingleNode(Sbs3Search* s, int32_t index, const KxVECTOR* net, double ub, double vb) {
    KxPatchNode* node = &s->tree->nodes[index];
    if (!node->built) sbs3Build(s, node, net, index);
    double step = index == 0 ? 0.5 : 0.25;
    for (int32_t q = 0; q < 4; q++) {
        if (!s->boxTest(s->ray, &node->boxes[q][0], &node->boxes[q][1], s->ray->best->dist)) continue;
        double cu = ub + (q & 1 ? step : 0), cv = vb + (q & 2 ? step : 0);
        int32_t r = index == 0
                        ? sbs3SingleNode(s, 1 + q, node->nets[q], cu, cv)
                        : sbs3SingleLeaf(s, &s->tree->leaves[4 * (index - 1) + q], node->nets[q], cu, cv);
        if (r) return r;
    }
    return 0;
}

// Whether the ray's line meets the bounding cylinder of a displaced patch.
bool sbs3Cylinder(const KxSbs3Data* d, const KxVECTOR& o, const KxVECTOR& dir) {
    const KxSbs3Cylinder* c = d->cylinder;
    if (!c) return true;
    KxVECTOR w{d->centre.x - o.x, d->centre.y - o.y, d->centre.z - o.z};
    double b = w.x * w.x + w.y * w.y + w.z * w.z;
    double g = dir.x * w.x + dir.y * w.y + dir.z * w.z;
    double k = c->axis.x * dir.x + c->axis.y * dir.y + c->axis.z * dir.z;
    double aw = c->axis.x * w.x + c->axis.y * w.y + c->axis.z * w.z;
    double side = 1 - k * k;
    if (side > 1e-8) {
        double e = g - aw * k;
        return e * e - (b - aw * aw - c->radius2) * side >= 0;
    }
    return b - g * g <= c->radius2;
}

// Whether the ray can meet the bounding cylinder and sphere before its best hit.
bool sbs3Sphere(const KxSbs3Data* d, const KxRay* ray, uint32_t method) {
    KxVECTOR o = ray->origin;
    if (method == KxSURFM_RAYHITOPT || method == KxSURFM_RAYHITOPTM) o = {0, 0, 0};
    KxVECTOR w{d->centre.x - o.x, d->centre.y - o.y, d->centre.z - o.z};
    if (method == KxSURFM_AXHITOPT) {
        if (!sbs3Cylinder(d, {o.x, o.y, 0}, {0, 0, 1})) return false;
        double dx = w.x, dy = w.y;
        return dx * dx + dy * dy <= d->radius2 && d->centre.z - d->radius < ray->best->dist;
    }
    if (!sbs3Cylinder(d, o, ray->dir)) return false;
    double along = w.x * ray->dir.x + w.y * ray->dir.y + w.z * ray->dir.z;
    double off = w.x * w.x + w.y * w.y + w.z * w.z - along * along;
    if (off > d->radius2) return false;
    return along - d->radius < ray->best->dist && along + d->radius > ray->minDist;
}

// The entry a surface holds in a ring for the ray's thread, claiming one when it holds none. An entry
// is used only while its owner is this surface: a reset clears owners, not the numbers surfaces keep.
int32_t sbs3Take(KxPatchCache* c, int32_t ring, KxSbs3Data* d, KxPatchSlots* slots) {
    KxPatchCacheEntry* entries = c->rings[ring];
    uint16_t held = slots->ring[ring];
    if (!(held & KxPATCHSLOT_NONE) && held < c->count && entries[held].owner == d) return held;
    slots->ring[ring] = KxPATCHSLOT_NONE;
    int32_t taken = -1;
    if (ring < 2) {
        for (int32_t attempt = 0; attempt < 2 && taken < 0; attempt++) {
            int32_t p = c->position[ring];
            c->position[ring] = p + 1 >= c->count ? 0 : p + 1;
            if (entries[p].owner && p == c->lastHit[ring]) continue;
            taken = p;
        }
    } else {
        int32_t p = c->position[2];
        for (int32_t step = 0; step < c->count && entries[p].useCount != 0; step++)
            p = p + 1 >= c->count ? 0 : p + 1;
        if (entries[p].useCount != 0) return -1; // every entry is in a nested search
        c->position[2] = p + 1 >= c->count ? 0 : p + 1;
        taken = p;
    }
    if (taken < 0) return -1;
    KxPatchCacheEntry* e = &entries[taken];
    if (auto* prev = static_cast<KxSbs3Data*>(e->owner)) {
        KxPatchSlots* ps = &prev->slots[0] + (slots - d->slots);
        if (ps->ring[ring] == taken) ps->ring[ring] = KxPATCHSLOT_NONE;
    }
    e->tree->nodes[0].built = 0;
    e->owner = d;
    slots->ring[ring] = uint16_t(taken);
    return taken;
}

KxPatchCache* sbs3CacheOf(const KxRay* ray) {
    if (!ray->caches || kxSbs3.cacheIndex <= 0) return nullptr;
    void* c = ray->caches[kxSbs3.cacheIndex];
    if (!c || c == reinterpret_cast<void*>(intptr_t(1))) return nullptr;
    return static_cast<KxPatchCache*>(c);
}

void* sbs3Alloc(KxAllocator* alloc, uint64_t size) {
    return alloc ? alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc) : KxAllocMem(size, KxMEMF_CLEAR);
}

KxPatchCacheEntry* sbs3Ring(KxAllocator* alloc, int32_t count) {
    auto* entries =
        static_cast<KxPatchCacheEntry*>(sbs3Alloc(alloc, uint64_t(count) * sizeof(KxPatchCacheEntry)));
    if (!entries) return nullptr;
    auto* trees = static_cast<KxPatchTree*>(sbs3Alloc(alloc, uint64_t(count) * sizeof(KxPatchTree)));
    if (!trees) {
        if (!alloc) KxFreeMem(entries);
        return nullptr;
    }
    for (int32_t i = 0; i < count; i++)
        entries[i].tree = &trees[i];
    return entries;
}

void sbs3FreeRing(KxPatchCacheEntry* entries) {
    if (!entries) return;
    KxFreeMem(entries[0].tree);
    KxFreeMem(entries);
}

} // namespace

// Whether the rays of a view may stop at their first crossing: decided at the view's first hit message
// and kept in the view's block. Every thread that decides writes the same value.
bool sbs3SingleCrossing(const KxSbs3Data* d, uint32_t method, int64_t block) {
    if (!block) return false;
    std::atomic_ref<int32_t> state(
        *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(block) + kxSbs3.posBase));
    int32_t now = state.load(std::memory_order_relaxed);
    if (now == 2) {
        bool one = reinterpret_cast<const KxSurfViewData*>(block)->minDist > 0 && !kxSbs3Displaced(d) &&
                   (method == KxSURFM_AXHITOPT ? kxSbs3AxMonotone(d->points) : kxSbs3FacesOrigin(d->points));
        now = one ? 1 : 0;
        state.store(now, std::memory_order_relaxed);
    }
    return now == 1;
}

int64_t kxSbs3Hit(KxSbs3Data* d, void* obj, uint32_t method, int64_t block, KxRay* ray) {
    if (!ray || !ray->best || !ray->scratch) KX_FAIL("kxsbs3", 200, 0, "kxsbs3: hit without a ray");
    if (!sbs3Sphere(d, ray, method)) return 0;
    bool displace = d->displace && kxSbs3Displaced(d);
    Sbs3Search s{d, obj, ray, kxSbs3.trim, KxSurfBoxHit, KxSurfNetToRay, nullptr, false, displace};
    int32_t ring = 0;
    bool single = false;
    switch (method) {
    case KxSURFM_RAYHIT: ring = 1; break;
    case KxSURFM_RAYHITOPT:
        s = {d, obj, ray, kxSbs3.origTrim, KxSurfOrigBoxHit, KxSurfNetToOrig, nullptr, false, displace};
        single = sbs3SingleCrossing(d, method, block);
        break;
    case KxSURFM_RAYHITOPTM:
        s = {d, obj, ray, kxSbs3.origTrim, KxSurfOrigBoxHitFirst, KxSurfNetToOrig, nullptr, false, displace};
        single = sbs3SingleCrossing(d, method, block);
        break;
    case KxSURFM_AXHITOPT:
        s = {d, obj, ray, kxSbs3.axTrim, KxSurfAxBoxHit, KxSurfNetToAx, nullptr, false, displace};
        single = sbs3SingleCrossing(d, method, block);
        break;
    default:
        ring = 2;
        s.shadow = true;
        break;
    }
    auto search = [&s, single]() {
        return single ? int32_t(sbs3SingleNode(&s, 0, s.d->points, 0, 0) == 1)
                      : sbs3Node(&s, 0, s.d->points, 0, 0);
    };
    if (method != KxSURFM_AXHITOPT && !ray->axesValid) KxSurfPlaneAxes(ray);
    KxPatchCache* cache = sbs3CacheOf(ray);
    int32_t entry = -1;
    if (cache && cache->rings[ring] && ray->threadIndex < d->slotCount && d->slots)
        entry = sbs3Take(cache, ring, d, &d->slots[ray->threadIndex]);
    int32_t found = 0;
    if (entry >= 0) {
        KxPatchCacheEntry* e = &cache->rings[ring][entry];
        s.tree = e->tree;
        e->useCount++;
        found = search();
        e->useCount--;
        if (found && ring < 2) cache->lastHit[ring] = entry;
    } else {
        // No cache for this thread: a tree of this call only; the hit keeps no leaf.
        KxPatchTree local;
        local.nodes[0].built = 0;
        s.tree = &local;
        found = search();
        if (found) kxSbs3HitOf(s.shadow ? ray->scratch : ray->best)->leaf = nullptr;
    }
    if (!found) return 0;
    if (s.shadow) return reinterpret_cast<intptr_t>(obj);
    std::swap(ray->best, ray->scratch);
    return 1;
}

int64_t kxSbs3AllocCache(int64_t shift, int64_t list, KxTagItem* tags) {
    if (!kxSbs3.created) return 1;
    auto* alloc = reinterpret_cast<KxAllocator*>(tags ? KxTagVal(tags, KxSURFA_Allocator, 0) : 0);
    auto* c = static_cast<KxPatchCache*>(sbs3Alloc(alloc, sizeof(KxPatchCache)));
    if (!c) return 0;
    c->count = KxSurfCacheCount(kxSbs3.dataCaching, shift);
    c->depth = 2;
    c->alloc = alloc;
    bool wants[3];
    KxSurfCacheWants(list, wants);
    for (int32_t r = 0; r < 3; r++) {
        if (!wants[r]) continue;
        c->rings[r] = sbs3Ring(alloc, c->count);
        if (!c->rings[r]) {
            if (!alloc) kxSbs3FreeCache(c);
            return 0;
        }
    }
    c->lastHit[0] = c->lastHit[1] = KxPATCHSLOT_NONE;
    return reinterpret_cast<intptr_t>(c);
}

int64_t kxSbs3InitCache(int64_t flag, void* record) {
    if (flag || !record || record == reinterpret_cast<void*>(intptr_t(1)))
        return reinterpret_cast<intptr_t>(record);
    auto* c = static_cast<KxPatchCache*>(record);
    for (KxPatchCacheEntry* ring : c->rings) {
        if (!ring) continue;
        for (int32_t i = 0; i < c->count; i++) {
            ring[i].owner = nullptr;
            ring[i].useCount = 0;
        }
    }
    c->position[0] = c->position[1] = c->position[2] = 0;
    c->lastHit[0] = c->lastHit[1] = KxPATCHSLOT_NONE;
    return reinterpret_cast<intptr_t>(record);
}

int64_t kxSbs3FreeCache(void* record) {
    if (!record || record == reinterpret_cast<void*>(intptr_t(1))) return 1;
    auto* c = static_cast<KxPatchCache*>(record);
    if (c->alloc) return 1; // the allocator's memory goes with the allocator
    for (KxPatchCacheEntry* ring : c->rings)
        sbs3FreeRing(ring);
    KxFreeMem(c);
    return 1;
}

void kxSbs3Evaluate(const KxVECTOR* p, double u, double v, KxVECTOR* point, KxVECTOR* du, KxVECTOR* dv) {
    double bu[4] = {(1 - u) * (1 - u) * (1 - u), 3 * u * (1 - u) * (1 - u), 3 * u * u * (1 - u), u * u * u};
    double bv[4] = {(1 - v) * (1 - v) * (1 - v), 3 * v * (1 - v) * (1 - v), 3 * v * v * (1 - v), v * v * v};
    double su[4] = {-3 * (1 - u) * (1 - u), 3 * (1 - u) * (1 - 3 * u), 3 * u * (2 - 3 * u), 3 * u * u};
    double sv[4] = {-3 * (1 - v) * (1 - v), 3 * (1 - v) * (1 - 3 * v), 3 * v * (2 - 3 * v), 3 * v * v};
    KxVECTOR a{0, 0, 0}, b{0, 0, 0}, c{0, 0, 0};
    for (int32_t i = 0; i < 4; i++) {
        for (int32_t j = 0; j < 4; j++) {
            const KxVECTOR& q = p[4 * i + j];
            double w = bv[i] * bu[j], wu = bv[i] * su[j], wv = sv[i] * bu[j];
            a = {a.x + w * q.x, a.y + w * q.y, a.z + w * q.z};
            b = {b.x + wu * q.x, b.y + wu * q.y, b.z + wu * q.z};
            c = {c.x + wv * q.x, c.y + wv * q.y, c.z + wv * q.z};
        }
    }
    if (point) *point = a;
    if (du) *du = b;
    if (dv) *dv = c;
}

void kxSbs3LeafNormals(KxPatchLeaf* leaf) {
    const KxVECTOR* q = leaf->net;
    auto sub = [](const KxVECTOR& a, const KxVECTOR& b) { return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto cross = [](const KxVECTOR& a, const KxVECTOR& b) {
        return KxVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    leaf->normals[0] = cross(sub(q[1], q[0]), sub(q[4], q[0]));
    leaf->normals[1] = cross(sub(q[3], q[2]), sub(q[7], q[3]));
    leaf->normals[2] = cross(sub(q[13], q[12]), sub(q[12], q[8]));
    leaf->normals[3] = cross(sub(q[15], q[14]), sub(q[15], q[11]));
    leaf->state = 2;
}
