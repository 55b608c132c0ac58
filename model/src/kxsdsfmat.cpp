// kxsdsfacemat: a named stand-in for one material assigned to faces of a subdivision surface.
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"

namespace {
struct SdsFaceMatData {
    int32_t unused;
};

inline int64_t sdsfmatPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

int64_t sdsfmatCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    // The tags were applied by the superclasses' creation; none is the class's own.
    auto* cursor = static_cast<KxTagItem*>(args);
    while (cursor && KxTagNext(&cursor)) {
    }
    return sdsfmatPtr(created);
}

// Each tag goes on alone; the last one a superclass accepted is the result.
int64_t sdsfmatEachTag(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) result = sdsfmatPtr(item);
    return result;
}

int64_t sdsfmatDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return sdsfmatCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET:
        if (obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj))
            return sdsfmatEachTag(cl, obj, method, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterSDSFaceMaterialClass(KxApp* app) {
    if (KxClassFind(KxCLID_SDSFACEMATERIAL)) return 1;
    if (!KxRegisterTTagClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_TTAG), KxCLID_SDSFACEMATERIAL, sdsfmatDispatcher,
                                int32_t(sizeof(SdsFaceMatData)), KxRCA_Name, "kxsdsfacemat", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxsdsfacemat", __LINE__, 0, "kxsdsfacemat: cannot create class %d with superclass %d",
                int32_t(KxCLID_SDSFACEMATERIAL), int32_t(KxCLID_TTAG));
    return 1;
}
