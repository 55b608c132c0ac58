// Adaptive image sampling and eye-ray points on a bare tracer with an analytic scene.
#include <cmath>
#include <set>

#include "imagetest.h"

namespace {

double sampleVerticalEdge(double x, double) {
    return x < 2.3 ? 1.0 : 0.0;
}
double sampleUniform(double, double) {
    return 0.5;
}
double sampleRamp(double x, double y) {
    return 0.01 * x + 0.002 * y; // below every threshold between neighbours
}
double sampleDiagonal(double x, double y) {
    return x + y < 3.0 ? 1.0 : 0.0;
}

using SampleTest = ImageBare;

TEST_F(SampleTest, DifferenceEqualToTheThresholdCounts) {
    uint8_t** row = t_->image.cornerData[0];
    struct Case {
        double a, b, threshold;
        int32_t channel;
        int32_t expected;
    } const cases[] = {
        {0.0, 0.25, 0.25, 0, 1}, // exactly the threshold: different
        {0.0, 0.24, 0.25, 0, 0},
        {1.0, 0.0, 0.5, 1, 0}, // Identifier is not compared
        {-1.0, 1.0, 2.0, 0, 1},
    };
    for (const Case& c : cases) {
        setValue(row, 0, 0, 0);
        setValue(row, 0, 1, 0);
        setValue(row, 1, 0, 0);
        setValue(row, 1, 1, 0);
        setValue(row, c.channel, 0, c.a);
        setValue(row, c.channel, 1, c.b);
        EXPECT_EQ(KxPictSamplesDiffer(t_, row, 0, row, 1, c.threshold), c.expected) << c.a << " " << c.b;
    }
}

TEST_F(SampleTest, StoredHitClampsColourButMissIsNotClamped) {
    uint8_t** row = t_->image.cornerData[0];
    primary_[0] = {2.0, 0.5, 1.5};
    primary_[1][0] = 7.0;
    KxPictStoreSample(t_, row, 3, 1);
    EXPECT_DOUBLE_EQ(value(row, 0, 3, 0), 1.0);
    EXPECT_DOUBLE_EQ(value(row, 0, 3, 1), 0.5);
    EXPECT_DOUBLE_EQ(value(row, 0, 3, 2), 1.0);
    EXPECT_DOUBLE_EQ(value(row, 1, 3), 7.0) << "only the colour source is clamped";
    accum_[0] = {3.0, 3.0, 3.0};
    KxPictStoreSample(t_, row, 4, 0);
    EXPECT_DOUBLE_EQ(value(row, 0, 4, 0), 3.0);
}

TEST_F(SampleTest, AccumulateByFilter) {
    uint8_t** src = t_->image.tempData[0];
    uint8_t** px = t_->image.pixelData[0];
    struct Case {
        int32_t filter;
        double pixel, source, expected;
    } const cases[] = {
        {0, 1.0, 2.0, 1.5}, {1, 1.0, 2.0, 1.0}, {1, 3.0, 2.0, 2.0}, {2, 1.0, 2.0, 2.0}, {2, 3.0, 2.0, 3.0}};
    for (const Case& c : cases) {
        channels_[2].filter = c.filter;
        setValue(px, 2, 0, c.pixel);
        setValue(src, 2, 0, c.source);
        KxPictAccumulate(t_, 0.25, src, 0, px, 0);
        EXPECT_DOUBLE_EQ(value(px, 2, 0), c.expected) << "filter " << c.filter;
    }
}

TEST_F(SampleTest, EdgeSearchMeasuresTheCrossingFromTheStart) {
    // A side from (3, 0) back to (2, 0) crossed at x = 2.3: 0.7 of the side from the start.
    struct Case {
        int32_t depth;
        double edge;
    } const cases[] = {{6, 2.3}, {6, 2.9}, {6, 2.05}, {3, 2.3}, {1, 2.3}, {2, 2.6}};
    for (const Case& c : cases) {
        t_->aaDepth = c.depth;
        static double edge;
        edge = c.edge;
        bareScene.color = [](double x, double) { return x < edge ? 1.0 : 0.0; };
        KxPictSampleCorner(t_, 3, 0);
        KxPictSampleCorner(t_, 2, 0);
        uint8_t** row = t_->image.cornerData[0];
        KxVECTOR start;
        KxPictCornerPoint(t_, 3, 0, &start);
        int32_t r = KxPictSearchEdgeU(t_, 1, &start, 0, row, 3, row, 2);
        double expected = (3.0 - c.edge) * 256;
        int32_t step = 256 >> (c.depth + 1);
        EXPECT_NE(r, 128);
        EXPECT_GE(r, step);
        EXPECT_LE(r, 256 - step);
        EXPECT_LE(std::fabs(r - expected), 2.0 * step + 1) << "depth " << c.depth << " edge " << c.edge;
    }
}

TEST_F(SampleTest, DepthZeroTakesTheTopLeftCorner) {
    t_->aaDepth = 0;
    bareScene.color = sampleVerticalEdge;
    sampleCorners(2);
    bareTraces = 0;
    KxPictSamplePixel(t_, 2, 0);
    EXPECT_EQ(bareTraces, 0);
    EXPECT_DOUBLE_EQ(pixel(2, 0), 1.0);
}

TEST_F(SampleTest, AgreeingCornersCostNoRays) {
    bareScene.color = sampleUniform;
    sampleCorners(2);
    t_->image.hEdges[1][5] = 77;
    t_->image.vEdges[0][6] = 77;
    bareTraces = 0;
    KxPictSamplePixel(t_, 5, 0);
    EXPECT_EQ(bareTraces, 0);
    EXPECT_DOUBLE_EQ(pixel(5, 0), 0.5);
    EXPECT_EQ(t_->image.hEdges[1][5], 0) << "bottom side cleared";
    EXPECT_EQ(t_->image.vEdges[0][6], 0) << "right side cleared";
}

TEST_F(SampleTest, TwoCrossedSidesGiveTheCoveredFraction) {
    // Edge at x = 2.3 through pixel (2, 0): top and bottom crossed; the pixel is 0.3 white.
    bareScene.color = sampleVerticalEdge;
    sampleCorners(2);
    uint8_t** row = t_->image.cornerData[0];
    KxVECTOR start;
    KxPictCornerPoint(t_, 3, 0, &start);
    t_->image.hEdges[0][2] = uint8_t(KxPictSearchEdgeU(t_, 1, &start, 0, row, 3, row, 2));
    KxPictSamplePixel(t_, 2, 0);
    EXPECT_NEAR(pixel(2, 0), 0.3, 0.03);
    EXPECT_NE(t_->image.hEdges[1][2], 0) << "the bottom crossing is kept for the pixel below";
}

TEST_F(SampleTest, ThreeCrossedSidesSubdivide) {
    // Bottom and right differ and the top carries an unmeasured crossing: three sides, so subdivision.
    bareScene.color = sampleDiagonal;
    t_->aaDepth = 1;
    sampleCorners(2);
    t_->image.hEdges[0][1] = 128;
    KxPictSamplePixel(t_, 1, 0);
    // Depth 1: the subdivision is the mean of the four corners (three white, one black).
    EXPECT_NEAR(pixel(1, 0), 0.75, 1e-12);
}

TEST_F(SampleTest, UniformBlockIsFilledWithoutRays) {
    t_->interpolateUnderSamples = 0;
    bareScene.color = sampleUniform;
    sampleCorners(1);
    for (int32_t y = 1; y <= 4; y++)
        KxPictSampleCorner(t_, 0, y);
    KxPictSampleCorner(t_, 4, 4);
    bareTraces = 0;
    KxPictSampleBlock(t_, 0, 0, 4, 4);
    EXPECT_EQ(bareTraces, 0);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 4; x++)
            EXPECT_DOUBLE_EQ(pixel(x, y), 0.5);
}

TEST_F(SampleTest, UniformBlockInterpolatesCorners) {
    t_->interpolateUnderSamples = 1;
    t_->aaLimit = 0.05;
    bareScene.color = sampleRamp;
    sampleCorners(1);
    for (int32_t y = 1; y <= 4; y++)
        KxPictSampleCorner(t_, 0, y);
    KxPictSampleCorner(t_, 4, 4);
    KxPictSampleBlock(t_, 0, 0, 4, 4);
    // Bilinear in x and y: the ramp itself at every top-left corner.
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 4; x++)
            EXPECT_NEAR(pixel(x, y), sampleRamp(x, y), 1e-12) << x << "," << y;
}

TEST_F(SampleTest, OnePixelBlockGoesToThePixel) {
    bareScene.color = sampleUniform;
    sampleCorners(2);
    KxPictSampleBlock(t_, 3, 0, 4, 1);
    EXPECT_DOUBLE_EQ(pixel(3, 0), 0.5);
}

TEST_F(SampleTest, BlockAcrossAnEdgeRefinesOnlyThere) {
    bareScene.color = sampleVerticalEdge;
    t_->aaDepth = 4;
    sampleCorners(1);
    firstRowEdges();
    for (int32_t y = 1; y <= 4; y++)
        KxPictSampleCorner(t_, 0, y);
    KxPictSampleCorner(t_, 4, 4);
    KxPictSampleBlock(t_, 0, 0, 4, 4);
    for (int32_t y = 0; y < 4; y++) {
        EXPECT_DOUBLE_EQ(pixel(0, y), 1.0);
        EXPECT_DOUBLE_EQ(pixel(1, y), 1.0);
        EXPECT_NEAR(pixel(2, y), 0.3, 0.07) << "row " << y;
        EXPECT_DOUBLE_EQ(pixel(3, y), 0.0);
    }
}

TEST_F(SampleTest, StochasticMinimumAndMaximumAreNeverAveraged) {
    t_->options |= KxPictOPT_STOCHASTIC;
    t_->aaDepth = 2;
    KxPictSetupSubSamples(t_);
    channels_[2].filter = 2; // maximum of the sub-samples
    bareScene.color = sampleVerticalEdge;
    sampleCorners(2);
    t_->image.hEdges[0][2] = 128;
    KxPictSamplePixel(t_, 2, 0);
    double depth = pixel(2, 0, 2);
    EXPECT_TRUE(depth == 0.0 || depth == 1.0) << depth;
    double colour = pixel(2, 0, 0);
    EXPECT_GT(colour, 0.0);
    EXPECT_LT(colour, 1.0);
}

// ---- sub-sample grid and points ----

TEST_F(SampleTest, SubSampleGridByDepth) {
    struct Case {
        int32_t depth, columns, rows;
    } const cases[] = {{0, 1, 1}, {1, 2, 1}, {2, 2, 2}, {3, 3, 2}, {6, 4, 4}, {9, 4, 4}, {-3, 1, 1}};
    for (const Case& c : cases) {
        t_->aaDepth = c.depth;
        KxPictSetupSubSamples(t_);
        EXPECT_EQ(t_->image.subColumns, c.columns) << "depth " << c.depth;
        EXPECT_EQ(t_->image.subRows, c.rows) << "depth " << c.depth;
        EXPECT_TRUE(std::isfinite(t_->image.subWeight));
        EXPECT_DOUBLE_EQ(t_->image.subWeight, 1.0 / (c.columns * c.rows));
    }
}

TEST_F(SampleTest, PassesFactorIntoStrata) {
    struct Case {
        int32_t passes, pass, columns, rows, passColumn, passRow;
    } const cases[] = {{6, 5, 2, 3, 1, 2},  {7, 3, 1, 7, 0, 3},  {4, 3, 2, 2, 1, 1},  {1, 0, 1, 1, 0, 0},
                       {6, 11, 2, 3, 1, 2}, {6, -1, 2, 3, 1, 2}, {6, -7, 2, 3, 1, 2}, {0, 0, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        t_->sampleGridY = c.passes;
        t_->sampleGridX = c.pass;
        KxPictSetupSubSamples(t_);
        EXPECT_EQ(t_->image.strataColumns, c.columns) << c.passes << "/" << c.pass;
        EXPECT_EQ(t_->image.strataRows, c.rows) << c.passes << "/" << c.pass;
        EXPECT_EQ(t_->image.passColumn, c.passColumn) << c.passes << "/" << c.pass;
        EXPECT_EQ(t_->image.passRow, c.passRow) << c.passes << "/" << c.pass;
        EXPECT_GE(t_->image.passStratum, 0);
    }
}

TEST_F(SampleTest, JitteredPointsStayInTheirStratumAndRepeat) {
    t_->aaDepth = 2;
    t_->sampleGridY = 6;
    for (int32_t pass = 0; pass < 6; pass++) {
        t_->sampleGridX = pass;
        KxPictSetupSubSamples(t_);
        const KxPictImage& im = t_->image;
        for (int32_t j = 0; j < im.subRows; j++)
            for (int32_t i = 0; i < im.subColumns; i++) {
                KxVECTOR p, q;
                KxPictPixelRayPoint(t_, 3, 2, &p, i, j);
                KxPictPixelRayPoint(t_, 3, 2, &q, i, j);
                EXPECT_EQ(p.x, q.x);
                EXPECT_EQ(p.y, q.y);
                double sx = (p.x - 3) / im.stratumWidth, sy = (p.y - 2) / im.stratumHeight;
                EXPECT_EQ(int32_t(sx), i * im.strataColumns + im.passColumn);
                EXPECT_EQ(int32_t(sy), j * im.strataRows + im.passRow);
                EXPECT_GE(p.x, 3.0);
                EXPECT_LT(p.x, 4.0);
                EXPECT_DOUBLE_EQ(t_->eyeRay->gridX, p.x);
            }
    }
}

TEST_F(SampleTest, LastCornerColumnAndRowAreNotJittered) {
    t_->aaDepth = 2;
    KxPictSetupSubSamples(t_);
    KxVECTOR p;
    KxPictPixelRayPoint(t_, t_->xResol, 3, &p, 1, 1);
    EXPECT_DOUBLE_EQ(p.x, t_->xResol);
    EXPECT_GT(p.y, 3.0);
    KxPictPixelRayPoint(t_, 2, t_->yResol, &p, 1, 1);
    EXPECT_GT(p.x, 2.0);
    EXPECT_DOUBLE_EQ(p.y, t_->yResol);
    KxPictPixelRayPoint(t_, t_->xResol, t_->yResol, &p, 1, 1);
    EXPECT_DOUBLE_EQ(p.x, t_->xResol);
    EXPECT_DOUBLE_EQ(p.y, t_->yResol);
}

TEST_F(SampleTest, EyeRayAimedAtTheOriginKeepsAZeroDirection) {
    t_->projection = 0;
    KxVECTOR zero{0, 0, 0};
    t_->eyeRay->dir = {1, 2, 3};
    KxPictAimEyeRay(t_, &zero);
    EXPECT_EQ(t_->eyeRay->dir.x, 0.0);
    EXPECT_EQ(t_->eyeRay->dir.y, 0.0);
    EXPECT_EQ(t_->eyeRay->dir.z, 0.0);
    KxVECTOR p{0, 3, 4};
    KxPictAimEyeRay(t_, &p);
    EXPECT_DOUBLE_EQ(t_->eyeRay->dir.y, 0.6);
    t_->projection = 1;
    KxPictAimEyeRay(t_, &p);
    EXPECT_DOUBLE_EQ(t_->eyeRay->origin.z, 4.0) << "a parallel view moves the origin";
}

// ---- memory mode ----

TEST(ImageMemoryMode, FromLightsSurfacesProcessorsAndMemory) {
    struct Case {
        int64_t lights, surfaces, processors, kilobytes;
        int32_t mode;
    } const cases[] = {
        {0, 1000, 8, 10000, 0},
        {4, 2000, 8, 16000, 2},
        {0, 70000, 8, 0, 1},              // nothing reported: 500,000 KB
        {0, 70000, 0, 500000, 0},         // no processor count: one
        {40, 1000000, 64, 16000000, 2},   // 41 x 1M x 64 overflows 32 bits
        {40, 1000000, 64, 2000000000, 1}, // 2,624,000,000 / 2e9 = 1
        {40, 1000000, 64, 3000000000, 0},
        {-5, -5, -5, -5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxPictMemoryModeFor(c.lights, c.surfaces, c.processors, c.kilobytes), c.mode)
            << c.lights << " " << c.surfaces << " " << c.processors << " " << c.kilobytes;
}

} // namespace
