// A point carried from object to parent space answers the point itself.
#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, ToParentPointAnswersTheArgument) {
    void* plain = keep(probe("plain"));
    void* moved = keep(probe("moved"));
    KxVECTOR t = vec(1, 2, 3);
    KxSetAttrs(moved, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    struct Case {
        void* obj;
        KxVECTOR expected;
    } cases[] = {{plain, vec(1, 1, 1)}, {moved, vec(2, 3, 4)}};
    for (const Case& c : cases) {
        KxVECTOR pt = vec(1, 1, 1);
        EXPECT_EQ(KxSendMsgA3(c.obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, &pt),
                  reinterpret_cast<intptr_t>(&pt));
        EXPECT_NEAR(pt.x, c.expected.x, 1e-12);
        EXPECT_NEAR(pt.z, c.expected.z, 1e-12);
    }
}

} // namespace
} // namespace scenetest
