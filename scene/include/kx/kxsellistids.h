// Ids of the selection list (kxsellis, 66) and its iterator (79).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_SELECTLIST = 66;
constexpr uint32_t KxCLID_SELECTLISTITERATOR = 79;

// ---- selection list methods ----
constexpr uint32_t KxSLIM_INSERT = 66000;        // args object -> list, 0 for null or no memory
constexpr uint32_t KxSLIM_REMOVE = 66001;        // args object -> list, 0 for null
constexpr uint32_t KxSLIM_CLEAR = 66002;         // -> list
constexpr uint32_t KxSLIM_LOCKEXCLUSIVE = 66003; // -> list
constexpr uint32_t KxSLIM_LOCKSHARED = 66004;    // -> list
constexpr uint32_t KxSLIM_RELEASE = 66005; // reports a change made under the lock, then releases -> list

// ---- selection list attributes ----
constexpr uint32_t KxSLIA_List = 66500;  // G KxList* of the entries
constexpr uint32_t KxSLIA_Count = 66501; // G int32
constexpr uint32_t KxSLIA_Array = 66502; // indexed G object (KxRM_GETINDEXED and attribute paths)

// ---- iterator ----
constexpr uint32_t KxSLITM_NEXT = 78000;       // -> iterator
constexpr uint32_t KxSLITM_CURRENT = 78001;    // -> the current entry's object or null
constexpr uint32_t KxSLITM_FIRST = 78002;      // -> iterator
constexpr uint32_t KxSLITA_SelectList = 78500; // C the selection list to walk, required

// One entry of KxSLIA_List.
struct KxSelectListEntry {
    KxNode node;
    void* object; // not referenced
};

// Registers both classes (and the model class) once; 1 on success, 0 on failure.
KX_API int32_t KxRegisterSelectlistClass(KxApp* app);
