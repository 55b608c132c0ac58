// The idle queue (priorities, per-pass limits, deferral, references, stripping) and the main loop.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"
#include "kxapprecord.h"
#include "kxtest.h"
#include "kxthreadtest.h"

namespace {
class IdleTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxClassCreate(KxCLID_ROOT, targetClass, targetDispatcher, 0, KxRCA_Name, "idletarget", KxTAG_END);
        log().clear();
    }
    void TearDown() override {
        if (app_) KxAppDelete(app_);
    }

  public:
    static constexpr uint32_t targetClass = 900200;
    static constexpr uint32_t noteMethod = 900200000;

    struct Note {
        void* obj;
        int64_t p1, p2;
        intptr_t args;
    };
    static std::vector<std::string>& log() {
        static std::vector<std::string> entries;
        return entries;
    }
    static std::vector<Note>& notes() {
        static std::vector<Note> n;
        return n;
    }
    static int64_t targetDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                    KxMsgArgs args) {
        if (method == noteMethod) {
            notes().push_back({obj, p1, p2, reinterpret_cast<intptr_t>(args)});
            log().push_back("msg" + std::to_string(reinterpret_cast<intptr_t>(args)));
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    static void* newTarget() {
        void* obj = KxObjectCreate(targetClass, KxTAG_END);
        KxSendMsgA3(obj, KxRM_REF, 0, 0, nullptr);
        return obj;
    }
    static void drop(void* obj) { KxSendMsgA3(obj, KxRM_UNREF, 0, 0, nullptr); }
    static int32_t refs(void* obj) {
        int32_t n = -1;
        KxGetAttrs(obj, KxRA_RefCount, &n, KxTAG_END);
        return n;
    }
    static void record(int64_t what, int64_t) { log().push_back(std::to_string(what)); }
    static KxMsgArgs word(int64_t v) { return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v)); }

  protected:
    KxApp* app_ = nullptr;
};

using Idle = IdleTest;
using MainLoop = IdleTest;

int countOf(const std::vector<std::string>& log, char first) {
    int n = 0;
    for (auto& s : log)
        n += !s.empty() && s[0] == first;
    return n;
}
} // namespace

TEST_F(Idle, APassRunsAtMostAHundredOrdinaryAndTwoHundredInAll) {
    for (int i = 0; i < 150; i++) {
        KxAppDoWhenIdle(app_, record, 1000 + i);
        KxAppDoWhenIdleLowPri(app_, record, 2000 + i);
    }
    EXPECT_EQ(KxAppDoIdle(app_), 1);
    ASSERT_EQ(log().size(), 200u);
    EXPECT_EQ(countOf(log(), '1'), 100);
    EXPECT_EQ(log()[99], "1099");
    EXPECT_EQ(log()[100], "2000");
    log().clear();
    EXPECT_EQ(KxAppDoIdle(app_), 1);
    EXPECT_EQ(countOf(log(), '1'), 50);
    EXPECT_EQ(countOf(log(), '2'), 50);
    log().clear();
    EXPECT_EQ(KxAppDoIdle(app_), 0);
    EXPECT_TRUE(log().empty());
}

namespace {
void queueAnother(int64_t depth, int64_t) {
    IdleTest::log().push_back("run" + std::to_string(depth));
    if (depth == 0) KxAppDoWhenIdle(nullptr, queueAnother, 1);
}
} // namespace

TEST_F(Idle, WorkQueuedByRunningWorkWaitsForTheNextPass) {
    KxAppDoWhenIdle(app_, queueAnother, 0);
    KxAppDoIdle(app_);
    EXPECT_EQ(log(), std::vector<std::string>{"run0"});
    KxAppDoIdle(app_);
    EXPECT_EQ(log(), (std::vector<std::string>{"run0", "run1"}));
}

TEST_F(Idle, HighPriorityMessageRunsFirstInTheNextPass) {
    void* target = newTarget();
    for (int i = 0; i < 300; i++)
        KxAppDoWhenIdle(app_, record, i);
    KxAppDoMsgAWhenIdleHiPri(app_, target, noteMethod, word(7));
    KxAppDoIdle(app_);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log()[0], "msg7");
    EXPECT_EQ(log()[1], "0");
    while (KxAppDoIdle(app_)) {
    }
    drop(target);
}

TEST_F(Idle, MessagesCarryTheirParametersAndHoldAReferenceUntilRun) {
    void* target = newTarget();
    static KxTagItem list[] = {{KxTAG_END, 0, 0}};
    KxAppDoMsgAWhenIdle(app_, target, noteMethod, list);
    KxAppDoMsgA2WhenIdle(app_, target, noteMethod, 11, list);
    KxAppDoMsgA3WhenIdle(app_, target, noteMethod, 21, 22, list);
    KxAppDoMsgAWhenIdleAlways(app_, target, noteMethod, list);
    EXPECT_EQ(refs(target), 5);
    notes().clear();
    KxAppDoIdle(app_);
    ASSERT_EQ(notes().size(), 4u);
    auto l = reinterpret_cast<intptr_t>(list);
    EXPECT_EQ(notes()[0].p1, 0);
    EXPECT_EQ(notes()[0].p2, 0);
    EXPECT_EQ(notes()[0].args, l);
    EXPECT_EQ(notes()[1].p1, 11);
    EXPECT_EQ(notes()[1].p2, 0);
    EXPECT_EQ(notes()[1].args, l);
    EXPECT_EQ(notes()[2].p1, 21);
    EXPECT_EQ(notes()[2].p2, 22);
    EXPECT_EQ(notes()[2].args, l);
    EXPECT_EQ(refs(target), 1);
    drop(target);
}

TEST_F(Idle, DisabledProcessingDefersWorkUntilRunIdleQueue) {
    void* target = newTarget();
    KxAppDisableIdleProcessing();
    EXPECT_EQ(KxAppDoWhenIdle(app_, record, 1), 0);
    EXPECT_EQ(KxAppDoWhenIdleLowPri(app_, record, 2), 0);
    EXPECT_EQ(KxAppDoMsgAWhenIdleHiPri(app_, target, noteMethod, word(3)), 0);
    EXPECT_EQ(KxAppDoIdle(app_), 0);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(KxAppIdleMessagesPending(app_), 1);
    KxAppRunIdleQueue(app_);
    EXPECT_EQ(log(), (std::vector<std::string>{"msg3", "1", "2"}));
    EXPECT_EQ(KxAppIdleMessagesPending(app_), 0);
    // Processing is on again; an unmatched run does not turn it off for ever.
    KxAppRunIdleQueue(app_);
    log().clear();
    KxAppDoWhenIdle(app_, record, 4);
    KxAppDoIdle(app_);
    EXPECT_EQ(log(), std::vector<std::string>{"4"});
    drop(target);
}

TEST_F(Idle, WithoutQueuesWorkRunsAtOnce) {
    KxAppDelete(app_);
    app_ = nullptr;
    EXPECT_EQ(KxAppDoWhenIdle(nullptr, record, 5), 0);
    EXPECT_EQ(log(), std::vector<std::string>{"5"});
}

TEST_F(Idle, StripRemovesTheObjectsMessagesWithoutRunningThem) {
    void* target = newTarget();
    void* other = newTarget();
    KxAppDoMsgAWhenIdle(app_, target, noteMethod, word(1));
    KxAppDoWhenIdle(app_, record, 2);
    KxAppDoMsgAWhenIdle(app_, other, noteMethod, word(3));
    KxAppDoMsgAWhenIdleLowPri(app_, target, noteMethod, word(4));
    KxAppDisableIdleProcessing();
    KxAppDoMsgA2WhenIdle(app_, target, noteMethod, 0, word(5));
    KxAppStripIdleMsgs(app_, target);
    KxAppRunIdleQueue(app_);
    while (KxAppDoIdle(app_)) {
    }
    EXPECT_EQ(log(), (std::vector<std::string>{"2", "msg3"}));
    // Stripped entries keep the reference they took (the object is being deleted).
    EXPECT_EQ(refs(target), 4);
    KxObjectDelete(target);
    drop(other);
}

TEST_F(Idle, FlushToObjectRunsOnlyItsMessagesInQueueOrder) {
    void* target = newTarget();
    void* other = newTarget();
    KxAppDoMsgAWhenIdleLowPri(app_, target, noteMethod, word(1));
    KxAppDoMsgAWhenIdle(app_, target, noteMethod, word(2));
    KxAppDoWhenIdle(app_, record, 3);
    KxAppDoMsgAWhenIdle(app_, other, noteMethod, word(4));
    KxAppDoMsgA3WhenIdle(app_, target, noteMethod, 0, 0, word(5));
    EXPECT_EQ(KxAppFlushIdlesToObj(app_, target), 3);
    EXPECT_EQ(log(), (std::vector<std::string>{"msg2", "msg5", "msg1"}));
    EXPECT_EQ(refs(target), 1);
    log().clear();
    KxAppDoIdle(app_);
    EXPECT_EQ(log(), (std::vector<std::string>{"3", "msg4"}));
    drop(target);
    drop(other);
}

TEST_F(Idle, FlushIdleTellsWhetherWorkRemains) {
    for (int i = 0; i < 450; i++)
        KxAppDoWhenIdle(app_, record, i);
    EXPECT_EQ(KxAppIdleMessagesPending(app_), 1);
    EXPECT_EQ(KxAppFlushIdle(app_), 1);
    EXPECT_EQ(log().size(), 200u);
    EXPECT_EQ(KxAppFlushIdle(app_), 1);
    EXPECT_EQ(KxAppFlushIdle(app_), 0);
    EXPECT_EQ(log().size(), 450u);
    EXPECT_EQ(KxAppIdleMessagesPending(app_), 0);
}

namespace {
std::atomic<int> counted{0};
void count(int64_t, int64_t) {
    counted++;
}
} // namespace

TEST_F(Idle, AnyThreadMayQueue) {
    constexpr int threads = 4, each = 500;
    counted = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([this] {
            for (int i = 0; i < each; i++)
                KxAppDoWhenIdle(app_, count, 0);
        });
    int passes = 0;
    while (counted.load() < threads * each && passes < 1000000) {
        KxAppDoIdle(app_);
        passes++;
    }
    for (auto& w : workers)
        w.join();
    while (KxAppDoIdle(app_)) {
    }
    EXPECT_EQ(counted.load(), threads * each);
}

// ---- main loop ----

namespace {
void terminateApp(int64_t app, int64_t) {
    IdleTest::log().push_back("terminate");
    KxAppTerminate(reinterpret_cast<KxApp*>(app));
}

// Whether the main loop's thread sleeps in the queue's wait (a futex or poll).
bool loopIsWaiting(uint32_t tid) {
    if (!kxtest::canSeeWaits()) return kxtest::blockedInWait(tid);
    return kxtest::eventually([tid] {
        std::string first = kxtest::syscallOf(tid);
        return first == "202" || first == "7" || first == "271"; // futex, poll, ppoll
    });
}

// Ends a loop that never would, so that a broken loop fails instead of hanging.
class Watchdog {
  public:
    explicit Watchdog(KxApp* app)
        : thread_([this, app] {
              auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              while (!stop_.load() && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (!stop_.load()) {
                  fired_.store(true);
                  KxAppTerminate(app);
              }
          }) {}
    ~Watchdog() {
        stop_.store(true);
        thread_.join();
    }
    bool fired() const { return fired_.load(); }

  private:
    std::atomic<bool> stop_{false}, fired_{false};
    std::thread thread_;
};
} // namespace

TEST_F(MainLoop, RunsIdleWorkAndEndsOnTerminate) {
    KxAppDoWhenIdle(app_, record, 1);
    KxAppDoWhenIdle(app_, terminateApp, reinterpret_cast<intptr_t>(app_));
    KxAppDoWhenIdleLowPri(app_, record, 2);
    Watchdog dog(app_);
    EXPECT_EQ(KxProcessEvents(app_, nullptr, KxTAG_END), 1);
    EXPECT_FALSE(dog.fired());
    EXPECT_EQ(log(), (std::vector<std::string>{"1", "terminate", "2"}));
    EXPECT_EQ(app_->running, 0);
    EXPECT_EQ(app_->currentTask, app_->mainTask);
}

TEST_F(MainLoop, WakesForWorkQueuedByAnotherThread) {
    kxtest::Gate looping;
    KxAppDoWhenIdle(
        app_, [](int64_t gate, int64_t) { reinterpret_cast<kxtest::Gate*>(gate)->open(); },
        reinterpret_cast<intptr_t>(&looping));
    uint32_t loopTid = uint32_t(gettid());
    std::thread other([&] {
        looping.wait();
        // The loop has run its idle work; queue more once it waits for it.
        EXPECT_TRUE(loopIsWaiting(loopTid));
        KxAppDoWhenIdle(app_, record, 9);
        KxAppDoWhenIdle(app_, terminateApp, reinterpret_cast<intptr_t>(app_));
    });
    Watchdog dog(app_);
    KxProcessEvents(app_, nullptr, KxTAG_END);
    other.join();
    EXPECT_FALSE(dog.fired());
    EXPECT_EQ(log(), (std::vector<std::string>{"9", "terminate"}));
}

TEST_F(MainLoop, EndsWhenAnotherThreadTerminatesIt) {
    kxtest::Gate looping;
    KxAppDoWhenIdle(
        app_, [](int64_t gate, int64_t) { reinterpret_cast<kxtest::Gate*>(gate)->open(); },
        reinterpret_cast<intptr_t>(&looping));
    uint32_t loopTid = uint32_t(gettid());
    std::thread other([&] {
        looping.wait();
        EXPECT_TRUE(loopIsWaiting(loopTid));
        KxAppTerminate(app_);
    });
    Watchdog dog(app_);
    KxProcessEvents(app_, nullptr, KxTAG_END);
    other.join();
    EXPECT_FALSE(dog.fired());
}

TEST_F(MainLoop, WorksWithoutAMainTask) {
    KxAppDelete(app_);
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_NoMainTask, 1, KxTAG_END);
    ASSERT_NE(app_, nullptr);
    KxAppDoWhenIdle(app_, terminateApp, reinterpret_cast<intptr_t>(app_));
    Watchdog dog(app_);
    EXPECT_EQ(KxProcessEvents(app_, nullptr, KxTAG_END), 1);
    EXPECT_FALSE(dog.fired());
    EXPECT_EQ(app_->currentTask, nullptr);
}
