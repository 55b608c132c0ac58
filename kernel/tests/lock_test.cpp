// Recursive locks and the shared/exclusive semaphore, with real threads.
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <vector>

#include "kxthreadtest.h"

using namespace kxtest;

namespace {
inline KxMsgArgs mode(int64_t m) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(m));
}
int64_t obtain(void* sem, int64_t m) {
    return KxSendMsgA3(sem, KxSEMM_OBTAIN, 0, 0, mode(m));
}
int64_t attempt(void* sem, int64_t m) {
    return KxSendMsgA3(sem, KxSEMM_ATTEMPT, 0, 0, mode(m));
}
int64_t release(void* sem) {
    return KxSendMsgA3(sem, KxSEMM_RELEASE, 0, 0, nullptr);
}

// An attempt made by a thread of its own, released again at once when it succeeded.
int64_t attemptElsewhere(void* sem, int64_t m) {
    int64_t r = 0;
    std::thread t([&] {
        r = attempt(sem, m);
        if (r) release(sem);
    });
    t.join();
    return r;
}

class SemaphoreTest : public ThreadFixture {
  protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        sem = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
        ASSERT_NE(sem, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(sem);
        ThreadFixture::TearDown();
    }
    void* sem = nullptr;
};
} // namespace

// ---- locks ----

TEST(Lock, IsRecursiveAndKeepsOtherThreadsOut) {
    void* lock = KxLockAlloc();
    ASSERT_NE(lock, nullptr);
    KxLock(lock);
    KxLock(lock);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        KxLock(lock);
        entered = true;
        KxUnlock(lock);
    });
    KxUnlock(lock);
    EXPECT_FALSE(entered.load()); // still held once
    KxUnlock(lock);
    other.join();
    EXPECT_TRUE(entered.load());
    KxLockFree(lock);
}

TEST(Lock, GuardsACounterAcrossThreads) {
    void* lock = KxLockAlloc();
    ASSERT_NE(lock, nullptr);
    int64_t counter = 0; // plain on purpose: the lock alone keeps it whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; i++) {
                KxLock(lock);
                counter++;
                KxUnlock(lock);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    KxLockFree(lock);
}

TEST(Lock, NullLockIsIgnored) {
    KxLock(nullptr);
    KxUnlock(nullptr);
    KxLockFree(nullptr);
}

// ---- semaphores ----

TEST_F(SemaphoreTest, SharedThenExclusiveThenTwoReleasesFreeIt) {
    EXPECT_EQ(obtain(sem, KxSEM_SHARED), 1);
    EXPECT_EQ(attemptElsewhere(sem, KxSEM_SHARED), 1);
    EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1); // the only holder may upgrade
    EXPECT_EQ(attemptElsewhere(sem, KxSEM_SHARED), 0);
    EXPECT_EQ(release(sem), 0);
    EXPECT_EQ(attemptElsewhere(sem, KxSEM_SHARED), 0); // one level still held, exclusively
    EXPECT_EQ(release(sem), 0);
    EXPECT_EQ(attemptElsewhere(sem, KxSEM_EXCLUSIVE), 1);
}

TEST_F(SemaphoreTest, AttemptFailsAtOnceOnlyWhenTheModesConflict) {
    Gate holding, done;
    TaskThread holder([&] {
        EXPECT_EQ(obtain(sem, KxSEM_SHARED), 1);
        holding.open();
        done.wait();
        release(sem);
    });
    holding.wait();
    EXPECT_EQ(attempt(sem, KxSEM_EXCLUSIVE), 0);
    EXPECT_EQ(attempt(sem, KxSEM_SHARED), 1);
    EXPECT_EQ(attempt(sem, KxSEM_EXCLUSIVE), 0); // no upgrade beside another holder
    release(sem);
    done.open();
    holder.join();
    EXPECT_EQ(attempt(sem, KxSEM_EXCLUSIVE), 1);
    release(sem);
}

TEST_F(SemaphoreTest, ExclusiveWaitsUntilBothSharedHoldersReleased) {
    Gate holdingA, holdingB, releaseA, releaseB;
    std::atomic<int> released{0};
    std::atomic<bool> granted{false};
    auto sharedHolder = [&](Gate& holding, Gate& go) {
        return [&] {
            EXPECT_EQ(obtain(sem, KxSEM_SHARED), 1);
            holding.open();
            go.wait();
            released++;
            release(sem);
        };
    };
    TaskThread a(sharedHolder(holdingA, releaseA));
    TaskThread b(sharedHolder(holdingB, releaseB));
    holdingA.wait();
    holdingB.wait();
    TaskThread writer([&] {
        EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
        EXPECT_EQ(released.load(), 2);
        granted = true;
        release(sem);
    });
    ASSERT_TRUE(blockedInWait(writer.threadId()));
    releaseA.open();
    a.join();
    EXPECT_FALSE(granted.load());
    releaseB.open();
    b.join();
    writer.join();
    EXPECT_TRUE(granted.load());
}

TEST_F(SemaphoreTest, WritersNeverOverlapEachOtherOrReaders) {
    std::atomic<int> writersInside{0}, readersInside{0};
    int64_t counter = 0;
    std::vector<std::unique_ptr<TaskThread>> threads;
    for (int w = 0; w < 3; w++)
        threads.push_back(std::make_unique<TaskThread>([&] {
            for (int i = 0; i < 1000; i++) {
                ASSERT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
                EXPECT_EQ(writersInside.fetch_add(1), 0);
                EXPECT_EQ(readersInside.load(), 0);
                counter++;
                writersInside--;
                release(sem);
            }
        }));
    for (int r = 0; r < 2; r++)
        threads.push_back(std::make_unique<TaskThread>([&] {
            for (int i = 0; i < 1000; i++) {
                ASSERT_EQ(obtain(sem, KxSEM_SHARED), 1);
                ASSERT_EQ(obtain(sem, KxSEM_SHARED), 1); // nested
                readersInside++;
                EXPECT_EQ(writersInside.load(), 0);
                readersInside--;
                release(sem);
                release(sem);
            }
        }));
    threads.clear();
    EXPECT_EQ(counter, 3000);
}

TEST_F(SemaphoreTest, ReleaseWithoutAHoldChangesNothing) {
    EXPECT_EQ(release(sem), 0);
    EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
    EXPECT_EQ(attemptElsewhere(sem, KxSEM_SHARED), 0);
    release(sem);
    EXPECT_EQ(release(sem), 0);
    EXPECT_EQ(attemptElsewhere(sem, KxSEM_EXCLUSIVE), 1);
}

TEST_F(SemaphoreTest, WaitersAreWokenByPriority) {
    errno = 0;
    if (getpriority(PRIO_PROCESS, 0) != 0) GTEST_SKIP() << "the process does not run at normal priority";
    if (!canSeeWaits()) GTEST_SKIP() << "the system does not show where a thread waits";
    ASSERT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
    std::mutex orderLock;
    std::vector<int32_t> order;
    std::vector<std::unique_ptr<TaskThread>> waiters;
    // Queued in an order that differs from their priorities.
    for (int32_t level : {KxTASKPRI_LOWEST, KxTASKPRI_NORMAL, KxTASKPRI_BELOWNORMAL}) {
        waiters.push_back(std::make_unique<TaskThread>(
            [&, level] {
                EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
                {
                    std::lock_guard<std::mutex> hold(orderLock);
                    order.push_back(level);
                }
                release(sem);
            },
            level));
        ASSERT_TRUE(blockedInWait(waiters.back()->threadId()));
    }
    release(sem);
    waiters.clear();
    EXPECT_EQ(order, (std::vector<int32_t>{KxTASKPRI_NORMAL, KxTASKPRI_BELOWNORMAL, KxTASKPRI_LOWEST}));
}

TEST_F(SemaphoreTest, ThreadTableHoldsAtMost110Threads) {
    Gate done;
    std::atomic<int> holding{0};
    std::vector<std::unique_ptr<TaskThread>> holders;
    for (int i = 0; i < 110; i++)
        holders.push_back(std::make_unique<TaskThread>([&] {
            EXPECT_EQ(attempt(sem, KxSEM_SHARED), 1);
            holding++;
            done.wait();
            release(sem);
        }));
    ASSERT_TRUE(eventually([&] { return holding.load() == 110; }));
    OutputWatch out;
    EXPECT_EQ(attempt(sem, KxSEM_SHARED), 0);
    EXPECT_NE(out.text().find("Cannot allocate semaphore"), std::string::npos);
    done.open();
    holders.clear();
    EXPECT_EQ(attempt(sem, KxSEM_SHARED), 1); // the ended threads' entries are free again
    release(sem);
}

TEST_F(SemaphoreTest, ThreadsWithoutTasksDoNotFillTheTable) {
    for (int i = 0; i < 130; i++)
        EXPECT_EQ(attemptElsewhere(sem, KxSEM_EXCLUSIVE), 1) << "thread " << i;
}

TEST_F(SemaphoreTest, AnEndedThreadGivesUpItsHold) {
    {
        TaskThread leaver([&] {
            EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
            EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
        });
    }
    EXPECT_EQ(attempt(sem, KxSEM_EXCLUSIVE), 1);
    release(sem);
}

TEST_F(SemaphoreTest, ForgetThreadReleasesWhatTheThreadHeld) {
    uint32_t tid = 0;
    std::thread t([&] {
        tid = KxGetCurrentThreadId();
        EXPECT_EQ(obtain(sem, KxSEM_SHARED), 1);
    });
    t.join();
    EXPECT_EQ(attempt(sem, KxSEM_EXCLUSIVE), 0);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_SEMAPHORE, KxSEMCM_FORGETTHREAD, 0, 0, mode(tid)), 1);
    EXPECT_EQ(attempt(sem, KxSEM_EXCLUSIVE), 1);
    release(sem);
}

TEST_F(SemaphoreTest, DeadLockIsReportedAndTheWaiterKeepsWaiting) {
    int32_t standard = 0, now = 0;
    ASSERT_EQ(KxGetClassAttrs(KxCLID_SEMAPHORE, KxSEMCA_DeadLockTime, &standard, KxTAG_END), 0);
    EXPECT_EQ(standard, 3000000);
    ASSERT_EQ(KxSetClassAttrs(KxCLID_SEMAPHORE, KxSEMCA_DeadLockTime, 20, KxTAG_END), 0);
    KxGetClassAttrs(KxCLID_SEMAPHORE, KxSEMCA_DeadLockTime, &now, KxTAG_END);
    EXPECT_EQ(now, 20);

    Gate holding, go;
    std::atomic<bool> ownerDone{false}, granted{false};
    TaskThread owner([&] {
        EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
        holding.open();
        go.wait();
        ownerDone = true;
        release(sem);
    });
    holding.wait();
    OutputWatch out;
    TaskThread waiter([&] {
        EXPECT_EQ(obtain(sem, KxSEM_EXCLUSIVE), 1);
        EXPECT_TRUE(ownerDone.load()); // never two exclusive holders
        granted = true;
        release(sem);
    });
    EXPECT_TRUE(out.waitFor("Dead Lock"));
    EXPECT_FALSE(granted.load());
    go.open();
    owner.join();
    waiter.join();
    EXPECT_TRUE(granted.load());
    KxSetClassAttrs(KxCLID_SEMAPHORE, KxSEMCA_DeadLockTime, standard, KxTAG_END);
}

TEST_F(SemaphoreTest, SysObjectReadsZero) {
    void* handle = &handle;
    EXPECT_EQ(KxGetAttrs(sem, KxRA_SysObject, &handle, KxTAG_END), 0);
    EXPECT_EQ(handle, nullptr);
}
