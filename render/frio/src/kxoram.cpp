// kxoram: output settings that render into an RGBA image in memory.
#include "kx/kxfrio.h"
#include "kx/kximrgba.h"
#include "kx/kxoops.h"

namespace {

struct OramData {
    void* image; // the RGBA image given to the output, or null
};

KxClass* oramClass = nullptr;

inline OramData* oramDataOf(void* obj) {
    return static_cast<OramData*>(KxInstData(oramClass, obj));
}

// ---- methods ----

int64_t oramCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    oramDataOf(created)->image =
        reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxOUTPA_OutputObject, 0));
    return reinterpret_cast<intptr_t>(created);
}

int64_t oramSet(KxClass* cl, void* obj, KxMsgArgs args) {
    if (KxTagItem* item = KxTagFind(KxOUTPA_OutputObject, static_cast<KxTagItem*>(args)))
        oramDataOf(obj)->image = reinterpret_cast<void*>(item->value);
    return KxInheritA3(cl, obj, KxRM_SET, 0, 0, args);
}

int64_t oramBegin(KxClass* cl, void* obj, OramData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t keep = 0;
    KxGetAttrs(obj, KxOUTPA_KeepOutputObject, &keep, KxTAG_END);
    if (!d->image) {
        void* image = KxObjectCreate(KxCLID_IMGRGBA, KxIRGBAA_KeepImage, keep, KxDTYPEA_SubCount, 3,
                                     KxDTYPEA_ChannelType, KxTID_BYTE, KxTAG_END);
        if (!image) return 0;
        KxSetAttrs(obj, KxOUTPA_OutputObject, image, KxTAG_END);
    } else {
        KxSetAttrs(d->image, KxIRGBAA_KeepImage, keep, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxOUTPM_BEGIN, p1, p2, args);
}

int64_t oramEnd(KxClass* cl, void* obj, OramData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, KxOUTPM_END, p1, p2, args);
    int32_t keep = 0;
    KxGetAttrs(obj, KxOUTPA_KeepOutputObject, &keep, KxTAG_END);
    if (!keep && d->image) KxSetAttrs(obj, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    return r;
}

int64_t oramDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return oramCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return oramSet(cl, obj, args);
    case KxOUTPM_BEGIN: return oramBegin(cl, obj, oramDataOf(obj), p1, p2, args);
    case KxOUTPM_END: return oramEnd(cl, obj, oramDataOf(obj), p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRamSettingsClass(KxApp* app) {
    if (oramClass && KxClassFind(KxCLID_RAMSETTINGS) == oramClass) return 1;
    if (!KxRegisterOutputClass(app) || !KxRegisterImageRGBAClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_OUTPUT, KxCLID_RAMSETTINGS, oramDispatcher, int32_t(sizeof(OramData)),
                                KxRCA_Name, "kxoram", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    oramClass = cl;
    return 1;
}
