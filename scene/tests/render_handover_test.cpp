// Handing objects to a render engine: the streams of a primitive and of levels of each boolean type.
#include "scene_fixture.h"

namespace scenetest {
namespace {

std::vector<uint32_t> methods() {
    std::vector<uint32_t> out;
    for (const EngineCall& c : rec().engine)
        out.push_back(c.method);
    return out;
}

int64_t renderTags(KxTagItem* tags) {
    return reinterpret_cast<intptr_t>(tags);
}

TEST_F(SceneTest, RenderPrimitiveOpensAndClosesALevel) {
    void* p = keep(probe());
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)}, {KxTAG_END, 0, 0}};
    EXPECT_NE(KxSendMsgA3(p, KxPRIMM_RENDER, renderTags(tags), 0, nullptr), 0);
    ASSERT_EQ(methods(), (std::vector<uint32_t>{KxFRM_BEGINLEVEL, KxFRM_ENDLEVEL}));
    EXPECT_EQ(rec().engine[0].p1, KxCLID_FRATOM);
    EXPECT_EQ(rec().engine[0].identifier, KxPrimRenderId(p));
}

TEST_F(SceneTest, RenderVisibilityByMode) {
    struct Case {
        uint32_t flag;
        int32_t mode;
        int64_t visible;
    };
    const Case cases[] = {
        {KxPRIMF_RTINVISIBLE, 0, 0},  {KxPRIMF_RTINVISIBLE, 2, 1},  {KxPRIMF_RTINVISIBLE, 1, 1},
        {KxPRIMF_HITINVISIBLE, 0, 1}, {KxPRIMF_HITINVISIBLE, 2, 0}, {KxPRIMF_EXCLUDED, 0, 0},
        {KxPRIMF_EXCLUDED, 1, 0},     {KxPRIMF_EXCLUDED, 2, 0},     {0, 0, 1},
    };
    for (const Case& c : cases) {
        void* p = keep(probe());
        if (c.flag) KxSendMsgA3(p, KxPRIMM_SETFLAG, 1, 0, KxArgWord(c.flag));
        KxTagItem tags[] = {{KxPRIMA_RenderMode, 0, c.mode}, {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ISRENDERVISIBLE, renderTags(tags), 0, nullptr), c.visible)
            << std::hex << c.flag << " mode " << c.mode;
    }
}

TEST_F(SceneTest, RenderFilterAnswers) {
    struct Case {
        int32_t answer;
        int64_t result;
        std::vector<uint32_t> probeSaw;
    };
    const Case cases[] = {
        {-1, 0, {}},
        {0, 1, {}},
        {2, 1, {KxPRIMM_BEGINRENDER, KxPRIMM_ENDRENDER}},
        {1,
         1,
         {KxPRIMM_BEGINRENDER, KxPRIMM_BEGINRENDERGEOMETRY, KxPRIMM_ENDRENDERGEOMETRY, KxPRIMM_ENDRENDER}},
    };
    void* filter = keep(KxObjectCreate(filterClass, KxTAG_END));
    for (const Case& c : cases) {
        void* p = keep(probe());
        rec().probe.clear();
        rec().engine.clear();
        rec().filterAnswer = c.answer;
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)},
                            {KxPRIMA_RenderFilter, 0, reinterpret_cast<intptr_t>(filter)},
                            {KxPRIMA_RenderFilterMth, 0, filterMth},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RENDER, renderTags(tags), 0, nullptr), c.result) << c.answer;
        EXPECT_EQ(rec().probe, c.probeSaw) << c.answer;
        EXPECT_EQ(rec().engine.size(), c.answer <= 0 ? 0u : 2u) << c.answer;
    }
}

int32_t renderStop(int64_t, int64_t, int64_t) {
    return 1;
}

TEST_F(SceneTest, RenderInterruptStopsBeforeTheEngine) {
    void* p = keep(probe());
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)},
                        {KxPRIMA_InterruptFunc, 0, reinterpret_cast<intptr_t>(&renderStop)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RENDER, renderTags(tags), 0, nullptr), 0);
    EXPECT_TRUE(rec().engine.empty());
}

// Each boolean type gives its own stream for a level with two primitive children.
TEST_F(SceneTest, RenderLevelStreamsByBooleanType) {
    const uint32_t L = KxFRM_BEGINLEVEL, E = KxFRM_ENDLEVEL;
    struct Case {
        int32_t type;
        std::vector<uint32_t> stream;
        int32_t outerLevelType;
    };
    const Case cases[] = {
        {0, {L, L, E, L, E, E}, 0},
        {1, {L, L, E, L, E, E}, 1},
        {2, {L, KxFRM_CREATECOMPOUND, E}, -1},
        {3, {KxFRM_BEGINMAPPING, KxFRM_ENDMAPPING}, -1},
    };
    for (const Case& c : cases) {
        void* lev = keep(level(nullptr, c.type));
        for (int i = 0; i < 2; i++) {
            void* p = probe();
            KxSendMsgA3(lev, KxLEVM_ADDTAIL, 0, 0, p);
        }
        rec().engine.clear();
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)},
                            {KxTAG_END, 0, 0}};
        EXPECT_NE(KxSendMsgA3(lev, KxPRIMM_RENDER, renderTags(tags), 0, nullptr), 0) << c.type;
        EXPECT_EQ(methods(), c.stream) << "type " << c.type;
        if (c.outerLevelType >= 0 && !rec().engine.empty()) {
            EXPECT_EQ(rec().engine[0].p1, KxCLID_FRLEVEL);
            EXPECT_EQ(rec().engine[0].levelType, c.outerLevelType);
        }
    }
}

TEST_F(SceneTest, RenderStopsAtAFailingEngineStep) {
    void* lev = keep(level());
    void* p = probe();
    KxSendMsgA3(lev, KxLEVM_ADDTAIL, 0, 0, p);
    rec().failOn = KxFRM_ENDLEVEL;
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(lev, KxPRIMM_RENDER, renderTags(tags), 0, nullptr), 0);
}

TEST_F(SceneTest, LinePlaneHitAll) {
    KxVECTOR hit = vec(9, 9, 9), p = vec(0, 0, 5), d = vec(0, 0, -1), q = vec(0, 0, 1), n = vec(0, 0, 1);
    EXPECT_EQ(KxLinePlaneHitAll(&hit, &p, &d, &q, &n), 1);
    EXPECT_NEAR(hit.z, 1, 1e-12);
    KxVECTOR side = vec(1, 0, 0);
    hit = vec(9, 9, 9);
    EXPECT_EQ(KxLinePlaneHitAll(&hit, &p, &side, &q, &n), 0);
    EXPECT_EQ(hit.x, 9);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, RenderGridAsBicubicPatches) {
    struct Case {
        int32_t nu, nv, closedU;
        size_t patches;
    };
    const Case cases[] = {{2, 2, 0, 1}, {3, 3, 1, 6}, {3, 3, 0, 4}};
    for (const Case& c : cases) {
        rec().gridU = c.nu;
        rec().gridV = c.nv;
        rec().closedU = c.closedU;
        void* p = keep(probe());
        rec().engine.clear();
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags), 0, nullptr),
                  1);
        std::vector<EngineCall> patches;
        for (const EngineCall& e : rec().engine)
            if (e.method == KxFRM_BEGINSURFACE) {
                EXPECT_EQ(e.p1, KxCLID_SCUBICBSPLINE);
                patches.push_back(e);
            }
        ASSERT_EQ(patches.size(), c.patches) << c.nu << "x" << c.nv << " closed " << c.closedU;
        EXPECT_EQ(patches[0].first.x, 0);
        EXPECT_EQ(patches[0].last.x, 1);
        EXPECT_EQ(patches[0].last.y, 1);
        if (c.closedU) {
            // The last patch along U joins column 2 to column 0.
            const EngineCall& wrap = patches[4];
            EXPECT_NEAR(wrap.startU, 2.0 / 3.0, 1e-12);
            EXPECT_EQ(wrap.first.x, 2);
            EXPECT_EQ(wrap.last.x, 0);
        }
    }
}

TEST_F(SceneTest, RenderSurfaceWithClassForwards) {
    void* p = keep(probe());
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags),
                          KxCLID_SCUBICBSPLINE, nullptr),
              1);
    ASSERT_EQ(rec().engine.size(), 1u);
    EXPECT_EQ(rec().engine[0].method, KxFRM_BEGINSURFACE);
    rec().failOn = KxFRM_BEGINSURFACE;
    rec().gridU = rec().gridV = 2;
    void* grid = keep(probe());
    EXPECT_EQ(KxSendMsgA3(grid, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags), 0, nullptr), 0);
}

} // namespace
} // namespace scenetest
