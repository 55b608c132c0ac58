// Render-side converters and surfaces the analytic shapes hand themselves to, registered ahead of their
// own issues (as shells that keep their tags' range and pass every other message to the superclass).
#pragma once

#include <cstdint>
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "kx/kxtypes.h"

struct KxApp;

// ---- classes ----
constexpr uint32_t KxCLID_VHALFSPACE = 417;    // kxvhalfs, half-space volume, superclass 400
constexpr uint32_t KxCLID_CRECTANGLE = 451;    // kxcrect, superclass 761
constexpr uint32_t KxCLID_CEXTPS = 499;        // kxcextps, extruded polygon surface, superclass 761
constexpr uint32_t KxCLID_CSPHERE = 716;       // kxcspher, analytic ellipsoid, superclass 761
constexpr uint32_t KxCLID_CDISK = 765;         // kxcdisk, superclass 761
constexpr uint32_t KxCLID_CCYLINDER = 766;     // kxccyl, superclass 761
constexpr uint32_t KxCLID_CPOLYGON = 767;      // kxcpoly, superclass 761
constexpr uint32_t KxCLID_CCONE = 772;         // kxccone, superclass 761
constexpr uint32_t KxCLID_CHYPERBOL = 777;     // kxchyp, superclass 761
constexpr uint32_t KxCLID_CPOLYMID = 1529;     // kxcpmid, superclass 761
constexpr uint32_t KxCLID_CROUNDEDCUBE = 2699; // kxcrcube, superclass 761
constexpr uint32_t KxCLID_CCUBE = 2922;        // kxccube, superclass 761

// ---- creation tags (vectors and doubles by address) ----
constexpr uint32_t KxCCUBEA_P = 2922500; // corner
constexpr uint32_t KxCCUBEA_A = 2922501; // edge vectors
constexpr uint32_t KxCCUBEA_B = 2922502;
constexpr uint32_t KxCCUBEA_C = 2922503;
constexpr uint32_t KxCCUBEA_OpenBottom = 2922504; // int32
constexpr uint32_t KxCCUBEA_OpenTop = 2922505;    // int32
constexpr uint32_t KxCCUBEA_Volume = 2922506;     // int32
constexpr uint32_t KxCCUBEA_Infinite = 2922507;   // int32
constexpr uint32_t KxCRCUBEA_P = 2699500;
constexpr uint32_t KxCRCUBEA_A = 2699501;
constexpr uint32_t KxCRCUBEA_B = 2699502;
constexpr uint32_t KxCRCUBEA_C = 2699503;
constexpr uint32_t KxCRCUBEA_Radius = 2699504;     // double*
constexpr uint32_t KxCRCUBEA_OpenBottom = 2699505; // int32
constexpr uint32_t KxCRCUBEA_OpenTop = 2699506;    // int32
constexpr uint32_t KxCRCUBEA_Volume = 2699507;     // int32
constexpr uint32_t KxCRCUBEA_Infinite = 2699508;   // int32
constexpr uint32_t KxCRECA_P = 451500;
constexpr uint32_t KxCRECA_A = 451501;
constexpr uint32_t KxCRECA_B = 451502;
constexpr uint32_t KxCPMA_Points = 1529500;   // KxVECTOR array
constexpr uint32_t KxCPMA_Count = 1529501;    // int32
constexpr uint32_t KxCPMA_Top = 1529502;      // KxVECTOR*
constexpr uint32_t KxCPMA_Infinite = 1529503; // int32
constexpr uint32_t KxCPMA_NoBase = 1529504;   // int32
constexpr uint32_t KxCPMA_Volume = 1529505;   // int32
constexpr uint32_t KxCPOLYA_Points = 767500;   // KxVECTOR array, absolute space
constexpr uint32_t KxCPOLYA_Count = 767501;    // int32
constexpr uint32_t KxCPOLYA_Normal = 767502;   // KxVECTOR*, optional
constexpr uint32_t KxCPOLYA_OneSided = 767503; // int32, 0 two-sided
constexpr uint32_t KxCEXTPSA_Points = 499500;    // KxVECTOR array, the base polygon
constexpr uint32_t KxCEXTPSA_Count = 499501;     // int32
constexpr uint32_t KxCEXTPSA_Direction = 499502; // KxVECTOR*, extrusion vector
constexpr uint32_t KxCEXTPSA_Infinite = 499503;  // int32
constexpr uint32_t KxCEXTPSA_BottomCap = 499504; // int32
constexpr uint32_t KxCEXTPSA_TopCap = 499505;    // int32
constexpr uint32_t KxCEXTPSA_Volume = 499506;    // int32
constexpr uint32_t KxCSPHA_Center = 716500;
constexpr uint32_t KxCSPHA_A = 716501;
constexpr uint32_t KxCSPHA_B = 716502;
constexpr uint32_t KxCSPHA_C = 716503;
constexpr uint32_t KxCSPHA_Volume = 716504;  // int32
constexpr uint32_t KxCSPHA_Surface = 716505; // int32
constexpr uint32_t KxCSPHA_As = 716506;      // double*
constexpr uint32_t KxCSPHA_Ae = 716507;      // double*
constexpr uint32_t KxCSPHA_P1 = 716508;
constexpr uint32_t KxCSPHA_N1 = 716509;
constexpr uint32_t KxCSPHA_U1 = 716510;
constexpr uint32_t KxCSPHA_P2 = 716511;
constexpr uint32_t KxCSPHA_N2 = 716512;
constexpr uint32_t KxCSPHA_U2 = 716513;
constexpr uint32_t KxCSPHA_NoCut = 716514;      // int32
constexpr uint32_t KxCSPHA_Uncovered1 = 716515; // int32
constexpr uint32_t KxCSPHA_Uncovered2 = 716516; // int32
constexpr uint32_t KxCSPHA_Sector = 716517;     // int32
constexpr uint32_t KxCDISKA_Center = 765500;    // centre
constexpr uint32_t KxCDISKA_A = 765501;         // axis vectors
constexpr uint32_t KxCDISKA_B = 765502;
constexpr uint32_t KxCDISKA_Start = 765503;    // sector start vector
constexpr uint32_t KxCDISKA_End = 765504;      // sector end vector
constexpr uint32_t KxCDISKA_Normal = 765505;   // unit normal
constexpr uint32_t KxCDISKA_OneSided = 765506; // int32
constexpr uint32_t KxCDISKA_Infinite = 765507; // int32
constexpr uint32_t KxVHSPA_Center = 417500;
constexpr uint32_t KxVHSPA_Direction = 417501;
// Cylinder, cone (a cut cone through the apex) and hyperboloid: centre, axes, sector angles, two planes.
constexpr uint32_t KxCCYLA_Center = 766500;
constexpr uint32_t KxCCYLA_A = 766501;
constexpr uint32_t KxCCYLA_B = 766502;
constexpr uint32_t KxCCYLA_C = 766503;
constexpr uint32_t KxCCYLA_As = 766504; // double*
constexpr uint32_t KxCCYLA_Ae = 766505; // double*
constexpr uint32_t KxCCYLA_P1 = 766506;
constexpr uint32_t KxCCYLA_N1 = 766507;
constexpr uint32_t KxCCYLA_U1 = 766508;     // second direction lying in end plane 1
constexpr uint32_t KxCCYLA_M1 = KxCCYLA_U1; // the scene shapes' name
constexpr uint32_t KxCCYLA_P2 = 766509;
constexpr uint32_t KxCCYLA_N2 = 766510;
constexpr uint32_t KxCCYLA_U2 = 766511;         // second direction lying in end plane 2
constexpr uint32_t KxCCYLA_M2 = KxCCYLA_U2;     // the scene shapes' name
constexpr uint32_t KxCCYLA_Volume = 766512;     // int32
constexpr uint32_t KxCCYLA_Surface = 766513;    // int32
constexpr uint32_t KxCCYLA_Infinite = 766514;   // int32
constexpr uint32_t KxCCYLA_Uncovered1 = 766515; // int32
constexpr uint32_t KxCCYLA_Uncovered2 = 766516; // int32
constexpr uint32_t KxCCYLA_Sector = 766517;     // int32
constexpr uint32_t KxCCONEA_Center = 772500;
constexpr uint32_t KxCCONEA_A = 772501;
constexpr uint32_t KxCCONEA_B = 772502;
constexpr uint32_t KxCCONEA_C = 772503;
constexpr uint32_t KxCCONEA_As = 772504; // double*
constexpr uint32_t KxCCONEA_Ae = 772505; // double*
constexpr uint32_t KxCCONEA_P1 = 772506;
constexpr uint32_t KxCCONEA_N1 = 772507;
constexpr uint32_t KxCCONEA_U1 = 772508;      // second direction lying in end plane 1
constexpr uint32_t KxCCONEA_M1 = KxCCONEA_U1; // the scene shapes' name
constexpr uint32_t KxCCONEA_P2 = 772509;
constexpr uint32_t KxCCONEA_N2 = 772510;
constexpr uint32_t KxCCONEA_U2 = 772511;         // second direction lying in end plane 2
constexpr uint32_t KxCCONEA_M2 = KxCCONEA_U2;    // the scene shapes' name
constexpr uint32_t KxCCONEA_Volume = 772512;     // int32
constexpr uint32_t KxCCONEA_Surface = 772513;    // int32
constexpr uint32_t KxCCONEA_Infinite = 772514;   // int32
constexpr uint32_t KxCCONEA_Uncovered1 = 772515; // int32
constexpr uint32_t KxCCONEA_Uncovered2 = 772516; // int32
constexpr uint32_t KxCCONEA_Sector = 772517;     // int32
constexpr uint32_t KxCHYPA_Center = 777500;
constexpr uint32_t KxCHYPA_A = 777501;
constexpr uint32_t KxCHYPA_B = 777502;
constexpr uint32_t KxCHYPA_C = 777503;
constexpr uint32_t KxCHYPA_As = 777504; // double*
constexpr uint32_t KxCHYPA_Ae = 777505; // double*
constexpr uint32_t KxCHYPA_P1 = 777506;
constexpr uint32_t KxCHYPA_N1 = 777507;
constexpr uint32_t KxCHYPA_U1 = 777508;     // second direction lying in end plane 1
constexpr uint32_t KxCHYPA_M1 = KxCHYPA_U1; // the scene shapes' name
constexpr uint32_t KxCHYPA_P2 = 777509;
constexpr uint32_t KxCHYPA_N2 = 777510;
constexpr uint32_t KxCHYPA_U2 = 777511;         // second direction lying in end plane 2
constexpr uint32_t KxCHYPA_M2 = KxCHYPA_U2;     // the scene shapes' name
constexpr uint32_t KxCHYPA_Volume = 777512;     // int32
constexpr uint32_t KxCHYPA_Surface = 777513;    // int32
constexpr uint32_t KxCHYPA_Infinite = 777514;   // int32
constexpr uint32_t KxCHYPA_Uncovered1 = 777515; // int32
constexpr uint32_t KxCHYPA_Uncovered2 = 777516; // int32
constexpr uint32_t KxCHYPA_Sector = 777517;     // int32

KX_API int32_t KxRegisterVolumeHalfspaceClass(KxApp* app);
KX_API int32_t KxRegisterCRectangleClass(KxApp* app);
KX_API int32_t KxRegisterCExtrudedPolygonSurfaceClass(KxApp* app);
KX_API int32_t KxRegisterCSphereClass(KxApp* app);
KX_API int32_t KxRegisterCDiskClass(KxApp* app);
KX_API int32_t KxRegisterCCylinderClass(KxApp* app);
KX_API int32_t KxRegisterCPolygonClass(KxApp* app);
KX_API int32_t KxRegisterCConeClass(KxApp* app);
KX_API int32_t KxRegisterCHyperbolClass(KxApp* app);
KX_API int32_t KxRegisterCPolymidClass(KxApp* app);
KX_API int32_t KxRegisterCRoundedCubeClass(KxApp* app);
KX_API int32_t KxRegisterCCubeClass(KxApp* app);
