// Internals shared by the filer's files: records, instance data and the functions between them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "kx/kxfiler.h"
#include "kx/kxoops.h"

struct KxSectionHandler {
    KxNode node; // name: the registrant's text
    void* Handler;
    uint32_t FormId;
    uint32_t ChunkId;
    uint32_t WriteMth;
    uint32_t ReadMth;
    uint32_t ExportMth;
    uint32_t ImportMth;
    int32_t Index;
    uint8_t ProjectHandler;
};

struct KxFormHandler {
    KxNode node;
    void* Handler;
    uint32_t FormId;
    uint32_t BeginFormMth;
    uint32_t EndFormMth;
};

struct KxFormatEntry {
    KxNode node;  // name owned (KxStrDup)
    int32_t Kind; // 0 built-in project writer, 1 import/export class
    uint32_t ClassId;
};

struct KxFileEnumerator {
    KxNode node; // name: folder, owned
    void* Object;
    uint32_t Method;
};

struct KxFilerNotification {
    KxNode node;
    void* NotifyObject;
    KxFilerHook PreHook;
    KxFilerHook PostHook;
};

struct KxFilerRequest {
    KxNode node;
    uint32_t Operation; // KxFIRM_LOAD_A or KxFIRM_SAVE_A
    int32_t Action;     // 1 serve, 0 stop
    KxFilerLoadRequest load;
    KxFilerSaveRequest save;
    int32_t scratch; // sections-done word when the caller gave none
    void* filer;     // owner of an idle-queued load
};

// The request queue: guarded by `mutex`; `wake` wakes the worker, `drained` the callers waiting for it.
struct KxFilerQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    KxList pending;      // for the worker, oldest first
    KxList idleLoads;    // asynchronous loads waiting on the application's idle queue
    KxList freeRequests; // records ready for reuse
    int32_t serving = 0; // worker requests being served
    int32_t syncServing = 0;
    bool running = false;
    std::thread::id workerThread;
    bool stop = false;
};

struct KxFilerData {
    KxList Obligatory;
    KxList Optional;
    KxList Forms;
    KxList Savers;
    KxList Loaders;
    char FileName[256];
    int32_t Sections;
    int32_t Error;
    void* Progress;
    KxList Notifications;
    int32_t NextIndex;
    int32_t Digits;
    void* Worker;        // task object of the worker thread
    void* Semaphore;     // the owner's semaphore, or null
    KxFilerQueue* Queue; // new-allocated
    std::mutex* State;   // guards FileName and Sections against readers on other threads
};

extern KxClass* kxFilerClass;
extern KxApp* kxFilerApp;
extern int32_t kxFilerAutosaveSections;
extern KxList kxFilerEnumerators;

inline KxFilerData* filerDataOf(void* obj) {
    return static_cast<KxFilerData*>(KxInstData(kxFilerClass, obj));
}

template <class T> inline T* filerFirst(KxList* list) {
    return list->head && list->head->succ ? reinterpret_cast<T*>(list->head) : nullptr;
}
template <class T> inline T* filerNext(T* node) {
    KxNode* n = reinterpret_cast<KxNode*>(node)->succ;
    return n && n->succ ? reinterpret_cast<T*>(n) : nullptr;
}

// Request queue (kxfilerqueue.cpp).
bool filerStartWorker(void* filer, KxFilerData* d);
void filerStopWorker(void* filer, KxFilerData* d);
int64_t filerPostLoad(void* filer, KxFilerData* d, KxTagItem* tags);
int64_t filerPostSave(void* filer, KxFilerData* d, uint32_t method, KxTagItem* tags);
int64_t filerServeIdle(void* filer, KxFilerData* d, KxFilerRequest* r);
int64_t filerWaitIdle(KxFilerData* d);

// Loading and saving (kxfilerio.cpp).
int64_t filerServeLoad(void* filer, KxFilerData* d, KxFilerLoadRequest* r);
int64_t filerServeSave(void* filer, KxFilerData* d, KxFilerSaveRequest* r);
void filerSetFileName(KxFilerData* d, const char* name);

// Shared helpers (kxfiler.cpp).
KxFormatEntry* filerFindSaver(KxFilerData* d, uint32_t clid, int32_t position);
bool filerIndexedName(char* out, const char* name, int32_t kind, int32_t frame, int32_t digits);
bool filerAutosaveName(char* out, const char* projectName);
void* filerCreateImporter(KxFilerData* d, const char* name, uint32_t clid, void* progress, void* model);
