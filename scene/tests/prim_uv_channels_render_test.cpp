// Beginning a render: the UV map trigger and the object's own channels handed over as constant
// channels unless the object carries them point-wise under the user channel's point-wise tag; setting
// the value of a user channel the object refers to animates it.
#include "kx/kxshapeids.h"
#include "kx/kxttagids.h"
#include "kx/kxusrchnids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t uvEngineClass = 900836;
constexpr uint32_t uvProbeClass = 900837;

struct UvSeen {
    std::vector<uint32_t> engine;  // render messages in order
    std::vector<std::string> maps; // channel names of the constant channels
    std::vector<double> values;    // their first values
    int32_t renderGeometry = 0;    // KxPRIMA_HasRenderGeometry of the UV probes
    int64_t uvAnswer = 1;          // answer of the UV probes to the UV map message
    int32_t uvMaps = 0;            // UV map messages the probes received
    uint32_t failOn = 0;           // engine message that answers 0
};
UvSeen& uvSeen() {
    static UvSeen s;
    return s;
}

int64_t uvEngine(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    uvSeen().engine.push_back(method);
    auto* tags = static_cast<KxTagItem*>(args);
    if (method == KxFRM_BEGINMAPPING && p1 == KxCLID_FRMAPCHN) {
        auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxFRMCHNA_Channel, 0));
        auto* value = reinterpret_cast<const double*>(KxTagVal(tags, KxFRMCHNA_Value, 0));
        uvSeen().maps.push_back(name ? name : "(none)");
        uvSeen().values.push_back(value ? value[0] : -1);
    }
    return method == uvSeen().failOn ? 0 : 1;
}

int64_t uvProbe(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxPRIMM_RENDERUVMAP) {
        uvSeen().uvMaps++;
        return uvSeen().uvAnswer;
    }
    int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxRM_GET)
        for (auto* t = static_cast<KxTagItem*>(args); t && t->tag != KxTAG_END; t++)
            if (t->tag == KxPRIMA_HasRenderGeometry && t->value)
                *reinterpret_cast<int32_t*>(t->value) = uvSeen().renderGeometry;
    return r;
}

class UvChannelRenderTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        uvSeen() = UvSeen();
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), uvEngineClass, uvEngine, 0, KxRCA_Name, "uvengine",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(
            KxClassCreate(int32_t(probeClass), uvProbeClass, uvProbe, 0, KxRCA_Name, "uvprobe", KxTAG_END),
            nullptr);
        ASSERT_EQ(KxRegisterUserFloatChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterUserColorChannelClass(app_), 1);
        uvEngine_ = keep(KxObjectCreate(uvEngineClass, KxTAG_END));
    }
    int64_t begin(void* obj, int32_t forceUV = 0) {
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(uvEngine_)},
                            {KxPRIMA_ForceUVMap, 0, forceUV},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(obj, KxPRIMM_BEGINRENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr);
    }
    // The identifier of a new user channel of the class with the given number.
    uint32_t channelId(uint32_t clid, uint32_t number) {
        void* ch = keep(KxObjectCreate(clid, KxUSERCHNA_UniqueId, number, KxTAG_END));
        uint32_t id = 0;
        KxGetAttrs(ch, KxUSERCHNA_UniqueId, &id, KxTAG_END);
        return id;
    }
    void* uvEngine_ = nullptr;
};

TEST_F(UvChannelRenderTest, UVMapIsAskedForByNamesOrByTheForcedRenderTag) {
    struct Case {
        const char* what;
        int32_t force, geometry;
        const char *texture, *displacement;
        int32_t maps;
    } cases[] = {
        {"nothing", 0, 1, nullptr, nullptr, 0},
        {"forced without render geometry", 1, 0, nullptr, nullptr, 0},
        {"forced with render geometry", 1, 1, nullptr, nullptr, 1},
        {"texture, not forced", 0, 0, "wood.png", nullptr, 1},
        {"displacement, not forced", 0, 0, nullptr, "bumps.png", 1},
        {"empty names", 0, 1, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uvSeen().uvMaps = 0;
        uvSeen().renderGeometry = c.geometry;
        void* p = keep(KxObjectCreate(uvProbeClass, KxTAG_END));
        ASSERT_NE(p, nullptr);
        if (c.texture) KxSetAttrs(p, KxPRIMA_UVTextureMap, c.texture, KxTAG_END);
        if (c.displacement) KxSetAttrs(p, KxPRIMA_UVDisplacementMap, c.displacement, KxTAG_END);
        EXPECT_EQ(begin(p, c.force), 1);
        EXPECT_EQ(uvSeen().uvMaps, c.maps);
    }
}

TEST_F(UvChannelRenderTest, AFailedUVMapFailsTheRender) {
    void* p = keep(KxObjectCreate(uvProbeClass, KxTAG_END));
    ASSERT_NE(p, nullptr);
    KxSetAttrs(p, KxPRIMA_UVTextureMap, "wood.png", KxTAG_END);
    uvSeen().uvAnswer = 0;
    EXPECT_EQ(begin(p), 0);
    EXPECT_EQ(uvSeen().uvMaps, 1);
}

TEST_F(UvChannelRenderTest, OwnChannelsBecomeConstantChannelsUnlessHeldPointWise) {
    const uint32_t wet = channelId(KxCLID_USERFLOATCHANNEL, 1307521);
    const uint32_t tint = channelId(KxCLID_USERCOLORCHANNEL, 1307522);
    ASSERT_EQ(wet, 0x46000000u | 1307521u);
    void* p = keep(probe());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Wetness"), 2, KxArgWord(wet)),
              0);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Tint"), 8, KxArgWord(tint)), 0);
    EXPECT_EQ(begin(p), 1);
    EXPECT_TRUE(uvSeen().maps.empty()) << "channels without a value are not passed";

    double wetness = 0.25;
    KxVECTOR colour = vec(0.5, 0.1, 0.1);
    KxSetAttrs(p, wet, &wetness, tint, &colour, KxTAG_END);
    uvSeen() = UvSeen();
    EXPECT_EQ(begin(p), 1);
    EXPECT_EQ(uvSeen().maps, (std::vector<std::string>{"Wetness", "Tint"}));
    EXPECT_EQ(uvSeen().values, (std::vector<double>{0.25, 0.5}));

    // The float channel's values per point, under its point-wise tag: only the colour stays constant.
    rec().probePoints = 2;
    const auto pointwise =
        uint32_t(KxSendClassMsgA3(KxCLID_USERCHANNEL, KxUSERCHNCM_TOPOINTWISE, 0, 0, KxArgWord(wet)));
    ASSERT_EQ(pointwise, wet + 200);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, pointwise, 0, KxArgWord(1)), 0);
    uvSeen() = UvSeen();
    EXPECT_EQ(begin(p), 1);
    EXPECT_EQ(uvSeen().maps, std::vector<std::string>{"Tint"});
}

TEST_F(UvChannelRenderTest, AFailedChannelMappingFailsTheRender) {
    const uint32_t wet = channelId(KxCLID_USERFLOATCHANNEL, 1307523);
    void* p = keep(probe());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Wetness"), 2, KxArgWord(wet)),
              0);
    double wetness = 1;
    KxSetAttrs(p, wet, &wetness, KxTAG_END);
    for (uint32_t failing : {KxFRM_BEGINMAPPING, KxFRM_ENDMAPPING}) {
        SCOPED_TRACE(failing);
        uvSeen() = UvSeen();
        uvSeen().failOn = failing;
        EXPECT_EQ(begin(p), 0);
        EXPECT_EQ(uvSeen().maps, std::vector<std::string>{"Wetness"});
    }
}

TEST_F(UvChannelRenderTest, SettingAReferencedUserChannelAnimatesItAndKeepsTheRestOfTheList) {
    const uint32_t wet = channelId(KxCLID_USERFLOATCHANNEL, 1307521);
    const uint32_t dry = channelId(KxCLID_USERFLOATCHANNEL, 1307530); // in range, not referenced
    const uint32_t plain = 0x46000000u | 900001u;                     // referenced, out of range
    void* p = keep(probe());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Wetness"), 2, KxArgWord(wet)),
              0);
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("Plain"), 2, KxArgWord(plain)),
              0);
    struct Case {
        uint32_t tag;
        bool animated;
    } cases[] = {{wet, true}, {dry, false}, {plain, false}};
    double shade = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        rec().anim.clear();
        double value = 0.75;
        shade += 0.25;
        KxVECTOR red = vec(shade, 0, 0);
        KxSetAttrs(p, c.tag, &value, KxPRIMA_Color, &red, KxTAG_END);
        std::vector<std::pair<uint32_t, int64_t>> own;
        for (const auto& a : rec().anim)
            if (a.second == int64_t(c.tag)) own.push_back(a);
        using Anim = std::vector<std::pair<uint32_t, int64_t>>;
        const Anim expected = {{KxTTM_PREPANIMTAG, int64_t(c.tag)},
                               {KxTTM_CHANGEANIMATEDTAGVALUE, int64_t(c.tag)}};
        EXPECT_EQ(own, c.animated ? expected : Anim{});
        double back = 0;
        KxGetAttrs(p, c.tag, &back, KxTAG_END);
        EXPECT_EQ(back, 0.75);
        KxVECTOR colour{};
        KxGetAttrs(p, KxPRIMA_Color, &colour, KxTAG_END);
        EXPECT_EQ(colour.x, shade) << "the tags after the channel are applied";
    }
}

} // namespace
} // namespace scenetest
