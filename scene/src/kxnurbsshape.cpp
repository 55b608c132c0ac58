// kxnurbs: operations on the curve as a whole: breaking, Bezier form, cutting, reversing, opening, a new
// start, simplifying, taking over another curve's knots and making curves compatible.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxlevelids.h"
#include "kx/kxmath.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kxnurbsint.h"
#include "kxshapeint.h"

namespace {

inline int64_t nushPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

int32_t nushInt(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

bool nushUsable(const KxNurbsData* d) {
    return d->points && d->knots && d->count >= 2 && d->order >= 2;
}

void nushDone(void* obj) {
    KxShapeInvalidate(obj);
    KxNurbsNotify(obj, KxNUA_Points);
}

// Inserts the knot t (local when local is set) until its multiplicity reaches order - 1.
bool nushRaiseMultiplicity(void* obj, KxNurbsData* d, double t, bool local) {
    int32_t closed = KxNurbsClosed(d) ? 1 : 0;
    for (int32_t guard = 0; guard < KxNURBS_MAXORDER; guard++) {
        double x = t;
        if (!local) KxNuGToL(d->knots, &x, d->order, d->count, closed);
        if (KxNuGetMultiplicity(d->knots, x, d->order, d->count, closed) >= d->order - 1) return true;
        int32_t before = d->count;
        double arg = t;
        if (!KxSendMsgA3(obj, KxNUM_INSERTKNOT, local ? 1 : 0, 0, &arg) || d->count == before) return false;
    }
    return false;
}

int64_t nushBreak(void* obj, KxNurbsData* d) {
    if (!d->selection || !d->points || !d->knots) return 0;
    if (d->order > d->count) KxSetAttrs(obj, KxNUA_Order, d->count, KxTAG_END);
    int32_t n = d->count, k = d->order;
    if (n < k || n < 2) return 0;
    if (KxNurbsClosed(d)) {
        int32_t first = -1;
        for (int32_t i = 0; i < n && first < 0; i++)
            if (d->selection[i]) first = i;
        if (first >= 0) {
            d->selection[first] = 0;
            std::vector<KxVECTOR4> pts(static_cast<size_t>(n));
            auto* sel = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), KxMEMF_CLEAR));
            if (!sel) return 0;
            for (int32_t i = 0; i < n; i++) {
                pts[size_t(i)] = d->points[(first + i) % n];
                sel[i] = d->selection[(first + i) % n];
            }
            if (!KxNurbsResize(d, n, k, false)) {
                KxFreeMem(sel);
                return 0;
            }
            memcpy(d->points, pts.data(), size_t(n) * sizeof(KxVECTOR4));
            d->selection = sel;
            KxPaEndsMultiple(d->knots, nullptr, k, n, 0);
        }
    }
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    KxMATRIX* matrix = nullptr;
    KxGetAttrs(obj, KxPRIMA_Matrix, &matrix, KxTAG_END);
    int32_t e = 0;
    for (int32_t i = 1; i <= n - 2; i++) {
        if (!d->selection || !d->selection[i]) continue;
        int32_t f = i - e + 1;
        int32_t order = std::min(k, f);
        void* piece = KxObjectCreate(KxCLID_NURBS, KxNUA_Points, d->points + e, KxNUA_Count, f, KxNUA_Order,
                                     order, KxNUA_Knots, d->knots + e, KxTAG_END);
        if (!piece) continue;
        if (KxNurbsData* pd = KxNurbsDataOf(piece); pd && pd->knots)
            KxPaEndsMultiple(pd->knots, nullptr, pd->order, pd->count, 0);
        if (matrix) KxSetAttrs(piece, KxPRIMA_Matrix, matrix, KxTAG_END);
        if (!parent || !KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, piece)) KxObjectDelete(piece);
        e = i;
    }
    if (e > 0) {
        if (!d->selection) d->selection = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), KxMEMF_CLEAR));
        if (!d->selection) return 0;
        for (int32_t i = 0; i < n; i++)
            d->selection[i] = i < e ? 1 : 0;
        d->selectedHandle = -1;
        KxSendMsgA3(obj, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr);
        if (d->knots && d->count >= d->order) KxPaMakeHeadMultiple(d->knots, d->order, d->count);
    }
    nushDone(obj);
    return 1;
}

int64_t nushToBezier(void* obj, KxNurbsData* d) {
    if (d->parametrization == 3) return 1;
    if (!nushUsable(d) || d->order > d->count) return 0;
    int32_t n = d->count, k = d->order;
    bool closed = KxNurbsClosed(d);
    int64_t spans = closed ? n : n - k + 1;
    int64_t room = k + spans * (k - 1) + (closed ? 0 : 1);
    auto* result = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(room) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
    if (!result) return 0;
    int32_t c = KxNuToBezierOpt(result, d->points, d->knots, n, k, closed, 1, 1);
    if (c <= 0 || c > room) {
        KxFreeMem(result);
        return 0;
    }
    KxNurbsFreeArrays(d);
    if (KxNurbsResize(d, c, k, closed)) memcpy(d->points, result, size_t(c) * sizeof(KxVECTOR4));
    KxFreeMem(result);
    d->flags &= uint8_t(~KxNURBSF_FREEENDS);
    d->parametrization = 3;
    KxNurbsRebuildKnots(d);
    nushDone(obj);
    return 1;
}

int64_t nushCut(void* obj, KxNurbsData* d, bool head, const double* arg) {
    if (!arg || !nushUsable(d)) return 0;
    if (d->order > d->count) KxSetAttrs(obj, KxNUA_Order, d->count, KxTAG_END);
    if (KxNurbsClosed(d)) return 0;
    int32_t k = d->order;
    double x = *arg;
    KxNuGToL(d->knots, &x, k, d->count, 0);
    // Nothing lies before the domain's start or after its end.
    if (!(x > d->knots[k - 1]) || !(x < d->knots[d->count])) return 0;
    nushRaiseMultiplicity(obj, d, *arg, false);
    int32_t n = d->count;
    int32_t j = KxNuFindInterval(d->knots, x, k, n, 0);
    int32_t h = head ? n + k - j - 1 : j - k + 2;
    int32_t from = head ? n - h : 0;
    if (h >= 1 && h <= n && from >= 0) {
        auto* knots = static_cast<double*>(KxAllocMem(uint64_t(h + k) * sizeof(double), KxMEMF_CLEAR));
        auto* points = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(h) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
        auto* work = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(h) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
        if (knots && points && work) {
            memcpy(knots, d->knots + from, size_t(h + k) * sizeof(double));
            memcpy(points, d->points + from, size_t(h) * sizeof(KxVECTOR4));
            KxFreeMem(d->knots), KxFreeMem(d->points), KxFreeMem(d->work), KxFreeMem(d->selection);
            d->knots = knots, d->points = points, d->work = work, d->selection = nullptr;
            d->selectedHandle = -1;
            d->count = h;
            d->knotCount = h + k;
            d->parametrization = 4;
        } else {
            KxFreeMem(knots), KxFreeMem(points), KxFreeMem(work);
        }
    }
    nushDone(obj);
    return 1;
}

int64_t nushSwap(void* obj, KxNurbsData* d) {
    if (d->points && d->count > 0) KxNuSwapCtrlPoints(d->points, d->count, 1);
    if (d->knots && d->count > 0)
        KxPaSwapDir(d->knots, std::min<int32_t>(d->count, d->order), d->count, KxNurbsClosed(d));
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxNurbsNotify(obj, KxNUA_Points);
    return 1;
}

int64_t nushInsertKnotArray(void* obj, KxNurbsData* d, int64_t m, const double* g) {
    if (!g || !nushUsable(d)) return 1;
    int32_t k = d->order;
    if (m < 2 * int64_t(k) || m > (int64_t(1) << 24)) return 1;
    double gStart = g[k - 1], gEnd = g[m - k];
    if (!(gEnd > gStart)) return 1;
    bool inserted = false;
    for (int64_t i = k - 1; i <= m - k - 1; i++) {
        int32_t closed = KxNurbsClosed(d) ? 1 : 0;
        double kStart = d->knots[k - 1];
        double kEnd = d->knots[closed ? d->count + k - 1 : d->count];
        double u = kStart + (g[i] - gStart) * (kEnd - kStart) / (gEnd - gStart);
        int32_t r = 1;
        while (r < k - 1 && i + r < m && std::fabs(g[i + r] - g[i]) < 1e-4)
            r++;
        // How often u is a knot already, wherever it lies: a curve whose knots run ahead of the other's
        // would otherwise take the same value again.
        int32_t q = 0;
        for (int32_t j = 0; j < d->knotCount; j++)
            if (std::fabs(d->knots[j] - u) < 1e-4) q++;
        for (int32_t t = q; t < r; t++) {
            double arg = u;
            int32_t before = d->count;
            if (!KxSendMsgA3(obj, KxNUM_INSERTKNOT, 1, 0, &arg) || d->count == before) break;
            inserted = true;
        }
    }
    if (inserted) d->parametrization = 4;
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, 18, 0);
    return 1;
}

int64_t nushUnify(KxMsgArgs args) {
    auto* curves = static_cast<void* const*>(args);
    if (!curves) return 0;
    int32_t n = 0;
    while (curves[n])
        if (!KxNurbsDataOf(curves[n++])) return 0; // only real curves carry the record the steps below use
    if (n == 0) return 1;
    int32_t firstClosed = 0;
    KxGetAttrs(curves[0], KxNUA_Closed, &firstClosed, KxTAG_END);
    for (int32_t i = 1; i < n; i++) {
        int32_t closed = 0;
        KxGetAttrs(curves[i], KxNUA_Closed, &closed, KxTAG_END);
        if ((closed != 0) != (firstClosed != 0)) {
            for (int32_t j = 0; j < n; j++)
                KxSendMsgA3(curves[j], KxNUM_OPEN, 0, 0, nullptr);
            break;
        }
    }
    int32_t a = 2;
    for (int32_t i = 0; i < n; i++)
        a = std::max(a, nushInt(curves[i], KxNUA_Order));
    for (int32_t i = 0; i < n; i++) {
        for (int32_t o = nushInt(curves[i], KxNUA_Order); o < a; o++)
            if (!KxSendMsgA3(curves[i], KxNUM_ELEVATEDEGREE, 0, 0, nullptr)) return 0;
        // Elevation answers non-zero without raising a curve that cannot go higher.
        if (nushInt(curves[i], KxNUA_Order) != a) return 0;
    }
    for (int32_t j = 0; j < n; j++)
        for (int32_t k = 0; k < n; k++) {
            if (k == j) continue;
            double* knots = nullptr;
            int32_t knotCount = 0;
            KxGetAttrs(curves[j], KxNUA_Knots, &knots, KxNUA_KnotCount, &knotCount, KxTAG_END);
            if (knots && knotCount > 0) KxSendMsgA3(curves[k], KxNUM_INSERTKNOTARRAY, knotCount, 0, knots);
        }
    return 1;
}

// After the domain ends reached multiplicity order - 1, the points before and after them no longer shape
// the curve: drop them, so that the curve is clamped like any open one.
void nushDropFreeEnds(KxNurbsData* d, double start, double end) {
    int32_t kc = d->knotCount, n = d->count;
    int32_t f = 0, l = kc - 1;
    while (f < kc && d->knots[f] != start)
        f++;
    while (l >= 0 && d->knots[l] != end)
        l--;
    int32_t head = std::max(f - 1, 0), tail = std::max(kc - 2 - l, 0);
    int32_t m = n - head - tail;
    if (f >= kc || l < 0 || m < d->order) return;
    memmove(d->knots, d->knots + head, size_t(kc - head - tail) * sizeof(double));
    memmove(d->points, d->points + head, size_t(m) * sizeof(KxVECTOR4));
    if (!KxNurbsResize(d, m, d->order, false)) return;
    d->knots[0] = start;
    d->knots[d->knotCount - 1] = end;
}

int64_t nushOpen(void* obj, KxNurbsData* d) {
    if (!KxNurbsClosed(d) || !nushUsable(d) || d->order > d->count) return 0;
    int32_t n = d->count, k = d->order;
    if (!KxNurbsResize(d, n + k - 1, k, false)) return 0;
    for (int32_t i = 0; i < k - 1; i++)
        d->points[n + i] = d->points[i];
    d->parametrization = 4;
    double start = d->knots[k - 1];
    nushRaiseMultiplicity(obj, d, start, true);
    double end = d->knots[d->count];
    nushRaiseMultiplicity(obj, d, end, true);
    nushDropFreeEnds(d, start, end);
    KxShapeInvalidate(obj);
    KxNurbsNotify(obj, KxNUA_Points);
    return 1;
}

int64_t nushSetStart(void* obj, KxNurbsData* d, const double* arg) {
    if (!arg || !KxNurbsClosed(d) || !nushUsable(d) || d->order > d->count) return 0;
    int32_t k = d->order;
    double x = KxNurbsMapParam(d, *arg);
    KxNuGetLocalParam(&x, d->knots, k, d->count, 1);
    if (KxNuGetMultiplicity(d->knots, x, std::min<int32_t>(k, d->count), d->count, 1) == 0) {
        d->parametrization = 4;
        double t = x;
        int32_t before = d->count;
        if (!KxSendMsgA3(obj, KxNUM_INSERTKNOT, 1, 0, &t) || d->count == before) return 0;
    }
    int32_t n = d->count, kc = d->knotCount;
    int32_t j = KxNuFindInterval(d->knots, x, k, n, 1);
    int32_t s = j + 1 - k;
    if (s < 0 || s >= kc || kc < n + 2 * k - 1) return 0;
    std::vector<KxVECTOR4> pts(static_cast<size_t>(n));
    std::vector<double> w(static_cast<size_t>(kc));
    for (int32_t t = 0; t < n; t++)
        pts[size_t(t)] = d->points[((s + t) % n + n) % n];
    // The knot intervals of a closed curve repeat with period n: take each from the domain.
    auto interval = [&](int32_t m) {
        int32_t r = ((m - (k - 1)) % n + n) % n + (k - 1);
        return d->knots[r + 1] - d->knots[r];
    };
    w[0] = d->knots[s];
    for (int32_t i = 1; i < kc; i++)
        w[size_t(i)] = w[size_t(i - 1)] + interval(s + i - 1);
    memcpy(d->points, pts.data(), size_t(n) * sizeof(KxVECTOR4));
    memcpy(d->knots, w.data(), size_t(kc) * sizeof(double));
    KxPaUpdatePeriodicKnots(d->knots, k, n);
    d->parametrization = 4;
    KxShapeInvalidate(obj);
    KxNurbsNotify(obj, KxNUA_Points);
    return 1;
}

KxVECTOR nushEvalAt(const KxNurbsData* d, double t) {
    KxVECTOR4 r{0, 0, 0, 1};
    int32_t span = KxNuFindInterval(d->knots, t, d->order, d->count, KxNurbsClosed(d));
    KxNuEval(&r, d->points, d->knots, t, span, d->order, d->count);
    return KxVECTOR{r.x, r.y, r.z};
}

int64_t nushSimplify(void* obj, KxNurbsData* d) {
    KxSendMsgA3(obj, KxPRIMM_UNSELECTALLHANDLES, 0, 0, KxArgWord(0));
    if (nushUsable(d) && d->order <= d->count) {
        int32_t n = d->count, k = d->order;
        for (int32_t i = 0; i < n - 3 && i + k + 1 < d->knotCount;) {
            KxVECTOR q0 = nushEvalAt(d, d->knots[i + k - 1]);
            KxVECTOR q1 = nushEvalAt(d, d->knots[i + k]);
            KxVECTOR q2 = nushEvalAt(d, d->knots[i + k + 1]);
            double s = std::max(std::hypot(q1.x - q0.x, q1.y - q0.y, q1.z - q0.z),
                                std::hypot(q2.x - q0.x, q2.y - q0.y, q2.z - q0.z));
            if (KxDistToInfiniteLine(&q0, &q2, &q1, nullptr, nullptr) > 0.1 * s) {
                i++;
            } else {
                KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, i + 1, 0, KxArgWord(0));
                i += 2;
            }
        }
    }
    KxSendMsgA3(obj, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr);
    return 1;
}

} // namespace

int64_t KxNurbsShapeMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t, KxMsgArgs args,
                            bool* handled) {
    *handled = true;
    if (method == KxNUCM_UNIFY) return nushUnify(args);
    auto* d = static_cast<KxNurbsData*>(KxInstData(cl, obj));
    switch (method) {
    case KxNUM_BREAK: return nushBreak(obj, d);
    case KxNUM_TOBEZIER: return nushToBezier(obj, d);
    case KxNUM_CUTHEAD: return nushCut(obj, d, true, static_cast<const double*>(args));
    case KxNUM_CUTTAIL: return nushCut(obj, d, false, static_cast<const double*>(args));
    case KxNUM_SWAPDIRECTION: return nushSwap(obj, d);
    case KxNUM_INSERTKNOTARRAY: return nushInsertKnotArray(obj, d, p1, static_cast<const double*>(args));
    case KxNUM_OPEN: return nushOpen(obj, d);
    case KxNUM_SETSTART: return nushSetStart(obj, d, static_cast<const double*>(args));
    case KxNUM_SIMPLIFY: return nushSimplify(obj, d);
    default: *handled = false; return 0;
    }
}
