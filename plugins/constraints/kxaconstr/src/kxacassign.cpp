// kxacassign: value-holding constraint: stored values replace the tag's values. Registered ahead of its
// behaviour: every message goes to the superclass.
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"

namespace {
struct AcAssignData {
    void* values; // value count x value size bytes, owned; null when empty
};

int64_t acassignDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterAcAssignClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACASSIGN)) return 1;
    if (!KxRegisterAConstrClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACONSTR, KxCLID_ACASSIGN, acassignDispatcher, int32_t(sizeof(AcAssignData)),
                      KxRCA_Name, "kxacassign", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacassign", __LINE__, 0, "kxacassign: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACASSIGN), int32_t(KxCLID_ACONSTR));
    return 1;
}
