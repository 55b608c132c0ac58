// The compound triangle surface: corners by address, hits through the ray frame, one-sided views,
// interpolation and derivatives.
#include <array>
#include <deque>

#include "tritest.h"

namespace {

class SComTri : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        KxSComTriSetApp(app_);
        ASSERT_EQ(KxRegisterSComTriClass(), 1);
        prepareRay();
    }
    // A triangle over the fixture's point array.
    void* tri(KxVECTOR a, KxVECTOR b, KxVECTOR c, int64_t oneSided = 0) {
        points_.push_back({a, b, c});
        auto& p = points_.back();
        return keep(KxObjectCreate(KxCLID_SCOMTRI, KxSCOMTRIA_VertexA, &p[0], KxSCOMTRIA_VertexB, &p[1],
                                   KxSCOMTRIA_VertexC, &p[2], KxSCOMTRIA_OneSided, oneSided, KxTAG_END));
    }
    std::deque<std::array<KxVECTOR, 3>> points_;
};

TEST_F(SComTri, RegistersWithItsHitSize) {
    const char* name = nullptr;
    int32_t super = 0, base = 0, own = 0;
    KxGetClassAttrs(KxCLID_SCOMTRI, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxSURFA_HitSize, &own, KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxTAG_END);
    EXPECT_STREQ(name, "kxscomtri");
    EXPECT_EQ(super, int32_t(KxCLID_SURFACE));
    EXPECT_EQ(own, base + 16);
}

// Every variant against a barycentric reference over random rays, away from the edges.
TEST_F(SComTri, AllVariantsAgreeWithAReference) {
    std::mt19937 rng(2354);
    std::uniform_real_distribution<double> u(-1, 1);
    int32_t hits = 0, total = 0;
    for (int32_t trial = 0; trial < 40; trial++) {
        KxVECTOR a{u(rng), u(rng), u(rng) + 4}, b{u(rng), u(rng), u(rng) + 4}, c{u(rng), u(rng), u(rng) + 4};
        void* t = tri(a, b, c);
        for (int32_t i = 0; i < 30; i++) {
            KxVECTOR target{u(rng) * 0.6, u(rng) * 0.6, 4 + u(rng)};
            KxVECTOR general{u(rng) * 3, u(rng) * 3, u(rng) * 3 - 2};
            const std::pair<uint32_t, KxVECTOR> variants[] = {
                {KxSURFM_RAYHIT, general},      {KxSURFM_LIGHTHIT, general},   {KxSURFM_LIGHTHITOPT, general},
                {KxSURFM_LIGHTHITOPTM, general}, {KxSURFM_RAYHITOPT, {0, 0, 0}}, {KxSURFM_RAYHITOPTM, {0, 0, 0}},
                {KxSURFM_AXHITOPT, {target.x, target.y, 0}},
            };
            for (const auto& [method, origin] : variants) {
                KxVECTOR dir = method == KxSURFM_AXHITOPT
                                   ? KxVECTOR{0, 0, 1}
                                   : triUnit({target.x - origin.x, target.y - origin.y, target.z - origin.z});
                double rt, wb, wc;
                bool inside = refTriangle(origin, dir, a, b, c, &rt, &wb, &wc);
                if (std::fabs(wb) < 1e-7 || std::fabs(wc) < 1e-7 || std::fabs(1 - wb - wc) < 1e-7) continue;
                aim(origin, dir);
                int64_t got = hit(t, method);
                total++;
                ASSERT_EQ(got != 0, inside && rt > 0) << "variant " << method << " trial " << trial;
                if (!got) continue;
                hits++;
                EXPECT_NEAR(ray_.scratch->dist, rt, 1e-9 * (1 + std::fabs(rt))) << method;
                const double* w = own(ray_.scratch);
                EXPECT_NEAR(w[0], wb, 1e-9);
                EXPECT_NEAR(w[1], wc, 1e-9);
            }
        }
    }
    EXPECT_GT(hits, total / 10);
}

TEST_F(SComTri, LimitsAndSelfTests) {
    void* t = tri({-1, -1, 4}, {1, -1, 4}, {-1, 1, 4});
    // Corners all at or beyond the best distance: refused before the triangle routine writes anything.
    aim({0, 0, 0}, {0, 0, 1}, 4);
    EXPECT_EQ(hit(t, KxSURFM_RAYHITOPT), 0);
    EXPECT_EQ(ray_.scratch->dist, -12345);
    // The light variants refuse a ray that leaves this surface too.
    aim({0, 0, 0}, {-0.1, -0.1, 1});
    ray_.fromSurface = t;
    for (uint32_t m : {KxSURFM_RAYHIT, KxSURFM_LIGHTHIT, KxSURFM_LIGHTHITOPT, KxSURFM_LIGHTHITOPTM})
        EXPECT_EQ(hit(t, m), 0) << m;
    EXPECT_EQ(hit(t, KxSURFM_RAYHITOPT), 1); // origin variants have no self test
    // OPTM honours minDist as OPT does.
    for (uint32_t m : {KxSURFM_RAYHITOPT, KxSURFM_RAYHITOPTM}) {
        aim({0, 0, 0}, {0, 0, 1}, 1e30, 4);
        EXPECT_EQ(hit(t, m), 0) << m;
        aim({0, 0, 0}, {0, 0, 1}, 1e30, 3.9);
        EXPECT_EQ(hit(t, m), 1) << m;
    }
}

TEST_F(SComTri, OneSidedViews) {
    // Seen from the origin: (B - A) x (C - B) points to +z, away from the view: the back side.
    void* back = tri({-1, -1, 4}, {1, -1, 4}, {-1, 1, 4}, 1);
    void* front = tri({-1, -1, 4}, {-1, 1, 4}, {1, -1, 4}, 1);
    void* both = tri({-1, -1, 4}, {1, -1, 4}, {-1, 1, 4}, 0);
    void* vertical = tri({0, 0, 1}, {1, 0, 1}, {0, 0, 2}, 0);
    EXPECT_EQ(KxSendMsgA3(back, KxSURFM_QUERYPOSDATA, 0, 0, nullptr), 0);
    EXPECT_NE(KxSendMsgA3(front, KxSURFM_QUERYPOSDATA, 0, 0, nullptr), 0);
    EXPECT_NE(KxSendMsgA3(both, KxSURFM_QUERYPOSDATA, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(back, KxSURFM_QUERYAXDATA, 0, 0, nullptr), 0); // n.z > 0
    EXPECT_NE(KxSendMsgA3(front, KxSURFM_QUERYAXDATA, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(vertical, KxSURFM_QUERYAXDATA, 0, 0, nullptr), 0);
}

TEST_F(SComTri, CentreRadiusAndMask) {
    void* t = tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    double radius = 0;
    KxVECTOR centre{};
    KxVECTOR buffer[8] = {};
    KxVECTOR* mask = buffer;
    int32_t points = 0;
    KxGetAttrs(t, KxSURFA_Radius, &radius, KxSURFA_Cog, &centre, KxSURFA_Mask, &mask, KxSURFA_MaskPoints, &points,
               KxTAG_END);
    EXPECT_DOUBLE_EQ(centre.x, 2.0 / 3);
    EXPECT_DOUBLE_EQ(radius, std::sqrt(20.0) / 3);
    EXPECT_EQ(mask, buffer); // corners copied into the caller's buffer
    EXPECT_EQ(buffer[2].y, 2);
    EXPECT_EQ(points, 3);
}

TEST_F(SComTri, NormalsUvAndDerivatives) {
    void* t = tri({0, 0, 4}, {2, 0, 4}, {0, 2, 4});
    void* s1 = sample();
    void* s2 = sample();
    double* n = channel(s1, KxCLID_NORMALCHANNEL);
    ASSERT_NE(n, nullptr);
    aim({0, 0, 0}, {0.5, 0.5, 4});
    ASSERT_EQ(hit(t, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    ASSERT_EQ(KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s1), 1);
    // The face normal without vertex normals is of unit length.
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-12);
    EXPECT_NEAR(n[2], 1, 1e-12);
    double uv[3] = {9, 9, 9};
    KxSendMsgA3(t, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, uv);
    EXPECT_NEAR(uv[0], 0.25, 1e-12);
    EXPECT_NEAR(uv[1], 0.25, 1e-12);
    EXPECT_EQ(uv[2], 0);
    // Without UV block and point channels the derivatives only move the coordinates.
    KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s2);
    double* c1 = channel(s1, KxCLID_ASCCHANNEL);
    double* c2 = channel(s2, KxCLID_ASCCHANNEL);
    double* l1 = channel(s1, KxCLID_LSCCHANNEL);
    c1[0] = c1[1] = c2[0] = c2[1] = 0.5;
    l1[0] = 7;
    EXPECT_EQ(KxSendMsgA3(t, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&ray_),
                          reinterpret_cast<intptr_t>(s1), s2),
              reinterpret_cast<intptr_t>(t));
    EXPECT_NEAR(c1[0], 0.5 + 1e-3, 1e-12);
    EXPECT_NEAR(c2[1], 0.5 + 1e-3, 1e-12);
    EXPECT_EQ(l1[0], 7);
}

TEST_F(SComTri, UvBlockAndInterpolatedNormals) {
    points_.push_back({KxVECTOR{0, 0, 4}, KxVECTOR{2, 0, 4}, KxVECTOR{0, 2, 4}});
    auto& p = points_.back();
    double identity[6] = {0, 0, 1, 0, 0, 1};
    KxVECTOR normals[3] = {{0, 0, 2}, {0, 0, 2}, {2, 0, 0}};
    void* t = keep(KxObjectCreate(KxCLID_SCOMTRI, KxSCOMTRIA_VertexA, &p[0], KxSCOMTRIA_VertexB, &p[1],
                                  KxSCOMTRIA_VertexC, &p[2], KxSCOMTRIA_UV, identity, KxSCOMTRIA_Normals, normals,
                                  KxTAG_END));
    aim({0, 0, 0}, {0.5, 0.5, 4});
    ASSERT_EQ(hit(t, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    double uv[3] = {9, 9, 9};
    KxSendMsgA3(t, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, uv);
    EXPECT_NEAR(uv[0], 0.25, 1e-12); // (0, 0, 1, 0, 0, 1) gives the weights of B and C again
    EXPECT_NEAR(uv[1], 0.25, 1e-12);
    void* s = sample();
    KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s);
    double* n = channel(s, KxCLID_NORMALCHANNEL);
    double len = std::sqrt(0.5 * 0.5 + 1.5 * 1.5);
    EXPECT_NEAR(n[0], 0.5 / len, 1e-12);
    EXPECT_NEAR(n[2], 1.5 / len, 1e-12);
    // A transformation turns the copied normals, not the shared corners.
    KxMATRIX rot{{0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    KxSendMsgA3(t, KxRM_TRANSFORM, 0, 0, &rot);
    EXPECT_EQ(p[1].x, 2);
    KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s);
    EXPECT_NEAR(n[1], 0.5 / len, 1e-12);
}

} // namespace
