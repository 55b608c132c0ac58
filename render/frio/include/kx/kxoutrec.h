// Records of the output lists: channel nodes, bindings, ray nodes and raw channel entries.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// A node of an output's ray or image channel list; node.name is the channel name.
struct KxOutputChannelNode {
    KxNode node;
    char* subName; // "" for a channel of fewer than 2 sub-channels
    uint32_t clid; // ray channel list only
    int32_t subCount;
};

// One image sub-channel fed by one ray sub-channel; every string is owned by the binding.
struct KxOutputBinding {
    KxNode node;
    char* imgName;
    char* imgSubName;
    char* rayName;
    char* raySubName;
    uint32_t rayClid;
};

// A ray channel that outputs need, with its storage; node.name is the ray channel name.
struct KxRayNode {
    KxNode node;
    uint32_t clid;
    int32_t storageType; // 0: not decided
    int32_t normValue;
    uint8_t isSigned; // 255: not decided
};

// An enabled channel of raw output settings; node.name is the channel name.
struct KxRawChannelEntry {
    KxNode node;
    uint32_t clid;
    int32_t id;     // KxOUTPA_ChannelId, unique within the list
    int32_t number; // tells channels of one class apart in the datatype
    int32_t subCount;
    int32_t storageType; // 0: not decided
    void* externalData;
    int32_t normValue; // 0: not decided
    int8_t isSigned;   // -1: not decided
    uint8_t flags;
};
