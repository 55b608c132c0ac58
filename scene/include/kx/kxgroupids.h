// Ids of the group class (kxgroup, 1403): a scene object whose points are points of other objects.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_GROUP = 1403;
constexpr uint32_t KxCLID_TRIMNURBS = 215; // trimmed NURBS surfaces: their points are never pushed or read

constexpr uint32_t KxGROUPM_REPLACETARGET = 1403000; // p1 old object, args new object -> group
constexpr uint32_t KxGROUPM_UPDATETARGETS = 1403001; // pushes the members to their targets -> group, 1 busy
constexpr uint32_t KxGROUPM_INVERTREFERENCES = 1403002; // -> 1, 0 when memory runs out
constexpr uint32_t KxGROUPM_XOR = 1403003;              // p1 another group -> 1, 0 when memory runs out
constexpr uint32_t KxGROUPM_ENUMTARGETPOINTS = 1403004; // args tags Hook, HookData -> 1, 0 when stopped

constexpr uint32_t KxGROUPA_Points = 1403500;     // S KxGroupMember* copied / G KxGroupMember*
constexpr uint32_t KxGROUPA_PointCount = 1403501; // S/G int32 member count

// One member: a point of a target, cached in the group's object space (KxPRIMA_PointSize 40).
struct KxGroupMember {
    KxVECTOR position;
    int32_t pointIndex; // in the target's point array
    uint32_t idAttr;    // attribute that identifies the target (KxTTA_UniqueId)
    int32_t idValue;    // the target's value of it; 0 detached
    int32_t reserved;
};
static_assert(sizeof(KxGroupMember) == 40, "group members are 40-byte records");

// Hook of KxGROUPM_ENUMTARGETPOINTS: non-zero goes on.
typedef int64_t (*KxGroupTargetHook)(void* target, int32_t pointIndex, int64_t data);
// Hook of KxPRIMM_ENUMCONTROLLEDOBJECTS.
typedef int64_t (*KxGroupControlledHook)(void* target, int64_t data);

// Registers the group class once (the primitive class first); 1 on success, 0 on failure.
KX_API int32_t KxRegisterGroupClass(KxApp* app);
