// An application per test with the shading classes registered, and helpers to build nodes and samples.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"

struct NodeInput {
    int32_t type; // 0 register, k: channel of table k
    uint32_t channel;
    const char* name;
    int32_t reg;
    int32_t sub = 0;
};

struct NodeOutput {
    int32_t type;
    uint32_t channel;
    const char* name;
    int32_t reg;
    int32_t sub = 0;
};

class ShadeTest : public testing::Test {
  public:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterPhaseSurfaceClass(app_), 1);
        ASSERT_EQ(KxRegisterPhaseIlluminateClass(app_), 1);
        ASSERT_EQ(KxRegisterFRMatClass(app_), 1);
        ASSERT_EQ(KxRegisterFRMatLevelClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPConstantClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPVectorClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropLinearClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropCopyClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropDiffuseClass(app_), 1);
        ASSERT_EQ(KxRegisterFrDynamicChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterFrHobClass(app_), 1);
        surfacePhase_ = install(KxCLID_PHASESURFACE);
        illuminatePhase_ = install(KxCLID_PHASEILLUMINATE);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    static int32_t install(uint32_t phase) {
        return int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(phase)));
    }
    static int32_t index(uint32_t channel) {
        return int32_t(
            KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(channel)));
    }
    static double* at(void* sample, uint32_t channel) {
        return *reinterpret_cast<double**>(static_cast<char*>(sample) + index(channel));
    }
    // A begun ray sample of width 1, deleted with the test.
    void* sample() {
        void* s = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        objects_.push_back(s);
        return s;
    }
    // Creation tags of a node with the given references and extra tags.
    struct NodeTags {
        std::vector<uint32_t> channels;
        std::vector<int32_t> types, ids, subs;
        std::vector<char*> names;
        std::vector<KxTagItem> tags;
    };
    static void nodeTags(NodeTags& t, const NodeOutput& out, const std::vector<NodeInput>& ins,
                         const std::vector<KxTagItem>& extra) {
        for (const NodeInput& in : ins) {
            t.channels.push_back(in.channel);
            t.types.push_back(in.type);
            t.ids.push_back(in.reg);
            t.subs.push_back(in.sub);
            t.names.push_back(const_cast<char*>(in.name));
        }
        auto w = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
        t.tags = {{KxRMPA_InputCnt, 0, int64_t(ins.size())},
                  {KxRMPA_InputChannels, 0, ins.empty() ? 0 : w(t.channels.data())},
                  {KxRMPA_InputTypes, 0, ins.empty() ? 0 : w(t.types.data())},
                  {KxRMPA_InputIdentifiers, 0, ins.empty() ? 0 : w(t.ids.data())},
                  {KxRMPA_InputSubChannels, 0, ins.empty() ? 0 : w(t.subs.data())},
                  {KxRMPA_InputNames, 0, ins.empty() ? 0 : w(t.names.data())},
                  {KxRMPA_OutputChannel, 0, out.channel},
                  {KxRMPA_OutputType, 0, out.type},
                  {KxRMPA_OutputName, 0, w(out.name)},
                  {KxRMPA_OutputIdentifier, 0, out.reg},
                  {KxRMPA_OutputSubChannel, 0, out.sub}};
        t.tags.insert(t.tags.end(), extra.begin(), extra.end());
        t.tags.push_back({KxTAG_END, 0, 0});
    }
    static void* node(uint32_t clid, const NodeOutput& out, const std::vector<NodeInput>& ins,
                      const std::vector<KxTagItem>& extra = {}) {
        NodeTags t;
        nodeTags(t, out, ins, extra);
        return KxObjectCreateA(clid, t.tags.data());
    }
    // A level taking part in the given phases (none: every phase).
    static void* level(std::vector<uint32_t> phases, int32_t locals = 0, const KxVECTOR* values = nullptr) {
        return KxObjectCreate(KxCLID_RMPLEVEL, KxRMPLEVA_PhaseCount, int32_t(phases.size()), KxRMPLEVA_Phases,
                              phases.empty() ? nullptr : phases.data(), KxRMPLEVA_LocalCnt, locals,
                              KxRMPLEVA_LocalVarValues, values, KxTAG_END);
    }
    static void insert(void* into, void* child) {
        ASSERT_EQ(KxSendMsgA3(into, KxFRLOM_INSERT, 0, 0, child), 1);
    }
    static int64_t link(void* obj, void* proto, char** text) {
        return KxSendMsgA3(obj, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(text), proto);
    }
    static int64_t evaluate(void* material, int32_t phase, void* t1, void* t2 = nullptr) {
        void* tables[4] = {t1, t2, nullptr, nullptr};
        return KxSendMsgA3(material, KxFRMSRCM_EVALUATE, phase, 0, tables);
    }
    void* keep(void* o) {
        objects_.push_back(o);
        return o;
    }
    KxApp* app_ = nullptr;
    int32_t surfacePhase_ = -1, illuminatePhase_ = -1;
    std::vector<void*> objects_;
};
