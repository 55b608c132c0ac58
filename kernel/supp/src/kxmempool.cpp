// kxmpool: a pool of equal-sized memory blocks that keeps a bounded number of freed blocks for reuse.
#include "kx/kxsys.h"
#include "kxsuppint.h"

namespace {
KxClass* mpoolClass = nullptr;
KxApp* mpoolApp = nullptr; // argument of the first registration

inline KxMPoolData* poolData(KxClass* cl, void* obj) {
    return static_cast<KxMPoolData*>(KxInstData(cl ? cl : mpoolClass, obj));
}
inline char* blockStart(void* element) {
    return static_cast<char*>(element) - kMPoolHeader;
}

void freeAllBlocks(KxMPoolData* d) {
    while (void* block = KxRemHead(&d->freeList))
        KxFreeMem(block);
    while (void* block = KxRemHead(&d->usedList))
        KxFreeMem(block);
    d->blockCount = 0;
}

// Behind KxMPM_ALLOC and handed out as KxMPA_AllocFunc.
void* mpoolAlloc(KxClass* cl, void* obj) {
    if (!obj) return nullptr;
    KxMPoolData* d = poolData(cl, obj);
    KxForbid();
    auto* block = static_cast<KxNode*>(KxRemHead(&d->freeList));
    if (!block) {
        uint64_t bytes = uint64_t(d->size < 0 ? 0 : d->size) + kMPoolHeader;
        block = static_cast<KxNode*>(KxAllocMem(bytes, 0));
        if (!block) {
            KxPermit();
            return nullptr;
        }
        d->blockCount++;
    }
    KxAddHead(&d->usedList, block);
    KxPermit();
    return reinterpret_cast<char*>(block) + kMPoolHeader;
}

// Behind KxMPM_FREE and handed out as KxMPA_FreeFunc.
int64_t mpoolFree(KxClass* cl, void* obj, void* element) {
    if (!obj || !element) return 0;
    KxMPoolData* d = poolData(cl, obj);
    char* block = blockStart(element);
    KxForbid();
    KxRemove(block);
    if (d->blockCount > d->limit) {
        KxFreeMem(block);
        d->blockCount--;
    } else {
        KxAddHead(&d->freeList, block);
    }
    KxPermit();
    return 0;
}

int64_t mpoolCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxMPoolData* d = poolData(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    d->size = int32_t(KxTagVal(tags, KxMPA_Size, 0));
    d->limit = int32_t(KxTagVal(tags, KxMPA_Limit, 0));
    d->blockCount = 0;
    KxNewList(&d->freeList);
    KxNewList(&d->usedList);
    return reinterpret_cast<intptr_t>(created);
}

int64_t mpoolDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    freeAllBlocks(poolData(cl, obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// A byte-wise copy would share the blocks and the list links: the copy starts empty.
int64_t mpoolCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxMPoolData* d = poolData(cl, copy);
    d->blockCount = 0;
    KxNewList(&d->freeList);
    KxNewList(&d->usedList);
    return reinterpret_cast<intptr_t>(copy);
}

// Size and limit are fixed at creation; other tags go to the root one at a time.
int64_t mpoolSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxMPoolData* d = poolData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = item->tag == KxMPA_Limit || item->tag == KxMPA_Size;
        if (own && method == KxRM_SET) {
            KxErrPos("kxmpool", 119);
            Kx_Error("Sorry, Create only");
            result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (method == KxRM_GET && (own || item->tag == KxMPA_AllocFunc || item->tag == KxMPA_FreeFunc)) {
            void* address = reinterpret_cast<void*>(item->value);
            if (!address) continue;
            switch (item->tag) {
            case KxMPA_Limit: *static_cast<int32_t*>(address) = d->limit; break;
            case KxMPA_Size: *static_cast<int32_t*>(address) = d->size; break;
            case KxMPA_AllocFunc: *static_cast<KxMPoolAllocFunc*>(address) = mpoolAlloc; break;
            case KxMPA_FreeFunc: *static_cast<KxMPoolFreeFunc*>(address) = mpoolFree; break;
            }
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mpoolDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpoolCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return mpoolDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mpoolSetGet(cl, obj, method, args);
    case KxRM_GET: return mpoolSetGet(cl, obj, method, args);
    case KxRM_COPY: return mpoolCopy(cl, obj, p1, p2, args);
    case KxMPM_ALLOC: return reinterpret_cast<intptr_t>(mpoolAlloc(cl, obj));
    case KxMPM_FREE: return mpoolFree(cl, obj, reinterpret_cast<void*>(KxArgSlot0(args)));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPoolClass(KxApp* app) {
    if (mpoolClass && KxClassFind(KxCLID_MPOOL) == mpoolClass) return 1;
    if (!mpoolApp) mpoolApp = app;
    if (!KxRegisterRootClass(mpoolApp)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_MPOOL, mpoolDispatcher, int32_t(sizeof(KxMPoolData)),
                                KxRCA_Name, "kxmpool", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxsupp",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    mpoolClass = cl;
    return 1;
}
