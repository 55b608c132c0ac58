// Photons: packing and the decoding tables, the photon map's balancing, searches, estimates, areas and
// radius, and the photon-map light's evaluation and render-network tags.
#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "../../shade/fuzz/kxmemstream.h"
#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrls.h"
#include "kx/kxphoton.h"
#include "shadetest.h"

namespace {

// Keeps the blocks it hands out with their sizes until they are freed through it or it goes.
struct PhotonArena {
    KxAllocator alloc{};
    std::vector<std::pair<void*, uint64_t>> blocks;
    PhotonArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<PhotonArena*>(user);
            void* b = KxAllocMem(size ? size : 1, KxMEMF_CLEAR);
            if (b) a->blocks.emplace_back(b, size);
            return b;
        };
        alloc.free = [](void* user, void* mem, uint64_t) {
            auto* a = static_cast<PhotonArena*>(user);
            for (auto& b : a->blocks)
                if (b.first == mem) {
                    KxFreeMem(mem);
                    b.first = nullptr;
                }
        };
        alloc.userData = this;
    }
    bool holds(const void* mem, uint64_t size) const {
        for (auto& b : blocks)
            if (b.first == mem && b.second == size) return true;
        return false;
    }
    ~PhotonArena() {
        for (auto& b : blocks)
            KxFreeMem(b.first);
    }
};

KxPhoton photonAt(KxVECTOR pos, KxVECTOR dir = {0, 0, 1}, float area = 0.01f, float weight = 1,
                  std::array<float, 3> power = {1, 2, 3}) {
    KxPhoton p{};
    setphotonPos(&pos, &p);
    setphotonDir(&dir, &p);
    p.area = area;
    p.weight = weight;
    std::memcpy(p.power, power.data(), sizeof p.power);
    return p;
}

std::vector<KxPhoton> randomPhotons(size_t n, uint32_t seed, bool directions) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<KxPhoton> out;
    for (size_t i = 0; i < n; i++) {
        KxVECTOR d{0, 0, 1};
        if (directions) {
            d = {u(rng), u(rng), u(rng) + 1.5};
            double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / len, d.y / len, d.z / len};
        }
        out.push_back(photonAt({u(rng), u(rng), u(rng) * 0.5}, d, float(0.001 + 0.01 * (u(rng) + 1)),
                               float(0.5 + 0.25 * u(rng))));
    }
    return out;
}

class PhotonTest : public ShadeTest {
  protected:
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterFrPhotonMapClass(app_), 1);
        light_ = ownSample();
        surface_ = ownSample();
        ASSERT_NE(light_, nullptr);
        ASSERT_NE(surface_, nullptr);
    }
    void TearDown() override {
        for (void* o : made_)
            KxObjectDelete(o);
        ShadeTest::TearDown();
    }
    void* keep(void* o) {
        if (o) made_.push_back(o);
        return o;
    }
    void* map(const std::vector<KxPhoton>& photons, bool balance = true, int64_t budget = 1) {
        void* m = keep(KxObjectCreate(KxCLID_PHOTON, KxPHOTONA_Count, uint32_t(photons.size()),
                                      KxPHOTONA_Photons, photons.data(), KxTAG_END));
        if (m && balance) EXPECT_EQ(KxSendMsgA3(m, KxPHOTONM_BALANCE, budget, 0, nullptr), 1);
        return m;
    }
    static KxPhoton* photonsOf(void* m) {
        KxPhoton* p = nullptr;
        KxGetAttrs(m, KxPHOTONA_Photons, &p, KxTAG_END);
        return p;
    }
    static uint32_t countOf(void* m) {
        uint32_t n = 0;
        KxGetAttrs(m, KxPHOTONA_Count, &n, KxTAG_END);
        return n;
    }
    // The found photons and keys of a search.
    static std::vector<std::pair<const KxPhoton*, double>> locate(void* m, KxVECTOR at, const KxVECTOR* dir,
                                                                  uint32_t n, double r) {
        std::vector<const KxPhoton*> found(n + 1);
        std::vector<double> keys(n + 1);
        int64_t k =
            dir ? KxSendMsg3(m, KxPHOTONM_LOCATE, &at, dir, KxPHOTONA_MaxPhotons, n, KxPHOTONA_MaxDistance,
                             &r, KxPHOTONA_Photons, found.data(), KxPHOTONA_Results, keys.data(), KxTAG_END)
                : KxSendMsg3(m, KxPHOTONM_LOCATEPOINTS, &at, 0, KxPHOTONA_MaxPhotons, n,
                             KxPHOTONA_MaxDistance, &r, KxPHOTONA_Photons, found.data(), KxPHOTONA_Results,
                             keys.data(), KxTAG_END);
        std::vector<std::pair<const KxPhoton*, double>> out;
        for (int64_t i = 0; i < k; i++)
            out.emplace_back(found[i], keys[i]);
        return out;
    }
    void* light_ = nullptr;
    void* surface_ = nullptr;
    std::vector<void*> made_;
};

// ---- packing ----

TEST_F(PhotonTest, DirectionsPackToTheirIndicesAndDecodeThroughTheTables) {
    struct Row {
        KxVECTOR dir;
        int32_t theta, phi;
    } rows[] = {
        {{0, 0, 1}, 0, 0},      {{0, 0, -1}, 255, 0},   {{1, 0, 0}, 127, 0},     {{0, 1, 0}, 127, 63},
        {{-1, 0, 0}, 127, 127}, {{0, -1, 0}, 127, 193}, {{1, -1e-9, 0}, 127, 0}, // small negative azimuth
        {{0, 0, 2}, 0, 0},      {{0, 0, -7}, 255, 0},                            // not unit: the nearer end
    };
    for (const Row& r : rows) {
        uint8_t t = 9, p = 9;
        packDir(&r.dir, &t, &p);
        EXPECT_EQ(t, r.theta) << r.dir.x << " " << r.dir.y << " " << r.dir.z;
        EXPECT_EQ(p, r.phi) << r.dir.x << " " << r.dir.y << " " << r.dir.z;
    }
    KxVECTOR up{0, 0, 1}, down{0, 0, -1}, out;
    KxPhoton rec{};
    setphotonDir(&up, &rec);
    photonDir(&out, &rec);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 1);
    setphotonDir(&down, &rec);
    photonDir(&out, &rec);
    EXPECT_NEAR(out.x, 0.0122715382755538, 1e-15);
    EXPECT_EQ(out.y, 0);
    EXPECT_NEAR(out.z, -0.999924701839269, 1e-15);
    KxVECTOR a, b;
    unpackDir(&a, 256, 300);
    unpackDir(&b, 0, 44);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_DOUBLE_EQ(KxPhotonTraceCos, std::cos(1.558524480496875));
    // Any unit direction decodes within one cell of itself.
    std::mt19937 rng(5);
    std::normal_distribution<double> g;
    for (int i = 0; i < 2000; i++) {
        KxVECTOR d{g(rng), g(rng), g(rng)};
        double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / len, d.y / len, d.z / len};
        setphotonDir(&d, &rec);
        photonDir(&out, &rec);
        EXPECT_GT(d.x * out.x + d.y * out.y + d.z * out.z, std::cos(0.03)) << i;
    }
}

TEST_F(PhotonTest, PositionsAndPowersRoundTripAsFloats) {
    KxVECTOR pos{1.25, -2.5, 1e30}, back;
    double col[3] = {0.1, 2, -3}, colBack[3];
    KxPhoton rec{};
    setphotonPos(&pos, &rec);
    setphotonCol(col, &rec);
    photonPos(&back, &rec);
    photonCol(colBack, &rec);
    EXPECT_EQ(back.x, 1.25);
    EXPECT_EQ(back.z, double(float(1e30)));
    EXPECT_EQ(colBack[0], double(float(0.1)));
    EXPECT_EQ(colBack[2], -3);
    const float p[3] = {1, 2, 3}, q[3] = {4e20f, 0, 0};
    EXPECT_EQ(KxPhotonDist2(p, p), 0.0f);
    EXPECT_EQ(KxPhotonDist2(p, q), (4e20f - 1) * (4e20f - 1) + 4.0f + 9.0f);
}

// ---- balancing ----

// Every node's subtrees lie on their sides of its split plane; the child flags follow the heap shape.
void expectLeftBalanced(const KxPhoton* ph, uint32_t n, const std::string& what) {
    std::function<void(uint32_t, uint32_t, float, bool)> under = [&](uint32_t i, uint32_t axis, float v,
                                                                     bool left) {
        if (i > n) return;
        const KxPhoton& p = ph[i - 1];
        if (left)
            EXPECT_LE(p.pos[axis], v) << what << " node " << i;
        else
            EXPECT_GE(p.pos[axis], v) << what << " node " << i;
        under(2 * i, axis, v, left);
        under(2 * i + 1, axis, v, left);
    };
    for (uint32_t i = 1; i <= n; i++) {
        const KxPhoton& p = ph[i - 1];
        EXPECT_EQ(bool(p.flags & KxPHOTONF_LEFT), 2 * i <= n) << what << " node " << i;
        EXPECT_EQ(bool(p.flags & KxPHOTONF_RIGHT), 2 * i + 1 <= n) << what << " node " << i;
        ASSERT_LT(p.axis, 3) << what;
        under(2 * i, p.axis, p.pos[p.axis], true);
        under(2 * i + 1, p.axis, p.pos[p.axis], false);
    }
}

TEST_F(PhotonTest, BalancedMapsAreLeftBalancedHeapsInOneAndEightParts) {
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 31u, 99u, 100u, 101u, 257u, 1000u}) {
        std::vector<KxPhoton> src = randomPhotons(n, n, false);
        void* one = map(src, true, 1);
        void* eight = map(src, true, 8);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(eight, nullptr);
        expectLeftBalanced(photonsOf(one), n, "one part, n=" + std::to_string(n));
        EXPECT_EQ(std::memcmp(photonsOf(one), photonsOf(eight), n * sizeof(KxPhoton)), 0) << n;
        std::multiset<float> before, after;
        for (uint32_t i = 0; i < n; i++) {
            before.insert(src[i].pos[0] + 3 * src[i].pos[1] + 7 * src[i].pos[2]);
            const KxPhoton& p = photonsOf(one)[i];
            after.insert(p.pos[0] + 3 * p.pos[1] + 7 * p.pos[2]);
        }
        EXPECT_EQ(before, after) << n;
    }
}

TEST_F(PhotonTest, MedianRanksAndSplitAxisTies) {
    struct Row {
        std::vector<KxVECTOR> at;
        std::vector<float> expectX; // x of nodes 1, 2, ...
        int32_t rootAxis;
    } rows[] = {
        {{{4, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}}, {3, 2, 4, 1}, 0},
        {{{6, 0, 0}, {5, 0, 0}, {1, 0, 0}, {4, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {4, 2, 6, 1, 3, 5}, 0},
        {{{0, 0, 0}, {1, 1, 0}, {0.5, 0.5, 0}}, {}, 1}, // equal x and y extents: y
        {{{0, 0, 0}, {0, 1, 1}, {0, 0.5, 0.5}}, {}, 2}, // equal y and z extents: z
    };
    for (const Row& r : rows) {
        std::vector<KxPhoton> src;
        for (const KxVECTOR& v : r.at)
            src.push_back(photonAt(v));
        void* m = map(src);
        const KxPhoton* p = photonsOf(m);
        EXPECT_EQ(p[0].axis, r.rootAxis);
        for (size_t i = 0; i < r.expectX.size(); i++)
            EXPECT_EQ(p[i].pos[0], r.expectX[i]) << "node " << i + 1;
    }
}

// ---- searches ----

// The candidate that fills the list is kept once: keys 1, 3 and 2 met in this order stay 1, 2 and 3.
TEST_F(PhotonTest, TheCandidateThatFillsTheListIsKeptOnce) {
    // A hand-made tree: node 1 (distance 1) with a left child (distance 3) met before its right (distance 2).
    std::vector<KxPhoton> src = {photonAt({1, 0, 0}), photonAt({-std::sqrt(3.0f), 0, 0}),
                                 photonAt({0, 0, std::sqrt(2.0f)})};
    src[0].axis = 0;
    src[0].flags = KxPHOTONF_LEFT | KxPHOTONF_RIGHT;
    void* m = map(src, false);
    for (bool directional : {false, true}) {
        KxVECTOR up{0, 0, 1};
        auto got = locate(m, {0, 0, 0}, directional ? &up : nullptr, 3, 10);
        ASSERT_EQ(got.size(), 3u);
        std::set<const KxPhoton*> distinct;
        std::vector<double> keys;
        for (auto& g : got) {
            distinct.insert(g.first);
            keys.push_back(g.second);
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(distinct.size(), 3u) << directional;
        EXPECT_NEAR(keys[0], 1, 1e-6);
        EXPECT_NEAR(keys[1], 2, 1e-6);
        EXPECT_NEAR(keys[2], 3, 1e-6);
        // With room for two, the farthest goes.
        auto two = locate(m, {0, 0, 0}, directional ? &up : nullptr, 2, 10);
        ASSERT_EQ(two.size(), 2u);
        EXPECT_NEAR(std::max(two[0].second, two[1].second), 2, 1e-6);
    }
}

TEST_F(PhotonTest, SearchesEqualBruteForceWithoutDuplicates) {
    std::vector<KxPhoton> src = randomPhotons(600, 11, true);
    void* m = map(src, true, 4);
    const KxPhoton* ph = photonsOf(m);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Row {
        uint32_t n;
        double r;
        bool directional;
    } rows[] = {{1, 0.5, false}, {3, 0.5, false}, {10, 0.3, false}, {50, 2, false}, {700, 0.4, false},
                {1, 0.5, true},  {3, 0.5, true},  {10, 0.3, true},  {50, 2, true},  {20, 0.05, true}};
    for (const Row& row : rows)
        for (int q = 0; q < 20; q++) {
            KxVECTOR at{u(rng), u(rng), u(rng) * 0.5}, dir{u(rng) * 0.3, u(rng) * 0.3, 1};
            double len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            dir = {dir.x / len, dir.y / len, dir.z / len};
            const float qp[3] = {float(at.x), float(at.y), float(at.z)};
            auto bound = float(row.r * row.r);
            std::vector<std::pair<float, const KxPhoton*>> all;
            for (uint32_t i = 0; i < countOf(m); i++) {
                const KxPhoton* p = &ph[i];
                float key = KxPhotonDist2(p->pos, qp);
                if (row.directional) {
                    KxVECTOR d;
                    photonDir(&d, p);
                    auto g = float(d.x * dir.x + d.y * dir.y + d.z * dir.z);
                    if (double(g) < 1e-8) continue;
                    float ex = p->pos[0] - qp[0], ey = p->pos[1] - qp[1], ez = p->pos[2] - qp[2];
                    key = (ex * ex + ey * ey + ez * ez) / g;
                }
                if (key < bound) all.emplace_back(key, p);
            }
            std::sort(all.begin(), all.end());
            if (all.size() > row.n) all.resize(row.n);
            auto got = locate(m, at, row.directional ? &dir : nullptr, row.n, row.r);
            std::set<const KxPhoton*> want, have;
            for (auto& a : all)
                want.insert(a.second);
            for (auto& g : got)
                have.insert(g.first);
            EXPECT_EQ(have.size(), got.size()) << "duplicates, n=" << row.n;
            EXPECT_EQ(have, want) << "n=" << row.n << " r=" << row.r << " dir=" << row.directional;
        }
}

// Child flags and split axes from outside data never lead a search outside the map.
TEST_F(PhotonTest, CraftedFlagsAndAxesStayWithinTheMap) {
    std::vector<KxPhoton> src = randomPhotons(5, 2, false);
    for (KxPhoton& p : src) {
        p.flags = 0xff;
        p.axis = 0xee;
    }
    PhotonArena arena; // exact-size blocks: reading past them is caught
    void* m = KxAltObjectCreate(KxCLID_PHOTON, &arena.alloc, KxPHOTONA_Count, 5u, KxPHOTONA_Photons,
                                src.data(), KxTAG_END);
    ASSERT_NE(m, nullptr);
    auto got = locate(m, {0, 0, 0}, nullptr, 10, 100);
    EXPECT_EQ(got.size(), 5u);
}

// ---- estimates ----

TEST_F(PhotonTest, IrradianceEstimatesEqualHandComputedValues) {
    auto three = [] {
        return std::vector<KxPhoton>{photonAt({0, 0, 0}), photonAt({0.1, 0, 0}), photonAt({0, 0.1, 0})};
    };
    std::vector<KxPhoton> zeroAreas = three();
    for (KxPhoton& p : zeroAreas)
        p.area = 0;
    struct Row {
        const char* what;
        std::vector<KxPhoton> photons;
        int32_t nearArea;
        double r;
        double expect[3];
    } rows[] = {
        // Keys 0, 0.01, 0.01; B 0.01; R 4B/3; weights 1, 1/4, 1/4: S 1.5, T 0.015.
        {"three", three(), 0, 1, {100, 200, 300}},
        // Plus the disc term: the two nearest distances 0 and 0.1 give (0.05)^2.
        {"three with the disc", three(), 1, 1, {1.5 / 0.0175, 3 / 0.0175, 4.5 / 0.0175}},
        {"one within the radius", three(), 0, 0.05, {0, 0, 0}},
        {"areas all 0", zeroAreas, 0, 1, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        void* m = map(row.photons);
        const double query[6] = {0, 0, 0, 0, 0, 1};
        double c[3] = {-1, -1, -1};
        double r = row.r;
        EXPECT_EQ(KxSendMsg3(m, KxPHOTONM_IRRADIANCE, c, query, KxPHOTONA_MaxPhotons, 3, KxPHOTONA_NearCount,
                             2, KxPHOTONA_NearArea, row.nearArea, KxPHOTONA_MaxDistance, &r, KxTAG_END),
                  1);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c[k], row.expect[k], 1e-4 * (1 + std::fabs(row.expect[k]))) << row.what << " " << k;
    }
}

TEST_F(PhotonTest, PrecomputeRewritesPowersAfterAllEstimates) {
    std::vector<KxPhoton> src = randomPhotons(300, 21, true);
    void* withResults = map(src);
    void* inPlace = map(src);
    std::vector<float> results(3 * 300, -1);
    double r = 0.5, scale = 2;
    EXPECT_EQ(KxSendMsg3(withResults, KxPHOTONM_PRECOMPUTE, 0, 0, KxPHOTONA_MaxPhotons, 20,
                         KxPHOTONA_MaxDistance, &r, KxPHOTONA_Scale, &scale, KxPHOTONA_Results,
                         results.data(), KxTAG_END),
              1);
    EXPECT_EQ(KxSendMsg3(inPlace, KxPHOTONM_PRECOMPUTE, 0, 0, KxPHOTONA_MaxPhotons, 20, KxPHOTONA_MaxDistance,
                         &r, KxPHOTONA_Scale, &scale, KxTAG_END),
              1);
    const KxPhoton* a = photonsOf(withResults);
    const KxPhoton* b = photonsOf(inPlace);
    int nonZero = 0;
    for (int i = 0; i < 300; i++)
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(a[i].power[k], float(k + 1)); // untouched with a results array
            EXPECT_EQ(b[i].power[k], results[3 * i + k]) << i;
            nonZero += results[3 * i + k] != 0;
        }
    EXPECT_GT(nonZero, 0);
}

TEST_F(PhotonTest, AreasInOneAndEightPartsAgreeAndRadiusHasTwoDigits) {
    std::vector<KxPhoton> src = randomPhotons(500, 8, true);
    void* one = map(src);
    void* eight = map(src);
    double r = 0.5;
    for (int64_t k : {1, 6}) {
        EXPECT_EQ(KxSendMsg3(one, KxPHOTONM_PHOTONAREAS, 1, k, KxPHOTONA_MaxDistance, &r, KxTAG_END), 1);
        EXPECT_EQ(KxSendMsg3(eight, KxPHOTONM_PHOTONAREAS, 8, k, KxPHOTONA_MaxDistance, &r, KxTAG_END), 1);
        for (int i = 0; i < 500; i++) {
            EXPECT_EQ(photonsOf(one)[i].area, photonsOf(eight)[i].area) << k << " " << i;
            EXPECT_GT(photonsOf(one)[i].area, 0) << k << " " << i;
            EXPECT_LE(photonsOf(one)[i].area, 0.25f) << k << " " << i;
        }
    }
    double spread = -1;
    EXPECT_EQ(KxSendMsgA3(one, KxPHOTONM_AREASPREAD, 0, 0, &spread), reinterpret_cast<intptr_t>(&spread));
    EXPECT_GT(spread, 0);
    double radius = -1;
    EXPECT_EQ(KxSendMsgA3(one, KxPHOTONM_ESTIMATERADIUS, 50, 0, &radius), 1);
    ASSERT_GT(radius, 0);
    double unit = std::pow(10.0, std::floor(std::log10(radius)) - 1);
    EXPECT_NEAR(radius / unit, std::round(radius / unit), 1e-6) << radius;
    void* empty = keep(KxObjectCreate(KxCLID_PHOTON, KxTAG_END));
    radius = -1;
    EXPECT_EQ(KxSendMsgA3(empty, KxPHOTONM_ESTIMATERADIUS, 50, 0, &radius), 1);
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(KxSendMsg3(empty, KxPHOTONM_PHOTONAREAS, 0, 4, KxTAG_END), 1);
}

TEST_F(PhotonTest, VoronoiAreasOfAGridAreItsCells) {
    std::vector<KxPhoton> src;
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++)
            src.push_back(photonAt({x * 0.1, y * 0.1, 0}));
    void* m = map(src);
    double r = 0.25;
    EXPECT_EQ(KxSendMsg3(m, KxPHOTONM_VORONOIAREAS, 0, 80, KxPHOTONA_MaxDistance, &r, KxTAG_END), 1);
    int inner = 0;
    for (uint32_t i = 0; i < 81; i++) {
        const KxPhoton& p = photonsOf(m)[i];
        bool border = p.pos[0] < 0.05f || p.pos[0] > 0.75f || p.pos[1] < 0.05f || p.pos[1] > 0.75f;
        if (border) continue;
        inner++;
        EXPECT_NEAR(p.area, 0.01, 1e-4) << p.pos[0] << " " << p.pos[1];
        EXPECT_FALSE(p.flags & KxPHOTONF_NEARAREA);
    }
    EXPECT_EQ(inner, 49);
}

TEST_F(PhotonTest, MergeAddsEachSourceToItsNearestPhoton) {
    std::vector<KxPhoton> src = {photonAt({0, 0, 0}), photonAt({1, 0, 0})};
    void* m = map(src);
    std::vector<KxPhoton> dest(2);
    std::vector<KxPhoton> add = {photonAt({0.01, 0, 0}, {0, 0, 1}, 0, 1, {1, 1, 1}),
                                 photonAt({0.02, 0, 0}, {0, 0, 1}, 0, 1, {2, 2, 2}),
                                 photonAt({5, 0, 0}, {0, 0, 1}, 0, 1, {9, 9, 9})};
    double r = 0.5;
    EXPECT_NE(KxSendMsg3(m, KxPHOTONM_MERGE, 0, 2, KxPHOTONA_Photons, add.data(), KxPHOTONA_Results,
                         dest.data(), KxPHOTONA_MaxDistance, &r, KxTAG_END),
              0);
    const KxPhoton* ph = photonsOf(m);
    const KxPhoton& near0 = dest[ph[0].pos[0] == 0 ? 0 : 1];
    const KxPhoton& near1 = dest[ph[0].pos[0] == 0 ? 1 : 0];
    EXPECT_EQ(near0.area, 2);
    EXPECT_FLOAT_EQ(near0.power[0], 3);
    EXPECT_FLOAT_EQ(near0.pos[0], 0.03f);
    EXPECT_EQ(near1.area, 0);
}

// A progress object that asks to stop at the step it is given.
constexpr uint32_t photonProgressClass = 900294;
struct PhotonProgressLog {
    std::vector<std::pair<uint32_t, int64_t>> calls;
    int64_t stopAt = -1;
};
PhotonProgressLog photonProgressLog;
int64_t photonProgressDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                 KxMsgArgs args) {
    if (method == KxPROGM_BEGIN || method == KxPROGM_STEP || method == KxPROGM_END) {
        auto v = int64_t(reinterpret_cast<intptr_t>(args));
        photonProgressLog.calls.emplace_back(method, v);
        return method == KxPROGM_STEP && v == photonProgressLog.stopAt ? 1 : 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(PhotonTest, AStopRequestEndsPrecomputeAndVoronoiAreas) {
    ASSERT_NE(KxClassCreate(0, photonProgressClass, photonProgressDispatcher, 0, KxRCA_Name,
                            "photon progress", KxTAG_END),
              nullptr);
    void* progress = keep(KxObjectCreate(photonProgressClass, KxTAG_END));
    std::vector<KxPhoton> src = randomPhotons(300, 71, true);
    double r = 0.3;
    struct Row {
        uint32_t method;
        int64_t stopAt;
        int64_t answer;
    } rows[] = {{KxPHOTONM_PRECOMPUTE, 100, 0},
                {KxPHOTONM_PRECOMPUTE, -1, 1},
                {KxPHOTONM_VORONOIAREAS, 200, 0},
                {KxPHOTONM_VORONOIAREAS, -1, 1}};
    for (const Row& row : rows) {
        void* m = map(src);
        std::vector<KxPhoton> before(photonsOf(m), photonsOf(m) + 300);
        photonProgressLog = {};
        photonProgressLog.stopAt = row.stopAt;
        EXPECT_EQ(KxSendMsg3(m, row.method, 0, 299, KxPHOTONA_MaxDistance, &r, KxPHOTONA_Progress, progress,
                             KxTAG_END),
                  row.answer)
            << row.method;
        auto& calls = photonProgressLog.calls;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), (std::pair<uint32_t, int64_t>{KxPROGM_BEGIN, 299}));
        EXPECT_EQ(calls.back().first, KxPROGM_END);
        size_t steps = row.answer ? 3 : size_t(row.stopAt / 100 + 1);
        EXPECT_EQ(calls.size(), steps + 2) << row.method;
        const KxPhoton* now = photonsOf(m);
        if (row.method == KxPHOTONM_PRECOMPUTE) {
            // Stopped: every power as it was; done: rewritten.
            bool same = std::memcmp(now, before.data(), 300 * sizeof(KxPhoton)) == 0;
            EXPECT_EQ(same, row.answer == 0);
        } else {
            // Photons handled before the stop keep their new areas; later ones are untouched.
            EXPECT_NE(now[0].area, before[0].area);
            if (!row.answer) EXPECT_EQ(std::memcmp(&now[201], &before[201], 99 * sizeof(KxPhoton)), 0);
        }
    }
}

// ---- lifecycle ----

TEST_F(PhotonTest, BlocksGoBackToWhereTheyCameFrom) {
    std::vector<KxPhoton> src = randomPhotons(10, 1, false);
    {
        // Without an allocator the map frees its block (the leak checker watches).
        void* m =
            KxObjectCreate(KxCLID_PHOTON, KxPHOTONA_Count, 10u, KxPHOTONA_Photons, src.data(), KxTAG_END);
        ASSERT_NE(m, nullptr);
        KxObjectDelete(m);
        // A new base inside its own block (the photons compacted one place on): the block stays until the
        // end.
        m = KxObjectCreate(KxCLID_PHOTON, KxPHOTONA_Count, 10u, KxPHOTONA_Photons, src.data(), KxTAG_END);
        KxPhoton* first = photonsOf(m);
        KxSetAttrs(m, KxPHOTONA_Photons, first, KxPHOTONA_Count, 9u, KxTAG_END);
        EXPECT_EQ(photonsOf(m), first + 1);
        EXPECT_EQ(countOf(m), 9u);
        EXPECT_EQ(KxSendMsgA3(m, KxPHOTONM_BALANCE, 0, 0, nullptr), 1);
        KxObjectDelete(m);
    }
    PhotonArena arena;
    void* m = KxAltObjectCreate(KxCLID_PHOTON, &arena.alloc, KxPHOTONA_Count, 10u, KxPHOTONA_Photons,
                                src.data(), KxTAG_END);
    ASSERT_NE(m, nullptr);
    KxPhoton* block = photonsOf(m) - 1;
    EXPECT_TRUE(arena.holds(block, 11 * sizeof(KxPhoton)));
    EXPECT_EQ(std::memcmp(block + 1, src.data(), 10 * sizeof(KxPhoton)), 0);
    EXPECT_EQ(std::memcmp(block, src.data(), sizeof(KxPhoton)), 0); // the spare is photon 1
    KxSendMsgA3(m, KxRM_DELETE, reinterpret_cast<intptr_t>(&arena.alloc), 0, nullptr);
    EXPECT_TRUE(arena.holds(block, 11 * sizeof(KxPhoton))); // the arena keeps its block
    void* empty = keep(KxObjectCreate(KxCLID_PHOTON, KxTAG_END));
    EXPECT_EQ(photonsOf(empty), nullptr);
    EXPECT_EQ(KxSendMsgA3(empty, KxPHOTONM_BALANCE, 0, 0, nullptr), 1);
}

TEST_F(PhotonTest, CountsAndIndicesStayWithinTheMap) {
    EXPECT_EQ(KxObjectCreate(KxCLID_PHOTON, KxPHOTONA_Count, 0x7fffffffu, KxTAG_END), nullptr);
    std::vector<KxPhoton> src = randomPhotons(10, 4, false);
    void* m = map(src, false);
    KxSetAttrs(m, KxPHOTONA_Count, 1000u, KxTAG_END);
    EXPECT_EQ(countOf(m), 10u);
    KxSetAttrs(m, KxPHOTONA_Count, 4u, KxTAG_END);
    EXPECT_EQ(countOf(m), 4u);
    KxSetAttrs(m, KxPHOTONA_Count, 10u, KxTAG_END);
    const double power[3] = {7, 8, 9}, six[6] = {1, 2, 3, 0, 0, -1};
    EXPECT_EQ(
        KxSendMsgA3(m, KxPHOTONM_SETPHOTON, 0, reinterpret_cast<intptr_t>(power), const_cast<double*>(six)),
        1);
    EXPECT_EQ(photonsOf(m)[0].power[0], 7);
    EXPECT_EQ(photonsOf(m)[0].pos[2], 3);
    EXPECT_EQ(photonsOf(m)[0].theta, 255);
    for (int64_t bad : {int64_t(10), int64_t(-1), int64_t(1) << 40})
        EXPECT_EQ(KxSendMsgA3(m, KxPHOTONM_SETPHOTON, bad, reinterpret_cast<intptr_t>(power),
                              const_cast<double*>(six)),
                  0);
    // Ranges past the end are cut to the map.
    double r = 0.5;
    EXPECT_EQ(KxSendMsg3(m, KxPHOTONM_VORONOIAREAS, 5, 1000, KxPHOTONA_MaxDistance, &r, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg3(m, KxPHOTONM_PRECOMPUTE, 8, 1000, KxTAG_END), 1);
}

// ---- the photon-map light ----

class PhotonLightTest : public PhotonTest {
  protected:
    // Evaluates the light at a point with a normal and ray*normal; the Illumination, C0 white.
    std::array<double, 3> evaluate(void* l, KxVECTOR at, KxVECTOR normal = {0, 0, 1}, double rn = -1) {
        *shtVec(surface_, KxCLID_ASCCHANNEL) = at;
        *shtVec(surface_, KxCLID_NORMALCHANNEL) = normal;
        *shtVal(surface_, KxCLID_RNCHANNEL) = rn;
        double* ilm = shtVal(light_, KxCLID_ILMCHANNEL);
        double c0[3] = {0, 0, 0};
        KxGetAttrs(l, KxFRLSA_Color, c0, KxTAG_END);
        for (int k = 0; k < 3; k++)
            ilm[k] = c0[k];
        KxLightQuery q{};
        KxSendMsgA3(l, KxFRLSM_EVALUATE, reinterpret_cast<intptr_t>(light_),
                    reinterpret_cast<intptr_t>(surface_), &q);
        return {ilm[0], ilm[1], ilm[2]};
    }
    void* light(const std::vector<KxPhoton>& balanced, std::vector<KxTagItem> extra = {}) {
        std::vector<KxTagItem> tags = {{KxFRPHMAPA_Photons, 0, reinterpret_cast<intptr_t>(balanced.data())},
                                       {KxFRPHMAPA_Count, 0, int64_t(balanced.size())},
                                       {KxFRLSA_Color, 0, reinterpret_cast<intptr_t>(white_)}};
        tags.insert(tags.end(), extra.begin(), extra.end());
        tags.push_back({KxTAG_END, 0, 0});
        return keep(KxObjectCreateA(KxCLID_FRPHMAP, tags.data()));
    }
    std::vector<KxPhoton> balanced(const std::vector<KxPhoton>& src) {
        void* m = map(src);
        return std::vector<KxPhoton>(photonsOf(m), photonsOf(m) + src.size());
    }
    const double white_[3] = {1, 1, 1};
};

TEST_F(PhotonLightTest, EstimateModeScalesTheMapsIrradiance) {
    std::vector<KxPhoton> ph = balanced(randomPhotons(200, 31, false));
    double scale = 0.5, dist = 0.4;
    void* l = light(ph, {{KxFRPHMAPA_Scale, 0, reinterpret_cast<intptr_t>(&scale)},
                         {KxFRPHMAPA_MaxDistance, 0, reinterpret_cast<intptr_t>(&dist)},
                         {KxFRPHMAPA_MaxPhotons, 0, 20}});
    ASSERT_NE(l, nullptr);
    void* m = map(ph, false);
    double want[3];
    const double query[6] = {0.1, 0.2, 0, 0, 0, 1};
    KxSendMsg3(m, KxPHOTONM_IRRADIANCE, want, query, KxPHOTONA_MaxPhotons, 20, KxPHOTONA_NearCount, 5,
               KxPHOTONA_MaxDistance, &dist, KxTAG_END);
    ASSERT_GT(want[0], 0);
    auto got = evaluate(l, {0.1, 0.2, 0}, {0, 0, 1}, -1); // query direction: the normal
    for (int k = 0; k < 3; k++)
        EXPECT_DOUBLE_EQ(got[k], want[k] * scale) << k;
    EXPECT_EQ(shtVec(light_, KxCLID_RAYCHANNEL)->z, -1);  // minus the normal
    auto away = evaluate(l, {0.1, 0.2, 0}, {0, 0, 1}, 1); // query direction: minus the normal
    EXPECT_EQ(away[0], 0);
    EXPECT_EQ(shtVec(light_, KxCLID_RAYCHANNEL)->z, 1);
    // A black light lights nothing.
    void* black = keep(KxObjectCreate(KxCLID_FRPHMAP, KxFRPHMAPA_Photons, ph.data(), KxFRPHMAPA_Count,
                                      uint32_t(ph.size()), KxTAG_END));
    auto none = evaluate(black, {0.1, 0.2, 0});
    EXPECT_EQ(none[0] + none[1] + none[2], 0);
    uint32_t n = 0;
    double d = 0;
    KxGetAttrs(black, KxFRPHMAPA_MaxPhotons, &n, KxFRPHMAPA_MaxDistance, &d, KxTAG_END);
    EXPECT_EQ(n, 50u);
    EXPECT_EQ(d, 1e12);
}

TEST_F(PhotonLightTest, NearestModeGathersAtMostAHundredWeightedPhotons) {
    std::vector<KxPhoton> ph = balanced(randomPhotons(400, 41, false));
    double dist = 10;
    void* l = light(ph, {{KxFRPHMAPA_Nearest, 0, 1},
                         {KxFRPHMAPA_MaxPhotons, 0, 500},
                         {KxFRPHMAPA_MaxDistance, 0, reinterpret_cast<intptr_t>(&dist)}});
    uint32_t n = 0;
    KxGetAttrs(l, KxFRPHMAPA_MaxPhotons, &n, KxTAG_END);
    EXPECT_EQ(n, 100u);
    KxSetAttrs(l, KxFRPHMAPA_MaxPhotons, 5000u, KxTAG_END); // raised later: still 100 gathered
    auto got = evaluate(l, {0, 0, 0});
    // The same by hand: the 100 nearest (by key), weights 1 - h key, divided by their sum.
    void* m = map(ph, false);
    const KxVECTOR up{0, 0, 1};
    auto found = locate(m, {0, 0, 0}, &up, 100, dist);
    ASSERT_EQ(found.size(), 100u);
    double h = (1 - 1.0 / 101) / dist, sum = 0, want[3] = {0, 0, 0};
    for (auto& f : found) {
        double w = 1 - h * f.second;
        if (w <= 1e-4) continue;
        for (int k = 0; k < 3; k++)
            want[k] += f.first->power[k] * w;
        sum += w;
    }
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(got[k], sum > 1 ? want[k] / sum : want[k], 1e-9) << k;
    // Every weight below 1e-4: black.
    double tiny = 1e-9;
    KxSetAttrs(l, KxFRPHMAPA_MaxDistance, &tiny, KxTAG_END);
    auto black = evaluate(l, {3, 3, 3});
    EXPECT_EQ(black[0] + black[1] + black[2], 0);
}

TEST_F(PhotonLightTest, TransformMovesTheQueryIntoTheMapsSpace) {
    std::vector<KxPhoton> ph = balanced(randomPhotons(100, 51, false));
    double dist = 0.5;
    std::vector<KxTagItem> extra = {{KxFRPHMAPA_MaxDistance, 0, reinterpret_cast<intptr_t>(&dist)}};
    void* moved = light(ph, extra);
    void* plain = light(ph, extra);
    KxMATRIX t;
    KxMxIdentity(&t);
    KxMxTranslate(&t, 1, 0, 0);
    EXPECT_EQ(KxSendMsgA3(moved, KxRM_TRANSFORM, 0, 0, &t), 1);
    auto a = evaluate(moved, {1, 0, 0});
    auto b = evaluate(plain, {0, 0, 0});
    ASSERT_GT(b[0], 0);
    for (int k = 0; k < 3; k++)
        EXPECT_DOUBLE_EQ(a[k], b[k]);
}

TEST_F(PhotonLightTest, TagsRoundTripOverTheNetworkAndLightTheSame) {
    std::vector<KxPhoton> ph = balanced(randomPhotons(40, 61, true));
    ph[3].flags |= KxPHOTONF_NEARAREA;
    double dist = 0.6, scale = 3;
    std::vector<KxTagItem> tags = {{KxFRPHMAPA_Photons, 0, reinterpret_cast<intptr_t>(ph.data())},
                                   {KxFRPHMAPA_Count, 0, int64_t(ph.size())},
                                   {KxFRPHMAPA_MaxPhotons, 0, 12},
                                   {KxFRPHMAPA_MaxDistance, 0, reinterpret_cast<intptr_t>(&dist)},
                                   {KxFRPHMAPA_Scale, 0, reinterpret_cast<intptr_t>(&scale)},
                                   {KxFRPHMAPA_NearCount, 0, 3},
                                   {KxFRPHMAPA_NearArea, 0, 1},
                                   {KxFRPHMAPA_Nearest, 0, 0},
                                   {KxFRLSA_Color, 0, reinterpret_cast<intptr_t>(white_)},
                                   {KxTAG_END, 0, 0}};
    KxMemStream st;
    void* stream = kxMemStreamCreate(&st);
    ASSERT_NE(stream, nullptr);
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    for (KxTagItem& t : tags)
        if (t.tag != KxTAG_END)
            ASSERT_EQ(KxSendClassMsgA3(KxCLID_FRPHMAP, KxFRBOCM_WRITETAG, v(stream), v(tags.data()), &t), 1)
                << t.tag;
    const std::vector<uint8_t> whole = st.bytes;
    for (size_t cut = whole.size() + 1; cut-- > 0;) {
        PhotonArena arena;
        st.bytes.assign(whole.begin(), whole.begin() + cut);
        st.pos = 0;
        std::vector<KxTagItem> read;
        bool ok = true;
        while (st.pos < st.bytes.size()) {
            int32_t id = 0;
            if (!KxSendMsgA3(stream, KxFM_READLONG, 0, 0, &id)) {
                ok = false;
                break;
            }
            KxTagItem item{uint32_t(id), 0, 0};
            if (!KxSendClassMsgA3(KxCLID_FRPHMAP, KxFRBOCM_READTAG, v(stream), v(&arena.alloc), &item)) {
                ok = false;
                break;
            }
            read.push_back(item);
        }
        if (cut != whole.size()) {
            if (ok) EXPECT_LT(read.size(), tags.size() - 1) << cut;
            continue;
        }
        ASSERT_TRUE(ok);
        ASSERT_EQ(read.size(), tags.size() - 1);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(read[0].value), ph.data(),
                              ph.size() * sizeof(KxPhoton)),
                  0);
        read.push_back({KxTAG_END, 0, 0});
        void* a = keep(KxObjectCreateA(KxCLID_FRPHMAP, tags.data()));
        void* b = keep(KxObjectCreateA(KxCLID_FRPHMAP, read.data()));
        ASSERT_NE(b, nullptr);
        for (KxVECTOR at : {KxVECTOR{0, 0, 0}, KxVECTOR{0.3, -0.2, 0.1}}) {
            auto ea = evaluate(a, at), eb = evaluate(b, at);
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(ea[k], eb[k]);
        }
    }
    KxObjectDelete(stream);
}

TEST_F(PhotonLightTest, PhotonCountsFromTheWireAreBounded) {
    struct Row {
        const char* what;
        int32_t count;
        size_t records; // complete records that follow
        bool ok;
    } rows[] = {{"negative", -1, 0, false},
                {"above 2^31/36", 59652324, 0, false},
                {"more than follow", 1000000, 2, false},
                {"empty", 0, 0, true},
                {"two", 2, 2, true}};
    for (const Row& r : rows) {
        KxMemStream st;
        void* stream = kxMemStreamCreate(&st);
        ASSERT_NE(stream, nullptr);
        KxSendMsgA3(stream, KxFM_WRITELONG, 0, 0, KxArgWord(int64_t(r.count)));
        for (size_t i = 0; i < r.records * 8; i++) {
            double f = double(i);
            KxSendMsgA3(stream, KxFM_WRITEFLOAT, 0, 0, &f);
            if (i % 8 == 7)
                for (int b = 0; b < 4; b++)
                    KxSendMsgA3(stream, KxFM_WRITEBYTE, 0, 0, KxArgWord(int64_t(b)));
        }
        st.pos = 0;
        PhotonArena arena;
        KxTagItem item{KxFRPHMAPA_Photons, 0, 0};
        reports_.clear();
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRPHMAP, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(stream),
                                   reinterpret_cast<intptr_t>(&arena.alloc), &item),
                  r.ok ? 1 : 0)
            << r.what;
        if (!r.ok) EXPECT_EQ(item.value, 0) << r.what;
        uint64_t biggest = 0;
        for (auto& b : arena.blocks)
            biggest = std::max(biggest, b.second);
        EXPECT_LE(biggest, std::max<uint64_t>(r.records, 1) * sizeof(KxPhoton)) << r.what;
        if (r.ok && r.count == 2) {
            // A count tag above what was read makes a map of what was read.
            KxTagItem tags[] = {item, {KxFRPHMAPA_Count, 0, 900}, {KxTAG_END, 0, 0}};
            void* l = keep(KxAltObjectCreateA(KxCLID_FRPHMAP, nullptr, tags));
            ASSERT_NE(l, nullptr);
            uint32_t n = 0;
            KxGetAttrs(l, KxFRPHMAPA_Count, &n, KxTAG_END);
            EXPECT_EQ(n, 2u);
        }
        KxObjectDelete(stream);
    }
    // A count without records makes no photons.
    KxTagItem countOnly[] = {{KxFRPHMAPA_Count, 0, 50000000}, {KxTAG_END, 0, 0}};
    void* l = keep(KxObjectCreateA(KxCLID_FRPHMAP, countOnly));
    ASSERT_NE(l, nullptr);
    uint32_t n = 7;
    KxGetAttrs(l, KxFRPHMAPA_Count, &n, KxTAG_END);
    EXPECT_EQ(n, 0u);
}

} // namespace
