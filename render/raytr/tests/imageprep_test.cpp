// Render preparation (channel pairs, memory mode, photon transforms) and the whole-image passes.
#include <cstring>

#include "imagerendertest.h"
#include "kx/kxsurfclassids.h"

namespace {

// Progress stand-in (class 248): keeps the texts, counts fractions, cancels from a given fraction on.
struct PrepProgress {
    std::vector<std::string> texts;
    int32_t fractions = 0;
    int32_t cancelAt = -1;   // SETFRACTION number (1-based) from which it answers 1
    int64_t cancelStep = -1; // STEP at this position answers 1
};
PrepProgress prepProgress;

int64_t prepProgressDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    switch (method) {
    case KxPROGM_SETFRACTION:
        prepProgress.fractions++;
        return prepProgress.cancelAt > 0 && prepProgress.fractions >= prepProgress.cancelAt ? 1 : 0;
    case KxPROGM_STEP: return reinterpret_cast<intptr_t>(args) == prepProgress.cancelStep ? 1 : 0;
    case KxPROGM_BEGIN:
    case KxPROGM_END: return 0;
    case KxRM_SET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxPROGMA_Text)
                prepProgress.texts.push_back(item->value ? reinterpret_cast<const char*>(item->value) : "");
        return 1;
    }
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxPROGINDA_LevelProgress && item->value) *reinterpret_cast<double*>(item->value) = 0.0;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class ImagePrep : public ImageRender {
  protected:
    void SetUp() override {
        ImageRender::SetUp();
        prepProgress = PrepProgress{};
        if (!KxClassFind(KxCLID_PROGRESSMODEL))
            ASSERT_NE(KxClassCreate(0, KxCLID_PROGRESSMODEL, prepProgressDispatcher, 0, KxRCA_Name,
                                    "progress stand-in", KxTAG_END),
                      nullptr);
    }
    void TearDown() override {
        if (progress_) {
            KxSetAttrs(tracer_, KxREA_ProgressIndicator, nullptr, KxTAG_END);
            KxObjectDelete(progress_);
        }
        ImageRender::TearDown();
    }
    void* progress() {
        progress_ = KxObjectCreate(KxCLID_PROGRESSMODEL, KxTAG_END);
        KxSetAttrs(tracer_, KxREA_ProgressIndicator, progress_, KxTAG_END);
        return progress_;
    }
    static int32_t channelIndex(uint32_t clid) {
        return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
    }
    void* progress_ = nullptr;
};

TEST_F(ImagePrep, ChannelPairsAreUniqueAndUnknownNamesFallBack) {
    const char* names[] = {"Reflected ray", "Reflection",     "Reflected ray", "Reflection",
                           "No such ray",   "No such weight", nullptr};
    KxSetAttrs(tracer_, KxRTA_TracedChannels, names, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(tracer_, KxRTM_PREPARERENDER, 0, 0, nullptr), 1);
    KxPictTracer* t = data(tracer_);
    std::vector<std::pair<std::string, std::string>> pairs;
    KxPictChannelPair* last = nullptr;
    for (KxNode* n = t->channelPairs.head; n && n->succ; n = n->succ) {
        auto* p = reinterpret_cast<KxPictChannelPair*>(n);
        pairs.push_back({p->rayName, p->weightName});
        last = p;
    }
    std::vector<std::pair<std::string, std::string>> expected{{"Reflected ray", "Reflection"},
                                                              {"Refracted ray", "Transparency"},
                                                              {"No such ray", "No such weight"}};
    EXPECT_EQ(pairs, expected);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->rayPos, channelIndex(KxCLID_BUMPEDNORMALCHANNEL));
    EXPECT_EQ(last->weightPos, channelIndex(KxCLID_COLORCHANNEL));
    auto* first = reinterpret_cast<KxPictChannelPair*>(t->channelPairs.head);
    EXPECT_EQ(first->rayPos, channelIndex(KxCLID_REFLRAYCHANNEL));
    EXPECT_EQ(first->weightPos, channelIndex(KxCLID_REFLECTIONCHANNEL));
}

TEST_F(ImagePrep, RamUsePolicyForcesTheMemoryMode) {
    struct Case {
        int32_t policy, mode;
    } const cases[] = {{3, 2}, {1, 0}, {2, 1}};
    ASSERT_EQ(KxRegisterSurfaceBallClass(app_), 1);
    KxVECTOR c0{0, 0, 5};
    double r = 1;
    void* ball = KxObjectCreate(KxCLID_SBALL, KxSBALLA_Center, &c0, KxSBALLA_R, &r, KxTAG_END);
    ASSERT_NE(ball, nullptr);
    for (const Case& c : cases) {
        void* t = newTracer();
        // Whatever the scene: here one small sphere.
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, ball);
        KxSetAttrs(t, KxREA_RamUsePolicy, c.policy, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(t, KxRTM_PREPARERENDER, 0, 0, nullptr), 1);
        EXPECT_EQ(data(t)->memoryMode, c.mode) << "policy " << c.policy;
        EXPECT_EQ(data(t)->noProjectionGrid, c.mode == 2 ? 1 : 0);
    }
    for (void* t : tracers_)
        KxObjectDelete(t);
    tracers_.clear();
    KxObjectDelete(ball);
}

TEST_F(ImagePrep, PhotonTransformsOnlyOncePhotonsAreCounted) {
    KxMATRIX m{};
    for (int32_t i = 0; i < 16; i++)
        m.m[i] = i + 1;
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_TRANSFORMPHOTONS, 0, 0, &m), 1);
    void* head = nullptr;
    KxGetAttrs(tracer_, KxRTA_PhotonTransforms, &head, KxTAG_END);
    EXPECT_EQ(head, nullptr) << "nothing recorded before a photon is counted";
    data(tracer_)->photonCount = 10;
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_TRANSFORMPHOTONS, 0, 0, &m), 1);
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_TRANSFORMPHOTONS, 0, 0, &m), 1);
    KxGetAttrs(tracer_, KxRTA_PhotonTransforms, &head, KxTAG_END);
    ASSERT_NE(head, nullptr);
    struct Record {
        Record* prev;
        uint8_t kind;
        KxMATRIX matrix;
    };
    auto* r = static_cast<Record*>(head);
    EXPECT_EQ(r->kind, 1);
    EXPECT_EQ(memcmp(&r->matrix, &m, sizeof m), 0);
    ASSERT_NE(r->prev, nullptr);
    EXPECT_EQ(r->prev->prev, nullptr);
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_ENDPHOTONS, 0, 0, nullptr), reinterpret_cast<intptr_t>(tracer_));
    KxGetAttrs(tracer_, KxRTA_PhotonTransforms, &head, KxTAG_END);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(data(tracer_)->photonCount, 0);
}

TEST_F(ImagePrep, TraceBoxesShowsItsTextAndWalksEveryRow) {
    progress();
    KxPictBoxEntry entries[4] = {};
    KxPictBoxTable table{4, 1e9, entries};
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_TRACEBOXES, 0, 0, &table), 1);
    ASSERT_FALSE(prepProgress.texts.empty());
    EXPECT_EQ(prepProgress.texts.front(), "Ray tracer optimizations");
    EXPECT_EQ(prepProgress.texts.back(), "Rendering photons");
    EXPECT_EQ(prepProgress.fractions, 10) << "one fraction per row";
    for (const KxPictBoxEntry& e : entries)
        EXPECT_EQ(e.valid, 0) << "nothing to hit in an empty world";
}

TEST_F(ImagePrep, ProgressCancellingAfterTheFirstRowStopsThePass) {
    progress();
    prepProgress.cancelAt = 1;
    KxPictBoxEntry entries[1] = {};
    KxPictBoxTable table{1, 1e9, entries};
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_TRACEBOXES, 0, 0, &table), 2) << "cancelled without an error";
    EXPECT_EQ(prepProgress.fractions, 1);
}

TEST_F(ImagePrep, PassOverAnImageOfHeightZeroIsDone) {
    view(tracer_, 6, 0);
    ASSERT_EQ(KxSendMsgA3(tracer_, KxRTM_PREPARERENDER, 0, 0, nullptr), 1);
    KxPictBoxEntry entries[1] = {};
    KxPictBoxTable table{1, 1e9, entries};
    EXPECT_EQ(KxPictTraceBoxesPass(data(tracer_), &table), 1);
    EXPECT_EQ(KxPictTraceBoxesPass(data(tracer_), nullptr), 0) << "no table, no pass";
}

TEST_F(ImagePrep, AbortStopsTheCausticsPass) {
    KxSendMsgA3(tracer_, KxREM_ABORT, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_RENDERCAUSTICS, 0, 0, nullptr), 2);
    EXPECT_EQ(data(tracer_)->normalPass, 1) << "the normal-pass flag is back";
    KxSendMsgA3(tracer_, KxREM_CLEARABORT, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(tracer_, KxRTM_RENDERCAUSTICS, 0, 0, nullptr), 1);
}

TEST_F(ImagePrep, RenderWithoutWorldHandsOverNoRow) {
    void* t = KxObjectCreate(KxCLID_RAYTRACER, KxTAG_END);
    ASSERT_NE(t, nullptr);
    tracers_.push_back(t);
    void* mapper = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
    KxSetAttrs(t, KxREA_ChannelMapper, mapper, KxTAG_END);
    KxObjectDelete(mapper);
    KxSendMsgA3(t, KxRTM_ADDOUTPUTCHANNEL, 0, 0, const_cast<char*>("Color"));
    void* o = output();
    add(t, o);
    // The trace cannot begin: no row, the output still ended, and the render does not claim success.
    EXPECT_EQ(render(t), 2);
    EXPECT_TRUE(rowsOf(o).empty());
    EXPECT_EQ(count(o, KxOUTPM_BEGIN), 1);
    EXPECT_EQ(count(o, KxOUTPM_END), 1);
}

TEST_F(ImagePrep, RenderShowsItsStatusText) {
    progress();
    add(tracer_, output());
    ASSERT_EQ(render(tracer_), 1);
    ASSERT_GE(prepProgress.texts.size(), 2u);
    EXPECT_EQ(prepProgress.texts.front(), "Ray tracer optimizations");
    EXPECT_EQ(prepProgress.texts.back(),
              "Ray tracing (0 surfaces, 0 recursions, geometric antialiasing level 1)");
    KxSetAttrs(tracer_, KxREA_LightSources, 1, KxREA_StochasticAA, 1, KxREA_Recursions, 3, KxREA_AADepth, 2,
               KxTAG_END);
    ASSERT_EQ(render(tracer_), 1);
    EXPECT_EQ(prepProgress.texts.back(),
              "Ray tracing (0 surfaces, 0 lights, 3 recursions, stochastic antialiasing level 2)");
    EXPECT_EQ(prepProgress.fractions, 6) << "one fraction per strip, two renders";
}

TEST_F(ImagePrep, ProgressCancelsBeforeOrDuringTheLoop) {
    progress();
    void* o = output();
    add(tracer_, o);
    struct Case {
        int64_t step;
        int32_t fraction;
        int64_t answer;
        size_t rows;
    } const cases[] = {{3, -1, 2, 0}, {5, -1, 2, 0}, {-1, 1, 1, 4}, {-1, 2, 1, 8}};
    for (const Case& c : cases) {
        prepProgress.cancelStep = c.step;
        prepProgress.cancelAt = c.fraction;
        prepProgress.fractions = 0;
        {
            std::lock_guard<std::mutex> hold(imgLock);
            imgEvents.clear();
        }
        EXPECT_EQ(render(tracer_), c.answer) << c.step << " " << c.fraction;
        std::lock_guard<std::mutex> hold(imgLock);
        size_t rows = 0;
        int32_t begins = 0, ends = 0;
        for (const auto& e : imgEvents) {
            if (e.method == KxOUTPM_BUFFERFULL) rows++;
            if (e.method == KxOUTPM_BEGIN) begins++;
            if (e.method == KxOUTPM_END) ends++;
        }
        EXPECT_EQ(rows, c.rows) << c.step << " " << c.fraction;
        EXPECT_EQ(ends, begins) << "every output begun is ended";
    }
}

} // namespace
