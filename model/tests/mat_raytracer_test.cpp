// Ray-tracer statement: parameters, the inputs they imply, older records and the render twin's tags.
#include "mat_stmt_fixture.h"

namespace stmttest {
namespace {

constexpr uint32_t raySpy = 900881;
int32_t rayCountChanges = 0;
bool rayRecording = false;

int64_t raySpyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (rayRecording && method == KxRM_SET && static_cast<KxObjectHeader*>(obj)->cl != obj) {
        auto* tags = static_cast<KxTagItem*>(args);
        if (tags && tags->tag == KxMATPRPA_InputChannelCount) rayCountChanges++;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class RayTracerTest : public StmtTest {
  public:
    void SetUp() override {
        StmtTest::SetUp();
        ASSERT_EQ(KxRegisterMatPropRayTracerClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_MPRAYTRACER), raySpy, raySpyDispatcher, 0, KxRCA_Name,
                                "rayspy", KxTAG_END),
                  nullptr);
    }
    static double randomness(void* o) {
        double r = -1;
        KxGetAttrs(o, KxMPRAYA_Randomness, &r, KxTAG_END);
        return r;
    }
    static std::vector<std::string> symbolic(void* o) {
        const char** names = nullptr;
        KxGetAttrs(o, KxMATPRPA_SymbolicInputNames, &names, KxTAG_END);
        std::vector<std::string> v;
        for (int32_t i = 0; names && names[i]; i++)
            v.push_back(names[i]);
        return v;
    }
};

TEST_F(RayTracerTest, NewNodeTracesFourInputsIntoTheIlluminationChannel) {
    void* o = make(KxCLID_MPRAYTRACER);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(i32(o, KxMPRAYA_RayCount), 4);
    EXPECT_EQ(randomness(o), 0.5);
    EXPECT_EQ(i32(o, KxMPRAYA_NormalSide), 1);
    EXPECT_EQ(i32(o, KxMPRAYA_WeightByAngle), 0);
    EXPECT_EQ(i32(o, KxMPRAYA_TraceMode), 0);
    EXPECT_EQ(i32(o, KxMATPRPA_InputChannelCount), 4);
    EXPECT_EQ(i32(o, KxMATPRPA_HasOutput), 1);
    EXPECT_EQ(i32(o, KxMATPRPA_OutputChannel), int32_t(KxCLID_ILMCHANNEL));
    int32_t* channels = nullptr;
    KxGetAttrs(o, KxMATPRPA_InputChannels, &channels, KxTAG_END);
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(std::vector<int32_t>(channels, channels + 4),
              (std::vector<int32_t>{KxCLID_ASCCHANNEL, KxCLID_REFLRAYCHANNEL, KxCLID_COLORCHANNEL,
                                    KxCLID_NORMALCHANNEL}));
    EXPECT_EQ(symbolic(o), (std::vector<std::string>{"Position", "Direction", "Signal", "Normal"}));
    void* traced = make(KxCLID_MPRAYTRACER, KxMPRAYA_TraceMode, 1, KxMPRAYA_NormalSide, 0);
    ASSERT_NE(traced, nullptr);
    EXPECT_EQ(i32(traced, KxMATPRPA_InputChannelCount), 2);
}

TEST_F(RayTracerTest, ParametersKeepTheInputCountInStep) {
    void* o = make(raySpy);
    ASSERT_NE(o, nullptr);
    struct Step {
        std::vector<std::pair<uint32_t, int64_t>> set; // in one list
        int32_t inputs;
        int32_t countChanges;
    } steps[] = {
        {{{KxMPRAYA_TraceMode, 1}}, 3, 1},
        {{{KxMPRAYA_NormalSide, 0}}, 2, 1},
        {{{KxMPRAYA_NormalSide, 1}, {KxMPRAYA_TraceMode, 0}}, 4, 1},
        {{{KxMPRAYA_NormalSide, 0}, {KxMPRAYA_NormalSide, 1}}, 4, 0},
        {{{KxMPRAYA_WeightByAngle, 1}}, 4, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.inputs);
        std::vector<KxTagItem> list;
        for (const auto& [tag, value] : s.set)
            list.push_back({tag, 0, value});
        list.push_back({KxTAG_END, 0, 0});
        rayCountChanges = 0;
        rayRecording = true;
        KxSendMsgA3(o, KxRM_SET, 0, 0, list.data());
        rayRecording = false;
        EXPECT_EQ(i32(o, KxMATPRPA_InputChannelCount), s.inputs);
        EXPECT_EQ(rayCountChanges, s.countChanges);
    }
    KxSetAttrs(o, KxMPRAYA_TraceMode, 2, KxMPRAYA_NormalSide, 0, KxTAG_END);
    EXPECT_EQ(symbolic(o), (std::vector<std::string>{"Position", "Direction", "Normal"}));
}

TEST_F(RayTracerTest, RayCountIsClamped) {
    struct Case {
        int32_t set, stored;
    } cases[] = {{0, 1}, {250, 100}, {-3, 1}, {37, 37}};
    void* o = make(KxCLID_MPRAYTRACER);
    for (const Case& c : cases) {
        KxSetAttrs(o, KxMPRAYA_RayCount, c.set, KxTAG_END);
        EXPECT_EQ(i32(o, KxMPRAYA_RayCount), c.stored) << c.set;
    }
}

TEST_F(RayTracerTest, ExportHandsTheParameters) {
    double r = 0.25;
    void* o = make(KxCLID_MPRAYTRACER, KxMPRAYA_Randomness, &r, KxMPRAYA_RayCount, 9, KxMPRAYA_WeightByAngle,
                   1, KxMPRAYA_TraceMode, 2);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(beginExport(o), 0);
    ASSERT_EQ(seen().twins.size(), 1u);
    const Twin& t = seen().twins[0];
    EXPECT_EQ(t.clid, KxCLID_RMPRAYTRACER); // the twin itself also needs the engine's trace callback
    EXPECT_EQ(*reinterpret_cast<const double*>(t.tags.at(KxRMPRAYA_Randomness)), 0.25);
    EXPECT_EQ(t.tags.at(KxRMPRAYA_Count), 9);
    EXPECT_EQ(t.tags.at(KxRMPRAYA_NormalSide), 1);
    EXPECT_EQ(t.tags.at(KxRMPRAYA_WeightByAngle), 2);
    EXPECT_EQ(t.tags.at(KxRMPRAYA_TraceMode), 2);
}

TEST_F(RayTracerTest, RecordsOfEveryVersion) {
    double r = 0.75;
    void* o =
        make(KxCLID_MPRAYTRACER, KxMPRAYA_Randomness, &r, KxMPRAYA_RayCount, 12, KxMPRAYA_WeightByAngle, 1);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(save(o));
    const std::string rec = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(randomness(back), 0.75);
    EXPECT_EQ(i32(back, KxMPRAYA_RayCount), 12);
    EXPECT_EQ(i32(back, KxMPRAYA_WeightByAngle), 1);
    ASSERT_TRUE(save(back));
    EXPECT_EQ(bytes(), rec);

    // Older records: no trace-mode byte; bit 2 of the flags stood for it. Version 0 has no level data.
    constexpr size_t own = 13, level = 4;
    struct Case {
        int16_t version;
        int16_t flags;
        int32_t normalSide, weight, traceMode;
    } cases[] = {{1, 5, 1, 0, 1}, {1, 2, 0, 1, 0}, {0, 6, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " flags " << c.flags);
        std::string fields = rec.substr(rec.size() - own, own - 1);
        memcpy(&fields[10], &c.flags, 2);
        std::string head = rec.substr(0, rec.size() - own - (c.version == 0 ? level : 0));
        std::string old = head + fields;
        ASSERT_TRUE(patchVersion(old, KxCLID_MPRAYTRACER, c.version));
        setBytes(old);
        void* o2 = load();
        ASSERT_NE(o2, nullptr);
        EXPECT_EQ(randomness(o2), 0.75);
        EXPECT_EQ(i32(o2, KxMPRAYA_RayCount), 12);
        EXPECT_EQ(i32(o2, KxMPRAYA_NormalSide), c.normalSide);
        EXPECT_EQ(i32(o2, KxMPRAYA_WeightByAngle), c.weight);
        EXPECT_EQ(i32(o2, KxMPRAYA_TraceMode), c.traceMode);
        ASSERT_TRUE(save(o2)); // written again without the old bit
        std::string again = bytes();
        int16_t flags = -1;
        memcpy(&flags, again.data() + again.size() - own + 10, 2);
        EXPECT_EQ(flags, int16_t(c.flags & 3));
    }
    for (size_t cut : {size_t(1), size_t(5), size_t(13)}) {
        setBytes(rec.substr(0, rec.size() - cut));
        EXPECT_EQ(load(), nullptr) << cut;
    }
}

} // namespace
} // namespace stmttest
