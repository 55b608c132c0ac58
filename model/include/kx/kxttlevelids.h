// Ids of the time-tag level (kxttlevel, 2821) and the choreography level (kxchorlev, 2323).
// Numbers are fixed forever; never reuse a retired one.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// ---- time-tag level: a time-tagged folder of time-tagged children ----
constexpr uint32_t KxCLID_TTLEVEL = 2821;
constexpr int32_t KxTTLEVEL_VERSION = 4;

constexpr uint32_t KxTTLEVM_ADDTAIL = 2821000;        // args child -> 1
constexpr uint32_t KxTTLEVM_ADDHEAD = 2821001;        // args child -> 1
constexpr uint32_t KxTTLEVM_REMOVE = 2821002;         // args child -> 1, 0 when it is not a child
constexpr uint32_t KxTTLEVM_ENUMCHILDREN = 2821003;   // not answered by the level
constexpr uint32_t KxTTLEVM_GETSUBBYORDNUM = 2821004; // args ordinal -> child or 0
constexpr uint32_t KxTTLEVM_INSERT = 2821005; // p1 passed on, p2 child to insert after or 0, args child -> 1

constexpr uint32_t KxTTLEVA_Sub = 2821500;      // get KxList*: the children, not to be changed
constexpr uint32_t KxTTLEVA_OrdNum = 2821501;   // named, not answered
constexpr uint32_t KxTTLEVA_SubCount = 2821502; // named, not answered
constexpr uint32_t KxTTLEVA_Children = 2821503; // indexed get: the child at an ordinal; published per child
constexpr uint32_t KxTTLEVA_Open = 2821504;     // create/set/get int32: folder open

// Registers the time-tag class first; 1 on success (also when already registered).
KX_API int32_t KxRegisterTTLevelClass(KxApp* app);

// ---- choreography level: a choreography list that owns a list of children ----
constexpr uint32_t KxCLID_CHORLEVEL = 2323;

constexpr uint32_t KxCHORLEVM_ADDTAIL = 2323000; // args child, owned from then on -> 1
constexpr uint32_t KxCHORLEVA_Sub = 2323500;     // get KxList*: the children

// Needs the choreography class registered; 1 on success (also when already registered).
KX_API int32_t KxRegisterChorLevelClass(KxApp* app);
