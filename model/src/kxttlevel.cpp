// kxttlevel: a time-tagged folder holding an ordered list of time-tagged children, each referenced once.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kx/kxttlevelids.h"
#include "kxchildlist.h"
#include "kxcodeicons.h"

namespace {
struct TTLevelData {
    void* manager;   // the container that holds this level; not owned
    KxList children; // referenced once each
    uint16_t flags;  // TTLEVF_* bits; others kept as read
};

constexpr uint16_t TTLEVF_OPEN = 0x1;
constexpr uint16_t TTLEVF_SELECTED = 0x2;
constexpr uint32_t ttlevChunkId = 0x4C545452; // "RTTL" in the file

// Layout of a description block in a KxRM_MAKETAGLIST list.
struct TTLevelDescrBlock {
    KxNode node;
    KxTagDescr* table;
};

enum { TTLEV_DefaultName, TTLEV_ClassName, TTLEV_TextCount };
const char* const ttlevDefaultTexts[TTLEV_TextCount] = {"level", "Level"};
KxStringEntry ttlevTexts[TTLEV_TextCount] = {{"DefaultName", const_cast<char*>("level"), 0},
                                             {"ClassName", const_cast<char*>("Level"), 0}};
KxApp* ttlevApp = nullptr;
int32_t ttlevCounter = 0;
void* ttlevIcon = nullptr;
KxIconData ttlevIconData = {"kxcode/ttlevel", nullptr};

inline TTLevelData* ttlevDataOf(KxClass* cl, void* obj) {
    return static_cast<TTLevelData*>(KxInstData(cl, obj));
}

inline KxObjectHeader* ttlevFirst(TTLevelData* d) {
    return kxChildFirst(&d->children);
}

KxObjectHeader* ttlevChildAt(TTLevelData* d, int64_t ordinal) {
    if (ordinal < 0) return nullptr;
    int64_t i = 0;
    for (KxObjectHeader* c = ttlevFirst(d); c; c = kxChildNext(c), i++)
        if (i == ordinal) return c;
    return nullptr;
}

bool ttlevHasChild(TTLevelData* d, void* child) {
    for (KxObjectHeader* c = ttlevFirst(d); c; c = kxChildNext(c))
        if (c == child) return true;
    return false;
}

void ttlevSetManager(void* child, void* manager) {
    KxSetAttrs(child, KxSLCTBLA_Manager, manager, KxTAG_END);
}

void* ttlevFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

// ---- children ----

int64_t ttlevAdd(void* obj, TTLevelData* d, void* child, uint32_t where) {
    if (!child) KX_FAIL("kxttag", __LINE__, 0, "kxttlevel: no child to add");
    ttlevSetManager(child, obj);
    KxSendMsgA3(child, where, 0, 0, &d->children);
    KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
    return 1;
}

int64_t ttlevInsert(void* obj, TTLevelData* d, int64_t p1, int64_t p2, void* child) {
    if (!child) KX_FAIL("kxttag", __LINE__, 0, "kxttlevel: no child to insert");
    ttlevSetManager(child, obj);
    KxSendMsgA3(child, KxRM_INSERT, p1, p2, &d->children);
    KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
    return 1;
}

// A child that leaves keeps no link to the level.
int64_t ttlevRemove(TTLevelData* d, void* child) {
    if (!child || !ttlevHasChild(d, child))
        KX_FAIL("kxttag", __LINE__, 0, "kxttlevel: not a child of the level");
    ttlevSetManager(child, nullptr);
    KxSendMsgA3(child, KxRM_REMOVE, 0, 0, nullptr);
    KxSendMsgA3(child, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

// ---- root messages ----

int64_t ttlevCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base = ttlevTexts[TTLEV_DefaultName].text ? ttlevTexts[TTLEV_DefaultName].text : "level";
    snprintf(name, sizeof name, "%.255s%d", base, ttlevCounter);
    ttlevCounter++;
    // The caller's name wins over the counted one.
    KxTagItem named[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
    if (!created) return 0;
    TTLevelData* d = ttlevDataOf(cl, created);
    KxNewList(&d->children);
    if (KxTagItem* m = tags ? KxTagFind(KxSLCTBLA_Manager, tags) : nullptr)
        d->manager = reinterpret_cast<void*>(m->value);
    if (KxTagItem* o = tags ? KxTagFind(KxTTLEVA_Open, tags) : nullptr) {
        if (o->value)
            d->flags |= TTLEVF_OPEN;
        else
            d->flags &= uint16_t(~TTLEVF_OPEN);
    }
    return reinterpret_cast<intptr_t>(created);
}

// Children still referenced elsewhere survive outside any list and without a link to the level.
int64_t ttlevDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    TTLevelData* d = ttlevDataOf(cl, obj);
    while (KxObjectHeader* c = ttlevFirst(d)) {
        ttlevSetManager(c, nullptr);
        KxSendMsgA3(c, KxRM_REMOVE, 0, 0, nullptr);
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t ttlevSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
    return result;
}

int64_t ttlevSet(KxClass* cl, void* obj, KxMsgArgs args) {
    TTLevelData* d = ttlevDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSLCTBLA_Manager: d->manager = reinterpret_cast<void*>(item->value); break;
        case KxTTLEVA_Open:
            if (item->value)
                d->flags |= TTLEVF_OPEN;
            else
                d->flags &= uint16_t(~TTLEVF_OPEN);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, item->tag, item->value, notice);
    }
    return result;
}

void* ttlevClassIcon() {
    if (ttlevIcon) return ttlevIcon;
    ttlevIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &ttlevIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    ttlevIcon = icon;
    return icon;
}

int64_t ttlevGet(KxClass* cl, void* obj, KxMsgArgs args) {
    TTLevelData* d = ttlevDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(a) = ttlevClassIcon(); break;
        case KxSLCTBLA_Manager: *static_cast<void**>(a) = d->manager; break;
        case KxTTLEVA_Sub: *static_cast<KxList**>(a) = &d->children; break;
        case KxTTLEVA_Open: *static_cast<int32_t*>(a) = (d->flags & TTLEVF_OPEN) ? 1 : 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t ttlevWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = ttlevFileOf(args);
    if (!file) KX_FAIL("kxttag", __LINE__, 0, "kxttlevel: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    TTLevelData* d = ttlevDataOf(cl, obj);
    auto word = [&](int64_t v) {
        return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0,
                           reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v))) != 0;
    };
    if (!word(d->flags)) return 0;
    int64_t result = 1;
    for (KxObjectHeader* c = ttlevFirst(d); c; c = kxChildNext(c)) {
        if (!word(1)) return 0;
        if (!KxSendMsgA3(file, KxIFFM_BEGINWRITE, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(ttlevChunkId))))
            return 0;
        result = KxSendMsgA3(c, KxRM_WRITE, p1, p2, args);
        if (!KxSendMsgA3(file, KxIFFM_ENDWRITE, 0, 0, nullptr)) return 0;
        if (!result) break;
    }
    if (!word(0)) return 0;
    return result ? 1 : 0;
}

int64_t ttlevRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = ttlevFileOf(args);
    if (!file) KX_FAIL("kxttag", __LINE__, 0, "kxttlevel: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    TTLevelData* d = ttlevDataOf(cl, obj);
    int16_t w = 0;
    if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
    d->flags = uint16_t(w);
    for (;;) {
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
        if (w == 0) return 1;
        uint32_t id = 0;
        if (!KxSendMsgA3(file, KxIFFM_BEGINREAD, 0, 0, &id)) return 0;
        void* child = id == ttlevChunkId ? KxObjectLoadA(nullptr, static_cast<KxTagItem*>(args)) : nullptr;
        if (!child) {
            if (!KxSendMsgA3(file, KxIFFM_SKIP, 0, 0, nullptr)) return 0;
            continue;
        }
        if (!KxSendMsgA3(file, KxIFFM_ENDREAD, 0, 0, nullptr)) {
            if (auto* error =
                    reinterpret_cast<int32_t*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_Error, 0)))
                *error = 1;
            const char* name = static_cast<KxObjectHeader*>(child)->name;
            KxErrPos("kxttag", __LINE__);
            Kx_Error("Cannot read object %s", name ? name : "");
            KxObjectDelete(child);
            continue;
        }
        ttlevSetManager(child, obj);
        KxSendMsgA3(child, KxRM_ADDTAIL, 0, 0, &d->children);
        KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(child, KxTTM_LOADREADY, 0, 0, nullptr);
    }
}

int64_t ttlevOOEnum(KxClass* cl, void* obj, KxMsgArgs args) {
    TTLevelData* d = ttlevDataOf(cl, obj);
    for (KxObjectHeader* c = ttlevFirst(d); c; c = kxChildNext(c))
        if (!KxSendMsgA3(c, KxRM_OOENUM, 0, 0, args)) return 0;
    return KxInheritA3(cl, obj, KxRM_OOENUM, 0, 0, args);
}

int64_t ttlevMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    TTLevelData* d = ttlevDataOf(cl, obj);
    auto* list = static_cast<KxList*>(args);
    auto* block =
        list ? static_cast<TTLevelDescrBlock*>(KxAllocMem(sizeof(TTLevelDescrBlock), KxMEMF_CLEAR)) : nullptr;
    if (block) {
        int32_t n = KxNodeCount(&d->children);
        block->table =
            static_cast<KxTagDescr*>(KxAllocMem(uint64_t(n + 1) * sizeof(KxTagDescr), KxMEMF_CLEAR));
        int32_t i = 0;
        for (KxObjectHeader* c = ttlevFirst(d); c && block->table; c = kxChildNext(c), i++) {
            KxTagDescr& t = block->table[i];
            t.name = c->name;
            t.tag = KxTTLEVA_Children;
            t.type = 22;
            t.flags = 32;
            t.index = i;
        }
        KxAddTail(list, block);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t ttlevFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (auto* list = static_cast<KxList*>(args)) {
        if (auto* block = static_cast<TTLevelDescrBlock*>(KxRemHead(list))) {
            if (block->table) KxFreeMem(block->table);
            KxFreeMem(block);
        }
    }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t ttlevNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(p1) != KxTTLEVA_Children) return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, p2, args);
    if (!args) return 0;
    strcpy(static_cast<char*>(args), "Children");
    return reinterpret_cast<intptr_t>(args);
}

int64_t ttlevCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    TTLevelData* c = ttlevDataOf(cl, copy);
    KxNewList(&c->children);
    for (KxObjectHeader* s = ttlevFirst(ttlevDataOf(cl, obj)); s; s = kxChildNext(s)) {
        void* child = reinterpret_cast<void*>(KxSendMsgA3(s, KxRM_COPY, 0, 0, nullptr));
        if (child) KxSendMsgA3(copy, KxTTLEVM_ADDTAIL, 0, 0, child);
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t ttlevAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    if (!args || !KxObjectIsOfKind(args, KxCLID_TTLEVEL)) return 1;
    KxObjectHeader* s = ttlevFirst(ttlevDataOf(cl, args));
    for (KxObjectHeader* c = ttlevFirst(ttlevDataOf(cl, obj)); c && s; c = kxChildNext(c), s = kxChildNext(s))
        KxSendMsgA3(c, KxRM_ASSIGN, 0, 0, s);
    return 1;
}

int64_t ttlevGetIndexed(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(p1) != KxTTLEVA_Children) return KxInheritA3(cl, obj, KxRM_GETINDEXED, p1, p2, args);
    if (args) *static_cast<void**>(args) = ttlevChildAt(ttlevDataOf(cl, obj), p2);
    return 0;
}

int64_t ttlevFindTagDescrByName(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    int32_t n = 0;
    for (KxObjectHeader* c = name ? ttlevFirst(ttlevDataOf(cl, obj)) : nullptr; c; c = kxChildNext(c), n++) {
        if (!c->name || strcmp(c->name, name) != 0) continue;
        if (auto* t = static_cast<KxTagDescr*>(args)) {
            t->tag = KxTTLEVA_Children;
            t->type = 22;
            t->flags = 32;
            t->index = n;
        }
        return 1;
    }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
}

// Animation messages reach the children first.
int64_t ttlevFanOut(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxObjectHeader* c = ttlevFirst(ttlevDataOf(cl, obj)); c; c = kxChildNext(c))
        KxSendMsgA3(c, method, p1, p2, args);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t ttlevIsAnimated(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (int64_t r = KxInheritA3(cl, obj, KxTTM_ISANIMATED, p1, p2, args)) return r;
    if (args) return 0;
    for (KxObjectHeader* c = ttlevFirst(ttlevDataOf(cl, obj)); c; c = kxChildNext(c))
        if (int64_t r = KxSendMsgA3(c, KxTTM_ISANIMATED, p1, p2, args)) return r;
    return 0;
}

int64_t ttlevFindTagClose(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t value = int32_t(p2);
    if (value == 0) return 0;
    // Room for any attribute's value; its first 32 bits are compared.
    int64_t own[16] = {};
    KxGetAttrs(obj, uint32_t(p1), own, KxTAG_END);
    if (int32_t(own[0]) == value) return reinterpret_cast<intptr_t>(obj);
    for (KxObjectHeader* c = ttlevFirst(ttlevDataOf(cl, obj)); c; c = kxChildNext(c)) {
        if (c == args) continue;
        if (int64_t r = KxSendMsgA3(c, KxTTM_FINDTAGCLOSEHIERARCHY, p1, p2, obj)) return r;
    }
    return KxInheritA3(cl, obj, KxTTM_FINDTAGCLOSEHIERARCHY, p1, p2, args);
}

int64_t ttlevSelect(TTLevelData* d, KxMsgArgs on) {
    if (on)
        d->flags |= TTLEVF_SELECTED;
    else
        d->flags &= uint16_t(~TTLEVF_SELECTED);
    return 0;
}

int64_t ttlevFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (ttlevIcon) KxSendMsgA3(ttlevIcon, KxRM_UNREF, 0, 0, nullptr);
    ttlevIcon = nullptr;
    return 1;
}

// The catalog goes with the class; the built-in texts come back.
void ttlevCloseTexts() {
    KxAppCloseLocale(ttlevApp, ttlevTexts, TTLEV_TextCount);
    for (int32_t i = 0; i < TTLEV_TextCount; i++)
        if (!ttlevTexts[i].text) ttlevTexts[i].text = const_cast<char*>(ttlevDefaultTexts[i]);
}

int64_t ttlevClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        ttlevCloseTexts();
        ttlevIcon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t ttlevDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return ttlevCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return ttlevSetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return ttlevClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return ttlevFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    // Other class messages carry no instance data.
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    TTLevelData* d = ttlevDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return ttlevDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return ttlevSet(cl, obj, args);
    case KxRM_GET: return ttlevGet(cl, obj, args);
    case KxRM_READ: return ttlevRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return ttlevWrite(cl, obj, p1, p2, args);
    case KxRM_OOENUM: return ttlevOOEnum(cl, obj, args);
    case KxRM_MAKETAGLIST: return ttlevMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return ttlevFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return ttlevNameForTag(cl, obj, p1, p2, args);
    case KxRM_COPY: return ttlevCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return ttlevAssign(cl, obj, p1, p2, args);
    case KxRM_GETINDEXED: return ttlevGetIndexed(cl, obj, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return ttlevFindTagDescrByName(cl, obj, p1, p2, args);
    case KxTTM_TIME: return ttlevFanOut(cl, obj, method, p1, p2, args);
    case KxTTM_BEGINANIM: return ttlevFanOut(cl, obj, method, p1, p2, args);
    case KxTTM_ENDANIM: return ttlevFanOut(cl, obj, method, p1, p2, args);
    case KxTTM_ISANIMATED: return ttlevIsAnimated(cl, obj, p1, p2, args);
    case KxTTM_FINDTAGCLOSEHIERARCHY: return ttlevFindTagClose(cl, obj, p1, p2, args);
    case KxSLCTBLM_SELECT: return ttlevSelect(d, args);
    case KxSLCTBLM_ISSELECTED: return (d->flags & TTLEVF_SELECTED) ? 1 : 0;
    case KxTTLEVM_ADDTAIL: return ttlevAdd(obj, d, args, KxRM_ADDTAIL);
    case KxTTLEVM_ADDHEAD: return ttlevAdd(obj, d, args, KxRM_ADDHEAD);
    case KxTTLEVM_REMOVE: return ttlevRemove(d, args);
    case KxTTLEVM_GETSUBBYORDNUM:
        return reinterpret_cast<intptr_t>(ttlevChildAt(d, reinterpret_cast<intptr_t>(args)));
    case KxTTLEVM_INSERT: return ttlevInsert(obj, d, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterTTLevelClass(KxApp* app) {
    if (KxClassFind(KxCLID_TTLEVEL)) return 1;
    ttlevApp = app;
    if (!KxRegisterTTagClass(app)) return 0;
    KxAppOpenLocale(app, "kxcode", "kxttlevel", ttlevTexts, TTLEV_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_TTAG), KxCLID_TTLEVEL, ttlevDispatcher, int32_t(sizeof(TTLevelData)),
                      KxRCA_Name, "kxttlevel", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                      KxRCA_Generation, 1, KxRCA_Name, "level", KxRCA_DisplayName,
                      ttlevTexts[TTLEV_ClassName].text, KxRCA_Version, KxTTLEVEL_VERSION, KxTAG_END);
    if (!cl) {
        ttlevCloseTexts();
        KX_FAIL("kxttag", __LINE__, 0, "kxttlevel: cannot create class %d with superclass %d",
                int32_t(KxCLID_TTLEVEL), int32_t(KxCLID_TTAG));
    }
    return 1;
}
