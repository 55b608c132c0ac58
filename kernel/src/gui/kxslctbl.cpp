// kxslctbl: the selectable class; it names the selection protocol and has no behaviour of its own.
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"

namespace {
KxApp* slctblApp = nullptr;
} // namespace

KX_API int32_t KxRegisterSlctblClass(KxApp* app) {
    if (KxClassFind(KxCLID_SLCTBL)) return 1;
    slctblApp = app;
    if (!KxRegisterRootClass(app)) return 0;
    // No dispatcher and no instance data: every message reaches the root class.
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_SLCTBL, nullptr, 0, KxRCA_Name, "kxslctbl", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxcommon", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        KxErrPos("kxslctbl", __LINE__);
        Kx_Error("kxslctbl: cannot create class %d with superclass %d", int32_t(KxCLID_SLCTBL),
                 int32_t(KxCLID_ROOT));
        return 0;
    }
    return 1;
}
