// Rows of a ray sample's "Color" into a byte RGB image through an output, beside a plain conversion loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t outpBenchWidth = 1920, outpBenchRows = 64;

KxApp* outpBenchApp() {
    static KxApp* app = [] {
        KxApp* a = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterRamSettingsClass(a);
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_COLORCHANNEL));
        return a;
    }();
    return app;
}

void outpBenchFill(double* v) {
    for (int32_t i = 0; i < outpBenchWidth * 3; i++)
        v[i] = double(i % 300) / 299.0;
}

void BM_BufferFullColorIntoByteImage(benchmark::State& state) {
    outpBenchApp();
    void* out = KxObjectCreate(KxCLID_RAMSETTINGS, KxOUTPA_Width, outpBenchWidth, KxOUTPA_Height,
                               outpBenchRows, KxTAG_END);
    void* sample = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, outpBenchWidth, KxTAG_END);
    KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr);
    auto index = int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("Color")));
    outpBenchFill(*reinterpret_cast<double**>(static_cast<char*>(sample) + index));
    KxSendMsgA3(out, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
    if (!KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, sample)) state.SkipWithError("the output does not begin");
    int64_t y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, y, 0, sample));
        y = (y + 1) % outpBenchRows;
    }
    KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
    KxObjectDelete(sample);
    KxObjectDelete(out);
    state.SetItemsProcessed(state.iterations() * outpBenchWidth);
}
BENCHMARK(BM_BufferFullColorIntoByteImage);

// The same doubles turned into bytes by a direct loop into a row of the same size.
void BM_DirectColorToBytes(benchmark::State& state) {
    std::vector<double> values(size_t(outpBenchWidth) * 3);
    outpBenchFill(values.data());
    std::vector<uint8_t> image(size_t(outpBenchWidth) * 3 * outpBenchRows);
    int64_t y = 0;
    for (auto _ : state) {
        uint8_t* row = image.data() + y * outpBenchWidth * 3;
        for (size_t i = 0; i < values.size(); i++) {
            double v = values[i] * 255.0 + 0.5;
            row[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        benchmark::DoNotOptimize(row);
        y = (y + 1) % outpBenchRows;
    }
    state.SetItemsProcessed(state.iterations() * outpBenchWidth);
}
BENCHMARK(BM_DirectColorToBytes);
} // namespace
