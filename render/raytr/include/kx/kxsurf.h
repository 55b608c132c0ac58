// The surface protocol of the ray tracer: ray, hit and per-view records that the tracer and the surface
// classes share, the instance data of the render geometry item (438) and the raytrace surface (406), the
// point-channel records, and the exported routines of both classes and of the shared root and triangle tests.
#pragma once

#include <cstdint>

#include "kx/kxsurfids.h"
#include "kx/kxtypes.h"

struct KxApp;

struct KxRay;

// Acceptance callback of a ray kind: (surface, parent, ray) -> non-zero accepts ray->scratch.
typedef intptr_t (*KxRayAcceptFunc)(void* surface, void* parent, KxRay* ray);
// Trim function: (surface, KxSURFA_DataOffset value, ray) -> 0 or the acceptance callback's value.
typedef intptr_t (*KxSurfTrimFunc)(void* surface, int32_t dataOffset, KxRay* ray);

// A hit record; classes may append data (class attribute KxSURFA_HitSize gives the whole size).
struct KxRayHit {
    double dist;    // distance along dir: the root being tried, finally the accepted one
    KxVECTOR point; // hit point, written by the trim functions
    KxVECTOR uv;    // surface parameters (u, v, ...) of the hit
    void* object;   // the object the accepted hit belongs to (the tracer's acceptance callback)
    int32_t result; // the hit message's answer, low 32 bits (the tracer)
    int32_t element; // element index of the hit (triangle of a mesh, patch...), 0 for single surfaces
    // class-specific hit data follows
};

// One ray kind of one render thread; zero-filled and owned by the tracer. Fields marked "tracer" are
// never touched by surfaces.
struct KxRay {
    KxVECTOR dir;         // unit direction
    KxVECTOR origin;      // start point
    double gridX, gridY;  // tracer: position in the screen grid of the current view
    KxRayHit* best;       // best hit so far; best->dist is the limit for new hits
    KxRayHit* scratch;    // the record a surface fills; swapped with best after an accepted hit
    double minDist;       // lower limit of hit distances for the variants that honour it
    void* fromSurface;    // the surface the ray leaves, or null
    uint32_t axesValid;   // non-zero while axisU and axisV belong to dir
    uint32_t pad0;
    KxVECTOR axisU;       // unit vectors perpendicular to dir, axisV = dir x axisU (KxSurfPlaneAxes)
    KxVECTOR axisV;
    double deriveStep;    // KxSURFA_DerivationAccuracy when the tracer made the record
    void** caches;        // the thread's cache array (KxSURFCM_CREATECACHE), indexed by cache index
    KxRayAcceptFunc accept;
    void* tracer;         // tracer: the tracer state
    void* sample;         // the ray sample of this ray
    // tracer: search state between the sample and the thread index
    double minDistance;   // tracer: start of the usable range of the tree and grid walks
    uint32_t mask;        // tracer: exclusion mask against KxSURFM_GETFLAGS
    uint32_t secondary;   // tracer: secondary-search argument of the scene ray hit
    void* tracerObject;   // tracer: the tracer object
    void* hitData[2];     // tracer: the two hit buffers best and scratch point into
    void* list;           // tracer: list link of the tracer's ray records
    uint32_t threadIndex; // render thread; per-thread slots are indexed by it
    uint32_t pad1;
    void* context;        // render context, p1 of KxFROM_ISINSIDE for trims
    void* tracerData[4];  // tracer: free for the tracer
    uint32_t continued;   // 0 on the first search along a ray, 1 behind an accepted hit
    uint32_t pad2;
};

// Per-surface, per-view block (position, axis or shadow data); subclasses append their part at the size
// their superclass reports.
struct KxSurfViewData {
    KxSurfViewData* next; // tracer: list link
    void* surface;        // set by the tracer
    double minDist;       // lower bound of the distance from the view origin to the surface
    double* rect;         // tracer: screen rectangle (xmin, xmax, ymin, ymax), or null
};

// A node of a geometry item's mapping list (layout of the shading library's KxSLNode).
struct KxFrSurfMapNode {
    KxFrSurfMapNode* next;
    void* mapping;
};

// Instance data of class 438.
struct KxFrSurfData {
    KxFrSurfMapNode* mappings; // in descending priority
    uint32_t phaseMask;        // bit n: a kept mapping works in phase n
};

// Instance data of class 406 (at KxSURFA_DataOffset inside an object).
struct KxSurfData {
    KxVECTOR* maskPoints; // own screen mask, or null
    void* trim;           // 3D trim: hits inside it are kept
    void* uvTrim;         // trim tested at the hit's surface parameters
    void* parent;         // the render atom holding the surface
    int16_t maskCount;    // mask points; 8 without own mask
    uint16_t extFlags;    // free for the tracer and shading phases
    uint16_t extOffset;
    uint8_t flags;        // KxSURFF_*
    uint8_t trimOp;       // KxSURFA_TrimOperation
    uint8_t ownMask;      // the mask came from KxAllocMem (no creation allocator) and is freed with the object
};

inline KxSurfData* KxSurfDataOf(void* surface, int32_t dataOffset) {
    return reinterpret_cast<KxSurfData*>(static_cast<char*>(surface) + dataOffset);
}

// Per-point channels handed to point-carrying surfaces (KxFRSURFA_PointChannels).
struct KxPointChannelDesc {
    int32_t count;           // channels
    int32_t* types;          // count channel class ids
    char** names;            // count names, or null
    double** values;         // per channel: points x KxCHA_Elements doubles
    uint8_t* wrapMasks;      // per channel: bit k, component k wraps; or null
    KxVECTOR* wrapOffsets;   // per channel, or null
    KxVECTOR* wrapPeriods;   // per channel, or null
    int32_t pointCount;
};

struct KxPointCommonData {
    int32_t count;
    void* channelObject;    // the ray sample last mapped to, or null
    int32_t channelSet;     // identifier of the last mapping; KxPOINTCHANNELS_UNMAPPED when none
    int32_t* types;
    int32_t* indices;       // ray-sample channel index per channel
    int32_t* elements;      // doubles per point per channel
    char** names;           // own copies (empty names null), or null
};
constexpr int32_t KxPOINTCHANNELS_UNMAPPED = -1;

struct KxPointRenderAttrs {
    double** values; // own copies of the description's values
    KxPointCommonData* common;
    void* extra;     // null from KxInitPointRenderAttrs; for the subclasses
};

// ---- classes 438 and 406 ----
KX_API int32_t KxRegisterFrSurfClass(KxApp* app); // class 438 (KxRegisterSurfClass calls it)
KX_API int32_t KxRegisterSurfClass(KxApp* app);   // classes 438 and 406

// Point render attributes; memory from the allocator (flags 0) or KxAllocMem.
KX_API KxPointRenderAttrs* KxInitPointRenderAttrs(KxAllocator* allocator, const KxPointChannelDesc* desc);
KX_API int32_t KxInitPointCommonData(KxAllocator* allocator, const KxPointChannelDesc* desc,
                                     KxPointCommonData* common);
// Maps named channels to channelObject's; 0 when a name is unknown (*message then names it).
KX_API int32_t MapPointChannels(KxPointCommonData* common, int32_t channelSet, void* channelObject,
                                const char** message);
// Ray-sample index of the turbidity channel, the stand-in for unknown point channels.
KX_API int32_t KxFrSurfTurbidityIndex(void);

// Trim functions: compute scratch.point, run the 3D and UV trims and the acceptance callback.
KX_API intptr_t KxSurfTrimHit(void* surface, int32_t dataOffset, KxRay* ray);     // origin + dist dir
KX_API intptr_t KxSurfOrigTrimHit(void* surface, int32_t dataOffset, KxRay* ray); // dist dir
KX_API intptr_t KxSurfAxTrimHit(void* surface, int32_t dataOffset, KxRay* ray);   // (origin.xy, dist)

// ---- root selection for ray-quadric equations A t^2 - 2 B t + C = 0, given a = A, b = B, d = B^2 - AC ----
// Convex family (a > 0; the inside shows only when concave is non-zero).
KX_API intptr_t KxSurfRootsRayHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b, double d,
                                  int32_t concave);
KX_API intptr_t KxSurfRootsOptHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b, double d,
                                  int32_t concave);
KX_API intptr_t KxSurfRootsOptMHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b,
                                   double d, int32_t concave);
KX_API intptr_t KxSurfRootsAxHit(void* surface, int32_t dataOffset, KxRay* ray, double b, double d,
                                 int32_t concave); // a = 1
KX_API intptr_t KxSurfRootsLightHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b,
                                    double d, int32_t concave); // concave unused: either root shadows
// Open family (a of either sign, the inside always visible).
KX_API intptr_t KxSurfOpenRootsRayHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b,
                                      double d);
KX_API intptr_t KxSurfOpenRootsOptHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b,
                                      double d);
KX_API intptr_t KxSurfOpenRootsOptMHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b,
                                       double d);
KX_API intptr_t KxSurfOpenRootsAxHit(void* surface, int32_t dataOffset, KxRay* ray, double b, double d); // a = 1
KX_API intptr_t KxSurfOpenRootsLightHit(void* surface, int32_t dataOffset, KxRay* ray, double a, double b,
                                        double d);

// Points in the ray's frame: x along axisU, y along axisV, z along dir. Write u, v; 1 when
// minDist < scratch->dist (the caller compares with best and runs the trim function).
KX_API int32_t KxSurfRayTriangleHit(KxRay* ray, const KxVECTOR* p0, const KxVECTOR* p1, const KxVECTOR* p2,
                                    double* u, double* v);
KX_API int32_t KxSurfRayParallelogramHit(KxRay* ray, const KxVECTOR* p0, const KxVECTOR* p1,
                                         const KxVECTOR* p2, double* u, double* v);
// Fills axisU and axisV for dir and sets axesValid.
KX_API void KxSurfPlaneAxes(KxRay* ray);
