// Sphere, cylinder, cone and hyperboloid converters against the recording renderer: message streams,
// the values of the Part's edge cases, degenerate input, missing tags, refusals at every message and
// tags through a byte stream.
#include <cmath>
#include <string>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxshade.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

const double cqPi = 3.14159265358979323846;
const double cqZeroD = 0, cqQuarterD = cqPi / 2, cqHalfD = cqPi, cqThreeQD = 1.5 * cqPi;
const KxVECTOR cqO{0, 0, 0}, cqX{1, 0, 0}, cqY{0, 1, 0}, cqZ{0, 0, 1}, cqTwoX{2, 0, 0}, cqTwoZ{0, 0, 2},
    cqThreeZ{0, 0, 3}, cqBallA{2, 0, 0}, cqBallB{0, 2.0001, 0}, cqBallC{0, 0, 2}, cqZMinusHalf{0, 0, -0.5},
    cqZHalf{0, 0, 0.5}, cqZMinus2{0, 0, -2}, cqZ3{0, 0, 3}, cqZ1{0, 0, 1}, cqZ2{0, 0, 2}, cqTiltX{1, 0, 0.5},
    cqTiltX2{1, 0, -0.5}, cqSteep{1, 0, 3}, cqHalfX{0.5, 0, 0}, cqHalfY{0, 0.5, 0},
    cqNearHalfY{0, 0.50005, 0}, cqFarHalfY{0, 0.5002, 0}, cqNearY{0, 1.00005, 0}, cqHundredX{100, 0, 0},
    cqHundredY{0, 100.001, 0}, cqFar{0, 0, 3}, cqTwoY{0, 2, 0};

using CqTags = std::vector<int64_t>;

int64_t cqA(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// The unit sphere's tags, then the rest.
CqTags cqSphere(CqTags more, const KxVECTOR& a = cqX, const KxVECTOR& b = cqY, const KxVECTOR& c = cqZ) {
    CqTags t{KxCSPHA_Center, cqA(&cqO), KxCSPHA_A, cqA(&a), KxCSPHA_B, cqA(&b), KxCSPHA_C, cqA(&c)};
    t.insert(t.end(), more.begin(), more.end());
    return t;
}
// Cut planes z = lo and z = hi (or as given).
CqTags cqSphereCut(const KxVECTOR& p1, const KxVECTOR& n1, const KxVECTOR& p2, const KxVECTOR& n2) {
    return {KxCSPHA_NoCut, 0,          KxCSPHA_P1, cqA(&p1),   KxCSPHA_N1, cqA(&n1),   KxCSPHA_U1,
            cqA(&cqY),     KxCSPHA_P2, cqA(&p2),   KxCSPHA_N2, cqA(&n2),   KxCSPHA_U2, cqA(&cqY)};
}
// The cylinder, cone and hyperboloid share one layout from their first tag id.
CqTags cqRound(uint32_t first, const KxVECTOR& centre, const KxVECTOR& a, const KxVECTOR& b,
               const KxVECTOR& c, CqTags more) {
    CqTags t{first, cqA(&centre), first + 1, cqA(&a), first + 2, cqA(&b), first + 3, cqA(&c)};
    t.insert(t.end(), more.begin(), more.end());
    return t;
}
// End planes through p1 and p2, spanned by n and Y.
CqTags cqEnds(uint32_t first, const KxVECTOR& p1, const KxVECTOR& n1, const KxVECTOR& p2,
              const KxVECTOR& n2) {
    return {first + 6, cqA(&p1), first + 7,  cqA(&n1), first + 8,  cqA(&cqY),
            first + 9, cqA(&p2), first + 10, cqA(&n2), first + 11, cqA(&cqY)};
}
CqTags cqJoin(CqTags a, const CqTags& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
CqTags cqSector(uint32_t as, uint32_t ae, uint32_t flag, const double& s, const double& e) {
    return {flag, 8, as, cqA(&s), ae, cqA(&e)};
}

const uint32_t cyl = KxCCYLA_Center, cone = KxCCONEA_Center, hyp = KxCHYPA_Center;

struct CqCase {
    const char* name;
    uint32_t clid;
    CqTags tags;
    const char* stream;
    int64_t result;
};

// Disks as the disk converter sends them: a circle or an ellipse, one-sided or not.
#define CQ_DISK "CC765 GT BS416 BV166 EV ES"
#define CQ_EDISK "CC765 GT BS416 BV441 EV ES"
#define CQ_SECT "CC449 BL402 BV417 EV BV417 EV EL"

std::vector<CqCase> cqCases() {
    return {
        {"sphereWhole", KxCLID_CSPHERE, cqSphere({KxCSPHA_Surface, 1, KxCSPHA_Volume, 1}),
         "CC716 GT BS407 ES BV166 EV", 1},
        {"sphereNothingAsked", KxCLID_CSPHERE, cqSphere({}), "CC716 GT", 1},
        {"sphereCutParallel", KxCLID_CSPHERE,
         cqSphere(
             cqJoin({KxCSPHA_Surface, 1, KxCSPHA_Volume, 1}, cqSphereCut(cqZMinusHalf, cqX, cqZHalf, cqX))),
         "CC716 GT BS407 BV444 EV ES " CQ_DISK " " CQ_DISK " BV166 EV BV444 EV", 1},
        {"sphereCutUncovered", KxCLID_CSPHERE,
         cqSphere(cqJoin({KxCSPHA_Surface, 1, KxCSPHA_Uncovered1, 2, KxCSPHA_Uncovered2, 4},
                         cqSphereCut(cqZMinusHalf, cqX, cqZHalf, cqX))),
         "CC716 GT BS407 BV444 EV ES", 1},
        {"sphereCutTilted", KxCLID_CSPHERE,
         cqSphere(cqJoin({KxCSPHA_Surface, 1}, cqSphereCut(cqZMinusHalf, cqTiltX, cqZHalf, cqX))),
         "CC716 GT BS407 BV445 EV ES " CQ_DISK " " CQ_DISK, 1},
        {"sphereCutMissesOnePlane", KxCLID_CSPHERE,
         cqSphere(cqJoin({KxCSPHA_Surface, 1}, cqSphereCut(cqZMinusHalf, cqX, cqFar, cqX))),
         "CC716 GT BS407 BV444 EV ES " CQ_DISK, 1},
        {"sphereQuarterSector", KxCLID_CSPHERE,
         cqSphere(cqJoin({KxCSPHA_Surface, 1, KxCSPHA_Volume, 1},
                         cqSector(KxCSPHA_As, KxCSPHA_Ae, KxCSPHA_Sector, cqZeroD, cqQuarterD))),
         "CC716 GT BS407 " CQ_SECT
         " ES BS416 BV166 EV BV417 EV ES BS416 BV417 EV BV166 EV ES BV166 EV " CQ_SECT,
         1},
        {"sphereHalfSector", KxCLID_CSPHERE,
         cqSphere(cqJoin({KxCSPHA_Surface, 1},
                         cqSector(KxCSPHA_As, KxCSPHA_Ae, KxCSPHA_Sector, cqZeroD, cqHalfD))),
         "CC716 GT BS407 BV417 EV ES BS416 BV166 EV ES", 1},
        {"sphereCutSector", KxCLID_CSPHERE,
         cqSphere(cqJoin(cqJoin({KxCSPHA_Surface, 1},
                                cqSector(KxCSPHA_As, KxCSPHA_Ae, KxCSPHA_Sector, cqZeroD, cqThreeQD)),
                         cqSphereCut(cqZMinusHalf, cqX, cqZHalf, cqX))),
         "CC716 GT BS407 BV444 EV " CQ_SECT
         " ES BS416 BV166 EV BV444 EV BV417 EV ES BS416 BV417 EV BV166 EV BV444 EV "
         "ES BS416 " CQ_SECT " BV166 EV ES BS416 " CQ_SECT " BV166 EV ES",
         1},
        {"spheroid", KxCLID_CSPHERE, cqSphere({KxCSPHA_Surface, 1, KxCSPHA_Volume, 1}, cqX, cqY, cqThreeZ),
         "CC716 GT BS410 ES BV411 EV", 1},
        {"ellipsoid", KxCLID_CSPHERE, cqSphere({KxCSPHA_Surface, 1, KxCSPHA_Volume, 1}, cqX, cqTwoY, cqFar),
         "CC716 GT BS412 ES BV414 EV", 1},
        {"sphereZeroAxis", KxCLID_CSPHERE, cqSphere({KxCSPHA_Surface, 1, KxCSPHA_Volume, 1}, cqX, cqO, cqZ),
         "CC716 GT BV413 EV", 1},
        {"sphereZeroAxisNoVolume", KxCLID_CSPHERE, cqSphere({KxCSPHA_Surface, 1}, cqX, cqO, cqZ), "CC716 GT",
         1},
        {"sphereWithoutC",
         KxCLID_CSPHERE,
         {KxCSPHA_Center, cqA(&cqO), KxCSPHA_A, cqA(&cqX), KxCSPHA_B, cqA(&cqY)},
         "CC716",
         0},
        {"sphereSectorWithoutEnd", KxCLID_CSPHERE, cqSphere({KxCSPHA_Sector, 8, KxCSPHA_As, cqA(&cqZeroD)}),
         "CC716", 0},
        {"sphereCutWithoutPlane", KxCLID_CSPHERE, cqSphere({KxCSPHA_NoCut, 0, KxCSPHA_P1, cqA(&cqO)}),
         "CC716", 0},

        {"cylinderEndless", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqX, cqY, cqZ, {KxCCYLA_Surface, 1, KxCCYLA_Volume, 1, KxCCYLA_Infinite, 1}),
         "CC766 GT BS465 ES BV441 EV", 1},
        {"cylinderFinite", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqX, cqY, cqZ,
                 cqJoin({KxCCYLA_Surface, 1, KxCCYLA_Volume, 1}, cqEnds(cyl, cqO, cqX, cqZ2, cqX))),
         "CC766 GT BS465 BV444 EV ES " CQ_DISK " " CQ_DISK " BV442 EV", 1},
        {"cylinderTiltedEnds", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqX, cqY, cqZ,
                 cqJoin({KxCCYLA_Surface, 1, KxCCYLA_Volume, 1}, cqEnds(cyl, cqO, cqTiltX, cqZ2, cqX))),
         "CC766 GT BS465 BV445 EV ES " CQ_EDISK " " CQ_DISK " BV441 EV BV445 EV", 1},
        {"cylinderEllipticSector", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqTwoX, cqY, cqZ,
                 cqJoin(cqJoin({KxCCYLA_Surface, 1, KxCCYLA_Volume, 1, KxCCYLA_Uncovered2, 4},
                               cqEnds(cyl, cqO, cqX, cqZ2, cqX)),
                        cqSector(KxCCYLA_As, KxCCYLA_Ae, KxCCYLA_Sector, cqZeroD, cqQuarterD))),
         "CC766 GT BS764 BV444 EV " CQ_SECT " ES CC451 GT BS416 BV447 EV ES CC451 GT BS416 BV447 EV ES "
         "CC765 GT BS416 BV441 EV " CQ_SECT " ES BV443 EV BV444 EV " CQ_SECT,
         1},
        {"cylinderEndlessHalfSector", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqX, cqY, cqZ,
                 cqJoin({KxCCYLA_Surface, 1, KxCCYLA_Infinite, 1},
                        cqSector(KxCCYLA_As, KxCCYLA_Ae, KxCCYLA_Sector, cqZeroD, cqHalfD))),
         "CC766 GT BS465 BV417 EV ES CC451 GT BS416 BV444 EV ES", 1},
        {"cylinderTiltedSector", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqX, cqY, cqZ,
                 cqJoin(cqJoin({KxCCYLA_Surface, 1, KxCCYLA_Uncovered1, 2, KxCCYLA_Uncovered2, 4},
                               cqEnds(cyl, cqO, cqTiltX, cqZ2, cqX)),
                        cqSector(KxCCYLA_As, KxCCYLA_Ae, KxCCYLA_Sector, cqZeroD, cqHalfD))),
         "CC766 GT BS465 BV445 EV BV417 EV ES CC767 GT BS416 BV717 EV ES", 1},
        {"cylinderZeroRadius", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqX, cqZ, cqZ, {KxCCYLA_Volume, 1, KxCCYLA_Infinite, 1}), "CC766 GT BV413 EV", 1},
        {"cylinderEndAlongAxis", KxCLID_CCYLINDER,
         cqRound(cyl, cqO, cqX, cqY, cqZ, cqJoin({KxCCYLA_Surface, 1}, cqEnds(cyl, cqO, cqZ, cqZ2, cqX))),
         "CC766 GT", 1},
        {"cylinderWithoutEnds", KxCLID_CCYLINDER, cqRound(cyl, cqO, cqX, cqY, cqZ, {KxCCYLA_Surface, 1}),
         "CC766", 0},

        {"coneRight", KxCLID_CCONE,
         cqRound(cone, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCCONEA_Surface, 1, KxCCONEA_Volume, 1}, cqEnds(cone, cqZ1, cqX, cqZ2, cqX))),
         "CC772 GT BS770 BV444 EV ES " CQ_DISK " " CQ_DISK " BV768 EV", 1},
        {"coneCutTilted", KxCLID_CCONE,
         cqRound(cone, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCCONEA_Surface, 1, KxCCONEA_Volume, 1}, cqEnds(cone, cqZ1, cqTiltX, cqZ2, cqX))),
         "CC772 GT BS770 BV445 EV ES BS416 BV768 EV ES " CQ_DISK " BV768 EV BV445 EV", 1},
        {"coneToApex", KxCLID_CCONE,
         cqRound(cone, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCCONEA_Surface, 1, KxCCONEA_Volume, 1}, cqEnds(cone, cqO, cqX, cqZ2, cqX))),
         "CC772 GT BS770 BV444 EV ES " CQ_DISK " BV768 EV", 1},
        {"coneToApexQuarter", KxCLID_CCONE,
         cqRound(cone, cqO, cqX, cqY, cqTwoZ,
                 cqJoin(cqJoin({KxCCONEA_Surface, 1}, cqEnds(cone, cqO, cqX, cqZ2, cqX)),
                        cqSector(KxCCONEA_As, KxCCONEA_Ae, KxCCONEA_Sector, cqZeroD, cqQuarterD))),
         "CC772 GT BS770 BV444 EV " CQ_SECT " ES CC767 GT BS416 BV717 EV ES CC767 GT BS416 BV717 EV ES "
         "CC765 GT BS416 BV166 EV " CQ_SECT " ES",
         1},
        {"coneEndlessHalfSector", KxCLID_CCONE,
         cqRound(cone, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCCONEA_Surface, 1, KxCCONEA_Infinite, 1},
                        cqSector(KxCCONEA_As, KxCCONEA_Ae, KxCCONEA_Sector, cqZeroD, cqHalfD))),
         "CC772 GT BS770 BV417 EV ES BS416 BV445 EV ES", 1},
        {"coneElliptic", KxCLID_CCONE,
         cqRound(cone, cqO, cqHalfX, cqFarHalfY, cqZ,
                 {KxCCONEA_Surface, 1, KxCCONEA_Volume, 1, KxCCONEA_Infinite, 1}),
         "CC772 GT BS771 ES BV769 EV", 1},
        {"coneNearlyCircular", KxCLID_CCONE,
         cqRound(cone, cqO, cqHalfX, cqNearHalfY, cqZ,
                 {KxCCONEA_Surface, 1, KxCCONEA_Volume, 1, KxCCONEA_Infinite, 1}),
         "CC772 GT BS770 ES BV768 EV", 1},
        {"coneFlat", KxCLID_CCONE,
         cqRound(cone, cqO, cqX, cqO, cqZ, {KxCCONEA_Volume, 1, KxCCONEA_Infinite, 1}), "CC772 GT BV413 EV",
         1},
        {"coneBothEndsAtApex", KxCLID_CCONE,
         cqRound(cone, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCCONEA_Surface, 1}, cqEnds(cone, cqO, cqX, cqO, cqX))),
         "CC772 GT", 1},
        {"coneWithoutApex",
         KxCLID_CCONE,
         {KxCCONEA_A, cqA(&cqX), KxCCONEA_B, cqA(&cqY), KxCCONEA_C, cqA(&cqZ), KxCCONEA_Infinite, 1},
         "CC772",
         0},

        {"hyperboloidFinite", KxCLID_CHYPERBOL,
         cqRound(hyp, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCHYPA_Surface, 1, KxCHYPA_Volume, 1}, cqEnds(hyp, cqZMinus2, cqX, cqZ3, cqX))),
         "CC777 GT BS773 BV444 EV ES " CQ_DISK " " CQ_DISK " BV775 EV", 1},
        {"hyperboloidEndless", KxCLID_CHYPERBOL,
         cqRound(hyp, cqO, cqX, cqY, cqTwoZ, {KxCHYPA_Surface, 1, KxCHYPA_Volume, 1, KxCHYPA_Infinite, 1}),
         "CC777 GT BS773 ES BV775 EV", 1},
        {"hyperboloidEndlessHalfSector", KxCLID_CHYPERBOL,
         cqRound(hyp, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCHYPA_Surface, 1, KxCHYPA_Infinite, 1},
                        cqSector(KxCHYPA_As, KxCHYPA_Ae, KxCHYPA_Sector, cqZeroD, cqHalfD))),
         "CC777 GT BS773 BV417 EV ES BS416 BV775 EV ES", 1},
        {"hyperboloidSteepEnd", KxCLID_CHYPERBOL,
         cqRound(hyp, cqO, cqX, cqY, cqTwoZ,
                 cqJoin({KxCHYPA_Surface, 1, KxCHYPA_Volume, 1}, cqEnds(hyp, cqZMinus2, cqSteep, cqZ3, cqX))),
         "CC777 GT BS773 BV445 EV ES BS416 BV775 EV ES BS416 BV775 EV ES BV775 EV BV445 EV", 1},
        {"hyperboloidElliptic", KxCLID_CHYPERBOL,
         cqRound(hyp, cqO, cqX, cqTwoY, cqTwoZ, {KxCHYPA_Surface, 1, KxCHYPA_Volume, 1, KxCHYPA_Infinite, 1}),
         "CC777 GT BS774 ES BV776 EV", 1},
        {"hyperboloidNoWaist", KxCLID_CHYPERBOL,
         cqRound(hyp, cqO, cqO, cqY, cqTwoZ, {KxCHYPA_Volume, 1, KxCHYPA_Infinite, 1}), "CC777 GT BV413 EV",
         1},
        {"hyperboloidWithoutEnds", KxCLID_CHYPERBOL, cqRound(hyp, cqO, cqX, cqY, cqTwoZ, {KxCHYPA_Volume, 1}),
         "CC777", 0},
    };
}

class ConvQuadricTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCSphereClass(app_), 1);
        ASSERT_EQ(KxRegisterCCylinderClass(app_), 1);
        ASSERT_EQ(KxRegisterCConeClass(app_), 1);
        ASSERT_EQ(KxRegisterCHyperbolClass(app_), 1);
    }
    static int64_t send(RecRender& rec, uint32_t clid, CqTags tags) {
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        return KxSendMsgA3(rec.obj(), KxFRM_CREATECOMPOUND, clid, 0, tags.data());
    }
    static void kinds(RecRender& rec) {
        for (uint32_t t :
             {KxSBALLA_Center,    KxSELLA_Center,     KxSELLA_A,        KxSELL2A_A,        KxSPLANEA_Center,
              KxSPLANEA_Normal,   KxVSLA_Center,      KxVSLA_Direction, KxVXORA_Center1,   KxVXORA_Center2,
              KxVXORA_Direction1, KxVXORA_Direction2, KxVHSPA_Center,   KxVHSPA_Direction, KxCDISKA_Center,
              KxCDISKA_A,         KxCDISKA_B,         KxCDISKA_Normal,  KxCDISKA_Start,    KxCDISKA_End,
              KxSCYLA_Center,     KxSCYLA_A,          KxVCYLSLA_Center, KxVCYLSLA_A,       KxSCONEA_Center,
              KxSCONEA_A,         KxSCONE2A_A,        KxSCONE2A_B,      KxVCONEA_A,        KxSHYPA_A,
              KxSHYPA_Center,     KxVHYPA_A,          KxCSECA_Normal,   KxCSECA_Start,     KxCSECA_End,
              KxCRECA_P,          KxCRECA_A,          KxCRECA_B,        KxVCYLA_A})
            rec.kind(t, RecTagKind::Vector);
        for (uint32_t t : {KxSBALLA_R, KxSELLA_R, KxSURFA_Radius, KxVCYLSLA_R, KxVCYLSLA_Length, KxSCONEA_R,
                           KxVCONEA_R, KxVCONEA_D1, KxVCONEA_D2, KxSHYPA_R, KxVHYPA_R, KxVHYPA_D1, KxVHYPA_D2,
                           KxSCYLA_R, KxVSPHA_Radius, KxVCYLA_R})
            rec.kind(t, RecTagKind::Float);
        rec.kind(KxSURFA_Mask, RecTagKind::Points, KxSURFA_MaskPoints);
        rec.kind(KxCPOLYA_Points, RecTagKind::Points, KxCPOLYA_Count);
    }
};

void cqNear(const KxVECTOR& got, const KxVECTOR& want, const std::string& what, double tol = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

const CqCase& cqCase(const std::vector<CqCase>& all, const std::string& name) {
    for (const CqCase& c : all)
        if (name == c.name) return c;
    return all.front();
}

} // namespace

TEST_F(ConvQuadricTest, EachCaseSendsItsStream) {
    for (const CqCase& c : cqCases()) {
        RecRender rec;
        EXPECT_EQ(send(rec, c.clid, c.tags), c.result) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
    }
}

// Refused at any message but the transform query, a conversion answers 0 and leaves nothing open.
TEST_F(ConvQuadricTest, RefusalAtEveryMessageLeavesTheStacksBalanced) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 1, 2, 3);
    for (const CqCase& c : cqCases()) {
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
                bool end = refused == KxFRM_ENDLEVEL || refused == KxFRM_ENDSURFACE ||
                           refused == KxFRM_ENDVOLUME || refused == KxFRM_ENDTRANSFORM;
                if (!end)
                    EXPECT_TRUE(rec.balanced()) << c.name << " refused at " << n << ": " << rec.stream();
                if (want == 0 && !end) {
                    // Nothing follows the refusal but the ends of what was open.
                    bool after = false;
                    for (const RecMsg& m : rec.msgs()) {
                        if (after)
                            EXPECT_TRUE(m.method == KxFRM_ENDLEVEL || m.method == KxFRM_ENDSURFACE ||
                                        m.method == KxFRM_ENDVOLUME || m.method == KxFRM_ENDTRANSFORM)
                                << c.name << " refused at " << n << ": " << rec.stream();
                        if (m.refused) after = true;
                    }
                }
            }
        }
    }
}

TEST_F(ConvQuadricTest, MissingRequiredTagFailsWithItsName) {
    struct Row {
        const char* cse;
        const char* text;
    } rows[] = {{"sphereWithoutC", "kxcspher: tag KxCSPHA_C missing"},
                {"sphereSectorWithoutEnd", "kxcspher: tag KxCSPHA_Ae missing"},
                {"sphereCutWithoutPlane", "kxcspher: tag KxCSPHA_N1 missing"},
                {"cylinderWithoutEnds", "kxccyl: tag KxCCYLA_P1 missing"},
                {"coneWithoutApex", "kxccone: tag KxCCONEA_Center missing"},
                {"hyperboloidWithoutEnds", "kxchyp: tag KxCHYPA_P1 missing"}};
    std::vector<CqCase> all = cqCases();
    for (const Row& r : rows) {
        const CqCase& c = cqCase(all, r.cse);
        ASSERT_STREQ(c.name, r.cse);
        reports_.clear();
        RecRender rec;
        EXPECT_EQ(send(rec, c.clid, c.tags), 0) << r.cse;
        EXPECT_TRUE(reported(r.text)) << r.cse << ": " << (reports_.empty() ? "" : reports_.back());
        EXPECT_EQ(rec.created(), 0) << r.cse;
    }
}

// Semi-axes 2, 2.0001, 2 make a ball of the first length; 1, 1, 3 a spheroid around the third axis.
TEST_F(ConvQuadricTest, SphereShapeClasses) {
    RecRender ball;
    kinds(ball);
    ASSERT_EQ(send(ball, KxCLID_CSPHERE, cqSphere({KxCSPHA_Surface, 1}, cqBallA, cqBallB, cqBallC)), 1);
    ASSERT_EQ(ball.stream(), "CC716 GT BS407 ES");
    const RecMsg* s = ball.of(KxFRM_BEGINSURFACE).at(0);
    EXPECT_NEAR(s->dbl(KxSBALLA_R), 2, 1e-12);
    EXPECT_EQ(s->val(KxSURFA_MaskPoints, -1), 0);
    EXPECT_EQ(s->val(KxSURFA_Mask, -1), 0);

    RecRender spheroid;
    kinds(spheroid);
    ASSERT_EQ(send(spheroid, KxCLID_CSPHERE, cqSphere({KxCSPHA_Surface, 1}, cqX, cqY, cqThreeZ)), 1);
    s = spheroid.of(KxFRM_BEGINSURFACE).at(0);
    cqNear(s->vec(KxSELLA_A), KxVECTOR{0, 0, 3}, "distinct axis");
    EXPECT_NEAR(s->dbl(KxSELLA_R), 1, 1e-12);
}

TEST_F(ConvQuadricTest, SphereCutPlanesAndCaps) {
    std::vector<CqCase> all = cqCases();
    RecRender par;
    kinds(par);
    ASSERT_EQ(send(par, KxCLID_CSPHERE, cqCase(all, "sphereCutParallel").tags), 1);
    const RecMsg* slab = par.of(KxFRM_BEGINVOLUME).at(0);
    ASSERT_EQ(slab->p1, int64_t(KxCLID_VSLICE));
    cqNear(slab->vec(KxVSLA_Center), cqZMinusHalf, "slab start");
    cqNear(slab->vec(KxVSLA_Direction), cqZ, "step of length 1 along the outer normal of plane 2");
    auto disks = par.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[1]->val(KxCDISKA_OneSided, -1), 1);
    cqNear(disks[1]->vec(KxCDISKA_Center), cqZMinusHalf, "cap centre");
    cqNear(disks[1]->vec(KxCDISKA_Normal), KxVECTOR{0, 0, -1}, "cap 1 faces away");
    KxVECTOR a = disks[1]->vec(KxCDISKA_A);
    EXPECT_NEAR(VLen(&a), std::sqrt(0.75), 1e-12) << "radius of the cut circle";
    // The surface's mask: 16 points, the projected octagon on each plane.
    const RecMsg* surf = par.of(KxFRM_BEGINSURFACE).at(0);
    ASSERT_EQ(surf->val(KxSURFA_MaskPoints), 16);
    ASSERT_EQ(surf->find(KxSURFA_Mask)->data.size(), 48u);
    EXPECT_NEAR(surf->find(KxSURFA_Mask)->data[2], -0.5, 1e-12);
    EXPECT_NEAR(surf->find(KxSURFA_Mask)->data[8 * 3 + 2], 0.5, 1e-12);
    EXPECT_NEAR(surf->find(KxSURFA_Mask)->data[0], 1 / std::cos(cqPi / 8) + 0.001, 1e-12);

    RecRender tilted;
    kinds(tilted);
    ASSERT_EQ(send(tilted, KxCLID_CSPHERE, cqCase(all, "sphereCutTilted").tags), 1);
    const RecMsg* x = tilted.of(KxFRM_BEGINVOLUME).at(0);
    EXPECT_EQ(x->val(KxFROA_Invert, -1), 1);
    auto tiltedCaps = tilted.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(tiltedCaps.size(), 3u);
    EXPECT_EQ(tiltedCaps[1]->val(KxCDISKA_OneSided, -1), 0) << "two-sided caps";
    EXPECT_EQ(tiltedCaps[2]->val(KxCDISKA_OneSided, -1), 0) << "two-sided caps";
    // A ball's tilted cut face is still a circle, centred where the normal through the centre meets it.
    KxVECTOR tw = tiltedCaps[1]->vec(KxCDISKA_Normal), tc = tiltedCaps[1]->vec(KxCDISKA_Center);
    VCross(&tw, &tw, &tc);
    EXPECT_NEAR(VLen(&tw), 0, 1e-12);
    // Both xor normals point out of the region between the planes.
    KxVECTOR w1 = x->vec(KxVXORA_Direction1), w2 = x->vec(KxVXORA_Direction2);
    EXPECT_LT(w1.z, 0);
    EXPECT_GT(w2.z, 0);
}

TEST_F(ConvQuadricTest, SphereSectorFacesAndOutline) {
    std::vector<CqCase> all = cqCases();
    RecRender half;
    kinds(half);
    ASSERT_EQ(send(half, KxCLID_CSPHERE, cqCase(all, "sphereHalfSector").tags), 1);
    cqNear(half.of(KxFRM_BEGINVOLUME).at(0)->vec(KxVHSPA_Direction), cqY, "half-space keeps y > 0");
    const RecMsg* face = half.of(KxFRM_BEGINSURFACE).at(1);
    cqNear(face->vec(KxSPLANEA_Normal), KxVECTOR{0, -1, 0}, "face normal out of the kept half");
    EXPECT_EQ(face->val(KxSURFA_MaskPoints), 8) << "the box corners without a cut";
    EXPECT_NEAR(face->dbl(KxSURFA_Radius), std::sqrt(3), 1e-12);

    double quarter = cqQuarterD;
    RecRender wedge;
    kinds(wedge);
    ASSERT_EQ(send(wedge, KxCLID_CSPHERE,
                   cqSphere(cqJoin({KxCSPHA_Surface, 1},
                                   cqJoin(cqSector(KxCSPHA_As, KxCSPHA_Ae, KxCSPHA_Sector, cqZeroD, quarter),
                                          cqSphereCut(cqZMinusHalf, cqX, cqZHalf, cqX))))),
              1);
    const RecMsg* surf = wedge.of(KxFRM_BEGINSURFACE).at(0);
    const std::vector<double>& m = surf->find(KxSURFA_Mask)->data;
    ASSERT_EQ(m.size(), 48u);
    cqNear({m[0], m[1], m[2]}, KxVECTOR{1, 0, -0.5}, "C0 + S on plane 1");
    cqNear({m[18], m[19], m[20]}, KxVECTOR{0, 1, -0.5}, "C0 + E");
    cqNear({m[21], m[22], m[23]}, KxVECTOR{0, 0, -0.5}, "the centre closes the wedge");
    double k = 1 / std::cos(cqPi / 4) + 0.001;
    cqNear({m[3], m[4], m[5]}, KxVECTOR{k, 0, -0.5}, "first arc point");
    auto faces = wedge.of(KxFRM_BEGINSURFACE);
    ASSERT_GE(faces.size(), 3u);
    cqNear(faces[1]->vec(KxSPLANEA_Normal), KxVECTOR{0, -1, 0}, "start face");
    cqNear(faces[2]->vec(KxSPLANEA_Normal), KxVECTOR{-1, 0, 0}, "end face");
}

TEST_F(ConvQuadricTest, CylinderEndsAndCrossSections) {
    std::vector<CqCase> all = cqCases();
    RecRender fin;
    kinds(fin);
    KxVECTOR elsewhere{0, 0, 7};
    ASSERT_EQ(
        send(fin, KxCLID_CCYLINDER,
             cqRound(cyl, elsewhere, cqX, cqY, cqZ,
                     cqJoin({KxCCYLA_Surface, 1, KxCCYLA_Volume, 1}, cqEnds(cyl, cqO, cqX, cqZ2, cqX)))),
        1);
    const RecMsg* surf = fin.of(KxFRM_BEGINSURFACE).at(0);
    cqNear(surf->vec(KxSCYLA_Center), cqZ1, "midpoint of the end centres");
    EXPECT_EQ(surf->val(KxSURFA_MaskPoints), 16);
    const RecMsg* solid = fin.of(KxFRM_BEGINVOLUME).back();
    ASSERT_EQ(solid->p1, int64_t(KxCLID_VCYLINDERSLICE));
    cqNear(solid->vec(KxVCYLSLA_Center), cqO, "slice start");
    cqNear(solid->vec(KxVCYLSLA_A), cqZ, "from end 1 to end 2");
    EXPECT_NEAR(solid->dbl(KxVCYLSLA_Length), 2, 1e-12);
    auto caps = fin.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(caps.size(), 3u);
    EXPECT_EQ(caps[1]->val(KxCDISKA_OneSided, -1), 1);
    EXPECT_EQ(caps[2]->val(KxCDISKA_OneSided, -1), 1);

    struct Row {
        const KxVECTOR *a, *b;
        uint32_t surface;
    } rows[] = {{&cqX, &cqNearY, KxCLID_SCYLINDER},
                {&cqHundredX, &cqHundredY, KxCLID_SCYLINDER2},
                {&cqTiltX, &cqY, KxCLID_SCYLINDER}};
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, KxCLID_CCYLINDER,
                       cqRound(cyl, cqO, *r.a, *r.b, cqZ, {KxCCYLA_Surface, 1, KxCCYLA_Infinite, 1})),
                  1);
        EXPECT_EQ(rec.of(KxFRM_BEGINSURFACE).at(0)->p1, int64_t(r.surface)) << r.a->x;
        if (r.surface == KxCLID_SCYLINDER)
            EXPECT_NEAR(rec.of(KxFRM_BEGINSURFACE).at(0)->dbl(KxSCYLA_R), 1, 1e-4) << "across the axis only";
    }

    // Ends tilted towards each other so far that the caps cross inside: two-sided caps.
    KxVECTOR steep1{1, 0, 4}, steep2{1, 0, -4};
    RecRender cross;
    kinds(cross);
    ASSERT_EQ(send(cross, KxCLID_CCYLINDER,
                   cqRound(cyl, cqO, cqX, cqY, cqZ,
                           cqJoin({KxCCYLA_Surface, 1}, cqEnds(cyl, cqO, steep1, cqZ2, steep2)))),
              1);
    auto crossed = cross.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(crossed.size(), 3u);
    EXPECT_EQ(crossed[1]->val(KxCDISKA_OneSided, -1), 0);
    RecRender mild;
    kinds(mild);
    ASSERT_EQ(send(mild, KxCLID_CCYLINDER, cqCase(all, "cylinderTiltedEnds").tags), 1);
    EXPECT_EQ(mild.of(KxFRM_CREATECOMPOUND).at(1)->val(KxCDISKA_OneSided, -1), 1) << "caps that do not meet";
    // The tilted cap is the ellipse of semi-axes (1, 0, 0.5)... scaled by the plane: its A reaches the rim.
    KxVECTOR fa = mild.of(KxFRM_CREATECOMPOUND).at(1)->vec(KxCDISKA_A);
    EXPECT_NEAR(fa.x * fa.x + fa.y * fa.y, 1, 1e-12);

    RecRender halfTurn;
    kinds(halfTurn);
    ASSERT_EQ(send(halfTurn, KxCLID_CCYLINDER, cqCase(all, "cylinderEndlessHalfSector").tags), 1);
    const RecMsg* rect = halfTurn.of(KxFRM_CREATECOMPOUND).at(1);
    cqNear(rect->vec(KxCRECA_P), cqX, "from C0 + S");
    cqNear(rect->vec(KxCRECA_A), KxVECTOR{-2, 0, 0}, "to C0 - S");
    EXPECT_EQ(rect->val(KxCRECA_Infinite, -1), 1);
}

TEST_F(ConvQuadricTest, ConeFrameEndsAndApex) {
    std::vector<CqCase> all = cqCases();
    RecRender right;
    kinds(right);
    ASSERT_EQ(send(right, KxCLID_CCONE, cqCase(all, "coneRight").tags), 1);
    const RecMsg* surf = right.of(KxFRM_BEGINSURFACE).at(0);
    EXPECT_NEAR(surf->dbl(KxSCONEA_R), 0.5, 1e-12) << "radius / height";
    cqNear(surf->vec(KxSCONEA_A), cqZ, "unit axis");
    const RecMsg* solid = right.of(KxFRM_BEGINVOLUME).back();
    ASSERT_EQ(solid->p1, int64_t(KxCLID_VCONE));
    EXPECT_NEAR(solid->dbl(KxVCONEA_D1), 1, 1e-12);
    EXPECT_NEAR(solid->dbl(KxVCONEA_D2), 2, 1e-12);
    auto caps = right.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(caps.size(), 3u);
    KxVECTOR r1 = caps[1]->vec(KxCDISKA_A), r2 = caps[2]->vec(KxCDISKA_A);
    EXPECT_NEAR(VLen(&r1), 0.5, 1e-12);
    EXPECT_NEAR(VLen(&r2), 1, 1e-12);

    RecRender apex;
    kinds(apex);
    ASSERT_EQ(send(apex, KxCLID_CCONE, cqCase(all, "coneToApexQuarter").tags), 1);
    surf = apex.of(KxFRM_BEGINSURFACE).at(0);
    ASSERT_EQ(surf->val(KxSURFA_MaskPoints), 9);
    const std::vector<double>& m = surf->find(KxSURFA_Mask)->data;
    cqNear({m[0], m[1], m[2]}, cqO, "the apex first");
    EXPECT_NEAR(m[5], 2, 1e-12) << "then the points of plane 2";
    auto polys = apex.of(KxFRM_CREATECOMPOUND);
    ASSERT_GE(polys.size(), 4u);
    ASSERT_EQ(polys.size(), 6u);
    EXPECT_EQ(polys[2]->val(KxCPOLYA_Count), 3) << "faces with three corners";
    EXPECT_EQ(polys[3]->val(KxCPOLYA_Count), 3);
    EXPECT_EQ(polys[4]->val(KxCDISKA_OneSided, -1), 1) << "cap one-sided with a plane through the apex";

    RecRender endless;
    kinds(endless);
    ASSERT_EQ(send(endless, KxCLID_CCONE, cqCase(all, "coneEndlessHalfSector").tags), 1);
    const RecMsg* face = endless.of(KxFRM_BEGINSURFACE).at(1);
    EXPECT_NEAR(face->dbl(KxSURFA_Radius), 1e10, 1);
    const RecMsg* x = endless.of(KxFRM_BEGINVOLUME).at(1);
    EXPECT_FALSE(x->has(KxFROA_Invert));
    cqNear(x->vec(KxVXORA_Center1), cqO, "through the apex");
    cqNear(x->vec(KxVXORA_Center2), cqO, "through the apex");
    KxVECTOR d1 = x->vec(KxVXORA_Direction1), d2 = x->vec(KxVXORA_Direction2);
    // Each direction is perpendicular to one generator of the face, (1, 0, 2) and (-1, 0, 2).
    EXPECT_NEAR(d1.x + 2 * d1.z, 0, 1e-12);
    EXPECT_NEAR(-d2.x + 2 * d2.z, 0, 1e-12);
}

TEST_F(ConvQuadricTest, HyperboloidEndsAndMasks) {
    std::vector<CqCase> all = cqCases();
    RecRender fin;
    kinds(fin);
    ASSERT_EQ(send(fin, KxCLID_CHYPERBOL, cqCase(all, "hyperboloidFinite").tags), 1);
    auto caps = fin.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(caps.size(), 3u);
    KxVECTOR r1 = caps[1]->vec(KxCDISKA_A), r2 = caps[2]->vec(KxCDISKA_A);
    EXPECT_NEAR(VLen(&r1), std::sqrt(2), 1e-12);
    EXPECT_NEAR(VLen(&r2), std::sqrt(3.25), 1e-12);
    const RecMsg* solid = fin.of(KxFRM_BEGINVOLUME).back();
    ASSERT_EQ(solid->p1, int64_t(KxCLID_VHYPERBOL));
    EXPECT_NEAR(solid->dbl(KxVHYPA_D1), -2, 1e-12);
    EXPECT_NEAR(solid->dbl(KxVHYPA_D2), 3, 1e-12);
    cqNear(solid->vec(KxVHYPA_A), cqTwoZ, "axial semi-axis");
    EXPECT_EQ(fin.of(KxFRM_BEGINSURFACE).at(0)->val(KxSURFA_MaskPoints), 8);

    RecRender steep;
    kinds(steep);
    ASSERT_EQ(send(steep, KxCLID_CHYPERBOL, cqCase(all, "hyperboloidSteepEnd").tags), 1);
    for (const RecMsg* s : steep.of(KxFRM_BEGINSURFACE)) {
        EXPECT_EQ(s->val(KxSURFA_MaskPoints, -1), 0);
        EXPECT_EQ(s->val(KxSURFA_Mask, -1), 0);
    }
    auto patches = steep.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(patches[1]->dbl(KxSURFA_Radius, -1), 0);
    cqNear(patches[2]->vec(KxSPLANEA_Center), cqZ3, "cap at the end centre");

    // A gently tilted end keeps a bounded section: four mask points on that plane.
    KxVECTOR gentle{1, 0, 0.2};
    RecRender tilt;
    kinds(tilt);
    ASSERT_EQ(send(tilt, KxCLID_CHYPERBOL,
                   cqRound(hyp, cqO, cqX, cqY, cqTwoZ,
                           cqJoin({KxCHYPA_Surface, 1}, cqEnds(hyp, cqZMinus2, gentle, cqZ3, cqX)))),
              1);
    const RecMsg* surf = tilt.of(KxFRM_BEGINSURFACE).at(0);
    ASSERT_EQ(surf->val(KxSURFA_MaskPoints), 8);
    const std::vector<double>& m = surf->find(KxSURFA_Mask)->data;
    // The points lie on plane 1: (p - (0, 0, -2)) . (0.2, 0, -1) = 0 (up to orientation).
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(0.2 * m[3 * i] - (m[3 * i + 2] + 2), 0, 1e-9) << i;

    RecRender endless;
    kinds(endless);
    ASSERT_EQ(send(endless, KxCLID_CHYPERBOL, cqCase(all, "hyperboloidEndlessHalfSector").tags), 1);
    EXPECT_NEAR(endless.of(KxFRM_BEGINSURFACE).at(1)->dbl(KxSURFA_Radius), 1e10, 1);

    RecRender near;
    kinds(near);
    ASSERT_EQ(send(near, KxCLID_CHYPERBOL,
                   cqRound(hyp, cqO, cqX, cqNearY, cqTwoZ, {KxCHYPA_Surface, 1, KxCHYPA_Infinite, 1})),
              1);
    EXPECT_EQ(near.of(KxFRM_BEGINSURFACE).at(0)->p1, int64_t(KxCLID_SHYPERBOL));
}

// Under a current transform everything arrives in world coordinates inside the inverse.
TEST_F(ConvQuadricTest, TransformIsFoldedIntoWorldCoordinates) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 0, 0, 5);
    std::vector<CqCase> all = cqCases();
    struct Row {
        const char* cse;
        uint32_t tag;
        KxVECTOR want;
    } rows[] = {{"sphereWhole", KxSBALLA_Center, {0, 0, 5}},
                {"cylinderFinite", KxSCYLA_Center, {0, 0, 6}},
                {"coneRight", KxSCONEA_Center, {0, 0, 5}},
                {"hyperboloidFinite", KxSHYPA_Center, {0, 0, 5}}};
    for (const Row& r : rows) {
        const CqCase& c = cqCase(all, r.cse);
        RecRender rec;
        kinds(rec);
        rec.outerTransform(shift);
        ASSERT_EQ(send(rec, c.clid, c.tags), 1) << r.cse;
        std::string got = rec.stream();
        EXPECT_EQ(got.substr(0, 12), std::string(c.stream).substr(0, 8) + " BT ") << r.cse;
        EXPECT_EQ(got.substr(got.size() - 3), " ET") << r.cse;
        cqNear(rec.of(KxFRM_BEGINSURFACE).at(0)->vec(r.tag), r.want, r.cse);
        EXPECT_TRUE(rec.balanced()) << r.cse;
    }
}

// Tags written to a byte stream and read back make the same messages with the same values.
TEST_F(ConvQuadricTest, TagsSurviveTheStream) {
    std::vector<CqCase> all = cqCases();
    for (const char* name :
         {"sphereCutSector", "cylinderEllipticSector", "coneToApexQuarter", "hyperboloidSteepEnd"}) {
        const CqCase& c = cqCase(all, name);
        CqTags flat = c.tags;
        std::vector<KxTagItem> tags;
        for (size_t i = 0; i + 1 < flat.size(); i += 2)
            tags.push_back({uint32_t(flat[i]), 0, flat[i + 1]});
        tags.push_back({KxTAG_END, 0, 0});
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, tags.data())) << name;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, &arena_.alloc, &back)) << name;
        KxObjectDelete(stream);
        ASSERT_EQ(back.size(), tags.size()) << name;
        RecRender direct, read;
        kinds(direct);
        kinds(read);
        ASSERT_EQ(KxSendMsgA3(direct.obj(), KxFRM_CREATECOMPOUND, c.clid, 0, tags.data()), 1) << name;
        ASSERT_EQ(KxSendMsgA3(read.obj(), KxFRM_CREATECOMPOUND, c.clid, 0, back.data()), 1) << name;
        EXPECT_EQ(read.stream(), direct.stream()) << name;
        ASSERT_EQ(read.msgs().size(), direct.msgs().size());
        for (size_t i = 0; i < read.msgs().size(); i++) {
            const RecMsg &a = read.msgs()[i], &b = direct.msgs()[i];
            ASSERT_EQ(a.tags.size(), b.tags.size()) << name << " message " << i;
            for (size_t j = 0; j < a.tags.size(); j++)
                EXPECT_EQ(a.tags[j].data, b.tags[j].data) << name << " " << i;
        }
        // A stream cut short fails, or reads fewer tags when cut between two.
        for (size_t cut = 1; cut < st.bytes.size(); cut += 5) {
            SurfTestStreamState part;
            part.bytes = st.bytes.substr(0, cut);
            void* s2 = surfTestStream(&part);
            std::vector<KxTagItem> got;
            if (surfTestReadTags(c.clid, s2, &part, &arena_.alloc, &got))
                EXPECT_LT(got.size(), back.size()) << name << " cut at " << cut;
            KxObjectDelete(s2);
        }
    }
}

// The sector's kind compares unit directions: on a ball of radius 2 a sector of 150 degrees is under a
// half-turn (two faces and the sector converter), not a half-turn.
TEST_F(ConvQuadricTest, SectorKindDoesNotDependOnTheAxisLengths) {
    const double start = 0, end = 5 * cqPi / 6;
    for (const KxVECTOR* a : {&cqX, &cqBallA}) {
        KxVECTOR b{0, a->x, 0}, c{0, 0, a->x};
        RecRender rec;
        ASSERT_EQ(send(rec, KxCLID_CSPHERE,
                       cqSphere(cqJoin({KxCSPHA_Surface, 1},
                                       cqSector(KxCSPHA_As, KxCSPHA_Ae, KxCSPHA_Sector, start, end)),
                                *a, b, c)),
                  1);
        EXPECT_EQ(rec.stream(),
                  "CC716 GT BS407 " CQ_SECT " ES BS416 BV166 EV BV417 EV ES BS416 BV417 EV BV166 EV ES")
            << a->x;
    }
}

// An oblique cone with a sector: its end planes are not parallel to both the axis and C, so the caps
// are plane patches holding the sector converter and the cone's volume.
TEST_F(ConvQuadricTest, ObliqueConeSectorGetsPatchCaps) {
    const KxVECTOR slant{0.5, 0, 2};
    RecRender rec;
    kinds(rec);
    rec.kind(KxSCONE2A_C, RecTagKind::Vector);
    ASSERT_EQ(send(rec, KxCLID_CCONE,
                   cqRound(cone, cqO, cqX, cqY, slant,
                           cqJoin(cqJoin({KxCCONEA_Surface, 1}, cqEnds(cone, cqZ1, cqX, cqZ2, cqX)),
                                  cqSector(KxCCONEA_As, KxCCONEA_Ae, KxCCONEA_Sector, cqZeroD, cqQuarterD)))),
              1);
    std::string got = rec.stream();
    // The cone, two polygon faces, two patches; compounds: itself, the clip, the faces, a sector per cap.
    ASSERT_EQ(rec.of(KxFRM_BEGINSURFACE).size(), 5u) << got;
    EXPECT_EQ(rec.of(KxFRM_CREATECOMPOUND).size(), 6u) << got;
    auto surfaces = rec.of(KxFRM_BEGINSURFACE);
    for (size_t i = 3; i < 5; i++) {
        EXPECT_EQ(surfaces[i]->p1, int64_t(KxCLID_SPLANE)) << got;
        ASSERT_EQ(surfaces[i]->val(KxSURFA_MaskPoints), 8) << got;
        const std::vector<double>& m = surfaces[i]->find(KxSURFA_Mask)->data;
        // For a sector under a half-turn the last mask point is the end centre, on the axis.
        EXPECT_NEAR(m[23], i == 3 ? 1 : 2, 1e-12) << got;
        KxVECTOR axis = surfaces[0]->vec(KxSCONE2A_C);
        EXPECT_NEAR(m[21] / m[23], axis.x / axis.z, 1e-12) << "on the line through the apex along the axis";
    }
    EXPECT_TRUE(rec.balanced());
}

// An end plane steeper than the asymptotic cone meets the hyperboloid in an unbounded curve even where
// the line of steepest slope has two meets (a < 0, discriminant >= 0): no mask may bound the surface.
TEST_F(ConvQuadricTest, HyperboloidEndSteeperThanTheAsymptoteGetsNoMask) {
    const KxVECTOR low{0, 0, -3}, tilt{0.3, 0, std::sqrt(0.91)};
    struct Row {
        const KxVECTOR* n1;
        int64_t points;
    } rows[] = {{&tilt, 0}, {&cqX, 8}};
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, KxCLID_CHYPERBOL,
                       cqRound(hyp, cqO, cqX, cqY, cqTwoZ,
                               cqJoin({KxCHYPA_Surface, 1}, cqEnds(hyp, low, *r.n1, cqZ3, cqX)))),
                  1);
        EXPECT_EQ(rec.of(KxFRM_BEGINSURFACE).at(0)->val(KxSURFA_MaskPoints, -1), r.points) << r.n1->x;
    }
}

// With the apex between the end planes the cone's solid keeps both nappes: the end distances are
// signed along the axis.
TEST_F(ConvQuadricTest, ConeEndDistancesAreSignedAlongTheAxis) {
    const KxVECTOR below{0, 0, -1};
    RecRender rec;
    kinds(rec);
    ASSERT_EQ(send(rec, KxCLID_CCONE,
                   cqRound(cone, cqO, cqX, cqY, cqTwoZ,
                           cqJoin({KxCCONEA_Volume, 1}, cqEnds(cone, below, cqX, cqZ2, cqX)))),
              1);
    ASSERT_EQ(rec.stream(), "CC772 GT BV768 EV");
    const RecMsg* v = rec.of(KxFRM_BEGINVOLUME).at(0);
    EXPECT_NEAR(v->dbl(KxVCONEA_D1), -1, 1e-12);
    EXPECT_NEAR(v->dbl(KxVCONEA_D2), 2, 1e-12);
}
