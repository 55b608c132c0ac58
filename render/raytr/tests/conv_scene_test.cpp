// Converters through the real engine and ray tracer: a cube, an extruded L and a pyramid of polygons
// each in its own atom, hit by rays where their geometry says.
#include <algorithm>
#include <cmath>
#include <string>

#include "frengtest.h"
#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurfclassids.h"

namespace {

class ConvSceneTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
    void SetUp() override {
        FrengTest::SetUp();
        ASSERT_EQ(KxConfigRenderer(app_), 1);
        const uint32_t ids[] = {KxCLID_RAYTRACER};
        e_ = engineWith(ids, 1);
        ASSERT_NE(e_, nullptr);
    }
    int64_t send(uint32_t m, int64_t p1 = 0, int64_t p2 = 0, KxMsgArgs args = nullptr) {
        return KxSendMsgA3(e_, m, p1, p2, args);
    }
    // One atom with the given identifier around a compound.
    void compound(uint32_t id, uint32_t clid, std::vector<int64_t> tags) {
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        int64_t atomTags[] = {KxFRHA_Identifier, id, KxTAG_END, 0};
        ASSERT_NE(send(KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, atomTags), 0) << id;
        ASSERT_EQ(send(KxFRM_CREATECOMPOUND, clid, 0, tags.data()), 1) << id;
        ASSERT_NE(send(KxFRM_ENDLEVEL), 0) << id;
    }
    int64_t hit(KxVECTOR from, KxVECTOR dir, KxVECTOR* at) {
        return send(KxFRM_FINDHIT, reinterpret_cast<intptr_t>(&from), reinterpret_cast<intptr_t>(&dir), at);
    }
    void* e_ = nullptr;
};

const KxVECTOR scCorner{0, 0, 10}, scX{1, 0, 0}, scY{0, 1, 0}, scZ{0, 0, 1};
// The L's base in the plane z = 10, right of the cube.
const KxVECTOR scL[6] = {{2, 0, 10}, {4, 0, 10}, {4, 1, 10}, {3, 1, 10}, {3, 2, 10}, {2, 2, 10}};
// The pyramid: apex (6.5, 0.5, 9) over the square [6, 7] x [0, 1] at z = 10.
const KxVECTOR scApex{6.5, 0.5, 9};
const KxVECTOR scBase[4] = {{6, 0, 10}, {7, 0, 10}, {7, 1, 10}, {6, 1, 10}};

// What a ray along +z from (x, y, 0) meets first: the object and the depth.
struct ScExpect {
    uint32_t id;
    double z;
};
ScExpect scExpect(double x, double y) {
    if (x > 0 && x < 1 && y > 0 && y < 1) return {1, 10};
    bool inL = (x > 2 && x < 4 && y > 0 && y < 1) || (x > 2 && x < 3 && y > 0 && y < 2);
    if (inL) return {2, 10};
    double dx = std::fabs(x - 6.5), dy = std::fabs(y - 0.5);
    if (dx < 0.5 && dy < 0.5) return {3, 9 + 2 * std::max(dx, dy)};
    return {0, 0};
}

} // namespace

TEST_F(ConvSceneTest, CubeExtrudedLAndPyramidAreHitAsComputed) {
    ASSERT_NE(send(KxFRM_BEGINWORLD), 0);
    compound(1, KxCLID_CCUBE,
             {KxCCUBEA_P, reinterpret_cast<intptr_t>(&scCorner), KxCCUBEA_A, reinterpret_cast<intptr_t>(&scX),
              KxCCUBEA_B, reinterpret_cast<intptr_t>(&scY), KxCCUBEA_C, reinterpret_cast<intptr_t>(&scZ)});
    compound(2, KxCLID_CEXTPS,
             {KxCEXTPSA_Points, reinterpret_cast<intptr_t>(scL), KxCEXTPSA_Count, 6, KxCEXTPSA_Direction,
              reinterpret_cast<intptr_t>(&scZ), KxCEXTPSA_BottomCap, 1, KxCEXTPSA_TopCap, 1});
    int64_t atomTags[] = {KxFRHA_Identifier, 3, KxTAG_END, 0};
    ASSERT_NE(send(KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, atomTags), 0);
    for (int i = 0; i < 4; i++) {
        KxVECTOR side[3] = {scBase[i], scBase[(i + 1) % 4], scApex}, out;
        // Facing away from the pyramid: down and outward.
        KxVECTOR e1{side[1].x - side[0].x, side[1].y - side[0].y, 0},
            e2{scApex.x - side[0].x, scApex.y - side[0].y, -1};
        VCross(&out, &e2, &e1);
        int64_t tags[] = {KxCPOLYA_Points, reinterpret_cast<intptr_t>(side), KxCPOLYA_Count, 3,
                          KxCPOLYA_Normal, reinterpret_cast<intptr_t>(&out), KxTAG_END,      0};
        ASSERT_EQ(send(KxFRM_CREATECOMPOUND, KxCLID_CPOLYGON, 0, tags), 1);
    }
    int64_t base[] = {KxCPOLYA_Points, reinterpret_cast<intptr_t>(scBase), KxCPOLYA_Count, 4,
                      KxCPOLYA_Normal, reinterpret_cast<intptr_t>(&scZ),   KxTAG_END,      0};
    ASSERT_EQ(send(KxFRM_CREATECOMPOUND, KxCLID_CPOLYGON, 0, base), 1);
    ASSERT_NE(send(KxFRM_ENDLEVEL), 0);
    ASSERT_NE(send(KxFRM_ENDWORLD), 0);

    int rays = 0, hits[4] = {};
    for (double x = -0.375; x < 7.5; x += 0.25)
        for (double y = -0.3; y < 2.5; y += 0.25) { // never on the pyramid's diagonal edges
            ScExpect want = scExpect(x, y);
            KxVECTOR at{};
            int64_t got = hit({x, y, 0}, {0, 0, 1}, &at);
            EXPECT_EQ(got, int64_t(want.id)) << x << " " << y;
            if (want.id && got == int64_t(want.id)) {
                EXPECT_NEAR(at.z, want.z, 1e-6) << x << " " << y;
                EXPECT_NEAR(at.x, x, 1e-6);
            }
            hits[want.id]++;
            rays++;
        }
    EXPECT_GT(hits[1], 0);
    EXPECT_GT(hits[2], 0);
    EXPECT_GT(hits[3], 0);
    // The cube's six faces, each seen from outside through its middle.
    struct Side {
        KxVECTOR from, dir, at;
    } sides[] = {{{0.5, 0.5, 0}, {0, 0, 1}, {0.5, 0.5, 10}},   {{0.5, 0.5, 20}, {0, 0, -1}, {0.5, 0.5, 11}},
                 {{-5, 0.5, 10.5}, {1, 0, 0}, {0, 0.5, 10.5}}, {{1.5, 0.5, 10.5}, {-1, 0, 0}, {1, 0.5, 10.5}},
                 {{0.5, -5, 10.5}, {0, 1, 0}, {0.5, 0, 10.5}}, {{0.5, 9, 10.5}, {0, -1, 0}, {0.5, 1, 10.5}}};
    for (const Side& s : sides) {
        KxVECTOR at{};
        EXPECT_EQ(hit(s.from, s.dir, &at), 1) << s.dir.x << " " << s.dir.y << " " << s.dir.z;
        EXPECT_NEAR(at.x, s.at.x, 1e-6);
        EXPECT_NEAR(at.y, s.at.y, 1e-6);
        EXPECT_NEAR(at.z, s.at.z, 1e-6);
    }
    EXPECT_GT(rays, 300);
}

// A rounded cube of radius 0.2 at (10, 0, 10), seen from below: the inset face, an edge cylinder and a
// corner ball where the rounding puts them, and nothing beside the box.
TEST_F(ConvSceneTest, RoundedCubeIsHitOnItsFacesEdgesAndCorners) {
    const KxVECTOR corner{10, 0, 10};
    const double radius = 0.2;
    ASSERT_NE(send(KxFRM_BEGINWORLD), 0);
    compound(4, KxCLID_CROUNDEDCUBE,
             {KxCRCUBEA_P, reinterpret_cast<intptr_t>(&corner), KxCRCUBEA_A, reinterpret_cast<intptr_t>(&scX),
              KxCRCUBEA_B, reinterpret_cast<intptr_t>(&scY), KxCRCUBEA_C, reinterpret_cast<intptr_t>(&scZ),
              KxCRCUBEA_Radius, reinterpret_cast<intptr_t>(&radius)});
    ASSERT_NE(send(KxFRM_ENDWORLD), 0);
    // Depth of the rounded underside at (u, v) from the corner: edge and corner centres lie 0.2 inside.
    auto depth = [&](double u, double v) {
        double du = std::max(0.0, std::max(radius - u, u - (1 - radius)));
        double dv = std::max(0.0, std::max(radius - v, v - (1 - radius)));
        double q = radius * radius - du * du - dv * dv;
        return q < 0 ? -1.0 : 10 + radius - std::sqrt(q);
    };
    struct Row {
        double u, v;
    } rows[] = {{0.5, 0.5}, {0.05, 0.5}, {0.02, 0.5},  {0.5, 0.97},
                {0.1, 0.1}, {0.93, 0.9}, {-0.01, 0.5}, {0.5, 1.02}};
    for (const Row& r : rows) {
        KxVECTOR at{};
        double want = depth(r.u, r.v);
        int64_t got = hit({10 + r.u, r.v, 0}, {0, 0, 1}, &at);
        EXPECT_EQ(got, want < 0 ? 0 : 4) << r.u << " " << r.v;
        if (want > 0 && got == 4) {
            EXPECT_NEAR(at.z, want, 1e-6) << r.u << " " << r.v;
        }
    }
}

// Two balls in one atom closed by the Jordan 3D converter, as a scene level does: the engine finds the atom
// for points inside either ball and nothing between or beside them.
TEST_F(ConvSceneTest, JordanSolidGivesTheAtomsBallsAnInside) {
    ASSERT_NE(send(KxFRM_BEGINWORLD), 0);
    int64_t atomTags[] = {KxFRHA_Identifier, 5, KxTAG_END, 0};
    ASSERT_NE(send(KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, atomTags), 0);
    const double r = 1;
    const KxVECTOR centres[2] = {{0, 0, 10}, {3, 0, 10}};
    for (const KxVECTOR& c : centres) {
        int64_t ball[] = {KxSBALLA_Center, reinterpret_cast<intptr_t>(&c),
                          KxSBALLA_R,      reinterpret_cast<intptr_t>(&r),
                          KxTAG_END,       0};
        ASSERT_NE(send(KxFRM_BEGINSURFACE, KxCLID_SBALL, 0, ball), 0);
        ASSERT_NE(send(KxFRM_ENDSURFACE), 0);
    }
    ASSERT_EQ(send(KxFRM_CREATECOMPOUND, KxCLID_CJORDAN3D, 0, nullptr), 1);
    ASSERT_NE(send(KxFRM_ENDLEVEL), 0);
    ASSERT_NE(send(KxFRM_ENDWORLD), 0);
    struct Row {
        KxVECTOR p;
        bool in;
    } rows[] = {{{0, 0, 10}, true},    {{3.2, 0.3, 10.4}, true}, {{0.1, -0.9, 10.2}, true},
                {{1.5, 0, 10}, false}, {{0, 0, 12}, false},      {{-1.2, 0, 10}, false}};
    for (const Row& row : rows) {
        KxVECTOR p = row.p;
        EXPECT_EQ(send(KxFRM_FINDINSIDE, 0, 0, &p) != 0, row.in) << p.x << " " << p.y << " " << p.z;
    }
}

// The rounded cube's solid: inside the box, not in the corners and edges that the rounding cuts away.
TEST_F(ConvSceneTest, RoundedCubeSolidIsTheRoundedBox) {
    const KxVECTOR corner{10, 0, 10};
    const double radius = 0.2;
    ASSERT_NE(send(KxFRM_BEGINWORLD), 0);
    compound(6, KxCLID_CROUNDEDCUBE,
             {KxCRCUBEA_P, reinterpret_cast<intptr_t>(&corner), KxCRCUBEA_A, reinterpret_cast<intptr_t>(&scX),
              KxCRCUBEA_B, reinterpret_cast<intptr_t>(&scY), KxCRCUBEA_C, reinterpret_cast<intptr_t>(&scZ),
              KxCRCUBEA_Radius, reinterpret_cast<intptr_t>(&radius), KxCRCUBEA_Volume, 1});
    ASSERT_NE(send(KxFRM_ENDWORLD), 0);
    // Inside when within 0.2 of the box shrunk by 0.2 on every side.
    auto inside = [&](const KxVECTOR& q) {
        double d2 = 0;
        for (double c : {q.x, q.y, q.z}) {
            double out = std::max(0.0, std::max(radius - c, c - (1 - radius)));
            d2 += out * out;
        }
        return d2 < radius * radius;
    };
    const KxVECTOR points[] = {{0.5, 0.5, 0.5},    {0.02, 0.5, 0.5}, {0.03, 0.03, 0.5}, {0.1, 0.1, 0.5},
                               {0.03, 0.03, 0.03}, {0.1, 0.1, 0.1},  {0.95, 0.5, 0.97}, {0.97, 0.97, 0.9},
                               {0.5, 0.5, 1.05},   {-0.1, 0.5, 0.5}, {0.9, 0.05, 0.5},  {0.5, 0.93, 0.04}};
    int in = 0, out = 0;
    for (const KxVECTOR& q : points) {
        KxVECTOR p{10 + q.x, q.y, 10 + q.z};
        bool want = inside(q);
        (want ? in : out)++;
        EXPECT_EQ(send(KxFRM_FINDINSIDE, 0, 0, &p) != 0, want) << q.x << " " << q.y << " " << q.z;
    }
    EXPECT_GT(in, 3);
    EXPECT_GT(out, 3);
}

// Under a quarter turn about z and a lift by 5 the cube, the extruded L and the rounded cube land where the
// transform puts them: the converters fold it into world coordinates.
TEST_F(ConvSceneTest, TransformedShapesLandInWorldCoordinates) {
    KxMATRIX turn;
    KxMxNull(&turn);
    turn.m[1] = -1; // x' = -y
    turn.m[4] = 1;  // y' = x
    turn.m[10] = 1;
    turn.m[11] = 5;
    turn.m[15] = 1;
    const double radius = 0.2;
    const KxVECTOR far{10, 0, 10};
    ASSERT_NE(send(KxFRM_BEGINWORLD), 0);
    ASSERT_NE(send(KxFRM_BEGINTRANSFORM, 0, 0, &turn), 0);
    compound(1, KxCLID_CCUBE,
             {KxCCUBEA_P, reinterpret_cast<intptr_t>(&scCorner), KxCCUBEA_A, reinterpret_cast<intptr_t>(&scX),
              KxCCUBEA_B, reinterpret_cast<intptr_t>(&scY), KxCCUBEA_C, reinterpret_cast<intptr_t>(&scZ)});
    compound(2, KxCLID_CEXTPS,
             {KxCEXTPSA_Points, reinterpret_cast<intptr_t>(scL), KxCEXTPSA_Count, 6, KxCEXTPSA_Direction,
              reinterpret_cast<intptr_t>(&scZ), KxCEXTPSA_BottomCap, 1, KxCEXTPSA_TopCap, 1});
    compound(4, KxCLID_CROUNDEDCUBE,
             {KxCRCUBEA_P, reinterpret_cast<intptr_t>(&far), KxCRCUBEA_A, reinterpret_cast<intptr_t>(&scX),
              KxCRCUBEA_B, reinterpret_cast<intptr_t>(&scY), KxCRCUBEA_C, reinterpret_cast<intptr_t>(&scZ),
              KxCRCUBEA_Radius, reinterpret_cast<intptr_t>(&radius)});
    ASSERT_NE(send(KxFRM_ENDTRANSFORM), 0);
    ASSERT_NE(send(KxFRM_ENDWORLD), 0);
    struct Row {
        KxVECTOR from, dir;
        int64_t id;
        KxVECTOR at;
    } rows[] = {
        {{-0.5, 0.5, 0}, {0, 0, 1}, 1, {-0.5, 0.5, 15}},   // cube bottom, turned to x in [-1, 0]
        {{-5, 0.5, 15.5}, {1, 0, 0}, 1, {-1, 0.5, 15.5}},  // its side at x' = -1
        {{0.5, 0.5, 0}, {0, 0, 1}, 0, {}},                 // where it was before the turn
        {{-0.5, 2.5, 0}, {0, 0, 1}, 2, {-0.5, 2.5, 15}},   // the L's foot, turned
        {{-1.5, 3.5, 0}, {0, 0, 1}, 0, {}},                // the L's notch stays empty
        {{-0.5, 10.5, 0}, {0, 0, 1}, 4, {-0.5, 10.5, 15}}, // the rounded cube's inset face
        {{-0.5, 10.05, 0}, {0, 0, 1}, 4, {-0.5, 10.05, 15.2 - std::sqrt(0.04 - 0.0225)}}, // its edge
    };
    for (const Row& r : rows) {
        KxVECTOR at{};
        EXPECT_EQ(hit(r.from, r.dir, &at), r.id) << r.from.x << " " << r.from.y;
        if (r.id) {
            EXPECT_NEAR(at.x, r.at.x, 1e-6) << r.from.x << " " << r.from.y;
            EXPECT_NEAR(at.y, r.at.y, 1e-6) << r.from.x << " " << r.from.y;
            EXPECT_NEAR(at.z, r.at.z, 1e-6) << r.from.x << " " << r.from.y;
        }
    }
}
