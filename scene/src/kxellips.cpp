// kxellips: the flat elliptical disk, optionally a sector, an outline only, or an infinite plane.
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

struct EllipseData {
    KxVECTOR p[5]; // centre O, axis ends A, B, sector markers AS3D, AE3D (object space)
    uint8_t sel[5];
    uint8_t flags; // ELLF_*
};

constexpr uint8_t ELLF_INFINITE = 0x01;
constexpr uint8_t ELLF_SECTOR = 0x02;
constexpr uint8_t ELLF_UNFILLED = 0x04;
constexpr uint8_t ELLF_POINTS = 0x08;
constexpr uint8_t ELLF_FACES = 0x10;

constexpr double ellPi = 3.1415926536;
constexpr double ellTurn = 6.2831853072;
constexpr int32_t ellOutlineCount = 24;
constexpr uint8_t ellFaceMembers[1] = {0x07}; // the face stands for O, A and B
constexpr uint32_t ellPointTags[5] = {KxELLIPSEA_Center, KxELLIPSEA_A, KxELLIPSEA_B, KxELLIPSEA_AS,
                                      KxELLIPSEA_AE};

const char* const ellDefaultTexts[2] = {"ellipse", "Ellipse"};
KxStringEntry ellTexts[2] = {{"DefaultName", const_cast<char*>("ellipse"), 0},
                             {"ClassName", const_cast<char*>("Ellipse"), 0}};

const KxTagDescr ellTable[] = {
    {"Center", KxELLIPSEA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxELLIPSEA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxELLIPSEA_B, 10, 0, 0, 0, 0, 0, 0},
    {"AS", KxELLIPSEA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"AE", KxELLIPSEA_AE, 2, 0, 0, 0, 0, 0, 0},
    {"A Length", KxELLIPSEA_ALen, 2, 0, 0, 0, 0, 0, 0},
    {"B Length", KxELLIPSEA_BLen, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t ellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn ellPrerequisites[] = {KxRegisterCDiskClass, KxRegisterVolumeHalfspaceClass,
                                         KxRegisterFrMapDiskClass, nullptr};
const KxShapeClassInfo ellInfo = {
    KxCLID_ELLIPSE,  "kxellips", "ellipse",       KxELLIPSE_VERSION, int32_t(sizeof(EllipseData)),
    ellDispatcher,   ellTexts,   ellDefaultTexts, ellTable,          "kxobj/clellipse",
    ellPrerequisites};
KxShapeClassState ellState;

inline EllipseData* ellDataOf(KxClass* cl, void* obj) {
    return static_cast<EllipseData*>(KxInstData(cl, obj));
}
inline int64_t ellPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR ellSum(KxVECTOR a, KxVECTOR b, double s = 1) {
    return KxVECTOR{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}
KxVECTOR ellOffset(const EllipseData* d, int32_t i) {
    return ellSum(d->p[i], d->p[0], -1);
}
KxVECTOR ellAbsL(void* obj, KxVECTOR v) {
    KxShapeToAbsL(obj, &v);
    return v;
}
KxVECTOR ellRim(const EllipseData* d, double phi) {
    KxVECTOR a = ellOffset(d, 1), b = ellOffset(d, 2), r;
    AngleToVec(&r, &a, &b, phi);
    return ellSum(d->p[0], r);
}
bool ellUnfilledSector(const EllipseData* d) {
    return (d->flags & (ELLF_SECTOR | ELLF_UNFILLED)) == (ELLF_SECTOR | ELLF_UNFILLED);
}

// Sector angles in the absolute frame of the axes; equal markers make a full turn.
void ellAngles(void* obj, const EllipseData* d, double* as, double* ae) {
    KxVECTOR a = ellAbsL(obj, ellOffset(d, 1)), b = ellAbsL(obj, ellOffset(d, 2));
    KxVECTOR s = ellAbsL(obj, ellOffset(d, 3)), e = ellAbsL(obj, ellOffset(d, 4));
    *as = FindEllipticAngle(&s, &a, &b);
    *ae = FindEllipticAngle(&e, &a, &b);
    if (std::fabs(*ae - *as) < 1e-12) *ae = *as + ellTurn;
}

double ellSpan(double as, double ae) {
    double span = ae - as;
    return span < 0 ? span + ellTurn : span;
}

// ---- creation and attributes ----

int64_t ellSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    EllipseData* d = ellDataOf(cl, obj);
    int64_t result = 0;
    bool changed = false;
    auto report = [&](const KxTagItem* item) {
        if (!creating) KxShapeReportOne(obj, item->tag, item->value);
    };
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        auto* num = reinterpret_cast<const double*>(item->value);
        switch (item->tag) {
        case KxPRIMA_Points:
            if (!vec) break;
            KxShapePrep(obj, KxPRIMA_Points);
            memcpy(d->p, vec, sizeof d->p);
            KxShapeChanged(obj, KxPRIMA_Points);
            changed = true;
            break;
        case KxPRIMA_Sector:
            changed = true;
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = ellPtr(item);
            break;
        case KxPRIMA_FaceSelection:
        case KxPRIMA_PointSelection: {
            uint8_t bit = item->tag == KxPRIMA_FaceSelection ? ELLF_FACES : ELLF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            break;
        }
        case KxELLIPSEA_Center: {
            if (!vec) break;
            KxShapePrep(obj, KxPRIMA_Points);
            KxVECTOR o = *vec;
            KxShapeToObj(obj, &o);
            KxVECTOR shift = ellSum(o, d->p[0], -1);
            for (KxVECTOR& p : d->p)
                p = ellSum(p, shift);
            KxShapeChanged(obj, KxPRIMA_Points);
            report(item);
            changed = true;
            break;
        }
        case KxELLIPSEA_A:
        case KxELLIPSEA_B: {
            if (!vec) break;
            KxShapePrep(obj, KxPRIMA_Points);
            KxVECTOR a = *vec;
            KxShapeToObjL(obj, &a);
            d->p[item->tag == KxELLIPSEA_A ? 1 : 2] = ellSum(d->p[0], a);
            KxShapeChanged(obj, KxPRIMA_Points);
            report(item);
            changed = true;
            break;
        }
        case KxELLIPSEA_AS:
        case KxELLIPSEA_AE: {
            if (!num) break;
            KxShapePrep(obj, KxPRIMA_Points);
            // The marker lies 1.1 times as far out as the rim.
            KxVECTOR a = ellAbsL(obj, ellOffset(d, 1)), b = ellAbsL(obj, ellOffset(d, 2)), m;
            VFMul(&a, 1.1);
            VFMul(&b, 1.1);
            AngleToVec(&m, &a, &b, *num);
            KxShapeToObjL(obj, &m);
            d->p[item->tag == KxELLIPSEA_AS ? 3 : 4] = ellSum(d->p[0], m);
            KxShapeChanged(obj, KxPRIMA_Points);
            report(item);
            changed = true;
            break;
        }
        case KxELLIPSEA_ALen:
        case KxELLIPSEA_BLen: {
            if (!num) break;
            int32_t i = item->tag == KxELLIPSEA_ALen ? 1 : 2;
            KxShapePrep(obj, KxPRIMA_Points);
            d->p[i] = ellSum(d->p[0], KxShapeScaledEdge(obj, ellOffset(d, i), *num));
            KxShapeChanged(obj, KxPRIMA_Points);
            KxTagItem axis[] = {{i == 1 ? KxELLIPSEA_A : KxELLIPSEA_B, 0, 0}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, axis);
            report(item);
            changed = true;
            break;
        }
        case KxELLIPSEA_Infinite:
            d->flags = item->value ? uint8_t(d->flags | ELLF_INFINITE) : uint8_t(d->flags & ~ELLF_INFINITE);
            report(item);
            break;
        case KxELLIPSEA_Sector:
        case KxELLIPSEA_Unfilled: {
            uint8_t bit = item->tag == KxELLIPSEA_Sector ? ELLF_SECTOR : ELLF_UNFILLED;
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            report(item);
            changed = true;
            break;
        }
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = ellPtr(item);
            break;
        }
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return result;
}

int64_t ellCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, ellInfo, ellState);
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    EllipseData* d = ellDataOf(cl, created);
    *d = EllipseData{};
    d->p[1] = KxVECTOR{0.2, 0, 0};
    d->p[2] = KxVECTOR{0, -0.2, 0};
    d->flags = ELLF_POINTS;
    ellSet(cl, created, tags, true);
    // A flat shape is hollow unless the caller's flags say otherwise.
    if (KxTagVal(tags, KxPRIMA_Flags, KxPRIMF_NOVOLUMEWRAP) & KxPRIMF_NOVOLUMEWRAP)
        KxInheritA3(cl, created, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP));
    return ellPtr(created);
}

int64_t ellGet(KxClass* cl, void* obj, KxMsgArgs args) {
    EllipseData* d = ellDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(ellInfo, ellState);
            break;
        case KxPRIMA_ClosedU: KxShapePutInt(item, ellUnfilledSector(d) ? 0 : 1); break;
        case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_DegreeU:
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 2); break;
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
        case KxPRIMA_PointCount: KxShapePutInt(item, 5); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->p;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->sel;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                cs->origin = d->p[0];
                cs->xaxis = ellOffset(d, 1);
                cs->yaxis = ellOffset(d, 2);
                NormCross(&cs->zaxis, &cs->xaxis, &cs->yaxis);
                TNorm(&cs->xaxis);
                TNorm(&cs->yaxis);
            }
            break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->flags & ELLF_FACES); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->flags & ELLF_POINTS); break;
        case KxPRIMA_Infinite:
        case KxELLIPSEA_Infinite: KxShapePutInt(item, d->flags & ELLF_INFINITE); break;
        case KxELLIPSEA_Sector: KxShapePutInt(item, (d->flags & ELLF_SECTOR) ? 1 : 0); break;
        case KxELLIPSEA_Unfilled: KxShapePutInt(item, (d->flags & ELLF_UNFILLED) ? 1 : 0); break;
        case KxELLIPSEA_Center:
            if (a) {
                *static_cast<KxVECTOR*>(a) = d->p[0];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        case KxELLIPSEA_A:
        case KxELLIPSEA_B:
        case KxELLIPSEA_AS3D:
        case KxELLIPSEA_AE3D: {
            static const int32_t which[] = {1, 2, 0, 0, 3, 4}; // by tag - KxELLIPSEA_A
            if (a) *static_cast<KxVECTOR*>(a) = ellAbsL(obj, ellOffset(d, which[item->tag - KxELLIPSEA_A]));
            break;
        }
        case KxELLIPSEA_ALen: KxShapePutDouble(item, KxShapeAbsLength(obj, ellOffset(d, 1))); break;
        case KxELLIPSEA_BLen: KxShapePutDouble(item, KxShapeAbsLength(obj, ellOffset(d, 2))); break;
        case KxELLIPSEA_AS:
        case KxELLIPSEA_AE: {
            double as, ae;
            ellAngles(obj, d, &as, &ae);
            KxShapePutDouble(item, item->tag == KxELLIPSEA_AS ? as : ae);
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = ellPtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

int64_t ellRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxellips", __LINE__, 0, "kxellips: no file object to read the ellipse from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    EllipseData* d = ellDataOf(cl, obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_ELLIPSE), static_cast<KxTagItem*>(args));
    bool ok = KxShapeReadPoints(file, d->p, 5);
    int32_t old = 0;
    if (ok && version >= 2)
        ok = KxShapeReadByte(file, &d->flags);
    else if (ok)
        ok = KxShapeReadLong(file, &old);
    if (!ok)
        KX_FAIL(
            "kxellips", __LINE__, 0, "kxellips: the file ends inside the data of ellipse '%s' (version %d)",
            static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "", version);
    if (version < 2) {
        d->flags = (old & 1) ? ELLF_INFINITE : 0;
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_SECTOR))) d->flags |= ELLF_SECTOR;
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_UNCOVERED1)))
            d->flags |= ELLF_UNFILLED;
    }
    if (version < 3) d->flags |= ELLF_POINTS;
    KxShapeInvalidate(obj);
    return 1;
}

int64_t ellWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxellips", __LINE__, 0, "kxellips: no file object to write the ellipse to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    EllipseData* d = ellDataOf(cl, obj);
    return KxShapeWritePoints(file, d->p, 5) && KxShapeWriteByte(file, d->flags) ? 1 : 0;
}

// ---- evaluation ----

KxVECTOR ellPoint(void* obj, const EllipseData* d, double u, double v) {
    double as = 0, ae = ellTurn;
    if (d->flags & ELLF_SECTOR) KxGetAttrs(obj, KxELLIPSEA_AS, &as, KxELLIPSEA_AE, &ae, KxTAG_END);
    bool pie = ellUnfilledSector(d);
    double f = pie ? 1.0 / 3.0 : 0, g = pie ? 2.0 / 3.0 : 1;
    double phi = (d->flags & ELLF_SECTOR) ? as + (u - f) * ellSpan(as, ae) / (g - f) : 2 * ellPi * u;
    if (pie && u > g) return ellSum(d->p[0], ellSum(ellRim(d, ae), d->p[0], -1), 1 - (u - g) / (1 - g));
    if (pie && u < f) return ellSum(d->p[0], ellSum(ellRim(d, as), d->p[0], -1), u / f);
    KxVECTOR r = ellRim(d, phi);
    if (d->flags & ELLF_UNFILLED) return r;
    return ellSum(d->p[0], ellSum(r, d->p[0], -1), v);
}

int64_t ellEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxellips", __LINE__, 0, "kxellips: no parameters or result to evaluate");
    *out = ellPoint(obj, ellDataOf(cl, obj), uv[0], uv[1]);
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t ellNormal(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* out = static_cast<KxVECTOR*>(args);
    if (!out) KX_FAIL("kxellips", __LINE__, 0, "kxellips: no result for the normal");
    EllipseData* d = ellDataOf(cl, obj);
    KxVECTOR a = ellOffset(d, 1), b = ellOffset(d, 2);
    if (p1 == 0) {
        KxShapeToAbsL(obj, &a);
        KxShapeToAbsL(obj, &b);
    } else if (p1 == 2) {
        KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, &a);
        KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, &b);
    }
    NormCross(out, &a, &b);
    return ellPtr(obj);
}

double ellGridU(int32_t i, int32_t n, const void* ctx) {
    auto* d = static_cast<const EllipseData*>(ctx);
    if (!(d->flags & ELLF_SECTOR)) return n > 0 ? double(i) / double(n) : 0;
    if (ellUnfilledSector(d)) return ThreePart(i, n, 1, 1.0 / 3.0, 2.0 / 3.0);
    return n < 2 ? double(i) : double(i) / double(n - 1);
}

double ellGridV(int32_t i, int32_t n, const void*) {
    return n < 2 ? double(i) : double(i) / double(n - 1);
}

// ---- face, handles, box ----

// The outline: the rim (an unfilled ellipse's whole outline) at 24 steps of u, object space.
void ellOutline(void* obj, const EllipseData* d, KxVECTOR* out) {
    for (int32_t i = 0; i < ellOutlineCount; i++)
        out[i] = ellPoint(obj, d, double(i) / ellOutlineCount, 1);
}

int64_t ellEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, false, &w)) return 1;
    KxVECTOR c[ellOutlineCount];
    ellOutline(obj, ellDataOf(cl, obj), c);
    return KxShapeFaceCall(w, obj, c, ellOutlineCount, 0) ? 1 : 0;
}

int64_t ellFaceSpace(KxClass* cl, void* obj, int64_t p2, KxMsgArgs args) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxellips", &m);
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!cs) KX_FAIL("kxellips", __LINE__, 0, "kxellips: no coordinate system to fill");
    EllipseData* d = ellDataOf(cl, obj);
    KxVECTOR c[ellOutlineCount];
    ellOutline(obj, d, c);
    for (KxVECTOR& p : c)
        KxMxFTransform(&p, &m);
    VAverage(&cs->origin, ellOutlineCount, c);
    KxVECTOR a = ellOffset(d, 1), b = ellOffset(d, 2);
    KxMxFTransformL(&a, &m);
    KxMxFTransformL(&b, &m);
    TNorm(&a);
    cs->yaxis = a;
    VOrtUnit(&cs->zaxis, &b, &a);
    TNorm(&cs->zaxis);
    VCross(&cs->xaxis, &cs->yaxis, &cs->zaxis);
    return 1;
}

int64_t ellFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 != 0 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    KxVECTOR c[ellOutlineCount];
    ellOutline(obj, ellDataOf(cl, obj), c);
    return ellPtr(KxShapeFaceLoop(obj, c, ellOutlineCount, count));
}

int64_t ellEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    EllipseData* d = ellDataOf(cl, obj);
    for (int32_t i = 0; i < (drag ? 3 : 5); i++)
        if (!KxShapeHandleCall(w, obj, d->p[i], i, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    for (int32_t i = 1; i < 3; i++)
        if (!KxShapeHandleCall(w, obj, ellSum(d->p[0], ellOffset(d, i), -1), 2 + i, KxHANDLE_POINT)) return 0;
    if (!KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr)) return 1;
    if (KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr))
        return KxShapeHandleCall(w, obj, d->p[3], 5, KxHANDLE_POINT) &&
                       KxShapeHandleCall(w, obj, d->p[4], 6, KxHANDLE_POINT)
                   ? 1
                   : 0;
    return KxShapeHandleCall(w, obj, KxVECTOR{0, 0, 0}, 0, KxHANDLE_ORIGIN) ? 1 : 0;
}

int64_t ellBox(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxellips", __LINE__, 0, "kxellips: no box to fill");
    EllipseData* d = ellDataOf(cl, obj);
    KxVECTOR c[10];
    int32_t n = 0;
    if (d->flags & ELLF_SECTOR) {
        double as, ae;
        ellAngles(obj, d, &as, &ae);
        double span = ellSpan(as, ae);
        c[n++] = d->p[0];
        for (int32_t i = 0; i < 9; i++)
            c[n++] = ellRim(d, as + span * i / 8);
    } else {
        KxVECTOR a = ellOffset(d, 1), b = ellOffset(d, 2);
        for (int32_t sa = -1; sa <= 1; sa += 2)
            for (int32_t sb = -1; sb <= 1; sb += 2)
                c[n++] = ellSum(ellSum(d->p[0], a, sa), b, sb);
    }
    KxShapeBox(c, n, static_cast<double*>(args));
    return 1;
}

// ---- render hand-over ----

int64_t ellRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxellips", __LINE__, 0, "kxellips: no render engine");
    EllipseData* d = ellDataOf(cl, obj);
    KxVECTOR o = d->p[0], a = ellAbsL(obj, ellOffset(d, 1)), b = ellAbsL(obj, ellOffset(d, 2));
    KxVECTOR s = ellAbsL(obj, ellOffset(d, 3)),
             e = (d->flags & ELLF_SECTOR) ? ellAbsL(obj, ellOffset(d, 4)) : s, n;
    KxShapeToAbs(obj, &o);
    NormCross(&n, &a, &b);
    if (!KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CDISK, KxCDISKA_Center, &o, KxCDISKA_A, &a,
                    KxCDISKA_B, &b, KxCDISKA_Start, &s, KxCDISKA_End, &e, KxCDISKA_Normal, &n,
                    KxCDISKA_OneSided, 1, KxCDISKA_Infinite, int32_t(d->flags & ELLF_INFINITE), KxTAG_END))
        return 0;
    if (!KxShapeVolume(obj, method)) return 1;
    VNeg(&n);
    if (!KxSendMsg2(engine, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &o, KxVHSPA_Direction, &n,
                    KxTAG_END))
        return 0;
    return KxSendMsg(engine, KxFRM_ENDVOLUME, KxTAG_END) ? 1 : 0;
}

int64_t ellMapFrame(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    EllipseData* d = ellDataOf(cl, obj);
    KxVECTOR o = d->p[0], a = ellAbsL(obj, ellOffset(d, 1)), b = ellAbsL(obj, ellOffset(d, 2)), n;
    KxShapeToAbs(obj, &o);
    NormCross(&n, &a, &b);
    KxTagItem frame[] = {{KxFRMDISKA_Center, 0, ellPtr(&o)},
                         {KxFRMDISKA_A, 0, ellPtr(&a)},
                         {KxFRMDISKA_B, 0, ellPtr(&b)},
                         {KxFRMDISKA_C, 0, ellPtr(&n)},
                         {args ? KxTAG_MORE : KxTAG_END, 0, ellPtr(args)},
                         {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, method, p1, p2 ? p2 : int64_t(KxCLID_FRMAPDISK), frame);
}

// ---- points ----

int64_t ellPointsChanged(void* obj) {
    KxShapeInvalidate(obj);
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeUpdateWire(obj);
    KxShapeReport(obj, ellPointTags, 5);
    return ellPtr(obj);
}

int64_t ellCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    EllipseData *from = ellDataOf(cl, obj), *to = ellDataOf(cl, copy);
    memcpy(to->p, from->p, sizeof to->p);
    memcpy(to->sel, from->sel, sizeof to->sel);
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return ellPtr(copy);
}

// ---- dispatcher ----

int64_t ellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, ellInfo, ellState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return ellCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, ellTable, &handled);
    if (handled) return r;
    EllipseData* d = ellDataOf(cl, obj);
    const KxShapeSelection sel{d->sel, 5, nullptr, 1, ellFaceMembers, true};
    r = KxShapeHandleMessage(obj, method, p1, p2, args, sel, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return ellSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return ellGet(cl, obj, args);
    case KxRM_READ: return ellRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return ellWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM: return KxShapeTransform(cl, obj, p1, p2, args, d->p, d->sel, 5, ellPointTags, 5);
    case KxRM_COPY: return ellCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(EllipseData)), "kxellips");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, ellPointTags, 5);
    case KxPRIMM_EVALUATE: return ellEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return ellNormal(cl, obj, p1, args);
    case KxPRIMM_GETFACESPACE: return ellFaceSpace(cl, obj, p2, args);
    case KxPRIMM_ENUMHANDLES: return ellEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return ellEnumHandles(cl, obj, args, true);
    case KxPRIMM_EVALUATELINE: return KxShapeGridLine(obj, method, p1, p2, args, ellGridU, ellGridV, d);
    case KxPRIMM_RENDER:
    case KxPRIMM_RENDERSURFACES:
        if (d->flags & ELLF_UNFILLED) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return ellRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_RENDERUVMAP:
    case KxPRIMM_RENDERCAUSTICSMAP: return ellMapFrame(cl, obj, method, p1, p2, args);
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, d->p, 5);
    case KxPRIMM_POINTSCHANGED: return ellPointsChanged(obj);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return ellEnumFaces(cl, obj, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return ellBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING:
        return KxShapeEditString(obj, (d->flags & ELLF_POINTS) != 0, (d->flags & ELLF_FACES) != 0);
    case KxPRIMM_GETFACEPOINTLOOP: return ellFaceLoop(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterEllipseClass(KxApp* app) {
    return KxShapeRegister(app, ellInfo, ellState);
}
