// The system layer under the kernel: files and folders, processes, machine facts, local time,
// profile ("INI") text files and the user's number format. No window system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace kxp {

// ---- names ----

// The name as the system takes it: every "\" becomes "/".
std::string SystemName(const char* name);

// ---- files and folders ----

struct FileInfo {
    int64_t size;
    int64_t created;  // seconds since 1970 (birth time where the file system keeps one)
    int64_t modified; // seconds since 1970
    bool isDir;
};

// Each returns false and leaves errno set when the system refuses.
bool Stat(const char* path, FileInfo* info);
bool Exists(const char* path);
bool Rename(const char* from, const char* to);
bool RemoveFile(const char* path); // files only, never a folder
bool MakeDir(const char* path);    // one level; an existing folder is a failure
bool RemoveDir(const char* path);  // empty folders only

// Opens a stream with 64-bit positions.
FILE* Open(const char* path, const char* mode);
int Seek(FILE* stream, int64_t offset, int origin);
int64_t Tell(FILE* stream);

// Calls fn(entry name, is a folder) for every entry, "." and ".." included, until fn returns false.
// Returns false when the folder cannot be read.
template <class F> bool ListDir(const char* folder, F fn);
bool ListDirEntries(const char* folder, std::vector<std::pair<std::string, bool>>* entries);

// The absolute form of the name, "." and ".." resolved without touching the file system.
bool FullPath(const char* name, std::string* out);
bool CurrentDir(std::string* out);

// ---- processes ----

// Splits a command line into arguments: blanks separate, double quotes group, \" is a quote.
std::vector<std::string> SplitCommandLine(const char* commandLine);
// Starts program (searched along PATH when it has no "/") with args as its argument vector, without a
// shell. Returns the process id, or -1 when it could not be started. reap: a background thread collects
// its end.
int64_t StartProcess(const std::string& program, const std::vector<std::string>& args, bool reap);
// Polls the process every 100 ms until it has ended; true when its end was observed.
bool WaitProcess(int64_t pid);

// ---- machine ----

uint64_t PhysicalMemory(uint64_t* available);
int ProcessorCount();
std::string HomeFolder(); // HOME, else the account's home folder, else empty
bool HostName(char* buffer, size_t size);
int64_t NowMicroseconds(); // since 1970
bool LocalTime(int64_t seconds, struct tm* out);
void SleepMs(int64_t ms);

// Answers of the window layer; the base layer answers "no display" until a window layer installs its own.
struct WindowQueries {
    void* (*userData)(void* nativeWindow); // object bound to a native window
    int (*dpi)(void* nativeWindow);        // 0 when unknown
    int (*refreshRate)();                  // 0 when unknown
};
void SetWindowQueries(const WindowQueries* queries);
void* WindowUserData(void* nativeWindow);
int WindowDpi(void* nativeWindow); // 96 when unknown
int RefreshRate();                 // 60 when unknown

// ---- profile text files ----

// Reads the value of key in [section] of a profile file (names compare without case, blanks around
// names and values trimmed, one pair of surrounding quotes dropped). At most maxChars characters are
// kept. Returns false when the file or the key is missing.
bool ProfileGet(const char* file, const char* section, const char* key, size_t maxChars, std::string* value);

// Every key and value of one section, in file order. Returns false when the file cannot be read.
bool ProfileSection(const char* file, const char* section, size_t maxChars,
                    std::vector<std::pair<std::string, std::string>>* pairs);

// ---- locale ----

// The decimal separator of the user's locale (from the environment); the program's own locale is not
// touched. "." when the locale has none.
char UserDecimalSeparator();
// Takes the user's locale from the environment for everything but numbers, which stay in the C locale.
void SetProgramLocale();

// ---- template bodies ----

template <class F> bool ListDir(const char* folder, F fn) {
    std::vector<std::pair<std::string, bool>> entries;
    if (!ListDirEntries(folder, &entries)) return false;
    for (auto& e : entries)
        if (!fn(e.first.c_str(), e.second)) break;
    return true;
}

} // namespace kxp
