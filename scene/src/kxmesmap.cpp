// kxmesmap: the mesh mapping, a NURBS grid laid out in the parameter space of the NURBS surface above it,
// so that material coordinates follow the grid drawn on the surface.
#include <cfloat>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxiff.h"
#include "kx/kxnumeshids.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxtubeids.h"
#include "kxmapint.h"

namespace {

const char* const mesmapDefaultTexts[2] = {"Mesh Mapping", "Mesh Mapping"};
KxStringEntry mesmapTexts[2] = {{"DefaultName", const_cast<char*>("Mesh Mapping"), 0},
                                {"ClassName", const_cast<char*>("Mesh Mapping"), 0}};

const KxTagDescr mesmapTable[] = {KxShapePointsRow(), {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

int64_t mesmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn mesmapPrerequisites[] = {KxRegisterFrMapMeshClass, nullptr};
const KxShapeClassInfo mesmapInfo = {
    KxCLID_MESHMAPPING, "kxmesmap",  "meshmap", KxMESMAP_VERSION,   4, mesmapDispatcher, mesmapTexts,
    mesmapDefaultTexts, mesmapTable, nullptr,   mesmapPrerequisites};
KxShapeClassState mesmapState;

inline int64_t mesmapPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Creation tags of the grid: counts, orders, knots, weighted points and closed flags.
bool mesmapGridTag(uint32_t tag) {
    return tag >= KxNUMA_CountU && tag <= KxNUMA_ClosedV &&
           !(tag >= KxNUMA_Points3 && tag <= KxNUMA_Constructor);
}

int64_t mesmapCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, mesmapInfo, mesmapState);
    if (!created) return 0;
    // As many grid tags as the caller gives: the list has no fixed size.
    std::vector<KxTagItem> grid;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (mesmapGridTag(item->tag)) grid.push_back(*item);
    grid.push_back({KxNUMA_InParentsParamSpace, 0, 1});
    grid.push_back({KxTAG_END, 0, 0});
    void* mesh = KxClassFind(KxCLID_NUMESH) ? KxObjectCreateA(KxCLID_NUMESH, grid.data()) : nullptr;
    KxSetAttrs(created, KxMAPA_GeometryObject, mesh, KxTAG_END);
    return mesmapPtr(created);
}

int64_t mesmapSet(KxClass* cl, void* obj, KxMsgArgs args) {
    void* g = KxMappingGeometry(obj);
    int64_t result = 0;
    bool changed = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxNUMA_KnotsU || item->tag == KxNUMA_KnotsV || item->tag == KxNUMA_Points) {
            if (g) {
                KxTagItem one[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(g, KxRM_SET, 0, 0, one);
            }
            KxShapeReportOne(obj, item->tag, item->value);
            changed = true;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = mesmapPtr(item);
    }
    if (changed) {
        KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPRIMF_BBOXCACHED));
        KxShapeUpdateWire(obj);
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent) KxSendMsgA3(parent, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMA_UVTextureMap));
    }
    return result;
}

void mesmapDefaultSpace(void* obj, KxCOORDSYS* cs) {
    double uv[3] = {0.5, 0.5, 0};
    KxVECTOR centre{0.5, 0.5, 0};
    if (!KxSendMsgA3(obj, KxPRIMM_EVALUATE, 2, reinterpret_cast<intptr_t>(uv), &centre))
        centre = {0.5, 0.5, 0};
    void* surface = KxMapMeshSurface(obj);
    if (!surface) {
        *cs = KxCOORDSYS{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        return;
    }
    int32_t closedU = 0, closedV = 0;
    KxGetAttrs(surface, KxPRIMA_ClosedU, &closedU, KxPRIMA_ClosedV, &closedV, KxTAG_END);
    KxNuClampEvalSpace(&centre, closedU, closedV);
    // In the surface's own space, where the grid's box lies too.
    KxSendMsgA3(surface, KxPRIMM_GETFREENETFRAME, 1, reinterpret_cast<intptr_t>(&centre), cs);
    KxVECTOR y, z;
    NormCross(&y, &cs->xaxis, &cs->zaxis);
    NormCross(&z, &y, &cs->xaxis);
    cs->yaxis = y;
    cs->zaxis = z;
}

int64_t mesmapGet(KxClass* cl, void* obj, KxMsgArgs args) {
    void* g = KxMappingGeometry(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPRIMA_DefaultObjectSpace) {
            if (item->value) mesmapDefaultSpace(obj, reinterpret_cast<KxCOORDSYS*>(item->value));
            continue;
        }
        if ((item->tag >= KxNUMA_CountU && item->tag <= KxNUMA_ClosedV) || item->tag == KxNUMA_TrimInvert) {
            if (g) {
                KxTagItem one[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(g, KxRM_GET, 0, 0, one);
            }
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = mesmapPtr(item);
    }
    return result;
}

int64_t mesmapTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* req = static_cast<KxTRANSFORM*>(args);
    if (req && (req->flags & 0x10)) return 1;
    uint32_t kept = req ? req->flags : 0;
    if (req) req->flags |= 0x20;
    int64_t r = KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
    if (kept & 0x4) KxShapeUpdateWire(obj);
    if (req) req->flags = kept;
    return r;
}

int64_t mesmapBox(void* obj, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    void* surface = KxMapMeshSurface(obj);
    char* points = nullptr;
    int32_t count = 0, size = 0;
    KxGetAttrs(obj, KxPRIMA_Points, &points, KxPRIMA_PointCount, &count, KxPRIMA_PointSize, &size, KxTAG_END);
    if (!surface || !points || count <= 0 || size < int32_t(2 * sizeof(double)) || !box) return 0;
    box[0] = box[2] = box[4] = DBL_MAX;
    box[1] = box[3] = box[5] = -DBL_MAX;
    for (int32_t i = 0; i < count; i++) {
        KxVECTOR p{};
        KxSendMsgA3(surface, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(points + int64_t(i) * size), &p);
        const double c[3] = {p.x, p.y, p.z};
        for (int32_t k = 0; k < 3; k++) {
            if (c[k] < box[2 * k]) box[2 * k] = c[k];
            if (c[k] > box[2 * k + 1]) box[2 * k + 1] = c[k];
        }
    }
    return 1;
}

int64_t mesmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, p2 ? p2 : int64_t(KxCLID_FRMAPMESH), args)) return 0;
    void* g = KxMappingGeometry(obj);
    if (!g) return 1;
    KxTagItem tags[] = {{KxPRIMA_EvalSpace, 0, 4}, {p1 ? KxTAG_MORE : KxTAG_END, 0, p1}, {KxTAG_END, 0, 0}};
    // Render tags travel in p1, as every shape reads them.
    return KxSendMsgA3(g, KxPRIMM_RENDERSURFACES, mesmapPtr(tags), 0, tags) ? 1 : 0;
}

int64_t mesmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, mesmapInfo, mesmapState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return mesmapCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, mesmapTable, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_SET: return mesmapSet(cl, obj, args);
    case KxRM_GET: return mesmapGet(cl, obj, args);
    case KxRM_TRANSFORM: return mesmapTransform(cl, obj, p1, p2, args);
    case KxNUMM_REPARAM: {
        void* g = KxMappingGeometry(obj);
        return g ? KxSendMsgA3(g, method, p1, p2, args) : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxPRIMM_UPDATEWIRE: return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxPRIMM_BOUNDINGBOX: return mesmapBox(obj, args);
    case KxPRIMM_BEGINRENDER: return mesmapBeginRender(cl, obj, p1, p2, args);
    case KxPRIMM_EUCLIDEAN: return 0;
    case KxPRIMM_ISPARENTDEPENDENT:
        if (args && KxObjectIsOfKind(args, KxCLID_NUMESH)) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterMeshMappingClass(KxApp* app) {
    return KxMapRegisterMember(app, mesmapInfo, mesmapState, false);
}

void* KxMapMeshSurface(void* obj) {
    void* at = obj;
    for (int32_t guard = 0; at && guard < 100000; guard++) {
        void* parent = nullptr;
        KxGetAttrs(at, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent && KxObjectIsOfKind(parent, KxCLID_NUMESH)) return parent;
        at = parent;
    }
    return nullptr;
}
