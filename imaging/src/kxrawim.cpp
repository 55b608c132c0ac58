// kxrawim: the multi-channel raw image; named channels with their own formats, a window into storage.
#include <cstring>
#include <type_traits>

#include "kx/kxdtype.h"
#include "kx/kxoops.h"
#include "kx/kxrawim.h"
#include "kxchanlist.h"
#include "kxrawimint.h"

namespace {
static_assert(std::is_trivially_copyable_v<KxRawImageData>, "instance data is copied byte-wise");

KxClass* rawimClass = nullptr;

inline KxRawImageData* rawimDataOf(KxClass* cl, void* obj) {
    return static_cast<KxRawImageData*>(KxInstData(cl, obj));
}

inline int64_t rawimSelf(void* obj) {
    return reinterpret_cast<intptr_t>(obj);
}

template <class T> inline void rawimStore(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

void rawimUpdateStart(KxRawImageData* d) {
    d->start = int64_t(d->effY) * int64_t(d->totalWidth) + int64_t(d->effX);
}

KxRawChannel* rawimFindKey(KxRawImageData* d, int32_t number, uint32_t classId) {
    for (uint32_t i = 0; i < d->channelCount; i++)
        if (d->channels[i].number == number && d->channels[i].classId == classId) return &d->channels[i];
    return nullptr;
}

KxRawChannel* rawimFindName(KxRawImageData* d, const char* name) {
    if (!name) return nullptr;
    for (uint32_t i = 0; i < d->channelCount; i++)
        if (d->channels[i].name && strcmp(d->channels[i].name, name) == 0) return &d->channels[i];
    return nullptr;
}

uint64_t rawimStorage(const KxRawImageData* d) {
    return uint64_t(d->totalWidth) * uint64_t(d->totalHeight);
}

void rawimFreeBuffer(KxRawChannel* c) {
    if (!(c->flags & KxRAWCF_FOREIGN)) KxFreeMem(c->buffer);
    if (!(c->flags & KxRAWCF_FOREIGN)) c->buffer = nullptr;
}

// ---- attributes ----

// SET of one own tag; false for a tag that goes to the superclass.
bool rawimApply(KxRawImageData* d, const KxTagItem* item) {
    uint32_t v = uint32_t(item->value);
    switch (item->tag) {
    case KxDTYPEA_TotalWidth:
        d->totalWidth = v;
        d->totalWidthGiven = 1;
        rawimUpdateStart(d);
        return true;
    case KxDTYPEA_TotalHeight:
        d->totalHeight = v;
        d->totalHeightGiven = 1;
        return true;
    case KxDTYPEA_OffsetX:
        d->offsetX = int32_t(v);
        d->effX = d->offsetX + d->baseX;
        rawimUpdateStart(d);
        return true;
    case KxDTYPEA_OffsetY:
        d->offsetY = int32_t(v);
        d->effY = d->offsetY + d->baseY;
        rawimUpdateStart(d);
        return true;
    case KxDTYPEA_BaseX:
        d->baseX = int32_t(v);
        d->effX = d->offsetX + d->baseX;
        rawimUpdateStart(d);
        return true;
    case KxDTYPEA_BaseY:
        d->baseY = int32_t(v);
        d->effY = d->offsetY + d->baseY;
        rawimUpdateStart(d);
        return true;
    case KxRAWIA_KeepImage: d->keepImage = item->value != 0; return true;
    case KxRAWIA_ShareImageData: d->shareImageData = item->value != 0; return true;
    default: return false;
    }
}

bool rawimGetOwn(KxRawImageData* d, const KxTagItem* item) {
    const KxRawChannel* c = d->current;
    int64_t a = item->value;
    switch (item->tag) {
    case KxDTYPEA_Data: rawimStore<void*>(a, c ? c->buffer : nullptr); return true;
    case KxDTYPEA_SubCount: rawimStore<int32_t>(a, c ? c->subCount : 0); return true;
    case KxDTYPEA_ChannelType: rawimStore<int32_t>(a, c ? c->type : 0); return true;
    case KxDTYPEA_NormValue: rawimStore<int32_t>(a, c ? c->normValue : 255); return true;
    case KxDTYPEA_Signed: rawimStore<int32_t>(a, c ? c->isSigned : 0); return true;
    case KxDTYPEA_TotalWidth: rawimStore<int32_t>(a, int32_t(d->totalWidthGiven ? d->totalWidth : d->width)); return true;
    case KxDTYPEA_TotalHeight:
        rawimStore<int32_t>(a, int32_t(d->totalHeightGiven ? d->totalHeight : d->height));
        return true;
    case KxDTYPEA_OffsetX: rawimStore<int32_t>(a, d->offsetX); return true;
    case KxDTYPEA_OffsetY: rawimStore<int32_t>(a, d->offsetY); return true;
    case KxDTYPEA_BaseX: rawimStore<int32_t>(a, d->baseX); return true;
    case KxDTYPEA_BaseY: rawimStore<int32_t>(a, d->baseY); return true;
    case KxRAWIA_KeepImage: rawimStore<int32_t>(a, d->keepImage); return true;
    case KxRAWIA_ShareImageData: rawimStore<int32_t>(a, d->shareImageData); return true;
    case KxCHSETA_Count: rawimStore<int32_t>(a, int32_t(d->channelCount)); return true;
    case KxCHSETA_CurrentClassId: rawimStore<uint32_t>(a, c ? c->classId : 0); return true;
    case KxCHSETA_ClassIds:
    case KxCHSETA_Numbers:
    case KxCHSETA_Names: return kxChanListGet(d->channels, d->channelCount, item->tag, item->value);
    default: return false;
    }
}

int64_t rawimSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxRawImageData* d = rawimDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (item->tag == KxDTYPEA_Width) d->width = uint32_t(item->value);
            if (item->tag == KxDTYPEA_Height) d->height = uint32_t(item->value);
            if (rawimApply(d, item)) continue;
        } else if (rawimGetOwn(d, item)) {
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- lifecycle ----

int64_t rawimCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem head[] = {{KxCLID_IMAGE * 1000 + 500, 0, 0}, {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, head));
    if (!created) return 0;
    KxRawImageData* d = rawimDataOf(cl, created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxDTYPEA_Width) d->width = uint32_t(item->value);
        if (item->tag == KxDTYPEA_Height) d->height = uint32_t(item->value);
        rawimApply(d, item);
    }
    return rawimSelf(created);
}

int64_t rawimDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxRawImageData* d = rawimDataOf(cl, obj);
    for (uint32_t i = 0; i < d->channelCount; i++) {
        rawimFreeBuffer(&d->channels[i]);
        KxStrFree(d->channels[i].name);
    }
    KxFreeMem(d->channels);
    d->channels = nullptr;
    d->current = nullptr;
    d->channelCount = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t rawimCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxRawImageData* s = rawimDataOf(cl, obj);
    KxRawImageData* d = rawimDataOf(cl, copy);
    d->current = nullptr;
    d->channels = nullptr;
    d->channelCount = 0;
    if (!s->channelCount) return rawimSelf(copy);
    auto* arr = static_cast<KxRawChannel*>(KxAllocMem(sizeof(KxRawChannel) * s->channelCount, KxMEMF_CLEAR));
    if (!arr) {
        KxObjectDelete(copy);
        return 0;
    }
    memcpy(arr, s->channels, sizeof(KxRawChannel) * s->channelCount);
    for (uint32_t i = 0; i < s->channelCount; i++) {
        if (s->shareImageData) {
            arr[i].flags |= KxRAWCF_FOREIGN;
        } else {
            arr[i].buffer = nullptr;
            arr[i].flags &= ~KxRAWCF_FOREIGN;
        }
        arr[i].name = nullptr;
    }
    d->channels = arr;
    d->channelCount = s->channelCount;
    for (uint32_t i = 0; i < s->channelCount; i++) {
        bool ok = true;
        if (!s->shareImageData && s->channels[i].buffer) {
            // An owned buffer holds the storage of the last BEGIN, whatever the sizes say now.
            uint64_t pixels = (s->channels[i].flags & KxRAWCF_FOREIGN) ? rawimStorage(s) : s->allocated;
            uint64_t size = uint64_t(s->channels[i].pixelSize) * pixels;
            arr[i].buffer = static_cast<uint8_t*>(KxAllocMem(size ? size : 8, 0));
            if (arr[i].buffer)
                memcpy(arr[i].buffer, s->channels[i].buffer, size);
            else
                ok = false;
        }
        arr[i].name = KxStrDup(s->channels[i].name ? s->channels[i].name : "");
        if (!arr[i].name || !ok) {
            KxObjectDelete(copy);
            return 0;
        }
    }
    if (s->current) d->current = rawimFindKey(d, s->current->number, s->current->classId);
    return rawimSelf(copy);
}

int64_t rawimBegin(KxClass* cl, void* obj, KxRawImageData* d) {
    KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr);
    if (!d->totalWidthGiven) d->totalWidth = d->width;
    if (!d->totalHeightGiven) d->totalHeight = d->height;
    int32_t keyNumber = 0;
    uint32_t keyClass = 0;
    if (d->current) {
        keyNumber = d->current->number;
        keyClass = d->current->classId;
    } else if (d->channelCount) {
        keyNumber = d->channels[0].number;
        keyClass = d->channels[0].classId;
    }
    int64_t answer = 1;
    if (uint64_t(uint32_t(d->effX)) + d->width > d->totalWidth) {
        d->effX = 0;
        answer = 0;
        if (d->width > d->totalWidth) KxSetAttrs(obj, KxDTYPEA_Width, int32_t(d->totalWidth), KxTAG_END);
    }
    if (uint64_t(uint32_t(d->effY)) + d->height > d->totalHeight) {
        d->effY = 0;
        answer = 0;
        if (d->height >= d->totalHeight) KxSetAttrs(obj, KxDTYPEA_Height, int32_t(d->totalHeight), KxTAG_END);
    }
    rawimUpdateStart(d);
    uint64_t storage = rawimStorage(d);
    if (storage != d->allocated) d->current = nullptr;
    for (uint32_t i = 0; i < d->channelCount; i++) {
        KxRawChannel* c = &d->channels[i];
        if (c->buffer && d->keepImage && storage == d->allocated) continue;
        rawimFreeBuffer(c);
        if (c->flags & KxRAWCF_FOREIGN) continue;
        uint64_t size = uint64_t(c->pixelSize) * storage;
        c->buffer = static_cast<uint8_t*>(KxAllocMem(size ? size : 8, KxMEMF_CLEAR));
        if (!c->buffer) return 0;
    }
    d->allocated = storage;
    if (d->channelCount) d->current = rawimFindKey(d, keyNumber, keyClass);
    return answer;
}

int64_t rawimEnd(KxClass* cl, void* obj, KxRawImageData* d) {
    KxInheritA3(cl, obj, KxDTYPEM_END, 0, 0, nullptr);
    if (!d->keepImage)
        for (uint32_t i = 0; i < d->channelCount; i++)
            rawimFreeBuffer(&d->channels[i]);
    return rawimSelf(obj);
}

// ---- channel set ----

int64_t rawimAddChannel(KxRawImageData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t number = int32_t(p1);
    uint32_t classId = uint32_t(p2);
    int32_t type = 0, subCount = 0, norm = 0, isSigned = -1;
    void* buffer = nullptr;
    const char* name = nullptr;
    KxTagGetS(tags, KxDTYPEA_ChannelType, &type, 4, KxDTYPEA_SubCount, &subCount, 4, KxDTYPEA_Data, &buffer, 8,
              KxDTYPEA_NormValue, &norm, 4, KxDTYPEA_Signed, &isSigned, 4, KxCHSETA_Name, &name, 8, KxTAG_END);
    // An empty name is no name: unnamed channels are told apart by their keys.
    if (name && !name[0]) name = nullptr;
    if (!name) {
        if (rawimFindKey(d, number, classId)) return 1;
        name = "";
    } else {
        if (rawimFindName(d, name)) return 1;
        for (uint32_t i = 0; i < d->channelCount; i++)
            if (d->channels[i].number == number && d->channels[i].classId == classId) number = int32_t(d->channelCount);
    }
    if (subCount < 0) KX_FAIL("kxrawim", 420, 0, "kxrawim: channel '%s' with %d sub-channels", name, subCount);
    if (norm == 0) norm = type == KxTID_INT ? 65535 : type == KxTID_WORD ? 4095 : type == KxTID_BYTE ? 255 : 1;
    if (isSigned == -1) isSigned = (type == KxTID_WORD || type == KxTID_BYTE) ? 0 : 1;
    char* nameCopy = KxStrDup(name);
    if (!nameCopy) return 0;
    auto* arr = static_cast<KxRawChannel*>(KxAllocMem(sizeof(KxRawChannel) * (d->channelCount + 1), KxMEMF_CLEAR));
    if (!arr) {
        KxStrFree(nameCopy);
        return 0;
    }
    if (d->channelCount) memcpy(arr, d->channels, sizeof(KxRawChannel) * d->channelCount);
    KxRawChannel* c = &arr[d->channelCount];
    c->number = number;
    c->classId = classId;
    c->type = type;
    c->buffer = static_cast<uint8_t*>(buffer);
    c->flags = buffer ? KxRAWCF_FOREIGN : 0;
    c->subCount = subCount;
    int32_t elem = KxSizeofType(uint32_t(type));
    c->elementSize = uint32_t(elem > 0 ? elem : 0);
    c->pixelSize = c->elementSize * uint32_t(subCount);
    c->normValue = norm;
    c->isSigned = isSigned;
    c->name = nameCopy;
    KxRawChannel* cur = d->current;
    int32_t curNumber = cur ? cur->number : 0;
    uint32_t curClass = cur ? cur->classId : 0;
    KxFreeMem(d->channels);
    d->channels = arr;
    d->channelCount++;
    d->current = cur ? rawimFindKey(d, curNumber, curClass) : nullptr;
    return 1;
}

int64_t rawimRemoveRecord(KxRawImageData* d, KxRawChannel* c) {
    KxRawChannel* cur = d->current;
    bool removingCurrent = cur == c;
    int32_t curNumber = cur ? cur->number : 0;
    uint32_t curClass = cur ? cur->classId : 0;
    KxRawChannel* arr = nullptr;
    if (d->channelCount > 1) {
        arr = static_cast<KxRawChannel*>(KxAllocMem(sizeof(KxRawChannel) * (d->channelCount - 1), KxMEMF_CLEAR));
        if (!arr) return 0;
    }
    KxStrFree(c->name);
    rawimFreeBuffer(c);
    uint32_t index = uint32_t(c - d->channels);
    d->channels[index] = d->channels[d->channelCount - 1];
    if (arr) memcpy(arr, d->channels, sizeof(KxRawChannel) * (d->channelCount - 1));
    KxFreeMem(d->channels);
    d->channels = arr;
    d->channelCount--;
    d->current = (!removingCurrent && cur) ? rawimFindKey(d, curNumber, curClass) : nullptr;
    return 1;
}

int64_t rawimRemoveChannel(KxRawImageData* d, int64_t p1, KxMsgArgs args) {
    KxRawChannel* c = rawimFindKey(d, int32_t(p1), uint32_t(reinterpret_cast<uintptr_t>(args)));
    if (!c) return 0;
    return rawimRemoveRecord(d, c);
}

int64_t rawimRemoveChannelByName(KxRawImageData* d, KxMsgArgs args) {
    KxRawChannel* c = rawimFindName(d, static_cast<const char*>(args));
    if (!c) return 1;
    return rawimRemoveRecord(d, c);
}

int64_t rawimSelectChannel(KxRawImageData* d, int64_t p1, KxMsgArgs args) {
    uint32_t classId = uint32_t(reinterpret_cast<uintptr_t>(args));
    if (d->current && d->current->number == int32_t(p1) && d->current->classId == classId) return 1;
    KxRawChannel* c = rawimFindKey(d, int32_t(p1), classId);
    if (!c) return 0;
    d->current = c;
    return 1;
}

int64_t rawimSelectChannelByName(KxRawImageData* d, KxMsgArgs args) {
    const char* name = static_cast<const char*>(args);
    if (d->current && name && d->current->name && strcmp(d->current->name, name) == 0) return 1;
    KxRawChannel* c = rawimFindName(d, name);
    if (!c) return 0;
    d->current = c;
    return 1;
}

int64_t rawimDescribeChannels(KxRawImageData* d, int64_t p1, KxMsgArgs args) {
    void* target = reinterpret_cast<void*>(p1);
    uint32_t method = uint32_t(reinterpret_cast<uintptr_t>(args));
    int64_t answer = 1;
    for (uint32_t i = 0; i < d->channelCount; i++) {
        const KxRawChannel* c = &d->channels[i];
        void* data = (c->flags & KxRAWCF_FOREIGN) ? c->buffer : nullptr;
        if (!KxSendMsg3(target, method, c->number, c->classId, KxDTYPEA_ChannelType, c->type, KxDTYPEA_SubCount,
                        c->subCount, KxDTYPEA_NormValue, c->normValue, KxDTYPEA_Signed, c->isSigned, KxDTYPEA_Data,
                        data, KxCHSETA_Name, c->name, KxTAG_END))
            answer = 0;
    }
    return answer;
}

int64_t rawimIsOfKind(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(reinterpret_cast<uintptr_t>(args)) == KxCLID_CHANNELSET) return 1;
    return KxInheritA3(cl, obj, KxRM_ISOFKIND, p1, p2, args);
}

int64_t rawimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rawimCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rawimDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rawimSetGet(cl, obj, method, args);
    case KxRM_GET: return rawimSetGet(cl, obj, method, args);
    case KxRM_COPY: return rawimCopy(cl, obj, p1, p2, args);
    case KxRM_ISOFKIND: return rawimIsOfKind(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == rawimClass) rawimClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return rawimBegin(cl, obj, rawimDataOf(cl, obj));
    case KxDTYPEM_END: return rawimEnd(cl, obj, rawimDataOf(cl, obj));
    case KxDTYPEM_SETROWRAW: return kxRawSetRowRaw(obj, rawimDataOf(cl, obj), p1, args);
    case KxDTYPEM_GETROWRAW: return kxRawGetRowRaw(obj, rawimDataOf(cl, obj), p1, args);
    case KxDTYPEM_GETPIXELRAW: return kxRawGetPixelRaw(obj, rawimDataOf(cl, obj), p1, p2, args);
    case KxDTYPEM_SETPIXELRAW: return kxRawSetPixelRaw(obj, rawimDataOf(cl, obj), p1, p2, args);
    case KxDTYPEM_GETPIXELFLOAT:
        return kxRawGetPixelFloat(obj, rawimDataOf(cl, obj), p1, p2, static_cast<double*>(args));
    case KxDTYPEM_SETPIXELFLOAT:
        return kxRawSetPixelFloat(obj, rawimDataOf(cl, obj), p1, p2, static_cast<const double*>(args));
    case KxRAWIM_ADDROWRAW: return kxRawAddRowRaw(obj, rawimDataOf(cl, obj), p1, args);
    case KxRAWIM_SCALEROWRAW: return kxRawScaleRowRaw(obj, rawimDataOf(cl, obj), p1, static_cast<const double*>(args));
    case KxDTYPEM_GETCHANNELHANDLE: return kxRawGetChannelHandle(rawimDataOf(cl, obj), p1, p2, args);
    case KxDTYPECM_FREECHANNELHANDLE: return kxRawFreeChannelHandle(args);
    case KxCHSETM_ADDCHANNEL: return rawimAddChannel(rawimDataOf(cl, obj), p1, p2, args);
    case KxCHSETM_REMOVECHANNEL: return rawimRemoveChannel(rawimDataOf(cl, obj), p1, args);
    case KxCHSETM_REMOVECHANNELBYNAME: return rawimRemoveChannelByName(rawimDataOf(cl, obj), args);
    case KxCHSETM_SELECTCHANNEL: return rawimSelectChannel(rawimDataOf(cl, obj), p1, args);
    case KxCHSETM_SELECTCHANNELBYNAME: return rawimSelectChannelByName(rawimDataOf(cl, obj), args);
    case KxCHSETM_DESCRIBECHANNELS: return rawimDescribeChannels(rawimDataOf(cl, obj), p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRawImageClass(KxApp* app) {
    if (rawimClass && KxClassFind(KxCLID_RAWIMAGE) == rawimClass) return 1;
    if (!KxRegisterImageClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_IMAGE, KxCLID_RAWIMAGE, rawimDispatcher, int32_t(sizeof(KxRawImageData)),
                                KxRCA_Name, "kxrawim", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rawimClass = cl;
    return 1;
}
