// Ellipsoid segment: the slice of an ellipsoid between two planes along meridian arcs, its depth, length
// and radius rules, handles, faces, box, render hand-over and the stored form.
#include <cmath>
#include <cstring>
#include <string>

#include "round_fixture.h"

namespace {
using namespace roundtest;

class EllipsoidSegmentTest : public RoundTest {
  protected:
    void SetUp() override {
        RoundTest::SetUp();
        ASSERT_EQ(KxRegisterEllipsoidSegmentClass(app_), 1);
    }
    void* segment() { return hold(KxObjectCreate(KxCLID_ELLIPSOIDSEGMENT, KxTAG_END)); }
};

TEST_F(EllipsoidSegmentTest, DefaultsAndMeasures) {
    void* o = segment();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(o)->name).rfind("ellipsoid segment", 0), 0u);
    struct Case {
        uint32_t tag;
        double want;
    } cases[] = {{KxELLSEGA_Len, 0.1},        {KxELLSEGA_LengthA, 0.1}, {KxELLSEGA_LengthB, 0.1},
                 {KxELLSEGA_LengthC, 1},      {KxELLSEGA_Radius, 0.1},  {KxELLSEGA_AS, 0},
                 {KxELLSEGA_AE, 6.2831853072}};
    for (const Case& c : cases)
        EXPECT_NEAR(getD(o, c.tag), c.want, 1e-15) << c.tag;
    EXPECT_EQ(getI(o, KxPRIMA_FaceSelection), 0x20);
    EXPECT_EQ(getI(o, KxPRIMA_ComplexityV), 4);
    EXPECT_EQ(getI(o, KxPRIMA_DegreeU), 2);
}

TEST_F(EllipsoidSegmentTest, EvaluationTable) {
    struct Case {
        uint32_t flags[2];
        double u, v;
        KxVECTOR want;
    } cases[] = {
        {{0, 0}, 0, 0, {0, 0, 0}},
        {{0, 0}, 0, 1, {0, 0.1, 0}},
        {{0, 0}, 0, 0.3333333333333333, {0.1, 0, 0}},
        {{0, 0}, 0, 0.5, {0.0998749217771909, 0.05, 0}},
        {{0, 0}, 1, 0.5, {0.0998749217771909, 0.05, 0}},
        {{0, 0}, 0, 0.6666666666666666, {0.099498743710662, 0.1, 0}},
        {{0, 0}, 0.25, 0.5, {0, 0.05, -0.0998749217771909}},
        {{0, 0}, 0.75, 0.5, {0, 0.05, 0.0998749217771909}},
        {{KxELLSEGA_Uncovered1, 0}, 0, 0, {0.1, 0, 0}},
        {{KxELLSEGA_Uncovered1, 0}, 0, 1, {0, 0.1, 0}},
        {{KxELLSEGA_Uncovered1, KxELLSEGA_Uncovered2}, 0, 0.5, {0.0998749217771909, 0.05, 0}},
        {{KxELLSEGA_Sector, 0}, 0, 0.5, {0, 0.05, 0}},
        {{KxELLSEGA_Sector, 0}, 1, 0.5, {0, 0.05, 0}},
        {{KxELLSEGA_Sector, 0}, 0.3333333333333333, 0.5, {0.0998749217771909, 0.05, 0}},
    };
    for (const Case& c : cases) {
        void* o = segment();
        for (uint32_t f : c.flags)
            if (f) KxSetAttrs(o, f, 1, KxTAG_END);
        SCOPED_TRACE(testing::Message()
                     << "flags " << c.flags[0] << "," << c.flags[1] << " u " << c.u << " v " << c.v);
        expectVecNear(eval(o, c.u, c.v), c.want, 1e-10, __LINE__);
    }
    void* o = segment();
    KxSetAttrs(o, KxELLSEGA_Uncovered1, 1, KxELLSEGA_Uncovered2, 1, KxTAG_END);
    EXPECT_EQ(getI(o, KxPRIMA_ComplexityV), 2);
}

TEST_F(EllipsoidSegmentTest, NormalsMatchTheEvaluatedPoint) {
    void* o = segment();
    expectVecNear(normal(o, 0, 0.5), {0.9999874689072256, 0.005006199009287233, 0}, 1e-10, __LINE__);
    expectVecNear(normal(o, 0.3, 0.1), {0, -1, 0}, 1e-12, __LINE__);
    expectVecNear(normal(o, 0.3, 0.9), {0, 1, 0}, 1e-12, __LINE__);
    for (double u : {0.1, 0.25, 0.4, 0.7, 0.9}) {
        KxVECTOR p = eval(o, u, 0.5), n = normal(o, u, 0.5);
        // Perpendicular to x^2/0.01 + y^2 + z^2/0.01 = 1 at the evaluated point.
        KxVECTOR g{p.x / 0.01, p.y, p.z / 0.01};
        VNorm(&g);
        expectVecNear(n, g, 1e-9, __LINE__);
    }
    // A plane through the pole: the normal there is the axis outwards, not a division by zero.
    KxVECTOR pole{0, 1, 0};
    KxSetAttrs(o, KxELLSEGA_P2, &pole, KxTAG_END);
    KxVECTOR n = normal(o, 0, 0.6666666666666666);
    expectVecNear(n, {0, 1, 0}, 1e-9, __LINE__);
}

TEST_F(EllipsoidSegmentTest, DepthRule) {
    struct Case {
        double y1, y2, depth, want1, want2, reads;
    } cases[] = {
        {0, 0.1, 0.5, -0.4, 0.1, 0.5},
        {0, 0.1, 3, -1, 1, 2},           // both planes stop at the poles
        {0.2, 0.2, 0.3, -0.1, 0.2, 0.3}, // one axis point: plane 1 goes below plane 2
    };
    for (const Case& c : cases) {
        void* o = segment();
        KxVECTOR p1{0, c.y1, 0}, p2{0, c.y2, 0};
        KxSetAttrs(o, KxELLSEGA_P1, &p1, KxELLSEGA_P2, &p2, KxTAG_END);
        KxSetAttrs(o, KxELLSEGA_Len, &c.depth, KxTAG_END);
        EXPECT_NEAR(getV(o, KxELLSEGA_P1).y, c.want1, 1e-12) << c.depth;
        EXPECT_NEAR(getV(o, KxELLSEGA_P2).y, c.want2, 1e-12) << c.depth;
        EXPECT_NEAR(getD(o, KxELLSEGA_Len), c.reads, 1e-12) << c.depth;
    }
}

TEST_F(EllipsoidSegmentTest, LengthAndRadiusRules) {
    void* o = hold(KxObjectCreate(spyOf(KxCLID_ELLIPSOIDSEGMENT), KxTAG_END));
    roundLog() = RoundLog{};
    double zero = 0, back = -0.3;
    KxSetAttrs(o, KxELLSEGA_LengthA, &zero, KxTAG_END);
    expectVecNear(getV(o, KxELLSEGA_A), {1e-8, 0, 0}, 1e-20, __LINE__);
    KxSetAttrs(o, KxELLSEGA_LengthA, &back, KxTAG_END);
    expectVecNear(getV(o, KxELLSEGA_A), {-0.3, 0, 0}, 1e-12, __LINE__);
    EXPECT_EQ(roundLog().changes.size(), 0u); // told to the superclass only

    roundLog() = RoundLog{};
    double r = 0.2;
    void* made = hold(KxObjectCreate(spyOf(KxCLID_ELLIPSOIDSEGMENT), KxELLSEGA_Radius, &r, KxTAG_END));
    expectVecNear(getV(made, KxELLSEGA_A), {0.2, 0, 0}, 1e-12, __LINE__);
    expectVecNear(getV(made, KxELLSEGA_B), {0, 0, -0.2}, 1e-12, __LINE__);
    EXPECT_NEAR(getD(made, KxELLSEGA_Radius), 0.2, 1e-12);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0].size(), 3u);

    double quarter = 3.1415926536 / 2;
    KxSetAttrs(o, KxELLSEGA_AS, &quarter, KxTAG_END);
    KxVECTOR* pts = nullptr;
    KxGetAttrs(o, KxPRIMA_Points, &pts, KxTAG_END);
    // 1.1 times the section's b at the start angle (a was reversed above; b is untouched).
    EXPECT_NEAR(pts[10].z, 0.11, 1e-9);

    roundLog() = RoundLog{};
    for (uint32_t tag : {KxELLSEGA_Sector, KxELLSEGA_Uncovered1, KxELLSEGA_Uncovered2})
        KxSetAttrs(o, tag, 1, KxTAG_END);
    EXPECT_EQ(roundLog().changes.size(), 0u);
    EXPECT_EQ(roundLog().wires, 3);
}

int64_t esHandleHook(int64_t data, void* object, KxVECTOR* point, int32_t index, int32_t kind) {
    reinterpret_cast<std::vector<std::pair<int32_t, KxVECTOR>>*>(data)->push_back({index, *point});
    return 1;
}

TEST_F(EllipsoidSegmentTest, HandlesFacesAndBox) {
    void* o = segment();
    std::vector<std::pair<int32_t, KxVECTOR>> seen;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(esHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&seen)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(seen.size(), 3u);
    expectVecNear(seen[1].second, {0, 0.1, 0}, 1e-12, __LINE__);
    expectVecNear(seen[2].second, {0, 0, 0}, 1e-12, __LINE__);

    uint8_t* sel = nullptr;
    KxGetAttrs(o, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    struct Toggle {
        uint8_t before[3];
        uint8_t after;
    } toggles[] = {{{255, 0, 0}, 0}, {{1, 1, 0}, 255}};
    for (const Toggle& t : toggles) {
        memcpy(sel + 4, t.before, 3);
        handle(o, KxPRIMM_TOGGLEHANDLE, 0, KxHANDLE_FACE);
        EXPECT_EQ(sel[5], t.after);
    }
    uint8_t before[12];
    memcpy(before, sel, 12);
    handle(o, KxPRIMM_SELECTHANDLE, 12, 0, 9);
    handle(o, KxPRIMM_SELECTHANDLE, 2, KxHANDLE_FACE, 9);
    EXPECT_EQ(memcmp(before, sel, 12), 0);

    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 0, 1, &cs), 1);
    expectVecNear(cs.origin, {0, 0, 0}, 1e-11, __LINE__);
    expectVecNear(cs.xaxis, {0, 1, 0}, 1e-12, __LINE__);
    expectVecNear(cs.yaxis, {1, 0, 0}, 1e-12, __LINE__);
    expectVecNear(cs.zaxis, {0, 0, -1}, 1e-12, __LINE__);

    double box[6];
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    const double want[6] = {-0.1, 0.1, 0, 0.1, -0.1, 0.1};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], want[k], 1e-12) << k;
}

TEST_F(EllipsoidSegmentTest, RenderAssignAndStoredForm) {
    void* o = segment();
    RoundLog& log = roundLog();
    log.vectorTags = {KxCSPHA_C, KxCSPHA_U2};
    EXPECT_EQ(render(o), 1);
    EXPECT_EQ(log.compoundClass, KxCLID_CSPHERE);
    ASSERT_EQ(log.compoundTags.size(), 18u);
    expectVecNear(log.vectors[KxCSPHA_C], {0, 1, 0}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCSPHA_U2], {0.1, 0, 0}, 1e-12, __LINE__);
    std::map<uint32_t, int64_t> values(log.compoundTags.begin(), log.compoundTags.end());
    EXPECT_EQ(values[KxCSPHA_NoCut], 0);
    EXPECT_EQ(values[KxCSPHA_Volume], 1);

    void* source = segment();
    KxSetAttrs(source, KxELLSEGA_Uncovered2, 1, KxTAG_END);
    handle(source, KxPRIMM_SELECTHANDLE, 3, 0, 12);
    ASSERT_NE(KxSendMsgA3(o, KxRM_ASSIGN, 0, 0, source), 0);
    EXPECT_EQ(getI(o, KxELLSEGA_Uncovered2), 0x04);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 3, 0), 12);

    // Older sections take these flags from the primitive's own section, written with the object.
    KxSendMsgA3(source, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_UNCOVERED1 | KxPRIMF_SECTOR));
    uintmax_t size = writeFile(source);
    void* b = segment();
    ASSERT_EQ(readFile(b, 0), 1);
    EXPECT_EQ(getI(b, KxELLSEGA_Uncovered1), 0x02);
    EXPECT_EQ(getI(b, KxELLSEGA_Sector), 0x08);
    EXPECT_EQ(getI(b, KxPRIMA_FaceSelection), 0x20);
    ASSERT_EQ(writeFile(source), size);
    void* c = segment();
    ASSERT_EQ(readFile(c, 2), 1);
    EXPECT_EQ(getI(c, KxELLSEGA_Uncovered2), 0x04);
    ASSERT_EQ(writeFile(source), size);
    ReportCapture report;
    EXPECT_EQ(readFile(segment(), 2, 5), 0);
    EXPECT_NE(report.text().find("kxellseg: the file ends"), std::string::npos);
}

} // namespace
