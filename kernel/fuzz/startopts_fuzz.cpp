// Start options: the input is a command line (words separated by zero bytes). The application takes
// its options from it; the words left over and the values taken must be what the rules give, worked
// out here on their own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxfuzz.h"

namespace {
struct OptsFuzzValues {
    char* file;
    int32_t debug;
    int32_t port;
    char* icon;
};

const KxStartOption optsFuzzTable[] = {
    {"-file", "startupFile", "StartupFile", KxSTARTOPT_VALUE, KxSTARTOPT_TEXT,
     reinterpret_cast<intptr_t>("default.kxd"), 0, offsetof(OptsFuzzValues, file)},
    {"-debug", "debug", nullptr, KxSTARTOPT_FLAG, KxSTARTOPT_INT, 0, 1, offsetof(OptsFuzzValues, debug)},
    {"-port", "port", "Network/Ports", KxSTARTOPT_VALUE, KxSTARTOPT_INT, 10050, 0, offsetof(OptsFuzzValues, port)},
    {"-icon", "icon", nullptr, KxSTARTOPT_VALUE, KxSTARTOPT_TEXT, 0, 0, offsetof(OptsFuzzValues, icon)},
};
constexpr int32_t optsFuzzCount = sizeof optsFuzzTable / sizeof optsFuzzTable[0];

// A number word as atoi reads it, kept within 32 bits (atoi itself has no defined result beyond them).
int32_t optsFuzzNumber(const std::string& word) {
    long v = strtol(word.c_str(), nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = kxFuzzScratch("startopts");
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("KX_MACHINE_REGISTRY", (dir + "/machine").c_str(), 1);
    return freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> words = {"kxfuzz"};
    std::string all(reinterpret_cast<const char*>(data), size);
    for (size_t pos = 0; pos <= all.size() && words.size() < 64;) {
        size_t end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        words.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }

    // The rules: each option in table order takes the first equal word (and a value word after it).
    std::vector<std::string> left = words;
    bool taken[optsFuzzCount] = {};
    std::string value[optsFuzzCount];
    for (int32_t e = 0; e < optsFuzzCount; e++) {
        for (size_t i = 1; i < left.size(); i++) {
            if (left[i] != optsFuzzTable[e].option) continue;
            if (optsFuzzTable[e].kind == KxSTARTOPT_FLAG) {
                taken[e] = true;
                left.erase(left.begin() + ptrdiff_t(i));
            } else if (i + 1 < left.size()) {
                taken[e] = true;
                value[e] = left[i + 1];
                left.erase(left.begin() + ptrdiff_t(i), left.begin() + ptrdiff_t(i) + 2);
            }
            break;
        }
    }

    std::vector<std::string> storage = words;
    std::vector<char*> argvWords;
    for (auto& w : storage)
        argvWords.push_back(w.data());
    argvWords.push_back(nullptr);
    int32_t argc = int32_t(storage.size());
    char** argv = argvWords.data();
    OptsFuzzValues v = {};
    KxApp* app = KxAppCreate(&argc, &argv, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_StartOptions, optsFuzzTable,
                             KxAPPTAG_StartOptionCount, optsFuzzCount, KxAPPTAG_StartOptionValues, &v, KxTAG_END);
    kxFuzzCheck(app != nullptr, "the application starts");
    kxFuzzCheck(argc == int32_t(left.size()), "the words left over are counted");
    for (int32_t i = 0; i < argc; i++)
        kxFuzzCheck(left[size_t(i)] == argv[i], "the words left over keep their order");
    for (size_t i = size_t(argc); i < storage.size(); i++)
        kxFuzzCheck(argv[i][0] == 0, "freed places hold empty words");
    if (taken[0]) kxFuzzCheck(v.file && value[0] == v.file, "a text option takes the next word");
    if (!taken[0]) kxFuzzCheck(v.file && strcmp(v.file, "default.kxd") == 0, "else its default");
    kxFuzzCheck(v.debug == (taken[1] ? 1 : 0), "a flag is set only when present");
    if (taken[2]) kxFuzzCheck(v.port == optsFuzzNumber(value[2]), "an integer option reads the next word");
    if (!taken[2]) kxFuzzCheck(v.port == 10050, "else its default");
    if (taken[3]) kxFuzzCheck(v.icon && value[3] == v.icon, "a text option takes the next word");
    KxAppDelete(app);
    return 0;
}
