// The cubic patch surface: hits agree with the triangles of its finest control nets in every ray kind,
// with and without caches and on several threads; cache rings, resets and ownership; evaluation; tags.
#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "kx/kxraytr.h"
#include "tritest.h"

namespace {

KxVECTOR sbs3tMid(const KxVECTOR& a, const KxVECTOR& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

// The net of the sub-patch [u0, u0 + 1/4] x [v0, v0 + 1/4] by two halvings in each direction.
void sbs3tHalve(const KxVECTOR* in, int32_t stride, bool upper, KxVECTOR* out) {
    KxVECTOR p[4] = {in[0], in[stride], in[2 * stride], in[3 * stride]};
    KxVECTOR l1 = sbs3tMid(p[0], p[1]), m = sbs3tMid(p[1], p[2]), r2 = sbs3tMid(p[2], p[3]);
    KxVECTOR l2 = sbs3tMid(l1, m), r1 = sbs3tMid(m, r2), q = sbs3tMid(l2, r1);
    KxVECTOR lo[4] = {p[0], l1, l2, q}, hi[4] = {q, r1, r2, p[3]};
    for (int32_t k = 0; k < 4; k++)
        out[k * stride] = upper ? hi[k] : lo[k];
}

void sbs3tLeafNet(const KxVECTOR* net, int32_t iu, int32_t iv, KxVECTOR* out) {
    KxVECTOR a[16], b[16];
    std::memcpy(a, net, sizeof(a));
    for (int32_t level = 0; level < 2; level++) {
        bool up = level == 0 ? iu >= 2 : (iu & 1);
        bool vp = level == 0 ? iv >= 2 : (iv & 1);
        for (int32_t r = 0; r < 4; r++)
            sbs3tHalve(a + 4 * r, 1, up, b + 4 * r);
        for (int32_t c = 0; c < 4; c++)
            sbs3tHalve(b + c, 4, vp, a + c);
    }
    std::memcpy(out, a, sizeof(a));
}

class Sbs3 : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceCubicSplineClass(app_), 1);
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
    // A wavy patch over [x0, x0 + 3] x [0, 3] at height z0.
    static std::vector<KxVECTOR> net(double x0, double z0, uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> r(-0.8, 0.8);
        std::vector<KxVECTOR> p(16);
        for (int32_t i = 0; i < 4; i++)
            for (int32_t j = 0; j < 4; j++)
                p[size_t(4 * i + j)] = {x0 + j + 0.2 * r(rng), i + 0.2 * r(rng), z0 + r(rng)};
        return p;
    }
    void* patch(const std::vector<KxVECTOR>& p, int32_t threads = 4, KxVECTOR* normals = nullptr) {
        double zero = 0, one = 1;
        return keep(KxObjectCreate(KxCLID_SCUBICBSPLINE, KxSBS3A_Points, p.data(), KxSBS3A_UOffset, &zero,
                                   KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one, KxSBS3A_VScale, &one,
                                   KxFRSURFA_CacheIndexCount, threads, KxSBS3A_CornerNormals, normals, KxTAG_END));
    }
    // One thread's cache array as the tracer makes it (tracer's message list, 16 entries per ring).
    void** cache(int32_t shift = 6) {
        uint32_t list[] = {KxSURFM_RAYHIT,   KxSURFM_RAYHITOPT,  KxSURFM_RAYHITOPTM, KxSURFM_AXHITOPT,
                           KxSURFM_LIGHTHIT, KxSURFM_LIGHTHITOPT, 0};
        int64_t tags[] = {0, 0};
        auto** c = reinterpret_cast<void**>(
            KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, shift, reinterpret_cast<intptr_t>(list), tags));
        EXPECT_NE(c, nullptr);
        if (c) caches_.push_back(c);
        return c;
    }
    // Reference: nearest crossing with the 288 triangles of the finest nets; false also when the ray
    // passes within 1e-6 (barycentric) of a triangle edge.
    static bool reference(const std::vector<KxVECTOR>& p, KxVECTOR o, KxVECTOR d, double* t, bool* nearEdge) {
        *t = 1e30;
        *nearEdge = false;
        bool any = false;
        for (int32_t iv = 0; iv < 4; iv++) {
            for (int32_t iu = 0; iu < 4; iu++) {
                KxVECTOR q[16];
                sbs3tLeafNet(p.data(), iu, iv, q);
                for (int32_t i = 0; i < 3; i++) {
                    for (int32_t j = 0; j < 3; j++) {
                        const KxVECTOR& a = q[4 * i + j];
                        const KxVECTOR* others[2][2] = {{&q[4 * i + j + 1], &q[4 * i + 5 + j]},
                                                        {&q[4 * i + 4 + j], &q[4 * i + 5 + j]}};
                        for (auto& tri : others) {
                            double rt = 0, wb = 0, wc = 0;
                            bool in = refTriangle(o, d, a, *tri[0], *tri[1], &rt, &wb, &wc);
                            if (std::fabs(wb) < 1e-6 || std::fabs(wc) < 1e-6 || std::fabs(1 - wb - wc) < 1e-6)
                                if (rt > 0) *nearEdge = true;
                            if (in && rt > 1e-9 && rt < *t) {
                                *t = rt;
                                any = true;
                            }
                        }
                    }
                }
            }
        }
        return any;
    }
    std::vector<void**> caches_;
};

TEST_F(Sbs3, RegistersUnderTheSurfaceWithItsSizesAndSetting) {
    const char* name = nullptr;
    int32_t super = 0, hitSize = 0, base = 0, maxHit = 0, maxMask = 0;
    KxGetClassAttrs(KxCLID_SCUBICBSPLINE, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxSURFA_HitSize, &hitSize,
                    KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxSURFA_MaxHitSize, &maxHit, KxSURFA_MaxMaskPoints,
                    &maxMask, KxTAG_END);
    EXPECT_STREQ(name, "Cubic Mesh Rendering");
    EXPECT_EQ(super, int32_t(KxCLID_SURFACE));
    EXPECT_EQ(hitSize, base + 40);
    EXPECT_GE(maxHit, hitSize);
    EXPECT_GE(maxMask, 32);
    EXPECT_EQ(KxRegisterSurfaceCubicSplineClass(app_), 1);
    const struct {
        int64_t given, stored;
    } cases[] = {{5, 8}, {100000, 32767}, {8, 8}, {1024, 1024}}; // ends at the default (a kept setting)
    for (const auto& c : cases) {
        KxSetClassAttrs(KxCLID_SCUBICBSPLINE, KxSBS3A_DataCaching, c.given, KxTAG_END);
        int32_t value = 0;
        KxGetClassAttrs(KxCLID_SCUBICBSPLINE, KxSBS3A_DataCaching, &value, KxTAG_END);
        EXPECT_EQ(value, c.stored) << c.given;
    }
}

TEST_F(Sbs3, CacheRingsFollowTheMessageListAndTheShift) {
    KxSetClassAttrs(KxCLID_SCUBICBSPLINE, KxSBS3A_DataCaching, 1024, KxTAG_END);
    // Before any patch exists the class answers a placeholder that a reset leaves alone.
    int64_t none[] = {0, 0};
    uint32_t list[] = {KxSURFM_RAYHITOPT, 0};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_SCUBICBSPLINE, KxSURFCM_ALLOCCACHE, 0, reinterpret_cast<intptr_t>(list), none),
              1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_SCUBICBSPLINE, KxSURFCM_INITCACHE, 0, 0, reinterpret_cast<void*>(1)), 1);
    patch(net(0, 5, 1));
    struct RingCase {
        int32_t shift;
        uint32_t ids[3];
        int32_t count;
        bool ring2, ring3;
    } cases[] = {
        {0, {KxSURFM_RAYHITOPT, 0, 0}, 1024, false, false},
        {7, {KxSURFM_RAYHIT, 0, 0}, 16, true, false},
        {3, {KxSURFM_LIGHTHITOPT, 0, 0}, 128, false, true},
        {12, {KxSURFM_RAYHIT, KxSURFM_LIGHTHIT, 0}, 16, true, true},
    };
    for (const RingCase& c : cases) {
        struct Rec {
            int32_t count, depth;
            void* rings[3];
        };
        auto* r = reinterpret_cast<Rec*>(
            KxSendClassMsgA3(KxCLID_SCUBICBSPLINE, KxSURFCM_ALLOCCACHE, c.shift, reinterpret_cast<intptr_t>(c.ids), none));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->count, c.count) << c.shift;
        EXPECT_EQ(r->depth, 2);
        EXPECT_NE(r->rings[0], nullptr);
        EXPECT_EQ(r->rings[1] != nullptr, c.ring2) << c.shift;
        EXPECT_EQ(r->rings[2] != nullptr, c.ring3) << c.shift;
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_SCUBICBSPLINE, KxSURFCM_FREECACHE, 0, 0, r), 1);
    }
}

struct Sbs3KindCase {
    const char* name;
    uint32_t method;
    bool fromOrigin; // the ray starts at the coordinate origin
    bool shadow;
    bool axis; // along +z from (x, y, 0)
};

// Every ray kind finds the nearest crossing with the triangles of the finest nets, with a cache, without
// one, and on each of four threads.
TEST_F(Sbs3, HitsAgreeWithTheTrianglesOfTheFinestNets) {
    std::vector<KxVECTOR> p = net(-1.5, 6, 440);
    void* s = patch(p);
    ASSERT_NE(s, nullptr);
    void** threads[4] = {cache(), cache(), cache(), cache()};
    const Sbs3KindCase kinds[] = {
        {"general", KxSURFM_RAYHIT, false, false},       {"camera", KxSURFM_RAYHITOPT, true, false},
        {"camera first", KxSURFM_RAYHITOPTM, true, false}, {"light", KxSURFM_LIGHTHIT, false, true},
        {"light opt", KxSURFM_LIGHTHITOPT, false, true}, {"axis", KxSURFM_AXHITOPT, false, false, true},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> r(-1, 1);
    int32_t hits = 0, misses = 0;
    for (int32_t i = 0; i < 300; i++) {
        KxVECTOR target{r(rng) * 2.2, 1.5 + r(rng) * 2.2, 6 + r(rng)};
        for (const Sbs3KindCase& k : kinds) {
            KxVECTOR o = k.fromOrigin ? KxVECTOR{0, 0, 0} : KxVECTOR{r(rng), r(rng), r(rng) - 1};
            if (k.axis) o = {target.x, target.y, 0};
            KxVECTOR d = triUnit({target.x - o.x, target.y - o.y, target.z - o.z});
            double t = 0;
            bool edge = false;
            bool expected = reference(p, o, d, &t, &edge);
            if (edge) continue;
            for (int32_t thread = -1; thread < 4; thread++) {
                ray_.caches = thread < 0 ? nullptr : threads[thread];
                ray_.threadIndex = uint32_t(thread < 0 ? 0 : thread);
                aim(o, d);
                int64_t answer = hit(s, k.method);
                if (k.shadow) {
                    EXPECT_EQ(answer, expected ? reinterpret_cast<intptr_t>(s) : 0) << k.name << " " << i;
                    continue;
                }
                ASSERT_EQ(answer, expected ? 1 : 0) << k.name << " ray " << i << " thread " << thread;
                if (expected) EXPECT_NEAR(ray_.scratch->dist, t, 1e-9 * (1 + t)) << k.name << " " << i;
            }
            (expected ? hits : misses)++;
        }
    }
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 100);
}

// The silhouette of the patch seen by a camera is that of its own triangulation, pixel by pixel.
TEST_F(Sbs3, CameraSilhouetteIsThatOfItsTriangulation) {
    std::vector<KxVECTOR> p = net(-1.5, 8, 9);
    void* s = patch(p, 1);
    ray_.caches = cache();
    int32_t differ = 0, inside = 0;
    for (int32_t y = 0; y < 48; y++) {
        for (int32_t x = 0; x < 48; x++) {
            KxVECTOR d = triUnit({-0.3 + 0.6 * (x + 0.5) / 48, -0.1 + 0.6 * (y + 0.5) / 48, 1});
            double t = 0;
            bool edge = false;
            bool expected = reference(p, {0, 0, 0}, d, &t, &edge);
            aim({0, 0, 0}, d);
            bool got = hit(s, KxSURFM_RAYHITOPT) == 1;
            if (got != expected && !edge) differ++;
            inside += got;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inside, 100);
}

// After a reset of the cache a patch never searches a tree that another patch now owns.
TEST_F(Sbs3, AfterACacheResetNoPatchUsesAnothersTree) {
    // b lies beside a, inside a's bounding sphere, so a ray at x 2 reaches a's tree but not a's triangles.
    void* a = patch(net(-1.5, 5, 1), 1);
    void* b = patch(net(1.7, 5, 2), 1);
    void** c = cache(7);
    ray_.caches = c;
    auto shoot = [&](void* s, double x) {
        aim({x, 1.5, 0}, {0, 0, 1});
        return hit(s, KxSURFM_RAYHIT);
    };
    ASSERT_EQ(shoot(a, 2), 0);
    ASSERT_EQ(shoot(b, 2), 1);
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_RESETCACHE, 0, 0, c);
    ASSERT_EQ(shoot(a, 0), 1); // a takes the first entry of ring 2
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_RESETCACHE, 0, 0, c);
    ASSERT_EQ(shoot(b, 2), 1); // b takes the same entry after the reset
    // a's remembered entry now holds b's tree: a must neither find b's triangles nor lose its own.
    EXPECT_EQ(shoot(a, 2), 0);
    EXPECT_EQ(shoot(a, 0), 1);
    EXPECT_EQ(shoot(b, 2), 1);
    EXPECT_EQ(shoot(b, -1), 0);
}

// Two patches alternating on a ring keep their own trees; a moved patch is found where it went.
TEST_F(Sbs3, AlternatingAndMovedPatchesKeepTheirOwnTrees) {
    void* a = patch(net(-1.5, 5, 3), 1);
    void* b = patch(net(10, 5, 4), 1);
    ray_.caches = cache(7);
    for (int32_t round = 0; round < 40; round++) {
        aim({0, 1.5, 0}, {0, 0, 1});
        EXPECT_EQ(hit(a, round & 1 ? KxSURFM_RAYHIT : KxSURFM_LIGHTHIT) != 0, true) << round;
        aim({11.5, 1.5, 0}, {0, 0, 1});
        EXPECT_EQ(hit(b, KxSURFM_RAYHIT), 1) << round;
        aim({11.5, 1.5, 0}, {0, 0, 1});
        EXPECT_EQ(hit(a, KxSURFM_RAYHIT), 0) << round;
    }
    KxMATRIX m{{1, 0, 0, 20, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; // 20 along x
    ASSERT_NE(KxSendMsgA3(a, KxRM_TRANSFORM, 0, 0, &m), 0);
    aim({0, 1.5, 0}, {0, 0, 1});
    EXPECT_EQ(hit(a, KxSURFM_RAYHIT), 0);
    aim({20, 1.5, 0}, {0, 0, 1});
    EXPECT_EQ(hit(a, KxSURFM_RAYHIT), 1);
}

TEST_F(Sbs3, NormalsCoordinatesAndDerivatives) {
    // A flat patch z = 4 over [0, 3]^2 facing +z (rows along +y, so u x v points to +z).
    std::vector<KxVECTOR> p(16);
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 4; j++)
            p[size_t(4 * i + j)] = {double(j), double(i), 4};
    KxVECTOR up[4] = {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}};
    void* sample = this->sample();
    for (KxVECTOR* normals : {static_cast<KxVECTOR*>(nullptr), up}) {
        void* s = patch(p, 1, normals);
        for (void** caches : {cache(7), static_cast<void**>(nullptr)}) {
            ray_.caches = caches;
            aim({2.25, 0.75, 0}, {0, 0, 1});
            ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
            swapHits();
            EXPECT_NEAR(ray_.best->dist, 4, 1e-12);
            EXPECT_NEAR(ray_.best->uv.x, 0.75, 1e-9);
            EXPECT_NEAR(ray_.best->uv.y, 0.25, 1e-9);
            ASSERT_NE(KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample), 0);
            double* n = channel(sample, KxCLID_NORMALCHANNEL);
            ASSERT_NE(n, nullptr);
            EXPECT_NEAR(n[0], 0, 1e-9);
            EXPECT_NEAR(n[1], 0, 1e-9);
            EXPECT_NEAR(n[2], 1, 1e-9);
            double* lsc = channel(sample, KxCLID_LSCCHANNEL);
            ASSERT_NE(lsc, nullptr);
            EXPECT_NEAR(lsc[0], 0.75, 1e-9);
            KxVECTOR uv{};
            EXPECT_EQ(KxSendMsgA3(s, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, &uv),
                      reinterpret_cast<intptr_t>(&ray_));
            EXPECT_NEAR(uv.y, 0.25, 1e-9);
        }
    }
    double radius = 0;
    KxVECTOR cog{};
    void* s = patch(p, 1);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&radius), 0, &cog),
              reinterpret_cast<intptr_t>(s));
    EXPECT_NEAR(cog.x, 1.5, 1e-12);
    EXPECT_NEAR(radius, std::sqrt(4.5), 1e-12);
}

TEST_F(Sbs3, TagsRoundTripAndBadCounts) {
    std::vector<KxVECTOR> p = net(-1.5, 6, 21);
    double uo = 0.5, us = 2;
    int64_t tags[] = {KxSBS3A_Points, reinterpret_cast<intptr_t>(p.data()), KxSBS3A_UOffset,
                      reinterpret_cast<intptr_t>(&uo), KxSBS3A_UScale, reinterpret_cast<intptr_t>(&us), 0, 0};
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_EQ(kxWriteTagList(file, KxCLID_SCUBICBSPLINE, reinterpret_cast<KxTagItem*>(tags)), 1);
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_SCUBICBSPLINE, &arena, &back), 1);
    void* copy = keep(KxObjectCreateA(KxCLID_SCUBICBSPLINE, back.data()));
    void* orig = keep(KxObjectCreateA(KxCLID_SCUBICBSPLINE, reinterpret_cast<KxTagItem*>(tags)));
    ASSERT_NE(copy, nullptr);
    for (double x : {-1.0, 0.0, 0.7, 5.0}) {
        aim({x, 1.2, 0}, {0, 0, 1});
        int64_t a = hit(orig, KxSURFM_RAYHIT);
        double da = ray_.scratch->dist, ua = ray_.scratch->uv.x;
        aim({x, 1.2, 0}, {0, 0, 1});
        EXPECT_EQ(hit(copy, KxSURFM_RAYHIT), a);
        if (a) {
            EXPECT_EQ(ray_.scratch->dist, da);
            EXPECT_EQ(ray_.scratch->uv.x, ua);
        }
    }
    for (size_t cut = 0; cut + 4 < state.bytes.size(); cut += 20) {
        KxMemStream part;
        part.bytes.assign(state.bytes.begin(), state.bytes.begin() + long(cut));
        void* f = kxMemStreamCreate(&part);
        KxArena a2;
        std::vector<KxTagItem> items;
        EXPECT_EQ(kxReadTagList(f, KxCLID_SCUBICBSPLINE, &a2, &items), 0) << cut;
        KxObjectDelete(f);
    }
    KxMemStream bad; // control points of 3 elements instead of 16
    int32_t words[] = {int32_t(KxSBS3A_Points), 3};
    kxMemPut(&bad, words, sizeof(words));
    double zeros[9] = {};
    kxMemPut(&bad, zeros, sizeof(zeros));
    void* f = kxMemStreamCreate(&bad);
    KxArena a3;
    std::vector<KxTagItem> items;
    {
        ReportCapture capture;
        EXPECT_EQ(kxReadTagList(f, KxCLID_SCUBICBSPLINE, &a3, &items), 0);
    }
    KxObjectDelete(f);
    KxObjectDelete(file);
}

} // namespace
