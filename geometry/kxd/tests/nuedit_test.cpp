// NURBS construction: knot insertion, degree elevation, reparametrisation, Bezier form, seams.
#include "kxdtest.h"

namespace {

struct Shape {
    int order, count;
    bool closed, weighted;
};
const Shape kShapes[] = {{2, 5, false, false}, {3, 6, false, true}, {4, 7, false, true}, {4, 8, false, false},
                         {2, 5, true, false},  {3, 5, true, true},  {4, 6, true, true},  {5, 7, true, false},
                         {4, 3, true, true},   {4, 60, true, true}, {5, 55, false, true}};

std::string Name(const Shape& s) {
    return testing::PrintToString(s.order) + (s.closed ? " closed " : " open ") +
           testing::PrintToString(s.count);
}

// The curve of a point array and knot vector, as a function of the global parameter.
auto Curve(const std::vector<KxVECTOR4>& p, const std::vector<double>& k, int order, int count, bool closed) {
    return [&p, &k, order, count, closed](double g) {
        KxVECTOR4 r{};
        KxNuEvalG(&r, p.data(), k.data(), g, order, count, closed);
        return r;
    };
}

} // namespace

TEST(KnotInsertion, KeepsTheCurveOfEveryShape) {
    for (const Shape& s : kShapes)
        for (double g : {0.05, 0.3, 0.5, 0.77, 0.999}) {
            SCOPED_TRACE(Name(s) + " at " + testing::PrintToString(g));
            TestCurve c(s.order, s.count, s.closed, s.weighted);
            double t = g;
            int span = KxNuGToL(c.knots.data(), &t, s.order, s.count, s.closed);
            std::vector<KxVECTOR4> np(s.count + 1);
            std::vector<double> nk(c.knots.size() + 1);
            int n = KxNuInsertKnot(np.data(), nk.data(), c.points.data(), c.knots.data(), t, span, s.order,
                                   s.count, s.closed);
            if (s.order == 2 && KxNuGetMultiplicity(c.knots.data(), t, 2, s.count, s.closed) >= 1) continue;
            ASSERT_EQ(n, s.count + 1);
            EXPECT_EQ(KxNuGetMultiplicity(nk.data(), t, s.order, n, s.closed),
                      KxNuGetMultiplicity(c.knots.data(), t, s.order, s.count, s.closed) + 1);
            EXPECT_LT(MaxGap(Curve(np, nk, s.order, n, s.closed), [&](double x) { return c.at(x); }), 1e-10);
            for (size_t i = 1; i < nk.size(); i++)
                EXPECT_LE(nk[i - 1], nk[i]);
        }
}

TEST(KnotInsertion, ClosedInsertionsKeepTheVectorPeriodic) {
    TestCurve c(4, 6, true, true);
    std::vector<KxVECTOR4> p = c.points;
    std::vector<double> k = c.knots;
    int n = 6;
    for (double g : {0.95, 0.02, 0.5, 0.5, 0.1}) {
        double t = g;
        int span = KxNuGToL(k.data(), &t, 4, n, 1);
        std::vector<KxVECTOR4> np(n + 1);
        std::vector<double> nk(k.size() + 1);
        ASSERT_EQ(KxNuInsertKnot(np.data(), nk.data(), p.data(), k.data(), t, span, 4, n, 1), n + 1);
        p = np, k = nk, n++;
        for (size_t i = 0; i + n + 1 < k.size(); i++)
            EXPECT_NEAR(k[i + n + 1] - k[i + n], k[i + 1] - k[i], 1e-12);
    }
    EXPECT_LT(MaxGap(Curve(p, k, 4, n, true), [&](double x) { return c.at(x); }), 1e-10);
}

TEST(KnotInsertion, OpeningAClosedCurveClampsItsEnds) {
    // The curve class opens a closed curve: order - 1 points repeated, the periodic knots read as an
    // open vector, then both domain ends inserted until they are full.
    TestCurve c(4, 6, true, true);
    std::vector<KxVECTOR4> p = c.points;
    for (int i = 0; i < 3; i++)
        p.push_back(c.points[i]);
    std::vector<double> k = c.knots;
    int n = 9;
    for (int end = 0; end < 2; end++)
        for (int guard = 0; guard < 5; guard++) {
            double t = k[end ? n : 3];
            if (KxNuGetMultiplicity(k.data(), t, 4, n, 0) >= 3) break;
            std::vector<KxVECTOR4> np(n + 1);
            std::vector<double> nk(n + 5);
            ASSERT_EQ(KxNuInsertKnot(np.data(), nk.data(), p.data(), k.data(), t, 0, 4, n, 0), n + 1);
            p = np, k = nk, n++;
        }
    EXPECT_EQ(n, 13);
    EXPECT_LT(MaxGap(Curve(p, k, 4, n, false), [&](double x) { return c.at(x); }), 1e-10);
    // Full end knots make the curve meet a control point there (the points before it lie outside
    // the domain).
    EXPECT_LT(Dist(p[2], c.at(0)), 1e-10);
    EXPECT_LT(Dist(p[n - 3], c.at(1)), 1e-10);
}

TEST(KnotInsertion, FullKnotsAndOutsideValuesChangeNothing) {
    TestCurve c(4, 7, false, true);
    c.knots = {0, 0, 0, 0, 0.2, 0.5, 0.5, 0.5, 1, 1, 1};
    std::vector<KxVECTOR4> np(8);
    std::vector<double> nk(12, -7);
    for (double t : {0.5, 0.0, 1.0, 1.5}) {
        EXPECT_EQ(KxNuInsertKnot(np.data(), nk.data(), c.points.data(), c.knots.data(), t, 6, 4, 7, 0), 7)
            << t;
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(Dist(np[i], c.points[i]), 0);
        for (int i = 0; i < 11; i++)
            EXPECT_EQ(nk[i], c.knots[i]);
    }
}

TEST(DegreeElevation, KeepsTheCurveAndRaisesTheOrder) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(Name(s));
        TestCurve c(s.order, s.count, s.closed, s.weighted);
        std::vector<KxVECTOR4> np(2 * s.count + 8 * s.order);
        std::vector<double> nk(3 * c.knots.size());
        int n = KxNuDegreeElevate(np.data(), nk.data(), c.points.data(), c.knots.data(), s.count, s.order,
                                  s.closed);
        ASSERT_GT(n, s.count);
        EXPECT_LE(n, 2 * s.count);
        nk.resize(n + (s.closed ? 2 * (s.order + 1) - 1 : s.order + 1));
        EXPECT_LT(MaxGap(Curve(np, nk, s.order + 1, n, s.closed), [&](double x) { return c.at(x); }), 1e-9);
    }
}

TEST(DegreeElevation, SingleBezierSegmentGainsOnePoint) {
    TestCurve c(4, 4, false, true);
    std::vector<KxVECTOR4> np(16);
    std::vector<double> nk(24);
    ASSERT_EQ(KxNuDegreeElevate(np.data(), nk.data(), c.points.data(), c.knots.data(), 4, 4, 0), 5);
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(nk[i], i < 5 ? 0 : 1, 1e-12);
    EXPECT_LT(Dist(np[0], c.points[0]), 1e-12);
    EXPECT_LT(Dist(np[4], c.points[3]), 1e-12);
}

TEST(Reparametrization, KeepsLowOrderShapesAndEnds) {
    // A straight cubic stays on its line with its ends; a polyline refined keeps its corners' line.
    TestCurve c(4, 6, false, false);
    for (int i = 0; i < 6; i++)
        c.points[i] = {double(i * i), 2.0 * i * i, 1, 1};
    for (int n : {4, 9, 20}) {
        std::vector<KxVECTOR4> np(n);
        std::vector<double> nk(n + 4);
        ASSERT_EQ(KxNuReparam(np.data(), nk.data(), n, c.points.data(), c.knots.data(), 6, 4, 0), 1);
        EXPECT_LT(Dist(np[0], c.points[0]), 1e-9);
        EXPECT_LT(Dist(np[n - 1], c.points[5]), 1e-9);
        for (int i = 0; i < n; i++) {
            EXPECT_NEAR(np[i].y, 2 * np[i].x, 1e-9);
            EXPECT_NEAR(np[i].z, 1, 1e-12);
        }
        EXPECT_EQ(nk[0], 0);
        EXPECT_EQ(nk[n + 3], 1);
    }
}

TEST(Reparametrization, MorePointsFollowTheCurveClosely) {
    for (bool closed : {false, true}) {
        TestCurve c(4, 8, closed, false);
        const int n = 40;
        std::vector<KxVECTOR4> np(n);
        std::vector<double> nk(n + (closed ? 7 : 4));
        ASSERT_EQ(KxNuReparam(np.data(), nk.data(), n, c.points.data(), c.knots.data(), 8, 4, closed), 1);
        // The new uniform knots parametrise differently: compare the traces by nearest distance.
        for (int i = 0; i <= 50; i++) {
            KxVECTOR4 q{};
            KxNuEvalG(&q, np.data(), nk.data(), i / 50.0, 4, n, closed);
            double best = 1e300;
            for (int j = 0; j <= 4000; j++)
                best = std::min(best, Dist(q, c.at(j / 4000.0)));
            EXPECT_LT(best, 0.02) << closed << " " << i;
        }
    }
}

TEST(Reparametrization, FewerPointsThanTheOrderIsRefused) {
    TestCurve c(4, 6, false, false);
    std::vector<KxVECTOR4> np(3);
    std::vector<double> nk(7);
    ReportCapture cap;
    EXPECT_EQ(KxNuReparam(np.data(), nk.data(), 3, c.points.data(), c.knots.data(), 6, 4, 0), 0);
    EXPECT_NE(cap.text().find("3 points do not make a curve of order 4"), std::string::npos);
}

TEST(BezierForm, SegmentsReproduceTheCurve) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(Name(s));
        TestCurve c(s.order, s.count, s.closed, s.weighted);
        const int spans = s.closed ? s.count : s.count - s.order + 1, m = (s.order - 1) * spans + 1;
        std::vector<KxVECTOR4> b(m);
        ASSERT_EQ(KxNuToBezier(b.data(), c.points.data(), c.knots.data(), s.count, s.order, s.closed, 1, 1),
                  1);
        // Each segment, as a clamped curve over its own span, is the curve over that span.
        const int a = s.order - 1;
        for (int j = 0; j < spans; j++) {
            std::vector<KxVECTOR4> seg(b.begin() + j * (s.order - 1),
                                       b.begin() + j * (s.order - 1) + s.order);
            std::vector<double> sk(2 * s.order);
            for (int i = 0; i < s.order; i++)
                sk[i] = 0, sk[s.order + i] = 1;
            double t0 = c.knots[a + j], t1 = c.knots[a + j + 1];
            double g0 = KxNuLToG(c.knots.data(), t0, s.order, s.count, s.closed),
                   g1 = KxNuLToG(c.knots.data(), t1, s.order, s.count, s.closed);
            EXPECT_LT(MaxGap(
                          Curve(seg, sk, s.order, s.order, false),
                          [&](double x) { return c.at(g0 + (g1 - g0) * x); }, 20),
                      1e-10)
                << "segment " << j;
        }
        if (s.closed) {
            EXPECT_LT(Dist(b[m - 1], b[0]), 1e-10);
        }
    }
}

TEST(BezierForm, InPlaceWithStridesConvertsColumns) {
    // A 2-column net; column 1 holds an open cubic of 5 points, converted in place with stride 2.
    TestCurve c(4, 5, false, true);
    const int m = 3 * 2 + 1;
    std::vector<KxVECTOR4> net(2 * m);
    for (int i = 0; i < 5; i++)
        net[2 * i + 1] = c.points[i];
    std::vector<KxVECTOR4> want(m);
    ASSERT_EQ(KxNuToBezier(want.data(), c.points.data(), c.knots.data(), 5, 4, 0, 1, 1), 1);
    ASSERT_EQ(KxNuToBezier(net.data() + 1, net.data() + 1, c.knots.data(), 5, 4, 0, 2, 2), 1);
    for (int i = 0; i < m; i++) {
        EXPECT_LT(Dist(net[2 * i + 1], want[i]), 1e-12) << i;
        EXPECT_NEAR(net[2 * i + 1].w, want[i].w, 1e-12);
        EXPECT_EQ(net[2 * i].x, 0); // column 0 untouched
    }
}

TEST(BezierForm, OptSkipsEmptySpans) {
    TestCurve c(4, 7, false, false);
    c.knots = {0, 0, 0, 0, 0.25, 0.5, 0.5, 1, 1, 1, 1}; // span 5 is empty
    std::vector<KxVECTOR4> b(4 + 6 * 3); // room as the curve class sizes it: order + spans * (order - 1)
    EXPECT_EQ(KxNuToBezierOpt(b.data(), c.points.data(), c.knots.data(), 7, 4, 0, 1, 1), 3 * 3 + 1);
    EXPECT_LT(Dist(b[9], c.at(1)), 1e-12);
    // A closed curve leaves out the repeated start.
    TestCurve d(4, 6, true, true);
    EXPECT_EQ(KxNuToBezierOpt(b.data(), d.points.data(), d.knots.data(), 6, 4, 1, 1, 1), 18);
    EXPECT_LT(Dist(b[0], d.at(0)), 1e-10);
}

TEST(PointForms, ConversionsAndReversal) {
    KxVECTOR4 p{1, 2, 3, 2}, h;
    KxNuRatTo4D(&h, &p);
    EXPECT_EQ(h.x, 2);
    EXPECT_EQ(h.w, 2);
    KxNu4DToRat(&h, &h);
    EXPECT_EQ(Dist(h, p), 0);
    KxVECTOR4 z{1, 2, 3, 0};
    KxNu4DToRat(&z, &z);
    EXPECT_EQ(z.x, 1);
    KxVECTOR v{4, 5, 6};
    KxVECTOR4 r;
    V3ToV4(&r, &v);
    EXPECT_EQ(r.w, 1);
    EXPECT_EQ(r.z, 6);

    std::vector<KxVECTOR4> col = {{0, 0, 0, 1}, {9, 9, 9, 9}, {1, 0, 0, 1}, {9, 9, 9, 9}, {2, 0, 0, 1}};
    KxNuSwapCtrlPoints(col.data(), 3, 2);
    EXPECT_EQ(col[0].x, 2);
    EXPECT_EQ(col[2].x, 1);
    EXPECT_EQ(col[4].x, 0);
    EXPECT_EQ(col[1].x, 9);
}

TEST(PointForms, PolygonTangents) {
    std::vector<KxVECTOR4> sq = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    KxVECTOR t;
    ASSERT_EQ(KxNuPolygonTangent(&t, sq.data(), 4, 0, 0), 1);
    EXPECT_NEAR(t.x, 1, 1e-12);
    KxNuPolygonTangent(&t, sq.data(), 4, 3, 0);
    EXPECT_NEAR(t.x, -1, 1e-12);
    KxNuPolygonTangent(&t, sq.data(), 4, 1, 0);
    EXPECT_NEAR(t.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(t.y, std::sqrt(0.5), 1e-12);
    KxNuPolygonTangent(&t, sq.data(), 4, 0, 1);
    EXPECT_NEAR(t.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(t.y, -std::sqrt(0.5), 1e-12);
}

TEST(ParameterSeams, RemapModuloUnwrapsAndOpensWindingCurves) {
    // Crosses the u seam once going right: 0.8, 0.9, 0.05, 0.2.
    std::vector<KxVECTOR4> p = {{0.8, 0.5, 0, 1}, {0.9, 0.5, 0, 1}, {0.05, 0.5, 0, 1}, {0.2, 0.5, 0, 1}};
    KxVECTOR4* out = nullptr;
    ASSERT_EQ(KxNuRemapModulo(p.data(), 4, 3, 0, 1, 0, &out), 4);
    EXPECT_NEAR(out[2].x, 1.05, 1e-12);
    EXPECT_NEAR(out[3].x, 1.2, 1e-12);
    KxFreeMem(out);
    // A closed loop around the cylinder winds once: it becomes open with order - 1 more points.
    std::vector<KxVECTOR4> ring;
    for (int i = 0; i < 6; i++)
        ring.push_back({i / 6.0 + 0.05, 0.3, 0, 1});
    ASSERT_EQ(KxNuRemapModulo(ring.data(), 6, 4, 1, 1, 1, &out), 9);
    for (int i = 6; i < 9; i++)
        EXPECT_NEAR(out[i].x, ring[i - 6].x + 1, 1e-12);
    KxFreeMem(out);
    // A closed loop that does not wind keeps its count.
    ASSERT_EQ(KxNuRemapModulo(p.data(), 4, 3, 1, 0, 0, &out), 4);
    KxFreeMem(out);
}

TEST(ParameterSeams, MinimizePathTakesTheShortStep) {
    std::vector<KxVECTOR4> p = {{0.9, 0.1, 0, 1}, {0.1, 0.95, 0, 1}, {0.3, 0.05, 0, 1}};
    KxNuMinimizeParamSpacePath(p.data(), 3, 1, 0);
    EXPECT_NEAR(p[1].x, 1.1, 1e-12);
    EXPECT_NEAR(p[2].x, 1.3, 1e-12);
    EXPECT_NEAR(p[1].y, 0.95, 1e-12);
    KxNuMinimizeParamSpacePath(p.data(), 3, 0, 1);
    EXPECT_NEAR(p[1].y, -0.05, 1e-12);
}

TEST(ChainPull, ForceSplitsIntoRotationAndTranslation) {
    KxVECTOR a{0, 0, 0}, b{2, 0, 0}, f{1, 3, 0}, t, r;
    ASSERT_EQ(KxIkGetForceComponents(&t, &r, &f, &a, &b, 2), 1);
    EXPECT_NEAR(t.x, 1, 1e-12);
    EXPECT_NEAR(t.y, 0, 1e-12);
    // Rotation about +z by 3 / 2 radians moves b towards +y.
    EXPECT_NEAR(r.z, 1.5, 1e-12);
    EXPECT_NEAR(r.x, 0, 1e-12);
}
