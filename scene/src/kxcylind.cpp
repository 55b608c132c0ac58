// kxcylind: the analytic cylinder: an elliptic section about a centre swept along an axis, cut by two
// planes of its own, optionally a sector, with caps that can be left open.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxshape.h"
#include "kx/kxshapeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"
#include "kx/kxgeomask.h"
#include "kx/kxraytr.h"
#include "kxroundint.h"
#include "kxshapeint.h"

namespace {

enum CylPoint { CYL_O, CYL_A, CYL_B, CYL_C, CYL_P1, CYL_N1, CYL_M1, CYL_P2, CYL_N2, CYL_M2, CYL_AS, CYL_AE };
constexpr int32_t cylPointCount = 12;

constexpr uint8_t CYLF_POINTS = 0x10; // point handles active in edit mode
constexpr uint8_t CYLF_FACES = 0x20;  // face handles active in edit mode

struct CylinderData {
    KxVECTOR pts[cylPointCount]; // object space, all positions
    uint8_t sel[cylPointCount];
    uint8_t flags;
};

enum { CYL_DefaultName, CYL_ClassName, CYL_TextCount };
const char* const cylDefaultTexts[CYL_TextCount] = {"cylinder", "Cylinder"};
KxStringEntry cylTexts[CYL_TextCount] = {{"DefaultName", const_cast<char*>("cylinder"), 0},
                                         {"ClassName", const_cast<char*>("Cylinder"), 0}};

KxShapeClassState cylState;

const KxTagDescr cylTable[] = {
    {"Center", KxCYLA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxCYLA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxCYLA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxCYLA_C, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxCYLA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"M1", KxCYLA_M1, 10, 0, 0, 0, 0, 0, 0},
    {"N1", KxCYLA_N1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxCYLA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"M2", KxCYLA_M2, 10, 0, 0, 0, 0, 0, 0},
    {"N2", KxCYLA_N2, 10, 0, 0, 0, 0, 0, 0},
    {"Start Angle", KxCYLA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"End Angle", KxCYLA_AE, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {"A Length", KxCYLA_ALen, 2, 0, 0, 0, 0, 0, 0},
    {"B Length", KxCYLA_BLen, 2, 0, 0, 0, 0, 0, 0},
    {"Axis Length", KxCYLA_Len, 2, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Attributes reported when all points changed, and those that follow the matrix.
const uint32_t cylPointTags[] = {KxCYLA_Center, KxCYLA_A,  KxCYLA_B,  KxCYLA_C,  KxCYLA_P1, KxCYLA_M1,
                                 KxCYLA_N1,     KxCYLA_P2, KxCYLA_M2, KxCYLA_N2, KxCYLA_AS, KxCYLA_AE};
const uint32_t cylUpdateTags[] = {KxCYLA_Center, KxCYLA_A,   KxCYLA_B,  KxCYLA_C, KxCYLA_ALen,
                                  KxCYLA_BLen,   KxCYLA_Len, KxCYLA_AS, KxCYLA_AE};
const int32_t cylFaceFirst[2] = {CYL_P1, CYL_P2};

int64_t cylDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
const KxShapeRegFn cylPrerequisites[] = {KxRegisterCCylinderClass, nullptr};
const KxShapeClassInfo cylInfo = {
    KxCLID_CYLINDER, "kxcylind", "cylinder",      KxCYLINDER_VERSION, int32_t(sizeof(CylinderData)),
    cylDispatcher,   cylTexts,   cylDefaultTexts, cylTable,           "kxobj/clcylinder",
    cylPrerequisites};

CylinderData* cylData(KxClass* cl, void* obj) {
    return static_cast<CylinderData*>(KxInstData(cl, obj));
}

// ---- geometry in the space the points are given in ----

KxVECTOR cylRel(const KxVECTOR* p, int32_t i, int32_t base) {
    return KxRSub(p[i], p[base]);
}

KxVECTOR cylPlaneNormal(const KxVECTOR* p, int32_t k) {
    int32_t b = k == 1 ? CYL_P1 : CYL_P2;
    return KxRoundPlaneNormal(p[b], p[b + 2], p[b + 1]);
}

KxRoundPlanes cylPlanes(const KxVECTOR* p) {
    return {p[CYL_P1], cylPlaneNormal(p, 1), p[CYL_P2], cylPlaneNormal(p, 2)};
}

// Qk: the axis meets plane k, or Pk.
KxVECTOR cylAxisHit(const KxVECTOR* p, int32_t k) {
    KxVECTOR c = cylRel(p, CYL_C, CYL_O);
    int32_t b = k == 1 ? CYL_P1 : CYL_P2;
    return KxRoundHit(p[CYL_O], c, p[b], cylPlaneNormal(p, k), p[b]);
}

// HAk or HBk: the line through the point along the axis meets plane k, or the point itself.
KxVECTOR cylRimHit(const KxVECTOR* p, int32_t through, int32_t k) {
    KxVECTOR c = cylRel(p, CYL_C, CYL_O);
    int32_t b = k == 1 ? CYL_P1 : CYL_P2;
    return KxRoundHit(p[through], c, p[b], cylPlaneNormal(p, k), p[through]);
}

KxVECTOR cylEvaluate(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxVECTOR a = cylRel(p, CYL_A, CYL_O), b = cylRel(p, CYL_B, CYL_O), c = cylRel(p, CYL_C, CYL_O);
    KxRoundRadial r = KxRoundRadialOf(u, a, b, (flags & KxROUNDF_SECTOR) != 0, as, ae);
    KxVECTOR g0 = KxRAdd(p[CYL_O], r.w);
    return KxRoundTwoPlanePoint(g0, c, p[CYL_O], c, cylPlanes(p), KxRoundBandsOf(flags), v);
}

KxVECTOR cylNormal(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxRoundBand band = KxRoundBandsOf(flags);
    KxVECTOR a = cylRel(p, CYL_A, CYL_O), b = cylRel(p, CYL_B, CYL_O), c = cylRel(p, CYL_C, CYL_O);
    KxVECTOR n;
    if ((v >= band.vs || !band.cap1) && (v <= band.ve || !band.cap2)) {
        bool sector = (flags & KxROUNDF_SECTOR) != 0;
        if (sector && (u < KxRoundThird || u > KxRoundTwoThirds)) {
            KxVECTOR e0, q0, e1, q1;
            KxComputeSectorData(&a, &b, &c, as, ae, &e0, &q0, &e1, &q1);
            return u <= KxRoundTwoThirds ? q0 : q1;
        }
        double phi = KxRoundRadialOf(u, a, b, sector, as, ae).phi;
        KxVECTOR t = KxRAdd(KxRMul(a, -std::sin(phi)), KxRMul(b, std::cos(phi)));
        NormCross(&n, &t, &c);
        KxVECTOR out = KxRAdd(KxRMul(a, std::cos(phi)), KxRMul(b, std::sin(phi)));
        return KxRDot(n, out) < 0 ? KxRMul(n, -1) : n;
    }
    int32_t k = v > band.ve ? 2 : 1;
    n = cylPlaneNormal(p, k);
    VNorm(&n);
    KxVECTOR away = k == 2 ? KxRSub(p[CYL_P2], p[CYL_P1]) : KxRSub(p[CYL_P1], p[CYL_P2]);
    return KxRDot(n, away) < 0 ? KxRMul(n, -1) : n;
}

// ---- absolute-space measures ----

struct CylAbs {
    KxVECTOR o, a, b, c, q1, q2;
};

// The axis line through toAbs(O) along toAbsL(unit c); Qk in absolute space, toAbs(O) when parallel.
CylAbs cylAbsolute(void* obj, const KxVECTOR* p) {
    CylAbs m;
    m.o = p[CYL_O];
    KxShapeToAbs(obj, &m.o);
    m.a = cylRel(p, CYL_A, CYL_O);
    m.b = cylRel(p, CYL_B, CYL_O);
    m.c = cylRel(p, CYL_C, CYL_O);
    KxShapeToAbsL(obj, &m.a);
    KxShapeToAbsL(obj, &m.b);
    KxVECTOR dir = m.c;
    VNorm(&dir);
    KxShapeToAbsL(obj, &dir);
    KxShapeToAbsL(obj, &m.c);
    for (int32_t k = 1; k <= 2; k++) {
        int32_t base = k == 1 ? CYL_P1 : CYL_P2;
        KxVECTOR q = p[base], mv = cylRel(p, base + 2, base), nv = cylRel(p, base + 1, base);
        KxShapeToAbs(obj, &q);
        KxShapeToAbsL(obj, &mv);
        KxShapeToAbsL(obj, &nv);
        KxVECTOR normal;
        NormCross(&normal, &mv, &nv);
        (k == 1 ? m.q1 : m.q2) = KxRoundHit(m.o, dir, q, normal, m.o);
    }
    return m;
}

double cylStartAngle(void* obj, const KxVECTOR* p, int32_t which) {
    return KxRoundAngleOf(obj, p, which, CYL_O, CYL_A, CYL_B);
}

void cylAngles(void* obj, const KxVECTOR* p, double* as, double* ae) {
    KxRoundAngles(obj, p, CYL_O, CYL_A, CYL_B, CYL_AS, CYL_AE, as, ae);
}

// AS and AE as the object's own KxRM_GET answers them.
void cylAskAngles(void* obj, double* as, double* ae) {
    *as = 0;
    *ae = 0;
    KxGetAttrs(obj, KxCYLA_AS, as, KxCYLA_AE, ae, KxTAG_END);
}

// ---- messages ----

int64_t cylSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating);

void cylDefaults(CylinderData* d) {
    static const KxVECTOR defaults[cylPointCount] = {{0, 0, 0},   {0.1, 0, 0}, {0, 0, 0.1}, {0, 1, 0},
                                                     {0, 0, 0},   {0, 0, 0.1}, {0.1, 0, 0}, {0, 1, 0},
                                                     {0, 1, 0.1}, {0.1, 1, 0}, {0, 0, 0},   {0, 0, 0}};
    memcpy(d->pts, defaults, sizeof(defaults));
    memset(d->sel, 0, sizeof(d->sel));
    d->flags = CYLF_FACES;
}

int64_t cylCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, cylInfo, cylState);
    if (!o) return 0;
    cylDefaults(cylData(cl, o));
    cylSet(cl, o, static_cast<KxTagItem*>(args), true);
    return reinterpret_cast<int64_t>(o);
}

// Moves a group of points so that the first lands on the absolute-space point.
void cylMoveGroup(void* obj, KxVECTOR* p, const int32_t* group, int32_t n, const KxVECTOR& absPoint) {
    KxVECTOR target = absPoint;
    KxShapeToObj(obj, &target);
    KxVECTOR delta = KxRSub(target, p[group[0]]);
    for (int32_t i = 0; i < n; i++)
        p[group[i]] = KxRAdd(p[group[i]], delta);
}

// base + toObjL(value)
void cylSetRelative(void* obj, KxVECTOR* p, int32_t which, int32_t base, const KxVECTOR& absVector) {
    KxVECTOR v = absVector;
    KxShapeToObjL(obj, &v);
    p[which] = KxRAdd(p[base], v);
}

void cylSetAngle(void* obj, KxVECTOR* p, int32_t which, double phi) {
    KxVECTOR a = cylRel(p, CYL_A, CYL_O), b = cylRel(p, CYL_B, CYL_O);
    KxShapeToAbsL(obj, &a);
    KxShapeToAbsL(obj, &b);
    a = KxRMul(a, 1.1);
    b = KxRMul(b, 1.1);
    KxVECTOR w;
    AngleToVec(&w, &a, &b, phi);
    cylSetRelative(obj, p, which, CYL_O, w);
}

void cylSetAxisLength(void* obj, KxVECTOR* p, double length) {
    CylAbs m = cylAbsolute(obj, p);
    KxVECTOR d = KxRSub(m.q2, m.q1);
    double len = VLen(&d);
    if (len < 1e-8) {
        d = m.c;
        VNorm(&d);
    } else {
        d = KxRMul(d, 1 / len);
    }
    double target = std::fabs(length) < 1e-8 ? 1e-8 : length;
    KxVECTOR shift = KxRMul(d, target - len);
    for (int32_t i : {CYL_P2, CYL_N2, CYL_M2}) {
        KxShapeToAbs(obj, &p[i]);
        p[i] = KxRAdd(p[i], shift);
        KxShapeToObj(obj, &p[i]);
    }
}

void cylSetAxisVectorLength(void* obj, KxVECTOR* p, int32_t which, double length) {
    KxVECTOR e = cylRel(p, which, CYL_O);
    KxShapeToAbsL(obj, &e);
    VNorm(&e);
    double l = length <= 1e-8 ? 1e-8 : length;
    cylSetRelative(obj, p, which, CYL_O, KxRMul(e, l));
}

void cylSetRadius(void* obj, KxVECTOR* p, double r) {
    KxVECTOR c = cylRel(p, CYL_C, CYL_O), e1{1, 0, 0}, e2{0, 1, 0};
    if (VLen(&c) > DBL_MIN) {
        VGetPerpVect(&c, &e1, &e2);
        VNorm(&e1);
        VNorm(&e2);
    } else {
        p[CYL_C] = KxRAdd(p[CYL_O], {0, 0, 1});
    }
    cylSetRelative(obj, p, CYL_A, CYL_O, KxRMul(e1, r));
    cylSetRelative(obj, p, CYL_B, CYL_O, KxRMul(e2, r));
}

void cylInheritChanged(KxClass* cl, void* obj, uint32_t tag) {
    KxTagItem one[] = {{tag, 0, 0}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, one);
}

int64_t cylSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    CylinderData* d = cylData(cl, obj);
    KxVECTOR* p = d->pts;
    int64_t result = 0;
    bool changed = false;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        const uint32_t tag = item->tag;
        const KxVECTOR* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        const double* num = reinterpret_cast<const double*>(item->value);
        uint8_t bit = 0;
        switch (tag) {
        case KxCYLA_Infinite: bit = KxROUNDF_INFINITE; break;
        case KxCYLA_Uncovered1: bit = KxROUNDF_UNCOVERED1; break;
        case KxCYLA_Uncovered2: bit = KxROUNDF_UNCOVERED2; break;
        case KxCYLA_Sector: bit = KxROUNDF_SECTOR; break;
        default: break;
        }
        if (bit) {
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            if (!creating) KxShapeReportOne(obj, tag, item->value);
            continue;
        }
        if (tag == KxPRIMA_PointSelection || tag == KxPRIMA_FaceSelection) {
            uint8_t mode = tag == KxPRIMA_PointSelection ? CYLF_POINTS : CYLF_FACES;
            d->flags = item->value ? uint8_t(d->flags | mode) : uint8_t(d->flags & ~mode);
            continue;
        }
        if (tag == KxCYLA_Angle) {
            double as, ae;
            cylAskAngles(obj, &as, &ae);
            double sum = as + (num ? *num : 0);
            KxSetAttrs(obj, KxCYLA_AE, &sum, KxTAG_END);
            continue;
        }
        bool known = true;
        switch (tag) {
        case KxPRIMA_Points:
        case KxCYLA_Center:
        case KxCYLA_A:
        case KxCYLA_B:
        case KxCYLA_C:
        case KxCYLA_P1:
        case KxCYLA_N1:
        case KxCYLA_M1:
        case KxCYLA_P2:
        case KxCYLA_N2:
        case KxCYLA_M2:
        case KxCYLA_AS:
        case KxCYLA_AE:
        case KxCYLA_AS3D:
        case KxCYLA_AE3D:
        case KxCYLA_Len:
        case KxCYLA_ALen:
        case KxCYLA_BLen:
        case KxCYLA_Radius: break;
        default: known = false;
        }
        if (!known) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<int64_t>(item);
            continue;
        }
        if (!item->value) continue;
        KxShapePrep(obj, KxPRIMA_Points);
        switch (tag) {
        case KxPRIMA_Points: memcpy(p, vec, sizeof(d->pts)); break;
        case KxCYLA_Center: {
            static const int32_t all[cylPointCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
            cylMoveGroup(obj, p, all, cylPointCount, *vec);
            break;
        }
        case KxCYLA_A: cylSetRelative(obj, p, CYL_A, CYL_O, *vec); break;
        case KxCYLA_B: cylSetRelative(obj, p, CYL_B, CYL_O, *vec); break;
        case KxCYLA_C: cylSetRelative(obj, p, CYL_C, CYL_O, *vec); break;
        case KxCYLA_P1: {
            static const int32_t plane[3] = {CYL_P1, CYL_N1, CYL_M1};
            cylMoveGroup(obj, p, plane, 3, *vec);
            break;
        }
        case KxCYLA_N1: cylSetRelative(obj, p, CYL_N1, CYL_P1, *vec); break;
        case KxCYLA_M1: cylSetRelative(obj, p, CYL_M1, CYL_P1, *vec); break;
        case KxCYLA_P2: {
            static const int32_t plane[3] = {CYL_P2, CYL_N2, CYL_M2};
            cylMoveGroup(obj, p, plane, 3, *vec);
            break;
        }
        case KxCYLA_N2: cylSetRelative(obj, p, CYL_N2, CYL_P2, *vec); break;
        case KxCYLA_M2: cylSetRelative(obj, p, CYL_M2, CYL_P2, *vec); break;
        case KxCYLA_AS: cylSetAngle(obj, p, CYL_AS, *num); break;
        case KxCYLA_AE: cylSetAngle(obj, p, CYL_AE, *num); break;
        case KxCYLA_AS3D: cylSetRelative(obj, p, CYL_AS, CYL_O, *vec); break;
        case KxCYLA_AE3D: cylSetRelative(obj, p, CYL_AE, CYL_O, *vec); break;
        case KxCYLA_Len: cylSetAxisLength(obj, p, *num); break;
        case KxCYLA_ALen: cylSetAxisVectorLength(obj, p, CYL_A, *num); break;
        case KxCYLA_BLen: cylSetAxisVectorLength(obj, p, CYL_B, *num); break;
        case KxCYLA_Radius: cylSetRadius(obj, p, *num); break;
        default: break;
        }
        KxShapeChanged(obj, KxPRIMA_Points);
        changed = true;
        if (tag == KxPRIMA_Points) continue;
        if (tag == KxCYLA_Radius) {
            const uint32_t told[] = {KxCYLA_Radius, KxCYLA_A, KxCYLA_B};
            KxShapeReport(obj, told, 3);
            continue;
        }
        if (tag == KxCYLA_ALen) cylInheritChanged(cl, obj, KxCYLA_A);
        if (tag == KxCYLA_BLen) cylInheritChanged(cl, obj, KxCYLA_B);
        if (tag == KxCYLA_Len) cylInheritChanged(cl, obj, KxCYLA_P2);
        if (!creating) KxShapeReportOne(obj, tag, item->value);
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return result;
}

int64_t cylGet(KxClass* cl, void* obj, KxTagItem* tags) {
    CylinderData* d = cylData(cl, obj);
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
            *out = cylRel(p, i, base);
            KxShapeToAbsL(obj, out);
        };
        auto absLen = [&](int32_t i) {
            KxVECTOR v = cylRel(p, i, CYL_O);
            KxShapeToAbsL(obj, &v);
            return VLen(&v);
        };
        uint8_t f = d->flags;
        bool handled = true;
        if (item->value) {
            switch (item->tag) {
            case KxCYLA_Center: point(CYL_O); break;
            case KxCYLA_P1: point(CYL_P1); break;
            case KxCYLA_P2: point(CYL_P2); break;
            case KxCYLA_A: rel(CYL_A, CYL_O); break;
            case KxCYLA_B: rel(CYL_B, CYL_O); break;
            case KxCYLA_C: rel(CYL_C, CYL_O); break;
            case KxCYLA_N1: rel(CYL_N1, CYL_P1); break;
            case KxCYLA_M1: rel(CYL_M1, CYL_P1); break;
            case KxCYLA_N2: rel(CYL_N2, CYL_P2); break;
            case KxCYLA_M2: rel(CYL_M2, CYL_P2); break;
            case KxCYLA_AS3D: rel(CYL_AS, CYL_O); break;
            case KxCYLA_AE3D: rel(CYL_AE, CYL_O); break;
            case KxCYLA_AS: KxShapePutDouble(item, cylStartAngle(obj, p, CYL_AS)); break;
            case KxCYLA_AE: {
                double as, ae;
                cylAngles(obj, p, &as, &ae);
                KxShapePutDouble(item, ae);
                break;
            }
            case KxCYLA_Angle: {
                double as, ae;
                cylAskAngles(obj, &as, &ae);
                KxShapePutDouble(item, ae - as);
                break;
            }
            case KxCYLA_ALen:
            case KxCYLA_Radius: KxShapePutDouble(item, absLen(CYL_A)); break;
            case KxCYLA_BLen: KxShapePutDouble(item, absLen(CYL_B)); break;
            case KxCYLA_Len: {
                CylAbs m = cylAbsolute(obj, p);
                KxShapePutDouble(item, VDist(&m.q1, &m.q2));
                break;
            }
            case KxCYLA_Infinite:
            case KxPRIMA_Infinite: KxShapePutInt(item, f & KxROUNDF_INFINITE); break;
            case KxCYLA_Uncovered1: KxShapePutInt(item, f & KxROUNDF_UNCOVERED1); break;
            case KxCYLA_Uncovered2: KxShapePutInt(item, f & KxROUNDF_UNCOVERED2); break;
            case KxCYLA_Sector: KxShapePutInt(item, f & KxROUNDF_SECTOR); break;
            case KxPRIMA_PointSelection: KxShapePutInt(item, f & CYLF_POINTS); break;
            case KxPRIMA_FaceSelection: KxShapePutInt(item, f & CYLF_FACES); break;
            case KxPRIMA_ClosedU:
            case KxPRIMA_Dimensions: KxShapePutInt(item, item->tag == KxPRIMA_ClosedU ? 1 : 2); break;
            case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
            case KxPRIMA_DegreeU: KxShapePutInt(item, 2); break;
            case KxPRIMA_DegreeV:
            case KxPRIMA_InvertTextureV: KxShapePutInt(item, 1); break;
            case KxPRIMA_PointCount: KxShapePutInt(item, cylPointCount); break;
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
                KxVECTOR q1 = cylAxisHit(p, 1), q2 = cylAxisHit(p, 2);
                cs->origin = KxRLerp(q1, q2, 0.5);
                cs->xaxis = cylRel(p, CYL_A, CYL_O);
                cs->yaxis = cylRel(p, CYL_B, CYL_O);
                cs->zaxis = cylRel(p, CYL_C, CYL_O);
                break;
            }
            case KxRA_Icon: *reinterpret_cast<void**>(item->value) = KxShapeIcon(cylInfo, cylState); break;
            default: handled = false;
            }
        } else {
            handled = false;
        }
        if (!handled && KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<int64_t>(item);
    }
    return result;
}

int64_t cylReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    static const KxRoundStore store{"kxcylind", "cylinder", KxCLID_CYLINDER, cylPointCount,
                                    2,          CYLF_FACES, KxPRIMF_SECTOR};
    CylinderData* d = cylData(cl, obj);
    return KxRoundReadWrite(cl, obj, method, p1, p2, args, store, d->pts, &d->flags);
}

int64_t cylEvaluateMsg(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const double* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcylind", __LINE__, 0, "kxcylind: evaluation without parameters or result");
    CylinderData* d = cylData(cl, obj);
    double as, ae;
    cylAskAngles(obj, &as, &ae);
    *out = cylEvaluate(d->pts, d->flags, as, ae, uv[0], uv[1]);
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t cylNormalMsg(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const double* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcylind", __LINE__, 0, "kxcylind: normal without parameters or result");
    CylinderData* d = cylData(cl, obj);
    double as, ae;
    cylAskAngles(obj, &as, &ae);
    KxVECTOR pts[cylPointCount];
    for (int32_t i = 0; i < cylPointCount; i++) {
        pts[i] = d->pts[i];
        if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, &pts[i]);
    }
    *out = cylNormal(pts, d->flags, as, ae, uv[0], uv[1]);
    return reinterpret_cast<int64_t>(obj);
}

// The 24 object-space points of the rim of face 0 (v = vs) or 1 (v = ve).
void cylRim(KxClass* cl, void* obj, int32_t face, KxVECTOR* out) {
    CylinderData* d = cylData(cl, obj);
    double as, ae;
    cylAskAngles(obj, &as, &ae);
    KxRoundBand band = KxRoundBandsOf(d->flags);
    for (int32_t i = 0; i < KxRoundRimCount; i++)
        out[i] =
            cylEvaluate(d->pts, d->flags, as, ae, double(i) / KxRoundRimCount, face == 0 ? band.vs : band.ve);
}

int64_t cylEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    return KxRoundEnumFaces(cl, obj, args, cylRim);
}

int64_t cylGetFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFaceSpace(cl, obj, p1, p2, args, "kxcylind", cylRim,
                               cylRel(cylData(cl, obj)->pts, CYL_C, CYL_O));
}

int64_t cylGetFacePointLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxRoundGetFacePointLoop(cl, obj, p1, p2, args, "kxcylind", cylRim);
}

int64_t cylEnumHandles(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, false, &w)) return 1;
    const KxVECTOR* p = cylData(cl, obj)->pts;
    for (int32_t i = 0; i < cylPointCount; i++)
        if (!KxShapeHandleCall(w, obj, p[i], i, KxHANDLE_POINT)) return 0;
    return 1;
}

int64_t cylEnumDragHandles(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, true, &w)) return 1;
    const KxVECTOR* p = cylData(cl, obj)->pts;
    int32_t index = 0;
    bool selected = KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) != 0;
    bool editing = KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) != 0;
    if (selected && editing)
        for (; index < cylPointCount; index++)
            if (!KxShapeHandleCall(w, obj, p[index], index, KxHANDLE_POINT)) return 0;
    // Affine maps keep line-plane hits and midpoints, so the handles are built in object space.
    KxVECTOR q1 = cylAxisHit(p, 1), q2 = cylAxisHit(p, 2);
    KxVECTOR ha1 = cylRimHit(p, CYL_A, 1), hb1 = cylRimHit(p, CYL_B, 1);
    KxVECTOR ha2 = cylRimHit(p, CYL_A, 2), hb2 = cylRimHit(p, CYL_B, 2);
    auto mirror = [](const KxVECTOR& q, const KxVECTOR& h) { return KxRSub(KxRMul(q, 2), h); };
    const KxVECTOR drag[] = {q1,
                             q2,
                             KxRLerp(q1, q2, 0.5),
                             ha1,
                             mirror(q1, ha1),
                             hb1,
                             mirror(q1, hb1),
                             ha2,
                             mirror(q2, ha2),
                             hb2,
                             mirror(q2, hb2)};
    for (const KxVECTOR& h : drag)
        if (!KxShapeHandleCall(w, obj, h, index++, KxHANDLE_POINT)) return 0;
    return KxShapeOriginHandle(w, obj) ? 1 : 0;
}

int64_t cylComputeBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxcylind", __LINE__, 0, "kxcylind: bounding box without a result");
    CylinderData* d = cylData(cl, obj);
    const KxVECTOR* p = d->pts;
    KxVECTOR pts[2 + 2 * 9];
    int32_t n = 0;
    if (d->flags & KxROUNDF_SECTOR) {
        double as, ae;
        cylAskAngles(obj, &as, &ae);
        KxRoundBand band = KxRoundBandsOf(d->flags);
        pts[n++] = cylEvaluate(p, d->flags, as, ae, 0, 0);
        pts[n++] = cylEvaluate(p, d->flags, as, ae, 0, 1);
        for (int32_t i = 0; i <= 8; i++) {
            double u = KxRoundThird + i * 0.041666666666666664;
            pts[n++] = cylEvaluate(p, d->flags, as, ae, u, band.vs);
            pts[n++] = cylEvaluate(p, d->flags, as, ae, u, band.ve);
        }
    } else {
        for (int32_t k = 1; k <= 2; k++) {
            KxVECTOR q = cylAxisHit(p, k);
            KxVECTOR a = KxRSub(cylRimHit(p, CYL_A, k), q), b = KxRSub(cylRimHit(p, CYL_B, k), q);
            for (int32_t s = 0; s < 4; s++)
                pts[n++] = KxRAdd(KxRAdd(q, KxRMul(a, (s & 1) ? -1 : 1)), KxRMul(b, (s & 2) ? -1 : 1));
        }
    }
    KxShapeBox(pts, n, box);
    return 1;
}

int64_t cylRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    CylinderData* d = cylData(cl, obj);
    const KxVECTOR* p = d->pts;
    double as, ae;
    cylAskAngles(obj, &as, &ae);
    KxVECTOR o = p[CYL_O], p1abs = p[CYL_P1], p2abs = p[CYL_P2];
    KxShapeToAbs(obj, &o);
    KxShapeToAbs(obj, &p1abs);
    KxShapeToAbs(obj, &p2abs);
    KxVECTOR v[8] = {cylRel(p, CYL_A, CYL_O),   cylRel(p, CYL_B, CYL_O),
                     cylRel(p, CYL_C, CYL_O),   cylRel(p, CYL_N1, CYL_P1),
                     cylRel(p, CYL_M1, CYL_P1), cylRel(p, CYL_N2, CYL_P2),
                     cylRel(p, CYL_M2, CYL_P2), {0, 0, 0}};
    for (int32_t i = 0; i < 7; i++)
        KxShapeToAbsL(obj, &v[i]);
    auto at = [](const void* x) { return reinterpret_cast<int64_t>(x); };
    uint8_t f = d->flags;
    KxTagItem tags[] = {{KxCCYLA_Center, 0, at(&o)},
                        {KxCCYLA_A, 0, at(&v[0])},
                        {KxCCYLA_B, 0, at(&v[1])},
                        {KxCCYLA_C, 0, at(&v[2])},
                        {KxCCYLA_As, 0, at(&as)},
                        {KxCCYLA_Ae, 0, at(&ae)},
                        {KxCCYLA_P1, 0, at(&p1abs)},
                        {KxCCYLA_N1, 0, at(&v[3])},
                        {KxCCYLA_M1, 0, at(&v[4])},
                        {KxCCYLA_P2, 0, at(&p2abs)},
                        {KxCCYLA_N2, 0, at(&v[5])},
                        {KxCCYLA_M2, 0, at(&v[6])},
                        {KxCCYLA_Volume, 0, KxShapeVolume(obj, method)},
                        {KxCCYLA_Surface, 0, 1},
                        {KxCCYLA_Infinite, 0, f & KxROUNDF_INFINITE},
                        {KxCCYLA_Uncovered1, 0, f & KxROUNDF_UNCOVERED1},
                        {KxCCYLA_Uncovered2, 0, f & KxROUNDF_UNCOVERED2},
                        {KxCCYLA_Sector, 0, f & KxROUNDF_SECTOR},
                        {KxTAG_END, 0, 0}};
    if (!engine) KX_FAIL("kxcylind", __LINE__, 0, "kxcylind: render tags name no engine");
    return KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, KxCLID_CCYLINDER, 0, tags);
}

double cylGridU(int32_t i, int32_t n, const void* ctx) {
    return KxRoundGridU(i, n, (*static_cast<const uint8_t*>(ctx) & KxROUNDF_SECTOR) != 0);
}

double cylGridV(int32_t j, int32_t n, const void* ctx) {
    KxRoundBand band = KxRoundBandsOf(*static_cast<const uint8_t*>(ctx));
    return KxRoundGridV(j, n, band.cap1, band.cap2);
}

int64_t cylCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    CylinderData *src = cylData(cl, obj), *dst = cylData(cl, copy);
    memcpy(dst->pts, src->pts, sizeof(src->pts));
    memcpy(dst->sel, src->sel, sizeof(src->sel));
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return reinterpret_cast<int64_t>(copy);
}

int64_t cylDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, cylInfo, cylState, &handled);
    if (handled) return r;
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, cylTable, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_CREATE: return cylCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return cylSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return cylGet(cl, obj, static_cast<KxTagItem*>(args));
    case KxRM_READ:
    case KxRM_WRITE: return cylReadWrite(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, cylData(cl, obj)->pts, cylData(cl, obj)->sel,
                                cylPointCount, cylPointTags, 10);
    case KxRM_COPY: return cylCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN:
        // Only the points follow the source; selection and flags stay.
        return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(KxVECTOR) * cylPointCount), "kxcylind");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, cylUpdateTags, 9);
    case KxPRIMM_EVALUATE: return cylEvaluateMsg(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return cylNormalMsg(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACESPACE: return cylGetFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACEPOINTLOOP: return cylGetFacePointLoop(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return cylEnumFaces(cl, obj, args);
    case KxPRIMM_ENUMHANDLES: return cylEnumHandles(cl, obj, args);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return cylEnumDragHandles(cl, obj, args);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: {
        static const KxRoundSelSpec spec{cylPointCount, cylFaceFirst, 2, false, false};
        int64_t answer =
            KxRoundSelection(cylData(cl, obj)->sel, spec, method, p1, p2, reinterpret_cast<intptr_t>(args));
        return method == KxPRIMM_HANDLESELECTED ? answer : reinterpret_cast<int64_t>(obj);
    }
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, cylData(cl, obj)->pts, cylPointCount);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, cylPointTags, cylPointCount);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return cylComputeBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING: {
        uint8_t f = cylData(cl, obj)->flags;
        return KxShapeEditString(obj, (f & CYLF_POINTS) != 0, (f & CYLF_FACES) != 0);
    }
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return cylRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE:
        return KxShapeGridLine(obj, method, p1, p2, args, cylGridU, cylGridV, &cylData(cl, obj)->flags);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCylinderClass(KxApp* app) {
    return KxShapeRegister(app, cylInfo, cylState);
}
