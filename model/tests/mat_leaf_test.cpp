// Noise, random, cell-noise and wave statements: attributes and clamps, the messages of a set, the time
// input, the render twin's tags, and the stored record in every version.
#include "mat_stmt_fixture.h"

namespace stmttest {
namespace {

// How a value travels in a tag item.
enum class V { F64, I32, FLAG, VEC3 };

struct Value {
    uint32_t tag;
    V kind;
    double v[3];
};

void setValue(void* o, const Value& x) {
    double copy[3] = {x.v[0], x.v[1], x.v[2]};
    if (x.kind == V::F64 || x.kind == V::VEC3)
        KxSetAttrs(o, x.tag, copy, KxTAG_END);
    else
        KxSetAttrs(o, x.tag, int32_t(x.v[0]), KxTAG_END);
}

std::vector<double> getValue(void* o, uint32_t tag, V kind) {
    double d[3] = {-99, -99, -99};
    int32_t i = -12345;
    if (kind == V::F64) {
        KxGetAttrs(o, tag, d, KxTAG_END);
        return {d[0]};
    }
    if (kind == V::VEC3) {
        KxGetAttrs(o, tag, d, KxTAG_END);
        return {d[0], d[1], d[2]};
    }
    KxGetAttrs(o, tag, &i, KxTAG_END);
    return {double(i)};
}

std::vector<double> want(const Value& x) {
    if (x.kind == V::VEC3) return {x.v[0], x.v[1], x.v[2]};
    return {x.v[0]};
}

// ---- a subclass that records the messages its objects receive ----

constexpr uint32_t spyBase = 900870;
struct SpyLog {
    bool on = false;
    std::vector<std::pair<uint32_t, int64_t>> sent; // method, the attribute it names
};
SpyLog& spy() {
    static SpyLog s;
    return s;
}

int64_t spyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (spy().on && static_cast<KxObjectHeader*>(obj)->cl != obj) {
        auto* tags = static_cast<KxTagItem*>(args);
        switch (method) {
        case KxTTM_PREPANIMTAG: spy().sent.push_back({method, KxTagVal(tags, KxTTA_AniTag, 0)}); break;
        case KxTTM_CHANGEANIMATEDTAGVALUE:
            spy().sent.push_back({method, reinterpret_cast<intptr_t>(args)});
            break;
        case KxMM_CHANGED: spy().sent.push_back({method, tags ? int64_t(tags->tag) : 0}); break;
        case KxMATPRPM_UPDATENAME:
        case KxMATPRPM_SETINPUTS: spy().sent.push_back({method, 0}); break;
        default: break;
        }
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

const uint32_t leafClasses[] = {KxCLID_MPNOISE, KxCLID_MPRANDOM, KxCLID_MPCELLNOISE, KxCLID_MPWAVE,
                                KxCLID_MPSPECULAR};

class LeafTest : public StmtTest {
  public:
    void SetUp() override {
        StmtTest::SetUp();
        spy() = SpyLog();
        ASSERT_EQ(KxRegisterMPNoiseClass(app_), 1);
        ASSERT_EQ(KxRegisterMPRandomClass(app_), 1);
        ASSERT_EQ(KxRegisterMPCellNoiseClass(app_), 1);
        ASSERT_EQ(KxRegisterMPWaveClass(app_), 1);
        ASSERT_EQ(KxRegisterMPSpecularClass(app_), 1);
        ASSERT_EQ(KxRegisterMPDiffuseClass(app_), 1);
        ASSERT_EQ(KxRegisterMPEvaluateMapCoordinatesClass(app_), 1);
        for (size_t i = 0; i < std::size(leafClasses); i++)
            ASSERT_NE(KxClassCreate(int32_t(leafClasses[i]), spyBase + uint32_t(i), spyDispatcher, 0,
                                    KxRCA_Name, "leafspy", KxTAG_END),
                      nullptr);
    }
    static uint32_t spyOf(uint32_t clid) {
        for (size_t i = 0; i < std::size(leafClasses); i++)
            if (leafClasses[i] == clid) return spyBase + uint32_t(i);
        return 0;
    }
};

TEST_F(LeafTest, RegisteringAgainAnswersOneAndKeepsTheClass) {
    KxClass* before = KxClassFind(KxCLID_MPNOISE);
    EXPECT_EQ(KxRegisterMPNoiseClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_MPNOISE), before);
    int32_t version = -1;
    KxGetClassAttrs(KxCLID_MPCELLNOISE, KxRCA_Version, &version, KxTAG_END);
    EXPECT_EQ(version, 5);
}

TEST_F(LeafTest, SettingStoresAndClamps) {
    struct Case {
        uint32_t clid;
        Value set;
        std::vector<double> stored;
    } cases[] = {
        {KxCLID_MPNOISE, {KxMPNOISEA_Octaves, V::I32, {0}}, {1}},
        {KxCLID_MPNOISE, {KxMPNOISEA_Octaves, V::I32, {12}}, {8}},
        {KxCLID_MPNOISE, {KxMPNOISEA_Dimensions, V::F64, {-1}}, {0}},
        {KxCLID_MPNOISE, {KxMPNOISEA_Dimensions, V::F64, {7.5}}, {5}},
        {KxCLID_MPNOISE, {KxMPNOISEA_Amplitude, V::F64, {-40}}, {-40}},
        {KxCLID_MPNOISE, {KxMPNOISEA_Density, V::VEC3, {9, -2, 0.5}}, {9, -2, 0.5}},
        {KxCLID_MPRANDOM, {KxMPRANDOMA_Density, V::F64, {1.5}}, {1}},
        {KxCLID_MPRANDOM, {KxMPRANDOMA_Density, V::F64, {-0.2}}, {0}},
        {KxCLID_MPCELLNOISE, {KxMPCNA_Degree, V::I32, {7}}, {4}},
        {KxCLID_MPCELLNOISE, {KxMPCNA_Degree, V::I32, {-1}}, {0}},
        {KxCLID_MPCELLNOISE, {KxMPCNA_Octaves, V::I32, {0}}, {1}},
        {KxCLID_MPCELLNOISE, {KxMPCNA_Support, V::F64, {6}}, {5}},
        {KxCLID_MPCELLNOISE, {KxMPCNA_PositionVariation, V::F64, {2}}, {1}},
        {KxCLID_MPCELLNOISE, {KxMPCNA_SymmetryVariation, V::VEC3, {1.5, -0.5, 0.3}}, {1, 0, 0.3}},
        {KxCLID_MPCELLNOISE, {KxMPCNA_Shape, V::I32, {3}}, {3}},
        {KxCLID_MPWAVE, {KxMPWAVEA_Base, V::F64, {-3}}, {-3}},
        {KxCLID_MPSPECULAR, {KxMPSPEA_Sharpness, V::F64, {0}}, {0.00001}},
        {KxCLID_MPSPECULAR, {KxMPSPEA_Sharpness, V::F64, {-4}}, {0.00001}},
        {KxCLID_MPSPECULAR, {KxMPSPEA_Brightness, V::F64, {2000000}}, {1000000}},
        {KxCLID_MPSPECULAR, {KxMPSPEA_Brightness, V::F64, {7}}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clid << " tag " << c.set.tag);
        void* o = make(c.clid);
        ASSERT_NE(o, nullptr);
        setValue(o, c.set);
        EXPECT_EQ(getValue(o, c.set.tag, c.set.kind), c.stored);
    }
}

TEST_F(LeafTest, CreationDefaultsAndCreationTags) {
    double amp = 3;
    void* noise =
        make(KxCLID_MPNOISE, KxMPNOISEA_Octaves, 20, KxMPNOISEA_Amplitude, &amp, KxMATPRPA_Disabled, 1);
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(i32(noise, KxMPNOISEA_Octaves), 8);
    EXPECT_EQ(getValue(noise, KxMPNOISEA_Amplitude, V::F64), std::vector<double>{3});
    EXPECT_EQ(getValue(noise, KxMPNOISEA_Dimensions, V::F64), std::vector<double>{2});
    EXPECT_EQ(getValue(noise, KxMPNOISEA_Density, V::VEC3), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(i32(noise, KxMATPRPA_Disabled), 1); // the superclass saw the whole list
    EXPECT_EQ(i32(noise, KxMATPRPA_InputChannelCount), 1);
    EXPECT_EQ(i32(noise, KxMATPRPA_HasOutput), 1);
    void* cell = make(KxCLID_MPCELLNOISE);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(i32(cell, KxMPCNA_Octaves), 1);
    EXPECT_EQ(i32(cell, KxMPCNA_Degree), 2);
    EXPECT_EQ(getValue(cell, KxMPCNA_Support, V::F64), std::vector<double>{0.5});
    void* rnd = make(KxCLID_MPRANDOM);
    EXPECT_EQ(getValue(rnd, KxMPRANDOMA_Density, V::F64), std::vector<double>{0.5});
}

TEST_F(LeafTest, FlagsReadBackAsZeroOrOne) {
    void* noise = make(KxCLID_MPNOISE, KxMPNOISEA_1D, 1, KxMPNOISEA_Smooth, 1, KxMPNOISEA_Centered, 7);
    void* wave = make(KxCLID_MPWAVE, KxMPWAVEA_Centered, 1);
    ASSERT_TRUE(noise && wave);
    EXPECT_EQ(i32(noise, KxMPNOISEA_Centered), 1);
    EXPECT_EQ(i32(noise, KxMPNOISEA_Smooth), 1);
    EXPECT_EQ(i32(noise, KxMPNOISEA_4DInput), 0);
    EXPECT_EQ(i32(wave, KxMPWAVEA_Centered), 1);
    EXPECT_EQ(i32(wave, KxMPWAVEA_1D), 0);
    KxSetAttrs(noise, KxMPNOISEA_Smooth, 0, KxTAG_END);
    EXPECT_EQ(i32(noise, KxMPNOISEA_Smooth), 0);
    EXPECT_EQ(i32(noise, KxMPNOISEA_Centered), 1);
}

// The messages a set sends to the node itself, in order.
TEST_F(LeafTest, SetSendsAnimationAndChangeMessages) {
    using Sent = std::vector<std::pair<uint32_t, int64_t>>;
    struct Case {
        uint32_t clid;
        Value set;
        Sent sent;
    } cases[] = {
        {KxCLID_MPNOISE,
         {KxMPNOISEA_Octaves, V::I32, {3}},
         {{KxTTM_PREPANIMTAG, KxMPNOISEA_Octaves},
          {KxMM_CHANGED, KxMPNOISEA_Octaves},
          {KxTTM_CHANGEANIMATEDTAGVALUE, KxMPNOISEA_Octaves}}},
        {KxCLID_MPRANDOM,
         {KxMPRANDOMA_Centered, V::FLAG, {1}},
         {{KxTTM_PREPANIMTAG, KxMPRANDOMA_Centered},
          {KxMM_CHANGED, KxMPRANDOMA_Centered},
          {KxTTM_CHANGEANIMATEDTAGVALUE, KxMPRANDOMA_Centered}}},
        // Support is no animated attribute: only the change notice.
        {KxCLID_MPCELLNOISE, {KxMPCNA_Support, V::F64, {1}}, {{KxMM_CHANGED, KxMPCNA_Support}}},
        // The specular node announces the change last.
        {KxCLID_MPSPECULAR,
         {KxMPSPEA_Brightness, V::F64, {3}},
         {{KxTTM_PREPANIMTAG, KxMPSPEA_Brightness},
          {KxTTM_CHANGEANIMATEDTAGVALUE, KxMPSPEA_Brightness},
          {KxMM_CHANGED, KxMPSPEA_Brightness}}},
        {KxCLID_MPCELLNOISE,
         {KxMPCNA_4DInput, V::FLAG, {1}},
         {{KxMATPRPM_SETINPUTS, 0}, {KxMM_CHANGED, KxMPCNA_4DInput}, {KxMATPRPM_UPDATENAME, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clid << " tag " << c.set.tag);
        void* o = make(spyOf(c.clid));
        ASSERT_NE(o, nullptr);
        spy().sent.clear();
        spy().on = true;
        setValue(o, c.set);
        spy().on = false;
        // Only what names the attribute, the new inputs, and a closing name update (the node base
        // announces its own input changes too).
        Sent got;
        for (const auto& s : spy().sent)
            if (s.second == int64_t(c.set.tag) || s.first == KxMATPRPM_SETINPUTS) got.push_back(s);
        if (!spy().sent.empty() && spy().sent.back().first == KxMATPRPM_UPDATENAME &&
            c.set.tag == KxMPCNA_4DInput)
            got.push_back(spy().sent.back());
        EXPECT_EQ(got, c.sent);
    }
    // At creation: no change notice.
    spy().sent.clear();
    spy().on = true;
    void* o = make(spyOf(KxCLID_MPWAVE), KxMPWAVEA_1D, 1);
    spy().on = false;
    ASSERT_NE(o, nullptr);
    for (const auto& s : spy().sent)
        EXPECT_NE(s.first, KxMM_CHANGED);
}

TEST_F(LeafTest, FourDimensionalInputAddsTheTimeInputOnce) {
    for (uint32_t tag : {KxMPNOISEA_4DInput, KxMPCNA_4DInput}) {
        uint32_t clid = tag == KxMPNOISEA_4DInput ? KxCLID_MPNOISE : KxCLID_MPCELLNOISE;
        SCOPED_TRACE(clid);
        void* o = make(spyOf(clid));
        ASSERT_NE(o, nullptr);
        int32_t firstId = 7;
        int32_t ids[1] = {firstId};
        KxSetAttrs(o, KxMATPRPA_InputIdentifiers, ids, KxTAG_END);
        spy().sent.clear();
        spy().on = true;
        KxSetAttrs(o, tag, 1, KxTAG_END);
        KxSetAttrs(o, tag, 1, KxTAG_END);
        spy().on = false;
        int32_t setInputs = 0;
        for (const auto& s : spy().sent)
            setInputs += s.first == KxMATPRPM_SETINPUTS;
        EXPECT_EQ(setInputs, 1);
        EXPECT_EQ(i32(o, KxMATPRPA_InputChannelCount), 2);
        int32_t *channels = nullptr, *idents = nullptr;
        char** names = nullptr;
        KxGetAttrs(o, KxMATPRPA_InputChannels, &channels, KxMATPRPA_InputIdentifiers, &idents,
                   KxMATPRPA_InputNames, &names, KxTAG_END);
        ASSERT_TRUE(channels && idents && names);
        EXPECT_EQ(channels[0], int32_t(KxCLID_MATSPCOORDCHANNEL));
        EXPECT_EQ(idents[0], firstId);
        EXPECT_EQ(channels[1], int32_t(KxCLID_TIMECHANNEL));
        KxSetAttrs(o, tag, 0, KxTAG_END);
        EXPECT_EQ(i32(o, KxMATPRPA_InputChannelCount), 1);
        KxGetAttrs(o, KxMATPRPA_InputChannels, &channels, KxMATPRPA_InputIdentifiers, &idents, KxTAG_END);
        EXPECT_EQ(channels[0], int32_t(KxCLID_MATSPCOORDCHANNEL));
        EXPECT_EQ(idents[0], firstId);
        EXPECT_EQ(i32(o, tag), 0);
    }
}

TEST_F(LeafTest, LevelAnswersAndDescriptions) {
    struct Case {
        uint32_t clid;
        const char* display;
        int32_t count;
        std::vector<std::string> names;
        int32_t lastChannel;
    } cases[] = {
        {KxCLID_MPNOISE,
         "Noise",
         5,
         {"Dimensions", "Octaves", "Amplitude", "Base", "Density"},
         KxCLID_VECTORCHANNEL},
        {KxCLID_MPRANDOM, "Random", 3, {"Amplitude", "Base", "Density"}, KxCLID_FLOATCHANNEL},
        {KxCLID_MPWAVE, "Wave", 2, {"Amplitude", "Base"}, KxCLID_FLOATCHANNEL},
        {KxCLID_MPCELLNOISE,
         "Cell",
         10,
         {"Dimensions", "Octaves", "Amplitude", "Amplitude variation", "Base", "Size", "Size variation",
          "Position variation", "Asymmetry", "Density"},
         KxCLID_VECTORCHANNEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        void* o = make(c.clid);
        ASSERT_NE(o, nullptr);
        const char** names = nullptr;
        const int32_t* channels = nullptr;
        const char* display = nullptr;
        void* icon = nullptr;
        KxGetAttrs(o, KxMPLEVA_PublicAttrNames, &names, KxMPLEVA_PublicAttrChannels, &channels,
                   KxMATPRPA_Name, &display, KxRA_Icon, &icon, KxTAG_END);
        EXPECT_EQ(i32(o, KxMPLEVA_EvaluateSuper), 1);
        ASSERT_EQ(i32(o, KxMPLEVA_PublicAttrCount), c.count);
        ASSERT_TRUE(names && channels && display);
        EXPECT_STREQ(display, c.display);
        EXPECT_NE(icon, nullptr);
        for (int32_t i = 0; i < c.count; i++)
            EXPECT_EQ(names[i], c.names[size_t(i)]);
        EXPECT_EQ(channels[0], int32_t(KxCLID_FLOATCHANNEL));
        EXPECT_EQ(channels[c.count - 1], c.lastChannel);
        int32_t show = 0;
        KxGetClassAttrs(c.clid, KxMATPRPCA_ShowGeneral, &show, KxTAG_END);
        EXPECT_EQ(show, 1);
    }
    void* noise = make(KxCLID_MPNOISE);
    KxTagDescr rec = {};
    EXPECT_EQ(KxSendMsgA3(noise, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Octaves"), 0, &rec), 1);
    EXPECT_EQ(rec.tag, KxMPNOISEA_Octaves);
    EXPECT_EQ(rec.type, 1u);
    EXPECT_EQ(rec.rotRep, 1);
    EXPECT_EQ(rec.name, nullptr);
    rec = {};
    EXPECT_EQ(KxSendMsgA3(noise, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Smooth"), 0, &rec), 0);
    char buf[256] = {};
    EXPECT_EQ(KxSendMsgA3(noise, KxRM_NAMEFORTAG, KxMPNOISEA_Centered, 0, buf),
              reinterpret_cast<intptr_t>(buf));
    EXPECT_STREQ(buf, "Centered");
}

TEST_F(LeafTest, ExportHandsTheParametersToTheTwin) {
    double dims = 3.5, amp = 2, sym[3] = {0.1, 0.2, 0.3};
    struct Case {
        void* node;
        uint32_t twin;
        std::vector<std::pair<uint32_t, int64_t>> values; // tags given as values
        std::vector<std::pair<uint32_t, double>> pointed; // tags given as pointers to doubles
    } cases[] = {
        {make(KxCLID_MPNOISE, KxMPNOISEA_Dimensions, &dims, KxMPNOISEA_Octaves, 6, KxMPNOISEA_Centered, 1,
              KxMPNOISEA_Smooth, 1),
         KxCLID_RMPNOISE,
         {{KxRMPNOA_Octaves, 6}, {KxRMPNOA_Centered, 8}, {KxRMPNOA_Smooth, 2}, {KxRMPNOA_1D, 0}},
         {{KxRMPNOA_Dimensions, 3.5}, {KxRMPNOA_Amplitude, 1}, {KxRMPNOA_Density, 1}}},
        {make(KxCLID_MPRANDOM, KxMPRANDOMA_Amplitude, &amp, KxMPRANDOMA_Centered, 1),
         KxCLID_RMPRANDOM,
         {{KxRMPRNDA_Centered, 2}, {KxRMPRNDA_1D, 0}},
         {{KxRMPRNDA_Amplitude, 2}, {KxRMPRNDA_Density, 0.5}}},
        {make(KxCLID_MPWAVE, KxMPWAVEA_1D, 1), KxCLID_RMPWAVE, {{KxRMPWAVEA_1D, 1}}, {{KxRMPWAVEA_Base, 0}}},
        {make(KxCLID_MPSPECULAR, KxMPSPEA_Sharpness, &amp),
         KxCLID_RMPSPECULAR,
         {},
         {{KxRMPSPEA_Sharpness, 2}, {KxRMPSPEA_Brightness, 2}}},
        {make(KxCLID_MPCELLNOISE, KxMPCNA_Shape, -2, KxMPCNA_Degree, 3, KxMPCNA_SymmetryVariation, sym,
              KxMPCNA_4DInput, 1),
         KxCLID_RMPCELLNOISE,
         {{KxRMPCNA_Shape, -2}, {KxRMPCNA_Degree, 3}, {KxRMPCNA_4DInput, 4}, {KxRMPCNA_Octaves, 1}},
         {{KxRMPCNA_SymmetryVariation, 0.1}, {KxRMPCNA_Support, 0.5}, {KxRMPCNA_Density, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twin);
        ASSERT_NE(c.node, nullptr);
        seen().twins.clear();
        EXPECT_NE(beginExport(c.node), 0);
        ASSERT_EQ(seen().twins.size(), 1u);
        const Twin& t = seen().twins[0];
        EXPECT_EQ(t.clid, c.twin);
        EXPECT_TRUE(t.made);
        for (const auto& [tag, v] : c.values) {
            ASSERT_TRUE(t.tags.count(tag)) << tag;
            EXPECT_EQ(t.tags.at(tag), v) << tag;
        }
        for (const auto& [tag, v] : c.pointed) {
            ASSERT_TRUE(t.tags.count(tag)) << tag;
            EXPECT_EQ(*reinterpret_cast<const double*>(t.tags.at(tag)), v) << tag;
        }
    }
}

// Distinctive values of every stored field of a class.
struct Stored {
    uint32_t clid;
    std::vector<Value> values;
};

std::vector<Stored> storedValues() {
    return {
        {KxCLID_MPNOISE,
         {{KxMPNOISEA_Dimensions, V::F64, {3.25}},
          {KxMPNOISEA_Octaves, V::I32, {6}},
          {KxMPNOISEA_Amplitude, V::F64, {-2}},
          {KxMPNOISEA_Base, V::F64, {0.75}},
          {KxMPNOISEA_Smooth, V::FLAG, {1}},
          {KxMPNOISEA_Centered, V::FLAG, {1}},
          {KxMPNOISEA_Density, V::VEC3, {2, 3, 4}}}},
        {KxCLID_MPRANDOM,
         {{KxMPRANDOMA_Density, V::F64, {0.25}},
          {KxMPRANDOMA_Amplitude, V::F64, {4}},
          {KxMPRANDOMA_Base, V::F64, {-1}},
          {KxMPRANDOMA_1D, V::FLAG, {1}}}},
        {KxCLID_MPWAVE,
         {{KxMPWAVEA_Amplitude, V::F64, {5}},
          {KxMPWAVEA_Base, V::F64, {6}},
          {KxMPWAVEA_Centered, V::FLAG, {1}}}},
        {KxCLID_MPCELLNOISE,
         {{KxMPCNA_Dimensions, V::F64, {1.5}},
          {KxMPCNA_Octaves, V::I32, {3}},
          {KxMPCNA_Amplitude, V::F64, {2}},
          {KxMPCNA_Base, V::F64, {0.125}},
          {KxMPCNA_Additive, V::FLAG, {1}},
          {KxMPCNA_Degree, V::I32, {4}},
          {KxMPCNA_Support, V::F64, {1.25}},
          {KxMPCNA_SupportVariation, V::F64, {0.25}},
          {KxMPCNA_AmplitudeVariation, V::F64, {0.75}},
          {KxMPCNA_PositionVariation, V::F64, {0.375}},
          {KxMPCNA_Shape, V::I32, {2}},
          {KxMPCNA_SymmetryVariation, V::VEC3, {0.5, 0.25, 1}},
          {KxMPCNA_Density, V::VEC3, {3, 2, 1}}}},
        {KxCLID_MPSPECULAR, {{KxMPSPEA_Sharpness, V::F64, {40}}, {KxMPSPEA_Brightness, V::F64, {0.5}}}},
    };
}

TEST_F(LeafTest, RecordsReadBackAsWritten) {
    for (const Stored& s : storedValues()) {
        SCOPED_TRACE(s.clid);
        void* o = make(s.clid);
        ASSERT_NE(o, nullptr);
        for (const Value& x : s.values)
            setValue(o, x);
        ASSERT_TRUE(save(o));
        std::string first = bytes();
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<KxObjectHeader*>(back)->cl->hdr.clid, s.clid);
        for (const Value& x : s.values)
            EXPECT_EQ(getValue(back, x.tag, x.kind), want(x)) << x.tag;
        ASSERT_TRUE(save(back));
        EXPECT_EQ(bytes(), first);
    }
}

// Older records: no level data before the class's own fields, and fewer fields.
TEST_F(LeafTest, OlderRecordsSkipTheLevelAndKeepDefaults) {
    struct Case {
        uint32_t clid;
        int16_t version;
        size_t ownBytes;  // the class's own fields in the current record
        size_t keptBytes; // of them, the ones the older record holds
        std::vector<Value> expect;
    } cases[] = {
        {KxCLID_MPNOISE,
         0,
         56,
         12,
         {{KxMPNOISEA_Dimensions, V::F64, {3.25}},
          {KxMPNOISEA_Octaves, V::I32, {6}},
          {KxMPNOISEA_Amplitude, V::F64, {1}},
          {KxMPNOISEA_Base, V::F64, {0}},
          {KxMPNOISEA_Smooth, V::FLAG, {0}},
          {KxMPNOISEA_Density, V::VEC3, {1, 1, 1}}}},
        {KxCLID_MPNOISE,
         2,
         56,
         32,
         {{KxMPNOISEA_Amplitude, V::F64, {-2}},
          {KxMPNOISEA_Smooth, V::FLAG, {1}},
          {KxMPNOISEA_Density, V::VEC3, {1, 1, 1}}}},
        {KxCLID_MPNOISE, 3, 56, 56, {{KxMPNOISEA_Density, V::VEC3, {2, 3, 4}}}},
        {KxCLID_MPRANDOM,
         0,
         28,
         8,
         {{KxMPRANDOMA_Density, V::F64, {0.25}},
          {KxMPRANDOMA_Amplitude, V::F64, {1}},
          {KxMPRANDOMA_1D, V::FLAG, {0}}}},
        {KxCLID_MPRANDOM, 1, 28, 28, {{KxMPRANDOMA_Base, V::F64, {-1}}, {KxMPRANDOMA_1D, V::FLAG, {1}}}},
        {KxCLID_MPWAVE, 0, 20, 16, {{KxMPWAVEA_Base, V::F64, {6}}, {KxMPWAVEA_Centered, V::FLAG, {0}}}},
        {KxCLID_MPWAVE, 1, 20, 20, {{KxMPWAVEA_Centered, V::FLAG, {1}}}},
        {KxCLID_MPCELLNOISE,
         1,
         118,
         70,
         {{KxMPCNA_Shape, V::I32, {2}},
          {KxMPCNA_PositionVariation, V::F64, {0.375}},
          {KxMPCNA_SymmetryVariation, V::VEC3, {0, 0, 0}},
          {KxMPCNA_Density, V::VEC3, {1, 1, 1}}}},
        {KxCLID_MPCELLNOISE,
         3,
         118,
         94,
         {{KxMPCNA_SymmetryVariation, V::VEC3, {0.5, 0.25, 1}}, {KxMPCNA_Density, V::VEC3, {1, 1, 1}}}},
        {KxCLID_MPCELLNOISE, 4, 118, 118, {{KxMPCNA_Density, V::VEC3, {3, 2, 1}}}},
        {KxCLID_MPSPECULAR,
         0,
         16,
         16,
         {{KxMPSPEA_Sharpness, V::F64, {40}}, {KxMPSPEA_Brightness, V::F64, {0.5}}}},
    };
    constexpr size_t emptyLevelBytes = 4; // end of children, flags
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clid << " version " << c.version);
        void* o = nullptr;
        for (const Stored& s : storedValues())
            if (s.clid == c.clid) {
                o = make(c.clid);
                for (const Value& x : s.values)
                    setValue(o, x);
            }
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(save(o));
        std::string rec = bytes();
        ASSERT_GT(rec.size(), c.ownBytes + emptyLevelBytes);
        size_t own = rec.size() - c.ownBytes;
        std::string old = rec.substr(0, own - emptyLevelBytes) + rec.substr(own, c.keptBytes);
        ASSERT_TRUE(patchVersion(old, c.clid, c.version));
        setBytes(old);
        void* back = load();
        ASSERT_NE(back, nullptr);
        for (const Value& x : c.expect)
            EXPECT_EQ(getValue(back, x.tag, x.kind), want(x)) << x.tag;
    }
}

TEST_F(LeafTest, CutRecordsFailToLoad) {
    for (uint32_t clid : leafClasses) {
        SCOPED_TRACE(clid);
        void* o = make(clid);
        ASSERT_TRUE(save(o));
        std::string rec = bytes();
        for (size_t cut : {size_t(1), size_t(8), size_t(20)}) {
            setBytes(rec.substr(0, rec.size() - cut));
            EXPECT_EQ(load(), nullptr) << cut;
        }
    }
}

TEST_F(LeafTest, ReadValuesAreNeitherClampedNorAnnounced) {
    void* o = make(KxCLID_MPRANDOM);
    ASSERT_TRUE(save(o));
    std::string rec = bytes();
    // density is the first own field, 28 bytes from the end (the test file keeps the host's byte order)
    double big = 1.5;
    memcpy(&rec[rec.size() - 28], &big, 8);
    setBytes(rec);
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getValue(back, KxMPRANDOMA_Density, V::F64), std::vector<double>{1.5});
}

TEST_F(LeafTest, SpecularReadsAColourIntoTheIlluminationChannel) {
    void* plain = make(KxCLID_MPSPECULAR);
    ASSERT_NE(plain, nullptr);
    int32_t* channels = nullptr;
    KxGetAttrs(plain, KxMATPRPA_InputChannels, &channels, KxTAG_END);
    EXPECT_EQ(i32(plain, KxMATPRPA_InputChannelCount), 1);
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels[0], int32_t(KxCLID_COLORCHANNEL));
    EXPECT_EQ(i32(plain, KxMATPRPA_OutputChannel), int32_t(KxCLID_ILMCHANNEL));
    EXPECT_EQ(i32(plain, KxMATPRPA_HasOutput), 1);
    EXPECT_EQ(getValue(plain, KxMPSPEA_Sharpness, V::F64), std::vector<double>{10});
    EXPECT_EQ(getValue(plain, KxMPSPEA_Brightness, V::F64), std::vector<double>{2});
    // The caller's list comes after the fixed tags, so it wins.
    void* custom = make(KxCLID_MPSPECULAR, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(i32(custom, KxMATPRPA_OutputChannel), int32_t(KxCLID_FLOATCHANNEL));
}

TEST_F(LeafTest, DiffuseAndMapCoordinateNodesHaveNoParameters) {
    void* diffuse = make(KxCLID_MPDIFFUSE);
    void* map = make(KxCLID_MPEVALUATEMAPCOORDS);
    ASSERT_TRUE(diffuse && map);
    EXPECT_EQ(i32(diffuse, KxMATPRPA_HasOutput), 0);
    EXPECT_EQ(str(diffuse, KxMATPRPA_Name), "Diffuse lighting");
    EXPECT_EQ(str(map, KxMATPRPA_Name), "Map");
    int32_t general = -1, inputs = -1;
    KxGetClassAttrs(KxCLID_MPEVALUATEMAPCOORDS, KxMATPRPCA_ShowGeneral, &general,
                    KxMATPRPCA_ShowInputChannels, &inputs, KxTAG_END);
    EXPECT_EQ(general, 0);
    EXPECT_EQ(inputs, 1);
    struct Case {
        void* node;
        uint32_t clid, twin;
    } cases[] = {{diffuse, KxCLID_MPDIFFUSE, KxCLID_RMPDIFFUSE},
                 {map, KxCLID_MPEVALUATEMAPCOORDS, KxCLID_RMPEVALMAPCOORDS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clid);
        void* icon = nullptr;
        KxGetAttrs(c.node, KxRA_Icon, &icon, KxTAG_END);
        EXPECT_NE(icon, nullptr);
        seen().twins.clear();
        EXPECT_NE(beginExport(c.node), 0);
        ASSERT_EQ(seen().twins.size(), 1u);
        EXPECT_EQ(seen().twins[0].clid, c.twin);
        EXPECT_TRUE(seen().twins[0].made);
        // Only the node base's data is stored: the record reads back as the same class and writes the same
        // bytes.
        ASSERT_TRUE(save(c.node));
        std::string first = bytes();
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<KxObjectHeader*>(back)->cl->hdr.clid, c.clid);
        ASSERT_TRUE(save(back));
        EXPECT_EQ(bytes(), first);
    }
}

} // namespace
} // namespace stmttest
