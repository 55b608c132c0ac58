// Filer: saving and loading 100,000 small objects through a project section with a progress indicator,
// against the same bytes written and read through the IFF class directly.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {
constexpr uint32_t filerBenchSection = 900990;
constexpr uint32_t filerBenchProgress = 900991;
constexpr uint32_t filerBenchRead = 900990000;
constexpr uint32_t filerBenchWrite = 900990001;
constexpr int32_t filerBenchObjects = 100000;

using FilerBenchHook = int64_t (*)(void*, void*, void*);

// Each object is two longs; the hook is called once per object as the root class does.
int64_t filerBenchObjectsIo(void* file, bool writing, KxTagItem* tags) {
    auto hook = reinterpret_cast<FilerBenchHook>(KxTagVal(tags, writing ? KxRA_WriteHook : KxRA_ReadHook, 0));
    void* data = reinterpret_cast<void*>(KxTagVal(tags, writing ? KxRA_WriteHookData : KxRA_ReadHookData, 0));
    for (int32_t i = 0; i < filerBenchObjects; i++) {
        int32_t a = i, b = -i;
        bool ok = writing ? KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(a)) &&
                                KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(b))
                          : KxSendMsgA3(file, KxFM_READLONG, 0, 0, &a) &&
                                KxSendMsgA3(file, KxFM_READLONG, 0, 0, &b);
        if (!ok) return 0;
        if (hook) hook(nullptr, file, data);
    }
    return 1;
}

int64_t filerBenchDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    switch (method) {
    case filerBenchWrite: return filerBenchObjectsIo(file, true, tags);
    case filerBenchRead: return filerBenchObjectsIo(file, false, tags);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Stands for the progress model: takes every progress message and text.
int64_t filerBenchProgressDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                     KxMsgArgs args) {
    if (method >= KxPROGINDM_PROGRESSTO && method <= KxPROGINDM_MESSAGE) return 1;
    if (method == KxRM_SET) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

struct FilerBenchSetup {
    KxApp* app = nullptr;
    void* filer = nullptr;
    void* section = nullptr;
    void* progress = nullptr;
    std::string path = "/tmp/kxfilerbench" + std::to_string(getpid()) + ".kxd";
    std::string plain = "/tmp/kxfilerbench" + std::to_string(getpid()) + "-iff.kxd";

    FilerBenchSetup() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterFilerClass(app);
        KxClassCreate(0, filerBenchSection, filerBenchDispatcher, 0, KxRCA_Name, "filerbench", KxTAG_END);
        KxClassCreate(0, filerBenchProgress, filerBenchProgressDispatcher, 0, KxRCA_Name, "filerbenchprog",
                      KxTAG_END);
        progress = KxObjectCreate(filerBenchProgress, KxTAG_END);
        section = KxObjectCreate(filerBenchSection, KxTAG_END);
        filer = KxObjectCreate(KxCLID_FILER, KxFIRA_ProgressIndicator, progress, KxTAG_END);
        KxSendMsg(filer, KxFIRM_REGISTERIFFFORMHANDLER, KxFIRA_FormId, "KxD4", KxTAG_END);
        KxSendMsg(filer, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, section, KxFIRA_IffChunkId, "OBJS",
                  KxFIRA_Obligatory, 1, KxFIRA_ReadMth, filerBenchRead, KxFIRA_WriteMth, filerBenchWrite,
                  KxTAG_END);
    }
    ~FilerBenchSetup() {
        KxObjectDelete(filer);
        KxObjectDelete(section);
        KxObjectDelete(progress);
        unlink(path.c_str());
        unlink(plain.c_str());
        KxAppDelete(app);
    }
};

FilerBenchSetup& filerBenchSetup() {
    static FilerBenchSetup s;
    return s;
}

void BM_FilerSaveLoad(benchmark::State& state) {
    FilerBenchSetup& s = filerBenchSetup();
    for (auto _ : state) {
        bool ok = KxSendMsg(s.filer, KxFIRM_SAVEAS, KxFIRA_FileName, s.path.c_str(), KxTAG_END) &&
                  KxSendMsg(s.filer, KxFIRM_LOAD, KxFIRA_FileName, s.path.c_str(), KxTAG_END);
        if (!ok) state.SkipWithError("filer save or load failed");
    }
}
BENCHMARK(BM_FilerSaveLoad)->Unit(benchmark::kMillisecond);

void BM_FilerSameBytesThroughIff(benchmark::State& state) {
    FilerBenchSetup& s = filerBenchSetup();
    for (auto _ : state) {
        uint32_t top = KxFilerMakeId("KxD8");
        char form[4] = {'K', 'x', 'D', '4'};
        void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, s.plain.c_str(), KxFIA_Mode, "wb",
                                 KxIFFA_ChunkID, &top, KxIFFA_SubID, form, KxTAG_END);
        KxTagItem none[] = {{KxTAG_END, 0, 0}};
        bool ok = w && KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(KxFilerMakeId("OBJS"))) &&
                  filerBenchObjectsIo(w, true, none) && KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
        if (w) KxObjectDelete(w);
        uint32_t chunk = 0, sub = 0;
        void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, s.plain.c_str(), KxFIA_Mode, "rb",
                                 KxIFFA_ChunkID, &chunk, KxIFFA_SubID, &sub, KxTAG_END);
        ok = ok && r && KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &chunk) &&
             filerBenchObjectsIo(r, false, none) && KxSendMsgA3(r, KxIFFM_ENDREAD, 0, 0, nullptr);
        if (r) KxObjectDelete(r);
        if (!ok) state.SkipWithError("direct IFF save or load failed");
    }
}
BENCHMARK(BM_FilerSameBytesThroughIff)->Unit(benchmark::kMillisecond);
} // namespace
