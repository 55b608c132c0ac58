// Parameter distributions, parameter-vector folding and the sorted-array search.
#include "kxdtest.h"

namespace {

std::vector<double> Line(int count, auto f) {
    std::vector<double> v;
    for (int i = 0; i < count; i++)
        v.push_back(f(i));
    return v;
}

bool Contains(const std::vector<double>& v, double x) {
    for (double y : v)
        if (std::fabs(y - x) < 1e-12) return true;
    return false;
}

void ExpectSpread(const std::vector<double>& v) {
    ASSERT_FALSE(v.empty());
    EXPECT_DOUBLE_EQ(v.front(), 0.0);
    EXPECT_DOUBLE_EQ(v.back(), 1.0);
    for (size_t i = 1; i < v.size(); i++)
        EXPECT_LE(v[i - 1], v[i]) << "line " << i;
}

} // namespace

TEST(Distributions, NPartPutsLinesOnThePerimeterCorners) {
    for (int n : {5, 6, 9, 13, 20, 41}) {
        SCOPED_TRACE(n);
        auto v = Line(n, [&](int i) { return NPart(5, i, n, 1); });
        ExpectSpread(v);
        for (double c : {0.25, 0.5, 0.75})
            EXPECT_TRUE(Contains(v, c)) << c;
    }
    // Spare lines are shared out evenly: 9 lines give every side one line in its middle.
    EXPECT_DOUBLE_EQ(NPart(5, 1, 9, 1), 0.125);
    EXPECT_DOUBLE_EQ(NPart(5, 7, 9, 1), 0.875);
}

TEST(Distributions, ThreePartHitsTheBandBordersInBothModes) {
    for (int mode : {0, 1})
        for (int n : {4, 5, 8, 12, 30}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " count " << n);
            auto v = Line(n, [&](int i) { return ThreePart(i, n, mode, 1.0 / 3, 2.0 / 3); });
            ExpectSpread(v);
            EXPECT_TRUE(Contains(v, 1.0 / 3));
            EXPECT_TRUE(Contains(v, 2.0 / 3));
        }
    // A sector's faces are flat: mode 1 gives every spare line to the mantle.
    EXPECT_DOUBLE_EQ(ThreePart(1, 10, 1, 1.0 / 3, 2.0 / 3), 1.0 / 3);
    EXPECT_DOUBLE_EQ(ThreePart(8, 10, 1, 1.0 / 3, 2.0 / 3), 2.0 / 3);
}

TEST(Distributions, TwoPartReachesTheSplitAtLineK) {
    struct Case {
        int n, k;
    } cases[] = {{10, 2}, {10, 7}, {5, 1}, {5, 3}, {3, 1}, {40, 8}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " lines, k " << c.k);
        auto v = Line(c.n, [&](int i) { return TwoPart(i, c.n, c.k, 0, 0.5); });
        ExpectSpread(v);
        EXPECT_DOUBLE_EQ(v[c.k], 0.5);
    }
    // k out of range is kept inside so that both bands keep a line.
    EXPECT_DOUBLE_EQ(TwoPart(3, 4, 3, 0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(TwoPart(2, 4, 3, 0, 0.5), 0.5);
}

TEST(Distributions, FewLinesStaySpreadOverTheRange) {
    EXPECT_DOUBLE_EQ(NPart(5, 0, 1, 1), 0.0);
    EXPECT_DOUBLE_EQ(NPart(5, 2, 3, 1), 1.0);
    EXPECT_DOUBLE_EQ(ThreePart(1, 3, 0, 1.0 / 3, 2.0 / 3), 0.5);
    EXPECT_DOUBLE_EQ(TwoPart(1, 2, 1, 0, 0.5), 1.0);
}

TEST(ParameterVectors, ClipNormalizeAndFloor) {
    struct Case {
        double in, clip, norm, floor;
    } cases[] = {
        {0.3, 0.3, 0.3, 0}, {1.5, 1, 0.5, 1}, {-0.25, 0, 0.75, -1}, {1.0, 1, 1.0, 0},
        {0.0, 0, 0, 0},     {2.0, 1, 0, 2},   {-3.0, 0, 0, -3},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.in);
        KxVECTOR p{c.in, 0.5, c.in}, r;
        KxPaClip(&r, &p);
        EXPECT_DOUBLE_EQ(r.x, c.clip);
        EXPECT_DOUBLE_EQ(r.y, 0.5);
        KxPaNormalize(&r, &p);
        EXPECT_DOUBLE_EQ(r.x, c.norm);
        EXPECT_DOUBLE_EQ(r.z, c.norm);
        KxVECTOR k;
        KxPaFloor(&k, &p);
        EXPECT_DOUBLE_EQ(k.x, c.floor);
        EXPECT_DOUBLE_EQ(k.y, 0);
        // The periods and the reduced value give the parameter back.
        EXPECT_DOUBLE_EQ(r.x + k.x, c.in);
    }
    KxVECTOR p{1.5, 0, 0};
    KxPaNormalize(&p, &p); // in place
    EXPECT_DOUBLE_EQ(p.x, 0.5);
}

TEST(SortedSearch, FindIntervalGivesTheLastValueNotAbove) {
    const double v[] = {0, 1, 1, 2, 5};
    struct Case {
        double x;
        int expect;
    } cases[] = {{-1, -1}, {0, 0}, {0.5, 0}, {1, 2}, {1.5, 2}, {2, 3}, {4.9, 3}, {5, 4}, {9, 4}};
    for (auto c : cases)
        EXPECT_EQ(KxFindInterval(v, 5, c.x), c.expect) << c.x;
    EXPECT_EQ(KxFindInterval(v, 0, 1.0), -1);
    EXPECT_EQ(KxFindInterval(nullptr, 0, 1.0), -1);
}

TEST(SortedSearch, MissingArrayIsReported) {
    ReportCapture cap;
    EXPECT_EQ(KxFindInterval(nullptr, 3, 1.0), -1);
    EXPECT_NE(cap.text().find("KxFindInterval"), std::string::npos);
}
