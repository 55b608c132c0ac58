// kxpostim: the post image effect model (220): image-effect family default, name lookup, automatic effects.
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxpostint.h"

namespace {
struct PostImData {
    void* findObj; // not counted
    int32_t findMethod;
    int32_t pad;
};

constexpr int32_t postimVersion = 2;
constexpr int32_t postimGrowBy = 5;

enum { POSTIM_DefaultName, POSTIM_ClassName, POSTIM_TextCount };
KxStringEntry postimTexts[POSTIM_TextCount] = {{"DefaultName", const_cast<char*>("Image Effect"), 0},
                                               {"ClassName", const_cast<char*>("Image Effect"), 0}};
KxApp* postimApp = nullptr;
int32_t postimCounter = 0;
int32_t* postimAuto = nullptr;
int32_t postimAutoCount = 0;
int32_t postimAutoCapacity = 0;

inline PostImData* postimDataOf(KxClass* cl, void* obj) {
    return static_cast<PostImData*>(KxInstData(cl, obj));
}

bool postimSetOne(PostImData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxPIEMA_FindEffectByNameObj: d->findObj = reinterpret_cast<void*>(item->value); return true;
    case KxPIEMA_FindEffectByNameMethod: d->findMethod = int32_t(item->value); return true;
    default: return false;
    }
}

int64_t postimCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* created = kxPostCreateNamed(cl, obj, p1, p2, tags, postimTexts[POSTIM_DefaultName].text,
                                      "Image Effect", &postimCounter);
    if (!created) return 0;
    PostImData* d = postimDataOf(cl, created);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        postimSetOne(d, item);
    return kxPostPtr(created);
}

int64_t postimSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PostImData* d = postimDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!postimSetOne(d, item) && KxInheritTag(cl, obj, KxRM_SET, item)) result = kxPostPtr(item);
    return result;
}

int64_t postimPassEach(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) result = kxPostPtr(item);
    return result;
}

int64_t postimGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        if (item->tag == KxPIEMA_AutoEffectCount) {
            if (a) *static_cast<int32_t*>(a) = postimAutoCount;
            result = kxPostPtr(item);
        } else if (item->tag == KxPIEMA_AutoEffects) {
            if (a) *static_cast<const int32_t**>(a) = postimAuto;
            result = kxPostPtr(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = kxPostPtr(item);
        }
    }
    return result;
}

int64_t postimRegisterAuto(int32_t clid) {
    for (int32_t i = 0; i < postimAutoCount; i++)
        if (postimAuto[i] == clid) return 1;
    if (postimAutoCount == postimAutoCapacity) {
        int32_t capacity = postimAutoCapacity + postimGrowBy;
        auto* grown = static_cast<int32_t*>(KxAllocMem(size_t(capacity) * sizeof(int32_t), KxMEMF_CLEAR));
        if (!grown) KX_FAIL("kxpostim", __LINE__, 0, "kxpostim: no memory for the automatic effects");
        if (postimAutoCount) memcpy(grown, postimAuto, size_t(postimAutoCount) * sizeof(int32_t));
        KxFreeMem(postimAuto);
        postimAuto = grown;
        postimAutoCapacity = capacity;
    }
    postimAuto[postimAutoCount++] = clid;
    return 1;
}

int64_t postimFindByName(PostImData* d, KxMsgArgs args) {
    if (!d->findObj || !d->findMethod) return 0;
    return KxSendMsgA3(d->findObj, uint32_t(d->findMethod), 0, 0, args);
}

int64_t postimClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRCM_CLASSFREE:
        KxFreeMem(postimAuto);
        postimAuto = nullptr;
        postimAutoCount = postimAutoCapacity = 0;
        KxAppCloseLocale(postimApp, postimTexts, POSTIM_TextCount);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPIEMCM_REGISTERAUTOEFFECT: return postimRegisterAuto(int32_t(kxPostPtr(args)));
    case KxRM_GETCLATTR: return postimGetClassAttr(cl, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t postimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return postimCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return postimClassMessage(cl, obj, method, p1, p2, args);
    PostImData* d = postimDataOf(cl, obj);
    switch (method) {
    case KxRM_GETCLATTR: return postimGetClassAttr(cl, obj, args);
    case KxRM_SET: return postimSet(cl, obj, args);
    case KxRM_GET: return postimPassEach(cl, obj, method, args);
    case KxPIEMM_FINDOBJBYNAME: return postimFindByName(d, args);
    case KxPIEMM_FINDCHILDBYNAME: return 0;
    case KxPEFMM_RENDERBEGIN: return kxPostFamilyBegin(obj, p1, p2, args, int32_t(KxCLID_POSTPROCESSOR));
    case KxPEFMM_RENDEREND: return kxPostRenderEnd(static_cast<void*>(args), int32_t(KxCLID_POSTPROCESSOR));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPostImageEffectModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_POSTIMAGEEFFECTMODEL)) return 1;
    if (!KxRegisterPostEffectModelClass(app) || !KxRegisterPhaseImageProcessingClass(app)) return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEIMAGEPROCESSING)));
    if (phase < 0) KX_FAIL("kxpostim", __LINE__, 0, "kxpostim: cannot install the image-processing phase");
    postimApp = app;
    KxAppOpenLocale(app, "kxcode", "kxpostim", postimTexts, POSTIM_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_POSTEFFECTMODEL), KxCLID_POSTIMAGEEFFECTMODEL, postimDispatcher,
                      int32_t(sizeof(PostImData)), KxRCA_Name, "kxpostim", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                      postimTexts[POSTIM_ClassName].text, KxRCA_Version, postimVersion, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, postimTexts, POSTIM_TextCount);
        KX_FAIL("kxpostim", __LINE__, 0, "kxpostim: cannot create class %d with superclass %d",
                int32_t(KxCLID_POSTIMAGEEFFECTMODEL), int32_t(KxCLID_POSTEFFECTMODEL));
    }
    return 1;
}
