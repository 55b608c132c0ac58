// Cone: defaults, evaluation and normals, the measured radius and height, reports, handles, the base face,
// bounding box, render hand-over and the stored form.
#include <cmath>
#include <cstring>
#include <string>

#include "round_fixture.h"

namespace {
using namespace roundtest;

class ConeTest : public RoundTest {
  protected:
    void SetUp() override {
        RoundTest::SetUp();
        ASSERT_EQ(KxRegisterConeClass(app_), 1);
    }
    void* cone() { return hold(KxObjectCreate(KxCLID_CONE, KxTAG_END)); }
};

TEST_F(ConeTest, DefaultsAndMeasures) {
    void* o = cone();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(o)->name).rfind("cone", 0), 0u);
    EXPECT_NEAR(getD(o, KxCONEA_Radius), 0.1, 1e-15);
    EXPECT_NEAR(getD(o, KxCONEA_Radius2), 0.1, 1e-15);
    EXPECT_NEAR(getD(o, KxCONEA_Len), 1, 1e-15);
    EXPECT_EQ(getI(o, KxPRIMA_FaceSelection), 0x10);
    EXPECT_EQ(getI(o, KxPRIMA_PointSelection), 0);
    EXPECT_EQ(getI(o, KxPRIMA_PointCount), 9);
    EXPECT_EQ(getI(o, KxPRIMA_ComplexityV), 3);
    KxCOORDSYS cs{};
    KxGetAttrs(o, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    expectVecNear(cs.origin, {0, 1, 0}, 1e-15, __LINE__);
    expectVecNear(cs.zaxis, {0, -1, 0}, 1e-15, __LINE__);
}

TEST_F(ConeTest, EvaluationAndNormalsTable) {
    struct Case {
        uint32_t flag;
        double u, v;
        KxVECTOR point, normal;
    } cases[] = {
        {0, 0, 0, {0, 1, 0}, {0, 1, 0}},
        {0, 0, 0.25, {0.05, 1, 0}, {0, 1, 0}},
        {0, 0, 0.5, {0.1, 1, 0}, {10 / std::sqrt(101.0), -1 / std::sqrt(101.0), 0}},
        {0, 0.25, 0.75, {0, 0.5, 0.05}, {0, -1 / std::sqrt(101.0), 10 / std::sqrt(101.0)}},
        {0, 0.4, 1, {0, 0, 0}, {0, 0, 0}}, // the apex for every u (normal not checked)
        {KxCONEA_Uncovered, 0, 0, {0.1, 1, 0}, {10 / std::sqrt(101.0), -1 / std::sqrt(101.0), 0}},
        {KxCONEA_Uncovered, 0.5, 0.5, {-0.05, 0.5, 0}, {-10 / std::sqrt(101.0), -1 / std::sqrt(101.0), 0}},
        {KxCONEA_Infinite, 0, 0, {0.1, 1, 0}, {10 / std::sqrt(101.0), -1 / std::sqrt(101.0), 0}},
    };
    for (const Case& c : cases) {
        void* o = cone();
        if (c.flag) KxSetAttrs(o, c.flag, 1, KxTAG_END);
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " u " << c.u << " v " << c.v);
        expectVecNear(eval(o, c.u, c.v), c.point, 1e-9, __LINE__);
        if (c.v < 1) expectVecNear(normal(o, c.u, c.v), c.normal, 1e-9, __LINE__);
        if (c.flag) {
            EXPECT_EQ(getI(o, KxPRIMA_ComplexityV), 2);
        }
    }
    // An axis that points away from the base is turned round: the same surface.
    void* o = cone();
    KxVECTOR up{0, -1, 0};
    KxSetAttrs(o, KxCONEA_C, &up, KxTAG_END);
    expectVecNear(eval(o, 0, 0.5), {0.1, 1, 0}, 1e-9, __LINE__);
    expectVecNear(eval(o, 0, 0), {0, 1, 0}, 1e-9, __LINE__);
}

TEST_F(ConeTest, RadiusAndHeight) {
    void* o = cone();
    double len = 2;
    KxSetAttrs(o, KxCONEA_Len, &len, KxTAG_END);
    expectVecNear(getV(o, KxCONEA_P), {0, 2, 0}, 1e-12, __LINE__);
    EXPECT_NEAR(getD(o, KxCONEA_Len), 2, 1e-12);
    EXPECT_NEAR(getD(o, KxCONEA_Radius), 0.1, 1e-12);
    EXPECT_NEAR(getD(o, KxCONEA_Radius2), 0.1, 1e-12);
    expectVecNear(getV(o, KxCONEA_A), {0.05, 0, 0}, 1e-12, __LINE__);
    double r = 0.4;
    KxSetAttrs(o, KxCONEA_Radius, &r, KxTAG_END);
    EXPECT_NEAR(getD(o, KxCONEA_Radius), 0.4, 1e-12);
    EXPECT_NEAR(getD(o, KxCONEA_Radius2), 0.1, 1e-12);
    // Below the smallest length the radius is 1e-8.
    double zero = 0;
    KxSetAttrs(o, KxCONEA_Radius2, &zero, KxTAG_END);
    EXPECT_NEAR(getD(o, KxCONEA_Radius2), 1e-8, 1e-15);
    // A base plane along the axis: the radius cannot be measured and reads 1.
    KxVECTOR m{0, 1, 0};
    KxSetAttrs(o, KxCONEA_M, &m, KxTAG_END);
    EXPECT_EQ(getD(o, KxCONEA_Radius), 1.0);
    // Scaling a radius that is 0 keeps the shape as it is instead of dividing by 0.
    void* flat = cone();
    KxVECTOR none{0, 0, 0};
    KxSetAttrs(flat, KxCONEA_A, &none, KxTAG_END);
    KxSetAttrs(flat, KxCONEA_Radius, &r, KxTAG_END);
    expectVecNear(getV(flat, KxCONEA_A), {0, 0, 0}, 0, __LINE__);
}

TEST_F(ConeTest, ReportsAndOtherClassesAttributes) {
    void* o = hold(KxObjectCreate(spyOf(KxCLID_CONE), KxTAG_END));
    ASSERT_NE(o, nullptr);
    roundLog() = RoundLog{};
    KxSetAttrs(o, KxCONEA_Infinite, 1, KxTAG_END);
    EXPECT_EQ(roundLog().changes.size(), 0u);
    EXPECT_EQ(roundLog().wires, 1);
    double r = 0.2;
    KxSetAttrs(o, KxCONEA_Radius, &r, KxTAG_END);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0],
              (std::vector<std::pair<uint32_t, int64_t>>{{KxCONEA_Radius, 0}, {KxCONEA_A, 0}}));
    // The start and end handles are not the cone's to set.
    KxVECTOR far{5, 5, 5};
    KxVECTOR before = getV(o, KxCONEA_AS3D);
    KxSetAttrs(o, KxCONEA_AS3D, &far, KxTAG_END);
    expectVecNear(getV(o, KxCONEA_AS3D), before, 0, __LINE__);
    // Creation tags are applied without reports, except the radius.
    roundLog() = RoundLog{};
    KxVECTOR c{1, 0, 0};
    void* made = hold(KxObjectCreate(spyOf(KxCLID_CONE), KxCONEA_Center, &c, KxCONEA_Radius2, &r, KxTAG_END));
    expectVecNear(getV(made, KxCONEA_P), {1, 1, 0}, 1e-12, __LINE__);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0][0].first, KxCONEA_Radius2);
}

int64_t coneCountHook(int64_t data, void* object, KxVECTOR* point, int32_t index, int32_t kind) {
    reinterpret_cast<std::vector<std::pair<int32_t, KxVECTOR>>*>(data)->push_back({kind, *point});
    return 1;
}

int64_t coneFaceHook(int64_t data, void* object, KxShapePolygon* polygon, int32_t face, int32_t kind) {
    *reinterpret_cast<KxVECTOR*>(data) = polygon->corners[6];
    return 0;
}

TEST_F(ConeTest, HandlesAndBaseFace) {
    void* o = cone();
    std::vector<std::pair<int32_t, KxVECTOR>> seen;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(coneCountHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&seen)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMHANDLES, 0, 0, tags), 1);
    EXPECT_EQ(seen.size(), 9u);
    seen.clear();
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(seen.size(), 6u); // not selected: base centre, four rim points, apex
    expectVecNear(seen[0].second, {0, 1, 0}, 1e-12, __LINE__);
    expectVecNear(seen[2].second, {-0.1, 1, 0}, 1e-12, __LINE__);
    expectVecNear(seen[5].second, {0, 0, 0}, 1e-12, __LINE__);

    uint8_t* sel = nullptr;
    KxGetAttrs(o, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    handle(o, KxPRIMM_SELECTHANDLE, 0, KxHANDLE_FACE, 40);
    EXPECT_EQ(sel[4] + sel[5] + sel[6], 120);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 0, KxHANDLE_FACE), 40);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 1, KxHANDLE_FACE), 0);
    handle(o, KxPRIMM_SELECTHANDLE, 9, 0);
    handle(o, KxPRIMM_SELECTHANDLE, 1, KxHANDLE_FACE);
    int32_t total = 0;
    for (int i = 0; i < 9; i++)
        total += sel[i];
    EXPECT_EQ(total, 120);

    KxVECTOR rimPoint{};
    KxTagItem ftags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(coneFaceHook)},
                         {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&rimPoint)},
                         {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMFACES, 0, 0, ftags), 0); // the hook's answer
    expectVecNear(rimPoint, {0, 1, 0.1}, 1e-9, __LINE__);
    int32_t count = -1;
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACEPOINTLOOP, 1, 0, &count), 0);
    EXPECT_EQ(count, 0);
    // Without a base the face is the open rim, still on the base plane.
    KxSetAttrs(o, KxCONEA_Uncovered, 1, KxTAG_END);
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(o, KxPRIMM_GETFACEPOINTLOOP, 0, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 25);
    for (int i = 0; i < 25; i++)
        EXPECT_NEAR(loop[i].y, 1, 1e-12) << i;
    KxFreeMem(loop);
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 5, 1, &cs), 1); // one face: the number is not looked at
    expectVecNear(cs.origin, {0, 1, 0}, 1e-9, __LINE__);
}

TEST_F(ConeTest, BoxRenderAndAssign) {
    void* o = cone();
    double box[6];
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    const double want[6] = {-0.1, 0.1, 0, 1, -0.1, 0.1};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], want[k], 1e-12) << k;

    RoundLog& log = roundLog();
    log.vectorTags = {KxCCONEA_P1, KxCCONEA_P2, KxCCONEA_N2, KxCCONEA_M2};
    EXPECT_EQ(render(o), 1);
    EXPECT_EQ(log.compoundClass, KxCLID_CCONE);
    ASSERT_EQ(log.compoundTags.size(), 18u);
    expectVecNear(log.vectors[KxCCONEA_P1], {0, 1, 0}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCONEA_P2], {0, 0, 0}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCONEA_N2], {0, 0, 0.1}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCONEA_M2], {0.1, 0, 0}, 1e-12, __LINE__);
    std::map<uint32_t, int64_t> values(log.compoundTags.begin(), log.compoundTags.end());
    EXPECT_EQ(values[KxCCONEA_Uncovered2], 1);
    EXPECT_EQ(values[KxCCONEA_Volume], 1);

    void* sector = cone();
    KxSetAttrs(sector, KxCONEA_Sector, 1, KxTAG_END);
    handle(sector, KxPRIMM_SELECTHANDLE, 1, 0, 5);
    ASSERT_NE(KxSendMsgA3(o, KxRM_ASSIGN, 0, 0, sector), 0);
    EXPECT_EQ(getI(o, KxCONEA_Sector), 0x08);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 1, 0), 5);
}

TEST_F(ConeTest, StoredFormAndOlderVersions) {
    void* a = cone();
    KxVECTOR p{0, 3, 0};
    KxSetAttrs(a, KxCONEA_P, &p, KxCONEA_Sector, 1, KxPRIMA_FaceSelection, 0, KxTAG_END);
    uintmax_t size = writeFile(a);
    struct Case {
        int16_t version;
        uint32_t primFlags;
        int32_t faces, sector, uncovered;
    } cases[] = {
        {2, 0, 0, 0x08, 0},
        {1, 0, 0x10, 0x08, 0},
        {0, KxPRIMF_UNCOVERED1, 0x10, 0, 0x02},
        {0, KxPRIMF_SECTOR, 0x10, 0x08, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "version " << k.version);
        // Older sections take these flags from the primitive's own section, written with the object.
        if (k.primFlags) KxSendMsgA3(a, KxPRIMM_SETFLAG, 1, 0, KxArgWord(k.primFlags));
        ASSERT_EQ(writeFile(a), size);
        if (k.primFlags) KxSendMsgA3(a, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(k.primFlags));
        void* b = cone();
        ASSERT_EQ(readFile(b, k.version), 1);
        expectVecNear(getV(b, KxCONEA_P), {0, 3, 0}, 0, __LINE__);
        EXPECT_EQ(getI(b, KxPRIMA_FaceSelection), k.faces);
        EXPECT_EQ(getI(b, KxCONEA_Sector), k.sector);
        EXPECT_EQ(getI(b, KxCONEA_Uncovered), k.uncovered);
    }
    for (uintmax_t cut : {uintmax_t(1), uintmax_t(217)}) {
        ASSERT_EQ(writeFile(a), size);
        void* b = cone();
        ReportCapture report;
        EXPECT_EQ(readFile(b, 2, cut), 0) << cut;
        EXPECT_NE(report.text().find("kxcone: the file ends"), std::string::npos) << cut;
    }
}

} // namespace
