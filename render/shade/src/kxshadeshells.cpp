// Shells of the shading classes that scene objects name, and the line-plane hit of the shading helpers.
#include <cmath>

#include "kx/kxoops.h"
#include "kx/kxshadeshellids.h"

namespace {
int32_t shadeShellRegister(uint32_t clid, const char* name) {
    if (KxClassFind(clid)) return 1;
    return KxClassCreate(int32_t(KxCLID_ROOT), clid, nullptr, 0, KxRCA_Name, name, KxRCA_Vendor, "Quendrel",
                         KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END)
               ? 1
               : 0;
}
} // namespace

KX_API int32_t KxRegisterFrMapChannelClass(KxApp*) {
    return shadeShellRegister(KxCLID_FRMAPCHN, "kxfrmchn");
}
KX_API int32_t KxRegisterFrMapLevelClass(KxApp*) {
    return shadeShellRegister(KxCLID_FRMAPLEVEL, "kxfrmlev");
}

KX_API int32_t KxLinePlaneHitAll(KxVECTOR* hit, const KxVECTOR* p, const KxVECTOR* d, const KxVECTOR* q,
                                 const KxVECTOR* n) {
    if (!hit || !p || !d || !q || !n) return 0;
    double x = d->x * n->x + d->y * n->y + d->z * n->z;
    if (std::fabs(x) <= 1e-8) return 0;
    double t = ((q->x - p->x) * n->x + (q->y - p->y) * n->y + (q->z - p->z) * n->z) / x;
    hit->x = p->x + d->x * t;
    hit->y = p->y + d->y * t;
    hit->z = p->z + d->z * t;
    return 1;
}
