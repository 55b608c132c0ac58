// Meta-mesh subdivision: Catmull-Clark rules, creases, sharp points, boundaries, output order,
// face ids, layers, periodic and homogeneous values, and misuse.
#include <algorithm>
#include <set>

#include "kxdmeshtest.h"

namespace {

// Catmull-Clark limit position of point i of an all-quad mesh: (n²·v + 4·Σ edge neighbours +
// Σ diagonal neighbours) / (n·(n + 5)).
KxVECTOR LimitPoint(const TessOut<KxVECTOR>& o, int i) {
    KxVECTOR e{0, 0, 0}, d{0, 0, 0};
    int n = 0;
    for (int k = 0; k < o.edgeCount; k++) {
        int other = o.edges[k].a == i ? o.edges[k].b : o.edges[k].b == i ? o.edges[k].a : -1;
        if (other < 0) continue;
        n++;
        e = {e.x + o.points[other].x, e.y + o.points[other].y, e.z + o.points[other].z};
    }
    for (int f = 0; f < o.faceCount; f++)
        for (int k = 0; k < 4; k++)
            if (o.faces[f].points[k] == i) {
                const KxVECTOR& q = o.points[o.faces[f].points[(k + 2) % 4]];
                d = {d.x + q.x, d.y + q.y, d.z + q.z};
            }
    const KxVECTOR& v = o.points[i];
    double s = 1.0 / (n * (n + 5.0));
    return {(n * n * v.x + 4 * e.x + d.x) * s, (n * n * v.y + 4 * e.y + d.y) * s,
            (n * n * v.z + 4 * e.z + d.z) * s};
}

// One Catmull-Clark level written out plainly from the rules, in the output order of the library
// (point images, edge points in edge order, face points in face order).
std::vector<KxVECTOR> ReferenceLevel(const TestMesh& m, bool boundaryCorners) {
    auto add = [](KxVECTOR a, KxVECTOR b, double s) {
        return KxVECTOR{a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
    };
    const size_t N = m.points.size(), E = m.edges.size(), F = m.corners.size();
    std::vector<KxVECTOR> face(F, {0, 0, 0});
    std::vector<std::vector<int>> facesOfEdge(E), facesOfPoint(N);
    for (size_t f = 0; f < F; f++) {
        for (int p : m.corners[f]) {
            face[f] = add(face[f], m.points[p], 1.0 / m.corners[f].size());
            facesOfPoint[p].push_back(int(f));
        }
        for (int e : m.cornerEdges[f])
            facesOfEdge[e].push_back(int(f));
    }
    auto sharpEdge = [&](size_t e) { return m.edges[e].crease > 0 || facesOfEdge[e].size() != 2; };
    std::vector<KxVECTOR> out(N + E + F);
    for (size_t e = 0; e < E; e++) {
        KxVECTOR mid = add(add({0, 0, 0}, m.points[m.edges[e].a], 0.5), m.points[m.edges[e].b], 0.5);
        out[N + e] = sharpEdge(e) ? mid
                                  : add(add({0, 0, 0}, mid, 0.5),
                                        add(face[facesOfEdge[e][0]], face[facesOfEdge[e][1]], 1.0), 0.25);
    }
    for (size_t f = 0; f < F; f++)
        out[N + E + f] = face[f];
    for (size_t p = 0; p < N; p++) {
        std::vector<int> edgesHere, sharpOthers;
        for (size_t e = 0; e < E; e++)
            if (!facesOfEdge[e].empty() && (m.edges[e].a == int(p) || m.edges[e].b == int(p))) {
                edgesHere.push_back(int(e));
                if (sharpEdge(e)) sharpOthers.push_back(m.edges[e].a == int(p) ? m.edges[e].b : m.edges[e].a);
            }
        const KxVECTOR& v = m.points[p];
        bool corner = (m.sharp() && m.sharpness[p] > 0) || sharpOthers.size() >= 3 ||
                      (boundaryCorners && facesOfPoint[p].size() == 1);
        if (facesOfPoint[p].empty() || corner) {
            out[p] = v;
        } else if (sharpOthers.size() == 2) {
            out[p] = add(add(add({0, 0, 0}, v, 0.75), m.points[sharpOthers[0]], 0.125),
                         m.points[sharpOthers[1]], 0.125);
        } else {
            double n = double(edgesHere.size());
            KxVECTOR q{0, 0, 0}, r{0, 0, 0};
            for (int f : facesOfPoint[p])
                q = add(q, face[f], 1.0 / facesOfPoint[p].size());
            for (int e : edgesHere) {
                KxVECTOR mid = add(add({0, 0, 0}, m.points[m.edges[e].a], 0.5), m.points[m.edges[e].b], 0.5);
                r = add(r, mid, 1.0 / n);
            }
            out[p] = add(add(add({0, 0, 0}, q, 1.0 / n), r, 2.0 / n), v, (n - 3) / n);
        }
    }
    return out;
}

// An irregular open mesh: a triangle, a pentagon, two quads and a hexagon around point 0, with
// bumps and a crease, plus a point no face uses.
TestMesh Irregular() {
    TestMesh m;
    for (int i = 0; i < 14; i++)
        m.points.push_back({std::cos(0.7 * i) * (1 + 0.1 * i), std::sin(0.9 * i) * 1.3, 0.3 * Wiggle(i)});
    m.points[0] = {0, 0, 0.5};
    m.addFace({0, 1, 2}, 10);
    m.addFace({0, 2, 3, 4, 5}, 11);
    m.addFace({0, 5, 6, 7}, 12);
    m.addFace({0, 7, 8, 9}, 13);
    m.addFace({0, 9, 10, 11, 12, 1}, 14);
    m.build();
    m.crease(0, 5, 2);
    m.crease(2, 3, 1);
    return m;
}

} // namespace

TEST(Tessellate, CubeCornerAndFaceCentreReachTheKnownLimits) {
    TestMesh cube = Cube();
    // The limit position stays where it is from level to level; the images converge to it.
    double cornerGap = 1;
    for (int levels = 1; levels <= 4; levels++) {
        TessOut<KxVECTOR> o;
        ASSERT_EQ(Tessellate(o, cube, levels), 1);
        ASSERT_EQ(o.faceCount, 6 * (1 << (2 * levels)));
        ASSERT_EQ(o.indexCount, 8 * o.faceCount);
        if (levels == 1) {
            EXPECT_EQ(o.pointCount, 26);
            EXPECT_EQ(o.edgeCount, 48);
            for (int i = 0; i < 8; i++)
                EXPECT_NEAR(std::fabs(o.points[i].x), 5.0 / 9, 1e-15);
        }
        // Point 6 is (1, 1, 1); the bottom face point is its first face point (8 + 12 + 0).
        KxVECTOR c = LimitPoint(o, 6);
        EXPECT_NEAR(c.x, 0.5, 1e-13);
        EXPECT_NEAR(c.y, 0.5, 1e-13);
        EXPECT_NEAR(c.z, 0.5, 1e-13);
        if (levels == 1) {
            KxVECTOR f = LimitPoint(o, 20);
            EXPECT_NEAR(f.z, -272.0 / 324, 1e-13);
            EXPECT_NEAR(f.x, 0, 1e-13);
        }
        double gap = std::fabs(o.points[6].x - 0.5);
        EXPECT_LT(gap, cornerGap);
        cornerGap = gap;
    }
    EXPECT_LT(cornerGap, 0.01);
}

TEST(Tessellate, OneLevelMatchesTheRulesWrittenOut) {
    TestMesh m = Irregular();
    m.sharpness.assign(m.points.size(), 0);
    m.sharpness[8] = 1;
    for (int boundary : {0, 1}) {
        TessOut<KxVECTOR> o;
        ASSERT_EQ(Tessellate(o, m, 1, boundary), 1);
        std::vector<KxVECTOR> ref = ReferenceLevel(m, boundary != 0);
        ASSERT_EQ(o.pointCount, int(ref.size()));
        for (size_t i = 0; i < ref.size(); i++)
            EXPECT_LT(Dist(o.points[i], ref[i]), 1e-14) << "point " << i << " boundary " << boundary;
        // The point no face uses keeps its value.
        EXPECT_EQ(Dist(o.points[13], m.points[13]), 0);
    }
}

TEST(Tessellate, FirstPointsAreTheImagesOfTheInputsInOrder) {
    TestMesh m = Irregular();
    TessOut<KxVECTOR> o;
    ASSERT_EQ(Tessellate(o, m, 2, 1), 1);
    // Renumber the points in reverse: output i of the renumbered mesh is output N - 1 - i here.
    const int N = int(m.points.size());
    TestMesh r;
    for (int i = 0; i < N; i++)
        r.points.push_back(m.points[N - 1 - i]);
    for (size_t f = 0; f < m.corners.size(); f++) {
        std::vector<int32_t> c;
        for (int p : m.corners[f])
            c.push_back(N - 1 - p);
        r.addFace(c, m.ids[f]);
    }
    r.build();
    for (const auto& e : m.edges)
        r.crease(N - 1 - e.a, N - 1 - e.b, e.crease);
    TessOut<KxVECTOR> q;
    ASSERT_EQ(Tessellate(q, r, 2, 1), 1);
    for (int i = 0; i < N; i++)
        EXPECT_LT(Dist(q.points[i], o.points[N - 1 - i]), 1e-14) << i;
}

TEST(Tessellate, TwoLevelsEqualOneLevelTwice) {
    TestMesh m = Irregular();
    m.sharpness.assign(m.points.size(), 0);
    m.sharpness[3] = 2;
    TessOut<KxVECTOR> two, one, again;
    ASSERT_EQ(Tessellate(two, m, 2, 1, 2), 1);
    ASSERT_EQ(Tessellate(one, m, 1, 1, 2), 1);
    TestMesh mid = FromOutput(one);
    ASSERT_EQ(Tessellate(again, mid, 1, 1, 2), 1);
    ASSERT_EQ(two.pointCount, again.pointCount);
    ASSERT_EQ(two.edgeCount, again.edgeCount);
    ASSERT_EQ(two.faceCount, again.faceCount);
    for (int i = 0; i < two.pointCount; i++) {
        EXPECT_EQ(Dist(two.points[i], again.points[i]), 0) << i;
        EXPECT_EQ(two.sharpness[i], again.sharpness[i]) << i;
    }
    for (int e = 0; e < two.edgeCount; e++) {
        EXPECT_EQ(two.edges[e].a, again.edges[e].a);
        EXPECT_EQ(two.edges[e].b, again.edges[e].b);
        EXPECT_EQ(two.edges[e].crease, again.edges[e].crease);
    }
    for (int f = 0; f < two.faceCount; f++) {
        EXPECT_EQ(two.faces[f].id, again.faces[f].id);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(two.faces[f].points[k], again.faces[f].points[k]);
            EXPECT_EQ(two.faces[f].edges[k], again.faces[f].edges[k]);
        }
    }
}

TEST(Tessellate, OutputFacesAreQuadsWhoseEdgesJoinTheirCorners) {
    TestMesh m = Irregular();
    TessOut<KxVECTOR> o;
    ASSERT_EQ(Tessellate(o, m, 2), 1);
    // 3 + 5 + 4 + 4 + 6 corners, each giving a quad, each giving four.
    EXPECT_EQ(o.faceCount, 22 * 4);
    EXPECT_EQ(o.facesAllocated, o.faceCount);
    EXPECT_EQ(o.parentCount, o.faceCount);
    for (int f = 0; f < o.faceCount; f++) {
        const KxMetaMeshFace& r = o.faces[f];
        ASSERT_EQ(r.count, 4);
        EXPECT_EQ(r.edges, o.indices + 8 * f);
        EXPECT_EQ(r.points, o.indices + 8 * f + 4);
        EXPECT_EQ(r.layerCount, 0);
        for (int k = 0; k < 4; k++) {
            const KxMetaMeshEdge& e = o.edges[r.edges[k]];
            int p = r.points[k], q = r.points[(k + 1) % 4];
            EXPECT_TRUE((e.a == p && e.b == q) || (e.a == q && e.b == p)) << f << " " << k;
        }
    }
    // Sub-faces turn as their parent: the first quad of the first face (0, 1, 2) points with it.
    KxVECTOR quad[4], tri[3] = {m.points[0], m.points[1], m.points[2]}, nq, nt;
    for (int k = 0; k < 4; k++)
        quad[k] = o.points[o.faces[0].points[k]];
    KxFaceNormal(&nq, 4, quad);
    KxFaceNormal(&nt, 3, tri);
    EXPECT_GT(nq.x * nt.x + nq.y * nt.y + nq.z * nt.z, 0.5);
}

TEST(Tessellate, CreasesStaySharpForTheirLevels) {
    // The top loop of the cube with crease s: its points stay in the plane z = 1 while it is sharp.
    for (int s : {1, 2, 3}) {
        TestMesh cube = Cube();
        for (int k = 0; k < 4; k++)
            cube.crease(4 + k, 4 + (k + 1) % 4, s);
        for (int levels = 1; levels <= s + 1; levels++) {
            TessOut<KxVECTOR> o;
            ASSERT_EQ(Tessellate(o, cube, levels), 1);
            int sharpEdges = 0;
            for (int e = 0; e < o.edgeCount; e++)
                if (o.edges[e].crease > 0) {
                    sharpEdges++;
                    EXPECT_EQ(o.edges[e].crease, s - levels);
                    EXPECT_EQ(o.points[o.edges[e].a].z, 1.0);
                    EXPECT_EQ(o.points[o.edges[e].b].z, 1.0);
                }
            EXPECT_EQ(sharpEdges, levels < s ? 4 << levels : 0) << s << " " << levels;
            // The image of a top corner (crease rule) stays at z = 1 exactly for s levels.
            if (levels <= s)
                EXPECT_EQ(o.points[4].z, 1.0) << s << " " << levels;
            else
                EXPECT_LT(o.points[4].z, 0.99) << s << " " << levels;
        }
    }
}

TEST(Tessellate, SharpPointStaysForItsLevelsAndReportsWhatIsLeft) {
    TestMesh cube = Cube();
    cube.sharpness.assign(8, 0);
    cube.sharpness[6] = 2;
    for (int levels = 1; levels <= 3; levels++) {
        TessOut<KxVECTOR> o;
        ASSERT_EQ(Tessellate(o, cube, levels), 1);
        EXPECT_EQ(o.sharpness[6], std::max(2 - levels, 0));
        EXPECT_EQ(o.points[6].x == 1.0, levels <= 2) << levels;
        for (int i = 8; i < o.pointCount; i++)
            ASSERT_EQ(o.sharpness[i], 0);
    }
    // Without sharpness every byte is 0.
    TessOut<KxVECTOR> o;
    ASSERT_EQ(Tessellate(o, Cube(), 1), 1);
    ASSERT_NE(o.sharpness, nullptr);
    EXPECT_EQ(std::count(o.sharpness, o.sharpness + o.pointCount, 0), o.pointCount);
}

TEST(Tessellate, BoundaryInterpolationKeepsTheOutlineCorners) {
    TestMesh g = Grid(3, 2);
    for (auto& p : g.points)
        p.z = 0.2 * Wiggle(int(p.x * 7 + p.y));
    const int corners[4] = {0, 3, 8, 11};
    for (int levels : {1, 3}) {
        TessOut<KxVECTOR> with, without;
        ASSERT_EQ(Tessellate(with, g, levels, 1), 1);
        ASSERT_EQ(Tessellate(without, g, levels, 0), 1);
        for (int c : corners) {
            EXPECT_EQ(Dist(with.points[c], g.points[c]), 0) << c;
            EXPECT_GT(Dist(without.points[c], g.points[c]), 0.05) << c;
        }
        // Boundary points stay on their straight outline (y = 0), with and without.
        for (int i = 1; i <= 2; i++) {
            EXPECT_EQ(with.points[i].y, 0.0);
            EXPECT_EQ(without.points[i].y, 0.0);
        }
    }
    // Without the flag the corner follows the crease rule along its two boundary edges.
    TessOut<KxVECTOR> o;
    ASSERT_EQ(Tessellate(o, g, 1, 0), 1);
    KxVECTOR expect{0.75 * 0 + 0.125 * (1 + 0), 0.125 * (0 + 1),
                    0.75 * g.points[0].z + 0.125 * (g.points[1].z + g.points[4].z)};
    EXPECT_LT(Dist(o.points[0], expect), 1e-15);
    // The edge point of a boundary edge is its midpoint.
    int e = g.edge(1, 2);
    EXPECT_LT(Dist(o.points[12 + e], KxVECTOR{1.5, 0, 0.5 * (g.points[1].z + g.points[2].z)}), 1e-15);
}

TEST(Tessellate, FaceIdsEncodeTheirParentAndCorner) {
    TestMesh m;
    for (int i = 0; i < 7; i++)
        m.points.push_back({std::cos(i * 0.9), std::sin(i * 0.9), 0});
    m.addFace({0, 1, 2}, 5);
    m.addFace({3, 4}, 77); // too few corners: makes nothing
    m.addFace({2, 3, 4, 5, 6}, 9);
    m.build();
    struct Case {
        int bits, levels;
    } cases[] = {{0, 1}, {0, 3}, {3, 1}, {3, 2}, {2, 3}};
    for (auto c : cases) {
        TessOut<KxVECTOR> o;
        ASSERT_EQ(Tessellate(o, m, c.levels, 1, c.bits), 1);
        const int per = 1 << (2 * (c.levels - 1));
        ASSERT_EQ(o.faceCount, 8 * per);
        for (int f = 0; f < o.faceCount; f++) {
            const int parent = f < 3 * per ? 0 : 2, corner = (f - (parent ? 3 * per : 0)) / per;
            EXPECT_EQ(o.parents[f], parent);
            const uint32_t pid = parent ? 9u : 5u;
            uint32_t want = pid;
            if (c.bits > 0) {
                const int within = f % per; // quad corners of the later levels, two bits each
                want = (pid << (c.bits + 2 * (c.levels - 1))) | (uint32_t(corner) << 2 * (c.levels - 1)) |
                       uint32_t(within);
                EXPECT_EQ(uint32_t(o.faces[f].id) >> (c.bits + 2 * (c.levels - 1)), pid);
            }
            EXPECT_EQ(uint32_t(o.faces[f].id), want) << c.bits << " " << c.levels << " face " << f;
        }
    }
}

TEST(TessellateAll, LayerValuesAreInterpolatedWithinTheFace) {
    TestMesh m = Grid(1, 1);
    KxMetaMeshLayer layer{"uv", 8, 0, {0, 0, 0}, {1, 1, 1}};
    KxVECTOR uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.faces[0].layerCount = 1;
    m.faces[0].layers = &layer;
    m.faces[0].layerValues = uv;
    for (int levels : {1, 2, 3}) {
        TessOut<KxVECTOR> o;
        ASSERT_EQ(TessellateAll(o, m, levels), 1);
        ASSERT_EQ(o.layerValueCount, 4 * o.faceCount);
        const double side = 1.0 / (1 << levels);
        for (int f = 0; f < o.faceCount; f++) {
            const KxMetaMeshFace& r = o.faces[f];
            ASSERT_EQ(r.layerCount, 1);
            EXPECT_EQ(r.layers, &layer);
            ASSERT_EQ(r.layerValues, o.layerValues + 4 * f);
            const KxVECTOR* v = r.layerValues;
            // A square of the uv grid, turning as the face does.
            EXPECT_NEAR(std::fabs(v[1].x - v[0].x) + std::fabs(v[1].y - v[0].y), side, 1e-15);
            EXPECT_NEAR(v[0].x + v[2].x, v[1].x + v[3].x, 1e-15);
            EXPECT_NEAR(v[0].y + v[2].y, v[1].y + v[3].y, 1e-15);
            double cross = (v[1].x - v[0].x) * (v[3].y - v[0].y) - (v[1].y - v[0].y) * (v[3].x - v[0].x);
            EXPECT_NEAR(cross, side * side, 1e-15);
        }
    }
    // Periodic u goes the short way: corners at 0.9 and 0.1 meet at 1.0, not 0.5.
    KxVECTOR wrap[4] = {{0.9, 0, 0}, {0.1, 0, 0}, {0.1, 1, 0}, {0.9, 1, 0}};
    layer.flags = 1;
    m.faces[0].layerValues = wrap;
    TessOut<KxVECTOR> o, one;
    ASSERT_EQ(TessellateAll(o, m, 2), 1);
    for (int f = 0; f < o.faceCount; f++)
        for (int k = 0; k < 4; k++) {
            EXPECT_GE(o.faces[f].layerValues[k].x, 0.9 - 1e-15);
            EXPECT_LE(o.faces[f].layerValues[k].x, 1.1 + 1e-15);
        }
    ASSERT_EQ(TessellateAll(one, m, 1), 1);
    EXPECT_NEAR(one.faces[0].layerValues[1].x, 1.0, 1e-15);
    EXPECT_NEAR(one.faces[0].layerValues[2].x, 1.0, 1e-15);
    // A flagged component without a range is refused.
    layer.hi.x = 0;
    TessOut<KxVECTOR> bad;
    ReportCapture log;
    EXPECT_EQ(TessellateAll(bad, m, 1), 0);
    EXPECT_NE(log.text().find("periodic"), std::string::npos);
    EXPECT_TRUE(bad.empty());
}

TEST(TessellateModulo, AveragesTheShortWayAndStaysInRange) {
    // A strip of u values 0.7, 0.9, 0.1, 0.3 across the seam at 1.
    TestMesh g = Grid(3, 1);
    std::vector<KxVECTOR> wrapped, straight;
    for (const auto& p : g.points) {
        double u = 0.7 + 0.2 * p.x;
        straight.push_back({u, p.y, 0.1 * Wiggle(int(p.x))});
        wrapped.push_back({u >= 1 ? u - 1 : u, p.y, 0.1 * Wiggle(int(p.x))});
    }
    const KxVECTOR lo{0, -5, 0}, hi{1, 5, 1};
    for (int boundary : {0, 1}) {
        TessOut<KxVECTOR> mod, plain;
        ASSERT_EQ(KxMetaMeshTessellateModulo(2, g.faces.data(), g.edges.data(), wrapped.data(), nullptr, 3,
                                             10, 8, boundary, &mod.faces, &mod.edges, &mod.points,
                                             &mod.indices, &mod.sharpness, &mod.faceCount,
                                             &mod.facesAllocated, &mod.edgeCount, &mod.pointCount,
                                             &mod.indexCount, 1, &lo, &hi, &mod.parents, &mod.parentCount, 0),
                  1);
        ASSERT_EQ(Tessellate(plain, g, 2, boundary, 0, straight.data()), 1);
        ASSERT_EQ(mod.pointCount, plain.pointCount);
        for (int i = 0; i < mod.pointCount; i++) {
            const double u = mod.points[i].x;
            EXPECT_GE(u, 0.0);
            EXPECT_LT(u, 1.0);
            double d = std::fabs(u - plain.points[i].x);
            d -= std::round(d);
            EXPECT_LT(std::fabs(d), 1e-12) << i;
            EXPECT_NEAR(mod.points[i].y, plain.points[i].y, 1e-15);
            EXPECT_NEAR(mod.points[i].z, plain.points[i].z, 1e-15);
        }
    }
}

TEST(TessellateRat, HomogeneousComponentsAreSubdividedAlike) {
    TestMesh m = Irregular();
    std::vector<KxVECTOR4> hom;
    std::vector<KxVECTOR> xyz, weights;
    for (size_t i = 0; i < m.points.size(); i++) {
        double w = 1.0 + 0.4 * Wiggle(int(i), 5) / 1.5;
        const KxVECTOR& p = m.points[i];
        hom.push_back({p.x * w, p.y * w, p.z * w, w});
        xyz.push_back({p.x * w, p.y * w, p.z * w});
        weights.push_back({w, 0, 0});
    }
    TessOut<KxVECTOR4> r;
    ASSERT_EQ(KxMetaMeshTessellateRat(
                  2, m.faces.data(), m.edges.data(), hom.data(), nullptr, int32_t(m.faces.size()),
                  int32_t(m.edges.size()), int32_t(m.points.size()), 1, &r.faces, &r.edges, &r.points,
                  &r.indices, &r.sharpness, &r.faceCount, &r.facesAllocated, &r.edgeCount, &r.pointCount,
                  &r.indexCount, &r.layerValues, &r.layerValueCount, &r.parents, &r.parentCount, 0),
              1);
    TessOut<KxVECTOR> a, b;
    ASSERT_EQ(Tessellate(a, m, 2, 1, 0, xyz.data()), 1);
    ASSERT_EQ(Tessellate(b, m, 2, 1, 0, weights.data()), 1);
    ASSERT_EQ(r.pointCount, a.pointCount);
    EXPECT_EQ(r.layerValueCount, 0);
    for (int i = 0; i < r.pointCount; i++) {
        EXPECT_NEAR(r.points[i].x, a.points[i].x, 1e-14);
        EXPECT_NEAR(r.points[i].z, a.points[i].z, 1e-14);
        EXPECT_NEAR(r.points[i].w, b.points[i].x, 1e-14);
    }
}

TEST(Tessellate, MisuseIsReportedAndLeavesTheOutputsEmpty) {
    struct Case {
        const char* what;
        void (*spoil)(TestMesh&, int& levels, int& bits);
        const char* message;
    } cases[] = {
        {"edge index", [](TestMesh& m, int&, int&) { m.cornerEdges[1][2] = 99; }, "names edge 99"},
        {"point index", [](TestMesh& m, int&, int&) { m.corners[2][0] = -1; }, "names point -1"},
        {"edge point", [](TestMesh& m, int&, int&) { m.edges[0].b = 40; }, "joins points"},
        {"edge not of the face",
         [](TestMesh& m, int&, int&) { std::swap(m.cornerEdges[0][0], m.cornerEdges[0][1]); }, "not"},
        {"negative corners", [](TestMesh& m, int&, int&) { m.faces[3].count = -4; }, "-4 corners"},
        {"no point indices", [](TestMesh& m, int&, int&) { m.faces[3].points = nullptr; }, "without point"},
        {"sub-face bits", [](TestMesh&, int&, int& bits) { bits = 32; }, "32 sub-face bits"},
        {"too many levels", [](TestMesh&, int& levels, int&) { levels = 16; }, "16 levels"},
    };
    for (const auto& c : cases) {
        TestMesh m = Cube();
        int levels = 1, bits = 0;
        c.spoil(m, levels, bits);
        TessOut<KxVECTOR> o;
        ReportCapture log;
        EXPECT_EQ(Tessellate(o, m, levels, 0, bits), 0) << c.what;
        std::string text = log.text();
        EXPECT_NE(text.find("KxMetaMeshTessellate"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        EXPECT_TRUE(o.empty()) << c.what;
    }
    // A periodic range without length, and output faces without the index slot.
    TestMesh m = Cube();
    TessOut<KxVECTOR> o;
    const KxVECTOR lo{0, 0, 0}, hi{1, 0, 1};
    {
        ReportCapture log;
        EXPECT_EQ(KxMetaMeshTessellateModulo(
                      1, m.faces.data(), m.edges.data(), m.points.data(), nullptr, 6, 12, 8, 0, &o.faces,
                      &o.edges, &o.points, &o.indices, &o.sharpness, &o.faceCount, &o.facesAllocated,
                      &o.edgeCount, &o.pointCount, &o.indexCount, 2, &lo, &hi, &o.parents, &o.parentCount, 0),
                  0);
        EXPECT_NE(log.text().find("component 1"), std::string::npos);
    }
    EXPECT_TRUE(o.empty());
    {
        ReportCapture log;
        EXPECT_EQ(KxMetaMeshTessellate(1, m.faces.data(), m.edges.data(), m.points.data(), nullptr, 6, 12, 8,
                                       0, &o.faces, nullptr, nullptr, nullptr, nullptr, &o.faceCount, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, 0),
                  0);
        EXPECT_NE(log.text().find("index"), std::string::npos);
    }
    EXPECT_EQ(o.faces, nullptr);
    // Only the points may be asked for.
    KxVECTOR* pts = nullptr;
    int32_t count = 0;
    ASSERT_EQ(KxMetaMeshTessellate(1, m.faces.data(), m.edges.data(), m.points.data(), nullptr, 6, 12, 8, 0,
                                   nullptr, nullptr, &pts, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &count, nullptr, nullptr, nullptr, 0),
              1);
    EXPECT_EQ(count, 26);
    KxFreeMem(pts);
}
