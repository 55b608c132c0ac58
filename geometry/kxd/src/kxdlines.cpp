// Lines, planes and bounds: distances and projections, line crossings, loop normals, boxes,
// bounding rectangles, ellipses and periodic values.
#include <algorithm>

#include "kxdint.h"

using namespace kxd;

namespace {

// Parameter of the foot of p on the line a + t (b - a); 0 for a point-like line.
double FootParam(const KxVECTOR& a, const KxVECTOR& b, const KxVECTOR& p) {
    KxVECTOR d = Sub(b, a);
    double l2 = Dot(d, d);
    return l2 > 0 ? Dot(Sub(p, a), d) / l2 : 0.0;
}

KxVECTOR At(const KxVECTOR& a, const KxVECTOR& b, double t) {
    return Add(a, Scale(t, Sub(b, a)));
}

// Newell normal of a loop (not normalised), about its centroid.
KxVECTOR LoopNormal(int count, auto point, double* extent) {
    KxVECTOR c{0, 0, 0};
    for (int i = 0; i < count; i++)
        c = Add(c, point(i));
    c = Scale(1.0 / count, c);
    KxVECTOR n{0, 0, 0};
    double ext = 0;
    for (int i = 0; i < count; i++) {
        KxVECTOR p = Sub(point(i), c), q = Sub(point((i + 1) % count), c);
        n = Add(n, Cross(p, q));
        ext = std::max(ext, Len(p));
    }
    if (extent) *extent = ext;
    return n;
}

int32_t UnitLoopNormal(KxVECTOR* result, int32_t count, const KxVECTOR* points) {
    double ext = 0;
    KxVECTOR n = count >= 3 ? LoopNormal(
                                  count, [&](int i) { return points[i]; }, &ext)
                            : KxVECTOR{0, 0, 0};
    double l = Len(n);
    if (!(l > 1e-24 * ext * ext) || !(l > 0)) {
        *result = {0, 0, 0};
        return 0;
    }
    *result = Scale(1.0 / l, n);
    return 1;
}

double Wrap(double v, double low, double period) {
    double w = low + std::fmod(v - low, period);
    if (w < low) w += period;
    if (w >= low + period) w = low;
    return w;
}

} // namespace

// ---- distances and projections ----

KX_API double KxDistanceToLine(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* p, KxVECTOR* foot,
                               double* t) {
    if (!a || !b || !p) KXD_FAIL(0.0, "KxDistanceToLine: missing point");
    double u = std::clamp(FootParam(*a, *b, *p), 0.0, 1.0);
    KxVECTOR f = At(*a, *b, u);
    if (foot) *foot = f;
    if (t) *t = u;
    return Len(Sub(*p, f));
}

KX_API double KxDistanceToLineSimple(const KxVECTOR* p, const KxVECTOR* a, const KxVECTOR* b) {
    return KxDistanceToLine(a, b, p, nullptr, nullptr);
}

KX_API double KxDistToInfiniteLine(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* p, KxVECTOR* foot,
                                   double* t) {
    if (!a || !b || !p) KXD_FAIL(0.0, "KxDistToInfiniteLine: missing point");
    double u = FootParam(*a, *b, *p);
    KxVECTOR f = At(*a, *b, u);
    if (foot) *foot = f;
    if (t) *t = u;
    return Len(Sub(*p, f));
}

KX_API double KxProjectToLine(KxVECTOR* foot, const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* p) {
    if (!a || !b || !p) KXD_FAIL(0.0, "KxProjectToLine: missing point");
    double u = FootParam(*a, *b, *p);
    if (foot) *foot = At(*a, *b, u);
    return u;
}

KX_API double KxProjectToFiniteLine2D(KxVECTOR* nearest, const KxVECTOR* a, const KxVECTOR* b,
                                      const KxVECTOR* p) {
    if (!a || !b || !p) KXD_FAIL(0.0, "KxProjectToFiniteLine2D: missing point");
    double dx = b->x - a->x, dy = b->y - a->y, l2 = dx * dx + dy * dy;
    double u = l2 > 0 ? ((p->x - a->x) * dx + (p->y - a->y) * dy) / l2 : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    if (nearest) *nearest = At(*a, *b, u);
    return u;
}

KX_API int32_t KxInfiniteLineCross(KxVECTOR* result, const KxVECTOR* p1, const KxVECTOR* d1,
                                   const KxVECTOR* p2, const KxVECTOR* d2) {
    if (!result || !p1 || !d1 || !p2 || !d2) KXD_FAIL(0, "KxInfiniteLineCross: missing vector");
    KxVECTOR w0 = Sub(*p1, *p2);
    double a = Dot(*d1, *d1), b = Dot(*d1, *d2), c = Dot(*d2, *d2), d = Dot(*d1, w0), e = Dot(*d2, w0);
    double den = a * c - b * b;
    if (!(a > 0) || !(c > 0) || !(den > 1e-14 * a * c)) return 0;
    double s = (b * e - c * d) / den, t = (a * e - b * d) / den;
    KxVECTOR q1 = Add(*p1, Scale(s, *d1)), q2 = Add(*p2, Scale(t, *d2));
    double scale = std::max({1.0, Len(*p1), Len(*p2), Len(q1)});
    if (Len(Sub(q1, q2)) > 1e-6 * scale) return 0;
    *result = Scale(0.5, Add(q1, q2));
    return 1;
}

// ---- loops, boxes and rectangles ----

KX_API int32_t KxFaceNormal(KxVECTOR* result, int32_t count, const KxVECTOR* points) {
    if (!result || (!points && count > 0)) KXD_FAIL(0, "KxFaceNormal: missing points");
    return UnitLoopNormal(result, count, points);
}

KX_API int32_t KxConvexReferenceNormal(KxVECTOR* normal, const KxVECTOR* points, int32_t count) {
    if (!normal || (!points && count > 0)) KXD_FAIL(0, "KxConvexReferenceNormal: missing points");
    return UnitLoopNormal(normal, count, points);
}

KX_API int32_t KxEvalBoundingBox(const KxVECTOR* points, int32_t count, KxVECTOR* min, KxVECTOR* max) {
    if (!min || !max || (!points && count > 0)) KXD_FAIL(0, "KxEvalBoundingBox: missing points");
    if (count <= 0) {
        *min = *max = {0, 0, 0};
        return 0;
    }
    KxVECTOR lo = points[0], hi = points[0];
    for (int i = 1; i < count; i++) {
        const KxVECTOR& p = points[i];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    *min = lo;
    *max = hi;
    return 1;
}

KX_API int32_t KxBoundingRectangleForCurve(const KxVECTOR4* points, int32_t count, KxVECTOR4* corners) {
    if (!corners || (!points && count > 0)) KXD_FAIL(0, "KxBoundingRectangleForCurve: missing points");
    if (count < 3) return 0;
    auto pt = [&](int i) { return Xyz(points[i]); };
    double ext = 0;
    KxVECTOR n = LoopNormal(count, pt, &ext);
    double l = Len(n);
    if (!(ext > 0) || !(l > 1e-24 * ext * ext)) return 0;
    n = Scale(1.0 / l, n);
    KxVECTOR c{0, 0, 0};
    for (int i = 0; i < count; i++)
        c = Add(c, pt(i));
    c = Scale(1.0 / count, c);
    for (int i = 0; i < count; i++)
        if (std::fabs(Dot(Sub(pt(i), c), n)) > 1e-6 * ext) return 0;
    // The in-plane x axis follows the world axis that lies flattest in the plane.
    const KxVECTOR axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int best = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(Dot(axes[k], n)) < std::fabs(Dot(axes[best], n))) best = k;
    KxVECTOR ax = Unit(Sub(axes[best], Scale(Dot(axes[best], n), n)));
    KxVECTOR ay = Cross(n, ax);
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int i = 0; i < count; i++) {
        KxVECTOR d = Sub(pt(i), c);
        double x = Dot(d, ax), y = Dot(d, ay);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    auto corner = [&](double x, double y) {
        KxVECTOR p = Add(c, Add(Scale(x, ax), Scale(y, ay)));
        return KxVECTOR4{p.x, p.y, p.z, 1.0};
    };
    corners[0] = corner(x0, y0);
    corners[1] = corner(x1, y0);
    corners[2] = corner(x0, y1);
    corners[3] = corner(x1, y1);
    return 1;
}

KX_API int32_t KxGetEllipse(const KxVECTOR* centre, const KxVECTOR* a, const KxVECTOR* b, int32_t n,
                            KxVECTOR* result, double start) {
    if (!centre || !a || !b || !result) KXD_FAIL(0, "KxGetEllipse: missing vector");
    if (n < 1) KXD_FAIL(0, "KxGetEllipse: %d points", n);
    for (int i = 0; i < n; i++) {
        double t = start + 2 * kPi * i / n;
        result[i] = Add(*centre, Add(Scale(std::cos(t), *a), Scale(std::sin(t), *b)));
    }
    return n;
}

// ---- periodic values ----

KX_API int32_t KxModuloWrapper(double* values, int32_t count, int32_t stride, double low, double high) {
    const double period = high - low;
    if (!(period > 0) || !std::isfinite(period) || stride < 1 || (!values && count > 0))
        KXD_FAIL(0, "KxModuloWrapper: range %g to %g, stride %d", low, high, stride);
    if (count <= 0) return 1;
    if (!std::isfinite(values[0])) return 1;
    const double first = Wrap(values[0], low, period);
    values[0] = first;
    for (int64_t i = 1; i < count; i++) {
        double& v = values[i * stride];
        if (std::isfinite(v)) v += period * std::round((first - v) / period);
    }
    return 1;
}

KX_API int32_t KxRemapModulo(double* values, int32_t count, int32_t stride, double base, double period) {
    if (!(period > 0) || !std::isfinite(period) || stride < 1 || (!values && count > 0))
        KXD_FAIL(0, "KxRemapModulo: period %g, stride %d", period, stride);
    if (count <= 0) return 1;
    if (std::isfinite(values[0])) values[0] = Wrap(values[0], base, period);
    for (int64_t i = 1; i < count; i++) {
        double& v = values[i * stride];
        double prev = values[(i - 1) * stride];
        if (std::isfinite(v) && std::isfinite(prev)) v += period * std::round((prev - v) / period);
    }
    return 1;
}
