// kxaclattic (2322) and kxacsimul (2332): the lattice and simulation constraint classes, registered
// by the primitive and the level; they behave as their input-driven base until they are filled in.
#include "kx/kxaconstrids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"

namespace {
constexpr uint32_t acshellLatticeId = 2322;
constexpr uint32_t acshellSimulId = 2332;

// One mark per class, shared by every caller.
KxClass* acshellLattice = nullptr;
KxClass* acshellSimul = nullptr;

int32_t acshellRegister(KxApp* app, KxClass*& mark, uint32_t clid, const char* name, int32_t size) {
    if (mark && KxClassFind(clid) == mark) return 1;
    if (!KxRegisterAcConstrClass(app)) return 0;
    KxClass* cl = KxClassFind(clid);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_ACCONSTR), clid, nullptr, size, KxRCA_Name, name, KxRCA_Vendor,
                           "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Version, 1,
                           KxTAG_END);
    if (!cl)
        KX_FAIL("kxprim", __LINE__, 0, "%s: cannot create class %d with superclass %d", name, int32_t(clid),
                int32_t(KxCLID_ACCONSTR));
    mark = cl;
    return 1;
}
} // namespace

KX_API int32_t KxRegisterAcLatticeClass(KxApp* app) {
    return acshellRegister(app, acshellLattice, acshellLatticeId, "kxaclattic", 2);
}
KX_API int32_t KxRegisterAcSimulClass(KxApp* app) {
    return acshellRegister(app, acshellSimul, acshellSimulId, "kxacsimul", 96);
}
