// What the ray tracer's patch surfaces and UV-set mapping rely on: patches evaluated past their
// parameter range, tessellation outputs that the caller frees with KxFreeMem, triangulation counts.
#include "kxdmeshtest.h"

namespace {

// Direct Bernstein sum of a homogeneous patch of nu x nv points, row after row, s along a row.
KxVECTOR4 contractBernstein(const std::vector<KxVECTOR4>& net, int nu, int nv, double s, double t) {
    auto basis = [](int n, int i, double x) {
        double c = 1;
        for (int k = 1; k <= i; k++)
            c = c * (n - i + k) / k;
        return c * std::pow(x, i) * std::pow(1 - x, n - i);
    };
    KxVECTOR4 r{0, 0, 0, 0};
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            double b = basis(nu - 1, i, s) * basis(nv - 1, j, t);
            const KxVECTOR4& p = net[size_t(j * nu + i)];
            r = {r.x + b * p.x, r.y + b * p.y, r.z + b * p.z, r.w + b * p.w};
        }
    return r;
}

TEST(KxdContract, RationalPatchIsEvaluatedPastItsRange) {
    const int nu = 4, nv = 3;
    std::vector<KxVECTOR4> net;
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            double w = 0.6 + 0.3 * ((i + 2 * j) % 3);
            net.push_back({w * (i + Wiggle(i + 4 * j)), w * (j - Wiggle(i, j)), w * Wiggle(j, i), w});
        }
    const double params[][2] = {{0.5, 0.5}, {1.0, 1.0}, {1.2, 0.3}, {0.4, 1.5}, {-0.1, 1.05}};
    for (const auto& st : params) {
        KxVECTOR4 got{}, want = contractBernstein(net, nu, nv, st[0], st[1]);
        ASSERT_EQ(KxEvaluateBezierPatch4(&got, net.data(), nu, nv, st[0], st[1]), 1);
        EXPECT_NEAR(got.w, want.w, 1e-12) << st[0] << " " << st[1];
        EXPECT_LT(Dist(got, want), 1e-11) << st[0] << " " << st[1];
    }
}

TEST(KxdContract, TessellationOutputsAreTheCallersToFree) {
    TestMesh m = Grid(2, 1);
    for (int modulo = 0; modulo < 2; modulo++) {
        TessOut<KxVECTOR> o; // frees every array with KxFreeMem (the sanitizer run checks the pairing)
        KxVECTOR lo{0, 0, 0}, hi{1, 1, 1};
        int32_t ok =
            modulo ? KxMetaMeshTessellateModulo(1, m.faces.data(), m.edges.data(), m.points.data(), nullptr,
                                                int32_t(m.faces.size()), int32_t(m.edges.size()),
                                                int32_t(m.points.size()), 0, &o.faces, &o.edges, &o.points,
                                                &o.indices, &o.sharpness, &o.faceCount, &o.facesAllocated,
                                                &o.edgeCount, &o.pointCount, &o.indexCount, 1, &lo, &hi,
                                                &o.parents, &o.parentCount, 2)
                   : Tessellate(o, m, 1, 0, 2);
        ASSERT_NE(ok, 0) << modulo;
        ASSERT_EQ(o.faceCount, 8);
        for (int32_t f = 0; f < o.faceCount; f++)
            EXPECT_EQ(o.faces[f].id >> 2, m.faces[size_t(o.parents[f])].id) << "input id shifted by the bits";
        // every array is a block of the kernel's allocator: it can be grown by it
        o.parents = static_cast<int32_t*>(
            KxReAllocMem(o.parents, uint64_t(o.parentCount) * 4, uint64_t(o.parentCount) * 8, 0));
        ASSERT_NE(o.parents, nullptr);
    }
}

TEST(KxdContract, FaceTrianglesCountAndCornerPositions) {
    const KxVECTOR pts[6] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}};
    const int32_t idx[6] = {0, 1, 2, 3, 4, 5};
    struct Case {
        int32_t n, triangles;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {6, 4}};
    for (const Case& c : cases) {
        std::vector<int32_t> tri(size_t((std::max(c.n, 4) - 2) * 3), -7);
        int32_t t = KxFaceToTrianglesKeep(c.n, idx, pts, tri.data(), 1);
        ASSERT_EQ(t, c.triangles) << c.n;
        for (int32_t k = 0; k < 3 * t; k++) {
            EXPECT_GE(tri[size_t(k)], 0);
            EXPECT_LT(tri[size_t(k)], c.n);
        }
        if (t < 1) {
            EXPECT_EQ(tri[0], -7) << "no triangles written";
        }
    }
}

} // namespace
