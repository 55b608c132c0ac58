// kximage: marks a data type as an image; pixel access without storage succeeds untouched.
#include "kx/kxdtype.h"
#include "kx/kxoops.h"

namespace {
KxClass* imageClass = nullptr;

int64_t imageDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxDTYPEM_GETPIXELRAW: return reinterpret_cast<intptr_t>(obj);
    case KxDTYPEM_SETPIXELRAW: return reinterpret_cast<intptr_t>(obj);
    case KxRCM_CLASSFREE:
        if (obj == imageClass) imageClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterImageClass(KxApp* app) {
    if (imageClass && KxClassFind(KxCLID_IMAGE) == imageClass) return 1;
    if (!KxRegisterDatatypeClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_DATATYPE, KxCLID_IMAGE, imageDispatcher, 0, KxRCA_Name, "kximage",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    imageClass = cl;
    return 1;
}
