// References between objects of different sub-layers: check, rename and purge through dependency hooks.
#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

// Who refers to whom, by name.
std::set<std::pair<std::string, std::string>>& links() {
    static std::set<std::pair<std::string, std::string>> l;
    return l;
}
std::vector<std::string>& renamed() {
    static std::vector<std::string> r;
    return r;
}
struct LockProbe {
    void* layer = nullptr;     // must be held exclusively while deciding
    void* candidate = nullptr; // must be held shared while deciding
    int32_t probes = 0, free = 0;
};
LockProbe& probe() {
    static LockProbe p;
    return p;
}

int64_t ptr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

std::string nm(void* o) {
    const char* n = static_cast<KxObjectHeader*>(o)->name;
    return n ? n : "";
}

// From another thread: could a reader get at the layer, or a writer at the candidate?
void probeLocks() {
    LockProbe& p = probe();
    if (!p.layer) return;
    p.probes++;
    std::thread([&p] {
        if (KxSendMsgA3(p.layer, KxOLAYM_LOCKSHARED, KxOLAYL_ATTEMPT, 0, nullptr)) {
            p.free++;
            KxSendMsgA3(p.layer, KxOLAYM_RELEASE, 0, 0, nullptr);
        }
        if (KxSendMsgA3(p.candidate, KxOLAYM_LOCKEXCLUSIVE, KxOLAYL_ATTEMPT, 0, nullptr)) {
            p.free++;
            KxSendMsgA3(p.candidate, KxOLAYM_RELEASE, 0, 0, nullptr);
        }
    }).join();
}

int32_t depends(void* holder, void* referenced) {
    probeLocks();
    return links().count({nm(holder), nm(referenced)}) ? 1 : 0;
}

void renameHook(void* holder, const char* oldName, const char* newName) {
    renamed().push_back(nm(holder));
    if (links().erase({nm(holder), oldName})) links().insert({nm(holder), newName});
}

class LayRefsTest : public LayTest {
  protected:
    void SetUp() override {
        LayTest::SetUp();
        links().clear();
        renamed().clear();
        probe() = {};
        p_ = project();
        ASSERT_NE(p_, nullptr);
        // Held, as the layer list holds its projects: the idle queue's reference must not free it.
        KxSendMsgA3(p_, KxRM_REF, 0, 0, nullptr);
        prims_ = attr(p_, KxLAYA_Prims);
        mats_ = attr(p_, KxLAYA_Materials);
    }
    void* insert(void* layer, uint32_t clid, const char* name) {
        void* o = KxObjectCreate(clid, KxRA_Name, name, KxTAG_END);
        EXPECT_NE(o, nullptr);
        KxSendMsgA3(layer, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
        KxSendMsgA3(layer, KxOLAYM_INSERT, 0, 0, o);
        KxSendMsgA3(layer, KxOLAYM_RELEASE, 0, 0, nullptr);
        return o;
    }
    int64_t hook(uint32_t holder, uint32_t referenced, bool self = false) {
        return KxSendMsg3(p_, KxLAYM_REGISTEROBJECTDEPENDENCYHOOK, int64_t(holder), int64_t(referenced),
                          KxLAYA_DependencyHook, &depends, KxLAYA_RenameHook, &renameHook,
                          KxLAYA_SelfDependent, self ? 1 : 0, KxTAG_END);
    }
    // The names of a layer's objects, sorted, without separators.
    static std::string held(void* layer) {
        std::string s = names(layer);
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        std::sort(s.begin(), s.end());
        return s;
    }
    void* p_ = nullptr;
    void* prims_ = nullptr;
    void* mats_ = nullptr;
};

TEST_F(LayRefsTest, CheckFindsReferrersButNeverTheObjectItself) {
    void* steel = insert(mats_, KxCLID_MATERIALBASE, "steel");
    void* wood = insert(mats_, KxCLID_MATERIALBASE, "wood");
    void* box = insert(prims_, KxCLID_PRIMITIVE, "box");
    links() = {{"box", "steel"}, {"wood", "wood"}, {"steel", "box"}};
    // No hook names the classes yet.
    EXPECT_EQ(send(p_, KxLAYM_CHECKREFERENCES, 0, ptr(steel)), 0);
    ASSERT_EQ(hook(KxCLID_PRIMITIVE, KxCLID_MATERIALBASE), 1);
    ASSERT_EQ(hook(KxCLID_MATERIALBASE, KxCLID_MATERIALBASE), 1);
    EXPECT_EQ(send(p_, KxLAYM_CHECKREFERENCES, 0, ptr(steel)), 1);
    EXPECT_EQ(send(p_, KxLAYM_CHECKREFERENCES, 0, ptr(wood)), 0);
    EXPECT_EQ(send(p_, KxLAYM_CHECKREFERENCES, 0, ptr(box)), 0); // no hook refers to primitives
}

TEST_F(LayRefsTest, RenameReachesEveryHolderButTheObject) {
    void* steel = insert(mats_, KxCLID_MATERIALBASE, "steel");
    insert(mats_, KxCLID_MATERIALBASE, "alloy");
    insert(prims_, KxCLID_PRIMITIVE, "box");
    links() = {{"box", "steel"}, {"alloy", "steel"}, {"steel", "steel"}};
    ASSERT_EQ(hook(KxCLID_PRIMITIVE, KxCLID_MATERIALBASE), 1);
    ASSERT_EQ(hook(KxCLID_MATERIALBASE, KxCLID_MATERIALBASE), 1);
    EXPECT_EQ(KxSendMsgA3(p_, KxLAYM_RENAMEREFERENCES, ptr("iron"), 0, steel), 1);
    std::set<std::string> got(renamed().begin(), renamed().end());
    EXPECT_TRUE(got.count("box") && got.count("alloy"));
    EXPECT_FALSE(got.count("steel"));
    EXPECT_TRUE(links().count({"box", "iron"}));
    EXPECT_TRUE(links().count({"alloy", "iron"}));
    EXPECT_TRUE(links().count({"steel", "steel"}));
}

// A used from outside, B only by A; C and D only by each other; E only by itself, kept by its
// self-dependent hook; F by nothing. Decided with the layer held exclusively and the primitive
// layer shared; one undo brings the deleted back.
TEST_F(LayRefsTest, PurgeKeepsChainsFromOutsideAndSelfDependentOnes) {
    for (const char* n : {"A", "B", "C", "D", "E", "F"})
        insert(mats_, KxCLID_MATERIALBASE, n);
    insert(prims_, KxCLID_PRIMITIVE, "box");
    links() = {{"box", "A"}, {"A", "B"}, {"C", "D"}, {"D", "C"}, {"E", "E"}};
    ASSERT_EQ(hook(KxCLID_PRIMITIVE, KxCLID_MATERIALBASE), 1);
    ASSERT_EQ(hook(KxCLID_MATERIALBASE, KxCLID_MATERIALBASE, true), 1);
    send(p_, KxLAYM_CLEARUNDO);
    probe().layer = mats_;
    probe().candidate = prims_;
    EXPECT_EQ(send(p_, KxLAYM_PURGE, 0, ptr(mats_)), 1);
    probe().layer = nullptr;
    EXPECT_EQ(held(mats_), "ABE");
    EXPECT_GT(probe().probes, 0);
    EXPECT_EQ(probe().free, 0) << "the decision ran with the layers open to other threads";
    send(p_, KxLAYM_UNDO);
    EXPECT_EQ(count(mats_), 6);
    EXPECT_EQ(send(p_, KxLAYM_PURGE, 0, 0), 1); // no layer
}

TEST_F(LayRefsTest, PurgeWithoutSelfDependentHookDeletesSelfReferrers) {
    for (const char* n : {"A", "E"})
        insert(mats_, KxCLID_MATERIALBASE, n);
    insert(prims_, KxCLID_PRIMITIVE, "box");
    links() = {{"box", "A"}, {"E", "E"}};
    ASSERT_EQ(hook(KxCLID_PRIMITIVE, KxCLID_MATERIALBASE), 1);
    ASSERT_EQ(hook(KxCLID_MATERIALBASE, KxCLID_MATERIALBASE), 1);
    send(p_, KxLAYM_PURGE, 0, ptr(mats_));
    EXPECT_EQ(held(mats_), "A");
}

TEST_F(LayRefsTest, TableHoldsAtMost199Hooks) {
    for (int i = 0; i < 199; i++)
        ASSERT_EQ(hook(KxCLID_PRIMITIVE, KxCLID_MATERIALBASE), 1) << i;
    ReportCapture report;
    EXPECT_EQ(hook(KxCLID_PRIMITIVE, KxCLID_MATERIALBASE), 0);
    EXPECT_NE(report.text().find("Too many startup hooks"), std::string::npos);
}

TEST_F(LayRefsTest, TableStartsEmptyWithEveryRegistration) {
    void* m = insert(mats_, KxCLID_MATERIALBASE, "m");
    insert(prims_, KxCLID_PRIMITIVE, "box");
    links() = {{"box", "m"}};
    EXPECT_EQ(send(p_, KxLAYM_CHECKREFERENCES, 0, ptr(m)), 0);
    EXPECT_EQ(hook(KxCLID_PRIMITIVE, KxCLID_MATERIALBASE), 1);
}

// Scene objects and materials that use materials by name, as the links say.
constexpr uint32_t usingPrimitive = 900991;
constexpr uint32_t usingMaterial = 900992;

std::vector<std::string>& materialNotices() {
    static std::vector<std::string> n;
    return n;
}

int64_t usingDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == 70056 /* KxTTM_MATERIALCHANGED */) {
        materialNotices().push_back(nm(obj) + ":" + reinterpret_cast<const char*>(p1));
        return 1;
    }
    if (object && method == KxTTM_USESMATERIAL && args)
        return links().count({nm(obj), static_cast<const char*>(args)}) ? 1 : 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LayMatPurgeTest : public LayRefsTest {
  protected:
    void SetUp() override {
        LayRefsTest::SetUp();
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), usingPrimitive, usingDispatcher, 0, KxRCA_Name,
                                "using primitive", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_MATERIALBASE), usingMaterial, usingDispatcher, 0, KxRCA_Name,
                                "using material", KxTAG_END),
                  nullptr);
        ASSERT_EQ(KxRegisterMaterialLibraryClass(app_), 1);
        for (const char* n : {"A", "B", "C", "D"})
            insert(mats_, usingMaterial, n);
        library_ = insert(mats_, KxCLID_MATERIALLIBRARY, "L");
        insert(prims_, usingPrimitive, "box");
        // A used by the box, B only by A, C only by the unused D.
        links() = {{"box", "A"}, {"A", "B"}, {"D", "C"}};
    }
    std::string marked() {
        std::string s;
        KxSendMsg(mats_, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &markedHook, KxRA_HookData, &s, KxTAG_END);
        std::sort(s.begin(), s.end());
        return s;
    }
    static int64_t markedHook(void* o, int64_t data) {
        int32_t v = 0;
        KxGetAttrs(o, KxMATBASEA_NotUsed, &v, KxTAG_END);
        if (v) *reinterpret_cast<std::string*>(data) += nm(o);
        return 1;
    }
    void* nthMaterial(const char* name) {
        std::pair<std::string, void*> look{name, nullptr};
        KxSendMsg(mats_, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &findHook, KxRA_HookData, &look, KxTAG_END);
        return look.second;
    }
    static int64_t findHook(void* o, int64_t data) {
        auto* look = reinterpret_cast<std::pair<std::string, void*>*>(data);
        if (nm(o) == look->first) look->second = o;
        return 1;
    }
    void* library_ = nullptr;
};

TEST_F(LayMatPurgeTest, UnusedMaterialsGoLibrariesStay) {
    ASSERT_NE(library_, nullptr);
    EXPECT_EQ(send(p_, KxLAYM_PURGEMATERIALS), ptr(p_));
    EXPECT_EQ(held(mats_), "ABL");
    EXPECT_EQ(marked(), "");
}

TEST_F(LayMatPurgeTest, MarkingKeepsEveryMaterialAndClearsOldMarks) {
    KxSetAttrs(nthMaterial("A"), KxMATBASEA_NotUsed, 1, KxTAG_END);
    EXPECT_EQ(send(p_, KxLAYM_MARKUNUSEDMATERIALS), ptr(p_));
    EXPECT_EQ(held(mats_), "ABCDL");
    EXPECT_EQ(marked(), "CD");
    // The caller holds both locks already.
    links().insert({"box", "D"});
    KxSendMsgA3(prims_, KxOLAYM_LOCKSHARED, 0, 0, nullptr);
    KxSendMsgA3(mats_, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
    EXPECT_EQ(send(p_, KxLAYM_MARKUNUSEDMATERIALS, 1, 1), ptr(p_));
    KxSendMsgA3(mats_, KxOLAYM_RELEASE, 0, 0, nullptr);
    KxSendMsgA3(prims_, KxOLAYM_RELEASE, 0, 0, nullptr);
    EXPECT_EQ(marked(), "");
}

// Two notices of one material before idle time make one record and one idle message.
TEST_F(LayMatPurgeTest, MaterialChangesReachTheSceneOnceAtIdleTime) {
    KxAppFlushIdle(app_);
    materialNotices().clear();
    void* a = nthMaterial("A");
    void* b = nthMaterial("B");
    EXPECT_EQ(send(p_, KxLAYM_MATERIALCHANGED, ptr(a)), 1);
    EXPECT_EQ(send(p_, KxLAYM_MATERIALCHANGED, ptr(a)), 1);
    EXPECT_EQ(send(p_, KxLAYM_MATERIALCHANGED, ptr(b)), 1);
    EXPECT_TRUE(materialNotices().empty());
    KxAppDoIdle(app_);
    EXPECT_EQ(materialNotices(), (std::vector<std::string>{"box:A", "box:B"}));
    EXPECT_EQ(KxAppDoIdle(app_), 0);
    EXPECT_EQ(send(p_, KxLAYM_DOMATERIALCHANGES), 1); // nothing pending
    EXPECT_EQ(materialNotices().size(), 2u);
}

TEST_F(LayRefsTest, UnresolvedReferencesArePurgedOnceAtIdleTime) {
    KxAppFlushIdle(app_);
    EXPECT_EQ(send(p_, KxLAYM_PURGEUNRESOLVEDREFS), 1);
    EXPECT_EQ(send(p_, KxLAYM_PURGEUNRESOLVEDREFS), 1);
    KxAppDoIdle(app_);
    EXPECT_EQ(KxAppDoIdle(app_), 0);                    // one message for both
    EXPECT_EQ(send(p_, KxLAYM_PURGEUNRESOLVEDREFS), 1); // queued again once done
    EXPECT_EQ(KxAppFlushIdlesToObj(app_, p_), 1);
}

} // namespace
} // namespace laytest
