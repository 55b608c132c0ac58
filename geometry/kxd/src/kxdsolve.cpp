// Linear systems of the interpolation and fitting routines: dense and banded LU with partial
// pivoting, and cyclic banded systems through a Schur complement on their last unknowns.
#include <algorithm>

#include "kxdint.h"

namespace kxd {
namespace {

constexpr int kDenseLimit = 96;

// a: n x n row-major, rhs: n x nrhs; both destroyed, the solution left in rhs.
bool SolveDense(int n, double* a, double* rhs, int nrhs, double tiny) {
    for (int j = 0; j < n; j++) {
        int p = j;
        for (int r = j + 1; r < n; r++)
            if (std::fabs(a[int64_t(r) * n + j]) > std::fabs(a[int64_t(p) * n + j])) p = r;
        if (!(std::fabs(a[int64_t(p) * n + j]) > tiny)) return false;
        if (p != j) {
            for (int c = 0; c < n; c++)
                std::swap(a[int64_t(p) * n + c], a[int64_t(j) * n + c]);
            for (int c = 0; c < nrhs; c++)
                std::swap(rhs[int64_t(p) * nrhs + c], rhs[int64_t(j) * nrhs + c]);
        }
        double piv = a[int64_t(j) * n + j];
        for (int r = j + 1; r < n; r++) {
            double f = a[int64_t(r) * n + j] / piv;
            if (f == 0) continue;
            for (int c = j; c < n; c++)
                a[int64_t(r) * n + c] -= f * a[int64_t(j) * n + c];
            for (int c = 0; c < nrhs; c++)
                rhs[int64_t(r) * nrhs + c] -= f * rhs[int64_t(j) * nrhs + c];
        }
    }
    for (int i = n - 1; i >= 0; i--)
        for (int c = 0; c < nrhs; c++) {
            double s = rhs[int64_t(i) * nrhs + c];
            for (int k = i + 1; k < n; k++)
                s -= a[int64_t(i) * n + k] * rhs[int64_t(k) * nrhs + c];
            rhs[int64_t(i) * nrhs + c] = s / a[int64_t(i) * n + i];
        }
    return true;
}

// Band storage: row i holds the columns i - kl .. i + kl + ku (room for the pivoting fill).
struct Band {
    int n, kl, ku, w;
    double* d;
    double& at(int i, int j) { return d[int64_t(i) * w + (j - i + kl)]; }
};

bool SolveBanded(Band& b, double* rhs, int nrhs, double tiny) {
    const int n = b.n, reach = b.kl + b.ku;
    for (int j = 0; j < n; j++) {
        int last = std::min(n - 1, j + b.kl), right = std::min(n - 1, j + reach);
        int p = j;
        for (int r = j + 1; r <= last; r++)
            if (std::fabs(b.at(r, j)) > std::fabs(b.at(p, j))) p = r;
        if (!(std::fabs(b.at(p, j)) > tiny)) return false;
        if (p != j) {
            for (int c = j; c <= right; c++)
                std::swap(b.at(p, c), b.at(j, c));
            for (int c = 0; c < nrhs; c++)
                std::swap(rhs[int64_t(p) * nrhs + c], rhs[int64_t(j) * nrhs + c]);
        }
        double piv = b.at(j, j);
        for (int r = j + 1; r <= last; r++) {
            double f = b.at(r, j) / piv;
            if (f == 0) continue;
            for (int c = j; c <= right; c++)
                b.at(r, c) -= f * b.at(j, c);
            for (int c = 0; c < nrhs; c++)
                rhs[int64_t(r) * nrhs + c] -= f * rhs[int64_t(j) * nrhs + c];
        }
    }
    for (int i = n - 1; i >= 0; i--) {
        int right = std::min(n - 1, i + reach);
        for (int c = 0; c < nrhs; c++) {
            double s = rhs[int64_t(i) * nrhs + c];
            for (int k = i + 1; k <= right; k++)
                s -= b.at(i, k) * rhs[int64_t(k) * nrhs + c];
            rhs[int64_t(i) * nrhs + c] = s / b.at(i, i);
        }
    }
    return true;
}

} // namespace

// The solver proper; SolveSparse first centres a cyclic band on the diagonal.
static bool SolveCore(int n, const SparseRow* rows, double* rhs, int nrhs) {
    double scale = 0;
    int bw = 0;
    bool wraps = false;
    for (int i = 0; i < n; i++)
        for (int e = 0; e < rows[i].count; e++) {
            scale = std::max(scale, std::fabs(rows[i].val[e]));
            int d = std::abs(rows[i].col[e] - i);
            if (d > n - d) wraps = true;
            bw = std::max(bw, std::min(d, n - d));
        }
    const double tiny = 1e-13 * (scale > 0 ? scale : 1.0);

    if (n <= kDenseLimit || 2 * bw + 2 >= n) {
        Buf<double> a(int64_t(n) * n);
        if (!a) return false;
        for (int i = 0; i < n; i++)
            for (int e = 0; e < rows[i].count; e++)
                a[int64_t(i) * n + rows[i].col[e]] += rows[i].val[e];
        return SolveDense(n, a.get(), rhs, nrhs, tiny);
    }

    // Interior unknowns 0..n1-1 are banded; a cyclic system keeps its last m unknowns apart.
    const int m = wraps ? bw : 0, n1 = n - m, cols = m + nrhs;
    Band band{n1, bw, bw, 3 * bw + 1, nullptr};
    Buf<double> bandMem(int64_t(n1) * band.w), y(int64_t(n1) * cols), a21(int64_t(m) * n1), s(int64_t(m) * m),
        r2(int64_t(m) * nrhs);
    if (!bandMem || !y || !a21 || !s || !r2) return false;
    band.d = bandMem.get();
    for (int i = 0; i < n; i++)
        for (int e = 0; e < rows[i].count; e++) {
            int c = rows[i].col[e];
            double v = rows[i].val[e];
            if (i < n1 && c < n1)
                band.at(i, c) += v;
            else if (i < n1)
                y[int64_t(i) * cols + (c - n1)] += v; // A12
            else if (c < n1)
                a21[int64_t(i - n1) * n1 + c] += v;
            else
                s[int64_t(i - n1) * m + (c - n1)] += v; // A22
        }
    for (int i = 0; i < n1; i++)
        for (int c = 0; c < nrhs; c++)
            y[int64_t(i) * cols + m + c] = rhs[int64_t(i) * nrhs + c];
    if (!SolveBanded(band, y.get(), cols, tiny)) return false;
    if (m == 0) {
        for (int i = 0; i < n1; i++)
            for (int c = 0; c < nrhs; c++)
                rhs[int64_t(i) * nrhs + c] = y[int64_t(i) * cols + c];
        return true;
    }
    // S = A22 - A21·Y, r2 = b2 - A21·y.
    for (int i = 0; i < m; i++) {
        for (int c = 0; c < nrhs; c++)
            r2[int64_t(i) * nrhs + c] = rhs[int64_t(n1 + i) * nrhs + c];
        for (int k = 0; k < n1; k++) {
            double f = a21[int64_t(i) * n1 + k];
            if (f == 0) continue;
            for (int c = 0; c < m; c++)
                s[int64_t(i) * m + c] -= f * y[int64_t(k) * cols + c];
            for (int c = 0; c < nrhs; c++)
                r2[int64_t(i) * nrhs + c] -= f * y[int64_t(k) * cols + m + c];
        }
    }
    if (!SolveDense(m, s.get(), r2.get(), nrhs, tiny)) return false;
    for (int i = 0; i < n1; i++)
        for (int c = 0; c < nrhs; c++) {
            double v = y[int64_t(i) * cols + m + c];
            for (int k = 0; k < m; k++)
                v -= y[int64_t(i) * cols + k] * r2[int64_t(k) * nrhs + c];
            rhs[int64_t(i) * nrhs + c] = v;
        }
    for (int i = 0; i < m; i++)
        for (int c = 0; c < nrhs; c++)
            rhs[int64_t(n1 + i) * nrhs + c] = r2[int64_t(i) * nrhs + c];
    return true;
}

bool SolveSparse(int n, const SparseRow* rows, double* rhs, int nrhs) {
    if (n <= 0) return true;
    // Weighted mean of the signed cyclic column offsets: the unknowns are renumbered by it, so
    // that the interior block of a cyclic system keeps its largest entries on the diagonal.
    double sum = 0, weight = 0;
    bool wraps = false;
    for (int i = 0; i < n; i++)
        for (int e = 0; e < rows[i].count; e++) {
            int d = rows[i].col[e] - i;
            if (d > n / 2) d -= n, wraps = true;
            if (d < -(n - 1) / 2) d += n, wraps = true;
            sum += std::fabs(rows[i].val[e]) * d;
            weight += std::fabs(rows[i].val[e]);
        }
    const int shift = weight > 0 ? int(std::lround(sum / weight)) : 0;
    if (!wraps || shift == 0) return SolveCore(n, rows, rhs, nrhs);
    Buf<SparseRow> moved(n);
    if (!moved) return false;
    for (int i = 0; i < n; i++) {
        moved[i] = rows[i];
        for (int e = 0; e < moved[i].count; e++)
            moved[i].col[e] = ((moved[i].col[e] - shift) % n + n) % n;
    }
    if (!SolveCore(n, moved.get(), rhs, nrhs)) return false;
    // rhs now holds unknown c at position (c - shift) mod n.
    Buf<double> x(int64_t(n) * nrhs);
    if (!x) return false;
    for (int c = 0; c < n; c++)
        for (int k = 0; k < nrhs; k++)
            x[int64_t(c) * nrhs + k] = rhs[int64_t(((c - shift) % n + n) % n) * nrhs + k];
    std::memcpy(rhs, x.get(), sizeof(double) * n * nrhs);
    return true;
}

void GrevilleSites(const double* knots, int order, int count, bool closed, double* sites) {
    const double a = knots[order - 1], b = knots[DomainEnd(count, order, closed)], period = b - a;
    for (int j = 0; j < count; j++) {
        double g;
        if (order == 1) {
            g = 0.5 * (knots[j] + knots[j + 1]);
        } else {
            g = 0;
            for (int i = 1; i < order; i++)
                g += knots[j + i];
            g /= (order - 1);
        }
        if (closed && period > 0) {
            g = a + std::fmod(g - a, period);
            if (g < a) g += period;
            if (g >= b) g -= period;
        } else {
            g = std::clamp(g, a, b);
        }
        sites[j] = g;
    }
}

bool FitSpline(const double* knots, int order, int count, bool closed, const double* sites,
               const KxVECTOR4* values, KxVECTOR4* out) {
    Buf<SparseRow> rows(count);
    Buf<double> rhs(int64_t(count) * 4);
    if (!rows || !rhs) return false;
    double n[kMaxOrder];
    for (int i = 0; i < count; i++) {
        int span = FindSpan(knots, sites[i], order, count, closed);
        BasisFuns(knots, span, sites[i], order, n);
        rows[i].count = 0;
        for (int r = 0; r < order; r++)
            rows[i].add((span - order + 1 + r) % count, n[r]);
        rhs[i * 4 + 0] = values[i].x;
        rhs[i * 4 + 1] = values[i].y;
        rhs[i * 4 + 2] = values[i].z;
        rhs[i * 4 + 3] = values[i].w;
    }
    if (!SolveSparse(count, rows.get(), rhs.get(), 4)) return false;
    for (int i = 0; i < count; i++)
        out[i] = {rhs[i * 4 + 0], rhs[i * 4 + 1], rhs[i * 4 + 2], rhs[i * 4 + 3]};
    return true;
}

} // namespace kxd
