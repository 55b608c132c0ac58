// kxcone: the analytic cone: an apex, an elliptic section at the end of its axis, and a base cut by a
// plane of its own, optionally a sector, with a base that can be left open.
#include <cfloat>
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

enum ConePoint { CONE_O, CONE_A, CONE_B, CONE_C, CONE_P, CONE_N, CONE_M, CONE_AS, CONE_AE };
constexpr int32_t conePointCount = 9;

constexpr uint8_t CONEF_FACES = 0x10;  // face handles active in edit mode
constexpr uint8_t CONEF_POINTS = 0x20; // point handles active in edit mode

struct ConeData {
    KxVECTOR pts[conePointCount]; // object space, all positions
    uint8_t sel[conePointCount];
    uint8_t flags;
};

enum { CONE_DefaultName, CONE_ClassName, CONE_TextCount };
const char* const coneDefaultTexts[CONE_TextCount] = {"cone", "Cone"};
KxStringEntry coneTexts[CONE_TextCount] = {{"DefaultName", const_cast<char*>("cone"), 0},
                                           {"ClassName", const_cast<char*>("Cone"), 0}};

KxShapeClassState coneState;

const KxTagDescr coneTable[] = {
    {"Center", KxCONEA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxCONEA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxCONEA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxCONEA_C, 10, 0, 0, 0, 0, 0, 0},
    {"P", KxCONEA_P, 10, 0, 0, 0, 0, 0, 0},
    {"M", KxCONEA_M, 10, 0, 0, 0, 0, 0, 0},
    {"N", KxCONEA_N, 10, 0, 0, 0, 0, 0, 0},
    {"Start Angle", KxCONEA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"End Angle", KxCONEA_AE, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const uint32_t conePointTags[] = {KxCONEA_Center, KxCONEA_A, KxCONEA_B, KxCONEA_C,
                                  KxCONEA_P,      KxCONEA_M, KxCONEA_N};
const int32_t coneFaceFirst[1] = {CONE_P};

int64_t coneDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
const KxShapeRegFn conePrerequisites[] = {KxRegisterCConeClass, nullptr};
const KxShapeClassInfo coneInfo = {
    KxCLID_CONE, "kxcone",         "cone",    KxCONE_VERSION, int32_t(sizeof(ConeData)), coneDispatcher,
    coneTexts,   coneDefaultTexts, coneTable, "kxobj/clcone", conePrerequisites};

ConeData* coneData(KxClass* cl, void* obj) {
    return static_cast<ConeData*>(KxInstData(cl, obj));
}

// ---- geometry in the space the points are given in ----

KxVECTOR coneRel(const KxVECTOR* p, int32_t i, int32_t base) {
    return KxRSub(p[i], p[base]);
}

KxVECTOR coneBaseNormal(const KxVECTOR* p) {
    return KxRoundPlaneNormal(p[CONE_P], p[CONE_M], p[CONE_N]);
}

// The axis turned towards the base.
KxVECTOR coneTurnedAxis(const KxVECTOR* p) {
    KxVECTOR c = coneRel(p, CONE_C, CONE_O);
    return KxRDot(c, coneRel(p, CONE_P, CONE_O)) < 0 ? KxRMul(c, -1) : c;
}

bool coneHasCap(uint8_t flags) {
    return (flags & 3) == 0;
}

KxVECTOR coneEvaluate(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxVECTOR a = coneRel(p, CONE_A, CONE_O), b = coneRel(p, CONE_B, CONE_O), c = coneTurnedAxis(p);
    KxRoundRadial r = KxRoundRadialOf(u, a, b, (flags & KxROUNDF_SECTOR) != 0, as, ae);
    KxVECTOR n = coneBaseNormal(p);
    KxVECTOR h = KxRoundHit(p[CONE_O], KxRAdd(c, r.w), p[CONE_P], n, p[CONE_P]);
    double vs = coneHasCap(flags) ? 0.5 : 0;
    if (v >= vs || !coneHasCap(flags)) return KxRLerp(h, p[CONE_O], (v - vs) / (1 - vs));
    KxVECTOR q = KxRoundHit(p[CONE_O], c, p[CONE_P], n, p[CONE_P]);
    return KxRLerp(q, h, v / vs);
}

KxVECTOR coneNormal(const KxVECTOR* p, uint8_t flags, double as, double ae, double u, double v) {
    KxVECTOR a = coneRel(p, CONE_A, CONE_O), b = coneRel(p, CONE_B, CONE_O), c = coneTurnedAxis(p);
    double vs = coneHasCap(flags) ? 0.5 : 0;
    if (v >= vs || !coneHasCap(flags)) {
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
    KxVECTOR n = coneBaseNormal(p);
    VNorm(&n);
    return KxRDot(n, coneRel(p, CONE_C, CONE_O)) < 0 ? KxRMul(n, -1) : n;
}

// ---- absolute-space measures ----

// Where the line through toAbs(O) along the absolute direction meets the base plane; toAbs(C) on a miss.
KxVECTOR coneAbsHit(void* obj, const KxVECTOR* p, KxVECTOR dir, bool* met) {
    KxVECTOR o = p[CONE_O], q = p[CONE_P], c = p[CONE_C];
    KxVECTOR mv = coneRel(p, CONE_M, CONE_P), nv = coneRel(p, CONE_N, CONE_P);
    KxShapeToAbs(obj, &o);
    KxShapeToAbs(obj, &q);
    KxShapeToAbs(obj, &c);
    KxShapeToAbsL(obj, &mv);
    KxShapeToAbsL(obj, &nv);
    KxVECTOR normal;
    NormCross(&normal, &mv, &nv);
    return KxRoundHit(o, dir, q, normal, c, met);
}

KxVECTOR coneAbsVector(void* obj, const KxVECTOR* p, int32_t i) {
    KxVECTOR v = coneRel(p, i, CONE_O);
    KxShapeToAbsL(obj, &v);
    return v;
}

// The base radius along a (which = CONE_A) or b; 1.0 when a line misses the base plane.
double coneRadius(void* obj, const KxVECTOR* p, int32_t which) {
    KxVECTOR c = coneAbsVector(obj, p, CONE_C);
    bool m1 = false, m2 = false;
    KxVECTOR h1 = coneAbsHit(obj, p, c, &m1);
    KxVECTOR h2 = coneAbsHit(obj, p, KxRAdd(c, coneAbsVector(obj, p, which)), &m2);
    return m1 && m2 ? VDist(&h1, &h2) : 1.0;
}

double coneLength(void* obj, const KxVECTOR* p) {
    KxVECTOR o = p[CONE_O];
    KxShapeToAbs(obj, &o);
    KxVECTOR h = coneAbsHit(obj, p, coneAbsVector(obj, p, CONE_C), nullptr);
    return VDist(&o, &h);
}

double coneAngleOf(void* obj, const KxVECTOR* p, int32_t which) {
    KxVECTOR v = coneAbsVector(obj, p, which), a = coneAbsVector(obj, p, CONE_A),
             b = coneAbsVector(obj, p, CONE_B);
    return FindEllipticAngle(&v, &a, &b);
}

void coneAngles(void* obj, const KxVECTOR* p, double* as, double* ae) {
    *as = coneAngleOf(obj, p, CONE_AS);
    *ae = coneAngleOf(obj, p, CONE_AE);
    if (std::fabs(*ae - *as) < 1e-12) *ae += KxRoundTwoPi;
}

void coneAskAngles(void* obj, double* as, double* ae) {
    *as = 0;
    *ae = 0;
    KxGetAttrs(obj, KxCONEA_AS, as, KxCONEA_AE, ae, KxTAG_END);
}

// ---- messages ----

int64_t coneSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating);

void coneDefaults(ConeData* d) {
    static const KxVECTOR defaults[conePointCount] = {{0, 0, 0}, {0.1, 0, 0}, {0, 0, 0.1},
                                                      {0, 1, 0}, {0, 1, 0},   {0, 1, 1},
                                                      {1, 1, 0}, {0, 0, 0},   {0, 0, 0}};
    memcpy(d->pts, defaults, sizeof(defaults));
    memset(d->sel, 0, sizeof(d->sel));
    d->flags = CONEF_FACES;
}

int64_t coneCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, coneInfo, coneState);
    if (!o) return 0;
    coneDefaults(coneData(cl, o));
    coneSet(cl, o, static_cast<KxTagItem*>(args), true);
    return reinterpret_cast<int64_t>(o);
}

void coneSetRelative(void* obj, KxVECTOR* p, int32_t which, int32_t base, const KxVECTOR& absVector) {
    KxVECTOR v = absVector;
    KxShapeToObjL(obj, &v);
    p[which] = KxRAdd(p[base], v);
}

void coneMoveGroup(void* obj, KxVECTOR* p, int32_t first, int32_t count, const KxVECTOR& absPoint) {
    KxVECTOR target = absPoint;
    KxShapeToObj(obj, &target);
    KxVECTOR delta = KxRSub(target, p[first]);
    for (int32_t i = 0; i < count; i++)
        p[first + i] = KxRAdd(p[first + i], delta);
}

void coneSetAngle(void* obj, KxVECTOR* p, int32_t which, double phi) {
    KxVECTOR a = KxRMul(coneAbsVector(obj, p, CONE_A), 1.1), b = KxRMul(coneAbsVector(obj, p, CONE_B), 1.1);
    KxVECTOR w;
    AngleToVec(&w, &a, &b, phi);
    coneSetRelative(obj, p, which, CONE_O, w);
}

// Scales a (or b) so that the base radius along it becomes r; nothing when the current one is 0.
void coneSetRadius(void* obj, KxVECTOR* p, int32_t which, double r) {
    double target = r <= 1e-8 ? 1e-8 : r;
    double current = coneRadius(obj, p, which);
    if (!(current > 0) || !std::isfinite(target / current)) return;
    p[which] = KxRAdd(p[CONE_O], KxRMul(coneRel(p, which, CONE_O), target / current));
}

void coneSetLength(KxClass* cl, void* obj, KxVECTOR* p, double length) {
    KxVECTOR ca = coneAbsVector(obj, p, CONE_C), o = p[CONE_O];
    KxShapeToAbs(obj, &o);
    KxVECTOR d = KxRSub(coneAbsHit(obj, p, ca, nullptr), o);
    double len = VLen(&d);
    if (len < 1e-8) {
        d = ca;
        VNorm(&d);
    } else {
        d = KxRMul(d, 1 / len);
    }
    double r1 = coneRadius(obj, p, CONE_A), r2 = coneRadius(obj, p, CONE_B);
    KxVECTOR shift = KxRMul(d, length - len);
    for (int32_t i : {int32_t(CONE_P), int32_t(CONE_N), int32_t(CONE_M)}) {
        KxShapeToAbs(obj, &p[i]);
        p[i] = KxRAdd(p[i], shift);
        KxShapeToObj(obj, &p[i]);
    }
    // The base keeps its size while the height changes.
    KxSetAttrs(obj, KxCONEA_Radius, &r1, KxCONEA_Radius2, &r2, KxTAG_END);
}

int64_t coneSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    ConeData* d = coneData(cl, obj);
    KxVECTOR* p = d->pts;
    int64_t result = 0;
    bool changed = false;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        const uint32_t tag = item->tag;
        const KxVECTOR* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        const double* num = reinterpret_cast<const double*>(item->value);
        uint8_t bit = tag == KxCONEA_Infinite    ? KxROUNDF_INFINITE
                      : tag == KxCONEA_Sector    ? KxROUNDF_SECTOR
                      : tag == KxCONEA_Uncovered ? KxROUNDF_UNCOVERED1
                                                 : 0;
        if (bit) {
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            continue;
        }
        if (tag == KxPRIMA_FaceSelection || tag == KxPRIMA_PointSelection) {
            uint8_t mode = tag == KxPRIMA_FaceSelection ? CONEF_FACES : CONEF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | mode) : uint8_t(d->flags & ~mode);
            continue;
        }
        bool known = false;
        switch (tag) {
        case KxPRIMA_Points:
        case KxCONEA_Center:
        case KxCONEA_A:
        case KxCONEA_B:
        case KxCONEA_C:
        case KxCONEA_P:
        case KxCONEA_N:
        case KxCONEA_M:
        case KxCONEA_AS:
        case KxCONEA_AE:
        case KxCONEA_Radius:
        case KxCONEA_Radius2:
        case KxCONEA_Len: known = true; break;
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
        case KxCONEA_Center: coneMoveGroup(obj, p, 0, conePointCount, *vec); break;
        case KxCONEA_A: coneSetRelative(obj, p, CONE_A, CONE_O, *vec); break;
        case KxCONEA_B: coneSetRelative(obj, p, CONE_B, CONE_O, *vec); break;
        case KxCONEA_C: coneSetRelative(obj, p, CONE_C, CONE_O, *vec); break;
        case KxCONEA_P: coneMoveGroup(obj, p, CONE_P, 3, *vec); break;
        case KxCONEA_N: coneSetRelative(obj, p, CONE_N, CONE_P, *vec); break;
        case KxCONEA_M: coneSetRelative(obj, p, CONE_M, CONE_P, *vec); break;
        case KxCONEA_AS: coneSetAngle(obj, p, CONE_AS, *num); break;
        case KxCONEA_AE: coneSetAngle(obj, p, CONE_AE, *num); break;
        case KxCONEA_Radius: coneSetRadius(obj, p, CONE_A, *num); break;
        case KxCONEA_Radius2: coneSetRadius(obj, p, CONE_B, *num); break;
        case KxCONEA_Len: coneSetLength(cl, obj, p, *num); break;
        default: break;
        }
        KxShapeChanged(obj, KxPRIMA_Points);
        changed = true;
        if (tag == KxPRIMA_Points) continue;
        if (tag == KxCONEA_Radius || tag == KxCONEA_Radius2) {
            const uint32_t told[] = {tag, tag == KxCONEA_Radius ? KxCONEA_A : KxCONEA_B};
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

int64_t coneGet(KxClass* cl, void* obj, KxTagItem* tags) {
    ConeData* d = coneData(cl, obj);
    const KxVECTOR* p = d->pts;
    int64_t result = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        KxVECTOR* out = reinterpret_cast<KxVECTOR*>(item->value);
        uint8_t f = d->flags;
        bool handled = item->value != 0;
        if (handled) {
            switch (item->tag) {
            case KxCONEA_Center:
            case KxCONEA_P:
                *out = p[item->tag == KxCONEA_P ? CONE_P : CONE_O];
                KxShapeToAbs(obj, out);
                break;
            case KxCONEA_A: *out = coneAbsVector(obj, p, CONE_A); break;
            case KxCONEA_B: *out = coneAbsVector(obj, p, CONE_B); break;
            case KxCONEA_C: *out = coneAbsVector(obj, p, CONE_C); break;
            case KxCONEA_AS3D: *out = coneAbsVector(obj, p, CONE_AS); break;
            case KxCONEA_AE3D: *out = coneAbsVector(obj, p, CONE_AE); break;
            case KxCONEA_N:
            case KxCONEA_M:
                *out = coneRel(p, item->tag == KxCONEA_N ? CONE_N : CONE_M, CONE_P);
                KxShapeToAbsL(obj, out);
                break;
            case KxCONEA_AS: KxShapePutDouble(item, coneAngleOf(obj, p, CONE_AS)); break;
            case KxCONEA_AE: {
                double as, ae;
                coneAngles(obj, p, &as, &ae);
                KxShapePutDouble(item, ae);
                break;
            }
            case KxCONEA_Radius: KxShapePutDouble(item, coneRadius(obj, p, CONE_A)); break;
            case KxCONEA_Radius2: KxShapePutDouble(item, coneRadius(obj, p, CONE_B)); break;
            case KxCONEA_Len: KxShapePutDouble(item, coneLength(obj, p)); break;
            case KxCONEA_Infinite:
            case KxPRIMA_Infinite: KxShapePutInt(item, f & KxROUNDF_INFINITE); break;
            case KxCONEA_Sector: KxShapePutInt(item, f & KxROUNDF_SECTOR); break;
            case KxCONEA_Uncovered: KxShapePutInt(item, f & KxROUNDF_UNCOVERED1); break;
            case KxPRIMA_FaceSelection: KxShapePutInt(item, f & CONEF_FACES); break;
            case KxPRIMA_PointSelection: KxShapePutInt(item, f & CONEF_POINTS); break;
            case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
            case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
            case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
            case KxPRIMA_PointCount: KxShapePutInt(item, conePointCount); break;
            case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
            case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
            case KxPRIMA_ComplexityV: KxShapePutInt(item, (f & 3) ? 2 : 3); break;
            case KxPRIMA_Points: *reinterpret_cast<KxVECTOR**>(item->value) = d->pts; break;
            case KxPRIMA_PointsSelection: *reinterpret_cast<uint8_t**>(item->value) = d->sel; break;
            case KxPRIMA_DefaultObjectSpace: {
                auto* cs = reinterpret_cast<KxCOORDSYS*>(item->value);
                KxVECTOR c = coneRel(p, CONE_C, CONE_O);
                bool met = false;
                KxVECTOR q = KxRoundHit(p[CONE_O], c, p[CONE_P], coneBaseNormal(p), p[CONE_O], &met);
                cs->origin = met ? q : p[CONE_O];
                cs->xaxis = coneRel(p, CONE_A, CONE_O);
                cs->yaxis = coneRel(p, CONE_B, CONE_O);
                cs->zaxis = met ? KxRMul(c, -1) : c;
                break;
            }
            case KxRA_Icon: *reinterpret_cast<void**>(item->value) = KxShapeIcon(coneInfo, coneState); break;
            default: handled = false;
            }
        }
        if (!handled && KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<int64_t>(item);
    }
    return result;
}

int64_t coneReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    static const KxRoundStore store{"kxcone", "cone", KxCLID_CONE, conePointCount, 1,
                                    CONEF_FACES, KxPRIMF_UNCOVERED1 | KxPRIMF_SECTOR};
    ConeData* d = coneData(cl, obj);
    return KxRoundReadWrite(cl, obj, method, p1, p2, args, store, d->pts, &d->flags);
}

int64_t coneEvaluateMsg(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool normal) {
    const double* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcone", __LINE__, 0, "kxcone: evaluation without parameters or result");
    ConeData* d = coneData(cl, obj);
    double as, ae;
    coneAskAngles(obj, &as, &ae);
    if (!normal) {
        *out = coneEvaluate(d->pts, d->flags, as, ae, uv[0], uv[1]);
        KxShapeToSpace(obj, p1, out);
        return 1;
    }
    KxVECTOR pts[conePointCount];
    for (int32_t i = 0; i < conePointCount; i++) {
        pts[i] = d->pts[i];
        if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, &pts[i]);
    }
    *out = coneNormal(pts, d->flags, as, ae, uv[0], uv[1]);
    return reinterpret_cast<int64_t>(obj);
}

// The 24 object-space points of the base rim (the line v = 1/2 with the cap, v = 0 without it).
void coneRim(KxClass* cl, void* obj, KxVECTOR* out) {
    ConeData* d = coneData(cl, obj);
    double as, ae;
    coneAskAngles(obj, &as, &ae);
    double v = coneHasCap(d->flags) ? 0.5 : 0;
    for (int32_t i = 0; i < KxRoundRimCount; i++)
        out[i] = coneEvaluate(d->pts, d->flags, as, ae, double(i) / KxRoundRimCount, v);
}

int64_t coneEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxShapeFaceHook>(KxTagVal(tags, KxRA_Hook, 0));
    if (!hook) return 1;
    KxMATRIX m;
    KxShapeHandleMatrix(obj, KxTagVal(tags, KxPRIMA_PointSpace, 0), &m);
    KxVECTOR pts[KxRoundRimCount];
    coneRim(cl, obj, pts);
    for (KxVECTOR& q : pts)
        KxMxFTransform(&q, &m);
    KxShapePolygon poly{KxRoundRimCount, pts};
    return hook(KxTagVal(tags, KxRA_HookData, 0), obj, &poly, 0, KxHANDLE_FACE);
}

int64_t coneGetFaceSpace(KxClass* cl, void* obj, int64_t p2, KxMsgArgs args) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxcone", &m);
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!cs) KX_FAIL("kxcone", __LINE__, 0, "kxcone: face system without a result");
    KxVECTOR pts[KxRoundRimCount];
    coneRim(cl, obj, pts);
    for (KxVECTOR& q : pts)
        KxMxFTransform(&q, &m);
    KxRoundFaceSpace(pts, KxRoundRimCount, coneRel(coneData(cl, obj)->pts, CONE_C, CONE_O), m, cs);
    return 1;
}

int64_t coneGetFacePointLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 != 0 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    if (!count) KX_FAIL("kxcone", __LINE__, 0, "kxcone: face loop without a count");
    KxVECTOR pts[KxRoundRimCount];
    coneRim(cl, obj, pts);
    return reinterpret_cast<int64_t>(KxShapeFaceLoop(obj, pts, KxRoundRimCount, count));
}

int64_t coneEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    const KxVECTOR* p = coneData(cl, obj)->pts;
    int32_t index = 0;
    bool offer = !drag || (KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) != 0 &&
                           KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) != 0);
    if (offer)
        for (; index < conePointCount; index++)
            if (!KxShapeHandleCall(w, obj, p[index], index, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    // The base centre, the rim ends of the section axes and the apex; lines that miss the base are left out.
    KxVECTOR a = coneRel(p, CONE_A, CONE_O), b = coneRel(p, CONE_B, CONE_O), c = coneRel(p, CONE_C, CONE_O);
    const KxVECTOR dirs[] = {c, KxRAdd(c, a), KxRSub(c, a), KxRAdd(c, b), KxRSub(c, b)};
    KxVECTOR n = coneBaseNormal(p);
    for (const KxVECTOR& dir : dirs) {
        bool met = false;
        KxVECTOR h = KxRoundHit(p[CONE_O], dir, p[CONE_P], n, p[CONE_P], &met);
        if (met && !KxShapeHandleCall(w, obj, h, index++, KxHANDLE_POINT)) return 0;
    }
    if (!KxShapeHandleCall(w, obj, p[CONE_O], index, KxHANDLE_POINT)) return 0;
    return KxShapeOriginHandle(w, obj) ? 1 : 0;
}

int64_t coneComputeBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxcone", __LINE__, 0, "kxcone: bounding box without a result");
    ConeData* d = coneData(cl, obj);
    const KxVECTOR* p = d->pts;
    KxVECTOR pts[2 + 9];
    int32_t n = 0;
    if (d->flags & KxROUNDF_SECTOR) {
        double as, ae;
        coneAskAngles(obj, &as, &ae);
        double vs = coneHasCap(d->flags) ? 0.5 : 0;
        pts[n++] = coneEvaluate(p, d->flags, as, ae, 0, 0);
        pts[n++] = coneEvaluate(p, d->flags, as, ae, 0, 1);
        for (int32_t i = 0; i <= 8; i++)
            pts[n++] = coneEvaluate(p, d->flags, as, ae, KxRoundThird + i * 0.041666666666666664, vs);
    } else {
        KxVECTOR a = coneRel(p, CONE_A, CONE_O), b = coneRel(p, CONE_B, CONE_O),
                 c = coneRel(p, CONE_C, CONE_O);
        KxVECTOR normal = coneBaseNormal(p);
        pts[n++] = p[CONE_O];
        for (int32_t s = 0; s < 4; s++) {
            KxVECTOR dir = KxRAdd(KxRAdd(c, KxRMul(a, (s & 1) ? -1 : 1)), KxRMul(b, (s & 2) ? -1 : 1));
            bool met = false;
            KxVECTOR h = KxRoundHit(p[CONE_O], dir, p[CONE_P], normal, p[CONE_P], &met);
            if (met) pts[n++] = h;
        }
    }
    KxShapeBox(pts, n, box);
    return 1;
}

int64_t coneRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxcone", __LINE__, 0, "kxcone: render tags name no engine");
    ConeData* d = coneData(cl, obj);
    const KxVECTOR* p = d->pts;
    double as, ae;
    coneAskAngles(obj, &as, &ae);
    KxVECTOR o = p[CONE_O], base = p[CONE_P];
    KxShapeToAbs(obj, &o);
    KxShapeToAbs(obj, &base);
    KxVECTOR v[5] = {coneAbsVector(obj, p, CONE_A), coneAbsVector(obj, p, CONE_B),
                     coneAbsVector(obj, p, CONE_C), coneRel(p, CONE_N, CONE_P), coneRel(p, CONE_M, CONE_P)};
    KxShapeToAbsL(obj, &v[3]);
    KxShapeToAbsL(obj, &v[4]);
    auto at = [](const void* x) { return reinterpret_cast<int64_t>(x); };
    uint8_t f = d->flags;
    // A cut cone whose second plane holds the apex, spanned by a and b, always open.
    KxTagItem tags[] = {{KxCCONEA_Center, 0, at(&o)},
                        {KxCCONEA_A, 0, at(&v[0])},
                        {KxCCONEA_B, 0, at(&v[1])},
                        {KxCCONEA_C, 0, at(&v[2])},
                        {KxCCONEA_As, 0, at(&as)},
                        {KxCCONEA_Ae, 0, at(&ae)},
                        {KxCCONEA_P1, 0, at(&base)},
                        {KxCCONEA_N1, 0, at(&v[3])},
                        {KxCCONEA_M1, 0, at(&v[4])},
                        {KxCCONEA_P2, 0, at(&o)},
                        {KxCCONEA_N2, 0, at(&v[1])},
                        {KxCCONEA_M2, 0, at(&v[0])},
                        {KxCCONEA_Volume, 0, KxShapeVolume(obj, method)},
                        {KxCCONEA_Surface, 0, 1},
                        {KxCCONEA_Infinite, 0, f & KxROUNDF_INFINITE},
                        {KxCCONEA_Uncovered1, 0, f & KxROUNDF_UNCOVERED1},
                        {KxCCONEA_Uncovered2, 0, 1},
                        {KxCCONEA_Sector, 0, f & KxROUNDF_SECTOR},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, KxCLID_CCONE, 0, tags);
}

double coneGridU(int32_t i, int32_t n, const void* ctx) {
    return KxRoundGridU(i, n, (*static_cast<const uint8_t*>(ctx) & KxROUNDF_SECTOR) != 0);
}

double coneGridV(int32_t j, int32_t n, const void* ctx) {
    return KxRoundGridVCone(j, n, coneHasCap(*static_cast<const uint8_t*>(ctx)));
}

int64_t coneCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    ConeData *src = coneData(cl, obj), *dst = coneData(cl, copy);
    memcpy(dst->pts, src->pts, sizeof(src->pts));
    memcpy(dst->sel, src->sel, sizeof(src->sel));
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return reinterpret_cast<int64_t>(copy);
}

int64_t conePointsChanged(void* obj) {
    KxShapeInvalidate(obj);
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeUpdateWire(obj);
    KxShapeReport(obj, conePointTags, 7);
    return reinterpret_cast<int64_t>(obj);
}

int64_t coneDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, coneInfo, coneState, &handled);
    if (handled) return r;
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, coneTable, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_CREATE: return coneCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return coneSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return coneGet(cl, obj, static_cast<KxTagItem*>(args));
    case KxRM_READ:
    case KxRM_WRITE: return coneReadWrite(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, coneData(cl, obj)->pts, coneData(cl, obj)->sel,
                                conePointCount, conePointTags, 7);
    case KxRM_COPY: return coneCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(ConeData)), "kxcone");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, conePointTags, 7);
    case KxPRIMM_EVALUATE: return coneEvaluateMsg(cl, obj, p1, p2, args, false);
    case KxPRIMM_NORMAL: return coneEvaluateMsg(cl, obj, p1, p2, args, true);
    case KxPRIMM_GETFACESPACE: return coneGetFaceSpace(cl, obj, p2, args);
    case KxPRIMM_GETFACEPOINTLOOP: return coneGetFacePointLoop(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return coneEnumFaces(cl, obj, args);
    case KxPRIMM_ENUMHANDLES: return coneEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return coneEnumHandles(cl, obj, args, true);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: {
        static const KxRoundSelSpec spec{conePointCount, coneFaceFirst, 1, false, false};
        int64_t answer =
            KxRoundSelection(coneData(cl, obj)->sel, spec, method, p1, p2, reinterpret_cast<intptr_t>(args));
        return method == KxPRIMM_HANDLESELECTED ? answer : reinterpret_cast<int64_t>(obj);
    }
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, coneData(cl, obj)->pts, conePointCount);
    case KxPRIMM_POINTSCHANGED: return conePointsChanged(obj);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return coneComputeBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING: {
        uint8_t f = coneData(cl, obj)->flags;
        return KxShapeEditString(obj, (f & CONEF_POINTS) != 0, (f & CONEF_FACES) != 0);
    }
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return coneRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE:
        return KxShapeGridLine(obj, method, p1, p2, args, coneGridU, coneGridV, &coneData(cl, obj)->flags);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterConeClass(KxApp* app) {
    return KxShapeRegister(app, coneInfo, coneState);
}
