// Sector, rectangle, disk and polygon converters against the recording renderer: message streams,
// world-coordinate folding, degenerate input, missing tags and refusals at every message.
#include <cmath>
#include <string>
#include <vector>

#include "kx/kxraytr.h"
#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxshade.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "kxtest.h"
#include "recrender.h"

namespace {

const KxVECTOR cpZero{0, 0, 0}, cpX{1, 0, 0}, cpY{0, 1, 0}, cpZ{0, 0, 1}, cpNegX{-1, 0, 0}, cpNegY{0, -1, 0},
    cpNegZ{0, 0, -1}, cpTwoX{2, 0, 0}, cpTwoY{0, 2, 0}, cpTiny{1e-9, 0, 0};
const KxVECTOR cpSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

using CpTags = std::vector<int64_t>;

int64_t cpAddr(const KxVECTOR& v) {
    return reinterpret_cast<intptr_t>(&v);
}

struct CpCase {
    const char* name;
    uint32_t clid;
    CpTags tags;
    const char* stream;
    int64_t result;
};

std::vector<CpCase> cpCases() {
    return {
        {"sector90",
         KxCLID_CSECTOR,
         {KxCSECA_Center, cpAddr(cpZero), KxCSECA_Normal, cpAddr(cpZ), KxCSECA_Start, cpAddr(cpX),
          KxCSECA_End, cpAddr(cpY)},
         "CC449 BL402 BV417 EV BV417 EV EL",
         1},
        {"sector180",
         KxCLID_CSECTOR,
         {KxCSECA_Center, cpAddr(cpZero), KxCSECA_Normal, cpAddr(cpZ), KxCSECA_Start, cpAddr(cpX),
          KxCSECA_End, cpAddr(cpNegX)},
         "CC449 BV417 EV",
         1},
        {"sector270",
         KxCLID_CSECTOR,
         {KxCSECA_Center, cpAddr(cpZero), KxCSECA_Normal, cpAddr(cpZ), KxCSECA_Start, cpAddr(cpX),
          KxCSECA_End, cpAddr(cpNegY)},
         "CC449 BL402 BV417 EV BV417 EV EL",
         1},
        {"sectorWithoutEnd",
         KxCLID_CSECTOR,
         {KxCSECA_Center, cpAddr(cpZero), KxCSECA_Normal, cpAddr(cpZ), KxCSECA_Start, cpAddr(cpX)},
         "CC449",
         0},
        {"rectangle",
         KxCLID_CRECTANGLE,
         {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpTwoX), KxCRECA_B, cpAddr(cpY), KxCRECA_Normal,
          cpAddr(cpNegZ)},
         "CC451 GT BS416 BV447 EV ES",
         1},
        {"rectangleFromNormal",
         KxCLID_CRECTANGLE,
         {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpX), KxCRECA_Normal, cpAddr(cpZ)},
         "CC451 GT BS416 BV447 EV ES",
         1},
        {"rectangleInfinite",
         KxCLID_CRECTANGLE,
         {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpX), KxCRECA_B, cpAddr(cpY), KxCRECA_Infinite, 1},
         "CC451 GT BS416 BV444 EV ES",
         1},
        {"rectangleShortEdge",
         KxCLID_CRECTANGLE,
         {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpTiny), KxCRECA_B, cpAddr(cpTiny)},
         "CC451 GT",
         1},
        {"rectangleStripAlongItsEdge",
         KxCLID_CRECTANGLE,
         {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpX), KxCRECA_B, cpAddr(cpTwoX), KxCRECA_Infinite, 1},
         "CC451 GT",
         1},
        {"rectangleWithoutCorner",
         KxCLID_CRECTANGLE,
         {KxCRECA_A, cpAddr(cpX), KxCRECA_B, cpAddr(cpY)},
         "CC451",
         0},
        {"rectangleWithoutBOrNormal",
         KxCLID_CRECTANGLE,
         {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpX)},
         "CC451",
         0},
        {"diskCircle",
         KxCLID_CDISK,
         {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpX), KxCDISKA_B, cpAddr(cpY)},
         "CC765 GT BS416 BV166 EV ES",
         1},
        {"diskEllipse",
         KxCLID_CDISK,
         {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpTwoX), KxCDISKA_B, cpAddr(cpY)},
         "CC765 GT BS416 BV441 EV ES",
         1},
        {"diskSector",
         KxCLID_CDISK,
         {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpX), KxCDISKA_B, cpAddr(cpY), KxCDISKA_Start,
          cpAddr(cpX), KxCDISKA_End, cpAddr(cpY)},
         "CC765 GT BS416 BV166 EV CC449 BL402 BV417 EV BV417 EV EL ES",
         1},
        {"diskSectorEdgesTooClose",
         KxCLID_CDISK,
         {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpX), KxCDISKA_B, cpAddr(cpY), KxCDISKA_Start,
          cpAddr(cpX), KxCDISKA_End, cpAddr(cpX)},
         "CC765 GT BS416 BV166 EV ES",
         1},
        {"diskInfiniteSector",
         KxCLID_CDISK,
         {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpX), KxCDISKA_B, cpAddr(cpY), KxCDISKA_Start,
          cpAddr(cpX), KxCDISKA_End, cpAddr(cpNegX), KxCDISKA_Infinite, 1},
         "CC765 GT BS416 CC449 BV417 EV ES",
         1},
        {"diskZeroAxis",
         KxCLID_CDISK,
         {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpX), KxCDISKA_B, cpAddr(cpZero)},
         "CC765 GT",
         1},
        {"diskWithoutB",
         KxCLID_CDISK,
         {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpX)},
         "CC765",
         0},
        {"polygon",
         KxCLID_CPOLYGON,
         {KxCPOLYA_Points, reinterpret_cast<intptr_t>(cpSquare), KxCPOLYA_Count, 4},
         "CC767 GT BS416 BV717 EV ES",
         1},
        {"polygonTwoPoints",
         KxCLID_CPOLYGON,
         {KxCPOLYA_Points, reinterpret_cast<intptr_t>(cpSquare), KxCPOLYA_Count, 2},
         "CC767",
         1},
        {"polygonNegativeCount",
         KxCLID_CPOLYGON,
         {KxCPOLYA_Points, reinterpret_cast<intptr_t>(cpSquare), KxCPOLYA_Count, -4},
         "CC767",
         0},
        {"polygonWithoutPoints", KxCLID_CPOLYGON, {KxCPOLYA_Count, 4}, "CC767", 0},
    };
}

class ConvPlanarTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterCSectorClass(app_), 1);
        ASSERT_EQ(KxRegisterCRectangleClass(app_), 1);
        ASSERT_EQ(KxRegisterCDiskClass(app_), 1);
        ASSERT_EQ(KxRegisterCPolygonClass(app_), 1);
    }
    void TearDown() override { KxAppDelete(app_); }

    static int64_t send(RecRender& rec, uint32_t clid, CpTags tags) {
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        return KxSendMsgA3(rec.obj(), KxFRM_CREATECOMPOUND, clid, 0, tags.data());
    }
    static void vectors(RecRender& rec) {
        for (uint32_t t : {KxSPLANEA_Center, KxSPLANEA_Normal, KxVCYLA_A, KxVCYLA_Center, KxVSPHA_Center,
                           KxVHSPA_Direction, KxVSLA_Direction, KxV2RA_P, KxV2RA_A, KxV2RA_B, KxV2LA_Normal})
            rec.kind(t, RecTagKind::Vector);
        for (uint32_t t : {KxSURFA_Radius, KxVCYLA_R, KxVSPHA_Radius})
            rec.kind(t, RecTagKind::Float);
        rec.kind(KxSURFA_Mask, RecTagKind::Points, KxSURFA_MaskPoints);
    }
    KxApp* app_ = nullptr;
};

void cpExpectNear(const KxVECTOR& got, const KxVECTOR& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

} // namespace

TEST_F(ConvPlanarTest, EachCaseSendsItsStream) {
    for (const CpCase& c : cpCases()) {
        RecRender rec;
        EXPECT_EQ(send(rec, c.clid, c.tags), c.result) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
    }
}

// A refusal at any message after the compound closes what was opened and still answers 0 (a refused
// GETTRANSFORM only means that no transform is current).
TEST_F(ConvPlanarTest, RefusalAtEveryMessageLeavesTheStacksBalanced) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 1, 2, 3);
    for (const CpCase& c : cpCases()) {
        if (c.result != 1) continue;
        for (bool outer : {false, true}) {
            RecRender probe;
            if (outer) probe.outerTransform(shift);
            ASSERT_EQ(send(probe, c.clid, c.tags), 1) << c.name;
            int total = int(probe.msgs().size());
            for (int n = 2; n <= total; n++) {
                RecRender rec;
                if (outer) rec.outerTransform(shift);
                rec.refuseAt(n);
                uint32_t refused = probe.msgs()[size_t(n - 1)].method;
                int64_t want = refused == KxFRM_GETTRANSFORM ? 1 : 0;
                EXPECT_EQ(send(rec, c.clid, c.tags), want)
                    << c.name << " refused at " << n << ": " << rec.stream();
                // A refused end stays open in the recorder; the engine pops before it can fail.
                bool end = refused == KxFRM_ENDLEVEL || refused == KxFRM_ENDSURFACE ||
                           refused == KxFRM_ENDVOLUME || refused == KxFRM_ENDTRANSFORM;
                if (!end)
                    EXPECT_TRUE(rec.balanced()) << c.name << " refused at " << n << ": " << rec.stream();
            }
        }
    }
}

TEST_F(ConvPlanarTest, SectorLevelsAndHalfSpaces) {
    struct Row {
        const KxVECTOR* end;
        int64_t invert;
        KxVECTOR m1, m2;
    } rows[] = {{&cpY, 0, {0, 1, 0}, {1, 0, 0}}, {&cpNegY, 1, {0, -1, 0}, {1, 0, 0}}};
    for (const Row& r : rows) {
        RecRender rec;
        vectors(rec);
        ASSERT_EQ(send(rec, KxCLID_CSECTOR,
                       {KxCSECA_Center, cpAddr(cpZero), KxCSECA_Normal, cpAddr(cpZ), KxCSECA_Start,
                        cpAddr(cpX), KxCSECA_End, cpAddr(*r.end)}),
                  1);
        auto levels = rec.of(KxFRM_BEGINLEVEL);
        ASSERT_EQ(levels.size(), 1u);
        EXPECT_EQ(levels[0]->val(KxFROA_Invert, -1), r.invert);
        EXPECT_EQ(levels[0]->val(KxFRLA_Type, -1), 1);
        auto vols = rec.of(KxFRM_BEGINVOLUME);
        ASSERT_EQ(vols.size(), 2u);
        cpExpectNear(vols[0]->vec(KxVHSPA_Direction), r.m1, "m1");
        cpExpectNear(vols[1]->vec(KxVHSPA_Direction), r.m2, "m2");
    }
}

TEST_F(ConvPlanarTest, RectangleNormalFollowsTheGivenOrientation) {
    RecRender rec;
    vectors(rec);
    ASSERT_EQ(send(rec, KxCLID_CRECTANGLE,
                   {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpTwoX), KxCRECA_B, cpAddr(cpY),
                    KxCRECA_Normal, cpAddr(cpNegZ), KxCRECA_OneSided, 0}),
              1);
    const RecMsg* s = rec.of(KxFRM_BEGINSURFACE).at(0);
    cpExpectNear(s->vec(KxSPLANEA_Normal), cpNegZ, "normal");
    cpExpectNear(s->vec(KxSPLANEA_Center), KxVECTOR{1, 0.5, 0}, "centre");
    EXPECT_NEAR(s->dbl(KxSURFA_Radius), std::sqrt(1.25), 1e-12);
    EXPECT_EQ(s->val(KxSPLANEA_Onesided, -1), 0);
    EXPECT_EQ(s->val(KxSURFA_MaskPoints), 4);
    ASSERT_EQ(s->find(KxSURFA_Mask)->data.size(), 12u);
    EXPECT_EQ(s->find(KxSURFA_Mask)->data[6], 2.0); // P + A + B
    EXPECT_EQ(s->find(KxSURFA_Mask)->data[7], 1.0);
}

// Under a current transform the geometry arrives in world coordinates and the converter's inverse
// makes the transform seen by its objects the identity.
TEST_F(ConvPlanarTest, TransformIsFoldedIntoWorldCoordinates) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 5, 0, 0);
    RecRender rec;
    vectors(rec);
    rec.outerTransform(shift);
    ASSERT_EQ(send(rec, KxCLID_CRECTANGLE,
                   {KxCRECA_P, cpAddr(cpZero), KxCRECA_A, cpAddr(cpX), KxCRECA_B, cpAddr(cpY)}),
              1);
    EXPECT_EQ(rec.stream(), "CC451 GT BT BS416 BV447 EV ES ET");
    cpExpectNear(rec.of(KxFRM_BEGINVOLUME).at(0)->vec(KxV2RA_P), KxVECTOR{5, 0, 0}, "corner");
    cpExpectNear(rec.of(KxFRM_BEGINVOLUME).at(0)->vec(KxV2RA_A), cpX, "edge");
    KxMATRIX both;
    KxMxConcat(&both, &shift, &rec.of(KxFRM_BEGINTRANSFORM).at(0)->matrix);
    KxMATRIX id;
    KxMxIdentity(&id);
    EXPECT_TRUE(KxMxAlmostEqual(&both, &id));
    EXPECT_TRUE(rec.balanced());
}

TEST_F(ConvPlanarTest, DiskTrimVolumes) {
    RecRender rec;
    vectors(rec);
    ASSERT_EQ(send(rec, KxCLID_CDISK,
                   {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpTwoX), KxCDISKA_B, cpAddr(cpY)}),
              1);
    const RecMsg* v = rec.of(KxFRM_BEGINVOLUME).at(0);
    EXPECT_EQ(v->p1, int64_t(KxCLID_VCYLINDER));
    EXPECT_NEAR(v->dbl(KxVCYLA_R), 1, 1e-12);
    KxVECTOR k = v->vec(KxVCYLA_A);
    EXPECT_NEAR(std::acos(k.z / VLen(&k)) * 180 / 3.14159265358979, 60, 1e-9)
        << "axis 60 degrees from the normal";
    EXPECT_NEAR(rec.of(KxFRM_BEGINSURFACE).at(0)->dbl(KxSURFA_Radius), 2, 1e-12);

    RecRender circle;
    vectors(circle);
    ASSERT_EQ(send(circle, KxCLID_CDISK,
                   {KxCDISKA_Center, cpAddr(cpZero), KxCDISKA_A, cpAddr(cpTwoX), KxCDISKA_B, cpAddr(cpTwoY)}),
              1);
    EXPECT_NEAR(circle.of(KxFRM_BEGINVOLUME).at(0)->dbl(KxVSPHA_Radius), 2, 1e-12);
}

TEST_F(ConvPlanarTest, PolygonNormalAndBounds) {
    struct Row {
        bool given;
        KxVECTOR normal;
        bool outer;
        KxVECTOR want;
    } rows[] = {{false, {}, false, {0, 0, 1}},
                {true, {0, 0, -1}, false, {0, 0, -1}},
                {true, {0, 0, -1}, true, {0, 0, -1}},
                {false, {}, true, {0, 0, 1}}};
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 0, 0, 4);
    for (const Row& r : rows) {
        RecRender rec;
        vectors(rec);
        if (r.outer) rec.outerTransform(shift);
        CpTags tags{KxCPOLYA_Points, reinterpret_cast<intptr_t>(cpSquare), KxCPOLYA_Count, 4};
        if (r.given) {
            tags.push_back(KxCPOLYA_Normal);
            tags.push_back(cpAddr(r.normal));
        }
        ASSERT_EQ(send(rec, KxCLID_CPOLYGON, tags), 1);
        const RecMsg* s = rec.of(KxFRM_BEGINSURFACE).at(0);
        KxVECTOR n = s->vec(KxSPLANEA_Normal);
        VNorm(&n);
        cpExpectNear(n, r.want, "normal");
        cpExpectNear(s->vec(KxSPLANEA_Center), KxVECTOR{0.5, 0.5, r.outer ? 4.0 : 0.0}, "centre");
        EXPECT_NEAR(s->dbl(KxSURFA_Radius), std::sqrt(0.5), 1e-12);
        EXPECT_EQ(rec.of(KxFRM_BEGINVOLUME).at(0)->val(KxV2LA_Count), 4);
        EXPECT_EQ(cpSquare[2].z, 0.0) << "the caller's points stay untouched";
    }
}
