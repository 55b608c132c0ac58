// Trace services for shading nodes and the illumination of single hits.
#include "kxrtshade.h"
#include "shadetest.h"

TEST_F(ShadeTest, TraceCallbackGuards) {
    void* atom = object();
    void* target = object();
    int32_t surfacePhase = shtPhase(KxCLID_PHASESURFACE);
    of(target).eval = [=](int32_t phase, void** block) -> int64_t {
        if (phase == surfacePhase) shtSet3(block[0], KxCLID_ILMCHANNEL, 0.3, 0.3, 0.3);
        return 1;
    };
    addExtra(&t_->secondaryGroup, plane(4, target));
    const double point[3] = {0, 0, 0};
    const double dir[3] = {0, 0, 1};
    double out[3] = {9, 9, 9};
    // Nothing being shaded: 0, the colour untouched.
    EXPECT_EQ(KxPictTraceCallback(tracer_, out, point, dir, nullptr, 100), 0);
    EXPECT_EQ(out[0], 9);
    base_.atom = atom;
    base_.depth = 6; // above the maximum of 5
    EXPECT_EQ(KxPictTraceCallback(tracer_, out, point, dir, nullptr, 100), 0);
    EXPECT_EQ(out[0], 0);
    base_.depth = 2;
    EXPECT_EQ(KxPictTraceCallback(tracer_, out, point, dir, nullptr, 100), 1);
    EXPECT_NEAR(out[1], 0.3, 1e-12);
    // The path weight alone decides without a weight; a small weight stops the ray.
    t_->recursionThreshold = 0.5;
    base_.weight[0] = base_.weight[1] = base_.weight[2] = 0.5;
    out[0] = 9;
    EXPECT_EQ(KxPictTraceCallback(tracer_, out, point, dir, nullptr, 100),
              1); // equal to the minimum is traced
    const double small[3] = {0.9, 0.9, 0.9};
    EXPECT_EQ(KxPictTraceCallback(tracer_, out, point, dir, small, 100), 0);
    EXPECT_EQ(out[0], 0);
}

TEST_F(ShadeTest, DistanceCallbackMeasuresToTheNearestHit) {
    void* atom = object();
    base_.atom = atom;
    const double point[3] = {0, 0, 0};
    const double dir[3] = {0, 0, 1};
    double out[3] = {0, 0, 0};
    EXPECT_EQ(KxPictDistanceTraceCallback(tracer_, out, point, dir, nullptr, 50), 0);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[2], 50);
    addExtra(&t_->secondaryGroup, plane(4, object()));
    EXPECT_EQ(KxPictDistanceTraceCallback(tracer_, out, point, dir, nullptr, 50), 1);
    EXPECT_NEAR(out[1], 4, 1e-6);
}

TEST_F(ShadeTest, IndirectIlluminationAveragesOverTheGatheringRays) {
    struct Case {
        int32_t count;
        double expected;
    } cases[] = {{3, 0.2}, {1, 0.6}, {0, 0.6}, {-4, 0.6}};
    int32_t surfacePhase = shtPhase(KxCLID_PHASESURFACE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        void* atom = object();
        of(atom).eval = [=](int32_t phase, void** block) -> int64_t {
            if (phase == surfacePhase) shtSet3(block[0], KxCLID_ILMCHANNEL, 0.6, 0.6, 0.6);
            return 1;
        };
        void* surface = plane(1, atom);
        KxRay* hit = t_->queryRay;
        hit->dir = {0, 0, 1};
        hit->best->dist = 1;
        hit->best->point = {0, 0, 1};
        hit->best->object = atom;
        void* p = ownSample();
        KxPictHitIndirectIllumination(t_, surface, p, hit, 0, c.count);
        EXPECT_NEAR(shtVal(p, KxCLID_ILMCHANNEL)[0], c.expected, 1e-12);
        // b = 0 leaves the normal against the ray.
        EXPECT_LT(*shtVal(p, KxCLID_RNCHANNEL), 0);
        EXPECT_LT(shtVec(p, KxCLID_NORMALCHANNEL)->z, 0);
    }
}

TEST_F(ShadeTest, HitIlluminationLightsWithDirectLightOnly) {
    void* atom = object();
    void* surface = plane(0, atom);
    void* light = object();
    of(light).lightPos = {0, 0, -10};
    KxPictLightNode node{};
    node.light = light;
    t_->lightNodes = &node;
    KxRay* hit = t_->queryRay;
    hit->dir = {0, 0, 1};
    hit->best->dist = 5;
    hit->best->point = {0, 0, 0};
    hit->best->object = atom;
    void* p = ownSample();
    KxPictHitIllumination(t_, surface, p, hit, 0);
    EXPECT_EQ(of(light).casts, 1);
    EXPECT_NEAR(shtVal(p, KxCLID_ILMCHANNEL)[0], 1, 1e-12);
    EXPECT_NEAR(shtVal(p, KxCLID_SPOTSIZECHANNEL)[2], 5 * 0.01 / 1.0001, 1e-12);
    EXPECT_EQ(*shtVal(p, KxCLID_RECDEPTHCHANNEL), 1);
}
