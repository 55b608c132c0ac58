// Records of the keyframer class (kxkeyfr2, 221), shared by its files and the time-tag registration.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// One slot per choreography, same index.
struct KxKeyframeChorSlot {
    double time;        // the choreography's current global time
    uint16_t slotFlags; // bit 0 time override, bit 1 the input is a method
    int16_t inputSub;   // -1 none
    int32_t inputTag;   // input attribute or (bit 1) input method
    int32_t inputIndex; // -1 none
    void* inputObj;     // cache, never owned
    int32_t inputBeginMth;
    int32_t inputEndMth;
};

// One animated attribute of the user object.
struct KxKeyframeTagRecord {
    KxNode node;
    uint32_t tag;
    int32_t type;
    int32_t angleType;
    int32_t numVals;
    int32_t objectCount;
    int32_t index; // -1 plain attribute
    int32_t arraySkip;
    KxList constraints; // one constraint object per choreography, referenced
    void* baseObject;   // owned
    uint16_t baseLevel; // 0xFFFF invalid
    uint16_t tagFlags;
    int64_t pendingValue;
};

// Instance data of kxkeyfr2, after the choreography class's.
struct KxKeyframeData {
    void* userObject;              // not owned
    KxKeyframeChorSlot* chorSlots; // chorCount slots, allocated on first use
    void** chorObjects;            // chorCount entries or null; owned
    int32_t chorCount;
    KxList animatedAttrs; // KxKeyframeTagRecord
    int32_t evalDepth;
};

// (tag record, constraint object) pair of an evaluation; a pair of two nulls ends the table.
struct KxKeyframePair {
    KxKeyframeTagRecord* record;
    void* object;
};

// Registers the choreography, constraint and keyframer classes once; shared by both registrations.
int32_t kfrRegisterClasses(KxApp* app);
