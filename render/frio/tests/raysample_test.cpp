// Ray samples: static and dynamic channels, layout, indices, copies, clearing and assigning.
#include <cstring>
#include <string>

#include "frio_fixture.h"
#include "kxtest.h"

namespace {
int64_t addChannel(void* sample, uint32_t clid, void* tmpl, const char* name) {
    return KxSendMsgA3(sample, KxRAYSMPM_ADDCHANNEL, clid, reinterpret_cast<intptr_t>(tmpl),
                       const_cast<char*>(name));
}

struct RaySample : FrioTest {
    void SetUp() override {
        FrioTest::SetUp();
        ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterFloatChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterNormalChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterReflectionChannelClass(app_), 1);
        colorIndex_ =
            int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(431)));
        reflIndex_ =
            int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(463)));
        floatIndex_ =
            int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(432)));
    }
    static double* values(void* sample, int32_t index) {
        return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
    }
    int32_t colorIndex_ = 0, reflIndex_ = 0, floatIndex_ = 0;
};

TEST_F(RaySample, StaticLayoutAndLookups) {
    EXPECT_NE(colorIndex_, 0);
    EXPECT_EQ(reflIndex_, colorIndex_ + 8);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(431)),
              colorIndex_);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(422)), 0);
    void* s = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 4, KxTAG_END);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(KxSendMsg(s, KxRAYSMPM_BEGIN), 1);
    double* c = values(s, colorIndex_);
    EXPECT_EQ(reinterpret_cast<char*>(values(s, reflIndex_)) - reinterpret_cast<char*>(c), 96);
    EXPECT_EQ(reinterpret_cast<char*>(values(s, floatIndex_)) - reinterpret_cast<char*>(c), 192);
    EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("Reflection")), reflIndex_);
    EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_NAMETOCLID, 0, 0, const_cast<char*>("Float")), 432);
    EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_NAMETOCLID, 0, 0, nullptr), 0);
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_NAMETOSTATICCLID, 0, 0, const_cast<char*>("Color")),
        431);
    double in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_NE(KxSendMsgA3(s, KxRAYSMPM_SETCHANNELVALUE, 463, 0, in), 0);
    EXPECT_EQ(values(s, reflIndex_)[11], 12.0);
    double f[4] = {};
    EXPECT_NE(KxSendMsgA3(s, KxRAYSMPM_GETCHANNELVALUEBYNAME, reinterpret_cast<intptr_t>("Float"), 0, f), 0);
    EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_GETCHANNELVALUE, 422, 0, f), 0);
    KxObjectDelete(s);
}

// Widths 1 to 40 give buffers of 56 to 2240 bytes: whole 256-byte blocks and every mix of the smaller
// chunks after them. Every byte is copied and every byte cleared.
TEST_F(RaySample, InitializeClearsAndAssignCopies) {
    for (int32_t width = 1; width <= 40; width++) {
        void* a = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, width, KxTAG_END);
        ASSERT_NE(a, nullptr);
        void* b = reinterpret_cast<void*>(KxSendMsgA3(a, KxRM_COPY, 0, 0, nullptr));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(KxSendMsg(a, KxRAYSMPM_BEGIN), 1);
        ASSERT_EQ(KxSendMsg(b, KxRAYSMPM_BEGIN), 1);
        const int32_t size = width * 56;
        auto* from = reinterpret_cast<uint8_t*>(values(a, colorIndex_));
        auto* to = reinterpret_cast<uint8_t*>(values(b, colorIndex_));
        for (int32_t i = 0; i < size; i++)
            from[i] = uint8_t(1 + i % 251);
        EXPECT_EQ(KxSendMsgA3(b, KxRAYSMPM_ASSIGN, 0, 0, a), reinterpret_cast<intptr_t>(b));
        EXPECT_EQ(memcmp(from, to, size_t(size)), 0) << width;
        EXPECT_EQ(values(b, floatIndex_)[width - 1], values(a, floatIndex_)[width - 1]);
        KxSendMsg(b, KxRAYSMPM_INITIALIZE);
        int32_t nonZero = 0;
        for (int32_t i = 0; i < size; i++)
            nonZero += to[i] != 0;
        EXPECT_EQ(nonZero, 0) << width;
        KxObjectDelete(b);
        KxObjectDelete(a);
    }
}

TEST_F(RaySample, AssignRefusesForeignLayouts) {
    void* a = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 4, KxTAG_END);
    void* wide = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 8, KxTAG_END);
    void* unbegun = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 4, KxTAG_END);
    void* extra = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 4, KxTAG_END);
    ASSERT_TRUE(a && wide && unbegun && extra);
    addChannel(extra, 422, nullptr, "user");
    for (void* s : {a, wide, extra})
        ASSERT_EQ(KxSendMsg(s, KxRAYSMPM_BEGIN), 1);
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(a, KxRAYSMPM_ASSIGN, 0, 0, wide), 0);
    EXPECT_EQ(KxSendMsgA3(a, KxRAYSMPM_ASSIGN, 0, 0, unbegun), 0);
    EXPECT_EQ(KxSendMsgA3(a, KxRAYSMPM_ASSIGN, 0, 0, extra), 0);
    EXPECT_EQ(KxSendMsgA3(a, KxRAYSMPM_ASSIGN, 0, 0, nullptr), 0);
    void* foreign = KxObjectCreate(KxCLID_COLORCHANNEL, KxTAG_END);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(KxSendMsgA3(a, KxRAYSMPM_ASSIGN, 0, 0, foreign), 0);
    KxObjectDelete(foreign);
    EXPECT_NE(report.text().find("laid out differently"), std::string::npos);
    for (void* s : {a, wide, unbegun, extra})
        KxObjectDelete(s);
}

TEST_F(RaySample, DynamicChannelsAndTemplates) {
    void* none =
        KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_NoStaticChannels, 1, KxRAYSMPA_Width, 2, KxTAG_END);
    ASSERT_NE(none, nullptr);
    int32_t count = 0;
    KxGetAttrs(none, KxRAYSMPA_ChannelCount, &count, KxTAG_END);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(KxSendMsgA3(none, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("Color")), 0);
    EXPECT_EQ(addChannel(none, 422, nullptr, "Color"), reinterpret_cast<intptr_t>(none));
    EXPECT_EQ(KxSendMsgA3(none, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("Color")), colorIndex_);
    EXPECT_EQ(KxSendMsgA3(none, KxRAYSMPM_NAMETOCLID, 0, 0, const_cast<char*>("Color")), 431);
    EXPECT_EQ(addChannel(none, 422, nullptr, "Color"), 1);
    KxGetAttrs(none, KxRAYSMPA_ChannelCount, &count, KxTAG_END);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(KxSendMsg(none, KxRAYSMPM_BEGIN), 1);
    KxObjectDelete(none);

    // A template holding the name in slot 40 places it there.
    void* tmpl = KxObjectCreate(KxCLID_RAYSAMPLE, KxTAG_END);
    void* s = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
    for (int32_t i = 3; i < 40; i++)
        addChannel(tmpl, 432, nullptr, ("t" + std::to_string(i)).c_str());
    addChannel(tmpl, 422, nullptr, "bent");
    for (int32_t i = 3; i < 30; i++)
        addChannel(s, 432, nullptr, ("t" + std::to_string(i)).c_str());
    EXPECT_NE(addChannel(s, 422, tmpl, "bent"), 0);
    KxGetAttrs(s, KxRAYSMPA_ChannelCount, &count, KxTAG_END);
    EXPECT_EQ(count, 41);
    EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("bent")),
              KxSendMsgA3(tmpl, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("bent")));
    ASSERT_EQ(KxSendMsg(s, KxRAYSMPM_BEGIN), 1);
    // Colour, reflection, float, 27 floats and one vector: empty slots take no room.
    int32_t bentIndex = int32_t(KxSendMsgA3(s, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("bent")));
    EXPECT_EQ(reinterpret_cast<char*>(values(s, bentIndex)) - reinterpret_cast<char*>(values(s, colorIndex_)),
              24 + 24 + 8 + 27 * 8);
    KxSendMsg(s, KxRAYSMPM_REMOVEDYNAMICCHANNELS);
    KxGetAttrs(s, KxRAYSMPA_ChannelCount, &count, KxTAG_END);
    EXPECT_EQ(count, 3);
    KxObjectDelete(s);
    KxObjectDelete(tmpl);
}

TEST_F(RaySample, ChannelLimits) {
    ReportCapture report;
    int32_t installed = 3;
    for (uint32_t clid = 950000; installed < 150; clid++, installed++)
        ASSERT_NE(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)), 0);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(960000)), 0);
    EXPECT_NE(report.text().find("Too many channels"), std::string::npos);
}

TEST_F(RaySample, DynamicLimit) {
    void* s = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
    for (int32_t i = 3; i < 150; i++)
        ASSERT_NE(addChannel(s, 432, nullptr, ("d" + std::to_string(i)).c_str()), 0);
    ReportCapture report;
    EXPECT_EQ(addChannel(s, 432, nullptr, "over"), 0);
    EXPECT_NE(report.text().find("Too many channels"), std::string::npos);
    ASSERT_EQ(KxSendMsg(s, KxRAYSMPM_BEGIN), 1);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(s, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(KxSendMsg(copy, KxRAYSMPM_BEGIN), 1);
    EXPECT_EQ(KxSendMsgA3(copy, KxRAYSMPM_ASSIGN, 0, 0, s), reinterpret_cast<intptr_t>(copy));
    KxObjectDelete(copy);
    KxObjectDelete(s);
}

TEST_F(RaySample, EmptySampleBeginsWithoutBuffer) {
    void* s = KxObjectCreate(KxCLID_RAYSAMPLE, KxTAG_END);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(KxSendMsg(s, KxRAYSMPM_BEGIN), 1);
    EXPECT_EQ(values(s, colorIndex_), nullptr);
    EXPECT_EQ(KxSendMsg(s, KxRAYSMPM_INITIALIZE), reinterpret_cast<intptr_t>(s));
    KxObjectDelete(s);
}
} // namespace
