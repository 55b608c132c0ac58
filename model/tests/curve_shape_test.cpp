// Curve preparation end conditions and the point conversions of type changes.
#include "curve_fixture.h"

namespace {

using CurveShape = CurveTest;

TEST_F(CurveShape, StartConditionIsClampedIntoTheRange) {
    double lo = 0, hi = 100;
    void* c = curveWith(KxCURVTYPE_NURBS, {{{0, 100}, {1, 100}, {2, 0}}});
    KxSetAttrs(c, KxCURVA_MinY, &lo, KxCURVA_MaxY, &hi, KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi, KxTAG_END);
    setPoints(c, 0, {{0, 100}, {1, 100}, {2, 0}});
    // The first inner control of the interpolating spline is the start condition's point.
    KxSetAttrs(c, KxCURVA_Type, KxCURVTYPE_BEZIER, KxTAG_END);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 7u);
    EXPECT_DOUBLE_EQ(pts[1].x, 0.5);
    EXPECT_DOUBLE_EQ(pts[1].y, 100); // 325/3 before clamping
    EXPECT_NEAR(pts[3].x, 1, 1e-9);
    EXPECT_NEAR(pts[3].y, 100, 1e-9);
}

TEST_F(CurveShape, BooleanToBezierMakesStraightThirds) {
    void* c = curveWith(KxCURVTYPE_BOOLEAN, {{{0, 0}, {10, 10}}});
    KxSetAttrs(c, KxCURVA_Type, KxCURVTYPE_BEZIER, KxTAG_END);
    EXPECT_EQ(intAttr(c, KxCURVA_Type), KxCURVTYPE_BEZIER);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 4u);
    const double xs[] = {0, 10.0 / 3, 20.0 / 3, 10};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(pts[i].x, xs[i], 1e-12);
        EXPECT_NEAR(pts[i].y, xs[i], 1e-12);
    }
}

TEST_F(CurveShape, PnurbsToBezierKeepsTheShape) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}, {10, 30}, {20, 5}, {40, 12}}});
    const double at[] = {3, 10, 14, 33};
    double before[4];
    for (int i = 0; i < 4; i++)
        before[i] = eval(c, at[i]);
    KxSetAttrs(c, KxCURVA_Type, KxCURVTYPE_BEZIER, KxTAG_END);
    EXPECT_EQ(pointsOf(c, 0).size(), 10u);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(eval(c, at[i]), before[i], 1e-9) << at[i];
}

TEST_F(CurveShape, BezierToPolylineKeepsTheKeys) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 0}, {1, 5}, {2, 5}, {3, 3}, {4, 1}, {5, 1}, {6, 9}}});
    KxSetAttrs(c, KxCURVA_Type, KxCURVTYPE_POLYLINE, KxTAG_END);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].x, 0);
    EXPECT_DOUBLE_EQ(pts[1].x, 3);
    EXPECT_DOUBLE_EQ(pts[2].x, 6);
}

TEST_F(CurveShape, BezierPointsAreCompletedToWholeSegments) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 0}, {9, 3}}});
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_DOUBLE_EQ(pts[1].x, 3);
    EXPECT_DOUBLE_EQ(pts[1].y, 1);
    EXPECT_DOUBLE_EQ(pts[2].x, 6);
    EXPECT_DOUBLE_EQ(pts[2].y, 2);
    setPoints(c, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    EXPECT_EQ(pointsOf(c, 0).size(), 7u);
    setPoints(c, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    EXPECT_EQ(pointsOf(c, 0).size(), 4u);
}

TEST_F(CurveShape, BezierEvaluatesItsChain) {
    // One segment with handles at thirds of a line: y = x/3 exactly.
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 0}, {3, 1}, {6, 2}, {9, 3}}});
    for (double x : {0.0, 1.5, 4.0, 8.9})
        EXPECT_NEAR(eval(c, x), x / 3, 1e-9) << x;
}

} // namespace
