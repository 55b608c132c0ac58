// The level class: children, the tree walks, searches and change propagation.
#include <cstring>

#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, LevelDefaultNamesCount) {
    void* a = keep(level());
    void* b = keep(level());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const char* na = static_cast<KxObjectHeader*>(a)->name;
    const char* nb = static_cast<KxObjectHeader*>(b)->name;
    ASSERT_TRUE(na && nb);
    EXPECT_EQ(strncmp(na, "level", 5), 0);
    EXPECT_EQ(atoi(nb + 5), atoi(na + 5) + 1);
    void* named = keep(level("scene"));
    EXPECT_STREQ(static_cast<KxObjectHeader*>(named)->name, "scene");
}

TEST_F(SceneTest, LevelAddRemoveAndCounts) {
    void* root = keep(level("scene"));
    void* a = probe("a");
    void* b = probe("b");
    EXPECT_EQ(KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, a), 1);
    EXPECT_EQ(KxSendMsgA3(root, KxLEVM_INSERT, 0, 0, b), 1); // null predecessor: first
    int32_t count = 0;
    KxGetAttrs(root, KxLEVA_SubCount, &count, KxTAG_END);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(KxSendMsgA3(root, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)), reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(KxSendMsgA3(root, KxLEVM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("a")),
              reinterpret_cast<intptr_t>(a));
    void* parent = nullptr;
    KxGetAttrs(a, KxPRIMA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, root);
    KxSendMsgA3(a, KxRM_REF, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(root, KxLEVM_REMOVE, 0, 0, a), 1);
    KxGetAttrs(root, KxLEVA_SubCount, &count, KxTAG_END);
    EXPECT_EQ(count, 1);
    keep(a);
}

// A child added to a second level leaves the first one's list.
TEST_F(SceneTest, LevelAddingMovesChildFromOldParent) {
    void* one = keep(level("one"));
    void* two = keep(level("two"));
    void* c = probe("c");
    KxSendMsgA3(one, KxLEVM_ADDTAIL, 0, 0, c);
    KxSendMsgA3(two, KxLEVM_ADDTAIL, 0, 0, c);
    int32_t n1 = -1, n2 = -1;
    KxGetAttrs(one, KxLEVA_SubCount, &n1, KxTAG_END);
    KxGetAttrs(two, KxLEVA_SubCount, &n2, KxTAG_END);
    EXPECT_EQ(n1, 0);
    EXPECT_EQ(n2, 1);
    void* parent = nullptr;
    KxGetAttrs(c, KxPRIMA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, two);
    EXPECT_EQ(static_cast<KxObjectHeader*>(c)->refcount, 1);
}

TEST_F(SceneTest, LevelParentAttributeMovesChild) {
    void* one = keep(level("one"));
    void* two = keep(level("two"));
    void* c = probe("c");
    KxSendMsgA3(one, KxLEVM_ADDTAIL, 0, 0, c);
    KxSetAttrs(c, KxPRIMA_Parent, two, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(two, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)), reinterpret_cast<intptr_t>(c));
    EXPECT_EQ(KxSendMsgA3(one, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)), 0);
}

// A deep tree: common parents, paths, name and tag searches and matrices down the chain.
TEST_F(SceneTest, LevelDeepTreeSearches) {
    void* root = keep(level("scene"));
    void* at = root;
    std::vector<void*> chain{root};
    KxVECTOR step = vec(1, 0, 0);
    for (int i = 1; i < 25; i++) {
        char name[16];
        snprintf(name, sizeof name, "l%d", i);
        void* l = level(name);
        KxSetAttrs(l, KxPRIMA_MatrixTranslate, &step, KxTAG_END);
        KxSendMsgA3(at, KxLEVM_ADDTAIL, 0, 0, l);
        chain.push_back(l);
        at = l;
    }
    void* ball = probe("ball");
    void* cube = probe("cube");
    KxSendMsgA3(at, KxLEVM_ADDTAIL, 0, 0, ball);
    KxSendMsgA3(chain[12], KxLEVM_ADDTAIL, 0, 0, cube);

    EXPECT_EQ(KxSendMsgA3(ball, KxPRIMM_FINDCOMMONPARENT, 0, 0, cube), reinterpret_cast<intptr_t>(chain[12]));
    EXPECT_EQ(KxSendMsgA3(ball, KxPRIMM_FINDCOMMONPARENT, 0, 0, ball), reinterpret_cast<intptr_t>(ball));
    void* other = keep(level("other"));
    EXPECT_EQ(KxSendMsgA3(ball, KxPRIMM_FINDCOMMONPARENT, 0, 0, other), 0);
    EXPECT_EQ(KxSendMsgA3(ball, KxPRIMM_ISPARENT, 0, 0, root), 1);
    EXPECT_EQ(KxSendMsgA3(root, KxPRIMM_ISPARENT, 0, 0, ball), 0);

    EXPECT_EQ(KxSendMsgA3(cube, KxPRIMM_FINDBYNAME, 0, 0, const_cast<char*>("ball")),
              reinterpret_cast<intptr_t>(ball));
    EXPECT_EQ(KxSendMsgA3(root, KxPRIMM_FINDBYNAME, 0, 0, const_cast<char*>("nothing")), 0);

    char path[512];
    EXPECT_EQ(KxSendMsgA3(ball, KxPRIMM_MAKENAME, sizeof path, reinterpret_cast<intptr_t>(chain[23]), path),
              1);
    EXPECT_STREQ(path, "/l23/l24/ball");
    EXPECT_EQ(KxSendMsgA3(ball, KxPRIMM_MAKENAME, 8, 0, path), 0); // too short

    KxVECTOR o = vec(0, 0, 0);
    KxSendMsgA3(ball, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    EXPECT_NEAR(o.x, 24, 1e-9);
    // Moving an ancestor reaches the cached matrices below it.
    KxVECTOR far = vec(101, 0, 0);
    KxSetAttrs(chain[1], KxPRIMA_MatrixTranslate, &far, KxTAG_END);
    o = vec(0, 0, 0);
    KxSendMsgA3(ball, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    EXPECT_NEAR(o.x, 124, 1e-9);
    KxSendMsgA3(ball, KxPRIMM_POINTTOOBJSPACE, 0, 0, &o);
    EXPECT_NEAR(o.x, 0, 1e-9);
}

TEST_F(SceneTest, LevelPathOfSceneGroupBall) {
    void* scene = keep(level("scene"));
    void* group = level("group");
    void* ball = probe("ball");
    KxSendMsgA3(scene, KxLEVM_ADDTAIL, 0, 0, group);
    KxSendMsgA3(group, KxLEVM_ADDTAIL, 0, 0, ball);
    char path[64];
    ASSERT_EQ(KxSendMsgA3(ball, KxPRIMM_MAKENAME, sizeof path, 0, path), 1);
    EXPECT_STREQ(path, "/scene/group/ball");
}

TEST_F(SceneTest, LevelChangeClimbsToRootClearingBoxes) {
    void* root = keep(level("scene"));
    void* mid = level("mid");
    void* leaf = probe("leaf");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, mid);
    KxSendMsgA3(mid, KxLEVM_ADDTAIL, 0, 0, leaf);
    for (void* o : {root, mid})
        KxSendMsgA3(o, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxVECTOR t = vec(1, 0, 0);
    KxSetAttrs(leaf, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    for (void* o : {root, mid})
        EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_BBOXCACHED)), 0);
}

TEST_F(SceneTest, LevelCopyCopiesChildrenDeeply) {
    void* root = keep(level("scene", 1));
    void* a = probe("a");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, a);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(root, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    int32_t type = 0, count = 0;
    KxGetAttrs(copy, KxLEVA_Boolean, &type, KxLEVA_SubCount, &count, KxTAG_END);
    EXPECT_EQ(type, 1);
    ASSERT_EQ(count, 1);
    void* ca = reinterpret_cast<void*>(KxSendMsgA3(copy, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)));
    EXPECT_NE(ca, a);
    void* parent = nullptr;
    KxGetAttrs(ca, KxPRIMA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, copy);
}

int64_t levelTestStep(int64_t, void*, double, double) {
    return 0;
}

TEST_F(SceneTest, LevelRefusesSimulationWithoutStep) {
    ReportCapture report;
    EXPECT_EQ(KxSendClassMsg3(KxCLID_LEVEL, KxLEVCM_REGISTERSIMULATIONFUNC, 141001, 0, KxLEVA_SimInitFunc,
                              reinterpret_cast<void*>(&levelTestStep), KxTAG_END),
              0);
    EXPECT_NE(report.text().find("without a step function"), std::string::npos);
}

struct SimSeen {
    std::vector<std::pair<void*, void*>> pairs;
};
SimSeen& simSeen() {
    static SimSeen s;
    return s;
}
void levelTestPairStep(int64_t, void* a, void* b, double, double) {
    simSeen().pairs.push_back({a, b});
}

TEST_F(SceneTest, LevelRunsPairSimulation) {
    simSeen().pairs.clear();
    ASSERT_EQ(KxSendClassMsg3(KxCLID_LEVEL, KxLEVCM_REGISTERSIMULATIONFUNC, KxLEVA_SubCount, 1,
                              KxLEVA_SimStepFunc, reinterpret_cast<void*>(&levelTestPairStep), KxTAG_END),
              1);
    void* root = keep(KxObjectCreate(KxCLID_LEVEL, KxLEVA_Simulation, 1, KxTAG_END));
    void* kids[3];
    for (void*& k : kids) {
        k = level();
        void* inner = probe();
        KxSendMsgA3(k, KxLEVM_ADDTAIL, 0, 0, inner); // a child count of 1 takes part
        KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, k);
    }
    double t0 = 0, t1 = 1;
    KxSendMsgA3(root, KxPRIMM_SETINTERVAL, 0, reinterpret_cast<intptr_t>(&t0), &t1);
    ASSERT_EQ(simSeen().pairs.size(), 3u);
    double interval = 0;
    KxSendMsgA3(kids[0], KxPRIMM_GETINTERVAL, 0, 0, &interval);
    EXPECT_EQ(interval, 1.0); // the step reached the children
    EXPECT_EQ(simSeen().pairs[0], std::make_pair(kids[0], kids[1]));
    EXPECT_EQ(simSeen().pairs[2], std::make_pair(kids[1], kids[2]));
    KxSendClassMsgA3(KxCLID_LEVEL, KxRCM_FREECACHE, 0, 0, nullptr);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, LevelColourAndQualitiesAreInherited) {
    void* root = keep(level("scene"));
    void* child = probe("child");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, child);
    KxVECTOR c{};
    KxGetAttrs(child, KxPRIMA_Color, &c, KxTAG_END);
    EXPECT_EQ(c.x, 1.0); // white at the root
    KxVECTOR own = vec(0.2, 0.2, 0.2);
    KxSetAttrs(child, KxPRIMA_Color, &own, KxTAG_END);
    KxVECTOR grey = vec(0.5, 0.5, 0.5);
    KxSetAttrs(root, KxPRIMA_Color, &grey, KxTAG_END);
    KxGetAttrs(child, KxPRIMA_Color, &c, KxTAG_END);
    EXPECT_NEAR(c.x, 0.5, 1e-12); // the level's colour took the child's own away
    KxVECTOR t{};
    KxGetAttrs(child, KxPRIMA_Transparency, &t, KxTAG_END);
    EXPECT_EQ(t.x, 0.0);

    int32_t q = -1;
    KxSetAttrs(root, KxPRIMA_WireQuality, 3, KxTAG_END);
    KxGetAttrs(child, KxPRIMA_WireQuality, &q, KxTAG_END);
    EXPECT_EQ(q, 3);
    KxSetAttrs(child, KxPRIMA_WireQuality, 6, KxTAG_END);
    KxGetAttrs(child, KxPRIMA_WireQuality, &q, KxTAG_END);
    EXPECT_EQ(q, 6);
    void* lone = keep(probe("lone"));
    KxGetAttrs(lone, KxPRIMA_WireQuality, &q, KxTAG_END);
    EXPECT_EQ(q, 5); // byte 3 of the class default 7, 5, 1, 5
    KxGetAttrs(lone, KxPRIMA_TextureQuality, &q, KxTAG_END);
    EXPECT_EQ(q, 7);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, LevelBoxCoversMovedChildren) {
    rec().gridU = rec().gridV = 2;
    rec().probePoints = 2;
    rec().pointData = {vec(0, 0, 0), vec(1, 1, 1)};
    void* root = keep(level("scene"));
    void* a = probe("a");
    void* b = probe("b");
    KxVECTOR t = vec(5, 0, 0);
    KxSetAttrs(b, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, b);
    double box[6];
    EXPECT_EQ(KxSendMsgA3(root, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 6);
    EXPECT_EQ(box[5], 1);
    int32_t dims = 0;
    KxGetAttrs(root, KxPRIMA_Dimensions, &dims, KxTAG_END);
    EXPECT_EQ(dims, 2);
    void* empty = keep(level());
    EXPECT_EQ(KxSendMsgA3(empty, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 0);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, LevelCopyWithoutChildrenKeepsTheSource) {
    void* root = keep(level("scene"));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, probe("a"));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, probe("b"));
    void* bare = keep(reinterpret_cast<void*>(KxSendMsgA3(root, KxPRIMM_COPYWITHOUTCHILDREN, 0, 0, nullptr)));
    ASSERT_NE(bare, nullptr);
    int32_t n = -1;
    KxGetAttrs(bare, KxLEVA_SubCount, &n, KxTAG_END);
    EXPECT_EQ(n, 0);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, probe("c")); // the source's list is whole again
    KxGetAttrs(root, KxLEVA_SubCount, &n, KxTAG_END);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(KxSendMsgA3(root, KxLEVM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("c")),
              KxSendMsgA3(root, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(2)));
    void* deep = keep(reinterpret_cast<void*>(KxSendMsgA3(root, KxPRIMM_COPYWITHWIRE, 0, 0, nullptr)));
    KxGetAttrs(deep, KxLEVA_SubCount, &n, KxTAG_END);
    EXPECT_EQ(n, 3);
}

} // namespace
} // namespace scenetest
