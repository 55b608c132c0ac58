// The model class: dependents, direct and queued updates, deferral, removal during delivery and
// announcements from several tasks.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxtask.h"
#include "kxapprecord.h"
#include "kxtest.h"

namespace {
constexpr uint32_t dependentClass = 900400;
constexpr uint32_t tagA = 900400500, tagB = 900400501;

struct Update {
    void* dependent;
    int64_t value;
    int64_t user;
    uint32_t tag;
    uint32_t thread;
};

std::mutex updatesLock;
std::vector<Update> updates;
// A dependent that removes itself from this model in its update.
void* leavingModel = nullptr;
void* leavingDependent = nullptr;

int64_t dependentDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_UPDATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    {
        std::lock_guard<std::mutex> hold(updatesLock);
        updates.push_back({obj, p1, p2, uint32_t(reinterpret_cast<uintptr_t>(args)), KxGetCurrentThreadId()});
    }
    if (obj == leavingDependent) KxSendMsgA3(leavingModel, KxMM_REMOVEDEPENDENT, 0, 0, obj);
    return 1;
}

class ModelTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterModelClass(app_), 1);
        KxClassCreate(KxCLID_ROOT, dependentClass, dependentDispatcher, 0, KxRCA_Name, "dependent",
                      KxTAG_END);
        model_ = KxObjectCreate(KxCLID_MODEL, KxTAG_END);
        ASSERT_NE(model_, nullptr);
        updates.clear();
        leavingModel = leavingDependent = nullptr;
    }
    void TearDown() override {
        for (void* d : dependents_)
            KxSendMsgA3(d, KxRM_UNREF, 0, 0, nullptr);
        if (model_) KxObjectDelete(model_);
        KxAppDelete(app_);
    }
    // A dependent that the test holds one reference on.
    void* dependent() {
        void* d = KxObjectCreate(dependentClass, KxTAG_END);
        KxSendMsgA3(d, KxRM_REF, 0, 0, nullptr);
        dependents_.push_back(d);
        return d;
    }
    int64_t add(void* d, uint32_t flags, int32_t user = 0) {
        return KxSendMsgA3(model_, KxMM_ADDDEPENDENT, flags, user, d);
    }
    int64_t changed(uint32_t tag, int64_t value) {
        KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
        return KxSendMsgA3(model_, KxMM_CHANGED, 0, 0, list);
    }
    static int32_t refs(void* obj) {
        int32_t n = -1;
        KxGetAttrs(obj, KxRA_RefCount, &n, KxTAG_END);
        return n;
    }
    static std::vector<Update> taken() {
        std::lock_guard<std::mutex> hold(updatesLock);
        std::vector<Update> out;
        out.swap(updates);
        return out;
    }
    void runIdle() {
        while (KxAppDoIdle(app_)) {
        }
    }

    KxApp* app_ = nullptr;
    void* model_ = nullptr;
    std::vector<void*> dependents_;
};

using Model = ModelTest;
} // namespace

TEST_F(Model, RegisteredWithItsNameAndSize) {
    char* name = nullptr;
    char* display = nullptr;
    int32_t size = 0;
    KxGetClassAttrs(KxCLID_MODEL, KxRCA_Name, &name, KxRCA_DisplayName, &display, KxRCA_InstanceSize, &size,
                    KxTAG_END);
    EXPECT_STREQ(name, "kxmodel");
    EXPECT_STREQ(display, "Model");
    EXPECT_EQ(size, 48 + 32);
    EXPECT_EQ(KxRegisterModelClass(app_), 1);
}

TEST_F(Model, DirectDependentsAreUpdatedAtOnceOnTheMainThreadAndQueuedElsewhere) {
    void* direct = dependent();
    void* queued = dependent();
    void* anyThread = dependent();
    EXPECT_EQ(add(direct, KxDEPF_DIRECT, 11), reinterpret_cast<intptr_t>(model_));
    add(queued, 0, 22);
    add(anyThread, KxDEPF_DIRECT | KxDEPF_ANYTHREAD, 33);
    EXPECT_EQ(refs(direct), 2);

    EXPECT_EQ(changed(tagA, 5), reinterpret_cast<intptr_t>(model_));
    std::vector<Update> now = taken();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].dependent, direct);
    EXPECT_EQ(now[0].value, 5);
    EXPECT_EQ(now[0].user, 11);
    EXPECT_EQ(now[0].tag, tagA);
    EXPECT_EQ(now[1].dependent, anyThread);
    runIdle();
    std::vector<Update> later = taken();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].dependent, queued);
    EXPECT_EQ(later[0].user, 22);

    uint32_t otherThread = 0;
    std::thread([&] {
        otherThread = KxGetCurrentThreadId();
        changed(tagB, 6);
    }).join();
    now = taken();
    ASSERT_EQ(now.size(), 1u) << "only the any-thread dependent is called on another thread";
    EXPECT_EQ(now[0].dependent, anyThread);
    EXPECT_EQ(now[0].thread, otherThread);
    runIdle();
    later = taken();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].dependent, direct);
    EXPECT_EQ(later[0].thread, KxGetCurrentThreadId());
    EXPECT_EQ(later[1].dependent, queued);
}

TEST_F(Model, MutedDependentsGetNothingButAreStillUnreferenced) {
    void* muted = dependent();
    add(muted, KxDEPF_DIRECT | KxDEPF_MUTED);
    EXPECT_EQ(refs(muted), 2);
    changed(tagA, 1);
    runIdle();
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(KxSendMsgA3(model_, KxMM_REMOVEDEPENDENT, 0, 0, muted), reinterpret_cast<intptr_t>(model_));
    EXPECT_EQ(refs(muted), 1);
}

TEST_F(Model, UnreferencedDependentsAreNotCounted) {
    void* d = dependent();
    add(d, KxDEPF_DIRECT | KxDEPF_NOREF);
    EXPECT_EQ(refs(d), 1);
    KxSendMsgA3(model_, KxMM_REMOVEDEPENDENT, 0, 0, d);
    EXPECT_EQ(refs(d), 1);
}

TEST_F(Model, DeferralMergesEqualNoticesAndDeliversAtTheOutermostEnd) {
    void* d = dependent();
    add(d, KxDEPF_DIRECT);
    EXPECT_EQ(KxSendMsgA3(model_, KxMM_ENDDEFER, 0, 0, nullptr), 1) << "an end without a begin";
    EXPECT_EQ(KxSendMsgA3(model_, KxMM_BEGINDEFER, 0, 0, nullptr), 1);
    KxSendMsgA3(model_, KxMM_BEGINDEFER, 0, 0, nullptr);
    for (int i = 0; i < 3; i++)
        changed(tagA, 1);
    changed(tagA, 2);
    changed(tagB, 1);
    KxSendMsgA3(model_, KxMM_ENDDEFER, 0, 0, nullptr);
    EXPECT_TRUE(taken().empty()) << "an outer deferral is still open";
    KxSendMsgA3(model_, KxMM_ENDDEFER, 0, 0, nullptr);
    std::vector<Update> got = taken();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].tag, tagA);
    EXPECT_EQ(got[0].value, 1);
    EXPECT_EQ(got[1].tag, tagA);
    EXPECT_EQ(got[1].value, 2);
    EXPECT_EQ(got[2].tag, tagB);
    // An extra end does not leave the next deferral open-ended.
    KxSendMsgA3(model_, KxMM_ENDDEFER, 0, 0, nullptr);
    changed(tagA, 3);
    EXPECT_EQ(taken().size(), 1u);
}

TEST_F(Model, HeldNoticesEndedOnAnotherThreadReachDirectDependentsOnTheMainThread) {
    void* d = dependent();
    add(d, KxDEPF_DIRECT);
    KxSendMsgA3(model_, KxMM_BEGINDEFER, 0, 0, nullptr);
    changed(tagA, 1);
    std::thread([&] { KxSendMsgA3(model_, KxMM_ENDDEFER, 0, 0, nullptr); }).join();
    EXPECT_TRUE(taken().empty());
    runIdle();
    std::vector<Update> got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].thread, KxGetCurrentThreadId());
}

TEST_F(Model, ADependentThatLeavesDuringItsUpdateIsNotUpdatedAgain) {
    void* leaving = dependent();
    void* staying = dependent();
    add(leaving, KxDEPF_DIRECT);
    add(staying, KxDEPF_DIRECT);
    leavingModel = model_;
    leavingDependent = leaving;
    KxTagItem list[] = {{tagA, 0, 1}, {tagB, 0, 2}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(model_, KxMM_CHANGED, 0, 0, list);
    std::vector<Update> got = taken();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].dependent, leaving);
    EXPECT_EQ(got[1].dependent, staying);
    EXPECT_EQ(got[2].dependent, staying);
    EXPECT_EQ(refs(leaving), 1) << "unreferenced at once";
    EXPECT_EQ(KxSendMsgA3(model_, KxMM_REMOVEDEPENDENT, 0, 0, leaving), 0) << "and its node is gone";
}

TEST_F(Model, RemovingAnObjectThatIsNoDependentAnswersZero) {
    void* d = dependent();
    EXPECT_EQ(KxSendMsgA3(model_, KxMM_REMOVEDEPENDENT, 0, 0, d), 0);
    EXPECT_EQ(changed(tagA, 1), 0) << "a model without dependents";
}

TEST_F(Model, NullDependentIsReported) {
    ReportCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(add(nullptr, 0), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(log.text().find("kxmodel/ 298: Model: Adding NULL dependent"), std::string::npos);
}

TEST_F(Model, DeletingTheModelUnreferencesItsDependents) {
    void* a = dependent();
    void* b = dependent();
    void* c = dependent();
    add(a, 0);
    add(b, KxDEPF_DIRECT);
    add(c, KxDEPF_NOREF);
    EXPECT_EQ(refs(a), 2);
    KxObjectDelete(model_);
    model_ = nullptr;
    EXPECT_EQ(refs(a), 1);
    EXPECT_EQ(refs(b), 1);
    EXPECT_EQ(refs(c), 1);
}

TEST_F(Model, CopyStartsWithoutDependents) {
    void* d = dependent();
    add(d, KxDEPF_DIRECT);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(model_, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    KxTagItem list[] = {{tagA, 0, 1}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(copy, KxMM_CHANGED, 0, 0, list), 0);
    EXPECT_TRUE(taken().empty());
    KxObjectDelete(copy);
    EXPECT_EQ(refs(d), 2) << "deleting the copy leaves the original's dependent alone";
}

TEST_F(Model, ChangesFromSeveralTasksWhileDependentsComeAndGo) {
    void* stable = dependent();
    add(stable, KxDEPF_DIRECT | KxDEPF_ANYTHREAD);
    std::vector<void*> churn;
    for (int i = 0; i < 8; i++)
        churn.push_back(dependent());
    constexpr int announcers = 4, each = 300;
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        while (!stop.load())
            for (void* d : churn) {
                add(d, KxDEPF_DIRECT | KxDEPF_ANYTHREAD);
                KxSendMsgA3(model_, KxMM_REMOVEDEPENDENT, 0, 0, d);
            }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < announcers; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < each; i++)
                changed(tagA, t * 1000 + i);
        });
    for (auto& th : threads)
        th.join();
    stop.store(true);
    changer.join();
    int stableUpdates = 0;
    for (const Update& u : taken())
        stableUpdates += u.dependent == stable;
    EXPECT_EQ(stableUpdates, announcers * each);
    for (void* d : churn)
        EXPECT_EQ(refs(d), 1);
}
