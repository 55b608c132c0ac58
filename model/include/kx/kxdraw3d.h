// 3D lines, polylines, points, crosses, text and fixed elements drawn through a view camera into a draw
// context. Contexts that draw 3D themselves get the 3D primitives; for the others the points are projected
// with the camera and clipped against the near and far planes and a screen limit of +-32000 pixels.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// Draws a polyline (3D contexts: KxDCM_POLY3D, else clipped); the answer of the last context call.
KX_API int64_t KxDrw3dPoly(void* camera, void* dc, const KxVECTOR* points, int32_t count);
// Draws segments 2k..2k+1; the answer of the last context call.
KX_API int64_t KxDrw3dSymmetricGrid(void* camera, void* dc, const KxVECTOR* points, int32_t count);
KX_API void KxClipDraw3DPoly(void* camera, void* dc, const KxVECTOR* points, int32_t count, int32_t closed,
                             const KxMATRIX* matrix);
KX_API void KxClipDraw3DLine(void* camera, void* dc, const KxVECTOR* a, const KxVECTOR* b, const KxMATRIX* matrix);
KX_API void KxClipDraw3DLineProjected(void* camera, void* dc, const KxVECTOR* a, const KxVECTOR* b,
                                      const KxVECTOR* projectedA, const KxVECTOR* projectedB,
                                      const KxMATRIX* matrix);
KX_API void KxClipDraw3DPolyProjected(void* camera, void* dc, const KxVECTOR* points, const KxVECTOR* projected,
                                      int32_t count, int32_t closed, const KxMATRIX* matrix);
KX_API void KxClipDraw3DIndexPolyProjected(void* camera, void* dc, const KxVECTOR* points,
                                           const KxVECTOR* projected, int32_t count, const int32_t* index,
                                           int32_t closed, const KxMATRIX* matrix);
KX_API void KxClipDraw3DPolyPointers(void* camera, void* dc, const KxVECTOR* const* points,
                                     const KxVECTOR* const* projected, int32_t count, int32_t closed,
                                     const KxMATRIX* matrix);

// Points, crosses, text and fixed elements (polylines of pixel offsets: count, count pairs dx, dy upwards,
// ..., 0) at 3D positions.
KX_API int64_t KxDrw3dPoints(void* camera, void* dc, const KxVECTOR* points, int32_t count);
KX_API void KxClipDraw3DPoints(void* camera, void* dc, const KxVECTOR* points, int32_t count,
                               const KxMATRIX* matrix);
KX_API int64_t KxDrw3dCrosses(void* camera, void* dc, const KxVECTOR* points, int32_t count);
KX_API int64_t KxDrw3dText(void* camera, void* dc, const KxVECTOR* position, const char* text);
KX_API void KxDrawFixedElement(void* camera, void* dc, const KxVECTOR* anchor, const int32_t* element);

// True when the context draws 3D primitives itself: draw mode neither 1 nor 4, options with bit 4.
KX_API int32_t KxDrawContextIs3D(void* dc);
