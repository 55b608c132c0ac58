// Process-wide application pointer, the main thread and the registry key names of the application.
#include <atomic>
#include <cstdio>

#include "kx/kxtask.h"
#include "kxapprecord.h"

KxApp* kxCurrentApp = nullptr;

namespace {
std::atomic<uint32_t> mainThread{0};
constexpr int versionMajor = 9;
constexpr int versionMinor = 1;
} // namespace

bool kxIsMainThread() {
    return mainThread.load() == KxGetCurrentThreadId();
}

void kxSetMainThread() {
    mainThread.store(KxGetCurrentThreadId());
}

const char* kxAppVendor(KxApp* app) {
    return app && app->vendor ? app->vendor : "Quendrel";
}

std::string kxVersionKey(KxApp* app, const char* subkey) {
    char version[16];
    snprintf(version, sizeof version, "%02d.%02d", versionMajor, versionMinor);
    std::string key = std::string("Software\\") + kxAppVendor(app) + "\\" +
                      (app && app->productId ? app->productId : "Quendrel3D_64_V9") + "\\" + version;
    if (subkey && *subkey) {
        std::string sub(subkey);
        for (char& c : sub)
            if (c == '/') c = '\\';
        if (sub[0] != '\\') key += "\\";
        key += sub;
    }
    return key;
}
