// The curve profile volumes' common work: a trim curve in the unit square as Bezier segments, each
// with its x range and largest y, tested by crossing parity upwards from the query point.
#include "kxv2prof.h"

#include <initializer_list>
#include <cstring>

#include "kx/kxgeomask.h"
#include "kx/kxsampling.h"
#include "kxstreamarr.h"
#include "kxvolint.h"

namespace {

struct V2profSeg {
    int32_t first; // its first point in the point block
    uint8_t mono;  // x rises at every step of its control polygon
    double xmin, xmax, ymax;
};

struct V2profData {
    V2profSeg* segs;
    double* pts; // (x, y, weight) per point, `stored` points per segment
    int32_t segCount;
    uint16_t subdiv;
    uint8_t invert;
    uint8_t flags;  // bit 0: a trim copy, the arrays belong to another object; bit 1: closed
    uint8_t order;  // points per segment the test uses
    uint8_t stored; // points per segment in the block
};

constexpr int32_t profMaxOrder = 20;
// Subdivision stops after this many halvings deep and this many halvings per segment.
constexpr int32_t profMaxDepth = 40;
constexpr int32_t profBudget = 8192;

inline V2profData* profData(KxClass* cl, void* obj) {
    return kxVolData<V2profData>(cl, obj);
}

void* profAlloc(int64_t allocator, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (size == 0) size = 8;
    return a ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, 0);
}
void profFree(int64_t allocator, void* mem, uint64_t size) {
    if (!mem) return;
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (!a)
        KxFreeMem(mem);
    else if (a->free)
        a->free(a->userData, mem, size);
}

uint64_t profPointBytes(const V2profData* d) {
    return uint64_t(d->segCount) * d->stored * 3 * sizeof(double);
}

void profRelease(V2profData* d, int64_t allocator) {
    if (!(d->flags & 1)) {
        profFree(allocator, d->segs, uint64_t(d->segCount) * sizeof(V2profSeg));
        profFree(allocator, d->pts, profPointBytes(d));
    }
    d->segs = nullptr;
    d->pts = nullptr;
    d->segCount = 0;
}

// ---- inside test ----

struct ProfQuery {
    double x, y;
    bool rational; // reaching y means lying above it (else at or above)
    int32_t budget;
    double* work;
};

bool profReach(const ProfQuery& q, const double* p, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (q.rational ? p[3 * i + 1] > q.y : p[3 * i + 1] >= q.y) return true;
    return false;
}

bool profStrictlyAcross(const ProfQuery& q, const double* p, int32_t n) {
    double lo = p[0], hi = p[0];
    for (int32_t i = 1; i < n; i++) {
        lo = p[3 * i] < lo ? p[3 * i] : lo;
        hi = p[3 * i] > hi ? p[3 * i] : hi;
    }
    return lo < q.x && q.x < hi;
}

// de Casteljau halving of the homogeneous points (x w, y w, w), divided back by the weight.
void profHalve(const ProfQuery& q, const double* p, int32_t n, double* left, double* right) {
    double h[profMaxOrder * 3];
    for (int32_t i = 0; i < n; i++) {
        double w = p[3 * i + 2];
        h[3 * i] = p[3 * i] * w;
        h[3 * i + 1] = p[3 * i + 1] * w;
        h[3 * i + 2] = w;
    }
    KxRatBezC_UVSubdivide(h, left, right, q.work, n, 1);
    for (double* half : {left, right})
        for (int32_t i = 0; i < n; i++) {
            double w = half[3 * i + 2];
            if (w != 0 && w != 1) {
                half[3 * i] /= w;
                half[3 * i + 1] /= w;
            }
        }
}

// Monotone segment (x rising): the first control edge over the query x decides.
int32_t profMonoBase(const ProfQuery& q, const double* p, int32_t n) {
    for (int32_t i = 0; i + 1 < n; i++) {
        double x0 = p[3 * i], x1 = p[3 * i + 3];
        bool over = q.rational ? (x0 <= q.x && q.x < x1) : (x0 <= q.x && q.x <= x1);
        if (!over) continue;
        double y0 = p[3 * i + 1], y1 = p[3 * i + 4];
        if (q.y <= y0 && q.y <= y1) return 1;
        if (q.y > y0 && q.y > y1) return 0;
        double dx = x1 - x0;
        if (!(dx > 0)) return 0;
        return q.y < y0 + (y1 - y0) * (q.x - x0) / dx ? 1 : 0;
    }
    return 0;
}

// Any segment: crossings of its control polygon, with the vertex rule at the inner points.
int32_t profPolyBase(const ProfQuery& q, const double* p, int32_t n) {
    int32_t crossings = 0;
    for (int32_t i = 0; i + 1 < n; i++) {
        double ax = p[3 * i], ay = p[3 * i + 1], bx = p[3 * i + 3], by = p[3 * i + 4];
        if ((ax < q.x && q.x < bx) || (bx < q.x && q.x < ax)) {
            if (ay >= q.y && by >= q.y)
                crossings++;
            else if (ay >= q.y || by >= q.y)
                crossings += q.y < ay + (by - ay) * (q.x - ax) / (bx - ax) ? 1 : 0;
        }
        if (i > 0 && q.x == ax && ay > q.y) {
            double before = ax - p[3 * i - 3], after = bx - ax;
            if ((before > 0 && after > 0) || (before < 0 && after < 0)) crossings++;
        }
    }
    return crossings;
}

int32_t profCount(ProfQuery& q, const double* p, int32_t n, bool mono, int32_t depth) {
    if (depth <= 0 || q.budget <= 0) return mono ? profMonoBase(q, p, n) : profPolyBase(q, p, n);
    q.budget--;
    double left[profMaxOrder * 3], right[profMaxOrder * 3];
    profHalve(q, p, n, left, right);
    if (mono) {
        if (profStrictlyAcross(q, left, n) && profReach(q, left, n) &&
            profCount(q, left, n, true, depth - 1) == 1)
            return 1;
        if (profStrictlyAcross(q, right, n) && profReach(q, right, n))
            return profCount(q, right, n, true, depth - 1);
        return 0;
    }
    int32_t sum = 0;
    for (const double* half : {static_cast<const double*>(left), static_cast<const double*>(right)}) {
        bool allLeft = true, allRight = true;
        for (int32_t i = 0; i < n; i++) {
            allLeft = allLeft && half[3 * i] < q.x;
            allRight = allRight && half[3 * i] > q.x;
        }
        if (!allLeft && !allRight && profReach(q, half, n)) sum += profCount(q, half, n, false, depth - 1);
    }
    return sum;
}

bool profInside(const V2profData* d, bool rational, const KxVECTOR& p) {
    double work[profMaxOrder * (profMaxOrder - 1) / 2 * 3];
    ProfQuery q{p.x, p.y, rational, 0, work};
    int32_t depth = d->subdiv > profMaxDepth ? profMaxDepth : d->subdiv;
    int32_t n = d->order < d->stored ? d->order : d->stored;
    int32_t crossings = 0;
    for (int32_t i = 0; i < d->segCount; i++) {
        const V2profSeg& s = d->segs[i];
        if (!(s.xmin < p.x && p.x < s.xmax && s.ymax > p.y)) continue;
        q.budget = profBudget;
        crossings += profCount(q, d->pts + size_t(s.first) * 3, n, s.mono != 0, depth);
    }
    return crossings & 1;
}

int64_t profBBox(const V2profData* d, int64_t p1, KxMsgArgs args) {
    if (d->segCount < 1 || !p1 || !args) return 0;
    KxVECTOR lo{d->segs[0].xmin, 0, 0}, hi{d->segs[0].xmax, d->segs[0].ymax, 0};
    double ymin = d->pts[1];
    for (int32_t i = 0; i < d->segCount; i++) {
        const V2profSeg& s = d->segs[i];
        lo.x = s.xmin < lo.x ? s.xmin : lo.x;
        hi.x = s.xmax > hi.x ? s.xmax : hi.x;
        hi.y = s.ymax > hi.y ? s.ymax : hi.y;
        for (int32_t j = 0; j < d->stored; j++) {
            double y = d->pts[(size_t(s.first) + j) * 3 + 1];
            ymin = y < ymin ? y : ymin;
        }
    }
    if (d->flags & 2) lo.y = ymin;
    *reinterpret_cast<KxVECTOR*>(p1) = lo;
    *static_cast<KxVECTOR*>(args) = hi;
    return 3;
}

// ---- creation ----

// Cuts the (x, y, weight) points into segments of `order` points, drops those outside the unit
// square and keeps monotone ones with x rising. False when memory ran out.
bool profBuild(V2profData* d, KxVECTOR* pts, int64_t count, int32_t order, int64_t allocator) {
    KxRandomizeVectors(pts, int32_t(count));
    int64_t total = (count - 1) / (order - 1);
    auto kept = [&](int64_t k, double* xmin, double* xmax, double* ymax) {
        double ymin;
        KxUVBBoxFromVectors(pts + k * (order - 1), order, xmin, xmax, &ymin, ymax);
        return !(*xmin >= 1 || *xmax <= 0 || *ymax <= 0);
    };
    int64_t keep = 0;
    for (int64_t k = 0; k < total; k++) {
        double a, b, c;
        if (kept(k, &a, &b, &c)) keep++;
    }
    if (keep == 0) return true;
    auto* segs = static_cast<V2profSeg*>(profAlloc(allocator, uint64_t(keep) * sizeof(V2profSeg)));
    auto* block = static_cast<double*>(profAlloc(allocator, uint64_t(keep) * order * 3 * sizeof(double)));
    if (!segs || !block) {
        profFree(allocator, segs, uint64_t(keep) * sizeof(V2profSeg));
        profFree(allocator, block, uint64_t(keep) * order * 3 * sizeof(double));
        return false;
    }
    int32_t n = 0;
    for (int64_t k = 0; k < total && n < keep; k++) {
        V2profSeg s{};
        if (!kept(k, &s.xmin, &s.xmax, &s.ymax)) continue;
        const KxVECTOR* src = pts + k * (order - 1);
        bool rising = src[1].x >= src[0].x, mono = true;
        for (int32_t j = 2; j < order; j++)
            if ((src[j].x >= src[j - 1].x) != rising) mono = false;
        s.mono = mono ? 1 : 0;
        s.first = n * order;
        double* dst = block + size_t(s.first) * 3;
        for (int32_t j = 0; j < order; j++) {
            const KxVECTOR& v = src[mono && !rising ? order - 1 - j : j];
            dst[3 * j] = v.x;
            dst[3 * j + 1] = v.y;
            dst[3 * j + 2] = v.z;
        }
        segs[n++] = s;
    }
    d->segs = segs;
    d->pts = block;
    d->segCount = n;
    return true;
}

int64_t profCreate(const KxV2profKind* k, KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t order = k->rational ? KxTagVal(tags, k->tagOrder, 4) : 4;
    if (order >= 21) KX_FAIL(k->name, __LINE__, 0, "Too high trim curve order");
    if (order < 2)
        KX_FAIL(k->name, __LINE__, 0, "%s: trim curve order %lld below 2", k->name, (long long)order);
    const void* given = reinterpret_cast<const void*>(KxTagVal(tags, k->tagPoints, 0));
    int64_t count = int32_t(KxTagVal(tags, k->tagCount, 0));
    if (count < 0 || count > kxStreamArrayMax)
        KX_FAIL(k->name, __LINE__, 0, "%s: point count %lld out of range", k->name, (long long)count);
    count = kxStreamArrayLimit(given, count);

    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    V2profData* d = profData(cl, created);
    *d = V2profData{};
    d->order = d->stored = uint8_t(order);
    if (given && count >= order) {
        auto* pts = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR), 0));
        bool ok = pts != nullptr;
        if (ok) {
            for (int64_t i = 0; i < count; i++) {
                if (k->rational) {
                    const KxVECTOR4& v = static_cast<const KxVECTOR4*>(given)[i];
                    pts[i] = {v.x, v.y, v.w};
                } else {
                    const KxVECTOR& v = static_cast<const KxVECTOR*>(given)[i];
                    pts[i] = {v.x, v.y, 1};
                }
            }
            ok = profBuild(d, pts, count, int32_t(order), p1);
            KxFreeMem(pts);
        }
        if (!ok) {
            kxVolDeleteWith(created, p1);
            KX_FAIL(k->name, __LINE__, 0, "%s: no memory for %lld points", k->name, (long long)count);
        }
    }
    d->subdiv = uint16_t(KxTagVal(tags, k->tagSubdiv, 0) & k->subdivMask);
    if (KxTagVal(tags, k->tagClosed, 0)) d->flags |= 2;
    d->invert = KxTagVal(tags, KxFROA_Invert, 0) != 0;
    return reinterpret_cast<intptr_t>(created);
}

// ---- messages ----

int64_t profSetGet(const KxV2profKind* k, KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    V2profData* d = profData(cl, obj);
    bool get = method == KxRM_GET;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        uint32_t tag = item->tag;
        if (tag == KxFROA_Invert) {
            if (!get)
                d->invert = item->value != 0;
            else if (out)
                *out = d->invert;
        } else if (tag == k->tagSubdiv) {
            if (!get)
                d->subdiv = uint16_t(item->value & k->subdivMask);
            else if (out)
                *out = d->subdiv;
        } else if (k->rational && tag == k->tagOrder) {
            // The segments hold the points creation gave them: a higher order is limited to that.
            if (!get) {
                int64_t v = item->value & 0xff;
                d->order = uint8_t(v < 2 ? 2 : v > d->stored ? d->stored : v);
            } else if (out) {
                *out = d->order;
            }
        } else if (tag == k->tagClosed) {
            if (!get)
                d->flags = uint8_t(item->value ? d->flags | 2 : d->flags & ~2);
            else if (out)
                *out = (d->flags & 2) ? 1 : 0;
        } else if (tag == k->tagCount) {
            if (get && out && !k->rational) *out = d->segCount;
        } else if (tag == k->tagPoints || tag == k->tagOptimize) {
            // fixed at creation
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t profCopy(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    V2profData* d = profData(cl, copy);
    if (method == KxFROM_TRIMCOPY) {
        d->flags |= 1;
        return reinterpret_cast<intptr_t>(copy);
    }
    const V2profData* src = profData(cl, obj);
    d->flags &= uint8_t(~1);
    d->segs = nullptr;
    d->pts = nullptr;
    d->segCount = 0;
    if (src->segCount > 0) {
        uint64_t segBytes = uint64_t(src->segCount) * sizeof(V2profSeg), ptBytes = profPointBytes(src);
        d->segs = static_cast<V2profSeg*>(profAlloc(p1, segBytes));
        d->pts = static_cast<double*>(profAlloc(p1, ptBytes));
        if (!d->segs || !d->pts) {
            profFree(p1, d->segs, segBytes);
            profFree(p1, d->pts, ptBytes);
            d->segs = nullptr;
            d->pts = nullptr;
            kxVolDeleteWith(copy, p1);
            return 0;
        }
        std::memcpy(d->segs, src->segs, segBytes);
        std::memcpy(d->pts, src->pts, ptBytes);
        d->segCount = src->segCount;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t profStream(const KxV2profKind* k, KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                   KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    uint32_t tag = item ? item->tag : 0;
    if (tag && tag == k->tagPoints) {
        if (!write) return kxStreamReadArray(p1, p2, item, k->rational ? 4 : 3);
        int64_t count = p2 ? int32_t(KxTagVal(reinterpret_cast<KxTagItem*>(p2), k->tagCount, 0)) : 0;
        count = kxStreamArrayLimit(reinterpret_cast<const void*>(item->value), count < 0 ? 0 : count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT,
                                k->rational ? KxFRBOCM_WRITEVECTOR4ARRAYTAG : KxFRBOCM_WRITEVECTORARRAYTAG,
                                p1, count, item);
    }
    if (tag && (tag == k->tagCount || tag == k->tagSubdiv || tag == k->tagOptimize || tag == k->tagClosed ||
                (k->rational && tag == k->tagOrder))) {
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

int32_t kxV2profInstanceSize() {
    return kxVolOwnSize<V2profData>();
}

int64_t kxV2profDispatch(const KxV2profKind* k, KxClass* cl, void* obj, uint32_t method, int64_t p1,
                         int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return profCreate(k, cl, obj, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG || method == KxFRBOCM_READTAG)
        return profStream(k, cl, obj, method, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    V2profData* d = profData(cl, obj);
    switch (method) {
    case KxRM_DELETE: profRelease(d, p1); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return profSetGet(k, cl, obj, method, args);
    case KxRM_COPY:
    case KxFROM_TRIMCOPY: return profCopy(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM: return 1; // the curve stays in parameter space
    case KxFROM_ISINSIDE: {
        if (!args) return 0;
        const auto* p = static_cast<const KxVECTOR*>(args);
        bool in = !kxVolHasNaN(p) && profInside(d, k->rational, *p);
        return in != (d->invert != 0) ? 1 : 0;
    }
    case KxFROM_BBOX: return profBBox(d, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
