// The recording renderer that converter tests use: stacks, refusals, transforms and compounds.
#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kxtest.h"
#include "recrender.h"

namespace {

constexpr uint32_t recTstConverter = 900701;

// A converter that sends a transform, a level with a surface and a nested compound of itself once.
int64_t recTstDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_CREATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    void* r = reinterpret_cast<void*>(p1);
    int64_t nested = KxTagVal(static_cast<KxTagItem*>(args), 1000, 0);
    KxMATRIX m;
    KxSendMsgA3(r, KxFRM_GETTRANSFORM, 0, 0, &m);
    KxMATRIX inv;
    KxMxInvert(&inv, &m);
    if (!KxSendMsgA3(r, KxFRM_BEGINTRANSFORM, 0, 0, &inv)) return 0;
    KxVECTOR c{1, 2, 3};
    int64_t ok = 0;
    if (KxSendMsg2(r, KxFRM_BEGINLEVEL, 402, KxTAG_END)) {
        if (KxSendMsg2(r, KxFRM_BEGINSURFACE, 407, 407500, &c, KxTAG_END)) {
            ok = KxSendMsg(r, KxFRM_ENDSURFACE) != 0;
            if (ok && !nested)
                ok = KxSendMsg2(r, KxFRM_CREATECOMPOUND, recTstConverter, 1000, 1, KxTAG_END) != 0;
        }
        KxSendMsg(r, KxFRM_ENDLEVEL);
    }
    KxSendMsg(r, KxFRM_ENDTRANSFORM);
    return ok;
}

class RecRenderTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_NE(KxClassCreate(0, recTstConverter, recTstDispatch, 0, KxRCA_Name, "rectst", KxTAG_END),
                  nullptr);
    }
    void TearDown() override { KxAppDelete(app_); }
    KxApp* app_ = nullptr;
};

} // namespace

TEST_F(RecRenderTest, RecordsNestedCompoundsAndCopiesTaggedVectors) {
    RecRender rec;
    ASSERT_NE(rec.obj(), nullptr);
    rec.kind(407500, RecTagKind::Vector);
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 5, 0, 0);
    rec.outerTransform(shift);
    EXPECT_EQ(KxSendMsg2(rec.obj(), KxFRM_CREATECOMPOUND, recTstConverter, KxTAG_END), 1);
    EXPECT_EQ(rec.stream(), "CC900701 GT BT BL402 BS407 ES CC900701 GT BT BL402 BS407 ES EL ET EL ET");
    EXPECT_TRUE(rec.balanced());
    auto surfaces = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0]->vec(407500).y, 2);
    EXPECT_EQ(surfaces[0]->depth, 1);
    EXPECT_EQ(surfaces[1]->depth, 2);
    EXPECT_EQ(rec.created(), 4);
}

TEST_F(RecRenderTest, RefusedMessageIsNotPushedAndLeavesStacksAsTheConverterLeavesThem) {
    struct Case {
        int refuse;
        const char* stream;
        int64_t result;
    } cases[] = {
        {3, "CC900701 GT BT! ", 0},
        {4, "CC900701 GT BT BL402! ET", 0},
        {5, "CC900701 GT BT BL402 BS407! EL ET", 0},
        {1, "CC900701!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refuse);
        RecRender rec;
        rec.refuseAt(c.refuse);
        EXPECT_EQ(KxSendMsg2(rec.obj(), KxFRM_CREATECOMPOUND, recTstConverter, 1000, 1, KxTAG_END), c.result);
        std::string want = c.stream;
        while (!want.empty() && want.back() == ' ')
            want.pop_back();
        EXPECT_EQ(rec.stream(), want);
        EXPECT_TRUE(rec.balanced());
    }
}

TEST_F(RecRenderTest, EndsWithoutBeginsCountAsErrorsAndGetTransformWithoutOneAnswersIdentity) {
    RecRender rec;
    EXPECT_EQ(KxSendMsg(rec.obj(), KxFRM_ENDLEVEL), 0);
    EXPECT_EQ(KxSendMsg(rec.obj(), KxFRM_ENDTRANSFORM), 0);
    EXPECT_EQ(rec.errors(), 2);
    EXPECT_FALSE(rec.balanced());
    KxMATRIX m;
    EXPECT_EQ(KxSendMsgA3(rec.obj(), KxFRM_GETTRANSFORM, 0, 0, &m), 0);
    EXPECT_EQ(m.m[0], 1);
    KxVECTOR pts[2] = {{1, 0, 0}, {0, 1, 0}};
    auto* copy = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(rec.obj(), KxFRM_POINTARRAY, 2, 0, pts));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[1].y, 1);
    int64_t tracer = 0;
    rec.answer(KxFRA_RayTracer, 77);
    KxGetAttrs(rec.obj(), KxFRA_RayTracer, &tracer, KxTAG_END);
    EXPECT_EQ(tracer, 77);
}
