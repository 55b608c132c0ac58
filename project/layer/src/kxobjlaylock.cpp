// kxobjlay locking: the layer's shared/exclusive lock, its nesting record, and yielding readers.
#include <atomic>

#include "kx/kxsys.h"
#include "kx/kxtask.h"
#include "kxobjlayint.h"

namespace {

int32_t lockPending(KxObjLayData* d) {
    return std::atomic_ref<int32_t>(d->exclusivePending).load();
}
void lockSetPending(KxObjLayData* d, int32_t v) {
    std::atomic_ref<int32_t>(d->exclusivePending).store(v);
}

void lockSem(void* sem, int64_t mode) {
    if (sem) KxSendMsgA3(sem, KxSEMM_OBTAIN, 0, 0, KxArgWord(mode));
}
void lockSemRelease(void* sem) {
    if (sem) KxSendMsgA3(sem, KxSEMM_RELEASE, 0, 0, nullptr);
}

// A waiting writer goes first.
void lockBackOff(KxObjLayData* d) {
    if (lockPending(d)) KxSleepMs(10);
}

void lockRecord(KxObjLayData* d, uint8_t kind) {
    KxLock(d->stackLock);
    bool full = d->lockDepth >= kxOlayMaxLocks - 1;
    if (!full) d->lockKinds[d->lockDepth++] = kind;
    if (kind) d->exclusiveCount++;
    KxUnlock(d->stackLock);
    if (full) KX_FAIL("kxobjlay", __LINE__, , "too many locks applied");
}

// Pops the top record; answers whether there was one; old receives exclusiveCount before the pop.
bool lockPop(KxObjLayData* d, int32_t* old, int32_t* now, int32_t* depth) {
    KxLock(d->stackLock);
    *old = d->exclusiveCount;
    bool popped = d->lockDepth > 0;
    if (popped) {
        d->lockDepth--;
        if (d->lockKinds[d->lockDepth] == 1) d->exclusiveCount--;
    }
    *now = d->exclusiveCount;
    *depth = d->lockDepth;
    KxUnlock(d->stackLock);
    return popped;
}

void lockNotify(KxObjLayData* d, bool resume) {
    lockSem(d->yieldSemaphore, KxSEM_EXCLUSIVE);
    for (KxNode* n = KxOlayFirst(&d->yields); n; n = KxOlayNext(n)) {
        auto* y = reinterpret_cast<KxYieldRec*>(n);
        uint32_t m = resume ? y->resumeMth : y->yieldMth;
        if (m && y->object) KxSendMsgA3(y->object, m, 0, 0, nullptr);
    }
    lockSemRelease(d->yieldSemaphore);
}

int64_t lockShared(void* obj, KxObjLayData* d) {
    lockBackOff(d);
    lockSem(d->semaphore, KxSEM_SHARED);
    lockRecord(d, 0);
    return KxOlayPtr(obj);
}

int64_t lockExclusive(void* obj, KxObjLayData* d) {
    if (!d->semaphore || !KxSendMsgA3(d->semaphore, KxSEMM_ATTEMPT, 0, 0, KxArgWord(KxSEM_EXCLUSIVE))) {
        lockSetPending(d, 1);
        lockNotify(d, false);
        lockSem(d->semaphore, KxSEM_EXCLUSIVE);
        lockSetPending(d, 0);
    }
    lockRecord(d, 1);
    return KxOlayPtr(obj);
}

int64_t lockRelease(void* obj, KxObjLayData* d) {
    int32_t old = 0, now = 0, depth = 0;
    if (!lockPop(d, &old, &now, &depth)) {
        KxErrPos("kxobjlay", __LINE__);
        Kx_Error("Too many KxOLAYM_RELEASE calls");
    }
    if (depth == 0 && now > 0) {
        KxErrPos("kxobjlay", __LINE__);
        Kx_Error("Forced exclusive locking reset");
        KxLock(d->stackLock);
        d->exclusiveCount = 0;
        KxUnlock(d->stackLock);
        now = 0;
    }
    if (old > 0 && now == 0) {
        // The last exclusive lock goes: resume notices and deferred messages before the semaphore.
        lockNotify(d, true);
        KxOlayRunIdles(obj, d, nullptr, 0, false, false);
    }
    lockSemRelease(d->semaphore);
    return KxOlayPtr(obj);
}

int64_t lockSharedYields(void* obj, KxObjLayData* d, KxMsgArgs args) {
    lockBackOff(d);
    auto* tags = static_cast<KxTagItem*>(args);
    if (auto* y = static_cast<KxYieldRec*>(KxAllocMem(sizeof(KxYieldRec), KxMEMF_CLEAR))) {
        if (tags) {
            y->object = reinterpret_cast<void*>(KxTagVal(tags, KxOLAYA_YieldObj, 0));
            y->yieldMth = uint32_t(KxTagVal(tags, KxOLAYA_YieldMth, 0));
            y->resumeMth = uint32_t(KxTagVal(tags, KxOLAYA_ResumeMth, 0));
        }
        lockSem(d->yieldSemaphore, KxSEM_EXCLUSIVE);
        KxAddTail(&d->yields, &y->node);
        lockSemRelease(d->yieldSemaphore);
    }
    lockSem(d->semaphore, KxSEM_SHARED);
    lockRecord(d, 0);
    return KxOlayPtr(obj);
}

// RELEASESHAREDYIELDS drops the object's yield record, SUSPENDYIELDS keeps it.
int64_t lockReleaseYields(void* obj, KxObjLayData* d, void* holder, bool keep) {
    int32_t old = 0, now = 0, depth = 0;
    lockPop(d, &old, &now, &depth);
    if (old != now) {
        KxErrPos("kxobjlay", __LINE__);
        Kx_Error("Interleaved nested SHARED / EXCLUSIVE locks");
    }
    lockSemRelease(d->semaphore);
    if (keep) return KxOlayPtr(obj);
    lockSem(d->yieldSemaphore, KxSEM_EXCLUSIVE);
    for (KxNode* n = KxOlayFirst(&d->yields); n; n = KxOlayNext(n)) {
        auto* y = reinterpret_cast<KxYieldRec*>(n);
        if (y->object != holder) continue;
        KxRemove(n);
        KxFreeMem(y);
        break;
    }
    lockSemRelease(d->yieldSemaphore);
    return KxOlayPtr(obj);
}

// The lock without waiting: 0 when it would have to wait (a worker that must give way to a stop).
int64_t lockAttempt(void* obj, KxObjLayData* d, bool exclusive) {
    if (!d->semaphore) return 0;
    if (!exclusive && lockPending(d)) return 0;
    if (!KxSendMsgA3(d->semaphore, KxSEMM_ATTEMPT, 0, 0,
                     KxArgWord(exclusive ? KxSEM_EXCLUSIVE : KxSEM_SHARED)))
        return 0;
    lockRecord(d, exclusive ? 1 : 0);
    return KxOlayPtr(obj);
}

} // namespace

int64_t KxOlayLockMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, KxMsgArgs args) {
    switch (method) {
    case KxOLAYM_LOCKSHARED: return p1 == KxOLAYL_ATTEMPT ? lockAttempt(obj, d, false) : lockShared(obj, d);
    case KxOLAYM_LOCKEXCLUSIVE:
        return p1 == KxOLAYL_ATTEMPT ? lockAttempt(obj, d, true) : lockExclusive(obj, d);
    case KxOLAYM_RELEASE: return lockRelease(obj, d);
    case KxOLAYM_LOCKSHAREDYIELDS: return lockSharedYields(obj, d, args);
    case KxOLAYM_RELEASESHAREDYIELDS: return lockReleaseYields(obj, d, args, false);
    case KxOLAYM_SUSPENDYIELDS: return lockReleaseYields(obj, d, args, true);
    case KxOLAYM_RESUMEYIELDS: return lockShared(obj, d);
    default: return 0;
    }
}

void KxOlayFreeYields(KxObjLayData* d) {
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(&d->yields)))
        KxFreeMem(n);
}
