// Font list lookups and glyph contours, on the DejaVu fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kx/kxfontlook.h"

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int CornerCount(const KxGlyphContour& c) {
    int n = 0;
    for (const KxGlyphPoint& p : c.points) {
        n += p.kind == 0;
    }
    return n;
}

TEST(FontLook, GlyphContourCounts) {
    struct Row {
        uint32_t code;
        size_t contours;
        int firstCorners; // on-curve points of the first contour; -1: not checked
        bool curved;      // any control point at all
    };
    const Row rows[] = {
        {'I', 1, 4, false}, {'O', 2, -1, true}, {'L', 1, 6, false}, {'B', 3, -1, true}, {' ', 0, -1, false},
    };
    for (const Row& r : rows) {
        std::vector<KxGlyphContour> out;
        ASSERT_EQ(KxGlyphContours(kDejaVuSans, r.code, &out), 1) << r.code;
        ASSERT_EQ(out.size(), r.contours) << r.code;
        bool curved = false;
        for (const KxGlyphContour& c : out) {
            for (const KxGlyphPoint& p : c.points) {
                curved |= p.kind != 0;
            }
        }
        EXPECT_EQ(curved, r.curved) << r.code;
        if (r.firstCorners >= 0) {
            EXPECT_EQ(CornerCount(out[0]), r.firstCorners) << r.code;
            EXPECT_EQ(out[0].points.size(), static_cast<size_t>(r.firstCorners)) << r.code;
        }
    }
}

TEST(FontLook, GlyphPointsInEmUnits) {
    std::vector<KxGlyphContour> out;
    ASSERT_EQ(KxGlyphContours(kDejaVuSans, 'I', &out), 1);
    ASSERT_EQ(out.size(), 1u);
    double top = 0;
    for (const KxGlyphPoint& p : out[0].points) {
        EXPECT_GE(p.y, -1e-9);
        EXPECT_LE(p.x, 1.0);
        top = std::max(top, p.y);
    }
    // Cap height of DejaVu Sans: 1493 of 2048 units.
    EXPECT_NEAR(top, 1493.0 / 2048.0, 1e-9);
}

TEST(FontLook, GlyphContoursRefuseBadInput) {
    std::vector<KxGlyphContour> out(1);
    EXPECT_EQ(KxGlyphContours("/nonexistent/font.ttf", 'I', &out), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(KxGlyphContours(nullptr, 'I', &out), 0);
    EXPECT_EQ(KxGlyphContours(kDejaVuSans, 'I', nullptr), 0);
    EXPECT_EQ(KxGlyphContours(kDejaVuSans, 0x110000, &out), 0);
    // A character the font lacks.
    EXPECT_EQ(KxGlyphContours(kDejaVuSans, 0x10FFFD, &out), 0);
}

TEST(FontLook, FontFileOfNameAndSpec) {
    struct Row {
        const char* name;
        int32_t found;
        const char* fileEnd; // nullptr: not checked
    };
    const Row rows[] = {
        {"DejaVu Sans", 1, "DejaVuSans.ttf"},
        {"dejavu sans bold", 1, "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans,8,0,0,0,400,0,0,0,1,0,0,1,0", 1, "DejaVuSans.ttf"},
        {"DejaVu Sans (TrueType)", 1, "DejaVuSans.ttf"},
        {"No Such Font Anywhere", 0, nullptr},
        {"", 0, nullptr},
        {",8,0,0", 0, nullptr},
    };
    for (const Row& r : rows) {
        char result[KX_FONTFILE_MAX] = "junk";
        ASSERT_EQ(KxAppGetFontFile(nullptr, result, r.name), r.found) << r.name;
        if (!r.found) {
            EXPECT_STREQ(result, "") << r.name;
        } else if (r.fileEnd) {
            std::string s = result;
            ASSERT_GE(s.size(), strlen(r.fileEnd));
            EXPECT_EQ(s.substr(s.size() - strlen(r.fileEnd)), r.fileEnd) << r.name;
        }
    }
    std::string longName(600, 'A');
    char result[KX_FONTFILE_MAX];
    EXPECT_EQ(KxAppGetFontFile(nullptr, result, longName.c_str()), 0);
}

TEST(FontLook, FontNameOfFile) {
    struct Row {
        const char* path;
        int32_t found;
        const char* name;
    };
    const Row rows[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 1, "DejaVu Sans"},
        {"DEJAVUSANS.TTF", 1, "DejaVu Sans"},
        {"C:\\Windows\\Fonts\\DejaVuSans-Bold.ttf", 1, "DejaVu Sans Bold"},
        {"C:DejaVuSans.ttf", 1, "DejaVu Sans"},
        {"nosuchfont.ttf", 0, "keep"},
    };
    for (const Row& r : rows) {
        char result[256] = "keep";
        ASSERT_EQ(KxAppGetFontName(nullptr, result, r.path), r.found) << r.path;
        EXPECT_STREQ(result, r.name) << r.path;
    }
}

TEST(FontLook, Utf8WholeCodePoints) {
    struct Row {
        const char* text;
        size_t max;
        std::vector<uint32_t> codes;
    };
    const Row rows[] = {
        {"AB", 10, {'A', 'B'}},
        {"\xC3\xA9t\xC3\xA9", 10, {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", 10, {0x20AC}},
        {"\xF0\x9F\x98\x80", 10, {0x1F600}},
        {"\xC3", 10, {0xFFFD}},
        {"\xE2\x82X", 10, {0xFFFD, 'X'}},
        {"\xC0\xAF", 10, {0xFFFD, 0xFFFD}},
        {"\xED\xA0\x80", 10, {0xFFFD}},
        {"abc", 2, {'a', 'b'}},
        {"", 10, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(KxUtf8CodePoints(r.text, r.max), r.codes) << r.text;
    }
    EXPECT_TRUE(KxUtf8CodePoints(nullptr, 5).empty());
}

} // namespace
