// kxsrender: scan-line polygon rasteriser (row spans, point and segment queries).
#include "kx/kxsrender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kx/kxoops.h"

namespace {
constexpr int32_t srEdgeGrow = 200;
constexpr int32_t srSpanGrow = 200;
constexpr int32_t srObjectGrow = 20;
constexpr int32_t srCrossGrow = 20;

struct SRenderCrossing {
    double x;
    int32_t object;
};

// Grows a table of `size`-byte records by `step` records; false when it cannot.
bool srGrow(void** table, int32_t* capacity, int32_t step, uint64_t size) {
    if (*capacity > INT32_MAX - step) return false;
    void* grown =
        KxReAllocMem(*table, uint64_t(*capacity) * size, uint64_t(*capacity + step) * size, KxMEMF_CLEAR);
    if (!grown) return false;
    *table = grown;
    *capacity += step;
    return true;
}

// Grows the edge table by 200 records once edge count + margin reaches the capacity.
bool srGrowEdges(KxSRender* r, int32_t margin) {
    if (r->edgeCount + margin < r->edgeCapacity) return true;
    void* table = r->edges;
    if (!srGrow(&table, &r->edgeCapacity, srEdgeGrow, sizeof(KxSRenderEdge))) return false;
    r->edges = static_cast<KxSRenderEdge*>(table);
    return true;
}

int32_t srCurrentObject(const KxSRender* r) {
    return r->objectCount > 0 ? r->objectCount - 1 : 0;
}

void srWiden(KxSRender* r, double x, double y) {
    r->left = std::min(r->left, x);
    r->right = std::max(r->right, x);
    r->bottom = std::min(r->bottom, y);
    r->top = std::max(r->top, y);
}

// The first point of an empty table sets the bounds; later ones widen them.
void srTakePoint(KxSRender* r, double x, double y) {
    if (r->edgeCount == 0) {
        r->left = r->right = x;
        r->bottom = r->top = y;
        return;
    }
    srWiden(r, x, y);
}

// Appends an inactive edge of `object` from (x0, y0) to (x1, y1); the table must have room.
void srAppend(KxSRender* r, double x0, double y0, double x1, double y1, int32_t object) {
    KxSRenderEdge& e = r->edges[r->edgeCount++];
    e = KxSRenderEdge{};
    e.x0 = x0;
    e.y0 = y0;
    e.x1 = x1;
    e.y1 = y1;
    e.object = object;
}

double srLowerY(const KxSRenderEdge& e) {
    return e.y1 <= e.y0 ? e.y1 : e.y0;
}

// Tests an edge at row y: sets or clears its active flag, computing its x and step when asked.
void srTestEdge(const KxSRender* r, KxSRenderEdge* e, double y, bool positions, bool recompute) {
    bool endIsLower = e->y1 <= e->y0;
    double lowY = endIsLower ? e->y1 : e->y0;
    double highY = endIsLower ? e->y0 : e->y1;
    if (!(lowY < y && y <= highY)) {
        e->active = 0;
        return;
    }
    if (e->active && !recompute) return;
    e->active = 1;
    if (!positions) return;
    double lowX = endIsLower ? e->x1 : e->x0;
    double highX = endIsLower ? e->x0 : e->x1;
    double slope = std::fabs(highY - lowY) <= 0.001 ? 1.0 : (highX - lowX) / (highY - lowY);
    e->x = lowX + (y - lowY) * slope;
    e->dx = slope * r->rowStep;
}

void srSort(KxSRender* r) {
    std::stable_sort(r->edges, r->edges + r->edgeCount, [](const KxSRenderEdge& a, const KxSRenderEdge& b) {
        return srLowerY(a) < srLowerY(b);
    });
    r->windowFirst = 0;
    r->windowEnd = std::min(1, r->edgeCount);
    r->lastRow = r->bottom - 1.0;
}

// Moves the window over the sorted edges to row y; every edge inside it is tested at y.
void srPlaceWindow(KxSRender* r, double y, bool positions, bool recompute) {
    if (y == r->lastRow) return;
    int32_t count = r->edgeCount;
    int32_t first = std::min(r->windowFirst, count);
    int32_t end = std::min(r->windowEnd, count);
    if (y > r->lastRow) {
        int32_t newEnd = count;
        for (int32_t i = end; i < count; ++i) {
            KxSRenderEdge* e = &r->edges[i];
            srTestEdge(r, e, y, positions, recompute);
            if (!e->active && srLowerY(*e) > y) {
                newEnd = i;
                break;
            }
        }
        end = newEnd;
        int32_t newFirst = -1;
        for (int32_t i = first; i < end; ++i) {
            srTestEdge(r, &r->edges[i], y, positions, recompute);
            if (newFirst < 0 && r->edges[i].active) newFirst = i;
        }
        if (newFirst >= 0) first = newFirst;
    } else {
        for (int32_t i = std::min(first, count - 1); i >= 0; --i) {
            srTestEdge(r, &r->edges[i], y, positions, recompute);
            if (r->edges[i].active) first = i;
        }
        int32_t newEnd = -1;
        for (int32_t i = end - 1; i >= first; --i) {
            srTestEdge(r, &r->edges[i], y, positions, recompute);
            if (newEnd < 0 && r->edges[i].active) newEnd = i + 1;
        }
        if (newEnd >= 0) end = newEnd;
    }
    r->windowFirst = first;
    r->windowEnd = end;
    r->lastRow = y;
}

int32_t srObjectSlots(const KxSRender* r) {
    return std::max(1, r->objectCount);
}

void srResetCounters(const KxSRender* r, int32_t* counters) {
    for (int32_t i = 0; i < srObjectSlots(r); ++i)
        counters[i] = r->objects[i];
}

void srToggle(const KxSRender* r, int32_t* counters, int32_t object) {
    if (object < 0 || object >= srObjectSlots(r)) return;
    counters[object] = counters[object] ? 0 : 1;
}

bool srCombine(const KxSRender* r, const int32_t* counters) {
    int32_t n = srObjectSlots(r);
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i)
        k += counters[i] ? 1 : 0;
    bool inside;
    switch (r->booleanMode) {
    case 0: inside = k > 0; break;
    case 1: inside = k == n; break;
    default: inside = k == 1; break;
    }
    return r->negate ? !inside : inside;
}

bool srAnyNegated(const KxSRender* r) {
    if (r->negate) return true;
    for (int32_t i = 0; i < srObjectSlots(r); ++i)
        if (r->objects[i]) return true;
    return false;
}

bool srStoreSpan(KxSRender* r, double x0, double x1, double y) {
    if (r->clip) {
        if (x1 <= r->clipLeft || x0 >= r->clipRight) return true;
        x0 = std::max(x0, r->clipLeft);
        x1 = std::min(x1, r->clipRight);
    }
    if (r->spanCount >= r->spanCapacity) {
        void* table = r->spans;
        if (!srGrow(&table, &r->spanCapacity, srSpanGrow, sizeof(KxSRenderSpan))) return false;
        r->spans = static_cast<KxSRenderSpan*>(table);
    }
    r->spans[r->spanCount++] = KxSRenderSpan{x0, x1, y};
    return true;
}

// Scans one row: collects the crossings of the active edges, then stores the inside spans.
bool srScanRow(KxSRender* r, double y, int32_t* counters, SRenderCrossing** crossings, int32_t* crossCap,
               bool negated) {
    int32_t n = 0;
    for (int32_t i = r->windowFirst; i < std::min(r->windowEnd, r->edgeCount); ++i) {
        KxSRenderEdge& e = r->edges[i];
        if (!e.active) continue;
        if (n >= *crossCap) {
            void* table = *crossings;
            if (!srGrow(&table, crossCap, srCrossGrow, sizeof(SRenderCrossing))) return false;
            *crossings = static_cast<SRenderCrossing*>(table);
        }
        (*crossings)[n++] = SRenderCrossing{e.x, e.object};
        e.x += e.dx;
    }
    std::sort(*crossings, *crossings + n,
              [](const SRenderCrossing& a, const SRenderCrossing& b) { return a.x < b.x; });
    srResetCounters(r, counters);
    bool open = srCombine(r, counters);
    double openX = r->left - 1.0;
    for (int32_t i = 0; i < n; ++i) {
        const SRenderCrossing& c = (*crossings)[i];
        srToggle(r, counters, c.object);
        bool inside = srCombine(r, counters);
        if (inside && !open) {
            open = true;
            openX = c.x;
        } else if (!inside && open) {
            open = false;
            if (!srStoreSpan(r, openX, c.x, y)) return false;
        }
    }
    if (open && negated && !srStoreSpan(r, openX, r->clipRight, y)) return false;
    return true;
}

// x of an edge at y, from its end points.
double srEdgeXAt(const KxSRenderEdge& e, double y) {
    if (std::fabs(e.x0 - e.x1) < 0.0001) return e.x0;
    return e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
}

// Crossing of the segment with an edge, when it counts.
bool srSegmentCrossing(const KxSRenderEdge& e, double sx0, double sy0, double sx1, double sy1, double* cx,
                       double* cy) {
    constexpr double t = 0.0001;
    bool segVertical = std::fabs(sx1 - sx0) < t;
    bool edgeVertical = std::fabs(e.x1 - e.x0) < t;
    if (segVertical && edgeVertical) return false;
    double x, y;
    if (segVertical) {
        double me = (e.y1 - e.y0) / (e.x1 - e.x0);
        x = sx0;
        y = e.y0 + (x - e.x0) * me;
    } else {
        double ms = (sy1 - sy0) / (sx1 - sx0);
        if (edgeVertical) {
            x = e.x0;
        } else {
            double me = (e.y1 - e.y0) / (e.x1 - e.x0);
            if (std::fabs(ms - me) < t) return false;
            double bs = sy0 - ms * sx0;
            double be = e.y0 - me * e.x0;
            x = (be - bs) / (ms - me);
        }
        y = sy0 + (x - sx0) * ms;
    }
    auto within = [](double v, double a, double b) {
        return v >= std::min(a, b) - t && v <= std::max(a, b) + t;
    };
    if (!within(x, e.x0, e.x1) || !within(y, e.y0, e.y1)) return false;
    if (!within(x, sx0, sx1) || !within(y, sy0, sy1)) return false;
    *cx = x;
    *cy = y;
    return true;
}

bool srBoxesMeet(const KxSRenderEdge& e, double sx0, double sy0, double sx1, double sy1) {
    return std::max(e.x0, e.x1) >= std::min(sx0, sx1) && std::min(e.x0, e.x1) <= std::max(sx0, sx1) &&
           std::max(e.y0, e.y1) >= std::min(sy0, sy1) && std::min(e.y0, e.y1) <= std::max(sy0, sy1);
}

// Wraps the current object into [a, b] along x (axis 0) or y (axis 1).
int32_t srWrap(KxSRender* r, double a, double b, int axis) {
    int32_t object = srCurrentObject(r);
    auto coord = [axis](KxSRenderEdge& e, int which) -> double& {
        if (axis == 0) return which ? e.x1 : e.x0;
        return which ? e.y1 : e.y0;
    };
    double lo = 1e30, hi = -1e30;
    for (int32_t i = 0; i < r->edgeCount; ++i) {
        KxSRenderEdge& e = r->edges[i];
        if (e.object != object) continue;
        lo = std::min({lo, coord(e, 0), coord(e, 1)});
        hi = std::max({hi, coord(e, 0), coord(e, 1)});
    }
    double shift = 0.0;
    if (hi < a)
        shift = std::floor(hi);
    else if (lo > b)
        shift = std::floor(lo);
    if (shift != 0.0) {
        for (int32_t i = 0; i < r->edgeCount; ++i) {
            KxSRenderEdge& e = r->edges[i];
            if (e.object != object) continue;
            coord(e, 0) -= shift;
            coord(e, 1) -= shift;
            srWiden(r, e.x0, e.y0);
            srWiden(r, e.x1, e.y1);
        }
    }
    double period = b - a;
    bool anyBelow = false, anyAbove = false;
    for (int32_t i = 0; i < r->edgeCount; ++i) {
        KxSRenderEdge& e = r->edges[i];
        if (e.object != object) continue;
        anyBelow = anyBelow || coord(e, 0) < a || coord(e, 1) < a;
        anyAbove = anyAbove || coord(e, 0) > b || coord(e, 1) > b;
    }
    int32_t present = r->edgeCount;
    for (int32_t i = 0; i < present; ++i) {
        if (r->edges[i].object != object) continue;
        bool below = axis == 0 ? anyBelow : (coord(r->edges[i], 0) < a || coord(r->edges[i], 1) < a);
        bool above = axis == 0 ? anyAbove : (coord(r->edges[i], 0) > b || coord(r->edges[i], 1) > b);
        for (int pass = 0; pass < 2; ++pass) {
            if (!(pass == 0 ? below : above)) continue;
            if (!srGrowEdges(r, 4)) return 0;
            KxSRenderEdge copy = r->edges[i];
            double d = pass == 0 ? period : -period;
            coord(copy, 0) += d;
            coord(copy, 1) += d;
            srAppend(r, copy.x0, copy.y0, copy.x1, copy.y1, object);
            srWiden(r, copy.x0, copy.y0);
        }
    }
    return 1;
}
} // namespace

KX_API KxSRender* KxSRenderAlloc() {
    auto* r = static_cast<KxSRender*>(KxAllocMem(sizeof(KxSRender), KxMEMF_CLEAR));
    if (!r) return nullptr;
    r->edges = static_cast<KxSRenderEdge*>(KxAllocMem(srEdgeGrow * sizeof(KxSRenderEdge), KxMEMF_CLEAR));
    r->spans = static_cast<KxSRenderSpan*>(KxAllocMem(srSpanGrow * sizeof(KxSRenderSpan), KxMEMF_CLEAR));
    r->objects = static_cast<int32_t*>(KxAllocMem(srObjectGrow * sizeof(int32_t), KxMEMF_CLEAR));
    if (!r->edges || !r->spans || !r->objects) {
        KxSRenderFree(r);
        return nullptr;
    }
    r->edgeCapacity = srEdgeGrow;
    r->spanCapacity = srSpanGrow;
    r->objectCapacity = srObjectGrow;
    r->contourStart = 0;
    r->rowStep = 0.1;
    r->booleanMode = 2;
    return r;
}

KX_API void KxSRenderFree(KxSRender* r) {
    if (!r) return;
    KxFreeMem(r->edges);
    KxFreeMem(r->spans);
    KxFreeMem(r->objects);
    KxFreeMem(r);
}

KX_API void KxSRenderBeginPolygon(KxSRender* r) {
    if (!r) return;
    r->edgeCount = 0;
    r->contourStart = -1;
}

KX_API void KxSRenderNewObject(KxSRender* r) {
    if (!r) return;
    if (r->objectCount >= r->objectCapacity) {
        void* table = r->objects;
        if (!srGrow(&table, &r->objectCapacity, srObjectGrow, sizeof(int32_t)))
            KX_FAIL("kxsrender", __LINE__, , "kxsrender: object table cannot grow beyond %d",
                    r->objectCapacity);
        r->objects = static_cast<int32_t*>(table);
    }
    r->objects[r->objectCount++] = r->negate;
}

KX_API void KxSRenderNega(KxSRender* r, int32_t flag) {
    if (r) r->negate = flag;
}

KX_API void KxSRenderBoolean(KxSRender* r, int32_t mode) {
    if (r) r->booleanMode = mode;
}

KX_API void KxSRenderClip(KxSRender* r, double left, double right, double bottom, double top) {
    if (!r) return;
    r->clipLeft = left;
    r->clipRight = right;
    r->clipBottom = bottom;
    r->clipTop = top;
    r->clip = 1;
}

KX_API void KxSRenderStepY(KxSRender* r, double step) {
    if (r) r->rowStep = step;
}

KX_API int32_t KxSRenderMoveTo(KxSRender* r, double x, double y) {
    if (!r || !srGrowEdges(r, 0)) return 0;
    srTakePoint(r, x, y);
    r->contourStart = r->edgeCount;
    srAppend(r, x, y, x, y, srCurrentObject(r));
    return 1;
}

KX_API int32_t KxSRenderLineTo(KxSRender* r, double x, double y) {
    if (!r || !srGrowEdges(r, 0)) return 0;
    srTakePoint(r, x, y);
    if (r->edgeCount > 0) {
        r->edges[r->edgeCount - 1].x1 = x;
        r->edges[r->edgeCount - 1].y1 = y;
    }
    srAppend(r, x, y, x, y, srCurrentObject(r));
    return 1;
}

KX_API void KxSRenderEndPolygon(KxSRender* r) {
    if (!r || r->edgeCount == 0 || r->contourStart < 0 || r->contourStart >= r->edgeCount) return;
    const KxSRenderEdge& first = r->edges[r->contourStart];
    r->edges[r->edgeCount - 1].x1 = first.x0;
    r->edges[r->edgeCount - 1].y1 = first.y0;
    r->contourStart = -1;
}

KX_API int32_t KxSRenderEndPolygon2(KxSRender* r) {
    if (!r) return 0;
    if (r->edgeCount == 0 || r->contourStart < 0 || r->contourStart >= r->edgeCount) return r->edgeCount;
    if (!srGrowEdges(r, 4)) return 0;
    double firstX = r->edges[r->contourStart].x0;
    double firstY = r->edges[r->contourStart].y0;
    KxSRenderEdge& last = r->edges[r->edgeCount - 1];
    double lastX = last.x0;
    int32_t object = last.object;
    last.x1 = lastX;
    last.y1 = 0.0;
    srAppend(r, lastX, 0.0, firstX, 0.0, object);
    srAppend(r, firstX, 0.0, firstX, firstY, object);
    r->bottom = std::min(r->bottom, 0.0);
    r->top = std::max(r->top, 0.0);
    r->contourStart = -1;
    return r->edgeCount;
}

KX_API int32_t KxSRenderWrapX(KxSRender* r, double a, double b) {
    return r ? srWrap(r, a, b, 0) : 0;
}

KX_API int32_t KxSRenderWrapY(KxSRender* r, double a, double b) {
    return r ? srWrap(r, a, b, 1) : 0;
}

KX_API void KxSRenderSwapYX(KxSRender* r) {
    if (!r) return;
    for (int32_t i = 0; i < r->edgeCount; ++i) {
        KxSRenderEdge& e = r->edges[i];
        std::swap(e.x0, e.y0);
        std::swap(e.x1, e.y1);
    }
    std::swap(r->left, r->bottom);
    std::swap(r->right, r->top);
    std::swap(r->clipLeft, r->clipBottom);
    std::swap(r->clipRight, r->clipTop);
}

KX_API void KxSRenderPrepare(KxSRender* r) {
    if (r) srSort(r);
}

KX_API int32_t KxSRenderRender(KxSRender* r) {
    if (!r) return 0;
    // A step that is not a positive finite number would never reach the last row.
    if (!(r->rowStep > 0.0) || !std::isfinite(r->rowStep))
        KX_FAIL("kxsrender", __LINE__, 0, "kxsrender: row step %g is not a positive number", r->rowStep);
    srSort(r);
    for (int32_t i = 0; i < r->edgeCount; ++i)
        r->edges[i].active = 0;
    r->spanCount = 0;
    int32_t slots = srObjectSlots(r);
    int32_t crossCap = srCrossGrow;
    auto* counters = static_cast<int32_t*>(KxAllocMem(uint64_t(slots) * sizeof(int32_t), KxMEMF_CLEAR));
    auto* crossings =
        static_cast<SRenderCrossing*>(KxAllocMem(uint64_t(crossCap) * sizeof(SRenderCrossing), KxMEMF_CLEAR));
    bool ok = counters && crossings;
    bool negated = srAnyNegated(r);
    double start = negated ? r->clipBottom : r->bottom;
    double end = negated ? r->clipTop : r->top;
    if (!negated && r->clip) {
        start = std::max(start, r->clipBottom);
        end = std::min(end, r->clipTop);
    }
    if (!std::isfinite(start) || !std::isfinite(end)) ok = false;
    for (double y = start; ok;) {
        bool lastRow = end <= y;
        if (lastRow) y = end;
        srPlaceWindow(r, y, true, lastRow);
        ok = srScanRow(r, y, counters, &crossings, &crossCap, negated);
        if (lastRow) break;
        y += r->rowStep;
    }
    KxFreeMem(counters);
    KxFreeMem(crossings);
    return ok ? 1 : 0;
}

KX_API int32_t KxSRenderGetScanline(KxSRender* r, int32_t index, double* x0, double* x1, double* y) {
    if (!r || index < 0 || index >= r->spanCount) return 0;
    const KxSRenderSpan& s = r->spans[index];
    if (x0) *x0 = s.x0;
    if (x1) *x1 = s.x1;
    if (y) *y = s.y;
    return 1;
}

KX_API int32_t KxSRenderIsInside(KxSRender* r, double x, double y) {
    if (!r) return 0;
    int32_t slots = srObjectSlots(r);
    auto* counters = static_cast<int32_t*>(KxAllocMem(uint64_t(slots) * sizeof(int32_t), 0));
    if (!counters) return 0;
    srResetCounters(r, counters);
    if (r->left <= x && x <= r->right && r->bottom <= y && y <= r->top) {
        srPlaceWindow(r, y, false, false);
        for (int32_t i = r->windowFirst; i < std::min(r->windowEnd, r->edgeCount); ++i) {
            const KxSRenderEdge& e = r->edges[i];
            if (e.active && x <= srEdgeXAt(e, y)) srToggle(r, counters, e.object);
        }
    }
    int32_t inside = srCombine(r, counters) ? 1 : 0;
    KxFreeMem(counters);
    return inside;
}

KX_API int32_t KxSRenderPointOnEdge(KxSRender* r, double x, double y) {
    if (!r) return 0;
    constexpr double d = 0.001;
    if (KxSRenderIsInside(r, x - d, y) != KxSRenderIsInside(r, x + d, y)) return 1;
    if (KxSRenderIsInside(r, x, y - d) != KxSRenderIsInside(r, x, y + d)) return 1;
    if (KxSRenderIsInside(r, x - d, y - d) != KxSRenderIsInside(r, x + d, y + d)) return 1;
    return 0;
}

KX_API void KxSRenderSearchEdge(KxSRender* r, double x0, double y0, double x1, double y1, double* x,
                                double* y) {
    if (!r || !x || !y) return;
    double mx = (x0 + x1) * 0.5, my = (y0 + y1) * 0.5;
    *x = mx;
    *y = my;
    for (int step = 0; step < 5; ++step) {
        int32_t atMid = KxSRenderPointOnEdge(r, mx, my);
        if (atMid != KxSRenderPointOnEdge(r, x0, y0)) {
            x1 = mx;
            y1 = my;
        } else if (atMid == KxSRenderPointOnEdge(r, x1, y1)) {
            break;
        } else {
            x0 = mx;
            y0 = my;
        }
        mx = (x0 + x1) * 0.5;
        my = (y0 + y1) * 0.5;
        *x = mx;
        *y = my;
    }
}

KX_API int32_t KxSRenderLineInside(KxSRender* r, double x0, double y0, double x1, double y1, double* x,
                                   double* y) {
    if (!r) return 0;
    int32_t count = 0;
    bool outsideBounds = (x0 < r->left && x1 < r->left) || (x0 > r->right && x1 > r->right) ||
                         (y0 < r->bottom && y1 < r->bottom) || (y0 > r->top && y1 > r->top);
    if (!outsideBounds) {
        double best = -1.0, bestX = 0.0, bestY = 0.0;
        for (int32_t i = 0; i < r->edgeCount; ++i) {
            const KxSRenderEdge& e = r->edges[i];
            if (!srBoxesMeet(e, x0, y0, x1, y1)) continue;
            double cx, cy;
            if (!srSegmentCrossing(e, x0, y0, x1, y1, &cx, &cy)) continue;
            ++count;
            double nearDist = std::min(std::hypot(cx - x0, cy - y0), std::hypot(cx - x1, cy - y1));
            if (nearDist > best) {
                best = nearDist;
                bestX = cx;
                bestY = cy;
            }
        }
        if (count > 0) {
            if (x) *x = bestX;
            if (y) *y = bestY;
        }
    }
    if (count == 0) return KxSRenderIsInside(r, x0, y0) ? 1 : -1;
    if (count == 1) {
        int32_t first = KxSRenderIsInside(r, x0, y0);
        return first == KxSRenderIsInside(r, x1, y1) ? first : 0;
    }
    return 0;
}
