// Heap memory with one uniform failure report.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kxapprecord.h"

namespace {
constexpr int32_t kClearFlag = 0x10000;
constexpr uint64_t kMinBlock = 8;

// Writes text into out with the first integer conversion replaced by size. The text comes from a
// catalog, so it is never handed to printf as a format: other conversions are copied as they are.
void formatSize(char* out, size_t outSize, const char* text, uint64_t size) {
    size_t n = 0;
    bool done = false;
    auto put = [&](char c) {
        if (n + 1 < outSize) out[n++] = c;
    };
    for (const char* p = text; *p;) {
        if (*p != '%') {
            put(*p++);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            p += 2;
            continue;
        }
        const char* q = p + 1;
        while (*q && strchr("-+ #0123456789", *q))
            q++;
        while (*q && strchr("hlLqjzt", *q))
            q++;
        if (!done && *q && strchr("diu", *q)) {
            char digits[24];
            snprintf(digits, sizeof digits, "%" PRIu64, size);
            for (const char* d = digits; *d; d++)
                put(*d);
            done = true;
            p = q + 1;
        } else {
            put(*p++);
        }
    }
    if (outSize) out[n] = 0;
}
} // namespace

// Reports a failed allocation of size bytes: position, log line and the application's error handler.
// Used by every kernel file that allocates records with the standard library directly.
void KxReportNoMemory(uint64_t size) {
    char text[512];
    formatSize(text, sizeof text, KxAppStr(KxSTR_NotEnoughMemory), size);
    KxErrPos("kxmemory", 79);
    Kx_WriteLog("%s", text);
    KxApp* app = kxCurrentApp;
    if (app && app->errorHandler) app->errorHandler("", 0, text, app->errorHandlerData);
}

KX_API void* KxAllocSilent(uint64_t size, int32_t flags) {
    if (size < kMinBlock) size = kMinBlock;
    return (flags & kClearFlag) ? calloc(1, size) : malloc(size);
}

KX_API void* KxAllocMem(uint64_t size, int32_t flags) {
    void* mem = KxAllocSilent(size, flags);
    if (!mem) KxReportNoMemory(size);
    return mem;
}

KX_API void* KxReAllocMem(void* block, uint64_t oldSize, uint64_t newSize, int32_t flags) {
    if (oldSize == newSize && block) return block;
    if (!block) return KxAllocMem(newSize, flags);
    if (newSize < kMinBlock) newSize = kMinBlock;
    void* mem = realloc(block, newSize);
    if (!mem) return nullptr;
    uint64_t had = oldSize < kMinBlock ? kMinBlock : oldSize;
    if ((flags & kClearFlag) && newSize > had) memset(static_cast<char*>(mem) + had, 0, newSize - had);
    return mem;
}

KX_API void KxFreeMem(void* block) {
    free(block);
}
