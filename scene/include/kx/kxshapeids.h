// Ids of the analytic shapes (cube, rectangle, pyramid, sphere ...), all direct subclasses of kxprim.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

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
constexpr uint32_t KxPRIMM_GETFACESPACE = 140025;       // p1 face, p2 space code, args KxCOORDSYS* -> 1/0
constexpr uint32_t KxPRIMM_SETPOINT = 140086;           // p1 index, args KxVECTOR* absolute -> 1/0
constexpr uint32_t KxPRIMM_TANGENTS = 140088;           // p1 space, p2 (u, v), args four KxVECTORs
constexpr uint32_t KxPRIMM_ISMAPPED = 140104;           // -> mask of lattice mappings, 0 none
constexpr uint32_t KxPRIMM_GETFACEPOINTLOOP = 140257;   // p1 face, p2 0, args int32* count -> KxVECTOR* or 0
constexpr uint32_t KxPRIMM_EVALUATELINE = KxPRIMM_EVALUATEROW;      // p1 row/column, p2 KxVECTOR array, args tags
constexpr uint32_t KxPRIMM_NORMALSLINE = KxPRIMM_EVALUATEROWNORMALS; // as above, four KxVECTORs per point
constexpr uint32_t KxPRIMM_TANGENTSLINE = KxPRIMM_TANGENTSROW;      // as above, four KxVECTORs per point
constexpr uint32_t KxPRIMA_IndexU = 140536;             // grid tag, int32
constexpr uint32_t KxPRIMA_EvalUVs = 141003;            // grid tag, double* two per point, filled
constexpr uint32_t KxPRIMA_FaceIndex = 141260;          // handle tag, int32: points of that face only
constexpr uint32_t KxPRIMA_Infinite = 141277;           // G int32, the masked infinite bit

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
