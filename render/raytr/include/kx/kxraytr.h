// Registration of the ray tracer's render classes.
#pragma once

#include <cstdint>

#include "kx/kxraytrids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterFrLevelClass(KxApp* app);
// The ray-tracing rendering system (147) with the phases and channels it installs; 1 when registered.
KX_API int32_t KxRegisterRayTracerClass(KxApp* app);
// Registers every class a render needs; 1, or 0 as soon as one registration fails.
KX_API int32_t KxConfigRenderer(KxApp* app);
KX_API int32_t KxRegisterFrAtomClass(KxApp* app);
KX_API int32_t KxRegisterFrMapMeshClass(KxApp* app);
KX_API int32_t KxRegisterVolumeEmptyClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceCubicSplineClass(KxApp* app);
KX_API int32_t KxRegisterCJordan3DClass(KxApp* app);
// The converter of shared instance copies (2638); 1 when registered.
KX_API int32_t KxRegisterCInstanceClass(KxApp* app);
