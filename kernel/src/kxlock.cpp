// kxlock: plain recursive locks for short critical sections.
#include <new>

#include <kxthreads/kxthreads.h>

#include "kx/kxoops.h"
#include "kx/kxtask.h"

KX_API void* KxLockAlloc(void) {
    void* mem = KxAllocMem(sizeof(kxthreads::Mutex), KxMEMF_CLEAR);
    if (!mem) return nullptr;
    return new (mem) kxthreads::Mutex;
}

KX_API void KxLock(void* lock) {
    if (lock) static_cast<kxthreads::Mutex*>(lock)->lock();
}

KX_API void KxUnlock(void* lock) {
    if (lock) static_cast<kxthreads::Mutex*>(lock)->unlock();
}

KX_API void KxLockFree(void* lock) {
    if (!lock) return;
    static_cast<kxthreads::Mutex*>(lock)->~Mutex();
    KxFreeMem(lock);
}
