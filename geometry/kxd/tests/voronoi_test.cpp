// Voronoi cells in a tangent plane.
#include <limits>

#include "kxdtest.h"

namespace {

struct Cell {
    int count = 0;
    KxVECTOR corners[32];
    double area = -1, a = -1, b = -1;
};

Cell VoronoiCell(const std::vector<KxVECTOR>& v, KxVECTOR normal = {0, 0, 1}) {
    Cell c;
    c.count = KxVoronoiPolygon(int32_t(v.size()), v.data(), &normal, c.corners, &c.area, &c.a, &c.b);
    return c;
}

// Whether q lies inside the convex cell (counter-clockwise about +z), with a margin.
bool InCell(const Cell& c, double x, double y, double margin) {
    for (int k = 0; k < c.count; k++) {
        const KxVECTOR &p = c.corners[k], &q = c.corners[(k + 1) % c.count];
        double side = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        if (side < margin * std::hypot(q.x - p.x, q.y - p.y)) return false;
    }
    return true;
}

} // namespace

TEST(Voronoi, RegularNeighboursGiveRegularCells) {
    // Six neighbours at distance 2: a hexagon of apothem 1.
    std::vector<KxVECTOR> hex;
    for (int i = 0; i < 6; i++)
        hex.push_back({2 * std::cos(i * std::acos(-1.0) / 3), 2 * std::sin(i * std::acos(-1.0) / 3), 0});
    Cell h = VoronoiCell(hex);
    ASSERT_EQ(h.count, 6);
    EXPECT_NEAR(h.area, 2 * std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(h.a, 2 / std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(h.b, 1, 1e-15);
    // A square lattice: the diagonal neighbours add nothing.
    std::vector<KxVECTOR> sq{{1, 0, 0},  {1, 1, 0},   {0, 1, 0},  {-1, 1, 0},
                             {-1, 0, 0}, {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}};
    Cell s = VoronoiCell(sq);
    ASSERT_EQ(s.count, 4);
    EXPECT_NEAR(s.area, 1, 1e-12);
    EXPECT_NEAR(s.a, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(s.b, 0.5, 1e-15);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(std::fabs(s.corners[k].x), 0.5, 1e-12);
        EXPECT_NEAR(std::fabs(s.corners[k].y), 0.5, 1e-12);
        // Counter-clockwise about the normal.
        const KxVECTOR &p = s.corners[k], &q = s.corners[(k + 1) % 4];
        EXPECT_GT(p.x * q.y - p.y * q.x, 0);
    }
}

TEST(Voronoi, TiltedPlaneAndComponentsAlongTheNormal) {
    // The square lattice in the plane with normal (1, 1, 1), each vector lifted along the normal.
    const double r = 1 / std::sqrt(3.0);
    const KxVECTOR n{r, r, r}, e1{1 / std::sqrt(2.0), -1 / std::sqrt(2.0), 0};
    const KxVECTOR e2{n.y * e1.z - n.z * e1.y, n.z * e1.x - n.x * e1.z, n.x * e1.y - n.y * e1.x};
    std::vector<KxVECTOR> v;
    const int lattice[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (int i = 0; i < 8; i++) {
        double lift = 0.3 * Wiggle(i);
        v.push_back({lattice[i][0] * e1.x + lattice[i][1] * e2.x + lift * n.x,
                     lattice[i][0] * e1.y + lattice[i][1] * e2.y + lift * n.y,
                     lattice[i][0] * e1.z + lattice[i][1] * e2.z + lift * n.z});
    }
    Cell c = VoronoiCell(v, n);
    ASSERT_EQ(c.count, 4);
    EXPECT_NEAR(c.area, 1, 1e-12);
    for (int k = 0; k < 4; k++) {
        const KxVECTOR& p = c.corners[k];
        EXPECT_NEAR(p.x * n.x + p.y * n.y + p.z * n.z, 0, 1e-12); // in the plane
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), std::sqrt(0.5), 1e-12);
    }
}

TEST(Voronoi, OpenAndLongCellsFailTheShapeTests) {
    // Neighbours on one side only: the cell is open.
    Cell open = VoronoiCell({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EXPECT_EQ(open.count, 0);
    EXPECT_EQ(open.area, 0);
    EXPECT_EQ(open.a, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(open.a < 3 * open.b);
    // A long rectangle: closed, but a > 4 b.
    Cell longCell = VoronoiCell({{1, 0, 0}, {0, 10, 0}, {-1, 0, 0}, {0, -10, 0}});
    ASSERT_EQ(longCell.count, 4);
    EXPECT_NEAR(longCell.area, 10, 1e-9);
    EXPECT_NEAR(longCell.b, 0.5, 1e-15);
    EXPECT_GT(longCell.a, 4 * longCell.b);
    // No neighbours, and neighbours only at the point itself.
    EXPECT_EQ(VoronoiCell({}).count, 0);
    EXPECT_EQ(VoronoiCell({{0, 0, 0}, {0, 0, 3}}).count, 0);
}

TEST(Voronoi, CellsPartitionThePlaneByNearestSite) {
    // A jittered 5 x 5 grid of sites: a point near the centre site lies in that site's cell exactly
    // when that site is its nearest.
    std::vector<KxVECTOR> sites;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++)
            sites.push_back({i + 0.3 * Wiggle(5 * j + i, 1), j + 0.3 * Wiggle(5 * j + i, 2), 0});
    for (int centre : {12, 6, 18}) {
        std::vector<KxVECTOR> v;
        for (int s = 0; s < 25; s++)
            if (s != centre) v.push_back({sites[s].x - sites[centre].x, sites[s].y - sites[centre].y, 0});
        const std::vector<KxVECTOR>& all = v;
        Cell c = VoronoiCell(all);
        ASSERT_GE(c.count, 3);
        ASSERT_LE(c.count, 24);
        double area = 0;
        int in = 0, samples = 0;
        for (int i = -40; i <= 40; i++)
            for (int j = -40; j <= 40; j++) {
                const double x = i * 0.03, y = j * 0.03;
                double best = 1e300;
                int nearest = -1;
                for (int s = 0; s < 25; s++) {
                    double d = std::hypot(sites[centre].x + x - sites[s].x, sites[centre].y + y - sites[s].y);
                    if (d < best) best = d, nearest = s;
                }
                double second = 1e300;
                for (int s = 0; s < 25; s++)
                    if (s != nearest)
                        second = std::min(second, std::hypot(sites[centre].x + x - sites[s].x,
                                                             sites[centre].y + y - sites[s].y));
                if (second - best < 1e-6) continue; // on a cell border
                samples++;
                const bool mine = nearest == centre;
                EXPECT_EQ(InCell(c, x, y, 0), mine) << centre << " at " << x << ", " << y;
                in += mine;
            }
        area = in * 0.03 * 0.03;
        EXPECT_NEAR(c.area, area, 0.05) << centre;
        EXPECT_GT(samples, 6000);
    }
}

TEST(Voronoi, MisuseIsReported) {
    std::vector<KxVECTOR> v(33, KxVECTOR{1, 0, 0});
    KxVECTOR n{0, 0, 1}, corners[33];
    double a = 0, b = 0;
    {
        ReportCapture log;
        EXPECT_EQ(KxVoronoiPolygon(33, v.data(), &n, corners, nullptr, &a, &b), 0);
        EXPECT_NE(log.text().find("KxVoronoiPolygon: 33 neighbours"), std::string::npos);
    }
    {
        ReportCapture log;
        EXPECT_EQ(KxVoronoiPolygon(3, v.data(), nullptr, corners, nullptr, &a, &b), 0);
        EXPECT_NE(log.text().find("KxVoronoiPolygon"), std::string::npos);
    }
    KxVECTOR zero{0, 0, 0};
    ReportCapture log;
    EXPECT_EQ(KxVoronoiPolygon(3, v.data(), &zero, corners, nullptr, &a, &b), 0);
    EXPECT_NE(log.text().find("no normal"), std::string::npos);
}
