// The user image: frame rules, number formats and series names, series ranges, loading, change
// notices, files written and read back, copies and the file sequence.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "filer_fixture.h"
#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfilter.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"

namespace filertest {
namespace {

constexpr uint32_t uimgWatchClass = 900890; // records what it is sent
constexpr uint32_t uimgWatchMethod = 900890000;
constexpr uint32_t uimgWatchChannel = 900890001; // p1 user data, args channel name

struct UimgWatchLog {
    std::vector<uint32_t> tags;   // tags of change notices
    std::vector<std::string> names; // file names handed over
};
UimgWatchLog& uimgLog() {
    static UimgWatchLog log;
    return log;
}

int64_t uimgWatchDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl && method == uimgWatchChannel) {
        uimgLog().names.push_back(std::string(reinterpret_cast<const char*>(p1)) + ":" +
                                  static_cast<const char*>(args));
        return 1;
    }
    if (obj == cl || method != uimgWatchMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (p1 && static_cast<KxObjectHeader*>(reinterpret_cast<void*>(p1))->clid == KxCLID_USERIMAGE) {
        for (auto* t = static_cast<KxTagItem*>(args); t && t->tag != KxTAG_END; t++)
            uimgLog().tags.push_back(t->tag);
    } else {
        uimgLog().names.push_back(reinterpret_cast<const char*>(p1));
    }
    return 1;
}

constexpr uint32_t uimgMovieClass = 900891; // a file type with 6 frames: files ending in ".anm"

int64_t uimgMovieDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE && obj == cl) {
        auto* name = reinterpret_cast<const char*>(KxTagVal(static_cast<KxTagItem*>(args), KxDTFA_FileName, 0));
        std::string file = name ? name : "";
        if (file.size() < 4 || file.compare(file.size() - 4, 4, ".anm") != 0 || !std::filesystem::exists(file))
            return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    if (obj != cl && method == KxRM_GET)
        for (auto* t = static_cast<KxTagItem*>(args); t && t->tag != KxTAG_END; t++)
            if (t->tag == KxDTANIMA_TotalFrames) {
                *reinterpret_cast<int32_t*>(t->value) = 6;
                return 0;
            }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class UserImageTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        uimgLog() = UimgWatchLog();
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterRImageClass(app_), 1);
        ASSERT_EQ(KxRegisterBmpClass(app_), 1);
        ASSERT_EQ(KxRegisterUserImageClass(app_), 1);
        ASSERT_EQ(KxRegisterUserImageClass(app_), 1) << "a second registration changes nothing";
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, uimgWatchClass, uimgWatchDispatcher, 0, KxRCA_Name, "uimgwatch",
                                KxTAG_END),
                  nullptr);
        ASSERT_EQ(KxRegisterDtAnimationClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_DTANIM, uimgMovieClass, uimgMovieDispatcher, 0, KxRCA_Name, "uimgmovie",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REGISTERFILETYPE, 0, 0, KxArgWord(uimgMovieClass)), 0);
        watch_ = KxObjectCreate(uimgWatchClass, KxTAG_END);
        ASSERT_NE(watch_, nullptr);
    }
    void TearDown() override {
        for (void* o : made_)
            KxObjectDelete(o);
        KxObjectDelete(watch_);
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_CLEANUPCACHE, 0, 0, KxArgWord(1));
        FilerTest::TearDown();
    }
    void* keep(void* o) {
        if (o) made_.push_back(o);
        return o;
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // A 2 by 2 BMP picture.
    void writeBmp(const std::string& file) {
        void* bmp = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, file.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 2,
                                   KxDTYPEA_Height, 2, KxTAG_END);
        ASSERT_NE(bmp, nullptr);
        ASSERT_NE(KxSendMsgA3(bmp, KxDTYPEM_BEGIN, 0, 0, nullptr), 0);
        uint8_t row[6] = {10, 20, 30, 40, 50, 60};
        for (int32_t y = 0; y < 2; ++y)
            ASSERT_NE(KxSendMsgA3(bmp, KxDTYPEM_SETROWBYTE, y, 3, row), 0);
        KxSendMsgA3(bmp, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(bmp);
    }
    void* image(const std::string& base = "") {
        return keep(KxObjectCreate(KxCLID_USERIMAGE, KxUIMGA_BaseName, base.c_str(), KxTAG_END));
    }
    static int32_t number(void* o, uint32_t tag) {
        int32_t v = -99;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static std::string text(void* o, uint32_t tag) {
        char buffer[256] = "?";
        KxGetAttrs(o, tag, buffer, KxTAG_END);
        return buffer;
    }
    bool save(void* obj, const std::string& file) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, file.c_str(), KxFIA_Mode, "wb", KxTAG_END);
        if (!f) return false;
        bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
        KxObjectDelete(f);
        return ok;
    }
    void* load(const std::string& file) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, file.c_str(), KxFIA_Mode, "rb", KxTAG_END);
        if (!f) return nullptr;
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return keep(o);
    }
    void* watch_ = nullptr;
    std::vector<void*> made_;
};

TEST_F(UserImageTest, CreateGivesDefaultsAndAName) {
    void* a = image();
    ASSERT_NE(a, nullptr);
    const char* name = nullptr;
    KxGetAttrs(a, KxRA_Name, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name).rfind("Image", 0), 0u) << name;
    void* b = keep(KxObjectCreate(KxCLID_USERIMAGE, KxRA_Name, "Mine", KxTAG_END));
    KxGetAttrs(b, KxRA_Name, &name, KxTAG_END);
    EXPECT_STREQ(name, "Mine") << "a caller's name wins";
    EXPECT_TRUE(KxObjectIsOfKind(a, KxCLID_TTAG));
    EXPECT_EQ(number(a, KxUIMGA_TileAnimation), 1);
    EXPECT_EQ(number(a, KxUIMGA_FlipAnimation), 0);
    EXPECT_EQ(number(a, KxUIMGA_NumFrames), 1);
    EXPECT_EQ(number(a, KxUIMGA_FormatDigits), 2);
    EXPECT_EQ(number(a, KxUIMGA_Type), 0);
    EXPECT_EQ(text(a, KxUIMGA_Format), "%d");
    double aspect = 0;
    KxGetAttrs(a, KxUIMGA_PixelAspect, &aspect, KxTAG_END);
    EXPECT_EQ(aspect, 1.0);
}

struct FrameCase {
    int32_t frames, baseIndex;
    bool repeat, pingPong, reverse;
    std::vector<int32_t> times, expected;
};

TEST_F(UserImageTest, FramesFollowTheRepeatRules) {
    const FrameCase cases[] = {
        {4, 0, true, true, false, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 2, 1, 0, 1}},
        {4, 10, true, true, false, {4, 6, 7}, {12, 10, 11}},
        {4, 0, true, false, false, {0, 3, 4, 9}, {0, 3, 0, 1}},
        {4, 0, false, false, false, {9, -2, 2}, {3, 0, 2}},
        {4, 0, false, false, true, {9, 0, 1}, {0, 3, 2}},
        {1, 2, true, true, false, {0, 5}, {2, 2}},
    };
    for (const FrameCase& c : cases) {
        void* u = image();
        KxSetAttrs(u, KxUIMGA_TextureAnimation, 1, KxUIMGA_NumFrames, c.frames, KxUIMGA_BaseIndex, c.baseIndex,
                   KxUIMGA_TileAnimation, c.repeat, KxUIMGA_FlipAnimation, c.pingPong, KxUIMGA_ReverseAnimation,
                   c.reverse, KxTAG_END);
        for (size_t i = 0; i < c.times.size(); i++) {
            double time = c.times[i];
            KxSendMsgA3(u, KxTTM_TIME, 0, 0, &time);
            EXPECT_EQ(number(u, KxUIMGA_Frame), c.expected[i])
                << c.frames << " frames, time " << c.times[i] << " repeat " << c.repeat << " ping-pong "
                << c.pingPong << " reverse " << c.reverse;
        }
    }
}

TEST_F(UserImageTest, ValuesAreBroughtIntoRange) {
    struct Case {
        uint32_t tag;
        int64_t value;
        int32_t stored;
    } cases[] = {
        {KxUIMGA_FormatDigits, 0, 1}, {KxUIMGA_FormatDigits, 15, 10}, {KxUIMGA_FormatDigits, 4, 4},
        {KxUIMGA_BaseIndex, -3, 0},   {KxUIMGA_NumFrames, 0, 1},      {KxUIMGA_Frame, -5, 0},
    };
    void* u = image();
    for (const Case& c : cases) {
        KxSetAttrs(u, c.tag, c.value, KxTAG_END);
        EXPECT_EQ(number(u, c.tag), c.stored) << c.tag << " set to " << c.value;
    }
    KxSetAttrs(u, KxUIMGA_FormatDigits, 3, KxTAG_END);
    EXPECT_EQ(text(u, KxUIMGA_Format), "%03d");
    for (double value : {0.001, 500.0, 2.5}) {
        KxSetAttrs(u, KxUIMGA_PixelAspect, &value, KxTAG_END);
        double stored = 0;
        KxGetAttrs(u, KxUIMGA_PixelAspect, &stored, KxTAG_END);
        EXPECT_DOUBLE_EQ(stored, value < 0.01 ? 0.01 : (value > 100 ? 100 : value));
    }
}

TEST_F(UserImageTest, SeriesNamesFollowTheFrame) {
    struct Case {
        const char* file;
        const char* format;
        int32_t frame;
        const char* pattern;
        const char* current;
    } cases[] = {
        {"img007.bmp", "%03d", 12, "img%03d.bmp", "img012.bmp"},
        {"img007", "%03d", 3, "img%03d", "img003"},
        {"a7.bmp", "%d", 42, "a%d.bmp", "a42.bmp"},
        {"v1.2/shot5.bmp", "%02d", 6, "v1.2/shot%02d.bmp", "v1.2/shot06.bmp"},
        {"v1.2/shot", "%d", 6, "v1.2/shot%d", "v1.2/shot6"},
        // A format that asks for more than a number prints the plain number.
        {"img7.bmp", "%s%n", 8, "img%s%n.bmp", "img8.bmp"},
        {"50%off9.bmp", "%d", 4, "50%off%d.bmp", "50%off4.bmp"},
    };
    std::filesystem::create_directories(path("v1.2"));
    for (const Case& c : cases) {
        writeBmp(path(c.file));
        void* u = image(path(c.file));
        ASSERT_EQ(number(u, KxUIMGA_Type), 2) << c.file;
        EXPECT_EQ(text(u, KxUIMGA_FormatName), path(c.file)) << "a still image is its own pattern";
        KxSetAttrs(u, KxUIMGA_FormatType, 1, KxUIMGA_Format, c.format, KxUIMGA_TextureAnimation, 2,
                   KxUIMGA_NumFrames, 100, KxTAG_END);
        KxSetAttrs(u, KxUIMGA_Frame, c.frame, KxTAG_END);
        EXPECT_EQ(text(u, KxUIMGA_FormatName), path(c.pattern)) << c.file;
        EXPECT_EQ(text(u, KxUIMGA_ImageFile), path(c.current)) << c.file;
        EXPECT_EQ(text(u, KxUIMGA_BaseName), path(c.file));
    }
}

TEST_F(UserImageTest, SeriesRangeIsFound) {
    struct Case {
        const char* stem;
        int32_t first, last;
        const char* format; // printf format of the files
        int32_t given;
        int32_t baseIndex, numFrames, digits, formatType;
        const char* numberFormat;
    } cases[] = {
        {"img", 3, 11, "%03d", 5, 3, 9, 3, 0, "%03d"},
        {"img", 1, 12, "%d", 1, 1, 12, -1, 1, "%d"},
        {"pic", 0, 25, "%02d", 17, 0, 26, 2, 0, "%02d"},
        {"s", 2, 5, "%d", 5, 2, 4, 1, 0, "%01d"},
    };
    for (const Case& c : cases) {
        std::string folder = path(std::string(c.stem) + std::to_string(c.first) + "-" + std::to_string(c.last));
        std::filesystem::create_directories(folder);
        char name[64];
        for (int32_t i = c.first; i <= c.last; i++) {
            snprintf(name, sizeof(name), c.format, i);
            writeBmp(folder + "/" + c.stem + name + ".bmp");
        }
        snprintf(name, sizeof(name), c.format, c.given);
        void* u = image(folder + "/" + c.stem + name + ".bmp");
        ASSERT_EQ(number(u, KxUIMGA_Type), 2);
        EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_AUTOINDEXRANGE, 0, 0, nullptr), 1);
        EXPECT_EQ(number(u, KxUIMGA_BaseIndex), c.baseIndex) << folder;
        EXPECT_EQ(number(u, KxUIMGA_NumFrames), c.numFrames) << folder;
        if (c.digits >= 0) {
            EXPECT_EQ(number(u, KxUIMGA_FormatDigits), c.digits) << folder;
        }
        EXPECT_EQ(number(u, KxUIMGA_FormatType), c.formatType) << folder;
        EXPECT_EQ(text(u, KxUIMGA_Format), c.numberFormat) << folder;
    }
    writeBmp(path("nodigits.bmp"));
    EXPECT_EQ(KxSendMsgA3(image(path("nodigits.bmp")), KxUIMGM_AUTOINDEXRANGE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(image(), KxUIMGM_AUTOINDEXRANGE, 0, 0, nullptr), 0);
}

TEST_F(UserImageTest, LoadsAndReleasesThePicture) {
    writeBmp(path("pic.bmp"));
    void* u = image(path("pic.bmp"));
    void* ram = reinterpret_cast<void*>(KxSendMsgA3(u, KxUIMGM_LOADIMAGE, 0, 0, nullptr));
    ASSERT_NE(ram, nullptr);
    void* got = nullptr;
    KxGetAttrs(u, KxUIMGA_Image, &got, KxTAG_END);
    EXPECT_EQ(got, ram);
    EXPECT_EQ(number(u, KxUIMGA_Type), 2);
    // The same name again while the picture is up to date changes nothing.
    KxSetAttrs(u, KxUIMGA_AlsoChangesObj, watch_, KxUIMGA_AlsoChangesMethod, uimgWatchMethod, KxTAG_END);
    KxSetAttrs(u, KxUIMGA_ImageFile, path("pic.bmp").c_str(), KxTAG_END);
    EXPECT_TRUE(uimgLog().tags.empty());
    KxGetAttrs(u, KxUIMGA_Image, &got, KxTAG_END);
    EXPECT_EQ(got, ram);
    EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_UNLOADIMAGE, 0, 0, nullptr), reinterpret_cast<intptr_t>(u));
    KxGetAttrs(u, KxUIMGA_Image, &got, KxTAG_END);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_RELOADIMAGE, 1, 0, nullptr), 1);

    void* missing = image(path("none.bmp"));
    EXPECT_EQ(number(missing, KxUIMGA_Type), 0);
    EXPECT_EQ(KxSendMsgA3(missing, KxUIMGM_LOADIMAGE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(missing, KxUIMGM_RELOADIMAGE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(image(), KxUIMGM_LOADIMAGE, 0, 0, nullptr), 0);
}

TEST_F(UserImageTest, ChangesAreForwarded) {
    writeBmp(path("one.bmp"));
    writeBmp(path("two.bmp"));
    void* u = image(path("one.bmp"));
    KxSetAttrs(u, KxUIMGA_AlsoChangesObj, watch_, KxUIMGA_AlsoChangesMethod, uimgWatchMethod, KxTAG_END);
    KxSetAttrs(u, KxUIMGA_ImageFile, path("two.bmp").c_str(), KxTAG_END);
    EXPECT_EQ(uimgLog().tags, (std::vector<uint32_t>{KxUIMGA_ImageFile})) << "the picture notice stays inside";
    uimgLog().tags.clear();
    KxSetAttrs(u, KxUIMGA_NumFrames, 5, KxTAG_END);
    EXPECT_EQ(uimgLog().tags, (std::vector<uint32_t>{KxUIMGA_NumFrames}));
    EXPECT_EQ(text(u, KxUIMGA_BaseName), path("two.bmp"));
}

TEST_F(UserImageTest, NamesItsFileForCollectionAndUse) {
    writeBmp(path("tex.bmp"));
    void* u = image(path("tex.bmp"));
    EXPECT_EQ(KxSendMsgA3(u, KxTTM_ENUMEXTERNALFILES, reinterpret_cast<intptr_t>(watch_), uimgWatchMethod, nullptr), 1);
    EXPECT_EQ(uimgLog().names, (std::vector<std::string>{path("tex.bmp")}));
    EXPECT_EQ(KxSendMsgA3(image(), KxTTM_ENUMEXTERNALFILES, reinterpret_cast<intptr_t>(watch_), uimgWatchMethod, nullptr), 1);
    EXPECT_EQ(uimgLog().names.size(), 1u) << "an image without a file names none";
    std::string same = path("tex.bmp"), other = path("other.bmp");
    EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_FILEINUSE, 0, 0, const_cast<char*>(same.c_str())), 1);
    EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_FILEINUSE, 0, 0, const_cast<char*>(other.c_str())), 0);
    EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_FILEINUSE, 0, 0, nullptr), 0);
}

TEST_F(UserImageTest, WrittenAndReadBackAlike) {
    writeBmp(path("img004.bmp"));
    void* u = image(path("img004.bmp"));
    double aspect = 1.5;
    KxSetAttrs(u, KxUIMGA_BaseIndex, 4, KxUIMGA_NumFrames, 7, KxUIMGA_FlipAnimation, 1, KxUIMGA_ReverseAnimation, 1,
               KxUIMGA_FormatDigits, 3, KxUIMGA_TextureAnimation, 2, KxUIMGA_PixelAspect, &aspect, KxTAG_END);
    ASSERT_TRUE(save(u, path("u.bin")));
    void* back = load(path("u.bin"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(KxObjectIsOfKind(back, KxCLID_USERIMAGE));
    for (uint32_t tag : {KxUIMGA_BaseIndex, KxUIMGA_NumFrames, KxUIMGA_TileAnimation, KxUIMGA_FlipAnimation,
                         KxUIMGA_ReverseAnimation, KxUIMGA_FormatDigits, KxUIMGA_FormatType, KxUIMGA_TextureAnimation,
                         KxUIMGA_Type})
        EXPECT_EQ(number(back, tag), number(u, tag)) << tag;
    EXPECT_EQ(text(back, KxUIMGA_BaseName), path("img004.bmp"));
    EXPECT_EQ(text(back, KxUIMGA_Format), "%03d");
    double got = 0;
    KxGetAttrs(back, KxUIMGA_PixelAspect, &got, KxTAG_END);
    EXPECT_EQ(got, 1.5);

    // Every cut of the stored object fails the read.
    std::string bytes = slurp(path("u.bin"));
    ASSERT_FALSE(bytes.empty());
    for (size_t keepBytes : {bytes.size() - 1, bytes.size() - 9, bytes.size() / 2}) {
        FILE* out = fopen(path("cut.bin").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bytes.data(), 1, keepBytes, out);
        fclose(out);
        EXPECT_EQ(load(path("cut.bin")), nullptr) << keepBytes << " of " << bytes.size();
    }
}

// Older stored forms: version 2 has no pixel aspect.
TEST_F(UserImageTest, VersionTwoHasNoPixelAspect) {
    double aspect = 3.0;
    void* u = keep(KxObjectCreate(KxCLID_USERIMAGE, KxUIMGA_BaseName, "gone.bmp", KxUIMGA_NumFrames, 6,
                                  KxUIMGA_PixelAspect, &aspect, KxTAG_END));
    ASSERT_TRUE(save(u, path("u.bin")));
    std::string bytes = slurp(path("u.bin"));
    const uint32_t id = KxCLID_USERIMAGE;
    const std::string big = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    const std::string little = {char(id), char(id >> 8), char(id >> 16), char(id >> 24)};
    size_t at = bytes.find(big, 4);
    bool bigEndian = at != std::string::npos;
    if (!bigEndian) at = bytes.find(little, 4);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes[at + (bigEndian ? 5 : 4)], 3) << "the stored version";
    bytes[at + (bigEndian ? 5 : 4)] = 2;
    bytes.resize(bytes.size() - 8);
    FILE* out = fopen(path("v2.bin").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    void* back = load(path("v2.bin"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(number(back, KxUIMGA_NumFrames), 6);
    EXPECT_EQ(text(back, KxUIMGA_BaseName), "gone.bmp");
    double got = 0;
    KxGetAttrs(back, KxUIMGA_PixelAspect, &got, KxTAG_END);
    EXPECT_EQ(got, 1.0);
}

// A picture painted in memory goes back to its file when the image is written; the old file is kept.
TEST_F(UserImageTest, PaintedPictureIsWrittenBack) {
    writeBmp(path("paint.bmp"));
    void* u = image(path("paint.bmp"));
    void* painted = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, path("paint.bmp").c_str(), KxTAG_END);
    ASSERT_NE(painted, nullptr);
    KxSetAttrs(painted, KxRIMGA_ImageChanged, 1, KxTAG_END);
    ASSERT_NE(KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_ISMODIFIED, reinterpret_cast<intptr_t>(path("paint.bmp").c_str()),
                               0, KxArgWord(0)),
              0);
    EXPECT_FALSE(std::filesystem::exists(path("paint.bak")));
    ASSERT_TRUE(save(u, path("u.bin")));
    EXPECT_TRUE(std::filesystem::exists(path("paint.bak")));
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_ISMODIFIED, reinterpret_cast<intptr_t>(path("paint.bmp").c_str()),
                               0, KxArgWord(0)),
              0);
    void* got = watch_;
    KxGetAttrs(u, KxUIMGA_Image, &got, KxTAG_END);
    EXPECT_EQ(got, nullptr) << "loaded only for the write-back";
    KxObjectDelete(painted);
    ASSERT_NE(load(path("u.bin")), nullptr);
}

TEST_F(UserImageTest, ListsTheChannelsOfItsPicture) {
    writeBmp(path("chan.bmp"));
    for (bool loaded : {true, false}) {
        uimgLog() = UimgWatchLog();
        void* u = image(path("chan.bmp"));
        if (loaded) {
            ASSERT_NE(KxSendMsgA3(u, KxUIMGM_LOADIMAGE, 0, 0, nullptr), 0);
        }
        if (!loaded) {
            // Without a loaded picture the settings class comes from the file's type.
            EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_ENUMCHANNELS, reinterpret_cast<intptr_t>(watch_), uimgWatchChannel,
                                  nullptr),
                      0)
                << "no settings class for the type yet";
            ASSERT_NE(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_REGISTERIMAGEFORMAT, KxCLID_RAWIMAGESETTINGS, 0,
                                       KxArgWord(KxCLID_BMP)),
                      0);
        }
        EXPECT_EQ(KxSendMsgA3(u, KxUIMGM_ENUMCHANNELS, reinterpret_cast<intptr_t>(watch_), uimgWatchChannel,
                              const_cast<char*>("user")),
                  1);
        // The probe handed to the settings object outlives it and is released once.
        if (loaded) {
            ASSERT_FALSE(uimgLog().names.empty());
            EXPECT_EQ(uimgLog().names[0].rfind("user:", 0), 0u) << uimgLog().names[0];
        }
    }
    EXPECT_EQ(KxSendMsgA3(image(path("none.bmp")), KxUIMGM_ENUMCHANNELS, reinterpret_cast<intptr_t>(watch_),
                          uimgWatchChannel, nullptr),
              0);
}

// A file with frames: its frame count and time-following come from the file when first named.
TEST_F(UserImageTest, FileWithFramesFollowsTheTime) {
    std::ofstream(path("clip.anm")) << "frames";
    void* u = image();
    KxSetAttrs(u, KxUIMGA_AlsoChangesObj, watch_, KxUIMGA_AlsoChangesMethod, uimgWatchMethod, KxTAG_END);
    KxSetAttrs(u, KxUIMGA_ImageFile, path("clip.anm").c_str(), KxTAG_END);
    EXPECT_EQ(number(u, KxUIMGA_Type), 1);
    EXPECT_EQ(number(u, KxUIMGA_NumFrames), 6);
    EXPECT_EQ(number(u, KxUIMGA_TextureAnimation), 1);
    EXPECT_NE(std::find(uimgLog().tags.begin(), uimgLog().tags.end(), KxUIMGA_NumFrames), uimgLog().tags.end());
    double time = 8;
    KxSendMsgA3(u, KxTTM_TIME, 0, 0, &time);
    EXPECT_EQ(number(u, KxUIMGA_Frame), 2);
    EXPECT_EQ(text(u, KxUIMGA_ImageFile), path("clip.anm")) << "one file holds every frame";
    // A frame count already given is kept.
    void* v = keep(KxObjectCreate(KxCLID_USERIMAGE, KxUIMGA_NumFrames, 3, KxUIMGA_BaseName, path("clip.anm").c_str(),
                                  KxTAG_END));
    EXPECT_EQ(number(v, KxUIMGA_NumFrames), 3);
}

TEST_F(UserImageTest, CopyHasItsOwnSequenceAndNoPicture) {
    writeBmp(path("pic.bmp"));
    void* u = image(path("pic.bmp"));
    ASSERT_NE(KxSendMsgA3(u, KxUIMGM_LOADIMAGE, 0, 0, nullptr), 0);
    KxSetAttrs(u, KxUIMGA_AlsoChangesObj, watch_, KxUIMGA_NumFrames, 3, KxTAG_END);
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(u, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    void* got = watch_;
    KxGetAttrs(c, KxUIMGA_Image, &got, KxTAG_END);
    EXPECT_EQ(got, nullptr);
    KxGetAttrs(c, KxUIMGA_AlsoChangesObj, &got, KxTAG_END);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(number(c, KxUIMGA_NumFrames), 3);
    EXPECT_EQ(text(c, KxUIMGA_BaseName), path("pic.bmp"));
    EXPECT_NE(KxSendMsgA3(c, KxUIMGM_LOADIMAGE, 0, 0, nullptr), 0);
    KxObjectDelete(u);
    made_.erase(made_.begin());
    EXPECT_EQ(text(c, KxUIMGA_BaseName), path("pic.bmp"));
}

TEST_F(UserImageTest, DescribesItsAttributes) {
    void* u = image();
    struct Row {
        const char* name;
        uint32_t tag, type;
    } rows[] = {{"FileName", KxUIMGA_ImageFile, KxTID_STRING}, {"BaseIndex", KxUIMGA_BaseIndex, KxTID_INT},
                {"Repeat", KxUIMGA_TileAnimation, KxTID_BOOL},  {"PingPong", KxUIMGA_FlipAnimation, KxTID_BOOL},
                {"Reverse", KxUIMGA_ReverseAnimation, KxTID_BOOL}, {"Frame", KxUIMGA_Frame, KxTID_INT},
                {"TextureAnimation", KxUIMGA_TextureAnimation, KxTID_INT},
                {"PixelAspect", KxUIMGA_PixelAspect, KxTID_FLOAT}};
    for (const Row& r : rows) {
        char buffer[64] = "";
        EXPECT_EQ(KxSendMsgA3(u, KxRM_NAMEFORTAG, r.tag, 0, buffer), reinterpret_cast<intptr_t>(buffer));
        EXPECT_STREQ(buffer, r.name);
        KxTagDescr descr{};
        descr.name = "x";
        EXPECT_EQ(KxSendMsgA3(u, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(r.name), 0, &descr), 1);
        EXPECT_EQ(descr.tag, r.tag);
        EXPECT_EQ(descr.type, r.type);
        EXPECT_EQ(descr.name, nullptr);
    }
    EXPECT_EQ(KxSendMsgA3(u, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 0);
    KxSendMsgA3(u, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(u, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 1);
}

TEST_F(UserImageTest, FileSequenceKeepsCopies) {
    ASSERT_EQ(KxRegisterFileseqClass(app_), 1);
    std::string name = "shot";
    void* s = keep(KxObjectCreate(KxCLID_FILESEQ, KxFSQA_Name, name.c_str(), KxTAG_END));
    ASSERT_NE(s, nullptr);
    name = "changed";
    const char* got = nullptr;
    int32_t digits = 0;
    KxGetAttrs(s, KxFSQA_Name, &got, KxFSQA_Digits, &digits, KxTAG_END);
    EXPECT_STREQ(got, "shot");
    EXPECT_EQ(digits, 3);
    KxSetAttrs(s, KxFSQA_Pattern, "shot%04d", KxFSQA_Digits, 4, KxFSQA_Name, nullptr, KxTAG_END);
    KxGetAttrs(s, KxFSQA_Pattern, &got, KxFSQA_Digits, &digits, KxTAG_END);
    EXPECT_STREQ(got, "shot%04d");
    EXPECT_EQ(digits, 4);
    KxGetAttrs(s, KxFSQA_Name, &got, KxTAG_END);
    EXPECT_EQ(got, nullptr);
}

} // namespace
} // namespace filertest
