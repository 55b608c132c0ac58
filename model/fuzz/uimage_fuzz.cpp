// Fuzz target of the user image reader (see cmake/KxFuzz.cmake). Whatever loads is written, read back and
// written again to the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "fuzz_objfile.h"

namespace {
// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writer.
void uimageFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    double aspect = 2.0;
    struct Seed {
        const char* name;
        void* obj;
    } seeds[] = {
        {"plain", KxObjectCreate(KxCLID_USERIMAGE, KxUIMGA_BaseName, "tex.bmp", KxTAG_END)},
        {"series", KxObjectCreate(KxCLID_USERIMAGE, KxUIMGA_BaseName, "img004.bmp", KxUIMGA_FormatDigits, 3,
                                  KxUIMGA_NumFrames, 9, KxUIMGA_BaseIndex, 3, KxUIMGA_FlipAnimation, 1,
                                  KxUIMGA_TextureAnimation, 1, KxUIMGA_PixelAspect, &aspect, KxTAG_END)},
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
    if (!app || KxRegisterFileClass(app) != 1 || KxRegisterRImageClass(app) != 1 ||
        KxRegisterUserImageClass(app) != 1)
        return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) uimageFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = kxFuzzScratch("kxuimage");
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
