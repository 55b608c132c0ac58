// Cube mapping: face choice per projection, face coordinates, frames, footprint and face sources.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../fuzz/kxmemstream.h"
#include "../fuzz/kxtaglistio.h"
#include "kx/kxmath.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
struct Cube : ShadeTest {
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterFrMapCubeClass(app_), 1);
        ASSERT_EQ(KxRegisterFrMapCubeClass(app_), 1);
        KxNewList(&sources_);
    }
    void TearDown() override {
        while (KxNode* n = kxFirstNode())
            KxRemove(n);
        ShadeTest::TearDown();
    }
    KxNode* kxFirstNode() { return sources_.head && sources_.head->succ ? sources_.head : nullptr; }
    // A linked material named name that writes Temp = (v, v, v) and scope 1.
    void* faceMaterial(const std::string& name, double v, void* proto) {
        void* material = keep(KxObjectCreate(KxCLID_FRMAT, KxRA_Name, name.c_str(), KxTAG_END));
        void* lev = level({});
        insert(material, lev);
        double value[3] = {v, v, v}, one = 1;
        insert(lev, node(KxCLID_RMPVEC, {1, KxCLID_TEMPCHANNEL, "Temp", 0}, {},
                         {{KxRMPVECA_Value, 0, int64_t(reinterpret_cast<intptr_t>(value))}}));
        insert(lev, node(KxCLID_RMPCON, {1, KxCLID_SCOPECHANNEL, "Scope", 0}, {},
                         {{KxRMPCONA_Value, 0, int64_t(reinterpret_cast<intptr_t>(&one))}}));
        char* text = nullptr;
        EXPECT_EQ(link(material, proto, &text), 1);
        KxAddTail(&sources_, static_cast<KxNode*>(material));
        return material;
    }
    KxList sources_;
};

const char* const cubeFaceNames[6] = {"front", "back", "top", "bottom", "left", "right"};

void* unitCube(int8_t projection, bool envOff, bool onlyFront = false) {
    KxVECTOR centre{0, 0, 0}, a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1};
    std::vector<KxTagItem> tags = {{KxFRMCUBEA_Center, 0, int64_t(reinterpret_cast<intptr_t>(&centre))},
                                   {KxFRMCUBEA_A, 0, int64_t(reinterpret_cast<intptr_t>(&a))},
                                   {KxFRMCUBEA_B, 0, int64_t(reinterpret_cast<intptr_t>(&b))},
                                   {KxFRMCUBEA_C, 0, int64_t(reinterpret_cast<intptr_t>(&c))},
                                   {KxFRMCUBEA_Projection, 0, projection}};
    if (envOff) tags.push_back({KxFRMCUBEA_EnvironmentMap, 0, 0});
    for (int f = 0; f < (onlyFront ? 1 : 6); f++)
        tags.push_back(
            {KxFRMCUBEA_MatFront + uint32_t(f), 0, int64_t(reinterpret_cast<intptr_t>(cubeFaceNames[f]))});
    tags.push_back({KxTAG_END, 0, 0});
    return KxObjectCreateA(KxCLID_FRMAPCUBE, tags.data());
}

TEST_F(Cube, FacesCoordinatesAndSources) {
    void* s = sample();
    for (int f = 0; f < 6; f++)
        faceMaterial(cubeFaceNames[f], f + 10, s);
    struct Case {
        int8_t projection;
        KxVECTOR p, normal, ray;
        double rn;
        int face;
        KxVECTOR m, mapY;
    } cases[] = {
        {0, {1, 1, 1}, {}, {}, 0, 0, {1, 1, 1}, {0, 1, 0}},              // tie goes to C
        {0, {0, -2, 1}, {}, {}, 0, 2, {0.5, 0.75, 2}, {0, 0, 1}},        // -B
        {0, {3, 1, -1}, {}, {}, 0, 5, {2.0 / 3, 4.0 / 6, 3}, {0, 1, 0}}, // +A: u' = -z
        {0, {0, 0, -4}, {}, {}, 0, 1, {0.5, 0.5, 4}, {0, 1, 0}},         // -C
        {2, {-0.2, 0.1, 0.3}, {-1, 0, 0}, {}, -1, 4, {0.8, 0.6, 0.2}, {0, 1, 0}},
        {2, {-0.2, 0.1, 0.3}, {-1, 0, 0}, {}, 1, 5, {0.2, 0.6, -0.2}, {0, 1, 0}},
        {1, {5, 5, 5}, {0, 0, 1}, {0, 0.6, -0.8}, 0, 0, {0.5, 0.5 * 0.75 + 0.5, 0.8}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face);
        void* cube = keep(unitCube(c.projection, true));
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(KxSendMsgA3(cube, KxFRMM_LINKTOSOURCE, 0, 0, &sources_), 1);
        KxSendMsg(s, KxRAYSMPM_INITIALIZE);
        memcpy(at(s, KxCLID_ASCCHANNEL), &c.p, 24);
        memcpy(at(s, KxCLID_BUMPEDNORMALCHANNEL), &c.normal, 24);
        memcpy(at(s, KxCLID_RAYCHANNEL), &c.ray, 24);
        at(s, KxCLID_RNCHANNEL)[0] = c.rn;
        at(s, KxCLID_SPOTSIZECHANNEL)[2] = 1;
        void* frame[4] = {s, nullptr, nullptr, nullptr};
        EXPECT_EQ(KxSendMsgA3(cube, KxFROM_EVALUATE, surfacePhase_, 0, frame), 1);
        const double* m = at(s, KxCLID_MATSPCOORDCHANNEL);
        EXPECT_NEAR(m[0], c.m.x, 1e-12);
        EXPECT_NEAR(m[1], c.m.y, 1e-12);
        EXPECT_NEAR(m[2], c.m.z, 1e-12);
        const double* mapY = at(s, KxCLID_VERTICALCHANNEL);
        EXPECT_NEAR(mapY[0], c.mapY.x, 1e-12);
        EXPECT_NEAR(mapY[1], c.mapY.y, 1e-12);
        EXPECT_NEAR(mapY[2], c.mapY.z, 1e-12);
        EXPECT_EQ(at(s, KxCLID_TEMPCHANNEL)[0], c.face + 10.0);
        double foot = 1 + 1e-5;
        double expectedF = c.projection == 2 ? 1 / foot : 1 / (foot * c.m.z + 0.0001);
        EXPECT_NEAR(at(s, KxCLID_SPOTSIZECHANNEL)[0], expectedF, 1e-12);
        if (c.projection != 1) {
            double out[3] = {};
            KxSendMsgA3(cube, KxFRMM_EVALMAPCOORDS, reinterpret_cast<intptr_t>(&c.p),
                        reinterpret_cast<intptr_t>(out), s);
            EXPECT_NEAR(out[0], c.m.x, 1e-12);
            EXPECT_NEAR(out[2], c.m.z, 1e-12);
        }
    }
}

TEST_F(Cube, MissingFacesEvaluateNoSource) {
    void* s = sample();
    faceMaterial("front", 3, s);
    void* cube = keep(unitCube(0, false, true));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(KxSendMsgA3(cube, KxFRMM_LINKTOSOURCE, 0, 0, &sources_), 1);
    void* all = keep(unitCube(0, false));
    EXPECT_EQ(KxSendMsgA3(all, KxFRMM_LINKTOSOURCE, 0, 0, &sources_), 0); // five names unknown
    for (KxVECTOR p : {KxVECTOR{0, 0, 2}, KxVECTOR{0, -2, 0}, KxVECTOR{2, 0, 0}}) {
        KxSendMsg(s, KxRAYSMPM_INITIALIZE);
        memcpy(at(s, KxCLID_ASCCHANNEL), &p, 24);
        void* frame[4] = {s, nullptr, nullptr, nullptr};
        EXPECT_EQ(KxSendMsgA3(cube, KxFROM_EVALUATE, surfacePhase_, 0, frame), 1);
        EXPECT_EQ(at(s, KxCLID_TEMPCHANNEL)[0], p.z > 0 ? 3.0 : 0.0);
    }
    uint32_t phases = 0;
    EXPECT_EQ(KxSendMsgA3(cube, KxFRMM_PHASEQUERY, 0, 0, &phases), 1);
}

// Threads hitting different faces at once each evaluate their own face's source.
TEST_F(Cube, ThreadsEvaluateTheirOwnFace) {
    void* proto = sample();
    for (int f = 0; f < 6; f++)
        faceMaterial(cubeFaceNames[f], f + 10, proto);
    void* cube = keep(unitCube(0, false));
    ASSERT_EQ(KxSendMsgA3(cube, KxFRMM_LINKTOSOURCE, 0, 0, &sources_), 1);
    const KxVECTOR hits[4] = {{0, 0, 2}, {0, 0, -2}, {0, -2, 0}, {2, 0, 0}};
    const double faces[4] = {0, 1, 2, 5};
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            void* s = reinterpret_cast<void*>(KxSendMsgA3(proto, KxRM_COPY, 0, 0, nullptr));
            KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr);
            for (int i = 0; i < 500; i++) {
                memcpy(at(s, KxCLID_ASCCHANNEL), &hits[t], 24);
                at(s, KxCLID_TEMPCHANNEL)[0] = -1;
                void* frame[4] = {s, nullptr, nullptr, nullptr};
                KxSendMsgA3(cube, KxFROM_EVALUATE, surfacePhase_, 0, frame);
                good[size_t(t)] += at(s, KxCLID_TEMPCHANNEL)[0] == faces[t] + 10;
            }
            KxObjectDelete(s);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(good[size_t(t)], 500) << t;
}

TEST_F(Cube, TransformAndTagsRoundTrip) {
    void* cube = keep(unitCube(0, false));
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxTranslate(&shift, 10, 0, 0); // moves the centre to x = 10
    KxSendMsgA3(cube, KxRM_TRANSFORM, 0, 0, &shift);
    void* s = sample();
    KxVECTOR p{10, 0, -1};
    double out[3] = {};
    KxSendMsgA3(cube, KxFRMM_EVALMAPCOORDS, reinterpret_cast<intptr_t>(&p), reinterpret_cast<intptr_t>(out),
                s);
    EXPECT_NEAR(out[0], 0.5, 1e-12);
    EXPECT_NEAR(out[2], 1, 1e-12);

    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_NE(file, nullptr);
    KxVECTOR centre{1, 2, 3};
    KxTagItem tags[] = {{KxFRMCUBEA_Center, 0, int64_t(reinterpret_cast<intptr_t>(&centre))},
                        {KxFRMCUBEA_MatTop, 0, int64_t(reinterpret_cast<intptr_t>("top"))},
                        {KxFRMCUBEA_EnvironmentMap, 0, 5},
                        {KxFRMCUBEA_Projection, 0, 2},
                        {KxTAG_END, 0, 0}};
    ASSERT_EQ(kxWriteTagList(file, KxCLID_FRMAPCUBE, tags), 1);
    state.pos = 0;
    KxArena arena;
    std::vector<KxTagItem> back;
    ASSERT_EQ(kxReadTagList(file, KxCLID_FRMAPCUBE, &arena, &back), 1);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(reinterpret_cast<double*>(back[0].value)[2], 3.0);
    EXPECT_STREQ(reinterpret_cast<char*>(back[1].value), "top");
    EXPECT_EQ(back[2].value, 1);
    EXPECT_EQ(back[3].value, 2);
    void* read = keep(KxObjectCreateA(KxCLID_FRMAPCUBE, back.data()));
    EXPECT_NE(read, nullptr);
    KxObjectDelete(file);
}
} // namespace
