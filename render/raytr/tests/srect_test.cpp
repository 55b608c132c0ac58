// The rectangle surface: every ray kind against a reference parallelogram test, the quick reject, rays
// leaving the surface, channels, derivatives, bounds, mask, transform and tags.
#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "tritest.h"

namespace {

class SRect : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceRectangleClass(app_), 1);
        prepareRay();
    }
    void* rect(const KxVECTOR* corners) {
        return keep(KxObjectCreate(KxCLID_SRECT, KxSRECTA_Corners, corners, KxTAG_END));
    }
    // Reference: o + t d = A + s (B - A) + u (C - A) by Cramer's rule; false for a parallel ray.
    static bool solve(const KxVECTOR* k, KxVECTOR o, KxVECTOR d, double* t, double* s, double* u) {
        KxVECTOR e1{k[1].x - k[0].x, k[1].y - k[0].y, k[1].z - k[0].z};
        KxVECTOR e2{k[2].x - k[0].x, k[2].y - k[0].y, k[2].z - k[0].z};
        KxVECTOR w{o.x - k[0].x, o.y - k[0].y, o.z - k[0].z};
        // s e1 + u e2 - t d = w
        auto det = [](KxVECTOR a, KxVECTOR b, KxVECTOR c) {
            return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                   a.z * (b.x * c.y - b.y * c.x);
        };
        KxVECTOR nd{-d.x, -d.y, -d.z};
        double D = det(e1, e2, nd);
        if (std::fabs(D) < 1e-12) return false;
        *s = det(w, e2, nd) / D;
        *u = det(e1, w, nd) / D;
        *t = det(e1, e2, w) / D;
        return true;
    }
};

struct SRectKind {
    const char* name;
    uint32_t method;
    bool fromOrigin, axis, general;
};

const SRectKind srectKinds[] = {
    {"general", KxSURFM_RAYHIT, false, false, true},
    {"camera", KxSURFM_RAYHITOPT, true, false, false},
    {"camera first", KxSURFM_RAYHITOPTM, true, false, false},
    {"axis", KxSURFM_AXHITOPT, false, true, false},
    {"light", KxSURFM_LIGHTHIT, false, false, true},
    {"light opt", KxSURFM_LIGHTHITOPT, false, false, true},
    {"light first", KxSURFM_LIGHTHITOPTM, false, false, true},
};

// Every ray kind hits where the parallelogram is, with its parameters, and only nearer than the best hit.
TEST_F(SRect, EveryRayKindAgreesWithTheParallelogram) {
    std::mt19937 rng(2377);
    std::uniform_real_distribution<double> r(-1, 1);
    int32_t hits = 0, misses = 0;
    for (int32_t n = 0; n < 40; n++) {
        KxVECTOR k[3];
        k[0] = {r(rng) * 2, r(rng) * 2, 6 + r(rng)};
        k[1] = {k[0].x + 1.5 + r(rng), k[0].y + r(rng) * 0.5, k[0].z + r(rng)};
        k[2] = {k[0].x + r(rng) * 0.5, k[0].y - 1.5 + r(rng), k[0].z + r(rng)};
        void* s = rect(k);
        ASSERT_NE(s, nullptr);
        for (int32_t i = 0; i < 30; i++) {
            KxVECTOR target{k[0].x + 3 * r(rng), k[0].y + 3 * r(rng), 6};
            for (const SRectKind& kind : srectKinds) {
                KxVECTOR o = kind.fromOrigin ? KxVECTOR{0, 0, 0} : KxVECTOR{r(rng), r(rng), r(rng) - 1};
                if (kind.axis) o = {target.x, target.y, 0};
                KxVECTOR d = triUnit({target.x - o.x, target.y - o.y, target.z - o.z});
                double t = 0, su = 0, sv = 0;
                if (!solve(k, o, d, &t, &su, &sv)) continue;
                auto near = [](double x) { return std::fabs(x) < 1e-7 || std::fabs(x - 1) < 1e-7; };
                if (near(su) || near(sv)) continue;
                double best = i % 3 == 0 ? t * 0.999 : 1e30; // some rays already have a nearer hit
                bool expected = su > 0 && su < 1 && sv > 0 && sv < 1 && t > 1e-9 && t < best;
                aim(o, d, best);
                ASSERT_EQ(hit(s, kind.method), expected ? 1 : 0) << kind.name << " " << n << " " << i;
                if (!expected) {
                    misses++;
                    continue;
                }
                hits++;
                EXPECT_NEAR(ray_.scratch->dist, t, 1e-9 * (1 + t)) << kind.name;
                EXPECT_NEAR(own(ray_.scratch)[0], su, 1e-9) << kind.name;
                EXPECT_NEAR(own(ray_.scratch)[1], sv, 1e-9) << kind.name;
            }
        }
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
}

// Rays leaving the surface never meet it again (general and light rays); a rectangle wholly at or beyond
// the best distance is rejected before the parallelogram test.
TEST_F(SRect, RaysFromTheSurfaceAndTheQuickReject) {
    const KxVECTOR k[3] = {{-1, 2, 5}, {1, 2, 5}, {-1, -2, 6}};
    void* s = rect(k);
    void* other = rect(k);
    for (const SRectKind& kind : srectKinds) {
        for (void* from : {s, other}) {
            KxVECTOR o = kind.fromOrigin ? KxVECTOR{0, 0, 0} : KxVECTOR{0, 0.5, 0};
            aim(o, {0, 0, 1});
            ray_.fromSurface = from;
            bool leaves = kind.general && from == s;
            EXPECT_EQ(hit(s, kind.method), leaves ? 0 : 1) << kind.name;
        }
        ray_.fromSurface = nullptr;
        aim({0, 0, 0}, {0, 0, 1}, 4.999); // every corner at 5 or beyond
        EXPECT_EQ(hit(s, kind.method), 0) << kind.name;
        EXPECT_EQ(ray_.scratch->dist, -12345) << kind.name; // no distance was computed
    }
}

TEST_F(SRect, ChannelsDerivativesBoundsMaskAndTransform) {
    // The corners a rectangle set makes of P0 (0, 0, 0), P1 (1, 0, 0), P2 (0, 2, 0), at height 4.
    const KxVECTOR k[3] = {{-1, 2, 4}, {1, 2, 4}, {-1, -2, 4}};
    void* s = rect(k);
    int32_t hitSize = 0, base = 0, maxMask = 0;
    KxGetClassAttrs(KxCLID_SRECT, KxSURFA_HitSize, &hitSize, KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxSURFA_MaxMaskPoints, &maxMask, KxTAG_END);
    EXPECT_EQ(hitSize, base + 16);
    EXPECT_GE(maxMask, 4);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr), 1);

    // A hit near corner C.
    aim({-0.999, -1.999, 0}, {0, 0, 1});
    ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    swapHits();
    KxVECTOR uv{9, 9, 9};
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, &uv),
              reinterpret_cast<intptr_t>(s));
    EXPECT_NEAR(uv.x, 0.0005, 1e-12);
    EXPECT_NEAR(uv.y, 0.99975, 1e-12);
    EXPECT_EQ(uv.z, 0);
    void* sample = this->sample();
    ASSERT_NE(KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample), 0);
    const struct {
        uint32_t channel;
        KxVECTOR expected;
    } channels[] = {{KxCLID_NORMALCHANNEL, {0, 0, -1}},
                    {KxCLID_SURFHORCHANNEL, {2, 0, 0}},
                    {KxCLID_SURFVERCHANNEL, {0, -4, 0}},
                    {KxCLID_LSCCHANNEL, {0.0005, 0.99975, 0}}};
    for (const auto& c : channels) {
        double* v = channel(sample, c.channel);
        ASSERT_NE(v, nullptr) << c.channel;
        EXPECT_NEAR(v[0], c.expected.x, 1e-12) << c.channel;
        EXPECT_NEAR(v[1], c.expected.y, 1e-12) << c.channel;
        EXPECT_NEAR(v[2], c.expected.z, 1e-12) << c.channel;
    }

    // Derivatives step the first sample along B - A, the second along C - A.
    void* a = this->sample();
    void* b = this->sample();
    for (void* x : {a, b}) {
        double* p = channel(x, KxCLID_ASCCHANNEL);
        double* l = channel(x, KxCLID_LSCCHANNEL);
        p[0] = 1, p[1] = 1, p[2] = 4;
        l[0] = 0.5, l[1] = 0.5, l[2] = 0;
    }
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&ray_),
                          reinterpret_cast<intptr_t>(a), b),
              reinterpret_cast<intptr_t>(s));
    const double h = ray_.deriveStep;
    EXPECT_NEAR(channel(a, KxCLID_ASCCHANNEL)[0], 1 + 2 * h, 1e-12);
    EXPECT_NEAR(channel(a, KxCLID_LSCCHANNEL)[0], 0.5 + h, 1e-12);
    EXPECT_NEAR(channel(a, KxCLID_LSCCHANNEL)[1], 0.5, 1e-12);
    EXPECT_NEAR(channel(b, KxCLID_ASCCHANNEL)[1], 1 - 4 * h, 1e-12);
    EXPECT_NEAR(channel(b, KxCLID_LSCCHANNEL)[1], 0.5 + h, 1e-12);

    // Bounds and mask.
    double radius = 0;
    KxVECTOR cog{9, 9, 9};
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&radius), 0, &cog),
              reinterpret_cast<intptr_t>(s));
    EXPECT_NEAR(cog.x, 0, 1e-12);
    EXPECT_NEAR(cog.y, 0, 1e-12);
    EXPECT_NEAR(cog.z, 4, 1e-12);
    EXPECT_NEAR(radius, std::sqrt(5.0), 1e-12);
    KxVECTOR room[4] = {};
    KxVECTOR* mask = room;
    int32_t points = 0, complexity = 0;
    KxGetAttrs(s, KxSURFA_Mask, &mask, KxSURFA_MaskPoints, &points, KxSURFA_Complexity, &complexity,
               KxTAG_END);
    EXPECT_EQ(points, 4);
    EXPECT_EQ(complexity, 1);
    EXPECT_EQ(room[3].x, 1);
    EXPECT_EQ(room[3].y, -2);
    EXPECT_EQ(room[1].x, 1);

    // Moved 3 along z.
    KxMATRIX m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1}};
    ASSERT_NE(KxSendMsgA3(s, KxRM_TRANSFORM, 0, 0, &m), 0);
    aim({0.5, 0.5, 0}, {0, 0, 1});
    ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    EXPECT_NEAR(ray_.scratch->dist, 7, 1e-12);
}

TEST_F(SRect, TagsRoundTripAndBadCounts) {
    const KxVECTOR k[3] = {{-1, 2, 4}, {1, 2.5, 4.5}, {-1, -2, 3}};
    int64_t tags[] = {KxSRECTA_Corners, reinterpret_cast<intptr_t>(k), 0, 0};
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_EQ(kxWriteTagList(file, KxCLID_SRECT, reinterpret_cast<KxTagItem*>(tags)), 1);
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_SRECT, &arena, &back), 1);
    void* copy = keep(KxObjectCreateA(KxCLID_SRECT, back.data()));
    void* orig = rect(k);
    for (double x : {-1.5, -0.5, 0.2, 0.9}) {
        aim({x, 0.3, 0}, {0, 0, 1});
        int64_t a = hit(orig, KxSURFM_RAYHIT);
        double da = ray_.scratch->dist;
        aim({x, 0.3, 0}, {0, 0, 1});
        EXPECT_EQ(hit(copy, KxSURFM_RAYHIT), a) << x;
        if (a) EXPECT_EQ(ray_.scratch->dist, da) << x;
    }
    for (size_t cut = 0; cut + 4 < state.bytes.size(); cut += 8) {
        KxMemStream part;
        part.bytes.assign(state.bytes.begin(), state.bytes.begin() + long(cut));
        void* f = kxMemStreamCreate(&part);
        KxArena a2;
        std::vector<KxTagItem> items;
        EXPECT_EQ(kxReadTagList(f, KxCLID_SRECT, &a2, &items), 0) << cut;
        KxObjectDelete(f);
    }
    for (int32_t count : {2, 4, -1}) { // anything but three corners is refused
        KxMemStream bad;
        int32_t words[] = {int32_t(KxSRECTA_Corners), count};
        kxMemPut(&bad, words, sizeof(words));
        double zeros[12] = {};
        kxMemPut(&bad, zeros, sizeof(zeros));
        void* f = kxMemStreamCreate(&bad);
        KxArena a3;
        std::vector<KxTagItem> items;
        {
            ReportCapture capture;
            EXPECT_EQ(kxReadTagList(f, KxCLID_SRECT, &a3, &items), 0) << count;
        }
        KxObjectDelete(f);
    }
    KxObjectDelete(file);
}

} // namespace
