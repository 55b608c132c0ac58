// Cubic interpolation: the control points of open and closed cubic B-splines, and of meshes, that
// pass through given points at the knots.
#include "kxdint.h"

using namespace kxd;

namespace {

constexpr int kOrder = 4;

// Builds and solves the system; rows are filled by the caller through the helpers below.
struct Interp {
    int n;
    const double* knots;
    bool closed;
    bool weighted; // control weights fixed to the data weights, rational x, y, z unknown
    const KxVECTOR4* data;
    Buf<SparseRow> rows;
    Buf<double> rhs;

    bool init() {
        if (!rows.alloc(n) || !rhs.alloc(int64_t(n) * 4)) return false;
        return true;
    }
    double weight(int col) const { return weighted ? data[col].w : 1.0; }
    // Row i: sum over the basis (or its d-th derivative) at t of the unknowns = value.
    void basisRow(int i, double t, int deriv, const KxVECTOR4& value, bool valueIsPoint) {
        double ders[(kOrder + 1) * kOrder];
        int span = FindSpan(knots, t, kOrder, n, closed);
        DersBasisFuns(knots, span, t, kOrder, deriv, ders);
        SparseRow& row = rows[i];
        row.count = 0;
        double wsum = 0;
        for (int r = 0; r < kOrder; r++) {
            int col = (span - kOrder + 1 + r) % n;
            double v = ders[deriv * kOrder + r] * weight(col);
            row.add(col, v);
            wsum += v;
        }
        KxVECTOR4 b = valueIsPoint ? value : KxVECTOR4{0, 0, 0, 0};
        if (weighted) b = {value.x * wsum, value.y * wsum, value.z * wsum, 0};
        setRhs(i, b);
    }
    // Row i: unknown col = value.
    void fixedRow(int i, int col, const KxVECTOR4& value) {
        rows[i].count = 0;
        rows[i].add(col, 1.0);
        setRhs(i, value);
    }
    void setRhs(int i, const KxVECTOR4& b) {
        rhs[i * 4 + 0] = b.x;
        rhs[i * 4 + 1] = b.y;
        rhs[i * 4 + 2] = b.z;
        rhs[i * 4 + 3] = b.w;
    }
    bool solve(KxVECTOR4* out) {
        if (!SolveSparse(n, rows.get(), rhs.get(), 4)) return false;
        for (int i = 0; i < n; i++) {
            double w = weighted ? data[i].w : rhs[i * 4 + 3];
            out[i] = {rhs[i * 4 + 0], rhs[i * 4 + 1], rhs[i * 4 + 2], w};
        }
        return true;
    }
};

bool Weighted(const KxVECTOR4* data, int n, bool keepWeights) {
    if (!keepWeights) return false;
    for (int i = 0; i < n; i++)
        if (data[i].w == 0) return false;
    return true;
}

// Open cubic through n = spans + 3 data points (layout of KxInverse). out may be data.
bool InverseOpen(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int spans, int endCondition,
                 bool keepWeights) {
    const int n = spans + 3;
    Interp s{n, knots, false, Weighted(data, n, keepWeights), data, {}, {}};
    if (!s.init()) return false;
    const double a = knots[kOrder - 1], b = knots[n];
    s.basisRow(0, a, 0, data[0], true);
    if (endCondition == 0)
        s.fixedRow(1, 1, data[1]);
    else
        s.basisRow(1, a, 2, data[0], false);
    for (int i = 2; i <= spans; i++)
        s.basisRow(i, knots[i + 2], 0, data[i], true);
    if (endCondition == 0)
        s.fixedRow(spans + 1, spans + 1, data[spans + 1]);
    else
        s.basisRow(spans + 1, b, 2, data[spans + 2], false);
    s.basisRow(spans + 2, b, 0, data[spans + 2], true);
    return s.solve(out);
}

// Closed cubic through n data points at knots[3 + i]. out may be data.
bool InverseClosed(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int n, bool keepWeights) {
    Interp s{n, knots, true, Weighted(data, n, keepWeights), data, {}, {}};
    if (!s.init()) return false;
    for (int i = 0; i < n; i++)
        s.basisRow(i, knots[kOrder - 1 + i], 0, data[i], true);
    return s.solve(out);
}

int32_t Inverse(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int32_t spans,
                int32_t endCondition, bool keepWeights, int line) {
    if (!out || !data || !knots) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: missing interpolation arrays");
        return 0;
    }
    if (spans < 1) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: no interpolation over %d spans", spans);
        return 0;
    }
    if (!InverseOpen(out, data, knots, spans, endCondition, keepWeights)) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: the points cannot be interpolated over these knots");
        return 0;
    }
    return 1;
}

} // namespace

KX_API int32_t KxInverse(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int32_t spans,
                         int32_t endCondition, int32_t reserved, int32_t keepWeights) {
    return Inverse(out, data, knots, spans, endCondition, keepWeights != 0, __LINE__);
}

KX_API int32_t KxInverse4D(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int32_t spans,
                           int32_t endCondition, int32_t reserved, int32_t keepWeights) {
    return Inverse(out, data, knots, spans, endCondition, false, __LINE__);
}

KX_API int32_t KxInverseClosed(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int32_t count,
                               int32_t endCondition, int32_t reserved, int32_t keepWeights) {
    if (!out || !data || !knots) KXD_FAIL(0, "KxInverseClosed: missing interpolation arrays");
    if (count < 1) KXD_FAIL(0, "KxInverseClosed: no interpolation through %d points", count);
    if (!InverseClosed(out, data, knots, count, keepWeights != 0))
        KXD_FAIL(0, "KxInverseClosed: the points cannot be interpolated over these knots");
    return 1;
}

KX_API int32_t KxInverseMesh(KxVECTOR4* out, const KxVECTOR4* data, const double* knotsU,
                             const double* knotsV, int32_t spansU, int32_t spansV, int32_t orderU,
                             int32_t orderV, int32_t closedU, int32_t closedV, int32_t endConditionU,
                             int32_t endConditionV) {
    if (!out || !data || !knotsU || !knotsV) KXD_FAIL(0, "KxInverseMesh: missing arrays");
    if ((orderU != 2 && orderU != 4) || (orderV != 2 && orderV != 4) || spansU < 1 || spansV < 1)
        KXD_FAIL(0, "KxInverseMesh: orders %d x %d over %d x %d spans", orderU, orderV, spansU, spansV);
    const int cu = closedU ? spansU : spansU + orderU - 1, cv = closedV ? spansV : spansV + orderV - 1;
    Buf<KxVECTOR4> work(int64_t(cu) * cv), line(cu > cv ? cu : cv);
    if (!work || !line) return 0;
    std::memcpy(work.get(), data, sizeof(KxVECTOR4) * cu * cv);
    auto run = [&](KxVECTOR4* pts, const double* knots, int spans, bool closed, int cond) {
        return closed ? InverseClosed(pts, pts, knots, spans, false)
                      : InverseOpen(pts, pts, knots, spans, cond, false);
    };
    if (orderU == 4)
        for (int r = 0; r < cv; r++)
            if (!run(work.get() + int64_t(r) * cu, knotsU, spansU, closedU != 0, endConditionU))
                KXD_FAIL(0, "KxInverseMesh: row %d cannot be interpolated", r);
    if (orderV == 4)
        for (int c = 0; c < cu; c++) {
            for (int r = 0; r < cv; r++)
                line[r] = work[int64_t(r) * cu + c];
            if (!run(line.get(), knotsV, spansV, closedV != 0, endConditionV))
                KXD_FAIL(0, "KxInverseMesh: column %d cannot be interpolated", c);
            for (int r = 0; r < cv; r++)
                work[int64_t(r) * cu + c] = line[r];
        }
    std::memcpy(out, work.get(), sizeof(KxVECTOR4) * cu * cv);
    return 1;
}
