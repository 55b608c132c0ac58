// kxnumesh: the NURBS surface: a net of weighted control points with a knot vector and an order per
// direction, a level whose child curves can rebuild it through a registered construction method.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxlevel.h"
#include "kx/kxlevelids.h"
#include "kx/kxmappingids.h"
#include "kx/kxmath.h"
#include "kx/kxnumesh.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxshapeids.h"
#include "kx/kxttagids.h"
#include "kx/kxgroupids.h"
#include "kxnumeshint.h"
#include "kxshapeint.h"

namespace {

enum NumeshText {
    NUMESH_DefaultName,
    NUMESH_ClassName,
    NUMESH_None,
    NUMESH_Sweep,
    NUMESH_Rail,
    NUMESH_Rotate,
    NUMESH_CrossSection,
    NUMESH_ControlPolygon,
    NUMESH_TextCount
};
const char* const numeshDefaultTexts[NUMESH_TextCount] = {
    "mesh", "Nurbs Mesh", "None", "Sweep", "Rail", "Rotate", "CrossSection", "Control Polygon"};
KxStringEntry numeshTexts[NUMESH_TextCount] = {
    {"DefaultName", const_cast<char*>("mesh"), 0},
    {"ClassName", const_cast<char*>("Nurbs Mesh"), 0},
    {"ConstructorNone", const_cast<char*>("None"), 0},
    {"ConstructorSweep", const_cast<char*>("Sweep"), 0},
    {"Constructorrail", const_cast<char*>("Rail"), 0},
    {"ConstructorRotate", const_cast<char*>("Rotate"), 0},
    {"ConstructorCrossSection", const_cast<char*>("CrossSection"), 0},
    {"ConstructorControlPolygon", const_cast<char*>("Control Polygon"), 0},
};

struct NumeshConstructor {
    KxNuMeshSizeFunc sizeFunc;
    KxNuMeshBuildFunc buildFunc;
    const char* text;
    const char* name;
    int32_t flag;
};
constexpr int32_t numeshMaxConstructors = 50;

struct NumeshClassState {
    KxApp* app = nullptr;
    KxClass* cl = nullptr;
    uint32_t counter = 0;
    NumeshConstructor constructors[numeshMaxConstructors] = {};
    int32_t constructorCount = 0;
};
NumeshClassState numeshState;

int64_t numeshDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxTagDescr numeshNoTable[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};
const KxShapeClassInfo numeshIconInfo = {
    KxCLID_NUMESH, "kxnumesh",  "nurbsmesh",        KxNUMESH_CLASSVERSION, int32_t(sizeof(KxNuMeshData)),
    nullptr,       numeshTexts, numeshDefaultTexts, numeshNoTable,         "kxobj/clnumesh",
    nullptr};
KxShapeClassState numeshIconState;

inline KxNuMeshData* numeshOf(KxClass* cl, void* obj) {
    return static_cast<KxNuMeshData*>(KxInstData(cl, obj));
}
inline int64_t numeshPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline uint16_t numeshBit(uint16_t flags, uint16_t bit, bool on) {
    return on ? uint16_t(flags | bit) : uint16_t(flags & ~bit);
}
const char* numeshText(int32_t i) {
    return numeshTexts[i].text ? numeshTexts[i].text : numeshDefaultTexts[i];
}

// ---- pointwise attributes through SET and GET ----

// The primitive pointwise id a tag names (the mesh's own ids mapped), or 0.
uint32_t numeshPointwiseId(uint32_t tag) {
    if (uint32_t mapped = KxNuMeshMapOldId(tag)) return mapped;
    switch (tag) {
    case KxPRIMA_PointwiseColor:
    case KxPRIMA_PointwiseTransparency:
    case KxPRIMA_PointwiseReflection:
    case KxPRIMA_PointwiseAlpha:
    case KxPRIMA_PointwiseFade:
    case KxPRIMA_PointwiseIllumination:
    case KxPRIMA_PointwiseMatSpaceCoords:
    case KxPRIMA_PointwiseOpticalThickness:
    case KxPRIMA_PointwiseScope:
    case KxPRIMA_PointwiseVolumeSampling:
    case KxPRIMA_PointwiseUVCoords: return tag;
    default: return 0;
    }
}

// Stores count x subchannels doubles of a pointwise attribute; false when nothing could be stored.
bool numeshStorePointwise(void* obj, KxNuMeshData* d, uint32_t id, const double* values, bool user) {
    if (!user && !KxNuMeshEnsureEntry(d, id)) return false;
    double* target = KxNuMeshFindOrCreateValues(obj, d, id, false);
    int32_t per = KxNuMeshValuesPerPoint(d, id);
    if (!target || !values || per <= 0) return false;
    int64_t want = int64_t(d->countU) * d->countV * per;
    int64_t room = KxNuMeshValueCapacity(obj, id);
    KxShapePrepTyped(obj, id, int32_t(id >> 24));
    memcpy(target, values, size_t(std::min(want, room)) * sizeof(double));
    KxShapeChanged(obj, id);
    return true;
}

// ---- SET ----

struct NumeshAsk {
    int32_t countU, countV, orderU, orderV;
    bool closedU, closedV;
    int32_t space, ruleU, ruleV, trimBoolean;
    bool constructorGiven = false;
    const char* constructor = nullptr;
    const KxVECTOR4* points = nullptr;
    const KxVECTOR* points3 = nullptr;
    const double* knotsU = nullptr;
    const double* knotsV = nullptr;
    bool changed = false;
    bool geometry = false;
    bool pointwise = false; // refresh the pointwise colour display
    bool uvDisplay = false; // refresh UVs and points
};

NumeshAsk numeshAskFrom(const KxNuMeshData* d) {
    NumeshAsk a;
    a.countU = d->countU;
    a.countV = d->countV;
    a.orderU = d->orderU;
    a.orderV = d->orderV;
    a.closedU = KxNuMeshClosedU(d);
    a.closedV = KxNuMeshClosedV(d);
    a.space = d->space;
    a.ruleU = d->parametrizationU;
    a.ruleV = d->parametrizationV;
    a.trimBoolean = d->trimBoolean;
    return a;
}

// One tag; false when the mesh does not know it.
bool numeshSetTag(void* obj, KxNuMeshData* d, NumeshAsk& a, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxNUMA_CountU:
        a.countU = std::max<int32_t>(0, int32_t(v));
        KxSetAttrs(obj, KxNUMA_RotateCountU, a.countU, KxTAG_END);
        return true;
    case KxNUMA_CountV: a.countV = std::max<int32_t>(0, int32_t(v)); return true;
    case KxNUMA_OrderU:
        a.orderU = std::clamp<int32_t>(int32_t(v), 2, 255);
        KxSetAttrs(obj, KxNUMA_RotateOrderU, a.orderU, KxTAG_END);
        return true;
    case KxNUMA_OrderV: a.orderV = std::clamp<int32_t>(int32_t(v), 2, 255); return true;
    case KxNUMA_KnotsU: a.knotsU = reinterpret_cast<const double*>(v); return true;
    case KxNUMA_KnotsV: a.knotsV = reinterpret_cast<const double*>(v); return true;
    case KxNUMA_Points:
    case KxPRIMA_Points: a.points = reinterpret_cast<const KxVECTOR4*>(v); return true;
    case KxNUMA_Points3: a.points3 = reinterpret_cast<const KxVECTOR*>(v); return true;
    case KxNUMA_Constructor:
        a.constructorGiven = true;
        a.constructor = reinterpret_cast<const char*>(v);
        return true;
    case KxNUMA_ClosedU: a.closedU = v != 0; return true;
    case KxNUMA_ClosedV: a.closedV = v != 0; return true;
    case KxNUMA_InParentsParamSpace:
        d->flags = numeshBit(d->flags, KxNUMESHF_PARENTPARAM, v != 0);
        return true;
    case KxNUMA_TrimInvert:
        d->flags = numeshBit(d->flags, KxNUMESHF_TRIMINVERT, v != 0);
        a.changed = a.uvDisplay = true;
        return true;
    case KxNUMA_SelectResolution: a.space = int32_t(v); return true;
    case KxNUMA_Invisible:
        KxShapePrepTyped(obj, item->tag, 17);
        d->flags = numeshBit(d->flags, KxNUMESHF_INVISIBLE, v != 0);
        KxShapeChanged(obj, item->tag);
        a.changed = true;
        return true;
    case KxNUMA_ParametrizationU: a.ruleU = int32_t(v); return true;
    case KxNUMA_ParametrizationV: a.ruleV = int32_t(v); return true;
    case KxNUMA_TrimBoolean: a.trimBoolean = int32_t(v); return true;
    case KxNUMA_Quality:
        KxShapePrepTyped(obj, item->tag, 1);
        d->quality = uint8_t(v);
        KxShapeChanged(obj, item->tag);
        return true;
    case KxNUMA_MaxDisplacement: {
        auto* p = reinterpret_cast<const double*>(v);
        KxShapePrepTyped(obj, item->tag, 2);
        if (p) d->maxDisplacement = *p;
        KxShapeChanged(obj, item->tag);
        return true;
    }
    case KxPRIMA_WireObject2: {
        void* next = reinterpret_cast<void*>(v);
        if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, nullptr);
        d->wireObject = next;
        if (next) KxSendMsgA3(next, KxRM_REF, 0, 0, nullptr);
        return true;
    }
    default: break;
    }
    uint32_t id = numeshPointwiseId(item->tag);
    bool user = !id && KxNuMeshIsUserChannel(item->tag);
    if (!id && !user) return false;
    if (user) id = item->tag;
    bool stored = numeshStorePointwise(obj, d, id, reinterpret_cast<const double*>(v), user);
    bool colourLike = id == KxPRIMA_PointwiseColor || id == KxPRIMA_PointwiseTransparency ||
                      id == KxPRIMA_PointwiseReflection || id == KxPRIMA_PointwiseIllumination ||
                      id == KxPRIMA_PointwiseMatSpaceCoords;
    if (stored || colourLike) a.pointwise = true;
    if (id == KxPRIMA_PointwiseUVCoords) a.uvDisplay = true;
    return true;
}

void numeshApply(KxClass* cl, void* obj, KxNuMeshData* d, NumeshAsk& a, KxTagItem* tags, bool creating) {
    bool resized = false;
    if (a.countU != d->countU || a.countV != d->countV || a.orderU != d->orderU || a.orderV != d->orderV ||
        a.closedU != KxNuMeshClosedU(d) || a.closedV != KxNuMeshClosedV(d)) {
        if (!KxNuMeshResize(d, a.countU, a.countV, a.orderU, a.orderV, a.closedU, a.closedV)) {
            KxErrPos("kxnumesh", __LINE__);
            Kx_Error("kxnumesh: no memory for %d x %d control points", a.countU, a.countV);
        }
        resized = true;
        a.geometry = a.changed = true;
    }
    if (a.space != d->space || resized) {
        bool bezierKinds = (d->parametrizationU == 3 || d->parametrizationU == 5) &&
                           (d->parametrizationV == 3 || d->parametrizationV == 5);
        if (!(a.space == 2 && bezierKinds)) {
            d->space = uint8_t(a.space);
            void* wire = nullptr;
            KxTagItem q = {KxPRIMA_WireObject, 0, numeshPtr(&wire)};
            if (!KxInheritTag(cl, obj, KxRM_GET, &q) && wire) {
                KxTagItem s = {KxPRIMA_WireObject, 0, 0};
                KxInheritTag(cl, obj, KxRM_SET, &s);
                KxTagItem list[] = {{KxPRIMA_WireObject, 0, 0}, {KxTAG_END, 0, 0}};
                KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, list);
            }
            a.changed = true;
        }
    }
    if (a.constructorGiven) {
        char* copy = a.constructor ? KxStrDup(a.constructor) : nullptr;
        KxStrFree(d->constructor);
        d->constructor = copy;
        a.geometry = a.uvDisplay = a.changed = true;
    }
    size_t n = size_t(d->countU) * size_t(d->countV);
    if (a.points && d->points) {
        KxShapePrepTyped(obj, KxPRIMA_Points, 11);
        if (a.points != d->points) memcpy(d->points, a.points, n * sizeof(KxVECTOR4));
        KxShapeChanged(obj, KxPRIMA_Points);
        a.geometry = a.changed = true;
    } else if (a.points3 && d->points) {
        KxShapePrepTyped(obj, KxPRIMA_Points, 11);
        for (size_t i = 0; i < n; i++)
            d->points[i] = KxVECTOR4{a.points3[i].x, a.points3[i].y, a.points3[i].z, 1.0};
        KxShapeChanged(obj, KxPRIMA_Points);
        a.geometry = a.changed = true;
    }
    if (a.knotsU && d->knotsU) {
        memcpy(d->knotsU, a.knotsU, size_t(d->knotCountU) * sizeof(double));
        a.geometry = a.changed = true;
    }
    if (a.knotsV && d->knotsV) {
        memcpy(d->knotsV, a.knotsV, size_t(d->knotCountV) * sizeof(double));
        a.geometry = a.changed = true;
    }
    if (a.ruleU != d->parametrizationU || a.ruleV != d->parametrizationV) {
        d->parametrizationU = uint8_t(a.ruleU);
        d->parametrizationV = uint8_t(a.ruleV);
        a.geometry = a.changed = true;
    }
    if (a.constructorGiven) KxSendMsgA3(obj, KxRM_UPDATE, 0, 0, nullptr);
    if (a.geometry) KxSendMsgA3(obj, KxNUMM_UPDATEPARAMETRIZATION, 0, 0, nullptr);
    if (a.trimBoolean != d->trimBoolean) {
        d->trimBoolean = uint8_t(a.trimBoolean);
        a.changed = true;
    }
    if (a.pointwise) KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 2, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
    if (a.uvDisplay) {
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 1, 0, KxArgWord(KxPRIMA_Points));
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 2, 0, KxArgWord(KxPRIMA_UVCoords));
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 2, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
    }
    if (a.changed && !creating) {
        KxShapeInvalidate(obj);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 2, 0, KxArgWord(KxPRIMA_Points));
        KxSendMsg(obj, KxPRIMM_ENUM, KxRA_Hook, reinterpret_cast<KxPrimHook>(&KxNuMeshRefreshHook),
                  KxRA_HookData, nullptr, KxTAG_END);
        KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, tags);
    }
}

int64_t numeshSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxNuMeshData* d = numeshOf(cl, obj);
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    NumeshAsk a = numeshAskFrom(d);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (numeshSetTag(obj, d, a, item) || creating) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = numeshPtr(item);
    }
    numeshApply(cl, obj, d, a, tags, creating);
    return result;
}

int64_t numeshCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    snprintf(name, sizeof name, "%.255s%u", numeshText(NUMESH_DefaultName), numeshState.counter);
    numeshState.counter++;
    KxTagItem named[] = {{KxRA_Name, 0, numeshPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, numeshPtr(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, named));
    if (!created) return 0;
    KxNuMeshData* d = numeshOf(cl, created);
    d->flags = KxNUMESHF_TRIMINVERT;
    d->space = 0;
    d->parametrizationU = d->parametrizationV = 0;
    d->trimBoolean = 2;
    d->quality = 2;
    numeshSet(cl, created, tags, true);
    return numeshPtr(created);
}

// ---- GET ----

void numeshDefaultSpace(KxClass* cl, void* obj, KxNuMeshData* d, KxCOORDSYS* cs) {
    double uv[3] = {0.5, 0.5, 0};
    KxSendMsgA3(obj, KxPRIMM_GETFREENETFRAME, 1, numeshPtr(uv), cs);
    NormCross(&cs->yaxis, &cs->xaxis, &cs->zaxis);
    NormCross(&cs->zaxis, &cs->yaxis, &cs->xaxis);
    KxVECTOR c{0, 0, 0};
    size_t n = size_t(d->countU) * size_t(d->countV);
    for (size_t i = 0; i < n; i++) {
        c.x += d->points[i].x;
        c.y += d->points[i].y;
        c.z += d->points[i].z;
    }
    if (n > 0) cs->origin = KxVECTOR{c.x / double(n), c.y / double(n), c.z / double(n)};
}

int64_t numeshGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxNuMeshData* d = numeshOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxNUMA_CountU:
        case KxPRIMA_CountU:
        case KxPRIMA_ComplexityU: KxShapePutInt(item, d->countU); break;
        case KxNUMA_CountV:
        case KxPRIMA_CountV:
        case KxPRIMA_ComplexityV: KxShapePutInt(item, d->countV); break;
        case KxNUMA_OrderU: KxShapePutInt(item, d->orderU); break;
        case KxNUMA_OrderV: KxShapePutInt(item, d->orderV); break;
        case KxNUMA_KnotsU:
            if (a) *static_cast<double**>(a) = d->knotsU;
            break;
        case KxNUMA_KnotsV:
            if (a) *static_cast<double**>(a) = d->knotsV;
            break;
        case KxNUMA_Points:
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR4**>(a) = d->points;
            break;
        case KxNUMA_KnotCountU: KxShapePutInt(item, d->knotCountU); break;
        case KxNUMA_KnotCountV: KxShapePutInt(item, d->knotCountV); break;
        case KxNUMA_Constructor:
            if (a) *static_cast<char**>(a) = d->constructor;
            break;
        case KxNUMA_ClosedU:
        case KxPRIMA_ClosedU: KxShapePutInt(item, KxNuMeshClosedU(d) ? 1 : 0); break;
        case KxNUMA_ClosedV:
        case KxPRIMA_ClosedV: KxShapePutInt(item, KxNuMeshClosedV(d) ? 1 : 0); break;
        case KxNUMA_InParentsParamSpace: KxShapePutInt(item, d->flags & KxNUMESHF_PARENTPARAM ? 1 : 0); break;
        case KxNUMA_TrimInvert: KxShapePutInt(item, d->flags & KxNUMESHF_TRIMINVERT ? 1 : 0); break;
        case KxNUMA_SelectResolution: KxShapePutInt(item, d->space); break;
        case KxNUMA_Invisible: KxShapePutInt(item, d->flags & KxNUMESHF_INVISIBLE); break;
        case KxNUMA_ParametrizationU: KxShapePutInt(item, d->parametrizationU); break;
        case KxNUMA_ParametrizationV: KxShapePutInt(item, d->parametrizationV); break;
        case KxNUMA_TrimBoolean: KxShapePutInt(item, d->trimBoolean); break;
        case KxNUMA_Quality: KxShapePutInt(item, d->quality); break;
        case KxNUMA_UVSize: KxShapePutInt(item, 24); break;
        case KxNUMA_MaxDisplacement: KxShapePutDouble(item, d->maxDisplacement); break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->selection;
            break;
        case KxPRIMA_WireObject2:
            if (a) *static_cast<void**>(a) = d->wireObject;
            break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxPRIMA_DegreeU: KxShapePutInt(item, d->orderU - 1); break;
        case KxPRIMA_DegreeV: KxShapePutInt(item, d->orderV - 1); break;
        case KxPRIMA_PointCount: KxShapePutInt(item, d->countU * d->countV); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR4))); break;
        case KxPRIMA_PointType: KxShapePutInt(item, 11); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->space == 0 ? 1 : 0); break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->space == 1 ? 1 : 0); break;
        case KxPRIMA_WireCurveSelection: KxShapePutInt(item, d->space == 2 ? 1 : 0); break;
        case KxPRIMA_WireCurveEvaluation:
        case KxPRIMA_HasGeometry:
        case KxPRIMA_HasRenderGeometry:
        case KxLEVA_HasRenderGeometry: KxShapePutInt(item, 1); break;
        case KxPRIMA_SelectedU:
            if (a) *static_cast<uint8_t**>(a) = d->selectedU;
            break;
        case KxPRIMA_SelectedV:
            if (a) *static_cast<uint8_t**>(a) = d->selectedV;
            break;
        case KxPRIMA_VolumeDefined: {
            int32_t boolean = 0;
            KxTagItem q = {KxLEVA_Boolean, 0, numeshPtr(&boolean)};
            KxInheritTag(cl, obj, KxRM_GET, &q);
            KxShapePutInt(item, (boolean & 0xff) == 2 ? 1 : 0);
            break;
        }
        case KxPRIMA_DefaultObjectSpace:
            if (a && d->points && d->countU * d->countV > 0) {
                numeshDefaultSpace(cl, obj, d, static_cast<KxCOORDSYS*>(a));
                break;
            }
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = numeshPtr(item);
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(numeshIconInfo, numeshIconState);
            break;
        default: {
            uint32_t id = numeshPointwiseId(item->tag);
            bool user = !id && KxNuMeshIsUserChannel(item->tag);
            if (id || user) {
                double* values = static_cast<double*>(reinterpret_cast<void*>(
                    KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(user ? item->tag : id))));
                if (a) *static_cast<double**>(a) = values;
                if (user && !values) result = numeshPtr(item);
                break;
            }
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = numeshPtr(item);
            break;
        }
        }
    }
    return result;
}

// ---- lifetime and rebuilds ----

int64_t numeshDelete(KxClass* cl, void* obj, KxMsgArgs args) {
    KxNuMeshData* d = numeshOf(cl, obj);
    d->rebuildState = 2;
    KxStrFree(d->constructor);
    d->constructor = nullptr;
    KxNuMeshReleaseArrays(d);
    if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, nullptr);
    d->wireObject = nullptr;
    KxNuMeshReleasePointwise(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, 0, 0, args);
}

int64_t numeshRequestRebuild(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    KxInheritA3(cl, obj, method, p1, p2, args);
    KxNuMeshData* d = numeshOf(cl, obj);
    if (d->rebuildState == 1 || d->rebuildState == 2) return 1;
    if (d->flags & (KxNUMESHF_COPYING | KxNUMESHF_PENDING)) return 1;
    if (!KxInheritA3(cl, obj, KxTTM_ISENABLED, 0, 0, nullptr)) return 1;
    d->flags |= KxNUMESHF_PENDING;
    KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, numeshPtr(obj), KxNUMM_DOUPDATE, nullptr);
    return 1;
}

int64_t numeshMatrixChanged(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxNuMeshData* d = numeshOf(cl, obj);
    uint8_t saved = d->rebuildState;
    d->rebuildState = 2;
    int64_t r = KxInheritA3(cl, obj, KxPRIMM_MATRIXCHANGED, p1, p2, args);
    d->rebuildState = saved;
    return r;
}

int64_t numeshUpdateParametrization(void* obj, KxNuMeshData* d) {
    if (!d->points || d->orderU < 2 || d->orderV < 2 || d->countU < 2 || d->countV < 2) return 0;
    typedef int32_t (*Rule)(double*, const KxVECTOR4*, int32_t, int32_t, int32_t);
    typedef int32_t (*RuleEx)(double*, const KxVECTOR4*, int32_t, int32_t, int32_t, int32_t);
    static const Rule rulesU[4] = {KxPaUniform, KxPaChordLength, KxPaCentripetal, KxPaBezier};
    static const RuleEx rulesV[4] = {KxPaUniformEx, KxPaChordLengthEx, KxPaCentripetalEx, KxPaBezierEx};
    if (d->knotsU) {
        int32_t closed = KxNuMeshClosedU(d) ? 1 : 0;
        int32_t rule = d->parametrizationU;
        if (rule < 4 || rule == 5) {
            if (rule == 5)
                KxPaUniformBezier(d->knotsU, d->orderU, d->countU, closed);
            else
                rulesU[rule](d->knotsU, d->points, d->orderU, d->countU, closed);
            if (closed)
                KxPaEndsPeriodic(d->knotsU, d->points, d->orderU, d->countU, closed);
            else
                KxPaEndsMultiple(d->knotsU, d->points, d->orderU, d->countU, closed);
        } else {
            KxPaCustom(d->knotsU, d->points, d->orderU, d->countU, closed, 1);
            if (closed) KxPaUpdatePeriodicKnots(d->knotsU, d->orderU, d->countU);
        }
    }
    if (d->knotsV) {
        int32_t closed = KxNuMeshClosedV(d) ? 1 : 0;
        int32_t rule = d->parametrizationV;
        if (rule < 4 || rule == 5) {
            if (rule == 5)
                KxPaUniformBezier(d->knotsV, d->orderV, d->countV, closed);
            else
                rulesV[rule](d->knotsV, d->points, d->orderV, d->countV, closed, d->countU);
            if (closed)
                KxPaEndsPeriodic(d->knotsV, d->points, d->orderV, d->countV, closed);
            else
                KxPaEndsMultiple(d->knotsV, d->points, d->orderV, d->countV, closed);
        } else {
            KxPaCustom(d->knotsV, d->points, d->orderV, d->countV, closed, d->countU);
            if (closed) KxPaUpdatePeriodicKnots(d->knotsV, d->orderV, d->countV);
        }
    }
    return numeshPtr(obj);
}

int64_t numeshDeleteHistory(void* obj) {
    KxSetAttrs(obj, KxNUMA_Constructor, 0, KxTAG_END);
    int64_t deleted = 0;
    while (void* child =
               reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)))) {
        // Held while it leaves the level, released after: the last reference deletes it.
        KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(obj, KxLEVM_REMOVE, 0, 0, child);
        bool kept =
            reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0))) == child;
        KxSendMsgA3(child, KxRM_UNREF, 0, 0, nullptr);
        if (kept) break;
        deleted++;
    }
    return deleted;
}

int64_t numeshIsTrimmed(void* obj) {
    KxList* children = nullptr;
    KxGetAttrs(obj, KxLEVA_Sub, &children, KxTAG_END);
    if (!children) return 0;
    for (KxNode* n = children->head; n && n->succ; n = n->succ)
        if (KxObjectIsOfKind(n, KxCLID_TRIMNURBS)) return 1;
    return 0;
}

// ---- class messages ----

int64_t numeshRegisterConstructor(KxMsgArgs args) {
    if (numeshState.constructorCount >= numeshMaxConstructors) {
        KxErrPos("kxnumesh", 3205);
        Kx_Error("Cannot register construction history");
        return -1;
    }
    NumeshConstructor& e = numeshState.constructors[numeshState.constructorCount];
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxNUMA_ConstructorSizeFunc: e.sizeFunc = reinterpret_cast<KxNuMeshSizeFunc>(item->value); break;
        case KxNUMA_ConstructorBuildFunc:
            e.buildFunc = reinterpret_cast<KxNuMeshBuildFunc>(item->value);
            break;
        case KxNUMA_ConstructorText: e.text = reinterpret_cast<const char*>(item->value); break;
        case KxNUMA_ConstructorName: e.name = reinterpret_cast<const char*>(item->value); break;
        case KxNUMA_ConstructorFlag: e.flag = int32_t(item->value); break;
        default: break;
        }
    }
    return numeshState.constructorCount++;
}

int64_t numeshEnumConstructors(int64_t p1, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    auto method = uint32_t(reinterpret_cast<uintptr_t>(args));
    for (int32_t i = 0; target && i < numeshState.constructorCount; i++) {
        const NumeshConstructor& e = numeshState.constructors[i];
        KxSendMsgA3(target, method, numeshPtr(e.text), numeshPtr(e.name), KxArgWord(e.flag));
    }
    return 1;
}

int64_t numeshClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    *handled = false;
    if (obj != cl || cl->hdr.clid != KxCLID_NUMESH) return 0;
    switch (method) {
    case KxRCM_CLASSFREE:
        *handled = true;
        KxAppCloseLocale(numeshState.app, numeshTexts, NUMESH_TextCount);
        for (int32_t i = 0; i < NUMESH_TextCount; i++)
            if (!numeshTexts[i].text) numeshTexts[i].text = const_cast<char*>(numeshDefaultTexts[i]);
        numeshIconState.icon = nullptr;
        numeshState.cl = nullptr;
        numeshState.constructorCount = 0;
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        *handled = true;
        if (numeshIconState.icon) KxSendMsgA3(numeshIconState.icon, KxRM_UNREF, 0, 0, nullptr);
        numeshIconState.icon = nullptr;
        return 1;
    case KxNUMCM_REGISTERCONSTRUCTOR: *handled = true; return numeshRegisterConstructor(args);
    case KxNUMCM_ENUMCONSTRUCTORS: *handled = true; return numeshEnumConstructors(p1, args);
    case KxRM_GETCLATTR: {
        *handled = true;
        int64_t last = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, KxRM_GETCLATTR, p1, p2, one)) last = numeshPtr(item);
        }
        return last;
    }
    default: return 0;
    }
}

int64_t numeshDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = numeshClassMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxNuMeshPointMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxNuMeshTransformMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_CREATE: return numeshCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return numeshDelete(cl, obj, args);
    case KxRM_SET: return numeshSet(cl, obj, args, false);
    case KxRM_GET: return numeshGet(cl, obj, args);
    case KxRM_READ: return KxNuMeshRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return KxNuMeshWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return KxNuMeshCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxNuMeshAssign(cl, obj, p1, p2, args);
    case KxRM_UPDATE:
    case KxPRIMM_CHILDCHANGED: return numeshRequestRebuild(cl, obj, method, p1, p2, args);
    case KxPRIMM_MATRIXCHANGED: return numeshMatrixChanged(cl, obj, p1, p2, args);
    case KxNUMM_RELEASECONSTRUCTION:
        if (auto* c = static_cast<KxNuMeshConstruction*>(args)) {
            KxFreeMem(c->curves);
            c->curves = nullptr;
            c->capacity = c->count = 0;
        }
        return 0;
    case KxNUMM_GETCONSTRUCTION:
        return KxNuMeshGetConstruction(obj, static_cast<KxNuMeshConstruction*>(args));
    case KxNUMM_DOUPDATE: return KxNuMeshDoUpdate(cl, obj);
    case KxNUMM_DELETECONSTRUCTIONHISTORY: return numeshDeleteHistory(obj);
    case KxNUMM_ISTRIMMED: return numeshIsTrimmed(obj);
    case KxNUMM_UPDATEPARAMETRIZATION: return numeshUpdateParametrization(obj, numeshOf(cl, obj));
    case KxPRIMM_BEGINRENDERSURFACE:
        return KxNuMeshRenderSurface(obj, numeshOf(cl, obj), p1 ? reinterpret_cast<KxMsgArgs>(p1) : args);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

const char* KxNuMeshConstructorName(int32_t index) {
    if (index < 0 || index >= numeshState.constructorCount) return nullptr;
    return numeshState.constructors[index].name;
}

KxNuMeshData* KxNuMeshDataOf(void* obj) {
    KxClass* mesh = numeshState.cl;
    if (!obj || !mesh) return nullptr;
    for (KxClass* c = static_cast<KxObjectHeader*>(obj)->cl; c; c = c->super)
        if (c == mesh) return static_cast<KxNuMeshData*>(KxInstData(mesh, obj));
    return nullptr;
}

bool KxNuMeshFindConstructor(const char* name, KxNuMeshSizeFunc* size, KxNuMeshBuildFunc* build) {
    if (!name) return false;
    for (int32_t i = 0; i < numeshState.constructorCount; i++) {
        const NumeshConstructor& e = numeshState.constructors[i];
        if (!e.name || strcmp(e.name, name) != 0) continue;
        if (!e.sizeFunc || !e.buildFunc) return false;
        *size = e.sizeFunc;
        *build = e.buildFunc;
        return true;
    }
    return false;
}

int64_t KxNuMeshRefreshHook(void* child, int64_t data) {
    bool trim = KxObjectIsOfKind(child, KxCLID_TRIMNURBS) != 0;
    if (trim || KxObjectIsOfKind(child, KxCLID_MESHMAPPING)) {
        KxSendMsgA3(child, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
        KxSendMsgA3(child, KxPRIMM_MATRIXCHANGED, 1, 0, nullptr);
        if (trim && data) *reinterpret_cast<int32_t*>(data) = 1;
    }
    return 1;
}

KX_API int32_t KxRegisterNurbsMeshClass(KxApp* app) {
    if (numeshState.cl && KxClassFind(KxCLID_NUMESH) == numeshState.cl) return 1;
    if (!KxRegisterLevelClass(app) || !KxRegisterCNumeshClass(app) || !KxRegisterFrMapLSCClass(app)) return 0;
    numeshState.app = app;
    KxAppOpenLocale(app, "kxobj", "kxnumesh", numeshTexts, NUMESH_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_NUMESH, numeshDispatcher, int32_t(sizeof(KxNuMeshData)),
                      KxRCA_Name, "kxnumesh", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj",
                      KxRCA_Generation, 1, KxRCA_Name, "nurbsmesh", KxRCA_DisplayName,
                      numeshText(NUMESH_ClassName), KxRCA_Version, KxNUMESH_CLASSVERSION, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, numeshTexts, NUMESH_TextCount);
        for (int32_t i = 0; i < NUMESH_TextCount; i++)
            if (!numeshTexts[i].text) numeshTexts[i].text = const_cast<char*>(numeshDefaultTexts[i]);
        KX_FAIL("kxnumesh", __LINE__, 0, "kxnumesh: cannot create class %d with superclass %d",
                int32_t(KxCLID_NUMESH), int32_t(KxCLID_LEVEL));
    }
    numeshState.cl = cl;
    numeshState.constructorCount = 0;
    // The construction methods, in the order of their indices.
    struct Row {
        const char* name;
        int32_t text;
        int32_t flag;
        KxNuMeshSizeFunc size;
        KxNuMeshBuildFunc build;
    };
    const Row rows[] = {
        {nullptr, NUMESH_None, 1, nullptr, nullptr},
        {"sweep", NUMESH_Sweep, 1, KxNuMeshSweepSize, KxNuMeshSweepBuild},
        {"multirail", NUMESH_Rail, 1, KxNuMeshRailSize, KxNuMeshRailBuild},
        {"rotate", NUMESH_Rotate, 1, KxNuMeshRotateSize, KxNuMeshRotateBuild},
        {"crossection", NUMESH_CrossSection, 0, KxNuMeshCrossSectionSize, KxNuMeshCrossSectionBuild},
        {"ctrlpmesh", NUMESH_ControlPolygon, 0, KxNuMeshCtrlPolygonSize, KxNuMeshCtrlPolygonBuild}};
    for (const Row& r : rows)
        KxSendClassMsg(KxCLID_NUMESH, KxNUMCM_REGISTERCONSTRUCTOR, KxNUMA_ConstructorSizeFunc, r.size,
                       KxNUMA_ConstructorBuildFunc, r.build, KxNUMA_ConstructorText, numeshText(r.text),
                       KxNUMA_ConstructorName, r.name, KxNUMA_ConstructorFlag, r.flag, KxTAG_END);
    return 1;
}
