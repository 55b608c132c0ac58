// The main thread's message queue and the window-layer hooks the kernel's message port calls.
// A built-in queue serves until a window-system backend installs its own functions; the hooks do
// nothing until the window layer fills them.
#pragma once

#include <cstdint>

namespace kxthreads {

// ---- message ids and keys ----

constexpr uint32_t MsgQuit = 0x0012;
constexpr uint32_t MsgKeyDown = 0x0100;
constexpr uint32_t MsgKeyUp = 0x0101;
constexpr uint32_t MsgUser = 0x0400; // wake-up, both parameters 0

constexpr uint64_t KeyTab = 0x09;
constexpr uint64_t KeyReturn = 0x0D;
constexpr uint64_t KeyEscape = 0x1B;
constexpr uint64_t KeyUp = 0x26;
constexpr uint64_t KeyDown = 0x28;

// One window-system message. window is null for a message to the thread itself.
struct Message {
    void* window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    uint32_t time; // MessageClock() when posted
    int32_t x, y;  // pointer position, 0 where unknown
};

// ---- backend ----

// The queue itself. Every function must be set; post and postQuit may be called from any thread.
struct QueueBackend {
    bool (*post)(void* window, uint32_t message, uint64_t wParam, int64_t lParam);
    bool (*peek)(Message* out); // takes the next message without waiting; false when there is none
    bool (*get)(Message* out);  // waits for the next message; false when it is the quit message
    void (*postQuit)(int32_t exitCode);
};

// What the window layer knows. Any function may be null: the call then does nothing (or answers no).
struct WindowHooks {
    void* (*windowObject)(void* window);              // object of an object window, else null
    bool (*isDialogWindow)(void* window);             // the window runs a registered dialog procedure
    bool (*offerToDialog)(const Message* msg);        // true when the current dialog took the message
    bool (*translateAccelerator)(const Message* msg); // true when translated (false without a table)
    void (*translateAndDispatch)(const Message* msg); // native controls and dialogs run here
    void (*resetStoredResult)();                      // the stored result of the last window message
    void* (*wakeWindow)();                            // the first native window, or null
};

// Installs a backend (null: the built-in queue again). The structures are kept, not copied.
void SetQueueBackend(const QueueBackend* backend);
void SetWindowHooks(const WindowHooks* hooks);

// ---- the queue ----

bool PostMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam);
bool PeekMessage(Message* out);
bool GetMessage(Message* out);
void PostQuit(int32_t exitCode);
// The clock messages are stamped with, in milliseconds.
uint32_t MessageClock();
// The thread that fetched from the queue last (0 before the first fetch).
uint32_t FetchThreadId();

// Time of the last message the kernel fetched; read by the window layer.
void SetLastMessageTime(uint32_t time);
uint32_t LastMessageTime();

// ---- wake-ups ----

// The idle queue's wake-up: posts MsgUser to the wake window unless a wake-up is pending.
bool PostWakeUp();
// Makes a fetch that is blocked in the queue return: posts MsgUser to the thread itself (no window)
// unless such a wake-up is pending. Used when a signal or a port needs the fetching thread.
bool WakeFetch();
// Clears both pending flags; a fetch calls it when it starts.
void ClearWakeUpPending();
bool WakeUpPending();
// True for the message WakeFetch posts.
inline bool IsFetchWakeUp(const Message& msg) {
    return msg.window == nullptr && msg.message == MsgUser;
}
// Tab, Enter, Escape, Up and Down going down or up: the keys a dialog may take.
bool IsDialogKey(const Message& msg);

// ---- window-layer hooks ----

void* WindowObject(void* window);
bool IsDialogWindow(void* window);
bool OfferToDialog(const Message* msg);
bool TranslateAccelerator(const Message* msg);
void TranslateAndDispatch(const Message* msg);
void ResetStoredResult();

} // namespace kxthreads
