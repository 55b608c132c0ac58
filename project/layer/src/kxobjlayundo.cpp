// kxobjlay undo: whole-layer snapshots in undo and redo steps, atomic brackets, reselection by ordinal.
#include "kx/kxsys.h"
#include "kxobjlayint.h"

namespace {

struct UndoCount {
    KxUndoStep* step;
    int32_t count;
    void* layer;
};

int64_t undoNoteSelected(void* object, int64_t data) {
    auto* c = reinterpret_cast<UndoCount*>(data);
    if (KxOlayIsSelected(object)) {
        if (auto* o = static_cast<KxSelOrdinal*>(KxAllocMem(sizeof(KxSelOrdinal), KxMEMF_CLEAR))) {
            o->ordinal = c->count;
            KxAddTail(&c->step->selection, &o->node);
        }
    }
    c->count++;
    return 1;
}

int64_t undoReselect(void* object, int64_t data) {
    auto* c = reinterpret_cast<UndoCount*>(data);
    for (KxNode* n = KxOlayFirst(&c->step->selection); n; n = KxOlayNext(n))
        if (reinterpret_cast<KxSelOrdinal*>(n)->ordinal == c->count) {
            KxSendMsgA3(c->layer, KxOLAYM_SELECTOBJ, 0, 0, object);
            break;
        }
    c->count++;
    return 1;
}

void undoFreeOrdinals(KxUndoStep* s) {
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(&s->selection)))
        KxFreeMem(n);
}

void undoChanged(void* obj, bool inserted) {
    if (inserted)
        KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}, {KxOLAYA_CurrentUndos, 0}, {KxOLAYA_CurrentRedos, 0}});
    else
        KxOlayNotify(obj, {{KxOLAYA_CurrentUndos, 0}, {KxOLAYA_CurrentRedos, 0}});
}

void undoDropRedos(void* obj, KxObjLayData* d) {
    while (auto* s = static_cast<KxUndoStep*>(KxRemHead(&d->redoSteps))) {
        d->currentRedos--;
        KxOlayDropStep(obj, s);
    }
    d->currentRedos = 0;
}

int64_t undoDoCopy(void* obj, KxObjLayData* d) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlaySelf(obj, KxOLAYM_EXECIDLES);
    undoDropRedos(obj, d);
    KxOlayTakeStep(obj, d);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    undoChanged(obj, false);
    return KxOlayPtr(obj);
}

void undoNotice(void* obj, KxObjLayData* d) {
    if (d->undoNotifyObj && d->undoNotifyMth)
        KxSendMsgA3(d->undoNotifyObj, uint32_t(d->undoNotifyMth), 0, 0, nullptr);
}

// The restored step waits on the idle queue until the restored objects are in place.
void undoQueueReselect(void* obj, KxUndoStep* step) {
    if (!KxOlaySelf(obj, KxOLAYM_ADDIDLEMSG, KxOlayPtr(obj), KxOLAYM_SELECTAFTERUNDO, step)) {
        undoFreeOrdinals(step);
        KxFreeMem(step);
    }
}

int64_t undoUndo(void* obj, KxObjLayData* d) {
    KxSleepMs(1);
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    auto* restore = static_cast<KxUndoStep*>(KxRemTail(&d->undoSteps));
    if (restore) d->currentUndos--;
    KxOlayTakeStep(obj, d);
    if (auto* current = static_cast<KxUndoStep*>(KxRemTail(&d->undoSteps))) {
        // The redo step belongs to the group of the step it undoes, whatever time it is taken at.
        current->group = restore ? restore->group : 0;
        KxAddTail(&d->redoSteps, &current->node);
        d->currentRedos++;
        d->currentUndos--;
    }
    if (restore) {
        KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
        if (void* copy = restore->layerCopy) {
            restore->layerCopy = nullptr; // consumed by the subclass
            KxOlaySelf(obj, KxOLAYM_SETUNDOCOPY, 0, 0, copy);
        }
        undoNotice(obj, d);
        KxOlaySelf(obj, KxOLAYM_EXECIDLES);
        undoQueueReselect(obj, restore);
    }
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    undoChanged(obj, true);
    return KxOlayPtr(obj);
}

int64_t undoRedo(void* obj, KxObjLayData* d) {
    KxSleepMs(1);
    auto* step = static_cast<KxUndoStep*>(KxRemTail(&d->redoSteps));
    if (!step) return KxOlayPtr(obj);
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlayTakeStep(obj, d);
    if (KxNode* taken = d->undoSteps.tailpred; taken && taken->pred)
        reinterpret_cast<KxUndoStep*>(taken)->group = step->group;
    KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
    d->currentRedos--;
    if (void* copy = step->layerCopy) {
        step->layerCopy = nullptr;
        KxOlaySelf(obj, KxOLAYM_SETUNDOCOPY, 0, 0, copy);
    }
    undoNotice(obj, d);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    KxOlaySelf(obj, KxOLAYM_EXECIDLES);
    undoQueueReselect(obj, step);
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}, {KxOLAYA_CurrentRedos, 0}, {KxOLAYA_CurrentUndos, 0}});
    return KxOlayPtr(obj);
}

int64_t undoSelectAfter(void* obj, KxUndoStep* step) {
    if (!step) return 1;
    UndoCount c{step, 0, obj};
    KxSendMsg(obj, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &undoReselect, KxRA_HookData, &c, KxTAG_END);
    undoFreeOrdinals(step);
    if (step->layerCopy) KxOlaySelf(obj, KxOLAYM_REMOVEUNDOCOPY, 0, 0, step->layerCopy);
    KxFreeMem(step);
    return 1;
}

int64_t undoTime(KxObjLayData* d, int64_t p1, KxMsgArgs args) {
    KxList* list = p1 ? &d->redoSteps : &d->undoSteps;
    KxNode* tail = list->tailpred;
    if (!tail || !tail->pred) return 0; // empty: the tail predecessor is the header itself
    if (args) *static_cast<int32_t*>(args) = reinterpret_cast<KxUndoStep*>(tail)->stamp;
    return 1;
}

int64_t undoGroupOf(KxObjLayData* d, int64_t p1, KxMsgArgs args) {
    KxList* list = p1 ? &d->redoSteps : &d->undoSteps;
    KxNode* tail = list->tailpred;
    if (!tail || !tail->pred) return 0;
    if (args) *static_cast<int32_t*>(args) = reinterpret_cast<KxUndoStep*>(tail)->group;
    return 1;
}

int64_t undoClear(void* obj, KxObjLayData* d) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    while (auto* s = static_cast<KxUndoStep*>(KxRemHead(&d->undoSteps)))
        KxOlayDropStep(obj, s);
    d->currentUndos = 0;
    undoDropRedos(obj, d);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    undoChanged(obj, false);
    return KxOlayPtr(obj);
}

} // namespace

void KxOlayDropStep(void* obj, KxUndoStep* step) {
    if (!step) return;
    if (step->layerCopy) KxOlaySelf(obj, KxOLAYM_REMOVEUNDOCOPY, 0, 0, step->layerCopy);
    step->layerCopy = nullptr;
    undoFreeOrdinals(step);
    KxFreeMem(step);
}

void KxOlayTakeStep(void* obj, KxObjLayData* d) {
    if (d->atomicDepth != 0 || d->undoDepth <= 0) return;
    if (d->currentUndos == d->undoDepth) {
        if (auto* oldest = static_cast<KxUndoStep*>(KxRemHead(&d->undoSteps))) {
            d->currentUndos--;
            KxOlayDropStep(obj, oldest);
        }
    }
    if (d->currentUndos >= d->undoDepth) return;
    auto* step = static_cast<KxUndoStep*>(KxAllocMem(sizeof(KxUndoStep), KxMEMF_CLEAR));
    if (!step) return;
    KxNewList(&step->selection);
    step->stamp = KxGetMilliSeconds();
    step->group = d->undoGroup;
    UndoCount c{step, 0, obj};
    KxSendMsg(obj, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &undoNoteSelected, KxRA_HookData, &c, KxTAG_END);
    step->layerCopy = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_UNDOCOPY));
    KxAddTail(&d->undoSteps, &step->node);
    d->currentUndos++;
}

void KxOlayTrimUndos(void* obj, KxObjLayData* d, int32_t depth) {
    bool dropped = false;
    while (d->currentUndos > depth) {
        auto* s = static_cast<KxUndoStep*>(KxRemHead(&d->undoSteps));
        if (!s) break;
        d->currentUndos--;
        KxOlayDropStep(obj, s);
        dropped = true;
    }
    if (dropped) KxOlayNotify(obj, {{KxOLAYA_CurrentUndos, 0}});
}

int64_t KxOlayUndoMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, KxMsgArgs args) {
    switch (method) {
    case KxOLAYM_DOUNDOCOPY: return undoDoCopy(obj, d);
    case KxOLAYM_BEGINATOMARYUNDO:
        if (d->atomicDepth == 0) KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
        d->atomicDepth++;
        return KxOlayPtr(obj);
    case KxOLAYM_ENDATOMARYUNDO: d->atomicDepth--; return KxOlayPtr(obj);
    case KxOLAYM_UNDO: return undoUndo(obj, d);
    case KxOLAYM_REDO: return undoRedo(obj, d);
    case KxOLAYM_SELECTAFTERUNDO: return undoSelectAfter(obj, static_cast<KxUndoStep*>(args));
    case KxOLAYM_GETUNDOTIME: return undoTime(d, p1, args);
    case KxOLAYM_GETUNDOGROUP: return undoGroupOf(d, p1, args);
    case KxOLAYM_CLEARUNDO: return undoClear(obj, d);
    default: return 0;
    }
}
