// Rotation curves: three angle sub-curves interpolated through axis and angle.
#include <cmath>

#include "curve_fixture.h"
#include "kx/kxmath.h"

namespace {

using CurveRotation = CurveTest;

void* rotationCurve(CurveTest* t, void* c) {
    KxSetAttrs(c, KxCURVA_IsQuaternion, 1, KxTAG_END);
    return c;
}

// Angles equal up to equivalent sets and whole turns.
void expectSameRotation(const double* got, const double* want) {
    double a[3] = {got[0], got[1], got[2]};
    KxChooseNearestHPB(a, want);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(a[i], want[i], 1e-6) << i;
}

TEST_F(CurveRotation, SingleKeyHoldsEverywhere) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0.3}}, {{0, 0.2}}, {{0, 0.1}}});
    rotationCurve(this, c);
    const double want[3] = {0.3, 0.2, 0.1};
    for (double x : {-5.0, 0.0, 3.0}) {
        double v[3] = {x, x, x};
        KxSetAttrs(c, KxCURVA_Extrapolation, KxCURVEXT_LINEAR, KxTAG_END);
        ASSERT_NE(KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v), 0);
        expectSameRotation(v, want);
    }
}

TEST_F(CurveRotation, TurnsTheShortWay) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}, {1, 3.5}}, {{0, 0}}, {{0, 0}}});
    rotationCurve(this, c);
    double v[3] = {0.5, 0.5, 0.5};
    ASSERT_NE(KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v), 0);
    const double want[3] = {(3.5 - 2 * M_PI) / 2, 0, 0};
    expectSameRotation(v, want);
}

TEST_F(CurveRotation, KeysMergeAcrossSubCurves) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 1}}, {{5, 0.4}}, {{0, 0}}});
    rotationCurve(this, c);
    double out[3 * 8] = {};
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_EVALXYPOINTS, 1, reinterpret_cast<intptr_t>(out),
                          reinterpret_cast<KxMsgArgs>(intptr_t(8))),
              3);
    EXPECT_DOUBLE_EQ(out[0], 0);
    EXPECT_DOUBLE_EQ(out[3], 5);
    EXPECT_DOUBLE_EQ(out[6], 10);
    for (double x : {0.0, 10.0}) {
        double v[3] = {x, x, x};
        KxSetAttrs(c, KxCURVA_Extrapolation, KxCURVEXT_LINEAR, KxTAG_END);
        KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v);
        const double want[3] = {x / 10, 0.4, 0};
        expectSameRotation(v, want);
    }
}

TEST_F(CurveRotation, TwoSubCurvesClearTheFlag) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 0}, {10, 10}}, {{0, 0}, {10, 20}}});
    rotationCurve(this, c);
    EXPECT_EQ(intAttr(c, KxCURVA_IsQuaternion), 1);
    EXPECT_DOUBLE_EQ(evalN(c, 1, 5), 10);
    EXPECT_EQ(intAttr(c, KxCURVA_IsQuaternion), 0);
}

TEST_F(CurveRotation, FlatEndReturnsTheStoredAngles) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}, {1, 4.0}}, {{0, 0}, {1, 0.2}}, {{0, 0}, {1, 2.9}}});
    rotationCurve(this, c);
    double v[3] = {5, 1, 7};
    ASSERT_NE(KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v), 0);
    EXPECT_EQ(v[0], 4.0);
    EXPECT_EQ(v[1], 0.2);
    EXPECT_EQ(v[2], 2.9);
    void* empty = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}}, {}, {{0, 0}}});
    rotationCurve(this, empty);
    EXPECT_EQ(KxSendMsgA3(empty, KxCURVM_TRANSFORM_V, 0, 0, v), 0);
}

TEST_F(CurveRotation, LinearExtrapolationContinuesTheStartSlope) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}, {1, 0.5}, {2, 1.0}, {3, 1.5}}, {{0, 0}}, {{0, 0}}},
                        KxCURVEXT_LINEAR);
    rotationCurve(this, c);
    double at0[3] = {0, 0, 0}, at1[3] = {1e-3, 1e-3, 1e-3}, before[3] = {-1, -1, -1};
    KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, at0);
    KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, at1);
    KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, before);
    const double slope = (at1[0] - at0[0]) / 1e-3;
    EXPECT_GT(slope, 0.1);
    EXPECT_NEAR(before[0], at0[0] - slope, 0.05);
}

TEST_F(CurveRotation, EveryTypeAndPolylineSamples) {
    for (int32_t type = 0; type <= 4; type++) {
        void* c = curveWith(type, {{{0, 0}, {1, 0.3}, {2, 0.6}, {3, 0.9}}, {{0, 0.1}}, {{0, 0}}});
        rotationCurve(this, c);
        double v[3] = {3, 3, 3};
        KxSetAttrs(c, KxCURVA_Extrapolation, KxCURVEXT_LINEAR, KxTAG_END);
        ASSERT_NE(KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v), 0) << type;
        const double want[3] = {0.9, 0.1, 0};
        expectSameRotation(v, want);
        double out[3 * 40] = {};
        int64_t n = KxSendMsgA3(c, KxCURVM_EVALXYPOINTS, 0, reinterpret_cast<intptr_t>(out),
                                reinterpret_cast<KxMsgArgs>(intptr_t(40)));
        EXPECT_GT(n, 0) << type;
        EXPECT_LE(n, 40) << type;
    }
}

// Stored keys can hold any bits: a NaN position must not stall the merge of the keys.
TEST_F(CurveRotation, NanKeyPositionEndsTheMerge) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}, {NAN, 1}, {2, 0}}, {{1, 0}}, {{0, 0}}});
    rotationCurve(this, c);
    double v[3] = {0.5, 0.5, 0.5};
    KxSendMsgA3(c, KxCURVM_TRANSFORM_C, 0, 0, v);
    SUCCEED();
}

} // namespace
