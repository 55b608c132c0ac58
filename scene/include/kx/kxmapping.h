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
