// Ids of the inverse-kinematics level (kxaik, 110): a level that drives skeleton joints towards
// evaluated target points at every time step. Numbers are fixed.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_AINVERSEKINEMATICS = 110;

constexpr uint32_t KxAIKM_UPDATETARGETS = 110000; // -> object
constexpr uint32_t KxAIKM_EVALIKTARGET = 110001;  // p1 KxAikTarget*, p2 KxVECTOR* parameter, args KxVECTOR*
                                                 // out (absolute) -> joint method, below 0 no target
constexpr uint32_t KxAIKM_ADDTARGETS = 110002;               // args tags Targets, IkPointCount -> 1/0
constexpr uint32_t KxAIKM_RECONNECT = 110003;                // p1 old object, args new IK level -> object
constexpr uint32_t KxAIKM_DETACH = 110004;                   // args object -> object
constexpr uint32_t KxAIKM_REMOVEMULTIPLEREFERENCES = 110005; // -> 1

constexpr uint32_t KxAIKA_Targets = 110500;      // S KxAikTarget* to copy / G the records
constexpr uint32_t KxAIKA_IkPointCount = 110501; // S/G int32 record count
constexpr uint32_t KxAIKA_Displacement = 110502; // indexed KxVECTOR: set absolute direction, get level space
constexpr uint32_t KxAIKA_EnableDisplacement = 110503; // S/G bool

constexpr uint32_t KxAIKF_UPDATING = 0x1;
constexpr uint32_t KxAIKF_REMEASURING = 0x2;
constexpr uint32_t KxAIKF_ENABLEDISPLACEMENT = 0x4;
