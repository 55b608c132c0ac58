// kxlislay: the list layer: an object layer keeping its objects in one flat list, with snapshots,
// enumeration, look-ups, selection by name or position, and its stored form.
#include <cstring>
#include <vector>

#include "kx/kxiff.h"
#include "kx/kxsellistids.h"
#include "kx/kxttagids.h"
#include "kx/kxttlevelids.h"
#include "kxobjlayint.h"

namespace {

constexpr uint32_t lislayBulk = 0x1;

struct KxListLayData {
    KxList objects; // one reference held on each
    int32_t objectClass;
    int32_t memberTag;
    void* initObject;
    int32_t initMethod;
    int32_t animRecord;
    uint32_t flags;
    void* currentLevel;
};

struct KxListUndoCopy {
    double time;
    KxList copies;
};

KxClass* lislayClass = nullptr;

inline KxListLayData* lislayDataOf(KxClass* cl, void* obj) {
    return static_cast<KxListLayData*>(KxInstData(cl, obj));
}

std::vector<void*> lislayObjects(KxListLayData* l) {
    std::vector<void*> out;
    for (KxNode* n = KxOlayFirst(&l->objects); n; n = KxOlayNext(n))
        out.push_back(n);
    return out;
}

bool lislayTimeTagged(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_TTAG);
}

const char* lislayName(void* o) {
    return o ? static_cast<KxObjectHeader*>(o)->name : nullptr;
}

void lislayNotifyAll(void* obj) {
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}, {KxOLAYM_REMOVE, 0}, {KxOLAYM_SELECTOBJ, 0}});
}

void* lislaySelectList(void* obj) {
    void* list = nullptr;
    KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
    return list;
}

void lislayClearSelectList(void* obj) {
    void* list = lislaySelectList(obj);
    if (!list) return;
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    KxSendMsgA3(list, KxSLIM_CLEAR, 0, 0, nullptr);
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
}

// ---- attributes ----

int64_t lislaySet(KxClass* cl, void* obj, KxListLayData* l, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxLLAYA_ObjectClass: l->objectClass = int32_t(v); continue;
        case KxLLAYA_MemberTag: l->memberTag = int32_t(v); continue;
        case KxLLAYA_InitObject: l->initObject = reinterpret_cast<void*>(v); continue;
        case KxLLAYA_InitMethod: l->initMethod = int32_t(v); continue;
        case KxLLAYA_CurrentLevel:
            l->currentLevel = reinterpret_cast<void*>(v);
            if (!creating) KxOlayNotify(obj, {{KxLLAYA_CurrentLevel, v}});
            continue;
        case KxOLAYA_AnimRecord:
            l->animRecord = int32_t(v);
            if (!creating) KxOlayNotify(obj, {{KxOLAYA_AnimRecord, v}});
            continue;
        case KxOLAYA_AddKeyResol: {
            // Every object gets the tolerance; the object layer keeps the value.
            KxTagItem perform[] = {{KxOLAYA_Method, 0, int64_t(KxTTM_SETADDKEYTOLERANCE)},
                                   {KxOLAYA_Param1, 0, v},
                                   {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxLLAYM_PERFORMONLIST, 1, 0, perform);
            break;
        }
        default: break;
        }
        // The object layer has seen the creation tags already.
        if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxOlayPtr(item);
    }
    return result;
}

int64_t lislayGet(KxClass* cl, void* obj, KxListLayData* l, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxLayClassIcon(KxLayIconList);
            break;
        case KxLLAYA_ObjectList:
            if (a) *static_cast<KxList**>(a) = &l->objects;
            break;
        case KxLLAYA_CurrentLevel:
            if (a) *static_cast<void**>(a) = l->currentLevel;
            break;
        case KxOLAYA_AnimRecord:
            if (a) *static_cast<int32_t*>(a) = l->animRecord;
            break;
        case KxOLAYA_NumObjects:
            if (a) *static_cast<int32_t*>(a) = KxNodeCount(&l->objects);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = KxOlayPtr(item);
        }
    }
    return result;
}

// ---- objects entering and leaving ----

int64_t lislayStart(KxClass* cl, void* obj, KxListLayData* l, void* o) {
    if (o) {
        if (l->memberTag) KxSetAttrs(o, uint32_t(l->memberTag), 1, KxTAG_END);
        if (lislayTimeTagged(o)) {
            KxSetAttrs(o, KxTTA_Owner, obj, KxTTA_DoMsgAWhenIdleMth, KxOLAYM_ADDIDLEMSG, KxTTA_FlushIdlesMth,
                       KxOLAYM_EXECIDLES, KxTTA_Owner, obj, KxTTA_FindTagCloseMth, KxOLAYM_FINDTAGCLOSE,
                       KxTTA_InvTagCloseMth, KxOLAYM_INVTAGCLOSE, KxTTA_GetTimeMth, KxOLAYM_GETCURRENTIME,
                       KxTTA_Owner, obj, KxTTA_GetEndTimeMth, KxOLAYM_GETENDTIME, KxTTA_Owner, obj,
                       KxTAG_END);
            double t = 0, resol = 0;
            KxGetAttrs(obj, KxOLAYA_CurrentTime, &t, KxOLAYA_AddKeyResol, &resol, KxTAG_END);
            void* keyframer = nullptr;
            KxGetAttrs(o, KxTTA_Keyframer, &keyframer, KxTAG_END);
            if (keyframer)
                KxSetAttrs(keyframer, KxKFRMA_Time, &t, KxKFRMA_NewKeyTolerance, &resol, KxTAG_END);
            KxSetAttrs(o, KxTTA_Time, &t, KxTTA_AnimRecord, l->animRecord, KxTTA_Enabled, 1, KxTAG_END);
        }
    }
    return KxInheritA3(cl, obj, KxOLAYM_STARTOBJECT, 0, 0, o);
}

int64_t lislayStop(KxClass* cl, void* obj, KxListLayData* l, void* o) {
    if (o && lislayTimeTagged(o)) {
        KxSetAttrs(o, KxTTA_Enabled, 0, KxTTA_Owner, nullptr, KxTAG_END);
        KxSendMsgA3(o, KxTTM_REMOVEREFERENCES, 0, 0, nullptr);
    }
    if (o && l->memberTag) KxSetAttrs(o, uint32_t(l->memberTag), 0, KxTAG_END);
    return KxInheritA3(cl, obj, KxOLAYM_STOPOBJECT, 0, 0, o);
}

int64_t lislayInsert(KxClass* cl, void* obj, KxListLayData* l, int64_t p1, int64_t p2, void* o) {
    KxInheritA3(cl, obj, KxOLAYM_INSERT, p1, p2, o);
    if (!o) return KxOlayPtr(obj);
    KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(o, KxSLCTBLM_SELECT, 0, 0, KxArgWord(0));
    auto* after = reinterpret_cast<void*>(p2);
    if (!l->currentLevel) {
        if (after)
            KxSendMsgA3(o, KxRM_INSERT, 1, p2, &l->objects);
        else
            KxSendMsgA3(o, KxRM_ADDHEAD, 0, 0, &l->objects);
        if (!lislayTimeTagged(o)) KxSetAttrs(o, KxSLCTBLA_Manager, obj, KxTAG_END);
    } else if (l->currentLevel == after) {
        KxSendMsgA3(o, KxRM_ADDHEAD, 0, 0, &l->objects);
    } else {
        KxSendMsgA3(l->currentLevel, KxTTLEVM_INSERT, 0, p2, o);
    }
    KxOlaySelf(obj, KxOLAYM_STARTOBJECT, 0, 0, o);
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}});
    return KxOlayPtr(obj);
}

int64_t lislayRemove(void* obj, KxListLayData* l, void* o) {
    if (o) {
        KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, o);
        if (l->currentLevel == o) l->currentLevel = nullptr;
        KxSendMsgA3(o, KxRM_REMOVE, 0, 0, nullptr);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    }
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}});
    return KxOlayPtr(obj);
}

int64_t lislayNewObject(void* obj, KxListLayData* l, int64_t clid) {
    uint32_t c = clid ? uint32_t(clid) : uint32_t(l->objectClass);
    void* o = KxObjectCreate(c, KxSLCTBLA_Manager, obj, KxTAG_END);
    if (!o) return 0;
    if (l->initObject) KxSendMsgA3(l->initObject, uint32_t(l->initMethod), 0, 0, o);
    KxOlaySelf(obj, KxOLAYM_INSERT, 0, 0, o);
    KxOlaySelf(obj, KxOLAYM_SELECTOBJMUTEX, 0, 0, o);
    return KxOlayPtr(o);
}

// ---- snapshots ----

int64_t lislayUndoCopy(void* obj, KxListLayData* l) {
    auto* snap = static_cast<KxListUndoCopy*>(KxAllocMem(sizeof(KxListUndoCopy), KxMEMF_CLEAR));
    if (!snap) return 0;
    KxNewList(&snap->copies);
    for (void* o : lislayObjects(l)) {
        auto* copy = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
        if (!copy) continue;
        KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, copy);
        KxAddTail(&snap->copies, copy);
    }
    KxGetAttrs(obj, KxOLAYA_CurrentTime, &snap->time, KxTAG_END);
    return KxOlayPtr(snap);
}

int64_t lislaySetUndoCopy(void* obj, KxListLayData* l, KxListUndoCopy* snap) {
    if (!snap) return 0;
    lislayClearSelectList(obj);
    for (void* o : lislayObjects(l)) {
        // The current level goes with the objects it was one of.
        if (l->currentLevel == o) l->currentLevel = nullptr;
        KxSendMsgA3(o, KxRM_REMOVE, 0, 0, nullptr);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    }
    while (void* copy = KxRemHead(&snap->copies)) {
        KxSendMsgA3(copy, KxRM_ADDTAIL, 0, 0, &l->objects);
        KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
        KxOlaySelf(obj, KxOLAYM_STARTOBJECT, 0, 0, copy);
        KxSendMsgA3(copy, KxSLCTBLM_SELECT, 0, 0, KxArgWord(0));
    }
    double t = snap->time;
    KxSetAttrs(obj, KxOLAYA_CurrentTime, &t, KxTAG_END);
    KxFreeMem(snap);
    lislayNotifyAll(obj);
    return KxOlayPtr(obj);
}

int64_t lislayRemoveUndoCopy(void* obj, KxListUndoCopy* snap) {
    if (!snap) return KxOlayPtr(obj);
    while (void* copy = KxRemHead(&snap->copies))
        KxObjectDelete(copy);
    KxFreeMem(snap);
    return KxOlayPtr(obj);
}

// ---- look-ups and walks ----

int64_t lislayFindTagClose(KxClass* cl, void* obj, KxListLayData* l, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (void* o : lislayObjects(l)) {
        if (o == args) continue;
        int64_t v = 0;
        if (KxGetAttrs(o, uint32_t(p1), &v, KxTAG_END) == 0 && int32_t(v) == int32_t(p2)) return KxOlayPtr(o);
    }
    return KxInheritA3(cl, obj, KxOLAYM_FINDTAGCLOSE, p1, p2, args);
}

int64_t lislayEnumObjects(KxListLayData* l, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxLayerHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    if (!hook) return 1;
    for (void* o : lislayObjects(l)) {
        int64_t r = hook(o, data);
        if (r != 1) return r;
    }
    return 1;
}

int64_t lislayEnumSelectList(void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxLayerHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    void* list = lislaySelectList(obj);
    if (!hook || !list) return 1;
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    KxList* entries = nullptr;
    KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    int64_t answer = 1;
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n)) {
        void* o = reinterpret_cast<KxSelectListEntry*>(n)->object;
        if (o && hook(o, data) == 0) {
            answer = 0;
            break;
        }
    }
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    return answer;
}

int64_t lislaySelectBy(void* obj, KxListLayData* l, const char* pattern, int64_t position, bool byName) {
    int64_t i = 0;
    for (void* o : lislayObjects(l)) {
        const char* name = lislayName(o);
        bool match = byName ? (pattern && KxStringMatch(name ? name : "", pattern)) : i == position;
        KxOlaySelf(obj, match ? KxOLAYM_SELECTOBJ : KxOLAYM_UNSELECTOBJ, 0, 0, o);
        i++;
    }
    KxOlayNotify(obj, {{KxOLAYM_SELECTOBJ, 0}});
    return KxOlayPtr(obj);
}

int64_t lislayByOrdNum(KxListLayData* l, int64_t position) {
    if (position < 0) return 0;
    int64_t i = 0;
    for (KxNode* n = KxOlayFirst(&l->objects); n; n = KxOlayNext(n), i++)
        if (i == position) return KxOlayPtr(n);
    return 0;
}

int64_t lislayPerform(void* obj, KxListLayData* l, int64_t p1, KxMsgArgs args) {
    KxPerformArgs a{};
    if (!KxLayerPackPerform(static_cast<KxTagItem*>(args), true, &a)) return KxOlayPtr(obj);
    for (void* o : lislayObjects(l))
        KxSendMsgA3(o, a.method, a.p1, a.p2, KxArgWord(a.p3));
    if (!p1) KxOlayNotify(obj, {{a.method, 0}});
    return KxOlayPtr(obj);
}

int64_t lislayAnimRecord(void* obj, KxListLayData* l, int64_t flag) {
    int32_t previous = l->animRecord;
    l->animRecord = int32_t(flag);
    double resol = 0;
    KxGetAttrs(obj, KxOLAYA_AddKeyResol, &resol, KxTAG_END);
    for (void* o : lislayObjects(l)) {
        KxSendMsgA3(o, KxTTM_ANIMRECORD, 0, 0, KxArgWord(flag));
        KxSendMsgA3(o, KxTTM_SETADDKEYTOLERANCE, 0, 0, &resol);
    }
    KxOlayNotify(obj, {{KxOLAYA_AnimRecord, 0}});
    return previous;
}

int64_t lislaySortByName(void* obj, KxListLayData* l) {
    KxList sorted;
    KxNewList(&sorted);
    while (void* o = KxRemHead(&l->objects))
        KxSortedInsertIgnoreCase(&sorted, o);
    while (void* o = KxRemHead(&sorted))
        KxAddTail(&l->objects, o);
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}});
    return 1;
}

bool lislaySameName(void* a, void* b) {
    const char* x = lislayName(a);
    const char* y = lislayName(b);
    if (!x || !y) return false; // objects without a name are never duplicates
    return strcmp(x, y) == 0;
}

int64_t lislayBulkRemove(void* obj, KxListLayData* l, bool duplicatesOnly) {
    l->flags |= lislayBulk;
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    lislayClearSelectList(obj);
    bool removed = false;
    if (duplicatesOnly) {
        std::vector<void*> objects = lislayObjects(l);
        std::vector<bool> gone(objects.size(), false);
        for (size_t i = 0; i < objects.size(); i++) {
            if (gone[i]) continue;
            for (size_t j = i + 1; j < objects.size(); j++)
                if (!gone[j] && lislaySameName(objects[i], objects[j])) {
                    gone[j] = true;
                    KxOlaySelf(obj, KxOLAYM_REMOVE, 0, 0, objects[j]);
                    removed = true;
                }
        }
    } else {
        while (KxNode* first = KxOlayFirst(&l->objects)) {
            KxOlaySelf(obj, KxOLAYM_REMOVE, 0, 0, first);
            removed = true;
            if (KxOlayFirst(&l->objects) == first) break; // not removed: stop rather than spin
        }
    }
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    l->flags &= ~lislayBulk;
    if (removed) KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}, {KxOLAYM_SELECTOBJ, 0}});
    return KxOlayPtr(obj);
}

int64_t lislayExport(void* obj, KxListLayData* l, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* exporter = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!exporter) return 0;
    if (p1) {
        void* list = lislaySelectList(obj);
        KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
        void* first = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_GETFIRSTSELECTED));
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
        if (!first) return 1;
        return KxSendMsgA3(exporter, uint32_t(p2), p1, 0, first);
    }
    for (void* o : lislayObjects(l)) {
        int64_t r = KxSendMsgA3(exporter, uint32_t(p2), 0, 0, o);
        if (r != 1) return r;
    }
    return 1;
}

int64_t lislayOOEnum(KxListLayData* l, KxMsgArgs args) {
    KxTagItem tags[] = {{KxRA_List, 0, KxOlayPtr(&l->objects)},
                        {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxSendClassMsgA3(KxCLID_ROOT, KxRCM_LISTENUM, 0, 0, tags);
}

int64_t lislayEnum(KxListLayData* l, KxMsgArgs args) {
    struct EnumRecord {
        int64_t (*fn)(void*, void*);
        int64_t word;
        KxList* list;
    };
    auto* record = static_cast<EnumRecord*>(args);
    if (!record) return 1;
    record->list = &l->objects;
    return KxSendClassMsgA3(KxCLID_ROOT, KxRCM_NODEENUM, 0, 0, record);
}

// ---- stored form ----

bool lislayWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}

// Each object: the word 1 and a chunk "RGOB" holding the object; then the word 0.
int64_t lislayWriteObjects(void* f, const std::vector<void*>& objects, KxMsgArgs args, int32_t* written) {
    int64_t last = 1;
    *written = 0;
    for (void* o : objects) {
        if (lislayTimeTagged(o)) KxSendMsgA3(o, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr);
        if (!lislayWord(f, 1) || !KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(KxLLAY_ObjectChunk)))
            return 0;
        last = KxSendMsgA3(o, KxRM_WRITE, 0, 0, args);
        if (!KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr)) return 0;
        (*written)++;
        if (!last) break;
    }
    if (!lislayWord(f, 0)) return 0;
    return last ? last : -1;
}

int64_t lislayWrite(KxClass* cl, void* obj, KxListLayData* l, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args) || !f) return 0;
    void* first = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_GETFIRSTSELECTED));
    std::vector<void*> objects = lislayObjects(l);
    int32_t written = 0;
    int64_t last = lislayWriteObjects(f, objects, args, &written);
    if (last == 0) return 0;
    int32_t position = -1;
    for (int32_t i = 0; i < written; i++)
        if (objects[size_t(i)] == first) position = i;
    if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(position))) return 0;
    return last < 0 ? 0 : last;
}

int64_t lislayWriteSelection(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!f || !KxInheritA3(kxOlayClass, obj, KxRM_WRITE, 0, 0, args)) return 0;
    void* list = lislaySelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    KxList* entries = nullptr;
    KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    std::vector<void*> objects;
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n))
        if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object) objects.push_back(o);
    int32_t written = 0;
    int64_t last = lislayWriteObjects(f, objects, args, &written);
    bool ok = last != 0 && KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0)) != 0;
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    (void)cl;
    return ok ? KxOlayPtr(obj) : 0;
}

int64_t lislayReadEnd(void* obj, KxListLayData* l, int64_t answer) {
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    l->flags &= ~lislayBulk;
    return answer;
}

int64_t lislayRead(KxClass* cl, void* obj, KxListLayData* l, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    auto* error = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    int64_t version = KxTagVal(tags, KxRA_FileVersion, 0), revision = KxTagVal(tags, KxRA_FileRevision, 0);
    bool trailing = (version > 4 || (version == 4 && revision > 24)) &&
                    KxVersionForClid(int32_t(KxCLID_LISTLAYER), tags) >= 1;
    l->flags |= lislayBulk;
    if (p1) KxOlaySelf(obj, KxOLAYM_DELETEALL);
    KxOlaySelf(obj, KxOLAYM_LOCKEXCLUSIVE);
    void* firstRead = nullptr;
    void* previous = nullptr;
    for (;;) {
        int16_t word = 0;
        if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &word)) return lislayReadEnd(obj, l, 0);
        if (!word) break;
        uint32_t id = 0;
        if (!KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &id)) return lislayReadEnd(obj, l, 0);
        void* o = id == KxLLAY_ObjectChunk ? KxObjectLoadA(nullptr, tags) : nullptr;
        if (!o) {
            if (!KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr)) return lislayReadEnd(obj, l, 0);
            continue;
        }
        if (!KxSendMsgA3(f, KxIFFM_ENDREAD, 0, 0, nullptr)) {
            if (error) *error = 1;
            KxObjectDelete(o);
            continue;
        }
        KxOlaySelf(obj, KxOLAYM_INSERT, 0, KxOlayPtr(previous), o);
        previous = o;
        if (!firstRead) firstRead = o;
    }
    int32_t selected = -1;
    if (trailing && !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &selected)) return lislayReadEnd(obj, l, 0);
    if (p1 && firstRead) {
        if (!trailing || selected < 0)
            KxOlaySelf(obj, KxOLAYM_SELECTOBJMUTEX, 0, 0, firstRead);
        else
            KxOlaySelfV(obj, KxOLAYM_SELECTBYORDNUM, 0, 0, selected);
    }
    lislayReadEnd(obj, l, 1);
    lislayNotifyAll(obj);
    return 1;
}

// ---- life ----

int64_t lislayCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxListLayData* l = lislayDataOf(cl, created);
    KxNewList(&l->objects);
    lislaySet(cl, created, l, args, true);
    KxSetAttrs(created, KxOLAYA_ClipClass, l->objectClass, KxTAG_END);
    return KxOlayPtr(created);
}

int64_t lislayDelete(KxClass* cl, void* obj, KxListLayData* l, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxOlaySelf(obj, KxOLAYM_LOCKEXCLUSIVE);
    KxSendMsgA3(obj, KxOLAYM_REMOVEREFERENCES, 1, 0, nullptr);
    l->currentLevel = nullptr;
    while (void* o = KxOlayFirst(&l->objects)) {
        KxSendMsgA3(o, KxRM_REMOVE, 0, 0, nullptr);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    }
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t lislayDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return lislayCreate(cl, obj, p1, p2, args);
    if (KxOlayIsClassCall(obj)) {
        if (method == KxRCM_CLASSFREE && obj == cl) KxLayDropClassIcon(KxLayIconList, false);
        if (method != KxRCM_FREECACHE) return KxInheritA3(cl, obj, method, p1, p2, args);
        KxLayDropClassIcon(KxLayIconList, true);
        return 1;
    }
    KxListLayData* l = lislayDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return lislayDelete(cl, obj, l, p1, p2, args);
    case KxRM_SET: return lislaySet(cl, obj, l, args, false);
    case KxRM_GET: return lislayGet(cl, obj, l, args);
    case KxRM_READ: return lislayRead(cl, obj, l, p1, p2, args);
    case KxRM_WRITE: return lislayWrite(cl, obj, l, p1, p2, args);
    case KxMM_CHANGED:
        if (l->flags & lislayBulk) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxOLAYM_INSERT: return lislayInsert(cl, obj, l, p1, p2, args);
    case KxOLAYM_REMOVE: return lislayRemove(obj, l, args);
    case KxOLAYM_NEWOBJECT: return lislayNewObject(obj, l, reinterpret_cast<intptr_t>(args));
    case KxOLAYM_PASTE:
    case KxOLAYM_PASTE2:
        if (p1) KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxOLAYM_STARTOBJECT: return lislayStart(cl, obj, l, args);
    case KxOLAYM_STOPOBJECT: return lislayStop(cl, obj, l, args);
    case KxOLAYM_UNDOCOPY: return lislayUndoCopy(obj, l);
    case KxOLAYM_SETUNDOCOPY: return lislaySetUndoCopy(obj, l, static_cast<KxListUndoCopy*>(args));
    case KxOLAYM_REMOVEUNDOCOPY: return lislayRemoveUndoCopy(obj, static_cast<KxListUndoCopy*>(args));
    case KxOLAYM_FINDBYNAME:
        return args ? KxOlayPtr(KxFindName(&l->objects, static_cast<const char*>(args))) : 0;
    case KxOLAYM_FINDTAGCLOSE: return lislayFindTagClose(cl, obj, l, p1, p2, args);
    case KxOLAYM_ENUMOBJECTS: return lislayEnumObjects(l, args);
    case KxOLAYM_ENUMSELECTLIST: return lislayEnumSelectList(obj, args);
    case KxOLAYM_SELECTBYNAME: return lislaySelectBy(obj, l, static_cast<const char*>(args), 0, true);
    case KxOLAYM_SELECTBYORDNUM:
        return lislaySelectBy(obj, l, nullptr, reinterpret_cast<intptr_t>(args), false);
    case KxOLAYM_WRITESELECTION: return lislayWriteSelection(cl, obj, args);
    case KxOLAYM_EXPORT: return lislayExport(obj, l, p1, p2, args);
    case KxOLAYM_DELETEALL: return lislayBulkRemove(obj, l, false);
    case KxOLAYM_REMOVEREFERENCES:
        for (void* o : lislayObjects(l))
            if (lislayTimeTagged(o)) KxSendMsgA3(o, KxTTM_REMOVEREFERENCES, p1, p2, args);
        return 1;
    case KxOLAYM_PURGEUNRESOLVED:
        for (void* o : lislayObjects(l))
            if (lislayTimeTagged(o)) KxSendMsgA3(o, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr);
        return 0;
    case KxLLAYM_OOENUM: return lislayOOEnum(l, args);
    case KxLLAYM_ENUM: return lislayEnum(l, args);
    case KxLLAYM_GETBYORDNUM: return lislayByOrdNum(l, reinterpret_cast<intptr_t>(args));
    case KxLLAYM_PERFORMONLIST: return lislayPerform(obj, l, p1, args);
    case KxLLAYM_ANIMRECORD: return lislayAnimRecord(obj, l, reinterpret_cast<intptr_t>(args));
    case KxLLAYM_SORTBYNAME: return lislaySortByName(obj, l);
    case KxLLAYM_DELETEDUPLICATES: return lislayBulkRemove(obj, l, true);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterListLayerClass(KxApp* app) {
    if (lislayClass && KxClassFind(KxCLID_LISTLAYER) == lislayClass) return 1;
    if (!KxRegisterObjectLayerClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_OBJECTLAYER), KxCLID_LISTLAYER, lislayDispatcher,
                                int32_t(sizeof(KxListLayData)), KxRCA_Name, "kxlislay", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxlayer", KxRCA_Generation, 1, KxRCA_Version,
                                KxLISLAY_VERSION, KxRCA_DisplayName, "List Layer", KxTAG_END);
    if (!cl)
        KX_FAIL("kxlislay", __LINE__, 0, "kxlislay: cannot create class %d with superclass %d",
                int32_t(KxCLID_LISTLAYER), int32_t(KxCLID_OBJECTLAYER));
    lislayClass = cl;
    return 1;
}
