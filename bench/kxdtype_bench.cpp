// Row conversion into a raw image and ".kxi" rows through kxrawfil, each beside a plain loop doing the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxdtfile.h"
#include "kx/kxoops.h"
#include "kx/kxrawfil.h"
#include "kx/kxrawim.h"

namespace {
constexpr int32_t convWidth = 4096, convRows = 64;
constexpr int32_t kxiSide = 2048;

KxApp* dtypeBenchApp() {
    static KxApp* app = [] {
        KxApp* a = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterRawImageClass(a);
        KxRegisterRawFileClass(a);
        return a;
    }();
    return app;
}

std::vector<double> dtypeBenchRow() {
    std::vector<double> row(size_t(convWidth) * 4);
    for (size_t i = 0; i < row.size(); i++)
        row[i] = double(i % 300) / 256.0 - 0.05;
    return row;
}

void BM_SetRowFloatIntoByteRawImage(benchmark::State& state) {
    dtypeBenchApp();
    void* img = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, convWidth, KxDTYPEA_Height, convRows, KxTAG_END);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 4, KxTAG_END);
    KxSendMsgA3(img, KxDTYPEM_BEGIN, 0, 0, nullptr);
    std::vector<double> row = dtypeBenchRow();
    int32_t y = 0;
    for (auto _ : state) {
        KxSendMsgA3(img, KxDTYPEM_SETROWFLOAT, y, 4, row.data());
        y = (y + 1) % convRows;
    }
    benchmark::DoNotOptimize(img);
    state.SetBytesProcessed(int64_t(state.iterations()) * convWidth * 4);
    KxSendMsgA3(img, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(img);
}
BENCHMARK(BM_SetRowFloatIntoByteRawImage);

// The same scale, truncation and clamp into a byte buffer of the same size.
void BM_PlainFloatToByteLoop(benchmark::State& state) {
    std::vector<double> row = dtypeBenchRow();
    std::vector<uint8_t> image(size_t(convWidth) * 4 * convRows);
    int32_t y = 0;
    for (auto _ : state) {
        uint8_t* out = image.data() + size_t(y) * convWidth * 4;
        for (size_t i = 0; i < row.size(); i++) {
            double v = row[i] * 255.0;
            out[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : int32_t(v));
        }
        benchmark::ClobberMemory();
        y = (y + 1) % convRows;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * convWidth * 4);
}
BENCHMARK(BM_PlainFloatToByteLoop);

std::string dtypeBenchFile(const char* what) {
    return "/tmp/kxdtype-bench-" + std::string(what) + "-" + std::to_string(getpid());
}

void BM_KxiWriteAndReadThroughRawFile(benchmark::State& state) {
    dtypeBenchApp();
    std::string name = dtypeBenchFile("kxi") + ".kxi";
    std::vector<uint8_t> colour(size_t(kxiSide) * 3, 77);
    std::vector<double> depth(size_t(kxiSide), 0.5);
    for (auto _ : state) {
        void* f = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, kxiSide,
                                 KxDTYPEA_Height, kxiSide, KxTAG_END);
        KxSendMsg3(f, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 3, KxCHSETA_Name,
                   "colour", KxTAG_END);
        KxSendMsg3(f, KxCHSETM_ADDCHANNEL, 1, 2, KxDTYPEA_ChannelType, KxTID_FLOAT, KxDTYPEA_SubCount, 1, KxCHSETA_Name,
                   "depth", KxTAG_END);
        KxSendMsgA3(f, KxDTYPEM_BEGIN, 0, 0, nullptr);
        for (int32_t y = 0; y < kxiSide; y++) {
            KxSendMsgA3(f, KxCHSETM_SELECTCHANNEL, 0, 0, KxArgWord(1));
            KxSendMsgA3(f, KxDTYPEM_SETROWRAW, y, 0, colour.data());
            KxSendMsgA3(f, KxCHSETM_SELECTCHANNEL, 1, 0, KxArgWord(2));
            KxSendMsgA3(f, KxDTYPEM_SETROWRAW, y, 0, depth.data());
        }
        KxSendMsgA3(f, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(f);
        void* r = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxTAG_END);
        KxSendMsgA3(r, KxDTYPEM_BEGIN, 0, 0, nullptr);
        for (int32_t y = 0; y < kxiSide; y++) {
            KxSendMsgA3(r, KxCHSETM_SELECTCHANNEL, 0, 0, KxArgWord(1));
            KxSendMsgA3(r, KxDTYPEM_GETROWRAW, y, 0, colour.data());
            KxSendMsgA3(r, KxCHSETM_SELECTCHANNEL, 1, 0, KxArgWord(2));
            KxSendMsgA3(r, KxDTYPEM_GETROWRAW, y, 0, depth.data());
        }
        KxSendMsgA3(r, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kxiSide * kxiSide * 11);
    remove(name.c_str());
}
BENCHMARK(BM_KxiWriteAndReadThroughRawFile)->Unit(benchmark::kMillisecond);

// The same bytes in the same order (rows interleaved as above) with buffered stdio.
void BM_PlainBufferedWriteAndRead(benchmark::State& state) {
    std::string name = dtypeBenchFile("plain");
    std::vector<uint8_t> colour(size_t(kxiSide) * 3, 77);
    std::vector<double> depth(size_t(kxiSide), 0.5);
    const long colourBytes = long(kxiSide) * kxiSide * 3;
    for (auto _ : state) {
        FILE* out = fopen(name.c_str(), "wb");
        for (int32_t y = 0; y < kxiSide; y++) {
            fseek(out, long(y) * kxiSide * 3, SEEK_SET);
            fwrite(colour.data(), 1, colour.size(), out);
            fseek(out, colourBytes + long(y) * kxiSide * 8, SEEK_SET);
            fwrite(depth.data(), 8, depth.size(), out);
        }
        fclose(out);
        FILE* in = fopen(name.c_str(), "rb");
        for (int32_t y = 0; y < kxiSide; y++) {
            fseek(in, long(y) * kxiSide * 3, SEEK_SET);
            benchmark::DoNotOptimize(fread(colour.data(), 1, colour.size(), in));
            fseek(in, colourBytes + long(y) * kxiSide * 8, SEEK_SET);
            benchmark::DoNotOptimize(fread(depth.data(), 8, depth.size(), in));
        }
        fclose(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kxiSide * kxiSide * 11);
    remove(name.c_str());
}
BENCHMARK(BM_PlainBufferedWriteAndRead)->Unit(benchmark::kMillisecond);
} // namespace
