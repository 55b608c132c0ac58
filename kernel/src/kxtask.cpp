// kxtask: the object system's view of a thread, its 32 signal bits and waits on signals.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include <kxthreads/kxthreads.h>

#include "kx/kxoops.h"
#include "kx/kxtask.h"
#include "kxtaskint.h"

namespace {
constexpr int64_t kDefaultStack = 245760;
constexpr int kMaxArguments = 8;
constexpr int kMaxWaitSignals = 16;
// Stands for "the calling thread" in a task of an existing thread.
void* const kCurrentThreadHandle = reinterpret_cast<void*>(intptr_t(-2));

struct TaskData {
    void* handle; // started thread's handle, or kCurrentThreadHandle; 0 once the entry returned
    KxTaskEntry entry;
    uint32_t signalBits;
    uint32_t threadId;
    int32_t priority;
    kxthreads::Thread* thread; // a started thread until it is joined or detached
};
static_assert(std::is_trivially_copyable_v<TaskData>, "instance data is copied byte-wise");

// Handed to the new thread, which frees it.
struct StartBlock {
    KxTaskEntry entry;
    int64_t args[kMaxArguments];
    TaskData* data;
    void* task;
};

KxClass* taskClass = nullptr;
std::atomic<int32_t> taskNumber{0};
std::atomic<bool> priorityRefusalLogged{false};
KxList taskList = {reinterpret_cast<KxNode*>(&taskList.tail), nullptr, reinterpret_cast<KxNode*>(&taskList)};

// Guards the task list and the reading of signal flags; lives as long as the process.
kxthreads::Mutex& taskLock() {
    static kxthreads::Mutex* lock = new kxthreads::Mutex;
    return *lock;
}

// The task this thread was started for, while it still exists.
thread_local TaskData* startedTask = nullptr;

inline TaskData* taskDataOf(KxClass* cl, void* obj) {
    return static_cast<TaskData*>(KxInstData(cl, obj));
}
inline uint32_t threadIdOf(TaskData* d) {
    return std::atomic_ref<uint32_t>(d->threadId).load();
}
inline void* handleOf(TaskData* d) {
    return std::atomic_ref<void*>(d->handle).load();
}

// Takes the task off the task list when it is on it (a task whose creation failed may not be).
void unlinkTask(void* obj) {
    std::lock_guard<kxthreads::Mutex> hold(taskLock());
    auto* hdr = static_cast<KxObjectHeader*>(obj);
    if (!hdr->succ || !hdr->pred) return;
    KxSendMsgA3(obj, KxRM_REMOVE, 0, 0, nullptr);
    hdr->succ = hdr->pred = nullptr;
}

void forgetThread(uint32_t tid) {
    KxSendClassMsgA3(KxCLID_SEMAPHORE, KxSEMCM_FORGETTHREAD, 0, 0,
                     reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(tid)));
}

// Runs when a started thread ends: its entry returned or it ended itself.
struct ThreadEnd {
    ~ThreadEnd() {
        TaskData* d = startedTask;
        if (!d) return;
        startedTask = nullptr;
        forgetThread(threadIdOf(d));
        std::atomic_ref<void*>(d->handle).store(nullptr);
    }
};

void taskThreadMain(void* arg) {
    StartBlock block = *static_cast<StartBlock*>(arg);
    KxFreeMem(arg);
    std::atomic_ref<uint32_t>(block.data->threadId).store(kxthreads::CurrentThreadId());
    startedTask = block.data;
    ThreadEnd end;
    const int64_t* a = block.args;
    block.entry(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

int32_t levelOf(int64_t value) {
    return value >= KxTASKPRI_IDLE && value <= KxTASKPRI_HIGHEST ? int32_t(value) : KxTASKPRI_NORMAL;
}

void applyPriority(TaskData* d, int64_t value) {
    int32_t level = levelOf(value);
    std::atomic_ref<int32_t>(d->priority).store(level);
    uint32_t tid = threadIdOf(d);
    int err = kxthreads::SetThreadPriority(tid, level);
    if (err == EACCES || err == EPERM) {
        // Ordinary users may not raise a thread's priority: expected, noted once.
        if (!priorityRefusalLogged.exchange(true)) {
            KxErrPos("kxtask", 95);
            Kx_WriteLog("Thread priority %d needs a privilege this user lacks; threads keep their priority",
                        int(level));
        }
        return;
    }
    if (err != 0 || kxthreads::ThreadPriority(tid) != level) {
        KxErrPos("kxtask", 95);
        Kx_Error("Cannot set priority");
    }
}

// ---- methods ----

int64_t taskCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    TaskData* d = taskDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto entry = reinterpret_cast<KxTaskEntry>(tags ? KxTagVal(tags, KxTASKA_Entry, 0) : 0);
    int64_t stack = tags ? KxTagVal(tags, KxTASKA_StackSize, kDefaultStack) : kDefaultStack;
    auto* given = reinterpret_cast<const char*>(tags ? KxTagVal(tags, KxRA_Name, 0) : 0);
    KxTagItem* priority = tags ? KxTagFind(KxTASKA_Priority, tags) : nullptr;
    int64_t entryArgs[kMaxArguments] = {};
    int argCount = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxTASKA_Argument && argCount < kMaxArguments) entryArgs[argCount++] = item->value;

    char name[300];
    snprintf(name, sizeof name, "%s %d/%s", "thread", taskNumber.fetch_add(1), given ? given : "");
    KxTagItem nameTag[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, created, KxRM_SET, 0, 0, nameTag);

    kxthreads::Thread* thread = nullptr;
    if (entry) {
        if (stack <= 0) stack = kDefaultStack;
        stack = (stack + 3) & ~int64_t(3);
        auto* block = static_cast<StartBlock*>(KxAllocMem(sizeof(StartBlock), KxMEMF_CLEAR));
        if (!block) {
            KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
            return 0;
        }
        block->entry = entry;
        memcpy(block->args, entryArgs, sizeof entryArgs);
        block->data = d;
        block->task = created;
        d->entry = entry;
        {
            std::lock_guard<kxthreads::Mutex> hold(taskLock());
            KxSendMsgA3(created, KxRM_ADDTAIL, 0, 0, &taskList);
        }
        // Held until the task is complete, so that the thread never sees a half-made task.
        int err = 0;
        thread = kxthreads::StartThread(taskThreadMain, block, uint64_t(stack), &err, true);
        if (!thread) {
            d->handle = nullptr;
            KxFreeMem(block);
            KxErrPos("kxtask", 204);
            Kx_Error("Cannot Create Task %d", err);
            KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
            return 0;
        }
        d->thread = thread;
        std::atomic_ref<void*>(d->handle).store(thread);
        std::atomic_ref<uint32_t>(d->threadId).store(kxthreads::ThreadId(thread));
    } else {
        d->handle = kCurrentThreadHandle;
        d->threadId = kxthreads::CurrentThreadId();
        std::lock_guard<kxthreads::Mutex> hold(taskLock());
        KxSendMsgA3(created, KxRM_ADDTAIL, 0, 0, &taskList);
    }
    d->priority = KxTASKPRI_NORMAL;
    if (priority) applyPriority(d, priority->value);
    if (thread) kxthreads::ResumeThread(thread);
    return reinterpret_cast<intptr_t>(created);
}

// A thread that deletes its own started task ends; another thread's started task is deleted only after
// its thread has ended. A task standing for a thread that goes on running keeps that thread's holds.
int64_t taskDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    TaskData* d = taskDataOf(cl, obj);
    uint32_t tid = kxthreads::CurrentThreadId();
    if (threadIdOf(d) == tid) {
        unlinkTask(obj);
        bool started = d->thread != nullptr;
        if (started) {
            if (startedTask == d) startedTask = nullptr;
            forgetThread(tid);
            kxthreads::DetachThread(d->thread);
            d->thread = nullptr;
        }
        KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
        if (started) kxthreads::ExitThread();
        return 1;
    }
    if (d->thread) {
        kxthreads::JoinThread(d->thread);
        d->thread = nullptr;
    }
    unlinkTask(obj);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t taskWait(int64_t p1, KxMsgArgs args) {
    void* signals[kMaxWaitSignals];
    kxthreads::Event* events[kMaxWaitSignals];
    int count = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag != KxTASKA_WaitSignal) continue;
        auto* sig = reinterpret_cast<void*>(item->value);
        if (!sig) return 1;
        if (count == kMaxWaitSignals) {
            KxErrPos("kxtask", 300);
            Kx_Error("Cannot wait for more than %d signals", kMaxWaitSignals);
            return 0;
        }
        kxthreads::Event* event = nullptr;
        KxGetAttrs(sig, KxRA_SysObject, &event, KxTAG_END);
        if (!event) return 0; // a signal without an event can never fire
        signals[count] = sig;
        events[count++] = event;
    }
    if (count == 0) {
        if (p1 > 0) {
            kxthreads::SleepMs(p1);
        } else {
            for (;;)
                kxthreads::SleepMs(1000000);
        }
        return 0;
    }
    int64_t deadline = p1 > 0 ? kxthreads::NowMs() + p1 : -1;
    for (;;) {
        int64_t left = -1;
        if (deadline >= 0) {
            left = deadline - kxthreads::NowMs();
            if (left < 0) return 0;
        }
        if (kxthreads::WaitAny(events, count, left) < 0) return 0;
        uint32_t fired = 0;
        {
            std::lock_guard<kxthreads::Mutex> hold(taskLock());
            for (int i = 0; i < count; i++) {
                int32_t pending = 0;
                uint32_t mask = 0;
                KxGetAttrs(signals[i], KxSIGA_Pending, &pending, KxSIGA_Mask, &mask, KxTAG_END);
                if (pending) fired |= mask;
            }
        }
        if (fired) return fired;
    }
}

int64_t taskFind(KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    uint32_t tid = kxthreads::CurrentThreadId();
    std::lock_guard<kxthreads::Mutex> hold(taskLock());
    for (auto* t = reinterpret_cast<KxObjectHeader*>(taskList.head); t->succ; t = t->succ) {
        bool match = name ? t->name && strcmp(t->name, name) == 0 : threadIdOf(taskDataOf(taskClass, t)) == tid;
        if (match) return reinterpret_cast<intptr_t>(t);
    }
    return 0;
}

int64_t taskAllocSignal(TaskData* d) {
    std::atomic_ref<uint32_t> bits(d->signalBits);
    uint32_t old = bits.load();
    for (;;) {
        if (old == 0xffffffffu) break;
        int n = __builtin_ctz(~old);
        if (bits.compare_exchange_weak(old, old | (1u << n))) return n;
    }
    KxErrPos("kxtask", 366);
    Kx_Error("Cannot allocate signal %d", 32);
    return -1;
}

int64_t taskFreeSignal(TaskData* d, KxMsgArgs args) {
    auto n = int32_t(reinterpret_cast<intptr_t>(args)) & 31;
    std::atomic_ref<uint32_t>(d->signalBits).fetch_and(~(1u << n));
    return 0;
}

int64_t taskListTasks(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) return 0;
    std::lock_guard<kxthreads::Mutex> hold(taskLock());
    for (auto* t = reinterpret_cast<KxObjectHeader*>(taskList.head); t->succ; t = t->succ) {
        auto* node = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode), KxMEMF_CLEAR));
        if (!node) return 0;
        node->name = KxStrDup(t->name ? t->name : "");
        KxAddTail(list, node);
    }
    return 1;
}

// Own tags are handled here; each other tag goes to the superclass alone.
int64_t taskSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    TaskData* d = taskDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        if (method == KxRM_SET && item->tag == KxTASKA_Priority) {
            applyPriority(d, v);
            continue;
        }
        if (method == KxRM_GET) {
            if (item->tag == KxRA_SysObject) {
                if (v) *reinterpret_cast<void**>(v) = handleOf(d);
                continue;
            }
            if (item->tag == KxTASKA_ThreadId) {
                if (v) *reinterpret_cast<uint32_t*>(v) = threadIdOf(d);
                continue;
            }
            if (item->tag == KxTASKA_Priority) {
                if (v) *reinterpret_cast<int32_t*>(v) = std::atomic_ref<int32_t>(d->priority).load();
                continue;
            }
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t taskClassFree(void* obj) {
    if (obj == taskClass) taskClass = nullptr;
    return 1;
}

int64_t taskDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return taskCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return taskDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return taskSetGet(cl, obj, method, args);
    case KxRM_GET: return taskSetGet(cl, obj, method, args);
    case KxTASKM_WAIT: return taskWait(p1, args);
    case KxTASKCM_FINDTASK: return taskFind(args);
    case KxTASKM_ALLOCSIGNAL: return taskAllocSignal(taskDataOf(cl, obj));
    case KxTASKM_FREESIGNAL: return taskFreeSignal(taskDataOf(cl, obj), args);
    case KxTASKCM_LISTTASKS: return taskListTasks(args);
    case KxRCM_CLASSFREE: taskClassFree(obj); return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

void kxTaskFreeSignal(void* task, int32_t n) {
    if (!task || !taskClass) return;
    std::lock_guard<kxthreads::Mutex> hold(taskLock());
    for (auto* t = reinterpret_cast<KxObjectHeader*>(taskList.head); t->succ; t = t->succ) {
        if (t != task) continue;
        taskFreeSignal(taskDataOf(taskClass, t), reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(n)));
        return;
    }
}

KX_API uint32_t KxGetCurrentThreadId(void) {
    return kxthreads::CurrentThreadId();
}

KX_API void KxTaskWaitTermination(void) {
    kxthreads::ExitThread();
}

KX_API int32_t KxRegisterTaskClass(KxApp* app) {
    if (taskClass && KxClassFind(KxCLID_TASK) == taskClass) return 1;
    if (!KxRegisterSignalClass(app)) return 0;
    taskLock();
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_TASK, taskDispatcher, int32_t(sizeof(TaskData)),
                                KxRCA_Name, "kxtask", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxoops",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    taskClass = cl;
    return 1;
}
