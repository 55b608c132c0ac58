// Illumination and shadows: accumulation rules, transparent shadow hits and light attenuation.
#include <cmath>

#include "kxrtshade.h"
#include "shadetest.h"

namespace {

// A transparent surface material: "Surface properties" writes its transparency and fade.
std::function<int64_t(int32_t, void**)> illumTstFilter(double r, double g, double b, double fade) {
    int32_t surfacePhase = shtPhase(KxCLID_PHASESURFACE);
    return [=](int32_t phase, void** block) -> int64_t {
        if (phase != surfacePhase) return 0;
        shtSet3(block[0], KxCLID_TRANSPARENCYCHANNEL, r, g, b);
        *shtVal(block[0], KxCLID_FADECHANNEL) = fade;
        return 1;
    };
}

} // namespace

TEST_F(ShadeTest, FilterLightThroughATransparentHit) {
    struct Case {
        const char* name;
        double transparency[3];
        double fade;
        double expected[3];
        int32_t blocked;
    } cases[] = {
        {"grey filter", {0.5, 0.5, 0.5}, 0, {0.5, 0.5, 0.5}, 0},
        {"coloured filter", {0.5, 1, 1}, 0, {0.5, 1, 1}, 0},
        {"fully faded passes everything", {0, 0, 0}, 1, {1, 1, 1}, 0},
        {"half faded black", {0, 0, 0}, 0.5, {0.5, 0.5, 0.5}, 0},
        {"black blocks", {0, 0, 0}, 0, {0, 0, 0}, 1},
    };
    void* h = ownSample();
    void* l = ownSample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shtSet3(h, KxCLID_TRANSPARENCYCHANNEL, c.transparency[0], c.transparency[1], c.transparency[2]);
        *shtVal(h, KxCLID_FADECHANNEL) = c.fade;
        shtSet3(l, KxCLID_ILMCHANNEL, 1, 1, 1);
        EXPECT_EQ(KxPictFilterLight(h, l), c.blocked);
        for (int32_t j = 0; j < 3; j++)
            EXPECT_NEAR(shtVal(l, KxCLID_ILMCHANNEL)[j], c.expected[j], 1e-12);
    }
}

TEST_F(ShadeTest, DiffuseLightAtSixtyDegrees) {
    void* l = ownSample();
    void* q = ownSample();
    shtSet3(q, KxCLID_COLORCHANNEL, 0.5, 0.5, 0.5);
    *shtVec(q, KxCLID_BUMPEDNORMALCHANNEL) = {0, 0, 1};
    *shtVal(q, KxCLID_RNCHANNEL) = -1;
    shtSet3(l, KxCLID_ILMCHANNEL, 1, 1, 1);
    *shtVec(l, KxCLID_RAYCHANNEL) = {std::sqrt(0.75), 0, -0.5}; // 60 degrees from the bump normal
    *shtVal(l, KxCLID_RNCHANNEL) = -0.5;
    KxPictAddDiffuseLight(l, q);
    for (int32_t j = 0; j < 3; j++)
        EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[j], 0.25, 1e-12);
    *shtVal(l, KxCLID_RNCHANNEL) = 0.5; // the light on the other side adds nothing
    KxPictAddDiffuseLight(l, q);
    EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[0], 0.25, 1e-12);
    shtSet3(q, KxCLID_COLORCHANNEL, 0, 0, 0);
    KxPictAddVolumeLight(l, q);
    EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[0], 0.25, 1e-12);
    shtSet3(q, KxCLID_COLORCHANNEL, 0.5, 0.25, 0);
    KxPictAddVolumeLight(l, q);
    EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[0], 0.75, 1e-12);
    EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[1], 0.5, 1e-12);
}

TEST_F(ShadeTest, LightBehindTheSurfaceAddsNoDiffuseLight) {
    struct Case {
        uint32_t flags;
        int32_t answer;
        int32_t illuminationPhases;
    } cases[] = {{0x0, 0, 0}, {0x4000, 0, 0}, {0x8 | 0x4000, 1, 1}, {0x8, 1, 0}};
    int32_t illuminationPhase = shtPhase(KxCLID_PHASEILLUMINATE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        void* atom = object();
        of(atom).extFlags = c.flags;
        of(atom).eval = [](int32_t, void**) -> int64_t { return 1; };
        base_.atom = atom;
        void* l = ownSample();
        void* q = ownSample();
        shtSet3(q, KxCLID_COLORCHANNEL, 1, 1, 1);
        *shtVec(q, KxCLID_NORMALCHANNEL) = {0, 0, 1};
        *shtVec(q, KxCLID_BUMPEDNORMALCHANNEL) = {0, 0, 1};
        *shtVal(q, KxCLID_RNCHANNEL) = -1;         // the viewer above
        *shtVec(l, KxCLID_RAYCHANNEL) = {0, 0, 1}; // the light below
        shtSet3(l, KxCLID_ILMCHANNEL, 1, 1, 1);
        EXPECT_EQ(KxPictIlluminateNoShadow(t_, l, q, KxPictKIND_SURFACE), c.answer);
        EXPECT_EQ(of(atom).phaseCalls[illuminationPhase], c.illuminationPhases);
        EXPECT_EQ(shtVal(q, KxCLID_ILMCHANNEL)[0], 0);
    }
}

TEST_F(ShadeTest, ShadowRayThroughTwoTransparentSurfaces) {
    struct Case {
        const char* name;
        uint8_t volumeShadows;
        double second[3];
        double expected[3];
    } cases[] = {
        {"filtered at each hit", 0, {0.5, 1, 1}, {0.25, 0.5, 0.5}},
        {"filtered in distance order", 1, {0.5, 1, 1}, {0.25, 0.5, 0.5}},
        {"a black surface blocks", 0, {0, 0, 0}, {0, 0, 0}},
        {"a black surface blocks at once", 1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        extras_.clear();
        t_->shade.volumeShadows = c.volumeShadows;
        void* near = object();
        of(near).extFlags = 0x1;
        of(near).eval = illumTstFilter(0.5, 0.5, 0.5, 0);
        void* far = object();
        of(far).extFlags = 0x1;
        of(far).eval = illumTstFilter(c.second[0], c.second[1], c.second[2], 0);
        void* nearPlane = plane(3, near, 0x1);
        void* farPlane = plane(6, far, 0x1);
        addExtra(&t_->shadowGroup, farPlane);
        addExtra(&t_->shadowGroup, nearPlane);
        void* receiver = object();
        void* light = object();
        of(light).lightPos = {0, 0, 10};
        KxPictLightNode node{};
        node.light = light;
        void* q = ownSample();
        shtSet3(q, KxCLID_COLORCHANNEL, 1, 1, 1);
        *shtVec(q, KxCLID_NORMALCHANNEL) = {0, 0, 1};
        *shtVec(q, KxCLID_BUMPEDNORMALCHANNEL) = {0, 0, 1};
        *shtVal(q, KxCLID_RNCHANNEL) = -1;
        void* l = ownSample();
        base_.atom = receiver;
        base_.sample = q;
        base_.light = &node;
        base_.lightSample = l;
        base_.shadowRecord = KxPictAllocShadowRecord(t_);
        ASSERT_NE(base_.shadowRecord, nullptr);
        base_.shadowRecord->fromSurface = nullptr;
        KxPictShadeNode* shade = KxPictAllocShadeNode(t_);
        ASSERT_NE(shade, nullptr);
        shade->illuminate = KxPictIlluminate;
        shade->kind = KxPictKIND_SURFACE;
        KxSendMsgA3(light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(l), reinterpret_cast<intptr_t>(q),
                    shade);
        for (int32_t j = 0; j < 3; j++)
            EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[j], c.expected[j], 1e-12) << j;
        EXPECT_EQ(base_.shadowHits, nullptr); // every kept hit went back
        EXPECT_EQ(t_->shade.frame, &base_);
        KxPictFreeShadeNode(t_, shade);
        KxPictFreeShadowRecord(t_, base_.shadowRecord);
        base_.shadowRecord = nullptr;
    }
}

TEST_F(ShadeTest, OpaqueSurfaceOnTheShadowRayCastsShadow) {
    void* blocker = object();
    addExtra(&t_->shadowGroup, plane(5, blocker, 0));
    void* light = object();
    of(light).lightPos = {0, 0, 10};
    KxPictLightNode node{};
    node.light = light;
    void* q = ownSample();
    shtSet3(q, KxCLID_COLORCHANNEL, 1, 1, 1);
    *shtVec(q, KxCLID_BUMPEDNORMALCHANNEL) = {0, 0, 1};
    *shtVal(q, KxCLID_RNCHANNEL) = -1;
    void* l = ownSample();
    base_.atom = object();
    base_.light = &node;
    base_.lightSample = l;
    base_.shadowRecord = KxPictAllocShadowRecord(t_);
    KxPictShadeNode* shade = KxPictAllocShadeNode(t_);
    shade->illuminate = KxPictIlluminate;
    EXPECT_EQ(KxSendMsgA3(light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(l),
                          reinterpret_cast<intptr_t>(q), shade),
              0);
    EXPECT_EQ(shtVal(q, KxCLID_ILMCHANNEL)[0], 0);
    EXPECT_EQ(shtVal(l, KxCLID_ILMCHANNEL)[0], 0);
    EXPECT_EQ(shtVal(l, KxCLID_COLORCHANNEL)[0], 1); // the unshadowed light is kept in "Color"
    KxPictFreeShadeNode(t_, shade);
    KxPictFreeShadowRecord(t_, base_.shadowRecord);
    base_.shadowRecord = nullptr;
}

TEST_F(ShadeTest, MediumStepFiltersTheLight) {
    struct Case {
        const char* name;
        double transparency;
        double limit;
        int32_t steps;
        double expected;
        int32_t blocked;
    } cases[] = {
        {"one step of 0.1", 0.5, 0.1, 1, 0.375, 0},
        {"two steps of 0.1", 0.5, 0.2, 2, 0.375 * 0.375, 0},
        {"no sampling leaves the light", 0.5, 0.1, 0, 1, 0},
        {"black medium blocks", 0, 0.1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* volume = object();
        void* medium = ownSample();
        KxSendMsgA3(medium, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        shtSet3(medium, KxCLID_TRANSPARENCYCHANNEL, c.transparency, c.transparency, c.transparency);
        *shtVal(medium, KxCLID_VOLUMESAMPLINGCHANNEL) = c.steps;
        KxPictLightNode node{};
        node.volume = volume;
        node.sample = medium;
        void* l = ownSample();
        shtSet3(l, KxCLID_ILMCHANNEL, 1, 1, 1);
        base_.light = &node;
        base_.lightSample = l;
        base_.shadowRecord = KxPictAllocShadowRecord(t_);
        base_.shadowRecord->origin = {0, 0, 0};
        base_.shadowRecord->dir = {0, 0, 1};
        base_.shadowRecord->best->dist = c.limit;
        EXPECT_EQ(KxPictAttenuateLight(t_), c.blocked);
        for (int32_t j = 0; j < 3; j++)
            EXPECT_NEAR(shtVal(l, KxCLID_ILMCHANNEL)[j], c.expected, 1e-12);
        EXPECT_EQ(t_->shade.frame, &base_);
        KxPictFreeShadowRecord(t_, base_.shadowRecord);
        base_.shadowRecord = nullptr;
    }
}

TEST_F(ShadeTest, ShadeNodesAndShadowRecordsAreReused) {
    KxPictShadeNode* a = KxPictAllocShadeNode(t_);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tracer, t_);
    EXPECT_EQ(a->context, tracer_);
    EXPECT_EQ(a->illuminateNoShadow, KxPictIlluminateNoShadow);
    KxPictFreeShadeNode(t_, a);
    EXPECT_EQ(KxPictAllocShadeNode(t_), a);
    KxRay* r = KxPictAllocShadowRecord(t_);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->best, t_->lightRay->best); // own hit buffers
    EXPECT_NE(r->best, r->scratch);
    EXPECT_EQ(r->tracerObject, tracer_);
    KxPictFreeShadowRecord(t_, r);
    EXPECT_EQ(KxPictAllocShadowRecord(t_), r);
    KxPictFreeShadowRecord(t_, r);
}

TEST_F(ShadeTest, HitShadingCastsEveryLightBetweenBeginAndEndIllumination) {
    int32_t surfacePhase = shtPhase(KxCLID_PHASESURFACE);
    int32_t beginPhase = shtPhase(KxCLID_PHASEBEGINILLUMINATION);
    int32_t endPhase = shtPhase(KxCLID_PHASEENDILLUMINATION);
    void* atom = object();
    of(atom).eval = [=](int32_t phase, void** block) -> int64_t {
        if (phase == surfacePhase) shtSet3(block[0], KxCLID_COLORCHANNEL, 0.5, 0.5, 0.5);
        return 1;
    };
    void* surface = plane(1, atom);
    of(surface).normal = {0, 0, -1};
    void* light = object();
    of(light).lightPos = {std::sqrt(3.0), 0, 0}; // 60 degrees from the normal at the hit (0, 0, 1)
    void* dark = object();
    of(dark).lightColor[0] = of(dark).lightColor[1] = of(dark).lightColor[2] = 0;
    KxPictLightNode second{nullptr, nullptr, nullptr, dark, 0, 0, nullptr};
    KxPictLightNode first{&second, nullptr, nullptr, light, 0, 1, nullptr};
    t_->lightNodes = &first;
    t_->shade.lights = 1;
    void* p = ownSample();
    *shtVec(p, KxCLID_RAYCHANNEL) = {0, 0, 1};
    KxRay* hit = t_->queryRay;
    hit->dir = {0, 0, 1};
    hit->best->dist = 1;
    hit->best->point = {0, 0, 1};
    hit->best->object = atom;
    const double one[3] = {1, 1, 1};
    KxPictShadeHit(t_, surface, p, &root_, 1, hit, one);
    for (int32_t j = 0; j < 3; j++)
        EXPECT_NEAR(shtVal(p, KxCLID_ILMCHANNEL)[j], 0.25, 1e-12);
    EXPECT_EQ(of(light).casts, 1);
    EXPECT_EQ(of(dark).casts, 1);
    EXPECT_EQ(of(atom).phaseCalls[beginPhase], 1);
    EXPECT_EQ(of(atom).phaseCalls[endPhase], 1);
    EXPECT_EQ(t_->shade.frame, &base_);
}

TEST_F(ShadeTest, SetupFollowsTheOptionBits) {
    KxPictLightNode node{};
    struct Case {
        uint32_t options;
        bool withLights;
        uint8_t lights, shadows, volumes, volumeShadows;
        bool withShadowTest;
    } cases[] = {
        {0, true, 0, 0, 0, 0, false},
        {KxPictOPT_LIGHTSOURCES | KxPictOPT_SHADOWS, true, 1, 1, 0, 0, true},
        {KxPictOPT_LIGHTSOURCES, true, 1, 0, 0, 0, false},
        {KxPictOPT_LIGHTSOURCES | KxPictOPT_SHADOWS, false, 0, 1, 0, 0, true},
        {KxPictOPT_VOLUMESAMPLING | KxPictOPT_VOLUMESHADOWS, true, 0, 0, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        t_->options = c.options;
        t_->lightNodes = c.withLights ? &node : nullptr;
        KxPictShadeSetup(t_);
        EXPECT_EQ(t_->shade.lights, c.lights);
        EXPECT_EQ(t_->shade.shadows, c.shadows);
        EXPECT_EQ(t_->shade.volumes, c.volumes);
        EXPECT_EQ(t_->shade.volumeShadows, c.volumeShadows);
        EXPECT_EQ(t_->shade.illuminate, c.withShadowTest ? &KxPictIlluminate : &KxPictIlluminateNoShadow);
        EXPECT_EQ(t_->shade.illuminateNoShadow, &KxPictIlluminateNoShadow);
    }
    for (uint8_t pass : {uint8_t(0), uint8_t(1)}) {
        t_->normalPass = pass;
        KxPictShadeSetup(t_);
        EXPECT_EQ(t_->shade.finishing, pass);
    }
}

TEST_F(ShadeTest, TerminatorBlendsTheBumpNormalTowardsTheNormal) {
    const double lx = std::sqrt(1 - 0.04);
    const double blended = std::fabs((0.3 * lx - 0.9 * 0.2) / std::sqrt(0.9));
    struct Case {
        const char* name;
        KxVECTOR bump;
        double lightZ; // z of the unit light direction; "Ray*Normal" of the light
        double expected;
    } cases[] = {
        {"grazing light blends", {0.6, 0, 0.8}, -0.2, blended},
        {"steep light keeps the bump normal",
         {0.6, 0, 0.8},
         -0.5,
         std::fabs(0.6 * std::sqrt(0.75) - 0.8 * 0.5)},
        {"bump normal equal to the normal", {0, 0, 1}, -0.2, 0.2},
    };
    base_.atom = object();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* l = ownSample();
        void* q = ownSample();
        shtSet3(q, KxCLID_COLORCHANNEL, 1, 1, 1);
        *shtVec(q, KxCLID_NORMALCHANNEL) = {0, 0, 1};
        *shtVec(q, KxCLID_BUMPEDNORMALCHANNEL) = c.bump;
        *shtVal(q, KxCLID_RNCHANNEL) = -1;
        *shtVec(l, KxCLID_RAYCHANNEL) = {std::sqrt(1 - c.lightZ * c.lightZ), 0, c.lightZ};
        shtSet3(l, KxCLID_ILMCHANNEL, 1, 1, 1);
        EXPECT_EQ(KxPictIlluminateNoShadow(t_, l, q, KxPictKIND_SURFACE), 1);
        EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[0], c.expected, 1e-12);
        const KxVECTOR* after = shtVec(q, KxCLID_BUMPEDNORMALCHANNEL);
        EXPECT_EQ(after->x, c.bump.x); // restored after the light
        EXPECT_EQ(after->z, c.bump.z);
    }
}
