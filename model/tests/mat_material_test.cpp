// Materials: the material base, the level material, the VSL material's tree editing, published
// attributes, stored form, channel checks and render hand-off, the material library and the face material.
#include <string>
#include <vector>

#include "kx/kxshade.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "mat_fixture.h"

namespace mattest {
namespace {
constexpr uint32_t ownerClass = 900810;
constexpr uint32_t ownerIdle = 900810000; // p1 target, p2 method: queued
constexpr uint32_t ownerFind = 900810001; // args name: the material of that name
constexpr uint32_t mappingA = 900811;

struct Queued {
    void* target;
    uint32_t method;
};
std::vector<Queued>& queue() {
    static std::vector<Queued> q;
    return q;
}
std::vector<void*>& findable() {
    static std::vector<void*> f;
    return f;
}

int64_t ownerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == ownerIdle) {
        queue().push_back({reinterpret_cast<void*>(p1), uint32_t(p2)});
        return 1;
    }
    if (method == ownerFind) {
        for (void* m : findable())
            if (strcmp(static_cast<KxObjectHeader*>(m)->name, static_cast<const char*>(args)) == 0)
                return reinterpret_cast<intptr_t>(m);
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

template <class P1> int64_t sendV2(void* o, uint32_t m, P1 p1, KxMsgArgs a) {
    return KxSendMsgA3(o, m, kx_detail::Slot(p1), 0, a);
}
template <class P1, class P2> int64_t sendV3(void* o, uint32_t m, P1 p1, P2 p2, KxMsgArgs a) {
    return KxSendMsgA3(o, m, kx_detail::Slot(p1), kx_detail::Slot(p2), a);
}

int64_t regMapping(uint32_t clid, const char* name) {
    return KxSendClassMsgA3(KxCLID_MATERIALBASE, KxMATBASECM_REGISTERMAPPINGTYPE, clid, 0,
                            const_cast<char*>(name));
}

class MaterialTest : public MatTest {
  protected:
    void SetUp() override {
        MatTest::SetUp();
        queue().clear();
        findable().clear();
        ASSERT_EQ(KxRegisterPhaseSurfaceClass(app_), 1);
        ASSERT_EQ(KxRegisterPhaseIlluminateClass(app_), 1);
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESURFACE));
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASEILLUMINATE));
        ASSERT_EQ(KxRegisterVSLClass(app_), 1);
        ASSERT_EQ(KxRegisterLevelMaterialClass(app_), 1);
        ASSERT_EQ(KxRegisterMaterialLibraryClass(app_), 1);
        ASSERT_EQ(KxRegisterSDSFaceMaterialClass(app_), 1);
        ASSERT_NE(
            KxClassCreate(KxCLID_ROOT, ownerClass, ownerDispatcher, 0, KxRCA_Name, "matowner", KxTAG_END),
            nullptr);
        owner_ = keep(KxObjectCreate(ownerClass, KxTAG_END));
    }
    void* material(uint32_t clid = KxCLID_VSL) {
        void* m = KxObjectCreate(clid, KxTAG_END);
        return keep(m);
    }
    void queueIdles(void* m) {
        KxSetAttrs(m, KxTTA_Owner, owner_, KxTTA_DoMsgAWhenIdleMth, ownerIdle, KxTAG_END);
    }
    void runQueue() {
        for (size_t i = 0; i < queue().size(); i++)
            KxSendMsgA3(queue()[i].target, queue()[i].method, 0, 0, nullptr);
        queue().clear();
    }
    static void* root(void* m) {
        void* r = nullptr;
        KxGetAttrs(m, KxVSLA_RootShader, &r, KxTAG_END);
        return r;
    }
    static void* phaseLevel(void* m, int32_t phase, int64_t findOnly = 0) {
        return reinterpret_cast<void*>(sendV3(m, KxVSLM_GETPHASELEVEL, findOnly, 0, KxArgWord(phase)));
    }
    void* alloc(void* m, void* parent, uint32_t clid = wordClass) {
        return reinterpret_cast<void*>(KxSendMsg3(m, KxVSLM_ALLOCPROP, 0, KxCLID_COLORCHANNEL,
                                                  KxVSLA_MatpropClass, clid, KxVSLA_MatpropParent, parent,
                                                  KxVSLA_MatpropType, 1, KxTAG_END));
    }
    static int32_t shaderId(void* node) { return i32(node, KxMATPRPA_ShaderID); }
    void* owner_ = nullptr;
};

// ---- material base and VSL material ----

TEST_F(MaterialTest, NewMaterialsAreNumberedAndHoldOnlyTheirRoot) {
    void* a = material();
    void* b = material();
    void* c = keep(KxObjectCreate(KxCLID_VSL, KxRA_Name, "Given", KxTAG_END));
    void* d = material();
    // The counter is process-wide: earlier materials of this process count too.
    ASSERT_EQ(name(a).rfind("Material", 0), 0u);
    int first = std::stoi(name(a).substr(8));
    EXPECT_EQ(name(b), "Material" + std::to_string(first + 1));
    EXPECT_EQ(name(c), "Given");
    EXPECT_EQ(name(d), "Material" + std::to_string(first + 3));
    ASSERT_NE(root(a), nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(root(a), KxCLID_MPROOTLEVEL));
    EXPECT_TRUE(children(root(a)).empty());
    EXPECT_EQ(shaderId(root(a)), 1);
}

TEST_F(MaterialTest, InitializeRootShaderAddsTheSurfacePhaseLevel) {
    void* m = material();
    EXPECT_EQ(KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER), 1);
    auto kids = children(root(m));
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_TRUE(KxObjectIsOfKind(kids[0], KxCLID_MPPHASELEVEL));
    EXPECT_EQ(i32(kids[0], KxMATPRPA_Phase), int32_t(KxCLID_PHASESURFACE));
    EXPECT_EQ(name(kids[0]), "Surface properties");
    EXPECT_EQ(refs(kids[0]), 1);
}

TEST_F(MaterialTest, GetPhaseLevelFindsOrMakesOnce) {
    void* m = material();
    EXPECT_EQ(phaseLevel(m, KxCLID_PHASEILLUMINATE, 1), nullptr);
    EXPECT_TRUE(children(root(m)).empty());
    void* ill = phaseLevel(m, KxCLID_PHASEILLUMINATE);
    ASSERT_NE(ill, nullptr);
    EXPECT_EQ(phaseLevel(m, KxCLID_PHASEILLUMINATE), ill);
    EXPECT_EQ(phaseLevel(m, KxCLID_PHASEILLUMINATE, 1), ill);
    void* surf =
        reinterpret_cast<void*>(sendV3(m, KxVSLM_GETPHASELEVEL, 0, 1, KxArgWord(KxCLID_PHASESURFACE)));
    auto kids = children(root(m));
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0], surf); // inserted at the head
    EXPECT_EQ(kids[1], ill);
    EXPECT_EQ(refs(ill), 1);
}

TEST_F(MaterialTest, MappingTypesStaySortedAndAreLimited) {
    regMapping(mappingA, "C");
    regMapping(mappingA + 1, "A");
    regMapping(mappingA + 2, "B");
    EXPECT_EQ(regMapping(mappingA, "Z"), 1);
    int32_t count = 0;
    const char** names = nullptr;
    KxGetClassAttrs(KxCLID_MATERIALBASE, KxMATBASECA_MappingTypeCount, &count, KxMATBASECA_MappingTypeNames,
                    &names, KxTAG_END);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[0], "A");
    EXPECT_STREQ(names[1], "B");
    EXPECT_STREQ(names[2], "C");
    for (uint32_t i = 3; i < 29; i++)
        EXPECT_EQ(regMapping(mappingA + i, "M"), 1);
    EXPECT_EQ(regMapping(mappingA + 99, "M"), 0);
    EXPECT_TRUE(sawError("Too many mapping types"));
}

TEST_F(MaterialTest, RenderSkipsDisabledUnusedAndUnlistedMaterials) {
    void* eng = engine();
    struct Case {
        bool disabled, notUsed, all, listed, useList;
        size_t events;
    } cases[] = {{true, false, false, false, false, 0}, {false, true, false, false, false, 0},
                 {false, true, true, false, false, 2},  {false, false, false, false, true, 0},
                 {false, true, false, true, true, 2},   {false, false, false, false, false, 2}};
    for (const Case& c : cases) {
        seen().engine.clear();
        void* m = material();
        KxSetAttrs(m, KxMATBASEA_Disabled, c.disabled, KxMATBASEA_NotUsed, c.notUsed, KxTAG_END);
        KxList names;
        KxNewList(&names);
        KxNode entry{};
        entry.name = static_cast<KxObjectHeader*>(m)->name;
        if (c.listed) KxAddTail(&names, &entry);
        EXPECT_EQ(KxSendMsg(m, KxMATBASEM_RENDER, KxMATBASEA_Renderer, eng, KxMATBASEA_ActiveNames,
                            c.useList ? &names : nullptr, KxMATBASEA_RenderAll, c.all, KxTAG_END),
                  1);
        ASSERT_EQ(seen().engine.size(), c.events);
        if (c.events) {
            EXPECT_EQ(seen().engine[0].clid, uint32_t(KxCLID_FRMAT));
            EXPECT_EQ(seen().engine[0].base, uint32_t(KxCLID_FRMATBASE));
        }
    }
}

TEST_F(MaterialTest, PreviewWithoutUpdateSendsNoNotice) {
    void* m = material();
    void* rec = recorder();
    KxSetAttrs(m, KxMATBASEA_AlsoChangesObj, rec, KxTAG_END);
    KxSetClassAttrs(KxCLID_MATERIALBASE, KxMATBASECA_ChangedMethod, KxMM_CHANGED, KxTAG_END);
    void* image = KxObjectCreate(KxCLID_TTAG, KxTAG_END);
    KxSendMsgA3(m, KxMATBASEM_SETPREVIEWIMAGENOUPDATE, 0, 0, image);
    EXPECT_TRUE(seen().changes.empty());
    EXPECT_EQ(refs(image), 1);
    KxSetAttrs(m, KxMATBASEA_PreviewImage, nullptr, KxTAG_END); // deletes the image
    ASSERT_EQ(seen().changes.size(), 1u);
    EXPECT_EQ(seen().changes[0].tag, KxMATBASEA_PreviewImage);
}

TEST_F(MaterialTest, MakeNameAndFindByName) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    ASSERT_NE(a, nullptr);
    KxSetAttrs(a, KxRA_Name, "A", KxTAG_END);
    char buf[1024];
    EXPECT_EQ(KxSendMsgA3(m, KxVSLM_MAKENAME, 1023, reinterpret_cast<intptr_t>(root(m)), buf), 1);
    EXPECT_EQ(std::string(buf), "/" + name(root(m)));
    EXPECT_EQ(KxSendMsgA3(m, KxVSLM_MAKENAME, 1023, reinterpret_cast<intptr_t>(a), buf), 1);
    EXPECT_EQ(std::string(buf), "/" + name(root(m)) + "/" + name(ph) + "/A");
    EXPECT_EQ(KxSendMsgA3(m, KxVSLM_MAKENAME, 1, reinterpret_cast<intptr_t>(a), buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(reinterpret_cast<void*>(KxSendMsgA3(m, KxVSLM_FINDBYNAME, 0, 0, const_cast<char*>("*"))),
              root(m));
    EXPECT_EQ(reinterpret_cast<void*>(KxSendMsgA3(m, KxVSLM_FINDBYNAME, 0, 0, const_cast<char*>("*/A"))), a);
    KxSetAttrs(m, KxVSLA_CurrentLevel, ph, KxTAG_END);
    void* cur = nullptr;
    KxGetAttrs(m, KxVSLA_CurrentLevel, &cur, KxTAG_END);
    EXPECT_EQ(cur, ph);
    KxSetAttrs(ph, KxRA_Name, "Renamed", KxTAG_END);
    KxGetAttrs(m, KxVSLA_CurrentLevel, &cur, KxTAG_END);
    EXPECT_EQ(cur, root(m));
}

// ---- editing ----

TEST_F(MaterialTest, InsertPropPlacesKeepsOneReferenceAndUniqueIds) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    void* b = alloc(m, ph);
    EXPECT_NE(shaderId(a), shaderId(b));
    struct Case {
        int where; // 0 tail, 1 head, 2 after a
        std::vector<void*> order;
    };
    void* n = KxObjectCreate(wordClass, KxMATPRPA_ShaderID, shaderId(a), KxTAG_END);
    KxSendMsgA3(m, KxVSLM_INSERTPROP, reinterpret_cast<intptr_t>(ph), 0, n);
    EXPECT_EQ(children(ph), (std::vector<void*>{a, b, n}));
    KxSendMsgA3(m, KxVSLM_INSERTPROP, reinterpret_cast<intptr_t>(ph), reinterpret_cast<intptr_t>(ph), n);
    EXPECT_EQ(children(ph), (std::vector<void*>{n, a, b}));
    KxSendMsgA3(m, KxVSLM_INSERTPROP, reinterpret_cast<intptr_t>(ph), reinterpret_cast<intptr_t>(a), n);
    EXPECT_EQ(children(ph), (std::vector<void*>{a, n, b}));
    EXPECT_EQ(refs(n), 1);
    EXPECT_NE(shaderId(n), shaderId(a));
    EXPECT_NE(shaderId(n), shaderId(b));
    void* also = nullptr;
    KxGetAttrs(n, KxMATPRPA_AlsoChanges, &also, KxTAG_END);
    EXPECT_EQ(also, m);
}

TEST_F(MaterialTest, RemovingTheSelectedShaderNotifiesInOrder) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    KxSetAttrs(m, KxVSLA_SelectedShader, a, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(a, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 1);
    void* rec = recorder();
    KxSetAttrs(m, KxMATBASEA_AlsoChangesObj, rec, KxTAG_END);
    KxSetClassAttrs(KxCLID_MATERIALBASE, KxMATBASECA_ChangedMethod, KxMM_CHANGED, KxTAG_END);
    KxSendMsgA3(a, KxRM_REF, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(m, KxVSLM_REMOVEPROP, 0, 0, a), 1);
    ASSERT_GE(seen().changes.size(), 2u);
    EXPECT_EQ(seen().changes[0].tag, KxVSLM_REMOVEPROP);
    EXPECT_EQ(seen().changes[1].tag, KxVSLA_SelectedShader);
    void* sel = a;
    KxGetAttrs(m, KxVSLA_SelectedShader, &sel, KxTAG_END);
    EXPECT_EQ(sel, nullptr);
    EXPECT_TRUE(children(ph).empty());
    EXPECT_EQ(refs(a), 1);
    KxSendMsgA3(a, KxRM_UNREF, 0, 0, nullptr);
}

// The old node comes back without a parent, so inserting it elsewhere does not disturb the old level.
TEST_F(MaterialTest, ChangePropClassTakesThePlaceAndReturnsADetachedNode) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    void* b = alloc(m, ph);
    void* c = alloc(m, ph);
    KxSendMsg(b, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputType, 1, KxMATPRPA_OutputChannel, KxCLID_VECTORCHANNEL,
              KxMATPRPA_OutputIdentifier, 0, KxMATPRPA_OutputName, "uservec", KxTAG_END);
    KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
    void* old = reinterpret_cast<void*>(
        KxSendMsg3(m, KxVSLM_CHANGEPROPCLASS, 0, b, KxVSLA_MatpropClass, KxCLID_MPLEVEL, KxTAG_END));
    ASSERT_EQ(old, b);
    auto kids = children(ph);
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0], a);
    EXPECT_EQ(kids[2], c);
    void* fresh = kids[1];
    EXPECT_TRUE(KxObjectIsOfKind(fresh, KxCLID_MPLEVEL));
    EXPECT_EQ(i32(fresh, KxMATPRPA_OutputChannel), int32_t(KxCLID_VECTORCHANNEL));
    const char* outName = nullptr;
    KxGetAttrs(fresh, KxMATPRPA_OutputName, &outName, KxTAG_END);
    EXPECT_STREQ(outName, "uservec");
    void* parent = ph;
    KxGetAttrs(old, KxMATPRPA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, nullptr);
    void* other = level();
    KxSetAttrs(old, KxMATPRPA_Parent, other, KxTAG_END);
    EXPECT_EQ(children(other), (std::vector<void*>{old}));
    EXPECT_EQ(children(ph).size(), 3u);
    EXPECT_FALSE(sawError("wrong parent"));
    KxSendMsgA3(old, KxRM_UNREF, 0, 0, nullptr);
}

// ---- published attributes ----

TEST_F(MaterialTest, PublishedAttributesAreIndexedByShaderIdAndIndex) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    void* b = alloc(m, ph);
    KxSendMsgA3(m, KxVSLM_IDLEUPDATE, 0, 0, KxArgWord(1));
    uint32_t keyA = uint32_t(shaderId(a)) << 16, keyB = uint32_t(shaderId(b)) << 16;
    double v = 3.0;
    EXPECT_EQ(KxSetIndexedAttr(m, KxMATPRPA_AntiAliasing, int32_t(keyB), reinterpret_cast<intptr_t>(&v)), 0);
    double got = -1;
    KxGetAttrs(b, KxMATPRPA_AntiAliasing, &got, KxTAG_END);
    EXPECT_EQ(got, 3.0);
    got = -1;
    KxGetIndexedAttr(m, KxMATPRPA_AntiAliasing, int32_t(keyA), &got);
    EXPECT_EQ(got, 0.0);
    char buf[256] = {};
    EXPECT_NE(KxSendMsgA3(m, KxRM_NAMEFORINDEXEDTAG, KxMATPRPA_AntiAliasing, -1, buf), 0);
    EXPECT_EQ(std::string(buf), name(a) + " Antialiasing");
    KxList list;
    KxNewList(&list);
    KxSendMsgA3(m, KxRM_MAKETAGLIST, 0, 0, &list);
    auto* first = reinterpret_cast<KxTagDescr**>(reinterpret_cast<char*>(list.head) + sizeof(KxNode));
    bool found = false;
    for (const KxTagDescr* t = *first; t && t->name; t++)
        if (t->tag == KxMATPRPA_AntiAliasing && uint32_t(t->index) == keyB && (t->flags & KxTDF_INDEXED))
            found = true;
    EXPECT_TRUE(found);
    KxSendMsgA3(m, KxRM_FREETAGLIST, 0, 0, &list);
    while (void* rest = KxRemHead(&list))
        KxFreeMem(rest);
}

// An unlinked node may be deleted by its caller: the material no longer reaches it by its key.
TEST_F(MaterialTest, UnlinkedNodesLeaveThePublishedAttributes) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* lev = alloc(m, ph, KxCLID_MPLEVEL);
    void* inner = alloc(m, lev);
    KxSendMsgA3(m, KxVSLM_IDLEUPDATE, 0, 0, KxArgWord(1));
    uint32_t key = uint32_t(shaderId(inner)) << 16;
    char buf[256] = {};
    ASSERT_NE(KxSendMsgA3(m, KxRM_NAMEFORINDEXEDTAG, KxMATPRPA_Disabled, key, buf), 0);
    KxSendMsgA3(lev, KxRM_REF, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(m, KxVSLM_UNLINKPROP, 0, 0, lev), 1);
    KxSendMsgA3(lev, KxRM_UNREF, 0, 0, nullptr); // deletes lev and inner
    seen().errors.clear();
    int32_t off = -1;
    KxGetIndexedAttr(m, KxMATPRPA_Disabled, int32_t(key), &off);
    EXPECT_EQ(off, -1);
    EXPECT_TRUE(children(ph).empty());
}

TEST_F(MaterialTest, ShowListOrderMovesAndEnds) {
    void* m = material();
    const uint32_t t = KxMATPRPA_AntiAliasing;
    for (uint32_t key : {1u, 2u, 3u})
        EXPECT_EQ(sendV3(m, KxVSLM_SETATTRSHOWSTATE, t, key, KxArgWord(1)), 1);
    EXPECT_EQ(sendV3(m, KxVSLM_SETATTRSHOWSTATE, t, 1, KxArgWord(1)), 1);
    struct Pos {
        uint32_t key;
        int64_t index, pos;
    };
    auto check = [&](std::vector<Pos> want) {
        for (const Pos& p : want) {
            EXPECT_EQ(sendV2(m, KxVSLM_GETATTRINDEX, t, KxArgWord(p.key)), p.index) << p.key;
            EXPECT_EQ(sendV2(m, KxVSLM_GETATTRPOS, t, KxArgWord(p.key)), p.pos) << p.key;
        }
    };
    check({{1, 2, 1}, {2, 1, 0}, {3, 0, 2}});
    EXPECT_EQ(sendV2(m, KxVSLM_MOVEATTRTOTOP, t, KxArgWord(3)), 1);
    check({{3, 2, 1}, {1, 1, 0}, {2, 0, 2}});
    EXPECT_EQ(sendV2(m, KxVSLM_MOVEATTRUP, t, KxArgWord(3)), 0);
    EXPECT_TRUE(sawError("Already on top, can't move any upper"));
    EXPECT_EQ(sendV2(m, KxVSLM_MOVEATTRDOWN, t, KxArgWord(2)), 0);
    EXPECT_TRUE(sawError("Already the last attribute, cannot move any further"));
    EXPECT_EQ(sendV2(m, KxVSLM_MOVEATTRDOWN, t, KxArgWord(3)), 1);
    check({{1, 2, 1}, {3, 1, 0}, {2, 0, 2}});
    EXPECT_EQ(sendV2(m, KxVSLM_GETATTRPOS, t, KxArgWord(9)), -1);
    void* rec = recorder();
    KxSetAttrs(m, KxMATBASEA_AlsoChangesObj, rec, KxTAG_END);
    KxSetClassAttrs(KxCLID_MATERIALBASE, KxMATBASECA_ChangedMethod, KxMM_CHANGED, KxTAG_END);
    sendV3(m, KxVSLM_SETATTRSHOWSTATE, t, 2, KxArgWord(0));
    sendV3(m, KxVSLM_SETATTRSHOWSTATE, t, 2, KxArgWord(0));
    EXPECT_EQ(seen().changes.size(), 1u);
}

TEST_F(MaterialTest, TenAllocationsQueueAtMostTwoUpdates) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    queueIdles(m);
    for (int i = 0; i < 10; i++)
        ASSERT_NE(alloc(m, ph), nullptr);
    EXPECT_EQ(queue().size(), 2u);
    runQueue();
    EXPECT_TRUE(queue().empty());
    sendV3(m, KxVSLM_SETATTRSHOWSTATE, KxMATPRPA_AntiAliasing, uint32_t(shaderId(children(ph)[9])) << 16,
           KxArgWord(1));
    sendV3(m, KxVSLM_SETATTRSHOWSTATE, KxMATPRPA_AntiAliasing, 77u << 16, KxArgWord(1));
    KxSendMsgA3(m, KxVSLM_IDLEUPDATE, 0, 0, KxArgWord(1));
    EXPECT_EQ(sendV2(m, KxVSLM_GETATTRIBUTESHOWSTATE, KxMATPRPA_AntiAliasing, KxArgWord(77u << 16)), 0);
    EXPECT_EQ(sendV2(m, KxVSLM_GETATTRIBUTESHOWSTATE, KxMATPRPA_AntiAliasing,
                     KxArgWord(uint32_t(shaderId(children(ph)[9])) << 16)),
              1);
}

TEST_F(MaterialTest, ShowByObjectFindsTheNodesRecord) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* a = alloc(m, children(root(m))[0]);
    EXPECT_EQ(sendV3(m, KxVSLM_SETATTRSHOWSTATEBYOBJ, a, KxMATPRPA_Disabled, KxArgWord(1)), 1);
    EXPECT_EQ(sendV3(m, KxVSLM_SETATTRSHOWSTATEBYOBJ, a, 12345, KxArgWord(1)), 0);
    uint32_t key = uint32_t(shaderId(a)) << 16;
    EXPECT_EQ(KxSendMsgA3(m, KxVSLM_SETATTRNAME, KxMATPRPA_Disabled, key, const_cast<char*>("Off")), 1);
    EXPECT_STREQ(
        reinterpret_cast<const char*>(sendV2(m, KxVSLM_GETATTRIBUTENAME, KxMATPRPA_Disabled, KxArgWord(key))),
        "Off");
}

// ---- stored form ----

TEST_F(MaterialTest, MaterialReadsBackWithTreeIdsNamesAndShowList) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    void* lev = alloc(m, ph, KxCLID_MPLEVEL);
    void* inner = alloc(m, lev);
    KxSetAttrs(m, KxVSLA_ShowAdvanced, 1, KxTAG_END);
    uint32_t key = uint32_t(shaderId(inner)) << 16;
    sendV3(m, KxVSLM_SETATTRSHOWSTATEBYOBJ, inner, KxMATPRPA_Disabled, KxArgWord(1));
    KxSendMsgA3(m, KxVSLM_SETATTRTOOLTIP, KxMATPRPA_Disabled, key, const_cast<char*>("tip"));
    ASSERT_TRUE(save(m));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(name(back), name(m));
    void* r = root(back);
    ASSERT_NE(r, nullptr);
    auto phs = children(r);
    ASSERT_EQ(phs.size(), 1u);
    auto kids = children(phs[0]);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(name(kids[0]), name(a));
    EXPECT_EQ(shaderId(kids[0]), shaderId(a));
    EXPECT_EQ(shaderId(kids[1]), shaderId(lev));
    ASSERT_EQ(children(kids[1]).size(), 1u);
    EXPECT_EQ(shaderId(children(kids[1])[0]), shaderId(inner));
    EXPECT_EQ(i32(back, KxVSLA_ShowAdvanced), 1);
    KxSendMsgA3(back, KxVSLM_IDLEUPDATE, 0, 0, nullptr);
    EXPECT_EQ(sendV2(back, KxVSLM_GETATTRIBUTESHOWSTATE, KxMATPRPA_Disabled, KxArgWord(key)), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(
                     sendV2(back, KxVSLM_GETATTRIBUTETOOLTIP, KxMATPRPA_Disabled, KxArgWord(key))),
                 "tip");
    void* also = nullptr;
    KxGetAttrs(children(kids[1])[0], KxMATPRPA_AlsoChanges, &also, KxTAG_END);
    EXPECT_EQ(also, back);
}

TEST_F(MaterialTest, TruncatedRecordsFailAtEveryCut) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    alloc(m, ph);
    sendV3(m, KxVSLM_SETATTRSHOWSTATE, KxMATPRPA_Disabled, 5u << 16, KxArgWord(1));
    KxSendMsgA3(m, KxVSLM_SETATTRNAME, KxMATPRPA_Disabled, 5u << 16, const_cast<char*>("shown"));
    ASSERT_TRUE(save(m));
    std::string full = bytes();
    for (size_t cut = 0; cut < full.size(); cut += 3) {
        setBytes(full.substr(0, cut));
        void* f = openFile("rb");
        void* o = f ? KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END) : nullptr;
        if (f) KxObjectDelete(f);
        EXPECT_EQ(o, nullptr) << cut;
        if (o) KxObjectDelete(o);
    }
}

// A preview record that cannot be loaded fails the material's read instead of reading on inside it.
TEST_F(MaterialTest, FailedPreviewRecordFailsTheRead) {
    void* m = material();
    void* image = KxObjectCreate(KxCLID_TTAG, KxTAG_END);
    KxSetAttrs(m, KxMATBASEA_PreviewImage, image, KxTAG_END);
    ASSERT_TRUE(save(m));
    std::string full = bytes();
    // The preview record's class id follows the material's header; make it name no class.
    // The preview's header starts with the time-tag class id twice; in either byte order.
    std::string be = {0, 0, 0, 70}, le = {70, 0, 0, 0};
    size_t at = full.find(be + be);
    if (at == std::string::npos) at = full.find(le + le);
    ASSERT_NE(at, std::string::npos);
    full[at + (full[at] == 70 ? 0 : 3)] = 0x7F;
    setBytes(full);
    seen().errors.clear();
    EXPECT_EQ(load(), nullptr);
}

TEST_F(MaterialTest, FileVersionOneKeepsPreferencesAsCreated) {
    void* m = material();
    KxSetAttrs(m, KxMATBASEA_PreferredMapping, 33, KxMATBASEA_PreferredPriority, 4, KxMATBASEA_MapFixedSize,
               1, KxMATBASEA_NotUsed, 1, KxTAG_END);
    ASSERT_TRUE(save(m));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(i32(back, KxMATBASEA_PreferredMapping), 33);
    EXPECT_EQ(i32(back, KxMATBASEA_PreferredPriority), 4);
    EXPECT_EQ(i32(back, KxMATBASEA_MapFixedSize), 1);
    EXPECT_EQ(i32(back, KxMATBASEA_NotUsed), 0);
}

// A material base record of version 1 ends after the preview project: preferred mapping, flags and
// priority keep their values from creation and the subclass's record that follows reads in step.
TEST_F(MaterialTest, MaterialBaseVersionOneRecordKeepsPreferencesAsBeforeReading) {
    const int32_t mapping = 0x0A0B0C0D, priority = 0x0E0F1011;
    struct Row {
        uint32_t clid;
        void (*fill)(void* m);
        void (*check)(void* back);
    } rows[] = {
        {KxCLID_LEVELMATERIAL,
         [](void* m) {
             KxSendMsgA3(m, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("Wood"));
             KxSendMsgA3(m, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("Stone"));
         },
         [](void* back) {
             EXPECT_EQ(KxSendMsgA3(back, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("Wood")), 1);
             EXPECT_EQ(KxSendMsgA3(back, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("Stone")), 1);
         }},
        {KxCLID_VSL, [](void* m) { KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER); },
         [](void* back) {
             void* r = root(back);
             ASSERT_NE(r, nullptr);
             ASSERT_EQ(children(r).size(), 1u);
             EXPECT_TRUE(KxObjectIsOfKind(children(r)[0], KxCLID_MPPHASELEVEL));
         }},
    };
    for (const Row& row : rows) {
        void* m = material(row.clid);
        row.fill(m);
        KxSetAttrs(m, KxMATBASEA_PreviewProject, "proj", KxMATBASEA_PreferredMapping, mapping,
                   KxMATBASEA_MapFixedProportions, 1, KxMATBASEA_PreferredPriority, priority, KxTAG_END);
        ASSERT_TRUE(save(m));
        std::string b = bytes();
        ASSERT_TRUE(patchVersion(b, KxCLID_MATERIALBASE, 1)) << row.clid;
        // Mapping, flags and priority, as the current version writes them.
        size_t at = b.find(longBytes(mapping));
        ASSERT_NE(at, std::string::npos) << row.clid;
        ASSERT_EQ(b.substr(at + 8, 4), longBytes(priority)) << row.clid;
        b.erase(at, 12);
        setBytes(b);
        seen().errors.clear();
        void* back = load();
        ASSERT_NE(back, nullptr) << row.clid;
        EXPECT_EQ(i32(back, KxMATBASEA_PreferredMapping), 0);
        EXPECT_EQ(i32(back, KxMATBASEA_MapFixedProportions), 0);
        EXPECT_EQ(i32(back, KxMATBASEA_PreferredPriority), 0);
        const char* project = nullptr;
        KxGetAttrs(back, KxMATBASEA_PreviewProject, &project, KxTAG_END);
        EXPECT_STREQ(project, "proj");
        row.check(back);
        EXPECT_TRUE(seen().errors.empty()) << seen().errors.front();
    }
}

// Show lists of version 0 hold no keys, those of version 1 no tooltips. The entries are looked at before
// the deferred update prunes them against the rebuilt table (a key of 0 names no node).
TEST_F(MaterialTest, OlderShowListRecordsReadWithoutKeysOrTooltips) {
    const uint32_t t = KxMATPRPA_Disabled;
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* a = alloc(m, children(root(m))[0]);
    const uint32_t key = uint32_t(shaderId(a)) << 16;
    ASSERT_TRUE(save(m)); // no shown attributes: the record ends with the long 0
    const std::string full = bytes();
    ASSERT_EQ(full.substr(full.size() - 4), longBytes(0));
    struct Row {
        int16_t version;
        std::string entries;
        uint32_t key;     // under which the entry is found
        bool keptByPrune; // a published attribute answers to the key
    } rows[] = {
        {0, longBytes(int32_t(t)) + std::string("Off", 4), 0, false},
        {1, longBytes(int32_t(t)) + longBytes(int32_t(key)) + std::string("Off", 4), key, true},
    };
    KxTagItem idleTags[] = {{KxTTA_Owner, 0, reinterpret_cast<intptr_t>(owner_)},
                            {KxTTA_DoMsgAWhenIdleMth, 0, ownerIdle},
                            {KxTAG_END, 0, 0}};
    for (const Row& r : rows) {
        std::string b = full.substr(0, full.size() - 4) + r.entries + longBytes(0);
        ASSERT_TRUE(patchVersion(b, KxCLID_VSL, r.version));
        setBytes(b);
        queue().clear();
        void* f = openFile("rb");
        ASSERT_NE(f, nullptr);
        void* back =
            keep(KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_LoadCreateTags, idleTags, KxTAG_END));
        KxObjectDelete(f);
        ASSERT_NE(back, nullptr) << r.version;
        EXPECT_FALSE(queue().empty()) << r.version;
        EXPECT_EQ(sendV2(back, KxVSLM_GETATTRIBUTESHOWSTATE, t, KxArgWord(r.key)), 1) << r.version;
        EXPECT_STREQ(
            reinterpret_cast<const char*>(sendV2(back, KxVSLM_GETATTRIBUTENAME, t, KxArgWord(r.key))), "Off");
        auto* tip =
            reinterpret_cast<const char*>(sendV2(back, KxVSLM_GETATTRIBUTETOOLTIP, t, KxArgWord(r.key)));
        EXPECT_TRUE(!tip || !*tip) << r.version;
        EXPECT_EQ(children(children(root(back))[0]).size(), 1u);
        runQueue();
        EXPECT_EQ(sendV2(back, KxVSLM_GETATTRIBUTESHOWSTATE, t, KxArgWord(r.key)), r.keptByPrune ? 1 : 0)
            << r.version;
    }
}

TEST_F(MaterialTest, ClassIconsAreTheLibrarysBuiltInPictures) {
    ASSERT_EQ(KxRegisterMPCommentClass(app_), 1);
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    struct Row {
        void* obj;
        const char* name;
    } rows[] = {
        {m, "kxcode/clmat"},
        {material(KxCLID_LEVELMATERIAL), "kxcode/cllvlmat"},
        {root(m), "kxcode/clmpleve"},
        {ph, "kxcode/clmpphas"},
        {alloc(m, ph, KxCLID_MPLEVEL), "kxcode/clmpleve"},
        {alloc(m, ph, KxCLID_MPCOMMENT), "kxcode/clmpcomm"},
        {alloc(m, ph), "kxcode/clmatprp"},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.obj, nullptr) << r.name;
        void* icon = nullptr;
        KxGetAttrs(r.obj, KxRA_Icon, &icon, KxTAG_END);
        ASSERT_NE(icon, nullptr) << r.name;
        const char* name = nullptr;
        KxIconData* data = nullptr;
        void* picture = nullptr;
        KxGetAttrs(icon, KxICONA_Name, &name, KxICONA_Data, &data, KxRA_SysObject, &picture, KxTAG_END);
        EXPECT_STREQ(name, r.name);
        ASSERT_NE(data, nullptr) << r.name;
        ASSERT_NE(data->instance, nullptr) << r.name;
        EXPECT_NE(*data->instance, nullptr) << r.name;
        EXPECT_NE(picture, nullptr) << r.name;
        EXPECT_EQ(reinterpret_cast<void*>(KxSendMsgA3(icon, KxICONM_GETICON, 0, 0, nullptr)), picture)
            << r.name;
    }
    EXPECT_TRUE(seen().errors.empty()) << seen().errors.front();
}

// ---- channel checks and rendering ----

TEST_F(MaterialTest, CheckGivesUnmatchedOutputsAVariableOrAUsableChannel) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    KxSendMsg(a, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputType, 3, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL,
              KxMATPRPA_OutputIdentifier, 7, KxMATPRPA_OutputName, "nothing", KxTAG_END);
    KxSendMsgA3(m, KxVSLM_CHECKPROP, 0, 0, a);
    const char* out = nullptr;
    KxGetAttrs(a, KxMATPRPA_OutputName, &out, KxTAG_END);
    EXPECT_STRNE(out, "nothing");
    variable(ph, "v1");
    KxSendMsg(a, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputType, 3, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL,
              KxMATPRPA_OutputIdentifier, 7, KxMATPRPA_OutputName, "nothing", KxTAG_END);
    KxSendMsgA3(m, KxVSLM_CHECKPROP, 0, 0, a);
    KxGetAttrs(a, KxMATPRPA_OutputName, &out, KxTAG_END);
    EXPECT_STREQ(out, "v1");
    EXPECT_EQ(i32(a, KxMATPRPA_OutputType), 21);
    KxSendMsg(a, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputType, 1, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL,
              KxMATPRPA_OutputIdentifier, 0, KxMATPRPA_OutputName, "mine", KxTAG_END);
    KxSendMsgA3(m, KxVSLM_CHECKPROP, 0, 0, a);
    KxGetAttrs(a, KxMATPRPA_OutputName, &out, KxTAG_END);
    EXPECT_STREQ(out, "mine");
}

TEST_F(MaterialTest, RenderExportsTheTreeInsideTheMaterialObject) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    alloc(m, ph);
    void* off = alloc(m, ph);
    KxSetAttrs(off, KxMATPRPA_Disabled, 1, KxTAG_END);
    void* eng = engine();
    EXPECT_EQ(KxSendMsg(m, KxMATBASEM_RENDER, KxMATBASEA_Renderer, eng, KxTAG_END), 1);
    auto& ev = seen().engine;
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].clid, uint32_t(KxCLID_FRMAT));
    EXPECT_EQ(ev[1].clid, uint32_t(KxCLID_RMPLEVEL));
    EXPECT_EQ(ev[1].phases, (std::vector<int32_t>{int32_t(KxCLID_PHASESURFACE)}));
    EXPECT_TRUE(ev[2].begin);
    EXPECT_FALSE(ev[3].begin);
    EXPECT_FALSE(ev[4].begin);
    EXPECT_FALSE(ev[5].begin);
}

// Disabled, comment and variable nodes hand nothing to the renderer; the phase level still opens.
TEST_F(MaterialTest, DisabledCommentAndVariableNodesAreNotExported) {
    ASSERT_EQ(KxRegisterMPCommentClass(app_), 1);
    struct Row {
        const char* what;
        uint32_t clid;
        bool disabled;
        size_t events;
    } rows[] = {
        {"enabled node", wordClass, false, 6},
        {"disabled node", wordClass, true, 4},
        {"comment", KxCLID_MPCOMMENT, false, 4},
        {"variable", KxCLID_MPVARIABLE, false, 4},
    };
    void* eng = engine();
    for (const Row& r : rows) {
        void* m = material();
        KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
        void* ph = children(root(m))[0];
        void* node = alloc(m, ph, r.clid);
        ASSERT_NE(node, nullptr) << r.what;
        if (r.disabled) KxSetAttrs(node, KxMATPRPA_Disabled, 1, KxTAG_END);
        seen().engine.clear();
        EXPECT_EQ(KxSendMsg(m, KxMATBASEM_RENDER, KxMATBASEA_Renderer, eng, KxTAG_END), 1) << r.what;
        const auto& ev = seen().engine;
        ASSERT_EQ(ev.size(), r.events) << r.what;
        EXPECT_EQ(ev[0].clid, uint32_t(KxCLID_FRMAT));
        EXPECT_EQ(ev[1].clid, uint32_t(KxCLID_RMPLEVEL));
        size_t begins = 0;
        for (const EngineEvent& e : ev)
            begins += e.begin;
        EXPECT_EQ(begins * 2, ev.size()) << r.what;
    }
}

// ---- level material ----

TEST_F(MaterialTest, LevelMaterialDisablesAndEnablesEntriesOnRename) {
    void* lm = material(KxCLID_LEVELMATERIAL);
    KxSendMsgA3(lm, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("Wood"));
    KxSendMsgA3(lm, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("Steel"));
    KxSetAttrs(lm, KxRA_Name, "Wood", KxTAG_END);
    KxList* list = nullptr;
    KxGetAttrs(lm, KxLEVELMATA_List, &list, KxTAG_END);
    EXPECT_STREQ(list->head->name, "(Wood)");
    EXPECT_EQ(KxSendMsgA3(lm, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("Wood")), 0);
    EXPECT_EQ(KxSendMsgA3(lm, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("(Wood)")), 1);
    KxSetAttrs(lm, KxRA_Name, "Other", KxTAG_END);
    EXPECT_STREQ(list->head->name, "Wood");
    KxSendMsgA3(lm, KxLEVELMATM_ADDNAMEINDEXED, -1, 0, const_cast<char*>("First"));
    KxSendMsgA3(lm, KxLEVELMATM_ADDNAMEINDEXED, 0, 0, const_cast<char*>("Second"));
    KxSendMsgA3(lm, KxLEVELMATM_ADDNAMEINDEXED, 9, 0, const_cast<char*>("Never"));
    std::vector<std::string> names;
    for (KxNode* n = list->head; n->succ; n = n->succ)
        names.push_back(n->name);
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Wood", "Steel"}));
    ASSERT_TRUE(save(lm));
    void* back = load();
    ASSERT_NE(back, nullptr);
    KxList* list2 = nullptr;
    KxGetAttrs(back, KxLEVELMATA_List, &list2, KxTAG_END);
    EXPECT_EQ(KxNodeCount(list2), 4);
}

TEST_F(MaterialTest, LevelMaterialCycleSearchStops) {
    void* a = material(KxCLID_LEVELMATERIAL);
    void* b = material(KxCLID_LEVELMATERIAL);
    KxSetAttrs(a, KxRA_Name, "A", KxMATBASEA_FindMatByNameObj, owner_, KxMATBASEA_FindMatByNameMethod,
               ownerFind, KxTAG_END);
    KxSetAttrs(b, KxRA_Name, "B", KxMATBASEA_FindMatByNameObj, owner_, KxMATBASEA_FindMatByNameMethod,
               ownerFind, KxTAG_END);
    findable() = {a, b};
    KxSendMsgA3(a, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("B"));
    KxSendMsgA3(b, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("A"));
    EXPECT_EQ(KxSendMsgA3(a, KxMATBASEM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("Nothing")), -1);
    EXPECT_EQ(KxSendMsgA3(a, KxMATBASEM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("B")), 1);
    void* eng = engine();
    EXPECT_EQ(KxSendMsg(a, KxMATBASEM_RENDER, KxMATBASEA_Renderer, eng, KxTAG_END), 1);
    ASSERT_EQ(seen().engine.size(), 2u);
    EXPECT_EQ(seen().engine[0].clid, uint32_t(KxCLID_FRMATLEVEL));
}

// ---- material library and face material ----

TEST_F(MaterialTest, LibraryIsNamedUnmappableAndRendersItsProcedures) {
    void* lib = material(KxCLID_MATERIALLIBRARY);
    EXPECT_EQ(name(lib).rfind("Proc Lib", 0), 0u); // counted per process
    void* next = material(KxCLID_MATERIALLIBRARY);
    EXPECT_EQ(std::stoi(name(next).substr(8)), std::stoi(name(lib).substr(8)) + 1);
    EXPECT_EQ(i32(lib, KxMATBASEA_Mappable), 0);
    EXPECT_EQ(i32(lib, KxMATBASEA_ShowPreview), 0);
    EXPECT_EQ(i32(lib, KxVSLA_ShowAdvanced), 1);
    EXPECT_EQ(KxSendMsg(lib, KxVSLM_INITIALIZEROOTSHADER), 1);
    EXPECT_TRUE(children(root(lib)).empty());
    void* eng = engine();
    EXPECT_EQ(KxSendMsg(lib, KxMATBASEM_RENDER, KxMATBASEA_Renderer, eng, KxTAG_END), 1);
    EXPECT_TRUE(seen().engine.empty());
    void* proc = alloc(lib, root(lib));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(KxSendMsg(lib, KxMATBASEM_RENDER, KxMATBASEA_Renderer, eng, KxTAG_END), 1);
    EXPECT_EQ(seen().engine.size(), 2u);
}

TEST_F(MaterialTest, LibraryCheckHandsUnmatchedInputsTheVisibleValuesInTurn) {
    void* lib = material(KxCLID_MATERIALLIBRARY);
    void* lev = alloc(lib, root(lib), KxCLID_MPLEVEL);
    variable(lev, "p");
    variable(lev, "q");
    void* n = alloc(lib, lev);
    KxSetAttrs(n, KxMATPRPA_InputChannelCount, 0, KxTAG_END); // three fresh, unmatched inputs
    KxSetAttrs(n, KxMATPRPA_InputChannelCount, 3, KxTAG_END);
    KxSendMsgA3(lib, KxVSLM_CHECKPROP, 0, 0, n);
    char** names = nullptr;
    int32_t* types = nullptr;
    KxGetAttrs(n, KxMATPRPA_InputNames, &names, KxMATPRPA_InputTypes, &types, KxTAG_END);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "p");
    EXPECT_STREQ(names[1], "q");
    EXPECT_STREQ(names[2], "p");
    EXPECT_EQ(types[0], 21);
    void* orphan = word();
    EXPECT_EQ(KxSendMsgA3(lib, KxVSLM_CHECKPROP, 0, 0, orphan), 1);
}

TEST_F(MaterialTest, FaceMaterialKeepsItsNameAndKind) {
    void* f = keep(KxObjectCreate(KxCLID_SDSFACEMATERIAL, KxRA_Name, "Skin", KxTAG_END));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(name(f), "Skin");
    EXPECT_TRUE(KxObjectIsOfKind(f, KxCLID_TTAG));
    EXPECT_TRUE(KxObjectIsOfKind(f, KxCLID_SDSFACEMATERIAL));
    EXPECT_EQ(KxRegisterSDSFaceMaterialClass(app_), 1);
}

TEST_F(MaterialTest, CopyHasItsOwnTreeAndSelection) {
    void* m = material();
    KxSendMsg(m, KxVSLM_INITIALIZEROOTSHADER);
    void* ph = children(root(m))[0];
    void* a = alloc(m, ph);
    KxSetAttrs(m, KxVSLA_SelectedShader, a, KxTAG_END);
    sendV3(m, KxVSLM_SETATTRSHOWSTATE, KxMATPRPA_Disabled, uint32_t(shaderId(a)) << 16, KxArgWord(1));
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(m, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(root(c), root(m));
    void* sel = nullptr;
    KxGetAttrs(c, KxVSLA_SelectedShader, &sel, KxTAG_END);
    ASSERT_NE(sel, nullptr);
    EXPECT_NE(sel, a);
    EXPECT_EQ(shaderId(sel), shaderId(a));
    void* also = nullptr;
    KxGetAttrs(sel, KxMATPRPA_AlsoChanges, &also, KxTAG_END);
    EXPECT_EQ(also, c);
    EXPECT_EQ(
        sendV2(c, KxVSLM_GETATTRIBUTESHOWSTATE, KxMATPRPA_Disabled, KxArgWord(uint32_t(shaderId(a)) << 16)),
        1);
}
} // namespace
} // namespace mattest
