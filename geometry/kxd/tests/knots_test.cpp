// Knot vectors: spacing rules, end rules, periodic update, reversal and normalisation.
#include "kxdtest.h"

namespace {

void ExpectKnots(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-12) << "knot " << i;
}

// Knot intervals of a closed vector repeat with the point count as period.
void ExpectPeriodic(const std::vector<double>& k, int order, int count) {
    for (size_t i = 0; i + count + 1 < k.size(); i++)
        EXPECT_NEAR(k[i + count + 1] - k[i + count], k[i + 1] - k[i], 1e-12) << "interval " << i;
}

std::vector<KxVECTOR4> Polyline(std::initializer_list<KxVECTOR> pts) {
    std::vector<KxVECTOR4> v;
    for (auto p : pts)
        v.push_back({p.x, p.y, p.z, 1});
    return v;
}

} // namespace

TEST(KnotVectors, UniformOpenIsClampedByEndsMultiple) {
    std::vector<double> k(10);
    ASSERT_EQ(KxPaUniform(k.data(), nullptr, 4, 6, 0), 1);
    ASSERT_EQ(KxPaEndsMultiple(k.data(), nullptr, 4, 6, 0), 1);
    ExpectKnots(k, {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1});
}

TEST(KnotVectors, UniformClosedIsPeriodic) {
    std::vector<double> k(5 + 7);
    KxPaUniform(k.data(), nullptr, 4, 5, 1);
    KxPaEndsPeriodic(k.data(), nullptr, 4, 5, 1);
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(k[i], (i - 3) / 5.0, 1e-12);
}

TEST(KnotVectors, OpenFreeEndsRepeatTheEndIntervals) {
    std::vector<double> k(7);
    auto pts = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 3, 0}, {1, 4, 0}});
    KxPaChordLength(k.data(), pts.data(), 3, 4, 0);
    KxPaEndsPeriodic(k.data(), pts.data(), 3, 4, 0);
    // Two spans from the mean of two chords each: (1 + 3) / 2 and (3 + 1) / 2.
    ExpectKnots(k, {-1, -0.5, 0, 0.5, 1, 1.5, 2});
}

TEST(KnotVectors, ChordLengthAndCentripetalFollowThePolygon) {
    auto pts = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 3, 0}});
    std::vector<double> k(5);
    KxPaChordLength(k.data(), pts.data(), 2, 3, 0);
    KxPaEndsMultiple(k.data(), pts.data(), 2, 3, 0);
    ExpectKnots(k, {0, 0, 0.25, 1, 1});
    KxPaCentripetal(k.data(), pts.data(), 2, 3, 0);
    KxPaEndsMultiple(k.data(), pts.data(), 2, 3, 0);
    ExpectKnots(k, {0, 0, 1 / (1 + std::sqrt(3.0)), 1, 1});
}

TEST(KnotVectors, StrideFormsReadEveryStridethPoint) {
    // Column 0 of a 2 x 3 net: the points 0, 2 and 4.
    auto net = Polyline({{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {9, 9, 9}, {1, 3, 0}, {9, 9, 9}});
    std::vector<double> k(5);
    KxPaChordLengthEx(k.data(), net.data(), 2, 3, 0, 2);
    KxPaEndsMultiple(k.data(), net.data(), 2, 3, 0);
    ExpectKnots(k, {0, 0, 0.25, 1, 1});
}

TEST(KnotVectors, CoincidentPointsKeepSpansOpen) {
    auto pts = Polyline({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    std::vector<double> k(6);
    KxPaChordLength(k.data(), pts.data(), 2, 4, 0);
    EXPECT_GT(k[3], k[2]);
}

TEST(KnotVectors, BezierOpenGroupsKnotsPerSegment) {
    // Two cubic segments whose polygons are 1 and 3 long.
    auto pts = Polyline({{0, 0, 0}, {0.25, 0, 0}, {0.75, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    std::vector<double> k(11);
    KxPaBezier(k.data(), pts.data(), 4, 7, 0);
    KxPaEndsMultiple(k.data(), pts.data(), 4, 7, 0);
    ExpectKnots(k, {0, 0, 0, 0, 0.25, 0.25, 0.25, 1, 1, 1, 1});
    KxPaUniformBezier(k.data(), 4, 7, 0);
    KxPaEndsMultiple(k.data(), nullptr, 4, 7, 0);
    ExpectKnots(k, {0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1});
}

TEST(KnotVectors, BezierClosedCurvePassesThroughTheSegmentEnds) {
    TestCurve c(4, 6, true, true);
    KxPaBezier(c.knots.data(), c.points.data(), 4, 6, 1);
    KxPaEndsPeriodic(c.knots.data(), c.points.data(), 4, 6, 1);
    ExpectPeriodic(c.knots, 4, 6);
    EXPECT_LT(Dist(c.at(0), c.points[0]), 1e-12);
    double brk = c.knots[3 + 3];
    EXPECT_LT(Dist(c.at(brk), c.points[3]), 1e-12);
    EXPECT_LT(Dist(c.at(1), c.points[0]), 1e-12);
}

TEST(KnotVectors, UpdatePeriodicRebuildsTheEnds) {
    std::vector<double> k = {9, 9, 9, 0, 0.1, 0.5, 0.6, 1, 9, 9, 9};
    ASSERT_EQ(KxPaUpdatePeriodicKnots(k.data(), 4, 4), 1);
    ExpectPeriodic(k, 4, 4);
    ExpectKnots(k, {-0.9, -0.5, -0.4, 0, 0.1, 0.5, 0.6, 1, 1.1, 1.5, 1.6});
}

TEST(KnotVectors, MakeHeadMultipleClampsOnlyTheStart) {
    std::vector<double> k = {-0.3, -0.2, -0.1, 0, 0.5, 1, 1.1, 1.2, 1.3};
    KxPaMakeHeadMultiple(k.data(), 4, 5);
    ExpectKnots(k, {0, 0, 0, 0, 0.5, 1, 1.1, 1.2, 1.3});
}

TEST(KnotVectors, CustomNormalisesTheDomain) {
    std::vector<double> k = {2, 2, 2, 2, 3, 5, 5, 5, 5};
    KxPaCustom(k.data(), nullptr, 4, 5, 0, 1);
    ExpectKnots(k, {0, 0, 0, 0, 1.0 / 3, 1, 1, 1, 1});
    // Decreasing values from a damaged file are made non-decreasing first.
    std::vector<double> bad = {0, 0, 0, 0, 0.8, 0.4, 1, 1, 1};
    KxPaCustom(bad.data(), nullptr, 4, 5, 0, 1);
    for (size_t i = 1; i < bad.size(); i++)
        EXPECT_LE(bad[i - 1], bad[i]);
    // An empty domain becomes uniform and clamped.
    std::vector<double> flat(9, 3.0);
    KxPaCustom(flat.data(), nullptr, 4, 5, 0, 1);
    ExpectKnots(flat, {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
}

TEST(KnotVectors, SwapDirReversesOpenCurves) {
    TestCurve c(4, 7, false, true);
    TestCurve r = c;
    KxNuSwapCtrlPoints(r.points.data(), r.count, 1);
    KxPaSwapDir(r.knots.data(), 4, 7, 0);
    EXPECT_LT(MaxGap([&](double g) { return r.at(g); }, [&](double g) { return c.at(1 - g); }), 1e-12);
}

TEST(KnotVectors, SwapDirReversesClosedCurves) {
    for (int order : {2, 3, 4, 5}) {
        SCOPED_TRACE(order);
        TestCurve c(order, 7, true, true);
        TestCurve r = c;
        KxNuSwapCtrlPoints(r.points.data(), r.count, 1);
        KxPaSwapDir(r.knots.data(), order, 7, 1);
        // The reversed curve starts elsewhere: find where, then it must run backwards.
        double best = 0, bestD = 1e300;
        for (int i = 0; i < 20000; i++) {
            double d = Dist(r.at(0), c.at(i / 20000.0));
            if (d < bestD) bestD = d, best = i / 20000.0;
        }
        for (double h = 1e-4; h > 1e-13; h *= 0.5)
            for (double s : {best - h, best + h})
                if (Dist(r.at(0), c.at(s)) < bestD) bestD = Dist(r.at(0), c.at(s)), best = s;
        EXPECT_LT(MaxGap([&](double g) { return r.at(g); }, [&](double g) { return c.at(best - g); }), 1e-7);
    }
}

TEST(KnotVectors, GetIntervalGivesTheDomain) {
    std::vector<double> k = {-0.5, -0.4, 0, 0, 0.1, 0.5, 0.6, 1, 1.1, 1.5, 1.6};
    double s = -1, e = -1;
    ASSERT_EQ(KxPaGetInterval(&s, &e, k.data(), 4, 4, 1), 1);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 1);
    ASSERT_EQ(KxPaGetInterval(&s, &e, k.data(), 6, 4, 0), 1);
    EXPECT_EQ(e, 0.6);
}

TEST(KnotVectors, BadArgumentsAreReported) {
    std::vector<double> k(10);
    struct Case {
        const char* what;
        int result;
    };
    ReportCapture cap;
    Case cases[] = {
        {"null knots", KxPaUniform(nullptr, nullptr, 4, 6, 0)},
        {"order 0", KxPaChordLength(k.data(), nullptr, 0, 6, 0)},
        {"order 17", KxPaEndsMultiple(k.data(), nullptr, 17, 6, 0)},
        {"no points", KxPaEndsPeriodic(k.data(), nullptr, 4, 0, 1)},
        {"stride 0", KxPaUniformEx(k.data(), nullptr, 4, 6, 0, 0)},
    };
    std::string text = cap.text();
    for (auto c : cases)
        EXPECT_EQ(c.result, 0) << c.what;
    EXPECT_NE(text.find("order 17"), std::string::npos);
    EXPECT_NE(text.find("missing knot vector"), std::string::npos);
}
