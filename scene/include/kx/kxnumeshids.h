// Ids of the NURBS mesh (kxnumesh, 128) that other classes use before the mesh class itself is built.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_NUMESH = 128;
constexpr uint32_t KxNUMM_REPARAM = 128007;
constexpr uint32_t KxNUMA_CountU = 128501;              // int32
constexpr uint32_t KxNUMA_CountV = 128502;              // int32
constexpr uint32_t KxNUMA_OrderU = 128503;              // int32
constexpr uint32_t KxNUMA_OrderV = 128504;              // int32
constexpr uint32_t KxNUMA_KnotsU = 128505;              // double*
constexpr uint32_t KxNUMA_KnotsV = 128506;              // double*
constexpr uint32_t KxNUMA_Points = 128507;              // weighted points
constexpr uint32_t KxNUMA_Points3 = 128508;             // unweighted points
constexpr uint32_t KxNUMA_KnotCountU = 128509;          // int32
constexpr uint32_t KxNUMA_KnotCountV = 128510;          // int32
constexpr uint32_t KxNUMA_Constructor = 128511;         // constructor record
constexpr uint32_t KxNUMA_ClosedU = 128512;             // bool
constexpr uint32_t KxNUMA_ClosedV = 128513;             // bool
constexpr uint32_t KxNUMA_InParentsParamSpace = 128516; // bool: the points are (u, v) points of the parent
constexpr uint32_t KxNUMA_TrimInvert = 128517;          // bool
