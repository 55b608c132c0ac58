// The idle queue (calls and messages any thread queues for the main loop) and the main loop.
#include <atomic>

#include <kxthreads/kxqueue.h>

#include "kx/kxtask.h"
#include "kxapprecord.h"

namespace {
constexpr int32_t kindCall = 0;
constexpr int32_t kindMsg = 2;
constexpr int32_t kindMsg1 = 3;
constexpr int32_t kindMsg2 = 4;
constexpr int mainPerPass = 100;
constexpr int allPerPass = 200;
constexpr int maxWaitPorts = 2;
constexpr int drainRounds = 10000;

// Window-layer ids the loop uses: a window's message port and the dispatch of one window message.
constexpr uint32_t windowMsgPort = 41528;
constexpr uint32_t windowDispatch = 20000;

struct IdleEntry {
    KxNode node;
    int32_t kind;
    void* target; // the function (kind 0) or the object
    int64_t arg1;
    int64_t arg2;
    int64_t arg3;
    uint32_t method;
};

enum class Place { Tail, Head, Low };

std::atomic<int32_t> idleDisabled{0};


// The application lock guards the four lists only; nothing is called while it is held.
class AppLock {
  public:
    explicit AppLock(KxApp* app) : lock_(app ? app->lock : nullptr) {
        if (lock_) KxLock(lock_);
    }
    ~AppLock() {
        if (lock_) KxUnlock(lock_);
    }
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;

  private:
    void* lock_;
};

bool hasEntries(const KxList* list) {
    return list && list->head && list->head->succ;
}

bool isMessage(const IdleEntry* e) {
    return e->kind == kindMsg || e->kind == kindMsg1 || e->kind == kindMsg2;
}

inline KxMsgArgs argsOf(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}

// Runs one entry on the calling thread; a message entry drops the reference taken when it was queued.
void runEntry(IdleEntry* e) {
    if (!e) {
        KxErrPos("kxapp", 151);
        Kx_Error("Panic, idle msg is NULL");
        return;
    }
    switch (e->kind) {
    case kindCall:
        if (e->target) reinterpret_cast<KxIdleFunction>(e->target)(e->arg1, 0);
        return;
    case kindMsg:
    case kindMsg1:
    case kindMsg2: {
        void* target = e->target;
        if (!target) return;
        if (e->kind == kindMsg)
            KxSendMsgA3(target, e->method, 0, 0, argsOf(e->arg1));
        else if (e->kind == kindMsg1)
            KxSendMsgA3(target, e->method, e->arg1, 0, argsOf(e->arg2));
        else
            KxSendMsgA3(target, e->method, e->arg1, e->arg2, argsOf(e->arg3));
        e->target = nullptr;
        KxSendMsgA3(target, KxRM_UNREF, 0, 0, nullptr);
        return;
    }
    default: KxErrPos("kxapp", 145); Kx_Error("Panic, unknown idle message type");
    }
}

// Takes an entry from the free list, or a new one.
IdleEntry* newEntry(KxApp* app) {
    IdleEntry* e = nullptr;
    {
        AppLock hold(app);
        if (app && app->freeIdleEntries) e = static_cast<IdleEntry*>(KxRemHead(app->freeIdleEntries));
    }
    if (!e) return static_cast<IdleEntry*>(KxAllocMem(sizeof(IdleEntry), KxMEMF_CLEAR));
    *e = IdleEntry{};
    return e;
}

void recycle(KxApp* app, IdleEntry* e) {
    AppLock hold(app);
    if (app && app->freeIdleEntries)
        KxAddTail(app->freeIdleEntries, e);
    else
        KxFreeMem(e);
}

int32_t enqueue(KxApp* app, Place place, int32_t kind, void* target, uint32_t method, int64_t a1, int64_t a2,
                int64_t a3) {
    app = kxAppOr(app);
    IdleEntry* e = newEntry(app);
    if (!e) return 0;
    e->kind = kind;
    e->target = target;
    e->method = method;
    e->arg1 = a1;
    e->arg2 = a2;
    e->arg3 = a3;
    if (kind != kindCall && target) KxSendMsgA3(target, KxRM_REF, 0, 0, nullptr);

    if (app && idleDisabled.load() != 0) {
        AppLock hold(app);
        if (place == Place::Head)
            KxAddHead(&app->deferredIdle, e);
        else
            KxAddTail(&app->deferredIdle, e);
        return 0;
    }
    {
        AppLock hold(app);
        if (app && app->idleQueue) {
            if (place == Place::Head)
                KxAddHead(app->idleQueue, e);
            else if (place == Place::Low)
                KxAddTail(&app->lowIdleQueue, e);
            else
                KxAddTail(app->idleQueue, e);
            e = nullptr;
        }
    }
    if (e) {
        // No queue (before start-up made it or after shut-down freed it): the work runs now.
        runEntry(e);
        KxFreeMem(e);
        return 0;
    }
    return kxthreads::PostWakeUp() ? 1 : 0;
}

// Unlinks the first message entry for the object from the list, under the lock.
IdleEntry* takeFor(KxApp* app, KxList* list, void* object) {
    AppLock hold(app);
    if (!hasEntries(list)) return nullptr;
    for (KxNode* n = list->head; n->succ; n = n->succ) {
        auto* e = reinterpret_cast<IdleEntry*>(n);
        if (isMessage(e) && e->target == object) {
            KxRemove(e);
            return e;
        }
    }
    return nullptr;
}

// Removes the message entries for the object from the list and frees them, without running them.
void stripList(KxList* list, void* object) {
    if (!hasEntries(list)) return;
    for (KxNode* n = list->head; n->succ;) {
        KxNode* next = n->succ;
        auto* e = reinterpret_cast<IdleEntry*>(n);
        if (isMessage(e) && e->target == object) {
            KxRemove(e);
            KxFreeMem(e);
        }
        n = next;
    }
}

bool queuesEmpty(KxApp* app) {
    AppLock hold(app);
    return !hasEntries(app->idleQueue) && !hasEntries(&app->lowIdleQueue);
}
} // namespace

// ---- queueing ----

KX_API int32_t KxAppDoWhenIdle(KxApp* app, KxIdleFunction function, int64_t argument) {
    return enqueue(app, Place::Tail, kindCall, reinterpret_cast<void*>(function), 0, argument, 0, 0);
}

KX_API int32_t KxAppDoWhenIdleLowPri(KxApp* app, KxIdleFunction function, int64_t argument) {
    return enqueue(app, Place::Low, kindCall, reinterpret_cast<void*>(function), 0, argument, 0, 0);
}

KX_API int32_t KxAppDoMsgAWhenIdle(KxApp* app, void* object, uint32_t method, KxMsgArgs args) {
    return enqueue(app, Place::Tail, kindMsg, object, method, reinterpret_cast<intptr_t>(args), 0, 0);
}

KX_API int32_t KxAppDoMsgAWhenIdleAlways(KxApp* app, void* object, uint32_t method, KxMsgArgs args) {
    return KxAppDoMsgAWhenIdle(app, object, method, args);
}

KX_API int32_t KxAppDoMsgAWhenIdleHiPri(KxApp* app, void* object, uint32_t method, KxMsgArgs args) {
    return enqueue(app, Place::Head, kindMsg, object, method, reinterpret_cast<intptr_t>(args), 0, 0);
}

KX_API int32_t KxAppDoMsgAWhenIdleLowPri(KxApp* app, void* object, uint32_t method, KxMsgArgs args) {
    return enqueue(app, Place::Low, kindMsg, object, method, reinterpret_cast<intptr_t>(args), 0, 0);
}

KX_API int32_t KxAppDoMsgA2WhenIdle(KxApp* app, void* object, uint32_t method, int64_t p1, KxMsgArgs args) {
    return enqueue(app, Place::Tail, kindMsg1, object, method, p1, reinterpret_cast<intptr_t>(args), 0);
}

KX_API int32_t KxAppDoMsgA3WhenIdle(KxApp* app, void* object, uint32_t method, int64_t p1, int64_t p2,
                                    KxMsgArgs args) {
    return enqueue(app, Place::Tail, kindMsg2, object, method, p1, p2, reinterpret_cast<intptr_t>(args));
}

// ---- running ----

KX_API int32_t KxAppDoIdle(KxApp* app) {
    app = kxAppOr(app);
    if (!app) return 0;
    IdleEntry* taken[allPerPass];
    int n = 0;
    {
        AppLock hold(app);
        if (!app->idleQueue) return 0;
        while (n < mainPerPass) {
            auto* e = static_cast<IdleEntry*>(KxRemHead(app->idleQueue));
            if (!e) break;
            taken[n++] = e;
        }
        while (n < allPerPass) {
            auto* e = static_cast<IdleEntry*>(KxRemHead(&app->lowIdleQueue));
            if (!e) break;
            taken[n++] = e;
        }
    }
    if (n == 0) return 0;
    for (int i = 0; i < n; i++)
        runEntry(taken[i]);
    for (int i = 0; i < n; i++)
        recycle(app, taken[i]);
    return 1;
}

KX_API int32_t KxAppFlushIdle(KxApp* app) {
    app = kxAppOr(app);
    if (!app) return 0;
    KxAppDoIdle(app);
    KxAppDoIdle(app);
    return queuesEmpty(app) ? 0 : 1;
}

KX_API int32_t KxAppIdleMessagesPending(KxApp* app) {
    app = kxAppOr(app);
    if (!app) return 0;
    AppLock hold(app);
    return hasEntries(app->idleQueue) || hasEntries(&app->deferredIdle) || hasEntries(&app->lowIdleQueue) ? 1
                                                                                                          : 0;
}

// The deferred list is stripped as well: its entries would otherwise run for a deleted object.
KX_API void KxAppStripIdleMsgs(KxApp* app, void* object) {
    app = kxAppOr(app);
    if (!app || !object) return;
    AppLock hold(app);
    stripList(app->idleQueue, object);
    stripList(&app->lowIdleQueue, object);
    stripList(&app->deferredIdle, object);
}

KX_API int32_t KxAppFlushIdlesToObj(KxApp* app, void* object) {
    app = kxAppOr(app);
    if (!app || !object) return 0;
    int32_t count = 0;
    for (KxList* list : {app->idleQueue, &app->lowIdleQueue}) {
        while (IdleEntry* e = takeFor(app, list, object)) {
            runEntry(e);
            recycle(app, e);
            count++;
        }
    }
    return count;
}

KX_API void KxAppDisableIdleProcessing(void) {
    idleDisabled.fetch_add(1);
}

// An unmatched call leaves the counter at zero rather than deferring all later work for ever.
KX_API void KxAppRunIdleQueue(KxApp* app) {
    app = kxAppOr(app);
    if (app) {
        for (;;) {
            IdleEntry* e;
            {
                AppLock hold(app);
                e = static_cast<IdleEntry*>(KxRemHead(&app->deferredIdle));
            }
            if (!e) break;
            runEntry(e);
            recycle(app, e);
        }
    }
    int32_t n = idleDisabled.load();
    while (n > 0 && !idleDisabled.compare_exchange_weak(n, n - 1)) {
    }
}

KX_API void KxAppTerminate(KxApp* app) {
    app = kxAppOr(app);
    if (!app) return;
    std::atomic_ref<int32_t>(app->running).store(0);
    // A loop blocked in the message queue looks at the flag again.
    kxthreads::WakeFetch();
}

// ---- main loop ----

KX_API int32_t KxProcessEventsA(KxApp* app, void* window, KxTagItem* tags) {
    app = kxAppOr(app);
    if (!app) KX_FAIL("kxapp", 200, 0, "KxProcessEvents: no application");
    std::atomic_ref<int32_t> running(app->running);
    running.store(1);

    void* port = nullptr;
    if (window) KxGetAttrs(window, windowMsgPort, &port, KxTAG_END);
    // Without a window the loop fetches from the thread's own message queue.
    void* ownPort = port ? nullptr : KxObjectCreate(KxCLID_MSGPORT, KxMPORTA_NoSignal, 1, KxTAG_END);
    if (!port) port = ownPort;
    if (!port) KX_FAIL("kxapp", 201, 0, "KxProcessEvents: no message port");
    void* portSignal = nullptr;
    KxGetAttrs(port, KxMPORTA_Signal, &portSignal, KxTAG_END);

    // A port without a signal is waited for inside the fetch: its null item makes the task wait return.
    KxTagItem waitList[2 + maxWaitPorts + 1];
    int n = 0;
    waitList[n++] = {KxTASKA_WaitSignal, 0, reinterpret_cast<intptr_t>(portSignal)};
    if (app->wakeUpSignal)
        waitList[n++] = {KxTASKA_WaitSignal, 0, reinterpret_cast<intptr_t>(app->wakeUpSignal)};
    int ports = 0;
    for (KxTagItem* cursor = tags; KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr;) {
        if (item->tag != KxAPPTAG_WaitPort || !item->value || ports == maxWaitPorts) continue;
        void* signal = nullptr;
        KxGetAttrs(reinterpret_cast<void*>(item->value), KxMPORTA_Signal, &signal, KxTAG_END);
        ports++;
        if (signal) waitList[n++] = {KxTASKA_WaitSignal, 0, reinterpret_cast<intptr_t>(signal)};
    }
    waitList[n] = {KxTAG_END, 0, 0};

    app->currentTask = KxFindTask(nullptr);
    while (running.load()) {
        while (running.load()) {
            void* target = nullptr;
            int64_t msg = KxSendMsgA3(port, KxMPORTM_WAITMSG, 0, 0, &target);
            if (!msg) break;
            if (target) {
                int64_t r = KxSendMsgA3(target, windowDispatch, 0, 0, reinterpret_cast<KxMsgArgs>(msg));
                if (r == 0 && app->keepRunning == 0) running.store(0);
            }
            KxSendMsgA3(port, KxMPORTM_DONEMSG, 0, 0, reinterpret_cast<KxMsgArgs>(msg));
        }
        kxTimersRunDue();
        KxAppDoIdle(app);
        if (!running.load()) break;
        if (app->currentTask) KxSendMsgA3(app->currentTask, KxTASKM_WAIT, 0, 0, waitList);
    }
    if (ownPort) KxObjectDelete(ownPort);
    return 1;
}

// ---- start-up and shut-down ----

bool kxIdleInit(KxApp* app) {
    auto* queue = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    auto* free = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!queue || !free) {
        KxFreeMem(queue);
        KxFreeMem(free);
        return false;
    }
    KxNewList(queue);
    KxNewList(free);
    AppLock hold(app);
    app->idleQueue = queue;
    app->freeIdleEntries = free;
    return true;
}

// Runs idle work (and the work it queues) until both queues are empty.
void kxIdleDrain(KxApp* app) {
    if (!app->idleQueue) return;
    for (int round = 0; round < drainRounds; round++) {
        KxAppDoIdle(app);
        KxAppDoIdle(app);
        if (queuesEmpty(app)) return;
    }
    KxErrPos("kxapp", 210);
    Kx_WriteLog("Idle work keeps queueing itself: the rest runs once at shut-down");
}

// Runs what is left once and frees every entry; work queued from now on runs at once.
void kxIdleFree(KxApp* app) {
    KxList* queue;
    KxList* free;
    KxList low, deferred;
    KxNewList(&low);
    KxNewList(&deferred);
    {
        AppLock hold(app);
        queue = app->idleQueue;
        free = app->freeIdleEntries;
        app->idleQueue = nullptr;
        app->freeIdleEntries = nullptr;
        while (void* e = KxRemHead(&app->lowIdleQueue))
            KxAddTail(&low, e);
        while (void* e = KxRemHead(&app->deferredIdle))
            KxAddTail(&deferred, e);
    }
    for (KxList* list : {queue, &low}) {
        if (!list) continue;
        while (auto* e = static_cast<IdleEntry*>(KxRemHead(list))) {
            runEntry(e);
            KxFreeMem(e);
        }
    }
    KxFreeMem(queue);
    if (free) {
        while (void* e = KxRemHead(free))
            KxFreeMem(e);
        KxFreeMem(free);
    }
    // Deferred work is dropped, but the references it holds are given back.
    while (auto* e = static_cast<IdleEntry*>(KxRemHead(&deferred))) {
        if (isMessage(e) && e->target) KxSendMsgA3(e->target, KxRM_UNREF, 0, 0, nullptr);
        KxFreeMem(e);
    }
}
