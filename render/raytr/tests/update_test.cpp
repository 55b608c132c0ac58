// The engine update: only flagged work, the shared transform and its delta, box and resolutions.
#include <cmath>
#include <cstring>

#include "frengtest.h"
#include "kx/kxmath.h"

namespace {

class UpdateTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        world_ = reinterpret_cast<void*>(send(KxFRM_BEGINWORLD));
        ASSERT_NE(world_, nullptr);
        ASSERT_NE(send(KxFRM_ENDWORLD), 0);
    }
    int64_t send(uint32_t m, int64_t p1 = 0, int64_t p2 = 0, KxMsgArgs args = nullptr) {
        return KxSendMsgA3(e_, m, p1, p2, args);
    }
    int64_t update() {
        std::lock_guard<std::mutex> hold(recLock);
        recMsgs.clear();
        return 0;
    }
    int64_t prepare() {
        update();
        return send(KxFREM_PREPARERENDER);
    }
    static std::vector<uint32_t> methodsTo(void* obj) {
        std::vector<uint32_t> out;
        std::lock_guard<std::mutex> hold(recLock);
        for (const auto& r : recMsgs)
            if (r.obj == obj) out.push_back(r.method);
        return out;
    }
    // Nothing but the ray tracer's preparation reached any object.
    static bool onlyPrepared() {
        std::lock_guard<std::mutex> hold(recLock);
        for (const auto& r : recMsgs)
            if (r.method != KxRTM_PREPARERENDER) return false;
        return !recMsgs.empty();
    }
    void* e_ = nullptr;
    void* world_ = nullptr;
};

TEST_F(UpdateTest, SecondUpdateDoesOnlyTheFixedWork) {
    EXPECT_EQ(prepare(), 1);
    EXPECT_FALSE(recorded(KxREM_SETLIGHTS).empty());
    EXPECT_FALSE(recorded(KxREA_Recursions).empty());
    EXPECT_EQ(prepare(), 1) << "no flags: the update does not run";
    EXPECT_TRUE(onlyPrepared());
    KxSetAttrs(e_, KxFRA_CurrentCameraDefined, 1, KxTAG_END); // no change bit
    EXPECT_EQ(prepare(), 1);
    EXPECT_TRUE(onlyPrepared());
    EXPECT_TRUE(reports_.empty());
}

TEST_F(UpdateTest, SettingsRaiseOnlyTheirWork) {
    ASSERT_EQ(prepare(), 1);
    KxSetAttrs(e_, KxFRA_Recursions, 5, KxTAG_END);
    ASSERT_EQ(prepare(), 1);
    auto rec = recorded(KxREA_Recursions);
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].value, 5);
    EXPECT_TRUE(recorded(KxREM_SETLIGHTS).empty());
    EXPECT_TRUE(recorded(KxREM_WORLDTRANSFORMED).empty());
    EXPECT_EQ(recorded(KxREM_OBJECTSREADY).size(), 3u);
    EXPECT_EQ(recorded(KxREM_CAMERAREADY).size(), 3u);
    EXPECT_EQ(recorded(KxREA_XResol).size(), 3u) << "settings recompute the per-system resolutions";
}

TEST_F(UpdateTest, CameraChangeSendsTheDelta) {
    KxCOORDSYS cs{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxSetAttrs(e_, KxFRA_CamSpace, &cs, KxTAG_END);
    ASSERT_EQ(prepare(), 1);
    auto first = recorded(KxRM_TRANSFORM);
    ASSERT_FALSE(first.empty());
    const auto* m1 = &recMatrices[size_t(first[0].value)];
    EXPECT_EQ(first[0].obj, world_);
    EXPECT_EQ(m1->m[3], -1.0);
    EXPECT_EQ(m1->m[7], -2.0);
    cs.origin = {4, 2, 3};
    KxSetAttrs(e_, KxFRA_CamSpace, &cs, KxTAG_END);
    ASSERT_EQ(prepare(), 1);
    auto second = recorded(KxRM_TRANSFORM);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0].obj, world_);
    // Only the move from the old origin to the new one.
    EXPECT_EQ((&recMatrices[size_t(second[0].value)])->m[3], -3.0);
    EXPECT_EQ((&recMatrices[size_t(second[0].value)])->m[7], 0.0);
    EXPECT_FALSE(recorded(KxREM_UPDATELIGHTS).empty());
}

TEST_F(UpdateTest, ZeroResolutionKeepsTheBox) {
    KxSetAttrs(e_, KxFRA_XResol, 0, KxTAG_END);
    ASSERT_EQ(prepare(), 1);
    EXPECT_TRUE(recorded(KxREA_XResol).empty());
    auto box = recorded(KxREA_BoxWidth);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(*reinterpret_cast<const double*>(box[0].value), 1.0);
}

TEST_F(UpdateTest, BoxHeightChangeReachesTheExtendedBox) {
    ASSERT_EQ(prepare(), 1);
    double h = 0.5;
    KxSetAttrs(e_, KxFRA_BoxHeight, &h, KxTAG_END);
    ASSERT_EQ(prepare(), 1);
    auto box = recorded(KxREA_BoxHeight);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(*reinterpret_cast<const double*>(box[0].value), 0.5);
}

TEST_F(UpdateTest, UpdateWithoutWorldFails) {
    void* e2 = engine();
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(KxSendMsgA3(e2, KxFREM_PREPARERENDER, 0, 0, nullptr), 0);
}
} // namespace
