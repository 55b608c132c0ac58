// kxefflay: the special-effect layer, a list layer of post image effects that can find each other by name.
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kxobjlayint.h"

namespace {

KxClass* efflayClass = nullptr;

bool efflayMember(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_POSTIMAGEEFFECTMODEL);
}

int64_t efflayDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE || KxOlayIsClassCall(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxOLAYM_INSERT: {
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (efflayMember(args))
            KxSetAttrs(args, KxPIEMA_FindEffectByNameObj, obj, KxPIEMA_FindEffectByNameMethod,
                       KxOLAYM_FINDBYNAME, KxTAG_END);
        return r;
    }
    case KxOLAYM_REMOVE:
        if (efflayMember(args)) KxSetAttrs(args, KxPIEMA_FindEffectByNameObj, nullptr, KxTAG_END);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSpecialEffectLayerClass(KxApp* app) {
    if (efflayClass && KxClassFind(KxCLID_SPECIALEFFECTLAYER) == efflayClass) return 1;
    if (!KxRegisterListLayerClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LISTLAYER), KxCLID_SPECIALEFFECTLAYER, efflayDispatcher, 0,
                                KxRCA_Name, "kxefflay", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxlayer",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxefflay", __LINE__, 0, "kxefflay: cannot create class %d with superclass %d",
                int32_t(KxCLID_SPECIALEFFECTLAYER), int32_t(KxCLID_LISTLAYER));
    efflayClass = cl;
    return 1;
}
