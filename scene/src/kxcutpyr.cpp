// kxcutpyr: the truncated pyramid between a base parallelogram (P0, P1, P2) and a top one (P3, P4, P5).
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

struct CutPyrData {
    KxVECTOR p[6]; // base P0, P1, P2 and top P3, P4, P5 (object space)
    uint8_t pointSel[6];
    uint8_t flags; // CUTPF_*
    uint8_t faceSel[6];
};

constexpr uint8_t CUTPF_NOBOTTOM = 0x01;
constexpr uint8_t CUTPF_NOTOP = 0x02;
constexpr uint8_t CUTPF_POINTS = 0x04;
constexpr uint8_t CUTPF_FACES = 0x08;

// Control points on each face: bit i is P i.
constexpr uint8_t cutpFaceMembers[6] = {0x07, 0x38, 0x2d, 0x12, 0x1b, 0x24};
constexpr uint32_t cutpPointTags[6] = {KxCUTPA_P0, KxCUTPA_P1, KxCUTPA_P2,
                                       KxCUTPA_P3, KxCUTPA_P4, KxCUTPA_P5};

const char* const cutpDefaultTexts[2] = {"cut pyramid", "Cut Pyramid"};
KxStringEntry cutpTexts[2] = {{"DefaultName", const_cast<char*>("cut pyramid"), 0},
                              {"ClassName", const_cast<char*>("Cut Pyramid"), 0}};

const KxTagDescr cutpTable[] = {
    {"P0", KxCUTPA_P0, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxCUTPA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxCUTPA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"P3", KxCUTPA_P3, 10, 0, 0, 0, 0, 0, 0},
    {"P4", KxCUTPA_P4, 10, 0, 0, 0, 0, 0, 0},
    {"P5", KxCUTPA_P5, 10, 0, 0, 0, 0, 0, 0},
    {"Width1", KxCUTPA_Width1, 2, 0, 0, 0, 0, 0, 0},
    {"Height1", KxCUTPA_Height1, 2, 0, 0, 0, 0, 0, 0},
    {"Width2", KxCUTPA_Width2, 2, 0, 0, 0, 0, 0, 0},
    {"Height2", KxCUTPA_Height2, 2, 0, 0, 0, 0, 0, 0},
    {"Depth", KxCUTPA_Depth, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t cutpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn cutpPrerequisites[] = {nullptr};
const KxShapeClassInfo cutpInfo = {KxCLID_CUTPYRAMID,
                                   "kxcutpyr",
                                   "cutpyramid",
                                   KxCUTPYRAMID_VERSION,
                                   int32_t(sizeof(CutPyrData)),
                                   cutpDispatcher,
                                   cutpTexts,
                                   cutpDefaultTexts,
                                   cutpTable,
                                   "kxobj/clcutpyramid",
                                   cutpPrerequisites};
KxShapeClassState cutpState;

inline CutPyrData* cutpDataOf(KxClass* cl, void* obj) {
    return static_cast<CutPyrData*>(KxInstData(cl, obj));
}
inline int64_t cutpPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR cutpSum(KxVECTOR a, KxVECTOR b, double s = 1) {
    return KxVECTOR{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}
KxVECTOR cutpDiff(const KxVECTOR& a, const KxVECTOR& b) {
    return cutpSum(a, b, -1);
}
// Q0 = P1 + P2 - P0, Q3 = P4 + P5 - P3.
KxVECTOR cutpFourth(const CutPyrData* d, int32_t base) {
    return cutpDiff(cutpSum(d->p[base + 1], d->p[base + 2]), d->p[base]);
}

void cutpFaceCorners(const CutPyrData* d, int32_t f, KxVECTOR* c) {
    const KxVECTOR* p = d->p;
    KxVECTOR q0 = cutpFourth(d, 0), q3 = cutpFourth(d, 3);
    const KxVECTOR faces[6][4] = {{p[0], p[1], q0, p[2]}, {p[3], p[4], q3, p[5]},   {p[0], p[2], p[5], p[3]},
                                  {p[1], p[4], q3, q0},   {p[0], p[1], p[4], p[3]}, {p[2], p[5], q3, q0}};
    memcpy(c, faces[f], sizeof faces[f]);
}

void cutpSplit(uint8_t flags, double* c, double* d) {
    uint8_t f = flags & (CUTPF_NOBOTTOM | CUTPF_NOTOP);
    *c = f == 0 ? 1.0 / 3.0 : f == CUTPF_NOTOP ? 0.5 : 0;
    *d = f == 0 ? 2.0 / 3.0 : f == CUTPF_NOBOTTOM ? 0.5 : 1;
}

// Offset of the perimeter point at u from the corner of the parallelogram at base (0 base, 3 top).
KxVECTOR cutpPerimeter(const CutPyrData* d, int32_t base, double u) {
    KxVECTOR w = cutpDiff(d->p[base + 1], d->p[base]), h = cutpDiff(d->p[base + 2], d->p[base]);
    KxVECTOR zero{0, 0, 0};
    if (u < 0.25) return cutpSum(zero, h, 4 * u);
    if (u < 0.5) return cutpSum(h, w, 4 * (u - 0.25));
    if (u < 0.75) return cutpSum(w, h, 4 * (0.75 - u));
    return cutpSum(zero, w, 4 * (1 - u));
}

// Absolute base normal and the absolute P3 - P0.
void cutpHeightFrame(void* obj, const CutPyrData* d, KxVECTOR* n, KxVECTOR* a) {
    KxVECTOR w = cutpDiff(d->p[1], d->p[0]), h = cutpDiff(d->p[2], d->p[0]);
    KxShapeToAbsL(obj, &w);
    KxShapeToAbsL(obj, &h);
    NormCross(n, &w, &h);
    *a = cutpDiff(d->p[3], d->p[0]);
    KxShapeToAbsL(obj, a);
}

// ---- creation and attributes ----

void cutpSetEdge(void* obj, CutPyrData* d, uint32_t tag, double length) {
    // edge end, edge start, the third point of that parallelogram
    static const int32_t rows[4][3] = {{1, 0, 2}, {2, 0, 1}, {4, 3, 5}, {5, 3, 4}};
    const int32_t* r = rows[tag - KxCUTPA_Width1];
    KxVECTOR e = cutpDiff(d->p[r[0]], d->p[r[1]]);
    KxVECTOR half = cutpDiff(KxShapeScaledEdge(obj, e, length), e);
    VFMul(&half, 0.5);
    d->p[r[0]] = cutpSum(d->p[r[0]], half);
    d->p[r[1]] = cutpSum(d->p[r[1]], half, -1);
    d->p[r[2]] = cutpSum(d->p[r[2]], half, -1);
}

void cutpSetDepth(void* obj, CutPyrData* d, double length) {
    KxVECTOR n, a;
    cutpHeightFrame(obj, d, &n, &a);
    KxVECTOR along = n;
    VFMul(&along, PMul(&n, &a));
    double h = VLen(&along);
    if (h > 1e-300)
        VFMul(&along, 1 / h);
    else
        along = n; // a top in the base plane rises along the normal
    VFMul(&along, KxShapeClampLength(length) - h);
    KxShapeToObjL(obj, &along);
    for (int32_t i = 3; i < 6; i++)
        d->p[i] = cutpSum(d->p[i], along);
}

int64_t cutpSet(KxClass* cl, void* obj, KxTagItem* tags) {
    CutPyrData* d = cutpDataOf(cl, obj);
    int64_t result = 0;
    bool changed = false;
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
        case KxPRIMA_FaceSelection:
        case KxPRIMA_PointSelection: {
            uint8_t bit = item->tag == KxPRIMA_FaceSelection ? CUTPF_FACES : CUTPF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            break;
        }
        case KxCUTPA_P0:
        case KxCUTPA_P1:
        case KxCUTPA_P2:
        case KxCUTPA_P3:
        case KxCUTPA_P4:
        case KxCUTPA_P5: {
            if (!vec) break;
            KxShapePrep(obj, KxPRIMA_Points);
            KxVECTOR& p = d->p[item->tag - KxCUTPA_P0];
            p = *vec;
            KxShapeToObj(obj, &p);
            KxShapeChanged(obj, KxPRIMA_Points);
            KxShapeReportOne(obj, item->tag, item->value);
            changed = true;
            break;
        }
        case KxCUTPA_Uncovered1:
        case KxCUTPA_Uncovered2: {
            uint8_t bit = item->tag == KxCUTPA_Uncovered1 ? CUTPF_NOBOTTOM : CUTPF_NOTOP;
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            break;
        }
        case KxCUTPA_Width1:
        case KxCUTPA_Height1:
        case KxCUTPA_Width2:
        case KxCUTPA_Height2:
        case KxCUTPA_Depth:
            if (!num) break;
            KxShapePrep(obj, KxPRIMA_Points);
            if (item->tag == KxCUTPA_Depth)
                cutpSetDepth(obj, d, *num);
            else
                cutpSetEdge(obj, d, item->tag, *num);
            KxShapeChanged(obj, KxPRIMA_Points);
            changed = true;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = cutpPtr(item);
            break;
        }
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return result;
}

int64_t cutpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, cutpInfo, cutpState);
    if (!created) return 0;
    CutPyrData* d = cutpDataOf(cl, created);
    *d = CutPyrData{};
    d->flags = CUTPF_FACES;
    for (int32_t i = 0; i < 6; i++)
        if (auto* v = reinterpret_cast<const KxVECTOR*>(
                KxTagVal(static_cast<KxTagItem*>(args), cutpPointTags[i], 0)))
            d->p[i] = *v;
    return cutpPtr(created);
}

int64_t cutpGet(KxClass* cl, void* obj, KxMsgArgs args) {
    CutPyrData* d = cutpDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(cutpInfo, cutpState);
            break;
        case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
        case KxPRIMA_ClosedV:
        case KxPRIMA_VolumeDefined: KxShapePutInt(item, 0); break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxPRIMA_PointCount: KxShapePutInt(item, 6); break;
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_ComplexityV:
            KxShapePutInt(item, 2 + (d->flags & CUTPF_NOBOTTOM ? 0 : 1) + (d->flags & CUTPF_NOTOP ? 0 : 1));
            break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->p;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->pointSel;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                KxVECTOR bottom, top, up, side;
                VMid(&bottom, &d->p[1], &d->p[2]);
                VMid(&top, &d->p[4], &d->p[5]);
                VMid(&cs->origin, &bottom, &top);
                cs->xaxis = cutpDiff(d->p[1], d->p[0]);
                cs->yaxis = cutpDiff(d->p[2], d->p[0]);
                up = cutpDiff(d->p[3], d->p[0]);
                VOrt(&side, &up, &cs->xaxis);
                NormCross(&cs->zaxis, &cs->xaxis, &cs->yaxis);
                VFMul(&cs->zaxis, VLen(&side));
            }
            break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->flags & CUTPF_FACES); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->flags & CUTPF_POINTS); break;
        case KxCUTPA_Uncovered1: KxShapePutInt(item, d->flags & CUTPF_NOBOTTOM); break;
        case KxCUTPA_Uncovered2: KxShapePutInt(item, d->flags & CUTPF_NOTOP); break;
        case KxCUTPA_P0:
        case KxCUTPA_P1:
        case KxCUTPA_P2:
        case KxCUTPA_P3:
        case KxCUTPA_P4:
        case KxCUTPA_P5:
            if (a) {
                *static_cast<KxVECTOR*>(a) = d->p[item->tag - KxCUTPA_P0];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        case KxCUTPA_Width1: KxShapePutDouble(item, KxShapeAbsLength(obj, cutpDiff(d->p[1], d->p[0]))); break;
        case KxCUTPA_Height1:
            KxShapePutDouble(item, KxShapeAbsLength(obj, cutpDiff(d->p[2], d->p[0])));
            break;
        case KxCUTPA_Width2: KxShapePutDouble(item, KxShapeAbsLength(obj, cutpDiff(d->p[4], d->p[3]))); break;
        case KxCUTPA_Height2:
            KxShapePutDouble(item, KxShapeAbsLength(obj, cutpDiff(d->p[5], d->p[3])));
            break;
        case KxCUTPA_Depth: {
            KxVECTOR n, up;
            cutpHeightFrame(obj, d, &n, &up);
            KxShapePutDouble(item, std::fabs(PMul(&n, &up)));
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = cutpPtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

int64_t cutpRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxcutpyr", __LINE__, 0, "kxcutpyr: no file object to read the cut pyramid from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    CutPyrData* d = cutpDataOf(cl, obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_CUTPYRAMID), static_cast<KxTagItem*>(args));
    bool ok = KxShapeReadPoints(file, d->p, 6);
    if (ok && version >= 1) ok = KxShapeReadByte(file, &d->flags);
    if (!ok)
        KX_FAIL("kxcutpyr", __LINE__, 0,
                "kxcutpyr: the file ends inside the data of cut pyramid '%s' (version %d)",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "",
                version);
    if (version <= 0) {
        d->flags = 0;
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_UNCOVERED1)))
            d->flags |= CUTPF_NOBOTTOM;
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_UNCOVERED2))) d->flags |= CUTPF_NOTOP;
    }
    if (version <= 1) d->flags |= CUTPF_FACES;
    KxShapeInvalidate(obj);
    return 1;
}

int64_t cutpWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxcutpyr", __LINE__, 0, "kxcutpyr: no file object to write the cut pyramid to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    CutPyrData* d = cutpDataOf(cl, obj);
    return KxShapeWritePoints(file, d->p, 6) && KxShapeWriteByte(file, d->flags) ? 1 : 0;
}

// ---- evaluation ----

KxVECTOR cutpPoint(const CutPyrData* d, double u, double v) {
    double c, e;
    cutpSplit(d->flags, &c, &e);
    KxVECTOR q1 = cutpPerimeter(d, 0, u), q2 = cutpPerimeter(d, 3, u);
    if (v < c) {
        KxVECTOR m1 = cutpSum(cutpDiff(d->p[1], d->p[0]), cutpDiff(d->p[2], d->p[0]));
        VFMul(&m1, 0.5);
        double t = v / c;
        return cutpSum(cutpSum(d->p[0], q1, t), m1, 1 - t);
    }
    if (v > e) {
        KxVECTOR m2 = cutpSum(cutpDiff(d->p[4], d->p[3]), cutpDiff(d->p[5], d->p[3]));
        VFMul(&m2, 0.5);
        double t = (v - e) / (1 - e);
        return cutpSum(cutpSum(d->p[3], q2, 1 - t), m2, t);
    }
    double t = (v - c) / (e - c);
    KxVECTOR lo = cutpSum(d->p[0], q1), hi = cutpSum(d->p[3], q2);
    return cutpSum(cutpSum(KxVECTOR{0, 0, 0}, lo, 1 - t), hi, t);
}

int64_t cutpEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcutpyr", __LINE__, 0, "kxcutpyr: no parameters or result to evaluate");
    *out = cutpPoint(cutpDataOf(cl, obj), uv[0], uv[1]);
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t cutpNormal(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcutpyr", __LINE__, 0, "kxcutpyr: no parameters or result for the normal");
    CutPyrData* d = cutpDataOf(cl, obj);
    double u = uv[0], v = uv[1], c, e;
    cutpSplit(d->flags, &c, &e);
    const KxVECTOR* p = d->p;
    KxVECTOR q0 = cutpFourth(d, 0), q3 = cutpFourth(d, 3);
    KxVECTOR t[4]; // V0, V1, V2, R
    if (v < c) {
        t[0] = p[0], t[1] = p[1], t[2] = p[2], t[3] = p[3];
    } else if (v > e) {
        t[0] = p[3], t[1] = p[4], t[2] = p[5], t[3] = p[0];
    } else {
        // S, E, S', E', R of each quarter
        const KxVECTOR quarters[4][5] = {{p[0], p[2], p[3], p[5], q0},
                                         {p[2], q0, p[5], q3, p[1]},
                                         {q0, p[1], q3, p[4], p[0]},
                                         {p[1], p[0], p[4], p[3], p[2]}};
        int32_t k = u < 0.25 ? 0 : u < 0.5 ? 1 : u < 0.75 ? 2 : 3;
        const KxVECTOR* q = quarters[k];
        double s = 4 * u - k, h = (v - c) / (e - c);
        if (h > 1 - s)
            t[0] = q[1], t[1] = q[3], t[2] = q[2];
        else
            t[0] = q[1], t[1] = q[2], t[2] = q[0];
        t[3] = q[4];
    }
    for (KxVECTOR& x : t)
        KxShapeToSpace(obj, p1, &x);
    KxVECTOR a = cutpDiff(t[2], t[0]), b = cutpDiff(t[1], t[0]), r = cutpDiff(t[3], t[0]), n;
    NormCross(&n, &a, &b);
    if (PMul(&n, &r) > 0) VNeg(&n);
    *out = n;
    return cutpPtr(obj);
}

double cutpGridU(int32_t i, int32_t n, const void*) {
    return NPart(5, i, n, 1);
}

double cutpGridV(int32_t i, int32_t n, const void* ctx) {
    uint8_t f = *static_cast<const uint8_t*>(ctx) & (CUTPF_NOBOTTOM | CUTPF_NOTOP);
    if (f == 0) return ThreePart(i, n, 0, 1.0 / 3.0, 2.0 / 3.0);
    if (f == CUTPF_NOTOP) return TwoPart(i, n, n / 5 > 1 ? n / 5 : 1, 0, 0.5);
    if (f == CUTPF_NOBOTTOM) return TwoPart(i, n, n / 5 == 0 ? n - 2 : n - n / 5 - 1, 0, 0.5);
    return n > 1 ? double(i) / double(n - 1) : 0;
}

// ---- faces and handles ----

KxVECTOR cutpUnitWithout(KxVECTOR v, const KxVECTOR& axis) {
    KxVECTOR r;
    VOrtUnit(&r, &v, &axis);
    TNorm(&r);
    return r;
}

int64_t cutpFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxcutpyr", &m);
    if (p1 < 0 || p1 > 5) return 0;
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!cs)
        KX_FAIL("kxcutpyr", __LINE__, 0, "kxcutpyr: no coordinate system to fill for face %d", int32_t(p1));
    CutPyrData* d = cutpDataOf(cl, obj);
    const KxVECTOR* p = d->p;
    auto lin = [&](KxVECTOR v) {
        KxMxFTransformL(&v, &m);
        return v;
    };
    KxVECTOR w1 = lin(cutpDiff(p[1], p[0])), h1 = lin(cutpDiff(p[2], p[0]));
    KxVECTOR w2 = lin(cutpDiff(p[4], p[3])), h2 = lin(cutpDiff(p[5], p[3]));
    KxVECTOR nb, first, second, origin;
    VCross(&nb, &w1, &h1);
    if (p1 == 0 || p1 == 1) {
        bool top = p1 == 1;
        VMid(&origin, &p[top ? 4 : 1], &p[top ? 5 : 2]);
        if (top)
            VCross(&first, &w2, &h2);
        else
            first = nb;
        TNorm(&first);
        second = cutpUnitWithout(top ? w2 : w1, first);
    } else {
        KxVECTOR q0 = cutpFourth(d, 0);
        const KxVECTOR diag[4][2] = {{p[2], p[3]}, {q0, p[4]}, {p[1], p[3]}, {q0, p[5]}};
        VMid(&origin, &diag[p1 - 2][0], &diag[p1 - 2][1]);
        KxVECTOR e = p1 <= 3 ? h1 : w1;
        NormCross(&first, &e, &nb);
        second = cutpUnitWithout(e, first);
    }
    KxMxFTransform(&origin, &m);
    cs->origin = origin;
    cs->xaxis = first;
    cs->yaxis = second;
    VCross(&cs->zaxis, &first, &second);
    return 1;
}

int64_t cutpEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, true, &w)) return 1;
    CutPyrData* d = cutpDataOf(cl, obj);
    for (int32_t f = 0; f < 6; f++) {
        KxVECTOR c[4];
        cutpFaceCorners(d, f, c);
        if (!KxShapeFaceCall(w, obj, c, 4, f)) return 0;
    }
    return 1;
}

int64_t cutpFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 < 0 || p1 > 5 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    KxVECTOR c[4];
    cutpFaceCorners(cutpDataOf(cl, obj), int32_t(p1), c);
    return cutpPtr(KxShapeFaceLoop(obj, c, 4, count));
}

int64_t cutpEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    CutPyrData* d = cutpDataOf(cl, obj);
    for (int32_t i = 0; i < 6; i++)
        if (!KxShapeHandleCall(w, obj, d->p[i], i, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    if (!KxShapeOriginHandle(w, obj)) return 0;
    return KxShapeHandleCall(w, obj, cutpFourth(d, 0), 6, KxHANDLE_POINT) &&
                   KxShapeHandleCall(w, obj, cutpFourth(d, 3), 7, KxHANDLE_POINT)
               ? 1
               : 0;
}

int64_t cutpBox(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxcutpyr", __LINE__, 0, "kxcutpyr: no box to fill");
    CutPyrData* d = cutpDataOf(cl, obj);
    KxVECTOR c[8];
    memcpy(c, d->p, sizeof d->p);
    c[6] = cutpFourth(d, 0);
    c[7] = cutpFourth(d, 3);
    KxShapeBox(c, 8, static_cast<double*>(args));
    return 1;
}

int64_t cutpCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    CutPyrData *from = cutpDataOf(cl, obj), *to = cutpDataOf(cl, copy);
    memcpy(to->p, from->p, sizeof to->p);
    memcpy(to->pointSel, from->pointSel, sizeof to->pointSel);
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return cutpPtr(copy);
}

// ---- dispatcher ----

int64_t cutpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, cutpInfo, cutpState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return cutpCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, cutpTable, &handled);
    if (handled) return r;
    CutPyrData* d = cutpDataOf(cl, obj);
    const KxShapeSelection sel{d->pointSel, 6, d->faceSel, 6, cutpFaceMembers, false};
    r = KxShapeHandleMessage(obj, method, p1, p2, args, sel, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return cutpSet(cl, obj, static_cast<KxTagItem*>(args));
    case KxRM_GET: return cutpGet(cl, obj, args);
    case KxRM_READ: return cutpRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return cutpWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, d->p, d->pointSel, 6, cutpPointTags, 6);
    case KxRM_COPY: return cutpCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(CutPyrData)), "kxcutpyr");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, cutpPointTags, 6);
    case KxPRIMM_EVALUATE: return cutpEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return cutpNormal(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACESPACE: return cutpFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return cutpEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return cutpEnumHandles(cl, obj, args, true);
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE:
        return KxShapeGridLine(obj, method, p1, p2, args, cutpGridU, cutpGridV, &d->flags);
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, d->p, 6);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, cutpPointTags, 6);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return cutpEnumFaces(cl, obj, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return cutpBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING:
        return KxShapeEditString(obj, (d->flags & CUTPF_POINTS) != 0, (d->flags & CUTPF_FACES) != 0);
    case KxPRIMM_GETFACEPOINTLOOP: return cutpFaceLoop(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCutPyramidClass(KxApp* app) {
    return KxShapeRegister(app, cutpInfo, cutpState);
}
