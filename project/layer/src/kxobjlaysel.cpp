// kxobjlay selection: select messages, nested layers kept apart, and operations on the selected objects.
#include <cstring>
#include <vector>

#include "kx/kxsellistids.h"
#include "kxobjlayint.h"

namespace {

// A get of any attribute writes at most this much (a matrix is 16 doubles).
constexpr int32_t selValueDoubles = 64;
constexpr int32_t selMaxComponent = 9;

KxSelectListEntry* selFirst(void* list) {
    KxList* entries = nullptr;
    if (list) KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    KxNode* n = KxOlayFirst(entries);
    return reinterpret_cast<KxSelectListEntry*>(n);
}
KxSelectListEntry* selNext(KxSelectListEntry* e) {
    return reinterpret_cast<KxSelectListEntry*>(KxOlayNext(&e->node));
}
// The selected objects in selection order, skipping cleared entries.
std::vector<void*> selObjects(void* list) {
    std::vector<void*> out;
    for (KxSelectListEntry* e = selFirst(list); e; e = selNext(e))
        if (e->object) out.push_back(e->object);
    return out;
}
void selLock(KxObjLayData* d, bool exclusive) {
    KxSendMsgA3(d->selectList, exclusive ? KxSLIM_LOCKEXCLUSIVE : KxSLIM_LOCKSHARED, 0, 0, nullptr);
}
void selUnlock(KxObjLayData* d) {
    KxSendMsgA3(d->selectList, KxSLIM_RELEASE, 0, 0, nullptr);
}
void selNotice(void* obj) {
    KxOlayNotify(obj, {{KxOLAYM_SELECTOBJ, 0}});
}

bool selIsLayer(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_OBJECTLAYER);
}

int64_t selClearSubHook(void* object, int64_t) {
    if (selIsLayer(object)) KxSendMsgA3(object, KxOLAYM_CLEARSELECTION, 0, 0, KxArgWord(1));
    return 1;
}

int64_t selClear(void* obj, KxObjLayData* d, bool sub) {
    if (sub) KxSendMsg(obj, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &selClearSubHook, KxRA_HookData, 0, KxTAG_END);
    int32_t count = 0;
    KxGetAttrs(d->selectList, KxSLIA_Count, &count, KxTAG_END);
    if (count <= 0) return KxOlayPtr(obj);
    selLock(d, true);
    KxSendMsgA3(d->selectList, KxSLIM_CLEAR, 0, 0, nullptr);
    selUnlock(d);
    selNotice(obj);
    return KxOlayPtr(obj);
}

int64_t selUnselectChildAndAnc(void* obj) {
    KxSendMsg(obj, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &selClearSubHook, KxRA_HookData, 0, KxTAG_END);
    void* layer = obj;
    for (int32_t guard = 0; layer && guard < 1000; guard++) {
        void* manager = nullptr;
        KxGetAttrs(layer, KxSLCTBLA_Manager, &manager, KxTAG_END);
        if (!manager) break;
        if (KxOlayIsSelected(layer) && selIsLayer(manager))
            KxSendMsgA3(manager, KxOLAYM_UNSELECTOBJ, 0, 0, layer);
        layer = manager;
    }
    return 1;
}

int64_t selSelect(void* obj, KxObjLayData* d, int64_t p1, void* o) {
    if (!o) return 0;
    if (p1) selUnselectChildAndAnc(obj);
    if (KxOlayIsSelected(o)) return KxOlayPtr(obj);
    selLock(d, true);
    KxSendMsgA3(d->selectList, KxSLIM_INSERT, 0, 0, o);
    selUnlock(d);
    selNotice(obj);
    return KxOlayPtr(obj);
}

int64_t selMutex(void* obj, KxObjLayData* d, int64_t p1, void* o) {
    if (!o) return 0;
    if (p1) {
        void* top = obj;
        for (int32_t guard = 0; guard < 1000; guard++) {
            void* manager = nullptr;
            KxGetAttrs(top, KxSLCTBLA_Manager, &manager, KxTAG_END);
            if (!manager || !selIsLayer(manager)) break;
            top = manager;
        }
        KxSendMsgA3(top, KxOLAYM_CLEARSELECTION, 0, 0, KxArgWord(0));
        KxSendMsgA3(top, KxOLAYM_UNSELECTCHILDANDANC, 0, 0, nullptr);
    }
    selLock(d, true);
    KxSendMsgA3(d->selectList, KxSLIM_CLEAR, 0, 0, nullptr);
    KxSendMsgA3(d->selectList, KxSLIM_INSERT, 0, 0, o);
    selUnlock(d);
    selNotice(obj);
    return KxOlayPtr(obj);
}

int64_t selUnselect(void* obj, KxObjLayData* d, void* o) {
    if (!o) return 0;
    selLock(d, true);
    KxSendMsgA3(d->selectList, KxSLIM_REMOVE, 0, 0, o);
    selUnlock(d);
    selNotice(obj);
    return KxOlayPtr(obj);
}

int64_t selDeleteObject(void* obj, KxObjLayData* d, void* o) {
    if (!o) return KxOlayPtr(obj);
    selLock(d, true);
    std::vector<void*> drop;
    for (KxSelectListEntry* e = selFirst(d->selectList); e; e = selNext(e)) {
        if (!e->object) continue;
        if (e->object == o) {
            drop.push_back(o);
            break;
        }
        // 0: the entry's object is o or inside it.
        if (!KxSendMsg(o, KxRM_OOENUM, KxRA_TargetObject, obj, KxRA_TargetMethod, KxOLAYM_CHECKPARENTSELECT,
                       KxOLAYA_Param1, e->object, KxTAG_END))
            drop.push_back(e->object);
    }
    for (void* x : drop)
        KxSendMsgA3(d->selectList, KxSLIM_REMOVE, 0, 0, x);
    selUnlock(d);
    KxOlaySelf(obj, KxOLAYM_REMOVE, 0, 0, o);
    return KxOlayPtr(obj);
}

int64_t selCheckParent(KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    if (!tags) return 1;
    return KxTagVal(tags, KxRA_SenderObject, 0) != KxTagVal(tags, KxOLAYA_Param1, 0) ? 1 : 0;
}

int64_t selDeleteSelection(void* obj, KxObjLayData* d) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    selLock(d, true);
    for (KxSelectListEntry* e = selFirst(d->selectList); e; e = selNext(e))
        if (e->object && KxOlaySelf(obj, KxOLAYM_REMOVE, 0, 1, e->object)) e->object = nullptr;
    KxSendMsgA3(d->selectList, KxSLIM_CLEAR, 0, 0, nullptr);
    selUnlock(d);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    selNotice(obj);
    return KxOlayPtr(obj);
}

int64_t selKindOfHook(void* object, int64_t data) {
    if (selIsLayer(object)) KxSendMsgA3(object, KxOLAYM_KINDOF, 1, 1, reinterpret_cast<void*>(data));
    return 1;
}

int64_t selKindOf(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = static_cast<int32_t*>(args);
    if (!out) return 0;
    if (!p2) *out = -1;
    selLock(d, false);
    std::vector<void*> objects = selObjects(d->selectList);
    if (!objects.empty()) {
        KxClass* c = static_cast<KxObjectHeader*>(objects[0])->cl;
        for (size_t i = 1; i < objects.size() && c;)
            if (!KxObjectIsOfKind(objects[i], c->hdr.clid)) {
                c = c->super;
                i = 1;
            } else {
                i++;
            }
        if (!c) {
            selUnlock(d);
            return 0;
        }
        *out = int32_t(c->hdr.clid);
    }
    selUnlock(d);
    if (p1) KxSendMsg(obj, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &selKindOfHook, KxRA_HookData, out, KxTAG_END);
    return *out != -1 ? 1 : 0;
}

struct SelKindAsk {
    int64_t allMode;
    int64_t clid;
    int64_t answer;
};

int64_t selOfKindHook(void* object, int64_t data) {
    auto* ask = reinterpret_cast<SelKindAsk*>(data);
    if (!selIsLayer(object)) return 1;
    int64_t r = KxSendMsgA3(object, KxOLAYM_SELECTEDOFKIND, 1, ask->allMode, KxArgWord(ask->clid));
    if (ask->allMode && !r) {
        ask->answer = 0;
        return 0;
    }
    if (!ask->allMode && r) {
        ask->answer = 1;
        return 0;
    }
    return 1;
}

int64_t selOfKind(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    uint32_t clid = uint32_t(reinterpret_cast<intptr_t>(args));
    KxOlaySelf(obj, KxOLAYM_LOCKSHARED);
    selLock(d, false);
    int32_t count = 0, matches = 0;
    for (void* o : selObjects(d->selectList)) {
        count++;
        bool match = KxObjectIsOfKind(o, clid) != 0;
        if (match) matches++;
        if (p2 ? !match : match) break;
    }
    selUnlock(d);
    SelKindAsk ask{p2, int64_t(clid), count == matches ? 1 : 0};
    if ((p1 && p2 && ask.answer == 1) || (!p2 && ask.answer == 0))
        KxSendMsg(obj, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &selOfKindHook, KxRA_HookData, &ask, KxTAG_END);
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    return ask.answer;
}

int64_t selOfKinds(void* obj, KxObjLayData* d, KxMsgArgs args) {
    auto* ids = static_cast<const uint32_t*>(args);
    KxOlaySelf(obj, KxOLAYM_LOCKSHARED);
    selLock(d, false);
    std::vector<void*> objects = selObjects(d->selectList);
    int64_t answer = objects.empty() ? 0 : 1;
    for (void* o : objects) {
        bool any = false;
        for (const uint32_t* id = ids; id && *id && !any; id++)
            any = KxObjectIsOfKind(o, *id) != 0;
        if (!any) {
            answer = 0;
            break;
        }
    }
    selUnlock(d);
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    return answer;
}

int64_t selSetOnSelected(void* obj, KxObjLayData* d, KxMsgArgs args) {
    selLock(d, false);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    for (void* o : selObjects(d->selectList))
        KxSendMsgA3(o, KxRM_SET, 0, 0, args);
    selUnlock(d);
    std::vector<KxTagItem> notice{{KxOLAYM_SETONSELECTED, 0, 0}};
    for (KxTagItem* cursor = static_cast<KxTagItem*>(args);
         KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr;)
        notice.push_back(*item);
    notice.push_back({KxTAG_END, 0, 0});
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice.data());
    return KxOlayPtr(obj);
}

int64_t selSetOnSelectedA(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    selLock(d, false);
    if (!p2) KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    for (void* o : selObjects(d->selectList))
        KxSetAttrs(o, uint32_t(p1), reinterpret_cast<intptr_t>(args), KxTAG_END);
    selUnlock(d);
    KxOlayNotify(obj, {{uint32_t(p1), reinterpret_cast<intptr_t>(args)}, {KxOLAYM_SETONSELECTED, 0}});
    return KxOlayPtr(obj);
}

int64_t selPerform(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxPerformArgs a{};
    if (!KxLayerPackPerform(static_cast<KxTagItem*>(args), false, &a)) return KxOlayPtr(obj);
    if (!p1) KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    selLock(d, false);
    for (void* o : selObjects(d->selectList))
        KxSendMsgA3(o, a.method, a.p1, a.p2, KxArgWord(a.p3));
    selUnlock(d);
    if (!p2) KxOlayNotify(obj, {{a.method, 0}});
    return KxOlayPtr(obj);
}

int64_t selPerformA2(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    selLock(d, false);
    for (void* o : selObjects(d->selectList))
        KxSendMsgA3(o, uint32_t(p1), p2, 0, args);
    selUnlock(d);
    KxOlayNotify(obj, {{uint32_t(p1), 0}});
    return KxOlayPtr(obj);
}

// Sets one component (0..9) of an attribute made of doubles, or all of it with index -1; relative adds.
int64_t selSubFloat(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args, bool relative) {
    auto* values = static_cast<const double*>(args);
    if (p2 < -1 || p2 > selMaxComponent)
        KX_FAIL("kxobjlay", __LINE__, 0, "kxobjlay: component %lld of attribute %u is outside 0 to %d",
                static_cast<long long>(p2), uint32_t(p1), selMaxComponent);
    if (!values) KX_FAIL("kxobjlay", __LINE__, 0, "kxobjlay: no values for attribute %u", uint32_t(p1));
    selLock(d, false);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    for (void* o : selObjects(d->selectList)) {
        if (p2 == -1) {
            if (relative) {
                KxErrPos("kxobjlay", __LINE__);
                Kx_Error("Error: SETRELATIVESUBFLOAT for all components");
                continue;
            }
            KxSetAttrs(o, uint32_t(p1), values, KxTAG_END);
            continue;
        }
        double buffer[selValueDoubles] = {};
        KxGetAttrs(o, uint32_t(p1), buffer, KxTAG_END);
        buffer[p2] = relative ? buffer[p2] + values[p2] : values[p2];
        KxSetAttrs(o, uint32_t(p1), buffer, KxTAG_END);
    }
    selUnlock(d);
    KxOlayNotify(obj, {{uint32_t(p1), 0}});
    return KxOlayPtr(obj);
}

int64_t selWriteSelection(void* obj, KxObjLayData* d, KxMsgArgs args) {
    if (!KxInheritA3(kxOlayClass, obj, KxRM_WRITE, 0, 0, args)) return 0;
    selLock(d, false);
    for (void* o : selObjects(d->selectList))
        if (!KxSendMsgA3(o, KxRM_WRITE, 0, 0, args)) break;
    selUnlock(d);
    return KxOlayPtr(obj);
}

int64_t selAdd(void* obj, void* o) {
    KxOlaySelf(obj, KxOLAYM_LOCKEXCLUSIVE);
    KxOlaySelf(obj, KxOLAYM_INSERT, 0, 0, o);
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    return 0;
}

} // namespace

bool KxLayerPackPerform(KxTagItem* tags, bool zeroIsMissing, KxPerformArgs* out) {
    *out = KxPerformArgs{};
    bool has2 = false, has3 = false;
    int64_t v1 = 0, v2 = 0, v3 = 0;
    for (KxTagItem* cursor = tags; KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr;) {
        switch (item->tag) {
        case KxOLAYA_Method: out->method = uint32_t(item->value); break;
        case KxOLAYA_Param1: v1 = item->value; break;
        case KxOLAYA_Param2: v2 = item->value, has2 = true; break;
        case KxOLAYA_Param3: v3 = item->value, has3 = true; break;
        default:
            if (zeroIsMissing) break;
            KxErrPos("kxobjlay", __LINE__);
            Kx_Error("Wrong parameter to the PERFORMONSELECTED");
        }
    }
    if (zeroIsMissing) {
        has2 = v2 != 0;
        has3 = has2 && v3 != 0;
    }
    if (!out->method) return false;
    if (has3)
        *out = KxPerformArgs{out->method, v1, v2, v3};
    else if (has2)
        *out = KxPerformArgs{out->method, v1, 0, v2};
    else
        *out = KxPerformArgs{out->method, 0, 0, v1};
    return true;
}

int64_t KxOlaySelectMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, int64_t p2,
                            KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_SELECTOBJ:
    case KxOLAYM_SELECTOBJRANGE: return selSelect(obj, d, p1, args);
    case KxOLAYM_SELECTOBJMUTEX: return selMutex(obj, d, p1, args);
    case KxOLAYM_SELECTOBJTOGGLE:
        if (!args) return 0;
        return KxOlayIsSelected(args) ? KxOlaySelf(obj, KxOLAYM_UNSELECTOBJ, 0, 0, args)
                                      : KxOlaySelf(obj, KxOLAYM_SELECTOBJ, 0, 0, args);
    case KxOLAYM_UNSELECTOBJ: return selUnselect(obj, d, args);
    case KxOLAYM_CLEARSELECTION: return selClear(obj, d, args != nullptr);
    case KxOLAYM_UNSELECTCHILDANDANC: return selUnselectChildAndAnc(obj);
    case KxOLAYM_GETFIRSTSELECTED: {
        std::vector<void*> objects = selObjects(d->selectList);
        return objects.empty() ? 0 : KxOlayPtr(objects[0]);
    }
    case KxOLAYM_DELETEOBJECT: return selDeleteObject(obj, d, args);
    case KxOLAYM_CHECKPARENTSELECT: return selCheckParent(args);
    case KxOLAYM_DELETESELECTION: return selDeleteSelection(obj, d);
    case KxOLAYM_KINDOF: return selKindOf(obj, d, p1, p2, args);
    case KxOLAYM_SELECTEDOFKIND: return selOfKind(obj, d, p1, p2, args);
    case KxOLAYM_SELECTEDOFKINDS: return selOfKinds(obj, d, args);
    case KxOLAYM_SETONSELECTED: return selSetOnSelected(obj, d, args);
    case KxOLAYM_SETONSELECTEDA: return selSetOnSelectedA(obj, d, p1, p2, args);
    case KxOLAYM_PERFORMONSELECTED: return selPerform(obj, d, p1, p2, args);
    case KxOLAYM_PERFORMONSELECTEDA2: return selPerformA2(obj, d, p1, p2, args);
    case KxOLAYM_SETSUBFLOATONSELECTED: return selSubFloat(obj, d, p1, p2, args, false);
    case KxOLAYM_SETRELATIVESUBFLOATONSELECTED: return selSubFloat(obj, d, p1, p2, args, true);
    case KxOLAYM_WRITESELECTION: return selWriteSelection(obj, d, args);
    case KxOLAYM_ADD: return selAdd(obj, args);
    case KxOLAYM_BEGINSELECTION:
    case KxOLAYM_ENDSELECTION: return 1;
    default: *handled = false; return 0;
    }
}
