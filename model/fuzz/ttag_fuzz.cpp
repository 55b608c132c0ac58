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

namespace {
std::string fuzzPath(const char* what) {
    return std::string("/dev/shm/kxttag-fuzz-") + what + "-" + std::to_string(getpid());
}

bool fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

void* fuzzLoad(const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    if (!f) return nullptr;
    void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    return o;
}

bool fuzzSave(void* obj, const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    if (!f) return false;
    bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
    KxObjectDelete(f);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    return app && KxRegisterFileClass(app) == 1 && KxRegisterTTagClass(app) == 1 ? 0 : 1;
}

std::string fuzzReadAll(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// What reads must write, read back and write again to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = fuzzPath("in"), out = fuzzPath("out"), again = fuzzPath("again");
    if (!fuzzWriteFile(in, data, size)) return 0;
    void* obj = fuzzLoad(in);
    if (obj && KxObjectIsOfKind(obj, KxCLID_TTAG) && fuzzSave(obj, out)) {
        void* back = fuzzLoad(out);
        if (!back || !fuzzSave(back, again) || fuzzReadAll(out) != fuzzReadAll(again)) __builtin_trap();
        KxObjectDelete(back);
    }
    if (obj) KxObjectDelete(obj);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(again.c_str());
    return 0;
}
