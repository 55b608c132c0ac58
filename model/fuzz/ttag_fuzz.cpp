// Fuzz target of the time-tag reader (see cmake/KxFuzz.cmake).
// Seeds: streams written by KxRM_WRITE of kxttag objects (the tests' round-trip objects).
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "fuzz_objfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    return app && KxRegisterFileClass(app) == 1 && KxRegisterTTagClass(app) == 1 ? 0 : 1;
}

// What reads must write, read back and write again to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = kxFuzzScratch("kxttag");
    std::string in = dir + "/in", out = dir + "/out", again = dir + "/again";
    if (!kxFuzzWriteFile(in, data, size)) return 0;
    void* obj = fuzzLoadObject(in);
    if (obj && KxObjectIsOfKind(obj, KxCLID_TTAG) && fuzzSaveObject(obj, out)) {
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
