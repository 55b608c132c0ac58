// Test-process settings: failed huge allocations return null instead of aborting under ASan, and the
// home folder is a temporary one so that logs and user folders never land in the real home.
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {
struct TemporaryHome {
    std::string path;
    TemporaryHome() {
        char pattern[] = "/tmp/kxtest-home-XXXXXX";
        if (!mkdtemp(pattern)) return;
        path = pattern;
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path + "/.cache").c_str(), 1);
    }
    ~TemporaryHome() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
} temporaryHome;
} // namespace
