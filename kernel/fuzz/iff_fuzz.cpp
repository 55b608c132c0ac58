// Chunk files: reads every chunk of the input with the usual patterns (sub-chunks, file-name and size
// records, object records, typed values), skipping or ending each chunk.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxfuzz.h"

namespace {
// Chunks entered per input: a chunk of size 0 bounds nothing inside it, so nesting alone could make the
// walk very long.
int iffFuzzBudget = 0;

void iffFuzzWalk(void* f, int depth) {
    uint32_t chunk = 0;
    while (depth < 32 && iffFuzzBudget-- > 0 && KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &chunk)) {
        char name[KxFILE_NAMESIZE];
        int32_t v = 0;
        uint64_t size = 0;
        double d = 0;
        switch (chunk & 3) {
        case 0: iffFuzzWalk(f, depth + 1); break;
        case 1:
            if (KxSendMsgA3(f, KxFM_READFILENAME, 0, 0, name)) {
                kxFuzzCheck(strlen(name) < KxFILE_NAMESIZE, "file name within its buffer");
                kxFuzzCheck(!strchr(name, '\\'), "file names use slashes");
            }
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
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", kxFuzzScratch("iff").c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) return 1; // reports are echoed on standard output
    return KxRegisterIFFClass(nullptr) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = kxFuzzScratch("iff") + "/input.kxd";
    if (!kxFuzzWriteFile(name, data, size)) return 0;
    uint32_t top = 0;
    char form[5] = {};
    int32_t error = 0;
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxIFFA_Native, size & 1, KxRA_Error, &error, KxTAG_END);
    if (!f) {
        kxFuzzCheck(error != 0, "a failed creation gives its error");
        return 0;
    }
    kxFuzzCheck(top == 0x4D524F46u || top == (uint32_t('K') | uint32_t('x') << 8 | uint32_t('D') << 16 |
                                             uint32_t('8') << 24),
                "a file opens only on a FORM or KxD8 chunk");
    iffFuzzBudget = 2048;
    iffFuzzWalk(f, 0);
    KxObjectDelete(f);
    return 0;
}
