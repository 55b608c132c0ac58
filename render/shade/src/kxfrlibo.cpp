// kxfrlibo, kxmapsrc, kxdynch: library objects, mapping sources and dynamic channels.
#include <type_traits>

#include "kxshadeint.h"

namespace {
KxClass* friboClass = nullptr;
KxClass* friboMapsrcClass = nullptr;
KxClass* friboDynchClass = nullptr;

struct FriboDynchData {
    int32_t channelClass;
};
static_assert(std::is_trivially_copyable_v<FriboDynchData>, "instance data is copied byte-wise");

int64_t friboSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRLOA_CancelIndicator || item->tag == KxFRLOA_RenderEngine) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

int64_t friboEnumerate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxSendMsgA3(kxPtr(p1), uint32_t(p2), kxWord(args), 0, obj) ? 1 : 0;
}

int64_t friboDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_SET: return friboSet(cl, obj, args);
    case KxFRLOM_INSERT:
    case KxFRLOM_END:
    case KxFRLOM_CHANNELUSAGE:
    case KxFRLOM_LINK:
    case KxFRLOCM_INITLIBRARY:
    case KxFRLOM_REFRESHIMAGES: return 1;
    case KxFRLOM_ENUMERATE: return friboEnumerate(obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t friboMapsrcDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    switch (method) {
    case KxFRMSRCM_EVALUATE:
    case KxFRMSRCM_ENUMOUTPUTCHANNELS:
    case KxFRMSRCM_ENUMINPUTCHANNELS:
    case KxFRMSRCM_PHASEQUERY: return 1;
    case KxFRMSRCM_FILTERENUM: return KxSendMsgA3(kxPtr(p1), uint32_t(p2), kxWord(args), 0, obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

inline FriboDynchData* friboDynchDataOf(void* obj) {
    return static_cast<FriboDynchData*>(KxInstData(friboDynchClass, obj));
}

int64_t friboDynchCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    if (args)
        friboDynchDataOf(created)->channelClass =
            int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxFRDYNCHA_ChannelClass, 0));
    return kxWord(created);
}

int64_t friboDynchSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FriboDynchData* d = friboDynchDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRDYNCHA_ChannelClass) {
            if (method == KxRM_SET)
                d->channelClass = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->channelClass;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t friboDynchDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_CREATE: return friboDynchCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return friboDynchSetGet(cl, obj, method, args);
    case KxFRBOCM_WRITETAG:
        if (item && item->tag == KxFRDYNCHA_ChannelClass)
            return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRBOCM_READTAG:
        if (item && item->tag == KxFRDYNCHA_ChannelClass) return kxFrbobReadLongInto(p1, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

KxClass* friboCreateClass(uint32_t super, uint32_t clid, KxDispatcher dispatcher, int32_t size,
                          const char* name) {
    return KxClassCreate(int32_t(super), clid, dispatcher, size, KxRCA_Name, name, KxRCA_Vendor, "Quendrel",
                         KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
}
} // namespace

KX_API int32_t KxRegisterFrLibraryObjectClass(KxApp* app) {
    if (friboClass && KxClassFind(KxCLID_FRLIBOBJECT) == friboClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app)) return 0;
    KxClass* cl = friboCreateClass(KxCLID_FRBASEOBJECT, KxCLID_FRLIBOBJECT, friboDispatcher, 0, "kxfrlibo");
    if (!cl) return 0;
    friboClass = cl;
    return 1;
}

KX_API int32_t KxRegisterFrMappingSourceClass(KxApp* app) {
    if (friboMapsrcClass && KxClassFind(KxCLID_FRMAPSOURCE) == friboMapsrcClass) return 1;
    if (!KxRegisterFrLibraryObjectClass(app)) return 0;
    KxClass* cl =
        friboCreateClass(KxCLID_FRLIBOBJECT, KxCLID_FRMAPSOURCE, friboMapsrcDispatcher, 0, "kxmapsrc");
    if (!cl) return 0;
    friboMapsrcClass = cl;
    return 1;
}

KX_API int32_t KxRegisterFrDynamicChannelClass(KxApp* app) {
    if (friboDynchClass && KxClassFind(KxCLID_FRDYNAMICCHANNEL) == friboDynchClass) return 1;
    if (!KxRegisterFrLibraryObjectClass(app)) return 0;
    KxClass* cl = friboCreateClass(KxCLID_FRLIBOBJECT, KxCLID_FRDYNAMICCHANNEL, friboDynchDispatcher,
                                   int32_t(sizeof(FriboDynchData)), "kxdynch");
    if (!cl) return 0;
    friboDynchClass = cl;
    return 1;
}
