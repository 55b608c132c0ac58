// Path names: taking them apart and putting them together, comparing names, extensions, the current
// folder, host addresses and the digit stepping of number fields.
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <netdb.h>
#include <string>

#include "kxplatform/kxpbase.h"
#include "kxsysint.h"

namespace {
bool isSep(char c) {
    return c == '/' || c == '\\';
}

const char* lastSep(const char* path) {
    const char* found = nullptr;
    for (const char* p = path; *p; p++)
        if (isSep(*p)) found = p;
    return found;
}
} // namespace

std::string kxMakeFileName(const char* folder, const char* name) {
    if (!folder || !*folder) return name ? name : "";
    if (!name || !*name) return folder;
    std::string out = folder;
    char last = out.back();
    if (last != '/' && last != '\\' && last != ':') out += '/';
    return out + name;
}

KX_API const char* KxFileNameOfPath(const char* path) {
    if (!path) return nullptr;
    if (const char* sep = lastSep(path)) return sep + 1;
    if (strlen(path) >= 3 && path[1] == ':') return path + 2;
    return path;
}

KX_API char* KxDirectoryOfPath(const char* path, char* buffer) {
    if (!buffer) return nullptr;
    buffer[0] = 0;
    if (!path) return buffer;
    size_t n = 0;
    if (const char* sep = lastSep(path)) {
        n = size_t(sep - path);
    } else if (const char* colon = strrchr(path, ':')) {
        n = size_t(colon - path) + 1;
    }
    memcpy(buffer, path, n);
    buffer[n] = 0;
    if (n > 0 && buffer[n - 1] == ':') {
        buffer[n] = '/';
        buffer[n + 1] = 0;
    }
    return buffer;
}

KX_API void KxMakeFileName(char* buffer, const char* folder, const char* name) {
    if (!buffer) return;
    std::string s = kxMakeFileName(folder, name);
    memcpy(buffer, s.c_str(), s.size() + 1);
}

KX_API int32_t KxIsAbsolutePath(const char* path) {
    return KxIsAbsolutePathName(path);
}

KX_API const char* KxSkipDevicePartOfPath(const char* path) {
    if (!path) return nullptr;
    if (const char* p = strstr(path, ":/")) return p + 2;
    if (const char* p = strstr(path, ":\\")) return p + 2;
    if (const char* p = strchr(path, ':')) return p + 1;
    if (isSep(path[0])) return path + 1;
    return path;
}

// File names are case-sensitive here: the names compare exactly over at most 256 characters.
KX_API int32_t KxCmpFileNames(const char* a, const char* b) {
    if (!a || !b) return 0;
    return strncmp(a, b, 256) == 0 ? 1 : 0;
}

KX_API int32_t KxFileMatchExtension(const char* pattern, const char* name) {
    if (!pattern) return 1;
    if (!name) return 0;
    const char* ext = strrchr(name, '.');
    if (!ext) return 0;
    if (strlen(ext) != strlen(pattern)) return 0;
    return KxStringMatchIgnoreCase(ext, pattern) ? 1 : 0;
}

KX_API char* KxAppGetCurrentDir(KxApp* app, char* buffer) {
    if (!buffer) return nullptr;
    std::string cwd;
    if (!kxp::CurrentDir(&cwd) || cwd.size() > 255) return nullptr;
    memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}

KX_API uint32_t KxGetHostIp(const char* host) {
    if (!host || !*host) return 0;
    struct in_addr addr;
    if (inet_aton(host, &addr) && addr.s_addr != INADDR_NONE) {
        // Only a plain dotted quad counts as an address; other forms go to the lookup.
        int dots = 0;
        for (const char* p = host; *p; p++)
            dots += *p == '.';
        if (dots == 3) return addr.s_addr;
    }
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return 0;
    uint32_t ip = reinterpret_cast<struct sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return ip;
}

KX_API int32_t KxScrollNumber(int32_t value, int32_t length, int32_t position, int32_t direction) {
    if (value < 0 && position <= 1) return value == INT32_MIN ? INT32_MAX : -value;
    double sign = direction > 0 ? 1.0 : direction < 0 ? -1.0 : 0.0;
    double result = double(value) + sign * std::pow(10.0, double(length - position));
    if (result > 2147483647.0) result = 2147483647.0;
    if (result < -2147483648.0) result = -2147483648.0;
    return int32_t(std::trunc(result));
}
