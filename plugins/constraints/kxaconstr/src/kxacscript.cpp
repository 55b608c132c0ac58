// kxacscript: script constraint: a script computes each value. Registered ahead of its behaviour: every
// message goes to the superclass.
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"

namespace {
struct AcScriptData {
    int32_t scriptClid; // interpreter class, 0 none
    char* script;       // owned copy
    double time;        // time last given with NEWTIME
    void* interpreter;  // made on first evaluation, referenced
};

int64_t acscriptDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterAcScriptClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACSCRIPT)) return 1;
    if (!KxRegisterAConstrClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACONSTR, KxCLID_ACSCRIPT, acscriptDispatcher, int32_t(sizeof(AcScriptData)),
                      KxRCA_Name, "kxacscript", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 2, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacscript", __LINE__, 0, "kxacscript: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACSCRIPT), int32_t(KxCLID_ACONSTR));
    return 1;
}
