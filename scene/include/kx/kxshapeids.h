// Ids of the analytic shapes (cube, rectangle, pyramid, sphere ...), all direct subclasses of kxprim.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

#include "kx/kxlatticeids.h"
#include "kx/kxprimids.h"

// ---- classes ----
constexpr uint32_t KxCLID_SPHERE = 131;           // kxsphere, "sphere"
constexpr uint32_t KxCLID_RECT = 151;             // kxrect, "rectangle"
constexpr uint32_t KxCLID_CUBE = 152;             // kxcube, "cube"
constexpr uint32_t KxCLID_PYRAMID = 155;          // kxpyrami, "pyramid"
constexpr uint32_t KxCLID_CUTPYRAMID = 156;       // kxcutpyr, "cutpyramid"
constexpr uint32_t KxCLID_ELLIPSE = 159;          // kxellips, "ellipse"
constexpr uint32_t KxCLID_CYLINDER = 172;         // kxcylind, "cylinder"
constexpr uint32_t KxCLID_CONE = 173;             // kxcone, "cone"
constexpr uint32_t KxCLID_CUTCONE = 175;          // kxcutcon, "cutcone"
constexpr uint32_t KxCLID_HYPERBOLOID = 177;      // kxhyperb, "hyperboloid"
constexpr uint32_t KxCLID_ELLIPSOIDSEGMENT = 179; // kxellseg, "ellipsegment"

// ---- primitive messages and tags the shapes answer (class 140) ----
constexpr uint32_t KxPRIMM_GETFACESPACE = 140025;     // p1 face, p2 space code, args KxCOORDSYS* -> 1/0
constexpr uint32_t KxPRIMM_TANGENTS = 140088;         // p1 space, p2 (u, v), args four KxVECTORs
constexpr uint32_t KxPRIMM_RENDERUVMAP = 140133;      // p1 render tags, p2 mapping class or 0, args tags
constexpr uint32_t KxPRIMM_GETFACEPOINTLOOP = 140257; // p1 face, p2 0, args int32* count -> KxVECTOR* or 0
constexpr uint32_t KxPRIMM_EVALUATELINE = KxPRIMM_EVALUATEROW; // p1 row/column, p2 KxVECTOR array, args tags
constexpr uint32_t KxPRIMM_NORMALSLINE = KxPRIMM_EVALUATEROWNORMALS; // as above, four KxVECTORs per point
constexpr uint32_t KxPRIMM_TANGENTSLINE = KxPRIMM_TANGENTSROW;       // as above, four KxVECTORs per point
constexpr uint32_t KxPRIMA_IndexU = 140536;                          // grid tag, int32
constexpr uint32_t KxPRIMA_EvalUVs = 141003;   // grid tag, double* two per point, filled
constexpr uint32_t KxPRIMA_FaceIndex = 141260; // handle tag, int32: points of that face only
constexpr uint32_t KxPRIMA_Infinite = 141277;  // G int32, the masked infinite bit

// Handle kinds (args of the handle messages, last argument of the handle hook).
constexpr int32_t KxHANDLE_POINT = 0;
constexpr int32_t KxHANDLE_FACE = -90;
constexpr int32_t KxHANDLE_ORIGIN = -91;

// ---- cube (152) ----
constexpr int32_t KxCUBE_VERSION = 4;
constexpr uint32_t KxCUBEA_P0 = 152501;         // S/G KxVECTOR* absolute, "Origin"
constexpr uint32_t KxCUBEA_P1 = 152502;         // S/G KxVECTOR* absolute
constexpr uint32_t KxCUBEA_P2 = 152503;         // S/G KxVECTOR* absolute
constexpr uint32_t KxCUBEA_P3 = 152504;         // S/G KxVECTOR* absolute
constexpr uint32_t KxCUBEA_Width = 152505;      // S/G double*, absolute length of P1 - P0
constexpr uint32_t KxCUBEA_Height = 152506;     // S/G double*, absolute length of P2 - P0
constexpr uint32_t KxCUBEA_Depth = 152507;      // S/G double*, absolute length of P3 - P0
constexpr uint32_t KxCUBEA_Infinite = 152508;   // S bool / G int32 masked bit 0x01
constexpr uint32_t KxCUBEA_Uncovered1 = 152509; // S bool / G int32 masked bit 0x02, bottom missing
constexpr uint32_t KxCUBEA_Uncovered2 = 152510; // S bool / G int32 masked bit 0x04, top missing
constexpr uint32_t KxCUBEA_Rounding = 152511;   // S/G double*, negative stored as 0

// ---- rectangle (151) ----
constexpr int32_t KxRECT_VERSION = 1;
constexpr uint32_t KxRECTA_P0 = 151501;       // S/G KxVECTOR* absolute
constexpr uint32_t KxRECTA_P1 = 151502;       // S/G KxVECTOR* absolute
constexpr uint32_t KxRECTA_P2 = 151503;       // S/G KxVECTOR* absolute
constexpr uint32_t KxRECTA_Width = 151504;    // S/G double*, absolute length of P1 - P0
constexpr uint32_t KxRECTA_Height = 151505;   // S/G double*, absolute length of P2 - P0
constexpr uint32_t KxRECTA_Infinite = 151506; // S bool / G int32 masked bit 0x01

// ---- pyramid (155) ----
constexpr int32_t KxPYRAMID_VERSION = 3;
constexpr uint32_t KxPYRAA_P0 = 155501;       // S/G KxVECTOR* absolute, base corner
constexpr uint32_t KxPYRAA_P1 = 155502;       // S/G KxVECTOR* absolute
constexpr uint32_t KxPYRAA_P2 = 155503;       // S/G KxVECTOR* absolute
constexpr uint32_t KxPYRAA_P3 = 155504;       // S/G KxVECTOR* absolute, apex
constexpr uint32_t KxPYRAA_Width = 155505;    // S/G double*, base edge P1 - P0
constexpr uint32_t KxPYRAA_Height = 155506;   // S/G double*, base edge P2 - P0
constexpr uint32_t KxPYRAA_Depth = 155507;    // S/G double*, apex height over the base plane
constexpr uint32_t KxPYRAA_NoFloor = 155508;  // S bool / G int32 masked bit 0x02
constexpr uint32_t KxPYRAA_Infinite = 155509; // S bool / G int32 masked bit 0x01

// ---- cut pyramid (156) ----
constexpr int32_t KxCUTPYRAMID_VERSION = 2;
constexpr uint32_t KxCUTPA_P0 = 156501;         // S/G KxVECTOR* absolute, base corner
constexpr uint32_t KxCUTPA_P1 = 156502;         // S/G KxVECTOR* absolute, end of W1
constexpr uint32_t KxCUTPA_P2 = 156503;         // S/G KxVECTOR* absolute, end of H1
constexpr uint32_t KxCUTPA_P3 = 156504;         // S/G KxVECTOR* absolute, top corner
constexpr uint32_t KxCUTPA_P4 = 156505;         // S/G KxVECTOR* absolute, end of W2
constexpr uint32_t KxCUTPA_P5 = 156506;         // S/G KxVECTOR* absolute, end of H2
constexpr uint32_t KxCUTPA_Uncovered1 = 156507; // S bool / G int32 masked bit 0x01, bottom missing
constexpr uint32_t KxCUTPA_Uncovered2 = 156508; // S bool / G int32 masked bit 0x02, top missing
constexpr uint32_t KxCUTPA_Width1 = 156509;     // S/G double*, absolute length of W1
constexpr uint32_t KxCUTPA_Height1 = 156510;    // S/G double*, absolute length of H1
constexpr uint32_t KxCUTPA_Width2 = 156511;     // S/G double*, absolute length of W2
constexpr uint32_t KxCUTPA_Height2 = 156512;    // S/G double*, absolute length of H2
constexpr uint32_t KxCUTPA_Depth = 156513;      // S/G double*, distance of P3 from the base plane

// ---- ellipse (159) ----
constexpr int32_t KxELLIPSE_VERSION = 3;
constexpr uint32_t KxELLIPSEA_Center = 159501;   // S/G KxVECTOR* absolute point
constexpr uint32_t KxELLIPSEA_A = 159502;        // S/G KxVECTOR* absolute axis vector from the centre
constexpr uint32_t KxELLIPSEA_B = 159503;        // S/G KxVECTOR* absolute axis vector
constexpr uint32_t KxELLIPSEA_AS = 159504;       // S/G double*, sector start angle (radians)
constexpr uint32_t KxELLIPSEA_AE = 159505;       // S/G double*, sector end angle
constexpr uint32_t KxELLIPSEA_AS3D = 159506;     // G KxVECTOR* absolute, start marker from the centre
constexpr uint32_t KxELLIPSEA_AE3D = 159507;     // G KxVECTOR* absolute, end marker from the centre
constexpr uint32_t KxELLIPSEA_ALen = 159508;     // S/G double*, absolute length of A
constexpr uint32_t KxELLIPSEA_BLen = 159509;     // S/G double*, absolute length of B
constexpr uint32_t KxELLIPSEA_Infinite = 159510; // S bool / G int32 masked bit 0x01
constexpr uint32_t KxELLIPSEA_Sector = 159511;   // S bool / G int32 0 or 1
constexpr uint32_t KxELLIPSEA_Unfilled = 159512; // S bool / G int32 0 or 1

// ---- sphere (131): no stored-format version ----
constexpr uint32_t KxSPHM_BYFOCALPOINTS = 131000; // p1, p2 foci, args point on the surface (absolute) -> 1/0
constexpr uint32_t KxSPHA_Center = 131501;        // S/G KxVECTOR* absolute point
constexpr uint32_t KxSPHA_A = 131502;             // S/G KxVECTOR* absolute axis vector from the centre
constexpr uint32_t KxSPHA_B = 131503;             // S/G KxVECTOR* absolute axis vector
constexpr uint32_t KxSPHA_C = 131504;             // S/G KxVECTOR* absolute polar axis vector
constexpr uint32_t KxSPHA_Radius = 131505;        // S double* all three axes / G length of A
constexpr uint32_t KxSPHA_LengthA = 131506;       // S/G double*, absolute length of A
constexpr uint32_t KxSPHA_LengthB = 131507;       // S/G double*
constexpr uint32_t KxSPHA_LengthC = 131508;       // S/G double*

// ---- primitive tags the round shapes answer (class 140) ----
constexpr uint32_t KxPRIMA_DegreeU = 140523;        // G int32
constexpr uint32_t KxPRIMA_DegreeV = 140524;        // G int32
constexpr uint32_t KxPRIMA_InvertTextureV = 141032; // G int32
// ---- cylinder (172) ----
constexpr int32_t KxCYLINDER_VERSION = 3;
constexpr uint32_t KxCYLA_Center = 172500;     // S/G KxVECTOR* absolute point
constexpr uint32_t KxCYLA_A = 172501;          // S/G KxVECTOR* absolute, first section axis from the centre
constexpr uint32_t KxCYLA_B = 172502;          // S/G KxVECTOR* absolute, second section axis
constexpr uint32_t KxCYLA_C = 172503;          // S/G KxVECTOR* absolute, body axis
constexpr uint32_t KxCYLA_P1 = 172504;         // S/G KxVECTOR* absolute point of plane 1
constexpr uint32_t KxCYLA_N1 = 172505;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxCYLA_M1 = 172506;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxCYLA_P2 = 172507;         // S/G KxVECTOR* absolute point of plane 2
constexpr uint32_t KxCYLA_N2 = 172508;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxCYLA_M2 = 172509;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxCYLA_AS = 172510;         // S/G double*, sector start angle
constexpr uint32_t KxCYLA_AE = 172511;         // S/G double*, sector end angle
constexpr uint32_t KxCYLA_AS3D = 172512;       // S/G KxVECTOR* absolute, start handle from the centre
constexpr uint32_t KxCYLA_AE3D = 172513;       // S/G KxVECTOR* absolute, end handle from the centre
constexpr uint32_t KxCYLA_Len = 172514;        // S/G double*, axis length between the planes
constexpr uint32_t KxCYLA_ALen = 172515;       // S/G double*, absolute length of A
constexpr uint32_t KxCYLA_BLen = 172516;       // S/G double*, absolute length of B
constexpr uint32_t KxCYLA_Infinite = 172517;   // S bool / G int32 masked bit 0x01
constexpr uint32_t KxCYLA_Uncovered1 = 172518; // S bool / G int32 masked bit 0x02
constexpr uint32_t KxCYLA_Uncovered2 = 172519; // S bool / G int32 masked bit 0x04
constexpr uint32_t KxCYLA_Sector = 172520;     // S bool / G int32 masked bit 0x08
constexpr uint32_t KxCYLA_Radius = 172521;     // S/G double*, A and B set across the axis
constexpr uint32_t KxCYLA_Angle = 172522;      // S/G double*, AE - AS
// ---- cone (173) ----
constexpr int32_t KxCONE_VERSION = 2;
constexpr uint32_t KxCONEA_Center = 173501;    // S/G KxVECTOR* absolute apex
constexpr uint32_t KxCONEA_A = 173502;         // S/G KxVECTOR* absolute, first section axis
constexpr uint32_t KxCONEA_B = 173503;         // S/G KxVECTOR* absolute, second section axis
constexpr uint32_t KxCONEA_C = 173504;         // S/G KxVECTOR* absolute, cone axis
constexpr uint32_t KxCONEA_P = 173505;         // S/G KxVECTOR* absolute point of the base plane
constexpr uint32_t KxCONEA_N = 173506;         // S/G KxVECTOR* absolute, from P
constexpr uint32_t KxCONEA_M = 173507;         // S/G KxVECTOR* absolute, from P
constexpr uint32_t KxCONEA_AS = 173508;        // S/G double*, sector start angle
constexpr uint32_t KxCONEA_AE = 173509;        // S/G double*, sector end angle
constexpr uint32_t KxCONEA_AS3D = 173510;      // G KxVECTOR* absolute, from the apex
constexpr uint32_t KxCONEA_AE3D = 173511;      // G KxVECTOR* absolute, from the apex
constexpr uint32_t KxCONEA_Infinite = 173512;  // S bool / G int32 masked bit 0x01
constexpr uint32_t KxCONEA_Sector = 173513;    // S bool / G int32 masked bit 0x08
constexpr uint32_t KxCONEA_Uncovered = 173514; // S bool / G int32 masked bit 0x02
constexpr uint32_t KxCONEA_Radius = 173515;    // S/G double*, base radius along A
constexpr uint32_t KxCONEA_Len = 173516;       // S/G double*, height along the axis
constexpr uint32_t KxCONEA_Radius2 = 173517;   // S/G double*, base radius along B
// ---- cut cone (175) ----
constexpr int32_t KxCUTCONE_VERSION = 2;
constexpr uint32_t KxCUTCONEA_Center = 175501;     // S/G KxVECTOR* absolute apex
constexpr uint32_t KxCUTCONEA_A = 175502;          // S/G KxVECTOR* absolute, first section axis
constexpr uint32_t KxCUTCONEA_B = 175503;          // S/G KxVECTOR* absolute, second section axis
constexpr uint32_t KxCUTCONEA_C = 175504;          // S/G KxVECTOR* absolute, cone axis
constexpr uint32_t KxCUTCONEA_P1 = 175505;         // S/G KxVECTOR* absolute point of plane 1
constexpr uint32_t KxCUTCONEA_N1 = 175506;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxCUTCONEA_M1 = 175507;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxCUTCONEA_P2 = 175508;         // S/G KxVECTOR* absolute point of plane 2
constexpr uint32_t KxCUTCONEA_N2 = 175509;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxCUTCONEA_M2 = 175510;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxCUTCONEA_AS = 175511;         // S/G double*, sector start angle
constexpr uint32_t KxCUTCONEA_AE = 175512;         // S/G double*, sector end angle
constexpr uint32_t KxCUTCONEA_AS3D = 175513;       // G KxVECTOR* absolute, from the apex
constexpr uint32_t KxCUTCONEA_AE3D = 175514;       // G KxVECTOR* absolute, from the apex
constexpr uint32_t KxCUTCONEA_Infinite = 175515;   // S bool / G int32 masked bit 0x01
constexpr uint32_t KxCUTCONEA_Sector = 175516;     // S bool / G int32 masked bit 0x08
constexpr uint32_t KxCUTCONEA_Uncovered1 = 175517; // S bool / G int32 masked bit 0x02
constexpr uint32_t KxCUTCONEA_Uncovered2 = 175518; // S bool / G int32 masked bit 0x04
constexpr uint32_t KxCUTCONEA_Len = 175519;        // S/G double*, axis length between the planes
constexpr uint32_t KxCUTCONEA_Radius = 175520;     // S/G double*, plane-1 section along A
constexpr uint32_t KxCUTCONEA_Radius2 = 175521;    // S/G double*, plane-1 section along B
constexpr uint32_t KxCUTCONEA_Radius3 = 175522;    // S/G double*, plane-2 section along A
constexpr uint32_t KxCUTCONEA_Radius4 = 175523;    // S/G double*, plane-2 section along B
// ---- hyperboloid (177) ----
constexpr int32_t KxHYPERBOLOID_VERSION = 2;
constexpr uint32_t KxHYPA_Center = 177501;     // S/G KxVECTOR* absolute centre of the waist
constexpr uint32_t KxHYPA_A = 177502;          // S/G KxVECTOR* absolute, first waist axis
constexpr uint32_t KxHYPA_B = 177503;          // S/G KxVECTOR* absolute, second waist axis
constexpr uint32_t KxHYPA_C = 177504;          // S/G KxVECTOR* absolute, axis vector (widening)
constexpr uint32_t KxHYPA_P1 = 177505;         // S/G KxVECTOR* absolute point of plane 1
constexpr uint32_t KxHYPA_N1 = 177506;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxHYPA_M1 = 177507;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxHYPA_P2 = 177508;         // S/G KxVECTOR* absolute point of plane 2
constexpr uint32_t KxHYPA_N2 = 177509;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxHYPA_M2 = 177510;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxHYPA_AS = 177511;         // S/G double*, sector start angle
constexpr uint32_t KxHYPA_AE = 177512;         // S/G double*, sector end angle
constexpr uint32_t KxHYPA_AS3D = 177513;       // G KxVECTOR* absolute, from the centre
constexpr uint32_t KxHYPA_AE3D = 177514;       // G KxVECTOR* absolute, from the centre
constexpr uint32_t KxHYPA_Infinite = 177515;   // S bool / G int32 masked bit 0x01
constexpr uint32_t KxHYPA_Sector = 177516;     // S bool / G int32 masked bit 0x08
constexpr uint32_t KxHYPA_Uncovered1 = 177517; // S bool / G int32 masked bit 0x02
constexpr uint32_t KxHYPA_Uncovered2 = 177518; // S bool / G int32 masked bit 0x04
constexpr uint32_t KxHYPA_Radius = 177519;     // S/G double*, waist semi-axis along A
constexpr uint32_t KxHYPA_Len = 177520;        // S/G double*, axis length between the planes
constexpr uint32_t KxHYPA_Radius2 = 177521;    // S/G double*, waist semi-axis along B
constexpr uint32_t KxHYPA_Angle1 = 177522;     // S/G double*, asymptote angle along A
constexpr uint32_t KxHYPA_Angle2 = 177523;     // S/G double*, asymptote angle along B
// ---- ellipsoid segment (179) ----
constexpr int32_t KxELLIPSOIDSEGMENT_VERSION = 2;
constexpr uint32_t KxELLSEGA_Center = 179501;     // S/G KxVECTOR* absolute centre
constexpr uint32_t KxELLSEGA_A = 179502;          // S/G KxVECTOR* absolute, first section semi-axis
constexpr uint32_t KxELLSEGA_B = 179503;          // S/G KxVECTOR* absolute, second section semi-axis
constexpr uint32_t KxELLSEGA_C = 179504;          // S/G KxVECTOR* absolute, body semi-axis
constexpr uint32_t KxELLSEGA_P1 = 179505;         // S/G KxVECTOR* absolute point of plane 1
constexpr uint32_t KxELLSEGA_N1 = 179506;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxELLSEGA_M1 = 179507;         // S/G KxVECTOR* absolute, from P1
constexpr uint32_t KxELLSEGA_P2 = 179508;         // S/G KxVECTOR* absolute point of plane 2
constexpr uint32_t KxELLSEGA_N2 = 179509;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxELLSEGA_M2 = 179510;         // S/G KxVECTOR* absolute, from P2
constexpr uint32_t KxELLSEGA_AS = 179511;         // S/G double*, sector start angle
constexpr uint32_t KxELLSEGA_AE = 179512;         // S/G double*, sector end angle
constexpr uint32_t KxELLSEGA_AS3D = 179513;       // G KxVECTOR* absolute, from the centre
constexpr uint32_t KxELLSEGA_AE3D = 179514;       // G KxVECTOR* absolute, from the centre
constexpr uint32_t KxELLSEGA_Len = 179515;        // S/G double*, "Depth": distance of the planes on the axis
constexpr uint32_t KxELLSEGA_Sector = 179516;     // S bool / G int32 masked bit 0x08
constexpr uint32_t KxELLSEGA_Uncovered1 = 179517; // S bool / G int32 masked bit 0x02
constexpr uint32_t KxELLSEGA_Uncovered2 = 179518; // S bool / G int32 masked bit 0x04
constexpr uint32_t KxELLSEGA_Radius = 179519;     // S/G double*, A and B set across the axis
constexpr uint32_t KxELLSEGA_LengthA = 179520;    // S/G double*, absolute length of A
constexpr uint32_t KxELLSEGA_LengthB = 179521;    // S/G double*, absolute length of B
constexpr uint32_t KxELLSEGA_LengthC = 179522;    // S/G double*, absolute length of C
// ---- polygon (1648) ----
constexpr uint32_t KxCLID_POLYGON = 1648;
constexpr int32_t KxPOLYGON_VERSION = 1;
constexpr uint32_t KxPOLYGONA_Points = 1648500;              // C/S KxVECTOR* (count points) / G KxVECTOR** own array
constexpr uint32_t KxPOLYGONA_Count = 1648501;               // C/S/G int32, outline points
constexpr uint32_t KxPOLYGONA_Triangles = 1648502;           // KxPolygonTriangle* output of the triangulation
constexpr uint32_t KxPOLYGONA_HasPointwiseColors = 1648503;  // int32, passed on
constexpr uint32_t KxPOLYGONA_ExtraCount = 1648504;          // C int32, points after the outline
constexpr uint32_t KxPOLYGONCM_TRIANGULATE = 1648000;        // class: p1 base, p2 KxVECTOR*, tags Count, Triangles
constexpr uint32_t KxPOLYGONM_SETPOINTLOCAL = 1648001;       // p1 index, args KxVECTOR* object space -> 1/0
constexpr uint32_t KxPOLYGONM_GETPOINTLOCAL = 1648002;       // p1 index, args KxVECTOR* object space -> 1/0
constexpr uint32_t KxPRIMM_INSERTPOINT = 140033;             // args KxVECTOR* absolute -> 1/0
// ---- polyhedron (1654) ----
constexpr uint32_t KxCLID_POLYHEDRON = 1654;
constexpr int32_t KxPOLYHEDRON_VERSION = 1;
constexpr uint32_t KxPOLYHEDRONA_Extrusion = 1654500;      // C/S/G KxVECTOR* absolute extrusion end point
constexpr uint32_t KxPOLYHEDRONA_ExtrusionDepth = 1654501; // C/S/G double*, absolute length of D
constexpr uint32_t KxPOLYHEDRONA_Infinite = 1654502;       // C/S bool / G int32 masked bit 0x1
constexpr uint32_t KxPOLYHEDRONA_Uncovered1 = 1654503;     // C/S bool / G int32 masked bit 0x2
constexpr uint32_t KxPOLYHEDRONA_Uncovered2 = 1654504;     // C/S bool / G int32 masked bit 0x4
constexpr uint32_t KxPOLYHEDRONM_GETEXTRUSIONPOINT = 1654000; // args KxVECTOR* object space -> 1
// ---- polymid (1658) ----
constexpr uint32_t KxCLID_POLYMID = 1658;
constexpr int32_t KxPOLYMID_VERSION = 1;
constexpr uint32_t KxPOLYMIDA_Apex = 1658500;     // C/S/G KxVECTOR* absolute apex
constexpr uint32_t KxPOLYMIDA_Infinite = 1658501; // C/S bool / G int32 masked bit 0x1
constexpr uint32_t KxPOLYMIDA_NoFloor = 1658502;  // C/S bool / G int32 masked bit 0x2
constexpr uint32_t KxPOLYMIDA_Depth = 1658503;    // C/S/G double*, apex height above the base plane
constexpr uint32_t KxPOLYMIDM_GETAPEX = 1658000;  // args KxVECTOR* object space -> 1
// ---- input plane (1717) ----
constexpr uint32_t KxCLID_INPUTPLANEOBJECT = 1717;
constexpr uint32_t KxIPLANEA_Heading = 1717500;  // S double* / G double, x of KxPRIMA_TotalRotate
constexpr uint32_t KxIPLANEA_Pitching = 1717501; // S double* / G double, y of KxPRIMA_TotalRotate
constexpr uint32_t KxIPLANEA_Banking = 1717502;  // S double* / G double, z of KxPRIMA_TotalRotate
constexpr uint32_t KxIPLANEA_Current = 1717503;  // C/S/G int32, the current mark

// Outline text (kxoutlin, 592): one level of contour curves per character of a text.
constexpr uint32_t KxCLID_OUTLINE = 592;
constexpr int32_t KxOUTLINE_CLASSVERSION = 3; // stored-format version
constexpr uint32_t KxOUTLM_ADDCONTOUR = 592000;
constexpr uint32_t KxOUTLM_REBUILD = 592001;
constexpr uint32_t KxOUTLCM_FONTSPECOK = 592003;
constexpr uint32_t KxOUTLA_FontObj = 592500;
constexpr uint32_t KxOUTLA_Text = 592501;
constexpr uint32_t KxOUTLA_FontName = 592502;
constexpr uint32_t KxOUTLA_Knots = 592503;
constexpr uint32_t KxOUTLA_Order = 592504;
constexpr uint32_t KxOUTLA_Closed = 592505;
constexpr uint32_t KxOUTLA_Points3 = 592506;
constexpr uint32_t KxOUTLA_Count = 592507;
constexpr uint32_t KxOUTLA_UniqueId = 592509;
constexpr uint32_t KxOUTLA_Render = 592510;
constexpr uint32_t KxOUTLA_Thickness = 592511;
constexpr uint32_t KxOUTLA_FontFileName = 592512;
constexpr uint32_t KxOUTLA_TargetID = 1225329277;
constexpr uint32_t KxOUTLF_PENDING = 4;
constexpr uint32_t KxOUTLF_RENDER = 8;
constexpr int32_t KxOUTL_MAXTEXT = 1024; // bytes of a stored text, terminator included
