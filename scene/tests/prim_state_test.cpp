// The state record of an enabled primitive: cached size and centre of gravity, and the messages that
// clear its bits.
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t stateClass = 900820;
int32_t stateSizeCount = 0, stateCogCount = 0;

int64_t stateDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxPRIMM_COMPUTESIZE) {
        *static_cast<double*>(args) = ++stateSizeCount;
        return 1;
    }
    if (method == KxPRIMM_COMPUTECOG) {
        *static_cast<KxVECTOR*>(args) = KxVECTOR{double(++stateCogCount), 0, 0};
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class PrimStateTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        stateSizeCount = stateCogCount = 0;
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), stateClass, stateDispatcher, 0, KxRCA_Name,
                                "stateprobe", KxTAG_END),
                  nullptr);
    }
};

double stateSize(void* obj) {
    double v = -1;
    KxGetAttrs(obj, KxPRIMA_Size, &v, KxTAG_END);
    return v;
}

double stateCog(void* obj) {
    KxVECTOR v{};
    KxGetAttrs(obj, KxPRIMA_CenterOfGravity, &v, KxTAG_END);
    return v.x;
}

TEST_F(PrimStateTest, StateBitsKeepAndDropTheCachedValues) {
    void* p = keep(KxObjectCreate(stateClass, KxTTA_Enabled, 1, KxTAG_END));
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(stateSize(p), 1);
    EXPECT_DOUBLE_EQ(stateCog(p), 1);
    EXPECT_DOUBLE_EQ(stateSize(p), 1); // cached
    EXPECT_DOUBLE_EQ(stateCog(p), 1);
    struct Case {
        uint32_t method;
        double size, cog;
    } cases[] = {
        {KxPRIMM_CLEARSTATEBIT0, 2, 1},
        {KxPRIMM_CLEARSTATEBIT1, 2, 2},
        {KxPRIMM_POINTSCHANGED, 3, 3},
    };
    for (const Case& c : cases) {
        KxSendMsgA3(p, c.method, 0, 0, nullptr);
        EXPECT_DOUBLE_EQ(stateSize(p), c.size) << c.method;
        EXPECT_DOUBLE_EQ(stateCog(p), c.cog) << c.method;
    }
}

TEST_F(PrimStateTest, StateWithoutRecordComputesEveryTime) {
    void* p = keep(KxObjectCreate(stateClass, KxTAG_END));
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(stateSize(p), 1);
    EXPECT_DOUBLE_EQ(stateSize(p), 2);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_CLEARSTATEBIT0, 0, 0, nullptr), reinterpret_cast<intptr_t>(p));
}

} // namespace
} // namespace scenetest
