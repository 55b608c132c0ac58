// Locale catalogs: the input is a catalog file. Every text the table receives must be what the
// one-text reader gives for its key, within the length limit, and closing the table frees them all.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kxfuzz.h"

namespace {
const char* const localeFuzzKeys[] = {"OK", "NotEnoughMemory", "Lines", "Same", "Missing", "a", ""};
constexpr int32_t localeFuzzCount = sizeof localeFuzzKeys / sizeof localeFuzzKeys[0];
const char* const localeFuzzBuiltIn[localeFuzzCount] = {"OK",        "Cannot allocate %du bytes", "one line",
                                                        "Same text", "built in",                  "x",
                                                        "empty key"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = kxFuzzScratch("locale");
    setenv("HOME", dir.c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    // Without an application, catalogs are read from Locale/en under the current folder.
    mkdir((dir + "/Locale").c_str(), 0700);
    mkdir((dir + "/Locale/en").c_str(), 0700);
    return chdir(dir.c_str()) == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    if (!kxFuzzWriteFile(kxFuzzScratch("locale") + "/Locale/en/fuzz.ini", data, size)) return 0;
    KxStringEntry table[localeFuzzCount];
    for (int32_t i = 0; i < localeFuzzCount; i++)
        table[i] = {localeFuzzKeys[i], const_cast<char*>(localeFuzzBuiltIn[i]), 0};
    kxFuzzCheck(KxAppOpenLocale(nullptr, "fuzz", "kxfuzz", table, localeFuzzCount) == table, "the table comes back");
    static char text[4096];
    for (int32_t i = 0; i < localeFuzzCount; i++) {
        if (!table[i].loaded) {
            kxFuzzCheck(table[i].text == localeFuzzBuiltIn[i], "an entry not loaded keeps its text");
            continue;
        }
        kxFuzzCheck(strlen(table[i].text) <= 1023, "a loaded text is at most 1023 characters");
        kxFuzzCheck(strcmp(table[i].text, localeFuzzBuiltIn[i]) != 0, "only a different text is loaded");
        int32_t n = KxAppLocaleStr(nullptr, "fuzz", "kxfuzz", localeFuzzKeys[i], text, int32_t(sizeof text));
        kxFuzzCheck(n == int32_t(strlen(text)) && strcmp(text, table[i].text) == 0,
                    "the one-text reader gives the same text");
    }
    KxAppCloseLocale(nullptr, table, localeFuzzCount);
    for (int32_t i = 0; i < localeFuzzCount; i++)
        kxFuzzCheck(!table[i].loaded, "closing frees every loaded text");
    return 0;
}
