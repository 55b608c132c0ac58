// kxmodel: the observable object; dependents receive KxRM_UPDATE for every announced change.
#include <type_traits>

#include "kx/kxtask.h"
#include "kxapprecord.h"

namespace {
constexpr int32_t ownSize = 32;

// A change notice held back while a deferral is open.
struct HeldNotice {
    KxNode node;
    uint32_t tag;
    int64_t value;
};

// Per-model state behind the instance data's second word: the lock that guards the dependents list
// (changes may be announced from any task) and the deferral.
struct ModelState {
    void* lock;
    int32_t hasDeferral; // a deferral was opened once
    int32_t deferCount;
    KxList held;
};

struct ModelData {
    KxList dependents;
    ModelState* state;
};
static_assert(sizeof(ModelData) == ownSize, "the model's instance data keeps its registered size");
static_assert(std::is_trivially_copyable_v<ModelData>, "instance data is copied byte-wise");

struct Dependent {
    KxNode node;
    void* object; // cleared when removed during a delivery to it
    uint32_t flags;
    int32_t userValue;
    int32_t busy; // deliveries in progress to this node
};

KxClass* modelClass = nullptr;

inline ModelData* modelDataOf(KxClass* cl, void* obj) {
    return static_cast<ModelData*>(KxInstData(cl, obj));
}

class ModelLock {
  public:
    explicit ModelLock(ModelData* d) : lock_(d->state ? d->state->lock : nullptr) {
        if (lock_) KxLock(lock_);
    }
    ~ModelLock() {
        if (lock_) KxUnlock(lock_);
    }
    ModelLock(const ModelLock&) = delete;
    ModelLock& operator=(const ModelLock&) = delete;

  private:
    void* lock_;
};

ModelState* newState() {
    auto* s = static_cast<ModelState*>(KxAllocMem(sizeof(ModelState), KxMEMF_CLEAR));
    if (!s) return nullptr;
    s->lock = KxLockAlloc();
    if (!s->lock) {
        KxFreeMem(s);
        return nullptr;
    }
    KxNewList(&s->held);
    return s;
}

void freeState(ModelState* s) {
    if (!s) return;
    while (void* n = KxRemHead(&s->held))
        KxFreeMem(n);
    KxLockFree(s->lock);
    KxFreeMem(s);
}

bool deferring(const ModelData* d) {
    return d->state && d->state->hasDeferral && d->state->deferCount > 0;
}

inline Dependent* first(KxList* list) {
    return list->head && list->head->succ ? reinterpret_cast<Dependent*>(list->head) : nullptr;
}
inline Dependent* after(Dependent* dep) {
    KxNode* n = dep->node.succ;
    return n && n->succ ? reinterpret_cast<Dependent*>(n) : nullptr;
}

// Delivers one notice to every dependent in list order. Under the model lock; a dependent may remove
// itself or others from inside its update.
void deliver(void* model, ModelData* d, uint32_t tag, int64_t value) {
    bool mainThread = kxIsMainThread();
    for (Dependent* dep = first(&d->dependents); dep; dep = after(dep)) {
        dep->busy++;
        dep->flags |= KxDEPF_BUSY;
        uint32_t flags = dep->flags;
        if (dep->object && !(flags & KxDEPF_MUTED)) {
            bool direct = (flags & KxDEPF_DIRECT) && ((flags & KxDEPF_ANYTHREAD) || mainThread);
            if (direct)
                KxSendMsgA3(dep->object, KxRM_UPDATE, value, dep->userValue, KxArgWord(tag));
            else
                KxAppDoMsgA3WhenIdle(kxCurrentApp, dep->object, KxRM_UPDATE, value, dep->userValue,
                                     KxArgWord(tag));
        }
        if (--dep->busy == 0) dep->flags &= ~KxDEPF_BUSY;
    }
}

// Frees the nodes of dependents removed during a delivery.
void cleanUp(ModelData* d) {
    for (Dependent* dep = first(&d->dependents); dep;) {
        Dependent* next = after(dep);
        if (!dep->object && dep->busy == 0) {
            KxRemove(dep);
            KxFreeMem(dep);
        }
        dep = next;
    }
}

void holdNotice(ModelState* s, uint32_t tag, int64_t value) {
    for (KxNode* n = s->held.head; n->succ; n = n->succ) {
        auto* h = reinterpret_cast<HeldNotice*>(n);
        if (h->tag == tag && h->value == value) return;
    }
    auto* h = static_cast<HeldNotice*>(KxAllocMem(sizeof(HeldNotice), KxMEMF_CLEAR));
    if (!h) return;
    h->tag = tag;
    h->value = value;
    KxAddTail(&s->held, h);
}

// ---- methods ----

int64_t modelCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ModelData* d = modelDataOf(cl, created);
    KxNewList(&d->dependents);
    d->state = newState();
    if (!d->state) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t modelDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ModelData* d = modelDataOf(cl, obj);
    KxList unref;
    KxNewList(&unref);
    if (d->dependents.head) {
        ModelLock hold(d);
        while (auto* dep = static_cast<Dependent*>(KxRemHead(&d->dependents))) {
            if (dep->object && !(dep->flags & KxDEPF_NOREF))
                KxAddTail(&unref, dep);
            else
                KxFreeMem(dep);
        }
    }
    // Unreferenced outside the lock: a dependent deleted now may ask this model to remove it.
    while (auto* dep = static_cast<Dependent*>(KxRemHead(&unref))) {
        KxSendMsgA3(dep->object, KxRM_UNREF, 0, 0, obj);
        KxFreeMem(dep);
    }
    freeState(d->state);
    d->state = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t modelCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, 0, p2, args));
    if (!copy) return 0;
    ModelData* d = modelDataOf(cl, copy);
    KxNewList(&d->dependents);
    d->state = newState();
    if (!d->state) {
        KxSendMsgA3(copy, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t modelAddDependent(void* obj, ModelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* object = args;
    if (!object) KX_FAIL("kxmodel", 298, 0, "Model: Adding NULL dependent");
    auto* dep = static_cast<Dependent*>(KxAllocMem(sizeof(Dependent), KxMEMF_CLEAR));
    if (!dep) return reinterpret_cast<intptr_t>(obj);
    dep->object = object;
    dep->flags = uint32_t(p1) & ~KxDEPF_BUSY;
    dep->userValue = int32_t(p2);
    if (!(dep->flags & KxDEPF_NOREF)) KxSendMsgA3(object, KxRM_REF, 0, 0, obj);
    ModelLock hold(d);
    KxAddTail(&d->dependents, dep);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t modelRemoveDependent(void* obj, ModelData* d, KxMsgArgs args) {
    void* object = args;
    if (!object) return 0;
    bool unref;
    {
        ModelLock hold(d);
        Dependent* dep = first(&d->dependents);
        while (dep && dep->object != object)
            dep = after(dep);
        if (!dep) return 0;
        unref = !(dep->flags & KxDEPF_NOREF);
        if (dep->busy) {
            // Freed by the delivery that is running now.
            dep->object = nullptr;
        } else {
            KxRemove(dep);
            KxFreeMem(dep);
        }
    }
    if (unref) KxSendMsgA3(object, KxRM_UNREF, 0, 0, obj);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t modelChanged(void* obj, ModelData* d, KxMsgArgs args) {
    ModelLock hold(d);
    if (!first(&d->dependents)) return 0;
    KxTagItem* cursor[2] = {static_cast<KxTagItem*>(args), nullptr};
    while (KxTagItem* item = cursor[0] ? KxTagNext(cursor) : nullptr) {
        if (item->tag == KxTAG_IGNORE || item->tag == KxTAG_SKIP) continue;
        if (deferring(d))
            holdNotice(d->state, item->tag, item->value);
        else
            deliver(obj, d, item->tag, item->value);
    }
    if (!deferring(d)) cleanUp(d);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t modelBeginDefer(ModelData* d) {
    if (!d->state) return 0;
    ModelLock hold(d);
    d->state->hasDeferral = 1;
    d->state->deferCount++;
    return 1;
}

// Held notices are delivered as announcements are: dependents without KxDEPF_ANYTHREAD are called
// directly only on the main thread. An end without a begin changes nothing.
int64_t modelEndDefer(void* obj, ModelData* d) {
    ModelLock hold(d);
    ModelState* s = d->state;
    if (!s || !s->hasDeferral || s->deferCount <= 0) return 1;
    if (--s->deferCount > 0) return 1;
    while (auto* h = static_cast<HeldNotice*>(KxRemHead(&s->held))) {
        deliver(obj, d, h->tag, h->value);
        KxFreeMem(h);
    }
    cleanUp(d);
    return 1;
}

int64_t modelDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return modelCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return modelDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return modelCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == modelClass) modelClass = nullptr;
        return 0;
    case KxRCM_FREECACHE: return 1;
    case KxMM_ADDDEPENDENT: return modelAddDependent(obj, modelDataOf(cl, obj), p1, p2, args);
    case KxMM_REMOVEDEPENDENT: return modelRemoveDependent(obj, modelDataOf(cl, obj), args);
    case KxMM_CHANGED: return modelChanged(obj, modelDataOf(cl, obj), args);
    case KxMM_BEGINDEFER: return modelBeginDefer(modelDataOf(cl, obj));
    case KxMM_ENDDEFER: return modelEndDefer(obj, modelDataOf(cl, obj));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterModelClass(KxApp* app) {
    if (modelClass && KxClassFind(KxCLID_MODEL) == modelClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_MODEL, modelDispatcher, ownSize, KxRCA_Name, "kxmodel",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon", KxRCA_Generation, 1,
                                KxRCA_DisplayName, "Model", KxTAG_END);
    if (!cl) return 0;
    modelClass = cl;
    return 1;
}
