// Render extras: the photon switch of the level, constant material channels and the caustics trigger.
#include "kx/kxttagids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t extrasEngineClass = 900830;

struct ExtrasCall {
    uint32_t method;
    int64_t p1;
    int64_t noPhotons = -1;
    std::string channel;
    double value = 0;
};
std::vector<ExtrasCall>& extrasCalls() {
    static std::vector<ExtrasCall> calls;
    return calls;
}

int64_t extrasEngine(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    ExtrasCall c{method, p1, -1, {}, 0};
    if (tags && KxTagFind(KxFRHA_NoPhotons, tags)) c.noPhotons = KxTagVal(tags, KxFRHA_NoPhotons, 0);
    if (auto* name = tags ? reinterpret_cast<const char*>(KxTagVal(tags, KxFRMCHNA_Channel, 0)) : nullptr) {
        c.channel = name;
        c.value = reinterpret_cast<const double*>(KxTagVal(tags, KxFRMCHNA_Value, 0))[0];
    }
    extrasCalls().push_back(c);
    return 1;
}

class RenderExtrasTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        extrasCalls().clear();
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), extrasEngineClass, extrasEngine, 0, KxRCA_Name,
                                "extrasengine", KxTAG_END),
                  nullptr);
        engine2_ = keep(KxObjectCreate(extrasEngineClass, KxTAG_END));
    }
    int64_t begin(void* obj) {
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine2_)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(obj, KxPRIMM_BEGINRENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr);
    }
    std::vector<ExtrasCall> mappings() {
        std::vector<ExtrasCall> out;
        for (const ExtrasCall& c : extrasCalls())
            if (c.method == KxFRM_BEGINMAPPING) out.push_back(c);
        return out;
    }
    void* engine2_ = nullptr;
};

TEST_F(RenderExtrasTest, LevelCarriesThePhotonSwitch) {
    void* p = keep(probe());
    struct Case {
        int32_t value;
    } cases[] = {{0}, {1}};
    for (const Case& c : cases) {
        extrasCalls().clear();
        KxSetAttrs(p, KxPRIMA_NoPhotons, c.value, KxTAG_END);
        EXPECT_EQ(begin(p), 1);
        ASSERT_FALSE(extrasCalls().empty());
        EXPECT_EQ(extrasCalls()[0].method, KxFRM_BEGINLEVEL);
        EXPECT_EQ(extrasCalls()[0].noPhotons, c.value);
    }
}

TEST_F(RenderExtrasTest, HeldMaterialValuesBecomeConstantChannels) {
    // The colour binding's channel class, as the render side names it.
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), 431, extrasEngine, 0, KxRCA_Name, "Color", KxTAG_END),
              nullptr);
    void* p = keep(probe());
    EXPECT_EQ(begin(p), 1);
    EXPECT_TRUE(mappings().empty()); // nothing held, nothing sent
    KxVECTOR red = vec(0.75, 0, 0);
    KxSetAttrs(p, KxPRIMA_Color, &red, KxTAG_END);
    extrasCalls().clear();
    EXPECT_EQ(begin(p), 1);
    auto maps = mappings();
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].p1, int64_t(KxCLID_FRMAPCHN));
    EXPECT_EQ(maps[0].channel, "Color");
    EXPECT_EQ(maps[0].value, 0.75);
    EXPECT_EQ(extrasCalls().back().method, KxFRM_ENDMAPPING);
    // Held point-wise as well: no constant channel.
    rec().probePoints = 2;
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, KxPRIMA_PointwiseColor, 0, KxArgWord(3)), 0);
    extrasCalls().clear();
    EXPECT_EQ(begin(p), 1);
    EXPECT_TRUE(mappings().empty());
}

} // namespace
} // namespace scenetest
