// kxrememb: a remember allocator that carves zero-filled blocks from large chunks and frees them all at once.
#include "kxsuppint.h"

namespace {
constexpr uint64_t kChunkHeader = 8;  // link to the previously newest chunk
constexpr uint64_t kLargeHeader = 16; // link, then the requested size
constexpr uint64_t kLargestRequest = uint64_t(1) << 62;

KxClass* rememberClass = nullptr;
KxApp* rememberApp = nullptr; // argument of the first registration

inline KxRememberData* rememberData(KxClass* cl, void* obj) {
    return static_cast<KxRememberData*>(KxInstData(cl, obj));
}
// Rounded to 8 so that every block can hold pointers and doubles.
inline uint64_t roundUp(uint64_t n) {
    return (n + 7) & ~uint64_t(7);
}

void* allocLarge(KxRememberData* d, uint64_t n, int32_t flags) {
    if (n > kLargestRequest) return nullptr;
    auto* block = static_cast<char*>(KxAllocSilent(n + kLargeHeader, flags | KxMEMF_CLEAR));
    if (!block) return nullptr;
    *reinterpret_cast<void**>(block) = d->large;
    *reinterpret_cast<int32_t*>(block + 8) = int32_t(n);
    d->large = block;
    return block + kLargeHeader;
}

// The allocation of KxREMM_ALLOC and of the allocator the object hands out.
void* rememberAlloc(KxRememberData* d, uint64_t n, int32_t flags) {
    d->total = int32_t(uint32_t(d->total) + uint32_t(n));
    if (n >= uint64_t(int64_t(d->limit))) return allocLarge(d, n, flags);
    int64_t step = int64_t(roundUp(n)) + 8;
    // A request that would not fit even an empty chunk gets a block of its own.
    if (step > d->size) return allocLarge(d, n, flags);
    if (!d->chunks || d->fill + step > d->size || d->fill + step > d->chunkCapacity) {
        uint64_t capacity = roundUp(uint64_t(d->size));
        auto* chunk = static_cast<char*>(KxAllocSilent(kChunkHeader + capacity, flags | KxMEMF_CLEAR));
        if (!chunk) return nullptr;
        *reinterpret_cast<void**>(chunk) = d->chunks;
        d->chunks = chunk;
        d->chunkCapacity = int32_t(capacity > uint64_t(INT32_MAX) ? INT32_MAX : capacity);
        d->fill = 0;
    }
    char* block = static_cast<char*>(d->chunks) + kChunkHeader + d->fill;
    d->fill += int32_t(step);
    return block;
}

void* allocatorAlloc(void* key, uint64_t size, int32_t flags, KxAllocator* self) {
    if (!key) return nullptr;
    return rememberAlloc(static_cast<KxRememberData*>(key), size, flags);
}

void allocatorFree(void* key, void* mem, uint64_t size) {
    KxErrPos("kxrememb", 90);
    Kx_Error("free not supported");
}

void freeList(void* head) {
    while (head) {
        void* next = *static_cast<void**>(head);
        KxFreeMem(head);
        head = next;
    }
}

int64_t rememAlloc(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    return reinterpret_cast<intptr_t>(
        rememberAlloc(rememberData(cl, obj), uint64_t(uint32_t(p1)), int32_t(KxArgSlot0(args))));
}

int64_t rememFree(KxClass* cl, void* obj) {
    KxRememberData* d = rememberData(cl, obj);
    freeList(d->chunks);
    freeList(d->large);
    d->chunks = nullptr;
    d->large = nullptr;
    d->chunkCapacity = 0;
    d->fill = d->size;
    d->total = 0;
    return 0;
}

// Tags Size, Limit and Total are applied; then no chunk has room yet.
int64_t rememCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxRememberData* d = rememberData(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    d->size = int32_t(KxTagVal(tags, KxREMA_Size, 0));
    d->limit = int32_t(KxTagVal(tags, KxREMA_Limit, 0));
    d->total = int32_t(KxTagVal(tags, KxREMA_Total, 0));
    d->fill = d->size;
    return reinterpret_cast<intptr_t>(created);
}

int64_t rememDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSendMsgA3(obj, KxREMM_FREE, 0, 0, nullptr);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// A byte-wise copy would share the chunks: the copy starts empty.
int64_t rememCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxRememberData* d = rememberData(cl, copy);
    d->chunks = nullptr;
    d->large = nullptr;
    d->chunkCapacity = 0;
    d->fill = d->size;
    d->total = 0;
    return reinterpret_cast<intptr_t>(copy);
}

bool setOwn(KxRememberData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxREMA_Size: d->size = int32_t(item->value); return true;
    case KxREMA_Limit: d->limit = int32_t(item->value); return true;
    case KxREMA_Total: d->total = int32_t(item->value); return true;
    default: return false;
    }
}

bool getOwn(KxRememberData* d, const KxTagItem* item) {
    void* a = reinterpret_cast<void*>(item->value);
    switch (item->tag) {
    case KxREMA_Avail:
        if (a) *static_cast<int32_t*>(a) = d->fill;
        return true;
    case KxREMA_Size:
        if (a) *static_cast<int32_t*>(a) = d->size;
        return true;
    case KxREMA_Limit:
        if (a) *static_cast<int32_t*>(a) = d->limit;
        return true;
    case KxREMA_Total:
        if (a) *static_cast<int32_t*>(a) = d->total;
        return true;
    case KxREMA_TotalUsed:
        if (a) *static_cast<int64_t*>(a) = d->totalUsed;
        return true;
    case KxREMA_MemKey:
        if (a) *static_cast<void**>(a) = d;
        return true;
    case KxREMA_Allocator:
        if (a) *static_cast<KxAllocator*>(a) = KxAllocator{allocatorAlloc, allocatorFree, d};
        return true;
    default: return false;
    }
}

// Own tags are handled here; each other tag goes to the root alone.
int64_t rememSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxRememberData* d = rememberData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? setOwn(d, item) : getOwn(d, item);
        if (own) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rememberDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rememCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rememDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rememSetGet(cl, obj, method, args);
    case KxRM_GET: return rememSetGet(cl, obj, method, args);
    case KxRM_COPY: return rememCopy(cl, obj, p1, p2, args);
    case KxREMM_ALLOC: return rememAlloc(cl, obj, p1, args);
    case KxREMM_FREE: return rememFree(cl, obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRememberClass(KxApp* app) {
    if (rememberClass && KxClassFind(KxCLID_REMEMBER) == rememberClass) return 1;
    if (!rememberApp) rememberApp = app;
    if (!KxRegisterRootClass(rememberApp)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ROOT, KxCLID_REMEMBER, rememberDispatcher, int32_t(sizeof(KxRememberData)),
                      KxRCA_Name, "kxrememb", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxsupp",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    rememberClass = cl;
    return 1;
}
