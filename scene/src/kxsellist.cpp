// kxsellis: the selected objects of a layer in selection order, guarded by a semaphore, reporting
// a change once per lock at release; and its iterator.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxlang.h"
#include "kx/kxoops.h"
#include "kx/kxsellistids.h"
#include "kx/kxslctblids.h"
#include "kx/kxtask.h"

namespace {

struct SellData {
    KxList entries;
    int32_t count;
    void* lock; // KxCLID_SEMAPHORE
    int32_t changed;
};

struct SellIterData {
    KxList* entries;
    KxSelectListEntry* current;
    KxSelectListEntry* next;
};

const KxTagDescr sellDescrTable[] = {
    {"Array", KxSLIA_Array, 22, 0x0120, 0, 0, 0, 0, 0},
    {"List", KxSLIA_List, 22, 0x0180, 0, 0, 0, 0, 0},
    {"Count", KxSLIA_Count, 1, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

struct SellClassState {
    KxClass* list = nullptr;
    KxClass* iterator = nullptr;
};
SellClassState sellState;

inline SellData* sellDataOf(KxClass* cl, void* obj) {
    return static_cast<SellData*>(KxInstData(cl, obj));
}
inline int64_t sellPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline KxSelectListEntry* sellFirst(KxList* l) {
    KxNode* n = l ? l->head : nullptr;
    return n && n->succ ? reinterpret_cast<KxSelectListEntry*>(n) : nullptr;
}
inline KxSelectListEntry* sellNext(KxSelectListEntry* e) {
    KxNode* n = e->node.succ;
    return n && n->succ ? reinterpret_cast<KxSelectListEntry*>(n) : nullptr;
}
KxSelectListEntry* sellAt(SellData* d, int64_t index) {
    if (index < 0) return nullptr;
    int64_t i = 0;
    for (KxSelectListEntry* e = sellFirst(&d->entries); e; e = sellNext(e), i++)
        if (i == index) return e;
    return nullptr;
}

// ---- selection list ----

int64_t sellSet(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = sellPtr(item);
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, tags);
    return result;
}

int64_t sellCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    SellData* d = sellDataOf(cl, created);
    KxNewList(&d->entries);
    d->lock = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
    if (!d->lock) {
        KxObjectDelete(created);
        KX_FAIL("kxsellis", __LINE__, 0,
                "kxsellis: cannot create the semaphore (class %d) of a selection list",
                int32_t(KxCLID_SEMAPHORE));
    }
    sellSet(cl, created, args);
    return sellPtr(created);
}

int64_t sellDelete(KxClass* cl, void* obj, SellData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(&d->entries)))
        KxFreeMem(n);
    d->count = 0;
    if (d->lock) KxObjectDelete(d->lock);
    d->lock = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t sellGet(KxClass* cl, void* obj, SellData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxSLIA_List:
            if (a) *static_cast<KxList**>(a) = &d->entries;
            break;
        case KxSLIA_Count:
            if (a) *static_cast<int32_t*>(a) = d->count;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = sellPtr(item);
        }
    }
    return result;
}

int64_t sellInsert(void* obj, SellData* d, void* o) {
    if (!o) return 0;
    if (KxSendMsgA3(o, KxSLCTBLM_ISSELECTED, 0, 0, nullptr)) return sellPtr(obj);
    auto* e = static_cast<KxSelectListEntry*>(KxAllocMem(sizeof(KxSelectListEntry), KxMEMF_CLEAR));
    if (!e) return 0;
    e->object = o;
    KxAddTail(&d->entries, &e->node);
    KxSendMsgA3(o, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    d->count++;
    d->changed = 1;
    return sellPtr(obj);
}

int64_t sellRemove(void* obj, SellData* d, void* o) {
    if (!o) return 0;
    if (!KxSendMsgA3(o, KxSLCTBLM_ISSELECTED, 0, 0, nullptr)) return sellPtr(obj);
    for (KxSelectListEntry* e = sellFirst(&d->entries); e; e = sellNext(e)) {
        if (e->object != o) continue;
        KxRemove(&e->node);
        KxFreeMem(e);
        KxSendMsgA3(o, KxSLCTBLM_SELECT, 0, 0, KxArgWord(0));
        d->count--;
        break;
    }
    d->changed = 1;
    return sellPtr(obj);
}

int64_t sellClear(void* obj, SellData* d) {
    while (auto* e = static_cast<KxSelectListEntry*>(KxRemHead(&d->entries))) {
        if (e->object) KxSendMsgA3(e->object, KxSLCTBLM_SELECT, 0, 0, KxArgWord(0));
        KxFreeMem(e);
    }
    d->count = 0;
    d->changed = 1;
    return sellPtr(obj);
}

int64_t sellRelease(KxClass* cl, void* obj, SellData* d) {
    // The model tells its dependents the items of a tag list: the change code goes as one item too.
    KxTagItem notice[] = {{KxSLIM_INSERT, 0, 0}, {KxTAG_END, 0, 0}};
    if (d->changed) KxInheritA3(cl, obj, KxMM_CHANGED, KxSLIM_INSERT, 0, notice);
    d->changed = 0;
    if (d->lock) KxSendMsgA3(d->lock, KxSEMM_RELEASE, 0, 0, nullptr);
    return sellPtr(obj);
}

int64_t sellGetIndexed(KxClass* cl, void* obj, SellData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(p1) != KxSLIA_Array) return KxInheritA3(cl, obj, KxRM_GETINDEXED, p1, p2, args);
    KxSelectListEntry* e = sellAt(d, p2);
    if (args) *static_cast<void**>(args) = e ? e->object : nullptr;
    return 0;
}

// "Array.<index>[.<rest>]": the selected object itself, or the rest of the path asked of it.
int64_t sellPubAttr(KxClass* cl, void* obj, SellData* d, uint32_t method, int64_t p1, int64_t p2,
                    KxMsgArgs args) {
    auto* path = reinterpret_cast<const char*>(p1);
    if (!path) return 0;
    std::string room(path);
    std::string part(room.size() + 1, '\0');
    char* cursor = room.data();
    int32_t last = 0;
    if (KxParseNext(&cursor, part.data(), &last) == 0) return 0;
    if (strcmp(part.c_str(), "Array") != 0) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (last || KxParseNext(&cursor, part.data(), &last) == 0) return 0;
    // Leading digits only; a part without digits reads as 0.
    int64_t index = 0;
    for (const char* c = part.c_str(); *c >= '0' && *c <= '9' && index <= 0x7FFFFFFF; c++)
        index = index * 10 + (*c - '0');
    KxSelectListEntry* e = sellAt(d, index);
    if (!e) return 0;
    if (last) {
        if (auto* descr = reinterpret_cast<KxTagDescr*>(p2)) {
            descr->tag = KxSLIA_Array;
            descr->type = 22;
            descr->flags = 0x0120;
            descr->index = int32_t(index);
        }
        if (method == KxRM_GETPUBATTR && args) *static_cast<void**>(args) = e->object;
        return sellPtr(e->object);
    }
    if (!e->object) return 0;
    size_t restAt = size_t(cursor - room.data());
    return KxSendMsgA3(e->object, method, sellPtr(path + restAt), p2, args);
}

int64_t sellDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, sellDescrTable, &handled);
}

int64_t sellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return sellCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    SellData* d = sellDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return sellDelete(cl, obj, d, p1, p2, args);
    case KxRM_SET: return sellSet(cl, obj, args);
    case KxRM_GET: return sellGet(cl, obj, d, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return sellDescrMessage(cl, obj, method, p1, p2, args);
    case KxRM_GETINDEXED: return sellGetIndexed(cl, obj, d, p1, p2, args);
    case KxRM_GETPUBATTR:
    case KxRM_SETPUBATTR: return sellPubAttr(cl, obj, d, method, p1, p2, args);
    case KxSLIM_INSERT: return sellInsert(obj, d, args);
    case KxSLIM_REMOVE: return sellRemove(obj, d, args);
    case KxSLIM_CLEAR: return sellClear(obj, d);
    case KxSLIM_LOCKEXCLUSIVE:
        if (d->lock) KxSendMsgA3(d->lock, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_EXCLUSIVE));
        return sellPtr(obj);
    case KxSLIM_LOCKSHARED:
        if (d->lock) KxSendMsgA3(d->lock, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_SHARED));
        return sellPtr(obj);
    case KxSLIM_RELEASE: return sellRelease(cl, obj, d);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// ---- iterator ----

int64_t sellIterCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* list = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxSLITA_SelectList, 0)) : nullptr;
    // Without a list there is nothing to walk: refused.
    if (!list || !KxObjectIsOfKind(list, KxCLID_SELECTLIST))
        KX_FAIL("kxsellis", __LINE__, 0, "kxsellis: an iterator (class %d) needs a selection list (class %d)",
                int32_t(KxCLID_SELECTLISTITERATOR), int32_t(KxCLID_SELECTLIST));
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* it = static_cast<SellIterData*>(KxInstData(cl, created));
    KxGetAttrs(list, KxSLIA_List, &it->entries, KxTAG_END);
    it->current = sellFirst(it->entries);
    it->next = it->current ? sellNext(it->current) : nullptr;
    return sellPtr(created);
}

int64_t sellIterDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return sellIterCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* it = static_cast<SellIterData*>(KxInstData(cl, obj));
    switch (method) {
    case KxSLITM_NEXT:
        it->current = it->next;
        it->next = it->current ? sellNext(it->current) : nullptr;
        return sellPtr(obj);
    case KxSLITM_CURRENT: return it->current ? sellPtr(it->current->object) : 0;
    case KxSLITM_FIRST:
        if (KxSelectListEntry* first = sellFirst(it->entries)) {
            it->current = first;
            it->next = sellNext(first);
        }
        return sellPtr(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSelectlistClass(KxApp* app) {
    if (sellState.list && sellState.iterator && KxClassFind(KxCLID_SELECTLIST) == sellState.list &&
        KxClassFind(KxCLID_SELECTLISTITERATOR) == sellState.iterator)
        return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterSemaphoreClass(app)) return 0;
    KxClass* list =
        KxClassCreate(int32_t(KxCLID_MODEL), KxCLID_SELECTLIST, sellDispatcher, int32_t(sizeof(SellData)),
                      KxRCA_Name, "kxsellis", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj",
                      KxRCA_Generation, 1, KxRCA_DisplayName, "Selected Objects", KxTAG_END);
    if (!list)
        KX_FAIL("kxsellis", __LINE__, 0, "kxsellis: cannot create class %d with superclass %d",
                int32_t(KxCLID_SELECTLIST), int32_t(KxCLID_MODEL));
    KxClass* iterator = KxClassCreate(int32_t(KxCLID_ROOT), KxCLID_SELECTLISTITERATOR, sellIterDispatcher,
                                      int32_t(sizeof(SellIterData)), KxRCA_Name, "kxsellis", KxRCA_Vendor,
                                      "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxTAG_END);
    if (!iterator)
        KX_FAIL("kxsellis", __LINE__, 0, "kxsellis: cannot create class %d with superclass %d",
                int32_t(KxCLID_SELECTLISTITERATOR), int32_t(KxCLID_ROOT));
    sellState.list = list;
    sellState.iterator = iterator;
    return 1;
}
