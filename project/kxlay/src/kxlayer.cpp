// kxlayer: the layer class, one open project: its sub-layers, the objects they share, the interactor
// stack and the undo groups. Attributes, descriptions, deletion, the dispatcher and registration.
#include <initializer_list>
#include <cstring>

#include "kx/kxanim.h"
#include "kx/kxapp.h"
#include "kx/kxclipb.h"
#include "kx/kxfiler.h"
#include "kx/kxfrio.h"
#include "kx/kxftcoids.h"
#include "kx/kxmat.h"
#include "kx/kxobjlay.h"
#include "kx/kxprilay.h"
#include "kx/kxttag.h"
#include "kxlayint.h"

KxClass* kxLayClass = nullptr;
KxApp* kxLayApp = nullptr;

namespace {

int32_t layDefaultInteractor = 0;
KxStringEntry layTexts[] = {{"ErrTooManyHooks", const_cast<char*>("Too many startup hooks"), 0}};
KxStringEntry* layCatalog = nullptr;

const KxTagDescr layDescrTable[] = {
    {"UnitConverter", KxLAYA_UnitConverter, 22, 0, 0, 0, 0, 0, 0},
    {"AnimRecord", KxLAYA_AnimRecord, 17, 0, 0, 0, 0, 0, 0},
    {"Geometrics", KxLAYA_Prims, 22, 0, 0, 0, 0, 0, 0},
    {"Materials", KxLAYA_Materials, 22, 0, 0, 0, 0, 0, 0},
    {"ImageEffects", KxLAYA_PostImageEffects, 22, 0, 0, 0, 0, 0, 0},
    {"ParticleEffects", KxLAYA_PostParticleEffects, 22, 0, 0, 0, 0, 0, 0},
    {"Images", KxLAYA_Images, 22, 0, 0, 0, 0, 0, 0},
    {"Grids", KxLAYA_Grids, 22, 0, 0, 0, 0, 0, 0},
    {"Animator", KxLAYA_Animator, 22, 0, 0, 0, 0, 0, 0},
    {"Interactor", KxLAYA_Interactor, 22, 0, 0, 0, 0, 0, 0},
    {"ProgressIndicator", KxLAYA_ProgressIndicator, 22, 0, 0, 0, 0, 0, 0},
    {"Thumbnail", KxLAYA_Thumbnail, 22, 256, 0, 0, 0, 0, 0},
    {"Filer", KxLAYA_Filer, 22, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// ---- attributes ----

// Held object: the new one is referenced before the old one is let go.
void layHold(void** slot, void* value) {
    KxLayRef(value);
    KxLayUnref(slot);
    *slot = value;
}

void layOnSubLayers(KxLayData* d, uint32_t tag, void* value) {
    void* layers[] = {d->prims,        d->primModify,      d->materials, d->envelopes,
                      d->imageEffects, d->particleEffects, d->images};
    for (void* l : layers)
        if (l) KxSetAttrs(l, tag, value, KxTAG_END);
}

void layOnInteractors(KxLayData* d, uint32_t tag, void* value) {
    for (auto* n = reinterpret_cast<KxObjectHeader*>(d->interactors.head); n && n->succ; n = n->succ)
        KxSetAttrs(n, tag, value, KxTAG_END);
}

void laySetUndoDepth(KxLayData* d, int64_t depth) {
    void* layers[] = {d->prims,           d->materials,      d->envelopes,     d->imageEffects,
                      d->particleEffects, d->images,         d->grids,         d->userChannels,
                      d->viewModels,      d->renderSettings, d->fileRenderers, d->outputs};
    for (void* l : layers)
        if (l) KxSetAttrs(l, KxOLAYA_UndoDepth, depth, KxTAG_END);
}

void laySetAnimator(void* obj, KxLayData* d, void* animator) {
    if (animator == d->animator) return;
    if (void* old = d->animator) {
        if (d->pending & KxLAYF_ANIMHELD) {
            KxLayUnref(&d->animator);
        } else {
            KxSendMsgA3(obj, KxOLAYM_UNSELECTOBJ, 0, 0, old);
            KxSendMsgA3(obj, KxOLAYM_REMOVE, 0, 0, old);
        }
    }
    d->pending &= ~KxLAYF_ANIMHELD;
    d->animator = animator;
    if (animator) {
        KxLayRef(animator);
        d->pending |= KxLAYF_ANIMHELD;
    }
}

template <class T> void layStore(void* a, T v) {
    if (a) *static_cast<T*>(a) = v;
}

int64_t layGet(KxClass* cl, void* obj, KxLayData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxLAYA_Prims: layStore(a, d->prims); break;
        case KxLAYA_PrimModify: layStore(a, d->primModify); break;
        case KxLAYA_Materials: layStore(a, d->materials); break;
        case KxLAYA_Envelopes: layStore(a, d->envelopes); break;
        case KxLAYA_PostImageEffects: layStore(a, d->imageEffects); break;
        case KxLAYA_PostParticleEffects: layStore(a, d->particleEffects); break;
        case KxLAYA_Images: layStore(a, d->images); break;
        case KxLAYA_Grids: layStore(a, d->grids); break;
        case KxLAYA_Animator: layStore(a, d->animator); break;
        case KxLAYA_Interactor: {
            KxNode* top = d->interactors.head;
            layStore<void*>(a, top && top->succ ? top : nullptr);
            break;
        }
        case KxLAYA_WireMaterialEvaluator: layStore(a, d->matEvaluator); break;
        case KxLAYA_WireMaterialEvaluatorModify: layStore(a, d->matEvaluatorModify); break;
        case KxLAYA_ProgressIndicator: layStore(a, d->progress); break;
        case KxLAYA_Painter3D: layStore(a, d->painter3D); break;
        case KxLAYA_Painter2D: layStore(a, d->painter2D); break;
        case KxLAYA_AnimRecord: layStore(a, d->animRecord); break;
        case KxLAYA_Removable: layStore(a, d->removable); break;
        case KxLAYA_UnitConverter: layStore(a, d->unitConverter); break;
        case KxLAYA_UserChannels: layStore(a, d->userChannels); break;
        case KxLAYA_Saved: layStore(a, d->saved); break;
        case KxLAYA_Thumbnail: layStore(a, d->thumbnail); break;
        case KxLAYA_AsyncExecutor: layStore(a, d->asyncExecutor); break;
        case KxLAYA_RenderSettings: layStore(a, d->renderSettings); break;
        case KxLAYA_ViewModels: layStore(a, d->viewModels); break;
        case KxLAYA_FileRenderers: layStore(a, d->fileRenderers); break;
        case KxLAYA_Outputs: layStore(a, d->outputs); break;
        case KxLAYA_CurrentType: layStore(a, d->currentType); break;
        case KxLAYA_Filer: layStore(a, d->filer); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = KxLayPtr(item);
        }
    }
    return result;
}

// ---- tag descriptions ----

int64_t layDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, layDescrTable, &handled);
}

int64_t layClassAttrs(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool set = method == KxRM_SETCLATTR;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxLAYA_DefaultInteractor) {
            if (set)
                layDefaultInteractor = int32_t(item->value);
            else
                layStore(reinterpret_cast<void*>(item->value), layDefaultInteractor);
            result = 1;
        } else {
            KxTagItem one[2] = {*item, {KxTAG_END, 0}};
            if (KxInheritA3(cl, obj, method, p1, p2, one)) result = 1;
        }
    }
    return result;
}

int64_t layServices(KxLayData* d, uint32_t method) {
    if (!d->prims) return 0;
    KxSendMsgA3(d->prims, method == KxLAYM_STARTSERVICES ? KxPLAYM_STARTSERVICES : KxPLAYM_STOPSERVICES, 0, 0,
                nullptr);
    return 1;
}

int64_t layDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return KxLayCreate(cl, obj, p1, p2, args);
    if (KxLayIsClassCall(obj)) {
        switch (method) {
        case KxRM_SETCLATTR:
        case KxRM_GETCLATTR: return layClassAttrs(cl, obj, method, p1, p2, args);
        case KxRCM_CLASSFREE:
            if (layCatalog) KxAppCloseLocale(kxLayApp, layCatalog, 1);
            layCatalog = nullptr;
            KxLayClearDependencyHooks();
            return 0;
        case KxLAYCM_INITNAME: return KxLayInitName(static_cast<char*>(args));
        case KxLAYCM_ADDCHANNEL: {
            bool handled = false;
            return KxLayChannelClassMessage(method, p1, p2, args, &handled);
        }
        default: {
            bool handled = false;
            int64_t r = KxLayRefsClassMessage(method, p1, p2, args, &handled);
            return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
        }
        }
    }
    KxLayData* d = KxLayD(obj);
    int64_t p3 = KxLayPtr(args);
    switch (method) {
    case KxRM_DELETE: KxLayDelete(obj, d); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return KxLaySet(cl, obj, d, args, false);
    case KxRM_GET: return layGet(cl, obj, d, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return layClassAttrs(cl, obj, method, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return layDescrMessage(cl, obj, method, p1, p2, args);
    case KxLAYCM_INITNAME: return KxLayInitName(static_cast<char*>(args));
    case KxLAYM_STARTSERVICES:
    case KxLAYM_STOPSERVICES: return layServices(d, method);
    // Envelopes are not looked after yet: the loads that ask for them go on.
    case KxLAYM_RESOLVEENVELOPES: return KxLayPtr(obj);
    default: {
        bool handled = false;
        int64_t r = KxLayInteractorMessage(obj, d, method, p1, p3, &handled);
        if (!handled) r = KxLayUndoMessage(obj, d, method, &handled);
        if (!handled) r = KxLayKeyMessage(obj, d, method, p1, p2, p3, &handled);
        if (!handled) r = KxLayFindMessage(obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxLayRefsMessage(obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxLayMaterialMessage(obj, d, method, p1, args, &handled);
        if (!handled) r = KxLayChangeMessage(obj, d, method, p1, &handled);
        if (!handled) r = KxLayChannelMessage(d, method, p3, &handled);
        if (!handled && method == KxLAYCM_ADDCHANNEL)
            r = KxLayChannelClassMessage(method, p1, p2, args, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    }
}

} // namespace

void KxLayNotify(void* obj, uint32_t tag, int64_t value) {
    KxTagItem tags[2] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, tags);
}

void KxLayUndoOrder(KxLayData* d, void* out[kxLayUndoCount]) {
    void* order[kxLayUndoCount] = {d->prims,          d->materials,     d->imageEffects, d->particleEffects,
                                   d->images,         d->grids,         d->userChannels, d->viewModels,
                                   d->renderSettings, d->fileRenderers, d->outputs};
    for (int32_t i = 0; i < kxLayUndoCount; i++)
        out[i] = order[i];
}

int64_t KxLaySet(KxClass* cl, void* obj, KxLayData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* ptr = reinterpret_cast<void*>(item->value);
        int64_t v = item->value;
        switch (item->tag) {
        case KxLAYA_UnitConverter: layHold(&d->unitConverter, ptr); break;
        case KxLAYA_UserChannels:
            if (ptr != d->userChannels) layHold(&d->userChannels, ptr);
            break;
        case KxLAYA_ViewModels:
            if (ptr != d->viewModels) layHold(&d->viewModels, ptr);
            break;
        case KxLAYA_RenderSettings:
            if (ptr != d->renderSettings) layHold(&d->renderSettings, ptr);
            break;
        case KxLAYA_FileRenderers:
            if (ptr != d->fileRenderers) layHold(&d->fileRenderers, ptr);
            break;
        case KxLAYA_Filer:
            if (ptr != d->filer) {
                layHold(&d->filer, ptr);
                layOnInteractors(d, KxIAA_Filer, ptr);
            }
            break;
        case KxLAYA_Thumbnail:
            layHold(&d->thumbnail, ptr);
            layOnInteractors(d, KxIAA_Thumbnail, ptr);
            break;
        case KxLAYA_ProgressIndicator:
            layHold(&d->progress, ptr);
            layOnSubLayers(d, KxOLAYA_ProgressIndicator, ptr);
            layOnInteractors(d, KxIAA_ProgressIndicator, ptr);
            break;
        case KxLAYA_AsyncExecutor:
            layHold(&d->asyncExecutor, ptr);
            layOnSubLayers(d, KxOLAYA_AsyncExecutor, ptr);
            layOnInteractors(d, KxIAA_AsyncExecutor, ptr);
            break;
        case KxLAYA_UndoDepth: laySetUndoDepth(d, int32_t(v)); break;
        case KxLAYA_Animator: laySetAnimator(obj, d, ptr); break;
        case KxLAYA_Saved:
            d->saved = int32_t(v);
            if (!creating) KxLayNotify(obj, KxLAYA_Saved, v);
            break;
        case KxLAYA_CurrentType:
            d->currentType = int32_t(v);
            if (!creating) KxLayNotify(obj, KxLAYA_CurrentType, v);
            break;
        case KxLAYA_ClipBoard: d->clipboard = ptr; break;
        case KxLAYA_Outputs: d->outputs = ptr; break;
        case KxLAYA_RewindObj: d->rewindObj = ptr; break;
        case KxLAYA_RewindMth: d->rewindMth = int32_t(v); break;
        case KxLAYA_StartPlayMth: d->startPlayMth = int32_t(v); break;
        case KxLAYA_Removable: d->removable = int32_t(v); break;
        case KxLAYA_Images:
        case KxLAYA_Stripped: break; // consumed
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxLayPtr(item);
        }
    }
    return result;
}

void KxLayDelete(void* obj, KxLayData* d) {
    KxLayForgetRewind(obj);
    if (d->animator) KxSendMsgA3(d->animator, KxARM_STOP, 0, 0, nullptr);
    KxLayUnref(&d->referenceIndex);
    if (d->previousInteractor) {
        KxLayDropInteractor(d->previousInteractor);
        d->previousInteractor = nullptr;
    }
    while (KxNode* top = d->interactors.head) {
        if (!top->succ) break;
        KxSendMsgA3(top, KxRM_REMOVE, 0, 0, nullptr);
        KxLayDropInteractor(top);
    }
    KxLayFreeUndoGroups(d);
    if (d->prims) KxSetAttrs(d->prims, KxOLAYA_FindTagObj, nullptr, KxTAG_END);
    if (d->particleEffects) KxSetAttrs(d->particleEffects, KxOLAYA_FindTagObj, nullptr, KxTAG_END);
    if (d->imageEffects) KxSetAttrs(d->imageEffects, KxOLAYA_FindTagObj, nullptr, KxTAG_END);
    if (d->materials)
        KxSetAttrs(d->materials, KxMATLAYERA_NotifyObj, nullptr, KxMATLAYERA_NotifyMth, 0,
                   KxOLAYA_UnitConverter, nullptr, KxOLAYA_FindTagObj, nullptr, KxTAG_END);
    if (d->images)
        KxSetAttrs(d->images, KxIMAGELAYERA_NotifyObj, nullptr, KxIMAGELAYERA_NotifyMth, 0,
                   KxOLAYA_UnitConverter, nullptr, KxOLAYA_FindTagObj, nullptr, KxTAG_END);
    if (d->animator)
        KxSetAttrs(d->animator, KxARA_PrimLayer, nullptr, KxARA_ModifyLayer, nullptr, KxARA_MatLayer, nullptr,
                   KxARA_ImageEffectLayer, nullptr, KxARA_ParticleEffectLayer, nullptr, KxARA_ImageLayer,
                   nullptr, KxARA_AsyncExecutor, nullptr, KxTAG_END);
    if (d->animator) {
        if (d->pending & KxLAYF_ANIMHELD)
            KxLayUnref(&d->animator);
        else
            KxSendMsgA3(obj, KxOLAYM_REMOVE, 0, 0, d->animator);
        d->animator = nullptr;
    }
    for (void** ev : {&d->matEvaluator, &d->matEvaluatorModify}) {
        if (!*ev) continue;
        KxSendMsgA3(*ev, KxWMEVALM_LOCK, 0, 0, nullptr);
        KxSetAttrs(*ev, KxWMEVALA_Objects, nullptr, KxWMEVALA_Materials, nullptr, KxWMEVALA_UserChannels,
                   nullptr, KxTAG_END);
        KxSendMsgA3(*ev, KxWMEVALM_RELEASE, 0, 0, nullptr);
        KxLayUnref(ev);
    }
    KxLayUnref(&d->progress);
    KxLayUnref(&d->asyncExecutor);
    for (void** member :
         {&d->prims, &d->materials, &d->particleEffects, &d->imageEffects, &d->images, &d->grids}) {
        if (*member) KxSendMsgA3(obj, KxOLAYM_REMOVE, 0, 0, *member);
        *member = nullptr;
    }
    KxLayUnref(&d->primModify);
    if (d->envelopes) KxObjectDelete(d->envelopes);
    d->envelopes = nullptr;
    KxLayUnref(&d->painter3D);
    KxLayUnref(&d->painter2D);
    for (KxList* l : {&d->matChanges, &d->imgChanges})
        while (auto* n = static_cast<KxNode*>(KxRemHead(l))) {
            KxStrFree(n->name);
            KxFreeMem(n);
        }
    for (void** held : {&d->thumbnail, &d->filer, &d->unitConverter, &d->viewModels, &d->userChannels,
                        &d->renderSettings, &d->fileRenderers})
        KxLayUnref(held);
}

KX_API int32_t KxRegisterLayerClass(KxApp* app) {
    if (kxLayClass && KxClassFind(KxCLID_LAYER) == kxLayClass) return 1;
    // The classes a project is made of, in order; the first that fails stops the registration.
    int32_t (*const steps[])(KxApp*) = {
        KxRegisterTTagClass, // the effect models are time-tagged
        KxRegisterAnimatorClass,
        KxRegisterPostImageEffectModelClass,
        KxRegisterPostParticleEffectModelClass,
        KxRegisterUserImageClass,
        KxRegisterOutputClass,
        KxRegisterModelClass,
        KxRegisterRspecClass,
        [](KxApp* a) { return KxRegisterLayerShellClass(a, KxCLID_WIREMATERIALEVALUATOR); },
        KxRegisterPrimLayerClass,
        KxRegisterListLayerClass,
        KxRegisterMaterialLayerClass,
        KxRegisterImageLayerClass,
        KxRegisterSpecialEffectLayerClass,
        KxRegisterGridClass,
        KxRegisterPostEffectPaintingClass,
        [](KxApp* a) { return KxRegisterLayerShellClass(a, KxCLID_3DPAINTING); },
        KxRegisterCombinationEffectClass,
        KxRegisterParticleImageEffectModelClass,
        KxRegisterThumbNailClass,
        KxRegisterFTCOClass,
    };
    for (auto step : steps)
        if (!step(app)) return 0;
    kxLayApp = app;
    // A new undo depth is a setting of a layer, not a change of what it holds.
    // The object layer keeps its table of ignored changes for the whole process.
    static bool depthIgnored = false;
    if (!depthIgnored)
        depthIgnored = KxSendClassMsgA3(KxCLID_OBJECTLAYER, KxOLAYCM_REGISTERCHANGETOIGNORE, 0, 0,
                                        KxArgWord(KxOLAYA_UndoDepth)) != 0;
    if (!layCatalog) layCatalog = KxAppOpenLocale(app, "kxkxlay", "kxlayer", layTexts, 1);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_LISTLAYER), KxCLID_LAYER, layDispatcher, int32_t(sizeof(KxLayData)),
                      KxRCA_Version, KxLAYER_VERSION, KxRCA_Name, "kxlayer", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxkxlay", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        if (layCatalog) KxAppCloseLocale(app, layCatalog, 1);
        layCatalog = nullptr;
        KX_FAIL("kxlayer", __LINE__, 0, "kxlayer: cannot create class %d with superclass %d",
                int32_t(KxCLID_LAYER), int32_t(KxCLID_LISTLAYER));
    }
    kxLayClass = cl;
    return 1;
}
