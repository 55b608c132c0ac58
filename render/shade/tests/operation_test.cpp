// The operation node: the table of 41 operations on hand-computed values, polar and refract cases.
#include <cmath>

#include "kxtest.h"
#include "shade_fixture.h"

namespace {
struct Operation : ShadeTest {
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterRMatPropOperationClass(app_), 1);
    }
    // Runs code on inputs a, b, c, d with a three-component output starting at (9, 9, 9).
    static std::vector<double> apply(int32_t code, std::vector<double> a, std::vector<double> b = {0, 0, 0},
                                     std::vector<double> c = {0, 0, 0}, std::vector<double> d = {0, 0, 0},
                                     uint32_t outChannel = KxCLID_VECTORCHANNEL) {
        std::vector<NodeInput> ins;
        for (int32_t i = 1; i <= 4; i++)
            ins.push_back({0, KxCLID_VECTORCHANNEL, nullptr, i});
        void* n =
            node(KxCLID_RMPOPERATION, {0, outChannel, nullptr, 0}, ins, {{KxRMPOPEA_Operation, 0, code}});
        std::vector<double> out = {9, 9, 9};
        double* regs[5] = {out.data(), a.data(), b.data(), c.data(), d.data()};
        void* frame[5] = {regs, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(KxSendMsgA3(n, KxRMPM_EVALUATE, 0, 0, frame), 1);
        KxObjectDelete(n);
        return out;
    }
};

TEST_F(Operation, TableOfAllCodes) {
    const std::vector<double> a = {0.5, -1, 2}, b = {2, 3, 0.5}, c = {1, 1, 1};
    const double l = std::sqrt(5.25), r = std::sqrt(54.25);
    auto each = [&](double (*f)(double)) { return std::vector<double>{f(a[0]), f(a[1]), f(a[2])}; };
    auto cot = [](double x) { return 1 / std::tan(x); };
    auto acot = [](double x) { return std::atan(1 / x); };
    struct Case {
        int32_t code;
        std::vector<double> expected;
    } cases[] = {
        {0, {2.5, 2, 2.5}},
        {1, {-6.5, 3.75, 3.5}},
        {2, {0.25, -1.0 / 3, 4}},
        {3, {-1, -1, -1}},
        {4, {2, 3, 2}},
        {5, {0.5, -1, 0.5}},
        {6, {1, -3, 1}},
        {7, {0.25, -1, std::sqrt(2.0)}},
        {8, each(std::sin)},
        {9, {std::sqrt(0.5), 9, std::sqrt(2.0)}},
        {10, {-1.5, -4, 1.5}},
        {11, each(std::tan)},
        {12, {1.5, 5, 1.5}},
        {13, {0.5, 2, 0}},
        {14, {-0.5, 1, -2}},
        {15, {0.5, 1, 2}},
        {16, {l, l, l}},
        {17, {std::log(0.5), 9, std::log(2.0)}},
        {18, each(std::cos)},
        {19, {cot(0.5), cot(-1), cot(2)}},
        {20, {std::asin(0.5), std::asin(-1.0), 9}},
        {21, {std::acos(0.5), std::acos(-1.0), 9}},
        {22, each(std::atan)},
        {23, each(std::exp)},
        {24, {0.5 / l, -1 / l, 2 / l}},
        {25, {acot(0.5), acot(-1), acot(2)}},
        {26, {0, -1, 2}},
        {27, {1, -1, 2}},
        {28, {1, -1, 2}},
        {29, {-1, -1, -1}},
        {30, {0.5, 2, -1}},
        {31, {1.5, 5, 1.5}},
        {32, {1.25, 1, 1.25}},
        {34, {0.5, 0, 0}},
        {35, {0.5, 0.5, 0.5}},
        {36, {2, -1, 0.5}},
        {38, {4.5 / r, 5 / r, 3 / r}},
        {39, {1, -1, 1}},
        {40, {0.5, -1, 2}},
        {41, {9, 9, 9}},
        {-1, {9, 9, 9}},
    };
    for (const Case& t : cases) {
        std::vector<double> out = apply(t.code, a, b, c);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(out[size_t(k)], t.expected[size_t(k)], 1e-12)
                << "code " << t.code << " component " << k;
    }
}

TEST_F(Operation, EdgeCases) {
    struct Case {
        std::vector<double> in, expected;
    } polar[] = {{{0, 0, 0}, {0.25, 0.5, 0}}, {{0, -1, 0}, {0.75, 0.5, 1}}};
    for (const Case& c : polar) {
        std::vector<double> out = apply(33, c.in);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(out[size_t(k)], c.expected[size_t(k)], 1e-11);
    }
    EXPECT_NEAR(apply(33, {1, 0, 0})[0], 0.0000071, 1e-7);
    std::vector<double> tiny = apply(24, {1e-9, 0, 0});
    EXPECT_EQ(tiny, (std::vector<double>{9, 9, 9}));
    EXPECT_EQ(apply(39, {1e-60, -1e-60, -2})[0], 0);
    EXPECT_EQ(apply(13, {7, -1, 0}, {3, 3, 1})[0], 1);
    std::vector<double> scalar = apply(16, {3, 4, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, KxCLID_FLOATCHANNEL);
    EXPECT_EQ(scalar, (std::vector<double>{5, 9, 9}));
    // Refract: equal indices copy the direction; a large ratio reflects.
    std::vector<double> d = {0, 0.6, -0.8}, m = {0, 0, 1};
    EXPECT_EQ(apply(37, {1.5, 0, 0}, {1.5, 0, 0}, d, m), d);
    std::vector<double> reflected = apply(37, {0.5, 0, 0}, {-3, 0, 0}, d, m);
    EXPECT_NEAR(reflected[2], 0.8, 1e-12);
    EXPECT_NEAR(reflected[1], 0.6, 1e-12);
}
} // namespace

namespace {
using Curve = ShadeTest;

TEST_F(Curve, ExtensionsAndLookup) {
    ASSERT_EQ(KxRegisterRMatPropCurveClass(app_), 1);
    double start = 0, end = 1, table[2] = {0, 10};
    auto make = [&](int32_t extend, int32_t step) {
        return node(KxCLID_RMPCURVE, {0, KxCLID_FLOATCHANNEL, nullptr, 0},
                    {{0, KxCLID_FLOATCHANNEL, nullptr, 1}},
                    {{KxRMPCURA_Start, 0, reinterpret_cast<intptr_t>(&start)},
                     {KxRMPCURA_End, 0, reinterpret_cast<intptr_t>(&end)},
                     {KxRMPCURA_Count1, 0, 2},
                     {KxRMPCURA_Values1, 0, reinterpret_cast<intptr_t>(table)},
                     {KxRMPCURA_Extend, 0, extend},
                     {KxRMPCURA_Step, 0, step}});
    };
    struct Case {
        int32_t extend, step;
        double x, expected, tolerance;
    } cases[] = {{0, 0, 0.25, 2.5, 1e-8},  {0, 0, 2, 10, 0},       {1, 0, 2, 20, 1e-6},
                 {0, 0, -0.5, 0, 0},       {1, 0, -0.5, -5, 1e-6}, {2, 0, 1.25, 2.5, 1e-8},
                 {2, 0, -0.25, 7.5, 1e-8}, {1, 1, 2, 10, 0},       {0, 0, NAN, 0, 0}};
    for (const Case& c : cases) {
        void* n = make(c.extend, c.step);
        ASSERT_NE(n, nullptr);
        double out[3] = {-1, -1, -1}, in[3] = {c.x, 0, 0};
        double* regs[4] = {out, in};
        void* frame[5] = {regs, nullptr, nullptr, nullptr, nullptr};
        KxSendMsgA3(n, KxRMPM_EVALUATE, 0, 0, frame);
        EXPECT_NEAR(out[0], c.expected, c.tolerance) << c.extend << " " << c.x;
        KxObjectDelete(n);
    }
}
} // namespace
