// kxkeyfr2: time, inputs and weights of the choreographies, and the layer-over-layer evaluation.
#include <cmath>
#include <cstring>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kxkeyfr2int.h"

namespace {
constexpr double kfreMinWeight = 1e-4;
constexpr int32_t kfreLocalHandlers = 16;

inline int32_t kfreInt(KxMsgArgs args) {
    return int32_t(reinterpret_cast<intptr_t>(args));
}
inline void* kfrePending(const KxKeyframeTagRecord* r) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(r->pendingValue));
}

template <class F> void kfreEach(KxKeyframeData* d, F f) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ;) {
        KxNode* next = n->succ;
        f(reinterpret_cast<KxKeyframeTagRecord*>(n));
        n = next;
    }
}

// Every constraint object of choreography c in every record.
template <class F> void kfreEachChorObj(KxKeyframeData* d, int32_t c, F f) {
    kfreEach(d, [&](KxKeyframeTagRecord* r) {
        if (void* o = kxKfrChorObj(r, c)) f(r, o);
    });
}

void kfreDropPending(KxKeyframeTagRecord* r) {
    if ((r->tagFlags & KxKFRF_OWNED) && r->pendingValue && kfrePending(r) != r->scratch) KxFreeMem(kfrePending(r));
    r->tagFlags &= uint16_t(~KxKFRF_OWNED);
    r->pendingValue = 0;
}

// Bytes a by-value buffer needs: the record's elements, each at least one value of its type, and never
// less than the 64-bit slot a get writes.
uint64_t kfreBufferSize(const KxKeyframeTagRecord* r) {
    int64_t elem = r->arraySkip > 0 ? r->arraySkip : 1;
    int64_t typeSize = KxSizeofType(uint32_t(r->type));
    if (typeSize > elem) elem = typeSize;
    int64_t n = r->numVals > 0 ? r->numVals : 1;
    uint64_t size = uint64_t(elem) * uint64_t(n);
    return size < 8 ? 8 : size;
}

bool kfreRead(KxKeyframeData* d, KxKeyframeTagRecord* r, void* where) {
    if (!d->userObject) return false;
    if (r->index == -1) return KxGetAttrs(d->userObject, r->tag, where, KxTAG_END) == 0;
    return KxGetIndexedAttr(d->userObject, r->tag, r->index, where) == 0;
}

bool kfreWeightRecord(const KxKeyframeTagRecord* r) {
    return kxKfrLateIds.chorWeightTag && r->tag == uint32_t(kxKfrLateIds.chorWeightTag);
}

double kfreSuperWeight(void* obj, int32_t n) {
    double w = 1.0;
    KxInheritA3(kxKfrClassRec(), obj, KxCHRYM_GETWEIGHT, n, 0, &w);
    return w;
}

void* kfreInputObj(void* obj, KxKeyframeData* d, int32_t c) {
    if (!kxKfrSlots(obj, d)) return nullptr;
    if (c < 0 || c >= d->chorCount) return nullptr;
    KxKeyframeChorSlot& s = d->chorSlots[c];
    if (!s.inputObj && d->userObject && kxKfrLateIds.chorInputMth)
        s.inputObj = reinterpret_cast<void*>(
            KxSendMsgA3(d->userObject, uint32_t(kxKfrLateIds.chorInputMth), 0, 0, KxArgWord(c)));
    return s.inputObj;
}

// A growable (record, object) table ended by a pair of nulls.
struct KfrePairs {
    static constexpr int32_t inlinePairs = 32;
    KxKeyframePair local[inlinePairs];
    KxKeyframePair* pairs = local;
    int32_t count = 0;
    int32_t capacity = inlinePairs;
    KfrePairs() { local[0] = {nullptr, nullptr}; }
    ~KfrePairs() {
        if (pairs != local) KxFreeMem(pairs);
    }
    KfrePairs(const KfrePairs&) = delete;
    KfrePairs& operator=(const KfrePairs&) = delete;
    bool reserve(int32_t n) {
        if (n + 1 <= capacity) return true;
        auto* p = static_cast<KxKeyframePair*>(KxAllocMem(uint64_t(n + 1) * sizeof(KxKeyframePair), KxMEMF_CLEAR));
        if (!p) return false;
        memcpy(p, pairs, uint64_t(count) * sizeof(KxKeyframePair));
        if (pairs != local) KxFreeMem(pairs);
        pairs = p;
        capacity = n + 1;
        return true;
    }
    bool add(KxKeyframeTagRecord* r, void* o) {
        if (!reserve(count + 1)) return false;
        pairs[count++] = {r, o};
        pairs[count] = {nullptr, nullptr};
        return true;
    }
    void clear() {
        count = 0;
        pairs[0] = {nullptr, nullptr};
    }
};

struct KfreHandlerRun {
    KxKeyframeAttrHandlerFn fn;
    void* context;
};

int64_t kfreNewTime(void* obj, KxKeyframeData* d, const double* t) {
    int64_t result = 0;
    if (t && kxKfrSlots(obj, d))
        for (int32_t i = 0; i < d->chorCount; i++)
            if (!(d->chorSlots[i].slotFlags & KxKFRS_OVERRIDE)) {
                d->chorSlots[i].time = *t;
                if (i > 0) result = 1;
            }
    if (!d->chorSlots) return result;
    for (int32_t i = 0; i < d->chorCount; i++) {
        double local = kxKfrLocalTime(obj, d, i);
        kfreEachChorObj(d, i, [&](KxKeyframeTagRecord*, void* o) { KxSendMsgA3(o, KxACONSTRM_NEWTIME, i, 0, &local); });
    }
    kxKfrInvalidateAll(d);
    return result;
}

int64_t kfreNewChorTime(void* obj, KxKeyframeData* d, int32_t c, const double* t) {
    if (!kxKfrSlots(obj, d)) return kxKfrPtr(obj);
    kxKfrInvalidateAll(d);
    if (c < 0 || c >= d->chorCount || !t) return kxKfrPtr(obj);
    d->chorSlots[c].time = *t;
    double local = kxKfrLocalTime(obj, d, c);
    kfreEachChorObj(d, c, [&](KxKeyframeTagRecord*, void* o) { KxSendMsgA3(o, KxACONSTRM_NEWTIME, c, 0, &local); });
    return kxKfrPtr(obj);
}

int64_t kfreOverride(void* obj, KxKeyframeData* d, int32_t c, bool on) {
    kxKfrInvalidateAll(d);
    if (kxKfrSlots(obj, d) && c >= 0 && c < d->chorCount) {
        if (on)
            d->chorSlots[c].slotFlags |= KxKFRS_OVERRIDE;
        else
            d->chorSlots[c].slotFlags &= uint16_t(~KxKFRS_OVERRIDE);
    }
    KxSendMsgA3(obj, KxCHRYM_SETPARENTSENSITIVE, c, 0, KxArgWord(on ? 0 : 1));
    return kxKfrPtr(obj);
}

int64_t kfreSetInput(void* obj, KxKeyframeData* d, int32_t c, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto val = [&](uint32_t tag, int64_t def) { return tags ? KxTagVal(tags, tag, def) : def; };
    int64_t inTag = val(KxKFRMA_InputTag, 0), inMth = val(KxKFRMA_InputMth, 0);
    int64_t inIndex = val(KxKFRMA_InputIndex, -1), inSub = val(KxKFRMA_InputSub, -1);
    int64_t beginMth = val(KxKFRMA_InputBeginMth, 0), endMth = val(KxKFRMA_InputEndMth, 0);
    auto* inObj = reinterpret_cast<void*>(val(KxKFRMA_InputObj, 0));
    kfreEach(d, [&](KxKeyframeTagRecord* r) {
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
            KxSendMsg2(n, KxACONSTRM_SETINPUT, c, KxACONSTRA_InputTag, inTag, KxACONSTRA_InputMth, inMth,
                       KxACONSTRA_InputIndex, inIndex, KxACONSTRA_InputSub, inSub, KxACONSTRA_InputBeginMth,
                       beginMth, KxACONSTRA_InputEndMth, endMth, KxTAG_END);
    });
    if (!kxKfrSlots(obj, d) || c < 0 || c >= d->chorCount) return 0;
    KxKeyframeChorSlot& s = d->chorSlots[c];
    if (inMth) {
        s.inputTag = int32_t(inMth);
        s.slotFlags |= KxKFRS_INPUTMTH;
        s.inputBeginMth = int32_t(beginMth);
        s.inputEndMth = int32_t(endMth);
    } else {
        s.inputTag = int32_t(inTag);
        s.slotFlags &= uint16_t(~KxKFRS_INPUTMTH);
        s.inputBeginMth = 0;
        s.inputEndMth = 0;
    }
    kfreOverride(obj, d, c, inTag != 0);
    s.inputIndex = int32_t(inIndex);
    s.inputSub = int16_t(inSub);
    s.inputObj = inObj;
    return 1;
}

int64_t kfreGetWeight(KxClass* cl, void* obj, KxKeyframeData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t result = KxInheritA3(cl, obj, KxCHRYM_GETWEIGHT, p1, p2, args);
    if (d->userObject && kxKfrLateIds.weightMth && args) {
        double w = 1.0;
        KxSendMsgA3(d->userObject, uint32_t(kxKfrLateIds.weightMth), 0, 0, &w);
        *static_cast<double*>(args) *= w;
    }
    return result;
}

// Writes back, frees and clears the weight records after their pass.
void kfreWeightPass(void* obj, KxKeyframeData* d, int32_t top, KfrePairs& table) {
    for (int32_t i = 0; i <= top; i++) {
        table.clear();
        kfreEach(d, [&](KxKeyframeTagRecord* r) {
            if (!kfreWeightRecord(r) || !(r->tagFlags & KxKFRF_ENABLED)) return;
            void* o = kxKfrChorObj(r, i);
            if (!o) return;
            if (!r->pendingValue && !kxKfrFetch(d, r, false)) return;
            table.add(r, o);
        });
        if (table.count == 0) continue;
        auto ctx = KxSendMsgA3(obj, KxCHRYM_CHORBEGIN, i, kxKfrPtr(table.pairs), d->userObject);
        for (int32_t k = 0; k < table.count; k++) {
            KxKeyframeTagRecord* r = table.pairs[k].record;
            if (!r->pendingValue) continue;
            KxAcEvalRecord rec = {d->userObject, r->tag, r->index, nullptr, r};
            KxSendMsgA3(table.pairs[k].object, KxACONSTRM_EVALUATE, kxKfrPtr(r), kxKfrPtr(&rec), kfrePending(r));
            table.pairs[k].object = nullptr;
        }
        if (ctx) KxSendMsgA3(obj, KxCHRYM_CHOREND, i, kxKfrPtr(table.pairs), reinterpret_cast<void*>(ctx));
        kfreEach(d, [&](KxKeyframeTagRecord* r) {
            if (!r->pendingValue) return;
            kxKfrWriteBack(d, r);
            kfreDropPending(r);
        });
    }
}

} // namespace

bool kxKfrFetch(KxKeyframeData* d, KxKeyframeTagRecord* r, bool again) {
    if (r->tagFlags & KxKFRF_BYVALUE) {
        void* buf = (again && (r->tagFlags & KxKFRF_OWNED)) ? kfrePending(r) : nullptr;
        if (!buf) {
            kfreDropPending(r);
            uint64_t size = kfreBufferSize(r);
            if (!r->scratch || r->scratchSize < size) {
                KxFreeMem(r->scratch);
                r->scratchSize = 0;
                r->scratch = KxAllocMem(size, KxMEMF_CLEAR);
                if (!r->scratch) return false;
                r->scratchSize = size;
            } else {
                memset(r->scratch, 0, size);
            }
            buf = r->scratch;
            r->pendingValue = kxKfrPtr(buf);
            r->tagFlags |= KxKFRF_OWNED;
        }
        if (kfreRead(d, r, buf)) return true;
        kfreDropPending(r);
        return false;
    }
    kfreDropPending(r);
    int64_t v = 0;
    if (!kfreRead(d, r, &v)) return false;
    r->pendingValue = v;
    return true;
}

void kxKfrWriteBack(KxKeyframeData* d, KxKeyframeTagRecord* r) {
    if (!d->userObject || !r->pendingValue) return;
    int64_t value = r->pendingValue;
    if (!(r->tagFlags & KxKFRF_LIST) && (r->type == 1 || r->type == 17 || r->type == 21) && r->numVals == 1)
        value = *static_cast<int32_t*>(kfrePending(r));
    if (r->index == -1)
        KxSetAttrs(d->userObject, r->tag, value, KxTAG_END);
    else
        KxSetIndexedAttr(d->userObject, r->tag, r->index, value);
}

int64_t kxKfrSetTime(void* obj, KxKeyframeData* d, const double* t) {
    if (!t) return 0;
    kxKfrSlots(obj, d);
    if (d->chorObjects && d->chorSlots)
        for (int32_t j = 0; j < d->chorCount; j++) {
            if (!(d->chorSlots[j].slotFlags & KxKFRS_OVERRIDE)) d->chorSlots[j].time = *t;
            if (d->chorObjects[j])
                KxSendMsgA3(d->chorObjects[j], KxACONSTRM_NEWTIME, j, 0, const_cast<double*>(t));
        }
    kfreEach(d, [&](KxKeyframeTagRecord* r) {
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
            KxSendMsgA3(n, KxACONSTRM_NEWTIME, -1, 0, const_cast<double*>(t));
        r->baseLevel = KxKFR_BASEINVALID;
    });
    return 0;
}

int64_t kxKfrRecalc(void* obj, KxKeyframeData* d, KxKeyframeTagRecord* filter, int64_t topArg, void* out) {
    if (d->chorCount <= 0 || d->evalDepth) return 0;
    if (!KxSendMsgA3(obj, KxCHRYM_GETACTIVE, 0, 0, KxArgWord(0))) return 0;
    int32_t top = kxKfrChor(obj, topArg);
    if (top < 0 || top >= d->chorCount) return 0;
    d->evalDepth = 1;
    bool weights = false;
    int32_t records = 0;
    kfreEach(d, [&](KxKeyframeTagRecord* r) {
        kfreDropPending(r);
        weights = weights || kfreWeightRecord(r);
        records++;
    });
    KfreHandlerRun local[kfreLocalHandlers];
    KfreHandlerRun* handlers = local;
    int32_t handlerCount = 0;
    for (KxNode* n = kxKfrHandlers.head; n && n->succ; n = n->succ)
        handlerCount++;
    if (handlerCount > kfreLocalHandlers) {
        handlers = static_cast<KfreHandlerRun*>(KxAllocMem(uint64_t(handlerCount) * sizeof(KfreHandlerRun), 0));
        if (!handlers) {
            d->evalDepth = 0;
            return 0;
        }
    }
    handlerCount = 0;
    for (KxNode* n = kxKfrHandlers.head; n && n->succ; n = n->succ)
        handlers[handlerCount++] = {reinterpret_cast<KxKeyframeAttrHandler*>(n)->fn, nullptr};
    KfrePairs table;
    table.reserve(records);
    // The weight pass writes into the user object; with an output buffer nothing may be written.
    if (weights && !out) kfreWeightPass(obj, d, top, table);
    kxKfrSlots(obj, d);
    for (int32_t n = 0; n <= top; n++) {
        if (n > 0) {
            if (!KxSendMsgA3(obj, KxCHRYM_GETACTIVE, 0, 0, KxArgWord(n))) continue;
            if (std::fabs(kfreSuperWeight(obj, n)) < kfreMinWeight) continue;
        }
        table.clear();
        kfreEach(d, [&](KxKeyframeTagRecord* r) {
            if (kfreWeightRecord(r) || !(r->tagFlags & KxKFRF_ENABLED)) return;
            if (filter && (r->tag != filter->tag || r->index != filter->index)) return;
            void* o = kxKfrChorObj(r, n);
            if (!o) return;
            if (out) {
                if (r->tagFlags & KxKFRF_OWNED) kfreDropPending(r);
                r->pendingValue = kxKfrPtr(out);
            } else if (!kxKfrFetch(d, r, r->pendingValue != 0)) {
                return;
            }
            r->tagFlags &= uint16_t(~KxKFRF_WRITTEN);
            table.add(r, o);
        });
        bool skip = false;
        if (table.count == 0 && out) continue;
        KxKeyframeChorSlot* slot = d->chorSlots ? &d->chorSlots[n] : nullptr;
        if (table.count > 0) {
            void* input = nullptr;
            if (slot && slot->inputBeginMth) {
                input = kfreInputObj(obj, d, n);
                if (!input) skip = true;
                if (!skip && !out) {
                    double w = kfreSuperWeight(obj, n);
                    skip = !KxSendMsgA3(input, uint32_t(slot->inputBeginMth), kxKfrPtr(d->userObject), kxKfrPtr(&w),
                                        table.pairs);
                }
            }
            if (skip) continue;
            auto ctx = KxSendMsgA3(obj, KxCHRYM_CHORBEGIN, n, kxKfrPtr(table.pairs), d->userObject);
            for (int32_t h = 0; h < handlerCount; h++) {
                if (!handlers[h].context)
                    handlers[h].context = handlers[h].fn(obj, d->userObject, nullptr, 0, -1, nullptr, nullptr);
                handlers[h].fn(obj, d->userObject, table.pairs, table.count, n, handlers[h].context,
                               reinterpret_cast<void*>(ctx));
            }
            if (ctx) KxSendMsgA3(obj, KxCHRYM_CHOREND, n, kxKfrPtr(table.pairs), reinterpret_cast<void*>(ctx));
            if (out) continue;
            if (slot && slot->inputEndMth && slot->inputObj)
                KxSendMsgA3(slot->inputObj, uint32_t(slot->inputEndMth), kxKfrPtr(d->userObject), table.count,
                            table.pairs);
        }
        kfreEach(d, [&](KxKeyframeTagRecord* r) {
            if (!r->pendingValue || (r->tagFlags & KxKFRF_WRITTEN)) return;
            kxKfrWriteBack(d, r);
            r->tagFlags |= KxKFRF_WRITTEN;
        });
    }
    kfreEach(d, [&](KxKeyframeTagRecord* r) {
        if (r->tagFlags & KxKFRF_OWNED) kfreDropPending(r);
        else if (out && r->pendingValue == kxKfrPtr(out)) r->pendingValue = 0;
    });
    for (int32_t h = 0; h < handlerCount; h++)
        if (handlers[h].context) handlers[h].fn(obj, d->userObject, nullptr, 0, -1, handlers[h].context, nullptr);
    if (handlers != local) KxFreeMem(handlers);
    d->evalDepth--;
    return 1;
}

int64_t kxKfrEvalMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                     KxMsgArgs args) {
    switch (method) {
    case KxKFRMM_NEWTIME: return kfreNewTime(obj, d, static_cast<const double*>(args));
    case KxKFRMM_NEWCHOREOGRAPHYTIME: return kfreNewChorTime(obj, d, int32_t(p1), static_cast<const double*>(args));
    case KxKFRMM_SETTIMEOVERRIDE: return kfreOverride(obj, d, kfreInt(args), true);
    case KxKFRMM_UNSETTIMEOVERRIDE: return kfreOverride(obj, d, kfreInt(args), false);
    case KxKFRMM_TIMEOVERRIDE: {
        int32_t c = kfreInt(args);
        return (kxKfrSlots(obj, d) && c >= 0 && c < d->chorCount && (d->chorSlots[c].slotFlags & KxKFRS_OVERRIDE))
                   ? 1
                   : 0;
    }
    case KxKFRMM_SETINPUT: return kfreSetInput(obj, d, int32_t(p1), args);
    case KxKFRMM_SETINPUTOBJ:
        if (!kxKfrSlots(obj, d) || p1 < 0 || p1 >= d->chorCount) return 0;
        d->chorSlots[p1].inputObj = args;
        return 1;
    case KxKFRMM_GETINPUTOBJ: {
        int32_t c = kfreInt(args);
        if (!kxKfrSlots(obj, d) || c < 0 || c >= d->chorCount) return 0;
        return kxKfrPtr(kfreInputObj(obj, d, c));
    }
    case KxKFRMM_HASINPUT: {
        int32_t c = kfreInt(args);
        if (!kxKfrSlots(obj, d) || c < 0 || c >= d->chorCount) return 0;
        const KxKeyframeChorSlot& s = d->chorSlots[c];
        return ((s.slotFlags & KxKFRS_INPUTMTH) || s.inputTag > 0) ? 1 : 0;
    }
    case KxKFRMM_INVALIDATEINPUT:
        if (d->chorObjects && d->chorSlots)
            for (int32_t i = 0; i < d->chorCount; i++)
                d->chorSlots[i].inputObj = nullptr;
        return kxKfrPtr(obj);
    case KxKFRMM_ISTIMEBASED:
        if (!d->chorSlots) return 0;
        for (int32_t i = 1; i < d->chorCount; i++)
            if (d->chorSlots[i].inputTag < 1) return 1;
        return 0;
    case KxCHRYM_MAPGLOBALTOLOCAL: {
        int32_t c = kxKfrChor(obj, p1);
        if (d->chorSlots && c >= 0 && c < d->chorCount && !(d->chorSlots[c].slotFlags & KxKFRS_OVERRIDE) &&
            d->userObject && kxKfrLateIds.toObjTimeMth)
            KxSendMsgA3(d->userObject, uint32_t(kxKfrLateIds.toObjTimeMth), p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxCHRYM_MAPLOCALTOGLOBAL: {
        KxInheritA3(cl, obj, method, p1, p2, args);
        int32_t c = kxKfrChor(obj, p1);
        if (d->chorSlots && c >= 0 && c < d->chorCount && !(d->chorSlots[c].slotFlags & KxKFRS_OVERRIDE) &&
            d->userObject && kxKfrLateIds.toAbsTimeMth)
            KxSendMsgA3(d->userObject, uint32_t(kxKfrLateIds.toAbsTimeMth), p1, p2, args);
        return 1;
    }
    case KxCHRYM_GETWEIGHT: return kfreGetWeight(cl, obj, d, p1, p2, args);
    case KxCHRYM_SETWEIGHT:
        if (args)
            kfreEachChorObj(d, int32_t(p1), [&](KxKeyframeTagRecord*, void* o) {
                KxSetAttrs(o, KxACONSTRA_Weight, args, KxTAG_END);
            });
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxCHRYM_SETACTIVE:
        kfreEachChorObj(d, int32_t(p1), [&](KxKeyframeTagRecord*, void* o) {
            KxSetAttrs(o, KxACONSTRA_Active, args ? 1 : 0, KxTAG_END);
        });
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxCHRYM_SETPERIODIC: {
        int64_t result = KxInheritA3(cl, obj, method, p1, p2, args);
        auto c = int32_t(p1);
        bool inRange = c >= 0 && c < d->chorCount;
        double local = inRange ? kxKfrLocalTime(obj, d, c) : 0.0;
        kfreEach(d, [&](KxKeyframeTagRecord* r) {
            if (inRange)
                if (void* o = kxKfrChorObj(r, c)) KxSendMsgA3(o, KxACONSTRM_NEWTIME, c, 0, &local);
            r->baseLevel = KxKFR_BASEINVALID;
        });
        return result;
    }
    case KxCHRYM_TRANSFORMTIMELINE:
        kxKfrInvalidateAll(d);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxKFRMM_RECALCTAG:
        return kxKfrRecalc(obj, d, reinterpret_cast<KxKeyframeTagRecord*>(p1), p2, args);
    case KxKFRMM_WEIGHTCHANGED:
        kxKfrInvalidateAll(d);
        return d->evalDepth ? 0 : kxKfrRecalc(obj, d, nullptr, -1, nullptr);
    case KxKFRMM_FLUSH: {
        KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(p1), kfreInt(args));
        if (!r) return 0;
        if (r->pendingValue) {
            kxKfrWriteBack(d, r);
            r->tagFlags |= KxKFRF_WRITTEN;
        }
        return 1;
    }
    case KxKFRMM_BREAK: {
        KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(p1), kfreInt(args));
        if (!r) return 0;
        if (r->pendingValue) {
            kxKfrWriteBack(d, r);
            kfreDropPending(r);
        }
        return 1;
    }
    default: return kxKfrKeyMsg(cl, obj, d, method, p1, p2, args);
    }
}
