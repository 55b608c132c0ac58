// The phase system and the phase classes: indices, name order, limits, channel lists and the log.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
class PhaseTest : public testing::Test {
  public:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override { KxAppDelete(app_); }
    static int64_t install(uint32_t phase) {
        return KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(phase));
    }
    KxApp* app_ = nullptr;
};

TEST_F(PhaseTest, VolumeNeedsThePhaseSystemFirst) {
    ReportCapture report;
    EXPECT_EQ(KxRegisterPhaseVolumeClass(app_), 0);
    EXPECT_EQ(KxRegisterPhaseVolumeClass(app_), 0);
    EXPECT_EQ(KxRegisterPhaseSurfaceClass(app_), 1);
    EXPECT_EQ(KxRegisterPhaseVolumeClass(app_), 1);
    EXPECT_EQ(KxRegisterPhaseVolumeClass(app_), 1);
}

struct GoldenPhase {
    int32_t (*reg)(KxApp*);
    uint32_t clid;
    const char* name;
    std::vector<std::string> sets;
};

TEST_F(PhaseTest, GoldenPhaseClasses) {
    const GoldenPhase phases[] = {
        {KxRegisterPhaseVolumeIlluminateClass, 464, "Volume illumination", {"Volume", "Light"}},
        {KxRegisterPhaseSurfaceClass, 489, "Surface properties", {"Surface", "Exterior"}},
        {KxRegisterPhaseIlluminateClass, 490, "Surface illumination", {"Surface", "Light"}},
        {KxRegisterPhaseVolumeClass, 491, "Volume properties", {"Volume", "Ray"}},
        {KxRegisterPhaseLightClass, 492, "Light properties", {"Light", "Target"}},
        {KxRegisterPhaseFilterClass, 493, "Surface filtering", {"Filter", "Light", "Target"}},
        {KxRegisterPhasePostProcessingClass, 704, "Post particles", {"Particle"}},
        {KxRegisterPhaseRayhitClass, 730, "Ray hit", {"Ray hit"}},
        {KxRegisterPhaseImageProcessingClass, 745, "Image processing", {"Image"}},
        {KxRegisterPhaseFinishRayClass, 762, "Secondary ray", {"Traced ray", "Surface"}},
        {KxRegisterPhaseVolumeFilterClass, 763, "Volume filtering", {"VFilter", "Light"}},
        {KxRegisterPhaseInitializationClass, 1210, "Material Initialization", {"Material Initialization"}},
        {KxRegisterPhaseTerminateRayClass, 1513, "Ray termination", {"Surface"}},
        {KxRegisterPhaseSurfaceGeometryClass, 1516, "Surface geometry", {"Surface"}},
        {KxRegisterPhaseVolumeShadingClass, 1520, "Volume shading", {"Volume", "Ray"}},
        {KxRegisterPhaseCommonClass, 1530, "Common properties", {"Object"}},
        {KxRegisterPhaseScanlineClass, 1553, "Scanline", {"Scanline"}},
        {KxRegisterPhaseFinishSurfaceClass, 1554, "Surface finishing", {"Surface"}},
        {KxRegisterPhaseEndIlluminationClass, 1560, "End illumination", {"Surface"}},
        {KxRegisterPhaseBeginIlluminationClass, 1561, "Begin illumination", {"Surface"}},
        {KxRegisterPhaseInitRayClass, 2714, "Initialize ray", {"Traced ray", "Surface"}},
    };
    ASSERT_EQ(KxRegisterPhaseSystemClass(app_), 1);
    for (const GoldenPhase& g : phases) {
        SCOPED_TRACE(g.name);
        ASSERT_EQ(g.reg(app_), 1);
        const char* name = nullptr;
        int32_t super = 0, count = 0, max = 0;
        const char* const* names = nullptr;
        KxGetClassAttrs(g.clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxPHSYSCA_TableCount, &count,
                        KxPHSYSCA_TableNames, &names, KxPHSYSCA_MaxPhases, &max, KxTAG_END);
        EXPECT_STREQ(name, g.name);
        EXPECT_EQ(super, 488);
        EXPECT_EQ(max, 32);
        ASSERT_EQ(count, int32_t(g.sets.size()));
        for (int32_t i = 0; i < count; i++)
            EXPECT_EQ(names[i], g.sets[size_t(i)]);
    }
}

std::vector<std::string> enumerated;
int64_t recordPhase(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != 990001) return KxInheritA3(cl, obj, method, p1, p2, args);
    enumerated.push_back(std::string(static_cast<char*>(args)) + ":" + std::to_string(p2));
    return 1;
}

TEST_F(PhaseTest, IndicesNameOrderAndLimit) {
    ASSERT_EQ(KxRegisterPhaseSurfaceClass(app_), 1);
    for (auto reg : {KxRegisterPhaseLightClass, KxRegisterPhaseImageProcessingClass,
                     KxRegisterPhaseVolumeClass, KxRegisterPhaseScanlineClass, KxRegisterPhaseCommonClass})
        ASSERT_EQ(reg(app_), 1);
    EXPECT_EQ(install(KxCLID_PHASESURFACE), 0);
    EXPECT_EQ(install(KxCLID_PHASELIGHT), 1);
    EXPECT_EQ(install(KxCLID_PHASEIMAGEPROCESSING), 2);
    EXPECT_EQ(install(KxCLID_PHASESURFACE), 0);
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, 990, recordPhase, 0, KxRCA_Name, "recorder", KxRCA_Generation, 1,
                            KxTAG_END),
              nullptr);
    void* recorder = KxObjectCreate(990, KxTAG_END);
    enumerated.clear();
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ENUMPHASES, reinterpret_cast<intptr_t>(recorder), 0,
                     KxArgWord(990001));
    EXPECT_EQ(enumerated,
              (std::vector<std::string>{"Image processing:2", "Light properties:1", "Surface properties:0"}));
    KxObjectDelete(recorder);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASEINDEXTOCLID, 0, 0, KxArgWord(3)), 0);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASEINDEXTOCLID, 0, 0, KxArgWord(1)), 492);

    ReportCapture report;
    KxSetClassAttrs(KxCLID_PHASESYSTEM, KxPHSYSCA_MaxPhases, 4, KxTAG_END);
    KxSetClassAttrs(KxCLID_PHASESYSTEM, KxPHSYSCA_MaxPhases, 8, KxTAG_END);
    KxSetClassAttrs(KxCLID_PHASESYSTEM, KxPHSYSCA_MaxPhases, 33, KxTAG_END);
    int32_t max = 0;
    KxGetClassAttrs(KxCLID_PHASESURFACE, KxPHSYSCA_MaxPhases, &max, KxTAG_END);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(install(KxCLID_PHASEVOLUME), 3);
    EXPECT_EQ(install(KxCLID_PHASESCANLINE), -1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(1530)), -1);
    std::string text = report.text();
    EXPECT_NE(text.find("Too high phase count requested"), std::string::npos);
    EXPECT_NE(text.find("Too many phases"), std::string::npos);
    EXPECT_NE(text.find("Phase not found"), std::string::npos);
}

TEST_F(PhaseTest, ChannelListsAndLog) {
    ASSERT_EQ(KxRegisterPhaseSurfaceClass(app_), 1);
    ASSERT_EQ(KxRegisterPhaseScanlineClass(app_), 1);
    ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
    ASSERT_EQ(KxRegisterAlphaChannelClass(app_), 1);
    KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(431));
    ASSERT_EQ(install(KxCLID_PHASESURFACE), 0);
    ASSERT_EQ(install(KxCLID_PHASESCANLINE), 1);
    auto add = [](uint32_t method, uint32_t phase, int32_t set, uint32_t channel) {
        return KxSendClassMsgA3(KxCLID_PHASESYSTEM, method, phase, set, KxArgWord(channel));
    };
    EXPECT_EQ(add(KxPHSYSCM_ADDOUTPUTCHANNEL, 489, 0, 431), 1);
    EXPECT_EQ(add(KxPHSYSCM_ADDOUTPUTCHANNEL, 489, 0, 431), 1);
    for (uint32_t c = 2000; c < 2025; c++)
        EXPECT_EQ(add(KxPHSYSCM_ADDINPUTCHANNEL, 489, 1, c), 1);
    EXPECT_EQ(add(KxPHSYSCM_ADDOUTPUTCHANNEL, 489, 1, 423), 1);
    EXPECT_EQ(add(KxPHSYSCM_ADDINPUTCHANNEL, 1553, 0, 423), 1);
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_REGISTERALLOUTPUTCHANNELS, 0, 0, KxArgWord(1553)), 1);
    uint32_t set = 0;
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_CHANNELPHASES, 431, 0, &set);
    EXPECT_EQ(set, 1u);
    set = 0;
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_CHANNELPHASES, 423, 0, &set);
    EXPECT_EQ(set, 0u); // written only in sample set 1
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PRINTCHANNELLOG, 0, 0, nullptr), 1);
    char path[1024];
    KxAppConfigUserFileName(nullptr, path, nullptr, "channel.log");
    std::ifstream log(path, std::ios::binary);
    ASSERT_TRUE(log.good()) << path;
    std::stringstream text;
    text << log.rdbuf();
    std::string s = text.str();
    EXPECT_NE(
        s.find(
            "\r\nSurface properties\r\n=========================================\r\n\r\nInput channels:\r\n"
            "Exterior:, Exterior:, "),
        std::string::npos);
    EXPECT_NE(s.find("Output channels:\r\nSurface:Color, Exterior:Alpha, "), std::string::npos);
    EXPECT_NE(
        s.find("Scanline\r\n=========================================\r\n\r\nInput channels:\r\n:Alpha, "
               "\r\nOutput channels:\r\n:Color, "),
        std::string::npos);
    std::remove(path);
}
} // namespace
