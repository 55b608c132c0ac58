// Ids of the particle renderers: render-side items drawn by the scan-line system into its z-buffer and
// by post processing onto the finished image.
#pragma once

#include <cstdint>

#include "kx/kxfrengids.h"

// ---- kxfrpart (702), the family's base ----
constexpr uint32_t KxFRPAM_EVALUATE = 702001;            // p1 render context, args ray sample -> object
constexpr uint32_t KxFRPAM_EVALUATEHIT = 702002;         // args ray sample of a z-buffer hit -> object
constexpr uint32_t KxFRPACM_SETCONTEXTDATASIZE = 702005; // class; args byte count (value) -> 0
constexpr uint32_t KxFRPAA_RenderClasses = 702500;       // C/G zero-terminated int32 class ids

// ---- kxfrpa1d (701): point particles ----
constexpr uint32_t KxFP1DA_Points = 701500;       // C KxVECTOR[Count]
constexpr uint32_t KxFP1DA_Count = 701501;        // C/S/G int32
constexpr uint32_t KxFP1DA_RenderUV = 701502;     // C/S int32 flag
constexpr uint32_t KxFP1DA_ConstantSize = 701503; // C/S double*
constexpr uint32_t KxFP1DA_SizeArray = 701504;    // C double[Count]

// ---- kxfrpa2d (743): line particles ----
constexpr uint32_t KxFP2DA_Points1 = 743500;   // C KxVECTOR[Count], first ends
constexpr uint32_t KxFP2DA_Points2 = 743501;   // C KxVECTOR[Count], second ends
constexpr uint32_t KxFP2DA_Count = 743502;     // C/S/G int32
constexpr uint32_t KxFP2DA_RenderUV = 743503;  // C/S int32 flag
constexpr uint32_t KxFP2DA_Diameter1 = 743504; // C/S double*
constexpr uint32_t KxFP2DA_Diameter2 = 743505; // C/S double*
constexpr uint32_t KxFP2DA_D1Array = 743506;   // C double[Count]
constexpr uint32_t KxFP2DA_D2Array = 743507;   // C double[Count]

// ---- kxfrpa3d (749): oriented particles ----
constexpr uint32_t KxFP3DA_Points = 749500; // C KxVECTOR[4 x Count]: position, then three axis tips
constexpr uint32_t KxFP3DA_Count = 749501;  // C/S int32 particles; G the stored point count

// ---- kxfrpaim (736): a grid mapped onto the image ----
constexpr uint32_t KxFPIMA_Points = 736500; // C KxVECTOR[Width x Height], row after row
constexpr uint32_t KxFPIMA_Width = 736501;  // C/S int32
constexpr uint32_t KxFPIMA_Height = 736502; // C/S int32

// ---- kxfrpacu (751): NURBS curves drawn as strokes ----
constexpr uint32_t KxFPCUA_Points = 751500;          // C KxVECTOR4[Width x Height], curve after curve
constexpr uint32_t KxFPCUA_Knots = 751501;           // C double[Height x K]
constexpr uint32_t KxFPCUA_Width = 751502;           // C int32 control points per curve
constexpr uint32_t KxFPCUA_Height = 751503;          // C/S int32 curves
constexpr uint32_t KxFPCUA_Order = 751504;           // C int32 (low byte): degree + 1
constexpr uint32_t KxFPCUA_Closed = 751505;          // C int32 (low byte) flag
constexpr uint32_t KxFPCUA_RenderUV = 751506;        // C/S int32 (low byte) flag
constexpr uint32_t KxFPCUA_Diameter1 = 751507;       // C/S double*
constexpr uint32_t KxFPCUA_Diameter2 = 751508;       // C/S double*
constexpr uint32_t KxFPCUA_D1Array = 751509;         // C double[Height]
constexpr uint32_t KxFPCUA_D2Array = 751510;         // C double[Height]
constexpr uint32_t KxFPCUA_Quality = 751511;         // C/S int32 steps per knot span
constexpr uint32_t KxFPCUA_Min = 751512;             // C/S double*
constexpr uint32_t KxFPCUA_Max = 751513;             // C/S double*
constexpr uint32_t KxFPCUA_DiameterChannel = 751514; // C/S const char*
