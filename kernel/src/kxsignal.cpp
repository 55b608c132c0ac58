// kxsignal: a wake-up event that belongs to the task that created it; any thread may fire it.
#include <atomic>
#include <type_traits>

#include <kxthreads/kxqueue.h>
#include <kxthreads/kxthreads.h>

#include "kx/kxoops.h"
#include "kx/kxtask.h"
#include "kxtaskint.h"

namespace {
struct SignalData {
    kxthreads::Event* event; // auto-reset, or the one given at creation
    int32_t number;          // the bit in the owning task
    void* task;              // the task that created the signal
    int32_t pending;         // 1 after the signal fired, cleared when read
    int32_t ownsNumber;      // the number was allocated in the task (not for a given event)
    uint32_t threadId;       // the owning task's thread
};
static_assert(std::is_trivially_copyable_v<SignalData>, "instance data is copied byte-wise");

KxClass* signalClass = nullptr;

inline SignalData* signalDataOf(KxClass* cl, void* obj) {
    return static_cast<SignalData*>(KxInstData(cl, obj));
}

int64_t sigCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    SignalData* d = signalDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* given = tags ? KxTagFind(KxRA_SysObject, tags) : nullptr;
    void* task = KxFindTask(nullptr);
    if (given) {
        d->event = reinterpret_cast<kxthreads::Event*>(given->value);
    } else if (task) {
        int64_t n = KxSendMsgA3(task, KxTASKM_ALLOCSIGNAL, 0, 0, nullptr);
        if (n < 0) {
            // A signal without a number of its own would share (and later free) another signal's bit.
            KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
            return 0;
        }
        int error = 0;
        d->event = kxthreads::CreateEvent(&error);
        if (!d->event) {
            KxSendMsgA3(task, KxTASKM_FREESIGNAL, 0, 0,
                        reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(n)));
            KxErrPos("kxsignal", 35);
            Kx_Error("Cannot create event %d", error);
            KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
            return 0;
        }
        d->number = int32_t(n);
        d->ownsNumber = 1;
    } else {
        KxErrPos("kxsignal", 29);
        Kx_Error("KxAllocSignal: task==NULL");
    }
    if (task) {
        d->task = task;
        KxGetAttrs(task, KxTASKA_ThreadId, &d->threadId, KxTAG_END);
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t sigDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SignalData* d = signalDataOf(cl, obj);
    if (d->task && d->ownsNumber) kxTaskFreeSignal(d->task, d->number);
    kxthreads::CloseEvent(d->event);
    d->event = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// The owner's thread may be blocked in the window-system fetch rather than in a task wait: wake it there.
int64_t sigSignal(SignalData* d) {
    std::atomic_ref<int32_t>(d->pending).store(1);
    if (d->event) kxthreads::SetEvent(d->event);
    if (d->threadId && d->threadId == kxthreads::FetchThreadId()) kxthreads::WakeFetch();
    return 1;
}

int64_t sigWait(SignalData* d, KxMsgArgs args) {
    if (!d->event) return 0;
    int64_t timeout = reinterpret_cast<intptr_t>(args);
    return kxthreads::WaitEvent(d->event, timeout > 0 ? timeout : -1) == 0 ? 1 : 0;
}

int64_t sigGet(KxClass* cl, void* obj, KxMsgArgs args) {
    SignalData* d = signalDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxRA_SysObject:
            if (a) *reinterpret_cast<kxthreads::Event**>(a) = d->event;
            continue;
        case KxSIGA_Mask:
            if (a) *reinterpret_cast<uint32_t*>(a) = 1u << (d->number & 31);
            continue;
        case KxSIGA_Pending: {
            int32_t pending = std::atomic_ref<int32_t>(d->pending).exchange(0);
            if (a) *reinterpret_cast<int32_t*>(a) = pending;
            continue;
        }
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t sigClassFree(void* obj) {
    if (obj == signalClass) signalClass = nullptr;
    return 1;
}

int64_t sigDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return sigCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return sigDelete(cl, obj, p1, p2, args);
    case KxRM_GET: return sigGet(cl, obj, args);
    case KxSIGM_SIGNAL: return sigSignal(signalDataOf(cl, obj));
    case KxSIGM_WAIT: return sigWait(signalDataOf(cl, obj), args);
    case KxRCM_CLASSFREE: sigClassFree(obj); return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterSignalClass(KxApp* app) {
    if (signalClass && KxClassFind(KxCLID_SIGNAL) == signalClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_SIGNAL, sigDispatcher, int32_t(sizeof(SignalData)),
                                KxRCA_Name, "kxsignal", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxoops",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    signalClass = cl;
    return 1;
}
