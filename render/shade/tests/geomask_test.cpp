// Geometry, mask and list routines against hand-computed values.
#include <cmath>

#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
using Geometry = ShadeTest;

TEST_F(Geometry, IntersectionsAndCollinearity) {
    KxVECTOR hit{9, 9, 9}, p{0, 0, 5}, down{0, 0, -1}, side{1, 0, 0}, q{0, 0, 1}, n{0, 0, 2};
    EXPECT_EQ(KxLinePlaneHitAll(&hit, &p, &side, &q, &n), 0);
    EXPECT_EQ(hit.x, 9);
    EXPECT_EQ(KxLinePlaneHitAll(&hit, &p, &down, &q, &n), 1);
    EXPECT_DOUBLE_EQ(hit.z, 1);
    struct Case {
        KxVECTOR a, b;
        int32_t co;
    } cases[] = {{{1, 0, 0}, {-2, 0, 0}, 1}, {{1, 0, 0}, {1, 0.1, 0}, 0}, {{0, 3, 0}, {0, 1, 0.001}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(KxCoTest(&c.a, &c.b), c.co);
}

TEST_F(Geometry, Masks) {
    KxVECTOR m{1, 1, 1}, h1{1, 0, 0}, h2{0, 2, 0}, h3{0, 0, 3}, out[8];
    KxBoxMidMask(&m, &h1, &h2, &h3, out);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[0].y, -1);
    EXPECT_EQ(out[0].z, -2);
    EXPECT_EQ(out[6].x, 2);
    EXPECT_EQ(out[6].y, 3);
    EXPECT_EQ(out[6].z, 4);
    KxRectMidMask(&m, &h1, &h2, out);
    EXPECT_EQ(out[1].x, 0);
    EXPECT_EQ(out[1].y, 3);
    KxVECTOR o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, arc[5];
    KxSectorMask(&o, &x, &y, 3 * 3.1415926536 / 2, 3.1415926536 / 2, 5, arc);
    // The span gets 2 pi added: from -y through +x to +y, the axes enlarged by 1/cos(pi/4) + 0.001.
    double k = 1 / std::cos(3.1415926536 / 4) + 0.001;
    EXPECT_NEAR(arc[0].y, -k, 1e-9);
    EXPECT_NEAR(arc[2].x, k, 1e-9);
    EXPECT_NEAR(arc[4].y, k, 1e-9);
    KxVECTOR ring[4];
    KxEllipseMask(&o, &x, &y, 4, ring);
    double e = 1 / std::cos(3.1415926536 / 4) + 0.001;
    EXPECT_NEAR(ring[0].x, e, 1e-12);
    EXPECT_NEAR(ring[1].y, e, 1e-9);
}

TEST_F(Geometry, SectorData) {
    KxVECTOR x{1, 0, 0}, y{0, 1, 0}, v{0, 0, 1}, e0, q0, e1, q1;
    EXPECT_EQ(KxComputeSectorData(&x, &y, &v, 0, 3.1415926536, &e0, &q0, &e1, &q1), 0);
    EXPECT_EQ(KxComputeSectorData(&x, &y, &v, 0, 3.1415926536 / 2, &e0, &q0, &e1, &q1), 1);
    EXPECT_NEAR(VLen(&q0), 1, 1e-12);
    EXPECT_NEAR(q0.y, -1, 1e-12);
    KxVECTOR a{1, 0, 0}, b{-1, 0, 0};
    EXPECT_EQ(KxProcessSector(&v, &a, &b, &q0, &q1), 0);
    EXPECT_EQ(q0.y, 1); // the plain cross product v x a
}

// Sector edges and the outward normals of the two flat faces, for right and obtuse sectors, the axis given
// the wrong way round, stretched axes, and a start angle above the end angle.
TEST_F(Geometry, SectorDataTable) {
    const double pi = 3.1415926536;
    struct Case {
        KxVECTOR x, y, v;
        double a0, a1;
        int32_t answer;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, pi / 2, 1},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0, pi / 2, 1},    // axis turned to the side of x cross y
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 3 * pi / 2, 2}, // more than half a turn
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pi / 2, 0, 2},     // from 90 degrees round to 360
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pi / 4, pi + pi / 4, 0},
        {{2, 0, 0}, {0, 0, 3}, {0, -5, 0}, 0.3, 1.2, 1}, // stretched axes in the xz plane
        {{1, 0, 0}, {1, 1, 0}, {0, 0, 2}, -0.5, 0.5, 1}, // sheared frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a0 " << c.a0 << " a1 " << c.a1);
        KxVECTOR e0, q0, e1, q1;
        ASSERT_EQ(KxComputeSectorData(&c.x, &c.y, &c.v, c.a0, c.a1, &e0, &q0, &e1, &q1), c.answer);
        // Edges are the frame's points at the two angles.
        EXPECT_NEAR(e0.x, c.x.x * std::cos(c.a0) + c.y.x * std::sin(c.a0), 1e-12);
        EXPECT_NEAR(e0.y, c.x.y * std::cos(c.a0) + c.y.y * std::sin(c.a0), 1e-12);
        EXPECT_NEAR(e1.z, c.x.z * std::cos(c.a1) + c.y.z * std::sin(c.a1), 1e-12);
        // w: the axis on the side of x cross y.
        KxVECTOR n, w = c.v;
        VCross(&n, &c.x, &c.y);
        if (n.x * w.x + n.y * w.y + n.z * w.z < 0) w = {-w.x, -w.y, -w.z};
        // Start normal unit(e0 x w), end normal unit(w x e1): unit, across the axis and the edge.
        KxVECTOR s, t;
        VCross(&s, &e0, &w);
        VCross(&t, &w, &e1);
        VNorm(&s);
        VNorm(&t);
        EXPECT_NEAR(VLen(&q0), 1, 1e-12);
        EXPECT_NEAR(VLen(&q1), 1, 1e-12);
        EXPECT_NEAR(q0.x, s.x, 1e-12);
        EXPECT_NEAR(q0.y, s.y, 1e-12);
        EXPECT_NEAR(q0.z, s.z, 1e-12);
        EXPECT_NEAR(q1.x, t.x, 1e-12);
        EXPECT_NEAR(q1.y, t.y, 1e-12);
        EXPECT_NEAR(q1.z, t.z, 1e-12);
        if (c.answer == 1) {
            // Under half a turn each face normal points away from the other edge.
            EXPECT_LT(q0.x * e1.x + q0.y * e1.y + q0.z * e1.z, 0);
            EXPECT_LT(q1.x * e0.x + q1.y * e0.y + q1.z * e0.z, 0);
        }
    }
}

TEST_F(Geometry, BezierHalving) {
    double pts[3 * 4] = {0, 0, 0, 1, 2, 4, 0, 1, 4, 0, 0, 1};
    double left[12], right[12], work[12];
    KxRatBezC_Subdivide(pts, left, right, work, 3, 1);
    EXPECT_EQ(left[4], 1);  // left[1] = mean of p0 and p1
    EXPECT_EQ(left[8], 2);  // the midpoint
    EXPECT_EQ(right[0], 2); // right[0] = left[2]
    EXPECT_EQ(right[4], 3); // mean of p1 and p2
    EXPECT_EQ(right[8], 4); // the last control point
    double two[2 * 3] = {0, 0, 0, 2, 4, 6}, l2[6], r2[6], w2[3];
    KxRatBezC_UVSubdivide(two, l2, r2, w2, 2, 1);
    EXPECT_EQ(l2[3], 1);
    EXPECT_EQ(r2[1], 2);
}

TEST_F(Geometry, AxisOrdering) {
    KxVECTOR a{0, -1, 0}, b{-1, 0, 0}, c{0, 0, -1};
    double d1 = 1, d2 = 2, d3 = 3;
    EXPECT_EQ(KxOptimizeCSys(&a, &b, &c, &d1, &d2, &d3), 8);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(b.y, 1);
    EXPECT_EQ(c.z, 1);
    EXPECT_EQ(d1, 2);
    EXPECT_EQ(d2, 1);
    KxVECTOR u{0, 1, 0}, w{1, 0, 0};
    EXPECT_EQ(KxOptimize2V(&u, &w, &d1, &d2), 3);
    EXPECT_EQ(u.x, 1);
    KxVECTOR s{1, 1, 0}, t{0, 0, 1};
    EXPECT_EQ(KxOptimize2VNoSwap(&s, &t), 64);
    KxVECTOR p{2, 0, 0}, r{0, 3, 0};
    EXPECT_EQ(KxOptimize2VNoSwap(&p, &r), 3);
}

TEST_F(Geometry, ConeAxesOfARightCone) {
    KxVECTOR a{1, 0, 0}, b{0, 1, 0}, w{0, 0, 2}, e1, e2, z;
    KxConeAxes(&e1, &e2, &z, &a, &b, &w);
    EXPECT_EQ(z.z, 2);
    EXPECT_NEAR(VLen(&e1), 1, 1e-12);
    // An oblique circular cone: the axis lies between the two extreme edges.
    KxVECTOR wo{0.5, 0, 2};
    KxConeAxes(&e1, &e2, &z, &a, &b, &wo);
    EXPECT_NEAR(VLen(&z), 1, 1e-9);
    EXPECT_GT(z.z, 0.9);
    EXPECT_NEAR(PMul(&e1, &z), 0, 1e-9);
    EXPECT_NEAR(PMul(&e2, &z), 0, 1e-9);
}

TEST_F(Geometry, SinglyLinkedLists) {
    KxSLNode* list = nullptr;
    KxSLNode* n1 = KxAllocSLNode(nullptr, 1, 16);
    KxSLNode* n2 = KxAllocSLNode(nullptr, 2, 32);
    KxSLNode* n3 = KxAllocSLNode(nullptr, 3, 16);
    KxSLNode stranger{nullptr, 9};
    KxSLAddTail(&list, n2);
    EXPECT_EQ(KxSLAddHead(&list, n1), n2);
    KxSLConcat(&list, n3);
    EXPECT_EQ(list->next->next->value, 3);
    EXPECT_EQ(KxSLRemove(&list, &stranger), nullptr);
    EXPECT_EQ(KxSLRemove(&list, n2), n3);
    EXPECT_EQ(list->next, n3);
    for (KxSLNode* n : {n1, n2, n3})
        KxFreeMem(n);

    KxList source, copies;
    KxNewList(&source);
    double v = 2;
    KxAddTail(&source, KxObjectCreate(KxCLID_RMPCON, KxRMPCONA_Value, &v, KxTAG_END));
    KxAddTail(&source, KxObjectCreate(KxCLID_RMPCON, KxTAG_END));
    EXPECT_EQ(KxCopyList(&source, &copies), 1);
    EXPECT_EQ(KxNodeCount(&copies), 2);
    double got = 0;
    KxGetAttrs(copies.head, KxRMPCONA_Value, &got, KxTAG_END);
    EXPECT_EQ(got, 2);
    KxEmptyList(&copies);
    KxEmptyList(&source);
    EXPECT_EQ(KxNodeCount(&source), 0);
}
} // namespace
