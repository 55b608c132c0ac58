// kxkeyfr2: animated tag records and their constraint objects, one per choreography.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kxkeyfr2int.h"

namespace {

inline void* kfrtArg(KxMsgArgs args) {
    return args;
}
inline int32_t kfrtInt(KxMsgArgs args) {
    return int32_t(reinterpret_cast<intptr_t>(args));
}
inline KxTagItem* kfrtTags(KxMsgArgs args) {
    return static_cast<KxTagItem*>(args);
}
inline int64_t kfrtVal(KxMsgArgs args, uint32_t tag, int64_t def) {
    return args ? KxTagVal(kfrtTags(args), tag, def) : def;
}
inline void kfrtFlag(KxKeyframeTagRecord* r, uint16_t bit, bool on) {
    if (on)
        r->tagFlags |= bit;
    else
        r->tagFlags &= uint16_t(~bit);
}

template <class F> void kfrtEach(KxKeyframeData* d, F f) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ;) {
        KxNode* next = n->succ;
        f(reinterpret_cast<KxKeyframeTagRecord*>(n));
        n = next;
    }
}

int64_t kfrtGetTag(KxKeyframeData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(p1), int32_t(p2));
    if (!r) return 0;
    auto* cursor = kfrtTags(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        if (!out) continue;
        switch (item->tag) {
        case KxKFRMA_Type: *out = r->type; break;
        case KxKFRMA_AngleType: *out = r->angleType; break;
        case KxKFRMA_NumVals: *out = r->numVals; break;
        case KxKFRMA_ArraySkip: *out = r->arraySkip; break;
        case KxKFRMA_IsQuaternionAngle: *out = (r->tagFlags & KxKFRF_QUATERNION) ? 1 : 0; break;
        case KxKFRMA_List: *out = (r->tagFlags & KxKFRF_LIST) ? 1 : 0; break;
        case KxKFRMA_PerPoint: *out = (r->tagFlags & KxKFRF_PERPOINT) ? 1 : 0; break;
        default: break;
        }
    }
    return kxKfrPtr(r);
}

int64_t kfrtAssignIndex(KxKeyframeData* d, void* obj, int64_t tag, int64_t oldIndex, int32_t newIndex) {
    if (int32_t(oldIndex) == newIndex) return kxKfrPtr(obj);
    kfrtEach(d, [&](KxKeyframeTagRecord* r) { r->baseLevel = KxKFR_BASEINVALID; });
    if (kxKfrFind(d, uint32_t(tag), newIndex)) kxKfrRemoveTag(d, uint32_t(tag), newIndex);
    if (KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(tag), int32_t(oldIndex))) r->index = newIndex;
    return kxKfrPtr(obj);
}

int64_t kfrtDelChorObj(KxKeyframeData* d, KxKeyframeTagRecord* target, int32_t c) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        if (r == target) {
            if (void* o = kxKfrChorObj(r, c)) {
                kxKfrUnlinkRelease(r, o);
                return 1;
            }
        }
        kxKfrNotify(d, KxCHRYM_DELCHOREOGRAPHY);
        if (r == target) break;
    }
    return 1;
}

int64_t kfrtDelChorObjForTag(void* obj, KxKeyframeData* d, int64_t tag, int64_t index, KxMsgArgs args) {
    KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(tag), int32_t(index));
    if (!r) return 0;
    if (r->constraints.head && r->constraints.head->succ) {
        if (void* o = kxKfrChorObj(r, kxKfrChor(obj, kfrtInt(args)))) kxKfrUnlinkRelease(r, o);
    } else {
        KxRemove(r);
        kxKfrFreeRecord(r);
    }
    return 1;
}

int64_t kfrtMakeChorObjects(void* obj, KxKeyframeData* d, KxMsgArgs args) {
    int32_t c = kxKfrChor(obj, kfrtInt(args));
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        if (kxKfrChorObj(r, c)) continue;
        if (!kxKfrNewChorObj(obj, d, r, c)) return 0;
    }
    return 1;
}

int64_t kfrtGetCurves(void* obj, KxKeyframeData* d, int64_t tag, int64_t index, KxMsgArgs args) {
    int32_t c = int32_t(kfrtVal(args, KxCHRYA_Active, kxKfrActive(obj)));
    KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(tag), int32_t(index));
    if (c < 0 || c >= d->chorCount || !r) return 0;
    if (auto* count = reinterpret_cast<int32_t*>(kfrtVal(args, KxCHRYA_Count, 0))) *count = r->numVals;
    void* o = kxKfrChorObj(r, c);
    if (!o) return 0;
    void* curves = nullptr;
    KxGetAttrs(o, KxACONSTRA_Curves, &curves, KxTAG_END);
    return kxKfrPtr(curves);
}

int64_t kfrtEnumAttrs(KxKeyframeData* d, int64_t target, int64_t method) {
    kfrtEach(d, [&](KxKeyframeTagRecord* r) {
        KxSendMsg(reinterpret_cast<void*>(target), uint32_t(method), KxKFRMA_Tag, r->tag, KxKFRMA_Index, r->index,
                  KxKFRMA_Type, r->type, KxKFRMA_PerPoint, (r->tagFlags & KxKFRF_PERPOINT) ? 1 : 0,
                  KxKFRMA_Selected, int32_t(r->tagFlags & KxKFRF_SELECTED), KxTAG_END);
    });
    return 0;
}

} // namespace

int64_t kxKfrAddTag(void* obj, KxKeyframeData* d, KxMsgArgs args) {
    (void)obj;
    KxTagItem* tags = kfrtTags(args);
    if (!tags || !KxTagFind(KxKFRMA_Tag, tags) || !KxTagFind(KxKFRMA_Type, tags))
        KX_FAIL("kxkeyfr2", __LINE__, 0, "kxkeyfr2: a tag record needs its tag and type");
    auto tag = uint32_t(KxTagVal(tags, KxKFRMA_Tag, 0));
    auto index = int32_t(KxTagVal(tags, KxKFRMA_Index, -1));
    if (KxKeyframeTagRecord* r = kxKfrFind(d, tag, index)) return kxKfrPtr(r);
    auto* r = static_cast<KxKeyframeTagRecord*>(KxAllocMem(sizeof(KxKeyframeTagRecord), KxMEMF_CLEAR));
    if (!r) return 0;
    r->tag = tag;
    r->index = index;
    r->type = int32_t(KxTagVal(tags, KxKFRMA_Type, 0));
    r->numVals = int32_t(KxTagVal(tags, KxKFRMA_NumVals, 1));
    r->arraySkip = int32_t(KxTagVal(tags, KxKFRMA_ArraySkip, 1));
    r->angleType = int32_t(KxTagVal(tags, KxKFRMA_AngleType, 1));
    bool quat = KxTagVal(tags, KxKFRMA_IsQuaternionAngle, 0) != 0;
    kfrtFlag(r, KxKFRF_QUATERNION, quat);
    kfrtFlag(r, KxKFRF_USEFREQUENCY, KxTagVal(tags, KxKFRMA_UseFrequency, 1) != 0);
    kfrtFlag(r, KxKFRF_USEWEIGHT, KxTagVal(tags, KxKFRMA_UseWeight, 1) != 0);
    kfrtFlag(r, KxKFRF_LIST, KxTagVal(tags, KxKFRMA_List, 0) != 0);
    kfrtFlag(r, KxKFRF_PERPOINT, KxTagVal(tags, KxKFRMA_PerPoint, 0) != 0);
    kfrtFlag(r, KxKFRF_BYVALUE, KxTagVal(tags, KxKFRMA_ByValue, 0) != 0);
    kfrtFlag(r, KxKFRF_ISARRAY, KxTagVal(tags, KxKFRMA_IsArray, 0) != 0);
    kfrtFlag(r, KxKFRF_RELATIVE, KxTagVal(tags, KxKFRMA_Relative, (quat && r->type == 10) ? 0 : 1) != 0);
    r->tagFlags |= KxKFRF_ENABLED;
    r->baseLevel = KxKFR_BASEINVALID;
    KxNewList(&r->constraints);
    if (tag == 0)
        KxAddHead(&d->animatedAttrs, r);
    else
        KxAddTail(&d->animatedAttrs, r);
    return kxKfrPtr(r);
}

int64_t kxKfrRemoveTag(KxKeyframeData* d, uint32_t tag, int32_t index) {
    KxKeyframeTagRecord* r = kxKfrFind(d, tag, index);
    if (!r) return 0;
    KxRemove(r);
    kxKfrFreeRecord(r);
    return 1;
}

int64_t kxKfrInsert(void* obj, KxKeyframeData* d, int32_t k, KxKeyframeTagRecord* r, void* o) {
    if (!r || !o) return 0;
    void* after = nullptr;
    for (int32_t c = k - 1; c >= 0 && !after; c--)
        after = kxKfrChorObj(r, c);
    char** names = nullptr;
    KxGetAttrs(obj, KxCHRYA_Names, &names, KxTAG_END);
    const char* name = (names && k >= 0 && k < d->chorCount) ? names[k] : nullptr;
    if (name) KxSetAttrs(o, KxRA_Name, name, KxTAG_END);
    KxSetAttrs(o, KxACONSTRA_ChorIndex, k, KxACONSTRA_Keyframer, obj, KxTAG_END);
    KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
    KxInsert(&r->constraints, o, after);
    kxKfrChorsChanged();
    r->objectCount++;
    return 1;
}

void* kxKfrNewChorObj(void* obj, KxKeyframeData* d, KxKeyframeTagRecord* r, int64_t chor) {
    int32_t c = kxKfrChor(obj, chor);
    if (!r || c < 0 || c >= d->chorCount) return nullptr;
    if (void* o = kxKfrChorObj(r, c)) return o;
    kxKfrSlots(obj, d);
    r->baseLevel = KxKFR_BASEINVALID;
    auto clid = uint32_t(KxSendMsgA3(obj, KxCHRYM_GETCLID, 0, 0, KxArgWord(c)));
    const char* name = kxKfrChorName(obj, c);
    KxKeyframeChorSlot empty = {0.0, 0, -1, 0, -1, nullptr, 0, 0};
    const KxKeyframeChorSlot& s = d->chorSlots ? d->chorSlots[c] : empty;
    bool byMth = s.slotFlags & KxKFRS_INPUTMTH;
    void* o = clid ? KxObjectCreate(clid, KxRA_Name, name ? name : "", KxACONSTRA_ChorIndex, c,
                                    KxACONSTRA_NumVals, r->numVals, KxACONSTRA_List,
                                    (r->tagFlags & KxKFRF_LIST) ? 1 : 0, KxACONSTRA_Type, r->type,
                                    KxACONSTRA_IsQuaternionAngle, (r->tagFlags & KxKFRF_QUATERNION) ? 1 : 0,
                                    KxACONSTRA_AngleType, r->angleType, KxACONSTRA_ArraySkip, r->arraySkip,
                                    KxACONSTRA_Relative, (r->tagFlags & KxKFRF_RELATIVE) ? 1 : 0,
                                    KxACONSTRA_InputTag, byMth ? 0 : s.inputTag, KxACONSTRA_InputMth,
                                    byMth ? s.inputTag : 0, KxACONSTRA_InputIndex, s.inputIndex,
                                    KxACONSTRA_InputSub, int32_t(s.inputSub), KxACONSTRA_InputBeginMth,
                                    s.inputBeginMth, KxACONSTRA_InputEndMth, s.inputEndMth, KxTAG_END)
                      : nullptr;
    if (o) {
        double local = kxKfrLocalTime(obj, d, c);
        KxSendMsgA3(o, KxACONSTRM_NEWTIME, c, 0, &local);
        kxKfrInsert(obj, d, c, r, o);
    }
    kxKfrNotify(d, KxCHRYM_NEWCHOREOGRAPHY);
    return o;
}

int64_t kxKfrTagMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                    KxMsgArgs args) {
    switch (method) {
    case KxKFRMM_ADDTAG:
    case KxKFRMM_ADDTAGINCHOREOGRAPHY: return kxKfrAddTag(obj, d, args);
    case KxKFRMM_TAGISANIMATED: return kxKfrPtr(kxKfrFind(d, uint32_t(p1), kfrtInt(args)));
    case KxKFRMM_REMOVETAG: return kxKfrRemoveTag(d, uint32_t(p1), kfrtInt(args));
    case KxKFRMM_GETTAG: return kfrtGetTag(d, p1, p2, args);
    case KxKFRMM_UPDATETAG: {
        auto tag = uint32_t(kfrtVal(args, KxKFRMA_Tag, -1));
        auto index = int32_t(kfrtVal(args, KxKFRMA_Index, -1));
        auto skip = int32_t(kfrtVal(args, KxKFRMA_ArraySkip, 0));
        kfrtEach(d, [&](KxKeyframeTagRecord* r) {
            if (r->tag == tag && r->index == index) r->arraySkip = skip;
        });
        return 1;
    }
    case KxKFRMM_UPDATETAGSIZE: {
        int64_t matches = 0;
        kfrtEach(d, [&](KxKeyframeTagRecord* r) {
            if (r->tag != uint32_t(p1) || r->index != int32_t(p2)) return;
            r->arraySkip = kfrtInt(args);
            for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
                KxSetAttrs(n, KxACONSTRA_ArraySkip, r->arraySkip, KxTAG_END);
            matches++;
        });
        return matches;
    }
    case KxKFRMM_CHANGETAGID: {
        bool done = false;
        kfrtEach(d, [&](KxKeyframeTagRecord* r) {
            if (done || r->tag != uint32_t(p1) || r->index != int32_t(p2)) return;
            r->baseLevel = KxKFR_BASEINVALID;
            r->tag = uint32_t(kfrtVal(args, KxKFRMA_Tag, -1));
            r->index = int32_t(kfrtVal(args, KxKFRMA_Index, -1));
            done = true;
        });
        return done ? 1 : 0;
    }
    case KxKFRMM_ASSIGNTAGFORINDEX:
        kfrtEach(d, [&](KxKeyframeTagRecord* r) {
            r->baseLevel = KxKFR_BASEINVALID;
            if (r->tag == uint32_t(p1) && r->index == kfrtInt(args)) r->tag = uint32_t(p2);
        });
        return kxKfrPtr(obj);
    case KxKFRMM_ASSIGNINDEXFORTAG: return kfrtAssignIndex(d, obj, p1, p2, kfrtInt(args));
    case KxKFRMM_SETTAGPERPOINT:
        kfrtEach(d, [&](KxKeyframeTagRecord* r) {
            r->baseLevel = KxKFR_BASEINVALID;
            if (r->tag == uint32_t(p1)) kfrtFlag(r, KxKFRF_PERPOINT, args != nullptr);
        });
        return kxKfrPtr(obj);
    case KxKFRMM_SELECTTAG: {
        KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(p1), int32_t(p2));
        if (!r) return 0;
        kfrtFlag(r, KxKFRF_SELECTED, args != nullptr);
        return 1;
    }
    case KxKFRMM_TAGISSELECTED: {
        KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(p1), kfrtInt(args));
        return (r && (r->tagFlags & KxKFRF_SELECTED)) ? 1 : 0;
    }
    case KxKFRMM_TAGENABLEKEYFR:
        kfrtEach(d, [&](KxKeyframeTagRecord* r) {
            if (p1 == 0 || (r->tag == uint32_t(p1) && r->index == int32_t(p2)))
                kfrtFlag(r, KxKFRF_ENABLED, args != nullptr);
        });
        return 0;
    case KxKFRMM_TAGISKEYFRENABLED: {
        KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(p1), kfrtInt(args));
        return (r && (r->tagFlags & KxKFRF_ENABLED)) ? 1 : 0;
    }
    case KxKFRMM_ENUMATTRS: return kfrtEnumAttrs(d, p1, p2);
    case KxKFRMM_GETCHOROBJ: {
        int32_t c = kxKfrChor(obj, kfrtInt(args));
        char** names = nullptr;
        KxGetAttrs(obj, KxCHRYA_Names, &names, KxTAG_END);
        if (c < 0 || c >= d->chorCount || !names) return 0;
        return kxKfrPtr(kxKfrChorObj(reinterpret_cast<KxKeyframeTagRecord*>(p1), c));
    }
    case KxKFRMM_TAGISANIMATEDINCHOREOGRAPHY: {
        KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(p2), kfrtInt(args));
        return (r && kxKfrChorObj(r, kxKfrChor(obj, p1))) ? kxKfrPtr(r) : 0;
    }
    case KxKFRMM_FINDCHOR: {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(p1);
        return (r && args) ? kxKfrPtr(KxFindName(&r->constraints, static_cast<const char*>(kfrtArg(args)))) : 0;
    }
    case KxKFRMM_INSERT:
        return kxKfrInsert(obj, d, int32_t(p1), reinterpret_cast<KxKeyframeTagRecord*>(p2), kfrtArg(args));
    case KxKFRMM_REMOVE: {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(p1);
        void* o = kfrtArg(args);
        if (!r || !o) return 0;
        kxKfrChorsChanged();
        KxSetAttrs(o, KxACONSTRA_Keyframer, nullptr, KxTAG_END);
        KxSendMsgA3(o, KxRM_REMOVE, 0, 0, nullptr);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
        r->objectCount--;
        return 1;
    }
    case KxKFRMM_DELCHOROBJ: return kfrtDelChorObj(d, reinterpret_cast<KxKeyframeTagRecord*>(p1), kfrtInt(args));
    case KxKFRMM_DELCHOROBJFORTAG: return kfrtDelChorObjForTag(obj, d, p1, p2, args);
    case KxKFRMM_NEWCHOROBJ:
        return kxKfrPtr(kxKfrNewChorObj(obj, d, reinterpret_cast<KxKeyframeTagRecord*>(p1), kfrtInt(args)));
    case KxKFRMM_MAKECHOROBJECTS: return kfrtMakeChorObjects(obj, d, args);
    case KxKFRMM_GETCURVESFORTAG: return kfrtGetCurves(obj, d, p1, p2, args);
    default: return kxKfrEvalMsg(cl, obj, d, method, p1, p2, args);
    }
}
