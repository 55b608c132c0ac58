// kxphoton (2941): the photon map, packed photons arranged as a left-balanced kd-tree in heap order,
// with nearest-photon searches, irradiance estimates, per-photon areas and radius estimates.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxdtypeids.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"
#include "kxphotonint.h"

namespace {

constexpr uint32_t photonStackLimit = 10000; // longest search list kept on the caller's stack
constexpr uint32_t photonMaxParts = 256;
constexpr uint32_t photonMaxCount = uint32_t((uint64_t(1) << 31) / sizeof(KxPhoton)) - 1;
constexpr uint32_t photonUnknownCapacity = 0xffffffffu;

struct PhotonMapData {
    KxPhoton* block; // element 0 spare, photons 1..count
    uint32_t count;
    uint32_t capacity; // photons the block holds; photonUnknownCapacity for a caller's block
    KxAllocator* alloc;
    void* owned; // the block this map allocated with KxAllocMem, freed with the map
};

KxClass* photonClass = nullptr;
std::atomic<bool> photonReady{false};

inline PhotonMapData* photonDataOf(KxClass* cl, void* obj) {
    return static_cast<PhotonMapData*>(KxInstData(cl, obj));
}
inline PhotonMapData* photonMapOf(void* obj) {
    return photonDataOf(photonClass, obj);
}

// ---- search ----

struct PhotonSearch {
    uint32_t max = 0, found = 0;
    bool heap = false;
    float pos[3] = {0, 0, 0};
    float* keys = nullptr;           // max + 1: entry 0 the bound
    const KxPhoton** cand = nullptr; // max + 1
    KxVECTOR dir{0, 0, 0};
    const PhotonMapData* map = nullptr;
};

// Search arrays on the heap, for long lists and for the parallel parts (small stacks).
struct PhotonSearchHeap {
    float* keys = nullptr;
    const KxPhoton** cand = nullptr;
    uint32_t size = 0;
    ~PhotonSearchHeap() {
        KxFreeMem(keys);
        KxFreeMem(cand);
    }
    bool make(uint32_t n) {
        if (n <= size) return true;
        KxFreeMem(keys);
        KxFreeMem(cand);
        keys = static_cast<float*>(KxAllocMem((uint64_t(n) + 1) * sizeof(float), 0));
        cand = static_cast<const KxPhoton**>(KxAllocMem((uint64_t(n) + 1) * sizeof(KxPhoton*), 0));
        size = keys && cand ? n : 0;
        return size != 0;
    }
};

void photonStart(PhotonSearch& s, const PhotonMapData* d, uint32_t n, const KxVECTOR* pos,
                 const KxVECTOR* dir, double bound) {
    s.map = d;
    s.max = n;
    s.found = 0;
    s.heap = false;
    s.pos[0] = float(pos->x);
    s.pos[1] = float(pos->y);
    s.pos[2] = float(pos->z);
    s.dir = dir ? *dir : KxVECTOR{0, 0, 0};
    s.keys[0] = float(bound);
}

void photonSiftDown(PhotonSearch& s, uint32_t at, const KxPhoton* p, float key) {
    uint32_t pos = at;
    uint64_t child = 2 * uint64_t(pos);
    while (child <= s.found) {
        if (child < s.found && s.keys[child + 1] > s.keys[child]) child++;
        if (s.keys[child] < key) break;
        s.keys[pos] = s.keys[child];
        s.cand[pos] = s.cand[child];
        pos = uint32_t(child);
        child = 2 * uint64_t(pos);
    }
    s.keys[pos] = key;
    s.cand[pos] = p;
}

// Keeps the max nearest: the list fills in the order found, becomes a max-heap when full, and from then
// on a nearer candidate replaces the farthest. The candidate that fills the list stays in it once.
void photonInsert(PhotonSearch& s, const KxPhoton* p, float key) {
    if (s.found < s.max) {
        s.found++;
        s.keys[s.found] = key;
        s.cand[s.found] = p;
        if (s.found < s.max) return;
        for (uint32_t k = s.found / 2; k >= 1; k--) {
            float kk = s.keys[k];
            const KxPhoton* kp = s.cand[k];
            uint32_t pos = k;
            uint64_t child = 2 * uint64_t(pos);
            while (child <= s.found) {
                if (child < s.found && s.keys[child + 1] > s.keys[child]) child++;
                if (s.keys[child] <= kk) break;
                s.keys[pos] = s.keys[child];
                s.cand[pos] = s.cand[child];
                pos = uint32_t(child);
                child = 2 * uint64_t(pos);
            }
            s.keys[pos] = kk;
            s.cand[pos] = kp;
        }
        s.heap = true;
        s.keys[0] = s.keys[1];
        return;
    }
    if (s.max == 0) return;
    photonSiftDown(s, 1, p, key);
    s.keys[0] = s.keys[1];
}

inline uint32_t photonAxis(const KxPhoton* p) {
    return p->axis < 3 ? p->axis : 2;
}

// Children are taken only where the flags say and the index lies within the map.
template <class Visit> void photonChildren(PhotonSearch& s, uint32_t i, Visit visit) {
    const KxPhoton* p = &s.map->block[i];
    uint64_t left = 2 * uint64_t(i), right = left + 1;
    bool hasL = (p->flags & KxPHOTONF_LEFT) && left <= s.map->count;
    bool hasR = (p->flags & KxPHOTONF_RIGHT) && right <= s.map->count;
    if (!hasL && !hasR) return;
    uint32_t axis = photonAxis(p);
    float d = s.pos[axis] - p->pos[axis];
    if (d > 0) {
        if (hasR) visit(s, uint32_t(right));
        if (hasL && double(d * d) <= double(s.keys[0]) + 1e-12) visit(s, uint32_t(left));
    } else {
        if (hasL) visit(s, uint32_t(left));
        if (hasR && double(d * d) <= double(s.keys[0]) + 1e-12) visit(s, uint32_t(right));
    }
}

void photonVisitDir(PhotonSearch& s, uint32_t i) {
    const KxPhoton* p = &s.map->block[i];
    KxVECTOR n;
    photonDir(&n, p);
    auto g = float(n.x * s.dir.x + n.y * s.dir.y + n.z * s.dir.z);
    if (double(g) >= 1e-8) {
        float ex = p->pos[0] - s.pos[0], ey = p->pos[1] - s.pos[1], ez = p->pos[2] - s.pos[2];
        float bound = s.keys[0];
        float x2 = ex * ex;
        if (x2 <= bound) {
            float xy = x2 + ey * ey;
            if (xy <= bound) {
                float key = (xy + ez * ez) / g;
                if (key < bound) photonInsert(s, p, key);
            }
        }
    }
    photonChildren(s, i, photonVisitDir);
}

void photonVisitPoints(PhotonSearch& s, uint32_t i) {
    const KxPhoton* p = &s.map->block[i];
    float key = KxPhotonDist2(p->pos, s.pos);
    if (key < s.keys[0]) photonInsert(s, p, key);
    photonChildren(s, i, photonVisitPoints);
}

// Directional search from node 1; the number found.
uint32_t photonFind(PhotonSearch& s, bool directional) {
    if (!s.map->block || s.map->count == 0 || s.max == 0) return 0;
    if (directional)
        photonVisitDir(s, 1);
    else
        photonVisitPoints(s, 1);
    return s.found;
}

// Runs fn(search) with arrays for n entries: on the stack up to 10000, else allocated. 0 when they cannot be
// had.
template <class F> int64_t photonWithSearch(uint32_t n, F fn) {
    PhotonSearch s;
    if (n <= photonStackLimit) {
        float keys[photonStackLimit + 1];
        const KxPhoton* cand[photonStackLimit + 1];
        s.keys = keys;
        s.cand = cand;
        return fn(s);
    }
    PhotonSearchHeap heap;
    if (!heap.make(n)) return 0;
    s.keys = heap.keys;
    s.cand = heap.cand;
    return fn(s);
}

inline const KxPhoton* photonAt(const PhotonMapData* d, uint32_t index) {
    return &d->block[uint64_t(index) + 1];
}

inline double photonDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double photonTagDouble(KxTagItem* tags, uint32_t tag, double absent) {
    auto* p = reinterpret_cast<const double*>(tags ? KxTagVal(tags, tag, 0) : 0);
    return p ? *p : absent;
}
uint32_t photonTagU32(KxTagItem* tags, uint32_t tag, uint32_t absent) {
    return tags ? uint32_t(KxTagVal(tags, tag, absent)) : absent;
}

// Clamps a range of photon indices to the map; false when nothing is left.
bool photonRange(const PhotonMapData* d, int64_t& first, int64_t& last) {
    if (!d->block || d->count == 0) return false;
    if (first < 0) first = 0;
    if (last >= int64_t(d->count)) last = int64_t(d->count) - 1;
    return first <= last;
}

// ---- progress ----

int64_t photonProgress(void* progress, uint32_t method, int64_t value) {
    return progress ? KxSendMsgA3(progress, method, 0, 0, KxArgWord(value)) : 0;
}

// ---- parallel runner ----

// Runs method on the map as parts (p1[j], p2[j], args[j]) on the executor and waits for all of them.
int64_t photonRunParts(void* obj, uint32_t method, int32_t parts, int64_t* p1, int64_t* p2, int64_t* args) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    if (!exec) return 0;
    int64_t r = KxSendMsg3(exec, KxASYNCM_DOMSGA3NOREFCOUNT, obj, int64_t(method), KxRA_P1, p1, KxRA_P2, p2,
                           KxRA_P3, args, KxASYNCA_SubJobCount, parts, KxASYNCA_Synchronize, 1, KxTAG_END);
    KxObjectDelete(exec);
    return r;
}

int32_t photonPartCount(int64_t asked) {
    int64_t n = asked > 0 ? asked : KxGetProcessorCount();
    if (n < 1) n = 1;
    if (n > int64_t(photonMaxParts)) n = photonMaxParts;
    return int32_t(n);
}

// Part j (1..P) ends at floor((count - 1) j / P) and starts after the previous part's end.
void photonPartRanges(uint32_t count, int32_t parts, int64_t* first, int64_t* last) {
    int64_t start = 0;
    for (int32_t j = 1; j <= parts; j++) {
        int64_t end = int64_t((uint64_t(count) - 1) * uint64_t(j) / uint64_t(parts));
        first[j - 1] = start;
        last[j - 1] = end;
        start = end + 1;
    }
}

// ---- creation and attributes ----

void photonFreeBlock(PhotonMapData* d) {
    KxFreeMem(d->owned);
    d->owned = nullptr;
    d->block = nullptr;
    d->capacity = 0;
}

int64_t photonCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t count = tags ? int64_t(uint32_t(KxTagVal(tags, KxPHOTONA_Count, 0))) : 0;
    if (count > int64_t(photonMaxCount))
        KX_FAIL("kxphoton", __LINE__, 0, "kxraytr: photon map of %lld photons refused", (long long)count);
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PhotonMapData* d = photonDataOf(cl, created);
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    d->alloc = alloc && alloc->alloc ? alloc : nullptr;
    if (count > 0) {
        uint64_t bytes = uint64_t(count + 1) * sizeof(KxPhoton);
        void* block = d->alloc ? d->alloc->alloc(d->alloc->userData, bytes, KxMEMF_CLEAR, d->alloc)
                               : KxAllocMem(bytes, KxMEMF_CLEAR);
        if (!block) {
            if (!d->alloc || d->alloc->free) KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
            KX_FAIL("kxphoton", __LINE__, 0, "kxraytr: no memory for %lld photons", (long long)count);
        }
        d->block = static_cast<KxPhoton*>(block);
        d->owned = d->alloc ? nullptr : block;
        d->count = uint32_t(count);
        d->capacity = uint32_t(count);
        auto* src = reinterpret_cast<const KxPhoton*>(KxTagVal(tags, KxPHOTONA_Photons, 0));
        if (src) {
            std::memcpy(d->block + 1, src, size_t(count) * sizeof(KxPhoton));
            d->block[0] = d->block[1];
        }
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t photonDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    photonFreeBlock(photonDataOf(cl, obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t photonSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    PhotonMapData* d = photonDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && item->tag == KxPHOTONA_Photons) {
            // The block this map made stays until the map goes: the new base may lie inside it.
            auto* base = reinterpret_cast<KxPhoton*>(item->value);
            if (base != d->block) {
                d->block = base;
                d->capacity = base ? photonUnknownCapacity : 0;
            }
            continue;
        }
        if (method == KxRM_SET && item->tag == KxPHOTONA_Count) {
            // Never above what the block holds.
            auto n = uint32_t(item->value);
            d->count = std::min(n, d->block ? d->capacity : 0u);
            continue;
        }
        if (method == KxRM_GET && item->tag == KxPHOTONA_Photons) {
            if (item->value) *reinterpret_cast<KxPhoton**>(item->value) = d->block ? d->block + 1 : nullptr;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxPHOTONA_Count) {
            if (item->value) *reinterpret_cast<uint32_t*>(item->value) = d->count;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- balancing ----

int64_t photonBalanceSegment(void* obj, KxPhoton* out, KxPhoton** cand, KxPhotonSegment* seg) {
    if (!out || !cand || !seg || seg->last < seg->first) return 0;
    uint32_t f = seg->first, l = seg->last, n = l - f + 1;
    uint32_t m = 1;
    if (n >= 4) {
        m = 2;
        while (4 * uint64_t(m) <= n)
            m *= 2;
    }
    uint32_t median = n < 3 * m ? l - m + 1 : f + 2 * m - 1;
    float ext[3];
    for (int32_t k = 0; k < 3; k++)
        ext[k] = seg->max[k] - seg->min[k];
    uint32_t axis = ext[0] > ext[1] && ext[0] > ext[2] ? 0 : ext[1] > ext[2] ? 1 : 2;
    // Quickselect around the median, the last element as pivot.
    int64_t lo = f, hi = l;
    while (hi > lo) {
        float v = cand[hi]->pos[axis];
        int64_t i = lo - 1, j = hi;
        for (;;) {
            while (cand[++i]->pos[axis] < v) {
            }
            while (cand[--j]->pos[axis] > v && j > lo) {
            }
            if (i >= j) break;
            std::swap(cand[i], cand[j]);
        }
        std::swap(cand[i], cand[hi]);
        if (i >= int64_t(median)) hi = i - 1;
        if (i <= int64_t(median)) lo = i + 1;
    }
    KxPhoton* node = &out[seg->node];
    *node = *cand[median];
    node->axis = uint8_t(axis);
    node->flags &= uint8_t(~(KxPHOTONF_LEFT | KxPHOTONF_RIGHT));
    float leftMax[3] = {seg->max[0], seg->max[1], seg->max[2]};
    float rightMin[3] = {seg->min[0], seg->min[1], seg->min[2]};
    leftMax[axis] = cand[median]->pos[axis];
    rightMin[axis] = cand[median]->pos[axis];
    KxPhotonSegment segs[2];
    int32_t count = 0;
    int32_t budget = seg->budget;
    uint64_t leftNode = 2 * uint64_t(seg->node), rightNode = leftNode + 1;
    if (median > f) {
        node->flags |= KxPHOTONF_LEFT;
        if (median - 1 == f)
            out[leftNode] = *cand[f], out[leftNode].flags &= uint8_t(~(KxPHOTONF_LEFT | KxPHOTONF_RIGHT));
        else
            segs[count++] = {uint32_t(leftNode), f, median - 1, seg->min, leftMax, budget - budget / 2};
    }
    if (median < l) {
        node->flags |= KxPHOTONF_RIGHT;
        if (median + 1 == l)
            out[rightNode] = *cand[l], out[rightNode].flags &= uint8_t(~(KxPHOTONF_LEFT | KxPHOTONF_RIGHT));
        else
            segs[count++] = {uint32_t(rightNode), median + 1, l, rightMin, seg->max, budget / 2};
    }
    if (count == 2 && budget >= 2) {
        int64_t p1[2] = {reinterpret_cast<intptr_t>(out), reinterpret_cast<intptr_t>(out)};
        int64_t p2[2] = {reinterpret_cast<intptr_t>(cand), reinterpret_cast<intptr_t>(cand)};
        int64_t a[2] = {reinterpret_cast<intptr_t>(&segs[0]), reinterpret_cast<intptr_t>(&segs[1])};
        return photonRunParts(obj, KxPHOTONM_BALANCESEGMENT, 2, p1, p2, a) ? 1 : 0;
    }
    for (int32_t k = 0; k < count; k++)
        if (!photonBalanceSegment(obj, out, cand, &segs[k])) return 0;
    return 1;
}

int64_t photonBalance(void* obj, PhotonMapData* d, int64_t budget) {
    if (!d->block || d->count == 0) return 1;
    if (d->count == 1) {
        d->block[1].flags &= uint8_t(~(KxPHOTONF_LEFT | KxPHOTONF_RIGHT));
        return 1;
    }
    int32_t w = d->count <= 99 ? 1
                : budget       ? int32_t(std::min<int64_t>(budget, 1 << 20))
                               : KxGetProcessorCount();
    if (w < 1) w = 1;
    uint64_t n = uint64_t(d->count) + 1;
    auto* out = static_cast<KxPhoton*>(KxAllocMem(n * sizeof(KxPhoton), KxMEMF_CLEAR));
    auto** cand = static_cast<KxPhoton**>(KxAllocMem(n * sizeof(KxPhoton*), 0));
    if (!out || !cand) {
        KxFreeMem(out);
        KxFreeMem(cand);
        return 0;
    }
    float min[3] = {1e8f, 1e8f, 1e8f}, max[3] = {-1e8f, -1e8f, -1e8f};
    for (uint32_t i = 1; i <= d->count; i++) {
        KxPhoton* p = &d->block[i];
        cand[i] = p;
        for (int32_t k = 0; k < 3; k++) {
            min[k] = std::min(min[k], p->pos[k]);
            max[k] = std::max(max[k], p->pos[k]);
        }
        p->flags &= uint8_t(~(KxPHOTONF_LEFT | KxPHOTONF_RIGHT));
    }
    KxPhotonSegment seg{1, 1, d->count, min, max, w};
    int64_t ok = photonBalanceSegment(obj, out, cand, &seg);
    if (ok) std::memcpy(d->block + 1, out + 1, size_t(d->count) * sizeof(KxPhoton));
    KxFreeMem(out);
    KxFreeMem(cand);
    return ok;
}

// ---- estimates ----

// The irradiance estimate of a search made with n, bound r x r at the query; the colour, or 0 colour.
void photonEstimate(PhotonSearch& s, uint32_t n, uint32_t m, bool nearArea, double r, const KxVECTOR* pos,
                    const KxVECTOR* dir, double* colour) {
    colour[0] = colour[1] = colour[2] = 0;
    photonStart(s, s.map, n, pos, dir, r * r);
    uint32_t k = photonFind(s, true);
    if (k < 2) return;
    float bound = s.keys[0];
    auto big = float((double(n) + 1) * double(bound) / double(n));
    if (double(big) < r * 1e-8) big = float(r * 1e-8);
    double a = 0;
    for (uint32_t j = 1; j <= k; j++)
        a += s.cand[j]->area;
    a /= k;
    auto cap = float(double(bound) * 12 / k);
    double sum = 0, t = 0;
    for (uint32_t j = 1; j <= k; j++) {
        const KxPhoton* p = s.cand[j];
        double area = p->area;
        double ratio = area < a ? area / a : (area > 0 ? a / area : 0);
        double w = (1 - double(s.keys[j]) / double(big)) * double(p->weight) * ratio;
        if (!(w > 1e-12)) continue;
        sum += w;
        for (int32_t c = 0; c < 3; c++)
            colour[c] += double(p->power[c]) * w;
        t += std::min(area, double(cap)) * w;
    }
    if (nearArea && m > 0) {
        if (m > 102) m = 102;
        if (m > k) m = k;
        // The m smallest squared distances, kept sorted.
        double d2[102];
        uint32_t have = 0;
        for (uint32_t j = 1; j <= k; j++) {
            const KxPhoton* p = s.cand[j];
            double dx = p->pos[0] - pos->x, dy = p->pos[1] - pos->y, dz = p->pos[2] - pos->z;
            double e = dx * dx + dy * dy + dz * dz;
            if (have == m && !(e < d2[m - 1])) continue;
            uint32_t at = have < m ? have++ : m - 1;
            while (at > 0 && d2[at - 1] > e) {
                d2[at] = d2[at - 1];
                at--;
            }
            d2[at] = e;
        }
        double mean = 0;
        for (uint32_t j = 0; j < m; j++)
            mean += std::sqrt(d2[j]);
        mean /= m;
        t += mean * mean;
    }
    if (!(t > 1e-50)) t = 1e-50;
    double f = 1 / t;
    if (sum < n * 0.01) f = f * sum / (n * 0.01);
    for (int32_t c = 0; c < 3; c++)
        colour[c] *= f;
}

int64_t photonIrradiance(const PhotonMapData* d, double* colour, const double* query, KxTagItem* tags) {
    if (!colour) return 0;
    colour[0] = colour[1] = colour[2] = 0;
    uint32_t n = photonTagU32(tags, KxPHOTONA_MaxPhotons, 0);
    if (!query || n == 0) return 0;
    uint32_t m = photonTagU32(tags, KxPHOTONA_NearCount, 6);
    bool nearArea = tags && KxTagVal(tags, KxPHOTONA_NearArea, 0);
    double r = photonTagDouble(tags, KxPHOTONA_MaxDistance, 0.1);
    KxVECTOR pos{query[0], query[1], query[2]}, dir{query[3], query[4], query[5]};
    return photonWithSearch(n, [&](PhotonSearch& s) {
        s.map = d;
        photonEstimate(s, n, m, nearArea, r, &pos, &dir, colour);
        return int64_t(1);
    });
}

int64_t photonLocate(const PhotonMapData* d, const KxVECTOR* pos, const KxVECTOR* dir, KxTagItem* tags,
                     bool directional) {
    uint32_t n = photonTagU32(tags, KxPHOTONA_MaxPhotons, 0);
    if (!pos || (directional && !dir) || n == 0) return 0;
    double r = photonTagDouble(tags, KxPHOTONA_MaxDistance, 0.1);
    auto** found = reinterpret_cast<const KxPhoton**>(tags ? KxTagVal(tags, KxPHOTONA_Photons, 0) : 0);
    auto* keys = reinterpret_cast<double*>(tags ? KxTagVal(tags, KxPHOTONA_Results, 0) : 0);
    return photonWithSearch(n, [&](PhotonSearch& s) {
        photonStart(s, d, n, pos, dir, float(r * r));
        uint32_t k = photonFind(s, directional);
        for (uint32_t j = 1; j <= k; j++) {
            if (found) found[j - 1] = s.cand[j];
            if (keys) keys[j - 1] = s.keys[j];
        }
        return int64_t(k);
    });
}

int64_t photonPrecompute(PhotonMapData* d, int64_t first, int64_t last, KxTagItem* tags) {
    if (last == 0) last = int64_t(d->count) - 1;
    if (!photonRange(d, first, last)) return 1;
    uint32_t n = photonTagU32(tags, KxPHOTONA_MaxPhotons, 200);
    uint32_t m = photonTagU32(tags, KxPHOTONA_NearCount, 6);
    double r = photonTagDouble(tags, KxPHOTONA_MaxDistance, 0.1);
    double scale = photonTagDouble(tags, KxPHOTONA_Scale, 1e-6);
    auto* results = reinterpret_cast<float*>(tags ? KxTagVal(tags, KxPHOTONA_Results, 0) : 0);
    auto* progress = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxPHOTONA_Progress, 0) : 0);
    if (n == 0) n = 1;
    float* temp = nullptr;
    if (!results) {
        temp = static_cast<float*>(KxAllocMem(uint64_t(d->count) * 3 * sizeof(float), 0));
        if (!temp) return 0;
        results = temp;
    }
    PhotonSearchHeap heap;
    if (!heap.make(n)) {
        KxFreeMem(temp);
        return 0;
    }
    PhotonSearch s;
    s.keys = heap.keys;
    s.cand = heap.cand;
    s.map = d;
    photonProgress(progress, KxPROGM_BEGIN, last - first);
    for (int64_t i = first; i <= last; i++) {
        const KxPhoton* p = photonAt(d, uint32_t(i));
        KxVECTOR pos, dir;
        photonPos(&pos, p);
        photonDir(&dir, p);
        double c[3];
        photonEstimate(s, n, m, false, r, &pos, &dir, c);
        for (int32_t k = 0; k < 3; k++)
            results[3 * i + k] = float(c[k] * scale);
        if (i % 100 == 0 && photonProgress(progress, KxPROGM_STEP, i - first)) {
            photonProgress(progress, KxPROGM_END, 0);
            KxFreeMem(temp);
            return 0;
        }
    }
    if (temp)
        for (int64_t i = first; i <= last; i++)
            std::memcpy(d->block[i + 1].power, &temp[3 * i], 3 * sizeof(float));
    KxFreeMem(temp);
    photonProgress(progress, KxPROGM_END, 0);
    return 1;
}

int64_t photonSetPhoton(PhotonMapData* d, int64_t index, const double* power, const double* six) {
    if (!d->block || index < 0 || index >= int64_t(d->count) || !power || !six) return 0;
    KxPhoton* p = &d->block[index + 1];
    setphotonCol(power, p);
    KxVECTOR pos{six[0], six[1], six[2]}, dir{six[3], six[4], six[5]};
    setphotonPos(&pos, p);
    setphotonDir(&dir, p);
    return 1;
}

int64_t photonMerge(PhotonMapData* d, int64_t first, int64_t last, KxTagItem* tags) {
    auto* src = reinterpret_cast<const KxPhoton*>(tags ? KxTagVal(tags, KxPHOTONA_Photons, 0) : 0);
    auto* dest = reinterpret_cast<KxPhoton*>(tags ? KxTagVal(tags, KxPHOTONA_Results, 0) : 0);
    if (!src || !dest || first < 0 || last < first) return 1;
    double r = photonTagDouble(tags, KxPHOTONA_MaxDistance, 0.1);
    float keys[2];
    const KxPhoton* cand[2];
    PhotonSearch s;
    s.keys = keys;
    s.cand = cand;
    for (int64_t i = first; i <= last; i++) {
        const KxPhoton* q = &src[i];
        KxVECTOR pos, dir;
        photonPos(&pos, q);
        photonDir(&dir, q);
        photonStart(s, d, 1, &pos, &dir, r * r);
        if (!photonFind(s, true)) continue;
        KxPhoton* t = &dest[s.cand[1] - d->block - 1];
        for (int32_t k = 0; k < 3; k++) {
            t->pos[k] += q->pos[k];
            t->power[k] += q->power[k];
        }
        KxVECTOR a, b;
        photonDir(&a, t);
        photonDir(&b, q);
        KxVECTOR sum{a.x + b.x, a.y + b.y, a.z + b.z};
        double len = std::sqrt(photonDot(sum, sum));
        if (len > 0) sum = {sum.x / len, sum.y / len, sum.z / len};
        setphotonDir(&sum, t);
        t->area += 1;
    }
    return 1;
}

int64_t photonAreaSpread(const PhotonMapData* d, double* out) {
    if (!out) return 0;
    *out = 0;
    if (!d->block || d->count == 0) return reinterpret_cast<intptr_t>(out);
    double mean = 0;
    for (uint32_t i = 1; i <= d->count; i++)
        mean += std::sqrt(std::max(0.0, double(d->block[i].area)));
    mean /= d->count;
    double spread = 0;
    for (uint32_t i = 1; i <= d->count; i++) {
        double e = mean - std::sqrt(std::max(0.0, double(d->block[i].area)));
        spread += e * e;
    }
    *out = spread / d->count;
    return reinterpret_cast<intptr_t>(out);
}

int64_t photonVoronoi(PhotonMapData* d, int64_t first, int64_t last, KxTagItem* tags) {
    if (!photonRange(d, first, last)) return 1;
    double r = photonTagDouble(tags, KxPHOTONA_MaxDistance, 0.1);
    auto* progress = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxPHOTONA_Progress, 0) : 0);
    constexpr uint32_t n = 32;
    float keys[n + 1];
    const KxPhoton* cand[n + 1];
    PhotonSearch s;
    s.keys = keys;
    s.cand = cand;
    photonProgress(progress, KxPROGM_BEGIN, last - first);
    for (int64_t i = first; i <= last; i++) {
        KxPhoton* p = &d->block[i + 1];
        KxVECTOR pos, dir;
        photonPos(&pos, p);
        photonDir(&dir, p);
        photonStart(s, d, n, &pos, &dir, r * r);
        uint32_t k = photonFind(s, true);
        KxVECTOR vecs[n], corners[n];
        int32_t count = 0;
        const KxPhoton* nearest = nullptr;
        for (uint32_t j = 1; j <= k; j++) {
            const KxPhoton* c = s.cand[j];
            if (c == p) continue;
            if (!nearest) nearest = c;
            KxVECTOR v{c->pos[0] - pos.x, c->pos[1] - pos.y, c->pos[2] - pos.z};
            double along = photonDot(v, dir);
            vecs[count++] = {v.x - along * dir.x, v.y - along * dir.y, v.z - along * dir.z};
        }
        double area = 0, a = 0, b = 0;
        int32_t corner = count > 0 ? KxVoronoiPolygon(count, vecs, &dir, corners, &area, &a, &b) : 0;
        if (corner > 3 && a < 3 * b) {
            p->area = float(area);
        } else if (nearest) {
            // Measured to the nearest photon other than this one.
            p->flags |= KxPHOTONF_NEARAREA;
            p->area = KxPhotonDist2(p->pos, nearest->pos);
        }
        if (i % 100 == 0 && photonProgress(progress, KxPROGM_STEP, i - first)) {
            photonProgress(progress, KxPROGM_END, 0);
            return 0;
        }
    }
    photonProgress(progress, KxPROGM_END, 0);
    return 1;
}

int64_t photonRadiusPart(PhotonMapData* d, int64_t first, int64_t last, KxPhotonRadiusPart* part) {
    if (!part) return 0;
    part->result = 0;
    if (!photonRange(d, first, last)) return 1;
    uint32_t n = part->neighbours + 1;
    PhotonSearchHeap heap;
    if (!heap.make(n)) return 0;
    PhotonSearch s;
    s.keys = heap.keys;
    s.cand = heap.cand;
    double best = 0;
    for (int64_t i = first; i <= last; i += 10) {
        const KxPhoton* p = photonAt(d, uint32_t(i));
        KxVECTOR pos, dir;
        photonPos(&pos, p);
        photonDir(&dir, p);
        photonStart(s, d, n, &pos, &dir, part->bound);
        uint32_t k = photonFind(s, true);
        double q = 0;
        if (k == n) {
            q = KxPhotonDist2(p->pos, s.cand[1]->pos);
        } else if (k > 0) {
            double far = 0;
            for (uint32_t j = 1; j <= k; j++)
                if (s.cand[j] != p) far = std::max(far, double(KxPhotonDist2(p->pos, s.cand[j]->pos)));
            q = double(n / k) * far;
        }
        best = std::max(best, q);
    }
    part->result = best;
    return 1;
}

int64_t photonEstimateRadius(void* obj, PhotonMapData* d, int64_t wanted, double* out) {
    if (!out) return 0;
    *out = 0;
    if (!d->block || d->count == 0 || wanted <= 0) return 1;
    auto t = uint32_t(std::min<double>(std::floor(std::sqrt(double(wanted))) + 5, photonStackLimit));
    float min[3] = {1e8f, 1e8f, 1e8f}, max[3] = {-1e8f, -1e8f, -1e8f};
    for (uint64_t i = 1; i <= d->count; i += 10)
        for (int32_t k = 0; k < 3; k++) {
            min[k] = std::min(min[k], d->block[i].pos[k]);
            max[k] = std::max(max[k], d->block[i].pos[k]);
        }
    double extent = std::max({double(max[0] - min[0]), double(max[1] - min[1]), double(max[2] - min[2])});
    double side = std::sqrt(double(t) / d->count) * extent;
    double bound = side * side * 10;
    int32_t parts = std::min<int32_t>(photonPartCount(0), int32_t(d->count));
    KxPhotonRadiusPart records[photonMaxParts];
    int64_t p1[photonMaxParts], p2[photonMaxParts], a[photonMaxParts];
    photonPartRanges(d->count, parts, p1, p2);
    for (int32_t j = 0; j < parts; j++) {
        records[j] = {t, bound, 0};
        a[j] = reinterpret_cast<intptr_t>(&records[j]);
    }
    if (!photonRunParts(obj, KxPHOTONM_RADIUSPART, parts, p1, p2, a)) return 0;
    double q = 0;
    for (int32_t j = 0; j < parts; j++)
        q = std::max(q, records[j].result);
    double r = std::sqrt(double(wanted) * q / t);
    double g = r * (double(wanted) + 1) / double(wanted);
    if (!(g > 0) || !std::isfinite(g)) return 1;
    double unit = std::pow(10.0, std::ceil(std::log10(g)));
    *out = std::floor(g * 100 / unit) * unit / 100;
    return 1;
}

int64_t photonAreasPart(PhotonMapData* d, int64_t first, int64_t last, KxPhotonAreaPart* part) {
    if (!part) return 0;
    if (!photonRange(d, first, last)) return 1;
    uint32_t k = std::min<uint32_t>(part->neighbours, photonStackLimit), n = k + 1;
    PhotonSearchHeap heap;
    if (!heap.make(n)) return 0;
    PhotonSearch s;
    s.keys = heap.keys;
    s.cand = heap.cand;
    double r = part->maxDistance;
    for (int64_t i = first; i <= last; i++) {
        KxPhoton* p = &d->block[i + 1];
        KxVECTOR pos, dir;
        photonPos(&pos, p);
        photonDir(&dir, p);
        photonStart(s, d, n, &pos, &dir, r * r);
        uint32_t found = photonFind(s, true);
        if (k == 1) {
            const KxPhoton* other = found >= 1 && s.cand[1] != p ? s.cand[1]
                                    : found >= 2                 ? s.cand[2]
                                                                 : nullptr;
            p->area = other ? KxPhotonDist2(p->pos, other->pos) : s.keys[0];
            continue;
        }
        double sw = 0, sdw = 0;
        for (uint32_t j = 1; j <= found; j++) {
            const KxPhoton* c = s.cand[j];
            if (c == p) continue;
            KxVECTOR cd;
            photonDir(&cd, c);
            double w = photonDot(dir, cd);
            sw += w;
            sdw += std::sqrt(double(KxPhotonDist2(p->pos, c->pos))) * w;
        }
        if (sw > 1e-50) {
            auto mean = float(sdw / sw);
            p->area = mean * mean;
        } else {
            p->area = s.keys[0];
        }
    }
    return 1;
}

int64_t photonAreas(void* obj, PhotonMapData* d, int64_t asked, int64_t neighbours, KxTagItem* tags) {
    if (!d->block || d->count == 0) return 1;
    int32_t parts = std::min<int32_t>(photonPartCount(asked), int32_t(d->count));
    auto k = uint32_t(std::clamp<int64_t>(neighbours, 0, photonStackLimit));
    double r = photonTagDouble(tags, KxPHOTONA_MaxDistance, 1.0);
    KxPhotonAreaPart records[photonMaxParts];
    int64_t p1[photonMaxParts], p2[photonMaxParts], a[photonMaxParts];
    photonPartRanges(d->count, parts, p1, p2);
    for (int32_t j = 0; j < parts; j++) {
        records[j] = {k, r};
        a[j] = reinterpret_cast<intptr_t>(&records[j]);
    }
    return photonRunParts(obj, KxPHOTONM_AREASPART, parts, p1, p2, a) ? 1 : 0;
}

int64_t photonDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return photonCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return photonDelete(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return photonSetGet(cl, obj, method, args);
    default: break;
    }
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    PhotonMapData* d = photonDataOf(cl, obj);
    auto* tags = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxPHOTONM_BALANCE: return photonBalance(obj, d, p1);
    case KxPHOTONM_BALANCESEGMENT:
        return photonBalanceSegment(obj, reinterpret_cast<KxPhoton*>(p1), reinterpret_cast<KxPhoton**>(p2),
                                    static_cast<KxPhotonSegment*>(args));
    case KxPHOTONM_PRECOMPUTE: return photonPrecompute(d, p1, p2, tags);
    case KxPHOTONM_SETPHOTON:
        return photonSetPhoton(d, p1, reinterpret_cast<const double*>(p2), static_cast<const double*>(args));
    case KxPHOTONM_LOCATE:
        return photonLocate(d, reinterpret_cast<const KxVECTOR*>(p1), reinterpret_cast<const KxVECTOR*>(p2),
                            tags, true);
    case KxPHOTONM_LOCATEPOINTS:
        return photonLocate(d, reinterpret_cast<const KxVECTOR*>(p1), nullptr, tags, false);
    case KxPHOTONM_IRRADIANCE:
        return photonIrradiance(d, reinterpret_cast<double*>(p1), reinterpret_cast<const double*>(p2), tags);
    case KxPHOTONM_MERGE: return photonMerge(d, p1, p2, tags);
    case KxPHOTONM_AREASPREAD: return photonAreaSpread(d, static_cast<double*>(args));
    case KxPHOTONM_VORONOIAREAS: return photonVoronoi(d, p1, p2, tags);
    case KxPHOTONM_ESTIMATERADIUS: return photonEstimateRadius(obj, d, p1, static_cast<double*>(args));
    case KxPHOTONM_RADIUSPART: return photonRadiusPart(d, p1, p2, static_cast<KxPhotonRadiusPart*>(args));
    case KxPHOTONM_PHOTONAREAS: return photonAreas(obj, d, p1, p2, tags);
    case KxPHOTONM_AREASPART: return photonAreasPart(d, p1, p2, static_cast<KxPhotonAreaPart*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

int32_t kxPhotonMapRegister(KxApp* app) {
    if (photonReady.load() && photonClass && KxClassFind(KxCLID_PHOTON) == photonClass) return 1;
    photonReady = false;
    if (!KxRegisterAsyncExecutorClass(app)) return 0;
    kxPhotonFillTables();
    KxClass* cl = KxClassFind(KxCLID_PHOTON);
    if (cl && cl->hdr.dispatcher != photonDispatcher)
        KX_FAIL("kxphoton", __LINE__, 0, "kxraytr: class %u (kxphoton) is already registered", KxCLID_PHOTON);
    if (!cl)
        cl = KxClassCreate(KxCLID_ROOT, KxCLID_PHOTON, photonDispatcher, int32_t(sizeof(PhotonMapData)),
                           KxRCA_Name, "kxphoton", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                           KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxphoton", __LINE__, 0, "kxraytr: cannot create class %u (kxphoton)", KxCLID_PHOTON);
    photonClass = cl;
    photonReady = true;
    return 1;
}

KX_API int32_t KxRegisterPhotonMapClass(KxApp* app) {
    return kxPhotonMapRegister(app);
}
