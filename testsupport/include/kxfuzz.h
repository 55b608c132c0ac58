// Helpers of the fuzz targets: a scratch folder and checks that stop the run when a reader's answer
// contradicts what it was given.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Ends the run (libFuzzer keeps the input) when a reported success does not hold.
inline void kxFuzzCheck(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

inline std::string& kxFuzzScratchPath() {
    static std::string path;
    return path;
}

inline void kxFuzzRemoveScratch() {
    std::error_code ec;
    if (!kxFuzzScratchPath().empty()) std::filesystem::remove_all(kxFuzzScratchPath(), ec);
}

// A folder for this process's files, in memory where possible; made on first use.
inline const std::string& kxFuzzScratch(const char* target) {
    static const std::string dir = [target] {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string d = base + "/kxfuzz-" + target + "-" + std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        kxFuzzScratchPath() = d;
        atexit(kxFuzzRemoveScratch);
        return d;
    }();
    return dir;
}

// Writes the bytes to a new file that then replaces path, so every input is a new file to its reader.
inline bool kxFuzzWriteFile(const std::string& path, const void* data, size_t size) {
    std::string temp = path + ".new";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || fwrite(data, 1, size, f) == size; // an empty input may come without a buffer
    ok = fclose(f) == 0 && ok;
    return ok && rename(temp.c_str(), path.c_str()) == 0;
}
