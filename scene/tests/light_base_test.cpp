// Light source base: defaults, attribute rules, stored data of every version and the render light.
#include "light_fixture.h"

namespace lighttest {
namespace {

class LightBaseTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        ASSERT_EQ(KxRegisterLightSourceClass(app_), 1);
    }
    void* base() { return keep(KxObjectCreate(KxCLID_LIGHTSOURCE, KxRA_Name, "Base", KxTAG_END)); }
};

TEST_F(LightBaseTest, RegistrationAnswersOneAgainAndNamesTheClass) {
    EXPECT_EQ(KxRegisterLightSourceClass(app_), 1);
    char* name = nullptr;
    int32_t super = -1, version = -1;
    KxGetClassAttrs(KxCLID_LIGHTSOURCE, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version,
                    &version, KxTAG_END);
    EXPECT_STREQ(name, "kxlights");
    EXPECT_EQ(super, int32_t(KxCLID_LEVEL));
    EXPECT_EQ(version, 3);
}

TEST_F(LightBaseTest, FreshLightHasTheDefaults) {
    void* l = base();
    ASSERT_NE(l, nullptr);
    EXPECT_DOUBLE_EQ(getNum(l, KxLSA_Intensity), 0.5);
    EXPECT_DOUBLE_EQ(getNum(l, KxLSA_FalloffRadius), 0.5);
    EXPECT_EQ(getInt(l, KxLSA_CastShadow), 1);
    EXPECT_EQ(getInt(l, KxLSA_VolumeLighting), 1);
    EXPECT_EQ(getInt(l, KxLSA_Falloff), 0);
    EXPECT_EQ(getInt(l, KxLSA_MapResolution), 100);
    EXPECT_EQ(getInt(l, KxLSA_MaterialSensitive), 0);
    EXPECT_EQ(getInt(l, KxLSA_DiffuseOnly), 0);
    EXPECT_EQ(getInt(l, KxLSA_StaticMap), 0);
    EXPECT_EQ(getInt(l, KxLSA_ShadowMapSupported), 0);
}

TEST_F(LightBaseTest, MapResolutionIsAtLeastFifty) {
    void* l = base();
    const int32_t cases[][2] = {{10, 50}, {49, 50}, {50, 50}, {51, 51}, {400, 400}, {-3, 50}};
    for (const auto& c : cases) {
        KxSetAttrs(l, KxLSA_MapResolution, c[0], KxTAG_END);
        EXPECT_EQ(getInt(l, KxLSA_MapResolution), c[1]) << c[0];
    }
}

TEST_F(LightBaseTest, ZeroFalloffRadiusReadsZeroThenTheLimit) {
    void* l = base();
    double zero = 0;
    KxSetAttrs(l, KxLSA_FalloffRadius, &zero, KxTAG_END);
    EXPECT_EQ(getNum(l, KxLSA_FalloffRadius), 0.0);
    EXPECT_EQ(getNum(l, KxLSA_FalloffRadius), 1e-8);
}

TEST_F(LightBaseTest, FlagsSetAndClearTheirBitOnly) {
    void* l = base();
    const uint32_t tags[] = {KxLSA_MaterialSensitive, KxLSA_VolumeLighting, KxLSA_DiffuseOnly,
                             KxLSA_StaticMap};
    for (uint32_t t : tags) {
        KxSetAttrs(l, t, 7, KxTAG_END);
        EXPECT_EQ(getInt(l, t), 1) << t;
    }
    KxSetAttrs(l, KxLSA_VolumeLighting, 0, KxTAG_END);
    EXPECT_EQ(getInt(l, KxLSA_VolumeLighting), 0);
    EXPECT_EQ(getInt(l, KxLSA_DiffuseOnly), 1);
    EXPECT_EQ(getInt(l, KxLSA_MaterialSensitive), 1);
}

TEST_F(LightBaseTest, SetFramesAnimatedChanges) {
    void* l = base();
    double v = 2;
    KxSetAttrs(l, KxLSA_Intensity, &v, KxLSA_MapResolution, 70, KxTAG_END);
    KxVECTOR hot{};
    KxTagItem get[] = {{KxLSA_HotPoint, 0, reinterpret_cast<intptr_t>(&hot)}, {KxTAG_END, 0, 0}};
    EXPECT_NE(KxGetAttrsA(l, get), 0) << "a light without a position answers no hot point";
    EXPECT_DOUBLE_EQ(getNum(l, KxLSA_Intensity), 2.0);
}

TEST_F(LightBaseTest, MassIsNeverChanged) {
    void* l = base();
    double mass = 5;
    KxSetAttrs(l, KxPRIMA_Mass, &mass, KxTAG_END);
    double now = -1;
    KxGetAttrs(l, KxPRIMA_Mass, &now, KxTAG_END);
    EXPECT_NE(now, 5.0);
}

TEST_F(LightBaseTest, RenderLightCarriesTheSharedTags) {
    void* l = base();
    double intensity = 0.5;
    KxVECTOR white{1, 1, 1};
    KxSetAttrs(l, KxPRIMA_Color, &white, KxLSA_Intensity, &intensity, KxLSA_Falloff, 7, KxLSA_DiffuseOnly, 1,
               KxTAG_END);
    KxTagItem own[] = {{KxFRLSPA_Center, 0, 0}, {KxTAG_END, 0, 0}};
    lightLog().calls.clear();
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(lightEngine_)},
                        {KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendMsgA3(l, KxPRIMM_BEGINRENDER, reinterpret_cast<intptr_t>(tags), KxCLID_FRLIGHTPOINT, own),
              1);
    ASSERT_EQ(KxSendMsgA3(l, KxPRIMM_ENDRENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    ASSERT_EQ(methods(), (std::vector<uint32_t>{KxFRM_BEGINLIGHTSOURCE, KxFRM_ENDLIGHTSOURCE}));
    const LightCall& c = lightLog().calls[0];
    EXPECT_EQ(c.p1, int64_t(KxCLID_FRLIGHTPOINT));
    EXPECT_EQ(c.order,
              (std::vector<uint32_t>{KxFRLSA_Color, KxFRLSA_Shadows, KxFRLSA_VolumeLighting,
                                     KxFRLSA_DiffuseOnly, KxFRLSA_Falloff, KxFRLSA_Radius, KxFRLSPA_Center}));
    EXPECT_EQ(c.colors, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(c.value.at(KxFRLSA_Falloff), 0) << "a falloff of 7 reaches the renderer as none";
    EXPECT_EQ(c.value.at(KxFRLSA_DiffuseOnly), 8);
    EXPECT_EQ(c.value.at(KxFRLSA_Shadows), 1);
    EXPECT_EQ(c.value.at(KxFRLSA_VolumeLighting), 1);
    EXPECT_DOUBLE_EQ(c.number.at(KxFRLSA_Radius), 0.5);
}

TEST_F(LightBaseTest, RefusedRenderLightAnswersZero) {
    void* l = base();
    lightLog().failOn = KxFRM_BEGINLIGHTSOURCE;
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(lightEngine_)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(
        KxSendMsgA3(l, KxPRIMM_BEGINRENDER, reinterpret_cast<intptr_t>(tags), KxCLID_FRLIGHTPOINT, nullptr),
        0);
}

void writeVersion1(void* file) {
    double intensity = 0.75;
    KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &intensity);
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(2));
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(KxLSF_CASTSHADOWS | KxLSF_DIFFUSEONLY));
}

void writeVersion2(void* file) {
    writeVersion1(file);
    double radius = 4;
    KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &radius);
}

TEST_F(LightBaseTest, OlderVersionsRead) {
    struct Case {
        int32_t version;
        void (*body)(void*);
        double radius;
    };
    const Case cases[] = {{1, writeVersion1, 0.5}, {2, writeVersion2, 4}, {0, writeVersion1, 0.5}};
    for (const Case& c : cases) {
        void* l = base();
        std::string f = path(("old" + std::to_string(c.version)).c_str());
        ASSERT_TRUE(writeShape(l, f, KxCLID_LIGHTSOURCE, c.version, c.body)) << c.version;
        void* back = loadShape(f);
        ASSERT_NE(back, nullptr) << c.version;
        EXPECT_DOUBLE_EQ(getNum(back, KxLSA_Intensity), 0.75);
        EXPECT_EQ(getInt(back, KxLSA_Falloff), 2);
        EXPECT_EQ(getInt(back, KxLSA_CastShadow), 1) << "bit 1 of old flags: ray-traced shadows";
        EXPECT_EQ(getInt(back, KxLSA_DiffuseOnly), 1);
        EXPECT_EQ(getInt(back, KxLSA_MapResolution), 100) << "kept from create";
        EXPECT_DOUBLE_EQ(getNum(back, KxLSA_FalloffRadius), c.radius) << c.version;
    }
}

TEST_F(LightBaseTest, WritesAndReadsBackFieldForField) {
    void* l = base();
    double intensity = 1.25, radius = 3.5;
    KxSetAttrs(l, KxLSA_Intensity, &intensity, KxLSA_FalloffRadius, &radius, KxLSA_Falloff, 3,
               KxLSA_CastShadow, 2, KxLSA_MapResolution, 321, KxLSA_MaterialSensitive, 1, KxLSA_StaticMap, 1,
               KxLSA_VolumeLighting, 0, KxTAG_END);
    std::string f = path("base");
    ASSERT_TRUE(writeShape(l, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getNum(back, KxLSA_Intensity), 1.25);
    EXPECT_EQ(getNum(back, KxLSA_FalloffRadius), 3.5);
    EXPECT_EQ(getInt(back, KxLSA_Falloff), 3);
    EXPECT_EQ(getInt(back, KxLSA_CastShadow), 2);
    EXPECT_EQ(getInt(back, KxLSA_MapResolution), 321);
    EXPECT_EQ(getInt(back, KxLSA_MaterialSensitive), 1);
    EXPECT_EQ(getInt(back, KxLSA_StaticMap), 1);
    EXPECT_EQ(getInt(back, KxLSA_VolumeLighting), 0);
}

// Data cut anywhere in the light's fields is an error: no object is loaded.
TEST_F(LightBaseTest, TruncatedDataLoadsNothing) {
    void* l = base();
    std::string f = path("cut");
    ASSERT_TRUE(writeShape(l, f));
    for (long cut = 2; cut <= 22; cut++) { // the last byte can be the chunk's pad byte
        reports_.clear();
        EXPECT_EQ(loadShape(truncated(f, cut)), nullptr) << cut;
    }
    EXPECT_TRUE(reported("cut short"));
}

} // namespace
} // namespace lighttest
