// Internal records of the NURBS mesh surface: instance data, hit extension, the per-thread cache of
// subdivision trees and the routines its files share.
#pragma once

#include <cstdint>

#include "kx/kxsurf.h"
#include "kx/kxsurfnet.h"
#include "kxsurfblocks.h"

constexpr uint16_t KxRATSLOT_NONE = 0x8000;
constexpr int32_t KxRATPATCH_MAXPOINTS = 127; // counts are signed 8-bit
constexpr int32_t KxRATPATCH_MAXDEPTH = 12;

// Entry numbers a surface holds per thread in lists 1 to 3.
struct KxRatPatchSlots {
    uint16_t list[3];
};

// Quarters in the order A (low s, low t), B (high s, low t), C (low s, high t), D (high s, high t).
struct KxRatPatchNode {
    int32_t state; // 0 empty, 16 filled; bits 1, 2, 4, 8: the finest net of quarter A..D is displaced
    KxVECTOR4* nets[4];
    KxVECTOR boxes[4][2];
    KxRatPatchNode* children[4]; // null in the lowest level of a tree
};

struct KxRatPatchCacheEntry {
    void* owner; // instance data of the owning surface, or null
    KxRatPatchNode* root;
    int32_t uses; // shadow searches running on the entry (list 3)
};

// One keyed node per level below the entry trees: the node holds the sub-patch of quarter `quarter` of
// `parent` for `owner`.
struct KxRatPatchOverflow {
    void* owner;
    KxRatPatchNode* root;
    const void* parent;
    int32_t quarter;
};

struct KxRatPatchCache {
    int32_t count;  // entries per list
    int32_t levels; // node levels of each entry's tree
    KxRatPatchCacheEntry* lists[3];
    KxRatPatchOverflow* overflow[3]; // (maxDepth - levels) records each, or null
    int32_t next[3];
    KxVECTOR4* scratch;
    int32_t maxPoints, maxDepth; // the largest net and depth the cache was made for
    int32_t owned;               // made without an allocator: its blocks hang on `own`, freed with it
    KxSurfOwnBlock* own;
};

// Instance data of class 494.
struct KxSrbezData {
    KxVECTOR4* points;
    KxVECTOR centre;
    double radius, radius2;
    double uScale, vScale, uOffset, vOffset;
    double ds, dt;
    double* cornerUv; // U at the four corners, then V, or null
    double maxDisplacement;
    int8_t nu, nv, depth;
    uint8_t displace;
    int8_t count;
    uint16_t slotCount;
    KxRatPatchSlots* slots;
    KxPointRenderAttrs* attrs;
    KxVECTOR* cornerNormals;
    KxSurfOwnBlock* own; // blocks allocated without a creation allocator
};

// Own part of the hit record: patch parameters.
struct KxSrbezHit {
    double s, t;
};

// Class-wide values.
struct KxSrbezClass {
    int32_t posBase, hitBase, dataOffset;
    KxSurfTrimFunc trim, origTrim, axTrim;
    int32_t cacheIndex;
    int32_t dataCaching;
    int32_t exists;
    int32_t maxPoints, maxDepth;
    int32_t ascIndex, lscIndex, normalIndex, horIndex, verIndex, rnIndex, bumpIndex;
    int32_t phaseIndex;
};
extern KxSrbezClass kxSrbez;

inline KxSrbezHit* kxSrbezHitOf(KxRayHit* hit) {
    return reinterpret_cast<KxSrbezHit*>(reinterpret_cast<char*>(hit) + kxSrbez.hitBase);
}
inline int32_t* kxSrbezStateOf(void* viewData) {
    return reinterpret_cast<int32_t*>(static_cast<char*>(viewData) + kxSrbez.posBase);
}
inline bool kxSrbezDisplacing(const KxSrbezData* d) {
    return d->maxDisplacement >= 1e-8;
}

// Hit messages (kxsrbezhit.cpp).
int64_t kxSrbezHit(KxSrbezData* d, void* obj, uint32_t method, int64_t viewData, KxRay* ray);
int64_t kxSrbezAllocCache(int64_t shift, int64_t list, KxTagItem* tags);
int64_t kxSrbezInitCache(int64_t flag, void* record);
int64_t kxSrbezFreeCache(void* record);
int32_t KxRatPatchIsAxMonotone(const KxVECTOR4* points, int32_t nu, int32_t nv);
int32_t KxRatPatchFacesOrigin(const KxVECTOR4* points, int32_t nu, int32_t nv);
// Evaluation and displacement (kxsrbezeval.cpp).
int64_t kxSrbezSurfacePoint(KxClass* cl, void* obj, KxSrbezData* d, int64_t p1, void* sample);
int64_t kxSrbezDerivate(void* obj, KxSrbezData* d, int64_t p1, int64_t p2, void* sampleB);
// One unit normal per control point; 0 when working memory is short.
int32_t KxRatPatchNetNormals(const KxSrbezData* d, KxVECTOR* normals);
void KxRatPatchDisplaceNet(void* obj, const KxSrbezData* d, KxRay* ray, KxVECTOR4* net, double s0, double t0);
