// If, else and derive nodes: tests, while loops and their cut, per-evaluation flags, derived normals.
#include <cstring>
#include <thread>

#include "kx/kxmath.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
struct Branch : ShadeTest {
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterRMatPropIfClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropElseClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropDeriveClass(app_), 1);
    }
    // An if node on a scalar register input 1.
    static void* ifNode(int32_t kind, double min, double max, int32_t combine, int32_t loop) {
        return node(KxCLID_RMPIF, {0, KxCLID_FLOATCHANNEL, nullptr, 0},
                    {{0, KxCLID_FLOATCHANNEL, nullptr, 1}},
                    {{KxRMPIFA_Condition1, 0, kind},
                     {KxRMPIFA_Min1, 0, reinterpret_cast<intptr_t>(&min)},
                     {KxRMPIFA_Max1, 0, reinterpret_cast<intptr_t>(&max)},
                     {KxRMPIFA_CombineOperation, 0, combine},
                     {KxRMPIFA_Type, 0, loop},
                     {KxRMPLEVA_InParamCount, 0, 1}});
    }
    // A constant added to the given register of the enclosing level.
    static void* addTo(int32_t reg, double value) {
        static double v;
        v = value;
        return node(KxCLID_RMPCON, {0, KxCLID_FLOATCHANNEL, nullptr, reg}, {},
                    {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&v)}, {KxRMPA_Operation, 0, 1}});
    }
    static int64_t run(void* n, double* out, double* x) {
        double* regs[16] = {out, x};
        void* frame[5] = {regs, nullptr, nullptr, nullptr, nullptr};
        return KxSendMsgA3(n, KxRMPM_EVALUATE, 0, 0, frame);
    }
};

TEST_F(Branch, ConditionsCombine) {
    struct Case {
        int32_t kind;
        double min, max, x;
        int32_t combine;
        bool runs;
    } cases[] = {{3, 0.5, 0, 0.5, 0, true}, {3, 0.5, 0, 0.5, 1, false}, {0, 0, 0, 7, 0, true},
                 {0, 0, 0, 7, 1, false},    {1, 0, 1, 1, 0, true},      {1, 0, 1, 1.1, 0, false},
                 {2, 0, 1, 0.5, 0, false},  {2, 0, 1, 2, 1, true},      {4, 0.5, 0, 0.4, 1, true},
                 {4, 0.5, 0, 0.6, 0, false}};
    for (const Case& c : cases) {
        void* n = ifNode(c.kind, c.min, c.max, c.combine, 0);
        insert(n, addTo(0, 1));
        double out[3] = {}, x[3] = {c.x, 0, 0};
        EXPECT_EQ(run(n, out, x), 1);
        EXPECT_EQ(out[0], c.runs ? 1 : 0) << c.kind << " " << c.combine << " " << c.x;
        KxObjectDelete(n);
    }
}

TEST_F(Branch, WhileLoopsAndTheirCut) {
    void* counting = keep(ifNode(4, 5, 0, 0, 1)); // while x <= 5: x += 1
    insert(counting, addTo(1, 1));
    double out[3] = {}, x[3] = {0, 0, 0};
    EXPECT_EQ(run(counting, out, x), 1);
    EXPECT_EQ(x[0], 6);
    void* endless = keep(ifNode(0, 0, 0, 0, 1)); // always holds: cut after 100 passes
    insert(endless, addTo(0, 1));
    double n[3] = {}, y[3] = {};
    EXPECT_EQ(run(endless, n, y), 0);
    EXPECT_EQ(n[0], 100);
}

// A material whose level holds: if (Temp.x > 0.5) Temp.y = 1 else Temp.z = 1.
void* branchMaterial() {
    void* material = KxObjectCreate(KxCLID_FRMAT, KxTAG_END);
    void* lev = ShadeTest::level({});
    ShadeTest::insert(material, lev);
    double min = 0.5, one = 1;
    void* test = ShadeTest::node(
        KxCLID_RMPIF, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {{1, KxCLID_TEMPCHANNEL, "Temp", 0, 1}},
        {{KxRMPIFA_Condition1, 0, 3}, {KxRMPIFA_Min1, 0, reinterpret_cast<intptr_t>(&min)}});
    ShadeTest::insert(test, ShadeTest::node(KxCLID_RMPCON, {1, KxCLID_TEMPCHANNEL, "Temp", 0, 2}, {},
                                            {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&one)}}));
    void* otherwise = ShadeTest::level({});
    KxObjectDelete(otherwise);
    otherwise = KxObjectCreate(KxCLID_RMPELSE, KxTAG_END);
    ShadeTest::insert(otherwise, ShadeTest::node(KxCLID_RMPCON, {1, KxCLID_TEMPCHANNEL, "Temp", 0, 3}, {},
                                                 {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&one)}}));
    ShadeTest::insert(lev, test);
    ShadeTest::insert(lev, otherwise);
    return material;
}

TEST_F(Branch, ElseFollowsItsIfAndTouchesNoOtherObject) {
    KxSetClassAttrs(KxCLID_RMPIF, KxRMPIFA_FlagBase, 8, KxTAG_END);
    KxSetClassAttrs(KxCLID_RMPELSE, KxRMPELSEA_FlagBase, 8, KxTAG_END);
    void* material = keep(branchMaterial());
    void* s = sample();
    char* text = nullptr;
    ASSERT_NE(KxSendMsgA3(material, KxFRLOM_LINK, 0, 0, nullptr), 0);
    ASSERT_EQ(link(material, s, &text), 1);
    uint8_t context[256];
    memset(context, 0xAB, sizeof context);
    for (double x : {0.7, 0.2, 0.9}) {
        double* temp = at(s, KxCLID_TEMPCHANNEL);
        temp[0] = x, temp[1] = 0, temp[2] = 0;
        void* tables[4] = {s, nullptr, nullptr, context};
        EXPECT_EQ(KxSendMsgA3(material, KxFRMSRCM_EVALUATE, surfacePhase_, 0, tables), 1);
        EXPECT_EQ(temp[1], x > 0.5 ? 1 : 0) << x;
        EXPECT_EQ(temp[2], x > 0.5 ? 0 : 1) << x;
    }
    for (uint8_t b : context)
        EXPECT_EQ(b, 0xAB); // the trace context of table 4 is left alone
}

TEST_F(Branch, FlagsArePerEvaluationOnFourThreads) {
    KxSetClassAttrs(KxCLID_RMPIF, KxRMPIFA_FlagBase, 8, KxTAG_END);
    KxSetClassAttrs(KxCLID_RMPELSE, KxRMPELSEA_FlagBase, 8, KxTAG_END);
    void* material = keep(branchMaterial());
    void* proto = sample();
    char* text = nullptr;
    ASSERT_NE(KxSendMsgA3(material, KxFRLOM_LINK, 0, 0, nullptr), 0);
    ASSERT_EQ(link(material, proto, &text), 1);
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            void* s = reinterpret_cast<void*>(KxSendMsgA3(proto, KxRM_COPY, 0, 0, nullptr));
            KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr);
            for (int i = 0; i < 2000; i++) {
                double x = ((i + t) % 2) ? 0.9 : 0.1;
                double* temp = at(s, KxCLID_TEMPCHANNEL);
                temp[0] = x, temp[1] = 0, temp[2] = 0;
                evaluate(material, surfacePhase_, s);
                wrong[t] += (temp[1] == 1) != (x > 0.5) || (temp[2] == 1) != (x <= 0.5);
            }
            KxObjectDelete(s);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(wrong[t], 0) << t;
}

TEST_F(Branch, DeriveOverAConstantGivesTheNormal) {
    void* s = sample();
    double* n = at(s, KxCLID_NORMALCHANNEL);
    n[0] = 0, n[1] = 3, n[2] = 4;
    at(s, KxCLID_HORIZONTALCHANNEL)[0] = 1;
    at(s, KxCLID_VERTICALCHANNEL)[2] = 1;
    at(s, KxCLID_MAPNORMALCHANNEL)[1] = 1;
    void* d = keep(node(KxCLID_RMPDERIVE, {0, KxCLID_VECTORCHANNEL, nullptr, 0},
                        {{0, KxCLID_VECTORCHANNEL, nullptr, 1}}));
    double seven = 7;
    insert(d, node(KxCLID_RMPCON, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {},
                   {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&seven)}}));
    char* text = nullptr;
    link(d, s, &text);
    double out[3] = {}, p[3] = {1, 2, 3};
    double* regs[16] = {out, p};
    void* frame[5] = {regs, s, nullptr, nullptr, nullptr};
    EXPECT_EQ(KxSendMsgA3(d, KxRMPM_EVALUATE, 0, 0, frame), 1);
    EXPECT_NEAR(out[0], 0, 1e-9);
    EXPECT_NEAR(out[1], 0.6, 1e-9);
    EXPECT_NEAR(out[2], 0.8, 1e-9);
    EXPECT_EQ(p[0], 1); // the position is restored by the last pass
}
} // namespace

namespace {
using Specular = ShadeTest;

TEST_F(Specular, HighlightFromLightAndReflection) {
    ASSERT_EQ(KxRegisterRMatPropSpecularClass(app_), 1);
    double brightness = 1, sharpness = 1;
    // inputs: the colour (register 1), the brightness and sharpness slots (registers 2 and 3)
    void* spe = keep(node(KxCLID_RMPSPECULAR, {0, KxCLID_COLORCHANNEL, nullptr, 0},
                          {{0, KxCLID_COLORCHANNEL, nullptr, 1},
                           {0, KxCLID_FLOATCHANNEL, nullptr, 2},
                           {0, KxCLID_FLOATCHANNEL, nullptr, 3}},
                          {{KxRMPSPEA_Brightness, 0, reinterpret_cast<intptr_t>(&brightness)},
                           {KxRMPSPEA_Sharpness, 0, reinterpret_cast<intptr_t>(&sharpness)},
                           {KxRMPLEVA_InParamCount, 0, 1}}));
    ASSERT_NE(spe, nullptr);
    void* s = sample();
    void* l = sample();
    char* text = nullptr;
    ASSERT_EQ(link(spe, s, &text), 1);
    at(s, KxCLID_RNCHANNEL)[0] = 1;
    at(l, KxCLID_RNCHANNEL)[0] = 0.5;
    double* refl = at(s, KxCLID_REFLRAYCHANNEL);
    refl[2] = 1;
    double* ray = at(l, KxCLID_RAYCHANNEL);
    ray[2] = -0.8;
    double* light = at(l, KxCLID_ILMCHANNEL);
    light[0] = 2, light[1] = 2, light[2] = 2;
    double color[3] = {0.5, 1, 0}, out[3] = {7, 7, 7};
    double* regs[16] = {out, color};
    void* frame[5] = {regs, s, l, nullptr, nullptr};
    EXPECT_EQ(KxSendMsgA3(spe, KxRMPM_EVALUATE, 0, 0, frame), 1);
    // k = (-u)^P * |a| * B = 0.8 * 0.5 * 1
    EXPECT_NEAR(out[0], 0.4 * 2 * 0.5, 1e-12);
    EXPECT_NEAR(out[1], 0.4 * 2, 1e-12);
    EXPECT_EQ(out[2], 0);
    at(l, KxCLID_RNCHANNEL)[0] = -0.5; // the light on the other side
    EXPECT_EQ(KxSendMsgA3(spe, KxRMPM_EVALUATE, 0, 0, frame), 1);
    EXPECT_EQ(out[0], 0);
    out[0] = 5;
    void* noLight[5] = {regs, s, nullptr, nullptr, nullptr};
    KxSendMsgA3(spe, KxRMPM_EVALUATE, 0, 0, noLight);
    EXPECT_EQ(out[0], 5);
}
} // namespace
