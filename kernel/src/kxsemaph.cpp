// kxsemaph: shared/exclusive semaphore with per-thread nesting and priority-ordered waiters.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>

#include <kxthreads/kxthreads.h>

#include "kx/kxoops.h"
#include "kx/kxtask.h"

namespace {
constexpr int32_t kTableSize = 110;
constexpr int32_t kDefaultDeadLockMs = 3000000; // 50 minutes
constexpr int32_t kShared = 0;
constexpr int32_t kExclusive = 1;

struct Holder {
    KxNode node;
    int32_t threadId;
    int32_t mode;
    int32_t count;
};

struct Waiter {
    KxNode node;
    int32_t priority;
    int32_t threadId;
    int32_t mode;
    kxthreads::Event* event;
};

struct ThreadEntry {
    int32_t threadId; // -1: free
    Holder* holder;   // null while the thread holds nothing
};

struct SemData {
    kxthreads::Mutex* lock;
    KxList holders;
    KxList waiters; // highest priority first, arrival order among equals
    KxList freeWaiters;
    KxList freeHolders;
    int32_t tableCount;
    ThreadEntry table[kTableSize];
    KxNode* listNode; // this semaphore's node in the process-wide list
};
static_assert(std::is_trivially_copyable_v<SemData>, "instance data is copied byte-wise");

// A node of the process-wide list of semaphores.
struct SemListNode {
    KxNode node;
    SemData* data;
};

KxClass* semClass = nullptr;
std::atomic<int32_t> deadLockMs{kDefaultDeadLockMs};

// The process-wide list and its lock live as long as the process: threads may end after the class.
kxthreads::Mutex& semListLock() {
    static kxthreads::Mutex* lock = new kxthreads::Mutex;
    return *lock;
}
KxList semList = {reinterpret_cast<KxNode*>(&semList.tail), nullptr, reinterpret_cast<KxNode*>(&semList)};

inline int32_t currentThread() {
    return int32_t(kxthreads::CurrentThreadId());
}

template <class T> inline T* first(KxList* list) {
    return list->head && list->head->succ ? reinterpret_cast<T*>(list->head) : nullptr;
}
template <class T> inline T* next(T* node) {
    KxNode* n = node->node.succ;
    return n && n->succ ? reinterpret_cast<T*>(n) : nullptr;
}

// Whether thread tid asking for mode must wait; its own holder node is returned in own.
bool conflicts(SemData* d, int32_t tid, int32_t mode, Holder** own) {
    *own = nullptr;
    bool conflict = false;
    for (Holder* h = first<Holder>(&d->holders); h; h = next(h)) {
        if (h->threadId == tid)
            *own = h;
        else if (mode == kExclusive || h->mode == kExclusive)
            conflict = true;
    }
    return conflict;
}

Waiter* takeWaiter(SemData* d) {
    if (auto* w = static_cast<Waiter*>(KxRemHead(&d->freeWaiters))) return w;
    auto* w = static_cast<Waiter*>(KxAllocMem(sizeof(Waiter), KxMEMF_CLEAR));
    if (!w) return nullptr;
    int error = 0;
    w->event = kxthreads::CreateEvent(&error);
    if (!w->event) {
        KxFreeMem(w);
        KxErrPos("kxsemaph", 102);
        Kx_Error("Cannot create event");
        return nullptr;
    }
    return w;
}

// Queues the waiter before the first one of lower priority.
void queueWaiter(SemData* d, Waiter* w) {
    Waiter* before = first<Waiter>(&d->waiters);
    while (before && before->priority >= w->priority)
        before = next(before);
    if (before)
        KxInsert(&d->waiters, w, before->node.pred);
    else
        KxAddTail(&d->waiters, w);
}

// Wakes waiters from the head, up to and including the first exclusive one.
void wakeWaiters(SemData* d) {
    for (Waiter* w = first<Waiter>(&d->waiters); w; w = next(w)) {
        kxthreads::SetEvent(w->event);
        if (w->mode == kExclusive) break;
    }
}

// The table entry for thread tid: its own, else the last free one, else the last one whose thread holds
// nothing, else a new one; -1 when all entries belong to holding threads.
int32_t tableSlot(SemData* d, int32_t tid) {
    int32_t freeSlot = -1, staleSlot = -1;
    for (int32_t i = 0; i < d->tableCount; i++) {
        if (d->table[i].threadId == tid) return i;
        if (d->table[i].threadId == -1)
            freeSlot = i;
        else if (!d->table[i].holder)
            staleSlot = i;
    }
    if (freeSlot >= 0) return freeSlot;
    if (staleSlot >= 0) return staleSlot;
    return d->tableCount < kTableSize ? d->tableCount : -1;
}

// Drops a hold completely and lets the waiters look again (lock held).
void dropHolder(SemData* d, Holder* h) {
    h->count = 0;
    KxRemove(h);
    KxAddTail(&d->freeHolders, h);
    wakeWaiters(d);
}

// ---- methods ----

int64_t semObtain(SemData* d, KxMsgArgs args, bool wait) {
    if (!d->lock) return 0;
    int32_t mode = args ? kExclusive : kShared;
    int32_t tid = currentThread();
    Waiter* w = nullptr;
    Holder* own = nullptr;
    d->lock->lock();
    while (conflicts(d, tid, mode, &own)) {
        if (!wait) {
            d->lock->unlock();
            return 0;
        }
        if (!w) {
            w = takeWaiter(d);
            if (!w) {
                d->lock->unlock();
                return 0;
            }
            int level = kxthreads::ThreadPriority(uint32_t(tid));
            w->priority = level < 0 ? KxTASKPRI_NORMAL : level;
            w->threadId = tid;
            w->mode = mode;
            queueWaiter(d, w);
        }
        d->lock->unlock();
        // A dead lock is reported each time the limit passes; the waiter never takes the semaphore
        // while another thread holds it in a conflicting mode.
        int r = kxthreads::WaitEvent(w->event, deadLockMs.load());
        if (r == kxthreads::kWaitTimeout) {
            KxErrPos("kxsemaph", 113);
            Kx_Error("Dead Lock");
        }
        d->lock->lock();
        if (r == kxthreads::kWaitFailed) {
            KxRemove(w);
            KxAddTail(&d->freeWaiters, w);
            d->lock->unlock();
            KxErrPos("kxsemaph", 113);
            Kx_Error("Cannot wait for semaphore");
            return 0;
        }
    }
    if (w) {
        KxRemove(w);
        KxAddTail(&d->freeWaiters, w);
    }
    int32_t slot = tableSlot(d, tid);
    if (slot < 0) {
        d->lock->unlock();
        KxErrPos("kxsemaph", 128);
        Kx_Error("Cannot allocate semaphore: %d threads hold it", kTableSize);
        return 0;
    }
    if (!own) {
        own = static_cast<Holder*>(KxRemHead(&d->freeHolders));
        if (!own) own = static_cast<Holder*>(KxAllocMem(sizeof(Holder), KxMEMF_CLEAR));
        if (!own) {
            d->lock->unlock();
            KxErrPos("kxsemaph", 128);
            Kx_Error("Cannot allocate semaphore");
            return 0;
        }
        own->threadId = tid;
        own->mode = mode;
        own->count = 0;
        KxAddTail(&d->holders, own);
    } else if (own->mode == kShared && mode == kExclusive) {
        own->mode = kExclusive;
    }
    own->count++;
    d->table[slot] = ThreadEntry{tid, own};
    if (slot == d->tableCount) d->tableCount++;
    d->lock->unlock();
    return 1;
}

int64_t semRelease(SemData* d) {
    if (!d->lock) return 0;
    int32_t tid = currentThread();
    std::lock_guard<kxthreads::Mutex> hold(*d->lock);
    for (int32_t i = 0; i < d->tableCount; i++) {
        ThreadEntry& e = d->table[i];
        if (e.threadId != tid) continue;
        if (!e.holder) return 0;
        if (--e.holder->count <= 0) {
            dropHolder(d, e.holder);
            e.holder = nullptr;
        }
        return 0;
    }
    return 0;
}

// A thread that has ended gives up what it held; its table entry becomes free.
int64_t semForgetThread(KxMsgArgs args) {
    auto tid = int32_t(reinterpret_cast<intptr_t>(args));
    std::lock_guard<kxthreads::Mutex> list(semListLock());
    for (auto* n = reinterpret_cast<SemListNode*>(semList.head); n->node.succ;
         n = reinterpret_cast<SemListNode*>(n->node.succ)) {
        SemData* d = n->data;
        std::lock_guard<kxthreads::Mutex> hold(*d->lock);
        for (int32_t i = 0; i < d->tableCount; i++) {
            ThreadEntry& e = d->table[i];
            if (e.threadId != tid) continue;
            if (e.holder) dropHolder(d, e.holder);
            e = ThreadEntry{-1, nullptr};
            break;
        }
    }
    return 1;
}

void freeNodes(KxList* list, bool waiters) {
    while (void* node = KxRemHead(list)) {
        if (waiters) kxthreads::CloseEvent(static_cast<Waiter*>(node)->event);
        KxFreeMem(node);
    }
}

int64_t semDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* d = static_cast<SemData*>(KxInstData(cl, obj));
    if (d->listNode) {
        std::lock_guard<kxthreads::Mutex> list(semListLock());
        KxRemove(d->listNode);
    }
    KxFreeMem(d->listNode);
    d->listNode = nullptr;
    if (d->lock) {
        freeNodes(&d->holders, false);
        freeNodes(&d->freeHolders, false);
        freeNodes(&d->waiters, true);
        freeNodes(&d->freeWaiters, true);
        delete d->lock;
        d->lock = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t semCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* d = static_cast<SemData*>(KxInstData(cl, created));
    KxNewList(&d->holders);
    KxNewList(&d->waiters);
    KxNewList(&d->freeWaiters);
    KxNewList(&d->freeHolders);
    d->tableCount = 0;
    d->lock = new (std::nothrow) kxthreads::Mutex;
    auto* node = static_cast<SemListNode*>(KxAllocMem(sizeof(SemListNode), KxMEMF_CLEAR));
    if (!d->lock || !node) {
        KxFreeMem(node);
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    node->data = d;
    d->listNode = &node->node;
    {
        std::lock_guard<kxthreads::Mutex> list(semListLock());
        KxAddTail(&semList, node);
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t semGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_SysObject) {
            if (item->value) *reinterpret_cast<void**>(item->value) = nullptr;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// Class attributes: the dead-lock time here, everything else one item at a time to the superclass.
int64_t semClassAttr(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxSEMCA_DeadLockTime) {
            if (method == KxRM_SETCLATTR)
                deadLockMs.store(int32_t(std::clamp<int64_t>(item->value, 1, INT32_MAX)));
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = deadLockMs.load();
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t semClassFree(void* obj) {
    if (obj == semClass) semClass = nullptr;
    return 1;
}

int64_t semDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return semCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return semDelete(cl, obj, p1, p2, args);
    case KxRM_GET: return semGet(cl, obj, args);
    case KxRM_SETCLATTR: return semClassAttr(cl, obj, method, args);
    case KxRM_GETCLATTR: return semClassAttr(cl, obj, method, args);
    case KxSEMM_OBTAIN: return semObtain(static_cast<SemData*>(KxInstData(cl, obj)), args, true);
    case KxSEMM_ATTEMPT: return semObtain(static_cast<SemData*>(KxInstData(cl, obj)), args, false);
    case KxSEMM_RELEASE: return semRelease(static_cast<SemData*>(KxInstData(cl, obj)));
    case KxSEMCM_FORGETTHREAD: return semForgetThread(args);
    case KxRCM_CLASSFREE: semClassFree(obj); return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterSemaphoreClass(KxApp* app) {
    if (semClass && KxClassFind(KxCLID_SEMAPHORE) == semClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    semListLock();
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_SEMAPHORE, semDispatcher, int32_t(sizeof(SemData)),
                                KxRCA_Name, "kxsemaph", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxoops",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    semClass = cl;
    return 1;
}
