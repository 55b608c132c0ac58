// kxorawso: raw output settings that send the rendered image back over the job's connection.
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"
#include "kx/kxrawsoc.h"

namespace {

struct OrsoData {
    void* sock; // the raw socket data type given to the output, or null
    KxList* channels;
    int32_t error;
    const char* hostName; // the caller's
    void* socket;         // the caller's connection, not referenced
};

KxClass* orsoClass = nullptr;

inline OrsoData* orsoDataOf(void* obj) {
    return static_cast<OrsoData*>(KxInstData(orsoClass, obj));
}

KxList* orsoChannels(void* obj) {
    KxList* list = nullptr;
    KxGetAttrs(obj, KxRAWOSETA_ChannelList, &list, KxTAG_END);
    return list;
}

// ---- methods ----

int64_t orsoCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxOUTPA_IsFinal, 0, 1},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    OrsoData* d = orsoDataOf(created);
    auto* list = static_cast<KxTagItem*>(args);
    d->sock = reinterpret_cast<void*>(KxTagVal(list, KxOUTPA_OutputObject, 0));
    d->hostName = reinterpret_cast<const char*>(KxTagVal(list, KxRAWSOCKSETA_HostName, 0));
    d->socket = reinterpret_cast<void*>(KxTagVal(list, KxRAWSOCKSETA_Socket, 0));
    d->error = 0;
    auto count = int32_t(KxTagVal(list, KxRAWOSETA_ChannelCount, 0));
    auto* clids = reinterpret_cast<const uint32_t*>(KxTagVal(list, KxRAWOSETA_Channels, 0));
    auto* types = reinterpret_cast<const int32_t*>(KxTagVal(list, KxRAWOSETA_ChannelStorageTypes, 0));
    if (clids && (count < 0 || count > KxRAYSMP_MAXCHANNELS)) {
        KxErrPos("kxorawso", 60);
        Kx_Error("kxorawso: %d channels asked for", count);
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    for (int32_t i = 0; clids && i < count; i++) {
        if (KxSendMsgA3(created, KxRAWOSETM_ENABLECHANNEL, types ? types[i] : 0, 0, KxArgWord(clids[i])))
            continue;
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    d->channels = orsoChannels(created);
    return reinterpret_cast<intptr_t>(created);
}

int64_t orsoSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    OrsoData* d = orsoDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void**>(item->value);
        switch (item->tag) {
        case KxRAWSOCKSETA_HostName:
            if (method == KxRM_SET) d->hostName = reinterpret_cast<const char*>(item->value);
            if (method == KxRM_GET && a) *a = const_cast<char*>(d->hostName);
            continue;
        case KxRAWSOCKSETA_Socket:
            if (method == KxRM_SET) d->socket = reinterpret_cast<void*>(item->value);
            if (method == KxRM_GET && a) *a = d->socket;
            continue;
        case KxRA_Error:
            if (method == KxRM_GET) {
                if (a) *reinterpret_cast<int32_t*>(a) = d->error;
                continue;
            }
            break;
        case KxRAWOSETA_ChannelCount:
        case KxRAWOSETA_Channels:
        case KxRAWOSETA_ChannelStorageTypes:
            if (method == KxRM_SET) continue; // channels are chosen at creation only
            break;
        case KxOUTPA_OutputObject:
            if (method == KxRM_SET) d->sock = reinterpret_cast<void*>(item->value);
            break;
        default: break;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t orsoCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    OrsoData* d = orsoDataOf(copy);
    d->error = 0;
    d->channels = orsoChannels(copy);
    d->sock = nullptr;
    KxGetAttrs(copy, KxOUTPA_OutputObject, &d->sock, KxTAG_END);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t orsoBegin(KxClass* cl, void* obj, OrsoData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->sock) {
        int32_t w = 0, h = 0;
        KxGetAttrs(obj, KxOUTPA_Width, &w, KxOUTPA_Height, &h, KxTAG_END);
        d->error = 0;
        void* sock = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_Mode, 1, KxDTYPEA_Width, w,
                                    KxDTYPEA_Height, h, KxRAWSCKA_HostName, d->hostName, KxDTFA_File,
                                    d->socket, KxRA_Error, &d->error, KxTAG_END);
        if (!sock) return 0;
        for (auto* e = reinterpret_cast<KxRawChannelEntry*>(d->channels->head); e && e->node.succ;
             e = reinterpret_cast<KxRawChannelEntry*>(e->node.succ)) {
            if (e->normValue == 0)
                e->normValue = int32_t(
                    KxSendClassMsgA3(e->clid, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(e->storageType)));
            if (e->isSigned == -1)
                e->isSigned = int8_t(
                    KxSendClassMsgA3(e->clid, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(e->storageType)) ? 1 : 0);
            // A channel the connection refuses would leave the peer reading another layout than is sent.
            if (!KxSendMsg3(sock, KxCHSETM_ADDCHANNEL, e->number, e->clid, KxDTYPEA_ChannelType,
                            e->storageType, KxDTYPEA_SubCount, e->subCount, KxDTYPEA_NormValue, e->normValue,
                            KxDTYPEA_Signed, int32_t(e->isSigned), KxCHSETA_Name, e->node.name, KxTAG_END)) {
                KxErrPos("kxorawso", 139);
                Kx_Error("kxorawso: channel %s cannot be sent", e->node.name);
                KxObjectDelete(sock);
                return 0;
            }
        }
        KxSetAttrs(obj, KxOUTPA_OutputObject, sock, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxOUTPM_BEGIN, p1, p2, args);
}

int64_t orsoEnd(KxClass* cl, void* obj, OrsoData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, KxOUTPM_END, p1, p2, args);
    if (d->sock) KxSetAttrs(obj, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    return r;
}

int64_t orsoDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return orsoCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return orsoSetGet(cl, obj, method, args);
    case KxRM_GET: return orsoSetGet(cl, obj, method, args);
    case KxRM_COPY: return orsoCopy(cl, obj, p1, p2, args);
    case KxOUTPM_BEGIN: return orsoBegin(cl, obj, orsoDataOf(obj), p1, p2, args);
    case KxOUTPM_END: return orsoEnd(cl, obj, orsoDataOf(obj), p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRawSocketOutputSettingsClass(KxApp* app) {
    if (orsoClass && KxClassFind(KxCLID_RAWSOCKETOUTPUTSETTINGS) == orsoClass) return 1;
    if (!KxRegisterRawOutputSettingsClass(app) || !KxRegisterRawSocketDatatypeClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_RAWOUTPUTSETTINGS, KxCLID_RAWSOCKETOUTPUTSETTINGS, orsoDispatcher,
                                int32_t(sizeof(OrsoData)), KxRCA_Name, "kxorawso", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    orsoClass = cl;
    return 1;
}
