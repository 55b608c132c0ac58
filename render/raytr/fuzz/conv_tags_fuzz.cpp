// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena.
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrpartids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kxfuzz.h"
#include "surftagfuzz.h"

namespace {

constexpr uint32_t convFuzzStreamClass = 900633;

KxApp* convFuzzApp = nullptr;

// Volumes (half-space, slab, exclusive or, box, sphere, ellipsoid, cylinder, finite cylinder, cone,
// hyperboloid, 2D line, 2D rectangle) and converters (sector, rectangle, disk, polygon, cube).
constexpr uint32_t convFuzzClasses[] = {417, 444, 445, 450, 166, 411, 441, 442, 768, 775, 717, 447, 449, 451,
                                        765, 767, 2922,
                                        // particle renderers: base, point, line, oriented, image grid, curve
                                        702, 701, 743, 749, 736, 751};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];

// A stream of each particle renderer written by its own writer, behind the byte that picks the class.
void convFuzzWriteParticleSeeds(const char* folder) {
    static const KxVECTOR pts[8] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2},
                                    {2, 0, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 2}};
    static const double sizes[2] = {0.5, 0.25};
    static const double knots[10] = {0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
    static double one = 1.5, low = 0.25, high = 0.75;
    static int32_t classes[] = {742, 250, 0};
    auto a = [](uint32_t tag, const void* p) { return KxTagItem{tag, 0, reinterpret_cast<intptr_t>(p)}; };
    auto v = [](uint32_t tag, int64_t value) { return KxTagItem{tag, 0, value}; };
    struct Seed {
        uint32_t clid;
        std::vector<KxTagItem> tags;
    } seeds[] = {
        {702, {a(KxFRPAA_RenderClasses, classes), v(KxTAG_END, 0)}},
        {701,
         {a(KxFP1DA_Points, pts), v(KxFP1DA_Count, 2), v(KxFP1DA_RenderUV, 1), a(KxFP1DA_ConstantSize, &one),
          a(KxFP1DA_SizeArray, sizes), v(KxTAG_END, 0)}},
        {743,
         {a(KxFP2DA_Points1, pts), a(KxFP2DA_Points2, pts + 2), v(KxFP2DA_Count, 2),
          a(KxFP2DA_Diameter1, &one), a(KxFP2DA_Diameter2, &one), a(KxFP2DA_D1Array, sizes),
          a(KxFP2DA_D2Array, sizes), v(KxTAG_END, 0)}},
        {749, {v(KxFP3DA_Count, 2), a(KxFP3DA_Points, pts), v(KxTAG_END, 0)}},
        {736, {a(KxFPIMA_Points, pts), v(KxFPIMA_Width, 2), v(KxFPIMA_Height, 4), v(KxTAG_END, 0)}},
        {751,
         {a(KxFPCUA_Points, pts), a(KxFPCUA_Knots, knots), v(KxFPCUA_Width, 2), v(KxFPCUA_Height, 2),
          v(KxFPCUA_Order, 3), v(KxFPCUA_Quality, 8), a(KxFPCUA_Diameter1, &one), a(KxFPCUA_D2Array, sizes),
          a(KxFPCUA_Min, &low), a(KxFPCUA_Max, &high), a(KxFPCUA_DiameterChannel, "Width"), v(KxTAG_END, 0)}},
    };
    for (Seed& s : seeds)
        for (size_t i = 0; i < convFuzzClassCount; i++) {
            if (convFuzzClasses[i] != s.clid) continue;
            const surftagfuzz::TagRange range{s.clid, s.clid * 1000 + 500, s.clid * 1000 + 999};
            std::string bytes(1, char(i));
            bytes += surftagfuzz::write(range, s.tags);
            kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(s.clid), bytes.data(),
                            bytes.size());
        }
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one empty stream per class is written there; the particle
// renderers' streams come from their writers.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint8_t pick = uint8_t(i);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]), &pick, 1);
    }
    convFuzzWriteParticleSeeds(folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    convFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!convFuzzApp) abort();
    KxAppSetErrorHandler(convFuzzApp, surftagfuzz::quiet, nullptr);
    if (KxConfigRenderer(convFuzzApp) != 1) abort();
    if (!surftagfuzz::registerStream(convFuzzStreamClass)) abort();
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) convFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!convFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    const uint32_t clid = convFuzzClasses[data[0] % convFuzzClassCount];
    const surftagfuzz::TagRange range{clid, clid * 1000 + 500, clid * 1000 + 999};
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
    KxAltObjectCreateA(clid, &arena.alloc, tags.data()); // the object's memory belongs to the arena
    return 0;
}
