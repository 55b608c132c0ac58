// Fuzz target of the triangle, bilinear patch, quad, cubic patch, tube, NURBS mesh and rectangle surfaces' tag
// readers (see cmake/KxFuzz.cmake): the first byte picks the class, the rest is a tag stream of that class's own tags. A
// stream read in full is written again and read back to the same bytes, and a surface created from it answers
// rays. With KX_FUZZ_WRITE_SEEDS set to a folder, the tube's and the NURBS surface's seeds are written there by
// their writers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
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
    {KxCLID_SCBTUBE, KxSCBTUBEA_Points, KxSCBTUBEA_Caps},
    {KxCLID_SRATBEZIER, KxSRBEZA_Points, KxSRBEZA_MaxDisplacement},
    {KxCLID_SRECT, KxSRECTA_Corners, KxSRECTA_Corners},
};
constexpr size_t triFuzzClassCount = sizeof(triFuzzClasses) / sizeof(triFuzzClasses[0]);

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

void triFuzzWriteTubeSeed(const char* folder) {
    KxVECTOR p[4] = {{-2, 0, 5}, {-1, 2, 6}, {1, -2, 4}, {2, 0.5, 5}}, up0{0, 0, 1}, up1{0, 1, 1};
    double uo = 0.5, us = 2, disp = 0.05, r0 = 0.3, r1 = 0.6;
    char name[] = "Thickness";
    auto v = [](const void* q) { return int64_t(reinterpret_cast<intptr_t>(q)); };
    std::vector<KxTagItem> tags = {{KxSCBTUBEA_Points, 0, v(p)},
                                   {KxSCBTUBEA_Subdivision, 0, 2},
                                   {KxSCBTUBEA_StartUp, 0, v(&up0)},
                                   {KxSCBTUBEA_EndUp, 0, v(&up1)},
                                   {KxSCBTUBEA_UOffset, 0, v(&uo)},
                                   {KxSCBTUBEA_UScale, 0, v(&us)},
                                   {KxSCBTUBEA_MaxDisplacement, 0, v(&disp)},
                                   {KxSCBTUBEA_StartRadius, 0, v(&r0)},
                                   {KxSCBTUBEA_EndRadius, 0, v(&r1)},
                                   {KxSCBTUBEA_RadiusChannel, 0, v(name)},
                                   {KxSCBTUBEA_Caps, 0, 7},
                                   {KxTAG_END, 0, 0}};
    const TriFuzzClass& c = triFuzzClasses[4];
    std::string bytes(1, char(4));
    bytes += surftagfuzz::write({c.clid, c.first, c.last}, tags);
    std::string path = std::string(folder) + "/tube-all";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

// The NURBS surface's seed: a 4 x 3 rational net written row by row, with every tag of the class.
void triFuzzWriteSeeds(const char* folder) {
    static KxVECTOR4 rows[3][4];
    KxVECTOR4* rowPtrs[3];
    for (int32_t i = 0; i < 3; i++) {
        for (int32_t j = 0; j < 4; j++)
            rows[i][j] = {j - 1.5, i - 1.0, 5 + 0.2 * ((i + j) % 2), 1 + 0.25 * j};
        rowPtrs[i] = rows[i];
    }
    double uo = 0, us = 1, vo = 0, vs = 1, disp = 0;
    double cu[4] = {0, 1, 0, 1}, cv[4] = {0, 0, 1, 1};
    KxVECTOR normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    std::vector<KxTagItem> tags = {{KxSRBEZA_UCount, 0, 4},
                                   {KxSRBEZA_VCount, 0, 3},
                                   {KxSRBEZA_PointRows, 0, reinterpret_cast<intptr_t>(rowPtrs)},
                                   {KxSRBEZA_UOffset, 0, reinterpret_cast<intptr_t>(&uo)},
                                   {KxSRBEZA_VOffset, 0, reinterpret_cast<intptr_t>(&vo)},
                                   {KxSRBEZA_UScale, 0, reinterpret_cast<intptr_t>(&us)},
                                   {KxSRBEZA_VScale, 0, reinterpret_cast<intptr_t>(&vs)},
                                   {KxSRBEZA_Subdivision, 0, 3},
                                   {KxSRBEZA_BilinearUV, 0, 1},
                                   {KxSRBEZA_CornerU, 0, reinterpret_cast<intptr_t>(cu)},
                                   {KxSRBEZA_CornerV, 0, reinterpret_cast<intptr_t>(cv)},
                                   {KxSRBEZA_CornerNormals, 0, reinterpret_cast<intptr_t>(normals)},
                                   {KxSRBEZA_MaxDisplacement, 0, reinterpret_cast<intptr_t>(&disp)},
                                   {KxTAG_END, 0, 0}};
    const TriFuzzClass& c = triFuzzClasses[5];
    std::string bytes = surftagfuzz::write({c.clid, c.first, c.last}, tags);
    std::string path = std::string(folder) + "/nurbs-all";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputc(5, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    triFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!triFuzzApp) abort();
    KxAppSetErrorHandler(triFuzzApp, surftagfuzz::quiet, nullptr);
    if (!KxRegisterSurfaceTriangleClass(triFuzzApp) || !KxRegisterSurfaceBilinearClass(triFuzzApp) ||
        !KxRegisterSurfaceQuadClass(triFuzzApp) || !KxRegisterSurfaceCubicSplineClass(triFuzzApp) ||
        !KxRegisterSurfaceCubicBezierTubeClass(triFuzzApp) || !KxRegisterSurfaceRationalBezierClass(triFuzzApp) ||
        !KxRegisterSurfaceRectangleClass(triFuzzApp))
        abort();
    if (!surftagfuzz::registerStream(triFuzzStreamClass)) abort();
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) {
        triFuzzWriteTubeSeed(seeds);
        triFuzzWriteSeeds(seeds);
    }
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
    if (c.clid == KxCLID_SRATBEZIER) {
        // Points are written by the list's counts: a list whose counts no surface can hold is not written.
        int64_t n = KxTagVal(tags.data(), KxSRBEZA_UCount, 0) * KxTagVal(tags.data(), KxSRBEZA_VCount, 0);
        if (KxTagVal(tags.data(), KxSRBEZA_Points, 0) && (n < 0 || n > 127)) return 0;
    }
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
    // Deep nets that every ray box admits cost 4^depth leaves: rays only up to depth 4.
    if (c.clid == KxCLID_SRATBEZIER && (KxTagVal(tags.data(), KxSRBEZA_Subdivision, 2) & 0xff) > 4) return 0;
    triFuzzShoot(s); // the object's memory belongs to the arena
    return 0;
}
