// Polygons: ear clipping of faces into triangles of their own corners, convex hulls in the plane.
#include <algorithm>

#include "kxdint.h"

using namespace kxd;

namespace {

// A plane normal for a loop whose Newell normal vanishes (a figure eight): the largest fan cross
// product, or +z.
KxVECTOR FallbackNormal(const KxVECTOR* p, int n) {
    KxVECTOR best{0, 0, 1};
    double most = 0;
    for (int i = 1; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            KxVECTOR c = Cross(Sub(p[i], p[0]), Sub(p[j], p[0]));
            if (Len(c) > most) {
                most = Len(c);
                best = c;
            }
        }
    return Unit(best);
}

struct Polygon {
    int n = 0;
    Buf<KxVECTOR> p;  // corner points
    Buf<double> x, y; // in the face's plane, counter-clockwise about its normal
    Buf<int32_t> next, prev;
    double ext = 0;  // largest distance from the centroid
    double tiny = 0; // coincidence distance

    double cross(int a, int m, int b) const { // turn at m from a to b: > 0 for a left turn
        return (x[m] - x[a]) * (y[b] - y[m]) - (y[m] - y[a]) * (x[b] - x[m]);
    }
    bool same(int a, int b) const { return Len(Sub(p[a], p[b])) <= tiny; }
    // q inside or on the triangle (a, m, b) turning counter-clockwise.
    bool inside(int q, int a, int m, int b) const {
        const double eps = 1e-12 * ext * ext;
        auto side = [&](int u, int v) {
            return (x[v] - x[u]) * (y[q] - y[u]) - (y[v] - y[u]) * (x[q] - x[u]);
        };
        return side(a, m) >= -eps && side(m, b) >= -eps && side(b, a) >= -eps;
    }
    void remove(int m) {
        next[prev[m]] = next[m];
        prev[next[m]] = prev[m];
    }
};

} // namespace

KX_API int32_t KxFaceToTrianglesKeep(int32_t n, const int32_t* indices, const KxVECTOR* points,
                                     int32_t* triangles, int32_t keepAll) {
    if (n < 0) KXD_FAIL(0, "KxFaceToTrianglesKeep: %d corners", n);
    if (n < 3) return 0;
    if (!indices || !points || !triangles) KXD_FAIL(0, "KxFaceToTrianglesKeep: missing corners or triangles");
    for (int k = 0; k < n; k++)
        if (indices[k] < 0) KXD_FAIL(0, "KxFaceToTrianglesKeep: corner %d names point %d", k, indices[k]);
    Polygon g;
    g.n = n;
    if (!g.p.alloc(n) || !g.x.alloc(n) || !g.y.alloc(n) || !g.next.alloc(n) || !g.prev.alloc(n)) return 0;
    KxVECTOR c{0, 0, 0};
    for (int k = 0; k < n; k++) {
        g.p[k] = points[indices[k]];
        c = Add(c, g.p[k]);
    }
    c = Scale(1.0 / n, c);
    for (int k = 0; k < n; k++)
        g.ext = std::max(g.ext, Len(Sub(g.p[k], c)));
    g.tiny = 1e-14 * g.ext;
    KxVECTOR normal;
    if (!KxFaceNormal(&normal, n, g.p.get())) normal = FallbackNormal(g.p.get(), n);
    // In-plane axes with u x v = normal, so the face turns counter-clockwise in (u, v).
    const KxVECTOR axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int least = 0;
    for (int k = 1; k < 3; k++)
        if (std::fabs(Dot(axes[k], normal)) < std::fabs(Dot(axes[least], normal))) least = k;
    const KxVECTOR u = Unit(Sub(axes[least], Scale(Dot(axes[least], normal), normal))), v = Cross(normal, u);
    for (int k = 0; k < n; k++) {
        KxVECTOR d = Sub(g.p[k], c);
        g.x[k] = Dot(d, u);
        g.y[k] = Dot(d, v);
        g.next[k] = (k + 1) % n;
        g.prev[k] = (k + n - 1) % n;
    }
    int left = n, head = 0;
    // Without keepAll, corners on their neighbour or on the line between their neighbours go first.
    for (bool dropped = !keepAll; dropped && left >= 3;) {
        dropped = false;
        for (int m = head, seen = 0; seen < left && left >= 3; seen++) {
            const int a = g.prev[m], b = g.next[m];
            const KxVECTOR da = Sub(g.p[a], g.p[m]), db = Sub(g.p[b], g.p[m]);
            const bool straight = Len(Cross(db, da)) <= 1e-12 * Len(da) * Len(db);
            const int after = g.next[m];
            if (g.same(a, m) || g.same(b, m) || straight) {
                g.remove(m);
                if (m == head) head = after;
                left--;
                dropped = true;
            }
            m = after;
        }
    }
    if (left < 3) return 0;
    const int32_t count = left - 2;
    int32_t t = 0;
    auto emit = [&](int a, int m, int b) {
        triangles[3 * t] = a;
        triangles[3 * t + 1] = m;
        triangles[3 * t + 2] = b;
        t++;
    };
    const double eps = 1e-12 * g.ext * g.ext;
    int m = head;
    while (left > 3) {
        // Scan once around from m for an ear: a corner on a neighbour, or a left turn with no other
        // corner in its triangle (only corners that are not left turns can lie there).
        int ear = -1, best = m;
        double bestTurn = -1e300;
        for (int s = 0, q = m; s < left; s++, q = g.next[q]) {
            const int a = g.prev[q], b = g.next[q];
            if (g.same(q, a) || g.same(q, b)) {
                ear = q;
                break;
            }
            const double turn = g.cross(a, q, b);
            if (turn > bestTurn) {
                bestTurn = turn;
                best = q;
            }
            if (turn <= eps) continue;
            bool free = true;
            for (int r = g.next[b]; r != a && free; r = g.next[r]) {
                if (g.same(r, a) || g.same(r, q) || g.same(r, b)) continue;
                if (g.cross(g.prev[r], r, g.next[r]) > eps) continue;
                free = !g.inside(r, a, q, b);
            }
            if (free) {
                ear = q;
                break;
            }
        }
        // No ear (a face that is not simple): the most convex corner goes anyway.
        if (ear < 0) ear = best;
        emit(g.prev[ear], ear, g.next[ear]);
        m = g.next[ear];
        g.remove(ear);
        left--;
    }
    emit(g.prev[m], m, g.next[m]);
    return count;
}

KX_API int32_t KxConvexSpan(KxVECTOR* points, int32_t count) {
    if (count < 0 || (!points && count > 0)) KXD_FAIL(0, "KxConvexSpan: %d points", count);
    if (count == 0) return 0;
    const int total = count;
    Buf<int32_t> order(count), hull(2 * int64_t(count) + 1);
    Buf<uint8_t> used(count);
    Buf<KxVECTOR> copy(count);
    if (!order || !hull || !used || !copy) return 0;
    for (int i = 0; i < count; i++) {
        order[i] = i;
        copy[i] = points[i];
    }
    std::sort(order.get(), order.get() + count, [&](int a, int b) {
        const KxVECTOR &p = copy[a], &q = copy[b];
        return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : a < b;
    });
    auto turn = [&](int o, int a, int b) {
        return (copy[a].x - copy[o].x) * (copy[b].y - copy[o].y) -
               (copy[a].y - copy[o].y) * (copy[b].x - copy[o].x);
    };
    // Repeats go (the first of them stays), then the monotone chain: lower hull left to right, upper
    // hull back; straight corners go.
    int unique = 0;
    for (int i = 0; i < count; i++) {
        const KxVECTOR& p = copy[order[i]];
        if (unique > 0 && p.x == copy[order[unique - 1]].x && p.y == copy[order[unique - 1]].y) continue;
        order[unique++] = order[i];
    }
    count = unique;
    int h = 0;
    for (int i = 0; i < count; i++) {
        while (h >= 2 && turn(hull[h - 2], hull[h - 1], order[i]) <= 0)
            h--;
        hull[h++] = order[i];
    }
    for (int i = count - 2, lower = h + 1; i >= 0; i--) {
        while (h >= lower && turn(hull[h - 2], hull[h - 1], order[i]) <= 0)
            h--;
        hull[h++] = order[i];
    }
    const int m = std::max(h - 1, 1); // the last point is the first again
    // Start at the lowest, then leftmost corner.
    int first = 0;
    for (int i = 1; i < m; i++) {
        const KxVECTOR &p = copy[hull[i]], &q = copy[hull[first]];
        if (p.y < q.y || (p.y == q.y && p.x < q.x)) first = i;
    }
    int w = 0;
    for (int i = 0; i < m; i++) {
        const int k = hull[(first + i) % m];
        used[k] = 1;
        points[w++] = copy[k];
    }
    for (int i = 0; i < total; i++)
        if (!used[i]) points[w++] = copy[i];
    return m;
}
