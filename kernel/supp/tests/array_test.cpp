// Dynamic arrays addressed through a pointer variable.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kxtest.h"

namespace {
// A small array of chars, one byte per element, compared as a string.
struct Chars {
    void* mem = nullptr;
    int32_t count = 0;
    explicit Chars(const char* text = "") {
        for (const char* p = text; *p; p++)
            insert(count, p);
    }
    ~Chars() { KxFreeMem(mem); }
    int32_t insert(int32_t index, const char* c) {
        int32_t ok = KxArrInsert(&mem, index, c, count, 1);
        count += ok;
        return ok;
    }
    int32_t remove(int32_t index) {
        int32_t ok = KxArrRemove(&mem, index, count, 1);
        count -= ok;
        return ok;
    }
    std::string str() const {
        return mem ? std::string(static_cast<char*>(mem), size_t(count)) : std::string();
    }
};
} // namespace

TEST(Array, InsertPlacesTheElementAtTheIndex) {
    struct Case {
        const char* before;
        int32_t index;
        int32_t result;
        const char* after;
    } cases[] = {
        {"", 0, 1, "X"},      {"ABC", 0, 1, "XABC"}, {"ABC", 1, 1, "AXBC"}, {"ABC", 3, 1, "ABCX"},
        {"ABC", 4, 0, "ABC"}, {"ABC", -1, 0, "ABC"}, {"", 1, 0, ""},
    };
    for (const Case& c : cases) {
        Chars a(c.before);
        void* old = a.mem;
        EXPECT_EQ(a.insert(c.index, "X"), c.result) << c.before << " at " << c.index;
        EXPECT_EQ(a.str(), c.after) << c.before << " at " << c.index;
        if (!c.result) {
            EXPECT_EQ(a.mem, old);
        }
    }
}

TEST(Array, InsertWithoutElementLeavesAZeroSlot) {
    int32_t values[] = {7, 8};
    void* mem = nullptr;
    ASSERT_EQ(KxArrInsert(&mem, 0, &values[0], 0, 4), 1);
    ASSERT_EQ(KxArrInsert(&mem, 1, &values[1], 1, 4), 1);
    ASSERT_EQ(KxArrInsert(&mem, 1, nullptr, 2, 4), 1);
    auto* v = static_cast<int32_t*>(mem);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 8);
    KxFreeMem(mem);
}

TEST(Array, RemoveTakesOutOneElement) {
    struct Case {
        const char* before;
        int32_t index;
        int32_t result;
        const char* after;
    } cases[] = {
        {"ABCD", 0, 1, "BCD"},  {"ABCD", 2, 1, "ABD"},   {"ABCD", 3, 1, "ABC"},
        {"ABCD", 4, 0, "ABCD"}, {"ABCD", -1, 0, "ABCD"}, {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        Chars a(c.before);
        EXPECT_EQ(a.remove(c.index), c.result) << c.before << " at " << c.index;
        EXPECT_EQ(a.str(), c.after) << c.before << " at " << c.index;
    }
}

TEST(Array, RemovingTheOnlyElementFreesTheBlock) {
    Chars a("Q");
    EXPECT_EQ(a.remove(0), 1);
    EXPECT_EQ(a.mem, nullptr);
    EXPECT_EQ(a.count, 0);
}

TEST(Array, RemoveSelectedKeepsTheRestInOrder) {
    struct Case {
        const char* before;
        std::vector<uint8_t> flags;
        int32_t removed;
        const char* after;
    } cases[] = {
        {"ABCD", {1, 0, 1, 0}, 2, "BD"}, {"ABCD", {0, 0, 0, 0}, 0, "ABCD"},
        {"ABCD", {0, 1, 1, 0}, 2, "AD"}, {"ABCD", {0, 0, 0, 2}, 1, "ABC"},
        {"ABCD", {1, 1, 1, 0}, 3, "D"},  {"ABCDE", {0, 1, 0, 1, 0}, 2, "ACE"},
    };
    for (const Case& c : cases) {
        Chars a(c.before);
        int32_t removed = KxArrRemoveSelected(&a.mem, c.flags.data(), a.count, 1);
        EXPECT_EQ(removed, c.removed) << c.before;
        a.count -= removed;
        EXPECT_EQ(a.str(), c.after) << c.before;
    }
}

TEST(Array, RemoveSelectedOfEverythingFreesTheBlock) {
    Chars a("ABCD");
    const uint8_t all[] = {1, 1, 1, 1};
    EXPECT_EQ(KxArrRemoveSelected(&a.mem, all, a.count, 1), 4);
    EXPECT_EQ(a.mem, nullptr);
    a.count = 0;
    EXPECT_EQ(KxArrRemoveSelected(&a.mem, all, 0, 1), 0);
}

TEST(Array, WideElementsMoveWhole) {
    struct Rec {
        double x;
        int32_t id;
    };
    void* mem = nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < 6; i++) {
        Rec r{i * 1.5, i};
        count += KxArrInsert(&mem, count, &r, count, int32_t(sizeof(Rec)));
    }
    const uint8_t flags[] = {0, 1, 0, 1, 1, 0};
    EXPECT_EQ(KxArrRemoveSelected(&mem, flags, count, int32_t(sizeof(Rec))), 3);
    count = 3;
    EXPECT_EQ(KxArrRemove(&mem, 1, count, int32_t(sizeof(Rec))), 1);
    count = 2;
    auto* r = static_cast<Rec*>(mem);
    EXPECT_EQ(r[0].id, 0);
    EXPECT_EQ(r[1].id, 5);
    EXPECT_EQ(r[1].x, 7.5);
    KxFreeMem(mem);
}

TEST(Array, InconsistentRecordsAreRefused) {
    void* none = nullptr;
    const uint8_t flags[] = {1};
    char c = 'x';
    ReportCapture capture;
    EXPECT_EQ(KxArrInsert(nullptr, 0, &c, 0, 1), 0);
    EXPECT_EQ(KxArrInsert(&none, 0, &c, 3, 1), 0); // count without memory
    EXPECT_EQ(KxArrInsert(&none, 0, &c, 0, -4), 0);
    EXPECT_EQ(KxArrRemove(&none, 0, 2, 1), 0);
    EXPECT_EQ(KxArrRemoveSelected(&none, flags, 1, 1), 0);
    std::string out = capture.text();
    EXPECT_NE(out.find("No array variable"), std::string::npos);
    EXPECT_NE(out.find("Array of 3 elements has no memory"), std::string::npos);
    EXPECT_NE(out.find("Bad array count 0 or size -4"), std::string::npos);
    EXPECT_EQ(none, nullptr);
}
