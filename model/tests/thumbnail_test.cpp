// The project thumbnail: texts, preview image, frame rate and sections written and read back, older
// versions, copies and selection.
#include <cstdio>
#include <ctime>
#include <string>

#include "filer_fixture.h"
#include "kx/kximrgba.h"
#include "kx/kxslctblids.h"

namespace filertest {
namespace {

class ThumbnailTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterThumbNailClass(app_), 1);
        ASSERT_EQ(KxRegisterThumbNailClass(app_), 1) << "a second registration changes nothing";
        path_ = dir_ + "/thumb.bin";
    }
    void TearDown() override {
        for (void* o : made_)
            KxObjectDelete(o);
        std::remove(path_.c_str());
        FilerTest::TearDown();
    }
    void* keep(void* o) {
        if (o) made_.push_back(o);
        return o;
    }
    bool save(void* obj) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxTAG_END);
        if (!f) return false;
        bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
        KxObjectDelete(f);
        return ok;
    }
    void* load() {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxTAG_END);
        if (!f) return nullptr;
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return keep(o);
    }
    static std::string text(void* o, uint32_t tag) {
        const char* t = nullptr;
        KxGetAttrs(o, tag, &t, KxTAG_END);
        return t ? t : "(null)";
    }
    static int32_t number(void* o, uint32_t tag) {
        int32_t v = -99;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static void* image(void* o) {
        void* i = nullptr;
        KxGetAttrs(o, KxTHNA_Image, &i, KxTAG_END);
        return i;
    }
    std::string path_;
    std::vector<void*> made_;
};

TEST_F(ThumbnailTest, WrittenAndReadBackAlike) {
    void* picture = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, 4, KxDTYPEA_Height, 3, KxTAG_END);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(KxSendMsgA3(picture, KxDTYPEM_BEGIN, 0, 0, nullptr), 0);
    void* t = keep(KxObjectCreate(KxCLID_THUMBNAIL, KxTHNA_UserName, "Ada", KxTHNA_Company, "Quendrel",
                                  KxTHNA_Comment, "first scene", KxTHNA_Image, picture, KxTHNA_FramesPerSecond, 25,
                                  KxTHNA_FrameCount, 250, KxTHNA_Sections, 0x15, KxTHNA_TimeStamp, 7, KxTHNA_FileName,
                                  "scene.kxp", KxTAG_END));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(image(t), picture);
    auto before = int32_t(uint32_t(std::time(nullptr)));
    ASSERT_TRUE(save(t));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(back, KxCLID_THUMBNAIL));
    EXPECT_EQ(text(back, KxTHNA_UserName), "Ada");
    EXPECT_EQ(text(back, KxTHNA_Company), "Quendrel");
    EXPECT_EQ(text(back, KxTHNA_Comment), "first scene");
    EXPECT_EQ(text(back, KxTHNA_FileName), "") << "the file name is not stored";
    EXPECT_EQ(number(back, KxTHNA_FramesPerSecond), 25);
    EXPECT_EQ(number(back, KxTHNA_FrameCount), 250);
    EXPECT_EQ(number(back, KxTHNA_Sections), 0x15);
    EXPECT_GE(number(back, KxTHNA_TimeStamp), before) << "the time of the write, not the old stamp";
    void* again = image(back);
    ASSERT_NE(again, nullptr);
    int32_t w = 0, h = 0;
    KxGetAttrs(again, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
}

TEST_F(ThumbnailTest, UnknownSectionsReadAsMinusOne) {
    void* t = keep(KxObjectCreate(KxCLID_THUMBNAIL, KxTHNA_Sections, 0, KxTAG_END));
    ASSERT_TRUE(save(t));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(number(back, KxTHNA_Sections), -1) << "a stored 0";
    EXPECT_EQ(image(back), nullptr);
}

// Data version 1 has no sections long: such a file reads as unknown sections.
TEST_F(ThumbnailTest, VersionOneHasNoSections) {
    void* t = keep(KxObjectCreate(KxCLID_THUMBNAIL, KxTHNA_Sections, 6, KxTHNA_FrameCount, 9, KxTAG_END));
    ASSERT_TRUE(save(t));
    std::string bytes = slurp(path_);
    ASSERT_FALSE(bytes.empty());
    // The class table of the record: the thumbnail's id, then its version as a word.
    const uint32_t id = KxCLID_THUMBNAIL;
    const std::string big = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    const std::string little = {char(id), char(id >> 8), char(id >> 16), char(id >> 24)};
    size_t at = bytes.find(big, 4);
    bool bigEndian = at != std::string::npos;
    if (!bigEndian) at = bytes.find(little, 4);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] = bigEndian ? 0 : 1;
    bytes[at + 5] = bigEndian ? 1 : 0;
    bytes.resize(bytes.size() - 4);
    FILE* out = fopen(path_.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(number(back, KxTHNA_Sections), -1);
    EXPECT_EQ(number(back, KxTHNA_FrameCount), 9);
}

TEST_F(ThumbnailTest, CutShortFilesAnswerZero) {
    void* t = keep(KxObjectCreate(KxCLID_THUMBNAIL, KxTHNA_Comment, "x", KxTAG_END));
    ASSERT_TRUE(save(t));
    std::string bytes = slurp(path_);
    ASSERT_FALSE(bytes.empty());
    for (size_t cut : {bytes.size() - 2, bytes.size() / 2, size_t(8)}) {
        FILE* out = fopen(path_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bytes.data(), 1, cut, out);
        fclose(out);
        EXPECT_EQ(load(), nullptr) << cut;
    }
}

TEST_F(ThumbnailTest, TextsImageCopyAndSelection) {
    void* picture = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, 2, KxDTYPEA_Height, 2, KxTAG_END);
    ASSERT_NE(picture, nullptr);
    void* t = keep(KxObjectCreate(KxCLID_THUMBNAIL, KxTHNA_Company, "Quendrel", KxTHNA_Image, picture, KxTAG_END));
    KxSetAttrs(t, KxTHNA_Comment, nullptr, KxSLCTBLA_Manager, t, KxTAG_END);
    EXPECT_EQ(text(t, KxTHNA_Comment), "") << "null stores an empty comment";
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(t, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(text(copy, KxTHNA_Company), "Quendrel");
    const char* a = nullptr;
    const char* b = nullptr;
    KxGetAttrs(t, KxTHNA_Company, &a, KxTAG_END);
    KxGetAttrs(copy, KxTHNA_Company, &b, KxTAG_END);
    EXPECT_NE(a, b) << "each has its own text";
    EXPECT_NE(image(copy), nullptr);
    EXPECT_NE(image(copy), image(t)) << "the copy has its own image";
    void* manager = t;
    KxGetAttrs(copy, KxSLCTBLA_Manager, &manager, KxTAG_END);
    EXPECT_EQ(manager, nullptr);
    KxGetAttrs(t, KxSLCTBLA_Manager, &manager, KxTAG_END);
    EXPECT_EQ(manager, t);
    EXPECT_EQ(KxSendMsgA3(t, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(t, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1)), reinterpret_cast<intptr_t>(t));
    EXPECT_EQ(KxSendMsgA3(t, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 1);
    KxSendMsgA3(t, KxSLCTBLM_SELECT, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(t, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 0);
}
} // namespace
} // namespace filertest
