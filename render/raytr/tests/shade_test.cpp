// Ray recursion and hit shading: fades, recursion limits, inside lists and reflected/refracted directions.
#include "kx/kxmath.h"
#include "kxrtshade.h"
#include "shadetest.h"

namespace {

// A material whose "Surface properties" writes an illumination and a fade.
std::function<int64_t(int32_t, void**)> shadeTstMaterial(double r, double g, double b, double fade) {
    int32_t surfacePhase = shtPhase(KxCLID_PHASESURFACE);
    return [=](int32_t phase, void** block) -> int64_t {
        if (phase != surfacePhase) return 0;
        shtSet3(block[0], KxCLID_ILMCHANNEL, r, g, b);
        *shtVal(block[0], KxCLID_FADECHANNEL) = fade;
        return 1;
    };
}

struct ShadeTstFadeCase {
    const char* name;
    double fade;
    bool second;
    double expected[3];
};

const ShadeTstFadeCase shadeTstFadeCases[] = {
    {"fully faded shows the second surface", 1.0, true, {0.2, 0.4, 0.6}},
    {"half faded mixes both",
     0.5,
     true,
     {0.5 * 0.8 + 0.5 * 0.2, 0.5 * 0.6 + 0.5 * 0.4, 0.5 * 0.4 + 0.5 * 0.6}},
    {"half faded before nothing", 0.5, false, {0.4, 0.3, 0.2}},
};

KxPictChannelPair* shadeTstPair(KxPictTracer* t) {
    auto* pair = static_cast<KxPictChannelPair*>(KxAllocMem(sizeof(KxPictChannelPair), KxMEMF_CLEAR));
    pair->rayName = KxStrDup("Reflected ray");
    pair->weightName = KxStrDup("Reflection");
    pair->rayPos = shtPos(KxCLID_REFLRAYCHANNEL);
    pair->weightPos = shtPos(KxCLID_REFLECTIONCHANNEL);
    KxAddTail(&t->channelPairs, &pair->node);
    return pair;
}

} // namespace

TEST_F(ShadeTest, SecondaryRayCarriesOnThroughFadedSurfaces) {
    for (const auto& c : shadeTstFadeCases) {
        SCOPED_TRACE(c.name);
        extras_.clear();
        void* first = object();
        of(first).eval = shadeTstMaterial(0.8, 0.6, 0.4, c.fade);
        void* second = object();
        of(second).eval = shadeTstMaterial(0.2, 0.4, 0.6, 0);
        if (c.second) addExtra(&t_->secondaryGroup, plane(3, second));
        addExtra(&t_->secondaryGroup, plane(1, first));
        void* p = ownSample();
        KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        *shtVec(p, KxCLID_RAYCHANNEL) = {0, 0, 1};
        const double one[3] = {1, 1, 1};
        EXPECT_EQ(KxPictTraceRay(t_, p, one, 100), 1);
        const double* ilm = shtVal(p, KxCLID_ILMCHANNEL);
        for (int32_t j = 0; j < 3; j++)
            EXPECT_NEAR(ilm[j], c.expected[j], 1e-12) << j;
        if (c.second) {
            EXPECT_NEAR(*shtVal(p, KxCLID_ZCHANNEL), 3.0, 1e-6); // counted from the first origin
        }
    }
}

TEST_F(ShadeTest, EyeRayCarriesOnThroughFadedSurfacesIntoTheDefaults) {
    for (const auto& c : shadeTstFadeCases) {
        SCOPED_TRACE(c.name);
        entries_.clear();
        t_->viewGroup.entries = nullptr;
        void* first = object();
        of(first).eval = shadeTstMaterial(0.8, 0.6, 0.4, c.fade);
        void* second = object();
        of(second).eval = shadeTstMaterial(0.2, 0.4, 0.6, 0);
        addEntry(plane(1, first));
        if (c.second) addEntry(plane(3, second));
        double defaults[3] = {0, 0, 0};
        KxPictOutputChannel channel{};
        channel.components = 3;
        channel.primary = reinterpret_cast<uint8_t*>(shtVal(t_->primarySample, KxCLID_ILMCHANNEL));
        channel.parameter = reinterpret_cast<uint8_t*>(defaults);
        uint8_t* accum[1] = {reinterpret_cast<uint8_t*>(shtVal(t_->accumSample, KxCLID_TEMPCHANNEL))};
        t_->image.channels = &channel;
        t_->image.channelCount = 1;
        t_->image.accumSource = accum;
        t_->eyeRay->origin = {0, 0, 0};
        const KxVECTOR v{0, 0, 2};
        EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 1);
        const double* ilm = shtVal(t_->primarySample, KxCLID_ILMCHANNEL);
        for (int32_t j = 0; j < 3; j++)
            EXPECT_NEAR(ilm[j], c.expected[j], 1e-12) << j;
        EXPECT_EQ(t_->eyeRay->minDistance, 0);
    }
}

TEST_F(ShadeTest, EyeRayFadeLeavesTheRestToTheChannelDefaults) {
    void* first = object();
    of(first).eval = shadeTstMaterial(0.8, 0.6, 0.4, 0.5);
    addEntry(plane(1, first));
    double defaults[3] = {1, 1, 1};
    KxPictOutputChannel channel{};
    channel.components = 3;
    channel.primary = reinterpret_cast<uint8_t*>(shtVal(t_->primarySample, KxCLID_ILMCHANNEL));
    channel.parameter = reinterpret_cast<uint8_t*>(defaults);
    uint8_t* accum[1] = {reinterpret_cast<uint8_t*>(shtVal(t_->accumSample, KxCLID_TEMPCHANNEL))};
    t_->image.channels = &channel;
    t_->image.channelCount = 1;
    t_->image.accumSource = accum;
    const KxVECTOR v{0, 0, 1};
    EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 1);
    const double* ilm = shtVal(t_->primarySample, KxCLID_ILMCHANNEL);
    EXPECT_NEAR(ilm[0], 0.9, 1e-12);
    EXPECT_NEAR(ilm[1], 0.8, 1e-12);
    EXPECT_NEAR(ilm[2], 0.7, 1e-12);
}

TEST_F(ShadeTest, EyeRayThatMeetsNothingOutsideMediaLeavesTheSampleAlone) {
    shtSet3(t_->primarySample, KxCLID_ILMCHANNEL, 7, 8, 9);
    const KxVECTOR v{0, 0, 1};
    EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 0);
    const double* ilm = shtVal(t_->primarySample, KxCLID_ILMCHANNEL);
    EXPECT_EQ(ilm[0], 7);
    EXPECT_EQ(ilm[2], 9);
}

TEST_F(ShadeTest, SecondaryRayIsTracedOnlyAboveTheMinimumContribution) {
    struct Case {
        double weight, threshold;
        bool traced;
    } cases[] = {{0.5, 0.5, false}, {0.5, 0.4999, true}, {-0.5, 0.4999, true}, {0.0, 0.0, false}};
    void* atom = object();
    of(atom).eval = shadeTstMaterial(1, 1, 1, 0);
    void* target = plane(2, atom);
    addExtra(&t_->secondaryGroup, target);
    shadeTstPair(t_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        SCOPED_TRACE(c.threshold);
        t_->recursionThreshold = c.threshold;
        of(target).rayHits = 0;
        void* p = ownSample();
        KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        shtSet3(p, KxCLID_REFLECTIONCHANNEL, c.weight, c.weight, c.weight);
        *shtVec(p, KxCLID_REFLRAYCHANNEL) = {0, 0, 1};
        *shtVal(p, KxCLID_TRACERANGECHANNEL) = 100;
        KxPictTraceSecondaryRays(t_, p, nullptr, nullptr, 0);
        EXPECT_EQ(of(target).rayHits > 0, c.traced);
        EXPECT_NEAR(shtVal(p, KxCLID_ILMCHANNEL)[0], c.traced ? c.weight : 0, 1e-12);
    }
}

TEST_F(ShadeTest, RecursionStopsAtTheMaximumDepth) {
    struct Case {
        int32_t depth;
        uint32_t flags;
        bool traced;
        int32_t terminations;
    } cases[] = {{4, 0x200, true, 0},
                 {5, 0x200, false, 0},
                 {5, 0x2000, false, 1},
                 {5, 0x2200, false, 1},
                 {4, 0x2000, false, 0}};
    int32_t surfacePhase = shtPhase(KxCLID_PHASESURFACE);
    int32_t terminationPhase = shtPhase(KxCLID_PHASETERMINATERAY);
    void* far = object();
    of(far).eval = shadeTstMaterial(1, 1, 1, 0);
    void* target = plane(5, far);
    addExtra(&t_->secondaryGroup, target);
    shadeTstPair(t_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        SCOPED_TRACE(c.flags);
        void* atom = object();
        of(atom).extFlags = c.flags;
        of(atom).eval = [=](int32_t phase, void** block) -> int64_t {
            if (phase != surfacePhase) return 0;
            shtSet3(block[0], KxCLID_REFLECTIONCHANNEL, 1, 1, 1);
            *shtVec(block[0], KxCLID_REFLRAYCHANNEL) = {0, 0, 1};
            return 1;
        };
        void* surface = plane(1, atom);
        of(target).rayHits = 0;
        void* p = ownSample();
        KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        *shtVec(p, KxCLID_RAYCHANNEL) = {0, 0, 1};
        KxRay* hit = t_->queryRay;
        hit->dir = {0, 0, 1};
        hit->best->dist = 1;
        hit->best->point = {0, 0, 1};
        hit->best->object = atom;
        const double one[3] = {1, 1, 1};
        KxPictShadeHit(t_, surface, p, &root_, c.depth, hit, one);
        EXPECT_EQ(of(target).rayHits > 0, c.traced);
        EXPECT_EQ(of(atom).phaseCalls[terminationPhase], c.terminations);
        EXPECT_EQ(*shtVal(p, KxCLID_RECDEPTHCHANNEL), c.depth);
        EXPECT_EQ(t_->shade.frame, &base_); // the frame is restored
    }
}

TEST_F(ShadeTest, HitIdentifierAddsTheElementIndexUnlessTheAtomNamesIt) {
    void* atom = object();
    of(atom).identifier = 7;
    void* surface = plane(1, atom);
    of(surface).identifier = 4;
    void* p = ownSample();
    KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    KxRay* hit = t_->queryRay;
    hit->dir = {0, 0, 1};
    hit->best->dist = 1;
    hit->best->object = atom;
    hit->best->element = 9;
    const double one[3] = {1, 1, 1};
    KxPictShadeHit(t_, surface, p, &root_, 1, hit, one);
    EXPECT_NEAR(*shtVal(p, KxCLID_IDCHANNEL), 4.99999, 1e-12);
    t_->shade.idFromAtom = 1;
    KxPictShadeHit(t_, surface, p, &root_, 1, hit, one);
    EXPECT_EQ(*shtVal(p, KxCLID_IDCHANNEL), 7);
}

TEST_F(ShadeTest, HitsEnterAndLeaveMediaInTheInsideList) {
    struct Case {
        const char* name;
        int32_t before; // 0: [root], 1: [A, root], 2: [B, A, root]
        uint32_t flags;
        int32_t depth;
        int64_t hollow;
        std::vector<int32_t> after; // 1 = A, 2 = B, 0 = no medium
        bool same;                  // the list is the one before
    } cases[] = {
        {"entering", 0, 0x2, 1, 0, {1, 0, 0}, false},
        {"leaving the innermost", 1, 0x2, 1, 0, {0, 0}, false},
        {"leaving from the middle", 2, 0x2, 1, 0, {2, 0, 0}, false},
        {"hollow surfaces bound no medium", 0, 0x2, 1, 1, {0, 0}, true},
        {"no toggle at the maximum depth", 0, 0x2, 5, 0, {0, 0}, true},
        {"always toggles", 0, 0x40, 5, 0, {1, 0, 0}, false},
        {"no flag", 0, 0, 1, 0, {0, 0}, true},
    };
    int32_t surfacePhase = shtPhase(KxCLID_PHASESURFACE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* a = object();
        void* b = object();
        KxPictStackNode nodeA{&root_, a, t_->mediumSample, 0, nullptr};
        KxPictStackNode nodeB{&nodeA, b, t_->mediumSample, 0, nullptr};
        KxPictStackNode* before = c.before == 0 ? &root_ : c.before == 1 ? &nodeA : &nodeB;
        of(a).extFlags = c.flags;
        std::vector<int32_t> seen;
        KxPictStackNode* seenList = nullptr;
        of(a).eval = [&, a, b](int32_t phase, void**) -> int64_t {
            if (phase != surfacePhase) return 0;
            seenList = t_->shade.frame->insideAfter;
            for (KxPictStackNode* n = seenList; n; n = n->next)
                seen.push_back(n->object == a ? 1 : n->object == b ? 2 : 0);
            return 1;
        };
        void* surface = plane(1, a);
        of(surface).hollowness = c.hollow;
        void* p = ownSample();
        KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        KxRay* hit = t_->queryRay;
        hit->best->dist = 1;
        hit->best->object = a;
        const double one[3] = {1, 1, 1};
        KxPictShadeHit(t_, surface, p, before, c.depth, hit, one);
        EXPECT_EQ(seen, c.after);
        EXPECT_EQ(seenList == before, c.same);
        EXPECT_EQ(nodeB.next, &nodeA); // the list before the hit is unchanged
        EXPECT_EQ(nodeA.next, &root_);
        EXPECT_EQ(root_.next, &sentinel_);
    }
}

TEST_F(ShadeTest, ReflectedAndRefractedDirections) {
    const double s = std::sqrt(0.5);
    KxVECTOR grazing{1, 0, -0.1};
    VNorm(&grazing);
    struct Case {
        const char* name;
        KxVECTOR dir;
        double before, beyond;
        KxVECTOR reflected, refracted;
    } cases[] = {
        {"alike media pass straight on", {s, 0, -s}, 0.3, 0.30005, {s, 0, s}, {s, 0, -s}},
        {"grazing exit from a denser medium reflects",
         grazing,
         0.5,
         0,
         {grazing.x, 0, -grazing.z},
         {grazing.x, 0, -grazing.z}},
        {"into a denser medium bends towards the normal",
         {s, 0, -s},
         0,
         0.5,
         {s, 0, s},
         {0.5, 0, -std::sqrt(0.75)}},
        {"straight in does not bend", {0, 0, -1}, 0, 0.5, {0, 0, 1}, {0, 0, -1}},
    };
    void* before = ownSample();
    void* beyond = ownSample();
    void* hit = ownSample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *shtVal(before, KxCLID_OPTHICKCHANNEL) = c.before;
        *shtVal(beyond, KxCLID_OPTHICKCHANNEL) = c.beyond;
        *shtVec(hit, KxCLID_RAYCHANNEL) = c.dir;
        *shtVec(hit, KxCLID_BUMPEDNORMALCHANNEL) = {0, 0, 1};
        KxPictReflectRefract(before, hit, beyond);
        const KxVECTOR* r = shtVec(hit, KxCLID_REFLRAYCHANNEL);
        const KxVECTOR* f = shtVec(hit, KxCLID_REFRRAYCHANNEL);
        EXPECT_NEAR(r->x, c.reflected.x, 1e-9);
        EXPECT_NEAR(r->z, c.reflected.z, 1e-9);
        EXPECT_NEAR(f->x, c.refracted.x, 1e-9);
        EXPECT_NEAR(f->y, c.refracted.y, 1e-9);
        EXPECT_NEAR(f->z, c.refracted.z, 1e-9);
    }
}

TEST_F(ShadeTest, EyeRayOutsideTheProjectionGridMeetsAnEmptyCell) {
    void* atom = object();
    of(atom).eval = shadeTstMaterial(1, 1, 1, 0);
    addEntry(plane(1, atom)); // reachable only without a projection grid
    KxPictCellEntry* heads[4] = {nullptr, nullptr, nullptr, nullptr};
    KxPictRayGroup* g = &t_->viewGroup;
    g->grid.heads = heads;
    g->grid.columns = g->grid.rows = 2;
    g->grid.lastColumn = g->grid.lastRow = 1;
    g->umin = g->vmin = 0;
    g->uScale = g->vScale = 1;
    t_->noProjectionGrid = 0;
    const double points[][2] = {{-3, 0.5},  {0.5, -7},   {5, 0.5},   {0.5, 2.5},
                                {1e300, 0}, {-1e300, 0}, {NAN, 0.5}, {0.5, 0.5}};
    for (const auto& pt : points) {
        SCOPED_TRACE(pt[0]);
        SCOPED_TRACE(pt[1]);
        t_->eyeRay->gridX = pt[0];
        t_->eyeRay->gridY = pt[1];
        const KxVECTOR v{0, 0, 1};
        EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 0);
    }
    g->grid.heads = nullptr;
    t_->noProjectionGrid = 1;
    const KxVECTOR v{0, 0, 1};
    EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 1);
}

TEST_F(ShadeTest, OutlineKeepsTheIdentifierOfTheFirstVisibleSurface) {
    struct Case {
        double fade;
        double expected;
    } cases[] = {{0.5, 4}, {1.0, 6}, {0.0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        entries_.clear();
        void* first = object();
        of(first).eval = shadeTstMaterial(0, 0, 0, c.fade);
        void* second = object();
        of(second).eval = shadeTstMaterial(0, 0, 0, 0);
        void* near = plane(1, first);
        of(near).identifier = 4;
        void* far = plane(3, second);
        of(far).identifier = 6;
        addEntry(near);
        addEntry(far);
        t_->image.channelCount = 0;
        t_->shade.outline = 1;
        const KxVECTOR v{0, 0, 1};
        EXPECT_EQ(KxPictTraceEyeRay(t_, &v), 1);
        EXPECT_EQ(*shtVal(t_->primarySample, KxCLID_IDCHANNEL), c.expected);
    }
}

TEST_F(ShadeTest, InitializeRayPhaseMayShortenTheRange) {
    struct Case {
        double range; // written by the material; 0 leaves it
        int32_t expected;
    } cases[] = {{0, 1}, {2, 0}, {3.5, 1}};
    int32_t initPhase = shtPhase(KxCLID_PHASEINITRAY);
    void* target = object();
    of(target).eval = shadeTstMaterial(1, 1, 1, 0);
    addExtra(&t_->secondaryGroup, plane(3, target));
    t_->shade.initRayPhase = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        int32_t depthSeen = 0;
        void* atom = object();
        of(atom).eval = [&, range = c.range](int32_t phase, void** block) -> int64_t {
            if (phase != initPhase) return 0;
            depthSeen = t_->shade.frame->depth;
            if (range != 0) *shtVal(block[0], KxCLID_TRACERANGECHANNEL) = range;
            return 1;
        };
        base_.atom = atom;
        base_.depth = 2;
        void* p = ownSample();
        *shtVec(p, KxCLID_RAYCHANNEL) = {0, 0, 1};
        const double one[3] = {1, 1, 1};
        EXPECT_EQ(KxPictTraceRay(t_, p, one, 100), c.expected);
        EXPECT_EQ(depthSeen, 3); // one deeper while the phase runs
        EXPECT_EQ(base_.depth, 2);
    }
}
