// Surface construction of the meta mesh item: corner normals and bicubic control points of the quads
// of a subdivided mesh.
#pragma once

#include <cstdint>

#include "kx/kxd.h"
#include "kx/kxmath.h"

// One quad of the subdivided mesh: corner normals, edges and points in the corner order c0..c3
// (face corners 0, 1, 3, 2); count 0 marks a quad that is passed over.
struct KxMetaQuad {
    KxVECTOR normals[4];
    int32_t edges[4];
    int32_t points[4];
    int32_t count;
    int32_t face;
};

struct KxMetaGeometry {
    // In: the subdivided mesh. points may be replaced (quality 1) and must be writable.
    const KxMetaMeshFace* faces = nullptr;
    const KxMetaMeshEdge* edges = nullptr;
    KxVECTOR* points = nullptr;
    const uint8_t* corners = nullptr; // non-zero: a corner point; or null
    int32_t faceCount = 0, edgeCount = 0, pointCount = 0;
    int32_t quality = 2;
    int32_t interpolateBoundary = 0;
    bool patches = false; // also the 16 control points per quad
    // Out (KxAllocMem blocks, freed by kxMetaGeometryFree).
    KxMetaQuad* quads = nullptr; // one per face
    KxVECTOR* control = nullptr; // 16 per face when patches
    KxVECTOR* normals = nullptr; // one per point
};

// Builds the quads (and patches); false on failure (reported).
bool kxMetaGeometryBuild(KxMetaGeometry& g);
void kxMetaGeometryFree(KxMetaGeometry& g);
