// kxttag: putting attributes under animation through the keyframer, and the choreography attributes
// (frequency, weight, active, periodic, phase) shown as indexed attributes of the object.
#include <cstdio>
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kxttagint.h"

namespace {
constexpr uint16_t animFlagAnimatable = 0x2;
constexpr uint16_t animFlagIndexed = 0x20;
constexpr uint16_t animFlagArray = 0x40;
constexpr uint16_t animFlagList = 0x80;
constexpr uint16_t animFlagPerPoint = 0x200;
constexpr uint16_t animFlagAngle2 = 0x400;
constexpr uint16_t animFlagByValue = 0x800;
constexpr int32_t animInlineBytes = 128;
constexpr int64_t animMaxValueBytes = int64_t(64) << 20;

// The starting value handed to the keyframer: an inline area for plain values, else a copy or the
// attribute's own data.
struct AnimValue {
    alignas(16) uint8_t area[animInlineBytes];
    void* ptr = nullptr;
    bool owned = false;
    AnimValue() { memset(area, 0, sizeof area); }
    ~AnimValue() {
        if (owned) KxFreeMem(ptr);
    }
    AnimValue(const AnimValue&) = delete;
    AnimValue& operator=(const AnimValue&) = delete;
};

struct AnimShape {
    int32_t numVals = 1;
    int32_t arraySkip = 1;
    bool ok = true;
};

bool animDescr(void* obj, uint32_t tag, int32_t index, KxTagDescr* out) {
    memset(out, 0, sizeof(*out));
    if (index == -1) return KxSendMsgA3(obj, KxRM_FINDTAGDESCR, tag, 0, out) != 0;
    return KxSendMsgA3(obj, KxRM_FINDINDEXEDTAGDESCR, tag, index, out) != 0;
}

// Reads the count or size attribute a descriptor names; false when it has no descriptor.
bool animReadNamed(void* obj, uint32_t tag, int32_t index, int32_t* out) {
    KxTagDescr sub;
    if (!animDescr(obj, tag, -1, &sub)) return false;
    int32_t v = 0;
    if ((sub.flags & animFlagIndexed) && index >= 0)
        KxGetIndexedAttr(obj, tag, index, &v);
    else
        KxGetAttrs(obj, tag, &v, KxTAG_END);
    *out = v;
    return true;
}

AnimShape animShape(void* obj, const KxTagDescr& descr) {
    AnimShape s;
    int32_t index = descr.index;
    if (descr.countTag) s.ok = animReadNamed(obj, descr.countTag, index, &s.numVals);
    if (s.ok && descr.sizeTag)
        s.ok = animReadNamed(obj, descr.sizeTag, index, &s.arraySkip);
    else
        s.arraySkip = KxSizeofType(descr.type);
    if (s.numVals < 0) s.numVals = 0;
    if (s.arraySkip < 0) s.arraySkip = 0;
    return s;
}

bool animIsPlain(const KxTagDescr& descr) {
    return !(descr.flags & (animFlagArray | animFlagList));
}

int32_t animAngleType(const KxTagDescr& descr) {
    if (descr.flags & animFlagAngle2) return 2;
    return (descr.rotRep == 1 || descr.rotRep == 4) ? 1 : 0;
}

bool animRead(void* obj, uint32_t tag, int32_t index, void* where) {
    if (index == -1) return KxGetAttrs(obj, tag, where, KxTAG_END) == 0;
    return KxGetIndexedAttr(obj, tag, index, where) == 0;
}

// Reads the attribute's current value as the keyframer takes it; the plain area is sized by the type.
void animReadValue(void* obj, const KxTagDescr& descr, int32_t index, const AnimShape& shape, AnimValue& v) {
    if (animIsPlain(descr)) {
        int64_t need = KxSizeofType(descr.type);
        v.ptr = v.area;
        if (need > animInlineBytes) {
            v.ptr = KxAllocMem(uint64_t(need), KxMEMF_CLEAR);
            v.owned = v.ptr != nullptr;
            if (!v.ptr) v.ptr = v.area;
        }
        if (!animRead(obj, descr.tag, index, v.ptr)) memset(v.ptr, 0, v.owned ? uint64_t(need) : sizeof v.area);
        return;
    }
    int64_t bytes = int64_t(shape.numVals) * shape.arraySkip;
    if (bytes > animMaxValueBytes) bytes = 0;
    if (descr.flags & animFlagByValue) {
        v.ptr = KxAllocMem(uint64_t(bytes > 8 ? bytes : 8), KxMEMF_CLEAR);
        v.owned = v.ptr != nullptr;
        if (v.ptr && !animRead(obj, descr.tag, index, v.ptr)) memset(v.ptr, 0, uint64_t(bytes > 8 ? bytes : 8));
        return;
    }
    void* data = nullptr;
    if (animRead(obj, descr.tag, index, &data) && data) {
        v.ptr = data;
        return;
    }
    v.ptr = KxAllocMem(uint64_t(bytes > 8 ? bytes : 8), KxMEMF_CLEAR);
    v.owned = v.ptr != nullptr;
}

// The tag list of KxKFRMM_ADDTAG for the attribute, plus the three items of adding to a choreography.
int64_t animAddTagMsg(void* kf, uint32_t method, const KxTagDescr& descr, int32_t index, const AnimShape& shape,
                      void* value, const double* time, int32_t k) {
    bool weightish = descr.tag == KxTTA_ChoreographyFrequency || descr.tag == KxTTA_ChoreographyWeight;
    uint16_t f = descr.flags;
    return KxSendMsg(kf, method, KxKFRMA_Type, descr.type, KxKFRMA_Tag, descr.tag, KxKFRMA_Index, index,
                     KxKFRMA_IsQuaternionAngle, descr.rotRep == 4 ? 1 : 0, KxKFRMA_AngleType, animAngleType(descr),
                     KxKFRMA_NumVals, shape.numVals, KxKFRMA_ArraySkip, shape.arraySkip, KxKFRMA_IsArray,
                     (f & animFlagArray) ? 1 : 0, KxKFRMA_UseFrequency, weightish ? 0 : 1, KxKFRMA_UseWeight,
                     weightish ? 0 : 1, KxKFRMA_WeightTag, KxTTA_ChoreographyWeight, KxKFRMA_List,
                     (f & animFlagList) ? 1 : 0, KxKFRMA_PerPoint, (f & animFlagPerPoint) ? 1 : 0, KxKFRMA_ByValue,
                     ((f & animFlagByValue) || animIsPlain(descr)) ? 1 : 0, KxKFRMA_Origval, value, KxKFRMA_Time,
                     time, KxCHRYA_Active, k, KxTAG_END);
}

int32_t animActive(void* kf) {
    int32_t a = -1;
    KxGetAttrs(kf, KxCHRYA_Active, &a, KxTAG_END);
    return a;
}

int32_t animCount(void* kf) {
    int32_t n = 0;
    KxGetAttrs(kf, KxCHRYA_Count, &n, KxTAG_END);
    return n;
}

void* animChorObj(void* kf, void* record, int32_t c) {
    return reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_GETCHOROBJ, ttagPtr(record), 0, ttagWord(c)));
}

void* animNewChorObj(void* kf, void* record, int32_t c) {
    return reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_NEWCHOROBJ, ttagPtr(record), 0, ttagWord(c)));
}

int64_t animNewTime(void* kf, KxTTagData* d) {
    return KxSendMsgA3(kf, KxKFRMM_NEWTIME, 0, 0, &d->time);
}

// Hands the starting value to a new constraint object: its key time is 0.0.
void animStore(void* o, void* value) {
    double keyTime = 0.0;
    if (value)
        KxSendMsgA3(o, KxACONSTRM_STOREVALUES, ttagPtr(&keyTime), 0, value);
    else
        KxSendMsgA3(o, KxACONSTRM_GETVALUES, 0, 0, nullptr);
}

// Puts the attribute in the keyframer (k < 0: its global record, else choreography k) and makes sure
// choreography 0 holds its starting value. Answers the tag record or null.
void* animAddToChor(void* obj, KxTTagData* d, const KxTagDescr& descr, int32_t index, int32_t k, bool noTime,
                    AnimValue* valueOut) {
    void* kf = d->keyframer;
    void* record = nullptr;
    if (k < 0) {
        record = reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_TAGISANIMATED, descr.tag, 0, ttagWord(index)));
    } else {
        record = reinterpret_cast<void*>(
            KxSendMsgA3(kf, KxKFRMM_TAGISANIMATEDINCHOREOGRAPHY, k, descr.tag, ttagWord(index)));
        if (record) return record;
    }
    AnimValue local;
    AnimValue& value = valueOut ? *valueOut : local;
    AnimShape shape = animShape(obj, descr);
    if (!record) {
        animReadValue(obj, descr, index, shape, value);
        double zero = 0.0;
        record = reinterpret_cast<void*>(animAddTagMsg(kf, k < 0 ? KxKFRMM_ADDTAG : KxKFRMM_ADDTAGINCHOREOGRAPHY, descr,
                                                       index, shape, value.ptr, noTime ? nullptr : &zero, k));
        if (!record) return nullptr;
    }
    if (animCount(kf) == 0 &&
        !KxSendMsgA3(obj, KxTTM_NEWCHOR, KxCLID_ACASSIGN, -1, const_cast<char*>("init")))
        return nullptr;
    animNewTime(kf, d);
    if (!animChorObj(kf, record, 0)) {
        if (void* o = animNewChorObj(kf, record, 0)) {
            animNewTime(kf, d);
            if (!value.ptr) animReadValue(obj, descr, index, shape, value);
            animStore(o, value.ptr);
        }
    }
    return record;
}

bool animMayRecord(void* obj, KxTTagData* d) {
    if (!(d->flags & TTF_RECORD) || (d->flags & TTF_NORECORD)) return false;
    return !(d->flags & TTF_RECORDSELECTED) || KxSendMsgA3(obj, KxTTM_ISANIMTARGET, 0, 0, nullptr) != 0;
}

int32_t animTagIndex(KxMsgArgs args) {
    return int32_t(args ? KxTagVal(static_cast<KxTagItem*>(args), KxTTA_AniTagIndex, -1) : -1);
}

int64_t animPrepareUnrecorded(void* obj, KxTTagData* d, int64_t force, uint32_t tag, int32_t index) {
    void* kf = d->keyframer;
    if (!kf || ((d->flags & TTF_RECORDANIMATED) && !force)) return 0;
    void* record = reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_TAGISANIMATED, tag, 0, ttagWord(index)));
    if (!record) return 0;
    int32_t a = animActive(kf);
    auto clid = uint32_t(KxSendMsgA3(kf, KxCHRYM_GETCLID, 0, 0, ttagWord(a)));
    if (clid && KxSendClassMsgA3(clid, KxACONSTRM_MATCHESKIND, 0, 0, ttagWord(0))) {
        if (!animChorObj(kf, record, a)) animNewChorObj(kf, record, a);
        return ttagPtr(record);
    }
    if (!KxSendMsgA3(obj, KxTTM_NEWCHOR, KxCLID_ACTRANSL, -1, const_cast<char*>("transl"))) return ttagPtr(record);
    int32_t c = animActive(kf);
    void* o = animChorObj(kf, record, c);
    if (!o || !KxObjectIsOfKind(o, KxCLID_ACTRANSL)) animNewChorObj(kf, record, c);
    return ttagPtr(record);
}

int64_t animAnimateTag(void* obj, KxTTagData* d, int64_t force, KxMsgArgs args, bool prepare) {
    if (d->flags & TTF_EXECUTING) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    auto tag = uint32_t(tags ? KxTagVal(tags, KxTTA_AniTag, 0) : 0);
    int32_t index = animTagIndex(args);
    auto k = int32_t(tags ? KxTagVal(tags, KxTTA_ChorIndex, -1) : -1);
    if (prepare && !(d->flags & TTF_RECORD)) return animPrepareUnrecorded(obj, d, force, tag, index);
    if (!force && !animMayRecord(obj, d)) return 0;
    KxTagDescr descr;
    if (!animDescr(obj, tag, index, &descr) || !(descr.flags & animFlagAnimatable) || (d->flags & TTF_NORECORD))
        return 0;
    void* kf = ttagAllocKeyframer(obj, d);
    if (!kf) return 0;
    AnimValue value;
    auto* record = reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_GETTAG, tag, index, nullptr));
    if (record) {
        animReadValue(obj, descr, index, animShape(obj, descr), value);
    } else {
        if (d->flags & TTF_RECORDANIMATED) return 0;
        record = animAddToChor(obj, d, descr, index, k, force != 0, &value);
        if (!record) return 0;
        if (!value.ptr) animReadValue(obj, descr, index, animShape(obj, descr), value);
    }
    int32_t current = animActive(kf);
    auto clid = uint32_t(KxSendMsgA3(kf, KxCHRYM_GETCLID, 0, 0, ttagWord(current)));
    bool takesKeys = clid && KxSendClassMsgA3(clid, KxACONSTRM_MATCHESKIND, 0, 0, ttagWord(1));
    bool ownWeight = tag == KxTTA_ChoreographyWeight && index >= current;
    int32_t c = current;
    if (!takesKeys || ownWeight) {
        if (!KxSendMsgA3(obj, KxTTM_NEWCHOR, KxCLID_ACKEYFR, -1, const_cast<char*>("keyfr"))) return ttagPtr(record);
        animNewTime(kf, d);
        c = current + 1;
    }
    if (d->flags & TTF_INPUTSCHANGED) ttagRefreshInputs(obj, d);
    if (!animChorObj(kf, record, c))
        if (void* o = animNewChorObj(kf, record, c)) {
            KxSendMsgA3(o, KxACONSTRM_SETORIGVAL, 0, 0, value.ptr);
            double keyTime = 0.0;
            KxSendMsgA3(o, KxACONSTRM_STOREVALUES, ttagPtr(&keyTime), 0, value.ptr);
        }
    return ttagPtr(record);
}

bool animChorDescr(uint32_t tag) {
    return tag == KxTTA_ChoreographyFrequency || tag == KxTTA_ChoreographyWeight || tag == KxTTA_ChoreographyPhase;
}

int64_t animInitTag(void* obj, KxTTagData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto tag = uint32_t(tags ? KxTagVal(tags, KxTTA_AniTag, 0) : 0);
    int32_t index = animTagIndex(args);
    auto k = int32_t(tags ? KxTagVal(tags, KxTTA_ChorIndex, -1) : -1);
    if ((d->flags & TTF_NORECORD) && !d->keyframer) return 0;
    void* kf = ttagAllocKeyframer(obj, d);
    if (!kf) return 0;
    KxTagDescr descr;
    if (animChorDescr(tag)) {
        memset(&descr, 0, sizeof descr);
        descr.tag = tag;
        descr.type = 2;
        descr.index = index;
    } else if (!animDescr(obj, tag, index, &descr)) {
        const char* name = nullptr;
        KxGetAttrs(obj, KxRA_Name, &name, KxTAG_END);
        KxInfoPos("kxttag", __LINE__);
        Kx_Info("Object %s doesn't recognize the attribute %d", name ? name : "", int32_t(tag));
        memset(&descr, 0, sizeof descr);
    }
    AnimValue value;
    void* record = animAddToChor(obj, d, descr, index, k, true, &value);
    if (!record) return 0;
    if (k >= 0 && !animChorObj(kf, record, k))
        if (void* o = animNewChorObj(kf, record, k)) {
            if (!value.ptr) animReadValue(obj, descr, index, animShape(obj, descr), value);
            animStore(o, value.ptr);
        }
    return ttagPtr(record);
}

int64_t animNewAnimTag(void* obj, KxTTagData* d, uint32_t tag, int32_t index) {
    void* kf = ttagAllocKeyframer(obj, d);
    if (!kf) return 0;
    if (int64_t r = KxSendMsgA3(kf, KxKFRMM_TAGISANIMATED, tag, 0, ttagWord(index))) return r;
    KxTagDescr descr;
    if (!animDescr(obj, tag, index, &descr)) return 0;
    AnimShape shape = animShape(obj, descr);
    if (!shape.ok) return 0;
    KxTagItem tags[] = {{KxKFRMA_Type, 0, descr.type},
                        {KxKFRMA_Tag, 0, tag},
                        {KxKFRMA_Index, 0, index},
                        {KxKFRMA_IsQuaternionAngle, 0, descr.rotRep == 4 ? 1 : 0},
                        {KxKFRMA_AngleType, 0, animAngleType(descr)},
                        {KxKFRMA_NumVals, 0, shape.numVals},
                        {KxKFRMA_ArraySkip, 0, shape.arraySkip},
                        {KxKFRMA_IsArray, 0, (descr.flags & animFlagArray) ? 1 : 0},
                        {KxKFRMA_UseFrequency, 0, (tag == KxTTA_ChoreographyFrequency || tag == KxTTA_ChoreographyWeight) ? 0 : 1},
                        {KxKFRMA_UseWeight, 0, (tag == KxTTA_ChoreographyFrequency || tag == KxTTA_ChoreographyWeight) ? 0 : 1},
                        {KxKFRMA_WeightTag, 0, KxTTA_ChoreographyWeight},
                        {KxKFRMA_List, 0, (descr.flags & animFlagList) ? 1 : 0},
                        {KxKFRMA_PerPoint, 0, (descr.flags & animFlagPerPoint) ? 1 : 0},
                        {KxKFRMA_ByValue, 0, ((descr.flags & animFlagByValue) || animIsPlain(descr)) ? 1 : 0},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(kf, KxKFRMM_ADDTAG, 0, 0, tags);
}

int64_t animManageTag(void* obj, KxTTagData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    if (!tags) return 0;
    auto clid = uint32_t(KxTagVal(tags, KxTTA_AniClid, 0));
    auto* name = reinterpret_cast<char*>(KxTagVal(tags, KxTTA_AniName, ttagPtr("noname")));
    auto tag = uint32_t(KxTagVal(tags, KxTTA_AniTag, 0));
    int32_t index = animTagIndex(args);
    auto k = int32_t(KxTagVal(tags, KxTTA_ChorIndex, -1));
    auto* kiObj = reinterpret_cast<void*>(KxTagVal(tags, KxTTA_KiObj, 0));
    bool forceNew = KxTagVal(tags, KxTTA_AniForceNewChor, 0) != 0;
    KxTagDescr descr;
    if (!animDescr(obj, tag, index, &descr)) return 0;
    if ((d->flags & TTF_NORECORD) && !d->keyframer) return 0;
    void* kf = ttagAllocKeyframer(obj, d);
    if (!kf) return 0;
    AnimValue value;
    auto* record = reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_TAGISANIMATED, tag, 0, ttagWord(index)));
    if (record && descr.countTag) {
        int32_t n = 0, have = 0;
        if (!animReadNamed(obj, descr.countTag, descr.index, &n)) {
            KxSendMsgA3(obj, KxTTM_REMOVETAGANIMATTION, tag, 0, ttagWord(index));
            return 0;
        }
        KxSendMsg3(kf, KxKFRMM_GETTAG, tag, index, KxKFRMA_NumVals, &have, KxTAG_END);
        if (n != have) KxSendMsgA3(kf, KxKFRMM_CHANGENUMVALSFORTAG, tag, index, ttagWord(n));
    }
    if (!record) {
        record = static_cast<void*>(animAddToChor(obj, d, descr, index, k, true, &value));
        if (!record) return 0;
    }
    if (!value.ptr) animReadValue(obj, descr, index, animShape(obj, descr), value);
    int32_t current = animActive(kf);
    void* currentInput = reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_GETINPUTOBJ, 0, 0, ttagWord(current)));
    auto currentClid = uint32_t(KxSendMsgA3(kf, KxCHRYM_GETCLID, 0, 0, ttagWord(current)));
    int32_t c = current;
    if ((kiObj && kiObj != currentInput) || forceNew || currentClid != clid) {
        if (!KxSendMsgA3(obj, KxTTM_NEWCHOR, clid, -1, name)) return 0;
        c = current + 1;
    }
    void* o = animChorObj(kf, record, c);
    if (!o || !KxObjectIsOfKind(o, clid)) {
        o = animNewChorObj(kf, record, c);
        if (!o) return 0;
        KxSendMsgA3(o, KxACONSTRM_SETORIGVAL, 0, 0, value.ptr);
    }
    if (kiObj)
        KxSendMsg(obj, KxTTM_SETKEYFRAMEINPUTOBJECT, KxTTA_KiObj, kiObj, KxTTA_KiMth, KxTagVal(tags, KxTTA_KiMth, 0),
                  KxTTA_KiBeginMth, KxTagVal(tags, KxTTA_KiBeginMth, 0), KxTTA_KiEndMth,
                  KxTagVal(tags, KxTTA_KiEndMth, 0), KxTAG_END);
    else
        KxSendMsgA3(kf, KxKFRMM_NEWTIME, 1, 0, &d->time);
    return ttagPtr(record);
}

int64_t animUnmanageTag(void* obj, KxTTagData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    if (!tags || !d->keyframer) return 0;
    auto clid = KxTagVal(tags, KxTTA_AniClid, 0);
    auto tag = uint32_t(KxTagVal(tags, KxTTA_AniTag, 0));
    int32_t index = animTagIndex(args);
    auto* kiObj = reinterpret_cast<void*>(KxTagVal(tags, KxTTA_KiObj, 0));
    if (!KxSendMsgA3(d->keyframer, KxKFRMM_TAGISANIMATED, tag, 0, ttagWord(index))) return 0;
    int64_t id = kiObj ? KxSendMsgA3(kiObj, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr) : 0;
    KxList* inputs = nullptr;
    KxGetAttrs(obj, KxTTA_KeyframeInputs, &inputs, KxTAG_END);
    for (KxNode* n = inputs ? inputs->head : nullptr; n && n->succ; n = n->succ) {
        auto* in = reinterpret_cast<KxTTagInput*>(n);
        if (in->inputId != int32_t(id)) continue;
        if (KxSendMsgA3(d->keyframer, KxCHRYM_GETCLID, 0, 0, ttagWord(in->chor)) != clid) continue;
        return KxSendMsgA3(obj, KxTTM_DELCHOR, 0, 0, ttagWord(in->chor)) ? 1 : 0;
    }
    return 0;
}

int64_t animIsManaged(KxTTagData* d, KxMsgArgs args) {
    void* kf = d->keyframer;
    auto* tags = static_cast<KxTagItem*>(args);
    if (!kf || !tags) return 0;
    auto clid = KxTagVal(tags, KxTTA_AniClid, 0);
    auto tag = uint32_t(KxTagVal(tags, KxTTA_AniTag, 0));
    int32_t index = animTagIndex(args);
    auto c = int32_t(KxTagVal(tags, KxTTA_ChorIndex, -1));
    auto* kiObj = reinterpret_cast<void*>(KxTagVal(tags, KxTTA_KiObj, 0));
    void* record = tag ? reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_TAGISANIMATED, tag, 0, ttagWord(index)))
                       : nullptr;
    if (tag && !record) return 0;
    if (c == -1) c = animActive(kf);
    int32_t count = animCount(kf);
    auto classOf = [&](int32_t i) { return KxSendMsgA3(kf, KxCHRYM_GETCLID, 0, 0, ttagWord(i)); };
    auto inputOf = [&](int32_t i) {
        return reinterpret_cast<void*>(KxSendMsgA3(kf, KxKFRMM_GETINPUTOBJ, 0, 0, ttagWord(i)));
    };
    if (!tag) {
        for (int32_t i = 0; clid && i < count; i++)
            if (classOf(i) == clid) return 1;
        return 0;
    }
    if (c >= 0) {
        void* o = animChorObj(kf, record, c);
        return (o && (!clid || classOf(c) == clid) && (!kiObj || inputOf(c) == kiObj)) ? 1 : 0;
    }
    for (int32_t i = 0; i < count; i++)
        if (animChorObj(kf, record, i) && (!clid || classOf(i) == clid) && (!kiObj || inputOf(i) == kiObj)) return 1;
    return 0;
}

// Get and set messages of the five choreography attributes.
bool animChorAttr(uint32_t tag, uint32_t* getMsg, uint32_t* setMsg, bool* animated) {
    switch (tag) {
    case KxTTA_ChoreographyFrequency: *getMsg = KxCHRYM_GETFREQUENCY; *setMsg = KxCHRYM_SETFREQUENCY; *animated = true; return true;
    case KxTTA_ChoreographyWeight: *getMsg = KxCHRYM_GETWEIGHT; *setMsg = KxCHRYM_SETWEIGHT; *animated = true; return true;
    case KxTTA_ChoreographyActive: *getMsg = KxCHRYM_GETACTIVE; *setMsg = KxCHRYM_SETACTIVE; *animated = false; return true;
    case KxTTA_ChoreographyPeriodic: *getMsg = KxCHRYM_GETPERIODIC; *setMsg = KxCHRYM_SETPERIODIC; *animated = false; return true;
    case KxTTA_ChoreographyPhase: *getMsg = KxCHRYM_GETPHASE; *setMsg = KxCHRYM_SETPHASE; *animated = true; return true;
    default: return false;
    }
}

} // namespace

int64_t ttagAnimMessage(KxClass* cl, void* obj, KxTTagData* d, uint32_t method, int64_t p1, int64_t p2,
                        KxMsgArgs args) {
    switch (method) {
    case KxTTM_ANIMATETAG: return animAnimateTag(obj, d, p1, args, false);
    case KxTTM_PREPANIMTAG: return animAnimateTag(obj, d, p1, args, true);
    case KxTTM_PREPANIMATEDTAG:
        return KxSendMsg2(obj, KxTTM_PREPANIMTAG, 0, KxTTA_AniTag, ttagPtr(args), KxTAG_END);
    case KxTTM_PREPINDEXEDANIMATEDTAG:
        return KxSendMsg2(obj, KxTTM_PREPANIMTAG, 0, KxTTA_AniTag, ttagPtr(args), KxTTA_AniTagIndex, p1, KxTAG_END);
    case KxTTM_INITTAG: return animInitTag(obj, d, args);
    case KxTTM_NEWANIMTAG: return animNewAnimTag(obj, d, uint32_t(p1), int32_t(ttagPtr(args)));
    case KxTTM_MANAGETAG: return animManageTag(obj, d, args);
    case KxTTM_UNMANAGETAG: return animUnmanageTag(obj, d, args);
    case KxTTM_ISMANAGED: return animIsManaged(d, args);
    case KxTTM_MAKECHOREOGRAPHABLE: {
        if (d->keyframer) return ttagPtr(d->keyframer);
        if (d->flags & TTF_NORECORD) return 0;
        void* kf = ttagAllocKeyframer(obj, d);
        if (!kf) return 0;
        if (!KxSendMsgA3(obj, KxTTM_NEWCHOR, KxCLID_ACASSIGN, -1, const_cast<char*>("init"))) return 0;
        animNewTime(kf, d);
        return ttagPtr(kf);
    }
    case KxTTM_ISANIMSENSITIVE: return animMayRecord(obj, d) ? 1 : 0;
    case KxRM_GETINDEXED:
    case KxRM_SETINDEXED: {
        uint32_t getMsg = 0, setMsg = 0;
        bool animated = false;
        if (!animChorAttr(uint32_t(p1), &getMsg, &setMsg, &animated)) return KxInheritA3(cl, obj, method, p1, p2, args);
        int64_t timeArg = p1 == KxTTA_ChoreographyWeight ? ttagPtr(&d->time) : 0;
        auto index = int32_t(p2);
        if (method == KxRM_GETINDEXED) {
            if (!d->keyframer) return p1;
            if (getMsg == KxCHRYM_GETACTIVE || getMsg == KxCHRYM_GETPERIODIC) {
                int32_t v = KxSendMsgA3(d->keyframer, getMsg, index, timeArg, ttagWord(index)) ? 1 : 0;
                if (args) memcpy(args, &v, 4);
            } else {
                KxSendMsgA3(d->keyframer, getMsg, index, timeArg, args);
            }
            return 0;
        }
        if (!d->keyframer && (d->flags & TTF_NORECORD)) return 0;
        void* kf = ttagAllocKeyframer(obj, d);
        if (!kf) return 0;
        void* record = nullptr;
        if (animated)
            record = reinterpret_cast<void*>(KxSendMsg2(obj, KxTTM_PREPANIMTAG, 0, KxTTA_AniTag, p1, KxTTA_AniTagIndex,
                                                        index, KxTTA_AniTagType, 2, KxTAG_END));
        KxSendMsgA3(kf, setMsg, index, timeArg, args);
        if (record) KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, p1, 0, ttagWord(index));
        KxTagItem notice[] = {{uint32_t(p1), 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
        return 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
