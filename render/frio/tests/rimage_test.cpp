// Image cache: shared entries, refresh on change, cleanup passes, hooks, pixel reads, saving and conversion.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frio_fixture.h"
#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kxtest.h"

namespace {
constexpr uint32_t hookClid = 4991; // a stand-in refresh hook
constexpr uint32_t hookMethod = 4991000;

struct HookState {
    int32_t calls = 0;
    int64_t answer = 0;
    std::string lastName;
    std::string makeFile; // written by the hook when not empty
    std::vector<uint8_t> makeBytes;
};
HookState* hookState = nullptr;

int64_t hookDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != hookMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    ++hookState->calls;
    hookState->lastName = p1 ? reinterpret_cast<const char*>(p1) : "";
    if (!hookState->makeFile.empty()) {
        FILE* f = fopen(hookState->makeFile.c_str(), "wb");
        if (f) {
            fwrite(hookState->makeBytes.data(), 1, hookState->makeBytes.size(), f);
            fclose(f);
        }
    }
    return hookState->answer;
}

class RImageTest : public FrioTest {
  protected:
    void SetUp() override {
        FrioTest::SetUp();
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterRImageClass(app_), 1);
        ASSERT_EQ(KxRegisterBmpClass(app_), 1);
        char tmpl[] = "/tmp/kxrimageXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        hookState = &hooks_;
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, hookClid, hookDispatcher, 0, KxRCA_Name, "rimghook", KxTAG_END),
                  nullptr);
        hookObj_ = KxObjectCreate(hookClid, KxTAG_END);
        ASSERT_NE(hookObj_, nullptr);
    }
    void TearDown() override {
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_REMOVEREFRESHHOOK, reinterpret_cast<intptr_t>(hookObj_), 0,
                         reinterpret_cast<KxMsgArgs>(uintptr_t(hookMethod)));
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_CLEANUPCACHE, 0, 0,
                         reinterpret_cast<KxMsgArgs>(intptr_t(1)));
        KxObjectDelete(hookObj_);
        hookState = nullptr;
        FrioTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) { return dir_ + "/" + name; }
    // A 24-bit BMP whose pixel (x, y) is (x * 40 + seed, y * 50 + seed, seed).
    void writeBmp(const std::string& file, int32_t w, int32_t h, uint8_t seed) {
        void* bmp = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, file.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width,
                                   w, KxDTYPEA_Height, h, KxTAG_END);
        ASSERT_NE(bmp, nullptr);
        ASSERT_NE(KxSendMsgA3(bmp, KxDTYPEM_BEGIN, 0, 0, nullptr), 0);
        std::vector<uint8_t> row(size_t(w) * 3);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                row[3 * x] = uint8_t(x * 40 + seed);
                row[3 * x + 1] = uint8_t(y * 50 + seed);
                row[3 * x + 2] = seed;
            }
            ASSERT_NE(KxSendMsgA3(bmp, KxDTYPEM_SETROWBYTE, y, 3, row.data()), 0);
        }
        KxSendMsgA3(bmp, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(bmp);
    }
    void setTime(const std::string& file, time_t t) {
        utimbuf times{t, t};
        ASSERT_EQ(utime(file.c_str(), &times), 0);
    }
    void* open(const std::string& file, int32_t frame = 0) {
        return KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, file.c_str(), KxRIMGA_Frame, frame, KxTAG_END);
    }
    std::vector<uint8_t> pixelOf(void* obj, int32_t x, int32_t y) {
        void* ram = nullptr;
        int32_t w = 0;
        KxGetAttrs(obj, KxRIMGA_RamImage, &ram, KxRIMGA_Width, &w, KxTAG_END);
        std::vector<uint8_t> row(size_t(w) * 3);
        KxSendMsgA3(ram, KxDTYPEM_BEGIN, 0, 0, nullptr);
        KxSendMsgA3(ram, KxDTYPEM_GETROWBYTE, y, 3, row.data());
        KxSendMsgA3(ram, KxDTYPEM_END, 0, 0, nullptr);
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
    int64_t isModified(const std::string& file, int32_t frame = 0) {
        return KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_ISMODIFIED, reinterpret_cast<intptr_t>(file.c_str()),
                                0, reinterpret_cast<KxMsgArgs>(intptr_t(frame)));
    }
    void cleanup(bool force) {
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_CLEANUPCACHE, 0, 0,
                                   reinterpret_cast<KxMsgArgs>(intptr_t(force ? 1 : 0))),
                  1);
    }
    void installHook() {
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_INSTALLREFRESHHOOK, reinterpret_cast<intptr_t>(hookObj_), 0,
                         reinterpret_cast<KxMsgArgs>(uintptr_t(hookMethod)));
    }
    std::vector<uint8_t> bytesOf(const std::string& file) {
        std::vector<uint8_t> out;
        FILE* f = fopen(file.c_str(), "rb");
        if (!f) return out;
        int c;
        while ((c = fgetc(f)) != EOF)
            out.push_back(uint8_t(c));
        fclose(f);
        return out;
    }
    std::string dir_;
    HookState hooks_;
    void* hookObj_ = nullptr;
};

TEST_F(RImageTest, OpenersOfOneStillImageShareOneReading) {
    std::string file = path("tex.bmp");
    writeBmp(file, 4, 3, 10);
    setTime(file, 1000000);
    void* a = open(file);
    ASSERT_NE(a, nullptr);
    int32_t w = 0, h = 0, frames = 0;
    uint32_t trueClass = 0;
    KxGetAttrs(a, KxRIMGA_Width, &w, KxRIMGA_Height, &h, KxRIMGA_TotalFrames, &frames, KxRIMGA_TrueClass,
               &trueClass, KxTAG_END);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(trueClass, KxCLID_BMP);
    EXPECT_EQ(pixelOf(a, 2, 1), (std::vector<uint8_t>{90, 60, 10}));
    // Same size and time but other pixels: a reuse of the entry does not see them.
    writeBmp(file, 4, 3, 20);
    setTime(file, 1000000);
    for (int32_t frame : {0, 5}) {
        void* b = open(file, frame);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pixelOf(b, 2, 1), (std::vector<uint8_t>{90, 60, 10})) << frame;
        KxObjectDelete(b);
    }
    // A new modification time makes the next opening read the file again; the first user keeps its image.
    setTime(file, 1000100);
    EXPECT_EQ(KxSendMsgA3(a, KxRIMGM_ISUPTODATE, 0, 0, nullptr), 0);
    void* c = open(file);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pixelOf(c, 2, 1), (std::vector<uint8_t>{100, 70, 20}));
    EXPECT_EQ(pixelOf(a, 2, 1), (std::vector<uint8_t>{90, 60, 10}));
    EXPECT_EQ(KxSendMsgA3(c, KxRIMGM_ISUPTODATE, 0, 0, nullptr), 1);
    KxObjectDelete(c);
    KxObjectDelete(a);
}

TEST_F(RImageTest, IdleEntriesSurviveThreeCleanupPasses) {
    std::string file = path("idle.bmp");
    writeBmp(file, 2, 2, 1);
    struct Case {
        int unforced;
        bool force, inUse, cached;
    };
    const Case cases[] = {
        {0, false, false, true}, {3, false, false, true}, {4, false, false, false},
        {0, true, false, false}, {5, true, true, true},
    };
    for (const Case& c : cases) {
        void* obj = open(file);
        ASSERT_NE(obj, nullptr);
        KxSetAttrs(obj, KxRIMGA_ImageChanged, 0, KxTAG_END); // the value is not looked at
        if (!c.inUse) KxObjectDelete(obj);
        for (int i = 0; i < c.unforced; ++i)
            cleanup(false);
        if (c.force) cleanup(true);
        EXPECT_EQ(isModified(file), c.cached ? 1 : 0) << c.unforced << " " << c.force;
        if (c.inUse) KxObjectDelete(obj);
        cleanup(true);
        EXPECT_EQ(isModified(file), 0);
    }
}

TEST_F(RImageTest, CleanupCounterIsAClassSetting) {
    int32_t counter = -1;
    KxGetClassAttrs(KxCLID_RIMAGE, KxRIMGA_CleanupCounter, &counter, KxTAG_END);
    EXPECT_EQ(counter, 3);
    KxSetClassAttrs(KxCLID_RIMAGE, KxRIMGA_CleanupCounter, 0, KxTAG_END);
    std::string file = path("once.bmp");
    writeBmp(file, 2, 2, 1);
    void* obj = open(file);
    ASSERT_NE(obj, nullptr);
    KxSetAttrs(obj, KxRIMGA_ImageChanged, 1, KxTAG_END);
    KxObjectDelete(obj);
    EXPECT_EQ(isModified(file), 1);
    cleanup(false); // a counter of 0: the first pass frees the idle entry
    EXPECT_EQ(isModified(file), 0);
    KxSetClassAttrs(KxCLID_RIMAGE, KxRIMGA_CleanupCounter, 3, KxTAG_END);
}

TEST_F(RImageTest, MissingFileFailsWithOrWithoutReport) {
    for (int32_t silent : {0, 1}) {
        ReportCapture report;
        void* obj = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, path("none.bmp").c_str(),
                                   KxRIMGA_OpenSilently, silent, KxTAG_END);
        EXPECT_EQ(obj, nullptr);
        bool reported = report.text().find("Cannot open image") != std::string::npos;
        EXPECT_EQ(reported, silent == 0);
    }
}

TEST_F(RImageTest, RefreshHooksAreAskedOncePerOpening) {
    std::string file = path("late.bmp");
    // Eleven installations keep ten; each is asked once while none helps.
    for (int i = 0; i < 11; ++i)
        installHook();
    void* obj =
        KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, file.c_str(), KxRIMGA_OpenSilently, 1, KxTAG_END);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(hooks_.calls, 10);
    EXPECT_EQ(hooks_.lastName, file);
    // Removing the hook removes every installation of it.
    KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_REMOVEREFRESHHOOK, reinterpret_cast<intptr_t>(hookObj_), 0,
                     reinterpret_cast<KxMsgArgs>(uintptr_t(hookMethod)));
    hooks_.calls = 0;
    EXPECT_EQ(
        KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, file.c_str(), KxRIMGA_OpenSilently, 1, KxTAG_END),
        nullptr);
    EXPECT_EQ(hooks_.calls, 0);
    // A hook that brings the file makes the opening start again and succeed.
    writeBmp(path("source.bmp"), 2, 2, 7);
    hooks_.makeBytes = bytesOf(path("source.bmp"));
    hooks_.makeFile = file;
    hooks_.answer = 1;
    installHook();
    obj = open(file);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(hooks_.calls, 1);
    EXPECT_EQ(pixelOf(obj, 1, 1), (std::vector<uint8_t>{47, 57, 7}));
    KxObjectDelete(obj);
}

TEST_F(RImageTest, ExpectedStatusThatDiffersRepeatsTheOpeningOnce) {
    std::string file = path("expect.bmp");
    writeBmp(file, 2, 2, 3);
    KxFileStatus expected{1, 0, 0}; // a size the file does not have
    installHook();
    hooks_.answer = 1;
    void* obj = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, file.c_str(), KxRIMGA_FileStatus, &expected,
                               KxRIMGA_OpenSilently, 1, KxTAG_END);
    EXPECT_EQ(hooks_.calls, 1);
    if (obj) KxObjectDelete(obj);
}

TEST_F(RImageTest, SaveImageWritesSafelyAndKeepsABackup) {
    struct Case {
        std::string folder, name, backup;
    };
    const Case cases[] = {
        {"plain", "image.bmp", "image.bak"},
        {"dir.old", "image", "image.bak"}, // the extension comes from the file name only
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(path(c.folder));
        std::string file = path(c.folder + "/" + c.name);
        writeBmp(file, 3, 2, 5);
        setTime(file, 2000000);
        std::vector<uint8_t> before = bytesOf(file);
        void* obj = open(file);
        ASSERT_NE(obj, nullptr);
        // Never marked changed: nothing is written.
        EXPECT_EQ(KxSendMsgA3(obj, KxRIMGM_SAVEIMAGE, 0, 0, nullptr), 1);
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 2000000);
        EXPECT_FALSE(std::filesystem::exists(path(c.folder + "/" + c.backup)));
        // Marked: the file is rewritten, the old one kept as the backup, the mark cleared.
        void* ram = nullptr;
        KxGetAttrs(obj, KxRIMGA_RamImage, &ram, KxTAG_END);
        uint8_t white[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
        KxSendMsgA3(ram, KxDTYPEM_BEGIN, 0, 0, nullptr);
        KxSendMsgA3(ram, KxDTYPEM_SETROWBYTE, 0, 3, white);
        KxSendMsgA3(ram, KxDTYPEM_END, 0, 0, nullptr);
        KxSetAttrs(obj, KxRIMGA_ImageChanged, 1, KxTAG_END);
        EXPECT_EQ(isModified(file), 1);
        EXPECT_EQ(KxSendMsgA3(obj, KxRIMGM_SAVEIMAGE, 0, 0, nullptr), 1);
        EXPECT_EQ(isModified(file), 0);
        EXPECT_EQ(bytesOf(path(c.folder + "/" + c.backup)), before) << c.folder;
        EXPECT_EQ(KxSendMsgA3(obj, KxRIMGM_ISUPTODATE, 0, 0, nullptr), 1);
        KxObjectDelete(obj);
        cleanup(true);
        void* again = open(file);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(pixelOf(again, 1, 0), (std::vector<uint8_t>{255, 255, 255}));
        EXPECT_EQ(pixelOf(again, 1, 1), (std::vector<uint8_t>{45, 55, 5}));
        KxObjectDelete(again);
        for (const auto& entry : std::filesystem::directory_iterator(path(c.folder)))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(RImageTest, FailedSaveKeepsTheOriginalAndTheMark) {
    std::string file = path("keep.bmp");
    writeBmp(file, 64, 64, 9);
    std::vector<uint8_t> before = bytesOf(file);
    void* obj = open(file);
    ASSERT_NE(obj, nullptr);
    KxSetAttrs(obj, KxRIMGA_ImageChanged, 1, KxTAG_END);
    // Files may grow to 1000 bytes only: the write of the 12 kB image fails.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int64_t saved;
    {
        ReportCapture report;
        saved = KxSendMsgA3(obj, KxRIMGM_SAVEIMAGE, 0, 0, nullptr);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(isModified(file), 1);
    EXPECT_FALSE(std::filesystem::exists(path("keep.bak")));
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    // Once writing works again, the save succeeds.
    EXPECT_EQ(KxSendMsgA3(obj, KxRIMGM_SAVEIMAGE, 0, 0, nullptr), 1);
    EXPECT_EQ(bytesOf(path("keep.bak")), before);
    KxObjectDelete(obj);
}

TEST_F(RImageTest, ConvertCopiesAndNeverUsesAnEmptyBox) {
    std::string source = path("src.bmp");
    writeBmp(source, 4, 4, 2);
    struct Case {
        int32_t w, h;
    };
    const Case cases[] = {{4, 4}, {4, 8}, {8, 8}};
    for (const Case& c : cases) {
        std::string dest = path("dst" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".bmp");
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_CONVERTFILEIMAGE,
                                   reinterpret_cast<intptr_t>(source.c_str()),
                                   reinterpret_cast<intptr_t>(dest.c_str()), nullptr),
                  1);
        KxTagItem tags[] = {{KxRIMGA_Width, 0, c.w},
                            {KxRIMGA_Height, 0, c.h},
                            {KxRIMGA_OutputClid, 0, KxCLID_BMP},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_CONVERTFILEIMAGE,
                                   reinterpret_cast<intptr_t>(source.c_str()),
                                   reinterpret_cast<intptr_t>(dest.c_str()), tags),
                  1);
        void* out = open(dest);
        ASSERT_NE(out, nullptr) << dest;
        int32_t w = 0, h = 0;
        KxGetAttrs(out, KxRIMGA_Width, &w, KxRIMGA_Height, &h, KxTAG_END);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Boxes of one pixel: the source pixel at the box position comes through unchanged.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(pixelOf(out, x, y),
                          (std::vector<uint8_t>{uint8_t(x * 40 + 2), uint8_t(y * 50 + 2), 2}))
                    << c.w << "x" << c.h << " at " << x << "," << y;
        KxObjectDelete(out);
    }
}

TEST_F(RImageTest, ActualNameFindsReadableFilesOnly) {
    std::string file = path("found.bmp");
    writeBmp(file, 2, 2, 1);
    char buffer[256] = {};
    KxTagItem tags[] = {{KxRIMGA_FileName, 0, reinterpret_cast<intptr_t>(file.c_str())}, {KxTAG_END, 0, 0}};
    EXPECT_NE(
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_GETACTUALNAME, reinterpret_cast<intptr_t>(buffer), 0, tags),
        0);
    EXPECT_EQ(std::string(buffer), file);
    std::string missing = path("missing.bmp");
    tags[0].value = reinterpret_cast<intptr_t>(missing.c_str());
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_GETACTUALNAME, reinterpret_cast<intptr_t>(buffer), 0, tags),
        0);
}

TEST_F(RImageTest, CreateOnlyAttributesAreRefusedWhenSet) {
    std::string file = path("attrs.bmp");
    writeBmp(file, 2, 2, 1);
    void* obj = open(file);
    ASSERT_NE(obj, nullptr);
    struct Case {
        uint32_t tag;
        const char* message;
    };
    const Case cases[] = {{KxRIMGA_FileName, "KxRIMGA_FileName attribute is create-only"},
                          {KxRIMGA_Frame, "KxRIMGA_Frame attribute is create-only"}};
    for (const Case& c : cases) {
        ReportCapture report;
        KxSetAttrs(obj, c.tag, 3, KxTAG_END);
        EXPECT_NE(report.text().find(c.message), std::string::npos);
    }
    char* name = nullptr;
    KxGetAttrs(obj, KxRIMGA_FileName, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), file);
    KxObjectDelete(obj);
}

TEST_F(RImageTest, ReadPixelClampsToTheImage) {
    std::string file = path("pix.bmp");
    writeBmp(file, 4, 3, 0);
    void* obj = open(file);
    ASSERT_NE(obj, nullptr);
    // The binding object reads into the static "Color" channel of every ray sample.
    ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
    ASSERT_NE(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                               reinterpret_cast<KxMsgArgs>(uintptr_t(KxCLID_COLORCHANNEL))),
              0);
    void* sample = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr), 0);
    struct Case {
        double u, v;
        int32_t x, y;
    };
    const Case cases[] = {{1, 1, 3, 2}, {-0.2, 1.7, 0, 2}, {0.5, 0.5, 2, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        double uv[2] = {c.u, c.v};
        EXPECT_EQ(KxSendMsgA3(obj, KxRIMGM_READPIXEL, reinterpret_cast<intptr_t>(uv), 0, sample),
                  reinterpret_cast<intptr_t>(obj));
        double color[3] = {-1, -1, -1};
        ASSERT_NE(KxSendMsgA3(sample, KxRAYSMPM_GETCHANNELVALUEBYNAME, reinterpret_cast<intptr_t>("Color"), 0,
                              color),
                  0);
        EXPECT_NEAR(color[0], (c.x * 40) / 255.0, 1e-9) << c.u << "," << c.v;
        EXPECT_NEAR(color[1], (c.y * 50) / 255.0, 1e-9) << c.u << "," << c.v;
    }
    void* binding = nullptr;
    KxGetAttrs(obj, KxRIMGA_BindingObject, &binding, KxTAG_END);
    EXPECT_NE(binding, nullptr);
    KxSendMsgA3(sample, KxRAYSMPM_END, 0, 0, nullptr);
    KxObjectDelete(sample);
    KxObjectDelete(obj);
}

TEST_F(RImageTest, HandedInImageIsAlwaysUpToDate) {
    void* raw = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, 2, KxDTYPEA_Height, 2, KxTAG_END);
    ASSERT_NE(raw, nullptr);
    void* obj =
        KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, "memory image", KxRIMGA_RamImage, raw, KxTAG_END);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(KxSendMsgA3(obj, KxRIMGM_ISUPTODATE, 0, 0, nullptr), 1);
    void* again = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, "memory image", KxTAG_END);
    ASSERT_NE(again, nullptr); // found by its requested name, never compared with the disk
    void* ram = nullptr;
    KxGetAttrs(again, KxRIMGA_RamImage, &ram, KxTAG_END);
    EXPECT_NE(ram, nullptr);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(again, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    KxObjectDelete(copy);
    KxObjectDelete(again);
    KxObjectDelete(obj);
}
} // namespace
