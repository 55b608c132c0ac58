// Draw port: pens and draw modes, pixels, discs, lines, chains, filled polygons and reading back.
#include <cmath>
#include <vector>

#include "outtest.h"

namespace {
class DrawPortTest : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        ASSERT_EQ(KxRegisterDrawPortClass(app_), 1);
        out_ = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, 8, KxOUTPA_Height, 8,
                              KxOUTPA_KeepOutputObject, 1, KxTAG_END);
        ASSERT_NE(out_, nullptr);
        KxSendMsgA3(out_, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                    KxArgWord(KxCLID_COLORCHANNEL));
        KxSendMsgA3(out_, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Distance"),
                    KxArgWord(KxCLID_ZCHANNEL));
        ASSERT_NE(KxSendMsgA3(out_, KxOUTPM_BEGIN, 0, 0, sample(8)), 0);
        KxGetAttrs(out_, KxOUTPA_OutputObject, &raw_, KxTAG_END);
        ASSERT_NE(raw_, nullptr);
        port_ = KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, out_, KxTAG_END);
        ASSERT_NE(port_, nullptr);
        KxSendMsgA3(port_, KxDRAWPM_INITIALIZE, 0, 0, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(port_);
        KxSendMsgA3(out_, KxOUTPM_END, 0, 0, nullptr);
        KxObjectDelete(out_);
        OutputTest::TearDown();
    }
    void mode(const char* channel, int32_t sub, int32_t m) {
        ASSERT_EQ(
            KxSendMsgA3(port_, KxDRAWPM_SETDRAWMODE, reinterpret_cast<intptr_t>(channel), sub, KxArgWord(m)),
            1);
    }
    void pen(int32_t index, const char* channel, int32_t sub, double value) {
        ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_SELECTPEN, 0, 0, KxArgWord(index)), 1);
        ASSERT_NE(KxSendMsgA3(port_, KxDRAWPM_SETPEN, reinterpret_cast<intptr_t>(channel), sub, &value), 0);
    }
    void intensity(int32_t index, double value) {
        ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_SELECTPEN, 0, 0, KxArgWord(index)), 1);
        ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_SETPEN, 0, 0, &value), reinterpret_cast<intptr_t>(port_));
    }
    double red(int32_t x, int32_t y) { return pixel(raw_, "Color", x, y, 3)[0]; }
    void plot(double px, double py) { // pixel units
        double x = px / 8, y = py / 8;
        KxSendMsgA3(port_, KxDRAWPM_PIXEL, reinterpret_cast<intptr_t>(&x), 0, &y);
    }
    void clear() {
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                double zero[3] = {0, 0, 0};
                KxSendMsgA3(raw_, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("Color"));
                KxSendMsgA3(raw_, KxDTYPEM_SETPIXELFLOAT, x, y, zero);
            }
        }
    }
    void* out_ = nullptr;
    void* raw_ = nullptr;
    void* port_ = nullptr;
};

TEST_F(DrawPortTest, PolygonFillsRowsAboveItsBottomEdge) {
    mode("Color", 0, 1);
    pen(0, "Color", 0, 1.0);
    ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_POLYPOINT, 0, 0, nullptr), 0); // no polygon open
    ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_BEGINFILLEDPOLY, 0, 0, nullptr), 1);
    const double corners[4][2] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    for (const auto& c : corners) {
        double p[2] = {c[0] / 8, c[1] / 8};
        ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_POLYPOINT, 0, 0, p), 1);
    }
    ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_ENDPOLY, 0, 0, nullptr), 1);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(red(x, y), (x <= 4 && y >= 1 && y <= 3) ? 1.0 : 0.0) << x << "," << y;
}

TEST_F(DrawPortTest, DrawModesCombinePenAndPixel) {
    struct Case {
        int32_t mode;
        double c, want;
    };
    // The pixel holds 0.4, the pen 0.8.
    const Case cases[] = {{1, 1.0, 0.8}, {1, 0.25, 0.5}, {1, 0.5, 0.6},  {2, 0.5, 0.8},
                          {3, 0.5, 0.6}, {4, 0.5, 0.4},  {5, 0.5, 0.36}, {6, 0.5, 0.4}};
    for (const Case& c : cases) {
        mode("Color", 0, 1);
        pen(0, "Color", 0, 0.4);
        intensity(0, 1.0);
        plot(3, 3);
        mode("Color", 0, c.mode);
        pen(0, "Color", 0, 0.8);
        intensity(0, c.c);
        plot(3, 3);
        EXPECT_NEAR(red(3, 3), c.want, 1e-12) << "mode " << c.mode << " at " << c.c;
    }
}

TEST_F(DrawPortTest, DepthTestPassesOnlyNearerPens) {
    mode("Color", 0, 1);
    mode("Distance", 0, 1);
    pen(0, "Color", 0, 0.5);
    pen(0, "Distance", 0, 5.0);
    plot(1, 1);
    ASSERT_DOUBLE_EQ(red(1, 1), 0.5);
    KxSetAttrs(port_, KxDRAWPA_ZChannelName, "Distance", KxTAG_END);
    struct Case {
        double z, colour, want;
    };
    const Case cases[] = {{5.0, 0.9, 0.5}, {7.0, 0.9, 0.5}, {4.0, 0.7, 0.7}};
    for (const Case& c : cases) {
        pen(0, "Color", 0, c.colour);
        pen(0, "Distance", 0, c.z);
        plot(1, 1);
        EXPECT_DOUBLE_EQ(red(1, 1), c.want) << c.z;
    }
}

TEST_F(DrawPortTest, AntialiasedPixelWeights) {
    mode("Color", 0, 2);
    pen(0, "Color", 0, 1.0);
    struct Case {
        double px, py;
        std::vector<std::vector<double>> want; // x, y, value
    };
    const Case cases[] = {
        {2.5, 2.5, {{2, 2, 1.0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}}},
        {2.75, 2.5, {{2, 2, 0.75}, {3, 2, 0.25}}},
        {-0.25, 0.5, {{0, 1, 0.0}, {1, 0, 0.0}}}, // only column 0 of row 0 is covered (below)
    };
    for (const Case& c : cases) {
        clear();
        double x = c.px / 8, y = c.py / 8;
        EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_APIXEL, reinterpret_cast<intptr_t>(&x), 0, &y), 1);
        for (const auto& w : c.want)
            EXPECT_NEAR(red(int32_t(w[0]), int32_t(w[1])), w[2], 1e-12)
                << c.px << ": " << w[0] << "," << w[1];
    }
    // (-0.25, 0.5): rows -1 and 0 weigh 0 and 1, columns -1 and 0 weigh 0.75 and 0.25.
    clear();
    double x = -0.25 / 8, y = 0.5 / 8;
    KxSendMsgA3(port_, KxDRAWPM_APIXEL, reinterpret_cast<intptr_t>(&x), 0, &y);
    EXPECT_NEAR(red(0, 0), 0.25, 1e-12);
}

TEST_F(DrawPortTest, WrapMovesPixelsAroundTheImage) {
    mode("Color", 0, 1);
    pen(0, "Color", 0, 1.0);
    plot(-8, 2); // wrap off: outside, skipped
    EXPECT_EQ(red(0, 2), 0.0);
    KxSetAttrs(port_, KxDRAWPA_Wrap, 1, KxTAG_END);
    struct Case {
        double px, py;
        int32_t x, y;
    };
    const Case cases[] = {{-8, 2, 0, 2}, {-1, 3, 7, 3}, {9, -1, 1, 7}};
    for (const Case& c : cases) {
        plot(c.px, c.py);
        EXPECT_EQ(red(c.x, c.y), 1.0) << c.px << "," << c.py;
    }
}

TEST_F(DrawPortTest, DiscShadesFromPenOneToPenTwo) {
    mode("Color", 0, 1);
    pen(0, "Color", 0, 0.0);
    pen(1, "Color", 0, 1.0);
    pen(2, "Color", 0, 0.5);
    double x = 0.5, y = 0.5, radii[3] = {0.3, 0, 0};
    ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_DISC, reinterpret_cast<intptr_t>(&x),
                          reinterpret_cast<intptr_t>(&y), radii),
              1);
    const double F = std::sqrt(2.0) / 16;
    for (int32_t py = 0; py < 8; ++py) {
        for (int32_t px = 0; px < 8; ++px) {
            double g = std::hypot((px + 0.5) / 8 - 0.5, (py + 0.5) / 8 - 0.5);
            double want = 0.0;
            if (g < 0.3)
                want = (0.3 - g) / 0.3 * 1.0 + g / 0.3 * 0.5;
            else if (g <= 0.3 + F)
                want = 0.5 * (0.3 + F - g) / F;
            EXPECT_NEAR(red(px, py), want, 1e-12) << px << "," << py;
        }
    }
}

TEST_F(DrawPortTest, ThinLineCoverageMatchesTheBandOverlap) {
    mode("Color", 0, 2);
    pen(0, "Color", 0, 1.0);
    pen(1, "Color", 0, 1.0);
    double a[3] = {0.1, 0.52, 0.05}, b[3] = {0.9, 0.52, 0.05};
    ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_LINE, reinterpret_cast<intptr_t>(a), 0, b), 1);
    // Pixel (4, 4): corner (0.5, 0.5), 0.02 from the line; the band overlap is 0.1 of a diagonal B.
    const double B = std::sqrt(2.0) / 8;
    EXPECT_NEAR(red(4, 4), 0.1 / B, 1e-12);
    EXPECT_EQ(red(4, 1), 0.0);
    // Symmetric about the line's middle across x.
    EXPECT_NEAR(red(2, 4), red(5, 4), 0.2);
}

TEST_F(DrawPortTest, RoundDotOfAZeroLengthLine) {
    mode("Color", 0, 2);
    pen(0, "Color", 0, 1.0);
    pen(1, "Color", 0, 1.0);
    KxSetAttrs(port_, KxDRAWPA_LineType, 1, KxTAG_END);
    double p[3] = {0.5, 0.5, 0.25};
    ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_LINE, reinterpret_cast<intptr_t>(p), 0, p), 1);
    // Sampled at pixel corners around (4, 4): mirror images across the line agree.
    for (int32_t dy = -3; dy <= 3; ++dy)
        for (int32_t dx = -3; dx <= 3; ++dx)
            EXPECT_NEAR(red(4 + dx, 4 + dy), red(4 + dx, 4 - dy), 1e-9) << dx << "," << dy;
    EXPECT_NEAR(red(4, 4), 1.0, 1e-12);
    // Round, not square: corners 0.25 away along an axis are covered, 0.35 away on the diagonal are not.
    for (const auto& c : {std::pair{2, 0}, std::pair{-2, 0}, std::pair{0, 2}, std::pair{0, -2}})
        EXPECT_GT(red(4 + c.first, 4 + c.second), 0.0) << c.first << "," << c.second;
    for (const auto& c : {std::pair{2, 2}, std::pair{-2, 2}, std::pair{2, -2}, std::pair{-2, -2}})
        EXPECT_EQ(red(4 + c.first, 4 + c.second), 0.0) << c.first << "," << c.second;
}

TEST_F(DrawPortTest, ChainsIgnoreRepeatedPointsAndSinglePoints) {
    mode("Color", 0, 2);
    pen(0, "Color", 0, 1.0);
    pen(1, "Color", 0, 1.0);
    KxSendMsgA3(port_, KxDRAWPM_BEGINCHAIN, 0, 0, KxArgWord(0));
    double p[3] = {0.3, 0.3, 0.05};
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_CHAINPOINT, 0, 0, p), 1);
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_CHAINPOINT, 0, 0, p), 1); // ignored, not counted
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_ENDCHAIN, 0, 0, KxArgWord(7)), 7);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(red(x, y), 0.0);
    KxSendMsgA3(port_, KxDRAWPM_BEGINCHAIN, 0, 0, KxArgWord(0));
    double q[3] = {0.7, 0.3, 0.05};
    KxSendMsgA3(port_, KxDRAWPM_CHAINPOINT, 0, 0, p);
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_CHAINPOINT, 0, 0, q), 1);
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_ENDCHAIN, 0, 0, KxArgWord(0)), 1);
    EXPECT_GT(red(4, 2), 0.0);
}

TEST_F(DrawPortTest, ReadPensAndCoordinates) {
    mode("Color", 1, 1);
    pen(0, "Color", 1, 0.25);
    plot(2, 5);
    auto* readPen = reinterpret_cast<void*>(
        KxSendMsgA3(port_, KxDRAWPM_ALLOCREADPEN, reinterpret_cast<intptr_t>("Color"), 0, KxArgWord(1)));
    ASSERT_NE(readPen, nullptr);
    struct Case {
        double x, y;
        int64_t result;
        double value;
    };
    const Case cases[] = {
        {2.5 / 8, 5.5 / 8, 1, 0.25}, {1.5 / 8, 5.5 / 8, 1, 0.0}, {-0.1, 0.5, 0, 0.0}, {0.5, 1.2, 0, 0.0}};
    for (const Case& c : cases) {
        double rec[3] = {c.x, c.y, -1};
        EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_READCHANNEL, reinterpret_cast<intptr_t>(readPen), 0, rec),
                  c.result);
        EXPECT_EQ(rec[2], c.value);
    }
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_FREEREADPEN, 0, 0, readPen), 1);
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_FREEREADPEN, 0, 0, nullptr), 0);
    EXPECT_EQ(
        KxSendMsgA3(port_, KxDRAWPM_ALLOCREADPEN, reinterpret_cast<intptr_t>("Nothing"), 0, KxArgWord(0)), 0);
    double point[2] = {0.3, 0.9};
    int32_t px = -1, py = -1;
    KxSendMsgA3(port_, KxDRAWPM_MAPTOPIXELCOORDS, reinterpret_cast<intptr_t>(point),
                reinterpret_cast<intptr_t>(&px), &py);
    EXPECT_EQ(px, 2);
    EXPECT_EQ(py, 7);
    double dist = 0, a[2] = {0.0, 0.0}, b[2] = {0.375, 0.5};
    KxSendMsgA3(port_, KxDRAWPM_PIXELDISTANCE, reinterpret_cast<intptr_t>(&dist),
                reinterpret_cast<intptr_t>(a), b);
    EXPECT_DOUBLE_EQ(dist, 5.0);
    KxSetAttrs(port_, KxDRAWPA_ModuloFix, 1, KxTAG_END);
    double c[2] = {0.9, 0.0}, e[2] = {0.1, 0.0};
    KxSendMsgA3(port_, KxDRAWPM_PIXELDISTANCE, reinterpret_cast<intptr_t>(&dist),
                reinterpret_cast<intptr_t>(c), e);
    EXPECT_NEAR(dist, 1.6, 1e-12); // 0.9 is taken as -0.1
}

TEST_F(DrawPortTest, PenSelectionAndErrorState) {
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_SELECTPEN, 0, 0, KxArgWord(2)), 1);
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_SELECTPEN, 0, 0, KxArgWord(4)), 0);
    double v = 3.0;
    ASSERT_EQ(KxSendMsgA3(port_, KxDRAWPM_SETPEN, 0, 0, &v), reinterpret_cast<intptr_t>(port_));
    // Pen 2 stayed selected: drawing with pen 0 is unaffected by that intensity.
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_SETPEN, reinterpret_cast<intptr_t>("Nothing"), 0, &v), 0);
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_SETDRAWMODE, 0, 0, KxArgWord(1)), 0);
    // A sub-channel the image lacks gives no handle: error state 1, read once.
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_SETPEN, reinterpret_cast<intptr_t>("Color"), 9, &v), 0);
    int32_t state = -1;
    KxGetAttrs(port_, KxDRAWPA_ErrorState, &state, KxTAG_END);
    EXPECT_EQ(state, 1);
    KxGetAttrs(port_, KxDRAWPA_ErrorState, &state, KxTAG_END);
    EXPECT_EQ(state, 0);
    void* image = nullptr;
    double aspect = 0;
    KxGetAttrs(port_, KxDRAWPA_Image, &image, KxDRAWPA_Aspect, &aspect, KxTAG_END);
    EXPECT_EQ(image, raw_);
    EXPECT_EQ(aspect, 1.0);
}
} // namespace

namespace {
TEST_F(DrawPortTest, AssignCompositesThroughTheOtherPortsModes) {
    // A second output of 4 x 4 with a Color channel; its port adds red.
    void* other = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, 4, KxOUTPA_Height, 4,
                                 KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    ASSERT_NE(other, nullptr);
    KxSendMsgA3(other, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                KxArgWord(KxCLID_COLORCHANNEL));
    ASSERT_NE(KxSendMsgA3(other, KxOUTPM_BEGIN, 0, 0, sample(4)), 0);
    void* otherRaw = nullptr;
    KxGetAttrs(other, KxOUTPA_OutputObject, &otherRaw, KxTAG_END);
    void* target = KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, other, KxTAG_END);
    ASSERT_NE(target, nullptr);
    KxSendMsgA3(target, KxDRAWPM_INITIALIZE, 0, 0, nullptr);
    // No draw modes on the other port: nothing to composite.
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_ASSIGN, 0, 0, target), 1);
    ASSERT_EQ(KxSendMsgA3(target, KxDRAWPM_SETDRAWMODE, reinterpret_cast<intptr_t>("Color"), 0, KxArgWord(2)),
              1);
    // This port holds red 0.25 in pixel (1, 2) and 0.5 in (6, 6), outside the common 4 x 4 area.
    mode("Color", 0, 1);
    pen(0, "Color", 0, 0.25);
    plot(1, 2);
    pen(0, "Color", 0, 0.5);
    plot(6, 6);
    for (int pass = 1; pass <= 2; ++pass) {
        EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_ASSIGN, 0, 0, target), 1);
        EXPECT_NEAR(pixel(otherRaw, "Color", 1, 2, 3)[0], 0.25 * pass, 1e-12);
        EXPECT_EQ(pixel(otherRaw, "Color", 0, 0, 3)[0], 0.0);
    }
    EXPECT_EQ(KxSendMsgA3(port_, KxDRAWPM_ASSIGN, 0, 0, nullptr), 0);
    KxObjectDelete(target);
    KxSendMsgA3(other, KxOUTPM_END, 0, 0, nullptr);
    KxObjectDelete(other);
}
} // namespace
