// Ray groups and their surface trees, view and light projection grids, and the hit searches through them.
#pragma once

#include <cstdint>

#include "kx/kxboba.h"
#include "kx/kxsurf.h" // KxRay; KxSurfViewData is the candidate node (next, surface, minDist = key, rect)
#include "kx/kxtypes.h"

struct KxPictTracer;
struct KxPictRayGroup;
using KxPictRay = KxRay;

// One entry of a projection grid cell's list. The node's key and screen window are kept here too (rounded
// outwards to floats) so that a ray walking the cell reads one record per entry.
struct KxPictCellEntry {
    KxPictCellEntry* next;
    KxSurfViewData* node;
    float key;     // not above node->minDist
    float rect[4]; // umin, umax, vmin, vmax around node->rect; unbounded without one
};

// Projection grid: columns x rows cell lists, appended at their tails.
struct KxPictGrid {
    int32_t columns, rows;
    int32_t lastColumn, lastRow;
    KxAllocator* allocator;  // null: KxAllocMem
    KxPictCellEntry** heads; // columns * rows, row-major
    KxPictCellEntry*** tails;
    uint8_t* room; // free entries behind each cell's last one (entries come in blocks from the allocator)
    int32_t owned; // heads/tails came from KxAllocMem
    // While an eager build places its candidates: entries per cell (counted in a first pass, then the
    // slots still reserved) and each cell's next reserved slot; null otherwise.
    uint32_t* counts;
    KxPictCellEntry** slots;
    int32_t counting;
};

// A surface tested for every ray without preparation.
struct KxPictExtra {
    KxPictExtra* next;
    void* surface;
};

// (centre, radius, group) -> non-zero when the sphere may project into the group's window.
typedef int32_t (*KxPictVisibleFn)(const double* centre, double radius, const KxPictRayGroup* group);

// Projection kinds.
constexpr int32_t KxPICT_PERSPECTIVE = 0;
constexpr int32_t KxPICT_PARALLEL = 1;
constexpr int32_t KxPICT_LIGHTBUFFER = 2;

struct KxPictRayGroup {
    KxBoBaEntry* entries; // before a build every surface, after it the ones outside the tree
    KxBoBaNode* tree;     // root list, radii squared
    double centre[3];
    double radius; // not squared
    KxAllocator* allocator;
    uint8_t eager;
    uint8_t unbounded;
    KxSurfViewData* always;
    KxSurfViewData* pending;
    int32_t projection;
    KxPictExtra* extras;
    KxSurfViewData* extrasSorted;
    // projection
    int32_t columns, rows;
    int32_t lastColumn, lastRow;
    double umin, vmin, umax, vmax, width, height;
    double uScale, vScale;
    double cellWidth, cellHeight;
    double halfCellU, halfCellV;
    KxVECTOR sidePlanes[4]; // left, right, bottom, top; inward
    KxVECTOR position;
    KxVECTOR axisU, axisV, direction;
    double planeOffsets[4];
    double viewOffset; // depth limit
    KxPictGrid grid;
    uint32_t queryMethod, initMethod, primaryHitMethod, secondaryHitMethod;
    KxPictVisibleFn visible;
    KxVECTOR queryPosition;
};

// One light of the render world.
struct KxPictLightNode {
    KxPictLightNode* next;
    void* sample; // ray sample owned by the node, or null
    void* volume; // volume holding the light, or null
    void* light;
    int32_t volumeLighting;
    int32_t diffuseOnly;
    KxPictRayGroup* buffer; // light buffer, or null
};

// Hull cache entry: projected mask points of one object.
struct KxPictHullEntry {
    void* object;
    int16_t count;
    int16_t hullDone;
    double* x;
    double* y;
    double box[4]; // x min, y min, x max, y max
};

constexpr int32_t KxPICT_HULLRING = 1000;
constexpr int32_t KxPICT_HULLPOINTS = 16;

// Hull cache and work arrays of one tracer (KxPictHullCacheInit / KxPictHullCacheFree).
struct KxPictHullCache {
    KxPictHullEntry ring[KxPICT_HULLRING];
    KxPictHullEntry scratch;
    int32_t next;      // next ring entry to use
    uint32_t clearing; // raised at every KxPictHullCacheClear
    int32_t capacity;  // points the work arrays hold
    double* ringPoints; // 1000 x (16 x, 16 y)
    double* projected;  // capacity x 3
    double* clipX;
    double* clipY;
    uint8_t* cellPoly; // capacity x 2
    int32_t cellCount;
    uint8_t cellBox[4]; // x min, y min, x max, y max
};

// Hull cache: capacity is the surface classes' largest mask point count plus 12. 1 or 0 (memory).
KX_API int32_t KxPictHullCacheInit(KxPictHullCache* cache, int32_t capacity);
KX_API void KxPictHullCacheFree(KxPictHullCache* cache);
KX_API void KxPictHullCacheClear(KxPictHullCache* cache);

// Surface trees and groups.
KX_API int32_t KxPictBuildGroupTree(KxPictTracer* tracer, KxPictRayGroup* group, KxAllocator* treeAlloc);
KX_API int32_t KxPictBuildWorld(KxPictTracer* tracer, int32_t withCounts);
KX_API int32_t KxPictBuildSecondaryGroups(KxPictTracer* tracer);
KX_API int32_t KxPictPrepareSurfaceCache(KxPictTracer* tracer);
KX_API KxPictRayGroup* KxPictTransformGroup(KxPictRayGroup* group, const KxMATRIX* matrix);
KX_API void KxPictReleaseImage(KxPictTracer* tracer);
KX_API void KxPictReleaseLights(KxPictTracer* tracer);

// View and light projection.
KX_API void KxPictSetupView(KxPictTracer* tracer);
KX_API int32_t KxPictInitViewGroup(KxPictTracer* tracer);
KX_API int32_t KxPictCollectCandidates(KxBoBaNode* list, KxPictTracer* tracer, KxPictRayGroup* group, void* sorter);
KX_API int32_t KxPictMakeCandidate(void* surface, KxPictTracer* tracer, KxPictRayGroup* group, KxSurfViewData** out);
KX_API int32_t KxPictPrepareLights(KxPictTracer* tracer);
KX_API int32_t KxPictBuildLightBuffer(KxPictTracer* tracer, KxPictLightNode* node);
KX_API int32_t KxPictVisibleAlways(const double* centre, double radius, const KxPictRayGroup* group);
KX_API int32_t KxPictVisibleWindow(const double* centre, double radius, const KxPictRayGroup* group);
KX_API int32_t KxPictVisibleCone(const double* centre, double radius, const KxPictRayGroup* group);
KX_API int32_t KxPictVisibleFrustum(const double* centre, double radius, const KxPictRayGroup* group);
// Inserts a node into a key-sorted list before the first node whose key is not smaller.
KX_API void KxPictInsertByKey(KxSurfViewData** list, KxSurfViewData* node);

// Projection grids.
KX_API int32_t KxPictBuildProjectionGrid(KxPictTracer* tracer, KxPictRayGroup* group);
// 0 memory, 1 not visible, 2 projected (cell polygon in the tracer's hull cache), 3 cannot be projected.
KX_API int32_t KxPictProjectCandidate(KxPictTracer* tracer, KxPictRayGroup* group, KxSurfViewData* node, int32_t useCache);
KX_API int32_t KxPictGridInsert(KxPictGrid* grid, const uint8_t* poly, int32_t count, KxSurfViewData* node,
                         const uint8_t* box);
KX_API int32_t KxPictConvexHull(double* x, double* y, int32_t n);
KX_API int32_t KxPictConvexHullBytes(uint8_t* points, int32_t n); // points as (x, y) byte pairs
// Frees grid arrays and entries that came from KxAllocMem (a grid without allocator).
KX_API void KxPictGridFree(KxPictGrid* grid);
// Link heading the cell list under the group's plane point (u, v); null outside the grid.
KX_API KxPictCellEntry** KxPictGridCell(KxPictRayGroup* group, double u, double v);
// The same for the tracer's view group; null without a projection grid.
KX_API KxPictCellEntry** KxPictViewCell(KxPictTracer* tracer, double u, double v);

// Hit searches.
KX_API void KxPictTreeRayHit(KxBoBaNode* list, KxRay* ray, void** surface);
KX_API int32_t KxPictTreeShadowHit(KxBoBaNode* list, KxRay* ray);
typedef int32_t (*KxPictHitAllFn)(void* surface, KxRay* ray, void* userData);
KX_API int32_t KxPictTreeRayHitAll(KxBoBaNode* list, KxRay* ray, KxPictHitAllFn callback, void* userData);
KX_API void* KxPictGroupRayHit(KxPictTracer* tracer, KxPictRayGroup* group, double limit);
KX_API int32_t KxPictGroupShadowHit(KxPictTracer* tracer, KxPictRayGroup* group, KxRay* ray);
KX_API void* KxPictSceneRayHit(KxPictTracer* tracer, KxPictRayGroup* group, KxPictCellEntry** cell, KxRay* ray,
                        int32_t secondary);
KX_API int32_t KxPictLightBufferHit(KxPictTracer* tracer, KxPictRayGroup* buffer, KxRay* ray);

// Hit functions of the ray records: (surface, owner, ray) -> accepted object or 0.
KX_API intptr_t KxPictHitFilter(void* surface, void* owner, KxRay* ray);
KX_API intptr_t KxPictHitIdentity(void* surface, void* owner, KxRay* ray);
KX_API intptr_t KxPictHitCrossing(void* surface, void* owner, KxRay* ray);
