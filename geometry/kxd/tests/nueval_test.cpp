// NURBS evaluation: spans, parameter maps, multiplicities, points, derivatives, sampling, meshes.
#include "kxdtest.h"

namespace {

const double kClamped[] = {0, 0, 0, 0, 0.25, 0.5, 0.5, 1, 1, 1, 1}; // 7 points, order 4

KxVECTOR Xyz(const KxVECTOR4& p) {
    return {p.x, p.y, p.z};
}

} // namespace

TEST(NurbsEval, ClampedCubicWithUnitWeightsIsItsBezierCurve) {
    TestCurve c(4, 4, false, false);
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    c.knots.assign(knots, knots + 8);
    KxVECTOR p[4];
    for (int i = 0; i < 4; i++)
        p[i] = Xyz(c.points[i]);
    EXPECT_LT(MaxGap([&](double g) { return Xyz(c.at(g)); },
                     [&](double g) {
                         KxVECTOR r;
                         return *KxEvaluateBezierVector(&r, &p[0], &p[1], &p[2], &p[3], g);
                     }),
              1e-12);
}

TEST(NurbsEval, UniformCubicMatchesTheBSplineFootprintFormula) {
    const double knots[] = {-3, -2, -1, 0, 1, 2, 3, 4};
    KxVECTOR4 p[4] = {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, -1, 1, 1}, {4, 0, 2, 1}};
    for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        KxVECTOR4 r;
        ASSERT_EQ(KxNuEval(&r, p, knots, u, 3, 4, 4), 1);
        double b0 = std::pow(1 - u, 3), b1 = 3 * u * u * u - 6 * u * u + 4,
               b2 = -3 * u * u * u + 3 * u * u + 3 * u + 1, b3 = u * u * u;
        EXPECT_NEAR(r.x, (b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x) / 6, 1e-12) << u;
        EXPECT_NEAR(r.y, (b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y) / 6, 1e-12) << u;
        EXPECT_NEAR(r.w, 1, 1e-12);
    }
}

TEST(NurbsEval, RationalQuadraticTracesAnExactCircle) {
    const double h = std::sqrt(0.5);
    KxVECTOR4 p[3] = {{1, 0, 0, 1}, {1, 1, 0, h}, {0, 1, 0, 1}};
    const double knots[] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i <= 20; i++) {
        KxVECTOR4 r;
        KxNuEvalG(&r, p, knots, i / 20.0, 3, 3, 0);
        EXPECT_NEAR(std::hypot(r.x, r.y), 1.0, 1e-12) << i;
    }
}

TEST(NurbsEval, ClosedCurvesArePeriodic) {
    TestCurve c(4, 6, true, true);
    EXPECT_LT(Dist(c.at(0), c.at(1)), 1e-12);
    EXPECT_LT(Dist(c.at(1.25), c.at(0.25)), 1e-12);
    EXPECT_LT(Dist(c.at(-0.25), c.at(0.75)), 1e-12);
    // Uniform closed cubic at a knot: (P[i] + 4 P[i + 1] + P[i + 2]) / 6.
    TestCurve u(4, 5, true, false, false);
    for (int i = 0; i < 5; i++) {
        KxVECTOR4 e = u.at(i / 5.0);
        const KxVECTOR4 &a = u.points[i], &b = u.points[(i + 1) % 5], &d = u.points[(i + 2) % 5];
        EXPECT_NEAR(e.x, (a.x + 4 * b.x + d.x) / 6, 1e-12);
        EXPECT_NEAR(e.y, (a.y + 4 * b.y + d.y) / 6, 1e-12);
    }
}

TEST(NurbsEval, DerivativesMatchFiniteDifferences) {
    struct Case {
        int order, count;
        bool closed, weighted;
    } cases[] = {{2, 5, false, false}, {3, 6, false, true}, {4, 7, false, true},
                 {4, 6, true, true},   {5, 8, true, false}, {6, 9, false, true}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " closed " << c.closed);
        TestCurve cur(c.order, c.count, c.closed, c.weighted);
        const double h = 1e-5;
        for (double g : {0.13, 0.37, 0.61, 0.88}) {
            KxVECTOR d1, d2;
            ASSERT_EQ(KxNuDeriveG(&d1, cur.points.data(), cur.knots.data(), g, c.order, c.count, c.closed, 1),
                      1);
            KxVECTOR4 a = cur.at(g - h), b = cur.at(g + h), m = cur.at(g);
            KxVECTOR fd{(b.x - a.x) / (2 * h), (b.y - a.y) / (2 * h), (b.z - a.z) / (2 * h)};
            EXPECT_LT(Dist(d1, fd), 1e-5 * (1 + std::sqrt(fd.x * fd.x + fd.y * fd.y + fd.z * fd.z)));
            if (c.order < 3) continue;
            ASSERT_EQ(KxNuDeriveG(&d2, cur.points.data(), cur.knots.data(), g, c.order, c.count, c.closed, 2),
                      1);
            KxVECTOR fd2{(b.x - 2 * m.x + a.x) / (h * h), (b.y - 2 * m.y + a.y) / (h * h),
                         (b.z - 2 * m.z + a.z) / (h * h)};
            EXPECT_LT(Dist(d2, fd2), 2e-3 * (1 + std::sqrt(fd2.x * fd2.x + fd2.y * fd2.y + fd2.z * fd2.z)));
        }
    }
}

TEST(NurbsEval, LocalDerivativeScalesWithTheDomain) {
    TestCurve c(4, 7, false, true);
    std::vector<double> k = c.knots;
    for (double& x : k)
        x = 3 + 2 * x; // domain [3, 5]
    double t = 3.8;
    int span = KxNuFindInterval(k.data(), t, 4, 7, 0);
    KxVECTOR dl, dg;
    KxNuDerive(&dl, c.points.data(), k.data(), t, span, 4, 7, 1);
    KxNuDeriveG(&dg, c.points.data(), c.knots.data(), 0.4, 4, 7, 0, 1);
    EXPECT_LT(Dist(KxVECTOR{dl.x * 2, dl.y * 2, dl.z * 2}, dg), 1e-9);
}

TEST(NurbsSpans, FindIntervalSkipsEmptySpansAndClamps) {
    struct Case {
        double t;
        int span;
    } cases[] = {{0, 3}, {0.1, 3}, {0.25, 4}, {0.3, 4}, {0.5, 6}, {0.7, 6}, {1, 6}, {-1, 3}, {2, 6}};
    for (auto c : cases)
        EXPECT_EQ(KxNuFindInterval(kClamped, c.t, 4, 7, 0), c.span) << c.t;
    // Closed: spans run to count + order - 2.
    std::vector<double> k(5 + 7);
    KxPaUniform(k.data(), nullptr, 4, 5, 1);
    EXPECT_EQ(KxNuFindInterval(k.data(), 0.95, 4, 5, 1), 7);
    EXPECT_EQ(KxNuFindInterval(k.data(), 1.0, 4, 5, 1), 7);
}

TEST(NurbsSpans, GlobalAndLocalParametersMapBothWays) {
    std::vector<double> k(kClamped, kClamped + 11);
    for (double& x : k)
        x = 2 + 4 * x; // domain [2, 6]
    double t = 0.375;
    EXPECT_EQ(KxNuGToL(k.data(), &t, 4, 7, 0), 4);
    EXPECT_DOUBLE_EQ(t, 3.5);
    EXPECT_DOUBLE_EQ(KxNuLToG(k.data(), 3.5, 4, 7, 0), 0.375);
    double u = 0.75;
    EXPECT_DOUBLE_EQ(KxNuGetLocalParam(&u, k.data(), 4, 7, 0), 5.0);
    EXPECT_DOUBLE_EQ(u, 5.0);
    // A closed curve wraps the global parameter.
    std::vector<double> c(5 + 7);
    KxPaUniform(c.data(), nullptr, 4, 5, 1);
    double w = 1.4;
    KxNuGToL(c.data(), &w, 4, 5, 1);
    EXPECT_NEAR(w, 0.4, 1e-12);
}

TEST(NurbsSpans, MultiplicityAndBreakPoints) {
    const double k[] = {0, 0, 0, 0, 0.3, 0.5, 0.5, 0.5, 0.8, 1, 1, 1, 1}; // 9 points, order 4
    EXPECT_EQ(KxNuGetMultiplicity(k, 0.5, 4, 9, 0), 3);
    EXPECT_EQ(KxNuGetMultiplicity(k, 0.5 + 1e-13, 4, 9, 0), 3);
    EXPECT_EQ(KxNuGetMultiplicity(k, 0.4, 4, 9, 0), 0);
    EXPECT_EQ(KxNuGetMultiplicity(k, 0.0, 4, 9, 0), 4);
    EXPECT_EQ(KxNuFindBreakPoint(k, 0, 4, 9, 0), 5);
    EXPECT_EQ(KxNuFindBreakPoint(k, 6, 4, 9, 0), 0);
    EXPECT_EQ(KxNuFindBreakPoint(kClamped, 0, 4, 7, 0), 0); // a double knot is no corner of a cubic
    EXPECT_EQ(KxNuFindBreakPoint(kClamped, 0, 3, 8, 0), 5); // but of a quadratic
}

TEST(NurbsEval, SpansPastAnOpenDomainEndGiveTheEndPoint) {
    TestCurve c(4, 7, false, true);
    KxVECTOR4 end = c.at(1);
    // The knot-handle resampling walks spans order + i - 1 for every point i.
    for (int i = 0; i < c.count; i++) {
        int span = c.order + i - 1;
        double t = c.knots[std::min<size_t>(span, c.knots.size() - 1)];
        KxVECTOR4 r;
        ASSERT_EQ(KxNuEval(&r, c.points.data(), c.knots.data(), t, span, 4, 7), 1);
        if (span >= c.count) {
            EXPECT_LT(Dist(r, end), 1e-12) << i;
        }
    }
}

TEST(NurbsEval, ZeroWeightsEvaluateAsPlainValues) {
    KxVECTOR4 v[4] = {{0, 10, 0, 0}, {1, 20, 0, 0}, {2, 30, 0, 0}, {3, 40, 0, 0}};
    const double knots[] = {0, 0, 1, 2, 3, 3};
    KxVECTOR4 r;
    KxNuEval(&r, v, knots, 1.5, 2, 2, 4);
    EXPECT_DOUBLE_EQ(r.x, 1.5);
    EXPECT_DOUBLE_EQ(r.y, 25);
    EXPECT_DOUBLE_EQ(r.w, 0);
    KxNuEval4D(&r, v, knots, 0.5, 1, 2);
    EXPECT_DOUBLE_EQ(r.y, 15);
}

TEST(NurbsSampling, CountsAndEndsOfEveryForm) {
    TestCurve open(4, 7, false, true), closed(4, 6, true, true);
    std::vector<KxVECTOR> buf(200);
    struct Case {
        const char* what;
        int written, expect;
    };
    Case cases[] = {
        {"open to end", KxNuEvalCurve3DToEnd(buf.data(), open.points.data(), open.knots.data(), 4, 7, 0, 5),
         4 * 5 + 1},
        {"open", KxNuEvalCurve3D(buf.data(), open.points.data(), open.knots.data(), 4, 7, 0, 5), 4 * 5},
        {"closed", KxNuEvalCurve3D(buf.data(), closed.points.data(), closed.knots.data(), 4, 6, 1, 3), 6 * 3},
        {"closed to end",
         KxNuEvalCurve3DToEnd(buf.data(), closed.points.data(), closed.knots.data(), 4, 6, 1, 3), 19},
        {"range",
         KxNuEvalCurve3DMinMax(buf.data(), open.points.data(), open.knots.data(), 4, 7, 0, 5, 0.2, 0.7), 10},
        {"range to end",
         KxNuEvalCurve3DToEndMinMax(buf.data(), open.points.data(), open.knots.data(), 4, 7, 0, 5, 0.2, 0.7),
         11},
        {"no steps to end",
         KxNuEvalCurve3DToEnd(buf.data(), open.points.data(), open.knots.data(), 4, 7, 0, 0), 1},
    };
    for (auto c : cases)
        EXPECT_EQ(c.written, c.expect) << c.what;

    int n = KxNuEvalCurve3DToEnd(buf.data(), open.points.data(), open.knots.data(), 4, 7, 0, 5);
    EXPECT_LT(Dist(buf[0], Xyz(open.at(0))), 1e-12);
    EXPECT_LT(Dist(buf[n - 1], Xyz(open.at(1))), 1e-12);
    n = KxNuEvalCurve3DToEnd(buf.data(), closed.points.data(), closed.knots.data(), 4, 6, 1, 3);
    EXPECT_LT(Dist(buf[n - 1], buf[0]), 1e-12);
    n = KxNuEvalCurve3DToEndMinMax(buf.data(), open.points.data(), open.knots.data(), 4, 7, 0, 5, 0.2, 0.7);
    EXPECT_LT(Dist(buf[0], Xyz(open.at(0.2))), 1e-12);
    EXPECT_LT(Dist(buf[n - 1], Xyz(open.at(0.7))), 1e-12);
}

TEST(NurbsSampling, EmptySpansRepeatTheirPoint) {
    TestCurve c(4, 7, false, false);
    c.knots.assign(kClamped, kClamped + 11);
    std::vector<KxVECTOR> buf(4 * 4 + 1);
    ASSERT_EQ(KxNuEvalCurve3DToEnd(buf.data(), c.points.data(), c.knots.data(), 4, 7, 0, 4), 17);
    // Span 5 is empty: its four samples all sit at t = 0.5.
    for (int i = 8; i < 12; i++)
        EXPECT_LT(Dist(buf[i], Xyz(c.at(0.5))), 1e-12) << i;
}

TEST(NurbsMesh, BilinearPatchAndTensorProduct) {
    KxVECTOR4 quad[4] = {{0, 0, 0, 1}, {2, 0, 0, 1}, {0, 1, 1, 1}, {2, 1, 3, 1}};
    const double k2[] = {0, 0, 1, 1};
    KxVECTOR4 r;
    ASSERT_EQ(KxNuEvalMeshG(&r, quad, k2, k2, 2, 2, 2, 2, 0.5, 0.25, 0, 0), 1);
    EXPECT_NEAR(r.x, 1.0, 1e-12);
    EXPECT_NEAR(r.y, 0.25, 1e-12);
    EXPECT_NEAR(r.z, 0.75 * 0 + 0.25 * 2, 1e-12);

    // Rows are one weighted curve moved along z: the surface is the curve moved by v.
    TestCurve c(4, 6, true, true);
    std::vector<KxVECTOR4> net;
    for (int row = 0; row < 3; row++)
        for (auto p : c.points)
            net.push_back({p.x, p.y, p.z + 2.0 * row, p.w});
    const double kv[] = {0, 0, 0.5, 1, 1};
    for (double u : {0.0, 0.3, 0.77})
        for (double v : {0.0, 0.4, 1.0}) {
            ASSERT_EQ(KxNuEvalMeshG(&r, net.data(), c.knots.data(), kv, 4, 2, 6, 3, u, v, 1, 0), 1);
            KxVECTOR4 e = c.at(u);
            e.z += 4 * v;
            EXPECT_LT(Dist(r, e), 1e-12) << u << " " << v;
            double lu = u, lv = v;
            int su = KxNuGToL(c.knots.data(), &lu, 4, 6, 1), sv = KxNuGToL(kv, &lv, 2, 3, 0);
            KxVECTOR4 s;
            ASSERT_EQ(KxNuEvalMesh(&s, net.data(), c.knots.data(), kv, lu, lv, su, sv, 4, 2, 6, 3), 1);
            EXPECT_LT(Dist(s, r), 1e-12);
        }
}

TEST(NurbsMesh, ClampEvalSpaceWrapsClosedAndClipsOpenDirections) {
    struct Case {
        double u, v;
        int cu, cv;
        double eu, ev;
    } cases[] = {{1.25, 1.25, 1, 0, 0.25, 1},
                 {-0.25, -0.5, 0, 1, 0, 0.5},
                 {0.5, 1.0, 1, 1, 0.5, 1.0},
                 {2.0, 0.3, 1, 0, 0.0, 0.3}};
    for (auto c : cases) {
        KxVECTOR p{c.u, c.v, 7};
        KxNuClampEvalSpace(&p, c.cu, c.cv);
        EXPECT_DOUBLE_EQ(p.x, c.eu);
        EXPECT_DOUBLE_EQ(p.y, c.ev);
        EXPECT_EQ(p.z, 7);
    }
}

TEST(NurbsEval, MisuseIsReportedAndAnswersZero) {
    TestCurve c(4, 7, false, true);
    KxVECTOR4 r;
    KxVECTOR d;
    ReportCapture cap;
    EXPECT_EQ(KxNuEvalG(nullptr, c.points.data(), c.knots.data(), 0.5, 4, 7, 0), 0);
    EXPECT_EQ(KxNuEvalG(&r, nullptr, c.knots.data(), 0.5, 4, 7, 0), 0);
    EXPECT_EQ(KxNuEvalG(&r, c.points.data(), c.knots.data(), 0.5, 0, 7, 0), 0);
    EXPECT_EQ(KxNuEvalG(&r, c.points.data(), c.knots.data(), 0.5, 8, 7, 0), 0);
    EXPECT_EQ(KxNuDeriveG(&d, c.points.data(), c.knots.data(), 0.5, 4, 7, 0, 0), 0);
    EXPECT_EQ(KxNuEvalCurve3DToEnd(nullptr, c.points.data(), c.knots.data(), 4, 7, 0, 5), 0);
    std::string text = cap.text();
    EXPECT_NE(text.find("missing result"), std::string::npos);
    EXPECT_NE(text.find("7 control points do not make a curve of order 8"), std::string::npos);
    EXPECT_NE(text.find("missing sample buffer"), std::string::npos);
}
