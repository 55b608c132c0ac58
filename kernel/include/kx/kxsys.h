// System services of the kernel: errors and the log, catalogs and decimal formats, time, random
// numbers, the process-wide lock, machine facts, path names, folders, processes and compression.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// ---- errors and the log ----

// Silences error reports whose text ends in or contains the pattern ("corpusim*"). The pattern is
// kept, not copied; at most 64 patterns.
KX_API void KxDisablePlugin(KxApp* app, const char* pattern);

// ---- locale catalogs and decimal formats ----

// Reads one text of a catalog into buffer (at most size - 1 characters and a zero), "\n" and "\\"
// decoded. Returns its length, 0 when the file or the text is missing.
KX_API int32_t KxAppLocaleStr(KxApp* app, const char* catalog, const char* section, const char* key,
                              char* buffer, int32_t size);
// Each element holds a table index in its low 32 bits and is replaced by that entry's text pointer.
KX_API void KxLocaleStringArray(int64_t* array, const KxStringEntry* table, int32_t count);
// The same for the 64-bit field at offset in each of count records stride bytes apart.
KX_API void KxLocaleStructArray(void* records, const KxStringEntry* table, int32_t count, int32_t stride,
                                int32_t offset);
// Opens the kernel's string catalog once; KxAppCloseStrings frees its loaded texts.
KX_API void KxAppInitStrings(KxApp* app);
KX_API void KxAppCloseStrings(void);
// Kernel catalog table as a whole (11 entries).
KX_API KxStringEntry* KxAppStringTable(void);

KX_API char KxLocaleGetDecimalSeparator(void);
// Copy at most 256 characters and a zero (result holds 257 bytes), converting "." to the user's separator
// or back. Return the length.
KX_API int32_t KxLocaleToLocalDecimalFormat(const char* text, char* result);
KX_API int32_t KxLocaleFromLocalDecimalFormat(const char* text, char* result);
// Takes the user's locale from the environment for texts; numbers stay in the C locale.
KX_API int32_t KxLocaleSetProgramLocale(void);

// ---- time ----

KX_API int32_t KxGetMilliSeconds(void);
KX_API void KxSleepMs(int32_t ms);
KX_API void KxSleep(int32_t seconds);
// Day name, date "5-Mar-2026" and time "09:07:03" of the local time; each buffer may be null.
// weekday holds 10 bytes, date 16, time 9.
KX_API void KxGetDateTime(char* weekday, char* date, char* time);
// The same for a given time in seconds since 1970.
KX_API void KxFormatDateTime(int64_t seconds, char* weekday, char* date, char* time);

// ---- random numbers (a private generator with a 15-bit range, repeatable across machines) ----

KX_API double KxSetRndSeed(uint32_t seed);
KX_API double KxRandom(void);  // [0, 1)
KX_API int32_t KxRand15(void); // 0 to 32767
constexpr int32_t KxRAND15_MAX = 32767;

// ---- process-wide recursive lock ----

KX_API void KxForbid(void);
KX_API void KxPermit(void);

// ---- machine ----

// The user's home folder (HOME), or the application's home folder, or null.
KX_API char* KxGetUserHome(void);
KX_API uint64_t KxGetPhysicalMemory(uint64_t* available);
KX_API int32_t KxGetProcessorCount(void);
KX_API int32_t KxGetCurrentMonitorFPS(void);
KX_API int32_t KxGetDpiForWindow(void* nativeWindow);
KX_API void* KxGetRsObj(void* nativeWindow);

// ---- names and folders ----

KX_API int32_t KxIsDigit(int32_t c);
// Copies the path in the system's form ("\" becomes "/"); returns the length.
KX_API int32_t KxFileNameToNative(char* destination, const char* path);
// 1 when the names have equal length and equal characters, "\" and "/" counting as equal.
KX_API int32_t KxFileNameMatch(const char* a, const char* b);
// The absolute form of the name in result (256 bytes) with "/" separators: 1; otherwise the name
// itself with "/" separators: 0.
KX_API int32_t KxCreateFullPathName(char* result, const char* name);
KX_API int32_t KxIsAbsolutePathName(const char* path);

// Called for every entry of a folder; a result of 0 or less ends the walk.
typedef int32_t (*KxExamineDirHook)(int32_t isDir, const char* fullName, void* userData);
// Returns the last callback result, -1 when the folder cannot be read.
KX_API int32_t KxExamineDir(const char* folder, KxExamineDirHook callback, void* userData);

// ---- processes ----

// Starts the command line as a process (no shell; blanks separate arguments, double quotes group).
// wait: polls every 100 ms until it ends. Non-zero when started (and, with wait, its end was seen).
KX_API int32_t KxRunApp(const char* commandLine, int32_t wait);
KX_API int32_t KxSystemCommand(const char* commandLine);
// Starts program (searched along PATH) with the arguments up to a null, without waiting.
// Returns the process id, -1 on failure.
KX_API int64_t KxSpawnNewProcess(const char* program, ...);

// ---- path names and small routines ----

KX_API const char* KxFileNameOfPath(const char* path);
// buffer holds strlen(path) + 2 bytes.
KX_API char* KxDirectoryOfPath(const char* path, char* buffer);
KX_API void KxMakeFileName(char* buffer, const char* folder, const char* name);
KX_API int32_t KxIsAbsolutePath(const char* path);
KX_API const char* KxSkipDevicePartOfPath(const char* path);
KX_API int32_t KxCmpFileNames(const char* a, const char* b);
KX_API int32_t KxFileMatchExtension(const char* pattern, const char* name);
// buffer holds 256 bytes.
KX_API char* KxAppGetCurrentDir(KxApp* app, char* buffer);
KX_API uint32_t KxGetHostIp(const char* host);
KX_API int32_t KxScrollNumber(int32_t value, int32_t length, int32_t position, int32_t direction);

// ---- compression (zlib streams, default level) ----

KX_API int32_t KxCompress(void* destination, int32_t* destinationSize, const void* source,
                          uint32_t sourceLength);
KX_API int32_t KxUnCompress(void* destination, int32_t* destinationSize, const void* source,
                            int32_t sourceLength);
