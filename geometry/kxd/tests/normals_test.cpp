// Meta-mesh normals: orientation, sectors bounded by creases, boundaries and sharp points, angle
// splits, point normals.
#include "kxdmeshtest.h"

namespace {

double DotV(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

KxVECTOR UnitV(KxVECTOR v) {
    double l = std::sqrt(DotV(v, v));
    return {v.x / l, v.y / l, v.z / l};
}

struct Normals {
    KxVECTOR* corner = nullptr;
    int8_t* orient = nullptr;
    int32_t count = 0;
    ~Normals() {
        KxFreeMem(corner);
        KxFreeMem(orient);
    }
};

int32_t FaceNormals(Normals& r, const TestMesh& m, double angle = -1) {
    if (angle >= 0)
        return r.count =
                   KxMetaMeshFaceNormalsByAngle(&r.corner, m.faces.data(), m.edges.data(), m.points.data(),
                                                m.sharp(), int32_t(m.faces.size()), int32_t(m.edges.size()),
                                                int32_t(m.points.size()), &r.orient, angle);
    return r.count = KxMetaMeshFaceNormals(&r.corner, m.faces.data(), m.edges.data(), m.points.data(),
                                           m.sharp(), int32_t(m.faces.size()), int32_t(m.edges.size()),
                                           int32_t(m.points.size()), &r.orient);
}

// The outward normal of the cube face that holds corner k of face f.
KxVECTOR CubeFaceNormal(const TestMesh& m, int f) {
    KxVECTOR c{0, 0, 0};
    for (int p : m.corners[f])
        c = {c.x + m.points[p].x / 4, c.y + m.points[p].y / 4, c.z + m.points[p].z / 4};
    return c;
}

} // namespace

TEST(MeshNormals, CubeCornersAreSmoothWithoutCreasesAndFlatWithThem) {
    TestMesh cube = Cube();
    {
        Normals r;
        ASSERT_EQ(FaceNormals(r, cube), 24);
        for (int f = 0; f < 6; f++) {
            EXPECT_EQ(r.orient[f], 1);
            for (int k = 0; k < 4; k++) {
                KxVECTOR want = UnitV(cube.points[cube.corners[f][k]]);
                EXPECT_LT(Dist(r.corner[4 * f + k], want), 1e-14) << f << " " << k;
            }
        }
    }
    for (auto& e : cube.edges)
        e.crease = 1;
    Normals r;
    ASSERT_EQ(FaceNormals(r, cube), 24);
    for (int f = 0; f < 6; f++)
        for (int k = 0; k < 4; k++)
            EXPECT_LT(Dist(r.corner[4 * f + k], CubeFaceNormal(cube, f)), 1e-14) << f << " " << k;
    // Point normals ignore creases.
    KxVECTOR pn[8];
    ASSERT_EQ(
        KxMetaMeshNormals(pn, cube.faces.data(), cube.edges.data(), cube.points.data(), 6, 12, 8, nullptr),
        1);
    for (int i = 0; i < 8; i++)
        EXPECT_LT(Dist(pn[i], UnitV(cube.points[i])), 1e-14);
}

TEST(MeshNormals, AFaceTurnedAgainstItsNeighboursIsOrientedWithThem) {
    // The cube with face 3 (x = 1) turned inwards, and again with face 0 (the first) turned.
    for (int turned : {3, 0}) {
        TestMesh cube = Cube();
        std::reverse(cube.corners[turned].begin(), cube.corners[turned].end());
        cube.build();
        Normals r;
        ASSERT_EQ(FaceNormals(r, cube), 24);
        // The first face sets the orientation of its part.
        const int sign = turned == 0 ? -1 : 1;
        for (int f = 0; f < 6; f++) {
            EXPECT_EQ(r.orient[f], (f == turned) == (turned == 0) ? 1 : -1) << turned << " " << f;
            for (int k = 0; k < 4; k++) {
                KxVECTOR want = UnitV(cube.points[cube.corners[f][k]]);
                EXPECT_LT(Dist(r.corner[4 * f + k], {sign * want.x, sign * want.y, sign * want.z}), 1e-14);
            }
        }
        KxVECTOR pn[8];
        int8_t* orient = nullptr;
        ASSERT_EQ(KxMetaMeshNormals(pn, cube.faces.data(), cube.edges.data(), cube.points.data(), 6, 12, 8,
                                    &orient),
                  1);
        EXPECT_EQ(orient[turned], turned == 0 ? 1 : -1);
        KxFreeMem(orient);
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(DotV(pn[i], UnitV(cube.points[i])), sign, 1e-14);
    }
}

TEST(MeshNormals, SharpPointsAndBoundariesSplitTheirCorners) {
    // A roof of two quads meeting at 90 degrees along the ridge x = 0.
    TestMesh roof;
    roof.points = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 1, 0}, {0, 1, 1}, {1, 1, 0}};
    roof.addFace({0, 1, 4, 3});
    roof.addFace({1, 2, 5, 4});
    roof.build();
    const KxVECTOR left = UnitV({-1, 0, 1}), right = UnitV({1, 0, 1}), up{0, 0, 1};
    Normals smooth;
    ASSERT_EQ(FaceNormals(smooth, roof), 8);
    // Right-hand normals: (0, 1, 4, 3) turns about (-1, 0, 1), (1, 2, 5, 4) about (1, 0, 1).
    EXPECT_LT(Dist(smooth.corner[0], left), 1e-14);
    EXPECT_LT(Dist(smooth.corner[1], up), 1e-14); // ridge: both faces
    EXPECT_LT(Dist(smooth.corner[4], up), 1e-14);
    EXPECT_LT(Dist(smooth.corner[5], right), 1e-14);
    // A sharp ridge point splits there only.
    roof.sharpness = {0, 1, 0, 0, 0, 0};
    Normals r;
    ASSERT_EQ(FaceNormals(r, roof), 8);
    EXPECT_LT(Dist(r.corner[1], left), 1e-14);
    EXPECT_LT(Dist(r.corner[4], right), 1e-14);
    EXPECT_LT(Dist(r.corner[2], up), 1e-14); // point 4 stays smooth
    // The angle split: 90 degrees apart splits at 0.5 rad, not at 2 rad.
    roof.sharpness.clear();
    Normals byAngle, wide;
    ASSERT_EQ(FaceNormals(byAngle, roof, 0.5), 8);
    EXPECT_LT(Dist(byAngle.corner[1], left), 1e-14);
    EXPECT_LT(Dist(byAngle.corner[2], left), 1e-14);
    ASSERT_EQ(FaceNormals(wide, roof, 2.0), 8);
    EXPECT_LT(Dist(wide.corner[1], up), 1e-14);
}

TEST(MeshNormals, CornerAnglesWeighTheFaces) {
    // Point 0 has a 90-degree quad corner in z = 0 and a 45-degree triangle corner in x = 0.
    TestMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}};
    m.addFace({0, 1, 2, 3});
    m.addFace({0, 3, 4});
    m.build();
    KxVECTOR pn[6] = {};
    m.points.push_back({5, 5, 5}); // used by no face
    ASSERT_EQ(KxMetaMeshNormals(pn, m.faces.data(), m.edges.data(), m.points.data(), 2,
                                int32_t(m.edges.size()), 6, nullptr),
              1);
    // The triangle (0, 3, 4) turns about +x, the quad about +z.
    KxVECTOR want = UnitV({0.25 * std::acos(-1.0), 0, 0.5 * std::acos(-1.0)});
    EXPECT_LT(Dist(pn[0], want), 1e-14);
    EXPECT_EQ(Dist(pn[5], {0, 0, 0}), 0);
}

TEST(MeshNormals, SubdividedSurfaceHasFourOutwardNormalsPerFace) {
    TestMesh cube = Cube();
    TessOut<KxVECTOR> o;
    ASSERT_EQ(Tessellate(o, cube, 2), 1);
    TestMesh fine = FromOutput(o);
    Normals r;
    ASSERT_EQ(FaceNormals(r, fine), 4 * o.faceCount);
    for (int f = 0; f < o.faceCount; f++) {
        EXPECT_EQ(r.orient[f], 1);
        for (int k = 0; k < 4; k++)
            EXPECT_GT(DotV(r.corner[4 * f + k], UnitV(o.points[o.faces[f].points[k]])), 0.9);
    }
}

TEST(MeshNormals, MisuseIsReported) {
    TestMesh cube = Cube();
    {
        ReportCapture log;
        EXPECT_EQ(KxMetaMeshFaceNormals(nullptr, cube.faces.data(), cube.edges.data(), cube.points.data(),
                                        nullptr, 6, 12, 8, nullptr),
                  0);
        EXPECT_NE(log.text().find("KxMetaMeshFaceNormals: missing result"), std::string::npos);
    }
    cube.cornerEdges[2][1] = 12;
    Normals r;
    r.corner = reinterpret_cast<KxVECTOR*>(&r); // overwritten with null on failure
    {
        ReportCapture log;
        EXPECT_EQ(FaceNormals(r, cube, 0.3), 0);
        EXPECT_NE(log.text().find("names edge 12"), std::string::npos);
    }
    EXPECT_EQ(r.corner, nullptr);
    EXPECT_EQ(r.orient, nullptr);
    KxVECTOR pn[8];
    ReportCapture log;
    EXPECT_EQ(
        KxMetaMeshNormals(pn, cube.faces.data(), cube.edges.data(), cube.points.data(), 6, 12, 7, nullptr),
        0);
    EXPECT_NE(log.text().find("KxMetaMeshNormals"), std::string::npos);
}
