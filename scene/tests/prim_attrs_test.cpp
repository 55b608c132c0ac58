// Material and physics values of a primitive: own values, values inherited from parents, defaults.
#include <set>

#include "scene_fixture.h"

namespace scenetest {
namespace {

double attrsTestFloat(void* obj, uint32_t tag) {
    double v = -99;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

TEST_F(SceneTest, AttrsDefaultsOfARootObject) {
    void* p = keep(probe());
    struct Case {
        uint32_t tag;
        double value;
    } cases[] = {{KxPRIMA_Alpha, 0},   {KxPRIMA_Scope, 1},    {KxPRIMA_UVDisplacementMax, 1},
                 {KxPRIMA_Mass, 1},    {KxPRIMA_Rigidity, 1}, {KxPRIMA_ImpactDuration, 1},
                 {KxPRIMA_Density, 0}, {KxPRIMA_Charge, 0},   {KxPRIMA_ImpactLevel, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(attrsTestFloat(p, c.tag), c.value) << c.tag;
    KxVECTOR f{}, s = vec(9, 9, 9);
    KxGetAttrs(p, KxPRIMA_FluidFrictionCoefficients, &f, KxPRIMA_SpecularColor, &s, KxTAG_END);
    EXPECT_DOUBLE_EQ(f.x, 0.1);
    EXPECT_DOUBLE_EQ(f.z, 0.1);
    EXPECT_DOUBLE_EQ(s.y, 0);
}

TEST_F(SceneTest, AttrsMaterialValuesComeFromTheNearestAncestor) {
    void* top = keep(level("top"));
    void* mid = level("mid");
    void* leaf = probe("leaf");
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, mid);
    KxSendMsgA3(mid, KxLEVM_ADDTAIL, 0, 0, leaf);
    double alpha = 0.25, scope = 3, mass = 7;
    KxVECTOR uv = vec(1, 2, 3);
    KxSetAttrs(top, KxPRIMA_Alpha, &alpha, KxPRIMA_Scope, &scope, KxPRIMA_Mass, &mass, KxPRIMA_UVCoords, &uv,
               KxTAG_END);
    EXPECT_DOUBLE_EQ(attrsTestFloat(leaf, KxPRIMA_Alpha), 0.25);
    EXPECT_DOUBLE_EQ(attrsTestFloat(leaf, KxPRIMA_Scope), 3);
    KxVECTOR got{};
    KxGetAttrs(leaf, KxPRIMA_UVCoords, &got, KxTAG_END);
    EXPECT_DOUBLE_EQ(got.z, 3);
    // Physics values are not inherited.
    EXPECT_DOUBLE_EQ(attrsTestFloat(leaf, KxPRIMA_Mass), 1);
    // A value of the object's own, or of a nearer ancestor, wins.
    double midAlpha = 0.5, own = 0.75;
    KxSetAttrs(mid, KxPRIMA_Alpha, &midAlpha, KxTAG_END);
    EXPECT_DOUBLE_EQ(attrsTestFloat(leaf, KxPRIMA_Alpha), 0.5);
    KxSetAttrs(leaf, KxPRIMA_Alpha, &own, KxTAG_END);
    EXPECT_DOUBLE_EQ(attrsTestFloat(leaf, KxPRIMA_Alpha), 0.75);
}

TEST_F(SceneTest, AttrsClassIconIsSharedAndDroppedByTheCache) {
    void* a = keep(probe("a"));
    void* b = keep(probe("b"));
    void* first = nullptr;
    void* second = nullptr;
    KxGetAttrs(a, KxRA_Icon, &first, KxTAG_END);
    KxGetAttrs(b, KxRA_Icon, &second, KxTAG_END);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(KxSendMsgA3(KxClassFind(KxCLID_PRIMITIVE), KxRCM_FREECACHE, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxRCM_FREECACHE, 0, 0, nullptr), 1);
    void* third = nullptr;
    KxGetAttrs(a, KxRA_Icon, &third, KxTAG_END);
    EXPECT_NE(third, nullptr);
}

int32_t attrsTestInt(void* obj, uint32_t tag) {
    int32_t v = -99;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

TEST_F(SceneTest, AttrsOptionsArePackedIntoWords) {
    void* p = keep(probe());
    KxSetAttrs(p, KxPRIMA_Gravity, 3, KxPRIMA_Collision, 1, KxPRIMA_Explode, 1, KxPRIMA_CollisionAccuracy, 9,
               KxTAG_END);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_Gravity), 3);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_Collision), 1);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_Magnetism), 0);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_SimulOptions), 0x01030000);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_Explode), 1);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_Impact), 0);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_ExtraFlags), 0x8);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_CollisionAccuracy), 9);
    // A word that becomes 0 is removed.
    KxSetAttrs(p, KxPRIMA_Gravity, 0, KxPRIMA_Collision, 0, KxPRIMA_Explode, 0, KxTAG_END);
    int32_t word = 0;
    EXPECT_NE(KxGetAttrs(p, KxPRIMA_SimulOptions, &word, KxTAG_END), 0);
    EXPECT_NE(KxGetAttrs(p, KxPRIMA_ExtraFlags, &word, KxTAG_END), 0);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_Gravity), 0);
}

TEST_F(SceneTest, AttrsCausticsResolutionIsClampedAndDefaultIsNotStored) {
    void* p = keep(probe());
    KxSetAttrs(p, KxPRIMA_CausticsW, 255, KxTAG_END);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_CausticsW), 0); // both halves 255: nothing stored
    KxSetAttrs(p, KxPRIMA_CausticsW, 30000, KxTAG_END);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_CausticsW), 20000);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_CausticsH), 255);
    KxSetAttrs(p, KxPRIMA_CausticsH, -4, KxTAG_END);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_CausticsH), 0);
}

TEST_F(SceneTest, AttrsLatticeReferencesFollowTheFlag) {
    void* p = keep(probe());
    KxList maps;
    KxNewList(&maps);
    KxSetAttrs(p, KxPRIMA_LatticeReferences, &maps, KxTAG_END);
    EXPECT_NE(attrsTestInt(p, KxPRIMA_Flags) & int32_t(KxPRIMF_LATTICEMAPPED), 0);
    KxSetAttrs(p, KxPRIMA_LatticeReferences, nullptr, KxTAG_END);
    EXPECT_EQ(attrsTestInt(p, KxPRIMA_Flags) & int32_t(KxPRIMF_LATTICEMAPPED), 0);
}

TEST_F(SceneTest, AttrsRenderIdsAreUniqueAmongLivingObjectsAndASetIdWins) {
    // Objects whose addresses agree in the low 32 bits still get different ids; copies get their own.
    std::vector<void*> objs;
    for (int32_t i = 0; i < 64; i++)
        objs.push_back(keep(i % 2 ? probe() : level()));
    objs.push_back(keep(reinterpret_cast<void*>(KxSendMsgA3(objs[0], KxRM_COPY, 0, 0, nullptr))));
    std::set<int64_t> ids;
    for (void* o : objs) {
        int64_t id = KxPrimRenderId(o);
        EXPECT_NE(id, 0);
        EXPECT_EQ(KxPrimRenderId(o), id); // the same on every read
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), objs.size());
    // A value set on the object is answered instead.
    KxSetAttrs(objs[1], KxPRIMA_RenderId, 77, KxTAG_END);
    EXPECT_EQ(KxPrimRenderId(objs[1]), 77);
    // A deleted object's id goes to the next object made, never to one alive.
    void* gone = probe();
    int64_t goneId = KxPrimRenderId(gone);
    KxObjectDelete(gone);
    void* next = keep(probe());
    EXPECT_EQ(KxPrimRenderId(next), goneId);
    EXPECT_EQ(ids.count(goneId), 0u);
}

} // namespace
} // namespace scenetest
