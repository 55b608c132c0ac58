// kxlayer undo groups: one undo or redo across the sub-layers. The steps a group's change takes in
// each sub-layer carry the group's id, which moves with them to the redo list, so that undo and redo
// find every step of the group; steps outside groups go by their time stamps.
#include <atomic>

#include "kx/kxsys.h"
#include "kxlayint.h"

namespace {

std::atomic<int32_t> undoGroupIds{0};
constexpr int32_t undoMaxPasses = 100;

int32_t undoNextId() {
    int32_t id = undoGroupIds.fetch_add(1) + 1;
    return id > 0 ? id : 1;
}

void undoTellGroup(KxLayData* d, int32_t id) {
    void* layers[kxLayUndoCount];
    KxLayUndoOrder(d, layers);
    for (void* l : layers)
        if (l) KxSetAttrs(l, KxOLAYA_UndoGroup, id, KxTAG_END);
}

int64_t undoBegin(void* obj, KxLayData* d) {
    if (d->undoGroupDepth > 0 || !d->prims) {
        d->undoGroupDepth++;
        return KxLayPtr(obj);
    }
    int32_t n = 0;
    KxGetAttrs(d->prims, KxOLAYA_UndoDepth, &n, KxTAG_END);
    if (n <= 0) return KxLayPtr(obj);
    KxUndoGroup* g = nullptr;
    if (KxNodeCount(&d->undoGroups) >= n)
        g = static_cast<KxUndoGroup*>(KxRemHead(&d->undoGroups));
    else
        g = static_cast<KxUndoGroup*>(KxAllocMem(sizeof(KxUndoGroup), KxMEMF_CLEAR));
    d->openGroupId = undoNextId();
    if (g) {
        g->start = uint32_t(KxGetMilliSeconds());
        g->end = 0;
        g->id = d->openGroupId;
        KxAddTail(&d->undoGroups, &g->node);
    }
    undoTellGroup(d, d->openGroupId);
    d->undoGroupDepth++;
    return KxLayPtr(obj);
}

int64_t undoEnd(void* obj, KxLayData* d) {
    if (d->undoGroupDepth == 0) return KxLayPtr(obj);
    if (--d->undoGroupDepth > 0) return KxLayPtr(obj);
    KxNode* last = d->undoGroups.tailpred;
    if (last && last->pred) reinterpret_cast<KxUndoGroup*>(last)->end = uint32_t(KxGetMilliSeconds());
    if (d->openGroupId) undoTellGroup(d, 0);
    d->openGroupId = 0;
    return KxLayPtr(obj);
}

bool undoNewest(void* layer, int64_t side, uint32_t* time, int32_t* group) {
    if (!layer) return false;
    int32_t t = 0;
    if (!KxSendMsgA3(layer, KxOLAYM_GETUNDOTIME, side, 0, &t)) return false;
    *time = uint32_t(t);
    if (group) {
        *group = 0;
        KxSendMsgA3(layer, KxOLAYM_GETUNDOGROUP, side, 0, group);
    }
    return true;
}

bool undoGroupHeld(KxLayData* d, int32_t id) {
    for (KxNode* n = d->undoGroups.head; id && n && n->succ; n = n->succ)
        if (reinterpret_cast<KxUndoGroup*>(n)->id == id) return true;
    return false;
}

int64_t undoRun(KxLayData* d, int64_t side) {
    void* layers[kxLayUndoCount];
    KxLayUndoOrder(d, layers);
    uint32_t newest = 0;
    int32_t newestGroup = 0;
    bool any = false;
    for (void* l : layers) {
        uint32_t t = 0;
        int32_t g = 0;
        if (!undoNewest(l, side, &t, &g)) continue;
        if (!any || t > newest) {
            newest = t;
            newestGroup = g;
        }
        any = true;
    }
    if (!any) return 0;
    // A group whose record is still held: every step carrying its id, wherever its time stamp lies.
    int32_t group = undoGroupHeld(d, newestGroup) ? newestGroup : 0;
    uint32_t start = newest, end = newest;
    if (!group)
        for (KxNode* n = d->undoGroups.head; n && n->succ; n = n->succ) {
            auto* g = reinterpret_cast<KxUndoGroup*>(n);
            if (g->start <= newest && newest <= g->end) {
                if (g->start != 0) start = g->start, end = g->end;
                break;
            }
        }
    uint32_t method = side ? KxOLAYM_REDO : KxOLAYM_UNDO;
    for (int32_t pass = 0; pass < undoMaxPasses; pass++) {
        void* found = nullptr;
        for (void* l : layers) {
            uint32_t t = 0;
            int32_t g = 0;
            if (!undoNewest(l, side, &t, &g)) continue;
            if (group ? g == group : (start <= t && t <= end)) {
                found = l;
                break;
            }
        }
        if (!found) break;
        KxLayLock(found);
        KxSendMsgA3(found, method, 0, 0, nullptr);
        KxLayRelease(found);
    }
    return 0;
}

int64_t undoCan(KxLayData* d, int64_t side) {
    void* layers[kxLayUndoCount];
    KxLayUndoOrder(d, layers);
    for (void* l : layers) {
        int32_t t = 0;
        if (l && KxSendMsgA3(l, KxOLAYM_GETUNDOTIME, side, 0, &t)) return 1;
    }
    return 0;
}

int64_t undoClear(void* obj, KxLayData* d) {
    void* layers[kxLayUndoCount];
    KxLayUndoOrder(d, layers);
    for (void* l : layers)
        if (l) KxSendMsgA3(l, KxOLAYM_CLEARUNDO, 0, 0, nullptr);
    KxLayFreeUndoGroups(d);
    return KxLayPtr(obj);
}

} // namespace

void KxLayFreeUndoGroups(KxLayData* d) {
    while (void* n = KxRemHead(&d->undoGroups))
        KxFreeMem(n);
}

int64_t KxLayUndoMessage(void* obj, KxLayData* d, uint32_t method, bool* handled) {
    *handled = true;
    switch (method) {
    case KxLAYM_BEGINUNDOGROUP: return undoBegin(obj, d);
    case KxLAYM_ENDUNDOGROUP: return undoEnd(obj, d);
    case KxLAYM_UNDO: return undoRun(d, 0);
    case KxLAYM_REDO: return undoRun(d, 1);
    case KxLAYM_CANUNDO: return undoCan(d, 0);
    case KxLAYM_CANREDO: return undoCan(d, 1);
    case KxLAYM_CLEARUNDO: return undoClear(obj, d);
    default: *handled = false; return 0;
    }
}
