// kxsubdiv: the control mesh as triangles: ear clipping of a face, the whole polygonal surface as
// triangle data, and polygonal patches handed to a render callback.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxprimids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "kxshapeint.h"
#include "kxsubdivint.h"

namespace {

KxVECTOR sdtSub(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
KxVECTOR sdtCross(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double sdtDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
KxVECTOR sdtUnit(const KxVECTOR& a) {
    double l = std::sqrt(sdtDot(a, a));
    return l > 0 ? KxVECTOR{a.x / l, a.y / l, a.z / l} : a;
}

// The UV source: the channel named by currentUVName, else the first UV channel.
const KxSDSChannel* sdtUVSource(const KxSDSData* d) {
    const KxSDSChannel* first = nullptr;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<const KxSDSChannel*>(n);
        if (!c->data || c->subCount < 2) continue;
        if (d->currentUVName && c->name && strcmp(c->name, d->currentUVName) == 0) return c;
        if (!first && c->isUV) first = c;
    }
    return first;
}

const KxSDSFaceMat* sdtFirstMaterial(const KxSDSFace& f) {
    return f.materials && f.materials->head && f.materials->head->succ
               ? reinterpret_cast<const KxSDSFaceMat*>(f.materials->head)
               : nullptr;
}

} // namespace

// Ear clipping of one face; the corner normals follow the face's turn. -> triangles, 0 on failure.
int32_t KxSDSFaceToTriangles(const KxSDSFace* face, const KxVECTOR* points, int32_t pointCount,
                             KxTrisetFace* tris, double* uvs, int32_t* corners, bool keepAll) {
    int32_t n = face ? face->vertexCount : 0;
    if (n < 3 || !points || !tris || !KxSDSIndicesValid(pointCount, face->vertices, n)) return 0;
    std::vector<KxVECTOR> ring(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; k++)
        ring[size_t(k)] = points[face->vertices[k]];
    KxVECTOR nf{0, 0, 0};
    KxFaceNormal(&nf, n, ring.data());
    std::vector<int32_t> triple(size_t(std::max(n, 4) - 2) * 3);
    int32_t count = KxFaceToTrianglesKeep(n, face->vertices, points, triple.data(), keepAll ? 1 : 0);
    const KxSDSFaceMat* mat = uvs ? sdtFirstMaterial(*face) : nullptr;
    for (int32_t t = 0; t < count; t++) {
        const int32_t* c = &triple[size_t(3 * t)];
        for (int32_t k = 0; k < 3; k++) {
            int32_t m = c[k], x = c[(k + 1) % 3], p = c[(k + 2) % 3];
            KxVECTOR cross =
                sdtCross(sdtSub(ring[size_t(x)], ring[size_t(m)]), sdtSub(ring[size_t(p)], ring[size_t(m)]));
            KxVECTOR normal = std::sqrt(sdtDot(cross, cross)) > 1e-8 ? sdtUnit(cross) : nf;
            if (sdtDot(normal, nf) < -1e-8) normal = KxVECTOR{-normal.x, -normal.y, -normal.z};
            tris[t].points[k] = face->vertices[m];
            tris[t].normals[k] = normal;
            if (mat && mat->uvw) {
                uvs[6 * t + 2 * k] = mat->uvw[m].x;
                uvs[6 * t + 2 * k + 1] = mat->uvw[m].y;
            }
            if (corners) corners[3 * t + k] = m;
        }
    }
    return count;
}

int64_t KxSDSFaceToTrianglesMessage(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* tris = reinterpret_cast<KxTrisetFace*>(KxTagVal(tags, KxSUBDIVA_TriangleBuffer, 0));
    auto* uvs = reinterpret_cast<double*>(KxTagVal(tags, KxSUBDIVA_UVCoords, 0));
    auto* corners = reinterpret_cast<int32_t*>(KxTagVal(tags, KxSUBDIVA_TriangleCorners, 0));
    bool keep = KxTagVal(tags, KxSUBDIVA_KeepAllPoints, 0) != 0;
    auto* face = reinterpret_cast<const KxSDSFace*>(p1);
    // The caller's points are taken to cover every index of the face.
    int32_t top = 0;
    for (int32_t k = 0; face && k < face->vertexCount; k++)
        top = std::max(top, face->vertices[k] + 1);
    return KxSDSFaceToTriangles(face, reinterpret_cast<const KxVECTOR*>(p2), top, tris, uvs, corners, keep);
}

int64_t KxSDSPolygonalToTriangles(void* obj, KxSDSData* d, KxSDSTriangles* r, uint8_t** marksOut,
                                  int32_t* countOut) {
    if (!r) return 0;
    *r = KxSDSTriangles{};
    if (marksOut) *marksOut = nullptr;
    if (countOut) *countOut = 0;
    int64_t total = 0;
    bool faceUVs = false;
    for (int32_t i = 0; i < d->faceCount; i++) {
        int32_t n = d->faces[i].vertexCount;
        total += n == 3 ? 1 : n == 4 ? 2 : n > 4 ? n - 2 : 0;
        faceUVs = faceUVs || d->faces[i].materials;
    }
    if (total == 0) return 1;
    if (total > KxSDS_MAXCOUNT) return 0;
    const KxSDSChannel* source = sdtUVSource(d);
    r->points = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(d->pointCount) * sizeof(KxVECTOR), 0));
    r->normals = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(d->pointCount) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    r->triangles =
        static_cast<KxTrisetFace*>(KxAllocMem(uint64_t(total) * sizeof(KxTrisetFace), KxMEMF_CLEAR));
    if (source || faceUVs)
        r->uvs = static_cast<double*>(KxAllocMem(uint64_t(total) * 6 * sizeof(double), KxMEMF_CLEAR));
    uint8_t* marks =
        marksOut ? static_cast<uint8_t*>(KxAllocMem(uint64_t(total) * 3, KxMEMF_CLEAR)) : nullptr;
    if ((d->pointCount > 0 && (!r->points || !r->normals)) || !r->triangles ||
        ((source || faceUVs) && !r->uvs) || (marksOut && !marks)) {
        KxFreeMem(r->points);
        KxFreeMem(r->normals);
        KxFreeMem(r->triangles);
        KxFreeMem(r->uvs);
        KxFreeMem(marks);
        *r = KxSDSTriangles{};
        return 0;
    }
    if (d->pointCount > 0) memcpy(r->points, d->points, size_t(d->pointCount) * sizeof(KxVECTOR));
    r->pointCount = d->pointCount;
    const KxVECTOR* P = d->points;
    int32_t t = 0;
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxSDSFace& f = d->faces[i];
        int32_t n = f.vertexCount;
        int32_t first = t;
        if (n == 3) {
            KxTrisetFace& tri = r->triangles[t++];
            for (int32_t k = 0; k < 3; k++) {
                tri.points[k] = f.vertices[k];
                tri.normals[k] = sdtUnit(sdtCross(sdtSub(P[f.vertices[(k + 1) % 3]], P[f.vertices[k]]),
                                                  sdtSub(P[f.vertices[(k + 2) % 3]], P[f.vertices[k]])));
            }
        } else if (n == 4) {
            KxVECTOR N[4];
            KxVECTOR sum{0, 0, 0};
            for (int32_t k = 0; k < 4; k++) {
                N[k] = sdtUnit(sdtCross(sdtSub(P[f.vertices[(k + 1) % 4]], P[f.vertices[k]]),
                                        sdtSub(P[f.vertices[(k + 3) % 4]], P[f.vertices[k]])));
                sum = KxVECTOR{sum.x + N[k].x, sum.y + N[k].y, sum.z + N[k].z};
            }
            sum = sdtUnit(sum);
            for (KxVECTOR& v : N)
                if (sdtDot(v, sum) < -1e-8) v = KxVECTOR{-v.x, -v.y, -v.z};
            KxVECTOR d02 = sdtSub(P[f.vertices[2]], P[f.vertices[0]]);
            KxVECTOR d13 = sdtSub(P[f.vertices[3]], P[f.vertices[1]]);
            static const int32_t split[2][2][3] = {{{0, 1, 2}, {0, 2, 3}}, {{1, 2, 3}, {1, 3, 0}}};
            int32_t s = sdtDot(d02, d02) < sdtDot(d13, d13) ? 0 : 1;
            for (int32_t h = 0; h < 2; h++) {
                KxTrisetFace& tri = r->triangles[t++];
                for (int32_t k = 0; k < 3; k++) {
                    tri.points[k] = f.vertices[split[s][h][k]];
                    tri.normals[k] = N[split[s][h][k]];
                }
            }
            if (marks) {
                marks[3 * first + 2] = 1;
                marks[3 * (first + 1)] = 1;
            }
        } else if (n > 4) {
            t += KxSDSFaceToTriangles(&f, P, d->pointCount, r->triangles + t,
                                      r->uvs ? r->uvs + 6 * int64_t(t) : nullptr, nullptr, true);
            continue; // the clipping wrote its own UVs
        }
        if (!r->uvs) continue;
        const KxSDSFaceMat* mat = sdtFirstMaterial(f);
        for (int32_t j = first; j < t; j++)
            for (int32_t k = 0; k < 3; k++) {
                int32_t p = r->triangles[j].points[k];
                double* uv = r->uvs + 6 * int64_t(j) + 2 * k;
                if (mat && mat->uvw) {
                    int32_t c = 0;
                    while (c < n && f.vertices[c] != p)
                        c++;
                    uv[0] = mat->uvw[std::min(c, n - 1)].x;
                    uv[1] = mat->uvw[std::min(c, n - 1)].y;
                } else if (source && p >= 0 && p < d->pointCount) {
                    uv[0] = source->data[int64_t(p) * source->subCount];
                    uv[1] = source->data[int64_t(p) * source->subCount + 1];
                }
            }
    }
    (void)obj;
    r->triangleCount = t;
    if (marksOut) *marksOut = marks;
    if (countOut) *countOut = t;
    return 1;
}

int64_t KxSDSRenderPatches(void* obj, KxSDSData* d, int64_t p1, KxMsgArgs userData) {
    auto callback = reinterpret_cast<KxMetaPatchCallback>(p1);
    if (!callback) return 0;
    if (d->type != KxSDS_POLYGONAL) {
        KxSDSMetaMesh mesh;
        if (!KxSDSBuildMetaMesh(obj, d, 1, true, &mesh)) return 0;
        std::vector<KxVECTOR> points(d->points, d->points + d->pointCount);
        KxMATRIX m;
        if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m))
            for (KxVECTOR& p : points)
                KxMxTransform(&p, &m, &p);
        KxTagItem tags[] = {{KxCMEMEA_Points, 0, reinterpret_cast<intptr_t>(points.data())},
                            {KxCMEMEA_PointCount, 0, d->pointCount},
                            {KxCMEMEA_Edges, 0, reinterpret_cast<intptr_t>(mesh.edges.data())},
                            {KxCMEMEA_EdgeCount, 0, int64_t(mesh.edges.size())},
                            {KxCMEMEA_Faces, 0, reinterpret_cast<intptr_t>(mesh.faces.data())},
                            {KxCMEMEA_FaceCount, 0, int64_t(mesh.faces.size())},
                            {KxFRSURFA_PointChannels, 0, 0},
                            {KxCMEMEA_Quality, 0, 1},
                            {KxCMEMEA_RenderMethod, 0, 2},
                            {KxCMEMEA_InterpolateBoundary, 0, d->flags & KxSDSF_INTERPOLATEBOUNDARY ? 1 : 0},
                            {KxCMEMEA_PhongShade, 0, d->flags & KxSDSF_PHONGSHADE ? 1 : 0},
                            {KxTAG_END, 0, 0}};
        return KxSendClassMsgA3(KxCLID_CMETAMESH, KxCMEMECM_CONVERTTOPATCHES, p1,
                                reinterpret_cast<intptr_t>(userData), tags);
    }
    KxSDSTriangles r{};
    if (!KxSDSPolygonalToTriangles(obj, d, &r, nullptr, nullptr)) return 0;
    KxMATRIX m;
    bool transform = KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) != 0;
    int64_t result = 1;
    for (int32_t t = 0; t < r.triangleCount && result; t++) {
        KxVECTOR corners[3], normals[3];
        for (int32_t k = 0; k < 3; k++) {
            corners[k] = r.points[r.triangles[t].points[k]];
            normals[k] = r.triangles[t].normals[k];
            if (transform) {
                KxMxFTransform(&corners[k], &m);
                KxMxFTransformL(&normals[k], &m);
            }
            normals[k] = sdtUnit(normals[k]);
        }
        KxTagItem tags[] = {{KxSTRIA_Vertices, 0, reinterpret_cast<intptr_t>(corners)},
                            {KxSTRIA_Normals, 0, reinterpret_cast<intptr_t>(normals)},
                            {KxFRSURFA_PointChannels, 0, 0},
                            {KxTAG_END, 0, 0}};
        if (!callback(KxCLID_STRIANGLE, userData, tags)) result = 0;
    }
    KxFreeMem(r.points);
    KxFreeMem(r.normals);
    KxFreeMem(r.triangles);
    KxFreeMem(r.uvs);
    return result;
}
