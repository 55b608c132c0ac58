// Volume marching: step points, turbidity blending, volume lights and eye rays inside a medium.
#include "kxrtshade.h"
#include "shadetest.h"

namespace {

// A medium whose "Volume properties" gives every step one colour and turbidity; step points are kept.
std::function<int64_t(int32_t, void**)>
volumeTstMedium(double color, double turbidity, std::vector<KxVECTOR>* points, std::vector<double>* lengths) {
    int32_t volumePhase = shtPhase(KxCLID_PHASEVOLUME);
    return [=](int32_t phase, void** block) -> int64_t {
        if (phase != volumePhase) return 0;
        shtSet3(block[0], KxCLID_ILMCHANNEL, color, color, color);
        *shtVal(block[0], KxCLID_TURBIDITYCHANNEL) = turbidity;
        if (points) points->push_back(*shtVec(block[0], KxCLID_ASCCHANNEL));
        if (lengths) lengths->push_back(*shtVal(block[0], KxCLID_ZCHANNEL));
        return 1;
    };
}

} // namespace

TEST_F(ShadeTest, MarchingBlendsTheMediumByTurbidity) {
    struct Case {
        const char* name;
        double turbidity;
        double length;
        int32_t steps;
        double expected;
    } cases[] = {
        {"turbidity 1 over length 1 mixes half and half", 1, 1, 1, 0.5 * 0.2 + 0.5 * 1.0},
        {"turbidity 9 over length 1", 9, 1, 1, 0.1 * 0.2 + 0.9 * 1.0},
        {"turbidity 0 leaves the light", 0, 1, 1, 0.2},
        {"negative turbidity leaves the light", -3, 1, 4, 0.2},
        {"two steps of length 1", 1, 2, 2, 0.25 * 0.2 + 0.75 * 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* volume = object();
        of(volume).eval = volumeTstMedium(1.0, c.turbidity, nullptr, nullptr);
        KxPictStackNode medium{nullptr, volume, t_->mediumSample, 0, nullptr};
        void* p = ownSample();
        *shtVal(p, KxCLID_ZCHANNEL) = c.length;
        *shtVec(p, KxCLID_RAYCHANNEL) = {0, 0, 1};
        *shtVec(p, KxCLID_ASCCHANNEL) = {0, 0, c.length};
        shtSet3(p, KxCLID_ILMCHANNEL, 0.2, 0.2, 0.2);
        KxPictMarchVolume(t_, p, &medium, c.steps);
        EXPECT_NEAR(shtVal(p, KxCLID_ILMCHANNEL)[1], c.expected, 1e-12);
        EXPECT_EQ(t_->shade.frame, &base_);
    }
}

TEST_F(ShadeTest, MarchingStepsDivideTheSegmentFromTheFarEnd) {
    struct Case {
        int32_t steps;
        std::vector<double> z;
    } cases[] = {{1, {3.0}}, {3, {4.5, 3.0, 1.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        std::vector<KxVECTOR> points;
        std::vector<double> lengths;
        void* volume = object();
        of(volume).eval = volumeTstMedium(1.0, 0, &points, &lengths);
        KxPictStackNode medium{nullptr, volume, t_->mediumSample, 0, nullptr};
        void* p = ownSample();
        *shtVal(p, KxCLID_ZCHANNEL) = 6;
        *shtVec(p, KxCLID_RAYCHANNEL) = {0, 0, 1};
        *shtVec(p, KxCLID_ASCCHANNEL) = {0, 0, 6};
        KxPictMarchVolume(t_, p, &medium, c.steps);
        ASSERT_EQ(points.size(), c.z.size());
        for (size_t i = 0; i < c.z.size(); i++) {
            EXPECT_NEAR(points[i].z, c.z[i], 1e-12);
            EXPECT_NEAR(lengths[i], 6.0 / c.steps, 1e-12);
        }
    }
}

TEST_F(ShadeTest, OnlyVolumeLightingLightsAreCastAtStepPoints) {
    void* volume = object();
    of(volume).eval = volumeTstMedium(0, 0, nullptr, nullptr);
    void* lit = object();
    void* unlit = object();
    KxPictLightNode second{nullptr, nullptr, nullptr, unlit, 0, 0, nullptr};
    KxPictLightNode first{&second, nullptr, nullptr, lit, 1, 0, nullptr};
    t_->lightNodes = &first;
    KxPictStackNode medium{nullptr, volume, t_->mediumSample, 0, nullptr};
    void* p = ownSample();
    *shtVal(p, KxCLID_ZCHANNEL) = 2;
    *shtVec(p, KxCLID_RAYCHANNEL) = {0, 0, 1};
    for (uint8_t on : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(on));
        of(lit).casts = of(unlit).casts = 0;
        t_->shade.volumeIllumination = on;
        KxPictMarchVolume(t_, p, &medium, 2);
        EXPECT_EQ(of(lit).casts, on ? 2 : 0);
        EXPECT_EQ(of(unlit).casts, 0);
    }
}

TEST_F(ShadeTest, EyeRayInsideAMediumIsMarchedOverTheInfinityDistance) {
    std::vector<KxVECTOR> points;
    std::vector<double> lengths;
    void* volume = object();
    of(volume).eval = volumeTstMedium(1.0, 0, &points, &lengths);
    void* medium = ownSample();
    *shtVal(medium, KxCLID_VOLUMESAMPLINGCHANNEL) = 3.7; // truncated to 3
    root_.object = volume;
    root_.sample = medium;
    t_->shade.volumes = 1;
    const KxVECTOR v{0, 0, 2};
    EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 1);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(lengths[0], 1e9 / 3, 1e-3);
    EXPECT_NEAR(points[0].z, 1e9 - 1e9 / 4, 1e-3);
    EXPECT_EQ(*shtVal(t_->primarySample, KxCLID_ZCHANNEL), 1e9);
    t_->shade.volumes = 0;
    EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 0);
}
