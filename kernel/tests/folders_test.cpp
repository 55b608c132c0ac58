// Application folders and file names.
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxapprecord.h"
#include "kxtest.h"
#include "systest.h"

namespace {
KxApp withHomes(const char* home, const char* netHome = nullptr) {
    KxApp app{};
    app.home = const_cast<char*>(home);
    app.netHome = const_cast<char*>(netHome);
    return app;
}

struct NameCase {
    const char* home;
    const char* folder;
    const char* name;
    const char* expected;
};
} // namespace

TEST(Folders, ConfigFileNameJoinsHomeFolderAndName) {
    const NameCase cases[] = {
        {nullptr, "plugins", "a.so", "./plugins/a.so"},
        {nullptr, "C:\\tmp", "a.so", "C:/tmp/a.so"},
        {"/q", "plugins", "a.so", "/q/plugins/a.so"},
        {"/q/", "", "a.so", "/q/a.so"},
        {"/q", "/abs/dir/", "x", "/abs/dir/x"},
        {"/q", "sub\\dir", "f", "/q/sub/dir/f"},
        {"/q", nullptr, nullptr, "/q/"},
        {"", "locale", nullptr, "./locale/"},
    };
    for (const NameCase& c : cases) {
        KxApp app = withHomes(c.home);
        char buffer[256];
        EXPECT_STREQ(KxAppConfigFileName(&app, buffer, c.folder, c.name), c.expected)
            << (c.home ? c.home : "null") << " " << (c.folder ? c.folder : "null");
    }
}

TEST(Folders, ExternalFileNamePrefersTheNetworkHome) {
    char buffer[256];
    KxApp both = withHomes("/q", "/net/q/");
    EXPECT_STREQ(KxAppConfigExternalFileName(&both, buffer, "plugins", "a.so"), "/net/q/plugins/a.so");
    KxApp homeOnly = withHomes("/q", "");
    EXPECT_STREQ(KxAppConfigExternalFileName(&homeOnly, buffer, "x\\y", "f"), "/q/x\\y/f")
        << "backslashes stay";
    KxApp none = withHomes(nullptr);
    EXPECT_STREQ(KxAppConfigExternalFileName(&none, buffer, nullptr, "f"), "./f");
}

TEST(Folders, ResultsAreCutToTheBuffer) {
    std::string folder(400, 'd');
    KxApp app = withHomes("/q");
    char buffer[256 + 8];
    memset(buffer, '#', sizeof buffer);
    KxAppConfigFileName(&app, buffer, folder.c_str(), "name");
    EXPECT_EQ(strlen(buffer), 255u);
    EXPECT_EQ(buffer[256], '#');
}

TEST(Folders, MakeRelativeToHomeOrToAListedFolder) {
    KxApp app = withHomes("/q/Quendrel");
    struct {
        const char* path;
        const char* folders;
        const char* expected;
    } cases[] = {
        {"/q/Quendrel/plugins/x.so", nullptr, "plugins/x.so"},
        {"\\q\\Quendrel\\plugins\\x.so", nullptr, "plugins/x.so"},
        {"/q/quendrel/plugins/x.so", nullptr, "/q/quendrel/plugins/x.so"}, // names are case-sensitive
        {"D:/data/a.kxd", "E:/lib;;D:/data", "a.kxd"},
        {"D:\\data\\sub\\a.kxd", "D:\\data", "sub/a.kxd"},
        {"/elsewhere\\b.kxd", "E:/lib;D:/data", "/elsewhere/b.kxd"},
    };
    for (auto& c : cases) {
        char path[256];
        KxStrCpy(path, c.path, sizeof path);
        EXPECT_STREQ(KxAppMakeRelativeFileName(&app, path, c.folders), c.expected) << c.path;
    }
}

TEST(Folders, MakeRelativeLeavesThePathWhenTheCurrentFolderIsHome) {
    TempDir home;
    InDir in(home.path());
    KxApp app = withHomes(home.path().c_str());
    char path[256];
    std::string given = home.path() + "\\sub\\x";
    KxStrCpy(path, given.c_str(), sizeof path);
    EXPECT_EQ(std::string(KxAppMakeRelativeFileName(&app, path, nullptr)), given);
}

TEST(Folders, ReplaceExtensionSwapsTheDefaultExtension) {
    KxApp app{};
    KxAppSetDefaultExtension(&app, ".kxd");
    const std::pair<const char*, const char*> cases[] = {
        {"scene.kxd", "scene.obj"}, {"scene.obj", "scene.obj"},     {"x.obj.kxd", "x.obj"},
        {"scene", "scene.obj"},     {"scene.KXD", "scene.KXD.obj"},
    };
    for (auto& [given, expected] : cases) {
        char name[256];
        KxStrCpy(name, given, sizeof name);
        KxAppReplaceExtension(&app, name, ".obj");
        EXPECT_STREQ(name, expected) << given;
    }
    char name[256];
    std::string longName(253, 'n');
    KxStrCpy(name, longName.c_str(), sizeof name);
    KxAppReplaceExtension(&app, name, ".obj");
    EXPECT_EQ(strlen(name), 254u);
    KxAppSetDefaultExtension(&app, nullptr);
}

TEST(Folders, DefaultExtensionIsAnOwnCopy) {
    KxApp app{};
    EXPECT_STREQ(KxAppDefaultExtension(&app), ".kxd");
    char ext[] = ".abc";
    KxAppSetDefaultExtension(&app, ext);
    ext[1] = 'z';
    EXPECT_STREQ(KxAppDefaultExtension(&app), ".abc");
    KxAppSetDefaultExtension(&app, nullptr);
    EXPECT_STREQ(KxAppDefaultExtension(&app), ".kxd");
}

TEST(Folders, SetHomeKeepsTheFoldersForEmptyValues) {
    KxApp app = withHomes("/old", "/oldnet");
    char empty[] = "";
    KxAppSetHome(&app, empty, nullptr);
    EXPECT_STREQ(app.home, "/old");
    EXPECT_STREQ(app.netHome, "/oldnet");
    char home[] = "/new", net[] = "/newnet";
    KxAppSetHome(&app, home, net);
    EXPECT_EQ(app.home, home);
    EXPECT_EQ(app.netHome, net);
}

TEST(Folders, PathCopiesTurnSeparatorsWithinTheSize) {
    char out[8];
    EXPECT_EQ(KxPathCopyToSlashes(out, "a\\b\\cdefgh", sizeof out), 1);
    EXPECT_STREQ(out, "a/b/cde");
    EXPECT_EQ(KxPathCopyToBackslashes(out, "a/b", sizeof out), 1);
    EXPECT_STREQ(out, "a\\b");
}

TEST(Folders, ErrorCodeIsTheNameBeforeItsFirstDotAndTheLine) {
    char out[300];
    EXPECT_EQ(KxFileLineToErrorCode(out, "alpha.beta", 12), 8);
    EXPECT_STREQ(out, "alpha:12");
    std::string longName(400, 'n');
    KxFileLineToErrorCode(out, longName.c_str(), 1);
    EXPECT_EQ(strlen(out), 255u + 2);
}

TEST(Folders, UserFileNamesLieInTheProductFolder) {
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app, nullptr);
    std::string product = std::string(getenv("XDG_DATA_HOME")) + "/.Quendrel3D_64_V9/Quendrel-9.1";
    const NameCase cases[] = {
        {nullptr, nullptr, nullptr, ""},           {nullptr, "logs", nullptr, "/logs"},
        {nullptr, "logs", "a.log", "/logs/a.log"}, {nullptr, nullptr, "a.ini", "/a.ini"},
        {nullptr, "", "a.ini", "/a.ini"},
    };
    for (const NameCase& c : cases) {
        char buffer[256];
        EXPECT_EQ(std::string(KxAppConfigUserFileName(app, buffer, c.folder, c.name)), product + c.expected);
    }
    KxAppDelete(app);
}

TEST(Folders, CompleteFileNameTriesHomeThenNetworkHome) {
    TempDir home, net;
    writeFile(net / "only-net.txt", "n");
    writeFile(home / "both.txt", "h");
    writeFile(net / "both.txt", "n");
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app, nullptr);
    std::string homeText = home.path(), netText = net.path();
    KxAppSetHome(app, homeText.data(), netText.data());
    char result[256];
    EXPECT_EQ(std::string(KxAppCompleteFileName(app, result, "only-net.txt")), net / "only-net.txt");
    EXPECT_EQ(std::string(KxAppCompleteFileName(app, result, "both.txt")), home / "both.txt");
    {
        ReportCapture log; // the file class reports what it cannot open
        EXPECT_STREQ(KxAppCompleteFileName(app, result, "nowhere.txt"), "nowhere.txt");
    }
    app->home = app->netHome = nullptr;
    KxAppDelete(app);
}
