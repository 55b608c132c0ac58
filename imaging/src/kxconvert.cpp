// Pixel-format conversion: type converters, channel-count converters and the channel-type table.
#include "kxconvert.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "kx/kxoops.h"

namespace {

// Values outside the destination's range saturate in double first; NaN gives 0. Truncation is
// toward zero and in-range results are those of the plain truncating conversion.
inline int64_t convSaturate(double p, double lo, double hi) {
    if (!(p == p)) return 0;
    if (p < lo) p = lo;
    if (p > hi) p = hi;
    return static_cast<int64_t>(p);
}

inline int64_t convClampInt(int64_t r, int64_t lo, int64_t hi) {
    return r < lo ? lo : (r > hi ? hi : r);
}

// Float, integer sources and every float destination: the product x * (nd / ns) in double.
template <class S, class D>
void convByProduct(int64_t count, const void* src, void* dst, double k, double lo, double hi) {
    const S* s = static_cast<const S*>(src);
    D* d = static_cast<D*>(dst);
    for (int64_t i = 0; i < count; i++)
        d[i] = static_cast<D>(convSaturate(static_cast<double>(s[i]) * k, lo, hi));
}

template <class S> void convToFloat(int64_t count, const void* src, void* dst, double k) {
    const S* s = static_cast<const S*>(src);
    double* d = static_cast<double*>(dst);
    for (int64_t i = 0; i < count; i++)
        d[i] = static_cast<double>(s[i]) * k;
}

// Word and byte sources to integer destinations: (x * nd) / ns in integers, then clamped.
template <class S, class D>
void convByRatio(int64_t count, const void* src, void* dst, int64_t ns, int64_t nd, int64_t lo, int64_t hi) {
    const S* s = static_cast<const S*>(src);
    D* d = static_cast<D*>(dst);
    for (int64_t i = 0; i < count; i++)
        d[i] = static_cast<D>(convClampInt(static_cast<int64_t>(s[i]) * nd / ns, lo, hi));
}

struct ConvRange {
    double lo, hi;
};

// Destination range of a type id and signed flag.
ConvRange convRangeOf(int32_t td, int32_t sd) {
    switch (td) {
    case KxTID_INT: return sd ? ConvRange{-2147483648.0, 2147483647.0} : ConvRange{0.0, 4294967295.0};
    case KxTID_WORD: return sd ? ConvRange{-32767.0, 32767.0} : ConvRange{0.0, 65535.0};
    default: return sd ? ConvRange{-127.0, 127.0} : ConvRange{0.0, 255.0};
    }
}

template <class S, class SU>
void convFrom(int32_t td, int64_t count, const void* src, void* dst, double ns, double nd, int32_t ss,
              int32_t sd, bool byRatio) {
    ConvRange r = convRangeOf(td, sd);
    if (td == KxTID_FLOAT) {
        if (ss)
            convToFloat<S>(count, src, dst, nd / ns);
        else
            convToFloat<SU>(count, src, dst, nd / ns);
        return;
    }
    if (byRatio) {
        int64_t ins = static_cast<int64_t>(ns), ind = static_cast<int64_t>(nd);
        int64_t lo = static_cast<int64_t>(r.lo), hi = static_cast<int64_t>(r.hi);
        switch (td * 2 + (sd ? 1 : 0)) {
#define KX_CONV_RATIO(T, D)                                                                                  \
    if (ss)                                                                                                  \
        convByRatio<S, D>(count, src, dst, ins, ind, lo, hi);                                                \
    else                                                                                                     \
        convByRatio<SU, D>(count, src, dst, ins, ind, lo, hi);                                               \
    return
        case KxTID_INT * 2 + 1: KX_CONV_RATIO(1, int32_t);
        case KxTID_INT * 2: KX_CONV_RATIO(1, uint32_t);
        case KxTID_WORD * 2 + 1: KX_CONV_RATIO(3, int16_t);
        case KxTID_WORD * 2: KX_CONV_RATIO(3, uint16_t);
        case KxTID_BYTE * 2 + 1: KX_CONV_RATIO(4, int8_t);
        default: KX_CONV_RATIO(4, uint8_t);
#undef KX_CONV_RATIO
        }
    }
    double k = nd / ns;
    switch (td * 2 + (sd ? 1 : 0)) {
#define KX_CONV_PRODUCT(D)                                                                                   \
    if (ss)                                                                                                  \
        convByProduct<S, D>(count, src, dst, k, r.lo, r.hi);                                                 \
    else                                                                                                     \
        convByProduct<SU, D>(count, src, dst, k, r.lo, r.hi);                                                \
    return
    case KxTID_INT * 2 + 1: KX_CONV_PRODUCT(int32_t);
    case KxTID_INT * 2: KX_CONV_PRODUCT(uint32_t);
    case KxTID_WORD * 2 + 1: KX_CONV_PRODUCT(int16_t);
    case KxTID_WORD * 2: KX_CONV_PRODUCT(uint16_t);
    case KxTID_BYTE * 2 + 1: KX_CONV_PRODUCT(int8_t);
    default: KX_CONV_PRODUCT(uint8_t);
#undef KX_CONV_PRODUCT
    }
}

template <int32_t TS, int32_t TD>
void convType(int64_t count, const void* src, void* dst, double ns, double nd, int32_t ss, int32_t sd) {
    switch (TS) {
    case KxTID_FLOAT: convFrom<double, double>(TD, count, src, dst, ns, nd, 1, sd, false); break;
    case KxTID_INT: convFrom<int32_t, uint32_t>(TD, count, src, dst, ns, nd, ss, sd, false); break;
    case KxTID_WORD: convFrom<int16_t, uint16_t>(TD, count, src, dst, ns, nd, ss, sd, true); break;
    default: convFrom<int8_t, uint8_t>(TD, count, src, dst, ns, nd, ss, sd, true); break;
    }
}

// Mean of three elements: doubles in double, integers in integers with a truncating division.
template <class T> inline T convMean3(T a, T b, T c) {
    if constexpr (std::is_floating_point_v<T>) {
        return (a + b + c) / 3;
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<T>((int64_t(a) + int64_t(b) + int64_t(c)) / 3);
    } else {
        return static_cast<T>((uint64_t(a) + uint64_t(b) + uint64_t(c)) / 3);
    }
}

template <class T> int32_t convChannelsOf(int64_t pixels, int32_t cs, int32_t cd, const void* src, void* dst) {
    const T* s = static_cast<const T*>(src);
    T* d = static_cast<T*>(dst);
    if (cs == cd) {
        memcpy(d, s, size_t(pixels) * size_t(cs) * sizeof(T));
        return 1;
    }
    switch (cs * 10 + cd) {
    case 13:
        for (int64_t i = 0; i < pixels; i++)
            d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
        return 1;
    case 14:
        for (int64_t i = 0; i < pixels; i++) {
            d[4 * i] = d[4 * i + 1] = d[4 * i + 2] = s[i];
            d[4 * i + 3] = 0;
        }
        return 1;
    case 31:
        for (int64_t i = 0; i < pixels; i++)
            d[i] = convMean3(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
        return 1;
    case 34:
        for (int64_t i = 0; i < pixels; i++) {
            d[4 * i] = s[3 * i];
            d[4 * i + 1] = s[3 * i + 1];
            d[4 * i + 2] = s[3 * i + 2];
            d[4 * i + 3] = 0;
        }
        return 1;
    case 41:
        for (int64_t i = 0; i < pixels; i++)
            d[i] = convMean3(s[4 * i], s[4 * i + 1], s[4 * i + 2]);
        return 1;
    case 43:
        for (int64_t i = 0; i < pixels; i++) {
            d[3 * i] = s[4 * i];
            d[3 * i + 1] = s[4 * i + 1];
            d[3 * i + 2] = s[4 * i + 2];
        }
        return 1;
    default: return 0;
    }
}

template <class TSigned, class TUnsigned>
int32_t convChannels(int64_t pixels, int32_t cs, int32_t cd, const void* src, void* dst, int32_t sd) {
    return sd ? convChannelsOf<TSigned>(pixels, cs, cd, src, dst)
              : convChannelsOf<TUnsigned>(pixels, cs, cd, src, dst);
}

const KxChannelTypeInfo convTable[5] = {
    {{nullptr, nullptr, nullptr, nullptr, nullptr}, nullptr, 0, 0, 0},
    {{nullptr, convType<1, 1>, convType<1, 2>, convType<1, 3>, convType<1, 4>},
     convChannels<int32_t, uint32_t>, 65535, 4, 1},
    {{nullptr, convType<2, 1>, convType<2, 2>, convType<2, 3>, convType<2, 4>}, convChannels<double, double>,
     1, 8, 1},
    {{nullptr, convType<3, 1>, convType<3, 2>, convType<3, 3>, convType<3, 4>},
     convChannels<int16_t, uint16_t>, 4095, 2, 0},
    {{nullptr, convType<4, 1>, convType<4, 2>, convType<4, 3>, convType<4, 4>}, convChannels<int8_t, uint8_t>,
     255, 1, 0},
};

bool convCountOk(int32_t c) {
    return c == 1 || c == 3 || c == 4;
}

} // namespace

const KxChannelTypeInfo* kxChannelTypeInfo(int32_t type) {
    return type >= 1 && type <= 4 ? &convTable[type] : nullptr;
}

int32_t kxElementSize(int32_t type) {
    return type >= 1 && type <= 4 ? convTable[type].size : 0;
}

int32_t kxConvertRow(const void* src, void* dst, int64_t width, const KxRowFormat& from, const KxRowFormat& to) {
    const KxChannelTypeInfo* ti = kxChannelTypeInfo(from.type);
    const KxChannelTypeInfo* di = kxChannelTypeInfo(to.type);
    if (!ti || !di) KX_FAIL("kxdtype", 120, 0, "kxdtype: no conversion from channel type %d to %d", from.type, to.type);
    if (from.channels < 1 || to.channels < 1)
        KX_FAIL("kxdtype", 121, 0, "kxdtype: channel count %d to %d", from.channels, to.channels);
    if (!(from.norm != 0.0) || !(to.norm == to.norm) || !std::isfinite(from.norm) || !std::isfinite(to.norm))
        KX_FAIL("kxdtype", 122, 0, "kxdtype: norm value %g to %g", from.norm, to.norm);
    if (width <= 0) return 1;
    KxTypeConverter conv = ti->toType[to.type];
    if (from.channels == to.channels) {
        conv(width * from.channels, src, dst, from.norm, to.norm, from.isSigned, to.isSigned);
        return 1;
    }
    if (!convCountOk(from.channels) || !convCountOk(to.channels))
        KX_FAIL("kxdtype", 123, 0, "kxdtype: cannot convert %d channels to %d", from.channels, to.channels);
    // Type first, channel count second, in blocks through a small scratch area.
    alignas(8) uint8_t scratch[32768];
    int64_t block = int64_t(sizeof(scratch)) / (int64_t(from.channels) * di->size);
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    int64_t srcPixel = int64_t(from.channels) * ti->size, dstPixel = int64_t(to.channels) * di->size;
    for (int64_t x = 0; x < width; x += block) {
        int64_t n = width - x < block ? width - x : block;
        conv(n * from.channels, s + x * srcPixel, scratch, from.norm, to.norm, from.isSigned, to.isSigned);
        di->channels(n, from.channels, to.channels, scratch, d + x * dstPixel, to.isSigned);
    }
    return 1;
}
