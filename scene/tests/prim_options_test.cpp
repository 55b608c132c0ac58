// Display options of a primitive: packed bits and bytes, the wire class's names, the wire updates asked for.
#include "scene_fixture.h"

namespace scenetest {
namespace {

int32_t optionsTestInt(void* obj, uint32_t tag) {
    int32_t v = -99;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

bool optionsTestStored(void* obj, uint32_t word) {
    int64_t v = 0;
    return KxGetAttrs(obj, word, &v, KxTAG_END) == 0;
}

TEST_F(SceneTest, OptionsBitsAndBytesRoundTripAndLeaveNoWordAtZero) {
    struct Case {
        uint32_t tag, word;
        int32_t value;
    } cases[] = {
        {KxPRIMA_HideBoundingBox, KxPRIMA_ExtraFlags, 1},
        {KxPRIMA_HideGeometry, KxPRIMA_ExtraFlags, 1},
        {KxPRIMA_NotSaved, KxPRIMA_ExtraFlags, 1},
        {KxPRIMA_DrawOnlyProfile, KxPRIMA_ExtraFlags, 1},
        {KxPRIMA_EvalMaterialWithNormal, KxPRIMA_ExtraFlags, 1},
        {KxPRIMA_SelectiveVisibility, KxPRIMA_ByteOptions2, 7},
        {KxPRIMA_RenderControlPoly, KxPRIMA_ByteOptions2, 200},
        {KxWIREA_HideCoordSys, KxPRIMA_ExtraFlags, 1},
        {KxWIREA_SelectiveVisibility, KxPRIMA_ByteOptions2, 3},
    };
    for (const Case& c : cases) {
        void* p = keep(probe());
        EXPECT_EQ(optionsTestInt(p, c.tag), 0) << c.tag;
        KxSetAttrs(p, c.tag, c.value, KxTAG_END);
        EXPECT_EQ(optionsTestInt(p, c.tag), c.value) << c.tag;
        EXPECT_TRUE(optionsTestStored(p, c.word)) << c.tag;
        KxSetAttrs(p, c.tag, 0, KxTAG_END);
        EXPECT_EQ(optionsTestInt(p, c.tag), 0) << c.tag;
        EXPECT_FALSE(optionsTestStored(p, c.word)) << c.tag;
    }
}

TEST_F(SceneTest, OptionsBitsShareTheWordAndTheWireNameReadsTheSameBit) {
    void* p = keep(probe());
    KxSetAttrs(p, KxPRIMA_HideBoundingBox, 1, KxPRIMA_ShowName, 1, KxPRIMA_ExplodeAtImpact, 1, KxTAG_END);
    int64_t word = 0;
    KxGetAttrs(p, KxPRIMA_ExtraFlags, &word, KxTAG_END);
    EXPECT_EQ(uint32_t(word), 0x800u | 0x400000u | 0x10u);
    EXPECT_EQ(optionsTestInt(p, KxWIREA_HideBoundingBox), 1);
    KxSetAttrs(p, KxPRIMA_HideBoundingBox, 0, KxTAG_END);
    KxGetAttrs(p, KxPRIMA_ExtraFlags, &word, KxTAG_END);
    EXPECT_EQ(uint32_t(word), 0x400000u | 0x10u);
    EXPECT_EQ(optionsTestInt(p, KxPRIMA_ExplodeAtImpact), 1);
}

TEST_F(SceneTest, OptionsAskForTheirWireUpdates) {
    using W = std::vector<std::pair<uint32_t, int64_t>>;
    const int64_t points = KxPRIMA_Points;
    struct Case {
        uint32_t tag;
        int32_t value;
        W expected;
    } cases[] = {
        {KxPRIMA_HideBoundingBox, 1, {}},
        {KxPRIMA_RenderCovers, 1, {{KxPRIMM_UPDATEWIRE, points}}},
        {KxPRIMA_ShowName, 1, {{KxPRIMM_UPDATEWIRE, points}}},
        {KxPRIMA_WireQuality, 3, {{KxPRIMM_UPDATEWIRERECURSIVE, points}, {KxPRIMM_UPDATEWIRE, points}}},
        {KxWIREA_WireQuality2, 2, {{KxPRIMM_UPDATEWIRERECURSIVE, points}, {KxPRIMM_UPDATEWIRE, points}}},
        {KxPRIMA_NoShading, 1, {{KxPRIMM_UPDATEWIRE, 0}}},
        {KxPRIMA_UseVertexColors, 1, {{KxPRIMM_UPDATEWIRE, 70056}}},
        {KxPRIMA_EvalMaterialWithNormal, 1, {{KxPRIMM_UPDATEWIRE, 70056}}},
        {KxWIREA_ShadedQuality, 4, {{KxPRIMM_UPDATEWIRERECURSIVE, KxPRIMA_ShadedQuality}}},
    };
    for (const Case& c : cases) {
        void* p = keep(probe());
        rec().wire.clear();
        KxSetAttrs(p, c.tag, c.value, KxTAG_END);
        EXPECT_EQ(rec().wire, c.expected) << c.tag;
    }
}

TEST_F(SceneTest, OptionsOneRequestForTheWholeListTheHighestLast) {
    void* p = keep(probe());
    rec().wire.clear();
    KxSetAttrs(p, KxPRIMA_WireQuality, 2, KxPRIMA_RenderCovers, 1, KxTAG_END);
    // The last request of the list wins: 1, one plain update.
    EXPECT_EQ(rec().wire, (std::vector<std::pair<uint32_t, int64_t>>{{KxPRIMM_UPDATEWIRE, KxPRIMA_Points}}));
}

TEST_F(SceneTest, OptionsWireShadedQualitySetsByteOne) {
    void* p = keep(probe());
    KxSetAttrs(p, KxWIREA_ShadedQuality, 5, KxTAG_END);
    int64_t word = 0;
    ASSERT_EQ(KxGetAttrs(p, KxPRIMA_DrawQualities, &word, KxTAG_END), 0);
    EXPECT_EQ(uint32_t(word), 5u << 8);
    EXPECT_EQ(optionsTestInt(p, KxWIREA_ShadedQuality), 5);
}

TEST_F(SceneTest, OptionsHiddenVisibilityUnderTheWireName) {
    void* p = keep(probe());
    double got = -1;
    EXPECT_NE(KxGetAttrs(p, KxWIREA_HiddenVisibility, &got, KxTAG_END), 0); // absent: unanswered
    EXPECT_EQ(KxGetAttrs(p, KxPRIMA_HiddenVisibility, &got, KxTAG_END), 0);
    EXPECT_DOUBLE_EQ(got, 0);
    double v = 0.5;
    KxSetAttrs(p, KxWIREA_HiddenVisibility, &v, KxTAG_END);
    got = -1;
    EXPECT_EQ(KxGetAttrs(p, KxWIREA_HiddenVisibility, &got, KxTAG_END), 0);
    EXPECT_DOUBLE_EQ(got, 0.5);
    got = -1;
    KxGetAttrs(p, KxPRIMA_HiddenVisibility, &got, KxTAG_END);
    EXPECT_DOUBLE_EQ(got, 0.5);
}

} // namespace
} // namespace scenetest
