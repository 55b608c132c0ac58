// System services: time and dates, sleeping, random numbers, the process-wide lock, the user's home
// folder, machine facts, file-name helpers, folder walks and starting programs.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kxapprecord.h"
#include "kxplatform/kxpbase.h"
#include "kxsysint.h"

namespace {
const char* const dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::atomic<int64_t> baseSecond{-1};

// The classic 15-bit linear congruential generator of the system the suite came from, so seeded
// sequences stay what they were and repeat on every machine.
std::atomic<uint32_t> rndState{1};

std::recursive_mutex forbidLock;

std::mutex homeLock;
char homeBuffer[4096];
bool homeKnown = false;
} // namespace

// ---- time ----

KX_API int32_t KxGetMilliSeconds(void) {
    int64_t now = kxp::NowMicroseconds();
    int64_t second = now / 1000000;
    int64_t base = baseSecond.load();
    if (base < 0) {
        int64_t expected = -1;
        baseSecond.compare_exchange_strong(expected, second - 100);
        base = baseSecond.load();
    }
    return int32_t((second - base) * 1000 + (now % 1000000) / 1000);
}

KX_API void KxSleepMs(int32_t ms) {
    kxp::SleepMs(ms);
}

KX_API void KxSleep(int32_t seconds) {
    kxp::SleepMs(int64_t(seconds) * 1000);
}

KX_API void KxFormatDateTime(int64_t seconds, char* weekday, char* date, char* time) {
    struct tm lt;
    if (!kxp::LocalTime(seconds, &lt)) memset(&lt, 0, sizeof lt);
    int wday = lt.tm_wday >= 0 && lt.tm_wday < 7 ? lt.tm_wday : 0;
    int mon = lt.tm_mon >= 0 && lt.tm_mon < 12 ? lt.tm_mon : 0;
    if (weekday) snprintf(weekday, 10, "%s", dayNames[wday]);
    if (date) snprintf(date, 16, "%d-%s-%d", lt.tm_mday, monthNames[mon], lt.tm_year + 1900);
    if (time) snprintf(time, 9, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
}

KX_API void KxGetDateTime(char* weekday, char* date, char* time) {
    KxFormatDateTime(kxp::NowMicroseconds() / 1000000, weekday, date, time);
}

// ---- random numbers ----

KX_API double KxSetRndSeed(uint32_t seed) {
    rndState.store(seed);
    return 1.0;
}

KX_API int32_t KxRand15(void) {
    uint32_t s = rndState.load(std::memory_order_relaxed), next;
    do {
        next = s * 214013u + 2531011u;
    } while (!rndState.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return int32_t((next >> 16) & 0x7fff);
}

KX_API double KxRandom(void) {
    return KxRand15() / 32768.0;
}

// ---- process-wide lock ----

KX_API void KxForbid(void) {
    forbidLock.lock();
}

KX_API void KxPermit(void) {
    forbidLock.unlock();
}

// ---- machine ----

// HOME is read again on every call, so a changed environment is seen; the buffer keeps the last answer.
KX_API char* KxGetUserHome(void) {
    std::string home = kxp::HomeFolder();
    if (home.empty() && kxCurrentApp && kxCurrentApp->home) home = kxCurrentApp->home;
    std::lock_guard<std::mutex> hold(homeLock);
    if (home.empty() || home.size() >= sizeof homeBuffer) return homeKnown ? homeBuffer : nullptr;
    if (!homeKnown || strcmp(homeBuffer, home.c_str()) != 0) {
        memcpy(homeBuffer, home.c_str(), home.size() + 1);
        homeKnown = true;
    }
    return homeBuffer;
}

KX_API uint64_t KxGetPhysicalMemory(uint64_t* available) {
    return kxp::PhysicalMemory(available);
}

KX_API int32_t KxGetProcessorCount(void) {
    return kxp::ProcessorCount();
}

KX_API int32_t KxGetCurrentMonitorFPS(void) {
    return kxp::RefreshRate();
}

KX_API int32_t KxGetDpiForWindow(void* nativeWindow) {
    return kxp::WindowDpi(nativeWindow);
}

KX_API void* KxGetRsObj(void* nativeWindow) {
    return kxp::WindowUserData(nativeWindow);
}

// ---- names and folders ----

KX_API int32_t KxIsDigit(int32_t c) {
    return c >= '0' && c <= '9';
}

KX_API int32_t KxFileNameToNative(char* destination, const char* path) {
    if (!destination) return 0;
    int32_t n = 0;
    if (path) {
        for (; path[n]; n++)
            destination[n] = path[n] == '\\' ? '/' : path[n];
    }
    destination[n] = 0;
    return n;
}

// File names are case-sensitive here, so only the two separators count as equal.
KX_API int32_t KxFileNameMatch(const char* a, const char* b) {
    if (!a || !b) return 0;
    size_t n = strlen(a);
    if (strlen(b) != n) return 0;
    for (size_t i = 0; i < n; i++) {
        char x = a[i] == '\\' ? '/' : a[i];
        char y = b[i] == '\\' ? '/' : b[i];
        if (x != y) return 0;
    }
    return 1;
}

KX_API int32_t KxCreateFullPathName(char* result, const char* name) {
    if (!result) return 0;
    std::string full;
    if (name && kxp::FullPath(name, &full) && full.size() <= 255) {
        memcpy(result, full.c_str(), full.size() + 1);
        return 1;
    }
    std::string plain = kxp::SystemName(name);
    size_t n = plain.size() < 255 ? plain.size() : 255;
    memcpy(result, plain.c_str(), n);
    result[n] = 0;
    return 0;
}

KX_API int32_t KxIsAbsolutePathName(const char* path) {
    if (!path) return 0;
    if (path[0] == '\\' || path[0] == '/') return 1;
    return strstr(path, ":/") || strstr(path, ":\\") ? 1 : 0;
}

KX_API int32_t KxExamineDir(const char* folder, KxExamineDirHook callback, void* userData) {
    if (!callback) return -1;
    if (!folder) folder = "";
    std::vector<std::pair<std::string, bool>> entries;
    if (!kxp::ListDirEntries(folder, &entries)) return -1;
    int32_t result = 0;
    for (auto& e : entries) {
        std::string full = kxMakeFileName(folder, e.first.c_str());
        result = callback(e.second ? 1 : 0, full.c_str(), userData);
        if (result <= 0) break;
    }
    return result;
}

// ---- processes ----

KX_API int32_t KxSystemCommand(const char* commandLine) {
    return KxRunApp(commandLine, 1);
}

KX_API int64_t KxSpawnNewProcess(const char* program, ...) {
    if (!program) return -1;
    std::vector<std::string> args;
    va_list ap;
    va_start(ap, program);
    while (const char* a = va_arg(ap, const char*))
        args.push_back(a);
    va_end(ap);
    fflush(nullptr);
    // The program is found along the path; argument 0 is what the program sees as its name.
    if (args.empty()) args.push_back(program);
    return kxp::StartProcess(kxp::SystemName(program), args, true);
}
