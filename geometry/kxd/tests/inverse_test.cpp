// Cubic interpolation of curves, closed curves and meshes.
#include "kxdtest.h"

namespace {

std::vector<KxVECTOR4> Data(int n, bool weighted = false) {
    std::vector<KxVECTOR4> d;
    for (int i = 0; i < n; i++)
        d.push_back({i + 0.3 * Wiggle(i), Wiggle(i, 1), 0.5 * Wiggle(i, 2),
                     weighted ? 1 + 0.4 * Wiggle(i, 5) / 1.5 : 1});
    return d;
}

// Clamped cubic knots over spans spans, chord-spaced interior knots.
std::vector<double> OpenKnots(int spans) {
    std::vector<double> k(spans + 7);
    for (int i = 0; i < 4; i++)
        k[i] = 0, k[spans + 3 + i] = 1;
    for (int i = 1; i < spans; i++)
        k[3 + i] = (i + 0.3 * std::sin(i)) / spans;
    return k;
}

KxVECTOR4 At(const std::vector<KxVECTOR4>& c, const std::vector<double>& k, double t, int count,
             bool closed) {
    KxVECTOR4 r{};
    int span = KxNuFindInterval(k.data(), t, 4, count, closed);
    KxNuEval(&r, c.data(), k.data(), t, span, 4, count);
    return r;
}

} // namespace

TEST(Interpolation, OpenCubicPassesThroughTheDataAtTheKnots) {
    for (int cond : {0, 1})
        for (int spans : {1, 2, 5, 12, 150}) {
            SCOPED_TRACE(testing::Message() << "end condition " << cond << ", spans " << spans);
            auto d = Data(spans + 3);
            auto k = OpenKnots(spans);
            std::vector<KxVECTOR4> c(spans + 3);
            ASSERT_EQ(KxInverse(c.data(), d.data(), k.data(), spans, cond, 0, 1), 1);
            EXPECT_LT(Dist(c[0], d[0]), 1e-12);
            EXPECT_LT(Dist(At(c, k, 0, spans + 3, false), d[0]), 1e-10);
            EXPECT_LT(Dist(At(c, k, 1, spans + 3, false), d[spans + 2]), 1e-10);
            for (int i = 2; i <= spans; i++)
                EXPECT_LT(Dist(At(c, k, k[i + 2], spans + 3, false), d[i]), 1e-10) << i;
            if (cond == 0) {
                EXPECT_LT(Dist(c[1], d[1]), 1e-12);
                EXPECT_LT(Dist(c[spans + 1], d[spans + 1]), 1e-12);
            }
        }
}

TEST(Interpolation, NaturalEndsHaveNoCurvature) {
    const int spans = 6;
    auto d = Data(spans + 3);
    auto k = OpenKnots(spans);
    std::vector<KxVECTOR4> c(spans + 3);
    ASSERT_EQ(KxInverse(c.data(), d.data(), k.data(), spans, 1, 0, 1), 1);
    for (double g : {0.0, 1.0}) {
        KxVECTOR d2;
        KxNuDeriveG(&d2, c.data(), k.data(), g, 4, spans + 3, 0, 2);
        EXPECT_LT(std::sqrt(d2.x * d2.x + d2.y * d2.y + d2.z * d2.z), 1e-8) << g;
    }
}

TEST(Interpolation, KeptWeightsStillPassThroughTheData) {
    const int spans = 5;
    auto d = Data(spans + 3, true);
    auto k = OpenKnots(spans);
    std::vector<KxVECTOR4> c(spans + 3);
    ASSERT_EQ(KxInverse(c.data(), d.data(), k.data(), spans, 1, 0, 1), 1);
    for (int i = 0; i < spans + 3; i++)
        EXPECT_EQ(c[i].w, d[i].w);
    for (int i = 2; i <= spans; i++)
        EXPECT_LT(Dist(At(c, k, k[i + 2], spans + 3, false), d[i]), 1e-10);
    // Plain 4-component interpolation passes the weights through as values.
    ASSERT_EQ(KxInverse4D(c.data(), d.data(), k.data(), spans, 1, 0, 0), 1);
    for (int i = 2; i <= spans; i++) {
        KxVECTOR4 r;
        KxNuEval4D(&r, c.data(), k.data(), k[i + 2], KxNuFindInterval(k.data(), k[i + 2], 4, spans + 3, 0),
                   4);
        EXPECT_NEAR(r.w, d[i].w, 1e-10);
        EXPECT_NEAR(r.y, d[i].y, 1e-10);
    }
}

TEST(Interpolation, InPlaceWithTheAnimationCurveLayout) {
    // Keys at x = 0, 1, 3, 4, 7: the data are W[0] = W[1] = first key ... W[n + 1] = W[n] = last key.
    const double xs[] = {0, 1, 3, 4, 7}, ys[] = {0, 2, -1, 5, 0};
    const int n = 5, spans = n - 1;
    std::vector<KxVECTOR4> w(n + 2);
    for (int i = 0; i < n; i++)
        w[i + 1] = {xs[i], ys[i], 0, 1};
    w[0] = w[1];
    w[n + 1] = w[n];
    std::vector<double> k = {0, 0, 0, 0, 1, 3, 4, 7, 7, 7, 7};
    std::vector<KxVECTOR4> c = w;
    ASSERT_EQ(KxInverse(c.data(), c.data(), k.data(), spans, 0, 0, 1), 1);
    for (int i = 2; i <= n - 1; i++) {
        KxVECTOR4 r = At(c, k, k[i + 2], n + 2, false);
        EXPECT_NEAR(r.x, w[i].x, 1e-10);
        EXPECT_NEAR(r.y, w[i].y, 1e-10);
    }
}

TEST(Interpolation, ClosedCubicPassesThroughEveryPoint) {
    for (int n : {3, 4, 7, 130}) {
        SCOPED_TRACE(n);
        auto d = Data(n, true);
        std::vector<double> k(n + 7);
        KxPaChordLength(k.data(), d.data(), 4, n, 1);
        KxPaEndsPeriodic(k.data(), d.data(), 4, n, 1);
        std::vector<KxVECTOR4> c = d;
        ASSERT_EQ(KxInverseClosed(c.data(), c.data(), k.data(), n, 0, 0, 1), 1);
        for (int i = 0; i < n; i++)
            EXPECT_LT(Dist(At(c, k, k[3 + i], n, true), d[i]), 1e-9) << i;
    }
}

TEST(Interpolation, MeshPassesThroughItsPointsInBothDirections) {
    struct Case {
        int ou, ov;
        bool cu, cv;
    } cases[] = {{4, 4, false, false}, {4, 4, true, false}, {2, 4, false, true}, {4, 2, true, false}};
    for (auto cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.ou << "x" << cs.ov << " closed " << cs.cu << cs.cv);
        const int su = 4, sv = 3;
        const int cu = cs.cu ? su : su + cs.ou - 1, cv = cs.cv ? sv : sv + cs.ov - 1;
        std::vector<KxVECTOR4> d;
        for (int j = 0; j < cv; j++)
            for (int i = 0; i < cu; i++)
                d.push_back({double(i), double(j), Wiggle(i * 7 + j), 1});
        std::vector<double> ku(cu + (cs.cu ? 2 * cs.ou - 1 : cs.ou)),
            kv(cv + (cs.cv ? 2 * cs.ov - 1 : cs.ov));
        KxPaUniform(ku.data(), nullptr, cs.ou, cu, cs.cu);
        cs.cu ? KxPaEndsPeriodic(ku.data(), nullptr, cs.ou, cu, 1)
              : KxPaEndsMultiple(ku.data(), nullptr, cs.ou, cu, 0);
        KxPaUniform(kv.data(), nullptr, cs.ov, cv, cs.cv);
        cs.cv ? KxPaEndsPeriodic(kv.data(), nullptr, cs.ov, cv, 1)
              : KxPaEndsMultiple(kv.data(), nullptr, cs.ov, cv, 0);
        std::vector<KxVECTOR4> c(d.size());
        ASSERT_EQ(
            KxInverseMesh(c.data(), d.data(), ku.data(), kv.data(), su, sv, cs.ou, cs.ov, cs.cu, cs.cv, 1, 1),
            1);
        // Data point (i, j) lies at the knots of its interpolation site (open cubic rows skip slots 1 and n -
        // 2).
        auto site = [](int i, int count, int order, bool closed) {
            if (order == 2 || closed) return i;
            if (i == 1 || i == count - 2) return -1;
            if (i == count - 1) return count - 3;
            return i == 0 ? 0 : i - 1;
        };
        for (int j = 0; j < cv; j++)
            for (int i = 0; i < cu; i++) {
                int si = site(i, cu, cs.ou, cs.cu), sj = site(j, cv, cs.ov, cs.cv);
                if (si < 0 || sj < 0) continue;
                KxVECTOR4 r;
                KxNuEvalMeshG(&r, c.data(), ku.data(), kv.data(), cs.ou, cs.ov, cu, cv, double(si) / su,
                              double(sj) / sv, cs.cu, cs.cv);
                EXPECT_LT(Dist(r, d[j * cu + i]), 1e-9) << i << ", " << j;
            }
    }
}

TEST(Interpolation, RepeatedKnotsAndBadArgumentsAreReported) {
    auto d = Data(6);
    std::vector<double> k = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}; // two data points on one knot value
    std::vector<KxVECTOR4> c(6);
    ReportCapture cap;
    EXPECT_EQ(KxInverse(c.data(), d.data(), k.data(), 3, 1, 0, 1), 0);
    EXPECT_EQ(KxInverse(c.data(), d.data(), k.data(), 0, 1, 0, 1), 0);
    EXPECT_EQ(KxInverseMesh(c.data(), d.data(), k.data(), k.data(), 1, 1, 3, 4, 0, 0, 1, 1), 0);
    std::string text = cap.text();
    EXPECT_NE(text.find("cannot be interpolated"), std::string::npos);
    EXPECT_NE(text.find("over 0 spans"), std::string::npos);
    EXPECT_NE(text.find("orders 3 x 4"), std::string::npos);
}
