// Fixture of the file data type tests: every class registered, a fresh folder per test, empty loader lists.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dtypetest.h"
#include "kx/kxdtfile.h"
#include "kx/kxfile.h"
#include "kx/kxrawfil.h"
#include "kx/kxrawim.h"

class FileTypeTest : public DtypeTest {
  protected:
    void SetUp() override {
        DtypeTest::SetUp();
        ASSERT_EQ(KxRegisterRawImageClass(app_), 1);
        ASSERT_EQ(KxRegisterRawFileClass(app_), 1);
        clearLoaderLists();
        static int serial = 0;
        dir_ = testing::TempDir() + "kxdtype-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        clearLoaderLists();
        std::filesystem::remove_all(dir_);
        DtypeTest::TearDown();
    }
    static void clearLoaderLists() {
        for (uint32_t m : {KxILCM_REMOVEALLSEARCHPATHS, KxILCM_REMOVEALLPROJECTPATHS, KxILCM_REMOVEALLPROJECTSUBPATHS})
            KxSendClassMsgA3(KxCLID_IMAGELOADER, m, 0, 0, nullptr);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static std::vector<uint8_t> readAll(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void writeAll(const std::string& p, const std::vector<uint8_t>& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string dir_;
};
