// kxrect: the flat parallelogram given by the corner P0 and the ends P1, P2 of its edges; infinite, it
// renders as an unbounded plane.
#include <cmath>
#include <cstring>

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

struct RectData {
    KxVECTOR p[3]; // P0 corner, P1 end of W, P2 end of H (object space)
    uint8_t pointSel[3];
    int32_t flags; // RECTF_*
};

constexpr int32_t RECTF_INFINITE = 0x01;
constexpr int32_t RECTF_POINTS = 0x02;
constexpr int32_t RECTF_FACES = 0x04;
constexpr int32_t rectDenseDefault = 100; // points of a dense request that names no count

constexpr uint32_t rectPointTags[3] = {KxRECTA_P0, KxRECTA_P1, KxRECTA_P2};
constexpr uint32_t rectMatrixTags[5] = {KxRECTA_P0, KxRECTA_P1, KxRECTA_P2, KxRECTA_Width, KxRECTA_Height};

const char* const rectDefaultTexts[2] = {"rectangle", "Rectangle"};
KxStringEntry rectTexts[2] = {{"DefaultName", const_cast<char*>("rectangle"), 0},
                              {"ClassName", const_cast<char*>("Rectangle"), 0}};

const KxTagDescr rectTable[] = {
    {"P0", KxRECTA_P0, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxRECTA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxRECTA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"Width", KxRECTA_Width, 2, 0, 0, 0, 0, 0, 0},
    {"Height", KxRECTA_Height, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t rectDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn rectPrerequisites[] = {KxRegisterSurfacePlaneClass, KxRegisterCRectangleClass,
                                          KxRegisterVolumeHalfspaceClass, KxRegisterFrMapParallelClass,
                                          nullptr};
const KxShapeClassInfo rectInfo = {
    KxCLID_RECT, "kxrect",         "rectangle", KxRECT_VERSION, int32_t(sizeof(RectData)), rectDispatcher,
    rectTexts,   rectDefaultTexts, rectTable,   "kxobj/clrect", rectPrerequisites};
KxShapeClassState rectState;

inline RectData* rectDataOf(KxClass* cl, void* obj) {
    return static_cast<RectData*>(KxInstData(cl, obj));
}
inline int64_t rectPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR rectEdge(const RectData* d, int32_t i) {
    KxVECTOR e;
    VSub(&e, &d->p[0], &d->p[i]);
    return e;
}
KxVECTOR rectFourth(const RectData* d) {
    KxVECTOR h = rectEdge(d, 2), q;
    VAdd(&q, &d->p[1], &h);
    return q;
}
void rectCorners(const RectData* d, KxVECTOR* c) {
    c[0] = d->p[0];
    c[1] = d->p[1];
    c[2] = rectFourth(d);
    c[3] = d->p[2];
}

void rectPrepPoints(void* obj) {
    KxShapePrepTyped(obj, KxPRIMA_Points, 10);
}

// ---- creation and attributes ----

int64_t rectSet(KxClass* cl, void* obj, KxTagItem* tags) {
    RectData* d = rectDataOf(cl, obj);
    int64_t result = 0;
    bool changed = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* vec = reinterpret_cast<const KxVECTOR*>(item->value);
        auto* num = reinterpret_cast<const double*>(item->value);
        switch (item->tag) {
        case KxPRIMA_Points:
            if (!vec) break;
            rectPrepPoints(obj);
            memcpy(d->p, vec, sizeof d->p);
            KxShapeChanged(obj, KxPRIMA_Points);
            changed = true;
            break;
        case KxPRIMA_FaceSelection:
        case KxPRIMA_PointSelection: {
            int32_t bit = item->tag == KxPRIMA_FaceSelection ? RECTF_FACES : RECTF_POINTS;
            d->flags = item->value ? (d->flags | bit) : (d->flags & ~bit);
            break;
        }
        case KxRECTA_P0:
        case KxRECTA_P1:
        case KxRECTA_P2: {
            if (!vec) break;
            rectPrepPoints(obj);
            KxVECTOR& p = d->p[item->tag - KxRECTA_P0];
            p = *vec;
            KxShapeToObj(obj, &p);
            KxShapeChanged(obj, KxPRIMA_Points);
            KxShapeReportOne(obj, item->tag, item->value);
            changed = true;
            break;
        }
        case KxRECTA_Width:
        case KxRECTA_Height: {
            if (!num) break;
            int32_t i = item->tag == KxRECTA_Width ? 1 : 2;
            rectPrepPoints(obj);
            KxVECTOR e = KxShapeScaledEdge(obj, rectEdge(d, i), *num);
            VAdd(&d->p[i], &d->p[0], &e);
            KxShapeChanged(obj, KxPRIMA_Points);
            KxShapeReportOne(obj, item->tag, item->value);
            changed = true;
            break;
        }
        case KxRECTA_Infinite:
            d->flags = item->value ? (d->flags | RECTF_INFINITE) : (d->flags & ~RECTF_INFINITE);
            KxShapeReportOne(obj, item->tag, item->value);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = rectPtr(item);
            break;
        }
    }
    if (changed) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return result;
}

int64_t rectCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, rectInfo, rectState);
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    RectData* d = rectDataOf(cl, created);
    *d = RectData{};
    d->flags = RECTF_POINTS;
    // Without flags among the tags the rectangle is hollow: no half-space volume.
    if (KxTagVal(tags, KxPRIMA_Flags, KxPRIMF_NOVOLUMEWRAP) & KxPRIMF_NOVOLUMEWRAP)
        KxInheritA3(cl, created, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP));
    for (int32_t i = 0; i < 3; i++)
        if (auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, rectPointTags[i], 0))) d->p[i] = *v;
    return rectPtr(created);
}

int64_t rectGet(KxClass* cl, void* obj, KxMsgArgs args) {
    RectData* d = rectDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(rectInfo, rectState);
            break;
        case KxPRIMA_ClosedU:
        case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_ComplexityU:
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 2); break;
        case KxPRIMA_CountU:
        case KxPRIMA_PointCount: KxShapePutInt(item, 3); break;
        case KxPRIMA_CountV: KxShapePutInt(item, 1); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->p;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->pointSel;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                KxVECTOR w = rectEdge(d, 1), h = rectEdge(d, 2);
                VMid(&cs->origin, &d->p[1], &d->p[2]);
                VCross(&cs->zaxis, &w, &h);
                TNorm(&cs->zaxis);
                TNorm(&w);
                TNorm(&h);
                cs->xaxis = w;
                cs->yaxis = h;
            }
            break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->flags & RECTF_FACES); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->flags & RECTF_POINTS); break;
        case KxPRIMA_Infinite:
        case KxRECTA_Infinite: KxShapePutInt(item, d->flags & RECTF_INFINITE); break;
        case KxRECTA_P0:
        case KxRECTA_P1:
        case KxRECTA_P2:
            if (a) {
                *static_cast<KxVECTOR*>(a) = d->p[item->tag - KxRECTA_P0];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        case KxRECTA_Width: KxShapePutDouble(item, KxShapeAbsLength(obj, rectEdge(d, 1))); break;
        case KxRECTA_Height: KxShapePutDouble(item, KxShapeAbsLength(obj, rectEdge(d, 2))); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = rectPtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

int64_t rectRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no file object to read the rectangle from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    RectData* d = rectDataOf(cl, obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_RECT), static_cast<KxTagItem*>(args));
    if (!KxShapeReadPoints(file, d->p, 3) || !KxShapeReadLong(file, &d->flags))
        KX_FAIL("kxrect", __LINE__, 0, "kxrect: the file ends inside the data of rectangle '%s' (version %d)",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "",
                version);
    if (version < 1) d->flags |= RECTF_POINTS;
    KxShapeInvalidate(obj);
    return 1;
}

int64_t rectWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no file object to write the rectangle to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    RectData* d = rectDataOf(cl, obj);
    return KxShapeWritePoints(file, d->p, 3) && KxShapeWriteLong(file, d->flags) ? 1 : 0;
}

// ---- evaluation, faces and handles ----

int64_t rectEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no parameters or result to evaluate");
    RectData* d = rectDataOf(cl, obj);
    KxVECTOR w = rectEdge(d, 1), h = rectEdge(d, 2);
    *out = KxVECTOR{d->p[0].x + uv[0] * w.x + uv[1] * h.x, d->p[0].y + uv[0] * w.y + uv[1] * h.y,
                    d->p[0].z + uv[0] * w.z + uv[1] * h.z};
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t rectNormal(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* out = static_cast<KxVECTOR*>(args);
    if (!out) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no result for the normal");
    RectData* d = rectDataOf(cl, obj);
    KxVECTOR w = rectEdge(d, 1), h = rectEdge(d, 2);
    if (p1 == 0) {
        KxShapeToAbsL(obj, &w);
        KxShapeToAbsL(obj, &h);
    } else if (p1 == 2) {
        KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, &w);
        KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, &h);
    }
    VCross(out, &w, &h);
    TNorm(out);
    return rectPtr(obj);
}

int64_t rectFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxrect", &m);
    if (p1 != 0) return 0;
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!cs) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no coordinate system to fill");
    RectData* d = rectDataOf(cl, obj);
    KxVECTOR w = rectEdge(d, 1), h = rectEdge(d, 2), x;
    VCross(&x, &w, &h);
    KxShapeFaceSpaceAxes(&m, d->p[0], x, w, h, cs);
    return 1;
}

int64_t rectEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, false, &w)) return 1;
    KxVECTOR c[4];
    rectCorners(rectDataOf(cl, obj), c);
    return KxShapeFaceCall(w, obj, c, 4, 0) ? 1 : 0;
}

int64_t rectFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 != 0 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    KxVECTOR c[4];
    rectCorners(rectDataOf(cl, obj), c);
    return rectPtr(KxShapeFaceLoop(obj, c, 4, count));
}

int64_t rectEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    RectData* d = rectDataOf(cl, obj);
    for (int32_t i = 0; i < 3; i++)
        if (!KxShapeHandleCall(w, obj, d->p[i], i, KxHANDLE_POINT)) return 0;
    if (!drag) return 1;
    if (!KxShapeOriginHandle(w, obj)) return 0;
    return KxShapeHandleCall(w, obj, rectFourth(d), 3, KxHANDLE_POINT) ? 1 : 0;
}

int64_t rectBox(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no box to fill");
    KxVECTOR c[4];
    rectCorners(rectDataOf(cl, obj), c);
    KxShapeBox(c, 4, static_cast<double*>(args));
    return 1;
}

// Points spread over the rectangle in rows along W, each with the one normal.
int64_t rectDense(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* receiver = reinterpret_cast<void*>(p1);
    if (!receiver) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no receiver for the dense points");
    int64_t n = KxTagVal(tags, KxPRIMA_EvalDenseDensity, rectDenseDefault);
    int64_t context = KxTagVal(tags, KxPRIMA_EvalDenseContext, 0);
    if (n < 1) n = 1;
    if (n > (int64_t(1) << 24)) n = int64_t(1) << 24; // a bound on a caller's count
    RectData* d = rectDataOf(cl, obj);
    KxVECTOR origin = d->p[0], w = rectEdge(d, 1), h = rectEdge(d, 2), normal;
    KxShapeToAbs(obj, &origin);
    KxShapeToAbsL(obj, &w);
    KxShapeToAbsL(obj, &h);
    NormCross(&normal, &w, &h);
    int64_t o = int64_t(std::sqrt(double(n)));
    if (o < 1) o = 1;
    int64_t r = n / o;
    if (r < 1) r = 1;
    int64_t last = n - (r - 1) * o;
    if (last < 1) last = 1;
    for (int64_t k = 0; k < r; k++) {
        double a = (double(k) + 0.5) / double(r);
        int64_t columns = k == r - 1 ? last : o;
        for (int64_t j = 0; j < columns; j++) {
            double b = (double(j) + 0.5) / double(columns);
            KxVECTOR p{origin.x + a * w.x + b * h.x, origin.y + a * w.y + b * h.y,
                       origin.z + a * w.z + b * h.z};
            KxVECTOR nn = normal;
            if (!KxSendMsgA3(receiver, uint32_t(p2), rectPtr(&p), rectPtr(&nn), KxArgWord(context))) return 0;
        }
    }
    return 1;
}

// ---- render hand-over ----

int64_t rectVolumeThroughSuper(KxClass* cl, void* obj, int64_t p1) {
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxPRIMM_BEGINRENDERVOLUME, p1, 0, none);
    return KxInheritA3(cl, obj, KxPRIMM_ENDRENDERVOLUME, p1, 0, none);
}

int64_t rectRender(KxClass* cl, void* obj, uint32_t method, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxrect", __LINE__, 0, "kxrect: no render engine");
    RectData* d = rectDataOf(cl, obj);
    int32_t flags = 0;
    KxGetAttrs(obj, KxPRIMA_Flags, &flags, KxTAG_END);
    KxVECTOR w = rectEdge(d, 1), h = rectEdge(d, 2), nw = w, nh = h;
    TNorm(&nw);
    TNorm(&nh);
    bool degenerate = 1 - std::fabs(PMul(&nw, &nh)) < 1e-8 || PFMul(&w) < 1e-8 || PFMul(&h) < 1e-8;
    if (degenerate) {
        if (method == KxPRIMM_BEGINRENDERSURFACE) return rectPtr(obj);
        return rectVolumeThroughSuper(cl, obj, p1);
    }
    KxVECTOR origin = d->p[0], n;
    KxShapeToAbs(obj, &origin);
    KxShapeToAbsL(obj, &w);
    KxShapeToAbsL(obj, &h);
    NormCross(&n, &w, &h);
    if (d->flags & RECTF_INFINITE) {
        double radius = 1e10;
        if (!KxSendMsg2(engine, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &origin,
                        KxSPLANEA_Normal, &n, KxSPLANEA_Onesided, 1, KxSURFA_Radius, &radius, KxTAG_END) ||
            !KxSendMsg(engine, KxFRM_ENDSURFACE, KxTAG_END))
            return 0;
    } else if (!KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CRECTANGLE, KxCRECA_P, &origin, KxCRECA_A, &w,
                           KxCRECA_B, &h, KxTAG_END)) {
        return 0;
    }
    if (method == KxPRIMM_BEGINRENDERSURFACE) return 1;
    if (uint32_t(flags) & KxPRIMF_NOVOLUMEWRAP) return rectVolumeThroughSuper(cl, obj, p1);
    KxVECTOR down{-n.x, -n.y, -n.z};
    return KxSendMsg2(engine, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &origin,
                      KxVHSPA_Direction, &down, KxTAG_END) &&
                   KxSendMsg(engine, KxFRM_ENDVOLUME, KxTAG_END)
               ? 1
               : 0;
}

// The parallel mapping frame of UV and caustics maps.
int64_t rectMapFrame(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    RectData* d = rectDataOf(cl, obj);
    KxVECTOR origin = d->p[0], w = rectEdge(d, 1), h = rectEdge(d, 2), n;
    KxShapeToAbs(obj, &origin);
    KxShapeToAbsL(obj, &w);
    KxShapeToAbsL(obj, &h);
    NormCross(&n, &w, &h);
    KxTagItem frame[] = {{KxFRMPARA_Center, 0, rectPtr(&origin)},
                         {KxFRMPARA_A, 0, rectPtr(&w)},
                         {KxFRMPARA_B, 0, rectPtr(&h)},
                         {KxFRMPARA_C, 0, rectPtr(&n)},
                         {args ? KxTAG_MORE : KxTAG_END, 0, rectPtr(args)},
                         {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, method, p1, p2 ? p2 : int64_t(KxCLID_FRMAPPAR), frame);
}

// ---- points ----

int64_t rectSetPoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    if (p1 < 0 || p1 > 2 || !args) return 0;
    RectData* d = rectDataOf(cl, obj);
    rectPrepPoints(obj);
    KxVECTOR p = *static_cast<KxVECTOR*>(args);
    KxShapeToObj(obj, &p);
    d->p[p1] = p;
    KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    return 1;
}

int64_t rectPointsChanged(void* obj) {
    KxShapeInvalidate(obj);
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeUpdateWire(obj);
    KxShapeReport(obj, rectPointTags, 3);
    return rectPtr(obj);
}

int64_t rectCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RectData *from = rectDataOf(cl, obj), *to = rectDataOf(cl, copy);
    memcpy(to->p, from->p, sizeof to->p);
    memcpy(to->pointSel, from->pointSel, sizeof to->pointSel);
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return rectPtr(copy);
}

// ---- dispatcher ----

int64_t rectDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, rectInfo, rectState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return rectCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, rectTable, &handled);
    if (handled) return r;
    RectData* d = rectDataOf(cl, obj);
    const KxShapeSelection sel{d->pointSel, 3, nullptr, 1, nullptr, true};
    r = KxShapeHandleMessage(obj, method, p1, p2, args, sel, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxRM_SET: return rectSet(cl, obj, static_cast<KxTagItem*>(args));
    case KxRM_GET: return rectGet(cl, obj, args);
    case KxRM_READ: return rectRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return rectWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, d->p, d->pointSel, 3, rectPointTags, 3);
    case KxRM_COPY: return rectCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(RectData)), "kxrect");
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, rectMatrixTags, 5);
    case KxPRIMM_EVALUATE: return rectEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return rectNormal(cl, obj, p1, args);
    case KxPRIMM_GETFACESPACE: return rectFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return rectEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return rectEnumHandles(cl, obj, args, true);
    case KxPRIMM_RENDER:
    case KxPRIMM_RENDERSURFACES:
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_UNCOVERED1))) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return rectRender(cl, obj, method, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_RENDERUVMAP:
    case KxPRIMM_RENDERCAUSTICSMAP: return rectMapFrame(cl, obj, method, p1, p2, args);
    case KxPRIMM_ENUMPOINTSNORMALSDENSE: return rectDense(cl, obj, p1, p2, args);
    case KxPRIMM_SETPOINT: return rectSetPoint(cl, obj, p1, args);
    case KxPRIMM_POINTSCHANGED: return rectPointsChanged(obj);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return rectEnumFaces(cl, obj, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return rectBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING:
        return KxShapeEditString(obj, (d->flags & RECTF_POINTS) != 0, (d->flags & RECTF_FACES) != 0);
    case KxPRIMM_GETFACEPOINTLOOP: return rectFaceLoop(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterRectangleClass(KxApp* app) {
    return KxShapeRegister(app, rectInfo, rectState);
}
