// The log file: its path under the user's home, rotation at the first write of a run, and log lines.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "kxapprecord.h"
#include "kxplatform/kxpbase.h"
#include "kxsysint.h"

namespace {
constexpr int64_t rotateAbove = 10240;
constexpr const char* defaultLogName = "Quendrel 3D 64 V9";

std::mutex logLock;
std::string productFolder;
std::string logPath; // settled path, with ".log"
bool settled = false;
bool rotated = false;
std::string header;

// Moves name.2 to name.3, name.1 to name.2 and the log to name.1; failures are ignored.
void rotate(const std::string& base) {
    kxp::FileInfo info;
    std::string log = base + ".log";
    if (!kxp::Stat(log.c_str(), &info) || info.size <= rotateAbove) return;
    kxp::RemoveFile((base + ".3").c_str());
    kxp::Rename((base + ".2").c_str(), (base + ".3").c_str());
    kxp::Rename((base + ".1").c_str(), (base + ".2").c_str());
    kxp::Rename(log.c_str(), (base + ".1").c_str());
}

// Composes the log folder (creating it) and returns the path that ends in "/".
std::string logFolder() {
    const char* home = KxGetUserHome();
    std::string path = home ? home : "";
    if (!productFolder.empty()) {
        if (!path.empty()) path += "/";
        path += productFolder;
        kxp::MakeDir(path.c_str());
    }
    // Without a home folder the path stays relative to the current folder.
    if (!path.empty()) path += "/";
    path += "logs";
    kxp::MakeDir(path.c_str());
    return path + "/";
}

bool appendLines(const std::string& path, const std::string& dateLine, const std::string& entry) {
    FILE* f = kxp::Open(path.c_str(), "ab");
    if (!f) return false;
    if (!dateLine.empty()) fputs(dateLine.c_str(), f);
    fputs(entry.c_str(), f);
    return fclose(f) == 0;
}
} // namespace

void kxSetProductFolder(const char* name) {
    std::lock_guard<std::mutex> hold(logLock);
    productFolder = name ? name : "";
    settled = false;
}

std::string kxProductFolder() {
    std::lock_guard<std::mutex> hold(logLock);
    return productFolder;
}

KX_API int32_t Kx_WriteLog(const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format ? format : "", ap);
    va_end(ap);

    char date[16], time[9];
    KxFormatDateTime(kxp::NowMicroseconds() / 1000000, nullptr, date, time);
    char entry[700];
    snprintf(entry, sizeof entry, "%s %12s/%4d: %s%s", time, kxErrorFile(), kxErrorLine(), text, "\r\n");

    bool written;
    {
        std::lock_guard<std::mutex> hold(logLock);
        if (!settled) {
            std::string path = logFolder();
            KxApp* app = kxCurrentApp;
            std::string head;
            if (app) {
                header = std::string(app->title ? app->title : "") + ":" + app->version;
                head = header;
                path += app->title ? app->title : "";
                if (!rotated) {
                    rotated = true;
                    rotate(path);
                }
                path += ".log";
                logPath = path;
                settled = true;
            } else {
                path += defaultLogName;
                path += ".log";
            }
            char dateLine[300];
            snprintf(dateLine, sizeof dateLine, "%s: date: %s:%s", head.c_str(), date, "\r\n");
            written = appendLines(path, dateLine, entry);
        } else {
            written = appendLines(logPath, "", entry);
        }
    }
    fputs(entry, stdout);
    fflush(stdout);
    return written ? 1 : 0;
}
