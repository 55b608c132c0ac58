// kxpyrami: the four-sided pyramid over the parallelogram of P0, P1, P2 with its apex P3.
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

struct PyramidData {
    KxVECTOR p[4]; // P0 base corner, P1 end of W, P2 end of H, P3 apex (object space)
    uint8_t pointSel[4];
    uint8_t faceSel[5];
    uint8_t flags; // PYRF_*
};

constexpr uint8_t PYRF_INFINITE = 0x01;
constexpr uint8_t PYRF_NOFLOOR = 0x02;
constexpr uint8_t PYRF_POINTS = 0x04;
constexpr uint8_t PYRF_FACES = 0x08;

// Control points on each face (the apex belongs to none): bit i is P i.
constexpr uint8_t pyrFaceMembers[5] = {0x7, 0x3, 0x2, 0x4, 0x5};
constexpr uint32_t pyrPointTags[4] = {KxPYRAA_P0, KxPYRAA_P1, KxPYRAA_P2, KxPYRAA_P3};

const char* const pyrDefaultTexts[2] = {"pyramid", "Pyramid"};
KxStringEntry pyrTexts[2] = {{"DefaultName", const_cast<char*>("pyramid"), 0},
                             {"ClassName", const_cast<char*>("Pyramid"), 0}};

const KxTagDescr pyrTable[] = {
    {"P0", KxPYRAA_P0, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxPYRAA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxPYRAA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"P3", KxPYRAA_P3, 10, 0, 0, 0, 0, 0, 0},
    {"Width", KxPYRAA_Width, 2, 0, 0, 0, 0, 0, 0},
    {"Height", KxPYRAA_Height, 2, 0, 0, 0, 0, 0, 0},
    {"Depth", KxPYRAA_Depth, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t pyrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn pyrPrerequisites[] = {KxRegisterCPolymidClass, nullptr};
const KxShapeClassInfo pyrInfo = {
    KxCLID_PYRAMID,  "kxpyrami", "pyramid",       KxPYRAMID_VERSION, int32_t(sizeof(PyramidData)),
    pyrDispatcher,   pyrTexts,   pyrDefaultTexts, pyrTable,          "kxobj/clpyramid",
    pyrPrerequisites};
KxShapeClassState pyrState;

inline PyramidData* pyrDataOf(KxClass* cl, void* obj) {
    return static_cast<PyramidData*>(KxInstData(cl, obj));
}
inline int64_t pyrPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR pyrSum(KxVECTOR a, KxVECTOR b, double s = 1) {
    return KxVECTOR{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}
KxVECTOR pyrEdge(const PyramidData* d, int32_t i) {
    return pyrSum(d->p[i], d->p[0], -1);
}
// The fourth base corner Q = P1 + H.
KxVECTOR pyrQ(const PyramidData* d) {
    return pyrSum(d->p[1], pyrEdge(d, 2));
}
bool pyrNoFloor(const PyramidData* d) {
    return (d->flags & (PYRF_INFINITE | PYRF_NOFLOOR)) != 0;
}

void pyrFaceCorners(const PyramidData* d, int32_t f, KxVECTOR* c, int32_t* n) {
    KxVECTOR q = pyrQ(d);
    const KxVECTOR base[4] = {d->p[0], d->p[1], q, d->p[2]};
    if (f == 0) {
        memcpy(c, base, sizeof base);
        *n = 4;
        return;
    }
    c[0] = base[f - 1];
    c[1] = base[f % 4];
    c[2] = d->p[3];
    *n = 3;
}

// Base normal and the apex vector in absolute space.
void pyrHeightFrame(void* obj, const PyramidData* d, KxVECTOR* n, KxVECTOR* a) {
    KxVECTOR w = pyrEdge(d, 1), h = pyrEdge(d, 2);
    KxShapeToAbsL(obj, &w);
    KxShapeToAbsL(obj, &h);
    NormCross(n, &w, &h);
    *a = pyrEdge(d, 3);
    KxShapeToAbsL(obj, a);
}

// ---- creation and attributes ----

// Width or height: the base edge scaled about the base centre.
void pyrSetBaseEdge(void* obj, PyramidData* d, int32_t i, double length) {
    KxVECTOR e = pyrEdge(d, i);
    KxVECTOR scaled = KxShapeScaledEdge(obj, e, length);
    KxVECTOR half = pyrSum(scaled, e, -1);
    VFMul(&half, 0.5);
    for (int32_t k = 0; k < 3; k++)
        d->p[k] = pyrSum(d->p[k], half, k == i ? 1 : -1);
}

void pyrSetDepth(void* obj, PyramidData* d, double length) {
    KxVECTOR n, a;
    pyrHeightFrame(obj, d, &n, &a);
    KxVECTOR along = n;
    VFMul(&along, PMul(&n, &a));
    double h = VLen(&along);
    if (h > 1e-300)
        VFMul(&along, 1 / h);
    else
        along = n; // an apex on the base plane rises along the normal
    VFMul(&along, KxShapeClampLength(length) - h);
    KxShapeToObjL(obj, &along);
    d->p[3] = pyrSum(d->p[3], along);
}

int64_t pyrSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    PyramidData* d = pyrDataOf(cl, obj);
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
            uint8_t bit = item->tag == KxPRIMA_FaceSelection ? PYRF_FACES : PYRF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            break;
        }
        case KxPYRAA_P0:
        case KxPYRAA_P1:
        case KxPYRAA_P2:
        case KxPYRAA_P3: {
            if (!vec) break;
            KxShapePrep(obj, KxPRIMA_Points);
            KxVECTOR& p = d->p[item->tag - KxPYRAA_P0];
            p = *vec;
            KxShapeToObj(obj, &p);
            KxShapeChanged(obj, KxPRIMA_Points);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            changed = true;
            break;
        }
        case KxPYRAA_Width:
        case KxPYRAA_Height:
        case KxPYRAA_Depth:
            if (!num) break;
            KxShapePrep(obj, KxPRIMA_Points);
            if (item->tag == KxPYRAA_Depth)
                pyrSetDepth(obj, d, *num);
            else
                pyrSetBaseEdge(obj, d, item->tag == KxPYRAA_Width ? 1 : 2, *num);
            KxShapeChanged(obj, KxPRIMA_Points);
            changed = true;
            break;
        case KxPYRAA_NoFloor:
        case KxPYRAA_Infinite: {
            uint8_t bit = item->tag == KxPYRAA_NoFloor ? PYRF_NOFLOOR : PYRF_INFINITE;
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = pyrPtr(item);
            break;
        }
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return result;
}

int64_t pyrCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, pyrInfo, pyrState);
    if (!created) return 0;
    PyramidData* d = pyrDataOf(cl, created);
    *d = PyramidData{};
    d->p[0] = KxVECTOR{-0.2, 0.2, 0};
    d->p[1] = KxVECTOR{0.2, 0.2, 0};
    d->p[2] = KxVECTOR{-0.2, -0.2, 0};
    d->p[3] = KxVECTOR{0, 0, 0.2};
    d->flags = PYRF_FACES;
    pyrSet(cl, created, static_cast<KxTagItem*>(args), true);
    return pyrPtr(created);
}

int64_t pyrGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PyramidData* d = pyrDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(pyrInfo, pyrState);
            break;
        case KxPRIMA_ClosedU:
        case KxPRIMA_CountV: KxShapePutInt(item, 1); break;
        case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxPRIMA_CountU:
        case KxPRIMA_PointCount:
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_ComplexityV: KxShapePutInt(item, pyrNoFloor(d) ? 2 : 3); break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->p;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->pointSel;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                // The third axis follows from the first two, whatever the record held.
                auto* cs = static_cast<KxCOORDSYS*>(a);
                cs->origin = d->p[3];
                cs->xaxis = pyrSum(d->p[0], d->p[1], -1);
                cs->yaxis = pyrSum(d->p[0], d->p[2], -1);
                VCross(&cs->zaxis, &cs->xaxis, &cs->yaxis);
            }
            break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->flags & PYRF_FACES); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->flags & PYRF_POINTS); break;
        case KxPRIMA_Infinite:
        case KxPYRAA_Infinite: KxShapePutInt(item, d->flags & PYRF_INFINITE); break;
        case KxPYRAA_NoFloor: KxShapePutInt(item, d->flags & PYRF_NOFLOOR); break;
        case KxPYRAA_P0:
        case KxPYRAA_P1:
        case KxPYRAA_P2:
        case KxPYRAA_P3:
            if (a) {
                *static_cast<KxVECTOR*>(a) = d->p[item->tag - KxPYRAA_P0];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        case KxPYRAA_Width: KxShapePutDouble(item, KxShapeAbsLength(obj, pyrEdge(d, 1))); break;
        case KxPYRAA_Height: KxShapePutDouble(item, KxShapeAbsLength(obj, pyrEdge(d, 2))); break;
        case KxPYRAA_Depth: {
            KxVECTOR n, ap;
            pyrHeightFrame(obj, d, &n, &ap);
            KxShapePutDouble(item, std::fabs(PMul(&n, &ap)));
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = pyrPtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

int64_t pyrRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxpyrami", __LINE__, 0, "kxpyrami: no file object to read the pyramid from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    PyramidData* d = pyrDataOf(cl, obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_PYRAMID), static_cast<KxTagItem*>(args));
    bool ok = KxShapeReadPoints(file, d->p, 4);
    if (ok && version >= 2) ok = KxShapeReadByte(file, &d->flags);
    if (!ok)
        KX_FAIL(
            "kxpyrami", __LINE__, 0, "kxpyrami: the file ends inside the data of pyramid '%s' (version %d)",
            static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "", version);
    if (version <= 1)
        d->flags =
            KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_UNCOVERED1)) ? PYRF_NOFLOOR : 0;
    if (version <= 2) d->flags |= PYRF_FACES;
    KxShapeInvalidate(obj);
    return 1;
}

int64_t pyrWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxpyrami", __LINE__, 0, "kxpyrami: no file object to write the pyramid to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    PyramidData* d = pyrDataOf(cl, obj);
    return KxShapeWritePoints(file, d->p, 4) && KxShapeWriteByte(file, d->flags) ? 1 : 0;
}

// ---- evaluation ----

KxVECTOR pyrPoint(const PyramidData* d, double u, double v) {
    double c = pyrNoFloor(d) ? 0 : 0.5;
    KxVECTOR w = pyrEdge(d, 1), h = pyrEdge(d, 2), b;
    if (u < 0.25)
        b = pyrSum(d->p[0], h, 4 * u);
    else if (u < 0.5)
        b = pyrSum(d->p[2], w, 4 * (u - 0.25));
    else if (u < 0.75)
        b = pyrSum(pyrQ(d), h, -4 * (u - 0.5));
    else
        b = pyrSum(d->p[1], w, -4 * (u - 0.75));
    if (v < c) {
        KxVECTOR m;
        VMid(&m, &d->p[1], &d->p[2]);
        return pyrSum(m, pyrSum(b, m, -1), v / c);
    }
    return pyrSum(b, pyrSum(d->p[3], b, -1), (v - c) / (1 - c));
}

int64_t pyrEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxpyrami", __LINE__, 0, "kxpyrami: no parameters or result to evaluate");
    *out = pyrPoint(pyrDataOf(cl, obj), uv[0], uv[1]);
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t pyrNormal(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxpyrami", __LINE__, 0, "kxpyrami: no parameters or result for the normal");
    PyramidData* d = pyrDataOf(cl, obj);
    double u = uv[0], v = uv[1], c = pyrNoFloor(d) ? 0 : 0.5;
    KxVECTOR q = pyrQ(d);
    // A, B, C span the face; S is a point of the pyramid off it.
    KxVECTOR s[4];
    if (v < c) {
        s[0] = d->p[0], s[1] = d->p[1], s[2] = d->p[2], s[3] = d->p[3];
    } else if (u < 0.25) {
        s[0] = d->p[0], s[1] = d->p[2], s[2] = d->p[3], s[3] = d->p[1];
    } else if (u < 0.5) {
        s[0] = d->p[2], s[1] = q, s[2] = d->p[3], s[3] = d->p[0];
    } else if (u < 0.75) {
        s[0] = q, s[1] = d->p[1], s[2] = d->p[3], s[3] = d->p[0];
    } else {
        s[0] = d->p[1], s[1] = d->p[0], s[2] = d->p[3], s[3] = q;
    }
    for (KxVECTOR& p : s)
        KxShapeToSpace(obj, p1, &p);
    KxVECTOR ca = pyrSum(s[2], s[0], -1), ba = pyrSum(s[1], s[0], -1), sa = pyrSum(s[3], s[0], -1), n;
    VCross(&n, &ca, &ba);
    if (PMul(&n, &sa) > 0) VNeg(&n);
    TNorm(&n);
    *out = n;
    return pyrPtr(obj);
}

double pyrGridU(int32_t i, int32_t n, const void*) {
    return NPart(5, i, n, 1);
}

double pyrGridV(int32_t i, int32_t n, const void* ctx) {
    if (pyrNoFloor(static_cast<const PyramidData*>(ctx))) return n > 1 ? double(i) / double(n - 1) : 0;
    return TwoPart(i, n, n / 5 > 1 ? n / 5 : 1, 0, 0.5);
}

// ---- faces and handles ----

int64_t pyrFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxpyrami", &m);
    if (p1 < 0 || p1 > 4) return 0;
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!cs)
        KX_FAIL("kxpyrami", __LINE__, 0, "kxpyrami: no coordinate system to fill for face %d", int32_t(p1));
    PyramidData* d = pyrDataOf(cl, obj);
    KxVECTOR w = pyrEdge(d, 1), h = pyrEdge(d, 2), wh, hw;
    VCross(&wh, &w, &h);
    VCross(&hw, &h, &w);
    if (p1 == 0)
        KxShapeFaceSpaceAxes(&m, d->p[0], wh, w, h, cs);
    else if (p1 == 1 || p1 == 3)
        KxShapeFaceSpaceAxes(&m, d->p[0], h, w, hw, cs);
    else
        KxShapeFaceSpaceAxes(&m, d->p[0], w, h, wh, cs);
    return 1;
}

int64_t pyrEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, false, &w)) return 1;
    PyramidData* d = pyrDataOf(cl, obj);
    for (int32_t f = 0; f < 5; f++) {
        KxVECTOR c[4];
        int32_t n = 0;
        pyrFaceCorners(d, f, c, &n);
        if (!KxShapeFaceCall(w, obj, c, n, f)) return 0;
    }
    return 1;
}

int64_t pyrFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 < 0 || p1 > 4 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    KxVECTOR c[4];
    int32_t n = 0;
    pyrFaceCorners(pyrDataOf(cl, obj), int32_t(p1), c, &n);
    return pyrPtr(KxShapeFaceLoop(obj, c, n, count));
}

int64_t pyrEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    PyramidData* d = pyrDataOf(cl, obj);
    for (int32_t i = 0; i < 4; i++)
        if (!KxShapeHandleCall(w, obj, d->p[i], i, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    if (!KxShapeOriginHandle(w, obj)) return 0;
    return KxShapeHandleCall(w, obj, pyrQ(d), 4, KxHANDLE_POINT) ? 1 : 0;
}

int64_t pyrBox(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxpyrami", __LINE__, 0, "kxpyrami: no box to fill");
    PyramidData* d = pyrDataOf(cl, obj);
    const KxVECTOR c[5] = {d->p[0], d->p[1], d->p[2], pyrQ(d), d->p[3]};
    KxShapeBox(c, 5, static_cast<double*>(args));
    return 1;
}

int64_t pyrRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxpyrami", __LINE__, 0, "kxpyrami: no render engine");
    PyramidData* d = pyrDataOf(cl, obj);
    KxVECTOR base[4] = {d->p[0], d->p[1], pyrQ(d), d->p[2]}, apex = d->p[3];
    for (KxVECTOR& p : base)
        KxShapeToAbs(obj, &p);
    KxShapeToAbs(obj, &apex);
    int32_t volume = KxShapeVolume(obj, method);
    return KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CPOLYMID, KxCPMA_Points, base, KxCPMA_Count, 4,
                      KxCPMA_Top, &apex, KxCPMA_Infinite, int32_t(d->flags & PYRF_INFINITE), KxCPMA_NoBase,
                      int32_t(d->flags & PYRF_NOFLOOR), KxCPMA_Volume, volume, KxTAG_END)
               ? 1
               : 0;
}

// ---- points ----

int64_t pyrSetPoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    if (p1 < 0 || p1 > 3 || !args) return 0;
    PyramidData* d = pyrDataOf(cl, obj);
    KxShapePrep(obj, KxPRIMA_Points);
    KxVECTOR p = *static_cast<KxVECTOR*>(args);
    KxShapeToObj(obj, &p);
    d->p[p1] = p;
    KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    return 1;
}

int64_t pyrCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    PyramidData *from = pyrDataOf(cl, obj), *to = pyrDataOf(cl, copy);
    memcpy(to->p, from->p, sizeof to->p);
    memcpy(to->pointSel, from->pointSel, sizeof to->pointSel);
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return pyrPtr(copy);
}

// ---- dispatcher ----

int64_t pyrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, pyrInfo, pyrState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return pyrCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, pyrTable, &handled);
    if (handled) return r;
    PyramidData* d = pyrDataOf(cl, obj);
    const KxShapeSelection sel{d->pointSel, 4, d->faceSel, 5, pyrFaceMembers, true};
    r = KxShapeHandleMessage(obj, method, p1, p2, args, sel, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return pyrSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return pyrGet(cl, obj, args);
    case KxRM_READ: return pyrRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return pyrWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, d->p, d->pointSel, 4, pyrPointTags, 4);
    case KxRM_COPY: return pyrCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(PyramidData)), "kxpyrami");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, pyrPointTags, 4);
    case KxPRIMM_EVALUATE: return pyrEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return pyrNormal(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACESPACE: return pyrFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return pyrEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES: return pyrEnumHandles(cl, obj, args, true);
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE: return KxShapeGridLine(obj, method, p1, p2, args, pyrGridU, pyrGridV, d);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return pyrRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_SETPOINT: return pyrSetPoint(cl, obj, p1, args);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, pyrPointTags, 4);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return pyrEnumFaces(cl, obj, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return pyrBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING:
        return KxShapeEditString(obj, (d->flags & PYRF_POINTS) != 0, (d->flags & PYRF_FACES) != 0);
    case KxPRIMM_GETFACEPOINTLOOP: return pyrFaceLoop(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterPyramidClass(KxApp* app) {
    return KxShapeRegister(app, pyrInfo, pyrState);
}
