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
// The volume instance (2915) alone; 1 when registered.
KX_API int32_t KxRegisterVolumeInstanceClass(KxApp* app);

// Shells of the renderer configuration's table (id, name, superclass) until their own libraries come.
KX_API int32_t KxRegisterFREngMultiThreadClass(KxApp* app);
KX_API int32_t KxRegisterFRClientClass(KxApp* app);
KX_API int32_t KxRegisterFRLightSourceClass(KxApp* app);
KX_API int32_t KxRegisterFRLightPointClass(KxApp* app);
KX_API int32_t KxRegisterFRAmbientLightClass(KxApp* app);
KX_API int32_t KxRegisterFRSpotLightClass(KxApp* app);
KX_API int32_t KxRegisterFRDistantLightClass(KxApp* app);
KX_API int32_t KxRegisterFR1DLightClass(KxApp* app);
KX_API int32_t KxRegisterFR2DLightClass(KxApp* app);
KX_API int32_t KxRegisterFR3DLightClass(KxApp* app);
KX_API int32_t KxRegisterFrParticleClass(KxApp* app);
KX_API int32_t KxRegisterFrParticle1DClass(KxApp* app);
KX_API int32_t KxRegisterFrParticle2DClass(KxApp* app);
KX_API int32_t KxRegisterFrParticle3DClass(KxApp* app);
KX_API int32_t KxRegisterFrParticleCurveClass(KxApp* app);
KX_API int32_t KxRegisterFrParticleImageClass(KxApp* app);
KX_API int32_t KxRegisterVolumeSphereClass(KxApp* app);
KX_API int32_t KxRegisterVolumeEllipsoidClass(KxApp* app);
KX_API int32_t KxRegisterVolumeEllipsoid2Class(KxApp* app);
KX_API int32_t KxRegisterVolumeCylinderClass(KxApp* app);
KX_API int32_t KxRegisterVolumeCylinderSliceClass(KxApp* app);
KX_API int32_t KxRegisterVolumeCylinder2Class(KxApp* app);
KX_API int32_t KxRegisterVolumeConeClass(KxApp* app);
KX_API int32_t KxRegisterVolumeCone2Class(KxApp* app);
KX_API int32_t KxRegisterVolumeHyperbolClass(KxApp* app);
KX_API int32_t KxRegisterVolumeHyperbol2Class(KxApp* app);
KX_API int32_t KxRegisterVolumeSliceClass(KxApp* app);
KX_API int32_t KxRegisterVolumeCubeClass(KxApp* app);
KX_API int32_t KxRegisterVolume2DRectangleClass(KxApp* app);
KX_API int32_t KxRegisterVolume2DNurbsClass(KxApp* app);
KX_API int32_t KxRegisterVolume2DLineClass(KxApp* app);
KX_API int32_t KxRegisterVolume2DCubicBezierClass(KxApp* app);
KX_API int32_t KxRegisterVolumePLineClass(KxApp* app);
KX_API int32_t KxRegisterVolumeLineClass(KxApp* app);
KX_API int32_t KxRegisterCSectorClass(KxApp* app);
KX_API int32_t KxRegisterCNumeshClass(KxApp* app);
KX_API int32_t KxRegisterCMetaMeshClass(KxApp* app);
KX_API int32_t KxRegisterCTrimCurveClass(KxApp* app);
KX_API int32_t KxRegisterCNuCurveClass(KxApp* app);
KX_API int32_t KxRegisterCBallsClass(KxApp* app);
KX_API int32_t KxRegisterC2PClass(KxApp* app);
KX_API int32_t KxRegisterCEllsClass(KxApp* app);
KX_API int32_t KxRegisterCQuadsClass(KxApp* app);
KX_API int32_t KxRegisterCTrianglesClass(KxApp* app);
KX_API int32_t KxRegisterCRectanglesClass(KxApp* app);
KX_API int32_t KxRegisterFrMapUVSetClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceRationalBezierClass(KxApp* app);
KX_API int32_t KxRegisterFRServerClass(KxApp* app);
KX_API int32_t KxRegisterFrPhotonMapClass(KxApp* app);
