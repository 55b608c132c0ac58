// The background job executor: order of jobs, quit jobs, sub-jobs, synchronized jobs, notifications.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kxthreadtest.h"
#include "kxobjtest.h"

using namespace kxtest;

namespace {
constexpr uint32_t kTargetId = 4950;
constexpr uint32_t kRecord = kTargetId * 1000;      // p1 value -> 1
constexpr uint32_t kEcho = kTargetId * 1000 + 1;    // p1 value -> p1 (0 fails)
constexpr uint32_t kBlock = kTargetId * 1000 + 2;   // waits for the gate -> 1
constexpr uint32_t kNotify = kTargetId * 1000 + 3;  // p1 context, args result
constexpr uint32_t kLock = kTargetId * 1000 + 4;    // -> 1
constexpr uint32_t kRelease = kTargetId * 1000 + 5; // -> 1

struct Journal {
    std::mutex lock;
    std::vector<int64_t> values;
    std::vector<std::pair<int64_t, int64_t>> notes; // (context, result)
    std::string trace;                              // L call R around each call
    std::set<uint32_t> threads;
    Gate* gate = nullptr;
    std::atomic<bool> blocking{false};
};
Journal* journal = nullptr;

int64_t targetDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto note = [&](int64_t v, char c) {
        std::lock_guard<std::mutex> hold(journal->lock);
        journal->values.push_back(v);
        journal->trace += c;
        journal->threads.insert(KxGetCurrentThreadId());
    };
    switch (method) {
    case kRecord: note(p1 + p2 + reinterpret_cast<intptr_t>(args), 'C'); return 1;
    case kEcho: note(p1, 'C'); return p1;
    case kBlock:
        journal->blocking = true;
        journal->gate->wait();
        return 1;
    case kNotify: {
        std::lock_guard<std::mutex> hold(journal->lock);
        journal->notes.emplace_back(p1, reinterpret_cast<intptr_t>(args));
        journal->trace += 'N';
        return 1;
    }
    case kLock: {
        std::lock_guard<std::mutex> hold(journal->lock);
        journal->trace += 'L';
        return 1;
    }
    case kRelease: {
        std::lock_guard<std::mutex> hold(journal->lock);
        journal->trace += 'R';
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class ExecutorTest : public ThreadFixture {
  protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        journal = &j;
        j.gate = &gate;
        ASSERT_NE(
            KxClassCreate(KxCLID_ROOT, kTargetId, targetDispatch, 0, KxRCA_Name, "asynctarget", KxTAG_END),
            nullptr);
        // Held by the test, so that a job's reference never is the last one.
        target = KxObjectCreate(kTargetId, KxTAG_END);
        ASSERT_NE(target, nullptr);
        KxSendMsgA3(target, KxRM_REF, 0, 0, nullptr);
    }
    void TearDown() override {
        gate.open();
        KxSendMsgA3(target, KxRM_UNREF, 0, 0, nullptr);
        journal = nullptr;
        ThreadFixture::TearDown();
    }
    // Occupies the executor's worker until the gate opens.
    void blockWorker(void* exec) {
        ASSERT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3NOREFCOUNT, target, kBlock, KxTAG_END), 1);
        ASSERT_TRUE(eventually([&] { return j.blocking.load(); }));
    }
    std::vector<int64_t> values() {
        std::lock_guard<std::mutex> hold(j.lock);
        return j.values;
    }
    size_t noteCount() {
        std::lock_guard<std::mutex> hold(j.lock);
        return j.notes.size();
    }

    Journal j;
    Gate gate;
    void* target = nullptr;
};

} // namespace

TEST_F(ExecutorTest, QueueRunsOldestFirstAndStackNewestFirst) {
    struct Case {
        int32_t stackLike;
        std::vector<int64_t> expected;
    };
    for (const Case& c : {Case{0, {1, 2, 3}}, Case{1, {3, 2, 1}}}) {
        j.values.clear();
        j.blocking = false;
        Gate local;
        j.gate = &local;
        void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxASYNCA_StackLike, c.stackLike, KxTAG_END);
        ASSERT_NE(exec, nullptr);
        int32_t stackLike = -1;
        KxGetAttrs(exec, KxASYNCA_StackLike, &stackLike, KxTAG_END);
        EXPECT_EQ(stackLike, c.stackLike);
        blockWorker(exec);
        for (int64_t v : {1, 2, 3})
            EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kRecord, KxRA_P1, v, KxTAG_END), 1);
        local.open();
        KxObjectDelete(exec); // the quit job comes last
        EXPECT_EQ(values(), c.expected) << "stack-like " << c.stackLike;
        j.gate = &gate;
    }
}

TEST_F(ExecutorTest, JobsGetTheirThreeParameters) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kRecord, KxRA_P1, 100, KxRA_P2, 20, KxRA_P3, 3,
                         KxASYNCA_NotifyObj, target, KxASYNCA_NotifyMth, kNotify, KxASYNCA_NotifyContext, 77,
                         KxTAG_END),
              1);
    ASSERT_TRUE(eventually([&] { return noteCount() == 1; }));
    EXPECT_EQ(values(), std::vector<int64_t>{123});
    EXPECT_EQ(j.notes[0], (std::pair<int64_t, int64_t>{77, 1}));
    EXPECT_EQ(j.threads.count(KxGetCurrentThreadId()), 0u); // ran on the worker
    KxObjectDelete(exec);
}

TEST_F(ExecutorTest, QueuedJobHoldsAReferenceOnItsTarget) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    blockWorker(exec);
    auto refs = [&] {
        int32_t n = -1;
        KxGetAttrs(target, KxRA_RefCount, &n, KxTAG_END);
        return n;
    };
    EXPECT_EQ(refs(), 1);
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kRecord, KxRA_P1, 1, KxASYNCA_NotifyObj, target,
                         KxASYNCA_NotifyMth, kNotify, KxTAG_END),
              1);
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3NOREFCOUNT, target, kRecord, KxRA_P1, 2, KxTAG_END), 1);
    EXPECT_EQ(refs(), 2);
    gate.open();
    ASSERT_TRUE(eventually([&] { return noteCount() == 1; }));
    KxObjectDelete(exec);
    EXPECT_EQ(refs(), 1);
}

TEST_F(ExecutorTest, QuitJobEndsTheWorkerAfterItsRound) {
    int32_t before = taskCount();
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(taskCount(), before + 1);
    blockWorker(exec);
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kRecord, KxRA_P1, 1, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, nullptr, 0, KxTAG_END), 1); // method 0: quit
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kRecord, KxRA_P1, 2, KxTAG_END), 1);
    gate.open();
    // The worker stops; later jobs are refused (probed with a job that leaves no value).
    ASSERT_TRUE(
        eventually([&] { return KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kLock, KxTAG_END) == 0; }));
    EXPECT_EQ(KxSendMsgA3(exec, KxASYNCM_QUIT, 0, 0, nullptr), 0);
    EXPECT_EQ(values(), (std::vector<int64_t>{1, 2}));
    KxObjectDelete(exec);
    EXPECT_EQ(taskCount(), before);
}

TEST_F(ExecutorTest, SplitJobRunsEverySubJobInParallelAndReportsFailure) {
    struct Case {
        std::vector<int64_t> p1;
        int64_t result;
    };
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    int64_t context = 0;
    for (const Case& c : {Case{{1, 2, 3, 4}, 1}, Case{{5, 0, 6, 7}, 0}}) {
        j.values.clear();
        j.threads.clear();
        size_t notes = noteCount();
        EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kEcho, KxRA_P1, c.p1.data(),
                             KxASYNCA_SubJobCount, 4, KxASYNCA_NotifyObj, target, KxASYNCA_NotifyMth, kNotify,
                             KxASYNCA_NotifyContext, ++context, KxTAG_END),
                  1);
        ASSERT_TRUE(eventually([&] { return noteCount() == notes + 1; }));
        std::vector<int64_t> got = values();
        std::sort(got.begin(), got.end());
        std::vector<int64_t> want = c.p1;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(j.threads.size(), 4u); // one temporary executor each
        EXPECT_EQ(j.notes.back(), (std::pair<int64_t, int64_t>{context, c.result}));
    }
    KxObjectDelete(exec);
}

TEST_F(ExecutorTest, SynchronizedJobReturnsItsResultAndStillNotifies) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kEcho, KxRA_P1, 42, KxASYNCA_Synchronize, 1,
                         KxASYNCA_NotifyObj, target, KxASYNCA_NotifyMth, kNotify, KxASYNCA_NotifyContext, 9,
                         KxTAG_END),
              42);
    EXPECT_EQ(values(), std::vector<int64_t>{42});
    ASSERT_EQ(noteCount(), 1u);
    EXPECT_EQ(j.notes[0], (std::pair<int64_t, int64_t>{9, 42}));
    KxObjectDelete(exec);
}

TEST_F(ExecutorTest, SynchronizedSplitJobReturnsWhenAllSubJobsRan) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    int64_t p1[3] = {10, 20, 30}, p2[3] = {1, 2, 3};
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3NOREFCOUNT, target, kRecord, KxRA_P1, p1, KxRA_P2, p2,
                         KxASYNCA_SubJobCount, 3, KxASYNCA_Synchronize, 1, KxTAG_END),
              1);
    std::vector<int64_t> got = values();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int64_t>{11, 22, 33}));
    KxObjectDelete(exec);
}

TEST_F(ExecutorTest, LockObjectIsToldAroundTheCallAndTheNotification) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kRecord, KxASYNCA_LockObj, target, KxASYNCA_LockMth,
                         kLock, KxASYNCA_ReleaseMth, kRelease, KxASYNCA_NotifyObj, target, KxASYNCA_NotifyMth,
                         kNotify, KxTAG_END),
              1);
    ASSERT_TRUE(eventually([&] { return noteCount() == 1; }));
    KxObjectDelete(exec);
    EXPECT_EQ(j.trace, "LCRLNR");
}

TEST_F(ExecutorTest, BadSubJobCountIsRefused) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    OutputWatch out;
    EXPECT_EQ(KxSendMsg3(exec, KxASYNCM_DOMSGA3, target, kRecord, KxASYNCA_SubJobCount, -2, KxTAG_END), 0);
    EXPECT_NE(out.text().find("sub-jobs"), std::string::npos);
    KxObjectDelete(exec);
    EXPECT_TRUE(values().empty());
}

TEST_F(ExecutorTest, AllocGivesPointersIntoOneBlock) {
    char* block = nullptr;
    auto** array =
        reinterpret_cast<char**>(KxSendClassMsgA3(KxCLID_ASYNCEXECUTOR, KxASYNCCM_ALLOC, 3, 24, &block));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], block);
    EXPECT_EQ(array[1] - array[0], 24);
    EXPECT_EQ(array[2] - array[1], 24);
    for (int i = 0; i < 72; i++)
        EXPECT_EQ(block[i], 0);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_ASYNCEXECUTOR, KxASYNCCM_FREE, 0, 0, array), 1); // both blocks
    OutputWatch out;
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_ASYNCEXECUTOR, KxASYNCCM_ALLOC, -1, 24, &block), 0);
    EXPECT_NE(out.text().find("Cannot allocate"), std::string::npos);
}

TEST_F(ExecutorTest, PriorityIsStoredAndDefaultsToBelowNormal) {
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    int32_t priority = -1;
    KxGetAttrs(exec, KxASYNCA_Priority, &priority, KxTAG_END);
    EXPECT_EQ(priority, KxTASKPRI_BELOWNORMAL);
    KxSetAttrs(exec, KxASYNCA_Priority, KxTASKPRI_LOWEST, KxASYNCA_StackLike, 1, KxTAG_END);
    int32_t stackLike = 0;
    KxGetAttrs(exec, KxASYNCA_Priority, &priority, KxASYNCA_StackLike, &stackLike, KxTAG_END);
    EXPECT_EQ(priority, KxTASKPRI_LOWEST);
    EXPECT_EQ(stackLike, 1);
    KxObjectDelete(exec);
}
