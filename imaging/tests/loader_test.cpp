// The image loader: file-type order, folder lists and their texts, the search order, persistence.
#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "filetest.h"

namespace {

constexpr uint32_t probeClass = 900541;
std::vector<std::string> probed;
std::vector<uint32_t> enumerated;

// A file type that records every name it is asked to open and accepts none.
int64_t probeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        auto* name = reinterpret_cast<const char*>(KxTagVal(static_cast<KxTagItem*>(args), KxDTFA_FileName, 0));
        if (!name) return KxInheritA3(cl, obj, method, p1, p2, args);
        probed.push_back(name);
        return 0;
    }
    if (method == 900541000) {
        enumerated.push_back(uint32_t(p1));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LoaderTest : public FileTypeTest {
  protected:
    void SetUp() override {
        FileTypeTest::SetUp();
        probed.clear();
        enumerated.clear();
        KxClassCreate(KxCLID_ROOT, probeClass, probeDispatcher, 0, KxRCA_Name, "probe", KxTAG_END);
    }
    static const char* getText(uint32_t tag) {
        const char* text = nullptr;
        KxGetClassAttrs(KxCLID_IMAGELOADER, tag, &text, KxTAG_END);
        return text;
    }
};

TEST_F(LoaderTest, FileTypesAreTriedByPriority) {
    void* probe = KxObjectCreate(probeClass, KxTAG_END);
    uint32_t order[][2] = {{535, 0}, {2618, uint32_t(-10)}, {59, 0}};
    for (auto& o : order)
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REGISTERFILETYPE, int32_t(o[1]), 0, KxArgWord(o[0])), 1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILM_ENUMFILETYPES, reinterpret_cast<intptr_t>(probe), 900541000, nullptr), 1);
    // kxrawfil (580) registered first at priority 0.
    EXPECT_EQ(enumerated, (std::vector<uint32_t>{580, 535, 59, 2618}));
    int ok = 0;
    for (int i = 0; i < 200; i++)
        ok += int(KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REGISTERFILETYPE, 0, 0, KxArgWord(1000 + i)));
    EXPECT_EQ(ok, 199 - 4) << "the table holds 199 entries";
    KxObjectDelete(probe);
}

TEST_F(LoaderTest, PathTextsSplitAndJoin) {
    KxSetClassAttrs(KxCLID_IMAGELOADER, KxILA_Paths, "C:/one;;D:/two;", KxTAG_END);
    EXPECT_STREQ(getText(KxILA_Paths), "C:/one;D:/two");
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDSEARCHPATH, 0, 0, const_cast<char*>("C:\\one"));
    EXPECT_STREQ(getText(KxILA_Paths), "C:/one;D:/two") << "'\\' and '/' compare equal";
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDSEARCHPATH, 0, 0, const_cast<char*>("c:/one"));
    EXPECT_STREQ(getText(KxILA_Paths), "c:/one;C:/one;D:/two") << "names compare with case";
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REMOVESEARCHPATH, 0, 0, const_cast<char*>("C:/one"));
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REMOVESEARCHPATH, 0, 0, const_cast<char*>("absent"));
    EXPECT_STREQ(getText(KxILA_Paths), "c:/one;D:/two");
    EXPECT_STREQ(getText(KxILA_ProjectPaths), "");
}

TEST_F(LoaderTest, SearchOrderThroughProjectAndSearchFolders) {
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REGISTERFILETYPE, 100, 0, KxArgWord(probeClass));
    KxSetClassAttrs(KxCLID_IMAGELOADER, KxILA_ProjectPaths, "P", KxILA_ProjectSubdirectories, "tex;img", KxILA_Paths, "Q",
                    KxTAG_END);
    EXPECT_EQ(KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, "a/b.x", KxTAG_END), nullptr);
    std::vector<std::string> want = {"a/b.x", "P/a/b.x", "P/tex/a/b.x", "P/img/a/b.x", "Q/a/b.x",
                                     "P/b.x", "P/tex/b.x",   "P/img/b.x",   "Q/b.x"};
    EXPECT_EQ(probed, want);
    probed.clear();
    EXPECT_EQ(KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, "", KxTAG_END), nullptr);
    EXPECT_TRUE(probed.empty());
    EXPECT_EQ(KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, "C:/x/y.z", KxTAG_END), nullptr);
    EXPECT_EQ(probed[0], "C:/x/y.z");
    EXPECT_EQ(probed[1], "P/x/y.z") << "the device part is dropped";
}

TEST_F(LoaderTest, FindsAKxiThroughAProjectSubfolder) {
    std::filesystem::create_directories(path("proj/maps"));
    std::string file = path("proj/maps/pic.kxi");
    void* w = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, file.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 2,
                             KxDTYPEA_Height, 1, KxTAG_END);
    KxSendMsg3(w, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 3, KxTAG_END);
    KxSendMsg(w, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    KxSendMsgA3(w, KxDTYPEM_SETROWRAW, 0, 0, row);
    KxSendMsg(w, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(w);
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDPROJECTPATH, 0, 0, const_cast<char*>(path("proj").c_str()));
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDPROJECTSUBPATH, 0, 0, const_cast<char*>("maps"));
    char actual[256] = {};
    int32_t error = 0;
    void* img = KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, "/elsewhere/pic.kxi", KxILA_ActualFileName, actual,
                               KxRA_Error, &error, KxTAG_END);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(std::string(actual), file);
    EXPECT_TRUE(KxObjectIsOfKind(img, KxCLID_RAWFILE));
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t back[6] = {};
    EXPECT_EQ(KxSendMsgA3(img, KxDTYPEM_GETROWBYTE, 0, 3, back), 1);
    EXPECT_EQ(back[5], 6);
    KxObjectDelete(img);
    memset(actual, 0, sizeof(actual));
    EXPECT_EQ(KxSendClassMsg(KxCLID_IMAGELOADER, KxILCM_BUILDACTUALNAME, KxILA_FileName, "x/pic.kxi", KxILA_ActualFileName,
                             actual, KxTAG_END),
              1);
    EXPECT_EQ(std::string(actual), file);
    // Size and time conditions.
    int64_t size = int64_t(std::filesystem::file_size(file));
    EXPECT_EQ(KxSendClassMsg(KxCLID_IMAGELOADER, KxILCM_BUILDACTUALNAME, KxILA_FileName, "pic.kxi", KxILA_Size, size + 1,
                             KxTAG_END),
              0);
    EXPECT_EQ(KxSendClassMsg(KxCLID_IMAGELOADER, KxILCM_BUILDACTUALNAME, KxILA_FileName, "pic.kxi", KxILA_Size, size,
                             KxTAG_END),
              1);
    EXPECT_EQ(KxSendClassMsg(KxCLID_IMAGELOADER, KxILCM_BUILDACTUALNAME, KxILA_FileName, "pic.kxi", KxILA_TimeStamp,
                             int64_t(4000000000LL), KxTAG_END),
              0);
}

TEST_F(LoaderTest, ListsSurviveARestart) {
    KxSetClassAttrs(KxCLID_IMAGELOADER, KxILA_Paths, "/s1;/s2", KxILA_ProjectPaths, "/p", KxILA_ProjectSubdirectories,
                    "sub", KxTAG_END);
    KxAppSetErrorHandler(app_, nullptr, nullptr);
    KxAppDelete(app_);
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app_, nullptr);
    KxAppSetErrorHandler(app_, keepReport, &reports_);
    ASSERT_EQ(KxRegisterRawFileClass(app_), 1);
    EXPECT_STREQ(getText(KxILA_Paths), "/s1;/s2");
    EXPECT_STREQ(getText(KxILA_ProjectPaths), "/p");
    EXPECT_STREQ(getText(KxILA_ProjectSubdirectories), "sub");
}

TEST_F(LoaderTest, ListsAreSafeAcrossThreads) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; i++) {
            KxSetClassAttrs(KxCLID_IMAGELOADER, KxILA_ProjectPaths, (i & 1) ? "/a;/b;/c" : "/d", KxTAG_END);
            KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDSEARCHPATH, 0, 0, const_cast<char*>("/e"));
            KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REMOVESEARCHPATH, 0, 0, const_cast<char*>("/e"));
        }
        stop = true;
    });
    int reads = 0;
    while (!stop) {
        std::string text = getText(KxILA_ProjectPaths);
        EXPECT_TRUE(text == "/a;/b;/c" || text == "/d" || text.empty()) << text;
        KxSendClassMsg(KxCLID_IMAGELOADER, KxILCM_BUILDACTUALNAME, KxILA_FileName, "none/x.kxi", KxTAG_END);
        reads++;
    }
    writer.join();
    EXPECT_GT(reads, 0);
}
} // namespace
