// kxsubdiv: the meta mesh of the control mesh and the hand-over of the surface to a render engine.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxconvids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxmath.h"
#include "kx/kxprimids.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeids.h"
#include "kx/kxsurfids.h"
#include "kxshapeint.h"
#include "kxsubdivint.h"

namespace {

constexpr uint32_t sdsRenderEvalSpace = KxPRIMA_EvalSpace;

inline int64_t sdrPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// The render quality: the surface's quality plus the global one, kept within 1 to 3.
int32_t sdrQuality(const KxSDSData* d, int32_t global) {
    return std::clamp(int32_t(d->quality) + global, 1, 3);
}

int32_t sdrMethod(uint8_t type) {
    switch (type) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 0;
    default: return 3;
    }
}

int64_t sdrBeginSurface(KxClass* cl, void* obj, KxSDSData* d, int64_t p1, KxMsgArgs args) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    void* engine = KxShapeEngine(p1);
    if (!engine) return 0;
    auto global = int32_t(KxTagVal(tags, KxPRIMA_GlobalRenderQuality, 0));
    auto space = int32_t(KxTagVal(tags, sdsRenderEvalSpace, 0));
    int32_t quality = sdrQuality(d, global);
    KxSDSMetaMesh mesh;
    if (!KxSDSBuildMetaMesh(obj, d, quality, true, &mesh)) return 0;
    std::vector<KxVECTOR> points(d->points, d->points + d->pointCount);
    KxMATRIX m;
    bool transform = false;
    if (space == 0) {
        transform = KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) != 0;
    } else if (space == 2) {
        KxMATRIX* own = nullptr;
        KxTagItem q[] = {{KxPRIMA_Matrix, 0, sdrPtr(&own)}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxRM_GET, 0, 0, q);
        if (own) {
            m = *own;
            transform = true;
        }
    }
    if (transform)
        for (KxVECTOR& p : points)
            KxMxTransform(&p, &m, &p);
    std::vector<uint8_t> sharpness;
    if (d->vertexSharpness) {
        sharpness.assign(d->vertexSharpness, d->vertexSharpness + d->pointCount);
        for (uint8_t& s : sharpness)
            if (s > 1) s = uint8_t(quality + 1);
    }
    KxSDSChannel* weights = KxSDSFindChannel(d, 0);
    KxTagItem extra[] = {{weights && weights->data ? KxCMEMEA_Weights : KxTAG_IGNORE, 0,
                          sdrPtr(weights ? weights->data : nullptr)},
                         {args ? KxTAG_MORE : KxTAG_END, 0, sdrPtr(args)},
                         {KxTAG_END, 0, 0}};
    KxTagItem list[] = {{KxCMEMEA_Points, 0, sdrPtr(points.data())},
                        {KxCMEMEA_PointCount, 0, d->pointCount},
                        {KxCMEMEA_Edges, 0, sdrPtr(mesh.edges.data())},
                        {KxCMEMEA_EdgeCount, 0, int64_t(mesh.edges.size())},
                        {KxCMEMEA_Faces, 0, sdrPtr(mesh.faces.data())},
                        {KxCMEMEA_FaceCount, 0, int64_t(mesh.faces.size())},
                        {KxFRSURFA_PointChannels, 0, 0},
                        {KxCMEMEA_Quality, 0, quality},
                        {KxCMEMEA_RenderMethod, 0, sdrMethod(d->type)},
                        {KxCMEMEA_InterpolateBoundary, 0, d->flags & KxSDSF_INTERPOLATEBOUNDARY ? 1 : 0},
                        {KxCMEMEA_PointSharpness, 0, sdrPtr(sharpness.empty() ? nullptr : sharpness.data())},
                        {KxCMEMEA_PhongShade, 0, d->flags & KxSDSF_PHONGSHADE ? 1 : 0},
                        {KxCMEMEA_MinimizedOutlines, 0, d->flags & KxSDSF_MINIMIZEDOUTLINES ? 1 : 0},
                        {KxCMEMEA_MaxDisplacement, 0, sdrPtr(&d->maxDisplacement)},
                        {KxTAG_MORE, 0, sdrPtr(extra)}};
    (void)cl;
    return KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, KxCLID_CMETAMESH, 0, list);
}

int64_t sdrRenderMap(KxClass* cl, void* obj, KxSDSData* d, uint32_t method, int64_t p1, int64_t p2,
                     KxMsgArgs args) {
    if (p2) return KxInheritA3(cl, obj, method, p1, p2, args);
    const char* uv = d->currentUVName;
    if (!uv || strcmp(uv, KxSDSDefaultUVName()) == 0)
        return KxInheritA3(cl, obj, method, p1, KxCLID_FRMAPLSC, args);
    KxTagItem list[] = {{KxFRMCHMOVEA_Channel, 0, sdrPtr(uv)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, sdrPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, method, p1, KxCLID_FRMAPCHANNELMOVER, list);
}

} // namespace

bool KxSDSUniqueEdges(const KxSDSData* d, std::vector<std::vector<int32_t>>* edges) {
    edges->clear();
    std::unordered_map<uint64_t, int32_t> seen;
    int32_t k = 0;
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxSDSFace& f = d->faces[i];
        for (int32_t c = 0; c < f.vertexCount; c++, k++) {
            auto a = uint32_t(f.vertices[c]);
            auto b = uint32_t(f.vertices[(c + 1) % f.vertexCount]);
            uint64_t key = uint64_t(std::min(a, b)) << 32 | std::max(a, b);
            auto it = seen.find(key);
            if (it == seen.end()) {
                seen.emplace(key, int32_t(edges->size()));
                edges->push_back({k});
            } else {
                (*edges)[size_t(it->second)].push_back(k);
            }
        }
    }
    return true;
}

bool KxSDSBuildMetaMesh(void* obj, KxSDSData* d, int32_t levels, bool layers, KxSDSMetaMesh* out) {
    KxSDSFlushEdges(obj, d);
    std::vector<std::vector<int32_t>> unique;
    if (!KxSDSUniqueEdges(d, &unique)) return false;
    int32_t corners = 0;
    std::vector<int32_t> firstCorner(size_t(d->faceCount) + 1, 0);
    for (int32_t i = 0; i < d->faceCount; i++) {
        firstCorner[size_t(i)] = corners;
        corners += d->faces[i].vertexCount;
    }
    out->edges.assign(unique.size(), KxMetaMeshEdge{});
    out->cornerEdge.assign(size_t(corners), 0);
    out->faces.assign(size_t(d->faceCount), KxMetaMeshFace{});
    out->layers.clear();
    out->layerValues.clear();
    // Corner k of the object: its face and position, from the running numbering.
    std::vector<int32_t> faceOf(static_cast<size_t>(corners)), posOf(static_cast<size_t>(corners));
    for (int32_t i = 0, k = 0; i < d->faceCount; i++)
        for (int32_t c = 0; c < d->faces[i].vertexCount; c++, k++) {
            faceOf[size_t(k)] = i;
            posOf[size_t(k)] = c;
        }
    for (size_t e = 0; e < unique.size(); e++) {
        int32_t k = unique[e][0];
        const KxSDSFace& f = d->faces[faceOf[size_t(k)]];
        int32_t c = posOf[size_t(k)];
        int32_t crease = f.edgeSharpness[c];
        if (crease == 2)
            crease = levels + 1;
        else if (crease == 3)
            crease = 0;
        out->edges[e] = KxMetaMeshEdge{f.vertices[c], f.vertices[(c + 1) % f.vertexCount], crease};
        for (int32_t corner : unique[e])
            out->cornerEdge[size_t(corner)] = int32_t(e);
    }
    if (layers) {
        size_t refs = 0, values = 0;
        for (int32_t i = 0; i < d->faceCount; i++) {
            const KxSDSFace& f = d->faces[i];
            int32_t n = f.materials ? KxNodeCount(f.materials) : 0;
            refs += size_t(n);
            values += size_t(n) * size_t(f.vertexCount);
        }
        if (values > 0) {
            out->layers.reserve(refs);
            out->layerValues.reserve(values);
        }
    }
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxSDSFace& f = d->faces[i];
        KxMetaMeshFace& mf = out->faces[size_t(i)];
        mf.edges = out->cornerEdge.data() + firstCorner[size_t(i)];
        mf.count = f.vertexCount;
        mf.points = f.vertices;
        mf.id = f.faceId;
        if (out->layerValues.capacity() == 0 || !f.materials || KxNodeCount(f.materials) == 0) continue;
        size_t firstLayer = out->layers.size(), firstValue = out->layerValues.size();
        for (KxNode* n = f.materials->head; n && n->succ; n = n->succ) {
            auto* ref = reinterpret_cast<KxSDSFaceMat*>(n);
            for (int32_t c = 0; c < f.vertexCount; c++)
                out->layerValues.push_back(ref->uvw ? ref->uvw[c] : KxVECTOR{0, 0, 0});
            out->layers.push_back(
                KxMetaMeshLayer{ref->name, ref->flags & 1 ? 8 : 0, 0, {0, 0, 0}, {1, 1, 1}});
        }
        mf.layerCount = int32_t(out->layers.size() - firstLayer);
        mf.layers = out->layers.data() + firstLayer;
        mf.layerValues = out->layerValues.data() + firstValue;
    }
    return true;
}

int64_t KxSDSRenderMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    *handled = true;
    KxSDSData* d = KxSDSDataOf(cl, obj);
    switch (method) {
    case KxPRIMM_BEGINRENDERSURFACE: return sdrBeginSurface(cl, obj, d, p1, args);
    case KxSUBDIVM_POLYGONALTOTRISETS:
        return KxSDSPolygonalToTriangles(obj, d, reinterpret_cast<KxSDSTriangles*>(p1),
                                         reinterpret_cast<uint8_t**>(p2), static_cast<int32_t*>(args));
    case KxSUBDIVM_RENDERPATCHES: return KxSDSRenderPatches(obj, d, p1, args);
    case KxPRIMM_RENDERUVMAP:
    case KxPRIMM_RENDERCAUSTICSMAP: return sdrRenderMap(cl, obj, d, method, p1, p2, args);
    default: *handled = false; return 0;
    }
}
