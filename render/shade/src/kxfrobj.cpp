// "Rendering Object" and "Rendering Hierarchy Object": default answers of every render scene object.
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct FrobjHobData {
    int32_t identifier;
};
static_assert(std::is_trivially_copyable_v<FrobjHobData>, "instance data is copied byte-wise");

KxClass* frobjClass = nullptr;
KxClass* frobjHobClass = nullptr;

int64_t frobjEnumerate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    return KxSendMsgA3(kxPtr(p1), method, p2, 0, obj);
}

int64_t frobjTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (item && item->tag == KxFROA_Invert) {
        if (method == KxFRBOCM_WRITETAG) return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return kxFrbobReadLongInto(p1, item);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t frobjDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFROM_ISINSIDE: return 0;
    case KxFROM_TRIMCOPY: return KxInheritA3(cl, obj, KxRM_COPY, p1, 0, nullptr);
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3:
    case KxFROM_ALLREADY:
    case KxRM_TRANSFORM: return 1;
    case KxFROM_BBOX: return 0;
    case KxFROM_ENUMERATE: return frobjEnumerate(obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frobjTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// ---- hierarchy object ----

bool frobjHobIgnored(uint32_t tag) {
    switch (tag) {
    case KxFRHA_Hollow:
    case KxFRHA_Paint:
    case KxFRHA_CameraInvisible:
    case KxFRHA_ReflectionInvisible:
    case KxFRHA_ShadowInvisible:
    case KxFRHA_NoShadows:
    case KxFRHA_NoPhotons: return true;
    default: return false;
    }
}

inline FrobjHobData* frobjHobDataOf(void* obj) {
    return static_cast<FrobjHobData*>(KxInstData(frobjHobClass, obj));
}

int64_t frobjHobCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrobjHobData* d = frobjHobDataOf(created);
    d->identifier = int32_t(reinterpret_cast<uintptr_t>(created));
    if (args)
        d->identifier = int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxFRHA_Identifier, d->identifier));
    return kxWord(created);
}

int64_t frobjHobSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FrobjHobData* d = frobjHobDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRHA_Identifier) {
            if (method == KxRM_SET)
                d->identifier = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->identifier;
            continue;
        }
        if (method == KxRM_SET && frobjHobIgnored(item->tag)) continue;
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t frobjHobFindById(void* obj, KxMsgArgs args) {
    auto id = int32_t(reinterpret_cast<intptr_t>(args));
    return id == -1 || id == frobjHobDataOf(obj)->identifier ? kxWord(obj) : 0;
}

int64_t frobjHobTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool own = item && ((item->tag >= KxFRHA_Hollow && item->tag <= KxFRHA_ShadowInvisible) ||
                        item->tag == KxFRHA_NoShadows || item->tag == KxFRHA_NoPhotons);
    if (!own) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG) return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
    return kxFrbobReadLongInto(p1, item);
}

int64_t frobjHobDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frobjHobCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return frobjHobSetGet(cl, obj, method, args);
    case KxFRHM_ADDOBJECT:
    case KxFRHM_BOOLOP:
    case KxFRHM_ADDTRIM:
    case KxFRHM_INSERTMAPPING:
    case KxFRHM_END:
    case KxFRHM_ENUMMAPPEDOBJECTS:
    case KxFRHM_CAMERAINFO:
    case KxFRHM_FORCECONCAVE: return 1;
    case KxFRHM_FINDBYID: return frobjHobFindById(obj, args);
    case KxFRHM_PHASEUSAGEQUERY: return 0;
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frobjHobTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFrObjectClass(KxApp* app) {
    if (frobjClass && KxClassFind(KxCLID_FROBJECT) == frobjClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRBASEOBJECT), KxCLID_FROBJECT, frobjDispatcher, 0, KxRCA_Name,
                                "Rendering Object", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxshade",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frobjClass = cl;
    return 1;
}

KX_API int32_t KxRegisterFrHobClass(KxApp* app) {
    if (frobjHobClass && KxClassFind(KxCLID_FRHOB) == frobjHobClass) return 1;
    if (!KxRegisterFrObjectClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_FRHOB, frobjHobDispatcher,
                      int32_t(sizeof(FrobjHobData)), KxRCA_Name, "Rendering Hierarchy Object", KxRCA_Vendor,
                      "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frobjHobClass = cl;
    return 1;
}
