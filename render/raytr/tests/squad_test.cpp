// The camera-facing square: nothing before the camera information, every hit variant, edges, view data,
// texture coordinates, derivatives and tags.
#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "kx/kxrtshellids.h"
#include "tritest.h"

namespace {

class SQuad : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceQuadClass(app_), 1);
        prepareRay();
    }
    // A square of half side h at centre m, before the camera information.
    void* square(KxVECTOR m, double h) {
        return keep(KxObjectCreate(KxCLID_SQUAD, KxSQUADA_Center, &m, KxSQUADA_Size, &h, KxTAG_END));
    }
    // The camera of the tests looks along +z with x to the right and y up.
    void camera(void* q) {
        KxVECTOR hor{1, 0, 0}, ver{0, 1, 0}, dir{0, 0, 1};
        EXPECT_EQ(KxSendMsg(q, KxFRHM_CAMERAINFO, KxFRHA_Hor, &hor, KxFRHA_Ver, &ver, KxFRHA_Dir, &dir, KxTAG_END), 1);
    }
};

TEST_F(SQuad, NothingBeforeTheCameraInformation) {
    void* q = square({0, 0, 5}, 1);
    KxVECTOR buffer[4] = {};
    KxVECTOR* mask = buffer;
    KxGetAttrs(q, KxSURFA_Mask, &mask, KxTAG_END);
    EXPECT_EQ(mask, nullptr); // no mask to project
    for (uint32_t m : {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_RAYHITOPTM, KxSURFM_LIGHTHIT}) {
        aim({0, 0, 0}, {0, 0, 1});
        EXPECT_EQ(hit(q, m), 0) << m;
    }
    camera(q);
    mask = buffer;
    KxGetAttrs(q, KxSURFA_Mask, &mask, KxTAG_END);
    EXPECT_EQ(mask, buffer);
    EXPECT_EQ(buffer[0].x, -1);
    EXPECT_EQ(buffer[0].y, -1);
    EXPECT_EQ(buffer[2].x, 1);
    EXPECT_EQ(buffer[2].z, 5);
    aim({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(hit(q, KxSURFM_RAYHITOPT), 1);
}

struct SQuadCase {
    const char* name;
    uint32_t method;
    KxVECTOR origin, dir;
    double best, minDist;
    bool fromSelf;
    int64_t expected;
};

TEST_F(SQuad, HitVariantsAndEdges) {
    void* q = square({0, 0, 5}, 1);
    camera(q);
    double* axis = block(KxCLID_SQUAD, q, KxSURFA_AxDataSize, KxSURFM_INITAXDATA);
    KxVECTOR light{0, 0, -3};
    double* shadow = block(KxCLID_SQUAD, q, KxSURFA_ShadowDataSize, KxSURFM_INITSHADOWDATA, light);
    const SQuadCase cases[] = {
        {"centre", KxSURFM_RAYHIT, {0, 0, 0}, {0, 0, 1}, 1e30, 0, false, 1},
        {"edge a = h", KxSURFM_RAYHIT, {1, 0, 0}, {0, 0, 1}, 1e30, 0, false, 1},
        {"edge b = -h", KxSURFM_RAYHIT, {0, -1, 0}, {0, 0, 1}, 1e30, 0, false, 1},
        {"outside", KxSURFM_RAYHIT, {1.01, 0, 0}, {0, 0, 1}, 1e30, 0, false, 0},
        {"parallel", KxSURFM_RAYHIT, {0, 0, 5}, {1, 0, 0}, 1e30, 0, false, 0},
        {"self", KxSURFM_RAYHIT, {0, 0, 0}, {0, 0, 1}, 1e30, 0, true, 0},
        {"light ignores self", KxSURFM_LIGHTHIT, {0, 0, 0}, {0, 0, 1}, 1e30, 0, true, 1},
        {"behind", KxSURFM_RAYHIT, {0, 0, 6}, {0, 0, 1}, 1e30, 0, false, 0},
        {"OPT at minDist", KxSURFM_RAYHITOPT, {0, 0, 0}, {0, 0, 1}, 1e30, 5, false, 0},
        {"OPTM below minDist", KxSURFM_RAYHITOPTM, {0, 0, 0}, {0, 0, 1}, 1e30, 7, false, 1},
        {"OPTM negative distance", KxSURFM_RAYHITOPTM, {0, 0, 0}, {0, 0, -1}, 1e30, 0, false, 1},
        {"best at the plane", KxSURFM_RAYHITOPT, {0, 0, 0}, {0, 0, 1}, 5, 0, false, 0},
        {"axis", KxSURFM_AXHITOPT, {0.5, 0.5, 0}, {0, 0, 1}, 1e30, 0, false, 1},
        {"axis outside", KxSURFM_AXHITOPT, {2, 0.5, 0}, {0, 0, 1}, 1e30, 0, false, 0},
        {"light from its position", KxSURFM_LIGHTHITOPT, light, {0, 0, 1}, 1e30, 0, false, 1},
        {"light limited by best", KxSURFM_LIGHTHITOPT, light, {0, 0, 1}, 8, 0, false, 0},
    };
    for (const SQuadCase& c : cases) {
        aim(c.origin, c.dir, c.best, c.minDist);
        if (c.fromSelf) ray_.fromSurface = q;
        double* data = c.method == KxSURFM_AXHITOPT ? axis
                       : c.method == KxSURFM_LIGHTHITOPT || c.method == KxSURFM_LIGHTHITOPTM ? shadow
                                                                                               : nullptr;
        EXPECT_EQ(hit(q, c.method, data), c.expected) << c.name;
    }
    // The axis distance is the plane offset over N.z for every axis ray.
    aim({0.3, -0.2, 0}, {0, 0, 1});
    ASSERT_EQ(hit(q, KxSURFM_AXHITOPT, axis), 1);
    EXPECT_EQ(ray_.scratch->dist, 5);
}

TEST_F(SQuad, ViewDataLowerBounds) {
    void* nearq = square({0.5, 0, 5}, 1); // the foot of the origin lies within 1.42 h of the centre
    void* farq = square({10, 0, 5}, 1);
    camera(nearq);
    camera(farq);
    EXPECT_DOUBLE_EQ(minDistOf(block(KxCLID_SQUAD, nearq, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA)), 5);
    double f = 10 - 1.42;
    EXPECT_NEAR(minDistOf(block(KxCLID_SQUAD, farq, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA)),
                std::sqrt(f * f + 25), 1e-12);
    EXPECT_NEAR(minDistOf(block(KxCLID_SQUAD, farq, KxSURFA_ShadowDataSize, KxSURFM_INITSHADOWDATA, {10, 0, 1})), 4,
                1e-12);
    double r = 0;
    KxVECTOR c{};
    EXPECT_EQ(KxSendMsgA3(farq, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&r), 0, &c),
              reinterpret_cast<intptr_t>(farq));
    EXPECT_DOUBLE_EQ(r, 1.42);
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(KxSendMsgA3(farq, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr), 1);
}

TEST_F(SQuad, TextureChannelsAndDerivatives) {
    void* q = square({0, 0, 5}, 2);
    camera(q);
    void* s1 = sample();
    void* s2 = sample();
    aim({0, 0, 0}, {1, -2, 5}); // a = 1, b = -2
    ASSERT_EQ(hit(q, KxSURFM_RAYHITOPTM), 1);
    swapHits();
    ASSERT_EQ(KxSendMsgA3(q, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s1), 1);
    KxSendMsgA3(q, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s2);
    double* uv = channel(s1, KxCLID_LSCCHANNEL);
    double* n = channel(s1, KxCLID_NORMALCHANNEL);
    double* hor = channel(s1, KxCLID_SURFHORCHANNEL);
    ASSERT_TRUE(uv && n && hor);
    EXPECT_DOUBLE_EQ(uv[0], 0.75);
    EXPECT_NEAR(uv[1], 0, 1e-12);
    EXPECT_EQ(n[2], 1);
    EXPECT_EQ(hor[0], 1);
    double* c1 = channel(s1, KxCLID_ASCCHANNEL);
    double* c2 = channel(s2, KxCLID_ASCCHANNEL);
    c1[0] = c1[1] = c2[0] = c2[1] = 0;
    EXPECT_EQ(KxSendMsgA3(q, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&ray_),
                          reinterpret_cast<intptr_t>(s1), s2),
              reinterpret_cast<intptr_t>(q));
    EXPECT_NEAR(c1[0], 4e-3, 1e-15);
    EXPECT_NEAR(c2[1], 4e-3, 1e-15);
    EXPECT_NEAR(uv[0], 0.75 + 1e-3, 1e-15);
    EXPECT_NEAR(channel(s2, KxCLID_LSCCHANNEL)[1], 1e-3, 1e-12);
}

TEST_F(SQuad, TransformMovesTheCentreOnly) {
    void* q = square({0, 0, 5}, 1);
    camera(q);
    KxMATRIX m{{1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}};
    KxSendMsgA3(q, KxRM_TRANSFORM, 0, 0, &m);
    aim({3, 0, 0}, {0, 0, 1});
    ASSERT_EQ(hit(q, KxSURFM_RAYHIT), 1);
    EXPECT_EQ(ray_.scratch->dist, 6);
}

TEST_F(SQuad, TagsRoundTrip) {
    KxVECTOR m{1, 2, 3};
    double h = 0.25;
    int64_t tags[] = {KxSQUADA_Center, reinterpret_cast<intptr_t>(&m), KxSQUADA_Size, reinterpret_cast<intptr_t>(&h), 0, 0};
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_EQ(kxWriteTagList(file, KxCLID_SQUAD, reinterpret_cast<KxTagItem*>(tags)), 1);
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_SQUAD, &arena, &back), 1);
    void* q = keep(KxObjectCreateA(KxCLID_SQUAD, back.data()));
    KxVECTOR c{};
    double r = 0;
    KxGetAttrs(q, KxSURFA_Cog, &c, KxSURFA_Radius, &r, KxTAG_END);
    EXPECT_EQ(c.z, 3);
    EXPECT_DOUBLE_EQ(r, 1.42 * 0.25);
    KxMemStream part;
    part.bytes.assign(state.bytes.begin(), state.bytes.begin() + 20);
    void* f = kxMemStreamCreate(&part);
    std::vector<KxTagItem> items;
    EXPECT_EQ(kxReadTagList(f, KxCLID_SQUAD, &arena, &items), 0);
    KxObjectDelete(f);
    KxObjectDelete(file);
}

} // namespace
