// Channels that a project's objects use and that are missing are made as user channels.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxfrioids.h"
#include "kx/kxmatids.h"
#include "kx/kxusrchnids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

constexpr uint32_t chanSpyClass = 900992;

// The channels every spy material reports: name and type.
std::vector<std::pair<std::string, int32_t>>& reported() {
    static std::vector<std::pair<std::string, int32_t>> r;
    return r;
}
int32_t& asked() {
    static int32_t n = 0;
    return n;
}

int64_t chanSpyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxMATBASEM_ENUMCHANNELS || !obj || static_cast<KxObjectHeader*>(obj)->cl == (KxClass*)obj)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    asked()++;
    for (auto& [name, type] : reported())
        KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(name.c_str()), type,
                    args);
    return 1;
}

class LayChanTest : public LayTest {
  protected:
    void SetUp() override {
        LayTest::SetUp();
        reported().clear();
        asked() = 0;
        ASSERT_EQ(KxRegisterLayerlistClass(app_), 1);
        KxSetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DefaultUndoDepth, 5, KxTAG_END);
        if (!KxClassFind(chanSpyClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_MATERIALBASE), chanSpyClass, chanSpyDispatcher, 0,
                                    KxRCA_Name, "spy material", KxTAG_END),
                      nullptr);
        list_ = KxObjectCreate(KxCLID_LAYERLIST, KxRA_Name, "projects", KxOLAYA_NoLocking, 1, KxTAG_END);
        ASSERT_NE(list_, nullptr);
        KxSendMsgA3(list_, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(list_, KxOLAYM_NEWOBJECT, 0, 0, nullptr);
        project_ = attr(list_, KxLAYLA_CurrentLayer);
        channels_ = attr(list_, KxLAYLA_Channels);
        ASSERT_NE(project_, nullptr);
        ASSERT_NE(channels_, nullptr);
        void* m = KxObjectCreate(chanSpyClass, KxRA_Name, "spy", KxTAG_END);
        ASSERT_NE(m, nullptr);
        KxSendMsgA3(attr(project_, KxLAYA_Materials), KxOLAYM_INSERT, 1, 0, m);
    }
    void TearDown() override {
        if (list_) KxSendMsgA3(list_, KxRM_UNREF, 0, 0, nullptr);
        LayTest::TearDown();
    }
    int64_t add(const char* name, int32_t type) {
        return KxSendClassMsgA3(KxCLID_LAYER, KxLAYCM_ADDCHANNEL, reinterpret_cast<intptr_t>(name), type,
                                channels_);
    }
    void* channel(const char* name) {
        return reinterpret_cast<void*>(
            KxSendMsgA3(channels_, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>(name)));
    }
    int64_t sectionBit(const char* chunk) {
        int64_t i = KxSendMsgA3(attr(list_, KxLAYLA_Filer), KxFIRM_FETCHSECTIONBIT, 0, 0,
                                KxArgWord(KxFilerMakeId(chunk)));
        return int64_t(1) << i;
    }
    static std::string builtinName() {
        int32_t n = 0;
        const uint32_t* clids = nullptr;
        KxGetClassAttrs(KxCLID_RAYSAMPLE, KxRAYSMPCA_StaticChannelCount, &n, KxRAYSMPCA_StaticChannelClids,
                        &clids, KxTAG_END);
        const char* name = nullptr;
        if (n > 0 && clids) KxGetClassAttrs(clids[0], KxRCA_Name, &name, KxTAG_END);
        return name ? name : "";
    }
    void* list_ = nullptr;
    void* project_ = nullptr;
    void* channels_ = nullptr;
};

TEST_F(LayChanTest, NewNamesGetOneChannelOfTheirTypeAndBuiltinNamesNone) {
    std::string builtin = builtinName();
    ASSERT_FALSE(builtin.empty());
    EXPECT_EQ(add("", 10), 1);
    EXPECT_EQ(add(builtin.c_str(), 10), 1);
    EXPECT_EQ(count(channels_), 0);
    const std::pair<const char*, uint32_t> cases[] = {{"sheen", KxCLID_USERVECTORCHANNEL},
                                                      {"mask", KxCLID_USERFLOATCHANNEL},
                                                      {"tint", KxCLID_USERCOLORCHANNEL}};
    const int32_t types[] = {10, 2, 3};
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(add(cases[i].first, types[i]), 1);
        EXPECT_EQ(add(cases[i].first, types[i]), 1);
        void* c = channel(cases[i].first);
        ASSERT_NE(c, nullptr) << cases[i].first;
        EXPECT_TRUE(KxObjectIsOfKind(c, cases[i].second)) << cases[i].first;
    }
    EXPECT_EQ(count(channels_), 3);
}

TEST_F(LayChanTest, FloatChannelGivesWayToAVectorButAColourChannelStays) {
    ASSERT_EQ(add("mask", 2), 1);
    ASSERT_EQ(add("tint", 3), 1);
    EXPECT_EQ(add("mask", 10), 1);
    EXPECT_EQ(add("tint", 10), 1);
    EXPECT_TRUE(KxObjectIsOfKind(channel("mask"), KxCLID_USERVECTORCHANNEL));
    EXPECT_TRUE(KxObjectIsOfKind(channel("tint"), KxCLID_USERCOLORCHANNEL));
    EXPECT_EQ(count(channels_), 2);
}

TEST_F(LayChanTest, MissingChannelsOfTheAskedSectionsAreAddedOnceAndUndoneAsOne) {
    reported() = {{builtinName(), 3}, {"sheen", 10}, {"glow", 2}, {"sheen", 10}, {"base", 3}};
    KxSendMsgA3(channels_, KxOLAYM_INSERT, 1, 0,
                KxObjectCreate(KxCLID_USERCOLORCHANNEL, KxRA_Name, "base", KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(project_, KxLAYM_ADDMISSINGCHANNELS, 0, 0, KxArgWord(sectionBit("ROBJ"))), 1);
    EXPECT_EQ(asked(), 0); // the materials were not asked
    EXPECT_EQ(count(channels_), 1);
    EXPECT_EQ(KxSendMsgA3(project_, KxLAYM_ADDMISSINGCHANNELS, 0, 0, KxArgWord(sectionBit("RMAT"))), 1);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(count(channels_), 3);
    EXPECT_TRUE(KxObjectIsOfKind(channel("sheen"), KxCLID_USERVECTORCHANNEL));
    KxSendMsgA3(channels_, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
    KxSendMsgA3(channels_, KxOLAYM_UNDO, 0, 0, nullptr);
    KxSendMsgA3(channels_, KxOLAYM_RELEASE, 0, 0, nullptr);
    EXPECT_EQ(names(channels_), "base");
    EXPECT_EQ(KxSendMsgA3(project_, KxLAYM_ADDMISSINGCHANNELS, 0, 0, KxArgWord(0)), 1);
    EXPECT_EQ(KxSendMsgA3(project_, KxLAYM_ADDMISSINGCHANNELS, 0, 0, KxArgWord(0)), 1);
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(count(channels_), 3);
}

TEST_F(LayChanTest, RenderSettingsAskForTheirOutlineChannel) {
    void* specs = attr(list_, KxLAYLA_RenderSpecs);
    void* spec = reinterpret_cast<void*>(KxSendMsgA3(specs, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(0)));
    ASSERT_NE(spec, nullptr);
    KxSetAttrs(spec, KxSPCA_OutLineChannelName, "edges", KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(project_, KxLAYM_ADDMISSINGCHANNELS, 0, 0, KxArgWord(sectionBit("RMAT"))), 1);
    EXPECT_EQ(channel("edges"), nullptr);
    EXPECT_EQ(KxSendMsgA3(project_, KxLAYM_ADDMISSINGCHANNELS, 0, 0, KxArgWord(sectionBit("RSPC"))), 1);
    EXPECT_TRUE(KxObjectIsOfKind(channel("edges"), KxCLID_USERCOLORCHANNEL));
}

TEST_F(LayChanTest, LoadAddsTheMissingChannelsOnceAndRenumbersThemOnce) {
    reported() = {{"sheen", 10}, {"glow", 2}};
    std::string file =
        (std::filesystem::temp_directory_path() / ("kxlaychan-" + std::to_string(getpid()) + ".kxd"))
            .string();
    ASSERT_EQ(KxSendMsg(attr(list_, KxLAYLA_Filer), KxFIRM_SAVEAS, KxFIRA_FileName, file.c_str(),
                        KxFIRA_Sections, -1, KxTAG_END),
              1);
    void* other = KxObjectCreate(KxCLID_LAYERLIST, KxRA_Name, "others", KxOLAYA_NoLocking, 1, KxTAG_END);
    ASSERT_NE(other, nullptr);
    KxSendMsgA3(other, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(other, KxOLAYM_NEWOBJECT, 0, 0, nullptr);
    while (KxAppDoIdle(app_)) {
    }
    EXPECT_EQ(KxSendMsg(attr(other, KxLAYLA_Filer), KxFIRM_LOAD, KxFIRA_FileName, file.c_str(),
                        KxFIRA_Sections, -1, KxFIRA_Replace, 1, KxFIRA_ProjectLoad, 1, KxTAG_END),
              1);
    std::remove(file.c_str());
    void* channels = attr(other, KxLAYLA_Channels);
    EXPECT_EQ(count(channels), 2);
    void* first = reinterpret_cast<void*>(KxSendMsgA3(channels, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(0)));
    uint32_t id = 0;
    KxGetAttrs(first, KxUSERCHNA_UniqueId, &id, KxTAG_END);
    EXPECT_EQ(id & 0xffffffu, 1307520u); // numbered at once (the type letter is in the top byte)
    // No second renumbering waits in the idle queue: a number set now stays.
    KxSetAttrs(first, KxUSERCHNA_UniqueId, 5, KxTAG_END);
    for (int i = 0; i < 1000 && KxAppDoIdle(app_); i++) {
    }
    KxGetAttrs(first, KxUSERCHNA_UniqueId, &id, KxTAG_END);
    EXPECT_EQ(id & 0xffffffu, 5u);
    KxSendMsgA3(other, KxRM_UNREF, 0, 0, nullptr);
}

} // namespace
} // namespace laytest
