// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxd.h"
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
                                        // meta mesh item, UV-set mapping
                                        780, 1576};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];

// Meta mesh classes: the mesh tags (780500..780516) and, for the mapping, its own after them. Arrays
// sized by a count tag of the same list, and the edge and face counts, are only read (a count that
// does not match its array would make the writer run past it); nothing is created (the classes
// cannot check a caller's arrays against its counts).
struct ConvFuzzMeshRow {
    uint32_t clid, first, last;
};
constexpr ConvFuzzMeshRow convFuzzMeshRows[] = {{780, 780500, 780516}, {1576, 780500, 1576502}};

const ConvFuzzMeshRow* convFuzzMeshRow(uint32_t clid) {
    for (const ConvFuzzMeshRow& r : convFuzzMeshRows)
        if (r.clid == clid) return &r;
    return nullptr;
}
bool convFuzzCountedArray(uint32_t tag) {
    return tag == 780500 || tag == 780508 || tag == 780509 || tag == 780513 || tag == 780503 || tag == 780505;
}

// Seeds of the meta mesh classes from their own writers: a quad and a triangle sharing an edge, with
// a crease, one UV channel on the quad and the scalar tags.
std::string convFuzzMeshSeed(uint32_t clid, size_t pick) {
    static int32_t quadIdx[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    static int32_t triIdx[6] = {4, 5, 1, 1, 4, 2};
    static KxMetaMeshLayer layer{"seed.png", 9, 0, {0, 0, 0}, {1, 1, 1}};
    static KxVECTOR uv[4] = {{0.9, 0, 0}, {0.1, 0, 0}, {0.1, 1, 0}, {0.9, 1, 0}};
    static KxMetaMeshEdge edges[6] = {{0, 1, 0}, {1, 2, 1}, {2, 3, 0}, {3, 0, 0}, {1, 4, 0}, {4, 2, 0}};
    KxMetaMeshFace faces[2] = {};
    faces[0].edges = quadIdx;
    faces[0].points = quadIdx + 4;
    faces[0].count = 4;
    faces[0].layerCount = clid == 780 ? 1 : 0;
    faces[0].layers = clid == 780 ? &layer : nullptr;
    faces[0].layerValues = clid == 780 ? uv : nullptr;
    faces[0].id = 3;
    faces[1].edges = triIdx;
    faces[1].points = triIdx + 3;
    faces[1].count = 3;
    faces[1].id = 4;
    static KxVECTOR points[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, 0}};
    std::vector<KxTagItem> tags = {{780501, 0, 6},
                                   {780500, 0, reinterpret_cast<intptr_t>(points)},
                                   {780503, 0, 6},
                                   {780505, 0, 2},
                                   {780506, 0, 2},
                                   {780507, 0, 1},
                                   {780502, 0, reinterpret_cast<intptr_t>(edges)},
                                   {780504, 0, reinterpret_cast<intptr_t>(faces)},
                                   {780510, 0, 1}};
    if (clid == 1576) {
        tags.push_back({1576500, 0, 1});
        tags.push_back({1576501, 0, 4});
        tags.push_back({1576502, 0, 7});
    }
    tags.push_back({KxTAG_END, 0, 0});
    const ConvFuzzMeshRow* row = convFuzzMeshRow(clid);
    std::string bytes(1, char(pick));
    return bytes + surftagfuzz::write({clid, row->first, row->last}, tags);
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one stream per class is written there (empty for the
// classes before the meta mesh ones).

void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint8_t pick = uint8_t(i);
        std::string name = std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]);
        if (convFuzzMeshRow(convFuzzClasses[i])) {
            std::string seed = convFuzzMeshSeed(convFuzzClasses[i], i);
            kxFuzzWriteFile(name, seed.data(), seed.size());
        } else {
            kxFuzzWriteFile(name, &pick, 1);
        }
    }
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
    const ConvFuzzMeshRow* mesh = convFuzzMeshRow(clid);
    const surftagfuzz::TagRange range{clid, mesh ? mesh->first : clid * 1000 + 500,
                                      mesh ? mesh->last : clid * 1000 + 999};
    surftagfuzz::Arena arena;
    surftagfuzz::Stream st;
    st.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<KxTagItem> tags;
    if (!surftagfuzz::read(range, &st, &arena.alloc, &tags)) return 0;
    if (mesh)
        tags.erase(std::remove_if(tags.begin(), tags.end(),
                                  [](const KxTagItem& t) { return convFuzzCountedArray(t.tag); }),
                   tags.end());
    std::string once = surftagfuzz::write(range, tags);
    surftagfuzz::Stream again;
    again.bytes = once;
    std::vector<KxTagItem> tags2;
    kxFuzzCheck(surftagfuzz::read(range, &again, &arena.alloc, &tags2), "our own writing cannot be read");
    kxFuzzCheck(surftagfuzz::write(range, tags2) == once, "a second round trip changed the stream");
    if (!mesh)
        KxAltObjectCreateA(clid, &arena.alloc, tags.data()); // the object's memory belongs to the arena
    return 0;
}
