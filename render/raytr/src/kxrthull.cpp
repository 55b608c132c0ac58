// Projected hulls: masks of candidates projected onto a group's plane, reduced to their convex hull, clipped
// to the window and listed in the projection grid cells they cover (with a margin of one cell).
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kxrtgrid.h"
#include "kxrtint.h"

namespace {

void* hullAlloc(KxAllocator* a, uint64_t size) {
    if (!a) return KxAllocMem(size, KxMEMF_CLEAR);
    return a->alloc(a->userData, size, int32_t(KxMEMF_CLEAR), a);
}

// Graham scan over an accessor with x(i), y(i), swap(i, j) and copy(to, from).
template <class P> int32_t hullScan(P& p, int32_t n) {
    if (n <= 0) return 0;
    int32_t piv = 0;
    for (int32_t i = 1; i < n; i++)
        if (p.y(i) < p.y(piv) || (p.y(i) == p.y(piv) && p.x(i) > p.x(piv))) piv = i;
    if (piv) p.swap(0, piv);
    if (n < 3) return n;
    const double px = p.x(0), py = p.y(0);
    auto cross = [&](int32_t a, int32_t b) {
        return (p.x(a) - px) * (p.y(b) - py) - (p.y(a) - py) * (p.x(b) - px);
    };
    auto farther = [&](int32_t a, int32_t b) { // offset a reaches beyond offset b along one line
        return std::fabs(p.x(a) - px) + std::fabs(p.y(a) - py) > std::fabs(p.x(b) - px) + std::fabs(p.y(b) - py);
    };
    if (n == 3) {
        double c = cross(1, 2);
        if (c > 0) return 3;
        if (c < 0) {
            p.swap(1, 2);
            return 3;
        }
        if (farther(2, 1)) p.copy(1, 2);
        return 2;
    }
    // angular insertion sort around the pivot
    for (int32_t i = 2; i < n; i++)
        for (int32_t j = i; j > 1; j--) {
            double c = cross(j, j - 1);
            if (c > 0 || (c == 0 && farther(j, j - 1))) p.swap(j, j - 1);
            else break;
        }
    // of collinear offsets keep the farthest (it sorts first)
    int32_t m = 1;
    for (int32_t i = 1; i < n; i++) {
        bool dup = m > 1 && cross(m - 1, i) == 0;
        bool same = p.x(i) == px && p.y(i) == py;
        if (dup || same) continue;
        if (m != i) p.copy(m, i);
        m++;
    }
    if (m < 4) return m;
    int32_t top = 1; // stack 0..top
    for (int32_t i = 2; i < m; i++) {
        bool skip = false;
        for (;;) {
            double ax = p.x(top) - p.x(top - 1), ay = p.y(top) - p.y(top - 1);
            double bx = p.x(i) - p.x(top), by = p.y(i) - p.y(top);
            double c = ax * by - ay * bx;
            if (c > 0) break;
            if (c == 0 && ax * bx + ay * by < 0) { // a nearer collinear point
                skip = true;
                break;
            }
            top--; // right turn or farther along: the top goes (only 2 left: it is replaced)
            if (top < 1) break;
        }
        if (!skip) p.copy(++top, i);
    }
    return top + 1;
}

struct HullDoubles {
    double* xs;
    double* ys;
    double x(int32_t i) const { return xs[i]; }
    double y(int32_t i) const { return ys[i]; }
    void swap(int32_t a, int32_t b) {
        double t = xs[a];
        xs[a] = xs[b];
        xs[b] = t;
        t = ys[a];
        ys[a] = ys[b];
        ys[b] = t;
    }
    void copy(int32_t a, int32_t b) {
        xs[a] = xs[b];
        ys[a] = ys[b];
    }
};
struct HullBytes {
    uint8_t* pts;
    double x(int32_t i) const { return pts[2 * i]; }
    double y(int32_t i) const { return pts[2 * i + 1]; }
    void swap(int32_t a, int32_t b) {
        uint8_t t = pts[2 * a];
        pts[2 * a] = pts[2 * b];
        pts[2 * b] = t;
        t = pts[2 * a + 1];
        pts[2 * a + 1] = pts[2 * b + 1];
        pts[2 * b + 1] = t;
    }
    void copy(int32_t a, int32_t b) {
        pts[2 * a] = pts[2 * b];
        pts[2 * a + 1] = pts[2 * b + 1];
    }
};

} // namespace

int32_t KxPictConvexHull(double* x, double* y, int32_t n) {
    HullDoubles p{x, y};
    return hullScan(p, n);
}

int32_t KxPictConvexHullBytes(uint8_t* points, int32_t n) {
    HullBytes p{points};
    return hullScan(p, n);
}

// ---- hull cache ----

int32_t KxPictHullCacheInit(KxPictHullCache* cache, int32_t capacity) {
    std::memset(cache, 0, sizeof(*cache));
    if (capacity < KxPICT_HULLPOINTS + 12) capacity = KxPICT_HULLPOINTS + 12;
    cache->capacity = capacity;
    uint64_t cap = uint64_t(capacity);
    cache->ringPoints =
        static_cast<double*>(KxAllocMem(sizeof(double) * 2 * KxPICT_HULLPOINTS * KxPICT_HULLRING, KxMEMF_CLEAR));
    cache->projected = static_cast<double*>(KxAllocMem(sizeof(double) * 3 * cap, KxMEMF_CLEAR));
    cache->clipX = static_cast<double*>(KxAllocMem(sizeof(double) * 4 * cap, KxMEMF_CLEAR));
    cache->clipY = static_cast<double*>(KxAllocMem(sizeof(double) * 4 * cap, KxMEMF_CLEAR));
    cache->cellPoly = static_cast<uint8_t*>(KxAllocMem(2 * 4 * cap, KxMEMF_CLEAR));
    cache->scratch.x = static_cast<double*>(KxAllocMem(sizeof(double) * cap, KxMEMF_CLEAR));
    cache->scratch.y = static_cast<double*>(KxAllocMem(sizeof(double) * cap, KxMEMF_CLEAR));
    if (!cache->ringPoints || !cache->projected || !cache->clipX || !cache->clipY || !cache->cellPoly ||
        !cache->scratch.x || !cache->scratch.y) {
        KxPictHullCacheFree(cache);
        return 0;
    }
    for (int32_t i = 0; i < KxPICT_HULLRING; i++) {
        cache->ring[i].x = cache->ringPoints + 2 * KxPICT_HULLPOINTS * i;
        cache->ring[i].y = cache->ring[i].x + KxPICT_HULLPOINTS;
    }
    return 1;
}

void KxPictHullCacheFree(KxPictHullCache* cache) {
    KxFreeMem(cache->ringPoints);
    KxFreeMem(cache->projected);
    KxFreeMem(cache->clipX);
    KxFreeMem(cache->clipY);
    KxFreeMem(cache->cellPoly);
    KxFreeMem(cache->scratch.x);
    KxFreeMem(cache->scratch.y);
    std::memset(cache, 0, sizeof(*cache));
}

void KxPictHullCacheClear(KxPictHullCache* cache) {
    for (int32_t i = 0; i < KxPICT_HULLRING; i++) {
        cache->ring[i].object = nullptr;
        cache->ring[i].count = 0;
        cache->ring[i].hullDone = 0;
    }
    cache->next = 0;
    cache->clearing++;
}

// ---- grid ----

void KxPictGridFree(KxPictGrid* grid) {
    if (grid->owned && grid->heads) {
        int64_t cells = int64_t(grid->columns) * grid->rows;
        if (!grid->allocator)
            for (int64_t i = 0; i < cells; i++)
                for (KxPictCellEntry* e = grid->heads[i]; e;) {
                    KxPictCellEntry* n = e->next;
                    KxFreeMem(e);
                    e = n;
                }
        KxFreeMem(grid->heads);
        KxFreeMem(grid->tails);
    }
    grid->heads = nullptr;
    grid->tails = nullptr;
    grid->room = nullptr;
    grid->owned = 0;
}

namespace {

constexpr int32_t hullCellBlock = 16; // entries allocated at once for one cell
static_assert(offsetof(KxPictCellEntry, next) == 0, "a tail link is its entry");

// Sets up an empty grid of the group's size; 0 when memory runs out.
int32_t hullGridSetup(KxPictRayGroup* g) {
    KxPictGrid* grid = &g->grid;
    KxPictGridFree(grid);
    int32_t cols = g->columns < 1 ? 1 : (g->columns > 256 ? 256 : g->columns);
    int32_t rows = g->rows < 1 ? 1 : (g->rows > 256 ? 256 : g->rows);
    grid->columns = cols;
    grid->rows = rows;
    grid->lastColumn = cols - 1;
    grid->lastRow = rows - 1;
    grid->allocator = g->allocator;
    uint64_t cells = uint64_t(cols) * uint64_t(rows);
    if (g->allocator) {
        grid->heads = static_cast<KxPictCellEntry**>(hullAlloc(g->allocator, sizeof(void*) * cells));
        grid->tails = static_cast<KxPictCellEntry***>(hullAlloc(g->allocator, sizeof(void*) * cells));
        grid->room = static_cast<uint8_t*>(hullAlloc(g->allocator, cells));
        if (!grid->room) grid->heads = nullptr;
    } else {
        grid->heads = static_cast<KxPictCellEntry**>(KxAllocMem(sizeof(void*) * cells, KxMEMF_CLEAR));
        grid->tails = static_cast<KxPictCellEntry***>(KxAllocMem(sizeof(void*) * cells, KxMEMF_CLEAR));
        grid->owned = 1;
    }
    if (!grid->heads || !grid->tails) {
        KxPictGridFree(grid);
        grid->heads = nullptr;
        grid->tails = nullptr;
        return 0;
    }
    for (uint64_t i = 0; i < cells; i++) {
        grid->heads[i] = nullptr;
        grid->tails[i] = &grid->heads[i];
    }
    return 1;
}

// Span of columns the convex cell polygon covers in one row; false when the row misses it.
bool hullRowSpan(const uint8_t* poly, int32_t n, int32_t row, int32_t* lo, int32_t* hi) {
    double xl = 1e30, xr = -1e30;
    for (int32_t i = 0; i < n; i++) {
        int32_t j = i + 1 == n ? 0 : i + 1;
        double ax = poly[2 * i], ay = poly[2 * i + 1], bx = poly[2 * j], by = poly[2 * j + 1];
        double y0 = ay < by ? ay : by, y1 = ay < by ? by : ay;
        if (row < y0 || row > y1) continue;
        if (ay == by) {
            xl = std::fmin(xl, std::fmin(ax, bx));
            xr = std::fmax(xr, std::fmax(ax, bx));
        } else {
            double x = ax + (row - ay) * (bx - ax) / (by - ay);
            xl = std::fmin(xl, x);
            xr = std::fmax(xr, x);
        }
    }
    if (xl > xr) return false;
    *lo = int32_t(std::floor(xl));
    *hi = int32_t(std::ceil(xr));
    return true;
}

} // namespace

int32_t KxPictGridInsert(KxPictGrid* grid, const uint8_t* poly, int32_t count, KxSurfViewData* node,
                         const uint8_t* box) {
    if (!grid->heads || count <= 0) return 1;
    uint8_t whole[8];
    if (box[2] >= grid->columns || box[3] >= grid->rows) {
        whole[0] = 0;
        whole[1] = 0;
        whole[2] = uint8_t(grid->lastColumn);
        whole[3] = 0;
        whole[4] = uint8_t(grid->lastColumn);
        whole[5] = uint8_t(grid->lastRow);
        whole[6] = 0;
        whole[7] = uint8_t(grid->lastRow);
        poly = whole;
        count = 4;
    }
    // the key and window every entry of the node carries
    float key = float(node->minDist);
    if (double(key) > node->minDist) key = std::nextafter(key, -FLT_MAX);
    float rect[4] = {-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX};
    if (node->rect)
        for (int32_t k = 0; k < 4; k++) {
            float f = float(node->rect[k]);
            bool low = (k & 1) == 0;
            if (low && double(f) > node->rect[k]) f = std::nextafter(f, -FLT_MAX);
            if (!low && double(f) < node->rect[k]) f = std::nextafter(f, FLT_MAX);
            rect[k] = f;
        }
    int32_t ymin = 255, ymax = 0;
    for (int32_t i = 0; i < count; i++) {
        if (poly[2 * i + 1] < ymin) ymin = poly[2 * i + 1];
        if (poly[2 * i + 1] > ymax) ymax = poly[2 * i + 1];
    }
    // per row: the span joined with the row before it, then the rows next to it, then one cell either side
    int32_t spanLo[258], spanHi[258];
    bool has[258];
    for (int32_t r = 0; r < 258; r++)
        has[r] = false;
    int32_t prevLo = 0, prevHi = -1;
    bool prev = false;
    for (int32_t r = ymin; r <= ymax; r++) {
        int32_t lo, hi;
        if (!hullRowSpan(poly, count, r, &lo, &hi)) {
            if (!prev) continue;
            lo = prevLo;
            hi = prevHi;
        }
        int32_t jl = lo, jh = hi;
        if (prev) {
            if (prevLo < jl) jl = prevLo;
            if (prevHi > jh) jh = prevHi;
        }
        prev = true;
        prevLo = lo;
        prevHi = hi;
        for (int32_t d = 0; d <= 2; d++) { // rows r-1, r, r+1 at index +1
            int32_t k = r + d;
            if (!has[k]) {
                has[k] = true;
                spanLo[k] = jl;
                spanHi[k] = jh;
            } else {
                if (jl < spanLo[k]) spanLo[k] = jl;
                if (jh > spanHi[k]) spanHi[k] = jh;
            }
        }
    }
    for (int32_t k = 0; k < 258; k++) {
        if (!has[k]) continue;
        int32_t row = k - 1;
        if (row < 0 || row > grid->lastRow) continue;
        int32_t c0 = spanLo[k] - 1, c1 = spanHi[k] + 1;
        if (c0 < 0) c0 = 0;
        if (c1 > grid->lastColumn) c1 = grid->lastColumn;
        for (int32_t c = c0; c <= c1; c++) {
            int64_t at = int64_t(row) * grid->columns + c;
            if (grid->counting) {
                grid->counts[at]++;
                continue;
            }
            KxPictCellEntry* e;
            if (grid->slots && grid->counts[at]) {
                // reserved by the counting pass: a cell's entries lie in one run
                e = grid->slots[at]++;
                grid->counts[at]--;
            } else if (grid->room && grid->room[at]) {
                // the next slot of the cell's block: a cell's entries lie together in memory
                e = reinterpret_cast<KxPictCellEntry*>(grid->tails[at]) + 1;
                grid->room[at]--;
            } else if (grid->room) {
                e = static_cast<KxPictCellEntry*>(hullAlloc(grid->allocator, sizeof(KxPictCellEntry) * hullCellBlock));
                if (!e) return 0;
                grid->room[at] = hullCellBlock - 1;
            } else {
                e = static_cast<KxPictCellEntry*>(hullAlloc(grid->allocator, sizeof(KxPictCellEntry)));
                if (!e) return 0;
            }
            e->next = nullptr;
            e->node = node;
            e->key = key;
            e->rect[0] = rect[0];
            e->rect[1] = rect[1];
            e->rect[2] = rect[2];
            e->rect[3] = rect[3];
            *grid->tails[at] = e;
            grid->tails[at] = &e->next;
        }
    }
    return 1;
}

KxPictCellEntry** KxPictGridCell(KxPictRayGroup* group, double u, double v) {
    KxPictGrid* grid = &group->grid;
    if (!grid->heads) return nullptr;
    double fc = (u - group->umin) * group->uScale, fr = (v - group->vmin) * group->vScale;
    // outside (NaN too) before the cast, which is only defined for representable values
    if (!(fc > -1.0 && fr > -1.0 && fc < double(grid->columns) && fr < double(grid->rows))) return nullptr;
    int32_t c = int32_t(fc), r = int32_t(fr);
    if (c < 0 || r < 0 || c > grid->lastColumn || r > grid->lastRow) return nullptr;
    return &grid->heads[int64_t(r) * grid->columns + c];
}

namespace {

KxPictHullCache* hullCacheOf(KxPictTracer* t) {
    if (t->hulls) return t->hulls;
    int32_t maxMask = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxMaskPoints, &maxMask);
    auto* c = static_cast<KxPictHullCache*>(KxAllocMem(sizeof(KxPictHullCache), KxMEMF_CLEAR));
    if (!c) return nullptr;
    if (!KxPictHullCacheInit(c, maxMask + 12)) {
        KxFreeMem(c);
        return nullptr;
    }
    t->hulls = c;
    return c;
}

// Grows the work arrays to hold n points; 0 when memory runs out.
int32_t hullReserve(KxPictHullCache* c, int32_t n) {
    if (n <= c->capacity) return 1;
    uint64_t cap = uint64_t(n);
    auto* projected = static_cast<double*>(KxAllocMem(sizeof(double) * 3 * cap, KxMEMF_CLEAR));
    auto* clipX = static_cast<double*>(KxAllocMem(sizeof(double) * 4 * cap, KxMEMF_CLEAR));
    auto* clipY = static_cast<double*>(KxAllocMem(sizeof(double) * 4 * cap, KxMEMF_CLEAR));
    auto* cellPoly = static_cast<uint8_t*>(KxAllocMem(2 * 4 * cap, KxMEMF_CLEAR));
    auto* sx = static_cast<double*>(KxAllocMem(sizeof(double) * cap, KxMEMF_CLEAR));
    auto* sy = static_cast<double*>(KxAllocMem(sizeof(double) * cap, KxMEMF_CLEAR));
    if (!projected || !clipX || !clipY || !cellPoly || !sx || !sy) {
        KxFreeMem(projected);
        KxFreeMem(clipX);
        KxFreeMem(clipY);
        KxFreeMem(cellPoly);
        KxFreeMem(sx);
        KxFreeMem(sy);
        return 0;
    }
    KxFreeMem(c->projected);
    KxFreeMem(c->clipX);
    KxFreeMem(c->clipY);
    KxFreeMem(c->cellPoly);
    KxFreeMem(c->scratch.x);
    KxFreeMem(c->scratch.y);
    c->projected = projected;
    c->clipX = clipX;
    c->clipY = clipY;
    c->cellPoly = cellPoly;
    c->scratch.x = sx;
    c->scratch.y = sy;
    c->scratch.object = nullptr;
    c->capacity = n;
    return 1;
}

double hullDot(const KxVECTOR& a, const double* p) { return a.x * p[0] + a.y * p[1] + a.z * p[2]; }

// Clips a convex polygon to the window (x0, y0, x1, y1); the points go to ox/oy (room for 2n + 4).
int32_t hullClip(const double* x, const double* y, int32_t n, const double* win, double* ox, double* oy,
                 double* tx, double* ty) {
    // one window side at a time, ping-ponging between (ox, oy) and (tx, ty)
    const double* sx = x;
    const double* sy = y;
    int32_t cnt = n;
    double* dst[2][2] = {{tx, ty}, {ox, oy}};
    for (int32_t side = 0; side < 4; side++) {
        double* dx = dst[side & 1][0];
        double* dy = dst[side & 1][1];
        int32_t m = 0;
        auto inside = [&](double px, double py) {
            switch (side) {
            case 0: return px >= win[0];
            case 1: return px <= win[2];
            case 2: return py >= win[1];
            default: return py <= win[3];
            }
        };
        for (int32_t i = 0; i < cnt; i++) {
            int32_t j = i == 0 ? cnt - 1 : i - 1;
            double px = sx[j], py = sy[j], qx = sx[i], qy = sy[i];
            bool pin = inside(px, py), qin = inside(qx, qy);
            if (pin != qin) {
                double t;
                if (side < 2) {
                    double e = side == 0 ? win[0] : win[2];
                    t = (e - px) / (qx - px);
                    dx[m] = e;
                    dy[m] = py + t * (qy - py);
                } else {
                    double e = side == 2 ? win[1] : win[3];
                    t = (e - py) / (qy - py);
                    dx[m] = px + t * (qx - px);
                    dy[m] = e;
                }
                m++;
            }
            if (qin) {
                dx[m] = qx;
                dy[m] = qy;
                m++;
            }
        }
        sx = dx;
        sy = dy;
        cnt = m;
        if (!cnt) break;
    }
    if (sx != ox)
        for (int32_t i = 0; i < cnt; i++) {
            ox[i] = sx[i];
            oy[i] = sy[i];
        }
    return cnt;
}

uint8_t hullCellOf(double v, double lo, double scale, int32_t last) {
    double f = (v - lo) * scale;
    if (!(f > 0)) return 0;
    if (f >= last) return uint8_t(last);
    return uint8_t(int32_t(f));
}

} // namespace

int32_t KxPictProjectCandidate(KxPictTracer* t, KxPictRayGroup* g, KxSurfViewData* c, int32_t useCache) {
    KxPictHullCache* hc = hullCacheOf(t);
    if (!hc) return 0;
    void* obj = c->surface;
    const double win[4] = {g->umin, g->vmin, g->umax, g->vmax};
    KxPictHullEntry* e = nullptr;
    bool clip = false;
    if (useCache) {
        int64_t idx = KxSendMsgA3(obj, KxSURFM_GETEXTOFFSET, 0, 0, nullptr) & 0xffff;
        if (idx < KxPICT_HULLRING && hc->ring[idx].object == obj) e = &hc->ring[idx];
    }
    if (e) {
        if (e->box[2] < win[0] || e->box[0] > win[2] || e->box[3] < win[1] || e->box[1] > win[3]) return 1;
        clip = e->box[0] < win[0] || e->box[2] > win[2] || e->box[1] < win[1] || e->box[3] > win[3];
    } else {
        KxVECTOR* mask = nullptr;
        int32_t n = 0;
        KxGetAttrs(obj, KxSURFA_Mask, &mask, KxSURFA_MaskPoints, &n);
        if (!mask || n <= 0) return 3;
        if (!hullReserve(hc, n + 4)) return 0; // room for the clipped polygon too
        double* pr = hc->projected;
        const int32_t kind = g->projection;
        const bool parallel = kind == 1 || kind == 3 || kind == 4;
        bool visible = false, allFront = true, laterFront = false;
        for (int32_t i = 0; i < n; i++) {
            double p[3] = {mask[i].x, mask[i].y, mask[i].z};
            double* o = pr + 3 * i;
            if (kind == 1 || kind == 4) {
                o[0] = -p[0];
                o[1] = -p[1];
                o[2] = p[2];
                if (p[2] > g->position.z) visible = true;
                continue;
            }
            if (kind == 3) {
                o[0] = hullDot(g->axisU, p);
                o[1] = hullDot(g->axisV, p);
                o[2] = hullDot(g->direction, p);
                if (o[2] > g->viewOffset) visible = true;
                continue;
            }
            double q[3] = {p[0], p[1], p[2]};
            if (kind != 0) {
                q[0] -= g->position.x;
                q[1] -= g->position.y;
                q[2] -= g->position.z;
            }
            o[0] = hullDot(g->axisU, q);
            o[1] = hullDot(g->axisV, q);
            o[2] = hullDot(g->direction, q);
            if (o[2] <= 1e-20) allFront = false;
            if (i > 0 && (kind == 0 ? o[2] > 0 : hullDot(g->direction, p) > g->viewOffset)) laterFront = true;
        }
        if (parallel && !visible) return 1;
        if (!parallel && !allFront) {
            if (pr[2] <= 1e-20 && !laterFront) return 1;
            for (int32_t s = 0; s < 4; s++) {
                bool in = false;
                for (int32_t i = 0; i < n && !in; i++) {
                    double p[3] = {mask[i].x, mask[i].y, mask[i].z};
                    if (hullDot(g->sidePlanes[s], p) > g->planeOffsets[s]) in = true;
                }
                if (!in) return 1;
            }
            return 3;
        }
        if (useCache && n <= KxPICT_HULLPOINTS) {
            int32_t at = hc->next;
            hc->next = at + 1 == KxPICT_HULLRING ? 0 : at + 1;
            e = &hc->ring[at];
            e->object = obj;
            KxSendMsgA3(obj, KxSURFM_SETEXTOFFSET, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(at)));
        } else {
            e = &hc->scratch;
            e->object = nullptr;
        }
        e->hullDone = 0;
        e->count = int16_t(n);
        double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
        for (int32_t i = 0; i < n; i++) {
            double x = pr[3 * i], y = pr[3 * i + 1];
            if (!parallel) {
                x /= pr[3 * i + 2];
                y /= pr[3 * i + 2];
            }
            e->x[i] = x;
            e->y[i] = y;
            bx0 = std::fmin(bx0, x);
            by0 = std::fmin(by0, y);
            bx1 = std::fmax(bx1, x);
            by1 = std::fmax(by1, y);
        }
        e->box[0] = bx0;
        e->box[1] = by0;
        e->box[2] = bx1;
        e->box[3] = by1;
        if (bx1 < win[0] || bx0 > win[2] || by1 < win[1] || by0 > win[3]) return 1;
        clip = bx0 < win[0] || bx1 > win[2] || by0 < win[1] || by1 > win[3];
        if (clip && (bx0 < -1e9 || by0 < -1e9 || bx1 > 1e9 || by1 > 1e9)) return 3;
    }
    const double bw = e->box[2] - e->box[0], bh = e->box[3] - e->box[1];
    if (!e->hullDone) {
        // small on the screen: the surface keeps its screen window
        int32_t complexity = 0;
        KxGetAttrs(obj, KxSURFA_Complexity, &complexity);
        if (bw < complexity * g->cellWidth || bh < complexity * g->cellHeight) {
            if (!c->rect) {
                auto* rect = static_cast<double*>(hullAlloc(g->allocator, sizeof(double) * 4));
                if (!rect) return 0;
                c->rect = rect;
            }
            c->rect[0] = e->box[0];
            c->rect[1] = e->box[2];
            c->rect[2] = e->box[1];
            c->rect[3] = e->box[3];
        }
        if (bw < 2 * g->cellWidth || bh < 2 * g->cellHeight) {
            uint8_t x0 = hullCellOf(std::fmax(e->box[0], win[0]), win[0], g->uScale, g->lastColumn);
            uint8_t x1 = hullCellOf(std::fmin(e->box[2], win[2]), win[0], g->uScale, g->lastColumn);
            uint8_t y0 = hullCellOf(std::fmax(e->box[1], win[1]), win[1], g->vScale, g->lastRow);
            uint8_t y1 = hullCellOf(std::fmin(e->box[3], win[3]), win[1], g->vScale, g->lastRow);
            uint8_t* cp = hc->cellPoly;
            int32_t k = 0;
            cp[2 * k] = x0;
            cp[2 * k + 1] = y0;
            k++;
            if (x1 != x0) {
                cp[2 * k] = x1;
                cp[2 * k + 1] = y0;
                k++;
            }
            if (y1 != y0) {
                if (x1 != x0) {
                    cp[2 * k] = x1;
                    cp[2 * k + 1] = y1;
                    k++;
                }
                cp[2 * k] = x0;
                cp[2 * k + 1] = y1;
                k++;
            }
            hc->cellCount = k;
            hc->cellBox[0] = x0;
            hc->cellBox[1] = y0;
            hc->cellBox[2] = x1;
            hc->cellBox[3] = y1;
            if (e != &hc->scratch && e->count <= 15) {
                e->x[0] = e->box[0];
                e->y[0] = e->box[1];
                e->x[1] = e->box[2];
                e->y[1] = e->box[1];
                e->x[2] = e->box[2];
                e->y[2] = e->box[3];
                e->x[3] = e->box[0];
                e->y[3] = e->box[3];
                e->count = 4;
                e->hullDone = 1;
            }
            return 2;
        }
        e->count = int16_t(KxPictConvexHull(e->x, e->y, e->count));
        e->hullDone = 1;
    }
    const double* px = e->x;
    const double* py = e->y;
    int32_t n = e->count;
    if (clip) {
        if (n + 4 > hc->capacity) return 3; // a ring entry holds at most 16 points: never reached
        n = hullClip(e->x, e->y, n, win, hc->clipX, hc->clipY, hc->projected, hc->projected + 2 * hc->capacity);
        if (n <= 0) return 1;
        px = hc->clipX;
        py = hc->clipY;
    }
    uint8_t* cp = hc->cellPoly;
    int32_t k = 0;
    for (int32_t i = 0; i < n; i++) {
        uint8_t cx = hullCellOf(px[i], win[0], g->uScale, g->lastColumn);
        uint8_t cy = hullCellOf(py[i], win[1], g->vScale, g->lastRow);
        if (k && cp[2 * k - 2] == cx && cp[2 * k - 1] == cy) continue;
        cp[2 * k] = cx;
        cp[2 * k + 1] = cy;
        k++;
    }
    if (k > 1 && cp[0] == cp[2 * k - 2] && cp[1] == cp[2 * k - 1]) k--;
    k = KxPictConvexHullBytes(cp, k);
    hc->cellCount = k;
    if (clip) {
        uint8_t x0 = 255, y0 = 255, x1 = 0, y1 = 0;
        for (int32_t i = 0; i < k; i++) {
            x0 = cp[2 * i] < x0 ? cp[2 * i] : x0;
            x1 = cp[2 * i] > x1 ? cp[2 * i] : x1;
            y0 = cp[2 * i + 1] < y0 ? cp[2 * i + 1] : y0;
            y1 = cp[2 * i + 1] > y1 ? cp[2 * i + 1] : y1;
        }
        hc->cellBox[0] = x0;
        hc->cellBox[1] = y0;
        hc->cellBox[2] = x1;
        hc->cellBox[3] = y1;
    } else {
        hc->cellBox[0] = hullCellOf(e->box[0], win[0], g->uScale, g->lastColumn);
        hc->cellBox[1] = hullCellOf(e->box[1], win[1], g->vScale, g->lastRow);
        hc->cellBox[2] = hullCellOf(e->box[2], win[0], g->uScale, g->lastColumn);
        hc->cellBox[3] = hullCellOf(e->box[3], win[1], g->vScale, g->lastRow);
    }
    return 2;
}

void KxPictInsertByKey(KxSurfViewData** list, KxSurfViewData* node) {
    while (*list && (*list)->minDist < node->minDist)
        list = &(*list)->next;
    node->next = *list;
    *list = node;
}

namespace {

// First pass of an eager build: counts the entries of every cell and reserves them in one block, so that
// each cell's list is one run of memory. Nothing is reserved when memory runs out.
void hullReserveCells(KxPictTracer* t, KxPictRayGroup* g, KxPictHullCache* hc) {
    KxPictGrid* grid = &g->grid;
    if (!g->allocator) return;
    uint64_t cells = uint64_t(grid->columns) * uint64_t(grid->rows);
    grid->counts = static_cast<uint32_t*>(KxAllocMem(sizeof(uint32_t) * cells, KxMEMF_CLEAR));
    if (!grid->counts) return;
    grid->counting = 1;
    bool ok = true;
    for (KxSurfViewData* c = g->pending; c && ok; c = c->next) {
        int32_t r = KxPictProjectCandidate(t, g, c, 0);
        if (r == 0) ok = false;
        else if (r == 2) ok = KxPictGridInsert(grid, hc->cellPoly, hc->cellCount, c, hc->cellBox) != 0;
    }
    grid->counting = 0;
    uint64_t total = 0;
    for (uint64_t i = 0; ok && i < cells; i++)
        total += grid->counts[i];
    KxPictCellEntry* block = nullptr;
    if (ok && total)
        block = static_cast<KxPictCellEntry*>(hullAlloc(g->allocator, sizeof(KxPictCellEntry) * total));
    if (block) grid->slots = static_cast<KxPictCellEntry**>(KxAllocMem(sizeof(void*) * cells, KxMEMF_CLEAR));
    if (!grid->slots) {
        KxFreeMem(grid->counts);
        grid->counts = nullptr;
        return;
    }
    for (uint64_t i = 0; i < cells; i++) {
        grid->slots[i] = block;
        block += grid->counts[i];
    }
}

// Places every pending candidate: dropped, into the sorted list, or into the grid.
int32_t hullPlacePending(KxPictTracer* t, KxPictRayGroup* g, KxPictHullCache* hc) {
    while (KxSurfViewData* c = g->pending) {
        g->pending = c->next;
        c->next = nullptr;
        int32_t r = KxPictProjectCandidate(t, g, c, 0);
        if (r == 0) {
            g->pending = nullptr;
            return 0;
        }
        if (r == 1) continue;
        if (r == 3) {
            KxPictInsertByKey(&g->always, c);
            continue;
        }
        if (!KxPictGridInsert(&g->grid, hc->cellPoly, hc->cellCount, c, hc->cellBox)) {
            g->pending = nullptr;
            break;
        }
    }
    return 1;
}

void hullReleaseReserve(KxPictGrid* grid) {
    KxFreeMem(grid->counts);
    KxFreeMem(grid->slots);
    grid->counts = nullptr;
    grid->slots = nullptr;
    grid->counting = 0;
}

} // namespace

int32_t KxPictBuildProjectionGrid(KxPictTracer* t, KxPictRayGroup* g) {
    if (!hullGridSetup(g)) return 0;
    if (!g->eager) return 1;
    KxPictHullCache* hc = hullCacheOf(t);
    if (!hc) return 0;
    hullReserveCells(t, g, hc);
    int32_t result = hullPlacePending(t, g, hc);
    hullReleaseReserve(&g->grid);
    return result;
}

