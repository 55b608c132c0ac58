// Lattice maps: binding points, selected points and frames to lattices, following them, weights,
// removal, classification and references.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "lattice_fixture.h"

namespace scenetest {
namespace {

std::vector<std::string> latInfos, latErrors;
void latInfoHandler(const char*, int32_t, const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    latInfos.emplace_back(buf);
}
void latErrorHandler(const char*, int32_t, const char* text, void*) {
    latErrors.emplace_back(text ? text : "");
}

class LatticeMapTest : public LatticeTest {
  protected:
    void SetUp() override {
        LatticeTest::SetUp();
        latInfos.clear();
        latErrors.clear();
        KxAppSetInfoHandler(app_, latInfoHandler);
        KxAppSetErrorHandler(app_, latErrorHandler, nullptr);
    }
    // A solid lattice spanning [0,4] x [0,4] x [0,4].
    void* lattice(const char* name = "lattice") {
        void* l = box(3, name);
        BoxData* b = boxData(l);
        b->axis[0] = {4, 0, 0};
        b->axis[1] = {0, 4, 0};
        b->axis[2] = {0, 0, 4};
        return l;
    }
    int64_t mapEx(void* o, void* l, int32_t target, double weight, int32_t flags = 5) {
        KxTagItem tags[] = {{KxPRIMA_MapTarget, 0, target},
                            {KxPRIMA_MapWeight, 0, reinterpret_cast<intptr_t>(&weight)},
                            {KxPRIMA_MapFlags, 0, flags},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(o, KxPRIMM_MAPTOOBJECTSPACEEX, reinterpret_cast<intptr_t>(l), 0, tags);
    }
    KxList* maps(void* o) {
        KxList* l = nullptr;
        KxGetAttrs(o, KxPRIMVA_LatticeMaps, &l, KxTAG_END);
        return l;
    }
    std::vector<KxLatticeMap*> mapList(void* o) {
        std::vector<KxLatticeMap*> out;
        KxList* l = maps(o);
        for (KxNode* n = l ? l->head : nullptr; n && n->succ; n = n->succ)
            out.push_back(reinterpret_cast<KxLatticeMap*>(n));
        return out;
    }
};

TEST_F(LatticeMapTest, PointsFollowTheirLattice) {
    struct Case {
        int32_t target;
        double weight;
        double stretch; // the lattice's x axis becomes 4 * stretch
        KxVECTOR expect;
    } cases[] = {
        {2, 1.0, 2.0, {2, 1, 1}},   // pointwise: x doubles
        {3, 1.0, 2.0, {2, 1, 1}},   // selected points
        {3, 0.5, 2.0, {1.5, 1, 1}}, // half way between the backup and the lattice
        {2, 0.5, 1.0, {1, 1, 1}},   // unchanged lattice: back at the backed-up position
    };
    for (const Case& c : cases) {
        void* l = lattice();
        void* o = box(0, "obj");
        setPoints(o, {{1, 1, 1}, {3, 2, 1}});
        boxData(o)->selection[0] = 1;
        ASSERT_EQ(mapEx(o, l, c.target, c.weight), 1);
        boxData(l)->axis[0] = {4 * c.stretch, 0, 0};
        ASSERT_EQ(follow(o), 1);
        SCOPED_TRACE(testing::Message() << "target " << c.target << " weight " << c.weight);
        expectNear(boxData(o)->points[0], c.expect, 1e-3);
        // the second point is not selected: a selected-points map leaves it where the backup has it
        KxVECTOR second =
            c.target == 3 ? KxVECTOR{3, 2, 1} : KxVECTOR{3 * (c.weight * c.stretch + (1 - c.weight)), 2, 1};
        expectNear(boxData(o)->points[1], second, 1e-3);
    }
}

TEST_F(LatticeMapTest, TwoMapsOnOnePointAverage) {
    void* a = lattice("a");
    void* b = lattice("b");
    void* o = box(0, "obj");
    setPoints(o, {{1, 0, 0}});
    boxData(o)->selection[0] = 1;
    ASSERT_EQ(mapEx(o, a, 3, 1.0), 1);
    ASSERT_EQ(mapEx(o, b, 3, 1.0), 1);
    boxData(a)->axis[0] = {8, 0, 0};  // moves the point to (2, 0, 0)
    boxData(b)->axis[0] = {16, 0, 0}; // and to (4, 0, 0)
    ASSERT_EQ(follow(o), 1);
    expectNear(boxData(o)->points[0], {3, 0, 0}, 1e-3);
}

TEST_F(LatticeMapTest, PointWithoutWeightComesBackFromTheBackup) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    boxData(o)->selection[0] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 0.0), 1);
    boxData(o)->points[0] = {9, 9, 9}; // moved meanwhile
    boxData(l)->axis[0] = {8, 0, 0};
    ASSERT_EQ(follow(o), 1);
    expectNear(boxData(o)->points[0], {1, 1, 1}, 1e-9);
}

TEST_F(LatticeMapTest, MapEntriesNamingMissingPointsAreSkippedAndReported) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}, {2, 2, 2}});
    boxData(o)->selection[0] = boxData(o)->selection[1] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    auto* mp = static_cast<KxMappedPoint*>(mapList(o)[0]->entries);
    mp[1].index = 1000; // as a damaged file would give it
    latErrors.clear();
    ASSERT_EQ(follow(o), 1);
    EXPECT_FALSE(latErrors.empty());
    expectNear(boxData(o)->points[0], {1, 1, 1}, 1e-3);
}

TEST_F(LatticeMapTest, MappingAgainReusesTheMapAndSelectedMapsAddNewOnes) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    double w = 1.0;
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_MAPTOOBJECTSPACE, 2, reinterpret_cast<intptr_t>(&w), l), 1);
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_MAPTOOBJECTSPACE, 2, reinterpret_cast<intptr_t>(&w), l), 1);
    ASSERT_EQ(mapList(o).size(), 1u);
    EXPECT_EQ(mapList(o)[0]->index, 0);
    EXPECT_NE(KxSendMsgA3(o, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMVA_PointwiseMap)), 0);
    // turning the pointwise map into an object map drops its storage, keeps its index
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_MAPTOOBJECTSPACE, 1, reinterpret_cast<intptr_t>(&w), l), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMVA_PointwiseMap)), 0);
    EXPECT_EQ(mapList(o)[0]->index, 0);
    boxData(o)->selection[0] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    ASSERT_EQ(mapList(o).size(), 2u);
    EXPECT_EQ(mapList(o)[1]->index, 1);
    // removing map 0 and adding another gives index 2
    KxLatticeMap* first = mapList(o)[0];
    KxRemove(&first->node);
    if (first->lattice) KxSendMsgA3(first->lattice, KxRM_UNREF, 0, 0, nullptr);
    KxFreeMem(first->entries);
    KxFreeMem(first->weights);
    KxFreeMem(first);
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    EXPECT_EQ(mapList(o).back()->index, 2);
}

TEST_F(LatticeMapTest, SelectedMapOfAnObjectWithoutSelectionKeepsItsPoints) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}, {2, 1, 1}});
    boxData(o)->selection[1] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    KxLatticeMap* m = mapList(o)[0];
    ASSERT_EQ(m->count, 1);
    boxData(o)->selection[1] = 0;
    double w = 1.0;
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_UPDATESELECTEDLATTICECOORDS, 0, 0, nullptr), 1);
    EXPECT_EQ(m->count, 1);
    (void)w;
}

TEST_F(LatticeMapTest, UnmappingSelectedPointsKeepsTheOthersWithTheirWeights) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{0, 0, 0}, {1, 1, 1}, {1, 2, 1}, {1, 1, 2}, {0, 1, 0}, {2, 2, 2}, {0, 0, 1}, {3, 3, 3}});
    for (int32_t i : {1, 2, 5, 7})
        boxData(o)->selection[i] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    KxLatticeMap* m = mapList(o)[0];
    ASSERT_EQ(m->count, 4);
    for (int32_t j = 0; j < 4; j++)
        m->weights[j] = 0.1 * (j + 1);
    std::memset(boxData(o)->selection, 0, 8);
    boxData(o)->selection[2] = boxData(o)->selection[5] = 1;
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_REMOVELATTICEMAPS, 3, 0, l), 1);
    ASSERT_EQ(mapList(o).size(), 1u);
    m = mapList(o)[0];
    ASSERT_EQ(m->count, 2);
    auto* mp = static_cast<KxMappedPoint*>(m->entries);
    EXPECT_EQ(mp[0].index, 1);
    EXPECT_EQ(mp[1].index, 7);
    EXPECT_DOUBLE_EQ(m->weights[0], 0.1);
    EXPECT_DOUBLE_EQ(m->weights[1], 0.4);
    // removing whole maps leaves no list
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_REMOVELATTICEMAPS, 0, 0, l), 1);
    EXPECT_EQ(maps(o), nullptr);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ISMAPPED, 0, 0, nullptr), 0);
}

TEST_F(LatticeMapTest, ClassificationOfTransformRequests) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    ASSERT_EQ(mapEx(o, l, 1, 1.0, 5), 1);
    struct Case {
        uint32_t bits;
        int64_t expect;
    } cases[] = {{0x440, 2}, {0x480, 4}, {0x5C0, 6}, {0, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ISMAPPED, 0, 0, KxArgWord(c.bits)), c.expect) << std::hex << c.bits;
    void* p = box(0, "pointwise");
    setPoints(p, {{1, 1, 1}});
    ASSERT_EQ(mapEx(p, l, 2, 1.0), 1);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ISMAPPED, 0, 0, nullptr), 1);
    // with the lattice gone no map resolves
    for (KxLatticeMap* m : mapList(p)) {
        if (m->lattice) KxSendMsgA3(m->lattice, KxRM_UNREF, 0, 0, nullptr);
        m->lattice = nullptr;
        m->latticeId = 987654;
    }
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ISMAPPED, 0, 0, nullptr), 4);
}

TEST_F(LatticeMapTest, WeightOnSelectionChangesOnlyWhatTheMapKindAllows) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}, {2, 2, 2}});
    boxData(o)->selection[1] = 1;
    double w = 0.25;
    ASSERT_EQ(mapEx(o, l, 2, 1.0), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_SETMAPWEIGHTONSELECTED, reinterpret_cast<intptr_t>(&w), 0, l), 1);
    auto* store = reinterpret_cast<double*>(
        KxSendMsgA3(o, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMVA_PointwiseMap)));
    ASSERT_NE(store, nullptr);
    EXPECT_DOUBLE_EQ(store[3], 1.0);
    EXPECT_DOUBLE_EQ(store[7], 0.25);
    // a look-at map takes no weight from the selection
    void* f = box(0, "follower");
    ASSERT_EQ(mapEx(f, l, 4, 1.0), 1);
    EXPECT_EQ(KxSendMsgA3(f, KxPRIMM_SETMAPWEIGHTONSELECTED, reinterpret_cast<intptr_t>(&w), 0, l), 0);
    EXPECT_DOUBLE_EQ(mapList(f)[0]->weight, 1.0);
}

TEST_F(LatticeMapTest, ObjectMapWithHalfWeightMovesHalfWay) {
    void* l = lattice();
    void* o = box(0, "obj");
    KxVECTOR at = {1, 1, 1};
    KxSetAttrs(o, KxPRIMA_MatrixTranslate, &at, KxTAG_END);
    KxSendMsgA3(o, KxPRIMM_SETNATIVESPACE, 0, 0, nullptr);
    ASSERT_EQ(mapEx(o, l, 1, 0.5, 1), 1);
    boxData(l)->origin = {2, 0, 0}; // the lattice moves by 2 along x
    KxINTUITIVE iv;
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_MAPOBJFROMMULTILATTICETOABSSPACE, 0, 0, &iv), 1);
    EXPECT_NEAR(iv.pos[0], 2.0, 1e-3);
    EXPECT_NEAR(iv.pos[1], 1.0, 1e-3);
    EXPECT_NEAR(iv.pos[2], 1.0, 1e-3);
    // without an argument the object's own translation is set
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_MAPOBJFROMMULTILATTICETOABSSPACE, 0, 0, nullptr), 1);
    KxVECTOR t = {0, 0, 0};
    KxGetAttrs(o, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    EXPECT_NEAR(t.x, 2.0, 1e-3);
}

TEST_F(LatticeMapTest, AttachingTwiceKeepsOneMapWithTheNewFrame) {
    void* l = lattice();
    void* o = box(0, "obj");
    KxCOORDSYS frame;
    KxCSIdentity(&frame);
    double w = 0.7;
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_ATTACHTOLATTICE, reinterpret_cast<intptr_t>(l),
                          reinterpret_cast<intptr_t>(&frame), none),
              1);
    frame.origin = {0.5, 0.25, 0};
    KxTagItem tags[] = {
        {KxPRIMA_MapWeight, 0, reinterpret_cast<intptr_t>(&w)}, {KxPRIMA_MapFlags, 0, 3}, {KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_ATTACHTOLATTICE, reinterpret_cast<intptr_t>(l),
                          reinterpret_cast<intptr_t>(&frame), tags),
              1);
    auto all = mapList(o);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->flags, 3);
    EXPECT_DOUBLE_EQ(all[0]->weight, 0.7);
    expectNear(all[0]->origin, {0.5, 0.25, 0}, 0);
    expectNear(all[0]->axisPoints[0], {0.51, 0.25, 0}, 1e-12);
    int32_t size = 0;
    EXPECT_EQ(KxSendMsgA3(o, KxRM_GETINDEXED, KxPRIMA_LatticeSelectedItemSize, 77, &size), 0);
    EXPECT_EQ(size, 104);
    double got = 0;
    EXPECT_EQ(KxSendMsgA3(o, KxRM_GETINDEXED, KxPRIMA_MapWeight, all[0]->index, &got), 0);
    EXPECT_DOUBLE_EQ(got, 0.7);
    void* nothing = &got;
    EXPECT_EQ(KxSendMsgA3(o, KxRM_GETINDEXED, KxPRIMA_LatticeSelectedPoints, 55, &nothing), -1);
    EXPECT_EQ(nothing, nullptr);
}

TEST_F(LatticeMapTest, MissingLatticeAfterLoadingIsRemovedAndReported) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    boxData(o)->selection[0] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    // as after loading: the map names a lattice that is not in the scene
    KxLatticeMap* m = mapList(o)[0];
    if (m->lattice) KxSendMsgA3(m->lattice, KxRM_UNREF, 0, 0, nullptr);
    m->lattice = nullptr;
    m->latticeId = 424242;
    latInfos.clear();
    KxSendMsgA3(o, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr);
    ASSERT_EQ(latInfos.size(), 1u);
    EXPECT_EQ(latInfos[0], "Removed 1 unresolved latticemaps in obj");
    EXPECT_EQ(maps(o), nullptr);
}

TEST_F(LatticeMapTest, TransformOutsideEditModeChangesOnlyTheLatticeMatrix) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    ASSERT_EQ(mapEx(o, l, 2, 1.0), 1);
    KxTRANSFORM t;
    std::memset(&t, 0, sizeof(t));
    KxMxTranslate(&t.matrix, 0.25, 0, 0);
    t.pointRoutine = reinterpret_cast<KxTransformPointFn>(&KxMxTransform);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_TRANSFORMLATTICE, 0, 0, &t), 0);
    expectNear(boxData(o)->points[0], {1, 1, 1}, 0);
    KxMATRIX* lm = nullptr;
    KxGetAttrs(o, KxPRIMA_LatticeMatrix, &lm, KxTAG_END);
    ASSERT_NE(lm, nullptr);
    EXPECT_DOUBLE_EQ(lm->m[3], 0.25);
    // the lattice matrix moves the stored coordinates: the point follows by 0.25 of the lattice's x
    ASSERT_EQ(follow(o), 1);
    expectNear(boxData(o)->points[0], {2, 1, 1}, 1e-3);
}

TEST_F(LatticeMapTest, LatticePathDropsMapsWhoseLatticeIsGone) {
    void* gone = lattice("gone");
    void* l = lattice("kept");
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    ASSERT_EQ(mapEx(o, gone, 2, 1.0), 1);
    ASSERT_EQ(mapEx(o, l, 2, 1.0), 1);
    KxLatticeMap* first = mapList(o)[0];
    if (first->lattice) KxSendMsgA3(first->lattice, KxRM_UNREF, 0, 0, nullptr);
    first->lattice = nullptr;
    first->latticeId = 31337;
    KxTRANSFORM t;
    std::memset(&t, 0, sizeof(t));
    KxMxTranslate(&t.matrix, 1, 0, 0);
    t.pointRoutine = reinterpret_cast<KxTransformPointFn>(&KxMxTransform);
    t.selector = 4;
    KxCSIdentity(&t.referenceFrame);
    t.referenceFrame.origin = {1, 1, 1};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_TRANSFORM, 0, 0, &t), 0);
    ASSERT_EQ(mapList(o).size(), 1u);
    KxMATRIX* lm = nullptr;
    KxGetAttrs(o, KxPRIMA_LatticeMatrix, &lm, KxTAG_END);
    ASSERT_NE(lm, nullptr);
    EXPECT_NEAR(lm->m[3], 0.25, 1e-3); // one unit is a quarter of the lattice's parameter range
}

TEST_F(LatticeMapTest, LookAtMapKeepsTheDistanceToItsTarget) {
    void* target = lattice("target");
    KxVECTOR at = {3, 0, 0};
    KxSetAttrs(target, KxPRIMA_MatrixTranslate, &at, KxTAG_END);
    void* o = box(0, "follower");
    ASSERT_EQ(mapEx(o, target, 4, 1.0, 1), 1);
    expectNear(mapList(o)[0]->origin, {3, 0, 0}, 1e-12);
    KxVECTOR moved = {5, 0, 0};
    KxSetAttrs(target, KxPRIMA_MatrixTranslate, &moved, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_MAPLOOKATPOINTFROMMULTILATTICETOABSSPACE, 0, 0, nullptr),
              reinterpret_cast<intptr_t>(o));
    KxVECTOR t = {0, 0, 0};
    KxGetAttrs(o, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    expectNear(t, {2, 0, 0}, 1e-9);
    void* alone = box(0, "alone");
    EXPECT_EQ(KxSendMsgA3(alone, KxPRIMM_MAPLOOKATPOINTFROMMULTILATTICETOABSSPACE, 0, 0, nullptr), 1);
}

TEST_F(LatticeMapTest, SelectedPointsAreDescribedByTheirMap) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}, {2, 2, 2}});
    boxData(o)->selection[1] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    int32_t index = mapList(o)[0]->index;
    struct Case {
        uint32_t tag;
        uint16_t flags;
        uint32_t sizeTag;
    } cases[] = {{KxPRIMA_LatticeSelectedPoints, 610, KxPRIMA_LatticeSelectedItemSize},
                 {KxPRIMA_SelectedPoints, 2658, KxPRIMA_PointSize}};
    for (const Case& c : cases) {
        KxTagDescr d{};
        ASSERT_EQ(KxSendMsgA3(o, KxRM_FINDINDEXEDTAGDESCR, c.tag, index, &d), 1);
        EXPECT_EQ(d.tag, c.tag);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.index, index);
        EXPECT_EQ(d.countTag, KxPRIMA_LatticeSelectedArraySize);
        EXPECT_EQ(d.sizeTag, c.sizeTag);
        EXPECT_EQ(KxSendMsgA3(o, KxRM_FINDINDEXEDTAGDESCR, c.tag, index + 5, &d), 0);
    }
    int32_t n = 0;
    EXPECT_EQ(KxSendMsgA3(o, KxRM_GETINDEXED, KxPRIMA_LatticeSelectedArraySize, index, &n), 0);
    EXPECT_EQ(n, 1);
    KxVECTOR pts[1];
    EXPECT_EQ(KxSendMsgA3(o, KxRM_GETINDEXED, KxPRIMA_SelectedPoints, index, pts), 0);
    expectNear(pts[0], {2, 2, 2}, 0);
    KxVECTOR moved[1] = {{3, 2, 2}};
    KxSendMsgA3(o, KxRM_SETINDEXED, KxPRIMA_SelectedPoints, index, moved);
    expectNear(boxData(o)->points[1], {3, 2, 2}, 1e-12);
}

TEST_F(LatticeMapTest, ParameterCoordinatesOfTheObjectsOwnGrid) {
    void* s = box(2, "sheet");
    boxData(s)->axis[0] = {2, 0, 0};
    setPoints(s, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}});
    const double third[4] = {0.5, 1.5, 2.5, 3.5};
    EXPECT_EQ(KxSendMsgA3(s, KxPRIMM_COMPUTEPARAMCOORDS, 0, 0, const_cast<double*>(third)),
              reinterpret_cast<intptr_t>(s));
    auto* pc =
        reinterpret_cast<double*>(KxSendMsgA3(s, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_ParamCoords)));
    ASSERT_NE(pc, nullptr);
    for (int32_t n = 0; n < 4; n++) {
        EXPECT_NEAR(pc[n * 3], n % 2, 1e-3) << n;
        EXPECT_NEAR(pc[n * 3 + 1], n / 2, 1e-3) << n;
        EXPECT_DOUBLE_EQ(pc[n * 3 + 2], third[n]);
    }
}

TEST_F(LatticeMapTest, CopiesAndAssignmentsOwnTheirMaps) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}, {2, 2, 2}});
    boxData(o)->selection[0] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 0.75), 1);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(maps(copy), nullptr);
    EXPECT_NE(maps(copy), maps(o));
    ASSERT_EQ(mapList(copy).size(), 1u);
    EXPECT_NE(mapList(copy)[0]->entries, mapList(o)[0]->entries);
    EXPECT_DOUBLE_EQ(mapList(copy)[0]->weights[0], 0.75);
    KxObjectDelete(copy); // frees only its own maps
    ASSERT_EQ(mapList(o).size(), 1u);
    EXPECT_DOUBLE_EQ(mapList(o)[0]->weights[0], 0.75);
    // an assignment replaces the target's maps with its own copies of the source's
    void* other = box(0, "other");
    setPoints(other, {{0, 0, 0}, {1, 0, 0}});
    boxData(other)->selection[1] = 1;
    ASSERT_EQ(mapEx(other, l, 3, 0.25), 1);
    ASSERT_NE(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, o), 0);
    ASSERT_EQ(mapList(other).size(), 1u);
    EXPECT_NE(maps(other), maps(o));
    EXPECT_DOUBLE_EQ(mapList(other)[0]->weights[0], 0.75);
}

TEST_F(LatticeMapTest, TexturePathMovesTheTextureByTheParameterChange) {
    void* s = box(2, "sheet");
    boxData(s)->axis[0] = {2, 0, 0};
    KxTRANSFORM t;
    std::memset(&t, 0, sizeof(t));
    KxMxTranslate(&t.matrix, 0.5, 0, 0);
    t.pointRoutine = reinterpret_cast<KxTransformPointFn>(&KxMxTransform);
    t.selector = 6;
    KxCSIdentity(&t.referenceFrame);
    t.referenceFrame.origin = {1, 0.5, 0};
    KxSendMsgA3(s, KxPRIMM_TRANSFORM, 0, 0, &t);
    KxVECTOR moved = {9, 9, 9};
    KxGetAttrs(s, KxPRIMA_TextureMatrixTranslate, &moved, KxTAG_END);
    // half a unit along a two-unit axis is a quarter of the parameter range, taken back
    EXPECT_NEAR(moved.x, -0.25, 1e-3);
    EXPECT_NEAR(moved.y, 0, 1e-3);
}

TEST_F(LatticeMapTest, ReferencesAreEnumeratedRekeyedCopiedAndDropped) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    boxData(o)->selection[0] = 1;
    ASSERT_EQ(mapEx(o, l, 3, 1.0), 1);
    ASSERT_EQ(mapEx(o, l, 3, 0.5), 1);
    int32_t id = mapList(o)[0]->latticeId;
    struct Seen {
        std::vector<void*> lattices;
    } seen;
    auto hook = [](void* lat, int64_t data) -> int64_t {
        reinterpret_cast<Seen*>(data)->lattices.push_back(lat);
        return 1;
    };
    int64_t (*fn)(void*, int64_t) = hook;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(reinterpret_cast<void*>(fn))},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&seen)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMLATTICEOBJS, 0, 0, tags), 1);
    EXPECT_EQ(seen.lattices, (std::vector<void*>{l, l}));
    // copying the first map of the lattice under a new id puts the copy right after it
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_COPYLATTICETAGGED, KxTTA_UniqueId, id, KxArgWord(777)), 1);
    ASSERT_EQ(mapList(o).size(), 3u);
    EXPECT_EQ(mapList(o)[1]->latticeId, 777);
    EXPECT_NE(mapList(o)[1]->entries, mapList(o)[0]->entries);
    // re-keying changes the first map with the old id
    KxSendMsgA3(o, KxTTM_CHANGEDEPENDENTTAGGED, KxTTA_UniqueId, 777, KxArgWord(778));
    EXPECT_EQ(mapList(o)[1]->latticeId, 778);
    // the lattice going away takes every map that names it
    KxSendMsgA3(o, KxTTM_REMOVEREFERENCES, 1, 0, l);
    ASSERT_EQ(mapList(o).size(), 1u);
    EXPECT_EQ(mapList(o)[0]->latticeId, 778);
}

TEST_F(LatticeMapTest, AMapNamingItsOwnObjectNeverResolves) {
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    ASSERT_EQ(mapEx(o, l, 2, 1.0), 1);
    KxLatticeMap* m = mapList(o)[0];
    if (m->lattice) KxSendMsgA3(m->lattice, KxRM_UNREF, 0, 0, nullptr);
    m->lattice = nullptr;
    m->latticeId =
        int32_t(KxSendMsgA3(o, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr)); // as a damaged file gives it
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ISMAPPED, 0, 0, nullptr), 4);
    EXPECT_EQ(m->lattice, nullptr);
    EXPECT_EQ(follow(o), 1); // nothing resolves, the point keeps its backup
    expectNear(boxData(o)->points[0], {1, 1, 1}, 1e-12);
}

} // namespace
} // namespace scenetest
