// The constructor base class: switches, the target test, binding siblings, walks, reconstruct on change,
// copies, assignment and the stored flags word.
#include <string>
#include <vector>

#include "file_fixture.h"
#include "kx/kxconstr.h"

using namespace scenetest;

namespace {

constexpr uint32_t watchedClass = 900830;   // a primitive that records binding requests
constexpr uint32_t recordingClass = 900831; // a constructor that counts its reconstructs
constexpr uint32_t receiverClass = 900832;  // the receiver of the walks
constexpr uint32_t receiverMth = 900832001;

struct ConstrSeen {
    std::vector<std::pair<uint32_t, std::string>> bindings; // method, target name
    int reconstructs = 0;
    std::vector<std::string> visited;
};
ConstrSeen& seen() {
    static ConstrSeen s;
    return s;
}

std::string nameOf(void* o) {
    const char* n = o ? static_cast<KxObjectHeader*>(o)->name : nullptr;
    return n ? n : "";
}

int64_t watchedDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxTTM_MANAGETAG || method == KxTTM_DELCHORBYINPUT) {
        seen().bindings.emplace_back(method, nameOf(obj));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t recordingDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxCONSTRUCTORM_RECONSTRUCT) seen().reconstructs++;
    return watchedDispatcher(cl, obj, method, p1, p2, args);
}

int64_t receiverDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != receiverMth) return KxInheritA3(cl, obj, method, p1, p2, args);
    seen().visited.push_back(nameOf(args));
    return 1;
}

class ConstrTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        seen() = ConstrSeen{};
        ASSERT_EQ(KxRegisterConstructorClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), watchedClass, watchedDispatcher, 0, KxRCA_Name,
                                "watched", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_LEVEL), watchedClass + 10, watchedDispatcher, 0, KxRCA_Name,
                                "watchedlevel", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_CONSTRUCTOR), recordingClass, recordingDispatcher, 0,
                                KxRCA_Name, "recording", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), receiverClass, receiverDispatcher, 0, KxRCA_Name,
                                "receiver", KxTAG_END),
                  nullptr);
    }
    void* watched(const char* name) { return KxObjectCreate(watchedClass, KxRA_Name, name, KxTAG_END); }
    void* watchedLevel(const char* name) {
        return KxObjectCreate(watchedClass + 10, KxRA_Name, name, KxTAG_END);
    }
    void* constructor(const char* name, int32_t enabled = 0, int32_t target = 0) {
        return KxObjectCreate(recordingClass, KxRA_Name, name, KxCONSTRUCTORA_Enabled, enabled,
                              KxCONSTRUCTORA_Target, target, KxTAG_END);
    }
    static void add(void* lev, void* child) { KxSendMsgA3(lev, KxLEVM_ADDTAIL, 1, 0, child); }
    static int32_t flag(void* c, uint32_t tag) {
        int32_t v = -1;
        KxGetAttrs(c, tag, &v, KxTAG_END);
        return v;
    }
};

} // namespace

TEST_F(ConstrTest, ClassEntryAndDefaultNames) {
    KxClass* cl = KxClassFind(KxCLID_CONSTRUCTOR);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxconstructor");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_LEVEL);
    EXPECT_EQ(cl->version, KxCONSTRUCTOR_VERSION);
    EXPECT_EQ(KxRegisterConstructorClass(app_), 1);
    void* a = keep(KxObjectCreate(KxCLID_CONSTRUCTOR, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_CONSTRUCTOR, KxTAG_END));
    void* named = keep(KxObjectCreate(KxCLID_CONSTRUCTOR, KxRA_Name, "mine", KxTAG_END));
    EXPECT_EQ(nameOf(a).rfind("Constructor", 0), 0u) << nameOf(a);
    EXPECT_NE(nameOf(a), nameOf(b));
    EXPECT_EQ(nameOf(named), "mine");
    EXPECT_EQ(flag(a, KxCONSTRUCTORA_Enabled), 0) << "created disabled";
}

TEST_F(ConstrTest, TargetTestAndTheEnabledSwitch) {
    void* top = keep(level("top"));
    void* mid = level("mid");
    add(top, mid);
    void* c = constructor("c");
    void* plain = watched("plain");
    void* shy = constructor("shy", 1, 0);
    void* open = constructor("open", 1, 1);
    for (void* o : {c, plain, shy, open})
        add(mid, o);
    struct Case {
        void* candidate;
        int64_t valid;
        const char* what;
    };
    const Case cases[] = {{nullptr, 0, "nothing"},
                          {c, 0, "itself"},
                          {mid, 0, "parent"},
                          {top, 0, "grandparent"},
                          {shy, 0, "constructor not a target"},
                          {open, 1, "constructor target"},
                          {plain, 1, "sibling"}};
    for (const Case& k : cases)
        EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_VALIDTARGET, KxPRIMA_Points, 0, k.candidate), k.valid)
            << k.what;

    EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_TRANSFORMATTR, reinterpret_cast<intptr_t>(plain), 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_BEGIN, 0, 0, nullptr), 0);
    KxSendMsgA3(c, KxCONSTRUCTORM_END, 0, 0, nullptr);
    KxSetAttrs(c, KxCONSTRUCTORA_Enabled, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_TRANSFORMATTR, reinterpret_cast<intptr_t>(plain), 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_TRANSFORMATTR, reinterpret_cast<intptr_t>(mid), 0, nullptr), 0);
}

TEST_F(ConstrTest, BindSiblingsReachesValidDescendantsAndUnbindUndoes) {
    void* top = keep(level("top"));
    void* c = constructor("c", 1);
    void* a = watched("a");
    void* sub = watchedLevel("sub");
    void* deep = watched("deep");
    void* shy = constructor("shy", 1, 0);
    add(sub, deep);
    for (void* o : {c, a, sub, shy})
        add(top, o);
    EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_BINDSIBLINGS, 0, 0, nullptr), 1);
    using B = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(seen().bindings,
              (B{{KxTTM_MANAGETAG, "a"}, {KxTTM_MANAGETAG, "sub"}, {KxTTM_MANAGETAG, "deep"}}));
    seen().bindings.clear();
    EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_UNBINDSIBLINGS, 0, 0, nullptr), 1);
    EXPECT_EQ(
        seen().bindings,
        (B{{KxTTM_DELCHORBYINPUT, "a"}, {KxTTM_DELCHORBYINPUT, "sub"}, {KxTTM_DELCHORBYINPUT, "deep"}}));
}

TEST_F(ConstrTest, WalksNeedAParentAndVisitValidTargets) {
    void* lone = keep(constructor("lone"));
    void* r = keep(KxObjectCreate(receiverClass, KxTAG_END));
    const uint32_t walks[] = {KxCONSTRUCTORM_PREPARE, KxCONSTRUCTORM_ENUMTARGETOBJECTS,
                              KxCONSTRUCTORM_ENUMTARGETPOINTS, KxCONSTRUCTORM_DEFORMTARGETPOINTS,
                              KxCONSTRUCTORM_ENUMTARGETATTRIBUTE};
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    for (uint32_t m : walks)
        EXPECT_EQ(KxSendMsgA3(lone, m, reinterpret_cast<intptr_t>(r), receiverMth, none), 0) << m;

    void* top = keep(level("top"));
    void* c = constructor("c", 1);
    void* sub = level("sub");
    add(sub, probe("inner"));
    for (void* o : {c, probe("x"), sub})
        add(top, o);
    EXPECT_EQ(
        KxSendMsgA3(c, KxCONSTRUCTORM_ENUMTARGETOBJECTS, reinterpret_cast<intptr_t>(r), receiverMth, nullptr),
        1);
    // The test is made with the receiver in the constructor's role: the parent is visited, the
    // constructor (not a target) is passed over.
    EXPECT_EQ(seen().visited, (std::vector<std::string>{"top", "x", "sub", "inner"}));
    // Preparing with force reaches the parent and all its descendants except the constructor itself.
    seen().visited.clear();
    EXPECT_EQ(KxSendMsg3(c, KxCONSTRUCTORM_PREPARE, 0, 0, KxCONSTRUCTORA_ChorObj, r, KxCONSTRUCTORA_ChorMth,
                         receiverMth, KxCONSTRUCTORA_SiblingsOnly, 1, KxTAG_END),
              1);
    EXPECT_EQ(seen().visited, (std::vector<std::string>{"x", "sub", "inner"}));
}

TEST_F(ConstrTest, ChangesReconstructOnlyOutsideBeginEnd) {
    void* c = keep(constructor("c"));
    seen().reconstructs = 0;
    KxSetAttrs(c, KxCONSTRUCTORA_Enabled, 1, KxTAG_END);
    EXPECT_EQ(seen().reconstructs, 1);
    EXPECT_EQ(KxSendMsgA3(c, KxCONSTRUCTORM_BEGIN, 0, 0, nullptr), 1);
    KxSetAttrs(c, KxCONSTRUCTORA_Animator, 1, KxTAG_END);
    EXPECT_EQ(seen().reconstructs, 1);
    KxSendMsgA3(c, KxCONSTRUCTORM_END, 0, 0, nullptr);
    EXPECT_EQ(flag(c, KxCONSTRUCTORA_Animator), 1);
}

TEST_F(ConstrTest, AssignCopiesTheSwitchesWithoutTheReconstructBit) {
    void* src = keep(constructor("src", 1, 1));
    void* dst = keep(constructor("dst"));
    KxSendMsgA3(src, KxCONSTRUCTORM_BEGIN, 0, 0, nullptr);
    KxSendMsgA3(dst, KxRM_ASSIGN, 0, 0, src);
    EXPECT_EQ(flag(dst, KxCONSTRUCTORA_Enabled), 1);
    EXPECT_EQ(flag(dst, KxCONSTRUCTORA_Target), 1);
    seen().reconstructs = 0;
    KxSendMsg(dst, KxMM_CHANGED, KxTAG_END);
    EXPECT_EQ(seen().reconstructs, 1) << "the receiver is not left inside a reconstruct";
    KxSendMsg(src, KxMM_CHANGED, KxTAG_END);
    EXPECT_EQ(seen().reconstructs, 1) << "the source is unchanged";
    KxSendMsgA3(src, KxCONSTRUCTORM_END, 0, 0, nullptr);
}

TEST_F(ConstrTest, StoredFlagsByVersion) {
    struct Case {
        int32_t version;
        int32_t enabled, target;
        bool inside; // written while inside a reconstruct
    };
    const Case cases[] = {{1, 0, 1, false}, {2, 0, 1, false}, {2, 1, 0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        void* c = constructor("stored", k.enabled, k.target);
        if (k.inside) KxSendMsgA3(c, KxCONSTRUCTORM_BEGIN, 0, 0, nullptr);
        KxSetClassAttrs(KxCLID_CONSTRUCTOR, KxRCA_Version, k.version, KxTAG_END);
        ASSERT_TRUE(save(c));
        KxSetClassAttrs(KxCLID_CONSTRUCTOR, KxRCA_Version, KxCONSTRUCTOR_VERSION, KxTAG_END);
        KxObjectDelete(c);
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(flag(back, KxCONSTRUCTORA_Enabled), k.version <= 1 ? 1 : k.enabled);
        EXPECT_EQ(flag(back, KxCONSTRUCTORA_Target), k.target);
        seen().reconstructs = 0;
        KxSendMsg(back, KxMM_CHANGED, KxTAG_END);
        EXPECT_EQ(seen().reconstructs, 1) << "a loaded constructor reconstructs again";
        KxObjectDelete(back);
    }
}

TEST_F(ConstrTest, ConstructorInATreeKeepsItsChildrenAndSwitches) {
    void* top = keep(level("top"));
    void* c = constructor("bender", 1, 1);
    KxSendMsgA3(c, KxLEVM_ADDTAIL, 1, 0, probe("handle"));
    add(top, probe("before"));
    add(top, c);
    add(top, probe("after"));
    ASSERT_TRUE(save(top));
    void* back = keep(load());
    ASSERT_NE(back, nullptr);
    void* c2 = child(back, 1);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(nameOf(c2), "bender");
    EXPECT_TRUE(KxObjectIsOfKind(c2, KxCLID_CONSTRUCTOR));
    EXPECT_EQ(flag(c2, KxCONSTRUCTORA_Enabled), 1);
    EXPECT_EQ(flag(c2, KxCONSTRUCTORA_Target), 1);
    EXPECT_EQ(nameOf(child(c2, 0)), "handle");
    EXPECT_EQ(nameOf(child(back, 2)), "after");
}
