// Memory compression: zlib streams in one call, refused short sources and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/kxsys.h"

namespace {
std::vector<unsigned char> sample(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<unsigned char>((i * 7) % 13 + (i / 100));
    return v;
}

std::vector<unsigned char> compressed(const std::vector<unsigned char>& src) {
    std::vector<unsigned char> out(src.size() + 64);
    int32_t size = int32_t(out.size());
    EXPECT_EQ(KxCompress(out.data(), &size, src.data(), uint32_t(src.size())), 1);
    out.resize(size_t(size));
    return out;
}
} // namespace

TEST(Compress, RoundTripRestoresSourceAndLength) {
    for (size_t n : {size_t(128), size_t(1000), size_t(100000)}) {
        auto src = sample(n);
        auto packed = compressed(src);
        ASSERT_GE(packed.size(), 6u);
        EXPECT_EQ(packed[0], 0x78) << "a plain zlib stream";
        EXPECT_EQ((packed[0] * 256 + packed[1]) % 31, 0);
        std::vector<unsigned char> back(n);
        int32_t size = int32_t(back.size());
        ASSERT_EQ(KxUnCompress(back.data(), &size, packed.data(), int32_t(packed.size())), 1);
        EXPECT_EQ(size_t(size), n);
        EXPECT_EQ(back, src);
    }
}

TEST(Compress, ShortSourceIsRefusedAndDestinationUntouched) {
    std::vector<unsigned char> zeros(127, 0), out(256, 0xAA);
    int32_t size = int32_t(out.size());
    EXPECT_EQ(KxCompress(out.data(), &size, zeros.data(), 127), 0);
    EXPECT_EQ(size, 256);
    EXPECT_EQ(out, std::vector<unsigned char>(256, 0xAA));
    zeros.push_back(0);
    EXPECT_EQ(KxCompress(out.data(), &size, zeros.data(), 128), 1);
    EXPECT_LT(size, 128);
}

TEST(Compress, SmallDestinationFails) {
    auto src = sample(5000);
    std::vector<unsigned char> out(10);
    int32_t size = int32_t(out.size());
    EXPECT_EQ(KxCompress(out.data(), &size, src.data(), uint32_t(src.size())), 0);
    EXPECT_EQ(size, 10);
    size = 0;
    EXPECT_EQ(KxCompress(out.data(), &size, src.data(), uint32_t(src.size())), 0);
    size = -5;
    EXPECT_EQ(KxCompress(out.data(), &size, src.data(), uint32_t(src.size())), 0);
}

TEST(Compress, DamagedOrTooLongInputIsRefused) {
    auto src = sample(4000);
    auto packed = compressed(src);
    std::vector<unsigned char> back(src.size());

    int32_t size = int32_t(back.size());
    EXPECT_EQ(KxUnCompress(back.data(), &size, packed.data(), int32_t(packed.size() / 2)), 0) << "cut short";
    EXPECT_EQ(size, int32_t(back.size()));

    size = int32_t(src.size() - 1);
    EXPECT_EQ(KxUnCompress(back.data(), &size, packed.data(), int32_t(packed.size())), 0) << "output too big";

    auto damaged = packed;
    damaged[damaged.size() - 1] ^= 0xFF; // Adler-32 trailer
    size = int32_t(back.size());
    EXPECT_EQ(KxUnCompress(back.data(), &size, damaged.data(), int32_t(damaged.size())), 0) << "bad checksum";

    const unsigned char garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    size = int32_t(back.size());
    EXPECT_EQ(KxUnCompress(back.data(), &size, garbage, sizeof garbage), 0);
    EXPECT_EQ(KxUnCompress(back.data(), &size, packed.data(), -1), 0);
}

TEST(Compress, BytesAfterTheEndOfTheStreamAreRefused) {
    auto src = sample(4000);
    auto packed = compressed(src);
    // The empty stream followed by one stray byte.
    const std::vector<unsigned char> emptyAndMore = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, '!'};
    auto twice = packed;
    twice.insert(twice.end(), packed.begin(), packed.end());
    auto oneMore = packed;
    oneMore.push_back(0);
    const std::vector<unsigned char>* inputs[] = {&emptyAndMore, &twice, &oneMore};
    for (const auto* input : inputs) {
        std::vector<unsigned char> back(src.size());
        int32_t size = int32_t(back.size());
        EXPECT_EQ(KxUnCompress(back.data(), &size, input->data(), int32_t(input->size())), 0) << input->size();
        EXPECT_EQ(size, int32_t(back.size()));
    }
    std::vector<unsigned char> back(src.size());
    int32_t size = int32_t(back.size());
    EXPECT_EQ(KxUnCompress(back.data(), &size, emptyAndMore.data(), int32_t(emptyAndMore.size() - 1)), 1);
    EXPECT_EQ(size, 0);
}
