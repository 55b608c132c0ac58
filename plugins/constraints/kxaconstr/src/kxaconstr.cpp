// kxaconstr: base class of the animation constraints that a keyframer drives, one per tag and choreography.
#include <cstring>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kxacint.h"

namespace {
// Instance data, after the model class's.
struct AConstrData {
    uint16_t flags;
    uint16_t arraySkip;
    int32_t numVals;
    int32_t type;
    double weight;
    int16_t angleType;
    uint16_t chorIndex; // 0xFFFF: none
    void* keyframer;    // not referenced
    int32_t inputTag;
    int32_t inputIndex;
    int16_t inputSub;
    int32_t inputMth;
    int32_t inputBeginMth;
    int32_t inputEndMth;
};

constexpr uint16_t aconstrDefaultFlags = KxACONSTRF_ACTIVE | KxACONSTRF_RELATIVE;

// Message ids the time-tag library injects; 0 until set, and a message whose id is 0 is never sent.
struct AConstrClassIds {
    int32_t beginAnim;
    int32_t endAnim;
    int32_t flush;
    int32_t getInputObj;
    int32_t mapToInput;
    int32_t mapFromInput;
};
AConstrClassIds aconstrIds = {};
void* aconstrIcon = nullptr;
KxIconData aconstrIconData = {"kxcode/clchoreography", nullptr};

inline AConstrData* aconstrDataOf(KxClass* cl, void* obj) {
    return static_cast<AConstrData*>(KxInstData(cl, obj));
}

// The flag bit an attribute names, or 0.
uint16_t aconstrFlagFor(uint32_t tag) {
    switch (tag) {
    case KxACONSTRA_List: return KxACONSTRF_LIST;
    case KxACONSTRA_Active: return KxACONSTRF_ACTIVE;
    case KxACONSTRA_IsQuaternionAngle: return KxACONSTRF_QUATERNION;
    case KxACONSTRA_Relative: return KxACONSTRF_RELATIVE;
    case KxACONSTRA_InputSpace: return KxACONSTRF_INPUTSPACE;
    default: return 0;
    }
}

// Stores one field or flag attribute. Answers 0 when the tag is not one of them, 1 when stored and the
// change is announced, 2 when stored silently (keyframer, choreography, input space, begin/end methods).
int32_t aconstrStore(AConstrData* d, const KxTagItem* item) {
    int64_t v = item->value;
    if (uint16_t bit = aconstrFlagFor(item->tag)) {
        if (v)
            d->flags |= bit;
        else
            d->flags &= uint16_t(~bit);
        return item->tag == KxACONSTRA_InputSpace ? 2 : 1;
    }
    switch (item->tag) {
    case KxACONSTRA_NumVals: d->numVals = int32_t(v); return 1;
    case KxACONSTRA_Type: d->type = int32_t(v); return 1;
    case KxACONSTRA_ArraySkip: d->arraySkip = uint16_t(v); return 1;
    case KxACONSTRA_Weight:
        if (!v) {
            KxErrPos("kxaconstr", __LINE__);
            Kx_Error("kxaconstr: weight given without a value");
            return 2;
        }
        d->weight = *reinterpret_cast<const double*>(v);
        return 1;
    case KxACONSTRA_AngleType: d->angleType = int16_t(v); return 1;
    case KxACONSTRA_ChorIndex: d->chorIndex = uint16_t(v); return 2;
    case KxACONSTRA_Keyframer: d->keyframer = reinterpret_cast<void*>(v); return 2;
    case KxACONSTRA_InputTag: d->inputTag = int32_t(v); return 1;
    case KxACONSTRA_InputIndex: d->inputIndex = int32_t(v); return 1;
    case KxACONSTRA_InputSub: d->inputSub = int16_t(v); return 1;
    case KxACONSTRA_InputMth: d->inputMth = int32_t(v); return 1;
    case KxACONSTRA_InputBeginMth: d->inputBeginMth = int32_t(v); return 2;
    case KxACONSTRA_InputEndMth: d->inputEndMth = int32_t(v); return 2;
    default: return 0;
    }
}

// ---- root messages ----

int64_t aconstrCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    AConstrData* d = aconstrDataOf(cl, created);
    d->flags = aconstrDefaultFlags;
    d->weight = 1.0;
    d->chorIndex = 0xFFFF;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        aconstrStore(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t aconstrSet(KxClass* cl, void* obj, KxMsgArgs args) {
    AConstrData* d = aconstrDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxACONSTRA_NewKeyTolerance || item->tag == KxACONSTRA_Curves) continue;
        int32_t stored = aconstrStore(d, item);
        if (stored == 1) {
            KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMM_CHANGED, item->tag, item->value, notice);
        } else if (stored == 0 && KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// Stores the value of one attribute at address a; false when the tag is not the base's.
bool aconstrFetch(const AConstrData* d, uint32_t tag, int64_t a) {
    if (uint16_t bit = aconstrFlagFor(tag)) {
        *reinterpret_cast<int32_t*>(a) = (d->flags & bit) ? 1 : 0;
        return true;
    }
    switch (tag) {
    case KxACONSTRA_NumVals: *reinterpret_cast<int32_t*>(a) = d->numVals; return true;
    case KxACONSTRA_Type: *reinterpret_cast<int32_t*>(a) = d->type; return true;
    case KxACONSTRA_ArraySkip: *reinterpret_cast<int32_t*>(a) = d->arraySkip; return true;
    case KxACONSTRA_Weight: *reinterpret_cast<double*>(a) = d->weight; return true;
    case KxACONSTRA_AngleType: *reinterpret_cast<int32_t*>(a) = d->angleType; return true;
    case KxACONSTRA_ChorIndex: *reinterpret_cast<int32_t*>(a) = d->chorIndex; return true;
    case KxACONSTRA_Keyframer: *reinterpret_cast<void**>(a) = d->keyframer; return true;
    case KxACONSTRA_InputTag: *reinterpret_cast<int32_t*>(a) = d->inputTag; return true;
    case KxACONSTRA_InputIndex: *reinterpret_cast<int32_t*>(a) = d->inputIndex; return true;
    case KxACONSTRA_InputSub: *reinterpret_cast<int32_t*>(a) = d->inputSub; return true;
    case KxACONSTRA_InputMth: *reinterpret_cast<int32_t*>(a) = d->inputMth; return true;
    case KxACONSTRA_InputBeginMth: *reinterpret_cast<int32_t*>(a) = d->inputBeginMth; return true;
    case KxACONSTRA_InputEndMth: *reinterpret_cast<int32_t*>(a) = d->inputEndMth; return true;
    case KxACONSTRA_Curves: *reinterpret_cast<void**>(a) = nullptr; return true;
    case KxRA_Icon: *reinterpret_cast<void**>(a) = kxAcIconFetch(&aconstrIcon, &aconstrIconData); return true;
    default: return false;
    }
}

int64_t aconstrGet(KxClass* cl, void* obj, KxMsgArgs args) {
    AConstrData* d = aconstrDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxTAG_IGNORE || item->tag == KxTAG_SKIP) continue;
        if (item->value && aconstrFetch(d, item->tag, item->value)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int32_t* aconstrClassIdSlot(uint32_t tag) {
    switch (tag) {
    case KxACONSTRA_BeginAnimMth: return &aconstrIds.beginAnim;
    case KxACONSTRA_EndAnimMth: return &aconstrIds.endAnim;
    case KxACONSTRA_FlushMth: return &aconstrIds.flush;
    case KxACONSTRA_GetInputObjMth: return &aconstrIds.getInputObj;
    case KxACONSTRA_MapToInputMth: return &aconstrIds.mapToInput;
    case KxACONSTRA_MapFromInputMth: return &aconstrIds.mapFromInput;
    default: return nullptr;
    }
}

int64_t aconstrSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (int32_t* slot = aconstrClassIdSlot(item->tag)) {
            *slot = int32_t(item->value);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// Only the two animation ids are answered here; the others are the superclass's to answer.
int64_t aconstrGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if ((item->tag == KxACONSTRA_BeginAnimMth || item->tag == KxACONSTRA_EndAnimMth) && item->value) {
            *reinterpret_cast<int32_t*>(item->value) =
                item->tag == KxACONSTRA_BeginAnimMth ? aconstrIds.beginAnim : aconstrIds.endAnim;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

void* aconstrFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

int64_t aconstrWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = aconstrFileOf(args);
    if (!file) KX_FAIL("kxaconstr", __LINE__, 0, "kxaconstr: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    AConstrData* d = aconstrDataOf(cl, obj);
    auto word = [&](int64_t v) {
        return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, reinterpret_cast<KxMsgArgs>(v)) != 0;
    };
    auto word32 = [&](int64_t v) {
        return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(v)) != 0;
    };
    double weight = d->weight;
    bool ok = word(d->flags) && word(d->arraySkip) && word32(d->numVals) && word32(d->type) &&
              KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &weight) != 0 && word(d->angleType) &&
              word(d->chorIndex) && word32(d->inputTag) && word32(d->inputIndex) && word(d->inputSub) &&
              word32(d->inputMth);
    return ok ? 1 : 0;
}

// Each field keeps what was read before a failure.
int64_t aconstrRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = aconstrFileOf(args);
    if (!file) KX_FAIL("kxaconstr", __LINE__, 0, "kxaconstr: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    AConstrData* d = aconstrDataOf(cl, obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_ACONSTR), static_cast<KxTagItem*>(args));
    int16_t w = 0;
    int32_t l = 0;
    auto word = [&]() { return KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w) != 0; };
    auto word32 = [&]() { return KxSendMsgA3(file, KxFM_READLONG, 0, 0, &l) != 0; };
    if (!word()) return 0;
    d->flags = uint16_t(w);
    if (!word()) return 0;
    d->arraySkip = uint16_t(w);
    if (!word32()) return 0;
    d->numVals = l;
    if (!word32()) return 0;
    d->type = l;
    double weight = 0;
    if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &weight)) return 0;
    d->weight = weight;
    if (!word()) return 0;
    d->angleType = w;
    if (!word()) return 0;
    d->chorIndex = uint16_t(w);
    if (!word32()) return 0;
    d->inputTag = l;
    if (!word32()) return 0;
    d->inputIndex = l;
    if (!word()) return 0;
    d->inputSub = w;
    if (version > 2) {
        if (!word32()) return 0;
        d->inputMth = l;
    }
    return 1;
}

// ---- constraint messages ----

int64_t aconstrDelSelectedPoints(AConstrData* d, KxMsgArgs args) {
    if (!args) KX_FAIL("kxaconstr", __LINE__, 0, "kxaconstr: no selection flags");
    const auto* selected = static_cast<const uint8_t*>(args);
    int32_t removed = 0;
    for (int32_t i = 0; i < d->numVals; i++)
        if (selected[i]) removed++;
    d->numVals -= removed;
    return removed;
}

int64_t aconstrInsertPointByIndex(AConstrData* d, KxMsgArgs args) {
    int64_t index = reinterpret_cast<intptr_t>(args);
    if (index < 0 || index > d->numVals) return 0;
    d->numVals++;
    return 1;
}

int64_t aconstrEnumCurves(AConstrData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p1) KX_FAIL("kxaconstr", __LINE__, 0, "kxaconstr: no object to enumerate with");
    return KxSendMsg3(reinterpret_cast<void*>(p1), uint32_t(p2), 0, d->numVals, KxTAG_MORE, args);
}

int64_t aconstrSetInput(AConstrData* d, int64_t p1, KxMsgArgs args) {
    if (int32_t(p1) != int32_t(d->chorIndex)) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    if (!tags) return 1;
    if (KxTagItem* t = KxTagFind(KxACONSTRA_InputMth, tags)) d->inputMth = int32_t(t->value);
    if (KxTagItem* t = KxTagFind(KxACONSTRA_InputTag, tags)) d->inputTag = int32_t(t->value);
    if (KxTagItem* t = KxTagFind(KxACONSTRA_InputIndex, tags)) d->inputIndex = int32_t(t->value);
    if (KxTagItem* t = KxTagFind(KxACONSTRA_InputSub, tags)) d->inputSub = int16_t(int32_t(t->value));
    return 1;
}

int64_t aconstrNewTime(AConstrData* d, int64_t p1) {
    int32_t chor = int32_t(p1);
    if (chor == -1) return 1;
    return chor == int32_t(d->chorIndex) ? 1 : 0;
}

int64_t aconstrFlush(AConstrData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->keyframer || !aconstrIds.flush) return 0;
    return KxSendMsgA3(d->keyframer, uint32_t(aconstrIds.flush), p1, p2, args);
}

void* aconstrInputObj(AConstrData* d) {
    if (!d->keyframer || !aconstrIds.getInputObj) return nullptr;
    return reinterpret_cast<void*>(KxSendMsgA3(d->keyframer, uint32_t(aconstrIds.getInputObj), 0, 0,
                                               reinterpret_cast<KxMsgArgs>(uintptr_t(d->chorIndex))));
}

int64_t aconstrMap(AConstrData* d, int32_t mapMth, int64_t p1, KxMsgArgs args) {
    if (!(d->flags & KxACONSTRF_INPUTSPACE) || !mapMth) return 0;
    void* input = aconstrInputObj(d);
    if (!input) return 0;
    return KxSendMsgA3(input, uint32_t(mapMth), reinterpret_cast<intptr_t>(d->keyframer),
                       int64_t(int32_t(p1)), args);
}

// A packed copy of the values: array, or a list of doubles or vectors.
int64_t aconstrPackValues(AConstrData* d, KxMsgArgs args) {
    int32_t size = KxSizeofType(uint32_t(d->type));
    if (size <= 0 || d->numVals <= 0) return 0;
    if (!args) KX_FAIL("kxaconstr", __LINE__, 0, "kxaconstr: no values to pack");
    bool list = (d->flags & KxACONSTRF_LIST) != 0;
    if (list && d->type != 2 && d->type != 8 && d->type != 10) {
        KxErrPos("kxaconstr", __LINE__);
        Kx_Error("Type %d not supported", d->type);
        return 0;
    }
    auto* packed = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->numVals) * uint64_t(size), 0));
    if (!packed) return 0;
    if (!list) {
        const auto* src = static_cast<const uint8_t*>(args);
        for (int32_t i = 0; i < d->numVals; i++)
            kxAcPackOne(packed + int64_t(i) * size, d->type, src + int64_t(i) * d->arraySkip);
        return reinterpret_cast<intptr_t>(packed);
    }
    // List nodes carry their value right after the node header; a shorter list leaves the rest unset.
    size_t take = d->type == 2 ? sizeof(double) : 3 * sizeof(double);
    if (take > size_t(size)) take = size_t(size);
    int32_t n = 0;
    for (KxNode* node = static_cast<KxList*>(args)->head; node && node->succ && n < d->numVals;
         node = node->succ, n++)
        memcpy(packed + int64_t(n) * size, reinterpret_cast<const uint8_t*>(node) + sizeof(KxNode), take);
    return reinterpret_cast<intptr_t>(packed);
}

int64_t aconstrFreePackedValues(KxMsgArgs args) {
    if (args) KxFreeMem(args);
    return 0;
}

int64_t aconstrSelect(AConstrData* d, void* obj, KxMsgArgs args) {
    if (args)
        d->flags |= KxACONSTRF_SELECTED;
    else
        d->flags &= uint16_t(~KxACONSTRF_SELECTED);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t aconstrFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxAcIconRelease(&aconstrIcon);
    return 1;
}

// The class is gone with its application: the injected ids go with it.
int64_t aconstrClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        aconstrIds = {};
        aconstrIcon = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t aconstrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    // Class messages: answered without instance data.
    switch (method) {
    case KxRM_CREATE: return aconstrCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return aconstrSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return aconstrGetClassAttr(cl, obj, args);
    case KxRCM_FREECACHE: return aconstrFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return aconstrClassFree(cl, obj, p1, p2, args);
    case KxACONSTRM_MATCHESKIND: return 0;
    case KxACONSTRCM_CHORBEGIN: return 0;
    case KxACONSTRCM_CHOREND: return 0;
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    AConstrData* d = aconstrDataOf(cl, obj);
    switch (method) {
    case KxRM_SET: return aconstrSet(cl, obj, args);
    case KxRM_GET: return aconstrGet(cl, obj, args);
    case KxRM_READ: return aconstrRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return aconstrWrite(cl, obj, p1, p2, args);
    case KxSLCTBLM_SELECT: return aconstrSelect(d, obj, args);
    case KxSLCTBLM_ISSELECTED: return d->flags & KxACONSTRF_SELECTED;
    case KxACONSTRM_EVALUATE: return (d->flags & KxACONSTRF_ACTIVE) ? 1 : 0;
    case KxACONSTRM_CHANGENUMVALS: d->numVals = int32_t(reinterpret_cast<intptr_t>(args)); return 1;
    case KxACONSTRM_DELSELECTEDPOINTS: return aconstrDelSelectedPoints(d, args);
    case KxACONSTRM_DELPOINTBYINDEX: d->numVals--; return 1;
    case KxACONSTRM_ASSIGNPOINTBYINDEX: return reinterpret_cast<intptr_t>(args);
    case KxACONSTRM_INSERTPOINTBYINDEX: return aconstrInsertPointByIndex(d, args);
    case KxACONSTRM_SCALETIMEKEYS: return reinterpret_cast<intptr_t>(args);
    case KxACONSTRM_STOREVALUES: return reinterpret_cast<intptr_t>(args);
    case KxACONSTRM_ENUMCURVES: return aconstrEnumCurves(d, p1, p2, args);
    case KxACONSTRM_ISMODIFIER: return 1;
    case KxACONSTRM_APPLYORIGVAL: return 0;
    case KxACONSTRM_SETORIGVAL: return 0;
    case KxACONSTRM_UNSELECTALL: return 1;
    case KxACONSTRM_GETDATA: return 0;
    case 2311015: return 0;
    case KxACONSTRM_TRANSLATESELECTEDTIMEKEYS: return 1;
    case KxACONSTRM_SELECTKNOT: return 1;
    case KxACONSTRM_SETSELECTEDKEYS: return 1;
    case KxACONSTRM_SETINPUT: return aconstrSetInput(d, p1, args);
    case KxACONSTRM_NEWTIME: return aconstrNewTime(d, p1);
    case KxACONSTRM_NEXTTIMEKEY: return 0;
    case KxACONSTRM_PREVTIMEKEY: return 0;
    case 2311023: return 1;
    case KxACONSTRM_BEGINANIM: return 0;
    case KxACONSTRM_ENDANIM: return 0;
    case KxACONSTRM_FLUSH: return aconstrFlush(d, p1, p2, args);
    case KxACONSTRM_DELSELECTEDKNOTS: return 0;
    case KxACONSTRM_PACKVALUES: return aconstrPackValues(d, args);
    case KxACONSTRM_FREEPACKEDVALUES: return aconstrFreePackedValues(args);
    case KxACONSTRM_GETVALUES: return 0;
    case KxACONSTRM_GETINPUTOBJ: return reinterpret_cast<intptr_t>(aconstrInputObj(d));
    case KxACONSTRM_MAPTOINPUT: return aconstrMap(d, aconstrIds.mapToInput, p1, args);
    case KxACONSTRM_MAPFROMINPUT: return aconstrMap(d, aconstrIds.mapFromInput, p1, args);
    case KxACONSTRM_SHARPENSELECTEDKNOTS: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAConstrClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACONSTR)) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_ACONSTR, aconstrDispatcher, int32_t(sizeof(AConstrData)),
                                KxRCA_Name, "kxaconstr", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                                KxRCA_Generation, 1, KxRCA_Version, 3, KxTAG_END);
    if (!cl)
        KX_FAIL("kxaconstr", __LINE__, 0, "kxaconstr: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACONSTR), int32_t(KxCLID_MODEL));
    return 1;
}
