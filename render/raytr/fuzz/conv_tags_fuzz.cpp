// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena (converters and
// geometry items send theirs to a renderer that takes every message).
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsurfids.h"
#include "kxfuzz.h"
#include "surftagfuzz.h"

namespace {

constexpr uint32_t convFuzzStreamClass = 900633;

KxApp* convFuzzApp = nullptr;

// Volumes (half-space, slab, exclusive or, box, sphere, ellipsoid, cylinder, finite cylinder, cone,
// hyperboloid, 2D line, 2D rectangle) and converters (sector, rectangle, disk, polygon, cube).
constexpr uint32_t convFuzzClasses[] = {
    417,
    444,
    445,
    450,
    166,
    411,
    441,
    442,
    768,
    775,
    717,
    447,
    449,
    451,
    765,
    767,
    2922,
    // Geometry items: balls, segments, ellipsoids, triangles, NURBS mesh.
    1587,
    1588,
    1589,
    2355,
    748,
};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];

// With KX_FUZZ_WRITE_SEEDS set to a folder, one empty stream per class is written there.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint8_t pick = uint8_t(i);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]), &pick, 1);
    }
}

// Converters and geometry items answer creation by sending to a renderer: this one takes every message.
constexpr uint32_t convFuzzRendererClass = 900634;

int64_t convFuzzRenderer(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method < 1000) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRM_GETTRANSFORM) return 0;
    if (method == KxFRM_POINTARRAY) return p1 > 0 ? reinterpret_cast<intptr_t>(args) : 0;
    return 1;
}

bool convFuzzIsConverter(uint32_t clid) {
    KxClass* cl = KxClassFind(clid);
    uint32_t super = cl && cl->super ? cl->super->hdr.clid : 0;
    return super == KxCLID_FRBASEOBJECT || super == KxCLID_FRSURFACE;
}

// Seeds of the geometry items, written by their own writers.
void convFuzzWriteItemSeed(const char* folder, uint32_t clid, std::vector<KxTagItem> tags) {
    size_t pick = 0;
    while (pick < convFuzzClassCount && convFuzzClasses[pick] != clid)
        pick++;
    tags.push_back({KxTAG_END, 0, 0});
    const surftagfuzz::TagRange range{clid, clid * 1000 + 500, clid * 1000 + 999};
    std::string bytes(1, char(uint8_t(pick)));
    bytes += surftagfuzz::write(range, tags);
    kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(clid) + "-full", bytes.data(),
                    bytes.size());
}

void convFuzzWriteItemSeeds(const char* folder) {
    static const KxVECTOR pts[8] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3},
                                    {1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}};
    static const double radii[2] = {0.5, 0.25}, one = 1, uv[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    static const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
    auto a = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    convFuzzWriteItemSeed(
        folder, 1587, {{1587500, 0, a(pts)}, {1587501, 0, 2}, {1587502, 0, a(&one)}, {1587503, 0, a(radii)}});
    convFuzzWriteItemSeed(folder, 1588,
                          {{1588500, 0, a(pts)},
                           {1588501, 0, a(pts + 2)},
                           {1588502, 0, 2},
                           {1588503, 0, a(&one)},
                           {1588504, 0, a(&one)},
                           {1588505, 0, a(radii)},
                           {1588506, 0, a(radii)}});
    convFuzzWriteItemSeed(folder, 1589, {{1589500, 0, a(pts)}, {1589501, 0, 2}});
    // A whole sector: the converters used to send to the arena as if it were a renderer.
    convFuzzWriteItemSeed(
        folder, 449,
        {{449500, 0, a(pts)}, {449501, 0, a(pts + 3)}, {449502, 0, a(pts + 1)}, {449503, 0, a(pts + 2)}});
    convFuzzWriteItemSeed(folder, 2355,
                          {{2355500, 0, a(pts)},
                           {2355501, 0, a(pts)},
                           {2355502, 0, a(idx)},
                           {2355503, 0, a(uv)},
                           {2355504, 0, 4},
                           {2355505, 0, 2},
                           {2355506, 0, 1},
                           {2355507, 0, a(&one)}});
    static KxVECTOR4 net[16];
    for (int32_t i = 0; i < 16; i++)
        net[i] = {double(i % 4), double(i / 4), (i % 4) * 0.25, 1};
    static const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    convFuzzWriteItemSeed(folder, 748,
                          {{748500, 0, a(net)},
                           {748501, 0, 4},
                           {748502, 0, 4},
                           {748503, 0, 4},
                           {748504, 0, 4},
                           {748505, 0, a(knots)},
                           {748506, 0, a(knots)},
                           {748509, 0, 1},
                           {748511, 0, 0},
                           {748512, 0, 3},
                           {748513, 0, a(&one)}});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    convFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!convFuzzApp) abort();
    KxAppSetErrorHandler(convFuzzApp, surftagfuzz::quiet, nullptr);
    if (KxConfigRenderer(convFuzzApp) != 1) abort();
    if (!surftagfuzz::registerStream(convFuzzStreamClass)) abort();
    if (!KxClassCreate(0, convFuzzRendererClass, convFuzzRenderer, 0, KxRCA_Name, "fuzz renderer", KxTAG_END))
        abort();
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) {
        convFuzzWriteSeeds(seeds);
        convFuzzWriteItemSeeds(seeds);
    }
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
    if (convFuzzIsConverter(clid)) {
        // A converter creates nothing of its own: it sends to the renderer, with the arena as object
        // allocator.
        void* renderer = KxObjectCreate(convFuzzRendererClass, KxTAG_END);
        KxSendClassMsgA3(clid, KxRM_CREATE, reinterpret_cast<intptr_t>(renderer),
                         reinterpret_cast<intptr_t>(&arena.alloc), tags.data());
        KxObjectDelete(renderer);
        return 0;
    }
    KxAltObjectCreateA(clid, &arena.alloc, tags.data()); // the object's memory belongs to the arena
    return 0;
}
