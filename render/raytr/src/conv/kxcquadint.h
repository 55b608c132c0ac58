// Steps the ellipsoid, cylinder, cone and hyperboloid converters share: required tags, the angular
// sector, the two cut planes, the cut volume, the sector clip and the network form of their tags.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "kxconvint.h"

// A tag the conversion cannot do without: its id, its name for the error and where it goes.
struct KxQuadNeed {
    uint32_t tag;
    const char* name;
    KxVECTOR* out;
};

// Reads the vectors of the rows; the first one missing is reported as "<cls>: tag <name> missing".
bool kxQuadNeedVectors(KxTagItem* tags, const char* cls, const KxQuadNeed* rows, int32_t count);
// Reads the double a required tag points to, reporting it as above when missing.
bool kxQuadNeedDouble(KxTagItem* tags, const char* cls, uint32_t tag, const char* name, double* out);

// The angular sector from As to Ae: start and end directions, the face normals (out of the kept part),
// the kind (0 half-turn, 1 under, 2 over a half-turn) and the oriented axis.
struct KxQuadSector {
    KxVECTOR s, e, ns, ne, cd;
    int32_t kind;
};
// axis is the shape's own copy of its axis, reversed into cd when (a x b) . axis < 0.
void kxQuadSectorData(const KxVECTOR& a, const KxVECTOR& b, const KxVECTOR& c, double as, double ae,
                      const KxVECTOR& axis, KxQuadSector* out);

// Two cut or end planes with their normals pointing out of the region between them.
struct KxQuadCut {
    KxVECTOR p1, p2, w1, w2, slab;
    double d1;
    bool parallel;
};
// w = unit(n x u) of each plane, oriented by the step from p1 to p2 (the plane points may be moved
// to other points of their planes first).
void kxQuadCutPlanes(KxQuadCut* c, const KxVECTOR& n1, const KxVECTOR& u1, const KxVECTOR& n2,
                     const KxVECTOR& u2);
void kxQuadOrient(KxQuadCut* c);

// Closes the innermost object unless the run has failed already (the finish closes it then).
void kxQuadEnd(KxConvRun& r);
// The slab between parallel planes, else the inverted exclusive or of the two half-spaces.
void kxQuadCutVolume(KxConvRun& r, const KxQuadCut& c);
// A half-space volume, closed at once.
void kxQuadHalfSpace(KxConvRun& r, const KxVECTOR& centre, const KxVECTOR& direction);
// The sector converter around the oriented axis.
void kxQuadSectorCompound(KxConvRun& r, const KxVECTOR& centre, const KxQuadSector& s);
// Inside a surface: a half-space for a half-turn, else the sector converter.
void kxQuadSectorClip(KxConvRun& r, const KxVECTOR& centre, const KxQuadSector& s);
// The empty volume of a degenerate shape, in world coordinates; then the finish.
int64_t kxQuadEmpty(KxConvRun& r, bool volume);

// Network form of the 18 tags from first: kinds holds one letter per tag, 'V' vector, 'F' double,
// 'L' 32-bit value. Other tags go to the superclass.
int64_t kxQuadTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                  uint32_t first, const char* kinds);

inline KxVECTOR kxQAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR kxQSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR kxQMul(const KxVECTOR& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline double kxQDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR kxQCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit vector; the zero vector stays zero.
KxVECTOR kxQUnit(const KxVECTOR& a);
bool kxQFinite(const KxVECTOR& a);
// v minus its component along d (d of any length).
KxVECTOR kxQOrt(const KxVECTOR& v, const KxVECTOR& d);
