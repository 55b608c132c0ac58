// Fuzz target of the triangle, bilinear patch, quad, cubic patch and rectangle surfaces' tag readers (see
// cmake/KxFuzz.cmake): the first byte picks the class, the rest is a tag stream of that class's own tags. A
// stream read in full is written again and read back to the same bytes, and a surface created from it answers
// rays.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxfuzz.h"
#include "surftagfuzz.h"

namespace {

constexpr uint32_t triFuzzStreamClass = 900631;

KxApp* triFuzzApp = nullptr;

struct TriFuzzClass {
    uint32_t clid;
    uint32_t first, last; // the class's own tags
};
constexpr TriFuzzClass triFuzzClasses[] = {
    {KxCLID_STRIANGLE, KxSTRIA_Vertices, KxSTRIA_GeometricNormal},
    {KxCLID_SBILINEAR, KxSBILIA_Points, KxSBILIA_V},
    {KxCLID_SQUAD, KxSQUADA_Center, KxSQUADA_Size},
    {KxCLID_SCUBICBSPLINE, KxSBS3A_Points, KxSBS3A_CornerNormals},
    {KxCLID_SRECT, KxSRECTA_Corners, KxSRECTA_Corners},
};
constexpr size_t triFuzzClassCount = sizeof triFuzzClasses / sizeof triFuzzClasses[0];

// A few rays of each kind through the surface: answers are 0 or a hit in front of the ray.
void triFuzzShoot(void* s) {
    std::vector<char> hits[2];
    int32_t size = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &size, KxTAG_END);
    hits[0].assign(size_t(size), 0);
    hits[1].assign(size_t(size), 0);
    std::vector<double> block(64, 0.0);
    KxRay ray{};
    ray.best = reinterpret_cast<KxRayHit*>(hits[0].data());
    ray.scratch = reinterpret_cast<KxRayHit*>(hits[1].data());
    ray.accept = surftagfuzz::accept;
    KxVECTOR light{0, 0, -1};
    int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&light), 0, 0};
    for (uint32_t init : {KxSURFM_INITPOSDATA, KxSURFM_INITAXDATA, KxSURFM_INITSHADOWDATA})
        KxSendMsgA3(s, init, 0, reinterpret_cast<intptr_t>(block.data()), tags);
    for (uint32_t m = KxSURFM_RAYHIT; m <= KxSURFM_LIGHTHITOPTM; m++) {
        ray.origin = m == KxSURFM_LIGHTHITOPT || m == KxSURFM_LIGHTHITOPTM ? light : KxVECTOR{0, 0, 0};
        ray.dir = {0, 0, 1};
        ray.best->dist = 1e30;
        ray.axesValid = 0;
        if (KxSendMsgA3(s, m, reinterpret_cast<intptr_t>(block.data()), 0, &ray))
            kxFuzzCheck(!(ray.scratch->dist >= 1e30), "a hit beyond the best distance");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    triFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!triFuzzApp) abort();
    KxAppSetErrorHandler(triFuzzApp, surftagfuzz::quiet, nullptr);
    if (!KxRegisterSurfaceTriangleClass(triFuzzApp) || !KxRegisterSurfaceBilinearClass(triFuzzApp) ||
        !KxRegisterSurfaceQuadClass(triFuzzApp) || !KxRegisterSurfaceCubicSplineClass(triFuzzApp) ||
        !KxRegisterSurfaceRectangleClass(triFuzzApp))
        abort();
    if (!surftagfuzz::registerStream(triFuzzStreamClass)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!triFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    const TriFuzzClass& c = triFuzzClasses[data[0] % triFuzzClassCount];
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
    if (c.clid == KxCLID_SQUAD) {
        KxVECTOR hor{1, 0, 0}, ver{0, 1, 0}, dir{0, 0, 1};
        KxSendMsg(s, KxSURFM_CAMERAINFO, KxSURFA_Hor, &hor, KxSURFA_Ver, &ver, KxSURFA_Dir, &dir, KxTAG_END);
    }
    triFuzzShoot(s); // the object's memory belongs to the arena
    return 0;
}
