// kxkeyfrm: the key-frame class (162), an instance that holds the object it was made from.
#include "kx/kxinstids.h"
#include "kx/kxoops.h"

namespace {

KxClass* keyfrmClass = nullptr;

int64_t keyfrmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterKeyFrameClass(KxApp* app) {
    if (keyfrmClass && KxClassFind(KxCLID_KEYFRAME) == keyfrmClass) return 1;
    if (!KxRegisterInstanceClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_INSTANCE), KxCLID_KEYFRAME, keyfrmDispatcher, 0, KxRCA_Name, "kxkeyfrm",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1,
                      KxRCA_DisplayName, "Key Frame", KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxkeyfrm", __LINE__, 0, "kxkeyfrm: cannot create class %d with superclass %d",
                int32_t(KxCLID_KEYFRAME), int32_t(KxCLID_INSTANCE));
    keyfrmClass = cl;
    return 1;
}
