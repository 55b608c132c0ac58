// Repeatable random values, point keys, the stream generator and VCompare.
#include <cmath>
#include <limits>
#include <vector>

#include "kx/kxnoise.h"
#include "kxtest.h"

namespace {

// The table's rule, written out independently of the library.
std::vector<uint32_t> ReferenceTable() {
    std::vector<uint32_t> t(32768);
    uint32_t x = 1;
    for (auto& v : t) {
        x = x * 214013u + 2531011u;
        v = (x >> 16) & 0x7fff;
    }
    return t;
}

} // namespace

TEST(Random, TableFollowsItsRuleAndStaysIn15Bits) {
    const std::vector<uint32_t> t = ReferenceTable();
    const int32_t first[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (uint32_t n = 0; n < 6; n++)
        EXPECT_EQ(KxRandInt(n), first[n]) << n;
    for (uint32_t n = 0; n < 32768; n++) {
        ASSERT_EQ(KxRandInt(n), int32_t(t[n])) << n;
        ASSERT_GE(KxRandInt(n), 0);
        ASSERT_LE(KxRandInt(n), 32767);
    }
}

TEST(Random, KeysTakeTheLow15Bits) {
    const std::vector<uint32_t> t = ReferenceTable();
    const struct {
        uint32_t key;
        uint32_t index;
    } cases[] = {{0, 0}, {32768, 0}, {32769, 1}, {65536 + 5, 5}, {0xffffffffu, 32767}, {0x80000003u, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(KxRandInt(c.key), int32_t(t[c.index])) << c.key;
        EXPECT_EQ(KxRand(c.key), t[c.index] / 32767.0) << c.key;
    }
    EXPECT_EQ(KxRand(1), 18467 / 32767.0);
}

TEST(Random, TwoKeyValues) {
    const std::vector<uint32_t> t = ReferenceTable();
    EXPECT_EQ(KxRand2Int(0, 0), 186); // T[41] = 23811, >> 7
    EXPECT_EQ(KxRand2Int(5, -3), 53); // a negative second key steps backwards
    EXPECT_EQ(KxRand2(0, 0), 23811 / 32767.0);
    const struct {
        uint32_t key1;
        int32_t key2;
    } cases[] = {{7, 100}, {40000, -50000}, {0xffffffffu, 2147483647}, {123, -2147483647 - 1}};
    for (const auto& c : cases) {
        uint32_t v = t[(t[c.key1 & 0x7fff] + uint32_t(c.key2)) & 0x7fff];
        EXPECT_EQ(KxRand2Int(c.key1, c.key2), int32_t(v >> 7)) << c.key1 << " " << c.key2;
        EXPECT_EQ(KxRand2(c.key1, c.key2), v / 32767.0) << c.key1 << " " << c.key2;
        EXPECT_LE(KxRand2Int(c.key1, c.key2), 255);
    }
}

TEST(Random, LongKeysUseAllBits) {
    const std::vector<uint32_t> t = ReferenceTable();
    EXPECT_EQ(KxLRand(0), 41 / 32767.0);
    EXPECT_NEAR(KxLRand(4294967295u), 0.8087405011, 1e-10);
    // Keys equal in their low 15 bits still differ.
    EXPECT_NE(KxLRand(5), KxLRand(5 + (1u << 15)));
    EXPECT_NE(KxLRand(5), KxLRand(5 + (1u << 30)));
    for (uint32_t key : {1u, 0x12345678u, 0x7fffffffu, 0xc0008001u}) {
        uint32_t v = t[(key >> 15) & 0x7fff] ^ t[key >> 30] ^ t[key & 0x7fff];
        EXPECT_EQ(KxLRand(key), v / 32767.0) << key;
    }
}

TEST(Random, PointKeysOfKnownPoints) {
    const struct {
        KxVECTOR p;
        uint32_t key;
    } cases[] = {{{0, 0, 0}, 23811}, {{0.5, 0.25, 0.125}, 5956}, {{-1, 2, 3}, 32711}};
    for (const auto& c : cases) {
        EXPECT_EQ(KxInitRandKey(&c.p), c.key) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(KxInitRandKey(&c.p), KxInitRandKey(&c.p));
    }
    const double origin[2] = {0, 0}, half[2] = {0.5, 0.25};
    EXPECT_EQ(KxInitRandKey2D(origin), 23811u);
    EXPECT_EQ(KxInitRandKey2D(half), 30120u);
}

TEST(Random, PointKeysStayInRangeForAnyCoordinates) {
    const double big = 1e300, nan = std::numeric_limits<double>::quiet_NaN();
    const KxVECTOR points[] = {{big, -big, 1}, {nan, nan, nan}, {1e-300, -7.25, 1e9}, {123.456, -0.001, 8}};
    for (const KxVECTOR& p : points) {
        uint32_t k = KxInitRandKey(&p);
        EXPECT_LE(k, 32767u);
        EXPECT_EQ(KxInitRandKey(&p), k);
        const double p2[2] = {p.x, p.y};
        EXPECT_LE(KxInitRandKey2D(p2), 32767u);
    }
    // Nearby points get different keys.
    KxVECTOR a = {0.3, 0.3, 0.3}, b = {0.3, 0.3, 0.3000001};
    EXPECT_NE(KxInitRandKey(&a), KxInitRandKey(&b));
}

TEST(Random, SeedingCrossesTheWords) {
    uint32_t state[2] = {};
    KxSetRNGSeed(state, 0, 0);
    EXPECT_EQ(state[0], 362436069u);
    EXPECT_EQ(state[1], 521288629u);
    KxSetRNGSeed(state, 7, 9);
    EXPECT_EQ(state[0], 9u);
    EXPECT_EQ(state[1], 7u);
    KxSetRNGSeed(state, 0, 9);
    EXPECT_EQ(state[0], 9u);
    EXPECT_EQ(state[1], 521288629u);
}

TEST(Random, StreamStepKnownValues) {
    uint32_t state[2];
    KxSetRNGSeed(state, 0, 0);
    EXPECT_EQ(KxGetRNG(state), 545736098u);
    EXPECT_EQ(state[0], 812916871u);
    EXPECT_EQ(state[1], 275137954u);
    KxSetRNGSeed(state, 0, 0);
    EXPECT_NEAR(KxGetRNGFloat(state), 0.1270640871, 1e-10);
    EXPECT_EQ(state[0], 812916871u);
}

TEST(Random, StreamRepeatsForASeedAndStaysInsideTheUnitInterval) {
    uint32_t a[2], b[2];
    KxSetRNGSeed(a, 12345, 678);
    KxSetRNGSeed(b, 12345, 678);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(KxGetRNG(a), KxGetRNG(b));
    uint32_t copy[2] = {a[0], a[1]}; // a copied state replays the sequence
    std::vector<double> first;
    for (int i = 0; i < 100000; i++) {
        double v = KxGetRNGFloat(a);
        ASSERT_GT(v, 0.0);
        ASSERT_LT(v, 1.0);
        if (i < 100) first.push_back(v);
    }
    for (double v : first)
        EXPECT_EQ(KxGetRNGFloat(copy), v);
    KxSetRNGSeed(b, 12346, 678);
    KxSetRNGSeed(a, 12345, 678);
    EXPECT_NE(KxGetRNG(a), KxGetRNG(b));
}

TEST(Random, StreamFloatOfAZeroWordIsAboveZero) {
    // A state whose next word is 0: s0 = 0 stays 0 and the low half of s1 becomes 0.
    uint32_t state[2] = {0, 0};
    EXPECT_EQ(KxGetRNG(state), 0u);
    state[0] = state[1] = 0;
    EXPECT_EQ(KxGetRNGFloat(state), 2.328306435454494e-10);
}

TEST(Random, VCompareUsesTheToleranceAsABound) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        KxVECTOR a, b;
        double tolerance;
        int32_t result;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0.1}, 0.1, 0},  {{0, 0, 0}, {0, 0, 0.1}, 0.05, 1},
        {{1, 2, 3}, {1, 2, 3}, 0, 0},      {{1, 2, 3}, {1.5, 2, 3}, 0.4, 1},
        {{1, 2, 3}, {1, 1.5, 3}, 0.4, 1},  {{nan, 0, 0}, {0, 0, 0}, 0.1, 0},
        {{0, 0, 0}, {0, 0, -0.2}, 0.1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VCompare(&c.a, &c.b, c.tolerance), c.result) << c.a.x << " " << c.b.z << " " << c.tolerance;
}
