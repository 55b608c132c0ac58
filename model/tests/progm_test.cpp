// The progress model: nested levels folded into one fraction and text, limits of steps and messages.
#include "filer_fixture.h"

namespace filertest {

class ProgressTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterProgressModelClass(app_), 1);
        model_ = KxObjectCreate(KxCLID_PROGRESSMODEL, KxTAG_END);
        ASSERT_NE(model_, nullptr);
    }
    void TearDown() override {
        if (model_) KxObjectDelete(model_);
        FilerTest::TearDown();
    }
    double progress() {
        double p = -1;
        KxGetAttrs(model_, KxPROGINDA_Progress, &p, KxTAG_END);
        return p;
    }
    void* model_ = nullptr;
};

TEST_F(ProgressTest, NestedLevelsFold) {
    EXPECT_EQ(KxSendMsgA3(model_, KxPROGINDM_BEGIN, 0, 0, KxArgWord(4)), 1);
    double step = 0.25;
    KxSetAttrs(model_, KxPROGINDA_Step, &step, KxTAG_END);
    KxSendMsgA3(model_, KxPROGINDM_BEGIN, 0, 0, KxArgWord(100));
    KxSendMsgA3(model_, KxPROGINDM_PROGRESSTO, 0, 0, KxArgWord(50));
    EXPECT_DOUBLE_EQ(progress(), 0.125);
    KxSendMsgA3(model_, KxPROGINDM_END, 0, 0, nullptr);
    double level = 0;
    KxGetAttrs(model_, KxPROGINDA_LevelProgress, &level, KxTAG_END);
    EXPECT_DOUBLE_EQ(level, 0.25);
    KxSendMsgA3(model_, KxPROGINDM_END, 0, 0, nullptr);
    int32_t depth = -1, busy = -1;
    KxGetAttrs(model_, KxPROGMODA_Depth, &depth, KxPROGMODA_InProgress, &busy, KxTAG_END);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(busy, 0);
    EXPECT_DOUBLE_EQ(progress(), 0.0);
}

TEST_F(ProgressTest, ComposedTextAndLimits) {
    KxSendMsgA3(model_, KxPROGINDM_BEGIN, 0, 0, KxArgWord(0));
    KxSetAttrs(model_, KxPROGINDA_Text, "Saving", KxTAG_END);
    double step = 0.25;
    KxSetAttrs(model_, KxPROGINDA_Step, &step, KxTAG_END);
    KxSendMsgA3(model_, KxPROGINDM_BEGIN, 0, 0, KxArgWord(2));
    KxSetAttrs(model_, KxPROGINDA_Text, "Images", KxTAG_END);
    KxSendMsgA3(model_, KxPROGINDM_STEP, 0, 0, nullptr);
    KxSendMsgA3(model_, KxPROGINDM_STEP, 0, 0, nullptr);
    KxSendMsgA3(model_, KxPROGINDM_STEP, 0, 0, nullptr); // beyond Total: stays at Total
    char text[1100] = {0}, shortText[300] = {0};
    KxGetAttrs(model_, KxPROGINDA_Text, text, KxPROGMODA_InfoStringShort, shortText, KxTAG_END);
    EXPECT_STREQ(text, "Saving..Images 25.00%");
    EXPECT_STREQ(shortText, "Saving..Images");
    struct Case {
        double set;
        double stored;
    };
    for (Case c : {Case{0, 1e-10}, Case{5, 1}, Case{0.5, 0.5}}) {
        KxSetAttrs(model_, KxPROGINDA_Step, &c.set, KxTAG_END);
        double got = 0;
        KxGetAttrs(model_, KxPROGINDA_Step, &got, KxTAG_END);
        EXPECT_DOUBLE_EQ(got, c.stored) << c.set;
    }
}

TEST_F(ProgressTest, LowerPriorityMessageIsIgnored) {
    KxSendMsgA3(model_, KxPROGINDM_BEGIN, 0, 0, KxArgWord(10));
    KxSendMsgA3(model_, KxPROGINDM_MESSAGE, 5, 0, const_cast<char*>("first"));
    KxSendMsgA3(model_, KxPROGINDM_MESSAGE, 1, 0, const_cast<char*>("second"));
    char text[300] = {0};
    KxGetAttrs(model_, KxPROGMODA_InfoStringShort, text, KxTAG_END);
    EXPECT_STREQ(text, "first");
    KxSetAttrs(model_, KxPROGMODA_Cancelled, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(model_, KxPROGINDM_ISCANCELLED, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(model_, KxPROGINDM_STEP, 0, 0, nullptr), 1); // the cancelled result
}

// The filer reports through the model: a save of a section ends with its "objects written" message.
TEST_F(ProgressTest, FilerReportsToTheModel) {
    ASSERT_NE(makeFiler(), nullptr);
    KxSetAttrs(filer_, KxFIRA_ProgressIndicator, model_, KxTAG_END);
    section("OBLI", 1, true);
    std::string file = path("p.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    int32_t done = 0;
    ASSERT_EQ(load(file, -1, &done), 1);
    int32_t depth = -1;
    KxGetAttrs(model_, KxPROGMODA_Depth, &depth, KxTAG_END);
    EXPECT_EQ(depth, 0); // every BEGIN the load sent was ended
}

} // namespace filertest
