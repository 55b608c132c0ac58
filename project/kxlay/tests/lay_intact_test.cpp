// The interactor stack of a project.
#include "lay_fixture.h"

namespace laytest {
namespace {

class IntactTest : public LayTest {
  protected:
    void SetUp() override {
        LayTest::SetUp();
        p_ = project(0x8);
        ASSERT_NE(p_, nullptr);
        ASSERT_EQ(top(), nullptr);
    }
    void* top() { return attr(p_, KxLAYA_Interactor); }
    void* push(int64_t replace = 0) {
        void* ia = reinterpret_cast<void*>(send(p_, KxLAYM_NEWINTERACTOR, replace, testInteractor));
        EXPECT_NE(ia, nullptr);
        calls().clear();
        return ia;
    }
    // Counts the project's change notices (KxMM_CHANGED) through a change callback to a listener.
    void watch() {
        listener_ = KxObjectCreate(testInteractor, KxTAG_END);
        KxSetAttrs(p_, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
        KxSendMsgA3(p_, KxOLAYM_REGISTERCHANGECALLBACK, reinterpret_cast<intptr_t>(listener_), KxIAM_REINIT,
                    nullptr);
    }
    size_t notices() { return methodsOf(listener_).size(); }
    void TearDown() override {
        if (listener_) {
            KxSendMsgA3(p_, KxOLAYM_FREECHANGECALLBACKS, 0, 0, nullptr);
            KxObjectDelete(listener_);
        }
        LayTest::TearDown();
    }
    void* listener_ = nullptr;
    std::vector<uint32_t> methodsOf(void* ia) {
        std::vector<uint32_t> m;
        for (const IntactCall& c : calls())
            if (c.object == ia) m.push_back(c.method);
        return m;
    }
    void* p_ = nullptr;
};

TEST_F(IntactTest, ReplacingWithOnlyTheDefaultCancelsNothingAndPushes) {
    void* def = push();
    void* next = push(1);
    (void)next;
    calls().clear();
    void* third = reinterpret_cast<void*>(send(p_, KxLAYM_NEWINTERACTOR, 1, testInteractor));
    // two on the stack: the top (next) is cancelled, then suspended under the new one
    EXPECT_EQ(methodsOf(next), (std::vector<uint32_t>{KxIAM_CANCEL, KxIAM_SUSPEND}));
    EXPECT_EQ(top(), third);
    calls().clear();
    void* p2 = project(0x8);
    void* only = reinterpret_cast<void*>(send(p2, KxLAYM_NEWINTERACTOR, 1, testInteractor));
    void* above = reinterpret_cast<void*>(send(p2, KxLAYM_NEWINTERACTOR, 1, testInteractor));
    EXPECT_EQ(methodsOf(only), (std::vector<uint32_t>{KxIAM_SUSPEND})); // no cancel with one on the stack
    EXPECT_EQ(attr(p2, KxLAYA_Interactor), above);
    EXPECT_EQ(attr(above, KxIAA_ReportWhenDone), p2);
    EXPECT_EQ(attr(above, KxIAA_Layer), attr(p2, KxLAYA_Prims));
    (void)def;
}

TEST_F(IntactTest, DoneWithOneInteractorAnswersTheProjectAndKeepsIt) {
    void* def = push();
    watch();
    EXPECT_EQ(send(p_, KxLAYM_INTERACTORDONE, 0, 0), reinterpret_cast<intptr_t>(p_));
    EXPECT_EQ(top(), def);
    EXPECT_TRUE(calls().empty()); // no notice, nothing sent to the interactor
}

TEST_F(IntactTest, StackChangesNotifyButLockAndLoneReportDoNot) {
    watch();
    struct Step {
        uint32_t method;
        int64_t p1, p3;
        size_t notices; // after the step
    } steps[] = {
        {KxLAYM_PREVINTERACTOR, 0, 0, 1}, // nothing to bring back, still notifies
        {KxLAYM_POPINTERACTOR, 0, 0, 2},  // empty stack, still notifies
        {KxLAYM_NEWINTERACTOR, 0, testInteractor, 3},
        {KxLAYM_LOCKINTERACTOR, 0, 0, 3},
        {KxLAYM_INTERACTORDONE, 0, 0, 3}, // one on the stack
        {KxLAYM_SWAPINTERACTOR, 0, 0, 4},
    };
    for (const Step& s : steps) {
        send(p_, s.method, s.p1, s.p3);
        EXPECT_EQ(notices(), s.notices) << s.method;
    }
}

TEST_F(IntactTest, DoneResumesTheOneBelowAndPrevBringsItBack) {
    void* def = push();
    void* tool = push();
    EXPECT_EQ(send(p_, KxLAYM_INTERACTORDONE, 0, 0), reinterpret_cast<intptr_t>(p_));
    EXPECT_EQ(top(), def);
    EXPECT_EQ(methodsOf(def), (std::vector<uint32_t>{KxIAM_RESUME}));
    EXPECT_EQ(attr(tool, KxIAA_Layer), nullptr);
    calls().clear();
    EXPECT_EQ(send(p_, KxLAYM_PREVINTERACTOR), reinterpret_cast<intptr_t>(tool));
    EXPECT_EQ(top(), tool);
    EXPECT_EQ(methodsOf(def), (std::vector<uint32_t>{KxIAM_SUSPEND}));
    EXPECT_EQ(methodsOf(tool), (std::vector<uint32_t>{KxIAM_REINIT}));
    EXPECT_EQ(attr(tool, KxIAA_Layer), attr(p_, KxLAYA_Prims));
    EXPECT_EQ(send(p_, KxLAYM_PREVINTERACTOR), 0); // none kept any more
}

TEST_F(IntactTest, LockedTopIsStillPoppedByAReportFromElsewhere) {
    void* def = push();
    void* tool = push();
    EXPECT_EQ(send(p_, KxLAYM_LOCKINTERACTOR), reinterpret_cast<intptr_t>(p_));
    EXPECT_EQ(attr(tool, KxIAA_ReportWhenDone), nullptr);
    send(p_, KxLAYM_INTERACTORDONE, 0, 0);
    EXPECT_EQ(top(), def);
}

TEST_F(IntactTest, FollowUpReplacesTheTopAndTakesItsPoints) {
    push();
    void* tool = push();
    auto* next = reinterpret_cast<void*>(send(p_, KxLAYM_INTERACTORDONE, 0, testInteractor));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(methodsOf(tool), (std::vector<uint32_t>{KxIAM_CANCEL, KxIAM_SUSPEND}));
    ASSERT_EQ(methodsOf(next), (std::vector<uint32_t>{KxIAM_TAKEPOINTS}));
    EXPECT_EQ(calls().back().p3, reinterpret_cast<intptr_t>(tool));
}

TEST_F(IntactTest, SwapOfOneSuspendsItAndResumesNothing) {
    void* only = push();
    EXPECT_EQ(send(p_, KxLAYM_SWAPINTERACTOR), reinterpret_cast<intptr_t>(p_));
    EXPECT_EQ(top(), only);
    EXPECT_EQ(methodsOf(only), (std::vector<uint32_t>{KxIAM_SUSPEND}));
    void* second = push();
    send(p_, KxLAYM_SWAPINTERACTOR);
    EXPECT_EQ(top(), only);
    EXPECT_EQ(methodsOf(second), (std::vector<uint32_t>{KxIAM_SUSPEND}));
    EXPECT_EQ(methodsOf(only), (std::vector<uint32_t>{KxIAM_RESUME}));
}

TEST_F(IntactTest, PopAndPrevOnEmptyOnlyNotify) {
    EXPECT_EQ(send(p_, KxLAYM_POPINTERACTOR), reinterpret_cast<intptr_t>(p_));
    EXPECT_EQ(send(p_, KxLAYM_PREVINTERACTOR), 0);
    EXPECT_EQ(send(p_, KxLAYM_NEWINTERACTOR, 1, 900999), 0); // no such class
    EXPECT_EQ(top(), nullptr);
    void* a = push();
    push();
    send(p_, KxLAYM_POPINTERACTOR);
    EXPECT_EQ(top(), a);
    EXPECT_TRUE(calls().empty()); // the next one is not resumed
}

} // namespace
} // namespace laytest
