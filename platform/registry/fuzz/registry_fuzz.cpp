// Registry store files: the input is the user's store file. Everything read from it must come back the
// same after the store wrote the file again with one more value (read back as another root's file).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kxfuzz.h"
#include "kxregistry/kxregistry.h"

namespace {
// Every key by its path in lower case, with its values by name in lower case: (type, bytes).
typedef std::map<std::string, std::map<std::string, std::pair<uint32_t, std::string>>> RegFuzzTree;

std::string regFuzzLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

void regFuzzWalk(kxreg::Root root, const std::string& path, RegFuzzTree* tree, int depth) {
    kxreg::Key* key = kxreg::Open(root, path.c_str(), kxreg::Access::ReadOnly);
    kxFuzzCheck(key != nullptr || depth > 0, "the top key opens");
    if (!key) return;
    auto& values = (*tree)[regFuzzLower(path)];
    for (const std::string& name : kxreg::ValueNames(key)) {
        uint32_t type = 0, length = 0;
        kxFuzzCheck(kxreg::Query(key, name.c_str(), &type, nullptr, &length) == kxreg::Ok, "a listed value exists");
        std::string bytes(length, '\0');
        uint32_t size = length;
        kxFuzzCheck(kxreg::Query(key, name.c_str(), &type, bytes.data(), &size) == kxreg::Ok && size == length,
                    "a value reads with its length");
        values[regFuzzLower(name)] = {type, bytes};
    }
    std::vector<std::string> subkeys = kxreg::SubkeyNames(key);
    kxreg::Close(key);
    if (depth > 64) return;
    for (const std::string& sub : subkeys) {
        kxFuzzCheck(!sub.empty() && sub.find('\\') == std::string::npos, "a subkey name is one name");
        regFuzzWalk(root, path.empty() ? sub : path + "\\" + sub, tree, depth + 1);
    }
}

std::string regFuzzRead(const std::string& path) {
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = kxFuzzScratch("registry");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("KX_MACHINE_REGISTRY", (dir + "/machine").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::string userFile = kxreg::StoreFile(kxreg::Root::CurrentUser);
    std::string otherFile = kxreg::StoreFile(kxreg::Root::ClassesRoot);
    if (!kxFuzzWriteFile(userFile, data, size)) {
        std::error_code ec;
        std::filesystem::create_directories(userFile.substr(0, userFile.rfind('/')), ec);
        if (!kxFuzzWriteFile(userFile, data, size)) return 0;
    }
    RegFuzzTree before;
    regFuzzWalk(kxreg::Root::CurrentUser, "", &before, 0);

    kxreg::Key* key = kxreg::Create(kxreg::Root::CurrentUser, "KxFuzz");
    kxFuzzCheck(key != nullptr, "a key can be added");
    kxFuzzCheck(kxreg::Set(key, "Probe", kxreg::TypeDword, "\x2a\0\0\0", 4) == kxreg::Ok, "a value can be set");
    kxreg::Close(key);
    before["kxfuzz"]["probe"] = {kxreg::TypeDword, std::string("\x2a\0\0\0", 4)};

    std::string written = regFuzzRead(userFile);
    kxFuzzCheck(kxFuzzWriteFile(otherFile, written.data(), written.size()), "the written file can be copied");
    RegFuzzTree after;
    regFuzzWalk(kxreg::Root::ClassesRoot, "", &after, 0);
    kxFuzzCheck(before == after, "writing the store again loses nothing");
    return 0;
}
