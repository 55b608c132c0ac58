// Shading nodes: the evaluation frame of the base, references, channel link, and the small nodes.
#include <cstring>
#include <string>

#include "kxtest.h"
#include "shade_fixture.h"

namespace {
using Node = ShadeTest;

// Evaluates a node directly: register 0 = out, register 1 = in.
void run(void* n, double* out, double* in, void* table1 = nullptr) {
    double* regs[4] = {out, in, nullptr, nullptr};
    void* frame[5] = {regs, table1, nullptr, nullptr, nullptr};
    KxSendMsgA3(n, KxRMPM_EVALUATE, 0, 0, frame);
}

TEST_F(Node, OperationsCombineWithTheOldValue) {
    struct Case {
        int32_t op;
        double old, value, expected;
    } cases[] = {{0, 5, 2, 2}, {1, 5, 2, 7}, {2, 5, 2, 3}, {3, 5, 2, 10}, {4, 5, 2, 2.5},
                 {4, 5, 0, 0}, {5, 5, 2, 2}, {6, 5, 2, 5}, {7, 5, -2, 2}, {9, 5, 2, 2}};
    for (const Case& c : cases) {
        double value = c.value;
        void* n =
            node(KxCLID_RMPCON, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {},
                 {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&value)}, {KxRMPA_Operation, 0, c.op}});
        ASSERT_NE(n, nullptr);
        double out[3] = {c.old, 0, 0};
        run(n, out, nullptr);
        EXPECT_DOUBLE_EQ(out[0], c.expected) << "operation " << c.op;
        KxObjectDelete(n);
    }
}

TEST_F(Node, OutputComponentsAndNormalize) {
    struct Case {
        uint32_t channel;
        int32_t sub, normalize;
        int32_t count, sub2, normalized;
    } cases[] = {{KxCLID_COLORCHANNEL, 2, 1, 1, 2, 1},
                 {KxCLID_FLOATCHANNEL, 1, 1, 1, 0, 0},
                 {KxCLID_VECTORCHANNEL, 0, 1, 3, 0, 1}};
    for (const Case& c : cases) {
        void* n =
            node(KxCLID_RMPVEC, {0, c.channel, nullptr, 0, c.sub}, {}, {{KxRMPA_Normalize, 0, c.normalize}});
        ASSERT_NE(n, nullptr);
        int32_t count = -1, sub = -1, normalize = -1;
        KxGetAttrs(n, KxRMPA_OutputSubCount, &count, KxRMPA_OutputSubChannel, &sub, KxRMPA_Normalize,
                   &normalize, KxTAG_END);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(sub, c.sub2);
        EXPECT_EQ(normalize, c.normalized);
        KxObjectDelete(n);
    }
    double v[3] = {3, 0, 4};
    void* n = node(KxCLID_RMPVEC, {0, KxCLID_VECTORCHANNEL, nullptr, 0}, {},
                   {{KxRMPVECA_Value, 0, reinterpret_cast<intptr_t>(v)}, {KxRMPA_Normalize, 0, 1}});
    double out[3] = {};
    run(n, out, nullptr);
    EXPECT_DOUBLE_EQ(out[0], 0.6);
    EXPECT_DOUBLE_EQ(out[2], 0.8);
    KxObjectDelete(n);
}

TEST_F(Node, BadReferencesFailCreation) {
    ReportCapture report;
    EXPECT_EQ(node(KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, 0},
                   {{0, KxCLID_COLORCHANNEL, nullptr, 1, 7}}),
              nullptr);
    EXPECT_EQ(node(KxCLID_RMPLINEAR, {0, KxCLID_COLORCHANNEL, nullptr, 0, 4}, {}), nullptr);
    EXPECT_EQ(node(KxCLID_RMPLINEAR, {0, 123, nullptr, 0}, {}), nullptr);
    EXPECT_EQ(
        node(KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {{2, KxCLID_FLOATCHANNEL, nullptr, 0}}),
        nullptr); // a channel input without name
    // Register numbers whose byte offsets do not fit (as a corrupted stream may give them).
    for (int32_t reg : {INT32_MAX, INT32_MIN, 4096, -4097}) {
        EXPECT_EQ(node(KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, 0},
                       {{0, KxCLID_FLOATCHANNEL, nullptr, reg}}),
                  nullptr)
            << reg;
        EXPECT_EQ(node(KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, reg}, {}), nullptr) << reg;
    }
    void* edge = node(KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, 4095},
                      {{0, KxCLID_FLOATCHANNEL, nullptr, -4096}});
    EXPECT_NE(edge, nullptr);
    KxObjectDelete(edge);
    std::string text = report.text();
    EXPECT_NE(text.find("Bad register 2147483647"), std::string::npos);
    EXPECT_NE(text.find("Bad input component 7"), std::string::npos);
    EXPECT_NE(text.find("Unknown channel class 123"), std::string::npos);
}

TEST_F(Node, ChannelLinkBindsNamesOrReportsThem) {
    void* s = sample();
    void* n = keep(node(KxCLID_RMPLINEAR, {1, KxCLID_TEMPCHANNEL, "Temp", 0},
                        {{1, KxCLID_NORMALCHANNEL, "Normal", 0}, {1, KxCLID_FLOATCHANNEL, "nowhere", 0}}));
    ASSERT_NE(n, nullptr);
    char* text = nullptr;
    EXPECT_EQ(link(n, s, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "VSL object refers to unknown channel: nowhere");
    int32_t* offsets = nullptr;
    int32_t outOffset = 0;
    KxGetAttrs(n, KxRMPA_InputOffsets, &offsets, KxRMPA_OutputOffset, &outOffset, KxTAG_END);
    EXPECT_EQ(offsets[0], index(KxCLID_NORMALCHANNEL));
    EXPECT_EQ(offsets[1], index(KxCLID_MATSPCOORDCHANNEL));
    EXPECT_EQ(outOffset, index(KxCLID_TEMPCHANNEL));
    uint32_t phases = 0x80000000u;
    KxSendMsgA3(n, KxFRMSRCM_PHASEQUERY, 0, 0, &phases);
    EXPECT_EQ(phases, 0x80FFFFFFu);
}

TEST_F(Node, LinearCopyAndVectorNodes) {
    double k[3] = {2, 3, 4}, c[3] = {1, 1, 1};
    void* scalar = node(
        KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {{0, KxCLID_VECTORCHANNEL, nullptr, 1}},
        {{KxRMPLINA_K, 0, reinterpret_cast<intptr_t>(k)}, {KxRMPLINA_C, 0, reinterpret_cast<intptr_t>(c)}});
    double in[3] = {1, 1, 1}, out[3] = {-1, -1, -1};
    run(scalar, out, in);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], -1); // a scalar output computes component 0 only
    KxObjectDelete(scalar);

    void* copy =
        node(KxCLID_RMPCOPY, {0, KxCLID_VECTORCHANNEL, nullptr, 0}, {{0, KxCLID_VECTORCHANNEL, nullptr, 1}},
             {{KxRMPCOPYA_Enable1, 0, 1},
              {KxRMPCOPYA_Source1, 0, 2},
              {KxRMPCOPYA_Enable2, 0, 0},
              {KxRMPCOPYA_Enable3, 0, 1},
              {KxRMPCOPYA_Source3, 0, 0}});
    double src[3] = {10, 20, 30}, dst[3] = {7, 8, 9};
    run(copy, dst, src);
    EXPECT_EQ(dst[0], 30);
    EXPECT_EQ(dst[1], 8);
    EXPECT_EQ(dst[2], 10);
    KxObjectDelete(copy);

    double value = 0;
    double given = 4.5;
    void* con = node(KxCLID_RMPCON, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {},
                     {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&given)}});
    KxGetAttrs(con, KxRMPCONA_Value, &value, KxTAG_END);
    EXPECT_EQ(value, 4.5);
    KxObjectDelete(con);
}

TEST_F(Node, LevelCastsScalarsAndKeepsLocalsPerSample) {
    // in-params 2: the first slot is register 3; locals start at zero on every evaluation.
    void* lev =
        keep(KxObjectCreate(KxCLID_RMPLEVEL, KxRMPLEVA_InParamCount, 2, KxRMPLEVA_LocalCnt, 1, KxTAG_END));
    int32_t params = 0;
    KxGetAttrs(lev, KxRMPLEVA_InParamCount, &params, KxTAG_END);
    EXPECT_EQ(params, 2);
    double one[3] = {1, 1, 1};
    // local (register 3) += 1, then register 0 (the level's output) = local
    insert(lev, node(KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, 3},
                     {{0, KxCLID_FLOATCHANNEL, nullptr, 3}},
                     {{KxRMPLINA_K, 0, reinterpret_cast<intptr_t>(one)},
                      {KxRMPLINA_C, 0, reinterpret_cast<intptr_t>(one)}}));
    insert(lev,
           node(KxCLID_RMPLINEAR, {0, KxCLID_VECTORCHANNEL, nullptr, 0},
                {{0, KxCLID_FLOATCHANNEL, nullptr, 3}}, {{KxRMPLINA_K, 0, reinterpret_cast<intptr_t>(one)}}));
    for (int pass = 0; pass < 2; pass++) {
        double out[3] = {};
        double* regs[16] = {out};
        void* frame[5] = {regs, nullptr, nullptr, nullptr, nullptr};
        KxSendMsgA3(lev, KxRMPM_EVALUATE, 0, 0, frame);
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[2], 1); // the scalar local is seen as a vector of three equal components
    }
    // A phase outside the mask evaluates nothing.
    void* masked = keep(level({KxCLID_PHASEILLUMINATE}));
    double value = 9;
    insert(masked, node(KxCLID_RMPCON, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {},
                        {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&value)}}));
    double out[3] = {};
    double* regs[8] = {out};
    void* frame[5] = {regs, nullptr, nullptr, nullptr, nullptr};
    KxSendMsgA3(masked, KxRMPM_EVALUATE, surfacePhase_, 0, frame);
    EXPECT_EQ(out[0], 0);
    KxSendMsgA3(masked, KxRMPM_EVALUATE, illuminatePhase_, 0, frame);
    EXPECT_EQ(out[0], 9);
}

TEST_F(Node, PhaseCheckClampsTablesBeyondThePhases) {
    ASSERT_EQ(KxRegisterPhaseScanlineClass(app_), 1);
    install(KxCLID_PHASESCANLINE);
    void* lev = keep(level({KxCLID_PHASESCANLINE}));
    void* child = node(KxCLID_RMPCON, {2, KxCLID_FLOATCHANNEL, "Alpha", 0}, {});
    insert(lev, child);
    char* text = nullptr;
    EXPECT_EQ(KxSendMsgA3(lev, KxRMPM_PHASECHECK, reinterpret_cast<intptr_t>(&text), 0, KxArgWord(0xFFFFFF)),
              0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "VSL object refers to a parameter that is not available in the parent shader: Alpha");
}

TEST_F(Node, MaterialRefusesRegistersOutsideItsArray) {
    void* material = keep(KxObjectCreate(KxCLID_FRMAT, KxTAG_END));
    void* lev = level({});
    insert(material, lev);
    insert(lev, node(KxCLID_RMPCON, {0, KxCLID_FLOATCHANNEL, nullptr, -500}, {}));
    void* s = sample();
    char* text = nullptr;
    ReportCapture report;
    EXPECT_EQ(link(material, s, &text), 0);
    EXPECT_EQ(evaluate(material, surfacePhase_, s), 0);
    EXPECT_NE(report.text().find("registers outside"), std::string::npos);
}
} // namespace
