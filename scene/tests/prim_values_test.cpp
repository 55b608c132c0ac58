// Material, physics and point values of a primitive: what setting them reports, and the computed answers.
#include "scene_fixture.h"

namespace scenetest {
namespace {

using ValuesCalls = std::vector<std::pair<uint32_t, int64_t>>;

TEST_F(SceneTest, ValuesSettingPreparesAndReportsTheChange) {
    const uint32_t prep = KxTTM_PREPANIMTAG, change = KxTTM_CHANGEANIMATEDTAGVALUE;
    double f = 2;
    KxVECTOR v = vec(1, 2, 3);
    struct Case {
        uint32_t tag;
        void* value;
        ValuesCalls expected; // a preparation made to the superclass is not seen by the object
    } cases[] = {
        {KxPRIMA_Mass, &f, {{prep, KxPRIMA_Mass}, {change, KxPRIMA_Mass}}},
        {KxPRIMA_Scope, &f, {{prep, KxPRIMA_Scope}, {change, KxPRIMA_Scope}}},
        {KxPRIMA_Charge, &f, {{prep, KxPRIMA_Charge}, {change, KxPRIMA_Charge}}},
        {KxPRIMA_ImpactAmplitude, &f, {{change, KxPRIMA_ImpactAmplitude}}},
        {KxPRIMA_Inertia, &v, {{prep, KxPRIMA_Inertia}, {change, KxPRIMA_Inertia}}},
        {KxPRIMA_UVCoords, &v, {{prep, KxPRIMA_UVCoords}, {change, KxPRIMA_UVCoords}}},
        {KxPRIMA_DefaultSpin, &v, {{change, KxPRIMA_DefaultSpin}}},
        {KxPRIMA_ImpactLevel, &f, {}},
    };
    for (const Case& c : cases) {
        void* p = keep(probe());
        rec().anim.clear();
        KxSetAttrs(p, c.tag, c.value, KxTAG_END);
        EXPECT_EQ(rec().anim, c.expected) << c.tag;
    }
}

TEST_F(SceneTest, ValuesVelocityAndSpinAreStoredTwice) {
    void* p = keep(probe());
    KxVECTOR vel = vec(1, 2, 3), spin = vec(0, 0, 4);
    KxSetAttrs(p, KxPRIMA_DefaultVelocity, &vel, KxPRIMA_DefaultSpin, &spin, KxTAG_END);
    KxVECTOR a{}, b{}, c{}, d{};
    ASSERT_EQ(KxGetAttrs(p, KxPRIMA_DefaultVelocity, &a, KxPRIMA_Velocity, &b, KxPRIMA_DefaultSpin, &c,
                         KxPRIMA_Spin, &d, KxTAG_END),
              0);
    EXPECT_DOUBLE_EQ(b.z, 3);
    EXPECT_DOUBLE_EQ(a.y, 2);
    EXPECT_DOUBLE_EQ(c.z, 4);
    EXPECT_DOUBLE_EQ(d.z, 4);
}

TEST_F(SceneTest, ValuesCentreOfGravityIsKeptInObjectSpace) {
    void* p = keep(probe());
    KxVECTOR s = vec(2, 2, 2), t = vec(1, 0, 0);
    KxSetAttrs(p, KxPRIMA_MatrixScale, &s, KxTAG_END);
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    KxVECTOR cog = vec(5, 2, 0), got{};
    KxSetAttrs(p, KxPRIMA_CenterOfGravity, &cog, KxTAG_END);
    EXPECT_DOUBLE_EQ(cog.x, 5); // the caller's value is not changed
    KxGetAttrs(p, KxPRIMA_CenterOfGravity, &got, KxTAG_END);
    EXPECT_NEAR(got.x, 5, 1e-9);
    EXPECT_NEAR(got.y, 2, 1e-9);
    // Moving the object moves its centre with it.
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    KxGetAttrs(p, KxPRIMA_CenterOfGravity, &got, KxTAG_END);
    EXPECT_NEAR(got.x, 6, 1e-9);
}

TEST_F(SceneTest, ValuesDefaultInertiaIsThatOfTheSolidBox) {
    rec().probePoints = 2;
    rec().pointData = {vec(0, 0, 0), vec(2, 3, 4)};
    rec().gridU = 2; // a surface, so that the points make its box
    rec().gridV = 1;
    void* p = keep(probe());
    struct Case {
        double mass;
        KxVECTOR expected;
    } cases[] = {{1, vec(25.0 / 12, 20.0 / 12, 13.0 / 12)}, {6, vec(25.0 / 2, 10, 13.0 / 2)}};
    for (const Case& c : cases) {
        double m = c.mass;
        KxSetAttrs(p, KxPRIMA_Mass, &m, KxTAG_END);
        KxVECTOR got{};
        KxGetAttrs(p, KxPRIMA_Inertia, &got, KxTAG_END);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9) << c.mass;
        EXPECT_NEAR(got.y, c.expected.y, 1e-9) << c.mass;
        EXPECT_NEAR(got.z, c.expected.z, 1e-9) << c.mass;
    }
    KxVECTOR own = vec(7, 8, 9), got{};
    KxSetAttrs(p, KxPRIMA_Inertia, &own, KxTAG_END);
    KxGetAttrs(p, KxPRIMA_Inertia, &got, KxTAG_END);
    EXPECT_DOUBLE_EQ(got.y, 8);
}

TEST_F(SceneTest, ValuesPhysicalSizeOfAMasslessObjectIsZero) {
    void* p = keep(probe());
    double m = 0, size = -1;
    KxSetAttrs(p, KxPRIMA_Mass, &m, KxTAG_END);
    EXPECT_EQ(KxGetAttrs(p, KxPRIMA_PhysicalSize, &size, KxTAG_END), 0);
    EXPECT_DOUBLE_EQ(size, 0);
    size = -1;
    EXPECT_EQ(KxGetAttrs(p, KxPRIMA_Size, &size, KxTAG_END), 0);
    EXPECT_GE(size, 0);
}

TEST_F(SceneTest, ValuesTextureMapChangesUpdateTheWire) {
    void* p = keep(probe());
    rec().wire.clear();
    KxSetAttrs(p, KxPRIMA_UVTextureMap, "map.png", KxTAG_END);
    EXPECT_EQ(rec().wire, (ValuesCalls{{KxPRIMM_UPDATEWIRE, int64_t(KxPRIMA_UVTextureMap)}}));
    const char* name = nullptr;
    KxGetAttrs(p, KxPRIMA_UVTextureMap, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "map.png");
}

TEST_F(SceneTest, ValuesPointsAreCopiedIntoTheObjectsArray) {
    rec().probePoints = 2;
    rec().pointData = {vec(0, 0, 0), vec(0, 0, 0)};
    void* p = keep(probe());
    const double given[] = {1, 2, 3, 4, 5, 6};
    KxSetAttrs(p, KxPRIMA_Points, given, KxTAG_END);
    EXPECT_DOUBLE_EQ(rec().pointData[0].z, 3);
    EXPECT_DOUBLE_EQ(rec().pointData[1].x, 4);
    EXPECT_DOUBLE_EQ(rec().pointData[1].z, 6);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, ValuesLatticePointsStayWithinTheirAttribute) {
    rec().probePoints = 2;
    void* p = keep(probe());
    const double given[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    KxSetAttrs(p, KxPRIMA_LatticePoints, given, KxTAG_END); // no attribute yet: nothing happens
    double* none = reinterpret_cast<double*>(1);
    KxGetAttrs(p, KxPRIMA_LatticePoints, &none, KxTAG_END);
    EXPECT_EQ(none, nullptr);
    auto* data = reinterpret_cast<double*>(
        KxSendMsgA3(p, KxPRIMM_NEWVARATTR, KxPRIMVA_LatticePoints, 0, KxArgWord(4)));
    ASSERT_NE(data, nullptr);
    rec().probePoints = 3; // more points than the attribute holds
    KxSetAttrs(p, KxPRIMA_LatticePoints, given, KxTAG_END);
    double* got = nullptr;
    KxGetAttrs(p, KxPRIMA_LatticePoints, &got, KxTAG_END);
    ASSERT_EQ(got, data);
    EXPECT_DOUBLE_EQ(got[0], 1);
    EXPECT_DOUBLE_EQ(got[7], 8);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, ValuesStoredFramesAndAxesComeBackInAbsoluteSpace) {
    void* p = keep(probe());
    KxVECTOR s = vec(2, 2, 2), t = vec(1, 0, 0);
    KxSetAttrs(p, KxPRIMA_MatrixScale, &s, KxTAG_END);
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    KxCOORDSYS cs{vec(3, 0, 0), vec(2, 0, 0), vec(0, 2, 0), vec(0, 0, 2)};
    KxSendMsgA3(p, KxTTM_SETCSTAG, reinterpret_cast<intptr_t>("Yval"), 0, &cs);
    constexpr uint32_t frame = (uint32_t('Y') << 24) | (uint32_t('v') << 16) | (uint32_t('a') << 8) | 'l';
    KxCOORDSYS got{};
    ASSERT_EQ(KxGetAttrs(p, frame, &got, KxTAG_END), 0);
    EXPECT_NEAR(got.origin.x, 3, 1e-9);
    EXPECT_NEAR(got.xaxis.x, 2, 1e-9);
    EXPECT_NEAR(got.zaxis.z, 2, 1e-9);
}

} // namespace
} // namespace scenetest
