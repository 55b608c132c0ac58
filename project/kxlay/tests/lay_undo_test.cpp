// Undo and redo across the sub-layers of a project.
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

class LayUndoTest : public LayTest {
  protected:
    void SetUp() override {
        LayTest::SetUp();
        p_ = project();
        ASSERT_NE(p_, nullptr);
        prims_ = attr(p_, KxLAYA_Prims);
        mats_ = attr(p_, KxLAYA_Materials);
        send(p_, KxLAYM_CLEARUNDO);
    }
    bool hasPrim(const char* name) {
        std::pair<std::string, bool> look{name, false};
        KxSendMsg(prims_, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &findHook, KxRA_HookData, &look, KxTAG_END);
        return look.second;
    }
    static int64_t findHook(void* o, int64_t data) {
        auto* look = reinterpret_cast<std::pair<std::string, bool>*>(data);
        if (nameOf(o) == look->first) look->second = true;
        return 1;
    }
    void addPrim(const char* name) {
        void* o = KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, name, KxTAG_END);
        ASSERT_NE(o, nullptr);
        KxSendMsgA3(prims_, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
        KxSendMsgA3(prims_, KxOLAYM_INSERT, 0, 0, o);
        KxSendMsgA3(prims_, KxOLAYM_RELEASE, 0, 0, nullptr);
    }
    void addMaterial(const char* name) {
        void* m = KxObjectCreate(KxCLID_MATERIALBASE, KxRA_Name, name, KxTAG_END);
        ASSERT_NE(m, nullptr);
        KxSendMsgA3(mats_, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
        KxSendMsgA3(mats_, KxOLAYM_INSERT, 0, 0, m);
        KxSendMsgA3(mats_, KxOLAYM_RELEASE, 0, 0, nullptr);
    }
    void* p_ = nullptr;
    void* prims_ = nullptr;
    void* mats_ = nullptr;
};

TEST_F(LayUndoTest, NothingToUndoChangesNothing) {
    EXPECT_EQ(send(p_, KxLAYM_CANUNDO), 0);
    EXPECT_EQ(send(p_, KxLAYM_CANREDO), 0);
    EXPECT_EQ(send(p_, KxLAYM_UNDO), 0);
    EXPECT_EQ(count(attr(p_, KxLAYA_Grids)), 1);
}

// Each undo of a sub-layer takes its redo step later than the one before, so time windows alone
// would redo one sub-layer per call; the group id ties the redo steps together.
TEST_F(LayUndoTest, OneUndoAndOneRedoSpanPrimitiveAndMaterialLayers) {
    for (int round = 0; round < 2; round++) {
        std::string prim = "box" + std::to_string(round), mat = "steel" + std::to_string(round);
        send(p_, KxLAYM_BEGINUNDOGROUP);
        send(p_, KxLAYM_BEGINUNDOGROUP); // nested: only counts
        addPrim(prim.c_str());
        send(p_, KxLAYM_ENDUNDOGROUP);
        addMaterial(mat.c_str());
        send(p_, KxLAYM_ENDUNDOGROUP);
        ASSERT_TRUE(hasPrim(prim.c_str()));
        ASSERT_EQ(count(mats_), round + 1);
        EXPECT_EQ(send(p_, KxLAYM_CANUNDO), 1);
        EXPECT_EQ(send(p_, KxLAYM_UNDO), 0);
        EXPECT_FALSE(hasPrim(prim.c_str())) << round;
        EXPECT_EQ(count(mats_), round) << round;
        EXPECT_EQ(send(p_, KxLAYM_CANREDO), 1);
        send(p_, KxLAYM_REDO);
        EXPECT_TRUE(hasPrim(prim.c_str())) << round;
        EXPECT_EQ(count(mats_), round + 1) << round;
        EXPECT_EQ(send(p_, KxLAYM_CANREDO), 0) << round;
    }
    // The earlier group still undoes as one after the later one.
    send(p_, KxLAYM_UNDO);
    send(p_, KxLAYM_UNDO);
    EXPECT_FALSE(hasPrim("box0"));
    EXPECT_EQ(count(mats_), 0);
}

TEST_F(LayUndoTest, OneUndoTakesAtMostAHundredSteps) {
    KxSetAttrs(p_, KxLAYA_UndoDepth, 130, KxTAG_END);
    send(p_, KxLAYM_BEGINUNDOGROUP);
    for (int i = 0; i < 120; i++)
        addMaterial(("m" + std::to_string(i)).c_str());
    send(p_, KxLAYM_ENDUNDOGROUP);
    ASSERT_EQ(count(mats_), 120);
    send(p_, KxLAYM_UNDO);
    EXPECT_EQ(count(mats_), 20);
    send(p_, KxLAYM_UNDO); // the rest of the group
    EXPECT_EQ(count(mats_), 0);
    send(p_, KxLAYM_REDO);
    EXPECT_EQ(count(mats_), 100);
}

TEST_F(LayUndoTest, CreationDepthReachesTheSubLayers) {
    void* q = KxObjectCreate(KxCLID_LAYER, KxLAYA_UndoDepth, 9, KxLAYA_Stripped, 0, KxTAG_END);
    ASSERT_NE(q, nullptr);
    projects_.push_back(q);
    for (uint32_t tag : {KxLAYA_Prims, KxLAYA_Materials, KxLAYA_Grids, KxLAYA_Images})
        EXPECT_EQ(intAttr(attr(q, tag), KxOLAYA_UndoDepth), 9) << tag;
}

TEST_F(LayUndoTest, StrippedProjectOpensNoGroup) {
    void* stripped = project(0x8);
    void* prims = attr(stripped, KxLAYA_Prims);
    send(stripped, KxLAYM_BEGINUNDOGROUP);
    EXPECT_EQ(intAttr(prims, KxOLAYA_UndoGroup), 0);
    send(stripped, KxLAYM_ENDUNDOGROUP);
    send(p_, KxLAYM_BEGINUNDOGROUP);
    EXPECT_NE(intAttr(prims_, KxOLAYA_UndoGroup), 0);
    send(p_, KxLAYM_ENDUNDOGROUP);
    EXPECT_EQ(intAttr(prims_, KxOLAYA_UndoGroup), 0);
}

TEST_F(LayUndoTest, ClearUndoEmptiesEverySubLayer) {
    send(p_, KxLAYM_BEGINUNDOGROUP);
    addPrim("a");
    addMaterial("m");
    send(p_, KxLAYM_ENDUNDOGROUP);
    EXPECT_EQ(send(p_, KxLAYM_CLEARUNDO), reinterpret_cast<intptr_t>(p_));
    EXPECT_EQ(send(p_, KxLAYM_CANUNDO), 0);
    EXPECT_EQ(intAttr(prims_, KxOLAYA_UndoGroup), 0);
}

} // namespace
} // namespace laytest
