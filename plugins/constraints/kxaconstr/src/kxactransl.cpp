// kxactransl: pose constraint: weighted offsets kept in the assign array. Registered ahead of its behaviour:
// every message goes to the superclass.
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"

namespace {
int64_t actranslDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterAcTranslClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACTRANSL)) return 1;
    if (!KxRegisterAcAssignClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ACASSIGN, KxCLID_ACTRANSL, actranslDispatcher, 0, KxRCA_Name,
                                "kxactransl", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxactransl", __LINE__, 0, "kxactransl: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACTRANSL), int32_t(KxCLID_ACASSIGN));
    return 1;
}
