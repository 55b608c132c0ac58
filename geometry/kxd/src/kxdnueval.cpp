// NURBS curves and meshes: spans, parameter maps, multiplicities, evaluation, derivatives and sampling.
#include <algorithm>

#include "kxdint.h"

using namespace kxd;

namespace {

bool CheckKnotShape(const double* knots, int order, int count, bool closed, int line) {
    static const KxVECTOR4 dummy{};
    return CheckCurve(&dummy, knots, order, count, closed, line);
}

// Rational derivatives 0..nd at t of the curve (points stride apart); span must be valid.
void CurveDerivs(const KxVECTOR4* points, int stride, const double* knots, double t, int span, int order,
                 int count, int nd, KxVECTOR* out) {
    double ders[(kMaxOrder + 1) * kMaxOrder];
    const int top = std::min(nd, kMaxOrder);
    DersBasisFuns(knots, span, t, order, top, ders);
    const bool rational = AllWeighted(points, span - order + 1, order, count, stride);
    KxVECTOR4 a[kMaxOrder + 1];
    for (int d = 0; d <= top; d++) {
        a[d] = {0, 0, 0, 0};
        for (int r = 0; r < order; r++) {
            const KxVECTOR4& p = points[int64_t((span - order + 1 + r) % count) * stride];
            a[d] = Add4(a[d], Scale4(rational ? ToHom(p) : p, ders[d * order + r]));
        }
    }
    for (int d = 0; d <= nd; d++)
        out[d] = {0, 0, 0};
    if (!rational || a[0].w == 0) {
        for (int d = 0; d <= top; d++)
            out[d] = Xyz(a[d]);
        return;
    }
    // C(k) = (A(k) - sum_{i=1..k} binom(k, i) w(i) C(k - i)) / w.
    for (int k = 0; k <= top; k++) {
        KxVECTOR v = Xyz(a[k]);
        double binom = 1;
        for (int i = 1; i <= k; i++) {
            binom = binom * (k - i + 1) / i;
            v = Sub(v, Scale(binom * a[i].w, out[k - i]));
        }
        out[k] = Scale(1.0 / a[0].w, v);
    }
}

// Span for a point sample at t: the given span when it is not empty, else the one holding t.
int SampleSpan(const double* knots, double t, int span, int order, int count, bool closed) {
    return knots[span] < knots[span + 1] ? span : FindSpan(knots, t, order, count, closed);
}

KxVECTOR EvalLocal(const KxVECTOR4* points, const double* knots, double t, int order, int count,
                   bool closed) {
    int span = FindSpan(knots, t, order, count, closed);
    return Xyz(EvalSpan(points, 1, knots, t, span, order, count));
}

int32_t Sample(KxVECTOR* out, const KxVECTOR4* points, const double* knots, int order, int count, bool closed,
               int steps, bool toEnd, int line) {
    if (!out) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: missing sample buffer");
        return 0;
    }
    if (!CheckCurve(points, knots, order, count, closed, line)) return 0;
    if (steps < 0) KXD_FAIL(0, "Geometry library: %d steps per span", steps);
    const int first = order - 1, spans = closed ? count : count - order + 1;
    if (int64_t(spans) * steps + 1 > INT32_MAX) KXD_FAIL(0, "Geometry library: %d steps per span", steps);
    int32_t written = 0;
    for (int j = 0; j < spans; j++) {
        const int s = first + j;
        const double t0 = knots[s], t1 = knots[s + 1];
        for (int i = 0; i < steps; i++) {
            double t = t0 + (t1 - t0) * i / steps;
            int span = SampleSpan(knots, t, s, order, count, closed);
            out[written++] = Xyz(EvalSpan(points, 1, knots, t, span, order, count));
        }
    }
    if (toEnd)
        out[written++] =
            EvalLocal(points, knots, knots[DomainEnd(count, order, closed)], order, count, closed);
    return written;
}

int32_t SampleRange(KxVECTOR* out, const KxVECTOR4* points, const double* knots, int order, int count,
                    bool closed, int steps, double min, double max, bool toEnd, int line) {
    if (!out) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: missing sample buffer");
        return 0;
    }
    if (!CheckCurve(points, knots, order, count, closed, line)) return 0;
    if (steps < 0) KXD_FAIL(0, "Geometry library: %d steps per span", steps);
    min = std::isfinite(min) ? std::clamp(min, 0.0, 1.0) : 0.0;
    max = std::isfinite(max) ? std::clamp(max, 0.0, 1.0) : 1.0;
    if (max < min) std::swap(min, max);
    const int64_t room = int64_t(closed ? count : count - order + 1) * steps;
    if (room + 1 > INT32_MAX) KXD_FAIL(0, "Geometry library: %d steps per span", steps);
    int64_t segs = room == 0 ? 0 : std::clamp<int64_t>(std::llround(double(room) * (max - min)), 1, room);
    int32_t written = 0;
    for (int64_t i = 0; i < segs + (toEnd ? 1 : 0); i++) {
        double g = segs ? min + (max - min) * double(i) / double(segs) : max;
        out[written++] =
            EvalLocal(points, knots, GlobalToLocal(knots, g, order, count, false), order, count, closed);
    }
    return written;
}

bool CheckMesh(const KxVECTOR4* points, const double* ku, const double* kv, int ou, int ov, int cu, int cv,
               bool closedU, bool closedV, int line) {
    return CheckCurve(points, ku, ou, cu, closedU, line) && CheckCurve(points, kv, ov, cv, closedV, line);
}

KxVECTOR4 EvalPatch(const KxVECTOR4* points, const double* ku, const double* kv, double u, double v, int su,
                    int sv, int ou, int ov, int cu, int cv) {
    double nu[kMaxOrder], nv[kMaxOrder];
    BasisFuns(ku, su, u, ou, nu);
    BasisFuns(kv, sv, v, ov, nv);
    bool rational = true;
    for (int r = 0; r < ov && rational; r++) {
        int row = (sv - ov + 1 + r) % cv;
        rational = AllWeighted(points + int64_t(row) * cu, su - ou + 1, ou, cu, 1);
    }
    KxVECTOR4 sum{0, 0, 0, 0};
    for (int r = 0; r < ov; r++) {
        const KxVECTOR4* row = points + int64_t((sv - ov + 1 + r) % cv) * cu;
        for (int c = 0; c < ou; c++) {
            const KxVECTOR4& p = row[(su - ou + 1 + c) % cu];
            sum = Add4(sum, Scale4(rational ? ToHom(p) : p, nu[c] * nv[r]));
        }
    }
    return rational ? FromHom(sum) : sum;
}

} // namespace

// ---- spans and parameters ----

KX_API int32_t KxNuFindInterval(const double* knots, double t, int32_t order, int32_t count, int32_t closed) {
    if (!CheckKnotShape(knots, order, count, closed != 0, __LINE__)) return 0;
    return FindSpan(knots, t, order, count, closed != 0);
}

KX_API int32_t KxNuGToL(const double* knots, double* t, int32_t order, int32_t count, int32_t closed) {
    if (!t) KXD_FAIL(0, "KxNuGToL: missing parameter");
    if (!CheckKnotShape(knots, order, count, closed != 0, __LINE__)) return 0;
    *t = GlobalToLocal(knots, *t, order, count, closed != 0);
    return FindSpan(knots, *t, order, count, closed != 0);
}

KX_API double KxNuGetLocalParam(double* t, const double* knots, int32_t order, int32_t count,
                                int32_t closed) {
    if (!t) KXD_FAIL(0.0, "KxNuGetLocalParam: missing parameter");
    if (!CheckKnotShape(knots, order, count, closed != 0, __LINE__)) return *t;
    *t = GlobalToLocal(knots, *t, order, count, closed != 0);
    return *t;
}

KX_API double KxNuLToG(const double* knots, double t, int32_t order, int32_t count, int32_t closed) {
    if (!CheckKnotShape(knots, order, count, closed != 0, __LINE__)) return 0;
    double a = knots[order - 1], b = knots[DomainEnd(count, order, closed != 0)];
    return b != a ? (t - a) / (b - a) : 0.0;
}

KX_API int32_t KxNuGetMultiplicity(const double* knots, double t, int32_t order, int32_t count,
                                   int32_t closed) {
    if (!CheckKnotShape(knots, order, count, closed != 0, __LINE__)) return 0;
    const int64_t len = KnotCount(count, order, closed != 0);
    int32_t m = 0;
    for (int64_t i = 0; i < len; i++)
        if (KnotsEqual(knots[i], t)) m++;
    return m;
}

KX_API int32_t KxNuFindBreakPoint(const double* knots, int32_t from, int32_t order, int32_t count,
                                  int32_t closed) {
    if (!CheckKnotShape(knots, order, count, closed != 0, __LINE__)) return 0;
    if (order < 2) return 0;
    const int64_t len = KnotCount(count, order, closed != 0);
    const int end = DomainEnd(count, order, closed != 0);
    for (int j = std::max(from, order); j < end; j++) {
        if (KnotsEqual(knots[j - 1], knots[j])) continue; // not the start of a run
        int run = 1;
        while (j + run < len && KnotsEqual(knots[j], knots[j + run]))
            run++;
        if (run >= order - 1) return j;
    }
    return 0;
}

KX_API KxVECTOR* KxNuClampEvalSpace(KxVECTOR* point, int32_t closedU, int32_t closedV) {
    if (!point) KXD_FAIL(point, "KxNuClampEvalSpace: missing point");
    auto fold = [](double x, bool closed) {
        if (!std::isfinite(x)) return 0.0;
        if (x >= 0 && x <= 1) return x;
        return closed ? x - std::floor(x) : std::clamp(x, 0.0, 1.0);
    };
    point->x = fold(point->x, closedU != 0);
    point->y = fold(point->y, closedV != 0);
    return point;
}

// ---- evaluation ----

KX_API int32_t KxNuEval(KxVECTOR4* result, const KxVECTOR4* points, const double* knots, double t,
                        int32_t span, int32_t order, int32_t count) {
    if (!result) KXD_FAIL(0, "KxNuEval: missing result");
    if (!CheckCurve(points, knots, order, count, true, __LINE__)) return 0;
    span = SafeSpan(knots, t, span, order, count, true);
    *result = EvalSpan(points, 1, knots, t, span, order, count);
    return 1;
}

KX_API int32_t KxNuEval4D(KxVECTOR4* result, const KxVECTOR4* points, const double* knots, double t,
                          int32_t span, int32_t order) {
    if (!result) KXD_FAIL(0, "KxNuEval4D: missing result");
    if (!CheckCurve(points, knots, order, order, false, __LINE__)) return 0;
    span = std::max<int32_t>(span, order - 1);
    *result = EvalSpanPlain(points, 1, knots, t, span, order, span + 1);
    return 1;
}

KX_API int32_t KxNuDerive(KxVECTOR* result, const KxVECTOR4* points, const double* knots, double t,
                          int32_t span, int32_t order, int32_t count, int32_t deriv) {
    if (!result) KXD_FAIL(0, "KxNuDerive: missing result");
    if (!CheckCurve(points, knots, order, count, true, __LINE__)) return 0;
    if (deriv < 1 || deriv > kMaxOrder) KXD_FAIL(0, "KxNuDerive: derivative %d", deriv);
    span = SafeSpan(knots, t, span, order, count, true);
    KxVECTOR d[kMaxOrder + 1];
    CurveDerivs(points, 1, knots, t, span, order, count, deriv, d);
    *result = d[deriv];
    return 1;
}

KX_API int32_t KxNuEvalG(KxVECTOR4* result, const KxVECTOR4* points, const double* knots, double t,
                         int32_t order, int32_t count, int32_t closed) {
    if (!result) KXD_FAIL(0, "KxNuEvalG: missing result");
    if (!CheckCurve(points, knots, order, count, closed != 0, __LINE__)) return 0;
    double x = GlobalToLocal(knots, t, order, count, closed != 0);
    *result = EvalSpan(points, 1, knots, x, FindSpan(knots, x, order, count, closed != 0), order, count);
    return 1;
}

KX_API int32_t KxNuDeriveG(KxVECTOR* result, const KxVECTOR4* points, const double* knots, double t,
                           int32_t order, int32_t count, int32_t closed, int32_t deriv) {
    if (!result) KXD_FAIL(0, "KxNuDeriveG: missing result");
    if (!CheckCurve(points, knots, order, count, closed != 0, __LINE__)) return 0;
    if (deriv < 1 || deriv > kMaxOrder) KXD_FAIL(0, "KxNuDeriveG: derivative %d", deriv);
    const bool c = closed != 0;
    double x = GlobalToLocal(knots, t, order, count, c);
    KxVECTOR d[kMaxOrder + 1];
    CurveDerivs(points, 1, knots, x, FindSpan(knots, x, order, count, c), order, count, deriv, d);
    const double len = knots[DomainEnd(count, order, c)] - knots[order - 1];
    *result = Scale(std::pow(len, deriv), d[deriv]);
    return 1;
}

KX_API int32_t KxNuEvalCurve3D(KxVECTOR* out, const KxVECTOR4* points, const double* knots, int32_t order,
                               int32_t count, int32_t closed, int32_t steps) {
    return Sample(out, points, knots, order, count, closed != 0, steps, false, __LINE__);
}

KX_API int32_t KxNuEvalCurve3DToEnd(KxVECTOR* out, const KxVECTOR4* points, const double* knots,
                                    int32_t order, int32_t count, int32_t closed, int32_t steps) {
    return Sample(out, points, knots, order, count, closed != 0, steps, true, __LINE__);
}

KX_API int32_t KxNuEvalCurve3DMinMax(KxVECTOR* out, const KxVECTOR4* points, const double* knots,
                                     int32_t order, int32_t count, int32_t closed, int32_t steps, double min,
                                     double max) {
    return SampleRange(out, points, knots, order, count, closed != 0, steps, min, max, false, __LINE__);
}

KX_API int32_t KxNuEvalCurve3DToEndMinMax(KxVECTOR* out, const KxVECTOR4* points, const double* knots,
                                          int32_t order, int32_t count, int32_t closed, int32_t steps,
                                          double min, double max) {
    return SampleRange(out, points, knots, order, count, closed != 0, steps, min, max, true, __LINE__);
}

KX_API int32_t KxNuEvalMesh(KxVECTOR4* result, const KxVECTOR4* points, const double* knotsU,
                            const double* knotsV, double u, double v, int32_t spanU, int32_t spanV,
                            int32_t orderU, int32_t orderV, int32_t countU, int32_t countV) {
    if (!result) KXD_FAIL(0, "KxNuEvalMesh: missing result");
    if (!CheckMesh(points, knotsU, knotsV, orderU, orderV, countU, countV, true, true, __LINE__)) return 0;
    spanU = SafeSpan(knotsU, u, spanU, orderU, countU, true);
    spanV = SafeSpan(knotsV, v, spanV, orderV, countV, true);
    *result = EvalPatch(points, knotsU, knotsV, u, v, spanU, spanV, orderU, orderV, countU, countV);
    return 1;
}

KX_API int32_t KxNuEvalMeshG(KxVECTOR4* result, const KxVECTOR4* points, const double* knotsU,
                             const double* knotsV, int32_t orderU, int32_t orderV, int32_t countU,
                             int32_t countV, double u, double v, int32_t closedU, int32_t closedV) {
    if (!result) KXD_FAIL(0, "KxNuEvalMeshG: missing result");
    const bool cu = closedU != 0, cv = closedV != 0;
    if (!CheckMesh(points, knotsU, knotsV, orderU, orderV, countU, countV, cu, cv, __LINE__)) return 0;
    double x = GlobalToLocal(knotsU, u, orderU, countU, cu), y = GlobalToLocal(knotsV, v, orderV, countV, cv);
    int su = FindSpan(knotsU, x, orderU, countU, cu), sv = FindSpan(knotsV, y, orderV, countV, cv);
    *result = EvalPatch(points, knotsU, knotsV, x, y, su, sv, orderU, orderV, countU, countV);
    return 1;
}
