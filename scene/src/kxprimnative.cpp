// kxprim native space: saving and restoring the own matrix, and re-basing the object's frame on a
// normalised space while its geometry keeps its absolute place.
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxprimint.h"

namespace {

int64_t nativeSave(KxClass* cl, void* obj) {
    auto* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    KxSetAttrs(obj, KxPRIMA_NativeSpaceMatrix, d ? d->matrix : nullptr, KxTAG_END);
    return 1;
}

int64_t nativeRestore(void* obj) {
    KxMATRIX* saved = nullptr;
    KxMATRIX m;
    KxMxIdentity(&m);
    if (KxGetAttrs(obj, KxPRIMA_NativeSpaceMatrix, &saved, KxTAG_END) == 0 && saved) m = *saved;
    KxSetAttrs(obj, KxPRIMA_Matrix, &m, KxTAG_END);
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    return 1;
}

int64_t nativeNormalize(void* obj, int64_t moveOrigin, KxMsgArgs args) {
    KxCOORDSYS dflt, own;
    KxCSIdentity(&dflt);
    KxCSIdentity(&own);
    KxGetAttrs(obj, KxPRIMA_DefaultObjectSpace, &dflt, KxPRIMA_ObjectSpace, &own, KxTAG_END);
    if (const auto* a = static_cast<const KxCOORDSYS*>(args)) {
        dflt.xaxis = a->xaxis, dflt.yaxis = a->yaxis, dflt.zaxis = a->zaxis;
        if (moveOrigin) dflt.origin = a->origin;
    } else {
        if (moveOrigin) KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &dflt.origin);
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, &dflt.xaxis);
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, &dflt.yaxis);
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, &dflt.zaxis);
    }
    KxTRANSFORM t{};
    KxMxSpaceWarp(&t.matrix, &dflt.origin, &dflt.xaxis, &dflt.yaxis, &dflt.zaxis, &own.origin, &own.xaxis,
                  &own.yaxis, &own.zaxis);
    t.flags = 0x22;
    t.pointRoutine = KxMxTransform;
    KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, &t);
    t.flags = 0;
    KxMxFInvert(&t.matrix);
    KxSendMsgA3(obj, KxRM_TRANSFORM, 0, 0, &t);
    KxSendMsgA3(obj, KxPRIMM_SETNATIVESPACE, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(obj);
}

} // namespace

int64_t KxPrimNativeMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, KxMsgArgs args,
                            bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_SETNATIVESPACE: return nativeSave(cl, obj);
    case KxPRIMM_RESTORENATIVESPACE: return nativeRestore(obj);
    case KxPRIMM_NORMALIZESPACE: return nativeNormalize(obj, p1, args);
    default: *handled = false; return 0;
    }
}
