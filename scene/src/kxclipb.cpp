// kxclipb: the clipboard: holds cut or copied objects, switched off, with their lookups redirected to an
// index of its own objects.
#include "kx/kxclipb.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"

namespace {

struct KxClipboardData {
    KxList objects; // one reference held on each
    void* index;    // kxftco, one reference, or null
};

struct ClipClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
};
ClipClassState clipState;

inline KxClipboardData* clipDataOf(KxClass* cl, void* obj) {
    return static_cast<KxClipboardData*>(KxInstData(cl, obj));
}
inline int64_t clipPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void clipInvalidate(KxClipboardData* d) {
    if (d->index) KxSendMsgA3(d->index, KxFTCOM_INVALIDATE, 0, 0, nullptr);
}

// The finder object of a time-tag object is its owner (KxTTA_Owner).
void* clipFinderOf(void* o) {
    void* finder = nullptr;
    KxGetAttrs(o, KxTTA_Owner, &finder, KxTAG_END);
    return finder;
}

int32_t clipIntOf(void* o, uint32_t tag) {
    int64_t v = 0;
    KxGetAttrs(o, tag, &v, KxTAG_END);
    return int32_t(v);
}

void clipDeleteTag(void* o, uint32_t tag) {
    KxSendMsgA3(o, KxTTM_DELETETAG, 0, 0, KxArgWord(tag));
}

// The object's own lookup back, and the clipboard's private tags gone.
void clipRestoreLookup(void* o) {
    if (!KxObjectIsOfKind(o, KxCLID_TTAG)) return;
    void* saved = nullptr;
    KxGetAttrs(o, KxCLPBA_SavedFinder, &saved, KxTAG_END);
    int32_t findMth = clipIntOf(o, KxCLPBA_SavedFindMth), invMth = clipIntOf(o, KxCLPBA_SavedInvMth);
    if (saved) {
        KxSetAttrs(o, KxTTA_Owner, saved, KxTTA_FindTagCloseMth, findMth, KxTTA_InvTagCloseMth, invMth,
                   KxTAG_END);
    } else {
        clipDeleteTag(o, KxTTA_Owner);
        clipDeleteTag(o, KxTTA_FindTagCloseMth);
        clipDeleteTag(o, KxTTA_InvTagCloseMth);
    }
    clipDeleteTag(o, KxCLPBA_SavedFinder);
    clipDeleteTag(o, KxCLPBA_SavedFindMth);
    clipDeleteTag(o, KxCLPBA_SavedInvMth);
}

// Every held object leaves; their lookups no longer name the clipboard, which may be going away.
void clipRelease(KxClipboardData* d) {
    while (auto* o = reinterpret_cast<KxObjectHeader*>(d->objects.head)) {
        if (!o->succ) break;
        clipRestoreLookup(o);
        KxSendMsgA3(o, KxRM_REMOVE, 0, 0, nullptr);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    }
}

// ---- handlers ----

int64_t clipInsert(void* obj, KxClipboardData* d, void* o) {
    if (!o) KX_FAIL("kxclipb", __LINE__, 0, "kxclipb: no object to insert");
    clipInvalidate(d);
    KxSendMsgA3(o, KxRM_ADDTAIL, 0, 0, &d->objects);
    KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
    if (KxObjectIsOfKind(o, KxCLID_TTAG)) {
        void* finder = clipFinderOf(o);
        if (finder)
            KxSetAttrs(o, KxCLPBA_SavedFinder, finder, KxCLPBA_SavedFindMth,
                       clipIntOf(o, KxTTA_FindTagCloseMth), KxCLPBA_SavedInvMth,
                       clipIntOf(o, KxTTA_InvTagCloseMth), KxTAG_END);
        KxSetAttrs(o, KxTTA_Owner, obj, KxTTA_FindTagCloseMth, KxCLBPM_FINDTAGCLOSE, KxTTA_InvTagCloseMth,
                   KxCLBPM_INVTAGCLOSE, KxTTA_DoMsgAWhenIdleMth, 0, KxTTA_FlushIdlesMth, 0, KxTTA_Enabled, 0,
                   KxTAG_END);
    }
    return clipPtr(obj);
}

int64_t clipRemove(void* obj, KxClipboardData* d, void* o) {
    if (!o) KX_FAIL("kxclipb", __LINE__, 0, "kxclipb: no object to remove");
    clipInvalidate(d);
    clipRestoreLookup(o);
    KxSendMsgA3(o, KxRM_REMOVE, 0, 0, nullptr);
    KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    return clipPtr(obj);
}

int64_t clipEnum(KxClipboardData* d, KxMsgArgs args) {
    auto* walk = static_cast<KxClipboardWalk*>(args);
    if (!walk) KX_FAIL("kxclipb", __LINE__, 0, "kxclipb: no walk record");
    walk->list = &d->objects;
    return KxSendClassMsgA3(KxCLID_ROOT, KxRCM_NODEENUM, 0, 0, walk);
}

int64_t clipIndexHook(void* object, int64_t data) {
    return KxSendMsgA3(reinterpret_cast<void*>(data), KxFTCOM_ADDOBJECT, 0, 0, object);
}

int64_t clipUpdateIndex(KxClipboardData* d, void* index) {
    if (!index) return 0;
    for (auto* o = reinterpret_cast<KxObjectHeader*>(d->objects.head); o && o->succ; o = o->succ) {
        int64_t r = 1;
        if (KxObjectIsOfKind(o, KxCLID_PRIMITIVE))
            r = KxSendMsg(o, KxPRIMM_ENUM, KxRA_Hook, reinterpret_cast<KxPrimHook>(&clipIndexHook),
                          KxRA_HookData, index, KxTAG_END);
        else if (KxObjectIsOfKind(o, KxCLID_TTAG))
            r = KxSendMsgA3(index, KxFTCOM_ADDOBJECT, 0, 0, o);
        if (!r) return 0;
    }
    return 1;
}

// Each item alone to the root; the answer is the last item it did not take.
int64_t clipPassTags(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t last = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) last = clipPtr(item);
    return last;
}

int64_t clipCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxClipboardData* d = clipDataOf(cl, created);
    KxNewList(&d->objects);
    uint32_t* tags = nullptr;
    KxGetClassAttrs(KxCLID_TTAG, KxTTA_DependencyTags, &tags, KxTAG_END);
    d->index = KxObjectCreate(KxCLID_FTCO, KxFTCOA_TagIds, tags, KxFTCOA_Enumerator, created,
                              KxFTCOA_EnumMethod, KxCLBPM_UPDATEFTCO, KxTAG_END);
    if (d->index) KxSendMsgA3(d->index, KxRM_REF, 0, 0, nullptr);
    return clipPtr(created);
}

int64_t clipDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxClipboardData* d = clipDataOf(cl, obj);
    if (void* index = d->index) {
        d->index = nullptr;
        KxSendMsgA3(index, KxRM_UNREF, 0, 0, nullptr);
    }
    clipRelease(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t clipDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return clipCreate(cl, obj, p1, p2, args);
    if (method == KxRM_SETCLATTR) return clipPassTags(cl, obj, method, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    KxClipboardData* d = clipDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return clipDelete(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return clipPassTags(cl, obj, method, args);
    case KxCLPBM_INSERT: return clipInsert(obj, d, args);
    case KxCLPBM_REMOVE: return clipRemove(obj, d, args);
    case KxCLPBM_CLEAR:
        clipInvalidate(d);
        clipRelease(d);
        return clipPtr(obj);
    case KxCLPBM_ENUM: return clipEnum(d, args);
    case KxCLBPM_FINDTAGCLOSE:
        return d->index ? KxSendMsgA3(d->index, KxFTCOM_FIND, int32_t(p1), p2, args) : 0;
    case KxCLBPM_INVTAGCLOSE:
        return d->index ? KxSendMsgA3(d->index, KxFTCOM_VALUECHANGED, int32_t(p1), p2, args) : 0;
    case KxCLBPM_UPDATEFTCO: return clipUpdateIndex(d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterClipboardClass(KxApp* app) {
    if (clipState.cl && KxClassFind(KxCLID_CLIPBOARD) == clipState.cl) return 1;
    clipState.app = app;
    if (!KxRegisterFTCOClass(app) || !KxRegisterTTagClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_ROOT), KxCLID_CLIPBOARD, clipDispatcher,
                                int32_t(sizeof(KxClipboardData)), KxRCA_Name, "kxclipb", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxclipb", __LINE__, 0, "kxclipb: cannot create class %d with superclass %d",
                int32_t(KxCLID_CLIPBOARD), int32_t(KxCLID_ROOT));
    KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERNOSAVETAG, 0, 0, KxArgWord(KxCLPBA_SavedFindMth));
    KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERNOSAVETAG, 0, 0, KxArgWord(KxCLPBA_SavedInvMth));
    clipState.cl = cl;
    return 1;
}
