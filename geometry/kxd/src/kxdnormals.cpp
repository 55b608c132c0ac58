// Meta-mesh normals: face orientation, corner normals smoothed within sectors, point normals.
#include <algorithm>
#include <limits>

#include "kxdint.h"

using namespace kxd;

namespace {

// What every normal routine needs: oriented unit face normals and the corner offsets.
struct FaceNormals {
    int32_t faceCount = 0;
    int64_t corners = 0;
    Buf<int64_t> start;   // faceCount + 1
    Buf<KxVECTOR> normal; // oriented, unit (zero for faces without area or of fewer than 3 corners)
    Buf<int8_t> orient;
    EdgeUses uses;

    bool build(const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR* points, int32_t fc,
               int32_t ec);
};

// Unit Newell normal of a face about its centroid; zero without area.
KxVECTOR NewellNormal(const KxMetaMeshFace& f, const KxVECTOR* points) {
    const int n = f.count;
    KxVECTOR c{0, 0, 0};
    for (int k = 0; k < n; k++)
        c = Add(c, points[f.points[k]]);
    c = Scale(1.0 / n, c);
    KxVECTOR s{0, 0, 0};
    double ext = 0;
    for (int k = 0; k < n; k++) {
        KxVECTOR p = Sub(points[f.points[k]], c), q = Sub(points[f.points[(k + 1) % n]], c);
        s = Add(s, Cross(p, q));
        ext = std::max(ext, Len(p));
    }
    double l = Len(s);
    return l > 1e-24 * ext * ext && l > 0 ? Scale(1.0 / l, s) : KxVECTOR{0, 0, 0};
}

// Angle of face f at corner k (0 for a corner on a zero-length side).
double CornerAngle(const KxMetaMeshFace& f, int k, const KxVECTOR* points) {
    const int n = f.count;
    const KxVECTOR& p = points[f.points[k]];
    KxVECTOR u = Sub(points[f.points[(k + 1) % n]], p), w = Sub(points[f.points[(k + n - 1) % n]], p);
    return std::atan2(Len(Cross(u, w)), Dot(u, w));
}

bool FaceNormals::build(const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR* points,
                        int32_t fc, int32_t ec) {
    faceCount = fc;
    if (!start.alloc(int64_t(fc) + 1) || !normal.alloc(fc) || !orient.alloc(fc) || !uses.build(faces, fc, ec))
        return false;
    for (int32_t f = 0; f < fc; f++) {
        start[f] = corners;
        corners += faces[f].count;
        if (faces[f].count >= 3) normal[f] = NewellNormal(faces[f], points);
    }
    start[fc] = corners;
    // Orientation: breadth first from the first face of each part, across edges of two faces.
    Buf<int32_t> queue(fc);
    if (!queue) return false;
    for (int32_t seed = 0; seed < fc; seed++) {
        if (orient[seed] != 0) continue;
        orient[seed] = 1;
        if (faces[seed].count < 3) continue;
        int32_t head = 0, tail = 0;
        queue[tail++] = seed;
        while (head < tail) {
            const int32_t g = queue[head++];
            const KxMetaMeshFace& fg = faces[g];
            for (int k = 0; k < fg.count; k++) {
                const int32_t e = fg.edges[k];
                if (uses.start[e + 1] - uses.start[e] != 2) continue;
                const int32_t u0 = uses.start[e];
                const int32_t which = uses.face[u0] == g && uses.corner[u0] == k ? u0 + 1 : u0;
                const int32_t h = uses.face[which], j = uses.corner[which];
                if (h == g || orient[h] != 0 || edges[e].a == edges[e].b) continue;
                const bool same = faces[h].points[j] == fg.points[k];
                orient[h] = int8_t(same ? -orient[g] : orient[g]);
                queue[tail++] = h;
            }
        }
    }
    for (int32_t f = 0; f < fc; f++)
        if (orient[f] < 0) normal[f] = Scale(-1.0, normal[f]);
    return true;
}

int32_t Find(int32_t* parent, int32_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

void Union(int32_t* parent, int32_t a, int32_t b) {
    a = Find(parent, a);
    b = Find(parent, b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
}

bool HandOrientation(FaceNormals& w, int8_t** orientation) {
    if (!orientation) return true;
    *orientation = w.faceCount > 0 ? w.orient.release() : nullptr;
    return true;
}

// Corner normals; cosLimit: faces whose normals' dot product lies below it split (-2: never).
int32_t CornerNormals(const char* fn, KxVECTOR** result, const KxMetaMeshFace* faces,
                      const KxMetaMeshEdge* edges, const KxVECTOR* points, const uint8_t* sharpness,
                      int32_t faceCount, int32_t edgeCount, int32_t pointCount, int8_t** orientation,
                      double cosLimit) {
    if (orientation) *orientation = nullptr;
    if (!result) KXD_FAIL(0, "%s: missing result address", fn);
    *result = nullptr;
    if (!CheckMetaMesh(fn, faces, edges, faceCount, edgeCount, pointCount, points, false)) return 0;
    FaceNormals w;
    if (!w.build(faces, edges, points, faceCount, edgeCount)) return 0;
    const int32_t C = int32_t(w.corners);
    Buf<int32_t> parent(C);
    Buf<KxVECTOR> sum(C), out(C);
    if (!parent || !sum || !out) return 0;
    for (int32_t c = 0; c < C; c++)
        parent[c] = c;
    // Faces join at a point across a smooth edge of two faces.
    for (int32_t e = 0; e < edgeCount; e++) {
        const int32_t u0 = w.uses.start[e];
        if (w.uses.start[e + 1] - u0 != 2 || edges[e].crease > 0) continue;
        const int32_t g = w.uses.face[u0], k = w.uses.corner[u0], h = w.uses.face[u0 + 1],
                      j = w.uses.corner[u0 + 1];
        if (g == h || Dot(w.normal[g], w.normal[h]) < cosLimit) continue;
        const int ng = faces[g].count, nh = faces[h].count;
        const int32_t p = faces[g].points[k], q = faces[g].points[(k + 1) % ng];
        const bool same = faces[h].points[j] == p;
        const int32_t gp = int32_t(w.start[g]) + k, gq = int32_t(w.start[g]) + (k + 1) % ng;
        const int32_t hp = int32_t(w.start[h]) + (same ? j : (j + 1) % nh);
        const int32_t hq = int32_t(w.start[h]) + (same ? (j + 1) % nh : j);
        if (!sharpness || sharpness[p] == 0) Union(parent.get(), gp, hp);
        if (!sharpness || sharpness[q] == 0) Union(parent.get(), gq, hq);
    }
    for (int32_t f = 0; f < faceCount; f++) {
        if (faces[f].count < 3) continue;
        for (int k = 0; k < faces[f].count; k++) {
            const int32_t c = int32_t(w.start[f]) + k;
            KxVECTOR& s = sum[Find(parent.get(), c)];
            s = Add(s, Scale(CornerAngle(faces[f], k, points), w.normal[f]));
        }
    }
    for (int32_t f = 0; f < faceCount; f++) {
        if (faces[f].count < 3) continue;
        for (int k = 0; k < faces[f].count; k++) {
            const int32_t c = int32_t(w.start[f]) + k;
            KxVECTOR n = Unit(sum[Find(parent.get(), c)]);
            out[c] = Len(n) > 0 ? n : w.normal[f];
        }
    }
    HandOrientation(w, orientation);
    if (C == 0) return 0;
    *result = out.release();
    return C;
}

} // namespace

KX_API int32_t KxMetaMeshFaceNormals(KxVECTOR** result, const KxMetaMeshFace* faces,
                                     const KxMetaMeshEdge* edges, const KxVECTOR* points,
                                     const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount,
                                     int32_t pointCount, int8_t** orientation) {
    return CornerNormals("KxMetaMeshFaceNormals", result, faces, edges, points, sharpness, faceCount,
                         edgeCount, pointCount, orientation, -2.0);
}

KX_API int32_t KxMetaMeshFaceNormalsByAngle(KxVECTOR** result, const KxMetaMeshFace* faces,
                                            const KxMetaMeshEdge* edges, const KxVECTOR* points,
                                            const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount,
                                            int32_t pointCount, int8_t** orientation, double angle) {
    if (std::isnan(angle)) {
        if (result) *result = nullptr;
        if (orientation) *orientation = nullptr;
        KXD_FAIL(0, "KxMetaMeshFaceNormalsByAngle: angle is not a number");
    }
    // Faces join when the angle between their normals is at most angle.
    const double cosLimit = angle < 0 ? 2.0 : angle >= kPi ? -2.0 : std::cos(angle) - 1e-12;
    return CornerNormals("KxMetaMeshFaceNormalsByAngle", result, faces, edges, points, sharpness, faceCount,
                         edgeCount, pointCount, orientation, cosLimit);
}

KX_API int32_t KxMetaMeshNormals(KxVECTOR* normals, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges,
                                 const KxVECTOR* points, int32_t faceCount, int32_t edgeCount,
                                 int32_t pointCount, int8_t** orientation) {
    if (orientation) *orientation = nullptr;
    if (!normals && pointCount > 0) KXD_FAIL(0, "KxMetaMeshNormals: missing result array");
    if (!CheckMetaMesh("KxMetaMeshNormals", faces, edges, faceCount, edgeCount, pointCount, points, false))
        return 0;
    FaceNormals w;
    if (!w.build(faces, edges, points, faceCount, edgeCount)) return 0;
    for (int32_t p = 0; p < pointCount; p++)
        normals[p] = {0, 0, 0};
    for (int32_t f = 0; f < faceCount; f++) {
        if (faces[f].count < 3) continue;
        for (int k = 0; k < faces[f].count; k++) {
            KxVECTOR& s = normals[faces[f].points[k]];
            s = Add(s, Scale(CornerAngle(faces[f], k, points), w.normal[f]));
        }
    }
    for (int32_t p = 0; p < pointCount; p++)
        normals[p] = Unit(normals[p]);
    HandOrientation(w, orientation);
    return 1;
}
