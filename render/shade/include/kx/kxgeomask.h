// Geometry, mask and list routines exported by kxshade.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// A singly linked value node; callers may size nodes larger.
struct KxSLNode {
    KxSLNode* next;
    int64_t value;
};

KX_API void KxConeAxes(KxVECTOR* e1, KxVECTOR* e2, KxVECTOR* z, const KxVECTOR* a, const KxVECTOR* b,
                       const KxVECTOR* w);
KX_API int32_t KxLinePlaneHitAll(KxVECTOR* hit, const KxVECTOR* p, const KxVECTOR* d, const KxVECTOR* q,
                                 const KxVECTOR* n);
KX_API int32_t KxCoTest(const KxVECTOR* a, const KxVECTOR* b);
KX_API void KxBoxMidMask(const KxVECTOR* m, const KxVECTOR* h1, const KxVECTOR* h2, const KxVECTOR* h3,
                         KxVECTOR* out);
KX_API void KxBoxMask(const KxVECTOR* k, const KxVECTOR* l1, const KxVECTOR* l2, const KxVECTOR* l3,
                      KxVECTOR* out);
KX_API void KxRectMidMask(const KxVECTOR* m, const KxVECTOR* h1, const KxVECTOR* h2, KxVECTOR* out);
KX_API void KxRectangleMask(const KxVECTOR* k, const KxVECTOR* l1, const KxVECTOR* l2, KxVECTOR* out);
KX_API void KxSectorMask(const KxVECTOR* m, const KxVECTOR* x, const KxVECTOR* y, double a0, double a1,
                         int32_t n, KxVECTOR* out);
KX_API void KxEllipseMask(const KxVECTOR* m, const KxVECTOR* x, const KxVECTOR* y, int32_t n, KxVECTOR* out);
KX_API int32_t KxComputeSectorData(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* v, double a0,
                                   double a1, KxVECTOR* e0, KxVECTOR* q0, KxVECTOR* e1, KxVECTOR* q1);
KX_API int32_t KxProcessSector(const KxVECTOR* n, const KxVECTOR* e0, const KxVECTOR* e1, KxVECTOR* q0,
                               KxVECTOR* q1);
// Halves a rational Bézier curve of n points (four doubles each, s points apart); work holds n(n-1)/2 points.
KX_API void KxRatBezC_Subdivide(const double* points, double* left, double* right, double* work, int32_t n,
                                int32_t s);
// The same with points of three doubles.
KX_API void KxRatBezC_UVSubdivide(const double* points, double* left, double* right, double* work, int32_t n,
                                  int32_t s);
KX_API int32_t KxOptimizeCSys(KxVECTOR* v1, KxVECTOR* v2, KxVECTOR* v3, double* d1, double* d2, double* d3);
KX_API int32_t KxOptimize2V(KxVECTOR* v1, KxVECTOR* v2, double* d1, double* d2);
KX_API int32_t KxOptimize2VNoSwap(KxVECTOR* v1, KxVECTOR* v2);
KX_API KxSLNode* KxAllocSLNode(KxAllocator* alloc, int64_t value, int32_t size);
KX_API KxSLNode* KxSLAddHead(KxSLNode** list, KxSLNode* node);
KX_API void KxSLAddTail(KxSLNode** list, KxSLNode* node);
KX_API void KxSLConcat(KxSLNode** list, KxSLNode* first);
KX_API KxSLNode* KxSLRemove(KxSLNode** list, KxSLNode* node);
KX_API int32_t KxCopyList(KxList* source, KxList* destination);
KX_API void KxEmptyList(KxList* list);
