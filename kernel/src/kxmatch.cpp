// Wildcard matching of whole strings: "*", "?", "[...]" sets and "\" escapes.
#include <cctype>

#include "kx/kxoops.h"

namespace {
bool sameChar(char t, char p, bool ignoreCase) {
    if (t == p) return true;
    auto ut = static_cast<unsigned char>(t), up = static_cast<unsigned char>(p);
    return ignoreCase && isalpha(ut) && isalpha(up) && tolower(ut) == tolower(up);
}

// Matches c against the set that starts after "[" at *pat. On a match *pat is moved past the closing
// "]"; an unmatched character, a set without "]" or one that is not closed after the match fail.
bool matchSet(char c, const char** pat) {
    const char* p = *pat;
    for (;;) {
        if (!*p || *p == ']') return false;
        char lo = p[0], hi = p[0];
        if (p[1] == '-' && p[2] && p[2] != ']') {
            hi = p[2];
            p += 3;
        } else {
            p += 1;
        }
        if (lo > hi) {
            char t = lo;
            lo = hi;
            hi = t;
        }
        auto uc = static_cast<unsigned char>(c);
        if (uc >= static_cast<unsigned char>(lo) && uc <= static_cast<unsigned char>(hi)) break;
    }
    while (*p && *p != ']')
        p++;
    if (!*p) return false;
    *pat = p + 1;
    return true;
}

// One token of the pattern against one text character; moves *pat past the token on a match.
bool matchOne(char c, const char** pat, bool ignoreCase) {
    const char* p = *pat;
    if (*p == '?') {
        *pat = p + 1;
        return true;
    }
    if (*p == '[') {
        const char* q = p + 1;
        if (!matchSet(c, &q)) return false;
        *pat = q;
        return true;
    }
    if (*p == '\\') {
        if (!p[1] || !sameChar(c, p[1], ignoreCase)) return false; // a trailing "\" never matches
        *pat = p + 2;
        return true;
    }
    if (!sameChar(c, *p, ignoreCase)) return false;
    *pat = p + 1;
    return true;
}

// Every token but "*" takes exactly one character, so on a mismatch only the latest "*" needs to
// take one more character: linear backtracking instead of one retry per star and position.
bool match(const char* text, const char* pat, bool ignoreCase) {
    const char* starPat = nullptr;
    const char* starText = nullptr;
    for (;;) {
        if (*pat == '*') {
            while (*pat == '*')
                pat++;
            if (!*pat) return true;
            starPat = pat;
            starText = text;
            continue;
        }
        if (!*pat) {
            if (!*text) return true;
        } else if (*text && matchOne(*text, &pat, ignoreCase)) {
            text++;
            continue;
        }
        if (!starPat || !*starText) return false;
        text = ++starText;
        pat = starPat;
    }
}
} // namespace

KX_API int32_t KxStringMatch(const char* text, const char* pattern) {
    return match(text, pattern, false) ? 1 : 0;
}

KX_API int32_t KxStringMatchIgnoreCase(const char* text, const char* pattern) {
    return match(text, pattern, true) ? 1 : 0;
}
