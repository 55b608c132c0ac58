// Locale string tables: catalog files of the user's language, the kernel's own table and decimal formats.
#include <atomic>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "kxapprecord.h"
#include "kxplatform/kxpbase.h"
#include "kxsysint.h"

namespace {
KxStringEntry appStrings[] = {
    {"OK", const_cast<char*>("OK"), 0},
    {"Cancel", const_cast<char*>("Cancel"), 0},
    {"NotEnoughMemory", const_cast<char*>("Cannot allocate %du bytes"), 0},
    {"ConflictingClassId", const_cast<char*>("Conflicting ClassID"), 0},
    {"ClassNotInstalled", const_cast<char*>("Class Not Installed"), 0},
    {"CannotInstallExtension", const_cast<char*>("Cannot Install Extension"), 0},
    {"CannotReplaceClass", const_cast<char*>("Cannot Replace Class"), 0},
    {"Error", const_cast<char*>("Error"), 0},
    {"Warning", const_cast<char*>("Warning"), 0},
    {"Info", const_cast<char*>("Info"), 0},
    {"Debug", const_cast<char*>("Debug"), 0},
};
constexpr int32_t appStringCount = sizeof appStrings / sizeof appStrings[0];
bool appStringsOpen = false;

constexpr size_t localeMaxText = 1023;

// "Locale/<language>/<catalog>.ini" under the application's home folder ("." without one).
std::string catalogPath(KxApp* app, const char* catalog) {
    std::string path(app && app->home && *app->home ? app->home : ".");
    if (path.back() != '/' && path.back() != '\\') path += "/";
    path += "Locale/";
    path += app ? app->language : "en";
    path += "/";
    path += catalog ? catalog : "";
    path += ".ini";
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// "\n" becomes a line break and "\\" one backslash; any other backslash stays.
std::string decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : '\\';
            i++;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::atomic<char> decimalSeparator{0};

int32_t convert(const char* text, char* result, char from, char to) {
    if (!result) return 0;
    int32_t n = 0;
    if (text) {
        for (; text[n] && n < 256; n++)
            result[n] = text[n] == from ? to : text[n];
    }
    result[n] = 0;
    return n;
}
} // namespace

KX_API KxStringEntry* KxAppOpenLocale(KxApp* app, const char* catalog, const char* section,
                                      KxStringEntry* table, int32_t count) {
    if (!table || count <= 0 || !section) return table;
    std::string path = catalogPath(app, catalog);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!kxp::Exists(path.c_str()) || !kxp::ProfileSection(path.c_str(), section, localeMaxText, &pairs))
        return table;
    for (int32_t i = 0; i < count; i++) {
        KxStringEntry& e = table[i];
        if (!e.key) continue;
        const std::string* found = nullptr;
        for (auto& p : pairs) {
            if (strcasecmp(p.first.c_str(), e.key) == 0) {
                found = &p.second;
                break;
            }
        }
        if (!found || found->empty()) continue;
        std::string text = decode(*found);
        if (e.text && text == e.text) continue;
        char* copy = static_cast<char*>(KxAllocMem(text.size() + 1, 0));
        if (!copy) continue;
        memcpy(copy, text.c_str(), text.size() + 1);
        if (e.loaded) KxFreeMem(e.text);
        e.text = copy;
        e.loaded = 1;
    }
    return table;
}

KX_API void KxAppCloseLocale(KxApp* app, KxStringEntry* table, int32_t count) {
    if (!table) return;
    for (int32_t i = 0; i < count; i++) {
        if (table[i].loaded) {
            KxFreeMem(table[i].text);
            table[i].text = nullptr;
            table[i].loaded = 0;
        }
    }
}

KX_API int32_t KxAppLocaleStr(KxApp* app, const char* catalog, const char* section, const char* key,
                              char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    std::string value;
    std::string path = catalogPath(app, catalog);
    if (!kxp::ProfileGet(path.c_str(), section, key, localeMaxText, &value)) return 0;
    std::string text = decode(value);
    size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return int32_t(n);
}

KX_API void KxLocaleStringArray(int64_t* array, const KxStringEntry* table, int32_t count) {
    if (!array || !table) return;
    for (int32_t i = 0; i < count; i++) {
        int32_t index = int32_t(uint32_t(array[i]));
        array[i] = int64_t(reinterpret_cast<intptr_t>(table[index].text));
    }
}

KX_API void KxLocaleStructArray(void* records, const KxStringEntry* table, int32_t count, int32_t stride,
                                int32_t offset) {
    if (!records || !table) return;
    for (int32_t i = 0; i < count; i++) {
        char* field = static_cast<char*>(records) + int64_t(i) * stride + offset;
        int64_t slot;
        memcpy(&slot, field, sizeof slot);
        slot = int64_t(reinterpret_cast<intptr_t>(table[int32_t(uint32_t(slot))].text));
        memcpy(field, &slot, sizeof slot);
    }
}

KX_API void KxAppInitStrings(KxApp* app) {
    if (appStringsOpen) return;
    KxAppOpenLocale(app, "kxcommon", "kxappstr", appStrings, appStringCount);
    appStringsOpen = true;
}

KX_API void KxAppCloseStrings(void) {
    KxAppCloseLocale(nullptr, appStrings, appStringCount);
    // Closing drops the translations; the built-in texts come back.
    static const char* const builtIn[] = {"OK",
                                          "Cancel",
                                          "Cannot allocate %du bytes",
                                          "Conflicting ClassID",
                                          "Class Not Installed",
                                          "Cannot Install Extension",
                                          "Cannot Replace Class",
                                          "Error",
                                          "Warning",
                                          "Info",
                                          "Debug"};
    for (int32_t i = 0; i < appStringCount; i++)
        if (!appStrings[i].text) appStrings[i].text = const_cast<char*>(builtIn[i]);
    appStringsOpen = false;
}

KX_API KxStringEntry* KxAppStringTable(void) {
    return appStrings;
}

KX_API const char* KxAppStr(int32_t index) {
    if (index < 0 || index >= appStringCount) return "";
    return appStrings[index].text ? appStrings[index].text : "";
}

KX_API char KxLocaleGetDecimalSeparator(void) {
    char sep = decimalSeparator.load(std::memory_order_relaxed);
    if (!sep) {
        sep = kxp::UserDecimalSeparator();
        decimalSeparator.store(sep, std::memory_order_relaxed);
    }
    return sep;
}

KX_API int32_t KxLocaleToLocalDecimalFormat(const char* text, char* result) {
    return convert(text, result, '.', KxLocaleGetDecimalSeparator());
}

KX_API int32_t KxLocaleFromLocalDecimalFormat(const char* text, char* result) {
    return convert(text, result, KxLocaleGetDecimalSeparator(), '.');
}

KX_API int32_t KxLocaleSetProgramLocale(void) {
    kxp::SetProgramLocale();
    return 1;
}
