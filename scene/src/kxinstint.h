// Parts of the instance class kept in two source files: the instance record and the point edits.
#pragma once

#include <cstdint>

#include "kx/kxinstids.h"
#include "kx/kxtypes.h"

// The point edits of an instance and the working copy they apply to.
struct KxMovedPoints {
    void* workingCopy; // one reference held; named "copy"
    KxMovedPoint* entries;
    int32_t count;
    int32_t capacity;
    int32_t chainFlag; // the last flattening went through an instance or a key-frame object
};

struct KxInstanceData {
    int32_t sourceId;
    uint8_t flags; // KxINSTF_ bits
    int16_t depth; // forwarded requests running, guarded by the class lock
    int16_t matrixNesting;
    KxMovedPoints* moved;
    void* cached; // the source found by its id, one reference held
};

constexpr uint8_t KxINSTF_NOTARGETMATRIX = 0x01;
constexpr uint8_t KxINSTF_LOOP = 0x04;
constexpr uint8_t KxINSTF_RENDERINSTANCE = 0x08;
constexpr uint8_t KxINSTF_UPDATING = 0x40; // transient: an update runs (never stored)

// Raises or lowers the recursion depth under the class lock.
void KxInstDepth(KxInstanceData* d, int32_t delta);
// The underlying source, resolved and loop-checked; null when there is none.
void* KxInstOrigSource(KxClass* cl, void* obj, KxInstanceData* d);
// The source without a loop check, resolved when missing.
void* KxInstResolve(KxClass* cl, void* obj, KxInstanceData* d);

// Point edits: rebuilding the working copy (answers the cached source, null without one), releasing the
// record, copying it into another instance, transforms through the working copy, the selected point,
// setting the count and the entries.
void* KxInstRebuild(KxClass* cl, void* obj, KxInstanceData* d);
void KxInstReleaseMoved(KxInstanceData* d);
// Gives dst a record like src's (working copy copied); false when memory ran out.
bool KxInstCopyMoved(KxInstanceData* dst, const KxInstanceData* src, bool replaceEntries);
int64_t KxInstTransform(KxClass* cl, void* obj, KxInstanceData* d, int64_t p1, int64_t p2, KxMsgArgs args);
void KxInstSelectedPoint(KxClass* cl, void* obj, KxInstanceData* d, KxMovedPoint* p);
void KxInstSetMovedCount(KxInstanceData* d, int32_t n);
// Copies count entries into an existing record; true when something was copied.
bool KxInstSetMovedEntries(KxInstanceData* d, const KxMovedPoint* from);
