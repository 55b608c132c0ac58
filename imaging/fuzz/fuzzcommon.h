// Shared set-up of the kxdtype fuzz targets: one application, inputs written to a scratch file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxoops.h"

inline KxApp* kxFuzzApp = nullptr;

inline std::string kxFuzzPath(const char* what) {
    return std::string("/dev/shm/kxdtype-fuzz-") + what + "-" + std::to_string(getpid());
}

inline bool kxFuzzWrite(const std::string& name, const uint8_t* data, size_t size) {
    FILE* out = fopen(name.c_str(), "wb");
    if (!out) return false;
    bool ok = fwrite(data, 1, size, out) == size;
    return fclose(out) == 0 && ok;
}

// Reports are echoed on standard output; the fuzzer's own output stays readable.
inline int kxFuzzInit() {
    freopen("/dev/null", "w", stdout);
    kxFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    return kxFuzzApp ? 0 : 1;
}

// A failed check ends the run so the fuzzer keeps the input.
#define KX_FUZZ_CHECK(cond)                                                                                  \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                          \
            abort();                                                                                         \
        }                                                                                                    \
    } while (0)
