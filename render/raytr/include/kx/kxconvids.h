// Ids of the render classes that turn scene objects into render objects: volumes, converters and
// render lights. Names already given elsewhere (kxrtshellids.h, kxshapeshellids.h, kxfrlsids.h,
// kxfrbaseids.h, kxraytrids.h, kxsurfclassids.h) are not repeated: one name per id.
#pragma once

#include <cstdint>

#include "kx/kxfrbaseids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxtypes.h"

struct KxApp;

// ---- Simple volumes: half-space, slab, exclusive-or of two half-spaces, box ----
constexpr uint32_t KxCLID_VXOR = 445;
constexpr uint32_t KxVSLA_Center = 444500;
constexpr uint32_t KxVSLA_Direction = 444501;
constexpr uint32_t KxVXORA_Center1 = 445500;
constexpr uint32_t KxVXORA_Center2 = 445501;
constexpr uint32_t KxVXORA_Direction1 = 445502;
constexpr uint32_t KxVXORA_Direction2 = 445503;
constexpr uint32_t KxVCUBEA_P = 450500;
constexpr uint32_t KxVCUBEA_X = 450501;
constexpr uint32_t KxVCUBEA_Y = 450502;
constexpr uint32_t KxVCUBEA_Z = 450503;

// ---- Quadric volumes ----
constexpr uint32_t KxVSPHA_Center = 166500;
constexpr uint32_t KxVSPHA_Radius = 166501;
constexpr uint32_t KxVSPHA_RadiusSquared = 166502;
constexpr uint32_t KxVELLA_R = 411500;
constexpr uint32_t KxVELLA_A = 411501;
constexpr uint32_t KxVELLA_Center = 411502;
constexpr uint32_t KxVELL2A_A = 414500;
constexpr uint32_t KxVELL2A_B = 414501;
constexpr uint32_t KxVELL2A_C = 414502;
constexpr uint32_t KxVELL2A_Center = 414503;
constexpr uint32_t KxVCYLA_R = 441500;
constexpr uint32_t KxVCYLA_A = 441501;
constexpr uint32_t KxVCYLA_Center = 441502;
constexpr uint32_t KxVCYLSLA_R = 442500;
constexpr uint32_t KxVCYLSLA_A = 442501;
constexpr uint32_t KxVCYLSLA_Center = 442502;
constexpr uint32_t KxVCYLSLA_Length = 442503;
constexpr uint32_t KxVCYL2A_Center = 443500;
constexpr uint32_t KxVCYL2A_A = 443501;
constexpr uint32_t KxVCYL2A_B = 443502;
constexpr uint32_t KxVCONEA_R = 768500;
constexpr uint32_t KxVCONEA_A = 768501;
constexpr uint32_t KxVCONEA_Center = 768502;
constexpr uint32_t KxVCONEA_D1 = 768503;
constexpr uint32_t KxVCONEA_D2 = 768504;
constexpr uint32_t KxVCONE2A_Center = 769500;
constexpr uint32_t KxVCONE2A_A = 769501;
constexpr uint32_t KxVCONE2A_B = 769502;
constexpr uint32_t KxVCONE2A_C = 769503;
constexpr uint32_t KxVCONE2A_D1 = 769504;
constexpr uint32_t KxVCONE2A_D2 = 769505;
constexpr uint32_t KxVHYPA_Center = 775500;
constexpr uint32_t KxVHYPA_A = 775501;
constexpr uint32_t KxVHYPA_R = 775502;
constexpr uint32_t KxVHYPA_D1 = 775503;
constexpr uint32_t KxVHYPA_D2 = 775504;
constexpr uint32_t KxVHYP2A_Center = 776500;
constexpr uint32_t KxVHYP2A_A = 776501;
constexpr uint32_t KxVHYP2A_B = 776502;
constexpr uint32_t KxVHYP2A_C = 776503;
constexpr uint32_t KxVHYP2A_D1 = 776504;
constexpr uint32_t KxVHYP2A_D2 = 776505;

// ---- Line, polyline, polymid and Jordan volumes ----
constexpr uint32_t KxCLID_VJORDAN3D = 470;
constexpr uint32_t KxCLID_VOLPOLYMID = 1528;
constexpr uint32_t KxVJOR3DA_RayTracer = 470500;
constexpr uint32_t KxVJOR3DA_Atom = 470501;
constexpr uint32_t KxV2LA_Points = 717500;
constexpr uint32_t KxV2LA_Count = 717501;
constexpr uint32_t KxV2LA_Orientation = 717502;
constexpr uint32_t KxV2LA_Normal = 717503;
constexpr uint32_t KxVPLA_Points = 778500;
constexpr uint32_t KxVPLA_Count = 778501;
constexpr uint32_t KxVPLA_Top = 778502;
constexpr uint32_t KxVPLA_Normal = 778503;
constexpr uint32_t KxVPLA_D1 = 778504;
constexpr uint32_t KxVPLA_D2 = 778505;
constexpr uint32_t KxVLA_Points = 779500;
constexpr uint32_t KxVLA_Count = 779501;
constexpr uint32_t KxVLA_Dir = 779502;
constexpr uint32_t KxVPMA_Points = 1528500;
constexpr uint32_t KxVPMA_Count = 1528501;
constexpr uint32_t KxVPMA_Top = 1528502;

// ---- Two-dimensional profile volumes ----
constexpr uint32_t KxV2NA_Points = 119500;
constexpr uint32_t KxV2NA_Count = 119501;
constexpr uint32_t KxV2NA_Subdiv = 119502;
constexpr uint32_t KxV2NA_Order = 119503;
constexpr uint32_t KxV2NA_OptimizeForUnitSquare = 119504;
constexpr uint32_t KxV2NA_Closed = 119505;
constexpr uint32_t KxV2RA_P = 447500;
constexpr uint32_t KxV2RA_A = 447501;
constexpr uint32_t KxV2RA_B = 447502;
constexpr uint32_t KxV2LA_Closed = 717504;
constexpr uint32_t KxV2CBZA_Points = 718500;
constexpr uint32_t KxV2CBZA_Count = 718501;
constexpr uint32_t KxV2CBZA_Subdiv = 718502;
constexpr uint32_t KxV2CBZA_OptimizeForUnitSquare = 718503;
constexpr uint32_t KxV2CBZA_Closed = 718504;

// ---- Planar converters: sector, rectangle, disk ----
constexpr uint32_t KxCSECA_Center = 449500;
constexpr uint32_t KxCSECA_Normal = 449501;
constexpr uint32_t KxCSECA_Start = 449502;
constexpr uint32_t KxCSECA_End = 449503;
constexpr uint32_t KxCRECA_Normal = 451503;
constexpr uint32_t KxCRECA_OneSided = 451504;
constexpr uint32_t KxCRECA_Infinite = 451505;
constexpr uint32_t KxCDISKA_Inverted = 765508;

// ---- Geometry items: balls, segments, ellipsoids, triangles, NURBS meshes ----
constexpr uint32_t KxCBALLA_Centers = 1587500;
constexpr uint32_t KxCBALLA_Count = 1587501;
constexpr uint32_t KxCBALLA_Radius = 1587502;
constexpr uint32_t KxCBALLA_Radii = 1587503;
constexpr uint32_t KxC2PA_Starts = 1588500;
constexpr uint32_t KxC2PA_Ends = 1588501;
constexpr uint32_t KxC2PA_Count = 1588502;
constexpr uint32_t KxC2PA_StartRadius = 1588503;
constexpr uint32_t KxC2PA_EndRadius = 1588504;
constexpr uint32_t KxC2PA_StartRadii = 1588505;
constexpr uint32_t KxC2PA_EndRadii = 1588506;
constexpr uint32_t KxCELLA_Points = 1589500;
constexpr uint32_t KxCELLA_Count = 1589501;
constexpr uint32_t KxCTRIA_Points = 2355500;
constexpr uint32_t KxCTRIA_Normals = 2355501;
constexpr uint32_t KxCTRIA_Indices = 2355502;
constexpr uint32_t KxCTRIA_UVs = 2355503;
constexpr uint32_t KxCTRIA_PointCount = 2355504;
constexpr uint32_t KxCTRIA_TriangleCount = 2355505;
constexpr uint32_t KxCTRIA_Flag = 2355506;
constexpr uint32_t KxCTRIA_MappingValue = 2355507;
constexpr uint32_t KxCNUA_Points = 748500;
constexpr uint32_t KxCNUA_OrderU = 748501;
constexpr uint32_t KxCNUA_OrderV = 748502;
constexpr uint32_t KxCNUA_CountU = 748503;
constexpr uint32_t KxCNUA_CountV = 748504;
constexpr uint32_t KxCNUA_KnotsU = 748505;
constexpr uint32_t KxCNUA_KnotsV = 748506;
constexpr uint32_t KxCNUA_ClosedU = 748507;
constexpr uint32_t KxCNUA_ClosedV = 748508;
constexpr uint32_t KxCNUA_InvertTrims = 748509;
constexpr uint32_t KxCNUA_TrimOperation = 748511;
constexpr uint32_t KxCNUA_Quality = 748512;
constexpr uint32_t KxCNUA_MaxDisplacement = 748513;
constexpr uint32_t KxCNUA_NoPhongCorrection = 748514;

// ---- Trim curve converter ----
constexpr uint32_t KxCTRCUA_Points = 797500;
constexpr uint32_t KxCTRCUA_Order = 797501;
constexpr uint32_t KxCTRCUA_Count = 797502;
constexpr uint32_t KxCTRCUA_Knots = 797503;
constexpr uint32_t KxCTRCUA_Closed = 797504;
constexpr uint32_t KxCTRCUA_Subdiv = 797505;
constexpr uint32_t KxCTRCUA_Invert = 797506;
constexpr uint32_t KxCTRCUA_WrapU = 797507;
constexpr uint32_t KxCTRCUA_WrapV = 797508;

// ---- Render light source (455) ----
constexpr uint32_t KxFRLSM_EVALUATE = 455001;
constexpr uint32_t KxFRLSCM_RESERVEQUERY = 455004;
constexpr uint32_t KxFRLSM_EMITPHOTON = 455005;
constexpr uint32_t KxFRLSM_EVALUATEPHOTON = 455006;
constexpr uint32_t KxFRLSA_Radius = 455504;

// ---- Point, ambient, spot and distant lights ----
constexpr uint32_t KxFRLSPA_Center = 456500;
constexpr uint32_t KxFRLSAA_Center = 459500;
constexpr uint32_t KxFRLSSA_Center = 480500;
constexpr uint32_t KxFRLSSA_Dir = 480501;
constexpr uint32_t KxFRLSSA_Angle = 480502;
constexpr uint32_t KxFRLSSA_SmoothingAngle = 480503;
constexpr uint32_t KxFRLSDA_Dir = 481500;

// ---- Area lights ----
constexpr uint32_t KxFRLS1A_Points = 482500;
constexpr uint32_t KxFRLS1A_Count = 482501;
constexpr uint32_t KxFRLS1A_Sampling = 482502;
constexpr uint32_t KxFRLS2A_Points = 483500;
constexpr uint32_t KxFRLS2A_Columns = 483501;
constexpr uint32_t KxFRLS2A_Rows = 483502;
constexpr uint32_t KxFRLS2A_Sampling = 483503;
constexpr uint32_t KxFRLS3A_Center = 1504500;
constexpr uint32_t KxFRLS3A_Sampling = 1504501;
constexpr uint32_t KxFRLS3A_Size = 1504502;
constexpr uint32_t KxFRLS3A_Dir = 1504503;
constexpr uint32_t KxFRLS3A_Angle = 1504504;
constexpr uint32_t KxFRLS3A_SmoothingAngle = 1504505;
// Registration of the exclusive-or volume (the quadric converters register it); 1 when registered.
KX_API int32_t KxRegisterVxorClass(KxApp* app);

// ---- NURBS curve item (kxcnucur, KxCLID_CNUCURVE): tubes of cubic Bezier segments ----
constexpr uint32_t KxCNUCA_Points = 1578500;      // KxVECTOR4*: Curves x Count control points (x, y, z, w)
constexpr uint32_t KxCNUCA_Knots = 1578501;       // double*: the shared knot vector
constexpr uint32_t KxCNUCA_Count = 1578502;       // long: control points per curve, default 0
constexpr uint32_t KxCNUCA_Curves = 1578503;      // long: default 1
constexpr uint32_t KxCNUCA_Order = 1578504;       // long: default 4 (above 4 used as 4)
constexpr uint32_t KxCNUCA_Closed = 1578505;      // long flag: periodic curves
constexpr uint32_t KxCNUCA_Quality = 1578506;     // long: subdivision depth of the segments, default 2
constexpr uint32_t KxCNUCA_StartRadius = 1578507; // double*: default 0.001
constexpr uint32_t KxCNUCA_EndRadius = 1578508;   // double*: default 0.001
constexpr uint32_t KxCNUCA_StartRadii = 1578509;  // double*: one per curve
constexpr uint32_t KxCNUCA_EndRadii = 1578510;    // double*: one per curve
constexpr uint32_t KxCNUCA_Start = 1578511;       // double*: curve parameter where the tube begins
constexpr uint32_t KxCNUCA_End = 1578512;         // double*: curve parameter where the tube ends
constexpr uint32_t KxCNUCA_Name = 1578513;        // char*: handed to the segments of a displaced tube
constexpr uint32_t KxCNUCA_Up = 1578514;          // KxVECTOR*: reference up vector
constexpr uint32_t KxCNUCA_MaxDisplacement = 1578515; // double*
// ---- Meta mesh item (class 780) and UV-set mapping (class 1576) ----
constexpr uint32_t KxCMEMECM_CONVERTTOPATCHES = 780000; // class: p1 callback, p2 context, args tags
constexpr uint32_t KxCMEMEA_Points = 780500;             // KxVECTOR*: PointCount points
constexpr uint32_t KxCMEMEA_PointCount = 780501;
constexpr uint32_t KxCMEMEA_Edges = 780502;              // KxMetaMeshEdge*: EdgeCount edges
constexpr uint32_t KxCMEMEA_EdgeCount = 780503;
constexpr uint32_t KxCMEMEA_Faces = 780504;              // KxMetaMeshFace*: FaceCount faces
constexpr uint32_t KxCMEMEA_FaceCount = 780505;
constexpr uint32_t KxCMEMEA_Quality = 780506;            // subdivision levels; default 2
constexpr uint32_t KxCMEMEA_RenderMethod = 780507;       // 0 triangles, 1 quads, 2 patches, 3 control faces
constexpr uint32_t KxCMEMEA_Weights = 780508;            // double*: one per point
constexpr uint32_t KxCMEMEA_PointSharpness = 780509;     // uint8_t*: one per point
constexpr uint32_t KxCMEMEA_InterpolateBoundary = 780510;
constexpr uint32_t KxCMEMEA_PhongShade = 780511;
constexpr uint32_t KxCMEMEA_MaxDisplacement = 780512;    // double*
constexpr uint32_t KxCMEMEA_Normals = 780513;            // KxVECTOR*: one per face corner
constexpr uint32_t KxCMEMEA_NormalCount = 780514;
constexpr uint32_t KxCMEMEA_LightFading = 780515;        // double*: Phong correction angle
constexpr uint32_t KxCMEMEA_MinimizedOutlines = 780516;
constexpr uint32_t KxFRMUVA_WrapMask = 1576500;          // bits 0..2: components wrapping with period 1
constexpr uint32_t KxFRMUVA_MaxFaceEdges = 1576501;      // largest corner count of a face; default 4
constexpr uint32_t KxFRMUVA_SetId = 1576502;             // number in "UVSet_%d"; -1 from the address
// Meta mesh item: called with each patch when converting without a renderer; 0 stops the conversion.
typedef int32_t (*KxMetaPatchCallback)(uint32_t clid, void* context, KxTagItem* tags);
