// Distributed render engine: one frame of 64 shaded balls under two shadowed point lights, 640 x 480,
// rendered in boxes with automatic counts by 1, 4 and 8 local threads into an image that takes the boxes.
#include <benchmark/benchmark.h>

#include <thread>

#include "../render/raytr/tests/frempscene.h"
#include "kx/kxapp.h"
#include "kx/kxfrempids.h"
#include "kx/kxraytr.h"

namespace {

constexpr int32_t frmpBenchW = 640, frmpBenchH = 480;

KxApp* frmpBenchApp() {
    static KxApp* app = [] {
        KxApp* a = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxConfigRenderer(a);
        frempRegisterAtom();
        return a;
    }();
    return app;
}

// Renders the frame with the given thread count; boxes across and down fixed when cross > 0, else automatic.
void frmpBenchRender(benchmark::State& state, int32_t threads, int32_t cross) {
    frmpBenchApp();
    void* e =
        KxObjectCreate(KxCLID_FRENGMULTITHREAD, KxFRMPA_LocalThreads, threads, KxFRMPA_AutoBoxCount,
                       cross > 0 ? 0 : 1, KxFRMPA_BoxCountX, cross, KxFRMPA_BoxCountY, cross, KxTAG_END);
    if (!e) {
        state.SkipWithError("no distributed engine");
        return;
    }
    KxCOORDSYS cs{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    KxSendMsgA3(e, KxFRM_BEGINALL, 1, 0, KxArgWord(1));
    KxSetAttrs(e, KxFRA_XResol, frmpBenchW, KxFRA_YResol, frmpBenchH, KxFRA_XStep, 1, KxFRA_YStep, 1,
               KxFRA_CamSpace, &cs, KxFRA_LightSources, 1, KxFRA_Shadows, 1, KxTAG_END);
    if (frempSendScene(e, 64, 2) != 0) state.SkipWithError("the scene was refused");
    void* out = frempBoxOutput(frmpBenchW, frmpBenchH);
    KxSendMsgA3(out, KxRM_REF, 0, 0, nullptr);
    for (auto _ : state) {
        KxSendMsgA3(e, KxFRM_REGISTEROUTPUT, 0, 0, out);
        if (KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr) != 1) state.SkipWithError("the render failed");
        KxSendMsgA3(e, KxFRM_UNREGISTEROUTPUT, 0, 0, out);
    }
    state.counters["processors"] = double(std::thread::hardware_concurrency());
    KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
    KxObjectDelete(e);
}
void BM_FrempLocalThreads(benchmark::State& state) {
    frmpBenchRender(state, int32_t(state.range(0)), 0);
}
BENCHMARK(BM_FrempLocalThreads)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame in a fixed grid of boxes: what one box costs beside the threads.
void BM_FrempFixedBoxes(benchmark::State& state) {
    frmpBenchRender(state, int32_t(state.range(0)), int32_t(state.range(1)));
}
BENCHMARK(BM_FrempFixedBoxes)
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({4, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
