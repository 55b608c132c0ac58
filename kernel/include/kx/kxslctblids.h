// Ids of the selection protocol (kxslctbl, 74). The class exists for its ids: the classes that
// answer the protocol handle these messages and attributes in their own dispatchers.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_SLCTBL = 74;

constexpr uint32_t KxSLCTBLM_SELECT = 74000;     // args non-zero selects, 0 deselects -> receiver
constexpr uint32_t KxSLCTBLM_ISSELECTED = 74001; // -> 1 when selected, else 0

constexpr uint32_t KxSLCTBLA_Manager = 74500;   // set/get object: manages the receiver's selection
constexpr uint32_t KxSLCTBLA_GroupName = 74501; // set/get char*: the receiver's selection group

// Registers class 74 once; 1 on success (also when already registered), 0 on failure.
KX_API int32_t KxRegisterSlctblClass(KxApp* app);
