// kxprogm: progress model; folds nested levels into one fraction and text, notifying at most once a second.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"

namespace {
struct KxProgressLevel {
    KxNode node;
    char Text[1024];
    int32_t Total;
    int32_t Done;
    double Fraction;
    double Step;
    double Offset;
    double Span;
};

struct KxProgressModelData {
    KxList Levels;
    int32_t Depth;
    int32_t StartTime;
    int32_t LastRefresh;
    int32_t Cancelled;
    int32_t CancelledResult;
    int32_t RunningResult;
    int32_t ForceRefresh;
    double Progress;
    double Reported;
    void* Semaphore;
    int32_t MessagePriority;
    int32_t MessageTime;
    void* EventHook;
};

KxClass* progmClass = nullptr;

KxProgressModelData* progmDataOf(void* obj) {
    return static_cast<KxProgressModelData*>(KxInstData(progmClass, obj));
}

class ProgmHold {
  public:
    explicit ProgmHold(KxProgressModelData* d) : sem_(d->Semaphore) {
        if (sem_) KxSendMsgA3(sem_, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_EXCLUSIVE));
    }
    ~ProgmHold() { release(); }
    void release() {
        if (sem_) KxSendMsgA3(sem_, KxSEMM_RELEASE, 0, 0, nullptr);
        sem_ = nullptr;
    }
    ProgmHold(const ProgmHold&) = delete;
    ProgmHold& operator=(const ProgmHold&) = delete;

  private:
    void* sem_;
};

KxProgressLevel* progmInner(KxProgressModelData* d) {
    return d->Levels.head && d->Levels.head->succ ? reinterpret_cast<KxProgressLevel*>(d->Levels.head)
                                                  : nullptr;
}
KxProgressLevel* progmOuter(KxProgressLevel* l) {
    KxNode* n = l->node.succ;
    return n && n->succ ? reinterpret_cast<KxProgressLevel*>(n) : nullptr;
}

void progmNotify(void* obj, uint32_t attr, int64_t value) {
    KxTagItem notice[] = {{attr, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

bool progmOpenLevel(KxProgressModelData* d, int32_t total) {
    auto* l = static_cast<KxProgressLevel*>(KxAllocMem(sizeof(KxProgressLevel), KxMEMF_CLEAR));
    if (!l) return false;
    l->Step = 1;
    l->Total = total < 1 ? 100 : total;
    KxAddHead(&d->Levels, l);
    double sum = 0, product = 1;
    for (KxProgressLevel* v = l; v; v = progmOuter(v)) {
        sum = sum * v->Step + v->Fraction;
        product *= v->Step;
    }
    l->Offset = sum;
    l->Span = product;
    return true;
}

void progmRecompute(KxProgressModelData* d) {
    if (KxProgressLevel* l = progmInner(d)) d->Progress = l->Fraction * l->Span + l->Offset;
}

// True when dependants are to hear of the advance (after the semaphore is released).
bool progmCheck(KxProgressModelData* d) {
    if (!progmInner(d) || d->Progress - d->Reported <= 1e-4) return false;
    auto now = int32_t(time(nullptr));
    if (now <= d->LastRefresh) return false;
    d->LastRefresh = now;
    d->Reported = d->Progress;
    d->MessageTime = KxGetMilliSeconds();
    return true;
}

int64_t progmAdvance(void* obj, KxProgressModelData* d, uint32_t method, KxMsgArgs args) {
    ProgmHold hold(d);
    KxProgressLevel* l = progmInner(d);
    if (l) {
        if (method == KxPROGINDM_PROGRESSTO) {
            l->Done = int32_t(reinterpret_cast<intptr_t>(args));
            l->Fraction = double(l->Done) / l->Total;
        } else if (method == KxPROGINDM_STEP) {
            if (l->Done < l->Total) l->Done++;
            l->Fraction = double(l->Done) / l->Total;
        } else if (args) {
            l->Fraction = *static_cast<double*>(args);
            l->Done = int32_t(l->Total * l->Fraction);
        }
        progmRecompute(d);
    }
    bool notify = progmCheck(d);
    int64_t answer = method == KxPROGINDM_PROGRESSTO ? d->Cancelled
                                                     : (d->Cancelled ? d->CancelledResult : d->RunningResult);
    hold.release();
    if (notify) {
        progmNotify(obj, KxPROGINDA_Text, 0);
        progmNotify(obj, KxPROGINDA_Progress, 0);
    }
    return answer;
}

int64_t progmBegin(void* obj, KxProgressModelData* d, KxMsgArgs args) {
    ProgmHold hold(d);
    if (!progmOpenLevel(d, int32_t(reinterpret_cast<intptr_t>(args)))) return 0;
    bool first = d->Depth == 0;
    if (first) {
        d->Cancelled = 0;
        d->StartTime = d->LastRefresh = int32_t(time(nullptr));
    }
    d->Depth++;
    d->ForceRefresh = 1;
    hold.release();
    if (first) progmNotify(obj, KxPROGMODA_InProgress, 0);
    return 1;
}

int64_t progmEnd(void* obj, KxProgressModelData* d) {
    ProgmHold hold(d);
    if (KxProgressLevel* l = progmInner(d)) {
        KxRemove(l);
        KxFreeMem(l);
    }
    if (KxProgressLevel* l = progmInner(d)) {
        if (progmOuter(l))
            l->Fraction += l->Step;
        else
            l->Fraction = 0;
        l->Done = int32_t(l->Total * l->Fraction);
    } else {
        progmOpenLevel(d, 1000); // the base level always exists
    }
    if (d->Depth > 0) d->Depth--;
    d->ForceRefresh = 1;
    bool idle = d->Depth == 0;
    if (idle)
        d->Progress = d->Reported = 0;
    else
        progmRecompute(d);
    hold.release();
    if (idle) progmNotify(obj, KxPROGMODA_InProgress, 0);
    return 1;
}

int64_t progmMessage(void* obj, KxProgressModelData* d, int64_t priority, KxMsgArgs args) {
    ProgmHold hold(d);
    bool opened = false;
    if (!progmInner(d)) opened = progmOpenLevel(d, 1000);
    KxProgressLevel* l = progmInner(d);
    bool taken = false;
    int32_t now = KxGetMilliSeconds();
    if (l && (priority >= d->MessagePriority || now - d->MessageTime > 3000)) {
        KxStrCpy(l->Text, args ? static_cast<const char*>(args) : "", sizeof l->Text);
        d->MessagePriority = int32_t(priority);
        d->MessageTime = now;
        taken = true;
    }
    d->ForceRefresh = 1;
    hold.release();
    if (taken || opened) progmNotify(obj, KxPROGINDA_Text, 0);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t progmReset(KxProgressModelData* d) {
    ProgmHold hold(d);
    while (void* l = KxRemHead(&d->Levels))
        KxFreeMem(l);
    progmOpenLevel(d, 1000);
    d->Depth = 0;
    d->Cancelled = 0;
    d->Progress = d->Reported = 0;
    return 1;
}

// Texts from the outermost level inward, joined by ".."; with the percentage when asked and more than one
// level.
void progmCompose(KxProgressModelData* d, char* out, bool percent) {
    std::string text;
    double sum = 0;
    int levels = 0;
    for (KxProgressLevel* l = progmInner(d); l; l = progmOuter(l)) {
        levels++;
        if (l->Text[0]) text = text.empty() ? std::string(l->Text) : std::string(l->Text) + ".." + text;
        sum = sum * l->Step + l->Fraction;
    }
    if (text.size() > 1019) text.resize(1019);
    if (percent && levels > 1) {
        if (text.size() > 235) text.resize(235);
        char pct[32];
        snprintf(pct, sizeof pct, " %.2f%%", sum * 100);
        text += pct;
    } else if (text.size() > 254) {
        text.resize(254);
    }
    memcpy(out, text.c_str(), text.size() + 1);
}

int64_t progmSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxProgressModelData* d = progmDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool notify = false;
        switch (item->tag) {
        case KxPROGINDA_Text: {
            ProgmHold hold(d);
            if (!progmInner(d)) progmOpenLevel(d, 1000);
            if (KxProgressLevel* l = progmInner(d))
                KxStrCpy(l->Text, item->value ? reinterpret_cast<const char*>(item->value) : "",
                         sizeof l->Text);
            d->MessagePriority = 0;
            d->MessageTime = KxGetMilliSeconds();
            notify = true;
            break;
        }
        case KxPROGINDA_Step: {
            ProgmHold hold(d);
            double v = item->value ? *reinterpret_cast<double*>(item->value) : 1;
            if (!(v >= 1e-10)) v = 1e-10;
            if (v > 1) v = 1;
            if (KxProgressLevel* l = progmInner(d)) l->Step = v;
            break;
        }
        case KxPROGINDA_CancelledResult: d->CancelledResult = int32_t(item->value); break;
        case KxPROGINDA_RunningResult: d->RunningResult = int32_t(item->value); break;
        case KxPROGMODA_Cancelled: {
            ProgmHold hold(d);
            d->Cancelled = item->value ? 1 : 0;
            notify = true;
            break;
        }
        case KxPROGMODA_EventHook: d->EventHook = reinterpret_cast<void*>(item->value); break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (notify && !creating) progmNotify(obj, item->tag, item->value);
    }
    return result;
}

int64_t progmGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxProgressModelData* d = progmDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        if (item->tag == KxPROGINDA_CancelledResult) {
            *static_cast<int32_t*>(out) = d->CancelledResult;
            continue;
        }
        if (item->tag == KxPROGINDA_RunningResult) {
            *static_cast<int32_t*>(out) = d->RunningResult;
            continue;
        }
        ProgmHold hold(d);
        KxProgressLevel* l = progmInner(d);
        switch (item->tag) {
        case KxPROGINDA_Text: progmCompose(d, static_cast<char*>(out), true); break;
        case KxPROGMODA_InfoStringShort: progmCompose(d, static_cast<char*>(out), false); break;
        case KxPROGINDA_Step: *static_cast<double*>(out) = l ? l->Step : 1; break;
        case KxPROGINDA_Progress: *static_cast<double*>(out) = d->Progress; break;
        case KxPROGINDA_LevelProgress: *static_cast<double*>(out) = l ? l->Fraction : 0; break;
        case KxPROGMODA_StartTime: *static_cast<int32_t*>(out) = d->StartTime; break;
        case KxPROGMODA_InProgress: *static_cast<int32_t*>(out) = d->Depth > 0 ? 1 : 0; break;
        case KxPROGMODA_Cancelled: *static_cast<int32_t*>(out) = d->Cancelled; break;
        case KxPROGMODA_ForceRefresh:
            *static_cast<int32_t*>(out) = d->ForceRefresh;
            d->ForceRefresh = 0;
            break;
        case KxPROGMODA_Depth: *static_cast<int32_t*>(out) = d->Depth; break;
        default:
            hold.release();
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t progmCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxProgressModelData* d = progmDataOf(created);
    d->CancelledResult = 1;
    KxNewList(&d->Levels);
    d->Semaphore = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
    if (!d->Semaphore || !progmOpenLevel(d, 1000)) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    progmSet(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t progmDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxProgressModelData* d = progmDataOf(obj);
    {
        ProgmHold hold(d);
        while (void* l = d->Levels.head ? KxRemHead(&d->Levels) : nullptr)
            KxFreeMem(l);
    }
    if (d->Semaphore) KxObjectDelete(d->Semaphore);
    d->Semaphore = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t progmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return progmCreate(cl, obj, p1, p2, args);
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxProgressModelData* d = progmDataOf(obj);
    switch (method) {
    case KxRM_DELETE: return progmDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return progmSet(cl, obj, args, false);
    case KxRM_GET: return progmGet(cl, obj, args);
    case KxPROGINDM_PROGRESSTO: return progmAdvance(obj, d, method, args);
    case KxPROGINDM_BEGIN: return progmBegin(obj, d, args);
    case KxPROGINDM_END: return progmEnd(obj, d);
    case KxPROGINDM_MESSAGE: return progmMessage(obj, d, p1, args);
    case KxPROGINDM_SETFRACTION: return progmAdvance(obj, d, method, args);
    case KxPROGINDM_RESET: return progmReset(d);
    case KxPROGINDM_ISCANCELLED: return d->Cancelled;
    case KxPROGINDM_STEP: return progmAdvance(obj, d, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterProgressModelClass(KxApp* app) {
    if (progmClass && KxClassFind(KxCLID_PROGRESSMODEL) == progmClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterSemaphoreClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_PROGRESSMODEL, progmDispatcher,
                                int32_t(sizeof(KxProgressModelData)), KxRCA_DisplayName, "Progress Indicator",
                                KxRCA_Name, "kxprogm", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    progmClass = cl;
    return 1;
}
