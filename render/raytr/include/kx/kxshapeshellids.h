// Render-side converters and surfaces the analytic shapes hand themselves to, registered ahead of their
// own issues (as shells that keep their tags' range and pass every other message to the superclass).
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// ---- classes ----
constexpr uint32_t KxCLID_SPLANE = 416;         // kxsplane, plane surface, superclass 406
constexpr uint32_t KxCLID_VHALFSPACE = 417;     // kxvhalfs, half-space volume, superclass 400
constexpr uint32_t KxCLID_CRECTANGLE = 451;     // kxcrect, superclass 761
constexpr uint32_t KxCLID_CEXTPS = 499;         // kxcextps, extruded polygon surface, superclass 761
constexpr uint32_t KxCLID_CSPHERE = 716;        // kxcspher, analytic ellipsoid, superclass 761
constexpr uint32_t KxCLID_CDISK = 765;          // kxcdisk, superclass 761
constexpr uint32_t KxCLID_CCYLINDER = 766;      // kxccyl, superclass 761
constexpr uint32_t KxCLID_CPOLYGON = 767;       // kxcpoly, superclass 761
constexpr uint32_t KxCLID_CCONE = 772;          // kxccone, superclass 761
constexpr uint32_t KxCLID_CHYPERBOL = 777;      // kxchyp, superclass 761
constexpr uint32_t KxCLID_CPOLYMID = 1529;      // kxcpmid, superclass 761
constexpr uint32_t KxCLID_CROUNDEDCUBE = 2699;  // kxcrcube, superclass 761
constexpr uint32_t KxCLID_CCUBE = 2922;         // kxccube, superclass 761

// ---- creation tags (vectors and doubles by address) ----
constexpr uint32_t KxCCUBEA_P = 2922500;          // corner
constexpr uint32_t KxCCUBEA_A = 2922501;          // edge vectors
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
constexpr uint32_t KxSPLANEA_Center = 416500;
constexpr uint32_t KxSPLANEA_Normal = 416501;
constexpr uint32_t KxSPLANEA_Onesided = 416502; // int32
constexpr uint32_t KxSURFA_Radius = 406500;     // double*
constexpr uint32_t KxVHSPA_Center = 417500;
constexpr uint32_t KxVHSPA_Direction = 417501;

// One row of the shape converters' table: id, name, superclass.
struct KxShapeShellRow {
    uint32_t clid;
    const char* name;
    uint32_t super;
};
KX_API const KxShapeShellRow* KxShapeShellRows(int32_t* count);

KX_API int32_t KxRegisterSurfacePlaneClass(KxApp* app);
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
