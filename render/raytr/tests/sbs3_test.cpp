// The cubic patch surface: hits agree with the triangles of its finest control nets in every ray kind,
// with and without caches and on several threads; cache rings, resets and ownership; evaluation; tags.
#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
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

constexpr uint32_t sbs3tMaterialClass = 900744; // a render atom whose "Surface geometry" sets a bump height

bool sbs3tUsesGeometry = true;
double (*sbs3tBump)(const KxVECTOR&) = nullptr;

int64_t sbs3tMaterialDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == KxFRHM_PHASEUSAGEQUERY) return sbs3tUsesGeometry ? reinterpret_cast<intptr_t>(args) : 0;
    if (method == KxFROM_EVALUATE) {
        void* sample = static_cast<void**>(args)[0];
        auto channel = [sample](uint32_t clid) {
            auto index = int32_t(
                KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
            return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
        };
        const double* at = channel(KxCLID_ASCCHANNEL);
        if (sbs3tBump) *channel(KxCLID_BUMPHEIGHTCHANNEL) = sbs3tBump({at[0], at[1], at[2]});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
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
    static bool reference(const std::vector<KxVECTOR>& p, KxVECTOR o, KxVECTOR d, double* t, bool* nearEdge,
                          double* uv = nullptr) {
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
                        for (int32_t k = 0; k < 2; k++) {
                            double rt = 0, wb = 0, wc = 0;
                            bool in = refTriangle(o, d, a, *others[k][0], *others[k][1], &rt, &wb, &wc);
                            if (std::fabs(wb) < 1e-6 || std::fabs(wc) < 1e-6 || std::fabs(1 - wb - wc) < 1e-6)
                                if (rt > 0) *nearEdge = true;
                            if (in && rt > 1e-9 && rt < *t) {
                                *t = rt;
                                any = true;
                                // Local coordinates run 0 to 3 over the leaf's cells.
                                double lu = k == 0 ? j + wb + wc : j + wc, lv = k == 0 ? i + wc : i + wb + wc;
                                if (uv) uv[0] = iu / 4.0 + lu / 12, uv[1] = iv / 4.0 + lv / 12;
                            }
                        }
                    }
                }
            }
        }
        return any;
    }
    // A view data block of the class's size after the view's initialisation; the answer of that in *answer.
    char* view(void* s, uint32_t init, int64_t* answer = nullptr) {
        int32_t size = 0;
        KxGetClassAttrs(KxCLID_SCUBICBSPLINE,
                        init == KxSURFM_INITAXDATA ? KxSURFA_AxDataSize : KxSURFA_PosDataSize, &size,
                        KxTAG_END);
        views_.emplace_back(size_t(size > 0 ? size : 8), 0);
        char* b = views_.back().data();
        int64_t got = KxSendMsgA3(s, init, 0, reinterpret_cast<intptr_t>(b), nullptr);
        if (answer) *answer = got;
        return b;
    }
    static int32_t state(const char* view) {
        int32_t base = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &base, KxTAG_END);
        return *reinterpret_cast<const int32_t*>(view + base);
    }
    std::vector<void**> caches_;
    std::vector<std::vector<char>> views_;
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

// Camera and axis rays over a 40 x 40 grid meet the patch where its finest triangulation is met, with the
// same (U, V), whether the view lets them stop at the first crossing (far patches) or not (near ones).
TEST_F(Sbs3, CameraAndAxisGridsGiveTheHitsOfTheFinestTriangulation) {
    struct DepthCase {
        double depth;
        int32_t cameraState, axisState; // 1: first crossing, 0: nearest-hit search
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {3, 1, 1}, {4, 1, 1}};
    std::mt19937 rng(151);
    std::uniform_real_distribution<double> r(-0.25, 0.25);
    for (const DepthCase& c : cases) {
        std::vector<KxVECTOR> p(16);
        for (int32_t i = 0; i < 4; i++)
            for (int32_t j = 0; j < 4; j++)
                p[size_t(4 * i + j)] = {j - 1.5 + 0.3 * r(rng), i - 1.5 + 0.3 * r(rng), c.depth + r(rng)};
        void* s = patch(p, 1);
        ASSERT_NE(s, nullptr);
        ray_.caches = cache(7);
        char* camera = view(s, KxSURFM_INITPOSDATA);
        char* axis = view(s, KxSURFM_INITAXDATA);
        int32_t hits = 0;
        for (uint32_t method : {KxSURFM_RAYHITOPT, KxSURFM_RAYHITOPTM, KxSURFM_AXHITOPT}) {
            bool ax = method == KxSURFM_AXHITOPT;
            for (int32_t y = 0; y < 40; y++) {
                for (int32_t x = 0; x < 40; x++) {
                    double a = -2 + 4 * (x + 0.5) / 40, b = -2 + 4 * (y + 0.5) / 40;
                    KxVECTOR o = ax ? KxVECTOR{a, b, 0} : KxVECTOR{0, 0, 0};
                    KxVECTOR d = ax ? KxVECTOR{0, 0, 1} : triUnit({a / c.depth, b / c.depth, 1});
                    double t = 0, uv[2] = {0, 0};
                    bool edge = false;
                    bool expected = reference(p, o, d, &t, &edge, uv);
                    if (edge) continue;
                    aim(o, d);
                    ASSERT_EQ(hit(s, method, ax ? axis : camera), expected ? 1 : 0)
                        << c.depth << " " << method << " " << x << "," << y;
                    if (!expected) continue;
                    hits++;
                    EXPECT_NEAR(ray_.scratch->dist, t, 1e-9 * (1 + t));
                    EXPECT_NEAR(ray_.scratch->uv.x, uv[0], 1e-9);
                    EXPECT_NEAR(ray_.scratch->uv.y, uv[1], 1e-9);
                }
            }
        }
        EXPECT_EQ(state(camera), c.cameraState) << c.depth;
        EXPECT_EQ(state(axis), c.axisState) << c.depth;
        EXPECT_GT(hits, 1000) << c.depth;
    }
}

// The single-crossing tests: a net seen from one side, and one folded towards the viewer.
TEST_F(Sbs3, FoldedNetsUseTheNearestHitSearch) {
    std::vector<KxVECTOR> flat(16), folded(16);
    for (int32_t i = 0; i < 4; i++) {
        for (int32_t j = 0; j < 4; j++) {
            flat[size_t(4 * i + j)] = {j - 1.5, i - 1.5, 6};
            // The middle columns swap over in x: the net folds in its projection along z.
            double x = j == 1 ? 0.8 : j == 2 ? -0.8 : j - 1.5;
            folded[size_t(4 * i + j)] = {x, i - 1.5, 6 + (j == 1 || j == 2 ? -2 : 0)};
        }
    }
    struct FoldCase {
        const char* name;
        const std::vector<KxVECTOR>* net;
        int32_t cameraState, axisState;
    } cases[] = {{"flat", &flat, 1, 1}, {"folded", &folded, 0, 0}};
    for (const FoldCase& c : cases) {
        void* s = patch(*c.net, 1);
        ray_.caches = cache(7);
        char* camera = view(s, KxSURFM_INITPOSDATA);
        char* axis = view(s, KxSURFM_INITAXDATA);
        EXPECT_EQ(state(camera), 2) << c.name;
        for (double x : {-1.0, -0.3, 0.2, 0.9}) {
            for (bool ax : {false, true}) {
                KxVECTOR o = ax ? KxVECTOR{x, 0.1, 0} : KxVECTOR{0, 0, 0};
                KxVECTOR d = ax ? KxVECTOR{0, 0, 1} : triUnit({x / 6, 0.1 / 6, 1});
                double t = 0;
                bool edge = false;
                bool expected = reference(*c.net, o, d, &t, &edge);
                aim(o, d);
                ASSERT_EQ(hit(s, ax ? KxSURFM_AXHITOPT : KxSURFM_RAYHITOPT, ax ? axis : camera),
                          expected ? 1 : 0)
                    << c.name << " " << x << " " << ax;
                if (expected) EXPECT_NEAR(ray_.scratch->dist, t, 1e-9 * (1 + t)) << c.name << " " << x;
            }
        }
        EXPECT_EQ(state(camera), c.cameraState) << c.name;
        EXPECT_EQ(state(axis), c.axisState) << c.name;
    }
}

// A flat patch z = 4 over [0, 3]^2 facing +z, rows along +y.
std::vector<KxVECTOR> sbs3tFlat(double side = 3, double z = 4) {
    std::vector<KxVECTOR> p(16);
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 4; j++)
            p[size_t(4 * i + j)] = {side * j / 3, side * i / 3, z};
    return p;
}

// The mask of a displaced patch holds it moved either way by MaxDisplacement; collapsed corners borrow a
// neighbour's normal; exactly 1e-8 counts as displaced but keeps the control net's bounds.
TEST_F(Sbs3, DisplacedMasksAndBounds) {
    std::vector<KxVECTOR> collapsed = sbs3tFlat();
    for (int32_t j = 0; j < 4; j++)
        collapsed[size_t(j)] = {1.5, 0, 4}; // the first row is one point
    struct MaskCase {
        const char* name;
        const std::vector<KxVECTOR> net;
        double max;
        int32_t points, complexity, init;
        double radius;
    } cases[] = {
        {"plain", sbs3tFlat(), 0, 16, 8, 8, std::sqrt(4.5)},
        {"at the limit", sbs3tFlat(), 1e-8, 32, 16, 16, std::sqrt(4.5)},
        {"displaced", sbs3tFlat(), 0.5, 32, 16, 16, std::sqrt(4.5 + 0.25)},
        {"collapsed row", collapsed, 0.5, 32, 16, 16, -1},
    };
    for (const MaskCase& c : cases) {
        double zero = 0, one = 1;
        void* s =
            keep(KxObjectCreate(KxCLID_SCUBICBSPLINE, KxSBS3A_Points, c.net.data(), KxSBS3A_UOffset, &zero,
                                KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one, KxSBS3A_VScale, &one,
                                KxSBS3A_MaxDisplacement, &c.max, KxFRSURFA_CacheIndexCount, 1, KxTAG_END));
        ASSERT_NE(s, nullptr) << c.name;
        KxVECTOR room[32] = {};
        KxVECTOR* mask = room;
        int32_t points = 0, complexity = 0;
        double radius = 0;
        KxGetAttrs(s, KxSURFA_Mask, &mask, KxSURFA_MaskPoints, &points, KxSURFA_Complexity, &complexity,
                   KxSURFA_Radius, &radius, KxTAG_END);
        EXPECT_EQ(points, c.points) << c.name;
        EXPECT_EQ(complexity, c.complexity) << c.name;
        int64_t init = 0;
        view(s, KxSURFM_INITPOSDATA, &init);
        EXPECT_EQ(init, c.init) << c.name;
        if (c.radius > 0) EXPECT_NEAR(radius, c.radius, 1e-12) << c.name;
        if (c.points == 16) {
            EXPECT_NE(mask, room) << c.name; // the control points themselves
            continue;
        }
        ASSERT_EQ(mask, room);
        for (int32_t k = 0; k < 16; k++) {
            const KxVECTOR& q = c.net[size_t(k)];
            EXPECT_NEAR(room[2 * k].z, q.z + c.max, 1e-12) << c.name << " " << k;
            EXPECT_NEAR(room[2 * k + 1].z, q.z - c.max, 1e-12) << c.name << " " << k;
            EXPECT_NEAR(room[2 * k].x, q.x, 1e-12) << c.name << " " << k;
        }
    }
}

// The material's bump height moves the leaf nets along the normal, capped at MaxDisplacement either way,
// when the render atom's material uses "Surface geometry"; every ray kind meets the moved patch.
TEST_F(Sbs3, MaterialDisplacesTheLeafNets) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, sbs3tMaterialClass, sbs3tMaterialDispatcher, 0, KxRCA_Name,
                            "sbs3tmat", KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    void* material = keep(KxObjectCreate(sbs3tMaterialClass, KxTAG_END));
    ray_.sample = sample();
    KxVECTOR up[4] = {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}};
    struct DispCase {
        const char* name;
        double max;
        bool parent, uses;
        double (*bump)(const KxVECTOR&);
        double (*height)(double x); // height of the moved patch at x
    } cases[] = {
        {"lifted", 0.5, true, true, [](const KxVECTOR&) { return 0.3; }, [](double) { return 4.3; }},
        {"capped above", 0.5, true, true, [](const KxVECTOR&) { return 2.0; }, [](double) { return 4.5; }},
        {"capped below", 0.5, true, true, [](const KxVECTOR&) { return -2.0; }, [](double) { return 3.5; }},
        {"sloped", 1, true, true, [](const KxVECTOR& at) { return 0.1 * at.x; },
         [](double x) { return 4 + 0.1 * x; }},
        {"unused phase", 0.5, true, false, [](const KxVECTOR&) { return 0.3; }, [](double) { return 4.0; }},
        {"no atom", 0.5, false, true, [](const KxVECTOR&) { return 0.3; }, [](double) { return 4.0; }},
        {"not displaceable", 0, true, true, [](const KxVECTOR&) { return 0.3; }, [](double) { return 4.0; }},
    };
    std::vector<KxVECTOR> p = sbs3tFlat();
    for (const DispCase& c : cases) {
        for (KxVECTOR* normals : {static_cast<KxVECTOR*>(nullptr), up}) {
            double zero = 0, one = 1;
            void* s = keep(KxObjectCreate(KxCLID_SCUBICBSPLINE, KxSBS3A_Points, p.data(), KxSBS3A_UOffset,
                                          &zero, KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one, KxSBS3A_VScale,
                                          &one, KxSBS3A_MaxDisplacement, &c.max, KxSBS3A_CornerNormals,
                                          normals, KxFRSURFA_CacheIndexCount, 1, KxTAG_END));
            ASSERT_NE(s, nullptr);
            if (c.parent) KxSetAttrs(s, KxFRHA_Parent, material, KxTAG_END);
            sbs3tUsesGeometry = c.uses;
            sbs3tBump = c.bump;
            EXPECT_EQ(KxSendMsgA3(s, KxFROM_ALLREADY, 0, 0, nullptr), 1) << c.name;
            char* axis = view(s, KxSURFM_INITAXDATA);
            for (void** caches : {cache(7), static_cast<void**>(nullptr)}) {
                ray_.caches = caches;
                for (double x : {0.2, 1.1, 1.9, 2.8}) {
                    for (uint32_t method : {KxSURFM_RAYHIT, KxSURFM_AXHITOPT, KxSURFM_LIGHTHIT}) {
                        aim({x, 1.3, 0}, {0, 0, 1});
                        int64_t answer = hit(s, method, method == KxSURFM_AXHITOPT ? axis : nullptr);
                        ASSERT_NE(answer, 0) << c.name << " " << x << " " << method;
                        if (method != KxSURFM_LIGHTHIT)
                            EXPECT_NEAR(ray_.scratch->dist, c.height(x), 1e-9)
                                << c.name << " " << x << " " << method;
                    }
                    // Below the moved patch light passes.
                    aim({x, 1.3, 0}, {0, 0, 1}, c.height(x) - 1e-6);
                    EXPECT_EQ(hit(s, KxSURFM_LIGHTHIT), 0) << c.name << " " << x;
                }
            }
            EXPECT_EQ(state(axis), c.max > 0 ? 0 : 1) << c.name;
        }
    }
    sbs3tBump = nullptr;
    sbs3tUsesGeometry = true;
}

// A patch whose material takes up "Surface geometry" between two renders is displaced in the second, though
// its cached trees were cut before.
TEST_F(Sbs3, DisplacementDecidedAgainDropsTheCachedTrees) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, sbs3tMaterialClass, sbs3tMaterialDispatcher, 0, KxRCA_Name, "sbs3tmat",
                            KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    void* material = keep(KxObjectCreate(sbs3tMaterialClass, KxTAG_END));
    ray_.sample = sample();
    sbs3tBump = [](const KxVECTOR&) { return 0.3; };
    std::vector<KxVECTOR> p = sbs3tFlat();
    double zero = 0, one = 1, max = 0.5;
    void* s = keep(KxObjectCreate(KxCLID_SCUBICBSPLINE, KxSBS3A_Points, p.data(), KxSBS3A_UOffset, &zero,
                                  KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one, KxSBS3A_VScale, &one,
                                  KxSBS3A_MaxDisplacement, &max, KxFRSURFA_CacheIndexCount, 1, KxTAG_END));
    KxSetAttrs(s, KxFRHA_Parent, material, KxTAG_END);
    ray_.caches = cache(7);
    // Once displaced the patch stays displaced while it has its render atom.
    const struct {
        bool uses;
        double height;
    } rounds[] = {{false, 4.0}, {true, 4.3}, {false, 4.3}};
    for (const auto& round : rounds) {
        bool uses = round.uses;
        sbs3tUsesGeometry = uses;
        ASSERT_EQ(KxSendMsgA3(s, KxFROM_ALLREADY, 0, 0, nullptr), 1);
        for (double x : {0.4, 1.6, 2.7}) {
            aim({x, 1.3, 0}, {0, 0, 1});
            ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1) << uses << " " << x;
            EXPECT_NEAR(ray_.scratch->dist, round.height, 1e-9) << uses << " " << x;
        }
    }
    sbs3tBump = nullptr;
    sbs3tUsesGeometry = true;
}

// A small patch displaced far: rays from every side meet the moved patch inside its bounding cylinder,
// and miss beside it.
TEST_F(Sbs3, StronglyDisplacedPatchKeepsItsHitsInsideItsBounds) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, sbs3tMaterialClass, sbs3tMaterialDispatcher, 0, KxRCA_Name,
                            "sbs3tmat", KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    void* material = keep(KxObjectCreate(sbs3tMaterialClass, KxTAG_END));
    ray_.sample = sample();
    sbs3tUsesGeometry = true;
    sbs3tBump = [](const KxVECTOR&) { return 3.0; };
    std::vector<KxVECTOR> p = sbs3tFlat(1, 4);
    double zero = 0, one = 1, max = 3;
    void* s = keep(KxObjectCreate(KxCLID_SCUBICBSPLINE, KxSBS3A_Points, p.data(), KxSBS3A_UOffset, &zero,
                                  KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one, KxSBS3A_VScale, &one,
                                  KxSBS3A_MaxDisplacement, &max, KxFRSURFA_CacheIndexCount, 1, KxTAG_END));
    KxSetAttrs(s, KxFRHA_Parent, material, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(s, KxFROM_ALLREADY, 0, 0, nullptr), 1);
    ray_.caches = cache(7);
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> r(0, 1);
    int32_t hits = 0;
    for (int32_t i = 0; i < 400; i++) {
        // A point on the square z = 7 over [0, 1]^2 or beside it, seen from a random place below it.
        KxVECTOR target{-0.5 + 2 * r(rng), -0.5 + 2 * r(rng), 7};
        KxVECTOR o{target.x + 8 * (r(rng) - 0.5), target.y + 8 * (r(rng) - 0.5), target.z - 1 - 4 * r(rng)};
        bool inside = target.x > 0.01 && target.x < 0.99 && target.y > 0.01 && target.y < 0.99;
        bool outside = target.x < -0.01 || target.x > 1.01 || target.y < -0.01 || target.y > 1.01;
        if (!inside && !outside) continue;
        KxVECTOR d{target.x - o.x, target.y - o.y, target.z - o.z};
        double t = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        aim(o, d);
        ASSERT_EQ(hit(s, KxSURFM_RAYHIT), inside ? 1 : 0) << i;
        if (inside) EXPECT_NEAR(ray_.scratch->dist, t, 1e-9 * t) << i;
        hits += inside;
    }
    EXPECT_GT(hits, 50);
    sbs3tBump = nullptr;
}

// A patch whose creation fails inside a render allocator goes back through that allocator, also a pool
// that releases its blocks as a whole.
TEST_F(Sbs3, FailedCreationGoesBackThroughItsAllocator) {
    struct Pool {
        std::vector<void*> blocks, freed;
        int32_t left = 0; // allocations that still succeed
        KxAllocator alloc{};
        ~Pool() {
            for (void* b : blocks)
                std::free(b);
        }
    };
    auto make = [](Pool* pool, bool withFree) {
        pool->alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* q = static_cast<Pool*>(user);
            if (q->left-- <= 0) return nullptr;
            void* b = std::calloc(1, size ? size : 1);
            q->blocks.push_back(b);
            return b;
        };
        pool->alloc.free = nullptr;
        if (withFree)
            pool->alloc.free = [](void* user, void* mem, uint64_t) {
                static_cast<Pool*>(user)->freed.push_back(mem);
            };
        pool->alloc.userData = pool;
    };
    std::vector<KxVECTOR> p = sbs3tFlat(1, 4);
    KxVECTOR up[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    double zero = 0, one = 1, max = 3;
    // The object, the corner normals, the cache slots and the bounding cylinder: four blocks, the last one
    // missing in turn.
    for (bool withFree : {true, false}) {
        for (int32_t left = 1; left < 4; left++) {
            Pool pool;
            make(&pool, withFree);
            pool.left = left;
            void* s = nullptr;
            {
                ReportCapture capture;
                s = KxAltObjectCreate(KxCLID_SCUBICBSPLINE, &pool.alloc, KxSBS3A_Points, p.data(),
                                      KxSBS3A_UOffset, &zero, KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one,
                                      KxSBS3A_VScale, &one, KxSBS3A_CornerNormals, up,
                                      KxSBS3A_MaxDisplacement, &max, KxFRSURFA_CacheIndexCount, 2, KxTAG_END);
            }
            ASSERT_EQ(s, nullptr) << left;
            ASSERT_FALSE(pool.blocks.empty());
            if (withFree) {
                ASSERT_EQ(pool.freed.size(), 1u) << left;
                EXPECT_EQ(pool.freed[0], pool.blocks[0]) << left;
            }
        }
        Pool pool; // no control points
        make(&pool, withFree);
        pool.left = 100;
        void* none = nullptr;
        {
            ReportCapture capture;
            none = KxAltObjectCreate(KxCLID_SCUBICBSPLINE, &pool.alloc, KxSBS3A_UOffset, &zero, KxTAG_END);
        }
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(pool.freed.size(), withFree ? 1u : 0u);
    }
    Pool pool; // enough memory: the patch is made
    make(&pool, true);
    pool.left = 100;
    EXPECT_NE(KxAltObjectCreate(KxCLID_SCUBICBSPLINE, &pool.alloc, KxSBS3A_Points, p.data(),
                                KxSBS3A_MaxDisplacement, &max, KxFRSURFA_CacheIndexCount, 2, KxTAG_END),
              nullptr);
    EXPECT_TRUE(pool.freed.empty());
}

} // namespace
