// kxlayer change notices: changed materials are collected and passed on to the scene at idle time, once
// each however many notices arrive; unresolved references of the sub-layers are purged at idle time.
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kxlayint.h"

namespace {

// The time-tag notice of a changed material (KxTTM_MATERIALCHANGED of the mapping ids, whose header
// cannot be included beside the layer ids).
constexpr uint32_t changeTtmMaterialChanged = 70056;

struct ChangeRecord {
    KxNode node; // node.name: the material's name (copied)
    int32_t clid;
};

int64_t changeMaterial(void* obj, KxLayData* d, void* material) {
    if (!material) return 1;
    const char* name = nullptr;
    int32_t clid = 0;
    KxGetAttrs(material, KxRA_Name, &name, KxRA_ClassID, &clid, KxTAG_END);
    bool known = false;
    for (KxNode* n = d->matChanges.head; n && n->succ && !known; n = n->succ)
        known = reinterpret_cast<ChangeRecord*>(n)->clid == clid && name && n->name && !strcmp(n->name, name);
    if (!known && name) {
        auto* r = static_cast<ChangeRecord*>(KxAllocMem(sizeof(ChangeRecord), KxMEMF_CLEAR));
        if (!r) return 1;
        r->node.name = KxStrDup(name);
        r->clid = clid;
        if (!r->node.name) {
            KxFreeMem(r);
            return 1;
        }
        KxAddTail(&d->matChanges, &r->node);
    }
    // The flag is set first: without an idle queue the message runs at once, and a queued one may
    // still answer 0 when the wake-up could not be posted.
    if (!(d->pending & KxLAYF_MATCHANGES)) {
        d->pending |= KxLAYF_MATCHANGES;
        KxAppDoMsgAWhenIdle(kxLayApp, obj, KxLAYM_DOMATERIALCHANGES, nullptr);
    }
    return 1;
}

struct ChangeSend {
    const char* name;
    int32_t clid;
    bool changed;
};

int64_t changeSendHook(void* o, int64_t data) {
    auto* s = reinterpret_cast<ChangeSend*>(data);
    if (KxSendMsgA3(o, changeTtmMaterialChanged, KxLayPtr(s->name), s->clid, nullptr)) s->changed = true;
    return 1;
}

int64_t changeDoMaterials(KxLayData* d) {
    if (!(d->pending & KxLAYF_MATCHANGES)) return 1;
    bool changed = false;
    if (d->prims) KxLayLock(d->prims);
    while (auto* r = static_cast<ChangeRecord*>(KxRemHead(&d->matChanges))) {
        if (d->prims) {
            ChangeSend s{r->node.name, r->clid, false};
            KxSendMsg(d->prims, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &changeSendHook, KxRA_HookData, &s,
                      KxTAG_END);
            changed = changed || s.changed;
        }
        KxStrFree(r->node.name);
        KxFreeMem(r);
    }
    if (d->prims) {
        KxLayRelease(d->prims);
        if (changed) KxLayNotify(d->prims, 75000, 0);
    }
    d->pending &= ~KxLAYF_MATCHANGES;
    return 1;
}

int64_t changePurgeUnresolved(KxLayData* d) {
    for (void* l : {d->prims, d->materials, d->imageEffects, d->particleEffects, d->images}) {
        if (!l) continue;
        KxLayLock(l);
        KxSendMsgA3(l, KxOLAYM_PURGEUNRESOLVED, 0, 0, nullptr);
        KxLayRelease(l);
    }
    d->pending &= ~KxLAYF_PURGEQUEUED;
    return 1;
}

} // namespace

int64_t KxLayChangeMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, bool* handled) {
    *handled = true;
    switch (method) {
    case KxLAYM_MATERIALCHANGED: return changeMaterial(obj, d, reinterpret_cast<void*>(p1));
    case KxLAYM_DOMATERIALCHANGES: return changeDoMaterials(d);
    case KxLAYM_PURGEUNRESOLVEDREFS:
        if (!(d->pending & KxLAYF_PURGEQUEUED)) {
            d->pending |= KxLAYF_PURGEQUEUED;
            KxAppDoMsgAWhenIdle(kxLayApp, obj, KxLAYM_DOPURGEUNRESOLVEDREFS, nullptr);
        }
        return 1;
    case KxLAYM_DOPURGEUNRESOLVEDREFS: return changePurgeUnresolved(d);
    default: *handled = false; return 0;
    }
}
