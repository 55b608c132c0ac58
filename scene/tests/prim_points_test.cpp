// Variable attributes and the point changes that keep them in step.
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t attrId = 0x46000007;

double* attrData(void* p, uint32_t id = attrId) {
    return reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(id)));
}

// A probe of four points with a one-word attribute holding 0, 10, 20, 30.
void* fourPoints(SceneTest&, void* p) {
    rec().probePoints = 4;
    auto* v = reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, attrId, 0, KxArgWord(1)));
    for (int i = 0; i < 4; i++)
        v[i] = 10.0 * i;
    return p;
}

TEST_F(SceneTest, VarAttrInsertFillsFromNeighbours) {
    struct Case {
        int64_t index;
        std::vector<double> expect;
    };
    const Case cases[] = {
        {2, {0, 10, 15, 20, 30}}, {3, {0, 10, 20, 25, 30}}, {4, {0, 10, 20, 30, 30}},
        {0, {0, 0, 10, 20, 30}},  {-3, {0, 0, 10, 20, 30}}, {99, {0, 10, 20, 30, 30}},
    };
    for (const Case& c : cases) {
        void* p = keep(fourPoints(*this, probe()));
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(c.index)), 1);
        double* v = attrData(p);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::vector<double>(v, v + 5), c.expect) << c.index;
    }
}

// An attribute without items gets a zero item, not a copy of a neighbour that is not there.
TEST_F(SceneTest, VarAttrInsertIntoEmptyGivesZeros) {
    void* p = keep(probe());
    rec().probePoints = 1;
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, attrId, 0, KxArgWord(3)), 0);
    rec().probePoints = 0;
    KxSendMsgA3(p, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr); // down to no items
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(0)), 1);
    double* v = attrData(p);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{0, 0, 0}));
}

TEST_F(SceneTest, VarAttrResizeDeleteAssign) {
    void* p = keep(fourPoints(*this, probe()));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_REPARAM, 0, 0, KxArgWord(6)), 1);
    double* v = attrData(p);
    EXPECT_EQ(std::vector<double>(v, v + 6), (std::vector<double>{0, 10, 20, 30, 30, 30}));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(1)), 1);
    v = attrData(p);
    EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{0, 20, 30, 30, 30}));
    uint8_t sel[5] = {1, 0, 1, 0, 0};
    rec().probePoints = 5;
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_DELSELECTEDPOINTS, 0, 0, sel), 1);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr), 1);
    v = attrData(p);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{20, 30, 30}));
    rec().probePoints = 3;
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ASSIGNPOINT, 0, 0, KxArgWord(2)), 1);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{20, 30, 20}));
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ASSIGNPOINT, 7, 0, KxArgWord(0)), 0);
    EXPECT_NE(report.text().find("Internal: index not valid"), std::string::npos);
}

TEST_F(SceneTest, VarAttrPointTypeMultipliesItems) {
    void* p = keep(probe());
    rec().probePoints = 5;
    rec().probePointType = 20;
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, attrId, 0, KxArgWord(3)), 0);
    rec().probePoints = 4;
    KxSendMsgA3(p, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    double* v = attrData(p);
    ASSERT_NE(v, nullptr);
    v[16 * 3 - 1] = 1; // 16 items of 3 words: the last word is in bounds
}

TEST_F(SceneTest, VarAttrCreateFindCopyRename) {
    void* p = keep(probe());
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, attrId, 0, KxArgWord(1)), 0); // no points
    rec().probePoints = 2;
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, attrId, 0, KxArgWord(2)), 0);
    {
        ReportCapture report;
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, attrId, 0, KxArgWord(2)), 0);
        EXPECT_NE(report.text().find("Fatal error: varattr redefinition with different size"),
                  std::string::npos);
    }
    double* src = attrData(p);
    for (int i = 0; i < 4; i++)
        src[i] = i + 1;
    // Copying into a new target creates it with the source's size.
    auto* t =
        reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_COPYVARATTR, 0x46000008, 0, KxArgWord(attrId)));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::vector<double>(t, t + 4), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_CHANGEVARATTRID, 0x46000008, 0, KxArgWord(0x46000009)), 1);
    EXPECT_EQ(attrData(p, 0x46000008), nullptr);
    EXPECT_NE(attrData(p, 0x46000009), nullptr);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(0x46000009)), 1);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(0x46000009)), 0);
}

// A smaller existing target takes only the words it holds.
TEST_F(SceneTest, VarAttrCopyIntoSmallerTargetIsBounded) {
    void* p = keep(probe());
    rec().probePoints = 2;
    auto* big = reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, attrId, 0, KxArgWord(4)));
    auto* small = reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, 0x4600000A, 0, KxArgWord(1)));
    ASSERT_TRUE(big && small);
    for (int i = 0; i < 8; i++)
        big[i] = i + 1;
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_COPYVARATTR, 0x4600000A, 0, KxArgWord(attrId)),
              reinterpret_cast<intptr_t>(small));
    EXPECT_EQ(std::vector<double>(small, small + 2), (std::vector<double>{1, 2}));
}

TEST_F(SceneTest, GetPointChecksTheIndex) {
    void* p = keep(probe());
    KxVECTOR t = vec(10, 0, 0);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    rec().probePoints = 2;
    rec().pointData = {vec(1, 2, 3), vec(4, 5, 6)};
    KxVECTOR out{};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&out), 0, KxArgWord(1)), 1);
    EXPECT_NEAR(out.x, 14, 1e-9);
    for (int64_t bad : {int64_t(-1), int64_t(2)}) {
        ReportCapture report;
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&out), 0, KxArgWord(bad)), 0);
        EXPECT_NE(report.text().find("Internal: index not valid"), std::string::npos);
    }
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

constexpr uint32_t channelSinkClass = 900806;
constexpr uint32_t channelSinkMth = 900806000;
std::vector<std::string> sinkNames;
int64_t channelSinkDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method != channelSinkMth) return KxInheritA3(cl, obj, method, p1, p2, args);
    sinkNames.push_back(reinterpret_cast<const char*>(p1));
    return 1;
}

TEST_F(SceneTest, ChannelsAddRenameRemove) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), channelSinkClass, channelSinkDispatcher, 0, KxRCA_Name,
                            "sink", KxTAG_END),
              nullptr);
    void* sink = keep(KxObjectCreate(channelSinkClass, KxTAG_END));
    void* p = keep(probe());
    EXPECT_EQ(
        KxSendMsgA3(p, KxPRIMM_ENUMCHANNELTAGS, reinterpret_cast<intptr_t>(sink), channelSinkMth, nullptr),
        0);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENUMCHANNELS, reinterpret_cast<intptr_t>(sink), channelSinkMth, nullptr),
              1);
    int64_t a =
        KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("glow"), 2, KxArgWord(0x46000100));
    EXPECT_NE(a, 0);
    EXPECT_EQ(
        KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("glow"), 2, KxArgWord(0x46000101)), a);
    KxSendMsgA3(p, KxPRIMM_RENAMECHANNELREF, reinterpret_cast<intptr_t>("glow"), 0,
                const_cast<char*>("shine"));
    sinkNames.clear();
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENUMCHANNELS, reinterpret_cast<intptr_t>(sink), channelSinkMth, nullptr),
              1);
    EXPECT_EQ(sinkNames, std::vector<std::string>{"shine"});
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(p, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    KxSendMsgA3(p, KxPRIMM_REMOVECHANNEL, 0, 0, const_cast<char*>("shine"));
    sinkNames.clear();
    KxSendMsgA3(p, KxPRIMM_ENUMCHANNELS, reinterpret_cast<intptr_t>(sink), channelSinkMth, nullptr);
    EXPECT_TRUE(sinkNames.empty());
    KxSendMsgA3(copy, KxPRIMM_ENUMCHANNELS, reinterpret_cast<intptr_t>(sink), channelSinkMth, nullptr);
    EXPECT_EQ(sinkNames, std::vector<std::string>{"shine"}); // the copy keeps its own channel
}

TEST_F(SceneTest, TagBindingsFromRegistration) {
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TOPOINTWISE, 0, 0, KxArgWord(KxPRIMA_Color)),
              KxPRIMA_PointwiseColor);
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_FROMPOINTWISE, 0, 0, KxArgWord(KxPRIMA_PointwiseColor)),
        KxPRIMA_Color);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_MAPBINDINGTOCLID, 0, 0,
                               KxArgWord(KxPRIMA_PointwiseColor)),
              431);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TOPOINTWISE, 0, 0, KxArgWord(0x46000999)), 0);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_CLEARTAGBINDING, 0, 0, KxArgWord(KxPRIMA_Color)),
              1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TOPOINTWISE, 0, 0, KxArgWord(KxPRIMA_Color)), 0);
}

} // namespace
} // namespace scenetest
