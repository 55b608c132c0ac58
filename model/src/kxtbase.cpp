// kxtbase: base of the panel tools (layers they work on, attribute protocol) and its four category classes.
#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
struct KxToolBaseData {
    void* Layer;
    void* PrimLayer;
    void* MaterialLayer;
    void* ImageLayer;
    void* ProgressIndicator;
};

KxClass* tbaseClass = nullptr;

void** tbaseField(KxToolBaseData* d, uint32_t tag) {
    switch (tag) {
    case KxTBASEA_Layer: return &d->Layer;
    case KxTBASEA_PrimLayer: return &d->PrimLayer;
    case KxTBASEA_MaterialLayer: return &d->MaterialLayer;
    case KxTBASEA_ImageLayer: return &d->ImageLayer;
    case KxTBASEA_ProgressIndicator: return &d->ProgressIndicator;
    default: return nullptr;
    }
}

int64_t tbaseSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args, bool creating) {
    auto* d = static_cast<KxToolBaseData*>(KxInstData(cl, obj));
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void** field = tbaseField(d, item->tag);
        if (field && method == KxRM_SET)
            *field = reinterpret_cast<void*>(item->value);
        else if (field)
            *reinterpret_cast<void**>(item->value) = *field;
        else if (item->tag == KxTBASEA_UnitConverter && method == KxRM_SET)
            continue;
        else if (item->tag == KxTBASEA_Controls && method == KxRM_GET)
            *reinterpret_cast<void**>(item->value) = nullptr;
        else if (!creating && KxInheritTag(cl, obj, method, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t tbaseDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) tbaseSetGet(cl, created, KxRM_SET, args, true);
        return reinterpret_cast<intptr_t>(created);
    }
    case KxTBASECM_INSTALLTOOLCLASS:
    case KxTBASECM_ENUMTOOLCLASSES:
        KX_FAIL("kxtbase", 70, 0,
                "KxTBASECM_INSTALLTOOLCLASS and KxTBASECM_ENUMTOOLCLASSES\nare no longer supported, see SDK "
                "readme "
                "file");
    case KxRM_UPDATE: return 0;
    case KxRM_SET: return tbaseSetGet(cl, obj, method, args, false);
    case KxRM_GET: return tbaseSetGet(cl, obj, method, args, false);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t tbaseCategoryDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Every category registers the tool base first (kxcotool too, so that no order of registration fails).
KxClass* tbaseCategories[4] = {nullptr, nullptr, nullptr, nullptr};

int32_t tbaseRegisterCategory(KxApp* app, int slot, uint32_t clid, const char* name) {
    if (tbaseCategories[slot] && KxClassFind(clid) == tbaseCategories[slot]) return 1;
    if (!KxRegisterToolBaseClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_TOOLBASE, clid, tbaseCategoryDispatcher, 0, KxRCA_Name, name, KxRCA_Vendor,
                      "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    tbaseCategories[slot] = cl;
    return 1;
}
} // namespace

KX_API int32_t KxRegisterToolBaseClass(KxApp* app) {
    if (tbaseClass && KxClassFind(KxCLID_TOOLBASE) == tbaseClass) return 1;
    KxClass* cl = KxClassCreate(0, KxCLID_TOOLBASE, tbaseDispatcher, int32_t(sizeof(KxToolBaseData)),
                                KxRCA_Name, "kxtbase", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    tbaseClass = cl;
    return 1;
}

KX_API int32_t KxRegisterFreeformToolClass(KxApp* app) {
    return tbaseRegisterCategory(app, 0, KxCLID_FREEFORMTOOL, "kxfftool");
}

KX_API int32_t KxRegisterAnimationToolClass(KxApp* app) {
    return tbaseRegisterCategory(app, 1, KxCLID_ANIMATIONTOOL, "kxatool");
}

KX_API int32_t KxRegisterConstructionToolClass(KxApp* app) {
    return tbaseRegisterCategory(app, 2, KxCLID_CONSTRUCTIONTOOL, "kxcotool");
}

KX_API int32_t KxRegisterParticleConstructToolClass(KxApp* app) {
    return tbaseRegisterCategory(app, 3, KxCLID_PARTICLECONSTRUCTTOOL, "kxpatool");
}
