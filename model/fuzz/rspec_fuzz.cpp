// Fuzz target of the readers of render jobs, render server entries, file render models and grids (see
// cmake/KxFuzz.cmake).
// Whatever loads is written, read back and written again to the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"
#include "fuzz_objfile.h"

namespace {
// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writers.
void rspecFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    void* full = KxObjectCreate(KxCLID_RSPEC, KxRA_Name, "Final", KxSPCA_AutoDetectServers, 0, KxTAG_END);
    if (full) {
        KxSendMsgA3(full, KxSPCM_ADDSERVER, 0, 0, const_cast<char*>("farm.lan"));
        KxSendMsgA3(full, KxSPCM_ADDTRACECHANNEL, reinterpret_cast<intptr_t>("Color"), 0, const_cast<char*>("Dir"));
        KxSendMsgA3(full, KxSPCM_SETCHANNELOPERATION, 2, 0, const_cast<char*>("Alpha"));
    }
    void* frende = KxObjectCreate(KxCLID_FILERENDERMODEL, KxFIREA_FileNumberingFormat, "%04d", KxFIREA_EndFrameClid,
                                  7, KxFIREA_EndFrameCommand, "notify", KxFIREA_ImageEffectName, "Bloom", KxTAG_END);
    if (frende) {
        KxSendMsgA3(frende, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>("/out/a.kxi"), 0, const_cast<char*>("Main"));
        KxSendMsgA3(frende, KxFIREM_ADDOUTPUT, 0, 0, const_cast<char*>("Depth"));
    }
    struct Seed {
        const char* name;
        void* obj;
    } seeds[] = {
        {"rspec", KxObjectCreate(KxCLID_RSPEC, KxTAG_END)},
        {"rspec-servers", full},
        {"rserv", KxObjectCreate(KxCLID_RSERVER, KxRA_Name, "node", KxRSERVA_HostName, "node.lan", KxRSERVA_Alias,
                                 "Node", KxRSERVA_Memory, 4096, KxTAG_END)},
        {"frende", frende},
        {"grid", KxObjectCreate(KxCLID_GRID, KxGRIDA_Count, 4, KxGRIDA_FixedSize, 1, KxGRIDA_ColorCycle, 10, KxTAG_END)},
    };
    for (const Seed& s : seeds) {
        if (!s.obj) continue;
        fuzzSaveObject(s.obj, dir + "/" + s.name);
        KxObjectDelete(s.obj);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || KxRegisterFileClass(app) != 1 || KxRegisterRspecClass(app) != 1 ||
        KxRegisterFileRenderModelClass(app) != 1 || KxRegisterGridClass(app) != 1)
        return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) rspecFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = kxFuzzScratch("kxrspec");
    std::string in = dir + "/in", out = dir + "/out", again = dir + "/again";
    if (!kxFuzzWriteFile(in, data, size)) return 0;
    void* obj = fuzzLoadObject(in);
    if (obj && fuzzSaveObject(obj, out)) {
        void* back = fuzzLoadObject(out);
        if (!back || !fuzzSaveObject(back, again) || fuzzReadFile(out) != fuzzReadFile(again)) __builtin_trap();
        KxObjectDelete(back);
    }
    if (obj) KxObjectDelete(obj);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(again.c_str());
    return 0;
}
