// Signals: numbers from the owning task, the pending flag, waits and firing from other threads.
#include <vector>

#include "kxthreadtest.h"

using namespace kxtest;

namespace {
using SignalTest = ThreadFixture;

inline KxMsgArgs word(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}

uint32_t maskOf(void* sig) {
    uint32_t mask = 0;
    KxGetAttrs(sig, KxSIGA_Mask, &mask, KxTAG_END);
    return mask;
}

int32_t pendingOf(void* sig) {
    int32_t pending = -1;
    KxGetAttrs(sig, KxSIGA_Pending, &pending, KxTAG_END);
    return pending;
}
} // namespace

TEST_F(SignalTest, ThirtyTwoSignalsUseEveryNumberAndTheNextFails) {
    std::vector<void*> signals;
    uint32_t all = 0;
    for (int i = 0; i < 32; i++) {
        signals.push_back(KxObjectCreate(KxCLID_SIGNAL, KxTAG_END));
        ASSERT_NE(signals.back(), nullptr);
        EXPECT_EQ(maskOf(signals.back()), 1u << i);
        all |= maskOf(signals.back());
    }
    EXPECT_EQ(all, 0xffffffffu);
    OutputWatch out;
    EXPECT_EQ(KxObjectCreate(KxCLID_SIGNAL, KxTAG_END), nullptr);
    EXPECT_NE(out.text().find("Cannot allocate signal 32"), std::string::npos);
    // A deleted signal's number is used again.
    uint32_t freed = maskOf(signals[9]);
    KxObjectDelete(signals[9]);
    signals[9] = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(signals[9], nullptr);
    EXPECT_EQ(maskOf(signals[9]), freed);
    for (void* s : signals)
        KxObjectDelete(s);
}

TEST_F(SignalTest, PendingIsClearedByReadingIt) {
    void* sig = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(pendingOf(sig), 0);
    EXPECT_EQ(KxSendMsgA3(sig, KxSIGM_SIGNAL, 0, 0, nullptr), 1);
    EXPECT_EQ(pendingOf(sig), 1);
    EXPECT_EQ(pendingOf(sig), 0);
    KxObjectDelete(sig);
}

TEST_F(SignalTest, WaitTakesOneFiringAndTimesOutOtherwise) {
    void* sig = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(KxSendMsgA3(sig, KxSIGM_WAIT, 0, 0, word(10)), 0);
    KxSendMsgA3(sig, KxSIGM_SIGNAL, 0, 0, nullptr);
    KxSendMsgA3(sig, KxSIGM_SIGNAL, 0, 0, nullptr); // an auto-reset event: two firings, one wake-up
    EXPECT_EQ(KxSendMsgA3(sig, KxSIGM_WAIT, 0, 0, word(60000)), 1);
    EXPECT_EQ(KxSendMsgA3(sig, KxSIGM_WAIT, 0, 0, word(10)), 0);
    KxObjectDelete(sig);
}

TEST_F(SignalTest, AnotherThreadWakesTheOwner) {
    void* sig = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(sig, nullptr);
    uint32_t owner = KxGetCurrentThreadId();
    std::thread firer([&] {
        EXPECT_TRUE(blockedInWait(owner));
        KxSendMsgA3(sig, KxSIGM_SIGNAL, 0, 0, nullptr);
    });
    EXPECT_EQ(KxSendMsgA3(sig, KxSIGM_WAIT, 0, 0, nullptr), 1);
    firer.join();
    KxObjectDelete(sig);
}

TEST_F(SignalTest, ThreadWithoutTaskGetsNoEvent) {
    std::thread plain([] {
        OutputWatch out;
        void* sig = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
        EXPECT_NE(out.text().find("KxAllocSignal: task==NULL"), std::string::npos);
        ASSERT_NE(sig, nullptr);
        void* event = &event;
        KxGetAttrs(sig, KxRA_SysObject, &event, KxTAG_END);
        EXPECT_EQ(event, nullptr);
        EXPECT_EQ(KxSendMsgA3(sig, KxSIGM_WAIT, 0, 0, nullptr), 0);
        KxSendMsgA3(sig, KxSIGM_SIGNAL, 0, 0, nullptr); // still harmless
        KxObjectDelete(sig);
    });
    plain.join();
    // A wait that lists it fails at once.
    std::thread other([&] {
        void* sig = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
        EXPECT_EQ(KxSendMsg2(mainTask, KxTASKM_WAIT, 0, KxTASKA_WaitSignal, sig, KxTAG_END), 0);
        KxObjectDelete(sig);
    });
    other.join();
}

TEST_F(SignalTest, SignalMayOutliveItsTask) {
    void* sig = nullptr;
    std::thread plain([&] {
        void* task = KxObjectCreate(KxCLID_TASK, KxTAG_END);
        ASSERT_NE(task, nullptr);
        sig = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
        KxObjectDelete(task);
    });
    plain.join();
    ASSERT_NE(sig, nullptr);
    KxSendMsgA3(sig, KxSIGM_SIGNAL, 0, 0, nullptr);
    KxObjectDelete(sig); // must not touch the deleted task
}

TEST_F(SignalTest, SignalsOfTheSameTaskWakeOneWaitTogether) {
    void* a = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    void* b = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    KxSendMsgA3(a, KxSIGM_SIGNAL, 0, 0, nullptr);
    KxSendMsgA3(b, KxSIGM_SIGNAL, 0, 0, nullptr);
    EXPECT_EQ(
        KxSendMsg2(mainTask, KxTASKM_WAIT, 60000, KxTASKA_WaitSignal, a, KxTASKA_WaitSignal, b, KxTAG_END),
        int64_t(maskOf(a) | maskOf(b)));
    KxObjectDelete(a);
    KxObjectDelete(b);
}
