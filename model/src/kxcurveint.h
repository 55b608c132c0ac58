// Internal record and shared routines of the curve class (kxcurve*.cpp).
#pragma once

#include <cstdint>
#include <type_traits>

#include "kx/kxcurve.h"
#include "kx/kxoops.h"

namespace kxcurv {

constexpr int kSlots = KxCURV_MAXCURVES;

// The curve's instance data.
struct CurveData {
    KxList* lists; // nCurves sub-curve lists of KxCurvePoint
    double maxX, minX, maxY, minY;
    int16_t numPoints;
    int16_t nCurves;
    int16_t type;
    uint8_t prepared;
    uint8_t angleType;
    uint8_t extrapolation;
    uint16_t flags; // bit 0 rotation curve, bit 1 advanced editing
    KxVECTOR4* eval[kSlots];
    double period[kSlots];
    double endSlope[kSlots];
    double startSlope[kSlots];
    double rotStartX, rotEndX;
    double rotStartVal[3], rotEndVal[3];
    double rotStartSlope[3], rotEndSlope[3];
    int32_t evalCount[kSlots];
    double* knots[kSlots];
    int32_t knotCount[kSlots];
    int32_t alsoChangesMth;
    int32_t prepareChangesMth;
    void* alsoChangesObj;
    double newKeyTolerance;
};
static_assert(std::is_trivially_copyable_v<CurveData>, "instance data is copied byte-wise");

constexpr uint16_t kFlagRotation = 1;
constexpr uint16_t kFlagAdvanced = 2;

// ---- point lists ----
inline KxCurvePoint* First(const KxList* l) {
    auto* p = reinterpret_cast<KxCurvePoint*>(l->head);
    return p && p->succ ? p : nullptr;
}
inline KxCurvePoint* Last(const KxList* l) {
    auto* p = reinterpret_cast<KxCurvePoint*>(l->tailpred);
    return p && p->pred ? p : nullptr;
}
inline KxCurvePoint* Next(const KxCurvePoint* p) {
    return p->succ && p->succ->succ ? p->succ : nullptr;
}
inline KxCurvePoint* Prev(const KxCurvePoint* p) {
    return p->pred && p->pred->pred ? p->pred : nullptr;
}
KxCurvePoint* NewPoint(double x, double y, double weight);
void FreePoints(KxList* list);
void InsertAfter(KxList* list, KxCurvePoint* p, KxCurvePoint* after); // after null: at the head

inline double KeySpacing(const CurveData* d) {
    return (d->maxX - d->minX) * d->newKeyTolerance;
}
inline bool SubCurveOk(const CurveData* d, int64_t s) {
    return s >= 0 && s < d->nCurves;
}

// ---- evaluation and preparation ----
double Evaluate(CurveData* d, int s, double x);
// Value of component c of one Bezier segment at x (four Newton or bisection steps).
double BezierValue(const KxVECTOR4* b, double x, int c);
double BezierParam(const KxVECTOR4* b, double x);
bool Prepare(CurveData* d);
// Evaluation array of one slot with exactly count entries; false when out of memory.
bool SizeSlot(CurveData* d, int slot, int32_t count);
bool SizeKnots(CurveData* d, int slot, int32_t count);
void FreeSlots(CurveData* d);
// Smooth Bezier chain from the work array W of n + 2 entries into slot; kinds of the sub-curve's points
// (null: all smooth), kindCount of them.
bool BuildChain(CurveData* d, int slot, const KxVECTOR4* w, int n, const uint8_t* kinds, int kindCount);
// End conditions on W (n + 2 entries, n >= 3).
void EndConditions(const CurveData* d, KxVECTOR4* w, int n);

// ---- evaluation messages (kxcurveeval.cpp) ----
int64_t Transform(void* obj, CurveData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t Derive(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t EvalXYPoints(CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);

// ---- rotation curves ----
bool PrepareRotation(CurveData* d);
bool Rot(CurveData* d, double x, double* angles);
int32_t RotationPolyline(CurveData* d, int s, double* out, int32_t m);

// ---- shape changes ----
void CompleteBezier(CurveData* d, int s);
// Point conversions of a type change; quiet: no messages (creation).
bool ConvertToBezier(void* obj, CurveData* d, bool quiet);
void ConvertFromBezier(void* obj, CurveData* d, bool quiet);
// Preparation of one sub-curve as NURBS or PNURBS (also used by the conversion to Bezier).
bool PrepareNurbsSlot(CurveData* d, int s);
bool PreparePnurbsSlot(CurveData* d, int s);
int CountPoints(const KxList* list);
// Grows the range to hold every point; announces each bound that changed unless quiet.
void Widen(void* obj, CurveData* d, bool quiet);
void Notify(void* obj, uint32_t tag, int64_t value);
void NotifyAll(void* obj);
void PrepareAll(CurveData* d);
void NotifyChanged(void* obj, uint32_t changedMask);
// Default points of a new sub-curve on the diagonal of the range.
void FillDiagonal(CurveData* d, KxList* list);

// ---- messages of the point editor (kxcurveedit.cpp) ----
int64_t AddPointsByType(void* obj, CurveData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t AddPointGeneral(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t AddFirstToEnd(void* obj, CurveData* d, int64_t p1, KxMsgArgs args, bool first);
int64_t UnselectAll(void* obj, CurveData* d, KxMsgArgs args);
int64_t SelectByX(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t SelectRange(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t SelectByIndex(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t SetActive(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t IsActive(CurveData* d, int64_t p1, KxMsgArgs args);
int64_t SelectByList(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t GetPointByX(CurveData* d, KxMsgArgs args, bool next);
int64_t TranslateSelectedX(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t TranslateSelectedXFree(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t SetSelectedX(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t ScalePointsX(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t TransformPointsX(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t SetSelectedY(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t TranslateSelected(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t AlignSelected(void* obj, CurveData* d, KxMsgArgs args);
int64_t Distribute(void* obj, CurveData* d, KxMsgArgs args);
int64_t MirrorY(void* obj, CurveData* d, KxMsgArgs args);
int64_t ShiftToOriginY(void* obj, CurveData* d, KxMsgArgs args);
int64_t FlatLines(void* obj, CurveData* d, KxMsgArgs args);
int64_t Simplify(void* obj, CurveData* d, KxMsgArgs args);
int64_t SetMinMax(KxClass* cl, void* obj, CurveData* d, KxMsgArgs args);
int64_t DeletePoints(void* obj, CurveData* d, KxMsgArgs args, bool all);
int64_t DuplicateSelected(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t SetDerivative(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t SetSelectedType(void* obj, CurveData* d, int64_t p1, KxMsgArgs args);
int64_t GetSelectedType(CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args);
// Mapping of every point from the old range into the current one.
void Rescale(CurveData* d, double oldMinX, double oldMaxX, double oldMinY, double oldMaxY);
// Add(s, x, y, condition, tolerance) -> 1 added or changed.
int Add(CurveData* d, int s, double x, double y, int condition, double tol);

} // namespace kxcurv
