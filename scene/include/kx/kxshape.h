// The analytic shapes (cube, rectangle, pyramid, sphere ...): registration and the records of their
// face and handle enumerations.
#pragma once

#include <cstdint>

#include "kx/kxshapeids.h"
#include "kx/kxtypes.h"

struct KxApp;

// The polygon a face hook receives (KxPRIMM_ENUMFACES): corner count and corners.
struct KxShapePolygon {
    int32_t count;
    KxVECTOR* corners;
};
// Face hook: (hook data, object, polygon, face number, -90); 0 stops the walk.
typedef int64_t (*KxShapeFaceHook)(int64_t data, void* object, KxShapePolygon* polygon, int32_t face,
                                   int32_t kind);

KX_API int32_t KxRegisterCubeClass(KxApp* app);
KX_API int32_t KxRegisterOutlineClass(KxApp* app);
KX_API int32_t KxRegisterRectangleClass(KxApp* app);
KX_API int32_t KxRegisterPyramidClass(KxApp* app);
KX_API int32_t KxRegisterSphereClass(KxApp* app);
KX_API int32_t KxRegisterCutPyramidClass(KxApp* app);
KX_API int32_t KxRegisterEllipseClass(KxApp* app);
KX_API int32_t KxRegisterCylinderClass(KxApp* app);
KX_API int32_t KxRegisterConeClass(KxApp* app);
KX_API int32_t KxRegisterCutConeClass(KxApp* app);
KX_API int32_t KxRegisterHyperboloidClass(KxApp* app);
KX_API int32_t KxRegisterEllipsoidSegmentClass(KxApp* app);
KX_API int32_t KxRegisterPolygonClass(KxApp* app);
KX_API int32_t KxRegisterPolyhedronClass(KxApp* app);
KX_API int32_t KxRegisterPolymidClass(KxApp* app);
KX_API int32_t KxRegisterInputPlaneObjectClass(KxApp* app);

// One triangle of KxPOLYGONCM_TRIANGULATE: corner, next and previous point (plus the base index) and
// their vertex normals.
struct KxPolygonTriangle {
    int32_t index[3];
    KxVECTOR normal[3];
};
