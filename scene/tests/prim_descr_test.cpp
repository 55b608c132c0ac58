// The primitive class's attribute descriptions: descriptor lists, names and the search for a tag value.
#include <cstring>

#include "kx/kxttagids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

struct DescrNode { // a node of a descriptor list
    KxNode node;
    const KxTagDescr* table;
};

std::vector<const KxTagDescr*> tablesOf(KxList* list) {
    std::vector<const KxTagDescr*> out;
    for (KxNode* n = list->head; n && n->succ; n = n->succ)
        out.push_back(reinterpret_cast<DescrNode*>(n)->table);
    return out;
}

int32_t rows(const KxTagDescr* t) {
    int32_t n = 0;
    while (t && t[n].name)
        n++;
    return n;
}

class PrimDescrTest : public SceneTest {
  protected:
    void make(void* obj) {
        KxNewList(&list_);
        ASSERT_EQ(KxSendMsgA3(obj, KxRM_MAKETAGLIST, 0, 0, &list_), 1);
    }
    void release(void* obj) {
        KxSendMsgA3(obj, KxRM_FREETAGLIST, 0, 0, &list_);
        EXPECT_EQ(list_.head->succ, nullptr) << "the free left nodes behind";
    }
    KxList list_{};
};

TEST_F(PrimDescrTest, FixedTableHas78RowsInOrder) {
    void* p = keep(probe());
    make(p);
    auto tables = tablesOf(&list_);
    ASSERT_GE(tables.size(), 2u);
    const KxTagDescr* t = tables[0];
    ASSERT_EQ(rows(t), 78);
    struct Row {
        int32_t at;
        const char* name;
        uint32_t tag, type;
        uint16_t flags;
        int32_t rot;
    } expect[] = {
        {0, "LatticeSize", KxPRIMA_LatticeSelectedArraySize, 1, 0x20, 0},
        {4, "Rotate Quaternion", KxPRIMA_MatrixRotate, 10, 2, 4},
        {5, "Rotate HPB", KxPRIMA_MatrixRotateHPB, 10, 2, 1},
        {10, "TotalSkew", KxPRIMA_TotalSkew, 10, 0, 0},
        {13, "LatticeRotate", KxPRIMA_LatticeMatrixRotate, 10, 2, 1},
        {15, "LatticePoints", KxPRIMA_LatticePoints, 11, 0x242, 0},
        {18, "TextureRotate", KxPRIMA_TextureMatrixRotate, 10, 2, 1},
        {20, "Color", KxPRIMA_Color, 8, 2, 0},
        {34, "Charge", KxPRIMA_Charge, 2, 2, 0},
        {41, "FluidFriction", KxPRIMA_FluidFrictionCoefficients, 10, 2, 0},
        {54, "ImpactLevel", KxPRIMA_ImpactLevel, 2, 0, 0},
        {60, "Parent", KxPRIMA_Parent, 22, 0, 0},
        {66, "PointCount", KxPRIMA_PointCount, 1, 0, 0},
        {70, "CausticsEnabled", KxPRIMA_CausticsOn, 17, 2, 0},
        {77, "UVDisplacementMax", KxPRIMA_UVDisplacementMax, 2, 2, 0},
    };
    for (const Row& r : expect) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(t[r.at].name, r.name);
        EXPECT_EQ(t[r.at].tag, r.tag);
        EXPECT_EQ(t[r.at].type, r.type);
        EXPECT_EQ(t[r.at].flags, r.flags);
        EXPECT_EQ(t[r.at].rotRep, r.rot);
        EXPECT_EQ(t[r.at].index, 0);
    }
    EXPECT_EQ(t[15].countTag, KxPRIMA_PointCount);
    EXPECT_EQ(t[15].sizeTag, KxPRIMA_LatticePointSize);
    EXPECT_EQ(t[15].selTag, KxPRIMA_PointsSelection);
    EXPECT_EQ(t[16].countTag, 0u);
    // The next node is the superclass's, not a second one of this class.
    EXPECT_NE(tables[1], t);
    release(p);
}

TEST_F(PrimDescrTest, LatticeMapsAddSelectionAndWeightEntries) {
    void* p = keep(probe());
    rec().probePointType = 11;
    KxLatticeMap mapped{}, follows{}, empty{};
    mapped.index = 7, mapped.count = 2, mapped.target = 3;
    follows.index = 9, follows.count = 0, follows.target = 1;
    empty.index = 4, empty.count = 0, empty.target = 2;
    KxList maps;
    KxNewList(&maps);
    KxAddTail(&maps, &mapped.node);
    KxAddTail(&maps, &follows.node);
    KxAddTail(&maps, &empty.node);
    KxSetAttrs(p, KxPRIMA_LatticeReferences, &maps, KxPRIMA_Flags, int32_t(KxPRIMF_LATTICEMAPPED), KxTAG_END);

    make(p);
    auto tables = tablesOf(&list_);
    ASSERT_GE(tables.size(), 3u);
    const KxTagDescr* sel = tables[1];
    ASSERT_EQ(rows(sel), 3);
    struct Row {
        const char* name;
        uint32_t tag, type;
        uint16_t flags;
        uint32_t size;
    } expect[] = {
        {"SelectedLatticePoints0", KxPRIMA_LatticeSelectedPoints, 10, 0x62, KxPRIMA_LatticeSelectedItemSize},
        {"LatticeSelectedWeights1", KxPRIMA_LatticeSelectedWeights, 2, 0x262, KxTTA_FloatSize},
        {"SelectedPoints2", KxPRIMA_SelectedPoints, 11, 0x862, KxPRIMA_PointSize},
    };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_STREQ(sel[i].name, expect[i].name);
        EXPECT_EQ(sel[i].tag, expect[i].tag);
        EXPECT_EQ(sel[i].type, expect[i].type);
        EXPECT_EQ(sel[i].flags, expect[i].flags);
        EXPECT_EQ(sel[i].index, 7);
        EXPECT_EQ(sel[i].countTag, KxPRIMA_LatticeSelectedArraySize);
        EXPECT_EQ(sel[i].sizeTag, expect[i].size);
    }
    const KxTagDescr* weights = tables[2];
    ASSERT_EQ(rows(weights), 1);
    EXPECT_STREQ(weights[0].name, "LatticeWeight0");
    EXPECT_EQ(weights[0].tag, KxPRIMA_MapWeight);
    EXPECT_EQ(weights[0].flags, 0x22);
    EXPECT_EQ(weights[0].index, 9);
    EXPECT_EQ(weights[0].countTag, 0u);
    release(p);

    KxSetAttrs(p, KxPRIMA_LatticeReferences, nullptr, KxPRIMA_Flags, 0, KxTAG_END);
}

TEST_F(PrimDescrTest, LatticeMapsWithoutItemsGiveNodesWithoutArrays) {
    void* p = keep(probe());
    KxLatticeMap other{};
    other.target = 2;
    KxList maps;
    KxNewList(&maps);
    KxAddTail(&maps, &other.node);
    KxSetAttrs(p, KxPRIMA_LatticeReferences, &maps, KxPRIMA_Flags, int32_t(KxPRIMF_LATTICEMAPPED), KxTAG_END);
    make(p);
    auto tables = tablesOf(&list_);
    ASSERT_GE(tables.size(), 3u);
    EXPECT_EQ(tables[1], nullptr);
    EXPECT_EQ(tables[2], nullptr);
    release(p);
    KxSetAttrs(p, KxPRIMA_LatticeReferences, nullptr, KxPRIMA_Flags, 0, KxTAG_END);
}

TEST_F(PrimDescrTest, UserChannelsAreDescribedOnceEach) {
    void* p = keep(probe());
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Glow"), 2, KxArgWord(900001)),
              0);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Tint"), 8, KxArgWord(900002)),
              0);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("MyColor"), 8,
                          KxArgWord(KxPRIMA_Color)),
              0);
    make(p);
    auto tables = tablesOf(&list_);
    ASSERT_GE(tables.size(), 2u);
    const KxTagDescr* ch = tables[1];
    ASSERT_EQ(rows(ch), 2);
    EXPECT_STREQ(ch[0].name, "Glow");
    EXPECT_EQ(ch[0].tag, 900001u);
    EXPECT_EQ(ch[0].sizeTag, KxTTA_FloatSize);
    EXPECT_STREQ(ch[1].name, "Tint");
    EXPECT_EQ(ch[1].sizeTag, KxTTA_ColorSize);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(ch[i].flags, 2);
        EXPECT_EQ(ch[i].index, -1);
    }
    release(p);

    char name[64] = {};
    EXPECT_EQ(KxSendMsgA3(p, KxRM_NAMEFORTAG, 900001, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "Glow");
    // The table wins over a channel of the same tag.
    KxSendMsgA3(p, KxRM_NAMEFORTAG, KxPRIMA_Color, 0, name);
    EXPECT_STREQ(name, "Color");
    KxTagDescr d{};
    ASSERT_EQ(KxSendMsgA3(p, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Tint"), 0, &d), 1);
    EXPECT_EQ(d.tag, 900002u);
    EXPECT_EQ(d.type, 8u);
    EXPECT_EQ(d.sizeTag, KxTTA_ColorSize);
    ASSERT_EQ(KxSendMsgA3(p, KxRM_FINDTAGDESCR, 900001, 0, &d), 1);
    EXPECT_STREQ(d.name, "Glow");
    EXPECT_EQ(d.index, -1);
}

// Freeing takes exactly the nodes that building added, even when the object changed in between.
TEST_F(PrimDescrTest, FreeAfterAChannelWasAddedLeavesNothingBehind) {
    void* p = keep(probe());
    make(p);
    size_t built = tablesOf(&list_).size();
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Late"), 2, KxArgWord(900003)),
              0);
    EXPECT_EQ(tablesOf(&list_).size(), built);
    release(p);
    // And the other way round: a channel removed between building and freeing.
    make(p);
    KxSendMsgA3(p, KxPRIMM_REMOVECHANNEL, 0, 0, const_cast<char*>("Late"));
    release(p);
}

TEST_F(PrimDescrTest, NamesAndDescriptorsOfTheTable) {
    void* p = keep(probe());
    char name[64] = {};
    struct NameCase {
        uint32_t tag;
        const char* name;
    } names[] = {{KxPRIMA_MatrixRotate, "Rotate Quaternion"},
                 {KxPRIMA_CausticsOn, "CausticsEnabled"},
                 {KxPRIMA_DefaultSpin, "Spin"},
                 {KxPRIMA_LatticeSelectedItemSize, "LatticeItemSize"}};
    for (const NameCase& c : names) {
        name[0] = 0;
        EXPECT_EQ(KxSendMsgA3(p, KxRM_NAMEFORTAG, c.tag, 0, name), reinterpret_cast<intptr_t>(name));
        EXPECT_STREQ(name, c.name);
    }
    KxTagDescr d{};
    d.name = "x";
    ASSERT_EQ(KxSendMsgA3(p, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Rotate HPB"), 0, &d), 1);
    EXPECT_EQ(d.tag, KxPRIMA_MatrixRotateHPB);
    EXPECT_EQ(d.type, 10u);
    EXPECT_EQ(d.rotRep, 1);
    EXPECT_EQ(d.name, nullptr);
    // Names are matched exactly.
    EXPECT_EQ(KxSendMsgA3(p, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("rotate hpb"), 0, &d), 0);
    ASSERT_EQ(KxSendMsgA3(p, KxRM_FINDTAGDESCR, KxPRIMA_LatticePoints, 0, &d), 1);
    EXPECT_STREQ(d.name, "LatticePoints");
    EXPECT_EQ(d.countTag, KxPRIMA_PointCount);
    // What the class does not describe goes to the superclasses.
    ASSERT_EQ(KxSendMsgA3(p, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Name"), 0, &d), 1);
    EXPECT_EQ(d.tag, uint32_t(KxRA_Name));
}

TEST_F(PrimDescrTest, IndexedNamesFormatTheIndex) {
    void* p = keep(probe());
    struct Case {
        uint32_t tag;
        int32_t index;
        const char* name;
    } cases[] = {{KxPRIMA_MapWeight, 3, "LatticeWeight3"},
                 {KxPRIMA_LatticeSelectedPoints, 12, "SelectedLatticePoints12"},
                 {KxPRIMA_LatticeSelectedWeights, 0, "LatticeSelectedWeights0"},
                 {KxPRIMA_LatticePointWeights, 5, "LatticePointWeights5"},
                 {KxPRIMA_SelectedPoints, -2, "SelectedPoints-2"}};
    for (const Case& c : cases) {
        char name[64] = {};
        EXPECT_EQ(KxSendMsgA3(p, KxRM_NAMEFORINDEXEDTAG, c.tag, c.index, name), 1);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(PrimDescrTest, FindTagCloseSkipsTheAskerAndIgnoresZero) {
    constexpr uint32_t key = KxTypedTag('I', 900900);
    void* top = keep(level("top"));
    void* a = probe("a");
    void* b = probe("b");
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, b);
    KxSetAttrs(a, key, 5, KxTAG_END);
    KxSetAttrs(b, key, 5, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_FINDTAGCLOSE, key, 5, a), reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_FINDTAGCLOSE, key, 5, nullptr), reinterpret_cast<intptr_t>(a));
    // Value 0 is found by the object itself only, never by the hierarchy search.
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_FINDTAGCLOSEHIERARCHY, key, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_FINDTAGCLOSE, KxTypedTag('I', 900901), 0, a), 0);
}

} // namespace
} // namespace scenetest
