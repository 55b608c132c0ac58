// kxcylmap: the cylinder mapping, wrapping textures around the axis of its geometry cylinder between
// the cylinder's two end planes.
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kxmapint.h"

namespace {

const char* const cylmapDefaultTexts[2] = {"Cylinder Mapping", "Cylinder Mapping"};
KxStringEntry cylmapTexts[2] = {{"DefaultName", const_cast<char*>("Cylinder Mapping"), 0},
                                {"ClassName", const_cast<char*>("Cylinder Mapping"), 0}};

const KxTagDescr cylmapTable[] = {
    {"Center", KxCYLMAPA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxCYLMAPA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxCYLMAPA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxCYLMAPA_C, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxCYLMAPA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"M1", KxCYLMAPA_M1, 10, 0, 0, 0, 0, 0, 0},
    {"N1", KxCYLMAPA_N1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxCYLMAPA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"M2", KxCYLMAPA_M2, 10, 0, 0, 0, 0, 0, 0},
    {"N2", KxCYLMAPA_N2, 10, 0, 0, 0, 0, 0, 0},
    {"Start Angle", KxCYLMAPA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"End Angle", KxCYLMAPA_AE, 2, 0, 0, 0, 0, 0, 0},
    {"TotalAngle", KxCYLMAPA_Angle, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {"A Length", KxCYLMAPA_ALen, 2, 0, 0, 0, 0, 0, 0},
    {"B Length", KxCYLMAPA_BLen, 2, 0, 0, 0, 0, 0, 0},
    {"Axis Length", KxCYLMAPA_Len, 2, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxProjMapAttr cylmapAttrs[] = {
    {KxCYLMAPA_Center, KxCYLA_Center, true},
    {KxCYLMAPA_A, KxCYLA_A, true},
    {KxCYLMAPA_B, KxCYLA_B, true},
    {KxCYLMAPA_C, KxCYLA_C, true},
    {KxCYLMAPA_P1, KxCYLA_P1, true},
    {KxCYLMAPA_N1, KxCYLA_N1, true},
    {KxCYLMAPA_M1, KxCYLA_M1, true},
    {KxCYLMAPA_P2, KxCYLA_P2, true},
    {KxCYLMAPA_N2, KxCYLA_N2, true},
    {KxCYLMAPA_M2, KxCYLA_M2, true},
    {KxCYLMAPA_AS, KxCYLA_AS, true},
    {KxCYLMAPA_AE, KxCYLA_AE, true},
    {KxCYLMAPA_AS3D, KxCYLA_AS3D, true},
    {KxCYLMAPA_AE3D, KxCYLA_AE3D, true},
    {KxCYLMAPA_Infinite, KxCYLA_Infinite, false},
    {KxCYLMAPA_Uncovered1, KxCYLA_Uncovered1, false},
    {KxCYLMAPA_Uncovered2, KxCYLA_Uncovered2, false},
    {KxCYLMAPA_Sector, KxCYLA_Sector, false},
    {KxCYLMAPA_Len, KxCYLA_Len, true},
    {KxCYLMAPA_ALen, KxCYLA_ALen, true},
    {KxCYLMAPA_BLen, KxCYLA_BLen, true},
    {KxCYLMAPA_Angle, KxCYLA_Angle, true},
};
const uint32_t cylmapChanged[] = {
    KxCYLMAPA_Center, KxCYLMAPA_A,    KxCYLMAPA_B,    KxCYLMAPA_C,    KxCYLMAPA_P1,  KxCYLMAPA_N1,
    KxCYLMAPA_M1,     KxCYLMAPA_P2,   KxCYLMAPA_N2,   KxCYLMAPA_M2,   KxCYLMAPA_AS,  KxCYLMAPA_AE,
    KxCYLMAPA_AS3D,   KxCYLMAPA_AE3D, KxCYLMAPA_ALen, KxCYLMAPA_BLen, KxCYLMAPA_Len, KxCYLMAPA_Angle};
const uint32_t cylmapUpdate[] = {KxCYLMAPA_Center, KxCYLMAPA_A,    KxCYLMAPA_B,    KxCYLMAPA_C,  KxCYLMAPA_AS,
                                 KxCYLMAPA_AE,     KxCYLMAPA_ALen, KxCYLMAPA_BLen, KxCYLMAPA_Len};

int64_t cylmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

void* cylmapGeometry() {
    return KxObjectCreate(KxCLID_CYLINDER, KxCYLA_Uncovered1, 1, KxCYLA_Uncovered2, 1, KxTAG_END);
}

const KxShapeRegFn cylmapPrerequisites[] = {KxRegisterFrMapCylinderClass, KxRegisterMaterialBaseClass,
                                            nullptr};
const KxProjMapInfo cylmapInfo = {{KxCLID_CYLINDERMAPPING, "kxcylmap", "cylindermap", KxCYLMAP_VERSION, 0,
                                   cylmapDispatcher, cylmapTexts, cylmapDefaultTexts, cylmapTable,
                                   "kxobj/clmapcylind", cylmapPrerequisites},
                                  cylmapAttrs,
                                  22,
                                  cylmapChanged,
                                  18,
                                  cylmapChanged,
                                  18,
                                  cylmapUpdate,
                                  9,
                                  true,
                                  true,
                                  false,
                                  true,
                                  true,
                                  true,
                                  cylmapGeometry,
                                  nullptr,
                                  nullptr,
                                  nullptr};
KxShapeClassState cylmapState;

int64_t cylmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxMappingGeometry(obj)) return 0;
    KxMapFrame f;
    if (!KxMapFrameBegin(&f, p1))
        KX_FAIL("kxcylmap", __LINE__, 0, "kxcylmap: no render engine for the mapping");
    KxMapCylinderFrame c;
    if (!KxMapCylinderFrameRead(obj, &f, -1.0, &c)) return 0;
    KxVECTOR axis{c.h2.x - c.h1.x, c.h2.y - c.h1.y, c.h2.z - c.h1.z};
    KxVECTOR start = c.h1;
    KxVECTOR d{-c.c.x, -c.c.y, -c.c.z};
    if (PMul(&d, &axis) < 0) {
        start = c.h2;
        axis = KxVECTOR{-axis.x, -axis.y, -axis.z};
    }
    KxTagItem tags[8] = {{KxFRMCYLA_Center, 0, reinterpret_cast<intptr_t>(&start)},
                         {KxFRMCYLA_A, 0, reinterpret_cast<intptr_t>(&c.a)},
                         {KxFRMCYLA_B, 0, reinterpret_cast<intptr_t>(&c.b)},
                         {KxFRMCYLA_C, 0, reinterpret_cast<intptr_t>(&axis)},
                         {KxFRMCYLA_As, 0, reinterpret_cast<intptr_t>(&c.as)},
                         {KxFRMCYLA_Ae, 0, reinterpret_cast<intptr_t>(&c.ae)}};
    int64_t r = KxMapBeginRenderWith(cl, obj, p1, p2, KxCLID_FRMAPCYLINDER, tags, 6, args);
    if (r) KxMapFramePop(&f);
    return r ? 1 : 0;
}

int64_t cylmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_BEGINRENDER) return cylmapBeginRender(cl, obj, p1, p2, args);
    bool handled = false;
    int64_t r = KxProjMapMessage(cylmapInfo, cylmapState, cl, obj, method, p1, p2, args, &handled);
    return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterCylinderMappingClass(KxApp* app) {
    return KxProjMapRegister(app, cylmapInfo, cylmapState);
}
