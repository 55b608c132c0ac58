// Selected points, morph keys, point reports and channel tag changes.
#include <cstring>

#include "kx/kxnoise.h"
#include "kx/kxttagids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t pointsClass = 900820;

// Points of every object of the test class.
struct PointStore {
    std::vector<KxVECTOR> points;
    std::vector<uint8_t> selection;
    std::vector<uint32_t> changed; // tags of KxMM_CHANGED
};
PointStore& morphStore() {
    static PointStore s;
    return s;
}

int64_t pointsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxMM_CHANGED)
        for (auto* t = static_cast<KxTagItem*>(args); t && t->tag; t++)
            morphStore().changed.push_back(t->tag);
    if (object && method == KxRM_GET) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            if (a && item->tag == KxPRIMA_Points)
                *static_cast<KxVECTOR**>(a) =
                    morphStore().points.empty() ? nullptr : morphStore().points.data();
            else if (a && item->tag == KxPRIMA_PointCount)
                *static_cast<int32_t*>(a) = int32_t(morphStore().points.size());
            else if (a && item->tag == KxPRIMA_PointsSelection)
                *static_cast<uint8_t**>(a) =
                    morphStore().selection.empty() ? nullptr : morphStore().selection.data();
            else if (KxInheritTag(cl, obj, KxRM_GET, item))
                result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class PointsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        morphStore() = PointStore{};
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), pointsClass, pointsDispatcher, 0, KxRCA_Name,
                                "pointsobj", KxTAG_END),
                  nullptr);
        morphStore().points = {vec(1, 1, 1), vec(2, 2, 2), vec(3, 3, 3)};
        morphStore().selection = {1, 0, 1};
        obj_ = keep(KxObjectCreate(pointsClass, KxTAG_END));
        ASSERT_NE(obj_, nullptr);
    }
    void* obj_ = nullptr;
};

void morphExpectVec(const KxVECTOR& got, const KxVECTOR& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.z, want.z, 1e-9);
}

TEST_F(PointsTest, SetSelectedPointsByMask) {
    KxVECTOR t = vec(0, 10, 0);
    KxSendMsgA3(obj_, KxPRIMM_TRANSLATE, 0, 0, &t);
    struct Case {
        int64_t mask;
        KxVECTOR first, second;
    } cases[] = {{2, vec(1, 5, 1), vec(3, 5, 3)},    // y only, absolute 15 is 5 in the object
                 {0, vec(7, -2, 9), vec(7, -2, 9)},  // every component
                 {5, vec(7, -2, 9), vec(7, -2, 9)}}; // x and z already there
    KxVECTOR target[] = {vec(100, 15, 100), vec(7, 8, 9), vec(7, 0, 9)};
    for (int32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        morphStore().changed.clear();
        EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_SETSELECTEDPOINTS, cases[i].mask, 0, &target[i]), 1);
        morphExpectVec(morphStore().points[0], cases[i].first);
        morphExpectVec(morphStore().points[2], cases[i].second);
        morphExpectVec(morphStore().points[1], vec(2, 2, 2));
        EXPECT_EQ(morphStore().changed, std::vector<uint32_t>{KxPRIMM_SETSELECTEDPOINTS});
    }
}

TEST_F(PointsTest, NoiseMovesOnlySelectedPoints) {
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_NOISESELECTEDPOINTS, 0, 0, nullptr), 1);
    KxVECTOR want{}, at = vec(1, 1, 1);
    KxVectorNoise3D(&want, &at, 5.0, 3);
    morphExpectVec(morphStore().points[0], want);
    morphExpectVec(morphStore().points[1], vec(2, 2, 2));
    EXPECT_EQ(morphStore().changed, std::vector<uint32_t>{KxPRIMA_Points});
}

TEST_F(PointsTest, MorphKeysArePointsThenMatrixComponents) {
    int32_t keys = 0;
    auto* rec = reinterpret_cast<KxMorphRecord*>(KxSendMsgA3(obj_, KxPRIMM_BEGINMORPHING, 0, 0, &keys));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(keys, 7);
    EXPECT_EQ(rec->pointCount, 3);
    intptr_t r = reinterpret_cast<intptr_t>(rec);
    KxVECTOR v{};
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_GETMORPHINGKEY, 1, r, &v), 1);
    morphExpectVec(v, vec(2, 2, 2));
    KxVECTOR moved = vec(4, 5, 6);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_SETMORPHINGKEY, 1, r, &moved), 1);
    morphExpectVec(morphStore().points[1], moved);
    KxVECTOR translate = vec(1, 2, 3);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_SETMORPHINGKEY, 3, r, &translate), 1);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_GETMORPHINGKEY, 3, r, &v), 1);
    morphExpectVec(v, translate);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_GETMORPHINGKEY, 5, r, &v), 2); // rotation
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_GETMORPHINGKEY, 7, r, &v), 0);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_SETMORPHINGKEY, 7, r, &v), 0);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_ENDMORPHING, 0, 0, rec), 1);
    int32_t onlyPoints = 0;
    rec = reinterpret_cast<KxMorphRecord*>(KxSendMsgA3(obj_, KxPRIMM_BEGINMORPHING, 1, 0, &onlyPoints));
    EXPECT_EQ(onlyPoints, 3);
    KxSendMsgA3(obj_, KxPRIMM_ENDMORPHING, 0, 0, rec);
}

TEST_F(PointsTest, PointsChangedAndStateBitsAnswerTheObject) {
    intptr_t self = reinterpret_cast<intptr_t>(obj_);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_POINTSCHANGED, 0, 0, nullptr), self);
    EXPECT_EQ(morphStore().changed, std::vector<uint32_t>{KxPRIMA_Points});
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_CLEARSTATEBIT0, 0, 0, nullptr), self);
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_CLEARSTATEBIT1, 0, 0, nullptr), self);
}

TEST_F(PointsTest, DeletableSelectCountCountsSelectedPoints) {
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_DELETABLESELECTCOUNT, 0, 0, nullptr), 2);
    morphStore().selection.clear();
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_DELETABLESELECTCOUNT, 0, 0, nullptr), 0);
}

TEST_F(SceneTest, ChangeChannelTagMovesTheChannelAndItsValue) {
    void* p = keep(probe());
    constexpr uint32_t oldTag = 0x46545430, newTag = 0x46545431; // 'F' typed
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("weight"), 2, KxArgWord(oldTag)),
              0);
    double value = 2.5;
    KxSetAttrs(p, oldTag, &value, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_CHANGECHANNELTAG, newTag, 0, const_cast<char*>("weight")), 1);
    double moved = 0;
    KxGetAttrs(p, newTag, &moved, KxTAG_END);
    EXPECT_EQ(moved, 2.5);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

constexpr uint32_t sampleReceiverClass = 900821;
constexpr uint32_t sampleMth = 900821001;

struct SampleLog {
    int32_t calls = 0, withNormal = 0, stopAfter = -1;
    intptr_t context = 0;
};
SampleLog& sampleLog() {
    static SampleLog l;
    return l;
}

int64_t sampleReceiver(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != sampleMth) return KxInheritA3(cl, obj, method, p1, p2, args);
    SampleLog& l = sampleLog();
    l.calls++;
    l.withNormal += p2 != 0;
    l.context = reinterpret_cast<intptr_t>(args);
    return l.calls == l.stopAfter ? 0 : 1;
}

TEST_F(SceneTest, DenseSamplingHandsOnTheAskedNumber) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), sampleReceiverClass, sampleReceiver, 0, KxRCA_Name,
                            "samples", KxTAG_END),
              nullptr);
    void* receiver = keep(KxObjectCreate(sampleReceiverClass, KxTAG_END));
    int token = 0;
    struct Case {
        const char* name;
        int32_t gridU, density, stopAfter;
        int64_t answer;
        int32_t calls, normals;
    } cases[] = {
        {"curve", 0, 10, -1, 1, 10, 0},
        {"surface", 3, 10, -1, 1, 10, 10}, // 3 rows: 3, 3 and the last 4
        {"stopped", 3, 10, 4, 0, 4, 4},
        {"default density", 0, 0, -1, 1, 27, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec().gridU = c.gridU;
        rec().gridV = c.gridU;
        sampleLog() = SampleLog{};
        sampleLog().stopAfter = c.stopAfter;
        void* p = probe();
        KxTagItem tags[] = {{c.density ? KxPRIMA_EvalDenseDensity : KxTAG_IGNORE, 0, c.density},
                            {KxPRIMA_EvalDenseContext, 0, reinterpret_cast<intptr_t>(&token)},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENUMPOINTSNORMALSDENSE, reinterpret_cast<intptr_t>(receiver),
                              sampleMth, tags),
                  c.answer);
        EXPECT_EQ(sampleLog().calls, c.calls);
        EXPECT_EQ(sampleLog().withNormal, c.normals);
        EXPECT_EQ(sampleLog().context, reinterpret_cast<intptr_t>(&token));
        KxObjectDelete(p);
    }
}

} // namespace
} // namespace scenetest
