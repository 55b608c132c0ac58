// kxttag recording: changed values and keys passed to the keyframer, animation curves looked up for the
// curve editor, choreographies exchanged through streams and keyframers, and the input space.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxids.h"
#include "kxkeyfr2int.h"
#include "kxttagint.h"

namespace {
constexpr uint16_t ttrecFlagAnimatable = 0x2;
constexpr int32_t ttrecValueBytes = 128; // room for the widest plain attribute (a matrix)

bool ttrecRecording(void* obj, KxTTagData* d) {
    if (!(d->flags & TTF_RECORD) || (d->flags & TTF_NORECORD)) return false;
    if ((d->flags & TTF_RECORDSELECTED) && !KxSendMsgA3(obj, KxTTM_ISANIMTARGET, 0, 0, nullptr)) return false;
    return true;
}

bool ttrecDescr(void* obj, uint32_t tag, int64_t index, KxTagDescr* out) {
    memset(out, 0, sizeof(*out));
    if (index < 0) return KxSendMsgA3(obj, KxRM_FINDTAGDESCR, tag, 0, out) != 0;
    return KxSendMsgA3(obj, KxRM_FINDINDEXEDTAGDESCR, tag, index, out) != 0;
}

bool ttrecIsPlain(const KxTagDescr& descr) {
    return !(descr.flags & (KxTDF_ARRAY | KxTDF_OBJECTLIST));
}

// The value to hand on: the value itself (in area) for a plain attribute, the data pointer for an array or
// list attribute. Null when there is nothing to hand on.
void* ttrecReadValue(void* obj, uint32_t tag, int64_t index, const KxTagDescr& descr, uint8_t* area) {
    memset(area, 0, ttrecValueBytes);
    if (ttrecIsPlain(descr)) {
        if (index < 0)
            KxGetAttrs(obj, tag, area, KxTAG_END);
        else
            KxGetIndexedAttr(obj, tag, int32_t(index), area);
        return area;
    }
    void* data = nullptr;
    if (index < 0)
        KxGetAttrs(obj, tag, &data, KxTAG_END);
    else
        KxGetIndexedAttr(obj, tag, int32_t(index), &data);
    return data;
}

// Passes one change on to the keyframer. Answers false when the attribute was not passed.
bool ttrecPass(void* obj, KxTTagData* d, uint32_t tag, int64_t index, bool checkAnimatable) {
    KxTagDescr descr;
    if (!ttrecDescr(obj, tag, index, &descr)) return false;
    if (checkAnimatable && !(descr.flags & ttrecFlagAnimatable)) return false;
    if (d->flags & TTF_INPUTSCHANGED) ttagRebuildInputs(obj, d);
    alignas(16) uint8_t area[ttrecValueBytes];
    void* value = ttrecReadValue(obj, tag, index, descr, area);
    if (!value) return true;
    if (d->keyframer) KxSendMsgA3(d->keyframer, KxKFRMM_TAGCHANGED, tag, index < 0 ? -1 : index, value);
    return true;
}

int64_t ttrecChanged(void* obj, KxTTagData* d, uint32_t tag, int64_t index, bool indexed) {
    if (d->flags & TTF_EXECUTING) return 1;
    // Recording only the targets: the others neither record nor pass anything on.
    if ((d->flags & TTF_RECORD) && !(d->flags & TTF_NORECORD) && (d->flags & TTF_RECORDSELECTED) &&
        !KxSendMsgA3(obj, KxTTM_ISANIMTARGET, 0, 0, nullptr))
        return 0;
    if (ttrecRecording(obj, d)) {
        if (!ttagAllocKeyframer(obj, d)) return 0;
        KxTagDescr descr;
        if (!ttrecDescr(obj, tag, index, &descr) || !(descr.flags & ttrecFlagAnimatable)) return 0;
        ttrecPass(obj, d, tag, index, true);
        return 1;
    }
    if (!d->keyframer) return 0;
    if (indexed) {
        if (KxSendMsgA3(d->keyframer, KxKFRMM_TAGISANIMATED, tag, 0, ttagWord(index)))
            ttrecPass(obj, d, tag, index, false);
        return 0;
    }
    ttrecPass(obj, d, tag, index, true);
    return 0;
}

void ttrecAddKey(void* obj, KxTTagData* d, uint32_t tag, int64_t index) {
    KxTagDescr descr;
    if (!ttrecDescr(obj, tag, index, &descr) || !(descr.flags & ttrecFlagAnimatable)) return;
    alignas(16) uint8_t area[ttrecValueBytes];
    void* value = ttrecReadValue(obj, tag, index, descr, area);
    if (!value || !d->keyframer) return;
    KxSendMsgA3(d->keyframer, KxKFRMM_NEWKEY, tag, index, value);
}

int64_t ttrecAddKeyframe(void* obj, KxTTagData* d, int64_t tag, KxMsgArgs args) {
    if (d->flags & TTF_EXECUTING) return 1;
    if (d->flags & TTF_NORECORD) return 0;
    if (!ttagAllocKeyframer(obj, d)) return 0;
    if (tag <= 0) {
        KxList* records = nullptr;
        KxGetAttrs(d->keyframer, KxKFRMA_AnimatedAttrs, &records, KxTAG_END);
        for (KxNode* n = records ? records->head : nullptr; n && n->succ;) {
            KxNode* next = n->succ;
            auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
            ttrecAddKey(obj, d, r->tag, r->index);
            n = next;
        }
    } else {
        ttrecAddKey(obj, d, uint32_t(tag), int64_t(reinterpret_cast<intptr_t>(args)));
    }
    KxTagItem list[] = {{KxTTM_ADDKEYFRAME, 0, 0}, {KxTTA_Keyframer, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    return 1;
}

int64_t ttrecSetTolerance(void* obj, KxTTagData* d, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    void* input = nullptr;
    KxSendMsg(obj, KxTTM_GETKEYFRAMEINPUTOBJECT, KxTTA_KiObj, &input, KxTAG_END);
    if (input) return 0;
    KxSetAttrs(d->keyframer, KxKFRMA_NewKeyTolerance, args, KxTAG_END);
    return 1;
}

// Reads a count or selection attribute that a descriptor names; false when it has no descriptor.
bool ttrecReadNamed(void* obj, uint32_t tag, int32_t index, void* out) {
    KxTagDescr sub;
    if (!ttrecDescr(obj, tag, -1, &sub)) return false;
    if ((sub.flags & KxTDF_INDEXED) && index >= 0)
        KxGetIndexedAttr(obj, tag, index, out);
    else
        KxGetAttrs(obj, tag, out, KxTAG_END);
    return true;
}

// The single selected point of an array attribute: its index, -1 when none or more than one are selected,
// -2 when the count or the selection is missing or the count is not positive.
int32_t ttrecSelectedPoint(void* obj, const KxTagDescr& descr) {
    int32_t count = 0;
    const uint8_t* selection = nullptr;
    if (!descr.countTag || !ttrecReadNamed(obj, descr.countTag, descr.index, &count) || count <= 0) return -2;
    if (!descr.selTag || !ttrecReadNamed(obj, descr.selTag, descr.index, &selection) || !selection) return -2;
    int32_t found = -1;
    for (int32_t i = 0; i < count; i++) {
        if (!selection[i]) continue;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

int64_t ttrecGetCurve(void* obj, KxTTagData* d, int64_t tag, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    auto index = int64_t(reinterpret_cast<intptr_t>(args));
    KxTagDescr descr;
    if (!ttrecDescr(obj, uint32_t(tag), index, &descr)) return 0;
    int32_t point = 0;
    if (!ttrecIsPlain(descr)) {
        point = ttrecSelectedPoint(obj, descr);
        if (point < 0) return 0;
    }
    return KxSendMsgA3(d->keyframer, KxKFRMM_GETCURVE, point, tag, args);
}

int64_t ttrecGetCurveForChor(void* obj, KxTTagData* d, int64_t tag, int64_t index, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    const int64_t chor = tags ? KxTagVal(tags, KxTTA_ChoreographyIndex, -1) : -1;
    int64_t point = tags ? KxTagVal(tags, KxTTA_PointIndex, -1) : -1;
    if (point < 0) {
        KxTagDescr descr;
        if (!ttrecDescr(obj, uint32_t(tag), index, &descr)) return 0;
        if (ttrecIsPlain(descr)) {
            point = 0;
        } else if (!descr.selTag) {
            point = -1;
        } else {
            int32_t p = ttrecSelectedPoint(obj, descr);
            if (p < 0) return 0;
            point = p;
        }
    }
    return KxSendMsg2(d->keyframer, KxKFRMM_GETCURVEFORCHOREOGRAPHY, tag, index, KxCHRYA_Active, chor,
                      KxKFRMA_Index, point, KxTAG_END);
}

int64_t ttrecWriteChor(void* obj, KxTTagData* d, int64_t index, KxMsgArgs args) {
    if (!ttagAllocKeyframer(obj, d)) return 0;
    if (index == 0) return KxSendMsgA3(d->keyframer, KxRM_WRITE, 0, 0, args);
    void* temp = KxObjectCreate(KxCLID_KEYFRAME2, KxKFRMA_UserObject, obj, KxTAG_END);
    if (!temp) return 0;
    if (!KxSendMsgA3(temp, KxCHRYM_EXCHANGECHOREOGRAPHY, index, 0, d->keyframer)) {
        KxObjectDelete(temp);
        return 0;
    }
    int64_t written = KxSendMsgA3(temp, KxRM_WRITE, 0, 0, args);
    KxObjectDelete(temp);
    return written;
}

int64_t ttrecReadChor(void* obj, KxTTagData* d, KxMsgArgs args) {
    if (!ttagAllocKeyframer(obj, d)) return 0;
    void* loaded = KxObjectLoad(nullptr, KxTAG_MORE, args);
    if (!loaded) return 0;
    KxList* records = nullptr;
    KxGetAttrs(loaded, KxKFRMA_AnimatedAttrs, &records, KxTAG_END);
    for (KxNode* n = records ? records->head : nullptr; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        KxSendMsg(obj, KxTTM_INITTAG, KxTTA_AniTag, r->tag, KxTTA_AniTagIndex, r->index, KxTTA_ChorIndex, 0,
                  KxTAG_END);
    }
    int32_t count = 0;
    KxGetAttrs(loaded, KxCHRYA_Count, &count, KxTAG_END);
    for (int32_t i = count == 1 ? 0 : 1; i < count; i++) {
        if (!d->keyframer || !KxSendMsgA3(d->keyframer, KxCHRYM_EXCHANGECHOREOGRAPHY, i, 0, loaded)) {
            KxObjectDelete(loaded);
            return 0;
        }
    }
    KxTagItem list[] = {{KxTTA_Keyframer, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    KxObjectDelete(loaded);
    return 1;
}

int64_t ttrecInputSpace(void* obj, KxTTagData* d, int64_t p1, KxMsgArgs args, bool set) {
    if (!d->keyframer || !args) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    const int64_t tag = KxTagVal(tags, KxTTA_AniTag, 0);
    const int64_t index = KxTagVal(tags, KxTTA_AniTagIndex, -1);
    const int64_t chor = KxTagVal(tags, KxTTA_ChorIndex, -1);
    int64_t record = KxSendMsgA3(d->keyframer, KxKFRMM_TAGISANIMATED, tag, 0, ttagWord(index));
    if (!record) return 0;
    auto* cobj = reinterpret_cast<void*>(KxSendMsgA3(d->keyframer, KxKFRMM_GETCHOROBJ, record, 0, ttagWord(chor)));
    if (!cobj) return 0;
    if (set) {
        KxSetAttrs(cobj, KxACONSTRA_InputSpace, p1, KxTAG_END);
        return 1;
    }
    if (!p1) return 0;
    KxGetAttrs(cobj, KxACONSTRA_InputSpace, reinterpret_cast<void*>(p1), KxTAG_END);
    return 1;
}

int64_t ttrecPurge(void* obj, KxTTagData* d) {
    if (!d->keyframer) return 0;
    int32_t count = 0;
    KxGetAttrs(d->keyframer, KxCHRYA_Count, &count, KxTAG_END);
    if (count >= 2) return 0;
    KxSendMsgA3(obj, KxTTM_DELETEKEYFRAMER, 0, 0, nullptr);
    return 1;
}
} // namespace

int64_t ttagRecordMessage(void* obj, KxTTagData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxTTM_CHANGEANIMATEDTAGVALUE:
        return ttrecChanged(obj, d, uint32_t(reinterpret_cast<uintptr_t>(args)), -1, false);
    case KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE: {
        auto index = int64_t(reinterpret_cast<intptr_t>(args));
        return ttrecChanged(obj, d, uint32_t(p1), index < 0 ? -1 : index, index >= 0);
    }
    case KxTTM_ADDKEYFRAME: return ttrecAddKeyframe(obj, d, p1, args);
    case KxTTM_SETADDKEYTOLERANCE: return ttrecSetTolerance(obj, d, args);
    case KxTTM_GETANIMATIONCURVE: return ttrecGetCurve(obj, d, p1, args);
    case KxTTM_GETANIMCURVEFORCHOR: return ttrecGetCurveForChor(obj, d, p1, p2, args);
    case KxTTM_WRITECHOREOGRAPHY: return ttrecWriteChor(obj, d, p1, args);
    case KxTTM_READCHOREOGRAPHY: return ttrecReadChor(obj, d, args);
    case KxTTM_EXCHANGECHOREOGRAPHY:
        if (!ttagAllocKeyframer(obj, d)) return 0;
        return KxSendMsgA3(d->keyframer, KxCHRYM_EXCHANGECHOREOGRAPHY, p1, p2, args);
    case KxTTM_PURGECHORS: return ttrecPurge(obj, d);
    case KxTTM_GETINPUTSPACE: return ttrecInputSpace(obj, d, p1, args, false);
    case KxTTM_SETINPUTSPACE: return ttrecInputSpace(obj, d, p1, args, true);
    default: return 0;
    }
}
