// Image and texture nodes: frame-number patterns, numbered sequences, opening images, binding objects,
// render twins and stored records.
#include <filesystem>
#include <string>
#include <vector>

#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfilerids.h"
#include "kx/kxttagids.h"
#include "mat_stmt_fixture.h"

namespace {
using stmttest::seen;
using stmttest::StmtTest;

class ImageNode : public StmtTest {
  protected:
    void SetUp() override {
        StmtTest::SetUp();
        ASSERT_EQ(KxRegisterBmpClass(app_), 1);
        ASSERT_EQ(KxRegisterRImageClass(app_), 1);
        ASSERT_EQ(KxRegisterMPTextureClass(app_), 1);
        char tmpl[] = "/tmp/kximgnodeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        StmtTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // A 2 by 2 BMP in the test folder; answers its full name.
    std::string writeBmp(const std::string& name) {
        std::string file = dir_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        void* bmp = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, file.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width,
                                   2, KxDTYPEA_Height, 2, KxTAG_END);
        EXPECT_NE(bmp, nullptr);
        if (!bmp) return file;
        KxSendMsgA3(bmp, KxDTYPEM_BEGIN, 0, 0, nullptr);
        uint8_t row[6] = {200, 10, 10, 10, 200, 10};
        for (int32_t y = 0; y < 2; ++y)
            KxSendMsgA3(bmp, KxDTYPEM_SETROWBYTE, y, 3, row);
        KxSendMsgA3(bmp, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(bmp);
        return file;
    }
    void* texture() { return make(KxCLID_MPTEXTURE, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL); }
    std::string real(void* n) { return str(n, KxMPBMA_RealName); }
    void* image(void* n) {
        void* o = nullptr;
        KxGetAttrs(n, KxMPBMA_Image, &o, KxTAG_END);
        return o;
    }
    void* binding(void* n) {
        void* o = nullptr;
        KxGetAttrs(n, KxMPBMA_BindingObject, &o, KxTAG_END);
        return o;
    }
    std::string dir_;
};

// ---- patterns and frame numbers ----

TEST_F(ImageNode, NewNodeDefaultsAndPatternFromDigitCount) {
    void* n = texture();
    EXPECT_EQ(i32(n, KxMPBMA_TileAnimation), 1);
    EXPECT_EQ(i32(n, KxMPBMA_NumFrames), 1);
    EXPECT_EQ(i32(n, KxMPBMA_FormatDigits), 2);
    EXPECT_EQ(str(n, KxMPBMA_Format), "%d");
    struct Case {
        int32_t type, digits;
        const char* pattern;
        int32_t stored;
    } cases[] = {
        {0, 2, "%02d", 2}, {0, 0, "%01d", 1}, {0, 12, "%010d", 10}, {0, -4, "%01d", 1}, {1, 5, "%01d", 5}};
    for (const Case& c : cases) {
        KxSetAttrs(n, KxMPBMA_FormatType, c.type, KxMPBMA_FormatDigits, c.digits, KxTAG_END);
        EXPECT_EQ(str(n, KxMPBMA_Format), c.pattern) << c.digits;
        EXPECT_EQ(i32(n, KxMPBMA_FormatDigits), c.stored) << c.digits;
    }
    KxSetAttrs(n, KxMPBMA_BaseIndex, -3, KxMPBMA_NumFrames, 0, KxTAG_END);
    EXPECT_EQ(i32(n, KxMPBMA_BaseIndex), 0);
    EXPECT_EQ(i32(n, KxMPBMA_NumFrames), 1);
}

TEST_F(ImageNode, FrameIndexFollowsRepeatPingPongAndReverse) {
    constexpr int32_t R = 1, P = 2, V = 4;
    struct Case {
        int32_t flags, n, base;
        std::vector<int32_t> frames, indices;
    } cases[] = {
        {R, 5, 10, {0, 1, 2, 3, 4, 5, 6, -1}, {10, 11, 12, 13, 14, 10, 11, 14}},
        {0, 4, 7, {-3, 0, 2, 9}, {7, 7, 9, 10}},
        {V, 4, 7, {0, 9}, {10, 7}},
        {R | P, 4, 0, {0, 1, 2, 3, 4, 5, 6, 7, -1}, {0, 1, 2, 3, 2, 1, 0, 1, 1}},
        {R | P, 1, 5, {0, 1, 2, -7}, {5, 5, 5, 5}},
        {R | P | V, 3, 0, {0, 1, 2, 3}, {2, 1, 0, 1}},
        {R, 3, 2147483646, {2}, {2147483647}},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < c.frames.size(); i++)
            EXPECT_EQ(KxMPBitmapFrameIndex(c.frames[i], c.n, c.base, c.flags), c.indices[i])
                << "flags " << c.flags << " frame " << c.frames[i];
}

TEST_F(ImageNode, CurrentFrameMovesTheIndexOnlyWhenAnimated) {
    void* n = texture();
    KxSetAttrs(n, KxMPBMA_TextureAnimation, 1, KxMPBMA_NumFrames, 5, KxMPBMA_BaseIndex, 10, KxTAG_END);
    KxSetAttrs(n, KxMATPRPA_CurrentFrame, 6, KxTAG_END);
    EXPECT_EQ(i32(n, KxMPBMA_ImageIndex), 11);
    KxSetAttrs(n, KxMPBMA_ImageIndex, 3, KxTAG_END); // set by hand only in mode 2
    EXPECT_EQ(i32(n, KxMPBMA_ImageIndex), 11);
    KxSetAttrs(n, KxMPBMA_TextureAnimation, 2, KxMPBMA_ImageIndex, 3, KxTAG_END);
    EXPECT_EQ(i32(n, KxMPBMA_ImageIndex), 3);
    KxSetAttrs(n, KxMPBMA_TextureAnimation, 0, KxTAG_END);
    EXPECT_EQ(i32(n, KxMPBMA_ImageIndex), 0);
}

// ---- numbered files ----

TEST_F(ImageNode, NumberedNamesAreBuiltFromThePatternOnly) {
    struct Case {
        const char* first;
        int32_t firstIndex;
        const char* other;
        int32_t type, digits;
        const char* pattern;
        int32_t index;
    } cases[] = {
        {"maps/wood07.bmp", 7, "maps/wood12.bmp", 0, 2, nullptr, 12},
        {"shots/0001.bmp", 1, "shots/0012.bmp", 1, 0, "%04d", 12},
        {"a7.bmp", 7, "a3.bmp", 1, 0, "%d", 3},
        {"maps.old/wood1", 1, "maps.old/wood3", 1, 0, "%d", 3},
        // A pattern that is not one integer conversion is not used: plain decimal instead.
        {"b1.bmp", 1, "b4.bmp", 1, 0, "%s%n", 4},
        {"c1.bmp", 1, "c5.bmp", 1, 0, "%d%d", 5},
    };
    for (const Case& c : cases) {
        std::string first = writeBmp(c.first), other = writeBmp(c.other);
        void* n = texture();
        KxSetAttrs(n, KxMPBMA_TextureAnimation, 2, KxMPBMA_ImageIndex, c.firstIndex, KxTAG_END);
        if (c.pattern)
            KxSetAttrs(n, KxMPBMA_FormatType, c.type, KxMPBMA_Format, c.pattern, KxTAG_END);
        else
            KxSetAttrs(n, KxMPBMA_FormatType, c.type, KxMPBMA_FormatDigits, c.digits, KxTAG_END);
        KxSetAttrs(n, KxMPBMA_ImageName, first.c_str(), KxTAG_END);
        ASSERT_NE(image(n), nullptr) << c.first;
        EXPECT_EQ(i32(n, KxMPBMA_AnimationType), 2);
        EXPECT_EQ(real(n), first);
        KxSetAttrs(n, KxMPBMA_ImageIndex, c.index, KxTAG_END);
        EXPECT_EQ(real(n), other) << c.first;
        EXPECT_NE(image(n), nullptr) << c.first;
    }
}

TEST_F(ImageNode, TooLongNumberedNameOpensNothing) {
    std::string first = writeBmp("z1.bmp");
    void* n = make(KxCLID_MPTEXTURE, KxMPBMA_OpenSilently, 1);
    KxSetAttrs(n, KxMPBMA_TextureAnimation, 2, KxMPBMA_ImageIndex, 1, KxMPBMA_FormatType, 1, KxMPBMA_Format,
               (std::string(250, 'x') + "%d").c_str(), KxTAG_END);
    KxSetAttrs(n, KxMPBMA_ImageName, first.c_str(), KxTAG_END);
    EXPECT_EQ(real(n), "");
    EXPECT_EQ(image(n), nullptr);
}

TEST_F(ImageNode, AutomaticIndexRangeFindsTheSequence) {
    struct Case {
        const char* prefix;
        int32_t low, high;
        bool padded;
        int32_t pick, base, count;
        const char* pattern;
    } cases[] = {{"img", 8, 23, true, 12, 8, 16, "%02d"},
                 {"pic", 4, 12, false, 5, 4, 9, "%d"},
                 {"zero", 0, 3, false, 0, 0, 4, "%01d"}};
    for (const Case& c : cases) {
        char name[64];
        for (int32_t i = c.low; i <= c.high; i++) {
            snprintf(name, sizeof name, c.padded ? "%s%02d.bmp" : "%s%d.bmp", c.prefix, i);
            writeBmp(name);
        }
        snprintf(name, sizeof name, c.padded ? "%s%02d.bmp" : "%s%d.bmp", c.prefix, c.pick);
        void* n = texture();
        KxSetAttrs(n, KxMPBMA_ImageName, (dir_ + "/" + name).c_str(), KxTAG_END);
        ASSERT_EQ(i32(n, KxMPBMA_AnimationType), 2) << name;
        KxSendMsgA3(n, KxMPBMM_AUTOINDEXRANGE, 0, 0, nullptr);
        EXPECT_EQ(i32(n, KxMPBMA_BaseIndex), c.base) << name;
        EXPECT_EQ(i32(n, KxMPBMA_NumFrames), c.count) << name;
        EXPECT_EQ(str(n, KxMPBMA_Format), c.pattern) << name;
    }
    // The sequence then follows the node's frame.
    void* n = texture();
    KxSetAttrs(n, KxMPBMA_ImageName, (dir_ + "/img12.bmp").c_str(), KxTAG_END);
    KxSendMsgA3(n, KxMPBMM_AUTOINDEXRANGE, 0, 0, nullptr);
    KxSetAttrs(n, KxMPBMA_TextureAnimation, 1, KxMATPRPA_CurrentFrame, 3, KxTAG_END);
    EXPECT_EQ(real(n), dir_ + "/img11.bmp");
    EXPECT_NE(image(n), nullptr);
}

TEST_F(ImageNode, AutomaticIndexRangeWithoutDigitsChangesNothing) {
    void* n = texture();
    KxSetAttrs(n, KxMPBMA_ImageName, writeBmp("plain.bmp").c_str(), KxTAG_END);
    ASSERT_EQ(i32(n, KxMPBMA_AnimationType), 2);
    EXPECT_EQ(KxSendMsgA3(n, KxMPBMM_AUTOINDEXRANGE, 0, 0, nullptr), 0);
    EXPECT_EQ(i32(n, KxMPBMA_NumFrames), 1);
    EXPECT_EQ(str(n, KxMPBMA_Format), "%d");
    void* none = texture();
    EXPECT_EQ(KxSendMsgA3(none, KxMPBMM_AUTOINDEXRANGE, 0, 0, nullptr), 0);
}

// ---- opening ----

TEST_F(ImageNode, OnlyTheLastOpeningAttemptReports) {
    struct Case {
        int32_t silent;
        size_t errors;
    } cases[] = {{0, 1}, {1, 0}};
    for (const Case& c : cases) {
        seen().errors.clear();
        void* n = make(KxCLID_MPTEXTURE, KxMPBMA_OpenSilently, c.silent);
        KxSetAttrs(n, KxMPBMA_ImageName, (dir_ + "/missing07.bmp").c_str(), KxTAG_END);
        EXPECT_EQ(image(n), nullptr);
        EXPECT_EQ(i32(n, KxMPBMA_AnimationType), 0);
        EXPECT_EQ(seen().errors.size(), c.errors) << c.silent;
    }
}

TEST_F(ImageNode, OpenedImageGetsABindingToTheOutputChannel) {
    void* n = texture();
    KxSetAttrs(n, KxMPBMA_ImageName, writeBmp("tex.bmp").c_str(), KxTAG_END);
    ASSERT_NE(image(n), nullptr);
    ASSERT_NE(binding(n), nullptr);
    KxList* list = nullptr;
    KxGetAttrs(binding(n), KxOUTPA_BindingList, &list, KxTAG_END);
    ASSERT_NE(list, nullptr);
    EXPECT_GT(KxNodeCount(list), 0);
    // Setting the same unchanged name again keeps the image object.
    void* before = image(n);
    KxSetAttrs(n, KxMPBMA_ImageName, (dir_ + "/tex.bmp").c_str(), KxTAG_END);
    EXPECT_EQ(image(n), before);
}

// ---- render ----

TEST_F(ImageNode, NodeWithoutUsableImageTakesNoPartInTheRender) {
    void* e = engine();
    void* empty = texture();
    EXPECT_EQ(KxSendMsgA3(empty, KxMATPRPM_EXPORT, 0, 0, e), 1);
    void* missing = make(KxCLID_MPTEXTURE, KxMPBMA_OpenSilently, 1);
    KxSetAttrs(missing, KxMPBMA_ImageName, (dir_ + "/gone.bmp").c_str(), KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(missing, KxMATPRPM_EXPORT, 0, 0, e), 1);
    EXPECT_EQ(KxSendMsg3(missing, KxMATPRPM_BEGINEXPORT, e, 0), 0);
    EXPECT_TRUE(seen().twins.empty());
}

TEST_F(ImageNode, RenderTwinCarriesTheMappingOptionsAndTheImage) {
    double smooth = 1.5, mip = 0.25;
    void* n = make(KxCLID_MPTEXTURE, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL, KxMPTA_TileX, 1,
                   KxMPTA_FlipY, 1, KxMPTA_BleedX, 1, KxMPTA_SmoothRadius, &smooth, KxMPTA_MipMapAA, &mip);
    std::string file = writeBmp("twin.bmp");
    KxSetAttrs(n, KxMPBMA_ImageName, file.c_str(), KxTAG_END);
    ASSERT_NE(KxSendMsgA3(n, KxMATPRPM_EXPORT, 0, 0, engine()), 0);
    ASSERT_EQ(seen().twins.size(), 1u);
    const stmttest::Twin& t = seen().twins[0];
    EXPECT_EQ(t.clid, KxCLID_RMPBITMAP);
    EXPECT_TRUE(t.made);
    EXPECT_EQ(t.tags.at(KxRMPBMA_TileX), 1);
    EXPECT_EQ(t.tags.at(KxRMPBMA_FlipY), 1);
    EXPECT_EQ(t.tags.at(KxRMPBMA_TileY), 0);
    EXPECT_EQ(t.tags.at(KxRMPBMA_BleedX), 1);
    EXPECT_EQ(t.tags.at(KxRMPBMA_CurrentFrame), 0);
    EXPECT_NE(t.tags.at(KxRMPBMA_Bindings), 0);
    EXPECT_NE(t.tags.at(KxRMPBMA_FileStatus), 0);
    EXPECT_EQ(t.tags.at(KxRMPBMA_Silent), 0);
    // A subclass's render class wins over the bitmap twin.
    seen().twins.clear();
    ASSERT_EQ(KxRegisterRMatPropBumpmapClass(app_), 1);
    KxSendMsg3(n, KxMATPRPM_BEGINEXPORT, engine(), KxCLID_RMPBUMPMAP);
    ASSERT_EQ(seen().twins.size(), 1u);
    EXPECT_EQ(seen().twins[0].clid, KxCLID_RMPBUMPMAP);
}

// ---- texture attributes ----

TEST_F(ImageNode, TextureOptionsKeepTheirStoredWidths) {
    double negative = -2.5;
    struct Case {
        uint32_t tag;
        int64_t value;
        int32_t stored;
    } cases[] = {{KxMPTA_TileX, 0x10001, 1},
                 {KxMPTA_BleedX, 257, 1},
                 {KxMPTA_EdgeY, 0xffff, -1},
                 {KxMPTA_GradY, 1, 1}};
    void* n = texture();
    for (const Case& c : cases) {
        EXPECT_EQ(KxSetAttrs(n, c.tag, c.value, KxTAG_END), 0) << c.tag;
        EXPECT_EQ(i32(n, c.tag), c.stored) << c.tag;
    }
    KxSetAttrs(n, KxMPTA_SmoothRadius, &negative, KxMPTA_MipMapAA, &negative, KxTAG_END);
    double s = 1, m = 1;
    KxGetAttrs(n, KxMPTA_SmoothRadius, &s, KxMPTA_MipMapAA, &m, KxTAG_END);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(m, 0.0);
    KxSetAttrs(n, KxMPTA_TileY, 1, KxMPBMA_BaseIndex, 4, KxTAG_END);
    EXPECT_EQ(i32(n, KxMPTA_TileY), 1);
    EXPECT_EQ(i32(n, KxMPBMA_BaseIndex), 4);
}

TEST_F(ImageNode, CopyOwnsItsImageAndBinding) {
    void* n = texture();
    KxSetAttrs(n, KxMPTA_TileX, 1, KxMPBMA_ImageName, writeBmp("copy.bmp").c_str(), KxTAG_END);
    ASSERT_NE(binding(n), nullptr);
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(str(c, KxMPBMA_ImageName), str(n, KxMPBMA_ImageName));
    EXPECT_EQ(i32(c, KxMPTA_TileX), 1);
    EXPECT_NE(image(c), nullptr);
    EXPECT_NE(image(c), image(n));
    EXPECT_NE(binding(c), nullptr);
    EXPECT_NE(binding(c), binding(n));
}

// ---- stored records ----

TEST_F(ImageNode, RecordReadsBackIdentical) {
    double smooth = 0.75, mip = 2;
    void* n = make(KxCLID_MPTEXTURE, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL, KxMPTA_GradX, 1,
                   KxMPTA_EdgeY, 1, KxMPTA_BleedY, 1, KxMPTA_SmoothRadius, &smooth, KxMPTA_MipMapAA, &mip);
    KxSetAttrs(n, KxMPBMA_BaseIndex, 3, KxMPBMA_NumFrames, 9, KxMPBMA_FormatType, 1, KxMPBMA_Format, "f%03d",
               KxMPBMA_TextureAnimation, 1, KxMPBMA_ReverseAnimation, 1, KxMPBMA_RenderAlways, 1,
               KxMPBMA_ImageName, writeBmp("kept.bmp").c_str(), KxTAG_END);
    ASSERT_NE(binding(n), nullptr);
    ASSERT_TRUE(save(n));
    std::string first = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    for (uint32_t tag : {KxMPBMA_BaseIndex, KxMPBMA_NumFrames, KxMPBMA_FormatType, KxMPBMA_TextureAnimation,
                         KxMPBMA_ReverseAnimation, KxMPBMA_RenderAlways, KxMPBMA_TileAnimation, KxMPTA_GradX,
                         KxMPTA_EdgeY, KxMPTA_BleedY})
        EXPECT_EQ(i32(back, tag), i32(n, tag)) << tag;
    EXPECT_EQ(str(back, KxMPBMA_Format), "f%03d");
    EXPECT_EQ(str(back, KxMPBMA_ImageName), str(n, KxMPBMA_ImageName));
    EXPECT_NE(binding(back), nullptr);
    double s = 0, m = 0;
    KxGetAttrs(back, KxMPTA_SmoothRadius, &s, KxMPTA_MipMapAA, &m, KxTAG_END);
    EXPECT_EQ(s, 0.75);
    EXPECT_EQ(m, 2.0);
    ASSERT_TRUE(save(back));
    EXPECT_EQ(bytes(), first);
}

TEST_F(ImageNode, OlderTextureRecordsLeaveLaterFieldsAtZero) {
    double smooth = 0.5, mip = 3;
    struct Case {
        int16_t version;
        size_t cut;
        double smooth, mip;
        int32_t bleed;
    } cases[] = {{2, 8, 0.5, 0, 1}, {1, 16, 0, 0, 1}, {0, 18, 0, 0, 0}};
    void* n = make(KxCLID_MPTEXTURE, KxMPTA_BleedX, 1, KxMPTA_SmoothRadius, &smooth, KxMPTA_MipMapAA, &mip);
    ASSERT_TRUE(save(n));
    std::string full = bytes();
    for (const Case& c : cases) {
        std::string b = full;
        ASSERT_TRUE(patchVersion(b, KxCLID_MPTEXTURE, c.version));
        setBytes(b.substr(0, b.size() - c.cut));
        void* back = load();
        ASSERT_NE(back, nullptr) << c.version;
        double s = -1, m = -1;
        KxGetAttrs(back, KxMPTA_SmoothRadius, &s, KxMPTA_MipMapAA, &m, KxTAG_END);
        EXPECT_EQ(s, c.smooth) << c.version;
        EXPECT_EQ(m, c.mip) << c.version;
        EXPECT_EQ(i32(back, KxMPTA_BleedX), c.bleed) << c.version;
    }
}

TEST_F(ImageNode, VersionOneTextureAnimationIsConverted) {
    struct Case {
        int32_t old;
        bool bit3;
        int32_t now;
    } cases[] = {{2, true, 1}, {2, false, 2}, {1, true, 1}, {1, false, 2}, {5, true, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        void* n = texture();
        ASSERT_TRUE(save(n));
        std::string b = bytes();
        ASSERT_TRUE(patchVersion(b, KxCLID_MPBITMAP, 1));
        // Texture fields (34 bytes) follow the binding word (2) after the texture animation (4).
        size_t at = b.size() - 34 - 2 - 4;
        b.replace(at, 4, i32Bytes(c.old));
        // The flags long sits after the image name (one zero byte) and the base index.
        size_t flagsAt = at - (strlen("%d") + 1) - 4 * 3 - 4;
        int32_t flags = 1 | (c.bit3 ? 8 : 0);
        b.replace(flagsAt, 4, i32Bytes(flags));
        setBytes(b);
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(i32(back, KxMPBMA_TextureAnimation), c.now) << c.old << " " << c.bit3;
    }
}

// A binding record that does not load used to be skipped, and the rest was read from inside it.
TEST_F(ImageNode, BindingRecordThatFailsFailsTheRead) {
    void* n = texture();
    ASSERT_TRUE(save(n));
    std::string b = bytes();
    size_t word = b.size() - 34 - 2;
    int16_t one = 1, zero = 0;
    std::string half(reinterpret_cast<const char*>(&zero), 2);
    // A nested record of a class that is not installed, then the texture fields.
    std::string nested = i32Bytes(int32_t(stmttest::unknownChannel)) +
                         i32Bytes(int32_t(stmttest::unknownChannel)) + half + i32Bytes(0) + half +
                         std::string(1, '\0');
    b.replace(word, 2, std::string(reinterpret_cast<const char*>(&one), 2) + nested);
    setBytes(b);
    seen().errors.clear();
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(sawError("binding record"));
}

TEST_F(ImageNode, TruncatedRecordsFailAtEveryCut) {
    void* n = texture();
    KxSetAttrs(n, KxMPBMA_ImageName, writeBmp("cut.bmp").c_str(), KxTAG_END);
    ASSERT_TRUE(save(n));
    std::string full = bytes();
    for (size_t cut = 1; cut < 120 && cut < full.size(); cut += 7) {
        setBytes(full.substr(0, full.size() - cut));
        EXPECT_EQ(load(), nullptr) << cut;
    }
}
} // namespace

namespace {
class BumpShadowNode : public ImageNode {
  protected:
    void SetUp() override {
        ImageNode::SetUp();
        ASSERT_EQ(KxRegisterMPBumpmapClass(app_), 1);
        ASSERT_EQ(KxRegisterMPShadowMapClass(app_), 1);
        ASSERT_EQ(KxRegisterMPBumpmapClass(app_), 1);
    }
    static double f64(void* o, uint32_t tag) {
        double v = -1;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
};

TEST_F(BumpShadowNode, BumpOutputFollowsThePhase) {
    struct Case {
        uint32_t phase;
        uint32_t channel;
        int32_t onOff, computeHeight;
    } cases[] = {{KxCLID_PHASESURFACEGEOMETRY, KxCLID_BUMPHEIGHTCHANNEL, 0, 1},
                 {KxCLID_PHASESURFACE, KxCLID_BUMPEDNORMALCHANNEL, 1, 0},
                 {0, KxCLID_BUMPEDNORMALCHANNEL, 1, 0}};
    for (const Case& c : cases) {
        void* n = make(KxCLID_MPBUMP, KxMATPRPA_Phase, c.phase);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(uint32_t(i32(n, KxMATPRPA_OutputChannel)), c.channel) << c.phase;
        EXPECT_EQ(i32(n, KxMATPRPA_OutputType), 1);
        EXPECT_EQ(i32(n, KxMATPRPA_NormalizeChannel), c.onOff) << c.phase;
        EXPECT_EQ(i32(n, KxMATPRPA_TransformToMatSpace), c.onOff) << c.phase;
        EXPECT_EQ(i32(n, KxMPBA_ComputeHeight), c.computeHeight) << c.phase;
        EXPECT_EQ(f64(n, KxMPBA_Height), 0.1);
        EXPECT_EQ(i32(n, KxMPBA_Interpolation), 2);
        EXPECT_FALSE(str(n, KxMATPRPA_OutputName).empty());
    }
}

TEST_F(BumpShadowNode, BumpValuesAreClamped) {
    struct Case {
        uint32_t tag;
        int64_t value;
        int32_t stored;
    } cases[] = {{KxMPBA_Interpolation, 7, 3},       {KxMPBA_Interpolation, -1, 0},
                 {KxMPBA_Interpolation, 0x10002, 2}, {KxMPBA_ComputeHeight, 5, 1},
                 {KxMPBA_FlipX, 0x10001, 1},         {KxMPBA_BleedY, 257, 1}};
    void* n = make(KxCLID_MPBUMP);
    for (const Case& c : cases) {
        EXPECT_EQ(KxSetAttrs(n, c.tag, c.value, KxTAG_END), 0);
        EXPECT_EQ(i32(n, c.tag), c.stored) << c.tag << " " << c.value;
    }
    double blur = -1;
    KxSetAttrs(n, KxMPBA_SmoothRadius, &blur, KxTAG_END);
    EXPECT_EQ(f64(n, KxMPBA_SmoothRadius), 0.0);
}

TEST_F(BumpShadowNode, BumpChannelReplacesTheBindings) {
    void* n = make(KxCLID_MPBUMP);
    KxSetAttrs(n, KxMPBA_Channel, "Lost", KxTAG_END); // no image yet: nothing kept
    EXPECT_EQ(str(n, KxMPBA_Channel), "<null>");
    KxSetAttrs(n, KxMPBMA_ImageName, writeBmp("bump.bmp").c_str(), KxTAG_END);
    ASSERT_NE(binding(n), nullptr);
    KxSetAttrs(n, KxMPBA_Channel, "Red", KxMPBA_SubChannel, "r", KxTAG_END);
    KxList* list = nullptr;
    KxGetAttrs(binding(n), KxOUTPA_BindingList, &list, KxTAG_END);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(KxNodeCount(list), 1);
    EXPECT_EQ(str(n, KxMPBA_Channel), "Red");
    EXPECT_EQ(str(n, KxMPBA_SubChannel), "r");
}

TEST_F(BumpShadowNode, BumpRecordsOfEveryVersion) {
    double height = 0.3, blur = 0.2;
    void* n = make(KxCLID_MPBUMP, KxMPBA_Height, &height, KxMPBA_Interpolation, 1, KxMPBA_TileY, 1,
                   KxMPBA_BleedX, 1, KxMPBA_ComputeHeight, 1, KxMPBA_SmoothRadius, &blur);
    ASSERT_TRUE(save(n));
    std::string full = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    for (uint32_t tag : {KxMPBA_Interpolation, KxMPBA_TileY, KxMPBA_BleedX, KxMPBA_ComputeHeight})
        EXPECT_EQ(i32(back, tag), i32(n, tag)) << tag;
    EXPECT_EQ(f64(back, KxMPBA_Height), 0.3);
    EXPECT_EQ(f64(back, KxMPBA_SmoothRadius), 0.2);
    ASSERT_TRUE(save(back));
    EXPECT_EQ(bytes(), full);
    struct Case {
        int16_t version;
        std::string tail; // replaces the last 11 bytes (three bytes and the blur radius)
        int32_t computeHeight, bleedX;
        double blur;
    } cases[] = {{3, std::string("\1\1\0", 3), 1, 1, 0.0},
                 {2, std::string("\1", 1), 1, 0, 0.0},
                 {1, "", 0, 0, 0.0},
                 {0, std::string(8, '\7'), 0, 0, 0.0}};
    for (const Case& c : cases) {
        std::string b = full.substr(0, full.size() - 11) + c.tail;
        ASSERT_TRUE(patchVersion(b, KxCLID_MPBUMP, c.version));
        setBytes(b);
        void* old = load();
        ASSERT_NE(old, nullptr) << c.version;
        EXPECT_EQ(i32(old, KxMPBA_ComputeHeight), c.computeHeight) << c.version;
        EXPECT_EQ(i32(old, KxMPBA_BleedX), c.bleedX) << c.version;
        EXPECT_EQ(f64(old, KxMPBA_SmoothRadius), c.blur) << c.version;
        EXPECT_EQ(f64(old, KxMPBA_Height), 0.3) << c.version;
    }
}

TEST_F(BumpShadowNode, ShadowMapDefaultsClampsAndRecord) {
    void* n = make(KxCLID_MPSHADOWMAP);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(uint32_t(i32(n, KxMATPRPA_OutputChannel)), KxCLID_ILMCHANNEL);
    EXPECT_EQ(i32(n, KxMATPRPA_OutputType), 1);
    EXPECT_EQ(f64(n, KxMPSMA_Size), 0.1);
    EXPECT_EQ(f64(n, KxMPSMA_MapAngle), 0.5);
    EXPECT_EQ(str(n, KxMPSMA_DistanceChannel), "");
    double negative = -3;
    KxSetAttrs(n, KxMPSMA_Size, &negative, KxMPSMA_DistanceChannel, "Depth", KxMPSMA_IdChannel,
               std::string(300, 'i').c_str(), KxTAG_END);
    KxSetAttrs(n, KxMPSMA_DistanceChannel, nullptr, KxTAG_END); // keeps the name
    EXPECT_EQ(f64(n, KxMPSMA_Size), 0.0);
    EXPECT_EQ(str(n, KxMPSMA_DistanceChannel), "Depth");
    EXPECT_EQ(str(n, KxMPSMA_IdChannel).size(), 255u);
    ASSERT_TRUE(save(n));
    std::string full = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(str(back, KxMPSMA_DistanceChannel), "Depth");
    EXPECT_EQ(str(back, KxMPSMA_IdChannel), str(n, KxMPSMA_IdChannel));
    EXPECT_EQ(f64(back, KxMPSMA_MapAngle), 0.5);
    ASSERT_TRUE(save(back));
    EXPECT_EQ(bytes(), full);
}

TEST_F(BumpShadowNode, ShadowMapPicksChannelsOfANewImage) {
    void* n = make(KxCLID_MPSHADOWMAP);
    KxSetAttrs(n, KxMPBMA_ImageName, writeBmp("shadow.bmp").c_str(), KxTAG_END);
    ASSERT_NE(binding(n), nullptr);
    std::string picked = str(n, KxMPSMA_TransparencyChannel);
    EXPECT_FALSE(picked.empty());
    EXPECT_EQ(str(n, KxMPSMA_IdChannel), "");
    // A name already set is kept when another image is chosen.
    KxSetAttrs(n, KxMPSMA_TransparencyChannel, "Mine", KxTAG_END);
    KxSetAttrs(n, KxMPBMA_ImageName, writeBmp("shadow2.bmp").c_str(), KxTAG_END);
    EXPECT_EQ(str(n, KxMPSMA_TransparencyChannel), "Mine");
}

TEST_F(BumpShadowNode, TwinsOfBumpAndShadowMapNodes) {
    std::string file = writeBmp("twins.bmp");
    void* bump = make(KxCLID_MPBUMP, KxMPBA_Interpolation, 3);
    void* smap = make(KxCLID_MPSHADOWMAP, KxMPSMA_DistanceChannel, "Depth");
    for (void* n : {bump, smap}) {
        KxSetAttrs(n, KxMPBMA_ImageName, file.c_str(), KxTAG_END);
        EXPECT_NE(KxSendMsg3(n, KxMATPRPM_BEGINEXPORT, engine(), 0), 0);
    }
    ASSERT_EQ(seen().twins.size(), 2u);
    EXPECT_EQ(seen().twins[0].clid, KxCLID_RMPBUMPMAP);
    EXPECT_EQ(seen().twins[0].tags.at(KxRMPBUA_Interpolation), 3);
    EXPECT_TRUE(seen().twins[0].made);
    EXPECT_EQ(seen().twins[1].clid, KxCLID_RMPSHADOWMAP);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen().twins[1].tags.at(KxRMPSMA_DistanceName))),
              "Depth");
}
} // namespace

namespace {
TEST_F(BumpShadowNode, ImageClassesAndTheirTwinsAreRegistered) {
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
        int32_t version;
        uint32_t twin;
    } rows[] = {{KxCLID_MPBITMAP, "kxmpbitm", KxCLID_MATPROP, 2, 0},
                {KxCLID_MPTEXTURE, "kxmptext", KxCLID_MPBITMAP, 3, KxCLID_RMPBITMAP},
                {KxCLID_MPBUMP, "kxmpbump", KxCLID_MPBITMAP, 4, KxCLID_RMPBUMPMAP},
                {KxCLID_MPSHADOWMAP, "kxmpsmap", KxCLID_MPBITMAP, 0, KxCLID_RMPSHADOWMAP}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(KxClassFind(r.clid), nullptr);
        const char* name = nullptr;
        int32_t version = -1, super = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_Version, &version, KxRCA_SuperClassID, &super,
                        KxTAG_END);
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(super, int32_t(r.super));
        EXPECT_EQ(version, r.version);
        if (r.twin) EXPECT_NE(KxClassFind(r.twin), nullptr);
    }
    void* n = make(KxCLID_MPBUMP);
    EXPECT_EQ(str(n, KxMATPRPA_Name), "Bump");
    char buffer[64] = {};
    EXPECT_NE(KxSendMsgA3(n, KxRM_NAMEFORTAG, KxMPBA_Height, 0, buffer), 0);
    EXPECT_STREQ(buffer, "Bump Height");
    EXPECT_NE(KxSendMsgA3(n, KxRM_NAMEFORTAG, KxMPBMA_ImageName, 0, buffer), 0);
    EXPECT_STREQ(buffer, "FileName");
}
} // namespace

namespace {
constexpr uint32_t fileListClass = 900860;
constexpr uint32_t fileListMethod = 900861;
std::vector<std::string>& listedFiles() {
    static std::vector<std::string> files;
    return files;
}
int64_t fileListDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != fileListMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    listedFiles().push_back(reinterpret_cast<const char*>(p1));
    return 1;
}

TEST_F(ImageNode, ExternalFilesAreTheResolvedNamesFound) {
    ASSERT_NE(
        KxClassCreate(KxCLID_ROOT, fileListClass, fileListDispatcher, 0, KxRCA_Name, "filelist", KxTAG_END),
        nullptr);
    void* receiver = make(fileListClass);
    listedFiles().clear();
    std::string file = writeBmp("ext.bmp");
    void* n = texture();
    void* none = texture();
    KxSetAttrs(n, KxMPBMA_ImageName, file.c_str(), KxTAG_END);
    for (void* node : {n, none})
        EXPECT_EQ(KxSendMsgA3(node, KxTTM_ENUMEXTERNALFILES, reinterpret_cast<intptr_t>(receiver),
                              fileListMethod, nullptr),
                  1);
    ASSERT_EQ(listedFiles().size(), 1u);
    EXPECT_EQ(listedFiles()[0], file);
    // A changed file is this node's when it is its resolved name, with either separator.
    std::string other = file;
    other[other.rfind('/')] = '\\';
    EXPECT_EQ(KxSendMsgA3(n, KxUIMGM_FILEINUSE, 0, 0, const_cast<char*>(other.c_str())), 1);
    EXPECT_EQ(KxSendMsgA3(n, KxUIMGM_FILEINUSE, 0, 0, const_cast<char*>("/elsewhere.bmp")), 0);
}
} // namespace
