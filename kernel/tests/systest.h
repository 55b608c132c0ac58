// Helpers of the system-service tests: a temporary folder, a temporary HOME, file contents and a
// fresh process for checks of process-wide once-only state.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

struct KxApp;

// Makes the record the current application; present once the application module is built.
extern "C" int32_t P3OopsInit(KxApp* app) __attribute__((weak));

class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/kxsysXXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// HOME points into a temporary folder while the object lives.
class TempHome {
  public:
    TempHome() {
        const char* old = getenv("HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("HOME", dir_.path().c_str(), 1);
    }
    ~TempHome() {
        if (hadOld_) {
            setenv("HOME", old_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

  private:
    TempDir dir_;
    std::string old_;
    bool hadOld_ = false;
};

// The current folder is the given one while the object lives.
class InDir {
  public:
    explicit InDir(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDir() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

inline bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Runs check in a newly started copy of the test binary, so state kept once per process starts fresh.
// The check prints what went wrong to standard error and returns false.
#define KX_EXPECT_IN_FRESH_PROCESS(...)                                                                      \
    do {                                                                                                     \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                      \
        EXPECT_EXIT(_exit((__VA_ARGS__) ? 0 : 1), testing::ExitedWithCode(0), "");                           \
    } while (0)
