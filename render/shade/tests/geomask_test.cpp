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
