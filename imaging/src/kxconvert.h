// Row conversion between channel formats, shared by the data types of kxdtype.
#pragma once

#include <cstdint>

// One channel format: type id 1..4, channel count, norm value and signed flag.
struct KxRowFormat {
    int32_t type;
    int32_t channels;
    double norm;
    int32_t isSigned;
};

// Converts count values of type ts into type td, scaling by nd / ns and clamping.
typedef void (*KxTypeConverter)(int64_t count, const void* src, void* dst, double ns, double nd, int32_t ss,
                                int32_t sd);
// Changes the channel count of a row of one type; 0 for a pair of counts that is not converted.
typedef int32_t (*KxChannelConverter)(int64_t pixels, int32_t cs, int32_t cd, const void* src, void* dst,
                                      int32_t sd);

struct KxChannelTypeInfo {
    KxTypeConverter toType[5]; // indexed by destination type 1..4
    KxChannelConverter channels;
    int32_t norm;
    int32_t size;
    int32_t isSigned;
};

// The table entry of a type id, null outside 1..4.
const KxChannelTypeInfo* kxChannelTypeInfo(int32_t type);
// Converts a row of width pixels; 1 on success, 0 (reported) for a format that has no converter.
int32_t kxConvertRow(const void* src, void* dst, int64_t width, const KxRowFormat& from, const KxRowFormat& to);
// Element size of a type id, 0 outside 1..4.
int32_t kxElementSize(int32_t type);
