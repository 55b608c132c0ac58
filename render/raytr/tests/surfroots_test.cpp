// Root selection, triangle and parallelogram tests in the ray's frame, and the ray frame.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kx/kxsurf.h"
#include "surftest.h"

namespace {

// A bare surface: class 406 data at offset 0 with no trims, so only the acceptance callback decides.
struct RootsFake {
    KxSurfData data{};
};

double rootsRejectDist = -1e300; // the candidate at this distance is rejected
intptr_t rootsAccept(void*, void*, KxRay* ray) {
    return std::fabs(ray->scratch->dist - rootsRejectDist) < 1e-12 ? 0 : 7;
}

enum RootsFn { rayHit, lightHit, axHit, optMHit, optHit, openRay, openLight, openAx, openOptM, openOpt };

intptr_t rootsCall(RootsFn fn, void* obj, KxRay* ray, double a, double b, double d, int32_t concave) {
    switch (fn) {
    case rayHit: return KxSurfRootsRayHit(obj, 0, ray, a, b, d, concave);
    case lightHit: return KxSurfRootsLightHit(obj, 0, ray, a, b, d, concave);
    case axHit: return KxSurfRootsAxHit(obj, 0, ray, b, d, concave);
    case optMHit: return KxSurfRootsOptMHit(obj, 0, ray, a, b, d, concave);
    case optHit: return KxSurfRootsOptHit(obj, 0, ray, a, b, d, concave);
    case openRay: return KxSurfOpenRootsRayHit(obj, 0, ray, a, b, d);
    case openLight: return KxSurfOpenRootsLightHit(obj, 0, ray, a, b, d);
    case openAx: return KxSurfOpenRootsAxHit(obj, 0, ray, b, d);
    case openOptM: return KxSurfOpenRootsOptMHit(obj, 0, ray, a, b, d);
    case openOpt: return KxSurfOpenRootsOptHit(obj, 0, ray, a, b, d);
    }
    return -1;
}

TEST(SurfRoots, TangentRayHitsNothing) {
    RootsFake fake;
    rootsRejectDist = -1e300;
    for (RootsFn fn : {rayHit, lightHit, axHit, optMHit, optHit, openRay, openLight, openAx, openOptM, openOpt}) {
        SurfTestRay r;
        r.ray.accept = rootsAccept;
        EXPECT_EQ(rootsCall(fn, &fake, &r.ray, 1, 3, 0, 1), 0) << fn;
        EXPECT_EQ(rootsCall(fn, &fake, &r.ray, 1, 3, -1, 1), 0) << fn;
    }
}

TEST(SurfRoots, SelectionCases) {
    struct Case {
        const char* what;
        RootsFn fn;
        double a, b, d;
        int32_t concave;
        bool fromSelf;
        uint32_t continued;
        double minDist, best, reject;
        intptr_t result;
        double dist; // scratch distance afterwards (checked when result is non-zero)
    } cases[] = {
        // roots 2 and 4: b = 3, d = 1; roots -1 and 3: b = 1, d = 4
        {"near root accepted", rayHit, 1, 3, 1, 0, false, 0, 0, 1e30, -1, 1, 2},
        {"near root beyond best", rayHit, 1, 3, 1, 0, false, 0, 0, 2, -1, 0, 0},
        {"from inside tries the far root", rayHit, 1, 1, 4, 0, false, 0, 0, 1e30, -1, 7, 3},
        {"trimmed near root, first search, convex", rayHit, 1, 3, 1, 0, false, 0, 0, 1e30, 2, 0, 0},
        {"trimmed near root, continued", rayHit, 1, 3, 1, 0, false, 1, 0, 1e30, 2, 7, 4},
        {"trimmed near root, concave", rayHit, 1, 3, 1, 1, false, 0, 0, 1e30, 2, 7, 4},
        {"leaving the surface skips the near root", rayHit, 1, 3, 1, 0, true, 0, 0, 1e30, -1, 7, 4},
        {"leaving, behind and b <= 0", rayHit, 1, -3, 1, 0, true, 0, 0, 1e30, -1, 0, 0},
        {"leaving from inside", rayHit, 1, 1, 4, 0, true, 0, 0, 1e30, -1, 7, 3},
        {"behind the origin", rayHit, 1, -3, 1, 0, false, 0, 0, 1e30, -1, 0, 0},
        {"a = 2 scales the roots", rayHit, 2, 6, 4, 0, false, 0, 0, 1e30, -1, 1, 2},
        {"far root beyond best", rayHit, 1, 1, 4, 0, false, 0, 0, 2.5, -1, 0, 0},
        {"shadow near root", lightHit, 1, 3, 1, 0, false, 0, 0, 10, -1, 1, 2},
        {"shadow root at the end surface", lightHit, 1, 3, 1, 0, true, 0, 0, 2 + 5e-6, -1, 0, 0},
        {"shadow root before the end surface", lightHit, 1, 3, 1, 0, true, 0, 0, 2.5, -1, 1, 2},
        {"shadow trimmed near root tries far", lightHit, 1, 3, 1, 0, false, 0, 0, 10, 2, 7, 4},
        {"shadow from inside", lightHit, 1, 1, 4, 0, false, 0, 0, 10, -1, 7, 3},
        {"shadow behind", lightHit, 1, -3, 1, 0, false, 0, 0, 10, -1, 0, 0},
        {"axis near root", axHit, 1, 3, 1, 0, false, 0, 0, 1e30, -1, 1, 2},
        {"axis near root below minDist", axHit, 1, 3, 1, 0, false, 0, 2.5, 1e30, -1, 2, 4},
        {"axis both below minDist", axHit, 1, 3, 1, 0, false, 0, 4, 1e30, -1, 0, 0},
        {"axis trimmed, convex first search", axHit, 1, 3, 1, 0, false, 0, 0, 1e30, 2, 0, 0},
        {"axis trimmed, concave", axHit, 1, 3, 1, 1, false, 0, 0, 1e30, 2, 2, 4},
        {"opt both at or below minDist", optHit, 1, 3, 1, 0, false, 0, 4, 1e30, -1, 0, 0},
        {"opt between the roots", optHit, 1, 3, 1, 0, false, 0, 3, 1e30, -1, 2, 4},
        {"opt far rejected", optHit, 1, 3, 1, 0, false, 0, 3, 1e30, 4, 0, 0},
        {"optm near", optMHit, 1, 3, 1, 0, false, 0, 0, 1e30, -1, 1, 2},
        {"optm trimmed convex", optMHit, 1, 3, 1, 0, false, 0, 0, 1e30, 2, 0, 0},
        {"optm trimmed continued", optMHit, 1, 3, 1, 0, false, 1, 0, 1e30, 2, 2, 4},
        {"optm far beyond best", optMHit, 1, 3, 1, 1, false, 0, 0, 3, 2, 0, 0},
        // open family: a = -1, b = -3, d = 1 has roots 4 ((b - s)/a) and 2 ((b + s)/a)
        {"open negative a tries the smaller root", openRay, -1, -3, 1, 0, false, 0, 0, 1e30, -1, 1, 2},
        {"open trimmed near root goes on", openRay, 1, 3, 1, 0, false, 0, 0, 1e30, 2, 7, 4},
        {"open leaving skips near root", openRay, -1, -3, 1, 0, true, 0, 0, 1e30, -1, 7, 4},
        {"open leaving behind, b/a <= 0", openRay, -1, 1, 4, 0, true, 0, 0, 1e30, -1, 0, 0},
        {"open inside, b/a > 0", openRay, -1, -1, 4, 0, false, 0, 0, 1e30, -1, 7, 3},
        {"open shadow root equal to best counts", openLight, 1, 3, 1, 0, false, 0, 0, 2, -1, 1, 2},
        {"open shadow at end surface", openLight, 1, 3, 1, 0, true, 0, 0, 2 + 5e-6, -1, 0, 0},
        {"open axis far root answers 1", openAx, 1, 3, 1, 0, false, 0, 0, 1e30, 2, 1, 4},
        {"open axis below minDist", openAx, 1, 3, 1, 0, false, 0, 4, 1e30, -1, 0, 0},
        {"open optm far answers 1", openOptM, 1, 3, 1, 0, false, 0, 0, 1e30, 2, 1, 4},
        {"open opt between roots", openOpt, -1, -3, 1, 0, false, 0, 3, 1e30, -1, 1, 4},
    };
    RootsFake fake;
    for (const Case& c : cases) {
        SurfTestRay r;
        r.ray.accept = rootsAccept;
        r.ray.best->dist = c.best;
        r.ray.minDist = c.minDist;
        r.ray.continued = c.continued;
        r.ray.fromSurface = c.fromSelf ? &fake : nullptr;
        rootsRejectDist = c.reject;
        intptr_t got = rootsCall(c.fn, &fake, &r.ray, c.a, c.b, c.d, c.concave);
        EXPECT_EQ(got, c.result) << c.what;
        if (c.result) {
            EXPECT_DOUBLE_EQ(r.ray.scratch->dist, c.dist) << c.what;
            EXPECT_DOUBLE_EQ(r.ray.scratch->point.z, c.dist) << c.what; // origin 0, dir +z
        }
    }
    rootsRejectDist = -1e300;
}

TEST(SurfRoots, TrimFunctionsPlaceThePoint) {
    RootsFake fake;
    SurfTestRay r({1, 2, 3}, {0, 1, 0});
    r.ray.accept = surfTestAcceptAll;
    r.ray.scratch->dist = 2;
    EXPECT_EQ(KxSurfTrimHit(&fake, 0, &r.ray), 1);
    EXPECT_DOUBLE_EQ(r.ray.scratch->point.y, 4);
    EXPECT_DOUBLE_EQ(r.ray.scratch->point.x, 1);
    EXPECT_EQ(KxSurfOrigTrimHit(&fake, 0, &r.ray), 1);
    EXPECT_DOUBLE_EQ(r.ray.scratch->point.y, 2);
    EXPECT_DOUBLE_EQ(r.ray.scratch->point.x, 0);
    EXPECT_EQ(KxSurfAxTrimHit(&fake, 0, &r.ray), 1);
    EXPECT_DOUBLE_EQ(r.ray.scratch->point.x, 1);
    EXPECT_DOUBLE_EQ(r.ray.scratch->point.y, 2);
    EXPECT_DOUBLE_EQ(r.ray.scratch->point.z, 2);
    r.ray.accept = surfTestRejectAll;
    EXPECT_EQ(KxSurfTrimHit(&fake, 0, &r.ray), 0);
}

TEST(SurfTriangle, QuickRejectionAndTolerance) {
    SurfTestRay r;
    double u = -1, v = -1;
    KxVECTOR p1{1, -1, 5}, p2{1, 1, 5};
    KxVECTOR right{0, 0, 5}; // vertex on the line: every x > -1e-9
    EXPECT_EQ(KxSurfRayTriangleHit(&r.ray, &right, &p1, &p2, &u, &v), 0);
    KxVECTOR barely{-2e-9, 0, 5};
    EXPECT_EQ(KxSurfRayTriangleHit(&r.ray, &barely, &p1, &p2, &u, &v), 1);
    EXPECT_NEAR(u + v, 0, 1e-8);
    EXPECT_NEAR(r.ray.scratch->dist, 5, 1e-12);
}

TEST(SurfTriangle, ParallelogramHoldsWhatTheTriangleDoesNot) {
    // P0 + 0.6 (P1 - P0) + 0.6 (P2 - P0) = (0, 0): inside the parallelogram, outside the triangle.
    KxVECTOR p0{-1.2, -1.2, 1}, p1{0.8, -1.2, 2}, p2{-1.2, 0.8, 3};
    SurfTestRay r;
    double u = 0, v = 0;
    EXPECT_EQ(KxSurfRayTriangleHit(&r.ray, &p0, &p1, &p2, &u, &v), 0);
    ASSERT_EQ(KxSurfRayParallelogramHit(&r.ray, &p0, &p1, &p2, &u, &v), 1);
    EXPECT_NEAR(u, 0.6, 1e-12);
    EXPECT_NEAR(v, 0.6, 1e-12);
    EXPECT_NEAR(r.ray.scratch->dist, 1 + 0.6 * 1 + 0.6 * 2, 1e-12);
    // Below minDist: u and v are written, the answer is 0.
    r.ray.minDist = 10;
    u = v = 0;
    EXPECT_EQ(KxSurfRayParallelogramHit(&r.ray, &p0, &p1, &p2, &u, &v), 0);
    EXPECT_NEAR(u, 0.6, 1e-12);
}

TEST(SurfTriangle, AgreesWithBarycentricReferenceOnRandomTriangles) {
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> c(-1, 1);
    int32_t hits = 0;
    for (int i = 0; i < 2000; i++) {
        KxVECTOR p[3];
        for (auto& q : p) q = {c(gen), c(gen), 2 + c(gen)};
        // Reference: barycentric coordinates of the origin in the xy projection.
        double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (std::fabs(det) < 1e-3) continue;
        double ru = ((-p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (-p[0].y)) / det;
        double rv = ((p[1].x - p[0].x) * (-p[0].y) - (-p[0].x) * (p[1].y - p[0].y)) / det;
        bool inside = ru > 1e-6 && rv > 1e-6 && ru + rv < 1 - 1e-6;
        bool outside = ru < -1e-6 || rv < -1e-6 || ru + rv > 1 + 1e-6;
        SurfTestRay r;
        double u = 0, v = 0;
        int32_t got = KxSurfRayTriangleHit(&r.ray, &p[0], &p[1], &p[2], &u, &v);
        if (inside) {
            ASSERT_EQ(got, 1) << i;
            EXPECT_NEAR(u, ru, 1e-9);
            EXPECT_NEAR(v, rv, 1e-9);
            EXPECT_NEAR(r.ray.scratch->dist, p[0].z + ru * (p[1].z - p[0].z) + rv * (p[2].z - p[0].z), 1e-9);
            hits++;
        } else if (outside) {
            EXPECT_EQ(got, 0) << i;
        }
    }
    EXPECT_GT(hits, 100);
}

TEST(SurfPlaneAxes, FrameIsOrthonormalAndRightHanded) {
    SurfTestRay r({0, 0, 0}, {0, 1, 0});
    KxSurfPlaneAxes(&r.ray);
    EXPECT_EQ(r.ray.axesValid, 1u);
    EXPECT_NEAR(r.ray.axisU.x, 1, 1e-15);
    EXPECT_NEAR(r.ray.axisU.y, 0, 1e-15);
    EXPECT_NEAR(r.ray.axisV.z, -1, 1e-15);
    std::mt19937 gen(3);
    std::normal_distribution<double> g;
    for (int i = 0; i < 500; i++) {
        KxVECTOR d{g(gen), g(gen), g(gen)};
        if (i % 5 == 0) d = {0.05 * g(gen), 1, 0.05 * g(gen)}; // near the y axis
        r.set({0, 0, 0}, d);
        KxSurfPlaneAxes(&r.ray);
        const KxVECTOR &u = r.ray.axisU, &v = r.ray.axisV, &w = r.ray.dir;
        auto dot = [](const KxVECTOR& a, const KxVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        EXPECT_NEAR(dot(u, u), 1, 1e-12);
        EXPECT_NEAR(dot(v, v), 1, 1e-12);
        EXPECT_NEAR(dot(u, w), 0, 1e-12);
        EXPECT_NEAR(dot(v, w), 0, 1e-12);
        EXPECT_NEAR(dot(u, v), 0, 1e-12);
        // v = dir x u
        EXPECT_NEAR(v.x, w.y * u.z - w.z * u.y, 1e-12);
        EXPECT_NEAR(v.y, w.z * u.x - w.x * u.z, 1e-12);
        EXPECT_NEAR(v.z, w.x * u.y - w.y * u.x, 1e-12);
    }
}

} // namespace
