// Hit queries, group queries, light tracing, quick evaluation and the material-analysis callbacks.
#include <algorithm>
#include <array>
#include <deque>

#include "gridtest.h"
#include "kx/kxfrio.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kxrtquery.h"

namespace {

inline constexpr uint32_t queryBallClass = 900630; // a grid ball that counts crossings and answers its uv

int64_t queryBallDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxSURFM_LIGHTHIT: {
        // Every crossing goes to the ray's hit function, as surfaces do for the inside test.
        const GridBall* b = gridBallOf(KxClassFind(gridBallClass), obj);
        auto* ray = static_cast<KxRay*>(args);
        double ox = ray->origin.x - b->c[0], oy = ray->origin.y - b->c[1], oz = ray->origin.z - b->c[2];
        double bb = ox * ray->dir.x + oy * ray->dir.y + oz * ray->dir.z;
        double d = bb * bb - (ox * ox + oy * oy + oz * oz - b->r * b->r);
        if (d < 0) return 0;
        for (double root : {-bb - std::sqrt(d), -bb + std::sqrt(d)}) {
            if (!(root > 1e-9 && root < ray->best->dist)) continue;
            ray->scratch->dist = root;
            if (ray->accept && ray->accept(obj, nullptr, ray)) return 1;
            if (!ray->accept) return 1;
        }
        return 0;
    }
    case KxSURFM_EVALUATEUV: {
        auto* ray = reinterpret_cast<KxRay*>(p1);
        *static_cast<KxVECTOR*>(args) = {ray->best->point.x, ray->best->point.y, 7};
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// An evaluation object that records the phases it is asked for and answers one of them.
inline constexpr uint32_t queryEvalClass = 900631;
std::vector<int64_t> queryPhases;
int64_t queryAnswerPhase = -1;

int64_t queryEvalDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxFROM_EVALUATE) {
        queryPhases.push_back(p1);
        return p1 == queryAnswerPhase ? 1 : 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class RtQueryTest : public GridTest {
  public:
    void SetUp() override {
        GridTest::SetUp();
        ASSERT_NE(KxClassCreate(int32_t(gridBallClass), queryBallClass, queryBallDispatcher, 0, KxRCA_Name,
                                "queryball", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, queryEvalClass, queryEvalDispatcher, 0, KxRCA_Name, "queryeval",
                                KxTAG_END),
                  nullptr);
        queryPhases.clear();
        queryAnswerPhase = -1;
        ASSERT_EQ(KxRegisterRayTracerClass(app_), 1);
        ASSERT_EQ(KxRegisterFrAtomClass(app_), 1);
        obj_ = KxObjectCreate(gridBallClass, KxTAG_END); // stands for the tracer object
        ASSERT_NE(obj_, nullptr);
        t_->insideRay->accept = KxPictHitCrossing;
        savedTolerance_ = kxPictClass.shadowTolerance;
        if (!(kxPictClass.shadowTolerance > 0)) kxPictClass.shadowTolerance = 0.999999;
    }
    void TearDown() override {
        kxPictClass.shadowTolerance = savedTolerance_;
        if (sample_) KxObjectDelete(sample_);
        for (void* o : others_)
            KxObjectDelete(o);
        KxObjectDelete(obj_);
        GridTest::TearDown();
    }
    int64_t send(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
        return KxPictQueryMsg(KxClassFind(gridBallClass), obj_, t_, method, p1, p2, args);
    }
    void* queryBall(double x, double y, double z, double r) {
        void* o = KxObjectCreate(queryBallClass, KxTAG_END);
        GridBall* b = gridBallOf(KxClassFind(gridBallClass), o);
        b->c[0] = x;
        b->c[1] = y;
        b->c[2] = z;
        b->r = r;
        others_.push_back(o);
        return o;
    }
    // A loose group of surfaces.
    KxPictRayGroup* group(std::initializer_list<void*> surfaces) {
        groups_.emplace_back();
        KxPictRayGroup* g = &groups_.back();
        std::vector<void*> list(surfaces);
        std::reverse(list.begin(), list.end());
        for (void* s : list) {
            auto* e = static_cast<KxBoBaEntry*>(KxAllocMem(sizeof(KxBoBaEntry), KxMEMF_CLEAR));
            e->child = s;
            e->next = reinterpret_cast<KxBoBaNode*>(g->entries);
            g->entries = e;
            entries_.push_back(e);
        }
        return g;
    }
    // A begun primary sample with the tracer's channels.
    void primary() {
        sample_ = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        ASSERT_NE(sample_, nullptr);
        ASSERT_EQ(KxSendMsgA3(sample_, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        t_->primarySample = sample_;
    }
    ~RtQueryTest() override {
        for (void* e : entries_)
            KxFreeMem(e);
    }

    void* obj_ = nullptr;
    void* sample_ = nullptr;
    double savedTolerance_ = 0;
    std::vector<void*> others_;
    std::vector<void*> entries_;
    std::deque<KxPictRayGroup> groups_;
};

TEST_F(RtQueryTest, InsideTestCountsCrossingsAlongZ) {
    KxPictRayGroup* g = group({queryBall(0, 0, 0, 1)});
    struct Case {
        KxVECTOR p;
        int64_t expect;
    } cases[] = {{{0, 0, 0}, 1}, {{0.5, 0, 0.2}, 1}, {{0, 0, -5}, 0}, {{3, 0, 0}, 0}, {{0, 0, 5}, 0}};
    for (const Case& c : cases) {
        KxVECTOR p = c.p;
        EXPECT_EQ(send(KxRTM_ISINSIDE, reinterpret_cast<intptr_t>(g), 0, &p), c.expect) << p.x << " " << p.z;
    }
    KxPictRayGroup* two = group({queryBall(0, 0, 0, 1), queryBall(0, 0, 0.5, 1)});
    KxVECTOR p{0, 0, 0.2};
    EXPECT_EQ(send(KxRTM_ISINSIDE, reinterpret_cast<intptr_t>(two), 0, &p), 0) << "inside both: even count";
}

TEST_F(RtQueryTest, ProjectUVAnswersTheNearestSurfaceAboveThePoint) {
    void* low = queryBall(0, 0, 2, 1);
    void* high = queryBall(0, 0, 6, 1);
    KxPictRayGroup* g = group({high, low});
    KxVECTOR p{0.25, 0.5, -1};
    KxVECTOR uv{};
    EXPECT_EQ(send(KxRTM_PROJECTUV, reinterpret_cast<intptr_t>(g), reinterpret_cast<intptr_t>(&p), &uv),
              reinterpret_cast<intptr_t>(low));
    EXPECT_DOUBLE_EQ(uv.x, 0.25);
    EXPECT_DOUBLE_EQ(uv.y, 0.5);
    EXPECT_EQ(uv.z, 7);
    KxVECTOR away{5, 5, -1};
    EXPECT_EQ(send(KxRTM_PROJECTUV, reinterpret_cast<intptr_t>(g), reinterpret_cast<intptr_t>(&away), &uv),
              0);
    EXPECT_EQ(uv.x, -1);
    EXPECT_EQ(uv.y, -1);
    EXPECT_EQ(uv.z, -1);
}

TEST_F(RtQueryTest, GroupRayHitLeavesTheNearestHitInTheSpareRecord) {
    void* far = queryBall(0, 0, 10, 1);
    void* near = queryBall(0, 0, 4, 1);
    KxPictRayGroup* g = group({far, near});
    KxRay* ray = t_->queryRay;
    aim(ray, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(send(KxRTM_GROUPRAYHIT, reinterpret_cast<intptr_t>(g), 0, ray),
              reinterpret_cast<intptr_t>(near));
    EXPECT_NEAR(ray->scratch->dist, 3, 1e-9);
    aim(ray, {0, 0, 0}, {0, 0, 1});
    ray->minDist = 5; // hits before 5 do not count
    EXPECT_EQ(send(KxRTM_GROUPRAYHIT, reinterpret_cast<intptr_t>(g), 0, ray), reinterpret_cast<intptr_t>(far))
        << "both sides of the near ball lie at or before 5";
    aim(ray, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(send(KxRTM_GROUPRAYHIT, reinterpret_cast<intptr_t>(g), 0, ray), 0);
    aim(ray, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(send(KxRTM_GROUPLIGHTHIT, reinterpret_cast<intptr_t>(g), 0, ray), 1);
    aim(ray, {0, 0, 0}, {0, 0, -1});
    EXPECT_EQ(send(KxRTM_GROUPLIGHTHIT, reinterpret_cast<intptr_t>(g), 0, ray), 0);
}

TEST_F(RtQueryTest, GroupSphereMergesLooseSurfacesAndUnboundedMakesZero) {
    struct Case {
        std::vector<std::array<double, 4>> balls;
        double radius;
        KxVECTOR centre;
    } cases[] = {
        {{{0, 0, 0, 1}, {4, 0, 0, 1}}, 3, {2, 0, 0}},
        {{{1, 2, 3, 2}}, 2, {1, 2, 3}},
        {{{0, 0, 0, 1}, {0, 0, 0, 1e9}, {9, 0, 0, 1}}, 0, {0, 0, 0}},
        {{{0, 0, 0, 1}, {50, 0, 0, 1e-13}}, 1, {0, 0, 0}}, // a point-sized surface is dropped
    };
    for (const Case& c : cases) {
        KxPictRayGroup* g = group({});
        std::vector<void*> made;
        for (auto& b : c.balls)
            made.push_back(queryBall(b[0], b[1], b[2], b[3]));
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            auto* e = static_cast<KxBoBaEntry*>(KxAllocMem(sizeof(KxBoBaEntry), KxMEMF_CLEAR));
            e->child = *it;
            e->next = reinterpret_cast<KxBoBaNode*>(g->entries);
            g->entries = e;
            entries_.push_back(e);
        }
        double radius = -1;
        KxVECTOR centre{-1, -1, -1};
        EXPECT_EQ(send(KxRTM_GETGROUPCOGRAD, reinterpret_cast<intptr_t>(&radius),
                       reinterpret_cast<intptr_t>(&centre), g),
                  reinterpret_cast<intptr_t>(g));
        EXPECT_NEAR(radius, c.radius, 1e-9);
        if (c.radius > 0) {
            EXPECT_NEAR(centre.x, c.centre.x, 1e-9);
            EXPECT_NEAR(centre.y, c.centre.y, 1e-9);
            EXPECT_NEAR(centre.z, c.centre.z, 1e-9);
        }
    }
}

TEST_F(RtQueryTest, RayHitCallbackVisitsEveryHitSurfaceUntilOneRefuses) {
    void* a = queryBall(0, 0, 4, 1);
    void* b = queryBall(0, 0, 10, 1);
    void* c = queryBall(5, 5, 5, 1);
    KxPictRayGroup* g = group({a, b, c});
    static std::vector<void*> seen;
    static int32_t refuseAt;
    seen.clear();
    refuseAt = -1;
    auto fn = +[](void* surface, KxRay*, void*) -> int32_t {
        seen.push_back(surface);
        return int32_t(seen.size()) == refuseAt ? 0 : 1;
    };
    KxRay* ray = t_->queryRay;
    aim(ray, {0, 0, 0}, {0, 0, 1});
    KxTagItem tags[] = {{KxRTA_SurfaceSystem, 0, reinterpret_cast<intptr_t>(g)},
                        {KxRTA_RayhitCallBack, 0, reinterpret_cast<intptr_t>(fn)},
                        {KxRTA_RayhitContext, 0, 0},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(send(KxRTM_RAYHITCALLBACK, KxSURFM_RAYHIT, reinterpret_cast<intptr_t>(ray), tags),
              reinterpret_cast<intptr_t>(obj_));
    EXPECT_EQ(seen, (std::vector<void*>{a, b}));
    seen.clear();
    refuseAt = 1;
    aim(ray, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(send(KxRTM_RAYHITCALLBACK, KxSURFM_RAYHIT, reinterpret_cast<intptr_t>(ray), tags), 0);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(RtQueryTest, TraceLightIsBlockedByAnOpaqueSurface) {
    t_->shadowGroup.entries = group({queryBall(0, 0, 5, 1)})->entries;
    struct Case {
        KxVECTOR light, lit;
        int64_t expect;
    } cases[] = {{{0, 0, 0}, {0, 0, 10}, 0}, {{0, 0, 0}, {0, 0, 3}, 1}, {{3, 0, 0}, {3, 0, 10}, 1}};
    for (const Case& c : cases) {
        double colour[3] = {0.5, 0.25, 1};
        EXPECT_EQ(send(KxRTM_TRACELIGHT, reinterpret_cast<intptr_t>(&c.light),
                       reinterpret_cast<intptr_t>(&c.lit), colour),
                  c.expect);
        if (c.expect) {
            EXPECT_EQ(colour[0], 0.5);
            EXPECT_EQ(colour[1], 0.25);
            EXPECT_EQ(colour[2], 1);
        } else {
            EXPECT_EQ(colour[0], 0);
            EXPECT_EQ(colour[1], 0);
            EXPECT_EQ(colour[2], 0);
        }
    }
}

TEST_F(RtQueryTest, FindInsideAsksTheWorldAndKeepsThePoint) {
    void* world = KxObjectCreate(KxCLID_FRLEVEL, KxTAG_END);
    void* volume = KxObjectCreate(KxCLID_VEMPTY, KxFROA_Invert, 1, KxTAG_END);
    void* atom = KxObjectCreate(KxCLID_FRATOM, KxTAG_END);
    others_.insert(others_.end(), {world, volume, atom});
    ASSERT_EQ(KxSendMsgA3(atom, KxFRHM_ADDOBJECT, 0, 0, volume), 1);
    ASSERT_EQ(KxSendMsgA3(world, KxFRHM_ADDOBJECT, 0, 0, atom), 1);
    t_->world = world;
    t_->hitSurface = obj_;
    KxVECTOR p{1, 2, 3};
    EXPECT_EQ(send(KxRTM_FINDINSIDE, 0, 0, &p), reinterpret_cast<intptr_t>(atom));
    EXPECT_EQ(t_->evalObj, atom);
    EXPECT_EQ(t_->hitSurface, nullptr);
    EXPECT_EQ(t_->insidePoint.z, 3);
    KxSetAttrs(volume, KxFROA_Invert, 0, KxTAG_END);
    KxVECTOR q{7, 7, 7};
    EXPECT_EQ(send(KxRTM_FINDINSIDE, 0, 0, &q), 0);
    EXPECT_EQ(t_->insidePoint.z, 3) << "kept from the last success";
    t_->world = nullptr;
    EXPECT_EQ(send(KxRTM_FINDINSIDE, 0, 0, &q), 0);
}

TEST_F(RtQueryTest, EvaluationWithoutHitOrObjectAnswersZero) {
    primary();
    int64_t list[] = {0, 0};
    KxVECTOR n{};
    EXPECT_EQ(send(KxRTM_EVALHIT, reinterpret_cast<intptr_t>(&n), 0, list), 0);
    EXPECT_EQ(send(KxRTM_PREPAREHITEVAL, 0, 0, nullptr), 0);
    EXPECT_EQ(send(KxRTM_EVALHITGEOMETRY, 0, 0, nullptr), 0);
    EXPECT_EQ(send(KxRTM_EVALHITALL, 0, 0, list), 0);
    EXPECT_EQ(send(KxRTM_EVALINSIDE, 0, 0, list), 0);
    EXPECT_EQ(send(KxRTM_EVALINSIDEWITH, 0, 0, list), 0);
    EXPECT_EQ(send(KxRTM_EVALUATEBYNAME, 0, 0, list), 0);
    char color[] = "Color";
    char* outputs[] = {color, nullptr};
    auto* q = reinterpret_cast<KxPictQuickEval*>(send(KxRTM_PREPAREQUICKEVAL, 0, 0, outputs));
    ASSERT_NE(q, nullptr);
    double out[3] = {};
    void* buffers[] = {out};
    EXPECT_EQ(send(KxRTM_QUICKEVAL, 0, reinterpret_cast<intptr_t>(buffers), q), 0) << "no evaluation object";
    EXPECT_EQ(send(KxRTM_QUICKEVALHIT, reinterpret_cast<intptr_t>(buffers), 0, q), 0) << "no hit";
    EXPECT_EQ(send(KxRTM_ENDQUICKEVAL, 0, 0, q), reinterpret_cast<intptr_t>(q));
}

TEST_F(RtQueryTest, PrepareQuickEvalResolvesNamesAndSizes) {
    primary();
    char color[] = "Color", time[] = "Time", bogus[] = "No such channel";
    struct Case {
        std::vector<char*> inputs, outputs;
        bool ok;
        std::vector<int32_t> sizes;
    } cases[] = {
        {{time}, {color}, true, {8, 24}},
        {{color}, {}, false, {}},
        {{bogus}, {color}, false, {}},
        {{}, {color, bogus}, false, {}},
    };
    for (Case& c : cases) {
        c.inputs.push_back(nullptr);
        c.outputs.push_back(nullptr);
        auto* q = reinterpret_cast<KxPictQuickEval*>(
            send(KxRTM_PREPAREQUICKEVAL, reinterpret_cast<intptr_t>(c.inputs.data()), 0, c.outputs.data()));
        EXPECT_EQ(q != nullptr, c.ok);
        if (!q) continue;
        EXPECT_EQ(q->phase, -1);
        ASSERT_EQ(q->inputCount + q->outputCount, int32_t(c.sizes.size()));
        for (size_t i = 0; i < c.sizes.size(); i++)
            EXPECT_EQ(q->sizes[i], c.sizes[i]) << i;
        EXPECT_EQ(q->properties.primary, sample_);
        EXPECT_EQ(q->properties.tracer, obj_);
        send(KxRTM_ENDQUICKEVAL, 0, 0, q);
    }
}

TEST_F(RtQueryTest, QuickEvalCopiesInputsAndOutputs) {
    primary();
    void* atom = KxObjectCreate(KxCLID_FRATOM, KxTAG_END);
    others_.push_back(atom);
    t_->evalObj = atom;
    char color[] = "Color", time[] = "Time";
    char* inputs[] = {time, nullptr};
    char* outputs[] = {time, color, nullptr};
    auto* q = reinterpret_cast<KxPictQuickEval*>(
        send(KxRTM_PREPAREQUICKEVAL, reinterpret_cast<intptr_t>(inputs), 0, outputs));
    ASSERT_NE(q, nullptr);
    double inTime = 4.5;
    void* in[] = {&inTime};
    double outTime = 0, outColor[3] = {};
    void* out[] = {&outTime, outColor};
    EXPECT_EQ(send(KxRTM_QUICKEVAL, reinterpret_cast<intptr_t>(in), reinterpret_cast<intptr_t>(out), q),
              reinterpret_cast<intptr_t>(sample_));
    EXPECT_EQ(outTime, 4.5);
    EXPECT_EQ(outColor[0], 1);
    EXPECT_EQ(outColor[2], 1);
    send(KxRTM_ENDQUICKEVAL, 0, 0, q);
    EXPECT_EQ(send(KxRTM_ENDQUICKEVAL, 0, 0, nullptr), 0);
}

TEST_F(RtQueryTest, EvaluateByNameRunsPhasesUntilOneAnswers) {
    primary();
    void* material = KxObjectCreate(queryEvalClass, KxTAG_END);
    others_.push_back(material);
    t_->evalObj = material;
    queryAnswerPhase = 3;
    int64_t none[] = {0, 0};
    EXPECT_EQ(send(KxRTM_EVALUATEBYNAME, reinterpret_cast<intptr_t>(none), 0, none),
              reinterpret_cast<intptr_t>(sample_));
    EXPECT_EQ(queryPhases, (std::vector<int64_t>{0, 1, 2, 3}));
    queryPhases.clear();
    queryAnswerPhase = -1;
    EXPECT_EQ(send(KxRTM_EVALUATEBYNAME, reinterpret_cast<intptr_t>(none), 0, none),
              reinterpret_cast<intptr_t>(sample_));
    EXPECT_EQ(queryPhases.size(), 32u) << "no phase answers: all 32 are tried";
    queryPhases.clear();
    EXPECT_EQ(send(KxRTM_EVALUATEBYNAME, 0, KxCLID_PHASESURFACE, none), reinterpret_cast<intptr_t>(sample_));
    ASSERT_EQ(queryPhases.size(), 1u);
    EXPECT_EQ(queryPhases[0], kxPictClass.phSurface);
}

TEST_F(RtQueryTest, EvalInsideWithWritesTheValuesFirst) {
    primary();
    void* material = KxObjectCreate(queryEvalClass, KxTAG_END);
    others_.push_back(material);
    t_->evalObj = material;
    double time = 2.5, back = 0;
    int64_t writes[] = {int64_t(KxCLID_TIMECHANNEL), reinterpret_cast<intptr_t>(&time), 0, 0};
    int64_t reads[] = {int64_t(KxCLID_TIMECHANNEL), reinterpret_cast<intptr_t>(&back), 0, 0};
    EXPECT_EQ(send(KxRTM_EVALINSIDEWITH, reinterpret_cast<intptr_t>(writes), 0, reads),
              reinterpret_cast<intptr_t>(sample_));
    EXPECT_EQ(back, 2.5);
    EXPECT_EQ(queryPhases, (std::vector<int64_t>{kxPictClass.phSurface, kxPictClass.phSurfaceGeometry}))
        << "properties first, geometry when they are not answered";
}

TEST_F(RtQueryTest, CameraHitLookingAwayFromTheViewAnswersZero) {
    t_->viewGroup.direction = {0, 0, 1};
    t_->viewGroup.axisU = {1, 0, 0};
    t_->viewGroup.axisV = {0, 1, 0};
    t_->noProjectionGrid = 1;
    useBalls();
    for (KxVECTOR d : {KxVECTOR{0, 0, -1}, KxVECTOR{1, 0, 0}, KxVECTOR{0, 0, 0}}) {
        KxVECTOR hit{};
        EXPECT_EQ(send(KxRTM_FINDCAMERAHIT, reinterpret_cast<intptr_t>(&d), 0, &hit), 0) << d.x << " " << d.z;
    }
}

TEST_F(RtQueryTest, RayGroupOverAListProjectsToTheLowestSurface) {
    KxList list;
    KxNewList(&list);
    void* high = queryBall(0.5, 0.5, 6, 1);
    void* low = queryBall(0.5, 0.5, 2, 1);
    void* aside = queryBall(9, 9, 0, 0.5);
    for (void* s : {high, low, aside})
        KxAddTail(&list, s);
    KxAllocator* alloc = &t_->pools[KxPictPOOL_RENDER].alloc; // the group lives in the caller's memory
    auto* g = reinterpret_cast<KxPictRayGroup*>(
        send(KxRTM_CREATERAYGROUP, reinterpret_cast<intptr_t>(alloc), 0, &list));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->visible, KxPictVisibleAlways);
    EXPECT_EQ(g->allocator, alloc);
    double radius = 0;
    KxVECTOR centre{};
    send(KxRTM_GETGROUPCOGRAD, reinterpret_cast<intptr_t>(&radius), reinterpret_cast<intptr_t>(&centre), g);
    EXPECT_GT(radius, 0);
    KxVECTOR p{0.5, 0.5, -1}, uv{};
    EXPECT_EQ(send(KxRTM_PROJECTUV, reinterpret_cast<intptr_t>(g), reinterpret_cast<intptr_t>(&p), &uv),
              reinterpret_cast<intptr_t>(low));
    EXPECT_EQ(uv.z, 7);
    KxVECTOR miss{4, 4, -1};
    EXPECT_EQ(send(KxRTM_PROJECTUV, reinterpret_cast<intptr_t>(g), reinterpret_cast<intptr_t>(&miss), &uv),
              0);
    EXPECT_EQ(uv.x, -1);
    for (void* s : {high, low, aside})
        KxRemove(s);
}

// A frame render object naming a real tracer, for the mesh mapping.
inline constexpr uint32_t queryFrameClass = 900632;
void* queryFrameTracer = nullptr;

int64_t queryFrameDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == KxRM_GET)
        if (auto* item = KxTagFind(KxFRA_RayTracer, static_cast<KxTagItem*>(args))) {
            *reinterpret_cast<void**>(item->value) = queryFrameTracer;
            return 1;
        }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(RtQueryTest, MeshMappingLooksUpThroughTheTracer) {
    ASSERT_EQ(KxRegisterFrMapMeshClass(app_), 1);
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, queryFrameClass, queryFrameDispatcher, 0, KxRCA_Name, "queryframe",
                            KxTAG_END),
              nullptr);
    queryFrameTracer = KxObjectCreate(KxCLID_RAYTRACER, KxTAG_END);
    ASSERT_NE(queryFrameTracer, nullptr);
    others_.push_back(queryFrameTracer);
    void* frame = KxObjectCreate(queryFrameClass, KxTAG_END);
    others_.push_back(frame);
    KxAllocator* alloc = &t_->pools[KxPictPOOL_RENDER].alloc;
    void* mesh = KxAltObjectCreateA2(KxCLID_FRMAPMESH, reinterpret_cast<intptr_t>(alloc),
                                     reinterpret_cast<intptr_t>(frame), nullptr);
    ASSERT_NE(mesh, nullptr);
    void* low = queryBall(0.5, 0.5, 2, 1);
    void* high = queryBall(0.5, 0.5, 6, 1);
    ASSERT_EQ(KxSendMsgA3(mesh, KxFRHM_ADDOBJECT, 0, 0, high), 1);
    ASSERT_EQ(KxSendMsgA3(mesh, KxFRHM_ADDOBJECT, 0, 0, low), 1);
    ASSERT_EQ(KxSendMsgA3(mesh, KxFRHM_END, 0, 0, nullptr), reinterpret_cast<intptr_t>(mesh));
    primary();
    auto slot = [](uint32_t channel) {
        return int32_t(
            KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channel)));
    };
    auto* uv = *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample_) + slot(KxCLID_LSCCHANNEL));
    auto* map = *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample_) + slot(KxCLID_MATSPCOORDCHANNEL));
    struct Case {
        KxVECTOR uv;
        KxVECTOR expect;
    } cases[] = {{{0.5, 0.5, 40}, {0.5, 0.5, 7}}, {{0.7, 0.4, -3}, {0.7, 0.4, 7}}, {{6, 6, 0}, {-1, -1, -1}}};
    for (const Case& c : cases) {
        *uv = c.uv;
        KxSendMsgA3(mesh, KxFROM_EVALUATE, 0, 0, &sample_);
        EXPECT_NEAR(map->x, c.expect.x, 1e-9) << c.uv.x;
        EXPECT_NEAR(map->y, c.expect.y, 1e-9) << c.uv.x;
        EXPECT_NEAR(map->z, c.expect.z, 1e-9) << c.uv.x;
    }
    for (void* s : {low, high})
        KxRemove(s);
}

TEST_F(RtQueryTest, TransparencyChannelSearchSetsItsBits) {
    struct Case {
        const char* name;
        uint32_t bits;
    } cases[] = {{"Fade", 0x1}, {"Transparency", 0x101}, {"Reflection", 0x80}, {"Color", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        t_->materialFlags = 0;
        EXPECT_EQ(send(KxRTM_TRANSPCHANNELSEARCH, 0, 0, const_cast<char*>(c.name)),
                  reinterpret_cast<intptr_t>(obj_));
        EXPECT_EQ(t_->materialFlags, c.bits) << (c.name ? c.name : "null");
    }
}

TEST_F(RtQueryTest, ChannelCallbackStopsOnceTheNameIsFound) {
    t_->image.analysisName = "Color";
    t_->image.analysisFound = 0;
    EXPECT_EQ(send(KxRTM_CHANNELCALLBACK, 0, 0, const_cast<char*>("Normal")), 1);
    EXPECT_EQ(send(KxRTM_CHANNELCALLBACK, 0, 0, nullptr), 1);
    EXPECT_EQ(send(KxRTM_CHANNELCALLBACK, 0, 0, const_cast<char*>("Color")), 0);
    EXPECT_EQ(send(KxRTM_CHANNELCALLBACK, 0, 0, const_cast<char*>("Normal")), 0) << "stays found";
}

TEST_F(RtQueryTest, IlluminationCallbackOfAnObjectThatIsNoMaterial) {
    t_->materialFlags = 0;
    EXPECT_EQ(send(KxRTM_ILLUMOPTCALLBACK, 0, 0, queryBall(0, 0, 0, 1)), 0);
    EXPECT_EQ(t_->materialFlags, 0x7cu);
    t_->materialFlags = 0;
    EXPECT_EQ(send(KxRTM_TRACINGNODECALLBACK, 0, 0, queryBall(0, 0, 0, 1)), 1);
    EXPECT_EQ(t_->materialFlags, 0u);
}
} // namespace
