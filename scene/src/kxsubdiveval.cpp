// kxsubdiv: the smooth surface: tessellation through the geometry library, the cached smooth copy
// that evaluation reads, and the conversion into triangle data.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxtask.h"
#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"
#include "kxsubdivint.h"

namespace {

// The library's output of one tessellation; every array is freed with the record.
struct SdeTessellation {
    KxMetaMeshFace* faces = nullptr;
    KxMetaMeshEdge* edges = nullptr;
    KxVECTOR* points = nullptr;
    int32_t* indices = nullptr;
    uint8_t* sharpness = nullptr;
    KxVECTOR* layerValues = nullptr;
    int32_t* parents = nullptr;
    int32_t faceCount = 0, facesAllocated = 0, edgeCount = 0, pointCount = 0, indexCount = 0;
    int32_t layerValueCount = 0, parentCount = 0;
    ~SdeTessellation() {
        KxFreeMem(faces);
        KxFreeMem(edges);
        KxFreeMem(points);
        KxFreeMem(indices);
        KxFreeMem(sharpness);
        KxFreeMem(layerValues);
        KxFreeMem(parents);
    }
};

// Tessellates the control mesh by levels; weights make the points rational.
bool sdeTessellate(void* obj, KxSDSData* d, int32_t levels, bool layers, KxSDSMetaMesh* mesh,
                   SdeTessellation* t) {
    if (!KxSDSBuildMetaMesh(obj, d, levels, layers, mesh)) return false;
    std::vector<uint8_t> sharp;
    if (d->vertexSharpness) {
        sharp.assign(d->vertexSharpness, d->vertexSharpness + d->pointCount);
        for (uint8_t& s : sharp)
            if (s > 1) s = uint8_t(levels + 1);
    }
    const uint8_t* sharpness = sharp.empty() ? nullptr : sharp.data();
    int32_t boundary = d->flags & KxSDSF_INTERPOLATEBOUNDARY ? 1 : 0;
    auto faceCount = int32_t(mesh->faces.size());
    auto edgeCount = int32_t(mesh->edges.size());
    KxSDSChannel* weights = KxSDSFindChannel(d, 0);
    if (!weights || !weights->data || weights->subCount < 1)
        return KxMetaMeshTessellateAll(
                   levels, mesh->faces.data(), mesh->edges.data(), d->points, sharpness, faceCount, edgeCount,
                   d->pointCount, boundary, &t->faces, &t->edges, &t->points, &t->indices, &t->sharpness,
                   &t->faceCount, &t->facesAllocated, &t->edgeCount, &t->pointCount, &t->indexCount,
                   &t->layerValues, &t->layerValueCount, &t->parents, &t->parentCount, 0) != 0;
    std::vector<KxVECTOR4> homogeneous(size_t(d->pointCount));
    for (int32_t i = 0; i < d->pointCount; i++) {
        double w = std::max(weights->data[int64_t(i) * weights->subCount], 0.001);
        const KxVECTOR& p = d->points[i];
        homogeneous[size_t(i)] = KxVECTOR4{p.x * w, p.y * w, p.z * w, w};
    }
    KxVECTOR4* out = nullptr;
    bool ok = KxMetaMeshTessellateRat(
                  levels, mesh->faces.data(), mesh->edges.data(), homogeneous.data(), sharpness, faceCount,
                  edgeCount, d->pointCount, boundary, &t->faces, &t->edges, &out, &t->indices, &t->sharpness,
                  &t->faceCount, &t->facesAllocated, &t->edgeCount, &t->pointCount, &t->indexCount,
                  &t->layerValues, &t->layerValueCount, &t->parents, &t->parentCount, 0) != 0;
    if (ok && t->pointCount > 0) {
        t->points = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(t->pointCount) * sizeof(KxVECTOR), 0));
        ok = t->points != nullptr;
        for (int32_t i = 0; ok && i < t->pointCount; i++) {
            double w = std::max(out[i].w, 0.001);
            t->points[i] = KxVECTOR{out[i].x / w, out[i].y / w, out[i].z / w};
        }
    }
    KxFreeMem(out);
    return ok;
}

// The UV source: the channel named by currentUVName, else the first UV channel.
KxSDSChannel* sdeUVSource(KxSDSData* d) {
    KxSDSChannel* first = nullptr;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxSDSChannel*>(n);
        if (d->currentUVName && c->name && strcmp(c->name, d->currentUVName) == 0 && c->data &&
            c->subCount >= 2)
            return c;
        if (!first && c->isUV && c->data && c->subCount >= 2) first = c;
    }
    return first;
}

int64_t sdeSmoothToTriangles(void* obj, KxSDSData* d, KxSDSTriangles* r, int32_t* countOut) {
    if (!r) return 0;
    *r = KxSDSTriangles{};
    if (countOut) *countOut = 0;
    KxSDSFlushEdges(obj, d);
    if (d->faceCount == 0 || d->pointCount == 0) return 1;
    int32_t levels = std::max<int32_t>(d->quality, 1); // zero levels would still be read as quads
    KxSDSMetaMesh mesh;
    SdeTessellation t;
    if (!sdeTessellate(obj, d, levels, true, &mesh, &t)) return 0;
    // The UV source goes through the same subdivision as the points.
    SdeTessellation uv;
    KxSDSChannel* source = sdeUVSource(d);
    if (source) {
        std::vector<KxVECTOR> values(size_t(d->pointCount));
        for (int32_t i = 0; i < d->pointCount; i++)
            values[size_t(i)] = KxVECTOR{source->data[int64_t(i) * source->subCount],
                                         source->data[int64_t(i) * source->subCount + 1], 0};
        if (!KxMetaMeshTessellate(levels, mesh.faces.data(), mesh.edges.data(), values.data(), nullptr,
                                  int32_t(mesh.faces.size()), int32_t(mesh.edges.size()), d->pointCount,
                                  d->flags & KxSDSF_INTERPOLATEBOUNDARY ? 1 : 0, &uv.faces, &uv.edges,
                                  &uv.points, &uv.indices, nullptr, &uv.faceCount, &uv.facesAllocated,
                                  &uv.edgeCount, &uv.pointCount, &uv.indexCount, nullptr, nullptr, 0))
            return 0;
    }
    KxVECTOR* corner = nullptr;
    if (t.faceCount > 0 &&
        KxMetaMeshFaceNormals(&corner, t.faces, t.edges, t.points, t.sharpness, t.faceCount, t.edgeCount,
                              t.pointCount, nullptr) != 4 * t.faceCount) {
        KxFreeMem(corner);
        return 0;
    }
    bool layers = false;
    for (int32_t j = 0; j < t.faceCount && !layers; j++)
        layers = t.faces[j].layerCount > 0 && t.faces[j].layerValues;
    int64_t triangles = int64_t(t.faceCount) * 2;
    r->points = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(t.pointCount) * sizeof(KxVECTOR), 0));
    r->normals = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(t.pointCount) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    r->triangles =
        static_cast<KxTrisetFace*>(KxAllocMem(uint64_t(triangles) * sizeof(KxTrisetFace), KxMEMF_CLEAR));
    if ((source || layers) && triangles > 0)
        r->uvs = static_cast<double*>(KxAllocMem(uint64_t(triangles) * 6 * sizeof(double), KxMEMF_CLEAR));
    bool ok = r->points && r->normals && r->triangles && (r->uvs || !(source || layers));
    ok = ok && KxMetaMeshNormals(r->normals, t.faces, t.edges, t.points, t.faceCount, t.edgeCount,
                                 t.pointCount, nullptr) != 0;
    if (!ok) {
        KxFreeMem(corner);
        KxFreeMem(r->points);
        KxFreeMem(r->normals);
        KxFreeMem(r->triangles);
        KxFreeMem(r->uvs);
        *r = KxSDSTriangles{};
        return 0;
    }
    memcpy(r->points, t.points, size_t(t.pointCount) * sizeof(KxVECTOR));
    // Point normals stay on the side of the corner normals at the point (a cube's point outwards).
    std::vector<KxVECTOR> side(size_t(t.pointCount), KxVECTOR{0, 0, 0});
    for (int32_t j = 0; j < t.faceCount; j++)
        for (int32_t c = 0; c < 4; c++) {
            KxVECTOR& a = side[size_t(t.faces[j].points[c])];
            const KxVECTOR& n = corner[4 * j + c];
            a.x += n.x, a.y += n.y, a.z += n.z;
        }
    for (int32_t i = 0; i < t.pointCount; i++) {
        KxVECTOR& n = r->normals[i];
        const KxVECTOR& a = side[size_t(i)];
        if (n.x * a.x + n.y * a.y + n.z * a.z < 0) n = KxVECTOR{-n.x, -n.y, -n.z};
    }
    static const int32_t split[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t j = 0; j < t.faceCount; j++) {
        const KxMetaMeshFace& f = t.faces[j];
        for (int32_t h = 0; h < 2; h++) {
            KxTrisetFace& tri = r->triangles[2 * j + h];
            double* uvs = r->uvs ? r->uvs + (int64_t(2 * j + h) * 6) : nullptr;
            for (int32_t k = 0; k < 3; k++) {
                int32_t c = split[h][k];
                tri.points[k] = f.points[c];
                tri.normals[k] = corner[4 * j + c];
                if (!uvs) continue;
                if (f.layerCount > 0 && f.layerValues) {
                    uvs[2 * k] = f.layerValues[c].x;
                    uvs[2 * k + 1] = f.layerValues[c].y;
                } else if (uv.points && f.points[c] < uv.pointCount) {
                    uvs[2 * k] = uv.points[f.points[c]].x;
                    uvs[2 * k + 1] = uv.points[f.points[c]].y;
                }
            }
        }
    }
    KxFreeMem(corner);
    r->pointCount = t.pointCount;
    r->triangleCount = int32_t(triangles);
    if (countOut) *countOut = r->triangleCount;
    return 1;
}

// One channel's values through the subdivision, three components at a time; UV channels wrap.
bool sdeSubdivideChannel(const KxSDSData* d, const KxSDSMetaMesh& mesh, int32_t levels, const KxSDSChannel* c,
                         int32_t outCount, std::vector<double>* out) {
    out->assign(size_t(outCount) * size_t(c->subCount), 0.0);
    int32_t boundary = d->flags & KxSDSF_INTERPOLATEBOUNDARY ? 1 : 0;
    for (int32_t first = 0; first < c->subCount; first += 3) {
        int32_t width = std::min(3, c->subCount - first);
        std::vector<KxVECTOR> in(size_t(d->pointCount), KxVECTOR{0, 0, 0});
        for (int32_t i = 0; i < d->pointCount; i++) {
            double* v = &in[size_t(i)].x;
            for (int32_t k = 0; k < width; k++)
                v[k] = c->data[int64_t(i) * c->subCount + first + k];
        }
        SdeTessellation t;
        int32_t wrap = c->isUV && first == 0 ? (c->uvFlags & 3) : 0;
        KxVECTOR lo{c->uvMin[0], c->uvMin[1], 0}, hi{c->uvMax[0], c->uvMax[1], 1};
        bool ok =
            wrap ? KxMetaMeshTessellateModulo(
                       levels, mesh.faces.data(), mesh.edges.data(), in.data(), nullptr,
                       int32_t(mesh.faces.size()), int32_t(mesh.edges.size()), d->pointCount, boundary,
                       &t.faces, &t.edges, &t.points, &t.indices, nullptr, &t.faceCount, &t.facesAllocated,
                       &t.edgeCount, &t.pointCount, &t.indexCount, wrap, &lo, &hi, nullptr, nullptr, 0)
                 : KxMetaMeshTessellate(levels, mesh.faces.data(), mesh.edges.data(), in.data(), nullptr,
                                        int32_t(mesh.faces.size()), int32_t(mesh.edges.size()), d->pointCount,
                                        boundary, &t.faces, &t.edges, &t.points, &t.indices, nullptr,
                                        &t.faceCount, &t.facesAllocated, &t.edgeCount, &t.pointCount,
                                        &t.indexCount, nullptr, nullptr, 0);
        if (!ok || t.pointCount != outCount) return false;
        for (int32_t i = 0; i < outCount; i++) {
            const double* v = &t.points[i].x;
            for (int32_t k = 0; k < width; k++)
                (*out)[size_t(i) * size_t(c->subCount) + size_t(first + k)] = v[k];
        }
    }
    return true;
}

struct SdeFaceMat {
    char* name;
    uint16_t flags;
    KxVECTOR uvw[4];
};

// Replaces the control mesh by its subdivision, levels times; every face keeps its face id, channels
// and face-material coordinates are carried (the smooth copy carries no face materials).
bool sdeSubdivideInPlace(KxClass* cl, void* obj, KxSDSData* d, int32_t levels) {
    KxSDSFlushEdges(obj, d);
    if (d->faceCount == 0) return true;
    levels = std::max(levels, 1);
    bool layers = !(d->flags & KxSDSF_SMOOTHCOPY);
    KxSDSMetaMesh mesh;
    SdeTessellation t;
    if (!sdeTessellate(obj, d, levels, layers, &mesh, &t)) return false;
    std::vector<std::vector<double>> values;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxSDSChannel*>(n);
        values.emplace_back();
        if (c->external || !c->data || c->subCount <= 0 || c->id == 0) continue;
        if (!sdeSubdivideChannel(d, mesh, levels, c, t.pointCount, &values.back())) return false;
    }
    std::vector<int32_t> ids(size_t(t.faceCount));
    std::vector<std::vector<SdeFaceMat>> mats(size_t(t.faceCount));
    bool ok = true;
    for (int32_t j = 0; j < t.faceCount; j++) {
        ids[size_t(j)] = t.faces[j].id;
        const KxMetaMeshFace& f = t.faces[j];
        for (int32_t l = 0; layers && l < f.layerCount && f.layers && f.layerValues; l++) {
            SdeFaceMat m{KxStrDup(f.layers[l].name), uint16_t(f.layers[l].flags & 8 ? 1 : 0), {}};
            ok = ok && (m.name || !f.layers[l].name);
            memcpy(m.uvw, f.layerValues + 4 * l, sizeof m.uvw);
            mats[size_t(j)].push_back(m);
        }
    }
    auto dropMats = [&] {
        for (auto& list : mats)
            for (SdeFaceMat& m : list)
                KxStrFree(m.name);
    };
    if (!ok || !KxSDSSetFaceCount(obj, d, 0) || !KxSDSSetPointCount(cl, obj, d, t.pointCount, false)) {
        dropMats();
        return false;
    }
    memcpy(d->points, t.points, size_t(t.pointCount) * sizeof(KxVECTOR));
    size_t ci = 0;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ, ci++) {
        auto* c = reinterpret_cast<KxSDSChannel*>(n);
        if (!c->data) continue;
        if (c->id == 0)
            for (int64_t i = 0; i < int64_t(t.pointCount) * c->subCount; i++)
                c->data[i] = 1.0; // the positions already hold the weights
        else if (values[ci].size() == size_t(t.pointCount) * size_t(c->subCount))
            memcpy(c->data, values[ci].data(), values[ci].size() * sizeof(double));
    }
    KxFreeMem(d->vertexSharpness);
    d->vertexSharpness = nullptr;
    if (!KxSDSSetFaceCount(obj, d, t.faceCount)) {
        dropMats();
        return false;
    }
    for (int32_t j = 0; j < t.faceCount; j++) {
        if (!KxSDSSetCornerCount(obj, d, j, 4)) {
            dropMats();
            return false;
        }
        KxSDSFace& face = d->faces[j];
        memcpy(face.vertices, t.faces[j].points, 4 * sizeof(int32_t));
        face.faceId = ids[size_t(j)];
        if (mats[size_t(j)].empty()) continue;
        face.materials = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
        if (face.materials) KxNewList(face.materials);
        for (SdeFaceMat& m : mats[size_t(j)]) {
            auto* ref = face.materials
                            ? static_cast<KxSDSFaceMat*>(KxAllocMem(sizeof(KxSDSFaceMat), KxMEMF_CLEAR))
                            : nullptr;
            if (ref) ref->uvw = static_cast<KxVECTOR*>(KxAllocMem(4 * sizeof(KxVECTOR), 0));
            if (!ref || !ref->uvw) {
                KxFreeMem(ref);
                dropMats();
                return false;
            }
            ref->name = m.name;
            m.name = nullptr;
            ref->flags = m.flags;
            memcpy(ref->uvw, m.uvw, sizeof m.uvw);
            KxAddTail(face.materials, ref);
        }
    }
    KxSDSTopologyChanged(obj, d);
    KxSDSUpdateHiddenPoints(d);
    return true;
}

// The polygonal parameter mapping: u picks the face and a point on its border, v moves it inwards.
KxVECTOR sdePolygonalPoint(const KxSDSData* d, double u, double v) {
    int32_t F = d->faceCount;
    auto f = std::min(int32_t(std::floor(F * u)), F - 1);
    double s = std::fmod(u, 1.0 / F) * F;
    const KxSDSFace& face = d->faces[f];
    int32_t m = face.vertexCount;
    if (m <= 0) return KxVECTOR{0, 0, 0};
    auto a = std::min(int32_t(std::floor(m * s)), m - 1);
    int32_t b = (a + 1) % m;
    double w = (s - double(a) / m) * m;
    const KxVECTOR& A = d->points[face.vertices[a]];
    const KxVECTOR& B = d->points[face.vertices[b]];
    KxVECTOR p{A.x * (1 - w) + B.x * w, A.y * (1 - w) + B.y * w, A.z * (1 - w) + B.z * w};
    if (v > 2.2250738585072014e-308) {
        KxVECTOR c{0, 0, 0};
        for (int32_t k = 0; k < m; k++) {
            const KxVECTOR& q = d->points[face.vertices[k]];
            c.x += q.x, c.y += q.y, c.z += q.z;
        }
        if (m > 1) c = KxVECTOR{c.x / m, c.y / m, c.z / m};
        p = KxVECTOR{p.x * (1 - v) + c.x * v, p.y * (1 - v) + c.y * v, p.z * (1 - v) + c.z * v};
    }
    return p;
}

void* sdeMakeSmoothCopy(void* obj, KxSDSData* d) {
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(obj, KxPRIMM_COPYWITHOUTCHILDREN, 0, 0, nullptr));
    if (!copy) return nullptr;
    KxSendMsgA3(copy, KxTTM_DELETEKEYFRAMER, 0, 0, nullptr);
    KxSendMsgA3(copy, KxPRIMM_FREEVARATTRS, 0, 0, nullptr);
    KxClass* cl = static_cast<KxObjectHeader*>(copy)->cl;
    KxSDSData* c = KxSDSDataOf(cl, copy);
    for (KxNode* n = c->channels.head; n && n->succ;) {
        KxNode* next = n->succ;
        auto* ch = reinterpret_cast<KxSDSChannel*>(n);
        if (ch->id != 0) {
            KxRemove(n);
            KxSDSFreeChannel(ch);
        }
        n = next;
    }
    c->ownChannelCount = KxNodeCount(&c->channels);
    KxFreeMem(c->hiddenFaces);
    KxFreeMem(c->hiddenUVFaces);
    c->hiddenFaces = c->hiddenUVFaces = nullptr;
    c->flags |= KxSDSF_SMOOTHCOPY;
    KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
    KxSetAttrs(copy, KxSUBDIVA_Type, KxSDS_POLYGONAL, KxTAG_END);
    if (!KxSendMsgA3(copy, KxSUBDIVM_SUBDIVIDE, 0, 0, KxArgWord(d->quality))) {
        KxSendMsgA3(copy, KxRM_UNREF, 0, 0, nullptr);
        return nullptr;
    }
    return copy;
}

int64_t sdeEvaluate(void* obj, KxSDSData* d, int64_t space, const double* uvIn, KxVECTOR* out) {
    if (!out) return 0;
    *out = KxVECTOR{0, 0, 0};
    if (d->pointCount == 0 || d->faceCount == 0 || !uvIn) return 1;
    double uv[3] = {std::clamp(uvIn[0], 0.0, 1.0), std::clamp(uvIn[1], 0.0, 1.0), uvIn[2]};
    if (d->type == KxSDS_POLYGONAL) {
        *out = sdePolygonalPoint(d, uv[0], uv[1]);
    } else {
        if (d->lock)
            KxLock(d->lock);
        else {
            KxErrPos("kxsubdiv", __LINE__);
            Kx_Error("no lock object");
        }
        if (!d->smoothObject) d->smoothObject = sdeMakeSmoothCopy(obj, d);
        void* smooth = d->smoothObject;
        int64_t r =
            smooth ? KxSendMsgA3(smooth, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(uv), out) : 0;
        if (d->lock) KxUnlock(d->lock);
        if (!r) return 0;
    }
    if (space == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, out);
    if (space == 2) KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, out);
    return 1;
}

} // namespace

int64_t KxSDSEvalMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled) {
    *handled = true;
    KxSDSData* d = KxSDSDataOf(cl, obj);
    switch (method) {
    case KxPRIMM_EVALUATE:
        return sdeEvaluate(obj, d, p1, reinterpret_cast<const double*>(p2), static_cast<KxVECTOR*>(args));
    case KxSUBDIVM_SMOOTHTOTRISETS:
        return sdeSmoothToTriangles(obj, d, reinterpret_cast<KxSDSTriangles*>(p1),
                                    static_cast<int32_t*>(args));
    case KxSUBDIVM_SUBDIVIDE: {
        auto levels = int32_t(std::clamp<int64_t>(reinterpret_cast<intptr_t>(args), 0, 6));
        if (!sdeSubdivideInPlace(cl, obj, d, levels)) return 0;
        KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
        KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
        KxSDSGeometryChanged(obj);
        return 1;
    }
    default: *handled = false; return 0;
    }
}
