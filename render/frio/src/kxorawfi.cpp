// kxorawfi: raw output settings that write the enabled channels into a native raw image file (".kxi").
#include "kx/kxfrio.h"
#include "kx/kxoutrec.h"
#include "kx/kxoops.h"
#include "kx/kxrawfil.h"

namespace {

struct OrfiData {
    void* rawFile; // plain copy of the output object
    KxList* channels;
    int32_t error;
};

KxClass* orfiClass = nullptr;

inline OrfiData* orfiDataOf(void* obj) {
    return static_cast<OrfiData*>(KxInstData(orfiClass, obj));
}

KxList* orfiChannels(void* obj) {
    KxList* list = nullptr;
    KxGetAttrs(obj, KxRAWOSETA_ChannelList, &list, KxTAG_END);
    return list;
}

// ---- methods ----

int64_t orfiCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxOUTPA_IsFinal, 0, 1},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    OrfiData* d = orfiDataOf(created);
    d->rawFile = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxOUTPA_OutputObject, 0));
    d->error = 0;
    d->channels = orfiChannels(created);
    return reinterpret_cast<intptr_t>(created);
}

int64_t orfiSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    OrfiData* d = orfiDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && item->tag == KxOUTPA_OutputObject)
            d->rawFile = reinterpret_cast<void*>(item->value);
        if (method == KxRM_GET && item->tag == KxRA_Error) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->error;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t orfiRecord(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t orfiCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    OrfiData* d = orfiDataOf(copy);
    d->error = 0;
    d->channels = orfiChannels(copy);
    d->rawFile = nullptr;
    KxGetAttrs(copy, KxOUTPA_OutputObject, &d->rawFile, KxTAG_END);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t orfiBegin(KxClass* cl, void* obj, OrfiData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->rawFile) {
        int32_t w = 0, h = 0;
        const char* path = nullptr;
        KxGetAttrs(obj, KxOUTPA_Width, &w, KxOUTPA_Height, &h, KxOUTPA_Path, &path, KxTAG_END);
        d->error = 0;
        void* file = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_Mode, 1, KxDTFA_FileName, path, KxDTYPEA_Width, w,
                                    KxDTYPEA_Height, h, KxRA_Error, &d->error, KxTAG_END);
        if (!file) return 0;
        for (auto* e = reinterpret_cast<KxRawChannelEntry*>(d->channels->head); e && e->node.succ;
             e = reinterpret_cast<KxRawChannelEntry*>(e->node.succ)) {
            if (e->normValue == 0)
                e->normValue = int32_t(
                    KxSendClassMsgA3(e->clid, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(e->storageType)));
            if (e->isSigned == -1)
                e->isSigned = int8_t(
                    KxSendClassMsgA3(e->clid, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(e->storageType)) ? 1 : 0);
            if (!KxSendMsg3(file, KxCHSETM_ADDCHANNEL, e->number, e->clid, KxDTYPEA_ChannelType,
                            e->storageType, KxDTYPEA_SubCount, e->subCount, KxDTYPEA_NormValue, e->normValue,
                            KxDTYPEA_Signed, int32_t(e->isSigned), KxCHSETA_Name, e->node.name, KxTAG_END)) {
                KxObjectDelete(file);
                return 0;
            }
        }
        KxSetAttrs(obj, KxOUTPA_OutputObject, file, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxOUTPM_BEGIN, p1, p2, args);
}

int64_t orfiEnd(KxClass* cl, void* obj, OrfiData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, KxOUTPM_END, p1, p2, args);
    if (d->rawFile) KxSetAttrs(obj, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    return r;
}

int64_t orfiDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return orfiCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return orfiSetGet(cl, obj, method, args);
    case KxRM_GET: return orfiSetGet(cl, obj, method, args);
    case KxRM_READ: return orfiRecord(cl, obj, method, p1, p2, args);
    case KxRM_WRITE: return orfiRecord(cl, obj, method, p1, p2, args);
    case KxRM_COPY: return orfiCopy(cl, obj, p1, p2, args);
    case KxOUTPM_BEGIN: return orfiBegin(cl, obj, orfiDataOf(obj), p1, p2, args);
    case KxOUTPM_END: return orfiEnd(cl, obj, orfiDataOf(obj), p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRawFileSettingsClass(KxApp* app) {
    if (orfiClass && KxClassFind(KxCLID_RAWFILESETTINGS) == orfiClass) return 1;
    if (!KxRegisterRawOutputSettingsClass(app) || !KxRegisterRawFileClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_RAWOUTPUTSETTINGS, KxCLID_RAWFILESETTINGS, orfiDispatcher,
                                int32_t(sizeof(OrfiData)), KxRCA_Name, "kxorawfi", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    if (!KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_REGISTERIMAGEFORMAT, KxCLID_RAWFILESETTINGS, 0,
                          KxArgWord(KxCLID_RAWFILE)))
        return 0;
    orfiClass = cl;
    return 1;
}
