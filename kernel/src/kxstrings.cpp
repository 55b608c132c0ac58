// Zero-terminated 8-bit strings: heap copies, bounded copy and append, comparison, splitting.
#include <cctype>
#include <cstring>

#include "kx/kxoops.h"

void KxReportNoMemory(uint64_t size);

namespace {
inline int lower(char c) {
    return tolower(static_cast<unsigned char>(c));
}
} // namespace

KX_API char* KxStrAlloc(uint64_t length) {
    if (length == 0) return nullptr;
    if (length == UINT64_MAX) { // length + 1 would wrap to a tiny block
        KxReportNoMemory(length);
        return nullptr;
    }
    char* s = static_cast<char*>(KxAllocMem(length + 1, 0));
    if (s) s[0] = 0;
    return s;
}

KX_API char* KxStrDup(const char* s) {
    if (!s) return nullptr;
    size_t n = strlen(s) + 1;
    char* copy = static_cast<char*>(KxAllocMem(n, 0));
    if (copy) memcpy(copy, s, n);
    return copy;
}

KX_API void KxStrFree(char* s) {
    KxFreeMem(s);
}

KX_API int32_t KxStrCpy(char* dst, const char* src, int32_t size) {
    if (size <= 0) return 0; // no room even for the terminator
    size_t n = strnlen(src, static_cast<size_t>(size) - 1);
    memmove(dst, src, n);
    dst[n] = 0;
    return size - 1;
}

KX_API char* KxStrCat(char* dst, const char* src, int32_t size) {
    if (size <= 0) return dst;
    size_t room = static_cast<size_t>(size) - 1;
    size_t used = strnlen(dst, room);
    if (used >= room) {
        dst[room] = 0;
        return dst;
    }
    size_t n = strnlen(src, room - used);
    memmove(dst + used, src, n);
    dst[used + n] = 0;
    return dst;
}

KX_API int32_t KxStrCaseCmp(const char* a, const char* b) {
    for (;; a++, b++) {
        int ca = lower(*a), cb = lower(*b);
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
}

KX_API int32_t KxStrNCaseCmp(const char* a, const char* b, uint64_t n) {
    for (; n; n--, a++, b++) {
        int ca = lower(*a), cb = lower(*b);
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
    return 0;
}

KX_API int32_t KxStrRemoveCharsOfKind(char* s, int32_t ch) {
    char c = static_cast<char>(ch);
    char* out = s;
    for (const char* in = s; *in; in++) {
        if (*in != c) *out++ = *in;
    }
    *out = 0;
    return static_cast<int32_t>(out - s);
}

KX_API int32_t KxStrNext(char* out, char** cursor, int32_t ch) {
    char* cur = *cursor;
    if (!cur) {
        out[0] = 0;
        return 0;
    }
    char sep = static_cast<char>(ch);
    char* end = sep ? strchr(cur, sep) : nullptr; // a zero separator never splits
    size_t n = end ? static_cast<size_t>(end - cur) : strlen(cur);
    memmove(out, cur, n);
    out[n] = 0;
    *cursor = end ? end + 1 : nullptr;
    return 1;
}

KX_API int32_t KxGetNextPath(char* out, char** cursor) {
    if (*cursor) {
        while (**cursor == ' ' || **cursor == '\t')
            (*cursor)++;
    }
    KxStrNext(out, cursor, ';');
    return out[0] != 0 || *cursor != nullptr;
}

KX_API void KxSwap(uint8_t* bytes, int32_t count) {
    for (int32_t i = 0, j = count - 1; i < j; i++, j--) {
        uint8_t t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}
