// Files and folders.
#include <cerrno>
#include <climits>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxplatform/kxpbase.h"

namespace kxp {

std::string SystemName(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool Stat(const char* path, FileInfo* info) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    std::string name = SystemName(path);
    struct statx sx;
    if (statx(AT_FDCWD, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    if (info) {
        info->size = int64_t(sx.stx_size);
        info->modified = int64_t(sx.stx_mtime.tv_sec);
        info->created =
            (sx.stx_mask & STATX_BTIME) ? int64_t(sx.stx_btime.tv_sec) : int64_t(sx.stx_ctime.tv_sec);
        info->isDir = S_ISDIR(sx.stx_mode);
    }
    return true;
}

bool Exists(const char* path) {
    return Stat(path, nullptr);
}

bool Rename(const char* from, const char* to) {
    if (!from || !to) {
        errno = EINVAL;
        return false;
    }
    return rename(SystemName(from).c_str(), SystemName(to).c_str()) == 0;
}

bool RemoveFile(const char* path) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    return unlink(SystemName(path).c_str()) == 0;
}

bool MakeDir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    return mkdir(SystemName(path).c_str(), 0777) == 0;
}

bool RemoveDir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    return rmdir(SystemName(path).c_str()) == 0;
}

FILE* Open(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    return fopen(SystemName(path).c_str(), mode);
}

int Seek(FILE* stream, int64_t offset, int origin) {
    if (!stream) {
        errno = EBADF;
        return -1;
    }
    return fseeko(stream, off_t(offset), origin);
}

int64_t Tell(FILE* stream) {
    if (!stream) {
        errno = EBADF;
        return -1;
    }
    return int64_t(ftello(stream));
}

bool ListDirEntries(const char* folder, std::vector<std::pair<std::string, bool>>* entries) {
    std::string dir = SystemName(folder);
    if (dir.empty()) dir = ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    while (struct dirent* e = readdir(d)) {
        bool isDir;
        if (e->d_type == DT_DIR) {
            isDir = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            std::string full = dir + "/" + e->d_name;
            isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        } else {
            isDir = false;
        }
        entries->emplace_back(e->d_name, isDir);
    }
    closedir(d);
    return true;
}

bool CurrentDir(std::string* out) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return false;
    *out = buf;
    return true;
}

bool FullPath(const char* name, std::string* out) {
    if (!name || !*name) {
        errno = EINVAL;
        return false;
    }
    std::string path = SystemName(name);
    if (path[0] != '/') {
        std::string cwd;
        if (!CurrentDir(&cwd)) return false;
        path = cwd + "/" + path;
    }
    // Resolve "." and ".." by text, as the name need not exist.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string result;
    for (auto& p : parts)
        result += "/" + p;
    if (result.empty()) result = "/";
    // Keep a trailing separator the caller gave (a folder name).
    if (path.size() > 1 && path.back() == '/' && result != "/") result += "/";
    *out = result;
    return true;
}

} // namespace kxp
