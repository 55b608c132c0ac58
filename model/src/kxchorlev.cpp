// kxchorlev: a choreography list that owns an ordered list of children, stored inline after it.

#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kx/kxttlevelids.h"
#include "kxchildlist.h"
#include "kxcodeicons.h"

namespace {
struct ChorLevelData {
    KxList children; // owned
};

void* chorlevIcon = nullptr;
KxIconData chorlevIconData = {"kxcode/clchoreography", nullptr};

inline ChorLevelData* chorlevDataOf(KxClass* cl, void* obj) {
    return static_cast<ChorLevelData*>(KxInstData(cl, obj));
}

inline KxObjectHeader* chorlevFirst(ChorLevelData* d) {
    return kxChildFirst(&d->children);
}

void* chorlevFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

int64_t chorlevCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxNewList(&chorlevDataOf(cl, created)->children);
    return reinterpret_cast<intptr_t>(created);
}

int64_t chorlevDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ChorLevelData* d = chorlevDataOf(cl, obj);
    // Each child's node goes with it, so the next one is taken first.
    for (KxObjectHeader* c = chorlevFirst(d); c;) {
        KxObjectHeader* next = kxChildNext(c);
        KxSendMsgA3(c, KxRM_DELETE, 0, 0, nullptr);
        c = next;
    }
    KxNewList(&d->children);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t chorlevSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    return result;
}

void* chorlevClassIcon() {
    if (chorlevIcon) return chorlevIcon;
    chorlevIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &chorlevIconData, KxICONA_Width, 16,
                                KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    chorlevIcon = icon;
    return icon;
}

int64_t chorlevGet(KxClass* cl, void* obj, KxMsgArgs args) {
    ChorLevelData* d = chorlevDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(a) = chorlevClassIcon(); break;
        case KxCHORLEVA_Sub: *static_cast<KxList**>(a) = &d->children; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t chorlevWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = chorlevFileOf(args);
    if (!file) KX_FAIL("kxttag", __LINE__, 0, "kxchorlev: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    auto word = [&](int64_t v) {
        return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0,
                           reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v))) != 0;
    };
    for (KxObjectHeader* c = chorlevFirst(chorlevDataOf(cl, obj)); c; c = kxChildNext(c))
        if (!word(1) || !KxSendMsgA3(c, KxRM_WRITE, p1, p2, args)) return 0;
    return word(0) ? 1 : 0;
}

// A child that cannot be loaded ends the read; the children read before stay.
int64_t chorlevRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = chorlevFileOf(args);
    if (!file) KX_FAIL("kxttag", __LINE__, 0, "kxchorlev: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int16_t w = 0;
    if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
    while (w != 0) {
        void* child = KxObjectLoad(nullptr, KxRA_FileObject, file, KxTAG_END);
        if (!child) KX_FAIL("kxttag", __LINE__, 0, "kxchorlev: cannot read a child of the level");
        KxSendMsgA3(obj, KxCHORLEVM_ADDTAIL, 0, 0, child);
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
    }
    return 1;
}

int64_t chorlevCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxNewList(&chorlevDataOf(cl, copy)->children);
    for (KxObjectHeader* s = chorlevFirst(chorlevDataOf(cl, obj)); s; s = kxChildNext(s)) {
        void* child = reinterpret_cast<void*>(KxSendMsgA3(s, KxRM_COPY, 0, 0, nullptr));
        if (child) KxSendMsgA3(copy, KxCHORLEVM_ADDTAIL, 0, 0, child);
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t chorlevAddTail(ChorLevelData* d, void* child) {
    if (!child) KX_FAIL("kxttag", __LINE__, 0, "kxchorlev: no child to add");
    KxAddTail(&d->children, child);
    return 1;
}

int64_t chorlevFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (chorlevIcon) KxSendMsgA3(chorlevIcon, KxRM_UNREF, 0, 0, nullptr);
    chorlevIcon = nullptr;
    return 1;
}

int64_t chorlevDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return chorlevCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return chorlevFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) chorlevIcon = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return chorlevDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return chorlevSet(cl, obj, args);
    case KxRM_GET: return chorlevGet(cl, obj, args);
    case KxRM_READ: return chorlevRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return chorlevWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return chorlevCopy(cl, obj, p1, p2, args);
    case KxCHRYM_SETOPEN: return KxInheritA3(cl, obj, KxCHRYM_SETOPEN, p1, p2, args);
    case KxCHRYM_SETOPENALL: return KxInheritA3(cl, obj, KxCHRYM_SETOPEN, 0, p2, args);
    case KxCHORLEVM_ADDTAIL: return chorlevAddTail(chorlevDataOf(cl, obj), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterChorLevelClass(KxApp* app) {
    if (KxClassFind(KxCLID_CHORLEVEL)) return 1;
    // The choreography class comes with the time-tag classes.
    if (!KxRegisterTTagClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_CHOREOGRAPHY), KxCLID_CHORLEVEL, chorlevDispatcher,
                      int32_t(sizeof(ChorLevelData)), KxRCA_Name, "kxchorlev", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    return 1;
}
