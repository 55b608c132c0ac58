// Driving a time into a primitive layer of 10,000 time-tagged objects as the animator's jump does it
// (lock, time on the root, constraints, release) against sending the time to each object in a loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "kx/kxapp.h"
#include "kx/kxobjlay.h"
#include "kx/kxoops.h"
#include "kx/kxprilay.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"

namespace {

constexpr int layerBenchObjects = 10000;

inline int64_t layerBenchWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

struct LayerBenchScene {
    KxApp* app = nullptr;
    void* layer = nullptr;
    std::vector<void*> objects;

    LayerBenchScene() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterPrimLayerClass(app);
        layer = KxObjectCreate(KxCLID_PRIMLAYER, KxPLAYA_SelectMethod, 0, KxOLAYA_UndoDepth, 0, KxTAG_END);
        void* root = nullptr;
        KxGetAttrs(layer, KxPLAYA_Root, &root, KxTAG_END);
        // Inserted through the layer, so that each object takes the layer's time and is switched on.
        for (int i = 0; i < layerBenchObjects; i++) {
            void* o = KxObjectCreate(KxCLID_PRIMITIVE, KxTAG_END);
            KxSendMsgA3(layer, KxPLAYM_INSERTTO, layerBenchWord(root), 1, o);
            objects.push_back(o);
        }
    }
    ~LayerBenchScene() {
        KxObjectDelete(layer);
        KxAppDelete(app);
    }
};

int64_t layerBenchPerform(void* layer, int64_t readOnly, uint32_t method, int64_t a, int64_t b, int64_t c) {
    KxTagItem tags[] = {{KxOLAYA_Method, 0, int64_t(method)},
                        {KxOLAYA_Param1, 0, a},
                        {KxOLAYA_Param2, 0, b},
                        {KxOLAYA_Param3, 0, c},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(layer, KxPLAYM_PERFORMONROOT, readOnly, 0, tags);
}

} // namespace

static void BM_LayerDriveTimeThroughLayer(benchmark::State& state) {
    LayerBenchScene scene;
    int32_t inTree = 0;
    KxGetAttrs(scene.layer, KxOLAYA_NumObjects, &inTree, KxTAG_END);
    if (inTree < layerBenchObjects) state.SkipWithError("the objects did not reach the layer's tree");
    double applied = 0, t = 0;
    int32_t frame = 0;
    for (auto _ : state) {
        applied = t;
        t = frame & 1 ? 0.0 : 1.0;
        frame++;
        KxSendMsgA3(scene.layer, KxMM_BEGINDEFER, 0, 0, nullptr);
        KxSendMsgA3(scene.layer, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
        KxSendMsgA3(scene.layer, KxOLAYM_SETCURRENTTIME, 0, 0, &t);
        KxSendMsgA3(scene.layer, KxOLAYM_SETCURRENTFRAME, 0, 0, KxArgWord(frame));
        layerBenchPerform(scene.layer, 0, KxTTM_TIME, layerBenchWord(&applied), frame, layerBenchWord(&t));
        layerBenchPerform(scene.layer, 1, KxPRIMM_CONSTRAINTS, layerBenchWord(&t), 0, 0);
        KxSendMsgA3(scene.layer, KxMM_ENDDEFER, 0, 0, nullptr);
        KxSendMsgA3(scene.layer, KxOLAYM_RELEASE, 0, 0, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * layerBenchObjects);
}
BENCHMARK(BM_LayerDriveTimeThroughLayer)->Unit(benchmark::kMillisecond);

static void BM_LayerDriveTimePlainLoop(benchmark::State& state) {
    LayerBenchScene scene;
    double applied = 0, t = 0;
    int32_t frame = 0;
    for (auto _ : state) {
        applied = t;
        t = frame & 1 ? 0.0 : 1.0;
        frame++;
        for (void* o : scene.objects)
            KxSendMsgA3(o, KxTTM_TIME, layerBenchWord(&applied), frame, &t);
    }
    state.SetItemsProcessed(state.iterations() * layerBenchObjects);
}
BENCHMARK(BM_LayerDriveTimePlainLoop)->Unit(benchmark::kMillisecond);
