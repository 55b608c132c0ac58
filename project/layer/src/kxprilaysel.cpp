// kxprilay selection: an object and its relatives are never selected together, edit mode follows the
// selection, one notice per step, and the wire lock.
#include <algorithm>
#include <vector>

#include "kx/kxlevelids.h"
#include "kx/kxprimids.h"
#include "kx/kxsellistids.h"
#include "kxprilayint.h"

namespace {

void* pselParent(void* o) {
    void* p = nullptr;
    if (o) KxGetAttrs(o, KxPRIMA_Parent, &p, KxTAG_END);
    return p;
}

bool pselIsLevel(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_LEVEL);
}

void* pselSelectList(void* obj) {
    void* list = nullptr;
    KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
    return list;
}

std::vector<void*> pselSelected(void* list) {
    std::vector<void*> out;
    KxList* entries = nullptr;
    KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n))
        if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object) out.push_back(o);
    return out;
}

std::vector<void*> pselChildren(void* level) {
    std::vector<void*> out;
    KxList* sub = nullptr;
    if (level) KxGetAttrs(level, KxLEVA_Sub, &sub, KxTAG_END);
    for (KxNode* n = KxOlayFirst(sub); n; n = KxOlayNext(n))
        out.push_back(n);
    return out;
}

int64_t pselCollectSelected(void* x, int64_t data) {
    if (KxOlayIsSelected(x)) reinterpret_cast<std::vector<void*>*>(data)->push_back(x);
    return 1;
}

// Before O is selected: its selected descendants and its selected ancestors are unselected.
void pselRelatives(void* obj, void* o) {
    KxSendMsgA3(o, KxMM_BEGINCHANGES, 0, 0, nullptr);
    if (pselIsLevel(o)) {
        std::vector<void*> below;
        KxSendMsg(o, KxPRIMM_ENUM, KxRA_Hook, &pselCollectSelected, KxRA_HookData, &below, KxTAG_END);
        for (void* x : below)
            if (x != o) KxOlaySelf(obj, KxOLAYM_UNSELECTOBJ, 0, 0, x);
    }
    for (void* p = pselParent(o); p; p = pselParent(p))
        if (KxOlayIsSelected(p)) KxOlaySelf(obj, KxOLAYM_UNSELECTOBJ, 0, 0, p);
    KxSendMsgA3(o, KxMM_ENDCHANGES, 0, 0, nullptr);
}

} // namespace

void KxPlayLeaveEdit(void* obj, KxPrimLayData* d) {
    if (!d->editing) return;
    void* list = pselSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    std::vector<void*> selected = pselSelected(list);
    for (void* o : selected)
        KxSendMsgA3(o, KxPRIMM_SETEDIT, 0, 0, KxArgWord(0));
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    if (!selected.empty()) {
        d->editing = 0;
        KxOlayNotify(obj, {{KxOLAYM_SELECTOBJ, 0}});
    }
}

namespace {

void pselReenterEdit(void* obj) {
    void* list = pselSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    std::vector<void*> selected = pselSelected(list);
    size_t shown = 0;
    for (void* o : selected)
        shown += KxPlayFlagSet(o, KxPLAY_PRIMEDITSHOWN) ? 1 : 0;
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    if (!selected.empty() && shown == selected.size()) KxOlaySelf(obj, KxPLAYM_EDITOBJECTS);
}

// Sets edit mode on the selection (on) or toggles it.
int64_t pselEdit(void* obj, KxPrimLayData* d, bool toggle) {
    bool entering = toggle ? !d->editing : true;
    void* list = pselSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    std::vector<void*> selected = pselSelected(list);
    for (void* o : selected) {
        KxSendMsgA3(o, KxPRIMM_SETEDIT, 0, 0, KxArgWord(entering ? 1 : 0));
        if (entering) {
            KxPlaySetFlag(o, KxPLAY_PRIMEDITSHOWN);
            int32_t hasGeometry = 1;
            KxGetAttrs(o, KxPRIMA_HasGeometry, &hasGeometry, KxTAG_END);
            if (pselIsLevel(o) && !pselChildren(o).empty() && !hasGeometry)
                KxSetAttrs(o, KxPRIMA_PointSelection, 1, KxTAG_END);
        } else {
            KxPlayClearFlag(o, KxPLAY_PRIMEDITSHOWN);
        }
    }
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    if (!selected.empty()) {
        d->editing = toggle ? !d->editing : 1;
        KxOlayNotify(obj, {{KxOLAYM_SELECTOBJ, 0}});
    }
    return KxOlayPtr(obj);
}

// Steps 2, 4 and 5 of a selection message: leave edit mode, let the object layer act, re-enter.
int64_t pselStep(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                 KxMsgArgs args, bool relatives) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    if (d->selectionSettled) KxPlayLeaveEdit(obj, d);
    if (relatives && !KxOlayIsSelected(args)) pselRelatives(obj, args);
    int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
    if (d->selectionSettled) pselReenterEdit(obj);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return r;
}

void pselSelectOne(KxClass* cl, void* obj, void* x, int64_t p1, bool relatives) {
    if (relatives && !KxOlayIsSelected(x)) pselRelatives(obj, x);
    KxInheritA3(cl, obj, KxOLAYM_SELECTOBJ, p1, 0, x);
}

int64_t pselRange(KxClass* cl, void* obj, KxPrimLayData* d, int64_t p1, void* o) {
    if (!o) return 0;
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxPlayLeaveEdit(obj, d);
    void* s = o;
    for (;;) {
        void* previous = nullptr;
        KxGetAttrs(s, KxRA_Previous, &previous, KxTAG_END);
        if (!previous) break;
        s = previous;
        if (KxOlayIsSelected(s)) break;
    }
    for (void* x = s; x;) {
        if (!KxOlayIsSelected(x)) pselSelectOne(cl, obj, x, p1, true);
        if (x == o) break;
        void* next = nullptr;
        KxGetAttrs(x, KxRA_Next, &next, KxTAG_END);
        x = next;
    }
    pselReenterEdit(obj);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return KxOlayPtr(obj);
}

int64_t pselChildrenOf(KxClass* cl, void* obj, KxPrimLayData* d, int64_t p1, void* level) {
    if (!pselIsLevel(level)) return 0;
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxPlayLeaveEdit(obj, d);
    for (void* c : pselChildren(level))
        pselSelectOne(cl, obj, c, 0, !p1);
    pselReenterEdit(obj);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return KxOlayPtr(obj);
}

// Every level that holds a selected object is inverted once, whatever the order of the selection.
int64_t pselInvert(KxClass* cl, void* obj, KxPrimLayData* d) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxPlayLeaveEdit(obj, d);
    std::vector<void*> levels;
    for (void* o : pselSelected(pselSelectList(obj))) {
        void* p = pselParent(o);
        if (p && std::find(levels.begin(), levels.end(), p) == levels.end()) levels.push_back(p);
    }
    if (levels.empty()) {
        void* vr = d->virtualRoot ? d->virtualRoot : d->root;
        if (vr) levels.push_back(vr);
    }
    for (void* level : levels)
        for (void* c : pselChildren(level)) {
            if (KxOlayIsSelected(c))
                KxInheritA3(cl, obj, KxOLAYM_UNSELECTOBJ, 0, 0, c);
            else
                pselSelectOne(cl, obj, c, 0, true);
        }
    pselReenterEdit(obj);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return 1;
}

} // namespace

int64_t KxPlaySelectMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                            KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_SELECTOBJ:
        if (!args) return 0;
        return pselStep(cl, obj, d, method, p1, p2, args, true);
    case KxOLAYM_SELECTOBJMUTEX:
    case KxOLAYM_SELECTOBJTOGGLE:
    case KxOLAYM_UNSELECTOBJ:
    case KxOLAYM_CLEARSELECTION: pselStep(cl, obj, d, method, p1, p2, args, false); return KxOlayPtr(obj);
    case KxOLAYM_SELECTOBJRANGE: return pselRange(cl, obj, d, p1, args);
    case KxOLAYM_BEGINSELECTION:
        KxInheritA3(cl, obj, method, p1, p2, args);
        KxOlaySelf(obj, KxMM_BEGINCHANGES);
        d->selectionSettled = 0;
        return KxOlayPtr(obj);
    case KxOLAYM_ENDSELECTION:
        KxInheritA3(cl, obj, method, p1, p2, args);
        KxPlayLeaveEdit(obj, d);
        pselReenterEdit(obj);
        KxOlaySelf(obj, KxMM_ENDCHANGES);
        d->selectionSettled = 1;
        return KxOlayPtr(obj);
    case KxPLAYM_SELECTCHILDREN: return pselChildrenOf(cl, obj, d, p1, args);
    case KxPLAYM_INVERTSELECTION: return pselInvert(cl, obj, d);
    case KxPLAYM_EDITOBJECTS: return pselEdit(obj, d, false);
    case KxPLAYM_TOGGLEEDITOBJECTS: return pselEdit(obj, d, true);
    case KxPLAYM_WIRELOCK:
        if (d->wireLock) KxSendMsgA3(d->wireLock, KxSEMM_OBTAIN, 0, 0, KxArgWord(1));
        return KxOlayPtr(obj);
    case KxPLAYM_WIRERELEASE:
        if (d->wireLock) KxSendMsgA3(d->wireLock, KxSEMM_RELEASE, 0, 0, KxArgWord(0));
        return KxOlayPtr(obj);
    default: *handled = false; return 0;
    }
}
