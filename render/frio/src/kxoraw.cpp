// kxoraw: an output whose image channels are a list of enabled render channels, stored without conversion.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxdtype.h"
#include "kx/kxfrio.h"
#include "kx/kxoutrec.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {

struct RawoData {
    void* outputObject; // plain copy of the output's counted reference
    KxList channels;
    KxRawChannelEntry* current;
    int32_t copying;
};

KxClass* rawoClass = nullptr;
int32_t rawoNameCounter = 0;
void* rawoIcon = nullptr;
KxIconData rawoIconData = {"kxfrio/cloraw", nullptr};

inline RawoData* rawoDataOf(void* obj) {
    return static_cast<RawoData*>(KxInstData(rawoClass, obj));
}

inline KxRawChannelEntry* rawoFirst(RawoData* d) {
    auto* e = reinterpret_cast<KxRawChannelEntry*>(d->channels.head);
    return e && e->node.succ ? e : nullptr;
}

inline KxRawChannelEntry* rawoNext(KxRawChannelEntry* e) {
    auto* n = reinterpret_cast<KxRawChannelEntry*>(e->node.succ);
    return n && n->node.succ ? n : nullptr;
}

KxRawChannelEntry* rawoFind(RawoData* d, const char* name) {
    if (!name) return nullptr;
    for (KxRawChannelEntry* e = rawoFirst(d); e; e = rawoNext(e))
        if (e->node.name && strcmp(e->node.name, name) == 0) return e;
    return nullptr;
}

void rawoNotify(void* obj, uint32_t tag) {
    KxSendMsg(obj, KxMM_CHANGED, tag, 0, KxTAG_END);
}

void rawoFreeEntry(KxRawChannelEntry* e) {
    KxStrFree(e->node.name);
    KxFreeMem(e);
}

void rawoFreeList(RawoData* d) {
    while (auto* e = static_cast<KxRawChannelEntry*>(KxRemHead(&d->channels)))
        rawoFreeEntry(e);
    d->current = nullptr;
}

// An id that no entry has: ids are what KxOUTPM_SELECTCHANNEL takes, so they must stay unique when
// entries are removed and others added.
int32_t rawoFreeId(RawoData* d) {
    int32_t id = KxNodeCount(&d->channels);
    for (bool used = true; used;) {
        used = false;
        for (KxRawChannelEntry* e = rawoFirst(d); e; e = rawoNext(e))
            if (e->id == id) used = true;
        if (used) id++;
    }
    return id;
}

KxRawChannelEntry* rawoAppend(RawoData* d, const char* name, uint32_t clid) {
    auto* e = static_cast<KxRawChannelEntry*>(KxAllocMem(sizeof(KxRawChannelEntry), KxMEMF_CLEAR));
    if (!e) return nullptr;
    e->node.name = KxStrDup(name ? name : "");
    if (!e->node.name) {
        KxFreeMem(e);
        return nullptr;
    }
    e->clid = clid;
    e->id = rawoFreeId(d);
    e->isSigned = -1;
    KxAddTail(&d->channels, e);
    return e;
}

// The channel list mirrors the channels of a new output object.
void rawoFollow(void* obj, RawoData* d, void* object) {
    if (object == d->outputObject) return;
    if (object && !d->copying) {
        KxSendMsgA3(obj, KxRAWOSETM_DISABLEALLCHANNELS, 0, 0, nullptr);
        KxSendMsgA3(object, KxCHSETM_DESCRIBECHANNELS, reinterpret_cast<intptr_t>(obj), 0,
                    KxArgWord(KxRAWOSETM_DTCALLBACKENABLECHANNEL));
    }
    if (!object) {
        // Storage that came from the old object goes with it.
        for (KxRawChannelEntry* e = rawoFirst(d); e; e = rawoNext(e))
            e->externalData = nullptr;
    }
    d->outputObject = object;
}

// ---- methods ----

int64_t rawoCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[40];
    snprintf(name, sizeof(name), "Quendrel 3D%d", rawoNameCounter++);
    KxTagItem tags[] = {{KxOUTPA_Extension, 0, reinterpret_cast<intptr_t>(".kxi")},
                        {KxTagFind(KxRA_Name, static_cast<KxTagItem*>(args)) ? KxTAG_IGNORE : KxRA_Name, 0,
                         reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    RawoData* d = rawoDataOf(created);
    KxNewList(&d->channels);
    d->current = nullptr;
    d->outputObject = nullptr;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxOUTPA_OutputObject) rawoFollow(created, d, reinterpret_cast<void*>(item->value));
    return reinterpret_cast<intptr_t>(created);
}

int64_t rawoDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    rawoFreeList(rawoDataOf(obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

template <class T, class F> void rawoFill(RawoData* d, int64_t address, F field) {
    auto* out = reinterpret_cast<T*>(address);
    if (!out) return;
    for (KxRawChannelEntry* e = rawoFirst(d); e; e = rawoNext(e))
        *out++ = T(field(e));
}

bool rawoGetOne(RawoData* d, const KxTagItem* item) {
    auto* a = reinterpret_cast<int32_t*>(item->value);
    KxRawChannelEntry* c = d->current;
    switch (item->tag) {
    case KxOUTPA_SubNames:
        if (c && a) KxGetClassAttrs(c->clid, KxCHCA_SubNames, item->value, KxTAG_END);
        return true;
    case KxOUTPA_SubCount:
        if (c && a) *a = c->subCount;
        return true;
    case KxOUTPA_ChannelId:
        if (c && a) *a = c->id;
        return true;
    case KxOUTPA_StorageType:
        if (c && a) *a = c->storageType;
        return true;
    case KxOUTPA_NormValue:
        if (c && a) *a = c->normValue;
        return true;
    case KxOUTPA_Signed:
        if (c && c->isSigned == -1)
            c->isSigned =
                int8_t(KxSendClassMsgA3(c->clid, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(c->storageType)) ? 1 : 0);
        if (a) *a = c ? c->isSigned : 0;
        return true;
    case KxRAWOSETA_ChannelList:
        if (a) *reinterpret_cast<KxList**>(a) = &d->channels;
        return true;
    case KxRAWOSETA_ChannelCount:
        if (a) *a = KxNodeCount(&d->channels);
        return true;
    case KxRAWOSETA_Channels:
        rawoFill<uint32_t>(d, item->value, [](auto* e) { return e->clid; });
        return true;
    case KxRAWOSETA_ChannelIndices:
        rawoFill<int32_t>(d, item->value, [](auto* e) { return e->id; });
        return true;
    case KxRAWOSETA_ChannelStorageTypes:
        rawoFill<int32_t>(d, item->value, [](auto* e) { return e->storageType; });
        return true;
    case KxRAWOSETA_ChannelNormValues:
        rawoFill<int32_t>(d, item->value, [](auto* e) { return e->normValue; });
        return true;
    case KxRAWOSETA_ChannelSigns:
        rawoFill<int8_t>(d, item->value, [](auto* e) {
            return e->isSigned != -1 ? e->isSigned : (e->storageType == 1 || e->storageType == 2) ? 1 : 0;
        });
        return true;
    case KxRA_Icon:
        if (!rawoIcon && KxClassFind(KxCLID_ICON))
            rawoIcon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &rawoIconData, KxICONA_Width, 16,
                                      KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
        if (a) *reinterpret_cast<void**>(a) = rawoIcon;
        return true;
    default: return false;
    }
}

int64_t rawoSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RawoData* d = rawoDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_GET && rawoGetOne(d, item)) continue;
        if (method == KxRM_SET && item->tag == KxOUTPA_OutputObject)
            rawoFollow(obj, d, reinterpret_cast<void*>(item->value));
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rawoCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RawoData* s = rawoDataOf(obj);
    s->copying = 1;
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    s->copying = 0;
    if (!copy) return 0;
    RawoData* d = rawoDataOf(copy);
    d->copying = 0;
    KxNewList(&d->channels);
    d->current = nullptr;
    d->outputObject = nullptr;
    KxGetAttrs(copy, KxOUTPA_OutputObject, &d->outputObject, KxTAG_END);
    for (KxRawChannelEntry* e = rawoFirst(s); e; e = rawoNext(e)) {
        KxRawChannelEntry* n = rawoAppend(d, e->node.name, e->clid);
        if (!n) {
            KxSendMsgA3(copy, KxRM_DELETE, 0, 0, nullptr);
            return 0;
        }
        char* name = n->node.name;
        KxNode links = n->node;
        *n = *e;
        n->node = links;
        n->node.name = name;
        if (d->outputObject != s->outputObject) n->externalData = nullptr;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t rawoWrite(KxClass* cl, void* obj, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f || !KxInheritA3(cl, obj, KxRM_WRITE, 0, 0, args)) return 0;
    auto longOut = [f](int64_t v) {
        return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
    };
    auto byteOut = [f](int64_t v) {
        return KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(uint8_t(v))) != 0;
    };
    for (KxRawChannelEntry* e = rawoFirst(rawoDataOf(obj)); e; e = rawoNext(e)) {
        auto n = int32_t(strlen(e->node.name));
        if (!longOut(1) || !longOut(n)) return 0;
        if (n && !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, e->node.name, KxFIA_Size, n, KxTAG_END)) return 0;
        if (!longOut(e->clid) || !longOut(e->storageType) || !longOut(e->normValue) ||
            !byteOut(e->isSigned) || !byteOut(e->flags))
            return 0;
    }
    return longOut(0) ? 1 : 0;
}

int64_t rawoReadFail(const char* what) {
    KxErrPos("kxoraw", 250);
    Kx_Error("kxoraw: stored channel list damaged (%s)", what);
    return 0;
}

int64_t rawoRead(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f || !KxInheritA3(cl, obj, KxRM_READ, 0, 0, args)) return 0;
    int32_t v = KxVersionForClid(int32_t(KxCLID_RAWOUTPUTSETTINGS), tags);
    if (v == 0) return 1;
    auto longIn = [f](int32_t* x) { return KxSendMsgA3(f, KxFM_READLONG, 0, 0, x) != 0; };
    auto byteIn = [f](uint8_t* x) { return KxSendMsgA3(f, KxFM_READBYTE, 0, 0, x) != 0; };
    int32_t marker = 0;
    if (!longIn(&marker)) return rawoReadFail("marker");
    while (marker != 0) {
        int32_t n = 0, clid = 0, type = 0, norm = 0;
        uint8_t sign = 0, flags = 0;
        char name[256] = {};
        if (!longIn(&n)) return rawoReadFail("name length");
        if (n < 0 || n > 255) return rawoReadFail("name length");
        if (n && !KxSendMsg(f, KxFM_READ, KxFIA_Buffer, name, KxFIA_Size, n, KxTAG_END))
            return rawoReadFail("name");
        if (!longIn(&clid) || !longIn(&type)) return rawoReadFail("channel");
        if (v > 1 && (!longIn(&norm) || !byteIn(&sign))) return rawoReadFail("channel");
        if (!KxSendMsgA3(obj, KxRAWOSETM_ENABLECHANNEL, type, reinterpret_cast<intptr_t>(name),
                         KxArgWord(clid)))
            return 0;
        if (v > 1) {
            KxSendMsgA3(obj, KxRAWOSETM_SETNORMALVALUE, reinterpret_cast<intptr_t>(name), 0, KxArgWord(norm));
            KxSendMsgA3(obj, KxRAWOSETM_SIGNED, reinterpret_cast<intptr_t>(name), 0, KxArgWord(int8_t(sign)));
        }
        if (v > 2) {
            if (!byteIn(&flags)) return rawoReadFail("flags");
            KxSendMsgA3(obj, KxRAWOSETM_SETCHANNELFLAGS, reinterpret_cast<intptr_t>(name), 0,
                        KxArgWord(flags));
        }
        if (!longIn(&marker)) return rawoReadFail("marker");
    }
    return 1;
}

int64_t rawoSelectChannel(void* obj, RawoData* d, KxMsgArgs args) {
    auto id = int32_t(reinterpret_cast<intptr_t>(args));
    if (!d->current || d->current->id != id) {
        d->current = nullptr;
        for (KxRawChannelEntry* e = rawoFirst(d); e && !d->current; e = rawoNext(e))
            if (e->id == id) d->current = e;
    }
    if (!d->current || !d->outputObject) return 0;
    (void)obj;
    return KxSendMsgA3(d->outputObject, KxCHSETM_SELECTCHANNEL, d->current->number, 0,
                       KxArgWord(d->current->clid));
}

int64_t rawoSelectChannelByName(void* obj, RawoData* d, KxMsgArgs args) {
    KxRawChannelEntry* e = rawoFind(d, static_cast<const char*>(args));
    if (!e) return 0;
    d->current = e;
    if (d->outputObject)
        KxSendMsgA3(d->outputObject, KxCHSETM_SELECTCHANNEL, e->number, 0, KxArgWord(e->clid));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawoEnumChannels(RawoData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    if (!target) return 0;
    for (KxRawChannelEntry* e = rawoFirst(d); e; e = rawoNext(e)) {
        const char* const* names = nullptr;
        KxGetClassAttrs(e->clid, KxCHCA_SubNames, &names, KxTAG_END);
        if (!KxSendMsg3(target, method, e->storageType, e->node.name, KxOUTPA_SubCount, e->subCount,
                        KxOUTPA_SubNames, names, KxOUTPA_NormValue, e->normValue, KxOUTPA_Signed,
                        int32_t(e->isSigned), KxOUTPA_EnumUserData, p2, KxTAG_END))
            return 0;
    }
    return 1;
}

int64_t rawoEnableChannel(void* obj, RawoData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto clid = uint32_t(reinterpret_cast<intptr_t>(args));
    auto* name = reinterpret_cast<const char*>(p2);
    if (!name) KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    if (!name) KX_FAIL("kxoraw", 340, 0, "kxoraw: channel class %u has no name", clid);
    KxRawChannelEntry* e = rawoFind(d, name);
    if (!e) {
        int32_t number = 0;
        for (KxRawChannelEntry* x = rawoFirst(d); x; x = rawoNext(x))
            if (x->clid == clid) number++;
        e = rawoAppend(d, name, clid);
        if (!e) return 0;
        e->number = number;
        KxGetClassAttrs(clid, KxCHCA_SubCount, &e->subCount, KxTAG_END);
        rawoNotify(obj, KxOUTPA_ImgChannelList);
    }
    auto t = int32_t(p1);
    if (KxSizeofType(uint32_t(t)) > KxSizeofType(uint32_t(e->storageType))) e->storageType = t;
    if (e->storageType == 0) KxGetClassAttrs(clid, KxCHCA_StorageType, &e->storageType, KxTAG_END);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawoDtCallback(void* obj, RawoData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto clid = uint32_t(p2);
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxCHSETA_Name, 0));
    if (!name) KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    if (rawoFind(d, name)) return reinterpret_cast<intptr_t>(obj);
    KxRawChannelEntry* e = rawoAppend(d, name, clid);
    if (!e) return 0;
    e->number = int32_t(p1);
    if (KxClassFind(clid))
        KxGetClassAttrs(clid, KxCHCA_SubCount, &e->subCount, KxTAG_END);
    else
        e->subCount = int32_t(KxTagVal(tags, KxDTYPEA_SubCount, 0));
    e->storageType = int32_t(KxTagVal(tags, KxDTYPEA_ChannelType, 0));
    e->externalData = reinterpret_cast<void*>(KxTagVal(tags, KxDTYPEA_Data, 0));
    e->normValue = int32_t(KxTagVal(tags, KxDTYPEA_NormValue, 0));
    e->isSigned = int8_t(KxTagVal(tags, KxDTYPEA_Signed, -1));
    rawoNotify(obj, KxOUTPA_ImgChannelList);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawoDisable(void* obj, RawoData* d, KxMsgArgs args) {
    KxRawChannelEntry* e = rawoFind(d, static_cast<const char*>(args));
    if (e) {
        if (d->current == e) d->current = nullptr;
        KxRemove(e);
        rawoFreeEntry(e);
    }
    rawoNotify(obj, KxOUTPA_ImgChannelList);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawoDisableAll(void* obj, RawoData* d) {
    bool had = rawoFirst(d) != nullptr;
    rawoFreeList(d);
    if (had) rawoNotify(obj, KxOUTPA_ImgChannelList);
    return reinterpret_cast<intptr_t>(obj);
}

// The per-name setters: non-zero also when no entry has the name.
int64_t rawoSetField(void* obj, RawoData* d, uint32_t method, int64_t p1, KxMsgArgs args) {
    KxRawChannelEntry* e = rawoFind(d, reinterpret_cast<const char*>(p1));
    if (!e) return 1;
    auto v = int64_t(reinterpret_cast<intptr_t>(args));
    bool changed = false;
    auto store = [&changed](auto& field, int64_t value) {
        using T = std::remove_reference_t<decltype(field)>;
        if (field != T(value)) changed = true;
        field = T(value);
    };
    if (method == KxRAWOSETM_SETCHANNELSTORAGETYPE) store(e->storageType, v);
    if (method == KxRAWOSETM_SETNORMALVALUE) store(e->normValue, v);
    if (method == KxRAWOSETM_SIGNED) store(e->isSigned, v);
    if (method == KxRAWOSETM_SETCHANNELFLAGS) store(e->flags, v);
    if (changed) rawoNotify(obj, method);
    return 1;
}

int64_t rawoClearStorageTypes(void* obj, RawoData* d) {
    for (KxRawChannelEntry* e = rawoFirst(d); e; e = rawoNext(e))
        e->storageType = 0;
    if (rawoFirst(d)) rawoNotify(obj, KxRAWOSETM_SETCHANNELSTORAGETYPE);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawoInsertList(void* obj, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) return 0;
    for (auto* n = reinterpret_cast<KxRayNode*>(list->head); n && n->node.succ;
         n = reinterpret_cast<KxRayNode*>(n->node.succ)) {
        auto name = reinterpret_cast<intptr_t>(n->node.name);
        if (!KxSendMsgA3(obj, KxRAWOSETM_ENABLECHANNEL, n->storageType, name, KxArgWord(n->clid))) return 0;
        if (n->normValue != 0) KxSendMsgA3(obj, KxRAWOSETM_SETNORMALVALUE, name, 0, KxArgWord(n->normValue));
        if (n->isSigned != 255) KxSendMsgA3(obj, KxRAWOSETM_SIGNED, name, 0, KxArgWord(int8_t(n->isSigned)));
    }
    return 1;
}

int64_t rawoRename(void* obj, RawoData* d, int64_t p1, KxMsgArgs args) {
    auto* from = reinterpret_cast<const char*>(p1);
    auto* to = static_cast<const char*>(args);
    if (!from || !to) return 0;
    KxRawChannelEntry* e = rawoFind(d, from);
    if (!e) return 1;
    char* copy = KxStrDup(to);
    if (!copy) return 0;
    KxStrFree(e->node.name);
    e->node.name = copy;
    rawoNotify(obj, KxOUTPA_ImgChannelList);
    return 1;
}

typedef int32_t (*RawoProgressRoutine)(int32_t percent, void* data);

int64_t rawoCopyToRawImage(int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = args;
    if (!source) return 0;
    int32_t w = 0, h = 0;
    KxGetAttrs(source, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    if (w <= 0 || h <= 0) KX_FAIL("kxoraw", 450, 0, "kxoraw: cannot load an image of %dx%d pixels", w, h);
    void* raw = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxRAWIA_KeepImage, 1,
                               KxTAG_END);
    if (!raw) return 0;
    KxSendMsgA3(source, KxCHSETM_DESCRIBECHANNELS, reinterpret_cast<intptr_t>(raw), 0,
                KxArgWord(KxCHSETM_ADDCHANNEL));
    void* q = KxObjectCreate(KxCLID_RAWOUTPUTSETTINGS, KxTAG_END);
    if (!q) {
        KxObjectDelete(raw);
        return 0;
    }
    KxSendMsgA3(source, KxCHSETM_DESCRIBECHANNELS, reinterpret_cast<intptr_t>(q), 0,
                KxArgWord(KxRAWOSETM_DTCALLBACKENABLECHANNEL));
    RawoData* qd = rawoDataOf(q);
    int32_t error = 0;
    bool ok =
        KxSendMsgA3(source, KxDTYPEM_BEGIN, 0, 0, nullptr) && KxSendMsgA3(raw, KxDTYPEM_BEGIN, 0, 0, nullptr);
    auto routine = reinterpret_cast<RawoProgressRoutine>(p1);
    for (KxRawChannelEntry* e = rawoFirst(qd); ok && e; e = rawoNext(e)) {
        if (!KxSendMsgA3(raw, KxCHSETM_SELECTCHANNEL, e->number, 0, KxArgWord(e->clid))) {
            ok = false;
            break;
        }
        uint8_t* data = nullptr;
        int32_t type = 0, subCount = 0;
        KxGetAttrs(raw, KxDTYPEA_Data, &data, KxDTYPEA_ChannelType, &type, KxDTYPEA_SubCount, &subCount,
                   KxTAG_END);
        // Rows are read in the raw image's own layout; a channel the file describes otherwise is refused.
        if (!data || type != e->storageType || subCount != e->subCount ||
            !KxSendMsgA3(source, KxCHSETM_SELECTCHANNEL, e->number, 0, KxArgWord(e->clid))) {
            ok = false;
            break;
        }
        int64_t rowSize = int64_t(KxSizeofType(uint32_t(e->storageType))) * e->subCount * w;
        for (int32_t y = 0; ok && y < h; y++) {
            if (!KxSendMsgA3(source, KxDTYPEM_GETROWRAW, y, 0, data + y * rowSize)) {
                KxGetAttrs(source, KxRA_Error, &error, KxTAG_END);
                ok = false;
            } else if (routine && !routine(int32_t(int64_t(y) * 100 / h), reinterpret_cast<void*>(p2))) {
                ok = false;
            }
        }
    }
    KxSendMsgA3(source, KxDTYPEM_END, 0, 0, nullptr);
    KxSendMsgA3(raw, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(q);
    if (ok) return reinterpret_cast<intptr_t>(raw);
    if (error) {
        char text[256] = {};
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, error, reinterpret_cast<intptr_t>(text),
                         nullptr);
        KxErrPos("kxoraw", 505);
        Kx_Error("%s", text[0] ? text : "kxoraw: the image could not be read");
    }
    KxObjectDelete(raw);
    return 0;
}

int64_t rawoClassFree(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == rawoClass && rawoIcon) {
        KxObjectDelete(rawoIcon);
        rawoIcon = nullptr;
    }
    if (method == KxRCM_CLASSFREE && obj == rawoClass) rawoClass = nullptr;
    KxInheritA3(cl, obj, method, p1, p2, args);
    return 1;
}

int64_t rawoDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxOUTPM_SELECTCHANNEL: return rawoSelectChannel(obj, rawoDataOf(obj), args); // per row: first
    case KxRM_CREATE: return rawoCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rawoDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rawoSetGet(cl, obj, method, args);
    case KxRM_GET: return rawoSetGet(cl, obj, method, args);
    case KxRM_READ: return rawoRead(cl, obj, args);
    case KxRM_WRITE: return rawoWrite(cl, obj, args);
    case KxRM_COPY: return rawoCopy(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return rawoClassFree(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE: return rawoClassFree(cl, obj, method, p1, p2, args);
    case KxOUTPM_SELECTCHANNELBYNAME: return rawoSelectChannelByName(obj, rawoDataOf(obj), args);
    case KxOUTPM_QUERYCHANNEL: return rawoFind(rawoDataOf(obj), static_cast<const char*>(args)) ? 1 : 0;
    case KxOUTPM_ENUMCHANNELS: return rawoEnumChannels(rawoDataOf(obj), p1, p2, args);
    case KxOUTPCM_COPYTORAWIMAGE: return rawoCopyToRawImage(p1, p2, args);
    case KxRAWOSETM_ENABLECHANNEL: return rawoEnableChannel(obj, rawoDataOf(obj), p1, p2, args);
    case KxRAWOSETM_DTCALLBACKENABLECHANNEL: return rawoDtCallback(obj, rawoDataOf(obj), p1, p2, args);
    case KxRAWOSETM_DISABLECHANNEL: return rawoDisable(obj, rawoDataOf(obj), args);
    case KxRAWOSETM_DISABLEALLCHANNELS: return rawoDisableAll(obj, rawoDataOf(obj));
    case KxRAWOSETM_SETCHANNELSTORAGETYPE: return rawoSetField(obj, rawoDataOf(obj), method, p1, args);
    case KxRAWOSETM_CLEARSTORAGETYPES: return rawoClearStorageTypes(obj, rawoDataOf(obj));
    case KxRAWOSETM_INSERTCHANNELLIST: return rawoInsertList(obj, args);
    case KxRAWOSETM_SETNORMALVALUE: return rawoSetField(obj, rawoDataOf(obj), method, p1, args);
    case KxRAWOSETM_RENAMECHANNEL: return rawoRename(obj, rawoDataOf(obj), p1, args);
    case KxRAWOSETM_SIGNED: return rawoSetField(obj, rawoDataOf(obj), method, p1, args);
    case KxRAWOSETM_SETCHANNELFLAGS: return rawoSetField(obj, rawoDataOf(obj), method, p1, args);
    case KxRAWOSETM_GETCHANNELFLAGS: {
        KxRawChannelEntry* e = rawoFind(rawoDataOf(obj), static_cast<const char*>(args));
        return e ? e->flags : 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRawOutputSettingsClass(KxApp* app) {
    if (rawoClass && KxClassFind(KxCLID_RAWOUTPUTSETTINGS) == rawoClass) return 1;
    if (!KxRegisterOutputClass(app) || !KxRegisterDatatypeClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_OUTPUT, KxCLID_RAWOUTPUTSETTINGS, rawoDispatcher,
                                int32_t(sizeof(RawoData)), KxRCA_Name, "kxoraw", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxRCA_Version, 3, KxTAG_END);
    if (!cl) return 0;
    rawoClass = cl;
    rawoNameCounter = 0;
    return 1;
}
