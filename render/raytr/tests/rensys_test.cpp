// The rendering-system base: neutral answers to every rendering-system message and default attributes.
#include <cstring>

#include "frengtest.h"

namespace {

class RenSysTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        // A subclass that handles nothing itself.
        ASSERT_NE(KxClassCreate(KxCLID_RENSYS, 900540, nullptr, 0, KxRCA_Name, "plainsys", KxTAG_END), nullptr);
        sys_ = KxObjectCreate(900540, KxTAG_END);
        ASSERT_NE(sys_, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(sys_);
        FrengTest::TearDown();
    }
    void* sys_ = nullptr;
};

TEST_F(RenSysTest, EveryRenderingSystemMessageAnswersOne) {
    for (uint32_t m = KxREM_RENDER; m <= KxREM_SHAREDATA; m++)
        EXPECT_EQ(KxSendMsgA3(sys_, m, 0, 0, nullptr), 1) << m;
    EXPECT_TRUE(reports_.empty());
}

TEST_F(RenSysTest, GetAnswersTheDefaults) {
    int32_t xExt = -1, yExt = -1, active = -1, changed = -1;
    int64_t xRel = -1, yRel = -1;
    double hs = 0, vs = 0;
    void* input = this;
    KxList* outputs = reinterpret_cast<KxList*>(this);
    const char* error = nullptr;
    KxGetAttrs(sys_, KxREA_XExtend, &xExt, KxREA_YExtend, &yExt, KxREA_XExtendRel, &xRel, KxREA_YExtendRel, &yRel,
               KxREA_IsActive, &active, KxREA_IsChanged, &changed, KxREA_HorizontalScaling, &hs,
               KxREA_VerticalScaling, &vs, KxREA_RenderInput, &input, KxREA_OutputList, &outputs, KxREA_ErrorMsg,
               &error, KxTAG_END);
    EXPECT_EQ(xExt, 0);
    EXPECT_EQ(yExt, 0);
    EXPECT_EQ(xRel, 0);
    EXPECT_EQ(yRel, 0);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(hs, 1.0);
    EXPECT_EQ(vs, 1.0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(outputs, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "Unspecified Error");
}

TEST_F(RenSysTest, SettingsOfTheRangeAreIgnoredWithoutReport) {
    KxSetAttrs(sys_, KxREA_ThreadCount, 4, KxREA_Recursions, 3, KxREA_Index, 1, KxTAG_END);
    EXPECT_TRUE(reports_.empty());
}
} // namespace
