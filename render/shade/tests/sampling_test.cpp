// Random rays, the sine and cosine tables and the UV checks against hand-computed values.
#include <cmath>

#include "kx/kxmath.h"
#include "kx/kxnoise.h"
#include "kx/kxsampling.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
using Sampling = ShadeTest; // an application, for the process-wide random table

TEST_F(Sampling, UVChecks) {
    struct Case {
        std::vector<KxVECTOR> points;
        int32_t mask;
    } cases[] = {{{{1.5, 0.5, 0}}, 1},
                 {{{0.5, 2.0, 0}}, 0},
                 {{}, 13},
                 {{{-1, -1, 0}, {0, -2, 0}}, 12},
                 {{{1, 0, 0}, {2, -1, 0}}, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(KxUVOutCheck(c.points.data(), int32_t(c.points.size())), c.mask);
    KxVECTOR pts[3] = {{0.5, 0.25, 9}, {-1, 2, 0}, {3, -4, 0}};
    double u0, u1, v0, v1;
    KxUVBBoxFromVectors(pts, 1, &u0, &u1, &v0, &v1);
    EXPECT_EQ(u0, 0.5);
    EXPECT_EQ(u1, 0.5);
    KxUVBBoxFromVectors(pts, 3, &u0, &u1, &v0, &v1);
    EXPECT_EQ(u0, -1);
    EXPECT_EQ(u1, 3);
    EXPECT_EQ(v0, -4);
    EXPECT_EQ(v1, 2);
}

TEST_F(Sampling, RandomRaysFromTheTable) {
    for (uint32_t key = 0; key < 200; key++) {
        uint32_t k = key;
        KxVECTOR out;
        double r = KxRandomRay2(&out, &k);
        double x = 2 * KxRand(key) - 1, y = 2 * KxRand(key + 1) - 1;
        if (x * x + y * y <= 1) {
            EXPECT_EQ(k, key + 2);
            EXPECT_NEAR(r, std::sqrt(1 - (x * x + y * y)), 1e-12);
            EXPECT_NEAR(out.z, 1 - 2 * (x * x + y * y), 1e-12);
        } else {
            EXPECT_TRUE(k == key + 4 || k == key + 6 || k == key + 9);
        }
        if (k != key + 9) {
            EXPECT_NEAR(VLen(&out), 1, 1e-12);
        }
    }
}

TEST_F(Sampling, FastDiffuseUsesTheTables) {
    initsincosval();
    EXPECT_DOUBLE_EQ(KxSinTable()[256], std::sin(256 * 6.2831853072 / 1024));
    KxVECTOR n{0, 0, 1}, t1{1, 0, 0}, t2{0, 1, 0}, out;
    uint32_t key = 10;
    EXPECT_EQ(KxDiffuseRayCSFast(&out, &n, &t1, &t2, &key), 12u);
    int32_t i = KxRandInt(10) & 1023;
    double r = KxRand(11);
    EXPECT_DOUBLE_EQ(out.x, std::sqrt(r) * KxCosTable()[i]);
    EXPECT_DOUBLE_EQ(out.z, std::sqrt(1 - r));
    uint32_t state[2] = {1, 2};
    for (int j = 0; j < 50; j++) {
        KxDiffuseRay(&out, &n, state);
        EXPECT_NEAR(VLen(&out), 1, 1e-9);
        EXPECT_GE(out.z, 0);
    }
    KxVECTOR v[2] = {{1, 2, 3}, {4, 5, 6}};
    KxRandomizeVectors(v, 0);
    EXPECT_EQ(v[0].x, 1);
    KxRandomizeVectors(v, 2);
    EXPECT_NEAR(v[1].x, 4, 1e-9);
    EXPECT_EQ(v[1].y, 5);
    EXPECT_EQ(KxRenRand(&v[0], 3), KxRand(3 + KxInitRandKey(&v[0])));
}
} // namespace
