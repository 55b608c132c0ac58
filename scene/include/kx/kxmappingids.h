// Ids of the material mappings: the mapping base (kxmaptools, 514), the projection mappings, the cylinder
// and disk mappings, the mesh, cube and default mappings and the atmosphere.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

// ---- mapping base (kxmaptools, "map") ----
constexpr uint32_t KxCLID_MAPPING = 514;
constexpr int32_t KxMAPPING_VERSION = 5; // stored-format version
constexpr uint32_t KxMAPCM_ADDEFFECTBINDING =
    514000;                                      // class msg; p1 source base clid, p2 render base clid -> 1/0
constexpr uint32_t KxMAPM_NOTIFYPARENT = 514001; // queued on the mapping itself -> 1
constexpr uint32_t KxMAPM_SIBLINGCHANGED = 514002; // args sibling (referenced) -> 1
constexpr uint32_t KxMAPA_Name = 514500;           // S char* (copied) / G char* bound name
constexpr uint32_t KxMAPA_GeometryObject = 514501; // S/G object, owned
constexpr uint32_t KxMAPA_SourceBaseClid = 514502; // S/G int32
constexpr uint32_t KxMAPA_Translate = 514503;      // S/G KxVECTOR*
constexpr uint32_t KxMAPA_Scale = 514504;          // S/G KxVECTOR*
constexpr uint32_t KxMAPA_Skew = 514505;           // S/G KxVECTOR*
constexpr uint32_t KxMAPA_Rotate = 514506;         // S/G KxVECTOR*
constexpr uint32_t KxMAPA_FiniteX = 514507;        // S bool / G int32
constexpr uint32_t KxMAPA_FiniteY = 514508;        // S bool / G int32
constexpr uint32_t KxMAPA_FiniteZ = 514509;        // S bool / G int32
constexpr uint32_t KxMAPA_Scope = 514510;          // S/G double*
constexpr uint32_t KxMAPA_FadeX = 514511;          // S/G double*
constexpr uint32_t KxMAPA_FadeY = 514512;          // S/G double*
constexpr uint32_t KxMAPA_FadeZ = 514513;          // S/G double*
constexpr uint32_t KxMAPA_Priority = 514514;       // S/G int32
constexpr uint32_t KxMAPA_MaterialName = 514515;   // S char* (binds to 792) / G char* or null
constexpr uint32_t KxMAPA_EffectName = 514516;     // S char* (binds to 296) / G char* or null

// A material or effect changed (p1 its name or null); also a mapping's own change mark.
constexpr uint32_t KxTTM_MATERIALCHANGED = 70056;

// The material layer, a base class whose effects a mapping binds (with 792 and 296).
constexpr uint32_t KxCLID_MATERIALLAYER = 275;

// ---- parallel mapping (kxparmap, "parallelmap") ----
constexpr uint32_t KxCLID_PARALLELMAPPING = 515;
constexpr int32_t KxPARMAP_VERSION = 1;
constexpr uint32_t KxPARMAPA_P0 = 515500;     // S/G KxVECTOR*, the cube's KxCUBEA_P0
constexpr uint32_t KxPARMAPA_P1 = 515501;     // S/G KxVECTOR*
constexpr uint32_t KxPARMAPA_P2 = 515502;     // S/G KxVECTOR*
constexpr uint32_t KxPARMAPA_P3 = 515503;     // S/G KxVECTOR*
constexpr uint32_t KxPARMAPA_Width = 515504;  // S/G double*
constexpr uint32_t KxPARMAPA_Height = 515505; // S/G double*
constexpr uint32_t KxPARMAPA_Depth = 515506;  // S/G double*
constexpr uint32_t KxPARMAPA_Roll = 515507;   // S bool / G int32, own flag

// ---- pyramid mapping (kxpyrmap, "pyramidmap") ----
constexpr uint32_t KxCLID_PYRAMIDMAPPING = 1557;
constexpr int32_t KxPYRMAP_VERSION = 0;
constexpr uint32_t KxPYRMAPA_P0 = 1557501;     // S/G KxVECTOR*, the pyramid's KxPYRAA_P0
constexpr uint32_t KxPYRMAPA_P1 = 1557502;     // S/G KxVECTOR*
constexpr uint32_t KxPYRMAPA_P2 = 1557503;     // S/G KxVECTOR*
constexpr uint32_t KxPYRMAPA_P3 = 1557504;     // S/G KxVECTOR*
constexpr uint32_t KxPYRMAPA_Width = 1557505;  // S/G double*
constexpr uint32_t KxPYRMAPA_Height = 1557506; // S/G double*
constexpr uint32_t KxPYRMAPA_Depth = 1557507;  // S/G double*

// ---- sphere mapping (kxsphmap, "spheremap") ----
constexpr uint32_t KxCLID_SPHEREMAPPING = 530;
constexpr int32_t KxSPHMAP_VERSION = 2;
constexpr uint32_t KxSPHMAPA_Center = 530500;         // S/G KxVECTOR*, the sphere's KxSPHA_Center
constexpr uint32_t KxSPHMAPA_A = 530501;              // S/G KxVECTOR*
constexpr uint32_t KxSPHMAPA_B = 530502;              // S/G KxVECTOR*
constexpr uint32_t KxSPHMAPA_C = 530503;              // S/G KxVECTOR*
constexpr uint32_t KxSPHMAPA_EnvironmentMap = 530504; // S bool / G int32, own flag bit 0
constexpr uint32_t KxSPHMAPA_LengthA = 530505;        // S/G double*
constexpr uint32_t KxSPHMAPA_LengthB = 530506;        // S/G double*
constexpr uint32_t KxSPHMAPA_LengthC = 530507;        // S/G double*

// ---- cylinder mapping (kxcylmap, "cylindermap") ----
constexpr uint32_t KxCLID_CYLINDERMAPPING = 520;
constexpr int32_t KxCYLMAP_VERSION = 0;
constexpr uint32_t KxCYLMAPA_Center = 520500; // S/G views onto the cylinder's KxCYLA_ attributes
constexpr uint32_t KxCYLMAPA_A = 520501;
constexpr uint32_t KxCYLMAPA_B = 520502;
constexpr uint32_t KxCYLMAPA_C = 520503;
constexpr uint32_t KxCYLMAPA_P1 = 520504;
constexpr uint32_t KxCYLMAPA_N1 = 520505;
constexpr uint32_t KxCYLMAPA_M1 = 520506;
constexpr uint32_t KxCYLMAPA_P2 = 520507;
constexpr uint32_t KxCYLMAPA_N2 = 520508;
constexpr uint32_t KxCYLMAPA_M2 = 520509;
constexpr uint32_t KxCYLMAPA_AS = 520510;
constexpr uint32_t KxCYLMAPA_AE = 520511;
constexpr uint32_t KxCYLMAPA_AS3D = 520512;
constexpr uint32_t KxCYLMAPA_AE3D = 520513;
constexpr uint32_t KxCYLMAPA_Infinite = 520514;
constexpr uint32_t KxCYLMAPA_Uncovered1 = 520515;
constexpr uint32_t KxCYLMAPA_Uncovered2 = 520516;
constexpr uint32_t KxCYLMAPA_Sector = 520517;
constexpr uint32_t KxCYLMAPA_Len = 520518;
constexpr uint32_t KxCYLMAPA_ALen = 520519;
constexpr uint32_t KxCYLMAPA_BLen = 520520;
constexpr uint32_t KxCYLMAPA_Angle = 520521;

// ---- disk mapping (kxdskmap, "diskmap") ----
constexpr uint32_t KxCLID_DISKMAPPING = 524;
constexpr int32_t KxDSKMAP_VERSION = 1;
constexpr uint32_t KxDSKMAPA_Center = 524500; // S/G views onto the cylinder's KxCYLA_ attributes
constexpr uint32_t KxDSKMAPA_A = 524501;
constexpr uint32_t KxDSKMAPA_B = 524502;
constexpr uint32_t KxDSKMAPA_C = 524503;
constexpr uint32_t KxDSKMAPA_P1 = 524504;
constexpr uint32_t KxDSKMAPA_M1 = 524505;
constexpr uint32_t KxDSKMAPA_N1 = 524506;
constexpr uint32_t KxDSKMAPA_P2 = 524507;
constexpr uint32_t KxDSKMAPA_M2 = 524508;
constexpr uint32_t KxDSKMAPA_N2 = 524509;
constexpr uint32_t KxDSKMAPA_AS = 524510;
constexpr uint32_t KxDSKMAPA_AE = 524511;
constexpr uint32_t KxDSKMAPA_AS3D = 524512;
constexpr uint32_t KxDSKMAPA_AE3D = 524513;
constexpr uint32_t KxDSKMAPA_Infinite = 524514;   // not handled: goes to the mapping base
constexpr uint32_t KxDSKMAPA_Uncovered1 = 524515; // not handled
constexpr uint32_t KxDSKMAPA_Uncovered2 = 524516; // not handled
constexpr uint32_t KxDSKMAPA_Sector = 524517;
constexpr uint32_t KxDSKMAPA_Len = 524518;
constexpr uint32_t KxDSKMAPA_ALen = 524519;
constexpr uint32_t KxDSKMAPA_BLen = 524520;
constexpr uint32_t KxDSKMAPA_Angle = 524521;

// ---- mesh mapping (kxmesmap, "meshmap") ----
constexpr uint32_t KxCLID_MESHMAPPING = 276;
constexpr int32_t KxMESMAP_VERSION = 0;

// ---- cube mapping (kxcubmap, "cubemap") ----
constexpr uint32_t KxCLID_CUBEMAPPING = 808;
constexpr int32_t KxCUBMAP_VERSION = 1;
constexpr uint32_t KxCUBMAPA_P0 = 808500;             // S/G KxVECTOR*, the cube's KxCUBEA_P0
constexpr uint32_t KxCUBMAPA_P1 = 808501;             // S/G KxVECTOR*
constexpr uint32_t KxCUBMAPA_P2 = 808502;             // S/G KxVECTOR*
constexpr uint32_t KxCUBMAPA_P3 = 808503;             // S/G KxVECTOR*
constexpr uint32_t KxCUBMAPA_MatFront = 808504;       // S char* (copied) / G char*
constexpr uint32_t KxCUBMAPA_MatBack = 808505;        // S char* (copied) / G char*
constexpr uint32_t KxCUBMAPA_MatTop = 808506;         // S char* (copied) / G char*
constexpr uint32_t KxCUBMAPA_MatBottom = 808507;      // S char* (copied) / G char*
constexpr uint32_t KxCUBMAPA_MatLeft = 808508;        // S char* (copied) / G char*
constexpr uint32_t KxCUBMAPA_MatRight = 808509;       // S char* (copied) / G char*
constexpr uint32_t KxCUBMAPA_EnvironmentMap = 808510; // S bool / G int32: projection 1
constexpr uint32_t KxCUBMAPA_Width = 808511;          // S/G double*
constexpr uint32_t KxCUBMAPA_Height = 808512;         // S/G double*
constexpr uint32_t KxCUBMAPA_Depth = 808513;          // S/G double*
constexpr uint32_t KxCUBMAPA_Projection = 808514;     // S/G int32: 0 volumetric, 1 environment, 2 normal

// ---- default mapping (kxdefmap, "defaultmap") ----
constexpr uint32_t KxCLID_DEFAULTMAPPING = 815;
constexpr int32_t KxDEFMAP_VERSION = 3;
constexpr uint32_t KxDEFMAPA_Type = 815500;    // S/G int32 (16 bits kept): 0 surface .. 4 channel
constexpr uint32_t KxDEFMAPA_Channel = 815501; // S char* (copied) / G char*

// ---- atmosphere (kxatmosph, "atmosphere") ----
constexpr uint32_t KxCLID_ATMOSPHERE = 1647;
constexpr int32_t KxATMOSPH_VERSION = 0;
