// Plug-in libraries: the folder scan, loading once, names and folders, failures, release at the end.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxapprecord.h"
#include "kxtest.h"
#include "systest.h"

namespace {
namespace fs = std::filesystem;
const std::string builtPlugins = KX_TEST_PLUGIN_DIR;

class Plugin : public testing::Test {
  protected:
    void SetUp() override {
        setenv("KXTP_LOG", (dir_ / "events.log").c_str(), 1);
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override {
        if (app_) KxAppDelete(app_);
        unsetenv("KXTP_LOG");
    }
    std::vector<std::string> events() const {
        std::vector<std::string> lines;
        std::stringstream in(readFile(dir_ / "events.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::string> libraries() const {
        std::vector<std::string> names;
        for (auto* lib = reinterpret_cast<KxLibrary*>(app_->libraries.head); lib->succ; lib = lib->succ)
            names.push_back(std::string(lib->name) + ":" + std::to_string(lib->openCount));
        return names;
    }
    // A folder with both good plug-ins, a text file and a sub-folder whose name ends in ".so".
    std::string scanFolder() {
        std::string folder = dir_ / "plugins";
        fs::create_directories(folder + "/c.so");
        fs::copy_file(builtPlugins + "/kxtpalpha.so", folder + "/kxtpalpha.so");
        fs::copy_file(builtPlugins + "/KXTPBETA.SO", folder + "/KXTPBETA.SO");
        writeFile(folder + "/notes.txt", "not a library");
        return folder;
    }

    TempDir dir_;
    KxApp* app_ = nullptr;
};
} // namespace

TEST_F(Plugin, ScanLoadsEveryLibraryOnceAndTheEndFreesThemAfterTheClasses) {
    std::string folder = scanFolder();
    EXPECT_EQ(KxRegisterExternalClasses(app_, folder.c_str()), 1);
    std::vector<std::string> seen = events();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"init alpha " + folder + "/kxtpalpha class",
                                              "init beta " + folder + "/KXTPBETA class"}));
    EXPECT_EQ(KxSendClassMsgA3(900001, 900001000, 0, 0, nullptr), 900001);
    EXPECT_EQ(KxSendClassMsgA3(900002, 900002000, 0, 0, nullptr), 900002);
    EXPECT_EQ(KxAppGetCurrentPlugin(), nullptr);

    // Again, and the same library from another folder: loaded once, counted.
    KxRegisterExternalClasses(app_, folder.c_str());
    EXPECT_NE(KxLibraryOpen(app_, (builtPlugins + "/kxtpalpha.so").c_str(), 0, 0), nullptr);
    std::vector<std::string> libs = libraries();
    std::sort(libs.begin(), libs.end());
    EXPECT_EQ(libs, (std::vector<std::string>{"kxtpalpha.so:3", "kxtpbeta.so:2"}));
    EXPECT_EQ(events().size(), 2u);

    KxAppDelete(app_);
    app_ = nullptr;
    seen = events();
    ASSERT_EQ(seen.size(), 4u);
    std::vector<std::string> frees(seen.begin() + 2, seen.end());
    std::sort(frees.begin(), frees.end());
    EXPECT_EQ(frees, (std::vector<std::string>{"free alpha - noclass", "free beta - noclass"}));
}

TEST_F(Plugin, LoadByNameAppendsTheSuffixOnlyWhenMissing) {
    EXPECT_EQ(KxSetPluginDir(app_, builtPlugins.c_str()), int32_t(builtPlugins.size()));
    EXPECT_EQ(KxLoadPluginLibrary(app_, "kxtpalpha"), 1);
    EXPECT_EQ(KxLoadPluginLibrary(app_, "kxtpalpha.so"), 1);
    EXPECT_EQ(KxLoadPluginLibrary(app_, "KXTPALPHA.SO"), 1);
    EXPECT_EQ(KxLoadPluginLibrary(app_, "KXTPBETA.SO"), 1);
    EXPECT_EQ(libraries(), (std::vector<std::string>{"kxtpalpha.so:3", "kxtpbeta.so:1"}));
    ReportCapture log;
    EXPECT_EQ(KxLoadPluginLibrary(app_, "so"), 0);
    EXPECT_NE(log.text().find("Cannot load library " + builtPlugins + "/so.so"), std::string::npos);
}

TEST_F(Plugin, WithoutARememberedFolderTheHomeFoldersPluginsFolderIsUsed) {
    struct {
        const char* home;
        const char* netHome;
        const char* expected;
    } cases[] = {{"/q", "", "/q/plugins/png.so"}, {"/q", "/net", "/net/plugins/png.so"}};
    for (auto& c : cases) {
        KxSetPluginDir(app_, nullptr);
        app_->home = const_cast<char*>(c.home);
        app_->netHome = const_cast<char*>(c.netHome);
        ReportCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(KxLoadPluginLibrary(app_, "png"), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(log.text().find(std::string("Warning:Cannot load library ") + c.expected + ", Error"),
                  std::string::npos);
    }
    // The folder is remembered: a later change of the home folder does not move it.
    app_->home = const_cast<char*>("/other");
    ReportCapture log;
    testing::internal::CaptureStderr();
    KxLoadPluginLibrary(app_, "png");
    testing::internal::GetCapturedStderr();
    EXPECT_NE(log.text().find("/net/plugins/png.so"), std::string::npos);
    app_->home = app_->netHome = nullptr;
}

TEST_F(Plugin, FailedInitialisationLeavesNoRecordButKeepsItsClassesWorking) {
    std::string path = builtPlugins + "/kxtpfail.so";
    EXPECT_EQ(KxLibraryOpen(app_, path.c_str(), 0, 0), nullptr);
    EXPECT_TRUE(libraries().empty());
    // The class registered before the failure still answers: its code is still mapped.
    EXPECT_EQ(KxSendClassMsgA3(900003, 900003000, 0, 0, nullptr), 900003);
    EXPECT_EQ(KxLibraryOpen(app_, path.c_str(), 0, 0), nullptr);
    EXPECT_EQ(events(), (std::vector<std::string>{"init fail " + builtPlugins + "/kxtpfail class",
                                                  "init fail " + builtPlugins + "/kxtpfail class"}))
        << "a later open tries again";
    KxAppDelete(app_);
    app_ = nullptr;
    EXPECT_EQ(events().size(), 2u) << "a library that failed is never freed";
}

TEST_F(Plugin, LibrariesWithoutBothEntryPointsAreRefused) {
    ReportCapture log;
    EXPECT_EQ(KxLibraryOpen(app_, (builtPlugins + "/kxtpnofree.so").c_str(), 0, 0), nullptr);
    EXPECT_NE(log.text().find("Warning: " + builtPlugins +
                              "/kxtpnofree.so is not valid Default plugin library "
                              "(KxLibraryFree)"),
              std::string::npos);
    EXPECT_TRUE(events().empty()) << "its KxLibraryInit is never called";
    EXPECT_TRUE(libraries().empty());
}

TEST_F(Plugin, NamesWithoutTheSuffixAreRefusedWithoutAReport) {
    ReportCapture log;
    EXPECT_EQ(KxLibraryOpen(app_, "/nowhere/x.dll", 0, 0), nullptr);
    EXPECT_EQ(KxLibraryOpen(app_, "/nowhere/libx.so.1", 0, 0), nullptr);
    EXPECT_EQ(KxLibraryOpen(app_, "/nowhere/noext", 0, 0), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST_F(Plugin, OpenedWithoutEntryPointsNothingIsCalled) {
    KxLibrary* lib = KxLibraryOpen(app_, (builtPlugins + "/kxtpalpha.so").c_str(), 1, 0);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->noEntryPoints, 1);
    EXPECT_NE(KxLibraryFindSymbol(lib, "KxLibraryInit"), nullptr);
    EXPECT_EQ(KxLibraryFindSymbol(lib, "NoSuchSymbol"), nullptr);
    KxAppDelete(app_);
    app_ = nullptr;
    EXPECT_TRUE(events().empty());
}

TEST_F(Plugin, CloseFreesWhenTheCountReachesZero) {
    std::string path = builtPlugins + "/kxtpalpha.so";
    KxLibrary* lib = KxLibraryOpen(app_, path.c_str(), 0, 0);
    ASSERT_NE(lib, nullptr);
    KxLibraryOpen(app_, path.c_str(), 0, 0);
    KxLibraryClose(app_, lib, 0);
    EXPECT_EQ(libraries(), std::vector<std::string>{"kxtpalpha.so:1"});
    KxLibraryClose(app_, lib, 0);
    EXPECT_TRUE(libraries().empty());
    EXPECT_EQ(events().back(), "free alpha - class");
    // Its class stays registered, so its code stays mapped until the application ends.
    EXPECT_EQ(KxSendClassMsgA3(900001, 900001000, 0, 0, nullptr), 900001);
}

TEST_F(Plugin, CreationTagLoadsAFolder) {
    KxAppDelete(app_);
    std::string folder = scanFolder();
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_LoadLibraries, folder.c_str(),
                       KxTAG_END);
    ASSERT_NE(app_, nullptr);
    EXPECT_EQ(libraries().size(), 2u);
    KxAppDelete(app_);
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_LoadLibraries,
                       (dir_ / "missing").c_str(), KxTAG_END);
    EXPECT_EQ(app_, nullptr) << "a folder that cannot be read fails the creation";
}
