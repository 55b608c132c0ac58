// Helpers every analytic shape class uses: registration, names, descriptor tables, framing, spaces,
// handles, faces, grids, file fields and the render hand-over.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "kx/kxapp.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

constexpr int32_t shapeTextCount = 2;
void* shapeModule = nullptr; // the library's base address, shared by every icon record

inline int64_t shapePtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void shapeResetTexts(const KxShapeClassInfo& info) {
    for (int32_t i = 0; i < shapeTextCount; i++)
        if (!info.texts[i].text) info.texts[i].text = const_cast<char*>(info.defaultTexts[i]);
}

int32_t shapeAttrInt(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

KxVECTOR shapeThrough(const KxMATRIX* m, KxVECTOR p) {
    KxMxFTransform(&p, m);
    return p;
}

KxVECTOR shapeUnit(KxVECTOR v) {
    TNorm(&v);
    return v;
}

} // namespace

// ---- registration and class messages ----

int32_t KxShapeRegister(KxApp* app, const KxShapeClassInfo& info, KxShapeClassState& st) {
    return KxShapeRegisterUnder(app, info, st, KxCLID_PRIMITIVE);
}

int32_t KxShapeRegisterUnder(KxApp* app, const KxShapeClassInfo& info, KxShapeClassState& st,
                             uint32_t superclass) {
    if (st.cl && KxClassFind(info.clid) == st.cl) return 1;
    if (!KxRegisterPrimitiveClass(app)) return 0;
    for (const KxShapeRegFn* f = info.prerequisites; f && *f; f++)
        if (!(*f)(app)) return 0;
    st.app = app;
    st.icon = nullptr;
    KxAppOpenLocale(app, "kxobj", info.unit, info.texts, shapeTextCount);
    KxClass* cl = KxClassCreate(int32_t(superclass), info.clid, info.dispatcher, info.recordSize, KxRCA_Name,
                                info.unit, KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation,
                                1, KxRCA_Name, info.publicName, KxRCA_DisplayName, info.texts[1].text,
                                KxRCA_Version, info.version, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, info.texts, shapeTextCount);
        shapeResetTexts(info);
        st.app = nullptr;
        KX_FAIL(info.unit, __LINE__, 0, "%s: cannot create class %d with superclass %d", info.unit,
                int32_t(info.clid), int32_t(superclass));
    }
    st.cl = cl;
    return 1;
}

int64_t KxShapeClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            const KxShapeClassInfo& info, KxShapeClassState& st, bool* handled) {
    *handled = false;
    if (obj != cl || cl->hdr.clid != info.clid) return 0;
    switch (method) {
    case KxRCM_CLASSFREE:
        *handled = true;
        KxAppCloseLocale(st.app, info.texts, shapeTextCount);
        shapeResetTexts(info);
        st.icon = nullptr; // the application's objects go with it
        st.cl = nullptr;
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        *handled = true;
        if (st.icon) KxSendMsgA3(st.icon, KxRM_UNREF, 0, 0, nullptr);
        st.icon = nullptr;
        return 1;
    default: return 0;
    }
}

void* KxShapeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args,
                    const KxShapeClassInfo& info, KxShapeClassState& st) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* stem = info.texts[0].text ? info.texts[0].text : info.defaultTexts[0];
    snprintf(name, sizeof name, "%.255s%u", stem, st.counter);
    st.counter++; // also used up when the creation fails
    // A name already among the tags (a subclass's default, or the caller's) is the one the object keeps.
    if (KxTagVal(tags, KxRA_Name, 0))
        return reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    KxTagItem named[] = {{KxRA_Name, 0, shapePtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, shapePtr(tags)},
                         {KxTAG_END, 0, 0}};
    return reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, named));
}

KxTagDescr KxShapePointsRow() {
    return KxTagDescr{"Points",          KxPRIMA_Points,         10, 0x242, 0, 0, KxPRIMA_PointCount,
                      KxPRIMA_PointSize, KxPRIMA_PointsSelection};
}

int64_t KxShapeDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            const KxTagDescr* table, bool* handled) {
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, table, handled);
}

void* KxShapeIcon(const KxShapeClassInfo& info, KxShapeClassState& st) {
    if (st.icon) return st.icon;
    if (!shapeModule) {
        Dl_info dl{};
        if (dladdr(reinterpret_cast<void*>(&KxShapeRegister), &dl)) shapeModule = dl.dli_fbase;
    }
    st.iconData.name = info.iconName;
    st.iconData.instance = &shapeModule;
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &st.iconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    st.icon = icon;
    return icon;
}

// ---- framing and reports ----

void KxShapePrep(void* obj, uint32_t tag) {
    KxTagItem q[] = {{KxTTA_AniTag, 0, int64_t(tag)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
}

void KxShapePrepTyped(void* obj, uint32_t tag, int32_t type) {
    KxTagItem q[] = {{KxTTA_AniTag, 0, int64_t(tag)}, {KxTTA_AniTagType, 0, type}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
}

void KxShapeChanged(void* obj, uint32_t tag) {
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
}

void KxShapeInvalidate(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT0, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT1, 0, 0, nullptr);
}

void KxShapeUpdateWire(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
}

void KxShapeReport(void* obj, const uint32_t* tags, int32_t n) {
    KxTagItem list[16];
    int32_t k = 0;
    for (; k < n && k < 15; k++)
        list[k] = KxTagItem{tags[k], 0, 0};
    list[k] = KxTagItem{KxTAG_END, 0, 0};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

void KxShapeReportOne(void* obj, uint32_t tag, int64_t value) {
    KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

// ---- spaces ----

void KxShapeToAbs(void* obj, KxVECTOR* p) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, p);
}
void KxShapeToObj(void* obj, KxVECTOR* p) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, p);
}
void KxShapeToAbsL(void* obj, KxVECTOR* v) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, v);
}
void KxShapeToObjL(void* obj, KxVECTOR* v) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, v);
}

void KxShapeToSpace(void* obj, int64_t space, KxVECTOR* p) {
    if (space == 0)
        KxShapeToAbs(obj, p);
    else if (space == 2)
        KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, p);
}

double KxShapeClampLength(double length) {
    if (std::isnan(length)) return 1e-8;
    if (std::fabs(length) < 1e-8) return length < 0 ? -1e-8 : 1e-8;
    return length;
}

KxVECTOR KxShapeScaledEdge(void* obj, KxVECTOR e, double length) {
    KxShapeToAbsL(obj, &e);
    VNorm(&e);
    VFMul(&e, KxShapeClampLength(length));
    KxShapeToObjL(obj, &e);
    return e;
}

double KxShapeAbsLength(void* obj, KxVECTOR e) {
    KxShapeToAbsL(obj, &e);
    return VLen(&e);
}

void KxShapeHandleMatrix(void* obj, int64_t code, KxMATRIX* m) {
    KxMxIdentity(m);
    if (code == 0) {
        KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, m);
    } else if (code == 2) {
        KxMATRIX* own = nullptr;
        KxGetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
        if (own) *m = *own;
    }
}

void KxShapeFaceMatrix(void* obj, int64_t code, KxMATRIX* m) {
    if (code != 3) {
        KxShapeHandleMatrix(obj, code, m);
        return;
    }
    KxMxIdentity(m);
    KxMATRIX* texture = nullptr;
    KxGetAttrs(obj, KxPRIMVA_TextureMatrix, &texture, KxTAG_END);
    if (texture) KxMxInvert(m, texture);
}

void KxShapeFaceSpaceMatrix(void* obj, int64_t code, const char* unit, KxMATRIX* m) {
    if (code < 0 || code > 2) {
        KxErrPos(unit, __LINE__);
        Kx_Error("Invalid space");
        KxMxIdentity(m);
        return;
    }
    KxShapeHandleMatrix(obj, code, m);
}

void KxShapeFaceSpaceCorners(const KxMATRIX* m, KxVECTOR a, KxVECTOR b, KxVECTOR c, KxCOORDSYS* cs) {
    a = shapeThrough(m, a);
    b = shapeThrough(m, b);
    c = shapeThrough(m, c);
    KxVECTOR ab, ac;
    VSub(&ab, &a, &b);
    VSub(&ac, &a, &c);
    cs->origin = a;
    cs->yaxis = shapeUnit(ab);
    cs->zaxis = shapeUnit(ac);
    VCross(&cs->xaxis, &cs->yaxis, &cs->zaxis);
    TNorm(&cs->xaxis);
}

void KxShapeFaceSpaceAxes(const KxMATRIX* m, KxVECTOR origin, KxVECTOR x, KxVECTOR y, KxVECTOR z,
                          KxCOORDSYS* cs) {
    KxMxFTransformL(&x, m);
    KxMxFTransformL(&y, m);
    KxMxFTransformL(&z, m);
    cs->origin = shapeThrough(m, origin);
    TNorm(&x);
    KxVECTOR y1, z1, z2;
    VOrtUnit(&y1, &y, &x);
    TNorm(&y1);
    VOrtUnit(&z1, &z, &x);
    VOrtUnit(&z2, &z1, &y1);
    TNorm(&z2);
    cs->xaxis = x;
    cs->yaxis = y1;
    cs->zaxis = z2;
}

// ---- handles ----

bool KxShapeHandleBegin(void* obj, KxMsgArgs args, bool drag, KxShapeHandleWalk* w) {
    auto* tags = static_cast<KxTagItem*>(args);
    w->hook = reinterpret_cast<KxPrimHandleHook>(KxTagVal(tags, KxRA_Hook, 0));
    w->data = KxTagVal(tags, KxRA_HookData, 0);
    w->space = int32_t(KxTagVal(tags, KxPRIMA_PointSpace, 0));
    w->faceIndex = int32_t(KxTagVal(tags, KxPRIMA_FaceIndex, -1));
    bool invisible = KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_WFINVISIBLE)) != 0;
    if (!w->hook || (drag && invisible)) return false;
    KxShapeHandleMatrix(obj, w->space, &w->m);
    return true;
}

bool KxShapeHandleCall(const KxShapeHandleWalk& w, void* obj, KxVECTOR p, int32_t index, int32_t kind) {
    KxVECTOR q = shapeThrough(&w.m, p);
    return w.hook(w.data, obj, &q, index, kind) != 0;
}

bool KxShapeOriginHandle(const KxShapeHandleWalk& w, void* obj) {
    if (KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) != 0) return true;
    if (KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) == 0) return true;
    return KxShapeHandleCall(w, obj, KxVECTOR{0, 0, 0}, 0, KxHANDLE_ORIGIN);
}

namespace {

enum ShapeHandleTarget { shapeNone, shapePoint, shapeFace };

ShapeHandleTarget shapeTarget(const KxShapeSelection& s, int64_t index, int64_t kind) {
    // A class without faces does not look at the kind when every kind names a point.
    if (kind == KxHANDLE_FACE && (s.faceCount > 0 || !s.anyPointKind))
        return index >= 0 && index < s.faceCount ? shapeFace : shapeNone;
    if (kind != KxHANDLE_POINT && !s.anyPointKind) return shapeNone;
    return index >= 0 && index < s.pointCount ? shapePoint : shapeNone;
}

bool shapeOnFace(const KxShapeSelection& s, int32_t f, int32_t i) {
    return !s.faceMembers || (s.faceMembers[f] >> i) & 1;
}

// Writes a face's weight to its byte and its points' bytes.
void shapeSetFace(const KxShapeSelection& s, int32_t f, uint8_t w) {
    if (s.faces) s.faces[f] = w;
    for (int32_t i = 0; i < s.pointCount; i++)
        if (shapeOnFace(s, f, i)) s.points[i] = w;
}

// A face's own byte, or the integer mean of its points' bytes.
int32_t shapeFaceWeight(const KxShapeSelection& s, int32_t f) {
    if (s.faces) return s.faces[f];
    int32_t sum = 0, n = 0;
    for (int32_t i = 0; i < s.pointCount; i++)
        if (shapeOnFace(s, f, i)) sum += s.points[i], n++;
    return n ? sum / n : 0;
}

} // namespace

int64_t KxShapeHandleMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             const KxShapeSelection& s, bool* handled) {
    *handled = true;
    int64_t kind = int32_t(reinterpret_cast<intptr_t>(args));
    ShapeHandleTarget t = shapeTarget(s, p1, kind);
    int32_t i = int32_t(p1);
    switch (method) {
    case KxPRIMM_SELECTHANDLE: {
        uint8_t w = uint8_t(p2 & 0xff);
        if (!w) w = 255;
        if (t == shapePoint) s.points[i] = w;
        if (t == shapeFace) shapeSetFace(s, i, w);
        return shapePtr(obj);
    }
    case KxPRIMM_UNSELECTHANDLE:
        if (t == shapePoint) s.points[i] = 0;
        if (t == shapeFace) shapeSetFace(s, i, 0);
        return shapePtr(obj);
    case KxPRIMM_TOGGLEHANDLE:
        if (t == shapePoint) s.points[i] = s.points[i] ? 0 : 255;
        if (t == shapeFace) shapeSetFace(s, i, shapeFaceWeight(s, i) ? 0 : 255);
        return shapePtr(obj);
    case KxPRIMM_HANDLESELECTED:
        if (t == shapePoint) return s.points[i];
        if (t == shapeFace) return shapeFaceWeight(s, i);
        return 0;
    case KxPRIMM_UNSELECTALLHANDLES:
        memset(s.points, 0, size_t(s.pointCount));
        if (s.faces) memset(s.faces, 0, size_t(s.faceCount));
        return shapePtr(obj);
    default: *handled = false; return 0;
    }
}

// ---- faces ----

bool KxShapeFaceBegin(void* obj, KxMsgArgs args, bool checkInvisible, KxShapeFaceWalk* w) {
    if (checkInvisible && KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_WFINVISIBLE)) != 0)
        return false;
    auto* tags = static_cast<KxTagItem*>(args);
    w->hook = reinterpret_cast<KxShapeFaceHook>(KxTagVal(tags, KxRA_Hook, 0));
    w->data = KxTagVal(tags, KxRA_HookData, 0);
    if (!w->hook) return false;
    KxShapeFaceMatrix(obj, int32_t(KxTagVal(tags, KxPRIMA_PointSpace, 0)), &w->m);
    return true;
}

bool KxShapeFaceCall(const KxShapeFaceWalk& w, void* obj, const KxVECTOR* corners, int32_t n, int32_t face) {
    KxVECTOR c[64];
    if (n < 0 || n > 64) KX_FAIL("kxshape", __LINE__, false, "kxshape: face %d has %d corners", face, n);
    for (int32_t i = 0; i < n; i++)
        c[i] = shapeThrough(&w.m, corners[i]);
    KxShapePolygon polygon{n, c};
    return w.hook(w.data, obj, &polygon, face, KxHANDLE_FACE) != 0;
}

KxVECTOR* KxShapeFaceLoop(void* obj, const KxVECTOR* corners, int32_t n, int32_t* count) {
    auto* loop = static_cast<KxVECTOR*>(KxAllocMem(sizeof(KxVECTOR) * uint64_t(n + 1), 0));
    if (!loop) return nullptr;
    KxMATRIX m;
    KxShapeHandleMatrix(obj, 0, &m);
    for (int32_t i = 0; i < n; i++)
        loop[i] = shapeThrough(&m, corners[i]);
    loop[n] = loop[0];
    if (count) *count = n + 1;
    return loop;
}

// ---- grids ----

int64_t KxShapeGridLine(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                        KxShapeDistribution u, KxShapeDistribution v, const void* ctx) {
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t nU = int32_t(KxTagVal(tags, KxPRIMA_EvalTotalU, 0));
    int32_t nV = int32_t(KxTagVal(tags, KxPRIMA_EvalTotalV, 0));
    int32_t iU = int32_t(KxTagVal(tags, KxPRIMA_IndexU, 0));
    int32_t iV = int32_t(KxTagVal(tags, KxPRIMA_IndexV, 0));
    int64_t space = int32_t(KxTagVal(tags, KxPRIMA_EvalSpace, 0));
    auto* pairs = method == KxPRIMM_TANGENTSLINE
                      ? nullptr
                      : reinterpret_cast<double*>(KxTagVal(tags, KxPRIMA_EvalUVs, 0));
    auto* out = reinterpret_cast<KxVECTOR*>(p2);
    if (!out) KX_FAIL("kxshape", __LINE__, 0, "kxshape: no array for grid line %d", p1 ? iV : iU);
    bool row = p1 != 0;
    int32_t count = row ? nU : nV;
    uint32_t each = method == KxPRIMM_EVALUATELINE  ? KxPRIMM_EVALUATE
                    : method == KxPRIMM_NORMALSLINE ? KxPRIMM_NORMALS
                                                    : KxPRIMM_TANGENTS;
    int32_t stride = method == KxPRIMM_EVALUATELINE ? 1 : 4;
    double fixed = row ? v(iV, nV, ctx) : u(iU, nU, ctx);
    for (int32_t i = 0; i < count; i++) {
        double uv[3] = {row ? u(i, nU, ctx) : fixed, row ? fixed : v(i, nV, ctx), 0};
        KxSendMsgA3(obj, each, space, shapePtr(uv), &out[int64_t(i) * stride]);
        if (pairs) {
            pairs[2 * i] = uv[0];
            pairs[2 * i + 1] = uv[1];
        }
    }
    return shapePtr(obj);
}

void KxShapeBox(const KxVECTOR* pts, int32_t n, double* out) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int32_t i = 0; i < n; i++) {
        const double c[3] = {pts[i].x, pts[i].y, pts[i].z};
        for (int32_t k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], c[k]);
            hi[k] = std::fmax(hi[k], c[k]);
        }
    }
    for (int32_t k = 0; k < 3; k++) {
        if (n <= 0) lo[k] = hi[k] = 0;
        if (hi[k] - lo[k] < 1e-4) hi[k] = lo[k] + 1e-4;
        out[2 * k] = lo[k];
        out[2 * k + 1] = hi[k];
    }
}

// ---- points, transformation, notifications ----

int64_t KxShapeTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, KxVECTOR* pts,
                         const uint8_t* sel, int32_t n, const uint32_t* tags, int32_t nTags) {
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) return 0;
    auto* req = static_cast<KxTRANSFORM*>(args);
    if (!req) return 1;
    KxMATRIX m, inv;
    bool convert = KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) != 0;
    if (convert) KxMxInvert(&inv, &m);
    auto apply = [&](KxVECTOR p) {
        KxVECTOR q = p;
        if (req->pointRoutine) req->pointRoutine(&q, &req->matrix, &p);
        return q;
    };
    if (req->flags & 0x2) {
        KxShapePrep(obj, KxPRIMA_Points);
        for (int32_t i = 0; i < n; i++) {
            KxVECTOR p = pts[i];
            if (convert) KxMxFTransform(&p, &m);
            p = apply(p);
            if (convert) KxMxFTransform(&p, &inv);
            pts[i] = p;
        }
        KxShapeChanged(obj, KxPRIMA_Points);
    }
    if (req->flags & 0x4) {
        KxShapePrep(obj, KxPRIMA_Points);
        for (int32_t i = 0; i < n; i++) {
            if (!sel || !sel[i]) continue;
            KxVECTOR p = pts[i];
            if (convert) KxMxFTransform(&p, &m);
            KxVECTOR q = apply(p);
            VInterpolate(&p, sel[i] / 255.0, &p, &q);
            if (convert) KxMxFTransform(&p, &inv);
            pts[i] = p;
        }
        KxShapeChanged(obj, KxPRIMA_Points);
        KxShapeUpdateWire(obj);
    }
    KxShapeReport(obj, tags, nTags);
    return 1;
}

int64_t KxShapeSetPoint(void* obj, int64_t p1, KxMsgArgs args, KxVECTOR* pts, int32_t n) {
    if (p1 < 0 || p1 >= n || !args) return 0;
    KxShapePrep(obj, KxPRIMA_Points);
    KxVECTOR p = *static_cast<KxVECTOR*>(args);
    KxShapeToObj(obj, &p);
    pts[p1] = p;
    KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeUpdateWire(obj);
    KxShapeInvalidate(obj);
    return 1;
}

int64_t KxShapePointsChanged(void* obj, const uint32_t* tags, int32_t n) {
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    KxShapeReport(obj, tags, n);
    return shapePtr(obj);
}

int64_t KxShapeCallUpdate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args,
                          const uint32_t* tags, int32_t n) {
    if (!KxInheritA3(cl, obj, KxTTM_CALLUPDATE, p1, p2, args)) return 0;
    auto* target = reinterpret_cast<void*>(p1);
    if (uint32_t(reinterpret_cast<intptr_t>(args)) != KxPRIMA_Matrix || !target) return 1;
    for (int32_t i = 0; i < n; i++)
        KxSendMsgA3(target, KxRM_UPDATE, shapePtr(obj), p2, KxArgWord(tags[i]));
    return 1;
}

int64_t KxShapeAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, int32_t size,
                      const char* unit) {
    void* source = args;
    // The record is copied byte for byte: only an object of this class (or a subclass) has one.
    if (!source || !KxObjectIsOfKind(source, cl->hdr.clid))
        KX_FAIL(unit, __LINE__, 0, "%s: cannot assign from an object of class %d to class %d", unit,
                source ? int32_t(static_cast<KxObjectHeader*>(source)->clid) : -1, int32_t(cl->hdr.clid));
    if (source != obj) memcpy(KxInstData(cl, obj), KxInstData(cl, source), size_t(size));
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

int64_t KxShapeCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (copy) KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return shapePtr(copy);
}

int64_t KxShapeEditString(void* obj, bool points, bool faces) {
    if (!KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr)) return 0;
    if (points && faces) return shapePtr("FacePoint");
    if (points) return shapePtr("Point");
    if (faces) return shapePtr("Face");
    return 0;
}

// ---- file fields ----

void* KxShapeFile(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
}

bool KxShapeReadPoints(void* file, KxVECTOR* pts, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (!KxVectorRead(&pts[i], file)) return false;
    return true;
}

bool KxShapeWritePoints(void* file, const KxVECTOR* pts, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (!KxVectorWrite(&pts[i], file)) return false;
    return true;
}

bool KxShapeReadByte(void* file, uint8_t* v) {
    return KxSendMsgA3(file, KxFM_READBYTE, 0, 0, v) != 0;
}
bool KxShapeWriteByte(void* file, uint8_t v) {
    return KxSendMsgA3(file, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)) != 0;
}
bool KxShapeReadFloat(void* file, double* v) {
    return KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, v) != 0;
}
bool KxShapeWriteFloat(void* file, double v) {
    return KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
bool KxShapeReadLong(void* file, int32_t* v) {
    return KxSendMsgA3(file, KxFM_READLONG, 0, 0, v) != 0;
}
bool KxShapeWriteLong(void* file, int32_t v) {
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}

// ---- render hand-over ----

void* KxShapeEngine(int64_t p1) {
    return reinterpret_cast<void*>(KxTagVal(reinterpret_cast<KxTagItem*>(p1), KxPRIMA_RenderEngine, 0));
}

int32_t KxShapeVolume(void* obj, uint32_t method) {
    if (method != KxPRIMM_BEGINRENDERGEOMETRY) return 0;
    return (uint32_t(shapeAttrInt(obj, KxPRIMA_Flags)) & KxPRIMF_NOVOLUMEWRAP) ? 0 : 1;
}
