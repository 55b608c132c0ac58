// Point light: names, attributes, handles, evaluation, stored data and the choice of render light.
#include <cstdlib>

#include "light_fixture.h"

namespace lighttest {
namespace {

class LightPointTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        ASSERT_EQ(KxRegisterLightPointClass(app_), 1);
    }
    void* point(const char* name = "Lamp") {
        return keep(KxObjectCreate(KxCLID_LIGHTPOINT, KxRA_Name, name, KxTAG_END));
    }
};

int nameNumber(void* obj, const char* stem) {
    const char* n = static_cast<KxObjectHeader*>(obj)->name;
    size_t len = strlen(stem);
    if (!n || strncmp(n, stem, len) != 0) return -1;
    return atoi(n + len);
}

TEST_F(LightPointTest, ClassIsNamedPointlight) {
    EXPECT_EQ(KxRegisterLightPointClass(app_), 1);
    char* name = nullptr;
    int32_t super = -1, version = -1;
    KxGetClassAttrs(KxCLID_LIGHTPOINT, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                    KxTAG_END);
    EXPECT_STREQ(name, "pointlight");
    EXPECT_EQ(super, int32_t(KxCLID_LIGHTSOURCE));
    EXPECT_EQ(version, 4);
}

TEST_F(LightPointTest, PointAndAmbientNamesShareOneCounter) {
    void* a = keep(KxObjectCreate(KxCLID_LIGHTPOINT, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_LIGHTPOINT, KxTAG_END));
    void* c = keep(KxObjectCreate(KxCLID_LIGHTPOINT, KxLSPA_Type, 1, KxTAG_END));
    int n = nameNumber(a, "Light point");
    ASSERT_GE(n, 0) << static_cast<KxObjectHeader*>(a)->name;
    EXPECT_EQ(nameNumber(b, "Light point"), n + 1);
    EXPECT_EQ(nameNumber(c, "Ambient Light"), n + 2);
    EXPECT_EQ(getInt(c, KxLSPA_Type), 1);
    EXPECT_DOUBLE_EQ(getNum(a, KxLSPA_Size), 0.1);
}

TEST_F(LightPointTest, CentreRayAndSize) {
    void* l = point();
    KxVECTOR c = vec(1, 2, 3), ray = vec(1, 5, 3);
    double size = -1;
    KxSetAttrs(l, KxLSPA_Center, &c, KxLSPA_Ray, &ray, KxLSPA_Size, &size, KxLSPA_Quality, 0x12345,
               KxTAG_END);
    EXPECT_TRUE(near(getVec(l, KxLSPA_Center), c));
    EXPECT_DOUBLE_EQ(getNum(l, KxLSA_FalloffRadius), 3.0);
    EXPECT_TRUE(near(getVec(l, KxLSPA_Ray), vec(4, 2, 3)));
    EXPECT_EQ(getNum(l, KxLSPA_Size), 0.0);
    EXPECT_EQ(getInt(l, KxLSPA_Quality), 0x2345);
    EXPECT_TRUE(near(getVec(l, KxLSA_HotPoint), c));
    EXPECT_EQ(getInt(l, KxLSA_ShadowMapSupported), 1);
}

TEST_F(LightPointTest, AmbientLightHasNoHotPoint) {
    void* l = keep(KxObjectCreate(KxCLID_LIGHTPOINT, KxLSPA_Type, 1, KxTAG_END));
    KxVECTOR hot{};
    KxTagItem get[] = {{KxLSA_HotPoint, 0, reinterpret_cast<intptr_t>(&hot)}, {KxTAG_END, 0, 0}};
    EXPECT_NE(KxGetAttrsA(l, get), 0);
}

TEST_F(LightPointTest, EvaluatesItsSphere) {
    void* l = point();
    KxVECTOR c = vec(1, 2, 3);
    double size = 2;
    KxSetAttrs(l, KxLSPA_Center, &c, KxLSPA_Size, &size, KxTAG_END);
    EXPECT_TRUE(near(eval(l, 0, 0, 0), vec(1, 2, 5)));
    EXPECT_TRUE(near(eval(l, 0, 0.5, 0), vec(3, 2, 3), 1e-8));
    EXPECT_TRUE(near(eval(l, 0.25, 0.5, 1), vec(1, 4, 3), 1e-8));
    EXPECT_TRUE(near(eval(l, 0, 0, 7), vec(0, 0, 2)));
}

TEST_F(LightPointTest, HandlesSelectAndMove) {
    void* l = point();
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SELECTHANDLE, 0, 0, nullptr), reinterpret_cast<intptr_t>(l));
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 255);
    KxSendMsgA3(l, KxPRIMM_TOGGLEHANDLE, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 0);
    KxSendMsgA3(l, KxPRIMM_SELECTHANDLE, 0, 7, nullptr);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 7);
    KxVECTOR p = vec(4, 5, 6);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SETPOINT, 1, 0, &p), 0);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SETPOINT, 0, 0, &p), 1);
    EXPECT_TRUE(near(getVec(l, KxLSPA_Center), p));
    shapetest::HookLog log;
    KxTagItem walk[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapetest::shapeHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_ENUMHANDLES, 0, 0, walk), 1);
    ASSERT_EQ(log.handles.size(), 1u);
    EXPECT_TRUE(near(log.handles[0].p, p));
}

// The render class each combination chooses, with the tags that follow the shared ones.
TEST_F(LightPointTest, ChoosesTheRenderLight) {
    struct Case {
        int32_t type, quality, shadow;
        double size;
        uint32_t clid;
        uint32_t firstOwnTag;
    };
    const Case cases[] = {
        {0, 0, 1, 0.1, KxCLID_FRLIGHTPOINT, KxFRLSPA_Center},
        {0, 8, 1, 0.1, KxCLID_FR3DLIGHT, KxFRLS3A_Center},
        {0, 8, 1, -1, KxCLID_FRLIGHTPOINT, KxFRLSPA_Center},
        {0, 8, 0, 0.1, KxCLID_FR3DLIGHT, KxFRLS3A_Center},
        {1, 8, 1, 0.1, KxCLID_FRAMBIENTLIGHT, KxFRLSAA_Center},
    };
    for (const Case& c : cases) {
        void* l = point();
        KxVECTOR at = vec(1, 2, 3);
        double size = c.size;
        KxSetAttrs(l, KxLSPA_Type, c.type, KxLSPA_Quality, c.quality, KxLSA_CastShadow, c.shadow, KxLSPA_Size,
                   &size, KxLSPA_Center, &at, KxTAG_END);
        ASSERT_EQ(renderLight(l), 1);
        ASSERT_EQ(methods(), (std::vector<uint32_t>{KxFRM_BEGINLIGHTSOURCE, KxFRM_ENDLIGHTSOURCE}));
        const LightCall& call = lightLog().calls[0];
        EXPECT_EQ(call.p1, int64_t(c.clid)) << c.quality << " " << c.size;
        ASSERT_GT(call.order.size(), 6u);
        EXPECT_EQ(call.order[6], c.firstOwnTag);
        EXPECT_TRUE(near(call.vector.at(c.firstOwnTag), at));
        if (c.clid == KxCLID_FR3DLIGHT) {
            EXPECT_DOUBLE_EQ(call.number.at(KxFRLS3A_Size), 0.1);
            EXPECT_EQ(call.value.at(KxFRLS3A_Sampling), 8);
        }
    }
}

TEST_F(LightPointTest, ReadsEveryVersion) {
    struct Case {
        int32_t version;
        void (*body)(void*);
        int32_t type, quality, diffuse;
        double size, radius;
    };
    auto v4 = [](void* f) {
        KxVECTOR c = vec(1, 2, 3);
        double size = 0.5;
        KxVectorWrite(&c, f);
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(1));
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(6));
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &size);
    };
    auto v2 = [](void* f) {
        KxVECTOR c = vec(1, 2, 3);
        double size = 0.5;
        KxVectorWrite(&c, f);
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(2));
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(6));
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &size);
    };
    auto v1 = [](void* f) {
        KxVECTOR c = vec(1, 2, 3), second = vec(1, 2, 7);
        double size = 0.5;
        KxVectorWrite(&c, f);
        KxVectorWrite(&second, f);
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(6));
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &size);
    };
    auto v0 = [](void* f) {
        KxVECTOR c = vec(1, 2, 3), second = vec(1, 2, 7);
        KxVectorWrite(&c, f);
        KxVectorWrite(&second, f);
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(0));
    };
    const Case cases[] = {
        {4, v4, 1, 6, 0, 0.5, 0.5},
        {2, v2, 1, 6, 1, 0.5, 0.5},
        {1, v1, 0, 6, 0, 0.5, 4},
        {0, v0, 0, 0, 0, 0.1, 4},
    };
    for (const Case& c : cases) {
        void* l = point();
        std::string f = path(("lsp" + std::to_string(c.version)).c_str());
        ASSERT_TRUE(writeShape(l, f, KxCLID_LIGHTPOINT, c.version, c.body)) << c.version;
        void* back = loadShape(f);
        ASSERT_NE(back, nullptr) << c.version;
        EXPECT_TRUE(near(getVec(back, KxLSPA_Center), vec(1, 2, 3))) << c.version;
        EXPECT_EQ(getInt(back, KxLSPA_Type), c.type) << c.version;
        EXPECT_EQ(getInt(back, KxLSPA_Quality), c.quality) << c.version;
        EXPECT_EQ(getInt(back, KxLSA_DiffuseOnly), c.diffuse) << c.version;
        EXPECT_DOUBLE_EQ(getNum(back, KxLSPA_Size), c.size) << c.version;
        EXPECT_DOUBLE_EQ(getNum(back, KxLSA_FalloffRadius), c.radius) << c.version;
    }
}

TEST_F(LightPointTest, WritesAndReadsBackAndTruncationLoadsNothing) {
    void* l = point();
    KxVECTOR c = vec(-1.5, 2.25, 1e-9);
    double size = 0.75;
    KxSetAttrs(l, KxLSPA_Center, &c, KxLSPA_Size, &size, KxLSPA_Quality, 9, KxLSA_CastShadow, 2, KxTAG_END);
    std::string f = path("lsp");
    ASSERT_TRUE(writeShape(l, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(back)->clid, KxCLID_LIGHTPOINT);
    EXPECT_TRUE(near(getVec(back, KxLSPA_Center), c, 1e-300));
    EXPECT_EQ(getNum(back, KxLSPA_Size), 0.75);
    EXPECT_EQ(getInt(back, KxLSPA_Quality), 9);
    EXPECT_EQ(getInt(back, KxLSPA_Type), 0);
    EXPECT_EQ(getInt(back, KxLSA_CastShadow), 2);
    for (long cut = 2; cut <= 36; cut++)
        EXPECT_EQ(loadShape(truncated(f, cut)), nullptr) << cut;
}

} // namespace
} // namespace lighttest
