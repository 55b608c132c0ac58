// Lines, planes, bounds, ellipses, periodic values and the stroke font.
#include "kxdtest.h"

#include <cstring>

TEST(Lines, DistanceToTheSegmentAndToTheLine) {
    KxVECTOR a{0, 0, 0}, b{2, 0, 0};
    struct Case {
        KxVECTOR p;
        double seg, t, line, tl;
    } cases[] = {{{1, 1, 0}, 1, 0.5, 1, 0.5},
                 {{-1, 1, 0}, std::sqrt(2.0), 0, 1, -0.5},
                 {{3, 0, 2}, std::sqrt(5.0), 1, 2, 1.5},
                 {{0.5, 0, 0}, 0, 0.25, 0, 0.25}};
    for (auto c : cases) {
        KxVECTOR foot;
        double t = -9;
        EXPECT_NEAR(KxDistanceToLine(&a, &b, &c.p, &foot, &t), c.seg, 1e-14);
        EXPECT_NEAR(t, c.t, 1e-14);
        EXPECT_NEAR(foot.x, 2 * c.t, 1e-14);
        EXPECT_NEAR(KxDistanceToLineSimple(&c.p, &a, &b), c.seg, 1e-14);
        EXPECT_NEAR(KxDistToInfiniteLine(&a, &b, &c.p, &foot, &t), c.line, 1e-14);
        EXPECT_NEAR(t, c.tl, 1e-14);
        EXPECT_NEAR(KxProjectToLine(&foot, &a, &b, &c.p), c.tl, 1e-14);
        EXPECT_NEAR(foot.x, 2 * c.tl, 1e-14);
    }
    // Outputs may be left out; a point-like line measures from its point.
    KxVECTOR p{0, 3, 4};
    EXPECT_NEAR(KxDistanceToLine(&a, &a, &p, nullptr, nullptr), 5, 1e-14);
    EXPECT_EQ(KxProjectToLine(nullptr, &a, &a, &p), 0);
}

TEST(Lines, FiniteProjectionIn2DIgnoresDepth) {
    KxVECTOR a{0, 0, 1}, b{4, 0, 5}, n;
    KxVECTOR p{1, 7, -100};
    EXPECT_NEAR(KxProjectToFiniteLine2D(&n, &a, &b, &p), 0.25, 1e-14);
    EXPECT_NEAR(n.x, 1, 1e-14);
    EXPECT_NEAR(n.z, 2, 1e-14);
    KxVECTOR beyond{9, 1, 0};
    EXPECT_EQ(KxProjectToFiniteLine2D(&n, &a, &b, &beyond), 1);
    EXPECT_NEAR(n.x, 4, 1e-14);
}

TEST(Lines, InfiniteLineCrossing) {
    KxVECTOR r;
    KxVECTOR p1{0, 0, 0}, d1{1, 0, 0}, p2{2, -1, 0}, d2{0, 1, 0};
    ASSERT_EQ(KxInfiniteLineCross(&r, &p1, &d1, &p2, &d2), 1);
    EXPECT_NEAR(r.x, 2, 1e-12);
    EXPECT_NEAR(r.y, 0, 1e-12);
    KxVECTOR par{2, 0, 0}, skew{2, -1, 1};
    EXPECT_EQ(KxInfiniteLineCross(&r, &p1, &d1, &p1, &par), 0);
    EXPECT_EQ(KxInfiniteLineCross(&r, &p1, &d1, &skew, &d2), 0);
}

TEST(Planes, FaceNormalFollowsTheTurningSense) {
    KxVECTOR ccw[4] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}, n;
    ASSERT_EQ(KxFaceNormal(&n, 4, ccw), 1);
    EXPECT_NEAR(n.z, 1, 1e-14);
    KxVECTOR cw[4] = {ccw[0], ccw[3], ccw[2], ccw[1]};
    KxFaceNormal(&n, 4, cw);
    EXPECT_NEAR(n.z, -1, 1e-14);
    // A concave L still gives its plane's normal.
    KxVECTOR l[6] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    KxConvexReferenceNormal(&n, l, 6);
    EXPECT_NEAR(n.z, 1, 1e-14);
    KxVECTOR line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    EXPECT_EQ(KxFaceNormal(&n, 3, line), 0);
    EXPECT_EQ(n.x, 0);
}

TEST(Bounds, BoxOfPoints) {
    KxVECTOR p[3] = {{1, -2, 3}, {-1, 5, 0}, {0, 0, 7}}, lo, hi;
    ASSERT_EQ(KxEvalBoundingBox(p, 3, &lo, &hi), 1);
    EXPECT_EQ(lo.x, -1);
    EXPECT_EQ(lo.y, -2);
    EXPECT_EQ(lo.z, 0);
    EXPECT_EQ(hi.x, 1);
    EXPECT_EQ(hi.y, 5);
    EXPECT_EQ(hi.z, 7);
    EXPECT_EQ(KxEvalBoundingBox(p, 0, &lo, &hi), 0);
    EXPECT_EQ(hi.y, 0);
}

TEST(Bounds, RectangleOfAPlanarCurveIsAPlaneMeshAroundIt) {
    // A tilted planar pentagon.
    std::vector<KxVECTOR4> pts;
    for (int i = 0; i < 5; i++) {
        double a = 2 * 3.14159265358979 * i / 5, x = std::cos(a), y = std::sin(a);
        pts.push_back({x, y * 0.6, y * 0.8 + 1, 1});
    }
    KxVECTOR4 c[4];
    ASSERT_EQ(KxBoundingRectangleForCurve(pts.data(), 5, c), 1);
    KxVECTOR o{c[0].x, c[0].y, c[0].z}, du{c[1].x - o.x, c[1].y - o.y, c[1].z - o.z},
        dv{c[2].x - o.x, c[2].y - o.y, c[2].z - o.z};
    KxVECTOR mn{du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x}, fn;
    std::vector<KxVECTOR> loop;
    for (auto p : pts)
        loop.push_back({p.x, p.y, p.z});
    KxFaceNormal(&fn, 5, loop.data());
    double l = std::sqrt(mn.x * mn.x + mn.y * mn.y + mn.z * mn.z);
    EXPECT_NEAR((mn.x * fn.x + mn.y * fn.y + mn.z * fn.z) / l, 1, 1e-12); // same orientation
    // Corner 3 completes the parallelogram; every point lies inside, in mesh coordinates.
    EXPECT_LT(Dist(c[3], KxVECTOR4{o.x + du.x + dv.x, o.y + du.y + dv.y, o.z + du.z + dv.z, 1}), 1e-12);
    for (auto p : pts) {
        KxVECTOR d{p.x - o.x, p.y - o.y, p.z - o.z};
        double u = (d.x * du.x + d.y * du.y + d.z * du.z) / (du.x * du.x + du.y * du.y + du.z * du.z);
        double v = (d.x * dv.x + d.y * dv.y + d.z * dv.z) / (dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
        EXPECT_GE(u, -1e-12);
        EXPECT_LE(u, 1 + 1e-12);
        EXPECT_GE(v, -1e-12);
        EXPECT_LE(v, 1 + 1e-12);
    }
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(c[i].w, 1);
    // An axis-aligned square keeps the world axes.
    std::vector<KxVECTOR4> sq = {{0, 0, 2, 1}, {3, 0, 2, 1}, {3, 1, 2, 1}, {0, 1, 2, 1}};
    ASSERT_EQ(KxBoundingRectangleForCurve(sq.data(), 4, c), 1);
    EXPECT_LT(Dist(c[0], sq[0]), 1e-12);
    EXPECT_LT(Dist(c[1], sq[1]), 1e-12);
    EXPECT_LT(Dist(c[3], sq[2]), 1e-12);
}

TEST(Bounds, RectangleNeedsAPlane) {
    KxVECTOR4 c[4];
    std::vector<KxVECTOR4> bent = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0.5, 1}, {0, 1, 0, 1}};
    EXPECT_EQ(KxBoundingRectangleForCurve(bent.data(), 4, c), 0);
    std::vector<KxVECTOR4> line = {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 1}};
    EXPECT_EQ(KxBoundingRectangleForCurve(line.data(), 3, c), 0);
    EXPECT_EQ(KxBoundingRectangleForCurve(line.data(), 2, c), 0);
}

TEST(Ellipse, PointsRunOnceAroundFromTheStartAngle) {
    KxVECTOR c{1, 2, 3}, a{2, 0, 0}, b{0, 1, 0}, out[8];
    ASSERT_EQ(KxGetEllipse(&c, &a, &b, 8, out, 0.0), 8);
    EXPECT_LT(Dist(out[0], KxVECTOR{3, 2, 3}), 1e-14);
    EXPECT_LT(Dist(out[2], KxVECTOR{1, 3, 3}), 1e-14);
    for (auto p : out)
        EXPECT_NEAR((p.x - 1) * (p.x - 1) / 4 + (p.y - 2) * (p.y - 2), 1, 1e-14);
    KxGetEllipse(&c, &a, &b, 4, out, 3.14159265358979323846 / 2);
    EXPECT_LT(Dist(out[0], KxVECTOR{1, 3, 3}), 1e-14);
}

TEST(PeriodicValues, ModuloWrapperKeepsAFaceTogether) {
    struct Case {
        std::vector<double> in, out;
        double low, high;
    } cases[] = {
        {{0.9, 1.1}, {0.9, 1.1}, 0, 1},
        {{1.9, 0.1, 0.2}, {0.9, 1.1, 1.2}, 0, 1},
        {{0.95, 0.05, 0.1}, {0.95, 1.05, 1.1}, 0, 1},
        {{-0.5, 0.2}, {1.5, 2.2}, 1, 3},
        {{0.3, 0.4}, {0.3, 0.4}, 0, 1},
    };
    for (auto& c : cases) {
        std::vector<double> v = c.in;
        ASSERT_EQ(KxModuloWrapper(v.data(), int(v.size()), 1, c.low, c.high), 1);
        for (size_t i = 0; i < v.size(); i++)
            EXPECT_NEAR(v[i], c.out[i], 1e-12) << i;
    }
    // Stride: only every third value (the u of a (u, v, w) triple) moves.
    double uvw[6] = {0.9, 0.5, 0, 0.05, 0.5, 0};
    KxModuloWrapper(uvw, 2, 3, 0, 1);
    EXPECT_NEAR(uvw[3], 1.05, 1e-12);
    EXPECT_EQ(uvw[1], 0.5);
}

TEST(PeriodicValues, RemapModuloFollowsItsNeighbour) {
    std::vector<double> v = {1.8, 0.9, 0.1, 0.3, 0.9, 0.2};
    ASSERT_EQ(KxRemapModulo(v.data(), 6, 1, 0, 1), 1);
    const double want[] = {0.8, 0.9, 1.1, 1.3, 0.9, 1.2};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(v[i], want[i], 1e-12) << i;
}

TEST(PeriodicValues, EmptyRangeIsReported) {
    double v[2] = {0, 1};
    ReportCapture cap;
    EXPECT_EQ(KxModuloWrapper(v, 2, 1, 1, 1), 0);
    EXPECT_EQ(KxRemapModulo(v, 2, 0, 0, 1), 0);
    std::string text = cap.text();
    EXPECT_NE(text.find("KxModuloWrapper"), std::string::npos);
    EXPECT_NE(text.find("KxRemapModulo"), std::string::npos);
}

namespace {
struct Strokes {
    int strokes = 0, points = 0, stopAfter = -1;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    std::vector<double> offsets;
};
int32_t Collect(const double* p, int32_t n, double offset, void* ctx) {
    auto* s = static_cast<Strokes*>(ctx);
    s->strokes++;
    s->points += n;
    s->offsets.push_back(offset);
    for (int i = 0; i < n; i++) {
        s->minX = std::min(s->minX, p[2 * i]);
        s->maxX = std::max(s->maxX, p[2 * i]);
        s->minY = std::min(s->minY, p[2 * i + 1]);
        s->maxY = std::max(s->maxY, p[2 * i + 1]);
    }
    return s->stopAfter < 0 || s->strokes < s->stopAfter;
}
} // namespace

TEST(StrokeFont, EveryPrintableCharacterStaysInItsCell) {
    for (int ch = 33; ch < 127; ch++) {
        char text[2] = {char(ch), 0};
        Strokes s;
        ASSERT_EQ(KxEnumStringCurves(text, Collect, &s), 1);
        EXPECT_GT(s.strokes, 0) << char(ch);
        EXPECT_GE(s.points, 2 * s.strokes) << char(ch);
        EXPECT_GE(s.minX, 0) << char(ch);
        EXPECT_LE(s.maxX, 1) << char(ch);
        EXPECT_GE(s.minY, -0.3) << char(ch);
        EXPECT_LE(s.maxY, 1) << char(ch);
    }
}

TEST(StrokeFont, OffsetsCountCharactersAndBlanksDrawNothing) {
    Strokes s;
    ASSERT_EQ(KxEnumStringCurves("1 x\t7", Collect, &s), 1);
    ASSERT_EQ(s.offsets.size(), 2u + 2u + 1u); // '1' two strokes, 'x' as 'X' two, '7' one
    EXPECT_EQ(s.offsets.front(), 0);
    EXPECT_EQ(s.offsets[2], 2);
    EXPECT_EQ(s.offsets.back(), 4);
    EXPECT_DOUBLE_EQ(s.maxY, 1.0);
    EXPECT_DOUBLE_EQ(s.minY, 0.0);
}

TEST(StrokeFont, CallbackCanStopTheWalk) {
    Strokes s;
    s.stopAfter = 3;
    EXPECT_EQ(KxEnumStringCurves("HELLO", Collect, &s), 0);
    EXPECT_EQ(s.strokes, 3);
    ReportCapture cap;
    EXPECT_EQ(KxEnumStringCurves(nullptr, Collect, &s), 0);
    EXPECT_NE(cap.text().find("missing string"), std::string::npos);
}
