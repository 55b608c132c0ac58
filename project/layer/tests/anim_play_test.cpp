// Animator worker and playback: the renderer handshake, play, step, rewind, loop, and stopping from a
// thread that holds a layer.
#include <algorithm>
#include <atomic>
#include <thread>

#include "anim_fixture.h"

namespace animtest {
namespace {

// The frames driven into a layer with KxTTM_TIME, in order.
std::vector<int64_t> animDriven(const std::vector<AnimEvent>& ev, void* layer) {
    std::vector<int64_t> out;
    for (const AnimEvent& e : ev)
        if (e.who == layer && e.perform == KxTTM_TIME && e.method == KxPLAYM_PERFORMONROOT)
            out.push_back(e.value);
    return out;
}

TEST_F(AnimTest, PlayToEndWrapsPlaysAndRewinds) {
    void* prim = layer();
    void* stopper = keep(KxObjectCreate(animTestRendererClass, KxTAG_END));
    void* a = animator(KxARA_Frames, 10, KxARA_PrimLayer, prim, KxARA_StopObj, stopper, KxARA_StopMth,
                       animTestStop);
    void* r = renderer(a);
    KxSetAttrs(a, KxARA_CurrentFrame, 9, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_PLAYTOEND, 0, 0, nullptr), 1);
    ASSERT_TRUE(waitIdle(a));
    auto ev = world().snapshot();
    EXPECT_EQ(animValues(ev, r, animTestRender), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(animValues(ev, r, animTestPlayBegin), (std::vector<int64_t>{1 * 10000 + 1 * 1000 + 10}));
    EXPECT_EQ(animValues(ev, r, animTestFrame), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(animCount(ev, r, animTestFrameEnd), 10u);
    EXPECT_EQ(animCount(ev, r, animTestPlayEnd), 1u);
    EXPECT_EQ(animValues(ev, stopper, animTestStop), (std::vector<int64_t>{1, 0})); // auto-rewind, then stop
    // Auto-rewind drove the scene back to frame 0, under the layer's lock.
    std::vector<int64_t> driven = animDriven(ev, prim);
    ASSERT_FALSE(driven.empty());
    EXPECT_EQ(driven.back(), 0);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 0);
    for (const AnimEvent& e : ev)
        if (e.who == prim && e.method != KxMM_CHANGED && e.method != KxMM_BEGINDEFER &&
            e.method != KxMM_ENDDEFER)
            EXPECT_TRUE(e.locked) << e.method;
    EXPECT_EQ(animCount(ev, prim, KxPLAYM_PERFORMONROOT, KxTTM_BEGINANIM),
              animCount(ev, prim, KxPLAYM_PERFORMONROOT, KxTTM_ENDANIM));
    EXPECT_GT(geti(a, KxARA_PlaybackTime), -1);
}

TEST_F(AnimTest, TwoRenderersBothAnswerBeforeTheNextStep) {
    world().autoAnswer = false;
    void* prim = layer();
    void* a = animator(KxARA_Frames, 5, KxARA_PrimLayer, prim);
    void* r1 = renderer(a);
    void* r2 = renderer(a);
    // r1 registered twice with the same methods: one registration.
    KxSendMsg(a, KxARM_ADDRENDERER, KxARA_Renderer, r1, KxARA_RenderMth, animTestRender, KxARA_PlayBeginMth,
              animTestPlayBegin, KxARA_PlayEndMth, animTestPlayEnd, KxARA_FrameMth, animTestFrame,
              KxARA_FrameEndMth, animTestFrameEnd, KxARA_FieldMth, animTestField, KxARA_FieldEndMth,
              animTestFieldEnd, KxARA_SampleMth, animTestSample, KxARA_SampleBeginMth, animTestSampleBegin,
              KxTAG_END);
    KxSendMsgA3(a, KxARM_PLAYTOEND, 0, 0, nullptr);
    auto renders = [](void* r, size_t n) {
        return [r, n](const std::vector<AnimEvent>& ev) { return animCount(ev, r, animTestRender) >= n; };
    };
    ASSERT_TRUE(world().waitFor(renders(r2, 1)));
    drain(a);
    EXPECT_EQ(animCount(world().snapshot(), r1, animTestRender), 1u);
    KxSendMsgA3(a, KxARM_FRAMEDONE, 0, 0, r1);
    KxSendMsgA3(a, KxARM_FRAMEDONE, 0, 0, r1); // its mark is clear: nothing while r2 is outstanding
    drain(a);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 0);
    EXPECT_EQ(animCount(world().snapshot(), r1, animTestRender), 1u);
    KxSendMsgA3(a, KxARM_FRAMEDONE, 0, 0, r2);
    ASSERT_TRUE(world().waitFor(renders(r1, 2)));
    ASSERT_TRUE(world().waitFor(renders(r2, 2)));
    drain(a);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 1);
    // Removing the one still outstanding advances as if it had answered.
    KxSendMsgA3(a, KxARM_FRAMEDONE, 0, 0, r1);
    KxSendMsgA3(a, KxARM_REMOVERENDERER, 0, 0, r2);
    ASSERT_TRUE(world().waitFor(renders(r1, 3)));
    drain(a);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 2);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_STOP, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr), 0);
    EXPECT_EQ(animCount(world().snapshot(), r1, animTestPlayEnd), 1u);
}

TEST_F(AnimTest, StepsJumpsAndRewindDriveTheLayers) {
    void* prim = layer();
    void* mat = layer();
    void* a = animator(KxARA_Frames, 10, KxARA_PrimLayer, prim, KxARA_MatLayer, mat, KxARA_AnimMaterials, 1);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_STOP, 0, 0, nullptr), reinterpret_cast<intptr_t>(a)); // idle: at once
    struct Case {
        uint32_t message;
        int32_t frame;
    };
    const Case cases[] = {{KxARM_NEXTFRAME, 1}, {KxARM_NEXTFRAME, 2}, {KxARM_PREVFRAME, 1},
                          {KxARM_JUMPTOEND, 9}, {KxARM_NEXTFRAME, 9}, {KxARM_REWIND, 0},
                          {KxARM_PREVFRAME, 0}};
    for (const Case& c : cases) {
        world().clear();
        EXPECT_EQ(KxSendMsgA3(a, c.message, 0, 0, nullptr), 1);
        drain(a);
        EXPECT_EQ(geti(a, KxARA_CurrentFrame), c.frame) << c.message;
        auto ev = world().snapshot();
        EXPECT_EQ(animDriven(ev, prim), std::vector<int64_t>{c.frame}) << c.message;
        EXPECT_EQ(animValues(ev, mat, KxOLAYM_SETCURRENTFRAME), std::vector<int64_t>{c.frame});
        for (const AnimEvent& e : ev)
            if (e.method == KxOLAYM_SETCURRENTTIME || e.method == KxPLAYM_PERFORMONROOT ||
                e.method == KxLLAYM_PERFORMONLIST)
                EXPECT_TRUE(e.locked);
        EXPECT_EQ(animCount(ev, prim, KxPLAYM_PERFORMONROOT, KxTTM_BEGINANIM), 1u);
        EXPECT_EQ(animCount(ev, mat, KxLLAYM_PERFORMONLIST, KxTTM_ENDANIM), 1u);
    }
    // Three queued jumps while the worker is busy run once.
    world().clear();
    void* held = prim;
    KxSendMsgA3(held, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
    KxSendMsgA3(a, KxARM_JUMP, 0, 0, nullptr); // the worker waits for the layer in this one
    ASSERT_TRUE(world().waitFor([&](const std::vector<AnimEvent>& ev) {
        for (const AnimEvent& e : ev)
            if (e.who == prim && e.method == KxOLAYM_LOCKEXCLUSIVE && e.value == -1) return true;
        return false;
    }));
    for (int i = 0; i < 3; ++i)
        KxSendMsgA3(a, KxARM_JUMP, 0, 0, nullptr);
    KxSendMsgA3(held, KxOLAYM_RELEASE, 0, 0, nullptr);
    drain(a);
    EXPECT_EQ(animDriven(world().snapshot(), prim).size(), 2u);
}

TEST_F(AnimTest, LoopPlaysAgainUntilStopped) {
    void* prim = layer();
    void* stopper = keep(KxObjectCreate(animTestRendererClass, KxTAG_END));
    void* a = animator(KxARA_Frames, 3, KxARA_PrimLayer, prim, KxARA_PlayLoop, 1, KxARA_StopObj, stopper,
                       KxARA_StopMth, animTestStop);
    void* r = renderer(a);
    KxSendMsgA3(a, KxARM_PLAYTOEND, 0, 0, nullptr);
    ASSERT_TRUE(world().waitFor([r](const std::vector<AnimEvent>& ev) {
        return animCount(ev, r, animTestPlayBegin) >= 3; // begun, and twice again at the end
    }));
    EXPECT_EQ(KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_STOP, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr), 0);
    auto ev = world().snapshot();
    std::vector<int64_t> frames = animValues(ev, r, animTestRender);
    ASSERT_GE(frames.size(), 6u);
    EXPECT_EQ(std::vector<int64_t>(frames.begin(), frames.begin() + 3), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_NE(std::find(frames.begin() + 3, frames.end(), 0), frames.end());   // played from the start again
    EXPECT_EQ(animValues(ev, stopper, animTestStop), std::vector<int64_t>{0}); // told only of the stop
}

TEST_F(AnimTest, FieldsAndSamplesEndInTheirOrder) {
    void* prim = layer();
    void* a = animator(KxARA_Frames, 2, KxARA_PrimLayer, prim, KxARA_FieldRendering, 1, KxARA_MotionBlur, 1,
                       KxARA_AutoRewind, 0);
    void* r = renderer(a);
    KxSendMsgA3(a, KxARM_PLAYTOEND, 0, 0, nullptr);
    ASSERT_TRUE(waitIdle(a));
    auto ev = world().snapshot();
    // 2 frames × 2 fields × 4 samples = 16 steps; a field ends every 4th step, a frame every 8th.
    EXPECT_EQ(animCount(ev, r, animTestRender), 16u);
    EXPECT_EQ(animCount(ev, r, animTestFieldEnd), 4u);
    EXPECT_EQ(animCount(ev, r, animTestFrameEnd), 2u);
    EXPECT_EQ(animCount(ev, r, animTestSampleBegin), 16u);
    std::vector<int64_t> order;
    for (const AnimEvent& e : ev)
        if (e.who == r && (e.method == animTestFieldEnd || e.method == animTestFrameEnd))
            order.push_back(e.method);
    EXPECT_EQ(order, (std::vector<int64_t>{animTestFieldEnd, animTestFieldEnd, animTestFrameEnd,
                                           animTestFieldEnd, animTestFieldEnd, animTestFrameEnd}));
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 1);
}

TEST_F(AnimTest, PlayGoesBackwardToAnEarlierTime) {
    void* prim = layer();
    void* a = animator(KxARA_Frames, 10, KxARA_PrimLayer, prim);
    void* r = renderer(a);
    KxSetAttrs(a, KxARA_CurrentFrame, 6, KxTAG_END);
    KxSendMsgA3(a, KxARM_JUMP, 0, 0, nullptr);
    drain(a);
    KxSetAttrs(a, KxARA_CurrentFrame, 3, KxTAG_END);
    KxSendMsgA3(a, KxARM_PLAY, 0, 0, nullptr);
    ASSERT_TRUE(waitIdle(a));
    EXPECT_EQ(animValues(world().snapshot(), r, animTestRender), (std::vector<int64_t>{6, 5, 4, 3}));
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 3);
}

// A caller that holds the layer's exclusive lock stops a play whose worker wants that lock.
TEST_F(AnimTest, StopFromAThreadHoldingTheLayer) {
    void* prim = layer();
    void* a = animator(KxARA_Frames, 4, KxARA_PrimLayer, prim, KxARA_PlayLoop, 1);
    void* r = renderer(a);
    KxSendMsgA3(a, KxARM_PLAYTOEND, 0, 0, nullptr);
    ASSERT_TRUE(world().waitFor(
        [r](const std::vector<AnimEvent>& ev) { return animCount(ev, r, animTestRender) >= 2; }));
    std::atomic<bool> stopped{false};
    std::thread caller([&] {
        KxSendMsgA3(prim, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
        KxSendMsgA3(a, KxARM_STOP, 0, 0, nullptr);
        stopped = KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr) == 0;
        KxSendMsgA3(prim, KxOLAYM_RELEASE, 0, 0, nullptr);
    });
    caller.join();
    EXPECT_TRUE(stopped.load());
    drain(a);
    auto ev = world().snapshot();
    EXPECT_EQ(animCount(ev, prim, KxPLAYM_PERFORMONROOT, KxTTM_BEGINANIM),
              animCount(ev, prim, KxPLAYM_PERFORMONROOT, KxTTM_ENDANIM));
}

TEST_F(AnimTest, WithoutRenderersPlayDrivesItsFirstStepAndWaits) {
    void* prim = layer();
    void* a = animator(KxARA_Frames, 10, KxARA_PrimLayer, prim);
    KxSendMsgA3(a, KxARM_PLAYTOEND, 0, 0, nullptr);
    drain(a);
    drain(a);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr), 1);
    EXPECT_EQ(animDriven(world().snapshot(), prim), std::vector<int64_t>{0});
    EXPECT_EQ(KxSendMsgA3(a, KxARM_JUMP, 0, 0, nullptr), 1); // a jump while playing does nothing
    drain(a);
    EXPECT_EQ(animDriven(world().snapshot(), prim).size(), 1u);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_STOP, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr), 0);
}

// Real-time playback paces or skips steps but still ends at the last frame.
TEST_F(AnimTest, RealTimePlayEndsAtTheLastFrame) {
    void* prim = layer();
    void* a = animator(KxARA_Frames, 6, KxARA_PrimLayer, prim, KxARA_RealTime, 1, KxARA_AutoRewind, 0);
    void* r = renderer(a);
    KxSendMsgA3(a, KxARM_PLAYTOEND, 0, 0, nullptr);
    ASSERT_TRUE(waitIdle(a));
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 5);
    std::vector<int64_t> frames = animValues(world().snapshot(), r, animTestRender);
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_GT(getd(a, KxARA_PlaybackFPS), 0);
}

TEST_F(AnimTest, UnhandledMessagesReachTheSuperclass) {
    void* a = animator();
    EXPECT_EQ(KxSendMsgA3(a, KxARM_DOSYNC, 0, 0, nullptr), 0);
    KxSendMsgA3(a, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(a, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 1);
    // Playing without a primitive layer stays idle.
    KxSendMsgA3(a, KxARM_PLAY, 0, 0, nullptr);
    ASSERT_TRUE(waitIdle(a));
    EXPECT_EQ(KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr), 0);
}

} // namespace
} // namespace animtest
