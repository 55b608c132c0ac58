// Extruded polygon surface, rounded cube and Jordan 3D converters against the recording renderer:
// message streams, geometry, world-coordinate folding, degenerate input, missing tags and refusals;
// the cube's faces as trimmed plane surfaces.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

const KxVECTOR csZero{0, 0, 0}, csX{1, 0, 0}, csY{0, 1, 0}, csZ{0, 0, 1}, csUp2{0, 0, 2}, csTilt{1, 0, 1},
    csTenthZ{0, 0, 0.1}, csTiny{0, 0, 1e-12};
const KxVECTOR csSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const KxVECTOR csLine3[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
const KxVECTOR csL[6] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
const double csRadius = 0.1, csBigRadius = 0.6;

using CsTags = std::vector<int64_t>;

int64_t csAddr(const void* v) {
    return reinterpret_cast<intptr_t>(v);
}

CsTags csExt(const KxVECTOR* pts, int64_t count, const KxVECTOR& dir, int64_t inf, int64_t bottom,
             int64_t top, int64_t volume) {
    return {KxCEXTPSA_Points,   csAddr(pts), KxCEXTPSA_Count,     count,  KxCEXTPSA_Direction, csAddr(&dir),
            KxCEXTPSA_Infinite, inf,         KxCEXTPSA_BottomCap, bottom, KxCEXTPSA_TopCap,    top,
            KxCEXTPSA_Volume,   volume};
}

CsTags csRound(const KxVECTOR& c, const double* radius, int64_t volume, int64_t infinite) {
    CsTags t{KxCRCUBEA_P, csAddr(&csZero), KxCRCUBEA_A,      csAddr(&csX), KxCRCUBEA_B,        csAddr(&csY),
             KxCRCUBEA_C, csAddr(&c),      KxCRCUBEA_Volume, volume,       KxCRCUBEA_Infinite, infinite};
    if (radius) {
        t.push_back(KxCRCUBEA_Radius);
        t.push_back(csAddr(radius));
    }
    return t;
}

CsTags csCube(int64_t volume, int64_t infinite) {
    return {KxCCUBEA_P, csAddr(&csZero), KxCCUBEA_A,      csAddr(&csX), KxCCUBEA_B,        csAddr(&csY),
            KxCCUBEA_C, csAddr(&csZ),    KxCCUBEA_Volume, volume,       KxCCUBEA_Infinite, infinite};
}

std::string csRepeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

struct CsCase {
    const char* name;
    uint32_t clid;
    CsTags tags;
    std::string stream; // the converter's own messages, nested compounds not forwarded
    int64_t result;
};

std::vector<CsCase> csCases() {
    const std::string edge = "BS465 BV417 EV BV444 EV ES", ball = "BS407 BV417 EV BV417 EV BV417 EV ES";
    const std::string solid = "BV402 BV402 " + csRepeat("BV444 EV", 9) + " EV " + csRepeat("BV442 EV", 12) +
                              " " + csRepeat("BV166 EV", 8) + " EV";
    return {
        {"squareSolid", KxCLID_CEXTPS, csExt(csSquare, 4, csUp2, 0, 1, 1, 1),
         "GT " + csRepeat("CC451", 6) + " BV779 EV BV444 EV", 1},
        {"lWithCaps", KxCLID_CEXTPS, csExt(csL, 6, csZ, 0, 1, 1, 0),
         "GT " + csRepeat("CC451", 6) + " CC767 CC767", 1},
        {"infiniteIgnoresCaps", KxCLID_CEXTPS, csExt(csSquare, 4, csZ, 1, 1, 1, 1),
         "GT " + csRepeat("CC451", 4) + " BV779 EV", 1},
        {"bottomOnly", KxCLID_CEXTPS, csExt(csSquare, 4, csZ, 0, 1, 0, 0), "GT " + csRepeat("CC451", 5), 1},
        {"twoPoints", KxCLID_CEXTPS, csExt(csSquare, 2, csZ, 0, 1, 1, 1), "", 1},
        {"collinearBase", KxCLID_CEXTPS, csExt(csLine3, 3, csZ, 0, 1, 1, 1), "GT", 1},
        {"noExtrusion", KxCLID_CEXTPS, csExt(csSquare, 4, csTiny, 0, 1, 1, 1), "", 1},
        {"negativeCount", KxCLID_CEXTPS, csExt(csSquare, -4, csZ, 0, 1, 1, 1), "", 0},
        {"roundedCube", KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 0),
         "GT " + csRepeat("CC451", 6) + " " + csRepeat(edge, 12) + " " + csRepeat(ball, 8) + " " + solid, 1},
        {"roundedFacesOnly", KxCLID_CROUNDEDCUBE, csRound(csZ, nullptr, 0, 0),
         "GT " + csRepeat("CC451", 6) + " " + csRepeat(edge, 12) + " " + csRepeat(ball, 8), 1},
        {"endlessRoundedBox", KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 1),
         "GT " + csRepeat("CC451", 4) + " " + csRepeat("BS465 BV417 EV ES", 4) + " BV402 BV402 " +
             csRepeat("BV444 EV", 4) + " EV " + csRepeat("BV441 EV", 4) + " EV",
         1},
        {"flatRoundedBox", KxCLID_CROUNDEDCUBE, csRound(csZero, &csRadius, 1, 0), "GT BV413 EV", 1},
        {"flatWithoutSolid", KxCLID_CROUNDEDCUBE, csRound(csZero, &csRadius, 0, 0), "GT", 1},
        {"jordan", KxCLID_CJORDAN3D, {}, "GT BV470 EV", 1},
        {"cube", KxCLID_CCUBE, csCube(1, 0), "GT BV450 EV CC499", 1},
    };
}

class ConvSolidTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCExtrudedPolygonSurfaceClass(app_), 1);
        ASSERT_EQ(KxRegisterCRoundedCubeClass(app_), 1);
        ASSERT_EQ(KxRegisterCJordan3DClass(app_), 1);
        ASSERT_EQ(KxRegisterCCubeClass(app_), 1);
    }
    // The converter's creation as the engine calls it; nested compounds go on when the recorder forwards.
    static int64_t send(RecRender& rec, uint32_t clid, CsTags tags) {
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        return KxSendClassMsgA3(clid, KxRM_CREATE, reinterpret_cast<intptr_t>(rec.obj()), 0, tags.data());
    }
    static void kinds(RecRender& rec) {
        for (uint32_t t :
             {KxCRECA_P,       KxCRECA_A,      KxCRECA_B,         KxCRECA_Normal,   KxCPOLYA_Normal,
              KxVLA_Dir,       KxVSLA_Center,  KxVSLA_Direction,  KxSCYLA_Center,   KxSCYLA_A,
              KxSBALLA_Center, KxVHSPA_Center, KxVHSPA_Direction, KxVCYLSLA_Center, KxVCYLSLA_A,
              KxVCYLA_Center,  KxVSPHA_Center, KxSPLANEA_Center,  KxSPLANEA_Normal, KxV2RA_P,
              KxV2RA_A,        KxV2RA_B})
            rec.kind(t, RecTagKind::Vector);
        for (uint32_t t : {KxSURFA_Radius, KxSCYLA_R, KxSBALLA_R, KxVCYLSLA_R, KxVCYLSLA_Length, KxVCYLA_R,
                           KxVSPHA_Radius})
            rec.kind(t, RecTagKind::Float);
        rec.kind(KxSURFA_Mask, RecTagKind::Points, KxSURFA_MaskPoints);
        rec.kind(KxCPOLYA_Points, RecTagKind::Points, KxCPOLYA_Count);
        rec.kind(KxVLA_Points, RecTagKind::Points, KxVLA_Count);
    }
};

void csNear(const KxVECTOR& got, const KxVECTOR& want, const std::string& what, double tol = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

double csDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
KxVECTOR csSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

} // namespace

TEST_F(ConvSolidTest, EachCaseSendsItsStream) {
    for (const CsCase& c : csCases()) {
        RecRender rec;
        rec.forwardCompounds(false);
        rec.answer(KxFRA_RayTracer, 0x1230);
        rec.answer(KxFRA_CurrentObject, 0x4560);
        EXPECT_EQ(send(rec, c.clid, c.tags), c.result) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
    }
}

// A refusal at any message closes what was opened and answers 0, also inside nested converters; a refused
// GETTRANSFORM only means that no transform is current.
TEST_F(ConvSolidTest, RefusalAtEveryMessageLeavesTheStacksBalanced) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 1, 2, 3);
    for (const CsCase& c : csCases()) {
        if (c.result != 1 || c.stream.empty()) continue;
        for (bool outer : {false, true}) {
            RecRender probe;
            if (outer) probe.outerTransform(shift);
            ASSERT_EQ(send(probe, c.clid, c.tags), 1) << c.name;
            ASSERT_TRUE(probe.balanced()) << c.name << ": " << probe.stream();
            int total = int(probe.msgs().size());
            for (int n = 1; n <= total; n++) {
                RecRender rec;
                if (outer) rec.outerTransform(shift);
                rec.refuseAt(n);
                uint32_t refused = probe.msgs()[size_t(n - 1)].method;
                int64_t want = refused == KxFRM_GETTRANSFORM ? 1 : 0;
                EXPECT_EQ(send(rec, c.clid, c.tags), want)
                    << c.name << " refused at " << n << ": " << rec.stream();
                bool end = refused == KxFRM_ENDLEVEL || refused == KxFRM_ENDSURFACE ||
                           refused == KxFRM_ENDVOLUME || refused == KxFRM_ENDTRANSFORM;
                if (!end) {
                    EXPECT_TRUE(rec.balanced()) << c.name << " refused at " << n << ": " << rec.stream();
                }
            }
        }
    }
}

TEST_F(ConvSolidTest, MissingRequiredTagFailsWithItsName) {
    struct Row {
        uint32_t clid;
        CsTags tags;
        uint32_t drop;
        const char* text;
    } rows[] = {
        {KxCLID_CEXTPS, csExt(csSquare, 4, csZ, 0, 1, 1, 0), KxCEXTPSA_Points,
         "kxcextps: tag KxCEXTPSA_Points missing"},
        {KxCLID_CEXTPS, csExt(csSquare, 4, csZ, 0, 1, 1, 0), KxCEXTPSA_Count,
         "kxcextps: tag KxCEXTPSA_Count missing"},
        {KxCLID_CEXTPS, csExt(csSquare, 4, csZ, 0, 1, 1, 0), KxCEXTPSA_Direction,
         "kxcextps: tag KxCEXTPSA_Direction missing"},
        {KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 0), KxCRCUBEA_P,
         "kxcrcube: tag KxCRCUBEA_P missing"},
        {KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 0), KxCRCUBEA_A,
         "kxcrcube: tag KxCRCUBEA_A missing"},
        {KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 0), KxCRCUBEA_B,
         "kxcrcube: tag KxCRCUBEA_B missing"},
        {KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 0), KxCRCUBEA_C,
         "kxcrcube: tag KxCRCUBEA_C missing"},
    };
    for (const Row& r : rows) {
        CsTags tags;
        for (size_t i = 0; i + 1 < r.tags.size(); i += 2)
            if (uint32_t(r.tags[i]) != r.drop) {
                tags.push_back(r.tags[i]);
                tags.push_back(r.tags[i + 1]);
            }
        RecRender rec;
        reports_.clear();
        EXPECT_EQ(send(rec, r.clid, tags), 0) << r.text;
        EXPECT_EQ(rec.stream(), "") << r.text;
        EXPECT_TRUE(reported(r.text)) << r.text;
    }
}

TEST_F(ConvSolidTest, ExtrudedSquareFacesPointOutOfThePrism) {
    RecRender rec;
    kinds(rec);
    rec.forwardCompounds(false);
    ASSERT_EQ(send(rec, KxCLID_CEXTPS, csExt(csSquare, 4, csUp2, 0, 1, 1, 1)), 1);
    auto cc = rec.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(cc.size(), 6u);
    const KxVECTOR outward[4] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (int i = 0; i < 4; i++) {
        const std::string at = "side " + std::to_string(i);
        csNear(cc[i]->vec(KxCRECA_P), csSquare[i], at);
        csNear(cc[i]->vec(KxCRECA_A), csSub(csSquare[(i + 1) % 4], csSquare[i]), at);
        csNear(cc[i]->vec(KxCRECA_B), csUp2, at);
        csNear(cc[i]->vec(KxCRECA_Normal), outward[i], at);
        EXPECT_EQ(cc[i]->val(KxCRECA_OneSided, -1), 1) << at;
        EXPECT_EQ(cc[i]->val(KxCRECA_Infinite, -1), 0) << at;
    }
    // Parallelogram caps: rectangles facing away from each other along the extrusion.
    csNear(cc[4]->vec(KxCRECA_P), csZero, "bottom corner");
    csNear(cc[4]->vec(KxCRECA_B), csY, "bottom second edge");
    csNear(cc[4]->vec(KxCRECA_Normal), KxVECTOR{0, 0, -1}, "bottom faces away from the extrusion");
    csNear(cc[5]->vec(KxCRECA_P), csUp2, "top corner");
    csNear(cc[5]->vec(KxCRECA_Normal), csZ, "top faces along it");
    auto vols = rec.of(KxFRM_BEGINVOLUME);
    ASSERT_EQ(vols.size(), 2u);
    csNear(vols[0]->vec(KxVLA_Dir), csZ, "prism direction of unit length");
    EXPECT_EQ(vols[0]->val(KxVLA_Count), 4);
    csNear(vols[1]->vec(KxVSLA_Center), csZero, "slab from the first corner");
    csNear(vols[1]->vec(KxVSLA_Direction), csUp2, "slab as high as the prism");
}

// The two faces meeting at the concave corner of an L have corners on both sides: two-sided; the others
// keep the whole polygon behind them.
TEST_F(ConvSolidTest, ExtrudedLHasTwoSidedFacesAtItsConcaveCorner) {
    RecRender rec;
    kinds(rec);
    rec.forwardCompounds(false);
    ASSERT_EQ(send(rec, KxCLID_CEXTPS, csExt(csL, 6, csZ, 0, 1, 1, 0)), 1);
    auto cc = rec.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(cc.size(), 8u);
    const int64_t oneSided[6] = {1, 1, 0, 0, 1, 1};
    const KxVECTOR inside{0.5, 0.5, 0.5};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(cc[i]->val(KxCRECA_OneSided, -1), oneSided[i]) << "side " << i;
        if (oneSided[i]) {
            EXPECT_LT(csDot(csSub(inside, csL[i]), cc[i]->vec(KxCRECA_Normal)), 0)
                << "side " << i << " faces out";
        }
    }
    for (int i : {6, 7}) {
        EXPECT_EQ(cc[i]->p1, int64_t(KxCLID_CPOLYGON));
        EXPECT_EQ(cc[i]->val(KxCPOLYA_Count), 6);
        EXPECT_EQ(cc[i]->val(KxCPOLYA_OneSided, -1), 1);
    }
    csNear(cc[6]->vec(KxCPOLYA_Normal), KxVECTOR{0, 0, -1}, "bottom");
    csNear(cc[7]->vec(KxCPOLYA_Normal), csZ, "top");
    EXPECT_EQ(cc[7]->find(KxCPOLYA_Points)->data[2], 1.0) << "top cap over the moved points";
}

// Under a current transform the faces arrive in world coordinates inside the converter's inverse, and the
// caller's points stay untouched.
TEST_F(ConvSolidTest, ExtrusionIsFoldedIntoWorldCoordinates) {
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, 0, 0, 5);
    RecRender rec;
    kinds(rec);
    rec.forwardCompounds(false);
    rec.outerTransform(m);
    ASSERT_EQ(send(rec, KxCLID_CEXTPS, csExt(csSquare, 4, csZ, 0, 0, 1, 1)), 1);
    EXPECT_EQ(rec.stream(), "GT BT " + csRepeat("CC451", 5) + " BV779 EV BV444 EV ET");
    auto cc = rec.of(KxFRM_CREATECOMPOUND);
    csNear(cc[1]->vec(KxCRECA_P), KxVECTOR{1, 0, 5}, "second side");
    csNear(cc[4]->vec(KxCRECA_P), KxVECTOR{0, 0, 6}, "top cap");
    csNear(rec.of(KxFRM_BEGINVOLUME).at(1)->vec(KxVSLA_Center), KxVECTOR{0, 0, 5}, "slab");
    KxMATRIX both;
    KxMxConcat(&both, &m, &rec.of(KxFRM_BEGINTRANSFORM).at(0)->matrix);
    KxMATRIX id;
    KxMxIdentity(&id);
    EXPECT_TRUE(KxMxAlmostEqual(&both, &id));
    EXPECT_EQ(csSquare[1].z, 0.0);
}

// Forwarded to the extruded polygon and the rectangles, a cube becomes six plane surfaces trimmed by 2D
// rectangles, each one-sided and facing out of the box.
TEST_F(ConvSolidTest, CubeFacesAreTrimmedPlaneSurfaces) {
    for (int64_t volume : {0, 1}) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, KxCLID_CCUBE, csCube(volume, 0)), 1);
        EXPECT_TRUE(rec.balanced());
        auto surfaces = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(surfaces.size(), 6u);
        std::set<std::string> normals;
        const KxVECTOR middle{0.5, 0.5, 0.5};
        for (const RecMsg* s : surfaces) {
            EXPECT_EQ(s->p1, int64_t(KxCLID_SPLANE));
            EXPECT_EQ(s->val(KxSPLANEA_Onesided, -1), 1);
            EXPECT_NEAR(s->dbl(KxSURFA_Radius), std::sqrt(0.5), 1e-12);
            KxVECTOR n = s->vec(KxSPLANEA_Normal), c = s->vec(KxSPLANEA_Center);
            KxVECTOR out = csSub(c, middle);
            EXPECT_NEAR(csDot(out, n), 0.5, 1e-12) << "face centre half a unit out along its normal";
            normals.insert(std::to_string(int(std::lround(n.x))) + std::to_string(int(std::lround(n.y))) +
                           std::to_string(int(std::lround(n.z))));
        }
        EXPECT_EQ(normals.size(), 6u);
        size_t trims = 0;
        for (const RecMsg* v : rec.of(KxFRM_BEGINVOLUME))
            trims += v->p1 == int64_t(KxCLID_V2DRECTANGLE);
        EXPECT_EQ(trims, 6u);
    }
}

TEST_F(ConvSolidTest, JordanSolidNamesTheTracerAndTheAtomInsideTheInverseTransform) {
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, 4, 0, 0);
    RecRender rec;
    rec.answer(KxFRA_RayTracer, 0x1230);
    rec.answer(KxFRA_CurrentObject, 0x4560);
    rec.outerTransform(m);
    ASSERT_EQ(send(rec, KxCLID_CJORDAN3D, {}), 1);
    EXPECT_EQ(rec.stream(), "GT BT BV470 EV ET");
    const RecMsg* v = rec.of(KxFRM_BEGINVOLUME).at(0);
    EXPECT_EQ(v->val(KxVJOR3DA_RayTracer), 0x1230);
    EXPECT_EQ(v->val(KxVJOR3DA_Atom), 0x4560);
    EXPECT_NEAR(rec.of(KxFRM_BEGINTRANSFORM).at(0)->matrix.m[3], -4, 1e-12);
    EXPECT_TRUE(rec.balanced());
}

// The unit cube with radius 0.1: faces inset by the radius, edge cylinders and corner balls where they
// meet, and their trims touching the faces.
TEST_F(ConvSolidTest, RoundedCubeGeometry) {
    RecRender rec;
    kinds(rec);
    rec.forwardCompounds(false);
    ASSERT_EQ(send(rec, KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 0)), 1);
    auto faces = rec.of(KxFRM_CREATECOMPOUND);
    ASSERT_EQ(faces.size(), 6u);
    for (const RecMsg* f : faces) {
        KxVECTOR a = f->vec(KxCRECA_A), b = f->vec(KxCRECA_B), p = f->vec(KxCRECA_P),
                 n = f->vec(KxCRECA_Normal);
        EXPECT_NEAR(std::sqrt(csDot(a, a)), 0.8, 1e-12);
        EXPECT_NEAR(std::sqrt(csDot(b, b)), 0.8, 1e-12);
        EXPECT_NEAR(csDot(csSub(p, {0.5, 0.5, 0.5}), n), 0.5, 1e-12) << "on its face, facing out";
        for (double v : {p.x, p.y, p.z})
            EXPECT_TRUE(std::fabs(v - 0.1) < 1e-12 || std::fabs(v) < 1e-12 || std::fabs(v - 1) < 1e-12 ||
                        std::fabs(v - 0.9) < 1e-12);
    }
    auto surfaces = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(surfaces.size(), 20u);
    const RecMsg* first = surfaces[0];
    csNear(first->vec(KxSCYLA_Center), KxVECTOR{0.1, 0.1, 0.1}, "S0");
    csNear(first->vec(KxSCYLA_A), csZ, "edge C0-C4 along c");
    EXPECT_NEAR(first->dbl(KxSCYLA_R), 0.1, 1e-12);
    EXPECT_EQ(first->val(KxSCYLA_Concave), 1);
    auto vols = rec.of(KxFRM_BEGINVOLUME);
    csNear(vols[1]->vec(KxVSLA_Center), KxVECTOR{0.1, 0.1, 0.1}, "edge slab from S0");
    csNear(vols[1]->vec(KxVSLA_Direction), KxVECTOR{0, 0, 0.8}, "edge slab between the balls");
    csNear(surfaces[19]->vec(KxSBALLA_Center), KxVECTOR{0.9, 0.9, 0.9}, "ball of C7");
    // Every edge: mask of six points whose face points lie on the cylinder, the half-space plane through
    // both tangent points, its direction away from the box.
    for (int i = 0; i < 12; i++) {
        const RecMsg* s = surfaces[size_t(i)];
        const std::string at = "edge " + std::to_string(i);
        EXPECT_EQ(s->p1, int64_t(KxCLID_SCYLINDER)) << at;
        ASSERT_EQ(s->val(KxSURFA_MaskPoints), 6) << at;
        const std::vector<double>& mk = s->find(KxSURFA_Mask)->data;
        ASSERT_EQ(mk.size(), 18u) << at;
        KxVECTOR c = s->vec(KxSCYLA_Center), axis = s->vec(KxSCYLA_A);
        const RecMsg* half = vols[size_t(2 * i)];
        EXPECT_EQ(half->p1, int64_t(KxCLID_VHALFSPACE)) << at;
        KxVECTOR hc = half->vec(KxVHSPA_Center), d = half->vec(KxVHSPA_Direction);
        EXPECT_NEAR(csDot(d, axis), 0, 1e-12) << at;
        EXPECT_GT(csDot(csSub(c, {0.5, 0.5, 0.5}), d), 0) << at << ": diagonal towards the edge";
        for (int j : {1, 2, 4, 5}) {
            KxVECTOR q{mk[3 * j], mk[3 * j + 1], mk[3 * j + 2]};
            KxVECTOR rel = csSub(q, c);
            double along = csDot(rel, axis);
            EXPECT_NEAR(csDot(rel, rel) - along * along, 0.01, 1e-12)
                << at << " point " << j << " on the cylinder";
            EXPECT_NEAR(csDot(csSub(q, hc), d), 0, 1e-12)
                << at << " point " << j << " on the half-space plane";
        }
    }
    for (int k = 0; k < 8; k++) {
        const RecMsg* s = surfaces[size_t(12 + k)];
        EXPECT_EQ(s->p1, int64_t(KxCLID_SBALL));
        EXPECT_EQ(s->val(KxSURFA_MaskPoints), 8);
        KxVECTOR c = s->vec(KxSBALLA_Center);
        for (int i = 0; i < 3; i++) {
            KxVECTOR d = vols[size_t(24 + 3 * k + i)]->vec(KxVHSPA_Direction);
            EXPECT_GT(csDot(csSub(c, {0.5, 0.5, 0.5}), d), 0) << "ball " << k << " keeps the corner's octant";
        }
    }
    // The solid: the two levels, the box cut by nine slabs, then twelve finite cylinders and eight balls.
    ASSERT_EQ(vols.size(), size_t(24 + 24 + 2 + 9 + 12 + 8));
    EXPECT_EQ(vols[48]->val(KxFRLA_Type, -1), 0);
    EXPECT_EQ(vols[49]->val(KxFRLA_Type, -1), 1);
    csNear(vols[50]->vec(KxVSLA_Direction), csX, "slab across a");
    csNear(vols[52]->vec(KxVSLA_Direction), KxVECTOR{0.9, 0.9, 0}, "diagonal slab of edges C0-C4 and C3-C7");
    EXPECT_NEAR(vols[59]->dbl(KxVCYLSLA_Length), 0.8, 1e-12);
    csNear(vols[59]->vec(KxVCYLSLA_A), csZ, "first finite cylinder along c");
    csNear(vols[63]->vec(KxVCYLSLA_A), csY, "then along b");
    csNear(vols[67]->vec(KxVCYLSLA_A), csX, "then along a");
    EXPECT_NEAR(vols.back()->dbl(KxVSPHA_Radius), 0.1, 1e-12);
}

TEST_F(ConvSolidTest, RoundedCubeRadiusIsKeptBelowHalfTheHeights) {
    struct Row {
        const KxVECTOR* c;
        const double* radius;
        double want;
    } rows[] = {{&csZ, &csBigRadius, 0.499},
                {&csTenthZ, nullptr, 0.001},
                {&csZ, nullptr, 0.001},
                {&csTenthZ, &csRadius, 0.0499},
                {&csTilt, &csRadius, 0.1}};
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        rec.forwardCompounds(false);
        ASSERT_EQ(send(rec, KxCLID_CROUNDEDCUBE, csRound(*r.c, r.radius, 0, 0)), 1);
        auto s = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(s.size(), 20u);
        EXPECT_NEAR(s[0]->dbl(KxSCYLA_R), r.want, 1e-12);
        EXPECT_NEAR(s[19]->dbl(KxSBALLA_R), r.want, 1e-12);
    }
}

// Endless along C: four strips, four edge cylinders with neither mask nor slab, no balls.
TEST_F(ConvSolidTest, EndlessRoundedBoxKeepsTheFourEdgesAlongC) {
    RecRender rec;
    kinds(rec);
    rec.forwardCompounds(false);
    ASSERT_EQ(send(rec, KxCLID_CROUNDEDCUBE, csRound(csZ, &csRadius, 1, 1)), 1);
    for (const RecMsg* f : rec.of(KxFRM_CREATECOMPOUND))
        EXPECT_EQ(f->val(KxCRECA_Infinite, -1), 1);
    for (const RecMsg* s : rec.of(KxFRM_BEGINSURFACE)) {
        EXPECT_EQ(s->val(KxSURFA_Mask, -1), 0);
        EXPECT_EQ(s->val(KxSURFA_MaskPoints, -1), 0);
        csNear(s->vec(KxSCYLA_A), csZ, "along c");
    }
    auto vols = rec.of(KxFRM_BEGINVOLUME);
    ASSERT_EQ(vols.size(), 4u + 2u + 4u + 4u);
    csNear(vols.back()->vec(KxVCYLA_Center), KxVECTOR{0.9, 0.9, 0.1}, "S3");
}

// Each registration brings every class its converter creates (the rounded cube's solid levels and finite
// cylinders too), records itself once and keeps its class on a second call.
TEST(ConvSolidRegistration, EachRegistersWhatItCreates) {
    struct Row {
        int32_t (*registration)(KxApp*);
        uint32_t clid;
        const char* name;
        std::vector<uint32_t> creates;
    } rows[] = {
        {KxRegisterCExtrudedPolygonSurfaceClass,
         KxCLID_CEXTPS,
         "kxcextps",
         {451, 767, 779, 444, 416, 447, 717}},
        {KxRegisterCRoundedCubeClass,
         KxCLID_CROUNDEDCUBE,
         "kxcrcube",
         {451, 407, 465, 441, 450, 417, 444, 413, 166, 402, 442}},
        {KxRegisterCJordan3DClass, KxCLID_CJORDAN3D, "kxcjor3d", {470}},
    };
    for (const Row& r : rows) {
        KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(r.registration(app), 1) << r.name;
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.name;
        EXPECT_STREQ(cl->hdr.name, r.name);
        ASSERT_NE(cl->super, nullptr);
        EXPECT_EQ(cl->super->hdr.clid, KxCLID_FRBASEOBJECT) << r.name;
        for (uint32_t c : r.creates)
            EXPECT_NE(KxClassFind(c), nullptr) << r.name << " creates " << c;
        EXPECT_EQ(r.registration(app), 1) << r.name;
        EXPECT_EQ(KxClassFind(r.clid), cl) << r.name;
        KxAppDelete(app);
    }
}
