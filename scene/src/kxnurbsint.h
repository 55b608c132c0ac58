// The NURBS curve's instance record and what its source files share.
#pragma once

#include <cstdint>

#include "kx/kxmath.h"
#include "kx/kxoops.h"

struct KxNurbsData {
    int32_t count;
    double* knots;
    KxVECTOR4* points;
    int32_t knotCount;
    uint8_t* selection;
    int32_t selectedHandle;
    KxVECTOR4* work;
    double diameter1;
    double diameter2;
    double maxDisplacement;
    double min;
    double max;
    char* diameterChannel;
    uint8_t scanLineQuality;
    uint8_t flags;
    uint8_t order;
    uint8_t requestedOrder;
    uint8_t defaultTool;
    uint8_t parametrization;
};

constexpr uint8_t KxNURBSF_CLOSED = 0x01;
constexpr uint8_t KxNURBSF_PARENTPARAM = 0x02;
constexpr uint8_t KxNURBSF_FREEENDS = 0x04;
constexpr uint8_t KxNURBSF_RAYTRACE = 0x08;
constexpr uint8_t KxNURBSF_SCANLINE = 0x10;
constexpr uint8_t KxNURBSF_POSTPROC = 0x20;
constexpr uint8_t KxNURBSF_DRAWKNOTS = 0x40;

// The largest order the geometry library evaluates.
constexpr int32_t KxNURBS_MAXORDER = 16;

// The record that KxPRIMM_REPARAM hands the collection method: pass 0 appends (value, size) nodes,
// pass 1 replaces the value of node index and advances it.
struct KxNurbsCollectNode {
    KxNode node;
    int64_t value; // the attribute's value array
    int32_t size;  // values per point
    int32_t skip;  // left alone (more than four values per point)
    double* fresh; // the values for the new point count
};
struct KxNurbsCollection {
    KxList list;
    int32_t pass;
    int32_t index;
};

// The record of a curve object; null when obj is not a curve (class 130 or a subclass).
KxNurbsData* KxNurbsDataOf(void* obj);
// Knot count of n points of order k: n + k open, n + 2k - 1 closed, 0 without points.
int32_t KxNurbsKnotCount(int32_t n, int32_t k, bool closed);
// Resize to n points of order k: selection dropped, arrays reallocated keeping their values (new ones
// zero). False when an array is missing afterwards.
bool KxNurbsResize(KxNurbsData* d, int32_t n, int32_t k, bool closed);
// The change notification: the wire rebuilt from the points, KxMM_CHANGED naming attr.
void KxNurbsNotify(void* obj, uint32_t attr);
// Knot, order and point-count operations; handled is set when the message was one of them.
int64_t KxNurbsKnotMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled);
// Operations on the whole curve (break, Bezier form, cut, reverse, open, new start, simplify, unify).
int64_t KxNurbsShapeMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            bool* handled);
// Point editing (add, insert, delete, weights, interpolation, pulls, handles).
int64_t KxNurbsEditMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled);
// Frees the arrays and leaves an empty curve.
void KxNurbsFreeArrays(KxNurbsData* d);
// Recomputes the knots from the points by the parametrization rule (custom: keeps them).
void KxNurbsRebuildKnots(KxNurbsData* d);
// Map of a normalised parameter into the used interval [min, max].
double KxNurbsMapParam(const KxNurbsData* d, double u);
inline bool KxNurbsClosed(const KxNurbsData* d) {
    return (d->flags & KxNURBSF_CLOSED) != 0;
}

// Messages of the evaluation and file sources; handled is set when the message was theirs.
int64_t KxNurbsEvalMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled);
int64_t KxNurbsPointMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            bool* handled);
int64_t KxNurbsRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxNurbsWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
