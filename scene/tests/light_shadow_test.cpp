// Shadow maps of point lights: the pre-images, their files in the temp folder and the engine stream;
// the files are keyed by every digit of the placement and by the project.
#include <set>

#include "kx/kxlevel.h"
#include "light_fixture.h"

namespace lighttest {
namespace {

class LightShadowTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        ASSERT_EQ(KxRegisterLightPointClass(app_), 1);
    }
    // A point light with mapped shadows at the place, under a scene root of the project's name.
    void* mapped(const char* name, KxVECTOR at, const char* project = "Project") {
        void* root = keep(KxObjectCreate(KxCLID_LEVEL, KxRA_Name, project, KxTAG_END));
        void* l = KxObjectCreate(KxCLID_LIGHTPOINT, KxRA_Name, name, KxLSA_CastShadow, 2, KxTAG_END);
        KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, l);
        KxSetAttrs(l, KxLSPA_Center, &at, KxTAG_END);
        return l;
    }
    std::vector<std::string> maps(void* light) {
        dropPreImages();
        EXPECT_EQ(renderLight(light), 1);
        return preImageNames();
    }
};

TEST_F(LightShadowTest, PointLightArrangesSixMapsInTheTempFolder) {
    void* l = mapped("Lamp", vec(1, 2, 3));
    std::vector<std::string> names = maps(l);
    ASSERT_EQ(names.size(), 6u);
    std::string folder = tempFolder();
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 6u);
    for (size_t i = 0; i < names.size(); i++) {
        const std::string& n = names[i];
        ASSERT_EQ(n.compare(0, folder.size() + 1, folder + "/"), 0) << n;
        std::string file = n.substr(folder.size() + 1);
        EXPECT_EQ(file.compare(0, 9, "shadowmap"), 0) << file;
        EXPECT_EQ(file.substr(file.size() - 5), std::to_string(i) + ".kxi") << file;
        for (char c : file)
            EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '.') << file;
    }
    // The engine: the render light first and last; per face a material and a map-property level (the
    // nodes add their own library objects inside), then the pyramid mapping.
    std::vector<uint32_t> m = methods();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.front(), KxFRM_BEGINLIGHTSOURCE);
    EXPECT_EQ(m.back(), KxFRM_ENDLIGHTSOURCE);
    int open = 0, materials = 0, levels = 0, mappings = 0;
    for (const LightCall& c : lightLog().calls) {
        if (c.method == KxFRM_BEGINLIBOBJECT) {
            open++;
            if (c.p1 == int64_t(KxCLID_FRMAT) && open == 1) materials++;
            if (c.p1 == int64_t(KxCLID_RMPLEVEL) && open == 2) levels++;
        }
        if (c.method == KxFRM_ENDLIBOBJECT) open--;
        if (c.method == KxFRM_BEGINMAPPING) {
            EXPECT_EQ(open, 0);
            mappings++;
        }
    }
    EXPECT_EQ(open, 0);
    EXPECT_EQ(materials, 6);
    EXPECT_EQ(levels, 6);
    EXPECT_EQ(mappings, 6);
    const LightCall* light = first(KxFRM_BEGINLIGHTSOURCE);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->p1, int64_t(KxCLID_FRLIGHTPOINT));
    EXPECT_EQ(light->value.at(KxFRLSA_Shadows), 0);
    const LightCall* lib = first(KxFRM_BEGINLIBOBJECT);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->p1, int64_t(KxCLID_FRMAT));
    EXPECT_EQ(lib->p2, int64_t(KxCLID_FRMATBASE));
    EXPECT_EQ(lib->text.at(KxRA_Name), names[0]);
    const LightCall* map = first(KxFRM_BEGINMAPPING);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->p1, int64_t(KxCLID_FRMAPPYRAMID));
    EXPECT_EQ(map->text.at(KxFRMA_SourceName), names[0]);
    EXPECT_EQ(map->value.at(KxFRMA_FiniteDimensions), 3);
    EXPECT_DOUBLE_EQ(map->number.at(KxFRMA_FadeX), 0.4615384615384615);
    EXPECT_TRUE(near(map->vector.at(KxFRMPYRA_Center), vec(1, 2, 3)));
    EXPECT_TRUE(near(map->vector.at(KxFRMPYRA_A), vec(2.6, 0, 0))); // face 0: x = -X
    EXPECT_TRUE(near(map->vector.at(KxFRMPYRA_B), vec(0, 2.6, 0))); // y = -Y
    EXPECT_TRUE(near(map->vector.at(KxFRMPYRA_C), vec(0, 0, 1)));   // z = Z
}

// Placements that the old key confused (digits 0 and 9 dropped, signs dropped) and one project's light
// against another's now get their own files; the same light in the same place finds its files again.
TEST_F(LightShadowTest, MapFilesAreKeyedByPlacementAndProject) {
    std::vector<std::string> at10 = maps(mapped("Lamp", vec(10, 0, 0)));
    std::vector<std::string> at1 = maps(mapped("Lamp", vec(1, 0, 0)));
    std::vector<std::string> atMinus1 = maps(mapped("Lamp", vec(-1, 0, 0)));
    std::vector<std::string> fine = maps(mapped("Lamp", vec(1.0000001, 0, 0)));
    std::vector<std::string> other = maps(mapped("Lamp", vec(1, 0, 0), "Other project"));
    std::vector<std::string> renamed = maps(mapped("Lamb", vec(1, 0, 0)));
    std::vector<std::string> again = maps(mapped("Lamp", vec(1, 0, 0)));
    ASSERT_EQ(at1.size(), 6u);
    const std::vector<std::string>* differ[] = {&at10, &atMinus1, &fine, &other, &renamed};
    for (const auto* d : differ) {
        ASSERT_EQ(d->size(), 6u);
        for (size_t i = 0; i < 6; i++)
            EXPECT_NE((*d)[i], at1[i]);
    }
    EXPECT_EQ(again, at1);
}

TEST_F(LightShadowTest, WithoutPreImageListNoMapsAndNoFailure) {
    void* l = mapped("Lamp", vec(1, 2, 3));
    EXPECT_EQ(renderLight(l, false), 1);
    EXPECT_EQ(first(KxFRM_BEGINMAPPING), nullptr);
    EXPECT_TRUE(preImageNames().empty());
}

TEST_F(LightShadowTest, ResolutionOneFromStoredDataMakesNoMaps) {
    void* l = mapped("Lamp", vec(1, 2, 3));
    auto body = [](void* f) {
        double v = 0.5;
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v);
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v);
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(1));
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(2));
        // The point light's own fields follow the base's.
        KxVECTOR c{1, 2, 3};
        KxVectorWrite(&c, f);
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v);
    };
    std::string f = path("res1");
    ASSERT_TRUE(writeShape(l, f, KxCLID_LIGHTSOURCE, 3, body));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getInt(back, KxLSA_MapResolution), 1);
    EXPECT_EQ(getInt(back, KxLSA_CastShadow), 2);
    EXPECT_EQ(static_cast<KxObjectHeader*>(back)->clid, KxCLID_LIGHTPOINT);
    EXPECT_EQ(renderLight(back), 1);
    EXPECT_NE(first(KxFRM_BEGINLIGHTSOURCE), nullptr);
    EXPECT_EQ(first(KxFRM_BEGINMAPPING), nullptr);
    EXPECT_TRUE(preImageNames().empty());
}

TEST_F(LightShadowTest, RefusedMappingAnswersZeroAndKeepsEarlierMaps) {
    void* l = mapped("Lamp", vec(1, 2, 3));
    lightLog().failOn = KxFRM_BEGINMAPPING;
    EXPECT_EQ(renderLight(l), 0);
    EXPECT_EQ(preImageNames().size(), 1u);
}

TEST_F(LightShadowTest, StaticMapMarksThePreImages) {
    void* l = mapped("Lamp", vec(1, 2, 3));
    KxSetAttrs(l, KxLSA_StaticMap, 1, KxTAG_END);
    ASSERT_EQ(maps(l).size(), 6u);
    for (KxNode* n = preImages_.head; n && n->succ; n = n->succ) {
        int32_t isStatic = -1;
        KxGetAttrs(n, KxPISA_Static, &isStatic, KxTAG_END);
        EXPECT_EQ(isStatic, 1);
    }
}

} // namespace
} // namespace lighttest
