// Meta meshes for the geometry library tests: built from corner lists, with the edge table made
// here, and the outputs of a tessellation freed on scope exit.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "kxdtest.h"

struct TestMesh {
    std::vector<KxVECTOR> points;
    std::vector<std::vector<int32_t>> corners, cornerEdges;
    std::vector<KxMetaMeshEdge> edges;
    std::vector<KxMetaMeshFace> faces;
    std::vector<uint8_t> sharpness;
    std::map<std::pair<int, int>, int> edgeOf;

    int addFace(std::vector<int32_t> c, int32_t id = 0) {
        corners.push_back(std::move(c));
        ids.push_back(id);
        return int(corners.size()) - 1;
    }
    // Makes the edge table and the face records (call after the last addFace).
    void build() {
        edges.clear();
        edgeOf.clear();
        cornerEdges.assign(corners.size(), {});
        for (size_t f = 0; f < corners.size(); f++) {
            const auto& c = corners[f];
            for (size_t k = 0; k < c.size(); k++) {
                int a = c[k], b = c[(k + 1) % c.size()];
                auto key = std::minmax(a, b);
                auto it = edgeOf.find(key);
                if (it == edgeOf.end()) {
                    it = edgeOf.emplace(key, int(edges.size())).first;
                    edges.push_back({a, b, 0});
                }
                cornerEdges[f].push_back(it->second);
            }
        }
        faces.assign(corners.size(), KxMetaMeshFace{});
        for (size_t f = 0; f < corners.size(); f++) {
            faces[f].count = int32_t(corners[f].size());
            faces[f].points = corners[f].data();
            faces[f].edges = cornerEdges[f].data();
            faces[f].id = ids[f];
        }
    }
    int edge(int a, int b) const { return edgeOf.at(std::minmax(a, b)); }
    void crease(int a, int b, int s) { edges[edge(a, b)].crease = s; }
    const uint8_t* sharp() const { return sharpness.empty() ? nullptr : sharpness.data(); }

    std::vector<int32_t> ids;
};

// The cube [-1, 1]^3: points 0..3 at z = -1, 4..7 at z = 1 (counter-clockwise from above), faces
// turning outwards.
inline TestMesh Cube() {
    TestMesh m;
    for (int z : {-1, 1})
        for (auto xy : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
            m.points.push_back({double(xy.first), double(xy.second), double(z)});
    m.addFace({0, 3, 2, 1}, 1); // bottom
    m.addFace({4, 5, 6, 7}, 2); // top
    m.addFace({0, 1, 5, 4}, 3);
    m.addFace({1, 2, 6, 5}, 4);
    m.addFace({2, 3, 7, 6}, 5);
    m.addFace({3, 0, 4, 7}, 6);
    m.build();
    return m;
}

// A flat grid of nx x ny quads over [0, nx] x [0, ny], point (i, j) at index j·(nx + 1) + i.
inline TestMesh Grid(int nx, int ny) {
    TestMesh m;
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i <= nx; i++)
            m.points.push_back({double(i), double(j), 0.0});
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            int p = j * (nx + 1) + i;
            m.addFace({p, p + 1, p + nx + 2, p + nx + 1}, j * nx + i);
        }
    m.build();
    return m;
}

// Everything a tessellation hands out, freed on scope exit.
template <class T> struct TessOut {
    KxMetaMeshFace* faces = nullptr;
    KxMetaMeshEdge* edges = nullptr;
    T* points = nullptr;
    int32_t* indices = nullptr;
    uint8_t* sharpness = nullptr;
    int32_t faceCount = -1, facesAllocated = -1, edgeCount = -1, pointCount = -1, indexCount = -1;
    KxVECTOR* layerValues = nullptr;
    int32_t layerValueCount = -1;
    int32_t* parents = nullptr;
    int32_t parentCount = -1;

    TessOut() = default;
    TessOut(const TessOut&) = delete;
    ~TessOut() {
        KxFreeMem(faces);
        KxFreeMem(edges);
        KxFreeMem(points);
        KxFreeMem(indices);
        KxFreeMem(sharpness);
        KxFreeMem(layerValues);
        KxFreeMem(parents);
    }
    bool empty() const {
        return !faces && !edges && !points && !indices && !sharpness && !layerValues && !parents &&
               faceCount == 0 && edgeCount == 0 && pointCount == 0 && parentCount == 0;
    }
};

inline int32_t Tessellate(TessOut<KxVECTOR>& o, const TestMesh& m, int levels, int boundary = 0, int bits = 0,
                          const KxVECTOR* values = nullptr) {
    return KxMetaMeshTessellate(levels, m.faces.data(), m.edges.data(), values ? values : m.points.data(),
                                m.sharp(), int32_t(m.faces.size()), int32_t(m.edges.size()),
                                int32_t(m.points.size()), boundary, &o.faces, &o.edges, &o.points, &o.indices,
                                &o.sharpness, &o.faceCount, &o.facesAllocated, &o.edgeCount, &o.pointCount,
                                &o.indexCount, &o.parents, &o.parentCount, bits);
}

inline int32_t TessellateAll(TessOut<KxVECTOR>& o, const TestMesh& m, int levels, int boundary = 0,
                             int bits = 0) {
    return KxMetaMeshTessellateAll(
        levels, m.faces.data(), m.edges.data(), m.points.data(), m.sharp(), int32_t(m.faces.size()),
        int32_t(m.edges.size()), int32_t(m.points.size()), boundary, &o.faces, &o.edges, &o.points,
        &o.indices, &o.sharpness, &o.faceCount, &o.facesAllocated, &o.edgeCount, &o.pointCount, &o.indexCount,
        &o.layerValues, &o.layerValueCount, &o.parents, &o.parentCount, bits);
}

// The output of a tessellation as a TestMesh (so that it can be tessellated or measured again).
inline TestMesh FromOutput(const TessOut<KxVECTOR>& o) {
    TestMesh m;
    m.points.assign(o.points, o.points + o.pointCount);
    m.edges.assign(o.edges, o.edges + o.edgeCount);
    for (int f = 0; f < o.faceCount; f++) {
        m.corners.emplace_back(o.faces[f].points, o.faces[f].points + o.faces[f].count);
        m.cornerEdges.emplace_back(o.faces[f].edges, o.faces[f].edges + o.faces[f].count);
        m.ids.push_back(o.faces[f].id);
    }
    m.faces.assign(m.corners.size(), KxMetaMeshFace{});
    for (size_t f = 0; f < m.corners.size(); f++) {
        m.faces[f].count = int32_t(m.corners[f].size());
        m.faces[f].points = m.corners[f].data();
        m.faces[f].edges = m.cornerEdges[f].data();
        m.faces[f].id = m.ids[f];
    }
    if (o.sharpness) m.sharpness.assign(o.sharpness, o.sharpness + o.pointCount);
    return m;
}
