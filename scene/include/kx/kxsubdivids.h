// Ids of the subdivision surface (kxsubdiv, "sds", 1235).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_SUBDIVISION = 1235;
constexpr int32_t KxSUBDIV_CLASSVERSION = 22; // the class's stored-format version

// ---- methods: point and face storage ----
constexpr uint32_t KxSUBDIVM_NEWFACE = 1235013;                // args face index (== faceCount) -> 1/0
constexpr uint32_t KxSUBDIVM_DELFACE = 1235014;                // args face index (== faceCount - 1) -> 1/0
constexpr uint32_t KxSUBDIVM_UPDATEFACE = 1235015;             // args face -> 1/0
constexpr uint32_t KxSUBDIVM_SHOWALLFACES = 1235020;           // -> object
constexpr uint32_t KxSUBDIVM_INVALIDATESMOOTHOBJECT = 1235042; // drops the cached smooth copy
constexpr uint32_t KxSUBDIVM_GETEDGEFACECORNER = 1235075; // p1 edge, p2 int32_t* face, args int32_t* corner
constexpr uint32_t KxSUBDIVM_ALLOCPOINTS = 1235076;       // args point count -> 1/0
constexpr uint32_t KxSUBDIVM_ASSIGNVERTEX = 1235077;      // p1 target point, args source point -> 1/0
constexpr uint32_t KxSUBDIVM_REBUILDEDGES = 1235078;      // rebuilds the corner tables -> 1/0
constexpr uint32_t KxSUBDIVM_MAKEFACE = 1235079;          // p1 corner count, args int32_t* indices -> 1/0
constexpr uint32_t KxSUBDIVM_REMOVEVERTEXFROMFACE = 1235090; // p1 face, args corner -> 1/0
constexpr uint32_t KxSUBDIVM_GETVERTEXCOUNTOFFACE = 1235095; // args face -> corner count
constexpr uint32_t KxSUBDIVM_INTERPOLATECORNERUV = 1235096;  // p1 face, p2 corner, args double* t -> 1
constexpr uint32_t KxSUBDIVM_SETFACE = 1235105;              // p1 face, p2 corner count, args indices -> 1/0
constexpr uint32_t KxSUBDIVM_SETPOINTLOCAL = 1235110;        // p1 point, args KxVECTOR* -> 1/0
constexpr uint32_t KxSUBDIVM_GETPOINTLOCAL = 1235111;        // p1 point, args KxVECTOR* -> 1/0
constexpr uint32_t KxSUBDIVM_ALLOCFACEID = 1235112;          // -> a new face id
constexpr uint32_t KxSUBDIVM_GETFACE = 1235129;              // p1 face, args int32_t* -> corner count
constexpr uint32_t KxSUBDIVM_GETFACEINDEX = 1235132;         // p1 face, args corner -> point or -1
constexpr uint32_t KxSUBDIVM_GETMAXEDGESPERFACE = 1235005;
constexpr uint32_t KxSUBDIVM_GETMAXEDGESPERVERTEX = 1235126;

constexpr uint32_t KxSUBDIVM_SUBDIVIDE = 1235002;       // args levels -> 1/0
constexpr uint32_t KxSUBDIVM_SMOOTHTOTRISETS = 1235034; // p1 KxSDSTriangles*, args int32_t* count -> 1/0

constexpr uint32_t KxSUBDIVCM_FACETOTRISETS = 1235026; // class: p1 KxSDSFace*, p2 KxVECTOR* points, args tags
constexpr uint32_t KxSUBDIVM_POLYGONALTOTRISETS =
    1235033;                                          // p1 KxSDSTriangles*, p2 uint8_t** marks, args int32_t*
constexpr uint32_t KxSUBDIVM_RENDERPATCHES = 1235057; // p1 callback, args user data -> 1/0

constexpr uint32_t KxSUBDIVM_FACESCHANGEDFROMOUTSIDE = 1235037; // after writing faces directly -> 0
constexpr uint32_t KxSUBDIVM_REGISTERNOTIFY = 1235115;          // p1 target, p2 event mask, args method -> 1
constexpr uint32_t KxSUBDIVM_UNREGISTERNOTIFY = 1235116;        // args target -> 1
constexpr uint32_t KxSUBDIVM_NOTIFY = 1235117;                  // p1 event kind, args event argument -> 1

// ---- attributes ----
constexpr uint32_t KxSUBDIVA_PointCount = 1235500;
constexpr uint32_t KxSUBDIVA_Points = 1235501;
constexpr uint32_t KxSUBDIVA_FaceCount = 1235502;
constexpr uint32_t KxSUBDIVA_Faces = 1235503; // KxSDSFace*, 48 bytes each
constexpr uint32_t KxSUBDIVA_Type = 1235504;
constexpr uint32_t KxSUBDIVA_SelectResolution = 1235505;
constexpr uint32_t KxSUBDIVA_SelectedFaces = 1235506;
constexpr uint32_t KxSUBDIVA_SelectedEdges = 1235507;
constexpr uint32_t KxSUBDIVA_SelectedVertices = 1235508;
constexpr uint32_t KxSUBDIVA_EdgeCount = 1235509;
constexpr uint32_t KxSUBDIVA_UVCoords = 1235510;
constexpr uint32_t KxSUBDIVA_Quality = 1235511;
constexpr uint32_t KxSUBDIVA_HiddenFaces = 1235515;
constexpr uint32_t KxSUBDIVA_TriangleBuffer = 1235516; // KxTrisetFace* for FACETOTRISETS
constexpr uint32_t KxSUBDIVA_CurrentUVName = 1235518;
constexpr uint32_t KxSUBDIVA_WrapU = 1235519;
constexpr uint32_t KxSUBDIVA_WrapV = 1235520;
constexpr uint32_t KxSUBDIVA_UVMin = 1235521;
constexpr uint32_t KxSUBDIVA_UVMax = 1235522;
constexpr uint32_t KxSUBDIVA_HiddenVertices = 1235523;
constexpr uint32_t KxSUBDIVA_SmoothVertices = 1235527;
constexpr uint32_t KxSUBDIVA_Weights = 1235533;
constexpr uint32_t KxSUBDIVA_FloatSize = 1235534;
constexpr uint32_t KxSUBDIVA_ColorSize = 1235535;
constexpr uint32_t KxSUBDIVA_PointwiseColor = 1235536;
constexpr uint32_t KxSUBDIVA_PointwiseTransparency = 1235537;
constexpr uint32_t KxSUBDIVA_PointwiseReflection = 1235538;
constexpr uint32_t KxSUBDIVA_PointwiseAlpha = 1235539;
constexpr uint32_t KxSUBDIVA_PointwiseFade = 1235540;
constexpr uint32_t KxSUBDIVA_PointwiseIllumination = 1235541;
constexpr uint32_t KxSUBDIVA_PointwiseMatSpaceCoords = 1235542;
constexpr uint32_t KxSUBDIVA_PointwiseOpticalThickness = 1235543;
constexpr uint32_t KxSUBDIVA_PointwiseScope = 1235544;
constexpr uint32_t KxSUBDIVA_PointwiseVolumeSampling = 1235545;
constexpr uint32_t KxSUBDIVA_InterpolateBoundary = 1235546;
constexpr uint32_t KxSUBDIVA_VertexSharpness = 1235547;
constexpr uint32_t KxSUBDIVA_HasRoundings = 1235548;
constexpr uint32_t KxSUBDIVA_CurrentFaceMaterialName = 1235550;
constexpr uint32_t KxSUBDIVA_ChannelList = 1235551;
constexpr uint32_t KxSUBDIVA_PointwiseUVCoords = 1235553;
constexpr uint32_t KxSUBDIVA_UVPairs = 1235554;
constexpr uint32_t KxSUBDIVA_SelectedFaceVertices = 1235555;
constexpr uint32_t KxSUBDIVA_SelectFaceVertices = 1235556;
constexpr uint32_t KxSUBDIVA_VertexUVsInFaceMode = 1235557;
constexpr uint32_t KxSUBDIVA_HiddenUVFaces = 1235558;
constexpr uint32_t KxSUBDIVA_TriangleCorners = 1235559; // int32_t* corner triples for FACETOTRISETS
constexpr uint32_t KxSUBDIVA_FaceMaterialUV = 1235560;  // + k, k = 0 to 19: indexed by face
constexpr uint32_t KxSUBDIVA_PointsPerFace = 1235580;   // indexed by face
constexpr uint32_t KxSUBDIVA_PhongShade = 1235581;
constexpr uint32_t KxSUBDIVA_MaxDisplacement = 1235582;
constexpr uint32_t KxSUBDIVA_NextFaceId = 1235585;
constexpr uint32_t KxSUBDIVA_NoAutoUVInit = 1235586;
constexpr uint32_t KxSUBDIVA_KeepAllPoints = 1235587;
constexpr uint32_t KxSUBDIVA_MinimizedOutlines = 1235588;
constexpr uint32_t KxSUBDIVCA_TextureEvaluation = 1235589; // class setting "TextureEvaluation"
constexpr uint32_t KxSUBDIVA_MaterialRendering = 1235590;
constexpr uint32_t KxSUBDIVA_ForceTessellation = 1235591;

// Older typed attributes of the time-tag data that stored two settings before version 22.
constexpr uint32_t KxWISUBDIVA_MaterialRendering_ = 1225973319;
constexpr uint32_t KxWISUBDIVA_ForceTessellation_ = 1225973320;
