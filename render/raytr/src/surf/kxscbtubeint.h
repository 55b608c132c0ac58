// Internal records of the cubic Bezier tube surface: instance data, hit data, subdivision trees and the
// per-thread cache of trees.
#pragma once

#include <cstdint>

#include "kx/kxsurf.h"
#include "kxsurfblocks.h"

constexpr uint16_t KxTUBESLOT_NONE = 0x8000;
constexpr int32_t KxTUBE_MAXLEVEL = 5;
// Points of a leaf polyline of level L: 3 * 2^(L + 1) + 1.
constexpr int32_t kxTubeLeafPoints(int32_t level) {
    return 3 * (2 << level) + 1;
}

// Entry numbers a tube holds per thread: camera, general and shadow list.
struct KxTubeSlots {
    uint16_t list[3];
};

struct KxTubeLeaf {
    int16_t computed;
    uint8_t n;        // segments
    double* radii;    // rho 0..n
    KxVECTOR* dirs;   // unit directions; d[n] repeats d[n - 1]
    KxVECTOR* points; // Q 0..n
};

// Root (depth 0) and its two children (depth 1).
struct KxTubeNode {
    int16_t computed;
    KxVECTOR left[4], right[4];
    KxVECTOR leftChord, rightChord;
    double leftLength, rightLength;
    double leftBound2, rightBound2;
    void* leftChild;
    void* rightChild;
};

struct KxTubeTree {
    KxTubeNode nodes[3];
    KxTubeLeaf leaves[4];
};

struct KxTubeCacheEntry {
    void* owner; // instance data of the tube holding the entry, or null
    KxTubeNode* tree;
    int32_t useCount;
};

struct KxTubeCache {
    int32_t count; // entries per list
    int32_t depth; // always 2
    KxTubeCacheEntry* lists[3];
    int32_t cursor[3];
    int32_t lastUsed[2];
    int32_t capacity;   // points per leaf
    KxAllocator* alloc; // null: blocks from KxAllocMem, freed with the record
    void* blocks[3][3]; // per list: entries, trees, leaf arrays (KxAllocMem only)
};

// Instance data of class 1577.
struct KxTubeData {
    KxVECTOR p[4];
    KxVECTOR up[2];
    KxVECTOR chord; // unit, P0 to P3
    double r0, r1;
    double length;
    double bound2;
    double maxDisplacement;
    double uScale, uOffset;
    KxPointRenderAttrs* attrs;
    uint8_t flags; // bit 0: the material gives the radius; bit 1: curved
    uint8_t level;
    uint8_t caps;
    uint16_t radiusIndex;
    uint16_t slotCount;
    KxTubeSlots* slots;
    char* radiusName;
    KxSurfOwnBlock* own; // blocks allocated without a creation allocator
};

constexpr uint8_t KxTUBEF_MATERIALRADIUS = 1;
constexpr uint8_t KxTUBEF_CURVED = 2;

// Own part of the hit record.
struct KxTubeHit {
    double leafStart;
    double axial;
    double k;
    double m;
    KxVECTOR apex;
    uint16_t index;
    uint16_t kind; // 0 cylinder, 1 cone, 2 sphere
    KxTubeLeaf* leaf;
};

// Class-wide values shared by the class file and the search file.
struct KxTubeClass {
    int32_t hitBase, dataOffset;
    KxSurfTrimFunc trim, origTrim, axTrim;
    int32_t cacheIndex;
    int32_t dataCaching;
    int32_t maxLevel;                   // -1 before the first tube
    int32_t capacity;                   // leaf points for maxLevel, 0 before the first tube
    int32_t phase;                      // scan-line phase index
    int32_t lsc, asc, hor, ver, normal; // ray-sample channel offsets
};
extern KxTubeClass kxTube;

inline double kxTubeDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline KxTubeHit* kxTubeHitOf(KxRayHit* hit) {
    return reinterpret_cast<KxTubeHit*>(reinterpret_cast<char*>(hit) + kxTube.hitBase);
}

// Unit chord of four control points, its length and the larger distance of P1, P2 from the chord segment.
double kxTubeChord(const KxVECTOR* p, KxVECTOR* chord, double* length);
// Halves a cubic segment (de Casteljau at 1/2).
void kxTubeSplit(const KxVECTOR* p, KxVECTOR* left, KxVECTOR* right);
// Builds the leaf polyline of the quarter p starting at parameter a.
void kxTubeBuildLeaf(void* obj, KxTubeData* d, KxRay* ray, KxTubeLeaf* leaf, const KxVECTOR* p, double a);
// Point channels of the sample blended at curve parameter t.
void kxTubeBlendChannels(const KxTubeData* d, void* sample, double t);
// Hit messages; cache class messages.
int64_t kxTubeHit(KxTubeData* d, void* obj, uint32_t method, KxRay* ray);
int64_t kxTubeAllocCache(int64_t shift, int64_t list, KxTagItem* tags);
int64_t kxTubeInitCache(int64_t flag, void* record);
int64_t kxTubeFreeCache(void* record);
