// Application folders and file names: files below the home folder, the network home folder and the
// user's product folder, paths made relative to them, and the default project extension.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kx/kxfile.h"
#include "kx/kxsys.h"
#include "kxapprecord.h"
#include "kxsysint.h"

namespace {
constexpr size_t bufferSize = 256; // result buffers of the callers
constexpr const char* builtInExtension = ".kxd";


// Copies text into a caller's buffer of 256 bytes, cut to fit.
char* put(char* buffer, const std::string& text) {
    size_t n = text.size() < bufferSize - 1 ? text.size() : bufferSize - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return buffer;
}

bool endsWithSeparator(const std::string& s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

bool isAbsoluteFolder(const char* f) {
    return f && (f[0] == '/' || f[0] == '\\' || strstr(f, ":/") || strstr(f, ":\\"));
}

void toSlashes(std::string& s) {
    for (char& c : s)
        if (c == '\\') c = '/';
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A folder as a prefix: "/" separators, ending in "/".
std::string asPrefix(const char* folder) {
    std::string s = folder && *folder ? folder : ".";
    toSlashes(s);
    if (s.back() != '/') s += "/";
    return s;
}

bool openForReading(const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_Mode, "r", KxFIA_FileName, path.c_str(), KxTAG_END);
    if (!f) return false;
    KxObjectDelete(f);
    return true;
}
} // namespace

// ---- product folder ----

// The user's files go to the XDG data folder; the product folder is given relative to the home folder,
// as the log and KxAppConfigUserFileName compose it.
std::string kxComposeProductFolder(KxApp* app) {
    char name[300];
    snprintf(name, sizeof name, ".%s/%s-%d.%d", app && app->productId ? app->productId : "Quendrel3D_64_V9",
             "Quendrel", 9, 1);
    const char* home = KxGetUserHome();
    if (!home || !*home) return name;
    const char* xdg = getenv("XDG_DATA_HOME");
    std::filesystem::path data =
        xdg && xdg[0] == '/' ? std::filesystem::path(xdg) : std::filesystem::path(home) / ".local/share";
    std::filesystem::path rel =
        data.lexically_normal().lexically_relative(std::filesystem::path(home).lexically_normal());
    if (rel.empty()) return name;
    std::string out = rel.generic_string();
    if (out == ".") return name;
    return out + "/" + name;
}

// ---- interface ----

KX_API void KxAppSetHome(KxApp* app, char* home, char* netHome) {
    app = kxAppOr(app);
    if (!app) return;
    if (home && *home) app->home = home;
    if (netHome && *netHome) app->netHome = netHome;
}

KX_API char* KxAppConfigFileName(KxApp* app, char* buffer, const char* folder, const char* name) {
    if (!buffer) return nullptr;
    app = kxAppOr(app);
    bool absolute = isAbsoluteFolder(folder);
    std::string s = absolute ? folder : (app && app->home ? app->home : "");
    if (s.empty()) s = ".";
    if (!endsWithSeparator(s)) s += "/";
    if (!absolute && folder && *folder) {
        s += folder;
        if (!endsWithSeparator(s)) s += "/";
    }
    if (name && *name) s += name;
    toSlashes(s);
    return put(buffer, s);
}

KX_API char* KxAppConfigExternalFileName(KxApp* app, char* buffer, const char* folder, const char* name) {
    if (!buffer) return nullptr;
    app = kxAppOr(app);
    std::string s;
    if (app && app->netHome && *app->netHome)
        s = app->netHome;
    else if (app && app->home && *app->home)
        s = app->home;
    else
        s = ".";
    if (s.back() != '/') s += "/";
    if (folder && *folder) {
        s += folder;
        if (s.back() != '/') s += "/";
    }
    if (name && *name) s += name;
    return put(buffer, s);
}

KX_API char* KxAppConfigUserFileName(KxApp* app, char* buffer, const char* folder, const char* name) {
    if (!buffer) return nullptr;
    std::string s;
    const char* home = KxGetUserHome();
    if (home && *home) {
        s = home;
        std::string product = kxProductFolder();
        if (!product.empty()) s += "/" + product;
        if (folder || name) s += "/";
    }
    if (folder && *folder) {
        s += folder;
        if (name) s += "/";
    }
    if (name && *name) s += name;
    return put(buffer, s);
}

KX_API char* KxAppCompleteFileName(KxApp* app, char* result, const char* name) {
    if (!result) return nullptr;
    char path[bufferSize];
    KxAppConfigFileName(app, path, nullptr, name);
    if (openForReading(path)) return put(result, path);
    KxAppConfigExternalFileName(app, path, nullptr, name);
    if (openForReading(path)) return put(result, path);
    return put(result, name ? name : "");
}

// File names compare exactly: the system's names are case-sensitive.
KX_API char* KxAppMakeRelativeFileName(KxApp* app, char* path, const char* folders) {
    if (!path) return nullptr;
    app = kxAppOr(app);
    std::string home = asPrefix(app ? app->home : nullptr);
    std::string given(path, strnlen(path, bufferSize - 1));
    toSlashes(given);
    char cwd[bufferSize];
    if (KxAppGetCurrentDir(app, cwd)) {
        std::string current = asPrefix(cwd);
        if (current.compare(0, bufferSize - 1, home, 0, bufferSize - 1) == 0) return path;
    }
    if (startsWith(given, home)) return put(path, given.substr(home.size()));
    if (folders) {
        std::string list(folders);
        size_t pos = 0;
        while (pos <= list.size()) {
            size_t semi = list.find(';', pos);
            if (semi == std::string::npos) semi = list.size();
            std::string entry = list.substr(pos, semi - pos);
            pos = semi + 1;
            if (entry.empty()) continue;
            toSlashes(entry);
            if (!startsWith(given, entry)) continue;
            size_t rest = entry.size();
            if (rest < given.size() && given[rest] == '/' && entry.back() != '/') rest++;
            return put(path, given.substr(rest));
        }
    }
    return put(path, given);
}

KX_API const char* KxAppDefaultExtension(KxApp* app) {
    app = kxAppOr(app);
    return app && app->defaultExtension ? app->defaultExtension : builtInExtension;
}

KX_API void KxAppSetDefaultExtension(KxApp* app, const char* extension) {
    app = kxAppOr(app);
    if (!app) return;
    KxStrFree(app->defaultExtension);
    app->defaultExtension = extension ? KxStrDup(extension) : nullptr;
}

KX_API void KxAppReplaceExtension(KxApp* app, char* name, const char* extension) {
    if (!name || !extension) return;
    app = kxAppOr(app);
    std::string s(name, strnlen(name, bufferSize - 1));
    if (app && app->defaultExtension && *app->defaultExtension && endsWith(s, app->defaultExtension))
        s.resize(s.size() - strlen(app->defaultExtension));
    if (!endsWith(s, extension)) s += extension;
    if (s.size() > 254) s.resize(254);
    put(name, s);
}

KX_API int32_t KxPathCopyToSlashes(char* destination, const char* source, int32_t size) {
    if (!destination || size <= 0) return 0;
    int32_t i = 0;
    for (; source && source[i] && i < size - 1; i++)
        destination[i] = source[i] == '\\' ? '/' : source[i];
    destination[i] = 0;
    return 1;
}

KX_API int32_t KxPathCopyToBackslashes(char* destination, const char* source, int32_t size) {
    if (!destination || size <= 0) return 0;
    int32_t i = 0;
    for (; source && source[i] && i < size - 1; i++)
        destination[i] = source[i] == '/' ? '\\' : source[i];
    destination[i] = 0;
    return 1;
}

KX_API int32_t KxFileLineToErrorCode(char* result, const char* file, int32_t line) {
    if (!result) return 0;
    std::string name(file ? file : "", file ? strnlen(file, bufferSize - 1) : 0);
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return snprintf(result, bufferSize + 12, "%s:%d", name.c_str(), int(line));
}
