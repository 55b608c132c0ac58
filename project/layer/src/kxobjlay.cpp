// kxobjlay: the object layer, base of every scene layer: record, attributes, creation and deletion,
// change notification, tag descriptions, the dispatcher and the registration.
#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxclipb.h"
#include "kx/kxsellistids.h"
#include "kx/kxtask.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxobjlayint.h"

KxClass* kxOlayClass = nullptr;

namespace {

constexpr int32_t olayMaxIgnoreTags = 99;
constexpr int32_t olayDupSize = 80;

struct OlayClassState {
    KxApp* app = nullptr;
    KxStringEntry* catalog = nullptr;
    uint32_t ignoreTags[olayMaxIgnoreTags] = {};
    int32_t ignoreCount = 0;
    char duplicateName[olayDupSize] = {};
    char secondDuplicateName[olayDupSize] = {};
    int32_t defaultUndoDepth = 5;
    KxLayerEditHook beginEditHook = nullptr;
    KxLayerEditHook endEditHook = nullptr;
};
OlayClassState olayState;

KxStringEntry olayTexts[] = {{"ClassDescription", const_cast<char*>("Object Layer"), 0}};
constexpr int32_t olayTextCount = 1;

KxClassSetting olaySettings[] = {
    {"DuplicateName", KxOLAYA_DuplicateName, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {"SecondDuplicateName", KxOLAYA_SecondDuplicateName, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {"Undo Depth", KxOLAYA_DefaultUndoDepth, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxTagDescr olayDescrTable[] = {
    {"TimeResolution", KxOLAYA_AddKeyResol, KxTID_FLOAT, 0, 0, 0, 0, 0, 0},
    {"ClipBoard", KxOLAYA_ClipBoard, 22, 0, 0, 0, 0, 0, 0},
    {"UndoDepth", KxOLAYA_UndoDepth, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"ProgressIndicator", KxOLAYA_ProgressIndicator, 22, 0, 0, 0, 0, 0, 0},
    {"Selected", KxOLAYA_SelectList, 22, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

void olayCopyText(char* dst, const char* src) {
    if (!src) src = "";
    size_t n = strnlen(src, olayDupSize - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

void olaySetFlag(KxObjLayData* d, uint32_t bit, bool on) {
    if (on)
        d->flags |= bit;
    else
        d->flags &= ~bit;
}

void olayRefSwap(void** field, void* next) {
    if (*field == next) return;
    if (next) KxSendMsgA3(next, KxRM_REF, 0, 0, nullptr);
    void* old = *field;
    *field = next;
    if (old) KxSendMsgA3(old, KxRM_UNREF, 0, 0, nullptr);
}

void olayResolverInvalidate(KxObjLayData* d) {
    if (d->findTagObj && d->optResolvInvMth)
        KxSendMsgA3(d->findTagObj, uint32_t(d->optResolvInvMth), 0, 0, nullptr);
}

// ---- attributes ----

int64_t olaySet(KxClass* cl, void* obj, KxObjLayData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        auto* ptr = reinterpret_cast<void*>(v);
        switch (item->tag) {
        case KxOLAYA_UndoDepth: {
            int32_t depth = int32_t(v) < 0 ? 0 : int32_t(v);
            d->undoDepth = depth;
            KxOlayTrimUndos(obj, d, depth);
            if (!creating) KxOlayNotify(obj, {{KxOLAYA_UndoDepth, depth}});
            break;
        }
        case KxOLAYA_ClipBoard: d->clipboard = ptr; break;
        case KxOLAYA_ClipClass: d->clipClass = int32_t(v); break;
        case KxOLAYA_ProgressIndicator: olayRefSwap(&d->progressIndicator, ptr); break;
        case KxOLAYA_UndoNotifyObj: d->undoNotifyObj = ptr; break;
        case KxOLAYA_UndoNotifyMth: d->undoNotifyMth = int32_t(v); break;
        case KxOLAYA_AddKeyResol:
            if (ptr) d->addKeyResol = *static_cast<double*>(ptr);
            break;
        case KxOLAYA_FindTagObj: d->findTagObj = ptr; break;
        case KxOLAYA_FindTagMth: d->findTagMth = int32_t(v); break;
        case KxOLAYA_CurrentTime:
            if (ptr) d->currentTime = *static_cast<double*>(ptr);
            if (!creating) KxOlayNotify(obj, {{KxOLAYA_CurrentTime, v}});
            break;
        case KxOLAYA_Modified: {
            bool was = (d->flags & KxOLAYF_MODIFIED) != 0;
            olaySetFlag(d, KxOLAYF_MODIFIED, v != 0);
            if (was != (v != 0)) {
                KxTagItem notice[] = {{KxOLAYA_Modified, 0, 0}, {KxTAG_END, 0, 0}};
                KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, notice);
            }
            break;
        }
        case KxOLAYA_EndTime:
            if (ptr) d->endTime = *static_cast<double*>(ptr);
            break;
        case KxOLAYA_RemoveReferencesMth: d->removeReferencesMth = int32_t(v); break;
        case KxOLAYA_Open:
            olaySetFlag(d, KxOLAYF_OPEN, v != 0);
            if (!creating) KxOlayNotify(obj, {{KxOLAYA_Open, v}});
            break;
        case KxOLAYA_AsyncExecutor: d->asyncExecutor = ptr; break;
        case KxOLAYA_NoLocking: olaySetFlag(d, KxOLAYF_NOLOCKING, v != 0); break;
        case KxOLAYA_NoChangeCounting: olaySetFlag(d, KxOLAYF_NOCHANGECOUNTING, v != 0); break;
        case KxOLAYA_ChangeCallbacks: olaySetFlag(d, KxOLAYF_CHANGECALLBACKS, v != 0); break;
        case KxOLAYA_DeleteReferencesMth: d->deleteReferencesMth = int32_t(v); break;
        case KxOLAYA_UnitConverter: olayRefSwap(&d->unitConverter, ptr); break;
        case KxOLAYA_OptResolvMth: d->optResolvMth = int32_t(v); break;
        case KxOLAYA_OptResolvInvMth: d->optResolvInvMth = int32_t(v); break;
        case KxOLAYA_UndoGroup: d->undoGroup = int32_t(v); break;
        case KxRA_Icon: olayRefSwap(&d->icon, ptr); break;
        case KxSLCTBLA_Manager: d->manager = ptr; break;
        case KxSLCTBLA_GroupName:
            KxStrFree(d->groupName);
            d->groupName = ptr ? KxStrDup(static_cast<const char*>(ptr)) : nullptr;
            break;
        default:
            // The model has seen the creation tags already.
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxOlayPtr(item);
        }
    }
    return result;
}

template <class T> void olayStore(void* a, T v) {
    if (a) *static_cast<T*>(a) = v;
}

int64_t olayGet(KxClass* cl, void* obj, KxObjLayData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxOLAYA_SelectList: olayStore<void*>(a, d->selectList); break;
        case KxOLAYA_UndoDepth: olayStore<int32_t>(a, d->undoDepth); break;
        case KxOLAYA_CurrentUndos: olayStore<int32_t>(a, d->currentUndos); break;
        case KxOLAYA_CurrentRedos: olayStore<int32_t>(a, d->currentRedos); break;
        case KxOLAYA_ClipBoard: olayStore<void*>(a, d->clipboard); break;
        case KxOLAYA_ClipClass: olayStore<int32_t>(a, d->clipClass); break;
        case KxOLAYA_ProgressIndicator: olayStore<void*>(a, d->progressIndicator); break;
        case KxOLAYA_AddKeyResol: olayStore<double>(a, d->addKeyResol); break;
        case KxOLAYA_FindTagObj: olayStore<void*>(a, d->findTagObj); break;
        case KxOLAYA_FindTagMth: olayStore<int32_t>(a, d->findTagMth); break;
        case KxOLAYA_CurrentTime: olayStore<double>(a, d->currentTime); break;
        case KxOLAYA_Modified: olayStore<int32_t>(a, (d->flags & KxOLAYF_MODIFIED) ? 1 : 0); break;
        case KxOLAYA_EndTime: olayStore<double>(a, d->endTime); break;
        case KxOLAYA_Open: olayStore<int32_t>(a, (d->flags & KxOLAYF_OPEN) ? 1 : 0); break;
        case KxOLAYA_AsyncExecutor: olayStore<void*>(a, d->asyncExecutor); break;
        case KxOLAYA_NoLocking: olayStore<int32_t>(a, (d->flags & KxOLAYF_NOLOCKING) ? 1 : 0); break;
        case KxOLAYA_ChangeCount: olayStore<int32_t>(a, d->changeCount); break;
        case KxOLAYA_NoChangeCounting:
            olayStore<int32_t>(a, int32_t(d->flags & KxOLAYF_NOCHANGECOUNTING));
            break;
        case KxOLAYA_ChangeCallbacks:
            olayStore<int32_t>(a, int32_t(d->flags & KxOLAYF_CHANGECALLBACKS));
            break;
        case KxOLAYA_UnitConverter: olayStore<void*>(a, d->unitConverter); break;
        case KxOLAYA_UndoGroup: olayStore<int32_t>(a, d->undoGroup); break;
        case KxRA_Icon: olayStore<void*>(a, d->icon); break;
        case KxSLCTBLA_Manager: olayStore<void*>(a, d->manager); break;
        case KxSLCTBLA_GroupName: olayStore<char*>(a, d->groupName); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = KxOlayPtr(item);
        }
    }
    return result;
}

int64_t olayClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    bool set = method == KxRM_SETCLATTR;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxOLAYA_DuplicateName:
            if (set)
                olayCopyText(olayState.duplicateName, static_cast<const char*>(a));
            else
                olayStore<char*>(a, olayState.duplicateName);
            break;
        case KxOLAYA_SecondDuplicateName:
            if (set)
                olayCopyText(olayState.secondDuplicateName, static_cast<const char*>(a));
            else
                olayStore<char*>(a, olayState.secondDuplicateName);
            break;
        case KxOLAYA_DefaultUndoDepth:
            if (set)
                olayState.defaultUndoDepth = int32_t(item->value);
            else
                olayStore<int32_t>(a, olayState.defaultUndoDepth);
            break;
        case KxOLAYA_BeginEditHook:
            if (set)
                olayState.beginEditHook = reinterpret_cast<KxLayerEditHook>(a);
            else
                olayStore<KxLayerEditHook>(a, olayState.beginEditHook);
            break;
        case KxOLAYA_EndEditHook:
            if (set)
                olayState.endEditHook = reinterpret_cast<KxLayerEditHook>(a);
            else
                olayStore<KxLayerEditHook>(a, olayState.endEditHook);
            break;
        default:
            if (KxInheritTag(cl, obj, method, item)) result = KxOlayPtr(item);
        }
    }
    return result;
}

// ---- change notification ----

bool olayIgnored(uint32_t tag) {
    for (int32_t i = 0; i < olayState.ignoreCount; i++)
        if (olayState.ignoreTags[i] == tag) return true;
    return false;
}

int64_t olayChanged(KxClass* cl, void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    for (KxTagItem* cursor = tags; KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr;)
        if (item->tag == KxOLAYM_INSERT || item->tag == KxOLAYM_REMOVE) olayResolverInvalidate(d);
    if (!(d->flags & KxOLAYF_MODIFIED)) {
        for (KxTagItem* cursor = tags; KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr;) {
            if (olayIgnored(item->tag)) continue;
            d->flags |= KxOLAYF_MODIFIED;
            KxTagItem notice[] = {{KxOLAYA_Modified, 0, 0}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, notice);
            break;
        }
    }
    if (!(d->flags & KxOLAYF_NOCHANGECOUNTING)) d->changeCount++;
    if (d->flags & KxOLAYF_CHANGECALLBACKS)
        for (KxNode* n = KxOlayFirst(&d->changeCallbacks); n; n = KxOlayNext(n)) {
            auto* c = reinterpret_cast<KxChangeCallback*>(n);
            if (c->object) KxSendMsgA3(c->object, c->method, c->value, 0, args);
        }
    return KxInheritA3(cl, obj, KxMM_CHANGED, p1, p2, args);
}

int64_t olayRegisterIgnore(KxMsgArgs args) {
    if (olayState.ignoreCount >= olayMaxIgnoreTags)
        KX_FAIL("kxobjlay", __LINE__, 0, "Too many ignore change tags");
    olayState.ignoreTags[olayState.ignoreCount++] = uint32_t(reinterpret_cast<intptr_t>(args));
    return 1;
}

int64_t olayRegisterCallback(KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* c = static_cast<KxChangeCallback*>(KxAllocMem(sizeof(KxChangeCallback), KxMEMF_CLEAR));
    if (!c) return 0;
    c->object = reinterpret_cast<void*>(p1);
    c->method = uint32_t(p2);
    c->value = reinterpret_cast<intptr_t>(args);
    KxAddTail(&d->changeCallbacks, &c->node);
    return KxOlayPtr(c);
}

void olayFreeCallbacks(KxObjLayData* d) {
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(&d->changeCallbacks)))
        KxFreeMem(n);
}

// ---- tag descriptions ----

int64_t olayDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, olayDescrTable, &handled);
}

int64_t olaySetPubAttr(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagDescr own{};
    KxOlaySelf(obj, KxOLAYM_LOCKEXCLUSIVE);
    int64_t r = KxInheritA3(cl, obj, KxRM_SETPUBATTR, p1, KxOlayPtr(&own), args);
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    if (r) {
        KxOlayNotify(obj, {{own.tag, 0}});
        if (p2) *reinterpret_cast<KxTagDescr*>(p2) = own;
    }
    return r;
}

// ---- life ----

void olayFreeSteps(void* obj, KxObjLayData* d) {
    while (auto* s = static_cast<KxUndoStep*>(KxRemHead(&d->undoSteps)))
        KxOlayDropStep(obj, s);
    while (auto* s = static_cast<KxUndoStep*>(KxRemHead(&d->redoSteps)))
        KxOlayDropStep(obj, s);
    d->currentUndos = d->currentRedos = 0;
}

int64_t olayDelete(KxClass* cl, void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    d->flags |= KxOLAYF_DELETING;
    KxOlayFreeIdles(obj, d);
    for (int32_t i = 0; i < d->extensionCount; i++)
        if (d->extensions[i]) KxSendMsgA3(d->extensions[i], KxRM_UNREF, 0, 0, nullptr);
    d->extensionCount = 0;
    olayRefSwap(&d->progressIndicator, nullptr);
    if (d->selectList) KxObjectDelete(d->selectList);
    d->selectList = nullptr;
    if (d->semaphore) KxObjectDelete(d->semaphore);
    if (d->yieldSemaphore) KxObjectDelete(d->yieldSemaphore);
    d->semaphore = d->yieldSemaphore = nullptr;
    if (d->stackLock) KxLockFree(d->stackLock);
    d->stackLock = nullptr;
    KxOlayFreeYields(d);
    olayFreeSteps(obj, d);
    olayFreeCallbacks(d);
    if (d->dynAttrs) KxObjectDelete(d->dynAttrs);
    d->dynAttrs = nullptr;
    olayRefSwap(&d->icon, nullptr);
    olayRefSwap(&d->unitConverter, nullptr);
    KxStrFree(d->groupName);
    d->groupName = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t olayCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxObjLayData* d = static_cast<KxObjLayData*>(KxInstData(cl, created));
    KxNewList(&d->idleFree);
    KxNewList(&d->idleQueue);
    KxNewList(&d->changeCallbacks);
    KxNewList(&d->yields);
    KxNewList(&d->undoSteps);
    KxNewList(&d->redoSteps);
    d->flags = KxOLAYF_OPEN;
    d->selectList = KxObjectCreate(KxCLID_SELECTLIST, KxTAG_END);
    d->stackLock = KxLockAlloc();
    d->semaphore = KxObjectCreate(KxCLID_SEMAPHORE, KxRA_Name, "kxobjlay", KxTAG_END);
    d->yieldSemaphore = KxObjectCreate(KxCLID_SEMAPHORE, KxRA_Name, "yield list", KxTAG_END);
    if (!d->selectList || !d->stackLock || !d->semaphore || !d->yieldSemaphore) {
        KxObjectDelete(created);
        KX_FAIL("kxobjlay", __LINE__, 0,
                "kxobjlay: cannot make the select list (class %d) or the semaphores (class %d) of a layer",
                int32_t(KxCLID_SELECTLIST), int32_t(KxCLID_SEMAPHORE));
    }
    KxOlayMakeExtensions(created, d);
    olaySet(cl, created, d, args, true);
    return KxOlayPtr(created);
}

int64_t olayRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}});
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t version = tags ? KxTagVal(tags, KxRA_FileVersion, 0) : 0;
    int64_t revision = tags ? KxTagVal(tags, KxRA_FileRevision, 0) : 0;
    if (version > 4 || (version == 4 && revision > 24)) return KxInheritA3(cl, obj, KxRM_READ, p1, p2, args);
    return KxOlayPtr(obj);
}

int64_t olayClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return olayClassAttrs(cl, obj, method, args);
    case KxRCM_CLASSFREE:
        if (olayState.catalog) KxAppCloseLocale(olayState.app, olayTexts, olayTextCount);
        olayState.catalog = nullptr;
        return 0;
    case KxOLAYCM_REGISTERCHANGETOIGNORE: return olayRegisterIgnore(args);
    case KxOLAYCM_REGISTERPASTEHANDLER: return KxOlayPasteHandlerRegister(p1, p2, args);
    case KxOLAYCM_REGISTEREXTENSION: return KxOlayRegisterExtension(p1, p2, reinterpret_cast<intptr_t>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t olayDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return olayCreate(cl, obj, p1, p2, args);
    if (KxOlayIsClassCall(obj)) return olayClassMessage(cl, obj, method, p1, p2, args);
    KxObjLayData* d = static_cast<KxObjLayData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_DELETE: return olayDelete(cl, obj, d, p1, p2, args);
    case KxRM_SET: return olaySet(cl, obj, d, args, false);
    case KxRM_GET: return olayGet(cl, obj, d, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return olayClassAttrs(cl, obj, method, args);
    case KxRM_READ: return olayRead(cl, obj, p1, p2, args);
    case KxRM_COPY: return 0; // a layer is not copied
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return olayDescrMessage(cl, obj, method, p1, p2, args);
    case KxRM_SETPUBATTR: return olaySetPubAttr(cl, obj, p1, p2, args);
    case KxMM_CHANGED: return olayChanged(cl, obj, d, p1, p2, args);
    case KxSLCTBLM_SELECT: olaySetFlag(d, KxOLAYF_SELECTED, args != nullptr); return 1;
    case KxSLCTBLM_ISSELECTED: return (d->flags & KxOLAYF_SELECTED) ? 1 : 0;
    case KxOLAYM_INSERT:
        olayResolverInvalidate(d);
        if (!p1) KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
        return KxOlayPtr(obj);
    case KxOLAYM_REMOVE: olayResolverInvalidate(d); return 0;
    case KxOLAYM_NEWOBJECT:
    case KxOLAYM_UNDOCOPY:
    case KxOLAYM_SETUNDOCOPY:
    case KxOLAYM_REMOVEUNDOCOPY:
    case KxOLAYM_FINDBYNAME:
    case KxOLAYM_SELECTBYNAME:
    case KxOLAYM_ENUMOBJECTS:
    case KxOLAYM_ENUMSELECTLIST:
    case KxOLAYM_SELECTBYORDNUM:
    case KxOLAYM_EXPORT:
    case KxOLAYM_DELETEALL:
    case KxOLAYM_REMOVEREFERENCES:
    case KxOLAYM_PURGEUNRESOLVED: return 0; // answered by the storing subclass
    case KxOLAYM_STARTOBJECT:
    case KxOLAYM_STOPOBJECT: return 1;
    case KxOLAYM_REGISTERCHANGECALLBACK: return olayRegisterCallback(d, p1, p2, args);
    case KxOLAYM_FREECHANGECALLBACKS: olayFreeCallbacks(d); return KxOlayPtr(obj);
    case KxOLAYM_LOCKEXCLUSIVE:
    case KxOLAYM_LOCKSHARED:
    case KxOLAYM_RELEASE:
    case KxOLAYM_LOCKSHAREDYIELDS:
    case KxOLAYM_RELEASESHAREDYIELDS:
    case KxOLAYM_SUSPENDYIELDS:
    case KxOLAYM_RESUMEYIELDS: return KxOlayLockMessage(obj, d, method, p1, args);
    case KxOLAYM_UNDO:
    case KxOLAYM_REDO:
    case KxOLAYM_DOUNDOCOPY:
    case KxOLAYM_BEGINATOMARYUNDO:
    case KxOLAYM_ENDATOMARYUNDO:
    case KxOLAYM_SELECTAFTERUNDO:
    case KxOLAYM_GETUNDOTIME:
    case KxOLAYM_GETUNDOGROUP:
    case KxOLAYM_CLEARUNDO: return KxOlayUndoMessage(obj, d, method, p1, args);
    default: {
        bool handled = false;
        int64_t r = KxOlaySelectMessage(obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxOlayClipMessage(obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxOlayIdleMessage(obj, d, method, p1, p2, args, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    }
}

} // namespace

void KxOlayNotify(void* obj, std::initializer_list<std::pair<uint32_t, int64_t>> items) {
    KxTagItem list[8] = {};
    int32_t n = 0;
    for (const auto& [tag, value] : items) {
        if (n >= 7) break;
        list[n++] = KxTagItem{tag, 0, value};
    }
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

const char* KxOlayDuplicateText() {
    return olayState.duplicateName;
}
const char* KxOlaySecondDuplicateText() {
    return olayState.secondDuplicateName;
}

KX_API int32_t KxRegisterObjectLayerClass(KxApp* app) {
    if (kxOlayClass && KxClassFind(KxCLID_OBJECTLAYER) == kxOlayClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterSlctblClass(app) || !KxRegisterClipboardClass(app) ||
        !KxRegisterSelectlistClass(app) || !KxRegisterTTagClass(app))
        return 0;
    olayState.app = app;
    olayCopyText(olayState.duplicateName, "Copy of ");
    olayCopyText(olayState.secondDuplicateName, "Copy %d of ");
    olayState.catalog = KxAppOpenLocale(app, "kxlayer", "kxobjlay", olayTexts, olayTextCount);
    const char* display = olayTexts[0].text ? olayTexts[0].text : "Object Layer";
    KxClass* cl = KxClassCreate(
        int32_t(KxCLID_MODEL), KxCLID_OBJECTLAYER, olayDispatcher, int32_t(sizeof(KxObjLayData)), KxRCA_Name,
        "kxobjlay", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxlayer", KxRCA_DisplayName, display,
        KxRCA_Generation, 1, KxRCA_Version, KxOBJLAY_VERSION, KxRCA_Settings, olaySettings, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, olayTexts, olayTextCount);
        olayState.catalog = nullptr;
        if (!olayTexts[0].text) olayTexts[0].text = const_cast<char*>("Object Layer");
        KX_FAIL("kxobjlay", __LINE__, 0, "kxobjlay: cannot create class %d with superclass %d",
                int32_t(KxCLID_OBJECTLAYER), int32_t(KxCLID_MODEL));
    }
    kxOlayClass = cl;
    KxSetClassAttrs(KxCLID_TTAG, KxTTA_FrameMth, KxOLAYM_GETCURRENTFRAME, KxTAG_END);
    return 1;
}
