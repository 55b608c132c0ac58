// The NURBS curve: creation, attributes and their clamps, copy and assignment.
#include <cstring>

#include "kx/kxnurbs.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

class NurbsTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
    }
    // A curve of n points on the x axis (x = i, y = i * i).
    void* curve(int32_t n, int32_t order = 0, bool closed = false) {
        pts_.assign(size_t(n), KxVECTOR4{});
        for (int32_t i = 0; i < n; i++)
            pts_[size_t(i)] = KxVECTOR4{double(i), double(i * i) * 0.1, 0, 1};
        KxTagItem tags[] = {{KxNUA_Count, 0, n},
                            {order ? KxNUA_Order : KxTAG_IGNORE, 0, order},
                            {KxNUA_Closed, 0, closed},
                            {KxNUA_Points, 0, reinterpret_cast<intptr_t>(pts_.data())},
                            {KxTAG_END, 0, 0}};
        return keep(KxObjectCreateA(KxCLID_NURBS, tags));
    }
    std::vector<KxVECTOR4> pts_;
};

TEST_F(NurbsTest, OrderAndKnotCountFollowCountOrderAndClosure) {
    struct Case {
        int32_t count, order;
        bool closed;
        int32_t wantOrder, wantKnots;
    };
    const Case cases[] = {
        {10, 0, false, 2, 12}, {10, 4, false, 4, 14}, {10, 4, true, 4, 17},
        {3, 4, false, 3, 6},   {1, 4, false, 2, 3},   {0, 4, false, 2, 0},
    };
    for (const Case& k : cases) {
        void* c = curve(k.count, k.order, k.closed);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(getInt(c, KxNUA_Order), k.wantOrder) << k.count << " " << k.order;
        EXPECT_EQ(getInt(c, KxNUA_KnotCount), k.wantKnots) << k.count << " " << k.order;
        EXPECT_EQ(getInt(c, KxNUA_Count), k.count);
    }
}

TEST_F(NurbsTest, RequestedOrderComesBackWhenPointsAreAdded) {
    void* c = curve(3, 4);
    EXPECT_EQ(getInt(c, KxNUA_Order), 3);
    KxSetAttrs(c, KxNUA_Count, 5, KxTAG_END);
    EXPECT_EQ(getInt(c, KxNUA_Order), 4);
    EXPECT_EQ(getInt(c, KxNUA_KnotCount), 9);
    void* cubic = curve(10, 4);
    KxSetAttrs(cubic, KxNUA_Order, 3, KxTAG_END);
    EXPECT_EQ(getInt(cubic, KxNUA_Order), 3);
    EXPECT_EQ(getInt(cubic, KxNUA_KnotCount), 13);
}

TEST_F(NurbsTest, DefaultsNamesAndClamps) {
    void* c = curve(4, 4);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(c)->name).rfind("nurbs", 0), 0u);
    EXPECT_EQ(getNum(c, KxNUA_Diameter1), 0.002);
    EXPECT_EQ(getInt(c, KxNUA_RenderRaytrace), 1);
    EXPECT_EQ(getInt(c, KxNUA_Ends), 1);
    EXPECT_EQ(getInt(c, KxNUA_ScanLineQuality), 24);
    double mn = 0.7, mx = 0.5, big = 2;
    KxSetAttrs(c, KxNUA_Max, &mx, KxTAG_END);
    KxSetAttrs(c, KxNUA_Min, &mn, KxTAG_END);
    EXPECT_DOUBLE_EQ(getNum(c, KxNUA_Min), 0.5 - 1e-8);
    KxSetAttrs(c, KxNUA_Max, &big, KxTAG_END);
    EXPECT_EQ(getNum(c, KxNUA_Max), 1.0);
    KxSetAttrs(c, KxNUA_ScanLineQuality, 300, KxTAG_END);
    EXPECT_EQ(getInt(c, KxNUA_ScanLineQuality), 255);
    // ClosedU only for a closed curve over its whole range.
    void* closed = curve(5, 3, true);
    EXPECT_EQ(getInt(closed, KxPRIMA_ClosedU), 1);
    double tenth = 0.1;
    KxSetAttrs(closed, KxNUA_Min, &tenth, KxTAG_END);
    EXPECT_EQ(getInt(closed, KxPRIMA_ClosedU), 0);
    EXPECT_EQ(getInt(c, KxPRIMA_DegreeU), 3);
    EXPECT_EQ(getInt(c, KxPRIMA_PointSize), 32);
}

TEST_F(NurbsTest, PointsWinOverPoints3AndKnotsMakeTheRuleCustom) {
    KxVECTOR three[3] = {vec(1, 1, 1), vec(2, 2, 2), vec(3, 3, 3)};
    KxVECTOR4 four[3] = {{5, 0, 0, 2}, {6, 0, 0, 1}, {7, 0, 0, 1}};
    void* c = keep(
        KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 3, KxNUA_Points3, three, KxNUA_Points, four, KxTAG_END));
    KxVECTOR4* p = nullptr;
    KxGetAttrs(c, KxNUA_Points, &p, KxTAG_END);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0].x, 5);
    EXPECT_EQ(p[0].w, 2);
    double knots[5] = {0, 0, 0.3, 1, 1};
    KxSetAttrs(c, KxNUA_Knots, knots, KxTAG_END);
    EXPECT_EQ(getInt(c, KxNUA_Parametrization), 4);
    double* k = nullptr;
    KxGetAttrs(c, KxNUA_Knots, &k, KxTAG_END);
    ASSERT_NE(k, nullptr);
    EXPECT_DOUBLE_EQ(k[2], 0.3);
    // A later SET of something else keeps custom knots (they are only normalised).
    double d1 = 0.5;
    KxSetAttrs(c, KxNUA_Diameter1, &d1, KxTAG_END);
    KxGetAttrs(c, KxNUA_Knots, &k, KxTAG_END);
    EXPECT_DOUBLE_EQ(k[2], 0.3);
}

TEST_F(NurbsTest, DefaultObjectSpaceOfAnOpenCurveSkipsCoincidentPoints) {
    KxVECTOR4 pts[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 4, 1}};
    void* c = keep(KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 4, KxNUA_Points, pts, KxTAG_END));
    KxCOORDSYS cs{};
    KxGetAttrs(c, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.origin, vec(1, 1, 1)));
    EXPECT_TRUE(near(cs.zaxis, vec(0, 0, 1)));
    EXPECT_NEAR(cs.xaxis.x * cs.zaxis.x + cs.xaxis.y * cs.zaxis.y + cs.xaxis.z * cs.zaxis.z, 0, 1e-12);
}

TEST_F(NurbsTest, CopyOwnsItsArraysAndAssignTakesTheShape) {
    void* c = curve(6, 4);
    char channel[] = "thickness";
    KxSetAttrs(c, KxNUA_DiameterChannel, channel, KxTAG_END);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(c, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    KxVECTOR4 *a = nullptr, *b = nullptr;
    KxGetAttrs(c, KxNUA_Points, &a, KxTAG_END);
    KxGetAttrs(copy, KxNUA_Points, &b, KxTAG_END);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(memcmp(a, b, 6 * sizeof(KxVECTOR4)), 0);
    char* name = nullptr;
    KxGetAttrs(copy, KxNUA_DiameterChannel, &name, KxTAG_END);
    EXPECT_STREQ(name, "thickness");

    void* other = curve(3, 2, true);
    EXPECT_EQ(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, c), 1);
    EXPECT_EQ(getInt(other, KxNUA_Count), 6);
    EXPECT_EQ(getInt(other, KxNUA_Order), 4);
    EXPECT_EQ(getInt(other, KxNUA_Closed), 0);
    EXPECT_EQ(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, other), 1) << "assigning to itself passes on";
    EXPECT_EQ(getInt(other, KxNUA_Count), 6);
    void* box = keep(KxObjectCreate(KxCLID_CUBE, KxTAG_END));
    if (box) {
        EXPECT_EQ(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, box), 0) << "a source of another class is refused";
        EXPECT_EQ(getInt(other, KxNUA_Count), 6);
    }
}

TEST_F(NurbsTest, DiameterChannelIsEnumeratedAndRenamed) {
    void* c = curve(4, 3);
    char channel[] = "radius";
    KxSetAttrs(c, KxNUA_DiameterChannel, channel, KxTAG_END);
    char newName[] = "width";
    KxSendMsgA3(c, KxPRIMM_RENAMECHANNELREF, reinterpret_cast<intptr_t>(channel), 0, newName);
    char* name = nullptr;
    KxGetAttrs(c, KxNUA_DiameterChannel, &name, KxTAG_END);
    EXPECT_STREQ(name, "width");
    char tagName[64] = {};
    EXPECT_EQ(KxSendMsgA3(c, KxRM_NAMEFORTAG, KxNUA_Diameter2, 0, tagName),
              reinterpret_cast<intptr_t>(tagName));
    EXPECT_STREQ(tagName, "Diameter 2");
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

TEST_F(NurbsTest, PointsAndKnotsByIndex) {
    void* c = curve(5, 3, true);
    KxVECTOR out = vec(-1, -1, -1);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&out), 0, KxArgWord(5)), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&out), 0, KxArgWord(-1)), 0);
    EXPECT_TRUE(near(out, vec(-1, -1, -1)));
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&out), 0, KxArgWord(2)),
              reinterpret_cast<intptr_t>(&out));
    EXPECT_TRUE(near(out, vec(2, 0.4, 0)));
    double value = 0.5;
    int32_t knots = getInt(c, KxNUA_KnotCount);
    EXPECT_EQ(knots, 5 + 2 * 3 - 1);
    EXPECT_EQ(KxSendMsgA3(c, KxNUM_SETKNOT, knots - 1, 0, &value), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxNUM_SETKNOT, knots, 0, &value), 0);
    KxVECTOR4* p = nullptr;
    KxGetAttrs(c, KxNUA_Points, &p, KxTAG_END);
    p[1].w = 0;
    KxVECTOR moved = vec(9, 9, 9);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETPOINT, 1, 0, &moved), 1);
    EXPECT_EQ(p[1].w, 1.0);
    EXPECT_EQ(p[1].x, 9.0);
}

TEST_F(NurbsTest, HandleSelectionSteps) {
    void* c = curve(5, 2);
    KxSendMsgA3(c, KxPRIMM_SETEDIT, 0, 0, KxArgWord(1));
    auto selected = [&]() {
        std::string s;
        for (int i = 0; i < 5; i++)
            s += KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, i, 0, KxArgWord(0)) ? '1' : '0';
        return s;
    };
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 4, 0, KxArgWord(0));
    KxSendMsgA3(c, KxPRIMM_SELECTNEXT, 0, 0, KxArgWord(0));
    EXPECT_EQ(selected(), "10000");
    KxSendMsgA3(c, KxPRIMM_UNSELECTALLHANDLES, 0, 0, KxArgWord(0));
    KxSendMsgA3(c, KxPRIMM_SELECTPREV, 0, 0, KxArgWord(0));
    EXPECT_EQ(selected(), "00001");
    KxSendMsgA3(c, KxPRIMM_UNSELECTALLHANDLES, 0, 0, KxArgWord(0));
    for (int i = 1; i <= 3; i++)
        KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, i, 0, KxArgWord(0));
    KxSendMsgA3(c, KxPRIMM_SELECTNEXT, 0, 0, KxArgWord(2));
    EXPECT_EQ(selected(), "00110");
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 0, 0x180, KxArgWord(0));
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 0, 0, KxArgWord(0)), 0x80);
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 0, 0x100, KxArgWord(0));
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 0, 0, KxArgWord(0)), 255);
    KxSendMsgA3(c, KxPRIMM_TOGGLEHANDLE, 3, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 3, 0, KxArgWord(1)), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 2, 0, KxArgWord(1)), 0);
}

} // namespace
} // namespace shapetest
