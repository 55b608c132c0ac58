// The layer list: its shared layers, creation flags, projects and attributes.
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxprimids.h"
#include "kx/kxusrchnids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

class LayListTest : public LayTest {
  protected:
    void SetUp() override {
        LayTest::SetUp();
        ASSERT_EQ(KxRegisterLayerlistClass(app_), 1);
        KxSetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DefaultUndoDepth, 5, KxTAG_END);
    }
    void TearDown() override {
        for (void* l : lists_) // held, as the application holds its layer list
            KxSendMsgA3(l, KxRM_UNREF, 0, 0, nullptr);
        LayTest::TearDown();
    }
    void* list(int32_t flags = 0) {
        void* l = KxObjectCreate(KxCLID_LAYERLIST, KxRA_Name, "projects", KxOLAYA_NoLocking, 1,
                                 KxLAYLA_CreateFlags, flags, KxTAG_END);
        if (l) {
            KxSendMsgA3(l, KxRM_REF, 0, 0, nullptr);
            lists_.push_back(l);
        }
        return l;
    }
    static void* newProject(void* l) {
        return reinterpret_cast<void*>(KxSendMsgA3(l, KxOLAYM_NEWOBJECT, 0, 0, nullptr));
    }
    std::vector<void*> lists_;
};

// Run in a process of its own, so that this is the first project the process makes.
TEST_F(LayListTest, FirstProjectIsProject0WithOneGridAndTheDefaultEffects) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* l = list();
            void* p = l ? newProject(l) : nullptr;
            std::string name = nameOf(p);
            void* grids = attr(p, KxLAYA_Grids);
            void* effects = attr(p, KxLAYA_PostImageEffects);
            std::string effectNames = names(effects);
            bool ok = p && attr(l, KxLAYLA_CurrentLayer) == p && name.size() > 12 &&
                      name.compare(name.size() - 12, 12, "Project0.kxd") == 0 && count(grids) == 1 &&
                      intAttr(grids, KxOLAYA_Modified) == 0 && intAttr(effects, KxOLAYA_Modified) == 0 &&
                      (effectNames == "Main Image,Render Particles" ||
                       effectNames == "Render Particles,Main Image");
            fprintf(stderr, "%s|%s\n", name.c_str(), effectNames.c_str());
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LayListTest, NewProjectsShareTheListsObjects) {
    void* l = list();
    ASSERT_NE(l, nullptr);
    void* p = newProject(l);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(attr(l, KxLAYLA_CurrentLayer), p);
    struct Pair {
        uint32_t listTag, projectTag;
    } shared[] = {{KxLAYLA_UnitConverter, KxLAYA_UnitConverter},
                  {KxLAYLA_Channels, KxLAYA_UserChannels},
                  {KxLAYLA_ViewModels, KxLAYA_ViewModels},
                  {KxLAYLA_RenderSpecs, KxLAYA_RenderSettings},
                  {KxLAYLA_FileRenderers, KxLAYA_FileRenderers},
                  {KxLAYLA_RenderOutputs, KxLAYA_Outputs},
                  {KxLAYLA_AsyncExecutor, KxLAYA_AsyncExecutor},
                  {KxLAYLA_Filer, KxLAYA_Filer},
                  {KxLAYLA_ProgressIndicator, KxLAYA_ProgressIndicator}};
    for (const Pair& s : shared) {
        EXPECT_NE(attr(l, s.listTag), nullptr) << s.listTag;
        EXPECT_EQ(attr(l, s.listTag), attr(p, s.projectTag)) << s.listTag;
    }
    void* second = newProject(l);
    EXPECT_EQ(attr(l, KxLAYLA_CurrentLayer), p); // the first stays current
    KxSendMsgA3(l, KxOLAYM_REMOVE, 0, 0, p);
    EXPECT_EQ(attr(l, KxLAYLA_CurrentLayer), nullptr);
    EXPECT_EQ(count(l), 1);
    (void)second;
}

TEST_F(LayListTest, ReducedListLacksSharedServicesAndStripsItsProjects) {
    void* l = list(767);
    ASSERT_NE(l, nullptr);
    for (uint32_t tag : {KxLAYLA_UnitConverter, KxLAYLA_AsyncExecutor, KxLAYLA_ProgressIndicator})
        EXPECT_EQ(attr(l, tag), nullptr) << tag;
    EXPECT_EQ(count(attr(l, KxLAYLA_RenderSpecs)), 0);
    void* p = newProject(l);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(attr(p, KxLAYA_Animator), nullptr);              // stripped 0x2
    EXPECT_EQ(attr(p, KxLAYA_WireMaterialEvaluator), nullptr); // stripped 0x1
    EXPECT_NE(attr(p, KxLAYA_Painter3D), nullptr);
    EXPECT_EQ(attr(attr(p, KxLAYA_Prims), KxPLAYA_MaterialEvaluator), nullptr);
}

TEST_F(LayListTest, RenderSettingsHoldTheFourPresetsUnmodified) {
    void* l = list();
    void* specs = attr(l, KxLAYLA_RenderSpecs);
    EXPECT_EQ(names(specs), "Speed over quality,Reasonable quality,Quality over speed,Material preview");
    EXPECT_EQ(intAttr(specs, KxOLAYA_Modified), 0);
    void* first = reinterpret_cast<void*>(KxSendMsgA3(specs, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(0)));
    EXPECT_EQ(intAttr(first, KxSPCA_StepX), 4);
    EXPECT_EQ(intAttr(first, KxSPCA_RecursionDepth), 1);
}

TEST_F(LayListTest, UndoDepthIsClampedAndReachesProjects) {
    void* l = list();
    void* p = newProject(l);
    struct Case {
        int32_t set, stored;
    } cases[] = {{-3, 0}, {25, 20}, {7, 7}};
    for (const Case& c : cases) {
        KxSetAttrs(l, KxLAYLA_UndoDepth, c.set, KxTAG_END);
        EXPECT_EQ(intAttr(l, KxLAYLA_UndoDepth), c.stored) << c.set;
        EXPECT_EQ(intAttr(attr(p, KxLAYA_Prims), KxOLAYA_UndoDepth), c.stored) << c.set;
        EXPECT_EQ(intAttr(attr(l, KxLAYLA_RenderSpecs), KxOLAYA_UndoDepth), c.stored) << c.set;
    }
    KxSetAttrs(l, KxLAYLA_UndoDepth, 5, KxTAG_END);
}

TEST_F(LayListTest, CurrentTypeMapsToTheProjectsType) {
    void* l = list();
    void* p = newProject(l);
    struct Case {
        int32_t list, project;
    } cases[] = {{0, 1}, {1, 2}, {4, 3}, {7, 4}, {8, 5}, {2, 0}};
    for (const Case& c : cases) {
        KxSetAttrs(l, KxLAYLA_CurrentType, c.list, KxTAG_END);
        EXPECT_EQ(intAttr(p, KxLAYA_CurrentType), c.project) << c.list;
    }
}

TEST_F(LayListTest, ChannelChangesQueueOneRenumbering) {
    void* l = list();
    newProject(l);
    void* channels = attr(l, KxLAYLA_Channels);
    void* previous = nullptr;
    for (const char* n : {"glow", "wet", "dust"}) {
        void* c = KxObjectCreate(KxCLID_USERCHANNEL, KxRA_Name, n, KxTAG_END);
        ASSERT_NE(c, nullptr);
        KxSendMsgA3(channels, KxOLAYM_INSERT, 1, reinterpret_cast<intptr_t>(previous), c);
        previous = c;
    }
    for (int i = 0; i < 1000 && KxAppDoIdle(app_); i++) {
    }
    for (int32_t i = 0; i < 3; i++) {
        void* c = reinterpret_cast<void*>(KxSendMsgA3(channels, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
        uint32_t id = 0;
        KxGetAttrs(c, KxUSERCHNA_UniqueId, &id, KxTAG_END);
        EXPECT_EQ(id, 1307520u + uint32_t(i)) << nameOf(c);
    }
    KxTagItem unrelated[] = {{KxOLAYA_Modified, 0, 1}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(l, KxLAYLM_CHANNELSCHANGED, 0, 0, unrelated), 0);
    void* reduced = list(767);
    EXPECT_EQ(intAttr(attr(reduced, KxLAYLA_Channels), KxOLAYA_ChangeCallbacks), 0);
}

// The extension table lives as long as the process: this is its only test.
TEST_F(LayListTest, ExtensionsAreMadePerListAndFoundByKeyInRegistrationOrder) {
    constexpr uint32_t second = 900992;
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), second, intactDispatcher, int32_t(sizeof(IntactData)),
                            KxRCA_Name, "second extension", KxTAG_END),
              nullptr);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_LAYERLIST, KxLAYLCM_REGISTEREXTENSION, testInteractor, 77, nullptr), 1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_LAYERLIST, KxLAYLCM_REGISTEREXTENSION, second, 77, nullptr), 1);
    {
        ReportCapture reports;
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_LAYERLIST, KxLAYLCM_REGISTEREXTENSION, testInteractor, 77, nullptr),
                  0);
        EXPECT_NE(reports.text().find("already registered"), std::string::npos);
    }
    void* l = list();
    auto* found = static_cast<KxObjectHeader*>(
        reinterpret_cast<void*>(KxSendMsgA3(l, KxLAYLM_FINDEXTENSION, 0, 0, KxArgWord(77))));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->clid, testInteractor);
    EXPECT_EQ(KxSendMsgA3(l, KxLAYLM_FINDEXTENSION, 0, 0, KxArgWord(78)), 0);
}

TEST_F(LayListTest, PrimitiveClassFindsTheCurrentProjectsImages) {
    void* l = list();
    void* p = newProject(l);
    void* image = KxObjectCreate(KxCLID_USERIMAGE, KxRA_Name, "wood", KxTAG_END);
    ASSERT_NE(image, nullptr);
    KxSendMsgA3(attr(p, KxLAYA_Images), KxOLAYM_INSERT, 1, 0, image);
    char* name = nullptr;
    KxTagItem get[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(&name)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TRANSLATEIMAGE, reinterpret_cast<intptr_t>("wood"),
                               0, get),
              1);
    EXPECT_STREQ(name, "wood");
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TRANSLATEIMAGE, reinterpret_cast<intptr_t>("none"),
                               0, get),
              0);
}

TEST_F(LayListTest, PublishedNamesAndRefusedCopy) {
    void* l = list();
    char name[80] = {};
    EXPECT_EQ(KxSendMsgA3(l, KxRM_NAMEFORTAG, KxLAYLA_Channels, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "Channels");
    name[0] = 0;
    KxSendMsgA3(l, KxRM_NAMEFORTAG, KxLAYLA_UndoDepth, 0, name);
    EXPECT_STRNE(name, "UndoDepth");
    EXPECT_EQ(KxSendMsgA3(l, KxRM_COPY, 0, 0, nullptr), 0);
}

} // namespace
} // namespace laytest
