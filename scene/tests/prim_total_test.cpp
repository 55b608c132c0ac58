// Components of the absolute transformation of a primitive under a transformed parent.
#include "scene_fixture.h"

namespace scenetest {
namespace {

KxVECTOR totalTestGet(void* obj, uint32_t tag) {
    KxVECTOR v = vec(-99, -99, -99);
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

TEST_F(SceneTest, TotalComponentsMakeTheAbsoluteValueTheGivenOne) {
    struct Case {
        uint32_t total, own;
        KxVECTOR given, ownExpected;
    } cases[] = {
        {KxPRIMA_TotalTranslate, KxPRIMA_MatrixTranslate, vec(5, 2, 0), vec(2, 1, 0)},
        {KxPRIMA_TotalScale, KxPRIMA_MatrixScale, vec(4, 6, 2), vec(2, 3, 1)},
    };
    for (const Case& c : cases) {
        void* top = keep(level("top"));
        void* leaf = probe("leaf");
        KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, leaf);
        KxVECTOR s = vec(2, 2, 2), t = vec(1, 0, 0);
        KxSetAttrs(top, KxPRIMA_MatrixScale, &s, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
        KxVECTOR given = c.given;
        KxSetAttrs(leaf, c.total, &given, KxTAG_END);
        KxVECTOR total = c.total == KxPRIMA_TotalTranslate ? totalTestGet(leaf, KxPRIMA_Position)
                                                           : totalTestGet(leaf, c.total);
        KxVECTOR own = totalTestGet(leaf, c.own);
        EXPECT_NEAR(total.x, c.given.x, 1e-9) << c.total;
        EXPECT_NEAR(total.y, c.given.y, 1e-9) << c.total;
        EXPECT_NEAR(own.x, c.ownExpected.x, 1e-9) << c.total;
        EXPECT_NEAR(own.y, c.ownExpected.y, 1e-9) << c.total;
        EXPECT_NEAR(own.z, c.ownExpected.z, 1e-9) << c.total;
    }
}

TEST_F(SceneTest, TotalRotateOfARootReportsAllFourComponentsOnce) {
    void* p = keep(probe());
    rec().changes.clear();
    rec().probe.clear();
    KxVECTOR r = vec(0.5, 0, 0); // radians
    KxSetAttrs(p, KxPRIMA_TotalRotate, &r, KxTAG_END);
    KxVECTOR got = totalTestGet(p, KxPRIMA_TotalRotate), own = totalTestGet(p, KxPRIMA_MatrixRotate);
    EXPECT_NEAR(got.x, 0.5, 1e-9);
    EXPECT_NEAR(own.x, 0.5, 1e-9);
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0], (std::vector<uint32_t>{KxPRIMA_MatrixTranslate, KxPRIMA_MatrixScale,
                                                       KxPRIMA_MatrixRotate, KxPRIMA_MatrixSkew}));
}

} // namespace
} // namespace scenetest
