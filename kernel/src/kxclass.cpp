// Class table: registration, lookup, class attributes and extension methods.
#include <cstdio>
#include <cstring>

#include "kxclasstable.h"

namespace {
constexpr uint32_t initialTableSize = 5000;

KxClass** table = nullptr;
uint32_t tableSize = initialTableSize;
uint32_t highestId = 0;
uint32_t classesCreated = 0;
KxList rootClasses = {reinterpret_cast<KxNode*>(&rootClasses.tail), nullptr,
                      reinterpret_cast<KxNode*>(&rootClasses)};

bool growTable(uint32_t clid) {
    if (table && clid < tableSize) return true;
    uint32_t newSize = table ? clid + 100 : (clid < initialTableSize ? initialTableSize : clid + 100);
    uint64_t oldBytes = table ? uint64_t(tableSize) * sizeof(KxClass*) : 0;
    auto* grown = static_cast<KxClass**>(
        KxReAllocMem(table, oldBytes, uint64_t(newSize) * sizeof(KxClass*), KxMEMF_CLEAR));
    if (!grown) return false;
    if (!table) memset(grown, 0, uint64_t(newSize) * sizeof(KxClass*));
    table = grown;
    tableSize = newSize;
    return true;
}

// Dispatcher of a class created without one: everything goes to the superclass unchanged.
int64_t forwarder(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!cl->super || !cl->superDispatcher) return 0;
    return cl->superDispatcher(cl->super, obj, method, p1, p2, args);
}

const char* unregisteredName(uint32_t clid) {
    auto* name = reinterpret_cast<const char*>(KxSendClassMsgA3(
        KxCLID_ROOT, KxRCM_GETUNREGISTEREDCLASSNAME, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(clid))));
    return name ? name : "?";
}

void reportNotInstalled(const char* file, int32_t line, uint32_t clid) {
    KxErrPos(file, line);
    Kx_Error("%s: %d (%s)", KxAppStr(KxSTR_ClassNotInstalled), int32_t(clid), unregisteredName(clid));
}

void saveClass(KxClass* cl) {
    for (auto* sub = reinterpret_cast<KxClass*>(cl->subclasses.head); sub->hdr.succ;
         sub = reinterpret_cast<KxClass*>(sub->hdr.succ))
        saveClass(sub);
    KxClassWrite(cl);
    KxSendMsgA3(cl, KxRCM_FREECACHE, 0, 0, nullptr);
}

void freeClass(KxClass* cl) {
    while (auto* sub = static_cast<KxClass*>(KxRemHead(&cl->subclasses)))
        freeClass(sub);
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    KxSendMsgA3(cl, KxRCM_CLASSFREE, 0, 0, none);
    while (auto* ext = static_cast<KxExtensionNode*>(KxRemHead(&cl->extensions))) {
        KxStrFree(ext->node.name);
        KxFreeMem(ext);
    }
    KxFreeMem(cl);
}
} // namespace

KX_API KxClass* KxClassCreateA(int32_t superId, uint32_t clid, KxDispatcher dispatcher, int32_t ownSize,
                               KxTagItem* tags) {
    if (!growTable(clid)) return nullptr;
    if (table[clid]) return table[clid];

    int32_t generation = 0;
    if (tags && KxTagGetS(tags, KxRCA_Generation, &generation, 4) && generation != 0 && generation % 2 == 0) {
        KxErrPos("kxoops", 361);
        Kx_Error("%s: S:%d,C:%d,G:%d.%d", KxAppStr(KxSTR_ConflictingClassId), superId, int32_t(clid),
                 generation + 1, 0);
        return nullptr;
    }

    auto* cl = static_cast<KxClass*>(KxAllocMem(sizeof(KxClass), KxMEMF_CLEAR));
    if (!cl) return nullptr;

    KxClass* super = nullptr;
    if (superId != -1) {
        super = superId >= 0 ? KxClassFind(uint32_t(superId)) : nullptr;
        if (!super) {
            KxFreeMem(cl);
            reportNotInstalled("kxoops", 368, uint32_t(superId));
            return nullptr;
        }
    }

    cl->ownSize = ownSize;
    cl->hdr.dispatcher = dispatcher ? dispatcher : forwarder;
    cl->hdr.clid = clid;
    cl->hdr.cl = cl;
    KxNewList(&cl->subclasses);
    KxNewList(&cl->extensions);
    cl->super = super;
    cl->dataOffset = super ? super->totalSize : 0;
    // Multiples of 8, so that the pointers and doubles of every subclass's instance data stay aligned.
    cl->totalSize = cl->dataOffset + ((ownSize + 7) & ~7);
    cl->superDispatcher = super ? super->hdr.dispatcher : nullptr;

    table[clid] = cl;
    if (clid > highestId) highestId = clid;
    classesCreated++;

    if (tags) cl->hdr.dispatcher(cl, cl, KxRM_SETCLATTR, 0, 0, tags);
    if (!cl->hdr.name) cl->hdr.name = const_cast<char*>("private");

    KxAddHead(super ? &super->subclasses : &rootClasses, cl);
    KxClassRead(cl);
    return cl;
}

KX_API KxClass* KxClassFind(uint32_t clid) {
    if (clid > tableSize) {
        KxErrPos("kxoops", 145);
        Kx_Error("PANIC: %d\n", int32_t(clid));
        fflush(stdout);
    }
    if (classesCreated == 0 || !table || clid >= tableSize) return nullptr;
    return table[clid];
}

KX_API KxClass* KxClassFindByName(const char* name) {
    if (!name || !table) return nullptr;
    for (uint32_t i = 0; i <= highestId && i < tableSize; i++)
        if (table[i] && table[i]->hdr.name && strcmp(table[i]->hdr.name, name) == 0) return table[i];
    return nullptr;
}

KX_API int32_t KxMakeClassName(char* out, uint32_t clid) {
    KxClass* cl = KxClassFind(clid);
    if (!cl) return 0;
    KxClass* chain[256];
    int n = 0;
    for (KxClass* c = cl; c && n < 256; c = c->super)
        chain[n++] = c;
    char* p = out;
    while (n-- > 0) {
        const char* name = chain[n]->hdr.name ? chain[n]->hdr.name : "";
        *p++ = '/';
        size_t len = strlen(name);
        memcpy(p, name, len);
        p += len;
    }
    *p = 0;
    return 1;
}

KX_API int32_t KxClassIdIsOfKind(uint32_t clid, uint32_t ancestorId) {
    for (KxClass* c = KxClassFind(clid); c; c = c->super)
        if (c->hdr.clid == ancestorId) return 1;
    return 0;
}

KX_API int32_t KxSetClassAttrsA(uint32_t clid, KxTagItem* tags) {
    KxClass* cl = KxClassFind(clid);
    if (!cl) return 0;
    return cl->hdr.dispatcher(cl, cl, KxRM_SETCLATTR, 0, 0, tags) != 0 ? 1 : 0;
}

KX_API int32_t KxGetClassAttrsA(uint32_t clid, KxTagItem* tags) {
    KxClass* cl = KxClassFind(clid);
    if (!cl) return 0;
    return cl->hdr.dispatcher(cl, cl, KxRM_GETCLATTR, 0, 0, tags) != 0 ? 1 : 0;
}

KX_API int32_t KxClassAddExtensionMethod(uint32_t clid, const char* name, KxExtensionMethod fn) {
    if (!name || !fn) return 0;
    KxClass* cl = KxClassFind(clid);
    if (!cl) {
        reportNotInstalled("kxoops", 502, clid);
        return 0;
    }
    auto* ext = static_cast<KxExtensionNode*>(KxAllocMem(sizeof(KxExtensionNode), KxMEMF_CLEAR));
    if (!ext) return 0;
    ext->node.name = KxStrDup(name);
    ext->fn = fn;
    if (!ext->node.name) {
        KxFreeMem(ext);
        return 0;
    }
    KxAddTail(&cl->extensions, ext);
    return 1;
}

KX_API int64_t KxSendEMsgA3(void* obj, const char* name, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!name || !obj) return 0;
    uint32_t clid = static_cast<KxObjectHeader*>(obj)->clid;
    KxClass* cl = KxClassFind(clid);
    if (!cl) {
        reportNotInstalled("kxoops", 619, clid);
        return 0;
    }
    for (KxClass* c = cl; c; c = c->super) {
        auto* ext = static_cast<KxExtensionNode*>(KxFindName(&c->extensions, name));
        if (ext) return ext->fn(obj, p1, p2, args);
    }
    KxErrPos("kxoops", 630);
    Kx_Error("Extension method %s not installed for class %d", name, int32_t(clid));
    return 0;
}

void kxClassesFree() {
    for (auto* cl = reinterpret_cast<KxClass*>(rootClasses.head); cl->hdr.succ;
         cl = reinterpret_cast<KxClass*>(cl->hdr.succ))
        saveClass(cl);
    while (auto* cl = static_cast<KxClass*>(KxRemHead(&rootClasses)))
        freeClass(cl);
    KxFreeMem(table);
    table = nullptr;
    tableSize = initialTableSize;
    highestId = 0;
    classesCreated = 0;
}
