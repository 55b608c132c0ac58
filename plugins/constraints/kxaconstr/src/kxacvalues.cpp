// Conversion of constraint values between a tag's buffer and the packed arrays the constraints keep.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kx/kxoops.h"
#include "kxacint.h"

int32_t kxAcBufferWidth(int32_t type) {
    switch (type) {
    case 1:
    case 17:
    case 21: return 4;
    case 2: return 8;
    case 6:
    case 11: return 32;
    case 8:
    case 10: return 24;
    case 19: return 48;
    case 20: return 96;
    default: return 0;
    }
}

int32_t kxAcPackedWidth(int32_t type) {
    int32_t s = KxSizeofType(uint32_t(type));
    return s > 0 ? s : 0;
}

void kxAcPackOne(uint8_t* packed, int32_t type, const uint8_t* buffer) {
    int32_t size = kxAcPackedWidth(type);
    int32_t width = kxAcBufferWidth(type) ? kxAcBufferWidth(type) : size;
    if (!size) return;
    if (type == 17) {
        int32_t v = 0;
        memcpy(&v, buffer, sizeof v);
        uint8_t b = v ? 1 : 0;
        memcpy(packed, &b, 1);
        return;
    }
    memcpy(packed, buffer, size_t(width < size ? width : size));
}

void kxAcUnpackOne(uint8_t* buffer, int32_t type, const uint8_t* packed) {
    int32_t size = kxAcPackedWidth(type);
    int32_t width = kxAcBufferWidth(type) ? kxAcBufferWidth(type) : size;
    if (!size) return;
    if (type == 17) {
        int32_t v = packed[0] ? 1 : 0;
        memcpy(buffer, &v, sizeof v);
        return;
    }
    memcpy(buffer, packed, size_t(width < size ? width : size));
}

int32_t kxAcComponents(int32_t type) {
    switch (type) {
    case 1:
    case 17:
    case 21:
    case 2: return 1;
    case 6:
    case 11: return 4;
    case 8:
    case 10: return 3;
    case 19: return 6;
    case 20: return 12;
    default: return 0;
    }
}

void kxAcToDoubles(double* out, int32_t type, const uint8_t* packed) {
    int32_t n = kxAcComponents(type);
    if (type == 1 || type == 21) {
        int32_t v = 0;
        memcpy(&v, packed, sizeof v);
        out[0] = v;
    } else if (type == 17) {
        out[0] = packed[0] ? 1.0 : 0.0;
    } else if (n) {
        memcpy(out, packed, sizeof(double) * size_t(n));
    }
}

void kxAcFromDoubles(uint8_t* packed, int32_t type, const double* in) {
    int32_t n = kxAcComponents(type);
    if (type == 1 || type == 21) {
        int32_t v = kxAcToInt(std::floor(in[0] + 0.5));
        memcpy(packed, &v, sizeof v);
    } else if (type == 17) {
        packed[0] = std::floor(in[0] + 0.5) != 0.0 ? 1 : 0;
    } else if (n) {
        memcpy(packed, in, sizeof(double) * size_t(n));
    }
}

int32_t kxAcToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}
