// Parts of the level class kept in several source files.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// Instance data of a level, after the primitive's.
struct KxLevelData {
    KxList children; // one reference held on each
    KxList* siblingDependents;
    uint16_t flags; // KxLEVF_* bits
    int8_t booleanType;
};

constexpr uint16_t KxLEVF_SIMULATE = 0x1;
constexpr uint16_t KxLEVF_ANIMATING = 0x2;
constexpr uint16_t KxLEVF_PASSINGMATRIX = 0x8;
constexpr uint16_t KxLEVF_NOANDWIRE = 0x10;
constexpr uint16_t KxLEVF_UPDATEQUEUED = 0x20;
constexpr uint16_t KxLEVF_HIDDEN = 0x40;

// Drop to level, targets, idle-time updates and the messages passed to every child; handled is set
// when the method is one of them.
int64_t KxLevelOpsMessage(KxClass* cl, void* obj, KxLevelData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled);
// Queues the idle-time update of a mapping level (type 3) once.
void KxLevelQueueDeferred(void* obj, KxLevelData* d);
// Attributes a level derives from its children (sizes, mass, charge, centre of gravity, volume flag,
// default object space); false when the tag is not one of them. result receives the item when the
// level reports it as not held.
bool KxLevelDerivedGet(KxClass* cl, void* obj, KxLevelData* d, KxTagItem* item, int64_t* result);
// Descriptor lists, tag names and descriptors by name of a level and its children; handled as above.
int64_t KxLevelDescrMessage(KxClass* cl, void* obj, KxLevelData* d, uint32_t method, int64_t p1, int64_t p2,
                            KxMsgArgs args, bool* handled);
// The level's section of an object record (KxRM_WRITE, KxRM_READ with KxRA_FileObject).
int64_t KxLevelWrite(KxClass* cl, void* obj, KxLevelData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxLevelRead(KxClass* cl, void* obj, KxLevelData* d, int64_t p1, int64_t p2, KxMsgArgs args);
// Frees the chunks of children the level could not make (the level is deleted).
void KxLevelFreeKept(KxClass* cl, void* obj);
// The kept-children block is the level's own: a copy or an assignment that took the source's pointer
// along gets the given block back (null: none). Take removes the level's block before an assignment.
void* KxLevelKeptTake(KxClass* cl, void* obj);
void KxLevelKeptNotShared(KxClass* cl, void* obj, void* own);
