// Fuzz target of the quadric, plane and backdrop surfaces' tag readers (see cmake/KxFuzz.cmake): the first
// byte picks the class, the rest is a tag stream of that class's own tags. A stream read in full is written
// again and read back to the same bytes, and a surface created from it answers rays of every kind.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxfuzz.h"
#include "surftagfuzz.h"

namespace {

constexpr uint32_t qdrFuzzStreamClass = 900632;

KxApp* qdrFuzzApp = nullptr;

struct QdrFuzzClass {
    uint32_t clid;
    uint32_t first, last; // the class's own tags
    int32_t (*registration)(KxApp*);
};
constexpr QdrFuzzClass qdrFuzzClasses[] = {
    {KxCLID_SBALL, KxSBALLA_Center, KxSBALLA_Concave, KxRegisterSurfaceBallClass},
    {KxCLID_SELLIPSOID, KxSELLA_R, KxSELLA_A, KxRegisterSurfaceEllipsoidClass},
    {KxCLID_SELLIPSOID2, KxSELL2A_Center, KxSELL2A_C, KxRegisterSurfaceEllipsoid2Class},
    {KxCLID_SPLANE, KxSPLANEA_Center, KxSPLANEA_Onesided, KxRegisterSurfacePlaneClass},
    {KxCLID_SHYPERBOL, KxSHYPA_Center, KxSHYPA_R, KxRegisterSurfaceHyperbolClass},
    {KxCLID_SHYPERBOL2, KxSHYP2A_Center, KxSHYP2A_C, KxRegisterSurfaceHyperbol2Class},
    {KxCLID_SCYLINDER, KxSCYLA_R, KxSCYLA_Concave, KxRegisterSurfaceCylinderClass},
    {KxCLID_SCYLINDER2, KxSCYL2A_Center, KxSCYL2A_B, KxRegisterSurfaceCylinder2Class},
    {KxCLID_SCONE, KxSCONEA_R, KxSCONEA_A, KxRegisterSurfaceConeClass},
    {KxCLID_SCONE2, KxSCONE2A_Center, KxSCONE2A_C, KxRegisterSurfaceCone2Class},
    {KxCLID_SBACKDROP, KxSBACKDROPA_Distance, KxSBACKDROPA_Distance, KxRegisterSurfaceBackdropClass},
};
constexpr size_t qdrFuzzClassCount = sizeof qdrFuzzClasses / sizeof qdrFuzzClasses[0];

// Rays of every kind through the surface: an answer is 0 or a hit nearer than the best distance.
void qdrFuzzShoot(void* s, uint32_t clid) {
    std::vector<char> hits[2];
    int32_t size = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &size, KxTAG_END);
    hits[0].assign(size_t(size), 0);
    hits[1].assign(size_t(size), 0);
    int32_t viewSize = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, &viewSize, KxTAG_END);
    KxRay ray{};
    ray.best = reinterpret_cast<KxRayHit*>(hits[0].data());
    ray.scratch = reinterpret_cast<KxRayHit*>(hits[1].data());
    ray.accept = surftagfuzz::accept;
    KxVECTOR light{0.5, 0.25, -3};
    int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&light), 0, 0};
    const uint32_t inits[] = {KxSURFM_INITPOSDATA, KxSURFM_INITAXDATA, KxSURFM_INITSHADOWDATA};
    const uint32_t sizes[] = {KxSURFA_PosDataSize, KxSURFA_AxDataSize, KxSURFA_ShadowDataSize};
    std::vector<double> blocks[3];
    for (int32_t i = 0; i < 3; i++) {
        int32_t own = 0;
        KxGetClassAttrs(clid, sizes[i], &own, KxTAG_END);
        kxFuzzCheck(own > 0 && own <= viewSize, "a view data block larger than the running maximum");
        blocks[i].assign(size_t(viewSize) / 8 + 1, 0.0);
        KxSendMsgA3(s, inits[i], 0, reinterpret_cast<intptr_t>(blocks[i].data()), tags);
    }
    const KxVECTOR dirs[] = {{0, 0, 1}, {0.6, 0, 0.8}, {0, -0.8, 0.6}};
    for (uint32_t m = KxSURFM_RAYHIT; m <= KxSURFM_LIGHTHITOPTM; m++) {
        if (clid == KxCLID_SBACKDROP && m == KxSURFM_RAYHITOPTM) continue; // never in a screen grid
        const double* block = m == KxSURFM_AXHITOPT                                   ? blocks[1].data()
                              : m == KxSURFM_LIGHTHITOPT || m == KxSURFM_LIGHTHITOPTM ? blocks[2].data()
                                                                                      : blocks[0].data();
        for (const KxVECTOR& d : dirs) {
            bool fromLight = m == KxSURFM_LIGHTHITOPT || m == KxSURFM_LIGHTHITOPTM;
            ray.origin = fromLight ? light : KxVECTOR{0, 0, 0};
            ray.dir = m == KxSURFM_AXHITOPT ? KxVECTOR{0, 0, 1} : d;
            ray.best->dist = 1e30;
            if (KxSendMsgA3(s, m, reinterpret_cast<intptr_t>(block), 0, &ray))
                kxFuzzCheck(!(ray.scratch->dist >= 1e30), "a hit beyond the best distance");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qdrFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!qdrFuzzApp) abort();
    KxAppSetErrorHandler(qdrFuzzApp, surftagfuzz::quiet, nullptr);
    for (const QdrFuzzClass& c : qdrFuzzClasses)
        if (!c.registration(qdrFuzzApp)) abort();
    if (!surftagfuzz::registerStream(qdrFuzzStreamClass)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qdrFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    const QdrFuzzClass& c = qdrFuzzClasses[data[0] % qdrFuzzClassCount];
    const surftagfuzz::TagRange range{c.clid, c.first, c.last};
    surftagfuzz::Arena arena;
    surftagfuzz::Stream st;
    st.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<KxTagItem> tags;
    if (!surftagfuzz::read(range, &st, &arena.alloc, &tags)) return 0;
    std::string once = surftagfuzz::write(range, tags);
    surftagfuzz::Stream again;
    again.bytes = once;
    std::vector<KxTagItem> tags2;
    kxFuzzCheck(surftagfuzz::read(range, &again, &arena.alloc, &tags2), "our own writing cannot be read");
    kxFuzzCheck(surftagfuzz::write(range, tags2) == once, "a second round trip changed the stream");
    void* s = KxAltObjectCreateA(c.clid, &arena.alloc, tags.data());
    if (!s) return 0;
    qdrFuzzShoot(s, c.clid); // the object's memory belongs to the arena
    return 0;
}
