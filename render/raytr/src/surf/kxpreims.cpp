// kxpreims: an image rendered into a raw file before the frame, with private copies of its render settings.
#include <cstring>
#include <type_traits>

#include "../kxrtrelease.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxsupp.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurfclassids.h"

namespace {

struct PreimsData {
    void* pool;
    KxAllocator allocator;
    KxTagItem* renderTags; // preimsTagRoom items, always ended by a cleared item
    int32_t tagCount;
    int32_t width, height;
    uint8_t isStatic;
    char* outputName;
    KxList channels;
};
static_assert(std::is_trivially_copyable_v<PreimsData>, "instance data is copied byte-wise");

struct PreimsChannel {
    KxNode node; // name: the channel name (own copy)
    int32_t clid;
    int32_t mode;
};

constexpr int32_t preimsTagRoom = 256;
constexpr uint32_t preimsFirstTag = KxFRA_BoxX;
constexpr uint32_t preimsLastTag = KxFRA_PhotonCaustics;

KxClass* preimsClass = nullptr;

// The record lies at the next 8-byte boundary of the instance data (the kernel rounds to 4).
inline PreimsData* preimsDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(preimsClass, obj));
    return reinterpret_cast<PreimsData*>((at + 7) & ~uintptr_t(7));
}

void* preimsAlloc(PreimsData* d, uint64_t size) {
    if (!d->allocator.alloc || size == 0) return nullptr;
    return d->allocator.alloc(d->allocator.userData, size, KxMEMF_CLEAR, &d->allocator);
}

template <class T> T* preimsCopy(PreimsData* d, const void* from, uint64_t count = 1) {
    if (!from) return nullptr;
    auto* to = static_cast<T*>(preimsAlloc(d, count * sizeof(T)));
    if (to) std::memcpy(to, from, count * sizeof(T));
    return to;
}

char* preimsString(PreimsData* d, const char* s) {
    uint64_t n = s ? std::strlen(s) : 0;
    auto* to = static_cast<char*>(preimsAlloc(d, n + 1));
    if (to && n) std::memcpy(to, s, n);
    return to;
}

// Tags of the running render and outside the frame render range are not recorded.
bool preimsRecorded(uint32_t tag) {
    if (tag < preimsFirstTag || tag > preimsLastTag) return false;
    switch (tag) {
    case KxFRA_ProgressIndicator:
    case KxFRA_CurrentObject:
    case KxFRA_RayTracer:
    case 754531:
    case KxFRA_OutputList: return false;
    default: return !(tag >= KxFRA_RamUsePolicy && tag <= 754565) && !(tag >= KxFRA_ThreadCount && tag <= 754573);
    }
}

bool preimsIsDoubleTag(uint32_t tag) {
    switch (tag) {
    case KxFRA_Time:
    case KxFRA_PeriodicTime:
    case KxFRA_Brightness:
    case KxFRA_AATrigger:
    case KxFRA_RecursionTreshold:
    case KxFRA_ScanlineDepth:
    case KxFRA_SpotWidth:
    case KxFRA_SpotHeight:
    case KxFRA_UnderSamplingTreshold:
    case KxFRA_FocusingDistance:
    case KxFRA_FStop:
    case KxFRA_InfinityDistance:
    case KxFRA_DitherScale:
    case KxFRA_PhotonCaustics: return true;
    default: return tag >= KxFRA_BoxX && tag <= KxFRA_ImgHeight;
    }
}

// A cleared copy of a null-ended array of strings.
char** preimsCopyStrings(PreimsData* d, char* const* from) {
    if (!from) return nullptr;
    int64_t n = 0;
    while (from[n])
        ++n;
    auto* to = static_cast<char**>(preimsAlloc(d, uint64_t(n + 1) * sizeof(char*)));
    for (int64_t i = 0; to && i < n; ++i)
        to[i] = preimsString(d, from[i]);
    return to;
}

// A copy of a channel settings record; false when the record or a flag array cannot be made.
bool preimsCopySettings(PreimsData* d, const KxFRChannelSettings* from, int64_t* value) {
    *value = 0;
    if (!from) return true;
    auto* to = static_cast<KxFRChannelSettings*>(preimsAlloc(d, sizeof(KxFRChannelSettings)));
    if (!to) return false;
    *value = reinterpret_cast<intptr_t>(to);
    int32_t n = from->count > 0 ? from->count : 0;
    to->count = n;
    if (n == 0) return true;
    if (from->names) {
        to->names = static_cast<char**>(preimsAlloc(d, uint64_t(n) * sizeof(char*)));
        for (int32_t i = 0; to->names && i < n; ++i)
            to->names[i] = from->names[i] ? preimsString(d, from->names[i]) : nullptr;
    }
    if (from->flags1 && !(to->flags1 = preimsCopy<uint8_t>(d, from->flags1, uint64_t(n)))) return false;
    if (from->flags2 && !(to->flags2 = preimsCopy<uint8_t>(d, from->flags2, uint64_t(n)))) return false;
    return true;
}

// The private value of a recorded tag; false ends the recording.
bool preimsValue(PreimsData* d, const KxTagItem* item, int64_t* out) {
    const void* v = reinterpret_cast<const void*>(item->value);
    if (preimsIsDoubleTag(item->tag)) {
        *out = reinterpret_cast<intptr_t>(preimsCopy<double>(d, v));
        return true;
    }
    switch (item->tag) {
    case KxFRA_XResol: d->width = int32_t(item->value); break;
    case KxFRA_YResol: d->height = int32_t(item->value); break;
    case KxFRA_CamSpace: *out = reinterpret_cast<intptr_t>(preimsCopy<KxCOORDSYS>(d, v)); return true;
    case KxFRA_AmbientLight:
    case KxFRA_OutLineColor:
    case KxFRA_OutLineFillColor: *out = reinterpret_cast<intptr_t>(preimsCopy<double>(d, v, 3)); return true;
    case KxFRA_TracedChannels:
        *out = reinterpret_cast<intptr_t>(preimsCopyStrings(d, static_cast<char* const*>(v)));
        return true;
    case KxFRA_OutLineChannelName:
        *out = reinterpret_cast<intptr_t>(preimsString(d, static_cast<const char*>(v)));
        return true;
    case KxFRA_ChannelSettings: return preimsCopySettings(d, static_cast<const KxFRChannelSettings*>(v), out);
    default: break;
    }
    *out = item->value;
    return true;
}

int64_t preimsSet(void* obj, KxTagItem* tags) {
    PreimsData* d = preimsDataOf(obj);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPISA_OutputName) {
            KxStrFree(d->outputName);
            d->outputName = item->value ? KxStrDup(reinterpret_cast<const char*>(item->value)) : nullptr;
            continue;
        }
        if (item->tag == KxPISA_Static) {
            d->isStatic = item->value != 0;
            continue;
        }
        if (!preimsRecorded(item->tag) || !d->renderTags) continue;
        KxTagItem* at = KxTagFind(item->tag, d->renderTags);
        if (!at) {
            if (d->tagCount >= preimsTagRoom - 1)
                KX_FAIL("kxpreims", __LINE__, 0, "kxpreims: more than %d render settings", preimsTagRoom - 1);
            at = &d->renderTags[d->tagCount++];
            at->tag = item->tag;
        }
        int64_t value = 0;
        bool go_on = preimsValue(d, item, &value);
        at->value = value;
        if (!go_on) return 0;
    }
    return 0;
}

int64_t preimsGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PreimsData* d = preimsDataOf(obj);
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPISA_OutputName) {
            if (item->value) *reinterpret_cast<char**>(item->value) = d->outputName;
        } else if (item->tag == KxPISA_Static) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->isStatic ? 1 : 0;
        } else {
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

void preimsRelease(PreimsData* d) {
    if (d->pool) KxObjectDelete(d->pool);
    d->pool = nullptr;
    d->allocator = {};
    KxFreeMem(d->renderTags);
    d->renderTags = nullptr;
    while (auto* c = static_cast<PreimsChannel*>(KxRemHead(&d->channels))) {
        KxStrFree(c->node.name);
        KxFreeMem(c);
    }
    KxStrFree(d->outputName);
    d->outputName = nullptr;
}

int64_t preimsCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, nullptr));
    if (!created) return 0;
    PreimsData* d = preimsDataOf(created);
    KxNewList(&d->channels);
    d->pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 10000, KxREMA_Limit, 300, KxTAG_END);
    if (d->pool) KxGetAttrs(d->pool, KxREMA_Allocator, &d->allocator, KxTAG_END);
    d->renderTags = static_cast<KxTagItem*>(KxAllocMem(preimsTagRoom * sizeof(KxTagItem), KxMEMF_CLEAR));
    if (!d->pool || !d->allocator.alloc || !d->renderTags) {
        kxRtDeleteCreated(created, p1);
        return 0;
    }
    preimsSet(created, static_cast<KxTagItem*>(args));
    return reinterpret_cast<intptr_t>(created);
}

// Removes the image file unless it is kept between renders.
void preimsRemoveImage(PreimsData* d, void* frame) {
    if (!d->outputName || d->isStatic) return;
    if (frame) KxSendMsgA3(frame, KxFRM_REMOVETEMPFILE, 1, 0, d->outputName);
    KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, d->outputName);
}

int64_t preimsAddChannel(void* obj, int64_t clid, int64_t mode, KxMsgArgs args) {
    PreimsData* d = preimsDataOf(obj);
    auto* name = static_cast<const char*>(args);
    if (!name) KX_FAIL("kxpreims", __LINE__, 0, "kxpreims: channel without a name");
    if (KxFindName(&d->channels, name)) return reinterpret_cast<intptr_t>(obj);
    auto* c = static_cast<PreimsChannel*>(KxAllocMem(sizeof(PreimsChannel), KxMEMF_CLEAR));
    if (!c) return 0;
    c->node.name = KxStrDup(name);
    if (!c->node.name) {
        KxFreeMem(c);
        return 0;
    }
    c->clid = int32_t(clid);
    c->mode = int32_t(mode);
    KxAddTail(&d->channels, c);
    return reinterpret_cast<intptr_t>(obj);
}

// Enables every channel on the output and binds its sub-channels; false at the first refusal.
bool preimsBindChannels(PreimsData* d, void* output) {
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<PreimsChannel*>(n);
        if (!KxSendMsgA3(output, KxRAWOSETM_ENABLECHANNEL, c->mode, reinterpret_cast<intptr_t>(c->node.name),
                         KxArgWord(c->clid)))
            return false;
        int32_t count = 0;
        const char* const* subNames = nullptr;
        KxGetClassAttrs(uint32_t(c->clid), KxCHCA_SubCount, &count, KxCHCA_SubNames, &subNames, KxTAG_END);
        static const char* const preimsNoSubName[] = {""};
        if (count < 2 || !subNames) subNames = preimsNoSubName;
        int32_t bindings = count >= 2 && subNames != preimsNoSubName ? count : 1;
        for (int32_t i = 0; i < bindings; ++i) {
            KxTagItem tags[] = {{KxOUTPA_ImgSubChannelName, 0, reinterpret_cast<intptr_t>(subNames[i])},
                                {KxOUTPA_RaySubChannelName, 0, reinterpret_cast<intptr_t>(subNames[i])},
                                {KxOUTPA_RayChannelClass, 0, c->clid},
                                {KxTAG_END, 0, 0}};
            auto name = reinterpret_cast<intptr_t>(c->node.name);
            if (!KxSendMsgA3(output, KxOUTPM_ADDBINDING, name, name, tags)) return false;
        }
    }
    return true;
}

// A static pre-image whose file the loader can open is kept as it is: true then.
bool preimsImageExists(const char* name) {
    void* loader = KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, name, KxILA_Mode, 0, KxTAG_END);
    if (!loader) return false;
    KxObjectDelete(loader);
    return true;
}

int64_t preimsRender(void* obj, KxMsgArgs args) {
    PreimsData* d = preimsDataOf(obj);
    void* frame = args;
    if (!d->outputName) return 0;
    if (d->isStatic && preimsImageExists(d->outputName)) return 1;
    if (!frame) KX_FAIL("kxpreims", __LINE__, 0, "kxpreims: no frame render object for \"%s\"", d->outputName);
    void* output = KxObjectCreate(KxCLID_RAWFILESETTINGS, KxOUTPA_Width, d->width, KxOUTPA_Height, d->height,
                                  KxOUTPA_Extension, "", KxTAG_END);
    if (!output) return 0;
    KxSendMsgA3(output, KxRM_REF, 0, 0, nullptr);
    KxSetAttrs(output, KxOUTPA_Path, d->outputName, KxTAG_END);
    bool ok = preimsBindChannels(d, output);
    if (ok && KxSendMsgA3(frame, KxFRM_REGISTEROUTPUT, 0, 0, output)) {
        KxSendMsgA3(frame, KxRM_SET, 0, 0, d->renderTags);
        ok = KxSendMsgA3(frame, KxFRM_RENDER, 0, 0, nullptr) == 1;
    } else {
        ok = false;
    }
    KxSendMsgA3(frame, KxFRM_UNREGISTEROUTPUT, 0, 0, output);
    KxSendMsgA3(output, KxRM_UNREF, 0, 0, nullptr);
    return ok ? 1 : 0;
}

int64_t preimsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return preimsCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: preimsRelease(preimsDataOf(obj)); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return preimsSet(obj, static_cast<KxTagItem*>(args));
    case KxRM_GET: return preimsGet(cl, obj, args);
    case KxPISM_ENDRENDER: preimsRemoveImage(preimsDataOf(obj), args); return reinterpret_cast<intptr_t>(obj);
    case KxPISM_PREPARE: preimsRemoveImage(preimsDataOf(obj), args); return 1;
    case KxPISM_ADDCHANNEL: return preimsAddChannel(obj, p1, p2, args);
    case KxPISM_RENDER: return preimsRender(obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterPreImageSpecClass(KxApp* app) {
    KxClass* have = KxClassFind(KxCLID_PREIMAGESPEC);
    if (have && have == preimsClass && have->hdr.dispatcher == preimsDispatcher) return 1;
    if (have) KX_FAIL("kxpreims", __LINE__, 0, "kxraytr: class %u is already registered", KxCLID_PREIMAGESPEC);
    if (!KxRegisterRememberClass(app)) return 0;
    preimsClass = KxClassCreate(KxCLID_ROOT, KxCLID_PREIMAGESPEC, preimsDispatcher, int32_t(sizeof(PreimsData) + 8),
                                KxRCA_Name, "kxpreims", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Version, 1, KxTAG_END);
    return preimsClass ? 1 : 0;
}
