// Hyperboloid: the one-sheet surface between two planes, its measures and rules, face-sum selection,
// drag handles, box and the stored form.
#include <cmath>
#include <cstring>
#include <string>

#include "round_fixture.h"

namespace {
using namespace roundtest;

class HyperboloidTest : public RoundTest {
  protected:
    void SetUp() override {
        RoundTest::SetUp();
        ASSERT_EQ(KxRegisterHyperboloidClass(app_), 1);
    }
    void* hyperboloid() { return hold(KxObjectCreate(KxCLID_HYPERBOLOID, KxTAG_END)); }
};

TEST_F(HyperboloidTest, DefaultsAndMeasures) {
    void* o = hyperboloid();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(o)->name).rfind("hyperboloid", 0), 0u);
    struct Case {
        uint32_t tag;
        double want;
    } cases[] = {{KxHYPA_Radius, 0.1},
                 {KxHYPA_Radius2, 0.1},
                 {KxHYPA_Len, 0.1},
                 {KxHYPA_Angle1, 0.09966865249116204},
                 {KxHYPA_Angle2, 0.09966865249116204}};
    for (const Case& c : cases)
        EXPECT_NEAR(getD(o, c.tag), c.want, 1e-15) << c.tag;
    EXPECT_EQ(getI(o, KxPRIMA_DegreeU), 2);
    EXPECT_EQ(getI(o, KxPRIMA_DegreeV), 2);
    EXPECT_EQ(getI(o, KxPRIMA_FaceSelection), 0x20);
}

// x^2 + z^2 = 0.01 (1 + y^2) between y = 0 and y = 0.1; u runs from +a through -b.
TEST_F(HyperboloidTest, EvaluationTable) {
    void* o = hyperboloid();
    struct Case {
        double u, v;
        KxVECTOR want;
    } cases[] = {
        {0, 0, {0, 0, 0}},
        {0, 1, {0, 0.1, 0}},
        {0, 0.3333333333333333, {0.1, 0, 0}},
        {0, 0.6666666666666666, {0.1004987562112089, 0.1, 0}},
        {0.25, 0.5, {0, 0.05, -0.10012492197250394}},
        {0.75, 0.5, {0, 0.05, 0.10012492197250394}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
        expectVecNear(eval(o, c.u, c.v), c.want, 1e-11, __LINE__);
    }
}

// The normal belongs to the point that evaluation gives for the same parameters.
TEST_F(HyperboloidTest, NormalsMatchTheEvaluatedPoint) {
    void* o = hyperboloid();
    expectVecNear(normal(o, 0, 0.5), {0.9999875314052725, -0.0049936994291984935, 0}, 1e-10, __LINE__);
    expectVecNear(normal(o, 0.5, 0.1), {0, -1, 0}, 1e-12, __LINE__);
    expectVecNear(normal(o, 0.5, 0.9), {0, 1, 0}, 1e-12, __LINE__);
    for (double u : {0.1, 0.25, 0.4, 0.7, 0.9}) {
        KxVECTOR p = eval(o, u, 0.5), n = normal(o, u, 0.5);
        // On the side the normal points away from the axis, on the point's own side.
        EXPECT_GT(p.x * n.x + p.z * n.z, 0) << u;
        // And it is perpendicular to the surface there: the gradient of x^2 + z^2 - 0.01 y^2.
        KxVECTOR g{2 * p.x, -0.02 * p.y, 2 * p.z};
        VNorm(&g);
        expectVecNear(n, g, 1e-9, __LINE__);
    }
    // With a sector the flat faces follow the same angle rule as evaluation.
    double as = 0, ae = 3.1415926536 / 2;
    KxSetAttrs(o, KxHYPA_Sector, 1, KxHYPA_AS, &as, KxHYPA_AE, &ae, KxTAG_END);
    // u = 0.9 runs to 0.1 of the way round: on the start face, 0.3 of the way out to the rim.
    expectVecNear(eval(o, 0.9, 0.5), {0.3 * 0.10012492197250394, 0.05, 0}, 1e-10, __LINE__);
    expectVecNear(normal(o, 0.9, 0.5), {0, 0, -1}, 1e-10, __LINE__);
    expectVecNear(normal(o, 0.1, 0.5), {-1, 0, 0}, 1e-10, __LINE__);
}

TEST_F(HyperboloidTest, AttributeRules) {
    void* o = hold(KxObjectCreate(spyOf(KxCLID_HYPERBOLOID), KxTAG_END));
    roundLog() = RoundLog{};
    double quarter = 3.1415926536 / 4;
    KxSetAttrs(o, KxHYPA_Angle1, &quarter, KxTAG_END);
    expectVecNear(getV(o, KxHYPA_C), {0, 0.1, 0}, 1e-12, __LINE__);
    EXPECT_NEAR(getD(o, KxHYPA_Angle1), quarter, 1e-10);
    EXPECT_NEAR(getD(o, KxHYPA_Angle2), quarter, 1e-10);
    KxSetAttrs(o, KxHYPA_Angle2, &quarter, KxTAG_END);
    ASSERT_EQ(roundLog().changes.size(), 2u);
    for (const auto& list : roundLog().changes)
        EXPECT_EQ(list, (std::vector<std::pair<uint32_t, int64_t>>{{KxHYPA_Angle1, 0}, {KxHYPA_C, 0}}));

    roundLog() = RoundLog{};
    double r = 0.2;
    void* made = hold(KxObjectCreate(spyOf(KxCLID_HYPERBOLOID), KxHYPA_Radius, &r, KxTAG_END));
    expectVecNear(getV(made, KxHYPA_A), {0.2, 0, 0}, 1e-12, __LINE__);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0],
              (std::vector<std::pair<uint32_t, int64_t>>{{KxHYPA_Radius, 0}, {KxHYPA_A, 0}}));

    struct LenCase {
        double y1, y2, len, want1, want2;
    } lens[] = {
        {0, 0.1, 0.5, 0, 0.5},         // plane 2 moves
        {-0.5, 0.5, 0.5, -0.25, 0.25}, // equal distances: both move
        {0, 0.1, -1, 0, 1e-8},         // at least 1e-8
    };
    for (const LenCase& c : lens) {
        void* h = hyperboloid();
        KxVECTOR p1{0, c.y1, 0}, p2{0, c.y2, 0};
        KxSetAttrs(h, KxHYPA_P1, &p1, KxHYPA_P2, &p2, KxTAG_END);
        KxSetAttrs(h, KxHYPA_Len, &c.len, KxTAG_END);
        EXPECT_NEAR(getV(h, KxHYPA_P1).y, c.want1, 1e-12) << c.len;
        EXPECT_NEAR(getV(h, KxHYPA_P2).y, c.want2, 1e-12) << c.len;
    }
}

int64_t hypHandleHook(int64_t data, void* object, KxVECTOR* point, int32_t index, int32_t kind) {
    reinterpret_cast<std::vector<std::pair<int32_t, KxVECTOR>>*>(data)->push_back({index, *point});
    return 1;
}

TEST_F(HyperboloidTest, HandlesAndFaceSums) {
    void* o = hyperboloid();
    std::vector<std::pair<int32_t, KxVECTOR>> seen;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(hypHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&seen)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(seen.size(), 3u);
    expectVecNear(seen[0].second, {0, 0, 0}, 1e-12, __LINE__);
    expectVecNear(seen[1].second, {0, 0.1, 0}, 1e-12, __LINE__);
    expectVecNear(seen[2].second, {0, 0, 0}, 1e-12, __LINE__);
    EXPECT_EQ(seen[2].first, 2);

    uint8_t* sel = nullptr;
    KxGetAttrs(o, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    sel[4] = 1;
    handle(o, KxPRIMM_TOGGLEHANDLE, 0, KxHANDLE_FACE);
    EXPECT_EQ(sel[4] + sel[5] + sel[6], 0);
    handle(o, KxPRIMM_SELECTHANDLE, 1, KxHANDLE_FACE);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 1, KxHANDLE_FACE), 765);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 2, KxHANDLE_FACE), 0);
}

TEST_F(HyperboloidTest, BoxRenderAndStoredForm) {
    void* o = hyperboloid();
    double box[6];
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    const double r = 0.1004987562112089;
    const double want[6] = {-r, r, 0, 0.1, -r, r};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], want[k], 1e-11) << k;
    // The own sector bit alone keeps the full-turn sampling, which misses the rim at the start angle;
    // the primitive's sector flag samples the sector's rim.
    double as = 0, ae = 1;
    KxSetAttrs(o, KxHYPA_Sector, 1, KxHYPA_AS, &as, KxHYPA_AE, &ae, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    EXPECT_LT(box[1], r - 1e-4);
    KxSendMsgA3(o, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_SECTOR));
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    EXPECT_NEAR(box[1], r, 1e-11);
    EXPECT_NEAR(box[5], r * std::sin(1.0), 1e-9);

    RoundLog& log = roundLog();
    log.vectorTags = {KxCHYPA_Center, KxCHYPA_M2};
    EXPECT_EQ(render(o), 1);
    EXPECT_EQ(log.compoundClass, KxCLID_CHYPERBOL);
    ASSERT_EQ(log.compoundTags.size(), 18u);
    expectVecNear(log.vectors[KxCHYPA_M2], {0.1, 0, 0}, 1e-12, __LINE__);
    std::map<uint32_t, int64_t> values(log.compoundTags.begin(), log.compoundTags.end());
    EXPECT_EQ(values[KxCHYPA_Sector], 0x08);

    KxSetAttrs(o, KxPRIMA_FaceSelection, 0, KxTAG_END);
    uintmax_t size = writeFile(o);
    for (int16_t version : {int16_t(2), int16_t(1)}) {
        ASSERT_EQ(writeFile(o), size);
        void* b = hyperboloid();
        ASSERT_EQ(readFile(b, version), 1);
        EXPECT_EQ(getI(b, KxHYPA_Sector), 0x08);
        EXPECT_EQ(getI(b, KxPRIMA_FaceSelection), version == 1 ? 0x20 : 0);
        EXPECT_NEAR(getD(b, KxHYPA_AE), 1, 1e-12);
    }
    ASSERT_EQ(writeFile(o), size);
    void* b = hyperboloid();
    ReportCapture report;
    EXPECT_EQ(readFile(b, 2, 20), 0);
    EXPECT_NE(report.text().find("kxhyperb: the file ends"), std::string::npos);
}

// Cases whose formulas divide by zero keep the shape as it is and evaluate to finite points.
TEST_F(HyperboloidTest, DegenerateCasesStayFinite) {
    // A plane-2 trace parallel to the asymptote at angle 0: the rim is the one crossing of the branch.
    void* o = hyperboloid();
    KxVECTOR m2{0.1, 1, 0};
    KxSetAttrs(o, KxHYPA_M2, &m2, KxTAG_END);
    KxVECTOR rim = eval(o, 0, 0.6666666666666666);
    EXPECT_TRUE(std::isfinite(rim.x) && std::isfinite(rim.y) && std::isfinite(rim.z));
    EXPECT_NEAR(rim.y, -4.95, 1e-9);
    EXPECT_NEAR(rim.x, 0.1 * std::sqrt(1 + 4.95 * 4.95), 1e-9);
    // A zero waist axis cannot be scaled to a radius; a zero axis vector has no length to set.
    void* flat = hyperboloid();
    KxVECTOR none{0, 0, 0};
    double r = 0.3, angle = 0.5;
    KxSetAttrs(flat, KxHYPA_A, &none, KxHYPA_C, &none, KxTAG_END);
    KxSetAttrs(flat, KxHYPA_Radius, &r, KxHYPA_Angle1, &angle, KxTAG_END);
    expectVecNear(getV(flat, KxHYPA_A), none, 0, __LINE__);
    expectVecNear(getV(flat, KxHYPA_C), none, 0, __LINE__);
    EXPECT_TRUE(std::isfinite(getD(flat, KxHYPA_Angle1)));
}

} // namespace
