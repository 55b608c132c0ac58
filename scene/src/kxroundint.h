// Geometry shared by the round shapes (cylinder, cone, cut cone): the angle rule of u, the bands of v,
// plane hits, grid distributions, the 24-point rim faces and the face-triple handle selection.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// Shape flag bits shared by the round shapes' flags byte.
constexpr uint8_t KxROUNDF_INFINITE = 0x01;
constexpr uint8_t KxROUNDF_UNCOVERED1 = 0x02;
constexpr uint8_t KxROUNDF_UNCOVERED2 = 0x04;
constexpr uint8_t KxROUNDF_SECTOR = 0x08;

constexpr double KxRoundPi = 3.1415926536;
constexpr double KxRoundTwoPi = 6.2831853072;
constexpr double KxRoundThird = 0.3333333333333333;
constexpr double KxRoundTwoThirds = 0.6666666666666666;
constexpr int32_t KxRoundRimCount = 24; // points of a rim face

// Small vector arithmetic by value.
inline KxVECTOR KxRAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR KxRSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR KxRMul(const KxVECTOR& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline double KxRDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR KxRCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// (1 - s) a + s b
inline KxVECTOR KxRLerp(const KxVECTOR& a, const KxVECTOR& b, double s) {
    return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}

// The side runs over [vs, ve] of v; cap 1 over [0, vs], cap 2 over [ve, 1].
struct KxRoundBand {
    double vs, ve;
    bool cap1, cap2;
};
KxRoundBand KxRoundBands(bool cap1, bool cap2);
// Caps of a flags byte: cap 1 when flags & 3 is 0, cap 2 when flags & 5 is 0.
KxRoundBand KxRoundBandsOf(uint8_t flags);

// The radial term of u: w = a cos phi + b sin phi on the mantle; on a sector's start face (face 1) and
// end face (face 2) the rim vector scaled down towards the axis.
struct KxRoundRadial {
    KxVECTOR w;
    double phi;
    int32_t part; // 0 mantle, 1 start face, 2 end face
};
KxRoundRadial KxRoundRadialOf(double u, const KxVECTOR& a, const KxVECTOR& b, bool sector, double as,
                              double ae);

// Where the line p + t d meets the plane through q with normal n; fallback when they are parallel
// (met, when given, tells which).
KxVECTOR KxRoundHit(const KxVECTOR& p, const KxVECTOR& d, const KxVECTOR& q, const KxVECTOR& n,
                    const KxVECTOR& fallback, bool* met = nullptr);
// (m - p) x (n - p), not normalised.
KxVECTOR KxRoundPlaneNormal(const KxVECTOR& p, const KxVECTOR& m, const KxVECTOR& n);

// The point of v on a body between two planes: the generator line (g0 + t gd) meets the planes at the
// rims, the axis line (o + t c) at the cap centres; fallback Pk.
struct KxRoundPlanes {
    KxVECTOR p1, n1, p2, n2;
};
KxVECTOR KxRoundTwoPlanePoint(const KxVECTOR& g0, const KxVECTOR& gd, const KxVECTOR& o, const KxVECTOR& c,
                              const KxRoundPlanes& pl, const KxRoundBand& band, double v);

// Grid distributions: U around the axis, V across caps and side (two planes), V of a one-cap cone.
double KxRoundGridU(int32_t i, int32_t n, bool sector);
double KxRoundGridV(int32_t j, int32_t n, bool cap1, bool cap2);
double KxRoundGridVCone(int32_t j, int32_t n, bool cap);

// The coordinate system of a rim face: origin the mean of the points, x along the axis, y and z across it,
// all after the matrix m.
void KxRoundFaceSpace(const KxVECTOR* points, int32_t count, const KxVECTOR& axis, const KxMATRIX& m,
                      KxCOORDSYS* out);

// Angle of point `which` around the frame of a and b (each taken from o), in absolute space; the start and
// end angles of points s and e, equal ones making a full turn.
double KxRoundAngleOf(void* obj, const KxVECTOR* p, int32_t which, int32_t o, int32_t a, int32_t b);
void KxRoundAngles(void* obj, const KxVECTOR* p, int32_t o, int32_t a, int32_t b, int32_t s, int32_t e,
                   double* as, double* ae);

// The two rim faces of a round shape (0 the start cap, 1 the end cap) and their face messages: the faces to
// a hook, a face's coordinate system around the axis, a face's point loop. word names the class in errors.
typedef void (*KxRoundRimFn)(KxClass* cl, void* obj, int32_t face, KxVECTOR* out);
int64_t KxRoundEnumFaces(KxClass* cl, void* obj, KxMsgArgs args, KxRoundRimFn rim);
int64_t KxRoundGetFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, const char* word,
                            KxRoundRimFn rim, const KxVECTOR& axis);
int64_t KxRoundGetFacePointLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args,
                                const char* word, KxRoundRimFn rim);

// Widens each axis of a box (min x, max x, min y, max y, min z, max z) to at least 1e-4.
void KxRoundWidenBox(double* box);
// Starts a box at p, and takes p in.
void KxRoundBoxStart(double* box, const KxVECTOR& p);
void KxRoundBoxAdd(double* box, const KxVECTOR& p);

// Handle selection of shapes whose faces stand for three consecutive points. faceFirst[f] is the first
// point of face f. Face kind -90; point kind 0, or any kind other than -90 when anyKindIsPoint.
// Face toggling and querying use the integer mean of the three bytes, or their sum when sumRule.
// Indices out of range change nothing and answer 0. Returns the queried byte (or mean/sum) for
// KxPRIMM_HANDLESELECTED, else 1 when the method was one of the selection messages, -1 otherwise.
struct KxRoundSelSpec {
    int32_t pointCount;
    const int32_t* faceFirst;
    int32_t faceCount;
    bool anyKindIsPoint;
    bool sumRule;
};
int64_t KxRoundSelection(uint8_t* bytes, const KxRoundSelSpec& spec, uint32_t method, int64_t index,
                         int64_t weight, int64_t kind);

// The stored section of a round shape: its points, then its flags byte. From flagsVersion on the flags
// are stored (files of exactly that version also get face mode); older files keep the open caps and the
// sector in the primitive's flags named by oldPrimFlags, and get face mode.
struct KxRoundStore {
    const char* file; // the class file, for reports
    const char* noun; // the shape, for reports
    uint32_t clid;
    int32_t pointCount;
    int32_t flagsVersion;
    uint8_t facesFlag;
    uint32_t oldPrimFlags; // of KxPRIMF_UNCOVERED1, KxPRIMF_UNCOVERED2, KxPRIMF_SECTOR
};
int64_t KxRoundReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         const KxRoundStore& s, KxVECTOR* pts, uint8_t* flags);
