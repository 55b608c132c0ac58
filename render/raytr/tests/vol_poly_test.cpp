// Polygon prism and polygon cone volumes: inside tables, invert, NaN, rigid transforms, copies and trim
// copies with their sub-objects, SET, allocator failures, tag streams with cut and inconsistent counts,
// and volumes in a level of a real world.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "frengtest.h"
#include "kx/kxconvids.h"
#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kx/kxraytr.h"
#include "kxtest.h"
#include "surftest.h"

namespace {

const std::vector<KxVECTOR> vpSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<KxVECTOR> vpCentred = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
const std::vector<KxVECTOR> vpWall = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
const std::vector<KxVECTOR> vpEll = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

struct VpPoint {
    KxVECTOR p;
    int64_t inside;
    bool boundary = false; // left out where rounding may move it
};

// A creation list: corners, their count, optional vectors and doubles, invert.
struct VpCase {
    const char* name;
    uint32_t clid;
    std::vector<KxVECTOR> corners;
    bool hasDir;
    KxVECTOR dir; // Dir of a prism, Normal of a cone
    bool hasTop;
    KxVECTOR top;
    int bounds; // bit 0 D1, bit 1 D2 (cones)
    double d1, d2;
    int64_t invert;
    std::vector<VpPoint> points;
};

struct VpList {
    std::vector<KxVECTOR> corners;
    KxVECTOR dir, top;
    double d1, d2;
    std::vector<KxTagItem> tags;
    explicit VpList(const VpCase& c) : corners(c.corners), dir(c.dir), top(c.top), d1(c.d1), d2(c.d2) {
        auto w = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
        bool line = c.clid == KxCLID_VOLLINE;
        tags.push_back({line ? KxVLA_Points : KxVPLA_Points, 0, w(corners.data())});
        tags.push_back({line ? KxVLA_Count : KxVPLA_Count, 0, int64_t(corners.size())});
        if (c.hasDir) tags.push_back({line ? KxVLA_Dir : KxVPLA_Normal, 0, w(&dir)});
        if (c.hasTop) tags.push_back({KxVPLA_Top, 0, w(&top)});
        if (c.bounds & 1) tags.push_back({KxVPLA_D1, 0, w(&d1)});
        if (c.bounds & 2) tags.push_back({KxVPLA_D2, 0, w(&d2)});
        if (c.invert) tags.push_back({KxFROA_Invert, 0, 1});
        tags.push_back({KxTAG_END, 0, 0});
    }
};

// A prism over corners, along dir when given (else the corners' normal).
VpCase vpPrism(const char* name, const std::vector<KxVECTOR>& corners, const KxVECTOR* dir, int64_t invert,
               std::vector<VpPoint> points) {
    return {name, KxCLID_VOLLINE, corners,          dir != nullptr, dir ? *dir : KxVECTOR{}, false, {}, 0, 0,
            0,    invert,         std::move(points)};
}
// A polygon cone from top (the origin when null) with bounds (bit 0 d1, bit 1 d2).
VpCase vpCone(const char* name, const std::vector<KxVECTOR>& corners, const KxVECTOR* normal,
              const KxVECTOR* top, int bounds, double d1, double d2, int64_t invert,
              std::vector<VpPoint> points) {
    return {name,
            KxCLID_VOLPLINE,
            corners,
            normal != nullptr,
            normal ? *normal : KxVECTOR{},
            top != nullptr,
            top ? *top : KxVECTOR{},
            bounds,
            d1,
            d2,
            invert,
            std::move(points)};
}

const KxVECTOR vpZ{0, 0, 1}, vpSlant{0.6, 0, 0.8}, vpApex{0, 0, 1};

const std::vector<VpCase> vpCases = {
    vpPrism("prism along z", vpSquare, &vpZ, 0,
            {{{0.5, 0.5, 100}, 1},
             {{0.5, 0.5, -3}, 1},
             {{1.5, 0.5, 0}, 0},
             {{0.5, -0.1, 7}, 0},
             {{0.99, 0.01, 1e6}, 1}}),
    vpPrism("prism along the square's normal", vpSquare, nullptr, 0,
            {{{0.5, 0.5, 100}, 1}, {{0.5, 0.5, -3}, 1}, {{1.5, 0.5, 0}, 0}, {{0.5, -0.1, 7}, 0}}),
    vpPrism("prism inverted", vpSquare, &vpZ, 1, {{{0.5, 0.5, 100}, 0}, {{1.5, 0.5, 0}, 1}}),
    vpPrism("prism along x over a wall", vpWall, nullptr, 0,
            {{{50, 0.5, 0.5}, 1}, {{-50, 0.2, 0.8}, 1}, {{0, 1.5, 0.5}, 0}, {{3, 0.5, -0.2}, 0}}),
    vpPrism("slanted prism", vpSquare, &vpSlant, 0,
            {{{6.5, 0.5, 8}, 1}, {{0.5, 0.5, 8}, 0}, {{-5.5, 0.5, -8}, 1}, {{0.5, 0.5, 0}, 1}}),
    vpPrism("L-shaped prism", vpEll, &vpZ, 0,
            {{{1.5, 1.5, 4}, 0}, {{0.5, 1.5, -4}, 1}, {{1.5, 0.5, 0}, 1}, {{2.5, 0.5, 0}, 0}}),
    vpCone("polygon cone", vpCentred, nullptr, &vpApex, 0, 0, 0, 0,
           {{{0, 0, 0.5}, 1},
            {{0, 0, -1}, 1},
            {{0, 0, 2}, 1},
            {{0.3, 0, 0.5}, 0},
            {{0.2, 0, 0.5}, 1},
            {{0.3, 0, 1}, 0, true},
            {{0, 0, 1}, 0, true}}),
    vpCone("polygon cone with the normal given", vpCentred, &vpZ, &vpApex, 0, 0, 0, 0,
           {{{0, 0, 0.5}, 1}, {{0, 0, -1}, 1}, {{0, 0, 2}, 1}, {{0.3, 0, 0.5}, 0}, {{0.2, 0, 0.5}, 1}}),
    vpCone("polygon cone inverted", vpCentred, nullptr, &vpApex, 0, 0, 0, 1,
           {{{0, 0, 0.5}, 0}, {{0.3, 0, 1}, 1, true}, {{0.3, 0, 0.5}, 1}}),
    vpCone("polygon cone from a start", vpCentred, nullptr, &vpApex, 1, 0, 0, 0,
           {{{0, 0, 2}, 0}, {{0, 0, 0.5}, 1}, {{0, 0, -5}, 1}}),
    vpCone("polygon cone between bounds given in reverse", vpCentred, nullptr, &vpApex, 3, 0.5, 0, 0,
           {{{0, 0, 0.6}, 1}, {{0, 0, 0.4}, 0}, {{0, 0, 2}, 0}, {{0, 0, 0.5}, 1, true}}),
    vpCone("polygon cone with only an end", vpCentred, nullptr, &vpApex, 2, 0, 0.5, 0,
           {{{0, 0, -1}, 0}, {{0, 0, 2}, 1}, {{0, 0, 0.6}, 1}}),
    vpCone("polygon cone from the origin", {{1, 1, 2}, {3, 1, 2}, {3, 3, 2}, {1, 3, 2}}, nullptr, nullptr, 0,
           0, 0, 0, {{{2, 2, 2}, 1}, {{1, 1, 1}, 1}, {{-1, -1, -1}, 1}, {{0.4, 0.4, 1}, 0}, {{4, 4, 4}, 1}}),
};

// An allocator that hands out a fixed number of blocks, then refuses; it keeps every block for the test.
struct VpArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    std::vector<void*> freed;
    int32_t left = 1 << 30;
    VpArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<VpArena*>(user);
            if (a->left <= 0) return nullptr;
            a->left--;
            void* b = std::calloc(1, size ? size : 1);
            if (b) a->blocks.push_back(b);
            return b;
        };
        alloc.free = [](void* user, void* mem, uint64_t) {
            static_cast<VpArena*>(user)->freed.push_back(mem);
        };
        alloc.userData = this;
    }
    ~VpArena() {
        for (void* b : blocks)
            std::free(b);
    }
    int64_t word() { return reinterpret_cast<intptr_t>(&alloc); }
};

// A rotation by angle about a unit axis through the origin, then a translation.
KxMATRIX vpRigid(double angle, KxVECTOR axis, KxVECTOR move) {
    KxMATRIX m;
    const KxVECTOR origin{0, 0, 0};
    KxMxRotateUnit(&m, angle, &origin, &axis);
    KxMxConcatTranslate(&m, move.x, move.y, move.z);
    return m;
}

class VolPolyTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(
            app_,
            [](const char*, int32_t, const char* text, void* data) {
                static_cast<std::vector<std::string>*>(data)->push_back(text ? text : "");
            },
            &reports_);
        ASSERT_EQ(KxRegisterVolumeLineClass(app_), 1);
        ASSERT_EQ(KxRegisterVolumePLineClass(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    void* make(const VpCase& c) {
        VpList list(c);
        return keep(KxAltObjectCreateA2(c.clid, 0, 0, list.tags.data()));
    }
    void* keep(void* v) {
        if (v) objects_.push_back(v);
        return v;
    }
    void drop(void* v) {
        objects_.erase(std::remove(objects_.begin(), objects_.end(), v), objects_.end());
        KxObjectDelete(v);
    }
    static int64_t in(void* v, KxVECTOR p) { return KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p); }
    static void expectTable(void* v, const VpCase& c, const KxMATRIX* m = nullptr) {
        for (const VpPoint& p : c.points) {
            if (m && p.boundary) continue;
            KxVECTOR q = p.p;
            if (m) KxMxFTransform(&q, m);
            EXPECT_EQ(in(v, q), p.inside) << p.p.x << " " << p.p.y << " " << p.p.z;
        }
    }
    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
    std::vector<std::string> reports_;
};

} // namespace

TEST_F(VolPolyTest, InsideTestsFollowTheTable) {
    for (const VpCase& c : vpCases) {
        SCOPED_TRACE(c.name);
        void* v = make(c);
        ASSERT_NE(v, nullptr);
        expectTable(v, c);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (KxVECTOR p : {KxVECTOR{nan, 0.5, 0.5}, KxVECTOR{0.5, nan, 0.5}, KxVECTOR{0.1, 0.1, nan}})
            EXPECT_EQ(in(v, p), c.invert);
        int32_t invert = -1;
        KxGetAttrs(v, KxFROA_Invert, &invert, KxTAG_END);
        EXPECT_EQ(invert, c.invert);
        KxSetAttrs(v, KxFROA_Invert, c.invert ? 0 : 1, KxTAG_END);
        for (const VpPoint& p : c.points)
            EXPECT_EQ(in(v, p.p), 1 - p.inside);
    }
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_F(VolPolyTest, RigidTransformsMoveTheSolid) {
    const KxMATRIX turn = vpRigid(KxPI / 2, {0, 0, 1}, {3, -2, 7});
    const KxMATRIX slant = vpRigid(0.7, {0.48, 0.6, 0.64}, {-1, 4, 2});
    for (const KxMATRIX* m : {&turn, &slant}) {
        for (const VpCase& c : vpCases) {
            SCOPED_TRACE(c.name);
            void* v = make(c);
            ASSERT_NE(v, nullptr);
            ASSERT_EQ(KxSendMsgA3(v, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(m)), 1);
            expectTable(v, c, m);
        }
    }
}

TEST_F(VolPolyTest, CopiesOwnTheirPolygonAndTrimCopiesShareIt) {
    const KxMATRIX move = vpRigid(0, {0, 0, 1}, {10, 0, 0});
    for (const VpCase& c : vpCases) {
        SCOPED_TRACE(c.name);
        void* v = make(c);
        ASSERT_NE(v, nullptr);
        void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(v, KxRM_COPY, 0, 0, nullptr)));
        void* trim = reinterpret_cast<void*>(KxSendMsgA3(v, KxFROM_TRIMCOPY, 0, 0, nullptr));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(trim, nullptr);
        expectTable(copy, c);
        expectTable(trim, c);
        // Transforming a trim copy changes nothing, for it or for the volume it shares the polygon with.
        ASSERT_EQ(KxSendMsgA3(trim, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(&move)), 1);
        expectTable(trim, c);
        expectTable(v, c);
        // Deleting the trim copy leaves the shared polygon; deleting the original leaves the copy's own.
        KxObjectDelete(trim);
        expectTable(v, c);
        drop(v);
        expectTable(copy, c);
        // The copy moves on its own.
        ASSERT_EQ(KxSendMsgA3(copy, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(&move)), 1);
        expectTable(copy, c, &move);
    }
}

TEST_F(VolPolyTest, SetTakesInvertAndTheConeBoundsOnly) {
    void* cone = make(vpCases[6]);
    double d1 = 0, d2 = 0.5;
    KxSetAttrs(cone, KxVPLA_D2, &d2, KxVPLA_D1, &d1, KxTAG_END);
    EXPECT_EQ(in(cone, {0, 0, 0.6}), 1);
    EXPECT_EQ(in(cone, {0, 0, 0.4}), 0);
    EXPECT_EQ(in(cone, {0, 0, 2}), 0);
    d1 = 0.9; // start above the end: the two are exchanged
    KxSetAttrs(cone, KxVPLA_D1, &d1, KxTAG_END);
    EXPECT_EQ(in(cone, {0, 0, 0.3}), 1);
    EXPECT_EQ(in(cone, {0, 0, 0.6}), 0);
    // Corners, counts and directions are read at creation only.
    void* prism = make(vpCases[0]);
    const KxVECTOR far[] = {{5, 5, 0}, {6, 5, 0}, {6, 6, 0}};
    KxVECTOR dir{1, 0, 0};
    KxSetAttrs(prism, KxVLA_Points, far, KxVLA_Count, 1000, KxVLA_Dir, &dir, KxTAG_END);
    expectTable(prism, vpCases[0]);
    KxSetAttrs(cone, KxVPLA_Points, far, KxVPLA_Count, 1000, KxVPLA_Normal, &dir, KxVPLA_Top, &dir,
               KxTAG_END);
    EXPECT_EQ(in(cone, {0, 0, 0.3}), 1);
    EXPECT_EQ(in(cone, {0, 0, 0.6}), 0);
    int32_t invert = -1;
    KxGetAttrs(prism, KxFROA_Invert, &invert, KxTAG_END);
    EXPECT_EQ(invert, 0);
}

TEST_F(VolPolyTest, MissingCornersFailCreation) {
    KxVECTOR top{0, 0, 1};
    struct Case {
        const char* name;
        uint32_t clid;
        bool points;
        int64_t count;
    } cases[] = {
        {"prism without corners", KxCLID_VOLLINE, false, 4},
        {"prism with a count 0", KxCLID_VOLLINE, true, 0},
        {"prism with a negative count", KxCLID_VOLLINE, true, -4},
        {"cone without corners", KxCLID_VOLPLINE, false, 4},
        {"cone with a count 0", KxCLID_VOLPLINE, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VpArena arena;
        bool line = c.clid == KxCLID_VOLLINE;
        KxTagItem tags[] = {{c.points ? (line ? KxVLA_Points : KxVPLA_Points) : KxTAG_IGNORE, 0,
                             int64_t(reinterpret_cast<intptr_t>(vpSquare.data()))},
                            {line ? KxVLA_Count : KxVPLA_Count, 0, c.count},
                            {line ? KxTAG_IGNORE : KxVPLA_Top, 0, int64_t(reinterpret_cast<intptr_t>(&top))},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxAltObjectCreateA(c.clid, &arena.alloc, tags), nullptr);
        ASSERT_EQ(arena.blocks.size(), 1u);
        EXPECT_EQ(arena.freed, arena.blocks); // the half-made volume went back through its allocator
    }
}

TEST_F(VolPolyTest, RefusedMemoryFailsCreateAndCopyWithoutLeaks) {
    for (const VpCase& c : {vpCases[0], vpCases[6]}) {
        SCOPED_TRACE(c.name);
        VpList list(c);
        // The volume, then its 2D line, then that line's arrays: refuse each in turn.
        for (int32_t allowed = 0; allowed < 4; allowed++) {
            VpArena arena;
            arena.left = allowed;
            void* v = KxAltObjectCreateA(c.clid, &arena.alloc, list.tags.data());
            if (v) {
                expectTable(v, c);
                continue;
            }
            EXPECT_EQ(arena.freed.size(), arena.blocks.size()) << allowed;
        }
        VpArena arena;
        void* v = KxAltObjectCreateA(c.clid, &arena.alloc, list.tags.data());
        ASSERT_NE(v, nullptr);
        arena.left = 1; // the copy itself, not its polygon
        EXPECT_EQ(KxSendMsgA3(v, KxRM_COPY, arena.word(), 0, nullptr), 0);
        expectTable(v, c);
        arena.left = 1 << 30;
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(v, KxRM_COPY, arena.word(), 0, nullptr));
        ASSERT_NE(copy, nullptr);
        KxSendMsgA3(v, KxRM_DELETE, arena.word(), 0, nullptr);
        expectTable(copy, c);
    }
}

TEST_F(VolPolyTest, TagsTravelAndCutStreamsFail) {
    for (const VpCase& c : vpCases) {
        SCOPED_TRACE(c.name);
        VpList list(c);
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        std::vector<KxTagItem> own(list.tags.begin(), list.tags.end());
        if (c.invert) own.erase(own.end() - 2); // written by class 400, not a tag of this range
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, own.data()));
        const std::string whole = st.bytes;
        VpArena arena;
        st.pos = 0;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, &arena.alloc, &back));
        ASSERT_EQ(back.size(), own.size());
        if (c.invert) back.insert(back.end() - 1, {KxFROA_Invert, 0, 1});
        void* v = KxAltObjectCreateA(c.clid, &arena.alloc, back.data());
        ASSERT_NE(v, nullptr);
        expectTable(v, c);
        // Written again, the tags read back give the same bytes.
        SurfTestStreamState again;
        void* stream2 = surfTestStream(&again);
        if (c.invert) back.erase(back.end() - 2);
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream2, back.data()));
        EXPECT_EQ(again.bytes, whole);
        KxObjectDelete(stream2);
        for (size_t cut = 0; cut < whole.size(); cut++) {
            st.bytes = whole.substr(0, cut);
            st.pos = 0;
            std::vector<KxTagItem> part;
            if (!surfTestReadTags(c.clid, stream, &st, &arena.alloc, &part)) continue;
            EXPECT_LE(part.size(), own.size());
            KxAltObjectCreateA(c.clid, &arena.alloc, part.data()); // may lack its corners: no crash
        }
        KxObjectDelete(stream);
    }
}

TEST_F(VolPolyTest, StreamCountsAboveThePointsReadAreLimited) {
    // A stream of 4 corners whose count says 100 (or 3): creation and writing use at most the points read.
    for (uint32_t clid : {KxCLID_VOLLINE, KxCLID_VOLPLINE}) {
        for (int32_t count : {100, 3}) {
            SCOPED_TRACE(std::to_string(clid) + " count " + std::to_string(count));
            bool line = clid == KxCLID_VOLLINE;
            uint32_t pointsTag = line ? KxVLA_Points : KxVPLA_Points,
                     countTag = line ? KxVLA_Count : KxVPLA_Count;
            KxVECTOR top =
                line ? KxVECTOR{0, 0, 1} : KxVECTOR{0.5, 0.5, 1}; // Dir of the prism, apex of the cone
            SurfTestStreamState st;
            void* stream = surfTestStream(&st);
            KxTagItem honest[] = {
                {pointsTag, 0, int64_t(reinterpret_cast<intptr_t>(vpSquare.data()))},
                {countTag, 0, 4},
                {line ? KxVLA_Dir : KxVPLA_Top, 0, int64_t(reinterpret_cast<intptr_t>(&top))},
                {KxTAG_END, 0, 0}};
            ASSERT_TRUE(surfTestWriteTags(clid, stream, honest));
            // Patch the count tag's value in place: tag id and value are the last 32-bit words before
            // Dir/Top.
            size_t at = st.bytes.find(std::string(reinterpret_cast<const char*>(&countTag), 4));
            ASSERT_NE(at, std::string::npos);
            std::memcpy(&st.bytes[at + 4], &count, 4);
            VpArena arena;
            st.pos = 0;
            std::vector<KxTagItem> back;
            ASSERT_TRUE(surfTestReadTags(clid, stream, &st, &arena.alloc, &back));
            EXPECT_EQ(KxTagVal(back.data(), countTag, 0), count);
            void* v = KxAltObjectCreateA(clid, &arena.alloc, back.data());
            ASSERT_NE(v, nullptr);
            // The triangle of the first three corners leaves out the square's half above its diagonal.
            KxVECTOR nearFar = line ? KxVECTOR{0.2, 0.8, 3} : KxVECTOR{0.2, 0.8, 0};
            EXPECT_EQ(in(v, nearFar), count == 3 ? 0 : 1);
            EXPECT_EQ(in(v, line ? KxVECTOR{0.8, 0.1, 3} : KxVECTOR{0.8, 0.1, 0}), 1);
            SurfTestStreamState out;
            void* stream2 = surfTestStream(&out);
            ASSERT_TRUE(surfTestWriteTags(clid, stream2, back.data()));
            int32_t written = -1;
            size_t pts = out.bytes.find(std::string(reinterpret_cast<const char*>(&pointsTag), 4));
            ASSERT_NE(pts, std::string::npos);
            std::memcpy(&written, &out.bytes[pts + 4], 4);
            EXPECT_EQ(written, count == 3 ? 3 : 4);
            KxObjectDelete(stream2);
            KxObjectDelete(stream);
        }
    }
}

class VolPolyWorldTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
};

TEST_F(VolPolyWorldTest, WorldWithVolumesInALevelEnds) {
    ASSERT_EQ(KxConfigRenderer(app_), 1);
    void* e = engine();
    ASSERT_NE(e, nullptr);
    KxVECTOR dir{0, 0, 1}, top{0, 0, 1}, centre{0, 0, 0};
    double r = 1;
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        reports_.clear();
        ASSERT_NE(KxSendMsgA3(e, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
        ASSERT_NE(KxSendMsg2(e, KxFRM_BEGINLEVEL, KxCLID_FRLEVEL, KxFRLA_Type, type, KxTAG_END), 0);
        ASSERT_NE(KxSendMsg2(e, KxFRM_BEGINVOLUME, KxCLID_VOLLINE, KxVLA_Points, vpSquare.data(), KxVLA_Count,
                             4, KxVLA_Dir, &dir, KxTAG_END),
                  0);
        ASSERT_NE(KxSendMsgA3(e, KxFRM_ENDVOLUME, 0, 0, nullptr), 0);
        ASSERT_NE(KxSendMsg2(e, KxFRM_BEGINVOLUME, KxCLID_VOLPLINE, KxVPLA_Points, vpCentred.data(),
                             KxVPLA_Count, 4, KxVPLA_Top, &top, KxTAG_END),
                  0);
        ASSERT_NE(KxSendMsgA3(e, KxFRM_ENDVOLUME, 0, 0, nullptr), 0);
        ASSERT_NE(KxSendMsg2(e, KxFRM_BEGINVOLUME, KxCLID_VSPHERE, KxVSPHA_Center, &centre, KxVSPHA_Radius,
                             &r, KxTAG_END),
                  0);
        ASSERT_NE(KxSendMsgA3(e, KxFRM_ENDVOLUME, 0, 0, nullptr), 0);
        ASSERT_NE(KxSendMsgA3(e, KxFRM_ENDLEVEL, 0, 0, nullptr), 0);
        EXPECT_NE(KxSendMsgA3(e, KxFRM_ENDWORLD, 0, 0, nullptr), 0);
        EXPECT_TRUE(reports_.empty()) << reports_.front();
    }
}

TEST_F(VolPolyTest, CornersGivenTwiceAreNotTrusted) {
    // One real corner, then sixteen empty corner arrays that push it out of the record of arrays read, and a
    // count of 100: creation refuses the list and writing it again reads no corner array past its end.
    for (uint32_t clid : {KxCLID_VOLLINE, KxCLID_VOLPLINE, KxCLID_VOL2DLINE}) {
        SCOPED_TRACE(clid);
        uint32_t pointsTag = clid == KxCLID_VOLLINE    ? KxVLA_Points
                             : clid == KxCLID_VOLPLINE ? KxVPLA_Points
                                                       : KxV2LA_Points;
        uint32_t countTag = clid == KxCLID_VOLLINE    ? KxVLA_Count
                            : clid == KxCLID_VOLPLINE ? KxVPLA_Count
                                                      : KxV2LA_Count;
        SurfTestStreamState st;
        auto put = [&st](const void* p, size_t n) { st.bytes.append(static_cast<const char*>(p), n); };
        const int32_t one = 1, none = 0, hundred = 100;
        const double zero[3] = {0, 0, 0};
        put(&pointsTag, 4);
        put(&one, 4);
        put(zero, sizeof zero);
        for (int i = 0; i < 16; i++) {
            put(&pointsTag, 4);
            put(&none, 4);
        }
        put(&countTag, 4);
        put(&hundred, 4);
        void* stream = surfTestStream(&st);
        VpArena arena;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(clid, stream, &st, &arena.alloc, &back));
        void* v = KxAltObjectCreateA(clid, &arena.alloc, back.data());
        if (clid == KxCLID_VOL2DLINE) {
            ASSERT_NE(v, nullptr); // an empty figure
            EXPECT_EQ(in(v, {0, 0, 0}), 0);
        } else {
            EXPECT_EQ(v, nullptr);
        }
        SurfTestStreamState out;
        void* stream2 = surfTestStream(&out);
        ASSERT_TRUE(surfTestWriteTags(clid, stream2, back.data()));
        EXPECT_EQ(out.bytes.size(), 17u * 8 + 8);
        KxObjectDelete(stream2);
        KxObjectDelete(stream);
    }
}

TEST_F(VolPolyTest, VolumesCombineInLevels) {
    // The three-axis ellipsoid (2, 1, 0.5) and the prism over the unit square along z, under each operator.
    ASSERT_EQ(KxRegisterFrLevelClass(app_), 1);
    ASSERT_EQ(KxRegisterVolumeEllipsoid2Class(app_), 1);
    KxVECTOR o{0, 0, 0}, a{2, 0, 0}, b{0, 1, 0}, c{0, 0, 0.5};
    struct Point {
        KxVECTOR p;
        int64_t any, all, odd;
    } points[] = {
        {{0.5, 0.5, 0}, 1, 1, 0},
        {{1.5, 0, 0}, 1, 0, 1},
        {{0.5, 0.5, 3}, 1, 0, 1},
        {{3, 3, 3}, 0, 0, 0},
    };
    const KxMATRIX move = vpRigid(KxPI / 2, {0, 0, 1}, {5, 0, 0});
    for (int32_t type : {0, 1, 2}) {
        for (int32_t invert : {0, 1}) {
            SCOPED_TRACE(std::to_string(type) + (invert ? " inverted" : ""));
            void* lev =
                keep(KxObjectCreate(KxCLID_FRLEVEL, KxFRLA_Type, type, KxFROA_Invert, invert, KxTAG_END));
            void* e = keep(KxObjectCreate(KxCLID_VELLIPSOID2, KxVELL2A_Center, &o, KxVELL2A_A, &a, KxVELL2A_B,
                                          &b, KxVELL2A_C, &c, KxTAG_END));
            void* p = make(vpCases[0]);
            ASSERT_TRUE(lev && e && p);
            ASSERT_EQ(KxSendMsgA3(lev, KxFRHM_ADDOBJECT, 0, 0, e), 1);
            ASSERT_EQ(KxSendMsgA3(lev, KxFRHM_ADDOBJECT, 0, 0, p), 1);
            void* trim = keep(reinterpret_cast<void*>(KxSendMsgA3(lev, KxFROM_TRIMCOPY, 0, 0, nullptr)));
            ASSERT_NE(trim, nullptr);
            for (const Point& q : points) {
                int64_t want = (type == 0 ? q.any : type == 1 ? q.all : q.odd) ^ invert;
                EXPECT_EQ(in(lev, q.p), want) << q.p.x << " " << q.p.y << " " << q.p.z;
                EXPECT_EQ(in(trim, q.p), want);
            }
            ASSERT_EQ(KxSendMsgA3(lev, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(&move)), 1);
            for (const Point& q : points) {
                KxVECTOR moved = q.p;
                KxMxFTransform(&moved, &move);
                EXPECT_EQ(in(lev, moved), (type == 0 ? q.any : type == 1 ? q.all : q.odd) ^ invert);
            }
        }
    }
}
