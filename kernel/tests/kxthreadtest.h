// Helpers of the thread tests: tasks running a function, waits with generous upper bounds, a view of
// what the kernel has reported so far.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "kx/kxoops.h"
#include "kx/kxtask.h"

namespace kxtest {

// Upper bound for anything a test waits for: only a broken build takes this long.
constexpr auto kPatience = std::chrono::seconds(60);

// Polls cond until it holds; false after kPatience.
inline bool eventually(const std::function<bool()>& cond) {
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A one-way barrier: wait() blocks until open() was called.
class Gate {
  public:
    void open() {
        open_.store(true);
        open_.notify_all();
    }
    void wait() { open_.wait(false); }
    bool isOpen() const { return open_.load(); }

  private:
    std::atomic<bool> open_{false};
};

inline void runFunction(int64_t fn, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {
    (*reinterpret_cast<std::function<void()>*>(fn))();
}

// A started task running fn; deleting it (join) waits for the thread to end.
class TaskThread {
  public:
    explicit TaskThread(std::function<void()> fn, int32_t priority = -1) : fn_(std::move(fn)) {
        if (priority >= 0)
            task_ = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, runFunction, KxTASKA_Argument, &fn_,
                                   KxTASKA_Priority, priority, KxTAG_END);
        else
            task_ =
                KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, runFunction, KxTASKA_Argument, &fn_, KxTAG_END);
        EXPECT_NE(task_, nullptr);
    }
    ~TaskThread() { join(); }
    void join() {
        if (task_) KxObjectDelete(task_);
        task_ = nullptr;
    }
    void* task() const { return task_; }
    uint32_t threadId() const {
        uint32_t id = 0;
        KxGetAttrs(task_, KxTASKA_ThreadId, &id, KxTAG_END);
        return id;
    }

  private:
    std::function<void()> fn_;
    void* task_ = nullptr;
};

// The first word of /proc/self/task/<tid>/syscall: the number of the system call the thread is blocked
// in, "running", or empty where the system does not show it.
inline std::string syscallOf(uint32_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string first;
    in >> first;
    return first;
}

// Whether this system shows which call a thread is blocked in.
inline bool canSeeWaits() {
    std::string mine = syscallOf(uint32_t(gettid()));
    return !mine.empty();
}

// Waits until the thread is blocked in poll(), where every kernel wait on events ends up. Where the system
// does not show it, a pause has to do.
inline bool blockedInWait(uint32_t tid) {
    if (!canSeeWaits()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    }
    return eventually([tid] {
        std::string first = syscallOf(tid);
        return first == "7" || first == "271"; // poll, ppoll
    });
}

inline bool threadGone(uint32_t tid) {
    return eventually([tid] {
        struct stat st;
        return stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) != 0;
    });
}

// Standard output goes to a file that can be read while the test runs (reports end up there).
class OutputWatch {
  public:
    OutputWatch() {
        fflush(stdout);
        file_ = tmpfile();
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~OutputWatch() { text(); }
    std::string current() {
        fflush(stdout);
        std::string all;
        char buf[4096];
        ssize_t n;
        off_t at = 0;
        while ((n = pread(fileno(file_), buf, sizeof buf, at)) > 0) {
            all.append(buf, size_t(n));
            at += n;
        }
        return all;
    }
    bool waitFor(const std::string& needle) {
        return eventually([&] { return current().find(needle) != std::string::npos; });
    }
    // Restores standard output and returns everything written meanwhile.
    std::string text() {
        if (saved_ < 0) return all_;
        all_ = current();
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
        fclose(file_);
        return all_;
    }

  private:
    FILE* file_ = nullptr;
    int saved_ = -1;
    std::string all_;
};

// Registers the thread classes and gives the test's own thread a task.
class ThreadFixture : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(KxRegisterTaskClass(nullptr), 1);
        ASSERT_EQ(KxRegisterSemaphoreClass(nullptr), 1);
        ASSERT_EQ(KxRegisterMsgPortClass(nullptr), 1);
        ASSERT_EQ(KxRegisterAsyncExecutorClass(nullptr), 1);
        mainTask = KxObjectCreate(KxCLID_TASK, KxRA_Name, "main", KxTAG_END);
        ASSERT_NE(mainTask, nullptr);
    }
    void TearDown() override { KxObjectDelete(mainTask); }

    void* mainTask = nullptr;
};

} // namespace kxtest
