// kxdtanim: base of file data types holding a sequence of frames; keeps the current frame.
#include "kx/kxdtfile.h"
#include "kx/kxfilter.h"
#include "kx/kxoops.h"

namespace {

struct AnimData {
    int32_t currentFrame;
};

KxClass* animClass = nullptr;

inline AnimData* animDataOf(KxClass* cl, void* obj) {
    return static_cast<AnimData*>(KxInstData(cl, obj));
}

int64_t animCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    animDataOf(cl, created)->currentFrame =
        int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxDTANIMA_CurrentFrame, 0));
    return reinterpret_cast<intptr_t>(created);
}

int64_t animSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    AnimData* d = animDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxDTANIMA_CurrentFrame) {
            if (method == KxRM_SET)
                d->currentFrame = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->currentFrame;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t animDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return animCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return animSetGet(cl, obj, method, args);
    case KxRM_GET: return animSetGet(cl, obj, method, args);
    case KxDTANIMM_OPEN: return 0;
    case KxDTANIMM_CLOSE: return 0;
    case KxRCM_CLASSFREE:
        if (obj == animClass) animClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterDtAnimationClass(KxApp* app) {
    if (animClass && KxClassFind(KxCLID_DTANIM) == animClass) return 1;
    if (!KxRegisterDtFileClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_DTFILE, KxCLID_DTANIM, animDispatcher, int32_t(sizeof(AnimData)), KxRCA_Name,
                                "kxdtanim", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype", KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl) return 0;
    animClass = cl;
    return 1;
}
