// Render network codecs: attribute items of KxRM_SET, class tag lists and the output channel list.
#include <cstring>

#include "kx/kxfrbaseids.h"
#include "kx/kxfrnetids.h"
#include "kx/kxoops.h"
#include "kxfrnet.h"

namespace {
void* frnaAlloc(KxAllocator* alloc, uint64_t size) {
    if (size == 0) size = 1;
    if (!alloc) return KxAllocMem(size, KxMEMF_CLEAR);
    void* p = alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc);
    if (p) memset(p, 0, size);
    return p;
}

// Room for one more item (and the end item behind it), growing by 256 up to the bound.
int32_t frnaRoom(KxFrnItems* items) {
    if (items->count + 1 < items->capacity) return 1;
    if (items->capacity >= KxFRNET_MAXITEMS)
        KX_FAIL("kxfrnet", 30, 0, "Render network: more than %d items in one list", KxFRNET_MAXITEMS - 1);
    int32_t capacity = items->capacity + 256;
    auto* grown = static_cast<KxTagItem*>(KxAllocMem(uint64_t(capacity) * sizeof(KxTagItem), KxMEMF_CLEAR));
    if (!grown) return 0;
    if (items->count) memcpy(grown, items->items, size_t(items->count) * sizeof(KxTagItem));
    KxFreeMem(items->items);
    items->items = grown;
    items->capacity = capacity;
    return 1;
}

int32_t frnaEnd(KxFrnItems* items) {
    if (!frnaRoom(items)) return 0;
    items->items[items->count] = {KxTAG_END, 0, 0};
    return 1;
}

inline const double* frnaDoubles(int64_t v) {
    return reinterpret_cast<const double*>(v);
}

int32_t frnaWriteChannels(void* stream, const KxTagItem* item) {
    const auto* cs = reinterpret_cast<const KxFRChannelSettings*>(item->value);
    if (!cs || cs->count == 0) return 2;
    if (cs->count < 0 || cs->count > KxFRNET_MAXCHANNELSETTINGS || !cs->names || !cs->flags1 || !cs->flags2)
        KX_FAIL("kxfrnet", 55, 0, "Render network: channel settings of %d entries refused", cs->count);
    return KxFrnPutLong(stream, int32_t(item->tag)) && KxFrnPutLong(stream, cs->count) &&
           KxFrnPutStringArray(stream, cs->names, cs->count) &&
           KxFrnPutBytes(stream, cs->flags1, cs->count) && KxFrnPutBytes(stream, cs->flags2, cs->count);
}

int32_t frnaReadChannels(void* stream, KxAllocator* alloc, KxTagItem* item) {
    int32_t n = 0, names = 0;
    if (!KxFrnGetCount(stream, KxFRNET_MAXCHANNELSETTINGS, "channel settings count", &n)) return 0;
    auto* cs = static_cast<KxFRChannelSettings*>(frnaAlloc(alloc, sizeof(KxFRChannelSettings)));
    if (!cs) return 0;
    if (!KxFrnGetStringArray(stream, alloc, &cs->names, &names)) {
        if (!alloc) KxFreeMem(cs);
        return 0;
    }
    cs->count = n;
    item->value = reinterpret_cast<intptr_t>(cs);
    if (names != n)
        KX_FAIL("kxfrnet", 75, 0, "Render network: channel settings with %d names for %d entries", names, n);
    cs->flags1 = static_cast<uint8_t*>(frnaAlloc(alloc, uint64_t(n)));
    cs->flags2 = static_cast<uint8_t*>(frnaAlloc(alloc, uint64_t(n)));
    if (!cs->flags1 || !cs->flags2) return 0;
    return KxFrnGetBytes(stream, cs->flags1, n) && KxFrnGetBytes(stream, cs->flags2, n);
}

// Values that readers without a pool allocate are freed with the item when a read fails.
void frnaFreeValue(uint32_t tag, int64_t value) {
    if (!value) return;
    switch (KxFrnAttrKindOf(tag)) {
    case KxFRNATTR_FLOAT:
    case KxFRNATTR_CAMSPACE:
    case KxFRNATTR_COLOUR:
    case KxFRNATTR_STRING: KxFreeMem(reinterpret_cast<void*>(value)); break;
    case KxFRNATTR_STRINGS: {
        auto** names = reinterpret_cast<char**>(value);
        for (int32_t i = 0; names[i]; i++)
            KxFreeMem(names[i]);
        KxFreeMem(names);
        break;
    }
    case KxFRNATTR_CHANNELS: {
        auto* cs = reinterpret_cast<KxFRChannelSettings*>(value);
        if (cs->names)
            for (int32_t i = 0; cs->names[i]; i++)
                KxFreeMem(cs->names[i]);
        KxFreeMem(cs->names);
        KxFreeMem(cs->flags1);
        KxFreeMem(cs->flags2);
        KxFreeMem(cs);
        break;
    }
    default: break;
    }
}
} // namespace

KX_API void KxFrnFreeItems(KxFrnItems* items) {
    if (!items) return;
    KxFreeMem(items->items);
    *items = {};
}

// ---- attribute items ----

KX_API int32_t KxFrnAttrKindOf(uint32_t id) {
    switch (id) {
    case KxFRA_BoxX:
    case KxFRA_BoxY:
    case KxFRA_BoxWidth:
    case KxFRA_BoxHeight:
    case KxFRA_ImgX:
    case KxFRA_ImgY:
    case KxFRA_ImgWidth:
    case KxFRA_ImgHeight:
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
    case KxFRA_PhotonCaustics: return KxFRNATTR_FLOAT;
    case KxFRA_CamSpace: return KxFRNATTR_CAMSPACE;
    case KxFRA_AmbientLight:
    case KxFRA_OutLineColor:
    case KxFRA_OutLineFillColor: return KxFRNATTR_COLOUR;
    case KxFRA_TracedChannels: return KxFRNATTR_STRINGS;
    case KxFRA_OutLineChannelName:
    case KxFRA_PostImage:
    case KxFRA_CurrentPostEffect: return KxFRNATTR_STRING;
    case KxFRA_ChannelSettings: return KxFRNATTR_CHANNELS;
    case KxFRA_ProgressIndicator:
    case KxFRA_CurrentObject:
    case 754523: // KxFRA_RayTracer
    case KxFRA_OutputList:
    case 754563: // KxFRA_XScaling_removed
    case 754564: // KxFRA_YScaling_removed
    case KxFRA_IndirectSamples:
    case KxFRA_ThreadCount:
    case KxFRA_PhotonCount:
    case KxFRA_CurrentPhotonDensity:
    case KxFRA_FGCount:
    case KxFRA_FGIndex:
    case KxFRA_TotalPhotonBrightness: return KxFRNATTR_REFUSED;
    default: return id >= KxFRA_BoxX && id <= KxFRA_PhotonCaustics ? KxFRNATTR_LONG : KxFRNATTR_NONE;
    }
}

KX_API int32_t KxFrnWriteAttr(void* stream, const KxTagItem* item) {
    if (!item) return 2;
    auto id = int32_t(item->tag);
    switch (KxFrnAttrKindOf(item->tag)) {
    case KxFRNATTR_LONG: return KxFrnPutLong(stream, id) && KxFrnPutLong(stream, int32_t(item->value));
    case KxFRNATTR_FLOAT:
        if (!item->value) return 2;
        return KxFrnPutLong(stream, id) && KxFrnPutDoubles(stream, frnaDoubles(item->value), 1);
    case KxFRNATTR_CAMSPACE:
        if (!item->value) return 2;
        return KxFrnPutLong(stream, id) && KxFrnPutDoubles(stream, frnaDoubles(item->value), 12);
    case KxFRNATTR_COLOUR:
        if (!item->value) return 2;
        return KxFrnPutLong(stream, id) && KxFrnPutDoubles(stream, frnaDoubles(item->value), 3);
    case KxFRNATTR_STRINGS:
        return KxFrnPutLong(stream, id) &&
               KxFrnPutStringArray(stream, reinterpret_cast<const char* const*>(item->value), -1);
    case KxFRNATTR_STRING:
        return KxFrnPutLong(stream, id) && KxFrnPutString(stream, reinterpret_cast<const char*>(item->value));
    case KxFRNATTR_CHANNELS: return frnaWriteChannels(stream, item);
    default: return 2;
    }
}

KX_API int32_t KxFrnReadAttr(void* stream, KxAllocator* alloc, KxTagItem* item, uint32_t* refused) {
    int32_t id = 0;
    *item = {KxTAG_END, 0, 0};
    if (refused) *refused = 0;
    if (!KxFrnGetLong(stream, &id)) return 0;
    if (id == 0) return 2;
    auto tag = uint32_t(id);
    int32_t kind = KxFrnAttrKindOf(tag);
    if (kind == KxFRNATTR_NONE || kind == KxFRNATTR_REFUSED) {
        if (refused) *refused = tag;
        return 0;
    }
    item->tag = tag;
    int32_t doubles = kind == KxFRNATTR_FLOAT      ? 1
                      : kind == KxFRNATTR_COLOUR   ? 3
                      : kind == KxFRNATTR_CAMSPACE ? 12
                                                   : 0;
    int32_t ok = 0;
    if (kind == KxFRNATTR_LONG) {
        int32_t v = 0;
        ok = KxFrnGetLong(stream, &v);
        item->value = v;
    } else if (doubles) {
        auto* d = static_cast<double*>(frnaAlloc(alloc, uint64_t(doubles) * sizeof(double)));
        item->value = reinterpret_cast<intptr_t>(d);
        ok = d && KxFrnGetDoubles(stream, d, doubles);
    } else if (kind == KxFRNATTR_STRING) {
        char* s = nullptr;
        ok = KxFrnGetString(stream, alloc, KxFRNET_MAXSTRING, &s);
        item->value = reinterpret_cast<intptr_t>(s);
    } else if (kind == KxFRNATTR_STRINGS) {
        char** names = nullptr;
        ok = KxFrnGetStringArray(stream, alloc, &names, nullptr);
        item->value = reinterpret_cast<intptr_t>(names);
    } else {
        ok = frnaReadChannels(stream, alloc, item);
    }
    if (ok) return 1;
    if (!alloc) frnaFreeValue(item->tag, item->value);
    item->value = 0;
    return 0;
}

KX_API int32_t KxFrnReadAttrList(void* stream, KxAllocator* alloc, KxFrnItems* items, uint32_t* refused) {
    items->count = 0;
    for (;;) {
        if (!frnaRoom(items)) return 0;
        KxTagItem item{};
        int32_t r = KxFrnReadAttr(stream, alloc, &item, refused);
        if (r == 0) return 0;
        if (r == 2) return frnaEnd(items);
        items->items[items->count++] = item;
    }
}

// ---- class tag lists ----

KX_API int32_t KxFrnWriteTagList(void* stream, uint32_t clid, KxTagItem* tags) {
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!KxSendClassMsgA3(clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(stream),
                              reinterpret_cast<intptr_t>(tags), item))
            return 0;
    return KxFrnPutLong(stream, 0);
}

KX_API int32_t KxFrnWriteClassRequest(void* stream, uint32_t id, uint32_t clid, KxTagItem* tags) {
    return KxFrnPutLong(stream, int32_t(id)) && KxFrnPutLong(stream, int32_t(clid)) &&
           KxFrnWriteTagList(stream, clid, tags);
}

KX_API int32_t KxFrnWriteLibObject(void* stream, uint32_t clid, int32_t value, KxTagItem* tags) {
    return KxFrnPutLong(stream, int32_t(KxFRM_BEGINLIBOBJECT)) && KxFrnPutLong(stream, int32_t(clid)) &&
           KxFrnPutLong(stream, value) && KxFrnWriteTagList(stream, clid, tags);
}

KX_API int32_t KxFrnReadTagList(void* stream, uint32_t clid, KxAllocator* alloc, KxFrnItems* items,
                                uint32_t* missingClass) {
    items->count = 0;
    if (missingClass) *missingClass = 0;
    if (clid == 0 || !KxClassFind(clid)) {
        if (missingClass) *missingClass = clid;
        return 0;
    }
    for (;;) {
        if (!frnaRoom(items)) return 0;
        int32_t tag = 0;
        if (!KxFrnGetLong(stream, &tag)) return 0;
        if (tag == 0) return frnaEnd(items);
        KxTagItem* item = &items->items[items->count];
        *item = {uint32_t(tag), 0, 0};
        if (!KxSendClassMsgA3(clid, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(stream),
                              reinterpret_cast<intptr_t>(alloc), item))
            return 0;
        items->count++;
    }
}

// ---- output channel list ----

KX_API int32_t KxFrnWriteChannelSpec(void* stream, const KxFrnChannel* channels, int32_t n) {
    if (n < 0 || n > KxFRNET_MAXCHANNELS || (n && !channels))
        KX_FAIL("kxfrnet", 300, 0, "Render network: output channel list of %d channels refused", n);
    if (!KxFrnPutLong(stream, int32_t(KxFRSERVM_SPECOUTPUT)) || !KxFrnPutLong(stream, n)) return 0;
    for (int32_t i = 0; i < n; i++) {
        const KxFrnChannel& c = channels[i];
        if (!KxFrnPutString(stream, c.name) || !KxFrnPutLong(stream, c.type) ||
            !KxFrnPutLong(stream, int32_t(c.clid)) || !KxFrnPutLong(stream, c.normValue) ||
            !KxFrnPutByte(stream, c.isSigned ? 1 : 0))
            return 0;
    }
    return 1;
}

KX_API int32_t KxFrnReadChannelCount(void* stream, int32_t* n) {
    return KxFrnGetCount(stream, KxFRNET_MAXCHANNELS, "channel count", n);
}

KX_API int32_t KxFrnReadChannel(void* stream, KxAllocator* alloc, KxFrnChannel* channel) {
    *channel = {};
    int32_t clid = 0;
    if (!KxFrnGetString(stream, alloc, KxFRNET_NAMESIZE - 1, &channel->name)) return 0;
    if (!KxFrnGetLong(stream, &channel->type) || !KxFrnGetLong(stream, &clid) ||
        !KxFrnGetLong(stream, &channel->normValue) || !KxFrnGetByte(stream, &channel->isSigned)) {
        if (!alloc) KxFreeMem(channel->name);
        channel->name = nullptr;
        return 0;
    }
    channel->clid = uint32_t(clid);
    if (channel->type < 0 || channel->type > 4 || channel->isSigned > 1 || channel->normValue < 0) {
        KxErrPos("kxfrnet", 330);
        Kx_Error("Render network: channel '%s' of type %d refused", channel->name, channel->type);
        if (!alloc) KxFreeMem(channel->name);
        channel->name = nullptr;
        return 0;
    }
    return 1;
}
