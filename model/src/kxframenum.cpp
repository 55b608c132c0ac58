// Frame numbers printed with a user's number format: plain text, "%%" and exactly one integer conversion
// (flags, width and precision of at most two digits each); any other format is refused.
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxfiler.h"

KX_API int32_t KxFormatFrameNumber(const char* format, int32_t number, char* out, int32_t size) {
    if (!format) return 0;
    std::string text;
    int conversions = 0;
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        if (p[1] == '%') {
            text += '%';
            p++;
            continue;
        }
        std::string conversion = "%";
        const char* q = p + 1;
        while (*q && strchr("-+ #0", *q))
            conversion += *q++;
        for (int k = 0; k < 2 && *q >= '0' && *q <= '9'; k++)
            conversion += *q++;
        if (*q == '.') {
            conversion += *q++;
            for (int k = 0; k < 2 && *q >= '0' && *q <= '9'; k++)
                conversion += *q++;
        }
        if (!*q || !strchr("diuxXo", *q) || ++conversions > 1) return 0;
        conversion += *q;
        char digits[128]; // width and precision below 100
        snprintf(digits, sizeof(digits), conversion.c_str(), number);
        text += digits;
        p = q;
    }
    if (conversions != 1) return 0;
    if (out && size > 0) snprintf(out, size_t(size), "%s", text.c_str());
    return 1;
}
