// Exported routines and registration functions of kxshade.
#pragma once

#include <cstdint>

#include "kx/kxshadeids.h"
#include "kx/kxtypes.h"

struct KxApp;

// One group of the render library: the library objects of one base class.
struct KxFrLibGroup {
    KxNode node;
    uint32_t clid;
    KxList objects;
};

// Trace callback of the ray tracer: (per-sample record, result, origin, direction, weight, maximum
// distance) -> non-zero when the ray hit.
using KxTraceCallBack = int32_t (*)(void* record, double* result, const double* origin, const double* dir,
                                    const double* weight, double maxDist);

KX_API int32_t KxReadLong(void* file, int64_t* value);

KX_API int32_t KxRegisterFrBaseObjectClass(KxApp* app);
KX_API int32_t KxRegisterFrObjectClass(KxApp* app);
KX_API int32_t KxRegisterFrHobClass(KxApp* app);
KX_API int32_t KxRegisterFrLibraryObjectClass(KxApp* app);
KX_API int32_t KxRegisterFrMappingSourceClass(KxApp* app);
KX_API int32_t KxRegisterFrDynamicChannelClass(KxApp* app);
KX_API int32_t KxRegisterPhaseSystemClass(KxApp* app);
KX_API int32_t KxRegisterPhaseVolumeIlluminateClass(KxApp* app);
KX_API int32_t KxRegisterPhaseSurfaceClass(KxApp* app);
KX_API int32_t KxRegisterPhaseIlluminateClass(KxApp* app);
KX_API int32_t KxRegisterPhaseVolumeClass(KxApp* app);
KX_API int32_t KxRegisterPhaseLightClass(KxApp* app);
KX_API int32_t KxRegisterPhaseFilterClass(KxApp* app);
KX_API int32_t KxRegisterPhasePostProcessingClass(KxApp* app);
KX_API int32_t KxRegisterPhaseRayhitClass(KxApp* app);
KX_API int32_t KxRegisterPhaseImageProcessingClass(KxApp* app);
KX_API int32_t KxRegisterPhaseFinishRayClass(KxApp* app);
KX_API int32_t KxRegisterPhaseVolumeFilterClass(KxApp* app);
KX_API int32_t KxRegisterPhaseInitializationClass(KxApp* app);
KX_API int32_t KxRegisterPhaseTerminateRayClass(KxApp* app);
KX_API int32_t KxRegisterPhaseSurfaceGeometryClass(KxApp* app);
KX_API int32_t KxRegisterPhaseVolumeShadingClass(KxApp* app);
KX_API int32_t KxRegisterPhaseCommonClass(KxApp* app);
KX_API int32_t KxRegisterPhaseScanlineClass(KxApp* app);
KX_API int32_t KxRegisterPhaseFinishSurfaceClass(KxApp* app);
KX_API int32_t KxRegisterPhaseEndIlluminationClass(KxApp* app);
KX_API int32_t KxRegisterPhaseBeginIlluminationClass(KxApp* app);
KX_API int32_t KxRegisterPhaseInitRayClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropLevelClass(KxApp* app);
KX_API int32_t KxRegisterFRMatBaseClass(KxApp* app);
KX_API int32_t KxRegisterFRMatClass(KxApp* app);
KX_API int32_t KxRegisterFRMatLevelClass(KxApp* app);
KX_API int32_t KxRegisterRMatPConstantClass(KxApp* app);
KX_API int32_t KxRegisterRMatPVectorClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropLinearClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropCopyClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropDiffuseClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropSpecularClass(KxApp* app);
KX_API int32_t KxRegisterFrMappingClass(KxApp* app);
KX_API int32_t KxRegisterFrMapParallelClass(KxApp* app);
KX_API int32_t KxRegisterFrMapSphericalClass(KxApp* app);
KX_API int32_t KxRegisterFrMapCylinderClass(KxApp* app);
KX_API int32_t KxRegisterFrMapDiskClass(KxApp* app);
KX_API int32_t KxRegisterFrMapPyramidClass(KxApp* app);
KX_API int32_t KxRegisterFrMapCameraClass(KxApp* app);
KX_API int32_t KxRegisterFrMapLevelClass(KxApp* app);
KX_API int32_t KxRegisterFrMapASCClass(KxApp* app);
KX_API int32_t KxRegisterFrMapLSCClass(KxApp* app);
KX_API int32_t KxRegisterFrMapChannelMoverClass(KxApp* app);
KX_API int32_t KxRegisterFrMapChannelClass(KxApp* app);
KX_API int32_t KxRegisterPHGMapClass(KxApp* app);
KX_API void KxReciprocalAxes(KxVECTOR* a, KxVECTOR* b, KxVECTOR* c);
KX_API int32_t KxRegisterRMatPropIfClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropOperationClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropNoiseClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropCellNoiseClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropWaveClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropCurveClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropProcCallClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropPLClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropRandomClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropElseClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropDeriveClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropRayTracerClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropEvaluateMapCoordinatesClass(KxApp* app);
KX_API int32_t KxRegisterFrMapCubeClass(KxApp* app);
KX_API int32_t KxRegisterPostProcessorClass(KxApp* app);
KX_API int32_t KxRegisterPostParticleEffectClass(KxApp* app);
KX_API int32_t KxRegisterDOFRenderClass(KxApp* app);
KX_API int32_t KxRegisterImageFlareRenderClass(KxApp* app);
KX_API int32_t KxRegisterPostImageClass(KxApp* app);

// An entry of the post image's channel formats; node.name is the channel name.
struct KxPimgChannelFormat {
    KxNode node;
    int32_t storageType; // 0: the channel's own
    int32_t normValue;   // 0: the channel's own
    int8_t isSigned;     // -1: the channel's own
};
KX_API int32_t KxRegisterRMatPropBitmapClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropBumpmapClass(KxApp* app);
KX_API int32_t KxRegisterPFlareClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropShadowmapClass(KxApp* app);
KX_API int32_t KxRegisterRMatPropSignalTrapperClass(KxApp* app);
KX_API int32_t KxRegisterImageEffectClass(KxApp* app);
KX_API int32_t KxRegisterImageEffectMaterialClass(KxApp* app);
