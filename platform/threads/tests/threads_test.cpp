// Threads, priorities, recursive mutexes and auto-reset events of the system layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "kxthreads/kxthreads.h"

using namespace kxthreads;

namespace {
struct Probe {
    std::atomic<uint32_t> id{0};
    std::atomic<bool> ran{false};
    char* deepest = nullptr;
};

void probe(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    char big[200 * 1024]; // fits only in a stack of the size asked for
    big[0] = 1;
    p->deepest = big;
    p->id = CurrentThreadId();
    p->ran = true;
}

void setFlag(void* arg) {
    static_cast<std::atomic<bool>*>(arg)->store(true);
}
} // namespace

TEST(TaskThreads, StartRunsTheEntryOnAThreadOfItsOwn) {
    Probe p;
    int error = -1;
    Thread* t = StartThread(probe, &p, 512 * 1024, &error);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(error, 0);
    uint32_t id = ThreadId(t);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, CurrentThreadId());
    EXPECT_FALSE(IsCurrentThread(t));
    EXPECT_TRUE(JoinThread(t));
    EXPECT_TRUE(p.ran.load());
    EXPECT_EQ(p.id.load(), id);
}

TEST(TaskThreads, SuspendedThreadWaitsForResume) {
    std::atomic<bool> ran{false};
    Thread* t = StartThread(setFlag, &ran, 0, nullptr, true);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(ThreadId(t), 0u); // known before it runs
    for (int i = 0; i < 1000; i++) // room to run, were it not held
        std::this_thread::yield();
    EXPECT_FALSE(ran.load());
    ResumeThread(t);
    JoinThread(t);
    EXPECT_TRUE(ran.load());
}

TEST(TaskThreads, StartFailsCleanlyForAnImpossibleStack) {
    std::atomic<bool> ran{false};
    int error = 0;
    EXPECT_EQ(StartThread(setFlag, &ran, uint64_t(1) << 46, &error), nullptr);
    EXPECT_NE(error, 0);
    EXPECT_EQ(StartThread(nullptr, nullptr, 0, &error), nullptr);
    EXPECT_NE(error, 0);
    EXPECT_FALSE(ran.load());
}

TEST(TaskThreads, LoweredPriorityReadsBack) {
    errno = 0;
    if (getpriority(PRIO_PROCESS, 0) != 0) GTEST_SKIP() << "the process does not run at normal priority";
    std::vector<int> got;
    std::thread t([&] {
        uint32_t id = CurrentThreadId();
        got.push_back(ThreadPriority(id));
        for (int level : {PriorityBelowNormal, PriorityLowest, PriorityIdle}) {
            EXPECT_EQ(SetThreadPriority(id, level), 0);
            got.push_back(ThreadPriority(id));
        }
    });
    t.join();
    EXPECT_EQ(got, (std::vector<int>{PriorityNormal, PriorityBelowNormal, PriorityLowest, PriorityIdle}));
}

TEST(LockMutex, IsRecursiveAndExcludesOtherThreads) {
    Mutex m;
    m.lock();
    m.lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        got = m.try_lock();
        if (got) m.unlock();
    });
    other.join();
    EXPECT_FALSE(got.load());
    m.unlock();
    m.unlock();
    std::thread again([&] {
        std::lock_guard<Mutex> hold(m);
        got = true;
    });
    again.join();
    EXPECT_TRUE(got.load());
}

TEST(SignalEvents, AutoResetTakesOneSetPerWait) {
    int error = -1;
    Event* e = CreateEvent(&error);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitEvent(e, 0), kWaitTimeout);
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitEvent(e, 0), 0);
    EXPECT_EQ(WaitEvent(e, 10), kWaitTimeout);
    CloseEvent(e);
}

TEST(SignalEvents, WaitAnyTakesTheLowestSignalledEvent) {
    Event* events[kMaxWaitEvents];
    for (auto& e : events)
        ASSERT_NE(e = CreateEvent(nullptr), nullptr);
    SetEvent(events[9]);
    SetEvent(events[4]);
    EXPECT_EQ(WaitAny(events, kMaxWaitEvents, -1), 4);
    EXPECT_EQ(WaitAny(events, kMaxWaitEvents, -1), 9);
    EXPECT_EQ(WaitAny(events, kMaxWaitEvents, 5), kWaitTimeout);
    EXPECT_EQ(WaitAny(events, kMaxWaitEvents + 1, 0), kWaitFailed);
    EXPECT_EQ(WaitAny(events, 0, 0), kWaitFailed);
    Event* withNull[2] = {events[0], nullptr};
    EXPECT_EQ(WaitAny(withNull, 2, 0), kWaitFailed);
    for (Event* e : events)
        CloseEvent(e);
}

TEST(SignalEvents, AnotherThreadWakesAWaiter) {
    Event* events[3] = {CreateEvent(nullptr), CreateEvent(nullptr), CreateEvent(nullptr)};
    std::thread setter([&] { SetEvent(events[2]); });
    EXPECT_EQ(WaitAny(events, 3, 60000), 2);
    setter.join();
    for (Event* e : events)
        CloseEvent(e);
}

TEST(SignalEvents, EachSetWakesExactlyOneOfManyWaiters) {
    Event* e = CreateEvent(nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; i++)
        waiters.emplace_back([&] {
            if (WaitEvent(e, 60000) == 0) woken++;
        });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 4; i++) {
        SetEvent(e);
        while (woken.load() < i + 1 && std::chrono::steady_clock::now() < end) // one set, one waiter
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 4);
    CloseEvent(e);
}
