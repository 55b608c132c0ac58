// kxttag choreographies: adding, deleting, copying and moving them with the key-frame inputs renumbered,
// the current and hidden ones, and key editing passed on to the keyframer.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxcurveids.h"
#include "kx/kxids.h"
#include "kxttagint.h"

namespace {
constexpr uint32_t ttchorTimeKeysMsg = 70080; // unnamed: time keys of a choreography

KxList* ttchorInputs(KxTTagData* d) {
    return reinterpret_cast<KxList*>(ttagReadInt(d, KxTTA_KeyframeInputs, 0));
}

// Calls f on every input node; the next node is taken first, so f may free the node.
template <class F> void ttchorEachInput(KxTTagData* d, F f) {
    KxList* list = ttchorInputs(d);
    if (!list) return;
    for (KxNode* n = list->head; n && n->succ;) {
        KxNode* next = n->succ;
        f(reinterpret_cast<KxTTagInput*>(n));
        n = next;
    }
}

void ttchorChanged(void* obj, uint32_t a, uint32_t b = 0) {
    KxTagItem list[] = {{a, 0, 0}, {b ? b : KxTAG_END, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

int32_t ttchorActive(KxTTagData* d) {
    int32_t current = -1;
    if (d->keyframer) KxGetAttrs(d->keyframer, KxCHRYA_Active, &current, KxTAG_END);
    return current;
}

int32_t ttchorCount(KxTTagData* d) {
    int32_t count = 0;
    if (d->keyframer) KxGetAttrs(d->keyframer, KxCHRYA_Count, &count, KxTAG_END);
    return count;
}

void ttchorUnref(void*& object) {
    if (!object) return;
    void* o = object;
    object = nullptr;
    KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
}

int64_t ttchorNew(void* obj, KxTTagData* d, int64_t kind, int64_t index, KxMsgArgs name) {
    if (!d->keyframer) return 1;
    if (!KxSendMsgA3(d->keyframer, KxCHRYM_NEWCHOREOGRAPHY, kind, index, name)) return 0;
    int32_t at = index < 0 ? ttchorActive(d) : int32_t(index);
    ttchorEachInput(d, [&](KxTTagInput* in) {
        if (in->chor >= at) in->chor++;
    });
    ttchorChanged(obj, KxCHRYA_Active, KxCHRYA_Names);
    return 1;
}

int64_t ttchorDeleteKeyframer(void* obj, KxTTagData* d) {
    if (!d->keyframer) return 1;
    int32_t count = ttchorCount(d);
    for (int32_t i = 0; i < count && d->keyframer; i++)
        KxSendMsgA3(obj, KxTTM_REMOVEKEYFRAMEINPUT, 0, 0, ttagWord(i));
    ttagReleaseKeyframer(obj, d);
    return 1;
}

int64_t ttchorDelete(void* obj, KxTTagData* d, int64_t dropUnresolved, KxMsgArgs args) {
    if (!d->keyframer) return 1;
    auto i = int32_t(reinterpret_cast<intptr_t>(args));
    if (i == -1) i = ttchorActive(d);
    if (i == 0) return KxSendMsgA3(obj, KxTTM_DELETEKEYFRAMER, 0, 0, nullptr);
    if (!KxSendMsgA3(d->keyframer, KxCHRYM_DELCHOREOGRAPHY, 0, 0, ttagWord(i))) return 0;
    const int64_t ownId = ttagAllocUniqueId(obj, d);
    ttchorEachInput(d, [&](KxTTagInput* in) {
        if (in->chor > i) {
            in->chor--;
            return;
        }
        if (in->chor != i) return;
        if (!in->object && !dropUnresolved) {
            auto* found =
                reinterpret_cast<void*>(KxSendMsgA3(obj, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, in->inputId, nullptr));
            if (found) {
                KxSendMsgA3(found, KxRM_REF, 0, 0, nullptr);
                in->object = found;
            }
        }
        if (in->object) KxSendMsgA3(in->object, KxTTM_REMOVEDEPENDENTTAGGED, KxTTA_UniqueId, 0, ttagWord(ownId));
        ttchorUnref(in->object);
        KxRemove(in);
        KxFreeMem(in);
    });
    ttchorChanged(obj, KxCHRYA_Active, KxCHRYA_Names);
    return 1;
}

int64_t ttchorCopy(void* obj, KxTTagData* d, int64_t from, KxMsgArgs args) {
    if (!d->keyframer) return 1;
    auto b = int32_t(reinterpret_cast<intptr_t>(args));
    auto a = int32_t(from);
    if (b == -1) b = ttchorActive(d) + 1;
    if (a == -1) a = ttchorActive(d);
    if (!KxSendMsgA3(d->keyframer, KxCHRYM_COPYCHOREOGRAPHY, a, 0, ttagWord(b))) return 0;
    KxList* list = ttchorInputs(d);
    if (list) {
        KxTTagInput* copy = nullptr;
        ttchorEachInput(d, [&](KxTTagInput* in) {
            if (copy || in->chor != a) return;
            copy = static_cast<KxTTagInput*>(KxAllocMem(sizeof(KxTTagInput), KxMEMF_CLEAR));
            if (!copy) return;
            *copy = *in;
            copy->node = {};
            copy->chor = b;
        });
        ttchorEachInput(d, [&](KxTTagInput* in) {
            if (in->chor >= b) in->chor++;
        });
        if (copy) {
            KxNode* after = nullptr;
            for (KxNode* n = list->head; n && n->succ; n = n->succ)
                if (reinterpret_cast<KxTTagInput*>(n)->chor < b) {
                    after = n;
                    break;
                }
            if (after) {
                KxInsert(list, &copy->node, after);
                if (copy->object) KxSendMsgA3(copy->object, KxRM_REF, 0, 0, nullptr);
            } else {
                KxErrPos("kxttag", __LINE__);
                Kx_Error("FATAL: error in duplicating chor input reference");
                KxFreeMem(copy);
            }
        }
    }
    ttchorChanged(obj, KxCHRYA_Names);
    return 1;
}

int64_t ttchorMove(void* obj, KxTTagData* d, int64_t fromWord, KxMsgArgs args) {
    if (!d->keyframer) return 1;
    auto f = int32_t(fromWord);
    auto t = int32_t(reinterpret_cast<intptr_t>(args));
    ttchorEachInput(d, [&](KxTTagInput* in) {
        if (in->chor == f)
            in->chor = t;
        else if (t < f && in->chor >= t && in->chor < f)
            in->chor++;
        else if (f < t && in->chor > f && in->chor <= t)
            in->chor--;
    });
    KxSendMsgA3(d->keyframer, KxCHRYM_MOVE, f, 0, ttagWord(t));
    ttchorChanged(obj, KxCHRYA_Names);
    return 1;
}

int64_t ttchorStep(void* obj, KxTTagData* d, uint32_t method) {
    if (!d->keyframer || !KxSendMsgA3(d->keyframer, method, 0, 0, nullptr)) return 0;
    ttchorChanged(obj, KxCHRYA_Active);
    return 1;
}

int64_t ttchorSetHidden(KxTTagData* d, KxMsgArgs args, int64_t hidden) {
    if (!d->keyframer) return 0;
    auto i = int32_t(reinterpret_cast<intptr_t>(args));
    if (i == -1) i = ttchorActive(d);
    return KxSendMsgA3(d->keyframer, KxCHRYM_SETHIDDEN, i, 0, ttagWord(hidden)) ? 1 : 0;
}

int64_t ttchorShowAll(KxTTagData* d) {
    if (!d->keyframer) return 0;
    int32_t count = ttchorCount(d);
    for (int32_t i = 0; i < count; i++)
        KxSendMsgA3(d->keyframer, KxCHRYM_SETHIDDEN, i, 0, ttagWord(0));
    return 1;
}

int64_t ttchorByInput(KxTTagData* d, int64_t kind) {
    if (!d->keyframer || !(d->flags & TTF_INPUTS)) return 0;
    int64_t found = 0;
    bool done = false;
    ttchorEachInput(d, [&](KxTTagInput* in) {
        if (done || !in->inputId) return;
        if (kind && KxSendMsgA3(d->keyframer, KxCHRYM_GETCLID, 0, 0, ttagWord(in->chor)) != kind) return;
        if (!KxSendMsgA3(d->keyframer, KxKFRMM_HASINPUT, 0, 0, ttagWord(in->chor))) return;
        found = in->chor;
        done = true;
    });
    return found;
}

int64_t ttchorSupportsKeyframing(KxTTagData* d, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    int64_t kind = KxSendMsgA3(d->keyframer, KxCHRYM_GETCLID, 0, 0, args);
    if (kind <= 0 || !KxClassFind(uint32_t(kind))) return 0;
    return KxSendClassMsgA3(uint32_t(kind), KxACONSTRM_MATCHESKIND, 0, 0, ttagWord(1)) ? 1 : 0;
}

int64_t ttchorTag(KxMsgArgs args, uint32_t tag, int64_t def) {
    return args ? KxTagVal(static_cast<KxTagItem*>(args), tag, def) : def;
}

int64_t ttchorKnots(void* obj, KxTTagData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    const int64_t index = ttchorTag(args, KxTTA_ChoreographyIndex, -1);
    void* kf = d->keyframer;
    switch (method) {
    case ttchorTimeKeysMsg: {
        if (!kf) return 0;
        int32_t count = 0;
        return KxSendMsg2(kf, KxCHRYM_GETTIMEKEYS, p1, p2, KxCHRYA_Active, index, KxCHRYA_Count, &count,
                          KxCHRYA_Keys, ttchorTag(args, KxTTA_KnotList, 0), KxCHRYA_SeparateKeys,
                          ttchorTag(args, KxTTA_SeparateSelectedKnots, 0), KxTAG_END);
    }
    case KxTTM_UNSELECTALLKNOTS: return kf ? KxSendMsgA3(kf, KxCHRYM_UNSELECTALL, p1, p2, ttagWord(index)) : 1;
    case KxTTM_SELECTKNOT:
        if (!kf) return 0;
        return KxSendMsg2(kf, KxCHRYM_SELECTKNOT, p1, p2, KxCHRYA_Active, index, KxCHRYA_SeparateKeys,
                          ttchorTag(args, KxTTA_SeparateSelectedKnots, 0), KxCHRYA_KeyIndex,
                          ttchorTag(args, KxTTA_KnotIndex, 0), KxTAG_END);
    case KxTTM_TRANSLATESELECTEDKNOTS: {
        if (!kf) return 0;
        int64_t r = KxSendMsg2(kf, KxKFRMM_TRANSLATESELECTEDTIMEKEYS, p1, p2, KxKFRMA_SnapToKey,
                               ttchorTag(args, KxTTA_TranslateKnotSnap, 0), KxCHRYA_Active, index,
                               KxKFRMA_Translation, ttchorTag(args, KxTTA_TranslateKnotDelta, 0), KxTAG_END);
        ttchorChanged(obj, KxTTA_Keyframer);
        return r;
    }
    case KxTTM_DELETESELECTEDKNOTS:
        return kf ? KxSendMsgA3(kf, KxKFRMM_DELSELECTEDKNOTS, p1, p2, ttagWord(index)) : 0;
    case KxTTM_DUPLICATESELECTEDKNOTS: {
        if (!kf) return 0;
        int32_t n = 0;
        auto** curves = reinterpret_cast<void**>(
            KxSendMsg2(kf, KxKFRMM_GETCURVESFORTAG, p1, p2, KxCHRYA_Active, index, KxCHRYA_Count, &n, KxTAG_END));
        if (!curves) return 0;
        const int64_t select = ttchorTag(args, KxTTA_SelectDuplicateKnots, 0);
        for (int32_t i = 0; i < n; i++)
            if (curves[i]) KxSendMsgA3(curves[i], KxCURVM_DUPLICATESELECTEDPOINTS, 0, 0, ttagWord(select));
        ttchorChanged(obj, KxTTA_Keyframer);
        return 1;
    }
    case KxTTM_SETSELECTEDKNOTS:
        if (!kf) return 0;
        KxSendMsg2(kf, KxKFRMM_SETSELECTEDKEYS, p1, p2, KxCHRYA_Active, index, KxKFRMA_Translation,
                   ttchorTag(args, KxTTA_KnotValue, 0), KxTAG_END);
        ttchorChanged(obj, KxTTA_Keyframer);
        return 0;
    case KxTTM_ENUMTIMELINES:
        if (!kf) return 0;
        KxSendMsg2(kf, KxKFRMM_ENUMTIMELINES, p1, p2, KxCHRYA_Active, index, KxRA_HookData,
                   ttchorTag(args, KxRA_HookData, 0), KxTAG_END);
        return 1;
    case KxTTM_GETNEXTKNOTPOS:
    case KxTTM_GETPREVIOUSKNOTPOS:
        if (!kf) return 0;
        return KxSendMsg2(kf, method == KxTTM_GETNEXTKNOTPOS ? KxKFRMM_NEXTTIMEKEY : KxKFRMM_PREVTIMEKEY, p1, p2,
                          KxKFRMA_Translation, ttchorTag(args, KxTTA_KnotValue, 0), KxCHRYA_Active, index,
                          KxTAG_END);
    case KxTTM_SHARPENSELECTEDKNOTS:
        return kf ? KxSendMsgA3(kf, KxKFRMM_SHARPENSELECTEDKNOTS, p1, p2, ttagWord(index)) : 0;
    default: return 0;
    }
}
} // namespace

int64_t ttagChorMessage(void* obj, KxTTagData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxTTM_NEWCHOR: return ttchorNew(obj, d, p1, p2, args);
    case KxTTM_DELCHOR: return ttchorDelete(obj, d, p1, args);
    case KxTTM_COPYCHOR: return ttchorCopy(obj, d, p1, args);
    case KxTTM_MOVECHOR: return ttchorMove(obj, d, p1, args);
    case KxTTM_DELETEKEYFRAMER: return ttchorDeleteKeyframer(obj, d);
    case KxTTM_UP: return ttchorStep(obj, d, KxCHRYM_UP);
    case KxTTM_DOWN: return ttchorStep(obj, d, KxCHRYM_DOWN);
    case KxTTM_TOP:
        if (!d->keyframer) return 0;
        KxSetAttrs(obj, KxTTA_CurrentChor, 0, KxTAG_END);
        return 1;
    case KxTTM_BOTTOM:
        if (!d->keyframer) return 0;
        KxSetAttrs(obj, KxTTA_CurrentChor, ttchorCount(d) - 1, KxTAG_END);
        return 1;
    case KxTTM_SHOWCHOR: return ttchorSetHidden(d, args, 0);
    case KxTTM_HIDECHOR: return ttchorSetHidden(d, args, 1);
    case KxTTM_SHOWALLCHORS: return ttchorShowAll(d);
    case KxTTM_GETCHORBYINPUT: return ttchorByInput(d, p1);
    case KxTTM_SUPPORTKEYFRAMING: return ttchorSupportsKeyframing(d, args);
    default: return ttchorKnots(obj, d, method, p1, p2, args);
    }
}
