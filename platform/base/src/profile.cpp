// Profile ("INI") text files and the user's locale.
#include <clocale>
#include <cstring>
#include <locale.h>
#include <strings.h>

#include "kxplatform/kxpbase.h"

namespace kxp {

namespace {
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        b--;
    return s.substr(a, b - a);
}

// Walks the lines of one section; fn(key, value) returns false to stop.
template <class F> bool walkSection(const char* file, const char* section, size_t maxChars, F fn) {
    FILE* f = Open(file, "r");
    if (!f) return false;
    bool inSection = false;
    std::string line;
    char chunk[512];
    bool more = true;
    while (more) {
        line.clear();
        // Read one whole line, however long.
        for (;;) {
            if (!fgets(chunk, sizeof chunk, f)) {
                more = false;
                break;
            }
            line += chunk;
            if (!line.empty() && line.back() == '\n') break;
        }
        if (line.empty() && !more) break;
        std::string t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            std::string name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = strcasecmp(name.c_str(), section) == 0;
            continue;
        }
        if (!inSection) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        if (value.size() > maxChars) value.resize(maxChars);
        if (!fn(key, value)) break;
    }
    fclose(f);
    return true;
}
} // namespace

bool ProfileGet(const char* file, const char* section, const char* key, size_t maxChars, std::string* value) {
    if (!file || !section || !key) return false;
    bool found = false;
    walkSection(file, section, maxChars, [&](const std::string& k, const std::string& v) {
        if (strcasecmp(k.c_str(), key) != 0) return true;
        *value = v;
        found = true;
        return false;
    });
    return found;
}

bool ProfileSection(const char* file, const char* section, size_t maxChars,
                    std::vector<std::pair<std::string, std::string>>* pairs) {
    if (!file || !section) return false;
    return walkSection(file, section, maxChars, [&](const std::string& k, const std::string& v) {
        pairs->emplace_back(k, v);
        return true;
    });
}

char UserDecimalSeparator() {
    // Format 1.0 in the user's locale on this thread only; the separator is the first character that
    // is neither a digit nor a blank.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (!user) return '.';
    locale_t old = uselocale(user);
    char text[10];
    snprintf(text, sizeof text, "%.1f", 1.0);
    uselocale(old);
    freelocale(user);
    for (const char* p = text; *p; p++)
        if (!(*p >= '0' && *p <= '9') && *p != ' ') return *p;
    return '.';
}

void SetProgramLocale() {
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
}

} // namespace kxp
