// kxparmap: the parallel mapping, a projection along the edges of a box (its geometry cube).
#include "kx/kxfrbaseids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kxmapint.h"

namespace {

struct ParMapData {
    uint8_t roll;
};

const char* const parmapDefaultTexts[2] = {"Parallel Mapping", "Parallel Mapping"};
KxStringEntry parmapTexts[2] = {{"DefaultName", const_cast<char*>("Parallel Mapping"), 0},
                                {"ClassName", const_cast<char*>("Parallel Mapping"), 0}};

const KxTagDescr parmapTable[] = {
    {"Roll", KxPARMAPA_Roll, 17, 2, 0, 0, 0, 0, 0},
    {"P0", KxPARMAPA_P0, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxPARMAPA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxPARMAPA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"P3", KxPARMAPA_P3, 10, 0, 0, 0, 0, 0, 0},
    {"Width", KxPARMAPA_Width, 2, 0, 0, 0, 0, 0, 0},
    {"Height", KxPARMAPA_Height, 2, 0, 0, 0, 0, 0, 0},
    {"Depth", KxPARMAPA_Depth, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxProjMapAttr parmapAttrs[] = {
    {KxPARMAPA_P0, KxCUBEA_P0, true},       {KxPARMAPA_P1, KxCUBEA_P1, true},
    {KxPARMAPA_P2, KxCUBEA_P2, true},       {KxPARMAPA_P3, KxCUBEA_P3, true},
    {KxPARMAPA_Width, KxCUBEA_Width, true}, {KxPARMAPA_Height, KxCUBEA_Height, true},
    {KxPARMAPA_Depth, KxCUBEA_Depth, true},
};
const uint32_t parmapAll[] = {KxPARMAPA_P0,    KxPARMAPA_P1,     KxPARMAPA_P2,   KxPARMAPA_P3,
                              KxPARMAPA_Width, KxPARMAPA_Height, KxPARMAPA_Depth};

int64_t parmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

inline ParMapData* parmapData(KxClass* cl, void* obj) {
    return static_cast<ParMapData*>(KxInstData(cl, obj));
}

void* parmapGeometry() {
    return KxObjectCreate(KxCLID_CUBE, KxCUBEA_Uncovered1, 1, KxCUBEA_Uncovered2, 1, KxTAG_END);
}

bool parmapOwnSet(KxClass* cl, void* obj, KxTagItem* item, bool*) {
    if (item->tag != KxPARMAPA_Roll) return false;
    KxShapePrep(obj, KxPARMAPA_Roll);
    parmapData(cl, obj)->roll = item->value ? 1 : 0;
    KxShapeChanged(obj, KxPARMAPA_Roll);
    return true;
}

bool parmapOwnGet(KxClass* cl, void* obj, KxTagItem* item) {
    if (item->tag != KxPARMAPA_Roll) return false;
    KxShapePutInt(item, parmapData(cl, obj)->roll);
    return true;
}

const KxShapeRegFn parmapPrerequisites[] = {KxRegisterFrMapParallelClass, KxRegisterMaterialBaseClass,
                                            KxRegisterCubeClass, nullptr};
const KxProjMapInfo parmapInfo = {{KxCLID_PARALLELMAPPING, "kxparmap", "parallelmap", KxPARMAP_VERSION,
                                   int32_t(sizeof(ParMapData)), parmapDispatcher, parmapTexts,
                                   parmapDefaultTexts, parmapTable, nullptr, parmapPrerequisites},
                                  parmapAttrs,
                                  7,
                                  parmapAll,
                                  7,
                                  parmapAll,
                                  4,
                                  parmapAll,
                                  7,
                                  true,
                                  true,
                                  true,
                                  true,
                                  false,
                                  false,
                                  parmapGeometry,
                                  parmapOwnSet,
                                  parmapOwnGet,
                                  nullptr};
KxShapeClassState parmapState;

int64_t parmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* g = KxMappingGeometry(obj);
    if (!g) return 0;
    KxVECTOR p[4] = {};
    KxGetAttrs(g, KxCUBEA_P0, &p[0], KxCUBEA_P1, &p[1], KxCUBEA_P2, &p[2], KxCUBEA_P3, &p[3], KxTAG_END);
    KxMapFrame f;
    if (!KxMapFrameBegin(&f, p1))
        KX_FAIL("kxparmap", __LINE__, 0, "kxparmap: no render engine for mapping '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    for (KxVECTOR& q : p)
        KxMapFramePoint(f, &q);
    if (!KxMapFramePush(&f)) return 0;
    KxVECTOR a, b, c;
    VSub(&a, &p[0], &p[1]);
    VSub(&b, &p[0], &p[2]);
    VSub(&c, &p[0], &p[3]);
    KxTagItem tags[7] = {{KxFRMPARA_Center, 0, reinterpret_cast<intptr_t>(&p[0])},
                         {KxFRMPARA_A, 0, reinterpret_cast<intptr_t>(&a)},
                         {KxFRMPARA_B, 0, reinterpret_cast<intptr_t>(&b)},
                         {KxFRMPARA_C, 0, reinterpret_cast<intptr_t>(&c)},
                         {KxFRMPARA_FollowNormal, 0, parmapData(cl, obj)->roll}};
    int64_t r = KxMapBeginRenderWith(cl, obj, p1, p2, KxCLID_FRMAPPAR, tags, 5, args);
    if (r) KxMapFramePop(&f);
    return r ? 1 : 0;
}

int64_t parmapRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxparmap", __LINE__, 0, "kxparmap: no file object to read the mapping from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    if (KxVersionForClid(int32_t(KxCLID_PARALLELMAPPING), static_cast<KxTagItem*>(args)) < 1) return 1;
    uint8_t roll = 0;
    if (!KxShapeReadByte(f, &roll))
        KX_FAIL("kxparmap", __LINE__, 0, "kxparmap: the file ends before the roll flag of mapping '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    parmapData(cl, obj)->roll = roll ? 1 : 0;
    return 1;
}

int64_t parmapWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxparmap", __LINE__, 0, "kxparmap: no file object to write the mapping to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxShapeWriteByte(f, parmapData(cl, obj)->roll) ? 1 : 0;
}

int64_t parmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object) {
        switch (method) {
        case KxPRIMM_BEGINRENDER: return parmapBeginRender(cl, obj, p1, p2, args);
        case KxRM_READ: return parmapRead(cl, obj, p1, p2, args);
        case KxRM_WRITE: return parmapWrite(cl, obj, p1, p2, args);
        case KxRM_ASSIGN:
            if (args && args != obj && KxObjectIsOfKind(args, KxCLID_PARALLELMAPPING))
                *parmapData(cl, obj) = *parmapData(cl, args);
            return KxInheritA3(cl, obj, method, p1, p2, args);
        default: break;
        }
    }
    bool handled = false;
    int64_t r = KxProjMapMessage(parmapInfo, parmapState, cl, obj, method, p1, p2, args, &handled);
    return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterParallelMappingClass(KxApp* app) {
    return KxProjMapRegister(app, parmapInfo, parmapState);
}
