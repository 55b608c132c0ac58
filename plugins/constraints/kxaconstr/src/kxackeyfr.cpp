// kxackeyfr: key-frame constraint: one curve per value adds weighted offsets. Registered ahead of its
// behaviour: every message goes to the superclass.
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"

namespace {
struct AcKeyfrData {
    void** curves; // value count curve references, null entries allowed
    void* origval; // kxacassign with the original values (absolute constraints), referenced
    double time;   // local time last given with NEWTIME
};

int64_t ackeyfrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterAcKeyfrClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACKEYFR)) return 1;
    if (!KxRegisterAConstrClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACONSTR, KxCLID_ACKEYFR, ackeyfrDispatcher, int32_t(sizeof(AcKeyfrData)),
                      KxRCA_Name, "kxackeyfr", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxackeyfr", __LINE__, 0, "kxackeyfr: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACKEYFR), int32_t(KxCLID_ACONSTR));
    return 1;
}
