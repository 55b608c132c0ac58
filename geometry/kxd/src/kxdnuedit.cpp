// NURBS construction: knot insertion, degree elevation, reparametrisation, Bezier form, point
// order and form, parameter-space seams and the pull split of the chain tool.
#include <algorithm>

#include "kxdint.h"

using namespace kxd;

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The points in the form the linear operations work on: homogeneous when every weight is
// non-zero, plain otherwise. -> whether they are homogeneous.
bool LoadWork(const KxVECTOR4* points, int stride, int count, KxVECTOR4* work) {
    bool rational = true;
    for (int i = 0; i < count && rational; i++)
        rational = points[int64_t(i) * stride].w != 0;
    for (int i = 0; i < count; i++) {
        const KxVECTOR4& p = points[int64_t(i) * stride];
        work[i] = rational ? ToHom(p) : p;
    }
    return rational;
}

KxVECTOR4 Unload(const KxVECTOR4& h, bool rational) {
    return rational ? FromHom(h) : h;
}

// Periodic extension of a closed vector from its domain knots.
struct PeriodicKnots {
    const double* knots;
    int a, n;
    double period;
    double operator()(int64_t i) const {
        int64_t m = FloorDiv(i - a, n);
        return knots[a + (i - a - m * n)] + double(m) * period;
    }
};

// Polar form of span s at x[0..order-2] (de Boor with one argument per level).
KxVECTOR4 Blossom(const KxVECTOR4* work, int count, const double* knots, int s, int order, const double* x) {
    KxVECTOR4 d[kMaxOrder];
    for (int r = 0; r < order; r++)
        d[r] = work[(s - order + 1 + r) % count];
    for (int lvl = 1; lvl < order; lvl++)
        for (int r = order - 1; r >= lvl; r--) {
            int i = s - order + 1 + r;
            double den = knots[i + order - lvl] - knots[i];
            double alpha = den != 0 ? (x[lvl - 1] - knots[i]) / den : 0.0;
            d[r] = Lerp4(d[r - 1], d[r], alpha);
        }
    return d[order - 1];
}

// Bezier form of every span (skipEmpty: only the non-empty ones). -> point count, 0 on failure.
int32_t ToBezier(KxVECTOR4* dst, const KxVECTOR4* src, const double* knots, int count, int order, bool closed,
                 int srcStride, int dstStride, bool skipEmpty, int line) {
    if (!dst || !src) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: missing Bezier points");
        return 0;
    }
    if (!CheckCurve(src, knots, order, count, closed, line)) return 0;
    if (order < 2 || srcStride < 1 || dstStride < 1) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: no Bezier form for order %d, strides %d and %d", order, srcStride,
                 dstStride);
        return 0;
    }
    const int spans = closed ? count : count - order + 1;
    Buf<KxVECTOR4> work(count), out(int64_t(spans) * (order - 1) + 1);
    if (!work || !out) return 0;
    const bool rational = LoadWork(src, srcStride, count, work.get());
    int64_t w = 0;
    double x[kMaxOrder];
    for (int j = 0; j < spans; j++) {
        const int s = order - 1 + j;
        const double u0 = knots[s], u1 = knots[s + 1];
        if (!(u1 > u0) && skipEmpty) continue;
        for (int r = 0; r < order; r++) {
            if (u1 > u0) {
                for (int i = 0; i < order - 1; i++)
                    x[i] = i < order - 1 - r ? u0 : u1;
                out[w + r] = Blossom(work.get(), count, knots, s, order, x);
            } else {
                int at = FindSpan(knots, u0, order, count, closed);
                out[w + r] = EvalSpanPlain(work.get(), 1, knots, u0, at, order, count);
            }
        }
        w += order - 1;
    }
    if (w == 0) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: the curve has no span of non-zero length");
        return 0;
    }
    int64_t total = w + 1;
    if (skipEmpty && closed) total = w; // the start closes the loop
    for (int64_t i = 0; i < total; i++)
        dst[i * dstStride] = Unload(out[i], rational);
    return int32_t(total);
}

// Moves value by whole periods of 1 to lie nearest ref.
double Nearest(double value, double ref) {
    return value + std::round(ref - value);
}

} // namespace

// ---- knot insertion ----

KX_API int32_t KxNuInsertKnot(KxVECTOR4* newPoints, double* newKnots, const KxVECTOR4* points,
                              const double* knots, double t, int32_t span, int32_t order, int32_t count,
                              int32_t closed) {
    if (!newPoints || !newKnots) KXD_FAIL(0, "KxNuInsertKnot: missing result arrays");
    const bool c = closed != 0;
    if (!CheckCurve(points, knots, order, count, c, __LINE__)) return 0;
    const int64_t len = KnotCount(count, order, c);
    const int a = order - 1, e = DomainEnd(count, order, c);
    auto unchanged = [&]() {
        if (newPoints != points) std::memmove(newPoints, points, sizeof(KxVECTOR4) * count);
        if (newKnots != knots) std::memmove(newKnots, knots, sizeof(double) * len);
        return count;
    };
    if (!std::isfinite(t) || !(knots[e] > knots[a])) return unchanged();
    const double period = knots[e] - knots[a];
    if (c && (t < knots[a] || t >= knots[e])) {
        t = knots[a] + std::fmod(t - knots[a], period);
        if (t < knots[a]) t += period;
        if (t >= knots[e]) t = knots[a];
    }
    int mult = 0;
    for (int64_t i = 0; i < len; i++)
        if (KnotsEqual(knots[i], t)) {
            t = knots[i]; // exactly the existing value, so that the multiplicity grows
            mult++;
        }
    if (!c && !(t >= knots[a] && t <= knots[e])) return unchanged();
    if (mult >= order - 1) return unchanged();

    Buf<KxVECTOR4> work(count), res(count + 1);
    Buf<double> nk(len + 1);
    if (!work || !res || !nk) return 0;
    const bool rational = LoadWork(points, 1, count, work.get());
    const int s = FindSpan(knots, t, order, count, c);
    if (!c) {
        for (int64_t i = 0; i <= len; i++)
            nk[i] = i <= s ? knots[i] : (i == s + 1 ? t : knots[i - 1]);
        for (int j = 0; j <= count; j++) {
            if (j <= s - order + 1) {
                res[j] = work[j];
            } else if (j <= s) {
                double den = knots[j + order - 1] - knots[j];
                double alpha = den != 0 ? (t - knots[j]) / den : 0.0;
                res[j] = Lerp4(work[j - 1], work[j], alpha);
            } else {
                res[j] = work[j - 1];
            }
        }
    } else {
        // Closed: the periodic sequences with t and all its images inserted. Knot indices
        // s - count + 1 .. s keep their old values, t comes in at s + 1 (period count + 1).
        const PeriodicKnots old{knots, a, count, period};
        auto newKnot = [&](int64_t i) {
            const int64_t base = s - count + 1;
            int64_t m = FloorDiv(i - base, count + 1), iw = i - m * (count + 1);
            return (iw <= s ? old(iw) : t) + double(m) * period;
        };
        auto oldPoint = [&](int64_t j) { return work[((j % count) + count) % count]; };
        auto newPoint = [&](int64_t j) {
            const int64_t base = s - order + 2;
            int64_t jw = base + (((j - base) % (count + 1)) + (count + 1)) % (count + 1);
            if (jw <= s) {
                double den = old(jw + order - 1) - old(jw);
                double alpha = den != 0 ? (t - old(jw)) / den : 0.0;
                return Lerp4(oldPoint(jw - 1), oldPoint(jw), alpha);
            }
            return oldPoint(jw - 1);
        };
        for (int64_t i = 0; i <= len; i++)
            nk[i] = newKnot(i);
        for (int j = 0; j <= count; j++)
            res[j] = newPoint(j);
    }
    for (int j = 0; j <= count; j++)
        newPoints[j] = Unload(res[j], rational);
    std::memcpy(newKnots, nk.get(), sizeof(double) * (len + 1));
    return count + 1;
}

// ---- degree elevation and reparametrisation ----

KX_API int32_t KxNuDegreeElevate(KxVECTOR4* newPoints, double* newKnots, const KxVECTOR4* points,
                                 const double* knots, int32_t count, int32_t order, int32_t closed) {
    if (!newPoints || !newKnots) KXD_FAIL(0, "KxNuDegreeElevate: missing result arrays");
    const bool c = closed != 0;
    if (!CheckCurve(points, knots, order, count, c, __LINE__)) return 0;
    if (order + 1 > kMaxOrder) KXD_FAIL(0, "KxNuDegreeElevate: order %d cannot be raised", order);
    const int a = order - 1, e = DomainEnd(count, order, c);
    const double lo = knots[a], hi = knots[e];
    if (!(hi > lo)) KXD_FAIL(0, "KxNuDegreeElevate: the curve has an empty domain");

    // New domain knots: every value of the domain gains one multiplicity.
    Buf<double> dom(int64_t(count) * 2 + 2 * order + 2);
    if (!dom) return 0;
    int64_t nd = 0;
    if (!c) {
        for (int i = 0; i <= order; i++)
            dom[nd++] = lo;
        for (int i = a + 1; i < e; i++) {
            if (KnotsEqual(knots[i], lo) || KnotsEqual(knots[i], hi)) continue;
            dom[nd++] = knots[i];
            if (!KnotsEqual(knots[i], knots[i + 1])) dom[nd++] = knots[i];
        }
        for (int i = 0; i <= order; i++)
            dom[nd++] = hi;
    } else {
        // One period: the start group (values equal to lo at the front), the interior values, the
        // end group (values equal to hi, the start's images); the start group gains the copy.
        int startGroup = 0, endGroup = 0;
        for (int i = a; i < e; i++) {
            if (KnotsEqual(knots[i], lo))
                startGroup++;
            else if (KnotsEqual(knots[i], hi))
                endGroup++;
        }
        for (int i = 0; i <= startGroup; i++)
            dom[nd++] = lo;
        for (int i = a; i < e; i++) {
            if (KnotsEqual(knots[i], lo) || KnotsEqual(knots[i], hi)) continue;
            dom[nd++] = knots[i];
            if (!KnotsEqual(knots[i], knots[i + 1])) dom[nd++] = knots[i];
        }
        for (int i = 0; i < endGroup; i++)
            dom[nd++] = hi;
        dom[nd++] = hi; // the domain end
    }
    const int k2 = order + 1;
    const int n2 = c ? int(nd - 1) : int(nd - k2);
    const int64_t len2 = KnotCount(n2, k2, c);
    Buf<double> nk(len2), sites(n2);
    Buf<KxVECTOR4> work(count), values(n2), res(n2);
    if (!nk || !sites || !work || !values || !res) return 0;
    if (c) {
        for (int64_t i = 0; i < nd; i++)
            nk[k2 - 1 + i] = dom[i];
        ExtendEnds(nk.get(), k2, n2, true);
    } else {
        for (int64_t i = 0; i < nd; i++)
            nk[i] = dom[i];
    }
    const bool rational = LoadWork(points, 1, count, work.get());
    GrevilleSites(nk.get(), k2, n2, c, sites.get());
    for (int j = 0; j < n2; j++)
        values[j] = EvalSpanPlain(work.get(), 1, knots, sites[j], FindSpan(knots, sites[j], order, count, c),
                                  order, count);
    if (!FitSpline(nk.get(), k2, n2, c, sites.get(), values.get(), res.get()))
        KXD_FAIL(0, "KxNuDegreeElevate: the raised curve could not be fitted");
    for (int j = 0; j < n2; j++)
        newPoints[j] = Unload(res[j], rational);
    std::memcpy(newKnots, nk.get(), sizeof(double) * len2);
    return n2;
}

KX_API int32_t KxNuReparam(KxVECTOR4* newPoints, double* newKnots, int32_t newCount, const KxVECTOR4* points,
                           const double* knots, int32_t count, int32_t order, int32_t closed) {
    if (!newPoints || !newKnots) KXD_FAIL(0, "KxNuReparam: missing result arrays");
    const bool c = closed != 0;
    if (!CheckCurve(points, knots, order, count, c, __LINE__)) return 0;
    if (newCount < order)
        KXD_FAIL(0, "KxNuReparam: %d points do not make a curve of order %d", newCount, order);
    const int64_t len2 = KnotCount(newCount, order, c);
    Buf<double> nk(len2), sites(newCount);
    Buf<KxVECTOR4> values(newCount), res(newCount);
    if (!nk || !sites || !values || !res) return 0;
    KxPaUniform(nk.get(), nullptr, order, newCount, c);
    if (!c) KxPaEndsMultiple(nk.get(), nullptr, order, newCount, 0);
    GrevilleSites(nk.get(), order, newCount, c, sites.get());
    for (int j = 0; j < newCount; j++) {
        double x = GlobalToLocal(knots, sites[j], order, count, c);
        values[j] = EvalSpanPlain(points, 1, knots, x, FindSpan(knots, x, order, count, c), order, count);
    }
    if (!FitSpline(nk.get(), order, newCount, c, sites.get(), values.get(), res.get()))
        KXD_FAIL(0, "KxNuReparam: the curve could not be fitted with %d points", newCount);
    std::memcpy(newPoints, res.get(), sizeof(KxVECTOR4) * newCount);
    std::memcpy(newKnots, nk.get(), sizeof(double) * len2);
    return 1;
}

// ---- Bezier form ----

KX_API int32_t KxNuToBezier(KxVECTOR4* dst, const KxVECTOR4* src, const double* knots, int32_t count,
                            int32_t order, int32_t closed, int32_t srcStride, int32_t dstStride) {
    return ToBezier(dst, src, knots, count, order, closed != 0, srcStride, dstStride, false, __LINE__) ? 1
                                                                                                       : 0;
}

KX_API int32_t KxNuToBezierOpt(KxVECTOR4* dst, const KxVECTOR4* src, const double* knots, int32_t count,
                               int32_t order, int32_t closed, int32_t srcStride, int32_t dstStride) {
    return ToBezier(dst, src, knots, count, order, closed != 0, srcStride, dstStride, true, __LINE__);
}

// ---- point order and form ----

KX_API int32_t KxNuSwapCtrlPoints(KxVECTOR4* first, int32_t count, int32_t stride) {
    if (!first || count < 0 || stride < 1)
        KXD_FAIL(0, "KxNuSwapCtrlPoints: bad points (count %d, stride %d)", count, stride);
    for (int64_t i = 0, j = count - 1; i < j; i++, j--)
        std::swap(first[i * stride], first[j * stride]);
    return 1;
}

KX_API KxVECTOR4* KxNuRatTo4D(KxVECTOR4* result, const KxVECTOR4* point) {
    if (!result || !point) KXD_FAIL(result, "KxNuRatTo4D: missing point");
    *result = ToHom(*point);
    return result;
}

KX_API KxVECTOR4* KxNu4DToRat(KxVECTOR4* result, const KxVECTOR4* point) {
    if (!result || !point) KXD_FAIL(result, "KxNu4DToRat: missing point");
    *result = FromHom(*point);
    return result;
}

KX_API KxVECTOR4* V3ToV4(KxVECTOR4* result, const KxVECTOR* v) {
    if (!result || !v) KXD_FAIL(result, "V3ToV4: missing vector");
    *result = {v->x, v->y, v->z, 1.0};
    return result;
}

KX_API int32_t KxNuPolygonTangent(KxVECTOR* result, const KxVECTOR4* points, int32_t count, int32_t index,
                                  int32_t closed) {
    if (!result || !points) KXD_FAIL(0, "KxNuPolygonTangent: missing points");
    if (count < 2 || index < 0 || index >= count)
        KXD_FAIL(0, "KxNuPolygonTangent: point %d of %d", index, count);
    auto p = [&](int i) { return Xyz(points[(i + count) % count]); };
    KxVECTOR t;
    if (!closed && index == 0)
        t = Unit(Sub(p(1), p(0)));
    else if (!closed && index == count - 1)
        t = Unit(Sub(p(count - 1), p(count - 2)));
    else
        t = Unit(Add(Unit(Sub(p(index), p(index - 1))), Unit(Sub(p(index + 1), p(index)))));
    *result = t;
    return Len(t) > 0 ? 1 : 0;
}

// ---- parameter-space seams ----

KX_API int32_t KxNuRemapModulo(const KxVECTOR4* points, int32_t count, int32_t order, int32_t closed,
                               int32_t wrapU, int32_t wrapV, KxVECTOR4** result) {
    if (!points || !result) KXD_FAIL(0, "KxNuRemapModulo: missing points or result");
    if (count < 1 || order < 1 || order > kMaxOrder)
        KXD_FAIL(0, "KxNuRemapModulo: %d points of order %d", count, order);
    Buf<KxVECTOR4> tmp(count);
    if (!tmp) return 0;
    for (int i = 0; i < count; i++) {
        tmp[i] = points[i];
        if (i == 0) continue;
        if (wrapU) tmp[i].x = Nearest(tmp[i].x, tmp[i - 1].x);
        if (wrapV) tmp[i].y = Nearest(tmp[i].y, tmp[i - 1].y);
    }
    double ju = 0, jv = 0;
    if (closed) {
        if (wrapU) ju = std::round(tmp[count - 1].x - tmp[0].x);
        if (wrapV) jv = std::round(tmp[count - 1].y - tmp[0].y);
    }
    const bool winds = (ju != 0 || jv != 0) && order >= 2;
    const int32_t d = winds ? count + order - 1 : count;
    auto* out = static_cast<KxVECTOR4*>(KxAllocMem(sizeof(KxVECTOR4) * uint64_t(d), 0));
    if (!out) return 0;
    for (int i = 0; i < count; i++)
        out[i] = tmp[i];
    for (int i = count; i < d; i++) {
        out[i] = tmp[(i - count) % count];
        out[i].x += ju;
        out[i].y += jv;
    }
    *result = out;
    return d;
}

KX_API int32_t KxNuMinimizeParamSpacePath(KxVECTOR4* points, int32_t count, int32_t closedU,
                                          int32_t closedV) {
    if (!points || count < 0) KXD_FAIL(0, "KxNuMinimizeParamSpacePath: missing points");
    for (int i = 1; i < count; i++) {
        if (closedU) points[i].x = Nearest(points[i].x, points[i - 1].x);
        if (closedV) points[i].y = Nearest(points[i].y, points[i - 1].y);
    }
    return 1;
}

// ---- chain pull ----

KX_API int32_t KxIkGetForceComponents(KxVECTOR* translation, KxVECTOR* rotation, const KxVECTOR* force,
                                      const KxVECTOR* a, const KxVECTOR* b, double length) {
    if (!translation || !rotation || !force || !a || !b)
        KXD_FAIL(0, "KxIkGetForceComponents: missing vector");
    KxVECTOR d = Sub(*b, *a);
    double l = Len(d);
    if (!(l > 1e-300)) {
        *translation = *force;
        *rotation = {0, 0, 0};
        return 1;
    }
    KxVECTOR dn = Scale(1.0 / l, d);
    KxVECTOR along = Scale(Dot(*force, dn), dn);
    KxVECTOR across = Sub(*force, along);
    *translation = along;
    *rotation = Scale(1.0 / l, Cross(dn, across)); // angle |across| / l about dn x across
    return 1;
}
