// kxvsl node-tree editing: allocate, insert, remove, unlink, change class, phase levels.
#include <cstring>

#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kxvslint.h"

namespace kxvslint {
namespace {
struct VslPhaseSearch {
    void* result;
    int32_t phase;
};

const char* vsleditClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

void* vsleditParentOf(void* node) {
    void* parent = nullptr;
    KxGetAttrs(node, KxMATPRPA_Parent, &parent, KxTAG_END);
    return parent;
}

// Clears the parent field without the hook, so that a node taken out by the level holds no stale link.
void vsleditForgetParent(void* node) {
    if (KxMatPropData* m = KxMatPropOf(node)) m->parent = nullptr;
}

void vsleditDropSelection(void* obj, VslData* d, void* node, uint32_t tag, int64_t value) {
    bool wasSelected = node && node == d->selected;
    if (wasSelected) d->selected = nullptr;
    vslChanged(obj, tag, value);
    if (wasSelected) vslChanged(obj, KxVSLA_SelectedShader, 0);
}

int64_t vsleditInitRoot(void* obj, VslData* d) {
    int32_t count = 0;
    const uint32_t* phases = vslPhases(&count);
    int32_t phase = count > 0 ? int32_t(phases[0]) : 0;
    for (int32_t i = 0; i < count; i++)
        if (phases[i] == KxCLID_PHASESURFACE) phase = int32_t(KxCLID_PHASESURFACE);
    void* level = vslMakeNode(obj, d, KxCLID_MPPHASELEVEL, KxCLID_COLORCHANNEL, 0, nullptr, 1,
                              vsleditClassName(KxCLID_COLORCHANNEL), 0);
    if (!level) return 0;
    KxSetAttrs(level, KxMATPRPA_Parent, d->root, KxMATPRPA_Phase, phase, KxMATPRPA_AlsoChanges, obj,
               KxMATPRPA_AlsoChangesTag, KxCLID_COLORCHANNEL, KxMATPRPA_ShaderChangedMethod, KxVSLM_SHADERCHANGED,
               KxMATPRPA_AlsoChangesAnimMth, KxVSLM_ATTRCHANGEDCB, KxMATPRPA_AlsoChangesPrepAnimMth,
               KxVSLM_PREPANIMCB, KxTAG_END);
    return 1;
}

int64_t vsleditAlloc(void* obj, VslData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto clid = uint32_t(KxTagVal(tags, KxVSLA_MatpropClass, 0));
    auto* parent = reinterpret_cast<void*>(KxTagVal(tags, KxVSLA_MatpropParent, 0));
    auto type = int32_t(KxTagVal(tags, KxVSLA_MatpropType, 0));
    auto phase = int32_t(KxTagVal(tags, KxVSLA_MatpropPhase, KxCLID_PHASESURFACE));
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxVSLA_MatpropChannelName, 0));
    if (!name) name = vsleditClassName(clid);
    void* node = vslMakeNode(obj, d, clid, int32_t(p2), int32_t(p1), parent, type, name, phase);
    if (!node) return 0;
    KxSendMsgA3(obj, KxVSLM_CHECKPROP, 0, 0, node);
    vslRequest(obj, d, VSLP_REBUILD | VSLP_RENUMBER);
    vslChanged(obj, KxVSLM_ALLOCPROP, vslPtr(node));
    return vslPtr(node);
}

int64_t vsleditInsert(void* obj, VslData* d, int64_t p1, int64_t p2, void* node) {
    void* parent = p1 ? reinterpret_cast<void*>(p1) : d->root;
    if (parent && node) {
        KxSetAttrs(node, KxMATPRPA_Parent, parent, KxTAG_END);
        vslAttachNode(obj, node);
        KxSendMsgA3(node, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(parent, KxMPLEVM_REMOVE, 0, 0, node);
        // The level's removal leaves the parent field; the insertion below sets it again.
        if (d->root) KxSendMsgA3(d->root, KxMATPRPM_MAKEUNIQUEIDS, 0, 0, node);
        auto* position = reinterpret_cast<void*>(p2);
        if (!position)
            KxSendMsgA3(parent, KxMPLEVM_ADDTAIL, 0, 0, node);
        else if (position == parent)
            KxSendMsgA3(parent, KxMPLEVM_ADDHEAD, 0, 0, node);
        else
            KxSendMsgA3(parent, KxMPLEVM_INSERT, 0, p2, node);
        KxSendMsgA3(node, KxRM_UNREF, 0, 0, nullptr);
        KxSendMsgA3(obj, KxVSLM_CHECKPROP, 0, 0, node);
        vslChanged(obj, KxVSLM_INSERTPROP, vslPtr(node));
    }
    vslRequest(obj, d, VSLP_REBUILD);
    vslRenumberShow(d);
    return vslPtr(node);
}

int64_t vsleditRemove(void* obj, VslData* d, void* node) {
    if (!node) return 1;
    KxSetAttrs(node, KxMATPRPA_Parent, nullptr, KxTAG_END);
    vsleditDropSelection(obj, d, node, KxVSLM_REMOVEPROP, 0);
    vslRebuildTable(obj, d);
    vslRenumberShow(d);
    return 1;
}

// Records of a subtree that leaves the material; they would point at nodes the material no longer holds.
void vsleditForgetRecords(VslData* d, void* node) {
    vslClearRecordsOf(d, node);
    if (!KxObjectIsOfKind(node, KxCLID_MPLEVEL)) return;
    KxMPLevelData* lev = KxMPLevelOf(node);
    for (KxNode* n = lev ? lev->children.head : nullptr; n && n->succ; n = n->succ)
        vsleditForgetRecords(d, n);
}

int64_t vsleditUnlink(void* obj, VslData* d, void* node) {
    if (node) {
        vsleditForgetRecords(d, node);
        KxSetAttrs(node, KxMATPRPA_Parent, nullptr, KxTAG_END);
        vslRequest(obj, d, VSLP_REBUILD);
    }
    vslChanged(obj, KxVSLM_UNLINKPROP, 0);
    return 1;
}

int64_t vsleditChangeClass(void* obj, VslData* d, void* old, KxMsgArgs args) {
    if (!old) KX_FAIL("kxvsl", __LINE__, 0, "kxvsl: CHANGEPROPCLASS without a node");
    auto clid = uint32_t(KxTagVal(static_cast<KxTagItem*>(args), KxVSLA_MatpropClass, 0));
    int32_t channel = 0, type = 0, identifier = 0;
    const char* outName = nullptr;
    KxGetAttrs(old, KxMATPRPA_OutputChannel, &channel, KxMATPRPA_OutputType, &type, KxMATPRPA_OutputIdentifier,
               &identifier, KxMATPRPA_OutputName, &outName, KxTAG_END);
    char* name = KxStrDup(outName ? outName : "");
    void* parent = vsleditParentOf(old);
    void* before = nullptr;
    vslClearRecordsOf(d, old);
    if (parent) {
        auto* pred = static_cast<KxObjectHeader*>(old)->pred;
        before = pred && pred->pred ? pred : nullptr; // the list head has no predecessor
        // Held across the removal, so that its parent can be cleared before a last release deletes it.
        KxSendMsgA3(old, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(parent, KxMPLEVM_REMOVE, 0, 0, old);
        vsleditForgetParent(old);
        KxSendMsgA3(old, KxRM_UNREF, 0, 0, nullptr);
    } else {
        vsleditForgetParent(old);
    }
    void* node = vslMakeNode(obj, d, clid, channel, identifier, nullptr, type, name ? name : "", 0);
    KxStrFree(name);
    if (!node) return 0;
    if (parent) {
        KxSetAttrs(node, KxMATPRPA_Parent, parent, KxTAG_END);
        KxSendMsgA3(node, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(parent, KxMPLEVM_REMOVE, 0, 0, node);
        KxSendMsgA3(parent, KxMPLEVM_INSERT, 0, vslPtr(before), node);
        KxSendMsgA3(node, KxRM_UNREF, 0, 0, nullptr);
    }
    vsleditDropSelection(obj, d, old, KxVSLM_CHANGEPROPCLASS, vslPtr(node));
    vslRebuildTable(obj, d);
    vslRenumberShow(d);
    return vslPtr(old);
}

int64_t vsleditIsOfPhase(void* node, VslPhaseSearch* s) {
    if (!s) return 0;
    int32_t phase = 0;
    KxGetAttrs(node, KxMATPRPA_Phase, &phase, KxTAG_END);
    if (phase != s->phase) return 1;
    s->result = node;
    return 0;
}

int64_t vsleditGetPhaseLevel(void* obj, VslData* d, int64_t findOnly, int64_t atHead, int32_t phase) {
    VslPhaseSearch s{nullptr, phase};
    vslEnum(obj, d, obj, KxVSLM_ISOFPHASELEVEL, &s);
    if (s.result) return vslPtr(s.result);
    if (findOnly) return 0;
    auto level = reinterpret_cast<void*>(
        KxSendMsg3(obj, KxVSLM_ALLOCPROP, 0, KxCLID_COLORCHANNEL, KxVSLA_MatpropClass, KxCLID_MPPHASELEVEL,
                   KxVSLA_MatpropType, 1, KxVSLA_MatpropChannelName, vsleditClassName(KxCLID_COLORCHANNEL),
                   KxTAG_END));
    if (!level) return 0;
    KxSetAttrs(level, KxMATPRPA_Phase, phase, KxTAG_END);
    if (d->root) KxSendMsgA3(d->root, KxMPLEVM_INSERTPROP, atHead ? vslPtr(d->root) : 0, 0, level);
    return vslPtr(level);
}
} // namespace

int64_t vslEditMessage(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args, bool* handled) {
    (void)cl;
    *handled = true;
    switch (method) {
    case KxVSLM_INITIALIZEROOTSHADER: return vsleditInitRoot(obj, d);
    case KxVSLM_ALLOCPROP: return vsleditAlloc(obj, d, p1, p2, args);
    case KxVSLM_INSERTPROP: return vsleditInsert(obj, d, p1, p2, args);
    case KxVSLM_REMOVEPROP: return vsleditRemove(obj, d, args);
    case KxVSLM_UNLINKPROP: return vsleditUnlink(obj, d, args);
    case KxVSLM_CHANGEPROPCLASS: return vsleditChangeClass(obj, d, reinterpret_cast<void*>(p2), args);
    case KxVSLM_GETPHASELEVEL: return vsleditGetPhaseLevel(obj, d, p1, p2, int32_t(vslPtr(args)));
    case KxVSLM_ISOFPHASELEVEL:
        return vsleditIsOfPhase(reinterpret_cast<void*>(p1), static_cast<VslPhaseSearch*>(args));
    default: *handled = false; return 0;
    }
}
} // namespace kxvslint
