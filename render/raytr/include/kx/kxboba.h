// Bounding-sphere hierarchy: spheres with payloads grouped into a tree of enclosing spheres, searched
// best-first from a point (nearest element) or walked for every sphere holding a point.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"
#include "kx/kxsurfids.h"

// One element of a tree list: kind 1 a sphere whose child is its member list, kind 0 an entry whose
// child is the payload (entries carry no sphere).
struct KxBoBaNode {
    KxBoBaNode* next;
    int16_t kind;
    int16_t count; // members of a sphere node
    void* child;
    double centre[3];
    double radius; // squared once prepared for the inside tests
};
// The short form of a kind-0 element.
struct KxBoBaEntry {
    KxBoBaNode* next;
    int16_t kind;
    int16_t count;
    void* child;
};
// Octree cell used while building: eight slots (child cells, or node lists at the lowest level) and its
// own nodes.
struct KxBoBaCell {
    void* slot[8];
    KxBoBaNode* own;
};
struct KxBoBaScanner;

// Scan test: (payload, address of the best distance, point) -> non-zero accepts the payload.
typedef int32_t (*KxBoBaTestFn)(void* payload, double* best, const double* point);
// Inside callback: (payload, point).
typedef void (*KxBoBaInFn)(void* payload, const double* point);

KX_API KxBoBaScanner* KxBoBaScanAlloc(void);
KX_API void KxBoBaScanFree(KxBoBaScanner* scanner);
KX_API int32_t KxBoBaAddLeaf(KxBoBaScanner* scanner, const double* point, double radius, void* payload);
KX_API int32_t KxBoBaScanPrepare(KxBoBaScanner* scanner);
KX_API int32_t KxBoBaScanPrepareForInTests(KxBoBaScanner* scanner);
KX_API void* KxBoBaScan(KxBoBaScanner* scanner, KxBoBaTestFn test, const double* point, double* best);
KX_API void KxBoBaCallIfIn(KxBoBaScanner* scanner, KxBoBaInFn callback, const double* point);
// Radius of the smallest sphere holding both; its centre goes to out (which may be a).
KX_API double KxExpandBoBa(const double* a, double ra, const double* b, double rb, double* out);
// The first element of the built tree's top list, null when nothing was built.
KX_API KxBoBaNode* KxBoBaRoot(KxBoBaScanner* scanner);

// Building blocks shared with the surface trees; a null allocator allocates with KxAllocMem.
KX_API KxBoBaNode* KxBoBaGroupList(KxBoBaNode* list, KxAllocator* allocator);
KX_API int32_t KxBoBaCellInsert(KxBoBaCell* cell, KxBoBaNode* node, int32_t ix, int32_t iy, int32_t iz,
                                int32_t size, int32_t level, KxAllocator* allocator);
KX_API KxBoBaNode* KxBoBaBuildCell(KxBoBaCell* cell, int32_t level, KxAllocator* allocator);
KX_API void KxBoBaSquareRadii(KxBoBaNode* list);
