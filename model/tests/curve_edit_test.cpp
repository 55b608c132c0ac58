// Curve point editing: adding keys, selection, moving, shaping and deleting.
#include <cmath>

#include "curve_fixture.h"

namespace {

using CurveEdit = CurveTest;

int64_t addPoint(void* c, uint32_t method, int32_t type, const double* xs, const double* ys) {
    return KxSendMsgA3(c, method, type, reinterpret_cast<intptr_t>(xs), const_cast<double*>(ys));
}

TEST_F(CurveEdit, ConditionsRefuseKeysThatChangeNothing) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 10}}});
    double x = 5, on = 5, off = 7;
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINTIFNOTONLINE, 2, &x, &on), 0);
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINTIFONLINE, 2, &x, &off), 0);
    EXPECT_EQ(pointsOf(c, 0).size(), 2u);
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINTIFNOTONLINE, 2, &x, &off), 1);
    EXPECT_EQ(pointsOf(c, 0).size(), 3u);
    EXPECT_DOUBLE_EQ(eval(c, 5), 7);
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINT, 99, &x, &off), 0); // unknown value type
}

TEST_F(CurveEdit, KeyWithinSpacingReplacesTheExistingY) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 10}, {20, 0}}});
    double x = 10 + 1e-5, y = 4; // spacing is 2000 * 1e-6
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINT, 2, &x, &y), 1);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[1].x, 10);
    EXPECT_DOUBLE_EQ(pts[1].y, 4);
}

TEST_F(CurveEdit, VectorKeysGoToTheirSubCurvesOnly) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}}, {{0, 0}}});
    double xs[3] = {1, 2, 3}, ys[3] = {10, 20, 30};
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINT, KxTID_VECTOR, xs, ys), 1);
    EXPECT_EQ(pointsOf(c, 0).size(), 2u);
    EXPECT_EQ(pointsOf(c, 1).size(), 2u);
    EXPECT_DOUBLE_EQ(evalN(c, 1, 2), 20);
}

TEST_F(CurveEdit, BezierKeyBeyondTheEndAddsHandlesAtThirds) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{}});
    double x = 0, y = 0;
    addPoint(c, KxCURVM_ADDPOINT, 2, &x, &y);
    x = 3;
    y = 3;
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINT, 2, &x, &y), 1);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_DOUBLE_EQ(pts[i].x, i);
        EXPECT_DOUBLE_EQ(pts[i].y, i);
    }
}

TEST_F(CurveEdit, BezierKeyInsideASegmentSplitsIt) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 0}, {2, 8}, {6, 8}, {9, 0}}});
    double x = 4, y = 2;
    EXPECT_EQ(addPoint(c, KxCURVM_ADDPOINT, 2, &x, &y), 1);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 7u);
    EXPECT_DOUBLE_EQ(pts[3].x, 4);
    EXPECT_DOUBLE_EQ(pts[3].y, 2);
    EXPECT_NEAR(eval(c, 4), 2, 1e-6);
}

TEST_F(CurveEdit, TranslateSelectedXPushesFollowersApart) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {2, 2}}});
    pointAt(c, 0, 0)->selected = 1;
    double dx = 50;
    KxSendMsgA3(c, KxCURVM_TRANSLATESELECTEDX, 0, 0, &dx);
    auto pts = pointsOf(c, 0);
    const double t = 2000 * 1e-6;
    EXPECT_DOUBLE_EQ(pts[0].x, 50);
    EXPECT_DOUBLE_EQ(pts[1].x, 50 + t);
    EXPECT_DOUBLE_EQ(pts[2].x, 50 + 2 * t);
    EXPECT_DOUBLE_EQ(pts[1].y, 1); // order kept
}

TEST_F(CurveEdit, TranslateSelectedXFreePassesOtherPoints) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {2, 2}}});
    pointAt(c, 0, 0)->selected = 1;
    double dx = 1.5;
    KxSendMsgA3(c, KxCURVM_TRANSLATESELECTEDXFREE, 0, 0, &dx);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].x, 1);
    EXPECT_DOUBLE_EQ(pts[1].x, 1.5);
    EXPECT_DOUBLE_EQ(pts[1].y, 0);
    EXPECT_DOUBLE_EQ(pts[2].x, 2);
}

TEST_F(CurveEdit, DeleteAllLeavesTheLastPoint) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {2, 2}}, {{5, 5}, {6, 6}}});
    KxSendMsgA3(c, KxCURVM_DELETEALLPOINTS, 0, 0, nullptr);
    for (int s = 0; s < 2; s++) {
        auto pts = pointsOf(c, s);
        ASSERT_EQ(pts.size(), 1u);
    }
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[0].x, 2);
    EXPECT_DOUBLE_EQ(pointsOf(c, 1)[0].x, 6);
}

TEST_F(CurveEdit, DeletingTheFirstBezierKeyDropsItsSegment) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}});
    pointAt(c, 0, 0)->selected = 1;
    KxSendMsgA3(c, KxCURVM_DELETESELECTEDPOINTS, 0, 0, nullptr);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_DOUBLE_EQ(pts[0].x, 3);
    EXPECT_DOUBLE_EQ(pts[3].x, 6);
}

TEST_F(CurveEdit, SimplifyRemovesEverySecondCollinearPoint) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}});
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SIMPLIFY, 0, 0, nullptr), 1);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[1].x, 2);
    KxSendMsgA3(c, KxCURVM_SIMPLIFY, 0, 0, nullptr);
    EXPECT_EQ(pointsOf(c, 0).size(), 2u);
}

TEST_F(CurveEdit, DistributeSpacesThePointsBetween) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {1.5, 2}, {7, 3}, {8, 4}}});
    pointAt(c, 0, 0)->selected = 1;
    pointAt(c, 0, 4)->selected = 1;
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_DISTRIBUTE, 0, 0, nullptr), 1);
    auto pts = pointsOf(c, 0);
    for (int i = 0; i < 5; i++)
        EXPECT_DOUBLE_EQ(pts[i].x, 2.0 * i);
    void* d = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {8, 4}}});
    pointAt(d, 0, 0)->selected = 1;
    pointAt(d, 0, 2)->selected = 1;
    KxSendMsgA3(d, KxCURVM_DISTRIBUTE, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(pointsOf(d, 0)[1].x, 1);
}

TEST_F(CurveEdit, NextPointByXSkipsThePointAtX) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {2, 2}}});
    double x = 1;
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_GETNEXTPOINTBYX, 0, 0, &x), 1);
    EXPECT_DOUBLE_EQ(x, 2);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_GETNEXTPOINTBYX, 0, 0, &x), 0);
    x = 1;
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_GETPREVPOINTBYX, 0, 0, &x), 1);
    EXPECT_DOUBLE_EQ(x, 0);
}

TEST_F(CurveEdit, SelectionMessages) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}, {2, 2}}});
    double x = 1, lo = 0.5, hi = 5;
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTBYX, 0, 0, &x), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_ISACTIVE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(1))), 1);
    KxSendMsgA3(c, KxCURVM_UNSELECTALL, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTRANGE, 0, reinterpret_cast<intptr_t>(&lo), &hi), 2);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTRANGE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(0))), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(3))), 0);
    KxSendMsgA3(c, KxCURVM_SETACTIVE, 0, 2, reinterpret_cast<KxMsgArgs>(intptr_t(0)));
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_ISACTIVE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(2))), 0);
    int32_t conflict = 9, kind = 9;
    pointAt(c, 0, 1)->kind = KxCURVPT_SHARP;
    KxSendMsgA3(c, KxCURVM_GETSELECTEDTYPE, 0, reinterpret_cast<intptr_t>(&conflict), &kind);
    EXPECT_EQ(kind, KxCURVPT_SMOOTH);
    EXPECT_EQ(conflict, 1);
}

// Sub-curve numbers outside the curve answer 0 and touch nothing.
TEST_F(CurveEdit, SubCurveNumbersAreChecked) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {1, 1}}});
    KxList list;
    KxNewList(&list);
    KxCurvePoint p{};
    p.selected = 1;
    KxAddTail(&list, &p);
    for (int64_t s : {int64_t(1), int64_t(12), int64_t(-1), int64_t(1) << 40}) {
        EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SETACTIVE, s, 0, reinterpret_cast<KxMsgArgs>(intptr_t(1))), 0) << s;
        EXPECT_EQ(KxSendMsgA3(c, KxCURVM_ISACTIVE, s, 0, nullptr), 0) << s;
        EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTBYLIST, s, 0, &list), 0) << s;
        EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTBYINDEX, s, 0, nullptr), 0) << s;
    }
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SELECTBYLIST, 0, 0, &list), 1);
    EXPECT_EQ(pointAt(c, 0, 0)->selected, 1);
    EXPECT_EQ(pointAt(c, 0, 1)->selected, 0);
}

TEST_F(CurveEdit, ShapingMessages) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 2}, {1, 7}, {2, -3}, {4, 6}}});
    pointAt(c, 0, 0)->selected = 1;
    pointAt(c, 0, 3)->selected = 1;
    KxSendMsgA3(c, KxCURVM_ALIGNSELECTEDPOINTS, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[1].y, 3);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[2].y, 4);
    KxSendMsgA3(c, KxCURVM_SHIFTTOORIGINY, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[0].y, 0);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[3].y, 4);
    KxSendMsgA3(c, KxCURVM_MIRRORY, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[3].y, -4);
    double y = 9;
    KxSendMsgA3(c, KxCURVM_SETSELECTEDY, 0, 0, &y);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[0].y, 9);
    EXPECT_DOUBLE_EQ(eval(c, 0), 9);
    KxSendMsgA3(c, KxCURVM_FLATLINES, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(eval(c, 2), 9);
    KxSendMsgA3(c, KxCURVM_DUPLICATESELECTEDPOINTS, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(1)));
    EXPECT_EQ(pointsOf(c, 0).size(), 6u);
    EXPECT_EQ(pointAt(c, 0, 0)->selected, 0);
    EXPECT_EQ(pointAt(c, 0, 1)->selected, 1);
}

TEST_F(CurveEdit, SetMinMaxRescalesOnlyWhenAsked) {
    void* c = curve();
    double maxX = 10;
    KxSendMsg(c, KxCURVM_SETMINMAX, KxCURVA_MaxX, &maxX, KxTAG_END);
    EXPECT_DOUBLE_EQ(doubleAttr(c, KxCURVA_MaxX), 10);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[2].x, 100);
    maxX = 20;
    KxSendMsg(c, KxCURVM_SETMINMAX, KxCURVA_MaxX, &maxX, KxCURVA_Rescale, 1, KxTAG_END);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[2].x, 200);
}

TEST_F(CurveEdit, AddingKeysWidensTheRange) {
    void* c = curve();
    double x = 150, y = -20;
    addPoint(c, KxCURVM_ADDPOINT, 2, &x, &y);
    EXPECT_DOUBLE_EQ(doubleAttr(c, KxCURVA_MaxX), 150);
    EXPECT_DOUBLE_EQ(doubleAttr(c, KxCURVA_MinY), -20);
    EXPECT_DOUBLE_EQ(eval(c, 150), -20);
}

TEST_F(CurveEdit, MovedBezierHandleRealignsTheOtherOne) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}});
    pointAt(c, 0, 2)->selected = 1; // incoming handle of the key at 3
    double delta[2] = {0, 1};
    KxSendMsgA3(c, KxCURVM_TRANSLATESELECTED, 0, 0, delta);
    auto pts = pointsOf(c, 0);
    EXPECT_DOUBLE_EQ(pts[2].y, 1);
    // The outgoing handle keeps its distance 1 on the far side of the key.
    EXPECT_NEAR(pts[4].x, 3 + 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(pts[4].y, -1 / std::sqrt(2.0), 1e-12);
    pointAt(c, 0, 4)->selected = 1;
    KxSendMsgA3(c, KxCURVM_TRANSLATESELECTED, 0, 0, delta);
    EXPECT_EQ(pointAt(c, 0, 3)->kind, KxCURVPT_SHARP); // both handles moved
}

TEST_F(CurveEdit, SmoothKindMakesBezierHandlesCollinear) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 2}, {5, 0}, {6, 0}}});
    pointAt(c, 0, 3)->kind = KxCURVPT_SHARP;
    pointAt(c, 0, 3)->selected = 1;
    KxSendMsgA3(c, KxCURVM_SETSELECTEDTYPE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(KxCURVPT_SMOOTH)));
    auto pts = pointsOf(c, 0);
    EXPECT_EQ(pts[3].kind, KxCURVPT_SMOOTH);
    EXPECT_NEAR(pts[2].x, 2, 1e-12);
    EXPECT_NEAR(pts[2].y, 0, 1e-12);
    EXPECT_NEAR(pts[4].x, 4, 1e-12);
    EXPECT_NEAR(pts[4].y, 0, 1e-12);
}

TEST_F(CurveEdit, AddPointGeneralHonoursTheMask) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 10}}, {{0, 0}, {10, 10}}});
    double xs[2] = {5, 5}, ys[2] = {1, 1};
    EXPECT_EQ(KxSendMsg3(c, KxCURVM_ADDPOINTGENERAL, xs, ys, KxCURVA_AddPointMask, 1,
                         KxCURVA_AddPointCondition, 0, KxTAG_END),
              1);
    EXPECT_EQ(pointsOf(c, 0).size(), 2u);
    EXPECT_EQ(pointsOf(c, 1).size(), 3u);
    EXPECT_EQ(KxSendMsg3(c, KxCURVM_ADDPOINTGENERAL, xs, ys, KxCURVA_AddPointMask, 3, KxTAG_END), 0);
}

TEST_F(CurveEdit, SetDerivativeTiltsTheNextPoint) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 0}}});
    double x[3] = {0, 0, 0}, slope[3] = {3, 0, 0}; // changes above a hundredth of the range (20)
    KxSendMsgA3(c, KxCURVM_SETDERIVATIVE, reinterpret_cast<intptr_t>(x), 0, slope);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[1].y, 30);
    EXPECT_DOUBLE_EQ(eval(c, 5), 15);
}

TEST_F(CurveEdit, MissingArgumentsAreReported) {
    void* c = curve();
    ReportCapture cap;
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_TRANSFORM_F, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_ADDPOINT, 2, 0, nullptr), 0);
    std::string text = cap.text();
    EXPECT_NE(text.find("Curve: transform"), std::string::npos);
    EXPECT_NE(text.find("Curve: adding a key"), std::string::npos);
}

} // namespace
