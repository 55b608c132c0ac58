// kxrawim rows and pixels: raw and double access of the current channel, row accumulation.
#include <cmath>
#include <cstring>

#include "kx/kxdtypeids.h"
#include "kx/kxoops.h"
#include "kxrawimint.h"

namespace {

inline int64_t rawRowsSelf(void* obj) {
    return reinterpret_cast<intptr_t>(obj);
}

// Pixels the current channel's buffer holds: the storage of the last BEGIN for an owned buffer.
uint64_t rawRowsCapacity(const KxRawImageData* d, const KxRawChannel* c) {
    if (c->flags & KxRAWCF_FOREIGN) return uint64_t(d->totalWidth) * d->totalHeight;
    return d->allocated;
}

// Address of window pixel (x, y) when count pixels from it lie inside the window and the buffer.
uint8_t* rawRowsAt(const KxRawImageData* d, int64_t x, int64_t y, int64_t count) {
    const KxRawChannel* c = d->current;
    if (!c || !c->buffer || !c->pixelSize) return nullptr;
    if (x < 0 || y < 0 || y >= int64_t(d->height) || x + count > int64_t(d->width)) return nullptr;
    int64_t index = d->start + y * int64_t(d->totalWidth) + x;
    if (index < 0 || uint64_t(index + count) > rawRowsCapacity(d, c)) return nullptr;
    return c->buffer + uint64_t(index) * c->pixelSize;
}

// Saturating conversion of a double to an integer range (NaN gives 0).
inline int64_t rawRowsSaturate(double v, double lo, double hi) {
    if (!(v == v)) return 0;
    if (v < lo) return int64_t(lo);
    if (v > hi) return int64_t(hi);
    return int64_t(v);
}

// One scalar element (codes 1, 3, 4) from a double, by the writing rules.
void rawRowsStoreScalar(int32_t code, uint8_t* dst, double v, double norm, int32_t isSigned) {
    double p = v * norm;
    double lo, hi;
    switch (code) {
    case KxTID_INT: lo = isSigned ? -2147483648.0 : 0.0; hi = isSigned ? 2147483647.0 : 4294967295.0; break;
    case KxTID_WORD: lo = isSigned ? -32767.0 : 0.0; hi = isSigned ? 32767.0 : 65535.0; break;
    default: lo = isSigned ? -127.0 : 0.0; hi = isSigned ? 127.0 : 255.0; break;
    }
    int64_t r = rawRowsSaturate(isSigned ? std::floor(p + 0.5) : p, lo, hi);
    switch (code) {
    case KxTID_INT: {
        uint32_t u = uint32_t(r);
        memcpy(dst, &u, 4);
        break;
    }
    case KxTID_WORD: {
        uint16_t u = uint16_t(r);
        memcpy(dst, &u, 2);
        break;
    }
    default: *dst = uint8_t(r); break;
    }
}

double rawRowsReadScalar(int32_t code, const uint8_t* src, double norm, int32_t isSigned) {
    switch (code) {
    case KxTID_INT: {
        int32_t v;
        memcpy(&v, src, 4);
        return double(v) / norm;
    }
    case KxTID_WORD: {
        uint16_t u;
        memcpy(&u, src, 2);
        return (isSigned ? double(int16_t(u)) : double(u)) / norm;
    }
    default: return (isSigned ? double(int8_t(*src)) : double(*src)) / norm;
    }
}

template <class T> void rawRowsAddClamped(T* dst, const T* src, int64_t n, int64_t lo, int64_t hi) {
    for (int64_t i = 0; i < n; i++) {
        int64_t s = int64_t(dst[i]) + int64_t(src[i]);
        dst[i] = T(s < lo ? lo : (s > hi ? hi : s));
    }
}

template <class T> void rawRowsScaleInt(T* x, int64_t n, double f, int32_t isSigned, double lo, double hi) {
    for (int64_t i = 0; i < n; i++) {
        double p = double(x[i]) * f;
        x[i] = T(rawRowsSaturate(isSigned ? std::floor(p + 0.5) : p, lo, hi));
    }
}

} // namespace

int32_t kxRawElemToDouble(int32_t type, const uint8_t* src, double* dst, double norm, int32_t isSigned) {
    switch (type) {
    case KxTID_INT: dst[0] = rawRowsReadScalar(KxTID_INT, src, norm, 1); return 1;
    case KxTID_FLOAT: memcpy(dst, src, 8); return 1;
    case KxTID_WORD:
    case KxTID_BYTE: dst[0] = rawRowsReadScalar(type, src, norm, isSigned); return 1;
    case 6:
    case 11: memcpy(dst, src, 32); return 4;
    case 8:
    case 10: memcpy(dst, src, 24); return 3;
    case 7:
    case 9: {
        int32_t n = type == 7 ? 4 : 3;
        for (int32_t i = 0; i < n; i++)
            dst[i] = rawRowsReadScalar(KxTID_BYTE, src + i, norm, isSigned);
        return n;
    }
    case 13:
    case 14: {
        int32_t n = type == 14 ? 4 : 3;
        for (int32_t i = 0; i < n; i++)
            dst[i] = rawRowsReadScalar(KxTID_WORD, src + 2 * i, norm, isSigned);
        return n;
    }
    case 15:
        for (int32_t i = 0; i < 3; i++)
            dst[i] = rawRowsReadScalar(KxTID_INT, src + 4 * i, norm, 1);
        return 3;
    case 16:
        for (int32_t i = 0; i < 4; i++) {
            uint32_t u;
            memcpy(&u, src + 4 * i, 4);
            dst[i] = (isSigned ? double(int32_t(u)) : double(u)) / norm;
        }
        return 4;
    default: return 0;
    }
}

int32_t kxRawElemFromDouble(int32_t type, uint8_t* dst, const double* src, double norm, int32_t isSigned) {
    switch (type) {
    case KxTID_INT:
    case KxTID_WORD:
    case KxTID_BYTE: rawRowsStoreScalar(type, dst, src[0], norm, isSigned); return 1;
    case KxTID_FLOAT: memcpy(dst, src, 8); return 1;
    case 6:
    case 11: memcpy(dst, src, 32); return 4;
    case 8:
    case 10: memcpy(dst, src, 24); return 3;
    case 7:
    case 9: {
        int32_t n = type == 7 ? 4 : 3;
        for (int32_t i = 0; i < n; i++)
            rawRowsStoreScalar(KxTID_BYTE, dst + i, src[i], norm, isSigned);
        return n;
    }
    case 13:
    case 14: {
        int32_t n = type == 14 ? 4 : 3;
        for (int32_t i = 0; i < n; i++)
            rawRowsStoreScalar(KxTID_WORD, dst + 2 * i, src[i], norm, isSigned);
        return n;
    }
    case 15:
    case 16: {
        int32_t n = type == 16 ? 4 : 3;
        for (int32_t i = 0; i < n; i++)
            rawRowsStoreScalar(KxTID_INT, dst + 4 * i, src[i], norm, isSigned);
        return n;
    }
    default: return 0;
    }
}

int64_t kxRawSetRowRaw(void* obj, KxRawImageData* d, int64_t row, const void* src) {
    uint8_t* p = rawRowsAt(d, 0, row, d->width);
    if (p && src) memcpy(p, src, size_t(d->width) * d->current->pixelSize);
    return rawRowsSelf(obj);
}

int64_t kxRawGetRowRaw(void* obj, KxRawImageData* d, int64_t row, void* dst) {
    uint8_t* p = rawRowsAt(d, 0, row, d->width);
    if (p && dst) memcpy(dst, p, size_t(d->width) * d->current->pixelSize);
    return rawRowsSelf(obj);
}

int64_t kxRawGetPixelRaw(void* obj, KxRawImageData* d, int64_t x, int64_t y, void* dst) {
    uint8_t* p = rawRowsAt(d, x, y, 1);
    if (p && dst) memcpy(dst, p, d->current->pixelSize);
    return rawRowsSelf(obj);
}

int64_t kxRawSetPixelRaw(void* obj, KxRawImageData* d, int64_t x, int64_t y, const void* src) {
    uint8_t* p = rawRowsAt(d, x, y, 1);
    if (p && src) memcpy(p, src, d->current->pixelSize);
    return rawRowsSelf(obj);
}

int64_t kxRawGetPixelFloat(void* obj, KxRawImageData* d, int64_t x, int64_t y, double* dst) {
    uint8_t* p = rawRowsAt(d, x, y, 1);
    if (!p || !dst) return rawRowsSelf(obj);
    const KxRawChannel* c = d->current;
    if (c->type == KxTID_FLOAT) {
        memcpy(dst, p, size_t(c->subCount) * 8);
        return rawRowsSelf(obj);
    }
    for (int32_t i = 0; i < c->subCount; i++)
        kxRawElemToDouble(c->type, p + size_t(i) * c->elementSize, dst + i, double(c->normValue), c->isSigned);
    return rawRowsSelf(obj);
}

int64_t kxRawSetPixelFloat(void* obj, KxRawImageData* d, int64_t x, int64_t y, const double* src) {
    uint8_t* p = rawRowsAt(d, x, y, 1);
    if (!p || !src) return rawRowsSelf(obj);
    const KxRawChannel* c = d->current;
    if (c->type == KxTID_FLOAT) {
        memcpy(p, src, size_t(c->subCount) * 8);
        return rawRowsSelf(obj);
    }
    for (int32_t i = 0; i < c->subCount; i++)
        kxRawElemFromDouble(c->type, p + size_t(i) * c->elementSize, src + i, double(c->normValue), c->isSigned);
    return rawRowsSelf(obj);
}

int64_t kxRawAddRowRaw(void* obj, KxRawImageData* d, int64_t row, const void* src) {
    uint8_t* p = rawRowsAt(d, 0, row, d->width);
    if (!p || !src) return rawRowsSelf(obj);
    const KxRawChannel* c = d->current;
    int64_t n = int64_t(d->width) * c->subCount;
    switch (c->type) {
    case KxTID_INT: {
        auto* x = reinterpret_cast<uint32_t*>(p);
        const auto* s = static_cast<const uint32_t*>(src);
        for (int64_t i = 0; i < n; i++)
            x[i] += s[i];
        break;
    }
    case KxTID_FLOAT: {
        auto* x = reinterpret_cast<double*>(p);
        const auto* s = static_cast<const double*>(src);
        for (int64_t i = 0; i < n; i++)
            x[i] += s[i];
        break;
    }
    case KxTID_WORD:
        if (c->isSigned)
            rawRowsAddClamped(reinterpret_cast<int16_t*>(p), static_cast<const int16_t*>(src), n, -32767, 32767);
        else
            rawRowsAddClamped(reinterpret_cast<uint16_t*>(p), static_cast<const uint16_t*>(src), n, 0, 65535);
        break;
    case KxTID_BYTE:
        if (c->isSigned)
            rawRowsAddClamped(reinterpret_cast<int8_t*>(p), static_cast<const int8_t*>(src), n, -127, 127);
        else
            rawRowsAddClamped(p, static_cast<const uint8_t*>(src), n, 0, 255);
        break;
    default: break;
    }
    return rawRowsSelf(obj);
}

int64_t kxRawScaleRowRaw(void* obj, KxRawImageData* d, int64_t row, const double* factor) {
    uint8_t* p = rawRowsAt(d, 0, row, d->width);
    if (!p || !factor) return rawRowsSelf(obj);
    const KxRawChannel* c = d->current;
    int64_t n = int64_t(d->width) * c->subCount;
    double f = *factor;
    switch (c->type) {
    case KxTID_INT:
        if (c->isSigned)
            rawRowsScaleInt(reinterpret_cast<int32_t*>(p), n, f, 1, -2147483648.0, 2147483647.0);
        else
            rawRowsScaleInt(reinterpret_cast<uint32_t*>(p), n, f, 0, 0.0, 4294967295.0);
        break;
    case KxTID_FLOAT: {
        auto* x = reinterpret_cast<double*>(p);
        for (int64_t i = 0; i < n; i++)
            x[i] *= f;
        break;
    }
    case KxTID_WORD:
        if (c->isSigned)
            rawRowsScaleInt(reinterpret_cast<int16_t*>(p), n, f, 1, -32767.0, 32767.0);
        else
            rawRowsScaleInt(reinterpret_cast<uint16_t*>(p), n, f, 0, 0.0, 65535.0);
        break;
    case KxTID_BYTE:
        if (c->isSigned)
            rawRowsScaleInt(reinterpret_cast<int8_t*>(p), n, f, 1, -127.0, 127.0);
        else
            rawRowsScaleInt(p, n, f, 0, 0.0, 255.0);
        break;
    default: break;
    }
    return rawRowsSelf(obj);
}
