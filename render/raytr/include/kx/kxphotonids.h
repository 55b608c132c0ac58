// Ids of the photon map (kxphoton) and the photon-map light (kxfrphmap).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

// ---- kxfrphmap: a render light read from a stored photon map ----
constexpr uint32_t KxCLID_FRPHMAP = 2931;            // superclass kxfrls (455)
constexpr uint32_t KxFRPHMAPA_Photons = 2931500;     // C: KxPhoton records of a balanced map; G: the map's
constexpr uint32_t KxFRPHMAPA_Count = 2931501;       // C: number of records; G: the map's count
constexpr uint32_t KxFRPHMAPA_MaxPhotons = 2931502;  // C/S: uint32 N, default 50
constexpr uint32_t KxFRPHMAPA_MaxDistance = 2931503; // C/S: double*, copied, default 1e12
constexpr uint32_t KxFRPHMAPA_Scale = 2931504;       // C/S: double*, copied, default 1e-5
constexpr uint32_t KxFRPHMAPA_Nearest = 2931505;     // C/S: boolean, nearest mode
constexpr uint32_t KxFRPHMAPA_NearCount = 2931506;   // C/S: low 8 bits kept, default 5
constexpr uint32_t KxFRPHMAPA_NearArea = 2931507;    // C/S: boolean

// ---- kxphoton: the photon map ----
constexpr uint32_t KxCLID_PHOTON = 2941;               // superclass the root class
constexpr uint32_t KxPHOTONM_BALANCE = 2941000;        // p1 worker budget (0: processors) -> 1, 0 no memory
constexpr uint32_t KxPHOTONM_BALANCESEGMENT = 2941001; // p1 output records, p2 candidates, args segment
constexpr uint32_t KxPHOTONM_PRECOMPUTE = 2941002;     // p1 first, p2 last (0: the last), args tags
constexpr uint32_t KxPHOTONM_SETPHOTON = 2941003;      // p1 index, p2 double[3] power, args double[6]
constexpr uint32_t KxPHOTONM_LOCATE = 2941004;         // p1 KxVECTOR* position, p2 KxVECTOR* direction
constexpr uint32_t KxPHOTONM_LOCATEPOINTS = 2941005;   // p1 KxVECTOR* position, args tags -> found
constexpr uint32_t KxPHOTONM_IRRADIANCE = 2941006;     // p1 double[3] out, p2 double[6] query, args tags
constexpr uint32_t KxPHOTONM_MERGE = 2941007;          // p1 first source, p2 last source, args tags
constexpr uint32_t KxPHOTONM_AREASPREAD = 2941008;     // args double* out -> args
constexpr uint32_t KxPHOTONM_VORONOIAREAS = 2941009;   // p1 first, p2 last, args tags -> 1, 0 stopped
constexpr uint32_t KxPHOTONM_ESTIMATERADIUS = 2941010; // p1 wanted count, args double* out -> 1
constexpr uint32_t KxPHOTONM_RADIUSPART = 2941011;     // p1 first, p2 last, args KxPhotonRadiusPart*
constexpr uint32_t KxPHOTONM_PHOTONAREAS = 2941012;    // p1 parts (0: processors), p2 neighbours k
constexpr uint32_t KxPHOTONM_AREASPART = 2941013;      // p1 first, p2 last, args KxPhotonAreaPart*
constexpr uint32_t KxPHOTONA_Photons = 2941500;        // C: records copied; S: block base; G: photon 1
constexpr uint32_t KxPHOTONA_Count = 2941501;          // C/S/G uint32
constexpr uint32_t KxPHOTONA_MaxPhotons = 2941502;     // uint32 N of a search or estimate
constexpr uint32_t KxPHOTONA_NearCount = 2941503;      // uint32 M of the estimate's disc term
constexpr uint32_t KxPHOTONA_MaxDistance = 2941504;    // double*: search radius
constexpr uint32_t KxPHOTONA_Scale = 2941505;          // double*: factor of precomputed irradiance
constexpr uint32_t KxPHOTONA_Results = 2941506;        // keys, float triples or destination records
constexpr uint32_t KxPHOTONA_Progress = 2941507;       // progress object
constexpr uint32_t KxPHOTONA_NearArea = 2941508;       // boolean: disc term in the estimate's area
