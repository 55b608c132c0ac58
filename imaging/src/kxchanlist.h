// The channel list that the raw image file and the raw image socket keep: records and the routines
// both use to find, remove and describe channels (internal).
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxDtChannel {
    int32_t number;
    uint32_t classId;
    int32_t type;
    char* name; // own copy, or null
    int32_t subCount;
    int32_t pixelSize;
    int32_t normValue;
    int32_t elementSize;
    int64_t offset; // where the file keeps the channel's rows
    uint8_t isSigned;
};

// Index of the channel with this key, or -1.
int32_t kxChanFindKey(const KxDtChannel* channels, uint32_t count, int32_t number, uint32_t classId);
// Index of the channel with this name, or -1 (also for a null name).
int32_t kxChanFindName(const KxDtChannel* channels, uint32_t count, const char* name);
// The selected channel, or null.
KxDtChannel* kxChanCurrent(KxDtChannel* channels, uint32_t count, int32_t current);
// Removes one channel (the last takes its place) and keeps the selection; 0 for a bad index or no memory.
int64_t kxChanRemove(KxDtChannel*& channels, uint32_t& count, int32_t& current, int32_t index);
// Sends each channel's key and description to target's method (p1 the target, args the method).
int64_t kxChanDescribe(const KxDtChannel* channels, uint32_t count, int64_t p1, KxMsgArgs args);

// Answers the channel set's list attributes (class ids, numbers, names) into the caller's array for
// any channel record with classId, number and name; false for another tag.
template <class C> bool kxChanListGet(const C* channels, uint32_t count, uint32_t tag, int64_t address) {
    void* a = reinterpret_cast<void*>(address);
    switch (tag) {
    case KxCHSETA_ClassIds:
        for (uint32_t i = 0; a && i < count; i++)
            static_cast<uint32_t*>(a)[i] = channels[i].classId;
        return true;
    case KxCHSETA_Numbers:
        for (uint32_t i = 0; a && i < count; i++)
            static_cast<int32_t*>(a)[i] = channels[i].number;
        return true;
    case KxCHSETA_Names:
        for (uint32_t i = 0; a && i < count; i++)
            static_cast<char**>(a)[i] = channels[i].name;
        return true;
    default: return false;
    }
}
