// Distributed render engine: one frame of 64 shaded balls under two shadowed point lights, 640 x 480,
// rendered in boxes with automatic counts by 1, 4 and 8 local threads into an image that takes the boxes;
// then by one and by two render servers on loopback connections with no local thread, beside one local
// engine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../render/raytr/tests/frempnet.h"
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

// Two render servers on loopback ports, one thread each, made once for the whole run.
std::vector<std::string> frmpBenchServers() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> n;
        frmpBenchApp();
        for (int32_t i = 0; i < 2; i++) {
            auto* s = new FrempLoopServer; // kept until the process ends
            if (!s->start()) return std::vector<std::string>{};
            n.push_back(s->name());
        }
        return n;
    }();
    return names;
}

// The machine's load average over the last minute (-1 when unknown).
double frmpBenchLoad() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

// Renders the frame with the given thread count and render servers (the first of the loopback ones); boxes
// across and down fixed when cross > 0, else automatic.
void frmpBenchRender(benchmark::State& state, int32_t threads, int32_t cross, int32_t servers = 0) {
    frmpBenchApp();
    KxList list;
    KxNewList(&list);
    std::vector<std::string> names;
    if (servers > 0) {
        names = frmpBenchServers();
        if (names.size() < size_t(servers)) {
            state.SkipWithError("no render servers");
            return;
        }
        names.resize(size_t(servers));
    }
    std::vector<KxNode> nodes(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        nodes[i].name = const_cast<char*>(names[i].c_str());
        KxAddTail(&list, &nodes[i]);
    }
    void* e = KxObjectCreate(KxCLID_FRENGMULTITHREAD, KxFRMPA_LocalThreads, threads, KxFRMPA_ServerList,
                             &list, KxFRMPA_AutoBoxCount, cross > 0 ? 0 : 1, KxFRMPA_BoxCountX, cross,
                             KxFRMPA_BoxCountY, cross, KxTAG_END);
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
    state.counters["load"] = frmpBenchLoad();
    KxSendMsgA3(e, KxFRM_ENDALL, 1, 0, KxArgWord(1));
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

// Render servers, no local thread: one server against both (t(one)/t(two)), and one server against one
// local engine, BM_FrempLocalThreads/1 (t(server)/t(local): the protocol's cost).
void BM_FrempServers(benchmark::State& state) {
    frmpBenchRender(state, 0, 0, int32_t(state.range(0)));
}
BENCHMARK(BM_FrempServers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
