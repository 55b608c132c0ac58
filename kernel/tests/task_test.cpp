// Tasks: started threads, the task list, signal numbers, waits and priorities.
#include <cstring>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include "kxthreadtest.h"
#include "kxobjtest.h"

using namespace kxtest;

namespace {
using TaskTest = ThreadFixture;

int64_t received[8];
void recordArguments(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5, int64_t a6, int64_t a7,
                     int64_t a8) {
    int64_t all[8] = {a1, a2, a3, a4, a5, a6, a7, a8};
    memcpy(received, all, sizeof all);
}

std::string taskName(void* task) {
    char* name = nullptr;
    KxGetAttrs(task, KxRA_Name, &name, KxTAG_END);
    return name ? name : "";
}



// Takes the right to raise priorities from the calling thread (capabilities are per thread).
bool dropNiceCapability() {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &head, data) != 0) return false;
    data[0].effective &= ~(1u << CAP_SYS_NICE);
    data[0].permitted &= ~(1u << CAP_SYS_NICE);
    return syscall(SYS_capset, &head, data) == 0;
}
} // namespace

TEST_F(TaskTest, EntryGetsTheFirstEightArguments) {
    void* task = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, recordArguments, KxTASKA_Argument, 1,
                                KxTASKA_Argument, 2, KxTASKA_Argument, 3, KxTASKA_Argument, 4,
                                KxTASKA_Argument, 5, KxTASKA_Argument, 6, KxTASKA_Argument, 7,
                                KxTASKA_Argument, 8, KxTASKA_Argument, 9, KxTASKA_Argument, 10, KxTAG_END);
    ASSERT_NE(task, nullptr);
    KxObjectDelete(task); // waits for the thread
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(received[i], i + 1);
}

TEST_F(TaskTest, NameCountsTasksAndKeepsTheGivenName) {
    Gate done;
    TaskThread a([&] { done.wait(); });
    void* b = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, recordArguments, KxRA_Name, "render", KxTAG_END);
    ASSERT_NE(b, nullptr);
    std::string nameA = taskName(a.task()), nameB = taskName(b);
    int numberA = -1, numberB = -1;
    char restA[64] = "", restB[64] = "";
    ASSERT_EQ(sscanf(nameA.c_str(), "thread %d/%63s", &numberA, restA), 1) << nameA;
    ASSERT_EQ(sscanf(nameB.c_str(), "thread %d/%63s", &numberB, restB), 2) << nameB;
    EXPECT_EQ(nameA, "thread " + std::to_string(numberA) + "/");
    EXPECT_STREQ(restB, "render");
    EXPECT_GT(numberB, numberA);
    EXPECT_EQ(KxFindTask(nameB.c_str()), b);
    EXPECT_EQ(KxFindTask("thread 999999/none"), nullptr);
    done.open();
    a.join();
    KxObjectDelete(b);
}

TEST_F(TaskTest, FindTaskWithoutNameFindsTheCallersTask) {
    EXPECT_EQ(KxFindTask(nullptr), mainTask);
    void* found = &found;
    TaskThread t([&] { found = KxFindTask(nullptr); });
    t.join();
    EXPECT_NE(found, &found);
    void* inPlainThread = &inPlainThread;
    std::thread plain([&] { inPlainThread = KxFindTask(nullptr); });
    plain.join();
    EXPECT_EQ(inPlainThread, nullptr);
}

TEST_F(TaskTest, FoundTaskIsTheThreadsOwn) {
    void* found = nullptr;
    void* self = nullptr;
    uint32_t id = 0;
    Gate go;
    TaskThread t([&] {
        go.wait();
        found = KxFindTask(nullptr);
        id = KxGetCurrentThreadId();
    });
    self = t.task();
    go.open();
    uint32_t recorded = t.threadId();
    t.join();
    EXPECT_EQ(found, self);
    EXPECT_EQ(id, recorded);
    EXPECT_NE(id, KxGetCurrentThreadId());
}

TEST_F(TaskTest, ListTasksNamesEveryTask) {
    Gate done;
    TaskThread t([&] { done.wait(); });
    KxList names;
    KxNewList(&names);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_TASK, KxTASKCM_LISTTASKS, 0, 0, &names), 1);
    std::vector<std::string> got;
    while (auto* node = static_cast<KxNode*>(KxRemHead(&names))) {
        got.push_back(node->name);
        KxStrFree(node->name);
        KxFreeMem(node);
    }
    EXPECT_NE(std::find(got.begin(), got.end(), taskName(mainTask)), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), taskName(t.task())), got.end());
    done.open();
}

TEST_F(TaskTest, SignalNumbersRunOutAfter32AndFreedOnesComeBack) {
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(KxSendMsgA3(mainTask, KxTASKM_ALLOCSIGNAL, 0, 0, nullptr), i);
    OutputWatch out;
    EXPECT_EQ(KxSendMsgA3(mainTask, KxTASKM_ALLOCSIGNAL, 0, 0, nullptr), -1);
    EXPECT_NE(out.text().find("Cannot allocate signal 32"), std::string::npos);
    KxSendMsgA3(mainTask, KxTASKM_FREESIGNAL, 0, 0, KxArgWord(5));
    EXPECT_EQ(KxSendMsgA3(mainTask, KxTASKM_ALLOCSIGNAL, 0, 0, nullptr), 5);
    KxSendMsgA3(mainTask, KxTASKM_FREESIGNAL, 0, 0, KxArgWord(32 + 7)); // taken modulo 32
    EXPECT_EQ(KxSendMsgA3(mainTask, KxTASKM_ALLOCSIGNAL, 0, 0, nullptr), 7);
    for (int i = 0; i < 32; i++)
        KxSendMsgA3(mainTask, KxTASKM_FREESIGNAL, 0, 0, KxArgWord(i));
}

TEST_F(TaskTest, WaitReturnsTheMasksOfTheSignalsThatFired) {
    void* first = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    void* second = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    uint32_t maskFirst = 0, maskSecond = 0;
    KxGetAttrs(first, KxSIGA_Mask, &maskFirst, KxTAG_END);
    KxGetAttrs(second, KxSIGA_Mask, &maskSecond, KxTAG_END);
    ASSERT_NE(maskFirst, maskSecond);

    KxSendMsgA3(second, KxSIGM_SIGNAL, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsg2(mainTask, KxTASKM_WAIT, 60000, KxTASKA_WaitSignal, first, KxTASKA_WaitSignal, second,
                         KxTAG_END),
              int64_t(maskSecond));
    // Nothing pending any more: the wait runs into its time-out.
    EXPECT_EQ(KxSendMsg2(mainTask, KxTASKM_WAIT, 20, KxTASKA_WaitSignal, first, KxTASKA_WaitSignal, second,
                         KxTAG_END),
              0);
    // A null signal in the list answers at once.
    EXPECT_EQ(KxSendMsg2(mainTask, KxTASKM_WAIT, 0, KxTASKA_WaitSignal, first, KxTASKA_WaitSignal, nullptr,
                         KxTAG_END),
              1);
    // No signals: sleeps for the time-out.
    EXPECT_EQ(KxSendMsg2(mainTask, KxTASKM_WAIT, 5, KxTAG_END), 0);
    KxObjectDelete(first);
    KxObjectDelete(second);
}

TEST_F(TaskTest, WaitWakesWhenAnotherThreadFires) {
    void* signals[3];
    uint32_t masks[3];
    for (int i = 0; i < 3; i++) {
        signals[i] = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
        ASSERT_NE(signals[i], nullptr);
        KxGetAttrs(signals[i], KxSIGA_Mask, &masks[i], KxTAG_END);
    }
    uint32_t waiting = KxGetCurrentThreadId();
    TaskThread firer([&] {
        EXPECT_TRUE(blockedInWait(waiting));
        KxSendMsgA3(signals[1], KxSIGM_SIGNAL, 0, 0, nullptr);
    });
    int64_t fired = KxSendMsg2(mainTask, KxTASKM_WAIT, 0, KxTASKA_WaitSignal, signals[0], KxTASKA_WaitSignal,
                               signals[1], KxTASKA_WaitSignal, signals[2], KxTAG_END);
    EXPECT_EQ(fired, int64_t(masks[1]));
    firer.join();
    for (void* s : signals)
        KxObjectDelete(s);
}

TEST_F(TaskTest, WaitRefusesMoreThanSixteenSignals) {
    std::vector<void*> signals;
    std::vector<int64_t> tags;
    for (int i = 0; i < 17; i++) {
        signals.push_back(KxObjectCreate(KxCLID_SIGNAL, KxTAG_END));
        tags.push_back(KxTASKA_WaitSignal);
        tags.push_back(reinterpret_cast<intptr_t>(signals.back()));
    }
    tags.push_back(KxTAG_END);
    tags.push_back(0);
    KxSendMsgA3(signals[16], KxSIGM_SIGNAL, 0, 0, nullptr);
    OutputWatch out;
    EXPECT_EQ(KxSendMsgA3(mainTask, KxTASKM_WAIT, 20, 0, tags.data()), 0);
    EXPECT_NE(out.text().find("more than 16 signals"), std::string::npos);
    for (void* s : signals)
        KxObjectDelete(s);
}

TEST_F(TaskTest, PriorityOutsideTheLevelsMeansNormal) {
    errno = 0;
    if (getpriority(PRIO_PROCESS, 0) != 0) GTEST_SKIP() << "the process does not run at normal priority";
    struct Case {
        int32_t given, level, nice;
    };
    for (Case c :
         {Case{7, KxTASKPRI_NORMAL, 0}, Case{-1, KxTASKPRI_NORMAL, 0}, Case{2, KxTASKPRI_BELOWNORMAL, 5},
          Case{1, KxTASKPRI_LOWEST, 10}, Case{0, KxTASKPRI_IDLE, 19}}) {
        int nice = -100;
        Gate go;
        TaskThread t(
            [&] {
                go.wait();
                nice = getpriority(PRIO_PROCESS, 0);
            },
            c.given);
        int32_t level = -1;
        KxGetAttrs(t.task(), KxTASKA_Priority, &level, KxTAG_END);
        go.open();
        t.join();
        EXPECT_EQ(level, c.level) << c.given;
        EXPECT_EQ(nice, c.nice) << c.given;
    }
}

TEST_F(TaskTest, RefusedRaiseIsNotAnError) {
    std::string text;
    bool dropped = true;
    std::thread plain([&] {
        if (geteuid() == 0) dropped = dropNiceCapability();
        OutputWatch out;
        void* task = KxObjectCreate(KxCLID_TASK, KxTASKA_Priority, KxTASKPRI_HIGHEST, KxTAG_END);
        EXPECT_NE(task, nullptr);
        KxSetAttrs(task, KxTASKA_Priority, KxTASKPRI_ABOVENORMAL, KxTAG_END);
        text = out.text();
        KxObjectDelete(task);
    });
    plain.join();
    if (!dropped) GTEST_SKIP() << "cannot drop the right to raise priorities";
    EXPECT_EQ(text.find("Cannot set priority"), std::string::npos) << text;
}

TEST_F(TaskTest, CreationFailureIsReported) {
    int32_t before = taskCount();
    OutputWatch out;
    void* task = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, recordArguments, KxTASKA_StackSize,
                                int64_t(1) << 46, KxTAG_END);
    EXPECT_EQ(task, nullptr);
    EXPECT_NE(out.text().find("Cannot Create Task"), std::string::npos);
    EXPECT_EQ(taskCount(), before);
}

TEST_F(TaskTest, DeletingItsOwnStartedTaskEndsTheThread) {
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> after{false};
    Gate go;
    std::function<void()> body = [&] {
        tid = KxGetCurrentThreadId();
        go.wait();
        KxObjectDelete(KxFindTask(nullptr));
        after = true; // never reached
    };
    void* task = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, runFunction, KxTASKA_Argument, &body, KxTAG_END);
    ASSERT_NE(task, nullptr);
    std::string name = taskName(task);
    go.open();
    ASSERT_TRUE(eventually([&] { return tid.load() != 0 && KxFindTask(name.c_str()) == nullptr; }));
    ASSERT_TRUE(threadGone(tid.load()));
    EXPECT_FALSE(after.load());
}

TEST_F(TaskTest, DeletingAnotherThreadsTaskWaitsForTheThread) {
    Gate go;
    std::atomic<bool> finished{false};
    TaskThread worker([&] {
        go.wait();
        finished = true;
    });
    std::thread opener([&] { go.open(); });
    worker.join();
    EXPECT_TRUE(finished.load());
    opener.join();
}

TEST_F(TaskTest, EndedThreadClearsItsHandle) {
    void* sem = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
    ASSERT_NE(sem, nullptr);
    Gate go;
    std::atomic<bool> after{false};
    TaskThread t([&] {
        KxSendMsgA3(sem, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_EXCLUSIVE));
        go.wait();
        KxTaskWaitTermination();
        after = true; // never reached
    });
    void* handle = nullptr;
    KxGetAttrs(t.task(), KxRA_SysObject, &handle, KxTAG_END);
    EXPECT_NE(handle, nullptr);
    go.open();
    ASSERT_TRUE(eventually([&] {
        KxGetAttrs(t.task(), KxRA_SysObject, &handle, KxTAG_END);
        return handle == nullptr;
    }));
    // Its hold went with it.
    EXPECT_EQ(KxSendMsgA3(sem, KxSEMM_ATTEMPT, 0, 0, KxArgWord(KxSEM_EXCLUSIVE)), 1);
    KxSendMsgA3(sem, KxSEMM_RELEASE, 0, 0, nullptr);
    t.join();
    EXPECT_FALSE(after.load());
    KxObjectDelete(sem);
}

TEST_F(TaskTest, TaskOfTheCallingThreadStandsForIt) {
    void* handle = nullptr;
    uint32_t id = 0;
    EXPECT_EQ(KxGetAttrs(mainTask, KxRA_SysObject, &handle, KxTASKA_ThreadId, &id, KxTAG_END), 0);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(id, KxGetCurrentThreadId());
    EXPECT_EQ(KxRegisterTaskClass(nullptr), 1); // safe to call again
}
