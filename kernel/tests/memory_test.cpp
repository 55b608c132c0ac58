// Heap memory: minimum block, zero-fill flag, resizing and the failure report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kx/kxoops.h"

namespace {
constexpr int32_t kClear = 0x10000;
constexpr uint64_t kHuge = 1ULL << 62;

bool allZero(const void* mem, size_t n) {
    const auto* p = static_cast<const unsigned char*>(mem);
    for (size_t i = 0; i < n; i++) {
        if (p[i]) return false;
    }
    return true;
}
} // namespace

TEST(Memory, ZeroBytesGiveUsableEightByteBlock) {
    auto* p = static_cast<unsigned char*>(KxAllocMem(0, kClear));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, 8));
    memset(p, 0x5a, 8); // the sanitizer checks the block really holds 8 bytes
    KxFreeMem(p);
}

TEST(Memory, ClearFlagZeroesTheBlock) {
    void* p = KxAllocMem(4096, kClear);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, 4096));
    KxFreeMem(p);
}

TEST(Memory, FreeAcceptsNull) {
    KxFreeMem(nullptr);
}

TEST(Memory, ReAllocToSameSizeReturnsSameBlock) {
    void* p = KxAllocMem(16, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(KxReAllocMem(p, 16, 16, kClear), p);
    KxFreeMem(p);
}

TEST(Memory, ReAllocGrowWithClearKeepsOldBytesAndZeroesTheRest) {
    struct Case {
        uint64_t oldSize, newSize;
        size_t kept; // bytes that hold the old contents
    };
    // An old size below 8 still owns 8 bytes: clearing starts at 8.
    const Case cases[] = {{8, 32, 8}, {4, 24, 8}, {0, 16, 8}, {20, 100, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldSize << " -> " << c.newSize);
        auto* p = static_cast<unsigned char*>(KxAllocMem(c.oldSize, 0));
        ASSERT_NE(p, nullptr);
        memset(p, 0xab, c.kept);
        auto* q = static_cast<unsigned char*>(KxReAllocMem(p, c.oldSize, c.newSize, kClear));
        ASSERT_NE(q, nullptr);
        for (size_t i = 0; i < c.kept; i++)
            EXPECT_EQ(q[i], 0xab) << i;
        EXPECT_TRUE(allZero(q + c.kept, c.newSize - c.kept));
        KxFreeMem(q);
    }
}

TEST(Memory, ReAllocShrinkKeepsThePrefix) {
    auto* p = static_cast<char*>(KxAllocMem(64, 0));
    ASSERT_NE(p, nullptr);
    strcpy(p, "keep");
    auto* q = static_cast<char*>(KxReAllocMem(p, 64, 2, 0)); // below the minimum: 8 bytes
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "keep");
    KxFreeMem(q);
}

TEST(Memory, ReAllocOfNullAllocates) {
    auto* p = static_cast<unsigned char*>(KxReAllocMem(nullptr, 0, 40, kClear));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allZero(p, 40));
    KxFreeMem(p);
}

TEST(Memory, AllocFailureIsReportedWithTheSize) {
    testing::internal::CaptureStdout();
    void* p = KxAllocMem(kHuge, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(out.find("Cannot allocate 4611686018427387904u bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("kxmemory/  79"), std::string::npos) << out;
}

TEST(Memory, SilentFailuresReportNothing) {
    void* block = KxAllocMem(32, 0);
    ASSERT_NE(block, nullptr);
    memset(block, 7, 32);
    testing::internal::CaptureStdout();
    void* silent = KxAllocSilent(kHuge, kClear);
    void* grown = KxReAllocMem(block, 32, kHuge, kClear);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(silent, nullptr);
    EXPECT_EQ(grown, nullptr);
    EXPECT_EQ(out, "");
    // The old block stays valid after a failed resize.
    auto* bytes = static_cast<unsigned char*>(block);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[31], 7);
    KxFreeMem(block);
}
