// Polygons: ear clipping, convex hulls, and the key rings of convex solids.
#include <algorithm>
#include <numeric>

#include "kxdtest.h"

namespace {

struct Poly {
    const char* name;
    std::vector<KxVECTOR> pts; // in the plane z = 0, counter-clockwise unless stated
    int keptWithout;           // corners kept without keepAll
    bool simple = true;
};

double Cross2(const KxVECTOR& o, const KxVECTOR& a, const KxVECTOR& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double Area(const std::vector<KxVECTOR>& p) {
    double s = 0;
    for (size_t i = 0; i < p.size(); i++)
        s += p[i].x * p[(i + 1) % p.size()].y - p[(i + 1) % p.size()].x * p[i].y;
    return 0.5 * s;
}

// Strictly inside (even-odd rule).
bool Inside(const std::vector<KxVECTOR>& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

std::vector<Poly> Polygons() {
    return {
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 4},
        {"L hexagon", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 6},
        {"comb",
         {{0, 0, 0},
          {5, 0, 0},
          {5, 3, 0},
          {4, 3, 0},
          {4, 1, 0},
          {3, 1, 0},
          {3, 3, 0},
          {2, 3, 0},
          {2, 1, 0},
          {1, 1, 0},
          {1, 3, 0},
          {0, 3, 0}},
         12},
        {"pentagon with a straight corner", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, 4},
        {"repeated corner", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, 4},
        {"arrow", {{0, 0, 0}, {4, 2, 0}, {0, 4, 0}, {1, 2, 0}}, 4},
        {"star",
         {{0, -3, 0}, {1, -1, 0}, {3, 0, 0}, {1, 1, 0}, {0, 3, 0}, {-1, 1, 0}, {-3, 0, 0}, {-1, -1, 0}},
         8},
        {"spiral",
         {{0, 0, 0},
          {6, 0, 0},
          {6, 6, 0},
          {1, 6, 0},
          {1, 2, 0},
          {4, 2, 0},
          {4, 4, 0},
          {3, 4, 0},
          {3, 3, 0},
          {2, 3, 0},
          {2, 5, 0},
          {5, 5, 0},
          {5, 1, 0},
          {0, 1, 0}},
         14},
        {"bow tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, 4, false},
    };
}

} // namespace

TEST(Triangulate, EarsCoverThePolygonExactlyWithItsOwnCorners) {
    for (const Poly& poly : Polygons())
        for (int keepAll : {0, 1}) {
            const int n = int(poly.pts.size());
            // The corners sit among other points, in a tilted plane.
            std::vector<KxVECTOR> points(3 * n, KxVECTOR{99, 99, 99});
            std::vector<int32_t> idx(n);
            const double c = std::cos(0.4), s = std::sin(0.4);
            for (int k = 0; k < n; k++) {
                idx[k] = 3 * k + 1;
                const KxVECTOR& p = poly.pts[k];
                points[idx[k]] = {p.x, c * p.y, s * p.y + 7};
            }
            std::vector<int32_t> tri(3 * (std::max(n, 4) - 2) + 3, -1);
            const int t = KxFaceToTrianglesKeep(n, idx.data(), points.data(), tri.data(), keepAll);
            ASSERT_EQ(t, (keepAll ? n : poly.keptWithout) - 2) << poly.name << " " << keepAll;
            EXPECT_EQ(tri[3 * t], -1) << poly.name; // nothing written beyond
            double sum = 0;
            std::vector<int> used(n, 0);
            for (int i = 0; i < t; i++) {
                const int a = tri[3 * i], b = tri[3 * i + 1], d = tri[3 * i + 2];
                ASSERT_TRUE(a >= 0 && a < n && b >= 0 && b < n && d >= 0 && d < n) << poly.name;
                EXPECT_TRUE(a != b && b != d && a != d) << poly.name;
                used[a] = used[b] = used[d] = 1;
                const double area = 0.5 * Cross2(poly.pts[a], poly.pts[b], poly.pts[d]);
                sum += area;
                if (!poly.simple) continue;
                EXPECT_GE(area, -1e-12) << poly.name << " triangle " << i;
                if (area > 1e-12) {
                    double cx = (poly.pts[a].x + poly.pts[b].x + poly.pts[d].x) / 3;
                    double cy = (poly.pts[a].y + poly.pts[b].y + poly.pts[d].y) / 3;
                    EXPECT_TRUE(Inside(poly.pts, cx, cy)) << poly.name << " triangle " << i;
                }
            }
            if (poly.simple) {
                EXPECT_NEAR(sum, Area(poly.pts), 1e-12) << poly.name << " " << keepAll;
            }
            if (keepAll) {
                EXPECT_EQ(std::accumulate(used.begin(), used.end(), 0), n) << poly.name;
            }
        }
}

TEST(Triangulate, TrianglesTurnAsTheFaceTurns) {
    // The L hexagon taken clockwise: every triangle turns clockwise as well.
    std::vector<KxVECTOR> l = Polygons()[1].pts;
    std::reverse(l.begin(), l.end());
    std::vector<int32_t> idx{0, 1, 2, 3, 4, 5}, tri(12);
    ASSERT_EQ(KxFaceToTrianglesKeep(6, idx.data(), l.data(), tri.data(), 1), 4);
    double sum = 0;
    for (int i = 0; i < 4; i++) {
        double a = 0.5 * Cross2(l[tri[3 * i]], l[tri[3 * i + 1]], l[tri[3 * i + 2]]);
        EXPECT_LT(a, 0);
        sum += a;
    }
    EXPECT_NEAR(sum, -3, 1e-12);
}

TEST(Triangulate, DegenerateFacesStillGiveTheirTriangleCount) {
    std::vector<KxVECTOR> line{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}}, same(5, KxVECTOR{1, 2, 3});
    std::vector<int32_t> idx{0, 1, 2, 3, 4}, tri(9, -1);
    EXPECT_EQ(KxFaceToTrianglesKeep(4, idx.data(), line.data(), tri.data(), 0), 0);
    EXPECT_EQ(KxFaceToTrianglesKeep(4, idx.data(), line.data(), tri.data(), 1), 2);
    EXPECT_EQ(KxFaceToTrianglesKeep(5, idx.data(), same.data(), tri.data(), 1), 3);
    EXPECT_EQ(KxFaceToTrianglesKeep(5, idx.data(), same.data(), tri.data(), 0), 0);
    for (int v : tri)
        EXPECT_TRUE(v >= 0 && v < 5);
    EXPECT_EQ(KxFaceToTrianglesKeep(2, idx.data(), line.data(), tri.data(), 1), 0);
}

TEST(Triangulate, MisuseIsReported) {
    std::vector<KxVECTOR> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<int32_t> idx{0, -2, 1}, tri(6);
    struct Case {
        int n;
        const int32_t* idx;
        int32_t* tri;
        const char* message;
    } cases[] = {{3, idx.data(), tri.data(), "corner 1 names point -2"},
                 {-1, idx.data(), tri.data(), "-1 corners"},
                 {3, nullptr, tri.data(), "missing"},
                 {3, idx.data(), nullptr, "missing"}};
    for (auto c : cases) {
        ReportCapture log;
        EXPECT_EQ(KxFaceToTrianglesKeep(c.n, c.idx, p.data(), c.tri, 1), 0);
        std::string text = log.text();
        EXPECT_NE(text.find("KxFaceToTrianglesKeep"), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST(Convex, SpanPutsTheHullCornersFirstCounterClockwise) {
    // A square with points inside, on its sides and repeated; the lowest-leftmost corner is (0, -1).
    std::vector<KxVECTOR> pts{{1, 1, 0}, {2, 0.5, 0}, {0, -1, 0}, {4, -1, 0}, {2, -1, 0}, {4, 3, 0},
                              {3, 2, 0}, {0, 3, 0},   {0, 1, 0},  {4, 3, 0},  {0, -1, 0}};
    std::vector<KxVECTOR> in = pts;
    ASSERT_EQ(KxConvexSpan(pts.data(), int32_t(pts.size())), 4);
    const KxVECTOR hull[4] = {{0, -1, 0}, {4, -1, 0}, {4, 3, 0}, {0, 3, 0}};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(Dist(pts[k], hull[k]), 0) << k;
    // The others follow in their order: every input point once.
    const std::vector<KxVECTOR> rest{{1, 1, 0}, {2, 0.5, 0}, {2, -1, 0}, {3, 2, 0},
                                     {0, 1, 0}, {4, 3, 0},   {0, -1, 0}};
    for (size_t k = 0; k < rest.size(); k++)
        EXPECT_EQ(Dist(pts[4 + k], rest[k]), 0) << k;
    // A random cloud: every point lies on the left of every hull side.
    std::vector<KxVECTOR> cloud;
    for (int i = 0; i < 60; i++)
        cloud.push_back({Wiggle(i, 1) * 3, Wiggle(i, 2) * 2, 0});
    const int m = KxConvexSpan(cloud.data(), int32_t(cloud.size()));
    ASSERT_GE(m, 3);
    for (int k = 0; k < m; k++) {
        EXPECT_TRUE(cloud[0].y < cloud[k].y || (cloud[0].y == cloud[k].y && cloud[0].x <= cloud[k].x));
        for (const auto& q : cloud)
            EXPECT_GE(Cross2(cloud[k], cloud[(k + 1) % m], q), -1e-12);
        EXPECT_GT(Cross2(cloud[k], cloud[(k + 1) % m], cloud[(k + 2) % m]), 0);
    }
}

TEST(Convex, SpanOfFewOrAlignedPoints) {
    std::vector<KxVECTOR> line{{2, 2, 0}, {0, 0, 0}, {1, 1, 0}, {3, 3, 0}};
    EXPECT_EQ(KxConvexSpan(line.data(), 4), 2);
    EXPECT_EQ(Dist(line[0], {0, 0, 0}), 0);
    EXPECT_EQ(Dist(line[1], {3, 3, 0}), 0);
    std::vector<KxVECTOR> same(3, KxVECTOR{5, 5, 0});
    EXPECT_EQ(KxConvexSpan(same.data(), 3), 1);
    EXPECT_EQ(KxConvexSpan(same.data(), 0), 0);
    ReportCapture log;
    EXPECT_EQ(KxConvexSpan(nullptr, 3), 0);
    EXPECT_NE(log.text().find("KxConvexSpan"), std::string::npos);
}

TEST(ConvexSolids, GridsAndKeyRings) {
    const KxVECTOR p0{1, 1, 0}, p1{3, 1, 0}, p2{1, 2, 0}, p3{1, 1, 5}, apex{2, 1.5, 4}, p4{2, 1, 5},
        p5{1, 1.5, 5};
    std::vector<KxVECTOR4> g(12);
    ASSERT_EQ(KxNuCalcMeshPoints(g.data(), 3, 2, &p0, &p1, &p2), 1);
    EXPECT_EQ(Dist(g[0], KxVECTOR4{1, 1, 0, 1}), 0);
    EXPECT_EQ(Dist(g[1], KxVECTOR4{2, 1, 0, 1}), 0);
    EXPECT_EQ(Dist(g[5], KxVECTOR4{3, 2, 0, 1}), 0);
    EXPECT_EQ(g[4].w, 1);
    std::vector<KxVECTOR4> r(16);
    auto firsts = [&](int count) {
        std::vector<KxVECTOR> f;
        for (int i = 0; i < count; i++)
            f.push_back({r[4 * i].x, r[4 * i].y, r[4 * i].z});
        return f;
    };
    ASSERT_EQ(KxNuCalcCubePoints(r.data(), 0, &p0, &p1, &p2, &p3), 2);
    EXPECT_EQ(Dist(r[2], KxVECTOR4{3, 2, 0, 1}), 0);
    EXPECT_EQ(Dist(r[6], KxVECTOR4{3, 2, 5, 1}), 0);
    ASSERT_EQ(KxNuCalcCubePoints(r.data(), 1, &p0, &p1, &p2, &p3), 4);
    auto f = firsts(4);
    EXPECT_EQ(Dist(f[0], {2, 1.5, 0}), 0);
    EXPECT_EQ(Dist(f[3], {2, 1.5, 5}), 0);
    EXPECT_EQ(Dist(r[13], KxVECTOR4{2, 1.5, 5, 1}), 0);
    ASSERT_EQ(KxNuCalcPyramidPoints(r.data(), 0, &p0, &p1, &p2, &apex), 2);
    EXPECT_EQ(Dist(r[5], KxVECTOR4{2, 1.5, 4, 1}), 0);
    ASSERT_EQ(KxNuCalcPyramidPoints(r.data(), 1, &p0, &p1, &p2, &apex), 3);
    EXPECT_EQ(Dist(r[0], KxVECTOR4{2, 1.5, 0, 1}), 0);
    ASSERT_EQ(KxNuCalcCutPyramidPoints(r.data(), 1, &p0, &p1, &p2, &p3, &p4, &p5), 4);
    EXPECT_EQ(Dist(r[10], KxVECTOR4{2, 1.5, 5, 1}), 0);
    EXPECT_EQ(Dist(r[12], KxVECTOR4{1.5, 1.25, 5, 1}), 0);
    ReportCapture log;
    EXPECT_EQ(KxNuCalcMeshPoints(g.data(), 0, 2, &p0, &p1, &p2), 0);
    EXPECT_NE(log.text().find("KxNuCalcMeshPoints"), std::string::npos);
}
