// Shared work of the two curve profile volumes (rational and cubic Bezier trim curves in the unit
// square): segment building, the crossing count with subdivision, copies, tags and the dispatcher.
#pragma once

#include <cstdint>

#include "kx/kxoops.h"

// What tells the two classes apart: ids of their tags, whether points carry weights (4D points with
// an order tag) or are 3D with order 4, and the bits of the subdivision depth kept.
struct KxV2profKind {
    uint32_t clid;
    const char* name;
    uint32_t tagPoints, tagCount, tagSubdiv, tagOrder, tagOptimize, tagClosed;
    bool rational;
    uint32_t subdivMask;
};

int64_t kxV2profDispatch(const KxV2profKind* kind, KxClass* cl, void* obj, uint32_t method, int64_t p1,
                         int64_t p2, KxMsgArgs args);
int32_t kxV2profInstanceSize();
