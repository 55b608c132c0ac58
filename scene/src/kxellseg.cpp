// kxellseg: the analytic ellipsoid segment: an ellipsoid about a centre with three semi-axes, the slice
// between two cutting planes of its own, optionally a sector, with caps that can be left open.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxgeomask.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxshapeids.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"
#include "kxroundint.h"
#include "kxshapeint.h"

namespace {

// Stored order: N before M in each plane.
enum EllSegPoint { ES_O, ES_A, ES_B, ES_C, ES_P1, ES_N1, ES_M1, ES_P2, ES_N2, ES_M2, ES_AS, ES_AE };
constexpr int32_t esPointCount = 12;

constexpr uint8_t ESF_POINTS = 0x10; // point handles active in edit mode
constexpr uint8_t ESF_FACES = 0x20;  // face handles active in edit mode

struct EllSegData {
    KxVECTOR pts[esPointCount]; // object space, all positions
    uint8_t sel[esPointCount];
    uint8_t flags;
};

enum { ES_DefaultName, ES_ClassName, ES_TextCount };
const char* const esDefaultTexts[ES_TextCount] = {"ellipsoid segment", "Ellipsoid Segment"};
KxStringEntry esTexts[ES_TextCount] = {{"DefaultName", const_cast<char*>("ellipsoid segment"), 0},
                                       {"ClassName", const_cast<char*>("Ellipsoid Segment"), 0}};

KxShapeClassState esState;

const KxTagDescr esTable[] = {
    {"Center", KxELLSEGA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxELLSEGA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxELLSEGA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxELLSEGA_C, 10, 0, 0, 0, 0, 0, 0},
    {"LengthA", KxELLSEGA_LengthA, 2, 0, 0, 0, 0, 0, 0},
    {"LengthB", KxELLSEGA_LengthB, 2, 0, 0, 0, 0, 0, 0},
    {"LengthC", KxELLSEGA_LengthC, 2, 0, 0, 0, 0, 0, 0},
    {"Depth", KxELLSEGA_Len, 2, 0, 0, 0, 0, 0, 0},
    {"P1", KxELLSEGA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"M1", KxELLSEGA_M1, 10, 0, 0, 0, 0, 0, 0},
    {"N1", KxELLSEGA_N1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxELLSEGA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"M2", KxELLSEGA_M2, 10, 0, 0, 0, 0, 0, 0},
    {"N2", KxELLSEGA_N2, 10, 0, 0, 0, 0, 0, 0},
    {"Start Angle", KxELLSEGA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"End Angle", KxELLSEGA_AE, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const uint32_t esPointTags[] = {KxELLSEGA_Center, KxELLSEGA_A,  KxELLSEGA_B,  KxELLSEGA_C,  KxELLSEGA_P1,
                                KxELLSEGA_M1,     KxELLSEGA_N1, KxELLSEGA_P2, KxELLSEGA_M2, KxELLSEGA_N2};
const uint32_t esUpdateTags[] = {KxELLSEGA_Center, KxELLSEGA_A,  KxELLSEGA_B,
                                 KxELLSEGA_C,      KxELLSEGA_AS, KxELLSEGA_AE};
const int32_t esFaceFirst[2] = {ES_P1, ES_P2};

int64_t esDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
const KxShapeRegFn esPrerequisites[] = {KxRegisterCSphereClass, nullptr};
const KxShapeClassInfo esInfo = {KxCLID_ELLIPSOIDSEGMENT,
                                 "kxellseg",
                                 "ellipsegment",
                                 KxELLIPSOIDSEGMENT_VERSION,
                                 int32_t(sizeof(EllSegData)),
                                 esDispatcher,
                                 esTexts,
                                 esDefaultTexts,
                                 esTable,
                                 "kxobj/clellipsoidsegment",
                                 esPrerequisites};

EllSegData* esData(KxClass* cl, void* obj) {
    return static_cast<EllSegData*>(KxInstData(cl, obj));
}

// ---- geometry in the space the points are given in ----

KxVECTOR esRel(const KxVECTOR* p, int32_t i, int32_t base) {
    return KxRSub(p[i], p[base]);
}

int32_t esPlaneBase(int32_t k) {
    return k == 1 ? ES_P1 : ES_P2;
}

KxVECTOR esPlaneNormal(const KxVECTOR* p, int32_t k) {
    int32_t b = esPlaneBase(k);
    return KxRoundPlaneNormal(p[b], p[b + 2], p[b + 1]);
}

// Qk: the axis meets plane k; the pole on the side of Pk when it does not, or beyond the pole.
KxVECTOR esAxisHit(const KxVECTOR* p, int32_t k) {
    int32_t b = esPlaneBase(k);
    KxVECTOR c = esRel(p, ES_C, ES_O);
    bool met = false;
    KxVECTOR q = KxRoundHit(p[ES_O], c, p[b], esPlaneNormal(p, k), p[b], &met);
    KxVECTOR off = KxRSub(q, p[ES_O]);
    if (met && KxRDot(off, off) <= KxRDot(c, c)) return q;
    return KxRDot(c, KxRSub(p[b], p[ES_O])) < 0 ? KxRSub(p[ES_O], c) : p[ES_C];
}

// Coordinates of v in the frame e1, e2, e3; false when the frame is flat.
bool esFrameCoords(const KxVECTOR& v, const KxVECTOR& e1, const KxVECTOR& e2, const KxVECTOR& e3, double* k) {
    double det = KxRDot(e1, KxRCross(e2, e3));
    if (std::fabs(det) < 1e-300 || !std::isfinite(det)) return false;
    k[0] = KxRDot(v, KxRCross(e2, e3)) / det;
    k[1] = KxRDot(e1, KxRCross(v, e3)) / det;
    k[2] = KxRDot(e1, KxRCross(e2, v)) / det;
    return true;
}

// The meridian of angle phi: origin O, axes c, w (the section direction) and e = unit(c x w); the ellipsoid
// is the unit circle x^2 + y^2 = 1 there.
struct EsMeridian {
    KxVECTOR o, c, w, e;
};

EsMeridian esMeridian(const KxVECTOR* p, double phi) {
    KxVECTOR a = esRel(p, ES_A, ES_O), b = esRel(p, ES_B, ES_O);
    EsMeridian m{
        p[ES_O], esRel(p, ES_C, ES_O), KxRAdd(KxRMul(a, std::cos(phi)), KxRMul(b, std::sin(phi))), {}};
    NormCross(&m.e, &m.c, &m.w);
    return m;
}

KxVECTOR esSurface(const EsMeridian& m, double x) {
    return KxRAdd(KxRAdd(m.o, KxRMul(m.c, x)), KxRMul(m.w, std::sqrt(std::fabs(1 - x * x))));
}

// The meridian parameter x where plane k's trace meets the circle on the side y > 0; the parameter of Qk
// when it does not.
double esRimParameter(const KxVECTOR* p, const EsMeridian& m, int32_t k) {
    double q[3], dir[3];
    KxVECTOR trace = KxRCross(esPlaneNormal(p, k), m.e);
    if (!esFrameCoords(KxRSub(esAxisHit(p, k), m.o), m.c, m.w, m.e, q) ||
        !esFrameCoords(trace, m.c, m.w, m.e, dir))
        return 0;
    double x0 = q[0];
    if (std::fabs(dir[0]) < 1e-8) return x0;
    double s = dir[1] / dir[0];
    if (std::fabs(s) < 1e-8) return x0;
    double i = -s * x0, d = 2 * s * i, e = s * s + 1;
    double disc = d * d - 4 * e * (i * i - 1);
    if (disc < 0) return x0;
    return s > 0 ? (std::sqrt(disc) - d) / (2 * e) : (-d - std::sqrt(disc)) / (2 * e);
}

// The angle of u (run the other way round) and the part of the side it lies on.
struct EsAngle {
    double phi, h;
    int32_t part; // 0 curved, 1 start face, 2 end face
};

EsAngle esAngleAt(uint8_t flags, double as, double ae, double u) {
    double h = 1 - u;
    if (!(flags & KxROUNDF_SECTOR)) return {2 * KxRoundPi * h, h, 0};
    double span = ae - as;
    if (span < 0) span += KxRoundTwoPi;
    double phi = as + (h - KxRoundThird) * span / KxRoundThird;
    if (h > KxRoundTwoThirds) return {phi, h, 2};
    if (h < KxRoundThird) return {phi, h, 1};
    return {phi, h, 0};
}

KxRoundBand esBands(uint8_t flags) {
    return KxRoundBands((flags & KxROUNDF_UNCOVERED1) == 0, (flags & KxROUNDF_UNCOVERED2) == 0);
}

double esBandShare(const KxRoundBand& band, double v) {
    double span = band.ve - band.vs;
    double t = span > 0 ? (v - band.vs) / span : 0;
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// The point of the side at angle phi and band share t.
KxVECTOR esSidePoint(const KxVECTOR* p, double phi, double t) {
    EsMeridian m = esMeridian(p, phi);
    double x1 = esRimParameter(p, m, 1), x2 = esRimParameter(p, m, 2);
    return esSurface(m, x1 + (x2 - x1) * t);
}

KxVECTOR esEvaluate(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxRoundBand band = esBands(flags);
    EsAngle ang = esAngleAt(flags, as, ae, u);
    double t = esBandShare(band, v);
    KxVECTOR q1 = esAxisHit(p, 1), q2 = esAxisHit(p, 2);
    KxVECTOR r;
    if (ang.part == 0) {
        r = esSidePoint(p, ang.phi, t);
    } else {
        // A flat face: from the rim at the face's angle to the axis.
        double g = ang.part == 2 ? (ang.h - KxRoundTwoThirds) / KxRoundThird : 1 - ang.h / KxRoundThird;
        KxVECTOR rim = esSidePoint(p, ang.part == 2 ? ae : as, t);
        r = KxRAdd(KxRMul(KxRLerp(q1, q2, t), g), KxRMul(rim, 1 - g));
    }
    if (v < band.vs && band.cap1) return KxRLerp(q1, r, v / band.vs);
    if (v > band.ve && band.cap2) return KxRLerp(r, q2, (v - band.ve) / (1 - band.ve));
    return r;
}

// The normal of the point that evaluation gives for the same (u, v).
KxVECTOR esNormal(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxRoundBand band = esBands(flags);
    if ((v < band.vs && band.cap1) || (v > band.ve && band.cap2)) {
        int32_t k = v < band.vs && band.cap1 ? 1 : 2;
        KxVECTOR n = esPlaneNormal(p, k);
        VNorm(&n);
        KxVECTOR away = k == 1 ? KxRSub(p[ES_P1], p[ES_P2]) : KxRSub(p[ES_P2], p[ES_P1]);
        return KxRDot(n, away) < 0 ? KxRMul(n, -1) : n;
    }
    EsAngle ang = esAngleAt(flags, as, ae, u);
    if (ang.part != 0) {
        KxVECTOR a = esRel(p, ES_A, ES_O), b = esRel(p, ES_B, ES_O), c = esRel(p, ES_C, ES_O);
        KxVECTOR e0, q0, e1, q1;
        KxComputeSectorData(&a, &b, &c, as, ae, &e0, &q0, &e1, &q1);
        return ang.part == 1 ? q0 : q1;
    }
    EsMeridian m = esMeridian(p, ang.phi);
    double x1 = esRimParameter(p, m, 1), x2 = esRimParameter(p, m, 2);
    double x = x1 + (x2 - x1) * esBandShare(band, v);
    double y = std::sqrt(std::fabs(1 - x * x));
    KxVECTOR n;
    if (y < 1e-12) {
        // At a pole the meridian's tangent runs across the axis: the normal is the axis outwards.
        n = KxRMul(m.c, x < 0 ? -1 : 1);
        VNorm(&n);
        return n;
    }
    KxVECTOR tangent = KxRSub(m.c, KxRMul(m.w, x / y));
    NormCross(&n, &m.e, &tangent);
    return n;
}

// ---- absolute-space measures ----

struct EsAbs {
    KxVECTOR o, e;       // centre and unit axis
    KxVECTOR q[2], n[2]; // plane points and unit normals
    KxVECTOR a, b, c;    // waist and axis vectors
};

EsAbs esAbsolute(void* obj, const KxVECTOR* p) {
    EsAbs m;
    m.o = p[ES_O];
    KxShapeToAbs(obj, &m.o);
    m.a = esRel(p, ES_A, ES_O);
    m.b = esRel(p, ES_B, ES_O);
    m.c = esRel(p, ES_C, ES_O);
    KxShapeToAbsL(obj, &m.a);
    KxShapeToAbsL(obj, &m.b);
    KxShapeToAbsL(obj, &m.c);
    m.e = m.c;
    VNorm(&m.e);
    for (int32_t k = 0; k < 2; k++) {
        int32_t base = esPlaneBase(k + 1);
        KxVECTOR q = p[base], mv = esRel(p, base + 2, base), nv = esRel(p, base + 1, base);
        KxShapeToAbs(obj, &q);
        KxShapeToAbsL(obj, &mv);
        KxShapeToAbsL(obj, &nv);
        m.q[k] = q;
        NormCross(&m.n[k], &mv, &nv);
    }
    return m;
}

double esSign(double x) {
    return x > 0 ? 1 : -1;
}

// Signed positions of plane k on the axis from the centre: m as met (the pole's distance on the plane
// point's side when the axis misses it), s limited to the ellipsoid's axis segment.
void esPlanePosition(const EsAbs& m, const KxVECTOR* p, void* obj, int32_t k, double* met, double* limited) {
    double len = VLen(&m.c);
    bool hit = false;
    KxVECTOR h = KxRoundHit(m.o, m.e, m.q[k - 1], m.n[k - 1], m.o, &hit);
    if (hit) {
        KxVECTOR off = KxRSub(h, m.o);
        *met = KxRDot(off, m.e) < 0 ? -VLen(&off) : VLen(&off);
    } else {
        KxVECTOR side = esRel(p, esPlaneBase(k), ES_O);
        KxShapeToAbsL(obj, &side);
        *met = KxRDot(side, m.e) < 0 ? -len : len;
    }
    *limited = len < std::fabs(*met) ? esSign(*met) * len : *met;
}

double esDepth(void* obj, const KxVECTOR* p) {
    EsAbs m = esAbsolute(obj, p);
    double m1, s1, m2, s2;
    esPlanePosition(m, p, obj, 1, &m1, &s1);
    esPlanePosition(m, p, obj, 2, &m2, &s2);
    return std::fabs(s1 - s2);
}

double esAbsLength(void* obj, const KxVECTOR* p, int32_t which) {
    KxVECTOR v = esRel(p, which, ES_O);
    KxShapeToAbsL(obj, &v);
    return VLen(&v);
}

double esAngleOf(void* obj, const KxVECTOR* p, int32_t which) {
    return KxRoundAngleOf(obj, p, which, ES_O, ES_A, ES_B);
}

void esAngles(void* obj, const KxVECTOR* p, double* as, double* ae) {
    KxRoundAngles(obj, p, ES_O, ES_A, ES_B, ES_AS, ES_AE, as, ae);
}

void esAskAngles(void* obj, double* as, double* ae) {
    *as = 0;
    *ae = 0;
    KxGetAttrs(obj, KxELLSEGA_AS, as, KxELLSEGA_AE, ae, KxTAG_END);
}

// ---- attribute rules ----

int64_t esSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating);

void esDefaults(EllSegData* d) {
    static const KxVECTOR defaults[esPointCount] = {{0, 0, 0},     {0.1, 0, 0},   {0, 0, 0.1}, {0, 1, 0},
                                                    {0, 0, 0},     {0, 0, 0.1},   {0.1, 0, 0}, {0, 0.1, 0},
                                                    {0, 0.1, 0.1}, {0.1, 0.1, 0}, {0, 0, 0},   {0, 0, 0}};
    memcpy(d->pts, defaults, sizeof(defaults));
    memset(d->sel, 0, sizeof(d->sel));
    d->flags = ESF_FACES;
}

int64_t esCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, esInfo, esState);
    if (!o) return 0;
    esDefaults(esData(cl, o));
    esSet(cl, o, static_cast<KxTagItem*>(args), true);
    return reinterpret_cast<int64_t>(o);
}

void esSetRelative(void* obj, KxVECTOR* p, int32_t which, int32_t base, const KxVECTOR& absVector) {
    KxVECTOR v = absVector;
    KxShapeToObjL(obj, &v);
    p[which] = KxRAdd(p[base], v);
}

void esMoveGroup(void* obj, KxVECTOR* p, int32_t first, int32_t count, const KxVECTOR& absPoint) {
    KxVECTOR target = absPoint;
    KxShapeToObj(obj, &target);
    KxVECTOR delta = KxRSub(target, p[first]);
    for (int32_t i = 0; i < count; i++)
        p[first + i] = KxRAdd(p[first + i], delta);
}

void esSetAngle(void* obj, KxVECTOR* p, int32_t which, double phi) {
    KxVECTOR a = esRel(p, ES_A, ES_O), b = esRel(p, ES_B, ES_O);
    KxShapeToAbsL(obj, &a);
    KxShapeToAbsL(obj, &b);
    a = KxRMul(a, 1.1);
    b = KxRMul(b, 1.1);
    KxVECTOR w;
    AngleToVec(&w, &a, &b, phi);
    esSetRelative(obj, p, which, ES_O, w);
}

// Moves the points of plane k by an absolute-space vector.
void esShiftPlane(void* obj, KxVECTOR* p, int32_t k, const KxVECTOR& shift) {
    int32_t b = esPlaneBase(k);
    for (int32_t i = b; i < b + 3; i++) {
        KxShapeToAbs(obj, &p[i]);
        p[i] = KxRAdd(p[i], shift);
        KxShapeToObj(obj, &p[i]);
    }
}

// Plane 1 goes to the depth from plane 2 on its side, then plane 2 to the depth from the new plane 1,
// both kept within the poles.
void esSetDepth(void* obj, KxVECTOR* p, double depth) {
    double target = std::fabs(depth) < 1e-8 ? 1e-8 : depth;
    EsAbs m = esAbsolute(obj, p);
    double len = VLen(&m.c);
    auto limit = [len](double x) { return len < std::fabs(x) ? esSign(x) * len : x; };
    double m1, s1, m2, s2;
    esPlanePosition(m, p, obj, 1, &m1, &s1);
    esPlanePosition(m, p, obj, 2, &m2, &s2);
    double r1 = limit(s1 + esSign(s1 - s2) * (target - std::fabs(s1 - s2)));
    esShiftPlane(obj, p, 1, KxRMul(m.e, r1 - m1));
    double r2 = limit(s2 + esSign(s2 - r1) * (target - std::fabs(r1 - s2)));
    esShiftPlane(obj, p, 2, KxRMul(m.e, r2 - m2));
}

// A semi-axis gets the absolute length; a negative one of at least 1e-8 reverses it.
void esSetAxisLength(void* obj, KxVECTOR* p, int32_t which, double length) {
    KxVECTOR e = esRel(p, which, ES_O);
    KxShapeToAbsL(obj, &e);
    VNorm(&e);
    double l = std::fabs(length) < 1e-8 ? 1e-8 : length;
    KxVECTOR v = KxRMul(e, l);
    KxShapeToObjL(obj, &v);
    p[which] = KxRAdd(p[ES_O], v);
}

// A and B across the axis at the radius.
void esSetRadius(void* obj, KxVECTOR* p, double r) {
    double radius = std::fabs(r) < 1e-8 ? 1e-8 : r;
    KxVECTOR c = esRel(p, ES_C, ES_O), e1{1, 0, 0}, e2{0, 0, 1};
    if (VLen(&c) > 2.2250738585072014e-308) {
        VGetPerpVect(&c, &e1, &e2);
        VNorm(&e1);
        VNorm(&e2);
    } else {
        p[ES_C] = KxRAdd(p[ES_O], {0, 1, 0});
    }
    for (int32_t i : {int32_t(ES_A), int32_t(ES_B)}) {
        KxVECTOR v = KxRMul(i == ES_A ? e1 : e2, radius);
        KxShapeToObjL(obj, &v);
        p[i] = KxRAdd(p[ES_O], v);
    }
}

void esInheritChanged(KxClass* cl, void* obj, uint32_t first, uint32_t second) {
    KxTagItem list[] = {{first, 0, 0}, {second, 0, 0}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, list);
}

int64_t esSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    EllSegData* d = esData(cl, obj);
    KxVECTOR* p = d->pts;
    int64_t result = 0;
    bool changed = false;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        const uint32_t tag = item->tag;
        const KxVECTOR* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        const double* num = reinterpret_cast<const double*>(item->value);
        uint8_t bit = tag == KxELLSEGA_Sector       ? KxROUNDF_SECTOR
                      : tag == KxELLSEGA_Uncovered1 ? KxROUNDF_UNCOVERED1
                      : tag == KxELLSEGA_Uncovered2 ? KxROUNDF_UNCOVERED2
                                                    : 0;
        if (bit) {
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            continue;
        }
        if (tag == KxPRIMA_FaceSelection || tag == KxPRIMA_PointSelection) {
            uint8_t mode = tag == KxPRIMA_FaceSelection ? ESF_FACES : ESF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | mode) : uint8_t(d->flags & ~mode);
            continue;
        }
        bool known = false;
        switch (tag) {
        case KxPRIMA_Points:
        case KxELLSEGA_Center:
        case KxELLSEGA_A:
        case KxELLSEGA_B:
        case KxELLSEGA_C:
        case KxELLSEGA_P1:
        case KxELLSEGA_N1:
        case KxELLSEGA_M1:
        case KxELLSEGA_P2:
        case KxELLSEGA_N2:
        case KxELLSEGA_M2:
        case KxELLSEGA_AS:
        case KxELLSEGA_AE:
        case KxELLSEGA_Len:
        case KxELLSEGA_Radius:
        case KxELLSEGA_LengthA:
        case KxELLSEGA_LengthB:
        case KxELLSEGA_LengthC: known = true; break;
        default: break;
        }
        if (!known) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<int64_t>(item);
            continue;
        }
        if (!item->value) continue;
        KxShapePrep(obj, KxPRIMA_Points);
        switch (tag) {
        case KxPRIMA_Points: memcpy(p, vec, sizeof(d->pts)); break;
        case KxELLSEGA_Center: esMoveGroup(obj, p, 0, esPointCount, *vec); break;
        case KxELLSEGA_A: esSetRelative(obj, p, ES_A, ES_O, *vec); break;
        case KxELLSEGA_B: esSetRelative(obj, p, ES_B, ES_O, *vec); break;
        case KxELLSEGA_C: esSetRelative(obj, p, ES_C, ES_O, *vec); break;
        case KxELLSEGA_P1: esMoveGroup(obj, p, ES_P1, 3, *vec); break;
        case KxELLSEGA_M1: esSetRelative(obj, p, ES_M1, ES_P1, *vec); break;
        case KxELLSEGA_N1: esSetRelative(obj, p, ES_N1, ES_P1, *vec); break;
        case KxELLSEGA_P2: esMoveGroup(obj, p, ES_P2, 3, *vec); break;
        case KxELLSEGA_M2: esSetRelative(obj, p, ES_M2, ES_P2, *vec); break;
        case KxELLSEGA_N2: esSetRelative(obj, p, ES_N2, ES_P2, *vec); break;
        case KxELLSEGA_AS: esSetAngle(obj, p, ES_AS, *num); break;
        case KxELLSEGA_AE: esSetAngle(obj, p, ES_AE, *num); break;
        case KxELLSEGA_Len: esSetDepth(obj, p, *num); break;
        case KxELLSEGA_Radius: esSetRadius(obj, p, *num); break;
        case KxELLSEGA_LengthA: esSetAxisLength(obj, p, ES_A, *num); break;
        case KxELLSEGA_LengthB: esSetAxisLength(obj, p, ES_B, *num); break;
        case KxELLSEGA_LengthC: esSetAxisLength(obj, p, ES_C, *num); break;
        default: break;
        }
        KxShapeChanged(obj, KxPRIMA_Points);
        changed = true;
        if (tag == KxPRIMA_Points) continue;
        if (tag == KxELLSEGA_Radius) { // reported also while creating
            const uint32_t told[] = {KxELLSEGA_Radius, KxELLSEGA_A, KxELLSEGA_B};
            KxShapeReport(obj, told, 3);
            continue;
        }
        if (tag == KxELLSEGA_LengthA || tag == KxELLSEGA_LengthB || tag == KxELLSEGA_LengthC) {
            // Told to the superclass's handler only, also while creating.
            uint32_t axis = tag == KxELLSEGA_LengthA   ? KxELLSEGA_A
                            : tag == KxELLSEGA_LengthB ? KxELLSEGA_B
                                                       : KxELLSEGA_C;
            esInheritChanged(cl, obj, axis, tag);
            continue;
        }
        if (!creating) KxShapeReportOne(obj, tag, item->value);
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return result;
}

int64_t esGet(KxClass* cl, void* obj, KxTagItem* tags) {
    EllSegData* d = esData(cl, obj);
    const KxVECTOR* p = d->pts;
    int64_t result = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        KxVECTOR* out = reinterpret_cast<KxVECTOR*>(item->value);
        auto point = [&](int32_t i) {
            *out = p[i];
            KxShapeToAbs(obj, out);
        };
        auto rel = [&](int32_t i, int32_t base) {
            *out = esRel(p, i, base);
            KxShapeToAbsL(obj, out);
        };
        uint8_t f = d->flags;
        bool handled = item->value != 0;
        if (handled) {
            switch (item->tag) {
            case KxELLSEGA_Center: point(ES_O); break;
            case KxELLSEGA_P1: point(ES_P1); break;
            case KxELLSEGA_P2: point(ES_P2); break;
            case KxELLSEGA_A: rel(ES_A, ES_O); break;
            case KxELLSEGA_B: rel(ES_B, ES_O); break;
            case KxELLSEGA_C: rel(ES_C, ES_O); break;
            case KxELLSEGA_M1: rel(ES_M1, ES_P1); break;
            case KxELLSEGA_N1: rel(ES_N1, ES_P1); break;
            case KxELLSEGA_M2: rel(ES_M2, ES_P2); break;
            case KxELLSEGA_N2: rel(ES_N2, ES_P2); break;
            case KxELLSEGA_AS3D: rel(ES_AS, ES_O); break;
            case KxELLSEGA_AE3D: rel(ES_AE, ES_O); break;
            case KxELLSEGA_AS: KxShapePutDouble(item, esAngleOf(obj, p, ES_AS)); break;
            case KxELLSEGA_AE: {
                double as, ae;
                esAngles(obj, p, &as, &ae);
                KxShapePutDouble(item, ae);
                break;
            }
            case KxELLSEGA_Len: KxShapePutDouble(item, esDepth(obj, p)); break;
            case KxELLSEGA_Radius:
            case KxELLSEGA_LengthA: KxShapePutDouble(item, esAbsLength(obj, p, ES_A)); break;
            case KxELLSEGA_LengthB: KxShapePutDouble(item, esAbsLength(obj, p, ES_B)); break;
            case KxELLSEGA_LengthC: KxShapePutDouble(item, esAbsLength(obj, p, ES_C)); break;
            case KxPRIMA_DegreeU: KxShapePutInt(item, 2); break;
            case KxELLSEGA_Sector: KxShapePutInt(item, f & KxROUNDF_SECTOR); break;
            case KxELLSEGA_Uncovered1: KxShapePutInt(item, f & KxROUNDF_UNCOVERED1); break;
            case KxELLSEGA_Uncovered2: KxShapePutInt(item, f & KxROUNDF_UNCOVERED2); break;
            case KxPRIMA_FaceSelection: KxShapePutInt(item, f & ESF_FACES); break;
            case KxPRIMA_PointSelection: KxShapePutInt(item, f & ESF_POINTS); break;
            case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
            case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
            case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
            case KxPRIMA_PointCount: KxShapePutInt(item, esPointCount); break;
            case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
            case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
            case KxPRIMA_ComplexityV:
                KxShapePutInt(item,
                              4 - ((f & KxROUNDF_UNCOVERED1) ? 1 : 0) - ((f & KxROUNDF_UNCOVERED2) ? 1 : 0));
                break;
            case KxPRIMA_Points: *reinterpret_cast<KxVECTOR**>(item->value) = d->pts; break;
            case KxPRIMA_PointsSelection: *reinterpret_cast<uint8_t**>(item->value) = d->sel; break;
            case KxPRIMA_DefaultObjectSpace: {
                auto* cs = reinterpret_cast<KxCOORDSYS*>(item->value);
                cs->origin = p[ES_O];
                cs->xaxis = esRel(p, ES_A, ES_O);
                cs->yaxis = esRel(p, ES_B, ES_O);
                cs->zaxis = esRel(p, ES_C, ES_O);
                VNorm(&cs->xaxis);
                VNorm(&cs->yaxis);
                VNorm(&cs->zaxis);
                break;
            }
            case KxRA_Icon: *reinterpret_cast<void**>(item->value) = KxShapeIcon(esInfo, esState); break;
            default: handled = false;
            }
        }
        if (!handled && KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<int64_t>(item);
    }
    return result;
}

// ---- messages ----

int64_t esReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    static const KxRoundStore store{"kxellseg",
                                    "ellipsoid segment",
                                    KxCLID_ELLIPSOIDSEGMENT,
                                    esPointCount,
                                    1,
                                    ESF_FACES,
                                    KxPRIMF_UNCOVERED1 | KxPRIMF_UNCOVERED2 | KxPRIMF_SECTOR};
    EllSegData* d = esData(cl, obj);
    return KxRoundReadWrite(cl, obj, method, p1, p2, args, store, d->pts, &d->flags);
}

int64_t esEvaluateMsg(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool normal) {
    const double* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxellseg", __LINE__, 0, "kxellseg: evaluation without parameters or result");
    EllSegData* d = esData(cl, obj);
    double as, ae;
    esAskAngles(obj, &as, &ae);
    if (!normal) {
        *out = esEvaluate(d->pts, d->flags, as, ae, uv[0], uv[1]);
        KxShapeToSpace(obj, p1, out);
        return 1;
    }
    KxVECTOR pts[esPointCount];
    for (int32_t i = 0; i < esPointCount; i++) {
        pts[i] = d->pts[i];
        if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, &pts[i]);
    }
    *out = esNormal(pts, d->flags, as, ae, uv[0], uv[1]);
    return reinterpret_cast<int64_t>(obj);
}

void esRim(KxClass* cl, void* obj, int32_t face, KxVECTOR* out) {
    EllSegData* d = esData(cl, obj);
    double as, ae;
    esAskAngles(obj, &as, &ae);
    KxRoundBand band = esBands(d->flags);
    for (int32_t i = 0; i < KxRoundRimCount; i++)
        out[i] =
            esEvaluate(d->pts, d->flags, as, ae, double(i) / KxRoundRimCount, face == 0 ? band.vs : band.ve);
}

int64_t esEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    return KxRoundEnumFaces(cl, obj, args, esRim);
}

int64_t esGetFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFaceSpace(cl, obj, p1, p2, args, "kxellseg", esRim,
                               esRel(esData(cl, obj)->pts, ES_C, ES_O));
}

int64_t esGetFacePointLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFacePointLoop(cl, obj, p1, p2, args, "kxellseg", esRim);
}

int64_t esEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    const KxVECTOR* p = esData(cl, obj)->pts;
    int32_t index = 0;
    bool offer = !drag || (KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) != 0 &&
                           KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) != 0);
    if (offer)
        for (; index < esPointCount; index++)
            if (!KxShapeHandleCall(w, obj, p[index], index, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    // Where the axis meets each plane (when it does), then the centre.
    KxVECTOR c = esRel(p, ES_C, ES_O);
    for (int32_t k = 1; k <= 2; k++) {
        bool met = false;
        KxVECTOR h = KxRoundHit(p[ES_O], c, p[esPlaneBase(k)], esPlaneNormal(p, k), p[ES_O], &met);
        if (met && !KxShapeHandleCall(w, obj, h, index++, KxHANDLE_POINT)) return 0;
    }
    if (!KxShapeHandleCall(w, obj, p[ES_O], index, KxHANDLE_POINT)) return 0;
    return KxShapeOriginHandle(w, obj) ? 1 : 0;
}

int64_t esComputeBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxellseg", __LINE__, 0, "kxellseg: bounding box without a result");
    EllSegData* d = esData(cl, obj);
    const KxVECTOR* p = d->pts;
    KxVECTOR pts[2 + 9 * 7];
    int32_t n = 0;
    if (d->flags & KxROUNDF_SECTOR) {
        double as, ae;
        esAskAngles(obj, &as, &ae);
        KxRoundBand band = esBands(d->flags);
        pts[n++] = esEvaluate(p, d->flags, as, ae, 0, 0);
        pts[n++] = esEvaluate(p, d->flags, as, ae, 0, 1);
        for (int32_t i = 0; i <= 8; i++)
            for (int32_t j = 0; j <= 6; j++)
                pts[n++] = esEvaluate(p, d->flags, as, ae, KxRoundThird + i * 0.041666666666666664,
                                      band.vs + j * (band.ve - band.vs) / 6);
    } else {
        // The section ellipse's box where each plane cuts the lines along the axis (not limited to the
        // poles).
        KxVECTOR c = esRel(p, ES_C, ES_O);
        for (int32_t k = 1; k <= 2; k++) {
            int32_t b = esPlaneBase(k);
            KxVECTOR nk = esPlaneNormal(p, k);
            KxVECTOR h = KxRoundHit(p[ES_O], c, p[b], nk, p[b]);
            KxVECTOR ha = KxRSub(KxRoundHit(p[ES_A], c, p[b], nk, p[ES_A]), h);
            KxVECTOR hb = KxRSub(KxRoundHit(p[ES_B], c, p[b], nk, p[ES_B]), h);
            for (int32_t q = 0; q < 4; q++)
                pts[n++] = KxRAdd(KxRAdd(h, KxRMul(ha, (q & 1) ? -1 : 1)), KxRMul(hb, (q & 2) ? -1 : 1));
        }
    }
    KxShapeBox(pts, n, box);
    return 1;
}

int64_t esRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxellseg", __LINE__, 0, "kxellseg: render tags name no engine");
    EllSegData* d = esData(cl, obj);
    const KxVECTOR* p = d->pts;
    double as, ae;
    esAskAngles(obj, &as, &ae);
    KxVECTOR o = p[ES_O], p1abs = p[ES_P1], p2abs = p[ES_P2];
    KxShapeToAbs(obj, &o);
    KxShapeToAbs(obj, &p1abs);
    KxShapeToAbs(obj, &p2abs);
    KxVECTOR v[7] = {esRel(p, ES_A, ES_O),   esRel(p, ES_B, ES_O),   esRel(p, ES_C, ES_O),
                     esRel(p, ES_N1, ES_P1), esRel(p, ES_M1, ES_P1), esRel(p, ES_N2, ES_P2),
                     esRel(p, ES_M2, ES_P2)};
    for (KxVECTOR& x : v)
        KxShapeToAbsL(obj, &x);
    auto at = [](const void* x) { return reinterpret_cast<int64_t>(x); };
    uint8_t f = d->flags;
    KxTagItem tags[] = {{KxCSPHA_Center, 0, at(&o)},
                        {KxCSPHA_A, 0, at(&v[0])},
                        {KxCSPHA_B, 0, at(&v[1])},
                        {KxCSPHA_C, 0, at(&v[2])},
                        {KxCSPHA_As, 0, at(&as)},
                        {KxCSPHA_Ae, 0, at(&ae)},
                        {KxCSPHA_P1, 0, at(&p1abs)},
                        {KxCSPHA_N1, 0, at(&v[3])},
                        {KxCSPHA_U1, 0, at(&v[4])},
                        {KxCSPHA_P2, 0, at(&p2abs)},
                        {KxCSPHA_N2, 0, at(&v[5])},
                        {KxCSPHA_U2, 0, at(&v[6])},
                        {KxCSPHA_Volume, 0, KxShapeVolume(obj, method)},
                        {KxCSPHA_Surface, 0, 1},
                        {KxCSPHA_NoCut, 0, 0},
                        {KxCSPHA_Uncovered1, 0, f & KxROUNDF_UNCOVERED1},
                        {KxCSPHA_Uncovered2, 0, f & KxROUNDF_UNCOVERED2},
                        {KxCSPHA_Sector, 0, f & KxROUNDF_SECTOR},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, KxCLID_CSPHERE, 0, tags);
}

double esGridU(int32_t i, int32_t n, const void* ctx) {
    return n > 0 ? double(i) / n : 0;
}

double esGridV(int32_t j, int32_t n, const void* ctx) {
    return n > 1 ? double(j) / (n - 1) : 0;
}

int64_t esCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    EllSegData *src = esData(cl, obj), *dst = esData(cl, copy);
    memcpy(dst->pts, src->pts, sizeof(src->pts));
    memcpy(dst->sel, src->sel, sizeof(src->sel));
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return reinterpret_cast<int64_t>(copy);
}

int64_t esDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, esInfo, esState, &handled);
    if (handled) return r;
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, esTable, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_CREATE: return esCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return esSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return esGet(cl, obj, static_cast<KxTagItem*>(args));
    case KxRM_READ:
    case KxRM_WRITE: return esReadWrite(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, esData(cl, obj)->pts, esData(cl, obj)->sel,
                                esPointCount, esPointTags, 10);
    case KxRM_COPY: return esCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(EllSegData)), "kxellseg");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, esUpdateTags, 6);
    case KxPRIMM_EVALUATE: return esEvaluateMsg(cl, obj, p1, p2, args, false);
    case KxPRIMM_NORMAL: return esEvaluateMsg(cl, obj, p1, p2, args, true);
    case KxPRIMM_GETFACESPACE: return esGetFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACEPOINTLOOP: return esGetFacePointLoop(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return esEnumFaces(cl, obj, args);
    case KxPRIMM_ENUMHANDLES: return esEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return esEnumHandles(cl, obj, args, true);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: {
        // Every kind but a face names a point.
        static const KxRoundSelSpec spec{esPointCount, esFaceFirst, 2, true, false};
        int64_t answer =
            KxRoundSelection(esData(cl, obj)->sel, spec, method, p1, p2, reinterpret_cast<intptr_t>(args));
        return method == KxPRIMM_HANDLESELECTED ? answer : reinterpret_cast<int64_t>(obj);
    }
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, esData(cl, obj)->pts, esPointCount);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, esPointTags, 10);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return esComputeBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING: {
        uint8_t f = esData(cl, obj)->flags;
        return KxShapeEditString(obj, (f & ESF_POINTS) != 0, (f & ESF_FACES) != 0);
    }
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return esRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE:
        return KxShapeGridLine(obj, method, p1, p2, args, esGridU, esGridV, &esData(cl, obj)->flags);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterEllipsoidSegmentClass(KxApp* app) {
    return KxShapeRegister(app, esInfo, esState);
}
