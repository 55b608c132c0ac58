// Reopening a cached texture through kxrimage beside one status query of its file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t rimgBenchSide = 512;

// The application and a 512 x 512 BMP texture, made once per run.
const std::string& rimgBenchTexture() {
    static std::string file = [] {
        KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterFileClass(app);
        KxRegisterRImageClass(app);
        KxRegisterBmpClass(app);
        char dir[] = "/tmp/kxrimgbenchXXXXXX";
        std::string name = std::string(mkdtemp(dir) ? dir : "/tmp") + "/texture.bmp";
        void* bmp = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width,
                                   rimgBenchSide, KxDTYPEA_Height, rimgBenchSide, KxTAG_END);
        std::vector<uint8_t> row(size_t(rimgBenchSide) * 3);
        KxSendMsgA3(bmp, KxDTYPEM_BEGIN, 0, 0, nullptr);
        for (int32_t y = 0; y < rimgBenchSide; y++) {
            for (size_t i = 0; i < row.size(); i++)
                row[i] = uint8_t(i + size_t(y));
            KxSendMsgA3(bmp, KxDTYPEM_SETROWBYTE, y, 3, row.data());
        }
        KxSendMsgA3(bmp, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(bmp);
        return name;
    }();
    return file;
}

// One user keeps the entry; every iteration opens and closes another handle on it.
void BM_ReopenCachedTexture(benchmark::State& state) {
    const std::string& file = rimgBenchTexture();
    void* keeper = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, file.c_str(), KxTAG_END);
    if (!keeper) {
        state.SkipWithError("texture cannot be opened");
        return;
    }
    for (auto _ : state) {
        void* again = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, file.c_str(), KxTAG_END);
        benchmark::DoNotOptimize(again);
        KxObjectDelete(again);
    }
    KxObjectDelete(keeper);
}
BENCHMARK(BM_ReopenCachedTexture);

// The one file status query that every reopening makes.
void BM_TextureFileStatus(benchmark::State& state) {
    const std::string& file = rimgBenchTexture();
    KxFileStatus status{};
    for (auto _ : state) {
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, reinterpret_cast<intptr_t>(file.c_str()), 0, &status);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_TextureFileStatus);
} // namespace
