// The light classes together: their class table and a scene of lights handed to the engine.
#include "kx/kxlevel.h"
#include "light_fixture.h"

namespace lighttest {
namespace {

class LightSceneTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        for (auto reg : {KxRegisterLightPointClass, KxRegisterSpotLightClass, KxRegisterDistantLightClass,
                         KxRegisterSpecialLightClass, KxRegisterPhotonMapModelClass})
            ASSERT_EQ(reg(app_), 1);
    }
};

TEST_F(LightSceneTest, LightClassTable) {
    struct Row {
        uint32_t clid;
        const char* name;
        int32_t super, version;
        const char* display;
    };
    const Row rows[] = {
        {301, "kxlights", 143, 3, "Light source"},      {501, "pointlight", 301, 4, "Light Point"},
        {505, "distantlight", 301, 0, "Distant Light"}, {509, "spotlight", 301, 2, "Spot Light"},
        {512, "genericlight", 301, 0, "Special Light"}, {2930, "photonmap", 301, 3, "photon map"},
    };
    for (const Row& r : rows) {
        ASSERT_NE(KxClassFind(r.clid), nullptr) << r.clid;
        char *name = nullptr, *vendor = nullptr, *catalog = nullptr, *display = nullptr;
        int32_t super = -2, version = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                        KxRCA_Vendor, &vendor, KxRCA_Catalog, &catalog, KxRCA_DisplayName, &display,
                        KxTAG_END);
        EXPECT_STREQ(name, r.name) << r.clid;
        EXPECT_EQ(super, r.super) << r.clid;
        EXPECT_EQ(version, r.version) << r.clid;
        EXPECT_STREQ(vendor, "Quendrel") << r.clid;
        EXPECT_STREQ(catalog, "kxobj") << r.clid;
        EXPECT_STREQ(display, r.display) << r.clid;
    }
}

TEST_F(LightSceneTest, EveryLightReachesTheEngineAsItsRenderLight) {
    void* scene = keep(KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "Scene", KxTAG_END));
    KxVECTOR at = vec(1, 1, 1), ray = vec(1, 1, 0), edge = vec(1, 1.5, 0.5);
    void* lights[] = {
        KxObjectCreate(KxCLID_LIGHTPOINT, KxLSPA_Center, &at, KxTAG_END),
        KxObjectCreate(KxCLID_LIGHTPOINT, KxLSPA_Type, 1, KxTAG_END),
        KxObjectCreate(KxCLID_SPOTLIGHT, KxLSSA_Center, &at, KxLSSA_Ray, &ray, KxLSSA_A1, &edge, KxLSSA_A2,
                       &edge, KxTAG_END),
        KxObjectCreate(KxCLID_DISTANTLIGHT, KxLSDA_Center, &at, KxLSDA_Ray, &ray, KxTAG_END),
        KxObjectCreate(KxCLID_LIGHTPOINT, KxLSA_CastShadow, 2, KxTAG_END),
        KxObjectCreate(KxCLID_SPOTLIGHT, KxLSSA_Center, &at, KxLSSA_Ray, &ray, KxLSSA_A1, &edge, KxLSSA_A2,
                       &edge, KxLSA_CastShadow, 2, KxTAG_END),
    };
    for (void* l : lights) {
        ASSERT_NE(l, nullptr);
        KxSendMsgA3(scene, KxLEVM_ADDTAIL, 0, 0, l);
    }
    ASSERT_EQ(renderLight(scene), 1);
    std::vector<int64_t> classes;
    int open = 0;
    for (const LightCall& c : lightLog().calls) {
        if (c.method == KxFRM_BEGINLIGHTSOURCE) {
            classes.push_back(c.p1);
            open++;
            // The shared tags lead, the light's own follow.
            ASSERT_GE(c.order.size(), 7u);
            EXPECT_EQ(c.order[0], KxFRLSA_Color);
            EXPECT_EQ(c.order[5], KxFRLSA_Radius);
            for (const auto& n : c.number)
                EXPECT_TRUE(std::isfinite(n.second)) << n.first;
            for (const auto& v : c.vector)
                EXPECT_TRUE(std::isfinite(v.second.x + v.second.y + v.second.z)) << v.first;
        }
        if (c.method == KxFRM_ENDLIGHTSOURCE) open--;
    }
    EXPECT_EQ(open, 0);
    EXPECT_EQ(classes,
              (std::vector<int64_t>{KxCLID_FRLIGHTPOINT, KxCLID_FRAMBIENTLIGHT, KxCLID_FRSPOTLIGHT,
                                    KxCLID_FRDISTANTLIGHT, KxCLID_FRLIGHTPOINT, KxCLID_FRSPOTLIGHT}));
    // Six pre-images for the mapped point light, one for the mapped spot, all in the temp folder.
    std::vector<std::string> names = preImageNames();
    ASSERT_EQ(names.size(), 7u);
    for (const std::string& n : names)
        EXPECT_EQ(n.compare(0, tempFolder().size(), tempFolder()), 0) << n;
}

} // namespace
} // namespace lighttest
