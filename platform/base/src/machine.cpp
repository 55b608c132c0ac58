// Machine facts: memory, processors, home folder, host name, clock, window-layer answers.
#include <atomic>
#include <cstring>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include "kxplatform/kxpbase.h"

namespace kxp {

namespace {
// Reads one "Name: value kB" line of /proc/meminfo; 0 when missing.
uint64_t memInfoKb(const char* name) {
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    uint64_t value = 0;
    size_t n = strlen(name);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, name, n) == 0 && line[n] == ':') {
            value = strtoull(line + n + 1, nullptr, 10);
            break;
        }
    }
    fclose(f);
    return value;
}

std::atomic<const WindowQueries*> windowQueries{nullptr};
} // namespace

uint64_t PhysicalMemory(uint64_t* available) {
    struct sysinfo si;
    uint64_t total = 0, avail = 0;
    if (sysinfo(&si) == 0) {
        total = uint64_t(si.totalram) * si.mem_unit;
        avail = uint64_t(si.freeram) * si.mem_unit;
    }
    if (uint64_t kb = memInfoKb("MemAvailable")) avail = kb * 1024;
    if (available) *available = avail;
    return total;
}

int ProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

std::string HomeFolder() {
    const char* home = getenv("HOME");
    if (home && *home) return home;
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

bool HostName(char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    char name[256];
    if (gethostname(name, sizeof name) != 0) return false;
    name[sizeof name - 1] = 0;
    if (strlen(name) >= size) return false;
    strcpy(buffer, name);
    return true;
}

int64_t NowMicroseconds() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec;
}

bool LocalTime(int64_t seconds, struct tm* out) {
    time_t t = time_t(seconds);
    return localtime_r(&t, out) != nullptr;
}

void SleepMs(int64_t ms) {
    if (ms <= 0) return;
    struct timespec ts = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void SetWindowQueries(const WindowQueries* queries) {
    windowQueries.store(queries);
}

void* WindowUserData(void* nativeWindow) {
    const WindowQueries* q = windowQueries.load();
    return q && q->userData && nativeWindow ? q->userData(nativeWindow) : nullptr;
}

int WindowDpi(void* nativeWindow) {
    const WindowQueries* q = windowQueries.load();
    int dpi = q && q->dpi ? q->dpi(nativeWindow) : 0;
    return dpi > 0 ? dpi : 96;
}

int RefreshRate() {
    const WindowQueries* q = windowQueries.load();
    int rate = q && q->refreshRate ? q->refreshRate() : 0;
    return rate > 0 ? rate : 60;
}

} // namespace kxp
