// Level operations: drop to level, per-child targets, idle-time updates of mapping levels and the
// messages a level passes to its subtree.
#include "kx/kxttagids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t recPrimClass = 900811;
constexpr uint32_t recReceiverClass = 900812;
constexpr uint32_t recTargetMth = 900812001;

struct Seen {
    void* obj;
    uint32_t method;
    int64_t p1;
    intptr_t args;
};
struct LevelOpsLog {
    std::vector<Seen> seen;
    void* stopAt = nullptr; // this child answers 0 to enumerations
};
LevelOpsLog& opsLog() {
    static LevelOpsLog l;
    return l;
}

bool opsRecords(uint32_t m) {
    return m == KxPRIMM_ENUMHANDLES || m == KxPRIMM_ENUMFACES || m == KxPRIMM_UPDATEWIRERECURSIVE ||
           m == KxPRIMM_DETERMINISTIC || m == KxPRIMM_RESETTRANSFORMATIONCOMPONENTS ||
           m == KxPRIMM_UNSELECTALLHANDLES || m == KxPRIMM_CHANGECHANNELTAG;
}

int64_t recPrimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && opsRecords(method)) {
        opsLog().seen.push_back({obj, method, p1, reinterpret_cast<intptr_t>(args)});
        if (method == KxPRIMM_ENUMHANDLES || method == KxPRIMM_ENUMFACES)
            return obj == opsLog().stopAt ? 0 : 1;
        if (method == KxPRIMM_DETERMINISTIC) return obj == opsLog().stopAt ? 0 : 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t recReceiverDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == recTargetMth) {
        opsLog().seen.push_back({obj, method, p1, reinterpret_cast<intptr_t>(args)});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LevelOpsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        opsLog() = LevelOpsLog{};
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), recPrimClass, recPrimDispatcher, 0, KxRCA_Name,
                                "recprim", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), recReceiverClass, recReceiverDispatcher, 0, KxRCA_Name,
                                "recreceiver", KxTAG_END),
                  nullptr);
    }
    void* rprim(const char* name) { return KxObjectCreate(recPrimClass, KxRA_Name, name, KxTAG_END); }
    // The objects that received the method, in order.
    std::vector<void*> receivers(uint32_t method) {
        std::vector<void*> out;
        for (const Seen& s : opsLog().seen)
            if (s.method == method) out.push_back(s.obj);
        return out;
    }
};

void* childAt(void* level, int32_t i) {
    return reinterpret_cast<void*>(KxSendMsgA3(level, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
}

int32_t refCount(void* obj) {
    int32_t n = -1;
    KxGetAttrs(obj, KxRA_RefCount, &n, KxTAG_END);
    return n;
}

TEST_F(LevelOpsTest, DropToLevelWrapsTheChildInItsPlace) {
    void* root = keep(level("root"));
    void* a = probe("a");
    void* b = probe("b");
    void* c = probe("c");
    for (void* o : {a, b, c})
        KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, o);
    struct Case {
        void* child;
        int32_t position;
    } cases[] = {{b, 1}, {a, 0}};
    for (const Case& k : cases) {
        void* wrap = reinterpret_cast<void*>(KxSendMsgA3(root, KxLEVM_DROPTOLEVEL, 0, 0, k.child));
        ASSERT_NE(wrap, nullptr);
        EXPECT_TRUE(KxObjectIsOfKind(wrap, KxCLID_LEVEL));
        EXPECT_STREQ(static_cast<KxObjectHeader*>(wrap)->name, static_cast<KxObjectHeader*>(k.child)->name);
        EXPECT_EQ(childAt(root, k.position), wrap);
        EXPECT_EQ(childAt(wrap, 0), k.child);
        void* parent = nullptr;
        KxGetAttrs(k.child, KxPRIMA_Parent, &parent, KxTAG_END);
        EXPECT_EQ(parent, wrap);
        EXPECT_EQ(refCount(k.child), 1);
        EXPECT_EQ(refCount(wrap), 1);
    }
    int32_t count = 0;
    KxGetAttrs(root, KxLEVA_SubCount, &count, KxTAG_END);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(childAt(root, 2), c);
}

TEST_F(LevelOpsTest, DropToLevelOfAStrangerGivesNull) {
    void* root = keep(level("root"));
    void* other = keep(probe("other"));
    EXPECT_EQ(KxSendMsgA3(root, KxLEVM_DROPTOLEVEL, 0, 0, other), 0);
    int32_t count = -1;
    KxGetAttrs(root, KxLEVA_SubCount, &count, KxTAG_END);
    EXPECT_EQ(count, 0);
}

TEST_F(LevelOpsTest, EnumTargetsSendsTheReceiverEveryChild) {
    void* root = keep(level("root"));
    void* a = rprim("a");
    void* b = rprim("b");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, b);
    void* receiver = keep(KxObjectCreate(recReceiverClass, KxTAG_END));
    int token = 0;
    opsLog().seen.clear();
    EXPECT_EQ(
        KxSendMsgA3(root, KxLEVM_ENUMTARGETS, reinterpret_cast<intptr_t>(receiver), recTargetMth, &token), 1);
    ASSERT_EQ(opsLog().seen.size(), 2u);
    EXPECT_EQ(opsLog().seen[0].p1, reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(opsLog().seen[1].p1, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(opsLog().seen[1].args, reinterpret_cast<intptr_t>(&token));
}

TEST_F(LevelOpsTest, RecursiveEnumerationsVisitChildrenFirstAndStopAtZero) {
    void* root = keep(level("root"));
    void* a = rprim("a");
    void* b = rprim("b");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, b);
    struct Case {
        uint32_t method, own;
        void* stopAt;
        int64_t answer;
        std::vector<void*> visited;
    } cases[] = {
        {KxPRIMM_ENUMHANDLESRECURSIVE, KxPRIMM_ENUMHANDLES, nullptr, 1, {a, b}},
        {KxPRIMM_ENUMHANDLESRECURSIVE, KxPRIMM_ENUMHANDLES, a, 0, {a}},
        {KxPRIMM_ENUMFACESRECURSIVE, KxPRIMM_ENUMFACES, nullptr, 1, {a, b}},
        {KxPRIMM_DETERMINISTIC, KxPRIMM_DETERMINISTIC, b, 0, {a, b}},
        {KxPRIMM_DETERMINISTIC, KxPRIMM_DETERMINISTIC, nullptr, 1, {a, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        opsLog().seen.clear();
        opsLog().stopAt = c.stopAt;
        EXPECT_EQ(KxSendMsgA3(root, c.method, 0, 0, nullptr), c.answer);
        EXPECT_EQ(receivers(c.own), c.visited);
    }
}

TEST_F(LevelOpsTest, SubtreeMessagesReachEveryChild) {
    void* root = keep(level("root"));
    void* a = rprim("a");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, a);
    struct Case {
        uint32_t method;
        int64_t p1, p2;
        bool reaches;
    } cases[] = {
        {KxPRIMM_UNSELECTALLHANDLES, 0, 0, true},
        {KxPRIMM_CHANGECHANNELTAG, 7, 0, true},
        {KxPRIMM_CHANGECHANNELTAG, 7, 1, false},
        {KxPRIMM_RESETTRANSFORMATIONCOMPONENTS, 1, 0, true},
        {KxPRIMM_RESETTRANSFORMATIONCOMPONENTS, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        opsLog().seen.clear();
        KxSendMsgA3(root, c.method, c.p1, c.p2, nullptr);
        EXPECT_EQ(receivers(c.method).size(), c.reaches ? 1u : 0u);
    }
}

TEST_F(LevelOpsTest, MappingLevelAnswersAsASiblingDependentMap) {
    struct Case {
        int32_t type;
        int64_t isMap;
    } cases[] = {{0, 0}, {1, 0}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        void* l = level(nullptr, c.type);
        EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_ISMATERIALMAP, 0, 0, nullptr), c.isMap);
        EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_ISSIBLINGDEPENDENT, 0, 0, nullptr), c.isMap);
        KxObjectDelete(l);
    }
}

TEST_F(LevelOpsTest, MappingLevelUpdatesItsParentAndSiblings) {
    void* top = keep(level("top"));
    void* map = level("map", 3);
    void* sibling = rprim("sibling");
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, sibling);
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, map);
    // A change inside the mapping level updates the parent's subtree (the idle work runs at once here).
    opsLog().seen.clear();
    KxSendMsgA3(map, KxLEVM_ADDTAIL, 0, 0, probe("inner"));
    EXPECT_EQ(receivers(KxPRIMM_UPDATEWIRERECURSIVE), std::vector<void*>{sibling});
    opsLog().seen.clear();
    KxSendMsgA3(map, KxPRIMM_CHILDCHANGED, 0, 0, nullptr);
    EXPECT_EQ(receivers(KxPRIMM_UPDATEWIRERECURSIVE).size(), 1u); // the queue mark was cleared
    // A new sibling that changes is updated through the mapping level.
    opsLog().seen.clear();
    void* late = rprim("late");
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, late);
    bool lateUpdated = false;
    for (const Seen& s : opsLog().seen)
        lateUpdated |= s.obj == late && s.method == KxPRIMM_UPDATEWIRERECURSIVE && s.args == 70056;
    EXPECT_TRUE(lateUpdated);
}

TEST_F(LevelOpsTest, MovingARemovedChildReportsNothing) {
    void* one = keep(level("one"));
    void* two = keep(level("two"));
    void* c = probe("c");
    KxSendMsgA3(one, KxLEVM_ADDTAIL, 0, 0, c);
    KxSendMsgA3(c, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(one, KxLEVM_REMOVE, 0, 0, c);
    std::string text;
    {
        ReportCapture report;
        EXPECT_EQ(KxSendMsgA3(two, KxLEVM_ADDTAIL, 0, 0, c), 1);
        text = report.text();
    }
    EXPECT_EQ(text.find("not a child"), std::string::npos) << text;
    KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    EXPECT_EQ(childAt(two, 0), c);
    EXPECT_EQ(childAt(one, 0), nullptr);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

KxVECTOR absOrigin(void* obj) {
    KxVECTOR o = {0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    return o;
}

void expectVec(const KxVECTOR& got, const KxVECTOR& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.z, want.z, 1e-9);
}

TEST_F(SceneTest, LevelTransformMovesChildrenOnceOrLeavesThemInPlace) {
    struct Case {
        const char* name;
        int32_t selector;
        uint32_t mode;
        KxVECTOR level, child;
    } cases[] = {
        {"whole level", 0, 0x440, vec(5, 0, 0), vec(6, 0, 0)},
        {"level only", 0, 0x448, vec(5, 0, 0), vec(6, 0, 0)},
        {"frame only", 5, 0x440, vec(5, 0, 0), vec(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* l = level("l");
        void* child = probe("child");
        KxSendMsgA3(l, KxLEVM_ADDTAIL, 0, 0, child);
        KxVECTOR one = vec(1, 0, 0);
        KxSendMsgA3(child, KxPRIMM_TRANSLATE, 0, 0, &one);
        KxTRANSFORM t{};
        KxMxTranslate(&t.matrix, 5, 0, 0);
        t.flags = c.mode;
        t.selector = c.selector;
        t.pointRoutine = KxMxTransform;
        EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_TRANSFORM, 0, 0, &t), 1);
        EXPECT_EQ(t.selector, c.selector);
        EXPECT_EQ(t.matrix.m[3], 5);
        expectVec(absOrigin(l), c.level);
        expectVec(absOrigin(child), c.child);
        KxObjectDelete(l);
    }
}

TEST_F(SceneTest, LevelSetSpaceKeepsChildrenInPlace) {
    void* top = keep(level("top"));
    void* l = level("l");
    void* child = probe("child");
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, l);
    KxSendMsgA3(l, KxLEVM_ADDTAIL, 0, 0, child);
    KxVECTOR t = vec(0, 7, 0), c = vec(1, 2, 3);
    KxSendMsgA3(top, KxPRIMM_TRANSLATE, 0, 0, &t);
    KxSendMsgA3(child, KxPRIMM_TRANSLATE, 0, 0, &c);
    KxCOORDSYS s{vec(2, 3, 4), vec(0, 2, 0), vec(-2, 0, 0), vec(0, 0, 2)};
    KxSendMsgA3(l, KxPRIMM_SETSPACE, 0, 0, &s);
    KxCOORDSYS got{};
    KxGetAttrs(l, KxPRIMA_ObjectSpace, &got, KxTAG_END);
    expectVec(got.origin, s.origin);
    expectVec(got.xaxis, s.xaxis);
    expectVec(absOrigin(child), vec(1, 9, 3));
}

TEST_F(SceneTest, LevelDerivesMassCentreAndSizesFromChildren) {
    void* l = keep(level("l"));
    struct Body {
        double mass;
        KxVECTOR cog;
    } bodies[] = {{1, vec(0, 0, 0)}, {3, vec(4, 0, 0)}};
    for (const Body& b : bodies) {
        void* p = probe("body");
        KxSetAttrs(p, KxPRIMA_Mass, &b.mass, KxPRIMA_CenterOfGravity, &b.cog, KxTAG_END);
        KxSendMsgA3(l, KxLEVM_ADDTAIL, 0, 0, p);
    }
    double mass = 0, size = -1, physical = -1;
    KxVECTOR cog{};
    KxGetAttrs(l, KxPRIMA_Mass, &mass, KxPRIMA_CenterOfGravity, &cog, KxPRIMA_Size, &size,
               KxPRIMA_PhysicalSize, &physical, KxTAG_END);
    EXPECT_DOUBLE_EQ(mass, 4);
    expectVec(cog, vec(3, 0, 0));
    EXPECT_NEAR(size, 3, 1e-12);
    EXPECT_NEAR(physical, 3, 1e-12);
    // A level's own mass wins over the children's.
    double own = 10;
    KxSetAttrs(l, KxPRIMA_Mass, &own, KxTAG_END);
    KxGetAttrs(l, KxPRIMA_Mass, &mass, KxTAG_END);
    EXPECT_DOUBLE_EQ(mass, 10);
}

TEST_F(SceneTest, LevelVolumeFlagAndDefaultSpace) {
    void* empty = keep(level("empty"));
    KxCOORDSYS cs{};
    KxGetAttrs(empty, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    expectVec(cs.origin, vec(0, 0, 0));
    expectVec(cs.xaxis, vec(1, 0, 0));
    expectVec(cs.zaxis, vec(0, 0, 1));
    void* l = keep(level("l"));
    for (double x : {0.0, 4.0}) {
        void* p = probe("p");
        KxVECTOR t = vec(x, 0, 0);
        KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
        KxSendMsgA3(l, KxLEVM_ADDTAIL, 0, 0, p);
    }
    KxVECTOR shift = vec(0, 1, 0);
    KxSendMsgA3(l, KxPRIMM_TRANSLATE, 0, 0, &shift);
    KxGetAttrs(l, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    expectVec(cs.origin, vec(2, 0, 0)); // average of the children, in the level's space
    struct Case {
        int32_t type, volume;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}};
    for (const Case& c : cases) {
        KxSetAttrs(l, KxLEVA_Boolean, c.type, KxTAG_END);
        int32_t v = -1;
        KxGetAttrs(l, KxPRIMA_VolumeDefined, &v, KxTAG_END);
        EXPECT_EQ(v, c.volume) << c.type;
    }
}

TEST_F(SceneTest, PrimBaseAnswers) {
    void* p = keep(probe());
    struct Case {
        uint32_t method;
        int64_t answer;
    } cases[] = {
        {KxPRIMM_DETERMINISTIC, 1},       {KxPRIMM_ENUMFACESRECURSIVE, 1},
        {KxPRIMM_ENUMEDGESRECURSIVE, 1},  {KxPRIMM_ENUMCURVESRECURSIVE, 1},
        {KxPRIMM_ISMATERIALMAP, 0},       {KxPRIMM_MATERIALMAPCHANGED, reinterpret_cast<intptr_t>(p)},
        {KxPRIMM_DELETABLESELECTCOUNT, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(p, c.method, 0, 0, nullptr), c.answer) << c.method;
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

constexpr uint32_t exportRecClass = 900813;
constexpr uint32_t exportMth = 900813001;
constexpr uint32_t exportBeginLevel = 109002; // the exporter's level brackets
constexpr uint32_t exportEndLevel = 109003;

struct ExportSeen {
    uint32_t method;
    void* object;
};
std::vector<ExportSeen>& exportLog() {
    static std::vector<ExportSeen> log;
    return log;
}

int64_t exportRecDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == exportMth || method == exportBeginLevel || method == exportEndLevel) {
        exportLog().push_back({method, args});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A scene written through an exporter: each object is handed on, levels between their brackets; with the
// selected-only switch only selected objects and the children of selected levels are.
TEST_F(LevelOpsTest, ForwardToFileObjectWalksTheTreeInsideLevelBrackets) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), exportRecClass, exportRecDispatcher, 0, KxRCA_Name, "exportrec",
                            KxTAG_END),
              nullptr);
    void* exporter = keep(KxObjectCreate(exportRecClass, KxTAG_END));
    void* root = keep(level("root"));
    void* a = probe("a");
    void* inner = level("inner");
    void* b = probe("b");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, inner);
    KxSendMsgA3(inner, KxLEVM_ADDTAIL, 0, 0, b);
    struct Case {
        int64_t selectedOnly;
        void* selected;
        std::vector<std::pair<uint32_t, void*>> seen;
    } cases[] = {
        {0, nullptr,
         {{exportMth, root}, {exportBeginLevel, root}, {exportMth, a}, {exportMth, inner}, {exportBeginLevel, inner},
          {exportMth, b}, {exportEndLevel, inner}, {exportEndLevel, root}}},
        {1, b, {{exportBeginLevel, root}, {exportBeginLevel, inner}, {exportMth, b}, {exportEndLevel, inner},
                {exportEndLevel, root}}},
        {1, inner, {{exportBeginLevel, root}, {exportMth, inner}, {exportBeginLevel, inner}, {exportMth, b},
                    {exportEndLevel, inner}, {exportEndLevel, root}}},
    };
    for (const Case& c : cases) {
        for (void* o : {root, a, inner, b})
            KxSendMsgA3(o, KxSLCTBLM_SELECT, 0, 0, KxArgWord(o == c.selected ? 1 : 0));
        exportLog().clear();
        EXPECT_EQ(KxSendMsg3(root, KxPRIMM_FORWARDTOFILEOBJECT, c.selectedOnly, exportMth, KxRA_FileObject, exporter,
                             KxTAG_END),
                  1);
        ASSERT_EQ(exportLog().size(), c.seen.size()) << c.selectedOnly;
        for (size_t i = 0; i < c.seen.size(); i++) {
            EXPECT_EQ(exportLog()[i].method, c.seen[i].first) << i;
            EXPECT_EQ(exportLog()[i].object, c.seen[i].second) << i;
        }
    }
    EXPECT_EQ(KxSendMsgA3(root, KxPRIMM_FORWARDTOFILEOBJECT, 0, exportMth, nullptr), 0) << "no file object";
}
} // namespace
} // namespace scenetest
