// kxhyperb: the analytic hyperboloid of one sheet: a waist ellipse widening along an axis vector, cut by two
// planes of its own, optionally a sector, with caps that can be left open.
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
enum HyperbPoint {
    HYP_O,
    HYP_A,
    HYP_B,
    HYP_C,
    HYP_P1,
    HYP_N1,
    HYP_M1,
    HYP_P2,
    HYP_N2,
    HYP_M2,
    HYP_AS,
    HYP_AE
};
constexpr int32_t hypPointCount = 12;

constexpr uint8_t HYPF_POINTS = 0x10; // point handles active in edit mode
constexpr uint8_t HYPF_FACES = 0x20;  // face handles active in edit mode

struct HyperbData {
    KxVECTOR pts[hypPointCount]; // object space, all positions
    uint8_t sel[hypPointCount];
    uint8_t flags;
};

enum { HYP_DefaultName, HYP_ClassName, HYP_TextCount };
const char* const hypDefaultTexts[HYP_TextCount] = {"hyperboloid", "Hyperboloid"};
KxStringEntry hypTexts[HYP_TextCount] = {{"DefaultName", const_cast<char*>("hyperboloid"), 0},
                                         {"ClassName", const_cast<char*>("Hyperboloid"), 0}};

KxShapeClassState hypState;

const KxTagDescr hypTable[] = {
    {"Center", KxHYPA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxHYPA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxHYPA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxHYPA_C, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxHYPA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"M1", KxHYPA_M1, 10, 0, 0, 0, 0, 0, 0},
    {"N1", KxHYPA_N1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxHYPA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"M2", KxHYPA_M2, 10, 0, 0, 0, 0, 0, 0},
    {"N2", KxHYPA_N2, 10, 0, 0, 0, 0, 0, 0},
    {"Start Angle", KxHYPA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"End Angle", KxHYPA_AE, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const uint32_t hypPointTags[] = {KxHYPA_Center, KxHYPA_A,  KxHYPA_B,  KxHYPA_C,  KxHYPA_P1,
                                 KxHYPA_M1,     KxHYPA_N1, KxHYPA_P2, KxHYPA_M2, KxHYPA_N2};
const uint32_t hypUpdateTags[] = {KxHYPA_Center, KxHYPA_A, KxHYPA_B, KxHYPA_C, KxHYPA_AS, KxHYPA_AE};
const int32_t hypFaceFirst[2] = {HYP_P1, HYP_P2};

int64_t hypDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
const KxShapeRegFn hypPrerequisites[] = {KxRegisterCHyperbolClass, nullptr};
const KxShapeClassInfo hypInfo = {KxCLID_HYPERBOLOID,
                                  "kxhyperb",
                                  "hyperboloid",
                                  KxHYPERBOLOID_VERSION,
                                  int32_t(sizeof(HyperbData)),
                                  hypDispatcher,
                                  hypTexts,
                                  hypDefaultTexts,
                                  hypTable,
                                  "kxobj/clhyperboloid",
                                  hypPrerequisites};

HyperbData* hypData(KxClass* cl, void* obj) {
    return static_cast<HyperbData*>(KxInstData(cl, obj));
}

// ---- geometry in the space the points are given in ----

KxVECTOR hypRel(const KxVECTOR* p, int32_t i, int32_t base) {
    return KxRSub(p[i], p[base]);
}

int32_t hypPlaneBase(int32_t k) {
    return k == 1 ? HYP_P1 : HYP_P2;
}

KxVECTOR hypPlaneNormal(const KxVECTOR* p, int32_t k) {
    int32_t b = hypPlaneBase(k);
    return KxRoundPlaneNormal(p[b], p[b + 2], p[b + 1]);
}

// Qk: the axis meets plane k, or Pk.
KxVECTOR hypAxisHit(const KxVECTOR* p, int32_t k) {
    int32_t b = hypPlaneBase(k);
    return KxRoundHit(p[HYP_O], hypRel(p, HYP_C, HYP_O), p[b], hypPlaneNormal(p, k), p[b]);
}

// Coordinates of v in the frame e1, e2, e3; false when the frame is flat.
bool hypFrameCoords(const KxVECTOR& v, const KxVECTOR& e1, const KxVECTOR& e2, const KxVECTOR& e3,
                    double* k) {
    double det = KxRDot(e1, KxRCross(e2, e3));
    if (std::fabs(det) < 1e-300 || !std::isfinite(det)) return false;
    k[0] = KxRDot(v, KxRCross(e2, e3)) / det;
    k[1] = KxRDot(e1, KxRCross(v, e3)) / det;
    k[2] = KxRDot(e1, KxRCross(e2, v)) / det;
    return true;
}

// The meridian of angle phi: origin O, axes c, w and E = unit(c x w); the surface is y = sqrt(1 + x^2).
struct HypMeridian {
    KxVECTOR o, c, w, e;
};

HypMeridian hypMeridian(const KxVECTOR* p, double phi) {
    KxVECTOR a = hypRel(p, HYP_A, HYP_O), b = hypRel(p, HYP_B, HYP_O);
    HypMeridian m{
        p[HYP_O], hypRel(p, HYP_C, HYP_O), KxRAdd(KxRMul(a, std::cos(phi)), KxRMul(b, std::sin(phi))), {}};
    NormCross(&m.e, &m.c, &m.w);
    return m;
}

KxVECTOR hypSurface(const HypMeridian& m, double x) {
    return KxRAdd(KxRAdd(m.o, KxRMul(m.c, x)), KxRMul(m.w, std::sqrt(1 + x * x)));
}

// The meridian parameter x where plane k's trace meets the curve; the parameter of Qk when it does not.
double hypRimParameter(const KxVECTOR* p, const HypMeridian& m, int32_t k) {
    double q[3], dir[3];
    KxVECTOR trace = KxRCross(hypPlaneNormal(p, k), m.e);
    if (!hypFrameCoords(KxRSub(hypAxisHit(p, k), m.o), m.c, m.w, m.e, q) ||
        !hypFrameCoords(trace, m.c, m.w, m.e, dir))
        return 0;
    double x0 = q[0];
    if (std::fabs(dir[0]) < 1e-8) return x0;
    double s = dir[1] / dir[0];
    if (std::fabs(s) < 1e-8) return x0;
    double i = -s * x0, d = 2 * s * i, qq = s * s - 1;
    if (std::fabs(qq) < 1e-12) {
        // A trace parallel to an asymptote meets the curve once.
        return std::fabs(d) > 1e-12 ? (1 - i * i) / d : x0;
    }
    double disc = d * d - 4 * qq * (i * i - 1);
    if (disc < 0) return x0;
    return s > 0 ? (std::sqrt(disc) - d) / (2 * qq) : (-d - std::sqrt(disc)) / (2 * qq);
}

// The angle of u (run the other way round) and the part of the side it lies on.
struct HypAngle {
    double phi, h;
    int32_t part; // 0 curved, 1 start face, 2 end face
};

HypAngle hypAngleAt(uint8_t flags, double as, double ae, double u) {
    double h = 1 - u;
    if (!(flags & KxROUNDF_SECTOR)) return {2 * KxRoundPi * h, h, 0};
    double span = ae - as;
    if (span < 0) span += KxRoundTwoPi;
    double phi = as + (h - KxRoundThird) * span / KxRoundThird;
    if (h > KxRoundTwoThirds) return {phi, h, 2};
    if (h < KxRoundThird) return {phi, h, 1};
    return {phi, h, 0};
}

double hypBandShare(const KxRoundBand& band, double v) {
    double span = band.ve - band.vs;
    double t = span > 0 ? (v - band.vs) / span : 0;
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// The point of the side at angle phi and band share t.
KxVECTOR hypSidePoint(const KxVECTOR* p, double phi, double t) {
    HypMeridian m = hypMeridian(p, phi);
    double x1 = hypRimParameter(p, m, 1), x2 = hypRimParameter(p, m, 2);
    return hypSurface(m, x1 + (x2 - x1) * t);
}

KxVECTOR hypEvaluate(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxRoundBand band = KxRoundBandsOf(flags);
    HypAngle ang = hypAngleAt(flags, as, ae, u);
    double t = hypBandShare(band, v);
    KxVECTOR q1 = hypAxisHit(p, 1), q2 = hypAxisHit(p, 2);
    KxVECTOR r;
    if (ang.part == 0) {
        r = hypSidePoint(p, ang.phi, t);
    } else {
        // A flat face: from the rim at the face's angle to the axis.
        double g = ang.part == 2 ? (ang.h - KxRoundTwoThirds) / KxRoundThird : 1 - ang.h / KxRoundThird;
        KxVECTOR rim = hypSidePoint(p, ang.part == 2 ? ae : as, t);
        r = KxRAdd(KxRMul(KxRLerp(q1, q2, t), g), KxRMul(rim, 1 - g));
    }
    if (v < band.vs && band.cap1) return KxRLerp(q1, r, v / band.vs);
    if (v > band.ve && band.cap2) return KxRLerp(r, q2, (v - band.ve) / (1 - band.ve));
    return r;
}

// The normal of the point that evaluation gives for the same (u, v).
KxVECTOR hypNormal(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxRoundBand band = KxRoundBandsOf(flags);
    if ((v < band.vs && band.cap1) || (v > band.ve && band.cap2)) {
        int32_t k = v < band.vs && band.cap1 ? 1 : 2;
        KxVECTOR n = hypPlaneNormal(p, k);
        VNorm(&n);
        KxVECTOR away = k == 1 ? KxRSub(p[HYP_P1], p[HYP_P2]) : KxRSub(p[HYP_P2], p[HYP_P1]);
        return KxRDot(n, away) < 0 ? KxRMul(n, -1) : n;
    }
    HypAngle ang = hypAngleAt(flags, as, ae, u);
    if (ang.part != 0) {
        KxVECTOR a = hypRel(p, HYP_A, HYP_O), b = hypRel(p, HYP_B, HYP_O), c = hypRel(p, HYP_C, HYP_O);
        KxVECTOR e0, q0, e1, q1;
        KxComputeSectorData(&a, &b, &c, as, ae, &e0, &q0, &e1, &q1);
        return ang.part == 1 ? q0 : q1;
    }
    HypMeridian m = hypMeridian(p, ang.phi);
    double x1 = hypRimParameter(p, m, 1), x2 = hypRimParameter(p, m, 2);
    double x = x1 + (x2 - x1) * hypBandShare(band, v);
    KxVECTOR tangent = KxRAdd(m.c, KxRMul(m.w, x / std::sqrt(x * x + 1)));
    KxVECTOR n;
    NormCross(&n, &m.e, &tangent);
    return n;
}

// ---- absolute-space measures ----

struct HypAbs {
    KxVECTOR o, e;       // centre and unit axis
    KxVECTOR q[2], n[2]; // plane points and unit normals
    KxVECTOR a, b, c;    // waist and axis vectors
};

HypAbs hypAbsolute(void* obj, const KxVECTOR* p) {
    HypAbs m;
    m.o = p[HYP_O];
    KxShapeToAbs(obj, &m.o);
    m.a = hypRel(p, HYP_A, HYP_O);
    m.b = hypRel(p, HYP_B, HYP_O);
    m.c = hypRel(p, HYP_C, HYP_O);
    KxShapeToAbsL(obj, &m.a);
    KxShapeToAbsL(obj, &m.b);
    KxShapeToAbsL(obj, &m.c);
    m.e = m.c;
    VNorm(&m.e);
    for (int32_t k = 0; k < 2; k++) {
        int32_t base = hypPlaneBase(k + 1);
        KxVECTOR q = p[base], mv = hypRel(p, base + 2, base), nv = hypRel(p, base + 1, base);
        KxShapeToAbs(obj, &q);
        KxShapeToAbsL(obj, &mv);
        KxShapeToAbsL(obj, &nv);
        m.q[k] = q;
        NormCross(&m.n[k], &mv, &nv);
    }
    return m;
}

// Signed distances of the planes from the centre along the axis; false when the axis misses a plane.
bool hypPlaneDistances(const HypAbs& m, double* d1, double* d2) {
    bool met1 = false, met2 = false;
    KxVECTOR h1 = KxRoundHit(m.o, m.e, m.q[0], m.n[0], m.o, &met1);
    KxVECTOR h2 = KxRoundHit(m.o, m.e, m.q[1], m.n[1], m.o, &met2);
    if (!met1 || !met2) return false;
    *d1 = KxRDot(KxRSub(h1, m.o), m.e);
    *d2 = KxRDot(KxRSub(h2, m.o), m.e);
    return true;
}

double hypLength(void* obj, const KxVECTOR* p) {
    double d1, d2;
    return hypPlaneDistances(hypAbsolute(obj, p), &d1, &d2) ? std::fabs(d2 - d1) : 1.0;
}

double hypAbsLength(void* obj, const KxVECTOR* p, int32_t which) {
    KxVECTOR v = hypRel(p, which, HYP_O);
    KxShapeToAbsL(obj, &v);
    return VLen(&v);
}

// The asymptote angle along a (which = HYP_A) or b.
double hypAsymptote(void* obj, const KxVECTOR* p, int32_t which) {
    return std::atan(hypAbsLength(obj, p, which) / std::fmax(hypAbsLength(obj, p, HYP_C), 1e-8));
}

double hypAngleOf(void* obj, const KxVECTOR* p, int32_t which) {
    return KxRoundAngleOf(obj, p, which, HYP_O, HYP_A, HYP_B);
}

void hypAngles(void* obj, const KxVECTOR* p, double* as, double* ae) {
    KxRoundAngles(obj, p, HYP_O, HYP_A, HYP_B, HYP_AS, HYP_AE, as, ae);
}

void hypAskAngles(void* obj, double* as, double* ae) {
    *as = 0;
    *ae = 0;
    KxGetAttrs(obj, KxHYPA_AS, as, KxHYPA_AE, ae, KxTAG_END);
}

// ---- attribute rules ----

int64_t hypSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating);

void hypDefaults(HyperbData* d) {
    static const KxVECTOR defaults[hypPointCount] = {{0, 0, 0},     {0.1, 0, 0},   {0, 0, 0.1}, {0, 1, 0},
                                                     {0, 0, 0},     {0, 0, 0.1},   {0.1, 0, 0}, {0, 0.1, 0},
                                                     {0, 0.1, 0.1}, {0.1, 0.1, 0}, {0, 0, 0},   {0, 0, 0}};
    memcpy(d->pts, defaults, sizeof(defaults));
    memset(d->sel, 0, sizeof(d->sel));
    d->flags = HYPF_FACES;
}

int64_t hypCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, hypInfo, hypState);
    if (!o) return 0;
    hypDefaults(hypData(cl, o));
    hypSet(cl, o, static_cast<KxTagItem*>(args), true);
    return reinterpret_cast<int64_t>(o);
}

void hypSetRelative(void* obj, KxVECTOR* p, int32_t which, int32_t base, const KxVECTOR& absVector) {
    KxVECTOR v = absVector;
    KxShapeToObjL(obj, &v);
    p[which] = KxRAdd(p[base], v);
}

void hypMoveGroup(void* obj, KxVECTOR* p, int32_t first, int32_t count, const KxVECTOR& absPoint) {
    KxVECTOR target = absPoint;
    KxShapeToObj(obj, &target);
    KxVECTOR delta = KxRSub(target, p[first]);
    for (int32_t i = 0; i < count; i++)
        p[first + i] = KxRAdd(p[first + i], delta);
}

void hypSetAngle(void* obj, KxVECTOR* p, int32_t which, double phi) {
    KxVECTOR a = hypRel(p, HYP_A, HYP_O), b = hypRel(p, HYP_B, HYP_O);
    KxShapeToAbsL(obj, &a);
    KxShapeToAbsL(obj, &b);
    a = KxRMul(a, 1.1);
    b = KxRMul(b, 1.1);
    KxVECTOR w;
    AngleToVec(&w, &a, &b, phi);
    hypSetRelative(obj, p, which, HYP_O, w);
}

// Moves the points of plane k by an absolute-space vector.
void hypShiftPlane(void* obj, KxVECTOR* p, int32_t k, const KxVECTOR& shift) {
    int32_t b = hypPlaneBase(k);
    for (int32_t i = b; i < b + 3; i++) {
        KxShapeToAbs(obj, &p[i]);
        p[i] = KxRAdd(p[i], shift);
        KxShapeToObj(obj, &p[i]);
    }
}

// The plane farther from the centre moves, or both when they lie at equal distances on either side.
void hypSetLength(void* obj, KxVECTOR* p, double length, double d1, double d2, KxVECTOR e) {
    double g = std::fmax(length, 1e-8) - std::fabs(d2 - d1);
    bool both = std::fabs(std::fabs(d2) - std::fabs(d1)) < 1e-8 && std::fabs(d1) > 1e-8;
    if (both) g /= 2;
    int32_t k = std::fabs(d2) > std::fabs(d1) ? 2 : 1;
    if ((k == 2 ? d2 : d1) < 0) e = KxRMul(e, -1);
    hypShiftPlane(obj, p, k, KxRMul(e, g));
    if (both) hypShiftPlane(obj, p, 3 - k, KxRMul(e, -g));
}

// Scales a (or b) by r over its current absolute length; nothing when that is 0.
void hypScaleAxis(void* obj, KxVECTOR* p, int32_t which, double r) {
    double current = hypAbsLength(obj, p, which);
    double factor = std::fmax(r, 1e-8) / current;
    if (!(current > 0) || !std::isfinite(factor)) return;
    p[which] = KxRAdd(p[HYP_O], KxRMul(hypRel(p, which, HYP_O), factor));
}

// Sets the length of c so that the asymptote along a (or b) makes the angle with the axis.
void hypSetAsymptote(void* obj, KxVECTOR* p, int32_t along, double angle) {
    KxVECTOR c = hypRel(p, HYP_C, HYP_O);
    KxShapeToAbsL(obj, &c);
    double len = VLen(&c);
    double factor = hypAbsLength(obj, p, along) / (std::tan(std::fmax(angle, 1e-8)) * len);
    if (!(len > 0) || !std::isfinite(factor)) return;
    c = KxRMul(c, factor);
    KxShapeToObjL(obj, &c);
    p[HYP_C] = KxRAdd(p[HYP_O], c);
}

int64_t hypSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    HyperbData* d = hypData(cl, obj);
    KxVECTOR* p = d->pts;
    int64_t result = 0;
    bool changed = false;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        const uint32_t tag = item->tag;
        const KxVECTOR* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        const double* num = reinterpret_cast<const double*>(item->value);
        uint8_t bit = tag == KxHYPA_Infinite     ? KxROUNDF_INFINITE
                      : tag == KxHYPA_Sector     ? KxROUNDF_SECTOR
                      : tag == KxHYPA_Uncovered1 ? KxROUNDF_UNCOVERED1
                      : tag == KxHYPA_Uncovered2 ? KxROUNDF_UNCOVERED2
                                                 : 0;
        if (bit) {
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            continue;
        }
        if (tag == KxPRIMA_FaceSelection || tag == KxPRIMA_PointSelection) {
            uint8_t mode = tag == KxPRIMA_FaceSelection ? HYPF_FACES : HYPF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | mode) : uint8_t(d->flags & ~mode);
            continue;
        }
        bool known = false;
        switch (tag) {
        case KxPRIMA_Points:
        case KxHYPA_Center:
        case KxHYPA_A:
        case KxHYPA_B:
        case KxHYPA_C:
        case KxHYPA_P1:
        case KxHYPA_N1:
        case KxHYPA_M1:
        case KxHYPA_P2:
        case KxHYPA_N2:
        case KxHYPA_M2:
        case KxHYPA_AS:
        case KxHYPA_AE:
        case KxHYPA_Len:
        case KxHYPA_Radius:
        case KxHYPA_Radius2:
        case KxHYPA_Angle1:
        case KxHYPA_Angle2: known = true; break;
        default: break;
        }
        if (!known) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<int64_t>(item);
            continue;
        }
        if (!item->value) continue;
        double d1 = 0, d2 = 0;
        HypAbs m{};
        if (tag == KxHYPA_Len) {
            // Without both axis hits the length cannot be measured: nothing changes.
            m = hypAbsolute(obj, p);
            if (!hypPlaneDistances(m, &d1, &d2)) continue;
        }
        KxShapePrep(obj, KxPRIMA_Points);
        switch (tag) {
        case KxPRIMA_Points: memcpy(p, vec, sizeof(d->pts)); break;
        case KxHYPA_Center: hypMoveGroup(obj, p, 0, hypPointCount, *vec); break;
        case KxHYPA_A: hypSetRelative(obj, p, HYP_A, HYP_O, *vec); break;
        case KxHYPA_B: hypSetRelative(obj, p, HYP_B, HYP_O, *vec); break;
        case KxHYPA_C: hypSetRelative(obj, p, HYP_C, HYP_O, *vec); break;
        case KxHYPA_P1: hypMoveGroup(obj, p, HYP_P1, 3, *vec); break;
        case KxHYPA_M1: hypSetRelative(obj, p, HYP_M1, HYP_P1, *vec); break;
        case KxHYPA_N1: hypSetRelative(obj, p, HYP_N1, HYP_P1, *vec); break;
        case KxHYPA_P2: hypMoveGroup(obj, p, HYP_P2, 3, *vec); break;
        case KxHYPA_M2: hypSetRelative(obj, p, HYP_M2, HYP_P2, *vec); break;
        case KxHYPA_N2: hypSetRelative(obj, p, HYP_N2, HYP_P2, *vec); break;
        case KxHYPA_AS: hypSetAngle(obj, p, HYP_AS, *num); break;
        case KxHYPA_AE: hypSetAngle(obj, p, HYP_AE, *num); break;
        case KxHYPA_Len: hypSetLength(obj, p, *num, d1, d2, m.e); break;
        case KxHYPA_Radius: hypScaleAxis(obj, p, HYP_A, *num); break;
        case KxHYPA_Radius2: hypScaleAxis(obj, p, HYP_B, *num); break;
        case KxHYPA_Angle1: hypSetAsymptote(obj, p, HYP_A, *num); break;
        case KxHYPA_Angle2: hypSetAsymptote(obj, p, HYP_B, *num); break;
        default: break;
        }
        KxShapeChanged(obj, KxPRIMA_Points);
        changed = true;
        if (tag == KxPRIMA_Points) continue;
        // These report what they changed also while creating; both angles name Angle1.
        if (tag == KxHYPA_Radius || tag == KxHYPA_Radius2 || tag == KxHYPA_Angle1 || tag == KxHYPA_Angle2) {
            const uint32_t told[] = {tag == KxHYPA_Angle2 ? KxHYPA_Angle1 : tag,
                                     tag == KxHYPA_Radius    ? KxHYPA_A
                                     : tag == KxHYPA_Radius2 ? KxHYPA_B
                                                             : KxHYPA_C};
            KxShapeReport(obj, told, 2);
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

int64_t hypGet(KxClass* cl, void* obj, KxTagItem* tags) {
    HyperbData* d = hypData(cl, obj);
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
            *out = hypRel(p, i, base);
            KxShapeToAbsL(obj, out);
        };
        uint8_t f = d->flags;
        bool handled = item->value != 0;
        if (handled) {
            switch (item->tag) {
            case KxHYPA_Center: point(HYP_O); break;
            case KxHYPA_P1: point(HYP_P1); break;
            case KxHYPA_P2: point(HYP_P2); break;
            case KxHYPA_A: rel(HYP_A, HYP_O); break;
            case KxHYPA_B: rel(HYP_B, HYP_O); break;
            case KxHYPA_C: rel(HYP_C, HYP_O); break;
            case KxHYPA_M1: rel(HYP_M1, HYP_P1); break;
            case KxHYPA_N1: rel(HYP_N1, HYP_P1); break;
            case KxHYPA_M2: rel(HYP_M2, HYP_P2); break;
            case KxHYPA_N2: rel(HYP_N2, HYP_P2); break;
            case KxHYPA_AS3D: rel(HYP_AS, HYP_O); break;
            case KxHYPA_AE3D: rel(HYP_AE, HYP_O); break;
            case KxHYPA_AS: KxShapePutDouble(item, hypAngleOf(obj, p, HYP_AS)); break;
            case KxHYPA_AE: {
                double as, ae;
                hypAngles(obj, p, &as, &ae);
                KxShapePutDouble(item, ae);
                break;
            }
            case KxHYPA_Len: KxShapePutDouble(item, hypLength(obj, p)); break;
            case KxHYPA_Radius: KxShapePutDouble(item, hypAbsLength(obj, p, HYP_A)); break;
            case KxHYPA_Radius2: KxShapePutDouble(item, hypAbsLength(obj, p, HYP_B)); break;
            case KxHYPA_Angle1: KxShapePutDouble(item, hypAsymptote(obj, p, HYP_A)); break;
            case KxHYPA_Angle2: KxShapePutDouble(item, hypAsymptote(obj, p, HYP_B)); break;
            case KxPRIMA_DegreeU:
            case KxPRIMA_DegreeV: KxShapePutInt(item, 2); break;
            case KxHYPA_Infinite:
            case KxPRIMA_Infinite: KxShapePutInt(item, f & KxROUNDF_INFINITE); break;
            case KxHYPA_Sector: KxShapePutInt(item, f & KxROUNDF_SECTOR); break;
            case KxHYPA_Uncovered1: KxShapePutInt(item, f & KxROUNDF_UNCOVERED1); break;
            case KxHYPA_Uncovered2: KxShapePutInt(item, f & KxROUNDF_UNCOVERED2); break;
            case KxPRIMA_FaceSelection: KxShapePutInt(item, f & HYPF_FACES); break;
            case KxPRIMA_PointSelection: KxShapePutInt(item, f & HYPF_POINTS); break;
            case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
            case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
            case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
            case KxPRIMA_PointCount: KxShapePutInt(item, hypPointCount); break;
            case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
            case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
            case KxPRIMA_ComplexityV: {
                int32_t n = 4 - ((f & KxROUNDF_UNCOVERED1) ? 1 : 0) - ((f & KxROUNDF_UNCOVERED2) ? 1 : 0);
                KxShapePutInt(item, (f & KxROUNDF_INFINITE) ? 2 : n);
                break;
            }
            case KxPRIMA_Points: *reinterpret_cast<KxVECTOR**>(item->value) = d->pts; break;
            case KxPRIMA_PointsSelection: *reinterpret_cast<uint8_t**>(item->value) = d->sel; break;
            case KxPRIMA_DefaultObjectSpace: {
                auto* cs = reinterpret_cast<KxCOORDSYS*>(item->value);
                cs->origin = p[HYP_O];
                cs->xaxis = hypRel(p, HYP_A, HYP_O);
                cs->yaxis = hypRel(p, HYP_B, HYP_O);
                cs->zaxis = hypRel(p, HYP_C, HYP_O);
                break;
            }
            case KxRA_Icon: *reinterpret_cast<void**>(item->value) = KxShapeIcon(hypInfo, hypState); break;
            default: handled = false;
            }
        }
        if (!handled && KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<int64_t>(item);
    }
    return result;
}

// ---- messages ----

int64_t hypReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    static const KxRoundStore store{"kxhyperb",
                                    "hyperboloid",
                                    KxCLID_HYPERBOLOID,
                                    hypPointCount,
                                    1,
                                    HYPF_FACES,
                                    KxPRIMF_UNCOVERED1 | KxPRIMF_UNCOVERED2 | KxPRIMF_SECTOR};
    HyperbData* d = hypData(cl, obj);
    return KxRoundReadWrite(cl, obj, method, p1, p2, args, store, d->pts, &d->flags);
}

int64_t hypEvaluateMsg(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool normal) {
    const double* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxhyperb", __LINE__, 0, "kxhyperb: evaluation without parameters or result");
    HyperbData* d = hypData(cl, obj);
    double as, ae;
    hypAskAngles(obj, &as, &ae);
    if (!normal) {
        *out = hypEvaluate(d->pts, d->flags, as, ae, uv[0], uv[1]);
        KxShapeToSpace(obj, p1, out);
        return 1;
    }
    KxVECTOR pts[hypPointCount];
    for (int32_t i = 0; i < hypPointCount; i++) {
        pts[i] = d->pts[i];
        if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, &pts[i]);
    }
    *out = hypNormal(pts, d->flags, as, ae, uv[0], uv[1]);
    return reinterpret_cast<int64_t>(obj);
}

void hypRim(KxClass* cl, void* obj, int32_t face, KxVECTOR* out) {
    HyperbData* d = hypData(cl, obj);
    double as, ae;
    hypAskAngles(obj, &as, &ae);
    KxRoundBand band = KxRoundBandsOf(d->flags);
    for (int32_t i = 0; i < KxRoundRimCount; i++)
        out[i] =
            hypEvaluate(d->pts, d->flags, as, ae, double(i) / KxRoundRimCount, face == 0 ? band.vs : band.ve);
}

int64_t hypEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    return KxRoundEnumFaces(cl, obj, args, hypRim);
}

int64_t hypGetFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFaceSpace(cl, obj, p1, p2, args, "kxhyperb", hypRim,
                               hypRel(hypData(cl, obj)->pts, HYP_C, HYP_O));
}

int64_t hypGetFacePointLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFacePointLoop(cl, obj, p1, p2, args, "kxhyperb", hypRim);
}

int64_t hypEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    const KxVECTOR* p = hypData(cl, obj)->pts;
    int32_t index = 0;
    bool offer = !drag || (KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) != 0 &&
                           KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) != 0);
    if (offer)
        for (; index < hypPointCount; index++)
            if (!KxShapeHandleCall(w, obj, p[index], index, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    // Where the axis meets each plane (when it does), then the centre.
    KxVECTOR c = hypRel(p, HYP_C, HYP_O);
    for (int32_t k = 1; k <= 2; k++) {
        bool met = false;
        KxVECTOR h = KxRoundHit(p[HYP_O], c, p[hypPlaneBase(k)], hypPlaneNormal(p, k), p[HYP_O], &met);
        if (met && !KxShapeHandleCall(w, obj, h, index++, KxHANDLE_POINT)) return 0;
    }
    if (!KxShapeHandleCall(w, obj, p[HYP_O], index, KxHANDLE_POINT)) return 0;
    return KxShapeOriginHandle(w, obj) ? 1 : 0;
}

int64_t hypComputeBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxhyperb", __LINE__, 0, "kxhyperb: bounding box without a result");
    HyperbData* d = hypData(cl, obj);
    const KxVECTOR* p = d->pts;
    double as, ae;
    hypAskAngles(obj, &as, &ae);
    KxRoundBand band = KxRoundBandsOf(d->flags);
    KxVECTOR pts[2 + 2 * 16];
    int32_t n = 0;
    // The sampling follows the primitive's sector flag, not the shape's own bit.
    if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_SECTOR))) {
        pts[n++] = hypEvaluate(p, d->flags, as, ae, 0, 0);
        pts[n++] = hypEvaluate(p, d->flags, as, ae, 0, 1);
        for (int32_t k = 0; k <= 12; k++) {
            double u = KxRoundThird + k * 0.027777777777777776;
            pts[n++] = hypEvaluate(p, d->flags, as, ae, u, band.vs);
            pts[n++] = hypEvaluate(p, d->flags, as, ae, u, band.ve);
        }
    } else {
        pts[n++] = p[HYP_O];
        for (int32_t k = 0; k < 16; k++) {
            pts[n++] = hypEvaluate(p, d->flags, as, ae, k * 0.0625, band.vs);
            pts[n++] = hypEvaluate(p, d->flags, as, ae, k * 0.0625, band.ve);
        }
    }
    KxShapeBox(pts, n, box);
    return 1;
}

int64_t hypRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxhyperb", __LINE__, 0, "kxhyperb: render tags name no engine");
    HyperbData* d = hypData(cl, obj);
    const KxVECTOR* p = d->pts;
    double as, ae;
    hypAskAngles(obj, &as, &ae);
    KxVECTOR o = p[HYP_O], p1abs = p[HYP_P1], p2abs = p[HYP_P2];
    KxShapeToAbs(obj, &o);
    KxShapeToAbs(obj, &p1abs);
    KxShapeToAbs(obj, &p2abs);
    KxVECTOR v[7] = {hypRel(p, HYP_A, HYP_O),   hypRel(p, HYP_B, HYP_O),   hypRel(p, HYP_C, HYP_O),
                     hypRel(p, HYP_N1, HYP_P1), hypRel(p, HYP_M1, HYP_P1), hypRel(p, HYP_N2, HYP_P2),
                     hypRel(p, HYP_M2, HYP_P2)};
    for (KxVECTOR& x : v)
        KxShapeToAbsL(obj, &x);
    auto at = [](const void* x) { return reinterpret_cast<int64_t>(x); };
    uint8_t f = d->flags;
    KxTagItem tags[] = {{KxCHYPA_Center, 0, at(&o)},
                        {KxCHYPA_A, 0, at(&v[0])},
                        {KxCHYPA_B, 0, at(&v[1])},
                        {KxCHYPA_C, 0, at(&v[2])},
                        {KxCHYPA_As, 0, at(&as)},
                        {KxCHYPA_Ae, 0, at(&ae)},
                        {KxCHYPA_P1, 0, at(&p1abs)},
                        {KxCHYPA_N1, 0, at(&v[3])},
                        {KxCHYPA_M1, 0, at(&v[4])},
                        {KxCHYPA_P2, 0, at(&p2abs)},
                        {KxCHYPA_N2, 0, at(&v[5])},
                        {KxCHYPA_M2, 0, at(&v[6])},
                        {KxCHYPA_Volume, 0, KxShapeVolume(obj, method)},
                        {KxCHYPA_Surface, 0, 1},
                        {KxCHYPA_Infinite, 0, f & KxROUNDF_INFINITE},
                        {KxCHYPA_Uncovered1, 0, f & KxROUNDF_UNCOVERED1},
                        {KxCHYPA_Uncovered2, 0, f & KxROUNDF_UNCOVERED2},
                        {KxCHYPA_Sector, 0, f & KxROUNDF_SECTOR},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, KxCLID_CHYPERBOL, 0, tags);
}

double hypGridU(int32_t i, int32_t n, const void* ctx) {
    return n > 0 ? double(i) / n : 0;
}

double hypGridV(int32_t j, int32_t n, const void* ctx) {
    return n > 1 ? double(j) / (n - 1) : 0;
}

int64_t hypCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    HyperbData *src = hypData(cl, obj), *dst = hypData(cl, copy);
    memcpy(dst->pts, src->pts, sizeof(src->pts));
    memcpy(dst->sel, src->sel, sizeof(src->sel));
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return reinterpret_cast<int64_t>(copy);
}

int64_t hypDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, hypInfo, hypState, &handled);
    if (handled) return r;
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, hypTable, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_CREATE: return hypCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return hypSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return hypGet(cl, obj, static_cast<KxTagItem*>(args));
    case KxRM_READ:
    case KxRM_WRITE: return hypReadWrite(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, hypData(cl, obj)->pts, hypData(cl, obj)->sel,
                                hypPointCount, hypPointTags, 10);
    case KxRM_COPY: return hypCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(HyperbData)), "kxhyperb");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, hypUpdateTags, 6);
    case KxPRIMM_EVALUATE: return hypEvaluateMsg(cl, obj, p1, p2, args, false);
    case KxPRIMM_NORMAL: return hypEvaluateMsg(cl, obj, p1, p2, args, true);
    case KxPRIMM_GETFACESPACE: return hypGetFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACEPOINTLOOP: return hypGetFacePointLoop(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return hypEnumFaces(cl, obj, args);
    case KxPRIMM_ENUMHANDLES: return hypEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return hypEnumHandles(cl, obj, args, true);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: {
        // Every kind but a face names a point; a face answers the sum of its three bytes.
        static const KxRoundSelSpec spec{hypPointCount, hypFaceFirst, 2, true, true};
        int64_t answer =
            KxRoundSelection(hypData(cl, obj)->sel, spec, method, p1, p2, reinterpret_cast<intptr_t>(args));
        return method == KxPRIMM_HANDLESELECTED ? answer : reinterpret_cast<int64_t>(obj);
    }
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, hypData(cl, obj)->pts, hypPointCount);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, hypPointTags, 10);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return hypComputeBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING: {
        uint8_t f = hypData(cl, obj)->flags;
        return KxShapeEditString(obj, (f & HYPF_POINTS) != 0, (f & HYPF_FACES) != 0);
    }
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return hypRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE:
        return KxShapeGridLine(obj, method, p1, p2, args, hypGridU, hypGridV, &hypData(cl, obj)->flags);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterHyperboloidClass(KxApp* app) {
    return KxShapeRegister(app, hypInfo, hypState);
}
