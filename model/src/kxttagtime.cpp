// kxttag time and owner: the evaluation cycle, scripts, timelines and the messages delegated to the owner.
#include <cstring>
#include <string>

#include "kx/kxchoryids.h"
#include "kx/kxids.h"
#include "kxttagint.h"

namespace {
constexpr uint32_t timeKeyframeChorKind = 2308; // the key-frame choreography kind

// A cached script interpreter of one language class.
struct TimeInterpreter {
    KxNode node;
    uint32_t clid;
    void* interpreter; // referenced
};

KxList* timeInterpreters() {
    KxList* list = &kxTTagState.interpreters;
    if (!list->head) KxNewList(list);
    return list;
}

void* timeOwner(void* obj) {
    void* owner = nullptr;
    KxGetAttrs(obj, KxTTA_Owner, &owner, KxTAG_END);
    return owner;
}

int32_t timeChorIndex(KxTTagData* d, KxTagItem* tags) {
    int32_t index = -1;
    if (d->keyframer) KxGetAttrs(d->keyframer, KxCHRYA_Active, &index, KxTAG_END);
    if (KxTagItem* item = tags ? KxTagFind(KxTTA_ChorIndex, tags) : nullptr) index = int32_t(item->value);
    return index;
}

bool timeOverridden(KxTTagData* d, int32_t index) {
    return d->keyframer && KxSendMsgA3(d->keyframer, KxKFRMM_TIMEOVERRIDE, 0, 0, ttagWord(index)) != 0;
}

void timeChanged(void* obj, uint32_t tag) {
    KxTagItem list[] = {{tag, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

bool timeHasInputOrOtherKind(void* obj, KxTTagData* d, int32_t index) {
    if (KxSendMsgA3(obj, KxTTM_GETCHORINPUT, 0, 0, ttagWord(index))) return true;
    return KxSendMsgA3(d->keyframer, KxCHRYM_GETCLID, 0, 0, ttagWord(index)) != int64_t(timeKeyframeChorKind);
}

double* timeTagAddress(KxTagItem* tags, uint32_t tag) {
    KxTagItem* item = tags ? KxTagFind(tag, tags) : nullptr;
    return item ? reinterpret_cast<double*>(item->value) : nullptr;
}
} // namespace

// ---- owner delegation ----

int64_t ttagDelegate(void* obj, uint32_t methodTag, int64_t p1, int64_t p2, KxMsgArgs args, bool* sent) {
    void* owner = timeOwner(obj);
    int32_t method = 0;
    KxGetAttrs(obj, methodTag, &method, KxTAG_END);
    *sent = owner && method;
    if (!*sent) return 0;
    return KxSendMsgA3(owner, uint32_t(method), p1, p2, args);
}

int64_t ttagDoAtOnce(void* obj, uint32_t methodTag, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool sent = false;
    int64_t answer = ttagDelegate(obj, methodTag, p1, p2, args, &sent);
    if (sent) return answer;
    bool work = methodTag == KxTTA_DoMsgAWhenIdleMth || methodTag == KxTTA_DoAsyncMth ||
                methodTag == KxTTA_DoAsyncSharedMth || methodTag == KxTTA_DoAsyncExclusiveMth;
    if (work && p1 && p2) KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), 0, 0, args);
    return 0;
}

int64_t ttagToTime(void* obj, KxMsgArgs args, bool toAbs) {
    auto* t = static_cast<double*>(args);
    if (!t) return 0;
    double end = 0.0;
    if (!KxSendMsgA3(obj, KxTTM_GETENDTIME, 0, 0, &end)) return 0;
    if (toAbs) {
        *t *= end;
        return 1;
    }
    if (end == 0.0) return 0;
    *t /= end;
    return 1;
}

bool ttagReadKey(void* obj, uint32_t tag, int32_t* key) {
    int64_t room[16] = {};
    if (KxGetAttrs(obj, tag, room, KxTAG_END) != 0) return false;
    *key = int32_t(room[0]);
    return true;
}

int64_t ttagFindTagClose(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t value = 0;
    if (obj != args && ttagReadKey(obj, uint32_t(p1), &value) && value == int32_t(p2)) return ttagPtr(obj);
    void* owner = timeOwner(obj);
    int32_t method = 0;
    KxGetAttrs(obj, KxTTA_FindTagCloseMth, &method, KxTAG_END);
    if (!owner || owner == args || !method) return 0;
    return KxSendMsgA3(owner, uint32_t(method), p1, p2, obj);
}

int64_t ttagChorChanged(void* obj, KxMsgArgs args) {
    void* owner = timeOwner(obj);
    if (!owner) return 0;
    KxTagItem list[] = {{uint32_t(reinterpret_cast<uintptr_t>(args)), 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(owner, KxMM_CHANGED, 0, 0, list);
    return ttagPtr(owner);
}

int64_t ttagRegisterDependencyTag(KxMsgArgs args) {
    KxTTagClassState& s = kxTTagState;
    if (s.dependencyCount >= kxTTagMaxDependencyTags) KX_FAIL("kxttag", 4110, 0, "too many dependency tags");
    s.dependencyTags[s.dependencyCount++] = uint32_t(reinterpret_cast<uintptr_t>(args));
    s.dependencyTags[s.dependencyCount] = 0;
    return 1;
}

// ---- the evaluation cycle ----

int64_t ttagTime(void* obj, KxTTagData* d, KxMsgArgs args) {
    if (args) memcpy(&d->time, args, 8);
    int64_t moved = d->keyframer ? KxSendMsgA3(d->keyframer, KxKFRMM_NEWTIME, 0, 0, &d->time) : 0;
    if (moved && (d->flags & TTF_INPUTS)) d->flags |= TTF_INPUTSCHANGED;
    if (!moved && !(d->flags & TTF_SCRIPT)) return 0;
    KxSendMsgA3(obj, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    return 1;
}

int64_t ttagUpdate(void* obj, KxTTagData* d) {
    if (d->keyframer && !(d->flags & TTF_RECONSTRUCTQUEUED)) {
        if (d->flags & TTF_INPUTS) d->flags |= TTF_INPUTSCHANGED;
        KxSendMsgA3(obj, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    }
    return 1;
}

void ttagChangedHook(void* obj, KxTTagData* d, KxMsgArgs args) {
    if (!(d->flags & TTF_ENABLED)) return;
    if (d->flags & TTF_INPUTS) d->flags |= TTF_INPUTSCHANGED;
    KxSendMsgA3(obj, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    if (d->flags & TTF_DEPENDENTS) ttagSendTaggedUpdates(obj, d, args);
}

int64_t ttagReconstruct(void* obj, KxTTagData* d, int64_t force) {
    if (!d->keyframer && !(d->flags & TTF_SCRIPT) && !force) return 0;
    if (!(d->flags & TTF_ENABLED) || (d->flags & TTF_RECONSTRUCTQUEUED)) return 0;
    if (KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, ttagPtr(obj), KxTTM_RECONSTRUCTOPTIMIZED, nullptr))
        d->flags |= TTF_RECONSTRUCTQUEUED;
    return 1;
}

int64_t ttagReconstructOptimized(void* obj, KxTTagData* d, int64_t force) {
    if (!force && !(d->flags & TTF_RECONSTRUCTQUEUED)) return 1;
    if (!force && !(d->flags & TTF_ENABLED)) {
        d->flags &= ~TTF_RECONSTRUCTQUEUED;
        return 1;
    }
    d->flags |= TTF_EXECUTING;
    KxSendMsgA3(obj, KxTTM_EXECUTE, 0, 0, nullptr);
    d->flags &= ~(TTF_EXECUTING | TTF_RECONSTRUCTQUEUED);
    return 1;
}

int64_t ttagExecute(void* obj, KxTTagData* d) {
    if (d->keyframer) {
        if (d->flags & TTF_INPUTSCHANGED) ttagRebuildInputs(obj, d);
        if (d->keyframer) KxSendMsgA3(d->keyframer, KxKFRMM_RECALCTAG, 0, -1, nullptr);
    }
    KxSendMsgA3(obj, KxTTM_PROCESSSCRIPT, 0, 0, nullptr);
    return 1;
}

// ---- scripts ----

int64_t ttagProcessScript(void* obj, KxTTagData* d) {
    if (!(d->flags & TTF_SCRIPT) || (d->flags & TTF_SCRIPTRUNNING)) return 1;
    d->flags |= TTF_SCRIPTRUNNING;
    int32_t clid = 0;
    const char* text = nullptr;
    KxGetAttrs(obj, KxTTA_ScriptClid, &clid, KxTTA_Script, &text, KxTAG_END);
    // Copied: the script may change the object's tags, which can move the stored text.
    std::string script = text ? text : "";
    if (clid != 0 && !script.empty()) {
        KxList* cache = timeInterpreters();
        void* interp = nullptr;
        for (KxNode* n = cache->head; n->succ; n = n->succ)
            if (reinterpret_cast<TimeInterpreter*>(n)->clid == uint32_t(clid)) {
                interp = reinterpret_cast<TimeInterpreter*>(n)->interpreter;
                break;
            }
        if (!interp && KxClassFind(uint32_t(clid))) {
            KxClass* self = kxTTagState.cl;
            interp =
                KxObjectCreate(uint32_t(clid), KxPLA_OutputObj, self, KxPLA_OutputMth, KxTTM_SCRIPTOUTPUT,
                               KxPLA_ErrorObj, self, KxPLA_ErrorMth, KxTTM_SCRIPTERROR, KxTAG_END);
            auto* node =
                interp ? static_cast<TimeInterpreter*>(KxAllocMem(sizeof(TimeInterpreter), KxMEMF_CLEAR))
                       : nullptr;
            if (node) {
                KxSendMsgA3(interp, KxRM_REF, 0, 0, nullptr);
                node->clid = uint32_t(clid);
                node->interpreter = interp;
                KxAddHead(cache, node);
            } else if (interp) {
                KxObjectDelete(interp);
                interp = nullptr;
            }
        }
        if (interp) {
            KxSetAttrs(interp, KxPLA_Model, obj, KxTAG_END);
            KxSendMsgA3(interp, KxPLM_DEFINEVAR, 22, 0, const_cast<char*>("Self"));
            KxSendMsgA3(interp, KxPLM_SETVAR, 22, ttagPtr("Self"), obj);
            KxSendMsgA3(interp, KxPLM_DEFINEVAR, 2, 0, const_cast<char*>("Time"));
            KxSendMsgA3(interp, KxPLM_SETVAR, 2, ttagPtr("Time"), &d->time);
            KxSendMsgA3(interp, KxPLM_INTERP, 0, 0, const_cast<char*>(script.c_str()));
            KxSetAttrs(interp, KxPLA_Model, nullptr, KxTAG_END);
        }
    }
    d->flags &= ~TTF_SCRIPTRUNNING;
    return 1;
}

void ttagFreeInterpreters() {
    KxList* cache = timeInterpreters();
    while (auto* node = static_cast<TimeInterpreter*>(KxRemHead(cache))) {
        KxSendMsgA3(node->interpreter, KxRM_UNREF, 0, 0, nullptr);
        KxFreeMem(node);
    }
}

// ---- timelines ----

int64_t ttagGetTimeline(void* obj, KxTTagData* d, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t i = timeChorIndex(d, tags);
    double* begin = timeTagAddress(tags, KxTTA_TimeBegin);
    double* end = timeTagAddress(tags, KxTTA_TimeEnd);
    double* phase = timeTagAddress(tags, KxTTA_TimePhase);
    double* frequency = timeTagAddress(tags, KxTTA_TimeFrequency);
    if (begin || end) KxSendMsgA3(d->keyframer, KxCHRYM_GETBEGINEND, i, ttagPtr(begin), end);
    if (phase) KxSendMsgA3(d->keyframer, KxCHRYM_GETPHASE, i, 0, phase);
    if (frequency) KxSendMsgA3(d->keyframer, KxCHRYM_GETFREQUENCY, i, 0, frequency);
    if ((begin || end) && !timeOverridden(d, i)) {
        if (begin) KxSendMsgA3(obj, KxTTM_TOABSTIME, 0, 0, begin);
        if (end) KxSendMsgA3(obj, KxTTM_TOABSTIME, 0, 0, end);
    }
    return 1;
}

int64_t ttagSetTimeline(void* obj, KxTTagData* d, int64_t rescale, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t i = timeChorIndex(d, tags);
    double* begin = timeTagAddress(tags, KxTTA_TimeBegin);
    double* end = timeTagAddress(tags, KxTTA_TimeEnd);
    double* phase = timeTagAddress(tags, KxTTA_TimePhase);
    double* frequency = timeTagAddress(tags, KxTTA_TimeFrequency);
    if (!timeOverridden(d, i)) {
        if (begin) KxSendMsgA3(obj, KxTTM_TOOBJTIME, 0, 0, begin);
        if (end) KxSendMsgA3(obj, KxTTM_TOOBJTIME, 0, 0, end);
    }
    if (begin || end) {
        double b0 = 0.0, e0 = 0.0, dd = 0.0;
        if (rescale) {
            KxSendMsgA3(d->keyframer, KxCHRYM_GETBEGINEND, i, ttagPtr(&b0), &e0);
            dd = e0 - b0;
        }
        KxSendMsgA3(d->keyframer, KxCHRYM_SETBEGINEND, i, ttagPtr(begin), end);
        if (rescale && dd > 1e-7) {
            double h = (end ? *end : e0) - (begin ? *begin : b0);
            if (h != 0.0) {
                double anchor = begin ? 1.0 : 0.0;
                double scale = dd / h;
                KxSendMsgA3(d->keyframer, KxKFRMM_SCALECURVESX, i, ttagPtr(&anchor), &scale);
            }
        }
    }
    if (phase) KxSendMsgA3(d->keyframer, KxCHRYM_SETPHASE, i, 0, phase);
    if (frequency) KxSendMsgA3(d->keyframer, KxCHRYM_SETFREQUENCY, i, 0, frequency);
    KxSendMsgA3(d->keyframer, KxKFRMM_NEWTIME, 0, 0, &d->time);
    timeChanged(obj, KxTTM_SETTIMELINE);
    return 1;
}

int64_t ttagTransformTimelines(void* obj, KxTTagData* d, int64_t offset, int64_t flags, KxMsgArgs scale) {
    if (flags & 0x2) {
        if (!(d->flags & TTF_TIMELINEARMED)) return 0;
        d->flags &= ~TTF_TIMELINEARMED;
    }
    if (d->keyframer) {
        KxSendMsgA3(d->keyframer, KxCHRYM_TRANSFORMTIMELINE, 0, offset, scale);
        KxSendMsgA3(d->keyframer, KxKFRMM_NEWTIME, 0, 0, &d->time);
        timeChanged(obj, KxTTM_TRANSFORMTIMELINES);
    }
    return 1;
}

int64_t ttagSplitTimeline(void* obj, KxTTagData* d, int64_t index, KxMsgArgs args) {
    if (!d->keyframer || !args) return 0;
    auto i = int32_t(index);
    if (i < 0) KxGetAttrs(d->keyframer, KxCHRYA_Active, &i, KxTAG_END);
    if (timeHasInputOrOtherKind(obj, d, i)) return 0;
    double t = *static_cast<double*>(args);
    double local = t;
    KxSendMsgA3(obj, KxTTM_TOOBJTIME, 0, 0, &local);
    double b = 0.0, e = 0.0;
    KxSendMsg(obj, KxTTM_GETTIMELINE, KxTTA_ChorIndex, i, KxTTA_TimeBegin, &b, KxTTA_TimeEnd, &e, KxTAG_END);
    if (!(b < t && t < e)) return 1;
    int32_t current = -1;
    KxGetAttrs(obj, KxTTA_CurrentChor, &current, KxTAG_END);
    KxSetAttrs(obj, KxTTA_CurrentChor, i, KxTAG_END);
    KxSendMsgA3(d->keyframer, KxKFRMM_NEWTIME, 0, 0, &local);
    KxSendMsgA3(obj, KxTTM_ADDKEYFRAME, 0, 0, ttagWord(-1));
    KxSendMsgA3(d->keyframer, KxKFRMM_NEWTIME, 0, 0, &d->time);
    KxSendMsgA3(d->keyframer, KxCHRYM_COPYCHOREOGRAPHY, i, 0, ttagWord(i + 1));
    KxSetAttrs(obj, KxTTA_CurrentChor, current + 1, KxTAG_END);
    KxSendMsgA3(d->keyframer, KxCHRYM_UNSELECTALL, 0, -1, ttagWord(i));
    KxSendMsgA3(d->keyframer, KxCHRYM_UNSELECTALL, 0, -1, ttagWord(i + 1));
    double after = local + 0.001, before = local - 0.001;
    KxTagItem first[] = {
        {KxCHRYA_Active, 0, i}, {KxKFRMA_Tag, 0, 0}, {KxKFRMA_Index, 0, -1}, {KxTAG_END, 0, 0}};
    KxTagItem second[] = {
        {KxCHRYA_Active, 0, i + 1}, {KxKFRMA_Tag, 0, 0}, {KxKFRMA_Index, 0, -1}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(d->keyframer, KxKFRMM_SELECTRANGE, ttagPtr(&after), 0, first);
    KxSendMsgA3(d->keyframer, KxKFRMM_SELECTRANGE, 0, ttagPtr(&before), second);
    KxSendMsgA3(d->keyframer, KxKFRMM_DELSELECTEDKNOTS, 0, -1, ttagWord(i));
    KxSendMsgA3(d->keyframer, KxKFRMM_DELSELECTEDKNOTS, 0, -1, ttagWord(i + 1));
    KxSendMsgA3(d->keyframer, KxKFRMM_SHIFTTOORIGINY, 0, -1, ttagWord(i + 1));
    double split = t;
    KxSendMsg2(obj, KxTTM_SETTIMELINE, 1, KxTTA_ChorIndex, i, KxTTA_TimeEnd, &split, KxTAG_END);
    split = t;
    KxSendMsg2(obj, KxTTM_SETTIMELINE, 1, KxTTA_ChorIndex, i + 1, KxTTA_TimeBegin, &split, KxTAG_END);
    return 1;
}

int64_t ttagMirrorTimeline(void* obj, KxTTagData* d, int64_t index) {
    if (!d->keyframer) return 0;
    auto i = int32_t(index);
    if (i < 0) KxGetAttrs(d->keyframer, KxCHRYA_Active, &i, KxTAG_END);
    if (timeHasInputOrOtherKind(obj, d, i)) return 0;
    KxSendMsgA3(d->keyframer, KxKFRMM_MIRROR, 0, -1, ttagWord(i));
    KxSendMsgA3(d->keyframer, KxKFRMM_SHIFTTOORIGINY, 0, -1, ttagWord(i));
    return 1;
}

// ---- recording switches ----

int64_t ttagRecord(void* obj, KxMsgArgs args) {
    if (args) {
        KxSendMsgA3(obj, KxTTM_BEGINANIM, 0, 0, nullptr);
        KxSetAttrs(obj, KxTTA_AnimRecord, 1, KxTTA_AnimIfTarget, 0, KxTAG_END);
    } else {
        KxSetAttrs(obj, KxTTA_AnimRecord, 0, KxTTA_AnimIfTarget, 1, KxTAG_END);
        KxSendMsgA3(obj, KxTTM_ENDANIM, 0, 0, nullptr);
    }
    return 1;
}

int64_t ttagKeyframe(void* obj, KxTTagData* d, int64_t onlyAnimated, KxMsgArgs args) {
    void* kf = ttagAllocKeyframer(obj, d);
    int64_t on = args ? 1 : 0;
    KxSetAttrs(obj, KxTTA_AnimRecord, on, KxTTA_AnimIfTarget, 1 - on, KxTTA_AnimIfAnimated,
               onlyAnimated ? 1 : 0, KxTAG_END);
    return ttagPtr(kf);
}
