// Ids of the ray tracer's render classes (kxraytr).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

#include "kx/kxshadeids.h"

constexpr uint32_t KxCLID_FRLEVEL = 402;       // kxfrlev: render level
constexpr uint32_t KxCLID_VEMPTY = 413;        // empty volume
constexpr uint32_t KxCLID_SCUBICBSPLINE = 440; // "Cubic Mesh Rendering": one bicubic patch
constexpr uint32_t KxCLID_CJORDAN3D = 469;     // builder of compound solids

constexpr uint32_t KxFRLA_Type = 402501;    // render level combination: 0 union, 1 intersection, 2 xor
constexpr uint32_t KxSBS3A_Points = 440500; // sixteen KxVECTOR control points, four rows of four
constexpr uint32_t KxSBS3A_StartU = 440501; // double* parameter start in u
constexpr uint32_t KxSBS3A_StartV = 440502;
constexpr uint32_t KxSBS3A_ExtentU = 440503; // double* parameter extent in u
constexpr uint32_t KxSBS3A_ExtentV = 440504;
constexpr uint32_t KxSBS3A_DataCaching = 440511;
