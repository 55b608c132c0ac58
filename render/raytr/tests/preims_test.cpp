// Pre-images: private copies of the render settings, channels bound on a raw file output,
// the render through a frame render object, and static images kept while their file exists.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxsurfclassids.h"
#include "kxtest.h"

namespace {

constexpr uint32_t preimsTestFrame = 900754; // frame render object stand-in
constexpr uint32_t preimsTestFileType = 900580; // an image file type that opens any existing file

struct PreimsTestSeen {
    std::vector<uint32_t> messages;
    void* output = nullptr;
    std::string outputPath;
    int32_t outputWidth = 0;
    double time = 0;
    int32_t xResol = 0;
    bool sawRayTracer = false;
    bool sawForeign = false;
    int64_t renderAnswer = 1;
    int64_t registerAnswer = 1;
    std::vector<std::string> removed;
};
PreimsTestSeen preimsSeen;

// Records what the pre-image asks for; its render writes the output's file as an engine's would.
int64_t preimsTestFrameDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFRM_REGISTEROUTPUT: {
        preimsSeen.messages.push_back(method);
        preimsSeen.output = args;
        const char* path = nullptr;
        KxGetAttrs(args, KxOUTPA_Path, &path, KxOUTPA_Width, &preimsSeen.outputWidth, KxTAG_END);
        preimsSeen.outputPath = path ? path : "";
        return preimsSeen.registerAnswer;
    }
    case KxFRM_UNREGISTEROUTPUT:
        preimsSeen.messages.push_back(method);
        EXPECT_EQ(args, preimsSeen.output);
        return 1;
    case KxFRM_REMOVETEMPFILE:
        preimsSeen.removed.push_back(static_cast<const char*>(args));
        return 1;
    case KxRM_SET: {
        preimsSeen.messages.push_back(method);
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxFRA_Time) preimsSeen.time = *reinterpret_cast<const double*>(item->value);
            if (item->tag == KxFRA_XResol) preimsSeen.xResol = int32_t(item->value);
            if (item->tag == KxFRA_RayTracer) preimsSeen.sawRayTracer = true;
            if (item->tag == 900001) preimsSeen.sawForeign = true;
        }
        return 0;
    }
    case KxFRM_RENDER: {
        preimsSeen.messages.push_back(method);
        if (FILE* f = std::fopen(preimsSeen.outputPath.c_str(), "wb")) {
            std::fputs("KXI", f);
            std::fclose(f);
        }
        return preimsSeen.renderAnswer;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t preimsTestFileTypeDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        auto* name = reinterpret_cast<const char*>(KxTagVal(static_cast<KxTagItem*>(args), KxDTFA_FileName, 0));
        if (!name || access(name, R_OK) != 0) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, nullptr);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

bool preimsFileExists(const std::string& name) {
    return access(name.c_str(), F_OK) == 0;
}

class PreimsTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterPreImageSpecClass(app_), 1);
        ASSERT_EQ(KxRegisterRawFileSettingsClass(app_), 1);
        ASSERT_EQ(KxRegisterImageLoaderClass(app_), 1);
        ASSERT_EQ(KxRegisterNormalChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterFadeChannelClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, preimsTestFrame, preimsTestFrameDispatch, 0, KxRCA_Name, "frame",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, preimsTestFileType, preimsTestFileTypeDispatch, 0, KxRCA_Name,
                                "anyfile", KxTAG_END),
                  nullptr);
        KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REGISTERFILETYPE, 100, 0, KxArgWord(preimsTestFileType));
        preimsSeen = PreimsTestSeen{};
        char dir[] = "/tmp/kxpreimsXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        file_ = dir_ + "/pre.kxi";
        frame_ = KxObjectCreate(preimsTestFrame, KxTAG_END);
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        if (spec_) KxObjectDelete(spec_);
        if (frame_) KxObjectDelete(frame_);
        std::remove(file_.c_str());
        rmdir(dir_.c_str());
        KxAppDelete(app_);
    }
    void make(bool isStatic) {
        double time = 2.5;
        spec_ = KxObjectCreate(KxCLID_PREIMAGESPEC, KxPISA_OutputName, file_.c_str(), KxPISA_Static, isStatic ? 1 : 0,
                               KxFRA_XResol, 32, KxFRA_YResol, 16, KxFRA_Time, &time, KxFRA_RayTracer, 1234, 900001, 7,
                               KxTAG_END);
        ASSERT_NE(spec_, nullptr);
        time = -1; // the pre-image keeps its own copy
    }

    KxApp* app_ = nullptr;
    void* frame_ = nullptr;
    void* spec_ = nullptr;
    std::string dir_, file_;
};

TEST_F(PreimsTest, RegistersOnTheRoot) {
    KxClass* cl = KxClassFind(KxCLID_PREIMAGESPEC);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(static_cast<const char*>(cl->hdr.name), "kxpreims");
    EXPECT_EQ(cl->super, KxClassFind(KxCLID_ROOT));
    EXPECT_EQ(KxRegisterPreImageSpecClass(app_), 1);
}

// The image is rendered into its raw file before the frame with the recorded settings, and removed after.
TEST_F(PreimsTest, RendersIntoItsRawFileBeforeTheFrame) {
    make(false);
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_ADDCHANNEL, KxCLID_NORMALCHANNEL, 1, const_cast<char*>("Normal")), intptr_t(spec_));
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_ADDCHANNEL, KxCLID_NORMALCHANNEL, 1, const_cast<char*>("Normal")), intptr_t(spec_));
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_ADDCHANNEL, KxCLID_FADECHANNEL, 1, const_cast<char*>("Fade")), intptr_t(spec_));
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_PREPARE, 0, 0, frame_), 1);
    EXPECT_FALSE(preimsFileExists(file_));
    ASSERT_EQ(KxSendMsgA3(spec_, KxPISM_RENDER, 0, 0, frame_), 1);
    EXPECT_TRUE(preimsFileExists(file_));
    EXPECT_EQ(preimsSeen.outputPath, file_);
    EXPECT_EQ(preimsSeen.outputWidth, 32);
    EXPECT_EQ(preimsSeen.time, 2.5);
    EXPECT_EQ(preimsSeen.xResol, 32);
    EXPECT_FALSE(preimsSeen.sawRayTracer);
    EXPECT_FALSE(preimsSeen.sawForeign);
    EXPECT_EQ(preimsSeen.messages, (std::vector<uint32_t>{KxFRM_REGISTEROUTPUT, KxRM_SET, KxFRM_RENDER,
                                                          KxFRM_UNREGISTEROUTPUT}));
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_ENDRENDER, 0, 0, frame_), intptr_t(spec_));
    EXPECT_FALSE(preimsFileExists(file_));
    EXPECT_EQ(preimsSeen.removed, (std::vector<std::string>{file_, file_}));
}

// A static image whose file exists is not rendered again and stays on disk.
TEST_F(PreimsTest, StaticImageWhoseFileExistsRendersNothing) {
    make(true);
    ASSERT_EQ(KxSendMsgA3(spec_, KxPISM_RENDER, 0, 0, frame_), 1); // missing: rendered
    ASSERT_TRUE(preimsFileExists(file_));
    preimsSeen.messages.clear();
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_PREPARE, 0, 0, frame_), 1);
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_RENDER, 0, 0, frame_), 1);
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_ENDRENDER, 0, 0, frame_), intptr_t(spec_));
    EXPECT_TRUE(preimsSeen.messages.empty());
    EXPECT_TRUE(preimsFileExists(file_));
    EXPECT_TRUE(preimsSeen.removed.empty());
}

// Failures answer 0 and still hand the output back.
TEST_F(PreimsTest, RefusalsAnswerZero) {
    struct Case {
        int64_t registerAnswer, renderAnswer;
        int64_t expected;
    } cases[] = {{1, 1, 1}, {1, 2, 0}, {1, 0, 0}, {0, 1, 0}};
    make(false);
    for (const Case& c : cases) {
        preimsSeen.messages.clear();
        preimsSeen.registerAnswer = c.registerAnswer;
        preimsSeen.renderAnswer = c.renderAnswer;
        EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_RENDER, 0, 0, frame_), c.expected);
        ASSERT_FALSE(preimsSeen.messages.empty());
        EXPECT_EQ(preimsSeen.messages.back(), KxFRM_UNREGISTEROUTPUT);
    }
    KxSetAttrs(spec_, KxPISA_OutputName, nullptr, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(spec_, KxPISM_RENDER, 0, 0, frame_), 0);
}

// The same render setting twice keeps one item with the newer copy; GET answers the own attributes.
TEST_F(PreimsTest, SettingsAreRecordedOnce) {
    make(false);
    double later = 4.0;
    KxSetAttrs(spec_, KxFRA_Time, &later, KxFRA_XResol, 64, KxTAG_END);
    later = 0;
    ASSERT_EQ(KxSendMsgA3(spec_, KxPISM_RENDER, 0, 0, frame_), 1);
    EXPECT_EQ(preimsSeen.time, 4.0);
    EXPECT_EQ(preimsSeen.xResol, 64);
    EXPECT_EQ(preimsSeen.outputWidth, 64);
    char* name = nullptr;
    int32_t isStatic = -1;
    KxGetAttrs(spec_, KxPISA_OutputName, &name, KxPISA_Static, &isStatic, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), file_);
    EXPECT_EQ(isStatic, 0);
}

} // namespace
