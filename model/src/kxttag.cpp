// kxttag: the time-tagged object, base of every scene object; typed attributes and animation hooks.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxslctblids.h"
#include "kxkeyfr2int.h"
#include "kxttagint.h"

KxTTagClassState kxTTagState = {};

namespace {
constexpr uint32_t ttagNewFlags = TTF_ENABLED | TTF_RECORDSELECTED;
constexpr uint32_t ttagFreeNodeListMsg = 70081;
constexpr uint32_t ttagSetTagPerPointMsg = 70043;
constexpr int32_t ttagSubAttrSlots = 16; // room for the largest value: a matrix

// ---- life ----

int64_t ttagCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxTTagData* d = ttagDataOf(cl, created);
    d->flags = ttagNewFlags;
    if (args) ttagSet(cl, created, args, true);
    return ttagPtr(created);
}

int64_t ttagDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTTagData* d = ttagDataOf(cl, obj);
    ttagFreeDependents(obj, d, false);
    ttagFreeInputs(obj, d, true);
    if (d->keyframer) ttagReleaseKeyframer(obj, d);
    KxFreeMem(d->tags);
    d->tags = nullptr;
    d->tagsSize = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t ttagCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxTTagData* s = ttagDataOf(cl, obj);
    KxTTagData* c = ttagDataOf(cl, copy);
    // The superclass copied the bytes: nothing the source owns may stay in the copy.
    c->tags = nullptr;
    c->tagsSize = 0;
    c->keyframer = nullptr;
    c->flags &= ~(TTF_ENABLED | TTF_DEPENDENTS | TTF_INPUTS);
    if (s->tags) {
        auto* block = static_cast<uint8_t*>(KxAllocMem(uint64_t(s->tagsSize), 0));
        if (!block) {
            KxObjectDelete(copy);
            return 0;
        }
        memcpy(block, s->tags, uint64_t(s->tagsSize));
        c->tags = block;
        c->tagsSize = s->tagsSize;
        if (uint8_t* e = ttagFind(c, KxTTA_Dependents)) memset(e + 8, 0, 8);
        if (uint8_t* e = ttagFind(c, KxTTA_KeyframeInputs)) memset(e + 8, 0, 8);
    }
    if (s->keyframer) {
        auto* kf = reinterpret_cast<void*>(KxSendMsgA3(s->keyframer, KxRM_COPY, 0, 0, nullptr));
        if (kf) ttagAttachKeyframer(copy, c, kf, false);
    }
    ttagCopyLists(copy, c, obj, s);
    return ttagPtr(copy);
}

// ---- class attributes and class-wide tables ----

int64_t ttagSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxTTA_ChorAttachMth: kxTTagState.attachMth = int32_t(item->value); break;
        case KxTTA_ChorReleaseMth: kxTTagState.releaseMth = int32_t(item->value); break;
        case KxTTA_FrameMth: kxTTagState.frameMth = int32_t(item->value); break;
        case KxTTA_ClassReserved: kxTTagState.reserved48 = int32_t(item->value); break;
        case KxTTA_DependencyTags: break; // read only
        default:
            if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = ttagPtr(item);
        }
    }
    return result;
}

int64_t ttagGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (item->tag) {
        case KxTTA_ChorAttachMth:
            if (a) *a = kxTTagState.attachMth;
            break;
        case KxTTA_ChorReleaseMth:
            if (a) *a = kxTTagState.releaseMth;
            break;
        case KxTTA_FrameMth:
            if (a) *a = kxTTagState.frameMth;
            break;
        case KxTTA_ClassReserved:
            if (a) *a = kxTTagState.reserved48;
            break;
        case KxTTA_DependencyTags:
            if (item->value) *reinterpret_cast<uint32_t**>(item->value) = kxTTagState.dependencyTags;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = ttagPtr(item);
        }
    }
    return result;
}

int64_t ttagRegisterNoSaveTag(KxMsgArgs args) {
    auto tag = uint32_t(reinterpret_cast<uintptr_t>(args));
    KxTTagClassState& s = kxTTagState;
    for (int32_t i = 0; i < s.noSaveCount; i++)
        if (s.noSave[i] == tag) return 1;
    if (s.noSaveCount == s.noSaveCapacity) {
        auto* grown = static_cast<uint32_t*>(KxAllocMem(uint64_t(s.noSaveCapacity + 10) * 4, KxMEMF_CLEAR));
        if (!grown) return 0;
        if (s.noSave) memcpy(grown, s.noSave, uint64_t(s.noSaveCount) * 4);
        KxFreeMem(s.noSave);
        s.noSave = grown;
        s.noSaveCapacity += 10;
    }
    s.noSave[s.noSaveCount++] = tag;
    return 1;
}

int64_t ttagClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == kxTTagState.cl) {
        KxFreeMem(kxTTagState.noSave);
        ttagFreeInterpreters();
        kxTTagState = {};
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 1;
}

// ---- forwarding to the keyframer ----

int64_t ttagForward(KxTTagData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    return KxSendMsgA3(d->keyframer, method, p1, p2, args);
}

void ttagChangedOne(void* obj, uint32_t tag) {
    KxTagItem list[] = {{tag, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

// Sends the keyframer one message per item of the list, p1 = the tag and args = its value.
int64_t ttagForwardEach(KxTTagData* d, uint32_t method, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        KxSendMsgA3(d->keyframer, method, item->tag, 0, ttagWord(item->value));
    return 1;
}

// ---- messages with their own rules ----

int64_t ttagGetOrigVal(KxTTagData* d, int64_t kind, int64_t tag, KxMsgArgs args) {
    if (!d->keyframer) return 0;
    int32_t count = 0;
    KxGetAttrs(d->keyframer, KxCHRYA_Count, &count, KxTAG_END);
    for (int32_t i = 0; i < count; i++) {
        if (KxSendMsgA3(d->keyframer, KxCHRYM_GETCLID, 0, 0, ttagWord(i)) != kind) continue;
        int64_t record = KxSendMsgA3(d->keyframer, KxKFRMM_TAGISANIMATEDINCHOREOGRAPHY, i, tag, args);
        if (!record) continue;
        auto* chorObj =
            reinterpret_cast<void*>(KxSendMsgA3(d->keyframer, KxKFRMM_GETCHOROBJ, record, 0, ttagWord(i)));
        if (!chorObj) continue;
        int64_t value = 0;
        KxGetAttrs(chorObj, KxACONSTRA_Values, &value, KxTAG_END);
        return value;
    }
    return 0;
}

// Changes one component of an attribute. The buffer holds the largest value an attribute can have.
int64_t ttagSetSubAttr(void* obj, int64_t attr, int64_t component, KxMsgArgs args) {
    if (component < 0 || component > 9)
        KX_FAIL("kxttag", 3120, 0, "Component %d out of range", int32_t(component));
    if (!args) return 0;
    int64_t buffer[ttagSubAttrSlots] = {};
    KxGetAttrs(obj, uint32_t(attr), buffer, KxTAG_END);
    memcpy(&buffer[component], args, 8);
    KxSetAttrs(obj, uint32_t(attr), buffer, KxTAG_END);
    return 1;
}

int64_t ttagFreeNodeList(void* obj, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list)
        while (void* node = KxRemHead(list))
            KxFreeMem(node);
    return ttagPtr(obj);
}

int64_t ttagCopyAnimatedAttrs(KxTTagData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* source = reinterpret_cast<void*>(p1);
    if (!d->keyframer || !source || !KxObjectIsOfKind(source, KxCLID_TTAG)) return 0;
    void* sourceKf = nullptr;
    KxGetAttrs(source, KxTTA_Keyframer, &sourceKf, KxTAG_END);
    if (!sourceKf) return 0;
    return KxSendMsgA3(d->keyframer, KxKFRMM_COPYANIMATEDATTRS, ttagPtr(sourceKf), p2, args);
}

int64_t ttagGetChorCount(KxTTagData* d) {
    int32_t count = 0;
    if (d->keyframer) KxGetAttrs(d->keyframer, KxCHRYA_Count, &count, KxTAG_END);
    return count;
}

// Script output comes as a format and one argument. The format is data: only "%s" is applied,
// any other format is shown as it stands.
const char* ttagScriptText(int64_t format, KxMsgArgs args) {
    const char* f = reinterpret_cast<const char*>(format);
    if (!f || strcmp(f, "%s") == 0) return args ? static_cast<const char*>(args) : "";
    return f;
}

// ---- dispatcher ----

int64_t ttagDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return ttagCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return ttagSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return ttagGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return ttagClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: ttagFreeInterpreters(); return 1;
    case KxTTCM_REGISTERDEPENDENCYTAG: return ttagRegisterDependencyTag(args);
    case KxTTCM_REGISTERNOSAVETAG: return ttagRegisterNoSaveTag(args);
    case KxTTM_SCRIPTOUTPUT:
        KxInfoPos("kxttag", 3301);
        Kx_Info("%s", ttagScriptText(p1, args));
        return 1;
    case KxTTM_SCRIPTERROR:
        KxErrPos("kxttag", 3305);
        Kx_Error("%s", ttagScriptText(p1, args));
        return 1;
    default: break;
    }
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxTTagData* d = ttagDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return ttagDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return ttagSet(cl, obj, args, false);
    case KxRM_GET: return ttagGet(cl, obj, args);
    case KxRM_READ: return ttagRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return ttagWrite(cl, obj, p1, p2, args);
    case KxRM_UPDATE: return ttagUpdate(obj, d);
    case KxRM_REMOVE:
        KxSendMsgA3(obj, KxTTM_REMOVEREFERENCES, 0, 0, nullptr);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_MAKETAGLIST: return ttagMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return ttagFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return ttagNameForTag(cl, obj, method, p1, p2, args);
    case KxRM_NAMEFORINDEXEDTAG: return ttagNameForTag(cl, obj, method, p1, p2, args);
    case KxRM_COPY: return ttagCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return ttagAssign(cl, obj, p1, p2, args);
    case KxRM_ISYOURTAG:
        if (reinterpret_cast<uintptr_t>(args) >> 24 & 0xFF) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return ttagFindDescrByName(cl, obj, p1, p2, args);
    case KxMM_CHANGED: ttagChangedHook(obj, d, args); return KxInheritA3(cl, obj, method, p1, p2, args);

    case KxTTM_CHANGETAG: return ttagChangeTag(cl, obj, args);
    case KxTTM_DELETETAG: return ttagDeleteTag(cl, obj, args);
    case KxTTM_ENUM: return ttagEnum(cl, obj, p1, args);
    case KxTTM_FINDTAG: return ttagPtr(ttagFind(d, uint32_t(reinterpret_cast<uintptr_t>(args))));
    case KxTTM_TAGISANIMATED: return ttagForward(d, KxKFRMM_TAGISANIMATED, p1, 0, args);
    case KxTTM_REMOVETAGANIMATTION:
        if (!d->keyframer) return 0;
        ttagForward(d, KxKFRMM_REMOVETAG, p1, p2, args);
        ttagChangedOne(obj, KxTTM_REMOVETAGANIMATTION);
        return 1;
    case KxTTM_ANIMRECORD: {
        int64_t was = (d->flags & TTF_RECORD) ? 1 : 0;
        if (args)
            d->flags |= TTF_RECORD;
        else
            d->flags &= ~TTF_RECORD;
        return was;
    }
    case KxTTM_TIME: return ttagTime(obj, d, args);
    case KxTTM_GETKEYFRAMEINPUTOBJECT: return ttagGetKeyframeInput(obj, d, args);
    case KxTTM_SETKEYFRAMEINPUTOBJECT: return ttagSetKeyframeInput(obj, d, args);
    case KxTTM_REMOVEKEYFRAMEINPUT:
        return ttagRemoveKeyframeInput(obj, d, int32_t(reinterpret_cast<intptr_t>(args)));
    case KxTTM_ISANIMTARGET: return 1;
    case KxTTM_GETCURRENTTIME: return ttagDoAtOnce(obj, KxTTA_GetTimeMth, 0, 0, args);
    case KxTTM_FINDTAGCLOSE: return ttagFindTagClose(obj, p1, p2, args);
    case KxTTM_ALLOCANDGETUNIQUEID: return ttagAllocUniqueId(obj, d);
    case KxTTM_ADDDEPENDENTTAGGED: return ttagAddDependentTagged(obj, d, p1, ttagPtr(args));
    case KxTTM_REMOVEDEPENDENTTAGGED: return ttagRemoveDependentTagged(obj, d, p1, ttagPtr(args));
    case KxTTM_ENUMDEPENDENTS: return ttagEnumDependents(obj, d, args);
    case KxTTM_REMOVEALLTAGGEDDEPENDENTS: return ttagRemoveAllTaggedDependents(obj, d);
    case KxTTM_PROCESSSCRIPT: return ttagProcessScript(obj, d);
    case KxTTM_ENUMEXTERNALFILES: return 1;
    case KxTTM_TRANSFORMTIMELINES: return ttagTransformTimelines(obj, d, p1, p2, args);
    case KxTTM_USESMATERIAL: return 0;
    case KxTTM_ISANIMATED: return ttagPtr(d->keyframer);
    case KxTTM_GETTIMELINE: return ttagGetTimeline(obj, d, args);
    case KxTTM_SETTIMELINE: return ttagSetTimeline(obj, d, p1, args);
    case KxTTM_TOABSTIME: return ttagToTime(obj, args, true);
    case KxTTM_TOOBJTIME: return ttagToTime(obj, args, false);
    case KxTTM_ALLOCANDGETKEYFRAMER: return ttagPtr(ttagAllocKeyframer(obj, d));
    // animated attributes and choreography attributes
    case KxRM_SETINDEXED:
    case KxRM_GETINDEXED:
    case KxTTM_ANIMATETAG:
    case KxTTM_PREPANIMTAG:
    case KxTTM_PREPANIMATEDTAG:
    case KxTTM_PREPINDEXEDANIMATEDTAG:
    case KxTTM_INITTAG:
    case KxTTM_NEWANIMTAG:
    case KxTTM_MANAGETAG:
    case KxTTM_UNMANAGETAG:
    case KxTTM_ISMANAGED:
    case KxTTM_MAKECHOREOGRAPHABLE:
    case KxTTM_ISANIMSENSITIVE: return ttagAnimMessage(cl, obj, d, method, p1, p2, args);
    case KxTTM_REMOVETAGCHOREOGRAPHY:
        if (!d->keyframer) return 0;
        ttagForward(d, KxKFRMM_DELCHOROBJFORTAG, p1, p2, args);
        ttagChangedOne(obj, KxTTM_REMOVETAGCHOREOGRAPHY);
        return 1;
    case KxTTM_REMOVEUNRESOLVEDDEPENDENTS: return ttagRemoveUnresolved(obj, d, ttagPtr(args));
    case ttagSetTagPerPointMsg:
        if (!d->keyframer) return 0;
        ttagForward(d, KxKFRMM_SETTAGPERPOINT, p1, 0, args);
        return 1;
    case KxTTM_DOMSGAWHENIDLE: return ttagDoAtOnce(obj, KxTTA_DoMsgAWhenIdleMth, p1, p2, args);
    case KxTTM_FLUSHIDLES: return ttagDoAtOnce(obj, KxTTA_FlushIdlesMth, 0, 0, args);
    case KxTTM_BEGINANIM: ttagForward(d, KxCHRYM_BEGINANIM, 0, 0, nullptr); return 0;
    case KxTTM_ENDANIM: return ttagForward(d, KxCHRYM_ENDANIM, 0, 0, nullptr);
    case KxTTM_GETENDTIME: return ttagDoAtOnce(obj, KxTTA_GetEndTimeMth, 0, 0, args);
    case KxTTM_GETWEIGHT:
        if (args) *static_cast<double*>(args) = 1.0;
        return 1;
    case KxTTM_WEIGHTCHANGED:
        if (!d->keyframer) return 0;
        ttagForward(d, KxKFRMM_WEIGHTCHANGED, 0, 0, nullptr);
        return 1;
    case KxTTM_CHANGEDEPENDENTTAGGED: return ttagChangeDependentTagged(d, p1, p2, ttagPtr(args));
    case KxTTM_ENUMDEPENDENTREFERENCES: return ttagEnumDependentReferences(obj, d, args);
    case KxTTM_GETORIGVAL: return ttagGetOrigVal(d, p1, p2, args);
    case KxTTM_REMOVEREFERENCES: return ttagRemoveReferences(obj, d, p1, p2, args);
    case 70056:
    case 70057: return 0;
    case KxTTM_SETSUBATTR: return ttagSetSubAttr(obj, p1, p2, args);
    case KxTTM_TOGLOBALTIME: return ttagForward(d, KxCHRYM_MAPLOCALTOGLOBAL, p1, 0, args);
    case KxTTM_TOLOCALTIME: return ttagForward(d, KxCHRYM_MAPGLOBALTOLOCAL, p1, 0, args);
    case KxTTM_TAGISANIMATEDINCHOREOGRAPHY:
        return ttagForward(d, KxKFRMM_TAGISANIMATEDINCHOREOGRAPHY, p1, p2, args);
    case KxTTM_BREAKTAGS: return ttagForwardEach(d, KxKFRMM_BREAK, args);
    case KxTTM_ISENABLED: return (d->flags & TTF_ENABLED) ? 1 : 0;
    case KxTTM_GETCHORINPUT: return ttagGetChorInput(obj, d, int32_t(reinterpret_cast<intptr_t>(args)));
    case KxTTM_NEWCHOROBJ: {
        int64_t made = ttagForward(d, KxKFRMM_NEWCHOROBJ, p1, 0, args);
        if (d->keyframer) ttagRefreshInputs(obj, d);
        return made;
    }
    case KxTTM_DELCHOROBJ: return ttagForward(d, KxKFRMM_DELCHOROBJ, p1, 0, args);
    case KxTTM_RESOLVEREFS: return ttagResolveRefs(obj, d, ttagPtr(args));
    case KxTTM_RECONSTRUCT: return ttagReconstruct(obj, d, ttagPtr(args));
    case KxTTM_RECORD: return ttagRecord(obj, args);
    case KxTTM_RECONSTRUCTOPTIMIZED: return ttagReconstructOptimized(obj, d, ttagPtr(args));
    case KxTTM_EXECUTE: return ttagExecute(obj, d);
    case KxTTM_MIRRORTIMELINE: return ttagMirrorTimeline(obj, d, ttagPtr(args));
    case KxTTM_SETTAGVALUE: return ttagSetTagValue(cl, obj, p1, ttagPtr(args));
    case KxTTM_FLUSHSELECTEDIDLES: return ttagDoAtOnce(obj, KxTTA_FlushSelectedIdlesMth, p1, p2, args);
    case ttagFreeNodeListMsg: return ttagFreeNodeList(obj, args);
    case KxTTM_ISTIMEBASED: return ttagForward(d, KxKFRMM_ISTIMEBASED, 0, 0, nullptr);
    case KxTTM_CALLUPDATE:
        if (!p1) return 0;
        return KxSendMsgA3(reinterpret_cast<void*>(p1), KxRM_UPDATE, ttagPtr(obj), p2, args);
    case KxTTM_MAKETARGET:
        if (args)
            d->flags |= TTF_TARGET;
        else
            d->flags &= ~TTF_TARGET;
        return 1;
    case KxTTM_ISTARGET: return (d->flags & TTF_TARGET) ? 1 : 0;
    case KxTTM_SETTAGS: return ttagSet(cl, obj, args, true);
    case KxTTM_LOADREADY: return ttagLoadReady(cl, obj);
    case KxTTM_SETITAG:
    case KxTTM_SETFTAG:
    case KxTTM_SETVTAG:
    case KxTTM_SETCSTAG:
    case KxTTM_SETAXISTAG: return ttagSetTextTag(cl, obj, p1, ttagPtr(args));
    case KxTTM_GETITAG:
    case KxTTM_GETFTAG:
    case KxTTM_GETVTAG:
    case KxTTM_GETCSTAG:
    case KxTTM_GETAXISTAG: return ttagGetTextTag(cl, obj, p1, args);
    case KxTTM_UPDATETAGSIZE: return ttagUpdateTagSize(cl, obj, p1, args);
    case KxTTM_DELCHORBYINPUT: return ttagDelChorByInput(obj, d, args);
    case KxTTM_RESETKEYFRAMEINPUTOBJECT:
        return ttagResetKeyframeInput(obj, d, p1, int32_t(reinterpret_cast<intptr_t>(args)));
    case KxTTM_CHORCHANGED: return ttagChorChanged(obj, args);
    case KxTTM_COPYANIMATEDATTRS: return ttagCopyAnimatedAttrs(d, p1, p2, args);
    case KxTTM_TAGENABLEKEYFR: return ttagForward(d, KxKFRMM_TAGENABLEKEYFR, p1, p2, args);
    case KxTTM_SELECTANIMTAG: return ttagForward(d, KxKFRMM_SELECTTAG, p1, p2, args);
    case KxTTM_ANIMTAGISSELECTED: return ttagForward(d, KxKFRMM_TAGISSELECTED, p1, 0, args);
    case KxTTM_TAGISKEYFRENABLED: return ttagForward(d, KxKFRMM_TAGISKEYFRENABLED, p1, 0, args);
    case KxTTM_GETCHORNAME: return ttagForward(d, KxCHRYM_GETCHORNAME, 0, 0, args);
    case KxTTM_GETCHORCLID: return ttagForward(d, KxCHRYM_GETCLID, 0, 0, args);
    case KxTTM_GETCHORCOUNT: return ttagGetChorCount(d);
    case KxTTM_FLUSHTAGS: return ttagForwardEach(d, KxKFRMM_FLUSH, args);
    case KxTTM_SPLITTIMELINE: return ttagSplitTimeline(obj, d, p1, args);
    case KxTTM_KEYFRAME: return ttagKeyframe(obj, d, p1, args);
    case KxTTM_TAGIDCHANGED: {
        bool sent = false;
        ttagDelegate(obj, KxTTA_InvTagCloseMth, p1, p2, args, &sent);
        return sent ? ttagPtr(obj) : 0;
    }
    case KxTTM_MAPFROMINPUT:
    case KxTTM_MAPTOINPUT: return 0;
    case KxTTM_SENDTAGGEDUPDATES: return ttagSendTaggedUpdates(obj, d, args);
    case KxTTM_DOASYNCEXCLUSIVE: return ttagDoAtOnce(obj, KxTTA_DoAsyncExclusiveMth, p1, p2, args);
    case KxTTM_DOASYNCSHARED: return ttagDoAtOnce(obj, KxTTA_DoAsyncSharedMth, p1, p2, args);
    case KxTTM_DOASYNC: return ttagDoAtOnce(obj, KxTTA_DoAsyncMth, p1, p2, args);
    // choreography list and exchange
    case KxTTM_NEWCHOR:
    case KxTTM_DELCHOR:
    case KxTTM_COPYCHOR:
    case KxTTM_MOVECHOR:
    case KxTTM_DELETEKEYFRAMER:
    case KxTTM_UP:
    case KxTTM_DOWN:
    case KxTTM_TOP:
    case KxTTM_BOTTOM:
    case KxTTM_SHOWCHOR:
    case KxTTM_HIDECHOR:
    case KxTTM_SHOWALLCHORS:
    case KxTTM_GETCHORBYINPUT:
    case KxTTM_SUPPORTKEYFRAMING:
    case 70080:
    case KxTTM_UNSELECTALLKNOTS:
    case KxTTM_SELECTKNOT:
    case KxTTM_TRANSLATESELECTEDKNOTS:
    case KxTTM_DELETESELECTEDKNOTS:
    case KxTTM_DUPLICATESELECTEDKNOTS:
    case KxTTM_SETSELECTEDKNOTS:
    case KxTTM_ENUMTIMELINES:
    case KxTTM_GETNEXTKNOTPOS:
    case KxTTM_GETPREVIOUSKNOTPOS:
    case KxTTM_SHARPENSELECTEDKNOTS: return ttagChorMessage(obj, d, method, p1, p2, args);
    case KxTTM_CHANGEANIMATEDTAGVALUE:
    case KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE:
    case KxTTM_ADDKEYFRAME:
    case KxTTM_SETADDKEYTOLERANCE:
    case KxTTM_GETANIMATIONCURVE:
    case KxTTM_GETANIMCURVEFORCHOR:
    case KxTTM_WRITECHOREOGRAPHY:
    case KxTTM_READCHOREOGRAPHY:
    case KxTTM_EXCHANGECHOREOGRAPHY:
    case KxTTM_PURGECHORS:
    case KxTTM_GETINPUTSPACE:
    case KxTTM_SETINPUTSPACE: return ttagRecordMessage(obj, d, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

// ---- the keyframer on the object ----

void ttagAttachKeyframer(void* obj, KxTTagData* d, void* keyframer, bool notify) {
    KxSendMsgA3(keyframer, KxRM_REF, 0, 0, nullptr);
    KxSetAttrs(keyframer, KxKFRMA_UserObject, obj, KxTAG_END);
    d->keyframer = keyframer;
    if (!notify || !kxTTagState.attachMth || !(d->flags & TTF_ENABLED)) return;
    void* manager = nullptr;
    KxGetAttrs(obj, KxSLCTBLA_Manager, &manager, KxTAG_END);
    if (manager) KxSendMsgA3(manager, uint32_t(kxTTagState.attachMth), 0, 0, keyframer);
}

void ttagReleaseKeyframer(void* obj, KxTTagData* d) {
    void* keyframer = d->keyframer;
    if (!keyframer) return;
    if (kxTTagState.releaseMth && (d->flags & TTF_ENABLED)) {
        void* manager = nullptr;
        KxGetAttrs(obj, KxSLCTBLA_Manager, &manager, KxTAG_END);
        if (manager) KxSendMsgA3(manager, uint32_t(kxTTagState.releaseMth), 0, 0, keyframer);
    }
    d->keyframer = nullptr;
    KxSendMsgA3(keyframer, KxRM_UNREF, 0, 0, nullptr);
}

void* ttagAllocKeyframer(void* obj, KxTTagData* d) {
    if (d->keyframer) return d->keyframer;
    double t = 0.0;
    KxSendMsgA3(obj, KxTTM_GETCURRENTTIME, 0, 0, &t);
    KxSendMsgA3(obj, KxTTM_TOLOCALTIME, 0, 0, &t);
    void* kf = KxObjectCreate(KxCLID_KEYFRAME2, KxKFRMA_UserObject, obj, KxTAG_END);
    if (!kf) return nullptr;
    KxSetAttrs(kf, KxKFRMA_UserObject, obj, KxKFRMA_Time, &t, KxTAG_END);
    double begin = 0.0, end = 1.0;
    KxSendMsgA3(kf, KxCHRYM_SETBEGINEND, 0, ttagPtr(&begin), &end);
    ttagAttachKeyframer(obj, d, kf, true);
    return kf;
}

// ---- registration ----

KX_API int32_t KxRegisterTTagClass(KxApp* app) {
    if (kxTTagState.cl && KxClassFind(KxCLID_TTAG) == kxTTagState.cl) return 1;
    if (!KxRegisterSlctblClass(app) || !KxRegisterModelClass(app)) return 0;
    if (!kfrRegisterClasses(app)) return 0;
    if (!KxRegisterAcScriptClass(app)) return 0;
    ttagFreeInterpreters();
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_TTAG, ttagDispatcher, int32_t(sizeof(KxTTagData)),
                                KxRCA_Name, "kxttag", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_Version, KxTTAG_VERSION, KxTAG_END);
    if (!cl) return 0;
    KxSetClassAttrs(KxCLID_KEYFRAME2, KxKFRMA_WeightMth, KxTTM_GETWEIGHT, KxKFRMA_ToAbsTimeMth,
                    KxTTM_TOABSTIME, KxKFRMA_ToObjTimeMth, KxTTM_TOOBJTIME, KxKFRMA_ChorChangedMth,
                    KxTTM_CHORCHANGED, KxKFRMA_ChorWeightTag, KxTTA_ChoreographyWeight, KxKFRMA_ChorInputMth,
                    KxTTM_GETCHORINPUT, KxTAG_END);
    KxSetClassAttrs(KxCLID_ACONSTR, KxACONSTRA_BeginAnimMth, KxTTM_BEGINANIM, KxACONSTRA_EndAnimMth,
                    KxTTM_ENDANIM, KxACONSTRA_MapToInputMth, KxTTM_MAPTOINPUT, KxACONSTRA_MapFromInputMth,
                    KxTTM_MAPFROMINPUT, KxTAG_END);
    kxTTagState.cl = cl;
    kxTTagState.dependencyCount = 0;
    if (!KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERDEPENDENCYTAG, 0, 0, ttagWord(KxTTA_UniqueId))) {
        kxTTagState.cl = nullptr;
        return 0;
    }
    return 1;
}
