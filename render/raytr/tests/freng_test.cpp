// The frame render engine: registries, creation, settings, frame bookkeeping and cancel.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "frengtest.h"

namespace {

class FrengEngineTest : public FrengTest {};

std::vector<uint32_t> systemClasses(const std::vector<RecordedMsg>& msgs) {
    std::vector<uint32_t> out;
    for (const auto& m : msgs)
        out.push_back(static_cast<KxObjectHeader*>(m.obj)->clid);
    return out;
}

TEST_F(FrengEngineTest, DefaultSystemsComeInPriorityOrder) {
    void* e = KxObjectCreate(KxCLID_FRENGINE, KxTAG_END);
    ASSERT_NE(e, nullptr);
    engines_.push_back(e);
    void* tracer = nullptr;
    KxGetAttrs(e, KxFRA_RayTracer, &tracer, KxTAG_END);
    ASSERT_NE(tracer, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(tracer)->clid, KxCLID_RAYTRACER);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_CANCEL, 0, 0, nullptr), reinterpret_cast<intptr_t>(e));
}

TEST_F(FrengEngineTest, CreationWiresTheSystems) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    void* tracer = nullptr;
    KxGetAttrs(e, KxFRA_RayTracer, &tracer, KxTAG_END);
    ASSERT_NE(tracer, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(tracer)->clid, recTracerClass);
    auto tracers = recorded(KxPOSPROA_Tracer);
    ASSERT_EQ(tracers.size(), 1u);
    EXPECT_EQ(tracers[0].value, reinterpret_cast<intptr_t>(tracer));
    auto methods = recorded(KxPOSPROA_TraceMethod);
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(methods[0].value, int64_t(KxRTM_TRACELIGHT));
    auto scan = recorded(KxSCLA_Tracer);
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_EQ(scan[0].value, reinterpret_cast<intptr_t>(tracer));
    EXPECT_EQ(recorded(KxREA_ChannelMapper).size(), 3u);
    EXPECT_EQ(recorded(KxREA_Hor).size(), 3u);
    EXPECT_EQ(recorded(KxREA_Time).size(), 3u);
    void* sample = nullptr;
    KxGetAttrs(e, KxFREA_RaySample, &sample, KxTAG_END);
    EXPECT_EQ(recorded(KxREA_ChannelMapper)[0].value, reinterpret_cast<intptr_t>(sample));
}

TEST_F(FrengEngineTest, CancelAndClearCancelReachEverySystemInOrder) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_CANCEL, 0, 0, nullptr), reinterpret_cast<intptr_t>(e));
    EXPECT_EQ(systemClasses(recorded(KxREM_ABORT)), (std::vector<uint32_t>{recScanClass, recTracerClass, recPostClass}));
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_CLEARCANCEL, 0, 0, nullptr), reinterpret_cast<intptr_t>(e));
    EXPECT_EQ(recorded(KxREM_CLEARABORT).size(), 3u);
}

TEST_F(FrengEngineTest, CancelFromAnotherThread) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    std::thread t([e] { KxSendMsgA3(e, KxFRM_CANCEL, 0, 0, nullptr); });
    t.join();
    EXPECT_EQ(recorded(KxREM_ABORT).size(), 3u);
}

TEST_F(FrengEngineTest, RegistryKeepsTheFirstPriorityAndPlacesEqualPrioritiesBefore) {
    double again = 20.0, equal = 0.0;
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERRENDERSYSTEM, reinterpret_cast<intptr_t>(&again), 0, KxArgWord(KxCLID_POSTPROCESSING)), 1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERRENDERSYSTEM, reinterpret_cast<intptr_t>(&equal), 0, KxArgWord(recSysClass)), 1);
    void* e = KxObjectCreate(KxCLID_FRENGINE, KxTAG_END);
    ASSERT_NE(e, nullptr);
    engines_.push_back(e);
    KxSendMsgA3(e, KxFRM_CANCEL, 0, 0, nullptr);
    EXPECT_EQ(systemClasses(recorded(KxREM_ABORT)), (std::vector<uint32_t>{recSysClass}))
        << "only the recording system records; it stands between scan line and the ray tracer";
}

TEST_F(FrengEngineTest, EleventhRegistrationIsRefused) {
    // Three systems and five libraries are registered; fill both to ten.
    for (uint32_t i = 0; i < 7; i++) {
        double p = 1.0 + i;
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERRENDERSYSTEM, reinterpret_cast<intptr_t>(&p), 0, KxArgWord(900600 + i)), 1);
    }
    double p = 50.0;
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERRENDERSYSTEM, reinterpret_cast<intptr_t>(&p), 0, KxArgWord(900700)), 0);
    EXPECT_TRUE(reported("Too many rendering systems"));
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERLIBRARY, 1, 0, KxArgWord(900610 + i)), 1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERLIBRARY, 0, 0, KxArgWord(900710)), 0);
    EXPECT_TRUE(reported("Too many libraries"));
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGINE, KxFRCM_REGISTERLIBRARY, 0, 0, KxArgWord(900610)), 1) << "a known class keeps its entry";
}

TEST_F(FrengEngineTest, EndAllChecksFrameAndJob) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_BEGINALL, 7, 0, KxArgWord(42)), 1);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_ENDALL, 7, 0, KxArgWord(42)), 1);
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_ENDALL, 7, 0, KxArgWord(43)), 1);
    EXPECT_TRUE(reported("Rendering out of sync. Frame is 7, should be 7. Job is 43, should be 42"));
}

TEST_F(FrengEngineTest, BoxValuesCompareWithinTolerance) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    struct Case {
        uint32_t tag;
        double set;
        double expected;
    };
    const Case cases[] = {
        {KxFRA_BoxX, -0.5 + 1e-9, -0.5}, {KxFRA_BoxX, 0.25, 0.25},   {KxFRA_BoxWidth, 1 - 1e-9, 1.0},
        {KxFRA_ImgY, -0.5 + 1e-9, -0.5}, {KxFRA_ImgHeight, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        KxSetAttrs(e, c.tag, &c.set, KxTAG_END);
        double got = 0;
        KxGetAttrs(e, c.tag, &got, KxTAG_END);
        EXPECT_EQ(got, c.expected) << c.tag;
    }
}

TEST_F(FrengEngineTest, DefaultsAndSimpleSettings) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    int32_t xr = 0, yr = 0, proj = -1, cancelOnLink = -1;
    KxCOORDSYS cs{};
    void* current = this;
    KxGetAttrs(e, KxFRA_XResol, &xr, KxFRA_YResol, &yr, KxFRA_Projection, &proj, KxFRA_CamSpace, &cs,
               KxFRA_CancelOnLinkError, &cancelOnLink, KxFRA_CurrentObject, &current, KxTAG_END);
    EXPECT_EQ(xr, 200);
    EXPECT_EQ(yr, 200);
    EXPECT_EQ(proj, 0);
    EXPECT_EQ(cs.xaxis.x, 1.0);
    EXPECT_EQ(cs.zaxis.z, 1.0);
    EXPECT_EQ(cancelOnLink, 0);
    EXPECT_EQ(current, nullptr) << "outside any level";
    KxSetAttrs(e, KxFRA_XResol, 640, KxFRA_CancelOnLinkError, 1, KxTAG_END);
    KxGetAttrs(e, KxFRA_XResol, &xr, KxFRA_CancelOnLinkError, &cancelOnLink, KxTAG_END);
    EXPECT_EQ(xr, 640);
    EXPECT_EQ(cancelOnLink, 1);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(FrengEngineTest, SettingsForwardedToTheirSystems) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    double depth = 2.0;
    KxSetAttrs(e, KxFRA_ThreadCount, 4, KxFRA_ScanlineDepth, &depth, KxFRA_OutLine, 1, KxFRA_PostProcess, 1,
               KxFREA_Index, 2, KxTAG_END);
    EXPECT_EQ(recorded(KxREA_ThreadCount).size(), 3u);
    EXPECT_EQ(recorded(KxREA_Index).size(), 3u);
    auto sd = recorded(KxSCLA_Depth);
    ASSERT_EQ(sd.size(), 1u);
    EXPECT_EQ(static_cast<KxObjectHeader*>(sd[0].obj)->clid, recScanClass);
    auto ol = recorded(KxRTA_OutLine);
    ASSERT_EQ(ol.size(), 1u);
    EXPECT_EQ(static_cast<KxObjectHeader*>(ol[0].obj)->clid, recTracerClass);
    auto active = recorded(KxREA_IsActive);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(static_cast<KxObjectHeader*>(active[0].obj)->clid, recPostClass);
}

TEST_F(FrengEngineTest, OwnedCopiesAreReplacedAndFreed) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    const char* names[] = {"a", "A", "b", "B", "c", "C", nullptr};
    KxSetAttrs(e, KxFRA_TracedChannels, names, KxTAG_END);
    KxSetAttrs(e, KxFRA_TracedChannels, names, KxTAG_END);
    KxSetAttrs(e, KxFRA_TracedChannels, nullptr, KxTAG_END);
    KxSetAttrs(e, KxFRA_TracedChannels, names, KxTAG_END);
    char* csNames[] = {const_cast<char*>("Colour"), const_cast<char*>("Depth")};
    uint8_t f1[] = {1, 0}, f2[] = {0, 1};
    KxFRChannelSettings cs{2, csNames, f1, f2};
    KxSetAttrs(e, KxFRA_ChannelSettings, &cs, KxTAG_END);
    KxSetAttrs(e, KxFRA_ChannelSettings, &cs, KxTAG_END);
    KxSetAttrs(e, KxFRA_PostImage, "stored.kxi", KxTAG_END);
    std::string longName(300, 'x');
    KxSetAttrs(e, KxFRA_PostImage, longName.c_str(), KxTAG_END);
    EXPECT_TRUE(reported("post image name longer than 259"));
    KxSetAttrs(e, KxFRA_PostImage, nullptr, KxTAG_END);
    // Freed with the engine (leaks show under the sanitizer build).
}

TEST_F(FrengEngineTest, AcceptedAndIgnoredMessages) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_ENDOUTPUT, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_SETTEXTUREPATHS, 0, 0, nullptr), 1);
    KxSetAttrs(e, 754531, 5, KxTAG_END);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(FrengEngineTest, FreeResourcesReportsAFrameOutOfSync) {
    void* e = engine();
    ASSERT_NE(e, nullptr);
    KxSendMsgA3(e, KxFRM_BEGINALL, 1, 0, KxArgWord(2));
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_FREERESOURCES, 1, 0, KxArgWord(2)), 1);
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_FREERESOURCES, 3, 0, KxArgWord(2)), 1);
    EXPECT_TRUE(reported("FATAL: Rendering out of sync"));
}
} // namespace
