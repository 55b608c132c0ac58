// kxpostef: the post-effect model base (1211): render protocol, selection, render base class.
#include <cstdio>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"
#include "kxpostint.h"

namespace {
struct PostEfData {
    int32_t selected;
    int32_t baseClass; // 0: the family's default
};

constexpr int32_t postefVersion = 1;

enum { POSTEF_DefaultName, POSTEF_ClassName, POSTEF_TextCount };
KxStringEntry postefTexts[POSTEF_TextCount] = {{"DefaultName", const_cast<char*>("Post Effect"), 0},
                                               {"ClassName", const_cast<char*>("Post Effect"), 0}};
KxApp* postefApp = nullptr;
int32_t postefCounter = 0;

inline PostEfData* postefDataOf(KxClass* cl, void* obj) {
    return static_cast<PostEfData*>(KxInstData(cl, obj));
}

int64_t postefCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* created = kxPostCreateNamed(cl, obj, p1, p2, tags, postefTexts[POSTEF_DefaultName].text,
                                      "Post Effect", &postefCounter);
    if (!created) return 0;
    PostEfData* d = postefDataOf(cl, created);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxPEFMA_RenderBaseClass) d->baseClass = int32_t(item->value);
    return kxPostPtr(created);
}

int64_t postefSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PostEfData* d = postefDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPEFMA_RenderBaseClass)
            d->baseClass = int32_t(item->value);
        else if (KxInheritTag(cl, obj, KxRM_SET, item))
            result = kxPostPtr(item);
    }
    return result;
}

int64_t postefGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PostEfData* d = postefDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPEFMA_RenderBaseClass) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->baseClass;
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = kxPostPtr(item);
        }
    }
    return result;
}

int64_t postefPassEach(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) result = kxPostPtr(item);
    return result;
}

int64_t postefWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxpostef", __LINE__, 0, "kxpostef: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(postefDataOf(cl, obj)->baseClass)) ? 1 : 0;
}

int64_t postefRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxpostef", __LINE__, 0, "kxpostef: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    if (KxVersionForClid(int32_t(KxCLID_POSTEFFECTMODEL), static_cast<KxTagItem*>(args)) <= 0) return 1;
    int32_t base = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &base)) return 0;
    postefDataOf(cl, obj)->baseClass = base;
    return 1;
}

int64_t postefRender(void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* engine = nullptr;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxPEFMA_RenderingEngine) engine = reinterpret_cast<void*>(item->value);
    if (!engine) return 0;
    // Through the object's own class, so that a subclass's override runs.
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(obj, KxPEFMM_RENDERBEGIN, kxPostPtr(engine), 0, none)) return 0;
    return KxSendMsgA3(obj, KxPEFMM_RENDEREND, 0, 0, engine);
}

int64_t postefRenderBegin(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* engine = reinterpret_cast<void*>(p1);
    if (!engine) return 0;
    int32_t base = postefDataOf(cl, obj)->baseClass;
    return kxPostBeginLibObject(engine, p2, base ? base : int32_t(KxCLID_POSTPROCESSOR),
                                static_cast<KxObjectHeader*>(obj)->name, static_cast<KxTagItem*>(args));
}

int64_t postefDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return postefCreate(cl, obj, p1, p2, args);
    if (obj == cl && method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(postefApp, postefTexts, POSTEF_TextCount);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    if (method == KxRM_GETCLATTR) return postefPassEach(cl, obj, method, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    PostEfData* d = postefDataOf(cl, obj);
    switch (method) {
    case KxRM_SET: return postefSet(cl, obj, args);
    case KxRM_GET: return postefGet(cl, obj, args);
    case KxRM_READ: return postefRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return postefWrite(cl, obj, p1, p2, args);
    case KxTTM_ISANIMTARGET:
    case KxSLCTBLM_ISSELECTED: return d->selected;
    case KxSLCTBLM_SELECT: d->selected = int32_t(kxPostPtr(args)); return kxPostPtr(obj);
    case KxPEFMM_RENDER: return postefRender(obj, args);
    case KxPEFMM_RENDERBEGIN: return postefRenderBegin(cl, obj, p1, p2, args);
    case KxPEFMM_RENDEREND: return kxPostRenderEnd(static_cast<void*>(args), int32_t(KxCLID_POSTPROCESSOR));
    case KxPEFMM_ENUMCHANNELS:
    case KxPEFMM_RENAMECHANNELREF: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

// ---- helpers shared by the post-effect classes ----

void* kxPostCreateNamed(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* tags, const char* text,
                        const char* fallback, int32_t* counter) {
    char name[kxPostTextSize + 16];
    snprintf(name, sizeof name, "%.255s%d", text ? text : fallback, *counter);
    ++*counter;
    KxTagItem named[] = {{KxRA_Name, 0, kxPostPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, kxPostPtr(tags)},
                         {KxTAG_END, 0, 0}};
    // The caller's name wins over the counted one.
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    return reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
}

int64_t kxPostBeginLibObject(void* engine, int64_t renderClass, int32_t base, const char* name,
                             KxTagItem* tags) {
    if (!engine) return 0;
    KxTagItem list[] = {{KxRA_Name, 0, kxPostPtr(name)},
                        {tags ? KxTAG_MORE : KxTAG_END, 0, kxPostPtr(tags)},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, renderClass, base, list);
}

int64_t kxPostFamilyBegin(void* obj, int64_t p1, int64_t p2, KxMsgArgs args, int32_t defaultBase) {
    const char* name = nullptr;
    int32_t base = 0;
    KxGetAttrs(obj, KxRA_Name, &name, KxPEFMA_RenderBaseClass, &base, KxTAG_END);
    return kxPostBeginLibObject(reinterpret_cast<void*>(p1), p2, base ? base : defaultBase, name,
                                static_cast<KxTagItem*>(args));
}

int64_t kxPostRenderEnd(void* engine, int32_t base) {
    if (!engine) return 0;
    return KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(base));
}

KX_API int32_t KxRegisterPostEffectModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_POSTEFFECTMODEL)) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    postefApp = app;
    KxAppOpenLocale(app, "kxcode", "kxpostef", postefTexts, POSTEF_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_TTAG), KxCLID_POSTEFFECTMODEL, postefDispatcher,
                                int32_t(sizeof(PostEfData)), KxRCA_Name, "kxpostef", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                                postefTexts[POSTEF_ClassName].text, KxRCA_Version, postefVersion, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, postefTexts, POSTEF_TextCount);
        KX_FAIL("kxpostef", __LINE__, 0, "kxpostef: cannot create class %d with superclass %d",
                int32_t(KxCLID_POSTEFFECTMODEL), int32_t(KxCLID_TTAG));
    }
    return 1;
}
