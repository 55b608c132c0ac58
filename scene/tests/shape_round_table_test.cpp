// One table over the round shapes: the attributes told to dependents when the matrix changes, the report
// after an outside point change, and grid lines on the band borders and sector edges.
#include <algorithm>
#include <cmath>
#include <vector>

#include "round_fixture.h"

namespace {
using namespace roundtest;

constexpr uint32_t roundListenerClass = 900818;

std::vector<int64_t>& roundUpdates() {
    static std::vector<int64_t> seen;
    return seen;
}

int64_t roundListenerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (obj != cl && method == KxRM_UPDATE) {
        roundUpdates().push_back(reinterpret_cast<intptr_t>(args));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

struct RoundRow {
    int32_t (*registration)(KxApp*);
    uint32_t clid;
    std::vector<int64_t> matrixTold;   // after the matrix itself
    std::vector<int64_t> pointsTold;   // KxPRIMM_POINTSCHANGED
    uint32_t sectorTag, uncovered1Tag; // shape flags that change the grid
    bool banded;                       // grids on the band borders (else even)
};

const std::vector<RoundRow>& roundRows() {
    static const std::vector<RoundRow> rows = {
        {KxRegisterCylinderClass,
         KxCLID_CYLINDER,
         {KxCYLA_Center, KxCYLA_A, KxCYLA_B, KxCYLA_C, KxCYLA_ALen, KxCYLA_BLen, KxCYLA_Len, KxCYLA_AS,
          KxCYLA_AE},
         {KxCYLA_Center, KxCYLA_A, KxCYLA_B, KxCYLA_C, KxCYLA_P1, KxCYLA_M1, KxCYLA_N1, KxCYLA_P2, KxCYLA_M2,
          KxCYLA_N2, KxCYLA_AS, KxCYLA_AE},
         KxCYLA_Sector,
         KxCYLA_Uncovered1,
         true},
        {KxRegisterConeClass,
         KxCLID_CONE,
         {KxCONEA_Center, KxCONEA_A, KxCONEA_B, KxCONEA_C, KxCONEA_P, KxCONEA_M, KxCONEA_N},
         {KxCONEA_Center, KxCONEA_A, KxCONEA_B, KxCONEA_C, KxCONEA_P, KxCONEA_M, KxCONEA_N},
         KxCONEA_Sector,
         KxCONEA_Uncovered,
         true},
        {KxRegisterCutConeClass,
         KxCLID_CUTCONE,
         {KxCUTCONEA_Center, KxCUTCONEA_A, KxCUTCONEA_B, KxCUTCONEA_C},
         {KxCUTCONEA_Center, KxCUTCONEA_A, KxCUTCONEA_B, KxCUTCONEA_C, KxCUTCONEA_P1, KxCUTCONEA_M1,
          KxCUTCONEA_N1, KxCUTCONEA_P2, KxCUTCONEA_M2, KxCUTCONEA_N2},
         KxCUTCONEA_Sector,
         KxCUTCONEA_Uncovered1,
         true},
        {KxRegisterHyperboloidClass,
         KxCLID_HYPERBOLOID,
         {KxHYPA_Center, KxHYPA_A, KxHYPA_B, KxHYPA_C, KxHYPA_AS, KxHYPA_AE},
         {KxHYPA_Center, KxHYPA_A, KxHYPA_B, KxHYPA_C, KxHYPA_P1, KxHYPA_M1, KxHYPA_N1, KxHYPA_P2, KxHYPA_M2,
          KxHYPA_N2},
         KxHYPA_Sector,
         KxHYPA_Uncovered1,
         false},
        {KxRegisterEllipsoidSegmentClass,
         KxCLID_ELLIPSOIDSEGMENT,
         {KxELLSEGA_Center, KxELLSEGA_A, KxELLSEGA_B, KxELLSEGA_C, KxELLSEGA_AS, KxELLSEGA_AE},
         {KxELLSEGA_Center, KxELLSEGA_A, KxELLSEGA_B, KxELLSEGA_C, KxELLSEGA_P1, KxELLSEGA_M1, KxELLSEGA_N1,
          KxELLSEGA_P2, KxELLSEGA_M2, KxELLSEGA_N2},
         KxELLSEGA_Sector,
         KxELLSEGA_Uncovered1,
         false},
    };
    return rows;
}

using RoundTable = RoundTest;

TEST_F(RoundTable, MatrixDependentsAndPointReports) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), roundListenerClass, roundListenerDispatcher, 0, KxRCA_Name,
                            "roundlistener", KxTAG_END),
              nullptr);
    void* listener = KxObjectCreate(roundListenerClass, KxTAG_END);
    ASSERT_NE(listener, nullptr);
    for (const RoundRow& r : roundRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        void* o = hold(KxObjectCreate(spyOf(r.clid), KxTAG_END));
        ASSERT_NE(o, nullptr) << r.clid;
        roundUpdates().clear();
        EXPECT_EQ(KxSendMsgA3(o, KxTTM_CALLUPDATE, reinterpret_cast<intptr_t>(listener), 0,
                              KxArgWord(KxPRIMA_Matrix)),
                  1);
        std::vector<int64_t> want{KxPRIMA_Matrix};
        want.insert(want.end(), r.matrixTold.begin(), r.matrixTold.end());
        EXPECT_EQ(roundUpdates(), want) << r.clid;
        // Another attribute is passed on alone.
        roundUpdates().clear();
        KxSendMsgA3(o, KxTTM_CALLUPDATE, reinterpret_cast<intptr_t>(listener), 0, KxArgWord(KxPRIMA_Flags));
        EXPECT_EQ(roundUpdates(), (std::vector<int64_t>{KxPRIMA_Flags})) << r.clid;

        roundLog() = RoundLog{};
        KxSendMsgA3(o, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
        ASSERT_EQ(roundLog().changes.size(), 1u) << r.clid;
        std::vector<int64_t> told;
        for (const auto& item : roundLog().changes[0])
            told.push_back(item.first);
        EXPECT_EQ(told, r.pointsTold) << r.clid;
        EXPECT_EQ(roundLog().wires, 1) << r.clid;
    }
    KxObjectDelete(listener);
}

// Column v values and row u values of a grid of 5 by 11 lines.
void roundGrid(void* o, std::vector<double>* us, std::vector<double>* vs) {
    const int32_t nU = 11, nV = 11;
    KxVECTOR line[nU];
    double pairs[2 * nU];
    for (int32_t p1 : {0, 1}) {
        KxTagItem tags[] = {{KxPRIMA_EvalTotalU, 0, nU},
                            {KxPRIMA_EvalTotalV, 0, nV},
                            {KxPRIMA_EvalSpace, 0, 1},
                            {KxPRIMA_EvalUVs, 0, reinterpret_cast<intptr_t>(pairs)},
                            {KxTAG_END, 0, 0}};
        KxSendMsgA3(o, KxPRIMM_EVALUATELINE, p1, reinterpret_cast<intptr_t>(line), tags);
        for (int32_t i = 0; i < 11; i++)
            (p1 ? us : vs)->push_back(pairs[2 * i + (p1 ? 0 : 1)]);
    }
}

bool roundHas(const std::vector<double>& values, double x) {
    for (double v : values)
        if (std::fabs(v - x) < 1e-12) return true;
    return false;
}

TEST_F(RoundTable, GridLinesFallOnBandsAndSectorEdges) {
    for (const RoundRow& r : roundRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        for (int32_t variant = 0; variant < 3; variant++) {
            void* o = hold(KxObjectCreate(r.clid, KxTAG_END));
            if (variant == 1) KxSetAttrs(o, r.sectorTag, 1, KxTAG_END);
            if (variant == 2) KxSetAttrs(o, r.uncovered1Tag, 1, KxTAG_END);
            std::vector<double> us, vs;
            roundGrid(o, &us, &vs);
            SCOPED_TRACE(testing::Message() << "class " << r.clid << " variant " << variant);
            for (size_t i = 1; i < us.size(); i++)
                EXPECT_GE(us[i], us[i - 1]);
            for (size_t i = 1; i < vs.size(); i++)
                EXPECT_GE(vs[i], vs[i - 1]);
            EXPECT_EQ(vs.front(), 0);
            EXPECT_EQ(vs.back(), 1);
            if (!r.banded) {
                EXPECT_NEAR(vs[5], 0.5, 1e-15); // even lines
                EXPECT_NEAR(us[1], 1.0 / 11, 1e-15);
                continue;
            }
            // The side's ends: both rims, the one rim left with one cap, the cone's base rim.
            double vStart = r.clid == KxCLID_CONE ? (variant == 2 ? 0 : 0.5) : variant == 2 ? 0 : 1.0 / 3;
            double vEnd = r.clid == KxCLID_CONE ? 1 : (variant == 2 ? 0.5 : 2.0 / 3);
            EXPECT_TRUE(roundHas(vs, vStart));
            EXPECT_TRUE(roundHas(vs, vEnd));
            if (variant == 1) {
                EXPECT_TRUE(roundHas(us, 1.0 / 3));
                EXPECT_TRUE(roundHas(us, 2.0 / 3));
            } else {
                EXPECT_NEAR(us[1], 1.0 / 11, 1e-15);
            }
        }
    }
}

// A copy carries the points and the selection; a transform moves all points, or the selected ones by
// their weight, and reports the class's points.
TEST_F(RoundTable, CopyAndTransformThePoints) {
    for (const RoundRow& r : roundRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        void* o = hold(KxObjectCreate(spyOf(r.clid), KxTAG_END));
        KxSendMsgA3(o, KxPRIMM_SELECTHANDLE, 3, 51, KxArgWord(KxHANDLE_POINT));
        KxVECTOR* p = nullptr;
        int32_t n = 0;
        KxGetAttrs(o, KxPRIMA_Points, &p, KxPRIMA_PointCount, &n, KxTAG_END);
        ASSERT_NE(p, nullptr);
        p[2].x += 0.5;
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
        ASSERT_NE(copy, nullptr) << r.clid;
        hold(copy);
        KxVECTOR* q = nullptr;
        KxGetAttrs(copy, KxPRIMA_Points, &q, KxTAG_END);
        ASSERT_NE(q, p);
        for (int32_t i = 0; i < n; i++)
            expectVecNear(q[i], p[i], 0, __LINE__);
        EXPECT_EQ(KxSendMsgA3(copy, KxPRIMM_HANDLESELECTED, 3, 0, KxArgWord(KxHANDLE_POINT)), 51) << r.clid;

        std::vector<KxVECTOR> before(p, p + n);
        for (uint32_t flags : {0x22u, 0x24u}) {
            KxTRANSFORM t{};
            KxMxIdentity(&t.matrix);
            t.matrix.m[3] = 1;
            t.flags = flags;
            t.pointRoutine = [](KxVECTOR* res, const KxMATRIX* m, const KxVECTOR* src) {
                KxMxTransform(res, m, src);
            };
            roundLog() = RoundLog{};
            EXPECT_EQ(KxSendMsgA3(o, KxRM_TRANSFORM, 0, 0, &t), 1) << r.clid;
            ASSERT_EQ(roundLog().changes.size(), 1u) << r.clid;
            EXPECT_EQ(roundLog().changes[0].size(), std::min<size_t>(r.pointsTold.size(), 10)) << r.clid;
        }
        // All points moved by 1 in x, then the selected one by another 51/255.
        for (int32_t i = 0; i < n; i++)
            EXPECT_NEAR(p[i].x, before[i].x + 1 + (i == 3 ? 0.2 : 0), 1e-12) << r.clid << " point " << i;
    }
}

} // namespace
