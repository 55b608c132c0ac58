// libFuzzer harness for the chunk-file reader and the object loader (not part of the build).
// Build it with clang against the library's sources, for example from the source root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Ikernel/include -Ikernel/src \
//     -Iplatform/base/include -Iplatform/threads/include -Iplatform/net/include kernel/fuzz/iff_fuzz.cpp \
//     kernel/src/*.cpp kernel/src/maths/*.cpp platform/*/src/*.cpp -lz -lcurl -ldl -lpthread -o iff_fuzz
//   HOME=$(mktemp -d) ./iff_fuzz -max_total_time=300 -max_len=4096   (reports go to a log under HOME)
#include <cstdio>
#include <string>
#include <unistd.h>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {
constexpr uint32_t makeId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Chunks entered per input: a chunk of size 0 bounds nothing inside it, so nesting alone could make the
// walk very long.
int budget = 0;

// Reads every chunk with the usual pattern, trying each kind of field on the data.
void walk(void* f, int depth) {
    uint32_t chunk = 0;
    while (depth < 32 && budget-- > 0 && KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &chunk)) {
        char name[KxFILE_NAMESIZE];
        int32_t v = 0;
        uint64_t size = 0;
        double d = 0;
        switch (chunk & 3) {
        case 0: walk(f, depth + 1); break;
        case 1:
            KxSendMsgA3(f, KxFM_READFILENAME, 0, 0, name);
            KxSendMsgA3(f, KxFM_READSIZE, 0, 0, &size);
            break;
        case 2: {
            void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
            if (obj) KxObjectDelete(obj);
            break;
        }
        default: KxSendMsgA3(f, KxFM_READLONG, 0, 0, &v); KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &d);
        }
        KxSendMsgA3(f, (chunk & 4) ? KxIFFM_SKIP : KxIFFM_ENDREAD, 0, 0, nullptr);
    }
}

std::string path() {
    return "/dev/shm/kxiff-fuzz-" + std::to_string(getpid());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    return KxRegisterIFFClass(nullptr) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = path();
    FILE* out = fopen(name.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    uint32_t top = 0;
    char form[5] = {};
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxIFFA_Native, size & 1, KxTAG_END);
    if (f) {
        budget = 2048;
        walk(f, 0);
        KxObjectDelete(f);
    }
    return 0;
}
