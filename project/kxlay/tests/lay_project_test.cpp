// The project: creation with its sub-layers, attributes, registration.
#include <cstdio>

#include "kx/kxanimids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

uint32_t projectNumber(void* p) {
    const char* raw = p ? static_cast<KxObjectHeader*>(p)->name : nullptr;
    std::string n = raw ? raw : "";
    size_t at = n.rfind("Project");
    unsigned v = 0;
    if (at == std::string::npos || sscanf(n.c_str() + at, "Project%u.kxd", &v) != 1) return ~0u;
    return v;
}

TEST_F(LayTest, NewProjectHoldsOneGridAndTheDefaultImageEffectsUnmodified) {
    void* p = project();
    ASSERT_NE(p, nullptr);
    std::string name = nameOf(p);
    EXPECT_EQ(name.substr(name.size() - 4), ".kxd");
    void* grids = attr(p, KxLAYA_Grids);
    ASSERT_NE(grids, nullptr);
    EXPECT_EQ(count(grids), 1);
    EXPECT_EQ(intAttr(grids, KxOLAYA_Modified), 0);
    void* effects = attr(p, KxLAYA_PostImageEffects);
    ASSERT_NE(effects, nullptr);
    std::string effectNames = names(effects);
    EXPECT_TRUE(effectNames == "Main Image,Render Particles" || effectNames == "Render Particles,Main Image")
        << effectNames;
    EXPECT_EQ(intAttr(effects, KxOLAYA_Modified), 0);
    for (uint32_t tag :
         {KxLAYA_Prims, KxLAYA_PrimModify, KxLAYA_Materials, KxLAYA_Envelopes, KxLAYA_PostParticleEffects,
          KxLAYA_Images, KxLAYA_Animator, KxLAYA_WireMaterialEvaluator, KxLAYA_WireMaterialEvaluatorModify,
          KxLAYA_Painter2D, KxLAYA_Painter3D, KxLAYA_Thumbnail})
        EXPECT_NE(attr(p, tag), nullptr) << tag;
    EXPECT_EQ(nameOf(attr(p, KxLAYA_Prims)), "Geometrics");
    EXPECT_EQ(intAttr(p, KxLAYA_Removable), 1);
    EXPECT_EQ(attr(attr(p, KxLAYA_Prims), KxPLAYA_Materials), attr(p, KxLAYA_Materials));
}

TEST_F(LayTest, DefaultNamesCountProjectsAndInitName) {
    void* a = project();
    char buffer[256] = {};
    ASSERT_EQ(KxSendClassMsgA3(KxCLID_LAYER, KxLAYCM_INITNAME, 0, 0, buffer),
              reinterpret_cast<intptr_t>(buffer));
    void* b = project();
    ASSERT_NE(projectNumber(a), ~0u);
    EXPECT_EQ(projectNumber(b), projectNumber(a) + 2);
    EXPECT_NE(strstr(buffer, ("Project" + std::to_string(projectNumber(a) + 1) + ".kxd").c_str()), nullptr);
}

TEST_F(LayTest, StrippedProjectsLackWhatTheirBitsName) {
    KxSetClassAttrs(KxCLID_LAYER, KxLAYA_DefaultInteractor, testInteractor, KxTAG_END);
    struct Case {
        int32_t bits;
        uint32_t absent;
        uint32_t present;
    } cases[] = {
        {0x1, KxLAYA_WireMaterialEvaluator, KxLAYA_Animator},
        {0x2, KxLAYA_Animator, KxLAYA_WireMaterialEvaluator},
        {0x4, KxLAYA_Painter3D, KxLAYA_Animator},
        {0x8, KxLAYA_Interactor, KxLAYA_Painter3D},
        {0, 0, KxLAYA_Interactor},
    };
    for (const Case& c : cases) {
        void* p = project(c.bits);
        ASSERT_NE(p, nullptr) << c.bits;
        if (c.absent) {
            EXPECT_EQ(attr(p, c.absent), nullptr) << c.bits;
        }
        EXPECT_NE(attr(p, c.present), nullptr) << c.bits;
        void* prims = attr(p, KxLAYA_Prims);
        EXPECT_EQ(attr(prims, KxPLAYA_Materials), attr(p, KxLAYA_Materials)) << c.bits;
        EXPECT_EQ(attr(prims, KxPLAYA_MaterialEvaluator), attr(p, KxLAYA_WireMaterialEvaluator)) << c.bits;
        EXPECT_EQ(intAttr(prims, KxOLAYA_UndoDepth) == 0, c.bits != 0) << c.bits;
    }
    KxSetClassAttrs(KxCLID_LAYER, KxLAYA_DefaultInteractor, 0, KxTAG_END);
}

TEST_F(LayTest, AttributesHeldConsumedAndDescribed) {
    void* p = project(0x8);
    void* channels = KxObjectCreate(KxCLID_LISTLAYER, KxTAG_END);
    KxSetAttrs(p, KxLAYA_UserChannels, channels, KxTAG_END);
    int32_t refs = static_cast<KxObjectHeader*>(channels)->refcount;
    KxSetAttrs(p, KxLAYA_UserChannels, channels, KxTAG_END);
    EXPECT_EQ(static_cast<KxObjectHeader*>(channels)->refcount, refs);
    void* images = attr(p, KxLAYA_Images);
    EXPECT_EQ(KxSetAttrs(p, KxLAYA_Images, channels, KxTAG_END), 0);
    EXPECT_EQ(attr(p, KxLAYA_Images), images);
    char name[80] = {};
    EXPECT_EQ(KxSendMsgA3(p, KxRM_NAMEFORTAG, KxLAYA_AnimRecord, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "AnimRecord");
    EXPECT_EQ(attr(p, KxLAYA_Interactor), nullptr);
    EXPECT_EQ(KxRegisterLayerClass(app_), 1);
}

TEST_F(LayTest, RegistrationPutsShellsOnlyWhereNoClassIs) {
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
    } rows[] = {{KxCLID_WIREMATERIALEVALUATOR, "kxwmatev", KxCLID_MODEL},
                {KxCLID_3DPAINTING, "kx3dpain", KxCLID_ROOT}};
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.clid;
        EXPECT_STREQ(cl->hdr.name, r.name);
        EXPECT_EQ(cl->super ? cl->super->hdr.clid : 0u, r.super) << r.clid;
        EXPECT_EQ(KxRegisterLayerShellClass(app_, r.clid), 1);
    }
    KxClass* output = KxClassFind(548);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(KxRegisterLayerShellClass(app_, 548), 1); // the real class stays
    EXPECT_EQ(KxClassFind(548), output);
}

} // namespace
} // namespace laytest

namespace laytest {
namespace {

struct Reported {
    std::string text;
};

void captureReport(const char*, int32_t, const char* text, void* data) {
    static_cast<Reported*>(data)->text += text ? text : "";
}

TEST_F(LayTest, ErrorDialogGoesToTheErrorHandlerWithoutWaiting) {
    Reported got;
    KxAppSetErrorHandler(app_, captureReport, &got);
    EXPECT_EQ(KxErrorDialog(nullptr, "cannot open /x/y.kxd"), 1);
    EXPECT_EQ(KxErrorDialog("Load", "second"), 1);
    KxAppSetErrorHandler(app_, nullptr, nullptr);
    EXPECT_NE(got.text.find(std::string(KxErrorDialogTitle()) + ": cannot open /x/y.kxd"), std::string::npos)
        << got.text;
    EXPECT_NE(got.text.find("Load: second"), std::string::npos) << got.text;
    EXPECT_STREQ(KxErrorDialogTitle(), "Error"); // no gadget class here
}

} // namespace
} // namespace laytest
