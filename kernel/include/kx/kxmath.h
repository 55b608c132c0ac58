// Maths library: 3D and 4D vectors, 4x4 matrices and their builders, coordinate systems,
// Euler angles, intuitive transform values, quaternions and axis-angle.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// ---- records ----

// 2D vector (read and written only by KxVector2Read / KxVector2Write).
struct KxVECTOR2 {
    double x, y;
};

// Position, axis scales, heading-pitch-bank and skew angles of a matrix; laid out like a
// KxMATRIX, one group per row; the fourth element of each row carries no value.
struct KxINTUITIVE {
    double pos[4];    // x, y, z
    double scale[4];  // sx, sy, sz (sz negative for a mirrored matrix)
    double angles[4]; // heading, pitch, bank
    double skew[4];   // k1, k2, k3
};
static_assert(sizeof(KxINTUITIVE) == sizeof(KxMATRIX), "intuitive values are laid out like a matrix");

// The library's decimal pi and its multiples (not the closest doubles to pi).
constexpr double KxPI = 3.1415926536;
constexpr double KxTWOPI = 6.2831853072;
constexpr double KxHALFPI = 1.5707963268;
constexpr double KxQUARTERPI = 0.7853981634;
// Normalising routines treat a length not above the smallest normal double as zero.
constexpr double KxDBL_MINNORM = 2.2250738585072014e-308;

// ---- 3D vectors: setting, copying, constants ----
// The result is the first argument and is returned; an F after the first letter works in place.
KX_API KxVECTOR* VSet(KxVECTOR* v, double x, double y, double z);
KX_API KxVECTOR* VNull(KxVECTOR* v);
KX_API KxVECTOR* VCopy(KxVECTOR* dst, const KxVECTOR* src);
KX_API KxVECTOR* VSwap(KxVECTOR* a, KxVECTOR* b);
KX_API KxVECTOR* VSetNeg(KxVECTOR* result, const KxVECTOR* v);
KX_API KxVECTOR* VNeg(KxVECTOR* v);
KX_API const KxVECTOR* VIdentityX(void);
KX_API const KxVECTOR* VIdentityY(void);
KX_API const KxVECTOR* VIdentityZ(void);
KX_API const KxVECTOR* VIdentityO(void);
KX_API int32_t ISwap(int32_t* a, int32_t* b); // -> new value of a
KX_API void FSwap(double* a, double* b);

// ---- 3D vectors: arithmetic ----
KX_API KxVECTOR* VAdd(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b);
KX_API KxVECTOR* VFAdd(KxVECTOR* a, const KxVECTOR* b);
KX_API KxVECTOR* VSub(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b); // b - a
KX_API KxVECTOR* VFSub(KxVECTOR* a, const KxVECTOR* b);                        // a = a - b
KX_API KxVECTOR* VSubF(KxVECTOR* a, const KxVECTOR* b);                        // a = b - a
KX_API KxVECTOR* VMul(KxVECTOR* result, double factor, const KxVECTOR* v);
KX_API KxVECTOR* VFMul(KxVECTOR* v, double factor);
KX_API KxVECTOR* VDiv(KxVECTOR* result, double divisor, const KxVECTOR* v); // v / divisor
KX_API KxVECTOR* VFDiv(KxVECTOR* v, double divisor);
KX_API KxVECTOR* VMid(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b);
KX_API KxVECTOR* VInterpolate(KxVECTOR* result, double t, const KxVECTOR* a, const KxVECTOR* b);
KX_API KxVECTOR* CMul(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b);
KX_API KxVECTOR* CFMul(KxVECTOR* a, const KxVECTOR* b);
// v / divisor per component; zero components of the divisor are first set to 1 in the divisor.
KX_API KxVECTOR* CDiv(KxVECTOR* result, KxVECTOR* divisor, const KxVECTOR* v);

// ---- 3D vectors: products, lengths, normalising ----
KX_API double PMul(const KxVECTOR* a, const KxVECTOR* b);
KX_API double PFMul(const KxVECTOR* v);
KX_API double VLen(const KxVECTOR* v);
KX_API double VDist(const KxVECTOR* a, const KxVECTOR* b);
KX_API KxVECTOR* VCross(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b);
KX_API KxVECTOR* NormCross(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b);
KX_API double VNorm(KxVECTOR* v); // -> former length; a too-short vector gets x = 1
KX_API double TNorm(KxVECTOR* v); // -> former length; a too-short vector stays
KX_API double AbsCos(const KxVECTOR* a, const KxVECTOR* b);

// ---- 3D vectors: projections, mirroring, direction ----
KX_API KxVECTOR* VComp(KxVECTOR* result, const KxVECTOR* u, const KxVECTOR* v);
KX_API KxVECTOR* VOrt(KxVECTOR* result, const KxVECTOR* v, const KxVECTOR* n);
KX_API KxVECTOR* VOrtUnit(KxVECTOR* result, const KxVECTOR* v, const KxVECTOR* n);
KX_API void VPtoPlane(KxVECTOR* result, const KxVECTOR* p, const KxVECTOR* o, const KxVECTOR* n);
KX_API KxVECTOR* VMirr(KxVECTOR* result, const KxVECTOR* p, const KxVECTOR* o, const KxVECTOR* n);
KX_API int32_t LinePlaneHit(KxVECTOR* result, const KxVECTOR* q, const KxVECTOR* d, const KxVECTOR* o,
                            const KxVECTOR* n);
KX_API KxVECTOR* OppDir(KxVECTOR* v, const KxVECTOR* reference);
KX_API KxVECTOR* CoDir(KxVECTOR* v, const KxVECTOR* reference);
// rotation: nine doubles, three rows of three; result must differ from v
KX_API KxVECTOR* VRot(KxVECTOR* result, const KxVECTOR* v, const double* rotation);
KX_API KxVECTOR* VUnRot(KxVECTOR* result, const KxVECTOR* v, const double* rotation);

// ---- 3D vectors: comparisons, classification ----
KX_API int32_t VEq(const KxVECTOR* a, const KxVECTOR* b);
KX_API int32_t VAEq(const KxVECTOR* a, const KxVECTOR* b, double tolerance);
KX_API int32_t VMinComp(const KxVECTOR* v);
KX_API int32_t VMaxComp(const KxVECTOR* v);
KX_API int32_t KxFindVecType(const KxVECTOR* v); // 1, 2, 4, 8, 16, 32 or 64

// ---- 3D vectors: point sets and polygons ----
KX_API KxVECTOR* P3Normal(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* c);
KX_API void PlaneNormal(KxVECTOR* result, const KxVECTOR* points, int32_t count);
KX_API KxVECTOR* VAverage(KxVECTOR* result, int32_t count, const KxVECTOR* points);
KX_API double VRadius(const KxVECTOR* centre, const KxVECTOR* points, int32_t count); // 0 for count < 1
KX_API void KxVEllipse(KxVECTOR* points, int32_t count, const KxVECTOR* centre, const KxVECTOR* a,
                       const KxVECTOR* b);

// ---- angles ----
KX_API double KxAngleDiv(double angle); // wrapped into [-pi, pi)
KX_API double KxAngleMod(double angle); // the multiple of 2 pi that KxAngleDiv removes
KX_API double KxAngleDist(double a, double b);
KX_API double KxNearestAngle(double a, double b); // b moved by whole turns to lie nearest a
KX_API KxVECTOR* AngleToVec(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b, double angle);
KX_API double FindAngleUnit(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* side);
KX_API double FindAngle(const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* side);
KX_API double FindEllipticAngle(const KxVECTOR* v, const KxVECTOR* a, const KxVECTOR* b);

// ---- bases and linear combinations ----
KX_API void VGetPerpVect(const KxVECTOR* v, KxVECTOR* p, KxVECTOR* q);
KX_API KxVECTOR* KxOrthSys2(KxVECTOR* out1, KxVECTOR* out2, const KxVECTOR* d1, const KxVECTOR* d2);
KX_API KxVECTOR* KxOrthSys3(KxVECTOR* axes); // three vectors in a row; -> &axes[2]
KX_API void LinComp(double* k1, double* k2, double* k3, const KxVECTOR* v, const KxVECTOR* e1,
                    const KxVECTOR* e2, const KxVECTOR* e3);
KX_API void VLinComp(double* k, const KxVECTOR* v, const KxVECTOR* e); // k[3], e[3]

// ---- 3D vectors: files and printing (file: a file object; -> 1, or 0 at the first failure) ----
KX_API int32_t KxVectorRead(KxVECTOR* v, void* file);
KX_API int32_t KxVectorWrite(const KxVECTOR* v, void* file);
KX_API int32_t KxVector2Read(KxVECTOR2* v, void* file);
KX_API int32_t KxVector2Write(const KxVECTOR2* v, void* file);
KX_API int32_t VPrint(const KxVECTOR* v); // "%f %f %f", no line end; -> characters printed

// ---- 4D vectors and homogeneous points ----
KX_API KxVECTOR4* V4Set(KxVECTOR4* v, double x, double y, double z, double w);
KX_API KxVECTOR4* V4Add(KxVECTOR4* result, const KxVECTOR4* a, const KxVECTOR4* b);
KX_API KxVECTOR4* V4FAdd(KxVECTOR4* a, const KxVECTOR4* b);
KX_API KxVECTOR4* V4Sub(KxVECTOR4* result, const KxVECTOR4* a, const KxVECTOR4* b); // b - a
KX_API KxVECTOR4* V4FSub(KxVECTOR4* a, const KxVECTOR4* b);                         // a = a - b
KX_API KxVECTOR4* V4Mul(KxVECTOR4* result, double factor, const KxVECTOR4* v);
KX_API KxVECTOR4* V4FMul(KxVECTOR4* v, double factor);
KX_API KxVECTOR4* V4Div(KxVECTOR4* result, double divisor, const KxVECTOR4* v);
KX_API KxVECTOR4* V4FDiv(KxVECTOR4* v, double divisor);
KX_API KxVECTOR4* V4Neg(KxVECTOR4* v);
KX_API KxVECTOR4* V4Interpolate(KxVECTOR4* result, double t, const KxVECTOR4* a, const KxVECTOR4* b);
KX_API double P4Mul(const KxVECTOR4* a, const KxVECTOR4* b);
KX_API double V4Len(const KxVECTOR4* v);
KX_API double V4Norm(KxVECTOR4* v);
KX_API KxVECTOR4* V4Comp(KxVECTOR4* result, const KxVECTOR4* u, const KxVECTOR4* v);
KX_API void V4Ort(KxVECTOR4* result, const KxVECTOR4* v, const KxVECTOR4* n);
KX_API void V4OrtUnit(KxVECTOR4* result, const KxVECTOR4* v, const KxVECTOR4* n);
KX_API KxVECTOR4* V4Cross(KxVECTOR4* result, const KxVECTOR4* a, const KxVECTOR4* b, const KxVECTOR4* c);
KX_API int32_t V4AEq(const KxVECTOR4* a, const KxVECTOR4* b, double tolerance);
KX_API int32_t V4Cmp(const KxVECTOR4* a, const KxVECTOR4* b, double tolerance); // 1 when some differ
KX_API KxVECTOR4* V4ClipTo3D(KxVECTOR4* result, const KxVECTOR4* v);

// component-wise four-component (colour) products
KX_API KxFLOATCOLOR* C4Mul(KxFLOATCOLOR* result, const KxFLOATCOLOR* a, const KxFLOATCOLOR* b);
KX_API KxFLOATCOLOR* C4FMul(KxFLOATCOLOR* a, const KxFLOATCOLOR* b);
KX_API KxFLOATCOLOR* C4Div(KxFLOATCOLOR* result, const KxFLOATCOLOR* a, const KxFLOATCOLOR* b); // a / b
KX_API KxFLOATCOLOR* C4FDiv(KxFLOATCOLOR* a, const KxFLOATCOLOR* b);

// 4D point arrays (w ignored where the result is 3D)
KX_API void V4PlaneNormal(KxVECTOR* result, const KxVECTOR4* points, int32_t count);
KX_API KxVECTOR* V4Average(KxVECTOR* result, int32_t count, const KxVECTOR4* points);
KX_API double V4Radius(const KxVECTOR* centre, const KxVECTOR4* points, int32_t count); // 0 for count < 1
KX_API void KxConvertTo3D(KxVECTOR* result, const KxVECTOR4* points, int32_t count);
KX_API void KxLiftTo4DCopy(KxVECTOR4* result, const KxVECTOR4* points, int32_t count);
KX_API void KxLiftTo4D(KxVECTOR4* points, int32_t count);
KX_API void KxProjectTo3D(KxVECTOR4* points, int32_t count);
KX_API int32_t KxVector4Read(KxVECTOR4* v, void* file);
KX_API int32_t KxVector4Write(const KxVECTOR4* v, void* file);

// ---- 4x4 matrices (row-major, column vectors: a times b applies b first) ----
KX_API int32_t KxMxIdentity(KxMATRIX* m); // -> 0
KX_API void KxMxNull(KxMATRIX* m);
KX_API void KxMxCopy(KxMATRIX* dst, const KxMATRIX* src);
KX_API void KxMxTranspose(KxMATRIX* result, const KxMATRIX* m);                 // result must not be m
KX_API void KxMxConcat(KxMATRIX* result, const KxMATRIX* a, const KxMATRIX* b); // a b; no aliasing
KX_API void KxMxFConcat(KxMATRIX* a, const KxMATRIX* b);                        // a = a b
KX_API void KxMxFConcatLeft(KxMATRIX* a, const KxMATRIX* b);                    // a = b a
KX_API int32_t KxMxInvert(KxMATRIX* result, const KxMATRIX* m);                 // -> 1 invertible, 0 singular
KX_API int32_t KxMxFInvert(KxMATRIX* m);
KX_API void KxMxNormal(KxMATRIX* result, const KxMATRIX* m); // result must not be m
KX_API void KxMxTransform(KxVECTOR* result, const KxMATRIX* m, const KxVECTOR* p);
KX_API void KxMxFTransform(KxVECTOR* p, const KxMATRIX* m);
KX_API void KxMxTransform4(KxVECTOR4* result, const KxMATRIX* m, const KxVECTOR4* p);
KX_API void KxMxTransformL(KxVECTOR* result, const KxMATRIX* m, const KxVECTOR* v);
KX_API void KxMxFTransformL(KxVECTOR* v, const KxMATRIX* m);
KX_API void KxMxDeform(KxVECTOR* result, double t, const KxMATRIX* m, const KxVECTOR* p);
KX_API int32_t KxMxEqual(const KxMATRIX* a, const KxMATRIX* b);
KX_API int32_t KxMxAlmostEqual(const KxMATRIX* a, const KxMATRIX* b);
KX_API void KxMxVectorToRow(const double* values, KxMATRIX* m, int32_t row, int32_t count);
KX_API void KxMxRowToVector(double* values, const KxMATRIX* m, int32_t row, int32_t count);
KX_API void KxMxVectorToColumn(const double* values, KxMATRIX* m, int32_t column, int32_t count);
KX_API void KxMxColumnToVector(double* values, const KxMATRIX* m, int32_t column, int32_t count);
KX_API int32_t KxMxRead(KxMATRIX* m, void* file);
KX_API int32_t KxMxWrite(const KxMATRIX* m, void* file);
KX_API int32_t KxMxPrint(const KxMATRIX* m); // -> 1

// ---- matrix builders (Concat forms: m = m times the new transform) ----
KX_API int32_t KxMxTranslate(KxMATRIX* m, double x, double y, double z); // -> 0
KX_API void KxMxConcatTranslate(KxMATRIX* m, double x, double y, double z);
KX_API void KxMxScale(KxMATRIX* m, double sx, double sy, double sz);
KX_API void KxMxConcatScale(KxMATRIX* m, double sx, double sy, double sz);
KX_API void KxMxScaleEx(KxMATRIX* m, const KxVECTOR* centre, double sx, double sy, double sz);
KX_API void KxMxConcatScaleEx(KxMATRIX* m, const KxVECTOR* centre, double sx, double sy, double sz);
// The rotation by angle t about a unit axis turns, about z, (1, 0, 0) into (cos t, -sin t, 0).
KX_API void KxMxRotateUnit(KxMATRIX* m, double angle, const KxVECTOR* centre, const KxVECTOR* axis);
KX_API void KxMxRotate(KxMATRIX* m, double angle, const KxVECTOR* centre, const KxVECTOR* axis);
KX_API void KxMxConcatRotate(KxMATRIX* m, double angle, const KxVECTOR* centre, const KxVECTOR* axis);
KX_API void KxMxRotate2VUnit(KxMATRIX* m, const KxVECTOR* from, const KxVECTOR* to, const KxVECTOR* fallback);
KX_API void KxMxRotate2V(KxMATRIX* m, const KxVECTOR* from, const KxVECTOR* to, const KxVECTOR* fallback);
KX_API void KxMxWarp2VUnit(KxMATRIX* m, const KxVECTOR* centre, const KxVECTOR* from, const KxVECTOR* to,
                           const KxVECTOR* fallback);
KX_API void KxMxSkew(KxMATRIX* m, double angle, const KxVECTOR* origin, const KxVECTOR* axis1,
                     const KxVECTOR* axis2);
KX_API void KxMxConcatSkew(KxMATRIX* m, double angle, const KxVECTOR* origin, const KxVECTOR* axis1,
                           const KxVECTOR* axis2);
KX_API void KxMxSkew3p(KxMATRIX* m, const KxVECTOR* o, const KxVECTOR* p1, const KxVECTOR* p2);
KX_API void KxMxSpace(KxMATRIX* m, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                      const KxVECTOR* z);
KX_API void KxMxSpaceTranspose(KxMATRIX* m, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                               const KxVECTOR* z);
KX_API void KxMxSpaceFromMatrix(const KxMATRIX* m, KxVECTOR* origin, KxVECTOR* x, KxVECTOR* y, KxVECTOR* z);
KX_API int32_t KxMxInvSpace(KxMATRIX* m, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                            const KxVECTOR* z);
KX_API void KxMxSpaceRotation(KxMATRIX* m, const KxVECTOR* x1, const KxVECTOR* y1, const KxVECTOR* z1,
                              const KxVECTOR* x2, const KxVECTOR* y2, const KxVECTOR* z2);
KX_API void KxMxOrthoWarp(KxMATRIX* m, const KxVECTOR* o1, const KxVECTOR* x1, const KxVECTOR* y1,
                          const KxVECTOR* z1, const KxVECTOR* o2, const KxVECTOR* x2, const KxVECTOR* y2,
                          const KxVECTOR* z2);
KX_API void KxMxSpaceWarp(KxMATRIX* m, const KxVECTOR* o1, const KxVECTOR* x1, const KxVECTOR* y1,
                          const KxVECTOR* z1, const KxVECTOR* o2, const KxVECTOR* x2, const KxVECTOR* y2,
                          const KxVECTOR* z2);
KX_API int32_t KxMxDelta(KxMATRIX* result, const KxMATRIX* a, const KxMATRIX* b); // b a^-1
KX_API void KxMxPerspective(KxMATRIX* m, double x1, double x2, double y1, double y2, double d);
KX_API void KxMxConcatPerspective(KxMATRIX* m, double x1, double x2, double y1, double y2, double d);
KX_API void KxMxOrthogonal(KxMATRIX* m, double x1, double x2, double y1, double y2);
KX_API void KxMxConcatOrthogonal(KxMATRIX* m, double x1, double x2, double y1, double y2);
KX_API void KxMxPersp(KxMATRIX* m, double x1, double x2, double y1, double y2, double n, double f);
KX_API void KxMxOrtho(KxMATRIX* m, double x1, double x2, double y1, double y2, double n, double f);
KX_API void KxMxPlaneHitBySource(KxMATRIX* m, const KxVECTOR* p, const KxVECTOR* n);
KX_API void KxMxPlaneHitByDirection(KxMATRIX* m, const KxVECTOR* p, const KxVECTOR* n);

// ---- coordinate systems (heading-pitch-bank here aims the x axis) ----
KX_API void KxCSIdentity(KxCOORDSYS* cs);
KX_API KxCOORDSYS* KxCsSet(KxCOORDSYS* cs, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                           const KxVECTOR* z);
KX_API int32_t KxCsEq(const KxCOORDSYS* a, const KxCOORDSYS* b);
KX_API double KxCsNormalize(KxCOORDSYS* cs);          // -> length of x cross y
KX_API int32_t KxCsNormalizeKeepSpin(KxCOORDSYS* cs); // -> 1, or -1 when z was negated
KX_API double KxCsRemoveScale(KxCOORDSYS* cs);        // -> former length of z
KX_API void KxCsRemoveRotation(KxCOORDSYS* cs);
KX_API void KxCsRemoveSkew(KxCOORDSYS* cs);
KX_API void KxCsRotate(KxCOORDSYS* cs, double a1, double a2, double a3);
KX_API int32_t KxCsFRotate2V(KxCOORDSYS* cs, const KxVECTOR* from, const KxVECTOR* to,
                             const KxVECTOR* fallback); // -> 0

KX_API KxVECTOR* KxCsMapV(KxVECTOR* result, const KxVECTOR* p, const KxCOORDSYS* cs);
KX_API KxVECTOR* KxCsMapVExt(KxVECTOR* result, const KxVECTOR* p, const KxCOORDSYS* cs);
KX_API KxVECTOR* KxCsUnmapV(KxVECTOR* result, const KxVECTOR* local, const KxCOORDSYS* cs);
KX_API void KxCsMapCs(KxCOORDSYS* result, const KxCOORDSYS* cs, const KxCOORDSYS* ref);
KX_API void KxCsUnmapCs(KxCOORDSYS* result, const KxCOORDSYS* local, const KxCOORDSYS* ref);
KX_API void KxCsPrepareLinComp(KxCOORDSYS* result, const KxCOORDSYS* cs);
// count < 1: both corners become (0, 0, 0)
KX_API void KxCsBoundingBox(const KxCOORDSYS* cs, const KxVECTOR* points, int32_t count, KxVECTOR* minimum,
                            KxVECTOR* maximum);
KX_API int32_t KxCsFit(KxCOORDSYS* cs, const KxCOORDSYS* ref); // -> 1 when cs changed

KX_API void KxCsSetAngles(double heading, double pitch, double bank, const KxCOORDSYS* source,
                          KxCOORDSYS* result);
KX_API void KxCsGetAngles(double* heading, double* pitch, double* bank, const KxCOORDSYS* ref,
                          const KxCOORDSYS* cs);
KX_API void KxCsSetAnglesT(double heading, double pitch, double twist, const KxCOORDSYS* source,
                           KxCOORDSYS* result);
KX_API void KxCsGetAnglesT(double* heading, double* pitch, double* twist, const KxCOORDSYS* ref,
                           const KxCOORDSYS* cs);
KX_API void KxCsSetFastAngles(double fastHeading, double fastPitch, double fastBank, const KxCOORDSYS* source,
                              KxCOORDSYS* result);
KX_API void KxCsGetFastAngles(double* fastHeading, double* fastPitch, double* fastBank, const KxCOORDSYS* ref,
                              const KxCOORDSYS* cs);
KX_API void KxCsHPBToFastAngle(double heading, double pitch, double bank, double* fastHeading,
                               double* fastPitch, double* fastBank);
KX_API void KxCsHPBFromFastAngle(double* heading, double* pitch, double* bank, double fastHeading,
                                 double fastPitch, double fastBank);
KX_API KxVECTOR* KxCsPFromPolar(KxVECTOR* result, double heading, double pitch, double distance,
                                const KxCOORDSYS* cs);
KX_API KxVECTOR* KxCsVFromPolar(KxVECTOR* result, double heading, double pitch, double length,
                                const KxCOORDSYS* cs);
KX_API void KxCsPToPolar(double* heading, double* pitch, double* distance, const KxVECTOR* p,
                         const KxCOORDSYS* cs);
KX_API void KxCsVToPolar(double* heading, double* pitch, double* length, KxVECTOR* v, const KxCOORDSYS* cs);
KX_API int32_t KxCsRead(KxCOORDSYS* cs, void* file);
KX_API int32_t KxCsWrite(const KxCOORDSYS* cs, void* file);

// ---- Euler angles (heading-pitch-bank here aims the z axis) ----
KX_API void KxHPBToXYZ(KxVECTOR* x, KxVECTOR* y, KxVECTOR* z, double heading, double pitch, double bank);
// reads only x and z (y may be null)
KX_API void KxHPBFromXYZ(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* z, double* heading,
                         double* pitch, double* bank);
KX_API void KxMxFromHPB(KxMATRIX* m, const double* angles);
KX_API void KxMxToHPB(const KxMATRIX* m, double* angles);
KX_API void KxHPToDir(KxVECTOR* direction, double heading, double pitch);
KX_API double KxDirToHP(double* heading, const KxVECTOR* direction); // -> pitch
KX_API void KxHPTToXYZ(KxVECTOR* x, KxVECTOR* y, KxVECTOR* z, double heading, double pitch, double twist);
// reads only x and z (y may be null)
KX_API void KxHPTFromXYZ(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* z, double* heading,
                         double* pitch, double* twist);
KX_API void KxChooseNearestHPB(double* angles, const double* reference);
KX_API void KxChooseNearestHPT(double* angles, const double* reference);
KX_API void KxMxRotateEuler(KxMATRIX* m, double a, double b, double c); // Rx(a) Ry(b) Rz(c)
KX_API void KxMxRotateEulerGeneral(KxMATRIX* m, double a, double b, double c, int32_t orderX, int32_t orderY,
                                   int32_t orderZ);
// reads only x and z (y may be null)
KX_API void KxEulerFromXYZ(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* z, double* a, double* b,
                           double* c);
KX_API void KxEulerFromMx(const KxMATRIX* m, double* a, double* b, double* c);

// ---- intuitive transform values ----
KX_API void KxMxIntuiIdentity(KxINTUITIVE* values);
KX_API void KxMxFromIntui(KxMATRIX* m, const KxINTUITIVE* values);
KX_API void KxMxToIntui(KxINTUITIVE* values, const KxMATRIX* m, const KxINTUITIVE* previous);
KX_API void KxMxIntuiSpace(KxMATRIX* m);

// ---- quaternions and axis-angle (the quaternion of axis u, angle a is (-u sin(a/2), cos(a/2))) ----
KX_API double KxAxAngleToQ(KxQUATERNION* q, const KxVECTOR* axis, double angle); // -> w
KX_API double KxQToAxAngle(const KxQUATERNION* q, KxVECTOR* axis);               // -> angle
KX_API void KxQToMatrix(const KxQUATERNION* q, KxMATRIX* m);
KX_API void KxMatrixToQ(KxQUATERNION* q, const KxMATRIX* m);
KX_API void KxHPBToQ(KxQUATERNION* q, const double* angles);
KX_API void KxHPTToQ(KxQUATERNION* q, const double* angles);
KX_API void KxQToHPB(KxQUATERNION* q, double* angles);                    // normalises q in place
KX_API void KxQToHPT(KxQUATERNION* q, double* angles);                    // normalises q in place
KX_API void KxAxAngleToHPB(double* angles, KxVECTOR* axis, double angle); // normalises axis in place
KX_API void KxAxAngleToHPT(double* angles, KxVECTOR* axis, double angle); // normalises axis in place
KX_API double KxHPBToAxAngle(KxVECTOR* axis, const double* angles);
KX_API double KxHPTToAxAngle(KxVECTOR* axis, const double* angles);
