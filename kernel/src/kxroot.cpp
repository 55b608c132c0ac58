// kxroot: the class at the top of every hierarchy.
#include <atomic>
#include <cstring>

#include "kxapprecord.h"
#include "kxclasstable.h"
#include "kxobjrecord.h"

KxNameService kxNameService = {0, 0, 0};

namespace {
typedef int64_t (*KxReadHook)(void* obj, void* file, void* data);
typedef int64_t (*KxNodeFn)(void* node, void* args);

// Argument record of the node-walk class method.
struct KxNodeEnumArgs {
    KxNodeFn fn;
    int64_t word;
    KxList* list;
};

enum RootText { UndefinedAttribute, CannotReadObject, NeedNewerVersion, UndefinedMethod, Name, ClassName,
                ClassDescription, RootTextCount };

KxStringEntry rootStrings[RootTextCount] = {
    {"UndefinedAttribute", const_cast<char*>("Undefined Attribute"), 0},
    {"CannotReadObject", const_cast<char*>("Cannot Read Object"), 0},
    {"NeedNewerVersion", const_cast<char*>("Need Newer Version"), 0},
    {"UndefinedMethod", const_cast<char*>("Undefined Method"), 0},
    {"Name", const_cast<char*>("Name"), 0},
    {"ClassName", const_cast<char*>("Root"), 0},
    {"ClassDescription", const_cast<char*>("Root"), 0},
};

const KxTagDescr rootDescr[] = {
    {"Name", KxRA_Name, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {"Next", KxRA_Next, KxTID_OBJECTLIST, 0x100, 0, 0, 0, 0, 0},
    {"Previous", KxRA_Previous, KxTID_OBJECTLIST, 0x100, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

KxClass* rootClass = nullptr;

template <class T> inline void store(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

void countInstance(KxClass* cl, int32_t delta) {
    std::atomic_ref<int32_t>(cl->instances).fetch_add(delta);
    for (KxClass* c = cl; c; c = c->super)
        std::atomic_ref<int32_t>(c->totalInstances).fetch_add(delta);
}

// ---- object life ----

int64_t rootCreate(void* obj, int64_t p1, KxMsgArgs args) {
    auto* target = static_cast<KxClass*>(obj);
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    uint64_t size = uint64_t(target->totalSize);
    void* mem = alloc ? alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc) : KxAllocMem(size, KxMEMF_CLEAR);
    if (!mem) return 0;
    if (alloc) memset(mem, 0, size);
    KxObjectHeader* hdr = kxHeader(mem);
    auto* tags = static_cast<KxTagItem*>(args);
    if (KxTagItem* name = tags ? KxTagFind(KxRA_Name, tags) : nullptr)
        hdr->name = KxStrDup(reinterpret_cast<const char*>(name->value));
    if (KxTagItem* list = tags ? KxTagFind(KxRA_List, tags) : nullptr)
        if (list->value) KxAddTail(reinterpret_cast<KxList*>(list->value), mem);
    hdr->clid = target->hdr.clid;
    hdr->cl = target;
    hdr->dispatcher = target->hdr.dispatcher;
    hdr->refcount = 0;
    if (!alloc) countInstance(target, 1);
    return reinterpret_cast<intptr_t>(mem);
}

// Objects made through an allocator were never counted, so only the others are counted down. A pool
// allocator without a free function releases its objects as a whole.
int64_t rootDelete(void* obj, int64_t p1) {
    KxObjectHeader* hdr = kxHeader(obj);
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    if (!alloc) countInstance(hdr->cl, -1);
    KxStrFree(hdr->name);
    hdr->name = nullptr;
    if (!alloc)
        KxFreeMem(obj);
    else if (alloc->free)
        alloc->free(alloc->userData, obj, uint64_t(hdr->cl->totalSize));
    return 1;
}

int64_t rootCopy(void* obj, int64_t p1) {
    KxObjectHeader* hdr = kxHeader(obj);
    KxClass* cl = hdr->cl;
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    uint64_t size = uint64_t(cl->totalSize);
    void* mem = alloc ? alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc) : KxAllocMem(size, KxMEMF_CLEAR);
    if (!mem) return 0;
    memcpy(mem, obj, size);
    KxObjectHeader* copy = kxHeader(mem);
    copy->clid = cl->hdr.clid;
    copy->refcount = 0;
    copy->name = KxStrDup(hdr->name);
    if (!alloc) countInstance(cl, 1);
    return reinterpret_cast<intptr_t>(mem);
}

int64_t rootRef(void* obj) {
    std::atomic_ref<int32_t>(kxHeader(obj)->refcount).fetch_add(1);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rootUnref(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t old = std::atomic_ref<int32_t>(kxHeader(obj)->refcount).fetch_sub(1);
    if (old >= 2) return reinterpret_cast<intptr_t>(obj);
    KxSendMsgA3(obj, KxRM_DELETE, p1, p2, args);
    return 0;
}

// ---- object attributes ----

int64_t rootSet(void* obj, KxMsgArgs args) {
    KxObjectHeader* hdr = kxHeader(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor) return 0;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxTAG_IGNORE:
        case KxTAG_SKIP:
        case KxRA_SysObject: break;
        case KxRA_Name:
            KxStrFree(hdr->name);
            hdr->name = KxStrDup(reinterpret_cast<const char*>(v));
            break;
        case KxRA_ClassID: hdr->clid = uint32_t(v); break;
        case KxRA_Next: hdr->succ = reinterpret_cast<KxObjectHeader*>(v); break;
        case KxRA_Previous: hdr->pred = reinterpret_cast<KxObjectHeader*>(v); break;
        case KxRA_List:
            if (v) KxAddTail(reinterpret_cast<KxList*>(v), obj);
            break;
        case KxRA_StaticName: hdr->name = reinterpret_cast<char*>(v); break;
        case KxRA_RefCount:
            KxErrPos("kxroot", 296);
            Kx_Error("Cannot set refcount");
            break;
        case KxRA_Dispatcher: hdr->dispatcher = reinterpret_cast<KxDispatcher>(v); break;
        default:
            kxReportUndefined(obj, 3, item->tag);
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t rootGet(void* obj, KxMsgArgs args) {
    KxObjectHeader* hdr = kxHeader(obj);
    KxClass* cl = hdr->cl;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor) return 0;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxTAG_IGNORE:
        case KxTAG_SKIP: break;
        case KxRA_Error: store<int32_t>(a, 0); break;
        case KxRA_Name:
        case KxRA_StaticName: store<char*>(a, hdr->name); break;
        case KxRA_ClassID: store<int32_t>(a, int32_t(cl->hdr.clid)); break;
        case KxRA_Class: store<KxClass*>(a, cl); break;
        case KxRA_InstanceSize: store<int32_t>(a, cl->totalSize); break;
        case KxRA_Next: store<void*>(a, hdr->succ && hdr->succ->succ ? hdr->succ : nullptr); break;
        case KxRA_Previous: store<void*>(a, hdr->pred && hdr->pred->pred ? hdr->pred : nullptr); break;
        case KxRA_Self: store<void*>(a, obj); break;
        case KxRA_Version: store<int32_t>(a, cl->version); break;
        case KxRA_RefCount: store<int32_t>(a, hdr->refcount); break;
        case KxRA_Dispatcher: store<KxDispatcher>(a, hdr->dispatcher); break;
        case KxRA_Icon: store<void*>(a, nullptr); break;
        default:
            kxReportUndefined(obj, 3, item->tag);
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- class attributes ----

int64_t rootSetClassAttr(void* obj, KxMsgArgs args) {
    auto* cl = static_cast<KxClass*>(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor) return 0;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxTAG_IGNORE:
        case KxTAG_SKIP:
        case KxRCA_Generation: break;
        case KxRCA_Dispatcher: cl->hdr.dispatcher = reinterpret_cast<KxDispatcher>(v); break;
        case KxRCA_Name: cl->hdr.name = reinterpret_cast<char*>(v); break;
        case KxRCA_Private503: cl->attr503 = reinterpret_cast<void*>(v); break;
        case KxRCA_InstanceSize: cl->ownSize = int32_t(v); break;
        case KxRCA_ClassID: cl->hdr.clid = uint32_t(v); break;
        case KxRCA_Private506: cl->attr506 = reinterpret_cast<void*>(v); break;
        case KxRCA_Version: cl->version = int32_t(v); break;
        case KxRCA_Locale: cl->locale = reinterpret_cast<KxStringEntry*>(v); break;
        case KxRCA_Settings: cl->settings = reinterpret_cast<KxClassSetting*>(v); break;
        case KxRCA_DisplayName: cl->displayName = reinterpret_cast<const char*>(v); break;
        case KxRCA_Vendor: cl->vendor = reinterpret_cast<const char*>(v); break;
        case KxRCA_Catalog: cl->catalog = reinterpret_cast<const char*>(v); break;
        case KxRCA_NameServiceClass: kxNameService.clid = int32_t(v); break;
        case KxRCA_NameServiceMethod: kxNameService.method = int32_t(v); break;
        case KxRCA_ReportMissingClasses: kxNameService.reportMissingClasses = int32_t(v); break;
        default:
            kxReportUndefined(obj, 3, item->tag);
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t rootGetClassAttr(void* obj, KxMsgArgs args) {
    auto* cl = static_cast<KxClass*>(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor) return 0;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxTAG_IGNORE:
        case KxTAG_SKIP: break;
        case KxRCA_InstanceCount: store<int32_t>(a, std::atomic_ref<int32_t>(cl->instances).load()); break;
        case KxRCA_Dispatcher: store<KxDispatcher>(a, cl->hdr.dispatcher); break;
        case KxRCA_Name: store<char*>(a, cl->hdr.name); break;
        case KxRCA_Private503: store<void*>(a, cl->attr503); break;
        case KxRCA_InstanceSize: store<int32_t>(a, cl->totalSize); break;
        case KxRCA_ClassID: store<int32_t>(a, int32_t(cl->hdr.clid)); break;
        case KxRCA_Private506: store<void*>(a, cl->attr506); break;
        case KxRCA_Version: store<int32_t>(a, cl->version); break;
        case KxRCA_TotalInstanceCount:
            store<int32_t>(a, std::atomic_ref<int32_t>(cl->totalInstances).load());
            break;
        case KxRCA_Settings: store<KxClassSetting*>(a, cl->settings); break;
        case KxRCA_DisplayName: store<const char*>(a, cl->displayName); break;
        case KxRCA_Vendor: store<const char*>(a, cl->vendor); break;
        case KxRCA_Catalog: store<const char*>(a, cl->catalog); break;
        case KxRCA_SuperClassID: store<int32_t>(a, cl->super ? int32_t(cl->super->hdr.clid) : -1); break;
        case KxRCA_NameServiceClass: store<int32_t>(a, kxNameService.clid); break;
        case KxRCA_NameServiceMethod: store<int32_t>(a, kxNameService.method); break;
        default:
            kxReportUndefined(obj, 3, item->tag);
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- enumeration ----

int64_t rootOOEnum(void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* target = reinterpret_cast<void*>(KxTagVal(tags, KxRA_TargetObject, 0));
    auto method = uint32_t(KxTagVal(tags, KxRA_TargetMethod, 0));
    if (!target) return KxSendMsgA3(obj, method, 0, 0, args);
    KxTagItem list[] = {{KxRA_SenderObject, 0, reinterpret_cast<intptr_t>(obj)},
                        {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(target, method, 0, 0, list);
}

int64_t rootListEnum(KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* list = reinterpret_cast<KxList*>(KxTagVal(tags, KxRA_List, 0));
    auto* target = reinterpret_cast<void*>(KxTagVal(tags, KxRA_TargetObject, 0));
    auto method = uint32_t(KxTagVal(tags, KxRA_TargetMethod, 0));
    if (!list) return 1;
    for (KxNode* node = list->head; node->succ;) {
        KxNode* next = node->succ; // the callee may unlink the node
        int64_t r;
        if (target) {
            KxTagItem l[] = {{KxRA_SenderObject, 0, reinterpret_cast<intptr_t>(node)},
                             {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)},
                             {KxTAG_END, 0, 0}};
            r = KxSendMsgA3(target, method, 0, 0, l);
        } else {
            r = KxSendMsgA3(node, method, 0, 0, args);
        }
        if (r == 0) return 0;
        node = next;
    }
    return 1;
}

int64_t rootNodeEnum(KxMsgArgs args) {
    auto* rec = static_cast<KxNodeEnumArgs*>(args);
    if (!rec || !rec->fn || !rec->list) return 1;
    for (KxNode* node = rec->list->head; node->succ;) {
        KxNode* next = node->succ;
        if (rec->fn(node, args) == 0) return 0;
        node = next;
    }
    return 1;
}

int64_t rootEnumSubclasses(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* cl = static_cast<KxClass*>(obj);
    for (KxNode* sub = cl->subclasses.head; sub->succ; sub = sub->succ) {
        int64_t r = KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(cl),
                                reinterpret_cast<intptr_t>(sub), args);
        if (r != 1) return r;
    }
    return 1;
}

// ---- descriptors ----

const KxTagDescr* findInTable(const KxTagDescr* table, uint32_t tag, int32_t index, bool byIndex) {
    for (const KxTagDescr* d = table; d && d->name; d++)
        if (d->tag == tag && (!byIndex || d->index == index)) return d;
    return nullptr;
}

int64_t rootMakeTagList(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) return 1;
    auto* node = static_cast<KxDescrNode*>(KxAllocMem(sizeof(KxDescrNode), KxMEMF_CLEAR));
    if (!node) return 1;
    node->table = rootDescr;
    KxAddTail(list, node);
    return 1;
}

int64_t rootFreeTagList(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list) KxFreeMem(KxRemHead(list));
    return 1;
}

// Builds the object's descriptor list, searches it and frees it again.
int64_t searchDescriptors(void* obj, KxList* given, uint32_t tag, int32_t index, bool byIndex,
                          KxMsgArgs out) {
    KxList own;
    KxList* list = given;
    if (!list) {
        KxNewList(&own);
        KxSendMsgA3(obj, KxRM_MAKETAGLIST, 0, 0, &own);
        list = &own;
    }
    const KxTagDescr* found = nullptr;
    for (KxNode* n = list->head; n->succ && !found; n = n->succ)
        found = findInTable(reinterpret_cast<KxDescrNode*>(n)->table, tag, index, byIndex);
    if (found && out) *static_cast<KxTagDescr*>(out) = *found;
    if (list == &own) {
        KxSendMsgA3(obj, KxRM_FREETAGLIST, 0, 0, &own);
        while (void* rest = KxRemHead(&own)) // a class that added a node without freeing it
            KxFreeMem(rest);
    }
    return found ? 1 : 0;
}

int64_t rootNameForTag(int64_t p1, KxMsgArgs args) {
    const KxTagDescr* d = findInTable(rootDescr, uint32_t(p1), 0, false);
    if (!d || !args) return 0;
    strcpy(static_cast<char*>(args), d->name);
    return reinterpret_cast<intptr_t>(args);
}

int64_t rootFindTagDescrByName(int64_t p1, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    if (!name) return 0;
    for (const KxTagDescr* d = rootDescr; d->name; d++) {
        if (strcmp(d->name, name) != 0) continue;
        if (args) {
            *static_cast<KxTagDescr*>(args) = *d;
            static_cast<KxTagDescr*>(args)->name = nullptr;
        }
        return 1;
    }
    return 0;
}

// ---- class methods ----

int64_t rootGetStr(void* obj, KxMsgArgs args) {
    auto* cl = static_cast<KxClass*>(obj);
    auto index = int32_t(reinterpret_cast<intptr_t>(args));
    if (!cl->locale || index < 0) {
        KxErrPos("kxroot", 1857);
        Kx_Error("String %d not found", index);
        return 0;
    }
    return reinterpret_cast<intptr_t>(cl->locale[index].text);
}

int64_t rootClassFree(void* obj) {
    if (obj == rootClass) {
        KxAppCloseLocale(kxCurrentApp, rootStrings, RootTextCount);
        rootClass = nullptr;
    }
    return 1;
}

int64_t rootUnregisteredName(KxMsgArgs args) {
    const char* name = kxServiceName(int64_t(reinterpret_cast<intptr_t>(args)), 1);
    return reinterpret_cast<intptr_t>(name ? name : "?");
}

int64_t rootIsOfKind(void* obj, KxMsgArgs args) {
    auto clid = uint32_t(reinterpret_cast<uintptr_t>(args));
    int64_t depth = 1;
    for (KxClass* c = kxHeader(obj)->cl; c; c = c->super, depth++)
        if (c->hdr.clid == clid) return depth;
    return 0;
}

int64_t rootIsYourTag(void* obj, KxMsgArgs args) {
    int64_t id = reinterpret_cast<intptr_t>(args);
    int64_t base = int64_t(kxHeader(obj)->clid) * 1000;
    return id > base && id < base + 1000 ? 1 : 0;
}

int64_t rootReadHook(void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxReadHook>(KxTagVal(tags, KxRA_ReadHook, 0));
    if (hook)
        hook(obj, reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)),
             reinterpret_cast<void*>(KxTagVal(tags, KxRA_ReadHookData, 0)));
    return 1;
}

int64_t rootUndefinedAttr(void* obj, int64_t id) {
    kxReportUndefined(obj, 3, id);
    return id;
}

int64_t rootUndefinedMethod(void* obj, uint32_t method) {
    kxReportUndefined(obj, 2, method);
    return 0;
}

int64_t rootDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rootCreate(obj, p1, args);
    case KxRM_DELETE: return rootDelete(obj, p1);
    case KxRM_SETCLATTR: return rootSetClassAttr(obj, args);
    case KxRM_GETCLATTR: return rootGetClassAttr(obj, args);
    case KxRM_SET: return rootSet(obj, args);
    case KxRM_GET: return rootGet(obj, args);
    case KxRM_READ: return rootReadHook(obj, args);
    case KxRM_WRITE: return kxRootWriteRecord(obj, args);
    case KxRM_REF: return rootRef(obj);
    case KxRM_UNREF: return rootUnref(obj, p1, p2, args);
    case KxRM_ADDHEAD: KxAddHead(static_cast<KxList*>(args), obj); return 1;
    case KxRM_ADDTAIL: KxAddTail(static_cast<KxList*>(args), obj); return 1;
    case KxRM_REMOVE: KxRemove(obj); return reinterpret_cast<intptr_t>(obj);
    case KxRM_OOENUM: return rootOOEnum(obj, args);
    case KxRM_MAKETAGLIST: return rootMakeTagList(args);
    case KxRM_FREETAGLIST: return rootFreeTagList(args);
    case KxRM_NAMEFORTAG: return rootNameForTag(p1, args);
    case KxRM_TRANSFORM: return 1;
    case KxRM_COPY: return rootCopy(obj, p1);
    case KxRM_ASSIGN: return 1;
    case KxRCM_LOADOBJECT: return kxRootLoadObject(p1, p2, args);
    case KxRCM_LISTENUM: return rootListEnum(args);
    case KxRCM_NODEENUM: return rootNodeEnum(args);
    case KxRCM_CLASSFREE: return rootClassFree(obj);
    case KxRCM_GETSTR: return rootGetStr(obj, args);
    case KxRCM_ENUMSUBCLASSES: return rootEnumSubclasses(obj, p1, p2, args);
    case KxRCM_FREECACHE: return 1;
    case KxRM_SETINDEXED: return rootUndefinedAttr(obj, p1);
    case KxRM_GETINDEXED: return rootUndefinedAttr(obj, p1);
    case KxRM_ISOFKIND: return rootIsOfKind(obj, args);
    case KxRM_ISYOURTAG: return rootIsYourTag(obj, args);
    case KxRM_INSERT: KxInsert(static_cast<KxList*>(args), obj, reinterpret_cast<void*>(p2)); return 1;
    case KxRM_FINDTAGDESCR:
        return searchDescriptors(obj, reinterpret_cast<KxList*>(p2), uint32_t(p1), 0, false, args);
    case KxRM_FINDTAGDESCRBYNAME: return rootFindTagDescrByName(p1, args);
    case KxRM_GETPUBATTR: return kxRootGetPubAttr(obj, p1, p2, args);
    case KxRM_SETPUBATTR: return kxRootSetPubAttr(obj, p1, p2, args);
    case KxRM_FINDINDEXEDTAGDESCR: return searchDescriptors(obj, nullptr, uint32_t(p1), int32_t(p2), true, args);
    case KxRM_NAMEFORINDEXEDTAG: return 0;
    case KxRCM_GETUNREGISTEREDCLASSNAME: return rootUnregisteredName(args);
    default: return rootUndefinedMethod(obj, method);
    }
}
} // namespace

const char* kxServiceName(int64_t id, int32_t kind) {
    if (!kxNameService.method || kxNameService.clid < 0) return nullptr;
    if (!KxClassFind(uint32_t(kxNameService.clid))) return nullptr;
    return reinterpret_cast<const char*>(KxSendClassMsgA3(uint32_t(kxNameService.clid),
                                                          uint32_t(kxNameService.method), id, kind, KxArgWord(id)));
}

void kxReportUndefined(void* obj, int32_t kind, int64_t id) {
    const char* text = rootStrings[kind == 2 ? UndefinedMethod : UndefinedAttribute].text;
    auto clid = int32_t(kxHeader(obj)->clid);
    bool service = kxNameService.method && kxNameService.clid >= 0 && KxClassFind(uint32_t(kxNameService.clid));
    if (!service) {
        KxErrPos("kxroot", 97);
        Kx_Error("%s %d:%d", text, clid, int32_t(id));
        return;
    }
    const char* className = kxServiceName(clid, 1);
    const char* idName = kxServiceName(id, kind);
    if (className && idName) {
        KxErrPos("kxroot", 88);
        Kx_Error("%s %s:%s", text, className, idName);
    } else if (className) {
        KxErrPos("kxroot", 90);
        Kx_Error("%s %s:%d", text, className, int32_t(id));
    } else if (idName) {
        KxErrPos("kxroot", 92);
        Kx_Error("%s %d:%s", text, clid, idName);
    } else {
        KxErrPos("kxroot", 94);
        Kx_Error("%s %d:%d", text, clid, int32_t(id));
    }
}

KX_API int32_t KxRegisterRootClass(KxApp* app) {
    if (rootClass && KxClassFind(KxCLID_ROOT) == rootClass) return 1;
    KxAppOpenLocale(app, "kxcommon", "kxroot", rootStrings, RootTextCount);
    KxClass* cl = KxClassCreate(-1, KxCLID_ROOT, rootDispatcher, int32_t(sizeof(KxObjectHeader)),
                                KxRCA_Locale, rootStrings, KxRCA_DisplayName, rootStrings[ClassDescription].text,
                                KxRCA_Name, "kxroot", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    rootClass = cl;
    return 1;
}
