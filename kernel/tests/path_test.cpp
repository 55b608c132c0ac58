// Path names: parts, joins, comparisons, extensions, the current folder, host addresses, digit stepping.
#include <arpa/inet.h>
#include <cstring>
#include <string>

#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "systest.h"

TEST(Path, FileNameOfPath) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"C:name", "name"}, {"ab", "ab"}, {"a/b\\c", "c"}, {"dir/", ""}, {"C:", "C:"}, {"", ""}};
    for (auto& c : cases)
        EXPECT_STREQ(KxFileNameOfPath(c.path), c.name) << c.path;
}

TEST(Path, DirectoryOfPath) {
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {{"/file", ""},   {"dir/sub/file", "dir/sub"},
                 {"C:/x", "C:/"}, {"C:x", "C:/"},
                 {"plain", ""},   {"a\\b", "a"},
                 {"", ""}};
    for (auto& c : cases) {
        char buf[64];
        memset(buf, 'x', sizeof buf);
        EXPECT_STREQ(KxDirectoryOfPath(c.path, buf), c.dir) << c.path;
    }
}

TEST(Path, MakeFileName) {
    const struct {
        const char* folder;
        const char* name;
        const char* result;
    } cases[] = {{"C:", "x", "C:x"},  {"a/", "x", "a/x"},  {"a\\", "x", "a\\x"},
                 {"a", "x", "a/x"},   {nullptr, "x", "x"}, {"", "x", "x"},
                 {"a", nullptr, "a"}, {"a", "", "a"},      {nullptr, nullptr, ""}};
    for (auto& c : cases) {
        char buf[64];
        KxMakeFileName(buf, c.folder, c.name);
        EXPECT_STREQ(buf, c.result) << (c.folder ? c.folder : "(null)") << " + "
                                    << (c.name ? c.name : "(null)");
    }
}

TEST(Path, AbsolutePaths) {
    const struct {
        const char* path;
        int32_t absolute;
    } cases[] = {{"/a", 1},  {"\\a", 1}, {"C:/a", 1}, {"C:\\a", 1},
                 {"C:a", 0}, {"a/b", 0}, {"", 0},     {nullptr, 0}};
    for (auto& c : cases) {
        EXPECT_EQ(KxIsAbsolutePath(c.path), c.absolute) << (c.path ? c.path : "(null)");
        EXPECT_EQ(KxIsAbsolutePathName(c.path), c.absolute) << (c.path ? c.path : "(null)");
    }
}

TEST(Path, SkipDevicePart) {
    const struct {
        const char* path;
        const char* rest;
    } cases[] = {{"C:\\a\\b", "a\\b"}, {"\\a", "a"},    {"C:/a", "a"},
                 {"C:a", "a"},         {"/a/b", "a/b"}, {"a", "a"}};
    for (auto& c : cases)
        EXPECT_STREQ(KxSkipDevicePartOfPath(c.path), c.rest) << c.path;
}

// File names are case-sensitive on this system, so names compare exactly.
TEST(Path, CompareFileNames) {
    EXPECT_EQ(KxCmpFileNames("C:\\A.KXD", "C:\\A.KXD"), 1);
    EXPECT_EQ(KxCmpFileNames("C:\\A.KXD", "c:\\a.kxd"), 0);
    EXPECT_EQ(KxCmpFileNames("a/b", "a\\b"), 0);
    std::string a = std::string(256, 'q') + "1", b = std::string(256, 'q') + "2";
    EXPECT_EQ(KxCmpFileNames(a.c_str(), b.c_str()), 1) << "only 256 characters count";
}

TEST(Path, MatchExtension) {
    const struct {
        const char* pattern;
        const char* name;
        int32_t match;
    } cases[] = {{".kx?", "Scene.KXD", 1}, {".kxd", "archive.tar", 0}, {".kxd", "noext", 0},
                 {nullptr, "any", 1},      {".kxd", "a.kxd.bak", 0},   {".kxd", "a.kxdd", 0},
                 {".tar", "a.b.tar", 1}};
    for (auto& c : cases)
        EXPECT_EQ(KxFileMatchExtension(c.pattern, c.name), c.match)
            << (c.pattern ? c.pattern : "(null)") << " " << c.name;
}

TEST(Path, CurrentDirectory) {
    TempDir dir;
    InDir in(dir.path());
    char buf[256];
    ASSERT_EQ(KxAppGetCurrentDir(nullptr, buf), buf);
    EXPECT_EQ(std::filesystem::canonical(buf), std::filesystem::canonical(dir.path()));
}

TEST(Path, DottedHostAddressIsConvertedDirectly) {
    EXPECT_EQ(KxGetHostIp("192.168.1.20"), inet_addr("192.168.1.20"));
    EXPECT_EQ(KxGetHostIp("127.0.0.1"), htonl(0x7f000001));
    EXPECT_EQ(KxGetHostIp(""), 0u);
    EXPECT_EQ(KxGetHostIp(nullptr), 0u);
}

TEST(Path, ScrollNumber) {
    const struct {
        int32_t value, length, position, direction, result;
    } cases[] = {{123, 3, 1, 1, 223}, {123, 3, 3, -1, 122}, {-5, 2, 1, 1, 5}, {123, 3, 2, 0, 123},
                 {123, 3, 2, 5, 133}, {-50, 3, 2, 1, -40},  {9, 1, 1, 1, 10}, {0, 1, 1, -1, -1}};
    for (auto& c : cases)
        EXPECT_EQ(KxScrollNumber(c.value, c.length, c.position, c.direction), c.result)
            << c.value << " " << c.length << " " << c.position << " " << c.direction;
}
