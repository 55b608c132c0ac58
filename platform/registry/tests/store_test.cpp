// The settings store: keys and values, names without case, the file form, replacement by rename and
// several writers at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kxregistry/kxregistry.h"

namespace {
namespace fs = std::filesystem;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Replaces the file by a copy of itself, as another process writing it would.
void replaceByOtherWriter(const std::string& path, const std::string& text) {
    std::string temp = path + ".other";
    writeText(temp, text);
    fs::rename(temp, path);
}

class RegistryStore : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kxregXXXXXX";
        dir_ = mkdtemp(pattern);
        oldConfig_ = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        setenv("KX_MACHINE_REGISTRY", (dir_ + "/machine").c_str(), 1);
        kxreg::SetMachineFolder(nullptr);
    }
    void TearDown() override {
        kxreg::SetMachineFolder(nullptr);
        unsetenv("KX_MACHINE_REGISTRY");
        if (oldConfig_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string userFile() const { return dir_ + "/config/Quendrel/user.kxreg"; }

    std::string dir_;
    std::string oldConfig_;
};

std::string queryText(kxreg::Key* key, const char* name) {
    char buf[256] = {};
    uint32_t type = 0, size = sizeof buf;
    if (kxreg::Query(key, name, &type, buf, &size) != kxreg::Ok || type != kxreg::TypeString) return "<none>";
    return std::string(buf);
}

uint32_t queryDword(kxreg::Key* key, const char* name) {
    uint32_t v = 0, type = 0, size = 4;
    EXPECT_EQ(kxreg::Query(key, name, &type, &v, &size), kxreg::Ok);
    return v;
}

TEST_F(RegistryStore, StoresFollowTheConfigurationFolders) {
    EXPECT_EQ(kxreg::StoreFile(kxreg::Root::CurrentUser), userFile());
    EXPECT_EQ(kxreg::StoreFile(kxreg::Root::ClassesRoot), dir_ + "/config/Quendrel/classes.kxreg");
    EXPECT_EQ(kxreg::StoreFile(kxreg::Root::LocalMachine), dir_ + "/machine/machine.kxreg");
    kxreg::SetMachineFolder((dir_ + "/elsewhere").c_str());
    EXPECT_EQ(kxreg::StoreFile(kxreg::Root::LocalMachine), dir_ + "/elsewhere/machine.kxreg");
    kxreg::SetMachineFolder(nullptr);
    unsetenv("KX_MACHINE_REGISTRY");
    setenv("XDG_CONFIG_DIRS", "/opt/xdg:/etc/xdg", 1);
    EXPECT_EQ(kxreg::StoreFile(kxreg::Root::LocalMachine), "/opt/xdg/Quendrel/machine.kxreg");
    unsetenv("XDG_CONFIG_DIRS");
}

TEST_F(RegistryStore, MissingKeysOpenOnlyOnceCreatedWithTheKeysAbove) {
    int error = 0;
    EXPECT_EQ(kxreg::Open(kxreg::Root::CurrentUser, "Software\\Quendrel", kxreg::Access::ReadOnly, &error),
              nullptr);
    EXPECT_EQ(error, kxreg::NotFound);
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "Software\\Quendrel\\Q3D\\09.01", &error);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(error, kxreg::Ok);
    kxreg::Close(key);
    for (const char* path : {"Software", "Software\\Quendrel", "\\Software\\\\Quendrel\\Q3D\\",
                             "software\\QUENDREL\\q3d\\09.01"}) {
        kxreg::Key* k = kxreg::Open(kxreg::Root::CurrentUser, path, kxreg::Access::ReadOnly);
        EXPECT_NE(k, nullptr) << path;
        kxreg::Close(k);
    }
    // The machine store is another file.
    EXPECT_EQ(kxreg::Open(kxreg::Root::LocalMachine, "Software", kxreg::Access::ReadOnly), nullptr);
}

TEST_F(RegistryStore, ValueNamesCompareWithoutCase) {
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "Software\\Quendrel");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(kxreg::Set(key, "Home", kxreg::TypeString, "/opt/q", 7), kxreg::Ok);
    EXPECT_EQ(queryText(key, "HOME"), "/opt/q");
    EXPECT_EQ(kxreg::Set(key, "hOmE", kxreg::TypeString, "/srv/q", 7), kxreg::Ok);
    EXPECT_EQ(queryText(key, "home"), "/srv/q");
    EXPECT_EQ(kxreg::ValueNames(key), std::vector<std::string>{"Home"});
    kxreg::Close(key);
}

// The bytes of a literal, inner zeros included, without the literal's own terminator.
template <size_t N> std::string bytes(const char (&s)[N]) {
    return std::string(s, N - 1);
}

struct Sample {
    const char* name;
    uint32_t type;
    std::string bytes;
};

TEST_F(RegistryStore, ValuesOfEveryFormSurviveTheFile) {
    const Sample samples[] = {
        {"text", kxreg::TypeString, bytes("plain text\0")},
        {"odd text", kxreg::TypeString, bytes("\"q\" \\ back\nline\t\x01 \xc3\xa4\0")},
        {"empty text", kxreg::TypeString, bytes("\0")},
        {"unterminated", kxreg::TypeString, "abc"},
        {"inner zero", kxreg::TypeString, bytes("a\0b\0")},
        {"dword", kxreg::TypeDword, bytes("\x2a\x00\x00\x80")},
        {"short dword", kxreg::TypeDword, bytes("\x01\x02")},
        {"qword payload", kxreg::TypeQword, bytes("\x07\x00\x00\x00")},
        {"binary", kxreg::TypeBinary, bytes("\x00\xff\x10")},
        {"nothing", kxreg::TypeBinary, ""},
        {"big type", 4000000000u, "x"},
        {"", kxreg::TypeString, bytes("default value\0")},
    };
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "Software\\odd ] key %\\sub");
    ASSERT_NE(key, nullptr);
    for (const Sample& s : samples)
        ASSERT_EQ(kxreg::Set(key, s.name, s.type, s.bytes.data(), uint32_t(s.bytes.size())), kxreg::Ok)
            << s.name;
    kxreg::Close(key);

    // Read back from the file alone.
    replaceByOtherWriter(userFile(), readText(userFile()));
    key = kxreg::Open(kxreg::Root::CurrentUser, "software\\ODD ] KEY %\\SUB", kxreg::Access::ReadOnly);
    ASSERT_NE(key, nullptr);
    for (const Sample& s : samples) {
        char buf[64];
        uint32_t type = 0, size = sizeof buf;
        ASSERT_EQ(kxreg::Query(key, s.name, &type, buf, &size), kxreg::Ok) << s.name;
        EXPECT_EQ(type, s.type) << s.name;
        EXPECT_EQ(std::string(buf, size), s.bytes) << s.name;
    }
    kxreg::Close(key);
    std::string text = readText(userFile());
    EXPECT_NE(text.find("\"text\"=sz:\"plain text\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"dword\"=dword:8000002a"), std::string::npos) << text;
    EXPECT_NE(text.find("\"qword payload\"=hex(11):07,00,00,00"), std::string::npos) << text;
}

TEST_F(RegistryStore, SmallBufferGetsTheLengthNotTheValue) {
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "K");
    ASSERT_EQ(kxreg::Set(key, "v", kxreg::TypeString, "0123456789", 11), kxreg::Ok);
    char buf[4] = {'x', 'x', 'x', 'x'};
    uint32_t type = 0, size = sizeof buf;
    EXPECT_EQ(kxreg::Query(key, "v", &type, buf, &size), kxreg::MoreData);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(buf[0], 'x');
    size = 0;
    EXPECT_EQ(kxreg::Query(key, "v", &type, nullptr, &size), kxreg::Ok);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(kxreg::Query(key, "missing", &type, buf, &size), kxreg::NotFound);
    kxreg::Close(key);
}

TEST_F(RegistryStore, ReadOnlyKeysRefuseWrites) {
    kxreg::Close(kxreg::Create(kxreg::Root::CurrentUser, "K"));
    kxreg::Key* key = kxreg::Open(kxreg::Root::CurrentUser, "K", kxreg::Access::ReadOnly);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(kxreg::Set(key, "v", kxreg::TypeDword, "\1\0\0\0", 4), kxreg::AccessDenied);
    EXPECT_EQ(kxreg::DeleteValue(key, "v"), kxreg::AccessDenied);
    kxreg::Close(key);
}

TEST_F(RegistryStore, AnotherWritersFileIsSeen) {
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "K");
    uint32_t one = 1;
    ASSERT_EQ(kxreg::Set(key, "n", kxreg::TypeDword, &one, 4), kxreg::Ok);
    replaceByOtherWriter(userFile(), "KXREG 1\n[K]\n\"n\"=dword:00000002\n\"m\"=dword:00000003\n");
    EXPECT_EQ(queryDword(key, "n"), 2u);
    // A change made now keeps the other writer's values.
    uint32_t four = 4;
    ASSERT_EQ(kxreg::Set(key, "n", kxreg::TypeDword, &four, 4), kxreg::Ok);
    EXPECT_EQ(queryDword(key, "m"), 3u);
    kxreg::Close(key);
}

TEST_F(RegistryStore, UnreadableLinesArePassedOverAndTheRestKept) {
    writeText(userFile(), "KXREG 1\n"
                          "\"orphan\"=dword:00000001\n"
                          "[A]\n"
                          "\"good\"=dword:0000000a\n"
                          "\"bad hex\"=hex(3):0g\n"
                          "\"short dword\"=dword:12\n"
                          "\"unclosed=sz:\"x\"\n"
                          "garbage line\n"
                          "\"trailing comma\"=hex(3):01,\n"
                          "[B\n"
                          "\"lost\"=sz:\"no key\"\n"
                          "[A]\n"
                          "\"after\"=sz:\"kept\"\n");
    kxreg::Key* key = kxreg::Open(kxreg::Root::CurrentUser, "A", kxreg::Access::ReadWrite);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(kxreg::ValueNames(key), (std::vector<std::string>{"good", "after"}));
    EXPECT_EQ(queryDword(key, "good"), 10u);
    EXPECT_EQ(queryText(key, "after"), "kept");
    kxreg::Close(key);
}

// A key line with an escaped zero byte would read as the shorter key before it ("a"), so two keys could
// collide: it is refused, reported, and kept with its values when the file is written again.
TEST_F(RegistryStore, KeyWithAnEscapedZeroIsRefusedAndKeptWhenRewritten) {
    const std::string original = "KXREG 1\n"
                                 "\"orphan\"=dword:00000001\n"
                                 "[a]\n"
                                 "\"v\"=sz:\"short\"\n"
                                 "garbage line\n"
                                 "[a%00b]\n"
                                 "\"v\"=sz:\"long\"\n"
                                 "[c]\n"
                                 "\"w\"=dword:00000002\n";
    writeText(userFile(), original);
    kxreg::Key* key = kxreg::Open(kxreg::Root::CurrentUser, "a", kxreg::Access::ReadWrite);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(queryText(key, "v"), "short");
    EXPECT_EQ(kxreg::Problems(kxreg::Root::CurrentUser),
              (std::vector<std::string>{"line 2: value outside a key", "line 5: value refused",
                                        "line 6: key refused"}));
    kxreg::Key* top = kxreg::Open(kxreg::Root::CurrentUser, "", kxreg::Access::ReadOnly);
    EXPECT_EQ(kxreg::SubkeyNames(top), (std::vector<std::string>{"a", "c"}));
    kxreg::Close(top);

    ASSERT_EQ(kxreg::Set(key, "new", kxreg::TypeDword, "\x05\0\0\0", 4), kxreg::Ok);
    kxreg::Close(key);
    std::string rewritten = readText(userFile());
    for (const char* line : {"\"orphan\"=dword:00000001\n", "garbage line\n", "[a%00b]\n\"v\"=sz:\"long\"\n",
                             "\"w\"=dword:00000002\n", "\"new\"=dword:00000005\n"})
        EXPECT_NE(rewritten.find(line), std::string::npos) << line << " in\n" << rewritten;
    EXPECT_LT(rewritten.find("\"orphan\""), rewritten.find("[a]")) << "still outside every key";
    EXPECT_LT(rewritten.find("[c]"), rewritten.find("[a%00b]")) << "the refused section keeps its values";
    key = kxreg::Open(kxreg::Root::CurrentUser, "c", kxreg::Access::ReadOnly);
    EXPECT_EQ(queryDword(key, "w"), 2u);
    kxreg::Close(key);
}

// Zero bytes in names, escaped or raw, in key lines and value lines: each entry is refused and kept.
TEST_F(RegistryStore, NamesWithZeroBytesAreRefusedAndKept) {
    using namespace std::string_literals;
    const struct {
        std::string line;
        const char* problem;
    } cases[] = {{"[k%00x]"s, "line 4: key refused"},
                 {"[k\0x]"s, "line 4: key refused"},
                 {"\"v\\x00w\"=dword:00000003"s, "line 4: value refused"},
                 {"\"v\0w\"=dword:00000003"s, "line 4: value refused"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.problem);
        writeText(userFile(), "KXREG 1\n[k]\n\"v\"=dword:00000001\n" + c.line + "\n\"w\"=dword:00000002\n");
        kxreg::Key* key = kxreg::Open(kxreg::Root::CurrentUser, "k", kxreg::Access::ReadWrite);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(queryDword(key, "v"), 1u);
        EXPECT_EQ(kxreg::Problems(kxreg::Root::CurrentUser), std::vector<std::string>{c.problem});
        ASSERT_EQ(kxreg::Set(key, "new", kxreg::TypeDword, "\x05\0\0\0", 4), kxreg::Ok);
        kxreg::Close(key);
        EXPECT_NE(readText(userFile()).find(c.line + "\n"), std::string::npos);
    }
}

// A kept line is written back byte for byte: with one carriage return less, "[a]\r\r" would read as a key.
TEST_F(RegistryStore, KeptLinesAreWrittenBackAsTheyWere) {
    const std::string kept[] = {"[a]\r\r", "[b%zz]\r", "not a value\r\r"};
    std::string file = "KXREG 1\n[k]\n";
    for (const std::string& line : kept)
        file += line + "\n";
    writeText(userFile(), file);
    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "k");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(kxreg::Set(key, "new", kxreg::TypeDword, "\x05\0\0\0", 4), kxreg::Ok);
    kxreg::Close(key);
    std::string rewritten = readText(userFile());
    for (const std::string& line : kept)
        EXPECT_NE(rewritten.find(line + "\n"), std::string::npos);
    replaceByOtherWriter(userFile(), rewritten);
    EXPECT_EQ(kxreg::Open(kxreg::Root::CurrentUser, "a", kxreg::Access::ReadOnly), nullptr);
    EXPECT_EQ(kxreg::Problems(kxreg::Root::CurrentUser).size(), 2u) << "the two key lines, refused again";
}

TEST_F(RegistryStore, DeletingAKeyTakesEverythingBelowIt) {
    kxreg::Close(kxreg::Create(kxreg::Root::CurrentUser, "A\\B\\C"));
    kxreg::Close(kxreg::Create(kxreg::Root::CurrentUser, "A\\Bx"));
    kxreg::Key* a = kxreg::Open(kxreg::Root::CurrentUser, "A", kxreg::Access::ReadOnly);
    EXPECT_EQ(kxreg::SubkeyNames(a), (std::vector<std::string>{"B", "Bx"}));
    EXPECT_EQ(kxreg::DeleteKey(kxreg::Root::CurrentUser, "a\\b"), kxreg::Ok);
    EXPECT_EQ(kxreg::SubkeyNames(a), std::vector<std::string>{"Bx"});
    EXPECT_EQ(kxreg::Open(kxreg::Root::CurrentUser, "A\\B\\C", kxreg::Access::ReadOnly), nullptr);
    EXPECT_EQ(kxreg::DeleteKey(kxreg::Root::CurrentUser, "A\\B"), kxreg::NotFound);
    kxreg::Close(a);

    kxreg::Key* bx = kxreg::Open(kxreg::Root::CurrentUser, "A\\Bx", kxreg::Access::ReadWrite);
    EXPECT_EQ(kxreg::DeleteKey(kxreg::Root::CurrentUser, "A"), kxreg::Ok);
    EXPECT_EQ(kxreg::Set(bx, "v", kxreg::TypeDword, "\1\0\0\0", 4), kxreg::KeyDeleted);
    kxreg::Close(bx);
}

// A file-size limit makes writing the new file fail part way, as a full disk would.
TEST_F(RegistryStore, AFailedWriteKeepsThePreviousFile) {
    kxreg::Key* key = kxreg::Create(kxreg::Root::LocalMachine, "K");
    uint32_t one = 1, two = 2;
    ASSERT_EQ(kxreg::Set(key, "n", kxreg::TypeDword, &one, 4), kxreg::Ok);
    std::string file = dir_ + "/machine/machine.kxreg";
    std::string before = readText(file);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 16;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int result = kxreg::Set(key, "n", kxreg::TypeDword, &two, 4);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, kxreg::WriteFailed);
    EXPECT_EQ(queryDword(key, "n"), 1u);
    EXPECT_EQ(readText(file), before);
    int leftovers = 0;
    for (auto& e : fs::directory_iterator(dir_ + "/machine"))
        leftovers += e.path().filename().string().find(".new") == std::string::npos ? 0 : 1;
    EXPECT_EQ(leftovers, 0);
    kxreg::Close(key);
}

TEST_F(RegistryStore, AnUnreadableFileIsNeverOverwritten) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the super-user";
    writeText(userFile(), "KXREG 1\n[K]\n\"n\"=dword:00000001\n");
    fs::permissions(userFile(), fs::perms::none);
    EXPECT_EQ(kxreg::Open(kxreg::Root::CurrentUser, "K", kxreg::Access::ReadWrite), nullptr);
    int error = 0;
    EXPECT_EQ(kxreg::Create(kxreg::Root::CurrentUser, "K2", &error), nullptr);
    EXPECT_EQ(error, kxreg::WriteFailed);
    fs::permissions(userFile(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readText(userFile()), "KXREG 1\n[K]\n\"n\"=dword:00000001\n");
}

TEST_F(RegistryStore, ConcurrentWritersLoseNothing) {
    constexpr int threads = 8, perThread = 40;
    kxreg::Close(kxreg::Create(kxreg::Root::CurrentUser, "Shared"));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++) {
        workers.emplace_back([t] {
            std::string own = "Own\\" + std::to_string(t);
            kxreg::Key* mine = kxreg::Create(kxreg::Root::CurrentUser, own.c_str());
            kxreg::Key* shared = kxreg::Open(kxreg::Root::CurrentUser, "shared", kxreg::Access::ReadWrite);
            for (int i = 0; i < perThread; i++) {
                uint32_t v = uint32_t(t * 1000 + i);
                std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
                kxreg::Set(shared, name.c_str(), kxreg::TypeDword, &v, 4);
                kxreg::Set(mine, name.c_str(), kxreg::TypeDword, &v, 4);
            }
            kxreg::Close(mine);
            kxreg::Close(shared);
        });
    }
    for (auto& w : workers)
        w.join();
    replaceByOtherWriter(userFile(), readText(userFile()));
    kxreg::Key* shared = kxreg::Open(kxreg::Root::CurrentUser, "Shared", kxreg::Access::ReadOnly);
    ASSERT_EQ(kxreg::ValueNames(shared).size(), size_t(threads * perThread));
    for (int t = 0; t < threads; t++) {
        std::string own = "Own\\" + std::to_string(t);
        kxreg::Key* mine = kxreg::Open(kxreg::Root::CurrentUser, own.c_str(), kxreg::Access::ReadOnly);
        ASSERT_NE(mine, nullptr);
        for (int i = 0; i < perThread; i++) {
            std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(queryDword(shared, name.c_str()), uint32_t(t * 1000 + i));
            EXPECT_EQ(queryDword(mine, name.c_str()), uint32_t(t * 1000 + i));
        }
        kxreg::Close(mine);
    }
    kxreg::Close(shared);
    // No new files are left behind.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir_ + "/config/Quendrel"))
        files += e.path().filename().string().find(".new") == std::string::npos ? 0 : 1;
    EXPECT_EQ(files, 0);
}
} // namespace
