// Material mappings: registration of the mapping base and its members, the effect bindings the
// application makes at start-up, and the parameter-space point routines of meshes on a surface.
#pragma once

#include <cstdint>

#include "kx/kxmappingids.h"
#include "kx/kxtypes.h"

struct KxApp;
struct KxTRANSFORM;

KX_API int32_t KxRegisterMappingClass(KxApp* app);
KX_API int32_t KxRegisterParallelMappingClass(KxApp* app);
KX_API int32_t KxRegisterPyramidMappingClass(KxApp* app);
KX_API int32_t KxRegisterSphereMappingClass(KxApp* app);
KX_API int32_t KxRegisterCylinderMappingClass(KxApp* app);
KX_API int32_t KxRegisterDiskMappingClass(KxApp* app);
KX_API int32_t KxRegisterMeshMappingClass(KxApp* app);
KX_API int32_t KxRegisterCubeMappingClass(KxApp* app);
KX_API int32_t KxRegisterDefaultMappingClass(KxApp* app);
KX_API int32_t KxRegisterAtmosphereClass(KxApp* app);

// Start-up: registers the mapping base and its three effect bindings (792 and 275 to the render
// material base 791, 296 to the post-particle effect 703); 1 when all are in place.
KX_API int32_t KxRegisterMappingEffectBindings(KxApp* app);

// The view of one interactive transformation of points that lie in a surface's parameter space, and the
// ray-cast engine that lives for that interaction (made on first use; KxParamPointViewEnd frees it).
struct KxParamPointView {
    KxVECTOR eye;        // the view's eye point
    KxVECTOR direction;  // its viewing direction
    int32_t perspective; // non-zero for a perspective view
    void* engine;        // ray-cast engine, or null
    void* surface;       // the surface the engine holds, or null
};
// Moves one (u, v) point of a mesh in its parent surface's parameter space through the request: the
// surface point is transformed (by matrix, when given, then by the request's point routine) and cast back
// onto the surface along the view. The point is left alone without a surface, an engine or a hit.
KX_API void KxTransformParamPoint(void* mesh, KxVECTOR* point, KxTRANSFORM* request, KxParamPointView* view,
                                  const KxMATRIX* matrix);
// The same with the moved point blended with its start by weight / 255; weight 0 leaves the point alone.
KX_API void KxTransformParamPointWeighted(void* mesh, KxVECTOR* point, KxTRANSFORM* request,
                                          KxParamPointView* view, const KxMATRIX* matrix, uint8_t weight);
// Frees the view's ray-cast engine.
KX_API void KxParamPointViewEnd(KxParamPointView* view);
