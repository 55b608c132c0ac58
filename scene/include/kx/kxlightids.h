// Ids of the scene's light sources: the light source base (kxlights, 301) and the point (kxlsp, 501),
// distant (kxlsd, 505), spot (kxlss, 509) and special (kxlse, 512) lights.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

// ---- light source base kxlights (301), below the level class ----
constexpr uint32_t KxCLID_LIGHTSOURCE = 301;
constexpr int32_t KxLIGHTSOURCE_VERSION = 3; // stored-format version

// args render tags -> 1 arranged or nothing to arrange, 0 failure (the base arranges nothing).
constexpr uint32_t KxLSM_RENDERSHADOWMAPS = 301000;

constexpr uint32_t KxLSA_Intensity = 301500;          // S/G double*; animatable
constexpr uint32_t KxLSA_MaterialSensitive = 301501;  // S/G bool (flag bit 0); animatable
constexpr uint32_t KxLSA_Falloff = 301502;            // S/G int32: 0 none, 1 local, 2 distance, 3 squared
constexpr uint32_t KxLSA_CastShadow = 301503;         // S/G int32: 0 none, 1 ray-traced, 2 shadow maps
constexpr uint32_t KxLSA_HotPoint = 301504;           // G KxVECTOR* of lights with a position
constexpr uint32_t KxLSA_FalloffRadius = 301505;      // S/G double*; G raises a stored value below 1e-8
constexpr uint32_t KxLSA_Material = 301506;           // S/G char* (spot light: the visible cone)
constexpr uint32_t KxLSA_VolumeLighting = 301507;     // S/G bool (flag bit 2); animatable
constexpr uint32_t KxLSA_MapResolution = 301508;      // S/G int32, at least 50 when set
constexpr uint32_t KxLSA_ShadowMapSupported = 301509; // G int32
constexpr uint32_t KxLSA_DiffuseOnly = 301510;        // S/G bool (flag bit 3); animatable
constexpr uint32_t KxLSA_StaticMap = 301511;          // S/G bool (flag bit 4); animatable

// Light flags of the base.
constexpr uint8_t KxLSF_MATERIALSENSITIVE = 0x1;
constexpr uint8_t KxLSF_CASTSHADOWS = 0x2; // only in data of versions 1 and 2
constexpr uint8_t KxLSF_VOLUMELIGHTING = 0x4;
constexpr uint8_t KxLSF_DIFFUSEONLY = 0x8;
constexpr uint8_t KxLSF_STATICMAP = 0x10;

// ---- point light kxlsp (501), "pointlight", below the light source base ----
constexpr uint32_t KxCLID_LIGHTPOINT = 501;
constexpr int32_t KxLIGHTPOINT_VERSION = 4;
constexpr uint32_t KxLSPA_Center = 501500;  // S/G KxVECTOR* absolute; animatable
constexpr uint32_t KxLSPA_Ray = 501501;     // S KxVECTOR*: falloff radius = distance to the centre; G
constexpr uint32_t KxLSPA_Type = 501502;    // S/G int32: 0 point, 1 ambient
constexpr uint32_t KxLSPA_Size = 501503;    // S/G double*, never negative
constexpr uint32_t KxLSPA_Quality = 501504; // S/G int32 (16 bits): samples of the sphere light

// ---- distant light kxlsd (505), "distantlight" ----
constexpr uint32_t KxCLID_DISTANTLIGHT = 505;
constexpr uint32_t KxLSDA_Center = 505500;   // S/G KxVECTOR* from point, absolute
constexpr uint32_t KxLSDA_Ray = 505501;      // S/G KxVECTOR* to point, absolute
constexpr uint32_t KxLSDA_CoordSys = 505502; // S/G KxCOORDSYS*

// ---- spot light kxlss (509), "spotlight" ----
constexpr uint32_t KxCLID_SPOTLIGHT = 509;
constexpr int32_t KxSPOTLIGHT_VERSION = 2;
constexpr uint32_t KxLSSA_Center = 509500;  // S/G KxVECTOR* absolute
constexpr uint32_t KxLSSA_Ray = 509501;     // S/G KxVECTOR* absolute
constexpr uint32_t KxLSSA_A1 = 509502;      // S/G KxVECTOR* edge point of the first cone
constexpr uint32_t KxLSSA_A2 = 509503;      // S/G KxVECTOR* edge point of the second cone
constexpr uint32_t KxLSSA_Angle1 = 509504;  // S/G double*: full opening angle, radians
constexpr uint32_t KxLSSA_Angle2 = 509505;  // S/G double*
constexpr uint32_t KxLSSA_Size = 509506;    // S/G double*, never negative
constexpr uint32_t KxLSSA_Quality = 509507; // S/G int32 (16 bits)

// ---- special light kxlse (512), "genericlight": its children become line and area lights ----
constexpr uint32_t KxCLID_SPECIALLIGHT = 512;
// args tags with KxRA_SenderObject (the child) and KxLSSPEA_RenderTags -> 1, 0 failure.
constexpr uint32_t KxLSSPEM_RENDERCHILD = 512000;
constexpr uint32_t KxLSSPEA_RenderTags = 512500; // tag of KxLSSPEM_RENDERCHILD: the render tags
constexpr uint32_t KxLSSPEA_Quality = 512501;    // S/G int32 (16 bits): sampling of the render lights

// The parallel mapping that a spot light's visible cone creates by class id (its ids, as the cone
// hands them over; the mapping classes keep their own names for them).
constexpr uint32_t KxLSSCONE_MappingClass = 515;     // the parallel mapping
constexpr uint32_t KxLSSCONE_MapName = 514500;       // the bound material name
constexpr uint32_t KxLSSCONE_MapSourceBase = 514502; // the class of what the name binds to
constexpr uint32_t KxLSSCONE_MapP0 = 515500;         // corner and the three edges' ends
constexpr uint32_t KxLSSCONE_MapP1 = 515501;
constexpr uint32_t KxLSSCONE_MapP2 = 515502;
constexpr uint32_t KxLSSCONE_MapP3 = 515503;

// ---- photon map model kxphmap (2930), "photonmap": a light whose points are photons ----
constexpr uint32_t KxCLID_PHOTONMAPMODEL = 2930;
constexpr int32_t KxPHOTONMAPMODEL_VERSION = 3;
constexpr uint32_t KxPHMAPM_BALANCE = 2930000;    // -> 1 balanced, 0 no search structure
constexpr uint32_t KxPHMAPM_ADDPHOTONS = 2930001; // p1 count, args 36-byte records -> 1 (object when none), 0
constexpr uint32_t KxPHMAPM_PREFILTER = 2930002;  // -> 1, 0 failure
constexpr uint32_t KxPHMAPA_Photons = 2930500;  // C: records copied (with KxPRIMA_PointCount); S: copied over
constexpr uint32_t KxPHMAPA_Sampling = 2930501; // S/G int32, 0 becomes 1
constexpr uint32_t KxPHMAPA_Radius = 2930502;   // S/G double*; S selects photons without a local radius
constexpr uint32_t KxPHMAPCA_Stepping = 2930503;      // class attribute int32: every n-th photon drawn
constexpr uint32_t KxPHMAPA_Scale = 2930504;          // S/G double*
constexpr uint32_t KxPHMAPA_Prefiltered = 2930505;    // S/G flag, G 2 or 0
constexpr uint32_t KxPHMAPA_Balanced = 2930506;       // S/G flag
constexpr uint32_t KxPHMAPA_SharpenSamples = 2930507; // S/G int32 1..100 (low 8 bits)
constexpr uint32_t KxPHMAPA_SharpenShadows = 2930508; // S/G flag, G 4 or 0
constexpr uint32_t KxPHMAPA_Stepping = 1227667319;    // typed int attribute kept per object by the time tags
