// The fractal tree: registration, growth counts and placement, regrowth, progress and cancel, the stored
// branch angle and bad files.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kx/kxfratre.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

constexpr uint32_t stickClass = 900870; // a segment from (0, 0, 0) to (1, 0, 0) in object space
constexpr uint32_t watchedTreeClass = 900871;

// What the watched tree saw of its own progress and growth.
struct TreeLog {
    std::vector<int64_t> totals; // args of every progress begin
    std::vector<std::string> titles;
    int32_t steps = 0;
    int32_t cancelAt = -1; // the progress step that answers "cancelled"
    int32_t queued = 0;    // growths put on the idle queue
};
TreeLog& treeLog() {
    static TreeLog log;
    return log;
}

int64_t stickDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object || method != KxPRIMM_GETFREENETFRAMEEX) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* t = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxCOORDSYS*>(args);
    KxMATRIX m;
    KxMxIdentity(&m);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
    KxVECTOR o{t[0], 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    KxMxTransform(&out->origin, &m, &o);
    KxMxTransformL(&out->xaxis, &m, &x);
    KxMxTransformL(&out->yaxis, &m, &y);
    KxMxTransformL(&out->zaxis, &m, &z);
    return 1;
}

int64_t watchedTreeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    switch (method) {
    case KxPRIMM_PROGRESSBEGIN:
        treeLog().totals.push_back(reinterpret_cast<intptr_t>(args));
        treeLog().titles.push_back(p1 ? reinterpret_cast<const char*>(p1) : "");
        return 1;
    case KxPRIMM_PROGRESSTO: treeLog().steps++; return treeLog().steps == treeLog().cancelAt ? 1 : 0;
    case KxPRIMM_PROGRESSEND: return 1;
    case KxTTM_DOMSGAWHENIDLE:
        if (p1 == reinterpret_cast<intptr_t>(obj) && p2 == KxFRATREM_UPDATETARGETS) treeLog().queued++;
        return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class FractalTreeTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        treeLog() = TreeLog{};
        ASSERT_EQ(KxRegisterFractalTreeClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), stickClass, stickDispatcher, 0, KxRCA_Name,
                                "stick", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_FRACTALTREE), watchedTreeClass, watchedTreeDispatcher, 0,
                                KxRCA_Name, "watchedtree", KxTAG_END),
                  nullptr);
    }

    // A scene level holding a watched tree with a stick trunk and, optionally, a stick leaf.
    static void* plantTree(void* root, bool leaf) {
        void* tree = KxObjectCreate(watchedTreeClass, KxTAG_END);
        KxSendMsgA3(tree, KxLEVM_ADDTAIL, 1, 0, KxObjectCreate(stickClass, KxRA_Name, "trunk", KxTAG_END));
        if (leaf)
            KxSendMsgA3(tree, KxLEVM_ADDTAIL, 1, 0, KxObjectCreate(stickClass, KxRA_Name, "leaf", KxTAG_END));
        KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, tree);
        return tree;
    }
    void* scene(bool leaf, void** tree) {
        void* root = keep(level("root"));
        *tree = plantTree(root, leaf);
        return root;
    }
    static std::vector<void*> children(void* level) {
        std::vector<void*> out;
        for (int64_t i = 0;; i++) {
            void* c = reinterpret_cast<void*>(KxSendMsgA3(level, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
            if (!c) return out;
            out.push_back(c);
        }
    }
    // Grown objects in the parent: name "trunk" for segments, "leaf" for leaves.
    static int32_t grown(void* root, const char* name) {
        int32_t n = 0;
        for (void* c : children(root))
            if (strcmp(static_cast<KxObjectHeader*>(c)->name, name) == 0) n++;
        return n;
    }
    static KxVECTOR at(void* stick, double t) {
        KxCOORDSYS f{};
        double p[3] = {t, 0, 0};
        KxSendMsgA3(stick, KxPRIMM_GETFREENETFRAMEEX, 0, reinterpret_cast<intptr_t>(p), &f);
        return f.origin;
    }
};

TEST_F(FractalTreeTest, RegistersAsALevelWithDefaults) {
    KxClass* cl = KxClassFind(KxCLID_FRACTALTREE);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_LEVEL);
    EXPECT_EQ(cl->version, KxFRATRE_CLASSVERSION);
    EXPECT_STREQ(cl->hdr.name, "kxfratre");
    EXPECT_STREQ(cl->displayName, "Fractal Tree");
    EXPECT_STREQ(cl->vendor, "Quendrel");
    EXPECT_EQ(KxRegisterFractalTreeClass(app_), 1);
    void* a = keep(KxObjectCreate(KxCLID_FRACTALTREE, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_FRACTALTREE, KxTAG_END));
    std::string na = static_cast<KxObjectHeader*>(a)->name, nb = static_cast<KxObjectHeader*>(b)->name;
    ASSERT_EQ(na.rfind("fractal tree", 0), 0u) << na;
    EXPECT_EQ(std::stoi(nb.substr(12)), std::stoi(na.substr(12)) + 1);
    EXPECT_DOUBLE_EQ(getNum(a, KxFRATREA_Age), 4.0);
    EXPECT_DOUBLE_EQ(getNum(a, KxFRATREA_BranchAngle), 0.7853981634);
    EXPECT_EQ(getInt(a, KxFRATREA_BranchCount), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxPRIMM_ISCHILDDEPENDENT, 0, 0, nullptr), 1);
    struct Row {
        const char* name;
        uint32_t tag;
        uint32_t type;
    };
    for (const Row& r : {Row{"Age", KxFRATREA_Age, 2}, Row{"Branch Angle", KxFRATREA_BranchAngle, 2},
                         Row{"Branc Count", KxFRATREA_BranchCount, 1}}) {
        char name[64] = {};
        EXPECT_NE(KxSendMsgA3(a, KxRM_NAMEFORTAG, r.tag, 0, name), 0) << r.name;
        EXPECT_STREQ(name, r.name);
        KxTagDescr found{};
        EXPECT_EQ(KxSendMsgA3(a, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(r.name), 0, &found), 1);
        EXPECT_EQ(found.tag, r.tag);
        EXPECT_EQ(found.type, r.type);
        EXPECT_EQ(found.flags, 2);
    }
    // One icon for the class until its cache is freed.
    void *first = nullptr, *second = nullptr;
    KxGetAttrs(a, KxRA_Icon, &first, KxTAG_END);
    KxGetAttrs(b, KxRA_Icon, &second, KxTAG_END);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(KxSendMsgA3(cl, KxRCM_FREECACHE, 0, 0, nullptr), 1);
    KxGetAttrs(a, KxRA_Icon, &second, KxTAG_END);
    EXPECT_NE(second, nullptr);
    // The counts are 16 bits wide.
    KxSetAttrs(a, KxFRATREA_BranchCount, 70000, KxTAG_END);
    EXPECT_EQ(getInt(a, KxFRATREA_BranchCount), 32767);
}

TEST_F(FractalTreeTest, GrowsGenerationsOfSegmentsAndLeaves) {
    struct Case {
        double age;
        int32_t count;
        bool leaf;
        int64_t total;     // progress total
        int32_t segments;  // grown segments
        int32_t leaves;    // grown leaves
        int32_t lastCalls; // progress steps: one per call of the last generation
    };
    const Case cases[] = {
        {4.0, 1, true, 32, 14, 8, 8},  {2.5, 1, true, 8, 6, 4, 4}, {4.0, 0, true, 1, 3, 1, 1},
        {3.0, 2, false, 81, 12, 0, 9}, {1.0, 1, true, 4, 0, 1, 1}, {4.0, 1, false, 32, 14, 0, 8},
    };
    for (const Case& c : cases) {
        treeLog() = TreeLog{};
        void* tree = nullptr;
        void* root = scene(c.leaf, &tree);
        KxSetAttrs(tree, KxFRATREA_BranchCount, c.count, KxTAG_END);
        treeLog() = TreeLog{};
        KxSetAttrs(tree, KxFRATREA_Age, &c.age, KxTAG_END);
        ASSERT_EQ(treeLog().totals.size(), 1u) << c.age;
        EXPECT_EQ(treeLog().totals[0], c.total) << c.age << " " << c.count;
        EXPECT_EQ(treeLog().titles[0], "Constructing tree, please wait...");
        EXPECT_EQ(grown(root, "trunk"), c.segments) << c.age << " " << c.count;
        EXPECT_EQ(grown(root, "leaf"), c.leaves) << c.age << " " << c.count;
        EXPECT_EQ(treeLog().steps, c.lastCalls) << c.age << " " << c.count;
        // The templates stay in the tree.
        EXPECT_EQ(children(tree).size(), c.leaf ? 2u : 1u);
    }
}

TEST_F(FractalTreeTest, PlacesContinuationsBranchesAndLeaves) {
    void* tree = nullptr;
    void* root = scene(true, &tree);
    double half = std::acos(-1.0) / 2, age = 2;
    KxSetAttrs(tree, KxFRATREA_BranchAngle, &half, KxFRATREA_Age, &age, KxTAG_END);
    std::vector<void*> segs, leaves;
    for (void* c : children(root)) {
        if (c == tree) continue;
        (strcmp(static_cast<KxObjectHeader*>(c)->name, "trunk") == 0 ? segs : leaves).push_back(c);
    }
    ASSERT_EQ(segs.size(), 2u);
    ASSERT_EQ(leaves.size(), 2u);
    // The continuation carries on from the trunk's end; the side branch turns by the branch angle there.
    EXPECT_TRUE(near(at(segs[0], 0), vec(1, 0, 0), 1e-9)) << show(at(segs[0], 0));
    EXPECT_TRUE(near(at(segs[0], 1), vec(2, 0, 0), 1e-9)) << show(at(segs[0], 1));
    EXPECT_TRUE(near(at(segs[1], 0), vec(1, 0, 0), 1e-9)) << show(at(segs[1], 0));
    KxVECTOR end = at(segs[1], 1);
    EXPECT_NEAR(end.x, 1, 1e-9) << show(end);
    EXPECT_NEAR(std::hypot(end.y, end.z), 1, 1e-9) << show(end);
    // Leaves sit at the ends of the last generation.
    EXPECT_TRUE(near(at(leaves[0], 0), vec(2, 0, 0), 1e-9)) << show(at(leaves[0], 0));
    EXPECT_TRUE(near(at(leaves[1], 0), end, 1e-9)) << show(at(leaves[1], 0));
}

TEST_F(FractalTreeTest, GrowsInAbsoluteSpaceUnderMovedTreesAndParents) {
    struct Case {
        KxVECTOR parentMove, treeMove, start, end;
    };
    const Case cases[] = {
        {vec(0, 0, 0), vec(0, 0, 5), vec(1, 0, 5), vec(2, 0, 5)},
        {vec(0, 3, 0), vec(0, 0, 0), vec(1, 3, 0), vec(2, 3, 0)},
        {vec(0, 3, 0), vec(0, 0, 5), vec(1, 3, 5), vec(2, 3, 5)},
    };
    for (const Case& c : cases) {
        void* tree = nullptr;
        void* root = scene(false, &tree);
        KxMATRIX m;
        KxMxTranslate(&m, c.parentMove.x, c.parentMove.y, c.parentMove.z);
        KxSetAttrs(root, KxPRIMA_Matrix, &m, KxTAG_END);
        KxMxTranslate(&m, c.treeMove.x, c.treeMove.y, c.treeMove.z);
        KxSetAttrs(tree, KxPRIMA_Matrix, &m, KxTAG_END);
        KxSetAttrs(tree, KxFRATREA_BranchCount, 0, KxTAG_END);
        double age = 2;
        KxSetAttrs(tree, KxFRATREA_Age, &age, KxTAG_END);
        std::vector<void*> segs;
        for (void* k : children(root))
            if (k != tree) segs.push_back(k);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_TRUE(near(at(segs[0], 0), c.start, 1e-9)) << show(at(segs[0], 0)) << " " << show(c.start);
        EXPECT_TRUE(near(at(segs[0], 1), c.end, 1e-9)) << show(at(segs[0], 1)) << " " << show(c.end);
    }
}

TEST_F(FractalTreeTest, AChangedChildQueuesOneGrowth) {
    void* tree = nullptr;
    scene(false, &tree);
    void* trunk = reinterpret_cast<void*>(KxSendMsgA3(tree, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)));
    treeLog() = TreeLog{};
    KxSendMsgA3(tree, KxPRIMM_CHILDCHANGED, reinterpret_cast<intptr_t>(trunk), 0, trunk);
    KxSendMsgA3(tree, KxPRIMM_CHILDCHANGED, reinterpret_cast<intptr_t>(trunk), 0, trunk);
    EXPECT_EQ(treeLog().queued, 1);
    EXPECT_TRUE(treeLog().totals.empty()); // not grown at once
    KxSendMsgA3(tree, KxFRATREM_UPDATETARGETS, 0, 0, nullptr);
    KxSendMsgA3(tree, KxPRIMM_CHILDCHANGED, reinterpret_cast<intptr_t>(trunk), 0, trunk);
    EXPECT_EQ(treeLog().queued, 2);
}

TEST_F(FractalTreeTest, RegrowthReplacesOnlyItsOwnGrowth) {
    void* tree = nullptr;
    void* root = scene(true, &tree);
    void* other = KxObjectCreate(stickClass, KxRA_Name, "trunk", KxTAG_END);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, other);
    void* tree2 = plantTree(root, false); // a second tree beside the first
    double two = 2, zero = 0;
    KxSetAttrs(tree2, KxFRATREA_Age, &two, KxTAG_END); // 2 segments of its own
    KxSetAttrs(tree, KxFRATREA_Age, &two, KxTAG_END);  // 2 segments, 2 leaves
    EXPECT_EQ(grown(root, "trunk"), 1 + 2 + 2);
    EXPECT_EQ(KxSendMsgA3(tree, KxFRATREM_UPDATETARGETS, 0, 0, nullptr), 1);
    EXPECT_EQ(grown(root, "trunk"), 1 + 2 + 2);
    EXPECT_EQ(grown(root, "leaf"), 2);
    // Age 0 removes the growth and grows nothing.
    treeLog() = TreeLog{};
    KxSetAttrs(tree, KxFRATREA_Age, &zero, KxTAG_END);
    EXPECT_EQ(grown(root, "trunk"), 1 + 2);
    EXPECT_EQ(grown(root, "leaf"), 0);
    EXPECT_TRUE(treeLog().totals.empty());
    auto kids = children(root);
    EXPECT_NE(std::find(kids.begin(), kids.end(), other), kids.end());
    EXPECT_NE(std::find(kids.begin(), kids.end(), tree), kids.end());
    EXPECT_NE(std::find(kids.begin(), kids.end(), tree2), kids.end());
    // Nothing to grow from: no parent, or no first child.
    void* lone = keep(KxObjectCreate(KxCLID_FRACTALTREE, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(lone, KxFRATREM_UPDATETARGETS, 0, 0, nullptr), 0);
    void* bare = KxObjectCreate(KxCLID_FRACTALTREE, KxTAG_END);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, bare);
    EXPECT_EQ(KxSendMsgA3(bare, KxFRATREM_UPDATETARGETS, 0, 0, nullptr), 0);
}

TEST_F(FractalTreeTest, EverySetValueGrowsOnceAndTheTotalIsBounded) {
    void* tree = nullptr;
    scene(false, &tree);
    double a = 0.5, b = 0.6, age = 2;
    treeLog() = TreeLog{};
    KxSetAttrs(tree, KxFRATREA_BranchAngle, &a, KxFRATREA_BranchAngle, &b, KxFRATREA_Age, &age, KxTAG_END);
    EXPECT_EQ(treeLog().totals.size(), 3u);
    EXPECT_DOUBLE_EQ(getNum(tree, KxFRATREA_BranchAngle), 0.6);
    struct Case {
        int32_t count;
        double age;
        int64_t total;
    };
    // Growth is cancelled at the first step; only the total matters here.
    for (const Case& c :
         {Case{1000, 10, INT32_MAX}, Case{2, 40, INT32_MAX}, Case{-5, 4, 0}, Case{1, 30, INT32_MAX}}) {
        KxSetAttrs(tree, KxFRATREA_BranchCount, c.count, KxTAG_END);
        treeLog() = TreeLog{};
        treeLog().cancelAt = 1;
        KxSetAttrs(tree, KxFRATREA_Age, &c.age, KxTAG_END);
        ASSERT_EQ(treeLog().totals.size(), 1u);
        EXPECT_EQ(treeLog().totals[0], c.total) << c.count << " " << c.age;
        EXPECT_EQ(treeLog().steps, 1);
    }
}

TEST_F(FractalTreeTest, AHugeAgeStopsAtTheGenerationLimit) {
    for (double age : {300.0, double(INFINITY)}) {
        void* tree = nullptr;
        void* root = scene(true, &tree);
        KxSetAttrs(tree, KxFRATREA_BranchCount, 0, KxTAG_END);
        reports_.clear();
        KxSetAttrs(tree, KxFRATREA_Age, &age, KxTAG_END);
        EXPECT_EQ(grown(root, "trunk"), 256) << age;
        EXPECT_EQ(grown(root, "leaf"), 0) << age;
        EXPECT_TRUE(reported("stops growing")) << age;
    }
}

TEST_F(FractalTreeTest, CancelStopsTheGrowth) {
    void* tree = nullptr;
    void* root = scene(true, &tree);
    treeLog().cancelAt = 1;
    KxSendMsgA3(tree, KxFRATREM_UPDATETARGETS, 0, 0, nullptr);
    // The first chain down to the first leaf, nothing after it.
    EXPECT_EQ(treeLog().steps, 1);
    EXPECT_EQ(grown(root, "trunk"), 3);
    EXPECT_EQ(grown(root, "leaf"), 1);
}

TEST_F(FractalTreeTest, StoresTheBranchAngle) {
    void* tree = keep(KxObjectCreate(KxCLID_FRACTALTREE, KxTAG_END));
    // Set without growing: no parent.
    double age = 2.5, angle = 0.3;
    KxSetAttrs(tree, KxFRATREA_Age, &age, KxFRATREA_BranchAngle, &angle, KxFRATREA_BranchCount, 3, KxTAG_END);
    std::string file = path("tree.iff");
    ASSERT_TRUE(writeShape(tree, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(back)->clid, KxCLID_FRACTALTREE);
    EXPECT_DOUBLE_EQ(getNum(back, KxFRATREA_Age), 2.5);
    EXPECT_DOUBLE_EQ(getNum(back, KxFRATREA_BranchAngle), 0.3);
    EXPECT_EQ(getInt(back, KxFRATREA_BranchCount), 3);
    // A file that holds 0 in the angle's place (as older writers did) keeps the default angle.
    std::string old = path("old.iff");
    ASSERT_TRUE(writeShape(tree, old, KxCLID_FRACTALTREE, -1, [](void* f) {
        double a = 1.5, zero = 0;
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &a);
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &zero);
        KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(2));
    }));
    void* older = loadShape(old);
    ASSERT_NE(older, nullptr);
    EXPECT_DOUBLE_EQ(getNum(older, KxFRATREA_Age), 1.5);
    EXPECT_DOUBLE_EQ(getNum(older, KxFRATREA_BranchAngle), 0.7853981634);
    EXPECT_EQ(getInt(older, KxFRATREA_BranchCount), 2);
    // Cut short after the age: refused with a report.
    std::string cut = path("cut.iff");
    ASSERT_TRUE(writeShape(tree, cut, KxCLID_FRACTALTREE, -1, [](void* f) {
        double a = 1.5;
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &a);
    }));
    reports_.clear();
    EXPECT_EQ(loadShape(cut), nullptr);
    EXPECT_TRUE(reported("cut short"));
}

TEST_F(FractalTreeTest, AssignsOnlyFromATree) {
    void* a = keep(KxObjectCreate(KxCLID_FRACTALTREE, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_FRACTALTREE, KxTAG_END));
    double age = 7, angle = 0.1;
    KxSetAttrs(b, KxFRATREA_Age, &age, KxFRATREA_BranchAngle, &angle, KxFRATREA_BranchCount, 4, KxTAG_END);
    EXPECT_NE(KxSendMsgA3(a, KxRM_ASSIGN, 0, 0, b), 0);
    EXPECT_DOUBLE_EQ(getNum(a, KxFRATREA_Age), 7);
    EXPECT_DOUBLE_EQ(getNum(a, KxFRATREA_BranchAngle), 0.1);
    EXPECT_EQ(getInt(a, KxFRATREA_BranchCount), 4);
    void* lev = keep(level("plain"));
    reports_.clear();
    EXPECT_EQ(KxSendMsgA3(a, KxRM_ASSIGN, 0, 0, lev), 0);
    EXPECT_TRUE(reported("cannot assign"));
    EXPECT_DOUBLE_EQ(getNum(a, KxFRATREA_Age), 7);
}

} // namespace
} // namespace shapetest
