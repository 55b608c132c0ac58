// The object layer's lock, yields, idle queue, extensions and time services.
#include <atomic>
#include <thread>

#include "kx/kxttagids.h"
#include "layer_fixture.h"

namespace layertest {
namespace {

constexpr uint32_t noteYield = recorderNote + 1;
constexpr uint32_t noteResume = recorderNote + 2;
constexpr uint32_t noteIdle = recorderNote + 3;
constexpr uint32_t noteIdleAgain = recorderNote + 4;

int32_t depthOf(void* l) {
    // The nesting record is private: the count of releases that pass without a report tells it.
    int32_t n = 0;
    for (;;) {
        ReportCapture out;
        KxSendMsgA3(l, KxOLAYM_RELEASE, 0, 0, nullptr);
        if (out.text().find("Too many KxOLAYM_RELEASE calls") != std::string::npos) return n;
        n++;
    }
}

TEST_F(LayerTest, FortyNineNestedLocksAreRecordedTheFiftiethIsReported) {
    void* l = layer(0);
    for (int i = 0; i < 49; i++)
        KxSendMsgA3(l, KxOLAYM_LOCKSHARED, 0, 0, nullptr);
    {
        ReportCapture out;
        KxSendMsgA3(l, KxOLAYM_LOCKSHARED, 0, 0, nullptr);
        EXPECT_NE(out.text().find("too many locks applied"), std::string::npos);
    }
    // 49 recorded releases, then the fiftieth semaphore hold is given back by the reported one.
    EXPECT_EQ(depthOf(l), 49);
    // The layer is free again: an exclusive lock is taken at once.
    lock(l);
    release(l);
}

// A lock asked for without waiting is refused while another thread holds the layer.
TEST_F(LayerTest, AttemptedLocksAnswerZeroInsteadOfWaiting) {
    void* l = layer(0);
    void* held = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    void* done = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(done, nullptr);
    std::thread holder([&] {
        void* task = KxObjectCreate(KxCLID_TASK, KxTAG_END);
        lock(l);
        KxSendMsgA3(held, KxSIGM_SIGNAL, 0, 0, nullptr);
        KxSendMsgA3(done, KxSIGM_WAIT, 0, 0, nullptr);
        release(l);
        KxObjectDelete(task);
    });
    KxSendMsgA3(held, KxSIGM_WAIT, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_LOCKEXCLUSIVE, KxOLAYL_ATTEMPT, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_LOCKSHARED, KxOLAYL_ATTEMPT, 0, nullptr), 0);
    KxSendMsgA3(done, KxSIGM_SIGNAL, 0, 0, nullptr);
    holder.join();
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_LOCKEXCLUSIVE, KxOLAYL_ATTEMPT, 0, nullptr),
              reinterpret_cast<intptr_t>(l));
    release(l);
    KxObjectDelete(held);
    KxObjectDelete(done);
}

TEST_F(LayerTest, ReleaseOnAnUnlockedLayerIsReported) {
    void* l = layer(0);
    ReportCapture out;
    KxSendMsgA3(l, KxOLAYM_RELEASE, 0, 0, nullptr);
    EXPECT_NE(out.text().find("Too many KxOLAYM_RELEASE calls"), std::string::npos);
}

// Shared inside exclusive: the inner release runs nothing, the outer one resumes and runs the queue.
TEST_F(LayerTest, DeferredMessagesRunWhenTheLastExclusiveLockGoes) {
    void* l = layer(0);
    KxSendMsg(l, KxOLAYM_LOCKSHAREDYIELDS, KxOLAYA_YieldObj, recorder_, KxOLAYA_ResumeMth, noteResume,
              KxTAG_END);
    KxSendMsgA3(l, KxOLAYM_SUSPENDYIELDS, 0, 0, recorder_);
    lock(l);
    KxSendMsgA3(l, KxOLAYM_LOCKSHARED, 0, 0, nullptr);
    EXPECT_EQ(
        KxSendMsgA3(l, KxOLAYM_ADDIDLEMSG, reinterpret_cast<intptr_t>(recorder_), noteIdle, KxArgWord(5)), 1);
    release(l);
    EXPECT_TRUE(rec().recorder.empty());
    release(l);
    ASSERT_EQ(rec().recorder.size(), 2u);
    EXPECT_EQ(rec().recorder[0].method, noteResume);
    EXPECT_EQ(rec().recorder[1].method, noteIdle);
    EXPECT_EQ(rec().recorder[1].p3, 5);
    KxSendMsgA3(l, KxOLAYM_RESUMEYIELDS, 0, 0, recorder_);
    KxSendMsgA3(l, KxOLAYM_RELEASESHAREDYIELDS, 0, 0, recorder_);
}

TEST_F(LayerTest, SharedReleaseOverAnExclusiveLockIsReported) {
    void* l = layer(0);
    lock(l);
    ReportCapture out;
    KxSendMsgA3(l, KxOLAYM_RELEASESHAREDYIELDS, 0, 0, recorder_);
    EXPECT_NE(out.text().find("Interleaved nested SHARED / EXCLUSIVE locks"), std::string::npos);
    // The exclusive count went down with the pop: a new exclusive lock is taken at once.
    lock(l);
    release(l);
}

// A reader on another thread holds the layer shared and steps aside when the writer asks; the writer's
// last release resumes it, after the deferred messages have run.
TEST_F(LayerTest, ReadersStepAsideForAWriterAndResumeAfterIt) {
    void* l = layer(0);
    void* writerWake = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    ASSERT_NE(writerWake, nullptr);
    std::atomic<void*> readerWake{nullptr};
    std::atomic<int32_t> readerState{0};
    std::thread reader([&] {
        void* task = KxObjectCreate(KxCLID_TASK, KxTAG_END);
        void* wake = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
        KxSendMsg(l, KxOLAYM_LOCKSHAREDYIELDS, KxOLAYA_YieldObj, recorder_, KxOLAYA_YieldMth, noteYield,
                  KxOLAYA_ResumeMth, noteResume, KxTAG_END);
        readerWake = wake;
        KxSendMsgA3(writerWake, KxSIGM_SIGNAL, 0, 0, nullptr);
        KxSendMsgA3(wake, KxSIGM_WAIT, 0, 0, nullptr); // the writer asks
        readerState = 1;
        KxSendMsgA3(l, KxOLAYM_SUSPENDYIELDS, 0, 0, recorder_);
        KxSendMsgA3(wake, KxSIGM_WAIT, 0, 0, nullptr); // the writer is gone
        KxSendMsgA3(l, KxOLAYM_RESUMEYIELDS, 0, 0, recorder_);
        readerState = 2;
        KxSendMsgA3(l, KxOLAYM_RELEASESHAREDYIELDS, 0, 0, recorder_);
        KxObjectDelete(wake);
        KxObjectDelete(task);
    });
    KxSendMsgA3(writerWake, KxSIGM_WAIT, 0, 0, nullptr);
    rec().signalOnNote = readerWake.load();
    lock(l); // blocks until the reader has suspended
    EXPECT_EQ(readerState.load(), 1);
    KxSendMsgA3(l, KxOLAYM_ADDIDLEMSG, reinterpret_cast<intptr_t>(recorder_), noteIdle, nullptr);
    // The resume notice wakes the reader, which waits for the semaphore until the queue has run.
    release(l);
    reader.join();
    rec().signalOnNote = nullptr;
    EXPECT_EQ(readerState.load(), 2);
    std::vector<uint32_t> seen;
    for (const Call& c : rec().recorder)
        seen.push_back(c.method);
    EXPECT_EQ(seen, (std::vector<uint32_t>{noteYield, noteResume, noteIdle}));
    // No registration is left: another writer sends no notice.
    lock(l);
    release(l);
    EXPECT_EQ(rec().recorder.size(), 3u);
    KxObjectDelete(writerWake);
}

TEST_F(LayerTest, IdleQueueFiltersDropsAndRunsLaterMessagesInTheNextPass) {
    void* l = layer(0);
    void* other = KxObjectCreate(recorderClass, KxTAG_END);
    KxSendMsgA3(other, KxRM_REF, 0, 0, nullptr);
    auto queue = [&](void* o, uint32_t m, int64_t v) {
        return KxSendMsgA3(l, KxOLAYM_ADDIDLEMSG, reinterpret_cast<intptr_t>(o), m, KxArgWord(v));
    };
    queue(recorder_, noteIdle, 1);
    queue(other, noteIdle, 2);
    queue(recorder_, noteIdleAgain, 3);
    KxSendMsgA3(l, KxOLAYM_EXECIDLES, 0, 0, recorder_);
    ASSERT_EQ(rec().recorder.size(), 2u);
    EXPECT_EQ(rec().recorder[0].p3, 1);
    EXPECT_EQ(rec().recorder[1].p3, 3);
    queue(other, noteIdleAgain, 4);
    // Drop the matching records without running them.
    KxSendMsgA3(l, KxOLAYM_EXECSELECTEDIDLES, 0, 1, other);
    KxSendMsgA3(l, KxOLAYM_EXECIDLES, 0, 0, nullptr);
    EXPECT_EQ(rec().recorder.size(), 2u);
    EXPECT_EQ(KxSendMsgA3(other, KxRM_UNREF, 0, 0, nullptr), 0); // the queue gave back its references
    // A message that queues another: the second runs in the next pass of the same run.
    struct Requeue {
        static int64_t dispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
            if (method == 900963001) {
                auto* layer = reinterpret_cast<void*>(args);
                KxSendMsgA3(layer, KxOLAYM_ADDIDLEMSG, reinterpret_cast<intptr_t>(obj), 900963002, nullptr);
                return 1;
            }
            if (method == 900963002) {
                rec().recorder.push_back({method, 0, 0, 0});
                return 1;
            }
            return KxInheritA3(cl, obj, method, p1, p2, args);
        }
    };
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), 900963u, &Requeue::dispatcher, 0, KxRCA_Name, "requeue",
                            KxTAG_END),
              nullptr);
    void* requeue = KxObjectCreate(900963u, KxTAG_END);
    KxSendMsgA3(requeue, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(l, KxOLAYM_ADDIDLEMSG, reinterpret_cast<intptr_t>(requeue), 900963001, l);
    KxSendMsgA3(l, KxOLAYM_EXECIDLES, 0, 0, nullptr);
    ASSERT_EQ(rec().recorder.size(), 3u);
    EXPECT_EQ(rec().recorder[2].method, 900963002u);
    KxSendMsgA3(requeue, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(LayerTest, ExtensionsAreMadeForLaterLayersOfTheirKind) {
    constexpr uint32_t extClass = 900964;
    ASSERT_NE(KxClassCreate(
                  int32_t(KxCLID_ROOT), extClass,
                  [](KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
                      return KxInheritA3(cl, obj, method, p1, p2, args);
                  },
                  0, KxRCA_Name, "ext", KxTAG_END),
              nullptr);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_OBJECTLAYER, KxOLAYCM_REGISTEREXTENSION, extClass, 17,
                               KxArgWord(KxCLID_LISTLAYER)),
              1);
    {
        ReportCapture out;
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_OBJECTLAYER, KxOLAYCM_REGISTEREXTENSION, extClass, 17,
                                   KxArgWord(KxCLID_LISTLAYER)),
                  0);
        EXPECT_NE(out.text().find("Extension 900964::17 already registered"), std::string::npos);
    }
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_OBJECTLAYER, KxOLAYCM_REGISTEREXTENSION, extClass, 18, KxArgWord(999999)), 1);
    void* l = layer(0);
    auto* ext = reinterpret_cast<void*>(KxSendMsgA3(l, KxOLAYM_FINDEXTENSION, 0, 0, KxArgWord(17)));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(ext)->clid, extClass);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_FINDEXTENSION, 0, 0, KxArgWord(18)), 0);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_FINDTAGCLOSE, KxTTA_UniqueId, 17, nullptr),
              reinterpret_cast<intptr_t>(ext));
}

TEST_F(LayerTest, TimeServicesAndMissingHelpers) {
    void* l = layer(0);
    double end = 7;
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_GETENDTIME, 0, 0, &end), 0);
    EXPECT_EQ(end, 0);
    double t = 2.5;
    KxSendMsgA3(l, KxOLAYM_SETCURRENTTIME, 1, 0, &t);
    double back = 0;
    KxSendMsgA3(l, KxOLAYM_GETCURRENTIME, 0, 0, &back);
    EXPECT_EQ(back, 2.5);
    KxSendMsgA3(l, KxOLAYM_SETCURRENTFRAME, 0, 0, KxArgWord(12));
    int32_t frame = 0;
    KxSendMsgA3(l, KxOLAYM_GETCURRENTFRAME, 0, 0, &frame);
    EXPECT_EQ(frame, 12);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_DOASYNCSHARED, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_SHOWMSG, 0, 0, const_cast<char*>("x")), 0);
}

// Work queued with the exclusive lock runs on the executor's worker between the lock and its release,
// whose release runs the deferred messages.
TEST_F(LayerTest, AsynchronousWorkRunsUnderTheLayerLock) {
    ASSERT_EQ(KxRegisterAsyncExecutorClass(app_), 1);
    void* l = layer(0);
    void* exec = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
    ASSERT_NE(exec, nullptr);
    KxSetAttrs(l, KxOLAYA_AsyncExecutor, exec, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_ADDIDLEMSG, reinterpret_cast<intptr_t>(recorder_), noteIdle, nullptr),
              1);
    EXPECT_EQ(KxSendMsg3(l, KxOLAYM_DOASYNCEXCLUSIVE, recorder_, noteIdleAgain, KxTAG_END),
              reinterpret_cast<intptr_t>(exec));
    KxObjectDelete(exec); // waits for the queued work
    std::vector<uint32_t> seen;
    for (const Call& c : rec().recorder)
        seen.push_back(c.method);
    EXPECT_EQ(seen, (std::vector<uint32_t>{noteIdleAgain, noteIdle}));
    KxSetAttrs(l, KxOLAYA_AsyncExecutor, nullptr, KxTAG_END);
    lock(l); // given back
    release(l);
}

} // namespace
} // namespace layertest
