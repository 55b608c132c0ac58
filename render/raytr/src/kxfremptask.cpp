// kxfremp render tasks: one task per engine slot renders the boxes sent to its port; the scheduler hands
// waiting boxes to free engines until every box is done.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsuppids.h"
#include "kx/kxsys.h"
#include "kxfrempint.h"

namespace kxfrempint {
namespace {

constexpr int64_t frmpTaskStack = 8 * 1024 * 1024; // tracer frames live on the stack
std::atomic<int32_t> frmpTaskNumber{0};
std::atomic<int32_t> frmpTempNumber{0};

inline int64_t frmpTaskWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

void frmpCount(FrmpSlot* s, int32_t result, int32_t seconds) {
    int32_t k = result == 1 ? FrmpRendered : result == 2 ? FrmpCancelled : FrmpFailed;
    std::atomic_ref<int32_t>(s->counters[k]).fetch_add(1);
    std::atomic_ref<int32_t>(s->counters[FrmpSeconds]).fetch_add(seconds);
}

// The loop of a slot's task, on its own thread.
void frmpTaskLoop(int64_t a1, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {
    auto* s = reinterpret_cast<FrmpSlot*>(a1);
    void* port = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    void* signal = nullptr;
    if (port) KxGetAttrs(port, KxMPORTA_Signal, &signal, KxTAG_END);
    while (!frmpLoadPtr(s->task))
        KxSleepMs(10);
    if (!port || !signal) {
        // Without a port no request can come: the sender gives up after its checks.
        if (port) KxObjectDelete(port);
        void* task = frmpLoadPtr(s->task);
        frmpStorePtr(s->task, nullptr);
        frmpStore(s->active, 9);
        KxObjectDelete(task);
        return;
    }
    frmpStorePtr(s->taskPort, port);
    for (;;) {
        KxSendMsgA3(signal, KxSIGM_WAIT, 0, 0, KxArgWord(0));
        while (auto* r = reinterpret_cast<FrmpRequest*>(KxSendMsgA3(port, KxMPORTM_GETMSG, 0, 0, nullptr))) {
            if (r->kind == 1) {
                frmpSlotLock(s);
                KxSendMsgA3(s->engine, KxFRM_CLEARCANCEL, 0, 0, nullptr);
                time_t t0 = std::time(nullptr);
                int64_t answer = KxSendMsgA3(s->engine, r->method, 0, 0, KxArgWord(r->boxId));
                time_t t1 = std::time(nullptr);
                frmpSlotUnlock(s);
                r->result = int32_t(answer);
                frmpCount(s, r->result, int32_t(t1 - t0));
                KxSendMsgA3(port, KxMPORTM_REPLYMSG, 0, 0, r);
            } else if (r->kind == 0) {
                frmpStorePtr(s->taskPort, nullptr);
                while (auto* o = reinterpret_cast<FrmpRequest*>(
                           KxSendMsgA3(port, KxMPORTM_GETMSG, 0, 0, nullptr))) {
                    o->result = 0;
                    KxSendMsgA3(port, KxMPORTM_REPLYMSG, 0, 0, o);
                }
                void* task = frmpLoadPtr(s->task);
                r->result = 0;
                KxObjectDelete(port);
                KxSendMsgA3(r->msg.replyPort, KxMPORTM_PUTMSG, 0, 0, r);
                frmpStorePtr(s->task, nullptr);
                // After this the slot may be gone: nothing of it is touched again.
                frmpStore(s->active, 9);
                KxObjectDelete(task);
                frmpReport(100, "THIS SHOULD NEVER HAPPEN");
                return;
            } else {
                frmpReport(110, "Unknown rendering request %d", r->kind);
                r->result = 0;
                KxSendMsgA3(port, KxMPORTM_REPLYMSG, 0, 0, r);
            }
        }
    }
}

// Sends a request to a slot's task; false when it could not be sent.
bool frmpSendRequest(FrmpData* d, int32_t i, int32_t kind, uint32_t method, FrmpBox* box) {
    FrmpSlot* s = &d->slots[i];
    auto* r =
        d->pool ? reinterpret_cast<FrmpRequest*>(KxSendMsgA3(d->pool, KxMPM_ALLOC, 0, 0, nullptr)) : nullptr;
    if (!r) {
        frmpReport(200, "%s", frmpText(FrmpOutOfMsg));
        return false;
    }
    std::memset(r, 0, sizeof *r);
    r->kind = kind;
    r->method = method;
    r->box = box;
    r->slot = i;
    r->boxId = box ? box->id : 0;
    void* port = frmpLoadPtr(s->taskPort);
    for (int32_t check = 0; !port && check < 1000; check++) {
        KxSleepMs(10);
        port = frmpLoadPtr(s->taskPort);
    }
    if (!port) {
        frmpReport(210, "%s", frmpText(FrmpNoPort));
        frmpFreeRequest(d, r);
        return false;
    }
    if (box) s->busyBoxId = box->id;
    r->msg.replyPort = d->mainPort;
    KxSendMsgA3(port, KxMPORTM_PUTMSG, 0, 0, r);
    d->outstanding++;
    return true;
}

// Moves the finished temporary box file of a slot to its final name.
void frmpMoveBoxFile(FrmpSlot* s, bool report) {
    if (!s->finalPath || !s->tempPath[0]) return;
    KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, s->finalPath);
    if (!KxSendClassMsgA3(KxCLID_FILE, KxFCM_RENAME, frmpTaskWord(s->tempPath), 0, s->finalPath) && report)
        frmpReport(300, "Cannot rename %s to %s", s->tempPath, s->finalPath);
    s->tempPath[0] = 0;
}

void frmpRemoveTemp(FrmpSlot* s) {
    if (s->tempPath[0]) KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, s->tempPath);
    s->tempPath[0] = 0;
}

// Forgets a slot's box output and final path once its box is over.
void frmpReleaseBoxOutput(FrmpSlot* s) {
    KxFreeMem(s->finalPath);
    s->finalPath = nullptr;
    if (!s->boxOutput) return;
    frmpSlotLock(s);
    if (s->engine) KxSendMsgA3(s->engine, KxFRM_UNREGISTEROUTPUT, 0, 0, s->boxOutput);
    frmpSlotUnlock(s);
    s->boxOutput = nullptr;
}

FrmpBox* frmpFindBox(KxList* l, int32_t id) {
    for (KxNode* n = l->head; n && n->succ; n = n->succ)
        if (reinterpret_cast<FrmpBox*>(n)->id == id) return reinterpret_cast<FrmpBox*>(n);
    return nullptr;
}

// Hands a box to slot i; the box id after a success, 0 otherwise.
int32_t frmpHandOut(FrmpData* d, int32_t i, FrmpBox* box, uint32_t method) {
    FrmpSlot* s = &d->slots[i];
    bool tasks = d->engineCount > 1;
    if (box->id == 0) {
        frmpReport(400, "%s", frmpText(FrmpInvalidBoxId));
        return 0;
    }
    frmpSlotLock(s);
    KxSetAttrs(s->engine, KxFRA_XResol, box->width, KxFRA_YResol, box->height, KxFRA_BoxX, &box->region[0],
               KxFRA_BoxY, &box->region[1], KxFRA_BoxWidth, &box->region[2], KxFRA_BoxHeight, &box->region[3],
               KxTAG_END);
    KxList* outputs = nullptr;
    KxGetAttrs(s->engine, KxFRA_OutputList, &outputs, KxTAG_END);
    for (KxNode* n = outputs ? outputs->head : nullptr; n && n->succ; n = n->succ)
        KxSetAttrs(n, KxOUTPA_OffsetX, box->offsetX, KxOUTPA_OffsetY, box->offsetY, KxTAG_END);
    s->boxOutput = nullptr;
    if (box->outputTemplate) {
        KxSetAttrs(box->outputTemplate, KxOUTPA_Width, box->pixelWidth, KxOUTPA_Height, box->pixelHeight,
                   KxTAG_END);
        char name[64];
        std::snprintf(name, sizeof name, "boxtmp_%d_%d", int32_t(reinterpret_cast<uintptr_t>(s) & 0xffff),
                      frmpTempNumber.fetch_add(1));
        KxAppConfigUserFileName(frmpApp(), s->tempPath, "temp", name);
        KxFreeMem(s->finalPath);
        s->finalPath = KxStrDup(box->path);
        KxSetAttrs(box->outputTemplate, KxOUTPA_Extension, "", KxOUTPA_Path, s->tempPath, KxTAG_END);
        void* out = tasks
                        ? reinterpret_cast<void*>(KxSendMsgA3(box->outputTemplate, KxRM_COPY, 0, 0, nullptr))
                        : box->outputTemplate;
        if (out && KxSendMsgA3(s->engine, KxFRM_REGISTEROUTPUT, 0, 0, out)) s->boxOutput = out;
        if (out && tasks && !s->boxOutput) KxObjectDelete(out);
    }
    frmpSlotUnlock(s);
    s->current = box;
    if (tasks) {
        if (!frmpSendRequest(d, i, 1, method, box)) {
            frmpStore(s->active, 0);
            s->current = nullptr;
            frmpRemoveTemp(s);
            frmpReleaseBoxOutput(s);
            return 0;
        }
        s->busyBoxId = box->id;
        return box->id;
    }
    int64_t answer = KxSendMsgA3(s->engine, method, 0, 0, KxArgWord(box->id));
    s->current = nullptr;
    frmpCount(s, int32_t(answer), 0);
    if (s->boxOutput) {
        KxSendMsgA3(s->engine, KxFRM_UNREGISTEROUTPUT, 0, 0, s->boxOutput);
        if (answer == 1)
            frmpMoveBoxFile(s, true);
        else
            frmpRemoveTemp(s);
    }
    KxFreeMem(s->finalPath);
    s->finalPath = nullptr;
    s->tempPath[0] = 0;
    s->boxOutput = nullptr;
    return answer == 1 ? box->id : 0;
}

// The first free slot: active, idle and not reserved; -1 when none.
int32_t frmpFreeSlot(FrmpData* d) {
    for (int32_t i = 0; i < d->engineCount; i++) {
        const FrmpSlot& s = d->slots[i];
        if (s.engine && frmpLoad(s.active) == 1 && s.busyBoxId == 0 && !s.reserved) return i;
    }
    return -1;
}

bool frmpAnyActive(FrmpData* d) {
    for (int32_t i = 0; i < d->engineCount; i++)
        if (d->slots[i].engine && frmpLoad(d->slots[i].active) == 1 && !d->slots[i].reserved) return true;
    return false;
}

void frmpSetShare(FrmpData* d) {
    double left = double(d->boxesQueued - d->boxesFinished);
    if (left < 1) left = 1;
    double share = double(d->engineCount) / left;
    if (share > 1) share = 1;
    double fraction = 0;
    KxGetAttrs(d->progress, KxPROGINDA_LevelProgress, &fraction, KxTAG_END);
    share *= 1 - fraction;
    if (share < 1e-10) share = 1e-10;
    KxSetAttrs(d->progress, KxPROGMA_Share, &share, KxTAG_END);
}

// Books one reply of a task.
void frmpBookReply(FrmpData* d, FrmpRequest* r) {
    d->outstanding--;
    if (r->slot < 0 || r->slot >= frmpMaxSlots) {
        frmpFreeRequest(d, r);
        return;
    }
    FrmpSlot* s = &d->slots[r->slot];
    int32_t id = r->boxId;
    FrmpBox* box = frmpFindBox(&d->running, id);
    if (r->result == 1) {
        if (box) {
            KxRemove(box);
            KxAddTail(&d->done, box);
        }
        d->boxesFinished++;
        if (d->progressObject)
            KxSendMsgA3(d->progressObject, d->progressMethod, r->slot, frmpTaskWord(s->server),
                        KxArgWord(frmpLoad(s->counters[FrmpRendered])));
        if (s->boxOutput) {
            // The engine lets go of the file before it is moved.
            frmpSlotLock(s);
            KxSendMsgA3(s->engine, KxFRM_UNREGISTEROUTPUT, 0, 0, s->boxOutput);
            frmpSlotUnlock(s);
            s->boxOutput = nullptr;
            frmpMoveBoxFile(s, false);
        }
    } else if (r->result == 2) {
        if (box) {
            KxRemove(box);
            KxAddTail(&d->cancelled, box);
        }
        d->boxesFinished++;
    } else {
        if (s->boxOutput) frmpRemoveTemp(s);
        // The box goes first to the next free engine; this engine gets no further boxes.
        if (box) {
            KxRemove(box);
            KxAddHead(&d->waiting, box);
        }
        frmpStore(s->active, 0);
    }
    frmpReleaseBoxOutput(s);
    s->tempPath[0] = 0;
    s->current = nullptr;
    s->busyBoxId = 0;
    frmpFreeRequest(d, r);
}

} // namespace

void frmpFreeRequest(FrmpData* d, FrmpRequest* r) {
    if (!r) return;
    int64_t slot[1] = {frmpTaskWord(r)};
    if (d->pool) KxSendMsgA3(d->pool, KxMPM_FREE, 0, 0, slot);
}

// A reply taken outside a pass: its box is forgotten.
void frmpTakeReply(FrmpData* d, FrmpRequest* r, bool clearCancel) {
    d->outstanding--;
    if (r->slot >= 0 && r->slot < frmpMaxSlots) {
        FrmpSlot* s = &d->slots[r->slot];
        if (clearCancel && s->engine) KxSendMsgA3(s->engine, KxFRM_CLEARCANCEL, 0, 0, nullptr);
        s->busyBoxId = 0;
        s->current = nullptr;
        if (s->boxOutput) {
            frmpRemoveTemp(s);
            frmpReleaseBoxOutput(s);
        }
    }
    frmpFreeRequest(d, r);
}

bool frmpStartTask(FrmpData* d, int32_t i) {
    FrmpSlot* s = &d->slots[i];
    if (!s->lock) s->lock = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
    if (!s->lock) return false;
    char name[32];
    std::snprintf(name, sizeof name, "task %d ", frmpTaskNumber.fetch_add(1));
    frmpStore(s->active, frmpLoad(s->active) == 9 ? 1 : frmpLoad(s->active));
    void* task = KxObjectCreate(KxCLID_TASK, KxRA_Name, name, KxTASKA_Entry, frmpTaskLoop, KxTASKA_Priority,
                                KxTASKPRI_BELOWNORMAL, KxTASKA_StackSize, frmpTaskStack, KxTASKA_Argument, s,
                                KxTAG_END);
    if (!task) {
        KxObjectDelete(s->lock);
        s->lock = nullptr;
        return false;
    }
    frmpStorePtr(s->task, task);
    return true;
}

void frmpStopTask(FrmpData* d, int32_t i) {
    FrmpSlot* s = &d->slots[i];
    if (!frmpLoadPtr(s->task)) {
        frmpStore(s->active, 9);
    } else if (frmpSendRequest(d, i, 0, 0, nullptr)) {
        // Until the quit request itself is back; replies taken on the way are dropped.
        bool quitBack = false;
        while (!quitBack) {
            KxSendMsgA3(d->mainSignal, KxSIGM_WAIT, 0, 0, KxArgWord(1000));
            while (auto* r = reinterpret_cast<FrmpRequest*>(
                       KxSendMsgA3(d->mainPort, KxMPORTM_GETMSG, 0, 0, nullptr))) {
                if (r->kind == 0 && r->slot == i) quitBack = true;
                frmpTakeReply(d, r, false);
            }
        }
        while (frmpLoad(s->active) != 9)
            KxSleepMs(10);
    } else {
        frmpStore(s->active, 9);
    }
    if (s->lock) KxObjectDelete(s->lock);
    s->lock = nullptr;
    KxFreeMem(s->finalPath);
    s->finalPath = nullptr;
    s->busyBoxId = 0;
}

int64_t frmpStopTasks(void* obj, FrmpData* d) {
    for (int32_t i = 0; i < frmpMaxSlots; i++)
        frmpStopTask(d, i);
    for (FrmpSlot& s : d->slots)
        while (frmpLoad(s.active) != 9)
            KxSleepMs(10);
    return frmpTaskWord(obj);
}

int64_t frmpRenderBoxes(void* obj, FrmpData* d, uint32_t method) {
    (void)obj;
    if (frmpLoad(d->cancel)) return 0;
    if (d->progress && KxSendMsgA3(d->progress, 247006, 0, 0, nullptr)) {
        frmpStore(d->cancel, 1);
        return 0;
    }
    while (auto* r = reinterpret_cast<FrmpRequest*>(KxSendMsgA3(d->mainPort, KxMPORTM_GETMSG, 0, 0, nullptr)))
        frmpTakeReply(d, r, true);
    bool tasks = d->engineCount > 1;
    do {
        while (KxNode* n = d->waiting.head) {
            if (!n->succ) break;
            int32_t i = frmpFreeSlot(d);
            if (i < 0) break;
            if (i == 0 && d->progress) frmpSetShare(d);
            auto* box = reinterpret_cast<FrmpBox*>(n);
            KxRemove(box);
            int32_t handed = frmpHandOut(d, i, box, method);
            if (tasks) {
                // A box that could not be sent waits for the next free engine.
                if (handed)
                    KxAddTail(&d->running, box);
                else
                    KxAddHead(&d->waiting, box);
            } else if (handed) {
                KxAddTail(&d->done, box);
                d->boxesFinished++;
            } else {
                KxAddTail(&d->waiting, box);
                return 0;
            }
        }
        if (tasks && d->outstanding > 0) {
            KxSendMsgA3(d->mainSignal, KxSIGM_WAIT, 0, 0, KxArgWord(1000));
            while (auto* r = reinterpret_cast<FrmpRequest*>(
                       KxSendMsgA3(d->mainPort, KxMPORTM_GETMSG, 0, 0, nullptr)))
                frmpBookReply(d, r);
        }
        for (KxNode* n = d->outputCallbacks.head; n && n->succ; n = n->succ) {
            auto* cb = reinterpret_cast<FrmpOutputCallback*>(n);
            KxSendMsgA3(cb->object, cb->method, 0, 0, KxArgWord(cb->argument));
        }
    } while (d->boxesFinished < d->boxTotal && !frmpLoad(d->cancel) && frmpAnyActive(d));
    bool left = d->waiting.head && d->waiting.head->succ;
    for (KxList* l : {&d->done, &d->running, &d->cancelled})
        while (auto* b = static_cast<FrmpBox*>(KxRemHead(l)))
            frmpFreeBox(b);
    // Every engine failed while boxes wait: the frame has holes.
    if (left && !frmpLoad(d->cancel)) return 0;
    return 1;
}

} // namespace kxfrempint
