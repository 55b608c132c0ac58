// Z-buffer: fragment storage per data type, depth order, mono mode, primitives and projection.
#include <cmath>
#include <limits>
#include <vector>

#include "frio_fixture.h"
#include "kx/kxmath.h"
#include "kx/kxzbuffe.h"
#include "kxtest.h"

namespace {
class ZBufferTest : public FrioTest {
  protected:
    void SetUp() override {
        FrioTest::SetUp();
        ASSERT_EQ(KxRegisterZBufferClass(app_), 1);
        zb_ = KxObjectCreate(KxCLID_ZBUFFER, KxTAG_END);
        ASSERT_NE(zb_, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(zb_);
        FrioTest::TearDown();
    }
    int64_t init(void* zb, int64_t w, int64_t h, double aspect = 1.0) {
        return KxSendMsgA3(zb, KxZBM_INITIALIZE, w, h, &aspect);
    }
    int64_t declare(void* zb, int32_t values) {
        int32_t id = 7;
        return KxSendMsgA3(zb, KxZBM_DECLARECHANNELS, 1, reinterpret_cast<intptr_t>(&id), &values);
    }
    void setBlock(void* zb, int64_t block, std::vector<double> values) {
        ASSERT_EQ(KxSendMsgA3(zb, KxZBM_SETCHANNELS, block, 0, values.data()), 1);
    }
    int64_t pixel(void* zb, double x, double y, double depth, double t) {
        double p[3] = {x, y, depth};
        return KxSendMsgA3(zb, KxZBM_PIXEL, reinterpret_cast<intptr_t>(&t), 0, p);
    }
    std::vector<const KxZBFragment*> at(void* zb, int32_t x, int32_t y) {
        KxZBFragment** table = nullptr;
        int32_t w = 0;
        KxGetAttrs(zb, KxZBA_Fragments, &table, KxZBA_Width, &w, KxTAG_END);
        std::vector<const KxZBFragment*> out;
        for (const KxZBFragment* f = table[x + y * w]; f; f = f->next)
            out.push_back(f);
        return out;
    }
    // Every fragment of two z-buffers of one size agrees in depth, transparency and first value.
    void expectSameFragments(void* a, void* b, int32_t w, int32_t h) {
        int32_t count = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                auto fa = at(a, x, y), fb = at(b, x, y);
                ASSERT_EQ(fa.size(), fb.size()) << x << "," << y;
                for (size_t i = 0; i < fa.size(); ++i) {
                    EXPECT_NEAR(fa[i]->depth, fb[i]->depth, 1e-9) << x << "," << y;
                    EXPECT_NEAR(KxZBFragmentValue(fa[i], 0), KxZBFragmentValue(fb[i], 0), 1e-9)
                        << x << "," << y;
                    EXPECT_NEAR(KxZBFragmentValue(fa[i], 1), KxZBFragmentValue(fb[i], 1), 1e-9)
                        << x << "," << y;
                    ++count;
                }
            }
        }
        EXPECT_GT(count, 0);
    }
    size_t total(void* zb, int32_t w, int32_t h) {
        size_t n = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                n += at(zb, x, y).size();
        return n;
    }
    void* zb_ = nullptr;
};

TEST_F(ZBufferTest, ValuesSaturateIntoTheirDataType) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t type;
        double value, want;
    };
    const Case cases[] = {
        {1, 0.5, 32767 / 65535.0},
        {1, 1e6, INT32_MAX / 65535.0}, // int(v x 65535) would overflow
        {1, -2.0, -131070 / 65535.0},
        {1, -1e6, INT32_MIN / 65535.0},
        {1, nan, 0.0},
        {2, -3.25, -3.25},
        {3, 1.0, 1.0},
        {3, 9.0, 32767 / 4095.0}, // a 16-bit word: 9 x 4095 would wrap
        {3, 14.9, 32767 / 4095.0},
        {3, -9.0, -32768 / 4095.0},
        {3, -0.5, -2047 / 4095.0},
        {4, 0.5, 127 / 255.0},
        {4, 2.0, 1.0},
        {4, -0.5, 0.0},
        {4, nan, 0.0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(init(zb_, 2, 2), 1);
        KxSetAttrs(zb_, KxZBA_DataType, c.type, KxTAG_END);
        ASSERT_EQ(declare(zb_, 1), 1);
        setBlock(zb_, 0, {c.value});
        ASSERT_EQ(pixel(zb_, 0.1, 0.1, 1.0, 0.0), 1);
        auto frags = at(zb_, 0, 0);
        ASSERT_EQ(frags.size(), 1u);
        EXPECT_EQ(frags[0]->declaration->dataType, c.type);
        EXPECT_NEAR(KxZBFragmentValue(frags[0], 1), c.want, 1e-12) << c.type << " " << c.value;
    }
}

TEST_F(ZBufferTest, TransparencyLimitOfEachType) {
    struct Case {
        int32_t type;
        double t;
        bool stored;
    };
    const Case cases[] = {
        {1, 1.0, false},    {2, 1.0, false},
        {3, 1.0, false},    {4, 1.0, false},
        {4, 0.999, false},  {2, 0.999, true},
        {4, 0.998, true},   {1, 0.9999995, false},
        {3, 0.99999, true}, {2, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(init(zb_, 2, 2), 1);
        KxSetAttrs(zb_, KxZBA_DataType, c.type, KxTAG_END);
        ASSERT_EQ(declare(zb_, 1), 1);
        EXPECT_EQ(pixel(zb_, 0.1, 0.1, 1.0, c.t), 1);
        EXPECT_EQ(at(zb_, 0, 0).size(), c.stored ? 1u : 0u) << c.type << " " << c.t;
    }
}

TEST_F(ZBufferTest, FragmentsAreSortedByDepthLaterFirstOnTies) {
    ASSERT_EQ(init(zb_, 4, 4), 1);
    KxSetAttrs(zb_, KxZBA_DataType, 2, KxTAG_END);
    ASSERT_EQ(declare(zb_, 1), 1);
    const double depths[] = {3, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        setBlock(zb_, 0, {double(i)});
        ASSERT_EQ(pixel(zb_, 0.3, 0.55, depths[i], 0.25), 1);
    }
    auto frags = at(zb_, 1, 2);
    ASSERT_EQ(frags.size(), 4u);
    const double wantDepth[] = {1, 1, 2, 3}, wantValue[] = {3, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(frags[i]->depth, wantDepth[i]);
        EXPECT_DOUBLE_EQ(KxZBFragmentValue(frags[i], 1), wantValue[i]);
        EXPECT_DOUBLE_EQ(KxZBFragmentValue(frags[i], 0), 0.25);
    }
    EXPECT_EQ(pixel(zb_, 1.5, 0.5, 1, 0), 1); // outside: nothing stored, no failure
    EXPECT_EQ(total(zb_, 4, 4), 4u);
}

TEST_F(ZBufferTest, MonoModeMergesFragmentsOfOneParticle) {
    struct Case {
        int64_t particle;
        bool redeclare;
        double depth, t;
        size_t count;
        double firstDepth, firstT;
    };
    const Case cases[] = {
        {1, false, 1.005, 0.2, 1, 1.005, 0.2}, // more opaque: replaces
        {1, false, 0.995, 0.7, 1, 1.0, 0.5},   // less opaque: dropped
        {2, false, 1.0, 0.2, 2, 1.0, 0.2},     // another particle: added before the equal depth
        {1, true, 1.005, 0.2, 1, 1.0, 0.5},    // another declaration: left unchanged
        {1, false, 1.02, 0.2, 2, 1.0, 0.5},    // beyond the radius: added
    };
    for (const Case& c : cases) {
        ASSERT_EQ(init(zb_, 2, 2), 1);
        double radius = 0.01;
        KxSetAttrs(zb_, KxZBA_DataType, 2, KxZBA_MonoMode, 1, KxZBA_MonoRadius, &radius, KxZBA_Particle, 1,
                   KxTAG_END);
        ASSERT_EQ(declare(zb_, 1), 1);
        ASSERT_EQ(pixel(zb_, 0.1, 0.1, 1.0, 0.5), 1);
        KxSetAttrs(zb_, KxZBA_Particle, c.particle, KxTAG_END);
        if (c.redeclare) {
            ASSERT_EQ(declare(zb_, 1), 1);
        }
        ASSERT_EQ(pixel(zb_, 0.1, 0.1, c.depth, c.t), 1);
        auto frags = at(zb_, 0, 0);
        ASSERT_EQ(frags.size(), c.count) << c.depth;
        EXPECT_DOUBLE_EQ(frags[0]->depth, c.firstDepth);
        EXPECT_DOUBLE_EQ(KxZBFragmentValue(frags[0], 0), c.firstT);
    }
}

TEST_F(ZBufferTest, MonoReplacementKeepsTheListSorted) {
    ASSERT_EQ(init(zb_, 2, 2), 1);
    double radius = 0.5;
    KxSetAttrs(zb_, KxZBA_DataType, 2, KxZBA_Particle, 1, KxTAG_END);
    ASSERT_EQ(declare(zb_, 1), 1);
    ASSERT_EQ(pixel(zb_, 0.1, 0.1, 1.0, 0.5), 1);
    KxSetAttrs(zb_, KxZBA_Particle, 2, KxTAG_END);
    ASSERT_EQ(declare(zb_, 1), 1);
    ASSERT_EQ(pixel(zb_, 0.1, 0.1, 1.2, 0.5), 1);
    KxSetAttrs(zb_, KxZBA_MonoMode, 1, KxZBA_MonoRadius, &radius, KxTAG_END);
    ASSERT_EQ(pixel(zb_, 0.1, 0.1, 0.9, 0.1), 1); // particle 2's fragment moves in front of particle 1's
    auto frags = at(zb_, 0, 0);
    ASSERT_EQ(frags.size(), 2u);
    EXPECT_DOUBLE_EQ(frags[0]->depth, 0.9);
    EXPECT_EQ(frags[0]->declaration->particle, 2);
    EXPECT_DOUBLE_EQ(frags[1]->depth, 1.0);
}

TEST_F(ZBufferTest, AntialiasedPointSplitsOverFourPixels) {
    struct Case {
        double x, y;
        std::vector<std::vector<double>> want; // x, y, transparency of the stored fragments
    };
    const Case cases[] = {
        {0.25, 0.25, {{2, 2, 0.0}}},
        {0.2, 0.2, {{1, 1, 0.75}, {2, 1, 0.75}, {1, 2, 0.75}, {2, 2, 0.75}}},
        {0.27, 0.25, {{2, 2, 0.2}, {3, 2, 0.8}}}, // f = 0.7: columns 2 and 3 weigh 0.8 and 0.2
    };
    for (const Case& c : cases) {
        ASSERT_EQ(init(zb_, 10, 10), 1);
        KxSetAttrs(zb_, KxZBA_DataType, 2, KxTAG_END);
        ASSERT_EQ(declare(zb_, 1), 1);
        double p[3] = {c.x, c.y, 4.0};
        EXPECT_EQ(KxSendMsgA3(zb_, KxZBM_APIXEL, 0, 0, p), 1);
        EXPECT_EQ(total(zb_, 10, 10), c.want.size()) << c.x;
        for (const auto& w : c.want) {
            auto frags = at(zb_, int32_t(w[0]), int32_t(w[1]));
            ASSERT_EQ(frags.size(), 1u) << w[0] << "," << w[1];
            EXPECT_NEAR(KxZBFragmentValue(frags[0], 0), w[2], 1e-9);
            EXPECT_DOUBLE_EQ(frags[0]->depth, 4.0);
        }
    }
}

TEST_F(ZBufferTest, DiscInterpolatesFromCentreToRim) {
    ASSERT_EQ(init(zb_, 20, 20), 1);
    KxSetAttrs(zb_, KxZBA_DataType, 2, KxTAG_END);
    ASSERT_EQ(declare(zb_, 1), 1);
    setBlock(zb_, 0, {10.0});
    setBlock(zb_, 1, {20.0});
    double c[3] = {0.5, 0.5, 2.0}, r = 0.3;
    ASSERT_EQ(KxSendMsgA3(zb_, KxZBM_DISC, reinterpret_cast<intptr_t>(c), 0, &r), 1);
    const double F = std::sqrt(2.0) * 0.05 / 2;
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            double d = std::hypot((x + 0.5) / 20 - 0.5, (y + 0.5) / 20 - 0.5);
            auto frags = at(zb_, x, y);
            if (d > r + F) {
                EXPECT_TRUE(frags.empty()) << x << "," << y;
                continue;
            }
            if (d >= r - F) continue; // rim pixels are supersampled
            ASSERT_EQ(frags.size(), 1u) << x << "," << y;
            double s = d < F ? 0.0 : (d - F) / r;
            EXPECT_NEAR(KxZBFragmentValue(frags[0], 1), 10 + 10 * s, 1e-9);
            EXPECT_DOUBLE_EQ(KxZBFragmentValue(frags[0], 0), 0.0);
            EXPECT_DOUBLE_EQ(frags[0]->depth, 2.0);
        }
    }
}

TEST_F(ZBufferTest, TinyDiscIsAHalfTransparentDiscOfRadiusF) {
    void* full = KxObjectCreate(KxCLID_ZBUFFER, KxZBA_DataType, 2, KxTAG_END);
    ASSERT_NE(full, nullptr);
    const double F = std::sqrt(2.0) * 0.1 / 2;
    double c[3] = {0.53, 0.47, 1.0};
    double radii[2] = {F / 2, F};
    void* zbs[2] = {zb_, full};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(init(zbs[i], 10, 10), 1);
        KxSetAttrs(zbs[i], KxZBA_DataType, 2, KxTAG_END);
        ASSERT_EQ(declare(zbs[i], 1), 1);
        ASSERT_EQ(KxSendMsgA3(zbs[i], KxZBM_DISC, reinterpret_cast<intptr_t>(c), 0, &radii[i]), 1);
    }
    size_t compared = 0;
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            auto half = at(zb_, x, y), whole = at(full, x, y);
            ASSERT_EQ(half.size(), whole.size());
            if (half.empty()) continue;
            EXPECT_NEAR(KxZBFragmentValue(half[0], 0), 0.5 + 0.5 * KxZBFragmentValue(whole[0], 0), 1e-12);
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
    KxObjectDelete(full);
}

TEST_F(ZBufferTest, HorizontalLineMatchesHandComputedPixel) {
    ASSERT_EQ(init(zb_, 10, 10), 1);
    KxSetAttrs(zb_, KxZBA_DataType, 2, KxTAG_END);
    ASSERT_EQ(declare(zb_, 1), 1);
    setBlock(zb_, 0, {1.0});
    setBlock(zb_, 1, {5.0});
    double a[3] = {0.1, 0.5, 1.0}, b[3] = {0.9, 0.5, 3.0}, radii[2] = {0.09, 0.09};
    ASSERT_EQ(
        KxSendMsgA3(zb_, KxZBM_LINE, reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b), radii), 1);
    // Pixel (5, 5): u = 0.45 along, 0.05 across; 20 of its 25 samples lie within the half-width.
    auto frags = at(zb_, 5, 5);
    ASSERT_EQ(frags.size(), 1u);
    double w = 1 - 0.45 / 0.8, v = 1 - w;
    EXPECT_NEAR(KxZBFragmentValue(frags[0], 0), 0.2, 1e-12);
    EXPECT_NEAR(frags[0]->depth, v * 3 + w * 1, 1e-12);
    EXPECT_NEAR(KxZBFragmentValue(frags[0], 1), w * 1 + v * 5, 1e-12);
    EXPECT_TRUE(at(zb_, 5, 7).empty());
}

TEST_F(ZBufferTest, DegenerateAndVerticalLines) {
    ASSERT_EQ(init(zb_, 10, 10), 1);
    ASSERT_EQ(declare(zb_, 1), 1);
    KxSetAttrs(zb_, KxZBA_LineType, 1, KxTAG_END);
    double p[3] = {0.5, 0.5, 1.0}, radii[2] = {0.1, 0.1};
    EXPECT_EQ(
        KxSendMsgA3(zb_, KxZBM_LINE, reinterpret_cast<intptr_t>(p), reinterpret_cast<intptr_t>(p), radii), 1);
    EXPECT_EQ(total(zb_, 10, 10), 0u);
    // A vertical line of line type 1 is not rounded: only rows between its ends are visited.
    double a[3] = {0.55, 0.35, 1.0}, b[3] = {0.55, 0.75, 1.0};
    EXPECT_EQ(
        KxSendMsgA3(zb_, KxZBM_LINE, reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b), radii), 1);
    EXPECT_GT(total(zb_, 10, 10), 0u);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_TRUE(at(zb_, x, y).empty()) << x << "," << y;
}

TEST_F(ZBufferTest, SetChannelsChecksTheBlockIndex) {
    ASSERT_EQ(init(zb_, 2, 2), 1);
    ASSERT_EQ(declare(zb_, 2), 1);
    double values[2] = {1, 2};
    for (int64_t block : {int64_t(-1), int64_t(7), int64_t(1) << 40}) {
        ReportCapture report;
        EXPECT_EQ(KxSendMsgA3(zb_, KxZBM_SETCHANNELS, block, 0, values), 0) << block;
        EXPECT_NE(report.text().find("value block"), std::string::npos);
    }
    EXPECT_EQ(KxSendMsgA3(zb_, KxZBM_SETCHANNELS, 6, 0, values), 1);
}

TEST_F(ZBufferTest, LargeDeclarationGrowsTheBlocks) {
    ASSERT_EQ(init(zb_, 2, 2), 1);
    KxSetAttrs(zb_, KxZBA_DataType, 2, KxTAG_END);
    int32_t ids[3] = {0x10005, 2, 3}, subs[3] = {3, 1, 16};
    ASSERT_EQ(KxSendMsgA3(zb_, KxZBM_DECLARECHANNELS, 3, reinterpret_cast<intptr_t>(ids), subs), 1);
    std::vector<double> values(20);
    for (int i = 0; i < 20; ++i)
        values[i] = i * 1.5;
    setBlock(zb_, 0, values);
    ASSERT_EQ(pixel(zb_, 0.9, 0.9, 1, 0), 1);
    auto frags = at(zb_, 1, 1);
    ASSERT_EQ(frags.size(), 1u);
    EXPECT_EQ(frags[0]->declaration->channelCount, 3);
    EXPECT_EQ(frags[0]->declaration->ids[0], 5);
    EXPECT_EQ(frags[0]->declaration->subCounts[2], 16);
    for (int i = 0; i < 20; ++i)
        EXPECT_DOUBLE_EQ(KxZBFragmentValue(frags[0], i + 1), i * 1.5);
    int32_t bad[1] = {-1};
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(zb_, KxZBM_DECLARECHANNELS, 1, reinterpret_cast<intptr_t>(ids), bad), 0);
    EXPECT_EQ(KxSendMsgA3(zb_, KxZBM_DECLARECHANNELS, -3, reinterpret_cast<intptr_t>(ids), subs), 0);
}

TEST_F(ZBufferTest, InitializeRefusesBadSizes) {
    struct Case {
        int64_t w, h;
        double aspect;
    };
    const Case cases[] = {{0, 5, 1},
                          {5, -1, 1},
                          {int64_t(1) << 20, int64_t(1) << 20, 1},
                          {int64_t(1) << 33, 1, 1},
                          {4, 4, 0},
                          {4, 4, std::numeric_limits<double>::quiet_NaN()}};
    for (const Case& c : cases) {
        ReportCapture report;
        EXPECT_EQ(init(zb_, c.w, c.h, c.aspect), 0) << c.w << "x" << c.h;
    }
    ASSERT_EQ(init(zb_, 4, 3, 2.0), 1);
    int32_t w = 0, h = 0;
    KxGetAttrs(zb_, KxZBA_Width, &w, KxZBA_Height, &h, KxTAG_END);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // With aspect 2, y runs to 3 x 2 / 4 = 1.5 and a pixel row is 0.5 high.
    ASSERT_EQ(declare(zb_, 1), 1);
    ASSERT_EQ(pixel(zb_, 0.3, 1.2, 1, 0), 1);
    EXPECT_EQ(at(zb_, 1, 2).size(), 1u);
}

TEST_F(ZBufferTest, PixelsNeedADeclarationAfterInitialize) {
    ASSERT_EQ(init(zb_, 2, 2), 1);
    ReportCapture report;
    EXPECT_EQ(pixel(zb_, 0.1, 0.1, 1, 0), 0);
    EXPECT_NE(report.text().find("no channels declared"), std::string::npos);
}

TEST_F(ZBufferTest, ErrorStateIsClearedByReading) {
    ASSERT_EQ(init(zb_, 4, 4), 1);
    ASSERT_EQ(declare(zb_, 1), 1);
    KxSetAttrs(zb_, KxZBA_ErrorState, 5, KxTAG_END);
    double c[3] = {0.5, 0.5, 1}, r = 0.2;
    EXPECT_EQ(KxSendMsgA3(zb_, KxZBM_DISC, reinterpret_cast<intptr_t>(c), 0, &r), 0);
    int32_t state = 0;
    KxGetAttrs(zb_, KxZBA_ErrorState, &state, KxTAG_END);
    EXPECT_EQ(state, 5);
    KxGetAttrs(zb_, KxZBA_ErrorState, &state, KxTAG_END);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(KxSendMsgA3(zb_, KxZBM_DISC, reinterpret_cast<intptr_t>(c), 0, &r), 1);
}

TEST_F(ZBufferTest, PerspectiveDiscScalesRadiusByDistance) {
    void* direct = KxObjectCreate(KxCLID_ZBUFFER, KxTAG_END);
    ASSERT_NE(direct, nullptr);
    for (void* zb : {zb_, direct}) {
        ASSERT_EQ(init(zb, 20, 20), 1);
        KxSetAttrs(zb, KxZBA_DataType, 2, KxTAG_END);
        ASSERT_EQ(declare(zb, 1), 1);
    }
    KxMATRIX camera, view;
    KxMxIdentity(&camera);
    KxMxIdentity(&view);
    view.m[0] = view.m[5] = 2.0;
    KxSetAttrs(zb_, KxZBA_CameraSpace, &camera, KxZBA_ModelView, &view, KxZBA_Projection, 0, KxTAG_END);
    double scale = 0;
    KxGetAttrs(zb_, KxZBA_Scale, &scale, KxTAG_END);
    EXPECT_DOUBLE_EQ(scale, 2.0);
    double p[3] = {0.2, 0.1, std::sqrt(100 - 0.05)}, r = 1.0;
    ASSERT_EQ(KxSendMsgA3(zb_, KxZBM_MDISC, reinterpret_cast<intptr_t>(p), 0, &r), 1);
    double c[3] = {0.4, 0.2, 10.0}, rd = 0.2;
    ASSERT_EQ(KxSendMsgA3(direct, KxZBM_DISC, reinterpret_cast<intptr_t>(c), 0, &rd), 1);
    expectSameFragments(zb_, direct, 20, 20);
    // Behind the viewer: nothing drawn, still a success.
    double behind[3] = {0.2, 0.1, -5};
    EXPECT_NE(KxSendMsgA3(zb_, KxZBM_MDISC, reinterpret_cast<intptr_t>(behind), 0, &r), 0);
    KxObjectDelete(direct);
}

TEST_F(ZBufferTest, ProjectedLineIsCutAtTheNearPlane) {
    void* direct = KxObjectCreate(KxCLID_ZBUFFER, KxTAG_END);
    ASSERT_NE(direct, nullptr);
    for (void* zb : {zb_, direct}) {
        ASSERT_EQ(init(zb, 20, 20), 1);
        KxSetAttrs(zb, KxZBA_DataType, 2, KxZBA_Projection, 1, KxTAG_END);
        ASSERT_EQ(declare(zb, 1), 1);
    }
    setBlock(zb_, 0, {1});
    setBlock(zb_, 1, {3});
    setBlock(zb_, 2, {10});
    setBlock(zb_, 3, {30});
    double a[3] = {0.2, 0.45, -1}, b[3] = {0.8, 0.53, 1}, radii[2] = {0.1, 0.23};
    ASSERT_EQ(
        KxSendMsgA3(zb_, KxZBM_MLINE, reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b), radii),
        1);
    // Cut halfway: the start moves to (0.5, 0.5, 0) with the mean radius and the mean values.
    setBlock(direct, 0, {2});
    setBlock(direct, 1, {3});
    setBlock(direct, 2, {20});
    setBlock(direct, 3, {30});
    double ca[3] = {0.5, 0.49, 0}, cb[3] = {0.8, 0.53, 1}, cr[2] = {0.165, 0.23};
    ASSERT_EQ(
        KxSendMsgA3(direct, KxZBM_LINE, reinterpret_cast<intptr_t>(ca), reinterpret_cast<intptr_t>(cb), cr),
        1);
    expectSameFragments(zb_, direct, 20, 20);
    // The caller's blocks come back unchanged.
    ASSERT_EQ(init(zb_, 2, 2), 1);
    ASSERT_EQ(declare(zb_, 1), 1);
    ASSERT_EQ(pixel(zb_, 0.1, 0.1, 1, 0), 1);
    EXPECT_NEAR(KxZBFragmentValue(at(zb_, 0, 0)[0], 1), 1.0, 1e-3);
    KxObjectDelete(direct);
}
} // namespace
