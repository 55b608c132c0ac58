// kximgeff: common class of the post processors that work pixel by pixel; adds nothing of its own.
#include "kxshadeint.h"

namespace {
KxClass* imgeffClass = nullptr;

int64_t imgeffDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterImageEffectClass(KxApp* app) {
    if (imgeffClass && KxClassFind(KxCLID_IMAGEEFFECT) == imgeffClass) return 1;
    if (!KxRegisterPostProcessorClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), KxCLID_IMAGEEFFECT, imgeffDispatcher, 0, KxRCA_Name,
                                "kximgeff", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl) return 0;
    imgeffClass = cl;
    return 1;
}
