// The project file: the layout a save writes and what a load gives back.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kx/kxanimids.h"
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxusrchnids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

class LayFileTest : public LayTest {
  protected:
    void SetUp() override {
        LayTest::SetUp();
        ASSERT_EQ(KxRegisterLayerlistClass(app_), 1);
        KxSetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DefaultUndoDepth, 5, KxTAG_END);
        dir_ = std::filesystem::temp_directory_path() / ("kxlayfile-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        for (void* l : lists_) // held, as the application holds its layer list
            KxSendMsgA3(l, KxRM_UNREF, 0, 0, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        LayTest::TearDown();
    }
    void* list() {
        void* l = KxObjectCreate(KxCLID_LAYERLIST, KxRA_Name, "projects", KxOLAYA_NoLocking, 1, KxTAG_END);
        if (l) {
            KxSendMsgA3(l, KxRM_REF, 0, 0, nullptr);
            lists_.push_back(l);
            KxSendMsgA3(l, KxOLAYM_NEWOBJECT, 0, 0, nullptr);
        }
        return l;
    }
    static void* current(void* l) { return attr(l, KxLAYLA_CurrentLayer); }
    int64_t save(void* l, const std::string& file) {
        return KxSendMsg(attr(l, KxLAYLA_Filer), KxFIRM_SAVEAS, KxFIRA_FileName, file.c_str(),
                         KxFIRA_Sections, -1, KxTAG_END);
    }
    int64_t load(void* l, const std::string& file) {
        return KxSendMsg(attr(l, KxLAYLA_Filer), KxFIRM_LOAD, KxFIRA_FileName, file.c_str(), KxFIRA_Sections,
                         -1, KxFIRA_Replace, 1, KxFIRA_ProjectLoad, 1, KxTAG_END);
    }
    std::filesystem::path dir_;
    std::vector<void*> lists_;
};

TEST_F(LayFileTest, SavedFileBeginsWithTheFormVersionAndThumbnail) {
    void* l = list();
    ASSERT_NE(current(l), nullptr);
    std::string file = (dir_ / "layout.kxd").string();
    ASSERT_EQ(save(l, file), 1);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(bytes.substr(0, 4), "KxD8");
    EXPECT_EQ(bytes.substr(12, 4), "KxD4"); // after the 64-bit size
    size_t version = bytes.find("ZEZU"), thumb = bytes.find("RTHN"), objects = bytes.find("ROBJ");
    EXPECT_EQ(version, 16u);
    EXPECT_LT(version, thumb);
    EXPECT_LT(thumb, objects);
    EXPECT_NE(bytes.find("RVIE"), std::string::npos);
}

TEST_F(LayFileTest, LoadGivesBackTheSavedLayers) {
    void* l = list();
    void* p = current(l);
    void* mats = attr(p, KxLAYA_Materials);
    void* m = KxObjectCreate(KxCLID_MATERIALBASE, KxRA_Name, "steel", KxTAG_END);
    ASSERT_NE(m, nullptr);
    KxSendMsgA3(mats, KxOLAYM_INSERT, 1, 0, m);
    std::string file = (dir_ / "round.kxd").string();
    ASSERT_EQ(save(l, file), 1);
    void* other = list();
    void* q = current(other);
    ASSERT_EQ(load(other, file), 1);
    EXPECT_EQ(names(attr(q, KxLAYA_Materials)), "steel");
    EXPECT_EQ(count(attr(q, KxLAYA_Grids)), 1);
    EXPECT_EQ(names(attr(q, KxLAYA_PostImageEffects)), names(attr(p, KxLAYA_PostImageEffects)));
    EXPECT_EQ(names(attr(other, KxLAYLA_RenderSpecs)), names(attr(l, KxLAYLA_RenderSpecs)));
    EXPECT_EQ(intAttr(other, KxLAYLA_ReadVersion), KxLAYLIS_FILEVERSION);
    EXPECT_EQ(intAttr(other, KxLAYLA_ReadRevision), KxLAYLIS_FILEREVISION);
    EXPECT_EQ(intAttr(other, KxLAYLA_ReadSubRevision), KxLAYLIS_FILESUBREVISION);
}

TEST_F(LayFileTest, SelectedOnlySaveWritesTheSelectedMembers) {
    void* l = list();
    void* mats = attr(current(l), KxLAYA_Materials);
    void* kept = nullptr;
    for (const char* n : {"steel", "wood"}) {
        void* m = KxObjectCreate(KxCLID_MATERIALBASE, KxRA_Name, n, KxTAG_END);
        KxSendMsgA3(mats, KxOLAYM_INSERT, 1, 0, m);
        kept = m;
    }
    KxSendMsgA3(mats, KxOLAYM_SELECTOBJMUTEX, 0, 0, kept);
    std::string file = (dir_ / "selected.kxd").string();
    ASSERT_EQ(KxSendMsg(attr(l, KxLAYLA_Filer), KxFIRM_SAVEAS, KxFIRA_FileName, file.c_str(), KxFIRA_Sections,
                        -1, KxFIRA_Selected, 1, KxFIRA_SectionsForSelected, -1, KxTAG_END),
              1);
    ASSERT_TRUE(std::filesystem::exists(file));
    void* other = list();
    ASSERT_EQ(load(other, file), 1);
    EXPECT_EQ(names(attr(current(other), KxLAYA_Materials)), "wood");
}

TEST_F(LayFileTest, TruncatedFileIsReportedAndLeavesTheProjectAlone) {
    void* l = list();
    void* m = KxObjectCreate(KxCLID_MATERIALBASE, KxRA_Name, "steel", KxTAG_END);
    KxSendMsgA3(attr(current(l), KxLAYA_Materials), KxOLAYM_INSERT, 1, 0, m);
    std::string file = (dir_ / "whole.kxd").string();
    ASSERT_EQ(save(l, file), 1);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    void* other = list();
    void* q = current(other);
    EXPECT_EQ(load(other, file), 0);
    int32_t error = 0;
    KxGetAttrs(attr(other, KxLAYLA_Filer), KxRA_Error, &error, KxTAG_END);
    EXPECT_NE(error, 0); // the filer's error code names the damage
    EXPECT_EQ(count(attr(q, KxLAYA_Materials)), 0);
    EXPECT_EQ(count(attr(q, KxLAYA_Grids)), 1);
}

TEST_F(LayFileTest, LoadThatReadChannelsRenumbersThemAtOnce) {
    void* l = list();
    void* channel = KxObjectCreate(KxCLID_USERCHANNEL, KxRA_Name, "glow", KxTAG_END);
    ASSERT_NE(channel, nullptr);
    KxSendMsgA3(attr(l, KxLAYLA_Channels), KxOLAYM_INSERT, 1, 0, channel);
    std::string file = (dir_ / "channels.kxd").string();
    uint32_t saved = 0;
    KxGetAttrs(channel, KxUSERCHNA_UniqueId, &saved, KxTAG_END);
    ASSERT_NE(saved, 1307520u);
    ASSERT_EQ(save(l, file), 1);
    void* other = list();
    ASSERT_EQ(load(other, file), 1);
    void* channels = attr(other, KxLAYLA_Channels);
    ASSERT_EQ(names(channels), "glow");
    uint32_t id = 0;
    KxGetAttrs(reinterpret_cast<void*>(KxSendMsgA3(channels, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(0))),
               KxUSERCHNA_UniqueId, &id, KxTAG_END);
    EXPECT_EQ(id, 1307520u); // without waiting for the idle queue
}

} // namespace
} // namespace laytest

namespace laytest {
namespace {

constexpr uint32_t spyClass = 900991;
struct SpyRead {
    int64_t version, revision;
    bool objectLoad; // the tags of a load of an object record
};
std::vector<SpyRead>& spyReads() {
    static std::vector<SpyRead> r;
    return r;
}
int64_t spyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxRM_READ) {
        auto* tags = static_cast<KxTagItem*>(args);
        spyReads().push_back({KxTagVal(tags, KxRA_FileVersion, -1), KxTagVal(tags, KxRA_FileRevision, -1),
                              KxTagVal(tags, KxRA_LoadReplace, -7) != -7});
        return 1;
    }
    if (object && (method == KxRM_SET || method == KxRM_GET || method == KxARM_STOP))
        return 0; // an animator's
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LayVersionTest : public LayFileTest {
  protected:
    void SetUp() override {
        LayFileTest::SetUp();
        spyReads().clear();
        ASSERT_NE(
            KxClassCreate(int32_t(KxCLID_ROOT), spyClass, spyDispatcher, 0, KxRCA_Name, "spy", KxTAG_END),
            nullptr);
        l_ = list();
        spy_ = KxObjectCreate(spyClass, KxTAG_END);
        KxSetAttrs(current(l_), KxLAYA_Animator, spy_, KxTAG_END); // held by the project from here on
    }
    // A chunk file holding one version record and an empty object record after it.
    std::string record(const std::vector<int32_t>& longs) {
        std::string path = (dir_ / ("v" + std::to_string(files_++))).string();
        uint32_t top = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, "KxD4", KxTAG_END);
        for (int32_t v : longs)
            KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v));
        KxObjectDelete(f);
        return path;
    }
    // Reads the version record of the file, then the animation section, as the filer would.
    int64_t readVersionThenAnimation(const std::string& path) {
        uint32_t top = 0;
        char form[5] = {};
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, form, KxTAG_END);
        int32_t error = 0;
        int64_t r = KxSendMsg(l_, KxLAYLM_READVERSION, KxRA_FileObject, f, KxRA_Error, &error, KxTAG_END);
        KxSendMsg3(l_, KxLAYLM_READANIMATION, 1, 0, KxRA_FileObject, f, KxRA_Error, &error, KxTAG_END);
        KxObjectDelete(f);
        return r;
    }
    void* l_ = nullptr;
    void* spy_ = nullptr;
    int files_ = 0;
};

TEST_F(LayVersionTest, OldFilesAreReadWithReadAndNewOnesAsObjectRecords) {
    struct Case {
        int32_t version, revision;
        bool objectLoad;
    } cases[] = {{4, 24, false}, {3, 99, false}, {4, 25, true}, {9, 1, true}};
    for (const Case& c : cases) {
        spyReads().clear();
        EXPECT_EQ(readVersionThenAnimation(record({0, c.version, c.revision, 0, KxLAYLIS_PLATFORMCODE, 0})),
                  1);
        EXPECT_EQ(intAttr(l_, KxLAYLA_ReadVersion), c.version);
        if (!c.objectLoad) {
            ASSERT_EQ(spyReads().size(), 1u) << c.version << "." << c.revision;
            EXPECT_EQ(spyReads()[0].version, c.version);
            EXPECT_EQ(spyReads()[0].revision, c.revision);
            EXPECT_FALSE(spyReads()[0].objectLoad);
        } else {
            for (const SpyRead& r : spyReads()) // a record to load, if the file held one
                EXPECT_TRUE(r.objectLoad);
        }
    }
}

// After "Need Newer Version" the later sections are read as this build's own layout, not as the
// layout an earlier load left behind.
TEST_F(LayVersionTest, NewerVersionIsReportedAndLaterSectionsUseThisBuildsLayout) {
    ASSERT_EQ(readVersionThenAnimation(record({0, 4, 24, 0, 0, 0})), 1);
    spyReads().clear();
    std::string path = record({0, 10, 0, 0, 0, 0});
    ReportCapture reports;
    EXPECT_EQ(readVersionThenAnimation(path), 0);
    std::string text = reports.text();
    EXPECT_NE(text.find("Newer Version"), std::string::npos) << text;
    EXPECT_EQ(intAttr(l_, KxLAYLA_ReadVersion), KxLAYLIS_FILEVERSION);
    EXPECT_EQ(intAttr(l_, KxLAYLA_ReadRevision), KxLAYLIS_FILEREVISION);
    for (const SpyRead& r : spyReads())
        EXPECT_TRUE(r.objectLoad); // never the 4.24 form
}

} // namespace
} // namespace laytest
