// Native space of a primitive: saving, restoring and normalising the object's frame.
#include "scene_fixture.h"

namespace scenetest {
namespace {

KxCOORDSYS nativeTestSpace(void* obj) {
    KxCOORDSYS cs{};
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, &cs, KxTAG_END);
    return cs;
}

TEST_F(SceneTest, NativeSaveAndRestoreTheOwnMatrix) {
    void* p = keep(probe());
    KxVECTOR t = vec(3, 0, 0), s = vec(2, 2, 2);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_SETNATIVESPACE, 0, 0, nullptr), 1);
    KxSetAttrs(p, KxPRIMA_MatrixScale, &s, KxTAG_END);
    EXPECT_NEAR(nativeTestSpace(p).xaxis.x, 2, 1e-9);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RESTORENATIVESPACE, 0, 0, nullptr), 1);
    KxCOORDSYS cs = nativeTestSpace(p);
    EXPECT_NEAR(cs.xaxis.x, 1, 1e-9);
    EXPECT_NEAR(cs.origin.x, 3, 1e-9);
    // Without a saved space the matrix becomes the identity.
    void* q = keep(probe("q"));
    KxSetAttrs(q, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    KxSendMsgA3(q, KxPRIMM_RESTORENATIVESPACE, 0, 0, nullptr);
    EXPECT_NEAR(nativeTestSpace(q).origin.x, 0, 1e-9);
}

TEST_F(SceneTest, NativeNormalizeRebasesTheFrameOnTheGivenSpace) {
    void* p = keep(probe());
    KxVECTOR t = vec(3, 0, 0), s = vec(2, 2, 2);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxPRIMA_MatrixScale, &s, KxTAG_END);
    KxCOORDSYS unit{};
    KxCSIdentity(&unit);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_NORMALIZESPACE, 1, 0, &unit), reinterpret_cast<intptr_t>(p));
    KxCOORDSYS cs = nativeTestSpace(p);
    EXPECT_NEAR(cs.xaxis.x, 1, 1e-9);
    EXPECT_NEAR(cs.zaxis.z, 1, 1e-9);
    EXPECT_NEAR(cs.origin.x, 0, 1e-9);
    // The new frame is also the native one.
    KxMATRIX* native = nullptr;
    ASSERT_EQ(KxGetAttrs(p, KxPRIMA_NativeSpaceMatrix, &native, KxTAG_END), 0);
    KxMATRIX* own = nullptr;
    KxGetAttrs(p, KxPRIMA_Matrix, &own, KxTAG_END);
    ASSERT_NE(native, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(0, memcmp(native, own, sizeof(KxMATRIX)));
}

} // namespace
} // namespace scenetest
