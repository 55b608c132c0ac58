// Threads, priorities, recursive mutexes and auto-reset events of the system layer.
#pragma once

#include <cstdint>
#include <pthread.h>

namespace kxthreads {

// ---- threads ----

struct Thread; // a started thread, joinable until JoinThread or DetachThread frees the record

typedef void (*ThreadEntry)(void* arg);

// Starts entry(arg) on a new thread with at least stackSize bytes of stack (0: the default). Returns once
// the new thread runs and its id is known; null with *error set to the system's error number on failure.
// A thread started suspended waits for ResumeThread before it calls entry.
Thread* StartThread(ThreadEntry entry, void* arg, uint64_t stackSize, int* error, bool suspended = false);
void ResumeThread(Thread* thread);
// The system thread id of a started thread.
uint32_t ThreadId(const Thread* thread);
// Waits until the thread has ended and frees the record. A thread cannot join itself: the record is then
// only detached. Returns false for a null record or a failed join.
bool JoinThread(Thread* thread);
// Frees the record; the thread runs on and cleans up after itself when it ends.
void DetachThread(Thread* thread);
bool IsCurrentThread(const Thread* thread);
// Ends the calling thread; destructors of the frames on its stack run.
[[noreturn]] void ExitThread();

uint32_t CurrentThreadId();
void SleepMs(int64_t ms);
// Milliseconds of a steady clock.
int64_t NowMs();

// ---- priorities ----

// Priority levels as the kernel counts them.
enum PriorityLevel : int {
    PriorityIdle = 0,
    PriorityLowest = 1,
    PriorityBelowNormal = 2,
    PriorityNormal = 3,
    PriorityAboveNormal = 4,
    PriorityHighest = 5,
};

// Sets the level of the thread with the given id. Returns 0, or the system's error number: EACCES or EPERM
// when the user may not raise it (expected for ordinary users).
int SetThreadPriority(uint32_t threadId, int level);
// The level in effect for the thread, or -1 when it cannot be read.
int ThreadPriority(uint32_t threadId);

// ---- recursive mutex ----

class Mutex {
  public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();
    bool try_lock();

  private:
    pthread_mutex_t mutex_;
};

// ---- auto-reset events ----

struct Event;

constexpr int kMaxWaitEvents = 16;
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

// A new unsignalled auto-reset event; null with *error set when the system has none left.
Event* CreateEvent(int* error);
void CloseEvent(Event* event);
// Signals the event; it stays signalled until one wait takes it.
bool SetEvent(Event* event);
// Waits at most timeoutMs (negative: no limit). Returns 0 when the event was taken, kWaitTimeout or
// kWaitFailed.
int WaitEvent(Event* event, int64_t timeoutMs);
// Waits for any of count events (1 to kMaxWaitEvents) and takes one. Returns its index (the lowest of
// those signalled), kWaitTimeout or kWaitFailed.
int WaitAny(Event* const* events, int count, int64_t timeoutMs);

} // namespace kxthreads
