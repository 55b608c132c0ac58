// kxkeyfr2: the keyframer, the choreography list that animates a time-tagged object's attributes.
// This file holds the record, its life, late-bound ids and the attribute-handler registry; messages
// not answered here go to the choreography class.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kx/kxaconstrids.h"
#include "kx/kxacevalrec.h"
#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kxchoryint.h"
#include "kxkeyfr2int.h"

KxKeyframeLateIds kxKfrLateIds = {};
uint32_t kxKfrChorGen = 1;
KxList kxKfrHandlers = {reinterpret_cast<KxNode*>(&kxKfrHandlers.tail), nullptr,
                        reinterpret_cast<KxNode*>(&kxKfrHandlers)};

namespace {
constexpr int32_t kfrMaxHandlerIds = 17;

KxClass* kfrClass = nullptr;
KxApp* kfrApp = nullptr;
std::atomic<int32_t> kfrCreated{0};

inline KxKeyframeData* kfrData(KxClass* cl, void* obj) {
    return static_cast<KxKeyframeData*>(KxInstData(cl, obj));
}
inline int64_t kfrPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

template <class T, class F> void kfrEachNode(KxList* list, F f) {
    for (KxNode* n = list->head; n && n->succ;) {
        KxNode* next = n->succ;
        f(reinterpret_cast<T*>(n));
        n = next;
    }
}

int32_t* kfrLateSlot(uint32_t tag) {
    switch (tag) {
    case KxKFRMA_WeightMth: return &kxKfrLateIds.weightMth;
    case KxKFRMA_ToAbsTimeMth: return &kxKfrLateIds.toAbsTimeMth;
    case KxKFRMA_ToObjTimeMth: return &kxKfrLateIds.toObjTimeMth;
    case KxKFRMA_ChorChangedMth: return &kxKfrLateIds.chorChangedMth;
    case KxKFRMA_ChorWeightTag: return &kxKfrLateIds.chorWeightTag;
    case KxKFRMA_ChorInputMth: return &kxKfrLateIds.chorInputMth;
    default: return nullptr;
    }
}

void kfrFreeHandlers() {
    while (void* n = KxRemHead(&kxKfrHandlers))
        KxFreeMem(n);
}

} // namespace

// ---- helpers shared by the keyframer's files ----

int64_t kxKfrPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

KxClass* kxKfrClassRec() {
    return kfrClass;
}

KxKeyframeData* kxKfrData(void* obj) {
    return static_cast<KxKeyframeData*>(KxInstData(kfrClass, obj));
}

// Slots follow the choreography count; made on first use.
bool kxKfrSlots(void* obj, KxKeyframeData* d) {
    if (d->chorSlots) return true;
    int32_t count = 0;
    KxGetAttrs(obj, KxCHRYA_Count, &count, KxTAG_END);
    if (count <= 0) return false;
    auto* slots = static_cast<KxKeyframeChorSlot*>(
        KxAllocMem(uint64_t(count) * sizeof(KxKeyframeChorSlot), KxMEMF_CLEAR));
    if (!slots) return false;
    for (int32_t i = 0; i < count; i++) {
        slots[i].inputSub = -1;
        slots[i].inputIndex = -1;
    }
    d->chorSlots = slots;
    d->chorCount = count;
    return true;
}

int32_t kxKfrActive(void* obj) {
    int32_t a = -1;
    KxGetAttrs(obj, KxCHRYA_Active, &a, KxTAG_END);
    return a;
}

int32_t kxKfrChor(void* obj, int64_t c) {
    return int32_t(c) == -1 ? kxKfrActive(obj) : int32_t(c);
}

void kxKfrNotify(KxKeyframeData* d, int64_t id) {
    if (d->userObject && kxKfrLateIds.chorChangedMth)
        KxSendMsgA3(d->userObject, uint32_t(kxKfrLateIds.chorChangedMth), 0, 0, KxArgWord(id));
}

int32_t kxKfrChorIndexOf(void* constraint) {
    int32_t c = 0xFFFF;
    KxGetAttrs(constraint, KxACONSTRA_ChorIndex, &c, KxTAG_END);
    return c == 0xFFFF ? -1 : c;
}

namespace {
bool kfrRebuildByChor(KxKeyframeTagRecord* r) {
    KxFreeMem(r->byChor);
    r->byChor = nullptr;
    r->byChorCount = 0;
    int32_t top = -1;
    for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ) {
        int32_t c = kxKfrChorIndexOf(n);
        if (c > top) top = c;
    }
    if (top >= 0) {
        r->byChor = static_cast<void**>(KxAllocMem(uint64_t(top + 1) * sizeof(void*), KxMEMF_CLEAR));
        if (!r->byChor) return false;
        r->byChorCount = top + 1;
        // The first object of a choreography in list order wins.
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ) {
            int32_t c = kxKfrChorIndexOf(n);
            if (c >= 0 && !r->byChor[c]) r->byChor[c] = n;
        }
    }
    r->byChorGen = kxKfrChorGen;
    return true;
}
} // namespace

void* kxKfrChorObj(KxKeyframeTagRecord* r, int32_t c) {
    if (!r || c < 0) return nullptr;
    if (r->byChorGen != kxKfrChorGen && !kfrRebuildByChor(r)) {
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
            if (kxKfrChorIndexOf(n) == c) return n;
        return nullptr;
    }
    return c < r->byChorCount ? r->byChor[c] : nullptr;
}

KxKeyframeTagRecord* kxKfrFind(KxKeyframeData* d, uint32_t tag, int32_t index) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        if (r->tag == tag && r->index == index) return r;
    }
    return nullptr;
}

void kxKfrInvalidateAll(KxKeyframeData* d) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ)
        reinterpret_cast<KxKeyframeTagRecord*>(n)->baseLevel = KxKFR_BASEINVALID;
}

void kxKfrUnlinkRelease(KxKeyframeTagRecord* r, void* constraint) {
    kxKfrChorsChanged();
    KxRemove(constraint);
    KxSetAttrs(constraint, KxACONSTRA_Keyframer, nullptr, KxTAG_END);
    KxSendMsgA3(constraint, KxRM_UNREF, 0, 0, nullptr);
    r->objectCount--;
}

void kxKfrFreeRecord(KxKeyframeTagRecord* r) {
    kxKfrChorsChanged();
    KxFreeMem(r->byChor);
    while (void* c = KxRemHead(&r->constraints)) {
        KxSetAttrs(c, KxACONSTRA_Keyframer, nullptr, KxTAG_END);
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    }
    if (r->baseObject) KxSendMsgA3(r->baseObject, KxRM_UNREF, 0, 0, nullptr);
    auto* pending = reinterpret_cast<void*>(static_cast<intptr_t>(r->pendingValue));
    if ((r->tagFlags & KxKFRF_OWNED) && pending && pending != r->scratch) KxFreeMem(pending);
    KxFreeMem(r->scratch);
    KxFreeMem(r);
}

double kxKfrLocalTime(void* obj, KxKeyframeData* d, int32_t c) {
    double t = (d->chorSlots && c >= 0 && c < d->chorCount) ? d->chorSlots[c].time : 0.0;
    double local = t;
    KxSendMsgA3(obj, KxCHRYM_EVALTIME, c, kxKfrPtr(&t), &local);
    return local;
}

const char* kxKfrChorName(void* obj, int32_t c) {
    return reinterpret_cast<const char*>(KxSendMsgA3(obj, KxCHRYM_GETCHORNAME, 0, 0, KxArgWord(c)));
}

namespace {

// ---- life ----

int64_t kfrCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    snprintf(name, sizeof(name), "chor%d", int32_t(kfrCreated.fetch_add(1) + 1));
    KxTagItem tags[] = {
        {KxRA_Name, 0, kfrPtr(name)}, {args ? KxTAG_MORE : KxTAG_END, 0, kfrPtr(args)}, {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    KxKeyframeData* d = kfrData(cl, created);
    KxNewList(&d->animatedAttrs);
    if (auto* list = static_cast<KxTagItem*>(args)) {
        KxTagItem own[4];
        int32_t n = 0;
        for (uint32_t tag : {KxKFRMA_UserObject, KxKFRMA_Time, KxKFRMA_NewKeyTolerance})
            if (KxTagItem* item = KxTagFind(tag, list)) own[n++] = *item;
        own[n] = {KxTAG_END, 0, 0};
        if (n) KxSendMsgA3(created, KxRM_SET, 0, 0, own);
    }
    int32_t count = 0;
    KxGetAttrs(created, KxCHRYA_Count, &count, KxTAG_END);
    if (!d->chorSlots) d->chorCount = count;
    return kfrPtr(created);
}

int64_t kfrDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxKeyframeData* d = kfrData(cl, obj);
    if (d->animatedAttrs.head)
        while (auto* r = static_cast<KxKeyframeTagRecord*>(KxRemHead(&d->animatedAttrs)))
            kxKfrFreeRecord(r);
    KxFreeMem(d->chorSlots);
    d->chorSlots = nullptr;
    if (d->chorObjects) {
        for (int32_t i = 0; i < d->chorCount; i++)
            if (d->chorObjects[i]) KxSendMsgA3(d->chorObjects[i], KxRM_UNREF, 0, 0, nullptr);
        KxFreeMem(d->chorObjects);
        d->chorObjects = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

KxKeyframeTagRecord* kfrCopyRecord(void* copy, const KxKeyframeTagRecord* r) {
    auto* c = static_cast<KxKeyframeTagRecord*>(KxAllocMem(sizeof(KxKeyframeTagRecord), KxMEMF_CLEAR));
    if (!c) return nullptr;
    *c = *r;
    c->node.succ = c->node.pred = nullptr;
    KxNewList(&c->constraints);
    c->baseObject = nullptr;
    c->baseLevel = KxKFR_BASEINVALID;
    c->pendingValue = 0;
    c->tagFlags &= uint16_t(~(KxKFRF_WRITTEN | KxKFRF_OWNED));
    c->objectCount = 0;
    c->byChor = nullptr;
    c->byChorCount = 0;
    c->byChorGen = 0;
    c->scratch = nullptr;
    c->scratchSize = 0;
    for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ) {
        auto* o = reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr));
        if (!o) continue;
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        KxSetAttrs(o, KxACONSTRA_Keyframer, copy, KxTAG_END);
        KxAddTail(&c->constraints, o);
        c->objectCount++;
    }
    kxKfrChorsChanged();
    return c;
}

int64_t kfrCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxKeyframeData* s = kfrData(cl, obj);
    KxKeyframeData* c = kfrData(cl, copy);
    // The superclass copied the bytes: replace everything the source owns before anything can fail.
    c->userObject = nullptr;
    c->evalDepth = 0;
    c->chorSlots = nullptr;
    c->chorObjects = nullptr;
    KxNewList(&c->animatedAttrs);
    bool ok = true;
    if (s->chorSlots && s->chorCount > 0) {
        c->chorSlots = static_cast<KxKeyframeChorSlot*>(
            KxAllocMem(uint64_t(s->chorCount) * sizeof(KxKeyframeChorSlot), 0));
        if (c->chorSlots)
            memcpy(c->chorSlots, s->chorSlots, uint64_t(s->chorCount) * sizeof(KxKeyframeChorSlot));
        else
            ok = false;
    }
    if (ok && s->chorObjects && s->chorCount > 0) {
        c->chorObjects =
            static_cast<void**>(KxAllocMem(uint64_t(s->chorCount) * sizeof(void*), KxMEMF_CLEAR));
        if (!c->chorObjects) ok = false;
        for (int32_t i = 0; ok && i < s->chorCount; i++) {
            if (!s->chorObjects[i]) continue;
            auto* o = reinterpret_cast<void*>(KxSendMsgA3(s->chorObjects[i], KxRM_COPY, 0, 0, nullptr));
            if (o) KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
            c->chorObjects[i] = o;
        }
    }
    if (!ok) {
        KxObjectDelete(copy);
        return 0;
    }
    kfrEachNode<KxKeyframeTagRecord>(&s->animatedAttrs, [&](KxKeyframeTagRecord* r) {
        if (KxKeyframeTagRecord* rc = kfrCopyRecord(copy, r)) KxAddTail(&c->animatedAttrs, rc);
    });
    return kfrPtr(copy);
}

// ---- attributes ----

int64_t kfrSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxKeyframeData* d = kfrData(cl, obj);
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxKFRMA_UserObject: d->userObject = reinterpret_cast<void*>(item->value); break;
        case KxKFRMA_Time: kxKfrSetTime(obj, d, reinterpret_cast<const double*>(item->value)); break;
        case KxKFRMA_NewKeyTolerance:
            if (d->chorObjects)
                for (int32_t i = 0; i < d->chorCount; i++)
                    if (d->chorObjects[i])
                        KxSetAttrs(d->chorObjects[i], KxACONSTRA_NewKeyTolerance, item->value, KxTAG_END);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kfrPtr(item);
        }
    }
    return result;
}

int64_t kfrGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxKeyframeData* d = kfrData(cl, obj);
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxKFRMA_UserObject:
            if (a) *static_cast<void**>(a) = d->userObject;
            break;
        case KxKFRMA_Time: {
            double t = kxKfrSlots(obj, d) ? d->chorSlots[0].time : 0.0;
            if (a) memcpy(a, &t, 8);
            break;
        }
        case KxKFRMA_AnimatedAttrs:
            if (a) *static_cast<KxList**>(a) = &d->animatedAttrs;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kfrPtr(item);
        }
    }
    return result;
}

int64_t kfrSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (int32_t* slot = kfrLateSlot(item->tag))
            *slot = int32_t(item->value);
        else if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item))
            result = kfrPtr(item);
    }
    return result;
}

int64_t kfrGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (int32_t* slot = kfrLateSlot(item->tag)) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = *slot;
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = kfrPtr(item);
        }
    }
    return result;
}

// ---- attribute handlers ----

int64_t kfrRegisterAttrHandler(int64_t fn, int64_t priority, KxMsgArgs args) {
    if (!fn) KX_FAIL("kxkeyfr2", 1201, 0, "No handler function");
    auto* h = static_cast<KxKeyframeAttrHandler*>(KxAllocMem(sizeof(KxKeyframeAttrHandler), KxMEMF_CLEAR));
    if (!h) return 0;
    h->fn = reinterpret_cast<KxKeyframeAttrHandlerFn>(fn);
    h->priority = int32_t(priority);
    if (auto* ids = static_cast<const uint32_t*>(args))
        for (int32_t i = 0; i < kfrMaxHandlerIds && ids[i]; i++)
            h->ids[i] = ids[i];
    // Highest priority first; equal priorities keep their order of registration.
    KxNode* after = nullptr;
    for (KxNode* n = kxKfrHandlers.head; n->succ; n = n->succ) {
        if (reinterpret_cast<KxKeyframeAttrHandler*>(n)->priority < h->priority) break;
        after = n;
    }
    KxInsert(&kxKfrHandlers, h, after);
    return 1;
}

// Evaluates every pair that still has its constraint object and a pending value, then clears the
// pair's object so that later handlers pass it over.
void* kfrDefaultHandler(void* keyframer, void* userObject, void* pairs, int32_t count, int32_t chor,
                        void* handlerContext, void* chorContext) {
    (void)chorContext;
    if (chor < 0 || !pairs) return keyframer;
    auto* table = static_cast<KxKeyframePair*>(pairs);
    for (int32_t i = 0; i < count && (table[i].record || table[i].object); i++) {
        KxKeyframeTagRecord* r = table[i].record;
        if (!table[i].object || !r || !r->pendingValue) continue;
        KxAcEvalRecord rec = {userObject, r->tag, r->index, handlerContext, r};
        KxSendMsgA3(table[i].object, KxACONSTRM_EVALUATE, kfrPtr(r), kfrPtr(&rec),
                    reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(r->pendingValue)));
        table[i].object = nullptr;
    }
    return keyframer;
}

// ---- dispatcher ----

int64_t kfrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return kfrCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return kfrSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return kfrGetClassAttr(cl, obj, args);
    case KxKFRMCM_REGISTERATTRHANDLER: return kfrRegisterAttrHandler(p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj == kfrClass) kfrFreeHandlers();
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == kfrClass) {
            kfrFreeHandlers();
            kfrClass = nullptr;
            kxKfrLateIds = {};
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return kfrDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return kfrCopy(cl, obj, p1, p2, args);
    case KxRM_SET: return kfrSet(cl, obj, args);
    case KxRM_GET: return kfrGet(cl, obj, args);
    case KxRM_READ: return kxKfrRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return kxKfrWrite(cl, obj, p1, p2, args);
    default: break;
    }
    KxKeyframeData* d = kfrData(cl, obj);
    if (method / 1000 == KxCLID_KEYFRAME2 || method / 1000 == KxCLID_CHOREOGRAPHY)
        return kxKfrTagMsg(cl, obj, d, method, p1, p2, args);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

// ---- registration ----

int32_t kfrRegisterClasses(KxApp* app) {
    if (kfrClass && KxClassFind(KxCLID_KEYFRAME2) == kfrClass) return 1;
    kfrApp = app;
    kfrFreeHandlers();
    if (!KxClassFind(KxCLID_CHOREOGRAPHY)) {
        if (!KxRegisterModelClass(app)) return 0;
        if (!KxClassCreate(KxCLID_MODEL, KxCLID_CHOREOGRAPHY, KxChoryDispatcher, int32_t(sizeof(KxChorData)),
                           KxRCA_Name, "kxchory", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                           KxRCA_Generation, 1, KxRCA_Version, KxCHORY_VERSION, KxTAG_END))
            return 0;
    }
    if (!KxRegisterAcAssignClass(app) || !KxRegisterAcKeyfrClass(app) || !KxRegisterAcTranslClass(app) ||
        !KxRegisterAcNativeClass(app))
        return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_CHOREOGRAPHY, KxCLID_KEYFRAME2, kfrDispatcher, int32_t(sizeof(KxKeyframeData)),
                      KxRCA_Version, KxKEYFRAME2_VERSION, KxRCA_Name, "kxkeyfr2", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    kfrClass = cl;
    KxSetClassAttrs(KxCLID_ACONSTR, KxACONSTRA_FlushMth, KxKFRMM_FLUSH, KxACONSTRA_GetInputObjMth,
                    KxKFRMM_GETINPUTOBJ, KxTAG_END);
    if (!KxSendClassMsgA3(KxCLID_KEYFRAME2, KxKFRMCM_REGISTERATTRHANDLER,
                          kfrPtr(reinterpret_cast<void*>(kfrDefaultHandler)), 0, nullptr)) {
        kfrClass = nullptr;
        return 0;
    }
    return 1;
}

KX_API int32_t KxRegisterKeyframe2Class(KxApp* app) {
    return kfrRegisterClasses(app);
}

static_assert(sizeof(KxKeyframeEntry) == sizeof(KxKeyframePair), "handlers read the pair table as entries");

KX_API int32_t KxKeyframeRecordInfo(const void* record, uint32_t* tag, int32_t* index, void** value) {
    const auto* r = static_cast<const KxKeyframeTagRecord*>(record);
    if (!r) return 0;
    if (tag) *tag = r->tag;
    if (index) *index = r->index;
    if (value) *value = reinterpret_cast<void*>(static_cast<intptr_t>(r->pendingValue));
    return 1;
}

KX_API void KxKeyframeRecordForgetKey(void* record) {
    if (record) static_cast<KxKeyframeTagRecord*>(record)->baseLevel = KxKFR_BASEINVALID;
}
