// Point edits of instances: displacements against a working copy that follow later source edits.
#include <unistd.h>

#include <cstdio>

#include "chunkfile_util.h"
#include "inst_fixture.h"
#include "kx/kxiff.h"

namespace scenetest {
namespace {

KxVECTOR pointOf(void* o, int32_t i) {
    KxVECTOR* p = nullptr;
    KxGetAttrs(o, KxPRIMA_Points, &p, KxTAG_END);
    return p ? p[i] : KxVECTOR{-99, -99, -99};
}

TEST_F(InstTest, EditRecordsOneDisplacementAndLeavesTheSource) {
    void* s = source("s");
    void* i = instance(s);
    // Handle 1 of the instance is point 1 of the source (and of the working copy, once there is one).
    KxSendMsgA3(i, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    ASSERT_NE(editSelected(i, 1), 0);
    std::vector<KxMovedPoint> m = moved(i);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].pointIndex, 1);
    EXPECT_EQ(m[0].subObject, 0);
    EXPECT_DOUBLE_EQ(m[0].displacement.x, 1);
    EXPECT_DOUBLE_EQ(pointOf(s, 1).x, 1) << "the source is not edited";
    void* w = shown(i);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w, s);
    EXPECT_EQ(nameOf(w), "copy");
    EXPECT_DOUBLE_EQ(pointOf(w, 1).x, 2);
    void* orig = nullptr;
    KxGetAttrs(i, KxINSTANCEA_OrigSourceObject, &orig, KxTAG_END);
    EXPECT_EQ(orig, s);

    // Moving the point back leaves no displacement.
    ASSERT_NE(editSelected(i, -1), 0);
    EXPECT_TRUE(moved(i).empty());
    EXPECT_EQ(KxSendMsgA3(i, KxINSTANCEM_HASMOVEDPOINTS, 0, 0, nullptr), 1);

    // Edits follow the source: after the source changes, an update rebuilds the copy.
    ASSERT_NE(editSelected(i, 3), 0);
    instsOf(s)->points[1] = vec(1, 5, 0);
    KxSendMsgA3(i, KxRM_UPDATE, 0, 0, nullptr);
    KxVECTOR p = pointOf(shown(i), 1);
    EXPECT_DOUBLE_EQ(p.x, 4);
    EXPECT_DOUBLE_EQ(p.y, 5);
}

TEST_F(InstTest, SelectedPointQuery) {
    void* s = source("s");
    void* i = instance(s);
    struct Case {
        std::vector<int32_t> selected;
        int32_t index;
    } cases[] = {{{}, -1}, {{2}, 2}, {{0, 3}, -1}};
    for (const Case& c : cases) {
        KxSendMsgA3(s, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
        for (int32_t k : c.selected)
            KxSendMsgA3(s, KxPRIMM_SELECTHANDLE, k, 0, nullptr);
        KxMovedPoint q{{0, 0, 0}, -1, 0};
        KxGetAttrs(i, KxINSTANCEA_SelectedPoint, &q, KxTAG_END);
        EXPECT_EQ(q.pointIndex, c.index) << c.selected.size();
    }
}

// Entries set by count and array are applied by sub-object number; entries naming points that do not
// exist are kept but move nothing.
TEST_F(InstTest, EntriesApplyBySubObjectNumber) {
    void* lev = add(level("lev"));
    void* a = source("a", 4, lev);
    void* b = source("b", 4, lev);
    (void)a;
    (void)b;
    void* i = instance(lev);
    KxSetAttrs(i, KxINSTANCEA_NumMovedPoints, 5, KxTAG_END);
    std::vector<KxMovedPoint> zero = moved(i);
    ASSERT_EQ(zero.size(), 5u);
    for (const KxMovedPoint& e : zero)
        EXPECT_EQ(e.pointIndex, 0);
    KxMovedPoint entries[5] = {
        {{0, 1, 0}, 1, 1},  // point 1 of a
        {{0, 2, 0}, 2, 2},  // point 2 of b
        {{0, 9, 0}, -1, 2}, // no such point
        {{0, 9, 0}, 7, 1},  // no such point
        {{0, 9, 0}, 0, 5},  // no such sub-object
    };
    KxSetAttrs(i, KxINSTANCEA_MovedPoints, entries, KxTAG_END);
    void* w = shown(i);
    ASSERT_NE(w, nullptr);
    void* wa = reinterpret_cast<void*>(KxSendMsgA3(w, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)));
    void* wb = reinterpret_cast<void*>(KxSendMsgA3(w, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(1)));
    ASSERT_NE(wa, nullptr);
    ASSERT_NE(wb, nullptr);
    struct Check {
        void* o;
        int32_t point;
        double y;
    } checks[] = {{wa, 1, 1}, {wa, 0, 0}, {wb, 2, 2}, {wb, 0, 0}, {a, 1, 0}, {b, 2, 0}};
    for (const Check& c : checks)
        EXPECT_DOUBLE_EQ(pointOf(c.o, c.point).y, c.y) << nameOf(c.o) << " " << c.point;
    EXPECT_EQ(moved(i).size(), 5u) << "entries without effect are kept";

    // An edit of the second object's point is recorded with sub-object number 2.
    KxSendMsgA3(b, KxPRIMM_SELECTHANDLE, 3, 0, nullptr);
    KxSetAttrs(i, KxINSTANCEA_NumMovedPoints, 0, KxTAG_END);
    KxSendMsgA3(i, KxRM_UPDATE, 0, 0, nullptr);
    ASSERT_NE(editSelected(i, 1), 0);
    std::vector<KxMovedPoint> m = moved(i);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].pointIndex, 3);
    EXPECT_EQ(m[0].subObject, 2);
}

// An instance of an instance: the working copy is the final source with the inner placement applied.
TEST_F(InstTest, WorkingCopyFlattensInstanceChains) {
    void* s = source("s");
    void* inner = instance(s);
    translate(inner, 0, 7, 0);
    void* outer = instance(inner);
    KxSetAttrs(outer, KxINSTANCEA_NumMovedPoints, 1, KxTAG_END);
    void* w = shown(outer);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(w, instsClass));
    KxVECTOR p = pointOf(w, 1);
    KxSendMsgA3(w, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
    EXPECT_DOUBLE_EQ(p.y, 7);
}

class InstFileTest : public InstTest {
  protected:
    void SetUp() override {
        InstTest::SetUp();
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
    }
    void TearDown() override {
        unlink(path_.c_str());
        InstTest::TearDown();
    }
    bool save(void* obj) { return chunkSave(path_, obj); }
    void* load() { return chunkLoad(path_); }
    std::string bytes() { return chunkBytes(path_); }
    void rewrite(const std::string& data) { chunkRewrite(path_, data); }
    std::string path_ = testing::TempDir() + "/inst_" + std::to_string(getpid()) + ".kxd";
};

TEST_F(InstFileTest, RecordRoundTripsAndOversizedCountsAreRefused) {
    void* s = source("s");
    void* i = instance(s);
    KxSetAttrs(i, KxINSTANCEA_RenderInstance, 1, KxINSTANCEA_NumMovedPoints, 2, KxTAG_END);
    KxMovedPoint entries[2] = {{{1, 2, 3}, 3, 0}, {{4, 5, 6}, -2, 1}};
    KxSetAttrs(i, KxINSTANCEA_MovedPoints, entries, KxTAG_END);
    // Written during a loop: read back with the loop flag clear.
    KxSendMsgA3(i, KxINSTANCEM_ATTACH, 0, 0, i);
    void* orig = reinterpret_cast<void*>(1);
    KxGetAttrs(i, KxINSTANCEA_OrigSourceObject, &orig, KxTAG_END);
    EXPECT_EQ(orig, nullptr);
    KxSetAttrs(i, KxINSTANCEA_SourceId, 4242, KxTAG_END);
    ASSERT_TRUE(save(i));
    void* back = load();
    ASSERT_NE(back, nullptr);
    add(back);
    int32_t id = 0, render = 0;
    KxGetAttrs(back, KxINSTANCEA_SourceId, &id, KxINSTANCEA_RenderInstance, &render, KxTAG_END);
    EXPECT_EQ(id, 4242);
    EXPECT_EQ(render, 1);
    std::vector<KxMovedPoint> m = moved(back);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].pointIndex, -2);
    EXPECT_EQ(m[1].subObject, 1);
    EXPECT_DOUBLE_EQ(m[1].displacement.z, 6);
    // The loop flag is not read back: with the source found by its id, the instance shows it again.
    KxSetAttrs(s, KxINSTANCE_TargetTag, 4242, KxTAG_END);
    void* found = nullptr;
    KxGetAttrs(back, KxINSTANCEA_OrigSourceObject, &found, KxTAG_END);
    EXPECT_EQ(found, s);
    KxSendMsgA3(back, KxINSTANCEM_DETACH, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(back, KxINSTANCEM_HASMOVEDPOINTS, 0, 0, nullptr), 0);

    std::string data = bytes();
    struct {
        int32_t id, count, index, sub;
    } __attribute__((packed)) head{4242, 2, 3, 0};
    size_t at = data.find(std::string(reinterpret_cast<const char*>(&head), sizeof head));
    ASSERT_NE(at, std::string::npos);
    int32_t huge = 40000000;
    data.replace(at + 4, 4, reinterpret_cast<const char*>(&huge), 4);
    rewrite(data);
    EXPECT_EQ(load(), nullptr);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

constexpr uint32_t instLegacyClass = 900870; // an instance that writes an older instance section by hand
int32_t& instLegacyVersion() {
    static int32_t v = 2;
    return v;
}

int64_t instLegacyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object || method != KxRM_WRITE) return KxInheritA3(cl, obj, method, p1, p2, args);
    // The level's section, then the instance's in the older layout.
    if (!KxInheritA3(cl->super, obj, KxRM_WRITE, p1, p2, args)) return 0;
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    auto put = [f](int32_t v) { return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0; };
    if (!put(777) || !put(1) || !put(2) || !put(0)) return 0;
    KxVECTOR d{0, 0, 1};
    if (!KxVectorWrite(&d, f)) return 0;
    if (instLegacyVersion() == 0) {
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[3] = 9;
        if (!put(1) || !KxMxWrite(&m, f)) return 0;
    }
    return 1;
}

// Older sections: version 0 carries a matrix that is read and dropped, version 1 has no flags byte.
TEST_F(InstFileTest, OlderLayoutsAreConverted) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_INSTANCE), instLegacyClass, instLegacyDispatcher, 0, KxRCA_Name,
                            "legacyinstance", KxTAG_END),
              nullptr);
    for (int32_t version : {0, 1}) {
        instLegacyVersion() = version;
        void* i = add(KxObjectCreate(instLegacyClass, KxTAG_END));
        KxSetAttrs(i, KxINSTANCEA_RenderInstance, 1, KxTAG_END);
        KxSetClassAttrs(KxCLID_INSTANCE, KxRCA_Version, version, KxTAG_END);
        bool saved = save(i);
        KxSetClassAttrs(KxCLID_INSTANCE, KxRCA_Version, KxINSTANCE_VERSION, KxTAG_END);
        ASSERT_TRUE(saved) << version;
        void* back = load();
        ASSERT_NE(back, nullptr) << version;
        add(back);
        int32_t id = 0, render = -1;
        KxGetAttrs(back, KxINSTANCEA_SourceId, &id, KxINSTANCEA_RenderInstance, &render, KxTAG_END);
        EXPECT_EQ(id, 777) << version;
        EXPECT_EQ(render, 0) << "older files have no flags: " << version;
        std::vector<KxMovedPoint> m = moved(back);
        ASSERT_EQ(m.size(), 1u) << version;
        EXPECT_EQ(m[0].pointIndex, 2);
        EXPECT_DOUBLE_EQ(m[0].displacement.z, 1);
        KxMATRIX* own = nullptr;
        KxGetAttrs(back, KxPRIMA_Matrix, &own, KxTAG_END);
        EXPECT_TRUE(!own || own->m[3] == 0) << "the stored matrix is dropped: " << version;
    }
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

// The instance is a dependent of its source: a change report of the source rebuilds the working copy.
TEST_F(InstTest, SourceChangesReachTheWorkingCopy) {
    void* s = source("s");
    void* i = instance(s);
    KxSendMsgA3(s, KxPRIMM_SELECTHANDLE, 2, 0, nullptr);
    ASSERT_NE(editSelected(i, 1), 0);
    instsOf(s)->points[2] = vec(2, 0, 8);
    KxTagItem notice[] = {{KxPRIMA_Points, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(s, KxMM_CHANGED, 0, 0, notice);
    KxAppDoIdle(app_);
    KxVECTOR p = pointOf(shown(i), 2);
    EXPECT_DOUBLE_EQ(p.x, 3);
    EXPECT_DOUBLE_EQ(p.z, 8);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

// Through a chain, a rebuilt working copy keeps the handle selection of the one it replaces.
TEST_F(InstTest, RebuildKeepsTheHandleSelectionThroughChains) {
    void* lev = add(level("lev"));
    source("a", 3, lev);
    source("b", 3, lev);
    void* inner = instance(lev);
    void* outer = instance(inner);
    KxSetAttrs(outer, KxINSTANCEA_NumMovedPoints, 1, KxTAG_END);
    void* w = shown(outer);
    ASSERT_NE(w, nullptr);
    void* wb = reinterpret_cast<void*>(KxSendMsgA3(w, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(1)));
    ASSERT_NE(wb, nullptr);
    KxSendMsgA3(wb, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    KxSendMsgA3(outer, KxRM_UPDATE, 0, 0, nullptr);
    void* w2 = shown(outer);
    ASSERT_NE(w2, nullptr);
    void* w2b = reinterpret_cast<void*>(KxSendMsgA3(w2, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(1)));
    ASSERT_NE(w2b, nullptr);
    EXPECT_EQ(instsOf(w2b)->selection[1], 255);
    EXPECT_EQ(instsOf(w2b)->selection[0], 0);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

// A scene with a source, an instance with an edit and a group on the source is saved and loaded: the
// instance finds its source again by its id and shows the edit, the group finds its target.
TEST_F(InstFileTest, SceneWithInstanceAndGroupRoundTrips) {
    ASSERT_EQ(KxRegisterGroupClass(app_), 1);
    void* s = source("s");
    KxSetAttrs(s, KxTTA_UniqueId, 5150, KxTAG_END);
    void* i = instance(s);
    KxSendMsgA3(s, KxPRIMM_SELECTHANDLE, 3, 0, nullptr);
    ASSERT_NE(editSelected(i, 2), 0);
    KxSendMsgA3(s, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    void* g = add(KxObjectCreate(KxCLID_GROUP, KxTAG_END));
    KxGroupMember m{{0, 0, 0}, 2, KxTTA_UniqueId, 5150, 0};
    KxSetAttrs(g, KxGROUPA_Points, &m, KxGROUPA_PointCount, 1, KxTAG_END);
    ASSERT_TRUE(save(scene_));

    void* root = keep(load());
    ASSERT_NE(root, nullptr);
    void* kids[3] = {};
    for (int k = 0; k < 3; k++)
        kids[k] = reinterpret_cast<void*>(KxSendMsgA3(root, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(k)));
    ASSERT_TRUE(kids[0] && kids[1] && kids[2]);
    EXPECT_TRUE(KxObjectIsOfKind(kids[1], KxCLID_INSTANCE));
    void* orig = nullptr;
    KxGetAttrs(kids[1], KxINSTANCEA_OrigSourceObject, &orig, KxTAG_END);
    EXPECT_EQ(orig, kids[0]) << "found again by its id";
    void* w = shown(kids[1]);
    ASSERT_NE(w, nullptr);
    EXPECT_DOUBLE_EQ(pointOf(w, 3).x, 5) << "the edit applies to the loaded source";
    EXPECT_DOUBLE_EQ(pointOf(kids[0], 3).x, 3);
    instsOf(kids[0])->points[2] = vec(2, 4, 0);
    KxSendMsgA3(kids[2], KxRM_UPDATE, 0, 0, nullptr);
    KxGroupMember* back = nullptr;
    KxGetAttrs(kids[2], KxGROUPA_Points, &back, KxTAG_END);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back[0].position.y, 4) << "the group reads its loaded target";
}

} // namespace
} // namespace scenetest
