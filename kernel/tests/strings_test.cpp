// Strings: bounded copy and append, comparison, wildcard matching and splitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxoops.h"

TEST(Strings, AllocAndDup) {
    EXPECT_EQ(KxStrAlloc(0), nullptr);
    char* s = KxStrAlloc(5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], 0);
    strcpy(s, "12345"); // length + 1 bytes
    KxStrFree(s);

    EXPECT_EQ(KxStrDup(nullptr), nullptr);
    const char* text = "copy me";
    char* d = KxStrDup(text);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, text);
    EXPECT_STREQ(d, text);
    KxStrFree(d);
    KxStrFree(nullptr);
}

TEST(Strings, AllocOfTheLargestLengthFailsInsteadOfWrapping) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(KxStrAlloc(UINT64_MAX), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Cannot allocate"), std::string::npos) << out;
}

// The destination is a heap buffer of exactly size bytes, so the sanitizer catches any write past it.
TEST(Strings, CopyIsBoundedAndTerminated) {
    struct Case {
        const char* src;
        int32_t size;
        const char* expected;
        int32_t result;
    };
    const Case cases[] = {
        {"abcdef", 4, "abc", 3}, {"ab", 10, "ab", 9}, {"abc", 1, "", 0}, {"", 5, "", 4}, {"abc", 4, "abc", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " size " << c.size);
        std::vector<char> buf(c.size, '#');
        EXPECT_EQ(KxStrCpy(buf.data(), c.src, c.size), c.result);
        EXPECT_STREQ(buf.data(), c.expected);
    }
}

TEST(Strings, CopyAndAppendWithoutRoomWriteNothing) {
    for (int32_t size : {0, -1, -100}) {
        char buf[4] = "xyz";
        EXPECT_EQ(KxStrCpy(buf, "abc", size), 0);
        EXPECT_EQ(KxStrCat(buf, "abc", size), buf);
        EXPECT_STREQ(buf, "xyz");
    }
}

TEST(Strings, AppendFitsTheBuffer) {
    struct Case {
        const char* dst;
        const char* src;
        int32_t size;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "defg", 6, "abcde"},  {"abc", "de", 10, "abcde"}, {"", "xyz", 3, "xy"},
        {"abcdefgh", "z", 5, "abcd"}, // a destination that already fills the buffer is cut
        {"abcd", "z", 5, "abcd"},     {"ab", "", 5, "ab"},        {"", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dst << " + " << c.src << " size " << c.size);
        size_t n = std::max<size_t>(c.size, strlen(c.dst) + 1);
        std::vector<char> buf(n);
        strcpy(buf.data(), c.dst);
        EXPECT_EQ(KxStrCat(buf.data(), c.src, c.size), buf.data());
        EXPECT_STREQ(buf.data(), c.expected);
    }
}

TEST(Strings, CaseInsensitiveComparison) {
    struct Case {
        const char* a;
        const char* b;
        uint64_t n; // 0: the unbounded form only
        int32_t full, bounded;
    };
    const Case cases[] = {
        {"abc", "ABC", 0, 0, 0},           {"abc", "abd", 0, 'c' - 'd', 0},
        {"ab", "abc", 0, -'c', 0},         {"B", "a", 0, 'b' - 'a', 0},
        {"abcX", "ABCy", 3, 'x' - 'y', 0}, {"abc", "abd", 3, 'c' - 'd', 'c' - 'd'},
        {"abc", "ABC", 10, 0, 0},          {"ab", "abc", 3, -'c', -'c'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " n " << c.n);
        EXPECT_EQ(KxStrCaseCmp(c.a, c.b), c.full);
        EXPECT_EQ(KxStrNCaseCmp(c.a, c.b, c.n), c.bounded);
    }
}

TEST(Strings, RemoveCharsOfKind) {
    char a[] = "a,b,,c,";
    EXPECT_EQ(KxStrRemoveCharsOfKind(a, ','), 3);
    EXPECT_STREQ(a, "abc");
    char empty[] = "";
    EXPECT_EQ(KxStrRemoveCharsOfKind(empty, 'x'), 0);
    // Compared as 8-bit characters: 0xe9 and its signed form are the same byte.
    char high[] = "\xe9x\xe9y";
    EXPECT_EQ(KxStrRemoveCharsOfKind(high, 0xe9), 2);
    EXPECT_STREQ(high, "xy");
    char high2[] = "\xe9z";
    EXPECT_EQ(KxStrRemoveCharsOfKind(high2, -23), 1);
    EXPECT_STREQ(high2, "z");
}

TEST(Strings, NextSplitsAtTheSeparator) {
    char text[] = "a,,b";
    char* cursor = text;
    char out[16];
    std::vector<std::string> parts;
    while (KxStrNext(out, &cursor, ','))
        parts.push_back(out);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(cursor, nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(KxStrNext(out, &cursor, ','), 0);
}

TEST(Strings, NextWithZeroSeparatorTakesTheWholeRest) {
    char text[] = "abc";
    char* cursor = text;
    char out[8];
    EXPECT_EQ(KxStrNext(out, &cursor, 0), 1);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(cursor, nullptr);
}

TEST(Strings, GetNextPathSkipsBlanks) {
    struct Case {
        const char* text;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"  a;b", {"a", "b"}},
        {" /usr/lib; /opt/x ;c", {"/usr/lib", "/opt/x ", "c"}},
        {"a;", {"a"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char* cursor = text.data();
        char out[64];
        std::vector<std::string> got;
        while (KxGetNextPath(out, &cursor)) {
            got.push_back(out);
            ASSERT_LT(got.size(), 10u);
        }
        EXPECT_EQ(got, c.paths);
        EXPECT_EQ(KxGetNextPath(out, &cursor), 0);
    }
}

TEST(Strings, SwapReversesBytes) {
    uint8_t four[] = {1, 2, 3, 4};
    KxSwap(four, 4);
    EXPECT_EQ(four[0], 4);
    EXPECT_EQ(four[1], 3);
    EXPECT_EQ(four[2], 2);
    EXPECT_EQ(four[3], 1);
    uint8_t sixteen[16];
    for (int i = 0; i < 16; i++)
        sixteen[i] = uint8_t(i);
    KxSwap(sixteen, 16);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(sixteen[i], 15 - i);
    for (int32_t count : {1, 0, -1}) {
        uint8_t two[] = {1, 2};
        KxSwap(two, count);
        EXPECT_EQ(two[0], 1);
        EXPECT_EQ(two[1], 2);
    }
}

TEST(Strings, WildcardMatching) {
    struct Case {
        const char* text;
        const char* pattern;
        int32_t exact, ignoreCase;
    };
    const Case cases[] = {
        {"abc", "a*", 1, 1},
        {"abc", "*c", 1, 1},
        {"abc", "a?c", 1, 1},
        {"abc", "ab", 0, 0},
        {"ab", "abc", 0, 0},
        {"", "", 1, 1},
        {"a", "", 0, 0},
        {"", "*", 1, 1},
        {"", "?", 0, 0},
        {"", "**", 1, 1},
        {"a", "a*", 1, 1},
        {"abc", "a**c", 1, 1},
        {"ac", "a**c", 1, 1},
        {"abc", "*?", 1, 1},
        {"", "*?", 0, 0},
        {"abcbc", "*bc", 1, 1},
        {"abcbd", "*bc", 0, 0},
        {"mississippi", "m*iss*ppi", 1, 1},
        {"mississippi", "m*iss*ppx", 0, 0},
        // sets
        {"b", "[a-c]", 1, 1},
        {"b", "[c-a]", 1, 1},
        {"d", "[a-c]", 0, 0},
        {"b", "[abc]", 1, 1},
        {"d", "[abc]", 0, 0},
        {"x1y", "x[0-9]y", 1, 1},
        {"a-b", "a[-]b", 1, 1},
        {"abcd", "*[c-d]", 1, 1},
        {"a]", "a[]]", 0, 0},
        {"B", "[a-c]", 0, 0}, // sets compare case-sensitively in both forms
        {"aXb", "a[x]b", 0, 0},
        // unclosed sets and trailing escapes never read past the pattern
        {"a", "[a", 0, 0},
        {"x", "[a", 0, 0},
        {"a", "[a-", 0, 0},
        {"ab", "*[b", 0, 0},
        {"", "[", 0, 0},
        // escapes
        {"a*", "a\\*", 1, 1},
        {"ab", "a\\*", 0, 0},
        {"a?", "a\\?", 1, 1},
        {"ab", "a\\?", 0, 0},
        {"a", "\\", 0, 0},
        {"", "\\", 0, 0},
        {"abc", "ab\\", 0, 0},
        {"abc", "a*\\", 0, 0},
        {"A", "\\a", 0, 1},
        // case
        {"ABC", "a*", 0, 1},
        {"abc", "A?C", 0, 1},
        {"1", "1", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' ~ '" << c.pattern << "'");
        EXPECT_EQ(KxStringMatch(c.text, c.pattern), c.exact);
        EXPECT_EQ(KxStringMatchIgnoreCase(c.text, c.pattern), c.ignoreCase);
    }
}

TEST(Strings, WildcardWithManyStarsOnLongTextEnds) {
    std::string text(5000, 'a');
    EXPECT_EQ(KxStringMatch(text.c_str(), "*a*a*a*a*a*a*a*a*a*b"), 0);
    EXPECT_EQ(KxStringMatch(text.c_str(), "*a*a*a*a*a*a*a*a*a*a"), 1);
}
