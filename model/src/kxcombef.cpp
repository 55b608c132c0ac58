// kxcombef: the combination effect (294): runs a list of image effects, named by their object names, as one
// post image process, and declares how the channels they use are stored.
#include <initializer_list>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxcodeicons.h"
#include "kxnamerefs.h"
#include "kxpostint.h"

namespace {
struct CombData {
    KxList effects;  // KxCombEffectEntry
    KxList channels; // KxCombChannelEntry
    KxList inits;    // name nodes
    KxList outputs;  // name nodes
    int16_t flags;   // bit 0 init all channels, bit 1 output all channels
    int16_t pad;
    int32_t guard; // non-zero while a search or render runs through this combination
    double scaling[4];
    uint8_t open, recommendedUse;
};

constexpr int32_t combefVersion = 8;
constexpr double combefLeastScale = 0.1;
constexpr double combefMostScale = 10;
constexpr KxNameRefMethods combefRefs = {KxPIEMM_FINDOBJBYNAME, KxPIEMM_FINDCHILDBYNAME};
constexpr uint32_t combefScaleTags[4] = {KxCOMBEFA_InputHorizontalScaling, KxCOMBEFA_InputVerticalScaling,
                                         KxCOMBEFA_OutputHorizontalScaling, KxCOMBEFA_OutputVerticalScaling};

enum { COMBEF_DefaultName, COMBEF_ClassName, COMBEF_TextCount };
KxStringEntry combefTexts[COMBEF_TextCount] = {{"DefaultName", const_cast<char*>("Post Image"), 0},
                                               {"ClassName", const_cast<char*>("Post Image"), 0}};
KxApp* combefApp = nullptr;
int32_t combefCounter = 0;
void* combefIcon = nullptr;
KxIconData combefIconData = {"kxcode/clcombef", nullptr};

inline CombData* combefDataOf(KxClass* cl, void* obj) {
    return static_cast<CombData*>(KxInstData(cl, obj));
}

void combefNotice(void* obj, uint32_t tag, int64_t value = 0) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

template <typename T> T* combefNewNode(const char* name) {
    auto* n = static_cast<T*>(KxAllocMem(sizeof(T), KxMEMF_CLEAR));
    if (!n) return nullptr;
    auto* node = reinterpret_cast<KxNode*>(n);
    node->name = KxStrDup(name ? name : "");
    if (!node->name) {
        KxFreeMem(n);
        return nullptr;
    }
    return n;
}

void combefFreeNode(KxNode* n) {
    KxRemove(n);
    KxStrFree(n->name);
    KxFreeMem(n);
}

void combefFreeList(KxList* l) {
    while (l->head->succ)
        combefFreeNode(l->head);
}

KxNode* combefAt(KxList* l, int64_t index) {
    int64_t i = 0;
    for (KxNode* n = l->head; n->succ; n = n->succ, i++)
        if (i == index) return n;
    return nullptr;
}

KxNode* combefNamed(KxList* l, const char* name) {
    for (KxNode* n = l->head; name && n->succ; n = n->succ)
        if (strcmp(n->name, name) == 0) return n;
    return nullptr;
}

double combefLimit(double v) {
    if (!(v >= combefLeastScale)) return combefLeastScale; // NaN too
    return v > combefMostScale ? combefMostScale : v;
}

void* combefClassIcon() {
    if (combefIcon) return combefIcon;
    combefIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &combefIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    combefIcon = icon;
    return icon;
}

// ---- channel entries ----

const char* combefChannelKey(int64_t clid, const char* name) {
    if (name) return name;
    const char* clname = nullptr;
    if (clid) KxGetClassAttrs(uint32_t(clid), KxRCA_Name, &clname, KxTAG_END);
    return clname;
}

int32_t combefDefaultStorage(int64_t clid) {
    int32_t type = 0;
    KxGetClassAttrs(uint32_t(clid), KxCHCA_StorageType, &type, KxTAG_END);
    return type;
}

int32_t combefMapNormal(int64_t clid, int32_t type) {
    return int32_t(KxSendClassMsgA3(uint32_t(clid), KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(type)));
}

int8_t combefMapSigned(int64_t clid, int32_t type) {
    return int8_t(KxSendClassMsgA3(uint32_t(clid), KxCHCM_MAPSIGNED, 0, 0, KxArgWord(type)));
}

KxCombChannelEntry* combefChannel(CombData* d, int64_t clid, const char* name, bool make) {
    const char* key = combefChannelKey(clid, name);
    if (!key) return nullptr;
    if (KxNode* n = combefNamed(&d->channels, key)) return reinterpret_cast<KxCombChannelEntry*>(n);
    if (!make || !clid || !KxClassFind(uint32_t(clid))) return nullptr;
    auto* e = combefNewNode<KxCombChannelEntry>(key);
    if (!e) return nullptr;
    e->channelClass = int32_t(clid);
    e->storageType = combefDefaultStorage(clid);
    e->normValue = combefMapNormal(clid, e->storageType);
    e->isSigned = combefMapSigned(clid, e->storageType);
    KxAddTail(&d->channels, e);
    return e;
}

int64_t combefSetStorage(void* obj, CombData* d, int64_t clid, const char* name, int32_t type) {
    KxCombChannelEntry* e = combefChannel(d, clid, name, true);
    if (!e) return 0;
    if (e->storageType != type) {
        e->storageType = type;
        e->normValue = combefMapNormal(e->channelClass, type);
        e->isSigned = combefMapSigned(e->channelClass, type);
        KxTagItem notice[] = {{KxCOMBEFM_SETCHANNELSTORAGETYPE, 0, 0},
                              {KxCOMBEFM_SETCHANNELNORMVALUE, 0, 0},
                              {KxCOMBEFM_SETCHANNELSIGN, 0, 0},
                              {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    }
    return 1;
}

int64_t combefSetNorm(void* obj, CombData* d, int64_t clid, const char* name, int32_t value) {
    KxCombChannelEntry* e = combefChannel(d, clid, name, true);
    if (!e) return 0;
    if (value < 1) value = 1;
    if (e->normValue != value) {
        e->normValue = value;
        combefNotice(obj, KxCOMBEFM_SETCHANNELNORMVALUE);
    }
    return 1;
}

int64_t combefSetSign(void* obj, CombData* d, int64_t clid, const char* name, int64_t sign) {
    KxCombChannelEntry* e = combefChannel(d, clid, name, true);
    if (!e) return 0;
    if (int32_t(e->isSigned) != int32_t(sign)) {
        e->isSigned = int8_t(sign);
        combefNotice(obj, KxCOMBEFM_SETCHANNELSIGN);
    }
    return 1;
}

int64_t combefGetChannel(CombData* d, uint32_t method, int64_t clid, const char* name) {
    KxCombChannelEntry* e = combefChannel(d, clid, name, false);
    switch (method) {
    case KxCOMBEFM_GETCHANNELSTORAGETYPE: return e ? e->storageType : clid ? combefDefaultStorage(clid) : 0;
    case KxCOMBEFM_GETCHANNELNORMVALUE:
        return e ? e->normValue : clid ? combefMapNormal(clid, combefDefaultStorage(clid)) : 0;
    default: return e ? e->isSigned : clid ? combefMapSigned(clid, combefDefaultStorage(clid)) : -1;
    }
}

// ---- effect list ----

int64_t combefAddName(void* obj, CombData* d, int64_t index, const char* name, bool indexed) {
    KxNode* after = nullptr;
    if (indexed && index != -1) {
        after = combefAt(&d->effects, index);
        if (!after) return kxPostPtr(obj);
    }
    auto* e = combefNewNode<KxCombEffectEntry>(name);
    if (!e) return kxPostPtr(obj);
    if (!indexed)
        KxAddTail(&d->effects, e);
    else if (after)
        KxInsert(&d->effects, e, after);
    else
        KxAddHead(&d->effects, e);
    combefNotice(obj, KxCOMBEFA_List);
    return kxPostPtr(obj);
}

int64_t combefRemove(void* obj, KxNode* n, uint32_t notice) {
    if (n) {
        combefFreeNode(n);
        combefNotice(obj, notice);
    }
    return kxPostPtr(obj);
}

int64_t combefMove(void* obj, CombData* d, int64_t index, bool up) {
    KxNode* n = combefAt(&d->effects, index);
    if (!n) return kxPostPtr(obj);
    KxNode* other = up ? n->pred : n->succ;
    if (!other->pred || !other->succ) return kxPostPtr(obj); // already first or last
    KxRemove(n);
    if (up)
        KxInsert(&d->effects, n, other->pred->pred ? other->pred : nullptr);
    else
        KxInsert(&d->effects, n, other);
    combefNotice(obj, KxCOMBEFA_List);
    return kxPostPtr(obj);
}

int64_t combefAddChannelName(void* obj, KxList* l, const char* name, uint32_t notice) {
    if (!name) return kxPostPtr(obj);
    if (combefNamed(l, name)) return 1;
    KxNode* n = combefNewNode<KxNode>(name);
    if (!n) return kxPostPtr(obj);
    KxAddTail(l, n);
    combefNotice(obj, notice);
    return kxPostPtr(obj);
}

// ---- render ----

int64_t combefRender(void* obj, CombData* d, KxMsgArgs args) {
    void* engine = nullptr;
    for (KxTagItem *cursor = static_cast<KxTagItem*>(args), *item;
         (item = cursor ? KxTagNext(&cursor) : nullptr);)
        if (item->tag == KxPEFMA_RenderingEngine) engine = reinterpret_cast<void*>(item->value);
    if (!engine || d->guard) return kxPostPtr(obj);
    KxList formats;
    KxNewList(&formats);
    for (KxNode* n = d->channels.head; n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxCombChannelEntry*>(n);
        auto* f = combefNewNode<KxPimgChannelFormat>(n->name);
        if (!f) continue;
        f->storageType = c->storageType;
        f->normValue = c->normValue;
        f->isSigned = c->isSigned;
        KxAddTail(&formats, f);
    }
    d->guard++;
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    KxTagItem tags[] = {{KxRA_Name, 0, kxPostPtr(name)},
                        {KxPIMGA_ChannelFormats, 0, kxPostPtr(&formats)},
                        {KxPIMGA_InitChannels, 0, (d->flags & 1) ? 0 : kxPostPtr(&d->inits)},
                        {KxPIMGA_OutChannels, 0, (d->flags & 2) ? 0 : kxPostPtr(&d->outputs)},
                        {KxPIMGA_InputHorizontalScaling, 0, kxPostPtr(&d->scaling[0])},
                        {KxPIMGA_InputVerticalScaling, 0, kxPostPtr(&d->scaling[1])},
                        {KxPIMGA_OutputHorizontalScaling, 0, kxPostPtr(&d->scaling[2])},
                        {KxPIMGA_OutputVerticalScaling, 0, kxPostPtr(&d->scaling[3])},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, KxCLID_POSTIMAGE, KxCLID_POSTPROCESSOR, tags);
    combefFreeList(&formats);
    for (KxNode* n = d->effects.head; n->succ; n = n->succ) {
        if (reinterpret_cast<KxCombEffectEntry*>(n)->disabled == 1) continue;
        void* e = reinterpret_cast<void*>(KxSendMsgA3(obj, KxPIEMM_FINDOBJBYNAME, 0, 0, n->name));
        if (e) KxSendMsg(e, KxPEFMM_RENDER, KxPEFMA_RenderingEngine, engine, KxTAG_END);
    }
    KxTagItem end[] = {{KxRA_Name, 0, kxPostPtr(name)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, KxCLID_POSTIMAGE, KxCLID_POSTPROCESSOR, end);
    d->guard--;
    return kxPostPtr(obj);
}

// ---- attributes ----

bool combefSetOwn(void* obj, CombData* d, const KxTagItem* item, bool creating) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxCOMBEFA_Open: d->open = uint8_t(v); return true;
    case KxCOMBEFA_InitAllChannels: d->flags = int16_t(v ? (d->flags | 1) : (d->flags & ~1)); break;
    case KxCOMBEFA_OutputAllChannels: d->flags = int16_t(v ? (d->flags | 2) : (d->flags & ~2)); break;
    case KxCOMBEFA_RecommendedUse: d->recommendedUse = uint8_t(v); break;
    default: {
        int i = 0;
        while (i < 4 && combefScaleTags[i] != item->tag)
            i++;
        if (i == 4) return false;
        if (v) d->scaling[i] = combefLimit(*reinterpret_cast<const double*>(v));
    }
    }
    if (!creating) combefNotice(obj, item->tag, v);
    return true;
}

int64_t combefSet(KxClass* cl, void* obj, KxMsgArgs args) {
    CombData* d = combefDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Name) {
            if (item->value)
                KxSendMsgA3(obj, KxCOMBEFM_CHECKCHILDREFERENCES, 0, 0, reinterpret_cast<char*>(item->value));
            combefNotice(obj, KxRA_Name, item->value);
        } else if (combefSetOwn(obj, d, item, false)) {
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxPostPtr(item);
    }
    return result;
}

int64_t combefGet(KxClass* cl, void* obj, KxMsgArgs args) {
    CombData* d = combefDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        int i = 0;
        while (i < 4 && combefScaleTags[i] != item->tag)
            i++;
        if (i < 4) {
            if (a) *static_cast<double*>(a) = d->scaling[i];
            continue;
        }
        switch (item->tag) {
        case KxCOMBEFA_List:
            if (a) *static_cast<KxList**>(a) = &d->effects;
            break;
        case KxCOMBEFA_ChannelList:
            if (a) *static_cast<KxList**>(a) = &d->channels;
            break;
        case KxCOMBEFA_InitChannels:
            if (a) *static_cast<KxList**>(a) = &d->inits;
            break;
        case KxCOMBEFA_OutputChannels:
            if (a) *static_cast<KxList**>(a) = &d->outputs;
            break;
        case KxCOMBEFA_Open:
            if (a) *static_cast<int32_t*>(a) = d->open;
            break;
        case KxCOMBEFA_RecommendedUse:
            if (a) *static_cast<int32_t*>(a) = d->recommendedUse;
            break;
        case KxCOMBEFA_InitAllChannels:
            if (a) *static_cast<int32_t*>(a) = d->flags & 1;
            break;
        case KxCOMBEFA_OutputAllChannels:
            if (a) *static_cast<int32_t*>(a) = d->flags & 2;
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = combefClassIcon();
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxPostPtr(item);
        }
    }
    return result;
}

void combefInitData(CombData* d) {
    KxNewList(&d->effects);
    KxNewList(&d->channels);
    KxNewList(&d->inits);
    KxNewList(&d->outputs);
    d->guard = 0;
}

int64_t combefCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* created = kxPostCreateNamed(cl, obj, p1, p2, tags, combefTexts[COMBEF_DefaultName].text,
                                      "Post Image", &combefCounter);
    if (!created) return 0;
    CombData* d = combefDataOf(cl, created);
    combefInitData(d);
    d->flags = 3;
    for (double& s : d->scaling)
        s = 1.0;
    for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);)
        combefSetOwn(created, d, item, true);
    return kxPostPtr(created);
}

int64_t combefDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    CombData* d = combefDataOf(cl, obj);
    for (KxList* l : {&d->effects, &d->channels, &d->inits, &d->outputs})
        combefFreeList(l);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t combefCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    CombData* s = combefDataOf(cl, obj);
    CombData* c = combefDataOf(cl, copy);
    combefInitData(c);
    for (KxNode* n = s->effects.head; n->succ; n = n->succ)
        if (auto* e = combefNewNode<KxCombEffectEntry>(n->name)) {
            e->disabled = reinterpret_cast<KxCombEffectEntry*>(n)->disabled;
            KxAddTail(&c->effects, e);
        }
    for (KxNode* n = s->channels.head; n->succ; n = n->succ)
        if (auto* e = combefNewNode<KxCombChannelEntry>(n->name)) {
            auto* from = reinterpret_cast<KxCombChannelEntry*>(n);
            e->channelClass = from->channelClass;
            e->storageType = from->storageType;
            e->normValue = from->normValue;
            e->isSigned = from->isSigned;
            KxAddTail(&c->channels, e);
        }
    for (int i = 0; i < 2; i++)
        for (KxNode* n = (i ? s->outputs : s->inits).head; n->succ; n = n->succ)
            if (KxNode* e = combefNewNode<KxNode>(n->name)) KxAddTail(i ? &c->outputs : &c->inits, e);
    return kxPostPtr(copy);
}

// ---- file record ----

bool combefPutWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0;
}
bool combefPutLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool combefPutByte(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(v & 0xff)) != 0;
}
bool combefPutStr(void* f, const char* s) {
    return KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>(s ? s : "")) != 0;
}

bool combefPutNames(void* f, KxList* l) {
    for (KxNode* n = l->head; n->succ; n = n->succ)
        if (!combefPutWord(f, 1) || !combefPutStr(f, n->name)) return false;
    return combefPutWord(f, 0);
}

int64_t combefWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxPostFileOf(args);
    if (!f) KX_FAIL("kxcombef", __LINE__, 0, "kxcombef: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    CombData* d = combefDataOf(cl, obj);
    for (KxNode* n = d->effects.head; n->succ; n = n->succ)
        if (!combefPutWord(f, 1) || !combefPutStr(f, n->name) ||
            !combefPutByte(f, reinterpret_cast<KxCombEffectEntry*>(n)->disabled))
            return 0;
    if (!combefPutWord(f, 0)) return 0;
    for (KxNode* n = d->channels.head; n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxCombChannelEntry*>(n);
        if (!combefPutWord(f, 1) || !combefPutLong(f, c->channelClass) || !combefPutLong(f, c->storageType) ||
            !combefPutStr(f, n->name) || !combefPutLong(f, c->normValue) || !combefPutByte(f, c->isSigned))
            return 0;
    }
    if (!combefPutWord(f, 0) || !combefPutNames(f, &d->inits) || !combefPutNames(f, &d->outputs) ||
        !combefPutWord(f, d->flags))
        return 0;
    for (double& s : d->scaling)
        if (!KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &s)) return 0;
    return combefPutByte(f, d->recommendedUse) ? 1 : 0;
}

bool combefGetWord(void* f, int16_t* w) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, w) != 0;
}
bool combefGetStr(void* f, char* text) {
    memset(text, 0, kxPostTextSize);
    if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, kxPostTextSize, KxTAG_END) <= 0)
        return false;
    text[kxPostTextSize - 1] = 0;
    return true;
}

bool combefGetNames(void* obj, void* f, KxList* l, uint32_t notice) {
    for (;;) {
        int16_t w = 0;
        if (!combefGetWord(f, &w)) return false;
        if (w == 0) return true;
        char text[kxPostTextSize];
        if (!combefGetStr(f, text)) return false;
        combefAddChannelName(obj, l, text, notice);
    }
}

bool combefReadChannels(void* obj, void* f, int32_t v) {
    for (;;) {
        int16_t w = 0;
        if (!combefGetWord(f, &w)) return false;
        if (w == 0) return true;
        int32_t clid = 0, type = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &clid) || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &type))
            return false;
        if (v < 2) type = KxSubTypeOf(uint32_t(type));
        char text[kxPostTextSize];
        const char* name = nullptr;
        if (v >= 4) {
            if (!combefGetStr(f, text)) return false;
            name = text;
        }
        if (!KxSendMsgA3(obj, KxCOMBEFM_SETCHANNELSTORAGETYPE, clid, kxPostPtr(name), KxArgWord(type))) {
            KX_FAIL("kxcombef", __LINE__, false, "kxcombef: channel class %d is not available", clid);
        }
        if (v < 6) continue;
        int32_t norm = 0;
        uint8_t sign = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &norm) || !KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &sign))
            return false;
        KxSendMsgA3(obj, KxCOMBEFM_SETCHANNELNORMVALUE, clid, kxPostPtr(name), KxArgWord(norm));
        KxSendMsgA3(obj, KxCOMBEFM_SETCHANNELSIGN, clid, kxPostPtr(name), KxArgWord(sign == 1 ? 1 : 0));
    }
}

int64_t combefRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxPostFileOf(args);
    if (!f) KX_FAIL("kxcombef", __LINE__, 0, "kxcombef: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    CombData* d = combefDataOf(cl, obj);
    int32_t v = KxVersionForClid(int32_t(KxCLID_COMBINATIONEFFECT), static_cast<KxTagItem*>(args));
    for (;;) {
        int16_t w = 0;
        if (!combefGetWord(f, &w)) return 0;
        if (w == 0) break;
        char text[kxPostTextSize];
        if (!combefGetStr(f, text)) return 0;
        auto* e = combefNewNode<KxCombEffectEntry>(text);
        if (!e) KX_FAIL("kxcombef", __LINE__, 0, "kxcombef: no memory for an effect entry");
        KxAddTail(&d->effects, e);
        if (v > 6 && !KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &e->disabled)) return 0;
    }
    if (v > 0 && !combefReadChannels(obj, f, v)) return 0;
    if (v > 2) {
        if (!combefGetNames(obj, f, &d->inits, KxCOMBEFA_InitChannels) ||
            !combefGetNames(obj, f, &d->outputs, KxCOMBEFA_OutputChannels) || !combefGetWord(f, &d->flags))
            return 0;
    }
    if (v > 4)
        for (double& s : d->scaling)
            if (!KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &s)) return 0;
    if (v > 7 && !KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &d->recommendedUse)) return 0;
    return 1;
}

// ---- dispatcher ----

int64_t combefClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(combefApp, combefTexts, COMBEF_TextCount);
        combefIcon = nullptr;
    } else if (method == KxRCM_FREECACHE) {
        if (combefIcon) KxSendMsgA3(combefIcon, KxRM_UNREF, 0, 0, nullptr);
        combefIcon = nullptr;
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t combefDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return combefCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return combefClassMessage(cl, obj, method, p1, p2, args);
    CombData* d = combefDataOf(cl, obj);
    auto* text = static_cast<const char*>(args);
    auto* p2text = reinterpret_cast<const char*>(p2);
    switch (method) {
    case KxRM_DELETE: return combefDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return combefSet(cl, obj, args);
    case KxRM_GET: return combefGet(cl, obj, args);
    case KxRM_READ: return combefRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return combefWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return combefCopy(cl, obj, p1, p2, args);
    case KxPEFMM_RENDER: return combefRender(obj, d, args);
    case KxCOMBEFM_ADDNAME: return combefAddName(obj, d, 0, text, false);
    case KxCOMBEFM_ADDNAMEINDEXED: return combefAddName(obj, d, p1, text, true);
    case KxCOMBEFM_REMOVENAMED: return combefRemove(obj, combefNamed(&d->effects, text), KxCOMBEFA_List);
    case KxCOMBEFM_REMOVEINDEXED:
        return combefRemove(obj, combefAt(&d->effects, kxPostPtr(args)), KxCOMBEFA_List);
    case KxCOMBEFM_MOVEUPINDEXED: return combefMove(obj, d, kxPostPtr(args), true);
    case KxCOMBEFM_MOVEDOWNINDEXED: return combefMove(obj, d, kxPostPtr(args), false);
    case KxCOMBEFM_DISABLEINDEXED:
        if (KxNode* n = combefAt(&d->effects, p1)) {
            reinterpret_cast<KxCombEffectEntry*>(n)->disabled = int32_t(kxPostPtr(args)) ? 1 : 0;
            combefNotice(obj, KxCOMBEFA_List);
        }
        return kxPostPtr(obj);
    case KxCOMBEFM_CHECKCHILDREFERENCES:
        if (kxNameRefsCutCycles(obj, &d->effects, text, combefRefs)) combefNotice(obj, KxCOMBEFA_List);
        return 1;
    case KxPIEMM_FINDCHILDBYNAME: return kxNameRefsFindChild(obj, &d->effects, &d->guard, text, combefRefs);
    case KxCOMBEFM_ADDINITCHANNEL: return combefAddChannelName(obj, &d->inits, text, KxCOMBEFA_InitChannels);
    case KxCOMBEFM_REMOVEINITCHANNEL:
        return combefRemove(obj, combefNamed(&d->inits, text), KxCOMBEFA_InitChannels);
    case KxCOMBEFM_ADDOUTPUTCHANNEL:
        return combefAddChannelName(obj, &d->outputs, text, KxCOMBEFA_OutputChannels);
    case KxCOMBEFM_REMOVEOUTPUTCHANNEL:
        return combefRemove(obj, combefNamed(&d->outputs, text), KxCOMBEFA_OutputChannels);
    case KxCOMBEFM_SETCHANNELSTORAGETYPE:
        return combefSetStorage(obj, d, p1, p2text, int32_t(kxPostPtr(args)));
    case KxCOMBEFM_SETCHANNELNORMVALUE: return combefSetNorm(obj, d, p1, p2text, int32_t(kxPostPtr(args)));
    case KxCOMBEFM_SETCHANNELSIGN: return combefSetSign(obj, d, p1, p2text, kxPostPtr(args));
    case KxCOMBEFM_GETCHANNELSTORAGETYPE:
    case KxCOMBEFM_GETCHANNELNORMVALUE:
    case KxCOMBEFM_GETCHANNELSIGN: return combefGetChannel(d, method, p1, text);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterCombinationEffectClass(KxApp* app) {
    if (KxClassFind(KxCLID_COMBINATIONEFFECT)) return 1;
    if (!KxRegisterPostImageEffectModelClass(app) || !KxRegisterRaySampleClass(app) ||
        !KxRegisterPostImageClass(app))
        return 0;
    combefApp = app;
    KxAppOpenLocale(app, "kxcode", "kxcombef", combefTexts, COMBEF_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_POSTIMAGEEFFECTMODEL), KxCLID_COMBINATIONEFFECT, combefDispatcher,
                      int32_t(sizeof(CombData)), KxRCA_Name, "kxcombef", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                      combefTexts[COMBEF_ClassName].text, KxRCA_Version, combefVersion, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, combefTexts, COMBEF_TextCount);
        KX_FAIL("kxcombef", __LINE__, 0, "kxcombef: cannot create class %d with superclass %d",
                int32_t(KxCLID_COMBINATIONEFFECT), int32_t(KxCLID_POSTIMAGEEFFECTMODEL));
    }
    return 1;
}
