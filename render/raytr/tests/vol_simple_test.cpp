// Simple volumes: half-space, slab, exclusive-or and box inside tests, normalisation, transforms,
// GET answers and the network form of their tags.
#include <cmath>
#include <limits>

#include "../src/vol/kxvolint.h"
#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kx/kxraytr.h"
#include "kxtest.h"
#include "surftest.h"

namespace {

class VolSimpleTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterVolumeEmptyClass(app_), 1);
        ASSERT_EQ(KxRegisterVolumeHalfspaceClass(app_), 1);
        ASSERT_EQ(KxRegisterVolumeSliceClass(app_), 1);
        ASSERT_EQ(KxRegisterVxorClass(app_), 1);
        ASSERT_EQ(KxRegisterVolumeCubeClass(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    void* make(uint32_t clid, KxTagItem* tags) {
        void* v = KxAltObjectCreateA2(clid, 0, 0, tags);
        if (v) objects_.push_back(v);
        return v;
    }
    static int64_t in(void* v, KxVECTOR p) { return KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p); }
    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
};

struct VolPoint {
    KxVECTOR p;
    int64_t inside;
};

struct VolCase {
    const char* name;
    uint32_t clid;
    KxVECTOR v[4];
    int32_t invert;
    std::vector<VolPoint> points;
};

std::vector<KxTagItem> volTags(const VolCase& c) {
    std::vector<KxTagItem> t;
    auto add = [&](uint32_t tag, const KxVECTOR* v) { t.push_back({tag, 0, reinterpret_cast<intptr_t>(v)}); };
    switch (c.clid) {
    case KxCLID_VHALFSPACE:
        add(KxVHSPA_Center, &c.v[0]);
        add(KxVHSPA_Direction, &c.v[1]);
        break;
    case KxCLID_VSLICE:
        add(KxVSLA_Center, &c.v[0]);
        add(KxVSLA_Direction, &c.v[1]);
        break;
    case KxCLID_VXOR:
        add(KxVXORA_Center1, &c.v[0]);
        add(KxVXORA_Center2, &c.v[1]);
        add(KxVXORA_Direction1, &c.v[2]);
        add(KxVXORA_Direction2, &c.v[3]);
        break;
    case KxCLID_VCUBE:
        add(KxVCUBEA_P, &c.v[0]);
        add(KxVCUBEA_X, &c.v[1]);
        add(KxVCUBEA_Y, &c.v[2]);
        add(KxVCUBEA_Z, &c.v[3]);
        break;
    default: break;
    }
    if (c.invert) t.push_back({KxFROA_Invert, 0, c.invert});
    t.push_back({KxTAG_END, 0, 0});
    return t;
}

const double volNaN = std::numeric_limits<double>::quiet_NaN();

const VolCase volCases[] = {
    {"empty", KxCLID_VEMPTY, {}, 0, {{{0, 0, 0}, 0}, {{1e9, -3, 2}, 0}}},
    {"empty inverted", KxCLID_VEMPTY, {}, 1, {{{0, 0, 0}, 1}, {{1e9, -3, 2}, 1}}},
    {"half-space up",
     KxCLID_VHALFSPACE,
     {{0, 0, 0}, {0, 0, 2}},
     0,
     {{{0, 0, 1}, 1}, {{0, 0, 0}, 0}, {{0, 0, -1}, 0}, {{0, 0, volNaN}, 0}}},
    {"half-space down counts its plane inside",
     KxCLID_VHALFSPACE,
     {{0, 0, 0}, {0, 0, -1}},
     0,
     {{{0, 0, -1}, 1}, {{0, 0, 0}, 1}, {{0, 0, 1}, 0}}},
    {"half-space slanted",
     KxCLID_VHALFSPACE,
     {{1, 1, 0}, {1, 1, 0}},
     0,
     {{{2, 2, 0}, 1}, {{1, 1, 5}, 0}, {{0, 0, 0}, 0}}},
    {"half-space inverted", KxCLID_VHALFSPACE, {{0, 0, 0}, {0, 0, 2}}, 1, {{{0, 0, 1}, 0}, {{0, 0, -1}, 1}}},
    {"slab up",
     KxCLID_VSLICE,
     {{0, 0, 0}, {0, 0, 2}},
     0,
     {{{0, 0, 1}, 1}, {{0, 0, 0}, 0}, {{0, 0, 2}, 0}, {{5, 5, 1.9}, 1}}},
    {"slab down is the same region below",
     KxCLID_VSLICE,
     {{0, 0, 0}, {0, 0, -2}},
     0,
     {{{0, 0, -1}, 1}, {{0, 0, 0}, 0}, {{0, 0, -2}, 0}, {{0, 0, 1}, 0}}},
    {"slab without thickness", KxCLID_VSLICE, {{0, 0, 0}, {0, 0, 0}}, 0, {{{0, 0, 0}, 0}, {{0, 0, 1e-9}, 0}}},
    {"xor of x > 0 and y > 0",
     KxCLID_VXOR,
     {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     0,
     {{{1, -1, 0}, 1}, {{-1, 1, 0}, 1}, {{1, 1, 0}, 0}, {{-1, -1, 0}, 0}}},
    {"xor inverted",
     KxCLID_VXOR,
     {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     1,
     {{{1, -1, 0}, 0}, {{-1, 1, 0}, 0}, {{1, 1, 0}, 1}, {{-1, -1, 0}, 1}}},
    {"xor given in y, -x order",
     KxCLID_VXOR,
     {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
     0,
     {{{-1, 1, 0}, 0}, {{1, 1, 0}, 1}, {{-1, -1, 0}, 1}, {{1, -1, 0}, 0}}},
    {"xor of slanted planes",
     KxCLID_VXOR,
     {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, -1, 0}},
     0,
     {{{1, 0, 0}, 0}, {{0, 1, 0}, 1}, {{0, -1, 0}, 1}, {{-1, 0, 0}, 0}}},
    {"box",
     KxCLID_VCUBE,
     {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}},
     0,
     {{{1, 1, 1}, 1},
      {{0, 1, 1}, 0},
      {{2, 1, 1}, 0},
      {{1.9, 2.9, 3.9}, 1},
      {{1, 3, 1}, 0},
      {{1, 1, 4.1}, 0}}},
    {"box with edges z, x, y",
     KxCLID_VCUBE,
     {{0, 0, 0}, {0, 0, 4}, {2, 0, 0}, {0, 3, 0}},
     0,
     {{{1, 1, 1}, 1}, {{0, 1, 1}, 0}, {{2, 1, 1}, 0}, {{1.9, 2.9, 3.9}, 1}, {{1, 3, 1}, 0}}},
    {"box slanted",
     KxCLID_VCUBE,
     {{1, 1, 1}, {1, 1, 0}, {-1, 1, 0}, {0, 0, 1}},
     0,
     {{{1, 2, 1.5}, 1}, {{1, 1, 1.5}, 0}, {{1, 2, 2.5}, 0}}},
};

} // namespace

TEST_F(VolSimpleTest, InsideTestsFollowTheTable) {
    for (const VolCase& c : volCases) {
        SCOPED_TRACE(c.name);
        std::vector<KxTagItem> tags = volTags(c);
        void* v = make(c.clid, tags.data());
        ASSERT_NE(v, nullptr);
        for (const VolPoint& p : c.points)
            EXPECT_EQ(in(v, p.p), p.inside) << p.p.x << " " << p.p.y << " " << p.p.z;
    }
}

TEST_F(VolSimpleTest, TranslationMovesEveryClass) {
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, 5, 0, 0);
    for (const VolCase& c : volCases) {
        SCOPED_TRACE(c.name);
        std::vector<KxTagItem> tags = volTags(c);
        void* v = make(c.clid, tags.data());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(KxSendMsgA3(v, KxRM_TRANSFORM, 0, 0, &m), 1);
        for (const VolPoint& p : c.points) {
            if (std::isnan(p.p.z)) continue;
            KxVECTOR q{p.p.x + 5, p.p.y, p.p.z};
            EXPECT_EQ(in(v, q), p.inside) << p.p.x << " " << p.p.y << " " << p.p.z;
        }
    }
    KxVECTOR center{0, 0, 0}, normal{1, 0, 0};
    KxTagItem tags[] = {{KxVHSPA_Center, 0, reinterpret_cast<intptr_t>(&center)},
                        {KxVHSPA_Direction, 0, reinterpret_cast<intptr_t>(&normal)},
                        {KxTAG_END, 0, 0}};
    void* h = make(KxCLID_VHALFSPACE, tags);
    KxSendMsgA3(h, KxRM_TRANSFORM, 0, 0, &m);
    EXPECT_EQ(in(h, {4, 0, 0}), 0);
    EXPECT_EQ(in(h, {6, 0, 0}), 1);
}

TEST_F(VolSimpleTest, GetAnswersStoredValuesAndTheNormalisedInvertFlag) {
    KxVECTOR center{0, 0, 0}, down{0, 0, -3};
    KxTagItem tags[] = {{KxVHSPA_Center, 0, reinterpret_cast<intptr_t>(&center)},
                        {KxVHSPA_Direction, 0, reinterpret_cast<intptr_t>(&down)},
                        {KxTAG_END, 0, 0}};
    void* h = make(KxCLID_VHALFSPACE, tags);
    KxVECTOR dir{};
    int32_t invert = -1;
    KxGetAttrs(h, KxVHSPA_Direction, &dir, KxFROA_Invert, &invert, KxTAG_END);
    EXPECT_EQ(dir.z, 1);
    EXPECT_EQ(invert, 1);

    KxVECTOR up{0, 0, 2};
    KxTagItem slabTags[] = {{KxVSLA_Center, 0, reinterpret_cast<intptr_t>(&center)},
                            {KxVSLA_Direction, 0, reinterpret_cast<intptr_t>(&up)},
                            {KxTAG_END, 0, 0}};
    void* s = make(KxCLID_VSLICE, slabTags);
    KxGetAttrs(s, KxVSLA_Direction, &dir, KxTAG_END);
    EXPECT_EQ(dir.z, 1);
    // SET of the base point keeps the thickness.
    KxVECTOR base{0, 0, 10};
    KxSetAttrs(s, KxVSLA_Center, &base, KxTAG_END);
    EXPECT_EQ(in(s, {0, 0, 11.9}), 1);
    EXPECT_EQ(in(s, {0, 0, 12.1}), 0);
    EXPECT_EQ(in(s, {0, 0, 1}), 0);
}

TEST_F(VolSimpleTest, TagsTravelAsIdAndThreeDoublesAndReadBackIntoFreshVectors) {
    for (const VolCase& c : volCases) {
        if (c.clid == KxCLID_VEMPTY) continue;
        SCOPED_TRACE(c.name);
        std::vector<KxTagItem> tags = volTags(c);
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, tags.data()));
        size_t vectors = tags.size() - 1 - (c.invert ? 1 : 0);
        EXPECT_EQ(st.bytes.size(), vectors * (4 + 24) + (c.invert ? 8 : 0));
        st.pos = 0;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, nullptr, &back));
        void* v = make(c.clid, back.data());
        ASSERT_NE(v, nullptr);
        for (const VolPoint& p : c.points)
            EXPECT_EQ(in(v, p.p), p.inside);
        for (KxTagItem& t : back)
            if (t.tag != KxTAG_END && t.tag != KxFROA_Invert) KxFreeMem(reinterpret_cast<void*>(t.value));
        KxObjectDelete(stream);
    }
}

TEST_F(VolSimpleTest, CutShortStreamFailsWithoutLeaking) {
    const VolCase& c = volCases[2];
    std::vector<KxTagItem> tags = volTags(c);
    SurfTestStreamState st;
    void* stream = surfTestStream(&st);
    ASSERT_TRUE(surfTestWriteTags(c.clid, stream, tags.data()));
    st.bytes.resize(4 + 12);
    st.pos = 0;
    std::vector<KxTagItem> back;
    // Values come from an allocator that keeps them, as the renderer's does; released together.
    std::vector<void*> kept;
    KxAllocator keep{[](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
                         void* m = KxAllocMem(size, 0);
                         static_cast<std::vector<void*>*>(user)->push_back(m);
                         return m;
                     },
                     [](void*, void*, uint64_t) {}, &kept};
    ReportCapture quiet;
    EXPECT_FALSE(surfTestReadTags(c.clid, stream, &st, &keep, &back));
    EXPECT_EQ(back.size(), 0u);
    for (void* m : kept)
        KxFreeMem(m);
    KxObjectDelete(stream);
}
