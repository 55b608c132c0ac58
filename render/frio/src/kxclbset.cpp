// kxclbset: memory output with a lock held while rendering and a message queued when the render ends.
#include <atomic>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxtask.h"

namespace {

struct ClbsData {
    void* target;
    int32_t method;
    void* lock;                 // a semaphore named kxclbset
    std::atomic<int32_t> depth; // obtains held by begin and the lock message
};

KxClass* clbsClass = nullptr;
KxApp* clbsApp = nullptr;

inline ClbsData* clbsDataOf(void* obj) {
    return static_cast<ClbsData*>(KxInstData(clbsClass, obj));
}

void clbsObtain(ClbsData* d) {
    KxSendMsgA3(d->lock, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_EXCLUSIVE));
    d->depth++;
}

void clbsRelease(ClbsData* d) {
    if (d->depth <= 0) return;
    d->depth--;
    KxSendMsgA3(d->lock, KxSEMM_RELEASE, 0, 0, nullptr);
}

void clbsApply(ClbsData* d, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxCLBOSETA_Target) d->target = reinterpret_cast<void*>(item->value);
        if (item->tag == KxCLBOSETA_Method) d->method = int32_t(item->value);
    }
}

bool clbsNewLock(ClbsData* d) {
    d->depth = 0;
    d->lock = KxObjectCreate(KxCLID_SEMAPHORE, KxRA_Name, "kxclbset", KxTAG_END);
    return d->lock != nullptr;
}

// ---- methods ----

int64_t clbsCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ClbsData* d = clbsDataOf(created);
    if (!clbsNewLock(d)) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    clbsApply(d, args);
    return reinterpret_cast<intptr_t>(created);
}

int64_t clbsDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ClbsData* d = clbsDataOf(obj);
    if (d->lock) KxObjectDelete(d->lock);
    d->lock = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// A copy gets a lock of its own; sharing one would free it twice.
int64_t clbsCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    ClbsData* d = clbsDataOf(copy);
    d->lock = nullptr;
    if (!clbsNewLock(d)) {
        KxSendMsgA3(copy, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t clbsSet(KxClass* cl, void* obj, KxMsgArgs args) {
    clbsApply(clbsDataOf(obj), args);
    return KxInheritA3(cl, obj, KxRM_SET, 0, 0, args);
}

int64_t clbsBegin(KxClass* cl, void* obj, ClbsData* d) {
    clbsObtain(d);
    return KxInheritA3(cl, obj, KxOUTPM_BEGIN, 0, 0, nullptr);
}

int64_t clbsEnd(KxClass* cl, void* obj, ClbsData* d, int64_t p1) {
    int64_t r = KxInheritA3(cl, obj, KxOUTPM_END, 0, 0, nullptr);
    if (r && p1 && d->target && d->method)
        KxAppDoMsgAWhenIdle(clbsApp, d->target, uint32_t(d->method), nullptr);
    clbsRelease(d);
    return 1;
}

int64_t clbsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return clbsCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return clbsDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return clbsCopy(cl, obj, p1, p2, args);
    case KxRM_SET: return clbsSet(cl, obj, args);
    case KxOUTPM_BEGIN: return clbsBegin(cl, obj, clbsDataOf(obj));
    case KxOUTPM_END: return clbsEnd(cl, obj, clbsDataOf(obj), p1);
    case KxCLBOSETM_LOCK: clbsObtain(clbsDataOf(obj)); return reinterpret_cast<intptr_t>(obj);
    case KxCLBOSETM_UNLOCK: clbsRelease(clbsDataOf(obj)); return reinterpret_cast<intptr_t>(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRamSettingsWithCallbackClass(KxApp* app) {
    if (clbsClass && KxClassFind(KxCLID_RAMSETTINGSWITHCALLBACK) == clbsClass) return 1;
    if (!KxRegisterRamSettingsClass(app) || !KxRegisterSemaphoreClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_RAMSETTINGS, KxCLID_RAMSETTINGSWITHCALLBACK, clbsDispatcher,
                                int32_t(sizeof(ClbsData)), KxRCA_Name, "kxclbset", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    clbsClass = cl;
    clbsApp = app;
    return 1;
}
