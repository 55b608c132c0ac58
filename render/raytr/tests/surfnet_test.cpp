// Control-net frames and box tests of the mesh searches.
#include <cmath>

#include "kx/kxsurfnet.h"
#include "kxtest.h"

namespace {

KxRay surfnetRay(KxVECTOR origin, KxVECTOR dir, double minDist) {
    KxRay ray{};
    ray.origin = origin;
    double len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    ray.dir = {dir.x / len, dir.y / len, dir.z / len};
    ray.minDist = minDist;
    return ray;
}

struct SurfNetBoxCase {
    const char* name;
    KxVECTOR dir;
    KxVECTOR lo, hi; // relative to the ray's start
    double minDist, best;
    int32_t expected;
};

TEST(SurfNet, OrigBoxHitCases) {
    const SurfNetBoxCase cases[] = {
        {"entry between limits", {0, 0, 1}, {-1, -1, 2}, {1, 1, 3}, 0, 10, 1},
        {"start inside, exit beyond best", {0, 0, 1}, {-1, -1, -1}, {1, 1, 20}, 0, 10, 1},
        {"start inside, exit between limits", {0, 0, 1}, {-1, -1, -1}, {1, 1, 5}, 0, 10, 1},
        {"box beyond best", {0, 0, 1}, {-1, -1, 12}, {1, 1, 13}, 0, 10, 0},
        {"box behind the start", {0, 0, 1}, {-1, -1, -5}, {1, 1, -3}, 0, 10, 0},
        {"crossing exactly at minDist and best only", {0, 0, 1}, {-1, -1, 2}, {1, 1, 4}, 2, 4, 1},
        {"box beside the ray", {0, 0, 1}, {2, 2, 2}, {3, 3, 3}, 0, 10, 0},
        {"box beside the ray, best far away", {0, 0, 1}, {2, 2, 2}, {3, 3, 3}, 0, 1e30, 0},
        {"box ahead, best far away", {0, 0, 1}, {-1, -1, 2}, {1, 1, 3}, 0, 1e30, 1},
        {"ray parallel to x finds the box through y faces", {0, 1, 0}, {-1, 2, -1}, {1, 3, 1}, 0, 10, 1},
        // A horizontal ray whose searched stretch lies inside the box: z behaves like x and y.
        {"horizontal ray inside a box", {1, 0, 0}, {-5, -1, -1}, {50, 1, 1}, 1, 10, 1},
        {"horizontal ray below a box", {1, 0, 0}, {-5, -1, 1}, {50, 1, 2}, 0, 10, 0},
    };
    for (const SurfNetBoxCase& c : cases) {
        KxRay ray = surfnetRay({0, 0, 0}, c.dir, c.minDist);
        EXPECT_EQ(KxSurfOrigBoxHit(&ray, &c.lo, &c.hi, c.best), c.expected) << c.name;
    }
}

TEST(SurfNet, CrossingOnLimitsOnlyFeedsLowAndHigh) {
    // Entry at 2 = minDist and exit at 4 = best: neither is accepted on the spot, high = 4 > minDist.
    KxRay ray = surfnetRay({0, 0, 0}, {0, 0, 1}, 2);
    KxVECTOR lo{-1, -1, 2}, hi{1, 1, 4};
    EXPECT_EQ(KxSurfOrigBoxHit(&ray, &lo, &hi, 4), 1);
    // Both crossings at or below minDist.
    ray.minDist = 4;
    EXPECT_EQ(KxSurfOrigBoxHit(&ray, &lo, &hi, 10), 0);
}

TEST(SurfNet, BoxHitTakesCornersRelativeToTheStart) {
    KxRay ray = surfnetRay({10, 10, 10}, {0, 0, 1}, 0);
    KxVECTOR lo{9, 9, 12}, hi{11, 11, 13};
    EXPECT_EQ(KxSurfBoxHit(&ray, &lo, &hi, 5), 1);
    EXPECT_EQ(KxSurfBoxHit(&ray, &lo, &hi, 1.5), 0);
}

TEST(SurfNet, OrigBoxHitFirstCases) {
    const SurfNetBoxCase cases[] = {
        {"entry before best", {0, 0, 1}, {-1, -1, 2}, {1, 1, 3}, 0, 10, 1},
        {"entry at best", {0, 0, 1}, {-1, -1, 10}, {1, 1, 11}, 0, 10, 0},
        {"line crosses behind the origin", {0, 0, 1}, {-1, -1, -5}, {1, 1, -3}, 0, 10, 1},
        {"box beside the line", {0, 0, 1}, {2, 2, 2}, {3, 3, 3}, 0, 10, 0},
        {"negative direction enters at the high face", {0, 0, -1}, {-1, -1, -6}, {1, 1, -4}, 0, 10, 1},
    };
    for (const SurfNetBoxCase& c : cases) {
        KxRay ray = surfnetRay({0, 0, 0}, c.dir, c.minDist);
        EXPECT_EQ(KxSurfOrigBoxHitFirst(&ray, &c.lo, &c.hi, c.best), c.expected) << c.name;
    }
}

TEST(SurfNet, AxBoxHitBounds) {
    KxVECTOR lo{0, 0, 5}, hi{1, 1, 6};
    KxRay ray = surfnetRay({1, 0, 0}, {0, 0, 1}, 0);
    EXPECT_EQ(KxSurfAxBoxHit(&ray, &lo, &hi, 10), 1); // on the x and y bounds
    EXPECT_EQ(KxSurfAxBoxHit(&ray, &lo, &hi, 5), 0);  // lowest z equals best
    ray.origin = {1.5, 0.5, 0};
    EXPECT_EQ(KxSurfAxBoxHit(&ray, &lo, &hi, 10), 0);
}

TEST(SurfNet, TransformsIntoTheRayFrame) {
    KxRay ray = surfnetRay({1, 2, 3}, {0, 1, 0}, 0);
    ray.axisU = {1, 0, 0};
    ray.axisV = {0, 0, -1};
    ray.axesValid = 1;
    const KxVECTOR in[2] = {{2, 5, 3}, {1, 2, 4}};
    KxVECTOR out[2];
    KxSurfNetToRay(&ray, out, in, 2);
    EXPECT_DOUBLE_EQ(out[0].x, 1);
    EXPECT_DOUBLE_EQ(out[0].y, 0);
    EXPECT_DOUBLE_EQ(out[0].z, 3);
    EXPECT_DOUBLE_EQ(out[1].y, -1);
    KxSurfNetToOrig(&ray, out, in, 2);
    EXPECT_DOUBLE_EQ(out[0].x, 2);
    EXPECT_DOUBLE_EQ(out[0].y, -3);
    EXPECT_DOUBLE_EQ(out[0].z, 5);
    KxSurfNetToAx(&ray, out, in, 1);
    EXPECT_DOUBLE_EQ(out[0].x, 1);
    EXPECT_DOUBLE_EQ(out[0].y, 3);
    EXPECT_DOUBLE_EQ(out[0].z, 3);
}

} // namespace
