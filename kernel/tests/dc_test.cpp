// The draw context base: neutral answers to drawing messages, ignored and passed-on attributes, and the
// owner task through creation, copies and assignment.
#include "kx/kxapp.h"
#include "kx/kxdcids.h"
#include "kx/kxoops.h"
#include "kxtest.h"
#include "kxthreadtest.h"

namespace {
class DrawContext : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterDrawContextClass(app_), 1);
        ASSERT_EQ(KxRegisterDrawContextClass(app_), 1);
        dc_ = KxObjectCreate(KxCLID_DRAWCONTEXT, KxTAG_END);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(dc_);
        KxAppDelete(app_);
    }
    KxApp* app_ = nullptr;
    void* dc_ = nullptr;
};

TEST_F(DrawContext, ClassTableEntry) {
    KxClass* cl = KxClassFind(KxCLID_DRAWCONTEXT);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxdc");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_ROOT);
    EXPECT_STREQ(cl->catalog, "kxcommon");
}

TEST_F(DrawContext, NeutralAnswers) {
    struct Case {
        uint32_t method;
        int64_t answer;
    } cases[] = {{KxDCM_LINE, 0},         {KxDCM_ENABLEBUFFERS, 0}, {KxDCM_DISABLEBLEND, 0},
                 {KxDCM_SETSPECULARCOLORRGBA, 0}, {KxDCM_DISABLETEXTURE, 0}, {KxDCM_RESTOREFROMBACKUP, 0},
                 {KxDCM_SETEMISSIONCOLORRGBA, 0}, {267122, 0},           {KxDCM_RESETLIGHTS, 1},
                 {KxDCM_SETCLIPRECT, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(dc_, c.method, 0, 0, nullptr), c.answer) << c.method;
    double alpha = 0;
    KxGetAttrs(dc_, KxDCA_GlobalAlpha, &alpha, KxTAG_END);
    EXPECT_EQ(alpha, 1.0);
}

TEST_F(DrawContext, IgnoredAndPassedAttributes) {
    KxTagItem width[] = {{KxDCA_Width, 0, 640}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSetAttrsA(dc_, width), 0); // ignored by the base
    KxTagItem font[] = {{KxDCA_Font, 0, 1}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSetAttrsA(dc_, font), reinterpret_cast<intptr_t>(&font[0])); // reached the root, not understood
}

TEST_F(DrawContext, OwnerTask) {
    void* self = KxFindTask(nullptr);
    EXPECT_EQ(KxSendMsgA3(dc_, KxDCM_GETOWNERTHREAD, 0, 0, nullptr), reinterpret_cast<intptr_t>(self));
    void* copy = nullptr;
    void* worker = nullptr;
    {
        kxtest::TaskThread t([&] {
            worker = KxFindTask(nullptr);
            copy = reinterpret_cast<void*>(KxSendMsgA3(dc_, KxRM_COPY, 0, 0, nullptr));
        });
    }
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(worker, self);
    EXPECT_EQ(KxSendMsgA3(copy, KxDCM_GETOWNERTHREAD, 0, 0, nullptr), reinterpret_cast<intptr_t>(worker));
    // Assigning keeps the receiver's own owner.
    KxSendMsgA3(dc_, KxRM_ASSIGN, 0, 0, copy);
    EXPECT_EQ(KxSendMsgA3(dc_, KxDCM_GETOWNERTHREAD, 0, 0, nullptr), reinterpret_cast<intptr_t>(self));
    KxObjectDelete(copy);
}
} // namespace
