// kxpyrmap: the pyramid mapping, a central projection from the apex of its geometry pyramid.
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kxmapint.h"

namespace {

const char* const pyrmapDefaultTexts[2] = {"Pyramid Mapping", "Pyramid Mapping"};
KxStringEntry pyrmapTexts[2] = {{"DefaultName", const_cast<char*>("Pyramid Mapping"), 0},
                                {"ClassName", const_cast<char*>("Pyramid Mapping"), 0}};

const KxTagDescr pyrmapTable[] = {
    {"P0", KxPYRMAPA_P0, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxPYRMAPA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxPYRMAPA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"P3", KxPYRMAPA_P3, 10, 0, 0, 0, 0, 0, 0},
    {"Width", KxPYRMAPA_Width, 2, 0, 0, 0, 0, 0, 0},
    {"Height", KxPYRMAPA_Height, 2, 0, 0, 0, 0, 0, 0},
    {"Depth", KxPYRMAPA_Depth, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxProjMapAttr pyrmapAttrs[] = {
    {KxPYRMAPA_P0, KxPYRAA_P0, true},       {KxPYRMAPA_P1, KxPYRAA_P1, true},
    {KxPYRMAPA_P2, KxPYRAA_P2, true},       {KxPYRMAPA_P3, KxPYRAA_P3, true},
    {KxPYRMAPA_Width, KxPYRAA_Width, true}, {KxPYRMAPA_Height, KxPYRAA_Height, true},
    {KxPYRMAPA_Depth, KxPYRAA_Depth, true},
};
const uint32_t pyrmapAll[] = {KxPYRMAPA_P0,    KxPYRMAPA_P1,     KxPYRMAPA_P2,   KxPYRMAPA_P3,
                              KxPYRMAPA_Width, KxPYRMAPA_Height, KxPYRMAPA_Depth};

int64_t pyrmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

void* pyrmapGeometry() {
    return KxObjectCreate(KxCLID_PYRAMID, KxPYRAA_NoFloor, 1, KxTAG_END);
}

const KxShapeRegFn pyrmapPrerequisites[] = {KxRegisterFrMapPyramidClass, KxRegisterMaterialBaseClass,
                                            KxRegisterPyramidClass, nullptr};
const KxProjMapInfo pyrmapInfo = {{KxCLID_PYRAMIDMAPPING, "kxpyrmap", "pyramidmap", KxPYRMAP_VERSION, 0,
                                   pyrmapDispatcher, pyrmapTexts, pyrmapDefaultTexts, pyrmapTable,
                                   "kxobj/clmappyram", pyrmapPrerequisites},
                                  pyrmapAttrs,
                                  7,
                                  pyrmapAll,
                                  7,
                                  pyrmapAll,
                                  7,
                                  pyrmapAll,
                                  7,
                                  true,
                                  true,
                                  false,
                                  true,
                                  false,
                                  true,
                                  pyrmapGeometry,
                                  nullptr,
                                  nullptr,
                                  nullptr};
KxShapeClassState pyrmapState;

int64_t pyrmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* g = KxMappingGeometry(obj);
    if (!g) return 0;
    KxVECTOR p[4] = {};
    KxGetAttrs(g, KxPYRAA_P0, &p[0], KxPYRAA_P1, &p[1], KxPYRAA_P2, &p[2], KxPYRAA_P3, &p[3], KxTAG_END);
    KxMapFrame f;
    if (!KxMapFrameBegin(&f, p1))
        KX_FAIL("kxpyrmap", __LINE__, 0, "kxpyrmap: no render engine for the mapping");
    for (KxVECTOR& q : p)
        KxMapFramePoint(f, &q);
    if (!KxMapFramePush(&f)) return 0;
    KxVECTOR a, b, c;
    VSub(&a, &p[0], &p[1]);
    VSub(&b, &p[0], &p[2]);
    c = KxVECTOR{(p[1].x + p[2].x) / 2 - p[3].x, (p[1].y + p[2].y) / 2 - p[3].y,
                 (p[1].z + p[2].z) / 2 - p[3].z};
    KxTagItem tags[6] = {{KxFRMPYRA_Center, 0, reinterpret_cast<intptr_t>(&p[3])},
                         {KxFRMPYRA_A, 0, reinterpret_cast<intptr_t>(&a)},
                         {KxFRMPYRA_B, 0, reinterpret_cast<intptr_t>(&b)},
                         {KxFRMPYRA_C, 0, reinterpret_cast<intptr_t>(&c)}};
    int64_t r = KxMapBeginRenderWith(cl, obj, p1, p2, KxCLID_FRMAPPYRAMID, tags, 4, args);
    if (r) KxMapFramePop(&f);
    return r ? 1 : 0;
}

int64_t pyrmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_BEGINRENDER) return pyrmapBeginRender(cl, obj, p1, p2, args);
    bool handled = false;
    int64_t r = KxProjMapMessage(pyrmapInfo, pyrmapState, cl, obj, method, p1, p2, args, &handled);
    return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterPyramidMappingClass(KxApp* app) {
    return KxProjMapRegister(app, pyrmapInfo, pyrmapState);
}
