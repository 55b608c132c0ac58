// The level's attribute descriptions: static descriptors and one "Children" element per child.
#include "scene_fixture.h"

namespace scenetest {
namespace {

struct LevDescrTestNode {
    KxNode node;
    const KxTagDescr* table;
};

TEST_F(SceneTest, LevelDescribesItsChildrenThenItsStaticAttributes) {
    void* top = keep(level("top"));
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, probe("ball"));
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, probe("Children"));
    KxList list;
    KxNewList(&list);
    ASSERT_NE(KxSendMsgA3(top, KxRM_MAKETAGLIST, 0, 0, &list), 0);
    ASSERT_NE(list.head->succ, nullptr);
    const KxTagDescr* t = reinterpret_cast<LevDescrTestNode*>(list.head)->table;
    ASSERT_NE(t, nullptr);
    struct Row {
        const char* name;
        uint32_t tag, type;
        uint16_t flags;
        int32_t index;
    } expect[] = {{"ball", 143509, 22, 32, 0},
                  {"Children", 143509, 22, 32, 1},
                  {"Simulate", 143504, 17, 2, 0},
                  {"Children", 143509, 22, 32, 0},
                  {"NoBooleanWire", 143510, 17, 0, 0}};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(t[i].name, expect[i].name);
        EXPECT_EQ(t[i].tag, expect[i].tag);
        EXPECT_EQ(t[i].type, expect[i].type);
        EXPECT_EQ(t[i].flags, expect[i].flags);
        EXPECT_EQ(t[i].index, expect[i].index);
    }
    EXPECT_EQ(t[5].name, nullptr);
    // The primitive's table follows the level's.
    ASSERT_NE(list.head->succ->succ, nullptr);
    EXPECT_STREQ(reinterpret_cast<LevDescrTestNode*>(list.head->succ)->table[0].name, "LatticeSize");
    KxSendMsgA3(top, KxRM_FREETAGLIST, 0, 0, &list);
    EXPECT_EQ(list.head->succ, nullptr);
}

TEST_F(SceneTest, LevelFindsDescriptorsByNameStaticFirst) {
    void* top = keep(level("top"));
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, probe("a"));
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, probe("Children"));
    KxTagDescr d{};
    ASSERT_EQ(KxSendMsgA3(top, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Children"), 0, &d), 1);
    EXPECT_EQ(d.name, nullptr); // the static one, not the child
    EXPECT_EQ(d.index, 0);
    ASSERT_EQ(KxSendMsgA3(top, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("a"), 0, &d), 1);
    EXPECT_STREQ(d.name, "a");
    EXPECT_EQ(d.tag, 143509u);
    EXPECT_EQ(d.index, 0);
    // Names of the primitive are still found.
    ASSERT_EQ(KxSendMsgA3(top, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Translate"), 0, &d), 1);
    EXPECT_EQ(d.tag, KxPRIMA_MatrixTranslate);
    char name[64] = {};
    EXPECT_EQ(KxSendMsgA3(top, KxRM_NAMEFORTAG, 143510, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "NoBooleanWire");
    KxSendMsgA3(top, KxRM_NAMEFORTAG, 143509, 0, name);
    EXPECT_STREQ(name, "Children");
    // The root's search builds and frees the whole list itself.
    ASSERT_EQ(KxSendMsgA3(top, KxRM_FINDTAGDESCR, 143504, 0, &d), 1);
    EXPECT_STREQ(d.name, "Simulate");
}

} // namespace
} // namespace scenetest
