// Points mapped back to parameters: the direct search and the prepared grid.
#include <cmath>

#include "kxinvmap.h"
#include "lattice_fixture.h"

namespace scenetest {
namespace {

class ParamTest : public LatticeTest {
  protected:
    KxVECTOR direct(void* o, KxVECTOR p, int64_t extended = 0) {
        KxVECTOR r = {-9, -9, -9};
        EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&p), extended, &r), 1);
        return r;
    }
    KxVECTOR fast(void* o, void* grid, KxVECTOR p) {
        KxVECTOR r = {-9, -9, -9};
        EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_MAPTOPARAMSPACEFAST, reinterpret_cast<intptr_t>(&p),
                              reinterpret_cast<intptr_t>(grid), &r),
                  1);
        return r;
    }
};

TEST_F(ParamTest, PointsOnTheObjectMapToTheirOwnParameters) {
    struct Case {
        int32_t dims;
        double bend;
        KxVECTOR uvw;
    } cases[] = {
        {1, 0, {0.37, 0, 0}},      {1, 0.5, {0.81, 0, 0}},    {2, 0, {0.25, 0.6, 0}},
        {2, 0.7, {0.42, 0.13, 0}}, {2, 0, {0.999, 0.001, 0}}, {3, 0, {0.3, 0.55, 0.8}},
    };
    for (const Case& c : cases) {
        void* o = box(c.dims);
        BoxData* b = boxData(o);
        b->bend = c.bend;
        b->axis[0] = {2, 0, 0};
        b->axis[1] = {0, 3, 0};
        KxMATRIX m;
        KxMxTranslate(&m, 1, -2, 0.5); // the object's own placement counts
        KxSetAttrs(o, KxPRIMA_Matrix, &m, KxTAG_END);
        KxVECTOR p = boxMap(b, c.uvw.x, c.uvw.y, c.uvw.z);
        KxMxFTransform(&p, &m);
        KxVECTOR r = direct(o, p);
        SCOPED_TRACE(testing::Message() << "dims " << c.dims << " bend " << c.bend);
        // within the search's stop: squared distance below 1e-7
        KxVECTOR q = boxMap(b, r.x, c.dims >= 2 ? r.y : 0, c.dims >= 3 ? r.z : 0);
        KxMxFTransform(&q, &m);
        EXPECT_LT(std::hypot(q.x - p.x, q.y - p.y, q.z - p.z), 1e-3);
        EXPECT_NEAR(r.x, c.uvw.x, 1e-3);
        if (c.dims >= 2) EXPECT_NEAR(r.y, c.uvw.y, 1e-3);
        if (c.dims <= 2) EXPECT_NEAR(c.dims == 1 ? r.y : r.z, 0, 1e-3); // no offset from the object
    }
}

TEST_F(ParamTest, OffsetsAboveASurfaceAndBesideACurveGoIntoTheFreeParameters) {
    void* s = box(2);
    boxData(s)->axis[0] = {2, 0, 0};
    // z = normalise(y x x): a point above the plane has the negative offset
    KxVECTOR r = direct(s, {1, 0.5, 0.3});
    EXPECT_NEAR(r.x, 0.5, 1e-3);
    EXPECT_NEAR(r.y, 0.5, 1e-3);
    EXPECT_NEAR(std::fabs(r.z), 0.3, 1e-6);
    KxCOORDSYS f;
    KxVECTOR at = {r.x, r.y, 0};
    KxSendMsgA3(s, KxPRIMM_GETFREENETFRAME, 0, reinterpret_cast<intptr_t>(&at), &f);
    EXPECT_NEAR(r.z, 0.3 * f.zaxis.z, 1e-6);

    void* c = box(1, "curve");
    KxVECTOR rc = direct(c, {0.4, 0.2, 0.1});
    EXPECT_NEAR(rc.x, 0.4, 1e-3);
    EXPECT_NEAR(std::hypot(rc.y, rc.z), std::hypot(0.2, 0.1), 1e-6);
}

TEST_F(ParamTest, ExtendedSearchLeavesTheRangeOfAnOpenCurve) {
    void* c = box(1, "curve");
    KxVECTOR inside = direct(c, {1.3, 0, 0}, 0);
    EXPECT_NEAR(inside.x, 1.0, 1e-3);
    KxSetAttrs(c, KxPRIMA_Extrapolation, 1, KxTAG_END);
    KxVECTOR beyond = direct(c, {1.3, 0, 0}, 1);
    EXPECT_GT(beyond.x, 1.0);
    // the prepared grid with end extension (extrapolation rule 0)
    KxSetAttrs(c, KxPRIMA_Extrapolation, 0, KxTAG_END);
    void* grid = reinterpret_cast<void*>(KxSendMsgA3(c, KxPRIMM_BEGINMAPTOPARAMSPACE, 0, 0, KxArgWord(1)));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(static_cast<KxInverseMapGrid*>(grid)->endExtension, 1);
    KxVECTOR e = fast(c, grid, {1.3, 0, 0});
    EXPECT_NEAR(e.x, 1.3, 1e-3);
    KxVECTOR s = fast(c, grid, {-0.2, 0, 0});
    EXPECT_NEAR(s.x, -0.2, 1e-3);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENDMAPTOPARAMSPACE, 0, 0, grid), 1);
}

TEST_F(ParamTest, PreparedGridAgreesWithTheDirectSearch) {
    struct Case {
        int32_t dims;
        double bend;
    } cases[] = {{1, 0}, {1, 0.6}, {2, 0}, {2, 0.5}, {3, 0}};
    for (const Case& c : cases) {
        void* o = box(c.dims);
        boxData(o)->bend = c.bend;
        boxData(o)->axis[1] = {0, 2, 0};
        void* grid =
            reinterpret_cast<void*>(KxSendMsgA3(o, KxPRIMM_BEGINMAPTOPARAMSPACE, 0, 0, KxArgWord(0)));
        ASSERT_NE(grid, nullptr);
        SCOPED_TRACE(testing::Message() << "dims " << c.dims << " bend " << c.bend);
        for (int32_t i = 0; i < 25; i++) {
            double u = 0.02 + 0.96 * ((i * 7) % 25) / 24.0, v = 0.03 + 0.94 * ((i * 11) % 25) / 24.0;
            double w = 0.05 + 0.9 * ((i * 3) % 25) / 24.0;
            KxVECTOR p = boxMap(boxData(o), u, c.dims >= 2 ? v : 0, c.dims >= 3 ? w : 0);
            KxVECTOR a = direct(o, p), b = fast(o, grid, p);
            EXPECT_NEAR(a.x, b.x, 2e-3);
            if (c.dims >= 2) EXPECT_NEAR(a.y, b.y, 2e-3);
            if (c.dims >= 3) EXPECT_NEAR(a.z, b.z, 2e-3);
        }
        EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENDMAPTOPARAMSPACE, 0, 0, grid), 1);
    }
}

TEST_F(ParamTest, SolidGridCountsFollowTheComplexities) {
    struct Case {
        int32_t complexity;
        int32_t samples;
    } cases[] = {{10, 10}, {4, 7}, {2, 5}, {0, 2}}; // 0 counts as 1; at least two samples
    for (const Case& c : cases) {
        void* o = box(3);
        BoxData* b = boxData(o);
        b->complexity[0] = b->complexity[1] = b->complexity[2] = c.complexity;
        auto* grid = reinterpret_cast<KxInverseMapGrid*>(
            KxSendMsgA3(o, KxPRIMM_BEGINMAPTOPARAMSPACE, 0, 0, KxArgWord(0)));
        ASSERT_NE(grid, nullptr) << c.complexity;
        EXPECT_EQ(grid->n[0], c.samples);
        EXPECT_EQ(grid->n[1], c.samples);
        EXPECT_EQ(grid->n[2], c.samples);
        KxSendMsgA3(o, KxPRIMM_ENDMAPTOPARAMSPACE, 0, 0, grid);
    }
}

TEST_F(ParamTest, ZeroComplexityAndMissingDimensionAreSafe) {
    void* flat = box(0, "flat");
    EXPECT_EQ(KxSendMsgA3(flat, KxPRIMM_BEGINMAPTOPARAMSPACE, 0, 0, KxArgWord(0)), 0);
    KxVECTOR p = {0, 0, 0}, r;
    EXPECT_EQ(KxSendMsgA3(flat, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&p), 0, &r), 0);
    EXPECT_EQ(KxSendMsgA3(flat, KxPRIMM_ENDMAPTOPARAMSPACE, 0, 0, nullptr), 1);
    for (int32_t dims : {1, 2}) {
        void* o = box(dims);
        BoxData* b = boxData(o);
        b->complexity[0] = b->complexity[1] = 0;
        auto* grid = reinterpret_cast<KxInverseMapGrid*>(
            KxSendMsgA3(o, KxPRIMM_BEGINMAPTOPARAMSPACE, 0, 0, KxArgWord(1)));
        ASSERT_NE(grid, nullptr);
        for (int32_t k = 0; k < dims; k++)
            EXPECT_GE(grid->n[k], 2);
        KxVECTOR q = {0.5, dims == 2 ? 0.5 : 0, 0};
        KxVECTOR a = direct(o, q), f = fast(o, grid, q);
        EXPECT_NEAR(a.x, 0.5, 1e-3);
        EXPECT_NEAR(f.x, 0.5, 1e-3);
        KxSendMsgA3(o, KxPRIMM_ENDMAPTOPARAMSPACE, 0, 0, grid);
    }
}

} // namespace
} // namespace scenetest
