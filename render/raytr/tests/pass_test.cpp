// Light passes: settings saved and restored, photon colours and densities of the lights.
#include <array>
#include <cmath>
#include <map>

#include "frengtest.h"
#include "kx/kxfrlsids.h"

namespace {

constexpr uint32_t passLightClass = 900560;

struct PassLight {
    std::array<double, 3> color{};
    int32_t falloff = 0;
    int32_t emits = 0;
};
std::map<void*, PassLight> passLights;
std::array<double, 3> passNextColor{};
int32_t passNextEmits = 0;

int64_t passLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        int64_t o = KxInheritA3(cl, obj, method, p1, p2, args);
        if (o) passLights[reinterpret_cast<void*>(o)] = {passNextColor, 3, passNextEmits};
        return o;
    }
    if (method != KxRM_SET && method != KxRM_GET) return KxInheritA3(cl, obj, method, p1, p2, args);
    PassLight& l = passLights[obj];
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxFRLSA_Color:
            if (method == KxRM_SET)
                for (int i = 0; i < 3; i++) l.color[i] = static_cast<const double*>(a)[i];
            else
                for (int i = 0; i < 3; i++) static_cast<double*>(a)[i] = l.color[i];
            break;
        case KxFRLSA_Falloff:
            if (method == KxRM_SET)
                l.falloff = int32_t(item->value);
            else
                *static_cast<int32_t*>(a) = l.falloff;
            break;
        case KxFRLSA_EmitsPhotons:
            if (method == KxRM_GET) *static_cast<int32_t*>(a) = l.emits;
            break;
        default: KxInheritTag(cl, obj, method, item);
        }
    }
    return 1;
}

class PassTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        passLights.clear();
        KxClassCreate(standLightClass, passLightClass, passLightDispatcher, 0, KxRCA_Name, "passlight", KxTAG_END);
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        send(KxFRM_BEGINWORLD);
        send(KxFRM_BEGINLEVEL, 402);
    }
    void* light(std::array<double, 3> color, bool emits) {
        passNextColor = color;
        passNextEmits = emits ? 1 : 0;
        void* l = reinterpret_cast<void*>(send(KxFRM_BEGINLIGHTSOURCE, passLightClass));
        send(KxFRM_ENDLIGHTSOURCE);
        return l;
    }
    void endWorld() {
        send(KxFRM_ENDLEVEL);
        send(KxFRM_ENDWORLD);
    }
    int64_t send(uint32_t m, int64_t p1 = 0, int64_t p2 = 0, KxMsgArgs args = nullptr) {
        return KxSendMsgA3(e_, m, p1, p2, args);
    }
    double density() {
        double v = -1;
        KxGetAttrs(e_, KxFRA_CurrentPhotonDensity, &v, KxTAG_END);
        return v;
    }
    void* e_ = nullptr;
};

TEST_F(PassTest, PhotonColoursAreNormalisedAndGivenBack) {
    void* bright = light({2, 1, 0.5}, true);
    void* black = light({0, 0, 0}, true);
    void* dark = light({5, 5, 5}, false);
    endWorld();
    KxSetAttrs(e_, KxFRA_Shadows, 1, KxTAG_END);
    ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
    EXPECT_EQ(passLights[bright].color, (std::array<double, 3>{1, 0.5, 0.25}));
    EXPECT_EQ(passLights[bright].falloff, 0);
    EXPECT_EQ(passLights[dark].color, (std::array<double, 3>{5, 5, 5})) << "not emitting: untouched";
    double total = 0;
    KxGetAttrs(e_, KxFRA_TotalPhotonBrightness, &total, KxTAG_END);
    EXPECT_EQ(total, 2.0);
    // The level hands its lights to the lights list in their order of creation.
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
    EXPECT_EQ(density(), 1.0);
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
    EXPECT_EQ(density(), 0.0) << "the black light";
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 2);
    EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
    EXPECT_EQ(passLights[bright].color, (std::array<double, 3>{2, 1, 0.5}));
    EXPECT_EQ(passLights[bright].falloff, 3);
    EXPECT_EQ(passLights[black].color, (std::array<double, 3>{0, 0, 0}));
    auto shadows = recorded(KxREA_Shadows);
    ASSERT_FALSE(shadows.empty());
}

TEST_F(PassTest, OnlyBlackLightsGiveDensityZeroNotNaN) {
    light({0, 0, 0}, true);
    endWorld();
    ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
    EXPECT_FALSE(std::isnan(density()));
    EXPECT_EQ(density(), 0.0);
    EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
}

TEST_F(PassTest, NoEmittingLightEndsAtOnce) {
    light({1, 1, 1}, false);
    endWorld();
    ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 2);
    EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
}

TEST_F(PassTest, CausticsPassRestoresTheSettings) {
    endWorld();
    KxCOORDSYS cs{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxSetAttrs(e_, KxFRA_CamSpace, &cs, KxFRA_Shadows, 1, KxFRA_PostProcess, 1, KxTAG_END);
    ASSERT_EQ(send(KxFRM_BEGINCAUSTICS), 1);
    KxCOORDSYS other{{9, 9, 9}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxSetAttrs(e_, KxFRA_CamSpace, &other, KxTAG_END);
    EXPECT_EQ(send(KxFRM_ENDCAUSTICS), 1);
    KxCOORDSYS got{};
    KxGetAttrs(e_, KxFRA_CamSpace, &got, KxTAG_END);
    EXPECT_EQ(got.origin.x, 1.0);
    EXPECT_EQ(got.origin.z, 3.0);
    auto modes = recorded(KxRTA_RenderMode);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[modes.size() - 2].value, 2);
    EXPECT_EQ(modes.back().value, 0);
}
} // namespace
