// Cut cone: defaults and measures, evaluation and normals, the length and radius rules, reports, handles,
// faces, bounding box, render hand-over and the stored form.
#include <cmath>
#include <cstring>
#include <string>

#include "round_fixture.h"

namespace {
using namespace roundtest;

class CutConeTest : public RoundTest {
  protected:
    void SetUp() override {
        RoundTest::SetUp();
        ASSERT_EQ(KxRegisterCutConeClass(app_), 1);
    }
    void* cutCone() { return hold(KxObjectCreate(KxCLID_CUTCONE, KxTAG_END)); }
};

TEST_F(CutConeTest, DefaultsAndMeasures) {
    void* o = cutCone();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(o)->name).rfind("cut cone", 0), 0u);
    struct Case {
        uint32_t tag;
        double want;
    } cases[] = {{KxCUTCONEA_Len, 0.1},
                 {KxCUTCONEA_Radius, 0},
                 {KxCUTCONEA_Radius2, 0},
                 {KxCUTCONEA_Radius3, 0.01},
                 {KxCUTCONEA_Radius4, 0.01}};
    for (const Case& c : cases)
        EXPECT_NEAR(getD(o, c.tag), c.want, 1e-15) << c.tag;
    EXPECT_EQ(getI(o, KxPRIMA_FaceSelection), 0x20);
    EXPECT_EQ(getI(o, KxPRIMA_ComplexityV), 4);
    EXPECT_NEAR(getD(o, KxCUTCONEA_AE) - getD(o, KxCUTCONEA_AS), 6.2831853072, 1e-12);
}

TEST_F(CutConeTest, EvaluationAndNormalsTable) {
    const double s101 = std::sqrt(101.0);
    struct Case {
        uint32_t flag;
        double u, v;
        KxVECTOR point, normal;
    } cases[] = {
        {0, 0, 0, {0, 0, 0}, {0, -1, 0}},
        {0, 0, 1, {0, 0.1, 0}, {0, 1, 0}},
        {0, 0, 0.3333333333333333, {0, 0, 0}, {10 / s101, -1 / s101, 0}},
        {0, 0, 0.6666666666666666, {0.01, 0.1, 0}, {10 / s101, -1 / s101, 0}},
        {0, 0, 0.5, {0.005, 0.05, 0}, {10 / s101, -1 / s101, 0}},
        {0, 0, 0.8333333333333333, {0.005, 0.1, 0}, {0, 1, 0}},
        {KxCUTCONEA_Uncovered2, 0, 0.25, {0, 0, 0}, {0, -1, 0}},
        {KxCUTCONEA_Uncovered2, 0, 1, {0.01, 0.1, 0}, {10 / s101, -1 / s101, 0}},
        {KxCUTCONEA_Infinite, 0, 0, {0, 0, 0}, {10 / s101, -1 / s101, 0}},
        {KxCUTCONEA_Infinite, 0.5, 1, {-0.01, 0.1, 0}, {-10 / s101, -1 / s101, 0}},
    };
    for (const Case& c : cases) {
        for (bool turned : {false, true}) {
            void* o = cutCone();
            if (c.flag) KxSetAttrs(o, c.flag, 1, KxTAG_END);
            // An axis pointing away from the planes gives the same surface.
            KxVECTOR away{0, -1, 0};
            if (turned) KxSetAttrs(o, KxCUTCONEA_C, &away, KxTAG_END);
            SCOPED_TRACE(testing::Message()
                         << "flag " << c.flag << " u " << c.u << " v " << c.v << " turned " << turned);
            expectVecNear(eval(o, c.u, c.v), c.point, 1e-9, __LINE__);
            expectVecNear(normal(o, c.u, c.v), c.normal, 1e-9, __LINE__);
        }
    }
    void* o = cutCone();
    KxSetAttrs(o, KxCUTCONEA_Uncovered2, 1, KxTAG_END);
    EXPECT_EQ(getI(o, KxPRIMA_ComplexityV), 3);
    KxSetAttrs(o, KxCUTCONEA_Infinite, 1, KxTAG_END);
    EXPECT_EQ(getI(o, KxPRIMA_ComplexityV), 2);
}

TEST_F(CutConeTest, LengthRule) {
    void* o = cutCone();
    double len = 0.5;
    KxSetAttrs(o, KxCUTCONEA_Len, &len, KxTAG_END);
    expectVecNear(getV(o, KxCUTCONEA_P2), {0, 0.5, 0}, 1e-12, __LINE__);
    expectVecNear(getV(o, KxCUTCONEA_M2), {0.1, 0, 0}, 1e-12, __LINE__);
    expectVecNear(getV(o, KxCUTCONEA_P1), {0, 0, 0}, 1e-12, __LINE__);
    EXPECT_NEAR(getD(o, KxCUTCONEA_Len), 0.5, 1e-12);
    // A plane along the axis: the length cannot be measured; nothing changes and nothing is reported.
    void* spy = hold(KxObjectCreate(spyOf(KxCLID_CUTCONE), KxTAG_END));
    KxVECTOR side{0, 1, 0};
    KxSetAttrs(spy, KxCUTCONEA_M2, &side, KxTAG_END);
    KxVECTOR before = getV(spy, KxCUTCONEA_P2);
    roundLog() = RoundLog{};
    KxSetAttrs(spy, KxCUTCONEA_Len, &len, KxTAG_END);
    expectVecNear(getV(spy, KxCUTCONEA_P2), before, 0, __LINE__);
    EXPECT_EQ(roundLog().changes.size(), 0u);
    EXPECT_EQ(roundLog().wires, 0);
}

TEST_F(CutConeTest, RadiusRules) {
    void* o = cutCone();
    double r = 0.005;
    KxSetAttrs(o, KxCUTCONEA_Radius, &r, KxTAG_END);
    KxVECTOR* pts = nullptr;
    KxGetAttrs(o, KxPRIMA_Points, &pts, KxTAG_END);
    ASSERT_NE(pts, nullptr);
    expectVecNear(pts[0], {0, -0.1, 0}, 1e-12, __LINE__);
    expectVecNear(pts[1], {0.05, -0.1, 0}, 1e-12, __LINE__);
    expectVecNear(pts[2], {0, -0.1, 0.05}, 1e-12, __LINE__);
    expectVecNear(pts[3], {0, 0.9, 0}, 1e-12, __LINE__);
    struct Case {
        uint32_t tag;
        double want;
    } after[] = {{KxCUTCONEA_Radius, 0.005},
                 {KxCUTCONEA_Radius2, 0.005},
                 {KxCUTCONEA_Radius3, 0.01},
                 {KxCUTCONEA_Radius4, 0.01}};
    for (const Case& c : after)
        EXPECT_NEAR(getD(o, c.tag), c.want, 1e-12) << c.tag;

    // With the apex in plane 1 the cone cannot slide: Radius3 leaves the shape, but is still reported.
    void* spy = hold(KxObjectCreate(spyOf(KxCLID_CUTCONE), KxTAG_END));
    KxVECTOR* sp = nullptr;
    KxGetAttrs(spy, KxPRIMA_Points, &sp, KxTAG_END);
    KxVECTOR keep[12];
    memcpy(keep, sp, sizeof keep);
    roundLog() = RoundLog{};
    double r3 = 0.03;
    KxSetAttrs(spy, KxCUTCONEA_Radius3, &r3, KxTAG_END);
    for (int i = 0; i < 12; i++)
        expectVecNear(sp[i], keep[i], 1e-15, __LINE__);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0][0].first, KxCUTCONEA_Radius3);

    // Radius4 doubles b and reports itself and B, also inside a creation.
    roundLog() = RoundLog{};
    double r4 = 0.02;
    void* made = hold(KxObjectCreate(spyOf(KxCLID_CUTCONE), KxCUTCONEA_Radius4, &r4, KxTAG_END));
    EXPECT_NEAR(getD(made, KxCUTCONEA_Radius4), 0.02, 1e-12);
    EXPECT_NEAR(getD(made, KxCUTCONEA_Radius2), 0, 1e-15);
    expectVecNear(getV(made, KxCUTCONEA_B), {0, 0, 0.2}, 1e-12, __LINE__);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0],
              (std::vector<std::pair<uint32_t, int64_t>>{{KxCUTCONEA_Radius4, 0}, {KxCUTCONEA_B, 0}}));
    // Scaling b by a semi-axis that is 0 keeps b as it is instead of dividing by 0.
    double r2 = 0.3;
    KxVECTOR b = getV(made, KxCUTCONEA_B);
    KxSetAttrs(made, KxCUTCONEA_Radius2, &r2, KxTAG_END);
    expectVecNear(getV(made, KxCUTCONEA_B), b, 0, __LINE__);
}

TEST_F(CutConeTest, FlagsAreNotReportedButRedrawn) {
    void* o = hold(KxObjectCreate(spyOf(KxCLID_CUTCONE), KxTAG_END));
    for (uint32_t tag :
         {KxCUTCONEA_Infinite, KxCUTCONEA_Sector, KxCUTCONEA_Uncovered1, KxCUTCONEA_Uncovered2}) {
        roundLog() = RoundLog{};
        KxSetAttrs(o, tag, 1, KxTAG_END);
        EXPECT_EQ(roundLog().changes.size(), 0u) << tag;
        EXPECT_EQ(roundLog().wires, 1) << tag;
    }
    EXPECT_EQ(getI(o, KxCUTCONEA_Uncovered2), 0x04);
    // Center moves all twelve points; one point alone moves only itself.
    KxVECTOR c{1, 1, 1};
    KxSetAttrs(o, KxCUTCONEA_Center, &c, KxTAG_END);
    expectVecNear(getV(o, KxCUTCONEA_P2), {1, 1.1, 1}, 1e-12, __LINE__);
    KxVECTOR apex{0, 0, 0};
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_SETPOINT, 0, 0, &apex), 1);
    expectVecNear(getV(o, KxCUTCONEA_Center), {0, 0, 0}, 1e-12, __LINE__);
    expectVecNear(getV(o, KxCUTCONEA_P1), {1, 1, 1}, 1e-12, __LINE__);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_SETPOINT, 12, 0, &apex), 0);
}

int64_t ccHandleHook(int64_t data, void* object, KxVECTOR* point, int32_t index, int32_t kind) {
    reinterpret_cast<std::vector<std::pair<int32_t, KxVECTOR>>*>(data)->push_back({index, *point});
    return 1;
}

int64_t ccFaceCounter(int64_t data, void* object, KxShapePolygon* polygon, int32_t face, int32_t kind) {
    (*reinterpret_cast<int32_t*>(data))++;
    return 0;
}

TEST_F(CutConeTest, HandlesAndFaces) {
    void* o = cutCone();
    std::vector<std::pair<int32_t, KxVECTOR>> seen;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(ccHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&seen)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(seen.size(), 10u); // not selected: no points, every line meets both planes
    EXPECT_EQ(seen[0].first, 0);
    expectVecNear(seen[0].second, {0, 0, 0}, 1e-12, __LINE__);
    expectVecNear(seen[1].second, {0, 0.1, 0}, 1e-12, __LINE__);
    expectVecNear(seen[3].second, {0.01, 0.1, 0}, 1e-12, __LINE__);

    uint8_t* sel = nullptr;
    KxGetAttrs(o, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    struct Toggle {
        uint8_t before[3];
        uint8_t after;
    } toggles[] = {{{255, 0, 0}, 0}, {{1, 1, 0}, 255}};
    for (const Toggle& t : toggles) {
        memcpy(sel + 4, t.before, 3);
        handle(o, KxPRIMM_TOGGLEHANDLE, 0, KxHANDLE_FACE);
        EXPECT_EQ(sel[4], t.after);
        EXPECT_EQ(sel[6], t.after);
    }
    // Any kind but a face names a point: the origin kind selects the apex's byte.
    handle(o, KxPRIMM_SELECTHANDLE, 0, KxHANDLE_ORIGIN);
    EXPECT_EQ(sel[0], 255);
    uint8_t before[12];
    memcpy(before, sel, 12);
    handle(o, KxPRIMM_SELECTHANDLE, 12, 0, 3);
    handle(o, KxPRIMM_SELECTHANDLE, 2, KxHANDLE_FACE, 3);
    handle(o, KxPRIMM_TOGGLEHANDLE, -5, KxHANDLE_ORIGIN);
    EXPECT_EQ(memcmp(before, sel, 12), 0);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 12, 0), 0);

    int32_t calls = 0;
    KxTagItem ftags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(ccFaceCounter)},
                         {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&calls)},
                         {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMFACES, 0, 0, ftags), 1);
    EXPECT_EQ(calls, 1);
    int32_t count = -1;
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACEPOINTLOOP, 1, 1, &count), 0);
    EXPECT_EQ(count, 0);
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(o, KxPRIMM_GETFACEPOINTLOOP, 1, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 25);
    expectVecNear(loop[0], loop[24], 0, __LINE__);
    expectVecNear(loop[0], {0.01, 0.1, 0}, 1e-12, __LINE__);
    KxFreeMem(loop);
}

TEST_F(CutConeTest, BoxRenderAndAssign) {
    void* o = cutCone();
    double box[6];
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    const double want[6] = {-0.01, 0.01, 0, 0.1, -0.01, 0.01};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], want[k], 1e-12) << k;

    RoundLog& log = roundLog();
    log.vectorTags = {KxCCONEA_P2, KxCCONEA_N1, KxCCONEA_M1};
    KxSetAttrs(o, KxCUTCONEA_Uncovered1, 1, KxTAG_END);
    EXPECT_EQ(render(o, KxPRIMM_BEGINRENDERSURFACE), 1);
    EXPECT_EQ(log.compoundClass, KxCLID_CCONE);
    ASSERT_EQ(log.compoundTags.size(), 18u);
    expectVecNear(log.vectors[KxCCONEA_P2], {0, 0.1, 0}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCONEA_N1], {0, 0, 0.1}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCONEA_M1], {0.1, 0, 0}, 1e-12, __LINE__);
    std::map<uint32_t, int64_t> values(log.compoundTags.begin(), log.compoundTags.end());
    EXPECT_EQ(values[KxCCONEA_Uncovered1], 0x02);
    EXPECT_EQ(values[KxCCONEA_Uncovered2], 0);
    EXPECT_EQ(values[KxCCONEA_Volume], 0);

    void* source = cutCone();
    KxSetAttrs(source, KxCUTCONEA_Sector, 1, KxTAG_END);
    handle(source, KxPRIMM_SELECTHANDLE, 7, 0, 77);
    ASSERT_NE(KxSendMsgA3(o, KxRM_ASSIGN, 0, 0, source), 0);
    EXPECT_EQ(getI(o, KxCUTCONEA_Sector), 0x08);
    EXPECT_EQ(getI(o, KxCUTCONEA_Uncovered1), 0);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 7, 0), 77);
}

TEST_F(CutConeTest, StoredFormAndOlderVersions) {
    void* a = cutCone();
    KxVECTOR p2{0, 0.7, 0};
    KxSetAttrs(a, KxCUTCONEA_P2, &p2, KxCUTCONEA_Uncovered2, 1, KxPRIMA_FaceSelection, 0, KxTAG_END);
    uintmax_t size = writeFile(a);
    struct Case {
        int16_t version;
        uint32_t primFlags;
        int32_t faces, uncovered1, uncovered2, sector;
    } cases[] = {
        {2, 0, 0, 0, 0x04, 0},
        {1, 0, 0x20, 0, 0x04, 0},
        {0, KxPRIMF_UNCOVERED1, 0x20, 0x02, 0, 0},
        {0, KxPRIMF_UNCOVERED2 | KxPRIMF_SECTOR, 0x20, 0, 0x04, 0x08},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "version " << k.version);
        // Older sections take these flags from the primitive's own section, written with the object.
        if (k.primFlags) KxSendMsgA3(a, KxPRIMM_SETFLAG, 1, 0, KxArgWord(k.primFlags));
        ASSERT_EQ(writeFile(a), size);
        if (k.primFlags) KxSendMsgA3(a, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(k.primFlags));
        void* b = cutCone();
        ASSERT_EQ(readFile(b, k.version), 1);
        expectVecNear(getV(b, KxCUTCONEA_P2), {0, 0.7, 0}, 0, __LINE__);
        EXPECT_EQ(getI(b, KxPRIMA_FaceSelection), k.faces);
        EXPECT_EQ(getI(b, KxCUTCONEA_Uncovered1), k.uncovered1);
        EXPECT_EQ(getI(b, KxCUTCONEA_Uncovered2), k.uncovered2);
        EXPECT_EQ(getI(b, KxCUTCONEA_Sector), k.sector);
    }
    for (uintmax_t cut : {uintmax_t(1), uintmax_t(289)}) {
        ASSERT_EQ(writeFile(a), size);
        void* b = cutCone();
        ReportCapture report;
        EXPECT_EQ(readFile(b, 2, cut), 0) << cut;
        EXPECT_NE(report.text().find("kxcutcon: the file ends"), std::string::npos) << cut;
    }
}

} // namespace
