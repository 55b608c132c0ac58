// kxd: the geometry library - parameter distributions, knot vectors, NURBS and Bezier curves and
// meshes, lines, bounds and a stroke font.
//
// Conventions that hold for every routine below:
// - Control points are KxVECTOR4 (x, y, z, w) with x, y, z NOT multiplied by the weight w
//   ("rational form"). Rational routines work on (x·w, y·w, z·w, w) internally and hand back the
//   rational form. When a weight among the points used is 0 (value channels that leave the fourth
//   slot empty), the four components are treated as plain values instead.
// - order = degree + 1, 1 <= order <= 16. An open curve needs count >= order.
// - A knot vector holds count + order doubles (open) or count + 2·order - 1 (closed, periodic).
//   The domain runs from knots[order - 1] to knots[count] (open) or knots[count + order - 1]
//   (closed). A closed curve repeats its points: the effective point j is points[j mod count], and
//   its knot intervals repeat with period count (knots[i + count + 1] - knots[i + count] =
//   knots[i + 1] - knots[i]).
// - Span (interval) i is the knot index with knots[i] <= t < knots[i + 1]; valid spans are
//   order - 1 .. count - 1 (open) and order - 1 .. count + order - 2 (closed).
// - Global parameters run over [0, 1] and map linearly onto the domain; local ones are knot values.
// - Meshes store points row after row: point (iu, iv) is points[iv·countU + iu].
// - A point stride counts KxVECTOR4 slots (1 = consecutive points); a value stride counts doubles.
// - Arrays handed out are allocated with KxAllocMem; the caller frees them with KxFreeMem.
// - Errors (null arrays, bad counts or orders, failed allocations) are reported through Kx_Error
//   with the position "kxd" and give the result 0.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// ---- parameter distributions ----

// Parameter of grid line index of count on a closed perimeter of parts - 1 equal sides: lines fall
// on every corner k / (parts - 1) · range when count >= parts; 0 at index 0, range at count - 1.
KX_API double NPart(int32_t parts, int32_t index, int32_t count, double range);
// Parameter in [0, 1] over the bands [0, a], [a, b], [b, 1], lines on 0, a, b and 1 when count >= 4.
// mode 0: cover, side, cover (each cover gets a fifth of the spare lines, rounded down, the side the
// rest); mode 1: start face, mantle, end face (every spare line goes to the mantle).
KX_API double ThreePart(int32_t index, int32_t count, int32_t mode, double a, double b);
// Parameter in [start, 1] over [start, split] for lines 0..k and [split, 1] for lines k..count-1;
// k is kept within 1 .. count - 2.
KX_API double TwoPart(int32_t index, int32_t count, int32_t k, double start, double split);

// Parameter vectors (u, v, w). result may be params. -> result.
// Clip: each component into [0, 1].
KX_API KxVECTOR* KxPaClip(KxVECTOR* result, const KxVECTOR* params);
// Normalize: each component reduced by whole periods into [0, 1); a value in [0, 1] is kept, so
// exactly 1 stays 1.
KX_API KxVECTOR* KxPaNormalize(KxVECTOR* result, const KxVECTOR* params);
// Floor: the whole periods that KxPaNormalize removes (0 for a component in [0, 1]).
KX_API KxVECTOR* KxPaFloor(KxVECTOR* result, const KxVECTOR* params);

// ---- knot vectors ----
// (knots, points or null, order, count, closed): fill the whole vector (count + order or
// count + 2·order - 1 doubles) with the domain normalised to [0, 1]; the ends are left unclamped
// (closed: periodic) until KxPaEndsMultiple or KxPaEndsPeriodic sets them. Without points the
// point-based rules fall back to uniform spacing. The Ex forms read every stride-th point.
// -> 1, 0 on bad arguments.
KX_API int32_t KxPaUniform(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                           int32_t closed);
KX_API int32_t KxPaChordLength(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                               int32_t closed);
KX_API int32_t KxPaCentripetal(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                               int32_t closed);
// Bezier: knots of multiplicity order - 1 every order - 1 points, segment lengths from the control
// polygon (uniform without points).
KX_API int32_t KxPaBezier(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                          int32_t closed);
KX_API int32_t KxPaUniformEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                             int32_t closed, int32_t stride);
KX_API int32_t KxPaChordLengthEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                 int32_t closed, int32_t stride);
KX_API int32_t KxPaCentripetalEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                 int32_t closed, int32_t stride);
KX_API int32_t KxPaBezierEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                            int32_t closed, int32_t stride);
KX_API int32_t KxPaUniformBezier(double* knots, int32_t order, int32_t count, int32_t closed);
// Custom: keeps the user's knots, made non-decreasing and with the domain mapped onto [0, 1]
// (uniform when the domain is empty). points and stride are not read.
KX_API int32_t KxPaCustom(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                          int32_t closed, int32_t stride);
// Ends: Multiple clamps both ends (order-fold knots at the domain ends); Periodic makes a closed
// vector periodic and extends an open one by its first and last intervals (free ends).
KX_API int32_t KxPaEndsMultiple(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                int32_t closed);
KX_API int32_t KxPaEndsPeriodic(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                int32_t closed);
// Clamps the start of an open vector only.
KX_API int32_t KxPaMakeHeadMultiple(double* knots, int32_t order, int32_t count);
// Rewrites the knots outside the domain of a closed vector from the domain's intervals.
KX_API int32_t KxPaUpdatePeriodicKnots(double* knots, int32_t order, int32_t count);
// Reverses a vector in place: an open one keeps its first and last values; a closed one keeps its
// domain and takes its intervals in the order that matches the reversed points. Together with
// KxNuSwapCtrlPoints(points, count, 1) it reverses the curve (a closed one then starts elsewhere).
KX_API int32_t KxPaSwapDir(double* knots, int32_t order, int32_t count, int32_t closed);
// Writes the domain (first and last knot value) of one direction. -> 1.
KX_API int32_t KxPaGetInterval(double* start, double* end, const double* knots, int32_t count, int32_t order,
                               int32_t closed);

// ---- parameters and spans ----

// Span of the knot value t, clamped to the valid spans (t beyond the domain gives the first or
// last non-empty span).
KX_API int32_t KxNuFindInterval(const double* knots, double t, int32_t order, int32_t count, int32_t closed);
// Global parameter -> knot value, in place (a closed curve first wraps *t into [0, 1]). -> its span.
KX_API int32_t KxNuGToL(const double* knots, double* t, int32_t order, int32_t count, int32_t closed);
// The same conversion; -> the knot value.
KX_API double KxNuGetLocalParam(double* t, const double* knots, int32_t order, int32_t count, int32_t closed);
// Knot value -> global parameter.
KX_API double KxNuLToG(const double* knots, double t, int32_t order, int32_t count, int32_t closed);
// Number of knots equal to t (relative tolerance 1e-10) in the whole vector.
KX_API int32_t KxNuGetMultiplicity(const double* knots, double t, int32_t order, int32_t count,
                                   int32_t closed);
// Index of the first knot, at or after from, of an interior run of at least order - 1 equal knots
// (a place where the curve may have a corner); 0 when there is none.
KX_API int32_t KxNuFindBreakPoint(const double* knots, int32_t from, int32_t order, int32_t count,
                                  int32_t closed);
// Brings (x = u, y = v) into a surface's evaluation range: a closed direction wraps into [0, 1)
// (1 itself stays), an open one is clipped to [0, 1]. -> point.
KX_API KxVECTOR* KxNuClampEvalSpace(KxVECTOR* point, int32_t closedU, int32_t closedV);

// ---- evaluation ----
// Point results are KxVECTOR4: x, y, z of the curve and its interpolated weight w (for plain
// values: the interpolated fourth component).
// Derivative results are KxVECTOR. A span outside the valid range is clamped; a span at or beyond
// count whose t lies at or before knots[count] is searched again, so an open clamped vector is
// never read beyond its end. The knots must hold at least span + order values.

// Curve point at the knot value t in the given span.
KX_API int32_t KxNuEval(KxVECTOR4* result, const KxVECTOR4* points, const double* knots, double t,
                        int32_t span, int32_t order, int32_t count);
// Non-rational 4-component form: all four components interpolated as plain values; reads the
// points span - order + 1 .. span (no wrapping).
KX_API int32_t KxNuEval4D(KxVECTOR4* result, const KxVECTOR4* points, const double* knots, double t,
                          int32_t span, int32_t order);
// Derivative of order deriv (1 .. 16; from order on it is zero) by the knot value.
KX_API int32_t KxNuDerive(KxVECTOR* result, const KxVECTOR4* points, const double* knots, double t,
                          int32_t span, int32_t order, int32_t count, int32_t deriv);
// Global forms: t in [0, 1]; an open curve extrapolates its end spans outside, a closed one wraps.
KX_API int32_t KxNuEvalG(KxVECTOR4* result, const KxVECTOR4* points, const double* knots, double t,
                         int32_t order, int32_t count, int32_t closed);
// Derivative by the global parameter.
KX_API int32_t KxNuDeriveG(KxVECTOR* result, const KxVECTOR4* points, const double* knots, double t,
                           int32_t order, int32_t count, int32_t closed, int32_t deriv);
// Samples steps points per span (count spans closed, count - order + 1 open), evenly in the knot
// value of each span. Curve3D writes spans·steps points (no end point); Curve3DToEnd adds the end
// point (the start again when closed): spans·steps + 1. The MinMax forms sample the global range
// [min, max] evenly with round(spans·steps·(max - min)) segments (at least 1), writing that many
// points, or one more for ToEnd. -> the number of points written (0 on failure).
KX_API int32_t KxNuEvalCurve3D(KxVECTOR* out, const KxVECTOR4* points, const double* knots, int32_t order,
                               int32_t count, int32_t closed, int32_t steps);
KX_API int32_t KxNuEvalCurve3DToEnd(KxVECTOR* out, const KxVECTOR4* points, const double* knots,
                                    int32_t order, int32_t count, int32_t closed, int32_t steps);
KX_API int32_t KxNuEvalCurve3DMinMax(KxVECTOR* out, const KxVECTOR4* points, const double* knots,
                                     int32_t order, int32_t count, int32_t closed, int32_t steps, double min,
                                     double max);
KX_API int32_t KxNuEvalCurve3DToEndMinMax(KxVECTOR* out, const KxVECTOR4* points, const double* knots,
                                          int32_t order, int32_t count, int32_t closed, int32_t steps,
                                          double min, double max);
// Surface point at knot values (u, v) in the given spans (control indices wrap by the counts).
KX_API int32_t KxNuEvalMesh(KxVECTOR4* result, const KxVECTOR4* points, const double* knotsU,
                            const double* knotsV, double u, double v, int32_t spanU, int32_t spanV,
                            int32_t orderU, int32_t orderV, int32_t countU, int32_t countV);
// Surface point at global (u, v).
KX_API int32_t KxNuEvalMeshG(KxVECTOR4* result, const KxVECTOR4* points, const double* knotsU,
                             const double* knotsV, int32_t orderU, int32_t orderV, int32_t countU,
                             int32_t countV, double u, double v, int32_t closedU, int32_t closedV);

// ---- construction ----

// Inserts the knot value t once (span is recomputed from t; a closed curve wraps t into its
// domain). The domain ends of an open vector may be inserted too, which clamps free ends.
// newPoints holds count + 1 points, newKnots count + order + 1 (open) or count + 2·order (closed)
// values. -> count + 1; count when nothing was inserted (t outside the open domain, or already of
// multiplicity order - 1: the arrays are then copied unchanged); 0 on failure.
KX_API int32_t KxNuInsertKnot(KxVECTOR4* newPoints, double* newKnots, const KxVECTOR4* points,
                              const double* knots, double t, int32_t span, int32_t order, int32_t count,
                              int32_t closed);
// Raises the order by one, keeping the curve: every knot value of the domain gains one
// multiplicity; an open result is clamped. newPoints holds 2·count points, newKnots
// 2·count + 2·order + 1 values. -> the new point count, 0 on failure.
KX_API int32_t KxNuDegreeElevate(KxVECTOR4* newPoints, double* newKnots, const KxVECTOR4* points,
                                 const double* knots, int32_t count, int32_t order, int32_t closed);
// The curve again with newCount points (>= order) over uniform knots on [0, 1] (clamped when open),
// fitted through its points at the new Greville parameters. Points are treated as plain 4-component
// values. -> 1, 0 on failure.
KX_API int32_t KxNuReparam(KxVECTOR4* newPoints, double* newKnots, int32_t newCount, const KxVECTOR4* points,
                           const double* knots, int32_t count, int32_t order, int32_t closed);
// Piecewise Bezier form: (order - 1)·spans + 1 points, consecutive spans sharing their end point
// (spans = count closed, count - order + 1 open; closed repeats the start at the end). Strides in
// points; dst may be src. -> 1, 0 on failure.
KX_API int32_t KxNuToBezier(KxVECTOR4* dst, const KxVECTOR4* src, const double* knots, int32_t count,
                            int32_t order, int32_t closed, int32_t srcStride, int32_t dstStride);
// The same without empty spans: -> the point count written, (order - 1)·s + 1 open and
// (order - 1)·s closed (no repeated start) for the s non-empty spans; 0 on failure.
KX_API int32_t KxNuToBezierOpt(KxVECTOR4* dst, const KxVECTOR4* src, const double* knots, int32_t count,
                               int32_t order, int32_t closed, int32_t srcStride, int32_t dstStride);
// Reverses count points spaced stride points apart, in place. -> 1.
KX_API int32_t KxNuSwapCtrlPoints(KxVECTOR4* first, int32_t count, int32_t stride);
// One point (result may be point): rational (x, y, z, w) <-> homogeneous (x·w, y·w, z·w, w);
// a zero weight leaves x, y, z alone. V3ToV4: (x, y, z, 1). -> result.
KX_API KxVECTOR4* KxNuRatTo4D(KxVECTOR4* result, const KxVECTOR4* point);
KX_API KxVECTOR4* KxNu4DToRat(KxVECTOR4* result, const KxVECTOR4* point);
KX_API KxVECTOR4* V3ToV4(KxVECTOR4* result, const KxVECTOR* v);
// Unit tangent of a control polygon at point index: the mean of the unit edges that meet there
// (the end edges of an open polygon). -> 1, 0 when it has no length.
KX_API int32_t KxNuPolygonTangent(KxVECTOR* result, const KxVECTOR4* points, int32_t count, int32_t index,
                                  int32_t closed);
// Copies a trim curve (x = u, y = v) so that it does not jump across the seams of a periodic
// parameter square (period 1 in each wrapping direction): every point moves by whole periods to lie
// nearest its predecessor. A closed curve that winds around a seam becomes open: its first
// order - 1 points follow again, moved by the winding, for count + order - 1 points (the knot
// vector stays valid). *result receives a new KxAllocMem array (its old value is not read).
// -> the new count, 0 on failure.
KX_API int32_t KxNuRemapModulo(const KxVECTOR4* points, int32_t count, int32_t order, int32_t closed,
                               int32_t wrapU, int32_t wrapV, KxVECTOR4** result);
// Moves (x = u, y = v) of each point by whole periods (1) so that every step between neighbours is
// shortest, in the closed directions. -> 1.
KX_API int32_t KxNuMinimizeParamSpacePath(KxVECTOR4* points, int32_t count, int32_t closedU, int32_t closedV);
// Splits a pull force on the end b of the segment a-b (of the given length) into a rotation of the
// segment about a (axis direction, angle = length of the vector) and the rest, a translation that
// moves on to the previous segment. -> 1.
KX_API int32_t KxIkGetForceComponents(KxVECTOR* translation, KxVECTOR* rotation, const KxVECTOR* force,
                                      const KxVECTOR* a, const KxVECTOR* b, double length);

// ---- interpolation (cubic) ----
// Open: data holds spans + 3 points D; the result holds spans + 3 control points C of the cubic
// over knots (spans + 7 values), passing through D[0] at the domain start, D[i + 1] at the knot
// knots[3 + i] (i = 1 .. spans - 1) and D[spans + 2] at the domain end. endCondition 0: D[1] and
// D[spans + 1] are taken as C[1] and C[spans + 1] (given end tangents); any other value: natural
// ends (second derivative 0), D[1] and D[spans + 1] are not read. reserved: pass 0.
// keepWeights non-zero: the data weights become the control weights and the rational curve passes
// through the data's x, y, z; 0: all four components are interpolated as plain values.
// out may be data. -> 1, 0 on failure (singular system: repeated interior knots).
KX_API int32_t KxInverse(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int32_t spans,
                         int32_t endCondition, int32_t reserved, int32_t keepWeights);
// KxInverse with plain 4-component values (keepWeights is not read).
KX_API int32_t KxInverse4D(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int32_t spans,
                           int32_t endCondition, int32_t reserved, int32_t keepWeights);
// Closed: count control points of the closed cubic over knots (count + 7 values) passing through
// data[i] at knots[3 + i], i = 0 .. count - 1. endCondition and reserved are not read.
KX_API int32_t KxInverseClosed(KxVECTOR4* out, const KxVECTOR4* data, const double* knots, int32_t count,
                               int32_t endCondition, int32_t reserved, int32_t keepWeights);
// Mesh of homogeneous points (plain 4-component values): rows through KxInverse or
// KxInverseClosed along U, then columns along V. spansU is countU when closed in U, else
// countU - orderU + 1 (likewise V). Orders 2 (points kept) or 4 only. out may be data.
KX_API int32_t KxInverseMesh(KxVECTOR4* out, const KxVECTOR4* data, const double* knotsU,
                             const double* knotsV, int32_t spansU, int32_t spansV, int32_t orderU,
                             int32_t orderV, int32_t closedU, int32_t closedV, int32_t endConditionU,
                             int32_t endConditionV);

// ---- Bezier ----

// Cubic Bezier of four values at t.
KX_API double KxEvaluateBezier1D(double b0, double b1, double b2, double b3, double t);
// The same; the derivative by t goes to *derivative.
KX_API double KxEvalDeriveBezier1D(double* derivative, double b0, double b1, double b2, double b3, double t);
// The arithmetic of the two routines above, for callers that evaluate in a tight loop (a call through
// the library's symbol table per Newton step costs more than the step itself).
inline double KxBezierCubic1D(double b0, double b1, double b2, double b3, double t) {
    const double s = 1 - t;
    return s * s * s * b0 + 3 * s * s * t * b1 + 3 * s * t * t * b2 + t * t * t * b3;
}
inline double KxBezierCubicDerive1D(double* derivative, double b0, double b1, double b2, double b3,
                                    double t) {
    const double s = 1 - t;
    if (derivative) *derivative = 3 * (s * s * (b1 - b0) + 2 * s * t * (b2 - b1) + t * t * (b3 - b2));
    return KxBezierCubic1D(b0, b1, b2, b3, t);
}
KX_API KxVECTOR* KxEvaluateBezierVector(KxVECTOR* result, const KxVECTOR* p0, const KxVECTOR* p1,
                                        const KxVECTOR* p2, const KxVECTOR* p3, double t);
KX_API KxVECTOR4* KxEvaluateBezierVector4(KxVECTOR4* result, const KxVECTOR4* p0, const KxVECTOR4* p1,
                                          const KxVECTOR4* p2, const KxVECTOR4* p3, double t);
// de Casteljau split at t: out (7 values) = b0, l1, l2, m, r1, r2, b3, the halves sharing m. -> 1.
KX_API int32_t KxSubdivideCubicBezier1D(double* out, const double* in, double t);
KX_API int32_t KxSubdivideCubicBezier3D(KxVECTOR* out, const KxVECTOR* in, double t);
// Bicubic Bezier patch of 16 points, four rows of four; u along a row, v across rows.
KX_API KxVECTOR* KxEvaluateBezierPatch(KxVECTOR* result, const KxVECTOR* points, double u, double v);
// One Bezier patch of degree nu - 1 along a row and nv - 1 across rows over nu·nv homogeneous
// points, row after row; the polynomial is evaluated outside [0, 1] too. -> 1.
KX_API int32_t KxEvaluateBezierPatch4(KxVECTOR4* result, const KxVECTOR4* net, int32_t nu, int32_t nv,
                                      double s, double t);
// Bezier volume of degree count - 1 per direction; point (i, j, k) is points[(k·cv + j)·cu + i].
KX_API KxVECTOR* KxEvaluateBezierLattice(KxVECTOR* result, const KxVECTOR* points, int32_t cu, int32_t cv,
                                         int32_t cw, const KxVECTOR* params);
// Interpolating (Catmull-Rom) bicubic of 16 values row by row at (s, t) in [0, 1), measured from the
// second column and the second row.
KX_API double KxEvalCubic1DPatch(const double* values, double s, double t);

// ---- lines, planes and bounds ----

// Distance of p from the segment a-b (not the infinite line: see KxDistToInfiniteLine); the
// nearest point of the segment and its parameter, clamped to [0, 1] (0 at a), go to foot and *t
// (each may be null).
KX_API double KxDistanceToLine(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* p, KxVECTOR* foot,
                               double* t);
// Distance of p from the segment a-b.
KX_API double KxDistanceToLineSimple(const KxVECTOR* p, const KxVECTOR* a, const KxVECTOR* b);
// Distance of p from the infinite line through a and b; foot and *t (unbounded) may be null.
KX_API double KxDistToInfiniteLine(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* p, KxVECTOR* foot,
                                   double* t);
// Foot of p on the infinite line ab (foot may be null). -> its parameter (0 at a, 1 at b; 0 when a = b).
KX_API double KxProjectToLine(KxVECTOR* foot, const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* p);
// In x and y only: the point of the segment a-b nearest to p (z interpolated). -> its parameter in [0, 1].
KX_API double KxProjectToFiniteLine2D(KxVECTOR* nearest, const KxVECTOR* a, const KxVECTOR* b,
                                      const KxVECTOR* p);
// Crossing of the lines p1 + s·d1 and p2 + t·d2: the midpoint of their nearest points when those
// lie within 1e-6 (relative) of each other. -> 1, 0 for parallel or skew lines.
KX_API int32_t KxInfiniteLineCross(KxVECTOR* result, const KxVECTOR* p1, const KxVECTOR* d1,
                                   const KxVECTOR* p2, const KxVECTOR* d2);
// Unit normal of the loop of count points (Newell), turning counter-clockwise about it.
// -> 1; 0 and the zero vector for a loop without area.
KX_API int32_t KxFaceNormal(KxVECTOR* result, int32_t count, const KxVECTOR* points);
// The same with the arguments of the render converters.
KX_API int32_t KxConvexReferenceNormal(KxVECTOR* normal, const KxVECTOR* points, int32_t count);
// Axis-aligned box of count points. -> 1; 0 and a zero box for no points.
KX_API int32_t KxEvalBoundingBox(const KxVECTOR* points, int32_t count, KxVECTOR* min, KxVECTOR* max);
// Rectangle in the plane of count (>= 3) planar points that encloses them, as the 2 x 2 control
// points of a plane mesh (u0v0, u1v0, u0v1, u1v1, weight 1) whose normal is the loop's normal.
// -> 1, 0 when the points span no plane or do not lie in one.
KX_API int32_t KxBoundingRectangleForCurve(const KxVECTOR4* points, int32_t count, KxVECTOR4* corners);
// n points centre + a·cos t + b·sin t, t = start + 2π·i / n. -> n.
KX_API int32_t KxGetEllipse(const KxVECTOR* centre, const KxVECTOR* a, const KxVECTOR* b, int32_t n,
                            KxVECTOR* result, double start);

// ---- periodic values ----
// (values, count, stride in doubles, low, high), in place, period high - low: the first value is
// wrapped into [low, high) and every other one moved by whole periods to lie within half a period
// of the first, so that a face never straddles the seam. The last two arguments are the range
// ends: a caller that holds a base and a period passes base, base + period. -> 1.
KX_API int32_t KxModuloWrapper(double* values, int32_t count, int32_t stride, double low, double high);
// (values, count, stride in doubles, base, period), in place: the first value is wrapped into
// [base, base + period) and every later one moved by whole periods to lie nearest its predecessor. -> 1.
KX_API int32_t KxRemapModulo(double* values, int32_t count, int32_t stride, double base, double period);
// Index of the last of count ascending values not greater than x; -1 when x lies below all of them
// or there are none (a new value goes in at the answer + 1).
KX_API int32_t KxFindInterval(const double* values, int32_t count, double x);

// ---- stroke font ----
// callback(points as (x, y) pairs, point count, character offset, context) once per stroke; a
// character is one unit wide and its capitals one unit high above the baseline y = 0. Lower-case
// letters are drawn as capitals; characters outside the printable ASCII range are blanks. A zero
// answer of the callback stops the walk. -> 1, 0 when stopped or without a string.
typedef int32_t (*KxStrokeCallback)(const double* points, int32_t count, double offset, void* context);
KX_API int32_t KxEnumStringCurves(const char* string, KxStrokeCallback callback, void* context);

// ---- meta meshes, triangulation, Voronoi: the second half of the library ----
//
// Meta mesh: the control mesh of a subdivision surface as the subdivision and normal routines read
// it. Layouts (little-endian; a 32-bit value in a 64-bit slot lies in its low half, the high half
// is written 0 and never read):
// - Edge record, three 32-bit values: the two point indices and the crease: 0 smooth, n > 0 sharp
//   for the next n subdivision levels (a sender that holds a plain flag writes levels + 1 for
//   "always sharp"; a sender that moves it as one byte keeps values up to 255). Negative values
//   count as 0. The order of the two points is free.
// - Face record, seven 64-bit slots: the corner edge indices (edge k joins corner k and corner
//   k + 1, the last joins the last corner and corner 0); the corner count n; the corner point
//   indices (n, in order around the face); the layer count m; the m layer records; the layer
//   corner values (value of layer l at corner k at index l·n + k); the face id.
// - Layer record, eight 64-bit slots: the name (never read); flags: bits 0..2 mark the components
//   of the layer's values that are periodic in [lo, hi), bit 3 and the rest are the caller's and
//   never read; lo; hi. A sender that holds no range writes lo (0, 0, 0) and hi (1, 1, 1).
// - Every periodic range in this library is given by its two ends, lo and hi (period hi - lo), as
//   for KxModuloWrapper; a caller that holds a base and a period passes base, base + period.
// - Sub-face ids: with sub-face bits b > 0, a face made at level L from corner k of input face f
//   has the id (f.id << (b + 2·(L - 1))) | (k mod 2^b) << 2·(L - 1) | q2 << 2·(L - 2) | ... | qL,
//   where qj (0..3) is the corner of the level j - 1 quad it comes from; the id is cut to 32 bits.
//   So id >> (b + 2·(L - 1)) gives the input face's id back. With b = 0 every face keeps the id of
//   the input face it comes from. Callers choose b as the bit length of (largest corner count - 1).
// - Orientation: a face's normal follows its corner order counter-clockwise (right-hand rule), as
//   KxFaceNormal. The normal routines orient each connected part (faces joined through edges of
//   exactly two faces) by its first face: a face whose corners run against its neighbours' (it
//   walks a shared edge in the same direction as they do) gets the orientation -1, its normals
//   point with its neighbours', and it is drawn with its corners in the order 0, n - 1, ..., 1;
//   every other face gets +1.
typedef struct KxMetaMeshEdge {
    int32_t a, b;
    int32_t crease;
} KxMetaMeshEdge;

typedef struct KxMetaMeshLayer {
    const char* name;
    int32_t flags;
    int32_t reserved;
    KxVECTOR lo, hi;
} KxMetaMeshLayer;

typedef struct KxMetaMeshFace {
    int32_t* edges;
    int32_t count;
    int32_t reserved1;
    int32_t* points;
    int32_t layerCount;
    int32_t reserved3;
    KxMetaMeshLayer* layers;
    KxVECTOR* layerValues;
    int32_t id;
    int32_t reserved6;
} KxMetaMeshFace;

// ---- meta mesh subdivision ----
// Catmull-Clark subdivision, levels times (values below 1 count as 1). Faces of fewer than 3
// corners make nothing. Rules: an edge with crease > 0, on the boundary (one face), shared by more
// than two faces or by none is sharp (its point is the midpoint); a point with sharpness > 0, or
// with three or more sharp edges, is a corner and stays; a point with two sharp edges moves along
// them (3/4·v + 1/8·(a + b)); with interpolateBoundary non-zero a boundary point of a single face is
// a corner too (the outline keeps its corners; without it the outline is a B-spline that cuts
// them). Each level takes 1 from every crease and point sharpness above 0. Points used by no face
// keep their value.
// Checked before use: counts (not negative; a face count below 0 is an error), every point and
// edge index of the faces and edges, and that an edge of a face joins the face's two corner points.
// Output counts above the 32-bit range (too many levels) are an error.
//
// Inputs: levels, faces, edges, point values, point sharpness bytes (or null), face, edge and point
// counts, boundary flag. Outputs (every address may be null; all arrays come from KxAllocMem, the
// caller frees each with KxFreeMem, also after a failure, when they are null and the counts 0):
// - faces: four corners each; a face's sub-faces follow each other in corner order, and the faces
//   made from one input face follow each other in input order. Sub-face k of a face has the corner
//   points (image of corner k, point of edge k, face point, point of edge k - 1), so it turns as its
//   parent does. Their corner edges and points lie in the index array.
// - edges: input edge e becomes edges 2e (from its point a) and 2e + 1 (to its point b), then the
//   inner edges of each face, one per corner k (from the point of edge k to the face point);
//   creases are those left after the levels.
// - point values: the images of the input points first, in their order (so output i < point count
//   is the subdivided value of input point i), then the edge points (in edge order) and the face
//   points (in face order).
// - index array: per output face its 4 edge indices and then its 4 point indices (8 per face).
// - sharpness bytes: per output point the sharpness left (0 for new points); all 0 when no
//   sharpness was given.
// - face count, allocated face count (the same), edge count, point count, index count.
// - parents: per output face the index of the input face it comes from.
// Then the sub-face bits b, 0..31 (see above). -> 1, 0 on failure (reported).
//
// KxMetaMeshTessellate: values of three doubles; output faces carry no layers.
KX_API int32_t KxMetaMeshTessellate(int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges,
                                    const KxVECTOR* points, const uint8_t* sharpness, int32_t faceCount,
                                    int32_t edgeCount, int32_t pointCount, int32_t interpolateBoundary,
                                    KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges,
                                    KxVECTOR** outPoints, int32_t** outIndices, uint8_t** outSharpness,
                                    int32_t* outFaceCount, int32_t* outFacesAllocated, int32_t* outEdgeCount,
                                    int32_t* outPointCount, int32_t* outIndexCount, int32_t** outParents,
                                    int32_t* outParentCount, int32_t subFaceBits);
// KxMetaMeshTessellateAll: points of three doubles; output faces carry their input face's layers:
// the layer records are the input's own (not copied: keep the input alive while reading them), the
// corner values are interpolated within the face (corner, edge middle, face middle) and lie in the
// layer value array (4 per layer per face). Periodic components go the short way: within each
// input face the values of corners 1..n - 1 are first moved by whole periods to lie within half a
// period of corner 0's, so the values of an output face never jump across the seam (they may lie
// outside [lo, hi); a flagged component with hi <= lo is an error).
KX_API int32_t KxMetaMeshTessellateAll(
    int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR* points,
    const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount, int32_t pointCount,
    int32_t interpolateBoundary, KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges, KxVECTOR** outPoints,
    int32_t** outIndices, uint8_t** outSharpness, int32_t* outFaceCount, int32_t* outFacesAllocated,
    int32_t* outEdgeCount, int32_t* outPointCount, int32_t* outIndexCount, KxVECTOR** outLayerValues,
    int32_t* outLayerValueCount, int32_t** outParents, int32_t* outParentCount, int32_t subFaceBits);
// KxMetaMeshTessellateRat: KxMetaMeshTessellateAll over homogeneous points (x·w, y·w, z·w, w), all
// four components subdivided alike; the output points are homogeneous too (divide by w).
KX_API int32_t KxMetaMeshTessellateRat(
    int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR4* points,
    const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount, int32_t pointCount,
    int32_t interpolateBoundary, KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges, KxVECTOR4** outPoints,
    int32_t** outIndices, uint8_t** outSharpness, int32_t* outFaceCount, int32_t* outFacesAllocated,
    int32_t* outEdgeCount, int32_t* outPointCount, int32_t* outIndexCount, KxVECTOR** outLayerValues,
    int32_t* outLayerValueCount, int32_t** outParents, int32_t* outParentCount, int32_t subFaceBits);
// KxMetaMeshTessellateModulo: KxMetaMeshTessellate with the components flagged in wrapMask (bit k:
// component k) periodic in [lo, hi) (lo, hi: three ends each, read only for flagged components; a
// flagged component with hi <= lo is an error): every average takes each value at the
// representative nearest to the first one (the point itself for a point's new value, the first
// point of an edge, corner 0 of a face), and every output value of a flagged component lies in
// [lo, hi).
KX_API int32_t KxMetaMeshTessellateModulo(
    int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR* points,
    const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount, int32_t pointCount,
    int32_t interpolateBoundary, KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges, KxVECTOR** outPoints,
    int32_t** outIndices, uint8_t** outSharpness, int32_t* outFaceCount, int32_t* outFacesAllocated,
    int32_t* outEdgeCount, int32_t* outPointCount, int32_t* outIndexCount, int32_t wrapMask,
    const KxVECTOR* lo, const KxVECTOR* hi, int32_t** outParents, int32_t* outParentCount,
    int32_t subFaceBits);

// ---- meta mesh normals ----
// Face normals are oriented as written above and weighted by the corner angles where they are
// averaged. orientation (may be null) receives a new array of one signed byte per face, +1 or -1
// (+1 for faces of fewer than 3 corners).
// Corner normals: *result receives a new array of one unit normal per face corner, the corners of
// face 0 first (four per face for subdivided meshes; the zero vector at the corners of faces of
// fewer than 3 corners). At each point the faces are averaged within sectors that sharp edges
// (crease > 0, a boundary, more than two faces) bound; a point with sharpness > 0 gives every face
// its own normal there. sharpness may be null. -> the number of normals, 0 on failure (reported)
// or without corners (then *result is null).
KX_API int32_t KxMetaMeshFaceNormals(KxVECTOR** result, const KxMetaMeshFace* faces,
                                     const KxMetaMeshEdge* edges, const KxVECTOR* points,
                                     const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount,
                                     int32_t pointCount, int8_t** orientation);
// The same, where also two faces whose normals are more than angle (radians) apart split.
KX_API int32_t KxMetaMeshFaceNormalsByAngle(KxVECTOR** result, const KxMetaMeshFace* faces,
                                            const KxMetaMeshEdge* edges, const KxVECTOR* points,
                                            const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount,
                                            int32_t pointCount, int8_t** orientation, double angle);
// One unit normal per point into normals (pointCount entries): the angle-weighted mean of the
// oriented normals of the faces around it, creases ignored; the zero vector for a point of no face.
// -> 1, 0 on failure.
KX_API int32_t KxMetaMeshNormals(KxVECTOR* normals, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges,
                                 const KxVECTOR* points, int32_t faceCount, int32_t edgeCount,
                                 int32_t pointCount, int8_t** orientation);

// ---- polygons ----
// Ear clipping of a face of n corners (points[indices[k]]; indices are not negative) in the plane
// of its KxFaceNormal, without new points. triangles receives three corner positions (0 .. n - 1)
// per triangle, each turning as the face does; room for (max(n, 4) - 2)·3 entries. keepAll
// non-zero keeps every corner (a corner on the line between its neighbours or on its neighbour
// becomes a triangle corner); 0 drops such corners first. -> the triangle count, kept corners - 2
// (0 below 3 corners). A face that is not simple still gets that many triangles.
KX_API int32_t KxFaceToTrianglesKeep(int32_t n, const int32_t* indices, const KxVECTOR* points,
                                     int32_t* triangles, int32_t keepAll);
// Convex hull in x and y of count points, in place: the hull's corners (no corner on a straight
// line, no repeats) counter-clockwise from the lowest (then leftmost) point in the first m entries,
// the other points after them in their order. -> m (2 or less for points on one line).
KX_API int32_t KxConvexSpan(KxVECTOR* points, int32_t count);
// Voronoi cell of the origin among n (0..32) neighbour vectors lying in the plane through the origin
// orthogonal to the unit normal (their components along it are removed first; zero vectors are
// passed over). corners (room for n points) receives the cell's corners, counter-clockwise about
// the normal, relative to the origin. *area (may be null) receives its area, *a (may be null) the
// largest distance of a corner from the origin and *b (may be null) the smallest distance of an
// edge from the origin (half the nearest neighbour's distance), so that a / b grows as the cell
// gets long. -> the corner count (at least 3). A cell that the neighbours do not close answers 0
// without a report, with *area 0 and *a infinite (so every a < k·b test fails); bad arguments
// answer 0 with a report.
KX_API int32_t KxVoronoiPolygon(int32_t n, const KxVECTOR* vectors, const KxVECTOR* normal, KxVECTOR* corners,
                                double* area, double* a, double* b);

// ---- flat grids and solid outlines (weights 1) ----
// countU·countV points of the parallelogram p0 + s·(p1 - p0) + t·(p2 - p0), u index fastest.
// -> 1, 0 on bad counts.
KX_API int32_t KxNuCalcMeshPoints(KxVECTOR4* points, int32_t countU, int32_t countV, const KxVECTOR* p0,
                                  const KxVECTOR* p1, const KxVECTOR* p2);
// Rings of four corners (c, c + a, c + a + b, c + b about a rectangle corner c with sides a, b) from
// the bottom up; filled adds a ring collapsed to the middle of the bottom first and one collapsed to
// the middle of the top last. Box: bottom p0, p1, p2 and top moved by p3 - p0 (2 rings, 4 filled).
// Pyramid: bottom and the apex (2 rings, 3 filled: no top middle). Cut pyramid: bottom p0, p1, p2
// and top p3, p4, p5 (2 rings, 4 filled). -> the ring count.
KX_API int32_t KxNuCalcCubePoints(KxVECTOR4* points, int32_t filled, const KxVECTOR* p0, const KxVECTOR* p1,
                                  const KxVECTOR* p2, const KxVECTOR* p3);
KX_API int32_t KxNuCalcPyramidPoints(KxVECTOR4* points, int32_t filled, const KxVECTOR* p0,
                                     const KxVECTOR* p1, const KxVECTOR* p2, const KxVECTOR* apex);
KX_API int32_t KxNuCalcCutPyramidPoints(KxVECTOR4* points, int32_t filled, const KxVECTOR* p0,
                                        const KxVECTOR* p1, const KxVECTOR* p2, const KxVECTOR* p3,
                                        const KxVECTOR* p4, const KxVECTOR* p5);
