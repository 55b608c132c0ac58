// kxcurve evaluation: values of the sub-curves from the prepared arrays, and their preparation.
#include <algorithm>
#include <cmath>

#include "kx/kxd.h"
#include "kxcurveint.h"

namespace kxcurv {
namespace {

// Work memory: on the stack below 100 elements, else allocated.
template <class T> class CurvWorkBuf {
  public:
    CurvWorkBuf() = default;
    CurvWorkBuf(const CurvWorkBuf&) = delete;
    CurvWorkBuf& operator=(const CurvWorkBuf&) = delete;
    ~CurvWorkBuf() {
        if (heap_) KxFreeMem(heap_);
    }
    T* init(int64_t n) {
        if (n < 100) return stack_;
        heap_ = static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), KxMEMF_CLEAR));
        return heap_;
    }

  private:
    T stack_[100] = {};
    T* heap_ = nullptr;
};

inline KxVECTOR4 curvAdd(const KxVECTOR4& a, const KxVECTOR4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline KxVECTOR4 curvSub(const KxVECTOR4& a, const KxVECTOR4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline KxVECTOR4 curvScale(const KxVECTOR4& a, double f) {
    return {a.x * f, a.y * f, a.z * f, a.w * f};
}
// x, y and z of a moved to p + f (q - p); w stays.
inline void curvMoveXyz(KxVECTOR4& a, const KxVECTOR4& p, const KxVECTOR4& q, double f) {
    a.x = p.x + f * (q.x - p.x);
    a.y = p.y + f * (q.y - p.y);
    a.z = p.z + f * (q.z - p.z);
}

inline double curvComponent(const KxVECTOR4& e, int c) {
    switch (c) {
    case 0: return e.x;
    case 2: return e.z;
    case 3: return e.w;
    default: return e.y;
    }
}

// Four Newton steps (bisection where x barely moves) for the parameter of x on one segment. Inline:
// it is the inner loop of playback.
inline double curvBezierParam(const KxVECTOR4* b, double x) {
    double u = 0.5;
    for (int i = 0; i < 4; i++) {
        double dx = 0;
        double X = KxBezierCubicDerive1D(&dx, b[0].x, b[1].x, b[2].x, b[3].x, u);
        if (std::fabs(dx) < 1e-8) {
            double h = 1.0 / (4 << i);
            u = X > x ? u - h : u + h;
        } else {
            u += (x - X) / dx;
        }
        u = std::clamp(u, 0.0, 1.0);
    }
    return u;
}

double curvLinear(const KxVECTOR4* e, int n, double x) {
    int lo = 0, hi = n - 1, mid = 0;
    bool found = false;
    while (lo < hi) {
        mid = (lo + hi) / 2;
        if (x < e[mid].x)
            hi = mid - 1;
        else if (x > e[mid + 1].x)
            lo = mid + 1;
        else {
            found = true;
            break;
        }
    }
    if (!found) mid = lo;
    mid = std::clamp(mid, 0, n - 2);
    double dx = e[mid + 1].x - e[mid].x;
    double u = dx != 0 ? (x - e[mid].x) / dx : 0.0;
    return (1 - u) * e[mid].y + u * e[mid + 1].y;
}

double curvBoolean(const KxVECTOR4* e, int n, double x) {
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (x < e[mid].x)
            hi = mid - 1;
        else if (x >= e[mid + 1].x)
            lo = mid + 1;
        else
            return e[mid].y;
    }
    return e[std::clamp(lo, 0, n - 1)].y;
}

// Segment j of a Bezier chain of k segments holding x.
int curvFindSegment(const KxVECTOR4* e, int k, double x) {
    int lo = 0, hi = k - 1, mid = 0;
    bool found = false;
    while (lo < hi) {
        mid = (lo + hi) / 2;
        if (x < e[3 * mid].x)
            hi = mid - 1;
        else if (x > e[3 * mid + 3].x)
            lo = mid + 1;
        else {
            found = true;
            break;
        }
    }
    if (!found) mid = lo;
    return std::clamp(mid, 0, k - 1);
}

// Value inside the points, by type.
double curvInside(const CurveData* d, int s, const KxVECTOR4* e, int n, double x) {
    switch (d->type) {
    case KxCURVTYPE_NURBS: {
        const double* k = d->knots[s];
        if (n == 2 || !k || d->knotCount[s] != n + 4) return curvLinear(e, n, x);
        int span = KxNuFindInterval(k, x, 4, n, 0);
        KxVECTOR4 out{};
        if (!KxNuEval(&out, e, k, x, span, 4, n)) return 0;
        return out.y;
    }
    case KxCURVTYPE_BOOLEAN: return curvBoolean(e, n, x);
    case KxCURVTYPE_PNURBS:
    case KxCURVTYPE_BEZIER: {
        int k = (n - 1) / 3;
        if (n == 2 || k == 0) return curvLinear(e, n, x);
        const KxVECTOR4* b = e + 3 * curvFindSegment(e, k, x);
        return KxBezierCubic1D(b[0].y, b[1].y, b[2].y, b[3].y, curvBezierParam(b, x));
    }
    default: return curvLinear(e, n, x);
    }
}

double curvEvalSlot(const CurveData* d, int s, double x) {
    const KxVECTOR4* e = d->eval[s];
    const int n = d->evalCount[s];
    if (!e || n <= 0) return 0;
    if (n == 1) return e[0].y;
    const double x0 = e[0].x, xn = e[n - 1].x, period = d->period[s];
    const bool halfOpen = d->type == KxCURVTYPE_PNURBS || d->type == KxCURVTYPE_BEZIER;
    const bool repeat = d->extrapolation == KxCURVEXT_REPEAT;
    if (d->type == KxCURVTYPE_BOOLEAN && !repeat) {
        if (x <= x0) return e[0].y;
        if (x >= xn) return e[n - 1].y;
    }
    // A wrapped x may land on the far end once more (repeat): at most two wraps.
    for (int pass = 0; pass < 2; pass++) {
        const bool before = x < x0;
        const bool after = halfOpen ? x >= xn : x > xn;
        if (!before && !after) break;
        if (d->extrapolation == KxCURVEXT_LINEAR)
            return before ? (x - x0) * d->startSlope[s] + e[0].y : (x - xn) * d->endSlope[s] + e[n - 1].y;
        if (!repeat) return before ? e[0].y : e[n - 1].y;
        x = before ? x0 + period - std::fmod(x0 - x, period) : x0 + std::fmod(x - x0, period);
    }
    if (x < x0) x = x0;
    if (x > xn) x = xn;
    return curvInside(d, s, e, n, x);
}

// Copies the points of list into slot as (x, y, 0, weight).
bool curvCopyPoints(CurveData* d, int slot, const KxList* list, int n) {
    if (!SizeSlot(d, slot, n)) return false;
    int i = 0;
    for (KxCurvePoint* p = First(list); p && i < n; p = Next(p), i++)
        d->eval[slot][i] = {p->x, p->y, 0, p->weight};
    return true;
}

// W[1..n] from the points, kinds[0..n-1].
void curvLoadWork(const KxList* list, KxVECTOR4* w, uint8_t* kinds, int n) {
    int i = 0;
    for (KxCurvePoint* p = First(list); p && i < n; p = Next(p), i++) {
        w[i + 1] = {p->x, p->y, 0, p->weight};
        if (kinds) kinds[i] = p->kind;
    }
}

bool curvPrepareNurbs(CurveData* d, int s, const KxList* list, int n) {
    if (n <= 2) return curvCopyPoints(d, s, list, n);
    CurvWorkBuf<KxVECTOR4> wb;
    KxVECTOR4* w = wb.init(n + 2);
    if (!w) return false;
    curvLoadWork(list, w, nullptr, n);
    EndConditions(d, w, n);
    if (!SizeKnots(d, s, n + 6) || !SizeSlot(d, s, n + 2)) return false;
    double* k = d->knots[s];
    for (int i = 0; i < 4; i++) {
        k[i] = w[0].x;
        k[n + 2 + i] = w[n + 1].x;
    }
    for (int i = 4; i <= n + 1; i++)
        k[i] = w[i - 2].x;
    return KxInverse(d->eval[s], w, k, n - 1, 0, 0, 1) != 0;
}

bool curvPreparePnurbs(CurveData* d, int s, const KxList* list, int n) {
    if (n < 3) return curvCopyPoints(d, s, list, n);
    CurvWorkBuf<KxVECTOR4> wb;
    CurvWorkBuf<uint8_t> kb;
    KxVECTOR4* w = wb.init(n + 2);
    uint8_t* kinds = kb.init(n);
    if (!w || !kinds) return false;
    curvLoadWork(list, w, kinds, n);
    EndConditions(d, w, n);
    return BuildChain(d, s, w, n, kinds, n);
}

} // namespace

int CountPoints(const KxList* list) {
    int n = 0;
    for (KxCurvePoint* p = First(list); p; p = Next(p))
        n++;
    return n;
}

bool PrepareNurbsSlot(CurveData* d, int s) {
    return curvPrepareNurbs(d, s, &d->lists[s], CountPoints(&d->lists[s]));
}

bool PreparePnurbsSlot(CurveData* d, int s) {
    return curvPreparePnurbs(d, s, &d->lists[s], CountPoints(&d->lists[s]));
}

bool SizeSlot(CurveData* d, int slot, int32_t count) {
    if (count == d->evalCount[slot] && (count == 0 || d->eval[slot])) return true;
    KxFreeMem(d->eval[slot]);
    d->eval[slot] = nullptr;
    d->evalCount[slot] = 0;
    if (count <= 0) return true;
    d->eval[slot] = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
    if (!d->eval[slot]) return false;
    d->evalCount[slot] = count;
    return true;
}

bool SizeKnots(CurveData* d, int slot, int32_t count) {
    if (count == d->knotCount[slot] && (count == 0 || d->knots[slot])) return true;
    KxFreeMem(d->knots[slot]);
    d->knots[slot] = nullptr;
    d->knotCount[slot] = 0;
    if (count <= 0) return true;
    d->knots[slot] = static_cast<double*>(KxAllocMem(uint64_t(count) * sizeof(double), KxMEMF_CLEAR));
    if (!d->knots[slot]) return false;
    d->knotCount[slot] = count;
    return true;
}

void FreeSlots(CurveData* d) {
    for (int i = 0; i < kSlots; i++) {
        KxFreeMem(d->eval[i]);
        KxFreeMem(d->knots[i]);
        d->eval[i] = nullptr;
        d->knots[i] = nullptr;
        d->evalCount[i] = d->knotCount[i] = 0;
    }
}

double BezierParam(const KxVECTOR4* b, double x) {
    return curvBezierParam(b, x);
}

double BezierValue(const KxVECTOR4* b, double x, int c) {
    double u = BezierParam(b, x);
    if (c == 1) return KxBezierCubic1D(b[0].y, b[1].y, b[2].y, b[3].y, u);
    return KxBezierCubic1D(curvComponent(b[0], c), curvComponent(b[1], c), curvComponent(b[2], c),
                           curvComponent(b[3], c), u);
}

void EndConditions(const CurveData* d, KxVECTOR4* w, int n) {
    w[0] = w[1];
    w[n + 1] = w[n];
    double k0 = std::min(0.5, 0.5 * (w[2].x - w[1].x) / std::max(w[3].x - w[1].x, 1e-8));
    w[1] = curvScale(curvSub(curvAdd(w[1], curvScale(w[2], 2)), curvScale(curvSub(w[3], w[1]), k0)), 1.0 / 3);
    double k1 = std::min(0.5, (w[n].x - w[n - 1].x) / std::max(w[n].x - w[n - 2].x, 1e-8));
    w[n] = curvScale(curvAdd(curvAdd(w[n], curvScale(w[n - 1], 2)), curvScale(curvSub(w[n], w[n - 2]), k1)),
                     1.0 / 3);
    w[1].y = std::clamp(w[1].y, d->minY, std::max(d->minY, d->maxY));
    w[n].y = std::clamp(w[n].y, d->minY, std::max(d->minY, d->maxY));
}

bool BuildChain(CurveData* d, int slot, const KxVECTOR4* w, int n, const uint8_t* kinds, int kindCount) {
    const int a = n + 2, spans = n - 1;
    CurvWorkBuf<KxVECTOR4> cb;
    CurvWorkBuf<double> ub;
    KxVECTOR4* c = cb.init(a);
    double* u = ub.init(a + 4);
    if (!c || !u) return false;
    const double x0 = w[0].x, xl = w[n + 1].x;
    for (int i = 0; i < 4; i++) {
        u[i] = x0;
        u[spans + 3 + i] = xl;
    }
    for (int i = 1; i < spans; i++)
        u[3 + i] = x0 + (xl - x0) * i / spans;
    if (!KxInverse(c, w, u, spans, 0, 0, 1)) return false;
    if (!SizeSlot(d, slot, 3 * spans + 1)) return false;
    KxVECTOR4* e = d->eval[slot];
    if (!KxNuToBezier(e, c, u, a, 4, 0, 1, 1)) return false;
    auto sharp = [&](int i) { return kinds && i < kindCount && kinds[i] == KxCURVPT_SHARP; };
    for (int i = 0; i < spans && i < kindCount; i++) {
        const KxVECTOR4 p0 = e[3 * i], p3 = e[3 * i + 3];
        KxVECTOR4& c1 = e[3 * i + 1];
        KxVECTOR4& c2 = e[3 * i + 2];
        if (c1.x < p0.x) c1.x = p0.x;
        if (c2.x > p3.x) c2.x = p3.x;
        const double dx = p3.x - p0.x;
        if (c1.x > c2.x) {
            if (dx <= 1e-8) {
                c1.x = p0.x;
                c2.x = p3.x;
            } else {
                double r = dx / ((p3.x - c2.x) + (c1.x - p0.x));
                curvMoveXyz(c1, p0, c1, r);
                curvMoveXyz(c2, p3, c2, r);
            }
        }
        const bool lastSeg = i == spans - 1;
        const bool endSharp = sharp(i + 1) || lastSeg;
        if (i == 0 || sharp(i)) {
            if (endSharp)
                curvMoveXyz(c1, p0, p3, 1.0 / 3);
            else
                curvMoveXyz(c1, p0, c2, 0.5);
        }
        if (endSharp) {
            if (!sharp(i) && i > 0)
                curvMoveXyz(c2, c1, p3, 0.5);
            else
                curvMoveXyz(c2, p0, p3, 2.0 / 3);
        }
    }
    return true;
}

bool Prepare(CurveData* d) {
    if (d->flags & kFlagRotation) {
        if (d->nCurves == 3) return PrepareRotation(d);
        d->flags &= ~kFlagRotation;
    }
    for (int s = 0; s < d->nCurves; s++) {
        const KxList* list = &d->lists[s];
        const int n = CountPoints(list);
        bool ok;
        switch (d->type) {
        case KxCURVTYPE_NURBS: ok = curvPrepareNurbs(d, s, list, n); break;
        case KxCURVTYPE_PNURBS: ok = curvPreparePnurbs(d, s, list, n); break;
        default: ok = curvCopyPoints(d, s, list, n); break;
        }
        if (!ok) return false;
    }
    d->prepared = 1;
    for (int s = 0; s < d->nCurves; s++) {
        const int n = d->evalCount[s];
        d->startSlope[s] = d->endSlope[s] = 0;
        if (n <= 0) continue;
        const KxVECTOR4* e = d->eval[s];
        d->period[s] = std::max(e[n - 1].x - e[0].x, 1e-6);
        const double x0 = e[0].x, xn = e[n - 1].x;
        d->startSlope[s] = (Evaluate(d, s, x0 + 1e-6) - Evaluate(d, s, x0)) / 1e-6;
        d->endSlope[s] = (Evaluate(d, s, xn) - Evaluate(d, s, xn - 1e-6)) / 1e-6;
    }
    return true;
}

double Evaluate(CurveData* d, int s, double x) {
    if (!SubCurveOk(d, s)) return 0;
    const KxList* list = &d->lists[s];
    KxCurvePoint* first = First(list);
    if (!first) return 0;
    if (d->extrapolation == KxCURVEXT_FLAT) {
        KxCurvePoint* last = Last(list);
        if (x >= last->x) return last->y;
        if (x <= first->x) return first->y;
    }
    if (!d->prepared && !Prepare(d)) return 0;
    if (d->flags & kFlagRotation) {
        double angles[3] = {0, 0, 0};
        if (s >= 3 || !Rot(d, x, angles)) return 0;
        return angles[s];
    }
    return curvEvalSlot(d, s, x);
}

// ---- messages ----

int64_t Transform(void* obj, CurveData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxCURVM_TRANSFORM_FN) {
        auto* v = reinterpret_cast<double*>(p1);
        auto s = reinterpret_cast<intptr_t>(args);
        if (!v) KX_FAIL("kxcurve", __LINE__, 0, "Curve: TRANSFORM_FN without a value");
        if (SubCurveOk(d, s)) *v = Evaluate(d, int(s), *v);
        return reinterpret_cast<intptr_t>(obj);
    }
    if (!args) KX_FAIL("kxcurve", __LINE__, 0, "Curve: transform %u without a value", method);
    if (method == KxCURVM_TRANSFORM_I) {
        auto* v = static_cast<int32_t*>(args);
        double r = std::trunc(Evaluate(d, 0, double(*v)));
        *v = std::isnan(r) ? 0 : int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
        return reinterpret_cast<intptr_t>(obj);
    }
    auto* v = static_cast<double*>(args);
    int k = 1;
    switch (method) {
    case KxCURVM_TRANSFORM_V:
        if (d->flags & kFlagRotation) {
            if (d->nCurves == 3) {
                if (d->extrapolation == KxCURVEXT_FLAT) {
                    const double t = KeySpacing(d);
                    KxCurvePoint* last[3];
                    bool beyond = true;
                    for (int i = 0; i < 3; i++) {
                        last[i] = Last(&d->lists[i]);
                        if (!last[i]) return 0;
                        if (!(v[i] >= last[i]->x - t)) beyond = false;
                    }
                    if (beyond) {
                        for (int i = 0; i < 3; i++)
                            v[i] = last[i]->y;
                        return reinterpret_cast<intptr_t>(obj);
                    }
                }
                if (!d->prepared && !Prepare(d)) return 0;
                if (d->flags & kFlagRotation) return Rot(d, v[0], v) ? reinterpret_cast<intptr_t>(obj) : 0;
            } else {
                d->flags &= ~kFlagRotation;
            }
        }
        k = 3;
        break;
    case KxCURVM_TRANSFORM_C: k = 3; break;
    case KxCURVM_TRANSFORM_V4:
    case KxCURVM_TRANSFORM_C4: k = 4; break;
    case KxCURVM_TRANSFORM_AXIS: k = 6; break;
    case KxCURVM_TRANSFORM_CSYS: k = 12; break;
    default: k = 1; break;
    }
    // Components of sub-curves the curve does not have stay as they are.
    for (int i = 0; i < k && i < d->nCurves; i++)
        v[i] = Evaluate(d, i, v[i]);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t Derive(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    auto* x = reinterpret_cast<const double*>(p1);
    auto* out = static_cast<double*>(args);
    if (!x || !out) KX_FAIL("kxcurve", __LINE__, 0, "Curve: DERIVE without its arrays");
    const double xmax = d->maxX - std::max(1e-40, (d->maxX - d->minX) / 50);
    for (int i = 0; i < 3; i++) {
        out[i] = 0;
        if (i >= d->nCurves) continue;
        const double xc = std::min(x[i], xmax);
        KxCurvePoint *p = nullptr, *q = nullptr;
        for (KxCurvePoint* pt = First(&d->lists[i]); pt; pt = Next(pt)) {
            if (pt->x <= xc) {
                p = pt;
            } else {
                q = pt;
                break;
            }
        }
        if (p && q) out[i] = (q->y - p->y) / std::max(q->x - p->x, 1e-40);
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t EvalXYPoints(CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = reinterpret_cast<double*>(p2);
    const int64_t capacity = reinterpret_cast<intptr_t>(args);
    if (!out || !SubCurveOk(d, p1) || capacity <= 0) return 0;
    const int32_t m = int32_t(std::min<int64_t>(capacity, INT32_MAX));
    const int s = int(p1);
    if (!d->prepared && !Prepare(d)) return 0;
    if (d->flags & kFlagRotation) return RotationPolyline(d, s, out, m);
    const KxVECTOR4* e = d->eval[s];
    const int n = d->evalCount[s];
    if (!e || n <= 0) return 0;
    int32_t written = 0;
    auto put = [&](double x, double y) {
        out[3 * written] = x;
        out[3 * written + 1] = y;
        written++;
    };
    auto copy = [&](int count) {
        for (int i = 0; i < count && written < m; i++)
            put(e[i].x, e[i].y);
        return written;
    };
    switch (d->type) {
    case KxCURVTYPE_NURBS: {
        const double* k = d->knots[s];
        if (n <= 2 || !k || d->knotCount[s] != n + 4) return copy(n);
        const double a = int64_t(8) * n > m ? double(m) / (n + 1) : 8.0;
        for (int span = 3; span <= n - 1; span++)
            for (int b = 0; b < a && written < m; b++) {
                double x = k[span] + (k[span + 1] - k[span]) * b / a;
                KxVECTOR4 v{};
                KxNuEval(&v, e, k, x, span, 4, n);
                put(x, v.y);
            }
        if (written < m) {
            KxVECTOR4 v{};
            KxNuEval(&v, e, k, k[n], n - 1, 4, n);
            put(k[n], v.y);
        }
        return written;
    }
    case KxCURVTYPE_BOOLEAN: {
        const int c = std::min(n, (m - 1) / 2);
        if (c < 2) {
            put(e[0].x, e[0].y);
            return written;
        }
        for (int i = 0; i <= c - 2; i++) {
            put(e[i].x, e[i].y);
            put(e[i + 1].x, e[i].y);
        }
        put(e[c - 1].x, e[c - 1].y);
        return written;
    }
    case KxCURVTYPE_PNURBS:
    case KxCURVTYPE_BEZIER: {
        if (n <= 2) return copy(n);
        const int k = (n - 1) / 3;
        if (k == 0) return 0;
        const int q = std::clamp((m - 1) / k, 1, 16);
        const int64_t total = std::min<int64_t>(m, int64_t(k) * q + 1);
        for (int j = 0; j < k; j++)
            for (int i = 0; i < q; i++) {
                if (written >= total) return written;
                const KxVECTOR4* b = e + 3 * j;
                double x = b[0].x + (b[3].x - b[0].x) * i / q;
                put(x, BezierValue(b, x, 1));
            }
        if (written < total) put(e[3 * k].x, e[3 * k].y);
        return written;
    }
    default: return copy(n);
    }
}

} // namespace kxcurv
