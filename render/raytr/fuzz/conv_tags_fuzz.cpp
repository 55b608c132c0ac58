// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena.
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshadeids.h"
#include "kxfuzz.h"
#include "surftagfuzz.h"

namespace {

constexpr uint32_t convFuzzStreamClass = 900633;

KxApp* convFuzzApp = nullptr;

// Volumes (half-space, slab, exclusive or, box, sphere, ellipsoid, cylinder, finite cylinder, cone,
// hyperboloid, 2D line, 2D rectangle) and converters (sector, rectangle, disk, polygon, cube).
constexpr uint32_t convFuzzClasses[] = {417, 444, 445, 450, 166, 411, 441, 442, 768, 775, 717, 447, 449, 451,
                                        765, 767, 2922,
                                        // extruded polygon, rounded cube, Jordan 3D converter and volume
                                        499, 2699, 469, 470};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];

// Seeds with tags, written by their classes' own writers: the class and its tag list.
const KxVECTOR convFuzzSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const KxVECTOR convFuzzUp{0, 0, 1}, convFuzzX{1, 0, 0}, convFuzzY{0, 1, 0};
const double convFuzzRadius = 0.1;
struct ConvFuzzSeed {
    const char* name;
    uint32_t clid;
    std::vector<KxTagItem> tags;
};
std::vector<ConvFuzzSeed> convFuzzSeeds() {
    auto a = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    return {
        {"extruded-square",
         499,
         {{499501, 0, 4},
          {499500, 0, a(convFuzzSquare)},
          {499502, 0, a(&convFuzzUp)},
          {499503, 0, 0},
          {499504, 0, 1},
          {499505, 0, 1},
          {499506, 0, 1},
          {KxTAG_END, 0, 0}}},
        {"rounded-cube",
         2699,
         {{2699500, 0, a(&convFuzzSquare[0])},
          {2699501, 0, a(&convFuzzX)},
          {2699502, 0, a(&convFuzzY)},
          {2699503, 0, a(&convFuzzUp)},
          {2699504, 0, a(&convFuzzRadius)},
          {2699507, 0, 1},
          {KxTAG_END, 0, 0}}},
        {"polygon-square",
         767,
         {{767501, 0, 4}, {767500, 0, a(convFuzzSquare)}, {767503, 0, 1}, {KxTAG_END, 0, 0}}},
        {"endless-rounded-box",
         2699,
         {{2699500, 0, a(&convFuzzSquare[0])},
          {2699501, 0, a(&convFuzzX)},
          {2699502, 0, a(&convFuzzY)},
          {2699503, 0, a(&convFuzzUp)},
          {2699507, 0, 1},
          {2699508, 0, 1},
          {KxTAG_END, 0, 0}}},
    };
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one empty stream per class is written there, and the seeds
// with tags.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint8_t pick = uint8_t(i);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]), &pick, 1);
    }
    for (ConvFuzzSeed& s : convFuzzSeeds()) {
        size_t pick = 0;
        while (convFuzzClasses[pick] != s.clid)
            pick++;
        const surftagfuzz::TagRange range{s.clid, s.clid * 1000 + 500, s.clid * 1000 + 999};
        std::string bytes(1, char(pick));
        bytes += surftagfuzz::write(range, s.tags);
        kxFuzzWriteFile(std::string(folder) + "/" + s.name, bytes.data(), bytes.size());
    }
}

// A renderer that answers every scene-building message, hands compounds on (a few deep) and keeps nothing:
// what converters send is not read.
constexpr uint32_t convFuzzRendererClass = 900634;
int convFuzzDepth = 0;
int64_t convFuzzRendererDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    switch (method) {
    case KxFRM_BEGINLEVEL:
    case KxFRM_BEGINSURFACE:
    case KxFRM_BEGINVOLUME: return 16;
    case KxFRM_ENDLEVEL:
    case KxFRM_ENDSURFACE:
    case KxFRM_ENDVOLUME:
    case KxFRM_BEGINTRANSFORM:
    case KxFRM_ENDTRANSFORM: return 1;
    case KxFRM_GETTRANSFORM: return 0;
    case KxFRM_CREATECOMPOUND: {
        KxClass* c = KxClassFind(uint32_t(p1));
        if (!c || convFuzzDepth >= 4) return c ? 1 : 0;
        ++convFuzzDepth;
        int64_t r = c->hdr.dispatcher(c, c, KxRM_CREATE, reinterpret_cast<intptr_t>(obj), 0, args);
        --convFuzzDepth;
        return r;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
void* convFuzzRenderer = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    convFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!convFuzzApp) abort();
    KxAppSetErrorHandler(convFuzzApp, surftagfuzz::quiet, nullptr);
    if (KxConfigRenderer(convFuzzApp) != 1) abort();
    if (!surftagfuzz::registerStream(convFuzzStreamClass)) abort();
    if (!KxClassCreate(KxCLID_ROOT, convFuzzRendererClass, convFuzzRendererDispatcher, 0, KxRCA_Name,
                       "fuzz renderer", KxTAG_END))
        abort();
    convFuzzRenderer = KxObjectCreate(convFuzzRendererClass, KxTAG_END);
    if (!convFuzzRenderer) abort();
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
    // Converters (render base objects that are not rendering objects) answer to the renderer; the other
    // objects' memory belongs to the arena.
    if (KxClassIdIsOfKind(clid, KxCLID_FROBJECT))
        KxAltObjectCreateA(clid, &arena.alloc, tags.data());
    else
        KxSendClassMsgA3(clid, KxRM_CREATE, reinterpret_cast<intptr_t>(convFuzzRenderer),
                         reinterpret_cast<intptr_t>(&arena.alloc), tags.data());
    return 0;
}
