// The 2D line volume: crossing parity in its plane, the vertex rule, orientation, copies, the
// count limited to the points made at creation, and its tag stream.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../src/vol/kxvolint.h"
#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kx/kxraytr.h"
#include "kxtest.h"
#include "surftest.h"

namespace {

class VolV2lineTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterVolume2DLineClass(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    void* line(const std::vector<KxVECTOR>& pts, int32_t orientation, KxVECTOR normal, int32_t closed) {
        normal_ = normal;
        void* v = KxObjectCreate(KxCLID_VOL2DLINE, KxV2LA_Points, pts.data(), KxV2LA_Count,
                                 int32_t(pts.size()), KxV2LA_Orientation, orientation, KxV2LA_Normal,
                                 &normal_, KxV2LA_Closed, closed, KxTAG_END);
        if (v) objects_.push_back(v);
        return v;
    }
    static int64_t in(void* v, KxVECTOR p) { return KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p); }
    KxApp* app_ = nullptr;
    KxVECTOR normal_{};
    std::vector<void*> objects_;
};

const std::vector<KxVECTOR> v2lineSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

} // namespace

TEST_F(VolV2lineTest, ClosedSquareIsAPrismAlongItsNormal) {
    struct Case {
        const char* name;
        int32_t orientation;
        KxVECTOR normal;
        KxVECTOR p;
        int64_t inside;
    } cases[] = {
        {"centre", 0, {0, 0, 1}, {0.5, 0.5, 0}, 1},
        {"centre far along z", 0, {0, 0, 1}, {0.5, 0.5, 1e6}, 1},
        {"outside in x", 0, {0, 0, 1}, {1.5, 0.5, 0}, 0},
        {"orientation 1", 1, {5, 0, 0}, {0.5, 0.5, -3}, 1},
        {"orientation 2 sees a degenerate figure", 2, {0, 0, 1}, {0.5, 0.5, 0}, 0},
        {"orientation 2 and its line", 2, {0, 0, 1}, {0.5, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* v = line(v2lineSquare, c.orientation, c.normal, 1);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(in(v, c.p), c.inside);
        int32_t plane = 0;
        KxGetAttrs(v, KxV2LA_Orientation, &plane, KxTAG_END);
        EXPECT_EQ(plane, c.orientation == 2 ? 2 : 1);
    }
}

TEST_F(VolV2lineTest, VertexRuleCountsAMonotonePassOnce) {
    // Open lines of three points; the query point lies below the middle vertex, at its s.
    struct Case {
        const char* name;
        std::vector<KxVECTOR> pts;
        int64_t inside;
    } cases[] = {
        {"monotone in s", {{-1, 2, 0}, {0, 1, 0}, {1, 2, 0}}, 1},
        {"turning back in s", {{-1, 2, 0}, {0, 1, 0}, {-1, 3, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* v = line(c.pts, 1, {0, 0, 1}, 0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(in(v, {0, 0, 0}), c.inside);
    }
}

TEST_F(VolV2lineTest, SetOfALargerCountIsLimitedToThePointsMade) {
    void* v = line(v2lineSquare, 1, {0, 0, 1}, 1);
    ASSERT_NE(v, nullptr);
    for (int64_t count : {int64_t(1000000), int64_t(5), int64_t(-3), int64_t(4)}) {
        SCOPED_TRACE(count);
        KxSetAttrs(v, KxV2LA_Count, count, KxTAG_END);
        int32_t got = -1;
        KxGetAttrs(v, KxV2LA_Count, &got, KxTAG_END);
        EXPECT_EQ(got, count < 0 ? 0 : count > 4 ? 4 : count);
        EXPECT_EQ(in(v, {0.5, 0.5, 0}), got == 4 ? 1 : 0);
    }
    KxSetAttrs(v, KxV2LA_Count, 3, KxTAG_END); // the triangle of the first three corners
    EXPECT_EQ(in(v, {0.8, 0.3, 0}), 1);
    EXPECT_EQ(in(v, {0.2, 0.8, 0}), 0);
}

TEST_F(VolV2lineTest, CopiesOwnTheirPointsAndTrimCopiesShareThem) {
    void* v = line(v2lineSquare, 1, {0, 0, 1}, 1);
    ASSERT_NE(v, nullptr);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(v, KxRM_COPY, 0, 0, nullptr));
    void* trim = reinterpret_cast<void*>(KxSendMsgA3(v, KxFROM_TRIMCOPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(trim, nullptr);
    KxVECTOR *a = nullptr, *b = nullptr, *c = nullptr;
    KxGetAttrs(v, KxV2LA_Points, &a, KxTAG_END);
    KxGetAttrs(copy, KxV2LA_Points, &b, KxTAG_END);
    KxGetAttrs(trim, KxV2LA_Points, &c, KxTAG_END);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, 10, 0, 0);
    KxSendMsgA3(trim, KxRM_TRANSFORM, 0, 0, &m); // a trim copy leaves the shared points alone
    EXPECT_EQ(in(v, {0.5, 0.5, 0}), 1);
    KxSendMsgA3(copy, KxRM_TRANSFORM, 0, 0, &m);
    EXPECT_EQ(in(copy, {10.5, 0.5, 0}), 1);
    EXPECT_EQ(in(v, {0.5, 0.5, 0}), 1);
    KxObjectDelete(trim);
    KxObjectDelete(copy);
    KxVECTOR lo{}, hi{};
    EXPECT_EQ(KxSendMsgA3(v, KxFROM_BBOX, reinterpret_cast<intptr_t>(&lo), 0, &hi), 3);
    EXPECT_EQ(hi.x, 1);
    EXPECT_EQ(hi.y, 1);
}

TEST_F(VolV2lineTest, TagsTravelWithTheirPointArray) {
    KxVECTOR normal{0, 0, 1};
    KxTagItem tags[] = {{KxV2LA_Points, 0, reinterpret_cast<intptr_t>(v2lineSquare.data())},
                        {KxV2LA_Count, 0, 4},
                        {KxV2LA_Normal, 0, reinterpret_cast<intptr_t>(&normal)},
                        {KxV2LA_Closed, 0, 1},
                        {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* stream = surfTestStream(&st);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(surfTestWriteTags(KxCLID_VOL2DLINE, stream, tags));
    st.pos = 0;
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_VOL2DLINE, stream, &st, nullptr, &back));
    void* v = KxObjectCreateA(KxCLID_VOL2DLINE, back.data());
    ASSERT_NE(v, nullptr);
    objects_.push_back(v);
    EXPECT_EQ(in(v, {0.5, 0.5, 3}), 1);
    EXPECT_EQ(in(v, {1.5, 0.5, 3}), 0);
    for (KxTagItem& t : back)
        if (t.tag == KxV2LA_Points || t.tag == KxV2LA_Normal) KxFreeMem(reinterpret_cast<void*>(t.value));
    KxObjectDelete(stream);
}

TEST_F(VolV2lineTest, RectangleIsTheParallelogramInItsPlane) {
    ASSERT_EQ(KxRegisterVolume2DRectangleClass(app_), 1);
    const double h = std::sqrt(3.0);
    struct Case {
        const char* name;
        KxVECTOR p, a, b;
        KxVECTOR q;
        int64_t inside;
    } cases[] = {
        {"axis rectangle", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {1, 1, 100}, 1},
        {"axis rectangle boundary", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {2, 3, -5}, 1},
        {"axis rectangle outside", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {2.1, 1, 0}, 0},
        {"60 degrees inside", {0, 0, 0}, {2, 0, 0}, {1, h, 0}, {2.4, 0.5 * h, 0}, 1},
        {"60 degrees, corner of the bounding rectangle",
         {0, 0, 0},
         {2, 0, 0},
         {1, h, 0},
         {0.1, 0.9 * h, 0},
         0},
        {"in the yz plane", {1, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-7, 1, 1}, 1},
        {"in the yz plane outside", {1, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-7, 3, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* v =
            KxObjectCreate(KxCLID_V2DRECTANGLE, KxV2RA_P, &c.p, KxV2RA_A, &c.a, KxV2RA_B, &c.b, KxTAG_END);
        ASSERT_NE(v, nullptr);
        objects_.push_back(v);
        EXPECT_EQ(in(v, c.q), c.inside);
    }
}

namespace {
// Hands out a fixed number of blocks, then refuses; keeps every block and what was given back.
struct V2lineArena {
    KxAllocator alloc{};
    std::vector<void*> blocks, freed;
    int32_t left = 1 << 30;
    V2lineArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<V2lineArena*>(user);
            if (a->left-- <= 0) return nullptr;
            void* b = std::calloc(1, size ? size : 1);
            if (b) a->blocks.push_back(b);
            return b;
        };
        alloc.free = [](void* user, void* mem, uint64_t) {
            static_cast<V2lineArena*>(user)->freed.push_back(mem);
        };
        alloc.userData = this;
    }
    ~V2lineArena() {
        for (void* b : blocks)
            std::free(b);
    }
};
} // namespace

TEST_F(VolV2lineTest, FailedCreationReleasesThroughItsAllocator) {
    for (int32_t allowed : {1, 2}) {
        V2lineArena arena;
        arena.left = allowed; // the object, then one of its two arrays
        void* v = KxAltObjectCreate(KxCLID_VOL2DLINE, &arena.alloc, KxV2LA_Points, v2lineSquare.data(),
                                    KxV2LA_Count, 4, KxV2LA_Orientation, 1, KxTAG_END);
        EXPECT_EQ(v, nullptr);
        std::sort(arena.freed.begin(), arena.freed.end());
        std::sort(arena.blocks.begin(), arena.blocks.end());
        EXPECT_EQ(arena.freed, arena.blocks) << allowed;
    }
}

TEST_F(VolV2lineTest, StreamCountAboveThePointsReadIsLimited) {
    // Four points with a count of 100 from a stream: creation and writing stop at the points read.
    KxTagItem tags[] = {{KxV2LA_Points, 0, reinterpret_cast<intptr_t>(v2lineSquare.data())},
                        {KxV2LA_Count, 0, 100},
                        {KxV2LA_Orientation, 0, 1},
                        {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* stream = surfTestStream(&st);
    ASSERT_NE(stream, nullptr);
    st.bytes.clear();
    {
        KxTagItem honest[] = {tags[0], {KxV2LA_Count, 0, 4}, tags[2], {KxTAG_END, 0, 0}};
        ASSERT_TRUE(surfTestWriteTags(KxCLID_VOL2DLINE, stream, honest));
    }
    const uint32_t countTag = KxV2LA_Count;
    size_t at = st.bytes.find(std::string(reinterpret_cast<const char*>(&countTag), 4));
    ASSERT_NE(at, std::string::npos);
    const int32_t hundred = 100;
    std::memcpy(&st.bytes[at + 4], &hundred, 4);
    V2lineArena arena;
    st.pos = 0;
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_VOL2DLINE, stream, &st, &arena.alloc, &back));
    EXPECT_EQ(KxTagVal(back.data(), KxV2LA_Count, 0), 100);
    void* v = KxAltObjectCreateA(KxCLID_VOL2DLINE, &arena.alloc, back.data());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(in(v, {0.5, 0.5, 0}), 1);
    int32_t count = 0;
    KxGetAttrs(v, KxV2LA_Count, &count, KxTAG_END);
    EXPECT_EQ(count, 4);
    SurfTestStreamState out;
    void* again = surfTestStream(&out);
    ASSERT_TRUE(surfTestWriteTags(KxCLID_VOL2DLINE, again, back.data()));
    const uint32_t pointsTag = KxV2LA_Points;
    int32_t written = -1;
    ASSERT_EQ(out.bytes.compare(0, 4, reinterpret_cast<const char*>(&pointsTag), 4), 0);
    std::memcpy(&written, &out.bytes[4], 4);
    EXPECT_EQ(written, 4);
    KxObjectDelete(again);
    KxObjectDelete(stream);
    (void)tags;
}
