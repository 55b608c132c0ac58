// Threads, priorities and recursive mutexes on POSIX threads.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <climits>
#include <ctime>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include "kxthreads/kxthreads.h"

namespace kxthreads {

struct Thread {
    pthread_t handle;
    std::atomic<uint32_t> id{0};
    // Start handshake: the new thread publishes its id, then waits until it may run.
    std::mutex gate;
    std::condition_variable changed;
    bool resumed = false;
};

namespace {
// Below this a thread cannot even run the sanitizers' bookkeeping.
constexpr uint64_t kMinStack = 64 * 1024;

struct Launch {
    Thread* thread;
    ThreadEntry entry;
    void* arg;
};

void* launch(void* p) {
    auto* l = static_cast<Launch*>(p);
    Thread* thread = l->thread;
    ThreadEntry entry = l->entry;
    void* arg = l->arg;
    delete l;
    {
        std::unique_lock<std::mutex> hold(thread->gate);
        thread->id.store(CurrentThreadId(), std::memory_order_release);
        thread->changed.notify_all();
        thread->changed.wait(hold, [&] { return thread->resumed; });
    }
    // From here on the record may be freed at any time (JoinThread, DetachThread).
    entry(arg);
    return nullptr;
}

// Thread-local storage of the loaded objects: the system carves it out of each thread's stack
// (several hundred kilobytes under the thread sanitizer), so it comes on top of the size asked for.
uint64_t staticTlsSize() {
    static const uint64_t size = [] {
        uint64_t total = 0;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* sum) -> int {
                for (int i = 0; i < info->dlpi_phnum; i++)
                    if (info->dlpi_phdr[i].p_type == PT_TLS)
                        *static_cast<uint64_t*>(sum) +=
                            info->dlpi_phdr[i].p_memsz + info->dlpi_phdr[i].p_align;
                return 0;
            },
            &total);
        return total;
    }();
    return size;
}

// Niceness of each level, and back.
constexpr int kNice[] = {19, 10, 5, 0, -5, -10};

int levelOfNice(int nice) {
    if (nice >= 19) return PriorityIdle;
    if (nice >= 10) return PriorityLowest;
    if (nice >= 1) return PriorityBelowNormal;
    if (nice == 0) return PriorityNormal;
    if (nice > -10) return PriorityAboveNormal;
    return PriorityHighest;
}
} // namespace

Thread* StartThread(ThreadEntry entry, void* arg, uint64_t stackSize, int* error, bool suspended) {
    int err = 0;
    if (!error) error = &err;
    *error = 0;
    if (!entry) {
        *error = EINVAL;
        return nullptr;
    }
    pthread_attr_t attr;
    if ((*error = pthread_attr_init(&attr)) != 0) return nullptr;
    if (stackSize) {
        uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
        uint64_t size = stackSize < kMinStack ? kMinStack : stackSize;
        if (size < uint64_t(PTHREAD_STACK_MIN)) size = uint64_t(PTHREAD_STACK_MIN);
        uint64_t tls = staticTlsSize();
        size = size > UINT64_MAX / 2 ? size : size + tls;
        if (size > UINT64_MAX - page) size = UINT64_MAX - page;
        size = (size + page - 1) / page * page;
        if ((*error = pthread_attr_setstacksize(&attr, size_t(size))) != 0) {
            pthread_attr_destroy(&attr);
            return nullptr;
        }
    }
    auto* thread = new Thread;
    auto* l = new Launch{thread, entry, arg};
    *error = pthread_create(&thread->handle, &attr, launch, l);
    pthread_attr_destroy(&attr);
    if (*error != 0) {
        delete l;
        delete thread;
        return nullptr;
    }
    {
        std::unique_lock<std::mutex> hold(thread->gate);
        thread->changed.wait(hold, [&] { return thread->id.load(std::memory_order_acquire) != 0; });
    }
    if (!suspended) ResumeThread(thread);
    return thread;
}

void ResumeThread(Thread* thread) {
    if (!thread) return;
    // Notified under the lock: once the thread runs it may free the record.
    std::lock_guard<std::mutex> hold(thread->gate);
    thread->resumed = true;
    thread->changed.notify_all();
}

uint32_t ThreadId(const Thread* thread) {
    return thread ? thread->id.load(std::memory_order_acquire) : 0;
}

bool JoinThread(Thread* thread) {
    if (!thread) return false;
    if (IsCurrentThread(thread)) {
        DetachThread(thread);
        return false;
    }
    bool ok = pthread_join(thread->handle, nullptr) == 0;
    delete thread;
    return ok;
}

void DetachThread(Thread* thread) {
    if (!thread) return;
    pthread_detach(thread->handle);
    delete thread;
}

bool IsCurrentThread(const Thread* thread) {
    return thread && pthread_equal(thread->handle, pthread_self());
}

void ExitThread() {
    pthread_exit(nullptr);
}

uint32_t CurrentThreadId() {
    thread_local uint32_t id = uint32_t(gettid());
    return id;
}

void SleepMs(int64_t ms) {
    if (ms <= 0) return;
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int SetThreadPriority(uint32_t threadId, int level) {
    if (level < PriorityIdle || level > PriorityHighest) level = PriorityNormal;
    if (setpriority(PRIO_PROCESS, id_t(threadId), kNice[level]) != 0) return errno;
    return 0;
}

int ThreadPriority(uint32_t threadId) {
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, id_t(threadId));
    if (nice == -1 && errno != 0) return -1;
    return levelOfNice(nice);
}

Mutex::Mutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() {
    pthread_mutex_destroy(&mutex_);
}

void Mutex::lock() {
    pthread_mutex_lock(&mutex_);
}

void Mutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}

bool Mutex::try_lock() {
    return pthread_mutex_trylock(&mutex_) == 0;
}

} // namespace kxthreads
