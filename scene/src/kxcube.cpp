// kxcube: the box primitive, a parallelepiped given by the corner P0 and the ends P1, P2, P3 of its edges.
#include <cmath>
#include <cstring>
#include <initializer_list>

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

struct CubeData {
    KxVECTOR p[4]; // P0 corner, P1 width end, P2 height end, P3 depth end (object space)
    double rounding;
    uint8_t pointSel[4];
    uint8_t flags; // CUBEF_*
    uint8_t faceSel[6];
};

constexpr uint8_t CUBEF_INFINITE = 0x01;
constexpr uint8_t CUBEF_NOBOTTOM = 0x02;
constexpr uint8_t CUBEF_NOTOP = 0x04;
constexpr uint8_t CUBEF_POINTS = 0x08;
constexpr uint8_t CUBEF_FACES = 0x10;

// Control points on each face: bit i is P i.
constexpr uint8_t cubeFaceMembers[6] = {0x7, 0x8, 0xb, 0x4, 0xd, 0x2};
constexpr uint32_t cubePointTags[4] = {KxCUBEA_P0, KxCUBEA_P1, KxCUBEA_P2, KxCUBEA_P3};
constexpr uint32_t cubeMatrixTags[7] = {KxCUBEA_P0,    KxCUBEA_P1,     KxCUBEA_P2,   KxCUBEA_P3,
                                        KxCUBEA_Width, KxCUBEA_Height, KxCUBEA_Depth};

const char* const cubeDefaultTexts[2] = {"cube", "cube"};
KxStringEntry cubeTexts[2] = {{"DefaultName", const_cast<char*>("cube"), 0},
                              {"ClassName", const_cast<char*>("cube"), 0}};

const KxTagDescr cubeTable[] = {
    {"Origin", KxCUBEA_P0, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxCUBEA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxCUBEA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"P3", KxCUBEA_P3, 10, 0, 0, 0, 0, 0, 0},
    {"Width", KxCUBEA_Width, 2, 0, 0, 0, 0, 0, 0},
    {"Height", KxCUBEA_Height, 2, 0, 0, 0, 0, 0, 0},
    {"Depth", KxCUBEA_Depth, 2, 0, 0, 0, 0, 0, 0},
    {"Rounding", KxCUBEA_Rounding, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t cubeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn cubePrerequisites[] = {KxRegisterCRoundedCubeClass, KxRegisterCCubeClass, nullptr};
const KxShapeClassInfo cubeInfo = {
    KxCLID_CUBE, "kxcube",         "cube",    KxCUBE_VERSION, int32_t(sizeof(CubeData)), cubeDispatcher,
    cubeTexts,   cubeDefaultTexts, cubeTable, "kxobj/clcube", cubePrerequisites};
KxShapeClassState cubeState;

inline CubeData* cubeDataOf(KxClass* cl, void* obj) {
    return static_cast<CubeData*>(KxInstData(cl, obj));
}
inline int64_t cubePtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR cubeEdge(const CubeData* d, int32_t i) {
    KxVECTOR e;
    VSub(&e, &d->p[0], &d->p[i]);
    return e;
}

KxVECTOR cubeAdd(KxVECTOR a, KxVECTOR b) {
    return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}
KxVECTOR cubeScale(double s, KxVECTOR a) {
    return KxVECTOR{s * a.x, s * a.y, s * a.z};
}

// Thresholds on v: bottom cover below c, top cover above d.
void cubeSplit(uint8_t flags, double* c, double* d) {
    uint8_t f = flags & (CUBEF_INFINITE | CUBEF_NOBOTTOM | CUBEF_NOTOP);
    if (f == 0) {
        *c = 1.0 / 3.0;
        *d = 2.0 / 3.0;
    } else if (f == CUBEF_NOTOP) {
        *c = 0.5;
        *d = 1;
    } else if (f == CUBEF_NOBOTTOM) {
        *c = 0;
        *d = 0.5;
    } else {
        *c = 0;
        *d = 1;
    }
}

// Offset from P0 of the bottom perimeter point at u.
KxVECTOR cubePerimeter(const CubeData* d, double u) {
    KxVECTOR w = cubeEdge(d, 1), h = cubeEdge(d, 2);
    if (u < 0.25) return cubeScale(4 * u, h);
    if (u < 0.5) return cubeAdd(cubeScale(4 * (u - 0.25), w), h);
    if (u < 0.75) return cubeAdd(cubeScale(4 * (0.75 - u), h), w);
    return cubeScale(4 * (1 - u), w);
}

KxVECTOR cubePoint(const CubeData* d, double u, double v) {
    double c, e;
    cubeSplit(d->flags, &c, &e);
    KxVECTOR q = cubePerimeter(d, u);
    KxVECTOR m = cubeScale(0.5, cubeAdd(cubeEdge(d, 1), cubeEdge(d, 2)));
    if (v < c) {
        double t = v / c;
        return cubeAdd(d->p[0], cubeAdd(cubeScale(t, q), cubeScale(1 - t, m)));
    }
    if (v > e) {
        double t = (v - e) / (1 - e);
        return cubeAdd(d->p[3], cubeAdd(cubeScale(1 - t, q), cubeScale(t, m)));
    }
    return cubeAdd(d->p[0], cubeAdd(q, cubeScale((v - c) / (e - c), cubeEdge(d, 3))));
}

// The corners of face f in object space, in enumeration order.
void cubeFaceCorners(const CubeData* d, int32_t f, KxVECTOR* c) {
    KxVECTOR a = d->p[0], w = cubeEdge(d, 1), h = cubeEdge(d, 2), dd = cubeEdge(d, 3);
    KxVECTOR e1 = w, e2 = h, shift{0, 0, 0};
    if (f == 2 || f == 3) e2 = dd;
    if (f == 4 || f == 5) {
        e1 = h;
        e2 = dd;
    }
    if (f == 1) shift = dd;
    if (f == 3) shift = h;
    if (f == 5) shift = w;
    a = cubeAdd(a, shift);
    c[0] = a;
    c[1] = cubeAdd(a, e1);
    c[2] = cubeAdd(c[1], e2);
    c[3] = cubeAdd(a, e2);
}

// The eight box corners: P0, P1, P2, P1 + H and the same moved by D.
void cubeCorners(const CubeData* d, KxVECTOR* c) {
    KxVECTOR h = cubeEdge(d, 2), dd = cubeEdge(d, 3);
    c[0] = d->p[0];
    c[1] = d->p[1];
    c[2] = d->p[2];
    c[3] = cubeAdd(d->p[1], h);
    for (int32_t i = 0; i < 4; i++)
        c[4 + i] = cubeAdd(c[i], dd);
}

// ---- creation and attributes ----

int64_t cubeSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    CubeData* d = cubeDataOf(cl, obj);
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
            uint8_t bit = item->tag == KxPRIMA_FaceSelection ? CUBEF_FACES : CUBEF_POINTS;
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            break;
        }
        case KxCUBEA_P0:
        case KxCUBEA_P1:
        case KxCUBEA_P2:
        case KxCUBEA_P3: {
            if (!vec) break;
            KxShapePrep(obj, KxPRIMA_Points);
            KxVECTOR& p = d->p[item->tag - KxCUBEA_P0];
            p = *vec;
            KxShapeToObj(obj, &p);
            KxShapeChanged(obj, KxPRIMA_Points);
            changed = true;
            break;
        }
        case KxCUBEA_Width:
        case KxCUBEA_Height:
        case KxCUBEA_Depth: {
            if (!num) break;
            int32_t i = int32_t(item->tag - KxCUBEA_Width) + 1;
            KxShapePrep(obj, KxPRIMA_Points);
            d->p[i] = cubeAdd(d->p[0], KxShapeScaledEdge(obj, cubeEdge(d, i), *num));
            KxShapeChanged(obj, KxPRIMA_Points);
            changed = true;
            break;
        }
        case KxCUBEA_Infinite:
        case KxCUBEA_Uncovered1:
        case KxCUBEA_Uncovered2: {
            uint8_t bit = uint8_t(1u << (item->tag - KxCUBEA_Infinite));
            d->flags = item->value ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
            changed = true;
            break;
        }
        case KxCUBEA_Rounding:
            if (!num) break;
            KxShapePrep(obj, KxCUBEA_Rounding);
            d->rounding = *num > 0 ? *num : 0;
            KxShapeChanged(obj, KxCUBEA_Rounding);
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = cubePtr(item);
            break;
        }
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
        KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, tags);
    }
    return result;
}

int64_t cubeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, cubeInfo, cubeState);
    if (!created) return 0;
    CubeData* d = cubeDataOf(cl, created);
    *d = CubeData{};
    d->p[0] = KxVECTOR{-0.2, 0.2, 0.2};
    d->p[1] = KxVECTOR{0.2, 0.2, 0.2};
    d->p[2] = KxVECTOR{-0.2, -0.2, 0.2};
    d->p[3] = KxVECTOR{-0.2, 0.2, -0.2};
    d->flags = CUBEF_FACES;
    cubeSet(cl, created, static_cast<KxTagItem*>(args), true);
    return cubePtr(created);
}

int64_t cubeGet(KxClass* cl, void* obj, KxMsgArgs args) {
    CubeData* d = cubeDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(cubeInfo, cubeState);
            break;
        case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
        case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxPRIMA_PointCount:
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_ComplexityV: {
            int32_t n = 2;
            if (!(d->flags & CUBEF_INFINITE))
                n += (d->flags & CUBEF_NOBOTTOM ? 0 : 1) + (d->flags & CUBEF_NOTOP ? 0 : 1);
            KxShapePutInt(item, n);
            break;
        }
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->p;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->pointSel;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                KxVECTOR dd = cubeEdge(d, 3);
                cs->origin = cubeAdd(cubeScale(0.5, cubeAdd(d->p[1], d->p[2])), cubeScale(0.5, dd));
                cs->xaxis = cubeEdge(d, 1);
                cs->yaxis = cubeEdge(d, 2);
                cs->zaxis = dd;
            }
            break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->flags & CUBEF_FACES); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->flags & CUBEF_POINTS); break;
        case KxPRIMA_Infinite:
        case KxCUBEA_Infinite: KxShapePutInt(item, d->flags & CUBEF_INFINITE); break;
        case KxCUBEA_Uncovered1: KxShapePutInt(item, d->flags & CUBEF_NOBOTTOM); break;
        case KxCUBEA_Uncovered2: KxShapePutInt(item, d->flags & CUBEF_NOTOP); break;
        case KxCUBEA_P0:
        case KxCUBEA_P1:
        case KxCUBEA_P2:
        case KxCUBEA_P3:
            if (a) {
                *static_cast<KxVECTOR*>(a) = d->p[item->tag - KxCUBEA_P0];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        case KxCUBEA_Width:
        case KxCUBEA_Height:
        case KxCUBEA_Depth:
            KxShapePutDouble(item,
                             KxShapeAbsLength(obj, cubeEdge(d, int32_t(item->tag - KxCUBEA_Width) + 1)));
            break;
        case KxCUBEA_Rounding: KxShapePutDouble(item, d->rounding); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = cubePtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

int64_t cubeRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxcube", __LINE__, 0, "kxcube: no file object to read the cube from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    CubeData* d = cubeDataOf(cl, obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_CUBE), static_cast<KxTagItem*>(args));
    bool ok = KxShapeReadPoints(file, d->p, 4);
    if (ok && version >= 2) {
        ok = KxShapeReadByte(file, &d->flags);
    } else if (ok) {
        int32_t old = 0;
        ok = KxShapeReadLong(file, &old);
        if (ok) d->flags = uint8_t(old & 0xff) | CUBEF_FACES;
    }
    if (ok && version >= 3) ok = KxShapeReadFloat(file, &d->rounding);
    if (!ok)
        KX_FAIL("kxcube", __LINE__, 0, "kxcube: the file ends inside the data of cube '%s' (version %d)",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "",
                version);
    KxShapeInvalidate(obj);
    return 1;
}

int64_t cubeWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxcube", __LINE__, 0, "kxcube: no file object to write the cube to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    CubeData* d = cubeDataOf(cl, obj);
    return KxShapeWritePoints(file, d->p, 4) && KxShapeWriteByte(file, d->flags) &&
                   KxShapeWriteFloat(file, d->rounding)
               ? 1
               : 0;
}

// ---- evaluation ----

int64_t cubeEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcube", __LINE__, 0, "kxcube: no parameters or result to evaluate");
    *out = cubePoint(cubeDataOf(cl, obj), uv[0], uv[1]);
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t cubeNormal(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcube", __LINE__, 0, "kxcube: no parameters or result for the normal");
    CubeData* d = cubeDataOf(cl, obj);
    double u = uv[0], v = uv[1], c, e;
    cubeSplit(d->flags, &c, &e);
    // A, B, C span the face, S lies on it.
    int32_t a = 0, b = 1, cc = 2, s = 1;
    if (v > e) {
        s = 3;
    } else if (v >= c) {
        if (u < 0.25) {
            b = 2, cc = 3, s = 2;
        } else if (u < 0.5) {
            b = 1, cc = 3, s = 2;
        } else if (u < 0.75) {
            b = 2, cc = 3, s = 1;
        } else {
            b = 1, cc = 3, s = 0;
        }
    }
    KxVECTOR pa = d->p[a], pb = d->p[b], pc = d->p[cc], ps = d->p[s];
    KxVECTOR z = cubeAdd(cubeScale(0.5, cubeEdge(d, 3)), cubeScale(0.5, cubeAdd(d->p[1], d->p[2])));
    for (KxVECTOR* p : {&pa, &pb, &pc, &ps, &z})
        KxShapeToSpace(obj, p1, p);
    KxVECTOR ca, ba, n, sz;
    VSub(&ca, &pa, &pc);
    VSub(&ba, &pa, &pb);
    VCross(&n, &ca, &ba);
    TNorm(&n);
    VSub(&sz, &z, &ps);
    if (PMul(&sz, &n) < 0) VNeg(&n);
    *out = n;
    return cubePtr(obj);
}

double cubeGridU(int32_t i, int32_t n, const void*) {
    return NPart(5, i, n, 1);
}

double cubeGridV(int32_t i, int32_t n, const void* ctx) {
    uint8_t f = *static_cast<const uint8_t*>(ctx) & (CUBEF_INFINITE | CUBEF_NOBOTTOM | CUBEF_NOTOP);
    if (f == 0) return ThreePart(i, n, 0, 1.0 / 3.0, 2.0 / 3.0);
    if (f == CUBEF_NOTOP) return TwoPart(i, n, n / 5 > 1 ? n / 5 : 1, 0, 0.5);
    if (f == CUBEF_NOBOTTOM) return TwoPart(i, n, n / 5 == 0 ? n - 2 : n - n / 5 - 1, 0, 0.5);
    return n > 1 ? double(i) / double(n - 1) : 0;
}

// ---- faces and handles ----

int64_t cubeFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxcube", &m);
    if (p1 < 0 || p1 > 5) return 0;
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!cs) KX_FAIL("kxcube", __LINE__, 0, "kxcube: no coordinate system to fill for face %d", int32_t(p1));
    KxVECTOR c[4];
    cubeFaceCorners(cubeDataOf(cl, obj), int32_t(p1), c);
    // Corners A, A + e1 and A + e2: the fourth is their sum less A.
    KxShapeFaceSpaceCorners(&m, c[0], c[1], c[3], cs);
    return 1;
}

int64_t cubeEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, true, &w)) return 1;
    CubeData* d = cubeDataOf(cl, obj);
    for (int32_t f = 0; f < 6; f++) {
        KxVECTOR c[4];
        cubeFaceCorners(d, f, c);
        if (!KxShapeFaceCall(w, obj, c, 4, f)) return 0;
    }
    return 1;
}

int64_t cubeFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 < 0 || p1 > 5 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    KxVECTOR c[4];
    cubeFaceCorners(cubeDataOf(cl, obj), int32_t(p1), c);
    return cubePtr(KxShapeFaceLoop(obj, c, 4, count));
}

int64_t cubeEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    CubeData* d = cubeDataOf(cl, obj);
    bool filter = w.faceIndex >= 0 && w.faceIndex < 6;
    for (int32_t i = 0; i < 4; i++) {
        if (filter && !((cubeFaceMembers[w.faceIndex] >> i) & 1)) continue;
        if (!KxShapeHandleCall(w, obj, d->p[i], i, KxHANDLE_POINT)) return 0;
    }
    if (!drag) return 1;
    KxVECTOR h = cubeEdge(d, 2), dd = cubeEdge(d, 3);
    const KxVECTOR extra[4] = {cubeAdd(d->p[1], h), cubeAdd(d->p[1], dd), cubeAdd(cubeAdd(d->p[1], h), dd),
                               cubeAdd(d->p[2], dd)};
    for (int32_t i = 0; i < 4; i++)
        if (!KxShapeHandleCall(w, obj, extra[i], 4 + i, KxHANDLE_POINT)) return 0;
    return KxShapeOriginHandle(w, obj) ? 1 : 0;
}

int64_t cubeBox(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxcube", __LINE__, 0, "kxcube: no box to fill");
    KxVECTOR c[8];
    cubeCorners(cubeDataOf(cl, obj), c);
    KxShapeBox(c, 8, static_cast<double*>(args));
    return 1;
}

// ---- render hand-over ----

int64_t cubeRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine)
        KX_FAIL("kxcube", __LINE__, 0, "kxcube: no render engine for cube '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    CubeData* d = cubeDataOf(cl, obj);
    KxVECTOR origin = d->p[0], w = cubeEdge(d, 1), h = cubeEdge(d, 2), dd = cubeEdge(d, 3);
    KxShapeToAbs(obj, &origin);
    KxShapeToAbsL(obj, &w);
    KxShapeToAbsL(obj, &h);
    KxShapeToAbsL(obj, &dd);
    int32_t volume = KxShapeVolume(obj, method);
    int32_t inf = d->flags & CUBEF_INFINITE, bottom = d->flags & CUBEF_NOBOTTOM, top = d->flags & CUBEF_NOTOP;
    if (d->rounding > 0)
        return KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CROUNDEDCUBE, KxCRCUBEA_P, &origin,
                          KxCRCUBEA_A, &w, KxCRCUBEA_B, &h, KxCRCUBEA_C, &dd, KxCRCUBEA_Radius, &d->rounding,
                          KxCRCUBEA_Volume, volume, KxCRCUBEA_Infinite, inf, KxCRCUBEA_OpenBottom, bottom,
                          KxCRCUBEA_OpenTop, top, KxTAG_END);
    return KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CCUBE, KxCCUBEA_P, &origin, KxCCUBEA_A, &w,
                      KxCCUBEA_B, &h, KxCCUBEA_C, &dd, KxCCUBEA_Infinite, inf, KxCCUBEA_Volume, volume,
                      KxCCUBEA_OpenBottom, bottom, KxCCUBEA_OpenTop, top, KxTAG_END);
}

// ---- dispatcher ----

int64_t cubeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, cubeInfo, cubeState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return cubeCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, cubeTable, &handled);
    if (handled) return r;
    CubeData* d = cubeDataOf(cl, obj);
    const KxShapeSelection sel{d->pointSel, 4, d->faceSel, 6, cubeFaceMembers, false};
    r = KxShapeHandleMessage(obj, method, p1, p2, args, sel, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_SET: return cubeSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return cubeGet(cl, obj, args);
    case KxRM_READ: return cubeRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return cubeWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, d->p, d->pointSel, 4, cubePointTags, 4);
    case KxRM_COPY: return KxShapeCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(CubeData)), "kxcube");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, cubeMatrixTags, 7);
    case KxPRIMM_EVALUATE: return cubeEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return cubeNormal(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACESPACE: return cubeFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return cubeEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES: return cubeEnumHandles(cl, obj, args, true);
    case KxPRIMM_EVALUATELINE:
    case KxPRIMM_NORMALSLINE:
    case KxPRIMM_TANGENTSLINE:
        return KxShapeGridLine(obj, method, p1, p2, args, cubeGridU, cubeGridV, &d->flags);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return cubeRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_SETPOINT: return KxShapeSetPoint(obj, p1, args, d->p, 4);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, cubePointTags, 4);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return cubeEnumFaces(cl, obj, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return cubeBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING:
        return KxShapeEditString(obj, (d->flags & CUBEF_POINTS) != 0, (d->flags & CUBEF_FACES) != 0);
    case KxPRIMM_GETFACEPOINTLOOP: return cubeFaceLoop(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCubeClass(KxApp* app) {
    return KxShapeRegister(app, cubeInfo, cubeState);
}
