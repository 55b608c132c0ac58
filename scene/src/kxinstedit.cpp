// kxinstnc point edits: a private flattened copy of the source shows the edits, kept as displacements of
// points of its sub-objects, so that the edits follow later changes of the source.
#include <cstring>

#include "kx/kxinstids.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxinstint.h"

namespace {

inline int64_t ieditPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

bool ieditShowsSource(void* o) {
    return KxObjectIsOfKind(o, KxCLID_INSTANCE) || KxObjectIsOfKind(o, KxCLID_KEYFRAME);
}

KxObjectHeader* ieditFirstSub(void* level) {
    if (!KxObjectIsOfKind(level, KxCLID_LEVEL)) return nullptr;
    KxList* sub = nullptr;
    KxGetAttrs(level, KxLEVA_Sub, &sub, KxTAG_END);
    auto* n = sub ? reinterpret_cast<KxObjectHeader*>(sub->head) : nullptr;
    return n && n->succ ? n : nullptr;
}
KxObjectHeader* ieditNextSub(KxObjectHeader* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}

void ieditRecordTransform(KxTRANSFORM* r, const KxMATRIX* m) {
    *r = KxTRANSFORM{};
    r->matrix = *m;
    r->pointRoutine = KxMxTransform;
}

// A copy of x with the placements of the instances in front of it applied; levels with their sub-objects.
void* ieditFlatten(void* x, void* parentCopy, const KxMATRIX* m, int32_t* chain) {
    KxMATRIX here = *m;
    for (int32_t guard = 0; x && ieditShowsSource(x) && guard < 64; guard++) {
        KxMATRIX* own = nullptr;
        KxGetAttrs(x, KxPRIMA_Matrix, &own, KxTAG_END);
        if (own) {
            KxMATRIX next;
            KxMxConcat(&next, &here, own);
            here = next;
        }
        void* s = nullptr;
        KxGetAttrs(x, KxINSTANCEA_SourceObject, &s, KxTAG_END);
        x = s;
        *chain = 1;
    }
    if (!x || ieditShowsSource(x)) return nullptr;
    void* c = reinterpret_cast<void*>(KxSendMsgA3(x, KxPRIMM_COPYWITHOUTCHILDREN, 0, 0, nullptr));
    if (c) {
        KxSetAttrs(c, KxTTA_UniqueId, int32_t(KxUniqueId()), KxTAG_END);
        KxSendMsgA3(c, KxTTM_REMOVEALLTAGGEDDEPENDENTS, 0, 0, nullptr);
        KxSendMsgA3(c, KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPRIMF_WFINVISIBLE));
        KxSendMsgA3(c, KxPRIMM_SETEDIT, 0, 0, KxArgWord(0));
        KxTRANSFORM r;
        ieditRecordTransform(&r, &here);
        KxSendMsgA3(c, KxPRIMM_TRANSFORM, 0, 0, &r);
    }
    for (KxObjectHeader* sub = ieditFirstSub(x); sub; sub = ieditNextSub(sub))
        ieditFlatten(sub, c, &here, chain);
    if (c && parentCopy) KxSendMsgA3(parentCopy, KxLEVM_ADDTAIL, 1, 0, c);
    return c;
}

struct IeditPoints {
    char* data = nullptr;
    int32_t count = 0;
    int32_t size = 0;
};

IeditPoints ieditPointsOf(void* o) {
    IeditPoints p;
    KxGetAttrs(o, KxPRIMA_Points, &p.data, KxPRIMA_PointCount, &p.count, KxPRIMA_PointSize, &p.size,
               KxTAG_END);
    if (!p.data || p.size < int32_t(sizeof(KxVECTOR)) || p.count < 0) p = IeditPoints{};
    return p;
}

void ieditApply(void* o, const KxMovedPoints* rec, int32_t* counter) {
    IeditPoints pts = ieditPointsOf(o);
    bool applied = false;
    for (int32_t i = 0; i < rec->count; i++) {
        const KxMovedPoint& e = rec->entries[i];
        // Entries of other sub-objects, or naming points the object does not have, are kept but do nothing.
        if (e.subObject != *counter || e.pointIndex < 0 || e.pointIndex >= pts.count) continue;
        VFAdd(reinterpret_cast<KxVECTOR*>(pts.data + int64_t(e.pointIndex) * pts.size), &e.displacement);
        applied = true;
    }
    if (applied) KxSendMsgA3(o, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    for (KxObjectHeader* sub = ieditFirstSub(o); sub; sub = ieditNextSub(sub)) {
        ++*counter;
        ieditApply(sub, rec, counter);
    }
}

bool ieditAppend(KxMovedPoints* rec, const KxMovedPoint& e) {
    if (rec->count >= rec->capacity) {
        int32_t grown = rec->capacity + 4;
        void* more = KxReAllocMem(rec->entries, uint64_t(rec->capacity) * sizeof(KxMovedPoint),
                                  uint64_t(grown) * sizeof(KxMovedPoint), KxMEMF_CLEAR);
        if (!more) return false;
        rec->entries = static_cast<KxMovedPoint*>(more);
        rec->capacity = grown;
    }
    rec->entries[rec->count++] = e;
    return true;
}

// The displacements between the edited copy e and a fresh copy f; false when memory ran out.
bool ieditRecord(void* e, void* f, KxMovedPoints* rec, int32_t* counter) {
    IeditPoints pe = ieditPointsOf(e), pf = ieditPointsOf(f);
    if (!rec->entries) {
        rec->entries = static_cast<KxMovedPoint*>(KxAllocMem(2 * sizeof(KxMovedPoint), KxMEMF_CLEAR));
        if (!rec->entries) return false;
        rec->capacity = 2;
    }
    int32_t n = pe.count < pf.count ? pe.count : pf.count;
    const KxVECTOR zero{0, 0, 0};
    for (int32_t i = 0; i < n; i++) {
        KxVECTOR q, edited, d;
        memcpy(&q, pf.data + int64_t(i) * pf.size, sizeof q);
        memcpy(&edited, pe.data + int64_t(i) * pe.size, sizeof edited);
        VSub(&d, &q, &edited);
        if (VAEq(&d, &zero, 1e-5)) continue;
        if (!ieditAppend(rec, KxMovedPoint{d, i, *counter})) return false;
    }
    if (KxObjectIsOfKind(e, KxCLID_LEVEL) && KxObjectIsOfKind(f, KxCLID_LEVEL)) {
        KxObjectHeader* a = ieditFirstSub(e);
        KxObjectHeader* b = ieditFirstSub(f);
        for (; a && b; a = ieditNextSub(a), b = ieditNextSub(b)) {
            ++*counter;
            if (!ieditRecord(a, b, rec, counter)) return false;
        }
    }
    return true;
}

// Handles of an object and its sub-objects in enumeration order.
struct IeditHandle {
    void* object;
    int32_t index;
    int32_t kind;
};
struct IeditHandleList {
    IeditHandle* items = nullptr;
    int32_t count = 0, capacity = 0;
    void* current = nullptr;
};

int64_t ieditHandleHook(int64_t data, void*, KxVECTOR*, int32_t index, int32_t kind) {
    auto* l = reinterpret_cast<IeditHandleList*>(data);
    if (l->count >= l->capacity) {
        int32_t grown = l->capacity ? l->capacity * 2 : 16;
        void* more = KxReAllocMem(l->items, uint64_t(l->capacity) * sizeof(IeditHandle),
                                  uint64_t(grown) * sizeof(IeditHandle), 0);
        if (!more) return 0;
        l->items = static_cast<IeditHandle*>(more);
        l->capacity = grown;
    }
    l->items[l->count++] = IeditHandle{l->current, index, kind};
    return 1;
}

int64_t ieditHandleObject(void* object, int64_t data) {
    auto* l = reinterpret_cast<IeditHandleList*>(data);
    l->current = object;
    KxTagItem tags[] = {{KxRA_Hook, 0, ieditPtr(reinterpret_cast<void*>(&ieditHandleHook))},
                        {KxRA_HookData, 0, data},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(object, KxPRIMM_ENUMHANDLES, 0, 0, tags);
    return 1;
}

IeditHandleList ieditHandles(void* o) {
    IeditHandleList l;
    KxTagItem walk[] = {{KxRA_Hook, 0, ieditPtr(reinterpret_cast<void*>(&ieditHandleObject))},
                        {KxRA_HookData, 0, ieditPtr(&l)},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(o, KxPRIMM_ENUM, 0, 0, walk);
    return l;
}

// Carries the handle selection of the old working copy to the new one, handle by running number.
void ieditCarrySelection(void* from, void* to) {
    IeditHandleList a = ieditHandles(from), b = ieditHandles(to);
    for (int32_t i = 0; i < a.count && i < b.count; i++) {
        const IeditHandle& h = a.items[i];
        if (KxSendMsgA3(h.object, KxPRIMM_HANDLESELECTED, h.index, 0, KxArgWord(h.kind)))
            KxSendMsgA3(b.items[i].object, KxPRIMM_SELECTHANDLE, b.items[i].index, 0, KxArgWord(h.kind));
    }
    KxFreeMem(a.items);
    KxFreeMem(b.items);
}

void* ieditParentOf(void* o) {
    void* parent = nullptr;
    KxGetAttrs(o, KxPRIMA_Parent, &parent, KxTAG_END);
    return parent;
}

// A fresh flattened copy of the source standing beside it (not in its list); referenced once.
void* ieditFresh(void* source, int32_t* chain) {
    KxMATRIX id;
    KxMxIdentity(&id);
    void* f = ieditFlatten(source, nullptr, &id, chain);
    if (!f) return nullptr;
    KxSendMsgA3(f, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(f, KxPRIMM_SETPARENT, 0, 0, ieditParentOf(source));
    KxSendMsgA3(f, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPRIMF_NONOTIFY));
    return f;
}

void ieditDrop(void*& o) {
    void* x = o;
    o = nullptr;
    if (!x) return;
    KxSendMsgA3(x, KxPRIMM_SETPARENT, 0, 0, nullptr);
    KxSendMsgA3(x, KxRM_UNREF, 0, 0, nullptr);
}

bool ieditHasSubs(void* o) {
    return ieditFirstSub(o) != nullptr;
}

void ieditSelectedWalk(void* o, int32_t* counter, KxMovedPoint* p, bool* stop) {
    uint8_t* sel = nullptr;
    int32_t count = 0;
    KxGetAttrs(o, KxPRIMA_PointsSelection, &sel, KxPRIMA_PointCount, &count, KxTAG_END);
    for (int32_t i = 0; sel && i < count && !*stop; i++) {
        if (!sel[i]) continue;
        if (p->pointIndex == -1) {
            p->pointIndex = i;
            p->subObject = *counter;
        } else {
            p->pointIndex = -1;
            *stop = true;
        }
    }
    for (KxObjectHeader* sub = ieditFirstSub(o); sub && !*stop; sub = ieditNextSub(sub)) {
        ++*counter;
        ieditSelectedWalk(sub, counter, p, stop);
    }
}

} // namespace

void KxInstReleaseMoved(KxInstanceData* d) {
    KxMovedPoints* rec = d->moved;
    if (!rec) return;
    d->moved = nullptr;
    KxFreeMem(rec->entries);
    ieditDrop(rec->workingCopy);
    KxFreeMem(rec);
}

void* KxInstRebuild(KxClass* cl, void* obj, KxInstanceData* d) {
    if (!d->moved) {
        d->moved = static_cast<KxMovedPoints*>(KxAllocMem(sizeof(KxMovedPoints), KxMEMF_CLEAR));
        if (!d->moved) return nullptr;
    }
    KxMovedPoints* rec = d->moved;
    void* source = d->cached ? d->cached : KxInstOrigSource(cl, obj, d);
    int32_t chain = 0;
    void* f = source ? ieditFresh(source, &chain) : nullptr;
    if (f) {
        void* w = rec->workingCopy;
        if (rec->chainFlag && w && (ieditHasSubs(f) || ieditHasSubs(w))) {
            KxSendMsgA3(f, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
            ieditCarrySelection(w, f);
        }
        int32_t counter = 0;
        if (rec->entries) ieditApply(f, rec, &counter);
    }
    ieditDrop(rec->workingCopy);
    rec->workingCopy = f;
    if (f) KxSetAttrs(f, KxRA_Name, "copy", KxTAG_END);
    rec->chainFlag = chain;
    return d->cached;
}

bool KxInstCopyMoved(KxInstanceData* dst, const KxInstanceData* src, bool replaceEntries) {
    const KxMovedPoints* s = src->moved;
    if (!s) return true;
    if (!dst->moved) {
        dst->moved = static_cast<KxMovedPoints*>(KxAllocMem(sizeof(KxMovedPoints), KxMEMF_CLEAR));
        if (!dst->moved) return false;
    }
    KxMovedPoints* rec = dst->moved;
    ieditDrop(rec->workingCopy);
    if (s->workingCopy) {
        rec->workingCopy = reinterpret_cast<void*>(KxSendMsgA3(s->workingCopy, KxRM_COPY, 0, 0, nullptr));
        if (rec->workingCopy) KxSendMsgA3(rec->workingCopy, KxRM_REF, 0, 0, nullptr);
        rec->chainFlag = s->chainFlag;
    }
    if (!replaceEntries) return true;
    KxFreeMem(rec->entries);
    rec->entries = nullptr;
    rec->count = rec->capacity = 0;
    if (s->entries && s->capacity > 0) {
        rec->entries =
            static_cast<KxMovedPoint*>(KxAllocMem(uint64_t(s->capacity) * sizeof(KxMovedPoint), 0));
        if (rec->entries) {
            memcpy(rec->entries, s->entries, uint64_t(s->capacity) * sizeof(KxMovedPoint));
            rec->count = s->count;
            rec->capacity = s->capacity;
        }
    }
    return true;
}

void KxInstSetMovedCount(KxInstanceData* d, int32_t n) {
    if (n < 1 && !d->moved) return;
    if (n < 0) n = 0;
    if (!d->moved) {
        d->moved = static_cast<KxMovedPoints*>(KxAllocMem(sizeof(KxMovedPoints), KxMEMF_CLEAR));
        if (!d->moved) return;
    }
    KxMovedPoints* rec = d->moved;
    if (n > rec->capacity) {
        void* grown = KxReAllocMem(rec->entries, uint64_t(rec->capacity) * sizeof(KxMovedPoint),
                                   uint64_t(n) * sizeof(KxMovedPoint), KxMEMF_CLEAR);
        if (!grown) {
            rec->count = 0;
            return;
        }
        rec->entries = static_cast<KxMovedPoint*>(grown);
        rec->capacity = n;
    }
    rec->count = n;
}

bool KxInstSetMovedEntries(KxInstanceData* d, const KxMovedPoint* from) {
    if (!d->moved || !d->moved->entries || !from || from == d->moved->entries) return d->moved && from;
    memcpy(d->moved->entries, from, uint64_t(d->moved->count) * sizeof(KxMovedPoint));
    return true;
}

int64_t KxInstTransform(KxClass* cl, void* obj, KxInstanceData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t answer = KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
    auto* r = static_cast<KxTRANSFORM*>(args);
    if (!answer || !r) return answer;
    KxMATRIX* own = nullptr;
    KxGetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
    KxMATRIX mi;
    if (own) mi = *own;
    void* source = KxInstRebuild(cl, obj, d);
    if (!source) return 0;
    if (void* w = d->moved->workingCopy) {
        KxTRANSFORM t;
        KxSendMsgA3(w, KxPRIMM_SETEDIT, 0, 0, KxArgWord(0));
        if (own) {
            ieditRecordTransform(&t, &mi);
            KxSendMsgA3(w, KxPRIMM_TRANSFORM, 0, 0, &t);
        }
        if (KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr))
            KxSendMsgA3(w, KxPRIMM_SETEDIT, 0, 0, KxArgWord(1));
        KxTRANSFORM edit = *r;
        edit.flags &= ~0x8u;
        edit.selector = 0;
        KxSendMsgA3(w, KxPRIMM_TRANSFORM, 0, 0, &edit);
        KxSendMsgA3(w, KxPRIMM_SETEDIT, 0, 0, KxArgWord(0));
        KxMATRIX inv;
        if (own && KxMxInvert(&inv, &mi)) {
            ieditRecordTransform(&t, &inv);
            KxSendMsgA3(w, KxPRIMM_TRANSFORM, 0, 0, &t);
        }
        int32_t chain = 0;
        void* f = ieditFresh(source, &chain);
        if (f) {
            d->moved->count = 0;
            int32_t counter = 0;
            ieditRecord(w, f, d->moved, &counter);
            ieditDrop(f);
        }
    }
    KxTagItem notice[] = {{KxINSTANCEA_MovedPoints, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    return answer;
}

void KxInstSelectedPoint(KxClass* cl, void* obj, KxInstanceData* d, KxMovedPoint* p) {
    void* s = nullptr;
    KxGetAttrs(obj, KxINSTANCEA_SourceObject, &s, KxTAG_END);
    (void)cl;
    (void)d;
    if (!s) return;
    int32_t counter = 0;
    bool stop = false;
    ieditSelectedWalk(s, &counter, p, &stop);
}
