// kxrawim channel handles: plain pixel and line accessors bound to one channel's buffer.
#include <cmath>
#include <cstring>

#include "kx/kxdtypeids.h"
#include "kx/kxoops.h"
#include "kx/kxrawim.h"
#include "kxrawimint.h"

namespace {

template <int32_t Type> struct HandleElem;
template <> struct HandleElem<KxTID_INT> {
    using S = int32_t;
    using U = uint32_t;
    static constexpr double lo = -2147483648.0, hi = 2147483647.0, uhi = 4294967295.0;
};
template <> struct HandleElem<KxTID_WORD> {
    using S = int16_t;
    using U = uint16_t;
    static constexpr double lo = -32767.0, hi = 32767.0, uhi = 65535.0;
};
template <> struct HandleElem<KxTID_BYTE> {
    using S = int8_t;
    using U = uint8_t;
    static constexpr double lo = -127.0, hi = 127.0, uhi = 255.0;
};

inline double handleSaturate(double v, double lo, double hi) {
    if (!(v == v)) return 0.0;
    return v < lo ? lo : (v > hi ? hi : v);
}

template <int32_t Type> inline double handleRead(const KxChannelHandle* h, const uint8_t* p) {
    if constexpr (Type == KxTID_FLOAT) {
        double v;
        memcpy(&v, p, 8);
        return v;
    } else {
        using E = HandleElem<Type>;
        if (h->isSigned) {
            typename E::S v;
            memcpy(&v, p, sizeof(v));
            return double(v) / double(h->normValue);
        }
        typename E::U v;
        memcpy(&v, p, sizeof(v));
        return double(v) / double(h->normValue);
    }
}

template <int32_t Type> inline void handleWrite(const KxChannelHandle* h, uint8_t* p, double v) {
    if constexpr (Type == KxTID_FLOAT) {
        memcpy(p, &v, 8);
    } else {
        using E = HandleElem<Type>;
        double x = v * double(h->normValue);
        if (h->isSigned) {
            auto s = typename E::S(int64_t(handleSaturate(std::floor(x + 0.5), E::lo, E::hi)));
            memcpy(p, &s, sizeof(s));
        } else {
            auto u = typename E::U(int64_t(handleSaturate(x, 0.0, E::uhi)));
            memcpy(p, &u, sizeof(u));
        }
    }
}

template <int32_t Type> constexpr size_t handleElemSize() {
    if constexpr (Type == KxTID_FLOAT)
        return 8;
    else
        return sizeof(typename HandleElem<Type>::S);
}

template <int32_t Type, int32_t C> void handlePixelReader(KxChannelHandle* h, double* values, uint32_t x, uint32_t y) {
    const uint8_t* p = h->first + (uint64_t(x) + uint64_t(y) * h->totalWidth) * h->pixelSize;
    for (int32_t i = 0; i < C; i++)
        values[i] = handleRead<Type>(h, p + i * handleElemSize<Type>());
}

template <int32_t Type, int32_t C>
void handlePixelWriter(KxChannelHandle* h, const double* values, uint32_t x, uint32_t y) {
    uint8_t* p = h->first + (uint64_t(x) + uint64_t(y) * h->totalWidth) * h->pixelSize;
    for (int32_t i = 0; i < C; i++)
        handleWrite<Type>(h, p + i * handleElemSize<Type>(), values[i]);
}

// Line accessors convert the window's Width pixels and step by the pixel size, so one-component
// handles and channels of other shapes walk whole pixels.
template <int32_t Type, int32_t C> void handleLineReader(KxChannelHandle* h, double* values, uint32_t row) {
    const uint8_t* p = h->first + uint64_t(row) * uint64_t(uint32_t(h->rowSize));
    for (uint32_t x = 0; x < h->width; x++, p += h->pixelSize, values += C)
        for (int32_t i = 0; i < C; i++)
            values[i] = handleRead<Type>(h, p + i * handleElemSize<Type>());
}

template <int32_t Type, int32_t C> void handleLineWriter(KxChannelHandle* h, const double* values, uint32_t row) {
    uint8_t* p = h->first + uint64_t(row) * uint64_t(uint32_t(h->rowSize));
    for (uint32_t x = 0; x < h->width; x++, p += h->pixelSize, values += C)
        for (int32_t i = 0; i < C; i++)
            handleWrite<Type>(h, p + i * handleElemSize<Type>(), values[i]);
}

struct HandleFamily {
    KxChannelReader reader;
    KxChannelWriter writer;
    KxChannelLineReader lineReader;
    KxChannelLineWriter lineWriter;
};

template <int32_t Type, int32_t C> constexpr HandleFamily handleMembers() {
    return {handlePixelReader<Type, C>, handlePixelWriter<Type, C>, handleLineReader<Type, C>,
            handleLineWriter<Type, C>};
}

// Indexed by type 1..4 and shape 0 (one value), 1 (three), 2 (four).
const HandleFamily handleFamilies[4][3] = {
    {handleMembers<1, 1>(), handleMembers<1, 3>(), handleMembers<1, 4>()},
    {handleMembers<2, 1>(), handleMembers<2, 3>(), handleMembers<2, 4>()},
    {handleMembers<3, 1>(), handleMembers<3, 3>(), handleMembers<3, 4>()},
    {handleMembers<4, 1>(), handleMembers<4, 3>(), handleMembers<4, 4>()},
};

} // namespace

int64_t kxRawGetChannelHandle(KxRawImageData* d, int64_t oneComponent, int64_t component, void* tags) {
    const KxRawChannel* c = d->current;
    if (!c || !c->buffer) return 0;
    if (oneComponent && (component < 0 || component >= c->subCount))
        KX_FAIL("kxrawim", 860, 0, "kxrawim: component %d of a channel with %d", int32_t(component), c->subCount);
    KxChannelReader* reader = nullptr;
    KxChannelWriter* writer = nullptr;
    KxChannelLineReader* lineReader = nullptr;
    KxChannelLineWriter* lineWriter = nullptr;
    auto* list = static_cast<KxTagItem*>(tags);
    KxTagGetS(list, KxDTYPEA_ChannelReader, &reader, 8, KxDTYPEA_ChannelWriter, &writer, 8,
              KxDTYPEA_ChannelLineReader, &lineReader, 8, KxDTYPEA_ChannelLineWriter, &lineWriter, 8, KxTAG_END);
    auto* h = static_cast<KxChannelHandle*>(KxAllocMem(sizeof(KxChannelHandle), 0));
    if (!h) return 0;
    int32_t count = c->subCount;
    h->first = c->buffer + uint64_t(d->start) * c->pixelSize;
    if (oneComponent) {
        h->first += uint64_t(component) * c->elementSize;
        count = 1;
    }
    h->pixelSize = c->pixelSize;
    h->rowSize = int32_t(c->pixelSize * d->totalWidth);
    h->normValue = c->normValue;
    h->totalWidth = d->totalWidth;
    h->isSigned = c->isSigned;
    h->width = d->width;
    if (c->type >= 1 && c->type <= 4) {
        const HandleFamily& f = handleFamilies[c->type - 1][count == 3 ? 1 : count == 4 ? 2 : 0];
        if (reader) *reader = f.reader;
        if (writer) *writer = f.writer;
        if (lineReader) *lineReader = f.lineReader;
        if (lineWriter) *lineWriter = f.lineWriter;
    }
    return reinterpret_cast<intptr_t>(h);
}

int64_t kxRawFreeChannelHandle(void* handle) {
    KxFreeMem(handle);
    return 0;
}
