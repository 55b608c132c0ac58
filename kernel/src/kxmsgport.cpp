// kxmport: a locked FIFO of messages whose signal fires on every arrival; also the main thread's
// window-system fetch.
#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>

#include <kxthreads/kxqueue.h>
#include <kxthreads/kxthreads.h>

#include "kx/kxoops.h"
#include "kx/kxtask.h"
#include "kxapprecord.h"

namespace {
constexpr uint32_t kLockReady = 2;

struct PortData {
    KxList messages; // oldest first
    kxthreads::Mutex* lock;
    uint32_t flags; // kLockReady once the lock exists
    void* signal;   // fired on every arrival; null for a port made without one
};
static_assert(std::is_trivially_copyable_v<PortData>, "instance data is copied byte-wise");

KxClass* portClass = nullptr;

// The message the last fetch returned; valid until the next fetch.
kxthreads::Message fetched;

inline PortData* msgportDataOf(KxClass* cl, void* obj) {
    return static_cast<PortData*>(KxInstData(cl, obj));
}

bool listHasEntries(const KxList* list) {
    return list && list->head && list->head->succ;
}

// Looked at under the application lock, which guards the idle lists; nothing is called while it is held.
bool idlePending(KxApp* app) {
    if (app->lock) KxLock(app->lock);
    bool pending = listHasEntries(app->idleQueue) || listHasEntries(&app->deferredIdle) ||
                   listHasEntries(&app->lowIdleQueue);
    if (app->lock) KxUnlock(app->lock);
    return pending;
}

// ---- methods ----

int64_t portPutMsg(PortData* d, KxMsgArgs args) {
    auto* msg = static_cast<KxMessage*>(args);
    if (!msg) {
        KxErrPos("kxmport", 60);
        Kx_Error("KxMPORTM_PUTMSG: message==NULL");
        return 0;
    }
    if (!(d->flags & kLockReady)) return 0;
    // Fired under the lock: a receiver may take the message and delete the port at once, and it
    // cannot get either before the lock is free again.
    std::lock_guard<kxthreads::Mutex> hold(*d->lock);
    KxAddTail(&d->messages, msg);
    // A port without a signal can only be waited for by the window-system fetch: wake that.
    if (d->signal)
        KxSendMsgA3(d->signal, KxSIGM_SIGNAL, 0, 0, nullptr);
    else if (kxthreads::FetchThreadId())
        kxthreads::WakeFetch();
    return 0;
}

int64_t portGetMsg(PortData* d) {
    if (!(d->flags & kLockReady)) return 0;
    std::lock_guard<kxthreads::Mutex> hold(*d->lock);
    return reinterpret_cast<intptr_t>(KxRemHead(&d->messages));
}

int64_t portReplyMsg(KxMsgArgs args) {
    auto* msg = static_cast<KxMessage*>(args);
    if (msg && msg->replyPort) KxSendMsgA3(msg->replyPort, KxMPORTM_PUTMSG, 0, 0, msg);
    return 0;
}

int64_t portWaitMsg(KxMsgArgs args) {
    auto** target = static_cast<void**>(args);
    kxthreads::ClearWakeUpPending();
    KxApp* app = kxCurrentApp;
    while (app && std::atomic_ref<int32_t>(app->running).load()) {
        if (idlePending(app)) {
            if (!kxthreads::PeekMessage(&fetched)) return 0;
        } else {
            kxthreads::GetMessage(&fetched);
        }
        if (fetched.message == kxthreads::MsgQuit) {
            kxthreads::ResetStoredResult();
            if (target) *target = nullptr;
            return reinterpret_cast<intptr_t>(&fetched);
        }
        kxthreads::SetLastMessageTime(fetched.time);
        // A wake-up for a signal or a port: back to the loop, which looks at its signals.
        // The flag is cleared as the wake-up is taken, before the loop looks at its signals, so a
        // post that comes after this posts a wake-up of its own and is never lost.
        if (kxthreads::IsFetchWakeUp(fetched)) {
            kxthreads::ClearWakeUpPending();
            if (target) *target = nullptr;
            return 0;
        }
        if (void* obj = kxthreads::WindowObject(fetched.window)) {
            if (target) *target = obj;
            return reinterpret_cast<intptr_t>(&fetched);
        }
        if (kxthreads::IsDialogWindow(fetched.window) && kxthreads::IsDialogKey(fetched) &&
            kxthreads::OfferToDialog(&fetched))
            continue;
        if (kxthreads::TranslateAccelerator(&fetched)) continue;
        kxthreads::TranslateAndDispatch(&fetched);
    }
    if (target) *target = nullptr;
    return 0;
}

// Queued messages go back to their reply ports, or are freed when they have none.
int64_t portDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PortData* d = msgportDataOf(cl, obj);
    if (d->flags & kLockReady) {
        for (;;) {
            KxMessage* msg;
            {
                std::lock_guard<kxthreads::Mutex> hold(*d->lock);
                msg = static_cast<KxMessage*>(KxRemHead(&d->messages));
            }
            if (!msg) break;
            if (msg->replyPort && msg->replyPort != obj)
                KxSendMsgA3(msg->replyPort, KxMPORTM_PUTMSG, 0, 0, msg);
            else
                KxFreeMem(msg);
        }
    }
    if (d->signal) KxSendMsgA3(d->signal, KxRM_DELETE, 0, 0, nullptr);
    d->signal = nullptr;
    if (d->flags & kLockReady) delete d->lock;
    d->lock = nullptr;
    d->flags &= ~kLockReady;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t portCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PortData* d = msgportDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    KxNewList(&d->messages);
    if (!(tags && KxTagVal(tags, KxMPORTA_NoSignal, 0))) {
        d->signal = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
        if (!d->signal) {
            KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
            return 0;
        }
    }
    d->lock = new (std::nothrow) kxthreads::Mutex;
    if (!d->lock) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    d->flags |= kLockReady;
    return reinterpret_cast<intptr_t>(created);
}

int64_t portGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PortData* d = msgportDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMPORTA_Signal) {
            if (item->value) *reinterpret_cast<void**>(item->value) = d->signal;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t portClassFree(void* obj) {
    if (obj == portClass) portClass = nullptr;
    return 1;
}

int64_t portDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return portCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return portDelete(cl, obj, p1, p2, args);
    case KxRM_GET: return portGet(cl, obj, args);
    case KxMPORTM_PUTMSG: return portPutMsg(msgportDataOf(cl, obj), args);
    case KxMPORTM_GETMSG: return portGetMsg(msgportDataOf(cl, obj));
    case KxMPORTM_REPLYMSG: return portReplyMsg(args);
    case KxMPORTM_WAITMSG: return portWaitMsg(args);
    case KxMPORTM_DONEMSG: return 0;
    case 4005: return 0;
    case KxRCM_CLASSFREE: portClassFree(obj); return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMsgPortClass(KxApp* app) {
    if (portClass && KxClassFind(KxCLID_MSGPORT) == portClass) return 1;
    if (!KxRegisterSignalClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_MSGPORT, portDispatcher, int32_t(sizeof(PortData)),
                                KxRCA_Name, "kxmport", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxoops",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    portClass = cl;
    return 1;
}
