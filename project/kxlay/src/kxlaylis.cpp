// kxlaylis: the layer list, the open projects and the objects they share: clipboard, filer, unit
// converter, progress indicator, executor, and the render settings, file rendering, output, user
// channel and view model layers.
#include <initializer_list>
#include <cstring>

#include "kx/kxslctblids.h"
#include "kx/kxapp.h"
#include "kx/kxclipb.h"
#include "kx/kxclipbids.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxobjlay.h"
#include "kx/kxprimids.h"
#include "kx/kxtask.h"
#include "kx/kxusrchnids.h"
#include "kxlayint.h"
#include "kxlaylisint.h"

namespace {

struct LaylisExtTable {
    int32_t count;
    uint32_t clids[laylisMaxExtensions];
    int32_t keys[laylisMaxExtensions];
};
LaylisExtTable laylisExt;

KxStringEntry laylisTexts[] = {
    {"Outputs", const_cast<char*>("Outputs"), 0},
    {"Channels", const_cast<char*>("Channels"), 0},
    {"RenderSpecs", const_cast<char*>("Rendering Settings"), 0},
    {"FileRenderConfig", const_cast<char*>("File Rendering Settings"), 0},
    {"Units", const_cast<char*>("Units"), 0},
    {"ViewModels", const_cast<char*>("View Models"), 0},
    {"ProjectList", const_cast<char*>("Project List"), 0},
};
constexpr int32_t laylisTextCount = int32_t(sizeof(laylisTexts) / sizeof(laylisTexts[0]));
KxStringEntry* laylisCatalog = nullptr;

const char* laylisText(int32_t i) {
    const KxStringEntry* table = laylisCatalog ? laylisCatalog : laylisTexts;
    return table[i].text ? table[i].text : laylisTexts[i].text;
}

const KxTagDescr laylisDescrTable[] = {
    {"CurrentProject", KxLAYLA_CurrentLayer, 22, 0x100, 0, 0, 0, 0, 0},
    {"ProjectList", KxLLAYA_ObjectList, 22, 0x180, 0, 0, 0, 0, 0},
    {"Filer", KxLAYLA_Filer, 22, 0x100, 0, 0, 0, 0, 0},
    {"UnitConverter", KxLAYLA_UnitConverter, 22, 0x100, 0, 0, 0, 0, 0},
    {"RenderSettings", KxLAYLA_RenderSpecs, 22, 0x100, 0, 0, 0, 0, 0},
    {"RenderOutputs", KxLAYLA_RenderOutputs, 22, 0x100, 0, 0, 0, 0, 0},
    {"Macros", KxLAYLA_Macro, 22, 0x100, 0, 0, 0, 0, 0},
    {"MatPreview", KxLAYLA_MaterialPreviewLayer, 22, 0x100, 0, 0, 0, 0, 0},
    {"Channels", KxLAYLA_Channels, 22, 0x100, 0, 0, 0, 0, 0},
    {"ViewModels", KxLAYLA_ViewModels, 22, 0x100, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int32_t laylisDefaultDepth() {
    int32_t depth = 0;
    KxGetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DefaultUndoDepth, &depth, KxTAG_END);
    return depth;
}

int32_t laylisCount(void* obj) {
    int32_t n = 0;
    KxGetAttrs(obj, KxOLAYA_NumObjects, &n, KxTAG_END);
    return n;
}

void* laylisProject(void* obj, int32_t i) {
    return reinterpret_cast<void*>(KxSendMsgA3(obj, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
}

void laylisNotify(void* obj, uint32_t tag, int64_t value) {
    KxTagItem tags[2] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, tags);
}

// Current type of the layer list (the panels' numbering) to the project's.
int32_t laylisProjectType(int32_t t) {
    switch (t) {
    case 0: return 1;
    case 1: return 2;
    case 4: return 3;
    case 7: return 4;
    case 8: return 5;
    default: return 0;
    }
}

void laylisSetUndoDepth(void* obj, LayListData* l, int64_t v) {
    int32_t depth = v < 0 ? 0 : v > 20 ? 20 : int32_t(v);
    KxSetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DefaultUndoDepth, depth, KxTAG_END);
    for (void* layer : {l->outputs, l->channels, l->viewModels, l->renderSpecs, l->fileRenderers})
        if (layer) KxSetAttrs(layer, KxOLAYA_UndoDepth, depth, KxTAG_END);
    for (int32_t i = 0, n = laylisCount(obj); i < n; i++)
        KxSetAttrs(laylisProject(obj, i), KxLAYA_UndoDepth, depth, KxTAG_END);
}

int64_t laylisSet(KxClass* cl, void* obj, LayListData* l, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* ptr = reinterpret_cast<void*>(item->value);
        int64_t v = item->value;
        bool notify = true;
        switch (item->tag) {
        case KxLAYLA_CurrentLayer:
            l->current = ptr;
            if (ptr)
                KxSetAttrs(ptr, KxLAYA_UndoDepth, laylisDefaultDepth(), KxLAYA_CurrentType,
                           laylisProjectType(l->currentType), KxTAG_END);
            break;
        case KxLAYLA_InitializationState: l->initState = int32_t(v); break;
        case KxLAYLA_CurrentCommandLanguage: l->commandLanguage = int32_t(v); break;
        case KxLAYLA_ProgressIndicator:
            KxLayRef(ptr);
            KxLayUnref(&l->progress);
            l->progress = ptr;
            for (int32_t i = 0, n = laylisCount(obj); i < n; i++)
                KxSetAttrs(laylisProject(obj, i), KxLAYA_ProgressIndicator, ptr, KxTAG_END);
            notify = false;
            break;
        case KxLAYLA_Macro: l->macro = ptr, notify = false; break;
        case KxLAYLA_MaterialPreviewLayer: l->materialPreview = ptr, notify = false; break;
        case KxLAYLA_Compass: l->compass = ptr, notify = false; break;
        case KxLAYLA_CurrentType:
            l->currentType = int32_t(v);
            if (l->current)
                KxSetAttrs(l->current, KxLAYA_CurrentType, laylisProjectType(l->currentType), KxTAG_END);
            break;
        case KxLAYLA_TexturePaths: KxSetClassAttrs(541, 541503, v, KxTAG_END); break;
        case KxLAYLA_UndoDepth: laylisSetUndoDepth(obj, l, v); break;
        case KxLAYLA_CreateFlags: notify = false; break; // creation only
        default:
            notify = false;
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxLayPtr(item);
            continue;
        }
        if (notify && !creating) laylisNotify(obj, item->tag, v);
    }
    return result;
}

template <class T> void laylisStore(void* a, T v) {
    if (a) *static_cast<T*>(a) = v;
}

int64_t laylisGet(KxClass* cl, void* obj, LayListData* l, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxLAYLA_CurrentLayer: laylisStore(a, l->current); break;
        case KxLAYLA_Filer: laylisStore(a, l->filer); break;
        case KxLAYLA_UnitConverter: laylisStore(a, l->unitConverter); break;
        case KxLAYLA_RenderSpecs: laylisStore(a, l->renderSpecs); break;
        case KxLAYLA_RenderOutputs: laylisStore(a, l->outputs); break;
        case KxLAYLA_InitializationState: laylisStore(a, l->initState); break;
        case KxLAYLA_CurrentCommandLanguage: laylisStore(a, l->commandLanguage); break;
        case KxLAYLA_ProgressIndicator: laylisStore(a, l->progress); break;
        case KxLAYLA_Macro: laylisStore(a, l->macro); break;
        case KxLAYLA_MaterialPreviewLayer: laylisStore(a, l->materialPreview); break;
        case KxLAYLA_CurrentType: laylisStore(a, l->currentType); break;
        case KxLAYLA_Channels: laylisStore(a, l->channels); break;
        case KxLAYLA_Compass: laylisStore(a, l->compass); break;
        case KxLAYLA_FileRenderers: laylisStore(a, l->fileRenderers); break;
        case KxLAYLA_TexturePaths: KxGetClassAttrs(541, 541503, a, KxTAG_END); break;
        case KxLAYLA_AsyncExecutor: laylisStore(a, l->asyncExecutor); break;
        case KxLAYLA_ViewModels: laylisStore(a, l->viewModels); break;
        case KxLAYLA_UndoDepth: laylisStore(a, laylisDefaultDepth()); break;
        case KxLAYLA_ReadVersion: laylisStore(a, l->readVersion); break;
        case KxLAYLA_ReadRevision: laylisStore(a, l->readRevision); break;
        case KxLAYLA_ReadSubRevision: laylisStore(a, l->readSubRevision); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = KxLayPtr(item);
        }
    }
    return result;
}

void* laylisOwnLayer(uint32_t clid, const char* name, uint32_t memberClass, void* clipboard) {
    void* layer = KxObjectCreate(clid, KxRA_Name, name, KxLLAYA_ObjectClass, memberClass, KxOLAYA_ClipBoard,
                                 clipboard, KxOLAYA_UndoDepth, laylisDefaultDepth(), KxTAG_END);
    KxLayRef(layer);
    return layer;
}

struct LaylisPreset {
    const char* name;
    int32_t depth;
    double threshold;
    int32_t aaLevel;
    double aaThreshold;
    int32_t step;
    double underSampling; // < 0: not set
};
const LaylisPreset laylisPresets[] = {
    {"Speed over quality", 1, 0.15, 0, 0.2, 4, 0.1},
    {"Reasonable quality", 3, 0.1, 1, 0.15, 2, 0.05},
    {"Quality over speed", 4, 0.05, 2, 0.1, 1, -1},
    {"Material preview", 4, 0.05, 2, 0.1, 1, -1},
};

// New objects of a list layer go to its head: the table is walked from its end, so that the layer
// holds the presets in table order.
void laylisAddPresets(void* specs) {
    KxLayLock(specs);
    for (int32_t i = int32_t(sizeof(laylisPresets) / sizeof(laylisPresets[0])) - 1; i >= 0; i--) {
        const LaylisPreset& p = laylisPresets[i];
        auto* spec = reinterpret_cast<void*>(KxSendMsgA3(specs, KxOLAYM_NEWOBJECT, 0, 0, nullptr));
        if (!spec) break;
        double threshold = p.threshold, aa = p.aaThreshold, under = p.underSampling;
        KxTagItem tags[] = {{KxRA_Name, 0, KxLayPtr(p.name)},
                            {KxSPCA_RecursionDepth, 0, p.depth},
                            {KxSPCA_RecursionThreshold, 0, KxLayPtr(&threshold)},
                            {KxSPCA_AntialiasingLevel, 0, p.aaLevel},
                            {KxSPCA_AntialiasingThreshold, 0, KxLayPtr(&aa)},
                            {KxSPCA_StepX, 0, p.step},
                            {KxSPCA_StepY, 0, p.step},
                            {under >= 0 ? KxSPCA_UnderSamplingTreshold : KxTAG_IGNORE, 0, KxLayPtr(&under)},
                            {p.name == laylisPresets[3].name ? KxSPCA_BoxRendering : KxTAG_IGNORE, 0, 0},
                            {KxTAG_END, 0, 0}};
        KxSetAttrsA(spec, tags);
        if (p.name == laylisPresets[0].name) KxSendMsgA3(spec, KxSPCM_CLEAROPTION, 0, 0, KxArgWord(4));
    }
    KxSetAttrs(specs, KxOLAYA_Modified, 0, KxTAG_END);
    KxLayRelease(specs);
}

bool laylisBuild(void* obj, LayListData* l, int32_t flags) {
    if (!(flags & 0x2)) {
        l->clipboard = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END);
        KxLayRef(l->clipboard);
    }
    l->filer = KxObjectCreate(KxCLID_FILER, KxTAG_END);
    KxLayRef(l->filer);
    if (!(flags & 0x1)) {
        l->unitConverter = KxObjectCreate(KxCLID_UNITCONVERSION, KxRA_Name, laylisText(4), KxTAG_END);
        KxLayRef(l->unitConverter);
    }
    if (!(flags & 0x4)) {
        l->asyncExecutor = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
        KxLayRef(l->asyncExecutor);
    }
    l->outputs = laylisOwnLayer(KxCLID_LISTLAYER, laylisText(0), KxCLID_OUTPUT, l->clipboard);
    if (!l->outputs) return false;
    KxSetAttrs(l->outputs, KxLLAYA_InitObject, obj, KxLLAYA_InitMethod, KxLAYLM_INITOUTPUT, KxTAG_END);
    l->channels = laylisOwnLayer(KxCLID_LISTLAYER, laylisText(1), KxCLID_USERCHANNEL, l->clipboard);
    l->viewModels = laylisOwnLayer(KxCLID_VIEWMODELLAYER, laylisText(5), KxCLID_VIEWMODEL, l->clipboard);
    l->renderSpecs = laylisOwnLayer(KxCLID_LISTLAYER, laylisText(2), KxCLID_RSPEC, l->clipboard);
    if (!l->channels || !l->viewModels || !l->renderSpecs) return false;
    if (!(flags & 0x8)) laylisAddPresets(l->renderSpecs);
    l->fileRenderers =
        laylisOwnLayer(KxCLID_RENDERCONFIGLAYER, laylisText(3), KxCLID_FILERENDERMODEL, l->clipboard);
    if (!l->fileRenderers) return false;
    if (!(flags & 0x10)) {
        l->progress = KxObjectCreate(KxCLID_PROGRESSMODEL, KxTAG_END);
        if (!l->progress) return false;
        KxLayRef(l->progress);
        if (l->filer) KxSetAttrs(l->filer, KxFIRA_ProgressIndicator, l->progress, KxTAG_END);
    }
    if (l->filer) {
        KxLaylisNotification(obj, l->filer, true);
        KxLaylisRegisterSections(obj, l->filer);
    }
    return true;
}

int64_t laylisCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    LayListData* l = laylisData(created);
    auto flags = int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxLAYLA_CreateFlags, 0));
    l->stripped = ((flags & 0x20) ? 0x1 : 0) | ((flags & 0x40) ? 0x2 : 0);
    l->flags = ((flags & 0x80) ? 0x4 : 0) | ((flags & 0x100) ? 0x8 : 0);
    if (!laylisBuild(created, l, flags)) {
        KxErrPos("kxlaylis", __LINE__);
        Kx_Error("kxlaylis: cannot make the shared layers of the layer list");
        KxObjectDelete(created);
        return 0;
    }
    laylisSet(cl, created, l, args, true);
    if (!(flags & 0x200)) {
        KxSendMsgA3(l->channels, KxOLAYM_REGISTERCHANGECALLBACK, KxLayPtr(created), KxLAYLM_CHANNELSCHANGED,
                    nullptr);
        KxSetAttrs(l->channels, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    }
    // The primitive class asks the current project's images through the layer list (the nearby-object
    // search of the tag finder comes with the search cache).
    KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_ADDIMAGETRANSLATOR, KxLayPtr(created), 0,
                     KxArgWord(KxLAYLM_TRANSLATEIMAGE));
    for (int32_t i = 0; i < laylisExt.count; i++) {
        l->extensions[i] = KxObjectCreate(laylisExt.clids[i], KxTAG_END);
        KxLayRef(l->extensions[i]);
    }
    return KxLayPtr(created);
}

void laylisDelete(void* obj, LayListData* l) {
    KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_REMIMAGETRANSLATOR, KxLayPtr(obj), 0,
                     KxArgWord(KxLAYLM_TRANSLATEIMAGE));
    if (l->filer) KxLaylisNotification(obj, l->filer, false);
    if (l->channels) KxSendMsgA3(l->channels, KxOLAYM_FREECHANGECALLBACKS, 0, 0, nullptr);
    for (void** held : {&l->channels, &l->outputs, &l->viewModels, &l->renderSpecs, &l->fileRenderers,
                        &l->clipboard, &l->filer, &l->unitConverter, &l->asyncExecutor})
        KxLayUnref(held);
    l->commandLanguage = 0;
    for (int32_t i = 0; i < laylisExt.count && i < laylisMaxExtensions; i++)
        KxLayUnref(&l->extensions[i]);
    KxLayUnref(&l->progress);
}

int64_t laylisNewProject(void* obj, LayListData* l) {
    void* p = KxObjectCreate(KxCLID_LAYER, KxOLAYA_NoLocking, 1, KxSLCTBLA_Manager, obj, KxLAYA_ClipBoard,
                             l->clipboard, KxLAYA_ProgressIndicator, l->progress, KxLAYA_UnitConverter,
                             l->unitConverter, KxLAYA_RewindMth, KxLAYLM_REWIND, KxLAYA_StartPlayMth,
                             KxLAYLM_STARTPLAY, KxLAYA_RewindObj, obj, KxLAYA_UserChannels, l->channels,
                             KxLAYA_ViewModels, l->viewModels, KxLAYA_RenderSettings, l->renderSpecs,
                             KxLAYA_FileRenderers, l->fileRenderers, KxLAYA_Outputs, l->outputs,
                             KxLAYA_AsyncExecutor, l->asyncExecutor, KxLAYA_UndoDepth, laylisDefaultDepth(),
                             KxLAYA_Filer, l->filer, KxLAYA_Stripped, l->stripped, KxTAG_END);
    if (!p) return 0;
    KxSendMsgA3(obj, KxOLAYM_INSERT, 0, 0, p);
    if (!l->current) KxSetAttrs(obj, KxLAYLA_CurrentLayer, p, KxTAG_END);
    return KxLayPtr(p);
}

int64_t laylisRegisterExtension(int64_t clid, int64_t key) {
    if (laylisExt.count >= laylisMaxExtensions)
        KX_FAIL("kxlaylis", 1697, 0, "Maximum extension limit exeeded");
    for (int32_t i = 0; i < laylisExt.count; i++)
        if (laylisExt.clids[i] == uint32_t(clid) && laylisExt.keys[i] == int32_t(key))
            KX_FAIL("kxlaylis", 1702, 0, "Extension %d::%d already registered", int32_t(clid), int32_t(key));
    laylisExt.clids[laylisExt.count] = uint32_t(clid);
    laylisExt.keys[laylisExt.count] = int32_t(key);
    laylisExt.count++;
    return 1;
}

int64_t laylisFindExtension(LayListData* l, int64_t key) {
    for (int32_t i = 0; i < laylisExt.count; i++)
        if (laylisExt.keys[i] == int32_t(key)) return KxLayPtr(l->extensions[i]);
    return 0;
}

// ---- channels, purges and images of the projects ----

int64_t laylisChannelsChanged(void* obj, LayListData* l, KxTagItem* tags) {
    if (!l->channels || l->renumberQueued) return 1;
    bool concerns = false;
    for (KxTagItem* cursor = tags; KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr;)
        if (item->tag == KxOLAYM_INSERT || item->tag == KxOLAYM_REMOVE || item->tag == KxRA_Name)
            concerns = true;
    if (tags && !concerns) return 0; // an empty list concerns nothing either
    l->renumberQueued = 1;
    if (!KxAppDoMsgAWhenIdle(kxLayApp, obj, KxLAYLM_RENUMBERCHANNELS, nullptr)) l->renumberQueued = 0;
    return 1;
}

constexpr uint32_t laylisFirstChannelId = 1307520;

int64_t laylisRenumberChannels(void* obj, LayListData* l) {
    void* ch = l->channels;
    if (!ch) return 0;
    KxSetAttrs(ch, KxOLAYA_ChangeCallbacks, 0, KxTAG_END);
    KxLayLock(ch);
    int32_t n = laylisCount(ch);
    for (int32_t i = 0; i < n; i++)
        KxSetAttrs(laylisProject(ch, i), KxUSERCHNA_UniqueId, laylisFirstChannelId + uint32_t(i), KxTAG_END);
    KxLayRelease(ch);
    KxLayLockShared(ch);
    for (int32_t p = 0, projects = laylisCount(obj); p < projects; p++) {
        void* prims = nullptr;
        KxGetAttrs(laylisProject(obj, p), KxLAYA_Prims, &prims, KxTAG_END);
        if (!prims) continue;
        KxLayLock(prims);
        for (int32_t i = 0; i < n; i++) {
            auto* c = static_cast<KxObjectHeader*>(laylisProject(ch, i));
            KxSendMsgA3(prims, KxPLAYM_CHANGECHANNELBINDING, laylisFirstChannelId + i, 0,
                        c ? c->name : nullptr);
        }
        KxLayRelease(prims);
    }
    KxLayRelease(ch);
    KxSetAttrs(ch, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    l->renumberQueued = 0;
    return 1;
}

int64_t laylisTranslateImage(LayListData* l, const char* name, KxMsgArgs tags) {
    void* images = nullptr;
    if (l->current) KxGetAttrs(l->current, KxLAYA_Images, &images, KxTAG_END);
    if (!images) return 0;
    KxLayLockShared(images);
    auto* image =
        reinterpret_cast<void*>(KxSendMsgA3(images, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>(name)));
    if (image) KxSendMsgA3(image, KxRM_GET, 0, 0, tags);
    KxLayRelease(images);
    return image ? 1 : 0;
}

int64_t laylisDescr(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, laylisDescrTable, &handled);
}

int64_t laylisDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return laylisCreate(cl, obj, p1, p2, args);
    if (KxLayIsClassCall(obj)) {
        switch (method) {
        case KxLAYLCM_REGISTEREXTENSION: return laylisRegisterExtension(p1, p2);
        case KxRCM_CLASSFREE:
            if (laylisCatalog) KxAppCloseLocale(kxLayApp, laylisCatalog, laylisTextCount);
            laylisCatalog = nullptr;
            return 0;
        default: return KxInheritA3(cl, obj, method, p1, p2, args);
        }
    }
    LayListData* l = laylisData(obj);
    switch (method) {
    case KxRM_DELETE: laylisDelete(obj, l); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return laylisSet(cl, obj, l, args, false);
    case KxRM_GET: return laylisGet(cl, obj, l, args);
    case KxRM_COPY: KX_FAIL("kxlaylis", 2202, 0, "Cannot copy kxlaylis");
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return laylisDescr(cl, obj, method, p1, p2, args);
    case KxLAYLCM_REGISTEREXTENSION: return laylisRegisterExtension(p1, p2);
    case KxLAYLM_FINDEXTENSION: return laylisFindExtension(l, KxLayPtr(args));
    case KxLAYLM_INITOUTPUT:
        if (args) KxSendMsgA3(args, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
        return 1;
    case KxOLAYM_NEWOBJECT: return laylisNewProject(obj, l);
    case KxLAYLM_CHANNELSCHANGED: return laylisChannelsChanged(obj, l, static_cast<KxTagItem*>(args));
    case KxLAYLM_RENUMBERCHANNELS: return laylisRenumberChannels(obj, l);
    case KxLAYLM_TRANSLATEIMAGE: return laylisTranslateImage(l, reinterpret_cast<const char*>(p1), args);
    case KxLAYLM_PURGEUNRESOLVEDREFS:
        if (!(l->flags & 0x1) && KxAppDoMsgAWhenIdle(kxLayApp, obj, KxLAYLM_DOPURGEUNRESOLVEDREFS, nullptr))
            l->flags |= 0x1;
        return 1;
    case KxLAYLM_DOPURGEUNRESOLVEDREFS:
        KxSendMsg(obj, KxLLAYM_OOENUM, KxRA_TargetMethod, KxLAYM_PURGEUNRESOLVEDREFS, KxTAG_END);
        l->flags &= ~0x1;
        return 1;
    // The project passed is the one whose animator started or rewound.
    case KxLAYLM_STARTPLAY:
    case KxLAYLM_REWIND: {
        bool handled = false;
        return KxLaylisRewindMessage(obj, l, method, args, &handled);
    }
    case KxOLAYM_SELECTOBJ:
    case KxOLAYM_SELECTOBJMUTEX:
        if (args) {
            if (l->filer)
                KxSetAttrs(l->filer, KxFIRA_FileName, static_cast<KxObjectHeader*>(args)->name, KxTAG_END);
            laylisNotify(obj, KxLAYLA_CurrentLayer, 0);
            if (l->materialPreview && l->materialPreview != args) {
                void* animator = nullptr;
                KxGetAttrs(args, KxLAYA_Animator, &animator, KxTAG_END);
                KxSetAttrs(l->materialPreview, KxLAYA_Animator, animator, KxTAG_END);
            }
        }
        return KxInheritA3(cl, obj, method, 0, p2, args);
    case KxOLAYM_REMOVE:
        if (args && args == l->current) {
            l->current = nullptr;
            laylisNotify(obj, KxLAYLA_CurrentLayer, 0);
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: {
        bool handled = false;
        int64_t r = KxLaylisFileMessage(obj, l, method, p1, static_cast<KxTagItem*>(args), &handled);
        if (!handled) r = KxLaylisNotifyMessage(obj, l, method, p1, static_cast<KxTagItem*>(args), &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    }
}

} // namespace

KxClass* laylisClass = nullptr;

KX_API int32_t KxRegisterLayerlistClass(KxApp* app) {
    if (laylisClass && KxClassFind(KxCLID_LAYERLIST) == laylisClass) return 1;
    int32_t (*const steps[])(KxApp*) = {
        KxRegisterErrorDatabaseClass,   KxRegisterListLayerClass,     KxRegisterRenderConfigLayerClass,
        KxRegisterFilerClass,           KxRegisterClipboardClass,     KxRegisterUnitConversionClass,
        KxRegisterAsyncExecutorClass,   KxRegisterRspecClass,         KxRegisterFileFormatModelClass,
        KxRegisterFileRenderModelClass, KxRegisterProgressModelClass, KxRegisterLayerClass,
        KxRegisterViewModelLayerClass,  KxRegisterUserChannelClass,
    };
    for (auto step : steps)
        if (!step(app)) return 0;
    // The user channels the projects add for missing channel names.
    for (auto step :
         {KxRegisterUserFloatChannelClass, KxRegisterUserVectorChannelClass, KxRegisterUserColorChannelClass})
        if (!step(app)) return 0;
    if (!KxLaylisAddRewindMethods()) return 0;
    if (!laylisCatalog)
        laylisCatalog = KxAppOpenLocale(app, "kxkxlay", "kxlaylis", laylisTexts, laylisTextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LISTLAYER), KxCLID_LAYERLIST, laylisDispatcher,
                                int32_t(sizeof(LayListData)), KxRCA_Name, "kxlaylis", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxkxlay", KxRCA_DisplayName, laylisText(6),
                                KxRCA_Generation, 1, KxRCA_Version, KxLAYLIS_VERSION, KxTAG_END);
    if (!cl) {
        if (laylisCatalog) KxAppCloseLocale(app, laylisCatalog, laylisTextCount);
        laylisCatalog = nullptr;
        KX_FAIL("kxlaylis", __LINE__, 0, "kxlaylis: cannot create class %d with superclass %d",
                int32_t(KxCLID_LAYERLIST), int32_t(KxCLID_LISTLAYER));
    }
    laylisClass = cl;
    return 1;
}
