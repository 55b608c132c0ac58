// Fuzz target of the volumes' and shape converters' tag readers (see cmake/KxFuzz.cmake): the first byte
// picks the class, the rest is a tag stream of that class's own attribute range. A stream read in full is
// written again and read back to the same bytes, and an object is made from it in an arena.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxd.h"
#include "kx/kxfrpartids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsurfids.h"
#include "kx/kxrtshellids.h"
#include "kxfuzz.h"
#include "surftagfuzz.h"

namespace {

constexpr uint32_t convFuzzStreamClass = 900633;

KxApp* convFuzzApp = nullptr;

// Volumes (half-space, slab, exclusive or, box, sphere, ellipsoid, cylinder, finite cylinder, cone,
// hyperboloid, 2D line, 2D rectangle) and converters (sector, rectangle, disk, polygon, cube).
constexpr uint32_t convFuzzClasses[] = {417, 444, 445, 450, 166, 411, 441, 442, 768, 775, 717, 447, 449, 451,
                                        765, 767, 2922,
                                        // two- and three-axis quadric volumes, polygon prism and cone
                                        414, 443, 769, 776, 779, 778,
                                        // curve profiles, pyramid volume, trim curve and polymid converters
                                        119, 718, 1528, 797, 1529,
                                        // sphere, cylinder, cone and hyperboloid converters
                                        716, 766, 772, 777,
                                        // extruded polygon, rounded cube, Jordan 3D converter and volume
                                        499, 2699, 469, 470,
                                        // quad and rectangle sets
                                        1598, 2376,
                                        // geometry items: balls, segments, ellipsoids, triangles, NURBS mesh
                                        1587, 1588, 1589, 2355, 748,
                                        // render instances: converter and instance surface
                                        2638, 2635,
                                        // NURBS curve item
                                        1578,
                                        // particle renderers: base, point, line, oriented, image grid, curve
                                        702, 701, 743, 749, 736, 751,
                                        // meta mesh item, UV-set mapping
                                        780, 1576};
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

// ---- curve profiles, pyramid volume, trim curve and polymid converters: seeds and a renderer ----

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
    if (method == KxFRM_POINTARRAY) return p1 > 0 ? reinterpret_cast<intptr_t>(args) : 0;
    if (method == KxFRM_CREATECOMPOUND) {
        KxClass* target = KxClassFind(uint32_t(p1));
        if (!target || convFuzzDepth > 8) return 0;
        ++convFuzzDepth;
        int64_t r =
            target->hdr.dispatcher(target, target, KxRM_CREATE, reinterpret_cast<intptr_t>(obj), p2, args);
        --convFuzzDepth;
        return r;
    }
    if (method >= KxCLID_FRBASE * 1000 && method < KxCLID_FRBASE * 1000 + 1000) return 1;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Converters and geometry items send to the renderer they are given (so does the trim curve, a class of its
// own); rendering objects such as volumes, surfaces and particle renderers are made as objects.
bool convFuzzIsConverter(uint32_t clid) {
    if (KxClassIdIsOfKind(clid, KxCLID_FRPARTICLE)) return false;
    KxClass* cl = KxClassFind(clid);
    uint32_t super = cl && cl->super ? cl->super->hdr.clid : 0;
    return super == KxCLID_FRBASEOBJECT || super == KxCLID_FRSURFACE ||
           !KxClassIdIsOfKind(clid, KxCLID_FROBJECT);
}

const KxVECTOR4 convFuzzCurve[] = {{0.2, 0.2, 0, 1}, {0.2, 0.8, 0, 1.5}, {0.5, 0.9, 0, 1}, {0.8, 0.8, 0, 1},
                                   {0.8, 0.2, 0, 1}, {0.6, 0.1, 0, 1},   {0.2, 0.2, 0, 1}};
const KxVECTOR convFuzzPlain[] = {{0.2, 0.2, 0}, {0.2, 0.8, 0}, {0.8, 0.8, 0}, {0.8, 0.2, 0},
                                  {0.6, 0.1, 0}, {0.4, 0.1, 0}, {0.2, 0.2, 0}};
const double convFuzzKnots[] = {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1};
const KxVECTOR convFuzzBase[] = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
const KxVECTOR convFuzzTop{0, 0, 1};

// A creation tag list of each of these classes, as its senders give it.
std::vector<KxTagItem> convFuzzSeedTags(uint32_t clid) {
    auto v = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    switch (clid) {
    case 119:
        return {{119500, 0, v(convFuzzCurve)},
                {119501, 0, 7},
                {119502, 0, 3},
                {119503, 0, 4},
                {119504, 0, 1},
                {119505, 0, 1},
                {400500, 0, 1},
                {KxTAG_END, 0, 0}};
    case 718:
        return {{718500, 0, v(convFuzzPlain)},
                {718501, 0, 7},
                {718502, 0, 3},
                {718503, 0, 0},
                {718504, 0, 1},
                {KxTAG_END, 0, 0}};
    case 1528:
        return {
            {1528500, 0, v(convFuzzBase)}, {1528501, 0, 4}, {1528502, 0, v(&convFuzzTop)}, {KxTAG_END, 0, 0}};
    case 797:
        return {{797500, 0, v(convFuzzCurve)},
                {797501, 0, 4},
                {797502, 0, 7},
                {797503, 0, v(convFuzzKnots)},
                {797504, 0, 0},
                {797505, 0, 2},
                {797506, 0, 1},
                {797507, 0, 1},
                {797508, 0, 0},
                {KxTAG_END, 0, 0}};
    case 1529:
        return {{1529500, 0, v(convFuzzBase)},
                {1529501, 0, 4},
                {1529502, 0, v(&convFuzzTop)},
                {1529503, 0, 0},
                {1529504, 0, 0},
                {1529505, 0, 1},
                {KxTAG_END, 0, 0}};
    default: return {};
    }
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

// With KX_FUZZ_WRITE_SEEDS set to a folder, one stream per class is written there: the tags of the
// classes above through their own writers, an empty stream for the others.
void convFuzzWriteSeeds(const char* folder) {
    for (size_t i = 0; i < convFuzzClassCount; i++) {
        const uint32_t clid = convFuzzClasses[i];
        std::string bytes(1, char(uint8_t(i)));
        const std::string name = std::string(folder) + "/class-" + std::to_string(clid);
        std::vector<KxTagItem> tags = convFuzzSeedTags(clid);
        if (!tags.empty()) bytes += surftagfuzz::write({clid, clid * 1000 + 500, clid * 1000 + 999}, tags);
        if (clid == KxCLID_CSPHERE || clid == KxCLID_CCYLINDER || clid == KxCLID_CCONE ||
            clid == KxCLID_CHYPERBOL) {
            bytes += convFuzzQuadricSeed(clid);
            // The same under a transform: a first byte with the top bit that picks the same class.
            std::string moved = bytes;
            moved[0] = char(uint8_t(i + convFuzzClassCount * (128 / convFuzzClassCount + 1)));
            kxFuzzWriteFile(name + "-moved", moved.data(), moved.size());
        }
        kxFuzzWriteFile(name, bytes.data(), bytes.size());
    }
    convFuzzVolumeSeeds(folder);
    convFuzzWriteItemSeeds(folder);
    convFuzzWriteInstanceSeeds(folder);
    convFuzzWriteValueSeeds(folder);
    convFuzzWriteParticleSeeds(folder);
    for (size_t i = 0; i < convFuzzClassCount; i++)
        if (convFuzzMeshRow(convFuzzClasses[i])) {
            std::string seed = convFuzzMeshSeed(convFuzzClasses[i], i);
            kxFuzzWriteFile(std::string(folder) + "/class-" + std::to_string(convFuzzClasses[i]), seed.data(),
                            seed.size());
        }
    for (ConvFuzzSeed& seed : convFuzzSeeds()) {
        size_t pick = 0;
        while (convFuzzClasses[pick] != seed.clid)
            pick++;
        const surftagfuzz::TagRange range{seed.clid, seed.clid * 1000 + 500, seed.clid * 1000 + 999};
        std::string bytes(1, char(pick));
        bytes += surftagfuzz::write(range, seed.tags);
        kxFuzzWriteFile(std::string(folder) + "/" + seed.name, bytes.data(), bytes.size());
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
    convFuzzTransform = data[0] >= 128;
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
    if (mesh) return 0; // the mesh classes cannot check a caller's arrays against its counts
    if (convFuzzIsConverter(clid))
        KxSendClassMsgA3(clid, KxRM_CREATE, reinterpret_cast<intptr_t>(convFuzzRenderer),
                         reinterpret_cast<intptr_t>(&arena.alloc), tags.data());
    else
        KxAltObjectCreateA(clid, &arena.alloc, tags.data()); // the object's memory belongs to the arena
    return 0;
}
