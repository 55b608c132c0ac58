// Fuzz target of the IFF file with a byte-order marker (see cmake/KxFuzz.cmake): every input is opened
// through the class and its chunks' numbers are read; what reads must write and read back the same.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {
std::string v4FuzzPath(const char* what) {
    return "/dev/shm/kxv4iff-fuzz-" + std::string(what) + std::to_string(getpid());
}

// Reads the longs of every top-level chunk (at most 64 chunks, 256 longs each).
std::vector<int32_t> v4FuzzRead(const std::string& name, bool* opened) {
    std::vector<int32_t> values;
    uint32_t top = 0, form = 0, id = 0;
    void* r = KxObjectCreate(KxCLID_VERITV4IFFFILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb",
                             KxIFFA_ChunkID, &top, KxIFFA_SubID, &form, KxTAG_END);
    *opened = r != nullptr;
    if (!r) return values;
    for (int budget = 64; budget > 0 && KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &id); budget--) {
        int32_t v = 0;
        for (int i = 0; i < 256 && KxSendMsgA3(r, KxFM_READLONG, 0, 0, &v); i++)
            values.push_back(v);
        KxSendMsgA3(r, KxIFFM_SKIP, 0, 0, nullptr);
    }
    KxObjectDelete(r);
    return values;
}

void v4FuzzWrite(const std::string& name, const std::vector<int32_t>& values, int32_t native) {
    uint32_t top = KxFilerMakeId("FORM");
    char form[4] = {'T', 'E', 'S', 'T'};
    void* w =
        KxObjectCreate(KxCLID_VERITV4IFFFILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                       &top, KxIFFA_SubID, form, KxIFFA_Native, native, KxIFFA_Large, 0, KxTAG_END);
    if (!w) return;
    KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(KxFilerMakeId("DATA")));
    for (int32_t v : values)
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v));
    KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxObjectDelete(w);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || !KxRegisterVeritV4IffFileClass(app)) return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) {
        v4FuzzWrite(std::string(seeds) + "/native.iff", {1, -2, 3}, 1);
        v4FuzzWrite(std::string(seeds) + "/bigendian.iff", {1, -2, 3}, 0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = v4FuzzPath("in");
    FILE* out = fopen(in.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    bool opened = false;
    std::vector<int32_t> values = v4FuzzRead(in, &opened);
    if (opened && values.size() <= 256) {
        std::string again = v4FuzzPath("again");
        for (int32_t native : {0, 1}) {
            v4FuzzWrite(again, values, native);
            bool reopened = false;
            if (v4FuzzRead(again, &reopened) != values || !reopened) abort();
        }
        remove(again.c_str());
    }
    remove(in.c_str());
    return 0;
}
