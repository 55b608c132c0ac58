// The renderer configuration: fills the shading library's sine tables and registers every class a
// render needs, in a fixed order, stopping at the first registration that fails.
#include "kx/kxfreng.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsampling.h"
#include "kx/kxshade.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"

namespace {

using ConfigRegister = int32_t (*)(KxApp*);

// Rows 1 to 25, the rectangle-set converter, then rows 26 to 146.
const ConfigRegister configRows[] = {
    KxRegisterFRClientClass, KxRegisterRayTracerClass,
    KxRegisterFrAtomClass, KxRegisterFrHobClass, KxRegisterFrLevelClass, KxRegisterFrMappingClass,
    KxRegisterFrObjectClass,
    KxRegisterSurfaceBallClass, KxRegisterSurfaceEllipsoidClass, KxRegisterSurfaceEllipsoid2Class,
    KxRegisterSurfacePlaneClass, KxRegisterSurfClass,
    KxRegisterVolume2DNurbsClass, KxRegisterVolumeEllipsoidClass, KxRegisterVolumeEllipsoid2Class,
    KxRegisterVolumeEmptyClass, KxRegisterVolumeHalfspaceClass, KxRegisterVolumeSphereClass,
    KxRegisterFrMapParallelClass,
    KxRegisterVolumeCylinderClass, KxRegisterVolumeCylinderSliceClass, KxRegisterVolumeCylinder2Class,
    KxRegisterSurfaceCubicSplineClass,
    KxRegisterVolume2DRectangleClass,
    KxRegisterCSectorClass,
    KxRegisterCRectanglesClass,
    KxRegisterVolumeCubeClass, KxRegisterVolumeSliceClass,
    KxRegisterFrMapSphericalClass,
    KxRegisterFRLightPointClass, KxRegisterFRAmbientLightClass,
    KxRegisterCJordan3DClass,
    KxRegisterFrMapCylinderClass,
    KxRegisterFrMapDiskClass,
    KxRegisterFrMapMeshClass,
    KxRegisterFrMapChannelClass, KxRegisterFrMapChannelMoverClass,
    KxRegisterFRSpotLightClass, KxRegisterFRDistantLightClass, KxRegisterFR1DLightClass, KxRegisterFR2DLightClass,
    KxRegisterFR3DLightClass,
    KxRegisterFrMapLevelClass,
    KxRegisterSurfaceRationalBezierClass,
    KxRegisterCExtrudedPolygonSurfaceClass,
    KxRegisterFrParticle1DClass, KxRegisterFrParticle2DClass,
    KxRegisterCSphereClass,
    KxRegisterFrParticleCurveClass,
    KxRegisterVolume2DLineClass, KxRegisterVolume2DCubicBezierClass,
    KxRegisterSurfaceTriangleClass,
    KxRegisterFrMapASCClass, KxRegisterFrMapLSCClass,
    KxRegisterSurfaceBackdropClass,
    KxRegisterFrMapCubeClass,
    KxRegisterFrParticleImageClass,
    KxRegisterCNumeshClass,
    KxRegisterFrParticle3DClass,
    KxRegisterImageEffectPPRenderClass, KxRegisterFREngMultiThreadClass,
    KxRegisterFRLightSourceClass,
    KxRegisterRMatPropBitmapClass, KxRegisterRMatPConstantClass, KxRegisterRMatPropClass, KxRegisterRMatPVectorClass,
    KxRegisterRMatPropBumpmapClass, KxRegisterRMatPropNoiseClass, KxRegisterRMatPropWaveClass,
    KxRegisterRMatPropRandomClass, KxRegisterRMatPropCurveClass, KxRegisterRMatPropCopyClass,
    KxRegisterRMatPropIfClass, KxRegisterRMatPropElseClass, KxRegisterRMatPropWaveClass, KxRegisterRMatPropPLClass,
    KxRegisterRMatPropProcCallClass, KxRegisterRMatPropLevelClass, KxRegisterRMatPropOperationClass,
    KxRegisterRMatPropLinearClass, KxRegisterRMatPropCellNoiseClass,
    KxRegisterFrLibraryObjectClass, KxRegisterFrMappingSourceClass, KxRegisterFRMatClass, KxRegisterPFlareClass,
    KxRegisterPostParticleEffectClass, KxRegisterImageFlareRenderClass, KxRegisterPostProcessorClass,
    KxRegisterDOFRenderClass, KxRegisterPostImageClass, KxRegisterImageEffectMaterialClass,
    KxRegisterPhaseSystemClass, KxRegisterPhaseFilterClass, KxRegisterPhaseIlluminateClass,
    KxRegisterPhaseImageProcessingClass, KxRegisterPhaseSystemClass, KxRegisterPhaseLightClass,
    KxRegisterPhasePostProcessingClass, KxRegisterPhaseRayhitClass, KxRegisterPhaseSurfaceClass,
    KxRegisterPhaseVolumeIlluminateClass, KxRegisterPhaseVolumeClass, KxRegisterPhaseInitRayClass,
    KxRegisterPhaseFinishRayClass, KxRegisterPhaseVolumeFilterClass,
    KxRegisterRMatPropDeriveClass, KxRegisterFrBaseObjectClass,
    KxRegisterSurfaceCylinderClass, KxRegisterSurfaceCylinder2Class,
    KxRegisterCDiskClass, KxRegisterCCylinderClass, KxRegisterCPolygonClass,
    KxRegisterVolumeConeClass, KxRegisterVolumeCone2Class,
    KxRegisterSurfaceConeClass, KxRegisterSurfaceCone2Class,
    KxRegisterCConeClass,
    KxRegisterSurfaceHyperbolClass, KxRegisterSurfaceHyperbol2Class,
    KxRegisterVolumeHyperbolClass, KxRegisterVolumeHyperbol2Class,
    KxRegisterCHyperbolClass,
    KxRegisterVolumePLineClass, KxRegisterVolumeLineClass,
    KxRegisterCMetaMeshClass,
    KxRegisterRMatPropSpecularClass,
    KxRegisterCTrimCurveClass,
    KxRegisterFRMatLevelClass,
    KxRegisterSurfaceBilinearClass,
    KxRegisterFrMapCameraClass,
    KxRegisterCPolymidClass,
    KxRegisterRMatPropShadowmapClass, KxRegisterFrMapPyramidClass, KxRegisterRMatPropSignalTrapperClass,
    KxRegisterRMatPropRayTracerClass, KxRegisterRMatPropEvaluateMapCoordinatesClass,
    KxRegisterFrMapUVSetClass,
    KxRegisterCNuCurveClass, KxRegisterCBallsClass, KxRegisterCEllsClass, KxRegisterC2PClass, KxRegisterCQuadsClass,
    KxRegisterCTrianglesClass, KxRegisterCInstanceClass, KxRegisterCRoundedCubeClass, KxRegisterCCubeClass,
    KxRegisterFrPhotonMapClass,
};
static_assert(sizeof(configRows) / sizeof(configRows[0]) == 147, "146 rows and the rectangle-set converter");

bool configServerDone = false;
} // namespace

KX_API int32_t KxConfigRenderer(KxApp* app) {
    initsincosval();
    if (!configServerDone || !KxClassFind(KxCLID_FRSERVER)) {
        if (!KxRegisterFRServerClass(app)) return 0;
        configServerDone = true;
    }
    for (ConfigRegister registration : configRows)
        if (!registration(app)) return 0;
    int32_t offset = 0;
    KxGetClassAttrs(KxCLID_RAYTRACER, KxRTA_ScratchOffset, &offset, KxTAG_END);
    KxSetClassAttrs(KxCLID_RMPELSE, KxRMPELSEA_FlagBase, offset, KxTAG_END);
    KxSetClassAttrs(KxCLID_RMPIF, KxRMPIFA_FlagBase, offset, KxTAG_END);
    return 1;
}

