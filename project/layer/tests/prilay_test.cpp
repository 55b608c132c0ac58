// The primitive layer: its record and attributes, placement into the scene tree, removal and the anchors.
#include <unistd.h>

#include "kx/kxiff.h"
#include "kx/kxinstids.h"
#include "kx/kxlevel.h"
#include "kx/kxlevelids.h"
#include "kx/kxmath.h"
#include "kx/kxprilay.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "layer_fixture.h"

namespace layertest {
namespace {

constexpr uint32_t subLevelClass = 900970;

class PrimLayerTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_EQ(KxRegisterPrimLayerClass(app_), 1);
        l_ = KxObjectCreate(KxCLID_PRIMLAYER, KxOLAYA_UndoDepth, 3, KxTAG_END);
        ASSERT_NE(l_, nullptr);
        KxSendMsgA3(l_, KxRM_REF, 0, 0, nullptr);
        layers_.push_back(l_);
    }
    void watch() {
        KxSetAttrs(l_, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
        KxSendMsgA3(l_, KxOLAYM_REGISTERCHANGECALLBACK, reinterpret_cast<intptr_t>(recorder_),
                    recorderNote + 50, nullptr);
        rec().changes.clear();
    }
    void* obj(uint32_t tag) {
        void* o = nullptr;
        KxGetAttrs(l_, tag, &o, KxTAG_END);
        return o;
    }
    static void* level(const char* name) { return KxObjectCreate(KxCLID_LEVEL, KxRA_Name, name, KxTAG_END); }
    static void* prim(const char* name) {
        return KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, name, KxTAG_END);
    }
    static void* child(void* lev, int32_t i) {
        return reinterpret_cast<void*>(KxSendMsgA3(lev, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
    }
    static void* parent(void* o) {
        void* p = nullptr;
        KxGetAttrs(o, KxPRIMA_Parent, &p, KxTAG_END);
        return p;
    }
    static bool open(void* o) { return KxSendMsgA3(o, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(0x4)) != 0; }
    static double absX(void* o) {
        KxMATRIX m;
        KxMxIdentity(&m);
        KxSendMsgA3(o, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
        return m.m[3];
    }
    static void translate(void* o, double x) {
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[3] = x;
        KxSetAttrs(o, KxPRIMA_Matrix, &m, KxTAG_END);
    }
    void insertTo(void* lev, void* o) { KxSendMsgA3(l_, KxPLAYM_INSERTTO, KxOlayPtrT(lev), 1, o); }
    static int64_t KxOlayPtrT(const void* p) { return reinterpret_cast<intptr_t>(p); }
    void* l_ = nullptr;
};

TEST_F(PrimLayerTest, NewLayerHasAnOpenRootThatIsCurrentAndVirtual) {
    KxClass* cl = KxClassFind(KxCLID_PRIMLAYER);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxprilay");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_OBJECTLAYER);
    EXPECT_EQ(cl->version, 6);
    void* root = obj(KxPLAYA_Root);
    void* world = obj(KxPLAYA_World);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(nameOf(root), "root");
    EXPECT_TRUE(open(root));
    EXPECT_TRUE(open(world));
    EXPECT_EQ(child(world, 0), root);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), root);
    EXPECT_EQ(obj(KxPLAYA_VirtualRoot), root);
    EXPECT_EQ(intAttr(l_, KxPLAYA_SelectMethod), 1);
    EXPECT_EQ(intAttr(l_, KxPLAYA_RootClid), int32_t(KxCLID_LEVEL));
    EXPECT_EQ(intAttr(l_, KxOLAYA_NumObjects), 1);
    EXPECT_EQ(intAttr(l_, KxOLAYA_ClipClass), int32_t(KxCLID_PRIMITIVE));
}

TEST_F(PrimLayerTest, RootClassGivesTheClassOfWorldAndRoot) {
    ASSERT_NE(KxClassCreate(
                  int32_t(KxCLID_LEVEL), subLevelClass,
                  [](KxClass* cl, void* o, uint32_t m, int64_t p1, int64_t p2, KxMsgArgs a) {
                      return KxInheritA3(cl, o, m, p1, p2, a);
                  },
                  0, KxRCA_Name, "sublevel", KxTAG_END),
              nullptr);
    void* other = KxObjectCreate(KxCLID_PRIMLAYER, KxPLAYA_RootClid, subLevelClass, KxTAG_END);
    ASSERT_NE(other, nullptr);
    void* root = nullptr;
    void* world = nullptr;
    KxGetAttrs(other, KxPLAYA_Root, &root, KxPLAYA_World, &world, KxTAG_END);
    EXPECT_EQ(static_cast<KxObjectHeader*>(root)->clid, subLevelClass);
    EXPECT_EQ(static_cast<KxObjectHeader*>(world)->clid, subLevelClass);
    KxObjectDelete(other);
}

TEST_F(PrimLayerTest, AttributesNotifyAsTheyShould) {
    watch();
    KxSetAttrs(l_, KxPLAYA_CurrentLevel, obj(KxPLAYA_Root), KxTAG_END);
    EXPECT_TRUE(rec().changes.empty());
    KxSetAttrs(l_, KxPLAYA_SelectMethod, 1, KxTAG_END);
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0][0], KxPLAYA_SelectMethod);
    KxTagDescr descr{};
    descr.name = "x";
    EXPECT_EQ(KxSendMsgA3(l_, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("CurrentRGB"), 0, &descr),
              1);
    EXPECT_EQ(descr.tag, KxPLAYA_CurrentRGB);
    EXPECT_EQ(descr.type, 8u);
    EXPECT_EQ(descr.name, nullptr);
    EXPECT_EQ(KxSendMsgA3(l_, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("currentrgb"), 0, &descr),
              0);
    // The object layer's own table still answers.
    EXPECT_EQ(KxSendMsgA3(l_, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("UndoDepth"), 0, &descr),
              1);
}

TEST_F(PrimLayerTest, InsertPlacesAfterTheGivenObjectOrFirstInTheCurrentLevel) {
    void* root = obj(KxPLAYA_Root);
    void* a = prim("a");
    void* b = prim("b");
    void* c = prim("c");
    KxSetAttrs(l_, KxPLAYA_SelectMethod, 0, KxTAG_END);
    KxSendMsgA3(l_, KxOLAYM_INSERT, 0, 0, a);
    KxSendMsgA3(l_, KxOLAYM_INSERT, 0, 0, b);
    KxSendMsgA3(l_, KxOLAYM_INSERT, 0, reinterpret_cast<intptr_t>(root), c);
    EXPECT_EQ(child(root, 0), c);
    EXPECT_EQ(child(root, 1), a);
    EXPECT_EQ(child(root, 2), b);
    EXPECT_EQ(intAttr(l_, KxOLAYA_NumObjects), 4);
    EXPECT_EQ(selected(l_), "");
}

TEST_F(PrimLayerTest, SelectMethodDecidesWhichNewObjectsAreSelected) {
    struct Case {
        int32_t method;
        const char* expect;
    } cases[] = {{1, "z"}, {2, "x,y,z"}, {0, ""}};
    for (const Case& c : cases) {
        KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
        KxSetAttrs(l_, KxPLAYA_SelectMethod, c.method, KxTAG_END);
        for (const char* n : {"x", "y", "z"})
            KxSendMsgA3(l_, KxOLAYM_INSERT, 1, 0, prim(n));
        EXPECT_EQ(selected(l_), c.expect) << c.method;
    }
}

// Fixed-space flag 0 keeps the absolute position; 1 keeps the matrix, so the object moves with its level.
TEST_F(PrimLayerTest, FixedSpaceFlagDecidesWhatIsKept) {
    void* lev = level("moved");
    translate(lev, 1);
    insertTo(obj(KxPLAYA_Root), lev);
    KxSetAttrs(l_, KxPLAYA_CurrentLevel, lev, KxTAG_END);
    void* absolute = prim("absolute");
    void* relative = prim("relative");
    KxSendMsgA3(l_, KxPLAYM_RAWINSERT, 0, 0, absolute);
    KxSendMsgA3(l_, KxPLAYM_RAWINSERT, 0, 1, relative);
    EXPECT_EQ(parent(absolute), lev);
    EXPECT_DOUBLE_EQ(absX(absolute), 0);
    EXPECT_DOUBLE_EQ(absX(relative), 1);
}

TEST_F(PrimLayerTest, RemovingAnchorsMovesThemAndNotifiesInOrder) {
    void* root = obj(KxPLAYA_Root);
    void* outer = level("outer");
    void* inner = level("inner");
    insertTo(root, outer);
    insertTo(outer, inner);
    KxSetAttrs(l_, KxPLAYA_CurrentLevel, inner, KxTAG_END);
    // Removing the current level makes the virtual root current.
    KxSendMsgA3(outer, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(l_, KxOLAYM_REMOVE, 0, 0, inner);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), root);
    // A subtree holding the virtual root and the current level below it: the root takes both.
    void* deeper = level("deeper");
    insertTo(outer, deeper);
    KxSetAttrs(l_, KxPLAYA_VirtualRoot, outer, KxPLAYA_CurrentLevel, deeper, KxTAG_END);
    watch();
    KxSendMsgA3(l_, KxOLAYM_REMOVE, 0, 0, outer);
    EXPECT_EQ(obj(KxPLAYA_VirtualRoot), root);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), root);
    ASSERT_FALSE(rec().changes.empty());
    EXPECT_EQ(rec().changes.back(),
              (std::vector<uint32_t>{KxPLAYA_VirtualRoot, KxPLAYA_CurrentLevel, KxOLAYM_REMOVE}));
    EXPECT_EQ(parent(outer), nullptr);
    KxSendMsgA3(outer, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, RemovingTheRootMakesANewEmptyOpenRoot) {
    void* root = obj(KxPLAYA_Root);
    insertTo(root, prim("p"));
    KxSendMsgA3(l_, KxOLAYM_REMOVE, 0, 0, root);
    void* fresh = obj(KxPLAYA_Root);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, root);
    EXPECT_EQ(nameOf(fresh), "root");
    EXPECT_TRUE(open(fresh));
    EXPECT_EQ(child(fresh, 0), nullptr);
    EXPECT_EQ(child(obj(KxPLAYA_World), 0), fresh);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), fresh);
    EXPECT_EQ(obj(KxPLAYA_VirtualRoot), fresh);
    // Deleting the root does the same.
    insertTo(fresh, prim("q"));
    KxSendMsgA3(l_, KxPLAYM_DELETEROOT, 0, 0, nullptr);
    EXPECT_EQ(intAttr(l_, KxOLAYA_NumObjects), 1);
    EXPECT_EQ(nameOf(obj(KxPLAYA_Root)), "root");
}

TEST_F(PrimLayerTest, MakingTheSelectedLevelCurrentClimbsWhenItIsCurrent) {
    void* root = obj(KxPLAYA_Root);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, root);
    KxSendMsgA3(l_, KxPLAYM_MAKESELECTEDCURRENTLEVEL, 0, 0, nullptr);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), root);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
    void* lev = level("lev");
    insertTo(root, lev);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, lev);
    KxSendMsgA3(l_, KxPLAYM_MAKESELECTEDCURRENTLEVEL, 0, 0, nullptr);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), lev);
    KxSendMsgA3(l_, KxPLAYM_MAKESELECTEDCURRENTLEVEL, 0, 0, nullptr);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), root);
    KxSendMsgA3(l_, KxPLAYM_MAKESELECTEDVIRTUALROOT, 0, 0, nullptr);
    EXPECT_EQ(obj(KxPLAYA_VirtualRoot), lev);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, OpenLevelRecursiveOpensOrClosesTheWholeSubtree) {
    void* root = obj(KxPLAYA_Root);
    void* top = level("top");
    void* mid = level("mid");
    void* low = level("low");
    insertTo(root, top);
    insertTo(top, mid);
    insertTo(mid, low);
    KxSendMsgA3(mid, KxPRIMM_SETFLAG, 1, 0, KxArgWord(0x4));
    KxSendMsgA3(top, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(0x4));
    KxSendMsgA3(low, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(0x4));
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, top);
    KxSendMsgA3(l_, KxPLAYM_OPENLEVEL, 0, 0, KxArgWord(1));
    EXPECT_TRUE(open(top) && open(mid) && open(low));
    KxSendMsgA3(l_, KxPLAYM_OPENLEVEL, 0, 0, KxArgWord(1));
    EXPECT_FALSE(open(top) || open(mid) || open(low));
    KxSendMsgA3(l_, KxPLAYM_OPENLEVEL, 0, 0, nullptr);
    EXPECT_TRUE(open(top));
    EXPECT_FALSE(open(mid));
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, PerformOnRootWithoutAnExclusiveLockIsReportedAndStillNotifies) {
    watch();
    {
        ReportCapture out;
        KxSendMsg2(l_, KxPLAYM_PERFORMONROOT, 0, KxOLAYA_Method, KxPRIMM_INVALIDATEMATRIXCACHE, KxTAG_END);
        EXPECT_NE(out.text().find("FATAL/PERFORMONROOT: p1 must always be TRUE in shared lock"),
                  std::string::npos);
    }
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0][0], KxPRIMM_INVALIDATEMATRIXCACHE);
    lock(l_);
    release(l_);
    ReportCapture out;
    KxSendMsg2(l_, KxPLAYM_PERFORMONROOT, 0, KxOLAYA_Method, KxPRIMM_INVALIDATEMATRIXCACHE, KxTAG_END);
    EXPECT_EQ(out.text().find("FATAL"), std::string::npos);
    KxSendMsg2(l_, KxPLAYM_PERFORMONROOT, 1, KxOLAYA_Method, KxPRIMM_INVALIDATEMATRIXCACHE, KxTAG_END);
    EXPECT_EQ(rec().changes.size(), 2u);
}

TEST_F(PrimLayerTest, WireComponentOutsideZeroToNineIsRefused) {
    double values[10] = {};
    for (int64_t bad : {int64_t(10), int64_t(-5)}) {
        ReportCapture out;
        EXPECT_EQ(
            KxSendMsgA3(l_, KxPLAYM_SETRELATIVESUBFLOATONSELECTEDWIRES, KxPRIMA_MatrixTranslate, bad, values),
            0);
        EXPECT_NE(out.text().find("outside 0 to 9"), std::string::npos);
    }
}

TEST_F(PrimLayerTest, ALevelAndItsRelativesAreNeverSelectedTogether) {
    void* root = obj(KxPLAYA_Root);
    void* lev = level("lev");
    void* kid = prim("kid");
    insertTo(root, lev);
    insertTo(lev, kid);
    select(l_, kid);
    select(l_, lev);
    EXPECT_EQ(selected(l_), "lev");
    select(l_, kid);
    EXPECT_EQ(selected(l_), "kid");
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

// Each level is inverted once, also when its selected children are not next to each other in the selection.
TEST_F(PrimLayerTest, InvertSelectionInvertsEachLevelOnce) {
    void* root = obj(KxPLAYA_Root);
    void* a = level("A");
    void* b = level("B");
    insertTo(root, a);
    insertTo(root, b);
    std::vector<void*> as, bs;
    for (const char* n : {"a1", "a2", "a3"}) {
        as.push_back(prim(n));
        insertTo(a, as.back());
    }
    for (const char* n : {"b1", "b2"}) {
        bs.push_back(prim(n));
        insertTo(b, bs.back());
    }
    select(l_, as[0]);
    select(l_, bs[0]);
    select(l_, as[2]);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_INVERTSELECTION, 0, 0, nullptr), 1);
    EXPECT_EQ(selected(l_), "a2,b2");
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
    // Nothing selected: every child of the virtual root.
    KxSendMsgA3(l_, KxPLAYM_INVERTSELECTION, 0, 0, nullptr);
    EXPECT_EQ(selected(l_), "A,B");
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, RangeAndChildrenSelection) {
    void* root = obj(KxPLAYA_Root);
    void* lev = level("lev");
    insertTo(root, lev);
    std::vector<void*> kids;
    for (const char* n : {"k1", "k2", "k3", "k4"}) {
        kids.push_back(prim(n));
        insertTo(lev, kids.back());
    }
    select(l_, kids[0]);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJRANGE, 0, 0, kids[2]);
    EXPECT_EQ(selected(l_), "k1,k2,k3");
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
    select(l_, lev);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_SELECTCHILDREN, 0, 0, lev), reinterpret_cast<intptr_t>(l_));
    EXPECT_EQ(selected(l_), "k1,k2,k3,k4"); // the level gave way to its children
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_SELECTCHILDREN, 0, 0, kids[0]), 0);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, InteractionDepthNotifiesAtTheEdgesAndStaysNonNegative) {
    watch();
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_BEGININTERACTION, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_BEGININTERACTION, 0, 0, nullptr), 2);
    EXPECT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_ENDINTERACTION, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_ENDINTERACTION, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_ENDINTERACTION, 0, 0, nullptr), 0);
    EXPECT_EQ(rec().changes.size(), 3u);
    EXPECT_EQ(rec().changes[2][0], KxPLAYM_ENDINTERACTION);
}

TEST_F(PrimLayerTest, EditModeFollowsTheSelection) {
    void* root = obj(KxPLAYA_Root);
    void* p = prim("p");
    void* q = prim("q");
    insertTo(root, p);
    insertTo(root, q);
    select(l_, p);
    KxSendMsgA3(l_, KxPLAYM_EDITOBJECTS, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_EDITING, 0, 0, nullptr), 1);
    // Another object without the edit mark: edit mode is left and not entered again.
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJMUTEX, 0, 0, q);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_EDITING, 0, 0, nullptr), 0);
    // Back to the marked object: edit mode comes back.
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJMUTEX, 0, 0, p);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_EDITING, 0, 0, nullptr), 1);
    KxSendMsgA3(l_, KxPLAYM_TOGGLEEDITOBJECTS, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_EDITING, 0, 0, nullptr), 0);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, NamesAreLookedUpFromRootCurrentLevelAndVirtualRoot) {
    void* root = obj(KxPLAYA_Root);
    void* a = level("a");
    void* box = prim("Box");
    void* other = prim("Box");
    insertTo(root, a);
    insertTo(a, box);
    insertTo(root, other);
    char path[64] = {};
    KxSendMsgA3(box, KxPRIMM_MAKENAME, sizeof path, reinterpret_cast<intptr_t>(root), path);
    std::string fromRoot = path; // the start level's own name leads the path
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>(fromRoot.c_str())),
              reinterpret_cast<intptr_t>(box));
    KxSetAttrs(l_, KxPLAYA_CurrentLevel, a, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>("./a/Box")),
              reinterpret_cast<intptr_t>(box));
    KxSetAttrs(l_, KxPLAYA_VirtualRoot, a, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>("a/Box")),
              reinterpret_cast<intptr_t>(box));
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>("nothing")), 0);
    // Select by name answers the number of matches (the tree rules apply).
    KxSetAttrs(l_, KxPLAYA_VirtualRoot, root, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTBYNAME, 1, 0, const_cast<char*>("*Box")), 2);
    EXPECT_EQ(selected(l_), "Box,Box");
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTBYCLASS, 0, 0, KxArgWord(KxCLID_PRIMITIVE)), 4);
    EXPECT_EQ(selected(l_), "");
}

// The name strings are cut to the buffer and always ended.
TEST_F(PrimLayerTest, NameStringsFitTheirBuffers) {
    void* root = obj(KxPLAYA_Root);
    void* a = level("a");
    void* box1 = prim("box1");
    void* box2 = prim("box2");
    insertTo(root, a);
    insertTo(a, box1);
    insertTo(a, box2);
    char full[128];
    KxSendMsgA3(l_, KxPLAYM_GETOBJECTNAMESTRING, reinterpret_cast<intptr_t>(box1), sizeof full, full);
    EXPECT_STREQ(full, "/root/a/box1");
    char small[6];
    memset(small, 'x', sizeof small);
    KxSendMsgA3(l_, KxPLAYM_GETOBJECTNAMESTRING, reinterpret_cast<intptr_t>(box1), sizeof small, small);
    EXPECT_STREQ(small, "/root");
    select(l_, box1);
    select(l_, box2);
    KxSendMsgA3(l_, KxPLAYM_GETSELECTEDNAMESTRING, sizeof full, 0, full);
    EXPECT_STREQ(full, "/root/a/box");
    memset(small, 'x', sizeof small);
    KxSendMsgA3(l_, KxPLAYM_GETSELECTEDNAMESTRING, sizeof small, 0, small);
    EXPECT_STREQ(small, "/root");
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, SelectionAsAnArrayEndsWithANullSlot) {
    void* root = obj(KxPLAYA_Root);
    std::vector<void*> objs;
    for (const char* n : {"X", "Y", "Z"}) {
        objs.push_back(prim(n));
        insertTo(root, objs.back());
    }
    int32_t n = 7;
    void* last = nullptr;
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_GETSELECTED, reinterpret_cast<intptr_t>(&n), 0, &last), 0);
    EXPECT_EQ(n, -1);
    for (void* o : objs)
        select(l_, o);
    auto** array = reinterpret_cast<void**>(
        KxSendMsgA3(l_, KxPLAYM_GETSELECTED, reinterpret_cast<intptr_t>(&n), 0, &last));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(array[0], objs[0]);
    EXPECT_EQ(array[1], objs[1]);
    EXPECT_EQ(array[2], nullptr);
    EXPECT_EQ(last, objs[2]);
    KxSendMsgA3(l_, KxPLAYM_FREESELECTED, n, 0, array);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_GETPARENTOFSELECTED, 0, 0, nullptr), reinterpret_cast<intptr_t>(root));
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
    // Walks: not recursive, the hook sees the root alone.
    std::vector<void*> seen;
    auto hook = [](void* o, int64_t data) -> int64_t {
        reinterpret_cast<std::vector<void*>*>(data)->push_back(o);
        return 1;
    };
    KxSendMsg(l_, KxOLAYM_ENUMOBJECTS, KxRA_Hook, static_cast<KxLayerHook>(hook), KxRA_HookData, &seen,
              KxPLAYA_Recursive, 0, KxTAG_END);
    EXPECT_EQ(seen, std::vector<void*>{root});
    seen.clear();
    KxSendMsg(l_, KxOLAYM_ENUMOBJECTS, KxRA_Hook, static_cast<KxLayerHook>(hook), KxRA_HookData, &seen,
              KxTAG_END);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back(), root);
}

TEST_F(PrimLayerTest, UndoThenRedoRestoresTheTreeAndReselects) {
    void* root = obj(KxPLAYA_Root);
    void* a = level("a");
    insertTo(root, a);
    KxSetAttrs(l_, KxPLAYA_CurrentLevel, a, KxPLAYA_SelectMethod, 2, KxTAG_END);
    KxSendMsgA3(l_, KxOLAYM_INSERT, 0, 0, prim("p"));
    KxSendMsgA3(l_, KxOLAYM_INSERT, 0, 0, prim("q"));
    EXPECT_EQ(selected(l_), "p,q");
    EXPECT_EQ(intAttr(l_, KxOLAYA_CurrentUndos), 2);
    undo(l_);
    void* r = obj(KxPLAYA_Root);
    EXPECT_NE(r, root);
    EXPECT_EQ(nameOf(r), "root");
    void* a2 = child(r, 0);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(nameOf(child(a2, 0)), "p");
    EXPECT_EQ(child(a2, 1), nullptr);
    EXPECT_EQ(obj(KxPLAYA_CurrentLevel), a2); // found again by its path name
    EXPECT_EQ(selected(l_), "p");
    redo(l_);
    void* a3 = child(obj(KxPLAYA_Root), 0);
    EXPECT_EQ(nameOf(child(a3, 1)), "q");
    EXPECT_EQ(selected(l_), "p,q");
    EXPECT_EQ(child(obj(KxPLAYA_World), 1), nullptr); // one root under the world
}

TEST_F(PrimLayerTest, CutAndPasteMoveObjectsWithOneUndoStep) {
    void* root = obj(KxPLAYA_Root);
    KxSetAttrs(l_, KxOLAYA_ClipBoard, clip_, KxPLAYA_SelectMethod, 0, KxTAG_END);
    void* p = prim("p");
    void* q = prim("q");
    insertTo(root, p);
    insertTo(root, q);
    select(l_, p);
    int32_t before = intAttr(l_, KxOLAYA_CurrentUndos);
    KxSendMsgA3(l_, KxOLAYM_CUTSELECTION, 0, 0, nullptr);
    EXPECT_EQ(intAttr(l_, KxOLAYA_CurrentUndos), before + 1);
    EXPECT_EQ(child(root, 0), q);
    EXPECT_EQ(child(root, 1), nullptr);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_CANPASTE, 0, 0, nullptr), 1);
    undo(l_);
    void* r = obj(KxPLAYA_Root);
    EXPECT_EQ(nameOf(child(r, 0)), "p");
    EXPECT_EQ(nameOf(child(r, 1)), "q");
    EXPECT_EQ(selected(l_), "p");
}

class PrimLayerFileTest : public PrimLayerTest {
  protected:
    void SetUp() override {
        PrimLayerTest::SetUp();
        path_ = testing::TempDir() + "/kxprilay" + std::to_string(getpid()) + "_" +
                std::to_string(counter()++) + ".kxd";
    }
    void TearDown() override {
        unlink(path_.c_str());
        PrimLayerTest::TearDown();
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
    bool save(void* layer) {
        uint32_t top = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, "KxD4", KxTAG_END);
        if (!f) return false;
        bool ok = KxSendMsg(layer, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) != 0;
        KxObjectDelete(f);
        return ok;
    }
    void* load(void* target, int32_t replace) {
        uint32_t top = 0;
        char form[5] = {};
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, form, KxTAG_END);
        if (!f) return nullptr;
        int32_t error = 0;
        void* r = KxObjectLoad(target, KxRA_FileObject, f, KxRA_Error, &error, KxRA_FileVersion, 5,
                               KxRA_FileRevision, 0, KxRA_LoadReplace, replace, KxTAG_END);
        KxObjectDelete(f);
        return r;
    }
    std::string path_;
};

TEST_F(PrimLayerFileTest, WrittenAndReadBackKeepsTreeAnchorsAndSelectMethod) {
    void* root = obj(KxPLAYA_Root);
    void* a = level("a");
    void* b = level("b");
    insertTo(root, a);
    insertTo(a, b);
    insertTo(b, prim("p"));
    KxSetAttrs(l_, KxPLAYA_VirtualRoot, a, KxPLAYA_CurrentLevel, b, KxPLAYA_SelectMethod, 2, KxTAG_END);
    ASSERT_TRUE(save(l_));
    void* back = KxObjectCreate(KxCLID_PRIMLAYER, KxTAG_END);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(load(back, 1), back);
    void* r = nullptr;
    void* vr = nullptr;
    void* cur = nullptr;
    int32_t method = 0;
    KxGetAttrs(back, KxPLAYA_Root, &r, KxPLAYA_VirtualRoot, &vr, KxPLAYA_CurrentLevel, &cur,
               KxPLAYA_SelectMethod, &method, KxTAG_END);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(nameOf(r), "root");
    EXPECT_EQ(nameOf(vr), "a");
    EXPECT_EQ(nameOf(cur), "b");
    EXPECT_EQ(nameOf(child(cur, 0)), "p");
    EXPECT_EQ(method, 2);
    // Merged: the file's root goes to the tail of the current level.
    ASSERT_EQ(load(back, 0), back);
    EXPECT_EQ(nameOf(child(cur, 1)), "root");
    KxObjectDelete(back);
}

// A stored name longer than the 1023 bytes kept: the rest is passed over and what follows still reads.
TEST_F(PrimLayerFileTest, LongStoredNamesAreCutAndTheStreamStaysInStep) {
    void* root = obj(KxPLAYA_Root);
    void* a = level("a");
    void* b = level("b");
    insertTo(root, a);
    insertTo(a, b);
    KxSetAttrs(l_, KxPLAYA_VirtualRoot, a, KxPLAYA_CurrentLevel, b, KxPLAYA_SelectMethod, 2, KxTAG_END);
    ASSERT_TRUE(save(l_));
    std::string data;
    if (FILE* raw = fopen(path_.c_str(), "rb")) {
        for (int c; (c = fgetc(raw)) != EOF;)
            data.push_back(char(c));
        fclose(raw);
    }
    // The virtual root's name, with its length in front, becomes 3000 bytes long.
    std::string name = "/root/a";
    auto lengthBefore = [&](size_t pos) {
        uint32_t v = 0;
        memcpy(&v, data.data() + pos - 4, 4);
        return v;
    };
    size_t at = data.find(name);
    while (at != std::string::npos &&
           (at < 4 || data[at + name.size()] == '/' ||
            (lengthBefore(at) != name.size() && __builtin_bswap32(lengthBefore(at)) != name.size())))
        at = data.find(name, at + 1);
    ASSERT_NE(at, std::string::npos);
    bool swapped = lengthBefore(at) != name.size();
    std::string longName(3000, 'x');
    auto putLong = [&](size_t pos, uint32_t v) {
        unsigned char b[4];
        memcpy(b, &v, 4);
        if (swapped) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
        data.replace(pos, 4, reinterpret_cast<char*>(b), 4);
    };
    data.replace(at, name.size(), longName);
    putLong(at - 4, uint32_t(longName.size()));
    // The top chunk's size grows with it (8 bytes after the chunk id), in the file's byte order.
    uint64_t raw = 0;
    memcpy(&raw, data.data() + 4, 8);
    uint64_t grown = uint64_t(data.size()) - 12;
    uint64_t before = grown - (longName.size() - name.size());
    ASSERT_TRUE(raw == before || __builtin_bswap64(raw) == before);
    uint64_t patch = raw == before ? grown : __builtin_bswap64(grown);
    memcpy(data.data() + 4, &patch, 8);
    if (FILE* raw = fopen(path_.c_str(), "wb")) {
        fwrite(data.data(), 1, data.size(), raw);
        fclose(raw);
    }
    void* back = KxObjectCreate(KxCLID_PRIMLAYER, KxTAG_END);
    ASSERT_NE(back, nullptr);
    {
        ReportCapture out;
        ASSERT_EQ(load(back, 1), back);
        EXPECT_NE(out.text().find("a stored name of 3000 bytes was cut to 1023"), std::string::npos);
    }
    void* r = nullptr;
    void* vr = nullptr;
    void* cur = nullptr;
    int32_t method = 0;
    KxGetAttrs(back, KxPLAYA_Root, &r, KxPLAYA_VirtualRoot, &vr, KxPLAYA_CurrentLevel, &cur,
               KxPLAYA_SelectMethod, &method, KxTAG_END);
    EXPECT_EQ(vr, r);            // the cut name names nothing
    EXPECT_EQ(method, 2);        // read after the long name
    EXPECT_EQ(nameOf(cur), "b"); // and the current level after that
    KxObjectDelete(back);
}

TEST_F(PrimLayerTest, DuplicatingRenamesInTheTreeAsOneStep) {
    void* root = obj(KxPLAYA_Root);
    for (const char* n : {"Box", "Copy of Box", "Copy 9 of Box"})
        insertTo(root, prim(n));
    for (int i = 0; i < 3; i++)
        KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, child(root, i));
    int32_t before = intAttr(l_, KxOLAYA_CurrentUndos);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_DUPLICATESELECTION, 0, 0, KxArgWord(1)), 1);
    EXPECT_EQ(nameOf(child(root, 3)), "Copy of Box");
    EXPECT_EQ(nameOf(child(root, 4)), "Copy 1 of Box");
    EXPECT_EQ(nameOf(child(root, 5)), "Copy 10 of Box");
    EXPECT_EQ(selected(l_), "Copy of Box,Copy 1 of Box,Copy 10 of Box");
    EXPECT_EQ(intAttr(l_, KxOLAYA_CurrentUndos), before + 1);
    undo(l_);
    EXPECT_EQ(child(obj(KxPLAYA_Root), 3), nullptr);
}

TEST_F(PrimLayerTest, CutPasteNeverMovesALevelIntoItselfNorCutsTheVirtualRoot) {
    KxSetAttrs(l_, KxOLAYA_ClipBoard, clip_, KxTAG_END);
    void* root = obj(KxPLAYA_Root);
    void* outer = level("outer");
    void* target = level("target");
    void* p = prim("p");
    insertTo(root, outer);
    insertTo(outer, target);
    insertTo(root, p);
    KxSetAttrs(l_, KxPLAYA_SelectMethod, 2, KxTAG_END);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, outer);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, p);
    KxSendMsgA3(l_, KxPLAYM_CUTPASTE, 0, 0, target);
    EXPECT_EQ(parent(target), outer);
    EXPECT_EQ(parent(outer), root);
    EXPECT_EQ(nameOf(child(target, 0)), "p");
    // The virtual root selected is left in place by a cut.
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
    KxSetAttrs(l_, KxPLAYA_VirtualRoot, outer, KxTAG_END);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, outer);
    KxSendMsgA3(l_, KxOLAYM_CUTSELECTION, 0, 0, nullptr);
    EXPECT_EQ(parent(outer), root);
}

// A receiver that makes nothing of an object leaves the object where it was.
TEST_F(PrimLayerTest, ReplaceKeepsAnObjectTheReceiverRefuses) {
    void* root = obj(KxPLAYA_Root);
    void* a = prim("a");
    void* b = prim("b");
    void* c = prim("c");
    insertTo(root, a);
    insertTo(root, b);
    insertTo(root, c);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, b);
    KxSendMsgA3(l_, KxPLAYM_REPLACE, reinterpret_cast<intptr_t>(recorder_), recorderRefuse, nullptr);
    ASSERT_EQ(rec().recorder.size(), 1u);
    EXPECT_EQ(rec().recorder[0].p1, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(child(root, 1), b);
    EXPECT_EQ(child(root, 2), c);
    EXPECT_EQ(selected(l_), "b");
    // With a receiver that answers a new object, that object takes the place and the selection.
    void* dropped = prim("B");
    KxSendMsgA3(l_, KxPLAYM_INSERTTOSELECTED, 0, 0, dropped);
    void* wrapper = child(root, 1);
    EXPECT_EQ(nameOf(wrapper), "b+B");
    EXPECT_EQ(child(wrapper, 0), b);
    EXPECT_EQ(nameOf(child(wrapper, 1)), "B");
    EXPECT_EQ(selected(l_), "b+B");
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, CollectingTheRootMakesItsLevelTheNewRoot) {
    KxSetAttrs(l_, KxOLAYA_ClipBoard, clip_, KxTAG_END);
    void* root = obj(KxPLAYA_Root);
    insertTo(root, prim("p"));
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, root);
    auto* made = reinterpret_cast<void*>(KxSendMsgA3(l_, KxPLAYM_COLLECTTOLEVEL, 0, 0, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(obj(KxPLAYA_Root), made);
    EXPECT_EQ(child(made, 0), root);
    EXPECT_EQ(parent(made), obj(KxPLAYA_World));
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
    // A child collected: a level of its name at its place holds it.
    void* q = prim("q");
    insertTo(root, q);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, q);
    auto* around = reinterpret_cast<void*>(KxSendMsgA3(l_, KxPLAYM_COLLECTTOLEVEL, 0, 0, nullptr));
    ASSERT_NE(around, nullptr);
    EXPECT_EQ(nameOf(around), "q");
    EXPECT_EQ(parent(around), root);
    EXPECT_EQ(child(around, 0), q);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

// A new instance keeps its source's matrix relative to the source's level, also after a duplicated one.
TEST_F(PrimLayerTest, NewInstancesKeepTheirMatrixAfterADuplicatedOne) {
    ASSERT_EQ(KxRegisterInstanceClass(app_), 1);
    void* root = obj(KxPLAYA_Root);
    void* lev = level("lev");
    translate(lev, 2);
    insertTo(root, lev);
    void* y = prim("y");
    translate(y, 1);
    insertTo(lev, y);
    void* x = KxObjectCreate(KxCLID_INSTANCE, KxRA_Name, "x", KxINSTANCEA_SourceObject, y, KxTAG_END);
    ASSERT_NE(x, nullptr);
    insertTo(lev, x);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, root);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, x);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, y);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_MAKEINSTANCES, 0, 0, nullptr), 1);
    // root (skipped: no instance of the root), x duplicated, then y's new instance.
    void* made = child(lev, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(made)->clid, KxCLID_INSTANCE);
    EXPECT_DOUBLE_EQ(absX(made), 3);
    EXPECT_EQ(child(lev, 4), nullptr);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, PairsAndConcatenateNeedTwoObjects) {
    void* root = obj(KxPLAYA_Root);
    void* a = prim("a");
    insertTo(root, a);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, a);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_CONCATENATE, recorderNote + 8, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_CALLSELECTEDINPAIRS, recorderNote + 8, 0, nullptr), 0);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, ObjectsEnteringTakeTheLayerTimeAndLeavingOnesAreSwitchedOff) {
    double t = 2.5;
    KxSendMsgA3(l_, KxOLAYM_SETCURRENTTIME, 0, 0, &t);
    KxSetAttrs(l_, KxPLAYA_SelectMethod, 0, KxTAG_END);
    void* lev = level("lev");
    void* p = prim("p");
    KxSendMsgA3(lev, KxLEVM_ADDTAIL, 1, 0, p);
    KxSendMsgA3(l_, KxOLAYM_INSERT, 1, 0, lev);
    for (void* o : {lev, p}) {
        double time = 0;
        int32_t enabled = 0;
        KxGetAttrs(o, KxTTA_Time, &time, KxTTA_Enabled, &enabled, KxTAG_END);
        EXPECT_EQ(time, 2.5);
        EXPECT_EQ(enabled, 1);
    }
    KxSendMsgA3(lev, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(l_, KxOLAYM_REMOVE, 0, 0, lev);
    for (void* o : {lev, p})
        EXPECT_EQ(intAttr(o, KxTTA_Enabled), 0);
    KxSendMsgA3(lev, KxRM_UNREF, 0, 0, nullptr);
    // Recording mode reaches the objects of the virtual root's subtree.
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_ANIMRECORD, 0, 0, KxArgWord(1)), 0);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_ANIMRECORD, 0, 0, KxArgWord(0)), 1);
}

// Stopped services are let go once: deleting the layer afterwards releases nothing twice (ASan).
TEST_F(PrimLayerTest, ServicesStartStopAndDeleteReleaseOnce) {
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMLAYER, KxPLAYCM_REGISTERTHREAD, 0, 0, KxArgWord(recorderClass)), 1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMLAYER, KxPLAYCM_REGISTERTHREAD, 0, 0, KxArgWord(recorderClass)), 1);
    void* other = KxObjectCreate(KxCLID_PRIMLAYER, KxTAG_END);
    ASSERT_NE(other, nullptr);
    KxSendMsgA3(other, KxPLAYM_STARTSERVICES, 0, 0, nullptr);
    KxSendMsgA3(other, KxPLAYM_STOPSERVICES, 0, 0, nullptr);
    KxSendMsgA3(other, KxPLAYM_STARTSERVICES, 0, 0, nullptr);
    KxObjectDelete(other);
}

// A test fillet: a primitive that records the exchanges it is told of.
std::vector<std::pair<void*, void*>>& filletNotices() {
    static std::vector<std::pair<void*, void*>> n;
    return n;
}
int64_t testFilletDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == KxFILLETM_REPLACEDBYKEYFRAME && obj != cl) {
        filletNotices().emplace_back(reinterpret_cast<void*>(p1), args);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(PrimLayerTest, KeyFramesHoldTheSelectedObjectsInTheirLevelsAndFilletsHearOfThem) {
    ASSERT_EQ(KxRegisterKeyFrameClass(app_), 1);
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), KxCLID_FILLET, testFilletDispatcher, 0, KxRCA_Name,
                            "test fillet", KxTAG_END),
              nullptr);
    filletNotices().clear();
    KxSetAttrs(l_, KxOLAYA_ClipBoard, clip_, KxTAG_END);
    void* root = obj(KxPLAYA_Root);
    void* lev = level("lev");
    insertTo(root, lev);
    void* a = prim("a");
    void* b = prim("b");
    insertTo(lev, a);
    insertTo(lev, b);
    void* fillet = KxObjectCreate(KxCLID_FILLET, KxTAG_END);
    ASSERT_NE(fillet, nullptr);
    insertTo(root, fillet);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, a);
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, b);
    EXPECT_EQ(KxSendMsg3(l_, KxPLAYM_MAKEKEYFRAMES, 0, 0, KxPLAYA_AutoSelect, 1, KxTAG_END),
              reinterpret_cast<intptr_t>(l_));
    std::vector<std::pair<void*, void*>> expected;
    for (void* o : {a, b}) {
        void* frame = parent(o);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(static_cast<KxObjectHeader*>(frame)->clid, KxCLID_KEYFRAME);
        EXPECT_EQ(parent(frame), lev);
        EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(0x40 | 0x80)), 1);
        EXPECT_EQ(KxSendMsgA3(frame, KxPRIMM_ISSELECTED, 0, 0, nullptr), 1);
        expected.emplace_back(o, frame);
    }
    EXPECT_EQ(filletNotices(), expected);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, SetCurrentFromSelectionTakesTheLevelOfTheSelection) {
    void* root = obj(KxPLAYA_Root);
    void* open = level("open");
    void* closed = level("closed");
    insertTo(root, open);
    insertTo(open, closed);
    KxSendMsgA3(open, KxPRIMM_SETFLAG, 1, 0, KxArgWord(0x4));
    void* p = prim("p");
    insertTo(closed, p);
    void* r = prim("r");
    insertTo(root, r);
    struct Case {
        std::vector<void*> select;
        void* answer;
    } cases[] = {{{}, nullptr}, {{open}, open},    {{closed}, open},
                 {{p}, closed}, {{open, r}, root}, {{root}, root}};
    for (const Case& c : cases) {
        KxSetAttrs(l_, KxPLAYA_CurrentLevel, root, KxTAG_END);
        KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
        for (void* o : c.select)
            KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, o);
        EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_SETCURRENTFROMSELECTION, 0, 0, nullptr),
                  reinterpret_cast<intptr_t>(c.answer))
            << c.select.size();
        // Levels without geometry of their own become current.
        EXPECT_EQ(obj(KxPLAYA_CurrentLevel), c.answer ? c.answer : root);
    }
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

TEST_F(PrimLayerTest, ExportHandsOverTheSelectionOrAnUnskewedCopy) {
    void* root = obj(KxPLAYA_Root);
    void* plain = prim("plain");
    void* skewed = prim("skewed");
    insertTo(root, plain);
    insertTo(root, skewed);
    KxVECTOR skew{0.5, 0, 0};
    KxSetAttrs(skewed, KxPRIMA_MatrixSkew, &skew, KxTAG_END);
    KxTagItem tags[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(recorder_)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_EXPORT, 1, recorderNote + 3, tags), 0); // nothing selected
    for (void* o : {plain, skewed}) {
        rec().recorder.clear();
        KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
        KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, o);
        EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_EXPORT, 1, recorderNote + 3, tags), 1);
        ASSERT_EQ(rec().recorder.size(), 1u);
        void* exported = reinterpret_cast<void*>(rec().recorder[0].p3);
        // A selected skewed object is exported as a whole copy, not dropped for lacking the selection.
        if (o == plain)
            EXPECT_EQ(exported, plain);
        else
            EXPECT_NE(exported, skewed);
    }
    KxVECTOR kept{};
    KxGetAttrs(skewed, KxPRIMA_MatrixSkew, &kept, KxTAG_END);
    EXPECT_DOUBLE_EQ(kept.x, 0.5);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
}

} // namespace
} // namespace layertest
