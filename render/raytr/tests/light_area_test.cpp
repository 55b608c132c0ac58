// Area lights: strata and cells, sample weights, repeatable samples, counts limited to the stored
// points, spherical octants and cones, tag streams.
#include <cmath>
#include <cstring>
#include <vector>

#include "../../shade/fuzz/kxmemstream.h"
#include "kx/kxconvids.h"
#include "kx/kxfrls.h"
#include "shadetest.h"

namespace {

// What the shading callback saw, cast by cast.
struct AreaSeen {
    std::vector<KxVECTOR> from; // light points
    double weight = 0;          // sum of the Illumination's red
    double darkBelowX = -1e30;  // points with x below this are in shadow
};
AreaSeen areaSeen;

int32_t areaCallback(void*, void* l, void*, int64_t) {
    KxVECTOR at = *shtVec(l, KxCLID_ASCCHANNEL);
    areaSeen.from.push_back(at);
    if (at.x < areaSeen.darkBelowX) return 0;
    areaSeen.weight += shtVal(l, KxCLID_ILMCHANNEL)[0];
    return 1;
}

struct AreaQuery {
    KxLightQuery q;
    alignas(8) uint8_t scratch[136];
};

class LightAreaTest : public ShadeTest {
  protected:
    void SetUp() override {
        ShadeTest::SetUp();
        areaSeen = {};
        ASSERT_EQ(KxRegisterFR1DLightClass(app_), 1);
        ASSERT_EQ(KxRegisterFR2DLightClass(app_), 1);
        ASSERT_EQ(KxRegisterFR3DLightClass(app_), 1);
        query_.q.shadowed = query_.q.unshadowed = areaCallback;
        light_ = ownSample();
        surface_ = ownSample();
        ASSERT_NE(surface_, nullptr);
    }
    void TearDown() override {
        for (void* o : lights_)
            KxObjectDelete(o);
        for (void* b : blocks_)
            KxFreeMem(b);
        ShadeTest::TearDown();
    }
    void* keep(void* o) {
        if (o) lights_.push_back(o);
        return o;
    }
    int64_t castAt(void* light, KxVECTOR at) {
        areaSeen.from.clear();
        areaSeen.weight = 0;
        *shtVec(surface_, KxCLID_ASCCHANNEL) = at;
        return KxSendMsgA3(light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(light_),
                           reinterpret_cast<intptr_t>(surface_), &query_);
    }
    void* linear(std::vector<KxVECTOR> pts, int32_t sampling) {
        return keep(KxObjectCreate(KxCLID_FR1DLIGHT, KxFRLS1A_Points, pts.data(), KxFRLS1A_Count, int32_t(pts.size()),
                                   KxFRLS1A_Sampling, sampling, KxFRLSA_Color, white_, KxTAG_END));
    }
    void* grid(int32_t nu, int32_t nv, int32_t sampling) {
        std::vector<KxVECTOR> pts;
        for (int32_t j = 0; j < nv; j++)
            for (int32_t i = 0; i < nu; i++)
                pts.push_back({double(i), double(j), 0});
        return keep(KxObjectCreate(KxCLID_FR2DLIGHT, KxFRLS2A_Points, pts.data(), KxFRLS2A_Columns, nu, KxFRLS2A_Rows,
                                   nv, KxFRLS2A_Sampling, sampling, KxFRLSA_Color, white_, KxTAG_END));
    }
    AreaQuery query_{};
    void* light_ = nullptr;
    void* surface_ = nullptr;
    std::vector<void*> lights_, blocks_;
    const double white_[3] = {1, 1, 1};
};

TEST_F(LightAreaTest, RegistrationReservesTheLargestScratch) {
    int32_t size = 0;
    KxGetClassAttrs(KxCLID_FRLIGHTSOURCE, KxFRLSA_ShadeNodeSize, &size, KxTAG_END);
    EXPECT_EQ(size, 136);
    for (uint32_t clid : {KxCLID_FR1DLIGHT, KxCLID_FR2DLIGHT, KxCLID_FR3DLIGHT})
        EXPECT_EQ(KxClassIdIsOfKind(clid, KxCLID_FRLIGHTSOURCE), 1) << clid;
}

TEST_F(LightAreaTest, LinearLightStrataAndWeights) {
    struct Case {
        int32_t sampling;
        double darkBelowX;
        size_t casts;
        int64_t answer;
        double weight;
    };
    // Segment x from 0 to 1; with n = 2 strata, stratum 0 lies below x = 0.5.
    const Case cases[] = {
        {0, -1, 3, 1, 1},        // fully lit: 1 + 2
        {0, 2, 3, 0, 0},         // fully dark
        {0, 0.5, 7, 1, 0.5},     // the strata differ: 1 + 6
        {3, -1, 1 + 2 * 4, 1, 1} // n = 5
    };
    for (const Case& c : cases) {
        void* l = linear({{0, 0, 0}, {1, 0, 0}}, c.sampling);
        ASSERT_NE(l, nullptr);
        areaSeen.darkBelowX = c.darkBelowX;
        EXPECT_EQ(castAt(l, {0.3, 0, 5}), c.answer) << c.sampling << " " << c.darkBelowX;
        EXPECT_EQ(areaSeen.from.size(), c.casts) << c.sampling << " " << c.darkBelowX;
        EXPECT_NEAR(areaSeen.weight, c.weight, 1e-12) << c.sampling << " " << c.darkBelowX;
    }
}

TEST_F(LightAreaTest, LinearStratumSamplesStayInTheirStratum) {
    const int32_t n = 4;
    void* l = linear({{0, 0, 0}, {1, 0, 0}}, n - 2);
    castAt(l, {0.3, 0.2, 5});
    ASSERT_EQ(areaSeen.from.size(), size_t(1 + 2 * (n - 1)));
    EXPECT_LT(areaSeen.from[0].x, 1.0 / n);
    for (int32_t i = 1; i < n; i++)
        for (int32_t k = 0; k < 2; k++) {
            double x = areaSeen.from[size_t(1 + 2 * (i - 1) + k)].x;
            EXPECT_GE(x, double(i) / n * 0.999999999 - 1e-12) << i;
            EXPECT_LE(x, double(i + 1) / n * 0.999999999 + 1e-12) << i;
        }
}

TEST_F(LightAreaTest, SurfaceLightCellsAndWeights) {
    struct Case {
        int32_t sampling, cu, cv;
    };
    const Case cases[] = {{0, 2, 2}, {1, 2, 3}, {3, 3, 4}, {200, 50, 50}};
    for (const Case& c : cases) {
        void* l = grid(3, 3, c.sampling);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(castAt(l, {1, 1, 5}), 1);
        size_t expected = size_t(c.cu + (c.cv - 1) + 2 * (c.cu - 1) * (c.cv - 1));
        EXPECT_EQ(areaSeen.from.size(), expected) << c.sampling;
        EXPECT_NEAR(areaSeen.weight, 1, 1e-9) << c.sampling;
        for (const KxVECTOR& p : areaSeen.from) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 2);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 2);
        }
    }
}

TEST_F(LightAreaTest, SamplesRepeatInEveryRender) {
    void* a = linear({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 2);
    void* b = grid(4, 3, 2);
    double size = 2;
    KxVECTOR c{0, 0, 3};
    void* s = keep(KxObjectCreate(KxCLID_FR3DLIGHT, KxFRLS3A_Center, &c, KxFRLS3A_Size, &size, KxFRLSA_Color, white_,
                                  KxTAG_END));
    for (void* l : {a, b, s}) {
        castAt(l, {0.25, 0.5, -4});
        std::vector<KxVECTOR> first = areaSeen.from;
        castAt(l, {0.25, 0.5, -4});
        ASSERT_EQ(first.size(), areaSeen.from.size());
        for (size_t i = 0; i < first.size(); i++) {
            EXPECT_EQ(first[i].x, areaSeen.from[i].x);
            EXPECT_EQ(first[i].y, areaSeen.from[i].y);
            EXPECT_EQ(first[i].z, areaSeen.from[i].z);
        }
        castAt(l, {0.75, 0.5, -4}); // another point draws other samples
        bool differs = false;
        for (size_t i = 0; i < std::min(first.size(), areaSeen.from.size()); i++)
            differs = differs || first[i].x != areaSeen.from[i].x || first[i].y != areaSeen.from[i].y;
        EXPECT_TRUE(differs);
    }
}

TEST_F(LightAreaTest, SphericalLightOctants) {
    double size = 2;
    KxVECTOR c{0, 0, 0};
    void* s = keep(KxObjectCreate(KxCLID_FR3DLIGHT, KxFRLS3A_Center, &c, KxFRLS3A_Size, &size, KxFRLSA_Color, white_,
                                  KxTAG_END));
    EXPECT_EQ(castAt(s, {0, 0, 10}), 8);
    EXPECT_EQ(areaSeen.from.size(), 32u);
    EXPECT_NEAR(areaSeen.weight, 1, 1e-12);
    for (const KxVECTOR& p : areaSeen.from)
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1, 1e-9);
    areaSeen.darkBelowX = 0; // half the sphere in shadow: the lit half's four octants
    EXPECT_EQ(castAt(s, {0, 0, 10}), 4);
    areaSeen.darkBelowX = 5;
    EXPECT_EQ(castAt(s, {0, 0, 10}), 0);
    double r = 0;
    KxGetAttrs(s, KxFRLSA_Size, &r, KxTAG_END);
    EXPECT_EQ(r, 1);
    // Sampling 10: N = 16, M = 4; a lit point gets 4 + 4 per octant and the weights still add to 1.
    void* t = keep(KxObjectCreate(KxCLID_FR3DLIGHT, KxFRLS3A_Center, &c, KxFRLS3A_Size, &size, KxFRLS3A_Sampling, 10,
                                  KxFRLSA_Color, white_, KxTAG_END));
    areaSeen.darkBelowX = -1e30;
    EXPECT_EQ(castAt(t, {0, 0, 10}), 8);
    EXPECT_EQ(areaSeen.from.size(), 64u);
    EXPECT_NEAR(areaSeen.weight, 1, 1e-12);
}

TEST_F(LightAreaTest, SphericalConeLimitsTheLight) {
    double size = 0.001, outer = 0.5, inner = 0.9, none = 0;
    KxVECTOR c{0, 0, 0}, axis{0, 0, 1}, zero{0, 0, 0};
    void* s = keep(KxObjectCreate(KxCLID_FR3DLIGHT, KxFRLS3A_Center, &c, KxFRLS3A_Size, &size, KxFRLS3A_Dir, &axis,
                                  KxFRLS3A_Angle, &outer, KxFRLS3A_SmoothingAngle, &inner, KxFRLSA_Color, white_,
                                  KxTAG_END));
    int32_t finite = -1;
    KxGetAttrs(s, KxFRLSA_HasFiniteAngle, &finite, KxTAG_END);
    EXPECT_EQ(finite, 1);
    EXPECT_EQ(castAt(s, {0, 0, 100}), 8);
    EXPECT_NEAR(areaSeen.weight, 1, 1e-4);
    EXPECT_EQ(castAt(s, {0, 100, 1}), 0);
    double t = 0.7, q = std::sqrt(1 - t * t);
    castAt(s, {100 * q, 0, 100 * t});
    EXPECT_NEAR(areaSeen.weight, 0.5, 1e-3);
    for (auto [dir, angle] : {std::pair{&zero, &outer}, std::pair{&axis, &none}}) {
        void* open = keep(KxObjectCreate(KxCLID_FR3DLIGHT, KxFRLS3A_Center, &c, KxFRLS3A_Size, &size, KxFRLS3A_Dir, dir,
                                         KxFRLS3A_Angle, angle, KxFRLSA_Color, white_, KxTAG_END));
        KxGetAttrs(open, KxFRLSA_HasFiniteAngle, &finite, KxTAG_END);
        EXPECT_EQ(finite, 0);
        EXPECT_EQ(castAt(open, {0, 100, -1}), 8);
    }
}

TEST_F(LightAreaTest, SphericalPointAtTheSampleGetsTheTinyDistance) {
    double size = 0;
    KxVECTOR c{1, 2, 3};
    void* s = keep(KxObjectCreate(KxCLID_FR3DLIGHT, KxFRLS3A_Center, &c, KxFRLS3A_Size, &size, KxFRLSA_Color, white_,
                                  KxTAG_END));
    *shtVec(surface_, KxCLID_ASCCHANNEL) = c;
    KxSendMsgA3(s, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(light_), reinterpret_cast<intptr_t>(surface_),
                &query_);
    EXPECT_EQ(*shtVal(light_, KxCLID_ZCHANNEL), 1e-8);
    EXPECT_EQ(shtVec(light_, KxCLID_RAYCHANNEL)->y, 1);
}

// A count or grid size set above what creation copied is limited to it: casting never reads past.
TEST_F(LightAreaTest, SetCannotRaiseCountsAboveTheCopiedPoints) {
    void* l = linear({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0);
    EXPECT_NE(KxSetAttrs(l, KxFRLS1A_Count, 1000, KxTAG_END), -1);
    int32_t count = 0;
    KxGetAttrs(l, KxFRLS1A_Count, &count, KxTAG_END);
    EXPECT_EQ(count, 3);
    castAt(l, {0, 0, 5});
    for (const KxVECTOR& p : areaSeen.from)
        EXPECT_LE(p.x, 2);
    KxSetAttrs(l, KxFRLS1A_Count, 2, KxTAG_END);
    castAt(l, {0, 0, 5});
    for (const KxVECTOR& p : areaSeen.from)
        EXPECT_LE(p.x, 1);
    void* g = grid(2, 2, 0);
    KxSetAttrs(g, KxFRLS2A_Columns, 60, KxFRLS2A_Rows, 70, KxTAG_END);
    int32_t nu = 0, nv = 0;
    KxGetAttrs(g, KxFRLS2A_Columns, &nu, KxFRLS2A_Rows, &nv, KxTAG_END);
    EXPECT_EQ(nu, 2);
    EXPECT_EQ(nv, 2);
    EXPECT_EQ(castAt(g, {0.5, 0.5, 5}), 1);
    EXPECT_NEAR(areaSeen.weight, 1, 1e-9);
    // Fewer than two points or columns: no light, no read.
    KxSetAttrs(l, KxFRLS1A_Count, 1, KxTAG_END);
    EXPECT_EQ(castAt(l, {0, 0, 5}), 0);
    void* empty = keep(KxObjectCreate(KxCLID_FR1DLIGHT, KxFRLS1A_Count, 5, KxFRLSA_Color, white_, KxTAG_END));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(castAt(empty, {0, 0, 5}), 0);
}

TEST_F(LightAreaTest, PositionAndSizeOfThePoints) {
    void* l = linear({{0, 0, 0}, {2, 0, 0}}, 0);
    KxVECTOR pos{};
    double size = 0;
    KxGetAttrs(l, KxFRLSA_Position, &pos, KxFRLSA_Size, &size, KxTAG_END);
    EXPECT_EQ(pos.x, 1);
    EXPECT_EQ(size, 1);
    int32_t opt = -1;
    KxGetAttrs(l, KxFRLSA_OptimizePhotonEmission, &opt, KxTAG_END);
    EXPECT_EQ(opt, 0);
    KxMATRIX m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    m.m[3] = 5;
    KxSendMsgA3(l, KxRM_TRANSFORM, 0, 0, &m);
    KxGetAttrs(l, KxFRLSA_Position, &pos, KxTAG_END);
    EXPECT_EQ(pos.x, 6);
}

TEST_F(LightAreaTest, PhotonsLeaveFromTheExtent) {
    void* l = linear({{0, 0, 0}, {2, 0, 0}}, 0);
    void* g = grid(3, 3, 0);
    double size = 2;
    KxVECTOR c{0, 0, 0};
    void* s = keep(KxObjectCreate(KxCLID_FR3DLIGHT, KxFRLS3A_Center, &c, KxFRLS3A_Size, &size, KxTAG_END));
    KxPhotonEmission e{};
    uint32_t state[2] = {7, 9};
    for (int32_t i = 0; i < 20; i++) {
        KxPhotonRay r{};
        ASSERT_NE(KxSendMsgA3(l, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(state), reinterpret_cast<intptr_t>(&e), &r), 0);
        EXPECT_EQ(r.origin.y, 0);
        EXPECT_NEAR(r.dir.x * r.dir.x + r.dir.y * r.dir.y + r.dir.z * r.dir.z, 1, 1e-6);
        ASSERT_NE(KxSendMsgA3(g, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(state), reinterpret_cast<intptr_t>(&e), &r), 0);
        EXPECT_EQ(r.origin.z, 0);
        ASSERT_NE(KxSendMsgA3(s, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(state), reinterpret_cast<intptr_t>(&e), &r), 0);
        EXPECT_NEAR(std::sqrt(r.origin.x * r.origin.x + r.origin.y * r.origin.y + r.origin.z * r.origin.z), 1, 1e-9);
    }
}

TEST_F(LightAreaTest, TagsRoundTripThroughAStream) {
    std::vector<KxVECTOR> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    double size = 2, outer = 0.3, inner = 0.6;
    KxVECTOR c{0, 0, 0}, axis{0, 0, -1};
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    struct Case {
        uint32_t clid;
        std::vector<KxTagItem> tags;
    };
    const Case cases[] = {
        {KxCLID_FR1DLIGHT, {{KxFRLS1A_Points, 0, v(pts.data())}, {KxFRLS1A_Count, 0, 4}, {KxFRLS1A_Sampling, 0, 3}}},
        {KxCLID_FR2DLIGHT,
         {{KxFRLS2A_Points, 0, v(pts.data())}, {KxFRLS2A_Columns, 0, 2}, {KxFRLS2A_Rows, 0, 2}, {KxFRLS2A_Sampling, 0, 1}}},
        {KxCLID_FR3DLIGHT,
         {{KxFRLS3A_Center, 0, v(&c)}, {KxFRLS3A_Size, 0, v(&size)}, {KxFRLS3A_Dir, 0, v(&axis)},
          {KxFRLS3A_Angle, 0, v(&outer)}, {KxFRLS3A_SmoothingAngle, 0, v(&inner)}, {KxFRLS3A_Sampling, 0, 4}}},
    };
    for (const Case& cs : cases) {
        std::vector<KxTagItem> tags = cs.tags;
        tags.push_back({KxFRLSA_Color, 0, v(white_)});
        tags.push_back({KxTAG_END, 0, 0});
        KxMemStream st;
        void* stream = kxMemStreamCreate(&st);
        for (KxTagItem& t : tags)
            if (t.tag != KxTAG_END)
                ASSERT_NE(KxSendClassMsgA3(cs.clid, KxFRBOCM_WRITETAG, v(stream), v(tags.data()), &t), 0) << t.tag;
        std::vector<uint8_t> whole = st.bytes;
        for (size_t cut = whole.size() + 1; cut-- > 0;) {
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
                int64_t r = KxSendClassMsgA3(cs.clid, KxFRBOCM_READTAG, v(stream), 0, &item);
                bool pointer = item.tag == KxFRLS1A_Points || item.tag == KxFRLS2A_Points || item.tag == KxFRLS3A_Center ||
                               item.tag == KxFRLS3A_Size || item.tag == KxFRLS3A_Dir || item.tag == KxFRLS3A_Angle ||
                               item.tag == KxFRLS3A_SmoothingAngle || item.tag == KxFRLSA_Color;
                if (pointer && item.value) blocks_.push_back(reinterpret_cast<void*>(item.value));
                if (!r) {
                    ok = false;
                    break;
                }
                read.push_back(item);
            }
            if (cut != whole.size()) continue;
            ASSERT_TRUE(ok);
            read.push_back({KxTAG_END, 0, 0});
            void* a = keep(KxObjectCreateA(cs.clid, tags.data()));
            void* b = keep(KxObjectCreateA(cs.clid, read.data()));
            ASSERT_NE(b, nullptr);
            int64_t ra = castAt(a, {0.2, 0.7, -3});
            std::vector<KxVECTOR> fa = areaSeen.from;
            double wa = areaSeen.weight;
            int64_t rb = castAt(b, {0.2, 0.7, -3});
            EXPECT_EQ(ra, rb) << cs.clid;
            EXPECT_EQ(fa.size(), areaSeen.from.size()) << cs.clid;
            EXPECT_DOUBLE_EQ(wa, areaSeen.weight) << cs.clid;
        }
        KxObjectDelete(stream);
    }
}

// A stream whose count tag claims more points than its point tag holds makes a light of the points read.
TEST_F(LightAreaTest, StreamCountsCannotExceedThePointsRead) {
    std::vector<KxVECTOR> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    struct Case {
        uint32_t clid, pointsTag;
        std::vector<KxTagItem> claimed; // written as given; the points tag writes 4 points
        bool creates;
    };
    const Case cases[] = {
        {KxCLID_FR1DLIGHT, KxFRLS1A_Points, {{KxFRLS1A_Count, 0, 1000}}, true},
        {KxCLID_FR2DLIGHT, KxFRLS2A_Points, {{KxFRLS2A_Columns, 0, 10}, {KxFRLS2A_Rows, 0, 10}}, false},
        {KxCLID_FR2DLIGHT, KxFRLS2A_Points, {{KxFRLS2A_Columns, 0, 2}, {KxFRLS2A_Rows, 0, 2}}, true},
    };
    for (const Case& c : cases) {
        KxMemStream st;
        void* stream = kxMemStreamCreate(&st);
        KxTagItem writeList[] = {{c.pointsTag, 0, v(pts.data())}, {c.clid == KxCLID_FR1DLIGHT ? KxFRLS1A_Count : KxFRLS2A_Columns, 0, 4},
                                 {c.clid == KxCLID_FR1DLIGHT ? KxFRLS1A_Sampling : KxFRLS2A_Rows, 0, 1}, {KxTAG_END, 0, 0}};
        ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, v(stream), v(writeList), &writeList[0]), 0);
        for (const KxTagItem& t : c.claimed) {
            KxTagItem item = t;
            ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, v(stream), 0, &item), 0);
        }
        std::vector<KxTagItem> read;
        while (st.pos < st.bytes.size()) {
            int32_t id = 0;
            ASSERT_NE(KxSendMsgA3(stream, KxFM_READLONG, 0, 0, &id), 0);
            KxTagItem item{uint32_t(id), 0, 0};
            ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_READTAG, v(stream), 0, &item), 0);
            if (item.tag == c.pointsTag) blocks_.push_back(reinterpret_cast<void*>(item.value));
            read.push_back(item);
        }
        read.push_back({KxFRLSA_Color, 0, v(white_)});
        read.push_back({KxTAG_END, 0, 0});
        void* l = keep(KxObjectCreateA(c.clid, read.data()));
        KxObjectDelete(stream);
        if (!c.creates) {
            EXPECT_EQ(l, nullptr);
            EXPECT_FALSE(reports_.empty());
            continue;
        }
        ASSERT_NE(l, nullptr);
        if (c.clid == KxCLID_FR1DLIGHT) {
            int32_t count = 0;
            KxGetAttrs(l, KxFRLS1A_Count, &count, KxTAG_END);
            EXPECT_EQ(count, 4);
        }
        EXPECT_EQ(castAt(l, {0.5, 0.5, 3}), 1);
    }
}

// Point arrays are known by the last sixteen read: a list whose first array was pushed out by more of them,
// or that carries the points twice at all, makes no light, and the writer writes no points for it.
TEST_F(LightAreaTest, PointsGivenTwiceAreNotTrusted) {
    std::vector<KxVECTOR> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    struct Case {
        uint32_t clid, pointsTag;
        std::vector<KxTagItem> claimed; // written after the arrays
    };
    const Case cases[] = {
        {KxCLID_FR1DLIGHT, KxFRLS1A_Points, {{KxFRLS1A_Count, 0, 100000}}},
        {KxCLID_FR2DLIGHT, KxFRLS2A_Points, {{KxFRLS2A_Columns, 0, 300}, {KxFRLS2A_Rows, 0, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clid);
        KxMemStream st;
        void* stream = kxMemStreamCreate(&st);
        KxTagItem arrayList[] = {{c.pointsTag, 0, v(pts.data())}, {KxTAG_END, 0, 0}};
        // One point, then sixteen empty arrays.
        KxTagItem oneList[] = {{c.pointsTag, 0, v(pts.data())},
                               {c.clid == KxCLID_FR1DLIGHT ? KxFRLS1A_Count : KxFRLS2A_Columns, 0, 1},
                               {c.clid == KxCLID_FR1DLIGHT ? KxFRLS1A_Sampling : KxFRLS2A_Rows, 0, 1},
                               {KxTAG_END, 0, 0}};
        ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, v(stream), v(oneList), &oneList[0]), 0);
        for (int32_t i = 0; i < 16; i++)
            ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, v(stream), v(arrayList), &arrayList[0]), 0);
        for (const KxTagItem& t : c.claimed) {
            KxTagItem item = t;
            ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, v(stream), 0, &item), 0);
        }
        std::vector<KxTagItem> read;
        while (st.pos < st.bytes.size()) {
            int32_t id = 0;
            ASSERT_NE(KxSendMsgA3(stream, KxFM_READLONG, 0, 0, &id), 0);
            KxTagItem item{uint32_t(id), 0, 0};
            ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_READTAG, v(stream), 0, &item), 0);
            if (item.tag == c.pointsTag) blocks_.push_back(reinterpret_cast<void*>(item.value));
            read.push_back(item);
        }
        KxObjectDelete(stream);
        ASSERT_EQ(read.size(), 17 + c.claimed.size());
        read.push_back({KxFRLSA_Color, 0, v(white_)});
        read.push_back({KxTAG_END, 0, 0});
        reports_.clear();
        EXPECT_EQ(keep(KxObjectCreateA(c.clid, read.data())), nullptr);
        EXPECT_FALSE(reports_.empty());
        // Written again, the repeated points carry none.
        KxMemStream again;
        void* out = kxMemStreamCreate(&again);
        ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, v(out), v(read.data()), &read[0]), 0);
        KxObjectDelete(out);
        ASSERT_GE(again.bytes.size(), 8u);
        int32_t written = -1;
        std::memcpy(&written, again.bytes.data() + 4, 4);
        EXPECT_EQ(written, 0);
    }
}

} // namespace
