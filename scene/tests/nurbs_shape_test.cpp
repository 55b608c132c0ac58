// The NURBS curve's whole-curve operations: Bezier form, opening, new start, reversing, cutting, breaking,
// simplifying and making curves compatible.
#include <cmath>
#include <functional>
#include <vector>

#include "kx/kxlevelids.h"
#include "kx/kxnurbs.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

class NurbsShapeTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
    }
    void* wave(int32_t n, int32_t order, bool closed = false) { return keep(make(n, order, closed)); }
    static void* make(int32_t n, int32_t order, bool closed) {
        std::vector<KxVECTOR4> pts(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++)
            pts[size_t(i)] = KxVECTOR4{double(i), std::sin(double(i)), 0.25 * i, 1 + 0.25 * (i % 3)};
        return KxObjectCreate(KxCLID_NURBS, KxNUA_Count, n, KxNUA_Order, order, KxNUA_Closed, closed,
                              KxNUA_Points, pts.data(), KxNUA_Parametrization, 4, KxTAG_END);
    }
    // A curve of points on the x axis.
    void* line(const std::vector<double>& xs, int32_t order) {
        std::vector<KxVECTOR> pts;
        for (double x : xs)
            pts.push_back(vec(x, 0, 0));
        return keep(KxObjectCreate(KxCLID_NURBS, KxNUA_Count, int32_t(xs.size()), KxNUA_Order, order,
                                   KxNUA_Points3, pts.data(), KxTAG_END));
    }
    std::vector<double> xs(void* c) {
        KxVECTOR4* p = nullptr;
        KxGetAttrs(c, KxNUA_Points, &p, KxTAG_END);
        std::vector<double> out;
        for (int32_t i = 0; p && i < getInt(c, KxNUA_Count); i++)
            out.push_back(p[i].x);
        return out;
    }
    static double gap(KxVECTOR a, KxVECTOR b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }
};

// Each operation keeps the curve's shape; map gives the old parameter of a new one.
TEST_F(NurbsShapeTest, OperationsKeepTheShape) {
    struct Case {
        const char* name;
        uint32_t method;
        bool closed;
        double param;
        std::function<double(double)> map;
        int32_t countAfter;
    };
    const Case cases[] = {
        {"open", KxNUM_OPEN, true, 0, [](double t) { return t; }, 0},
        {"set start", KxNUM_SETSTART, true, 0.25, [](double t) { return std::fmod(t + 0.25, 1.0); }, 7},
        {"swap direction", KxNUM_SWAPDIRECTION, false, 0, [](double t) { return 1 - t; }, 7},
        {"cut tail", KxNUM_CUTTAIL, false, 0.5, [](double t) { return 0.5 * t; }, 0},
        {"cut head", KxNUM_CUTHEAD, false, 0.5, [](double t) { return 0.5 + 0.5 * t; }, 0},
    };
    for (const Case& k : cases) {
        void* before = wave(k.closed ? 6 : 7, 4, k.closed);
        void* c = wave(k.closed ? 6 : 7, 4, k.closed);
        double t = k.param;
        EXPECT_EQ(KxSendMsgA3(c, k.method, 0, 0, &t), 1) << k.name;
        if (k.countAfter) {
            EXPECT_EQ(getInt(c, KxNUA_Count), k.countAfter) << k.name;
        }
        EXPECT_EQ(getInt(c, KxNUA_KnotCount), getInt(c, KxNUA_Count) + (getInt(c, KxNUA_Closed) ? 7 : 4))
            << k.name;
        for (int i = 0; i <= 20; i++)
            EXPECT_LT(gap(eval(c, i / 20.0, 0), eval(before, k.map(i / 20.0), 0)), 1e-9)
                << k.name << " " << i;
    }
    // A new start of a closed polygon (order 2) keeps its shape too.
    void* ring = wave(5, 2, true);
    void* ringBefore = wave(5, 2, true);
    double start = 0.3;
    EXPECT_EQ(KxSendMsgA3(ring, KxNUM_SETSTART, 0, 0, &start), 1);
    for (int i = 0; i <= 20; i++)
        EXPECT_LT(gap(eval(ring, i / 20.0, 0), eval(ringBefore, std::fmod(i / 20.0 + 0.3, 1.0), 0)), 1e-9)
            << i;
    // Opening clamps both ends; a second Bezier conversion does nothing.
    void* opened = wave(6, 4, true);
    KxSendMsgA3(opened, KxNUM_OPEN, 0, 0, nullptr);
    EXPECT_EQ(getInt(opened, KxNUA_Closed), 0);
    EXPECT_EQ(getInt(opened, KxNUA_Count), 9);
    KxVECTOR4* p = nullptr;
    KxGetAttrs(opened, KxNUA_Points, &p, KxTAG_END);
    EXPECT_LT(gap(eval(opened, 0, 0), vec(p[0].x, p[0].y, p[0].z)), 1e-9);
    EXPECT_LT(gap(eval(opened, 1, 0), vec(p[8].x, p[8].y, p[8].z)), 1e-9);
    // Bezier form: the spans' ends are every third point.
    void* source = wave(7, 4);
    void* bezier = wave(7, 4);
    KxSendMsgA3(bezier, KxNUM_TOBEZIER, 0, 0, nullptr);
    EXPECT_EQ(getInt(bezier, KxNUA_Parametrization), 3);
    KxGetAttrs(bezier, KxNUA_Points, &p, KxTAG_END);
    for (int i = 0; i <= 4; i++)
        EXPECT_LT(gap(vec(p[3 * i].x, p[3 * i].y, p[3 * i].z), eval(source, i / 4.0, 0)), 1e-9) << i;
    // Within each span the same curve, only reparametrised linearly.
    double* knots = nullptr;
    KxGetAttrs(bezier, KxNUA_Knots, &knots, KxTAG_END);
    for (int i = 0; i < 4; i++)
        for (double f : {0.2, 0.5, 0.9}) {
            double t = knots[3 + 3 * i] + f * (knots[6 + 3 * i] - knots[3 + 3 * i]);
            EXPECT_LT(gap(eval(bezier, t, 0), eval(source, (i + f) / 4, 0)), 1e-9) << i << " " << f;
        }
    EXPECT_EQ(KxSendMsgA3(bezier, KxNUM_TOBEZIER, 0, 0, nullptr), 1);
    EXPECT_EQ(getInt(bezier, KxNUA_Count), 13);
}

TEST_F(NurbsShapeTest, RefusalsLeaveTheCurve) {
    struct Case {
        const char* name;
        uint32_t method;
        bool closed;
        double param;
    };
    const Case cases[] = {
        {"cut head closed", KxNUM_CUTHEAD, true, 0.5}, {"cut tail closed", KxNUM_CUTTAIL, true, 0.5},
        {"cut at the start", KxNUM_CUTHEAD, false, 0}, {"cut at the end", KxNUM_CUTTAIL, false, 1},
        {"open an open curve", KxNUM_OPEN, false, 0},  {"new start when open", KxNUM_SETSTART, false, 0.3},
        {"break unselected", KxNUM_BREAK, false, 0},
    };
    for (const Case& k : cases) {
        void* c = wave(6, 4, k.closed);
        double t = k.param;
        EXPECT_EQ(KxSendMsgA3(c, k.method, 0, 0, &t), 0) << k.name;
        EXPECT_EQ(getInt(c, KxNUA_Count), 6) << k.name;
    }
}

TEST_F(NurbsShapeTest, BreakMakesPiecesUnderTheParent) {
    void* parent = keep(KxObjectCreate(KxCLID_LEVEL, KxTAG_END));
    void* c = make(6, 4, false);
    ASSERT_NE(c, nullptr);
    KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, c);
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 2, 0, KxArgWord(0));
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 4, 0, KxArgWord(0));
    EXPECT_EQ(KxSendMsgA3(c, KxNUM_BREAK, 0, 0, nullptr), 1);
    EXPECT_EQ(xs(c), (std::vector<double>{4, 5}));
    void* first = reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(1)));
    void* second = reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(2)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(xs(first), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(xs(second), (std::vector<double>{2, 3, 4}));
    // A closed curve opens at its first selected point, clamped.
    void* ring = wave(6, 4, true);
    KxSendMsgA3(ring, KxPRIMM_SELECTHANDLE, 3, 0, KxArgWord(0));
    EXPECT_EQ(KxSendMsgA3(ring, KxNUM_BREAK, 0, 0, nullptr), 1);
    EXPECT_EQ(getInt(ring, KxNUA_Closed), 0);
    EXPECT_EQ(xs(ring), (std::vector<double>{3, 4, 5, 0, 1, 2}));
}

// Points whose neighbours' curve points lie on one line go; a point beyond the end of the chord counts
// as on the line too.
TEST_F(NurbsShapeTest, SimplifyDropsPointsOnTheLine) {
    struct Case {
        std::vector<double> xs;
        int32_t order;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 4, {0, 2, 4, 6, 7}},
        {{0, 2, 1, 3, 4, 5}, 2, {0, 1, 4, 5}},
    };
    for (const Case& k : cases) {
        void* c = line(k.xs, k.order);
        EXPECT_EQ(KxSendMsgA3(c, KxNUM_SIMPLIFY, 0, 0, nullptr), 1);
        EXPECT_EQ(xs(c), k.kept);
    }
}

TEST_F(NurbsShapeTest, UnifyMakesCurvesCompatible) {
    void* open = wave(5, 3);
    void* closed = wave(6, 4, true);
    void* pair[] = {open, closed, nullptr};
    EXPECT_EQ(KxSendClassMsgA(KxCLID_NURBS, KxNUCM_UNIFY, pair), 1);
    EXPECT_EQ(getInt(closed, KxNUA_Closed), 0);
    ASSERT_EQ(getInt(open, KxNUA_Order), 4);
    ASSERT_EQ(getInt(open, KxNUA_KnotCount), getInt(closed, KxNUA_KnotCount));
    double *a = nullptr, *b = nullptr;
    KxGetAttrs(open, KxNUA_Knots, &a, KxTAG_END);
    KxGetAttrs(closed, KxNUA_Knots, &b, KxTAG_END);
    for (int32_t i = 0; i < getInt(open, KxNUA_KnotCount); i++)
        EXPECT_NEAR(a[i], b[i], 1e-4) << i;
    // A knot count too small for the curve's order is passed over.
    int32_t before = getInt(open, KxNUA_Count);
    double few[] = {0, 0.3, 1};
    EXPECT_EQ(KxSendMsgA3(open, KxNUM_INSERTKNOTARRAY, 3, 0, few), 1);
    EXPECT_EQ(getInt(open, KxNUA_Count), before);
    // A curve that cannot be raised (order equal to its count) makes the unification fail.
    void* stuck = wave(4, 4);
    void* high = wave(7, 5);
    void* refused[] = {stuck, high, nullptr};
    EXPECT_EQ(KxSendClassMsgA(KxCLID_NURBS, KxNUCM_UNIFY, refused), 0);
    void* notCurve = keep(KxObjectCreate(KxCLID_LEVEL, KxTAG_END));
    void* mixed[] = {open, notCurve, nullptr};
    EXPECT_EQ(KxSendClassMsgA(KxCLID_NURBS, KxNUCM_UNIFY, mixed), 0);
}

} // namespace
} // namespace shapetest
