// The main thread's message queue: posting from other threads, peek and get, quit, wake-ups, the
// window-layer hooks and a replacement backend.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "kxthreads/kxqueue.h"
#include "kxthreads/kxthreads.h"

using namespace kxthreads;

namespace {
// Empties the built-in queue and the wake-up flags between tests.
void drain() {
    Message m;
    while (PeekMessage(&m)) {
    }
    ClearWakeUpPending();
}

int dialogOffers = 0, accelerators = 0, dispatched = 0, resets = 0;
int windowTag = 0;
void* objectOf(void* window) {
    return window == &windowTag ? &dispatched : nullptr;
}
bool isDialog(void* window) {
    return window == &dialogOffers;
}
bool offer(const Message*) {
    dialogOffers++;
    return true;
}
bool accelerate(const Message* m) {
    accelerators++;
    return m->message == 0x0111;
}
void dispatch(const Message*) {
    dispatched++;
}
void reset() {
    resets++;
}
void* wakeWindow() {
    return &windowTag;
}
} // namespace

TEST(MsgPortQueue, PostedMessagesArriveInOrderWithTheirFields) {
    drain();
    Message m{};
    EXPECT_FALSE(PeekMessage(&m));
    uint32_t before = MessageClock();
    std::thread poster([] {
        PostMessage(nullptr, 0x0500, 1, -1);
        PostMessage(&windowTag, 0x0501, 2, -2);
    });
    poster.join();
    ASSERT_TRUE(GetMessage(&m));
    EXPECT_EQ(m.message, 0x0500u);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, -1);
    EXPECT_EQ(m.window, nullptr);
    EXPECT_GE(m.time, before);
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, 0x0501u);
    EXPECT_EQ(m.window, &windowTag);
    EXPECT_FALSE(PeekMessage(&m));
    EXPECT_EQ(FetchThreadId(), CurrentThreadId());
}

TEST(MsgPortQueue, GetWaitsForAMessageFromAnotherThread) {
    drain();
    std::thread poster([] { PostMessage(nullptr, 0x0502, 7, 0); });
    Message m{};
    EXPECT_TRUE(GetMessage(&m));
    EXPECT_EQ(m.wParam, 7u);
    poster.join();
}

TEST(MsgPortQueue, QuitEndsAGet) {
    drain();
    PostQuit(3);
    Message m{};
    EXPECT_FALSE(GetMessage(&m));
    EXPECT_EQ(m.message, MsgQuit);
    EXPECT_EQ(m.wParam, 3u);
}

TEST(MsgPortQueue, WakeFetchIsPostedOnceUntilCleared) {
    drain();
    std::thread waker([] {
        EXPECT_TRUE(WakeFetch());
        EXPECT_FALSE(WakeFetch()); // already pending
    });
    Message m{};
    ASSERT_TRUE(GetMessage(&m));
    EXPECT_TRUE(IsFetchWakeUp(m));
    waker.join();
    EXPECT_TRUE(WakeUpPending());
    EXPECT_FALSE(PeekMessage(&m));
    ClearWakeUpPending();
    EXPECT_FALSE(WakeUpPending());
    EXPECT_TRUE(WakeFetch());
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_TRUE(IsFetchWakeUp(m));
    drain();
}

TEST(MsgPortQueue, HooksDoNothingUntilTheWindowLayerSetsThem) {
    drain();
    Message key{&dialogOffers, MsgKeyDown, KeyTab, 0, 0, 0, 0};
    EXPECT_EQ(WindowObject(&windowTag), nullptr);
    EXPECT_FALSE(IsDialogWindow(&dialogOffers));
    EXPECT_FALSE(OfferToDialog(&key));
    EXPECT_FALSE(TranslateAccelerator(&key));
    TranslateAndDispatch(&key);
    ResetStoredResult();
    // The idle queue's wake-up goes to no window without a window layer.
    EXPECT_TRUE(PostWakeUp());
    EXPECT_FALSE(PostWakeUp());
    Message m{};
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, MsgUser);
    EXPECT_EQ(m.window, nullptr);
    drain();

    static const WindowHooks hooks = {objectOf, isDialog, offer, accelerate, dispatch, reset, wakeWindow};
    SetWindowHooks(&hooks);
    EXPECT_EQ(WindowObject(&windowTag), &dispatched);
    EXPECT_TRUE(IsDialogWindow(&dialogOffers));
    EXPECT_TRUE(OfferToDialog(&key));
    Message command{nullptr, 0x0111, 0, 0, 0, 0, 0};
    EXPECT_TRUE(TranslateAccelerator(&command));
    TranslateAndDispatch(&key);
    ResetStoredResult();
    EXPECT_EQ(dialogOffers, 1);
    EXPECT_EQ(accelerators, 1);
    EXPECT_EQ(dispatched, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(PostWakeUp());
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.window, &windowTag);
    EXPECT_FALSE(IsFetchWakeUp(m));
    SetWindowHooks(nullptr);
    drain();
}

TEST(MsgPortQueue, DialogKeysAreTabEnterEscapeUpAndDown) {
    struct Case {
        uint32_t message;
        uint64_t key;
        bool dialog;
    };
    for (Case c :
         {Case{MsgKeyDown, KeyTab, true}, Case{MsgKeyUp, KeyReturn, true}, Case{MsgKeyDown, KeyEscape, true},
          Case{MsgKeyDown, KeyUp, true}, Case{MsgKeyUp, KeyDown, true}, Case{MsgKeyDown, 'A', false},
          Case{MsgUser, KeyTab, false}}) {
        Message m{nullptr, c.message, c.key, 0, 0, 0, 0};
        EXPECT_EQ(IsDialogKey(m), c.dialog) << c.message << " " << c.key;
    }
}

namespace {
std::deque<Message> own;
bool ownPost(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    own.push_back(Message{window, message, wParam, lParam, 99, 0, 0});
    return true;
}
bool ownPeek(Message* out) {
    if (own.empty()) return false;
    *out = own.front();
    own.pop_front();
    return true;
}
bool ownGet(Message* out) {
    return ownPeek(out) && out->message != MsgQuit;
}
void ownQuit(int32_t code) {
    ownPost(nullptr, MsgQuit, uint64_t(code), 0);
}
} // namespace

TEST(MsgPortQueue, BackendTakesOverTheQueue) {
    drain();
    static const QueueBackend backend = {ownPost, ownPeek, ownGet, ownQuit};
    SetQueueBackend(&backend);
    PostMessage(nullptr, 0x0600, 0, 0);
    EXPECT_EQ(own.size(), 1u);
    Message m{};
    EXPECT_TRUE(GetMessage(&m));
    EXPECT_EQ(m.time, 99u);
    PostQuit(0);
    EXPECT_FALSE(GetMessage(&m));
    SetQueueBackend(nullptr);
    EXPECT_FALSE(PeekMessage(&m)); // the built-in queue again, still empty
    SetLastMessageTime(1234);
    EXPECT_EQ(LastMessageTime(), 1234u);
}
