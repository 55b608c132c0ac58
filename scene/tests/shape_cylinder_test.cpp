// Cylinder: defaults, evaluation and normals over bands and sectors, attribute rules, handles, faces,
// bounding box, grids, render hand-over and the stored form.
#include <cmath>
#include <cstring>
#include <string>

#include "round_fixture.h"

namespace {
using namespace roundtest;

constexpr double cylPi = 3.1415926536;

class CylinderTest : public RoundTest {
  protected:
    void SetUp() override {
        RoundTest::SetUp();
        ASSERT_EQ(KxRegisterCylinderClass(app_), 1);
    }
    void* cylinder() { return hold(KxObjectCreate(KxCLID_CYLINDER, KxTAG_END)); }
    void* spyCylinder() { return hold(KxObjectCreate(spyOf(KxCLID_CYLINDER), KxTAG_END)); }
};

TEST_F(CylinderTest, DefaultsAndNames) {
    void* a = cylinder();
    void* b = cylinder();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::string na = static_cast<KxObjectHeader*>(a)->name, nb = static_cast<KxObjectHeader*>(b)->name;
    ASSERT_EQ(na.rfind("cylinder", 0), 0u);
    EXPECT_EQ(std::stoi(nb.substr(8)), std::stoi(na.substr(8)) + 1);
    EXPECT_NEAR(getD(a, KxCYLA_ALen), 0.1, 1e-15);
    EXPECT_NEAR(getD(a, KxCYLA_BLen), 0.1, 1e-15);
    EXPECT_NEAR(getD(a, KxCYLA_Radius), 0.1, 1e-15);
    EXPECT_NEAR(getD(a, KxCYLA_Len), 1, 1e-15);
    EXPECT_EQ(getI(a, KxPRIMA_FaceSelection), 0x20);
    EXPECT_EQ(getI(a, KxPRIMA_PointSelection), 0);
    EXPECT_EQ(getI(a, KxPRIMA_PointCount), 12);
    EXPECT_EQ(getI(a, KxPRIMA_ComplexityV), 4);
    EXPECT_EQ(getI(a, KxPRIMA_DegreeU), 2);
    EXPECT_EQ(getI(a, KxPRIMA_DegreeV), 1);
    // A new cylinder keeps both sector handles on the centre: a full turn.
    EXPECT_NEAR(getD(a, KxCYLA_AE) - getD(a, KxCYLA_AS), 6.2831853072, 1e-12);
    KxCOORDSYS cs{};
    KxGetAttrs(a, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    expectVecNear(cs.origin, {0, 0.5, 0}, 1e-15, __LINE__);
    expectVecNear(cs.zaxis, {0, 1, 0}, 1e-15, __LINE__);
}

// Evaluation over the bands of v and the sector rule of u, in object space.
TEST_F(CylinderTest, EvaluationTable) {
    struct Case {
        uint32_t flag; // shape flag set before evaluating, 0 none
        double u, v;
        KxVECTOR want;
    } cases[] = {
        {0, 0, 0, {0, 0, 0}},
        {0, 0, 1, {0, 1, 0}},
        {0, 0, 0.3333333333333333, {0.1, 0, 0}},
        {0, 0, 0.6666666666666666, {0.1, 1, 0}},
        {0, 1, 0.5, {0.1, 0.5, 0}},
        {0, 0.25, 0.5, {0, 0.5, 0.1}},
        {0, 0.5, 1.0 / 6, {-0.05, 0, 0}}, // halfway along cap 1's radius
        {KxCYLA_Uncovered1, 0, 0, {0.1, 0, 0}},
        {KxCYLA_Uncovered1, 0, 0.5, {0.1, 1, 0}},
        {KxCYLA_Uncovered1, 0, 0.75, {0.05, 1, 0}},
        {KxCYLA_Uncovered2, 0, 0.5, {0.1, 0, 0}},
        {KxCYLA_Uncovered2, 0, 1, {0.1, 1, 0}},
        {KxCYLA_Infinite, 0, 0, {0.1, 0, 0}},
        {KxCYLA_Infinite, 0, 1, {0.1, 1, 0}},
    };
    for (const Case& c : cases) {
        void* o = cylinder();
        if (c.flag) KxSetAttrs(o, c.flag, 1, KxTAG_END);
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " u " << c.u << " v " << c.v);
        expectVecNear(eval(o, c.u, c.v), c.want, 1e-9, __LINE__);
    }
}

TEST_F(CylinderTest, SectorEvaluationAndNormals) {
    void* o = cylinder();
    double as = 0, ae = cylPi / 2;
    KxSetAttrs(o, KxCYLA_Sector, 1, KxCYLA_AS, &as, KxCYLA_AE, &ae, KxTAG_END);
    EXPECT_NEAR(getD(o, KxCYLA_AS), 0, 1e-9);
    EXPECT_NEAR(getD(o, KxCYLA_AE), cylPi / 2, 1e-9);
    EXPECT_NEAR(getD(o, KxCYLA_Angle), cylPi / 2, 1e-9);
    struct Case {
        double u;
        KxVECTOR point, normal;
    } cases[] = {
        {0, {0, 0.5, 0}, {0, 0, -1}},          // on the axis, start face
        {1.0 / 6, {0.05, 0.5, 0}, {0, 0, -1}}, // start face, halfway out
        {0.3333333333333333, {0.1, 0.5, 0}, {1, 0, 0}},
        {0.5,
         {0.1 * std::cos(cylPi / 4), 0.5, 0.1 * std::sin(cylPi / 4)},
         {std::cos(cylPi / 4), 0, std::sin(cylPi / 4)}},
        {0.6666666666666666, {0, 0.5, 0.1}, {0, 0, 1}},
        {0.9, {0, 0.5, 0.03}, {-1, 0, 0}}, // end face
        {1, {0, 0.5, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u);
        expectVecNear(eval(o, c.u, 0.5), c.point, 1e-9, __LINE__);
        expectVecNear(normal(o, c.u, 0.5), c.normal, 1e-6, __LINE__);
    }
}

TEST_F(CylinderTest, NormalsPointOutwards) {
    void* o = cylinder();
    struct Case {
        double u, v;
        KxVECTOR n;
    } cases[] = {
        {0, 0.5, {1, 0, 0}},  {0.25, 0.5, {0, 0, 1}}, {0.5, 0.5, {-1, 0, 0}},
        {0, 0.1, {0, -1, 0}}, {0.7, 0.9, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
        expectVecNear(normal(o, c.u, c.v), c.n, 1e-9, __LINE__);
    }
    // Tilting cap 2 (through M2) turns its normal but leaves cap 1 and the side as they were.
    KxVECTOR m2{0.1, 0.1, 0};
    KxSetAttrs(o, KxCYLA_M2, &m2, KxTAG_END);
    KxVECTOR top = normal(o, 0, 0.9);
    EXPECT_GT(top.y, 0.5);
    EXPECT_LT(top.x, -0.1);
    expectVecNear(normal(o, 0, 0.1), {0, -1, 0}, 1e-9, __LINE__);
    expectVecNear(eval(o, 0, 0.3333333333333333), {0.1, 0, 0}, 1e-12, __LINE__);
    EXPECT_NEAR(eval(o, 0, 0.6666666666666666).y, 1.1, 1e-9); // plane 2 rises with x
}

TEST_F(CylinderTest, PointAttributesKeepTheirGroups) {
    void* o = cylinder();
    KxVECTOR c{1, 2, 3};
    KxSetAttrs(o, KxCYLA_Center, &c, KxTAG_END);
    expectVecNear(getV(o, KxCYLA_P2), {1, 3, 3}, 1e-12, __LINE__);
    expectVecNear(getV(o, KxCYLA_A), {0.1, 0, 0}, 1e-12, __LINE__);
    // One point alone: only the centre moves.
    KxVECTOR origin{0, 0, 0};
    ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_SETPOINT, 0, 0, &origin), 1);
    expectVecNear(getV(o, KxCYLA_Center), {0, 0, 0}, 1e-12, __LINE__);
    expectVecNear(getV(o, KxCYLA_P1), {1, 2, 3}, 1e-12, __LINE__);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_SETPOINT, 12, 0, &origin), 0);
    // P1 carries N1 and M1; N1 is taken relative to P1.
    KxVECTOR p1{5, 5, 5}, n1{0, 0, 2};
    KxSetAttrs(o, KxCYLA_P1, &p1, KxTAG_END);
    expectVecNear(getV(o, KxCYLA_N1), {0, 0, 0.1}, 1e-12, __LINE__);
    KxSetAttrs(o, KxCYLA_N1, &n1, KxTAG_END);
    KxVECTOR* pts = nullptr;
    KxGetAttrs(o, KxPRIMA_Points, &pts, KxTAG_END);
    ASSERT_NE(pts, nullptr);
    expectVecNear(pts[5], {5, 5, 7}, 1e-12, __LINE__);
}

TEST_F(CylinderTest, LengthsAndRadius) {
    void* o = cylinder();
    for (double l : {0.0, -3.0}) {
        KxSetAttrs(o, KxCYLA_ALen, &l, KxTAG_END);
        KxVECTOR a = getV(o, KxCYLA_A);
        EXPECT_NEAR(a.x, 1e-8, 1e-20) << l;
        EXPECT_EQ(a.y, 0);
    }
    double len = 2;
    KxSetAttrs(o, KxCYLA_Len, &len, KxTAG_END);
    expectVecNear(getV(o, KxCYLA_P2), {0, 2, 0}, 1e-12, __LINE__);
    expectVecNear(getV(o, KxCYLA_M2), {0.1, 0, 0}, 1e-12, __LINE__);
    expectVecNear(getV(o, KxCYLA_P1), {0, 0, 0}, 1e-12, __LINE__);
    EXPECT_NEAR(getD(o, KxCYLA_Len), 2, 1e-12);
    // Radius across the axis of a cylinder whose centre is off the origin.
    KxVECTOR centre{3, 1, -2}, axis{1, 1, 0};
    double r = 0.5;
    KxSetAttrs(o, KxCYLA_Center, &centre, KxCYLA_C, &axis, KxTAG_END);
    KxSetAttrs(o, KxCYLA_Radius, &r, KxTAG_END);
    KxVECTOR a = getV(o, KxCYLA_A), b = getV(o, KxCYLA_B);
    EXPECT_NEAR(VLen(&a), 0.5, 1e-12);
    EXPECT_NEAR(VLen(&b), 0.5, 1e-12);
    EXPECT_NEAR(PMul(&a, &axis), 0, 1e-12);
    EXPECT_NEAR(PMul(&b, &axis), 0, 1e-12);
    EXPECT_NEAR(PMul(&a, &b), 0, 1e-12);
}

TEST_F(CylinderTest, ReportsOfTheAttributes) {
    void* o = spyCylinder();
    ASSERT_NE(o, nullptr);
    roundLog().changes.clear();
    KxSetAttrs(o, KxCYLA_Infinite, 1, KxTAG_END);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0].front(), (std::pair<uint32_t, int64_t>{KxCYLA_Infinite, 1}));
    roundLog().changes.clear();
    double r = 0.3;
    KxSetAttrs(o, KxCYLA_Radius, &r, KxTAG_END);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    ASSERT_EQ(roundLog().changes[0].size(), 3u);
    EXPECT_EQ(roundLog().changes[0][1].first, KxCYLA_A);
    // Angle sets AE through the object's own setting, which reports AE.
    roundLog().changes.clear();
    double zero = 0, quarter = cylPi / 2;
    KxSetAttrs(o, KxCYLA_AS, &zero, KxTAG_END);
    roundLog().changes.clear();
    KxSetAttrs(o, KxCYLA_Angle, &quarter, KxTAG_END);
    EXPECT_NEAR(getD(o, KxCYLA_AE), cylPi / 2, 1e-9);
    ASSERT_EQ(roundLog().changes.size(), 1u);
    EXPECT_EQ(roundLog().changes[0].front().first, KxCYLA_AE);
    // Edit-mode bits change nothing else.
    roundLog() = RoundLog{};
    KxSetAttrs(o, KxPRIMA_PointSelection, 1, KxTAG_END);
    EXPECT_EQ(roundLog().changes.size(), 0u);
    EXPECT_EQ(roundLog().wires, 0);
    EXPECT_EQ(getI(o, KxPRIMA_PointSelection), 0x10);
}

// Face handles stand for the three points of their plane; bad handles change nothing and answer 0.
TEST_F(CylinderTest, HandleSelection) {
    void* o = cylinder();
    uint8_t* sel = nullptr;
    KxGetAttrs(o, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    ASSERT_NE(sel, nullptr);
    struct Case {
        uint8_t before[3];
        uint8_t after;
    } toggles[] = {{{255, 0, 0}, 0}, {{1, 1, 0}, 255}, {{0, 0, 0}, 255}};
    for (const Case& c : toggles) {
        memcpy(sel + 4, c.before, 3);
        handle(o, KxPRIMM_TOGGLEHANDLE, 0, KxHANDLE_FACE);
        for (int i = 4; i < 7; i++)
            EXPECT_EQ(sel[i], c.after);
    }
    handle(o, KxPRIMM_SELECTHANDLE, 1, KxHANDLE_FACE, 90);
    EXPECT_EQ(sel[7], 90);
    EXPECT_EQ(sel[9], 90);
    EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, 1, KxHANDLE_FACE), 90);
    uint8_t before[12];
    memcpy(before, sel, 12);
    struct Bad {
        int64_t index, kind;
    } bad[] = {{12, 0}, {-1, 0}, {2, KxHANDLE_FACE}, {0, KxHANDLE_ORIGIN}, {1000000, 0}};
    for (const Bad& b : bad) {
        handle(o, KxPRIMM_SELECTHANDLE, b.index, b.kind, 7);
        handle(o, KxPRIMM_TOGGLEHANDLE, b.index, b.kind);
        EXPECT_EQ(handle(o, KxPRIMM_HANDLESELECTED, b.index, b.kind), 0) << b.index << " " << b.kind;
    }
    EXPECT_EQ(memcmp(before, sel, 12), 0);
    handle(o, KxPRIMM_UNSELECTALLHANDLES, 0, 0);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(sel[i], 0);
}

int64_t cylFaceHook(int64_t data, void* object, KxShapePolygon* polygon, int32_t face, int32_t kind) {
    auto* seen = reinterpret_cast<std::vector<std::pair<int32_t, KxVECTOR>>*>(data);
    seen->push_back({face, polygon->corners[0]});
    EXPECT_EQ(polygon->count, 24);
    EXPECT_EQ(kind, KxHANDLE_FACE);
    return 1;
}

int64_t cylStopHook(int64_t data, void* object, KxShapePolygon* polygon, int32_t face, int32_t kind) {
    (*reinterpret_cast<int32_t*>(data))++;
    return 0;
}

TEST_F(CylinderTest, FacesAreTheCapRims) {
    void* o = cylinder();
    std::vector<std::pair<int32_t, KxVECTOR>> seen;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(cylFaceHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&seen)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMFACES, 0, 0, tags), 1);
    ASSERT_EQ(seen.size(), 2u);
    expectVecNear(seen[0].second, {0.1, 0, 0}, 1e-12, __LINE__);
    expectVecNear(seen[1].second, {0.1, 1, 0}, 1e-12, __LINE__);
    int32_t calls = 0;
    KxTagItem stop[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(cylStopHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&calls)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMFACES, 0, 0, stop), 1);
    EXPECT_EQ(calls, 1);

    int32_t count = -1;
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACEPOINTLOOP, 0, 1, &count), 0);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACEPOINTLOOP, 2, 0, &count), 0);
    EXPECT_EQ(count, 0);
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(o, KxPRIMM_GETFACEPOINTLOOP, 1, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 25);
    expectVecNear(loop[0], loop[24], 0, __LINE__);
    EXPECT_NEAR(loop[6].z, 0.1, 1e-12);
    EXPECT_NEAR(loop[6].y, 1, 1e-12);
    KxFreeMem(loop);

    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 1, 1, &cs), 1);
    expectVecNear(cs.origin, {0, 1, 0}, 1e-9, __LINE__);
    expectVecNear(cs.xaxis, {0, 1, 0}, 1e-12, __LINE__);
    EXPECT_NEAR(PMul(&cs.yaxis, &cs.xaxis), 0, 1e-12);
    EXPECT_NEAR(PMul(&cs.zaxis, &cs.yaxis), 0, 1e-12);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 2, 1, &cs), 0);
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 0, 7, &cs), 1);
    EXPECT_NE(report.text().find("Invalid space"), std::string::npos);
}

TEST_F(CylinderTest, BoundingBoxes) {
    struct Case {
        bool sector, flat;
        double box[6];
    } cases[] = {
        {false, false, {-0.1, 0.1, 0, 1, -0.1, 0.1}},
        {true, false, {0, 0.1, 0, 1, 0, 0.1}}, // a quarter turn from a to b
        {false, true, {-0.1, 0.1, 0, 1e-4, -0.1, 0.1}},
    };
    for (const Case& c : cases) {
        void* o = cylinder();
        if (c.sector) {
            double as = 0, ae = cylPi / 2;
            KxSetAttrs(o, KxCYLA_Sector, 1, KxCYLA_AS, &as, KxCYLA_AE, &ae, KxTAG_END);
        }
        if (c.flat) {
            KxVECTOR p2{0, 0, 0};
            KxSetAttrs(o, KxCYLA_P2, &p2, KxTAG_END);
        }
        double box[6];
        ASSERT_EQ(KxSendMsgA3(o, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(box[k], c.box[k], 1e-9) << "sector " << c.sector << " flat " << c.flat << " " << k;
    }
}

// Grid lines fall on the rims, and with a sector on the two flat faces' edges.
TEST_F(CylinderTest, GridLinesFallOnEdges) {
    void* o = cylinder();
    double as = 0, ae = cylPi;
    KxSetAttrs(o, KxCYLA_Sector, 1, KxCYLA_AS, &as, KxCYLA_AE, &ae, KxTAG_END);
    const int32_t nU = 8, nV = 7;
    KxVECTOR row[nU];
    double uvs[2 * nU];
    KxTagItem tags[] = {{KxPRIMA_EvalTotalU, 0, nU},
                        {KxPRIMA_EvalTotalV, 0, nV},
                        {KxPRIMA_IndexV, 0, 3},
                        {KxPRIMA_EvalSpace, 0, 1},
                        {KxPRIMA_EvalUVs, 0, reinterpret_cast<intptr_t>(uvs)},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(o, KxPRIMM_EVALUATELINE, 1, reinterpret_cast<intptr_t>(row), tags);
    bool onStart = false, onEnd = false;
    for (int i = 0; i < nU; i++) {
        onStart |= std::fabs(uvs[2 * i] - 1.0 / 3) < 1e-12;
        onEnd |= std::fabs(uvs[2 * i] - 2.0 / 3) < 1e-12;
        if (i > 0) {
            EXPECT_GE(uvs[2 * i], uvs[2 * i - 2]);
        }
        expectVecNear(row[i], eval(o, uvs[2 * i], uvs[2 * i + 1]), 1e-15, __LINE__);
    }
    EXPECT_TRUE(onStart);
    EXPECT_TRUE(onEnd);
    KxVECTOR column[nV];
    double vs[2 * nV];
    KxTagItem ctags[] = {{KxPRIMA_EvalTotalU, 0, nU},
                         {KxPRIMA_EvalTotalV, 0, nV},
                         {KxPRIMA_IndexU, 0, 2},
                         {KxPRIMA_EvalSpace, 0, 1},
                         {KxPRIMA_EvalUVs, 0, reinterpret_cast<intptr_t>(vs)},
                         {KxTAG_END, 0, 0}};
    KxSendMsgA3(o, KxPRIMM_EVALUATELINE, 0, reinterpret_cast<intptr_t>(column), ctags);
    bool rim1 = false, rim2 = false;
    for (int j = 0; j < nV; j++) {
        rim1 |= std::fabs(vs[2 * j + 1] - 1.0 / 3) < 1e-12;
        rim2 |= std::fabs(vs[2 * j + 1] - 2.0 / 3) < 1e-12;
    }
    EXPECT_TRUE(rim1);
    EXPECT_TRUE(rim2);
}

TEST_F(CylinderTest, RenderHandsOverTheCompound) {
    void* o = cylinder();
    RoundLog& log = roundLog();
    log.vectorTags = {KxCCYLA_Center, KxCCYLA_A, KxCCYLA_C, KxCCYLA_P2, KxCCYLA_M2};
    log.doubleTags = {KxCCYLA_As, KxCCYLA_Ae};
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[3] = 5; // moved by 5 along x
    KxSetAttrs(o, KxPRIMA_Matrix, &m, KxCYLA_Uncovered2, 1, KxTAG_END);
    EXPECT_EQ(render(o), 1);
    EXPECT_EQ(log.compoundClass, KxCLID_CCYLINDER);
    ASSERT_EQ(log.compoundTags.size(), 18u);
    EXPECT_EQ(log.compoundTags[0].first, KxCCYLA_Center);
    EXPECT_EQ(log.compoundTags[17].first, KxCCYLA_Sector);
    expectVecNear(log.vectors[KxCCYLA_Center], {5, 0, 0}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCYLA_C], {0, 1, 0}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCYLA_P2], {5, 1, 0}, 1e-12, __LINE__);
    expectVecNear(log.vectors[KxCCYLA_M2], {0.1, 0, 0}, 1e-12, __LINE__);
    EXPECT_NEAR(log.doubles[KxCCYLA_Ae] - log.doubles[KxCCYLA_As], 6.2831853072, 1e-12);
    std::map<uint32_t, int64_t> values(log.compoundTags.begin(), log.compoundTags.end());
    EXPECT_EQ(values[KxCCYLA_Volume], 1);
    EXPECT_EQ(values[KxCCYLA_Surface], 1);
    EXPECT_EQ(values[KxCCYLA_Uncovered2], 0x04);
    EXPECT_EQ(values[KxCCYLA_Uncovered1], 0);
    render(o, KxPRIMM_BEGINRENDERSURFACE);
    values = std::map<uint32_t, int64_t>(log.compoundTags.begin(), log.compoundTags.end());
    EXPECT_EQ(values[KxCCYLA_Volume], 0);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENDRENDERSURFACE, 0, 0, nullptr), 1);
}

TEST_F(CylinderTest, AssignTakesOnlyThePoints) {
    void* a = cylinder();
    void* b = cylinder();
    KxVECTOR c{4, 4, 4};
    KxSetAttrs(a, KxCYLA_Center, &c, KxCYLA_Sector, 1, KxTAG_END);
    handle(b, KxPRIMM_SELECTHANDLE, 2, 0, 33);
    ASSERT_NE(KxSendMsgA3(b, KxRM_ASSIGN, 0, 0, a), 0);
    expectVecNear(getV(b, KxCYLA_Center), {4, 4, 4}, 1e-12, __LINE__);
    EXPECT_EQ(getI(b, KxCYLA_Sector), 0);
    EXPECT_EQ(handle(b, KxPRIMM_HANDLESELECTED, 2, 0), 33);
    // A source of another class has no cylinder record to copy from.
    void* other = keep(probe());
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(b, KxRM_ASSIGN, 0, 0, other), 0);
    EXPECT_NE(report.text().find("kxcylind"), std::string::npos);
    expectVecNear(getV(b, KxCYLA_Center), {4, 4, 4}, 1e-12, __LINE__);
}

// The points and the flags byte; older versions force face mode, the oldest take the sector from the
// primitive's flags; a truncated section answers 0 with a report.
TEST_F(CylinderTest, StoredFormAndOlderVersions) {
    void* a = cylinder();
    KxVECTOR c{1, 2, 3};
    double ae = 1;
    KxSetAttrs(a, KxCYLA_Center, &c, KxCYLA_Uncovered2, 1, KxPRIMA_PointSelection, 1, KxPRIMA_FaceSelection,
               0, KxCYLA_AE, &ae, KxTAG_END);
    handle(a, KxPRIMM_SELECTHANDLE, 3, 0, 9);
    uintmax_t size = writeFile(a);
    struct Case {
        int64_t version;
        bool primSector;
        int32_t faces, points, sector, uncovered2;
    } cases[] = {
        {3, false, 0, 0x10, 0, 0x04},    // as stored
        {2, false, 0x20, 0x10, 0, 0x04}, // face mode forced
        {1, false, 0x20, 0, 0, 0},       // no flags byte: the new object's flags, face mode
        {0, true, 0x20, 0, 0x08, 0},     // the sector from the primitive's flag
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "version " << k.version);
        // Older sections take the sector from the primitive's own section, written with the object.
        KxSendMsgA3(a, k.primSector ? KxPRIMM_SETFLAG : KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_SECTOR));
        ASSERT_EQ(writeFile(a), size);
        void* b = cylinder();
        ASSERT_EQ(readFile(b, int16_t(k.version)), 1);
        expectVecNear(getV(b, KxCYLA_P2), {1, 3, 3}, 0, __LINE__);
        EXPECT_NEAR(getD(b, KxCYLA_AE), 1, 1e-12);
        EXPECT_EQ(getI(b, KxPRIMA_FaceSelection), k.faces);
        EXPECT_EQ(getI(b, KxPRIMA_PointSelection), k.points);
        EXPECT_EQ(getI(b, KxCYLA_Sector), k.sector);
        EXPECT_EQ(getI(b, KxCYLA_Uncovered2), k.uncovered2);
        EXPECT_EQ(handle(b, KxPRIMM_HANDLESELECTED, 3, 0), 0); // selection is never stored
    }
    // Cut inside the flags byte, the points, and before them.
    for (uintmax_t cut : {uintmax_t(1), uintmax_t(100), uintmax_t(289)}) {
        ASSERT_EQ(writeFile(a), size);
        void* b = cylinder();
        ReportCapture report;
        EXPECT_EQ(readFile(b, 3, cut), 0) << cut;
        EXPECT_NE(report.text().find("kxcylind: the file ends"), std::string::npos) << cut;
    }
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(a, KxRM_WRITE, 0, 0, nullptr), 0);
}

} // namespace
