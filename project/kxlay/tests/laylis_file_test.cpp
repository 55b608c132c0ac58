// The project file: the layout a save writes and what a load gives back.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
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
        for (void* l : lists_)
            KxObjectDelete(l);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        LayTest::TearDown();
    }
    void* list() {
        void* l = KxObjectCreate(KxCLID_LAYERLIST, KxRA_Name, "projects", KxOLAYA_NoLocking, 1, KxTAG_END);
        if (l) {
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

} // namespace
} // namespace laytest
