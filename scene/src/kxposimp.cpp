// Post-image primitive: a level whose children reach the render engine as grids of sample points
// (particle images) inside an atom of their own; mappings among them render as mappings.
#include <cstdint>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxcamera.h"
#include "kx/kxfrpartids.h"
#include "kx/kxinstids.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kxshapeint.h"

namespace {

// Ids of the mapping base (kxmaptools), which this file only queries.
constexpr uint32_t pimMappingClid = 514;
constexpr uint32_t pimInvisibleFlags = 0x8000080;
// Sample grids larger than this many points are refused.
constexpr int64_t pimMaxPoints = int64_t(1) << 22;

struct PimData {
    int32_t word;
};

int64_t pimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry pimTexts[] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};
const char* const pimDefaultTexts[] = {"Post Image", "Post Image"};
const KxTagDescr pimTable[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

int32_t pimRegisterLevel(KxApp* app) {
    return KxRegisterLevelClass(app);
}
int32_t pimRegisterImage(KxApp* app) {
    return KxRegisterFrParticleImageClass(app);
}
const KxShapeRegFn pimPrerequisites[] = {pimRegisterLevel, pimRegisterImage, nullptr};

const KxShapeClassInfo pimInfo = {
    KxCLID_POSTIMAGEPRIM, "kxposimp", "postimage",     0,        int32_t(sizeof(PimData)),
    pimDispatcher,        pimTexts,   pimDefaultTexts, pimTable, "kxobj/clposimp",
    pimPrerequisites};
KxShapeClassState pimState;

inline int64_t pimPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

int32_t pimInt(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

int64_t pimEmit(void* engine, KxVECTOR* grid, int32_t perRow, int32_t rows) {
    KxTagItem tags[] = {{KxFPIMA_Points, 0, pimPtr(grid)},
                        {KxFPIMA_Width, 0, perRow},
                        {KxFPIMA_Height, 0, rows},
                        {KxTAG_END, 0, 0}};
    int64_t r = KxSendMsgA3(engine, KxFRM_BEGINSURFACE, KxCLID_FRPARTICLEIMAGE, 0, tags);
    if (r) {
        KxTagItem none[] = {{KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(engine, KxFRM_ENDSURFACE, 0, 0, none)) r = 0;
    }
    KxFreeMem(grid);
    return r;
}

int64_t pimCurve(void* obj, void* engine) {
    int32_t closed = pimInt(obj, KxPRIMA_ClosedU) ? 1 : 0;
    int64_t c = pimInt(obj, KxPRIMA_ComplexityU);
    int64_t n = 10 * c + closed;
    if (n < 2) return 1; // no curve to sample
    if (2 * n > pimMaxPoints)
        KX_FAIL("kxposimp", __LINE__, 0, "kxposimp: a curve of complexity %lld is too fine to sample",
                (long long)c);
    auto* grid = static_cast<KxVECTOR*>(KxAllocMem(sizeof(KxVECTOR) * uint64_t(2 * n), KxMEMF_CLEAR));
    if (!grid)
        KX_FAIL("kxposimp", __LINE__, 0, "kxposimp: no memory for %lld sample points", (long long)(2 * n));
    for (int64_t i = 0; i < n; i++) {
        double uv[3] = {double(i) / double(n - 1), 0, 0};
        KxSendMsgA3(obj, KxPRIMM_EVALUATE, 0, pimPtr(uv), &grid[i]);
    }
    memcpy(grid + n, grid, sizeof(KxVECTOR) * uint64_t(n));
    return pimEmit(engine, grid, int32_t(n), 2);
}

int64_t pimSurface(void* obj, void* engine) {
    int32_t closedU = pimInt(obj, KxPRIMA_ClosedU) ? 1 : 0, closedV = pimInt(obj, KxPRIMA_ClosedV) ? 1 : 0;
    int64_t cu = int64_t(pimInt(obj, KxPRIMA_ComplexityU)) * 10,
            cv = int64_t(pimInt(obj, KxPRIMA_ComplexityV)) * 10;
    if (cu < 1 || cv < 1) return 1; // nothing to sample
    int64_t nu = cu + closedU, nv = cv + closedV;
    if (nu > pimMaxPoints / nv)
        KX_FAIL("kxposimp", __LINE__, 0, "kxposimp: a %lld by %lld sample grid is too large", (long long)nu,
                (long long)nv);
    auto* grid = static_cast<KxVECTOR*>(KxAllocMem(sizeof(KxVECTOR) * uint64_t(nu * nv), KxMEMF_CLEAR));
    if (!grid)
        KX_FAIL("kxposimp", __LINE__, 0, "kxposimp: no memory for %lld sample points", (long long)(nu * nv));
    for (int64_t j = 0; j < cv; j++) {
        KxVECTOR* row = grid + j * nu;
        KxTagItem tags[] = {{KxPRIMA_EvalTotalU, 0, cu},
                            {KxPRIMA_EvalTotalV, 0, cv},
                            {KxPRIMA_IndexV, 0, j},
                            {KxPRIMA_EvalSpace, 0, 0},
                            {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxPRIMM_EVALUATEROW, 1, pimPtr(row), tags);
        if (closedU) row[cu] = row[0];
    }
    if (closedV) {
        KxVECTOR* last = grid + cv * nu;
        memcpy(last, grid, sizeof(KxVECTOR) * uint64_t(cu));
        if (closedU) last[cu] = grid[0];
    }
    return pimEmit(engine, grid, int32_t(nu), int32_t(nv));
}

int64_t pimRenderImage(KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* visited = reinterpret_cast<void*>(KxTagVal(tags, KxRA_SenderObject, 0));
    void* engine = reinterpret_cast<void*>(KxTagVal(tags, KxPIPA_RenderEngine, 0));
    if (!visited || !engine)
        KX_FAIL("kxposimp", __LINE__, 0, "kxposimp: image render without object or engine");
    bool mapping = KxObjectIsOfKind(visited, pimMappingClid) ||
                   (KxObjectIsOfKind(visited, KxCLID_INSTANCE) &&
                    KxSendMsgA3(visited, KxINSTANCEM_SOURCEISOFKIND, 0, 0, KxArgWord(pimMappingClid)));
    if (mapping) {
        KxTagItem render[] = {{KxPRIMA_RenderEngine, 0, pimPtr(engine)}, {KxTAG_END, 0, 0}};
        return KxSendMsgA3(visited, KxPRIMM_RENDER, pimPtr(render), 0, render);
    }
    int32_t dims = pimInt(visited, KxPRIMA_Dimensions), geometry = pimInt(visited, KxPRIMA_HasGeometry);
    auto flags = uint32_t(pimInt(visited, KxPRIMA_Flags));
    if (!geometry || dims == 0 || (flags & pimInvisibleFlags)) return 1;
    return dims == 1 ? pimCurve(visited, engine) : pimSurface(visited, engine);
}

int64_t pimBeginRender(void* obj, int64_t p1) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    void* engine = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0)) : nullptr;
    if (!engine) KX_FAIL("kxposimp", __LINE__, 0, "kxposimp: render without an engine");
    int64_t id = KxPrimRenderId(obj);
    KxTagItem atom[] = {{KxFRHA_Identifier, 0, id}, {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, atom)) return 0;
    return KxSendMsg(obj, KxRM_OOENUM, KxRA_TargetObject, obj, KxRA_TargetMethod, KxPIPM_RENDERIMAGE,
                     KxPIPA_RenderEngine, engine, KxTAG_END)
               ? 1
               : 0;
}

int64_t pimEachItem(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_GET && item->tag == KxRA_Icon) {
            if (item->value) *reinterpret_cast<void**>(item->value) = KxShapeIcon(pimInfo, pimState);
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = pimPtr(item);
    }
    return result;
}

int64_t pimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, pimInfo, pimState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return pimPtr(KxShapeCreate(cl, obj, p1, p2, args, pimInfo, pimState));
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, pimTable, &handled);
    if (handled) return r;
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<PimData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return pimEachItem(cl, obj, method, args);
    case KxRM_READ:
    case KxRM_WRITE:
        if (!KxShapeFile(args)) KX_FAIL("kxposimp", __LINE__, 0, "kxposimp: no file object");
        return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
    case KxRM_ASSIGN:
        if (args && KxObjectIsOfKind(args, KxCLID_POSTIMAGEPRIM))
            d->word = static_cast<PimData*>(KxInstData(cl, args))->word;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_BEGINRENDERSURFACE:
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_BEGINRENDER: return pimBeginRender(obj, p1);
    case KxPIPM_RENDERIMAGE: return pimRenderImage(args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterPostImagePrimitiveClass(KxApp* app) {
    return KxShapeRegisterUnder(app, pimInfo, pimState, KxCLID_LEVEL);
}
