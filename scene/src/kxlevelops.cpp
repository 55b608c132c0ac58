// kxlevel operations: dropping a child into a level of its own, sending per-child targets, the
// idle-time updates of mapping levels and the messages a level hands to its whole subtree.
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxlevelint.h"

namespace {

int64_t levopsPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxObjectHeader* levopsFirst(const KxList* l) {
    auto* n = reinterpret_cast<KxObjectHeader*>(l->head);
    return n && n->succ ? n : nullptr;
}

KxObjectHeader* levopsNext(KxObjectHeader* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}

void* levopsParent(void* obj) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    return parent;
}

// The child takes a new level in its place; the new level holds it.
int64_t levopsDropToLevel(void* obj, KxLevelData* d, void* child) {
    if (!child) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no child to drop");
    KxObjectHeader* pred = nullptr;
    KxObjectHeader* c = levopsFirst(&d->children);
    for (; c && c != child; c = levopsNext(c))
        pred = c;
    if (!c) return 0;
    const char* name = c->name;
    void* wrap = name ? KxObjectCreate(KxCLID_LEVEL, KxRA_Name, name, KxTAG_END)
                      : KxObjectCreate(KxCLID_LEVEL, KxTAG_END);
    if (!wrap) return 0;
    KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(obj, KxLEVM_REMOVE, 0, 0, child);
    KxSendMsgA3(obj, KxLEVM_INSERT, 0, levopsPtr(pred), wrap);
    KxSendMsgA3(wrap, KxLEVM_ADDTAIL, 0, 0, child);
    KxSendMsgA3(child, KxRM_UNREF, 0, 0, nullptr);
    return levopsPtr(wrap);
}

int64_t levopsEnumTargets(KxLevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* receiver = reinterpret_cast<void*>(p1);
    if (!receiver) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no receiver for the children");
    for (KxObjectHeader* c = levopsFirst(&d->children); c;) {
        KxObjectHeader* next = levopsNext(c);
        KxSendMsgA3(receiver, uint32_t(p2), levopsPtr(c), 0, args);
        c = next;
    }
    return 1;
}

int64_t levopsDeferredUpdate(void* obj, KxLevelData* d) {
    if (!(d->flags & KxLEVF_UPDATEQUEUED)) return 1;
    d->flags &= uint16_t(~KxLEVF_UPDATEQUEUED);
    if (void* parent = levopsParent(obj))
        KxSendMsgA3(parent, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
    return 1;
}

int64_t levopsSiblingUpdate(void* obj, KxMsgArgs args) {
    void* parent = levopsParent(obj);
    KxList* sub = nullptr;
    if (parent) KxGetAttrs(parent, KxLEVA_Sub, &sub, KxTAG_END);
    for (KxObjectHeader* c = sub ? levopsFirst(sub) : nullptr; c; c = levopsNext(c)) {
        if (c != args) continue;
        KxSendMsgA3(c, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
        break;
    }
    return 1;
}

void levopsToChildren(KxLevelData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxObjectHeader* c = levopsFirst(&d->children); c;) {
        KxObjectHeader* next = levopsNext(c);
        KxSendMsgA3(c, method, p1, p2, args);
        c = next;
    }
}

bool levopsAutoChildEditing(void* obj) {
    return KxSendMsgA3(obj, KxPRIMM_AUTOCHILDEDITING, 0, 0, nullptr) != 0;
}

// Children first, stopping at the first 0; then the level's own variant, whose answer counts.
int64_t levopsRecursive(void* obj, KxLevelData* d, uint32_t own, bool children, int64_t p1, int64_t p2,
                        KxMsgArgs args, uint32_t method) {
    if (children)
        for (KxObjectHeader* c = levopsFirst(&d->children); c; c = levopsNext(c))
            if (!KxSendMsgA3(c, method, p1, p2, args)) return 0;
    return KxSendMsgA3(obj, own, p1, p2, args);
}

uint32_t levopsOwnVariant(uint32_t method) {
    switch (method) {
    case KxPRIMM_ENUMHANDLESRECURSIVE: return KxPRIMM_ENUMHANDLES;
    case KxPRIMM_INVERTHANDLESRECURSIVE: return KxPRIMM_INVERTHANDLES;
    case KxPRIMM_ENUMCURVESRECURSIVE: return KxPRIMM_ENUMCURVES;
    case KxPRIMM_ENUMFACESRECURSIVE: return KxPRIMM_ENUMFACES;
    case KxPRIMM_ENUMEDGESRECURSIVE: return KxPRIMM_ENUMEDGES;
    case KxPRIMM_ENUMSELECTHANDLESRECURSIVE: return KxPRIMM_ENUMSELECTHANDLES;
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return KxPRIMM_ENUMDRAGHANDLES;
    default: return 0;
    }
}

} // namespace

void KxLevelQueueDeferred(void* obj, KxLevelData* d) {
    if (d->flags & KxLEVF_UPDATEQUEUED) return;
    d->flags |= KxLEVF_UPDATEQUEUED;
    KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, levopsPtr(obj), KxLEVM_DEFERREDUPDATE, nullptr);
}

int64_t KxLevelOpsMessage(KxClass* cl, void* obj, KxLevelData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxLEVM_DROPTOLEVEL: return levopsDropToLevel(obj, d, args);
    case KxLEVM_ENUMTARGETS: return levopsEnumTargets(d, p1, p2, args);
    case KxLEVM_DEFERREDUPDATE: return levopsDeferredUpdate(obj, d);
    case KxLEVM_SIBLINGCHANGED: return levopsSiblingUpdate(obj, args);
    case KxPRIMM_SIBLINGCHANGED:
        if (d->booleanType == 3)
            KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, levopsPtr(obj), KxLEVM_SIBLINGCHANGED, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_UPDATEWIREARG:
        if (d->booleanType == 3) KxLevelQueueDeferred(obj, d);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_REMOVE:
        if (d->booleanType == 3)
            if (void* parent = levopsParent(obj))
                KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, levopsPtr(parent), KxPRIMM_UPDATEWIRERECURSIVE,
                            KxArgWord(KxPRIMM_UPDATEWIREARG));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    // Children first, then the superclass.
    case KxTTM_PROCESSSCRIPT:
    case KxTTM_TRANSFORMTIMELINES:
    case KxTTM_REMOVEUNRESOLVEDDEPENDENTS:
    case KxTTM_WEIGHTCHANGED:
    case KxTTM_REMOVEREFERENCES:
    case KxTTM_RESOLVEREFS:
    case KxPRIMM_MAPPOINTSFROMMULTILATTICETOABSSPACE:
    case KxPRIMM_INVKINEM:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_CONSTRAINTS:
    case KxPRIMM_ENUMCONTROLLEDOBJECTS:
    case KxPRIMM_MATERIALMAPCHANGED:
        levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_REMOVECHANNEL:
    case KxPRIMM_CHANGECHANNELTAG:
        if (p2 == 0) levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_MAPTOOBJECTSPACE:
        if (p1 == 2 || p1 == 3) levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_EDITCHANGED:
        if (levopsAutoChildEditing(obj)) levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    // The superclass first, then the children.
    case KxPRIMM_RESETTRANSFORMATIONCOMPONENTS:
        KxInheritA3(cl, obj, method, p1, p2, args);
        if (p1) levopsToChildren(d, method, p1, p2, args);
        return 1;
    case KxPRIMM_ENUMHANDLESRECURSIVE:
    case KxPRIMM_INVERTHANDLESRECURSIVE:
        return levopsRecursive(obj, d, levopsOwnVariant(method), true, p1, p2, args, method);
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE:
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(64))) return 1;
        return levopsRecursive(obj, d, levopsOwnVariant(method), levopsAutoChildEditing(obj), p1, p2, args,
                               method);
    case KxPRIMM_ENUMCURVESRECURSIVE:
    case KxPRIMM_ENUMFACESRECURSIVE:
    case KxPRIMM_ENUMEDGESRECURSIVE:
    case KxPRIMM_ENUMSELECTHANDLESRECURSIVE:
        return levopsRecursive(obj, d, levopsOwnVariant(method), levopsAutoChildEditing(obj), p1, p2, args,
                               method);
    case KxPRIMM_DETERMINISTIC:
        for (KxObjectHeader* c = levopsFirst(&d->children); c; c = levopsNext(c))
            if (!KxSendMsgA3(c, method, p1, p2, args)) return 0;
        return 1;
    case KxPRIMM_UPDATEWIRE:
        if ((d->booleanType == 1 || d->booleanType == 2) && !args)
            levopsToChildren(d, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_ISSIBLINGDEPENDENT:
        return d->booleanType == 3 ? 1 : KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_ISMATERIALMAP: return d->booleanType == 3 ? 1 : 0;
    case KxPRIMM_BEGINRENDERSURFACE: return p2 == 0 ? 1 : KxInheritA3(cl, obj, method, p1, p2, args);
    default: *handled = false; return 0;
    }
}
