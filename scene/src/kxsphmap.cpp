// kxsphmap: the sphere mapping, a spherical projection around the centre of its geometry sphere.
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kxmapint.h"

namespace {

struct SphMapData {
    uint8_t flags; // SPHMAPF_*
};
constexpr uint8_t SPHMAPF_ENVIRONMENT = 0x1;
constexpr uint8_t SPHMAPF_REVERSEDPOLE = 0x2; // read from data of version 1

const char* const sphmapDefaultTexts[2] = {"Sphere mapping", "Sphere Mapping"};
KxStringEntry sphmapTexts[2] = {{"DefaultName", const_cast<char*>("Sphere mapping"), 0},
                                {"ClassName", const_cast<char*>("Sphere Mapping"), 0}};

const KxTagDescr sphmapTable[] = {
    {"Center", KxSPHMAPA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"A", KxSPHMAPA_A, 10, 0, 0, 0, 0, 0, 0},
    {"B", KxSPHMAPA_B, 10, 0, 0, 0, 0, 0, 0},
    {"C", KxSPHMAPA_C, 10, 0, 0, 0, 0, 0, 0},
    {"LengthA", KxSPHMAPA_LengthA, 2, 0, 0, 0, 0, 0, 0},
    {"LengthB", KxSPHMAPA_LengthB, 2, 0, 0, 0, 0, 0, 0},
    {"LengthC", KxSPHMAPA_LengthC, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxProjMapAttr sphmapAttrs[] = {
    {KxSPHMAPA_Center, KxSPHA_Center, true},
    {KxSPHMAPA_A, KxSPHA_A, true},
    {KxSPHMAPA_B, KxSPHA_B, true},
    {KxSPHMAPA_C, KxSPHA_C, true},
    {KxSPHMAPA_LengthA, KxSPHA_LengthA, true},
    {KxSPHMAPA_LengthB, KxSPHA_LengthB, true},
    {KxSPHMAPA_LengthC, KxSPHA_LengthC, true},
};
const uint32_t sphmapAxes[] = {KxSPHMAPA_Center, KxSPHMAPA_A, KxSPHMAPA_B, KxSPHMAPA_C};
const uint32_t sphmapUpdate[] = {KxSPHMAPA_Center,  KxSPHMAPA_A,       KxSPHMAPA_B,      KxSPHMAPA_C,
                                 KxSPHMAPA_LengthA, KxSPHMAPA_LengthB, KxSPHMAPA_LengthC};

int64_t sphmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

inline SphMapData* sphmapData(KxClass* cl, void* obj) {
    return static_cast<SphMapData*>(KxInstData(cl, obj));
}

void* sphmapGeometry() {
    void* s = KxObjectCreate(KxCLID_SPHERE, KxTAG_END);
    if (!s) return nullptr;
    KxSendMsgA3(s, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPRIMF_UNCOVERED1));
    KxSendMsgA3(s, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPRIMF_UNCOVERED2));
    return s;
}

bool sphmapOwnSet(KxClass* cl, void* obj, KxTagItem* item, bool* parentChange) {
    if (item->tag != KxSPHMAPA_EnvironmentMap) return false;
    SphMapData* d = sphmapData(cl, obj);
    d->flags =
        item->value ? uint8_t(d->flags | SPHMAPF_ENVIRONMENT) : uint8_t(d->flags & ~SPHMAPF_ENVIRONMENT);
    *parentChange = true;
    return true;
}

bool sphmapOwnGet(KxClass* cl, void* obj, KxTagItem* item) {
    if (item->tag != KxSPHMAPA_EnvironmentMap) return false;
    KxShapePutInt(item, sphmapData(cl, obj)->flags & SPHMAPF_ENVIRONMENT);
    return true;
}

const KxShapeRegFn sphmapPrerequisites[] = {KxRegisterFrMapSphericalClass, KxRegisterMaterialBaseClass,
                                            nullptr};
const KxProjMapInfo sphmapInfo = {{KxCLID_SPHEREMAPPING, "kxsphmap", "spheremap", KxSPHMAP_VERSION,
                                   int32_t(sizeof(SphMapData)), sphmapDispatcher, sphmapTexts,
                                   sphmapDefaultTexts, sphmapTable, "kxobj/clmapsphere", sphmapPrerequisites},
                                  sphmapAttrs,
                                  7,
                                  sphmapAxes,
                                  4,
                                  sphmapAxes,
                                  4,
                                  sphmapUpdate,
                                  7,
                                  false,
                                  false,
                                  true,
                                  false,
                                  false,
                                  true,
                                  sphmapGeometry,
                                  sphmapOwnSet,
                                  sphmapOwnGet,
                                  nullptr};
KxShapeClassState sphmapState;

int64_t sphmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* g = KxMappingGeometry(obj);
    if (!g) return 0;
    KxVECTOR c{}, a{}, b{}, z{};
    KxGetAttrs(g, KxSPHA_Center, &c, KxSPHA_A, &a, KxSPHA_B, &b, KxSPHA_C, &z, KxTAG_END);
    KxMapFrame f;
    if (!KxMapFrameBegin(&f, p1))
        KX_FAIL("kxsphmap", __LINE__, 0, "kxsphmap: no render engine for the mapping");
    KxMapFramePoint(f, &c);
    KxMapFrameDirection(f, &a);
    KxMapFrameDirection(f, &b);
    KxMapFrameDirection(f, &z);
    if (!KxMapFramePush(&f)) return 0;
    SphMapData* d = sphmapData(cl, obj);
    if (d->flags & SPHMAPF_REVERSEDPOLE) z = KxVECTOR{-z.x, -z.y, -z.z};
    KxTagItem tags[7] = {{KxFRMSPHA_Center, 0, reinterpret_cast<intptr_t>(&c)},
                         {KxFRMSPHA_A, 0, reinterpret_cast<intptr_t>(&a)},
                         {KxFRMSPHA_B, 0, reinterpret_cast<intptr_t>(&b)},
                         {KxFRMSPHA_C, 0, reinterpret_cast<intptr_t>(&z)},
                         {KxFRMSPHA_EnvironmentMap, 0, d->flags & SPHMAPF_ENVIRONMENT}};
    int64_t r = KxMapBeginRenderWith(cl, obj, p1, p2, KxCLID_FRMAPSPHERE, tags, 5, args);
    if (r) KxMapFramePop(&f);
    return r ? 1 : 0;
}

int64_t sphmapRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxsphmap", __LINE__, 0, "kxsphmap: no file object to read the mapping from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_SPHEREMAPPING), static_cast<KxTagItem*>(args));
    SphMapData* d = sphmapData(cl, obj);
    if (version >= 2) {
        uint8_t flags = 0;
        if (!KxShapeReadByte(f, &flags))
            KX_FAIL("kxsphmap", __LINE__, 0, "kxsphmap: the file ends before the sphere mapping's flags");
        d->flags = flags;
    } else if (version == 1) {
        int16_t word = 0;
        if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &word))
            KX_FAIL("kxsphmap", __LINE__, 0, "kxsphmap: the file ends before the sphere mapping's flag word");
        if (word) d->flags |= SPHMAPF_ENVIRONMENT;
        d->flags |= SPHMAPF_REVERSEDPOLE;
    }
    return 1;
}

int64_t sphmapWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxsphmap", __LINE__, 0, "kxsphmap: no file object to write the mapping to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxShapeWriteByte(f, sphmapData(cl, obj)->flags) ? 1 : 0;
}

int64_t sphmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object) {
        switch (method) {
        case KxPRIMM_BEGINRENDER: return sphmapBeginRender(cl, obj, p1, p2, args);
        case KxRM_READ: return sphmapRead(cl, obj, p1, p2, args);
        case KxRM_WRITE: return sphmapWrite(cl, obj, p1, p2, args);
        case KxRM_ASSIGN:
            if (args && args != obj && KxObjectIsOfKind(args, KxCLID_SPHEREMAPPING))
                *sphmapData(cl, obj) = *sphmapData(cl, args);
            return KxInheritA3(cl, obj, method, p1, p2, args);
        default: break;
        }
    }
    bool handled = false;
    int64_t r = KxProjMapMessage(sphmapInfo, sphmapState, cl, obj, method, p1, p2, args, &handled);
    return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterSphereMappingClass(KxApp* app) {
    return KxProjMapRegister(app, sphmapInfo, sphmapState);
}
