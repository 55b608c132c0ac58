// The trace-box message of the bounding-box pass: for each object identifier below count, the box
// of the points where camera rays hit the object closer than distance.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxTraceBox {
    KxVECTOR min;
    KxVECTOR max;
    int32_t valid; // non-zero once the box holds a point
};

struct KxTraceBoxMessage {
    uint32_t count;
    double distance;
    KxTraceBox* boxes;
};

// A message of count entries, every one invalid; null when memory runs out.
KX_API KxTraceBoxMessage* KxAllocTraceBoxMessage(uint32_t count, double distance);
// Releases the entries and the message (not null).
KX_API void KxFreeTraceBoxMessage(KxTraceBoxMessage* msg);
// Widens dst's entries by src's valid ones (a valid entry is copied into an invalid one).
KX_API void KxTraceBoxMerge(KxTraceBoxMessage* dst, const KxTraceBoxMessage* src);
// Maps every valid entry with m: all eight corners are mapped and their bounds taken, so that a
// rotated box still holds every point it held.
KX_API void KxTraceBoxTransform(KxTraceBoxMessage* msg, const KxMATRIX* m);
