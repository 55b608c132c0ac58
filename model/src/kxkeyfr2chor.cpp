// kxkeyfr2: choreography management; slots, the object table, constraint objects and weight records follow
// every structural change of the choreography list.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kxkeyfr2int.h"

namespace {

inline int32_t kfrcInt(KxMsgArgs args) {
    return int32_t(reinterpret_cast<intptr_t>(args));
}

template <class F> void kfrcEach(KxKeyframeData* d, F f) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ;) {
        KxNode* next = n->succ;
        f(reinterpret_cast<KxKeyframeTagRecord*>(n));
        n = next;
    }
}

bool kfrcWeightRecord(const KxKeyframeTagRecord* r) {
    return kxKfrLateIds.chorWeightTag && r->tag == uint32_t(kxKfrLateIds.chorWeightTag);
}

int32_t kfrcSuperCount(void* obj) {
    int32_t n = 0;
    KxGetAttrs(obj, KxCHRYA_Count, &n, KxTAG_END);
    return n;
}

// Gives every constraint object the index map(c) and that choreography's name.
template <class F> void kfrcRenumber(void* obj, KxKeyframeData* d, F map) {
    kfrcEach(d, [&](KxKeyframeTagRecord* r) {
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ) {
            int32_t c = kxKfrChorIndexOf(n);
            if (c < 0) continue;
            int32_t to = map(c);
            if (to == c) continue;
            KxSetAttrs(n, KxACONSTRA_ChorIndex, to, KxTAG_END);
            kxKfrChorsChanged();
            if (const char* name = kxKfrChorName(obj, to)) KxSetAttrs(n, KxRA_Name, name, KxTAG_END);
        }
    });
}

int64_t kfrcDelete(KxClass* cl, void* obj, KxKeyframeData* d, int32_t k) {
    if (kfrcSuperCount(obj) <= 0) return 1;
    if (k < 0 || k >= d->chorCount) return 0;
    // Everything that can fail is allocated before anything changes.
    KxKeyframeChorSlot* slots = nullptr;
    void** table = nullptr;
    int32_t left = d->chorCount - 1;
    if (d->chorSlots && left >= 1) {
        slots = static_cast<KxKeyframeChorSlot*>(KxAllocMem(uint64_t(left) * sizeof(KxKeyframeChorSlot), 0));
        if (!slots) return 0;
    }
    if (d->chorObjects && left >= 1) {
        table = static_cast<void**>(KxAllocMem(uint64_t(left) * sizeof(void*), KxMEMF_CLEAR));
        if (!table) {
            KxFreeMem(slots);
            return 0;
        }
    }
    kfrcEach(d, [&](KxKeyframeTagRecord* r) {
        r->baseLevel = KxKFR_BASEINVALID;
        if (void* o = kxKfrChorObj(r, k)) kxKfrUnlinkRelease(r, o);
    });
    kfrcEach(d, [&](KxKeyframeTagRecord* r) {
        if (kfrcWeightRecord(r) && r->index == k) {
            KxRemove(r);
            kxKfrFreeRecord(r);
        }
    });
    KxInheritA3(cl, obj, KxCHRYM_DELCHOREOGRAPHY, 0, 0, KxArgWord(k));
    kfrcRenumber(obj, d, [&](int32_t c) { return c > k ? c - 1 : c; });
    kfrcEach(d, [&](KxKeyframeTagRecord* r) {
        if (kfrcWeightRecord(r) && r->index > k) r->index--;
    });
    if (d->chorSlots) {
        for (int32_t i = 0, j = 0; slots && i < d->chorCount; i++)
            if (i != k) slots[j++] = d->chorSlots[i];
        KxFreeMem(d->chorSlots);
        d->chorSlots = slots;
    }
    if (d->chorObjects) {
        if (d->chorObjects[k]) KxSendMsgA3(d->chorObjects[k], KxRM_UNREF, 0, 0, nullptr);
        for (int32_t i = 0, j = 0; table && i < d->chorCount; i++)
            if (i != k) table[j++] = d->chorObjects[i];
        if (!table)
            for (int32_t i = 0; i < d->chorCount; i++)
                if (i != k && d->chorObjects[i]) KxSendMsgA3(d->chorObjects[i], KxRM_UNREF, 0, 0, nullptr);
        KxFreeMem(d->chorObjects);
        d->chorObjects = table;
    }
    d->chorCount = left;
    kxKfrNotify(d, KxCHRYM_DELCHOREOGRAPHY);
    return 1;
}

int64_t kfrcNew(KxClass* cl, void* obj, KxKeyframeData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t count = kfrcSuperCount(obj);
    int32_t k = int32_t(p2) < 0 ? kxKfrActive(obj) + 1 : (int32_t(p2) > count ? count : int32_t(p2));
    if (k < 0) k = 0;
    if (!KxInheritA3(cl, obj, KxCHRYM_NEWCHOREOGRAPHY, p1, k, args)) return 0;
    if (!kxKfrInsertSlot(obj, d, k, true)) return 0;
    kxKfrNotify(d, KxCHRYM_NEWCHOREOGRAPHY);
    return 1;
}

int64_t kfrcCopy(KxClass* cl, void* obj, KxKeyframeData* d, int64_t p1, KxMsgArgs args) {
    int32_t count = kfrcSuperCount(obj);
    int32_t s = int32_t(p1) < 0 ? kxKfrActive(obj) : int32_t(p1);
    int32_t t = kfrcInt(args) < 0 ? kxKfrActive(obj) + 1 : (kfrcInt(args) > count ? count : kfrcInt(args));
    if (t < 0) t = 0;
    if (s < 0 || s >= count) return 0;
    if (!KxInheritA3(cl, obj, KxCHRYM_COPYCHOREOGRAPHY, s, 0, KxArgWord(t))) return 0;
    if (kxKfrInsertSlot(obj, d, t, true)) {
        if (s >= t) s++;
        kfrcEach(d, [&](KxKeyframeTagRecord* r) {
            r->baseLevel = KxKFR_BASEINVALID;
            void* src = kxKfrChorObj(r, s);
            if (!src) return;
            auto* copy = reinterpret_cast<void*>(KxSendMsgA3(src, KxRM_COPY, 0, 0, nullptr));
            if (copy) kxKfrInsert(obj, d, t, r, copy);
        });
    }
    kxKfrNotify(d, KxCHRYM_NEWCHOREOGRAPHY);
    return 1;
}

int64_t kfrcMove(KxClass* cl, void* obj, KxKeyframeData* d, int64_t p1, KxMsgArgs args) {
    int32_t a = kxKfrChor(obj, p1), b = kxKfrChor(obj, kfrcInt(args));
    if (a < 0 || b < 0 || a >= d->chorCount || b >= d->chorCount) return 0;
    if (!KxInheritA3(cl, obj, KxCHRYM_MOVE, a, 0, KxArgWord(b))) return 0;
    int32_t step = b > a ? 1 : -1;
    if (d->chorSlots) {
        KxKeyframeChorSlot s = d->chorSlots[a];
        for (int32_t k = a; k != b; k += step)
            d->chorSlots[k] = d->chorSlots[k + step];
        d->chorSlots[b] = s;
    }
    if (d->chorObjects) {
        void* o = d->chorObjects[a];
        for (int32_t k = a; k != b; k += step)
            d->chorObjects[k] = d->chorObjects[k + step];
        d->chorObjects[b] = o;
    }
    kfrcRenumber(obj, d, [&](int32_t c) {
        if (c == a) return b;
        if (b < a && c >= b && c < a) return c + 1;
        if (a < b && c > a && c <= b) return c - 1;
        return c;
    });
    kxKfrNotify(d, KxCHRYM_MOVE);
    return 1;
}

// Builds the same record in this object as n has in its own; 0 when memory runs out.
KxKeyframeTagRecord* kfrcAddLike(void* obj, KxKeyframeData* d, const KxKeyframeTagRecord* n, int64_t origval,
                                 bool byValue) {
    KxTagItem tags[] = {{KxKFRMA_IsArray, 0, (n->tagFlags & KxKFRF_ISARRAY) ? 1 : 0},
                        {KxKFRMA_Type, 0, n->type},
                        {KxKFRMA_Tag, 0, int64_t(n->tag)},
                        {KxKFRMA_IsQuaternionAngle, 0, (n->tagFlags & KxKFRF_QUATERNION) ? 1 : 0},
                        {KxKFRMA_AngleType, 0, n->angleType},
                        {KxKFRMA_NumVals, 0, n->numVals},
                        {KxKFRMA_ArraySkip, 0, n->arraySkip},
                        {KxKFRMA_Index, 0, n->index},
                        {KxKFRMA_UseFrequency, 0, (n->tagFlags & KxKFRF_USEFREQUENCY) ? 1 : 0},
                        {KxKFRMA_UseWeight, 0, (n->tagFlags & KxKFRF_USEWEIGHT) ? 1 : 0},
                        {KxKFRMA_List, 0, (n->tagFlags & KxKFRF_LIST) ? 1 : 0},
                        {KxKFRMA_PerPoint, 0, (n->tagFlags & KxKFRF_PERPOINT) ? 1 : 0},
                        {KxKFRMA_ByValue, 0, (byValue || (n->tagFlags & KxKFRF_BYVALUE)) ? 1 : 0},
                        {KxKFRMA_Origval, 0, origval},
                        {KxTAG_END, 0, 0}};
    return reinterpret_cast<KxKeyframeTagRecord*>(kxKfrAddTag(obj, d, tags));
}

bool kfrcDescribes(void* user, uint32_t tag, KxTagDescr* descr) {
    memset(descr, 0, sizeof(*descr));
    return KxSendMsgA3(user, KxRM_FINDTAGDESCR, tag, 0, descr) != 0;
}

int64_t kfrcExchange(KxClass* cl, void* obj, KxKeyframeData* d, int64_t a, void* other) {
    if (!d->userObject || !other || !KxObjectIsOfKind(other, KxCLID_KEYFRAME2)) return 0;
    int32_t e = kxKfrActive(obj);
    if (!KxInheritA3(cl, obj, KxCHRYM_EXCHANGECHOREOGRAPHY, a, 0, other)) return 0;
    if (!kxKfrInsertSlot(obj, d, e + 1, true)) return 0;
    KxKeyframeData* s = kxKfrData(other);
    for (KxNode* n = s->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* src = reinterpret_cast<KxKeyframeTagRecord*>(n);
        KxTagDescr descr;
        if (!kfrcDescribes(d->userObject, src->tag, &descr)) continue;
        KxKeyframeTagRecord* r = kxKfrFind(d, src->tag, src->index);
        if (!r) r = kfrcAddLike(obj, d, src, 0, false);
        if (!r) return 0;
        if (void* o = kxKfrChorObj(src, int32_t(a)))
            if (auto* copy = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr)))
                kxKfrInsert(obj, d, e + 1, r, copy);
    }
    kxKfrNotify(d, KxCHRYM_NEWCHOREOGRAPHY);
    return 1;
}

// Element size and count of the user object's attribute as its descriptor tells them.
void kfrcAttrShape(void* user, const KxTagDescr& descr, int32_t index, int32_t* size, int32_t* count) {
    *size = KxSizeofType(descr.type);
    *count = 1;
    if (!(descr.flags & (KxTDF_ARRAY | KxTDF_OBJECTLIST))) return;
    auto readOne = [&](uint32_t tag, int32_t* out) {
        if (!tag) return;
        KxTagDescr sub;
        int32_t v = 0;
        if (kfrcDescribes(user, tag, &sub) && (sub.flags & KxTDF_INDEXED))
            KxGetIndexedAttr(user, tag, index, &v);
        else
            KxGetAttrs(user, tag, &v, KxTAG_END);
        *out = v;
    };
    readOne(descr.countTag, count);
    readOne(descr.sizeTag, size);
}

int64_t kfrcCopyAnimatedAttrs(void* obj, KxKeyframeData* d, void* other, int32_t a, int32_t at) {
    if (!other || !KxObjectIsOfKind(other, KxCLID_KEYFRAME2)) return 0;
    int32_t count = kfrcSuperCount(other);
    char** names = nullptr;
    KxGetAttrs(other, KxCHRYA_Names, &names, KxTAG_END);
    if (a < 0 || a >= count) KX_FAIL("kxkeyfr2", __LINE__, 0, "Invalid chor index");
    auto clid = KxSendMsgA3(other, KxCHRYM_GETCLID, 0, 0, KxArgWord(a));
    if (!clid) return 0;
    if (kfrcSuperCount(obj) == 0 && !KxSendMsgA3(obj, KxCHRYM_NEWCHOREOGRAPHY, KxCLID_ACASSIGN, 0, const_cast<char*>("init")))
        return 0;
    if (!KxSendMsgA3(obj, KxCHRYM_NEWCHOREOGRAPHY, clid, at, names ? names[a] : nullptr)) return 0;
    if (!d->userObject) return 1;
    KxKeyframeData* s = kxKfrData(other);
    for (KxNode* n = s->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* src = reinterpret_cast<KxKeyframeTagRecord*>(n);
        void* o = kxKfrChorObj(src, a);
        if (!o) continue;
        KxTagDescr descr;
        if (!kfrcDescribes(d->userObject, src->tag, &descr)) continue;
        int32_t size = 0, elems = 0;
        kfrcAttrShape(d->userObject, descr, src->index, &size, &elems);
        if (size != src->arraySkip || elems != src->numVals) continue;
        bool byValue = src->tagFlags & KxKFRF_BYVALUE;
        void* buf = nullptr;
        int64_t value = 0;
        if (byValue) {
            int64_t bytes = int64_t(size) * elems;
            buf = KxAllocMem(uint64_t(bytes < 8 ? 8 : bytes), KxMEMF_CLEAR);
            if (!buf) continue;
            if (src->index == -1)
                KxGetAttrs(d->userObject, src->tag, buf, KxTAG_END);
            else
                KxGetIndexedAttr(d->userObject, src->tag, src->index, buf);
            value = kxKfrPtr(buf);
        } else if (src->index == -1) {
            KxGetAttrs(d->userObject, src->tag, &value, KxTAG_END);
        } else {
            KxGetIndexedAttr(d->userObject, src->tag, src->index, &value);
        }
        KxKeyframeTagRecord* r = kxKfrFind(d, src->tag, src->index);
        if (!r) r = kfrcAddLike(obj, d, src, value, true);
        if (r) {
            if (!kxKfrChorObj(r, 0)) {
                void* base = kxKfrNewChorObj(obj, d, r, 0);
                double zero = 0.0;
                if (base && value)
                    KxSendMsgA3(base, KxACONSTRM_STOREVALUES, kxKfrPtr(&zero), value, reinterpret_cast<void*>(value));
            }
            if (auto* copy = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr)))
                kxKfrInsert(obj, d, at, r, copy);
        }
        KxFreeMem(buf);
    }
    return 1;
}

int64_t kfrcWeightAnimateable(void* obj, KxKeyframeData* d, int64_t f, int32_t k) {
    if (k < 0 || k >= d->chorCount) return 0;
    int32_t active = kxKfrActive(obj);
    auto clid = uint32_t(KxSendMsgA3(obj, KxCHRYM_GETCLID, 0, 0, KxArgWord(active)));
    int64_t answer = clid ? KxSendClassMsgA3(clid, KxACONSTRM_MATCHESKIND, 0, 0, KxArgWord(f)) : 0;
    if (f == 0 && !kxKfrFind(d, uint32_t(kxKfrLateIds.chorWeightTag), k)) return 0;
    return (k >= active || answer == 0) ? 1 : 0;
}

} // namespace

int64_t kxKfrInsertSlot(void* obj, KxKeyframeData* d, int32_t k, bool renumber) {
    int32_t old = d->chorCount;
    if (k < 0) k = kxKfrActive(obj);
    if (k > old) k = old;
    if (k < 0) k = 0;
    auto* slots =
        static_cast<KxKeyframeChorSlot*>(KxAllocMem(uint64_t(old + 1) * sizeof(KxKeyframeChorSlot), KxMEMF_CLEAR));
    if (!slots) return 0;
    void** table = nullptr;
    if (d->chorObjects) {
        table = static_cast<void**>(KxAllocMem(uint64_t(old + 1) * sizeof(void*), KxMEMF_CLEAR));
        if (!table) {
            KxFreeMem(slots);
            return 0;
        }
    }
    for (int32_t i = 0; i <= old; i++) {
        slots[i].inputSub = -1;
        slots[i].inputIndex = -1;
    }
    if (d->chorSlots) {
        for (int32_t i = 0; i < old; i++)
            slots[i < k ? i : i + 1] = d->chorSlots[i];
        slots[k].time = (k > 0) ? d->chorSlots[k - 1].time : (old > 0 ? d->chorSlots[0].time : 0.0);
        KxFreeMem(d->chorSlots);
    }
    d->chorSlots = slots;
    if (table) {
        for (int32_t i = 0; i < old; i++)
            table[i < k ? i : i + 1] = d->chorObjects[i];
        KxFreeMem(d->chorObjects);
        d->chorObjects = table;
    }
    d->chorCount = old + 1;
    if (renumber) {
        kfrcEach(d, [&](KxKeyframeTagRecord* r) {
            if (kfrcWeightRecord(r) && r->index >= k) r->index++;
        });
        kfrcRenumber(obj, d, [&](int32_t c) { return c >= k ? c + 1 : c; });
    }
    kxKfrInvalidateAll(d);
    return 1;
}

int64_t kxKfrChorMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                     KxMsgArgs args) {
    switch (method) {
    case KxCHRYM_NEWCHOREOGRAPHY: return kfrcNew(cl, obj, d, p1, p2, args);
    case KxCHRYM_DELCHOREOGRAPHY: return kfrcDelete(cl, obj, d, kfrcInt(args));
    case KxCHRYM_COPYCHOREOGRAPHY: return kfrcCopy(cl, obj, d, p1, args);
    case KxCHRYM_EXCHANGECHOREOGRAPHY: return kfrcExchange(cl, obj, d, p1, args);
    case KxKFRMM_COPYANIMATEDATTRS: return kfrcCopyAnimatedAttrs(obj, d, reinterpret_cast<void*>(p1), int32_t(p2), kfrcInt(args));
    case KxCHRYM_MOVE: return kfrcMove(cl, obj, d, p1, args);
    case KxCHRYM_RENAME: {
        auto c = int32_t(p1);
        if (args && c >= 0 && c < d->chorCount) {
            if (d->chorObjects && d->chorObjects[c]) KxSetAttrs(d->chorObjects[c], KxRA_Name, args, KxTAG_END);
            kfrcEach(d, [&](KxKeyframeTagRecord* r) {
                if (void* o = kxKfrChorObj(r, c)) KxSetAttrs(o, KxRA_Name, args, KxTAG_END);
            });
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxCHRYM_REPLACECHOREOGRAPHY: KX_FAIL("kxkeyfr2", __LINE__, 0, "Not implemented");
    case KxKFRMM_ISWEIGHTANIMATEABLE: return kfrcWeightAnimateable(obj, d, p1, kfrcInt(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
