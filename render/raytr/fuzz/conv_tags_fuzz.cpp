// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena (a converter
// sends what it makes to a renderer that answers every message).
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
constexpr uint32_t convFuzzSinkClass = 900634; // the renderer converters send their objects to

KxApp* convFuzzApp = nullptr;

// Volumes (half-space, slab, exclusive or, box, sphere, ellipsoid, cylinder, finite cylinder, cone,
// hyperboloid, 2D line, 2D rectangle), converters (sector, rectangle, disk, polygon, cube) and the NURBS
// curve item.
constexpr uint32_t convFuzzClasses[] = {417, 444, 445, 450, 166, 411, 441, 442, 768, 775, 717, 447, 449, 451,
                                        765, 767, 2922,
                                        // NURBS curve item
                                        1578};
constexpr size_t convFuzzClassCount = sizeof convFuzzClasses / sizeof convFuzzClasses[0];
// Converters create no object of their own: they send what they make to a renderer.
constexpr uint32_t convFuzzConverters[] = {449, 451, 765, 767, 2922,
                                           // NURBS curve item
                                           1578};

void* convFuzzSink = nullptr;

// Answers every renderer message: begins with a handle, no current transform.
int64_t convFuzzSinkDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    if (method < 1000) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRM_CREATECOMPOUND) {
        KxClass* target = KxClassFind(uint32_t(p1));
        return target ? target->hdr.dispatcher(target, target, KxRM_CREATE, reinterpret_cast<intptr_t>(obj),
                                               p2, args)
                      : 0;
    }
    return method == KxFRM_GETTRANSFORM ? 0 : 1;
}

bool convFuzzIsConverter(uint32_t clid) {
    for (uint32_t c : convFuzzConverters)
        if (c == clid) return true;
    return false;
}

// A whole stream of one class written by its writer, behind the byte that picks the class.
void convFuzzWriteStream(const char* folder, const char* name, uint32_t clid, std::vector<KxTagItem> tags) {
    uint8_t pick = 0;
    for (size_t i = 0; i < convFuzzClassCount; i++)
        if (convFuzzClasses[i] == clid) pick = uint8_t(i);
    const surftagfuzz::TagRange range{clid, clid * 1000 + 500, clid * 1000 + 999};
    std::string bytes(1, char(pick));
    bytes += surftagfuzz::write(range, tags);
    kxFuzzWriteFile(std::string(folder) + "/" + name, bytes.data(), bytes.size());
}

// Streams with values: a sector and a NURBS curve of two curves with every tag of the item.
void convFuzzWriteValueSeeds(const char* folder) {
    static const KxVECTOR centre{0, 0, 0}, normal{0, 0, 1}, from{1, 0, 0}, to{0, 1, 0};
    auto addr = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    convFuzzWriteStream(folder, "class-449-vectors", 449,
                        {{KxCSECA_Center, 0, addr(&centre)},
                         {KxCSECA_Normal, 0, addr(&normal)},
                         {KxCSECA_Start, 0, addr(&from)},
                         {KxCSECA_End, 0, addr(&to)},
                         {KxTAG_END, 0, 0}});
    static KxVECTOR4 points[10];
    for (int32_t i = 0; i < 10; i++)
        points[i] = {double(i % 5), double(i / 5), 0.5 * (i % 2), 1};
    static const double knots[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, r0 = 0.1, r1 = 0.2, radii[2] = {0.1, 0.3},
                        start = 0.2, end = 0.8, disp = 0.05;
    static const KxVECTOR up{0, 0, 1};
    convFuzzWriteStream(folder, "class-1578-curves", 1578,
                        {{KxCNUCA_Points, 0, addr(points)},
                         {KxCNUCA_Knots, 0, addr(knots)},
                         {KxCNUCA_Count, 0, 5},
                         {KxCNUCA_Curves, 0, 2},
                         {KxCNUCA_Order, 0, 4},
                         {KxCNUCA_Closed, 0, 0},
                         {KxCNUCA_Quality, 0, 2},
                         {KxCNUCA_StartRadius, 0, addr(&r0)},
                         {KxCNUCA_EndRadius, 0, addr(&r1)},
                         {KxCNUCA_StartRadii, 0, addr(radii)},
                         {KxCNUCA_EndRadii, 0, addr(radii)},
                         {KxCNUCA_Start, 0, addr(&start)},
                         {KxCNUCA_End, 0, addr(&end)},
                         {KxCNUCA_Name, 0, addr("bump")},
                         {KxCNUCA_Up, 0, addr(&up)},
                         {KxCNUCA_MaxDisplacement, 0, addr(&disp)},
                         {KxTAG_END, 0, 0}});
    static const double loopKnots[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    convFuzzWriteStream(folder, "class-1578-closed", 1578,
                        {{KxCNUCA_Points, 0, addr(points)},
                         {KxCNUCA_Knots, 0, addr(loopKnots)},
                         {KxCNUCA_Count, 0, 5},
                         {KxCNUCA_Order, 0, 4},
                         {KxCNUCA_Closed, 0, 1},
                         {KxTAG_END, 0, 0}});
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one empty stream per class is written there.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint8_t pick = uint8_t(i);
        kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]), &pick, 1);
    }
    convFuzzWriteValueSeeds(folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    convFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!convFuzzApp) abort();
    KxAppSetErrorHandler(convFuzzApp, surftagfuzz::quiet, nullptr);
    if (KxConfigRenderer(convFuzzApp) != 1) abort();
    if (!surftagfuzz::registerStream(convFuzzStreamClass)) abort();
    if (!KxClassCreate(KxCLID_ROOT, convFuzzSinkClass, convFuzzSinkDispatcher, 0, KxRCA_Name, "fuzz sink",
                       KxTAG_END))
        abort();
    convFuzzSink = KxObjectCreate(convFuzzSinkClass, KxTAG_END);
    if (!convFuzzSink) abort();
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
    if (convFuzzIsConverter(clid))
        KxSendClassMsgA3(clid, KxRM_CREATE, reinterpret_cast<intptr_t>(convFuzzSink),
                         reinterpret_cast<intptr_t>(&arena.alloc), tags.data());
    else
        KxAltObjectCreateA(clid, &arena.alloc, tags.data()); // the object's memory belongs to the arena
    return 0;
}
