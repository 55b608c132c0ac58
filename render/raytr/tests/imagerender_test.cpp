// The image rendering pass towards the outputs: begin, every row once and in order, end; abort, refusals.
#include "imagerendertest.h"

namespace {

using ImageRenderTest = ImageRender;

TEST_F(ImageRenderTest, EveryRowReachesEveryOutputOnceInOrder) {
    void* a = output();
    void* b = output();
    add(tracer_, a);
    add(tracer_, b);
    // 10 rows in strips of 4: the last strip is shorter.
    EXPECT_EQ(render(tracer_), 1);
    std::vector<int64_t> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(rowsOf(a), expected);
    EXPECT_EQ(rowsOf(b), expected);
    // Each row goes to both outputs (list order) before the next row.
    std::vector<std::pair<void*, int64_t>> order;
    for (const auto& e : imgEvents)
        if (e.method == KxOUTPM_BUFFERFULL) order.push_back({e.output, e.row});
    ASSERT_EQ(order.size(), 20u);
    for (size_t i = 0; i < order.size(); i++) {
        EXPECT_EQ(order[i].first, i % 2 ? b : a);
        EXPECT_EQ(order[i].second, int64_t(i / 2));
    }
    for (void* o : {a, b}) {
        auto ev = events(o);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.front().method, KxOUTPM_BEGIN);
        EXPECT_EQ(ev.back().method, KxOUTPM_END);
        EXPECT_EQ(count(o, KxOUTPM_BEGIN), 1);
        EXPECT_EQ(count(o, KxOUTPM_END), 1);
    }
    EXPECT_EQ(errorMsg(tracer_), "");
}

TEST_F(ImageRenderTest, RowsOfEveryStripHeight) {
    struct Case {
        int32_t height, strip;
    } const cases[] = {{1, 4}, {4, 4}, {5, 4}, {7, 3}, {9, 1}, {3, 8}};
    for (const Case& c : cases) {
        void* o = output();
        add(tracer_, o);
        view(tracer_, 5, c.height);
        KxSetAttrs(tracer_, KxREA_YStep, c.strip, KxTAG_END);
        EXPECT_EQ(render(tracer_), 1);
        std::vector<int64_t> expected;
        for (int32_t r = 0; r < c.height; r++)
            expected.push_back(r);
        EXPECT_EQ(rowsOf(o), expected) << c.height << " rows, strips of " << c.strip;
        KxSendMsgA3(tracer_, KxREM_REMOVEOUTPUT, 0, 0, o);
    }
}

TEST_F(ImageRenderTest, AbortAnswersTwoAndEveryOutputIsEnded) {
    void* a = output();
    void* b = output();
    add(tracer_, a);
    add(tracer_, b);
    KxSendMsgA3(tracer_, KxREM_ABORT, 0, 0, nullptr);
    EXPECT_EQ(render(tracer_), 2);
    for (void* o : {a, b}) {
        EXPECT_EQ(count(o, KxOUTPM_BEGIN), 1);
        EXPECT_TRUE(rowsOf(o).empty());
        EXPECT_EQ(count(o, KxOUTPM_END), 1);
    }
    EXPECT_EQ(errorMsg(tracer_), "");
    KxSendMsgA3(tracer_, KxREM_CLEARABORT, 0, 0, nullptr);
    EXPECT_EQ(render(tracer_), 1);
    EXPECT_EQ(rowsOf(a).size(), 10u);
}

TEST_F(ImageRenderTest, OutputRefusingRowFiveFailsWithItsText) {
    void* a = output();
    ImgOutputState refusing;
    refusing.refuseRow = 5;
    void* b = output(refusing);
    void* c = output();
    for (void* o : {a, b, c})
        add(tracer_, o);
    EXPECT_EQ(render(tracer_), 0);
    EXPECT_EQ(rowsOf(a), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rowsOf(b), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rowsOf(c), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    for (void* o : {a, b, c})
        EXPECT_EQ(count(o, KxOUTPM_END), 1);
    EXPECT_EQ(errorMsg(tracer_), "Cannot output image");
}

TEST_F(ImageRenderTest, OutputRefusingToBeginFails) {
    void* a = output();
    ImgOutputState refusing;
    refusing.refuseBegin = true;
    void* b = output(refusing);
    void* c = output();
    for (void* o : {a, b, c})
        add(tracer_, o);
    EXPECT_EQ(render(tracer_), 0);
    EXPECT_EQ(errorMsg(tracer_), "Cannot output image");
    EXPECT_EQ(count(c, KxOUTPM_BEGIN), 0) << "no output after the refusing one is begun";
    EXPECT_EQ(count(a, KxOUTPM_END), 1) << "an output that was begun is ended";
    for (void* o : {a, b, c})
        EXPECT_TRUE(rowsOf(o).empty());
}

TEST_F(ImageRenderTest, NoOutputChannelIsAFailureNotTheTracer) {
    void* o = output();
    add(tracer_, o);
    KxSendMsgA3(tracer_, KxRTM_BEGINOUTPUTCHANNELS, 0, 0, nullptr);
    int64_t r = render(tracer_);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(errorMsg(tracer_), "Cannot output image");
    EXPECT_TRUE(events(o).empty()) << "nothing is rendered";
}

TEST_F(ImageRenderTest, EmptySceneRowsHoldTheMissValues) {
    void* o = output();
    add(tracer_, o);
    for (int32_t depth : {0, 1, 6}) {
        KxSetAttrs(tracer_, KxREA_AADepth, depth, KxTAG_END);
        EXPECT_EQ(render(tracer_), 1);
        ImgOutputState* s = imgStateOf(o);
        ASSERT_EQ(s->rows.size(), 10u);
        for (const auto& row : s->rows) {
            ASSERT_GE(row.size(), 18u);
            for (size_t i = 0; i < 18; i++)
                EXPECT_EQ(row[i], 0.0);
        }
    }
}

int32_t imgHookCalls = 0;
int64_t imgHookDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == 900663000) {
        if (reinterpret_cast<intptr_t>(args) == 77) imgHookCalls++;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(ImageRenderTest, HooksRunAfterEveryStrip) {
    ASSERT_NE(KxClassCreate(0, 900663, imgHookDispatcher, 0, KxRCA_Name, "image hook", KxTAG_END), nullptr);
    void* hook = KxObjectCreate(900663, KxTAG_END);
    imgHookCalls = 0;
    KxSendMsgA3(tracer_, KxRTM_REGISTEROUTPUTCALLBACK, reinterpret_cast<intptr_t>(hook), 900663000,
                KxArgWord(77));
    add(tracer_, output());
    EXPECT_EQ(render(tracer_), 1);
    EXPECT_EQ(imgHookCalls, 3) << "10 rows in strips of 4";
    KxSendMsgA3(tracer_, KxRTM_UNREGISTEROUTPUTCALLBACK, reinterpret_cast<intptr_t>(hook), 900663000,
                KxArgWord(77));
    KxObjectDelete(hook);
}

TEST_F(ImageRenderTest, BadSettingsAreClampedAndRender) {
    void* o = output();
    add(tracer_, o);
    struct Case {
        int32_t depth, pass, passes, stochastic;
    } const cases[] = {{-4, 0, 1, 1}, {2, -3, 4, 1}, {9, 5, 0, 1}, {-1, -1, -1, 0}};
    for (const Case& c : cases) {
        KxSetAttrs(tracer_, KxREA_AADepth, c.depth, KxREA_SampleGridX, c.pass, KxREA_SampleGridY, c.passes,
                   KxREA_StochasticAA, c.stochastic, KxTAG_END);
        EXPECT_EQ(render(tracer_), 1) << c.depth << " " << c.pass;
        KxPictTracer* t = data(tracer_);
        EXPECT_GE(t->aaDepth, 0);
        EXPECT_LE(t->aaDepth, 6);
    }
}

int32_t imgTraceCount = 0;
int32_t imgCountingTrace(KxPictTracer*, const KxVECTOR*) {
    imgTraceCount++;
    return 0;
}

TEST_F(ImageRenderTest, UniformImageCostsOneRayPerBlockCorner) {
    add(tracer_, output());
    data(tracer_)->image.traceEye = imgCountingTrace;
    // 6 x 10 pixels, blocks of 4 columns, strips of 4 rows: 7 corners of row 0, then per strip the
    // corners of column 0 and one corner per block.
    for (int32_t depth : {0, 1, 6}) {
        imgTraceCount = 0;
        KxSetAttrs(tracer_, KxREA_AADepth, depth, KxTAG_END);
        EXPECT_EQ(render(tracer_), 1);
        EXPECT_EQ(imgTraceCount, 7 + (4 + 2) + (4 + 2) + (2 + 2)) << "depth " << depth;
    }
    data(tracer_)->image.traceEye = nullptr;
}

} // namespace
