// Tasks, signals, semaphores, locks, message ports and the background job executor.
#pragma once

#include <cstdint>

#include "kx/kxids.h"
#include "kx/kxtypes.h"

struct KxApp;

// A message on a port: a list node, then the port it is replied to (null for none); the rest is the
// sender's. A port never copies a message; one left on a deleted port without a reply port is freed.
struct KxMessage {
    KxNode node;
    void* replyPort;
};

// Entry function of a started task: the KxTASKA_Argument values in order, missing ones 0.
typedef void (*KxTaskEntry)(int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5, int64_t a6,
                            int64_t a7, int64_t a8);

// Priority levels of KxTASKA_Priority and KxASYNCA_Priority.
constexpr int32_t KxTASKPRI_IDLE = 0;
constexpr int32_t KxTASKPRI_LOWEST = 1;
constexpr int32_t KxTASKPRI_BELOWNORMAL = 2;
constexpr int32_t KxTASKPRI_NORMAL = 3;
constexpr int32_t KxTASKPRI_ABOVENORMAL = 4;
constexpr int32_t KxTASKPRI_HIGHEST = 5;

// Semaphore modes (the argument word of KxSEMM_OBTAIN and KxSEMM_ATTEMPT).
constexpr int64_t KxSEM_SHARED = 0;
constexpr int64_t KxSEM_EXCLUSIVE = 1;

// ---- registration ----
KX_API int32_t KxRegisterTaskClass(KxApp* app);
KX_API int32_t KxRegisterSignalClass(KxApp* app);
KX_API int32_t KxRegisterSemaphoreClass(KxApp* app);
KX_API int32_t KxRegisterMsgPortClass(KxApp* app);
KX_API int32_t KxRegisterAsyncExecutorClass(KxApp* app);

// ---- threads ----
KX_API uint32_t KxGetCurrentThreadId(void);
// Ends the calling thread at once.
KX_API void KxTaskWaitTermination(void) __attribute__((noreturn));

// ---- locks: recursive, owned by the entering thread ----
KX_API void* KxLockAlloc(void);
KX_API void KxLock(void* lock);
KX_API void KxUnlock(void* lock);
KX_API void KxLockFree(void* lock);
