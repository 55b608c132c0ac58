// Golden class table of kxshade, and the default answers of render objects and library objects.
#include <string>

#include "kxtest.h"
#include "shade_fixture.h"

namespace {
using Classes = ShadeTest;

TEST_F(Classes, GoldenClassTable) {
    ASSERT_EQ(KxRegisterRMatPropRayTracerClass(app_), 1);
    ASSERT_EQ(KxRegisterRMatPropEvaluateMapCoordinatesClass(app_), 1);
    ASSERT_EQ(KxRegisterFrMapCubeClass(app_), 1);
    ASSERT_EQ(KxRegisterPostProcessorClass(app_), 1);
    ASSERT_EQ(KxRegisterPostParticleEffectClass(app_), 1);
    ASSERT_EQ(KxRegisterPostImageClass(app_), 1);
    ASSERT_EQ(KxRegisterImageEffectMaterialClass(app_), 1);
    ASSERT_EQ(KxRegisterImageFlareRenderClass(app_), 1);
    ASSERT_EQ(KxRegisterDOFRenderClass(app_), 1);
    ASSERT_EQ(KxRegisterPFlareClass(app_), 1);
    ASSERT_EQ(KxRegisterRMatPropBumpmapClass(app_), 1);
    ASSERT_EQ(KxRegisterRMatPropShadowmapClass(app_), 1);
    ASSERT_EQ(KxRegisterRMatPropSignalTrapperClass(app_), 1);
    struct Golden {
        uint32_t clid;
        const char* name;
        int32_t super;
        int32_t size; // own instance size, -1: not checked
    } golden[] = {
        {761, "kxfrbob", 0, 0},
        {400, "Rendering Object", 761, 0},
        {401, "Rendering Hierarchy Object", 400, 4},
        {709, "kxfrlibo", 761, 0},
        {705, "kxmapsrc", 709, 0},
        {479, "kxdynch", 709, 4},
        {488, "kxphasys", 0, 0},
        {418, "kxrmprop", 705, -1},
        {731, "kxrmplev", 418, -1},
        {791, "kxfrmaba", 705, 0},
        {421, "kxfrmat", 791, -1},
        {795, "kxfrmale", 791, -1},
        {419, "kxrmpcon", 418, 8},
        {420, "kxrmpvec", 418, 24},
        {1506, "kxrmplin", 418, 56},
        {495, "kxrmpcop", 418, 28},
        {785, "kxrmpdif", 418, 0},
        {1210, "Material Initialization", 488, 0},
        {1548, "kxrmpray", 731, 40},
        {1569, "kxrmpev", 418, 0},
        {721, "kxfrmcub", 164, -1},
        {251, "kxpostpr", 709, 12},
        {703, "kxpopaef", 705, 4},
        {833, "kxpimage", 251, -1},
        {831, "kximgeff", 251, 0},
        {746, "kxiemat", 831, -1},
        {710, "kximflar", 251, -1},
        {733, "kxdof", 251, -1},
        {405, "kxpflare", 703, -1},
        {428, "kxrmpbm", 418, -1},
        {471, "kxrmpbum", 428, -1},
        {1540, "kxrmpsm", 428, -1},
        {1556, "kxrmpsig", 428, -1},
    };
    for (const Golden& g : golden) {
        SCOPED_TRACE(g.name);
        KxClass* cl = KxClassFind(g.clid);
        ASSERT_NE(cl, nullptr);
        EXPECT_STREQ(cl->hdr.name, g.name);
        EXPECT_EQ(cl->super ? int32_t(cl->super->hdr.clid) : -1, g.super);
        if (g.size >= 0) {
            EXPECT_EQ(cl->ownSize, g.size);
        }
        if (g.clid != 1210) {
            EXPECT_STREQ(cl->vendor, "Quendrel");
            EXPECT_STREQ(cl->catalog, "kxshade");
        }
    }
}

int64_t echoDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != 990100) return KxInheritA3(cl, obj, method, p1, p2, args);
    *static_cast<int64_t*>(KxInstData(cl, obj)) += 1;
    return p1 == 77 && args ? 5 : 0;
}

TEST_F(Classes, DefaultAnswers) {
    void* hob = keep(KxObjectCreate(KxCLID_FRHOB, KxTAG_END));
    void* other = keep(KxObjectCreate(KxCLID_FRHOB, KxTAG_END));
    int32_t a = 0, b = 0;
    KxGetAttrs(hob, KxFRHA_Identifier, &a, KxTAG_END);
    KxGetAttrs(other, KxFRHA_Identifier, &b, KxTAG_END);
    EXPECT_NE(a, b);
    EXPECT_EQ(KxSetAttrs(hob, KxFRHA_Identifier, 42, KxFRHA_NoPhotons, 1, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsgA3(hob, KxFRHM_FINDBYID, 0, 0, KxArgWord(42)),
              reinterpret_cast<intptr_t>(hob));
    EXPECT_EQ(KxSendMsgA3(hob, KxFRHM_FINDBYID, 0, 0, KxArgWord(-1)),
              reinterpret_cast<intptr_t>(hob));
    EXPECT_EQ(KxSendMsgA3(other, KxFRHM_FINDBYID, 0, 0, KxArgWord(42)), 0);
    EXPECT_EQ(KxSendMsgA3(hob, KxFROM_ISINSIDE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(hob, KxFRHM_PHASEUSAGEQUERY, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(hob, KxFROM_EVALUATE, 0, 0, nullptr), 1);

    ASSERT_NE(
        KxClassCreate(KxCLID_ROOT, 9901, echoDispatch, 8, KxRCA_Name, "echo", KxRCA_Generation, 1, KxTAG_END),
        nullptr);
    void* echo = keep(KxObjectCreate(9901, KxTAG_END));
    void* lib = keep(KxObjectCreate(KxCLID_FRLIBOBJECT, KxTAG_END));
    EXPECT_EQ(KxSetAttrs(lib, KxFRLOA_RenderEngine, 1, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsgA3(lib, KxFRLOM_ENUMERATE, reinterpret_cast<intptr_t>(echo), 990100, KxArgWord(77)),
              1);
    EXPECT_EQ(*static_cast<int64_t*>(KxInstData(KxClassFind(9901), echo)), 1);
    void* src = keep(KxObjectCreate(KxCLID_FRMAPSOURCE, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(src, KxFRMSRCM_EVALUATE, 0, 0, nullptr), 1);
    void* dyn = keep(KxObjectCreate(KxCLID_FRDYNAMICCHANNEL, KxRA_Name, "user", KxTAG_END));
    int32_t channel = -1;
    KxGetAttrs(dyn, KxFRDYNCHA_ChannelClass, &channel, KxTAG_END);
    EXPECT_EQ(channel, 0);
}
} // namespace
