// Ray tracer node with a fake trace callback, and the map coordinate node inside mappings, on real threads.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "../fuzz/kxmemstream.h"
#include "../fuzz/kxtaglistio.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
constexpr uint32_t kFakeEngine = 9911, kFakeTracer = 9912, kFakeMapping = 9913;

struct TraceCall {
    void* record;
    double dir[3];
    double maxDist;
};
thread_local std::vector<TraceCall> rayCalls;
std::atomic<int> rayHitEvery{1}; // hit when call number % this == 0 (0: never)

int32_t fakeTrace(void* record, double* result, const double* origin, const double* dir, const double* weight,
                  double maxDist) {
    (void)origin, (void)weight;
    rayCalls.push_back({record, {dir[0], dir[1], dir[2]}, maxDist});
    for (int k = 0; k < 3; k++)
        result[k] = dir[k] + 2;
    int every = rayHitEvery.load();
    return every && rayCalls.size() % size_t(every) == 0 ? 1 : 0;
}

int32_t fakeDistance(void* record, double* result, const double* origin, const double* dir,
                     const double* weight, double maxDist) {
    fakeTrace(record, result, origin, dir, weight, maxDist);
    result[0] = result[1] = result[2] = 7;
    int every = rayHitEvery.load();
    return every && rayCalls.size() % size_t(every) == 0 ? 1 : 0;
}

// Engine: answers its tracer; tracer: answers the callbacks when its instance word is non-zero.
int64_t fakeRenderDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_GET) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* word = static_cast<int64_t*>(KxInstData(cl, obj));
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void**>(item->value);
        if (!out) continue;
        if (item->tag == KxFRA_RayTracer) *out = reinterpret_cast<void*>(*word);
        if (item->tag == KxRTA_TraceCallBack && *word) *out = reinterpret_cast<void*>(&fakeTrace);
        if (item->tag == KxRTA_DistanceTraceCallBack && *word) *out = reinterpret_cast<void*>(&fakeDistance);
    }
    return 1;
}

// Mapping: map coordinates = point * its instance value; remembers the record it was given.
int64_t fakeMappingDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxFRMM_EVALMAPCOORDS) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<double*>(KxInstData(cl, obj));
    auto* in = reinterpret_cast<const double*>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    for (int k = 0; k < 3; k++)
        out[k] = in[k] * d[0];
    return args ? 1 : 0;
}

struct RayTracer : ShadeTest {
    void SetUp() override {
        ShadeTest::SetUp();
        rayCalls.clear();
        rayHitEvery = 1;
        ASSERT_EQ(KxRegisterRMatPropRayTracerClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropRayTracerClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropEvaluateMapCoordinatesClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, kFakeEngine, fakeRenderDispatch, 8, KxRCA_Name, "engine",
                                KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, kFakeTracer, fakeRenderDispatch, 8, KxRCA_Name, "tracer",
                                KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        tracer_ = keep(KxObjectCreate(kFakeTracer, KxTAG_END));
        engine_ = keep(KxObjectCreate(kFakeEngine, KxTAG_END));
        *static_cast<int64_t*>(KxInstData(KxClassFind(kFakeTracer), tracer_)) = 1;
        *static_cast<int64_t*>(KxInstData(KxClassFind(kFakeEngine), engine_)) =
            int64_t(reinterpret_cast<intptr_t>(tracer_));
    }
    // A ray tracer node with register inputs (4 in mode 0, else 3).
    void* rayNode(int8_t mode, int32_t count, double randomness, bool side = false, bool byAngle = false,
                  void* engine = nullptr) {
        std::vector<NodeInput> ins(mode == 0 ? 4 : 3, NodeInput{0, KxCLID_FLOATCHANNEL, nullptr, 1});
        return node(
            KxCLID_RMPRAYTRACER, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, ins,
            {{KxFRLOA_RenderEngine, 0, int64_t(reinterpret_cast<intptr_t>(engine ? engine : engine_))},
             {KxRMPRAYA_TraceMode, 0, mode},
             {KxRMPRAYA_Count, 0, count},
             {KxRMPRAYA_Randomness, 0, int64_t(reinterpret_cast<intptr_t>(&randomness))},
             {KxRMPRAYA_NormalSide, 0, side},
             {KxRMPRAYA_WeightByAngle, 0, byAngle}});
    }
    // Evaluates with origin 0, base direction b, normal s, weight e; count/randomness slots when given.
    static KxVECTOR trace(void* n, int8_t mode, KxVECTOR b, KxVECTOR s, KxVECTOR e, void* record,
                          void* table1, const double* count = nullptr, const double* randomness = nullptr) {
        KxVECTOR origin{0.25, 0.5, 0.75};
        std::vector<double*> in = {&origin.x, &b.x};
        if (mode == 0) in.push_back(&e.x);
        in.push_back(&s.x);
        in.push_back(const_cast<double*>(count));
        in.push_back(const_cast<double*>(randomness));
        void* frame[5] = {nullptr, table1, nullptr, nullptr, record};
        KxVECTOR out{-1, -1, -1};
        EXPECT_EQ(KxSendMsgA3(n, KxRMPM_EVALBYPARAM, reinterpret_cast<intptr_t>(in.data()),
                              reinterpret_cast<intptr_t>(&out.x), frame),
                  1);
        return out;
    }
    void* engine_ = nullptr;
    void* tracer_ = nullptr;
};

TEST_F(RayTracer, CreationTakesTheCallbackOfItsMode) {
    EXPECT_EQ(node(KxCLID_RMPRAYTRACER, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {}), nullptr); // no engine
    void* bare = keep(KxObjectCreate(kFakeTracer, KxTAG_END));                               // no callbacks
    void* bareEngine = keep(KxObjectCreate(kFakeEngine, KxTAG_END));
    *static_cast<int64_t*>(KxInstData(KxClassFind(kFakeEngine), bareEngine)) =
        int64_t(reinterpret_cast<intptr_t>(bare));
    EXPECT_EQ(rayNode(0, 1, 0, false, false, bareEngine), nullptr);
    struct Case {
        int8_t mode;
        double expected;
    } cases[] = {{0, 2.5 * 3}, {1, 7}, {3, 7}}; // unknown modes trace as mode 1
    for (const Case& c : cases) {
        void* n = keep(rayNode(c.mode, 1, 0));
        ASSERT_NE(n, nullptr);
        KxVECTOR out = trace(n, c.mode, {0, 0, 0.5}, {0, 0, 1}, {1, 2, 3}, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(out.z, c.expected) << int(c.mode);
        int8_t mode = -1;
        int32_t count = 0, slots = 0, sub = 0;
        double* values = nullptr;
        KxGetAttrs(n, KxRMPRAYA_TraceMode, &mode, KxRMPRAYA_Count, &count, KxRMPLEVA_PublicAttrCnt, &slots,
                   KxRMPLEVA_PublicAttrValues, &values, KxRMPA_ChangesInputs, &sub, KxTAG_END);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(slots, 2);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values[0], 1.0);
    }
}

TEST_F(RayTracer, CountRandomnessAndRange) {
    void* n = keep(rayNode(0, 4, 0));
    ASSERT_NE(n, nullptr);
    struct Case {
        double count;
        size_t calls;
    } cases[] = {{0, 1}, {-3, 1}, {0.5, 1}, {1, 1}, {4.9, 4}};
    for (const Case& c : cases) {
        rayCalls.clear();
        KxVECTOR out = trace(n, 0, {0, 1, 0}, {0, 0, 1}, {1, 1, 2}, nullptr, nullptr, &c.count);
        EXPECT_EQ(rayCalls.size(), c.calls) << c.count;
        for (const TraceCall& call : rayCalls) { // randomness 0: every ray along b
            EXPECT_EQ(call.dir[1], 1.0);
            EXPECT_EQ(call.maxDist, 1e9);
        }
        EXPECT_DOUBLE_EQ(out.x, 2);
        EXPECT_DOUBLE_EQ(out.y, 3);
        EXPECT_DOUBLE_EQ(out.z, 4);
    }
    void* s = sample();
    double* range = at(s, KxCLID_TRACERANGECHANNEL);
    for (double r : {0.0, 5.0}) {
        rayCalls.clear();
        range[0] = r;
        trace(n, 0, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, nullptr, s);
        ASSERT_EQ(rayCalls.size(), 4u);
        EXPECT_EQ(rayCalls[0].maxDist, r == 0 ? 1e9 : 5.0);
    }
}

TEST_F(RayTracer, HitFractionAndWeights) {
    void* n = keep(rayNode(2, 4, 0));
    ASSERT_NE(n, nullptr);
    struct Case {
        int every;
        double expected;
    } cases[] = {{1, 1}, {0, 0}, {2, 0.5}};
    for (const Case& c : cases) {
        rayHitEvery = c.every;
        rayCalls.clear();
        KxVECTOR out = trace(n, 2, {0, 1, 0}, {0, 1, 0}, {}, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(out.x, c.expected);
        EXPECT_DOUBLE_EQ(out.z, c.expected);
    }
    // Weighted by angle, every ray perpendicular to the normal: nothing is averaged.
    void* flat = keep(rayNode(0, 3, 0, false, true));
    KxVECTOR out = trace(flat, 0, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}, nullptr, nullptr);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.z, 0.0);
}

TEST_F(RayTracer, SpreadRaysStayOnTheNormalSide) {
    const double zero = 0;
    for (double h : {0.5, 1.0, 2.0}) { // cone, diffuse, mixed
        for (bool side : {false, true}) {
            void* n = keep(rayNode(0, 64, h, side));
            rayCalls.clear();
            trace(n, 0, {1, 0, 0.2}, {0, 0, -1}, {1, 1, 1}, nullptr, nullptr, nullptr, &h);
            ASSERT_EQ(rayCalls.size(), 64u);
            int below = 0, distinct = 0;
            for (const TraceCall& call : rayCalls) {
                EXPECT_NEAR(std::sqrt(call.dir[0] * call.dir[0] + call.dir[1] * call.dir[1] +
                                      call.dir[2] * call.dir[2]),
                            1, 1e-9);
                below += call.dir[2] < 0;
                distinct += call.dir[1] != rayCalls[0].dir[1];
            }
            EXPECT_GT(distinct, 0) << h;
            // b points above the plane z = 0: with the side kept no ray leaves below it.
            if (side) {
                EXPECT_EQ(below, 0) << h;
            } else {
                EXPECT_GT(below, 0) << h;
            }
        }
    }
    void* n = keep(rayNode(0, 8, 0.5));
    rayCalls.clear();
    trace(n, 0, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}, nullptr, nullptr, nullptr, &zero); // slot randomness 0
    for (const TraceCall& call : rayCalls)
        EXPECT_EQ(call.dir[0], 1.0);
}

TEST_F(RayTracer, ThreadsPassTheirOwnRecord) {
    void* n = keep(rayNode(0, 3, 1.0));
    ASSERT_NE(n, nullptr);
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            char record[64];
            for (int i = 0; i < 300; i++) {
                rayCalls.clear();
                KxVECTOR out = trace(n, 0, {0, 0, 1}, {0, 0, 1}, {1, 1, 1}, record, nullptr);
                bool ok = rayCalls.size() == 3 && std::isfinite(out.x) && out.z > 2;
                for (const TraceCall& call : rayCalls)
                    ok = ok && call.record == record;
                good[size_t(t)] += ok;
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(good[size_t(t)], 300) << t;
}

TEST_F(RayTracer, TagsRoundTrip) {
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_NE(file, nullptr);
    double randomness = 0.25;
    KxTagItem tags[] = {{KxRMPRAYA_Randomness, 0, int64_t(reinterpret_cast<intptr_t>(&randomness))},
                        {KxRMPRAYA_Count, 0, 12},
                        {KxRMPRAYA_NormalSide, 0, 1},
                        {KxRMPRAYA_WeightByAngle, 0, 0},
                        {KxRMPRAYA_TraceMode, 0, 2},
                        {KxTAG_END, 0, 0}};
    ASSERT_EQ(kxWriteTagList(file, KxCLID_RMPRAYTRACER, tags), 1);
    state.pos = 0;
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_RMPRAYTRACER, &arena, &back), 1);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(*reinterpret_cast<double*>(back[0].value), 0.25);
    EXPECT_EQ(back[1].value, 12);
    EXPECT_EQ(back[2].value, 1);
    EXPECT_EQ(back[3].value, 0);
    EXPECT_EQ(back[4].value, 2);
    state.bytes.resize(state.bytes.size() - 3); // cut into the end mark
    state.pos = 0;
    EXPECT_EQ(kxReadTagList(file, KxCLID_RMPRAYTRACER, &arena, &back), 0);
    KxObjectDelete(file);
}

// A material whose node writes Temp = the mapping's coordinates of "Coordinates".
TEST_F(RayTracer, MapCoordinatesComeFromTheThreadsOwnMapping) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, kFakeMapping, fakeMappingDispatch, 8, KxRCA_Name, "fakemap",
                            KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    ASSERT_EQ(KxRegisterASCChannelClass(app_), 1);
    ASSERT_NE(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)), 0);
    void* material = keep(KxObjectCreate(KxCLID_FRMAT, KxTAG_END));
    void* lev = level({});
    insert(material, lev);
    insert(lev, node(KxCLID_RMPEVALMAPCOORDS, {1, KxCLID_TEMPCHANNEL, "Temp", 0},
                     {{1, KxCLID_ASCCHANNEL, "Coordinates", 0}}));
    void* proto = sample();
    char* text = nullptr;
    ASSERT_EQ(link(material, proto, &text), 1) << (text ? text : "");
    // Outside any mapping the output stays as it was.
    double* temp = at(proto, KxCLID_TEMPCHANNEL);
    temp[0] = 9;
    at(proto, KxCLID_ASCCHANNEL)[0] = 1;
    evaluate(material, surfacePhase_, proto);
    EXPECT_EQ(temp[0], 9.0);

    std::vector<void*> mappings;
    for (int t = 0; t < 4; t++) {
        mappings.push_back(keep(KxObjectCreate(kFakeMapping, KxTAG_END)));
        *static_cast<double*>(KxInstData(KxClassFind(kFakeMapping), mappings.back())) = t + 1;
    }
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            void* s = reinterpret_cast<void*>(KxSendMsgA3(proto, KxRM_COPY, 0, 0, nullptr));
            KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr);
            for (int i = 0; i < 300; i++) {
                double* p = at(s, KxCLID_ASCCHANNEL);
                p[0] = i, p[1] = 1, p[2] = -i;
                void* tables[4] = {s, nullptr, nullptr, nullptr};
                KxSendMsgA3(material, KxFRMSRCM_EVALUATE, surfacePhase_,
                            reinterpret_cast<intptr_t>(mappings[size_t(t)]), tables);
                const double* out = at(s, KxCLID_TEMPCHANNEL);
                good[size_t(t)] += out[0] == i * (t + 1.0) && out[1] == t + 1.0 && out[2] == -i * (t + 1.0);
            }
            KxObjectDelete(s);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(good[size_t(t)], 300) << t;
}
} // namespace
