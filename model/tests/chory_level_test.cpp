// Time-tag levels and choreography levels: children, manager links, fan-out, copies and stored form.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kx/kxttlevelids.h"
#include "kxfakestream.h"
#include "kxtest.h"

namespace {
// A time-tagged child that records what reaches it and keeps its own manager link.
constexpr uint32_t kLevChildClass = 900282;
constexpr uint32_t kLevRecorderClass = 900283; // a level that notes its change notices

struct LevChildData {
    void* manager;
    int32_t mark;
};
struct LevEvent {
    void* obj;
    uint32_t method;
    KxMsgArgs args;
};
std::vector<LevEvent> levEvents;

int64_t levChildDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* d = static_cast<LevChildData*>(KxInstData(cl, obj));
    bool instance = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    switch (method) {
    case KxTTM_TIME:
    case KxTTM_BEGINANIM:
    case KxTTM_ENDANIM:
    case KxRM_ASSIGN: levEvents.push_back({obj, method, args}); break;
    case KxTTM_ISANIMATED: levEvents.push_back({obj, method, args}); return instance ? d->mark : 0;
    case KxRM_SET:
        if (!instance) break;
        if (KxTagItem* m = KxTagFind(KxSLCTBLA_Manager, static_cast<KxTagItem*>(args))) {
            d->manager = reinterpret_cast<void*>(m->value);
            return 0;
        }
        break;
    case KxRM_GET:
        if (!instance) break;
        if (KxTagItem* m = KxTagFind(KxSLCTBLA_Manager, static_cast<KxTagItem*>(args))) {
            *reinterpret_cast<void**>(m->value) = d->manager;
            return 0;
        }
        break;
    default: break;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

std::vector<uint32_t> levNotices;
int64_t levRecorderDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxMM_CHANGED) levNotices.push_back(uint32_t(p1));
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LevelTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        Register();
        levEvents.clear();
        levNotices.clear();
    }
    void Register() {
        ASSERT_EQ(KxRegisterTTLevelClass(app_), 1);
        ASSERT_EQ(KxRegisterChorLevelClass(app_), 1);
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_TTAG), kLevChildClass, levChildDispatch,
                                int32_t(sizeof(LevChildData)), KxRCA_Name, "levchild", KxRCA_Generation, 1,
                                KxRCA_Version, 1, KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_TTLEVEL), kLevRecorderClass, levRecorderDispatch, 0,
                                KxRCA_Name, "levrecorder", KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
    }
    void TearDown() override {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
            KxSendMsgA3(*it, KxRM_UNREF, 0, 0, nullptr);
        KxAppDelete(app_);
        if (!path_.empty()) remove(path_.c_str());
    }
    // Objects the test holds one reference on; released at the end.
    void* Hold(void* obj) {
        if (obj) {
            KxSendMsgA3(obj, KxRM_REF, 0, 0, nullptr);
            owned_.push_back(obj);
        }
        return obj;
    }
    void* Level(const char* name = nullptr) {
        void* l = name ? KxObjectCreate(KxCLID_TTLEVEL, KxRA_Name, name, KxTAG_END)
                       : KxObjectCreate(KxCLID_TTLEVEL, KxTAG_END);
        return Hold(l);
    }
    void* Child(const char* name, int32_t mark = 0) {
        void* c = KxObjectCreate(kLevChildClass, KxRA_Name, name, KxTAG_END);
        if (c) static_cast<LevChildData*>(KxInstData(KxClassFind(kLevChildClass), c))->mark = mark;
        return c;
    }
    static void* ManagerOf(void* obj) {
        void* m = reinterpret_cast<void*>(-1);
        KxGetAttrs(obj, KxSLCTBLA_Manager, &m, KxTAG_END);
        return m;
    }
    static int32_t Refs(void* obj) {
        int32_t n = -1;
        KxGetAttrs(obj, KxRA_RefCount, &n, KxTAG_END);
        return n;
    }
    static std::string Children(void* level) {
        std::string s;
        for (int64_t i = 0;; i++) {
            auto* c = reinterpret_cast<KxObjectHeader*>(
                KxSendMsgA3(level, KxTTLEVM_GETSUBBYORDNUM, 0, 0, reinterpret_cast<KxMsgArgs>(i)));
            if (!c) break;
            s += (i ? "," : "") + std::string(c->name ? c->name : "?");
        }
        return s;
    }
    std::string TempPath() {
        static std::atomic<int> n{0};
        path_ =
            testing::TempDir() + "/kxlevel" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".kxd";
        return path_;
    }
    void* Writer() {
        uint32_t top = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;
        return KxObjectCreate(KxCLID_IFF, KxFIA_FileName, TempPath().c_str(), KxFIA_Mode, "wb",
                              KxIFFA_ChunkID, &top, KxIFFA_SubID, "KxD4", KxTAG_END);
    }
    void* Reader(int32_t* error) {
        uint32_t top = 0;
        char form[5] = {};
        return KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                              &top, KxIFFA_SubID, form, KxRA_Error, error, KxTAG_END);
    }
    KxApp* app_ = nullptr;
    std::vector<void*> owned_;
    std::string path_;
};
using TTLevel = LevelTest;
using ChorLevel = LevelTest;

TEST_F(TTLevel, ClassEntry) {
    EXPECT_EQ(KxRegisterTTLevelClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_TTLEVEL);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "level");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_TTAG);
    EXPECT_EQ(cl->version, 4);
    EXPECT_STREQ(cl->displayName, "Level");
    KxClass* chorlev = KxClassFind(KxCLID_CHORLEVEL);
    ASSERT_NE(chorlev, nullptr);
    EXPECT_STREQ(chorlev->hdr.name, "kxchorlev");
    EXPECT_EQ(chorlev->super->hdr.clid, KxCLID_CHOREOGRAPHY);
    EXPECT_EQ(chorlev->version, 1);
}

TEST_F(TTLevel, NamesCountUpAndTheCallersNameWins) {
    void* a = Level();
    void* b = Level("mine");
    void* c = Level();
    ASSERT_TRUE(a && b && c);
    std::string na = static_cast<KxObjectHeader*>(a)->name, nc = static_cast<KxObjectHeader*>(c)->name;
    EXPECT_EQ(na.rfind("level", 0), 0u);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(b)->name, "mine");
    int first = std::stoi(na.substr(5)), third = std::stoi(nc.substr(5));
    EXPECT_EQ(third, first + 2);
}

TEST_F(TTLevel, ChildrenInOrderWithManagerAndReference) {
    void* level = Level();
    void* a = Child("a");
    void* b = Child("b");
    void* c = Child("c");
    void* d = Child("d");
    ASSERT_EQ(KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, b), 1);
    ASSERT_EQ(KxSendMsgA3(level, KxTTLEVM_ADDHEAD, 0, 0, a), 1);
    ASSERT_EQ(KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, d), 1);
    ASSERT_EQ(KxSendMsgA3(level, KxTTLEVM_INSERT, 0, reinterpret_cast<intptr_t>(b), c), 1);
    EXPECT_EQ(Children(level), "a,b,c,d");
    for (void* x : {a, b, c, d}) {
        EXPECT_EQ(ManagerOf(x), level);
        EXPECT_EQ(Refs(x), 1);
    }
    KxList* sub = nullptr;
    KxGetAttrs(level, KxTTLEVA_Sub, &sub, KxTAG_END);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(KxNodeCount(sub), 4);
    for (int64_t bad : {-1, 4}) {
        EXPECT_EQ(KxSendMsgA3(level, KxTTLEVM_GETSUBBYORDNUM, 0, 0, reinterpret_cast<KxMsgArgs>(bad)), 0)
            << bad;
        void* cell = a;
        EXPECT_EQ(KxSendMsgA3(level, KxRM_GETINDEXED, KxTTLEVA_Children, bad, &cell), 0) << bad;
        EXPECT_EQ(cell, nullptr) << bad;
    }
    void* cell = nullptr;
    KxSendMsgA3(level, KxRM_GETINDEXED, KxTTLEVA_Children, 2, &cell);
    EXPECT_EQ(cell, c);
}

// A child that leaves its level keeps no link to it.
TEST_F(TTLevel, RemovedChildLosesItsManager) {
    void* level = Level();
    void* a = Hold(Child("a"));
    void* b = Child("b");
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, b);
    ASSERT_EQ(KxSendMsgA3(level, KxTTLEVM_REMOVE, 0, 0, a), 1);
    EXPECT_EQ(ManagerOf(a), nullptr);
    EXPECT_EQ(Refs(a), 1);
    EXPECT_EQ(Children(level), "b");
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(level, KxTTLEVM_REMOVE, 0, 0, a), 0);
    EXPECT_NE(report.text().find("not a child"), std::string::npos);
}

TEST_F(TTLevel, DeletingReleasesEachChildOnce) {
    void* level = KxObjectCreate(KxCLID_TTLEVEL, KxTAG_END);
    ASSERT_NE(level, nullptr);
    void* kept = Hold(Child("kept"));
    void* gone = Child("gone");
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, kept);
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, gone);
    EXPECT_EQ(Refs(kept), 2);
    int32_t before = 0;
    KxGetClassAttrs(kLevChildClass, KxRCA_InstanceCount, &before, KxTAG_END);
    KxObjectDelete(level);
    int32_t after = 0;
    KxGetClassAttrs(kLevChildClass, KxRCA_InstanceCount, &after, KxTAG_END);
    EXPECT_EQ(after, before - 1);
    EXPECT_EQ(Refs(kept), 1);
    EXPECT_EQ(ManagerOf(kept), nullptr);
}

TEST_F(TTLevel, OpenSelectedAndNotices) {
    void* quiet = Hold(KxObjectCreate(kLevRecorderClass, KxTTLEVA_Open, 1, KxTAG_END));
    ASSERT_NE(quiet, nullptr);
    int32_t open = 0;
    KxGetAttrs(quiet, KxTTLEVA_Open, &open, KxTAG_END);
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(levNotices.empty());
    KxSetAttrs(quiet, KxTTLEVA_Open, 0, KxTAG_END);
    KxGetAttrs(quiet, KxTTLEVA_Open, &open, KxTAG_END);
    EXPECT_EQ(open, 0);
    ASSERT_EQ(levNotices.size(), 1u);
    EXPECT_EQ(levNotices[0], KxTTLEVA_Open);
    EXPECT_EQ(KxSendMsgA3(quiet, KxSLCTBLM_SELECT, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 0);
    EXPECT_EQ(KxSendMsg(quiet, KxSLCTBLM_ISSELECTED), 1);
    KxSendMsgA3(quiet, KxSLCTBLM_SELECT, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsg(quiet, KxSLCTBLM_ISSELECTED), 0);
}

TEST_F(TTLevel, AnimationMessagesReachTheChildrenFirst) {
    void* level = Level();
    void* a = Child("a");
    void* b = Child("b", 0);
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, b);
    double t = 0.5;
    KxSendMsgA3(level, KxTTM_TIME, 0, 0, &t);
    KxSendMsg(level, KxTTM_BEGINANIM);
    ASSERT_EQ(levEvents.size(), 4u);
    EXPECT_EQ(levEvents[0].obj, a);
    EXPECT_EQ(levEvents[0].method, KxTTM_TIME);
    EXPECT_EQ(levEvents[0].args, &t);
    EXPECT_EQ(levEvents[1].obj, b);
    EXPECT_EQ(levEvents[2].method, KxTTM_BEGINANIM);
    static_cast<LevChildData*>(KxInstData(KxClassFind(kLevChildClass), b))->mark = 9;
    EXPECT_EQ(KxSendMsgA3(level, KxTTM_ISANIMATED, 0, 0, nullptr), 9);
    int other = 0;
    EXPECT_EQ(KxSendMsgA3(level, KxTTM_ISANIMATED, 0, 0, &other), 0);
}

TEST_F(TTLevel, FindTagCloseSearchesTheSubLevels) {
    void* top = Level();
    void* sub = KxObjectCreate(KxCLID_TTLEVEL, KxTAG_END);
    ASSERT_NE(sub, nullptr);
    KxSendMsgA3(top, KxTTLEVM_ADDTAIL, 0, 0, sub);
    KxSetAttrs(sub, KxTTA_UniqueId, 7, KxTAG_END);
    KxSetAttrs(top, KxTTA_UniqueId, 3, KxTAG_END);
    ReportCapture report; // leaf objects and the time-tag class do not answer the search
    EXPECT_EQ(KxSendMsgA3(top, KxTTM_FINDTAGCLOSEHIERARCHY, KxTTA_UniqueId, 3, nullptr),
              reinterpret_cast<intptr_t>(top));
    EXPECT_EQ(KxSendMsgA3(top, KxTTM_FINDTAGCLOSEHIERARCHY, KxTTA_UniqueId, 7, nullptr),
              reinterpret_cast<intptr_t>(sub));
    EXPECT_EQ(KxSendMsgA3(top, KxTTM_FINDTAGCLOSEHIERARCHY, KxTTA_UniqueId, 7, sub), 0);
    EXPECT_EQ(KxSendMsgA3(top, KxTTM_FINDTAGCLOSEHIERARCHY, KxTTA_UniqueId, 0, nullptr), 0);
}

TEST_F(TTLevel, AssignPairsUpToTheShorterList) {
    void* three = Level();
    void* five = Level();
    for (int i = 0; i < 3; i++)
        KxSendMsgA3(three, KxTTLEVM_ADDTAIL, 0, 0, Child(("t" + std::to_string(i)).c_str()));
    for (int i = 0; i < 5; i++)
        KxSendMsgA3(five, KxTTLEVM_ADDTAIL, 0, 0, Child(("f" + std::to_string(i)).c_str()));
    levEvents.clear();
    EXPECT_EQ(KxSendMsgA3(three, KxRM_ASSIGN, 0, 0, five), 1);
    int assigns = 0;
    for (const LevEvent& e : levEvents)
        if (e.method == KxRM_ASSIGN) {
            EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(e.obj)->name).substr(1),
                      std::string(static_cast<KxObjectHeader*>(e.args)->name).substr(1));
            assigns++;
        }
    EXPECT_EQ(assigns, 3);
    EXPECT_EQ(Children(three), "t0,t1,t2");
}

TEST_F(TTLevel, ChildrenAsAttributes) {
    void* level = Level();
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, Child("x"));
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, Child("twin"));
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, Child("twin"));
    KxTagDescr descr = {};
    ASSERT_EQ(KxSendMsgA3(level, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("twin"), 0, &descr), 1);
    EXPECT_EQ(descr.tag, KxTTLEVA_Children);
    EXPECT_EQ(descr.type, 22u);
    EXPECT_EQ(descr.flags, 32);
    EXPECT_EQ(descr.index, 1);
    KxList blocks;
    KxNewList(&blocks);
    KxSendMsgA3(level, KxRM_MAKETAGLIST, 0, 0, &blocks);
    ASSERT_GE(KxNodeCount(&blocks), 1);
    struct Block {
        KxNode node;
        KxTagDescr* table;
    };
    auto* first = reinterpret_cast<Block*>(blocks.head);
    ASSERT_NE(first->table, nullptr);
    EXPECT_STREQ(first->table[0].name, "x");
    EXPECT_EQ(first->table[2].index, 2);
    EXPECT_EQ(first->table[3].name, nullptr);
    KxSendMsgA3(level, KxRM_FREETAGLIST, 0, 0, &blocks);
    EXPECT_EQ(KxNodeCount(&blocks), 0);
    char text[64] = {};
    EXPECT_EQ(KxSendMsgA3(level, KxRM_NAMEFORTAG, KxTTLEVA_Children, 0, text),
              reinterpret_cast<intptr_t>(text));
    EXPECT_STREQ(text, "Children");
}

TEST_F(TTLevel, CopyCopiesTheChildren) {
    void* level = Level();
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, Child("a"));
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, Child("b"));
    void* copy = Hold(reinterpret_cast<void*>(KxSendMsg(level, KxRM_COPY)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Children(copy), "a,b");
    auto* c0 = reinterpret_cast<void*>(KxSendMsgA3(copy, KxTTLEVM_GETSUBBYORDNUM, 0, 0, nullptr));
    auto* s0 = reinterpret_cast<void*>(KxSendMsgA3(level, KxTTLEVM_GETSUBBYORDNUM, 0, 0, nullptr));
    EXPECT_NE(c0, s0);
    EXPECT_EQ(ManagerOf(c0), copy);
}

TEST_F(TTLevel, StoredFormSkipsChildrenOfUnknownClasses) {
    void* level = Level("top");
    KxSetAttrs(level, KxTTLEVA_Open, 1, KxTAG_END);
    KxSendMsgA3(level, KxSLCTBLM_SELECT, 0, 0, reinterpret_cast<KxMsgArgs>(1));
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0,
                Hold(KxObjectCreate(KxCLID_TTLEVEL, KxRA_Name, "first", KxTAG_END)));
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, Child("unknown"));
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0,
                Hold(KxObjectCreate(KxCLID_TTLEVEL, KxRA_Name, "last", KxTAG_END)));
    void* w = Writer();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(KxSendMsg(level, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
    KxObjectDelete(w);

    // A new application without the child's class.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
        KxSendMsgA3(*it, KxRM_UNREF, 0, 0, nullptr);
    owned_.clear();
    KxAppDelete(app_);
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app_, nullptr);
    ASSERT_EQ(KxRegisterTTLevelClass(app_), 1);
    ASSERT_EQ(KxRegisterIFFClass(app_), 1);
    int32_t error = 0;
    void* r = Reader(&error);
    ASSERT_NE(r, nullptr);
    void* back = Hold(KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END));
    KxObjectDelete(r);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(back)->name, "top");
    EXPECT_EQ(Children(back), "first,last");
    int32_t open = 0;
    KxGetAttrs(back, KxTTLEVA_Open, &open, KxTAG_END);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(KxSendMsg(back, KxSLCTBLM_ISSELECTED), 1);
    void* first = reinterpret_cast<void*>(KxSendMsgA3(back, KxTTLEVM_GETSUBBYORDNUM, 0, 0, nullptr));
    EXPECT_EQ(ManagerOf(first), back);
}

TEST_F(TTLevel, NoFileObjectIsRefused) {
    void* level = Level();
    ReportCapture report;
    EXPECT_EQ(KxSendMsg(level, KxRM_WRITE, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg(level, KxRM_READ, KxTAG_END), 0);
}

// One icon per class, made on the first request and dropped with the class's cache.
TEST_F(TTLevel, ClassIconsAreSharedUntilTheCacheIsFreed) {
    ASSERT_EQ(KxRegisterIconClass(app_), 1);
    for (uint32_t clid : {KxCLID_TTLEVEL, KxCLID_CHORLEVEL, KxCLID_CHOREOGRAPHY}) {
        void* a = Hold(KxObjectCreate(clid, KxTAG_END));
        void* b = Hold(KxObjectCreate(clid, KxTAG_END));
        void* first = nullptr;
        void* second = nullptr;
        KxGetAttrs(a, KxRA_Icon, &first, KxTAG_END);
        KxGetAttrs(b, KxRA_Icon, &second, KxTAG_END);
        ASSERT_NE(first, nullptr) << clid;
        EXPECT_EQ(first, second) << clid;
        EXPECT_EQ(KxSendClassMsgA3(clid, KxRCM_FREECACHE, 0, 0, nullptr), 1) << clid;
        second = nullptr;
        KxGetAttrs(a, KxRA_Icon, &second, KxTAG_END);
        EXPECT_NE(second, nullptr) << clid;
    }
}

// ---- choreography level ----

TEST_F(ChorLevel, WritesChildrenInlineAndReadsThemBack) {
    FakeStreamState state;
    void* file = Hold(FakeStreamCreate(&state));
    void* level = Hold(KxObjectCreate(KxCLID_CHORLEVEL, KxTAG_END));
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(KxSendMsg(level, KxRM_WRITE, KxRA_FileObject, file, KxTAG_END), 1);
    EXPECT_EQ(state.items.back().kind, 'W');
    EXPECT_EQ(state.items.back().i, 0);
    size_t emptySize = state.items.size();

    state = FakeStreamState();
    for (const char* name : {"one", "two"}) {
        void* child = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxRA_Name, name, KxTAG_END);
        KxSendMsgA3(child, KxCHRYM_NEWCHOREOGRAPHY, 0, -1, const_cast<char*>(name));
        ASSERT_EQ(KxSendMsgA3(level, KxCHORLEVM_ADDTAIL, 0, 0, child), 1);
    }
    ASSERT_EQ(KxSendMsg(level, KxRM_WRITE, KxRA_FileObject, file, KxTAG_END), 1);
    EXPECT_GT(state.items.size(), emptySize);
    state.readPos = 0;
    void* back = Hold(KxObjectLoad(nullptr, KxRA_FileObject, file, KxTAG_END));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(state.readPos, state.items.size());
    KxList* sub = nullptr;
    KxGetAttrs(back, KxCHORLEVA_Sub, &sub, KxTAG_END);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(KxNodeCount(sub), 2);
    auto* c0 = reinterpret_cast<KxObjectHeader*>(sub->head);
    EXPECT_STREQ(c0->name, "one");
    EXPECT_STREQ(c0->succ->name, "two");
    auto* chorName = reinterpret_cast<const char*>(KxSendMsgA3(c0->succ, KxCHRYM_GETCHORNAME, 0, 0, nullptr));
    ASSERT_NE(chorName, nullptr);
    EXPECT_STREQ(chorName, "two0");
}

// No chunk around a child: one that cannot be loaded ends the read, the ones before stay.
TEST_F(ChorLevel, UnknownChildStopsTheRead) {
    FakeStreamState state;
    void* file = Hold(FakeStreamCreate(&state));
    void* level = Hold(KxObjectCreate(KxCLID_CHORLEVEL, KxTAG_END));
    KxSendMsgA3(level, KxCHORLEVM_ADDTAIL, 0, 0,
                KxObjectCreate(KxCLID_CHOREOGRAPHY, KxRA_Name, "ok", KxTAG_END));
    ASSERT_EQ(KxSendMsg(level, KxRM_WRITE, KxRA_FileObject, file, KxTAG_END), 1);
    // Replace the end word by a child of class 900299, which nobody registered.
    state.items.pop_back();
    state.Word(1);
    state.Head({{900299, 1}, {0, 1}}, "stranger");
    state.Word(0);
    void* target = Hold(KxObjectCreate(KxCLID_CHORLEVEL, KxTAG_END));
    state.readPos = 10; // after the level's own head: id, four classes, name
    FakeStreamVersion versions[] = {
        {int32_t(KxCLID_CHORLEVEL) + 1, 1}, {int32_t(KxCLID_CHOREOGRAPHY) + 1, 15}, {0, 0}};
    KxTagItem tags[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(file)},
                        {KxRA_VersionTable, 0, reinterpret_cast<intptr_t>(versions)},
                        {KxTAG_END, 0, 0}};
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(target, KxRM_READ, 0, 0, tags), 0);
    KxList* sub = nullptr;
    KxGetAttrs(target, KxCHORLEVA_Sub, &sub, KxTAG_END);
    ASSERT_EQ(KxNodeCount(sub), 1);
    EXPECT_STREQ(reinterpret_cast<KxObjectHeader*>(sub->head)->name, "ok");
}

TEST_F(ChorLevel, OpenAllOpensTheFirstChoreographyOnly) {
    void* level = Hold(KxObjectCreate(KxCLID_CHORLEVEL, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(level, KxCHRYM_SETOPENALL, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 0);
    for (int i = 0; i < 3; i++)
        KxSendMsgA3(level, KxCHRYM_NEWCHOREOGRAPHY, 0, -1, nullptr);
    EXPECT_EQ(KxSendMsgA3(level, KxCHRYM_SETOPENALL, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(KxSendMsgA3(level, KxCHRYM_GETOPEN, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(i))),
                  i == 0 ? 1 : 0)
            << i;
    EXPECT_EQ(KxSendMsgA3(level, KxCHRYM_SETOPEN, 2, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    EXPECT_EQ(KxSendMsgA3(level, KxCHRYM_GETOPEN, 0, 0, reinterpret_cast<KxMsgArgs>(2)), 1);
}

TEST_F(ChorLevel, CopyOwnsItsOwnChildren) {
    void* level = Hold(KxObjectCreate(KxCLID_CHORLEVEL, KxTAG_END));
    for (const char* name : {"a", "b"})
        KxSendMsgA3(level, KxCHORLEVM_ADDTAIL, 0, 0,
                    KxObjectCreate(KxCLID_CHOREOGRAPHY, KxRA_Name, name, KxTAG_END));
    int32_t before = 0;
    KxGetClassAttrs(KxCLID_CHOREOGRAPHY, KxRCA_InstanceCount, &before, KxTAG_END);
    void* copy = reinterpret_cast<void*>(KxSendMsg(level, KxRM_COPY));
    ASSERT_NE(copy, nullptr);
    KxList* sub = nullptr;
    KxGetAttrs(copy, KxCHORLEVA_Sub, &sub, KxTAG_END);
    ASSERT_EQ(KxNodeCount(sub), 2);
    EXPECT_STREQ(reinterpret_cast<KxObjectHeader*>(sub->head)->name, "a");
    int32_t copied = 0;
    KxGetClassAttrs(KxCLID_CHOREOGRAPHY, KxRCA_InstanceCount, &copied, KxTAG_END);
    EXPECT_EQ(copied, before + 2);
    KxObjectDelete(copy);
    int32_t after = 0;
    KxGetClassAttrs(KxCLID_CHOREOGRAPHY, KxRCA_InstanceCount, &after, KxTAG_END);
    EXPECT_EQ(after, before);
    KxGetAttrs(level, KxCHORLEVA_Sub, &sub, KxTAG_END);
    EXPECT_EQ(KxNodeCount(sub), 2);
}
} // namespace
