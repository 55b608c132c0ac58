// The bilinear patch surface: analytic hits of flat and curved patches, candidate order and limits,
// blended normals and texture coordinates, derivatives and tags.
#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "tritest.h"

namespace {

class SBili : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceBilinearClass(app_), 1);
        prepareRay();
    }
    void* patch(KxVECTOR p0, KxVECTOR p1, KxVECTOR p2, KxVECTOR p3) {
        KxVECTOR p[4] = {p0, p1, p2, p3};
        return keep(KxObjectCreate(KxCLID_SBILINEAR, KxSBILIA_Points, p, KxTAG_END));
    }
    static KxVECTOR at(const KxVECTOR p[4], double u, double v) {
        double w[4] = {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
        return {w[0] * p[0].x + w[1] * p[1].x + w[2] * p[2].x + w[3] * p[3].x,
                w[0] * p[0].y + w[1] * p[1].y + w[2] * p[2].y + w[3] * p[3].y,
                w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z + w[3] * p[3].z};
    }
    // The saddle z = 2xy over the unit square.
    void* saddle() { return patch({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 2}); }
};

TEST_F(SBili, RegistersWithItsHitSize) {
    const char* name = nullptr;
    int32_t super = 0, base = 0, own = 0, maxMask = 0;
    KxGetClassAttrs(KxCLID_SBILINEAR, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxSURFA_HitSize, &own,
                    KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxSURFA_MaxMaskPoints, &maxMask, KxTAG_END);
    EXPECT_STREQ(name, "kxsbili");
    EXPECT_EQ(super, int32_t(KxCLID_SURFACE));
    EXPECT_EQ(own, base + 16);
    EXPECT_GE(maxMask, 4);
    void* p = saddle();
    double block[16] = {};
    EXPECT_EQ(KxSendMsgA3(p, KxSURFM_INITAXDATA, 0, reinterpret_cast<intptr_t>(block), nullptr), 2);
    EXPECT_EQ(KxSendMsgA3(p, KxSURFM_INITPOSDATA, 0, reinterpret_cast<intptr_t>(block), nullptr), 1);
}

struct SBiliEdgeCase {
    const char* name;
    double x, y;
    KxVECTOR dir;
    int64_t expected;
};

TEST_F(SBili, FlatPatchEdgesAndParallelRays) {
    void* p = patch({0, 0, 4}, {1, 0, 4}, {0, 1, 4}, {1, 1, 4}); // Z = 0: the linear branch
    const SBiliEdgeCase cases[] = {
        {"inside", 0.3, 0.6, {0, 0, 1}, 1},  {"u = 0", 0, 0.5, {0, 0, 1}, 1},      {"u = 1", 1, 0.5, {0, 0, 1}, 1},
        {"v = 1", 0.5, 1, {0, 0, 1}, 1},     {"corner", 1, 1, {0, 0, 1}, 1},       {"outside", 1.2, 0.5, {0, 0, 1}, 0},
        {"parallel", 0.5, 0.5, {1, 0, 0}, 0},
    };
    for (const SBiliEdgeCase& c : cases) {
        aim({c.x, c.y, 0}, c.dir);
        EXPECT_EQ(hit(p, KxSURFM_RAYHIT), c.expected) << c.name;
        if (c.expected) EXPECT_NEAR(ray_.scratch->dist, 4, 1e-12) << c.name;
    }
}

// Rays aimed at a point of the patch hit it at that point or nearer, and the answered (u, v) lie on the ray.
TEST_F(SBili, HitsLieOnTheRayAndThePatch) {
    std::mt19937 rng(1508);
    std::uniform_real_distribution<double> r(-1, 1), unit(0.02, 0.98);
    for (int32_t trial = 0; trial < 30; trial++) {
        KxVECTOR p[4];
        for (KxVECTOR& q : p)
            q = {r(rng), r(rng), 5 + r(rng)};
        p[1].x += 2, p[2].y += 2, p[3].x += 2, p[3].y += 2;
        void* s = patch(p[0], p[1], p[2], p[3]);
        for (int32_t i = 0; i < 20; i++) {
            KxVECTOR target = at(p, unit(rng), unit(rng));
            KxVECTOR origin{r(rng), r(rng), r(rng) - 2};
            for (uint32_t m : {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_LIGHTHIT}) {
                KxVECTOR o = m == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : origin;
                KxVECTOR d = triUnit({target.x - o.x, target.y - o.y, target.z - o.z});
                double t0 = (target.x - o.x) * d.x + (target.y - o.y) * d.y + (target.z - o.z) * d.z;
                aim(o, d);
                ASSERT_NE(hit(s, m), 0) << m << " trial " << trial;
                double t = ray_.scratch->dist;
                // The ray forms keep the nearest crossing; a shadow ray stops at the first one accepted.
                if (m != KxSURFM_LIGHTHIT) EXPECT_LE(t, t0 + 1e-9) << m;
                const double* uv = own(ray_.scratch);
                KxVECTOR q = at(p, uv[0], uv[1]);
                EXPECT_NEAR(q.x, o.x + t * d.x, 1e-7);
                EXPECT_NEAR(q.y, o.y + t * d.y, 1e-7);
                EXPECT_NEAR(q.z, o.z + t * d.z, 1e-7);
            }
        }
    }
}

TEST_F(SBili, NearestOfTwoCrossingsAndContinuedSearch) {
    void* s = saddle();
    // The line x = y = s/2, z = s - 0.375 (origin on it at s = 0) crosses z = 2xy at s = 0.5 and s = 1.5.
    KxVECTOR o{0, 0, -0.375};
    KxVECTOR d = triUnit({0.5, 0.5, 1});
    double scale = std::sqrt(1.5);
    aim(o, d);
    ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    double first = ray_.scratch->dist;
    EXPECT_NEAR(first, 0.5 * scale, 1e-12);
    // A continued search behind the accepted hit finds the far crossing, never the same one again.
    aim(o, d, 1e30, first + 1e-8);
    ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    EXPECT_NEAR(ray_.scratch->dist, 1.5 * scale, 1e-12);
    aim(o, d, 1e30, ray_.scratch->dist + 1e-8);
    EXPECT_EQ(hit(s, KxSURFM_RAYHIT), 0);
    // The far crossing behind best is refused; a shadow ray answers the object at its first crossing.
    aim(o, d, 1.0);
    EXPECT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    EXPECT_NEAR(ray_.scratch->dist, 0.5 * scale, 1e-12);
    aim(o, d);
    EXPECT_EQ(hit(s, KxSURFM_LIGHTHIT), reinterpret_cast<intptr_t>(s));
}

TEST_F(SBili, NormalsTextureAndDerivatives) {
    KxVECTOR p[4] = {{0, 0, 4}, {2, 0, 4}, {0, 2, 4}, {2, 2, 4}};
    void* flat = keep(KxObjectCreate(KxCLID_SBILINEAR, KxSBILIA_Points, p, KxTAG_END));
    double us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 2, 2};
    void* textured = keep(KxObjectCreate(KxCLID_SBILINEAR, KxSBILIA_Points, p, KxSBILIA_U, us, KxSBILIA_V, vs, KxTAG_END));
    void* s = sample();
    double* n = channel(s, KxCLID_NORMALCHANNEL);
    double* lsc = channel(s, KxCLID_LSCCHANNEL);
    ASSERT_TRUE(n && lsc);
    aim({0.5, 1.5, 0}, {0, 0, 1});
    ASSERT_EQ(hit(flat, KxSURFM_RAYHIT), 1);
    swapHits();
    lsc[0] = lsc[1] = lsc[2] = 9;
    ASSERT_EQ(KxSendMsgA3(flat, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 1);
    // Without normals the flat patch has the face normal of P0, P1, P2 everywhere.
    EXPECT_NEAR(n[2], 1, 1e-12);
    EXPECT_EQ(lsc[0], 9); // no texture: the mapping channel is left alone
    double uv[2] = {};
    KxSendMsgA3(flat, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, uv);
    EXPECT_NEAR(uv[0], 0.25, 1e-12);
    EXPECT_NEAR(uv[1], 0.75, 1e-12);
    KxSendMsgA3(textured, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, uv);
    EXPECT_NEAR(uv[0], 0.25, 1e-12);
    EXPECT_NEAR(uv[1], 1.5, 1e-12);
    // Derivatives at u = 1 evaluate the patch beyond its edge.
    aim({2, 1, 0}, {0, 0, 1});
    ASSERT_EQ(hit(textured, KxSURFM_RAYHIT), 1);
    swapHits();
    void* s2 = sample();
    EXPECT_EQ(KxSendMsgA3(textured, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&ray_),
                          reinterpret_cast<intptr_t>(s), s2),
              reinterpret_cast<intptr_t>(textured));
    double* c1 = channel(s, KxCLID_ASCCHANNEL);
    double* c2 = channel(s2, KxCLID_ASCCHANNEL);
    EXPECT_NEAR(c1[0], 2 + 2e-3, 1e-12);
    EXPECT_NEAR(c2[1], 1 + 2e-3, 1e-12);
    EXPECT_NEAR(lsc[0], 1 + 1e-3, 1e-12);
    EXPECT_EQ(lsc[2], 0);
}

TEST_F(SBili, TagsRoundTripAndBadCounts) {
    KxVECTOR p[4] = {{0, 0, 4}, {1, 0, 4.5}, {0, 1, 4}, {1, 1, 3}};
    double us[4] = {0, 1, 0, 1};
    int64_t tags[] = {KxSBILIA_Points, reinterpret_cast<intptr_t>(p), KxSBILIA_U, reinterpret_cast<intptr_t>(us), 0, 0};
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_EQ(kxWriteTagList(file, KxCLID_SBILINEAR, reinterpret_cast<KxTagItem*>(tags)), 1);
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_SBILINEAR, &arena, &back), 1);
    void* copy = keep(KxObjectCreateA(KxCLID_SBILINEAR, back.data()));
    void* orig = keep(KxObjectCreateA(KxCLID_SBILINEAR, reinterpret_cast<KxTagItem*>(tags)));
    for (double x : {0.2, 0.5, 0.9}) {
        aim({x, x, 0}, {0, 0, 1});
        int64_t a = hit(orig, KxSURFM_RAYHIT);
        double da = ray_.scratch->dist;
        aim({x, x, 0}, {0, 0, 1});
        EXPECT_EQ(hit(copy, KxSURFM_RAYHIT), a);
        EXPECT_EQ(ray_.scratch->dist, da);
    }
    for (size_t cut = 0; cut + 4 < state.bytes.size(); cut += 20) {
        KxMemStream part;
        part.bytes.assign(state.bytes.begin(), state.bytes.begin() + long(cut));
        void* f = kxMemStreamCreate(&part);
        KxArena a2;
        std::vector<KxTagItem> items;
        EXPECT_EQ(kxReadTagList(f, KxCLID_SBILINEAR, &a2, &items), 0) << cut;
        KxObjectDelete(f);
    }
    KxMemStream bad;
    int32_t words[] = {int32_t(KxSBILIA_Normals), 3};
    kxMemPut(&bad, words, sizeof(words));
    double zeros[9] = {};
    kxMemPut(&bad, zeros, sizeof(zeros));
    void* f = kxMemStreamCreate(&bad);
    KxArena a3;
    std::vector<KxTagItem> items;
    {
        ReportCapture capture;
        EXPECT_EQ(kxReadTagList(f, KxCLID_SBILINEAR, &a3, &items), 0);
    }
    KxObjectDelete(f);
    KxObjectDelete(file);
}

} // namespace
