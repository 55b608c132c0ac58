// kxlaylis after a load: the filer's notification renumbers the user channels when channels or objects
// were read and gives the 3D view models with automatic effects the loaded image effects.
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxmatids.h"
#include "kxlayint.h"
#include "kxlaylisint.h"

namespace {

constexpr uint32_t notifyVModIs2D = 90608;
constexpr uint32_t notifyVModAutoEffects = 90623;
// Effect names of a view model by the combination effect's recommended use 0 to 3.
constexpr uint32_t notifyVModEffectNames[4] = {90546, 90604, 90605, 90606};

void notifyHook(void*, uint32_t operation, void* notifyObject, int32_t, int32_t sectionsDone, int32_t replace,
                const char*, int32_t, int32_t, int32_t, int32_t, int32_t mapEffects, uint32_t) {
    KxSendMsg3(notifyObject, KxLAYLM_FILERNOTIFY, int64_t(operation), 0, KxFIRA_SectionsDone, sectionsDone,
               KxFIRA_Replace, replace, KxFIRA_MapEffects, mapEffects, KxTAG_END);
}

int64_t notifySectionBit(void* filer, const char* chunk) {
    int64_t index = KxSendMsgA3(filer, KxFIRM_FETCHSECTIONBIT, 0, 0, KxArgWord(KxFilerMakeId(chunk)));
    return index >= 0 && index < 32 ? int64_t(1) << index : 0;
}

struct NotifyViews {
    void* effects;
};

int64_t notifyViewHook(void* view, int64_t data) {
    int32_t is2D = 1, autoEffects = 0;
    KxGetAttrs(view, notifyVModIs2D, &is2D, notifyVModAutoEffects, &autoEffects, KxTAG_END);
    if (is2D || !autoEffects) return 1;
    for (uint32_t tag : notifyVModEffectNames)
        KxSetAttrs(view, tag, "", KxTAG_END);
    void* effects = reinterpret_cast<NotifyViews*>(data)->effects;
    int32_t n = 0;
    KxGetAttrs(effects, KxOLAYA_NumObjects, &n, KxTAG_END);
    for (int32_t i = 0; i < n; i++) {
        auto* e = reinterpret_cast<void*>(KxSendMsgA3(effects, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
        if (!e || !KxObjectIsOfKind(e, KxCLID_COMBINATIONEFFECT)) continue;
        int32_t use = -1;
        KxGetAttrs(e, KxCOMBEFA_RecommendedUse, &use, KxTAG_END);
        if (use < 0 || use > 3) continue;
        KxSetAttrs(view, notifyVModEffectNames[use], static_cast<KxObjectHeader*>(e)->name, KxTAG_END);
        break;
    }
    return 1;
}

int64_t notifyFiler(void* obj, LayListData* l, int64_t operation, KxTagItem* tags) {
    if (uint32_t(operation) == KxFIRM_SAVE || !l->filer) return 1;
    int64_t objects = notifySectionBit(l->filer, "ROBJ"), imageEffects = notifySectionBit(l->filer, "REIF");
    int64_t channels = notifySectionBit(l->filer, "RCHN"), views = notifySectionBit(l->filer, "RVIE");
    auto done = int32_t(KxTagVal(tags, KxFIRA_SectionsDone, -1));
    bool replace = KxTagVal(tags, KxFIRA_Replace, 0) != 0,
         mapEffects = KxTagVal(tags, KxFIRA_MapEffects, 1) != 0;
    bool renumber = (done & (channels | objects)) != 0;
    if (l->current) {
        // The renumbering below follows at once: the channels added here queue none of their own.
        uint8_t queued = l->renumberQueued;
        if (renumber) l->renumberQueued = 1;
        KxSendMsgA3(l->current, KxLAYM_ADDMISSINGCHANNELS, 0, 0,
                    KxArgWord(replace && (done & channels) ? 0 : int64_t(done)));
        if (renumber) l->renumberQueued = queued;
    }
    if (renumber) KxSendMsgA3(obj, KxLAYLM_RENUMBERCHANNELS, 0, 0, nullptr);
    if (!mapEffects || !replace || !(done & imageEffects) || (done & views)) return 1;
    void* effects = nullptr;
    if (l->current) KxGetAttrs(l->current, KxLAYA_PostImageEffects, &effects, KxTAG_END);
    if (!effects || !l->viewModels) return 1;
    KxLayLock(l->viewModels);
    KxLayLockShared(effects);
    NotifyViews walk{effects};
    KxSendMsg(l->viewModels, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &notifyViewHook, KxRA_HookData, &walk,
              KxTAG_END);
    KxLayRelease(effects);
    KxLayRelease(l->viewModels);
    return 1;
}

} // namespace

void KxLaylisNotification(void* obj, void* filer, bool add) {
    KxSendMsg(filer, add ? KxFIRM_ADDNOTIFICATION : KxFIRM_REMOVENOTIFICATION, KxFIRA_NotifyObject, obj,
              KxFIRA_PostNotifyHook, reinterpret_cast<void*>(&notifyHook), KxTAG_END);
}

int64_t KxLaylisNotifyMessage(void* obj, LayListData* l, uint32_t method, int64_t p1, KxTagItem* tags,
                              bool* handled) {
    *handled = method == KxLAYLM_FILERNOTIFY;
    return *handled ? notifyFiler(obj, l, p1, tags) : 0;
}
