// Ids of the primitive's parameter-space mapping and lattice maps, and of the lattice, simulation and
// point-normal-UVW constraint classes. Numbers are fixed forever; never reuse a retired one.
#pragma once

#include <cstdint>

#include "kx/kxprimids.h"

// ---- primitive (140): mapping points to parameters ----
constexpr uint32_t KxPRIMM_BEGINFASTEVALUATE = 140023;    // args as PREPAREEVALUATEOPT -> context or 0
constexpr uint32_t KxPRIMM_COMPUTEPARAMCOORDS = 140060;   // args double per grid point -> object or 0
constexpr uint32_t KxPRIMM_ENDFASTEVALUATE = 140063;      // args context
constexpr uint32_t KxPRIMM_FASTEVALUATE = 140064;         // p1 parameters, p2 context, args KxVECTOR*
constexpr uint32_t KxPRIMM_BEGINMAPTOPARAMSPACE = 140089; // args extended flag -> KxInverseMapGrid* or 0
constexpr uint32_t KxPRIMM_ENDMAPTOPARAMSPACE = 140090;   // args grid or 0 -> 1
constexpr uint32_t KxPRIMM_MAPTOPARAMSPACEFAST = 140091;  // p1 point, p2 grid, args KxVECTOR* -> 1
constexpr uint32_t KxPRIMA_CountW = 140522;               // G int32 grid points along W
constexpr uint32_t KxPRIMA_ComplexityW = 140532;          // G int32
constexpr uint32_t KxPRIMA_ParamCoords = 140539;          // variable attribute, three doubles per point

// ---- primitive (140): lattice maps ----
constexpr uint32_t KxPRIMM_MAPOBJFROMMULTILATTICETOABSSPACE = 140022;         // args KxINTUITIVE* or 0 -> 1/0
constexpr uint32_t KxPRIMM_TRANSFORMLATTICE = 140082;                         // args KxTRANSFORM* -> 0
constexpr uint32_t KxPRIMM_MAPLOOKATPOINTFROMMULTILATTICETOABSSPACE = 140096; // -> object, 1 without maps
constexpr uint32_t KxPRIMM_SETMAPWEIGHTONSELECTED = 140097; // p1 double*, args lattice -> 1/0
constexpr uint32_t KxPRIMM_MAPTOOBJECTSPACEEX = 140098;     // p1 lattice, args tags -> 1/0
constexpr uint32_t KxPRIMM_ISMAPPED = 140104;               // args transform bits -> 1|2|4, 0
constexpr uint32_t KxPRIMM_ENUMLATTICEOBJS = 140108;        // args tags Hook, HookData
constexpr uint32_t KxPRIMM_MAPSELECTEDPOINTSFROMMULTILATTICETOABSSPACE = 140119; // args accumulators -> 1/0
constexpr uint32_t KxPRIMM_COMMITMULTIMAPTOABSSPACE = 140121;                    // args accumulators -> 1/0
constexpr uint32_t KxPRIMM_REMOVELATTICEMAPS = 140132; // p1 3 selected only, p2 lattice id, args lattice
constexpr uint32_t KxPRIMM_BEGINMULTIMAPTOABSSPACE = 140138; // p1 attribute, p2 index, args int32* size
constexpr uint32_t KxPRIMM_ATTACHTOLATTICE = 140178;         // p1 lattice, p2 KxCOORDSYS*, args tags -> 1/0
constexpr uint32_t KxPRIMM_UPDATELATTICECOORDSBYINDEX = 140187;  // args point index -> maps updated
constexpr uint32_t KxPRIMM_UPDATESELECTEDLATTICECOORDS = 140188; // -> 1
constexpr uint32_t KxPRIMM_PREPLATTICECOORDSFORANIM = 140189;    // -> matrix maps prepared
constexpr uint32_t KxPRIMM_FREEMULTIMAP = 140207;                // p1 size, args accumulators -> 1
constexpr uint32_t KxPRIMM_COPYLATTICETAGGED = 140229;           // p1 tag, p2 lattice id, args new id -> 1/0
constexpr uint32_t KxPRIMA_MapFlags = 140782;                    // map tag, int32 (5)
constexpr uint32_t KxPRIMA_MapTarget = 140783;                   // map tag, int32 (1)
constexpr uint32_t KxPRIMVA_PointwiseMap = 140558; // + map index: four doubles per captured vector

// ---- primitive (140): per-point normals and UVWs ----
constexpr uint32_t KxPRIMM_GETPOINTNORMALS = 140203;  // -> KxVECTOR per point or 0
constexpr uint32_t KxPRIMM_GETPOINTUVWS = 140204;     // -> KxVECTOR per point or 0
constexpr uint32_t KxPRIMM_FREEPOINTNORMALS = 140205; // args the array
constexpr uint32_t KxPRIMM_FREEPOINTUVWS = 140206;    // args the array

// ---- constraint classes ----
constexpr uint32_t KxCLID_ACPNUVW = 2316;        // kxacpnuvw: hands normals and UVWs to a key method
constexpr uint32_t KxCLID_ACLATTIC = 2322;       // kxaclattic: mapped objects follow their lattices
constexpr uint32_t KxCLID_ACSIMUL = 2332;        // kxacsimul: velocity, spin, elasticity, rigidity
constexpr uint32_t KxACSIMULA_Offsets = 2332500; // CS KxVECTOR* Count offsets
constexpr uint32_t KxACSIMULA_RotationMatrix = 0x4D23981D; // 'M' 2332701, in the object's store
