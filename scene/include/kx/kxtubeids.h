// Ids of the tube (kxtube, 647): a level whose spheres are joined by cylinders and cut cones placed
// beside it in its parent level. Numbers are fixed forever.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_TUBE = 647;
constexpr int32_t KxTUBE_VERSION = 2;

constexpr uint32_t KxTUBEM_UPDATETARGETS = 647000;       // rebuilds the connectors -> 1
constexpr uint32_t KxTUBEM_CONNECTSPHERES = 647001;      // p1 sphere, p2 connector or 0, args sphere -> new or 0
constexpr uint32_t KxTUBEM_CONNECTSPHERESSHARP = 647002; // as above
constexpr uint32_t KxTUBEM_CONNECTSPHERESTORUS = 647003; // as above; makes nothing -> 0

constexpr uint32_t KxTUBEA_Type = 647500;      // S/G int32: 0 chain, 1 ring, 2 fan
constexpr uint32_t KxTUBEA_JointType = 647501; // S/G int32: 0 sharp, 1 smooth, 2 torus
constexpr uint32_t KxTUBEA_TargetID = 0x4909E1B0; // 'I' 1225384368: kept by the time-tag layer

// Primitive messages the tube sends or answers (KxPRIMM_ISCHILDDEPENDENT is in kxprimids.h).
constexpr uint32_t KxPRIMM_ISPARENTDEPENDENT = 140126; // -> 1 for classes that follow their parent
constexpr uint32_t KxPRIMM_INSERT = 140148;            // args object or 0 -> handler's answer
constexpr uint32_t KxPRIMM_REMOVE = 140149;            // to a parent, args child -> handler's answer
