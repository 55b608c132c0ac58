// The triangle surface: plane derivation, edge functions, every hit variant, view data, evaluation,
// culling of convex faces, tags.
#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "tritest.h"

namespace {

class STri : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceTriangleClass(app_), 1);
        prepareRay();
    }
    void* tri(KxVECTOR a, KxVECTOR b, KxVECTOR c) {
        KxVECTOR v[3] = {a, b, c};
        return keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxTAG_END));
    }
};

TEST_F(STri, RegistersAsARaytraceSurface) {
    KxClass* cl = KxClassFind(KxCLID_STRIANGLE);
    ASSERT_NE(cl, nullptr);
    const char* name = nullptr;
    int32_t super = 0, base = 0, own = 0, maxHit = 0, maxMask = 0;
    KxGetClassAttrs(KxCLID_STRIANGLE, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxTAG_END);
    EXPECT_STREQ(name, "kxstri");
    EXPECT_EQ(super, int32_t(KxCLID_SURFACE));
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxSURFA_MaxHitSize, &maxHit, KxSURFA_MaxMaskPoints,
                    &maxMask, KxTAG_END);
    KxGetClassAttrs(KxCLID_STRIANGLE, KxSURFA_HitSize, &own, KxTAG_END);
    EXPECT_EQ(own, base + 24);
    EXPECT_GE(maxHit, own);
    EXPECT_GE(maxMask, 3);
    EXPECT_EQ(KxRegisterSurfaceTriangleClass(app_), 1); // a second call changes nothing
}

struct StriEdgeCase {
    const char* name;
    double x, y;
    int64_t expected;
};

TEST_F(STri, EdgesABAndACCountCornerAOnly) {
    void* t = tri({0, 0, 0}, {4, 0, 0}, {0, 3, 0});
    const StriEdgeCase cases[] = {
        {"interior", 1, 1, 1},  {"edge AB", 2, 0, 1},   {"edge AC", 0, 1.5, 1}, {"edge BC", 2, 1.5, 0},
        {"corner A", 0, 0, 1},  {"corner B", 4, 0, 0}, {"corner C", 0, 3, 0},  {"outside", 3, 3, 0},
    };
    for (const StriEdgeCase& c : cases) {
        aim({c.x, c.y, 5}, {0, 0, -1});
        EXPECT_EQ(hit(t, KxSURFM_RAYHIT), c.expected) << c.name;
        if (c.expected) EXPECT_DOUBLE_EQ(ray_.scratch->dist, 5) << c.name;
    }
}

TEST_F(STri, CentreRadiusMaskAndComplexity) {
    void* t = tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    double radius = 0;
    KxVECTOR centre{};
    KxVECTOR buffer[8];
    KxVECTOR* mask = buffer;
    int32_t points = 0, complexity = 0;
    KxGetAttrs(t, KxSURFA_Radius, &radius, KxSURFA_Cog, &centre, KxSURFA_Mask, &mask, KxSURFA_MaskPoints, &points,
               KxSURFA_Complexity, &complexity, KxTAG_END);
    EXPECT_DOUBLE_EQ(centre.x, 2.0 / 3);
    EXPECT_DOUBLE_EQ(centre.y, 2.0 / 3);
    EXPECT_DOUBLE_EQ(radius, std::sqrt(20.0) / 3);
    ASSERT_NE(mask, buffer); // the variable now holds the corner array
    EXPECT_EQ(mask[1].x, 2);
    EXPECT_EQ(points, 3);
    EXPECT_EQ(complexity, 1);
    double r2 = 0;
    KxVECTOR c2{};
    EXPECT_EQ(KxSendMsgA3(t, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&r2), 0, &c2), reinterpret_cast<intptr_t>(t));
    EXPECT_DOUBLE_EQ(r2, radius);
    EXPECT_DOUBLE_EQ(c2.y, centre.y);
}

TEST_F(STri, AxisPlaneNormalIsStoredPositive) {
    // Corners wound so that the derived normal is (-1, 0, 0).
    void* t = tri({5, 0, 0}, {5, 0, 1}, {5, 1, 0});
    aim({0, 0.2, 0.2}, {1, 0, 0});
    ASSERT_EQ(hit(t, KxSURFM_RAYHIT), 1);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 5);
    // The plane distance is 5 with the normal stored as (1, 0, 0): rays from the origin meet it at 5 too.
    aim({0, 0, 0}, {1, 0.04, 0.04});
    ASSERT_EQ(hit(t, KxSURFM_RAYHITOPT), 1);
    EXPECT_NEAR(ray_.scratch->dist, 5 * std::sqrt(1 + 2 * 0.0016), 1e-12);
    swapHits();
    void* s = sample();
    ASSERT_EQ(KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 1);
    double* n = channel(s, KxCLID_NORMALCHANNEL);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n[0], -1);
    EXPECT_EQ(n[1], 0);
    EXPECT_EQ(n[2], 0);
    // A geometric normal set later on this triangle (stored negated) is taken as given: a convex face
    // whose outside is +x turns its normal to +x, one whose outside is -x keeps -x.
    for (double outside : {1.0, -1.0}) {
        KxVECTOR geo{outside, 0, 0};
        KxSetAttrs(t, KxSTRIA_GeometricNormal, &geo, KxSTRIA_Convex, 1, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 1);
        EXPECT_EQ(n[0], outside);
    }
}

// Every variant against a barycentric reference over random rays, away from the edges.
TEST_F(STri, AllVariantsAgreeWithAReference) {
    std::mt19937 rng(719);
    std::uniform_real_distribution<double> u(-1, 1);
    int32_t hits = 0, total = 0;
    for (int32_t trial = 0; trial < 40; trial++) {
        KxVECTOR a{u(rng), u(rng), u(rng) + 4}, b{u(rng), u(rng), u(rng) + 4}, c{u(rng), u(rng), u(rng) + 4};
        void* t = tri(a, b, c);
        KxVECTOR light{u(rng), u(rng), u(rng) - 3};
        double* shadow = block(KxCLID_STRIANGLE, t, KxSURFA_ShadowDataSize, KxSURFM_INITSHADOWDATA, light);
        double* axis = block(KxCLID_STRIANGLE, t, KxSURFA_AxDataSize, KxSURFM_INITAXDATA);
        for (int32_t i = 0; i < 30; i++) {
            KxVECTOR target{u(rng) * 0.6, u(rng) * 0.6, 4 + u(rng)};
            struct Variant {
                uint32_t method;
                KxVECTOR origin;
                double* data;
            };
            KxVECTOR general{u(rng) * 3, u(rng) * 3, u(rng) * 3 - 2};
            const Variant variants[] = {
                {KxSURFM_RAYHIT, general, nullptr},   {KxSURFM_LIGHTHIT, general, nullptr},
                {KxSURFM_RAYHITOPT, {0, 0, 0}, nullptr}, {KxSURFM_RAYHITOPTM, {0, 0, 0}, nullptr},
                {KxSURFM_LIGHTHITOPT, light, shadow}, {KxSURFM_LIGHTHITOPTM, light, shadow},
                {KxSURFM_AXHITOPT, {target.x, target.y, 0}, axis},
            };
            for (const Variant& v : variants) {
                KxVECTOR dir = v.method == KxSURFM_AXHITOPT
                                   ? KxVECTOR{0, 0, 1}
                                   : triUnit({target.x - v.origin.x, target.y - v.origin.y, target.z - v.origin.z});
                double rt, wb, wc;
                bool inside = refTriangle(v.origin, dir, a, b, c, &rt, &wb, &wc);
                double wa = 1 - wb - wc;
                if (std::fabs(wb) < 1e-7 || std::fabs(wc) < 1e-7 || std::fabs(wa) < 1e-7) continue;
                aim(v.origin, dir);
                int64_t got = hit(t, v.method, v.data);
                total++;
                ASSERT_EQ(got != 0, inside && rt > 0) << "variant " << v.method << " trial " << trial;
                if (!got) continue;
                hits++;
                EXPECT_NEAR(ray_.scratch->dist, rt, 1e-9 * (1 + std::fabs(rt))) << v.method;
                const double* w = own(ray_.scratch);
                EXPECT_NEAR(w[0], wc, 1e-9);
                EXPECT_NEAR(w[1], wb, 1e-9);
                EXPECT_NEAR(w[2], wa, 1e-9);
                EXPECT_NEAR(ray_.scratch->point.z, v.origin.z + rt * dir.z, 1e-9);
            }
        }
    }
    EXPECT_GT(hits, total / 10);
}

// best and minDist as offsets from the crossing at t0; a NaN offset stands for "none" (infinite best, 0 limit).
struct StriLimitCase {
    const char* name;
    uint32_t method;
    double bestOffset, minOffset;
    int64_t expected;
};

TEST_F(STri, DistanceLimitsPerVariant) {
    void* t = tri({-1, -1, 4}, {1, -1, 4}, {-1, 1, 4});
    const double none = std::nan("");
    const StriLimitCase cases[] = {
        {"OPT refuses at minDist", KxSURFM_RAYHITOPT, none, 0, 0},
        {"OPTM accepts at minDist", KxSURFM_RAYHITOPTM, none, 0, 1},
        {"OPTM accepts before minDist", KxSURFM_RAYHITOPTM, none, 1, 1},
        {"OPT refuses at best", KxSURFM_RAYHITOPT, 0, none, 0},
        {"OPTM refuses at best", KxSURFM_RAYHITOPTM, 0, none, 0},
        {"OPT between the limits", KxSURFM_RAYHITOPT, 0.1, -0.1, 1},
        {"AX refuses at minDist", KxSURFM_AXHITOPT, none, 0, 0},
        {"AX between the limits", KxSURFM_AXHITOPT, 0.1, -0.1, 1},
    };
    double* axis = block(KxCLID_STRIANGLE, t, KxSURFA_AxDataSize, KxSURFM_INITAXDATA);
    for (const StriLimitCase& c : cases) {
        bool ax = c.method == KxSURFM_AXHITOPT;
        aim(ax ? KxVECTOR{-0.2, -0.2, 0} : KxVECTOR{0, 0, 0}, ax ? KxVECTOR{0, 0, 1} : KxVECTOR{-0.05, -0.05, 1});
        double t0 = ax ? 4.0 : 4.0 / ray_.dir.z;
        ray_.best->dist = std::isnan(c.bestOffset) ? 1e30 : t0 + c.bestOffset;
        ray_.minDist = std::isnan(c.minOffset) ? 0 : t0 + c.minOffset;
        EXPECT_EQ(hit(t, c.method, ax ? axis : nullptr), c.expected) << c.name;
    }
}

TEST_F(STri, FromSurfaceRefusedWithoutWritingTheDistance) {
    void* t = tri({-1, -1, 4}, {1, -1, 4}, {-1, 1, 4});
    aim({0, 0, 0}, {-0.05, -0.05, 1});
    ray_.fromSurface = t;
    EXPECT_EQ(hit(t, KxSURFM_RAYHIT), 0);
    EXPECT_EQ(ray_.scratch->dist, -12345);
    EXPECT_EQ(hit(t, KxSURFM_LIGHTHIT), 1); // the light variant has no self test
}

TEST_F(STri, NearlyParallelLightRays) {
    void* t = tri({-1, -1, 0}, {1, -1, 0}, {-1, 1, 0});
    KxVECTOR dir{1, 0, 1e-11};
    KxVECTOR origin{-0.5, -0.5, -1e-11};
    double* shadow = block(KxCLID_STRIANGLE, t, KxSURFA_ShadowDataSize, KxSURFM_INITSHADOWDATA, origin);
    aim(origin, dir);
    ray_.dir = dir; // |P| = 1e-11 exactly
    EXPECT_EQ(hit(t, KxSURFM_LIGHTHITOPT, shadow), 0);
    EXPECT_EQ(hit(t, KxSURFM_LIGHTHITOPTM, shadow), 0);
    EXPECT_EQ(hit(t, KxSURFM_LIGHTHIT), 1);
    EXPECT_NEAR(ray_.scratch->dist, 1, 1e-9);
}

TEST_F(STri, PositionDataLowerBound) {
    // Plane z = 4; the foot of the origin (0, 0, 4) lies within the radius: minDist = 4.
    void* near = tri({-1, -1, 4}, {1, -1, 4}, {-1, 1, 4});
    EXPECT_DOUBLE_EQ(minDistOf(block(KxCLID_STRIANGLE, near, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA)), 4);
    // Far to the side: the nearest point of the disc around the centre.
    void* far = tri({9, -1, 3}, {11, -1, 3}, {10, 1, 3});
    double r = 0;
    KxVECTOR c{};
    KxGetAttrs(far, KxSURFA_Radius, &r, KxSURFA_Cog, &c, KxTAG_END);
    double s = std::sqrt(c.x * c.x + c.y * c.y) - r;
    EXPECT_NEAR(minDistOf(block(KxCLID_STRIANGLE, far, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA)),
                std::sqrt(s * s + 9), 1e-12);
    // All corners equal: radius 0.
    void* dot = tri({3, 4, 2}, {3, 4, 2}, {3, 4, 2});
    EXPECT_EQ(KxSendMsgA3(dot, KxSURFM_QUERYAXDATA, 0, 0, nullptr), 0);
    aim({0, 0, 0}, {3, 4, 2});
    EXPECT_EQ(hit(dot, KxSURFM_RAYHIT), 0);
}

struct StriCullCase {
    const char* name;
    int64_t boolFlags;
    int64_t invert;
    int64_t originInside;
    bool frontView;
    bool expectData;
};

TEST_F(STri, ConvexFacesCulledBySide) {
    const StriCullCase cases[] = {
        {"outside, back", 0, 0, 0, false, false},
        {"outside, front", 0, 0, 0, true, true},
        {"inside, front", 0, 0, 1, true, false},
        {"inside, back", 0, 0, 1, false, true},
        {"hollow never culled", 0x001, 0, 0, false, true},
        {"trim by siblings never culled", 0x004, 0, 0, false, true},
        {"intersection operand culled", 0x002, 1, 0, false, false},
        {"inverted parent not culled", 0, 1, 0, false, true},
    };
    for (const StriCullCase& c : cases) {
        triParentInvert = c.invert;
        triParentInside = c.originInside;
        // Face in the plane z = 4 whose outward normal points to -z (towards the origin) or +z.
        KxVECTOR v[3] = {{-1, -1, 4}, {1, -1, 4}, {-1, 1, 4}};
        KxVECTOR outward{0, 0, c.frontView ? -1.0 : 1.0};
        void* t = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxSTRIA_GeometricNormal, &outward,
                                      KxSTRIA_Convex, 1, KxSURFA_Parent, parent(), KxTAG_END));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(KxSendMsgA3(t, KxFRHM_BOOLOP, 0, c.boolFlags, nullptr), 1) << c.name;
        int64_t answer = KxSendMsgA3(t, KxSURFM_QUERYPOSDATA, 0, 0, nullptr);
        EXPECT_EQ(answer != 0, c.expectData) << c.name;
    }
}

TEST_F(STri, AxisDataNeedsAPlaneAcrossZ) {
    void* vertical = tri({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(KxSendMsgA3(vertical, KxSURFM_QUERYAXDATA, 0, 0, nullptr), 0);
    void* flat = tri({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    EXPECT_NE(KxSendMsgA3(flat, KxSURFM_QUERYAXDATA, 0, 0, nullptr), 0);
    void* through = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); // contains the view origin
    EXPECT_EQ(KxSendMsgA3(through, KxSURFM_QUERYPOSDATA, 0, 0, nullptr), 0);
}

TEST_F(STri, UvAndNormalInterpolation) {
    KxVECTOR v[3] = {{0, 0, 4}, {2, 0, 4}, {0, 2, 4}};
    double us[3] = {0.25, 1, 0};
    void* onlyU = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxSTRIA_U, us, KxTAG_END));
    void* none = tri(v[0], v[1], v[2]);
    // Normals that interpolate to zero at the hit.
    KxVECTOR normals[3] = {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}};
    void* zero = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxSTRIA_Normals, normals, KxTAG_END));
    void* s = sample();
    double* n = channel(s, KxCLID_NORMALCHANNEL);
    double* uvc = channel(s, KxCLID_LSCCHANNEL);
    ASSERT_TRUE(n && uvc);

    aim({0, 0, 0}, {1, 0, 4}); // weights A 0.5, B 0.5, C 0
    ASSERT_EQ(hit(onlyU, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    double out[3] = {7, 7, 7};
    EXPECT_EQ(KxSendMsgA3(onlyU, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, out),
              reinterpret_cast<intptr_t>(onlyU));
    EXPECT_NEAR(out[0], 0.625, 1e-12);
    EXPECT_EQ(out[1], 0); // V is 0 at every corner
    EXPECT_EQ(out[2], 0);
    double unchanged[3] = {7, 8, 9};
    aim({0, 0, 0}, {1, 0, 4});
    ASSERT_EQ(hit(none, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    KxSendMsgA3(none, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&ray_), 0, unchanged);
    EXPECT_EQ(unchanged[0], 7);
    EXPECT_EQ(unchanged[2], 9);

    aim({0, 0, 0}, {1, 0, 4});
    ASSERT_EQ(hit(zero, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    ASSERT_EQ(KxSendMsgA3(zero, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 1);
    EXPECT_FALSE(std::isnan(n[0]) || std::isnan(n[1]) || std::isnan(n[2]));
    EXPECT_NEAR(n[2], 0, 1e-12);
}

TEST_F(STri, DerivativesMoveCoordinatesAndUv) {
    KxVECTOR v[3] = {{0, 0, 4}, {2, 0, 4}, {0, 2, 4}};
    double us[3] = {0, 1, 0}, vs[3] = {0, 0, 1};
    void* t = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxSTRIA_U, us, KxSTRIA_V, vs, KxTAG_END));
    aim({0, 0, 0}, {0.5, 0.5, 4});
    ASSERT_EQ(hit(t, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    void* s1 = sample();
    void* s2 = sample();
    for (void* s : {s1, s2}) {
        ASSERT_EQ(KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 1);
        double* c = channel(s, KxCLID_ASCCHANNEL);
        ASSERT_NE(c, nullptr);
        c[0] = 0.5, c[1] = 0.5, c[2] = 4;
    }
    ASSERT_EQ(KxSendMsgA3(t, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&ray_), reinterpret_cast<intptr_t>(s1),
                          s2),
              reinterpret_cast<intptr_t>(t));
    double* c1 = channel(s1, KxCLID_ASCCHANNEL);
    double* c2 = channel(s2, KxCLID_ASCCHANNEL);
    double* uv1 = channel(s1, KxCLID_LSCCHANNEL);
    double* uv2 = channel(s2, KxCLID_LSCCHANNEL);
    // Normal (0, 0, 1): t1 = (h, 0, 0), t2 = n x t1 = (0, h, 0); u = x / 2, v = y / 2.
    EXPECT_NEAR(c1[0], 0.5 + 1e-3, 1e-12);
    EXPECT_NEAR(c2[1], 0.5 + 1e-3, 1e-12);
    EXPECT_NEAR(uv1[0], 0.25 + 0.5e-3, 1e-9);
    EXPECT_NEAR(uv2[1], 0.25 + 0.5e-3, 1e-9);
}

TEST_F(STri, TransformMovesCornersAndPlane) {
    void* t = tri({-1, -1, 0}, {1, -1, 0}, {-1, 1, 0});
    KxMATRIX m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1}}; // translation by 3 along z
    EXPECT_NE(KxSendMsgA3(t, KxRM_TRANSFORM, 0, 0, &m), 0);
    aim({0, 0, 0}, {-0.1, -0.1, 1});
    ASSERT_EQ(hit(t, KxSURFM_RAYHITOPT), 1);
    EXPECT_NEAR(ray_.scratch->dist, 3 * std::sqrt(1.02), 1e-12);
}

// Tags written and read back give the same triangle; a truncated or miscounted stream fails cleanly.
TEST_F(STri, TagsRoundTrip) {
    KxVECTOR v[3] = {{-1, -1, 4}, {1, -1, 4}, {-1, 1, 4}};
    KxVECTOR normals[3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    double us[3] = {0, 1, 0}, vs[3] = {0, 0, 1};
    KxVECTOR geo{0, 0, -1};
    int64_t tags[] = {KxSTRIA_Vertices, reinterpret_cast<intptr_t>(v), KxSTRIA_Normals, reinterpret_cast<intptr_t>(normals),
                      KxSTRIA_U, reinterpret_cast<intptr_t>(us), KxSTRIA_V, reinterpret_cast<intptr_t>(vs),
                      KxSTRIA_GeometricNormal, reinterpret_cast<intptr_t>(&geo), KxSTRIA_Convex, 1, 0, 0};
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(kxWriteTagList(file, KxCLID_STRIANGLE, reinterpret_cast<KxTagItem*>(tags)), 1);
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_STRIANGLE, &arena, &back), 1);
    ASSERT_EQ(back.size(), 7u);
    void* copy = keep(KxObjectCreateA(KxCLID_STRIANGLE, back.data()));
    void* orig = keep(KxObjectCreateA(KxCLID_STRIANGLE, reinterpret_cast<KxTagItem*>(tags)));
    ASSERT_TRUE(copy && orig);
    for (KxVECTOR d : {KxVECTOR{-0.1, -0.1, 1}, KxVECTOR{0.3, 0.1, 1}, KxVECTOR{0.3, 0.3, 1}}) {
        aim({0, 0, 0}, d);
        int64_t a = hit(orig, KxSURFM_RAYHITOPT);
        double da = ray_.scratch->dist;
        aim({0, 0, 0}, d);
        EXPECT_EQ(hit(copy, KxSURFM_RAYHITOPT), a);
        EXPECT_EQ(ray_.scratch->dist, da);
    }
    // Every shorter stream fails.
    size_t whole = state.bytes.size();
    for (size_t cut = 0; cut + 4 < whole; cut += 12) {
        KxMemStream part;
        part.bytes.assign(state.bytes.begin(), state.bytes.begin() + long(cut));
        void* f = kxMemStreamCreate(&part);
        KxArena a2;
        std::vector<KxTagItem> items;
        EXPECT_EQ(kxReadTagList(f, KxCLID_STRIANGLE, &a2, &items), 0) << cut;
        KxObjectDelete(f);
    }
    // A corner array of two elements is refused, not read past.
    KxMemStream bad;
    int32_t words[] = {int32_t(KxSTRIA_Vertices), 2};
    kxMemPut(&bad, words, sizeof(words));
    for (int32_t i = 0; i < 6; i++) {
        double x = i;
        kxMemPut(&bad, &x, 8);
    }
    void* f = kxMemStreamCreate(&bad);
    KxArena a3;
    std::vector<KxTagItem> items;
    {
        ReportCapture capture;
        EXPECT_EQ(kxReadTagList(f, KxCLID_STRIANGLE, &a3, &items), 0);
    }
    KxObjectDelete(f);
    KxObjectDelete(file);
}

} // namespace

namespace {

class STriPoints : public STri {};

// Point channels given at creation are copied and interpolated with the weights; a description of fewer
// points than corners is refused instead of being read past its end.
TEST_F(STriPoints, ChannelsInterpolateAndShortDescriptionsAreRefused) {
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double values[3] = {1, 3, 7};
    double* channels[1] = {values};
    KxPointChannelDesc desc{};
    desc.count = 1;
    desc.types = types;
    desc.values = channels;
    desc.pointCount = 3;
    KxVECTOR v[3] = {{0, 0, 4}, {2, 0, 4}, {0, 2, 4}};
    void* t = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxFRSURFA_PointChannels, &desc, KxTAG_END));
    ASSERT_NE(t, nullptr);
    KxPointRenderAttrs* attrs = nullptr;
    KxGetAttrs(t, KxFRSURFA_PointRenderAttrs, &attrs, KxTAG_END);
    ASSERT_NE(attrs, nullptr);
    EXPECT_NE(attrs->values[0], values); // copied
    aim({0, 0, 0}, {0.5, 0.5, 4}); // weights A 0.5, B 0.25, C 0.25
    ASSERT_EQ(hit(t, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    void* s = sample();
    ASSERT_EQ(KxSendMsgA3(t, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 1);
    double* turbidity = channel(s, KxCLID_TURBIDITYCHANNEL);
    ASSERT_NE(turbidity, nullptr);
    EXPECT_NEAR(turbidity[0], 0.5 * 1 + 0.25 * 3 + 0.25 * 7, 1e-12);

    desc.pointCount = 2;
    ReportCapture capture;
    EXPECT_EQ(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxFRSURFA_PointChannels, &desc, KxTAG_END),
              nullptr);
    EXPECT_NE(capture.text().find("3 needed"), std::string::npos);
}

} // namespace

namespace {

// Channel link maps named point channels to the sample's channels; an unknown name answers 0 with its text.
TEST_F(STriPoints, ChannelLinkReportsUnknownNames) {
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double values[3] = {1, 3, 7};
    double* channels[1] = {values};
    char name[] = "nosuchchannel";
    char* names[1] = {name};
    KxPointChannelDesc desc{};
    desc.count = 1;
    desc.types = types;
    desc.names = names;
    desc.values = channels;
    desc.pointCount = 3;
    KxVECTOR v[3] = {{0, 0, 4}, {2, 0, 4}, {0, 2, 4}};
    void* t = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxFRSURFA_PointChannels, &desc, KxTAG_END));
    ASSERT_NE(t, nullptr);
    void* s = sample();
    const char* message = nullptr;
    EXPECT_EQ(KxSendMsgA3(t, KxFRBOM_CHANNELLINK, 7, reinterpret_cast<intptr_t>(&message), s), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_NE(std::string(message).find("nosuchchannel"), std::string::npos);
    // Without point channels the link answers what the superclass answers.
    void* plain = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, v, KxTAG_END));
    EXPECT_NE(KxSendMsgA3(plain, KxFRBOM_CHANNELLINK, 7, reinterpret_cast<intptr_t>(&message), s), 0);
}

} // namespace
