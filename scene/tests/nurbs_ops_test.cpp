// The NURBS curve's knot, order and point operations: shapes kept, counts and orders as they follow.
#include <cmath>
#include <vector>

#include "kx/kxnurbs.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

class NurbsOpsTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
    }
    void* wave(int32_t n, int32_t order, bool closed = false) {
        std::vector<KxVECTOR4> pts(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++)
            pts[size_t(i)] = KxVECTOR4{double(i), std::sin(double(i)), 0.25 * i, 1 + 0.25 * (i % 3)};
        return keep(KxObjectCreate(KxCLID_NURBS, KxNUA_Count, n, KxNUA_Order, order, KxNUA_Closed, closed,
                                   KxNUA_Points, pts.data(), KxNUA_Parametrization, 4, KxTAG_END));
    }
    std::vector<KxVECTOR> samples(void* c) {
        std::vector<KxVECTOR> out;
        for (int i = 0; i <= 20; i++)
            out.push_back(eval(c, i / 20.0, 0, 1));
        return out;
    }
    static double farthest(const std::vector<KxVECTOR>& a, const std::vector<KxVECTOR>& b) {
        double worst = 0;
        for (size_t i = 0; i < a.size(); i++)
            worst = std::max(worst, std::hypot(a[i].x - b[i].x, a[i].y - b[i].y, a[i].z - b[i].z));
        return worst;
    }
    int32_t count(void* c) { return getInt(c, KxNUA_Count); }
    int32_t order(void* c) { return getInt(c, KxNUA_Order); }
};

// Operations that add knots or points keep the curve's shape, checked on samples.
TEST_F(NurbsOpsTest, ShapeKeepingOperations) {
    struct Case {
        const char* name;
        uint32_t method;
        double param;
        int32_t countAfter, orderAfter;
    };
    const Case cases[] = {
        {"insert knot", KxNUM_INSERTKNOT, 0.37, 8, 4},
        {"sharpen", KxNUM_SHARPEN, 0.37, 10, 4},
        {"elevate", KxNUM_ELEVATEDEGREE, 0, 0, 5},
    };
    for (const Case& k : cases) {
        void* c = wave(7, 4);
        auto before = samples(c);
        double t = k.param;
        KxSendMsgA3(c, k.method, 0, 0, k.method == KxNUM_ELEVATEDEGREE ? nullptr : &t);
        if (k.countAfter) EXPECT_EQ(count(c), k.countAfter) << k.name;
        EXPECT_EQ(order(c), k.orderAfter) << k.name;
        EXPECT_LT(farthest(before, samples(c)), 1e-9) << k.name;
    }
    // Full multiplicity already: nothing changes and the answer is 1.
    void* c = wave(7, 4);
    double t = 0.37;
    KxSendMsgA3(c, KxNUM_SHARPEN, 0, 0, &t);
    int32_t n = count(c);
    EXPECT_EQ(KxSendMsgA3(c, KxNUM_INSERTKNOT, 0, 0, &t), 1);
    EXPECT_EQ(count(c), n);
    // Order 6, or one Bezier segment, cannot be elevated.
    void* segment = wave(4, 4);
    KxSendMsgA3(segment, KxNUM_ELEVATEDEGREE, 0, 0, nullptr);
    EXPECT_EQ(order(segment), 4);
}

TEST_F(NurbsOpsTest, OrderChangesAndNewPointCounts) {
    struct Case {
        int32_t n, order, delta;
        int64_t answer;
        int32_t orderAfter;
    };
    const Case cases[] = {{4, 4, 1, 0, 4}, {5, 3, -2, 0, 3}, {6, 3, 1, 1, 4}};
    for (const Case& k : cases) {
        void* c = wave(k.n, k.order);
        EXPECT_EQ(KxSendMsgA3(c, KxNUM_CHANGEORDER, 0, 0, KxArgWord(k.delta)), k.answer) << k.n << k.order;
        EXPECT_EQ(order(c), k.orderAfter);
    }
    void* c = wave(8, 4);
    std::vector<double> colours(8 * 3);
    for (size_t i = 0; i < colours.size(); i++)
        colours[i] = double(i);
    ASSERT_NE(KxSendMsgA3(c, KxPRIMM_NEWVARATTR, KxPRIMA_PointwiseColor, 0, KxArgWord(3)), 0);
    auto* values = reinterpret_cast<double*>(
        KxSendMsgA3(c, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseColor)));
    ASSERT_NE(values, nullptr);
    std::copy(colours.begin(), colours.end(), values);
    EXPECT_NE(KxSendMsgA3(c, KxPRIMM_REPARAM, 0, 0, KxArgWord(12)), 0);
    EXPECT_EQ(count(c), 12);
    values = reinterpret_cast<double*>(
        KxSendMsgA3(c, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseColor)));
    ASSERT_NE(values, nullptr);
    EXPECT_NEAR(values[0], 0.0, 1e-9) << "the colours follow the points";
    EXPECT_NEAR(values[11 * 3 + 2], 23.0, 1e-9);
    EXPECT_NE(KxSendMsgA3(c, KxPRIMM_REPARAM, 0, 0, KxArgWord(2)), 0);
    EXPECT_EQ(count(c), 4) << "never fewer points than the order";
}

TEST_F(NurbsOpsTest, AddingDeletingAndWeights) {
    KxVECTOR4 first{0, 0, 0, 1};
    void* c =
        keep(KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 1, KxNUA_Order, 4, KxNUA_Points, &first, KxTAG_END));
    const int32_t orders[] = {2, 3, 4, 4};
    for (int32_t i = 0; i < 4; i++) {
        KxVECTOR p = vec(i + 1, (i % 2) ? 1 : -1, 0);
        ASSERT_NE(KxSendMsgA3(c, KxPRIMM_ADDPOINT, 0, 0, &p), 0);
        EXPECT_EQ(count(c), i + 2);
        EXPECT_EQ(order(c), orders[i]) << i;
    }
    KxSendMsgA3(c, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(5));
    EXPECT_EQ(count(c), 5) << "an index equal to the count does nothing";
    KxSendMsgA3(c, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(2));
    EXPECT_EQ(count(c), 4);
    EXPECT_EQ(getInt(c, KxNUA_KnotCount), 8);
    void* three = wave(3, 2);
    KxSendMsgA3(three, KxPRIMM_SELECTHANDLE, 0, 0, KxArgWord(0));
    KxSendMsgA3(three, KxPRIMM_SELECTHANDLE, 1, 0, KxArgWord(0));
    KxSendMsgA3(three, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr);
    EXPECT_EQ(count(three), 3) << "one point would remain";
    void* five = wave(5, 3);
    KxSendMsgA3(five, KxPRIMM_SELECTHANDLE, 1, 0, KxArgWord(0));
    KxSendMsgA3(five, KxPRIMM_SELECTHANDLE, 3, 0, KxArgWord(0));
    KxSendMsgA3(five, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr);
    EXPECT_EQ(count(five), 3);
    EXPECT_EQ(getInt(five, KxNUA_KnotCount), 6);
    KxVECTOR4* p = nullptr;
    KxGetAttrs(five, KxNUA_Points, &p, KxTAG_END);
    EXPECT_EQ(p[1].x, 2.0);
    // Weights: added and set, clamped to 0.1 .. 100.
    void* w = wave(3, 2);
    KxGetAttrs(w, KxNUA_Points, &p, KxTAG_END);
    p[0].w = 0.5;
    KxSendMsgA3(w, KxPRIMM_SELECTHANDLE, 0, 0, KxArgWord(0));
    double minus = -1, big = 200;
    KxSendMsgA3(w, KxNUM_CHANGEWEIGHTS, 0, 0, &minus);
    EXPECT_DOUBLE_EQ(p[0].w, 0.1);
    KxSendMsgA3(w, KxNUM_CHANGEWEIGHTS, 1, 0, &big);
    EXPECT_DOUBLE_EQ(p[0].w, 100.0);
}

TEST_F(NurbsOpsTest, InterpolationPassesThroughTheFormerPoints) {
    void* c = wave(5, 4);
    KxSetAttrs(c, KxNUA_Parametrization, 0, KxTAG_END);
    std::vector<KxVECTOR> through;
    KxVECTOR4* p = nullptr;
    KxGetAttrs(c, KxNUA_Points, &p, KxTAG_END);
    for (int i = 0; i < 5; i++) {
        KxSendMsgA3(c, KxNUM_SETPOINT4, i, 0, &p[i]);
        through.push_back(vec(p[i].x, p[i].y, p[i].z));
    }
    KxGetAttrs(c, KxNUA_Points, &p, KxTAG_END);
    for (int i = 0; i < 5; i++)
        p[i].w = 1;
    EXPECT_EQ(KxSendMsgA3(c, KxNUM_INTERPOLATE, 0, 0, nullptr), 1);
    EXPECT_EQ(count(c), 7);
    for (const KxVECTOR& q : through) {
        KxVECTOR u = vec(0, 0, 0);
        KxSendMsgA3(c, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&q), 0, &u);
        EXPECT_LT(std::hypot(u.y, u.z), 1e-3) << show(q);
    }
    void* quad = wave(5, 3);
    EXPECT_EQ(KxSendMsgA3(quad, KxNUM_INTERPOLATE, 0, 0, nullptr), 1);
    EXPECT_EQ(count(quad), 5);
}

int64_t countHandle(int64_t data, void*, KxVECTOR*, int32_t index, int32_t kind) {
    auto* seen = reinterpret_cast<std::vector<std::pair<int32_t, int32_t>>*>(data);
    seen->push_back({index, kind});
    return 1;
}

TEST_F(NurbsOpsTest, HandleEnumeration) {
    std::vector<std::pair<int32_t, int32_t>> seen;
    void* open = wave(6, 4);
    KxSendMsg(open, KxPRIMM_ENUMHANDLES, KxRA_Hook, &countHandle, KxRA_HookData, &seen, KxTAG_END);
    int32_t points = 0, knots = 0;
    for (auto& s : seen)
        (s.second == 0 ? points : knots)++;
    EXPECT_EQ(points, 6);
    EXPECT_EQ(knots, 4);
    seen.clear();
    void* closed = wave(5, 3, true);
    KxSendMsg(closed, KxPRIMM_ENUMHANDLES, KxRA_Hook, &countHandle, KxRA_HookData, &seen, KxPRIMA_Connected,
              0, KxTAG_END);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, 4);
    EXPECT_EQ(seen[1].first, 1);
}

} // namespace
} // namespace shapetest
