// kxdskmap: the disk mapping, projecting across the axis of its geometry cylinder onto a disk; older
// disk mappings kept an ellipse, which reading turns into a cylinder.
#include <cmath>

#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kxmapint.h"

namespace {

const char* const dskmapDefaultTexts[2] = {"Disk Mapping", "Disk Mapping"};
KxStringEntry dskmapTexts[2] = {{"DefaultName", const_cast<char*>("Disk Mapping"), 0},
                                {"ClassName", const_cast<char*>("Disk Mapping"), 0}};

const KxTagDescr dskmapTable[] = {
    {"Center", KxDSKMAPA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxDSKMAPA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxDSKMAPA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxDSKMAPA_C, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxDSKMAPA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"M1", KxDSKMAPA_M1, 10, 0, 0, 0, 0, 0, 0},
    {"N1", KxDSKMAPA_N1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxDSKMAPA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"M2", KxDSKMAPA_M2, 10, 0, 0, 0, 0, 0, 0},
    {"N2", KxDSKMAPA_N2, 10, 0, 0, 0, 0, 0, 0},
    {"Start Angle", KxDSKMAPA_AS, 2, 0, 0, 0, 0, 0, 0},
    {"End Angle", KxDSKMAPA_AE, 2, 0, 0, 0, 0, 0, 0},
    {"TotalAngle", KxDSKMAPA_Angle, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {"A Length", KxDSKMAPA_ALen, 2, 0, 0, 0, 0, 0, 0},
    {"B Length", KxDSKMAPA_BLen, 2, 0, 0, 0, 0, 0, 0},
    {"Axis Length", KxDSKMAPA_Len, 2, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxProjMapAttr dskmapAttrs[] = {
    {KxDSKMAPA_Center, KxCYLA_Center, true}, {KxDSKMAPA_A, KxCYLA_A, true},
    {KxDSKMAPA_B, KxCYLA_B, true},           {KxDSKMAPA_C, KxCYLA_C, true},
    {KxDSKMAPA_P1, KxCYLA_P1, true},         {KxDSKMAPA_N1, KxCYLA_N1, true},
    {KxDSKMAPA_M1, KxCYLA_M1, true},         {KxDSKMAPA_P2, KxCYLA_P2, true},
    {KxDSKMAPA_N2, KxCYLA_N2, true},         {KxDSKMAPA_M2, KxCYLA_M2, true},
    {KxDSKMAPA_AS, KxCYLA_AS, true},         {KxDSKMAPA_AE, KxCYLA_AE, true},
    {KxDSKMAPA_AS3D, KxCYLA_AS3D, true},     {KxDSKMAPA_AE3D, KxCYLA_AE3D, true},
    {KxDSKMAPA_Sector, KxCYLA_Sector, true}, {KxDSKMAPA_Len, KxCYLA_Len, true},
    {KxDSKMAPA_ALen, KxCYLA_ALen, true},     {KxDSKMAPA_BLen, KxCYLA_BLen, true},
    {KxDSKMAPA_Angle, KxCYLA_Angle, true},
};
const uint32_t dskmapChanged[] = {
    KxDSKMAPA_Center, KxDSKMAPA_A,    KxDSKMAPA_B,    KxDSKMAPA_C,    KxDSKMAPA_P1, KxDSKMAPA_N1,
    KxDSKMAPA_M1,     KxDSKMAPA_P2,   KxDSKMAPA_N2,   KxDSKMAPA_M2,   KxDSKMAPA_AS, KxDSKMAPA_AE,
    KxDSKMAPA_AS3D,   KxDSKMAPA_AE3D, KxDSKMAPA_ALen, KxDSKMAPA_BLen, KxDSKMAPA_Len};
const uint32_t dskmapUpdate[] = {KxDSKMAPA_Center, KxDSKMAPA_A,    KxDSKMAPA_B,    KxDSKMAPA_AS,
                                 KxDSKMAPA_AE,     KxDSKMAPA_ALen, KxDSKMAPA_BLen, KxDSKMAPA_Len};

int64_t dskmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

void* dskmapGeometry() {
    return KxObjectCreate(KxCLID_CYLINDER, KxCYLA_Uncovered2, 1, KxTAG_END);
}

// A new disk: C across A and B, end planes at the centre and at its tip spanned by 0.9 A and 0.9 B.
void dskmapAfterCreate(void* obj, KxTagItem* tags) {
    void* g = KxMappingGeometry(obj);
    if (!g) return;
    bool changed = false;
    if (!KxTagFind(KxDSKMAPA_C, tags)) {
        KxVECTOR a{}, b{}, c{};
        KxGetAttrs(g, KxCYLA_A, &a, KxCYLA_B, &b, KxTAG_END);
        VNorm(&a);
        VCross(&c, &a, &b);
        KxSetAttrs(g, KxCYLA_C, &c, KxTAG_END);
        changed = true;
    }
    if (!KxTagFind(KxDSKMAPA_P1, tags) && !KxTagFind(KxDSKMAPA_P2, tags)) {
        KxVECTOR a{}, b{}, c{}, center{};
        KxGetAttrs(g, KxCYLA_A, &a, KxCYLA_B, &b, KxCYLA_C, &c, KxCYLA_Center, &center, KxTAG_END);
        KxVECTOR m{0.9 * a.x, 0.9 * a.y, 0.9 * a.z}, n{0.9 * b.x, 0.9 * b.y, 0.9 * b.z};
        KxVECTOR tip{center.x + c.x, center.y + c.y, center.z + c.z};
        KxSetAttrs(g, KxCYLA_P1, &center, KxCYLA_M1, &m, KxCYLA_N1, &n, KxCYLA_P2, &tip, KxCYLA_M2, &m,
                   KxCYLA_N2, &n, KxTAG_END);
        changed = true;
    }
    if (changed) KxShapeInvalidate(obj);
}

const KxShapeRegFn dskmapPrerequisites[] = {KxRegisterFrMapDiskClass, KxRegisterMaterialBaseClass, nullptr};
const KxProjMapInfo dskmapInfo = {{KxCLID_DISKMAPPING, "kxdskmap", "diskmap", KxDSKMAP_VERSION, 0,
                                   dskmapDispatcher, dskmapTexts, dskmapDefaultTexts, dskmapTable,
                                   "kxobj/clmapdisk", dskmapPrerequisites},
                                  dskmapAttrs,
                                  19,
                                  dskmapChanged,
                                  17,
                                  dskmapChanged,
                                  17,
                                  dskmapUpdate,
                                  8,
                                  true,
                                  true,
                                  false,
                                  false,
                                  false,
                                  true,
                                  dskmapGeometry,
                                  nullptr,
                                  nullptr,
                                  dskmapAfterCreate};
KxShapeClassState dskmapState;

int64_t dskmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxMappingGeometry(obj)) return 0;
    KxMapFrame f;
    if (!KxMapFrameBegin(&f, p1))
        KX_FAIL("kxdskmap", __LINE__, 0, "kxdskmap: no render engine for the mapping");
    KxMapCylinderFrame c;
    if (!KxMapCylinderFrameRead(obj, &f, 1.0, &c)) return 0;
    KxVECTOR span{c.h2.x - c.h1.x, c.h2.y - c.h1.y, c.h2.z - c.h1.z};
    if (PMul(&c.c, &span) < 0) c.c = KxVECTOR{-c.c.x, -c.c.y, -c.c.z};
    KxTagItem tags[8] = {{KxFRMDISKA_Center, 0, reinterpret_cast<intptr_t>(&c.h1)},
                         {KxFRMDISKA_A, 0, reinterpret_cast<intptr_t>(&c.a)},
                         {KxFRMDISKA_B, 0, reinterpret_cast<intptr_t>(&c.b)},
                         {KxFRMDISKA_C, 0, reinterpret_cast<intptr_t>(&c.c)},
                         {KxFRMDISKA_As, 0, reinterpret_cast<intptr_t>(&c.as)},
                         {KxFRMDISKA_Ae, 0, reinterpret_cast<intptr_t>(&c.ae)}};
    int64_t r = KxMapBeginRenderWith(cl, obj, p1, p2, KxCLID_FRMAPDISK, tags, 6, args);
    if (r) KxMapFramePop(&f);
    return r ? 1 : 0;
}

// Older disk mappings kept an ellipse: it becomes a cylinder whose second end is open.
int64_t dskmapRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    void* g = KxMappingGeometry(obj);
    if (!g || !KxObjectIsOfKind(g, KxCLID_ELLIPSE)) return 1;
    KxVECTOR center{}, a{}, b{}, c{};
    double as = 0, ae = 0;
    KxGetAttrs(g, KxELLIPSEA_Center, &center, KxELLIPSEA_A, &a, KxELLIPSEA_B, &b, KxELLIPSEA_AS, &as,
               KxELLIPSEA_AE, &ae, KxTAG_END);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &center);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &a);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &b);
    NormCross(&c, &a, &b);
    double length = sqrt(PMul(&a, &a));
    c = KxVECTOR{c.x * length, c.y * length, c.z * length};
    KxVECTOR tip{center.x + c.x, center.y + c.y, center.z + c.z};
    void* cylinder =
        KxObjectCreate(KxCLID_CYLINDER, KxCYLA_Center, &center, KxCYLA_A, &a, KxCYLA_B, &b, KxCYLA_C, &c,
                       KxCYLA_P1, &center, KxCYLA_M1, &a, KxCYLA_N1, &b, KxCYLA_P2, &tip, KxCYLA_M2, &a,
                       KxCYLA_N2, &b, KxCYLA_AS, &as, KxCYLA_AE, &ae, KxCYLA_Uncovered2, 1, KxTAG_END);
    // Without a cylinder the mapping is left without geometry.
    KxSetAttrs(obj, KxMAPA_GeometryObject, cylinder, KxTAG_END);
    return 1;
}

int64_t dskmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_BEGINRENDER) return dskmapBeginRender(cl, obj, p1, p2, args);
    if (object && method == KxRM_READ) return dskmapRead(cl, obj, p1, p2, args);
    bool handled = false;
    int64_t r = KxProjMapMessage(dskmapInfo, dskmapState, cl, obj, method, p1, p2, args, &handled);
    return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterDiskMappingClass(KxApp* app) {
    return KxProjMapRegister(app, dskmapInfo, dskmapState);
}
