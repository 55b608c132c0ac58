// kxoanim: output settings that render one frame of an animation file object the caller gives.
#include "kx/kxapp.h"
#include "kx/kxdtype.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {

struct OanimData {
    void* anim; // the animation object given to the output, or null
    int32_t error;
    int32_t frame;
};

KxClass* oanimClass = nullptr;
void* oanimIcon = nullptr;
KxIconData oanimIconData = {"kxfrio/cloanim", nullptr};

inline OanimData* oanimDataOf(void* obj) {
    return static_cast<OanimData*>(KxInstData(oanimClass, obj));
}

void oanimSetFrame(OanimData* d, int32_t frame) {
    d->frame = frame;
    if (d->anim) KxSetAttrs(d->anim, KxDTANIMA_CurrentFrame, frame, KxTAG_END);
}

// ---- methods ----

int64_t oanimCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxOUTPA_IsFinal, 0, 1},
                        {KxOUTPA_DisableCommand, 0, 1},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    OanimData* d = oanimDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxOUTPA_OutputObject) d->anim = reinterpret_cast<void*>(item->value);
        if (item->tag == KxANIMOSETA_Frame) oanimSetFrame(d, int32_t(item->value));
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t oanimSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    OanimData* d = oanimDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        if (item->tag == KxANIMOSETA_Frame) {
            if (method == KxRM_SET) oanimSetFrame(d, int32_t(item->value));
            if (method == KxRM_GET && a) *a = d->frame;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRA_Error) {
            if (a) *a = d->error;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRA_Icon) {
            if (!oanimIcon && KxClassFind(KxCLID_ICON))
                oanimIcon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &oanimIconData, KxICONA_Width, 16,
                                           KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
            if (a) *reinterpret_cast<void**>(a) = oanimIcon;
            continue;
        }
        if (method == KxRM_SET && item->tag == KxOUTPA_OutputObject)
            d->anim = reinterpret_cast<void*>(item->value);
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t oanimRecord(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f || !KxInheritA3(cl, obj, method, 0, 0, args)) return 0;
    OanimData* d = oanimDataOf(obj);
    if (method == KxRM_WRITE) return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->frame)) ? 1 : 0;
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->frame) ? 1 : 0;
}

int64_t oanimBeginFrame(void* obj, OanimData* d) {
    d->error = 0;
    void* anim = nullptr;
    int32_t w = 0, h = 0;
    KxGetAttrs(obj, KxOUTPA_OutputObject, &anim, KxOUTPA_Width, &w, KxOUTPA_Height, &h, KxTAG_END);
    if (!anim) return reinterpret_cast<intptr_t>(obj);
    KxSetAttrs(anim, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxTAG_END);
    if (KxSendMsgA3(anim, KxDTANIMM_OPEN, 0, 0, nullptr)) return 1;
    KxGetAttrs(obj, KxRA_Error, &d->error, KxTAG_END);
    return 0;
}

int64_t oanimEndFrame(void* obj, OanimData* d) {
    if (d->anim) KxSendMsgA3(d->anim, KxDTANIMM_CLOSE, 0, 0, nullptr);
    KxSendMsgA3(obj, KxOUTPM_EXECCOMMAND, 0, 0, nullptr);
    return 1;
}

int64_t oanimFreeCache(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == oanimClass && oanimIcon) {
        KxObjectDelete(oanimIcon);
        oanimIcon = nullptr;
    }
    if (method == KxRCM_CLASSFREE && obj == oanimClass) oanimClass = nullptr;
    KxInheritA3(cl, obj, method, p1, p2, args);
    return 1;
}

int64_t oanimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return oanimCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return oanimSetGet(cl, obj, method, args);
    case KxRM_GET: return oanimSetGet(cl, obj, method, args);
    case KxRM_READ: return oanimRecord(cl, obj, method, args);
    case KxRM_WRITE: return oanimRecord(cl, obj, method, args);
    case KxRCM_FREECACHE: return oanimFreeCache(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE: return oanimFreeCache(cl, obj, method, p1, p2, args);
    case KxANIMOSETM_BEGINFRAME: return oanimBeginFrame(obj, oanimDataOf(obj));
    case KxANIMOSETM_ENDFRAME: return oanimEndFrame(obj, oanimDataOf(obj));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAnimOutputSettingsClass(KxApp* app) {
    if (oanimClass && KxClassFind(KxCLID_ANIMOUTPUTSETTINGS) == oanimClass) return 1;
    if (!KxRegisterOutputClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_OUTPUT, KxCLID_ANIMOUTPUTSETTINGS, oanimDispatcher,
                                int32_t(sizeof(OanimData)), KxRCA_Name, "kxoanim", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    oanimClass = cl;
    return 1;
}
