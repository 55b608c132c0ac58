// kxvsl published attributes, show list, attribute descriptions, forwarding and the stored form.
#include <cstdio>
#include <cstring>

#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxttagids.h"
#include "kxvslint.h"

namespace kxvslint {
namespace {
struct VslDescrBlock {
    KxNode node;
    KxTagDescr* table;
    int32_t count; // rows before the terminating one
};

inline int32_t vslpubKeyShader(uint32_t key) {
    return int32_t((key >> 16) & 0xFFFF);
}
inline int32_t vslpubKeyIndex(uint32_t key) {
    return int32_t(key & 0xFFFF);
}
inline uint32_t vslpubKeyOf(const VslPubRec& r) {
    return (uint32_t(r.shaderId) << 16) | (uint32_t(r.descr.index) & 0xFFFF);
}

VslShowEntry* vslpubFind(VslData* d, uint32_t tag, uint32_t key) {
    for (KxNode* n = d->show.head; n->succ; n = n->succ) {
        auto* e = reinterpret_cast<VslShowEntry*>(n);
        if (e->tag == tag && e->key == key) return e;
    }
    return nullptr;
}

void vslpubFreeEntry(VslShowEntry* e) {
    KxRemove(e);
    KxStrFree(e->node.name);
    KxStrFree(e->tooltip);
    KxFreeMem(e);
}

VslShowEntry* vslpubNewEntry(uint32_t tag, uint32_t key, const char* name, const char* tooltip) {
    auto* e = static_cast<VslShowEntry*>(KxAllocMem(sizeof(VslShowEntry), KxMEMF_CLEAR));
    if (!e) return nullptr;
    e->tag = tag;
    e->key = key;
    e->node.name = name ? KxStrDup(name) : nullptr;
    e->tooltip = tooltip ? KxStrDup(tooltip) : nullptr;
    if ((name && !e->node.name) || (tooltip && !e->tooltip)) {
        KxStrFree(e->node.name);
        KxStrFree(e->tooltip);
        KxFreeMem(e);
        return nullptr;
    }
    return e;
}

VslPubRec* vslpubRecordOf(VslData* d, void* node, uint32_t tag) {
    for (int32_t i = 0; i < d->pubCount; i++)
        if (d->pub[i].node == node && d->pub[i].tag == tag) return &d->pub[i];
    return nullptr;
}

VslPubRec* vslpubRecordByKey(VslData* d, uint32_t tag, uint32_t key) {
    for (int32_t i = 0; i < d->pubCount; i++) {
        VslPubRec& r = d->pub[i];
        if (r.tag == tag && r.shaderId == vslpubKeyShader(key) && (r.descr.index & 0xFFFF) == vslpubKeyIndex(key))
            return &r;
    }
    return nullptr;
}

// ---- table ----

int64_t vslpubAddAttrs(void* obj, VslData* d, void* node) {
    (void)obj;
    KxList list;
    KxNewList(&list);
    KxSendMsgA3(node, KxRM_MAKETAGLIST, 0, 0, &list);
    int32_t rows = 0;
    for (KxNode* n = list.head; n->succ; n = n->succ)
        for (const KxTagDescr* t = reinterpret_cast<VslDescrBlock*>(n)->table; t && t->name; t++)
            rows++;
    auto freeList = [&] {
        KxSendMsgA3(node, KxRM_FREETAGLIST, 0, 0, &list);
        while (void* rest = KxRemHead(&list))
            KxFreeMem(rest);
    };
    if (rows == 0) {
        freeList();
        return 1;
    }
    auto* grown = static_cast<VslPubRec*>(KxReAllocMem(d->pub, uint64_t(d->pubCount) * sizeof(VslPubRec),
                                                       uint64_t(d->pubCount + rows) * sizeof(VslPubRec), KxMEMF_CLEAR));
    if (!grown) {
        KxErrPos("kxvsl", 447);
        Kx_Error("Memory");
        freeList();
        vslFreeTable(d);
        return 1;
    }
    d->pub = grown;
    const char* nodeName = static_cast<KxObjectHeader*>(node)->name ? static_cast<KxObjectHeader*>(node)->name : "";
    int32_t id = 0;
    KxGetAttrs(node, KxMATPRPA_ShaderID, &id, KxTAG_END);
    if (id == 0 && d->root) {
        id = int32_t(KxSendMsgA3(d->root, KxMATPRPM_GETUNIQUEID, 0, 0, node));
        if (id) KxSetAttrs(node, KxMATPRPA_ShaderID, id, KxTAG_END);
    }
    for (KxNode* n = list.head; n->succ; n = n->succ)
        for (const KxTagDescr* t = reinterpret_cast<VslDescrBlock*>(n)->table; t && t->name; t++) {
            VslPubRec& r = d->pub[d->pubCount];
            size_t len = strlen(nodeName) + strlen(t->name) + 2;
            r.name = KxStrAlloc(len);
            if (r.name) snprintf(r.name, len, "%s %s", nodeName, t->name);
            r.tag = t->tag;
            r.shaderId = id;
            r.node = node;
            r.descr = *t;
            r.descr.name = nullptr;
            d->pubCount++;
        }
    freeList();
    return 1;
}

// ---- show list ----

int64_t vslpubSetShow(void* obj, VslData* d, uint32_t tag, uint32_t key, int64_t show) {
    VslShowEntry* e = vslpubFind(d, tag, key);
    if (show) {
        if (e) return 1;
        e = vslpubNewEntry(tag, key, nullptr, nullptr);
        if (!e) return 0;
        KxAddTail(&d->show, e);
        vslRenumberShow(d);
        vslChanged(obj, KxVSLM_SETATTRSHOWSTATE, 0);
        return 1;
    }
    if (!e) return 1;
    vslpubFreeEntry(e);
    vslChanged(obj, KxVSLM_SETATTRSHOWSTATE, 0);
    return 1;
}

int64_t vslpubSetText(void* obj, VslData* d, uint32_t tag, uint32_t key, const char* text, bool tooltip) {
    VslShowEntry* e = vslpubFind(d, tag, key);
    if (!e) return 0;
    char* copy = text ? KxStrDup(text) : nullptr;
    char*& slot = tooltip ? e->tooltip : e->node.name;
    KxStrFree(slot);
    slot = copy;
    vslChanged(obj, tooltip ? KxVSLM_SETATTRTOOLTIP : KxVSLM_SETATTRNAME, 0);
    return 1;
}

int64_t vslpubByObj(void* obj, VslData* d, void* node, uint32_t tag, uint32_t method, KxMsgArgs args) {
    vslRenumberShow(d);
    vslRebuildTable(obj, d);
    vslPruneShow(d);
    d->pending &= ~(VSLP_RENUMBER | VSLP_REBUILD);
    vslChanged(obj, KxVSLM_SETATTRSHOWSTATE, 0);
    VslPubRec* r = vslpubRecordOf(d, node, tag);
    if (!r) return 0;
    KxSendMsgA3(obj, method, r->tag, vslpubKeyOf(*r), args);
    return 1;
}

int64_t vslpubMove(void* obj, VslData* d, uint32_t method, uint32_t tag, uint32_t key) {
    VslShowEntry* e = vslpubFind(d, tag, key);
    if (!e) return 0;
    KxNode* n = &e->node;
    bool first = n->pred == reinterpret_cast<KxNode*>(&d->show.head);
    bool last = n->succ->succ == nullptr;
    switch (method) {
    case KxVSLM_MOVEATTRTOTOP:
        if (first) KX_FAIL("kxvsl", 1827, 0, "Already on top, can't move any upper");
        KxRemove(n);
        KxAddHead(&d->show, n);
        break;
    case KxVSLM_MOVEATTRUP: {
        if (first) KX_FAIL("kxvsl", 1851, 0, "Already on top, can't move any upper");
        KxNode* before = n->pred->pred;
        KxRemove(n);
        if (before->pred)
            KxInsert(&d->show, n, before);
        else
            KxAddHead(&d->show, n);
        break;
    }
    case KxVSLM_MOVEATTRDOWN: {
        if (last) KX_FAIL("kxvsl", 1875, 0, "Already the last attribute, cannot move any further");
        KxNode* after = n->succ;
        KxRemove(n);
        KxInsert(&d->show, n, after);
        break;
    }
    default:
        if (last) KX_FAIL("kxvsl", 1897, 0, "Already the last attribute, cannot move any further");
        KxRemove(n);
        KxAddTail(&d->show, n);
        break;
    }
    vslRenumberShow(d);
    vslChanged(obj, method, 0);
    return 1;
}

int64_t vslpubPos(VslData* d, uint32_t tag, uint32_t key) {
    VslShowEntry* e = vslpubFind(d, tag, key);
    if (!e) return -1;
    if (e->node.pred == reinterpret_cast<KxNode*>(&d->show.head)) return 1;
    if (e->node.succ->succ == nullptr) return 2;
    return 0;
}

// ---- attribute descriptions ----

int64_t vslpubMakeTagList(KxClass* cl, void* obj, VslData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (auto* list = static_cast<KxList*>(args)) {
        auto* block = static_cast<VslDescrBlock*>(KxAllocMem(sizeof(VslDescrBlock), KxMEMF_CLEAR));
        auto* table = block ? static_cast<KxTagDescr*>(KxAllocMem(uint64_t(d->pubCount + 1) * sizeof(KxTagDescr),
                                                                  KxMEMF_CLEAR))
                            : nullptr;
        if (block && table) {
            for (int32_t i = 0; i < d->pubCount; i++) {
                const VslPubRec& r = d->pub[i];
                KxTagDescr& t = table[i];
                t = r.descr;
                t.name = KxStrDup(r.name ? r.name : "");
                t.tag = r.tag;
                t.flags = uint16_t(t.flags | KxTDF_INDEXED);
                t.index = int32_t(vslpubKeyOf(r));
            }
            block->table = table;
            block->count = d->pubCount;
            KxAddTail(list, block);
        } else {
            KxFreeMem(table);
            KxFreeMem(block);
        }
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t vslpubFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (auto* list = static_cast<KxList*>(args)) {
        if (auto* block = static_cast<VslDescrBlock*>(KxRemHead(list))) {
            for (KxTagDescr* t = block->table; t && t->name; t++)
                KxStrFree(const_cast<char*>(t->name));
            KxFreeMem(block->table);
            KxFreeMem(block);
        }
    }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t vslpubNameForTag(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                         KxMsgArgs args) {
    for (int32_t i = 0; args && i < d->pubCount; i++) {
        const VslPubRec& r = d->pub[i];
        if (r.tag != uint32_t(p1)) continue;
        if (method == KxRM_NAMEFORINDEXEDTAG && p2 != -1 && vslpubKeyOf(r) != uint32_t(p2)) continue;
        KxStrCpy(static_cast<char*>(args), r.name ? r.name : "", vslTextSize);
        return vslPtr(args);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t vslpubFindByName(KxClass* cl, void* obj, VslData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    for (int32_t i = 0; name && i < d->pubCount; i++) {
        const VslPubRec& r = d->pub[i];
        if (!r.name || strcmp(r.name, name) != 0) continue;
        if (auto* t = static_cast<KxTagDescr*>(args)) {
            *t = r.descr;
            t->name = nullptr;
            t->tag = r.tag;
            t->flags = uint16_t(t->flags | KxTDF_INDEXED);
            t->index = int32_t(vslpubKeyOf(r));
        }
        return 1;
    }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
}

int64_t vslpubIndexed(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                      KxMsgArgs args) {
    VslPubRec* r = vslpubRecordByKey(d, uint32_t(p1), uint32_t(p2));
    if (!r) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool indexed = (r->descr.flags & KxTDF_INDEXED) != 0;
    if (method == KxRM_SETINDEXED) {
        if (indexed)
            KxSetIndexedAttr(r->node, r->tag, r->descr.index, vslPtr(args));
        else
            KxSetAttrs(r->node, r->tag, vslPtr(args), KxTAG_END);
    } else {
        if (indexed)
            KxGetIndexedAttr(r->node, r->tag, r->descr.index, args);
        else
            KxGetAttrs(r->node, r->tag, args, KxTAG_END);
    }
    return 0;
}

// ---- forwarding ----

int64_t vslpubShaderChanged(KxClass* cl, void* obj, VslData* d, void* node, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* cursor = tags;
    KxTagItem* first = tags ? KxTagNext(&cursor) : nullptr;
    if (first && first->tag == KxMATPRPA_OutputChannel) vslRequest(obj, d, VSLP_REBUILD);
    if (first)
        if (VslPubRec* r = vslpubRecordOf(d, node, first->tag)) {
            KxTagItem notice[] = {{r->tag, 0, int64_t(vslpubKeyOf(*r))}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, notice);
        }
    return 1;
}

int64_t vslpubAttrChanged(KxClass* cl, void* obj, VslData* d, void* node, uint32_t tag) {
    VslPubRec* r = vslpubRecordOf(d, node, tag);
    if (!r) return 0;
    int64_t key = vslpubKeyOf(*r);
    if (d->alsoChanges && d->alsoChangesMth)
        return KxSendMsgA3(d->alsoChanges, uint32_t(d->alsoChangesMth), r->tag, 0, KxArgWord(key));
    return KxInheritA3(cl, obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, r->tag, 0, KxArgWord(key));
}

int64_t vslpubPrepAnim(KxClass* cl, void* obj, VslData* d, void* node, KxMsgArgs args) {
    auto tag = uint32_t(args ? KxTagVal(static_cast<KxTagItem*>(args), KxTTA_AniTag, 0) : 0);
    VslPubRec* r = vslpubRecordOf(d, node, tag);
    if (!r) return 0;
    int64_t key = vslpubKeyOf(*r);
    if (d->alsoChanges && d->prepareChangesMth)
        return KxSendMsgA3(d->alsoChanges, uint32_t(d->prepareChangesMth), r->tag, 0, KxArgWord(key));
    KxTagItem prep[] = {{KxTTA_AniTag, 0, r->tag}, {KxTTA_AniTagIndex, 0, key}, {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxTTM_PREPANIMTAG, 0, 0, prep);
}

// ---- stored form ----

int64_t vslpubWrite(KxClass* cl, void* obj, VslData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = vslFileOf(args);
    if (!file) KX_FAIL("kxvsl", __LINE__, 0, "kxvsl: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    auto word = [&](int64_t v) { return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0; };
    auto lng = [&](int64_t v) { return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0; };
    auto str = [&](const char* s) { return KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, const_cast<char*>(s)) != 0; };
    if (!word(d->root ? 1 : 0)) return 0;
    if (d->root && !KxSendMsgA3(d->root, KxRM_WRITE, p1, p2, args)) return 0;
    if (!word(d->showAdvanced)) return 0;
    // A table still waiting for its rebuild (a material just read) would prune every entry.
    if (d->pending & VSLP_REBUILD) {
        vslRebuildTable(obj, d);
        d->pending &= ~VSLP_REBUILD;
    }
    vslPruneShow(d);
    for (KxNode* n = d->show.head; n->succ; n = n->succ) {
        auto* e = reinterpret_cast<VslShowEntry*>(n);
        if (e->tag == 0) continue; // a tag of 0 ends the entries
        if (!lng(int64_t(e->tag)) || !lng(int64_t(e->key)) || !str(e->node.name) || !str(e->tooltip)) return 0;
    }
    return lng(0) ? 1 : 0;
}

int64_t vslpubRead(KxClass* cl, void* obj, VslData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = vslFileOf(args);
    if (!file) KX_FAIL("kxvsl", __LINE__, 0, "kxvsl: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t v = KxVersionForClid(int32_t(KxCLID_VSL), static_cast<KxTagItem*>(args));
    int16_t w = 0;
    if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
    if (w) {
        if (d->root) KxSendMsgA3(d->root, KxRM_UNREF, 0, 0, nullptr);
        d->root = nullptr;
        d->selected = nullptr;
        vslFreeTable(d);
        void* root = KxObjectLoadA(nullptr, static_cast<KxTagItem*>(args));
        if (!root) KX_FAIL("kxvsl", __LINE__, 0, "kxvsl: cannot read the node tree of %s",
                           static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
        if (!KxObjectIsOfKind(root, KxCLID_MPLEVEL)) {
            KxObjectDelete(root);
            KX_FAIL("kxvsl", __LINE__, 0, "kxvsl: the stored root is not a level");
        }
        KxSendMsgA3(root, KxRM_REF, 0, 0, nullptr);
        d->root = root;
        KxSetAttrs(root, KxMATPRPA_AlsoChanges, obj, KxMATPRPA_AlsoChangesTag, KxCLID_COLORCHANNEL,
                   KxMATPRPA_ShaderChangedMethod, KxVSLM_SHADERCHANGED, KxMATPRPA_AlsoChangesAnimMth,
                   KxVSLM_ATTRCHANGEDCB, KxMATPRPA_AlsoChangesPrepAnimMth, KxVSLM_PREPANIMCB, KxTAG_END);
        KxList* children = nullptr;
        KxGetAttrs(root, KxMPLEVA_Children, &children, KxTAG_END);
        d->selected = children && children->head->succ ? children->head : root;
    }
    if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
    d->showAdvanced = w;
    for (;;) {
        int32_t tag = 0, key = 0;
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &tag)) return 0;
        if (tag == 0) break;
        if (v >= 1 && !KxSendMsgA3(file, KxFM_READLONG, 0, 0, &key)) return 0;
        char name[vslTextSize];
        char tooltip[vslTextSize] = {};
        if (!vslReadText(file, name, vslTextSize)) return 0;
        if (v >= 2 && !vslReadText(file, tooltip, vslTextSize)) return 0;
        if (VslShowEntry* e = vslpubNewEntry(uint32_t(tag), uint32_t(key), name, tooltip)) KxAddTail(&d->show, e);
    }
    vslRequest(obj, d, VSLP_RENUMBER | VSLP_REBUILD);
    return 1;
}
} // namespace

void vslFreeTable(VslData* d) {
    for (int32_t i = 0; i < d->pubCount; i++)
        KxStrFree(d->pub[i].name);
    KxFreeMem(d->pub);
    d->pub = nullptr;
    d->pubCount = 0;
}

void vslRebuildTable(void* obj, VslData* d) {
    vslFreeTable(d);
    if (d->root) vslEnum(obj, d, obj, KxVSLM_ADDPUBATTRSCB, nullptr);
}

void vslPruneShow(VslData* d) {
    KxNode* n = d->show.head;
    while (n->succ) {
        KxNode* next = n->succ;
        auto* e = reinterpret_cast<VslShowEntry*>(n);
        if (!vslpubRecordByKey(d, e->tag, e->key)) vslpubFreeEntry(e);
        n = next;
    }
}

void vslRenumberShow(VslData* d) {
    uint8_t pos = 0;
    for (KxNode* n = d->show.tailpred; n->pred; n = n->pred)
        n->pri = pos++;
}

void vslFreeShow(KxList* show) {
    while (KxNode* n = show->head->succ ? show->head : nullptr)
        vslpubFreeEntry(reinterpret_cast<VslShowEntry*>(n));
}

void vslClearRecordsOf(VslData* d, void* node) {
    for (int32_t i = 0; i < d->pubCount; i++) {
        VslPubRec& r = d->pub[i];
        if (r.node != node) continue;
        KxStrFree(r.name);
        r.name = nullptr;
        r.tag = 0;
        r.shaderId = 0;
        r.node = nullptr;
        r.descr.index = 0;
    }
}

bool vslCopyShow(VslData* from, VslData* to) {
    for (KxNode* n = from->show.head; n->succ; n = n->succ) {
        auto* e = reinterpret_cast<VslShowEntry*>(n);
        VslShowEntry* c = vslpubNewEntry(e->tag, e->key, e->node.name, e->tooltip);
        if (!c) continue;
        c->node.pri = e->node.pri;
        KxAddTail(&to->show, c);
    }
    return true;
}

int64_t vslPubMessage(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                      KxMsgArgs args, bool* handled) {
    *handled = true;
    auto key = uint32_t(vslPtr(args));
    switch (method) {
    case KxVSLM_ADDPUBATTRSCB: return vslpubAddAttrs(obj, d, reinterpret_cast<void*>(p1));
    case KxVSLM_SETATTRSHOWSTATE: return vslpubSetShow(obj, d, uint32_t(p1), uint32_t(p2), vslPtr(args));
    case KxVSLM_GETATTRIBUTESHOWSTATE: return vslpubFind(d, uint32_t(p1), key) ? 1 : 0;
    case KxVSLM_SHADERCHANGED: return vslpubShaderChanged(cl, obj, d, reinterpret_cast<void*>(p1), args);
    case KxVSLM_SETATTRNAME:
        return vslpubSetText(obj, d, uint32_t(p1), uint32_t(p2), static_cast<const char*>(args), false);
    case KxVSLM_SETATTRTOOLTIP:
        return vslpubSetText(obj, d, uint32_t(p1), uint32_t(p2), static_cast<const char*>(args), true);
    case KxVSLM_GETATTRIBUTENAME: {
        VslShowEntry* e = vslpubFind(d, uint32_t(p1), key);
        return e ? vslPtr(e->node.name) : 0;
    }
    case KxVSLM_GETATTRIBUTETOOLTIP: {
        VslShowEntry* e = vslpubFind(d, uint32_t(p1), key);
        return e ? vslPtr(e->tooltip) : 0;
    }
    case KxVSLM_GETATTRINDEX: {
        VslShowEntry* e = vslpubFind(d, uint32_t(p1), key);
        return e ? e->node.pri : 0;
    }
    case KxVSLM_SETATTRSHOWSTATEBYOBJ:
        return vslpubByObj(obj, d, reinterpret_cast<void*>(p1), uint32_t(p2), KxVSLM_SETATTRSHOWSTATE, args);
    case KxVSLM_SETATTRNAMEBYOBJ:
        return vslpubByObj(obj, d, reinterpret_cast<void*>(p1), uint32_t(p2), KxVSLM_SETATTRNAME, args);
    case KxVSLM_ATTRCHANGEDCB: return vslpubAttrChanged(cl, obj, d, reinterpret_cast<void*>(p1), key);
    case KxVSLM_PREPANIMCB: return vslpubPrepAnim(cl, obj, d, reinterpret_cast<void*>(p1), args);
    case KxVSLM_MOVEATTRTOTOP:
    case KxVSLM_MOVEATTRUP:
    case KxVSLM_MOVEATTRDOWN:
    case KxVSLM_MOVEATTRTOBOTTOM: return vslpubMove(obj, d, method, uint32_t(p1), key);
    case KxVSLM_GETATTRPOS: return vslpubPos(d, uint32_t(p1), key);
    case KxRM_MAKETAGLIST: return vslpubMakeTagList(cl, obj, d, p1, p2, args);
    case KxRM_FREETAGLIST: return vslpubFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG:
    case KxRM_NAMEFORINDEXEDTAG: return vslpubNameForTag(cl, obj, d, method, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return vslpubFindByName(cl, obj, d, p1, p2, args);
    case KxRM_SETINDEXED:
    case KxRM_GETINDEXED: return vslpubIndexed(cl, obj, d, method, p1, p2, args);
    case KxRM_READ: return vslpubRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return vslpubWrite(cl, obj, d, p1, p2, args);
    default: *handled = false; return 0;
    }
}
} // namespace kxvslint
