// Plug-in libraries: shared objects loaded once each, initialised with KxLibraryInit and released
// with KxLibraryFree when the application ends.
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <strings.h>
#include <vector>

#include "kx/kxsys.h"
#include "kxapprecord.h"

namespace {
constexpr size_t maxPath = 510;
constexpr size_t maxName = 260;
constexpr size_t maxFolder = 255;
constexpr const char* suffix = ".so";

// The remembered plug-in folder and the library whose KxLibraryInit runs.
std::string pluginFolder;
std::string currentPlugin;
bool initRunning = false;

// Handles that must stay mapped until the classes are gone: libraries closed while the application
// runs, and libraries whose KxLibraryInit failed (it may have registered classes before failing).
std::vector<void*> retiredHandles;


std::string lowerCase(std::string s) {
    for (char& c : s)
        c = char(tolower(static_cast<unsigned char>(c)));
    return s;
}

bool endsWithSuffix(const char* name) {
    size_t n = strlen(name), k = strlen(suffix);
    return n >= k && strcasecmp(name + n - k, suffix) == 0;
}

bool containsSuffix(const char* name) {
    size_t n = strlen(name), k = strlen(suffix);
    for (size_t i = 0; i + k <= n; i++)
        if (strncasecmp(name + i, suffix, k) == 0) return true;
    return false;
}

KxLibrary* findLibrary(KxApp* app, const std::string& name) {
    for (auto* lib = reinterpret_cast<KxLibrary*>(app->libraries.head); lib && lib->succ; lib = lib->succ)
        if (strcasecmp(lib->name, name.c_str()) == 0) return lib;
    return nullptr;
}

// Unloads now only when no class can still point into the library; otherwise at the end.
void unload(void* handle, bool classesFreed) {
    if (classesFreed)
        dlclose(handle);
    else
        retiredHandles.push_back(handle);
}

void callFree(KxApp* app, KxLibrary* lib) {
    if (lib->noEntryPoints) return;
    auto fn = reinterpret_cast<KxLibraryFreeFunction>(dlsym(lib->handle, "KxLibraryFree"));
    if (!fn) {
        KxErrPos("kxdynlib", 134);
        Kx_Error("function KxLibraryFree not found in library %s\n", lib->name);
        return;
    }
    fn(app);
}

int32_t openEntry(int32_t isDir, const char* fullName, void* userData) {
    if (!isDir && endsWithSuffix(fullName)) KxLibraryOpen(static_cast<KxApp*>(userData), fullName, 0, 0);
    return 1;
}

std::string defaultFolder(KxApp* app) {
    const char* base = nullptr;
    if (app && app->netHome && *app->netHome)
        base = app->netHome;
    else if (app && app->home)
        base = app->home;
    return base ? std::string(base) + "/plugins" : "";
}
} // namespace

KX_API KxLibrary* KxLibraryOpen(KxApp* app, const char* path, int32_t noEntryPoints, int32_t reserved) {
    app = kxAppOr(app);
    if (!app || !path) return nullptr;
    std::string full(path, strnlen(path, maxPath));
    for (char& c : full)
        if (c == '\\') c = '/';
    size_t dot = full.rfind('.');
    if (dot == std::string::npos || strncasecmp(full.c_str() + dot + 1, suffix + 1, strlen(suffix) - 1) != 0)
        return nullptr;
    size_t slash = full.rfind('/');
    std::string name = lowerCase(slash == std::string::npos ? full : full.substr(slash + 1));
    if (name.size() > maxName) name.resize(maxName);

    if (KxLibrary* lib = findLibrary(app, name)) {
        lib->openCount++;
        return lib;
    }

    void* handle = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        KxErrPos("kxdynlib", 77);
        Kx_Error("Warning:Cannot load library %s, Error %d", full.c_str(), 0);
        Kx_WriteLog("%s", why ? why : "");
        return nullptr;
    }

    KxLibraryInitFunction init = nullptr;
    KxLibraryFreeFunction release = nullptr;
    if (!noEntryPoints) {
        const char* title = app->title ? app->title : "V4";
        init = reinterpret_cast<KxLibraryInitFunction>(dlsym(handle, "KxLibraryInit"));
        if (!init) {
            KxErrPos("kxdynlib", 82);
            Kx_WriteLog("Warning: %s is not valid %s plugin library (KxLibraryInit)\n", full.c_str(), title);
            dlclose(handle);
            return nullptr;
        }
        release = reinterpret_cast<KxLibraryFreeFunction>(dlsym(handle, "KxLibraryFree"));
        if (!release) {
            KxErrPos("kxdynlib", 87);
            Kx_WriteLog("Warning: %s is not valid %s plugin library (KxLibraryFree)\n", full.c_str(), title);
            dlclose(handle);
            return nullptr;
        }
        KxAppInfo(app, KxINFO_INFO, "Module %s succesfully loaded", full.c_str());
        currentPlugin = full.substr(0, dot);
        initRunning = true;
        int32_t ok = init(app);
        initRunning = false;
        currentPlugin.clear();
        if (!ok) {
            // Its classes may be registered already: the code stays mapped, a later open tries again.
            retiredHandles.push_back(handle);
            return nullptr;
        }
    }

    auto* lib = static_cast<KxLibrary*>(KxAllocMem(sizeof(KxLibrary), KxMEMF_CLEAR));
    if (!lib) {
        if (release) release(app);
        unload(handle, false);
        return nullptr;
    }
    KxStrCpy(lib->name, name.c_str(), sizeof lib->name);
    lib->openCount = 1;
    lib->noEntryPoints = noEntryPoints ? 1 : 0;
    lib->handle = handle;
    KxAddTail(&app->libraries, lib);
    return lib;
}

KX_API void KxLibraryClose(KxApp* app, KxLibrary* library, int32_t all) {
    app = kxAppOr(app);
    if (!app || !library) return;
    if (--library->openCount > 0 && !all) return;
    callFree(app, library);
    unload(library->handle, false);
    if (!all) KxRemove(library);
    KxFreeMem(library);
}

KX_API void* KxLibraryFindSymbol(KxLibrary* library, const char* name) {
    if (!library || !library->handle || !name) return nullptr;
    return dlsym(library->handle, name);
}

KX_API const char* KxAppGetCurrentPlugin(void) {
    return initRunning ? currentPlugin.c_str() : nullptr;
}

KX_API int32_t KxRegisterExternalClasses(KxApp* app, const char* folder) {
    app = kxAppOr(app);
    if (pluginFolder.empty() && folder) KxSetPluginDir(app, folder);
    std::string scan = folder ? folder : pluginFolder;
    if (!scan.empty()) KxExamineDir(scan.c_str(), openEntry, app);
    return 1;
}

KX_API int32_t KxLoadPluginLibrary(KxApp* app, const char* name) {
    app = kxAppOr(app);
    if (!name) return 0;
    std::string file(name);
    if (!containsSuffix(name)) file += suffix;
    if (pluginFolder.empty()) {
        std::string folder = defaultFolder(app);
        if (!folder.empty()) KxSetPluginDir(app, folder.c_str());
    }
    std::string path;
    if (pluginFolder.empty()) {
        path = file;
    } else if (file.empty()) {
        path = pluginFolder;
    } else {
        char last = pluginFolder.back();
        path = pluginFolder + (last == '/' || last == ':' || last == '\\' ? "" : "/") + file;
    }
    return KxLibraryOpen(app, path.c_str(), 0, 0) ? 1 : 0;
}

KX_API int32_t KxSetPluginDir(KxApp* app, const char* folder) {
    pluginFolder.assign(folder ? folder : "", folder ? strnlen(folder, maxFolder) : 0);
    return int32_t(pluginFolder.size());
}

// Without a folder and without a known plug-in folder there is nothing to load (never the current folder).
bool kxLoadLibraryFolder(KxApp* app, const char* folder) {
    std::string scan = folder ? folder : pluginFolder.empty() ? defaultFolder(app) : pluginFolder;
    if (scan.empty()) return true;
    return KxExamineDir(scan.c_str(), openEntry, app) >= 0;
}

// After the classes are gone: every library in list order, then every handle kept back.
void kxLibrariesFree(KxApp* app) {
    while (auto* lib = static_cast<KxLibrary*>(KxRemHead(&app->libraries))) {
        lib->openCount--;
        callFree(app, lib);
        dlclose(lib->handle);
        KxFreeMem(lib);
    }
    for (void* handle : retiredHandles)
        dlclose(handle);
    retiredHandles.clear();
    pluginFolder.clear();
}
