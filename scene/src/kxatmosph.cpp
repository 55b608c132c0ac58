// kxatmosph: the atmosphere, a mapping whose material acts on the whole volume of the scene: rendered as
// a level holding its render mapping and an empty volume.
#include "kx/kxfrbaseids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxmapint.h"

namespace {

const char* const atmosphDefaultTexts[2] = {"Atmosphere", "Atmosphere"};
KxStringEntry atmosphTexts[2] = {{"DefaultName", const_cast<char*>("Atmosphere"), 0},
                                 {"ClassName", const_cast<char*>("Atmosphere"), 0}};

int64_t atmosphDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn atmosphPrerequisites[] = {KxRegisterFrMapASCClass, KxRegisterFrMapLSCClass,
                                             KxRegisterMaterialBaseClass, nullptr};
const KxTagDescr atmosphNoTable[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};
const KxShapeClassInfo atmosphInfo = {
    KxCLID_ATMOSPHERE,   "kxatmosph",  "atmosphere",        KxATMOSPH_VERSION, 2,
    atmosphDispatcher,   atmosphTexts, atmosphDefaultTexts, atmosphNoTable,    nullptr,
    atmosphPrerequisites};
KxShapeClassState atmosphState;

inline int64_t atmosphPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

int64_t atmosphSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = atmosphPtr(item);
    return result;
}

int64_t atmosphGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPRIMA_HasGeometry) {
            KxShapePutInt(item, 0);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = atmosphPtr(item);
    }
    return result;
}

// The render tags come in p1, as the primitive's render messages take them.
int64_t atmosphRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    auto* filter = reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderFilter, 0));
    void* engine = reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0));
    if (filter) {
        auto mth = uint32_t(KxTagVal(tags, KxPRIMA_RenderFilterMth, 0));
        int64_t answer = KxSendMsgA3(filter, mth, atmosphPtr(obj), atmosphPtr(tags), nullptr);
        if (answer == -1) return 0;
        if (answer == 0) return 1;
    }
    if (!KxInheritA3(cl, obj, KxPRIMM_ISRENDERVISIBLE, p1, 0, nullptr)) return 1;
    if (!engine) KX_FAIL("kxatmosph", __LINE__, 0, "kxatmosph: no render engine for the atmosphere");
    if (!KxSendMsgA3(engine, KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, nullptr)) return 0;
    if (!KxInheritA3(cl, obj, KxPRIMM_RENDER, p1, p2, args)) return 0;
    KxTagItem volume[] = {{400500, 0, 1}, {KxTAG_END, 0, 0}};
    bool ok = KxSendMsgA3(engine, KxFRM_BEGINVOLUME, KxCLID_VEMPTY, 0, volume) != 0;
    ok = KxSendMsgA3(engine, KxFRM_ENDVOLUME, 0, 0, nullptr) != 0 && ok;
    ok = KxSendMsgA3(engine, KxFRM_ENDLEVEL, 0, 0, nullptr) != 0 && ok;
    return ok ? 1 : 0;
}

int64_t atmosphFile(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxShapeFile(args)) KX_FAIL("kxatmosph", __LINE__, 0, "kxatmosph: no file object for the atmosphere");
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t atmosphDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, atmosphInfo, atmosphState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE)
        return atmosphPtr(KxShapeCreate(cl, obj, p1, p2, args, atmosphInfo, atmosphState));
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return atmosphSet(cl, obj, args);
    case KxRM_GET: return atmosphGet(cl, obj, args);
    case KxRM_READ:
    case KxRM_WRITE: return atmosphFile(cl, obj, method, p1, p2, args);
    case KxPRIMM_RENDER: return atmosphRender(cl, obj, p1, p2, args);
    case KxPRIMM_BEGINRENDER:
        return KxInheritA3(cl, obj, method, p1, p2 ? p2 : int64_t(KxCLID_FRMAPPING), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterAtmosphereClass(KxApp* app) {
    return KxMapRegisterMember(app, atmosphInfo, atmosphState, false);
}
