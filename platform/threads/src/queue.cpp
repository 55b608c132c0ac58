// The main thread's message queue: a built-in FIFO until a window-system backend takes over,
// the wake-up flags and the window-layer hooks.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "kxthreads/kxqueue.h"
#include "kxthreads/kxthreads.h"

namespace kxthreads {

namespace {
// ---- built-in queue ----

struct BuiltinQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Message> messages;
};

// Never destroyed: threads may still post while the process ends.
BuiltinQueue& builtin() {
    static BuiltinQueue* queue = new BuiltinQueue;
    return *queue;
}

bool builtinPost(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    BuiltinQueue& q = builtin();
    {
        std::lock_guard<std::mutex> hold(q.lock);
        q.messages.push_back(Message{window, message, wParam, lParam, MessageClock(), 0, 0});
    }
    q.arrived.notify_one();
    return true;
}

bool builtinPeek(Message* out) {
    BuiltinQueue& q = builtin();
    std::lock_guard<std::mutex> hold(q.lock);
    if (q.messages.empty()) return false;
    *out = q.messages.front();
    q.messages.pop_front();
    return true;
}

bool builtinGet(Message* out) {
    BuiltinQueue& q = builtin();
    std::unique_lock<std::mutex> hold(q.lock);
    q.arrived.wait(hold, [&] { return !q.messages.empty(); });
    *out = q.messages.front();
    q.messages.pop_front();
    return out->message != MsgQuit;
}

void builtinPostQuit(int32_t exitCode) {
    builtinPost(nullptr, MsgQuit, uint64_t(int64_t(exitCode)), 0);
}

const QueueBackend builtinBackend = {builtinPost, builtinPeek, builtinGet, builtinPostQuit};

std::atomic<const QueueBackend*> backend{&builtinBackend};
std::atomic<const WindowHooks*> hooks{nullptr};
std::atomic<uint32_t> fetchThread{0};
std::atomic<uint32_t> lastMessageTime{0};
std::atomic<bool> wakeUpPending{false};
std::atomic<bool> fetchWakePending{false};

const QueueBackend& queue() {
    return *backend.load(std::memory_order_acquire);
}

const WindowHooks* windowHooks() {
    return hooks.load(std::memory_order_acquire);
}
} // namespace

void SetQueueBackend(const QueueBackend* b) {
    backend.store(b ? b : &builtinBackend, std::memory_order_release);
}

void SetWindowHooks(const WindowHooks* h) {
    hooks.store(h, std::memory_order_release);
}

bool PostMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    return queue().post(window, message, wParam, lParam);
}

bool PeekMessage(Message* out) {
    if (!out) return false;
    fetchThread.store(CurrentThreadId(), std::memory_order_relaxed);
    return queue().peek(out);
}

bool GetMessage(Message* out) {
    if (!out) return false;
    fetchThread.store(CurrentThreadId(), std::memory_order_relaxed);
    return queue().get(out);
}

void PostQuit(int32_t exitCode) {
    queue().postQuit(exitCode);
}

uint32_t MessageClock() {
    return uint32_t(NowMs());
}

uint32_t FetchThreadId() {
    return fetchThread.load(std::memory_order_relaxed);
}

void SetLastMessageTime(uint32_t time) {
    lastMessageTime.store(time, std::memory_order_relaxed);
}

uint32_t LastMessageTime() {
    return lastMessageTime.load(std::memory_order_relaxed);
}

bool PostWakeUp() {
    if (wakeUpPending.exchange(true)) return false;
    const WindowHooks* h = windowHooks();
    void* window = h && h->wakeWindow ? h->wakeWindow() : nullptr;
    return PostMessage(window, MsgUser, 0, 0);
}

bool WakeFetch() {
    if (fetchWakePending.exchange(true)) return false;
    return PostMessage(nullptr, MsgUser, 0, 0);
}

void ClearWakeUpPending() {
    wakeUpPending.store(false);
    fetchWakePending.store(false);
}

bool WakeUpPending() {
    return wakeUpPending.load() || fetchWakePending.load();
}

bool IsDialogKey(const Message& msg) {
    if (msg.message != MsgKeyDown && msg.message != MsgKeyUp) return false;
    switch (msg.wParam) {
    case KeyTab:
    case KeyReturn:
    case KeyEscape:
    case KeyUp:
    case KeyDown: return true;
    default: return false;
    }
}

void* WindowObject(void* window) {
    const WindowHooks* h = windowHooks();
    return h && h->windowObject && window ? h->windowObject(window) : nullptr;
}

bool IsDialogWindow(void* window) {
    const WindowHooks* h = windowHooks();
    return h && h->isDialogWindow && window ? h->isDialogWindow(window) : false;
}

bool OfferToDialog(const Message* msg) {
    const WindowHooks* h = windowHooks();
    return h && h->offerToDialog ? h->offerToDialog(msg) : false;
}

bool TranslateAccelerator(const Message* msg) {
    const WindowHooks* h = windowHooks();
    return h && h->translateAccelerator ? h->translateAccelerator(msg) : false;
}

void TranslateAndDispatch(const Message* msg) {
    const WindowHooks* h = windowHooks();
    if (h && h->translateAndDispatch) h->translateAndDispatch(msg);
}

void ResetStoredResult() {
    const WindowHooks* h = windowHooks();
    if (h && h->resetStoredResult) h->resetStoredResult();
}

} // namespace kxthreads
