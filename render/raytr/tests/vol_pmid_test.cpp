// The pyramid volume: one nappe in front of the top, no base; copies, trim copies, transforms, missing
// tags, refused memory and tag streams.
#include <cstring>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxshapeshellids.h"
#include "surftest.h"

namespace {

const KxVECTOR pmSquare[4] = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
const KxVECTOR pmTop{0, 0, 1};

struct PmPoint {
    KxVECTOR p;
    bool inside;
};

const PmPoint pmPoints[] = {
    {{0, 0, 0.5}, true},     {{0, 0, -1}, true},     {{0, 0, 2}, false},     {{0, 0, 1}, false},
    {{0.2, 0.2, 0.5}, true}, {{0.3, 0, 0.5}, false}, {{0.7, 0, -0.5}, true}, {{0.8, 0, -0.5}, false},
    {{0, 0.49, 0}, true},    {{0, 0.51, 0}, false},
};

class VolPmidTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCPolymidClass(app_), 1);
    }
    static bool in(void* v, const KxVECTOR& p) {
        return KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, const_cast<KxVECTOR*>(&p)) != 0;
    }
    void* square(int64_t invert = 0) {
        return keep(KxObjectCreate(KxCLID_VOLPOLYMID, KxFROA_Invert, invert, KxVPMA_Points, pmSquare,
                                   KxVPMA_Count, 4, KxVPMA_Top, &pmTop, KxTAG_END));
    }
};

} // namespace

TEST_F(VolPmidTest, OneNappeInFrontOfTheTop) {
    void* v = square();
    void* inv = square(1);
    ASSERT_NE(v, nullptr);
    for (const PmPoint& c : pmPoints) {
        EXPECT_EQ(in(v, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(in(inv, c.p), !c.inside) << "inverted " << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    int32_t invert = -1;
    ASSERT_EQ(KxGetAttrs(inv, KxFROA_Invert, &invert, KxTAG_END), 0);
    EXPECT_EQ(invert, 1);
    KxVECTOR nan{std::nan(""), 0, 0};
    EXPECT_FALSE(in(v, nan));
    // The corners given the other way round make the same pyramid.
    KxVECTOR reversed[4] = {pmSquare[3], pmSquare[2], pmSquare[1], pmSquare[0]};
    void* r = keep(KxObjectCreate(KxCLID_VOLPOLYMID, KxVPMA_Points, reversed, KxVPMA_Count, 4, KxVPMA_Top,
                                  &pmTop, KxTAG_END));
    for (const PmPoint& c : pmPoints)
        EXPECT_EQ(in(r, c.p), c.inside);
}

TEST_F(VolPmidTest, RigidTransformsMoveThePyramid) {
    KxMATRIX m;
    KxMxIdentity(&m);
    const KxVECTOR origin{0, 0, 0}, axis{1, 1, 0};
    KxMxConcatRotate(&m, 0.7, &origin, &axis);
    KxMxConcatTranslate(&m, 3, -2, 5);
    void* v = square();
    void* trim = reinterpret_cast<void*>(KxSendMsgA3(v, KxFROM_TRIMCOPY, 0, 0, nullptr));
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(KxSendMsgA3(trim, KxRM_TRANSFORM, 0, 0, &m), 1);
    for (const PmPoint& c : pmPoints)
        EXPECT_EQ(in(trim, c.p), c.inside) << "a trim copy does not move";
    KxObjectDelete(trim);
    ASSERT_EQ(KxSendMsgA3(v, KxRM_TRANSFORM, 0, 0, &m), 1);
    for (const PmPoint& c : pmPoints) {
        KxVECTOR q = c.p;
        KxMxFTransform(&q, &m);
        EXPECT_EQ(in(v, q), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

// A trim copy shares the projected polygon and frees nothing; a copy has its own.
TEST_F(VolPmidTest, CopiesOwnTheirPolygonTrimCopiesShareIt) {
    void* v = KxObjectCreate(KxCLID_VOLPOLYMID, KxVPMA_Points, pmSquare, KxVPMA_Count, 4, KxVPMA_Top, &pmTop,
                             KxTAG_END);
    ASSERT_NE(v, nullptr);
    void* trim = reinterpret_cast<void*>(KxSendMsgA3(v, KxFROM_TRIMCOPY, 0, 0, nullptr));
    KxObjectDelete(trim);
    for (const PmPoint& c : pmPoints)
        EXPECT_EQ(in(v, c.p), c.inside);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(v, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    KxObjectDelete(v);
    for (const PmPoint& c : pmPoints)
        EXPECT_EQ(in(copy, c.p), c.inside);
    KxObjectDelete(copy);
}

TEST_F(VolPmidTest, MissingTagsFailWithTheirNames) {
    struct Row {
        std::vector<KxTagItem> tags;
        const char* error;
    } rows[] = {
        {{{KxVPMA_Count, 0, 4}, {KxVPMA_Top, 0, reinterpret_cast<intptr_t>(&pmTop)}, {KxTAG_END, 0, 0}},
         "kxvpmid: tag KxVPMA_Points missing"},
        {{{KxVPMA_Points, 0, reinterpret_cast<intptr_t>(pmSquare)},
          {KxVPMA_Top, 0, reinterpret_cast<intptr_t>(&pmTop)},
          {KxTAG_END, 0, 0}},
         "kxvpmid: tag KxVPMA_Count missing"},
        {{{KxVPMA_Points, 0, reinterpret_cast<intptr_t>(pmSquare)}, {KxVPMA_Count, 0, 4}, {KxTAG_END, 0, 0}},
         "kxvpmid: tag KxVPMA_Top missing"},
        {{{KxVPMA_Points, 0, reinterpret_cast<intptr_t>(pmSquare)},
          {KxVPMA_Count, 0, 0},
          {KxVPMA_Top, 0, reinterpret_cast<intptr_t>(&pmTop)},
          {KxTAG_END, 0, 0}},
         "out of range"},
    };
    for (Row& r : rows) {
        reports_.clear();
        void* v = KxObjectCreateA(KxCLID_VOLPOLYMID, r.tags.data());
        EXPECT_EQ(v, nullptr) << r.error;
        if (v) KxObjectDelete(v);
        EXPECT_TRUE(reported(r.error)) << r.error;
    }
}

// Refused memory at every allocation of a creation answers null; a later full allowance succeeds.
TEST_F(VolPmidTest, RefusedMemoryFailsCreationCleanly) {
    bool made = false;
    for (int32_t allow = 0; allow < 16 && !made; allow++) {
        SurfTestArena arena;
        arena.refuseAfter = allow;
        void* v = KxAltObjectCreate(KxCLID_VOLPOLYMID, &arena.alloc, KxVPMA_Points, pmSquare, KxVPMA_Count, 4,
                                    KxVPMA_Top, &pmTop, KxTAG_END);
        if (!v) continue;
        made = true;
        for (const PmPoint& c : pmPoints)
            EXPECT_EQ(in(v, c.p), c.inside);
    }
    EXPECT_TRUE(made);
}

// Tags written to a stream and read back make the same pyramid; a count above the corners read is
// limited to them.
TEST_F(VolPmidTest, TagsSurviveTheStream) {
    KxTagItem tags[] = {{KxVPMA_Points, 0, reinterpret_cast<intptr_t>(pmSquare)},
                        {KxVPMA_Count, 0, 4},
                        {KxVPMA_Top, 0, reinterpret_cast<intptr_t>(&pmTop)},
                        {KxFROA_Invert, 0, 1},
                        {KxTAG_END, 0, 0}};
    KxTagItem big[] = {{KxVPMA_Count, 0, 1000000}, {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* stream = surfTestStream(&st);
    ASSERT_TRUE(surfTestWriteTags(KxCLID_VOLPOLYMID, stream, tags));
    ASSERT_TRUE(surfTestWriteTags(KxCLID_VOLPOLYMID, stream, big));
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_VOLPOLYMID, stream, &st, &arena_.alloc, &back));
    KxObjectDelete(stream);
    ASSERT_EQ(back.size(), 6u);
    void* v = KxAltObjectCreateA(KxCLID_VOLPOLYMID, &arena_.alloc, back.data());
    ASSERT_NE(v, nullptr);
    for (const PmPoint& c : pmPoints)
        EXPECT_EQ(in(v, c.p), !c.inside);

    std::string whole = st.bytes;
    for (size_t cut = 1; cut < whole.size(); cut++) {
        SurfTestArena arena;
        SurfTestStreamState part;
        part.bytes = whole.substr(0, cut);
        void* s = surfTestStream(&part);
        std::vector<KxTagItem> got;
        bool ok = surfTestReadTags(KxCLID_VOLPOLYMID, s, &part, &arena.alloc, &got);
        KxObjectDelete(s);
        if (ok) KxAltObjectCreateA(KxCLID_VOLPOLYMID, &arena.alloc, got.data());
    }
}

// A 2D line whose arrays are refused by its allocator is released through that allocator (the kernel's
// free of an allocator's block was a double free).
TEST_F(VolPmidTest, TwoDLineRefusedArraysReleaseThroughTheAllocator) {
    for (int32_t allow = 0; allow < 3; allow++) {
        SurfTestArena arena;
        arena.refuseAfter = allow;
        void* v = KxAltObjectCreate(KxCLID_VOL2DLINE, &arena.alloc, KxV2LA_Points, pmSquare, KxV2LA_Count, 4,
                                    KxV2LA_Orientation, 1, KxTAG_END);
        EXPECT_EQ(v, nullptr) << allow;
    }
}

// A copy whose memory runs out at any step answers null; the volume copied from still answers.
TEST_F(VolPmidTest, RefusedMemoryFailsCopiesCleanly) {
    SurfTestArena arena;
    void* v = KxAltObjectCreate(KxCLID_VOLPOLYMID, &arena.alloc, KxVPMA_Points, pmSquare, KxVPMA_Count, 4,
                                KxVPMA_Top, &pmTop, KxTAG_END);
    ASSERT_NE(v, nullptr);
    int32_t made = int32_t(arena.blocks.size());
    bool copied = false;
    for (int32_t extra = 0; extra < 8 && !copied; extra++) {
        arena.refuseAfter = made + extra;
        void* c = reinterpret_cast<void*>(
            KxSendMsgA3(v, KxRM_COPY, reinterpret_cast<intptr_t>(&arena.alloc), 0, nullptr));
        made = int32_t(arena.blocks.size());
        if (!c) continue;
        copied = true;
        for (const PmPoint& p : pmPoints)
            EXPECT_EQ(in(c, p.p), p.inside);
    }
    EXPECT_TRUE(copied);
    for (const PmPoint& p : pmPoints)
        EXPECT_EQ(in(v, p.p), p.inside);
}
