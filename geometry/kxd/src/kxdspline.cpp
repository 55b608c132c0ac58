// Spline core shared by the knot, evaluation and construction routines: spans, basis functions,
// span evaluation and knot-vector ends.
#include <algorithm>

#include "kxdint.h"

namespace kxd {

bool CheckCurve(const void* points, const double* knots, int order, int count, bool closed, int line) {
    if (!points || !knots) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: missing points or knots");
        return false;
    }
    if (order < 1 || order > kMaxOrder) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: order %d outside 1 to %d", order, kMaxOrder);
        return false;
    }
    if (count < 1 || (!closed && count < order)) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: %d control points do not make a curve of order %d", count, order);
        return false;
    }
    return true;
}

bool KnotsEqual(double a, double b) {
    return std::fabs(a - b) <= 1e-10 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

int FindSpan(const double* knots, double t, int order, int count, bool closed) {
    int lo = order - 1, hi = LastSpan(count, order, closed);
    if (hi <= lo) return lo;
    if (t >= knots[hi + 1]) {
        for (int s = hi; s >= lo; s--)
            if (knots[s] < knots[s + 1]) return s;
        return hi;
    }
    if (t < knots[lo]) {
        for (int s = lo; s <= hi; s++)
            if (knots[s] < knots[s + 1]) return s;
        return lo;
    }
    // knots[lo] <= t < knots[hi + 1]: the last span whose start is not above t.
    while (hi > lo) {
        int mid = lo + (hi - lo + 1) / 2;
        if (t >= knots[mid])
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int SafeSpan(const double* knots, double t, int span, int order, int count, bool closed) {
    int lo = order - 1, hi = LastSpan(count, order, closed);
    span = std::clamp(span, lo, std::max(lo, hi));
    // A span past an open vector's domain end: search again among the open spans when t allows it.
    if (span >= count && count - 1 >= lo && t <= knots[count]) span = FindSpan(knots, t, order, count, false);
    return span;
}

void BasisFuns(const double* knots, int span, double t, int order, double* n) {
    double left[kMaxOrder], right[kMaxOrder];
    n[0] = 1.0;
    for (int j = 1; j < order; j++) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; r++) {
            double denom = right[r + 1] + left[j - r];
            double temp = denom != 0 ? n[r] / denom : 0.0;
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
}

void DersBasisFuns(const double* knots, int span, double t, int order, int nd, double* ders) {
    const int p = order - 1;
    double ndu[kMaxOrder][kMaxOrder], a[2][kMaxOrder], left[kMaxOrder], right[kMaxOrder];
    auto div = [](double x, double y) { return y != 0 ? x / y : 0.0; };
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; j++) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; r++) {
            ndu[j][r] = right[r + 1] + left[j - r];
            double temp = div(ndu[r][j - 1], ndu[j][r]);
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int d = 0; d <= nd; d++)
        for (int j = 0; j <= p; j++)
            ders[d * order + j] = 0.0;
    for (int j = 0; j <= p; j++)
        ders[j] = ndu[j][p];
    const int top = std::min(nd, p);
    for (int r = 0; r <= p; r++) {
        int s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= top; k++) {
            double d = 0.0;
            int rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = div(a[s1][0], ndu[pk + 1][rk]);
                d = a[s2][0] * ndu[rk][pk];
            }
            int j1 = rk >= -1 ? 1 : -rk;
            int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; j++) {
                a[s2][j] = div(a[s1][j] - a[s1][j - 1], ndu[pk + 1][rk + j]);
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = div(-a[s1][k - 1], ndu[pk + 1][r]);
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k * order + r] = d;
            std::swap(s1, s2);
        }
    }
    double f = p;
    for (int k = 1; k <= top; k++) {
        for (int j = 0; j <= p; j++)
            ders[k * order + j] *= f;
        f *= (p - k);
    }
}

bool AllWeighted(const KxVECTOR4* points, int first, int count, int total, int stride) {
    for (int i = 0; i < count; i++)
        if (points[int64_t((first + i) % total) * stride].w == 0) return false;
    return true;
}

namespace {
KxVECTOR4 EvalSum(const KxVECTOR4* points, int stride, const double* knots, double t, int span, int order,
                  int count, bool rational) {
    double n[kMaxOrder];
    BasisFuns(knots, span, t, order, n);
    KxVECTOR4 sum{0, 0, 0, 0};
    for (int r = 0; r < order; r++) {
        const KxVECTOR4& p = points[int64_t((span - order + 1 + r) % count) * stride];
        sum = Add4(sum, Scale4(rational ? ToHom(p) : p, n[r]));
    }
    return rational ? FromHom(sum) : sum;
}
} // namespace

KxVECTOR4 EvalSpan(const KxVECTOR4* points, int stride, const double* knots, double t, int span, int order,
                   int count) {
    bool rational = AllWeighted(points, span - order + 1, order, count, stride);
    return EvalSum(points, stride, knots, t, span, order, count, rational);
}

KxVECTOR4 EvalSpanPlain(const KxVECTOR4* points, int stride, const double* knots, double t, int span,
                        int order, int count) {
    return EvalSum(points, stride, knots, t, span, order, count, false);
}

double GlobalToLocal(const double* knots, double g, int order, int count, bool closed) {
    if (closed && (g < 0 || g > 1)) g -= std::floor(g);
    double a = knots[order - 1], b = knots[DomainEnd(count, order, closed)];
    return a + g * (b - a);
}

void MakeMonotone(double* knots, int64_t n) {
    if (n <= 0) return;
    if (!std::isfinite(knots[0])) knots[0] = 0;
    for (int64_t i = 1; i < n; i++)
        if (!(knots[i] >= knots[i - 1]) || !std::isfinite(knots[i])) knots[i] = knots[i - 1];
}

void ExtendEnds(double* knots, int order, int count, bool closed) {
    const int64_t len = KnotCount(count, order, closed);
    const int a = order - 1, e = DomainEnd(count, order, closed);
    const int spans = e - a;
    if (spans <= 0) {
        MakeMonotone(knots, len);
        return;
    }
    auto interval = [&](int j) { return knots[a + j + 1] - knots[a + j]; };
    if (closed) {
        for (int64_t i = e + 1; i < len; i++)
            knots[i] = knots[i - 1] + interval(int((i - 1 - a) % count));
        for (int i = a - 1; i >= 0; i--)
            knots[i] = knots[i + 1] - interval(((i - a) % count + count) % count);
        return;
    }
    double mean = (knots[e] - knots[a]) / spans;
    if (!(mean > 0)) mean = 1.0;
    double head = interval(0), tail = interval(spans - 1);
    if (!(head > 0)) head = mean;
    if (!(tail > 0)) tail = mean;
    for (int i = a - 1; i >= 0; i--)
        knots[i] = knots[i + 1] - head;
    for (int64_t i = e + 1; i < len; i++)
        knots[i] = knots[i - 1] + tail;
}

} // namespace kxd
