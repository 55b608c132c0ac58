// Voronoi cell of a point among its neighbours in a tangent plane.
#include <algorithm>
#include <limits>

#include "kxdint.h"

using namespace kxd;

namespace {

constexpr int kMaxNeighbours = 32;

// A corner of the cell being clipped and the line its edge to the next corner lies on
// (a neighbour's index, or -1 for the outer square).
struct Corner {
    double x, y;
    int line;
};

} // namespace

KX_API int32_t KxVoronoiPolygon(int32_t n, const KxVECTOR* vectors, const KxVECTOR* normal, KxVECTOR* corners,
                                double* area, double* a, double* b) {
    if (area) *area = 0;
    if (a) *a = std::numeric_limits<double>::infinity();
    if (b) *b = 0;
    if (n < 0 || n > kMaxNeighbours) KXD_FAIL(0, "KxVoronoiPolygon: %d neighbours", n);
    if ((n > 0 && (!vectors || !corners)) || !normal) KXD_FAIL(0, "KxVoronoiPolygon: missing vectors");
    const KxVECTOR nu = Unit(*normal);
    if (!(Len(nu) > 0) || !std::isfinite(Len(nu))) KXD_FAIL(0, "KxVoronoiPolygon: no normal");
    // In-plane axes with u x v = normal: counter-clockwise in (u, v) is counter-clockwise about it.
    const KxVECTOR axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int least = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(Dot(axes[k], nu)) < std::fabs(Dot(axes[least], nu))) least = k;
    const KxVECTOR u = Unit(Sub(axes[least], Scale(Dot(axes[least], nu), nu))), v = Cross(nu, u);
    double nx[kMaxNeighbours], ny[kMaxNeighbours], far = 0, near = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; i++) {
        nx[i] = Dot(vectors[i], u);
        ny[i] = Dot(vectors[i], v);
        const double d = std::hypot(nx[i], ny[i]);
        if (!std::isfinite(d)) KXD_FAIL(0, "KxVoronoiPolygon: neighbour %d is not finite", i);
        far = std::max(far, d);
    }
    for (int i = 0; i < n; i++) {
        const double d = std::hypot(nx[i], ny[i]);
        if (d > 1e-12 * far) near = std::min(near, d);
    }
    if (!(far > 0)) return 0;
    if (b) *b = 0.5 * near;
    // Clip a square far beyond every neighbour by the half-planes x·v_i <= |v_i|² / 2.
    const double s = 1e6 * far;
    Corner bufA[kMaxNeighbours + 8], bufB[kMaxNeighbours + 8];
    Corner *cell = bufA, *next = bufB;
    int count = 4;
    cell[0] = {-s, -s, -1};
    cell[1] = {s, -s, -1};
    cell[2] = {s, s, -1};
    cell[3] = {-s, s, -1};
    for (int i = 0; i < n && count > 0; i++) {
        const double d2 = nx[i] * nx[i] + ny[i] * ny[i];
        if (!(std::sqrt(d2) > 1e-12 * far)) continue;
        auto f = [&](const Corner& c) { return c.x * nx[i] + c.y * ny[i] - 0.5 * d2; };
        int out = 0;
        for (int k = 0; k < count; k++) {
            const Corner &p = cell[k], &q = cell[(k + 1) % count];
            const double fp = f(p), fq = f(q);
            auto cut = [&](int line) {
                const double t = fp / (fp - fq);
                next[out++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), line};
            };
            if (fp <= 0) {
                next[out++] = p;
                if (fq > 0) cut(i);
            } else if (fq <= 0) {
                cut(p.line);
            }
        }
        // Corners that fell together.
        int kept = 0;
        for (int k = 0; k < out; k++) {
            const Corner &p = next[k], &q = next[(k + 1) % out];
            if (out > 1 && std::hypot(p.x - q.x, p.y - q.y) <= 1e-12 * far) continue;
            next[kept++] = p;
        }
        count = kept;
        std::swap(cell, next);
    }
    if (count < 3) return 0;
    for (int k = 0; k < count; k++)
        if (cell[k].line < 0) return 0; // the neighbours leave the cell open
    if (count > n) return 0;
    // Each corner again as the crossing of its two lines, free of the far square's rounding.
    for (int k = 0; k < count; k++) {
        const int i = cell[(k + count - 1) % count].line, j = cell[k].line;
        const double det = nx[i] * ny[j] - ny[i] * nx[j];
        const double ci = 0.5 * (nx[i] * nx[i] + ny[i] * ny[i]), cj = 0.5 * (nx[j] * nx[j] + ny[j] * ny[j]);
        next[k] = cell[k];
        if (std::fabs(det) > 1e-9 * (ci + cj))
            next[k] = {(ci * ny[j] - cj * ny[i]) / det, (nx[i] * cj - nx[j] * ci) / det, j};
    }
    std::swap(cell, next);
    double sum = 0, reach = 0;
    for (int k = 0; k < count; k++) {
        const Corner &p = cell[k], &q = cell[(k + 1) % count];
        sum += p.x * q.y - q.x * p.y;
        reach = std::max(reach, std::hypot(p.x, p.y));
        corners[k] = Add(Scale(p.x, u), Scale(p.y, v));
    }
    if (area) *area = 0.5 * sum;
    if (a) *a = reach;
    return count;
}
