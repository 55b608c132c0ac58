// Type ids: sizes, channels, channel types, names and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kx/kxoops.h"

namespace {
struct TypeRow {
    uint32_t id;
    int32_t size, channels, channelType;
    const char* name; // null: no name
};
const TypeRow kRows[] = {
    {0, 0, 0, 0, nullptr},    {1, 4, 1, 1, "int "},     {2, 8, 1, 2, "float "},
    {3, 2, 1, 3, "word "},    {4, 1, 1, 4, "byte "},    {5, 0, 0, 0, nullptr},
    {6, 32, 4, 2, "float "},  {7, 4, 4, 4, "byte "},    {8, 24, 3, 2, "float "},
    {9, 3, 3, 4, "byte "},    {10, 24, 3, 2, "vect "},  {11, 32, 4, 2, "vect "},
    {12, 1, 1, 0, "string "}, {13, 6, 3, 3, "word "},   {14, 8, 4, 3, "word "},
    {15, 12, 3, 1, "int3 "},  {16, 16, 4, 1, "int4 "},  {17, 1, 1, 4, "bool "},
    {18, 0, 0, 0, "object "}, {19, 48, 6, 2, "axis "},  {20, 96, 12, 2, "coordsys "},
    {21, 4, 0, 0, nullptr},   {22, 0, 0, 0, "object "}, {23, 128, 16, 2, "matrix "},
    {24, 0, 0, 0, nullptr},   {25, 16, 0, 0, nullptr},  {26, 8, 1, 26, "size_t "},
    {27, 0, 0, 0, nullptr},   {1000, 0, 0, 0, nullptr}, {0xffffffffu, 0, 0, 0, nullptr},
};
} // namespace

TEST(TypeId, TableOfEveryType) {
    for (const TypeRow& r : kRows) {
        SCOPED_TRACE(testing::Message() << "type " << r.id);
        EXPECT_EQ(KxSizeofType(r.id), r.size);
        EXPECT_EQ(KxSubChannelCountOfType(r.id), r.channels);
        EXPECT_EQ(KxSubTypeOf(r.id), r.channelType);
        char text[64] = "Colour";
        EXPECT_EQ(KxTidToStr(text, r.id), r.name ? 1 : 0);
        EXPECT_EQ(std::string(text), std::string("Colour") + (r.name ? r.name : "??? "));
    }
}

TEST(TypeId, AssignCopiesTheTypesSize) {
    for (const TypeRow& r : kRows) {
        SCOPED_TRACE(testing::Message() << "type " << r.id);
        unsigned char src[160], dst[160];
        for (int i = 0; i < 160; i++)
            src[i] = uint8_t(i + 1);
        memset(dst, 0, sizeof dst);
        EXPECT_EQ(KxAssignType(dst, src, r.id), r.size);
        for (int i = 0; i < 160; i++)
            EXPECT_EQ(dst[i], i < r.size ? src[i] : 0) << i;
    }
}

TEST(TypeId, ChannelNames) {
    struct Case {
        uint32_t type;
        int32_t channel;
        const char* expected; // text after the call, starting from "v."
        int32_t result;
    };
    const Case cases[] = {
        {10, 2, "v.z", 1},    {11, 3, "v.w", 1},   {13, 0, "v.x", 1},    {16, 1, "v.y", 1},
        {6, 0, "v.r", 1},     {9, 2, "v.b", 1},    {8, 3, "v.a", 1},     {10, 4, "v.", 1},
        {10, -2, "v.", 1},    {1, 0, "v.", 1},     {12, 5, "v.", 1},     {20, 3, "v.", 1},
        {17, 0, "v.", 1},     {23, 12, "12", 1},   {23, 0, "0", 1},      {23, -1, "v.", 1},
        {5, -1, "v.", 1},     {5, 0, "v.??? ", 0}, {21, 1, "v.??? ", 0}, {26, 0, "v.??? ", 0},
        {99, 0, "v.??? ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " channel " << c.channel);
        char text[64] = "v.";
        EXPECT_EQ(KxSubTidToStr(text, c.type, c.channel), c.result);
        EXPECT_STREQ(text, c.expected);
    }
}
