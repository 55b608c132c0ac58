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

namespace {
constexpr int32_t kfrMaxHandlerIds = 17;
constexpr uint16_t kfrBaseInvalid = 0xFFFF;
constexpr uint16_t kfrSlotOverride = 0x1;

struct KfrHandler {
    KxNode node;
    int32_t priority;
    uint32_t ids[kfrMaxHandlerIds + 1];
    KxKeyframeAttrHandlerFn fn;
};

KxClass* kfrClass = nullptr;
KxApp* kfrApp = nullptr;
KxList kfrHandlers = {reinterpret_cast<KxNode*>(&kfrHandlers.tail), nullptr,
                      reinterpret_cast<KxNode*>(&kfrHandlers)};
std::atomic<int32_t> kfrCreated{0};

// Late-bound ids: messages sent to the user object, and the weight attribute.
struct KfrLateIds {
    int32_t weightMth;
    int32_t toAbsTimeMth;
    int32_t toObjTimeMth;
    int32_t chorChangedMth;
    int32_t chorWeightTag;
    int32_t chorInputMth;
} kfrIds = {};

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
    case KxKFRMA_WeightMth: return &kfrIds.weightMth;
    case KxKFRMA_ToAbsTimeMth: return &kfrIds.toAbsTimeMth;
    case KxKFRMA_ToObjTimeMth: return &kfrIds.toObjTimeMth;
    case KxKFRMA_ChorChangedMth: return &kfrIds.chorChangedMth;
    case KxKFRMA_ChorWeightTag: return &kfrIds.chorWeightTag;
    case KxKFRMA_ChorInputMth: return &kfrIds.chorInputMth;
    default: return nullptr;
    }
}

void kfrFreeHandlers() {
    while (void* n = KxRemHead(&kfrHandlers))
        KxFreeMem(n);
}

// Slots follow the choreography count; made on first use.
bool kfrSlots(void* obj, KxKeyframeData* d) {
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

void kfrFreeRecord(KxKeyframeTagRecord* r) {
    while (void* c = KxRemHead(&r->constraints)) {
        KxSetAttrs(c, KxACONSTRA_Keyframer, nullptr, KxTAG_END);
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    }
    if (r->baseObject) KxSendMsgA3(r->baseObject, KxRM_UNREF, 0, 0, nullptr);
    KxFreeMem(r);
}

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
            kfrFreeRecord(r);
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
    c->baseLevel = kfrBaseInvalid;
    c->pendingValue = 0;
    c->tagFlags &= uint16_t(~(0x0200 | 0x0400));
    c->objectCount = 0;
    for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ) {
        auto* o = reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr));
        if (!o) continue;
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        KxSetAttrs(o, KxACONSTRA_Keyframer, copy, KxTAG_END);
        KxAddTail(&c->constraints, o);
        c->objectCount++;
    }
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

int64_t kfrSetTime(void* obj, KxKeyframeData* d, const double* t) {
    if (!t) return 0;
    kfrSlots(obj, d);
    if (d->chorObjects && d->chorSlots)
        for (int32_t j = 0; j < d->chorCount; j++) {
            if (!(d->chorSlots[j].slotFlags & kfrSlotOverride)) d->chorSlots[j].time = *t;
            if (d->chorObjects[j])
                KxSendMsgA3(d->chorObjects[j], KxACONSTRM_NEWTIME, j, 0, const_cast<double*>(t));
        }
    kfrEachNode<KxKeyframeTagRecord>(&d->animatedAttrs, [&](KxKeyframeTagRecord* r) {
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
            KxSendMsgA3(n, KxACONSTRM_NEWTIME, -1, 0, const_cast<double*>(t));
        r->baseLevel = kfrBaseInvalid;
    });
    return 0;
}

int64_t kfrSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxKeyframeData* d = kfrData(cl, obj);
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxKFRMA_UserObject: d->userObject = reinterpret_cast<void*>(item->value); break;
        case KxKFRMA_Time: kfrSetTime(obj, d, reinterpret_cast<const double*>(item->value)); break;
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
            double t = kfrSlots(obj, d) ? d->chorSlots[0].time : 0.0;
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
    auto* h = static_cast<KfrHandler*>(KxAllocMem(sizeof(KfrHandler), KxMEMF_CLEAR));
    if (!h) return 0;
    h->fn = reinterpret_cast<KxKeyframeAttrHandlerFn>(fn);
    h->priority = int32_t(priority);
    if (auto* ids = static_cast<const uint32_t*>(args))
        for (int32_t i = 0; i < kfrMaxHandlerIds && ids[i]; i++)
            h->ids[i] = ids[i];
    // Highest priority first; equal priorities keep their order of registration.
    KxNode* after = nullptr;
    for (KxNode* n = kfrHandlers.head; n->succ; n = n->succ) {
        if (reinterpret_cast<KfrHandler*>(n)->priority < h->priority) break;
        after = n;
    }
    KxInsert(&kfrHandlers, h, after);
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
            kfrIds = {};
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
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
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
