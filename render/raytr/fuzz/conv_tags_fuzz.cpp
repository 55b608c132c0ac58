// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena.
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kxfuzz.h"
#include "surftagfuzz.h"

namespace {

constexpr uint32_t convFuzzStreamClass = 900633;

KxApp* convFuzzApp = nullptr;

// Volumes (half-space, slab, exclusive or, box, sphere, ellipsoid, cylinder, finite cylinder, cone,
// hyperboloid, 2D line, 2D rectangle) and converters (sector, rectangle, disk, polygon, cube).
constexpr uint32_t convFuzzClasses[] = {417, 444, 445, 450, 166, 411, 441, 442, 768,
                                        775, 717, 447, 449, 451, 765, 767, 2922,
                                        // two- and three-axis quadric volumes, polygon prism and cone
                                        414, 443, 769, 776, 779, 778};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];

// Seeds of the two- and three-axis quadric volumes and the polygon prism and cone, written by each class's
// own writer after the byte that picks it.
void convFuzzVolumeSeeds(const char* folder) {
    static const KxVECTOR c{1, 2, 3}, a{2, 0, 0}, b{0, 1, 0}, z{0, 0, 0.5}, slant{1, 1, 0}, top{0, 0, 1};
    static const KxVECTOR square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    static const double d1 = 0, d2 = 2;
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    struct Seed {
        uint32_t clid;
        std::vector<KxTagItem> tags;
    };
    std::vector<Seed> seeds = {
        {KxCLID_VELLIPSOID2,
         {{KxVELL2A_Center, 0, v(&c)},
          {KxVELL2A_A, 0, v(&a)},
          {KxVELL2A_B, 0, v(&slant)},
          {KxVELL2A_C, 0, v(&z)}}},
        {KxCLID_VCYLINDER2, {{KxVCYL2A_Center, 0, v(&c)}, {KxVCYL2A_A, 0, v(&a)}, {KxVCYL2A_B, 0, v(&b)}}},
        {KxCLID_VCONE2,
         {{KxVCONE2A_Center, 0, v(&c)},
          {KxVCONE2A_A, 0, v(&a)},
          {KxVCONE2A_B, 0, v(&b)},
          {KxVCONE2A_C, 0, v(&top)},
          {KxVCONE2A_D1, 0, v(&d1)},
          {KxVCONE2A_D2, 0, v(&d2)}}},
        {KxCLID_VHYPERBOL2,
         {{KxVHYP2A_Center, 0, v(&c)},
          {KxVHYP2A_A, 0, v(&a)},
          {KxVHYP2A_B, 0, v(&b)},
          {KxVHYP2A_C, 0, v(&top)},
          {KxVHYP2A_D1, 0, v(&d1)},
          {KxVHYP2A_D2, 0, v(&d2)}}},
        {KxCLID_VOLLINE, {{KxVLA_Points, 0, v(square)}, {KxVLA_Count, 0, 4}, {KxVLA_Dir, 0, v(&top)}}},
        {KxCLID_VOLPLINE,
         {{KxVPLA_Points, 0, v(square)},
          {KxVPLA_Count, 0, 4},
          {KxVPLA_Top, 0, v(&top)},
          {KxVPLA_Normal, 0, v(&top)},
          {KxVPLA_D1, 0, v(&d1)},
          {KxVPLA_D2, 0, v(&d2)}}},
    };
    for (Seed& seed : seeds) {
        size_t pick = 0;
        while (pick < convFuzzClassCount && convFuzzClasses[pick] != seed.clid)
            pick++;
        if (pick == convFuzzClassCount) continue;
        seed.tags.push_back({KxTAG_END, 0, 0});
        std::string bytes(1, char(pick));
        bytes += surftagfuzz::write({seed.clid, seed.clid * 1000 + 500, seed.clid * 1000 + 999}, seed.tags);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(seed.clid), bytes.data(),
                        bytes.size());
    }
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one empty stream per class is written there.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint8_t pick = uint8_t(i);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]), &pick, 1);
    }
    convFuzzVolumeSeeds(folder);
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
