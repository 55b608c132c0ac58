// kxfiler request queue: load and save requests served on the caller's thread, the worker or the idle queue.
#include <cstring>
#include <set>
#include <thread>

#include "kx/kxapp.h"
#include "kx/kxtask.h"
#include "kxfilerint.h"

namespace {
KxFilerRequest* filerTakeRecord(KxFilerQueue* q) {
    auto* r = static_cast<KxFilerRequest*>(KxRemHead(&q->freeRequests));
    if (!r) r = static_cast<KxFilerRequest*>(KxAllocMem(sizeof(KxFilerRequest), KxMEMF_CLEAR));
    if (r) memset(r, 0, sizeof *r);
    return r;
}

// Releases what a request holds when it is dropped without being served.
void filerReleaseBody(KxFilerRequest* r) {
    char* name = r->Operation == KxFIRM_LOAD_A ? r->load.fileName : r->save.fileName;
    void* model = r->Operation == KxFIRM_LOAD_A ? r->load.model : r->save.model;
    KxStrFree(name);
    if (model) KxSendMsgA3(model, KxRM_UNREF, 0, 0, nullptr);
    r->load.fileName = nullptr;
    r->save.fileName = nullptr;
}

// Serves one request under the owner's semaphore: shared for saves, exclusive for loads.
int64_t filerServe(void* filer, KxFilerData* d, KxFilerRequest* r) {
    void* sem = d->Semaphore;
    int64_t mode = r->Operation == KxFIRM_LOAD_A ? KxSEM_EXCLUSIVE : KxSEM_SHARED;
    if (sem && !KxSendMsgA3(sem, KxSEMM_OBTAIN, 0, 0, KxArgWord(mode))) {
        filerReleaseBody(r);
        KxErrPos("kxfilerqueue", 48);
        Kx_Error("The project lock could not be obtained");
        return 0;
    }
    void* body = r->Operation == KxFIRM_LOAD_A ? static_cast<void*>(&r->load) : static_cast<void*>(&r->save);
    int64_t result = KxSendMsgA3(filer, r->Operation, 0, 0, body);
    if (sem) KxSendMsgA3(sem, KxSEMM_RELEASE, 0, 0, nullptr);
    return result;
}

void filerWorkerEntry(int64_t, int64_t filerWord, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {
    void* filer = reinterpret_cast<void*>(filerWord);
    KxFilerData* d = filerDataOf(filer);
    KxFilerQueue* q = d->Queue;
    std::unique_lock<std::mutex> hold(q->mutex);
    q->running = true;
    q->workerThread = std::this_thread::get_id();
    q->drained.notify_all();
    bool stop = false;
    while (!stop) {
        q->wake.wait(hold, [q] { return filerFirst<KxNode>(&q->pending) && q->syncServing == 0; });
        auto* r = static_cast<KxFilerRequest*>(KxRemHead(&q->pending));
        q->serving++;
        hold.unlock();
        if (r->Action == 0) {
            stop = true;
        } else if (r->Action == 1) {
            filerServe(filer, d, r);
        } else {
            KxErrPos("kxfilerqueue", 80);
            Kx_Error("Unknown request %d", r->Action);
        }
        hold.lock();
        q->serving--;
        KxAddHead(&q->freeRequests, r);
        q->drained.notify_all();
    }
    q->running = false;
    q->drained.notify_all();
}

int64_t filerServeSync(void* filer, KxFilerData* d, KxFilerRequest* r) {
    KxFilerQueue* q = d->Queue;
    {
        std::unique_lock<std::mutex> hold(q->mutex);
        // A request posted by a section handler on the worker itself must not wait for its own queue.
        if (std::this_thread::get_id() != q->workerThread && q->running)
            q->drained.wait(hold, [q] { return !filerFirst<KxNode>(&q->pending) && q->serving == 0; });
        q->syncServing++;
    }
    int64_t result = filerServe(filer, d, r);
    std::lock_guard<std::mutex> hold(q->mutex);
    q->syncServing--;
    KxAddTail(&q->freeRequests, r);
    q->wake.notify_all();
    return int32_t(result);
}

// Loads queued on the idle queue, by record: a call whose record is no longer here was dropped with its
// filer.
std::mutex& filerIdleLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::set<KxFilerRequest*>& filerIdleRecords() {
    static auto* records = new std::set<KxFilerRequest*>;
    return *records;
}

void filerIdleCall(int64_t argument, int64_t) {
    auto* r = reinterpret_cast<KxFilerRequest*>(argument);
    void* filer;
    {
        std::lock_guard<std::mutex> hold(filerIdleLock());
        if (!filerIdleRecords().erase(r)) return;
        filer = r->filer;
    }
    KxSendMsgA3(filer, KxFIRM_SERVEIDLE, 0, 0, r);
}

int32_t filerTagInt(KxTagItem* tags, uint32_t tag, int32_t def) {
    return int32_t(KxTagVal(tags, tag, def));
}
} // namespace

bool filerStartWorker(void* filer, KxFilerData* d) {
    void* task = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, reinterpret_cast<void*>(filerWorkerEntry),
                                KxTASKA_Argument, reinterpret_cast<void*>(kxFilerClass), KxTASKA_Argument,
                                filer, KxTASKA_Priority, KxTASKPRI_NORMAL, KxTAG_END);
    if (!task) return false;
    d->Worker = task;
    KxFilerQueue* q = d->Queue;
    std::unique_lock<std::mutex> hold(q->mutex);
    q->drained.wait(hold, [q] { return q->running; });
    return true;
}

// Serves what is queued, stops the worker and drops loads still waiting on the idle queue.
void filerStopWorker(void* filer, KxFilerData* d) {
    KxFilerQueue* q = d->Queue;
    if (d->Worker) {
        {
            std::unique_lock<std::mutex> hold(q->mutex);
            if (q->running) {
                if (KxFilerRequest* r = filerTakeRecord(q)) {
                    r->Action = 0;
                    KxAddTail(&q->pending, r);
                    q->wake.notify_all();
                    q->drained.wait(hold, [q] { return !q->running; });
                }
            }
        }
        KxObjectDelete(d->Worker);
        d->Worker = nullptr;
    }
    std::lock_guard<std::mutex> hold(q->mutex);
    while (auto* r = static_cast<KxFilerRequest*>(KxRemHead(&q->idleLoads))) {
        {
            std::lock_guard<std::mutex> idle(filerIdleLock());
            filerIdleRecords().erase(r);
        }
        filerReleaseBody(r);
        KxAddTail(&q->freeRequests, r);
    }
    while (auto* r = static_cast<KxFilerRequest*>(KxRemHead(&q->pending))) {
        filerReleaseBody(r);
        KxAddTail(&q->freeRequests, r);
    }
}

int64_t filerPostLoad(void* filer, KxFilerData* d, KxTagItem* tags) {
    __atomic_store_n(&d->Error, KxFIRERR_Failed, __ATOMIC_RELEASE);
    KxFilerQueue* q = d->Queue;
    bool async = KxTagVal(tags, KxFIRA_Async, 0) != 0;
    KxFilerRequest* r;
    {
        std::lock_guard<std::mutex> hold(q->mutex);
        r = filerTakeRecord(q);
    }
    if (!r) return async ? 1 : 0;
    r->Action = 1;
    r->Operation = KxFIRM_LOAD_A;
    KxFilerLoadRequest& b = r->load;
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxFIRA_FileName, 0));
    b.fileName = name ? KxStrDup(name) : nullptr;
    b.replace = filerTagInt(tags, KxFIRA_Replace, 1);
    b.sections = filerTagInt(tags, KxFIRA_Sections, 0);
    b.sectionsReadMethod = uint32_t(KxTagVal(tags, KxFIRA_SectionsReadMethod, 0));
    b.sectionsDone = reinterpret_cast<int32_t*>(KxTagVal(tags, KxFIRA_SectionsDone, 0));
    b.projectLoad = filerTagInt(tags, KxFIRA_ProjectLoad, 0);
    b.noRecentFileEntry = filerTagInt(tags, KxFIRA_NoRecentFileEntry, 0);
    b.model = reinterpret_cast<void*>(KxTagVal(tags, KxFIRA_Model, 0));
    b.mapEffects = filerTagInt(tags, KxFIRA_MapEffects, 1);
    b.showProgress = filerTagInt(tags, KxFIRA_ShowProgress, 1);
    b.notify = filerTagInt(tags, KxFIRA_Notify, 1);
    b.formatClid = uint32_t(KxTagVal(tags, KxFIRA_FormatClid, 0));
    if (!b.sectionsDone) b.sectionsDone = &r->scratch;
    if (b.model) KxSendMsgA3(b.model, KxRM_REF, 0, 0, nullptr);
    if (!async) return filerServeSync(filer, d, r);
    // Scene objects are made on the scene's thread: asynchronous loads wait on the main loop's idle queue.
    r->filer = filer;
    {
        std::lock_guard<std::mutex> hold(q->mutex);
        KxAddTail(&q->idleLoads, r);
    }
    {
        std::lock_guard<std::mutex> idle(filerIdleLock());
        filerIdleRecords().insert(r);
    }
    // Its answer says whether the main loop was woken, not whether the call was taken: the entry runs either
    // way (at once when there is no idle queue), and a filer deleted first drops the record.
    KxAppDoWhenIdle(kxFilerApp, filerIdleCall, reinterpret_cast<intptr_t>(r));
    return 1;
}

int64_t filerPostSave(void* filer, KxFilerData* d, uint32_t method, KxTagItem* tags) {
    __atomic_store_n(&d->Error, KxFIRERR_Failed, __ATOMIC_RELEASE);
    KxFilerQueue* q = d->Queue;
    char name[256] = {0};
    int32_t sections;
    {
        std::lock_guard<std::mutex> hold(*d->State);
        KxStrCpy(name, d->FileName, sizeof name);
        sections = d->Sections;
    }
    bool async = method == KxFIRM_AUTOSAVE;
    if (method == KxFIRM_SAVEAS) {
        auto* given = reinterpret_cast<const char*>(KxTagVal(tags, KxFIRA_FileName, 0));
        if (!given) KX_FAIL("kxfilerqueue", 196, 0, "Save As needs a file name");
        KxStrCpy(name, given, sizeof name);
        async = KxTagVal(tags, KxFIRA_Async, 0) != 0;
        sections = filerTagInt(tags, KxFIRA_Sections, -1);
    } else if (method == KxFIRM_AUTOSAVE) {
        char autosave[256];
        if (!filerAutosaveName(autosave, name)) return 1;
        KxStrCpy(name, autosave, sizeof name);
        sections = kxFilerAutosaveSections;
    }
    KxFilerRequest* r;
    {
        std::lock_guard<std::mutex> hold(q->mutex);
        r = filerTakeRecord(q);
    }
    if (!r) return async ? 1 : 0;
    r->Action = 1;
    r->Operation = KxFIRM_SAVE_A;
    KxFilerSaveRequest& b = r->save;
    b.fileName = KxStrDup(name);
    b.sections = sections;
    b.sectionsForSelected = filerTagInt(tags, KxFIRA_SectionsForSelected, -1);
    b.sectionsDone = reinterpret_cast<int32_t*>(KxTagVal(tags, KxFIRA_SectionsDone, 0));
    b.format = filerTagInt(tags, KxFIRA_Format, 0);
    b.selected = filerTagInt(tags, KxFIRA_Selected, 0);
    b.formatClid = uint32_t(KxTagVal(tags, KxFIRA_FormatClid, 0));
    b.model = reinterpret_cast<void*>(KxTagVal(tags, KxFIRA_Model, 0));
    b.collectExternalFiles = filerTagInt(tags, KxFIRA_CollectExternalFiles, 0);
    b.projectSave = filerTagInt(tags, KxFIRA_ProjectSave, 1);
    b.showProgress = filerTagInt(tags, KxFIRA_ShowProgress, 1);
    b.noRecentFileEntry = method == KxFIRM_AUTOSAVE ? 1 : filerTagInt(tags, KxFIRA_NoRecentFileEntry, 0);
    b.notify = filerTagInt(tags, KxFIRA_Notify, 1);
    b.currentFrame = filerTagInt(tags, KxFIRA_CurrentFrame, 0);
    b.digits = filerTagInt(tags, KxFIRA_Digits, d->Digits);
    b.autosave = method == KxFIRM_AUTOSAVE ? 1 : 0;
    if (!b.sectionsDone) b.sectionsDone = &r->scratch;
    if (b.model) KxSendMsgA3(b.model, KxRM_REF, 0, 0, nullptr);
    if (!async) return filerServeSync(filer, d, r);
    std::lock_guard<std::mutex> hold(q->mutex);
    KxAddTail(&q->pending, r);
    q->wake.notify_all();
    return 1;
}

int64_t filerServeIdle(void* filer, KxFilerData* d, KxFilerRequest* r) {
    KxFilerQueue* q = d->Queue;
    {
        std::lock_guard<std::mutex> hold(q->mutex);
        bool queued = false;
        for (auto* n = filerFirst<KxFilerRequest>(&q->idleLoads); n; n = filerNext(n))
            if (n == r) queued = true;
        if (!queued) return 0;
        KxRemove(r);
    }
    int64_t result = filerServeSync(filer, d, r);
    return result;
}

int64_t filerWaitIdle(KxFilerData* d) {
    KxFilerQueue* q = d->Queue;
    std::unique_lock<std::mutex> hold(q->mutex);
    if (!q->running) return 1;
    q->drained.wait(hold, [q] { return !filerFirst<KxNode>(&q->pending) && q->serving == 0; });
    return 1;
}
