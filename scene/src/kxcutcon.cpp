// kxcutcon: the analytic cut cone: a double cone from an apex along an elliptic section, cut by two planes
// of its own, optionally a sector, with caps that can be left open.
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

// Stored order: M before N in each plane.
enum CutConePoint { CC_O, CC_A, CC_B, CC_C, CC_P1, CC_M1, CC_N1, CC_P2, CC_M2, CC_N2, CC_AS, CC_AE };
constexpr int32_t ccPointCount = 12;

constexpr uint8_t CCF_POINTS = 0x10; // point handles active in edit mode
constexpr uint8_t CCF_FACES = 0x20;  // face handles active in edit mode

struct CutConeData {
    KxVECTOR pts[ccPointCount]; // object space, all positions
    uint8_t sel[ccPointCount];
    uint8_t flags;
};

enum { CC_DefaultName, CC_ClassName, CC_TextCount };
const char* const ccDefaultTexts[CC_TextCount] = {"cut cone", "Cut cone"};
KxStringEntry ccTexts[CC_TextCount] = {{"DefaultName", const_cast<char*>("cut cone"), 0},
                                       {"ClassName", const_cast<char*>("Cut cone"), 0}};

KxShapeClassState ccState;

const KxTagDescr ccTable[] = {
    {"Center", KxCUTCONEA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxCUTCONEA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxCUTCONEA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxCUTCONEA_C, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxCUTCONEA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"M1", KxCUTCONEA_M1, 10, 0, 0, 0, 0, 0, 0},
    {"N1", KxCUTCONEA_N1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxCUTCONEA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"M2", KxCUTCONEA_M2, 10, 0, 0, 0, 0, 0, 0},
    {"N2", KxCUTCONEA_N2, 10, 0, 0, 0, 0, 0, 0},
    {"Start Angle", KxCUTCONEA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"End Angle", KxCUTCONEA_AE, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const uint32_t ccPointTags[] = {KxCUTCONEA_Center, KxCUTCONEA_A,  KxCUTCONEA_B,  KxCUTCONEA_C,
                                KxCUTCONEA_P1,     KxCUTCONEA_M1, KxCUTCONEA_N1, KxCUTCONEA_P2,
                                KxCUTCONEA_M2,     KxCUTCONEA_N2};
const int32_t ccFaceFirst[2] = {CC_P1, CC_P2};

int64_t ccDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
const KxShapeRegFn ccPrerequisites[] = {KxRegisterCConeClass, nullptr};
const KxShapeClassInfo ccInfo = {
    KxCLID_CUTCONE, "kxcutcon", "cutcone",      KxCUTCONE_VERSION, int32_t(sizeof(CutConeData)),
    ccDispatcher,   ccTexts,    ccDefaultTexts, ccTable,           "kxobj/clcutcone",
    ccPrerequisites};

CutConeData* ccData(KxClass* cl, void* obj) {
    return static_cast<CutConeData*>(KxInstData(cl, obj));
}

// ---- geometry in the space the points are given in ----

KxVECTOR ccRel(const KxVECTOR* p, int32_t i, int32_t base) {
    return KxRSub(p[i], p[base]);
}

int32_t ccPlaneBase(int32_t k) {
    return k == 1 ? CC_P1 : CC_P2;
}

KxVECTOR ccPlaneNormal(const KxVECTOR* p, int32_t k) {
    int32_t b = ccPlaneBase(k);
    return KxRoundPlaneNormal(p[b], p[b + 1], p[b + 2]);
}

KxRoundPlanes ccPlanes(const KxVECTOR* p) {
    return {p[CC_P1], ccPlaneNormal(p, 1), p[CC_P2], ccPlaneNormal(p, 2)};
}

// The axis turned towards the planes.
KxVECTOR ccTurnedAxis(const KxVECTOR* p) {
    KxVECTOR c = ccRel(p, CC_C, CC_O);
    KxVECTOR mid = KxRLerp(p[CC_P1], p[CC_P2], 0.5);
    return KxRDot(c, KxRSub(mid, p[CC_O])) < 0 ? KxRMul(c, -1) : c;
}

// Qk: the axis meets plane k, or Pk.
KxVECTOR ccAxisHit(const KxVECTOR* p, int32_t k) {
    int32_t b = ccPlaneBase(k);
    return KxRoundHit(p[CC_O], ccRel(p, CC_C, CC_O), p[b], ccPlaneNormal(p, k), p[b]);
}

KxVECTOR ccEvaluate(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxVECTOR a = ccRel(p, CC_A, CC_O), b = ccRel(p, CC_B, CC_O), c = ccTurnedAxis(p);
    KxRoundRadial r = KxRoundRadialOf(u, a, b, (flags & KxROUNDF_SECTOR) != 0, as, ae);
    return KxRoundTwoPlanePoint(p[CC_O], KxRAdd(c, r.w), p[CC_O], c, ccPlanes(p), KxRoundBandsOf(flags), v);
}

KxVECTOR ccNormal(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxRoundBand band = KxRoundBandsOf(flags);
    KxVECTOR a = ccRel(p, CC_A, CC_O), b = ccRel(p, CC_B, CC_O), c = ccTurnedAxis(p);
    if ((v < band.vs && band.cap1) || (v > band.ve && band.cap2)) {
        int32_t k = v < band.vs && band.cap1 ? 1 : 2;
        KxVECTOR n = ccPlaneNormal(p, k);
        VNorm(&n);
        KxVECTOR away = k == 1 ? KxRSub(p[CC_P1], p[CC_P2]) : KxRSub(p[CC_P2], p[CC_P1]);
        return KxRDot(n, away) < 0 ? KxRMul(n, -1) : n;
    }
    bool sector = (flags & KxROUNDF_SECTOR) != 0;
    if (sector && (u < KxRoundThird || u > KxRoundTwoThirds)) {
        KxVECTOR e0, q0, e1, q1;
        KxComputeSectorData(&a, &b, &c, as, ae, &e0, &q0, &e1, &q1);
        return u <= KxRoundTwoThirds ? q0 : q1;
    }
    double phi = KxRoundRadialOf(u, a, b, sector, as, ae).phi;
    KxVECTOR t = KxRAdd(KxRMul(a, -std::sin(phi)), KxRMul(b, std::cos(phi)));
    KxVECTOR g = KxRAdd(KxRAdd(KxRMul(a, std::cos(phi)), KxRMul(b, std::sin(phi))), c);
    KxVECTOR n;
    NormCross(&n, &t, &g);
    return KxRDot(n, c) > 0 ? KxRMul(n, -1) : n;
}

// ---- absolute-space measures ----

struct CcAbs {
    KxVECTOR o, e;       // apex and unit axis
    KxVECTOR q[2], n[2]; // plane points and unit normals
    KxVECTOR a, b, c;    // section and axis vectors
};

CcAbs ccAbsolute(void* obj, const KxVECTOR* p) {
    CcAbs m;
    m.o = p[CC_O];
    KxShapeToAbs(obj, &m.o);
    m.a = ccRel(p, CC_A, CC_O);
    m.b = ccRel(p, CC_B, CC_O);
    m.c = ccRel(p, CC_C, CC_O);
    KxShapeToAbsL(obj, &m.a);
    KxShapeToAbsL(obj, &m.b);
    KxShapeToAbsL(obj, &m.c);
    m.e = m.c;
    VNorm(&m.e);
    for (int32_t k = 0; k < 2; k++) {
        int32_t base = ccPlaneBase(k + 1);
        KxVECTOR q = p[base], mv = ccRel(p, base + 1, base), nv = ccRel(p, base + 2, base);
        KxShapeToAbs(obj, &q);
        KxShapeToAbsL(obj, &mv);
        KxShapeToAbsL(obj, &nv);
        m.q[k] = q;
        NormCross(&m.n[k], &mv, &nv);
    }
    return m;
}

bool ccAbsHit(const CcAbs& m, int32_t k, const KxVECTOR& dir, KxVECTOR* hit) {
    bool met = false;
    *hit = KxRoundHit(m.o, dir, m.q[k - 1], m.n[k - 1], m.o, &met);
    return met;
}

// The semi-axis of the plane-k section along a (along = 0) or b; 1.0 when a line misses.
double ccRadius(void* obj, const KxVECTOR* p, int32_t k, int32_t along) {
    CcAbs m = ccAbsolute(obj, p);
    KxVECTOR h1, h2;
    if (!ccAbsHit(m, k, m.c, &h1) || !ccAbsHit(m, k, KxRAdd(m.c, along == 0 ? m.a : m.b), &h2)) return 1.0;
    return VDist(&h1, &h2);
}

double ccLength(void* obj, const KxVECTOR* p) {
    CcAbs m = ccAbsolute(obj, p);
    KxVECTOR h1, h2;
    if (!ccAbsHit(m, 1, m.c, &h1) || !ccAbsHit(m, 2, m.c, &h2)) return 1.0;
    return VDist(&h1, &h2);
}

double ccAngleOf(void* obj, const KxVECTOR* p, int32_t which) {
    return KxRoundAngleOf(obj, p, which, CC_O, CC_A, CC_B);
}

void ccAngles(void* obj, const KxVECTOR* p, double* as, double* ae) {
    KxRoundAngles(obj, p, CC_O, CC_A, CC_B, CC_AS, CC_AE, as, ae);
}

void ccAskAngles(void* obj, double* as, double* ae) {
    *as = 0;
    *ae = 0;
    KxGetAttrs(obj, KxCUTCONEA_AS, as, KxCUTCONEA_AE, ae, KxTAG_END);
}

double ccAsk(void* obj, uint32_t tag) {
    double v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

// ---- attribute rules ----

int64_t ccSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating);

void ccDefaults(CutConeData* d) {
    static const KxVECTOR defaults[ccPointCount] = {{0, 0, 0},     {0.1, 0, 0},   {0, 0, 0.1}, {0, 1, 0},
                                                    {0, 0, 0},     {0.1, 0, 0},   {0, 0, 0.1}, {0, 0.1, 0},
                                                    {0.1, 0.1, 0}, {0, 0.1, 0.1}, {0, 0, 0},   {0, 0, 0}};
    memcpy(d->pts, defaults, sizeof(defaults));
    memset(d->sel, 0, sizeof(d->sel));
    d->flags = CCF_FACES;
}

int64_t ccCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, ccInfo, ccState);
    if (!o) return 0;
    ccDefaults(ccData(cl, o));
    ccSet(cl, o, static_cast<KxTagItem*>(args), true);
    return reinterpret_cast<int64_t>(o);
}

void ccSetRelative(void* obj, KxVECTOR* p, int32_t which, int32_t base, const KxVECTOR& absVector) {
    KxVECTOR v = absVector;
    KxShapeToObjL(obj, &v);
    p[which] = KxRAdd(p[base], v);
}

void ccMoveGroup(void* obj, KxVECTOR* p, int32_t first, int32_t count, const KxVECTOR& absPoint) {
    KxVECTOR target = absPoint;
    KxShapeToObj(obj, &target);
    KxVECTOR delta = KxRSub(target, p[first]);
    for (int32_t i = 0; i < count; i++)
        p[first + i] = KxRAdd(p[first + i], delta);
}

void ccSetAngle(void* obj, KxVECTOR* p, int32_t which, double phi) {
    KxVECTOR a = ccRel(p, CC_A, CC_O), b = ccRel(p, CC_B, CC_O);
    KxShapeToAbsL(obj, &a);
    KxShapeToAbsL(obj, &b);
    a = KxRMul(a, 1.1);
    b = KxRMul(b, 1.1);
    KxVECTOR w;
    AngleToVec(&w, &a, &b, phi);
    ccSetRelative(obj, p, which, CC_O, w);
}

// Moves the points of plane k by an absolute-space vector.
void ccShiftPlane(void* obj, KxVECTOR* p, int32_t k, const KxVECTOR& shift) {
    int32_t b = ccPlaneBase(k);
    for (int32_t i = b; i < b + 3; i++) {
        KxShapeToAbs(obj, &p[i]);
        p[i] = KxRAdd(p[i], shift);
        KxShapeToObj(obj, &p[i]);
    }
}

// Signed distances of the planes from the apex along the axis; false when the axis misses a plane.
bool ccPlaneDistances(const CcAbs& m, double* d1, double* d2) {
    KxVECTOR h1, h2;
    if (!ccAbsHit(m, 1, m.e, &h1) || !ccAbsHit(m, 2, m.e, &h2)) return false;
    *d1 = KxRDot(KxRSub(h1, m.o), m.e);
    *d2 = KxRDot(KxRSub(h2, m.o), m.e);
    return true;
}

// The plane farther from the apex moves so that the axis between the planes gets the length.
void ccSetLength(void* obj, KxVECTOR* p, double length, double d1, double d2, KxVECTOR e) {
    double len = std::fabs(d2 - d1);
    int32_t k = std::fabs(d2) > std::fabs(d1) ? 2 : 1;
    if ((k == 2 ? d2 : d1) < 0) e = KxRMul(e, -1);
    double target = std::fabs(length) < 1e-8 ? 1e-8 : length;
    ccShiftPlane(obj, p, k, KxRMul(e, target - len));
}

// Slides the cone along its axis until its semi-axis along a at plane k is r, then scales a and b so
// that the other plane keeps its semi-axes.
void ccSetRadius(void* obj, KxVECTOR* p, int32_t k, double r) {
    double target = r <= 1e-8 ? 1e-8 : r;
    uint32_t otherA = k == 1 ? KxCUTCONEA_Radius3 : KxCUTCONEA_Radius;
    uint32_t otherB = k == 1 ? KxCUTCONEA_Radius4 : KxCUTCONEA_Radius2;
    double big = ccAsk(obj, otherA), small = ccAsk(obj, otherB);
    if (std::fabs(target - big) < 1e-8) target = big + 1e-8;
    CcAbs m = ccAbsolute(obj, p);
    double d1, d2;
    if (ccPlaneDistances(m, &d1, &d2)) {
        double dt = k == 1 ? d1 : d2, dOther = k == 1 ? d2 : d1;
        if (dt < 0) target = -target;
        double rs = dOther < 0 ? -big : big;
        double delta = dOther - dt;
        if (std::fabs(delta) < 1e-8) delta = delta > 0 ? 1e-8 : -1e-8;
        double slope = (rs - target) / delta;
        if (slope != 0 && std::isfinite(slope)) {
            KxVECTOR shift = KxRMul(m.e, dt - target / slope);
            KxShapeToObjL(obj, &shift);
            for (int32_t i : {int32_t(CC_O), int32_t(CC_A), int32_t(CC_B), int32_t(CC_C)})
                p[i] = KxRAdd(p[i], shift);
        }
    }
    double big2 = ccAsk(obj, otherA), small2 = ccAsk(obj, otherB);
    double fa = std::fmax(std::fabs(big), 1e-8) / std::fmax(big2, 1e-8);
    double fb = std::fmax(small, 1e-8) / std::fmax(small2, 1e-8);
    p[CC_A] = KxRAdd(p[CC_O], KxRMul(ccRel(p, CC_A, CC_O), fa));
    p[CC_B] = KxRAdd(p[CC_O], KxRMul(ccRel(p, CC_B, CC_O), fb));
}

// Scales b by r over the current semi-axis along b of plane k; nothing when that is 0.
void ccScaleB(void* obj, KxVECTOR* p, uint32_t tag, double r) {
    double current = ccAsk(obj, tag);
    double target = r <= 1e-8 ? 1e-8 : r;
    if (!(current > 0) || !std::isfinite(target / current)) return;
    p[CC_B] = KxRAdd(p[CC_O], KxRMul(ccRel(p, CC_B, CC_O), target / current));
}

void ccInheritChanged(KxClass* cl, void* obj, uint32_t tag) {
    KxTagItem one[] = {{tag, 0, 0}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, one);
}

int64_t ccSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    CutConeData* d = ccData(cl, obj);
    KxVECTOR* p = d->pts;
    int64_t result = 0;
    bool changed = false;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        const uint32_t tag = item->tag;
        const KxVECTOR* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        const double* num = reinterpret_cast<const double*>(item->value);
        uint8_t bit = tag == KxCUTCONEA_Infinite     ? KxROUNDF_INFINITE
                      : tag == KxCUTCONEA_Sector     ? KxROUNDF_SECTOR
                      : tag == KxCUTCONEA_Uncovered1 ? KxROUNDF_UNCOVERED1
                      : tag == KxCUTCONEA_Uncovered2 ? KxROUNDF_UNCOVERED2
                                                     : 0;
        if (bit) {
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            continue;
        }
        if (tag == KxPRIMA_FaceSelection || tag == KxPRIMA_PointSelection) {
            uint8_t mode = tag == KxPRIMA_FaceSelection ? CCF_FACES : CCF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | mode) : uint8_t(d->flags & ~mode);
            continue;
        }
        bool known = false;
        switch (tag) {
        case KxPRIMA_Points:
        case KxCUTCONEA_Center:
        case KxCUTCONEA_A:
        case KxCUTCONEA_B:
        case KxCUTCONEA_C:
        case KxCUTCONEA_P1:
        case KxCUTCONEA_N1:
        case KxCUTCONEA_M1:
        case KxCUTCONEA_P2:
        case KxCUTCONEA_N2:
        case KxCUTCONEA_M2:
        case KxCUTCONEA_AS:
        case KxCUTCONEA_AE:
        case KxCUTCONEA_Len:
        case KxCUTCONEA_Radius:
        case KxCUTCONEA_Radius2:
        case KxCUTCONEA_Radius3:
        case KxCUTCONEA_Radius4: known = true; break;
        default: break;
        }
        if (!known) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<int64_t>(item);
            continue;
        }
        if (!item->value) continue;
        double d1 = 0, d2 = 0;
        CcAbs m{};
        if (tag == KxCUTCONEA_Len) {
            // Without both axis hits the length cannot be measured: nothing changes.
            m = ccAbsolute(obj, p);
            if (!ccPlaneDistances(m, &d1, &d2)) continue;
        }
        KxShapePrep(obj, KxPRIMA_Points);
        switch (tag) {
        case KxPRIMA_Points: memcpy(p, vec, sizeof(d->pts)); break;
        case KxCUTCONEA_Center: ccMoveGroup(obj, p, 0, ccPointCount, *vec); break;
        case KxCUTCONEA_A: ccSetRelative(obj, p, CC_A, CC_O, *vec); break;
        case KxCUTCONEA_B: ccSetRelative(obj, p, CC_B, CC_O, *vec); break;
        case KxCUTCONEA_C: ccSetRelative(obj, p, CC_C, CC_O, *vec); break;
        case KxCUTCONEA_P1: ccMoveGroup(obj, p, CC_P1, 3, *vec); break;
        case KxCUTCONEA_M1: ccSetRelative(obj, p, CC_M1, CC_P1, *vec); break;
        case KxCUTCONEA_N1: ccSetRelative(obj, p, CC_N1, CC_P1, *vec); break;
        case KxCUTCONEA_P2: ccMoveGroup(obj, p, CC_P2, 3, *vec); break;
        case KxCUTCONEA_M2: ccSetRelative(obj, p, CC_M2, CC_P2, *vec); break;
        case KxCUTCONEA_N2: ccSetRelative(obj, p, CC_N2, CC_P2, *vec); break;
        case KxCUTCONEA_AS: ccSetAngle(obj, p, CC_AS, *num); break;
        case KxCUTCONEA_AE: ccSetAngle(obj, p, CC_AE, *num); break;
        case KxCUTCONEA_Len: ccSetLength(obj, p, *num, d1, d2, m.e); break;
        case KxCUTCONEA_Radius: ccSetRadius(obj, p, 1, *num); break;
        case KxCUTCONEA_Radius3: ccSetRadius(obj, p, 2, *num); break;
        case KxCUTCONEA_Radius2: ccScaleB(obj, p, KxCUTCONEA_Radius2, *num); break;
        case KxCUTCONEA_Radius4: ccScaleB(obj, p, KxCUTCONEA_Radius4, *num); break;
        default: break;
        }
        if (tag == KxCUTCONEA_Len) ccInheritChanged(cl, obj, KxCUTCONEA_P2);
        KxShapeChanged(obj, KxPRIMA_Points);
        changed = true;
        if (tag == KxPRIMA_Points) continue;
        if (tag == KxCUTCONEA_Radius2 || tag == KxCUTCONEA_Radius4) {
            const uint32_t told[] = {tag, KxCUTCONEA_B};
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

int64_t ccGet(KxClass* cl, void* obj, KxTagItem* tags) {
    CutConeData* d = ccData(cl, obj);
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
            *out = ccRel(p, i, base);
            KxShapeToAbsL(obj, out);
        };
        uint8_t f = d->flags;
        bool handled = item->value != 0;
        if (handled) {
            switch (item->tag) {
            case KxCUTCONEA_Center: point(CC_O); break;
            case KxCUTCONEA_P1: point(CC_P1); break;
            case KxCUTCONEA_P2: point(CC_P2); break;
            case KxCUTCONEA_A: rel(CC_A, CC_O); break;
            case KxCUTCONEA_B: rel(CC_B, CC_O); break;
            case KxCUTCONEA_C: rel(CC_C, CC_O); break;
            case KxCUTCONEA_M1: rel(CC_M1, CC_P1); break;
            case KxCUTCONEA_N1: rel(CC_N1, CC_P1); break;
            case KxCUTCONEA_M2: rel(CC_M2, CC_P2); break;
            case KxCUTCONEA_N2: rel(CC_N2, CC_P2); break;
            case KxCUTCONEA_AS3D: rel(CC_AS, CC_O); break;
            case KxCUTCONEA_AE3D: rel(CC_AE, CC_O); break;
            case KxCUTCONEA_AS: KxShapePutDouble(item, ccAngleOf(obj, p, CC_AS)); break;
            case KxCUTCONEA_AE: {
                double as, ae;
                ccAngles(obj, p, &as, &ae);
                KxShapePutDouble(item, ae);
                break;
            }
            case KxCUTCONEA_Len: KxShapePutDouble(item, ccLength(obj, p)); break;
            case KxCUTCONEA_Radius: KxShapePutDouble(item, ccRadius(obj, p, 1, 0)); break;
            case KxCUTCONEA_Radius2: KxShapePutDouble(item, ccRadius(obj, p, 1, 1)); break;
            case KxCUTCONEA_Radius3: KxShapePutDouble(item, ccRadius(obj, p, 2, 0)); break;
            case KxCUTCONEA_Radius4: KxShapePutDouble(item, ccRadius(obj, p, 2, 1)); break;
            case KxCUTCONEA_Infinite:
            case KxPRIMA_Infinite: KxShapePutInt(item, f & KxROUNDF_INFINITE); break;
            case KxCUTCONEA_Sector: KxShapePutInt(item, f & KxROUNDF_SECTOR); break;
            case KxCUTCONEA_Uncovered1: KxShapePutInt(item, f & KxROUNDF_UNCOVERED1); break;
            case KxCUTCONEA_Uncovered2: KxShapePutInt(item, f & KxROUNDF_UNCOVERED2); break;
            case KxPRIMA_FaceSelection: KxShapePutInt(item, f & CCF_FACES); break;
            case KxPRIMA_PointSelection: KxShapePutInt(item, f & CCF_POINTS); break;
            case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
            case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
            case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
            case KxPRIMA_PointCount: KxShapePutInt(item, ccPointCount); break;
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
                // The object's own frame, as the other round shapes give it: a, b and the axis.
                auto* cs = reinterpret_cast<KxCOORDSYS*>(item->value);
                cs->origin = KxRLerp(ccAxisHit(p, 1), ccAxisHit(p, 2), 0.5);
                cs->xaxis = ccRel(p, CC_A, CC_O);
                cs->yaxis = ccRel(p, CC_B, CC_O);
                cs->zaxis = ccRel(p, CC_C, CC_O);
                break;
            }
            case KxRA_Icon: *reinterpret_cast<void**>(item->value) = KxShapeIcon(ccInfo, ccState); break;
            default: handled = false;
            }
        }
        if (!handled && KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<int64_t>(item);
    }
    return result;
}

// ---- messages ----

int64_t ccReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    static const KxRoundStore store{"kxcutcon",
                                    "cut cone",
                                    KxCLID_CUTCONE,
                                    ccPointCount,
                                    1,
                                    CCF_FACES,
                                    KxPRIMF_UNCOVERED1 | KxPRIMF_UNCOVERED2 | KxPRIMF_SECTOR};
    CutConeData* d = ccData(cl, obj);
    return KxRoundReadWrite(cl, obj, method, p1, p2, args, store, d->pts, &d->flags);
}

int64_t ccEvaluateMsg(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool normal) {
    const double* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcutcon", __LINE__, 0, "kxcutcon: evaluation without parameters or result");
    CutConeData* d = ccData(cl, obj);
    double as, ae;
    ccAskAngles(obj, &as, &ae);
    if (!normal) {
        *out = ccEvaluate(d->pts, d->flags, as, ae, uv[0], uv[1]);
        KxShapeToSpace(obj, p1, out);
        return 1;
    }
    KxVECTOR pts[ccPointCount];
    for (int32_t i = 0; i < ccPointCount; i++) {
        pts[i] = d->pts[i];
        if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, &pts[i]);
    }
    *out = ccNormal(pts, d->flags, as, ae, uv[0], uv[1]);
    return reinterpret_cast<int64_t>(obj);
}

void ccRim(KxClass* cl, void* obj, int32_t face, KxVECTOR* out) {
    CutConeData* d = ccData(cl, obj);
    double as, ae;
    ccAskAngles(obj, &as, &ae);
    KxRoundBand band = KxRoundBandsOf(d->flags);
    for (int32_t i = 0; i < KxRoundRimCount; i++)
        out[i] =
            ccEvaluate(d->pts, d->flags, as, ae, double(i) / KxRoundRimCount, face == 0 ? band.vs : band.ve);
}

int64_t ccEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    return KxRoundEnumFaces(cl, obj, args, ccRim);
}

int64_t ccGetFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFaceSpace(cl, obj, p1, p2, args, "kxcutcon", ccRim,
                               ccRel(ccData(cl, obj)->pts, CC_C, CC_O));
}

int64_t ccGetFacePointLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFacePointLoop(cl, obj, p1, p2, args, "kxcutcon", ccRim);
}

int64_t ccEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    const KxVECTOR* p = ccData(cl, obj)->pts;
    int32_t index = 0;
    bool offer = !drag || (KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) != 0 &&
                           KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) != 0);
    if (offer)
        for (; index < ccPointCount; index++)
            if (!KxShapeHandleCall(w, obj, p[index], index, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    // Where the axis and the four edge lines meet the two planes; misses are left out.
    KxVECTOR a = ccRel(p, CC_A, CC_O), b = ccRel(p, CC_B, CC_O), c = ccRel(p, CC_C, CC_O);
    const KxVECTOR dirs[] = {c, KxRAdd(c, a), KxRSub(c, a), KxRAdd(c, b), KxRSub(c, b)};
    for (const KxVECTOR& dir : dirs)
        for (int32_t k = 1; k <= 2; k++) {
            bool met = false;
            KxVECTOR h = KxRoundHit(p[CC_O], dir, p[ccPlaneBase(k)], ccPlaneNormal(p, k), p[CC_O], &met);
            if (met && !KxShapeHandleCall(w, obj, h, index++, KxHANDLE_POINT)) return 0;
        }
    return KxShapeOriginHandle(w, obj) ? 1 : 0;
}

int64_t ccComputeBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxcutcon", __LINE__, 0, "kxcutcon: bounding box without a result");
    CutConeData* d = ccData(cl, obj);
    const KxVECTOR* p = d->pts;
    KxVECTOR pts[2 + 2 * 9];
    int32_t n = 0;
    if (d->flags & KxROUNDF_SECTOR) {
        double as, ae;
        ccAskAngles(obj, &as, &ae);
        KxRoundBand band = KxRoundBandsOf(d->flags);
        pts[n++] = ccEvaluate(p, d->flags, as, ae, 0, 0);
        pts[n++] = ccEvaluate(p, d->flags, as, ae, 0, 1);
        for (int32_t i = 0; i <= 8; i++) {
            double u = KxRoundThird + i * 0.041666666666666664;
            pts[n++] = ccEvaluate(p, d->flags, as, ae, u, band.vs);
            pts[n++] = ccEvaluate(p, d->flags, as, ae, u, band.ve);
        }
    } else {
        KxVECTOR a = ccRel(p, CC_A, CC_O), b = ccRel(p, CC_B, CC_O), c = ccRel(p, CC_C, CC_O);
        for (int32_t s = 0; s < 4; s++) {
            KxVECTOR dir = KxRAdd(KxRAdd(c, KxRMul(a, (s & 1) ? -1 : 1)), KxRMul(b, (s & 2) ? -1 : 1));
            for (int32_t k = 1; k <= 2; k++) {
                bool met = false;
                KxVECTOR h = KxRoundHit(p[CC_O], dir, p[ccPlaneBase(k)], ccPlaneNormal(p, k), p[CC_O], &met);
                if (met) pts[n++] = h;
            }
        }
        if (n == 0) pts[n++] = p[CC_O];
    }
    KxShapeBox(pts, n, box);
    return 1;
}

int64_t ccRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxcutcon", __LINE__, 0, "kxcutcon: render tags name no engine");
    CutConeData* d = ccData(cl, obj);
    const KxVECTOR* p = d->pts;
    double as, ae;
    ccAskAngles(obj, &as, &ae);
    KxVECTOR o = p[CC_O], p1abs = p[CC_P1], p2abs = p[CC_P2];
    KxShapeToAbs(obj, &o);
    KxShapeToAbs(obj, &p1abs);
    KxShapeToAbs(obj, &p2abs);
    KxVECTOR v[7] = {ccRel(p, CC_A, CC_O),   ccRel(p, CC_B, CC_O),   ccRel(p, CC_C, CC_O),
                     ccRel(p, CC_N1, CC_P1), ccRel(p, CC_M1, CC_P1), ccRel(p, CC_N2, CC_P2),
                     ccRel(p, CC_M2, CC_P2)};
    for (KxVECTOR& x : v)
        KxShapeToAbsL(obj, &x);
    auto at = [](const void* x) { return reinterpret_cast<int64_t>(x); };
    uint8_t f = d->flags;
    KxTagItem tags[] = {{KxCCONEA_Center, 0, at(&o)},
                        {KxCCONEA_A, 0, at(&v[0])},
                        {KxCCONEA_B, 0, at(&v[1])},
                        {KxCCONEA_C, 0, at(&v[2])},
                        {KxCCONEA_As, 0, at(&as)},
                        {KxCCONEA_Ae, 0, at(&ae)},
                        {KxCCONEA_P1, 0, at(&p1abs)},
                        {KxCCONEA_N1, 0, at(&v[3])},
                        {KxCCONEA_M1, 0, at(&v[4])},
                        {KxCCONEA_P2, 0, at(&p2abs)},
                        {KxCCONEA_N2, 0, at(&v[5])},
                        {KxCCONEA_M2, 0, at(&v[6])},
                        {KxCCONEA_Volume, 0, KxShapeVolume(obj, method)},
                        {KxCCONEA_Surface, 0, 1},
                        {KxCCONEA_Infinite, 0, f & KxROUNDF_INFINITE},
                        {KxCCONEA_Uncovered1, 0, f & KxROUNDF_UNCOVERED1},
                        {KxCCONEA_Uncovered2, 0, f & KxROUNDF_UNCOVERED2},
                        {KxCCONEA_Sector, 0, f & KxROUNDF_SECTOR},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, KxCLID_CCONE, 0, tags);
}

double ccGridU(int32_t i, int32_t n, const void* ctx) {
    return KxRoundGridU(i, n, (*static_cast<const uint8_t*>(ctx) & KxROUNDF_SECTOR) != 0);
}

double ccGridV(int32_t j, int32_t n, const void* ctx) {
    KxRoundBand band = KxRoundBandsOf(*static_cast<const uint8_t*>(ctx));
    return KxRoundGridV(j, n, band.cap1, band.cap2);
}

int64_t ccCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    CutConeData *src = ccData(cl, obj), *dst = ccData(cl, copy);
    memcpy(dst->pts, src->pts, sizeof(src->pts));
    memcpy(dst->sel, src->sel, sizeof(src->sel));
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return reinterpret_cast<int64_t>(copy);
}

int64_t ccDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, ccInfo, ccState, &handled);
    if (handled) return r;
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, ccTable, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_CREATE: return ccCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return ccSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return ccGet(cl, obj, static_cast<KxTagItem*>(args));
    case KxRM_READ:
    case KxRM_WRITE: return ccReadWrite(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, ccData(cl, obj)->pts, ccData(cl, obj)->sel,
                                ccPointCount, ccPointTags, 10);
    case KxRM_COPY: return ccCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(CutConeData)), "kxcutcon");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, ccPointTags, 4);
    case KxPRIMM_EVALUATE: return ccEvaluateMsg(cl, obj, p1, p2, args, false);
    case KxPRIMM_NORMAL: return ccEvaluateMsg(cl, obj, p1, p2, args, true);
    case KxPRIMM_GETFACESPACE: return ccGetFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACEPOINTLOOP: return ccGetFacePointLoop(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return ccEnumFaces(cl, obj, args);
    case KxPRIMM_ENUMHANDLES: return ccEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return ccEnumHandles(cl, obj, args, true);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: {
        // Every kind but a face names a point.
        static const KxRoundSelSpec spec{ccPointCount, ccFaceFirst, 2, true, false};
        int64_t answer =
            KxRoundSelection(ccData(cl, obj)->sel, spec, method, p1, p2, reinterpret_cast<intptr_t>(args));
        return method == KxPRIMM_HANDLESELECTED ? answer : reinterpret_cast<int64_t>(obj);
    }
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, ccData(cl, obj)->pts, ccPointCount);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, ccPointTags, 10);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return ccComputeBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING: {
        uint8_t f = ccData(cl, obj)->flags;
        return KxShapeEditString(obj, (f & CCF_POINTS) != 0, (f & CCF_FACES) != 0);
    }
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return ccRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE:
        return KxShapeGridLine(obj, method, p1, p2, args, ccGridU, ccGridV, &ccData(cl, obj)->flags);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCutConeClass(KxApp* app) {
    return KxShapeRegister(app, ccInfo, ccState);
}
