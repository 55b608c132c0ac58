// Quadric converters through the frame engine: the surfaces and trims it builds from a cut ball, a
// capped cylinder and a cone are hit by rays where the solid begins.
#include <cmath>
#include <functional>
#include <vector>

#include "frengtest.h"
#include "kx/kxsurf.h"
#include "kx/kxraytr.h"
#include "kx/kxconvids.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurfids.h"

namespace {

using CqeInside = std::function<bool(const KxVECTOR&, double grow)>;

// Where the ray first enters the solid (grown by grow), by marching and halving; -1 when never.
double cqeEntry(const CqeInside& inside, const KxVECTOR& o, const KxVECTOR& d, double grow) {
    auto at = [&](double t) { return KxVECTOR{o.x + t * d.x, o.y + t * d.y, o.z + t * d.z}; };
    const double step = 0.002;
    for (double t = step; t < 20; t += step) {
        if (!inside(at(t), grow)) continue;
        double lo = t - step, hi = t;
        for (int i = 0; i < 60; i++) {
            double mid = (lo + hi) / 2;
            (inside(at(mid), grow) ? hi : lo) = mid;
        }
        return hi;
    }
    return -1;
}

class ConvQuadricEngineTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
    void SetUp() override {
        FrengTest::SetUp();
        ASSERT_EQ(KxConfigRenderer(app_), 1);
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        int32_t size = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &size, KxTAG_END);
        ASSERT_GE(size, int32_t(sizeof(KxRayHit)));
        hits_[0].assign(size_t(size), 0);
        hits_[1].assign(size_t(size), 0);
    }
    // The surfaces the engine hands to the ray tracer for one compound inside an atom.
    std::vector<void*> build(uint32_t clid, std::vector<KxTagItem> tags) {
        tags.push_back({KxTAG_END, 0, 0});
        EXPECT_NE(KxSendMsgA3(e_, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
        EXPECT_NE(KxSendMsgA3(e_, KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, nullptr), 0);
        EXPECT_EQ(KxSendMsgA3(e_, KxFRM_CREATECOMPOUND, clid, 0, tags.data()), 1);
        EXPECT_NE(KxSendMsgA3(e_, KxFRM_ENDLEVEL, 0, 0, nullptr), 0);
        EXPECT_NE(KxSendMsgA3(e_, KxFRM_ENDWORLD, 0, 0, nullptr), 0);
        std::vector<void*> out;
        for (const RecordedMsg& m : recorded(KxREM_INSERT))
            out.push_back(reinterpret_cast<void*>(m.value));
        return out;
    }
    // Nearest accepted hit of the ray over the surfaces; -1 for none.
    double trace(const std::vector<void*>& surfaces, const KxVECTOR& o, const KxVECTOR& d) {
        double best = -1;
        for (void* s : surfaces) {
            KxRay ray{};
            ray.best = reinterpret_cast<KxRayHit*>(hits_[0].data());
            ray.scratch = reinterpret_cast<KxRayHit*>(hits_[1].data());
            ray.origin = o;
            ray.dir = d;
            ray.best->dist = 1e30;
            ray.deriveStep = 1e-3;
            if (KxSendMsgA3(s, KxSURFM_RAYHIT, 0, 0, &ray) && (best < 0 || ray.scratch->dist < best))
                best = ray.scratch->dist;
        }
        return best;
    }
    // Rays from a ring of eyes towards points around the shape: every hit where the solid begins.
    void expectRays(const std::vector<void*>& surfaces, const CqeInside& inside, const KxVECTOR& middle) {
        int hits = 0, misses = 0;
        for (int eye = 0; eye < 6; eye++) {
            double a = eye * 1.1;
            KxVECTOR o{middle.x + 6 * std::cos(a), middle.y + 6 * std::sin(a),
                       middle.z + 3 * std::sin(2 * a)};
            for (int i = 0; i < 15; i++)
                for (int j = 0; j < 15; j++) {
                    // Off the middle by a little, so that no ray runs exactly along an edge of the faces.
                    KxVECTOR aim{middle.x + (i - 7) * 0.2 + 0.0137,
                                 middle.y + (j - 7) * 0.2 * std::cos(a) + 0.0071,
                                 middle.z + (j - 7) * 0.2 * std::sin(a) + (i - 7) * 0.05};
                    KxVECTOR d{aim.x - o.x, aim.y - o.y, aim.z - o.z};
                    double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    d = {d.x / l, d.y / l, d.z / l};
                    double outer = cqeEntry(inside, o, d, 0.01), inner = cqeEntry(inside, o, d, -0.01);
                    if ((outer < 0) != (inner < 0)) continue; // grazing: either answer is right
                    double got = trace(surfaces, o, d);
                    if (inner < 0) {
                        EXPECT_LT(got, 0) << "eye " << eye << " ray " << i << "," << j;
                        misses++;
                        continue;
                    }
                    hits++;
                    EXPECT_GE(got, outer - 1e-6) << "eye " << eye << " ray " << i << "," << j;
                    EXPECT_LE(got, inner + 1e-6) << "eye " << eye << " ray " << i << "," << j;
                }
        }
        EXPECT_GT(hits, 200);
        EXPECT_GT(misses, 100);
    }
    void* e_ = nullptr;
    std::vector<unsigned char> hits_[2];
};

int64_t cqeAt(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

const KxVECTOR cqeO{0, 0, 0}, cqeX{1, 0, 0}, cqeY{0, 1, 0}, cqeZ{0, 0, 1}, cqeTwoZ{0, 0, 2},
    cqeLow{0, 0, -0.5}, cqeHigh{0, 0, 0.6}, cqeHalfZ{0, 0, 0.5};

} // namespace

TEST_F(ConvQuadricEngineTest, CutBallIsHitWhereTheSolidBegins) {
    auto surfaces = build(KxCLID_CSPHERE, {{KxCSPHA_Center, 0, cqeAt(&cqeO)},
                                           {KxCSPHA_A, 0, cqeAt(&cqeX)},
                                           {KxCSPHA_B, 0, cqeAt(&cqeY)},
                                           {KxCSPHA_C, 0, cqeAt(&cqeZ)},
                                           {KxCSPHA_Surface, 0, 1},
                                           {KxCSPHA_NoCut, 0, 0},
                                           {KxCSPHA_P1, 0, cqeAt(&cqeLow)},
                                           {KxCSPHA_N1, 0, cqeAt(&cqeX)},
                                           {KxCSPHA_U1, 0, cqeAt(&cqeY)},
                                           {KxCSPHA_P2, 0, cqeAt(&cqeHigh)},
                                           {KxCSPHA_N2, 0, cqeAt(&cqeX)},
                                           {KxCSPHA_U2, 0, cqeAt(&cqeY)}});
    ASSERT_EQ(surfaces.size(), 3u) << "the ball and two caps";
    EXPECT_TRUE(reports_.empty()) << reports_.front();
    expectRays(
        surfaces,
        [](const KxVECTOR& p, double g) {
            return p.x * p.x + p.y * p.y + p.z * p.z <= (1 + g) * (1 + g) && p.z >= -0.5 - g &&
                   p.z <= 0.6 + g;
        },
        cqeO);
}

TEST_F(ConvQuadricEngineTest, CappedCylinderIsHitWhereTheSolidBegins) {
    auto surfaces = build(KxCLID_CCYLINDER, {{KxCCYLA_Center, 0, cqeAt(&cqeO)},
                                             {KxCCYLA_A, 0, cqeAt(&cqeX)},
                                             {KxCCYLA_B, 0, cqeAt(&cqeY)},
                                             {KxCCYLA_C, 0, cqeAt(&cqeZ)},
                                             {KxCCYLA_P1, 0, cqeAt(&cqeO)},
                                             {KxCCYLA_N1, 0, cqeAt(&cqeX)},
                                             {KxCCYLA_U1, 0, cqeAt(&cqeY)},
                                             {KxCCYLA_P2, 0, cqeAt(&cqeTwoZ)},
                                             {KxCCYLA_N2, 0, cqeAt(&cqeX)},
                                             {KxCCYLA_U2, 0, cqeAt(&cqeY)},
                                             {KxCCYLA_Surface, 0, 1}});
    ASSERT_EQ(surfaces.size(), 3u) << "the side and two caps";
    expectRays(
        surfaces,
        [](const KxVECTOR& p, double g) {
            return p.x * p.x + p.y * p.y <= (1 + g) * (1 + g) && p.z >= -g && p.z <= 2 + g;
        },
        KxVECTOR{0, 0, 1});
}

TEST_F(ConvQuadricEngineTest, ConeIsHitWhereTheSolidBegins) {
    auto surfaces = build(KxCLID_CCONE, {{KxCCONEA_Center, 0, cqeAt(&cqeO)},
                                         {KxCCONEA_A, 0, cqeAt(&cqeX)},
                                         {KxCCONEA_B, 0, cqeAt(&cqeY)},
                                         {KxCCONEA_C, 0, cqeAt(&cqeTwoZ)},
                                         {KxCCONEA_P1, 0, cqeAt(&cqeHalfZ)},
                                         {KxCCONEA_N1, 0, cqeAt(&cqeX)},
                                         {KxCCONEA_U1, 0, cqeAt(&cqeY)},
                                         {KxCCONEA_P2, 0, cqeAt(&cqeTwoZ)},
                                         {KxCCONEA_N2, 0, cqeAt(&cqeX)},
                                         {KxCCONEA_U2, 0, cqeAt(&cqeY)},
                                         {KxCCONEA_Surface, 0, 1}});
    ASSERT_EQ(surfaces.size(), 3u) << "the mantle and two caps";
    expectRays(
        surfaces,
        [](const KxVECTOR& p, double g) {
            double r = p.z / 2 + g;
            return r > 0 && p.x * p.x + p.y * p.y <= r * r && p.z >= 0.5 - g && p.z <= 2 + g;
        },
        KxVECTOR{0, 0, 1.25});
}

// A quarter and a three-quarter ball (all but x > 0, y < 0): the sector clip inside the ball and the two
// flat faces.
TEST_F(ConvQuadricEngineTest, BallSectorsAreHitWhereTheSolidBegins) {
    struct Row {
        double end;
        bool (*wedge)(const KxVECTOR&, double);
    } rows[] = {
        {3.14159265358979323846 / 2, [](const KxVECTOR& p, double g) { return p.x >= -g && p.y >= -g; }},
        {3 * 3.14159265358979323846 / 2, [](const KxVECTOR& p, double g) { return p.x <= g || p.y >= -g; }}};
    for (const Row& r : rows) {
        recMsgs.clear();
        double as = 0, ae = r.end;
        auto surfaces = build(KxCLID_CSPHERE, {{KxCSPHA_Center, 0, cqeAt(&cqeO)},
                                               {KxCSPHA_A, 0, cqeAt(&cqeX)},
                                               {KxCSPHA_B, 0, cqeAt(&cqeY)},
                                               {KxCSPHA_C, 0, cqeAt(&cqeZ)},
                                               {KxCSPHA_Surface, 0, 1},
                                               {KxCSPHA_Sector, 0, 8},
                                               {KxCSPHA_As, 0, cqeAt(&as)},
                                               {KxCSPHA_Ae, 0, cqeAt(&ae)}});
        ASSERT_EQ(surfaces.size(), 3u) << "the ball and two faces";
        auto wedge = r.wedge;
        expectRays(
            surfaces,
            [wedge](const KxVECTOR& p, double g) {
                return p.x * p.x + p.y * p.y + p.z * p.z <= (1 + g) * (1 + g) && wedge(p, g);
            },
            cqeO);
    }
}

TEST_F(ConvQuadricEngineTest, CappedHyperboloidIsHitWhereTheSolidBegins) {
    const KxVECTOR low{0, 0, -2}, high{0, 0, 3};
    auto surfaces = build(KxCLID_CHYPERBOL, {{KxCHYPA_Center, 0, cqeAt(&cqeO)},
                                             {KxCHYPA_A, 0, cqeAt(&cqeX)},
                                             {KxCHYPA_B, 0, cqeAt(&cqeY)},
                                             {KxCHYPA_C, 0, cqeAt(&cqeTwoZ)},
                                             {KxCHYPA_P1, 0, cqeAt(&low)},
                                             {KxCHYPA_N1, 0, cqeAt(&cqeX)},
                                             {KxCHYPA_U1, 0, cqeAt(&cqeY)},
                                             {KxCHYPA_P2, 0, cqeAt(&high)},
                                             {KxCHYPA_N2, 0, cqeAt(&cqeX)},
                                             {KxCHYPA_U2, 0, cqeAt(&cqeY)},
                                             {KxCHYPA_Surface, 0, 1}});
    ASSERT_EQ(surfaces.size(), 3u) << "the waist and two caps";
    expectRays(
        surfaces,
        [](const KxVECTOR& p, double g) {
            double r = std::sqrt(1 + p.z * p.z / 4) + g;
            return p.x * p.x + p.y * p.y <= r * r && p.z >= -2 - g && p.z <= 3 + g;
        },
        KxVECTOR{0, 0, 0.5});
}

// The scene's cone: the base plane and a plane through the apex spanned by B and A, left open.
TEST_F(ConvQuadricEngineTest, ConeEndingInItsTipIsHitWhereTheSolidBegins) {
    auto surfaces = build(KxCLID_CCONE, {{KxCCONEA_Center, 0, cqeAt(&cqeO)},
                                         {KxCCONEA_A, 0, cqeAt(&cqeX)},
                                         {KxCCONEA_B, 0, cqeAt(&cqeY)},
                                         {KxCCONEA_C, 0, cqeAt(&cqeTwoZ)},
                                         {KxCCONEA_P1, 0, cqeAt(&cqeTwoZ)},
                                         {KxCCONEA_N1, 0, cqeAt(&cqeX)},
                                         {KxCCONEA_U1, 0, cqeAt(&cqeY)},
                                         {KxCCONEA_P2, 0, cqeAt(&cqeO)},
                                         {KxCCONEA_N2, 0, cqeAt(&cqeY)},
                                         {KxCCONEA_U2, 0, cqeAt(&cqeX)},
                                         {KxCCONEA_Uncovered2, 0, 1},
                                         {KxCCONEA_Surface, 0, 1}});
    ASSERT_EQ(surfaces.size(), 2u) << "the mantle and the base";
    expectRays(
        surfaces,
        [](const KxVECTOR& p, double g) {
            double r = p.z / 2 + g;
            return r > 0 && p.x * p.x + p.y * p.y <= r * r && p.z >= -g && p.z <= 2 + g;
        },
        KxVECTOR{0, 0, 1});
}
