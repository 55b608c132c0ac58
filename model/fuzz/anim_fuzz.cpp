// Fuzz target of the readers of keyframers, their constraint objects and envelopes (see
// cmake/KxFuzz.cmake). Whatever loads is written, read back and written again to the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxcurve.h"
#include "kx/kxenvids.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "fuzz_objfile.h"

namespace {
// A keyframer with a value layer and a key layer, one double keyed at two times.
void* animFuzzKeyframer() {
    void* kf = KxObjectCreate(KxCLID_KEYFRAME2, KxTAG_END);
    if (!kf) return nullptr;
    KxSendMsgA3(kf, KxCHRYM_NEWCHOREOGRAPHY, KxCLID_ACASSIGN, 0, const_cast<char*>("init"));
    KxSendMsgA3(kf, KxCHRYM_NEWCHOREOGRAPHY, KxCLID_ACKEYFR, 1, const_cast<char*>("keyfr"));
    auto r = KxSendMsg(kf, KxKFRMM_ADDTAG, KxKFRMA_Tag, 900900500, KxKFRMA_Type, 2, KxKFRMA_Index, -1,
                       KxKFRMA_ArraySkip, 8, KxKFRMA_ByValue, 1, KxTAG_END);
    for (int32_t c = 0; c < 2; c++)
        KxSendMsgA3(kf, KxKFRMM_NEWCHOROBJ, r, 0, reinterpret_cast<KxMsgArgs>(intptr_t(c)));
    struct {
        double t, v;
    } keys[] = {{0.0, 1.0}, {1.0, 3.0}};
    for (auto& k : keys) {
        KxSendMsgA3(kf, KxKFRMM_NEWTIME, 0, 0, &k.t);
        KxSendMsgA3(kf, KxKFRMM_TAGCHANGED, 900900500, -1, &k.v);
    }
    return kf;
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writers.
void animFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    double w = 0.5;
    struct Seed {
        const char* name;
        void* obj;
    } seeds[] = {
        {"keyframer", animFuzzKeyframer()},
        {"acassign", KxObjectCreate(KxCLID_ACASSIGN, KxACONSTRA_NumVals, 3, KxACONSTRA_Type, 10, KxTAG_END)},
        {"ackeyfr", KxObjectCreate(KxCLID_ACKEYFR, KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 2, KxTAG_END)},
        {"actransl", KxObjectCreate(KxCLID_ACTRANSL, KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 2, KxACONSTRA_Weight, &w,
                                    KxTAG_END)},
        {"envelope", KxObjectCreate(KxCLID_ENVELOPE, KxENVA_InputTag, 77, KxENVA_OutputTag, 88, KxENVA_InputType, 8,
                                    KxTAG_END)},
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
    if (!app || KxRegisterFileClass(app) != 1 || KxRegisterTTagClass(app) != 1 || KxRegisterCurveClass(app) != 1 ||
        KxRegisterAcAssignClass(app) != 1 || KxRegisterAcKeyfrClass(app) != 1 || KxRegisterAcTranslClass(app) != 1 ||
        KxRegisterEnvelopeClass(app) != 1)
        return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) animFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = kxFuzzScratch("kxanim");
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
