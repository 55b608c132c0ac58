// Error and information reports with their source positions, and silenced plug-in patterns.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kxapprecord.h"
#include "kxsysint.h"

namespace {
struct Position {
    char file[80];
    int32_t line;
};
// One position pair per thread, so that a store and the report after it stay together.
thread_local Position errorPos;
thread_local Position infoPos;

void storePosition(Position& pos, const char* file, int32_t line) {
    if (!file) file = "";
    size_t n = strnlen(file, 78);
    memcpy(pos.file, file, n);
    pos.file[n] = 0;
    pos.line = line;
}

constexpr int maxSilenced = 64;
std::mutex silencedLock;
const char* silenced[maxSilenced];
int silencedCount = 0;

bool isSilenced(const char* text) {
    std::lock_guard<std::mutex> hold(silencedLock);
    for (int i = 0; i < silencedCount; i++) {
        char pattern[512];
        snprintf(pattern, sizeof pattern, "*%s", silenced[i]);
        if (KxStringMatchIgnoreCase(text, pattern)) return true;
    }
    return false;
}
} // namespace

const char* kxErrorFile() {
    return errorPos.file;
}

int32_t kxErrorLine() {
    return errorPos.line;
}

KX_API int32_t KxErrPos(const char* file, int32_t line) {
    storePosition(errorPos, file, line);
    return 0;
}

KX_API int32_t KxInfoPos(const char* file, int32_t line) {
    storePosition(infoPos, file, line);
    return 0;
}

KX_API void KxDisablePlugin(KxApp* app, const char* pattern) {
    if (!pattern) return;
    std::lock_guard<std::mutex> hold(silencedLock);
    if (silencedCount < maxSilenced) silenced[silencedCount++] = pattern;
}

KX_API int32_t Kx_Error(const char* format, ...) {
    char text[1032];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format ? format : "", ap);
    va_end(ap);
    if (isSilenced(text)) return 0;
    KxApp* app = kxCurrentApp;
    if (app && app->errorHandler)
        app->errorHandler(errorPos.file, errorPos.line, text, app->errorHandlerData);
    Kx_WriteLog("%s", text);
    return 0;
}

KX_API int32_t Kx_Info(const char* format, ...) {
    char text[264];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format ? format : "", ap);
    va_end(ap);
    KxApp* app = kxCurrentApp;
    // The handler shows the finished text; it is never used as a format again.
    if (app && app->infoHandler) app->infoHandler(infoPos.file, infoPos.line, "%s", text);
    Kx_WriteLog("%s", text);
    return 0;
}
