// kxlayer interactor stack: the interactors through which the user edits the project; the head of
// the list is the active one.
#include "kxlayint.h"

namespace {

void* intactTop(KxLayData* d) {
    KxNode* n = d->interactors.head;
    return n && n->succ ? n : nullptr;
}

void* intactSecond(KxLayData* d) {
    KxNode* n = d->interactors.head;
    n = n && n->succ ? n->succ : nullptr;
    return n && n->succ ? n : nullptr;
}

void* intactTake(KxLayData* d) {
    void* top = intactTop(d);
    if (top) KxSendMsgA3(top, KxRM_REMOVE, 0, 0, nullptr);
    return top;
}

void intactPush(KxLayData* d, void* ia) {
    KxSendMsgA3(ia, KxRM_ADDHEAD, 0, 0, &d->interactors);
}

int64_t intactNew(void* obj, KxLayData* d, int64_t replace, uint32_t clid) {
    if (replace && intactSecond(d)) KxSendMsgA3(intactTop(d), KxIAM_CANCEL, 0, 0, nullptr);
    void* ia = nullptr;
    if (KxClassFind(clid)) {
        ia = KxObjectCreate(clid, KxIAA_Layer, d->prims, KxIAA_Filer, d->filer, KxIAA_Thumbnail, d->thumbnail,
                            KxIAA_InteractiveLayer, d->primModify, KxIAA_GridLayer, d->grids,
                            KxIAA_MaterialLayer, d->materials, KxIAA_Painter3D, d->painter3D,
                            KxIAA_ProgressIndicator, d->progress, KxIAA_AsyncExecutor, d->asyncExecutor,
                            KxIAA_UserChannelLayer, d->userChannels, KxIAA_ViewModelLayer, d->viewModels,
                            KxIAA_RenderSettingLayer, d->renderSettings, KxIAA_MaterialOptimizeMethod,
                            KxLAYM_MARKUNUSEDMATERIALS, KxIAA_MaterialOptimizeObject, obj, KxTAG_END);
    }
    if (ia) {
        if (d->viewModels) {
            KxLayLockShared(d->viewModels);
            void* active = nullptr;
            KxGetAttrs(d->viewModels, KxVMODLAYERA_Active3DViewModel, &active, KxTAG_END);
            if (active) {
                void* cam = nullptr;
                KxGetAttrs(active, KxVMODA_VCam, &cam, KxTAG_END);
                KxSetAttrs(ia, KxIAA_VCam, cam, KxTAG_END);
            }
            KxLayRelease(d->viewModels);
        }
        KxLayRef(ia);
        KxSetAttrs(ia, KxIAA_ReportWhenDone, obj, KxIAA_ReportWhenDoneMth, KxLAYM_INTERACTORDONE,
                   KxIAA_ReportWhenNewMth, KxLAYM_PUSHINTERACTOR, KxTAG_END);
        if (void* top = intactTop(d)) KxSendMsgA3(top, KxIAM_SUSPEND, 0, 0, nullptr);
        intactPush(d, ia);
        KxSendMsgA3(ia, KxRM_UPDATE, 0, 0, nullptr);
    }
    KxLayNotify(obj, KxLAYA_Interactor, KxLayPtr(intactTop(d)));
    return KxLayPtr(ia);
}

int64_t intactDone(void* obj, KxLayData* d, uint32_t followUp) {
    if (followUp) {
        void* old = intactTop(d);
        auto* next = reinterpret_cast<void*>(intactNew(obj, d, 1, followUp));
        if (old && next) KxSendMsgA3(next, KxIAM_TAKEPOINTS, 0, 0, old);
        return KxLayPtr(next);
    }
    if (!intactSecond(d)) return KxLayPtr(obj);
    void* taken = intactTake(d);
    if (d->previousInteractor) KxLayDropInteractor(d->previousInteractor);
    d->previousInteractor = taken;
    KxSetAttrs(taken, KxIAA_Layer, nullptr, KxTAG_END);
    if (void* top = intactTop(d)) KxSendMsgA3(top, KxIAM_RESUME, 0, 0, nullptr);
    KxLayNotify(obj, KxLAYA_Interactor, KxLayPtr(intactTop(d)));
    return KxLayPtr(obj);
}

int64_t intactPrevious(void* obj, KxLayData* d) {
    void* prev = d->previousInteractor;
    if (prev) {
        if (void* top = intactTop(d)) KxSendMsgA3(top, KxIAM_SUSPEND, 0, 0, nullptr);
        intactPush(d, prev);
        KxSendMsgA3(prev, KxIAM_REINIT, 0, 0, nullptr);
        KxSetAttrs(prev, KxIAA_Layer, d->prims, KxIAA_Painter3D, d->painter3D, KxTAG_END);
        KxSendMsgA3(prev, KxRM_UPDATE, 0, 0, nullptr);
        d->previousInteractor = nullptr; // the reference moves to the stack
    }
    KxLayNotify(obj, KxLAYA_Interactor, KxLayPtr(intactTop(d)));
    return KxLayPtr(prev);
}

int64_t intactPop(void* obj, KxLayData* d) {
    if (void* top = intactTake(d)) {
        KxSetAttrs(top, KxIAA_ReportWhenDone, nullptr, KxIAA_Layer, nullptr, KxTAG_END);
        KxSendMsgA3(top, KxRM_UNREF, 0, 0, nullptr);
    }
    KxLayNotify(obj, KxLAYA_Interactor, KxLayPtr(intactTop(d)));
    return KxLayPtr(obj);
}

int64_t intactSwap(void* obj, KxLayData* d) {
    void* first = intactTake(d);
    void* second = intactTake(d);
    if (first) {
        intactPush(d, first);
        KxSendMsgA3(first, KxIAM_SUSPEND, 0, 0, nullptr);
    }
    if (second) {
        intactPush(d, second);
        KxSendMsgA3(second, KxIAM_RESUME, 0, 0, nullptr);
    }
    KxLayNotify(obj, KxLAYA_Interactor, KxLayPtr(intactTop(d)));
    return KxLayPtr(obj);
}

} // namespace

void KxLayDropInteractor(void* ia) {
    if (!ia) return;
    KxSetAttrs(ia, KxIAA_ReportWhenDone, nullptr, KxIAA_Layer, nullptr, KxIAA_InteractiveLayer, nullptr,
               KxIAA_Painter3D, nullptr, KxTAG_END);
    KxSendMsgA3(ia, KxRM_UNREF, 0, 0, nullptr);
}

int64_t KxLayInteractorMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p3,
                               bool* handled) {
    *handled = true;
    switch (method) {
    case KxLAYM_NEWINTERACTOR: return intactNew(obj, d, p1, uint32_t(p3));
    case KxLAYM_PUSHINTERACTOR: return intactNew(obj, d, 0, uint32_t(p3));
    case KxLAYM_INTERACTORDONE: return intactDone(obj, d, uint32_t(p3));
    case KxLAYM_PREVINTERACTOR: return intactPrevious(obj, d);
    case KxLAYM_LOCKINTERACTOR:
        if (void* top = intactTop(d)) KxSetAttrs(top, KxIAA_ReportWhenDone, nullptr, KxTAG_END);
        return KxLayPtr(obj);
    case KxLAYM_POPINTERACTOR: return intactPop(obj, d);
    case KxLAYM_SWAPINTERACTOR: return intactSwap(obj, d);
    default: *handled = false; return 0;
    }
}
