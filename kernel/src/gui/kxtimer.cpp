// kxtimer: one-shot timers whose hook runs on the main thread, between the messages of the main loop.
// A service thread only watches the deadlines and wakes the loop; the hooks run in KxProcessEvents.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include <kxthreads/kxqueue.h>

#include "kxapprecord.h"

namespace {
struct TimerData {
    KxTimerHook hook;
    int64_t hookData;
    int32_t pending; // triggered and neither fired nor cancelled
    int32_t armed;   // a deadline is set for it
    uint64_t id;     // names the timer in the service; never reused
};
static_assert(std::is_trivially_copyable_v<TimerData>, "instance data is copied byte-wise");

typedef std::chrono::steady_clock Clock;

struct Deadline {
    void* timer;
    Clock::time_point at;
    bool woken; // the loop was woken for it
};

// Lives as long as the process: its thread never ends.
struct Service {
    std::mutex lock;
    std::condition_variable changed;
    std::map<uint64_t, Deadline> deadlines;
    bool started = false;
};

Service& service() {
    static auto* s = new Service;
    return *s;
}

KxClass* timerClass = nullptr;
std::atomic<uint64_t> nextId{1};

inline TimerData* timerDataOf(KxClass* cl, void* obj) {
    return static_cast<TimerData*>(KxInstData(cl, obj));
}

// Waits for the earliest deadline that has not woken the loop yet, then wakes the loop.
void watch() {
    Service& s = service();
    std::unique_lock<std::mutex> hold(s.lock);
    for (;;) {
        const Deadline* next = nullptr;
        for (auto& [id, d] : s.deadlines)
            if (!d.woken && (!next || d.at < next->at)) next = &d;
        if (!next) {
            s.changed.wait(hold);
            continue;
        }
        Clock::time_point at = next->at; // the entry may go while this thread waits
        if (Clock::now() < at) {
            s.changed.wait_until(hold, at);
            continue;
        }
        for (auto& [id, d] : s.deadlines)
            if (d.at <= Clock::now()) d.woken = true;
        // Posted every time: a wake-up still marked pending may already have been taken by the loop.
        kxthreads::PostMessage(nullptr, kxthreads::MsgUser, 0, 0);
    }
}

void arm(void* timer, uint64_t id, int64_t ms) {
    Service& s = service();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.started) {
        std::thread(watch).detach();
        s.started = true;
    }
    s.deadlines[id] = Deadline{timer, Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms), false};
    s.changed.notify_all();
}

void disarm(uint64_t id) {
    Service& s = service();
    std::lock_guard<std::mutex> hold(s.lock);
    s.deadlines.erase(id);
    s.changed.notify_all();
}

// The earliest timer that is due, taken out of the service.
void* takeDue() {
    Service& s = service();
    std::lock_guard<std::mutex> hold(s.lock);
    auto due = s.deadlines.end();
    for (auto it = s.deadlines.begin(); it != s.deadlines.end(); ++it)
        if (it->second.at <= Clock::now() && (due == s.deadlines.end() || it->second.at < due->second.at))
            due = it;
    if (due == s.deadlines.end()) return nullptr;
    void* timer = due->second.timer;
    s.deadlines.erase(due);
    return timer;
}

// The flag is cleared before the hook runs, so a hook that triggers its timer again leaves it pending.
void fire(void* timer) {
    if (!timerClass) return;
    TimerData* d = timerDataOf(timerClass, timer);
    d->armed = 0;
    d->pending = 0;
    if (d->hook) d->hook(d->hookData);
}

// ---- methods ----

int64_t timerCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, nullptr));
    if (!created) return 0;
    TimerData* d = timerDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    d->hook = reinterpret_cast<KxTimerHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    d->hookData = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    d->id = nextId.fetch_add(1);
    return reinterpret_cast<intptr_t>(created);
}

int64_t timerDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    TimerData* d = timerDataOf(cl, obj);
    if (d->armed) disarm(d->id);
    d->armed = d->pending = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t timerSet(KxClass* cl, void* obj, KxMsgArgs args) {
    TimerData* d = timerDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Hook) {
            d->hook = reinterpret_cast<KxTimerHook>(item->value);
            continue;
        }
        if (item->tag == KxRA_HookData) {
            d->hookData = item->value;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// A trigger while armed starts the interval again.
int64_t timerTrigger(void* obj, TimerData* d, KxMsgArgs args) {
    if (d->armed) disarm(d->id);
    d->pending = 1;
    d->armed = 1;
    arm(obj, d->id, int64_t(reinterpret_cast<intptr_t>(args)));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t timerCancel(TimerData* d) {
    if (d->armed) disarm(d->id);
    d->armed = 0;
    int32_t was = d->pending;
    d->pending = 0;
    return was ? 1 : 0;
}

int64_t timerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return timerCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return timerDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return timerSet(cl, obj, args);
    case KxTIMERM_TRIGGER: return timerTrigger(obj, timerDataOf(cl, obj), args);
    case KxTIMERM_CANCEL: return timerCancel(timerDataOf(cl, obj));
    case KxRCM_CLASSFREE:
        if (obj == timerClass) {
            // Timers still alive now are never deleted: none may fire after the class is gone.
            std::lock_guard<std::mutex> hold(service().lock);
            service().deadlines.clear();
            timerClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

void kxTimersRunDue() {
    while (void* timer = takeDue())
        fire(timer);
}

KX_API int32_t KxRegisterTimerClass(KxApp* app) {
    if (timerClass && KxClassFind(KxCLID_TIMER) == timerClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_TIMER, timerDispatcher, int32_t(sizeof(TimerData)),
                                KxRCA_Name, "kxtimer", KxRCA_Catalog, "kxoops", KxRCA_Vendor, "Quendrel",
                                KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    timerClass = cl;
    return 1;
}
