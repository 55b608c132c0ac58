// The NURBS curve's evaluation: points, tangents, closest points, frames, wire samples and measures.
#include <cmath>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxnurbs.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

class NurbsEvalTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
    }
    // A straight open curve from (0, 0, 0) to (4, 0, 0) with uniform points: parameter u sits at 4u.
    void* line(int32_t order) {
        KxVECTOR4 pts[5];
        for (int i = 0; i < 5; i++)
            pts[i] = KxVECTOR4{double(i), 0, 0, 1};
        return keep(
            KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 5, KxNUA_Order, order, KxNUA_Points, pts, KxTAG_END));
    }
    void* circleish(int32_t n, int32_t order, bool closed) {
        std::vector<KxVECTOR4> pts(static_cast<size_t>(n));
        for (int i = 0; i < n; i++)
            pts[size_t(i)] = KxVECTOR4{std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0, 1};
        return keep(KxObjectCreate(KxCLID_NURBS, KxNUA_Count, n, KxNUA_Order, order, KxNUA_Closed, closed,
                                   KxNUA_Points, pts.data(), KxTAG_END));
    }
    KxVECTOR param(void* c, KxVECTOR x, int32_t mode) {
        KxVECTOR out{-9, -9, -9};
        EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&x), mode, &out), 1);
        return out;
    }
};

TEST_F(NurbsEvalTest, EvaluateMapsIntoTheUsedInterval) {
    void* c = line(2);
    EXPECT_TRUE(near(eval(c, 0.5, 0), vec(2, 0, 0)));
    double mn = 0.2, mx = 0.6;
    KxSetAttrs(c, KxNUA_Max, &mx, KxNUA_Min, &mn, KxTAG_END);
    EXPECT_TRUE(near(eval(c, 0.5, 0), vec(1.6, 0, 0))) << show(eval(c, 0.5, 0)); // library parameter 0.4
    KxVECTOR t = eval(c, 1.5, 0, 1, KxPRIMM_DERIVE);
    EXPECT_TRUE(near(t, vec(1, 0, 0)));
}

TEST_F(NurbsEvalTest, ClosestPointOnTheCurveAndBeyondItsEnd) {
    void* c = line(4);
    KxVECTOR on = param(c, vec(1, 0.5, 0), 0);
    KxVECTOR p = eval(c, on.x, 0, 0);
    EXPECT_NEAR(p.x, 1, 1e-3) << show(on);
    EXPECT_NEAR(std::hypot(on.y, on.z), 0.5, 1e-3);
    // Beyond the end with a non-zero mode: u > 1, measured from the end point.
    KxVECTOR past = param(c, vec(5, 0.25, 0), 1);
    EXPECT_GT(past.x, 1.0);
    EXPECT_NEAR(std::hypot(past.y, past.z), 0.25, 1e-6);
    // Mode 0 stays in [0, 1].
    KxVECTOR clamped = param(c, vec(5, 0.25, 0), 0);
    EXPECT_GE(clamped.x, 0.0);
    EXPECT_LE(clamped.x, 1.0);
    KxVECTOR before = param(c, vec(-3, 0, 0), 0);
    EXPECT_NEAR(before.x, 0, 1e-9);
}

TEST_F(NurbsEvalTest, ClosestPointOnAClosedCurve) {
    void* c = circleish(8, 4, true);
    for (double angle : {0.3, 2.0, 4.5}) {
        KxVECTOR x = vec(2 * std::cos(angle), 2 * std::sin(angle), 0);
        KxVECTOR u = param(c, x, 0);
        KxVECTOR p = eval(c, u.x, 0, 0);
        // The nearest curve point lies on the ray from the centre through x.
        EXPECT_NEAR(std::atan2(p.y, p.x), std::atan2(x.y, x.x), 1e-2) << angle;
    }
}

TEST_F(NurbsEvalTest, FrameIsOrthonormalAndFollowsTheTangent) {
    void* c = circleish(8, 4, false);
    for (double u : {0.0, 0.37, 1.0}) {
        KxVECTOR f[4];
        double prm[3] = {u, 0, 0};
        EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFREENETFRAME, 1, reinterpret_cast<intptr_t>(prm), f), 1);
        KxVECTOR t = eval(c, u, 0, 1, KxPRIMM_DERIVE);
        auto dot = [](KxVECTOR a, KxVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        EXPECT_NEAR(dot(f[1], t), 1, 1e-6) << u;
        EXPECT_NEAR(dot(f[1], f[2]), 0, 1e-6) << u;
        EXPECT_NEAR(dot(f[2], f[3]), 0, 1e-6) << u;
        EXPECT_TRUE(near(f[0], eval(c, u, 0), 1e-9)) << u;
    }
}

TEST_F(NurbsEvalTest, WireSamplesFillTheRow) {
    struct Case {
        int32_t n, order;
        bool closed;
        int32_t total, computed;
    };
    const Case cases[] = {{4, 4, true, 10, 8}, {5, 4, false, 10, 9}, {5, 2, false, 9, 9}};
    for (const Case& k : cases) {
        void* c = circleish(k.n, k.order, k.closed);
        std::vector<KxVECTOR> row(size_t(k.total) + 1, vec(99, 99, 99));
        KxTagItem tags[] = {{KxPRIMA_EvalTotalU, 0, k.total}, {KxPRIMA_EvalSpace, 0, 1}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(c, KxPRIMM_EVALUATEROW, 1, reinterpret_cast<intptr_t>(row.data()), tags);
        for (int32_t i = k.computed; i < k.total; i++)
            EXPECT_TRUE(near(row[size_t(i)], row[size_t(k.computed - 1)])) << i;
        EXPECT_TRUE(near(row[size_t(k.total)], vec(99, 99, 99))) << "nothing past N";
        if (k.order == 2) EXPECT_TRUE(near(row[0], vec(1, 0, 0)));
    }
}

TEST_F(NurbsEvalTest, BoxCentreAndSize) {
    KxVECTOR4 one{1, 2, 3, 1};
    void* c = keep(KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 1, KxNUA_Points, &one, KxTAG_END));
    double box[6];
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    const double want[6] = {1, 1.0001, 2, 2.0001, 3, 3.0001};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(box[i], want[i], 1e-12) << i;
    void* l = line(3);
    KxVECTOR cog{};
    KxSendMsgA3(l, KxPRIMM_COMPUTECOG, 0, 0, &cog);
    EXPECT_TRUE(near(cog, vec(2, 0, 0)));
}

} // namespace
} // namespace shapetest
