// Message sending, tag lookup and list linking.
#include <benchmark/benchmark.h>

#include "kx/kxoops.h"

namespace {
constexpr uint32_t benchBase = 90001, benchMid = 90002, benchLeaf = 90003;
constexpr uint32_t benchMethod = 42;

int64_t passOn(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// The base answers the measured method; everything else goes to the root.
int64_t answer(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == benchMethod) return p1 + 1;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

__attribute__((noinline)) int64_t direct(KxClass*, void*, uint32_t method, int64_t p1, int64_t, KxMsgArgs) {
    return method == benchMethod ? p1 + 1 : 0;
}

void* benchObject() {
    static void* obj = [] {
        KxRegisterRootClass(nullptr);
        KxClassCreate(KxCLID_ROOT, benchBase, answer, 8, KxRCA_Generation, 1, KxTAG_END);
        KxClassCreate(benchBase, benchMid, passOn, 8, KxRCA_Generation, 1, KxTAG_END);
        KxClassCreate(benchMid, benchLeaf, passOn, 8, KxRCA_Generation, 1, KxTAG_END);
        return KxObjectCreate(benchLeaf, KxTAG_END);
    }();
    return obj;
}

void BM_SendThroughThreeLevels(benchmark::State& state) {
    void* obj = benchObject();
    int64_t v = 0;
    for (auto _ : state) {
        v = KxSendMsgA3(obj, benchMethod, v, 0, nullptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_SendThroughThreeLevels);

void BM_DirectFunctionPointerCall(benchmark::State& state) {
    KxDispatcher volatile fn = direct;
    int64_t v = 0;
    for (auto _ : state) {
        v = fn(nullptr, nullptr, benchMethod, v, 0, nullptr);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DirectFunctionPointerCall);

void BM_TagGetOnTenItems(benchmark::State& state) {
    KxTagItem list[11];
    for (int i = 0; i < 10; i++)
        list[i] = {uint32_t(1000 + i), 0, i};
    list[10] = {KxTAG_END, 0, 0};
    int64_t a = 0, b = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KxTagGet(list, 1004u, &a, 1009u, &b, KxTAG_END));
    }
}
BENCHMARK(BM_TagGetOnTenItems);

void BM_AddTailRemove(benchmark::State& state) {
    KxList list;
    KxNewList(&list);
    KxNode node{};
    for (auto _ : state) {
        KxAddTail(&list, &node);
        KxRemove(&node);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddTailRemove);
} // namespace
