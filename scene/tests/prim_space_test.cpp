// The primitive's matrix blocks beside its own matrix: lattice and texture components, the whole matrix
// as a space, and the native space.
#include <cstring>

#include "scene_fixture.h"

namespace scenetest {
namespace {

void expectVec(const KxVECTOR& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-9);
    EXPECT_NEAR(v.y, y, 1e-9);
    EXPECT_NEAR(v.z, z, 1e-9);
}

TEST_F(SceneTest, SpaceLatticeComponentsGiveOneRebuildAndOneReport) {
    void* p = keep(probe());
    rec().probe.clear();
    rec().changes.clear();
    KxVECTOR t = vec(1, 2, 3), s = vec(2, 3, 4);
    KxSetAttrs(p, KxPRIMA_LatticeMatrixTranslate, &t, KxPRIMA_LatticeMatrixScale, &s, KxTAG_END);
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0],
              (std::vector<uint32_t>{KxPRIMA_LatticeMatrixTranslate, KxPRIMA_LatticeMatrixScale}));
    for (uint32_t m : rec().probe)
        EXPECT_NE(m, KxPRIMM_MATRIXCHANGED) << "the object's own matrix did not change";
    KxVECTOR gt{}, gs{}, gr = vec(9, 9, 9);
    KxGetAttrs(p, KxPRIMA_LatticeMatrixTranslate, &gt, KxPRIMA_LatticeMatrixScale, &gs,
               KxPRIMA_LatticeMatrixRotate, &gr, KxTAG_END);
    expectVec(gt, 1, 2, 3);
    expectVec(gs, 2, 3, 4);
    expectVec(gr, 0, 0, 0);
    KxMATRIX* block = nullptr;
    KxGetAttrs(p, KxPRIMA_LatticeMatrix, &block, KxTAG_END);
    ASSERT_NE(block, nullptr);
    KxVECTOR o = vec(1, 1, 1);
    KxMxFTransform(&o, block);
    expectVec(o, 3, 5, 7);
}

TEST_F(SceneTest, SpaceComponentsOfAbsentBlocksAreIdentity) {
    void* p = keep(probe());
    struct Case {
        uint32_t tag;
        double v;
    } cases[] = {{KxPRIMA_LatticeMatrixTranslate, 0}, {KxPRIMA_LatticeMatrixScale, 1},
                 {KxPRIMA_TextureMatrixTranslate, 0}, {KxPRIMA_TextureMatrixScale, 1},
                 {KxPRIMA_TextureMatrixRotate, 0},    {KxPRIMA_TextureMatrixSkew, 0}};
    for (const Case& c : cases) {
        KxVECTOR v = vec(7, 7, 7);
        KxGetAttrs(p, c.tag, &v, KxTAG_END);
        expectVec(v, c.v, c.v, c.v);
    }
}

TEST_F(SceneTest, SpaceTextureComponentsBuildTheTextureMatrix) {
    void* p = keep(probe());
    KxVECTOR t = vec(0.5, 0, 0), s = vec(2, 2, 2);
    KxSetAttrs(p, KxPRIMA_TextureMatrixTranslate, &t, KxPRIMA_TextureMatrixScale, &s, KxTAG_END);
    KxVECTOR gt{}, gs{};
    KxGetAttrs(p, KxPRIMA_TextureMatrixTranslate, &gt, KxPRIMA_TextureMatrixScale, &gs, KxTAG_END);
    expectVec(gt, 0.5, 0, 0);
    expectVec(gs, 2, 2, 2);
    // A later component keeps the earlier ones.
    KxVECTOR t2 = vec(0, 1, 0);
    KxSetAttrs(p, KxPRIMA_TextureMatrixTranslate, &t2, KxTAG_END);
    KxGetAttrs(p, KxPRIMA_TextureMatrixScale, &gs, KxTAG_END);
    expectVec(gs, 2, 2, 2);
}

TEST_F(SceneTest, SpaceSetsTheWholeMatrixAndNullLeavesNoStaleCache) {
    void* p = keep(probe());
    KxMATRIX m;
    KxMxTranslate(&m, 5, 0, 0);
    rec().probe.clear();
    KxSetAttrs(p, KxPRIMA_Space, &m, KxTAG_END);
    int changed = 0;
    for (uint32_t x : rec().probe)
        changed += x == KxMM_CHANGED;
    EXPECT_EQ(changed, 1);
    KxVECTOR o = vec(0, 0, 0);
    KxSendMsgA3(p, KxPRIMM_POINTTOABSSPACE, 0, 0, &o); // fills the cache
    expectVec(o, 5, 0, 0);
    KxSetAttrs(p, KxPRIMA_Space, nullptr, KxTAG_END);
    o = vec(0, 0, 0);
    KxSendMsgA3(p, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    expectVec(o, 0, 0, 0);
}

TEST_F(SceneTest, SpaceNativeMatrixIsCopiedAndSeenFromAbsoluteSpace) {
    void* top = keep(level("top"));
    void* p = probe("child");
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, p);
    KxVECTOR t = vec(0, 10, 0);
    KxSetAttrs(top, KxPRIMA_MatrixTranslate, &t, KxTAG_END);

    KxCOORDSYS cs{};
    KxGetAttrs(p, KxPRIMA_NativeSpace, &cs, KxTAG_END);
    expectVec(cs.origin, 0, 0, 0); // no native matrix: the identity frame

    KxMATRIX native;
    KxMxTranslate(&native, 1, 0, 0);
    KxSetAttrs(p, KxPRIMA_NativeSpaceMatrix, &native, KxTAG_END);
    KxMxTranslate(&native, 100, 0, 0); // the object keeps its own copy
    KxGetAttrs(p, KxPRIMA_NativeSpace, &cs, KxTAG_END);
    expectVec(cs.origin, 1, 10, 0);
    expectVec(cs.xaxis, 1, 0, 0);

    KxSetAttrs(p, KxPRIMA_NativeSpaceMatrix, nullptr, KxTAG_END);
    KxMATRIX* block = reinterpret_cast<KxMATRIX*>(1);
    KxGetAttrs(p, KxPRIMA_NativeSpaceMatrix, &block, KxTAG_END);
    EXPECT_EQ(block, nullptr);
    KxGetAttrs(p, KxPRIMA_NativeSpace, &cs, KxTAG_END);
    expectVec(cs.origin, 0, 0, 0);
}

// Deleting an object frees its lattice, texture and native blocks (the leak checker sees the rest).
TEST_F(SceneTest, SpaceBlocksGoWithTheObject) {
    void* p = probe();
    KxVECTOR t = vec(1, 0, 0);
    KxMATRIX native;
    KxMxIdentity(&native);
    KxSetAttrs(p, KxPRIMA_LatticeMatrixTranslate, &t, KxPRIMA_TextureMatrixTranslate, &t,
               KxPRIMA_NativeSpaceMatrix, &native, KxTAG_END);
    KxObjectDelete(p);
}

KxMATRIX* spaceTestBlock(void* obj, uint32_t id) {
    KxMATRIX* m = nullptr;
    KxGetAttrs(obj, id, &m, KxTAG_END);
    return m;
}

// A copy holds blocks of its own with the same values; deleting both frees each block once.
TEST_F(SceneTest, SpaceCopySharesNoMatrixBlock) {
    void* p = keep(probe());
    KxVECTOR t = vec(1, 2, 3);
    KxMATRIX native;
    KxMxTranslate(&native, 4, 0, 0);
    KxSetAttrs(p, KxPRIMA_LatticeMatrixTranslate, &t, KxPRIMA_TextureMatrixTranslate, &t,
               KxPRIMA_NativeSpaceMatrix, &native, KxTAG_END);
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(p, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    for (uint32_t id : {KxPRIMA_LatticeMatrix, KxPRIMVA_TextureMatrix, KxPRIMA_NativeSpaceMatrix}) {
        KxMATRIX* from = spaceTestBlock(p, id);
        KxMATRIX* to = spaceTestBlock(c, id);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        EXPECT_NE(from, to);
        EXPECT_EQ(memcmp(from, to, sizeof(KxMATRIX)), 0);
    }
}

// Assigning replaces the destination's blocks: reused when the source has one, freed when not.
TEST_F(SceneTest, SpaceAssignCopiesOrDropsTheBlocks) {
    void* src = keep(probe("src"));
    void* dst = keep(probe("dst"));
    KxVECTOR t = vec(1, 2, 3), u = vec(7, 7, 7);
    KxMATRIX native;
    KxMxTranslate(&native, 4, 0, 0);
    KxSetAttrs(src, KxPRIMA_LatticeMatrixTranslate, &t, KxTAG_END);
    KxSetAttrs(dst, KxPRIMA_LatticeMatrixTranslate, &u, KxPRIMA_NativeSpaceMatrix, &native, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(dst, KxRM_ASSIGN, 0, 0, src), 1);
    KxVECTOR got{};
    KxGetAttrs(dst, KxPRIMA_LatticeMatrixTranslate, &got, KxTAG_END);
    expectVec(got, 1, 2, 3);
    EXPECT_NE(spaceTestBlock(dst, KxPRIMA_LatticeMatrix), spaceTestBlock(src, KxPRIMA_LatticeMatrix));
    EXPECT_EQ(spaceTestBlock(dst, KxPRIMA_NativeSpaceMatrix), nullptr);
    EXPECT_EQ(spaceTestBlock(dst, KxPRIMVA_TextureMatrix), nullptr);
}

} // namespace
} // namespace scenetest
