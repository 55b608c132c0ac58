// The primitive class (kxprim, 140): instance data, transform record and exported routines.
#pragma once

#include <cstdint>

#include "kx/kxprimids.h"
#include "kx/kxtypes.h"

struct KxApp;

// A variable per-point attribute, kept in step with the object's points.
struct KxVarAttr {
    uint32_t id;         // type letter in the top byte
    int32_t itemDoubles; // doubles per element
    int32_t count;       // number of elements
    double* data;        // count * itemDoubles doubles, owned
    int32_t key;         // second key beside the id
};

// A point's lattice coordinates: four vectors in parameter space and the point it belongs to.
struct KxMappedPoint {
    KxVECTOR v[4];
    int32_t index;
};
static_assert(sizeof(KxMappedPoint) == 104, "a mapped point is 104 bytes");

// A binding of the object to a lattice; node.name is the map's name, the name of its indexed attributes.
struct KxLatticeMap {
    KxNode node;
    int32_t target;       // 1 matrix, 2 all points, 3 selected points, 4 look-at point
    int32_t index;        // unique within the object; index of the indexed attributes
    int32_t latticeId;    // KxTTA_UniqueId of the lattice
    KxVECTOR origin;      // lattice frame origin when mapped
    KxVECTOR axisPoints[3];
    double weight;        // KxPRIMA_MapWeight
    int32_t flags;        // target 1: 1 translation, 2 scale, 4 rotation, 8 skew
    int32_t count;        // per-point entries
    void* entries;        // count mapped points, owned
    double* weights;      // count weights, owned
    void* lattice;        // resolved lattice, referenced once, or null
};

// Cached measures of an enabled object.
struct KxPrimGeomCache {
    uint32_t valid; // bit 0 size, bit 1 centre of gravity
    double size;
    KxVECTOR cog;
};
static_assert(sizeof(KxPrimGeomCache) == 40, "the state record is 40 bytes");

// Instance data of every scene object.
struct KxPrimData {
    void* parent;        // scene-tree parent, not referenced
    uint32_t flags;      // KxPRIMF_* bits
    void* wireObject;    // referenced once
    KxVarAttr* varAttrs; // owned array
    uint16_t varAttrCount;
    int16_t selectedHandle;   // -1 none
    KxMATRIX* matrix;         // object to parent; null is identity
    KxMATRIX* absMatrixCache; // object to absolute, valid while KxPRIMF_ABSDIRTY is clear
    KxMATRIX* objMatrixCache; // absolute to object, valid while KxPRIMF_INVDIRTY is clear
    KxList* channels;
    KxPrimGeomCache* geomCache; // the state record, owned, created when the object is enabled
    double interval;
    uint16_t storedWord;
    uint32_t renderId; // handed out when made, unique among living objects
};

// A transform request: KxRM_TRANSFORM, KxPRIMM_TRANSFORM and KxPrimTransformPoint.
// Called with the request's matrix (the record's first field), so KxMxTransform fits.
typedef void (*KxTransformPointFn)(KxVECTOR* result, const KxMATRIX* request, const KxVECTOR* source);
struct KxTRANSFORM {
    KxMATRIX matrix;
    uint32_t flags;                  // component bits 0x40..0x200, 0x400 exclusive; 0x1 from saved matrix
    KxTransformPointFn pointRoutine; // maps one point
    int32_t selector;                // 0 parent space, 1 own space, 2 pre-concatenated, 4 lattice, 7 split
    KxCOORDSYS referenceFrame;
};
typedef KxTRANSFORM KxTransformRequest;

// Hook of KxPRIMM_ENUM and KxLEVM_ENUMCHILDREN (KxRA_Hook, KxRA_HookData): 0 stops the walk.
typedef int64_t (*KxPrimHook)(void* object, int64_t data);
// Handle hook (KxRA_Hook of the handle enumerations): non-zero goes on.
typedef int64_t (*KxPrimHandleHook)(int64_t data, void* object, KxVECTOR* point, int32_t subIndex,
                                    int32_t handle);

KX_API int32_t KxRegisterPrimitiveClass(KxApp* app);
KX_API int32_t KxRegisterAcLatticeClass(KxApp* app);
KX_API int32_t KxRegisterAcSimulClass(KxApp* app);
KX_API int32_t KxRegisterAcPointNormalUVWClass(KxApp* app);
// The object's render identifier (KxPRIMA_RenderId), as it is handed to a render engine.
KX_API int64_t KxPrimRenderId(void* obj);
// before and after may be null; the point is changed in place.
KX_API void KxPrimTransformPoint(KxVECTOR* point, KxTRANSFORM* request, const KxMATRIX* before,
                                 const KxMATRIX* after);
// weight 0..255: the share of the transform applied.
KX_API void KxPrimTransformPointSelected(KxVECTOR* point, KxTRANSFORM* request, const KxMATRIX* before,
                                         const KxMATRIX* after, uint8_t weight);

// The points of an object as a morph tool reads and writes them (KxPRIMM_BEGINMORPHING).
struct KxMorphRecord {
    int32_t pointCount;
    int32_t pointSize; // bytes per point
    void* points;
};
