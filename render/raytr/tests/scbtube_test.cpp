// The cubic Bezier tube surface: registration and setting, creation, SET, GET, TRANSFORM; hits of every ray
// kind against a chain of capsules built here, with and without caches and on four threads; cache lists,
// resets and ownership; cone pieces; evaluation; tags; channel link.
#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "../src/surf/kxscbtubeint.h"
#include "kx/kxfrioids.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "tritest.h"

#include <thread>

namespace {

struct TubeShape {
    KxVECTOR p[4];
    double r0, r1;
    int32_t level;
    uint8_t caps;
};

KxVECTOR tubetMid(const KxVECTOR& a, const KxVECTOR& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}
double tubetDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
KxVECTOR tubetSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The polyline of the tube: the control polygons of the segment halved depth times, ends shared.
void tubetPolyline(const KxVECTOR* p, int32_t depth, std::vector<KxVECTOR>* out) {
    if (depth == 0) {
        if (out->empty()) out->push_back(p[0]);
        out->insert(out->end(), p + 1, p + 4);
        return;
    }
    KxVECTOR y1 = tubetMid(p[0], p[1]), m = tubetMid(p[1], p[2]), z2 = tubetMid(p[2], p[3]);
    KxVECTOR y2 = tubetMid(y1, m), z1 = tubetMid(m, z2), c = tubetMid(y2, z1);
    KxVECTOR left[4] = {p[0], y1, y2, c}, right[4] = {c, z1, z2, p[3]};
    tubetPolyline(left, depth - 1, out);
    tubetPolyline(right, depth - 1, out);
}

// The tube's part of a hit record, behind the surface's part.
KxTubeHit* tubetHit(KxRayHit* hit) {
    int32_t base = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxTAG_END);
    return reinterpret_cast<KxTubeHit*>(reinterpret_cast<char*>(hit) + base);
}

// Squared distance between the ray's stretch [0, far] and the segment a..b.
double tubetRayToSegment2(const KxVECTOR& o, const KxVECTOR& d, double far, const KxVECTOR& a,
                          const KxVECTOR& b) {
    // Minimise over the segment parameter numerically on a fine grid, then refine: robust and plain.
    auto dist2 = [&](double s) {
        KxVECTOR q{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
        KxVECTOR w = tubetSub(q, o);
        double t = std::fmin(std::fmax(tubetDot(w, d), 0.0), far);
        KxVECTOR r{w.x - t * d.x, w.y - t * d.y, w.z - t * d.z};
        return tubetDot(r, r);
    };
    double lo = 0, hi = 1;
    for (int32_t it = 0; it < 100; it++) {
        double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (dist2(m1) < dist2(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::fmin(dist2((lo + hi) / 2), std::fmin(dist2(0), dist2(1)));
}

// Reference for a tube of one radius with every sphere: the chain of capsules around the polyline. The
// nearest crossing in front of the ray; grazing is set when the ray passes within 1e-6 of the surface.
bool tubetReference(const TubeShape& s, KxVECTOR o, KxVECTOR d, double* t, bool* grazing) {
    std::vector<KxVECTOR> q;
    tubetPolyline(s.p, s.level + 3, &q);
    double r = s.r0, best = 1e30;
    *grazing = false;
    for (size_t i = 0; i < q.size(); i++) {
        KxVECTOR w = tubetSub(q[i], o);
        double b = tubetDot(w, d), disc = b * b + r * r - tubetDot(w, w);
        if (disc > 0) {
            double t1 = b - std::sqrt(disc), t2 = b + std::sqrt(disc);
            if (t1 > 1e-9 && t1 < best)
                best = t1;
            else if (t1 <= 1e-9 && t2 > 1e-9 && t2 < best)
                best = t2;
        }
        if (i + 1 == q.size()) break;
        KxVECTOR a = q[i], e = tubetSub(q[i + 1], q[i]);
        double h = std::sqrt(tubetDot(e, e));
        if (h < 1e-12) continue;
        KxVECTOR ax{e.x / h, e.y / h, e.z / h};
        double delta = tubetDot(d, ax), g = 1 - delta * delta;
        if (g <= 1e-12) continue;
        KxVECTOR wa = tubetSub(a, o);
        double wax = tubetDot(wa, ax), bb = tubetDot(wa, d) - wax * delta;
        double disc2 = bb * bb - (tubetDot(wa, wa) - wax * wax - r * r) * g;
        if (disc2 <= 0) continue;
        for (double sign : {-1.0, 1.0}) {
            double tt = (bb + sign * std::sqrt(disc2)) / g, x = tt * delta - wax;
            if (tt > 1e-9 && tt < best && x >= 0 && x <= h) best = tt;
        }
    }
    double nearest = 1e30;
    for (size_t i = 0; i + 1 < q.size(); i++)
        nearest = std::fmin(nearest, tubetRayToSegment2(o, d, 1e3, q[i], q[i + 1]));
    if (std::fabs(std::sqrt(nearest) - r) < 1e-6) *grazing = true;
    *t = best;
    return best < 1e30;
}

class Tube : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceCubicBezierTubeClass(app_), 1);
        KxSetClassAttrs(KxCLID_SCBTUBE, KxSCBTUBEA_DataCaching, 512, KxTAG_END);
        prepareRay();
    }
    void TearDown() override {
        for (void** c : caches_) {
            KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_DELETECACHE, 0, 0, c);
            KxFreeMem(c);
        }
        caches_.clear();
        TriTest::TearDown();
    }
    static TubeShape curved(double z, double r = 0.3, int32_t level = 2, uint8_t caps = 7) {
        return {{{-2, 0, z}, {-1, 2.5, z + 1}, {1, -2, z - 1}, {2, 0.5, z}}, r, r, level, caps};
    }
    void* tube(const TubeShape& s, int32_t threads = 4, KxAllocator* alloc = nullptr, double maxDisp = 0) {
        KxVECTOR up0{0, 0, 1}, up1{0, 0, 1};
        double uo = 0.5, us = 2;
        return keep(KxAltObjectCreate(
            KxCLID_SCBTUBE, alloc, KxSCBTUBEA_Points, s.p, KxSCBTUBEA_Subdivision, s.level,
            KxSCBTUBEA_StartUp, &up0, KxSCBTUBEA_EndUp, &up1, KxSCBTUBEA_UOffset, &uo, KxSCBTUBEA_UScale, &us,
            KxSCBTUBEA_StartRadius, &s.r0, KxSCBTUBEA_EndRadius, &s.r1, KxSCBTUBEA_Caps, s.caps,
            KxSCBTUBEA_MaxDisplacement, &maxDisp, KxFRSURFA_CacheIndexCount, threads, KxTAG_END));
    }
    // One thread's cache array as the tracer makes it (16 entries per list with shift 6).
    void** cache(int32_t shift = 6) {
        uint32_t list[] = {KxSURFM_RAYHIT,
                           KxSURFM_RAYHITOPT,
                           KxSURFM_RAYHITOPTM,
                           KxSURFM_AXHITOPT,
                           KxSURFM_LIGHTHIT,
                           KxSURFM_LIGHTHITOPT,
                           0};
        int64_t tags[] = {0, 0};
        auto** c = reinterpret_cast<void**>(KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, shift,
                                                             reinterpret_cast<intptr_t>(list), tags));
        EXPECT_NE(c, nullptr);
        if (c) caches_.push_back(c);
        return c;
    }
    std::vector<void**> caches_;
};

TEST_F(Tube, RegistersUnderTheSurfaceWithItsSizesAndSetting) {
    const char* name = nullptr;
    int32_t super = 0, hitSize = 0, base = 0, maxHit = 0;
    KxGetClassAttrs(KxCLID_SCBTUBE, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxSURFA_HitSize, &hitSize,
                    KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxSURFA_MaxHitSize, &maxHit, KxTAG_END);
    EXPECT_STREQ(name, "Cubic Bezier Tube Rendering");
    EXPECT_EQ(super, int32_t(KxCLID_SURFACE));
    EXPECT_EQ(hitSize, base + int32_t(sizeof(KxTubeHit)));
    EXPECT_GE(maxHit, hitSize);
    EXPECT_EQ(KxRegisterSurfaceCubicBezierTubeClass(app_), 1);
    const struct { int64_t given, stored; } cases[] = {{5, 8}, {100000, 32767}, {-4, 8}, {512, 512}};
    for (const auto& c : cases) {
        KxSetClassAttrs(KxCLID_SCBTUBE, KxSCBTUBEA_DataCaching, c.given, KxTAG_END);
        int32_t value = 0;
        KxGetClassAttrs(KxCLID_SCBTUBE, KxSCBTUBEA_DataCaching, &value, KxTAG_END);
        EXPECT_EQ(value, c.stored) << c.given;
    }
}

TEST_F(Tube, CacheListsFollowTheMessageListAndTheShift) {
    int64_t none[] = {0, 0};
    uint32_t camera[] = {KxSURFM_RAYHITOPT, 0};
    // Before any tube exists the class answers a placeholder that a reset leaves alone.
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_SCBTUBE, KxSURFCM_ALLOCCACHE, 0, reinterpret_cast<intptr_t>(camera), none),
        1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_SCBTUBE, KxSURFCM_INITCACHE, 0, 0, reinterpret_cast<void*>(1)), 1);
    ASSERT_NE(tube(curved(5)), nullptr);
    struct ListCase {
        int32_t shift;
        uint32_t ids[3];
        int32_t count;
        bool general, shadow;
    } cases[] = {
        {0, {KxSURFM_RAYHITOPT, 0, 0}, 512, false, false},
        {3, {KxSURFM_RAYHIT, 0, 0}, 64, true, false},
        {6, {KxSURFM_LIGHTHITOPT, 0, 0}, 16, false, true},
        {12, {KxSURFM_RAYHIT, KxSURFM_LIGHTHIT, 0}, 16, true, true},
    };
    for (const ListCase& c : cases) {
        auto* r = reinterpret_cast<KxTubeCache*>(KxSendClassMsgA3(
            KxCLID_SCBTUBE, KxSURFCM_ALLOCCACHE, c.shift, reinterpret_cast<intptr_t>(c.ids), none));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->count, c.count) << c.shift;
        EXPECT_EQ(r->depth, 2);
        EXPECT_EQ(r->capacity, kxTubeLeafPoints(2));
        EXPECT_NE(r->lists[0], nullptr);
        EXPECT_EQ(r->lists[1] != nullptr, c.general) << c.shift;
        EXPECT_EQ(r->lists[2] != nullptr, c.shadow) << c.shift;
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_SCBTUBE, KxSURFCM_FREECACHE, 0, 0, r), 1);
    }
}

struct TubeKindCase {
    const char* name;
    uint32_t method;
    bool fromOrigin; // the ray starts at the coordinate origin
    bool shadow;
    bool axis; // along +z from (x, y, 0)
};

// Four render threads, each with its own ray record and cache, hit shared tubes at once (more tubes than
// entries, so that entries change owner while the others search) and find what one thread finds alone.
TEST_F(Tube, FourThreadsWithTheirOwnCachesGiveTheHitsOfOne) {
    std::vector<void*> tubes;
    for (int32_t i = 0; i < 24; i++) {
        TubeShape s = curved(6 + 0.05 * i, 0.2 + 0.01 * i, i % 3, uint8_t(i % 8));
        for (KxVECTOR& p : s.p)
            p.x += 0.3 * (i % 5);
        tubes.push_back(tube(s));
    }
    void** caches[4] = {cache(7), cache(7), cache(7), cache(7)};
    const uint32_t methods[] = {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_AXHITOPT, KxSURFM_LIGHTHIT};
    struct Shot {
        KxVECTOR o, d;
        size_t tube;
        uint32_t method;
    };
    std::vector<Shot> shots;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> r(-1, 1);
    for (int32_t i = 0; i < 3000; i++) {
        KxVECTOR target{r(rng) * 2.5 + 0.6, r(rng) * 1.6, 6.5 + r(rng)};
        uint32_t m = methods[i % 4];
        KxVECTOR o = m == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : KxVECTOR{r(rng), r(rng), -1};
        if (m == KxSURFM_AXHITOPT) o = {target.x, target.y, 0};
        shots.push_back(
            {o, triUnit({target.x - o.x, target.y - o.y, target.z - o.z}), size_t(i) % tubes.size(), m});
    }
    int32_t hitSize = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hitSize, KxTAG_END);
    // Answer and distance of every shot on one thread (index 0 of caches[t]) or on the calling one alone.
    auto run = [&](int32_t thread, void** c, std::vector<std::pair<int64_t, double>>* out) {
        std::vector<char> h0(size_t(hitSize), 0), h1(size_t(hitSize), 0);
        KxRay ray{};
        ray.best = reinterpret_cast<KxRayHit*>(h0.data());
        ray.scratch = reinterpret_cast<KxRayHit*>(h1.data());
        ray.accept = triAcceptAll;
        ray.caches = c;
        ray.threadIndex = uint32_t(thread);
        for (const Shot& s : shots) {
            ray.origin = s.o;
            ray.dir = s.d;
            ray.best->dist = 1e30;
            ray.minDist = 0;
            int64_t a = KxSendMsgA3(tubes[s.tube], s.method, 0, 0, &ray);
            out->push_back({a, a ? ray.scratch->dist : 0});
        }
    };
    std::vector<std::pair<int64_t, double>> alone;
    run(0, nullptr, &alone);
    std::vector<std::pair<int64_t, double>> got[4];
    std::vector<std::thread> workers;
    for (int32_t t = 0; t < 4; t++)
        workers.emplace_back(run, t, caches[t], &got[t]);
    for (std::thread& w : workers)
        w.join();
    int32_t hits = 0;
    for (int32_t t = 0; t < 4; t++) {
        ASSERT_EQ(got[t].size(), alone.size());
        for (size_t i = 0; i < alone.size(); i++) {
            ASSERT_EQ(got[t][i].first, alone[i].first) << "thread " << t << " shot " << i;
            EXPECT_EQ(got[t][i].second, alone[i].second) << "thread " << t << " shot " << i;
        }
    }
    for (const auto& a : alone)
        hits += a.first != 0;
    EXPECT_GT(hits, 300);
}

// Every ray kind finds the nearest crossing with the chain of capsules, with a cache, without one, and on
// each of four threads; levels 0 and 2.
TEST_F(Tube, HitsAgreeWithTheChainOfCapsules) {
    const TubeKindCase kinds[] = {
        {"general", KxSURFM_RAYHIT, false, false},         {"camera", KxSURFM_RAYHITOPT, true, false},
        {"camera first", KxSURFM_RAYHITOPTM, true, false}, {"light", KxSURFM_LIGHTHIT, false, true},
        {"light opt", KxSURFM_LIGHTHITOPT, false, true},   {"light optm", KxSURFM_LIGHTHITOPTM, false, true},
        {"axis", KxSURFM_AXHITOPT, false, false, true},
    };
    // The tubes come first: caches made before any tube exists are placeholders.
    void* tubes[2] = {tube(curved(6, 0.3, 0)), tube(curved(6, 0.3, 2))};
    void** threads[4] = {cache(), cache(), cache(), cache()};
    for (int32_t level : {0, 2}) {
        TubeShape shape = curved(6, 0.3, level);
        void* s = tubes[level / 2];
        ASSERT_NE(s, nullptr);
        ASSERT_NE(threads[0], nullptr);
        std::mt19937 rng(uint32_t(17 + level));
        std::uniform_real_distribution<double> r(-1, 1);
        int32_t hits = 0, misses = 0;
        for (int32_t i = 0; i < 250; i++) {
            KxVECTOR target{r(rng) * 2.4, r(rng) * 1.6, 6 + r(rng)};
            for (const TubeKindCase& k : kinds) {
                KxVECTOR o = k.fromOrigin ? KxVECTOR{0, 0, 0} : KxVECTOR{r(rng), r(rng), r(rng) - 1};
                if (k.axis) o = {target.x, target.y, 0};
                KxVECTOR d = triUnit({target.x - o.x, target.y - o.y, target.z - o.z});
                double t = 0;
                bool grazing = false;
                bool expected = tubetReference(shape, o, d, &t, &grazing);
                if (grazing) continue;
                for (int32_t thread = -1; thread < 4; thread++) {
                    ray_.caches = thread < 0 ? nullptr : threads[thread];
                    ray_.threadIndex = uint32_t(thread < 0 ? 0 : thread);
                    aim(o, d);
                    int64_t answer = hit(s, k.method);
                    if (k.shadow) {
                        EXPECT_EQ(answer, expected ? reinterpret_cast<intptr_t>(s) : 0)
                            << k.name << " ray " << i << " thread " << thread;
                        continue;
                    }
                    ASSERT_EQ(answer, expected ? 1 : 0) << k.name << " ray " << i << " thread " << thread;
                    if (!expected) continue;
                    EXPECT_NEAR(ray_.scratch->dist, t, 1e-9 * (1 + t)) << k.name << " " << i;
                    // A hit found through a cache keeps its leaf; one found without keeps none.
                    EXPECT_EQ(tubetHit(ray_.scratch)->leaf != nullptr, thread >= 0) << k.name << " " << i;
                }
                (expected ? hits : misses)++;
            }
        }
        EXPECT_GT(hits, 250) << level;
        EXPECT_GT(misses, 250) << level;
    }
}

// A search behind an accepted hit continues to the far side; a shadow ray stops at the light.
TEST_F(Tube, LimitsOfTheSearchedStretch) {
    // A straight tube along x at height 5, radius 0.5.
    TubeShape shape{{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}}, 0.5, 0.5, 1, 0};
    void* s = tube(shape);
    ray_.caches = cache();
    const struct {
        uint32_t method;
        double best, minDist;
        int64_t answer;
        double dist;
    } cases[] = {
        {KxSURFM_RAYHIT, 1e30, 0, 1, 4.5},  {KxSURFM_RAYHIT, 1e30, 4.6, 1, 5.5},
        {KxSURFM_RAYHIT, 4.4, 0, 0, 0},     {KxSURFM_RAYHITOPT, 1e30, 4.5, 1, 5.5},
        {KxSURFM_AXHITOPT, 5.0, 0, 1, 4.5}, {KxSURFM_LIGHTHIT, 4.4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        KxVECTOR o = c.method == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : KxVECTOR{1.5, 0, 0};
        KxVECTOR d = c.method == KxSURFM_RAYHITOPT ? triUnit({1.5, 0, 5}) : KxVECTOR{0, 0, 1};
        aim(o, d, c.best, c.minDist);
        EXPECT_EQ(hit(s, c.method) != 0, c.answer != 0) << c.method << " " << c.minDist;
        if (c.answer && c.method != KxSURFM_RAYHITOPT) EXPECT_NEAR(ray_.scratch->dist, c.dist, 1e-12);
        if (c.answer && c.method == KxSURFM_RAYHITOPT) {
            // Along (1.5, 0, 5): the far side lies beyond the near one.
            EXPECT_GT(ray_.scratch->dist, c.minDist);
        }
    }
}

// Control points on the chord's line but beyond its end: the curve runs past P3 and back, and is still found
// there (its bounds measure from the chord segment, not the line).
TEST_F(Tube, ACurveBeyondItsChordsEndIsFound) {
    TubeShape shape{{{0, 0, 5}, {3, 0, 5}, {3, 0, 5}, {1, 0, 5}}, 0.2, 0.2, 2, 7};
    void* s = tube(shape, 1);
    ray_.caches = cache();
    // x(t) = 9t (1 - t) + t^3 reaches 2.394 at t 0.55; the chord ends at x 1.
    const struct {
        double x;
        bool hits;
    } cases[] = {{0.5, true}, {1.5, true}, {2.3, true}, {2.75, false}};
    for (const auto& c : cases) {
        for (uint32_t m : {KxSURFM_RAYHIT, KxSURFM_LIGHTHIT}) {
            aim({c.x, 0, 0}, {0, 0, 1});
            EXPECT_EQ(hit(s, m) != 0, c.hits) << c.x << " " << m;
        }
    }
}

// Cone pieces (radii differing) and mitred joints: every hit lies on the piece named by the hit record at
// its interpolated radius; the normal is unit and points away from the axis.
TEST_F(Tube, ConePiecesHoldTheirRadiusAndFaceOutward) {
    TubeShape shape = curved(6, 0.2, 1, 0);
    shape.r1 = 0.6;
    void* s = tube(shape, 1);
    ray_.caches = cache();
    void* sample = this->sample();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> r(-1, 1);
    int32_t cones = 0;
    for (int32_t i = 0; i < 400; i++) {
        KxVECTOR target{r(rng) * 2.2, r(rng) * 1.5, 6 + r(rng)};
        KxVECTOR o{r(rng) * 3, r(rng) * 3, -2};
        aim(o, triUnit({target.x - o.x, target.y - o.y, target.z - o.z}));
        if (hit(s, KxSURFM_RAYHIT) != 1) continue;
        swapHits();
        const KxTubeHit* x = tubetHit(ray_.best);
        ASSERT_NE(x->leaf, nullptr);
        const KxTubeLeaf* leaf = x->leaf;
        if (x->kind != 1) continue;
        cones++;
        const KxVECTOR& h = ray_.best->point;
        const KxVECTOR& a = leaf->points[x->index];
        const KxVECTOR& dir = leaf->dirs[x->index];
        double along = tubetDot(tubetSub(h, a), dir);
        KxVECTOR radial = tubetSub(tubetSub(h, a), {along * dir.x, along * dir.y, along * dir.z});
        double seg = std::sqrt(
            tubetDot(tubetSub(leaf->points[x->index + 1], a), tubetSub(leaf->points[x->index + 1], a)));
        double rho =
            leaf->radii[x->index] + along / seg * (leaf->radii[x->index + 1] - leaf->radii[x->index]);
        EXPECT_NEAR(std::sqrt(tubetDot(radial, radial)), rho, 1e-9) << i;
        ASSERT_NE(KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample),
                  0);
        double* n = channel(sample, KxCLID_NORMALCHANNEL);
        ASSERT_NE(n, nullptr);
        KxVECTOR nv{n[0], n[1], n[2]};
        EXPECT_NEAR(tubetDot(nv, nv), 1, 1e-9);
        EXPECT_GT(tubetDot(nv, radial), 0) << i;
    }
    EXPECT_GT(cones, 50);
}

// Normal, tangent, texture coordinates around and along, and the derivative samples of a straight tube.
TEST_F(Tube, SurfacePointCoordinatesAndDerivatives) {
    TubeShape shape{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 0.5, 0.5, 1, 0};
    void* sample = this->sample();
    void* first = this->sample();
    void* second = this->sample();
    void* s = tube(shape, 1);
    const struct {
        KxVECTOR origin, dir, normal;
        double around;
    } cases[] = {
        {{1.2, 0, 5}, {0, 0, -1}, {0, 0, 1}, 0},     // along the up vector
        {{1.2, -5, 0}, {0, 1, 0}, {0, -1, 0}, 0.25}, // towards T x Up
        {{1.2, 5, 0}, {0, -1, 0}, {0, 1, 0}, 0.75},
        {{1.2, 0, -5}, {0, 0, 1}, {0, 0, -1}, 0.5},
    };
    for (void** caches : {cache(), static_cast<void**>(nullptr)}) {
        ray_.caches = caches;
        for (const auto& c : cases) {
            aim(c.origin, c.dir);
            ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
            swapHits();
            EXPECT_NEAR(ray_.best->dist, 4.5, 1e-12);
            ASSERT_NE(
                KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample),
                0);
            double* n = channel(sample, KxCLID_NORMALCHANNEL);
            double* hor = channel(sample, KxCLID_SURFHORCHANNEL);
            double* lsc = channel(sample, KxCLID_LSCCHANNEL);
            ASSERT_TRUE(n && hor && lsc);
            EXPECT_NEAR(n[0], c.normal.x, 1e-9);
            EXPECT_NEAR(n[1], c.normal.y, 1e-9);
            EXPECT_NEAR(n[2], c.normal.z, 1e-9);
            EXPECT_NEAR(hor[0], 1, 1e-9);
            EXPECT_NEAR(lsc[0], 0.5 + 2 * 0.4, 1e-9); // t = 0.4 of the evenly spaced segment
            EXPECT_NEAR(std::fmod(lsc[1] + 1e-12, 1.0), c.around, 1e-9);
        }
        // Derivatives of the last hit: along the curve by the tube's length, around by the circumference.
        for (void* smp : {first, second}) {
            double* a = channel(smp, KxCLID_ASCCHANNEL);
            double* h = channel(smp, KxCLID_SURFHORCHANNEL);
            double* v = channel(smp, KxCLID_SURFVERCHANNEL);
            double* l = channel(smp, KxCLID_LSCCHANNEL);
            ASSERT_TRUE(a && h && v && l);
            a[0] = a[1] = a[2] = 0;
            h[0] = 1, h[1] = h[2] = 0;
            v[0] = 0, v[1] = 1, v[2] = 0;
            l[0] = l[1] = 0;
        }
        ASSERT_EQ(KxSendMsgA3(s, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&ray_),
                              reinterpret_cast<intptr_t>(first), second),
                  reinterpret_cast<intptr_t>(s));
        double step = ray_.deriveStep;
        EXPECT_NEAR(channel(first, KxCLID_ASCCHANNEL)[0], 3 * step, 1e-9);
        EXPECT_NEAR(channel(first, KxCLID_LSCCHANNEL)[0], 0.5 + 2 * (0.4 + step), 1e-9);
        EXPECT_NEAR(channel(second, KxCLID_ASCCHANNEL)[1], 0.5 * 6.2831853072 * step, 1e-9);
        EXPECT_NEAR(channel(second, KxCLID_LSCCHANNEL)[1], step, 1e-12);
    }
}

// The texture angle around the tube is that of the hit's place around the axis on every kind of piece:
// cones, whose normals lean along the curve, and joint spheres give what cylinders give.
TEST_F(Tube, TheAngleAroundIsTheSameOnEveryPiece) {
    void* sample = this->sample();
    const struct {
        double r0, r1;
        uint8_t caps;
        double x;
    } shapes[] = {{0.5, 0.5, 0, 1.2}, {0.2, 0.6, 0, 1.2}, {0.5, 0.5, 7, 1.5}, {0.6, 0.2, 7, 1.5}};
    const struct {
        KxVECTOR from;
        double around;
    } sides[] = {
        {{0, 0, 5}, 0}, {{0, -5, 0}, 0.25}, {{0, 0, -5}, 0.5}, {{0, 5, 0}, 0.75}, {{0, -5, 5}, 0.125}};
    for (const auto& sh : shapes) {
        TubeShape shape{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, sh.r0, sh.r1, 1, sh.caps};
        void* s = tube(shape, 1);
        ray_.caches = cache();
        for (const auto& side : sides) {
            aim({sh.x, side.from.y, side.from.z}, {0, -side.from.y, -side.from.z});
            ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
            swapHits();
            ASSERT_NE(
                KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample),
                0);
            double* lsc = channel(sample, KxCLID_LSCCHANNEL);
            ASSERT_NE(lsc, nullptr);
            double got = std::fmod(lsc[1] + 1e-12, 1.0);
            EXPECT_NEAR(got, side.around, 1e-9) << sh.r0 << " " << sh.r1 << " caps " << int32_t(sh.caps);
        }
    }
}

// After a reset of the cache a tube never searches a tree that another tube now owns.
TEST_F(Tube, AfterACacheResetNoTubeUsesAnothersTree) {
    // a bulges to y 1.5; b runs along a's chord, inside a's bounding capsule but away from a's surface.
    TubeShape as{{{-2, 0, 5}, {-1, 2, 5}, {1, 2, 5}, {2, 0, 5}}, 0.2, 0.2, 2, 7};
    TubeShape bs{{{-1, 0, 5}, {-0.3, 0, 5}, {0.3, 0, 5}, {1, 0, 5}}, 0.2, 0.2, 2, 7};
    void* a = tube(as, 1);
    void* b = tube(bs, 1);
    void** c = cache(7);
    ray_.caches = c;
    auto shoot = [&](void* s, double y) {
        aim({0, y, 0}, {0, 0, 1});
        return hit(s, KxSURFM_RAYHIT);
    };
    ASSERT_EQ(shoot(a, 0), 0);
    ASSERT_EQ(shoot(a, 1.5), 1);
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_RESETCACHE, 0, 0, c);
    ASSERT_EQ(shoot(b, 0), 1); // b takes the entry a remembers
    EXPECT_EQ(shoot(a, 0), 0);
    EXPECT_EQ(shoot(a, 1.5), 1);
    EXPECT_EQ(shoot(b, 0), 1);
    EXPECT_EQ(shoot(b, 1.5), 0);
}

// A tube finer than the leaves of the cache it is given (made before the tube raised the level) is searched
// without it and finds what a cache of its size finds.
TEST_F(Tube, ATubeFinerThanItsCacheIsSearchedWithoutIt) {
    tube(curved(5, 0.3, 0));
    void** coarse = cache();
    void* fine = tube(curved(5, 0.3, 4));
    void** sized = cache();
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> r(-1, 1);
    int32_t hits = 0;
    for (int32_t i = 0; i < 200; i++) {
        KxVECTOR o{r(rng) * 2, r(rng) * 1.2, 0};
        KxVECTOR d{0.1 * r(rng), 0.1 * r(rng), 1};
        ray_.caches = sized;
        aim(o, d);
        int64_t expected = hit(fine, KxSURFM_RAYHIT);
        double dist = ray_.scratch->dist;
        ray_.caches = coarse;
        aim(o, d);
        ASSERT_EQ(hit(fine, KxSURFM_RAYHIT), expected) << i;
        if (!expected) continue;
        hits++;
        EXPECT_EQ(ray_.scratch->dist, dist) << i;
        EXPECT_EQ(tubetHit(ray_.scratch)->leaf, nullptr) << i;
    }
    EXPECT_GT(hits, 30);
}

// A tube deleted while a cache still lists it as an entry's owner: the entry is claimed again without
// touching the deleted tube.
TEST_F(Tube, ADeletedOwnersEntryIsClaimedWithoutTouchingIt) {
    TubeShape shape = curved(5, 0.3, 1, 7);
    std::vector<void*> others;
    for (int32_t i = 0; i < 20; i++)
        others.push_back(tube(shape, 1));
    void** c = cache(7); // 16 entries per list
    ray_.caches = c;
    void* gone = KxObjectCreate(KxCLID_SCBTUBE, KxSCBTUBEA_Points, shape.p, KxSCBTUBEA_StartRadius, &shape.r0,
                                KxSCBTUBEA_EndRadius, &shape.r1, KxFRSURFA_CacheIndexCount, 1, KxTAG_END);
    ASSERT_NE(gone, nullptr);
    for (uint32_t m : {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_LIGHTHIT}) {
        aim(m == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : KxVECTOR{-1.9, 0, 0},
            m == KxSURFM_RAYHITOPT ? KxVECTOR{-1.9, 0, 5} : KxVECTOR{0, 0, 1});
        ASSERT_NE(hit(gone, m), 0);
    }
    KxObjectDelete(gone);
    for (void* o : others) {
        for (uint32_t m : {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_LIGHTHIT}) {
            aim(m == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : KxVECTOR{-1.9, 0, 0},
                m == KxSURFM_RAYHITOPT ? KxVECTOR{-1.9, 0, 5} : KxVECTOR{0, 0, 1});
            EXPECT_NE(hit(o, m), 0);
        }
    }
}

// More tubes than entries: tubes evict each other and still find only their own surfaces.
TEST_F(Tube, EvictedTubesRebuildTheirTrees) {
    std::vector<void*> tubes;
    for (int32_t i = 0; i < 40; i++) {
        TubeShape s{
            {{double(i), 0, 5}, {i + 0.3, 0.5, 5}, {i + 0.6, -0.5, 5}, {i + 0.9, 0, 5}}, 0.1, 0.1, 2, 7};
        tubes.push_back(tube(s, 1));
    }
    ray_.caches = cache(7); // 16 entries
    for (int32_t round = 0; round < 3; round++) {
        for (int32_t i = 0; i < 40; i++) {
            for (uint32_t m : {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_LIGHTHIT}) {
                KxVECTOR o = m == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : KxVECTOR{i + 0.45, 0, 0};
                KxVECTOR d = m == KxSURFM_RAYHITOPT ? triUnit({i + 0.45, 0, 5}) : KxVECTOR{0, 0, 1};
                aim(o, d);
                EXPECT_NE(hit(tubes[size_t(i)], m), 0) << i;
                if (m == KxSURFM_RAYHITOPT) continue; // a slanted camera ray may cross a neighbour
                aim(o, d);
                EXPECT_EQ(hit(tubes[size_t((i + 1) % 40)], m), 0) << i;
            }
        }
    }
}

TEST_F(Tube, CreationSetGetAndTransform) {
    TubeShape shape = curved(5, 0.25, 9, 7); // level 9 is kept as 5
    void* s = tube(shape, 2);
    ASSERT_NE(s, nullptr);
    ray_.caches = cache();
    KxVECTOR cog{};
    double radius = 0;
    int32_t points = 0, complexity = 0;
    KxVECTOR mask[8];
    KxVECTOR* maskBuf = mask;
    KxGetAttrs(s, KxSURFA_Cog, &cog, KxSURFA_Radius, &radius, KxSURFA_MaskPoints, &points, KxSURFA_Complexity,
               &complexity, KxSURFA_Mask, &maskBuf, KxTAG_END);
    EXPECT_NEAR(cog.x, 0, 1e-12);
    EXPECT_NEAR(cog.y, 0.25, 1e-12);
    EXPECT_EQ(points, 8);
    EXPECT_EQ(complexity, 8);
    // Every point of the tube lies in the bounding sphere and inside the mask box.
    KxVECTOR ex{mask[0].x - mask[1].x, mask[0].y - mask[1].y, mask[0].z - mask[1].z};
    KxVECTOR ey{mask[0].x - mask[2].x, mask[0].y - mask[2].y, mask[0].z - mask[2].z};
    KxVECTOR ez{mask[0].x - mask[4].x, mask[0].y - mask[4].y, mask[0].z - mask[4].z};
    std::vector<KxVECTOR> line;
    tubetPolyline(shape.p, 6, &line);
    for (const KxVECTOR& p : line) {
        KxVECTOR w = tubetSub(p, mask[7]);
        EXPECT_LE(std::sqrt(tubetDot(tubetSub(p, cog), tubetSub(p, cog))) + 0.25, radius + 1e-12);
        for (const KxVECTOR& e : {ex, ey, ez}) {
            double len = std::sqrt(tubetDot(e, e)), x = tubetDot(w, e) / len;
            EXPECT_GE(x, 0.25 - 1e-9);
            EXPECT_LE(x, len - 0.25 + 1e-9);
        }
    }
    aim({-1.9, 0, 0}, {0, 0, 1});
    ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    EXPECT_EQ(tubetHit(ray_.scratch)->leaf->n, 3 * (2 << 5));
    // SET of new points, radius and level: the bounds and the cached trees follow; the tube then hits as
    // one created so.
    TubeShape moved = curved(20, 0.5, 0, 7);
    void* fresh = tube(moved, 2);
    double wide = 0.5, disp = 0.1;
    KxSetAttrs(s, KxSCBTUBEA_Points, moved.p, KxSCBTUBEA_StartRadius, &wide, KxSCBTUBEA_EndRadius, &wide,
               KxSCBTUBEA_Subdivision, -3, KxSCBTUBEA_MaxDisplacement, &disp, KxTAG_END);
    auto distance = [&](void* obj, double x) {
        aim({x, 0, 0}, {0, 0, 1});
        return hit(obj, KxSURFM_RAYHIT) == 1 ? ray_.scratch->dist : -1;
    };
    for (double x : {-1.9, 0.0, 1.95}) {
        double expected = distance(fresh, x);
        ASSERT_GT(expected, 15) << x;
        EXPECT_EQ(distance(s, x), expected) << x;
        EXPECT_EQ(tubetHit(ray_.scratch)->leaf->n, 6);
    }
    KxGetAttrs(s, KxSURFA_Complexity, &complexity, KxTAG_END);
    EXPECT_EQ(complexity, 16);
    // View data answers follow the displacement bound; the bounding sphere as GET gives it.
    std::vector<double> view(64, 0.0);
    KxVECTOR pos{0, 0, 0};
    int64_t viewTags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&pos), 0, 0};
    for (uint32_t init : {KxSURFM_INITPOSDATA, KxSURFM_INITAXDATA, KxSURFM_INITSHADOWDATA}) {
        EXPECT_EQ(KxSendMsgA3(s, init, 0, reinterpret_cast<intptr_t>(view.data()), viewTags), 16) << init;
        EXPECT_EQ(KxSendMsgA3(fresh, init, 0, reinterpret_cast<intptr_t>(view.data()), viewTags), 8) << init;
    }
    double cogRadius = 0, getRadius = 0;
    KxVECTOR cogCentre{}, getCentre{};
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&cogRadius), 0, &cogCentre),
              reinterpret_cast<intptr_t>(s));
    KxGetAttrs(s, KxSURFA_Cog, &getCentre, KxSURFA_Radius, &getRadius, KxTAG_END);
    EXPECT_EQ(cogRadius, getRadius);
    EXPECT_EQ(cogCentre.z, getCentre.z);
    EXPECT_NEAR(cogCentre.z, 20, 1e-12);
    KxMATRIX m{{1, 0, 0, 30, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; // 30 along x
    ASSERT_NE(KxSendMsgA3(s, KxRM_TRANSFORM, 0, 0, &m), 0);
    ASSERT_NE(KxSendMsgA3(fresh, KxRM_TRANSFORM, 0, 0, &m), 0);
    for (double x : {-1.9, 0.0}) {
        EXPECT_EQ(distance(s, x), -1) << x;
        double expected = distance(fresh, x + 30);
        ASSERT_GT(expected, 15) << x;
        EXPECT_EQ(distance(s, x + 30), expected) << x; // moved, radius kept
    }
}

// A creation that runs out of memory inside an allocator gives the object back to that allocator.
TEST_F(Tube, CreationWithoutMemoryLeavesTheAllocatorsBlocksToIt) {
    struct Counting {
        KxAllocator alloc{};
        int32_t allowed = 0, made = 0, freed = 0;
        std::vector<void*> blocks;
    } pool;
    pool.alloc.userData = &pool;
    pool.alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
        auto* p = static_cast<Counting*>(user);
        if (p->made >= p->allowed) return nullptr;
        p->made++;
        void* b = calloc(1, size ? size : 1);
        p->blocks.push_back(b);
        return b;
    };
    pool.alloc.free = [](void* user, void* mem, uint64_t) {
        auto* p = static_cast<Counting*>(user);
        for (void*& b : p->blocks)
            if (b == mem) {
                free(b);
                b = nullptr;
                p->freed++;
            }
    };
    for (int32_t allowed : {1, 2}) {
        pool.allowed = allowed, pool.made = pool.freed = 0;
        char name[] = "Radius";
        TubeShape s = curved(5);
        void* t = KxAltObjectCreate(KxCLID_SCBTUBE, &pool.alloc, KxSCBTUBEA_Points, s.p,
                                    KxSCBTUBEA_RadiusChannel, name, KxFRSURFA_CacheIndexCount, 4, KxTAG_END);
        EXPECT_EQ(t, nullptr) << allowed;
        EXPECT_EQ(pool.freed, 1) << allowed; // the object itself
    }
    // A pool without a free function keeps its blocks.
    {
        KxArena arena;
        KxAllocator refusing = arena.alloc;
        struct Ctx {
            KxArena* arena;
            int32_t left;
        } ctx{&arena, 1};
        refusing.userData = &ctx;
        refusing.alloc = [](void* user, uint64_t size, int32_t flags, KxAllocator*) -> void* {
            auto* c = static_cast<Ctx*>(user);
            if (c->left-- <= 0) return nullptr;
            return c->arena->alloc.alloc(c->arena->alloc.userData, size, flags, &c->arena->alloc);
        };
        TubeShape s = curved(5);
        EXPECT_EQ(KxAltObjectCreate(KxCLID_SCBTUBE, &refusing, KxSCBTUBEA_Points, s.p,
                                    KxFRSURFA_CacheIndexCount, 4, KxTAG_END),
                  nullptr);
    }
    for (void* b : pool.blocks)
        free(b);
}

TEST_F(Tube, TagsRoundTripAndBadCounts) {
    TubeShape shape = curved(6, 0.3, 1, 5);
    KxVECTOR up0{0, 0, 1}, up1{0, 1, 1};
    double uo = 0.5, us = 2, r1 = 0.45, disp = 0;
    char channelName[] = "Thickness";
    int64_t tags[] = {KxSCBTUBEA_Points,
                      reinterpret_cast<intptr_t>(shape.p),
                      KxSCBTUBEA_Subdivision,
                      1,
                      KxSCBTUBEA_StartUp,
                      reinterpret_cast<intptr_t>(&up0),
                      KxSCBTUBEA_EndUp,
                      reinterpret_cast<intptr_t>(&up1),
                      KxSCBTUBEA_UOffset,
                      reinterpret_cast<intptr_t>(&uo),
                      KxSCBTUBEA_UScale,
                      reinterpret_cast<intptr_t>(&us),
                      KxSCBTUBEA_MaxDisplacement,
                      reinterpret_cast<intptr_t>(&disp),
                      KxSCBTUBEA_StartRadius,
                      reinterpret_cast<intptr_t>(&shape.r0),
                      KxSCBTUBEA_EndRadius,
                      reinterpret_cast<intptr_t>(&r1),
                      KxSCBTUBEA_RadiusChannel,
                      reinterpret_cast<intptr_t>(channelName),
                      KxSCBTUBEA_Caps,
                      5,
                      0,
                      0};
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_EQ(kxWriteTagList(file, KxCLID_SCBTUBE, reinterpret_cast<KxTagItem*>(tags)), 1);
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_SCBTUBE, &arena, &back), 1);
    ASSERT_EQ(back.size(), 12u);
    EXPECT_STREQ(reinterpret_cast<const char*>(KxTagVal(back.data(), KxSCBTUBEA_RadiusChannel, 0)),
                 "Thickness");
    void* copy = keep(KxObjectCreateA(KxCLID_SCBTUBE, back.data()));
    void* orig = keep(KxObjectCreateA(KxCLID_SCBTUBE, reinterpret_cast<KxTagItem*>(tags)));
    ASSERT_NE(copy, nullptr);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> r(-1, 1);
    int32_t hits = 0;
    for (int32_t i = 0; i < 200; i++) {
        KxVECTOR o{r(rng) * 2.5, r(rng) * 1.5, 0};
        KxVECTOR d{r(rng) * 0.1, r(rng) * 0.1, 1};
        aim(o, d);
        int64_t a = hit(orig, KxSURFM_RAYHIT);
        double da = ray_.scratch->dist;
        aim(o, d);
        ASSERT_EQ(hit(copy, KxSURFM_RAYHIT), a) << i;
        if (a) EXPECT_EQ(ray_.scratch->dist, da);
        hits += int32_t(a);
    }
    EXPECT_GT(hits, 20);
    for (size_t cut = 0; cut < state.bytes.size(); cut++) {
        KxMemStream part;
        part.bytes.assign(state.bytes.begin(), state.bytes.begin() + long(cut));
        void* f = kxMemStreamCreate(&part);
        KxArena a2;
        std::vector<KxTagItem> items;
        EXPECT_EQ(kxReadTagList(f, KxCLID_SCBTUBE, &a2, &items), 0) << cut;
        KxObjectDelete(f);
    }
    for (int32_t count : {3, 5, -1, 1 << 30}) {
        KxMemStream bad;
        int32_t words[] = {int32_t(KxSCBTUBEA_Points), count};
        kxMemPut(&bad, words, sizeof(words));
        double zeros[15] = {};
        kxMemPut(&bad, zeros, sizeof(zeros));
        void* f = kxMemStreamCreate(&bad);
        KxArena a3;
        std::vector<KxTagItem> items;
        EXPECT_EQ(kxReadTagList(f, KxCLID_SCBTUBE, &a3, &items), 0) << count;
        KxObjectDelete(f);
    }
    KxObjectDelete(file);
}

// A material parent that uses the scan-line phase and lifts every point it evaluates by 0.5 along z.
constexpr uint32_t tubetMaterialClass = 900577;
int32_t tubetEvaluations = 0;
int64_t tubetMaterialDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    switch (method) {
    case KxFRHM_PHASEUSAGEQUERY: return 1;
    case KxFROM_EVALUATE: {
        void* sample = static_cast<void**>(args)[0];
        auto index = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0,
                                              KxArgWord(KxCLID_ASCCHANNEL)));
        double* p = *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
        p[2] += 0.5;
        tubetEvaluations++;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// With a displacement bound and a material using the scan-line phase, the leaves are built from the
// material's points; without either the tube keeps its own.
TEST_F(Tube, MaterialPointsShapeTheTubeWhenItUsesTheScanLinePhase) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, tubetMaterialClass, tubetMaterialDispatcher, 0, KxRCA_Name,
                            "tubetmaterial", KxTAG_END),
              nullptr);
    void* material = keep(KxObjectCreate(tubetMaterialClass, KxTAG_END));
    void* sample = this->sample();
    TubeShape shape{{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}}, 0.3, 0.3, 1, 0};
    const struct {
        double maxDisp;
        bool parent;
        double dist;
    } cases[] = {{0.6, true, 5.2}, {0.6, false, 4.7}, {0, true, 4.7}};
    for (const auto& c : cases) {
        void* s = tube(shape, 1, nullptr, c.maxDisp);
        ASSERT_NE(s, nullptr);
        if (c.parent) KxSetAttrs(s, KxFRHA_Parent, material, KxTAG_END);
        EXPECT_EQ(KxSendMsgA3(s, KxFROM_ALLREADY, 0, 0, nullptr), 1);
        tubetEvaluations = 0;
        for (void** caches : {cache(), static_cast<void**>(nullptr)}) {
            ray_.caches = caches;
            ray_.sample = sample;
            aim({1.5, 0, 0}, {0, 0, 1});
            ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1) << c.maxDisp << " " << c.parent;
            EXPECT_NEAR(ray_.scratch->dist, c.dist, 1e-9) << c.maxDisp << " " << c.parent;
        }
        // The material evaluates every point of the four leaves (the widened capsules of all quarters reach
        // x 1.5), with and without a cache.
        EXPECT_EQ(tubetEvaluations, c.dist > 5 ? 2 * 4 * kxTubeLeafPoints(1) : 0);
    }
}

// Point channels of the segment's two ends blend along the curve; a description of one point is refused.
TEST_F(Tube, PointChannelsBlendAlongTheCurve) {
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double values[2] = {1, 5};
    double* channels[1] = {values};
    KxPointChannelDesc desc{};
    desc.count = 1;
    desc.types = types;
    desc.values = channels;
    desc.pointCount = 2;
    KxVECTOR p[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    double r = 0.5;
    void* t = keep(KxObjectCreate(KxCLID_SCBTUBE, KxSCBTUBEA_Points, p, KxSCBTUBEA_StartRadius, &r,
                                  KxSCBTUBEA_EndRadius, &r, KxFRSURFA_PointChannels, &desc, KxTAG_END));
    ASSERT_NE(t, nullptr);
    KxPointRenderAttrs* attrs = nullptr;
    KxGetAttrs(t, KxFRSURFA_PointRenderAttrs, &attrs, KxTAG_END);
    ASSERT_NE(attrs, nullptr);
    EXPECT_NE(attrs->values[0], values); // copied
    void* s = sample();
    for (double x : {0.3, 1.2, 2.7}) {
        aim({x, 0, 5}, {0, 0, -1});
        ASSERT_EQ(hit(t, KxSURFM_RAYHIT), 1);
        swapHits();
        ASSERT_NE(KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 0);
        double* turbidity = channel(s, KxCLID_TURBIDITYCHANNEL);
        ASSERT_NE(turbidity, nullptr);
        EXPECT_NEAR(turbidity[0], 1 + 4 * (x / 3), 1e-9) << x;
    }
    desc.pointCount = 1;
    ReportCapture capture;
    EXPECT_EQ(KxObjectCreate(KxCLID_SCBTUBE, KxSCBTUBEA_Points, p, KxFRSURFA_PointChannels, &desc, KxTAG_END),
              nullptr);
    EXPECT_NE(capture.text().find("2 needed"), std::string::npos);
}

TEST_F(Tube, ChannelLinkReportsAnUnknownRadiusChannel) {
    void* sample = this->sample();
    const struct {
        const char* name;
        bool known;
    } cases[] = {{"NoSuchThickness", false}, {"Color", true}};
    for (const auto& c : cases) {
        TubeShape shape = curved(5);
        void* s = keep(KxObjectCreate(KxCLID_SCBTUBE, KxSCBTUBEA_Points, shape.p, KxSCBTUBEA_RadiusChannelRef,
                                      c.name, KxTAG_END));
        ASSERT_NE(s, nullptr);
        const char* message = nullptr;
        int64_t known = KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(c.name));
        KxSendMsgA3(s, KxFRBOM_CHANNELLINK, 1, reinterpret_cast<intptr_t>(&message), sample);
        if (known) {
            EXPECT_EQ(message, nullptr) << c.name;
        } else {
            ASSERT_NE(message, nullptr) << c.name;
            EXPECT_EQ(std::string(message), std::string("Unknown channel used for curve radius: ") + c.name);
        }
    }
}

} // namespace
