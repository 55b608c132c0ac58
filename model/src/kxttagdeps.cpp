// kxttag references: the dependents list, the key-frame inputs and dropping references between objects.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "kx/kxchoryids.h"
#include "kx/kxids.h"
#include "kxkeyfr2int.h"
#include "kxttagint.h"

namespace {
typedef int32_t (*DepsHook)(void* object, int64_t data);
typedef int32_t (*DepsRefHook)(void* object, int32_t keyTag, int32_t keyValue, int64_t data);

KxList* depsListOf(KxTTagData* d, uint32_t tag) {
    return reinterpret_cast<KxList*>(ttagReadInt(d, tag, 0));
}

template <class T, class F> void depsEach(KxList* list, F f) {
    if (!list) return;
    for (KxNode* n = list->head; n && n->succ;) {
        KxNode* next = n->succ;
        f(reinterpret_cast<T*>(n));
        n = next;
    }
}

KxList* depsNewList() {
    auto* list = static_cast<KxList*>(KxAllocMem(sizeof(KxList), 0));
    if (list) KxNewList(list);
    return list;
}

void depsUnref(void*& object) {
    if (!object) return;
    void* o = object;
    object = nullptr;
    KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
}

void* depsResolve(void* obj, void*& cached, int32_t keyTag, int32_t keyValue, bool* foundNow) {
    if (foundNow) *foundNow = false;
    if (cached) return cached;
    auto* found = reinterpret_cast<void*>(KxSendMsgA3(obj, KxTTM_FINDTAGCLOSE, keyTag, keyValue, nullptr));
    if (!found) return nullptr;
    KxSendMsgA3(found, KxRM_REF, 0, 0, nullptr);
    cached = found;
    if (foundNow) *foundNow = true;
    return found;
}

void* depsResolveInput(void* obj, KxTTagInput* in, bool* foundNow) {
    return depsResolve(obj, in->object, int32_t(KxTTA_UniqueId), in->inputId, foundNow);
}

// Deletes the choreographies of the input nodes that pick answers true for (asked once per node). The
// indices are gathered first, since deleting frees nodes, and deleted from the highest down, so that
// every index still names its own choreography when its turn comes.
template <class F> void depsDelChorsOf(void* obj, KxList* list, int64_t dropUnresolved, F pick) {
    int32_t count = 0;
    depsEach<KxTTagInput>(list, [&](KxTTagInput*) { count++; });
    if (!count) return;
    auto* chors = static_cast<int32_t*>(KxAllocMem(uint64_t(count) * sizeof(int32_t), 0));
    if (!chors) return;
    int32_t n = 0;
    depsEach<KxTTagInput>(list, [&](KxTTagInput* in) {
        if (pick(in) && n < count) chors[n++] = in->chor;
    });
    std::sort(chors, chors + n, [](int32_t a, int32_t b) { return a > b; });
    for (int32_t i = 0; i < n; i++)
        if (i == 0 || chors[i] != chors[i - 1]) KxSendMsgA3(obj, KxTTM_DELCHOR, dropUnresolved, 0, ttagWord(chors[i]));
    KxFreeMem(chors);
}

int32_t depsCurrentChor(KxTTagData* d) {
    int32_t current = -1;
    if (d->keyframer) KxGetAttrs(d->keyframer, KxCHRYA_Active, &current, KxTAG_END);
    return current;
}

void depsTellKeyframer(KxTTagData* d, KxTTagInput* in) {
    if (!d->keyframer) return;
    uint32_t kind = (in->flags & 1) ? KxKFRMA_InputMth : KxKFRMA_InputTag;
    KxSendMsg2(d->keyframer, KxKFRMM_SETINPUT, in->chor, kind, in->inputTag, KxKFRMA_InputIndex,
               in->inputIndex, KxKFRMA_InputSub, in->inputSub, KxKFRMA_InputBeginMth, in->beginMethod,
               KxKFRMA_InputEndMth, in->endMethod, KxKFRMA_InputObj, in->object, KxTAG_END);
}

// The input's current value as a double.
double depsInputValue(KxTTagInput* in) {
    // Room for the widest attribute: the type code comes from the file, the attribute from the input.
    double v[16] = {};
    if (in->inputIndex < 0)
        KxGetAttrs(in->object, uint32_t(in->inputTag), v, KxTAG_END);
    else
        KxGetIndexedAttr(in->object, uint32_t(in->inputTag), in->inputIndex, v);
    int32_t i32;
    memcpy(&i32, v, 4);
    switch (in->inputType) {
    case 1:
    case 17:
    case 21: return i32;
    case 2: return v[0];
    case 6:
    case 11:
        if (in->inputSub == -1) return (v[0] + v[1] + v[2] + v[3]) * 0.25;
        if (in->inputSub >= 0 && in->inputSub <= 2) return v[in->inputSub];
        return v[3];
    case 8:
    case 10:
        if (in->inputSub == -1) return (v[0] + v[1] + v[2]) / 3.0;
        if (in->inputSub == 0) return v[0];
        if (in->inputSub == 1) return v[1];
        return v[2];
    default: return 0.0;
    }
}

void depsPassTime(KxTTagData* d, KxTTagInput* in) {
    if (!d->keyframer || !in->object) return;
    double value = (in->inputTag == 0 || (in->flags & 1)) ? d->time : depsInputValue(in);
    KxSendMsgA3(d->keyframer, KxKFRMM_NEWCHOREOGRAPHYTIME, in->chor, 0, &value);
}

void depsFreeInputNode(KxTTagData* d, KxTTagInput* in) {
    if (d->keyframer) KxSendMsgA3(d->keyframer, KxKFRMM_SETINPUTOBJ, in->chor, 0, nullptr);
    depsUnref(in->object);
    KxRemove(in);
    KxFreeMem(in);
}

void depsSetInputsNull(void* obj, KxTTagData* d, bool quiet) {
    if (quiet)
        KxSendMsgA3(obj, KxTTM_SETTAGVALUE, KxTTA_KeyframeInputs, 0, nullptr);
    else
        KxSetAttrs(obj, KxTTA_KeyframeInputs, nullptr, KxTAG_END);
    d->flags &= ~TTF_INPUTS;
}
} // namespace

// Brings the keyframer's by-value (0x100) and per-point (0x8) marks in line with the descriptors.
static void depsRefreshRecordFlags(void* obj, KxTTagData* d) {
    if (!d->keyframer) return;
    KxList* records = nullptr;
    KxGetAttrs(d->keyframer, KxKFRMA_AnimatedAttrs, &records, KxTAG_END);
    depsEach<KxKeyframeTagRecord>(records, [&](KxKeyframeTagRecord* r) {
        KxTagDescr descr = {};
        if (!KxSendMsgA3(obj, KxRM_FINDTAGDESCR, r->tag, 0, &descr)) return;
        bool byPointer = !(descr.flags & 0x800) && ((r->tagFlags & 0x20) || r->numVals > 1);
        if (!byPointer) r->tagFlags |= 0x100;
        r->tagFlags = uint16_t((r->tagFlags & ~0x8) | ((descr.flags & 0x200) ? 0x8 : 0));
    });
}

// ---- lists' life ----

void ttagFreeDependents(void* obj, KxTTagData* d, bool setAttr) {
    KxList* list = depsListOf(d, KxTTA_Dependents);
    if (!list) return;
    while (auto* n = static_cast<KxTTagDependent*>(KxRemHead(list))) {
        depsUnref(n->object);
        KxFreeMem(n);
    }
    KxFreeMem(list);
    if (setAttr)
        KxSetAttrs(obj, KxTTA_Dependents, nullptr, KxTAG_END);
    else if (uint8_t* e = ttagFind(d, KxTTA_Dependents))
        memset(e + 8, 0, 8);
    d->flags &= ~TTF_DEPENDENTS;
}

void ttagFreeInputs(void* obj, KxTTagData* d, bool quietSet) {
    KxList* list = depsListOf(d, KxTTA_KeyframeInputs);
    if (!list) return;
    depsEach<KxTTagInput>(list, [&](KxTTagInput* in) { depsFreeInputNode(d, in); });
    KxFreeMem(list);
    if (uint8_t* e = ttagFind(d, KxTTA_KeyframeInputs)) memset(e + 8, 0, 8);
    depsSetInputsNull(obj, d, quietSet);
}

bool ttagCopyLists(void* target, KxTTagData* td, void* source, KxTTagData* sd) {
    (void)source;
    bool ok = true;
    KxList* deps = (sd->flags & TTF_DEPENDENTS) ? depsListOf(sd, KxTTA_Dependents) : nullptr;
    if (deps) {
        KxSetAttrs(target, KxTTA_Dependents, nullptr, KxTAG_END);
        KxList* copy = depsNewList();
        if (copy) {
            KxSetAttrs(target, KxTTA_Dependents, copy, KxTAG_END);
            depsEach<KxTTagDependent>(deps, [&](KxTTagDependent* n) {
                auto* c = static_cast<KxTTagDependent*>(KxAllocMem(sizeof(KxTTagDependent), KxMEMF_CLEAR));
                if (!c) {
                    ok = false;
                    return;
                }
                c->keyTag = n->keyTag;
                c->keyValue = n->keyValue;
                c->object = n->object;
                if (c->object) KxSendMsgA3(c->object, KxRM_REF, 0, 0, nullptr);
                KxAddTail(copy, c);
            });
        } else {
            ok = false;
        }
    }
    KxList* inputs = depsListOf(sd, KxTTA_KeyframeInputs);
    if (inputs) {
        KxList* copy = depsNewList();
        if (copy) {
            KxSendMsgA3(target, KxTTM_SETTAGVALUE, KxTTA_KeyframeInputs, 0, copy);
            td->flags |= sd->flags & TTF_INPUTS;
            depsEach<KxTTagInput>(inputs, [&](KxTTagInput* n) {
                auto* c = static_cast<KxTTagInput*>(KxAllocMem(sizeof(KxTTagInput), KxMEMF_CLEAR));
                if (!c) {
                    ok = false;
                    return;
                }
                *c = *n;
                c->node.succ = c->node.pred = nullptr;
                c->node.name = nullptr;
                if (c->object) KxSendMsgA3(c->object, KxRM_REF, 0, 0, nullptr);
                KxAddTail(copy, c);
            });
        } else {
            ok = false;
        }
    }
    return ok;
}

int32_t ttagRemoveDuplicateDependents(KxList* list) {
    int32_t removed = 0;
    depsEach<KxTTagDependent>(list, [&](KxTTagDependent* n) {
        for (KxNode* m = n->node.succ; m && m->succ; m = m->succ) {
            auto* later = reinterpret_cast<KxTTagDependent*>(m);
            if (later->keyTag == n->keyTag && later->keyValue == n->keyValue) {
                KxRemove(n);
                depsUnref(n->object);
                KxFreeMem(n);
                removed++;
                return;
            }
        }
    });
    return removed;
}

// ---- dependents ----

int64_t ttagAddDependentTagged(void* obj, KxTTagData* d, int64_t keyTag, int64_t keyValue) {
    KxList* list = depsListOf(d, KxTTA_Dependents);
    if (!list) {
        list = depsNewList();
        if (!list) return ttagPtr(obj);
        KxSetAttrs(obj, KxTTA_Dependents, list, KxTAG_END);
    }
    bool present = false;
    depsEach<KxTTagDependent>(list, [&](KxTTagDependent* n) {
        if (n->keyTag == int32_t(keyTag) && n->keyValue == int32_t(keyValue)) present = true;
    });
    if (present) return ttagPtr(obj);
    auto* n = static_cast<KxTTagDependent*>(KxAllocMem(sizeof(KxTTagDependent), KxMEMF_CLEAR));
    if (!n) return ttagPtr(obj);
    n->keyTag = int32_t(keyTag);
    n->keyValue = int32_t(keyValue);
    KxAddTail(list, n);
    return ttagPtr(obj);
}

int64_t ttagRemoveDependentTagged(void* obj, KxTTagData* d, int64_t keyTag, int64_t keyValue) {
    (void)obj;
    if (!(d->flags & TTF_DEPENDENTS)) return 1;
    depsEach<KxTTagDependent>(depsListOf(d, KxTTA_Dependents), [&](KxTTagDependent* n) {
        if (n->keyTag != int32_t(keyTag) || (keyValue && n->keyValue != int32_t(keyValue))) return;
        KxRemove(n);
        depsUnref(n->object);
        KxFreeMem(n);
    });
    return 1;
}

int64_t ttagChangeDependentTagged(KxTTagData* d, int64_t keyTag, int64_t oldValue, int64_t newValue) {
    if (d->flags & TTF_DEPENDENTS)
        depsEach<KxTTagDependent>(depsListOf(d, KxTTA_Dependents), [&](KxTTagDependent* n) {
            if (n->keyTag != int32_t(keyTag) || n->keyValue != int32_t(oldValue)) return;
            n->keyValue = int32_t(newValue);
            depsUnref(n->object);
        });
    if ((d->flags & TTF_INPUTS) && uint32_t(keyTag) == KxTTA_UniqueId)
        depsEach<KxTTagInput>(depsListOf(d, KxTTA_KeyframeInputs), [&](KxTTagInput* in) {
            if (in->inputId != int32_t(oldValue)) return;
            in->inputId = int32_t(newValue);
            depsUnref(in->object);
        });
    return 0;
}

int64_t ttagEnumDependents(void* obj, KxTTagData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<DepsHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    if (!hook) return 1;
    int32_t answer = 1;
    if (d->flags & TTF_DEPENDENTS)
        depsEach<KxTTagDependent>(depsListOf(d, KxTTA_Dependents), [&](KxTTagDependent* n) {
            if (answer < 1) return;
            if (void* o = depsResolve(obj, n->object, n->keyTag, n->keyValue, nullptr))
                answer = hook(o, data);
        });
    if (answer >= 1 && (d->flags & TTF_INPUTS))
        depsEach<KxTTagInput>(depsListOf(d, KxTTA_KeyframeInputs), [&](KxTTagInput* in) {
            if (answer < 1) return;
            bool now = false;
            void* o = depsResolveInput(obj, in, &now);
            if (now) depsTellKeyframer(d, in);
            if (o) answer = hook(o, data);
        });
    return answer;
}

int64_t ttagEnumDependentReferences(void* obj, KxTTagData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<DepsRefHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    if (!hook) return 1;
    int32_t answer = 1;
    depsEach<KxTTagDependent>(depsListOf(d, KxTTA_Dependents), [&](KxTTagDependent* n) {
        if (answer > 0) answer = hook(obj, n->keyTag, n->keyValue, data);
    });
    depsEach<KxTTagInput>(depsListOf(d, KxTTA_KeyframeInputs), [&](KxTTagInput* in) {
        if (answer > 0) answer = hook(obj, int32_t(KxTTA_UniqueId), in->inputId, data);
    });
    return answer;
}

int64_t ttagRemoveAllTaggedDependents(void* obj, KxTTagData* d) {
    ttagFreeDependents(obj, d, true);
    KxSetAttrs(obj, KxTTA_Dependents, nullptr, KxTAG_END);
    return ttagPtr(obj);
}

int64_t ttagSendTaggedUpdates(void* obj, KxTTagData* d, KxMsgArgs args) {
    if (!(d->flags & TTF_DEPENDENTS)) return ttagPtr(obj);
    depsEach<KxTTagDependent>(depsListOf(d, KxTTA_Dependents), [&](KxTTagDependent* n) {
        void* o = depsResolve(obj, n->object, n->keyTag, n->keyValue, nullptr);
        if (!o) return;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            KxSendMsgA3(obj, KxTTM_CALLUPDATE, ttagPtr(o), n->keyTag, ttagWord(item->tag));
    });
    return ttagPtr(obj);
}

// ---- key-frame inputs ----

int64_t ttagAllocUniqueId(void* obj, KxTTagData* d) {
    auto id = int32_t(ttagReadInt(d, KxTTA_UniqueId, 0));
    if (id != 0) return uint32_t(id);
    id = int32_t(KxUniqueId());
    KxSetAttrs(obj, KxTTA_UniqueId, id, KxTAG_END);
    return uint32_t(id);
}

int64_t ttagSetKeyframeInput(void* obj, KxTTagData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* input = reinterpret_cast<void*>(KxTagVal(tags, KxTTA_KiObj, 0));
    auto tag = int32_t(KxTagVal(tags, KxTTA_KiTag, 0));
    auto method = int32_t(KxTagVal(tags, KxTTA_KiMth, 0));
    int32_t inputId = 0;
    if (input) {
        inputId = int32_t(KxSendMsgA3(input, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr));
        int64_t own = ttagAllocUniqueId(obj, d);
        KxSendMsgA3(input, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, ttagWord(own));
    }
    if (!d->keyframer) return ttagPtr(obj);
    KxList* list = depsListOf(d, KxTTA_KeyframeInputs);
    if (!list) {
        list = depsNewList();
        if (!list) return ttagPtr(obj);
        KxSetAttrs(obj, KxTTA_KeyframeInputs, list, KxTAG_END);
    }
    auto chor = int32_t(KxTagVal(tags, KxTTA_ChorIndex, -1));
    if (chor == -1) chor = depsCurrentChor(d);
    KxTTagInput* in = nullptr;
    depsEach<KxTTagInput>(list, [&](KxTTagInput* n) {
        if (!in && n->chor == chor) in = n;
    });
    if (!in) {
        in = static_cast<KxTTagInput*>(KxAllocMem(sizeof(KxTTagInput), KxMEMF_CLEAR));
        if (!in) return ttagPtr(obj);
        KxAddTail(list, in);
    }
    if (input) in->inputId = inputId;
    if (method) {
        in->flags |= 1;
        in->inputTag = method;
    } else {
        in->flags &= ~1;
        in->inputTag = tag;
    }
    in->inputType = int32_t(KxTagVal(tags, KxTTA_KiType, -1));
    in->inputIndex = int32_t(KxTagVal(tags, KxTTA_KiIndex, -1));
    in->inputSub = int32_t(KxTagVal(tags, KxTTA_KiSub, 0));
    in->chor = chor;
    in->beginMethod = int32_t(KxTagVal(tags, KxTTA_KiBeginMth, 0));
    in->endMethod = int32_t(KxTagVal(tags, KxTTA_KiEndMth, 0));
    if (input != in->object) {
        depsUnref(in->object);
        if (input) KxSendMsgA3(input, KxRM_REF, 0, 0, nullptr);
        in->object = input;
    }
    depsTellKeyframer(d, in);
    if (!method) KxSendMsgA3(d->keyframer, KxKFRMM_SETTIMEOVERRIDE, 0, 0, ttagWord(chor));
    if (in->inputId && in->inputTag && !method && depsResolveInput(obj, in, nullptr)) {
        double value = depsInputValue(in);
        double begin = 0.0, end = 1.0;
        KxSendMsgA3(d->keyframer, KxCHRYM_GETBEGINEND, chor, ttagPtr(&begin), &end);
        KxSendMsgA3(d->keyframer, KxKFRMM_NEWCHOREOGRAPHYTIME, chor, 0, &value);
        bool widened = false;
        if (value < begin) begin = value, widened = true;
        if (value > end) end = value, widened = true;
        if (widened) KxSendMsgA3(d->keyframer, KxCHRYM_SETBEGINEND, chor, ttagPtr(&begin), &end);
    }
    d->flags |= TTF_INPUTS;
    return ttagPtr(obj);
}

int64_t ttagGetKeyframeInput(void* obj, KxTTagData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto out = [&](uint32_t tag) { return tags ? KxTagFind(tag, tags) : nullptr; };
    if (KxTagItem* i = out(KxTTA_KiObj)) *reinterpret_cast<void**>(i->value) = nullptr;
    for (uint32_t t : {KxTTA_KiTag, KxTTA_KiMth, KxTTA_KiType, KxTTA_KiSub})
        if (KxTagItem* i = out(t)) *reinterpret_cast<int32_t*>(i->value) = 0;
    if (KxTagItem* i = out(KxTTA_KiIndex)) *reinterpret_cast<int32_t*>(i->value) = -1;
    if (!d->keyframer || !(d->flags & TTF_INPUTS)) return 0;
    auto chor = int32_t(tags ? KxTagVal(tags, KxTTA_ChorIndex, -1) : -1);
    if (chor == -1) chor = depsCurrentChor(d);
    KxTTagInput* in = nullptr;
    depsEach<KxTTagInput>(depsListOf(d, KxTTA_KeyframeInputs), [&](KxTTagInput* n) {
        if (!in && n->chor == chor) in = n;
    });
    if (!in) return 0;
    if (KxTagItem* i = out(KxTTA_KiObj)) {
        bool now = false;
        *reinterpret_cast<void**>(i->value) = depsResolveInput(obj, in, &now);
        if (now) depsTellKeyframer(d, in);
    }
    if (KxTagItem* i = out((in->flags & 1) ? KxTTA_KiMth : KxTTA_KiTag))
        *reinterpret_cast<int32_t*>(i->value) = in->inputTag;
    if (KxTagItem* i = out(KxTTA_KiType)) *reinterpret_cast<int32_t*>(i->value) = in->inputType;
    if (KxTagItem* i = out(KxTTA_KiSub)) *reinterpret_cast<int32_t*>(i->value) = in->inputSub;
    if (KxTagItem* i = out(KxTTA_KiIndex)) *reinterpret_cast<int32_t*>(i->value) = in->inputIndex;
    return ttagPtr(obj);
}

int64_t ttagRemoveKeyframeInput(void* obj, KxTTagData* d, int64_t chorWord) {
    KxList* list = depsListOf(d, KxTTA_KeyframeInputs);
    if (d->keyframer && list) {
        auto chor = int32_t(chorWord);
        if (chor == -1) chor = depsCurrentChor(d);
        KxTTagInput* in = nullptr;
        depsEach<KxTTagInput>(list, [&](KxTTagInput* n) {
            if (!in && n->chor == chor) in = n;
        });
        if (in) {
            if (void* o = depsResolveInput(obj, in, nullptr))
                KxSendMsgA3(o, KxTTM_REMOVEDEPENDENTTAGGED, KxTTA_UniqueId, 0,
                            ttagWord(ttagAllocUniqueId(obj, d)));
            depsUnref(in->object);
            KxSendMsgA3(d->keyframer, KxKFRMM_UNSETTIMEOVERRIDE, 0, 0, ttagWord(chor));
            KxSendMsg2(d->keyframer, KxKFRMM_SETINPUT, chor, KxKFRMA_InputObj, nullptr, KxKFRMA_InputTag, 0,
                       KxKFRMA_InputIndex, 0, KxKFRMA_InputSub, 0, KxTAG_END);
            double begin = 0.0, end = 1.0;
            KxSendMsgA3(d->keyframer, KxCHRYM_SETBEGINEND, chor, ttagPtr(&begin), &end);
            KxRemove(in);
            KxFreeMem(in);
        }
    }
    if (!list || !d->keyframer || !list->head->succ) d->flags &= ~TTF_INPUTS;
    return ttagPtr(obj);
}

// Removes this object's own dependent entry from the input object, not every object's.
int64_t ttagResetKeyframeInput(void* obj, KxTTagData* d, int64_t inputId, int64_t chor) {
    KxList* list = depsListOf(d, KxTTA_KeyframeInputs);
    if (!list) return 0;
    if (!d->keyframer) return ttagPtr(obj);
    KxTTagInput* in = nullptr;
    depsEach<KxTTagInput>(list, [&](KxTTagInput* n) {
        if (!in && n->inputId == int32_t(inputId) && n->chor == int32_t(chor)) in = n;
    });
    if (!in) return ttagPtr(obj);
    if (void* o = depsResolveInput(obj, in, nullptr)) {
        int64_t own = ttagAllocUniqueId(obj, d);
        KxSendMsgA3(o, KxTTM_REMOVEDEPENDENTTAGGED, KxTTA_UniqueId, int32_t(inputId), ttagWord(own));
        depsUnref(in->object);
    }
    KxSendMsgA3(d->keyframer, KxKFRMM_SETINPUTOBJ, in->chor, 0, nullptr);
    KxRemove(in);
    KxFreeMem(in);
    return 1;
}

int64_t ttagGetChorInput(void* obj, KxTTagData* d, int64_t chorWord) {
    if (!d->keyframer || !(d->flags & TTF_INPUTS)) return 0;
    auto chor = int32_t(chorWord);
    if (chor == -1) chor = depsCurrentChor(d);
    void* found = nullptr;
    depsEach<KxTTagInput>(depsListOf(d, KxTTA_KeyframeInputs), [&](KxTTagInput* n) {
        if (!found && n->chor == chor) found = depsResolveInput(obj, n, nullptr);
    });
    return ttagPtr(found);
}

int64_t ttagDelChorByInput(void* obj, KxTTagData* d, KxMsgArgs args) {
    KxList* list = depsListOf(d, KxTTA_KeyframeInputs);
    if (!list) return 0;
    if (!d->keyframer || !args) return ttagPtr(obj);
    auto id = int32_t(KxSendMsgA3(args, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr));
    depsDelChorsOf(obj, list, 0, [&](KxTTagInput* in) { return in->inputId == id; });
    return ttagPtr(obj);
}

int64_t ttagResolveRefs(void* obj, KxTTagData* d, int64_t force) {
    if (!(d->flags & TTF_INPUTS)) return 0;
    KxList* list = depsListOf(d, KxTTA_KeyframeInputs);
    depsEach<KxTTagInput>(list, [&](KxTTagInput* in) {
        if (in->object && !force) return;
        depsUnref(in->object);
        if (depsResolveInput(obj, in, nullptr)) {
            depsTellKeyframer(d, in);
            return;
        }
        bool drop = !d->keyframer ||
                    !KxSendMsgA3(d->keyframer, KxCHRYM_GETCHORNAME, 0, 0, ttagWord(in->chor)) ||
                    !KxSendMsgA3(d->keyframer, KxKFRMM_HASINPUT, 0, 0, ttagWord(in->chor));
        if (drop) depsFreeInputNode(d, in);
    });
    depsEach<KxTTagInput>(list, [&](KxTTagInput* in) { depsPassTime(d, in); });
    return 0;
}

void ttagRefreshInputs(void* obj, KxTTagData* d) {
    depsEach<KxTTagInput>(depsListOf(d, KxTTA_KeyframeInputs), [&](KxTTagInput* in) {
        depsResolveInput(obj, in, nullptr);
        depsTellKeyframer(d, in);
        depsPassTime(d, in);
    });
}

void ttagRebuildInputs(void* obj, KxTTagData* d) {
    if (d->flags & TTF_INPUTS)
        depsEach<KxTTagInput>(depsListOf(d, KxTTA_KeyframeInputs), [&](KxTTagInput* in) {
            depsResolveInput(obj, in, nullptr);
            depsPassTime(d, in);
        });
    d->flags &= ~TTF_INPUTSCHANGED;
}

// ---- dropping references ----

int64_t ttagRemoveReferences(void* obj, KxTTagData* d, int64_t remove, int64_t quiet, void* target) {
    KxList* deps = (d->flags & TTF_DEPENDENTS) ? depsListOf(d, KxTTA_Dependents) : nullptr;
    if (deps) {
        if (target) {
            for (int32_t i = 0; i < kxTTagState.dependencyCount; i++) {
                uint32_t key = kxTTagState.dependencyTags[i];
                int32_t value = 0;
                if (!ttagReadKey(target, key, &value) || value == 0) continue;
                depsEach<KxTTagDependent>(deps, [&](KxTTagDependent* n) {
                    if (uint32_t(n->keyTag) != key || n->keyValue != int32_t(value)) return;
                    depsUnref(n->object);
                    if (remove) {
                        KxRemove(n);
                        KxFreeMem(n);
                    }
                });
            }
        } else {
            depsEach<KxTTagDependent>(deps, [&](KxTTagDependent* n) {
                if (n->object && !quiet) KxSendMsgA3(n->object, KxTTM_REMOVEREFERENCES, remove, 1, obj);
                depsUnref(n->object);
                if (remove) {
                    KxRemove(n);
                    KxFreeMem(n);
                }
            });
        }
    }
    KxList* inputs = (d->flags & TTF_INPUTS) ? depsListOf(d, KxTTA_KeyframeInputs) : nullptr;
    if (inputs) {
        int32_t targetId = 0;
        if (target) {
            ttagReadKey(target, KxTTA_UniqueId, &targetId);
        }
        int32_t chors[64];
        int32_t n = 0;
        depsEach<KxTTagInput>(inputs, [&](KxTTagInput* in) {
            if (target && in->inputId != targetId) return;
            if (!target && in->object && !quiet)
                KxSendMsgA3(in->object, KxTTM_REMOVEREFERENCES, remove, 1, obj);
            depsUnref(in->object);
            if (d->keyframer) KxSendMsgA3(d->keyframer, KxKFRMM_SETINPUTOBJ, in->chor, 0, nullptr);
            if (remove && n < 64) chors[n++] = in->chor;
        });
        for (int32_t i = n - 1; i >= 0; i--)
            KxSendMsgA3(obj, KxTTM_DELCHOR, 0, 0, ttagWord(chors[i]));
    }
    return 1;
}

int64_t ttagRemoveUnresolved(void* obj, KxTTagData* d, int64_t keyTag) {
    int32_t count = 0;
    KxList* deps = (d->flags & TTF_DEPENDENTS) ? depsListOf(d, KxTTA_Dependents) : nullptr;
    if (deps) {
        ttagRemoveDuplicateDependents(deps);
        depsEach<KxTTagDependent>(deps, [&](KxTTagDependent* n) {
            if (n->object) return;
            if (depsResolve(obj, n->object, n->keyTag, n->keyValue, nullptr)) return;
            if (keyTag == 0 || n->keyTag == int32_t(keyTag)) {
                KxRemove(n);
                KxFreeMem(n);
                count++;
            }
        });
    }
    KxList* inputs = (d->flags & TTF_INPUTS) ? depsListOf(d, KxTTA_KeyframeInputs) : nullptr;
    if (inputs) {
        depsDelChorsOf(obj, inputs, 1, [&](KxTTagInput* in) {
            bool now = false;
            void* o = depsResolveInput(obj, in, &now);
            if (now) depsTellKeyframer(d, in);
            if (o) {
                KxSendMsgA3(o, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0,
                            ttagWord(ttagAllocUniqueId(obj, d)));
                return false;
            }
            count++;
            return true;
        });
    }
    depsRefreshRecordFlags(obj, d);
    return count;
}
