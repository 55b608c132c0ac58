// kxmatbas: the material base (792): preview, mapping preferences, render hand-off, mapping types.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxcodeicons.h"

// The engine's header also names ids that the model's own headers define; only this is needed.
KX_API int32_t KxRegisterFREngineClass(KxApp* app);

namespace {
struct MatBaseData {
    int32_t selected;
    int32_t flags; // MATBASF_* bits
    void* preview; // referenced once
    void* alsoChanges;
    void* findObj;
    int32_t findMethod;
    int32_t preferredMapping;
    char* previewProject; // owned
    void* keyframer;
    int32_t preferredPriority;
    int32_t pad;
};

constexpr int32_t MATBASF_FIXEDSIZE = 0x2;
constexpr int32_t MATBASF_FIXEDPROPORTIONS = 0x4;
constexpr int32_t MATBASF_NOTUSED = 0x8;
constexpr int32_t MATBASF_DISABLED = 0x10;
constexpr int32_t matbasVersion = 3;
constexpr int32_t matbasMaxMappings = 29;
constexpr int32_t matbasTextSize = 256;

struct MatBaseDescrBlock {
    KxNode node;
    const KxTagDescr* table;
};

enum { MATBAS_DefaultName, MATBAS_ClassName, MATBAS_TextCount };
const char* const matbasDefaultTexts[MATBAS_TextCount] = {"Material", "Material"};
KxStringEntry matbasTexts[MATBAS_TextCount] = {{"DefaultName", const_cast<char*>("Material"), 0},
                                               {"ClassName", const_cast<char*>("Material"), 0}};
KxApp* matbasApp = nullptr;
int32_t matbasCounter = 0;
int32_t matbasChangedMethod = 0;
void* matbasIcon = nullptr;
KxIconData matbasIconData = {"kxcode/clmatbas", nullptr};
uint32_t matbasMapClids[matbasMaxMappings];
const char* matbasMapNames[matbasMaxMappings];
int32_t matbasMapCount = 0;

const KxTagDescr matbasDescr[] = {{"Disabled", KxMATBASEA_Disabled, 17, 2, 0, 0, 0, 0, 0},
                                  {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

inline MatBaseData* matbasDataOf(KxClass* cl, void* obj) {
    return static_cast<MatBaseData*>(KxInstData(cl, obj));
}

inline int64_t matbasPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

void* matbasFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

void matbasNotice(void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

void matbasSetFlag(MatBaseData* d, int32_t bit, int64_t on) {
    if (on)
        d->flags |= bit;
    else
        d->flags &= ~bit;
}

void matbasReplacePreview(MatBaseData* d, void* image) {
    if (image == d->preview) return;
    if (image) KxSendMsgA3(image, KxRM_REF, 0, 0, nullptr);
    if (d->preview) KxSendMsgA3(d->preview, KxRM_UNREF, 0, 0, nullptr);
    d->preview = image;
}

void* matbasClassIcon() {
    if (matbasIcon) return matbasIcon;
    matbasIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &matbasIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    matbasIcon = icon;
    return icon;
}

// ---- attributes ----

// One own attribute; false when the tag is not the class's. Creation applies without notices.
bool matbasSetOne(void* obj, MatBaseData* d, const KxTagItem* item, bool creating) {
    int64_t v = item->value;
    bool notice = true;
    switch (item->tag) {
    case KxMATBASEA_PreviewImage: matbasReplacePreview(d, reinterpret_cast<void*>(v)); break;
    case KxMATBASEA_AlsoChangesObj: d->alsoChanges = reinterpret_cast<void*>(v); notice = false; break;
    case KxMATBASEA_FindMatByNameObj: d->findObj = reinterpret_cast<void*>(v); notice = false; break;
    case KxMATBASEA_FindMatByNameMethod: d->findMethod = int32_t(v); notice = false; break;
    case KxMATBASEA_PreviewProject: {
        auto* text = reinterpret_cast<const char*>(v);
        if (text != d->previewProject) {
            char* copy = text ? KxStrDup(text) : nullptr;
            KxStrFree(d->previewProject);
            d->previewProject = copy;
        }
        break;
    }
    case KxMATBASEA_Keyframer: d->keyframer = reinterpret_cast<void*>(v); notice = false; break;
    case KxMATBASEA_PreferredMapping: d->preferredMapping = int32_t(v); break;
    case KxMATBASEA_MapFixedSize: matbasSetFlag(d, MATBASF_FIXEDSIZE, v); break;
    case KxMATBASEA_MapFixedProportions: matbasSetFlag(d, MATBASF_FIXEDPROPORTIONS, v); break;
    case KxMATBASEA_NotUsed: matbasSetFlag(d, MATBASF_NOTUSED, v); notice = false; break;
    case KxMATBASEA_PreferredPriority: d->preferredPriority = int32_t(v); break;
    case KxMATBASEA_Disabled: {
        KxTagItem prep[] = {{KxTTA_AniTag, 0, KxMATBASEA_Disabled}, {KxTTA_AniTagType, 0, 17}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, prep);
        matbasSetFlag(d, MATBASF_DISABLED, v);
        if (!creating) matbasNotice(obj, item->tag, v);
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxMATBASEA_Disabled));
        return true;
    }
    default: return false;
    }
    if (notice && !creating) matbasNotice(obj, item->tag, v);
    return true;
}

int64_t matbasSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MatBaseData* d = matbasDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (matbasSetOne(obj, d, item, false)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = matbasPtr(item);
    }
    return result;
}

int64_t matbasGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MatBaseData* d = matbasDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATBASEA_PreviewImage: *static_cast<void**>(a) = d->preview; break;
        case KxMATBASEA_AlsoChangesObj: *static_cast<void**>(a) = d->alsoChanges; break;
        case KxMATBASEA_ShowPreview: *static_cast<int32_t*>(a) = 1; break;
        case KxMATBASEA_PreviewProject: *static_cast<char**>(a) = d->previewProject; break;
        case KxMATBASEA_Mappable: *static_cast<int32_t*>(a) = 1; break;
        case KxMATBASEA_Keyframer: *static_cast<void**>(a) = d->keyframer; break;
        case KxMATBASEA_PreferredMapping: *static_cast<int32_t*>(a) = d->preferredMapping; break;
        case KxMATBASEA_MapFixedSize: *static_cast<int32_t*>(a) = (d->flags & MATBASF_FIXEDSIZE) ? 1 : 0; break;
        case KxMATBASEA_MapFixedProportions:
            *static_cast<int32_t*>(a) = (d->flags & MATBASF_FIXEDPROPORTIONS) ? 1 : 0;
            break;
        case KxMATBASEA_NotUsed: *static_cast<int32_t*>(a) = (d->flags & MATBASF_NOTUSED) ? 1 : 0; break;
        case KxMATBASEA_PreferredPriority: *static_cast<int32_t*>(a) = d->preferredPriority; break;
        case KxMATBASEA_Disabled: *static_cast<int32_t*>(a) = (d->flags & MATBASF_DISABLED) ? 1 : 0; break;
        case KxRA_Icon: *static_cast<void**>(a) = matbasClassIcon(); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = matbasPtr(item);
        }
    }
    return result;
}

// ---- life cycle ----

int64_t matbasCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[matbasTextSize + 16];
    const char* base = matbasTexts[MATBAS_DefaultName].text ? matbasTexts[MATBAS_DefaultName].text : "Material";
    snprintf(name, sizeof name, "%.255s%d", base, matbasCounter);
    matbasCounter++;
    KxTagItem named[] = {{KxRA_Name, 0, matbasPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, matbasPtr(tags)},
                         {KxTAG_END, 0, 0}};
    // The caller's name wins over the counted one.
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
    if (!created) return 0;
    MatBaseData* d = matbasDataOf(cl, created);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        matbasSetOne(created, d, item, true);
    return matbasPtr(created);
}

int64_t matbasDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MatBaseData* d = matbasDataOf(cl, obj);
    matbasReplacePreview(d, nullptr);
    KxStrFree(d->previewProject);
    d->previewProject = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t matbasCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    MatBaseData* src = matbasDataOf(cl, obj);
    MatBaseData* c = matbasDataOf(cl, copy);
    c->flags &= ~MATBASF_NOTUSED;
    c->alsoChanges = nullptr;
    c->preview = nullptr;
    c->previewProject = src->previewProject ? KxStrDup(src->previewProject) : nullptr;
    if (src->preview) {
        void* image = reinterpret_cast<void*>(KxSendMsgA3(src->preview, KxRM_COPY, 0, 0, nullptr));
        if (image) matbasReplacePreview(c, image);
    }
    return matbasPtr(copy);
}

// ---- file record ----

int64_t matbasWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = matbasFileOf(args);
    if (!file) KX_FAIL("kxmatbas", __LINE__, 0, "kxmatbas: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MatBaseData* d = matbasDataOf(cl, obj);
    auto word = [&](int64_t v) { return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0; };
    auto lng = [&](int64_t v) { return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0; };
    if (!word(d->preview ? 1 : 0)) return 0;
    if (d->preview && !KxSendMsgA3(d->preview, KxRM_WRITE, p1, p2, args)) return 0;
    if (!word(d->previewProject ? 1 : 0)) return 0;
    if (d->previewProject && !KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, d->previewProject)) return 0;
    if (!lng(d->preferredMapping) || !lng(d->flags) || !lng(d->preferredPriority)) return 0;
    return 1;
}

int64_t matbasRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = matbasFileOf(args);
    if (!file) KX_FAIL("kxmatbas", __LINE__, 0, "kxmatbas: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MatBaseData* d = matbasDataOf(cl, obj);
    int32_t v = KxVersionForClid(int32_t(KxCLID_MATERIALBASE), static_cast<KxTagItem*>(args));
    int16_t w = 0;
    if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
    if (w) {
        matbasReplacePreview(d, nullptr);
        void* image = KxObjectLoadA(nullptr, static_cast<KxTagItem*>(args));
        // Reading on after a nested record that failed would read misaligned.
        if (!image) KX_FAIL("kxmatbas", __LINE__, 0, "kxmatbas: cannot read the preview image of %s",
                            static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
        matbasReplacePreview(d, image);
    }
    if (v >= 1) {
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
        if (w) {
            char text[matbasTextSize] = {};
            if (KxSendMsg(file, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, matbasTextSize, KxTAG_END) <= 0)
                return 0;
            text[matbasTextSize - 1] = 0;
            char* copy = KxStrDup(text);
            if (!copy) return 0;
            KxStrFree(d->previewProject);
            d->previewProject = copy;
        }
    }
    int32_t l = 0;
    if (v >= 2) {
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &l)) return 0;
        d->preferredMapping = l;
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &l)) return 0;
        d->flags = l & ~MATBASF_NOTUSED;
    }
    if (v >= 3) {
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &l)) return 0;
        d->preferredPriority = l;
    }
    return 1;
}

// ---- messages ----

int64_t matbasChanged(KxClass* cl, void* obj, KxMsgArgs args) {
    MatBaseData* d = matbasDataOf(cl, obj);
    if (d->alsoChanges && matbasChangedMethod)
        KxSendMsgA3(d->alsoChanges, uint32_t(matbasChangedMethod), matbasPtr(obj), 0, args);
    return KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
}

int64_t matbasRender(void* obj, MatBaseData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* renderer = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxMATBASEA_Renderer, 0)) : nullptr;
    auto* names = tags ? reinterpret_cast<KxList*>(KxTagVal(tags, KxMATBASEA_ActiveNames, 0)) : nullptr;
    int64_t all = tags ? KxTagVal(tags, KxMATBASEA_RenderAll, 0) : 0;
    if (d->flags & MATBASF_DISABLED) return 1;
    if (names) {
        const char* own = static_cast<KxObjectHeader*>(obj)->name;
        if (!own || !KxFindName(names, own)) return 1;
    } else if ((d->flags & MATBASF_NOTUSED) && !all) {
        return 1;
    }
    int64_t result = KxSendMsgA3(obj, KxMATBASEM_BEGINRENDER, matbasPtr(renderer), 0, nullptr);
    if (result) result = KxSendMsgA3(obj, KxMATBASEM_ENDRENDER, matbasPtr(renderer), 0, nullptr);
    return result;
}

int64_t matbasBeginRender(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* renderer = reinterpret_cast<void*>(p1);
    if (!renderer) KX_FAIL("kxmatbas", __LINE__, 0, "kxmatbas: render without a renderer");
    uint32_t clid = p2 ? uint32_t(p2) : KxCLID_FRMAT;
    KxTagItem tags[] = {{KxRA_Name, 0, matbasPtr(static_cast<KxObjectHeader*>(obj)->name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, matbasPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(renderer, KxFRM_BEGINLIBOBJECT, clid, KxCLID_FRMATBASE, tags);
}

int64_t matbasEndRender(int64_t p1) {
    auto* renderer = reinterpret_cast<void*>(p1);
    if (!renderer) KX_FAIL("kxmatbas", __LINE__, 0, "kxmatbas: render end without a renderer");
    return KxSendMsgA3(renderer, KxFRM_ENDLIBOBJECT, 0, 0, nullptr);
}

int64_t matbasFindObjByName(MatBaseData* d, KxMsgArgs args) {
    if (!d->findObj || !d->findMethod) return 0;
    return KxSendMsgA3(d->findObj, uint32_t(d->findMethod), 0, 0, args);
}

// Entries stay sorted by name (unsigned bytes); an equal name goes after those present.
int64_t matbasRegisterMapping(int64_t p1, KxMsgArgs args) {
    auto clid = uint32_t(p1);
    const char* name = static_cast<const char*>(args) ? static_cast<const char*>(args) : "";
    for (int32_t i = 0; i < matbasMapCount; i++)
        if (matbasMapClids[i] == clid) return 1;
    if (matbasMapCount >= matbasMaxMappings) KX_FAIL("kxmatbas", __LINE__, 0, "Too many mapping types");
    char* copy = KxStrDup(name);
    if (!copy) return 0;
    int32_t at = 0;
    while (at < matbasMapCount && strcmp(matbasMapNames[at], name) <= 0)
        at++;
    for (int32_t i = matbasMapCount; i > at; i--) {
        matbasMapClids[i] = matbasMapClids[i - 1];
        matbasMapNames[i] = matbasMapNames[i - 1];
    }
    matbasMapClids[at] = clid;
    matbasMapNames[at] = copy;
    matbasMapCount++;
    return 1;
}

int64_t matbasSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMATBASECA_ChangedMethod) {
            matbasChangedMethod = int32_t(item->value);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = matbasPtr(item);
    }
    return result;
}

int64_t matbasGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATBASECA_MappingTypeClids: *static_cast<uint32_t**>(a) = matbasMapClids; break;
        case KxMATBASECA_MappingTypeNames: *static_cast<const char***>(a) = matbasMapNames; break;
        case KxMATBASECA_MappingTypeCount: *static_cast<int32_t*>(a) = matbasMapCount; break;
        case KxMATBASECA_ChangedMethod: *static_cast<int32_t*>(a) = matbasChangedMethod; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = matbasPtr(item);
        }
    }
    return result;
}

// ---- public attribute description (one fixed row) ----

int64_t matbasDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_MAKETAGLIST:
        if (auto* list = static_cast<KxList*>(args)) {
            auto* block = static_cast<MatBaseDescrBlock*>(KxAllocMem(sizeof(MatBaseDescrBlock), KxMEMF_CLEAR));
            if (block) {
                block->table = matbasDescr;
                KxAddTail(list, block);
            }
        }
        break;
    case KxRM_FREETAGLIST:
        if (auto* list = static_cast<KxList*>(args)) KxFreeMem(KxRemHead(list));
        break;
    case KxRM_NAMEFORTAG:
        for (const KxTagDescr* t = matbasDescr; t->name; t++)
            if (t->tag == uint32_t(p1) && args) {
                KxStrCpy(static_cast<char*>(args), t->name, matbasTextSize);
                return matbasPtr(args);
            }
        break;
    case KxRM_FINDTAGDESCRBYNAME: {
        auto* name = reinterpret_cast<const char*>(p1);
        for (const KxTagDescr* t = matbasDescr; t->name && name; t++)
            if (strcmp(t->name, name) == 0) {
                if (auto* out = static_cast<KxTagDescr*>(args)) {
                    *out = *t;
                    out->name = nullptr;
                }
                return 1;
            }
        break;
    }
    default: break;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

void matbasCloseTexts() {
    KxAppCloseLocale(matbasApp, matbasTexts, MATBAS_TextCount);
    for (int32_t i = 0; i < MATBAS_TextCount; i++)
        if (!matbasTexts[i].text) matbasTexts[i].text = const_cast<char*>(matbasDefaultTexts[i]);
}

int64_t matbasClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl && method == KxRCM_CLASSFREE) {
        matbasCloseTexts();
        matbasIcon = nullptr;
        for (int32_t i = 0; i < matbasMapCount; i++)
            KxStrFree(const_cast<char*>(matbasMapNames[i]));
        matbasMapCount = 0;
        matbasChangedMethod = 0;
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    }
    if (obj == cl && method == KxRCM_FREECACHE) {
        if (matbasIcon) KxSendMsgA3(matbasIcon, KxRM_UNREF, 0, 0, nullptr);
        matbasIcon = nullptr;
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t matbasDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return matbasCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return matbasSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return matbasGetClassAttr(cl, obj, args);
    case KxMATBASECM_REGISTERMAPPINGTYPE: return matbasRegisterMapping(p1, args);
    case KxRCM_CLASSFREE:
    case KxRCM_FREECACHE: return matbasClassMessage(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    MatBaseData* d = matbasDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return matbasDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return matbasSet(cl, obj, args);
    case KxRM_GET: return matbasGet(cl, obj, args);
    case KxRM_READ: return matbasRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return matbasWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return matbasCopy(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return matbasDescrMessage(cl, obj, method, p1, p2, args);
    case KxMM_CHANGED: return matbasChanged(cl, obj, args);
    case KxTTM_ISANIMTARGET:
    case KxSLCTBLM_ISSELECTED: return d->selected;
    case KxSLCTBLM_SELECT: d->selected = int32_t(matbasPtr(args)); return matbasPtr(obj);
    case KxMATBASEM_RENDER: return matbasRender(obj, d, args);
    case KxMATBASEM_BEGINRENDER: return matbasBeginRender(obj, p1, p2, args);
    case KxMATBASEM_ENDRENDER: return matbasEndRender(p1);
    case KxMATBASEM_FINDOBJBYNAME: return matbasFindObjByName(d, args);
    case KxMATBASEM_FINDCHILDBYNAME: return 0;
    case KxMATBASEM_SETPREVIEWIMAGENOUPDATE: matbasReplacePreview(d, args); return 1;
    case KxMATBASEM_ENUMCHANNELS:
    case KxMATBASEM_RENAMECHANNELREF: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMaterialBaseClass(KxApp* app) {
    if (KxClassFind(KxCLID_MATERIALBASE)) return 1;
    if (!KxRegisterFREngineClass(app) || !KxRegisterTTagClass(app)) return 0;
    matbasApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmatbas", matbasTexts, MATBAS_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_TTAG), KxCLID_MATERIALBASE, matbasDispatcher,
                                int32_t(sizeof(MatBaseData)), KxRCA_Name, "kxmatbas", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                                matbasTexts[MATBAS_ClassName].text, KxRCA_Version, matbasVersion, KxTAG_END);
    if (!cl) {
        matbasCloseTexts();
        KX_FAIL("kxmatbas", __LINE__, 0, "kxmatbas: cannot create class %d with superclass %d",
                int32_t(KxCLID_MATERIALBASE), int32_t(KxCLID_TTAG));
    }
    return 1;
}
