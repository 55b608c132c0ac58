// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena.
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxmath.h"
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
                                        // render instances: converter and instance surface
                                        2638, 2635};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];

// Streams of the instance classes as their own writers give them: link id and placement matrix.
void convFuzzWriteInstanceSeeds(const char* folder) {
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, 1, 2, 3);
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint32_t clid = convFuzzClasses[i];
        if (clid != 2638 && clid != 2635) continue;
        const surftagfuzz::TagRange range{clid, clid * 1000 + 500, clid * 1000 + 999};
        std::vector<KxTagItem> tags = {{clid * 1000 + 500, 0, 7},
                                       {clid * 1000 + 501, 0, reinterpret_cast<intptr_t>(&m)},
                                       {KxTAG_END, 0, 0}};
        std::string bytes(1, char(i));
        bytes += surftagfuzz::write(range, tags);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(clid) + "-written",
                        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one empty stream per class is written there.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint8_t pick = uint8_t(i);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]), &pick, 1);
    }
    convFuzzWriteInstanceSeeds(folder);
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
