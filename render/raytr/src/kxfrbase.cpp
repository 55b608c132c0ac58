// kxfrbase: the frame-render interface; an abstract class without dispatcher or instance data.
#include "kx/kxfreng.h"
#include "kx/kxoops.h"

namespace {
KxClass* frbaseClass = nullptr;
} // namespace

KX_API int32_t KxRegisterFRBaseClass(KxApp* app) {
    if (frbaseClass && KxClassFind(KxCLID_FRBASE) == frbaseClass) return 1;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_FRBASE, nullptr, 0, KxRCA_Name, "kxfrbase", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frbaseClass = cl;
    return 1;
}
