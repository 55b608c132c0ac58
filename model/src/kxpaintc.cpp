// kxpaintc: the 2D painting canvas (285), a drawing interface in normalised image coordinates that
// subclasses implement; it has no data and answers nothing itself.
#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"

namespace {
int64_t paintcDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegister2DPaintingClass(KxApp* app) {
    if (KxClassFind(KxCLID_2DPAINTING)) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_MODEL), KxCLID_2DPAINTING, paintcDispatcher, 0, KxRCA_Name, "kxpaintc",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxpaintc", __LINE__, 0, "kxpaintc: cannot create class %d with superclass %d",
                int32_t(KxCLID_2DPAINTING), int32_t(KxCLID_MODEL));
    return 1;
}
