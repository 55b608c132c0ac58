// Curve evaluation: every type inside and outside its points, extrapolation modes, the evaluation
// messages and the geometry-library calls seen through the curve.
#include <cmath>

#include "curve_fixture.h"

namespace {

using CurveEval = CurveTest;

TEST_F(CurveEval, DefaultCurveIsTheDiagonalHeldFlatOutside) {
    void* c = curve();
    EXPECT_EQ(intAttr(c, KxCURVA_Type), KxCURVTYPE_PNURBS);
    EXPECT_EQ(intAttr(c, KxCURVA_PointCount0), 3);
    for (double x : {0.0, 10.0, 25.0, 50.0, 73.0, 99.0, 100.0})
        EXPECT_NEAR(eval(c, x), x, 1e-6) << x;
    EXPECT_DOUBLE_EQ(eval(c, -5), 0);
    EXPECT_DOUBLE_EQ(eval(c, 250), 100);
}

// A Bezier curve completes a single point to a segment, so it is left out here.
TEST_F(CurveEval, SinglePointHoldsForEveryTypeAndMode) {
    for (int32_t type = 0; type <= 3; type++)
        for (int32_t mode = 0; mode <= 2; mode++) {
            void* c = curveWith(type, {{{5, 7}}}, mode);
            for (double x : {-100.0, 0.0, 5.0, 6.0, 1e6})
                EXPECT_DOUBLE_EQ(eval(c, x), 7) << "type " << type << " mode " << mode << " x " << x;
        }
}

TEST_F(CurveEval, EmptySubCurveEvaluatesToZero) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{}});
    EXPECT_EQ(intAttr(c, KxCURVA_PointCount0), 0);
    EXPECT_DOUBLE_EQ(eval(c, 3), 0);
}

struct OutsideCase {
    int32_t type;
    int32_t mode;
    double x;
    double expect;
};

// Points (10, 0) and (20, 10): straight for every type but Boolean.
TEST_F(CurveEval, OutsideThePointsByMode) {
    const OutsideCase cases[] = {
        {KxCURVTYPE_POLYLINE, KxCURVEXT_FLAT, 25, 10},   {KxCURVTYPE_POLYLINE, KxCURVEXT_FLAT, 0, 0},
        {KxCURVTYPE_POLYLINE, KxCURVEXT_LINEAR, 25, 15}, {KxCURVTYPE_POLYLINE, KxCURVEXT_LINEAR, 0, -10},
        {KxCURVTYPE_POLYLINE, KxCURVEXT_REPEAT, 25, 5},  {KxCURVTYPE_POLYLINE, KxCURVEXT_REPEAT, 5, 5},
        {KxCURVTYPE_POLYLINE, KxCURVEXT_REPEAT, 0, 10},  {KxCURVTYPE_NURBS, KxCURVEXT_LINEAR, 30, 20},
        {KxCURVTYPE_NURBS, KxCURVEXT_REPEAT, 25, 5},     {KxCURVTYPE_PNURBS, KxCURVEXT_LINEAR, 22, 12},
        {KxCURVTYPE_PNURBS, KxCURVEXT_REPEAT, 20, 0},    {KxCURVTYPE_PNURBS, KxCURVEXT_REPEAT, 0, 0},
        {KxCURVTYPE_PNURBS, KxCURVEXT_REPEAT, 27, 7},    {KxCURVTYPE_BOOLEAN, KxCURVEXT_LINEAR, 30, 10},
        {KxCURVTYPE_BOOLEAN, KxCURVEXT_REPEAT, 25, 0},
    };
    for (const auto& k : cases) {
        void* c = curveWith(k.type, {{{10, 0}, {20, 10}}}, k.mode);
        EXPECT_NEAR(eval(c, k.x), k.expect, 1e-5) << "type " << k.type << " mode " << k.mode << " x " << k.x;
    }
}

TEST_F(CurveEval, BooleanStepsHoldUntilTheNextPoint) {
    void* c = curveWith(KxCURVTYPE_BOOLEAN, {{{0, 1}, {10, 5}}}, KxCURVEXT_LINEAR);
    EXPECT_DOUBLE_EQ(eval(c, 9.999), 1);
    EXPECT_DOUBLE_EQ(eval(c, 10), 5);
    EXPECT_DOUBLE_EQ(eval(c, 50), 5);
    void* d = curveWith(KxCURVTYPE_BOOLEAN, {{{0, 1}, {10, 5}, {20, 2}, {30, 9}}});
    EXPECT_DOUBLE_EQ(eval(d, 15), 5);
    EXPECT_DOUBLE_EQ(eval(d, 20), 2);
    EXPECT_DOUBLE_EQ(eval(d, 29), 2);
}

TEST_F(CurveEval, PolylineInterpolatesEachSegment) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 20}, {20, 0}, {40, 10}}});
    EXPECT_DOUBLE_EQ(eval(c, 5), 10);
    EXPECT_DOUBLE_EQ(eval(c, 15), 10);
    EXPECT_DOUBLE_EQ(eval(c, 30), 5);
    EXPECT_DOUBLE_EQ(eval(c, 10), 20);
}

// Interpolation (KxInverse), span search and de Boor evaluation: the B-spline passes through every point.
TEST_F(CurveEval, NurbsPassesThroughItsPoints) {
    const std::vector<CurvePt> pts = {{0, 0}, {10, 5}, {20, -3}, {30, 8}, {45, 2}};
    void* c = curveWith(KxCURVTYPE_NURBS, {pts}, KxCURVEXT_LINEAR);
    for (const auto& p : pts)
        EXPECT_NEAR(eval(c, p.x), p.y, 1e-9) << p.x;
}

TEST_F(CurveEval, NurbsOfThreeDiagonalPointsStaysNearTheDiagonal) {
    void* c = curve(KxCURVA_Type, KxCURVTYPE_NURBS);
    for (double x : {0.0, 50.0, 100.0})
        EXPECT_NEAR(eval(c, x), x, 1e-9);
    for (double x = 0; x <= 100; x += 5)
        EXPECT_NEAR(eval(c, x), x, 5.0) << x;
}

// The Bezier chain (KxNuToBezier) holds 3(n-1)+1 entries whose segment ends are the points.
TEST_F(CurveEval, PnurbsPassesThroughItsPointsOnAChainOfOneSegmentPerGap) {
    const std::vector<CurvePt> pts = {{0, 0}, {10, 5}, {20, -3}, {30, 8}, {45, 2}};
    void* c = curveWith(KxCURVTYPE_PNURBS, {pts}, KxCURVEXT_LINEAR);
    for (const auto& p : pts)
        EXPECT_NEAR(eval(c, p.x), p.y, 1e-6) << p.x;
    std::vector<double> out(3 * 200);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_EVALXYPOINTS, 0, reinterpret_cast<intptr_t>(out.data()),
                          reinterpret_cast<KxMsgArgs>(intptr_t(200))),
              4 * 16 + 1);
    EXPECT_DOUBLE_EQ(out[3 * 64], 45);
    EXPECT_DOUBLE_EQ(out[3 * 64 + 1], 2);
}

TEST_F(CurveEval, FlatEndsNeedNoPreparation) {
    // Interior points at one x: the interpolation cannot be solved, yet the ends answer.
    void* c = curveWith(KxCURVTYPE_NURBS, {{{0, 1}, {5, 2}, {5, 3}, {9, 4}}});
    ReportCapture cap;
    EXPECT_DOUBLE_EQ(eval(c, 0), 1);
    EXPECT_DOUBLE_EQ(eval(c, 9), 4);
    EXPECT_DOUBLE_EQ(eval(c, 2), 0); // preparation failed
}

TEST_F(CurveEval, TransformIntTruncatesTowardZero) {
    void* up = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 19.5}}});
    void* down = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, -19.5}}});
    int32_t v = 2;
    KxSendMsgA3(up, KxCURVM_TRANSFORM_I, 0, 0, &v);
    EXPECT_EQ(v, 3);
    v = 2;
    KxSendMsgA3(down, KxCURVM_TRANSFORM_I, 0, 0, &v);
    EXPECT_EQ(v, -3);
}

TEST_F(CurveEval, ComponentTransformsUseOneSubCurveEach) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 10}}, {{0, 0}, {10, 20}}, {{0, 0}, {10, 30}}});
    double v[3] = {5, 5, 1};
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v), reinterpret_cast<intptr_t>(c));
    EXPECT_DOUBLE_EQ(v[0], 5);
    EXPECT_DOUBLE_EQ(v[1], 10);
    EXPECT_DOUBLE_EQ(v[2], 3);
    EXPECT_DOUBLE_EQ(evalN(c, 2, 10), 30);
}

// A k-component transform on a curve of fewer sub-curves leaves the missing components alone.
TEST_F(CurveEval, ComponentsOfMissingSubCurvesStayUnchanged) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 10}}, {{0, 0}, {10, 20}}});
    for (uint32_t method : {KxCURVM_TRANSFORM_V, KxCURVM_TRANSFORM_C, KxCURVM_TRANSFORM_V4,
                            KxCURVM_TRANSFORM_C4, KxCURVM_TRANSFORM_AXIS, KxCURVM_TRANSFORM_CSYS}) {
        double v[13];
        for (int i = 0; i < 13; i++)
            v[i] = 5 + i;
        KxSendMsgA3(c, method, 0, 0, v);
        EXPECT_DOUBLE_EQ(v[0], 5);
        EXPECT_DOUBLE_EQ(v[1], 12);
        for (int i = 2; i < 13; i++)
            EXPECT_DOUBLE_EQ(v[i], 5 + i) << method << " component " << i;
    }
    EXPECT_EQ(KxCURVM_TRANSFORM_CS, 49018u);
    EXPECT_DOUBLE_EQ(evalN(c, 7, 4.5), 4.5); // no such sub-curve: unchanged
}

TEST_F(CurveEval, DeriveGivesChordSlopes) {
    void* c = curve();
    double x[3] = {100, -1, 0}, out[3] = {9, 9, 9};
    KxSendMsgA3(c, KxCURVM_DERIVE, reinterpret_cast<intptr_t>(x), 0, out);
    EXPECT_DOUBLE_EQ(out[0], 1);
    EXPECT_DOUBLE_EQ(out[1], 0);
    EXPECT_DOUBLE_EQ(out[2], 0);
    x[0] = -1;
    KxSendMsgA3(c, KxCURVM_DERIVE, reinterpret_cast<intptr_t>(x), 0, out);
    EXPECT_DOUBLE_EQ(out[0], 0);
}

TEST_F(CurveEval, EvalXYPointsFillsWithinCapacity) {
    void* b = curveWith(KxCURVTYPE_BOOLEAN, {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}});
    double out[3 * 20] = {};
    auto call = [&](void* c, int64_t m) {
        return KxSendMsgA3(c, KxCURVM_EVALXYPOINTS, 0, reinterpret_cast<intptr_t>(out),
                           reinterpret_cast<KxMsgArgs>(intptr_t(m)));
    };
    EXPECT_EQ(call(b, 1), 1);
    EXPECT_EQ(call(b, 20), 9); // five steps: 2(5-1)+1
    EXPECT_DOUBLE_EQ(out[3 * 1], 1);
    EXPECT_DOUBLE_EQ(out[3 * 1 + 1], 1);
    EXPECT_DOUBLE_EQ(out[3 * 2 + 1], 2);
    void* p = curveWith(KxCURVTYPE_POLYLINE, {{{0, 1}, {1, 2}, {2, 3}}});
    EXPECT_EQ(call(p, 2), 2);
    void* n = curveWith(KxCURVTYPE_NURBS, {{{0, 0}, {10, 5}, {20, 0}}});
    EXPECT_EQ(call(n, 20), 9); // 20/6 samples in each of two spans, then the end
    EXPECT_EQ(KxSendMsgA3(p, KxCURVM_EVALXYPOINTS, 3, reinterpret_cast<intptr_t>(out),
                          reinterpret_cast<KxMsgArgs>(intptr_t(20))),
              0); // no sub-curve 3
}

TEST_F(CurveEval, SharpPointsMakeAStraightSegment) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0, 0}, {10, 10, 1}, {20, 0, 1}, {30, 10, 0}}});
    EXPECT_NEAR(eval(c, 15), 5, 1e-6);
    EXPECT_NEAR(eval(c, 12), 8, 1e-6);
}

TEST_F(CurveEval, PnurbsStaysSingleValuedInX) {
    double lo = 0, hi = 100;
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}, {1, 100}, {100, 0}}});
    KxSetAttrs(c, KxCURVA_MinY, &lo, KxCURVA_MaxY, &hi, KxTAG_END);
    setPoints(c, 0, {{0, 0}, {1, 100}, {100, 0}});
    std::vector<double> out(3 * 40);
    int64_t n = KxSendMsgA3(c, KxCURVM_EVALXYPOINTS, 0, reinterpret_cast<intptr_t>(out.data()),
                            reinterpret_cast<KxMsgArgs>(intptr_t(40)));
    ASSERT_GT(n, 2);
    for (int64_t i = 1; i < n; i++)
        EXPECT_LE(out[3 * (i - 1)], out[3 * i]) << i;
    // The chain made points: every inner control lies within its segment in x.
    KxSetAttrs(c, KxCURVA_Type, KxCURVTYPE_BEZIER, KxTAG_END);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 7u);
    for (size_t s = 0; s + 3 < pts.size(); s += 3)
        for (size_t j = 1; j <= 2; j++) {
            EXPECT_GE(pts[s + j].x, pts[s].x);
            EXPECT_LE(pts[s + j].x, pts[s + 3].x);
        }
}

} // namespace
