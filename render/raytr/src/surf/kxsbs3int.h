// Internal records of the cubic patch surface: instance data, hit data, subdivision trees and the
// per-thread cache of trees.
#pragma once

#include <cstdint>

#include "kx/kxsurf.h"
#include "kx/kxsurfnet.h"
#include "kxsurfblocks.h"

constexpr uint16_t KxPATCHSLOT_NONE = 0x8000;

// Entry numbers a surface holds per thread, rings 1 to 3.
struct KxPatchSlots {
    uint16_t ring[3];
};

struct KxPatchLeaf {
    int32_t state;        // 0 fresh, 1 net known, 2 corner normals computed
    const KxVECTOR* net;  // the leaf's net inside the node above
    KxVECTOR normals[4];  // corner normals of the net (state 2)
};

// Quadrants in the order A (low u, low v), B (high u, low v), C (low u, high v), D (high u, high v).
struct KxPatchNode {
    int32_t built;
    KxVECTOR nets[4][16];
    KxVECTOR boxes[4][2];
};

// One complete tree: the root, four nodes below it, sixteen leaves (node k's quadrant q is leaf 4(k-1)+q).
struct KxPatchTree {
    KxPatchNode nodes[5];
    KxPatchLeaf leaves[16];
};

struct KxPatchCacheEntry {
    void* owner; // instance data of the owning surface, or null
    KxPatchTree* tree;
    int32_t useCount;
};

struct KxPatchCache {
    int32_t count; // entries per ring
    int32_t depth; // always 2
    KxPatchCacheEntry* rings[3];
    int32_t position[3];
    int32_t lastHit[2];
    KxAllocator* alloc; // null: blocks from KxAllocMem, freed with the record
};

struct KxSbs3Cylinder {
    KxVECTOR axis;
    double radius2;
};

// Instance data of class 440.
struct KxSbs3Data {
    KxVECTOR points[16];
    KxVECTOR centre;
    double radius;
    double radius2;
    double uScale, vScale, uOffset, vOffset;
    KxVECTOR* cornerNormals;
    double maxDisplacement;
    KxPointRenderAttrs* attrs;
    KxSbs3Cylinder* cylinder;
    uint8_t displace;
    uint16_t slotCount;
    KxPatchSlots* slots;
    KxSurfOwnBlock* own; // blocks allocated without a creation allocator
};

// Own part of the hit record.
struct KxSbs3Hit {
    double u, v;
    double lu, lv;
    KxPatchLeaf* leaf;
};

// Class-wide values shared by the class file and the search file.
struct KxSbs3Class {
    int32_t posBase, hitBase, dataOffset;
    KxSurfTrimFunc trim, origTrim, axTrim;
    int32_t cacheIndex;
    int32_t dataCaching;
    int32_t created;
    int32_t geomPhase;                                 // the "Surface geometry" phase
    int32_t normalIndex, ascIndex, rnIndex, bumpIndex; // ray sample slots
};
extern KxSbs3Class kxSbs3;

inline KxSbs3Hit* kxSbs3HitOf(KxRayHit* hit) {
    return reinterpret_cast<KxSbs3Hit*>(reinterpret_cast<char*>(hit) + kxSbs3.hitBase);
}

// Hit messages (RAYHIT ... LIGHTHITOPTM, AXHITOPT); cache class messages.
// block: the view's position or axis data (camera and axis rays), or 0.
int64_t kxSbs3Hit(KxSbs3Data* d, void* obj, uint32_t method, int64_t block, KxRay* ray);
int64_t kxSbs3AllocCache(int64_t shift, int64_t list, KxTagItem* tags);
int64_t kxSbs3InitCache(int64_t flag, void* record);
int64_t kxSbs3FreeCache(void* record);
// The bicubic patch at (u, v) and its two partial derivatives (either may be null).
void kxSbs3Evaluate(const KxVECTOR* p, double u, double v, KxVECTOR* point, KxVECTOR* du, KxVECTOR* dv);
// Corner normals of a leaf net (not normalised).
void kxSbs3LeafNormals(KxPatchLeaf* leaf);
// The 32 points whose hull holds the patch displaced by up to maxDisplacement, and the mean normal.
void kxSbs3MaskPoints(const KxVECTOR* points, double maxDisplacement, KxVECTOR* mask, KxVECTOR* mean);
// Whether the net is seen from the coordinate origin from one side only; whether its projection on the xy
// plane is not folded.
int32_t kxSbs3FacesOrigin(const KxVECTOR* points);
int32_t kxSbs3AxMonotone(const KxVECTOR* points);
// Moves the points of a fresh leaf net along the patch normal by the material's bump height.
void kxSbs3DisplaceLeaf(KxSbs3Data* d, void* obj, KxRay* ray, KxPatchLeaf* leaf, KxVECTOR* net, double ub,
                        double vb);
// Whether a patch counts as displaced for its mask, bounds and search choice.
inline bool kxSbs3Displaced(const KxSbs3Data* d) {
    return d->maxDisplacement >= 1e-8;
}
