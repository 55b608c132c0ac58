// Camera editing: four point handles and four face handles, the frustum surface, and how moving a
// point turns, moves or reshapes the camera.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxcameraint.h"
#include "kxshapeint.h"

namespace {

constexpr int32_t camEditFaceMarker = -90;
constexpr uint32_t camEditCacheA = 140226, camEditCacheB = 140227;
// Point handles a face handle selects with it (bit i: point i).
constexpr uint8_t camEditFacePoints[4] = {0xC, 0x4, 0x8, 0x1};

inline int64_t camEditPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR camEditDir(const KxCamData* c) {
    const KxVECTOR& e = c->points[KxCAMP_EYE];
    KxVECTOR d = KxCamSub(c->points[KxCAMP_TARGET], e);
    if (KxCamLen(d) >= 1e-8) {
        KxCamNorm(&d);
        return d;
    }
    d = KxCamCross(KxCamSub(c->points[KxCAMP_SIDE], e), KxCamSub(c->points[KxCAMP_UP], e));
    if (KxCamLen(d) >= 1e-8) {
        KxCamNorm(&d);
        return d;
    }
    return {0, 0, 1};
}

// Object-space corners of the frame (set A) and of the far end (set B).
struct CamEditCorners {
    KxVECTOR a[4], b[4];
    KxVECTOR apex, back; // apex: eye; back: the depth shift of a parallel camera
    bool perspective;
};

CamEditCorners camEditCornersOf(const KxCamData* c) {
    const KxVECTOR& e = c->points[KxCAMP_EYE];
    KxVECTOR d = camEditDir(c);
    KxVECTOR up = KxCamSub(c->points[KxCAMP_UP], e);
    double k = KxCamDot(up, d);
    KxVECTOR y = KxCamOrt(up, d);
    KxVECTOR x = KxCamSub(c->points[KxCAMP_SIDE], e);
    if (c->projection == 0) x = KxCamMul(x, k / std::fmax(std::fabs(KxCamDot(x, d)), 1e-8));
    x = KxCamOrt(x, d);
    KxVECTOR m = KxCamAdd(e, KxCamMul(d, k));
    CamEditCorners r{};
    r.a[0] = KxCamAdd(KxCamAdd(m, x), y);
    r.a[1] = KxCamAdd(KxCamSub(m, x), y);
    r.a[2] = KxCamSub(KxCamSub(m, x), y);
    r.a[3] = KxCamSub(KxCamAdd(m, x), y);
    r.perspective = c->projection == 0;
    r.apex = e;
    r.back = KxCamMul(d, k);
    for (int i = 0; i < 4; i++)
        r.b[i] = r.perspective ? e : KxCamSub(r.a[i], r.back);
    return r;
}

KxVECTOR camEditSurface(const KxCamData* c, double u, double v) {
    CamEditCorners k = camEditCornersOf(c);
    int32_t seg = u < 0.25 ? 0 : u < 0.5 ? 1 : u < 0.75 ? 2 : 3;
    double t = 4 * (u - 0.25 * seg);
    const KxVECTOR& p = k.a[seg];
    const KxVECTOR& q = k.a[(seg + 1) % 4];
    KxVECTOR frame = KxCamAdd(p, KxCamMul(KxCamSub(q, p), t));
    KxVECTOR apex = k.perspective ? k.apex : KxCamSub(frame, k.back);
    return KxCamAdd(KxCamMul(frame, 1 - v), KxCamMul(apex, v));
}

int64_t camEditEvaluate(void* obj, const KxCamData* c, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: evaluation without parameters or result");
    KxVECTOR p = camEditSurface(c, uv[0], uv[1]);
    KxShapeToSpace(obj, p1, &p);
    *out = p;
    return 1;
}

void camEditThrough(const KxMATRIX& m, KxVECTOR* p, bool linear) {
    if (linear)
        KxMxFTransformL(p, &m);
    else
        KxMxFTransform(p, &m);
}

int64_t camEditFaceSpace(void* obj, const KxCamData* c, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (p1 < 0 || p1 > 3 || !cs) return 0;
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxcamera", &m);
    const KxVECTOR& e = c->points[KxCAMP_EYE];
    KxVECTOR d = camEditDir(c), x, y, z;
    if (p1 == 0 || p1 == 3) {
        x = d;
        z = KxCamCross(d, KxCamSub(c->points[KxCAMP_UP], e));
        KxCamNorm(&z);
        y = KxCamCross(z, x);
        KxCamNorm(&y);
    } else {
        y = d;
        x = KxCamCross(d, KxCamSub(c->points[p1 == 1 ? KxCAMP_SIDE : KxCAMP_UP], e));
        KxCamNorm(&x);
        z = KxCamCross(x, y);
        KxCamNorm(&z);
        y = KxCamCross(z, x);
        KxCamNorm(&y);
    }
    KxVECTOR o = e;
    camEditThrough(m, &o, false);
    camEditThrough(m, &x, true);
    camEditThrough(m, &y, true);
    camEditThrough(m, &z, true);
    *cs = KxCOORDSYS{o, x, y, z};
    return 1;
}

int64_t camEditEnumHandles(void* obj, const KxCamData* c, KxMsgArgs args) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, false, &w)) return 1;
    for (int32_t i = 0; i < 4; i++)
        if (!KxShapeHandleCall(w, obj, c->points[i], i, 0)) return 0;
    return 1;
}

int64_t camEditEnumFaces(void* obj, const KxCamData* c, KxMsgArgs args) {
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, false, &w)) return 1;
    CamEditCorners k = camEditCornersOf(c);
    if (!KxShapeFaceCall(w, obj, k.a, 4, 0)) return 0;
    if (k.perspective) {
        KxVECTOR top[3] = {k.a[0], k.a[1], k.apex}, side[3] = {k.a[3], k.a[0], k.apex};
        return KxShapeFaceCall(w, obj, top, 3, 1) && KxShapeFaceCall(w, obj, side, 3, 2) ? 1 : 0;
    }
    KxVECTOR top[4] = {k.a[0], k.a[1], k.b[1], k.b[0]}, side[4] = {k.a[3], k.a[0], k.b[0], k.b[3]};
    return KxShapeFaceCall(w, obj, top, 4, 1) && KxShapeFaceCall(w, obj, side, 4, 2) &&
                   KxShapeFaceCall(w, obj, k.b, 4, 3)
               ? 1
               : 0;
}

int64_t camEditFaceLoop(void* obj, const KxCamData* c, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 < 0 || p1 > 3 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    CamEditCorners k = camEditCornersOf(c);
    KxVECTOR loop[4];
    switch (p1) {
    case 0: memcpy(loop, k.a, sizeof loop); break;
    case 1: loop[0] = k.a[0], loop[1] = k.a[1], loop[2] = k.b[1], loop[3] = k.b[0]; break;
    case 2: loop[0] = k.a[0], loop[1] = k.b[0], loop[2] = k.b[3], loop[3] = k.a[3]; break;
    default: memcpy(loop, k.b, sizeof loop); break;
    }
    int32_t n = 0;
    KxVECTOR* out = KxShapeFaceLoop(obj, loop, 4, &n);
    if (count) *count = out ? n : 0;
    return camEditPtr(out);
}

// ---- selection ----

void camEditSetFace(KxCamData* c, int32_t face, uint8_t w) {
    c->faceWeights[face] = w;
    for (int32_t i = 0; i < 4; i++)
        if (camEditFacePoints[face] & (1u << i)) c->pointWeights[i] = w;
}

int64_t camEditHandle(void* obj, KxCamData* c, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool face = int32_t(reinterpret_cast<intptr_t>(args)) == camEditFaceMarker;
    bool valid = p1 >= 0 && p1 <= 3;
    int32_t i = int32_t(p1);
    uint8_t* weight = valid ? (face ? &c->faceWeights[i] : &c->pointWeights[i]) : nullptr;
    auto store = [&](uint8_t w) {
        if (face)
            camEditSetFace(c, i, w);
        else
            *weight = w;
    };
    switch (method) {
    case KxPRIMM_SELECTHANDLE:
        if (weight) store(uint8_t(p2 & 0xff) ? uint8_t(p2 & 0xff) : 255);
        return camEditPtr(obj);
    case KxPRIMM_UNSELECTHANDLE:
        if (weight) store(0);
        return camEditPtr(obj);
    case KxPRIMM_TOGGLEHANDLE:
        if (weight) store(*weight ? 0 : 255);
        return camEditPtr(obj);
    default: return weight ? *weight : 0;
    }
}

// ---- moving points ----

void camEditApply(void* obj, const KxMATRIX& m) {
    KxTRANSFORM t{};
    t.matrix = m;
    KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, &t);
}

void camEditSettle(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxShapeUpdateWire(obj);
}

void camEditFocus(void* obj, KxCamData* c, double distance) {
    KxCamPrepare(obj, KxCAMA_FocusingDistance);
    KxCamSetFocusingDistance(obj, c, distance);
    KxCamConfirm(obj, KxCAMA_FocusingDistance);
}

// Turns the camera about the pivot (the target for the eye, the eye for the target) so that the moved
// point lies on the new line; without the flag the distance follows too.
void camEditMovePivot(void* obj, KxCamData* c, bool eye, const KxVECTOR& t, const KxVECTOR* upVector,
                      bool keep) {
    KxVECTOR e = KxCamToAbs(obj, c->points[KxCAMP_EYE]), tg = KxCamToAbs(obj, c->points[KxCAMP_TARGET]);
    KxVECTOR moving = eye ? e : tg, pivot = eye ? tg : e;
    KxVECTOR a = KxCamSub(moving, pivot), a1 = KxCamSub(KxCamAdd(moving, t), pivot);
    double r0 = KxCamNorm(&a), r1 = KxCamNorm(&a1);
    KxVECTOR w;
    if (upVector) {
        w = *upVector;
    } else {
        w = KxCamOrt(KxCamToAbsL(obj, KxCamSub(c->points[KxCAMP_UP], c->points[KxCAMP_EYE])), a);
    }
    KxCamNorm(&w);
    KxVECTOR h = KxCamOrt(a, w), h1 = KxCamOrt(a1, w);
    KxCamNorm(&h);
    KxCamNorm(&h1);
    KxMATRIX r1m, r2m;
    KxMxRotate2V(&r1m, &h, &h1, &w);
    KxVECTOR ar = a;
    KxMxFTransformL(&ar, &r1m);
    KxCamNorm(&ar);
    KxVECTOR axis = KxCamCross(ar, w);
    KxCamNorm(&axis);
    KxMxRotate2V(&r2m, &ar, &a1, &axis);
    KxVECTOR s = eye && !keep ? KxCamMul(a1, r1 - r0) : KxVECTOR{0, 0, 0};
    KxMATRIX m, step;
    KxMxTranslate(&m, pivot.x + s.x, pivot.y + s.y, pivot.z + s.z);
    KxMxFConcat(&m, &r2m);
    KxMxFConcat(&m, &r1m);
    KxMxTranslate(&step, -pivot.x, -pivot.y, -pivot.z);
    KxMxFConcat(&m, &step);
    camEditApply(obj, m);
    if (!keep) {
        camEditFocus(obj, c, r1);
        camEditSettle(obj);
    }
}

// Moves the up (index 2) or side handle (index 3) in the plane of the view direction and its offset;
// with roll the camera also turns about the view direction through the eye.
void camEditMoveHandle(void* obj, KxCamData* c, int32_t index, const KxVECTOR& t, bool roll) {
    const KxVECTOR& eo = c->points[KxCAMP_EYE];
    KxVECTOR d = KxCamToAbsL(obj, KxCamSub(c->points[KxCAMP_TARGET], eo));
    KxCamNorm(&d);
    KxVECTOR h = KxCamToAbsL(obj, KxCamSub(c->points[index], eo));
    KxVECTOR n = index == KxCAMP_UP ? KxCamCross(h, d) : KxCamCross(d, h);
    KxCamNorm(&n);
    KxVECTOR moved = KxCamAdd(KxCamToAbs(obj, c->points[index]), KxCamOrt(t, n));
    KxSetAttrs(obj, index == KxCAMP_UP ? KxCAMA_Up : KxCAMA_Side, &moved, KxTAG_END);
    if (!roll) return;
    KxVECTOR from = KxCamOrt(h, d), to = KxCamOrt(KxCamAdd(h, t), d);
    if (KxCamLen(from) < 1e-12 || KxCamLen(to) < 1e-12) return;
    KxVECTOR e = KxCamToAbs(obj, eo);
    KxMATRIX r, m, step;
    KxMxRotate2V(&r, &from, &to, &d);
    KxMxTranslate(&m, e.x, e.y, e.z);
    KxMxFConcat(&m, &r);
    KxMxTranslate(&step, -e.x, -e.y, -e.z);
    KxMxFConcat(&m, &step);
    camEditApply(obj, m);
}

void camEditMove(void* obj, KxCamData* c, int32_t index, const KxVECTOR& t, const KxVECTOR* up, bool flag) {
    if (index <= KxCAMP_TARGET)
        camEditMovePivot(obj, c, index == KxCAMP_EYE, t, up, flag);
    else
        camEditMoveHandle(obj, c, index, t, flag);
}

int64_t camEditSetPoint(void* obj, KxCamData* c, int64_t index, const KxVECTOR* p) {
    if (index < 0 || index > 3 || !p) return 0;
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return 0;
    static const uint32_t tags[4] = {KxCAMA_Position, KxCAMA_Direction, KxCAMA_Up, KxCAMA_Side};
    KxVECTOR now{0, 0, 0};
    KxGetAttrs(obj, tags[index], &now, KxTAG_END);
    KxVECTOR t = KxCamSub(*p, now);
    KxVECTOR up{0, 1, 0};
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    if (parent) KxSendMsgA3(parent, KxPRIMM_POINTTOABSSPACEL, 0, 0, &up);
    camEditMove(obj, c, int32_t(index), t, &up, false);
    return 1;
}

int64_t camEditTranslateSelected(void* obj, KxCamData* c, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* t = static_cast<const KxVECTOR*>(args);
    if (!t) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: translation without a vector");
    if (!std::isfinite(t->x) || !std::isfinite(t->y) || !std::isfinite(t->z))
        KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: translation by a vector that is not finite");
    const uint8_t* w = c->pointWeights;
    auto* up = reinterpret_cast<const KxVECTOR*>(p1);
    if (w[KxCAMP_EYE] && w[KxCAMP_TARGET]) {
        KxMATRIX m;
        KxMxTranslate(&m, t->x, t->y, t->z);
        camEditApply(obj, m);
    } else if (w[KxCAMP_UP]) {
        camEditMoveHandle(obj, c, KxCAMP_UP, *t, p2 != 0);
    } else if (w[KxCAMP_SIDE]) {
        camEditMoveHandle(obj, c, KxCAMP_SIDE, *t, p2 != 0);
    } else if (w[KxCAMP_EYE]) {
        camEditMovePivot(obj, c, true, *t, up, p2 != 0);
    } else if (w[KxCAMP_TARGET]) {
        camEditMovePivot(obj, c, false, *t, up, p2 != 0);
    } else {
        return 1;
    }
    return camEditPtr(obj);
}

// ---- transformation and notices ----

void camEditReport(void* obj, std::initializer_list<uint32_t> tags) {
    uint32_t list[4];
    int32_t n = 0;
    for (uint32_t t : tags)
        list[n++] = t;
    KxShapeReport(obj, list, n);
}

int64_t camEditTransform(KxClass* cl, void* obj, KxCamData* c, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* req = static_cast<KxTRANSFORM*>(args);
    if (!req) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: transform without a request");
    // The primitive answers 0 once its matrix has taken the move; the points then stay as they are.
    if (KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) {
        KxMATRIX m, inv;
        KxMxIdentity(&m);
        KxMxIdentity(&inv);
        if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) KxMxInvert(&inv, &m);
        auto through = [&](KxVECTOR p) {
            KxMxFTransform(&p, &m);
            KxVECTOR q = p;
            if (req->pointRoutine) req->pointRoutine(&q, &req->matrix, &p);
            return q;
        };
        static const uint32_t pointTags[4] = {KxCAMA_Position, KxCAMA_Direction, KxCAMA_Up, KxCAMA_Side};
        if (req->flags & 0x2) {
            for (uint32_t tag : pointTags)
                KxShapePrep(obj, tag);
            for (KxVECTOR& p : c->points) {
                p = through(p);
                KxMxFTransform(&p, &inv);
            }
            for (uint32_t tag : pointTags)
                KxShapeChanged(obj, tag);
        }
        if (req->flags & 0x4) {
            for (int32_t i = 0; i < 4; i++) {
                double w = c->pointWeights[i] / 255.0;
                if (w == 0) continue;
                KxShapePrep(obj, pointTags[i]);
                KxVECTOR old = c->points[i];
                KxMxFTransform(&old, &m);
                KxVECTOR moved = through(c->points[i]);
                KxVECTOR p = KxCamAdd(KxCamMul(old, 1 - w), KxCamMul(moved, w));
                KxMxFTransform(&p, &inv);
                c->points[i] = p;
                KxShapeChanged(obj, pointTags[i]);
            }
            KxShapeUpdateWire(obj);
        }
    }
    camEditReport(obj, {KxCAMA_FocusingDistance, KxCAMA_AspectRatio, KxCAMA_Scale, KxPRIMA_Points});
    return 1;
}

// Accumulation record of a multiple mapping, one per point.
struct CamEditAccum {
    double weight;
    KxVECTOR sum;
    uint8_t rest[104 - 4 * sizeof(double)];
};
static_assert(sizeof(CamEditAccum) == 104, "accumulation records are 104 bytes");

int64_t camEditCommitMultiMap(void* obj, KxCamData* c, KxMsgArgs args) {
    auto* acc = static_cast<const CamEditAccum*>(args);
    auto* saved = reinterpret_cast<const KxVECTOR*>(
        KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_OrigPoints)));
    if (!acc || !saved) return 0;
    for (int32_t i = 0; i < 4; i++) {
        double w = acc[i].weight;
        if (!(w >= DBL_MIN)) continue;
        KxVECTOR target = KxCamMul(acc[i].sum, 1.0 / w);
        if (w < 1) target = KxCamAdd(KxCamMul(KxCamToAbs(obj, saved[i]), 1 - w), KxCamMul(target, w));
        camEditSetPoint(obj, c, i, &target);
    }
    KxSendMsgA3(obj, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
    return 1;
}

int64_t camEditPointsChanged(void* obj) {
    KxSendMsgA3(obj, camEditCacheA, 0, 0, nullptr);
    KxSendMsgA3(obj, camEditCacheB, 0, 0, nullptr);
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    camEditSettle(obj);
    camEditReport(obj, {KxCAMA_Position, KxCAMA_Direction, KxCAMA_Up, KxCAMA_Side});
    return camEditPtr(obj);
}

} // namespace

int64_t KxCamEditMessage(KxClass* cl, void* obj, KxCamData* c, uint32_t method, int64_t p1, int64_t p2,
                         KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_EVALUATE: return camEditEvaluate(obj, c, p1, p2, args);
    case KxPRIMM_GETFACESPACE: return camEditFaceSpace(obj, c, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return camEditEnumHandles(obj, c, args);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: return camEditHandle(obj, c, method, p1, p2, args);
    case KxPRIMM_UNSELECTALLHANDLES:
        memset(c->pointWeights, 0, sizeof c->pointWeights);
        memset(c->faceWeights, 0, sizeof c->faceWeights);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_GETEDITSTRING:
        return KxShapeEditString(obj, (c->flags & KxCAMF_POINTHANDLES) != 0,
                                 (c->flags & KxCAMF_FACEHANDLES) != 0);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return camEditEnumFaces(obj, c, args);
    case KxPRIMM_GETFACEPOINTLOOP: return camEditFaceLoop(obj, c, p1, p2, args);
    case KxPRIMM_SETPOINT: return camEditSetPoint(obj, c, p1, static_cast<const KxVECTOR*>(args));
    case KxPRIMM_SETMORPHINGKEY: {
        if (p1 < 0 || p1 > 3) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (!args) return 0;
        KxVECTOR p = KxCamToAbs(obj, *static_cast<const KxVECTOR*>(args));
        camEditSetPoint(obj, c, p1, &p);
        return 1;
    }
    case KxPRIMM_COMMITMULTIMAPTOABSSPACE: return camEditCommitMultiMap(obj, c, args);
    case KxPRIMM_POINTSCHANGED: return camEditPointsChanged(obj);
    case KxRM_TRANSFORM: return camEditTransform(cl, obj, c, p1, p2, args);
    case KxCAMM_TRANSLATESELECTEDPOINTS: return camEditTranslateSelected(obj, c, p1, p2, args);
    default: *handled = false; return 0;
    }
}
