// Start of play and rewind: a project's scene and selection come back, in that project only.
#include <unistd.h>

#include <filesystem>

#include "kx/kxfilerids.h"
#include "kx/kxprimids.h"
#include "kx/kxsellistids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

int64_t rewindTestCollect(void* o, int64_t data) {
    auto* s = reinterpret_cast<std::string*>(data);
    const char* n = static_cast<KxObjectHeader*>(o)->name;
    if (n && *n) *s += (s->empty() ? "" : ",") + std::string(n);
    return 1;
}

struct RewindTestFind {
    const char* name;
    void* found;
};
int64_t rewindTestFind(void* o, int64_t data) {
    auto* f = reinterpret_cast<RewindTestFind*>(data);
    const char* n = static_cast<KxObjectHeader*>(o)->name;
    if (n && !std::strcmp(n, f->name)) f->found = o;
    return 1;
}

class LayRewindTest : public LayTest {
  protected:
    void SetUp() override {
        LayTest::SetUp();
        ASSERT_EQ(KxRegisterLayerlistClass(app_), 1);
        KxSetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DefaultUndoDepth, 5, KxTAG_END);
        list_ = KxObjectCreate(KxCLID_LAYERLIST, KxRA_Name, "projects", KxOLAYA_NoLocking, 1, KxTAG_END);
        ASSERT_NE(list_, nullptr);
        KxSendMsgA3(list_, KxRM_REF, 0, 0, nullptr);
        a_ = reinterpret_cast<void*>(KxSendMsgA3(list_, KxOLAYM_NEWOBJECT, 0, 0, nullptr));
        b_ = reinterpret_cast<void*>(KxSendMsgA3(list_, KxOLAYM_NEWOBJECT, 0, 0, nullptr));
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
    }
    void TearDown() override {
        // This process's rewind files.
        char folder[256] = {};
        std::error_code ec;
        if (KxAppConfigUserFileName(app_, folder, "temp", nullptr))
            for (auto& e : std::filesystem::directory_iterator(folder, ec))
                if (e.path().filename().string().rfind("rewind-" + std::to_string(getpid()) + "-", 0) == 0)
                    std::filesystem::remove(e.path(), ec);
        if (list_) KxSendMsgA3(list_, KxRM_UNREF, 0, 0, nullptr);
        LayTest::TearDown();
    }
    static void* add(void* project, const char* name) {
        void* prims = attr(project, KxLAYA_Prims);
        void* o = KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, name, KxTAG_END);
        KxSetAttrs(prims, KxPLAYA_SelectMethod, 0, KxTAG_END);
        KxSendMsgA3(prims, KxOLAYM_INSERT, 1, 0, o);
        return o;
    }
    static std::string objects(void* project) {
        std::string s;
        void* prims = attr(project, KxLAYA_Prims);
        void* root = attr(prims, KxPLAYA_Root);
        KxSendMsg(root, KxPRIMM_ENUM, KxRA_Hook, &rewindTestCollect, KxRA_HookData, &s, KxTAG_END);
        return s;
    }
    static std::string selected(void* project) {
        void* sel = attr(attr(project, KxLAYA_Prims), KxOLAYA_SelectList);
        KxList* entries = nullptr;
        KxGetAttrs(sel, KxSLIA_List, &entries, KxTAG_END);
        std::string s;
        for (KxNode* n = entries ? entries->head : nullptr; n && n->succ; n = n->succ)
            if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object)
                s += (s.empty() ? "" : ",") + nameOf(o);
        return s;
    }
    static void select(void* project, void* o, bool only) {
        KxSendMsgA3(attr(project, KxLAYA_Prims), only ? KxOLAYM_SELECTOBJMUTEX : KxOLAYM_SELECTOBJ, 0, 0, o);
    }
    static void* find(void* project, const char* name) {
        RewindTestFind f{name, nullptr};
        KxSendMsg(attr(attr(project, KxLAYA_Prims), KxPLAYA_Root), KxPRIMM_ENUM, KxRA_Hook, &rewindTestFind,
                  KxRA_HookData, &f, KxTAG_END);
        return f.found;
    }
    void* list_ = nullptr;
    void* a_ = nullptr;
    void* b_ = nullptr;
};

TEST_F(LayRewindTest, RewindBringsBackTheSceneAndSelectionOfTheProjectThatPlayed) {
    add(a_, "a1");
    void* a2 = add(a_, "a2");
    void* a3 = add(a_, "a3");
    select(a_, a2, true);
    add(b_, "b1");
    std::string sceneA = objects(a_), sceneB = objects(b_);
    ASSERT_EQ(selected(a_), "a2");
    ASSERT_EQ(attr(list_, KxLAYLA_CurrentLayer), a_);
    KxSetAttrs(list_, KxLAYLA_CurrentLayer, b_, KxTAG_END); // another project is current while a plays
    ASSERT_EQ(attr(list_, KxLAYLA_CurrentLayer), b_);
    EXPECT_EQ(KxSendMsgA3(a_, KxLAYM_STARTPLAY, 0, 0, nullptr), 1);
    EXPECT_EQ(selected(a_), "a2");
    KxSendMsgA3(attr(a_, KxLAYA_Prims), KxOLAYM_REMOVE, 0, 0, a3);
    add(a_, "a4");
    select(a_, find(a_, "a1"), true);
    ASSERT_EQ(selected(a_), "a1");
    ASSERT_NE(objects(a_), sceneA);
    EXPECT_EQ(KxSendMsgA3(a_, KxLAYM_REWIND, 0, 0, nullptr), 1);
    EXPECT_EQ(objects(a_), sceneA);
    EXPECT_EQ(selected(a_), "a2");
    EXPECT_EQ(objects(b_), sceneB);
    // The marks live only in the file: none is left on the objects.
    void* back = find(a_, "a2");
    ASSERT_NE(back, nullptr);
    int32_t mark = 0;
    KxGetAttrs(back, KxPRIMA_TempSel, &mark, KxTAG_END);
    EXPECT_EQ(mark, 0);
}

TEST_F(LayRewindTest, EachProjectRewindsToItsOwnFile) {
    add(a_, "a1");
    add(b_, "b1");
    EXPECT_EQ(KxSendMsgA3(a_, KxLAYM_STARTPLAY, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(b_, KxLAYM_STARTPLAY, 0, 0, nullptr), 1);
    add(a_, "a2");
    add(b_, "b2");
    EXPECT_EQ(KxSendMsgA3(a_, KxLAYM_REWIND, 0, 0, nullptr), 1);
    EXPECT_EQ(objects(a_), "a1,root");
    EXPECT_EQ(objects(b_), "b1,b2,root");
    EXPECT_EQ(KxSendMsgA3(b_, KxLAYM_REWIND, 0, 0, nullptr), 1);
    EXPECT_EQ(objects(b_), "b1,root");
    EXPECT_EQ(selected(b_), "");
}

TEST_F(LayRewindTest, RewindFileIsPerProcessAndProjectAndGoesWithTheProject) {
    char folder[256] = {};
    ASSERT_NE(KxAppConfigUserFileName(app_, folder, "temp", nullptr), nullptr);
    auto files = [&] {
        int32_t n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.path().filename().string().rfind("rewind-" + std::to_string(getpid()) + "-", 0) == 0) n++;
        return n;
    };
    int32_t before = files();
    const char* was = nullptr;
    KxGetAttrs(attr(list_, KxLAYLA_Filer), KxFIRA_FileName, &was, KxTAG_END);
    std::string projectFile = was ? was : "";
    EXPECT_EQ(KxSendMsgA3(a_, KxLAYM_STARTPLAY, 0, 0, nullptr), 1);
    const char* now = nullptr;
    KxGetAttrs(attr(list_, KxLAYLA_Filer), KxFIRA_FileName, &now, KxTAG_END);
    EXPECT_EQ(std::string(now ? now : ""), projectFile); // the project's own file stays the filer's
    EXPECT_EQ(KxSendMsgA3(b_, KxLAYM_STARTPLAY, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a_, KxLAYM_STARTPLAY, 0, 0, nullptr), 1);
    EXPECT_EQ(files(), before + 2);
    KxSendMsgA3(list_, KxOLAYM_REMOVE, 0, 0, a_);
    EXPECT_EQ(files(), before + 1);
}

TEST_F(LayRewindTest, RewindWithoutStartOfPlayChangesNothing) {
    add(a_, "a1");
    EXPECT_EQ(KxSendMsgA3(b_, KxLAYM_STARTPLAY, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a_, KxLAYM_REWIND, 0, 0, nullptr), 1);
    EXPECT_EQ(objects(a_), "a1,root");
}

} // namespace
} // namespace laytest
