// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena.
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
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
constexpr uint32_t convFuzzClasses[] = {417, 444, 445, 450, 166, 411, 441, 442, 768, 775, 717, 447, 449, 451,
                                        765, 767, 2922,
                                        // sphere, cylinder, cone and hyperboloid converters
                                        716, 766, 772, 777};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];

// The renderer converters answer to: every scene message succeeds, compounds go to their class as the
// engine hands them on, and a transform (a rotation, scale and shift) is current when the first byte
// has its top bit set.
constexpr uint32_t convFuzzRendererClass = 900634;
void* convFuzzRenderer = nullptr;
int32_t convFuzzDepth = 0;
bool convFuzzTransform = false;

int64_t convFuzzRendererDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method == KxFRM_GETTRANSFORM) {
        if (!convFuzzTransform || !args) return 0;
        auto* m = static_cast<KxMATRIX*>(args);
        KxMxIdentity(m);
        KxMxConcatScale(m, 2, 0.5, 1.5);
        const KxVECTOR centre{0, 0, 0}, axis{0.6, 0, 0.8};
        KxMxConcatRotate(m, 0.7, &centre, &axis);
        KxMxConcatTranslate(m, 1, -2, 3);
        return 1;
    }
    if (method == KxFRM_CREATECOMPOUND) {
        KxClass* target = KxClassFind(uint32_t(p1));
        if (!target || convFuzzDepth > 8) return 0;
        ++convFuzzDepth;
        int64_t r =
            target->hdr.dispatcher(target, target, KxRM_CREATE, reinterpret_cast<intptr_t>(obj), 0, args);
        --convFuzzDepth;
        return r;
    }
    if (method >= KxCLID_FRBASE * 1000 && method < KxCLID_FRBASE * 1000 + 1000) return 1;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A whole tag list of a quadric converter, as its scene shape sends it: vectors, angles, flags.
std::string convFuzzQuadricSeed(uint32_t clid) {
    static const KxVECTOR o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 2}, top{0, 0, 2};
    static const double as = 0, ae = 1.5;
    const uint32_t first = clid * 1000 + 500;
    auto at = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    std::vector<KxTagItem> tags;
    if (clid == KxCLID_CSPHERE)
        tags = {{first, 0, at(&o)},      {first + 1, 0, at(&x)},  {first + 2, 0, at(&y)},
                {first + 3, 0, at(&z)},  {first + 4, 0, 1},       {first + 5, 0, 1},
                {first + 6, 0, at(&as)}, {first + 7, 0, at(&ae)}, {first + 8, 0, at(&o)},
                {first + 9, 0, at(&x)},  {first + 10, 0, at(&y)}, {first + 11, 0, at(&top)},
                {first + 12, 0, at(&x)}, {first + 13, 0, at(&y)}, {first + 14, 0, 0},
                {first + 15, 0, 0},      {first + 16, 0, 4},      {first + 17, 0, 8}};
    else
        tags = {{first, 0, at(&o)},       {first + 1, 0, at(&x)},  {first + 2, 0, at(&y)},
                {first + 3, 0, at(&z)},   {first + 4, 0, at(&as)}, {first + 5, 0, at(&ae)},
                {first + 6, 0, at(&o)},   {first + 7, 0, at(&x)},  {first + 8, 0, at(&y)},
                {first + 9, 0, at(&top)}, {first + 10, 0, at(&x)}, {first + 11, 0, at(&y)},
                {first + 12, 0, 1},       {first + 13, 0, 1},      {first + 14, 0, 0},
                {first + 15, 0, 0},       {first + 16, 0, 0},      {first + 17, 0, 8}};
    tags.push_back({KxTAG_END, 0, 0});
    return surftagfuzz::write({clid, first, clid * 1000 + 999}, tags);
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one stream per class is written there: empty, or for the
// quadric converters a whole tag list from their own writers.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint32_t clid = convFuzzClasses[i];
        std::string seed(1, char(uint8_t(i)));
        const std::string name = std::string(folder) + "/class-" + std::to_string(clid);
        if (clid == KxCLID_CSPHERE || clid == KxCLID_CCYLINDER || clid == KxCLID_CCONE ||
            clid == KxCLID_CHYPERBOL) {
            seed += convFuzzQuadricSeed(clid);
            // The same under a transform: a first byte with the top bit that picks the same class.
            std::string moved = seed;
            moved[0] = char(uint8_t(i + convFuzzClassCount * (128 / convFuzzClassCount + 1)));
            kxFuzzWriteFile(name + "-moved", moved.data(), moved.size());
        }
        kxFuzzWriteFile(name, seed.data(), seed.size());
    }
}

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
    convFuzzTransform = data[0] >= 128;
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
    KxClass* cl = KxClassFind(clid);
    if (cl && cl->super && cl->super->hdr.clid == KxCLID_FRBASEOBJECT) // a converter sends to a renderer
        KxSendClassMsgA3(clid, KxRM_CREATE, reinterpret_cast<intptr_t>(convFuzzRenderer),
                         reinterpret_cast<intptr_t>(&arena.alloc), tags.data());
    else
        KxAltObjectCreateA(clid, &arena.alloc, tags.data()); // the object's memory belongs to the arena
    return 0;
}
