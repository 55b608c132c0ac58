// kxlevel: the inner node of the scene tree: an ordered list of child objects combined by a boolean
// type, walked by scene-wide messages, with the simulation functions of plug-ins.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxgeomask.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxlevelint.h"

namespace {
using LevelData = KxLevelData;

constexpr uint16_t LEVF_SIMULATE = KxLEVF_SIMULATE;
constexpr uint16_t LEVF_ANIMATING = KxLEVF_ANIMATING;
constexpr uint16_t LEVF_PASSINGMATRIX = KxLEVF_PASSINGMATRIX;
constexpr uint16_t LEVF_NOANDWIRE = KxLEVF_NOANDWIRE;
constexpr uint16_t LEVF_HIDDEN = KxLEVF_HIDDEN;

constexpr uint32_t levMappingClass = 514;
constexpr uint32_t levHasGeometryTag = 140800; // KxPRIMA_HasGeometry
constexpr uint32_t levComplexityU = 140530, levComplexityV = 140531;

struct LevelSiblingDependent {
    KxNode node;
    void* object;
};

typedef int64_t (*LevelSimInit)(int64_t p2, void* level, int64_t* slot);
typedef void (*LevelSimEnd)(int64_t p2, void* level, int64_t* slot);
typedef void (*LevelSimStep0)(int64_t slot, void* child, double t0, double t1);
typedef void (*LevelSimStep2)(int64_t slot, void* a, void* b, double t0, double t1);

struct LevelSimFunction {
    KxNode node;
    uint32_t attribute;
    void* step;
    int32_t type;
    void* begin;
    void* end;
    int64_t slot;
};

enum { LEV_DefaultName, LEV_ClassName, LEV_TextCount };
const char* const levDefaultTexts[LEV_TextCount] = {"level", "Level"};
KxStringEntry levTexts[LEV_TextCount] = {{"DefaultName", const_cast<char*>("level"), 0},
                                         {"ClassName", const_cast<char*>("Level"), 0}};

struct LevelClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
    KxList simFunctions{};
    bool simListReady = false;
};
LevelClassState levState;
// The name counter is per process and never reused.
int32_t levCounter = 0;

inline LevelData* levDataOf(KxClass* cl, void* obj) {
    return static_cast<LevelData*>(KxInstData(cl, obj));
}
inline int64_t levPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline KxObjectHeader* levFirst(LevelData* d) {
    auto* n = reinterpret_cast<KxObjectHeader*>(d->children.head);
    return n && n->succ ? n : nullptr;
}
inline KxObjectHeader* levNext(KxObjectHeader* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}

bool levHasChild(LevelData* d, void* child) {
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        if (c == child) return true;
    return false;
}

void* levParentOf(void* obj) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    return parent;
}

void levInitSimList() {
    if (levState.simListReady) return;
    KxNewList(&levState.simFunctions);
    levState.simListReady = true;
}

// ---- children ----

// A child removed from a level keeps its parent attribute; only a list that still holds it is asked.
bool levStillListed(void* level, void* child) {
    KxList* sub = nullptr;
    KxGetAttrs(level, KxLEVA_Sub, &sub, KxTAG_END);
    for (auto* n = sub ? reinterpret_cast<KxObjectHeader*>(sub->head) : nullptr; n && n->succ; n = n->succ)
        if (n == child) return true;
    return false;
}

int64_t levRemoveChild(KxClass* cl, void* obj, LevelData* d, int64_t quiet, void* child);

int64_t levAddChild(KxClass* cl, void* obj, LevelData* d, int64_t quiet, void* child, uint32_t how,
                    void* pred) {
    if (!child) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no child to add");
    if (child == obj || KxSendMsgA3(obj, KxPRIMM_ISPARENT, 0, 0, child))
        KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: a level cannot hold itself or its ancestor");
    // A child standing in another list leaves it first, so neither list is corrupted.
    KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
    if (void* old = levParentOf(child)) {
        if (old == obj && levHasChild(d, child))
            levRemoveChild(cl, obj, d, 1, child);
        else if (KxObjectIsOfKind(old, KxCLID_LEVEL) && levStillListed(old, child))
            KxSendMsgA3(old, KxLEVM_REMOVE, 1, 0, child);
    }
    KxSendMsgA3(child, KxPRIMM_SETPARENT, 0, 0, obj);
    if (how == KxRM_INSERT)
        KxSendMsgA3(child, KxRM_INSERT, 0, levPtr(pred), &d->children);
    else
        KxSendMsgA3(child, how, 0, 0, &d->children);
    if (!quiet) KxSendMsgA3(obj, KxPRIMM_CHILDCHANGED, levPtr(child), 0, child);
    if (KxSendMsgA3(child, KxPRIMM_ISSIBLINGDEPENDENT, 0, 0, nullptr)) {
        if (!d->siblingDependents) {
            d->siblingDependents = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
            if (d->siblingDependents) KxNewList(d->siblingDependents);
        }
        auto* e =
            d->siblingDependents
                ? static_cast<LevelSiblingDependent*>(KxAllocMem(sizeof(LevelSiblingDependent), KxMEMF_CLEAR))
                : nullptr;
        if (e) {
            e->object = child;
            KxAddTail(d->siblingDependents, &e->node);
            KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
        }
    }
    return 1;
}

int64_t levRemoveChild(KxClass* cl, void* obj, LevelData* d, int64_t quiet, void* child) {
    if (!child || !levHasChild(d, child))
        KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: not a child of the level");
    if (d->siblingDependents) {
        for (KxNode* n = d->siblingDependents->head; n && n->succ; n = n->succ) {
            auto* e = reinterpret_cast<LevelSiblingDependent*>(n);
            if (e->object != child) continue;
            KxRemove(n);
            KxSendMsgA3(child, KxRM_UNREF, 0, 0, nullptr);
            KxFreeMem(e);
            break;
        }
    }
    if (!quiet) KxSendMsgA3(obj, KxPRIMM_CHILDCHANGED, levPtr(child), 0, child);
    KxSendMsgA3(child, KxRM_REMOVE, 0, 0, nullptr);
    KxSendMsgA3(child, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

void levFreeSiblings(LevelData* d) {
    if (!d->siblingDependents) return;
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(d->siblingDependents))) {
        KxSendMsgA3(reinterpret_cast<LevelSiblingDependent*>(n)->object, KxRM_UNREF, 0, 0, nullptr);
        KxFreeMem(n);
    }
    KxFreeMem(d->siblingDependents);
    d->siblingDependents = nullptr;
}

void levReleaseChildren(LevelData* d) {
    levFreeSiblings(d);
    for (KxObjectHeader* c = levFirst(d); c;) {
        KxObjectHeader* next = levNext(c);
        KxSendMsgA3(c, KxPRIMM_SETPARENT, 0, 0, nullptr);
        KxSendMsgA3(c, KxRM_REMOVE, 0, 0, nullptr);
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
        c = next;
    }
}

// ---- root messages ----

struct LevelTagDrop {
    void* level;
    uint32_t tag;
};

int64_t levDropTagHook(void* object, int64_t data) {
    auto* drop = reinterpret_cast<LevelTagDrop*>(data);
    if (object != drop->level) KxSendMsgA3(object, KxTTM_DELETETAG, 0, 0, KxArgWord(drop->tag));
    return 1;
}

int64_t levSetTags(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    LevelData* d = levDataOf(cl, obj);
    int64_t result = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        switch (item->tag) {
        case KxLEVA_Boolean:
            d->booleanType = int8_t(item->value & 0xFF);
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
            if (!creating) KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
            break;
        case KxLEVA_NoAndWire:
            if (item->value)
                d->flags |= LEVF_NOANDWIRE;
            else
                d->flags &= uint16_t(~LEVF_NOANDWIRE);
            if (!creating) KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
            break;
        case KxLEVA_Simulation: {
            KxTagItem prep[] = {
                {KxTTA_AniTag, 0, KxLEVA_Simulation}, {KxTTA_AniTagType, 0, 17}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, prep);
            if (item->value)
                d->flags |= LEVF_SIMULATE;
            else
                d->flags &= uint16_t(~LEVF_SIMULATE);
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxLEVA_Simulation));
            if (!creating && !(d->flags & LEVF_ANIMATING)) KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
            break;
        }
        case KxLEVA_Open: KxSendMsgA3(obj, KxPRIMM_SETFLAG, 0, 0, KxArgWord(4)); break;
        case KxPRIMA_Color:
        case KxPRIMA_Transparency:
        case KxPRIMA_Reflection:
        case KxPRIMA_Illumination: {
            // The subtree takes the level's value: no descendant keeps one of its own.
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = levPtr(item);
            LevelTagDrop drop{obj, item->tag};
            KxTagItem walk[] = {{KxRA_Hook, 0, levPtr(reinterpret_cast<void*>(&levDropTagHook))},
                                {KxRA_HookData, 0, levPtr(&drop)},
                                {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxPRIMM_ENUM, 0, 0, walk);
            if (item->tag == KxPRIMA_Color)
                KxSendMsgA3(obj, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(item->tag));
            if (!creating) KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
            break;
        }
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = levPtr(item);
        }
    }
    return result;
}

int64_t levCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base = levTexts[LEV_DefaultName].text ? levTexts[LEV_DefaultName].text : "level";
    snprintf(name, sizeof name, "%.255s%d", base, levCounter);
    levCounter++;
    KxTagItem named[] = {
        {KxRA_Name, 0, levPtr(name)}, {tags ? KxTAG_MORE : KxTAG_END, 0, levPtr(tags)}, {KxTAG_END, 0, 0}};
    // A name among the caller's tags (a subclass's default name included) wins over ours.
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
    if (!created) return 0;
    KxNewList(&levDataOf(cl, created)->children);
    levSetTags(cl, created, tags, true);
    return levPtr(created);
}

int64_t levDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    levReleaseChildren(levDataOf(cl, obj));
    KxLevelFreeKept(cl, obj);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int32_t levChildInt(void* child, uint32_t tag);

int64_t levGet(KxClass* cl, void* obj, LevelData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        if (!a) continue;
        switch (item->tag) {
        case KxLEVA_Sub: *static_cast<KxList**>(a) = &d->children; break;
        case KxLEVA_Boolean: *static_cast<int32_t*>(a) = d->booleanType; break;
        case KxLEVA_HasRenderGeometry: *static_cast<int32_t*>(a) = 0; break;
        case KxLEVA_Simulation: *static_cast<int32_t*>(a) = (d->flags & LEVF_SIMULATE) ? 1 : 0; break;
        case KxLEVA_SubCount: *static_cast<int32_t*>(a) = KxNodeCount(&d->children); break;
        case KxLEVA_NoAndWire: *static_cast<int32_t*>(a) = (d->flags & LEVF_NOANDWIRE) ? 1 : 0; break;
        case KxLEVA_Open:
            *static_cast<int32_t*>(a) = int32_t(KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(4)));
            break;
        case KxLEVA_AutoCurrent: {
            int32_t geometry = 0;
            KxGetAttrs(obj, KxPRIMA_HasGeometry, &geometry, KxTAG_END);
            *static_cast<int32_t*>(a) = geometry ? 0 : 1;
            break;
        }
        case KxPRIMA_Dimensions:
        case levComplexityV: {
            int32_t most = 0;
            for (KxObjectHeader* c = levFirst(d); c; c = levNext(c)) {
                int32_t dims = levChildInt(c, KxPRIMA_Dimensions);
                if (dims > most) most = dims;
            }
            *static_cast<int32_t*>(a) = most;
            break;
        }
        case levComplexityU: {
            int32_t sum = 0;
            for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
                sum += levChildInt(c, levComplexityU);
            *static_cast<int32_t*>(a) = sum;
            break;
        }
        default:
            if (KxLevelDerivedGet(cl, obj, d, item, &result)) break;
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = levPtr(item);
        }
    }
    return result;
}

int64_t levCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, none));
    if (!copy) return 0;
    KxLevelKeptNotShared(cl, copy, nullptr);
    LevelData* s = levDataOf(cl, obj);
    LevelData* c = levDataOf(cl, copy);
    c->booleanType = s->booleanType;
    c->siblingDependents = nullptr;
    KxNewList(&c->children);
    for (KxObjectHeader* child = levFirst(s); child; child = levNext(child)) {
        void* dup = reinterpret_cast<void*>(KxSendMsgA3(child, KxRM_COPY, 0, 0, nullptr));
        // A child that cannot be copied is left out rather than appended as null.
        if (dup) KxSendMsgA3(copy, KxLEVM_ADDTAIL, 1, 0, dup);
    }
    return levPtr(copy);
}

// A copy of the level alone; with the wire message, children follow as copies with their wires.
int64_t levCopyShallow(KxClass* cl, void* obj, LevelData* d, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args) {
    KxNode* first = levFirst(d) ? d->children.head : nullptr;
    KxNode* last = first ? d->children.tailpred : nullptr;
    KxNewList(&d->children);
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
    // Relink the children to the header at its own address.
    if (first) {
        d->children.head = first;
        d->children.tailpred = last;
        first->pred = reinterpret_cast<KxNode*>(&d->children.head);
        last->succ = reinterpret_cast<KxNode*>(&d->children.tail);
    }
    if (!copy) return 0;
    KxLevelKeptNotShared(cl, copy, nullptr);
    LevelData* c = levDataOf(cl, copy);
    c->siblingDependents = nullptr;
    if (method == KxPRIMM_COPYWITHWIRE)
        for (KxObjectHeader* ch = levFirst(d); ch; ch = levNext(ch))
            if (void* dup = reinterpret_cast<void*>(KxSendMsgA3(ch, KxPRIMM_COPYWITHWIRE, 0, 0, nullptr)))
                KxSendMsgA3(copy, KxLEVM_ADDTAIL, 1, 0, dup);
    return levPtr(copy);
}

int64_t levAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* kept = KxLevelKeptTake(cl, obj);
    int64_t assigned = KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
    KxLevelKeptNotShared(cl, obj, kept);
    if (!assigned) return 0;
    if (!args || !KxObjectIsOfKind(args, KxCLID_LEVEL)) return 1;
    LevelData* s = levDataOf(cl, args);
    LevelData* d = levDataOf(cl, obj);
    d->booleanType = s->booleanType;
    KxObjectHeader* sc = levFirst(s);
    for (KxObjectHeader* c = levFirst(d); c && sc; c = levNext(c), sc = levNext(sc))
        KxSendMsgA3(c, KxRM_ASSIGN, 0, 0, sc);
    return 1;
}

// ---- walks ----

// Children first, then the superclass; the children's answers are not used.
int64_t levFanOut(KxClass* cl, void* obj, LevelData* d, uint32_t method, int64_t p1, int64_t p2,
                  KxMsgArgs args) {
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        KxSendMsgA3(c, method, p1, p2, args);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t levEnum(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        if (!KxSendMsgA3(c, KxPRIMM_ENUM, p1, p2, args)) return 0;
    return KxInheritA3(cl, obj, KxPRIMM_ENUM, 0, p2, args);
}

// The exporter's level brackets (KxIEM_WRITEOBJECTSBEGINLEVEL, KxIEM_WRITEOBJECTSENDLEVEL of kxcode).
constexpr uint32_t levExportBeginLevel = 109002;
constexpr uint32_t levExportEndLevel = 109003;

// Writes the level through an exporter: the level itself, then its children between begin and end.
int64_t levForwardToFile(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!file) return 0;
    if (!KxInheritA3(cl, obj, KxPRIMM_FORWARDTOFILEOBJECT, p1, p2, args)) return 0;
    if (!KxSendMsgA3(file, levExportBeginLevel, 0, 0, obj)) return 0;
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        if (!KxSendMsgA3(c, KxPRIMM_FORWARDTOFILEOBJECT, p1, p2, args)) return 0;
    return KxSendMsgA3(file, levExportEndLevel, 0, 0, obj) ? 1 : 0;
}

int64_t levEnumChildren(LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto hook = reinterpret_cast<KxPrimHook>(p1);
    int64_t data = p2;
    if (!hook && args) {
        hook = reinterpret_cast<KxPrimHook>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_Hook, 0));
        data = KxTagVal(static_cast<KxTagItem*>(args), KxRA_HookData, 0);
    }
    if (!hook) return 1;
    for (KxObjectHeader* c = levFirst(d); c;) {
        KxObjectHeader* next = levNext(c);
        if (!hook(c, data)) return 0;
        c = next;
    }
    return 1;
}

int64_t levFindByName(KxClass* cl, void* obj, LevelData* d, int64_t p1, KxMsgArgs args) {
    auto* pattern = static_cast<const char*>(args);
    if (!pattern) return 0;
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    if (name && KxStringMatch(name, pattern)) return levPtr(obj);
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c)) {
        if (levPtr(c) == p1) continue;
        if (int64_t r = KxSendMsgA3(c, KxPRIMM_FINDBYNAME, levPtr(obj), 0, args)) return r;
    }
    return KxInheritA3(cl, obj, KxPRIMM_FINDBYNAME, p1, 0, args);
}

int64_t levFindTag(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (int32_t(p2) == 0) return 0;
    int64_t own[16] = {};
    KxGetAttrs(obj, uint32_t(p1), own, KxTAG_END);
    if (obj != args && int32_t(own[0]) == int32_t(p2)) return levPtr(obj);
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c)) {
        if (c == args) continue;
        if (int64_t r = KxSendMsgA3(c, KxTTM_FINDTAGCLOSEHIERARCHY, p1, p2, obj)) return r;
    }
    // Passed on: upwards, and at the root the object's own handler.
    return KxInheritA3(cl, obj, KxTTM_FINDTAGCLOSEHIERARCHY, p1, p2, args);
}

int64_t levChildChanged(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (d->flags & LEVF_PASSINGMATRIX) return 1;
    if (p1 == levPtr(args) && d->siblingDependents) {
        for (KxNode* n = d->siblingDependents->head; n && n->succ; n = n->succ) {
            void* o = reinterpret_cast<LevelSiblingDependent*>(n)->object;
            if (levPtr(o) != p1) KxSendMsgA3(o, KxPRIMM_SIBLINGCHANGED, p1, p2, args);
        }
    }
    if (d->booleanType == 1 || d->booleanType == 2)
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    else if (d->booleanType == 3)
        KxLevelQueueDeferred(obj, d);
    else
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMVA_BoundingBox));
    return KxInheritA3(cl, obj, KxPRIMM_CHILDCHANGED, p1, p2, args);
}

int64_t levMatrixChanged(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, KxPRIMM_MATRIXCHANGED, p1, p2, args);
    if (!args) {
        d->flags |= LEVF_PASSINGMATRIX;
        for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
            KxSendMsgA3(c, KxPRIMM_MATRIXCHANGED, 1, levPtr(c), nullptr);
        d->flags &= uint16_t(~LEVF_PASSINGMATRIX);
    }
    return r;
}

int64_t levIsAnimated(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (int64_t r = KxInheritA3(cl, obj, KxTTM_ISANIMATED, p1, p2, args)) return r;
    if (d->flags & LEVF_SIMULATE) return 1;
    if (args) return 0;
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        if (int64_t r = KxSendMsgA3(c, KxTTM_ISANIMATED, p1, p2, args)) return r;
    return 0;
}

int64_t levScanLoops(LevelData* d, void* obj, KxMsgArgs args) {
    if (!args) return 0;
    if (KxSendMsgA3(args, KxPRIMM_ISPARENT, 0, 0, obj)) return 1;
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        if (KxSendMsgA3(c, KxPRIMM_SCANLOOPS, 0, 0, args)) return 1;
    return 0;
}

// ---- simulation ----

int64_t levRegisterSim(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* step = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxLEVA_SimStepFunc, 0)) : nullptr;
    if (!step) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: simulation function without a step function");
    auto* f = static_cast<LevelSimFunction*>(KxAllocMem(sizeof(LevelSimFunction), KxMEMF_CLEAR));
    if (!f) return 0;
    f->attribute = uint32_t(p1);
    f->type = int32_t(p2);
    f->step = step;
    f->begin = reinterpret_cast<void*>(KxTagVal(tags, KxLEVA_SimInitFunc, 0));
    f->end = reinterpret_cast<void*>(KxTagVal(tags, KxLEVA_SimEndFunc, 0));
    levInitSimList();
    KxAddTail(&levState.simFunctions, &f->node);
    return 1;
}

int32_t levSimValue(void* child, uint32_t attribute) {
    int64_t v[16] = {};
    KxGetAttrs(child, attribute, v, KxTAG_END);
    return int32_t(v[0]);
}

void levRunSimulation(void* obj, LevelData* d, double t0, double t1) {
    if (!(d->flags & LEVF_SIMULATE) || !levState.simListReady) return;
    for (KxNode* n = levState.simFunctions.head; n && n->succ; n = n->succ) {
        auto* f = reinterpret_cast<LevelSimFunction*>(n);
        switch (f->type) {
        case 0:
            for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
                reinterpret_cast<LevelSimStep0>(f->step)(f->slot, c, t0, t1);
            break;
        case 1:
            for (KxObjectHeader* a = levFirst(d); a; a = levNext(a)) {
                if (!levSimValue(a, f->attribute)) continue;
                for (KxObjectHeader* b = levNext(a); b; b = levNext(b))
                    if (levSimValue(b, f->attribute))
                        reinterpret_cast<LevelSimStep2>(f->step)(f->slot, a, b, t0, t1);
            }
            break;
        case 2:
            for (KxObjectHeader* a = levFirst(d); a; a = levNext(a)) {
                int32_t va = levSimValue(a, f->attribute);
                if (va != 1 && va != 2) continue;
                for (KxObjectHeader* b = levFirst(d); b; b = levNext(b)) {
                    int32_t vb = levSimValue(b, f->attribute);
                    if (b != a && (vb == 1 || vb == 3))
                        reinterpret_cast<LevelSimStep2>(f->step)(f->slot, a, b, t0, t1);
                }
            }
            break;
        default:
            KxErrPos("kxlevel", 1544);
            Kx_Error("Unrecognized simulation type %d", f->type);
            return;
        }
    }
}

int64_t levSetInterval(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* t0 = reinterpret_cast<const double*>(p2);
    auto* t1 = static_cast<const double*>(args);
    if (t0 && t1) levRunSimulation(obj, d, *t0, *t1);
    return levFanOut(cl, obj, d, KxPRIMM_SETINTERVAL, p1, p2, args);
}

int64_t levAnim(KxClass* cl, void* obj, LevelData* d, uint32_t method, int64_t p1, int64_t p2,
                KxMsgArgs args) {
    bool begin = method == KxTTM_BEGINANIM;
    if (begin)
        d->flags |= LEVF_ANIMATING;
    else
        d->flags &= uint16_t(~LEVF_ANIMATING);
    if ((d->flags & LEVF_SIMULATE) && levState.simListReady) {
        for (KxNode* n = levState.simFunctions.head; n && n->succ; n = n->succ) {
            auto* f = reinterpret_cast<LevelSimFunction*>(n);
            if (begin && f->begin) {
                if (!reinterpret_cast<LevelSimInit>(f->begin)(p2, obj, &f->slot)) {
                    printf("Cannot initialize simulation\n");
                    break;
                }
            } else if (!begin && f->end) {
                reinterpret_cast<LevelSimEnd>(f->end)(p2, obj, &f->slot);
            }
        }
    }
    return levFanOut(cl, obj, d, method, p1, p2, args);
}

// ---- rendering ----

int32_t levHasRenderGeometry(void* obj) {
    int32_t h = 0;
    KxGetAttrs(obj, KxLEVA_HasRenderGeometry, &h, KxTAG_END);
    return h;
}

int32_t levRenderType(void* obj, LevelData* d) {
    int32_t t = d->booleanType;
    if (t == 2) {
        int32_t flags = 0;
        KxGetAttrs(obj, KxPRIMA_Flags, &flags, KxTAG_END);
        if (uint32_t(flags) & KxPRIMF_NOVOLUMEWRAP) t = 0;
    }
    return t;
}

void* levEngineOf(int64_t p1) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    return tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0)) : nullptr;
}

int64_t levRenderChildren(LevelData* d, int64_t p1, bool mappingsOnly) {
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c)) {
        if (mappingsOnly && !KxObjectIsOfKind(c, levMappingClass)) continue;
        if (!KxSendMsgA3(c, KxPRIMM_RENDER, p1, 0, reinterpret_cast<KxMsgArgs>(p1))) return 0;
    }
    return 1;
}

int64_t levBeginRender(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t t = levRenderType(obj, d);
    void* engine = levEngineOf(p1);
    if (t == 3) {
        if (!engine) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: render without an engine");
        KxTagItem more[] = {{args ? KxTAG_MORE : KxTAG_END, 0, levPtr(args)}, {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, p2 ? p2 : KxCLID_FRMAPLEVEL, 0, more)) return 0;
        return levRenderChildren(d, p1, true);
    }
    if (t == 2) return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, p2, args);
    if (t != 0 && t != 1) return levRenderChildren(d, p1, false);
    int32_t h = levHasRenderGeometry(obj);
    bool inner = h && levFirst(d);
    if (inner) {
        KxTagItem type[] = {{KxFRLA_Type, 0, t == 1 ? 1 : 0}, {KxTAG_END, 0, 0}};
        if (!KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, KxCLID_FRLEVEL, type)) return 0;
        if (!engine) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: render without an engine");
        KxTagItem atom[] = {{KxFRHA_Identifier, 0, KxPrimRenderId(obj)},
                            {args ? KxTAG_MORE : KxTAG_END, 0, levPtr(args)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(engine, KxFRM_BEGINLEVEL, p2 ? p2 : KxCLID_FRATOM, 0, atom);
    }
    KxTagItem type[] = {{KxFRLA_Type, 0, t == 1 ? 1 : 0},
                        {args ? KxTAG_MORE : KxTAG_END, 0, levPtr(args)},
                        {KxTAG_END, 0, 0}};
    int64_t cls = p2 ? p2 : (h ? 0 : KxCLID_FRLEVEL);
    if (!KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, cls, type)) return 0;
    return levRenderChildren(d, p1, false);
}

int64_t levEndRender(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t t = levRenderType(obj, d);
    void* engine = levEngineOf(p1);
    if (t == 3) {
        if (!engine) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: render without an engine");
        return KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, args);
    }
    if (t == 2) {
        KxTagItem front[] = {{KxPRIMA_EvalSpace, 0, 0}, {KxTAG_MORE, 0, p1}, {KxTAG_END, 0, 0}};
        for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
            if (!KxSendMsgA3(c, KxPRIMM_RENDERSURFACES, levPtr(front), 0, front)) return 0;
        if (!engine) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: render without an engine");
        if (!KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, KxCLID_CJORDAN3D, 0, nullptr)) return 0;
        return KxInheritA3(cl, obj, KxPRIMM_ENDRENDER, p1, p2, args);
    }
    if (t == 0 || t == 1) {
        if (levHasRenderGeometry(obj) && levFirst(d)) {
            if (!engine) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: render without an engine");
            if (!KxSendMsgA3(engine, KxFRM_ENDLEVEL, 0, 0, args)) return 0;
            if (!levRenderChildren(d, p1, false)) return 0;
        }
    }
    return KxInheritA3(cl, obj, KxPRIMM_ENDRENDER, p1, p2, args);
}

int64_t levRenderSurfaces(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxPRIMM_ISRENDERVISIBLE, p1, 0, args)) return 1;
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        if (!KxSendMsgA3(c, KxPRIMM_RENDERSURFACES, p1, p2, args)) return 0;
    return KxInheritA3(cl, obj, KxPRIMM_RENDERSURFACES, p1, p2, args);
}

// ---- geometry over the children ----

int64_t levComputeBox(KxClass* cl, void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no box to fill");
    bool any = KxInheritA3(cl, obj, KxPRIMM_COMPUTEBOUNDINGBOX, p1, p2, args) != 0;
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c)) {
        double child[6];
        if (!KxSendMsgA3(c, KxPRIMM_BOUNDINGBOX, 0, 0, child)) continue;
        if (!any) {
            for (int32_t a = 0; a < 3; a++)
                box[2 * a] = 1.7976931348623157e308, box[2 * a + 1] = -1.7976931348623157e308;
            any = true;
        }
        KxMATRIX* m = nullptr;
        KxGetAttrs(c, KxPRIMA_Matrix, &m, KxTAG_END);
        double lo[3] = {child[0], child[2], child[4]}, hi[3] = {child[1], child[3], child[5]};
        if (m) {
            double out[6] = {1.7976931348623157e308,  -1.7976931348623157e308, 1.7976931348623157e308,
                             -1.7976931348623157e308, 1.7976931348623157e308,  -1.7976931348623157e308};
            for (int32_t k = 0; k < 8; k++) {
                KxVECTOR corner = {(k & 1) ? child[1] : child[0], (k & 2) ? child[3] : child[2],
                                   (k & 4) ? child[5] : child[4]};
                KxMxFTransform(&corner, m);
                const double v[3] = {corner.x, corner.y, corner.z};
                for (int32_t a = 0; a < 3; a++) {
                    if (v[a] < out[2 * a]) out[2 * a] = v[a];
                    if (v[a] > out[2 * a + 1]) out[2 * a + 1] = v[a];
                }
            }
            for (int32_t a = 0; a < 3; a++)
                lo[a] = out[2 * a], hi[a] = out[2 * a + 1];
        }
        for (int32_t a = 0; a < 3; a++) {
            if (lo[a] < box[2 * a]) box[2 * a] = lo[a];
            if (hi[a] > box[2 * a + 1]) box[2 * a + 1] = hi[a];
        }
    }
    return any ? 1 : 0;
}

int32_t levChildInt(void* child, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(child, tag, &v, KxTAG_END);
    return v;
}

// u runs along the children, each taking a share equal to its complexity in u.
int64_t levEvaluate(void* obj, LevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uvw = reinterpret_cast<const KxVECTOR*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uvw || !out) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: evaluation without parameters or result");
    int64_t total = 0;
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c))
        total += levChildInt(c, levComplexityU);
    int64_t before = 0;
    for (KxObjectHeader* c = levFirst(d); c; c = levNext(c)) {
        int32_t share = levChildInt(c, levComplexityU);
        if (!share) continue;
        bool last = !levNext(c);
        if (total * uvw->x <= double(before + share) || last) {
            KxVECTOR local = {(total * uvw->x - before) / share, uvw->y, uvw->z};
            switch (p1) {
            case 0: return KxSendMsgA3(c, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&local), out);
            case 1: return KxSendMsgA3(c, KxPRIMM_EVALUATE, 2, reinterpret_cast<intptr_t>(&local), out);
            case 2: {
                int64_t r = KxSendMsgA3(c, KxPRIMM_EVALUATE, 2, reinterpret_cast<intptr_t>(&local), out);
                KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, out);
                return r;
            }
            default: KxErrPos("kxlevel", 2048); Kx_Error("Unsupported space");
            }
        }
        before += share;
    }
    *out = KxVECTOR{0, 0, 0};
    return 0;
}

// ---- class messages ----

int64_t levSetParent(int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!args) return 0;
    KxSendMsgA3(args, KxRM_REF, 0, 0, nullptr);
    if (p1) KxSendMsgA3(reinterpret_cast<void*>(p1), KxLEVM_REMOVE, 0, 0, args);
    if (p2) KxSendMsgA3(reinterpret_cast<void*>(p2), KxLEVM_ADDTAIL, 0, 0, args);
    KxSendMsgA3(args, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

int64_t levFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (levState.simListReady)
        while (KxNode* n = static_cast<KxNode*>(KxRemHead(&levState.simFunctions)))
            KxFreeMem(n);
    return 1;
}

int64_t levClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        KxAppCloseLocale(levState.app, levTexts, LEV_TextCount);
        for (int32_t i = 0; i < LEV_TextCount; i++)
            if (!levTexts[i].text) levTexts[i].text = const_cast<char*>(levDefaultTexts[i]);
        if (levState.simListReady)
            while (KxNode* n = static_cast<KxNode*>(KxRemHead(&levState.simFunctions)))
                KxFreeMem(n);
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t levDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return levCreate(cl, obj, p1, p2, args);
    case KxLEVCM_SETPARENT: return levSetParent(p1, p2, args);
    case KxLEVCM_REGISTERSIMULATIONFUNC: return levRegisterSim(p1, p2, args);
    case KxRCM_CLASSFREE: return levClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return levFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    LevelData* d = levDataOf(cl, obj);
    switch (method) {
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: {
        bool handled = false;
        int64_t r = KxLevelDescrMessage(cl, obj, d, method, p1, p2, args, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_DELETE: return levDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return levSetTags(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return levGet(cl, obj, d, args);
    case KxRM_WRITE: return KxLevelWrite(cl, obj, d, p1, p2, args);
    case KxRM_READ: return KxLevelRead(cl, obj, d, p1, p2, args);
    case KxRM_COPY: return levCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return levAssign(cl, obj, p1, p2, args);
    case KxPRIMM_COPYWITHOUTCHILDREN:
    case KxPRIMM_COPYWITHWIRE: return levCopyShallow(cl, obj, d, method, p1, p2, args);
    case KxRM_GETINDEXED:
        if (uint32_t(p1) != KxLEVA_Children) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (args)
            *static_cast<void**>(args) =
                reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(p2)));
        return 0;
    case KxLEVM_ADDTAIL: return levAddChild(cl, obj, d, p1, args, KxRM_ADDTAIL, nullptr);
    case KxLEVM_ADDHEAD: return levAddChild(cl, obj, d, p1, args, KxRM_ADDHEAD, nullptr);
    case KxLEVM_INSERT: return levAddChild(cl, obj, d, p1, args, KxRM_INSERT, reinterpret_cast<void*>(p2));
    case KxLEVM_REMOVE: return levRemoveChild(cl, obj, d, p1, args);
    case KxLEVM_ENUMCHILDREN: return levEnumChildren(d, p1, p2, args);
    case KxRM_OOENUM: // children first, depth first, then the level itself
        for (KxObjectHeader* c = levFirst(d); c;) {
            KxObjectHeader* next = levNext(c);
            if (!KxSendMsgA3(c, KxRM_OOENUM, 0, 0, args)) return 0;
            c = next;
        }
        return KxInheritA3(cl, obj, method, 0, 0, args);
    case KxLEVM_GETSUBBYORDNUM: {
        int64_t i = 0, want = reinterpret_cast<intptr_t>(args);
        for (KxObjectHeader* c = levFirst(d); c; c = levNext(c), i++)
            if (i == want) return levPtr(c);
        return 0;
    }
    case KxLEVM_FINDCHILDBYNAME:
        for (KxObjectHeader* c = args ? levFirst(d) : nullptr; c; c = levNext(c))
            if (c->name && strcmp(c->name, static_cast<const char*>(args)) == 0) return levPtr(c);
        return 0;
    case KxLEVM_HIDECHILDREN:
        if (args)
            d->flags |= LEVF_HIDDEN;
        else
            d->flags &= uint16_t(~LEVF_HIDDEN);
        return levPtr(obj);
    case KxLEVM_CHILDRENHIDDEN: return (d->flags & LEVF_HIDDEN) ? 1 : 0;
    case KxLEVM_CLEAR: levReleaseChildren(d); return 0;
    case KxPRIMM_SETFLAG:
    case KxPRIMM_CLEARFLAG:
        if (reinterpret_cast<intptr_t>(args) == 4 && (d->flags & LEVF_HIDDEN)) return levPtr(obj);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_INVALIDATEMATRIXCACHE: return levFanOut(cl, obj, d, method, 0, 0, nullptr);
    case KxTTM_TIME:
    case KxPRIMM_UPDATEWIRERECURSIVE: return levFanOut(cl, obj, d, method, p1, p2, args);
    case KxTTM_BEGINANIM:
    case KxTTM_ENDANIM: return levAnim(cl, obj, d, method, p1, p2, args);
    case KxPRIMM_SETINTERVAL: return levSetInterval(cl, obj, d, p1, p2, args);
    case KxPRIMM_MATRIXCHANGED: return levMatrixChanged(cl, obj, d, p1, p2, args);
    case KxPRIMM_CHILDCHANGED: return levChildChanged(cl, obj, d, p1, p2, args);
    case KxPRIMM_ENUM: return levEnum(cl, obj, d, p1, p2, args);
    case KxPRIMM_FORWARDTOFILEOBJECT: return levForwardToFile(cl, obj, d, p1, p2, args);
    case KxPRIMM_FINDBYNAME: return levFindByName(cl, obj, d, p1, args);
    case KxTTM_FINDTAGCLOSEHIERARCHY: return levFindTag(cl, obj, d, p1, p2, args);
    case KxTTM_ISANIMATED: return levIsAnimated(cl, obj, d, p1, p2, args);
    case KxPRIMM_SCANLOOPS: return levScanLoops(d, obj, args);
    case KxPRIMM_AUTOCHILDEDITING: {
        int32_t geometry = 0;
        KxGetAttrs(obj, levHasGeometryTag, &geometry, KxTAG_END);
        return geometry ? KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(4)) : 1;
    }
    case KxPRIMM_COMPUTEBOUNDINGBOX: return levComputeBox(cl, obj, d, p1, p2, args);
    case KxPRIMM_EVALUATE: return levEvaluate(obj, d, p1, p2, args);
    case KxPRIMM_BEGINRENDER: return levBeginRender(cl, obj, d, p1, p2, args);
    case KxPRIMM_ENDRENDER: return levEndRender(cl, obj, d, p1, p2, args);
    case KxPRIMM_RENDERSURFACES: return levRenderSurfaces(cl, obj, d, p1, p2, args);
    case KxPRIMM_BEGINRENDERGEOMETRY:
        if (d->booleanType == 3 || !levHasRenderGeometry(obj)) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_BEGINRENDERVOLUME:
    case KxPRIMM_ENDRENDERVOLUME:
        if (d->booleanType == 2 &&
            !(uint32_t(KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP)))))
            return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: {
        bool handled = false;
        int64_t r = KxLevelOpsMessage(cl, obj, d, method, p1, p2, args, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    }
}
} // namespace

KX_API int32_t KxRegisterLevelClass(KxApp* app) {
    if (levState.cl && KxClassFind(KxCLID_LEVEL) == levState.cl) return 1;
    if (!KxRegisterPrimitiveClass(app)) return 0;
    KxSetClassAttrs(KxCLID_PRIMITIVE, KxPRIMA_ParentHookClass, KxCLID_LEVEL, KxPRIMA_ParentHookMth,
                    KxLEVCM_SETPARENT, KxTAG_END);
    if (!KxRegisterFrLevelClass(app) || !KxRegisterFrMapLevelClass(app) || !KxRegisterCJordan3DClass(app))
        return 0;
    if (!KxRegisterAcSimulClass(app)) return 0;
    levState.app = app;
    levInitSimList();
    KxAppOpenLocale(app, "kxobj", "kxlevel", levTexts, LEV_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_PRIMITIVE), KxCLID_LEVEL, levDispatcher,
                                int32_t(sizeof(LevelData)), KxRCA_Name, "kxlevel", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_DisplayName,
                                levTexts[LEV_ClassName].text, KxRCA_Version, KxLEVEL_VERSION, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, levTexts, LEV_TextCount);
        for (int32_t i = 0; i < LEV_TextCount; i++)
            if (!levTexts[i].text) levTexts[i].text = const_cast<char*>(levDefaultTexts[i]);
        KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: cannot create class %d with superclass %d",
                int32_t(KxCLID_LEVEL), int32_t(KxCLID_PRIMITIVE));
    }
    levState.cl = cl;
    return 1;
}
