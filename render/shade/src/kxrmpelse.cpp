// kxrmpelse: the else node; runs its children when its paired if node skipped its branch.
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct RmpelseData {
    int32_t flagIndex;
};
static_assert(std::is_trivially_copyable_v<RmpelseData>, "instance data is copied byte-wise");

KxClass* rmpelseClass = nullptr;
int32_t rmpelseFlagBase = 0;

inline RmpelseData* rmpelseDataOf(void* obj) {
    return static_cast<RmpelseData*>(KxInstData(rmpelseClass, obj));
}

int64_t rmpelseSetOwn(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SETCLATTR && item->tag == KxRMPELSEA_FlagBase) {
            rmpelseFlagBase = int32_t(item->value);
            continue;
        }
        if (method == KxRM_GETCLATTR && item->tag == KxRMPELSEA_FlagBase) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = rmpelseFlagBase;
            continue;
        }
        if (method == KxRM_SET && item->tag == KxRMPELSEA_FlagIndex) {
            rmpelseDataOf(obj)->flagIndex = int32_t(item->value) + rmpelseFlagBase;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpelseCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created || !args) return kxWord(created);
    if (KxTagItem* item = KxTagFind(KxRMPELSEA_FlagIndex, static_cast<KxTagItem*>(args)))
        rmpelseDataOf(created)->flagIndex = int32_t(item->value) + rmpelseFlagBase;
    return kxWord(created);
}

int64_t rmpelseEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t index = rmpelseDataOf(obj)->flagIndex;
    if (!index) return 1;
    const uint8_t* byte = kxBranchFlagByte(index - rmpelseFlagBase);
    if (!byte || !*byte) return 1;
    return KxInheritA3(cl, obj, KxRMPM_EVALUATE, p1, p2, args);
}

int64_t rmpelseDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpelseCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return rmpelseSetOwn(cl, obj, method, args);
    case KxRMPM_EVALUATE: return rmpelseEvaluate(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropElseClass(KxApp* app) {
    if (rmpelseClass && KxClassFind(KxCLID_RMPELSE) == rmpelseClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPELSE, rmpelseDispatcher,
                                int32_t(sizeof(RmpelseData)), KxRCA_Name, "kxrmpelse", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpelseClass = cl;
    rmpelseFlagBase = 0;
    return 1;
}
