// kxpostpm: the post particle effect model (296): particle-effect family default and naming.
#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kxpostint.h"

namespace {
enum { POSTPM_DefaultName, POSTPM_ClassName, POSTPM_TextCount };
KxStringEntry postpmTexts[POSTPM_TextCount] = {{"DefaultName", const_cast<char*>("Particle Effect"), 0},
                                               {"ClassName", const_cast<char*>("Particle Effect"), 0}};
KxApp* postpmApp = nullptr;
int32_t postpmCounter = 0;

int64_t postpmPassEach(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) result = kxPostPtr(item);
    return result;
}

int64_t postpmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE)
        return kxPostPtr(kxPostCreateNamed(cl, obj, p1, p2, static_cast<KxTagItem*>(args),
                                           postpmTexts[POSTPM_DefaultName].text, "Particle Effect",
                                           &postpmCounter));
    if (obj == cl && method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(postpmApp, postpmTexts, POSTPM_TextCount);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return postpmPassEach(cl, obj, method, args);
    case KxPEFMM_RENDERBEGIN: return kxPostFamilyBegin(obj, p1, p2, args, int32_t(KxCLID_POSTPARTICLEEFFECT));
    case KxPEFMM_RENDEREND: return kxPostRenderEnd(static_cast<void*>(args), 0);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPostParticleEffectModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_POSTPARTICLEEFFECTMODEL)) return 1;
    if (!KxRegisterPostEffectModelClass(app)) return 0;
    postpmApp = app;
    KxAppOpenLocale(app, "kxcode", "kxpostpm", postpmTexts, POSTPM_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_POSTEFFECTMODEL), KxCLID_POSTPARTICLEEFFECTMODEL, postpmDispatcher, 0,
                      KxRCA_Name, "kxpostpm", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                      KxRCA_Generation, 1, KxRCA_DisplayName, postpmTexts[POSTPM_ClassName].text, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, postpmTexts, POSTPM_TextCount);
        KX_FAIL("kxpostpm", __LINE__, 0, "kxpostpm: cannot create class %d with superclass %d",
                int32_t(KxCLID_POSTPARTICLEEFFECTMODEL), int32_t(KxCLID_POSTEFFECTMODEL));
    }
    return 1;
}
