// kxconstructor: a level that deforms other objects: its switches, the target test, binding to the
// targets' points through choreographies, and walks over targets that call back into a receiver.
#include <cstdio>
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxconstr.h"
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"

namespace {

struct ConstrData {
    uint32_t flags; // KxCONSTRUCTORF_* bits
};

enum { CONSTR_DefaultName, CONSTR_ClassName, CONSTR_TextCount };
const char* const constrDefaultTexts[CONSTR_TextCount] = {"Constructor", "Constructor"};
KxStringEntry constrTexts[CONSTR_TextCount] = {{"DefaultName", const_cast<char*>("Constructor"), 0},
                                               {"ClassName", const_cast<char*>("Constructor"), 0}};

struct ConstrClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
};
ConstrClassState constrState;
int32_t constrCounter = 0; // default names, separate from the level's

const char constrDescrMark[] = "kxconstructor";
const KxTagDescr constrDescr[2] = {{"Enabled", KxCONSTRUCTORA_Enabled, 17, 0, 0, 0, 0, 0, 0}, {}};

// A descriptor-list node naming the static table.
struct ConstrDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

inline ConstrData* constrDataOf(KxClass* cl, void* obj) {
    return static_cast<ConstrData*>(KxInstData(cl, obj));
}
inline int64_t constrPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

uint32_t constrBitOf(uint32_t tag) {
    switch (tag) {
    case KxCONSTRUCTORA_Enabled: return KxCONSTRUCTORF_ENABLED;
    case KxCONSTRUCTORA_Target: return KxCONSTRUCTORF_TARGET;
    case KxCONSTRUCTORA_Animator: return KxCONSTRUCTORF_ANIMATOR;
    default: return 0;
    }
}

void* constrParentOf(void* obj) {
    void* parent = nullptr;
    if (obj && KxObjectIsOfKind(obj, KxCLID_PRIMITIVE)) KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    return parent;
}

bool constrIsLevel(void* obj) {
    return obj && KxObjectIsOfKind(obj, KxCLID_LEVEL);
}

// ---- the target test ----

bool constrValid(void* c, uint32_t attribute, void* t) {
    if (!t || t == c) return false;
    if (KxObjectIsOfKind(t, KxCLID_CONSTRUCTOR)) {
        int32_t target = 0;
        KxGetAttrs(t, KxCONSTRUCTORA_Target, &target, KxTAG_END);
        if (!target) return false;
    }
    if ((attribute == KxPRIMA_MatrixTranslate || attribute == KxPRIMA_MatrixRotate ||
         attribute == KxPRIMA_Points) &&
        !KxSendMsgA3(t, KxPRIMM_EUCLIDEAN, 0, 0, nullptr))
        return false;
    // The constructor's own ancestors are never its targets; the walk up is bounded against loops.
    int32_t depth = 0;
    for (void* up = c ? constrParentOf(c) : nullptr; up && depth < 100000; up = constrParentOf(up), depth++)
        if (up == t) return false;
    return true;
}

// ---- walks ----

// The descendant step shared by BIND, UNBIND and PREPARE.
struct ConstrStep {
    int32_t p1, p2;
    void* receiver;
    uint32_t method;
    bool recursive, force;
};

int64_t constrStepHook(void* x, int64_t data) {
    auto* s = reinterpret_cast<ConstrStep*>(data);
    if (!s->force && !constrValid(s->receiver, KxPRIMA_Points, x)) return 1;
    KxSendMsgA3(s->receiver, s->method, s->p1, s->p2, x);
    if (s->recursive && constrIsLevel(x))
        return KxSendMsgA3(x, KxLEVM_ENUMCHILDREN, reinterpret_cast<intptr_t>(&constrStepHook), data,
                           nullptr);
    return 1;
}

int64_t constrWalkChildren(void* level, ConstrStep* s) {
    return KxSendMsgA3(level, KxLEVM_ENUMCHILDREN, constrPtr(reinterpret_cast<void*>(&constrStepHook)),
                       constrPtr(s), nullptr);
}

// The point walk: the hook gets (walk, target, point, index, skip flag).
struct ConstrPointWalk {
    void* constructor;
    void* receiver;
    uint32_t method;
    bool writeBack;
};

int64_t constrPointHook(int64_t data, void* target, KxVECTOR* point, int32_t index, int32_t skip) {
    auto* w = reinterpret_cast<ConstrPointWalk*>(data);
    if (skip || !point) return 1;
    if (KxSendMsgA3(w->receiver, w->method, constrPtr(target), index, point) && w->writeBack)
        KxSendMsgA3(target, KxPRIMM_SETPOINT, index, 0, point);
    return 1;
}

int64_t constrPointNode(void* x, int64_t data) {
    auto* w = reinterpret_cast<ConstrPointWalk*>(data);
    if (constrValid(w->receiver, KxPRIMA_Points, x))
        KxSendMsg(x, KxPRIMM_ENUMHANDLES, KxRA_Hook, reinterpret_cast<KxPrimHandleHook>(&constrPointHook),
                  KxRA_HookData, w, KxPRIMA_PointSpace, 0, KxTAG_END);
    if (constrIsLevel(x))
        KxSendMsgA3(x, KxLEVM_ENUMCHILDREN, constrPtr(reinterpret_cast<void*>(&constrPointNode)), data,
                    nullptr);
    return 1;
}

struct ConstrObjectWalk {
    void* receiver;
    uint32_t method;
    KxMsgArgs args;
};

int64_t constrObjectNode(void* x, int64_t data) {
    auto* w = reinterpret_cast<ConstrObjectWalk*>(data);
    if (!constrValid(w->receiver, KxPRIMA_Points, x)) return 1;
    if (!KxSendMsgA3(w->receiver, w->method, constrPtr(w->args), 0, x)) return 0;
    if (constrIsLevel(x))
        return KxSendMsgA3(x, KxLEVM_ENUMCHILDREN, constrPtr(reinterpret_cast<void*>(&constrObjectNode)),
                           data, nullptr);
    return 1;
}

struct ConstrNormalWalk {
    void* receiver;
    int64_t method;
    KxMsgArgs args;
};

int64_t constrNormalNode(void* x, int64_t data) {
    auto* w = reinterpret_cast<ConstrNormalWalk*>(data);
    if (!constrValid(w->receiver, KxPRIMA_Points, x)) return 1;
    KxSendMsgA3(x, KxPRIMM_ENUMPOINTSNORMALSUVWS, constrPtr(w->receiver), w->method, w->args);
    if (constrIsLevel(x))
        KxSendMsgA3(x, KxLEVM_ENUMCHILDREN, constrPtr(reinterpret_cast<void*>(&constrNormalNode)), data,
                    nullptr);
    return 1;
}

// ---- handlers ----

int64_t constrTransformAttr(void* obj, ConstrData* d, int64_t p1) {
    return (d->flags & KxCONSTRUCTORF_ENABLED) && constrValid(obj, 0, reinterpret_cast<void*>(p1)) ? 1 : 0;
}

int64_t constrNewChor(void* obj, KxMsgArgs args) {
    if (!constrValid(obj, KxPRIMA_Points, args)) return 0;
    return KxSendMsg(args, KxTTM_MANAGETAG, KxTTA_AniTag, KxPRIMA_Points, KxTTA_AniClid, KxCLID_ACPOINT,
                     KxTTA_AniName, "constructor", KxTTA_KiObj, obj, KxTTA_KiMth,
                     KxCONSTRUCTORM_TRANSFORMATTR, KxTTA_KiBeginMth, KxCONSTRUCTORM_BEGIN, KxTTA_KiEndMth,
                     KxCONSTRUCTORM_END, KxTTA_AniForceNewChor, 1, KxTAG_END);
}

int64_t constrBind(void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool bind) {
    if (!args) return 0;
    bool force = bind ? p2 != 0 : true;
    if (bind && !force && !constrValid(obj, KxPRIMA_Points, args)) return 1;
    KxSendMsgA3(obj, bind ? KxCONSTRUCTORM_NEWCHOR : KxCONSTRUCTORM_DELCHOR, 0, -1, args);
    if (!p1 || !constrIsLevel(args)) return 1;
    ConstrStep s{0, -1, obj, bind ? KxCONSTRUCTORM_NEWCHOR : KxCONSTRUCTORM_DELCHOR, true, force};
    return constrWalkChildren(args, &s);
}

int64_t constrPrepare(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* parent = constrParentOf(obj);
    if (!parent) return 0;
    ConstrStep s{int32_t(p1),
                 int32_t(p2),
                 reinterpret_cast<void*>(KxTagVal(tags, KxCONSTRUCTORA_ChorObj, constrPtr(obj))),
                 uint32_t(KxTagVal(tags, KxCONSTRUCTORA_ChorMth, KxCONSTRUCTORM_NEWCHOR)),
                 KxTagVal(tags, KxCONSTRUCTORA_Recursive, 1) != 0,
                 KxTagVal(tags, KxCONSTRUCTORA_Force, 0) != 0};
    if (KxTagVal(tags, KxCONSTRUCTORA_SiblingsOnly, 0)) return constrWalkChildren(parent, &s);
    if (s.force || constrValid(s.receiver, KxPRIMA_Points, parent)) {
        KxSendMsgA3(s.receiver, s.method, s.p1, s.p2, parent);
        if (s.recursive && constrIsLevel(parent)) return constrWalkChildren(parent, &s);
    }
    return 1;
}

int64_t constrPointWalk(void* obj, int64_t p1, int64_t p2, bool writeBack) {
    void* parent = constrParentOf(obj);
    if (!parent) return 0;
    ConstrPointWalk w{obj, reinterpret_cast<void*>(p1), uint32_t(p2), writeBack};
    constrPointNode(parent, constrPtr(&w));
    return 1;
}

int64_t constrObjectWalk(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* parent = constrParentOf(obj);
    if (!parent) return 0;
    ConstrObjectWalk w{reinterpret_cast<void*>(p1), uint32_t(p2), args};
    constrObjectNode(parent, constrPtr(&w));
    return 1;
}

int64_t constrNormalWalk(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* parent = constrParentOf(obj);
    if (!parent) return 0;
    ConstrNormalWalk w{reinterpret_cast<void*>(p1), p2, args};
    if (!constrValid(w.receiver, KxPRIMA_Points, parent)) return 1;
    constrNormalNode(parent, constrPtr(&w));
    return 1;
}

struct ConstrAttrWalk {
    void* receiver;
    uint32_t method;
    uint32_t attribute;
};

int64_t constrAttrNode(void* s, int64_t data) {
    auto* w = reinterpret_cast<ConstrAttrWalk*>(data);
    if (KxObjectIsOfKind(s, KxCLID_CONSTRUCTOR)) {
        int32_t target = 0;
        KxGetAttrs(s, KxCONSTRUCTORA_Target, &target, KxTAG_END);
        if (!target) return 1;
    }
    // Room for any attribute value up to a coordinate system with extras.
    alignas(16) uint8_t buffer[256] = {};
    if (KxGetAttrs(s, w->attribute, buffer, KxTAG_END) != 0) return 1;
    if (KxSendMsgA3(w->receiver, w->method, constrPtr(s), w->attribute, buffer))
        KxSetAttrs(s, w->attribute, buffer, KxTAG_END);
    return 1;
}

int64_t constrAttrWalk(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* parent = constrParentOf(obj);
    if (!parent) return 0;
    ConstrAttrWalk w{reinterpret_cast<void*>(p1), uint32_t(p2), uint32_t(reinterpret_cast<intptr_t>(args))};
    KxSendMsgA3(parent, KxLEVM_ENUMCHILDREN, constrPtr(reinterpret_cast<void*>(&constrAttrNode)),
                constrPtr(&w), nullptr);
    return 1;
}

int64_t constrSiblings(void* obj, bool bind) {
    if (bind)
        return KxSendMsg3(obj, KxCONSTRUCTORM_PREPARE, KxPRIMA_Points, -1, KxCONSTRUCTORA_SiblingsOnly, 1,
                          KxTAG_END);
    return KxSendMsg3(obj, KxCONSTRUCTORM_PREPARE, KxPRIMA_Points, -1, KxCONSTRUCTORA_SiblingsOnly, 1,
                      KxCONSTRUCTORA_ChorMth, KxCONSTRUCTORM_DELCHOR, KxTAG_END);
}

int64_t constrCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base =
        constrTexts[CONSTR_ClassName].text ? constrTexts[CONSTR_ClassName].text : "Constructor";
    snprintf(name, sizeof name, "%.255s%d", base, constrCounter);
    constrCounter++;
    KxTagItem named[] = {{KxRA_Name, 0, constrPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, constrPtr(tags)},
                         {KxTAG_END, 0, 0}};
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
    if (!created) return 0;
    ConstrData* d = constrDataOf(cl, created);
    d->flags = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (uint32_t bit = constrBitOf(item->tag))
            d->flags = item->value ? (d->flags | bit) : (d->flags & ~bit);
    return constrPtr(created);
}

int64_t constrSet(KxClass* cl, void* obj, ConstrData* d, KxMsgArgs args) {
    int64_t last = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        uint32_t bit = constrBitOf(item->tag);
        if (!bit) {
            if (KxInheritTag(cl, obj, KxRM_SET, item)) last = constrPtr(item);
            continue;
        }
        d->flags = item->value ? (d->flags | bit) : (d->flags & ~bit);
        KxSendMsg(obj, KxMM_CHANGED, item->tag, item->value, KxTAG_END);
    }
    return last;
}

int64_t constrGet(KxClass* cl, void* obj, ConstrData* d, KxMsgArgs args) {
    int64_t last = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        uint32_t bit = constrBitOf(item->tag);
        if (!bit) {
            if (KxInheritTag(cl, obj, KxRM_GET, item)) last = constrPtr(item);
            continue;
        }
        if (auto* out = reinterpret_cast<int32_t*>(item->value)) *out = (d->flags & bit) ? 1 : 0;
    }
    return last;
}

int64_t constrCopy(KxClass* cl, void* obj, ConstrData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
    bool enabled = (d->flags & KxCONSTRUCTORF_ENABLED) != 0;
    d->flags &= ~KxCONSTRUCTORF_ENABLED;
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (enabled) d->flags |= KxCONSTRUCTORF_ENABLED;
    if (!copy) return 0;
    ConstrData* c = constrDataOf(cl, copy);
    c->flags &= ~KxCONSTRUCTORF_INSIDE;
    if (enabled) c->flags |= KxCONSTRUCTORF_ENABLED;
    return constrPtr(copy);
}

int64_t constrAssign(KxClass* cl, void* obj, ConstrData* d, KxMsgArgs args) {
    if (args && KxObjectIsOfKind(args, KxCLID_CONSTRUCTOR)) d->flags = constrDataOf(cl, args)->flags;
    d->flags &= ~KxCONSTRUCTORF_INSIDE;
    return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
}

// Bit 0x1 only exists while a reconstruct runs; a file written during one must not keep the constructor
// from ever reconstructing again.
int64_t constrRead(KxClass* cl, void* obj, ConstrData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxconstructor", __LINE__, 0, "kxconstructor: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t v = KxVersionForClid(int32_t(KxCLID_CONSTRUCTOR), tags);
    if (v > 0) {
        int32_t flags = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &flags)) return 0;
        d->flags = uint32_t(flags) & ~KxCONSTRUCTORF_INSIDE;
    }
    if (v <= 1) d->flags |= KxCONSTRUCTORF_ENABLED;
    return 1;
}

int64_t constrWrite(KxClass* cl, void* obj, ConstrData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxconstructor", __LINE__, 0, "kxconstructor: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(d->flags))) ? 1 : 0;
}

int64_t constrMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (auto* list = static_cast<KxList*>(args)) {
        auto* node = static_cast<ConstrDescrNode*>(KxAllocMem(sizeof(ConstrDescrNode), KxMEMF_CLEAR));
        if (node) {
            node->node.name = const_cast<char*>(constrDescrMark);
            node->table = constrDescr;
            KxAddTail(list, &node->node);
        }
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t constrFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (auto* list = static_cast<KxList*>(args))
        for (KxNode* n = list->head; n && n->succ; n = n->succ)
            if (n->name == constrDescrMark) {
                KxRemove(n);
                KxFreeMem(n);
                break;
            }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t constrNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(p1) != KxCONSTRUCTORA_Enabled) return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, p2, args);
    if (!args) KX_FAIL("kxconstructor", __LINE__, 0, "kxconstructor: no buffer for the tag name");
    strcpy(static_cast<char*>(args), constrDescr[0].name);
    return constrPtr(args);
}

int64_t constrFindDescrByName(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    if (!name || strcmp(name, constrDescr[0].name) != 0)
        return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
    if (auto* out = static_cast<KxTagDescr*>(args)) {
        *out = constrDescr[0];
        out->name = nullptr;
    }
    return 1;
}

int64_t constrClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        KxAppCloseLocale(constrState.app, constrTexts, CONSTR_TextCount);
        for (int32_t i = 0; i < CONSTR_TextCount; i++)
            if (!constrTexts[i].text) constrTexts[i].text = const_cast<char*>(constrDefaultTexts[i]);
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t constrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return constrCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return constrClassFree(cl, obj, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    ConstrData* d = constrDataOf(cl, obj);
    switch (method) {
    case KxRM_SET: return constrSet(cl, obj, d, args);
    case KxRM_GET: return constrGet(cl, obj, d, args);
    case KxRM_COPY: return constrCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return constrAssign(cl, obj, d, args);
    case KxRM_READ: return constrRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return constrWrite(cl, obj, d, p1, p2, args);
    case KxRM_MAKETAGLIST: return constrMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return constrFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return constrNameForTag(cl, obj, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return constrFindDescrByName(cl, obj, p1, p2, args);
    case KxMM_CHANGED:
        if (!(d->flags & KxCONSTRUCTORF_INSIDE)) KxSendMsgA3(obj, KxCONSTRUCTORM_RECONSTRUCT, 0, 0, nullptr);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_ENUMPOINTSNORMALSUVWS:
    case KxPRIMM_ADDSIMULCHOR: return 1;
    case KxCONSTRUCTORM_TRANSFORMATTR: return constrTransformAttr(obj, d, p1);
    case KxCONSTRUCTORM_RECONSTRUCT: return 0;
    case KxCONSTRUCTORM_ENUMTARGETATTRIBUTE: return constrAttrWalk(obj, p1, p2, args);
    case KxCONSTRUCTORM_DEFORMTARGETPOINTS: return constrPointWalk(obj, p1, p2, true);
    case KxCONSTRUCTORM_PREPARE: return constrPrepare(obj, p1, p2, args);
    case KxCONSTRUCTORM_ENUMTARGETPNUVWS: return constrNormalWalk(obj, p1, p2, args);
    case KxCONSTRUCTORM_ENUMTARGETOBJECTS: return constrObjectWalk(obj, p1, p2, args);
    case KxCONSTRUCTORM_NEWCHOR: return constrNewChor(obj, args);
    case KxCONSTRUCTORM_DELCHOR: KxSendMsgA3(args, KxTTM_DELCHORBYINPUT, 0, 0, obj); return 1;
    case KxCONSTRUCTORM_ENUMTARGETPOINTS: return constrPointWalk(obj, p1, p2, false);
    case KxCONSTRUCTORM_BIND: return constrBind(obj, p1, p2, args, true);
    case KxCONSTRUCTORM_UNBIND: return constrBind(obj, p1, 0, args, false);
    case KxCONSTRUCTORM_BINDSIBLINGS: return constrSiblings(obj, true);
    case KxCONSTRUCTORM_UNBINDSIBLINGS: return constrSiblings(obj, false);
    case KxCONSTRUCTORM_BEGIN:
        d->flags |= KxCONSTRUCTORF_INSIDE;
        return (d->flags & KxCONSTRUCTORF_ENABLED) ? 1 : 0;
    case KxCONSTRUCTORM_END: d->flags &= ~KxCONSTRUCTORF_INSIDE; return 1;
    case KxCONSTRUCTORM_BINDOBJ: return KxSendMsgA3(obj, KxCONSTRUCTORM_NEWCHOR, 0, 0, args);
    case KxCONSTRUCTORM_UNBINDOBJ: return KxSendMsgA3(obj, KxCONSTRUCTORM_DELCHOR, 0, 0, args);
    case KxCONSTRUCTORM_VALIDTARGET: return constrValid(obj, uint32_t(p1), args) ? 1 : 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterConstructorClass(KxApp* app) {
    if (constrState.cl && KxClassFind(KxCLID_CONSTRUCTOR) == constrState.cl) return 1;
    constrState.app = app;
    if (!KxRegisterPrimitiveClass(app) || !KxRegisterAcPointClass(app)) return 0;
    KxAppOpenLocale(app, "kxobj", "kxconstructor", constrTexts, CONSTR_TextCount);
    KxClass* cl = KxClassCreate(
        int32_t(KxCLID_LEVEL), KxCLID_CONSTRUCTOR, constrDispatcher, int32_t(sizeof(ConstrData)), KxRCA_Name,
        "kxconstructor", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Version,
        KxCONSTRUCTOR_VERSION, KxRCA_DisplayName, constrTexts[CONSTR_DefaultName].text, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, constrTexts, CONSTR_TextCount);
        for (int32_t i = 0; i < CONSTR_TextCount; i++)
            if (!constrTexts[i].text) constrTexts[i].text = const_cast<char*>(constrDefaultTexts[i]);
        KX_FAIL("kxconstructor", __LINE__, 0, "kxconstructor: cannot create class %d with superclass %d",
                int32_t(KxCLID_CONSTRUCTOR), int32_t(KxCLID_LEVEL));
    }
    constrState.cl = cl;
    return 1;
}
