// Meta meshes: the checks every meta-mesh routine runs first, and the edge-to-corner table.
#include <limits>

#include "kxdint.h"

namespace kxd {

bool CheckMetaMesh(const char* fn, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, int faceCount,
                   int edgeCount, int pointCount, const void* points, bool layers) {
    if (faceCount < 0 || edgeCount < 0 || pointCount < 0)
        KXD_FAIL(false, "%s: %d faces, %d edges, %d points", fn, faceCount, edgeCount, pointCount);
    if ((faceCount > 0 && !faces) || (edgeCount > 0 && !edges) || (pointCount > 0 && !points))
        KXD_FAIL(false, "%s: missing faces, edges or points", fn);
    for (int e = 0; e < edgeCount; e++) {
        const KxMetaMeshEdge& r = edges[e];
        if (r.a < 0 || r.a >= pointCount || r.b < 0 || r.b >= pointCount)
            KXD_FAIL(false, "%s: edge %d joins points %d and %d of %d", fn, e, r.a, r.b, pointCount);
    }
    int64_t corners = 0;
    for (int f = 0; f < faceCount; f++) {
        const KxMetaMeshFace& r = faces[f];
        const int n = r.count;
        if (n < 0) KXD_FAIL(false, "%s: face %d has %d corners", fn, f, n);
        corners += n;
        if (corners > std::numeric_limits<int32_t>::max() / 8)
            KXD_FAIL(false, "%s: too many face corners", fn);
        if (n < 3) continue;
        if (!r.points || !r.edges) KXD_FAIL(false, "%s: face %d without point or edge indices", fn, f);
        for (int k = 0; k < n; k++) {
            const int p = r.points[k], e = r.edges[k];
            if (p < 0 || p >= pointCount)
                KXD_FAIL(false, "%s: face %d corner %d names point %d of %d", fn, f, k, p, pointCount);
            if (e < 0 || e >= edgeCount)
                KXD_FAIL(false, "%s: face %d corner %d names edge %d of %d", fn, f, k, e, edgeCount);
        }
        for (int k = 0; k < n; k++) {
            const int p = r.points[k], q = r.points[(k + 1) % n];
            const KxMetaMeshEdge& d = edges[r.edges[k]];
            if (!((d.a == p && d.b == q) || (d.a == q && d.b == p)))
                KXD_FAIL(false, "%s: edge %d of face %d corner %d joins %d and %d, not %d and %d", fn,
                         r.edges[k], f, k, d.a, d.b, p, q);
        }
        if (!layers) continue;
        if (r.layerCount < 0 || r.layerCount > 65535)
            KXD_FAIL(false, "%s: face %d has %d layers", fn, f, r.layerCount);
        if (r.layerCount > 0 && (!r.layers || !r.layerValues))
            KXD_FAIL(false, "%s: face %d without layer records or values", fn, f);
        for (int l = 0; l < r.layerCount; l++) {
            const KxMetaMeshLayer& y = r.layers[l];
            const double lo[3] = {y.lo.x, y.lo.y, y.lo.z}, hi[3] = {y.hi.x, y.hi.y, y.hi.z};
            for (int c = 0; c < 3; c++)
                if ((y.flags & (1 << c)) && !(hi[c] - lo[c] > 0 && std::isfinite(hi[c] - lo[c])))
                    KXD_FAIL(false, "%s: face %d layer %d component %d periodic in %g to %g", fn, f, l, c,
                             lo[c], hi[c]);
        }
    }
    return true;
}

bool EdgeUses::build(const KxMetaMeshFace* faces, int faceCount, int edgeCount) {
    if (!start.alloc(int64_t(edgeCount) + 1)) return false;
    int64_t total = 0;
    for (int f = 0; f < faceCount; f++)
        if (faces[f].count >= 3) {
            total += faces[f].count;
            for (int k = 0; k < faces[f].count; k++)
                start[faces[f].edges[k] + 1]++;
        }
    for (int e = 0; e < edgeCount; e++)
        start[e + 1] += start[e];
    if (!face.alloc(total) || !corner.alloc(total)) return false;
    Buf<int32_t> fill(edgeCount);
    if (!fill) return false;
    for (int f = 0; f < faceCount; f++)
        if (faces[f].count >= 3)
            for (int k = 0; k < faces[f].count; k++) {
                const int e = faces[f].edges[k];
                const int64_t i = start[e] + fill[e]++;
                face[i] = f;
                corner[i] = k;
            }
    return true;
}

} // namespace kxd
