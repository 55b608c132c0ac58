// kxlvlmat: the level material (1233), an ordered list of other materials' names kept free of cycles.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxcodeicons.h"
#include "kxnamerefs.h"

namespace {
struct LvlMatData {
    KxList names;  // KxNode entries, each owning its name
    int32_t depth; // non-zero while a containment search runs through this material
    int32_t pad;
};

constexpr int32_t lvlmatTextSize = 256;

KxStringEntry lvlmatTexts[1] = {{"ClassName", const_cast<char*>("Level material"), 0}};
KxApp* lvlmatApp = nullptr;
void* lvlmatIcon = nullptr;
KxIconData lvlmatIconData = {"kxcode/cllvlmat", nullptr};

inline LvlMatData* lvlmatDataOf(KxClass* cl, void* obj) {
    return static_cast<LvlMatData*>(KxInstData(cl, obj));
}

inline int64_t lvlmatPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

void lvlmatListChanged(void* obj) {
    KxTagItem notice[] = {{KxLEVELMATA_List, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

KxNode* lvlmatNewEntry(const char* name) {
    auto* n = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode), KxMEMF_CLEAR));
    if (!n) return nullptr;
    n->name = KxStrDup(name ? name : "");
    if (!n->name) {
        KxFreeMem(n);
        return nullptr;
    }
    return n;
}

void lvlmatFreeEntry(KxNode* n) {
    KxRemove(n);
    KxStrFree(n->name);
    KxFreeMem(n);
}

KxNode* lvlmatAt(LvlMatData* d, int64_t index) {
    int64_t i = 0;
    for (KxNode* n = d->names.head; n->succ; n = n->succ, i++)
        if (i == index) return n;
    return nullptr;
}

void* lvlmatClassIcon() {
    if (lvlmatIcon) return lvlmatIcon;
    lvlmatIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &lvlmatIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    lvlmatIcon = icon;
    return icon;
}

// ---- names ----

int64_t lvlmatAddName(void* obj, LvlMatData* d, const char* name) {
    KxNode* n = lvlmatNewEntry(name);
    if (!n) return lvlmatPtr(obj);
    KxAddTail(&d->names, n);
    lvlmatListChanged(obj);
    return lvlmatPtr(obj);
}

int64_t lvlmatAddNameIndexed(void* obj, LvlMatData* d, int64_t index, const char* name) {
    KxNode* after = nullptr;
    if (index != -1) {
        after = lvlmatAt(d, index);
        if (!after) return lvlmatPtr(obj);
    }
    KxNode* n = lvlmatNewEntry(name);
    if (!n) return lvlmatPtr(obj);
    if (after)
        KxInsert(&d->names, n, after);
    else
        KxAddHead(&d->names, n);
    lvlmatListChanged(obj);
    return lvlmatPtr(obj);
}

int64_t lvlmatRemoveIndexed(void* obj, LvlMatData* d, int64_t index) {
    if (KxNode* n = lvlmatAt(d, index)) {
        lvlmatFreeEntry(n);
        lvlmatListChanged(obj);
    }
    return lvlmatPtr(obj);
}

int64_t lvlmatRemoveNamed(void* obj, LvlMatData* d, const char* name) {
    for (KxNode* n = d->names.head; name && n->succ; n = n->succ)
        if (strcmp(n->name, name) == 0) {
            lvlmatFreeEntry(n);
            lvlmatListChanged(obj);
            break;
        }
    return lvlmatPtr(obj);
}

constexpr KxNameRefMethods lvlmatRefs = {KxMATBASEM_FINDOBJBYNAME, KxMATBASEM_FINDCHILDBYNAME};

int64_t lvlmatFindChild(void* obj, LvlMatData* d, const char* name) {
    return kxNameRefsFindChild(obj, &d->names, &d->depth, name, lvlmatRefs);
}

// Disables entries that would close a cycle under the new name and enables those that no longer do.
int64_t lvlmatCheckNames(void* obj, LvlMatData* d, const char* newName) {
    if (kxNameRefsCutCycles(obj, &d->names, newName, lvlmatRefs)) lvlmatListChanged(obj);
    return 1;
}

int64_t lvlmatUsesMaterial(LvlMatData* d, const char* name) {
    for (KxNode* n = d->names.head; name && n->succ; n = n->succ)
        if (strcmp(n->name, name) == 0) return 1;
    return 0;
}

// ---- root messages ----

int64_t lvlmatCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxNewList(&lvlmatDataOf(cl, created)->names);
    return lvlmatPtr(created);
}

int64_t lvlmatDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    LvlMatData* d = lvlmatDataOf(cl, obj);
    while (d->names.head->succ)
        lvlmatFreeEntry(d->names.head);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t lvlmatSet(KxClass* cl, void* obj, KxMsgArgs args) {
    LvlMatData* d = lvlmatDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Name) {
            auto* name = reinterpret_cast<const char*>(item->value);
            if (name) lvlmatCheckNames(obj, d, name);
            KxTagItem notice[] = {{KxRA_Name, 0, item->value}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = lvlmatPtr(item);
    }
    return result;
}

int64_t lvlmatGet(KxClass* cl, void* obj, KxMsgArgs args) {
    LvlMatData* d = lvlmatDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxLEVELMATA_List: *static_cast<KxList**>(a) = &d->names; break;
        case KxRA_Icon: *static_cast<void**>(a) = lvlmatClassIcon(); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = lvlmatPtr(item);
        }
    }
    return result;
}

void* lvlmatFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

int64_t lvlmatWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = lvlmatFileOf(args);
    if (!file) KX_FAIL("kxlvlmat", __LINE__, 0, "kxlvlmat: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    LvlMatData* d = lvlmatDataOf(cl, obj);
    for (KxNode* n = d->names.head; n->succ; n = n->succ) {
        if (!KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(1))) return 0;
        if (!KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, n->name)) return 0;
    }
    return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(0)) ? 1 : 0;
}

int64_t lvlmatRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = lvlmatFileOf(args);
    if (!file) KX_FAIL("kxlvlmat", __LINE__, 0, "kxlvlmat: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    LvlMatData* d = lvlmatDataOf(cl, obj);
    for (;;) {
        int16_t w = 0;
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
        if (w == 0) return 1;
        char text[lvlmatTextSize] = {};
        if (KxSendMsg(file, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, lvlmatTextSize, KxTAG_END) <= 0)
            return 0;
        text[lvlmatTextSize - 1] = 0;
        if (KxNode* n = lvlmatNewEntry(text)) KxAddTail(&d->names, n);
    }
}

int64_t lvlmatCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    LvlMatData* c = lvlmatDataOf(cl, copy);
    KxNewList(&c->names);
    c->depth = 0;
    for (KxNode* n = lvlmatDataOf(cl, obj)->names.head; n->succ; n = n->succ)
        if (KxNode* e = lvlmatNewEntry(n->name)) KxAddTail(&c->names, e);
    return lvlmatPtr(copy);
}

int64_t lvlmatBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxFRMALEA_Materials, 0, lvlmatPtr(&lvlmatDataOf(cl, obj)->names)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, lvlmatPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATBASEM_BEGINRENDER, p1, p2 ? p2 : KxCLID_FRMATLEVEL, tags);
}

int64_t lvlmatClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl && method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(lvlmatApp, lvlmatTexts, 1);
        if (!lvlmatTexts[0].text) lvlmatTexts[0].text = const_cast<char*>("Level material");
        lvlmatIcon = nullptr;
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    }
    if (obj == cl && method == KxRCM_FREECACHE) {
        if (lvlmatIcon) KxSendMsgA3(lvlmatIcon, KxRM_UNREF, 0, 0, nullptr);
        lvlmatIcon = nullptr;
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t lvlmatDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return lvlmatCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
    case KxRCM_FREECACHE: return lvlmatClassMessage(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    LvlMatData* d = lvlmatDataOf(cl, obj);
    auto* text = static_cast<const char*>(args);
    switch (method) {
    case KxRM_DELETE: return lvlmatDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return lvlmatSet(cl, obj, args);
    case KxRM_GET: return lvlmatGet(cl, obj, args);
    case KxRM_READ: return lvlmatRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return lvlmatWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return lvlmatCopy(cl, obj, p1, p2, args);
    case KxTTM_USESMATERIAL: return lvlmatUsesMaterial(d, text);
    case KxMATBASEM_BEGINRENDER: return lvlmatBeginRender(cl, obj, p1, p2, args);
    case KxMATBASEM_FINDCHILDBYNAME: return lvlmatFindChild(obj, d, text);
    case KxLEVELMATM_ADDNAME: return lvlmatAddName(obj, d, text);
    case KxLEVELMATM_ADDNAMEINDEXED: return lvlmatAddNameIndexed(obj, d, p1, text);
    case KxLEVELMATM_REMOVEINDEXED: return lvlmatRemoveIndexed(obj, d, lvlmatPtr(args));
    case KxLEVELMATM_REMOVENAMED: return lvlmatRemoveNamed(obj, d, text);
    case KxLEVELMATM_CHECKNAMES: return lvlmatCheckNames(obj, d, text);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterLevelMaterialClass(KxApp* app) {
    if (KxClassFind(KxCLID_LEVELMATERIAL)) return 1;
    if (!KxRegisterMaterialBaseClass(app) || !KxRegisterFRMatLevelClass(app)) return 0;
    lvlmatApp = app;
    KxAppOpenLocale(app, "kxcode", "kxlvlmat", lvlmatTexts, 1);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATERIALBASE), KxCLID_LEVELMATERIAL, lvlmatDispatcher,
                                int32_t(sizeof(LvlMatData)), KxRCA_Name, "kxlvlmat", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, lvlmatTexts, 1);
        KX_FAIL("kxlvlmat", __LINE__, 0, "kxlvlmat: cannot create class %d with superclass %d",
                int32_t(KxCLID_LEVELMATERIAL), int32_t(KxCLID_MATERIALBASE));
    }
    return 1;
}
