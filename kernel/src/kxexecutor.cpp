// kxasync: one worker thread running queued jobs (messages to objects), optionally split into sub-jobs
// that run in parallel on temporary executors.
#include <atomic>
#include <cstring>
#include <type_traits>

#include <kxthreads/kxthreads.h>

#include "kx/kxoops.h"
#include "kx/kxtask.h"

namespace {
constexpr uint32_t kStackLike = 1;
constexpr int32_t kKindQuit = 0;
constexpr int32_t kKindCall = 1;
constexpr int32_t kMaxSubJobs = 4096;
constexpr int64_t kSubJobWaitMs = 1000;

struct SubSlot {
    void* executor; // the temporary executor
    int32_t busy;
    int32_t failed;
    kxthreads::Event* wake; // set when the sub-job reports; null: fire the executor's signal
};

struct Job {
    KxNode node;
    int32_t method;
    int32_t kind; // kKindCall or kKindQuit
    int32_t referenced;
    int32_t split;
    int64_t p1, p2, p3;
    void* notifyObj;
    int32_t notifyMth;
    int64_t notifyContext;
    int32_t subCount;
    SubSlot* slots;
    void* lockObj;
    int32_t lockMth;    // -1: none
    int32_t releaseMth; // -1: none
    void* target;
};

struct ExecData {
    void* workerTask;
    void* signal;     // the worker's; null while no worker runs (guarded by lock)
    int32_t running;  // 1 while the worker runs
    int32_t priority; // task priority of the worker
    void* lock;       // guards the job lists, the signal and the flags
    KxList jobs;
    KxList freeJobs;
    uint32_t flags;
    int32_t ended; // the worker has finished, or could not start
};
static_assert(std::is_trivially_copyable_v<ExecData>, "instance data is copied byte-wise");

KxClass* asyncClass = nullptr;

inline ExecData* executorDataOf(KxClass* cl, void* obj) {
    return static_cast<ExecData*>(KxInstData(cl, obj));
}
inline int64_t element(int64_t array, int32_t i) {
    return array ? reinterpret_cast<const int64_t*>(array)[i] : 0;
}

void sendLock(const Job& job, int32_t method) {
    if (job.lockObj && method != -1) KxSendMsgA3(job.lockObj, uint32_t(method), 0, 0, nullptr);
}

// Reads the job tags into a record (method, kind and target are set by the caller).
void readJobTags(Job* job, KxTagItem* tags) {
    job->lockMth = -1;
    job->releaseMth = -1;
    job->subCount = 1;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxRA_P1: job->p1 = v; break;
        case KxRA_P2: job->p2 = v; break;
        case KxRA_P3: job->p3 = v; break;
        case KxASYNCA_NotifyObj: job->notifyObj = reinterpret_cast<void*>(v); break;
        case KxASYNCA_NotifyMth: job->notifyMth = int32_t(v); break;
        case KxASYNCA_NotifyContext: job->notifyContext = v; break;
        case KxASYNCA_SubJobCount:
            if (v) {
                job->split = 1;
                job->subCount = int32_t(v);
            }
            break;
        case KxASYNCA_LockObj: job->lockObj = reinterpret_cast<void*>(v); break;
        case KxASYNCA_LockMth: job->lockMth = int32_t(v); break;
        case KxASYNCA_ReleaseMth: job->releaseMth = int32_t(v); break;
        default: break;
        }
    }
}

// ---- sub-jobs ----

// Runs a split job on job.subCount temporary executors and waits for all of them; 1 unless one failed.
int64_t runSplit(void* self, const Job& job) {
    int32_t n = job.subCount;
    auto* slots = static_cast<SubSlot*>(KxAllocMem(uint64_t(n) * sizeof(SubSlot), KxMEMF_CLEAR));
    if (!slots) return 0;
    int error = 0;
    kxthreads::Event* wake = kxthreads::CreateEvent(&error);
    bool made = wake != nullptr;
    for (int32_t i = 0; i < n && made; i++) {
        slots[i].executor = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
        slots[i].wake = wake;
        made = slots[i].executor != nullptr;
    }
    int64_t result = 0;
    if (made) {
        for (int32_t i = 0; i < n; i++) {
            std::atomic_ref<int32_t>(slots[i].busy).store(1);
            int64_t queued =
                KxSendMsg3(slots[i].executor, KxASYNCM_DOMSGA3NOREFCOUNT, job.target, job.method, KxRA_P1,
                           element(job.p1, i), KxRA_P2, element(job.p2, i), KxRA_P3, element(job.p3, i),
                           KxASYNCA_NotifyObj, self, KxASYNCA_NotifyMth, KxASYNCM_SUBDONE,
                           KxASYNCA_NotifyContext, &slots[i], KxASYNCA_LockObj, job.lockObj, KxASYNCA_LockMth,
                           job.lockMth, KxASYNCA_ReleaseMth, job.releaseMth, KxTAG_END);
            if (!queued) {
                std::atomic_ref<int32_t>(slots[i].failed).store(1);
                std::atomic_ref<int32_t>(slots[i].busy).store(0);
            }
        }
        // The bound only makes the loop look again; each report also sets the event.
        for (;;) {
            bool busy = false;
            for (int32_t i = 0; i < n && !busy; i++)
                busy = std::atomic_ref<int32_t>(slots[i].busy).load() != 0;
            if (!busy) break;
            kxthreads::WaitEvent(wake, kSubJobWaitMs);
        }
        result = 1;
        for (int32_t i = 0; i < n; i++)
            if (std::atomic_ref<int32_t>(slots[i].failed).load()) result = 0;
    }
    // Deleting an executor ends its worker, so no report can touch the slots after this.
    for (int32_t i = 0; i < n; i++)
        if (slots[i].executor) KxObjectDelete(slots[i].executor);
    kxthreads::CloseEvent(wake);
    KxFreeMem(slots);
    return result;
}

// Runs one job in the calling thread (the worker, or the caller of a synchronized job) and notifies.
int64_t runJob(void* self, const Job& job) {
    int64_t result = 0;
    if (job.target) {
        if (job.split) {
            result = runSplit(self, job);
        } else {
            sendLock(job, job.lockMth);
            result = KxSendMsgA3(job.target, uint32_t(job.method), job.p1, job.p2, KxArgWord(job.p3));
            sendLock(job, job.releaseMth);
        }
    }
    if (job.referenced) KxSendMsgA3(job.target, KxRM_UNREF, 0, 0, nullptr);
    if (job.notifyObj) {
        sendLock(job, job.lockMth);
        KxSendMsgA3(job.notifyObj, uint32_t(job.notifyMth), job.notifyContext, 0, KxArgWord(result));
        sendLock(job, job.releaseMth);
    }
    return result;
}

// ---- worker ----

void workerMain(int64_t a1, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {
    auto* self = reinterpret_cast<void*>(a1);
    ExecData* d = executorDataOf(asyncClass, self);
    void* signal = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    if (!signal) {
        std::atomic_ref<int32_t>(d->ended).store(1);
        return;
    }
    KxLock(d->lock);
    d->signal = signal;
    KxUnlock(d->lock);
    std::atomic_ref<int32_t>(d->running).store(1);
    bool quit = false;
    while (!quit) {
        KxSendMsgA3(signal, KxSIGM_WAIT, 0, 0, nullptr);
        KxLock(d->lock);
        for (;;) {
            auto* rec =
                static_cast<Job*>((d->flags & kStackLike) ? KxRemTail(&d->jobs) : KxRemHead(&d->jobs));
            if (!rec) break;
            Job job = *rec;
            KxUnlock(d->lock);
            if (job.kind == kKindQuit)
                quit = true;
            else
                runJob(self, job);
            KxLock(d->lock);
            if (rec->node.succ != job.node.succ || rec->node.pred != job.node.pred) {
                KxErrPos("kxasync", 231);
                Kx_Error("FATAL: async corrupted");
            }
            KxAddHead(&d->freeJobs, rec);
        }
        // Cleared under the lock, so that nothing is queued for a worker that has stopped.
        if (quit) d->signal = nullptr;
        KxUnlock(d->lock);
    }
    KxObjectDelete(signal);
    std::atomic_ref<int32_t>(d->running).store(0);
    std::atomic_ref<int32_t>(d->ended).store(1);
}

// ---- methods ----

int64_t asyncQueue(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool reference) {
    ExecData* d = executorDataOf(cl, obj);
    auto* tags = static_cast<KxTagItem*>(args);
    Job job{};
    job.target = reinterpret_cast<void*>(p1);
    job.method = int32_t(p2);
    job.kind = job.method ? kKindCall : kKindQuit;
    readJobTags(&job, tags);
    if (job.split && (job.subCount < 1 || job.subCount > kMaxSubJobs)) {
        KxErrPos("kxasync", 120);
        Kx_Error("Cannot split a job into %d sub-jobs", job.subCount);
        return 0;
    }
    bool synchronize = job.kind == kKindCall && tags && KxTagVal(tags, KxASYNCA_Synchronize, 0);
    job.referenced = reference && job.target && job.kind == kKindCall ? 1 : 0;

    KxLock(d->lock);
    if (!d->signal) {
        KxUnlock(d->lock);
        return 0;
    }
    if (synchronize) {
        KxUnlock(d->lock);
        if (job.referenced) KxSendMsgA3(job.target, KxRM_REF, 0, 0, nullptr);
        return runJob(obj, job);
    }
    auto* rec = static_cast<Job*>(KxRemHead(&d->freeJobs));
    if (!rec) rec = static_cast<Job*>(KxAllocMem(sizeof(Job), KxMEMF_CLEAR));
    if (!rec) {
        KxUnlock(d->lock);
        return 0;
    }
    *rec = job;
    if (job.referenced) KxSendMsgA3(job.target, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&d->jobs, rec);
    // Fired under the lock: the worker clears and deletes its signal only after taking the lock.
    KxSendMsgA3(d->signal, KxSIGM_SIGNAL, 0, 0, nullptr);
    KxUnlock(d->lock);
    return 1;
}

int64_t asyncSubDone(void* obj, int64_t p1, KxMsgArgs args) {
    auto* slot = reinterpret_cast<SubSlot*>(p1);
    if (!slot) return reinterpret_cast<intptr_t>(obj);
    if (!args) std::atomic_ref<int32_t>(slot->failed).store(1);
    kxthreads::Event* wake = slot->wake;
    std::atomic_ref<int32_t>(slot->busy).store(0);
    if (wake) {
        kxthreads::SetEvent(wake);
    } else {
        ExecData* d = executorDataOf(asyncClass, obj);
        KxLock(d->lock);
        if (d->signal) KxSendMsgA3(d->signal, KxSIGM_SIGNAL, 0, 0, nullptr);
        KxUnlock(d->lock);
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t asyncAlloc(int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p1 <= 0 || p2 < 0 || (p2 > 0 && uint64_t(p1) > UINT64_MAX / uint64_t(p2))) {
        KxErrPos("kxasync", 300);
        Kx_Error("Cannot allocate %lld elements of %lld bytes", static_cast<long long>(p1),
                 static_cast<long long>(p2));
        return 0;
    }
    auto* block = static_cast<char*>(KxAllocMem(uint64_t(p1) * uint64_t(p2), KxMEMF_CLEAR));
    auto** array = static_cast<void**>(KxAllocMem(uint64_t(p1) * sizeof(void*), KxMEMF_CLEAR));
    if (!block || !array) {
        KxFreeMem(block);
        KxFreeMem(array);
        return 0;
    }
    for (int64_t i = 0; i < p1; i++)
        array[i] = block + i * p2;
    if (args) *static_cast<void**>(args) = block;
    return reinterpret_cast<intptr_t>(array);
}

int64_t asyncFree(KxMsgArgs args) {
    auto** array = static_cast<void**>(args);
    if (!array) return 0;
    KxFreeMem(array[0]);
    KxFreeMem(array);
    return 1;
}

int64_t asyncCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ExecData* d = executorDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    KxNewList(&d->jobs);
    KxNewList(&d->freeJobs);
    d->priority = KxTASKPRI_BELOWNORMAL;
    if (tags) {
        if (KxTagVal(tags, KxASYNCA_StackLike, 0)) d->flags |= kStackLike;
        d->priority = int32_t(KxTagVal(tags, KxASYNCA_Priority, d->priority));
    }
    d->lock = KxLockAlloc();
    if (d->lock)
        d->workerTask = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, workerMain, KxTASKA_Argument, created,
                                       KxTASKA_Priority, d->priority, KxRA_Name, "async", KxTAG_END);
    if (!d->workerTask) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    while (!std::atomic_ref<int32_t>(d->running).load() && !std::atomic_ref<int32_t>(d->ended).load())
        kxthreads::SleepMs(1);
    if (!std::atomic_ref<int32_t>(d->running).load()) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t asyncDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ExecData* d = executorDataOf(cl, obj);
    if (d->workerTask) {
        KxSendMsg3(obj, KxASYNCM_DOMSGA3, nullptr, 0, KxTAG_END);
        // Deleting another thread's task waits for the thread to end.
        KxObjectDelete(d->workerTask);
        d->workerTask = nullptr;
    }
    if (d->lock) {
        while (auto* rec = static_cast<Job*>(KxRemHead(&d->jobs))) {
            if (rec->referenced) KxSendMsgA3(rec->target, KxRM_UNREF, 0, 0, nullptr);
            KxFreeMem(rec);
        }
        while (void* rec = KxRemHead(&d->freeJobs))
            KxFreeMem(rec);
        KxLockFree(d->lock);
        d->lock = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t asyncSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    ExecData* d = executorDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        if (item->tag == KxASYNCA_StackLike) {
            KxLock(d->lock);
            if (method == KxRM_GET) {
                if (v) *reinterpret_cast<int32_t*>(v) = (d->flags & kStackLike) ? 1 : 0;
            } else if (v) {
                d->flags |= kStackLike;
            } else {
                d->flags &= ~kStackLike;
            }
            KxUnlock(d->lock);
            continue;
        }
        if (item->tag == KxASYNCA_Priority) {
            if (method == KxRM_GET) {
                if (v) *reinterpret_cast<int32_t*>(v) = d->priority;
            } else {
                d->priority = int32_t(v);
            }
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t asyncClassFree(void* obj) {
    if (obj == asyncClass) asyncClass = nullptr;
    return 1;
}

int64_t asyncDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return asyncCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return asyncDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return asyncSetGet(cl, obj, method, args);
    case KxRM_GET: return asyncSetGet(cl, obj, method, args);
    case KxASYNCM_DOMSGA3: return asyncQueue(cl, obj, p1, p2, args, true);
    case KxASYNCM_DOMSGA3NOREFCOUNT: return asyncQueue(cl, obj, p1, p2, args, false);
    case KxASYNCM_QUIT: return asyncQueue(cl, obj, 0, 0, nullptr, false);
    case KxASYNCM_SUBDONE: return asyncSubDone(obj, p1, args);
    case KxASYNCCM_ALLOC: return asyncAlloc(p1, p2, args);
    case KxASYNCCM_FREE: return asyncFree(args);
    case KxRCM_CLASSFREE: asyncClassFree(obj); return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAsyncExecutorClass(KxApp* app) {
    if (asyncClass && KxClassFind(KxCLID_ASYNCEXECUTOR) == asyncClass) return 1;
    if (!KxRegisterTaskClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_ASYNCEXECUTOR, asyncDispatcher, int32_t(sizeof(ExecData)),
                                KxRCA_Name, "kxasync", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    asyncClass = cl;
    return 1;
}
