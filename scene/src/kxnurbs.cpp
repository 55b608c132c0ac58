// kxnurbs: the NURBS curve: weighted control points, a knot vector, an order and an open or closed form,
// used over the sub-interval [min, max] of its parameter range.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxraytr.h"
#include "kx/kxsupp.h"
#include "kx/kxttagids.h"
#include "kxnurbsint.h"
#include "kxshapeint.h"

namespace {

// Older files kept the draw-knots setting under this id.
constexpr uint32_t nurbsOldDrawKnots = 1224874319;

const char* const nurbsDefaultTexts[2] = {"nurbs", "Nurbs Curve"};
KxStringEntry nurbsTexts[2] = {{"DefaultName", const_cast<char*>("nurbs"), 0},
                               {"ClassName", const_cast<char*>("Nurbs Curve"), 0}};

const KxTagDescr nurbsTable[] = {
    {"Points", KxPRIMA_Points, 11, 578, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize, KxPRIMA_PointsSelection},
    {"NurbsPoints", KxNUA_Points, 11, 576, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize,
     KxPRIMA_PointsSelection},
    {"Diameter 1", KxNUA_Diameter1, 2, 2, 0, 0, 0, 0, 0},
    {"Diameter 2", KxNUA_Diameter2, 2, 2, 0, 0, 0, 0, 0},
    {"Min", KxNUA_Min, 2, 2, 0, 0, 0, 0, 0},
    {"Max", KxNUA_Max, 2, 2, 0, 0, 0, 0, 0},
    {"Rendering Quality", KxNUA_ScanLineQuality, 1, 2, 0, 0, 0, 0, 0},
    {"Max. Displacement", KxNUA_MaxDisplacement, 2, 2, 0, 0, 0, 0, 0},
    {"DrawKnots", KxNUA_DrawKnots, 17, 2, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t nurbsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn nurbsPrerequisites[] = {KxRegisterFrParticleCurveClass, KxRegisterCNuCurveClass, nullptr};
const KxShapeClassInfo nurbsInfo = {
    KxCLID_NURBS,      "kxnurbs",  "nurbs",           KxNURBS_CLASSVERSION, int32_t(sizeof(KxNurbsData)),
    nurbsDispatcher,   nurbsTexts, nurbsDefaultTexts, nurbsTable,           "kxobj/clnurbs",
    nurbsPrerequisites};
KxShapeClassState nurbsState;

inline KxNurbsData* nurbsOf(KxClass* cl, void* obj) {
    return static_cast<KxNurbsData*>(KxInstData(cl, obj));
}
inline int64_t nurbsPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline uint8_t nurbsSetBit(uint8_t flags, uint8_t bit, bool on) {
    return on ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
}

// Reallocates an array of n elements of size s, keeping what fits; frees it for n = 0. False when
// memory runs out (the old array is then kept).
bool nurbsRealloc(void** block, int32_t oldN, int32_t n, size_t s) {
    if (n <= 0) {
        KxFreeMem(*block);
        *block = nullptr;
        return true;
    }
    void* fresh = *block ? KxReAllocMem(*block, uint64_t(oldN) * s, uint64_t(n) * s, KxMEMF_CLEAR)
                         : KxAllocMem(uint64_t(n) * s, KxMEMF_CLEAR);
    if (!fresh) return false;
    *block = fresh;
    return true;
}

// Resize to n points of order k, open or closed. False when an array is missing afterwards.
bool nurbsResizeImpl(KxNurbsData* d, int32_t n, int32_t k, bool closed) {
    KxFreeMem(d->selection);
    d->selection = nullptr;
    d->selectedHandle = -1;
    int32_t c = KxNurbsKnotCount(n, k, closed);
    bool hadKnots = d->knots != nullptr;
    if (!nurbsRealloc(reinterpret_cast<void**>(&d->knots), d->knotCount, c, sizeof(double))) {
        KxFreeMem(d->knots);
        d->knots = nullptr;
    } else if (!hadKnots && d->knots) {
        d->knots[0] = 0.0;
    }
    int32_t oldCount = d->count;
    if (!nurbsRealloc(reinterpret_cast<void**>(&d->points), oldCount, n, sizeof(KxVECTOR4))) {
        KxFreeMem(d->points);
        d->points = nullptr;
    }
    if (!nurbsRealloc(reinterpret_cast<void**>(&d->work), oldCount, n, sizeof(KxVECTOR4))) {
        KxFreeMem(d->work);
        d->work = nullptr;
    }
    d->count = d->points ? n : 0;
    d->knotCount = d->knots ? c : 0;
    d->order = uint8_t(k);
    d->flags = nurbsSetBit(d->flags, KxNURBSF_CLOSED, closed);
    return n == 0 || (d->points && d->knots && d->work);
}

void nurbsAnimated(void* obj, double* field, double value, uint32_t tag) {
    KxShapePrepTyped(obj, tag, 2);
    *field = value;
    KxShapeChanged(obj, tag);
}

char* nurbsChannelCopy(const char* name) {
    if (!name) return nullptr;
    size_t n = strnlen(name, 255);
    char* s = KxStrAlloc(n + 1);
    if (!s) return nullptr;
    memcpy(s, name, n);
    s[n] = 0;
    return s;
}

// ---- creation and attributes ----

struct NurbsAsk {
    int32_t count;
    int32_t wantedOrder;
    int32_t rule;
    bool closed;
    bool ruleGiven = false;
    const double* knots = nullptr;
    const KxVECTOR4* points = nullptr;
    const KxVECTOR* points3 = nullptr;
    bool changed = false;
    bool geometry = false;
};

double nurbsTagDouble(const KxTagItem* item) {
    auto* v = reinterpret_cast<const double*>(item->value);
    return v ? *v : 0.0;
}

// One tag of SET; false when the class does not know it.
bool nurbsSetTag(void* obj, KxNurbsData* d, NurbsAsk& ask, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxNUA_Count: ask.count = int32_t(v) < 0 ? 0 : int32_t(v); return true;
    case KxNUA_Order:
        ask.wantedOrder = int32_t(v) < 2 ? 2 : int32_t(v);
        d->requestedOrder = uint8_t(std::min<int32_t>(ask.wantedOrder, 255));
        return true;
    case KxNUA_Knots: ask.knots = reinterpret_cast<const double*>(v); return true;
    case KxNUA_Points: ask.points = reinterpret_cast<const KxVECTOR4*>(v); return true;
    case KxNUA_Points3: ask.points3 = reinterpret_cast<const KxVECTOR*>(v); return true;
    case KxNUA_Closed: ask.closed = v != 0; return true;
    case KxNUA_Parametrization:
        ask.rule = int32_t(v);
        ask.ruleGiven = true;
        return true;
    case KxNUA_InParentsParamSpace:
        d->flags = nurbsSetBit(d->flags, KxNURBSF_PARENTPARAM, v != 0);
        ask.changed = true;
        return true;
    case KxNUA_DefaultTool:
        d->defaultTool = uint8_t(v);
        ask.changed = true;
        return true;
    case KxNUA_Diameter1: nurbsAnimated(obj, &d->diameter1, nurbsTagDouble(item), item->tag); return true;
    case KxNUA_Diameter2: nurbsAnimated(obj, &d->diameter2, nurbsTagDouble(item), item->tag); return true;
    case KxNUA_MaxDisplacement:
        nurbsAnimated(obj, &d->maxDisplacement, nurbsTagDouble(item), item->tag);
        return true;
    case KxNUA_Ends:
        d->flags = nurbsSetBit(d->flags, KxNURBSF_FREEENDS, v == 0);
        ask.changed = ask.geometry = true;
        return true;
    case KxNUA_ScanLineQuality:
        d->scanLineQuality = uint8_t(v > 255 ? 255 : v);
        ask.changed = true;
        return true;
    case KxNUA_Min: {
        double m = nurbsTagDouble(item);
        if (m < 0) m = 0;
        if (m >= d->max - 1e-8) m = d->max - 1e-8;
        nurbsAnimated(obj, &d->min, m, item->tag);
        ask.changed = ask.geometry = true;
        return true;
    }
    case KxNUA_Max: {
        double m = nurbsTagDouble(item);
        if (m > 1) m = 1;
        if (m < d->min + 1e-8) m = d->min + 1e-8;
        nurbsAnimated(obj, &d->max, m, item->tag);
        ask.changed = ask.geometry = true;
        return true;
    }
    case KxNUA_DiameterChannel: {
        const char* name = reinterpret_cast<const char*>(v);
        char* copy = nurbsChannelCopy(name);
        if (name && !copy) return true;
        KxStrFree(d->diameterChannel);
        d->diameterChannel = copy;
        return true;
    }
    case KxNUA_RenderRaytrace: d->flags = nurbsSetBit(d->flags, KxNURBSF_RAYTRACE, v != 0); return true;
    case KxNUA_RenderScanline: d->flags = nurbsSetBit(d->flags, KxNURBSF_SCANLINE, v != 0); return true;
    case KxNUA_RenderPostProc: d->flags = nurbsSetBit(d->flags, KxNURBSF_POSTPROC, v != 0); return true;
    case KxNUA_DrawKnots:
    case nurbsOldDrawKnots: d->flags = nurbsSetBit(d->flags, KxNURBSF_DRAWKNOTS, v != 0); return true;
    default: return false;
    }
}

// Applies what the tags collected: resize, points, knots, rule; reports as a SET does.
void nurbsApply(void* obj, KxNurbsData* d, NurbsAsk& ask, KxTagItem* tags, bool creating) {
    bool closed = KxNurbsClosed(d);
    int32_t h = std::max(2, std::min(ask.count, ask.wantedOrder));
    if (h > 255) h = 255;
    bool closedChanged = ask.closed != closed;
    if (ask.count != d->count || h != d->order || closedChanged) {
        if (!nurbsResizeImpl(d, ask.count, h, ask.closed)) {
            KxErrPos("kxnurbs", __LINE__);
            Kx_Error("kxnurbs: no memory for %d control points", ask.count);
        }
        ask.changed = ask.geometry = true;
    }
    if (ask.points3 && d->points) {
        for (int32_t i = 0; i < d->count; i++)
            d->points[i] = KxVECTOR4{ask.points3[i].x, ask.points3[i].y, ask.points3[i].z, 1.0};
        ask.changed = ask.geometry = true;
    }
    if (ask.points && d->points) {
        memcpy(d->points, ask.points, size_t(d->count) * sizeof(KxVECTOR4));
        ask.changed = ask.geometry = true;
    }
    if (ask.knots && d->knots) {
        memcpy(d->knots, ask.knots, size_t(d->knotCount) * sizeof(double));
        d->parametrization = 4;
        // Given knots make the rule custom unless the same call names a rule.
        if (!ask.ruleGiven) ask.rule = 4;
        ask.changed = ask.geometry = true;
    } else {
        KxNurbsRebuildKnots(d);
    }
    if (ask.rule != d->parametrization) {
        d->parametrization = uint8_t(ask.rule);
        if (d->count > 1) KxNurbsRebuildKnots(d);
        ask.geometry = true;
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, tags);
    } else {
        if (closedChanged) KxNurbsRebuildKnots(d);
        if (ask.changed) KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, tags);
    }
    if (!creating && ask.geometry) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
}

NurbsAsk nurbsAskFrom(const KxNurbsData* d) {
    NurbsAsk ask;
    ask.count = d->count;
    ask.wantedOrder = std::max<int32_t>(d->requestedOrder, d->order);
    ask.rule = d->parametrization;
    ask.closed = KxNurbsClosed(d);
    return ask;
}

int64_t nurbsCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* stem = nurbsTexts[0].text ? nurbsTexts[0].text : nurbsDefaultTexts[0];
    snprintf(name, sizeof name, "%.255s%u", stem, nurbsState.counter);
    nurbsState.counter++;
    KxTagItem named[] = {{KxRA_Name, 0, nurbsPtr(name)},
                         {KxPRIMA_RtInvisible, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, nurbsPtr(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, 0, p2, named));
    if (!created) return 0;
    KxNurbsData* d = nurbsOf(cl, created);
    d->diameter1 = d->diameter2 = 0.002;
    d->max = 1.0;
    d->min = 0.0;
    d->scanLineQuality = 24;
    d->flags = KxNURBSF_RAYTRACE;
    d->order = 2;
    d->selectedHandle = -1;
    NurbsAsk ask = nurbsAskFrom(d);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        nurbsSetTag(created, d, ask, item);
    nurbsApply(created, d, ask, tags, true);
    return nurbsPtr(created);
}

int64_t nurbsSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxNurbsData* d = nurbsOf(cl, obj);
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    NurbsAsk ask = nurbsAskFrom(d);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (nurbsSetTag(obj, d, ask, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = nurbsPtr(item);
    }
    nurbsApply(obj, d, ask, tags, false);
    return result;
}

// The default object space: a closed curve is centred on its mean point, an open one starts at its
// first point and looks along the curve.
void nurbsDefaultSpace(const KxNurbsData* d, KxCOORDSYS* cs) {
    *cs = KxCOORDSYS{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (!d->points || d->count <= 0) return;
    const KxVECTOR4* p = d->points;
    if (KxNurbsClosed(d)) {
        KxVECTOR c{0, 0, 0};
        for (int32_t i = 0; i < d->count; i++) {
            c.x += p[i].x;
            c.y += p[i].y;
            c.z += p[i].z;
        }
        cs->origin = KxVECTOR{c.x / d->count, c.y / d->count, c.z / d->count};
        return;
    }
    cs->origin = KxVECTOR{p[0].x, p[0].y, p[0].z};
    int32_t j = d->count - 1;
    for (int32_t i = 1; i < d->count; i++) {
        KxVECTOR e{p[i].x - p[0].x, p[i].y - p[0].y, p[i].z - p[0].z};
        if (std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z) > 1e-8) {
            j = i;
            break;
        }
    }
    KxVECTOR z{p[j].x - p[0].x, p[j].y - p[0].y, p[j].z - p[0].z};
    if (VNorm(&z) == 0) z = KxVECTOR{0, 0, 1};
    cs->zaxis = z;
    VGetPerpVect(&cs->zaxis, &cs->xaxis, &cs->yaxis);
}

int64_t nurbsGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxNurbsData* d = nurbsOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxNUA_Count:
        case KxPRIMA_CountU:
        case KxPRIMA_PointCount:
        case KxPRIMA_ComplexityU: KxShapePutInt(item, d->count); break;
        case KxNUA_Order: KxShapePutInt(item, d->order); break;
        case KxNUA_Knots:
            if (a) *static_cast<double**>(a) = d->knots;
            break;
        case KxNUA_Points:
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR4**>(a) = d->points;
            break;
        case KxNUA_KnotCount: KxShapePutInt(item, d->knotCount); break;
        case KxNUA_Points3:
            if (a && d->points)
                for (int32_t i = 0; i < d->count; i++)
                    static_cast<KxVECTOR*>(a)[i] = KxVECTOR{d->points[i].x, d->points[i].y, d->points[i].z};
            break;
        case KxNUA_Closed: KxShapePutInt(item, d->flags & KxNURBSF_CLOSED ? 1 : 0); break;
        case KxNUA_InParentsParamSpace: KxShapePutInt(item, d->flags & KxNURBSF_PARENTPARAM ? 1 : 0); break;
        case KxNUA_DefaultTool: KxShapePutInt(item, d->defaultTool); break;
        case KxNUA_Parametrization: KxShapePutInt(item, d->parametrization); break;
        case KxNUA_Diameter1: KxShapePutDouble(item, d->diameter1); break;
        case KxNUA_Diameter2: KxShapePutDouble(item, d->diameter2); break;
        case KxNUA_Ends: KxShapePutInt(item, d->flags & KxNURBSF_FREEENDS ? 0 : 1); break;
        case KxNUA_ScanLineQuality: KxShapePutInt(item, d->scanLineQuality); break;
        case KxNUA_Min: KxShapePutDouble(item, d->min); break;
        case KxNUA_Max: KxShapePutDouble(item, d->max); break;
        case KxNUA_DiameterChannel:
            if (a) *static_cast<char**>(a) = d->diameterChannel;
            break;
        case KxNUA_RenderRaytrace: KxShapePutInt(item, d->flags & KxNURBSF_RAYTRACE ? 1 : 0); break;
        case KxNUA_RenderScanline: KxShapePutInt(item, d->flags & KxNURBSF_SCANLINE ? 1 : 0); break;
        case KxNUA_MaxDisplacement: KxShapePutDouble(item, d->maxDisplacement); break;
        case KxNUA_RenderPostProc: KxShapePutInt(item, d->flags & KxNURBSF_POSTPROC ? 1 : 0); break;
        case KxNUA_DrawKnots:
        case nurbsOldDrawKnots: KxShapePutInt(item, d->flags & KxNURBSF_DRAWKNOTS ? 1 : 0); break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(nurbsInfo, nurbsState);
            break;
        case KxPRIMA_ClosedU:
            KxShapePutInt(item, KxNurbsClosed(d) && d->min == 0.0 && d->max == 1.0 ? 1 : 0);
            break;
        case KxPRIMA_ClosedV:
        case KxPRIMA_VolumeDefined: KxShapePutInt(item, 0); break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->selectedHandle == -1 ? d->selection : nullptr;
            break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_CountV:
        case KxPRIMA_ComplexityV:
        case KxPRIMA_WireCurveEvaluation: KxShapePutInt(item, 1); break;
        case KxPRIMA_DegreeU: KxShapePutInt(item, d->order < 3 ? 1 : d->order - 1); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR4))); break;
        case KxPRIMA_PointType: KxShapePutInt(item, 11); break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) nurbsDefaultSpace(d, static_cast<KxCOORDSYS*>(a));
            break;
        case KxPRIMA_Mass:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) {
                KxShapePutDouble(item, 0.0);
                result = nurbsPtr(item);
            }
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = nurbsPtr(item);
            break;
        }
    }
    return result;
}

// ---- lifetime ----

template <class T> T* nurbsDup(const T* src, int32_t n) {
    if (!src || n <= 0) return nullptr;
    auto* out = static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), 0));
    if (out) memcpy(out, src, size_t(n) * sizeof(T));
    return out;
}

int64_t nurbsDelete(KxClass* cl, void* obj, KxMsgArgs args) {
    KxNurbsData* d = nurbsOf(cl, obj);
    KxNurbsFreeArrays(d);
    KxStrFree(d->diameterChannel);
    d->diameterChannel = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, 0, 0, args);
}

int64_t nurbsCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxNurbsData* s = nurbsOf(cl, obj);
    KxNurbsData* c = nurbsOf(cl, copy);
    // The copy starts as a byte copy: nothing of it may be freed until it owns its arrays.
    c->points = nurbsDup(s->points, s->count);
    c->knots = nurbsDup(s->knots, s->knotCount);
    c->work = nurbsDup(s->work, s->count);
    c->selection = nurbsDup(s->selection, s->count);
    c->diameterChannel = s->diameterChannel ? KxStrDup(s->diameterChannel) : nullptr;
    bool failed = (s->points && !c->points) || (s->knots && !c->knots) || (s->work && !c->work) ||
                  (s->selection && !c->selection) || (s->diameterChannel && !c->diameterChannel);
    if (failed) {
        KxObjectDelete(copy);
        KX_FAIL("kxnurbs", __LINE__, 0, "kxnurbs: no memory to copy curve '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    }
    return nurbsPtr(copy);
}

int64_t nurbsAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = args;
    KxNurbsData* s = source ? KxNurbsDataOf(source) : nullptr;
    if (!s)
        KX_FAIL("kxnurbs", __LINE__, 0, "kxnurbs: cannot assign from an object of class %d to a curve",
                source ? int32_t(static_cast<KxObjectHeader*>(source)->clid) : -1);
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    if (source == obj) return 1;
    KxNurbsData* d = nurbsOf(cl, obj);
    if (s->count != d->count || s->order != d->order || KxNurbsClosed(s) != KxNurbsClosed(d)) {
        if (!nurbsResizeImpl(d, s->count, s->order, KxNurbsClosed(s))) return 0;
    }
    d->flags = s->flags;
    if (s->points && d->points) memcpy(d->points, s->points, size_t(d->count) * sizeof(KxVECTOR4));
    if (s->knots && d->knots)
        memcpy(d->knots, s->knots, size_t(std::min(d->knotCount, s->knotCount)) * sizeof(double));
    if (s->work && d->work) memcpy(d->work, s->work, size_t(d->count) * sizeof(KxVECTOR4));
    if (s->selection && d->count > 0) {
        if (!d->selection) d->selection = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->count), KxMEMF_CLEAR));
        if (d->selection) memcpy(d->selection, s->selection, size_t(d->count));
    }
    KxShapeUpdateWire(obj);
    KxShapeInvalidate(obj);
    KxShapeReportOne(obj, 18, 0);
    return 1;
}

// ---- messages ----

// Collection callback of KxPRIMM_REPARAM: first pass collects (value, size), second replaces the values.
int64_t nurbsCollect(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* rec = static_cast<KxNurbsCollection*>(args);
    if (!rec) return 0;
    if (rec->pass == 0) {
        auto* n = static_cast<KxNurbsCollectNode*>(KxAllocMem(sizeof(KxNurbsCollectNode), KxMEMF_CLEAR));
        if (!n) return 0;
        n->value = p1;
        n->size = int32_t(p2);
        KxAddTail(&rec->list, &n->node);
        return 1;
    }
    void* cursor = nullptr;
    KxListSeek(&rec->list, &cursor, KxSEEK_FIRST, rec->index);
    auto* n = static_cast<KxNurbsCollectNode*>(cursor);
    if (n && n->node.succ) n->value = p1;
    rec->index++;
    return 1;
}

int64_t nurbsEnumChannels(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxNurbsData* d = nurbsOf(cl, obj);
    if (d->diameterChannel && p1) {
        int64_t r =
            KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), nurbsPtr(d->diameterChannel), 2, args);
        if (r != 1) return r;
    }
    return KxInheritA3(cl, obj, KxPRIMM_ENUMCHANNELS, p1, p2, args);
}

int64_t nurbsRenameChannel(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxNurbsData* d = nurbsOf(cl, obj);
    auto* from = reinterpret_cast<const char*>(p1);
    auto* to = static_cast<const char*>(args);
    if (d->diameterChannel && from && to && strcmp(d->diameterChannel, from) == 0) {
        char* copy = nurbsChannelCopy(to);
        if (!copy) return 0;
        KxStrFree(d->diameterChannel);
        d->diameterChannel = copy;
    }
    return KxInheritA3(cl, obj, KxPRIMM_RENAMECHANNELREF, p1, 0, args);
}

int64_t nurbsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, nurbsInfo, nurbsState, &handled);
    if (handled) return r;
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, nurbsTable, &handled);
    if (handled) return r;
    r = KxNurbsEvalMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxNurbsPointMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxNurbsKnotMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxNurbsEditMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxNurbsShapeMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_CREATE: return nurbsCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return nurbsDelete(cl, obj, args);
    case KxRM_SET: return nurbsSet(cl, obj, args);
    case KxRM_GET: return nurbsGet(cl, obj, args);
    case KxRM_READ: return KxNurbsRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return KxNurbsWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return nurbsCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return nurbsAssign(cl, obj, p1, p2, args);
    case KxNUM_COLLECTVARATTR: return nurbsCollect(p1, p2, args);
    case KxPRIMM_ENUMCHANNELS: return nurbsEnumChannels(cl, obj, p1, p2, args);
    case KxPRIMM_RENAMECHANNELREF: return nurbsRenameChannel(cl, obj, p1, p2, args);
    case 140201:
    case 140202: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

bool KxNurbsResize(KxNurbsData* d, int32_t n, int32_t k, bool closed) {
    return nurbsResizeImpl(d, n, k, closed);
}

void KxNurbsNotify(void* obj, uint32_t attr) {
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, attr, 0);
}

KxNurbsData* KxNurbsDataOf(void* obj) {
    if (!obj) return nullptr;
    KxClass* nurbs = nurbsState.cl;
    if (!nurbs) return nullptr;
    for (KxClass* c = static_cast<KxObjectHeader*>(obj)->cl; c; c = c->super)
        if (c == nurbs) return static_cast<KxNurbsData*>(KxInstData(nurbs, obj));
    return nullptr;
}

int32_t KxNurbsKnotCount(int32_t n, int32_t k, bool closed) {
    if (n <= 0) return 0;
    return closed ? n + 2 * k - 1 : n + k;
}

void KxNurbsFreeArrays(KxNurbsData* d) {
    KxFreeMem(d->selection);
    KxFreeMem(d->points);
    KxFreeMem(d->knots);
    KxFreeMem(d->work);
    d->selection = nullptr;
    d->points = d->work = nullptr;
    d->knots = nullptr;
    d->count = d->knotCount = 0;
    d->selectedHandle = -1;
}

void KxNurbsRebuildKnots(KxNurbsData* d) {
    if (!d->points || !d->knots || d->count <= 0) return;
    int32_t closed = KxNurbsClosed(d) ? 1 : 0;
    typedef int32_t (*Rule)(double*, const KxVECTOR4*, int32_t, int32_t, int32_t);
    static const Rule rules[4] = {KxPaUniform, KxPaChordLength, KxPaCentripetal, KxPaBezier};
    if (d->parametrization < 4) {
        rules[d->parametrization](d->knots, d->points, d->order, d->count, closed);
        if (closed || (d->flags & KxNURBSF_FREEENDS))
            KxPaEndsPeriodic(d->knots, d->points, d->order, d->count, closed);
        else
            KxPaEndsMultiple(d->knots, d->points, d->order, d->count, closed);
        return;
    }
    if (closed) KxPaUpdatePeriodicKnots(d->knots, d->order, d->count);
    KxPaCustom(d->knots, d->points, d->order, d->count, closed, 1);
}

double KxNurbsMapParam(const KxNurbsData* d, double u) {
    if (d->min > 0 || d->max < 1) return d->min + (d->max - d->min) * u;
    return u;
}

KX_API int32_t KxRegisterNurbsClass(KxApp* app) {
    return KxShapeRegister(app, nurbsInfo, nurbsState);
}
