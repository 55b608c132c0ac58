// Shading against the plain routines it wraps: a noise node evaluated through a material and a level
// next to direct CVectorNoise calls, and clearing and copying a ray sample next to memset and memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxnoise.h"
#include "kx/kxshade.h"

namespace {
struct ShadeScene {
    KxApp* app = nullptr;
    void* material = nullptr;
    void* sample = nullptr;
    void* copy = nullptr;
    int32_t phase = 0;
    int32_t coords = 0, temp = 0;
    ShadeScene() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterPhaseSurfaceClass(app);
        KxRegisterFRMatClass(app);
        KxRegisterRMatPropNoiseClass(app);
        phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                         KxArgWord(KxCLID_PHASESURFACE)));
        material = KxObjectCreate(KxCLID_FRMAT, KxTAG_END);
        void* level = KxObjectCreate(KxCLID_RMPLEVEL, KxTAG_END);
        KxSendMsgA3(material, KxFRLOM_INSERT, 0, 0, level);
        uint32_t inChannel = KxCLID_MATSPCOORDCHANNEL;
        int32_t inType = 1, sub = 0;
        const char* inName = "Map coords";
        double dims = 2;
        void* noise = KxObjectCreate(
            KxCLID_RMPNOISE, KxRMPA_InputCnt, 1, KxRMPA_InputChannels, &inChannel, KxRMPA_InputTypes, &inType,
            KxRMPA_InputNames, &inName, KxRMPA_InputSubChannels, &sub, KxRMPA_OutputChannel,
            KxCLID_TEMPCHANNEL, KxRMPA_OutputType, 1, KxRMPA_OutputName, "Temp", KxRMPNOA_Octaves, 4,
            KxRMPNOA_Dimensions, &dims, KxRMPNOA_1D, 1, KxRMPLEVA_InParamCount, 1, KxTAG_END);
        KxSendMsgA3(level, KxFRLOM_INSERT, 0, 0, noise);
        sample = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr);
        copy = reinterpret_cast<void*>(KxSendMsgA3(sample, KxRM_COPY, 0, 0, nullptr));
        KxSendMsgA3(copy, KxRAYSMPM_BEGIN, 0, 0, nullptr);
        char* text = nullptr;
        KxSendMsgA3(material, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), sample);
        coords = int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("Map coords")));
    }
    // Bytes of the sample's value buffer: the value sizes of its static channels (width 1).
    size_t bytes() const {
        int32_t n = 0;
        const uint32_t* clids = nullptr;
        KxGetClassAttrs(KxCLID_RAYSAMPLE, KxRAYSMPCA_StaticChannelCount, &n, KxRAYSMPCA_StaticChannelClids,
                        &clids, KxTAG_END);
        size_t total = 0;
        for (int32_t i = 0; i < n; i++) {
            int32_t size = 0;
            KxGetClassAttrs(clids[i], KxCHCA_ValueSize, &size, KxTAG_END);
            total += size_t(size);
        }
        return total;
    }
    double* at(int32_t index) const {
        return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
    }
};

ShadeScene& scene() {
    static ShadeScene s;
    return s;
}

void BM_NoiseThroughMaterial(benchmark::State& state) {
    ShadeScene& s = scene();
    void* tables[4] = {s.sample, nullptr, nullptr, nullptr};
    double* p = s.at(s.coords);
    int i = 0;
    for (auto _ : state) {
        p[0] = 0.01 * i, p[1] = 0.02 * i, p[2] = 0.5;
        KxSendMsgA3(s.material, KxFRMSRCM_EVALUATE, s.phase, 0, tables);
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_NoiseThroughMaterial);

void BM_NoiseDirect(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        KxVECTOR p{0.01 * i, 0.02 * i, 0.5};
        benchmark::DoNotOptimize(CVectorNoise(&p, 2, 4));
        i = (i + 1) & 255;
    }
}
BENCHMARK(BM_NoiseDirect);

void BM_RaySampleInitialize(benchmark::State& state) {
    ShadeScene& s = scene();
    for (auto _ : state) {
        KxSendMsgA3(s.sample, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RaySampleInitialize);

void BM_RaySampleAssign(benchmark::State& state) {
    ShadeScene& s = scene();
    for (auto _ : state) {
        KxSendMsgA3(s.copy, KxRAYSMPM_ASSIGN, 0, 0, s.sample);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RaySampleAssign);

void BM_MemsetSameBuffer(benchmark::State& state) {
    ShadeScene& s = scene();
    std::vector<uint8_t> a(s.bytes()), b(a.size());
    for (auto _ : state) {
        memset(a.data(), 0, a.size());
        benchmark::ClobberMemory();
    }
    (void)b;
}
BENCHMARK(BM_MemsetSameBuffer);

void BM_MemcpySameBuffer(benchmark::State& state) {
    ShadeScene& s = scene();
    std::vector<uint8_t> a(s.bytes()), b(a.size());
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpySameBuffer);
} // namespace
