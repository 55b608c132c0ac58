// kxacnative: native-values constraint: the keyframer's cache of the values beneath. Registered ahead of its
// behaviour: every message goes to the superclass.
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"

namespace {
struct AcNativeData {
    void* buffer;        // value count x array skip bytes, cleared when made
    int32_t bufferCount; // values the buffer was made for
    KxList list;         // value nodes for the list form
};

int64_t acnativeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterAcNativeClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACNATIVE)) return 1;
    if (!KxRegisterAcAssignClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACASSIGN, KxCLID_ACNATIVE, acnativeDispatcher, int32_t(sizeof(AcNativeData)),
                      KxRCA_Name, "kxacnative", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacnative", __LINE__, 0, "kxacnative: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACNATIVE), int32_t(KxCLID_ACASSIGN));
    return 1;
}
