// Outputs under test: an application with the output classes, the channels Color, Alpha and Distance
// installed in the ray sample, a temporary folder and helpers for ray samples and raw images.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "frio_fixture.h"
#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxoutrec.h"
#include "kx/kxrawim.h"
#include "kx/kxtask.h"

class OutputTest : public FrioTest {
  protected:
    void SetUp() override {
        FrioTest::SetUp();
        char pattern[] = "/tmp/kxoutXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterAlphaChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterZChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterRawImageSettingsClass(app_), 1);
        ASSERT_EQ(KxRegisterRawFileSettingsClass(app_), 1);
        ASSERT_EQ(KxRegisterSemaphoreClass(app_), 1);
        for (uint32_t clid : {KxCLID_COLORCHANNEL, KxCLID_ALPHACHANNEL, KxCLID_ZCHANNEL})
            ASSERT_NE(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)),
                      0);
    }
    void TearDown() override {
        for (void* s : samples_)
            KxObjectDelete(s);
        FrioTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A begun ray sample of the given width, deleted at the end of the test.
    void* sample(int32_t width) {
        void* s = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, width, KxTAG_END);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        samples_.push_back(s);
        return s;
    }
    static double* values(void* sample, const char* name) {
        auto index = int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(name)));
        return index ? *reinterpret_cast<double**>(static_cast<char*>(sample) + index) : nullptr;
    }
    // One pixel of a raw image's named channel as doubles.
    static std::vector<double> pixel(void* raw, const char* channel, int32_t x, int32_t y, int32_t count) {
        std::vector<double> v(size_t(count), -1.0);
        KxSendMsgA3(raw, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(channel));
        KxSendMsgA3(raw, KxDTYPEM_GETPIXELFLOAT, x, y, v.data());
        return v;
    }
    static void* outputObjectOf(void* out) {
        void* o = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &o, KxTAG_END);
        return o;
    }
    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void writeFile(const std::string& name, const std::string& data) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << data;
    }

    std::string dir_;
    std::vector<void*> samples_;
};
