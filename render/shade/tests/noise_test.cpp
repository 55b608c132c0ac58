// Noise, wave and random nodes against direct calls of the maths library.
#include <cmath>

#include "kx/kxnoise.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
struct Noise : ShadeTest {
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterRMatPropNoiseClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropWaveClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropRandomClass(app_), 1);
    }
    // A node with one position input in register 1 and its public attributes in the slots behind it.
    static void* make(uint32_t clid, uint32_t out, std::vector<KxTagItem> extra) {
        extra.push_back({KxRMPLEVA_InParamCount, 0, 1});
        void* n = node(clid, {0, out, nullptr, 0}, {{0, KxCLID_VECTORCHANNEL, nullptr, 1}}, extra);
        char* text = nullptr;
        link(n, nullptr, &text); // loads the public attributes into the slots
        return n;
    }
    static std::vector<double> run(void* n, KxVECTOR p) {
        std::vector<double> out = {9, 9, 9};
        double* regs[32] = {out.data(), &p.x};
        void* frame[5] = {regs, nullptr, nullptr, nullptr, nullptr};
        KxSendMsgA3(n, KxRMPM_EVALUATE, 0, 0, frame);
        return out;
    }
};

TEST_F(Noise, EqualsDirectMathsCalls) {
    double dims = 2.5, amp = 2, base = 0.25;
    double density[3] = {1, 2, 3};
    void* vec = keep(make(KxCLID_RMPNOISE, KxCLID_VECTORCHANNEL,
                          {{KxRMPNOA_Octaves, 0, 4},
                           {KxRMPNOA_Dimensions, 0, reinterpret_cast<intptr_t>(&dims)},
                           {KxRMPNOA_Amplitude, 0, reinterpret_cast<intptr_t>(&amp)},
                           {KxRMPNOA_Base, 0, reinterpret_cast<intptr_t>(&base)},
                           {KxRMPNOA_Density, 0, reinterpret_cast<intptr_t>(density)}}));
    void* scalar = keep(make(KxCLID_RMPNOISE, KxCLID_FLOATCHANNEL,
                             {{KxRMPNOA_Octaves, 0, 0},
                              {KxRMPNOA_Dimensions, 0, reinterpret_cast<intptr_t>(&dims)},
                              {KxRMPNOA_Amplitude, 0, reinterpret_cast<intptr_t>(&amp)},
                              {KxRMPNOA_Smooth, 0, 1},
                              {KxRMPNOA_Centered, 0, 1}}));
    for (int i = 0; i < 20; i++) {
        KxVECTOR p{0.37 * i, -0.11 * i, 1.3 + 0.07 * i};
        KxVECTOR q{p.x, p.y * 2, p.z * 3}, r;
        CVectorNoise3D(&r, &q, dims, 4);
        std::vector<double> out = run(vec, p);
        EXPECT_DOUBLE_EQ(out[0], r.x * amp + base);
        EXPECT_DOUBLE_EQ(out[2], r.z * amp + base);
        std::vector<double> one = run(scalar, p);
        EXPECT_DOUBLE_EQ(one[0], (CSmoothNoise(&p, dims, 1) - 0.5) * 2 * amp); // octaves 0 act as 1
        EXPECT_EQ(one[1], 9);
    }
}

TEST_F(Noise, ChildComputesAParameter) {
    double dims = 2, amp = 1;
    void* n = keep(make(KxCLID_RMPNOISE, KxCLID_FLOATCHANNEL,
                        {{KxRMPNOA_Octaves, 0, 1},
                         {KxRMPNOA_Dimensions, 0, reinterpret_cast<intptr_t>(&dims)},
                         {KxRMPNOA_Amplitude, 0, reinterpret_cast<intptr_t>(&amp)}}));
    double octaves = 2.5;
    insert(n, node(KxCLID_RMPCON, {0, KxCLID_FLOATCHANNEL, nullptr, 3}, {},
                   {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&octaves)}}));
    KxVECTOR p{0.3, 0.7, 1.9};
    EXPECT_DOUBLE_EQ(run(n, p)[0], CVectorNoise(&p, dims, 2.5));
}

TEST_F(Noise, WaveAndRandom) {
    double amp = 2, base = 0;
    void* wave = keep(make(KxCLID_RMPWAVE, KxCLID_VECTORCHANNEL,
                           {{KxRMPWAVEA_Amplitude, 0, reinterpret_cast<intptr_t>(&amp)},
                            {KxRMPWAVEA_Base, 0, reinterpret_cast<intptr_t>(&base)}}));
    std::vector<double> w = run(wave, {0.25, 0, 0.75});
    EXPECT_NEAR(w[0], 2, 1e-9);
    EXPECT_NEAR(w[1], 1, 1e-9);
    EXPECT_NEAR(w[2], 0, 1e-9);
    double zero = 0, one = 1, b = 0.5;
    void* never = keep(make(KxCLID_RMPRANDOM, KxCLID_VECTORCHANNEL,
                            {{KxRMPRNDA_Density, 0, reinterpret_cast<intptr_t>(&zero)},
                             {KxRMPRNDA_Base, 0, reinterpret_cast<intptr_t>(&b)}}));
    EXPECT_EQ(run(never, {1, 2, 3}), (std::vector<double>{0.5, 0.5, 0.5}));
    void* rnd = keep(make(KxCLID_RMPRANDOM, KxCLID_VECTORCHANNEL,
                          {{KxRMPRNDA_Density, 0, reinterpret_cast<intptr_t>(&one)},
                           {KxRMPRNDA_Amplitude, 0, reinterpret_cast<intptr_t>(&one)}}));
    KxVECTOR p{1, 2, 3};
    uint32_t key = KxInitRandKey(&p);
    std::vector<double> r = run(rnd, p);
    if (KxRand(key) < 1) {
        EXPECT_EQ(r[0], KxRand(key + 1));
        EXPECT_EQ(r[2], KxRand(key + 3));
    }
    EXPECT_EQ(run(rnd, p), r); // the same point gives the same value
}
} // namespace

namespace {
TEST_F(Noise, CellNoiseEqualsDirectCalls) {
    ASSERT_EQ(KxRegisterRMatPropCellNoiseClass(app_), 1);
    double dims = 2, amp = 1, support = 0.8, tiny[3] = {1e-9, 0, 0};
    void* cell = keep(make(KxCLID_RMPCELLNOISE, KxCLID_FLOATCHANNEL,
                           {{KxRMPCNA_Octaves, 0, 2},
                            {KxRMPCNA_Dimensions, 0, reinterpret_cast<intptr_t>(&dims)},
                            {KxRMPCNA_Amplitude, 0, reinterpret_cast<intptr_t>(&amp)},
                            {KxRMPCNA_Support, 0, reinterpret_cast<intptr_t>(&support)},
                            {KxRMPCNA_SymmetryVariation, 0, reinterpret_cast<intptr_t>(tiny)}}));
    for (int i = 0; i < 10; i++) {
        KxVECTOR p{0.3 * i, 0.2, -0.7 * i};
        EXPECT_DOUBLE_EQ(run(cell, p)[0], CPoint3DTo1DNoise(&p, dims, 2, support, 0, 0, 0, 0, 0, 0, nullptr));
    }
}
} // namespace
