// Scan-line polygon rasteriser: row spans, boolean combination, clipping, wrapping and queries.
#include <cmath>
#include <limits>
#include <vector>

#include "frio_fixture.h"
#include "kx/kxsrender.h"
#include "kxtest.h"

namespace {
struct Span {
    double x0, x1, y;
};

struct Pt {
    double x, y;
};

class SRenderTest : public FrioTest {
  protected:
    void SetUp() override {
        FrioTest::SetUp();
        r_ = KxSRenderAlloc();
        ASSERT_NE(r_, nullptr);
    }
    void TearDown() override {
        KxSRenderFree(r_);
        FrioTest::TearDown();
    }
    void polygon(const std::vector<Pt>& pts) {
        ASSERT_EQ(KxSRenderMoveTo(r_, pts[0].x, pts[0].y), 1);
        for (size_t i = 1; i < pts.size(); ++i)
            ASSERT_EQ(KxSRenderLineTo(r_, pts[i].x, pts[i].y), 1);
        KxSRenderEndPolygon(r_);
    }
    void square(double x0, double y0, double x1, double y1) {
        polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    std::vector<Span> spans() {
        std::vector<Span> out;
        Span s{};
        for (int32_t i = 0; KxSRenderGetScanline(r_, i, &s.x0, &s.x1, &s.y); ++i)
            out.push_back(s);
        return out;
    }
    void expectSpans(const std::vector<Span>& want) {
        std::vector<Span> got = spans();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].x0, want[i].x0, 1e-9) << "span " << i;
            EXPECT_NEAR(got[i].x1, want[i].x1, 1e-9) << "span " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << "span " << i;
        }
    }
    KxSRender* r_ = nullptr;
};

TEST_F(SRenderTest, FreshRecordHoldsItsDefaults) {
    EXPECT_EQ(r_->edgeCapacity, 200);
    EXPECT_EQ(r_->spanCapacity, 200);
    EXPECT_EQ(r_->objectCapacity, 20);
    EXPECT_EQ(r_->contourStart, 0);
    EXPECT_DOUBLE_EQ(r_->rowStep, 0.1);
    EXPECT_EQ(r_->booleanMode, 2);
    EXPECT_EQ(r_->edgeCount, 0);
    EXPECT_EQ(r_->objectCount, 0);
}

TEST_F(SRenderTest, EmptyRasteriserScansOneRowWithoutSpans) {
    EXPECT_EQ(KxSRenderRender(r_), 1);
    EXPECT_TRUE(spans().empty());
    EXPECT_EQ(KxSRenderGetScanline(r_, 0, nullptr, nullptr, nullptr), 0);
}

TEST_F(SRenderTest, UnitSquareRowsIncludeTopButNotBottom) {
    struct Case {
        double step;
        std::vector<double> rows;
    };
    const Case cases[] = {
        {0.25, {0.25, 0.5, 0.75, 1.0}},
        // 0.3 does not divide the height: the last row sits exactly at the top.
        {0.3, {0.3, 0.6, 0.9, 1.0}},
        {2.0, {1.0}},
    };
    for (const Case& c : cases) {
        KxSRenderBeginPolygon(r_);
        square(0, 0, 1, 1);
        KxSRenderStepY(r_, c.step);
        ASSERT_EQ(KxSRenderRender(r_), 1);
        std::vector<Span> want;
        for (double y : c.rows)
            want.push_back({0, 1, y});
        SCOPED_TRACE(c.step);
        expectSpans(want);
        EXPECT_EQ(KxSRenderGetScanline(r_, int32_t(want.size()), nullptr, nullptr, nullptr), 0);
    }
}

TEST_F(SRenderTest, SlantedEdgesAreSteppedRowByRow) {
    // Triangle with apex at the top: the span narrows linearly.
    polygon({{0, 0}, {4, 0}, {2, 4}});
    KxSRenderStepY(r_, 1.0);
    ASSERT_EQ(KxSRenderRender(r_), 1);
    expectSpans({{0.5, 3.5, 1}, {1, 3, 2}, {1.5, 2.5, 3}, {2, 2, 4}});
}

TEST_F(SRenderTest, BooleanModesCombineOverlappingObjects) {
    struct Case {
        int32_t mode;
        std::vector<Span> want;
    };
    const Case cases[] = {
        {0, {{0, 3, 1}}},
        {1, {{1, 2, 1}}},
        {2, {{0, 1, 1}, {2, 3, 1}}},
    };
    for (const Case& c : cases) {
        KxSRender* r = KxSRenderAlloc();
        ASSERT_NE(r, nullptr);
        std::swap(r, r_);
        KxSRenderBeginPolygon(r_);
        KxSRenderNewObject(r_);
        square(0, 0, 2, 2);
        KxSRenderNewObject(r_);
        square(1, 0, 3, 2);
        KxSRenderBoolean(r_, c.mode);
        KxSRenderClip(r_, -10, 10, 1.0, 1.0);
        KxSRenderStepY(r_, 0.5);
        ASSERT_EQ(KxSRenderRender(r_), 1);
        SCOPED_TRACE(c.mode);
        expectSpans(c.want);
        std::swap(r, r_);
        KxSRenderFree(r);
    }
}

TEST_F(SRenderTest, NegatedObjectFillsTheClipRectangleAroundIt) {
    struct Case {
        double lo, hi, clip, step, row;
        std::vector<Span> atRow; // spans of the row inside the square
        Span outside;            // span of a row outside it
    };
    const Case cases[] = {
        // The span opened before the first crossing starts at left - 1 = -0.5, raised to the clip left.
        {0.5, 0.7, 1.0, 0.2, 0.6, {{0, 0.5, 0.6}, {0.7, 1, 0.6}}, {0, 1, 0}},
        // Here left - 1 = 1 lies inside the clip rectangle and stays.
        {2, 4, 10, 1, 3, {{1, 2, 3}, {4, 10, 3}}, {1, 10, 0}},
    };
    for (const Case& c : cases) {
        KxSRenderBeginPolygon(r_);
        KxSRenderNega(r_, 1);
        KxSRenderNewObject(r_);
        square(c.lo, c.lo, c.hi, c.hi);
        KxSRenderNega(r_, 0);
        KxSRenderClip(r_, 0, c.clip, 0, c.clip);
        KxSRenderStepY(r_, c.step);
        ASSERT_EQ(KxSRenderRender(r_), 1);
        std::vector<Span> got = spans();
        std::vector<Span> row;
        for (const Span& s : got)
            if (std::fabs(s.y - c.row) < 1e-9) row.push_back(s);
        ASSERT_EQ(row.size(), c.atRow.size());
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_NEAR(row[i].x0, c.atRow[i].x0, 1e-9);
            EXPECT_NEAR(row[i].x1, c.atRow[i].x1, 1e-9);
        }
        ASSERT_FALSE(got.empty());
        EXPECT_NEAR(got.front().x0, c.outside.x0, 1e-9);
        EXPECT_NEAR(got.front().x1, c.outside.x1, 1e-9);
        EXPECT_NEAR(got.front().y, c.outside.y, 1e-9);
        EXPECT_NEAR(got.back().y, c.clip, 1e-9);
        KxSRenderFree(r_);
        r_ = KxSRenderAlloc();
        ASSERT_NE(r_, nullptr);
    }
}

TEST_F(SRenderTest, PointQueriesOnTheUnitSquare) {
    square(0, 0, 1, 1);
    KxSRenderPrepare(r_);
    struct Case {
        double x, y;
        int32_t inside, onEdge;
    };
    // Right and top sides are inside, left and bottom sides outside; the order moves the window up and down.
    const Case cases[] = {
        {0.5, 0.5, 1, 0}, {1.0, 0.5, 1, 1}, {0.0, 0.5, 0, 1},    {0.5, 1.0, 1, 1}, {0.5, 0.0, 0, 1},
        {0.2, 0.9, 1, 0}, {1.5, 0.5, 0, 0}, {0.5, -0.5, 0, 0},   {0.5, 0.1, 1, 0}, {0.999, 0.999, 1, 0},
        {0.5, 0.3, 1, 0}, {2.0, 2.0, 0, 0}, {0.9995, 0.5, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxSRenderIsInside(r_, c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(KxSRenderPointOnEdge(r_, c.x, c.y), c.onEdge) << c.x << "," << c.y;
    }
}

TEST_F(SRenderTest, PointQueriesAgreeWithTheScanOfAStar) {
    // A concave polygon with many edges; every scanned span's midpoint is inside, its ends' outsides not.
    std::vector<Pt> pts;
    for (int i = 0; i < 300; ++i) {
        double a = 2 * M_PI * i / 300.0;
        double rad = (i % 2) ? 0.4 : 1.0;
        pts.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
    polygon(pts);
    EXPECT_GT(r_->edgeCapacity, 200);
    KxSRenderStepY(r_, 0.01);
    ASSERT_EQ(KxSRenderRender(r_), 1);
    std::vector<Span> got = spans();
    ASSERT_GT(got.size(), 200u);
    for (size_t i = 0; i < got.size(); ++i) {
        const Span& s = got[i];
        if (s.x1 - s.x0 > 1e-3) {
            EXPECT_EQ(KxSRenderIsInside(r_, (s.x0 + s.x1) / 2, s.y), 1) << s.y;
        }
        if (i + 1 < got.size() && got[i + 1].y == s.y && got[i + 1].x0 - s.x1 > 1e-3) {
            EXPECT_EQ(KxSRenderIsInside(r_, (s.x1 + got[i + 1].x0) / 2, s.y), 0) << s.y;
        }
        if (i > 0) {
            EXPECT_TRUE(got[i - 1].y < s.y || (got[i - 1].y == s.y && got[i - 1].x1 <= s.x0));
        }
    }
}

TEST_F(SRenderTest, BadRowStepFailsInsteadOfLoopingForever) {
    const double steps[] = {0.0, -0.25, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    square(0, 0, 1, 1);
    for (double step : steps) {
        KxSRenderStepY(r_, step);
        ReportCapture report;
        EXPECT_EQ(KxSRenderRender(r_), 0) << step;
        EXPECT_NE(report.text().find("row step"), std::string::npos);
    }
    KxSRenderStepY(r_, 0.5);
    EXPECT_EQ(KxSRenderRender(r_), 1);
    EXPECT_EQ(spans().size(), 2u);
}

TEST_F(SRenderTest, WrapShiftsWholeUnitsOrAddsPeriodicCopies) {
    struct Case {
        double lo, hi;
        bool wrapY;
        double wantLo, wantHi;
        int32_t wantEdges;
        double copyShift; // shift of edge 4 against edge 0
    };
    const Case cases[] = {
        {2.2, 2.6, false, 0.2, 0.6, 4, 0},  {-0.3, 0.4, false, -0.3, 0.4, 8, 1},
        {0.6, 1.3, false, 0.6, 1.3, 8, -1}, {-1.8, -1.4, true, 0.2, 0.6, 4, 0},
        {0.2, 0.8, true, 0.2, 0.8, 4, 0},
    };
    for (const Case& c : cases) {
        KxSRenderBeginPolygon(r_);
        KxSRenderNewObject(r_);
        if (c.wrapY)
            square(0.1, c.lo, 0.9, c.hi);
        else
            square(c.lo, 0.1, c.hi, 0.9);
        ASSERT_EQ(c.wrapY ? KxSRenderWrapY(r_, 0, 1) : KxSRenderWrapX(r_, 0, 1), 1);
        SCOPED_TRACE(c.lo);
        ASSERT_EQ(r_->edgeCount, c.wantEdges);
        double lo = 1e30, hi = -1e30;
        for (int32_t i = 0; i < 4; ++i) {
            const KxSRenderEdge& e = r_->edges[i];
            lo = std::min({lo, c.wrapY ? e.y0 : e.x0, c.wrapY ? e.y1 : e.x1});
            hi = std::max({hi, c.wrapY ? e.y0 : e.x0, c.wrapY ? e.y1 : e.x1});
        }
        EXPECT_NEAR(lo, c.wantLo, 1e-12);
        EXPECT_NEAR(hi, c.wantHi, 1e-12);
        if (c.wantEdges > 4) {
            EXPECT_NEAR(r_->edges[4].x0 - r_->edges[0].x0, c.copyShift, 1e-12);
            EXPECT_EQ(r_->edges[4].active, 0);
        }
        for (int32_t i = 0; i < r_->edgeCount; ++i) {
            const KxSRenderEdge& e = r_->edges[i];
            EXPECT_TRUE(r_->left <= std::min(e.x0, e.x1) && std::max(e.x0, e.x1) <= r_->right);
            EXPECT_TRUE(r_->bottom <= std::min(e.y0, e.y1) && std::max(e.y0, e.y1) <= r_->top);
        }
    }
}

TEST_F(SRenderTest, WrappedObjectFillsBothEndsOfThePeriod) {
    KxSRenderNewObject(r_);
    square(-0.3, 0, 0.4, 1);
    ASSERT_EQ(KxSRenderWrapX(r_, 0, 1), 1);
    KxSRenderBoolean(r_, 0);
    KxSRenderClip(r_, 0, 1, 0, 1);
    KxSRenderStepY(r_, 1.0);
    ASSERT_EQ(KxSRenderRender(r_), 1);
    expectSpans({{0, 0.4, 1}, {0.7, 1, 1}});
}

TEST_F(SRenderTest, SwapYXScansColumnsAndSwapsBack) {
    square(0, 0, 2, 1);
    KxSRenderClip(r_, 0.5, 1.5, -1, 2);
    KxSRenderSwapYX(r_);
    EXPECT_DOUBLE_EQ(r_->clipLeft, -1);
    EXPECT_DOUBLE_EQ(r_->clipBottom, 0.5);
    EXPECT_DOUBLE_EQ(r_->right, 1);
    EXPECT_DOUBLE_EQ(r_->top, 2);
    KxSRenderStepY(r_, 0.5);
    ASSERT_EQ(KxSRenderRender(r_), 1);
    // Columns x = 0.5, 1 and 1.5 of the original, each covering y 0..1.
    expectSpans({{0, 1, 0.5}, {0, 1, 1.0}, {0, 1, 1.5}});
    KxSRenderSwapYX(r_);
    EXPECT_DOUBLE_EQ(r_->clipLeft, 0.5);
    EXPECT_DOUBLE_EQ(r_->right, 2);
    EXPECT_DOUBLE_EQ(r_->edges[0].x0 + r_->edges[1].x0 + r_->edges[2].x0 + r_->edges[3].x0, 4);
}

TEST_F(SRenderTest, EndPolygon2ClosesAlongTheXAxis) {
    KxSRenderBeginPolygon(r_);
    EXPECT_EQ(KxSRenderEndPolygon2(r_), 0);
    ASSERT_EQ(KxSRenderMoveTo(r_, 0, 1), 1);
    ASSERT_EQ(KxSRenderLineTo(r_, 1, 2), 1);
    ASSERT_EQ(KxSRenderLineTo(r_, 2, 1), 1);
    ASSERT_EQ(KxSRenderEndPolygon2(r_), 5);
    EXPECT_EQ(r_->contourStart, -1);
    EXPECT_DOUBLE_EQ(r_->bottom, 0);
    const double want[5][4] = {{0, 1, 1, 2}, {1, 2, 2, 1}, {2, 1, 2, 0}, {2, 0, 0, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(r_->edges[i].x0, want[i][0]) << i;
        EXPECT_DOUBLE_EQ(r_->edges[i].y0, want[i][1]) << i;
        EXPECT_DOUBLE_EQ(r_->edges[i].x1, want[i][2]) << i;
        EXPECT_DOUBLE_EQ(r_->edges[i].y1, want[i][3]) << i;
    }
    EXPECT_EQ(KxSRenderEndPolygon2(r_), 5); // no contour open any more
    KxSRenderStepY(r_, 0.5);
    ASSERT_EQ(KxSRenderRender(r_), 1);
    EXPECT_EQ(KxSRenderIsInside(r_, 1, 0.5), 1);
}

TEST_F(SRenderTest, SegmentQueriesClassifyAndFindTheCrossing) {
    square(0, 0, 1, 1);
    KxSRenderPrepare(r_);
    struct Case {
        double x0, y0, x1, y1;
        int32_t want;
        bool crossing;
        double cx, cy;
    };
    const Case cases[] = {
        {0.2, 0.2, 0.8, 0.7, 1, false, 0, 0},
        {1.5, 0.2, 1.8, 0.9, -1, false, 0, 0},
        {-2, -2, -1, -1, -1, false, 0, 0},
        {0.5, 0.5, 1.5, 0.5, 0, true, 1.0, 0.5},
        {0.5, 0.2, 0.5, 1.6, 0, true, 0.5, 1.0},
        {-0.5, 0.5, 1.8, 0.5, 0, true, 1.0, 0.5}, // two crossings: the one farther from both ends
    };
    for (const Case& c : cases) {
        double x = -99, y = -99;
        EXPECT_EQ(KxSRenderLineInside(r_, c.x0, c.y0, c.x1, c.y1, &x, &y), c.want) << c.x0 << "," << c.y0;
        if (c.crossing) {
            EXPECT_NEAR(x, c.cx, 1e-9);
            EXPECT_NEAR(y, c.cy, 1e-9);
        } else {
            EXPECT_EQ(x, -99);
        }
    }
}

TEST_F(SRenderTest, SearchEdgeNarrowsOnTheBoundary) {
    square(0, 0, 1, 1);
    KxSRenderPrepare(r_);
    double x = 0, y = 0;
    // The first point lies on the boundary, the second inside: the search moves toward the first.
    KxSRenderSearchEdge(r_, 1.0, 0.5, 0.2, 0.5, &x, &y);
    EXPECT_NEAR(y, 0.5, 1e-12);
    EXPECT_LT(x, 1.0);
    EXPECT_GT(x, 0.95);
    // Both ends and the midpoint off the boundary: the midpoint stays.
    KxSRenderSearchEdge(r_, 0.2, 0.2, 0.6, 0.6, &x, &y);
    EXPECT_DOUBLE_EQ(x, 0.4);
    EXPECT_DOUBLE_EQ(y, 0.4);
}

TEST_F(SRenderTest, ManyObjectsGrowTheObjectTable) {
    KxSRenderBoolean(r_, 0);
    for (int i = 0; i < 45; ++i) {
        KxSRenderNewObject(r_);
        square(i, 0, i + 0.5, 1);
    }
    EXPECT_EQ(r_->objectCount, 45);
    EXPECT_GE(r_->objectCapacity, 45);
    EXPECT_EQ(r_->edges[4 * 44].object, 44);
    KxSRenderStepY(r_, 1.0);
    ASSERT_EQ(KxSRenderRender(r_), 1);
    std::vector<Span> got = spans();
    ASSERT_EQ(got.size(), 45u);
    for (int i = 0; i < 45; ++i) {
        EXPECT_DOUBLE_EQ(got[i].x0, i);
        EXPECT_DOUBLE_EQ(got[i].x1, i + 0.5);
    }
}
} // namespace
