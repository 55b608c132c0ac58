// Ray searches of the cubic Bezier tube: capsules around the halved segment, leaf polylines of cylinders,
// cones and spheres, and the per-thread cache of subdivision trees.
#include <cmath>
#include <cstring>
#include <utility>

#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfnet.h"
#include "kxscbtubeint.h"

namespace {

inline KxVECTOR tubeSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR tubeMid(const KxVECTOR& a, const KxVECTOR& b) {
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}
inline KxVECTOR tubeAxpy(const KxVECTOR& o, double t, const KxVECTOR& d) {
    return {o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
}

struct TubeSearch {
    KxTubeData* d;
    void* obj;
    KxRay* ray;
    KxSurfTrimFunc trim;
    KxVECTOR o, dir; // the ray as the variant sees it
    bool shadow;
};

// Capsule of squared radius r2 around the segment s..e (unit chord a, length len).
bool tubeCapsule(const TubeSearch& s, const KxVECTOR& st, const KxVECTOR& en, const KxVECTOR& a, double r2,
                 double len) {
    const KxVECTOR& dir = s.dir;
    double best = s.ray->best->dist;
    KxVECTOR w = tubeSub(st, s.o);
    double b = kxTubeDot(w, dir), delta = kxTubeDot(dir, a), g = 1 - delta * delta, ww = kxTubeDot(w, w);
    if (g > 1e-8) {
        double wa = kxTubeDot(w, a), bb = b - wa * delta;
        double disc = bb * bb - (ww - wa * wa - r2) * g;
        if (disc <= 0) return false;
        double sq = std::sqrt(disc), t = (bb - sq) / g;
        if (t > 0) {
            if (t >= best) return false;
        } else {
            t = (bb + sq) / g;
            if (t < 0) return false;
        }
        double x = t * delta - wa;
        if (0 < x && x < len) return true;
    } else if (ww - b * b > r2) {
        return false;
    }
    double h = b * b + r2 - ww;
    if (h >= 0) {
        double o = std::sqrt(h);
        if (b - o > 0) {
            if (b - o <= best) return true;
            if (delta > 0) return false;
        } else if (b + o > 0) {
            return true;
        }
    }
    KxVECTOR q = tubeSub(en, s.o);
    double be = kxTubeDot(q, dir), he = be * be + r2 - kxTubeDot(q, q);
    if (he < 0) return false;
    double oe = std::sqrt(he);
    if (be - oe > 0) return be - oe <= best;
    return be + oe > 0;
}

// Writes the candidate and runs the trim function; an accepted hit of a ray search moves into best.
bool tubeTry(TubeSearch& s, double t, uint16_t kind, uint16_t index, KxTubeLeaf* leaf, double start) {
    KxRay* ray = s.ray;
    ray->scratch->dist = t;
    KxTubeHit* x = kxTubeHitOf(ray->scratch);
    x->kind = kind;
    x->index = index;
    x->leaf = leaf;
    x->leafStart = start;
    if (!s.trim(s.obj, kxTube.dataOffset, ray)) return false;
    if (!s.shadow) std::swap(ray->best, ray->scratch);
    return true;
}

struct TubeLeafCtx {
    KxTubeLeaf* leaf;
    double start;
};

bool tubeSphere(TubeSearch& s, const TubeLeafCtx& c, const KxVECTOR& q, double rho, uint16_t index) {
    KxVECTOR w = tubeSub(q, s.o);
    double b = kxTubeDot(w, s.dir), disc = b * b + rho * rho - kxTubeDot(w, w);
    if (disc <= 0) return false;
    double sq = std::sqrt(disc), t1 = b - sq, t2 = b + sq, min = s.ray->minDist;
    if (t1 > min) {
        if (t1 >= s.ray->best->dist) return false;
        if (tubeTry(s, t1, 2, index, c.leaf, c.start)) return true;
        if (t2 >= s.ray->best->dist) return false;
        return tubeTry(s, t2, 2, index, c.leaf, c.start);
    }
    if (t2 > min && t2 < s.ray->best->dist) return tubeTry(s, t2, 2, index, c.leaf, c.start);
    return false;
}

struct TubeSegment {
    KxVECTOR a, b;
    KxVECTOR prev, d, next;
    uint32_t ends; // bit 0: start cut square, bit 1: end cut square
};

// Whether the point lies between the segment's end planes (mitred or square).
bool tubeClip(const TubeSegment& g, const KxVECTOR& p) {
    KxVECTOR ns = g.ends & 1 ? g.d : KxVECTOR{g.d.x + g.prev.x, g.d.y + g.prev.y, g.d.z + g.prev.z};
    if (kxTubeDot(tubeSub(p, g.a), ns) < 0) return false;
    KxVECTOR ne = g.ends & 2 ? g.d : KxVECTOR{g.d.x + g.next.x, g.d.y + g.next.y, g.d.z + g.next.z};
    return kxTubeDot(tubeSub(p, g.b), ne) < 0;
}

// Near and far roots of a piece, near first; axial position written for cylinders (wa given).
bool tubeRoots(TubeSearch& s, const TubeLeafCtx& c, const TubeSegment& g, double nearT, double farT,
               uint16_t kind, uint16_t index, double delta, double wa) {
    KxRay* ray = s.ray;
    auto attempt = [&](double t) {
        if (!tubeClip(g, tubeAxpy(s.o, t, s.dir))) return false;
        if (kind == 0) kxTubeHitOf(ray->scratch)->axial = t * delta - wa;
        return tubeTry(s, t, kind, index, c.leaf, c.start);
    };
    double min = ray->minDist;
    if (nearT > min) {
        if (nearT >= ray->best->dist) return false;
        if (attempt(nearT)) return true;
        if (farT >= ray->best->dist) return false;
        return attempt(farT);
    }
    if (farT > min && farT < ray->best->dist) return attempt(farT);
    return false;
}

bool tubeCylinder(TubeSearch& s, const TubeLeafCtx& c, const TubeSegment& g, double rho2, uint16_t index) {
    KxVECTOR w = tubeSub(g.a, s.o);
    double delta = kxTubeDot(s.dir, g.d), gg = 1 - delta * delta;
    if (gg <= 1e-8) return false;
    double wa = kxTubeDot(w, g.d), bb = kxTubeDot(w, s.dir) - wa * delta;
    double disc = bb * bb - (kxTubeDot(w, w) - wa * wa - rho2) * gg;
    if (disc <= 0) return false;
    double sq = std::sqrt(disc);
    return tubeRoots(s, c, g, (bb - sq) / gg, (bb + sq) / gg, 0, index, delta, wa);
}

bool tubeCone(TubeSearch& s, const TubeLeafCtx& c, const TubeSegment& g, double ra, double rb,
              uint16_t index) {
    double h = kxTubeDot(tubeSub(g.b, g.a), g.d);
    double k = h != 0 ? (rb - ra) / h : 0;
    if (std::fabs(k) < 1e-8) return tubeCylinder(s, c, g, ra * ra, index);
    KxTubeHit* x = kxTubeHitOf(s.ray->scratch);
    KxVECTOR apex = tubeAxpy(g.a, -ra / k, g.d);
    double m = k * k + 1;
    KxVECTOR w = tubeSub(apex, s.o);
    double delta = kxTubeDot(s.dir, g.d), gg = 1 - m * delta * delta;
    if (gg == 0) return false;
    double wa = kxTubeDot(w, g.d), bb = kxTubeDot(w, s.dir) - m * wa * delta;
    double disc = bb * bb - (kxTubeDot(w, w) - m * wa * wa) * gg;
    if (disc <= 0) return false;
    double sq = std::sqrt(disc), t1 = (bb - sq) / gg, t2 = (bb + sq) / gg;
    if (gg < 0) std::swap(t1, t2);
    x->k = k;
    x->m = m;
    x->apex = apex;
    if (tubeRoots(s, c, g, t1, t2, 1, index, delta, wa)) return true;
    return false;
}

bool tubeLeaf(TubeSearch& s, KxTubeLeaf* leaf, const KxVECTOR* p, double a, uint32_t f) {
    if (!leaf->computed) kxTubeBuildLeaf(s.obj, s.d, s.ray, leaf, p, a);
    const int32_t n = leaf->n;
    const KxVECTOR* q = leaf->points;
    const double* rho = leaf->radii;
    const KxVECTOR* dir = leaf->dirs;
    TubeLeafCtx c{leaf, a};
    bool found = false;
    auto done = [&](bool r) {
        found |= r;
        return r && s.shadow;
    };
    if ((f & 1) && done(tubeSphere(s, c, q[0], rho[0], 0))) return true;
    if ((f & 4) && done(tubeSphere(s, c, q[n], rho[n], uint16_t(n)))) return true;
    double same = s.shadow ? 1e-8 : 1e-10;
    uint32_t l = f & 1;
    for (int32_t i = 0; i < n; i++) {
        if (i < n - 1) {
            if (f & 2) l |= 2;
        } else if (f & 4) {
            l |= 2;
        }
        TubeSegment g{q[i], q[i + 1], dir[i > 0 ? i - 1 : 0], dir[i], dir[i + 1], l};
        bool r = std::fabs(rho[i] - rho[i + 1]) > same ? tubeCone(s, c, g, rho[i], rho[i + 1], uint16_t(i))
                                                       : tubeCylinder(s, c, g, rho[i] * rho[i], uint16_t(i));
        if (done(r)) return true;
        if (i > 0 && (f & 2) && done(tubeSphere(s, c, q[i], rho[i], uint16_t(i)))) return true;
        l >>= 1;
    }
    return found;
}

void tubeComputeNode(const KxTubeData* d, KxTubeNode* node, int32_t depth, const KxVECTOR* p, double ra,
                     double rb) {
    double rm = (ra + rb) * 0.5;
    kxTubeSplit(p, node->left, node->right);
    double el = kxTubeChord(node->left, &node->leftChord, &node->leftLength);
    double er = kxTubeChord(node->right, &node->rightChord, &node->rightLength);
    if (!(d->flags & KxTUBEF_CURVED)) el = er = 0;
    double bl = std::fmax(ra, rm) + el, br = std::fmax(rm, rb) + er;
    node->leftBound2 = bl * bl;
    node->rightBound2 = br * br;
    node->computed = 1;
    if (depth == 0) {
        static_cast<KxTubeNode*>(node->leftChild)->computed = 0;
        static_cast<KxTubeNode*>(node->rightChild)->computed = 0;
    } else {
        static_cast<KxTubeLeaf*>(node->leftChild)->computed = 0;
        static_cast<KxTubeLeaf*>(node->rightChild)->computed = 0;
    }
}

// Nearest hit (shadows: any accepted hit) below an inner node; each half is pruned by its own capsule.
bool tubeNode(TubeSearch& s, KxTubeNode* node, int32_t depth, const KxVECTOR* p, double a, uint32_t f,
              double ra, double rb) {
    double rm = (ra + rb) * 0.5;
    if (!node->computed) tubeComputeNode(s.d, node, depth, p, ra, rb);
    bool found = false;
    if (tubeCapsule(s, node->left[0], node->left[3], node->leftChord, node->leftBound2, node->leftLength)) {
        uint32_t lf = f & 3;
        found = depth == 0
                    ? tubeNode(s, static_cast<KxTubeNode*>(node->leftChild), 1, node->left, a, lf, ra, rm)
                    : tubeLeaf(s, static_cast<KxTubeLeaf*>(node->leftChild), node->left, a, lf);
        if (found && s.shadow) return true;
    }
    if (tubeCapsule(s, node->right[0], node->right[3], node->rightChord, node->rightBound2,
                    node->rightLength)) {
        uint32_t rf = ((f >> 1) & 1) | (f & 6);
        double ar = a + (depth == 0 ? 0.5 : 0.25);
        bool r = depth == 0
                     ? tubeNode(s, static_cast<KxTubeNode*>(node->rightChild), 1, node->right, ar, rf, rm, rb)
                     : tubeLeaf(s, static_cast<KxTubeLeaf*>(node->rightChild), node->right, ar, rf);
        found |= r;
    }
    return found;
}

void tubeWire(KxTubeTree* t, KxVECTOR* points, KxVECTOR* dirs, double* radii, int32_t capacity) {
    t->nodes[0].leftChild = &t->nodes[1];
    t->nodes[0].rightChild = &t->nodes[2];
    t->nodes[1].leftChild = &t->leaves[0];
    t->nodes[1].rightChild = &t->leaves[1];
    t->nodes[2].leftChild = &t->leaves[2];
    t->nodes[2].rightChild = &t->leaves[3];
    for (int32_t i = 0; i < 4; i++) {
        t->leaves[i].points = points + i * capacity;
        t->leaves[i].dirs = dirs + i * capacity;
        t->leaves[i].radii = radii + i * capacity;
    }
}

// The entry a tube holds in a list of the thread's cache, claiming one when it holds none. A remembered
// entry is used only while its owner is this tube: a reset or another tube's claim changes the owner, not
// the numbers tubes keep.
int32_t tubeTake(KxTubeCache* c, int32_t list, KxTubeData* d, uint32_t thread) {
    KxTubeCacheEntry* entries = c->lists[list];
    KxTubeSlots* slots = &d->slots[thread];
    uint16_t held = slots->list[list];
    if (!(held & KxTUBESLOT_NONE) && held < c->count && entries[held].owner == d) return held;
    slots->list[list] = KxTUBESLOT_NONE;
    auto advance = [c, list]() {
        int32_t p = c->cursor[list];
        c->cursor[list] = p + 1 >= c->count ? 0 : p + 1;
        return p;
    };
    int32_t taken = advance();
    if (list < 2) {
        if (entries[taken].owner && taken == c->lastUsed[list]) taken = advance();
    } else {
        for (int32_t step = 0; step < c->count && entries[taken].useCount != 0; step++)
            taken = advance();
        if (entries[taken].useCount != 0) return -1; // every entry is in a running search
    }
    // The previous owner's number is left as it is: the owner check above rejects it, and the owner may be
    // gone already (a tube deleted while a cache still names it).
    KxTubeCacheEntry* e = &entries[taken];
    e->tree->computed = 0;
    e->owner = d;
    slots->list[list] = uint16_t(taken);
    return taken;
}

KxTubeCache* tubeCacheOf(const KxRay* ray) {
    if (!ray->caches || kxTube.cacheIndex <= 0) return nullptr;
    void* c = ray->caches[kxTube.cacheIndex];
    if (!c || c == reinterpret_cast<void*>(intptr_t(1))) return nullptr;
    return static_cast<KxTubeCache*>(c);
}

void* tubeCacheAlloc(KxTubeCache* c, uint64_t size) {
    KxAllocator* a = c->alloc;
    return a ? a->alloc(a->userData, size, KxMEMF_CLEAR, a) : KxAllocMem(size, KxMEMF_CLEAR);
}

bool tubeBuildList(KxTubeCache* c, int32_t list) {
    int32_t count = c->count, cap = c->capacity;
    auto* entries =
        static_cast<KxTubeCacheEntry*>(tubeCacheAlloc(c, uint64_t(count) * sizeof(KxTubeCacheEntry)));
    if (!c->alloc) c->blocks[list][0] = entries;
    if (!entries) return false;
    auto* trees = static_cast<KxTubeTree*>(tubeCacheAlloc(c, uint64_t(count) * sizeof(KxTubeTree)));
    if (!c->alloc) c->blocks[list][1] = trees;
    if (!trees) return false;
    uint64_t per = uint64_t(4) * uint64_t(cap);
    auto* arrays = static_cast<char*>(tubeCacheAlloc(c, uint64_t(count) * per * (2 * sizeof(KxVECTOR) + 8)));
    if (!c->alloc) c->blocks[list][2] = arrays;
    if (!arrays) return false;
    auto* points = reinterpret_cast<KxVECTOR*>(arrays);
    KxVECTOR* dirs = points + uint64_t(count) * per;
    auto* radii = reinterpret_cast<double*>(dirs + uint64_t(count) * per);
    for (int32_t i = 0; i < count; i++) {
        tubeWire(&trees[i], points + i * per, dirs + i * per, radii + i * per, cap);
        entries[i].tree = &trees[i].nodes[0];
    }
    c->lists[list] = entries;
    return true;
}

} // namespace

double kxTubeChord(const KxVECTOR* p, KxVECTOR* chord, double* length) {
    KxVECTOR a = tubeSub(p[3], p[0]);
    double len = std::sqrt(kxTubeDot(a, a));
    if (len > 1e-300)
        a = {a.x / len, a.y / len, a.z / len};
    else
        a = {1, 0, 0}, len = 0;
    *chord = a;
    *length = len;
    // Distance from the chord segment: a control point beyond an end lets the curve leave the chord's span.
    double e2 = 0;
    for (int32_t i = 1; i < 3; i++) {
        KxVECTOR w = tubeSub(p[i], p[0]);
        double x = std::fmin(std::fmax(kxTubeDot(w, a), 0.0), len);
        KxVECTOR r = tubeAxpy(w, -x, a);
        e2 = std::fmax(e2, kxTubeDot(r, r));
    }
    return e2 > 0 ? std::sqrt(e2) : 0;
}

void kxTubeSplit(const KxVECTOR* p, KxVECTOR* y, KxVECTOR* z) {
    KxVECTOR y1 = tubeMid(p[0], p[1]), m = tubeMid(p[1], p[2]), z2 = tubeMid(p[2], p[3]);
    KxVECTOR y2 = tubeMid(y1, m), z1 = tubeMid(m, z2), c = tubeMid(y2, z1);
    KxVECTOR p0 = p[0], p3 = p[3];
    y[0] = p0, y[1] = y1, y[2] = y2, y[3] = c;
    z[0] = c, z[1] = z1, z[2] = z2, z[3] = p3;
}

void kxTubeBuildLeaf(void* obj, KxTubeData* d, KxRay* ray, KxTubeLeaf* leaf, const KxVECTOR* p, double a) {
    leaf->computed = 1;
    KxVECTOR* q = leaf->points;
    KxVECTOR* dir = leaf->dirs;
    double* rho = leaf->radii;
    const int32_t level = d->level > KxTUBE_MAXLEVEL ? KxTUBE_MAXLEVEL : d->level;
    const int32_t n = kxTubeLeafPoints(level) - 1;
    for (int32_t i = 0; i < 4; i++)
        q[i] = p[i];
    for (int32_t pass = 0; pass <= level; pass++) {
        for (int32_t j = (1 << pass) - 1; j >= 0; j--) {
            KxVECTOR piece[4] = {q[3 * j], q[3 * j + 1], q[3 * j + 2], q[3 * j + 3]};
            kxTubeSplit(piece, &q[6 * j], &q[6 * j + 3]);
        }
    }
    auto linear = [d](double t) { return (1 - t) * d->r0 + t * d->r1; };
    void* sample = ray ? ray->sample : nullptr;
    int32_t j = 0;
    if (!(d->flags & KxTUBEF_MATERIALRADIUS) || !sample || kxTube.phase < 0) {
        for (int32_t k = 0; k <= n; k++) {
            double t = a + 0.25 * k / n;
            if (k < n) {
                KxVECTOR v = tubeSub(q[k + 1], q[k]);
                double len = std::sqrt(kxTubeDot(v, v));
                if (len < 1e-12) continue; // a degenerate segment: the point goes
                dir[j] = {v.x / len, v.y / len, v.z / len};
            } else {
                dir[j] = j > 0 ? dir[j - 1] : d->chord;
            }
            q[j] = q[k];
            rho[j] = linear(t);
            j++;
        }
        leaf->n = uint8_t(j - 1);
        return;
    }
    // The material's scan-line phase gives points and radii.
    KxRayHit* savedBest = ray->best;
    ray->best = ray->scratch;
    void* parent = KxSurfDataOf(obj, kxTube.dataOffset)->parent;
    ray->scratch->object = parent;
    auto unit = [](KxVECTOR v) {
        double l = std::sqrt(kxTubeDot(v, v));
        return l != 0 ? KxVECTOR{v.x / l, v.y / l, v.z / l} : v;
    };
    int32_t si = n - 1, ei = 1;
    for (int32_t i = 1; i < n; i++)
        if (std::sqrt(kxTubeDot(tubeSub(q[i], q[0]), tubeSub(q[i], q[0]))) > 1e-12) {
            si = i;
            break;
        }
    for (int32_t i = n - 1; i >= 1; i--)
        if (std::sqrt(kxTubeDot(tubeSub(q[n], q[i]), tubeSub(q[n], q[i]))) > 1e-12) {
            ei = i;
            break;
        }
    KxVECTOR ts = unit(tubeSub(q[si], q[0])), te = unit(tubeSub(q[n], q[ei]));
    void* record[4] = {sample, nullptr, nullptr, ray->context};
    bool self = true;
    for (int32_t k = 0; k <= n; k++) {
        double t = a + 0.25 * k / n;
        if (double* c = KxSurfSampleChannel(sample, kxTube.lsc))
            c[0] = t * d->uScale + d->uOffset, c[1] = 0, c[2] = 0;
        double r = linear(t);
        double* rc = KxSurfSampleChannel(sample, d->radiusIndex);
        if (rc) rc[0] = r;
        if (double* c = KxSurfSampleChannel(sample, kxTube.asc)) c[0] = q[k].x, c[1] = q[k].y, c[2] = q[k].z;
        KxVECTOR hor =
            unit({(1 - t) * ts.x + t * te.x, (1 - t) * ts.y + t * te.y, (1 - t) * ts.z + t * te.z});
        KxVECTOR up{(1 - t) * d->up[0].x + t * d->up[1].x, (1 - t) * d->up[0].y + t * d->up[1].y,
                    (1 - t) * d->up[0].z + t * d->up[1].z};
        KxVECTOR ver = unit(tubeAxpy(up, -kxTubeDot(up, hor), hor));
        if (double* c = KxSurfSampleChannel(sample, kxTube.hor)) c[0] = hor.x, c[1] = hor.y, c[2] = hor.z;
        if (double* c = KxSurfSampleChannel(sample, kxTube.ver)) c[0] = ver.x, c[1] = ver.y, c[2] = ver.z;
        if (double* c = KxSurfSampleChannel(sample, kxTube.normal)) {
            c[0] = hor.y * ver.z - hor.z * ver.y;
            c[1] = hor.z * ver.x - hor.x * ver.z;
            c[2] = hor.x * ver.y - hor.y * ver.x;
        }
        kxTubeBlendChannels(d, sample, t);
        if (parent) KxSendMsgA3(parent, KxFROM_EVALUATE, kxTube.phase, 0, record);
        if (self) self = KxSendMsgA3(obj, KxFROM_EVALUATE, kxTube.phase, 0, record) != 0;
        KxVECTOR pt = q[k];
        if (double* c = KxSurfSampleChannel(sample, kxTube.asc)) pt = {c[0], c[1], c[2]};
        if (k > 0) {
            KxVECTOR v = tubeSub(pt, q[j - 1]);
            double len = std::sqrt(kxTubeDot(v, v));
            if (len < 1e-12) continue;
            dir[j - 1] = {v.x / len, v.y / len, v.z / len};
        }
        q[j] = pt;
        rho[j] = rc ? rc[0] : r;
        j++;
    }
    leaf->n = uint8_t(j - 1);
    dir[j - 1] = j > 1 ? dir[j - 2] : d->chord;
    ray->best = savedBest;
}

int64_t kxTubeHit(KxTubeData* d, void* obj, uint32_t method, KxRay* ray) {
    if (!ray || !ray->best || !ray->scratch) KX_FAIL("kxscbtube", 200, 0, "kxscbtube: hit without a ray");
    TubeSearch s{d, obj, ray, kxTube.trim, ray->origin, ray->dir, false};
    int32_t list = 0;
    switch (method) {
    case KxSURFM_RAYHIT: list = 1; break;
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
        s.trim = kxTube.origTrim;
        s.o = {0, 0, 0};
        break;
    case KxSURFM_AXHITOPT:
        s.trim = kxTube.axTrim;
        s.o = {ray->origin.x, ray->origin.y, 0};
        s.dir = {0, 0, 1};
        break;
    default:
        list = 2;
        s.shadow = true;
        break;
    }
    if (!tubeCapsule(s, d->p[0], d->p[3], d->chord, d->bound2, d->length)) return 0;
    double ra = d->r0 + d->maxDisplacement, rb = d->r1 + d->maxDisplacement;
    KxTubeCache* cache = tubeCacheOf(ray);
    int32_t entry = -1;
    // A tube finer than the cache's leaves is searched without it.
    if (cache && cache->lists[list] && d->slots && ray->threadIndex < d->slotCount &&
        kxTubeLeafPoints(d->level) <= cache->capacity)
        entry = tubeTake(cache, list, d, ray->threadIndex);
    bool found;
    if (entry >= 0) {
        KxTubeCacheEntry* e = &cache->lists[list][entry];
        e->useCount++;
        found = tubeNode(s, e->tree, 0, d->p, 0, d->caps, ra, rb);
        e->useCount--;
        if (found && list < 2) cache->lastUsed[list] = entry;
    } else {
        // A tree of this call only, its leaves sized for the tube's level.
        int32_t cap = kxTubeLeafPoints(d->level);
        uint64_t per = uint64_t(4) * uint64_t(cap);
        auto* local = static_cast<KxTubeTree*>(
            KxAllocMem(sizeof(KxTubeTree) + per * (2 * sizeof(KxVECTOR) + sizeof(double)), 0));
        if (!local) KX_FAIL("kxscbtube", 201, 0, "kxscbtube: no memory for a search");
        auto* points = reinterpret_cast<KxVECTOR*>(local + 1);
        tubeWire(local, points, points + per, reinterpret_cast<double*>(points + 2 * per), cap);
        local->nodes[0].computed = 0;
        found = tubeNode(s, &local->nodes[0], 0, d->p, 0, d->caps, ra, rb);
        KxFreeMem(local);
        // The hit keeps no leaf of this call.
        if (found) kxTubeHitOf(s.shadow ? ray->scratch : ray->best)->leaf = nullptr;
    }
    if (!found) return 0;
    if (s.shadow) return reinterpret_cast<intptr_t>(obj);
    std::swap(ray->best, ray->scratch);
    return 1;
}

int64_t kxTubeAllocCache(int64_t shift, int64_t list, KxTagItem* tags) {
    if (kxTube.capacity <= 0) return 1;
    auto* alloc = reinterpret_cast<KxAllocator*>(tags ? KxTagVal(tags, KxSURFA_Allocator, 0) : 0);
    auto* c = static_cast<KxTubeCache*>(
        alloc ? alloc->alloc(alloc->userData, sizeof(KxTubeCache), KxMEMF_CLEAR, alloc)
              : KxAllocMem(sizeof(KxTubeCache), KxMEMF_CLEAR));
    if (!c) return 0;
    c->count = KxSurfCacheCount(kxTube.dataCaching, shift);
    c->depth = 2;
    c->alloc = alloc;
    c->capacity = kxTube.capacity;
    bool wants[3];
    KxSurfCacheWants(list, wants);
    for (int32_t l = 0; l < 3; l++) {
        if (wants[l] && !tubeBuildList(c, l)) {
            kxTubeFreeCache(c);
            return 0;
        }
    }
    c->lastUsed[0] = c->lastUsed[1] = KxTUBESLOT_NONE;
    return reinterpret_cast<intptr_t>(c);
}

int64_t kxTubeInitCache(int64_t flag, void* record) {
    if (flag || !record || record == reinterpret_cast<void*>(intptr_t(1)))
        return reinterpret_cast<intptr_t>(record);
    auto* c = static_cast<KxTubeCache*>(record);
    for (KxTubeCacheEntry* entries : c->lists) {
        if (!entries) continue;
        for (int32_t i = 0; i < c->count; i++) {
            entries[i].owner = nullptr;
            entries[i].useCount = 0;
        }
    }
    c->cursor[0] = c->cursor[1] = c->cursor[2] = 0;
    c->lastUsed[0] = c->lastUsed[1] = KxTUBESLOT_NONE;
    return reinterpret_cast<intptr_t>(record);
}

int64_t kxTubeFreeCache(void* record) {
    if (!record || record == reinterpret_cast<void*>(intptr_t(1))) return 1;
    auto* c = static_cast<KxTubeCache*>(record);
    if (c->alloc) return 1; // the allocator's memory goes with the allocator
    for (auto& blocks : c->blocks)
        for (void* b : blocks)
            if (b) KxFreeMem(b);
    KxFreeMem(c);
    return 1;
}
