// Message ports: FIFO order across threads, replies, deletion with queued messages, the window fetch.
#include <vector>

#include "kxthreadtest.h"

using namespace kxtest;

namespace {
using MsgPortTest = ThreadFixture;

struct TestMessage {
    KxMessage msg;
    int64_t value;
    int64_t answer;
};

TestMessage* newMessage(int64_t value, void* replyPort) {
    auto* m = static_cast<TestMessage*>(KxAllocMem(sizeof(TestMessage), KxMEMF_CLEAR));
    m->msg.replyPort = replyPort;
    m->value = value;
    return m;
}

void put(void* port, void* msg) {
    KxSendMsgA3(port, KxMPORTM_PUTMSG, 0, 0, msg);
}

TestMessage* get(void* port) {
    return reinterpret_cast<TestMessage*>(KxSendMsgA3(port, KxMPORTM_GETMSG, 0, 0, nullptr));
}

void* signalOf(void* port) {
    void* sig = &sig;
    KxGetAttrs(port, KxMPORTA_Signal, &sig, KxTAG_END);
    return sig;
}
} // namespace

TEST_F(MsgPortTest, MessagesFromTwoThreadsComeBackInArrivalOrder) {
    void* port = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    ASSERT_NE(port, nullptr);
    TestMessage m1{{}, 1, 0}, m2{{}, 2, 0}, m3{{}, 3, 0};
    Gate firstPut, secondPut;
    TaskThread a([&] {
        put(port, &m1);
        firstPut.open();
        secondPut.wait();
        put(port, &m3);
    });
    TaskThread b([&] {
        firstPut.wait();
        put(port, &m2);
        secondPut.open();
    });
    a.join();
    b.join();
    EXPECT_EQ(get(port), &m1);
    EXPECT_EQ(get(port), &m2);
    EXPECT_EQ(get(port), &m3);
    EXPECT_EQ(get(port), nullptr);
    KxObjectDelete(port);
}

TEST_F(MsgPortTest, EveryArrivalFiresThePortsSignal) {
    void* port = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    ASSERT_NE(port, nullptr);
    void* sig = signalOf(port);
    ASSERT_NE(sig, nullptr);
    TestMessage m{{}, 1, 0};
    put(port, &m);
    int32_t pending = 0;
    KxGetAttrs(sig, KxSIGA_Pending, &pending, KxTAG_END);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(get(port), &m);
    KxObjectDelete(port);
}

TEST_F(MsgPortTest, TwoTasksTalkThroughTheirPorts) {
    void* replies = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    ASSERT_NE(replies, nullptr);
    std::atomic<void*> requests{nullptr};
    constexpr int kCount = 200;
    TaskThread server([&] {
        void* port = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END); // its signal belongs to this task
        ASSERT_NE(port, nullptr);
        void* self = KxFindTask(nullptr);
        requests = port;
        for (bool done = false; !done;) {
            KxSendMsg2(self, KxTASKM_WAIT, 0, KxTASKA_WaitSignal, signalOf(port), KxTAG_END);
            while (TestMessage* m = get(port)) {
                done = m->value < 0;
                m->answer = m->value * 2;
                KxSendMsgA3(port, KxMPORTM_REPLYMSG, 0, 0, m);
            }
        }
        KxObjectDelete(port);
    });
    ASSERT_TRUE(eventually([&] { return requests.load() != nullptr; }));
    std::vector<TestMessage> msgs(kCount + 1);
    for (int i = 0; i < kCount; i++) {
        msgs[i].msg.replyPort = replies;
        msgs[i].value = i;
        put(requests.load(), &msgs[i]);
    }
    int answered = 0;
    while (answered < kCount) {
        ASSERT_NE(KxSendMsg2(mainTask, KxTASKM_WAIT, 60000, KxTASKA_WaitSignal, signalOf(replies), KxTAG_END),
                  0);
        while (TestMessage* m = get(replies)) {
            EXPECT_EQ(m, &msgs[answered]); // replies keep the order
            EXPECT_EQ(m->answer, 2 * m->value);
            answered++;
        }
    }
    msgs[kCount].msg.replyPort = replies;
    msgs[kCount].value = -1;
    put(requests.load(), &msgs[kCount]);
    server.join();
    EXPECT_EQ(get(replies), &msgs[kCount]);
    KxObjectDelete(replies);
}

TEST_F(MsgPortTest, DeletingAPortRepliesOrFreesWhatIsQueued) {
    void* port = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    void* other = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(other, nullptr);
    TestMessage* toReply = newMessage(1, other);
    put(port, toReply);
    put(port, newMessage(2, nullptr)); // freed (the leak checker notices otherwise)
    put(port, newMessage(3, port));    // replying to the port being deleted: freed too
    KxObjectDelete(port);
    EXPECT_EQ(get(other), toReply);
    EXPECT_EQ(get(other), nullptr);
    KxFreeMem(toReply);
    KxObjectDelete(other);
}

TEST_F(MsgPortTest, PortWithoutSignal) {
    void* port = KxObjectCreate(KxCLID_MSGPORT, KxMPORTA_NoSignal, 1, KxTAG_END);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(signalOf(port), nullptr);
    // A wait that lists its (null) signal returns at once.
    EXPECT_EQ(KxSendMsg2(mainTask, KxTASKM_WAIT, 0, KxTASKA_WaitSignal, signalOf(port), KxTAG_END), 1);
    TestMessage m{{}, 1, 0};
    put(port, &m);
    EXPECT_EQ(get(port), &m);
    KxObjectDelete(port);
}

TEST_F(MsgPortTest, MisuseIsReported) {
    void* port = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    ASSERT_NE(port, nullptr);
    OutputWatch out;
    EXPECT_EQ(KxSendMsgA3(port, KxMPORTM_PUTMSG, 0, 0, nullptr), 0);
    EXPECT_NE(out.text().find("message==NULL"), std::string::npos);
    EXPECT_EQ(get(port), nullptr);
    TestMessage lone{{}, 1, 0};
    EXPECT_EQ(KxSendMsgA3(port, KxMPORTM_REPLYMSG, 0, 0, &lone), 0); // no reply port: nothing happens
    EXPECT_EQ(KxSendMsgA3(port, KxMPORTM_DONEMSG, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(port, 4005, 0, 0, nullptr), 0);
    KxObjectDelete(port);
}

TEST_F(MsgPortTest, WaitMsgWithoutARunningApplicationReturnsNothing) {
    void* port = KxObjectCreate(KxCLID_MSGPORT, KxMPORTA_NoSignal, 1, KxTAG_END);
    ASSERT_NE(port, nullptr);
    void* target = &target;
    EXPECT_EQ(KxSendMsgA3(port, KxMPORTM_WAITMSG, 0, 0, &target), 0);
    EXPECT_EQ(target, nullptr);
    KxObjectDelete(port);
}

TEST_F(MsgPortTest, RegistrationIsRepeatable) {
    EXPECT_EQ(KxRegisterMsgPortClass(nullptr), 1);
    EXPECT_EQ(KxRegisterSignalClass(nullptr), 1);
    EXPECT_EQ(KxRegisterSemaphoreClass(nullptr), 1);
    EXPECT_EQ(KxRegisterAsyncExecutorClass(nullptr), 1);
}
