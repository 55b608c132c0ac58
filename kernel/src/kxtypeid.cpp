// Type ids: size, channels, channel type and names of attribute value types.
#include <cstdio>
#include <cstring>

#include "kx/kxoops.h"

namespace {
struct TypeInfo {
    int32_t size;
    int32_t channels;
    int32_t channelType;
    const char* name; // null: the type has no name
};

// Indexed by type id; ids not listed (5, 24, above 26) are unknown.
constexpr TypeInfo kTypes[] = {
    {0, 0, 0, nullptr},       // 0
    {4, 1, 1, "int "},        // 1  32-bit integer
    {8, 1, 2, "float "},      // 2  double
    {2, 1, 3, "word "},       // 3  16-bit integer
    {1, 1, 4, "byte "},       // 4  8-bit integer
    {0, 0, 0, nullptr},       // 5
    {32, 4, 2, "float "},     // 6  colour of four doubles
    {4, 4, 4, "byte "},       // 7  colour of four bytes
    {24, 3, 2, "float "},     // 8  colour of three doubles
    {3, 3, 4, "byte "},       // 9  colour of three bytes
    {24, 3, 2, "vect "},      // 10 vector
    {32, 4, 2, "vect "},      // 11 4D vector
    {1, 1, 0, "string "},     // 12 string
    {6, 3, 3, "word "},       // 13 three 16-bit integers
    {8, 4, 3, "word "},       // 14 four 16-bit integers
    {12, 3, 1, "int3 "},      // 15 three 32-bit integers
    {16, 4, 1, "int4 "},      // 16 four 32-bit integers
    {1, 1, 4, "bool "},       // 17 boolean
    {0, 0, 0, "object "},     // 18 object
    {48, 6, 2, "axis "},      // 19 axis
    {96, 12, 2, "coordsys "}, // 20 coordinate system
    {4, 0, 0, nullptr},       // 21 four-byte value
    {0, 0, 0, "object "},     // 22 object
    {128, 16, 2, "matrix "},  // 23 4x4 matrix
    {0, 0, 0, nullptr},       // 24
    {16, 0, 0, nullptr},      // 25 sixteen-byte value
    {8, 1, 26, "size_t "},    // 26 size value
};
constexpr uint32_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

const TypeInfo& info(uint32_t type) {
    return kTypes[type < kTypeCount ? type : 0];
}
} // namespace

KX_API int32_t KxSizeofType(uint32_t type) {
    return info(type).size;
}

KX_API int32_t KxSubChannelCountOfType(uint32_t type) {
    return info(type).channels;
}

KX_API int32_t KxSubTypeOf(uint32_t type) {
    return info(type).channelType;
}

KX_API int32_t KxAssignType(void* dst, const void* src, uint32_t type) {
    int32_t size = info(type).size;
    if (size > 0) memmove(dst, src, static_cast<size_t>(size));
    return size;
}

KX_API int32_t KxTidToStr(char* text, uint32_t type) {
    const char* name = info(type).name;
    strcat(text, name ? name : "??? ");
    return name ? 1 : 0;
}

KX_API int32_t KxSubTidToStr(char* text, uint32_t type, int32_t channel) {
    if (channel == -1) return 1; // the whole value
    const char* names = nullptr;
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 12:
    case 17:
    case 18:
    case 19:
    case 20: return 1;
    case 6:
    case 7:
    case 8:
    case 9: names = "rgba"; break;
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 16: names = "xyzw"; break;
    case 23: sprintf(text, "%d", channel); return 1; // the channel number replaces the text
    default: strcat(text, "??? "); return 0;
    }
    // Channels past the type's own count are not checked: channel 3 of an RGB colour is "a".
    if (channel >= 0 && channel < 4) {
        char one[2] = {names[channel], 0};
        strcat(text, one);
    }
    return 1;
}
