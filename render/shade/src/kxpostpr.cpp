// kxpostpr: base of the image post processors; the processing protocol with a default answer for each step.
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct PostprData {
    void* parent; // the containing post processor, not counted
};
static_assert(std::is_trivially_copyable_v<PostprData>, "instance data is copied byte-wise");

KxClass* postprClass = nullptr;
const char* postprNoChannels[] = {nullptr};

// The superclass's data ends on a 4-byte boundary: the record starts at the next 8-byte one.
inline PostprData* postprDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(postprClass, obj));
    return reinterpret_cast<PostprData*>((at + 7) & ~uintptr_t(7));
}

int64_t postprCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = kxPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    if (args) postprDataOf(created)->parent = kxPtr(KxTagVal(static_cast<KxTagItem*>(args), KxPOSTPRA_Parent, 0));
    return kxWord(created);
}

int64_t postprSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PostprData* d = postprDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPOSTPRA_Parent) {
            d->parent = kxPtr(item->value);
            continue;
        }
        // The image-plane values, the projection and the resolution are the subclasses' business.
        if ((item->tag >= KxPOSTPRA_PlaneX && item->tag <= KxPOSTPRA_FramePlaneHeight) ||
            item->tag == KxPOSTPRA_Projection || item->tag == KxPOSTPRA_ResolX || item->tag == KxPOSTPRA_ResolY)
            continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

template <class T> void postprPut(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

int64_t postprGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PostprData* d = postprDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxPOSTPRA_NeededChannels: postprPut(item->value, postprNoChannels); continue;
        case KxPOSTPRA_XExtend:
        case KxPOSTPRA_YExtend: postprPut(item->value, int32_t(0)); continue;
        case KxPOSTPRA_XExtendRel:
        case KxPOSTPRA_YExtendRel: postprPut(item->value, 0.0); continue;
        case KxPOSTPRA_Parent: postprPut(item->value, d->parent); continue;
        case KxPOSTPRA_IsActive: postprPut(item->value, int32_t(1)); continue;
        case KxPOSTPRA_MultiThreading: postprPut(item->value, int32_t(0)); continue;
        case KxPOSTPRA_MaxThreads: postprPut(item->value, int32_t(0xffff)); continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

// Each needed channel goes to the receiver; its answers are not looked at.
int64_t postprEnumNeededChannels(void* obj, int64_t p1, KxMsgArgs args) {
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    const char* const* names = nullptr;
    KxGetAttrs(obj, KxPOSTPRA_NeededChannels, &names, KxTAG_END);
    for (int32_t i = 0; p1 && names && names[i]; i++)
        KxSendMsgA3(kxPtr(p1), method, 0, 0, const_cast<char*>(names[i]));
    return kxWord(obj);
}

// Climbs to the top of the tree, which searches down.
int64_t postprFindEffect(void* obj, KxMsgArgs args) {
    void* parent = postprDataOf(obj)->parent;
    if (parent) return KxSendMsgA3(parent, KxPOSTPRM_FINDEFFECT, 0, 0, args);
    return KxSendMsgA3(obj, KxPOSTPRM_FINDCHILDEFFECT, 0, 0, args);
}

int64_t postprDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return postprCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return postprSet(cl, obj, args);
    case KxRM_GET: return postprGet(cl, obj, args);
    case KxPOSTPRM_PROCESS:
    case KxPOSTPRM_LINK:
    case KxPOSTPRM_UPDATE:
    case KxPOSTPRM_BEGINPROCESS:
    case KxPOSTPRM_ENDPROCESS: return 1;
    case KxPOSTPRM_ENUMNEEDEDCHANNELS: return postprEnumNeededChannels(obj, p1, args);
    case KxPOSTPRM_FINDEFFECT: return postprFindEffect(obj, args);
    case KxPOSTPRM_FINDCHILDEFFECT: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPostProcessorClass(KxApp* app) {
    if (postprClass && KxClassFind(KxCLID_POSTPROCESSOR) == postprClass) return 1;
    if (!KxRegisterFrLibraryObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRLIBOBJECT), KxCLID_POSTPROCESSOR, postprDispatcher,
                                int32_t(sizeof(PostprData) + 4), KxRCA_Name, "kxpostpr", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    postprClass = cl;
    return 1;
}
