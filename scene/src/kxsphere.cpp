// kxsphere: the analytic ellipsoid given by its centre and the ends of three semi-axes.
#include <cmath>
#include <cstring>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

struct SphereData {
    KxVECTOR p[4]; // centre O, ends A, B, C of the semi-axes (object space)
    uint8_t sel[4];
};

constexpr double sphPi = 3.1415926536;
constexpr double sphTurn = 6.2831853072;
constexpr uint32_t sphPrimFlagNoSurface = 0x80000000u;

constexpr uint32_t sphPointTags[4] = {KxSPHA_Center, KxSPHA_A, KxSPHA_B, KxSPHA_C};
constexpr uint32_t sphRadiusTags[4] = {KxSPHA_Radius, KxSPHA_A, KxSPHA_B, KxSPHA_C};
constexpr uint32_t sphTransformTags[5] = {KxSPHA_Center, KxSPHA_A, KxSPHA_B, KxSPHA_C, KxSPHA_Radius};
constexpr uint32_t sphMatrixTags[8] = {KxSPHA_Center, KxSPHA_A,       KxSPHA_B,       KxSPHA_C,
                                       KxSPHA_Radius, KxSPHA_LengthA, KxSPHA_LengthB, KxSPHA_LengthC};

const char* const sphDefaultTexts[2] = {"sphere", "Sphere"};
KxStringEntry sphTexts[2] = {{"DefaultName", const_cast<char*>("sphere"), 0},
                             {"ClassName", const_cast<char*>("Sphere"), 0}};

const KxTagDescr sphTable[] = {
    {"Center", KxSPHA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxSPHA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxSPHA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxSPHA_C, 10, 0, 0, 0, 0, 0, 0},
    {"LengthA", KxSPHA_LengthA, 2, 0, 0, 0, 0, 0, 0},
    {"LengthB", KxSPHA_LengthB, 2, 0, 0, 0, 0, 0, 0},
    {"LengthC", KxSPHA_LengthC, 2, 0, 0, 0, 0, 0, 0},
    {"Radius", KxSPHA_Radius, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t sphDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn sphPrerequisites[] = {KxRegisterCSphereClass, nullptr};
const KxShapeClassInfo sphInfo = {
    KxCLID_SPHERE,   "kxsphere", "sphere",        0,        int32_t(sizeof(SphereData)),
    sphDispatcher,   sphTexts,   sphDefaultTexts, sphTable, "kxobj/clsphere",
    sphPrerequisites};
KxShapeClassState sphState;

inline SphereData* sphDataOf(KxClass* cl, void* obj) {
    return static_cast<SphereData*>(KxInstData(cl, obj));
}
inline int64_t sphPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR sphSum(KxVECTOR a, KxVECTOR b, double s = 1) {
    return KxVECTOR{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}
KxVECTOR sphAxis(const SphereData* d, int32_t i) {
    return sphSum(d->p[i], d->p[0], -1);
}

// ---- creation and attributes ----

int64_t sphSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    SphereData* d = sphDataOf(cl, obj);
    int64_t result = 0;
    bool changed = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        auto* num = reinterpret_cast<const double*>(item->value);
        bool known = true;
        switch (item->tag) {
        case KxSPHA_Center:
        case KxSPHA_A:
        case KxSPHA_B:
        case KxSPHA_C:
        case KxSPHA_Radius:
        case KxSPHA_LengthA:
        case KxSPHA_LengthB:
        case KxSPHA_LengthC:
        case KxPRIMA_Points: break;
        default: known = false; break;
        }
        if (!known) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = sphPtr(item);
            continue;
        }
        if (!item->value) continue;
        KxShapePrep(obj, KxPRIMA_Points);
        switch (item->tag) {
        case KxSPHA_Center: {
            KxVECTOR o = *vec;
            KxShapeToObj(obj, &o);
            KxVECTOR shift = sphSum(o, d->p[0], -1);
            for (KxVECTOR& p : d->p)
                p = sphSum(p, shift);
            KxShapeChanged(obj, KxPRIMA_Points);
            if (!creating) KxShapeReportOne(obj, KxSPHA_Center, item->value);
            break;
        }
        case KxSPHA_A:
        case KxSPHA_B:
        case KxSPHA_C: {
            KxVECTOR a = *vec;
            KxShapeToObjL(obj, &a);
            d->p[item->tag - KxSPHA_Center] = sphSum(d->p[0], a);
            KxShapeChanged(obj, KxPRIMA_Points);
            const uint32_t told[2] = {KxSPHA_Radius, item->tag};
            KxShapeReport(obj, told, 2);
            break;
        }
        case KxSPHA_Radius:
            for (int32_t i = 1; i < 4; i++) {
                KxVECTOR a{i == 1 ? *num : 0, i == 2 ? *num : 0, i == 3 ? *num : 0};
                KxShapeToObjL(obj, &a);
                d->p[i] = sphSum(d->p[0], a);
            }
            KxShapeChanged(obj, KxPRIMA_Points);
            KxShapeReport(obj, sphRadiusTags, 4);
            break;
        case KxSPHA_LengthA:
        case KxSPHA_LengthB:
        case KxSPHA_LengthC: {
            int32_t i = int32_t(item->tag - KxSPHA_LengthA) + 1;
            d->p[i] = sphSum(d->p[0], KxShapeScaledEdge(obj, sphAxis(d, i), *num));
            KxShapeChanged(obj, KxPRIMA_Points);
            KxTagItem told[] = {{KxSPHA_Center + uint32_t(i), 0, 0}, {item->tag, 0, 0}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, told);
            break;
        }
        case KxPRIMA_Points:
            if (vec != d->p) memcpy(d->p, vec, sizeof d->p);
            KxShapeChanged(obj, KxPRIMA_Points);
            if (!creating) KxShapeReportOne(obj, KxPRIMA_Points, item->value);
            break;
        default: break;
        }
        changed = true;
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return result;
}

int64_t sphCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, sphInfo, sphState);
    if (!created) return 0;
    SphereData* d = sphDataOf(cl, created);
    *d = SphereData{};
    d->p[1] = KxVECTOR{0.2, 0, 0};
    d->p[2] = KxVECTOR{0, 0, -0.2};
    d->p[3] = KxVECTOR{0, -0.2, 0};
    sphSet(cl, created, static_cast<KxTagItem*>(args), true);
    return sphPtr(created);
}

double sphAbsLength(void* obj, const SphereData* d, int32_t i) {
    return KxShapeAbsLength(obj, sphAxis(d, i));
}

int64_t sphGet(KxClass* cl, void* obj, KxMsgArgs args) {
    SphereData* d = sphDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(sphInfo, sphState);
            break;
        case KxPRIMA_ClosedU:
        case KxPRIMA_CountV:
        case KxPRIMA_InvertTextureV: KxShapePutInt(item, 1); break;
        case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_DegreeU:
        case KxPRIMA_DegreeV: KxShapePutInt(item, 2); break;
        case KxPRIMA_CountU:
        case KxPRIMA_PointCount:
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 3); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->p;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->sel;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a)
                *static_cast<KxCOORDSYS*>(a) =
                    KxCOORDSYS{d->p[0], sphAxis(d, 1), sphAxis(d, 2), sphAxis(d, 3)};
            break;
        case KxSPHA_Center:
            if (a) {
                *static_cast<KxVECTOR*>(a) = d->p[0];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        case KxSPHA_A:
        case KxSPHA_B:
        case KxSPHA_C:
            if (a) {
                *static_cast<KxVECTOR*>(a) = sphAxis(d, int32_t(item->tag - KxSPHA_Center));
                KxShapeToAbsL(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        case KxSPHA_Radius:
        case KxSPHA_LengthA: KxShapePutDouble(item, sphAbsLength(obj, d, 1)); break;
        case KxSPHA_LengthB: KxShapePutDouble(item, sphAbsLength(obj, d, 2)); break;
        case KxSPHA_LengthC: KxShapePutDouble(item, sphAbsLength(obj, d, 3)); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = sphPtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

int64_t sphRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxsphere", __LINE__, 0, "kxsphere: no file object to read the sphere from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    if (!KxShapeReadPoints(file, sphDataOf(cl, obj)->p, 4))
        KX_FAIL("kxsphere", __LINE__, 0, "kxsphere: the file ends inside the data of sphere '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    KxShapeInvalidate(obj);
    return 1;
}

int64_t sphWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxsphere", __LINE__, 0, "kxsphere: no file object to write the sphere to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxShapeWritePoints(file, sphDataOf(cl, obj)->p, 4) ? 1 : 0;
}

// ---- evaluation and construction ----

int64_t sphEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxsphere", __LINE__, 0, "kxsphere: no parameters or result to evaluate");
    SphereData* d = sphDataOf(cl, obj);
    double phi = sphTurn * uv[0], theta = sphPi - sphPi * uv[1];
    KxVECTOR ring =
        sphSum(sphSum(KxVECTOR{0, 0, 0}, sphAxis(d, 1), std::cos(phi)), sphAxis(d, 2), std::sin(phi));
    *out = sphSum(sphSum(d->p[0], sphAxis(d, 3), std::cos(theta)), ring, std::sin(theta));
    KxShapeToSpace(obj, p1, out);
    return 1;
}

// A spheroid of revolution about the focal line through the point on its surface.
int64_t sphByFocalPoints(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto *f1p = reinterpret_cast<const KxVECTOR*>(p1), *f2p = reinterpret_cast<const KxVECTOR*>(p2);
    auto* pp = static_cast<const KxVECTOR*>(args);
    if (!f1p || !f2p || !pp)
        KX_FAIL("kxsphere", __LINE__, 0, "kxsphere: foci and a surface point are needed");
    SphereData* d = sphDataOf(cl, obj);
    KxVECTOR f1 = *f1p, f2 = *f2p, p = *pp;
    KxShapeToObj(obj, &f1);
    KxShapeToObj(obj, &f2);
    KxShapeToObj(obj, &p);
    KxVECTOR o = sphSum(f1, f2);
    VFMul(&o, 0.5);
    d->p[0] = o; // the centre moves even when the axes cannot be built
    KxVECTOR d1 = sphSum(p, f1, -1), d2 = sphSum(p, f2, -1), f = sphSum(f2, f1, -1), n;
    VCross(&n, &d1, &d2);
    int64_t result = 0;
    double focal = VLen(&f);
    if (focal >= 1e-14 && VLen(&n) >= 1e-14) {
        VNorm(&n);
        VNorm(&f);
        double s = (VLen(&d1) + VLen(&d2)) / 2, t2 = s * s - (focal / 2) * (focal / 2);
        double t = t2 > 0 ? std::sqrt(t2) : 0;
        KxVECTOR dd = f, a, b;
        VFMul(&dd, s);
        NormCross(&a, &n, &f);
        VFMul(&a, t);
        NormCross(&b, &dd, &a);
        VFMul(&b, t);
        d->p[1] = sphSum(o, a);
        d->p[2] = sphSum(o, b);
        d->p[3] = sphSum(o, dd);
        result = 1;
    }
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    return result;
}

// ---- handles, box and render ----

int64_t sphEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    SphereData* d = sphDataOf(cl, obj);
    for (int32_t i = 0; i < 4; i++)
        if (!KxShapeHandleCall(w, obj, d->p[i], i, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    for (int32_t i = 1; i < 4; i++)
        if (!KxShapeHandleCall(w, obj, sphSum(d->p[0], sphAxis(d, i), -1), 3 + i, KxHANDLE_POINT)) return 0;
    return KxShapeOriginHandle(w, obj) ? 1 : 0;
}

int64_t sphBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* out = static_cast<double*>(args);
    if (!out) KX_FAIL("kxsphere", __LINE__, 0, "kxsphere: no box to fill");
    SphereData* d = sphDataOf(cl, obj);
    KxVECTOR e{0, 0, 0};
    for (int32_t i = 1; i < 4; i++) {
        KxVECTOR a = sphAxis(d, i);
        e = KxVECTOR{e.x + std::fabs(a.x), e.y + std::fabs(a.y), e.z + std::fabs(a.z)};
    }
    const KxVECTOR corners[2] = {sphSum(d->p[0], e, -1), sphSum(d->p[0], e)};
    KxShapeBox(corners, 2, out);
    return 1;
}

int64_t sphRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxsphere", __LINE__, 0, "kxsphere: no render engine");
    SphereData* d = sphDataOf(cl, obj);
    int32_t flags = 0;
    KxGetAttrs(obj, KxPRIMA_Flags, &flags, KxTAG_END);
    int32_t volume = KxShapeVolume(obj, method);
    bool noSurface = (uint32_t(flags) & sphPrimFlagNoSurface) != 0;
    if (!volume && noSurface) return 1;
    KxVECTOR centre = d->p[0], a = sphAxis(d, 1), b = sphAxis(d, 2), c = sphAxis(d, 3);
    KxShapeToAbs(obj, &centre);
    KxShapeToAbsL(obj, &a);
    KxShapeToAbsL(obj, &b);
    KxShapeToAbsL(obj, &c);
    return KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CSPHERE, KxCSPHA_Center, &centre, KxCSPHA_A, &a,
                      KxCSPHA_B, &b, KxCSPHA_C, &c, KxCSPHA_Volume, volume, KxCSPHA_Surface,
                      noSurface ? 0 : 1, KxTAG_END);
}

int64_t sphSetPoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    if (p1 < 0 || p1 > 3 || !args) return 0;
    SphereData* d = sphDataOf(cl, obj);
    KxShapePrep(obj, KxPRIMA_Points);
    KxVECTOR p = *static_cast<KxVECTOR*>(args);
    KxShapeToObj(obj, &p);
    d->p[p1] = p;
    KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    return 1;
}

int64_t sphCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    memcpy(sphDataOf(cl, copy), sphDataOf(cl, obj), sizeof(SphereData));
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return sphPtr(copy);
}

// ---- dispatcher ----

int64_t sphDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, sphInfo, sphState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return sphCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, sphTable, &handled);
    if (handled) return r;
    SphereData* d = sphDataOf(cl, obj);
    const KxShapeSelection sel{d->sel, 4, nullptr, 0, nullptr, true};
    r = KxShapeHandleMessage(obj, method, p1, p2, args, sel, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return sphSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return sphGet(cl, obj, args);
    case KxRM_READ: return sphRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return sphWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM: return KxShapeTransform(cl, obj, p1, p2, args, d->p, d->sel, 4, sphTransformTags, 5);
    case KxRM_COPY: return sphCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(SphereData)), "kxsphere");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, sphMatrixTags, 8);
    case KxPRIMM_EVALUATE: return sphEvaluate(cl, obj, p1, p2, args);
    case KxSPHM_BYFOCALPOINTS: return sphByFocalPoints(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return sphEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES: return sphEnumHandles(cl, obj, args, true);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return sphRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_SETPOINT: return sphSetPoint(cl, obj, p1, args);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, sphPointTags, 4);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return sphBox(cl, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSphereClass(KxApp* app) {
    return KxShapeRegister(app, sphInfo, sphState);
}
