// The input plane: a rectangle with rotation angles and a current mark, rendering nothing.
#include "kx/kxslctblids.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

class IplaneTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterInputPlaneObjectClass(app_), 1);
    }
    void* plane() {
        KxVECTOR p0 = vec(0, 0, 0), p1 = vec(2, 0, 0), p2 = vec(0, 1, 0);
        return keep(KxObjectCreate(KxCLID_INPUTPLANEOBJECT, KxRECTA_P0, &p0, KxRECTA_P1, &p1, KxRECTA_P2, &p2,
                                   KxTAG_END));
    }
    KxVECTOR rotation(void* obj) { return getVec(obj, KxPRIMA_TotalRotate); }
};

TEST_F(IplaneTest, RegistersUnderTheRectangle) {
    KxClass* cl = KxClassFind(KxCLID_INPUTPLANEOBJECT);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxiplane");
    ASSERT_NE(cl->super, nullptr);
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_RECT);
    EXPECT_EQ(KxRegisterRectangleClass(app_), 1);
    EXPECT_EQ(KxRegisterInputPlaneObjectClass(app_), 1);
    void* obj = plane();
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(obj)->name).rfind("input plane", 0), 0u);
    EXPECT_TRUE(near(getVec(obj, KxRECTA_P1), vec(2, 0, 0)));
}

TEST_F(IplaneTest, AnglesKeepTheOtherComponents) {
    struct Case {
        uint32_t tag;
        double value;
        KxVECTOR want;
    };
    const Case cases[] = {
        {KxIPLANEA_Pitching, 0.5, vec(0.1, 0.5, 0.3)},
        {KxIPLANEA_Heading, -0.7, vec(-0.7, 0.2, 0.3)},
        {KxIPLANEA_Banking, 1.25, vec(0.1, 0.2, 1.25)},
    };
    for (const Case& c : cases) {
        void* obj = plane();
        KxVECTOR start = vec(0.1, 0.2, 0.3);
        KxSetAttrs(obj, KxPRIMA_TotalRotate, &start, KxTAG_END);
        KxSetAttrs(obj, c.tag, &c.value, KxTAG_END);
        EXPECT_TRUE(near(rotation(obj), c.want)) << c.tag << " " << show(rotation(obj));
        EXPECT_DOUBLE_EQ(getNum(obj, c.tag), c.value);
    }
    void* obj = plane();
    double h = 0.1, p = 0.2, b = 0.3;
    KxSetAttrs(obj, KxIPLANEA_Heading, &h, KxIPLANEA_Pitching, &p, KxIPLANEA_Banking, &b, KxTAG_END);
    EXPECT_TRUE(near(rotation(obj), vec(0.1, 0.2, 0.3)));
}

TEST_F(IplaneTest, SelectionSetsTheCurrentMarkWhichIsStored) {
    void* obj = plane();
    EXPECT_EQ(getInt(obj, KxIPLANEA_Current), 0);
    KxSendMsgA3(obj, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    EXPECT_EQ(getInt(obj, KxIPLANEA_Current), 1);
    std::string f = path("iplane");
    ASSERT_TRUE(writeShape(obj, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getInt(back, KxIPLANEA_Current), 1);
    EXPECT_TRUE(near(getVec(back, KxRECTA_P1), vec(2, 0, 0)));
    KxSendMsgA3(obj, KxSLCTBLM_SELECT, 0, 0, nullptr);
    EXPECT_EQ(getInt(obj, KxIPLANEA_Current), 0);
    void* created = keep(KxObjectCreate(KxCLID_INPUTPLANEOBJECT, KxIPLANEA_Current, 1, KxTAG_END));
    EXPECT_EQ(getInt(created, KxIPLANEA_Current), 1);
}

TEST_F(IplaneTest, RendersNothing) {
    void* obj = plane();
    for (uint32_t m : {KxPRIMM_RENDER, KxPRIMM_RENDERSURFACES}) {
        EXPECT_EQ(render(obj, m), 1) << m;
        EXPECT_TRUE(shapeCalls().empty()) << m;
    }
}

} // namespace
} // namespace shapetest
