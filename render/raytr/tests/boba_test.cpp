// Bounding-sphere hierarchy: enclosing spheres, building, best-first scan and inside tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kx/kxboba.h"

namespace {

struct BobaLeaf {
    double c[3];
    double r;
    int32_t id;
};

// Distance to the surface of the payload's sphere; lowers the bound when nearer.
int32_t bobaTestNearest(void* payload, double* best, const double* p) {
    auto* l = static_cast<BobaLeaf*>(payload);
    double d = std::sqrt((p[0] - l->c[0]) * (p[0] - l->c[0]) + (p[1] - l->c[1]) * (p[1] - l->c[1]) +
                         (p[2] - l->c[2]) * (p[2] - l->c[2])) -
               l->r;
    if (d < 0) d = 0;
    if (d >= *best) return 0;
    *best = d;
    return 1;
}

int32_t bobaSeenCount = 0;
int32_t bobaCountAll(void*, double*, const double*) {
    bobaSeenCount++;
    return 0;
}
std::vector<int32_t> bobaInside;
void bobaCollectIn(void* payload, const double*) {
    bobaInside.push_back(static_cast<BobaLeaf*>(payload)->id);
}

TEST(BoBa, EnclosingSphereCases) {
    struct Case {
        double a[3], ra, b[3], rb;
        double c[3], r;
    } cases[] = {
        {{0, 0, 0}, 1, {0.5, 0, 0}, 3, {0.5, 0, 0}, 3}, // b holds a
        {{0, 0, 0}, 3, {1, 0, 0}, 2, {0, 0, 0}, 3},     // touching from inside keeps a
        {{0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 3},     // equal spheres: r + d/2 at the midpoint
        {{0, 0, 0}, 2, {0, 6, 0}, 1, {0, 2.5, 0}, 4.5}, // unequal, apart
    };
    for (const Case& k : cases) {
        double out[3];
        double r = KxExpandBoBa(k.a, k.ra, k.b, k.rb, out);
        EXPECT_NEAR(r, k.r, 1e-12);
        for (int32_t i = 0; i < 3; i++)
            EXPECT_NEAR(out[i], k.c[i], 1e-12);
    }
    double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    double r = KxExpandBoBa(a, 1, b, 1, a); // out may be a
    EXPECT_NEAR(r, 3, 1e-12);
    EXPECT_NEAR(a[0], 2, 1e-12);
}

TEST(BoBa, EmptyScannerBuildsNothing) {
    KxBoBaScanner* s = KxBoBaScanAlloc();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(KxBoBaScanPrepare(s), 0);
    EXPECT_EQ(KxBoBaRoot(s), nullptr);
    double p[3] = {0, 0, 0}, best = 1e9;
    bobaSeenCount = 0;
    EXPECT_EQ(KxBoBaScan(s, bobaCountAll, p, &best), nullptr);
    EXPECT_EQ(bobaSeenCount, 0);
    KxBoBaScanFree(s);
}

TEST(BoBa, OneLeafIsReportedWhateverTheDistance) {
    for (double radius : {0.0, 0.5}) {
        KxBoBaScanner* s = KxBoBaScanAlloc();
        BobaLeaf leaf{{1, 2, 3}, radius, 7};
        ASSERT_EQ(KxBoBaAddLeaf(s, leaf.c, leaf.r, &leaf), 1);
        ASSERT_NE(KxBoBaScanPrepare(s), 0);
        ASSERT_NE(KxBoBaRoot(s), nullptr);
        EXPECT_EQ(KxBoBaRoot(s)->kind, 0); // the root is the leaf's one-entry member list
        double far[3] = {1000, 0, 0}, best = 1.0;
        bobaSeenCount = 0;
        KxBoBaScan(s, bobaCountAll, far, &best);
        EXPECT_EQ(bobaSeenCount, 1);
        KxBoBaScanFree(s);
    }
}

TEST(BoBa, ScanFindsTheNearestLeafLikeABruteForceSearch) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> pos(-10, 10), rad(0, 0.3);
    for (int32_t count : {2, 3, 7, 50, 600}) {
        std::vector<BobaLeaf> leaves;
        leaves.resize(size_t(count));
        KxBoBaScanner* s = KxBoBaScanAlloc();
        for (int32_t i = 0; i < count; i++) {
            leaves[size_t(i)] = {{pos(gen), pos(gen), pos(gen)}, rad(gen), i};
            ASSERT_EQ(KxBoBaAddLeaf(s, leaves[size_t(i)].c, leaves[size_t(i)].r, &leaves[size_t(i)]), 1);
        }
        ASSERT_NE(KxBoBaScanPrepare(s), 0);
        for (int32_t q = 0; q < 40; q++) {
            double p[3] = {pos(gen), pos(gen), pos(gen)};
            double want = 1e30;
            for (BobaLeaf& l : leaves) {
                double b = want;
                if (bobaTestNearest(&l, &b, p)) want = b;
            }
            double best = 1e30;
            auto* got = static_cast<BobaLeaf*>(KxBoBaScan(s, bobaTestNearest, p, &best));
            ASSERT_NE(got, nullptr);
            EXPECT_NEAR(best, want, 1e-12) << "leaves " << count;
        }
        // a bound below every key visits nothing
        double p[3] = {100, 100, 100}, best = 1.0;
        bobaSeenCount = 0;
        EXPECT_EQ(KxBoBaScan(s, bobaCountAll, p, &best), nullptr);
        if (count > 1) {
            EXPECT_EQ(bobaSeenCount, 0);
        }
        // a test that never lowers the bound sees every payload
        best = 1e30;
        bobaSeenCount = 0;
        KxBoBaScan(s, bobaCountAll, p, &best);
        EXPECT_EQ(bobaSeenCount, count);
        KxBoBaScanFree(s);
    }
}

TEST(BoBa, LeavesAtOnePointStillBuild) {
    std::vector<BobaLeaf> leaves(40, BobaLeaf{{3, 3, 3}, 0, 0});
    KxBoBaScanner* s = KxBoBaScanAlloc();
    for (size_t i = 0; i < leaves.size(); i++) {
        leaves[i].id = int32_t(i);
        ASSERT_EQ(KxBoBaAddLeaf(s, leaves[i].c, 0, &leaves[i]), 1);
    }
    ASSERT_NE(KxBoBaScanPrepare(s), 0);
    double p[3] = {3, 3, 4}, best = 1e9;
    bobaSeenCount = 0;
    KxBoBaScan(s, bobaCountAll, p, &best);
    EXPECT_EQ(bobaSeenCount, 40);
    KxBoBaScanFree(s);
}

TEST(BoBa, InsideTestsEnterOnlySpheresHoldingThePoint) {
    std::vector<BobaLeaf> leaves = {
        {{0, 0, 0}, 1, 0}, {{5, 0, 0}, 2, 1}, {{0, 5, 0}, 1, 2}, {{0, 0, 5}, 1, 3}, {{1.5, 0, 0}, 1, 4},
    };
    KxBoBaScanner* s = KxBoBaScanAlloc();
    for (BobaLeaf& l : leaves)
        KxBoBaAddLeaf(s, l.c, l.r, &l);
    ASSERT_NE(KxBoBaScanPrepareForInTests(s), 0);
    struct Case {
        double p[3];
        std::vector<int32_t> ids;
    } cases[] = {
        {{0.9, 0, 0}, {0, 4}},
        {{5, 1, 0}, {1}},
        {{0, 6, 0}, {}}, // exactly on the surface: not entered
        {{9, 9, 9}, {}},
    };
    for (const Case& k : cases) {
        bobaInside.clear();
        KxBoBaCallIfIn(s, bobaCollectIn, k.p);
        std::sort(bobaInside.begin(), bobaInside.end());
        EXPECT_EQ(bobaInside, k.ids);
    }
    KxBoBaScanFree(s);
}

} // namespace
