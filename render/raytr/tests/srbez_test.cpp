// The NURBS mesh surface: hits are those of its own finest triangulation in every ray kind and at every
// depth, with caches of any size, without one and on four threads; cache ownership and resets; evaluation,
// masks and settings; tags.
#include <thread>

#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "tritest.h"

namespace {

struct SrbezNet {
    int32_t nu, nv;
    std::vector<KxVECTOR4> p; // row after row
};

// A rational net over [x0, x0 + 3] x [-1, 1] around height z0, gently curved, weights 0.6 to 1.8.
SrbezNet srbeztNet(int32_t nu, int32_t nv, double x0, double z0, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r(-1, 1), w(0.6, 1.8);
    SrbezNet n{nu, nv, {}};
    for (int32_t i = 0; i < nv; i++)
        for (int32_t j = 0; j < nu; j++)
            n.p.push_back({x0 + 3.0 * j / (nu - 1) + 0.1 * r(rng), -1 + 2.0 * i / (nv - 1) + 0.1 * r(rng),
                           z0 + 0.4 * r(rng), w(rng)});
    return n;
}

// ---- reference: the finest nets by halving in homogeneous form, and their triangles ----

void srbeztHalve(std::vector<KxVECTOR4>& c, std::vector<KxVECTOR4>& lo, std::vector<KxVECTOR4>& hi) {
    const size_t n = c.size();
    lo.assign(n, {});
    hi.assign(n, {});
    std::vector<KxVECTOR4> cur = c;
    for (size_t level = 0; level < n; level++) {
        lo[level] = cur[0];
        hi[n - 1 - level] = cur[n - 1 - level];
        for (size_t i = 0; i + 1 < n - level; i++)
            cur[i] = {(cur[i].x + cur[i + 1].x) / 2, (cur[i].y + cur[i + 1].y) / 2,
                      (cur[i].z + cur[i + 1].z) / 2, (cur[i].w + cur[i + 1].w) / 2};
    }
}

// Homogeneous net -> four quarters A, B, C, D (homogeneous).
void srbeztSplit(const SrbezNet& net, const std::vector<KxVECTOR4>& h, std::vector<KxVECTOR4> out[4]) {
    const int32_t nu = net.nu, nv = net.nv;
    std::vector<KxVECTOR4> left(h.size()), right(h.size()), c, lo, hi;
    for (int32_t i = 0; i < nv; i++) {
        c.assign(h.begin() + i * nu, h.begin() + (i + 1) * nu);
        srbeztHalve(c, lo, hi);
        for (int32_t j = 0; j < nu; j++)
            left[size_t(i * nu + j)] = lo[size_t(j)], right[size_t(i * nu + j)] = hi[size_t(j)];
    }
    for (auto& o : std::vector<std::vector<KxVECTOR4>*>{&out[0], &out[1], &out[2], &out[3]})
        o->assign(h.size(), {});
    for (int32_t side = 0; side < 2; side++) {
        const std::vector<KxVECTOR4>& src = side ? right : left;
        for (int32_t j = 0; j < nu; j++) {
            c.clear();
            for (int32_t i = 0; i < nv; i++)
                c.push_back(src[size_t(i * nu + j)]);
            srbeztHalve(c, lo, hi);
            for (int32_t i = 0; i < nv; i++) {
                out[side][size_t(i * nu + j)] = lo[size_t(i)];
                out[2 + side][size_t(i * nu + j)] = hi[size_t(i)];
            }
        }
    }
}

struct SrbezTri {
    KxVECTOR a, b, c;
    double s0, t0; // parameters of a
    double sb, tb; // parameter change along b - a
    double sc, tc; // along c - a
};

void srbeztLeaves(const SrbezNet& net, const std::vector<KxVECTOR4>& h, int32_t depth, int32_t level,
                  double s0, double t0, std::vector<SrbezTri>* tris) {
    if (level == depth) {
        const int32_t nu = net.nu;
        const double ds = 1 / ((nu - 1) * std::ldexp(1.0, depth)),
                     dt = 1 / ((net.nv - 1) * std::ldexp(1.0, depth));
        auto at = [&](int32_t j, int32_t i) {
            const KxVECTOR4& q = h[size_t(i * nu + j)];
            return KxVECTOR{q.x / q.w, q.y / q.w, q.z / q.w};
        };
        for (int32_t i = 0; i + 1 < net.nv; i++)
            for (int32_t j = 0; j + 1 < nu; j++) {
                double s = s0 + j * ds, t = t0 + i * dt;
                tris->push_back({at(j, i), at(j + 1, i), at(j + 1, i + 1), s, t, ds, 0, ds, dt});
                tris->push_back({at(j, i), at(j, i + 1), at(j + 1, i + 1), s, t, 0, dt, ds, dt});
            }
        return;
    }
    std::vector<KxVECTOR4> q[4];
    srbeztSplit(net, h, q);
    const double half = std::ldexp(1.0, -(level + 1));
    for (int32_t k = 0; k < 4; k++)
        srbeztLeaves(net, q[k], depth, level + 1, s0 + (k & 1 ? half : 0), t0 + (k & 2 ? half : 0), tris);
}

std::vector<SrbezTri> srbeztTriangles(const SrbezNet& net, int32_t depth) {
    std::vector<KxVECTOR4> h;
    for (const KxVECTOR4& p : net.p)
        h.push_back({p.x * p.w, p.y * p.w, p.z * p.w, p.w});
    std::vector<SrbezTri> tris;
    srbeztLeaves(net, h, depth, 0, 0, 0, &tris);
    return tris;
}

struct SrbezRef {
    bool hit = false, nearEdge = false;
    double dist = 1e30, s = 0, t = 0;
};

class Srbez : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceRationalBezierClass(app_), 1);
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
    void* surface(const SrbezNet& n, int32_t depth, int32_t threads = 4, double disp = 0) {
        double zero = 0, one = 1;
        return keep(KxObjectCreate(KxCLID_SRATBEZIER, KxSRBEZA_UCount, n.nu, KxSRBEZA_VCount, n.nv,
                                   KxSRBEZA_Points, n.p.data(), KxSRBEZA_UOffset, &zero, KxSRBEZA_VOffset,
                                   &zero, KxSRBEZA_UScale, &one, KxSRBEZA_VScale, &one, KxSRBEZA_Subdivision,
                                   depth, KxSRBEZA_MaxDisplacement, &disp, KxFRSURFA_CacheIndexCount, threads,
                                   KxTAG_END));
    }
    // One thread's cache array as the tracer makes it; a large shift gives 16 entries of one level.
    void** cache(int32_t shift = 0) {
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
    static SrbezRef reference(const std::vector<SrbezTri>& tris, KxVECTOR o, KxVECTOR d) {
        SrbezRef r;
        for (const SrbezTri& tr : tris) {
            double t = 0, wb = 0, wc = 0;
            bool in = refTriangle(o, d, tr.a, tr.b, tr.c, &t, &wb, &wc);
            if (t > 0 && (std::fabs(wb) < 1e-6 || std::fabs(wc) < 1e-6 || std::fabs(1 - wb - wc) < 1e-6) &&
                wb > -1e-6 && wc > -1e-6 && wb + wc < 1 + 1e-6)
                r.nearEdge = true;
            if (in && t > 1e-9 && t < r.dist) {
                r.hit = true;
                r.dist = t;
                r.s = tr.s0 + wb * tr.sb + wc * tr.sc;
                r.t = tr.t0 + wb * tr.tb + wc * tr.tc;
            }
        }
        return r;
    }
    // A view data block of the class's size for a view at the origin; INIT answers the complexity.
    double* viewBlock(void* obj, bool axis) {
        int32_t size = 0;
        KxGetClassAttrs(KxCLID_SRATBEZIER, axis ? KxSURFA_AxDataSize : KxSURFA_PosDataSize, &size, KxTAG_END);
        blocks_.emplace_back(size_t(size > 0 ? size : 8) / 8 + 1, 0.0);
        double* b = blocks_.back().data();
        KxVECTOR pos{0, 0, 0};
        int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&pos), 0, 0};
        EXPECT_EQ(KxSendMsgA3(obj, axis ? KxSURFM_INITAXDATA : KxSURFM_INITPOSDATA, 0,
                              reinterpret_cast<intptr_t>(b), tags),
                  8);
        EXPECT_EQ(stateOf(b), 2);
        return b;
    }
    // The state word after the base part of a view data block.
    static int32_t stateOf(double* view) {
        int32_t base = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &base, KxTAG_END);
        return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(view) + base);
    }
    std::vector<void**> caches_;
};

struct SrbezKind {
    const char* name;
    uint32_t method;
    bool axis; // along +z from (x, y, 0); else from the origin
    bool view; // with a view data block (the single-crossing search may decide)
    bool shadow;
};

// Camera rays over a 40 x 40 grid give the hits of the surface's own finest triangulation at depths 1 to 4:
// hit or miss, distance and (s, t), with a large cache, a cache of one-level trees, and no cache.
TEST_F(Srbez, CameraGridGivesTheHitsOfItsFinestTriangulation) {
    const SrbezKind kinds[] = {
        {"camera single", KxSURFM_RAYHITOPT, false, true, false},
        {"camera general", KxSURFM_RAYHITOPT, false, false, false},
        {"camera first", KxSURFM_RAYHITOPTM, false, true, false},
        {"general", KxSURFM_RAYHIT, false, false, false},
        {"axis single", KxSURFM_AXHITOPT, true, true, false},
        {"light", KxSURFM_LIGHTHIT, false, false, true},
    };
    void** caches[3] = {cache(0), cache(12), nullptr};
    int32_t hits = 0, misses = 0;
    for (int32_t depth = 1; depth <= 4; depth++) {
        SrbezNet net = srbeztNet(4, 3, -1.5, 6, uint32_t(40 + depth));
        std::vector<SrbezTri> tris = srbeztTriangles(net, depth);
        void* s = surface(net, depth);
        ASSERT_NE(s, nullptr);
        std::vector<SrbezRef> refs[2]; // rays from the origin, axis rays
        for (int32_t y = 0; y < 40; y++)
            for (int32_t x = 0; x < 40; x++) {
                double gx = -0.3 + 0.6 * (x + 0.5) / 40, gy = -0.22 + 0.44 * (y + 0.5) / 40;
                refs[0].push_back(reference(tris, {0, 0, 0}, triUnit({gx, gy, 1})));
                refs[1].push_back(reference(tris, {gx * 6, gy * 6, 0}, {0, 0, 1}));
            }
        for (const SrbezKind& k : kinds) {
            double* view = k.view ? viewBlock(s, k.axis) : nullptr;
            for (int32_t y = 0; y < 40; y++) {
                for (int32_t x = 0; x < 40; x++) {
                    double gx = -0.3 + 0.6 * (x + 0.5) / 40, gy = -0.22 + 0.44 * (y + 0.5) / 40;
                    KxVECTOR o = k.axis ? KxVECTOR{gx * 6, gy * 6, 0} : KxVECTOR{0, 0, 0};
                    KxVECTOR d = k.axis ? KxVECTOR{0, 0, 1} : triUnit({gx, gy, 1});
                    const SrbezRef& ref = refs[k.axis][size_t(40 * y + x)];
                    if (ref.nearEdge) continue;
                    (ref.hit ? hits : misses)++;
                    for (int32_t c = 0; c < 3; c++) {
                        ray_.caches = caches[c];
                        ray_.threadIndex = uint32_t(c);
                        aim(o, d);
                        int64_t answer = hit(s, k.method, view);
                        if (k.shadow) {
                            EXPECT_EQ(answer, ref.hit ? reinterpret_cast<intptr_t>(s) : 0) << k.name << depth;
                            continue;
                        }
                        ASSERT_EQ(answer, ref.hit ? 1 : 0)
                            << k.name << " depth " << depth << " " << x << "," << y << " cache " << c;
                        if (!ref.hit) continue;
                        EXPECT_NEAR(ray_.scratch->dist, ref.dist, 1e-9) << k.name << depth;
                        EXPECT_NEAR(own(ray_.scratch)[0], ref.s, 1e-9) << k.name << depth;
                        EXPECT_NEAR(own(ray_.scratch)[1], ref.t, 1e-9) << k.name << depth;
                        EXPECT_NEAR(ray_.scratch->uv.x, ref.s, 1e-9);
                    }
                }
            }
            // The single-crossing search was chosen where a view block allowed it.
            if (view) EXPECT_EQ(stateOf(view), 1) << k.name;
        }
    }
    EXPECT_GT(hits, 4000);
    EXPECT_GT(misses, 1000);
}

// After a reset of the cache no surface searches a tree that another surface now owns, in the entry trees
// and in the keyed nodes below them.
TEST_F(Srbez, AfterACacheResetNoSurfaceUsesAnothersTree) {
    for (int32_t shift : {0, 12}) {
        // b lies beside a, inside a's bounding sphere: a ray at x 2 reaches a's tree but not a's triangles.
        void* a = surface(srbeztNet(4, 4, -1.5, 5, 1), 3, 1);
        void* b = surface(srbeztNet(4, 4, 1.7, 5, 2), 3, 1);
        for (uint32_t method : {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_LIGHTHIT}) {
            void** c = cache(shift);
            ray_.caches = c;
            ray_.threadIndex = 0;
            auto shoot = [&](void* s, double x) {
                KxVECTOR o = method == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : KxVECTOR{x, 0.1, 0};
                aim(o, method == KxSURFM_RAYHITOPT ? triUnit({x / 5, 0.1 / 5, 1}) : KxVECTOR{0, 0, 1});
                return hit(s, method) != 0;
            };
            auto reset = [&] { KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_RESETCACHE, 0, 0, c); };
            ASSERT_FALSE(shoot(a, 2.6)) << method;
            ASSERT_TRUE(shoot(b, 2.6)) << method;
            reset();
            ASSERT_TRUE(shoot(a, 0)) << method; // a takes the first entry
            reset();
            ASSERT_TRUE(shoot(b, 2.6)) << method; // b takes the same entry after the reset
            // a's remembered entry now holds b's tree: a must neither find b's triangles nor lose its own.
            EXPECT_FALSE(shoot(a, 2.6)) << method << " shift " << shift;
            EXPECT_TRUE(shoot(a, 0)) << method;
            EXPECT_TRUE(shoot(b, 2.6)) << method;
            EXPECT_FALSE(shoot(b, -1.2)) << method;
        }
    }
}

// Four threads, each with its own cache and ray, tracing a row of surfaces that evict each other, give the
// hits of one thread.
TEST_F(Srbez, FourThreadsWithTheirOwnCachesGiveTheHitsOfOne) {
    std::vector<void*> surfaces;
    for (int32_t i = 0; i < 20; i++)
        surfaces.push_back(surface(srbeztNet(3 + i % 3, 3, -8 + 0.8 * i, 6, uint32_t(i)), 1 + i % 4));
    void** caches[4] = {cache(12), cache(12), cache(0), cache(12)};
    int32_t hitSize = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hitSize, KxTAG_END);
    auto trace = [&](int32_t thread, std::vector<double>* out) {
        std::vector<char> buf[2] = {std::vector<char>(size_t(hitSize)), std::vector<char>(size_t(hitSize))};
        KxRay ray{};
        ray.best = reinterpret_cast<KxRayHit*>(buf[0].data());
        ray.scratch = reinterpret_cast<KxRayHit*>(buf[1].data());
        ray.accept = [](void* s, void*, KxRay*) -> intptr_t { return reinterpret_cast<intptr_t>(s); };
        ray.caches = caches[thread];
        ray.threadIndex = uint32_t(thread);
        const uint32_t methods[] = {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_LIGHTHIT};
        for (int32_t i = 0; i < 3000; i++) {
            uint32_t m = methods[i % 3];
            double x = -9 + 18.0 * ((i * 37) % 1000) / 1000, y = -1.2 + 2.4 * ((i * 91) % 1000) / 1000;
            ray.origin = m == KxSURFM_RAYHITOPT ? KxVECTOR{0, 0, 0} : KxVECTOR{x, y, 0};
            ray.dir = m == KxSURFM_RAYHITOPT ? triUnit({x / 6, y / 6, 1}) : KxVECTOR{0, 0, 1};
            ray.best->dist = 1e30;
            ray.axesValid = 0;
            double nearest = -1;
            for (void* s : surfaces) {
                if (!KxSendMsgA3(s, m, 0, 0, &ray)) continue;
                double dist = ray.scratch->dist;
                if (m != KxSURFM_LIGHTHIT) std::swap(ray.best, ray.scratch);
                nearest = dist;
                out->push_back(own(m == KxSURFM_LIGHTHIT ? ray.scratch : ray.best)[0]);
            }
            out->push_back(nearest);
        }
    };
    std::vector<double> one;
    trace(2, &one);
    std::vector<double> got[4];
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; t++)
        threads.emplace_back(trace, t, &got[t]);
    for (auto& th : threads)
        th.join();
    int32_t hits = 0;
    for (double v : one)
        hits += v > 0;
    EXPECT_GT(hits, 1000);
    for (int32_t t = 0; t < 4; t++)
        EXPECT_EQ(got[t], one) << t;
}

// A cache made before a larger or deeper surface existed is not used for it; the surface still gives the
// hits of its triangulation.
TEST_F(Srbez, ACacheMadeForSmallerNetsIsNotUsed) {
    surface(srbeztNet(3, 3, -1.5, 6, 5), 1);
    void** small = cache(0);
    SrbezNet big = srbeztNet(7, 18, -1.5, 6, 6);
    void* s = surface(big, 3);
    ASSERT_NE(s, nullptr);
    std::vector<SrbezTri> tris = srbeztTriangles(big, 3);
    ray_.caches = small;
    int32_t hits = 0;
    for (int32_t i = 0; i < 60; i++) {
        KxVECTOR o{-1.6 + 3.2 * i / 59, 0.37, 0};
        SrbezRef ref = reference(tris, o, {0, 0, 1});
        if (ref.nearEdge) continue;
        aim(o, {0, 0, 1});
        ASSERT_EQ(hit(s, KxSURFM_RAYHIT), ref.hit ? 1 : 0) << i;
        if (!ref.hit) continue;
        EXPECT_NEAR(ray_.scratch->dist, ref.dist, 1e-9);
        hits++;
    }
    EXPECT_GT(hits, 40);
}

// Creation: counts, depth and control points are checked; a failing creation inside a render allocator
// leaves every block to that allocator.
TEST_F(Srbez, CreationChecksCountsDepthAndPoints) {
    SrbezNet n = srbeztNet(7, 18, 0, 5, 3);
    const struct {
        int64_t nu, nv, depth;
        bool points, ok;
    } cases[] = {
        {7, 18, 2, true, true},  {2, 2, 1, true, true},    {8, 16, 2, true, false},  {1, 5, 2, true, false},
        {0, 0, 2, true, false},  {-3, -4, 2, true, false}, {300, 2, 2, true, false}, {4, 4, 0, true, false},
        {4, 4, 13, true, false}, {4, 4, 12, true, true},   {4, 4, 2, false, false},
    };
    for (const auto& c : cases) {
        ReportCapture capture;
        void* s =
            KxObjectCreate(KxCLID_SRATBEZIER, KxSRBEZA_UCount, c.nu, KxSRBEZA_VCount, c.nv, KxSRBEZA_Points,
                           c.points ? n.p.data() : nullptr, KxSRBEZA_Subdivision, c.depth, KxTAG_END);
        EXPECT_EQ(s != nullptr, c.ok) << c.nu << "x" << c.nv << " depth " << c.depth;
        if (s) KxObjectDelete(s);
    }
    // Every allocation refused in turn inside a render allocator: no object, nothing freed twice.
    struct Arena {
        KxAllocator alloc{};
        std::vector<void*> blocks;
        int32_t refuseAfter = -1;
    } arena;
    arena.alloc.userData = &arena;
    arena.alloc.alloc = [](void* user, uint64_t size, int32_t flags, KxAllocator*) -> void* {
        auto* a = static_cast<Arena*>(user);
        if (a->refuseAfter >= 0 && int32_t(a->blocks.size()) >= a->refuseAfter) return nullptr;
        void* b = flags & KxMEMF_CLEAR ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
        if (b) a->blocks.push_back(b);
        return b;
    };
    KxVECTOR normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    double corners[4] = {0, 1, 0, 1};
    KxPointChannelDesc desc{};
    int32_t types[1] = {int32_t(KxCLID_LSCCHANNEL)};
    double values[12] = {};
    double* valuePtrs[1] = {values};
    desc.count = 1, desc.types = types, desc.values = valuePtrs, desc.pointCount = 4;
    int64_t tags[] = {KxSRBEZA_UCount,
                      4,
                      KxSRBEZA_VCount,
                      4,
                      KxSRBEZA_Points,
                      reinterpret_cast<intptr_t>(n.p.data()),
                      KxSRBEZA_CornerU,
                      reinterpret_cast<intptr_t>(corners),
                      KxSRBEZA_CornerV,
                      reinterpret_cast<intptr_t>(corners),
                      KxSRBEZA_CornerNormals,
                      reinterpret_cast<intptr_t>(normals),
                      KxFRSURFA_PointChannels,
                      reinterpret_cast<intptr_t>(&desc),
                      KxFRSURFA_CacheIndexCount,
                      2,
                      0,
                      0};
    bool created = false;
    for (int32_t refuse = 0; refuse < 40 && !created; refuse++) {
        arena.refuseAfter = int32_t(arena.blocks.size()) + refuse;
        ReportCapture capture;
        void* s = KxAltObjectCreateA(KxCLID_SRATBEZIER, &arena.alloc, reinterpret_cast<KxTagItem*>(tags));
        created = s != nullptr;
        if (s) KxSendMsgA3(s, KxRM_DELETE, reinterpret_cast<intptr_t>(&arena.alloc), 0, nullptr);
    }
    EXPECT_TRUE(created);
    for (void* b : arena.blocks)
        std::free(b);
}

// Tags written and read back give the same hits; rows are written as points; cut streams and bad counts
// fail cleanly.
TEST_F(Srbez, TagsRoundTripAndBadCountsFail) {
    SrbezNet n = srbeztNet(5, 4, -1.5, 6, 77);
    std::vector<KxVECTOR4*> rows;
    for (int32_t i = 0; i < n.nv; i++)
        rows.push_back(n.p.data() + i * n.nu);
    double uo = 0.5, us = 2, vo = -1, vs = 3, disp = 0;
    double cu[4] = {0, 1, 0, 1}, cv[4] = {0, 0, 1, 1};
    KxVECTOR normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    int64_t tags[] = {KxSRBEZA_UCount,
                      n.nu,
                      KxSRBEZA_VCount,
                      n.nv,
                      KxSRBEZA_PointRows,
                      reinterpret_cast<intptr_t>(rows.data()),
                      KxSRBEZA_UOffset,
                      reinterpret_cast<intptr_t>(&uo),
                      KxSRBEZA_UScale,
                      reinterpret_cast<intptr_t>(&us),
                      KxSRBEZA_VOffset,
                      reinterpret_cast<intptr_t>(&vo),
                      KxSRBEZA_VScale,
                      reinterpret_cast<intptr_t>(&vs),
                      KxSRBEZA_Subdivision,
                      3,
                      KxSRBEZA_MaxDisplacement,
                      reinterpret_cast<intptr_t>(&disp),
                      KxSRBEZA_BilinearUV,
                      1,
                      KxSRBEZA_CornerU,
                      reinterpret_cast<intptr_t>(cu),
                      KxSRBEZA_CornerV,
                      reinterpret_cast<intptr_t>(cv),
                      KxSRBEZA_CornerNormals,
                      reinterpret_cast<intptr_t>(normals),
                      0,
                      0};
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_EQ(kxWriteTagList(file, KxCLID_SRATBEZIER, reinterpret_cast<KxTagItem*>(tags)), 1);
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_SRATBEZIER, &arena, &back), 1);
    ASSERT_NE(KxTagFind(KxSRBEZA_Points, back.data()), nullptr); // rows come back as points
    EXPECT_EQ(KxTagFind(KxSRBEZA_PointRows, back.data()), nullptr);
    auto* pts = reinterpret_cast<const KxVECTOR4*>(KxTagVal(back.data(), KxSRBEZA_Points, 0));
    for (size_t i = 0; i < n.p.size(); i++)
        EXPECT_EQ(pts[i].w, n.p[i].w) << i;
    void* copy = keep(KxObjectCreateA(KxCLID_SRATBEZIER, back.data()));
    void* orig = keep(KxObjectCreateA(KxCLID_SRATBEZIER, reinterpret_cast<KxTagItem*>(tags)));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(orig, nullptr);
    int32_t hits = 0;
    for (int32_t i = 0; i < 40; i++) {
        KxVECTOR o{-1.8 + 3.6 * i / 39, 0.3 - 0.01 * i, 0};
        aim(o, {0, 0, 1});
        int64_t a = hit(orig, KxSURFM_RAYHIT);
        double da = ray_.scratch->dist, ua = ray_.scratch->uv.x, sa = own(ray_.scratch)[0];
        aim(o, {0, 0, 1});
        ASSERT_EQ(hit(copy, KxSURFM_RAYHIT), a) << i;
        if (!a) continue;
        hits++;
        EXPECT_EQ(ray_.scratch->dist, da);
        EXPECT_EQ(ray_.scratch->uv.x, ua);
        EXPECT_EQ(own(ray_.scratch)[0], sa);
        EXPECT_NEAR(ua, uo + sa * us, 1e-12); // corner UVs do not change the hit's coordinates
    }
    EXPECT_GT(hits, 20);
    // Every cut of the stream fails.
    for (size_t cut = 0; cut + 1 < state.bytes.size(); cut += 7) {
        KxMemStream part;
        part.bytes.assign(state.bytes.begin(), state.bytes.begin() + long(cut));
        void* f = kxMemStreamCreate(&part);
        KxArena a2;
        std::vector<KxTagItem> items;
        {
            ReportCapture capture;
            EXPECT_EQ(kxReadTagList(f, KxCLID_SRATBEZIER, &a2, &items), 0) << cut;
        }
        KxObjectDelete(f);
    }
    // Counts outside what the class copies are refused before anything is read.
    const struct {
        uint32_t tag;
        int32_t count;
        bool ok;
    } counts[] = {
        {KxSRBEZA_Points, 128, false}, {KxSRBEZA_Points, -1, false},       {KxSRBEZA_Points, 1 << 30, false},
        {KxSRBEZA_Points, 127, true},  {KxSRBEZA_Points, 0, true},         {KxSRBEZA_CornerU, 3, false},
        {KxSRBEZA_CornerV, 5, false},  {KxSRBEZA_CornerNormals, 2, false}, {KxSRBEZA_CornerNormals, 4, true},
        {KxSRBEZA_UCount, 128, false}, {KxSRBEZA_VCount, -2, false},       {KxSRBEZA_UCount, 127, true},
    };
    for (const auto& c : counts) {
        KxMemStream bad;
        int32_t words[] = {int32_t(c.tag), c.count};
        kxMemPut(&bad, words, sizeof(words));
        int32_t per = c.tag == KxSRBEZA_Points ? 4 : c.tag == KxSRBEZA_CornerNormals ? 3 : 1;
        bool array = c.tag != KxSRBEZA_UCount && c.tag != KxSRBEZA_VCount;
        std::vector<double> values(size_t(!array                         ? 0
                                          : c.count > 0 && c.count < 200 ? c.count * per
                                                                         : 4),
                                   0.5);
        kxMemPut(&bad, values.data(), values.size() * sizeof(double));
        int32_t end = 0;
        kxMemPut(&bad, &end, sizeof(end));
        void* f = kxMemStreamCreate(&bad);
        KxArena a3;
        std::vector<KxTagItem> items;
        {
            ReportCapture capture;
            EXPECT_EQ(kxReadTagList(f, KxCLID_SRATBEZIER, &a3, &items), c.ok ? 1 : 0)
                << c.tag << " " << c.count;
        }
        KxObjectDelete(f);
    }
    // A stream's points read as a short array still give a net the creation can copy in full.
    {
        KxMemStream few;
        int32_t words[] = {int32_t(KxSRBEZA_UCount), 7, int32_t(KxSRBEZA_VCount), 18,
                           int32_t(KxSRBEZA_Points), 2};
        kxMemPut(&few, words, sizeof(words));
        double values[8] = {0, 0, 5, 1, 1, 0, 5, 1};
        kxMemPut(&few, values, sizeof(values));
        int32_t end = 0;
        kxMemPut(&few, &end, sizeof(end));
        void* f = kxMemStreamCreate(&few);
        KxArena a4;
        std::vector<KxTagItem> items;
        ASSERT_EQ(kxReadTagList(f, KxCLID_SRATBEZIER, &a4, &items), 1);
        void* s = keep(KxObjectCreateA(KxCLID_SRATBEZIER, items.data()));
        EXPECT_NE(s, nullptr);
        KxObjectDelete(f);
    }
    KxObjectDelete(file);
}

// Attributes, masks, settings and transformation.
TEST_F(Srbez, MasksSettingsAndTransform) {
    SrbezNet n = srbeztNet(4, 3, -1.5, 6, 9);
    const struct {
        double disp;
        int32_t complexity, maskPoints;
    } cases[] = {{0, 8, 12}, {1e-9, 8, 12}, {1e-8, 16, 24}, {0.25, 16, 24}};
    for (const auto& c : cases) {
        void* s = surface(n, 2, 1, c.disp);
        ASSERT_NE(s, nullptr);
        int32_t complexity = 0, points = 0;
        double radius = 0;
        KxVECTOR cog{};
        std::vector<KxVECTOR> mask(size_t(254));
        KxVECTOR* maskp = mask.data();
        KxGetAttrs(s, KxSURFA_Complexity, &complexity, KxSURFA_MaskPoints, &points, KxSURFA_Radius, &radius,
                   KxSURFA_Cog, &cog, KxSURFA_Mask, &maskp, KxTAG_END);
        EXPECT_EQ(complexity, c.complexity) << c.disp;
        EXPECT_EQ(points, c.maskPoints) << c.disp;
        double far = 0;
        for (const KxVECTOR4& p : n.p)
            far = std::fmax(far, std::sqrt((p.x - cog.x) * (p.x - cog.x) + (p.y - cog.y) * (p.y - cog.y) +
                                           (p.z - cog.z) * (p.z - cog.z)));
        EXPECT_NEAR(radius, far + c.disp, 1e-12);
        for (int32_t i = 0; i < 12; i++) {
            const KxVECTOR4& p = n.p[size_t(i)];
            if (c.complexity == 8) {
                EXPECT_EQ(mask[size_t(i)].x, p.x);
                continue;
            }
            // Outward first: the pair straddles the point along the net's normal (z here, the net faces -z).
            const KxVECTOR &out = mask[size_t(2 * i)], &in = mask[size_t(2 * i + 1)];
            EXPECT_NEAR((out.x + in.x) / 2, p.x, 1e-12);
            EXPECT_NEAR(std::fabs(out.z - in.z), 2 * c.disp, 1e-9 + c.disp * 0.9);
        }
        int32_t posSize = 0, base = 0, hitSize = 0, hitBase = 0;
        KxGetClassAttrs(KxCLID_SRATBEZIER, KxSURFA_PosDataSize, &posSize, KxSURFA_HitSize, &hitSize,
                        KxTAG_END);
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &base, KxSURFA_HitSize, &hitBase, KxTAG_END);
        EXPECT_EQ(posSize, base + 8);
        EXPECT_EQ(hitSize, hitBase + 16);
    }
    int32_t maxMask = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxMaskPoints, &maxMask, KxTAG_END);
    EXPECT_GE(maxMask, 254);
    const struct { int64_t given, stored; } caching[] = {{5, 8}, {100000, 32767}, {8, 8}, {512, 512}};
    for (const auto& c : caching) {
        KxSetClassAttrs(KxCLID_SRATBEZIER, KxSRBEZA_DataCaching, c.given, KxTAG_END);
        int32_t value = 0;
        KxGetClassAttrs(KxCLID_SRATBEZIER, KxSRBEZA_DataCaching, &value, KxTAG_END);
        EXPECT_EQ(value, c.stored) << c.given;
    }
    // New points or depth by SET renew the bounds and drop the cached trees: the surface is hit where it now
    // is.
    {
        void* s = surface(n, 2, 1);
        ray_.caches = cache(0);
        aim({0, 0.2, 0}, {0, 0, 1});
        ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
        SrbezNet moved = n;
        for (KxVECTOR4& p : moved.p)
            p.x += 10, p.z += 2;
        EXPECT_EQ(KxSetAttrs(s, KxSRBEZA_Points, moved.p.data(), KxSRBEZA_Subdivision, 3, KxTAG_END), 0);
        std::vector<SrbezTri> tris = srbeztTriangles(moved, 3);
        for (double x : {0.0, 10.0, 10.4}) {
            SrbezRef ref = reference(tris, {x, 0.2, 0}, {0, 0, 1});
            aim({x, 0.2, 0}, {0, 0, 1});
            ASSERT_EQ(hit(s, KxSURFM_RAYHIT), ref.hit ? 1 : 0) << x;
            if (ref.hit) EXPECT_NEAR(ray_.scratch->dist, ref.dist, 1e-9) << x;
        }
    }
    // A moved surface is found where it went, through the same cache.
    void* s = surface(n, 3, 1);
    ray_.caches = cache(0);
    aim({0, 0.2, 0}, {0, 0, 1});
    ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    double before = ray_.scratch->dist;
    KxMATRIX m{{1, 0, 0, 20, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}};
    ASSERT_NE(KxSendMsgA3(s, KxRM_TRANSFORM, 0, 0, &m), 0);
    aim({0, 0.2, 0}, {0, 0, 1});
    EXPECT_EQ(hit(s, KxSURFM_RAYHIT), 0);
    aim({20, 0.2, 0}, {0, 0, 1});
    ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    EXPECT_NEAR(ray_.scratch->dist, before + 1, 1e-9);
}

// Evaluation: the exact patch's normal and tangents, corner normals blended, mapping coordinates.
TEST_F(Srbez, EvaluationGivesTheExactPatch) {
    // A flat rational net z = 4 over [0, 3] x [0, 2], rows along +y: s x t points to +z.
    SrbezNet flat{4, 3, {}};
    for (int32_t i = 0; i < 3; i++)
        for (int32_t j = 0; j < 4; j++)
            flat.p.push_back({double(j), double(i), 4, 1 + 0.3 * ((i + j) % 2)});
    void* sample = this->sample();
    double cu[4] = {10, 20, 10, 20}, cv[4] = {0, 0, 5, 5};
    KxVECTOR up[4] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
    const struct {
        bool corners;
        double s, t;
    } cases[] = {{false, 0.4, 0.7}, {false, 0, 0}, {false, 0.5, 0}, {true, 0.5, 0.5}};
    for (const auto& c : cases) {
        double zero = 0, one = 1;
        void* s = keep(KxObjectCreate(
            KxCLID_SRATBEZIER, KxSRBEZA_UCount, 4, KxSRBEZA_VCount, 3, KxSRBEZA_Points, flat.p.data(),
            KxSRBEZA_UScale, &one, KxSRBEZA_VScale, &one, KxSRBEZA_UOffset, &zero, KxSRBEZA_VOffset, &zero,
            KxSRBEZA_CornerU, c.corners ? cu : nullptr, KxSRBEZA_CornerV, c.corners ? cv : nullptr,
            KxSRBEZA_CornerNormals, c.corners ? up : nullptr, KxTAG_END));
        ASSERT_NE(s, nullptr);
        auto* hitRec = ray_.best;
        own(hitRec)[0] = c.s;
        own(hitRec)[1] = c.t;
        hitRec->uv = {c.s, c.t, 0};
        ASSERT_NE(KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample),
                  0);
        double* n = channel(sample, KxCLID_NORMALCHANNEL);
        double* lsc = channel(sample, KxCLID_LSCCHANNEL);
        ASSERT_NE(n, nullptr);
        if (c.corners) {
            EXPECT_NEAR(n[0], std::sqrt(0.5), 1e-12);
            EXPECT_NEAR(n[2], std::sqrt(0.5), 1e-12);
            EXPECT_NEAR(lsc[0], 15, 1e-12);
            EXPECT_NEAR(lsc[1], 2.5, 1e-12);
            KxVECTOR uv{};
            KxSendMsgA3(s, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, &uv);
            EXPECT_NEAR(uv.x, 0.5, 1e-12); // the hit's own coordinates
            continue;
        }
        EXPECT_NEAR(n[0], 0, 1e-12);
        EXPECT_NEAR(n[1], 0, 1e-12);
        EXPECT_NEAR(n[2], 1, 1e-12);
        double* ts = channel(sample, KxCLID_SURFHORCHANNEL);
        double* tt = channel(sample, KxCLID_SURFVERCHANNEL);
        ASSERT_NE(ts, nullptr);
        EXPECT_GT(ts[0], 0); // in the plane, along the first net edge's direction
        EXPECT_NEAR(ts[2], 0, 1e-12);
        EXPECT_GT(tt[1], 0);
        EXPECT_NEAR(tt[2], 0, 1e-12);
        EXPECT_NEAR(lsc[0], c.s, 1e-12);
        // Derivatives: the surface point moves along s and t by the patch's own differences.
        void* a = this->sample();
        void* b = this->sample();
        double* pa = channel(a, KxCLID_ASCCHANNEL);
        double* pb = channel(b, KxCLID_ASCCHANNEL);
        pa[0] = pa[1] = pa[2] = pb[0] = pb[1] = pb[2] = 0;
        ray_.deriveStep = 1e-3;
        EXPECT_EQ(KxSendMsgA3(s, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&ray_),
                              reinterpret_cast<intptr_t>(a), b),
                  reinterpret_cast<intptr_t>(s));
        EXPECT_GT(pa[0], 0);
        EXPECT_NEAR(pa[2], 0, 1e-12);
        EXPECT_GT(pb[1], 0);
        EXPECT_NEAR(channel(a, KxCLID_LSCCHANNEL)[0], c.s + 1e-3, 1e-12);
    }
}

// A parent whose material uses the surface geometry phase and answers a fixed bump height.
constexpr uint32_t srbeztParentClass = 900494;
double srbeztHeight = 0;
int32_t srbeztBumpIndex = 0;

int64_t srbeztParentDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    if (method == KxFRHM_PHASEUSAGEQUERY) return 1;
    if (method == KxFROM_EVALUATE) {
        void* sample = static_cast<void**>(args)[0];
        if (sample && srbeztBumpIndex)
            **reinterpret_cast<double**>(static_cast<char*>(sample) + srbeztBumpIndex) = srbeztHeight;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A displacing surface moves its finest nets along the normal by the material's height, at most by
// MaxDisplacement, before they are searched, with and without a cache.
TEST_F(Srbez, DisplacedNetsAreSearched) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, srbeztParentClass, srbeztParentDispatcher, 0, KxRCA_Name,
                            "srbeztparent", KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    srbeztBumpIndex = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0,
                                               KxArgWord(KxCLID_BUMPHEIGHTCHANNEL)));
    ASSERT_GT(srbeztBumpIndex, 0);
    void* parent = keep(KxObjectCreate(srbeztParentClass, KxTAG_END));
    SrbezNet flat{3, 3, {}};
    for (int32_t i = 0; i < 3; i++)
        for (int32_t j = 0; j < 3; j++)
            flat.p.push_back({double(j), double(i), 4, 1});
    ray_.sample = sample();
    const struct { double height, dist; } cases[] = {{0.1, 4.1}, {0.5, 4.25}, {-0.1, 3.9}, {0, 4}};
    for (const auto& c : cases) {
        for (void** caches : {cache(0), static_cast<void**>(nullptr)}) {
            srbeztHeight = c.height;
            double disp = 0.25;
            void* s = keep(KxObjectCreate(KxCLID_SRATBEZIER, KxSRBEZA_UCount, 3, KxSRBEZA_VCount, 3,
                                          KxSRBEZA_Points, flat.p.data(), KxSRBEZA_MaxDisplacement, &disp,
                                          KxFRHA_Parent, parent, KxFRSURFA_CacheIndexCount, 1, KxTAG_END));
            ASSERT_NE(s, nullptr);
            ASSERT_NE(KxSendMsgA3(s, KxFROM_ALLREADY, 0, 0, nullptr), 0);
            ray_.caches = caches;
            aim({0.7, 1.3, 0}, {0, 0, 1});
            ASSERT_EQ(hit(s, KxSURFM_RAYHIT), 1) << c.height;
            EXPECT_NEAR(ray_.scratch->dist, c.dist, 1e-9) << c.height;
            aim({0.7, 1.3, 0}, {0, 0, 1});
            EXPECT_EQ(hit(s, KxSURFM_LIGHTHIT), reinterpret_cast<intptr_t>(s));
            EXPECT_NEAR(ray_.scratch->dist, c.dist, 1e-9) << c.height;
        }
    }
}

// A displacing net whose corner edge has collapsed borrows the normal of the nearest usable point.
TEST_F(Srbez, CollapsedCornerBorrowsTheNearestNormal) {
    SrbezNet flat{3, 3, {}};
    for (int32_t i = 0; i < 3; i++)
        for (int32_t j = 0; j < 3; j++)
            flat.p.push_back({double(j), double(i), 4, 1});
    flat.p[1] = flat.p[0]; // edge (0,0)-(1,0) collapsed
    double disp = 0.1;
    void* s = keep(KxObjectCreate(KxCLID_SRATBEZIER, KxSRBEZA_UCount, 3, KxSRBEZA_VCount, 3, KxSRBEZA_Points,
                                  flat.p.data(), KxSRBEZA_MaxDisplacement, &disp, KxTAG_END));
    ASSERT_NE(s, nullptr);
    void* sample = this->sample();
    for (double at : {0.0, 0.3}) {
        own(ray_.best)[0] = at;
        own(ray_.best)[1] = at;
        ASSERT_NE(KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample),
                  0);
        double* n = channel(sample, KxCLID_NORMALCHANNEL);
        EXPECT_NEAR(n[2], 1, 1e-12) << at;
    }
    std::vector<KxVECTOR> mask(18);
    KxVECTOR* m = mask.data();
    KxGetAttrs(s, KxSURFA_Mask, &m, KxTAG_END);
    EXPECT_NEAR(mask[0].z, 4.1, 1e-12); // the collapsed point moves out along the borrowed normal
    EXPECT_NEAR(mask[1].z, 3.9, 1e-12);
}

// Point channels: the four corner values blended at the hit's (s, t); channel linking reports unknown names.
TEST_F(Srbez, PointChannelsBlendAndLink) {
    SrbezNet n = srbeztNet(3, 3, -1.5, 6, 12);
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double values[4] = {1, 3, 7, 9};
    double* channels[1] = {values};
    char name[] = "nosuchchannel";
    char* names[1] = {name};
    KxPointChannelDesc desc{};
    desc.count = 1, desc.types = types, desc.values = channels, desc.pointCount = 4;
    void* sample = this->sample();
    const struct {
        bool named;
        int64_t link;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        desc.names = c.named ? names : nullptr;
        void* s =
            keep(KxObjectCreate(KxCLID_SRATBEZIER, KxSRBEZA_UCount, 3, KxSRBEZA_VCount, 3, KxSRBEZA_Points,
                                n.p.data(), KxFRSURFA_PointChannels, &desc, KxTAG_END));
        ASSERT_NE(s, nullptr);
        const char* message = nullptr;
        EXPECT_EQ(KxSendMsgA3(s, KxFRBOM_CHANNELLINK, 7, reinterpret_cast<intptr_t>(&message), sample) != 0,
                  c.link != 0);
        if (!c.link) {
            ASSERT_NE(message, nullptr);
            EXPECT_NE(std::string(message).find("nosuchchannel"), std::string::npos);
            continue;
        }
        own(ray_.best)[0] = 0.25;
        own(ray_.best)[1] = 0.5;
        ASSERT_NE(KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample),
                  0);
        double* turbidity = channel(sample, KxCLID_TURBIDITYCHANNEL);
        ASSERT_NE(turbidity, nullptr);
        EXPECT_NEAR(turbidity[0], 0.375 * 1 + 0.125 * 3 + 0.375 * 7 + 0.125 * 9, 1e-12);
    }
}

} // namespace
