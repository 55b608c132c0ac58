// kxrawsoc: a pixel-less image whose channel rows travel over a network stream.
#include <cstring>
#include <ctime>
#include <type_traits>

#include "kx/kxdtfile.h"
#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxrawsoc.h"
#include "kxchanlist.h"

namespace {

using RawSocChannel = KxDtChannel;

struct RawSocData {
    int32_t width;
    int32_t height;
    uint32_t channelCount;
    RawSocChannel* channels;
    int32_t current; // index of the current channel, -1 without one
    void* stream;
    int32_t streamGiven;
    int32_t mode;
    int32_t error;
    int64_t lastFlush;
    int32_t timeOut;
};
static_assert(std::is_trivially_copyable_v<RawSocData>, "instance data is copied byte-wise");

KxClass* rawsocClass = nullptr;

inline RawSocData* rawsocDataOf(KxClass* cl, void* obj) {
    return static_cast<RawSocData*>(KxInstData(cl, obj));
}

RawSocChannel* rawsocCurrent(RawSocData* d) {
    return kxChanCurrent(d->channels, d->channelCount, d->current);
}

int32_t rawsocFindKey(RawSocData* d, int32_t number, uint32_t classId) {
    return kxChanFindKey(d->channels, d->channelCount, number, classId);
}

int32_t rawsocFindName(RawSocData* d, const char* name) {
    return kxChanFindName(d->channels, d->channelCount, name);
}

int64_t rawsocAddChannel(RawSocData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t number = int32_t(p1);
    uint32_t classId = uint32_t(p2);
    if (rawsocFindKey(d, number, classId) >= 0) return 1;
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t type = 0, subCount = 0, norm = 0, isSigned = -1;
    const char* name = nullptr;
    KxTagGetS(tags, KxDTYPEA_ChannelType, &type, 4, KxDTYPEA_SubCount, &subCount, 4, KxDTYPEA_NormValue, &norm, 4,
              KxDTYPEA_Signed, &isSigned, 4, KxCHSETA_Name, &name, 8, KxTAG_END);
    if (subCount < 0 || subCount > 65536)
        KX_FAIL("kxrawsoc", 210, 0, "kxrawsoc: channel with %d sub-channels", subCount);
    if (norm == 0) norm = type == KxTID_INT ? 65535 : type == KxTID_WORD ? 4095 : type == KxTID_BYTE ? 255 : 1;
    if (isSigned == -1) isSigned = (type == KxTID_WORD || type == KxTID_BYTE) ? 0 : 1;
    if (name && !name[0]) name = nullptr;
    char* nameCopy = nullptr;
    if (name && !(nameCopy = KxStrDup(name))) return 0;
    auto* arr = static_cast<RawSocChannel*>(KxAllocMem(sizeof(RawSocChannel) * (d->channelCount + 1), KxMEMF_CLEAR));
    if (!arr) {
        KxStrFree(nameCopy);
        return 0;
    }
    if (d->channelCount) memcpy(arr, d->channels, sizeof(RawSocChannel) * d->channelCount);
    RawSocChannel* c = &arr[d->channelCount];
    c->number = number;
    c->classId = classId;
    c->type = type;
    c->name = nameCopy;
    c->subCount = subCount;
    int32_t elem = KxSizeofType(uint32_t(type));
    c->elementSize = elem > 0 ? elem : 0;
    c->pixelSize = c->elementSize * subCount;
    c->normValue = norm;
    c->isSigned = uint8_t(isSigned != 0);
    KxFreeMem(d->channels);
    d->channels = arr;
    if (d->current < 0) d->current = int32_t(d->channelCount);
    d->channelCount++;
    return 1;
}

int64_t rawsocRemoveIndex(RawSocData* d, int32_t index) {
    return kxChanRemove(d->channels, d->channelCount, d->current, index);
}

int64_t rawsocDescribe(RawSocData* d, int64_t p1, KxMsgArgs args) {
    return kxChanDescribe(d->channels, d->channelCount, p1, args);
}

template <class T> inline void rawsocStore(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

int64_t rawsocSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RawSocData* d = rawsocDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        const RawSocChannel* c = rawsocCurrent(d);
        if (method == KxRM_SET) {
            switch (item->tag) {
            case KxDTYPEA_Width: d->width = int32_t(a); break;
            case KxDTYPEA_Height: d->height = int32_t(a); break;
            case KxDTFA_Mode: d->mode = int32_t(a); break;
            case KxRAWSCKA_TimeOut: d->timeOut = int32_t(a); continue;
            default: break;
            }
        } else {
            bool own = true;
            switch (item->tag) {
            case KxRA_Error: rawsocStore<int32_t>(a, d->error); break;
            case KxDTYPEA_SubCount: rawsocStore<int32_t>(a, c ? c->subCount : 0); break;
            case KxDTYPEA_ChannelType: rawsocStore<int32_t>(a, c ? c->type : 0); break;
            case KxDTYPEA_NormValue: rawsocStore<int32_t>(a, c ? c->normValue : 0); break;
            case KxDTYPEA_Signed: rawsocStore<int32_t>(a, c ? c->isSigned : 0); break;
            case KxDTFA_File: rawsocStore<void*>(a, d->stream); break;
            case KxRAWSCKA_TimeOut: rawsocStore<int32_t>(a, d->timeOut); break;
            case KxCHSETA_Count: rawsocStore<int32_t>(a, int32_t(d->channelCount)); break;
            case KxCHSETA_CurrentClassId: rawsocStore<uint32_t>(a, c ? c->classId : 0); break;
            case KxCHSETA_ClassIds:
            case KxCHSETA_Numbers: kxChanListGet(d->channels, d->channelCount, item->tag, item->value); break;
            default: own = false;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rawsocCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t mode = int32_t(KxTagVal(tags, KxDTFA_Mode, 0));
    auto* host = reinterpret_cast<const char*>(KxTagVal(tags, KxRAWSCKA_HostName, 0));
    int32_t timeOut = int32_t(KxTagVal(tags, KxRAWSCKA_TimeOut, 10800));
    void* stream = reinterpret_cast<void*>(KxTagVal(tags, KxDTFA_File, 0));
    auto* error = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    bool given = stream != nullptr;
    if (!stream) {
        if (mode != 0 && !host) return 0;
        stream = mode != 0 ? KxObjectCreate(KxCLID_IFF, KxFIA_HostName, host, KxFIA_Mode, "c", KxFIA_TimeOut, timeOut,
                                            KxRA_Error, error, KxTAG_END)
                           : KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "s", KxFIA_TimeOut, timeOut, KxRA_Error, error,
                                            KxTAG_END);
        if (!stream) return 0;
    }
    KxTagItem head[] = {{KxCLID_IMAGE * 1000 + 500, 0, 0},
                        {KxDTFA_File, 0, reinterpret_cast<intptr_t>(stream)},
                        {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, head));
    if (!created) {
        if (!given) KxObjectDelete(stream);
        return 0;
    }
    RawSocData* d = rawsocDataOf(cl, created);
    d->width = int32_t(KxTagVal(tags, KxDTYPEA_Width, 0));
    d->height = int32_t(KxTagVal(tags, KxDTYPEA_Height, 0));
    d->mode = mode;
    d->timeOut = timeOut;
    d->streamGiven = given;
    d->stream = stream;
    d->current = -1;
    return reinterpret_cast<intptr_t>(created);
}

int64_t rawsocDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RawSocData* d = rawsocDataOf(cl, obj);
    for (uint32_t i = 0; i < d->channelCount; i++)
        KxStrFree(d->channels[i].name);
    KxFreeMem(d->channels);
    d->channels = nullptr;
    d->channelCount = 0;
    // A given stream stays with its owner.
    if (d->streamGiven) KxSetAttrs(obj, KxDTFA_File, nullptr, KxTAG_END);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t rawsocCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RawSocData* d = rawsocDataOf(cl, copy);
    RawSocData* s = rawsocDataOf(cl, obj);
    d->stream = nullptr;
    d->streamGiven = 0;
    d->channels = nullptr;
    d->channelCount = 0;
    d->current = -1;
    for (uint32_t i = 0; i < s->channelCount; i++) {
        const RawSocChannel* c = &s->channels[i];
        if (!KxSendMsg3(copy, KxCHSETM_ADDCHANNEL, c->number, c->classId, KxDTYPEA_ChannelType, c->type,
                        KxDTYPEA_SubCount, c->subCount, KxDTYPEA_NormValue, c->normValue, KxDTYPEA_Signed,
                        int32_t(c->isSigned), KxCHSETA_Name, c->name, KxTAG_END)) {
            KxObjectDelete(copy);
            return 0;
        }
    }
    d->current = s->current;
    return reinterpret_cast<intptr_t>(copy);
}

int64_t rawsocBegin(KxClass* cl, void* obj, RawSocData* d) {
    if (!KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr)) return 0;
    KxGetAttrs(obj, KxDTYPEA_Width, &d->width, KxDTYPEA_Height, &d->height, KxTAG_END);
    if (d->mode == 1) d->lastFlush = int64_t(time(nullptr));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawsocEnd(KxClass* cl, void* obj, RawSocData* d) {
    if (d->mode == 1 && d->stream) KxSendMsgA3(d->stream, KxFM_FLUSH, 0, 0, nullptr);
    return KxInheritA3(cl, obj, KxDTYPEM_END, 0, 0, nullptr);
}

int64_t rawsocFailed(RawSocData* d) {
    int32_t e = 0;
    KxGetAttrs(d->stream, KxRA_Error, &e, KxTAG_END);
    d->error = e ? e : KxFERR_Unknown;
    return 0;
}

// Moves one row of the current channel, element by element in the stream's byte order.
int64_t rawsocRow(void* obj, RawSocData* d, uint8_t* buffer, bool writing) {
    const RawSocChannel* c = rawsocCurrent(d);
    if (!c || !d->stream) return reinterpret_cast<intptr_t>(obj);
    if (!buffer || d->width < 0) return 0;
    void* s = d->stream;
    int64_t count = int64_t(d->width) * c->subCount;
    bool ok = true;
    switch (c->type) {
    case KxTID_INT:
        for (int64_t i = 0; ok && i < count; i++) {
            if (writing) {
                int32_t v;
                memcpy(&v, buffer + 4 * i, 4);
                ok = KxSendMsgA3(s, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
            } else {
                ok = KxSendMsgA3(s, KxFM_READLONG, 0, 0, buffer + 4 * i) != 0;
            }
        }
        break;
    case KxTID_FLOAT:
        for (int64_t i = 0; ok && i < count; i++)
            ok = KxSendMsgA3(s, writing ? KxFM_WRITEFLOAT : KxFM_READFLOAT, 0, 0, buffer + 8 * i) != 0;
        break;
    case KxTID_WORD:
        for (int64_t i = 0; ok && i < count; i++) {
            if (writing) {
                uint16_t v;
                memcpy(&v, buffer + 2 * i, 2);
                ok = KxSendMsgA3(s, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0;
            } else {
                ok = KxSendMsgA3(s, KxFM_READWORD, 0, 0, buffer + 2 * i) != 0;
            }
        }
        break;
    default: {
        int64_t bytes = int64_t(d->width) * c->pixelSize;
        if (bytes > 0)
            ok = KxSendMsg(s, writing ? KxFM_WRITE : KxFM_READ, KxFIA_Buffer, buffer, KxFIA_Size, bytes, KxTAG_END) == 1;
        break;
    }
    }
    if (!ok) return rawsocFailed(d);
    if (writing) {
        int64_t now = int64_t(time(nullptr));
        if (now > d->lastFlush + 1) {
            if (KxSendMsgA3(s, KxFM_FLUSH, 0, 0, nullptr) <= 0) return rawsocFailed(d);
            d->lastFlush = now;
        }
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawsocIsOfKind(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(reinterpret_cast<uintptr_t>(args)) == KxCLID_CHANNELSET) return 1;
    return KxInheritA3(cl, obj, KxRM_ISOFKIND, p1, p2, args);
}

int64_t rawsocDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rawsocCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rawsocDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rawsocSetGet(cl, obj, method, args);
    case KxRM_GET: return rawsocSetGet(cl, obj, method, args);
    case KxRM_COPY: return rawsocCopy(cl, obj, p1, p2, args);
    case KxRM_ISOFKIND: return rawsocIsOfKind(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == rawsocClass) rawsocClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return rawsocBegin(cl, obj, rawsocDataOf(cl, obj));
    case KxDTYPEM_END: return rawsocEnd(cl, obj, rawsocDataOf(cl, obj));
    case KxDTYPEM_GETROWRAW: return rawsocRow(obj, rawsocDataOf(cl, obj), static_cast<uint8_t*>(args), false);
    case KxDTYPEM_SETROWRAW: return rawsocRow(obj, rawsocDataOf(cl, obj), static_cast<uint8_t*>(args), true);
    case KxCHSETM_ADDCHANNEL: return rawsocAddChannel(rawsocDataOf(cl, obj), p1, p2, args);
    case KxCHSETM_REMOVECHANNEL:
        return rawsocRemoveIndex(rawsocDataOf(cl, obj), rawsocFindKey(rawsocDataOf(cl, obj), int32_t(p1),
                                                                      uint32_t(reinterpret_cast<uintptr_t>(args))));
    case KxCHSETM_REMOVECHANNELBYNAME: {
        RawSocData* d = rawsocDataOf(cl, obj);
        int32_t i = rawsocFindName(d, static_cast<const char*>(args));
        return i < 0 ? 1 : rawsocRemoveIndex(d, rawsocFindKey(d, d->channels[i].number, d->channels[i].classId));
    }
    case KxCHSETM_SELECTCHANNEL: {
        RawSocData* d = rawsocDataOf(cl, obj);
        uint32_t classId = uint32_t(reinterpret_cast<uintptr_t>(args));
        if (classId == 0) {
            d->current = -1;
            return 1;
        }
        int32_t i = rawsocFindKey(d, int32_t(p1), classId);
        if (i < 0) return 0;
        d->current = i;
        return 1;
    }
    case KxCHSETM_SELECTCHANNELBYNAME: {
        RawSocData* d = rawsocDataOf(cl, obj);
        int32_t i = rawsocFindName(d, static_cast<const char*>(args));
        if (i < 0) return 0;
        d->current = i;
        return 1;
    }
    case KxCHSETM_DESCRIBECHANNELS: return rawsocDescribe(rawsocDataOf(cl, obj), p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRawSocketDatatypeClass(KxApp* app) {
    if (rawsocClass && KxClassFind(KxCLID_RAWSOCKETDATATYPE) == rawsocClass) return 1;
    if (!KxRegisterDtFileClass(app) || !KxRegisterIFFClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_DTFILE, KxCLID_RAWSOCKETDATATYPE, rawsocDispatcher, int32_t(sizeof(RawSocData)),
                                KxRCA_Name, "kxrawsoc", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rawsocClass = cl;
    return 1;
}
