// Fuzz target of the view camera reader (see cmake/KxFuzz.cmake). Whatever loads is written, read back
// and written again to the same bytes, and its mapping messages are exercised.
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
// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writer.
void vcamFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    double heading = 2.5, pitch = 0.3, scale = 3;
    struct Seed {
        const char* name;
        void* obj;
    } seeds[] = {
        {"default", KxObjectCreate(KxCLID_VCAM, KxVCA_Width, 320, KxVCA_Height, 240, KxTAG_END)},
        {"tilted", KxObjectCreate(KxCLID_VCAM, KxVCA_Width, 640, KxVCA_Height, 480, KxVCA_Projection, 1,
                                  KxVCA_Heading, &heading, KxVCA_Pitching, &pitch, KxVCA_Scale, &scale,
                                  KxVCA_KeepIPlaneOrthogonal, 1, KxVCA_NoVertPersp, 1, KxTAG_END)},
    };
    for (const Seed& s : seeds) {
        if (!s.obj) continue;
        fuzzSaveObject(s.obj, dir + "/" + s.name);
        KxObjectDelete(s.obj);
    }
}

void vcamFuzzMap(void* cam) {
    KxVECTOR p = {0.3, -0.2, 0.1}, r = {};
    int32_t s[2] = {0, 0};
    KxVCArgs a = {};
    a.points = &p;
    a.results = &r;
    a.screen = s;
    a.refDir = {0, 1, 0};
    KxSendMsgA3(cam, KxVCM_DO3DTO2D, 0, 0, &a);
    KxSendMsgA3(cam, KxVCM_DO3DTO2DANDSIGN, 0, 0, &a);
    for (int32_t mode = 0; mode <= 7; mode++) {
        a.mode = mode;
        KxSendMsgA3(cam, KxVCM_DO2DTO3D, 0, 0, &a);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || KxRegisterFileClass(app) != 1 || KxRegisterVCamClass(app) != 1) return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) vcamFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = kxFuzzScratch("kxvcam");
    std::string in = dir + "/in", out = dir + "/out", again = dir + "/again";
    if (!kxFuzzWriteFile(in, data, size)) return 0;
    void* obj = fuzzLoadObject(in);
    if (obj && KxObjectIsOfKind(obj, KxCLID_VCAM)) vcamFuzzMap(obj);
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
