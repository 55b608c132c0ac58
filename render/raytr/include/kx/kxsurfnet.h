// Control-net frames and box tests of the mesh surfaces: the point transforms into the frame of the
// triangle test and the box tests of the sub-patch trees, one triple per kind of ray.
#pragma once

#include <cstdint>

#include "kx/kxsurf.h"

// (ray, lowest corner, highest corner, best distance) -> 1 when the searched stretch can meet the box.
typedef int32_t (*KxSurfBoxTestFunc)(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best);
// (ray, output points, input points, count): points into the frame of KxSurfRayTriangleHit.
typedef void (*KxSurfNetTransformFunc)(KxRay* ray, KxVECTOR* out, const KxVECTOR* in, int32_t count);

// The kind of a search: trim function, box test and point transform, in this order.
struct KxPatchRayKind {
    KxSurfTrimFunc trim;
    KxSurfBoxTestFunc boxTest;
    KxSurfNetTransformFunc transform;
};

// ((p - origin) . axisU, (p - origin) . axisV, (p - origin) . dir); the axes must be valid.
KX_API void KxSurfNetToRay(KxRay* ray, KxVECTOR* out, const KxVECTOR* in, int32_t count);
// (p . axisU, p . axisV, p . dir): rays from the coordinate origin.
KX_API void KxSurfNetToOrig(KxRay* ray, KxVECTOR* out, const KxVECTOR* in, int32_t count);
// (p.x - origin.x, p.y - origin.y, p.z): axis rays along +z.
KX_API void KxSurfNetToAx(KxRay* ray, KxVECTOR* out, const KxVECTOR* in, int32_t count);

// The box relative to the ray's start, then KxSurfOrigBoxHit.
KX_API int32_t KxSurfBoxHit(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best);
// Whether the part of the ray between minDist and best can meet a box given relative to the start.
KX_API int32_t KxSurfOrigBoxHit(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best);
// Whether the ray's line enters the box before best (no lower limit).
KX_API int32_t KxSurfOrigBoxHitFirst(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best);
// Axis rays: the origin within the box's x and y bounds and lo.z < best.
KX_API int32_t KxSurfAxBoxHit(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best);

// The same transforms for nets of 4-vectors (x, y, z, w); w is not used.
typedef void (*KxSurfNet4TransformFunc)(KxRay* ray, KxVECTOR* out, const KxVECTOR4* in, int32_t count);
KX_API void KxSurfNet4ToRay(KxRay* ray, KxVECTOR* out, const KxVECTOR4* in, int32_t count);
KX_API void KxSurfNet4ToOrig(KxRay* ray, KxVECTOR* out, const KxVECTOR4* in, int32_t count);
KX_API void KxSurfNet4ToAx(KxRay* ray, KxVECTOR* out, const KxVECTOR4* in, int32_t count);

// ---- shared by the cached mesh surfaces ----
// The channel values of a ray sample at a channel's byte index, or null for no sample or an index <= 0.
inline double* KxSurfSampleChannel(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
}
// KxRM_SETCLATTR of a class with a "DataCaching" budget: the budget tag is stored clamped to 8..32767,
// every other tag goes to the superclass; answers the last tag the superclass accepted, or 0.
KX_API int64_t KxSurfSetCachingClassAttrs(KxClass* cl, void* obj, KxTagItem* tags, uint32_t budgetTag,
                                          int32_t* budget);
// KxRM_GETCLATTR of such a class: the budget tag answers budget, KxSURFA_HitSize hitSize and, when
// dataSize >= 0, KxSURFA_PosDataSize and KxSURFA_AxDataSize dataSize (as int32_t); every other tag
// goes to the superclass. Answers the last tag the superclass accepted, or 0.
KX_API int64_t KxSurfGetCachingClassAttrs(KxClass* cl, void* obj, KxTagItem* tags, uint32_t budgetTag,
                                          int32_t budget, int32_t hitSize, int32_t dataSize);
// Entries in each list of a per-thread cache of such a class: its budget shifted right by shift
// (0 for a shift outside 0..30), at least 16.
KX_API int32_t KxSurfCacheCount(int32_t budget, int64_t shift);
// Which lists a cache wants for the zero-terminated method list: wants[0] (the search) always,
// wants[1] for KxSURFM_RAYHIT, wants[2] for KxSURFM_LIGHTHIT or KxSURFM_LIGHTHITOPT.
KX_API void KxSurfCacheWants(int64_t list, bool wants[3]);
// Point channel linking of a chain of point render attribute records (linked through their extra field)
// after the superclass answered super: 0 as soon as one record cannot be linked, else 1.
KX_API int64_t KxSurfLinkPointAttrs(KxPointRenderAttrs* chain, int64_t super, int32_t channelSet,
                                    void* channelObject, const char** message);
// The chain's channels in the ray sample: the four corner values blended with the weights
// (1-s)(1-t), s(1-t), (1-s)t, st.
KX_API void KxSurfBlendPointAttrs(const KxPointRenderAttrs* chain, void* sample, double s, double t);
