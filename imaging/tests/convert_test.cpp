// Pixel-format conversion: the type and channel-count converters through GETROW.
#include <cmath>
#include <limits>
#include <vector>

#include "dtypetest.h"

namespace {

class ConvertTest : public DtypeTest {
  protected:
    void SetUp() override {
        DtypeTest::SetUp();
        testRowStore = RowStore{};
        ASSERT_NE(KxClassCreate(KxCLID_IMAGE, rowStoreClass, rowStoreDispatcher, 0, KxRCA_Name, "rowstore", KxTAG_END),
                  nullptr);
    }
    // Stores raw source values in an object of the source type, reads them back in the wanted format.
    template <class S, class D>
    std::vector<D> convert(int32_t ts, int32_t cs, std::vector<S> src, int32_t td, int32_t cd, int32_t nd, int32_t sd) {
        int32_t width = int32_t(src.size()) / cs;
        void* obj = KxObjectCreate(rowStoreClass, KxDTYPEA_Width, width, KxDTYPEA_Height, 1, KxDTYPEA_SubCount, cs,
                                   KxDTYPEA_ChannelType, ts, KxTAG_END);
        testRowStore.rows.assign(reinterpret_cast<uint8_t*>(src.data()),
                                 reinterpret_cast<uint8_t*>(src.data() + src.size()));
        std::vector<D> out(size_t(width) * cd, D(77));
        int64_t r = KxSendMsg3(obj, KxDTYPEM_GETROW, 0, out.data(), KxDTYPEA_ChannelType, td, KxDTYPEA_SubCount, cd,
                               KxDTYPEA_NormValue, nd, KxDTYPEA_Signed, sd, KxTAG_END);
        EXPECT_EQ(r, 1);
        KxObjectDelete(obj);
        return out;
    }
};

TEST_F(ConvertTest, BytesToFloat) {
    auto out = convert<uint8_t, double>(KxTID_BYTE, 1, {255, 128, 0}, KxTID_FLOAT, 1, 1, 1);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[1], 128.0 / 255.0);
    EXPECT_DOUBLE_EQ(out[2], 0.0);
}

TEST_F(ConvertTest, FloatToIntegerTypesTruncateAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        int32_t td, nd, sd;
        int64_t want;
    } cases[] = {
        {1.0, KxTID_BYTE, 255, 0, 255},      {0.999, KxTID_BYTE, 255, 0, 254},
        {1.5, KxTID_BYTE, 255, 0, 255},      {-0.2, KxTID_BYTE, 255, 0, 0},
        {-0.2, KxTID_BYTE, 255, 1, -51},     {1e10, KxTID_BYTE, 255, 0, 255},
        {-1e10, KxTID_BYTE, 255, 1, -127},   {nan, KxTID_BYTE, 255, 0, 0},
        {1.0, KxTID_WORD, 4095, 0, 4095},    {20.0, KxTID_WORD, 4095, 0, 65535},
        {20.0, KxTID_WORD, 4095, 1, 32767},  {-20.0, KxTID_WORD, 4095, 1, -32767},
        {1e10, KxTID_INT, 65535, 1, 2147483647}, {-1e10, KxTID_INT, 65535, 1, -2147483647 - 1},
        {-1.0, KxTID_INT, 65535, 0, 0},      {0.5, KxTID_INT, 65535, 1, 32767},
        {nan, KxTID_INT, 65535, 1, 0},       {1e10, KxTID_INT, 65535, 0, 4294967295LL},
    };
    for (const Case& c : cases) {
        int64_t got = 0;
        if (c.td == KxTID_BYTE) {
            auto out = convert<double, uint8_t>(KxTID_FLOAT, 1, {c.in}, c.td, 1, c.nd, c.sd);
            got = c.sd ? int8_t(out[0]) : out[0];
        } else if (c.td == KxTID_WORD) {
            auto out = convert<double, uint16_t>(KxTID_FLOAT, 1, {c.in}, c.td, 1, c.nd, c.sd);
            got = c.sd ? int16_t(out[0]) : out[0];
        } else {
            auto out = convert<double, uint32_t>(KxTID_FLOAT, 1, {c.in}, c.td, 1, c.nd, c.sd);
            got = c.sd ? int32_t(out[0]) : int64_t(out[0]);
        }
        EXPECT_EQ(got, c.want) << c.in << " into type " << c.td << " signed " << c.sd;
    }
}

TEST_F(ConvertTest, IntegerRatiosOfWordsAndBytes) {
    auto bytes = convert<uint16_t, uint8_t>(KxTID_WORD, 1, {4095, 16, 65535}, KxTID_BYTE, 1, 255, 0);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0) << "(16 * 255) / 4095 truncates";
    EXPECT_EQ(bytes[2], 255);
    auto words = convert<uint8_t, uint16_t>(KxTID_BYTE, 1, {255, 1}, KxTID_WORD, 1, 4095, 0);
    EXPECT_EQ(words[0], 4095);
    EXPECT_EQ(words[1], 16);
    // A word with a large norm: the product does not wrap at 32 bits.
    auto ints = convert<uint16_t, int32_t>(KxTID_WORD, 1, {65535}, KxTID_INT, 1, 65535, 1);
    EXPECT_EQ(ints[0], 65535LL * 65535 / 4095);
}

TEST_F(ConvertTest, SignedIntegers) {
    auto toUnsigned = convert<int32_t, int32_t>(KxTID_INT, 1, {-5, 7}, KxTID_INT, 1, 65535, 0);
    EXPECT_EQ(toUnsigned[0], 0);
    EXPECT_EQ(toUnsigned[1], 7);
    auto toSigned = convert<int32_t, int32_t>(KxTID_INT, 1, {-5}, KxTID_INT, 1, 65535, 1);
    EXPECT_EQ(toSigned[0], -5);
    auto toByte = convert<int32_t, uint8_t>(KxTID_INT, 1, {65535, 32768, -100}, KxTID_BYTE, 1, 255, 0);
    EXPECT_EQ(toByte[0], 255);
    EXPECT_EQ(toByte[1], 127);
    EXPECT_EQ(toByte[2], 0);
}

TEST_F(ConvertTest, ChannelCounts) {
    auto grey = convert<uint8_t, uint8_t>(KxTID_BYTE, 1, {9, 200}, KxTID_BYTE, 4, 255, 0);
    EXPECT_EQ(grey, (std::vector<uint8_t>{9, 9, 9, 0, 200, 200, 200, 0}));
    auto mean = convert<uint8_t, uint8_t>(KxTID_BYTE, 4, {10, 20, 31, 255, 255, 255, 254, 0}, KxTID_BYTE, 1, 255, 0);
    EXPECT_EQ(mean, (std::vector<uint8_t>{20, 254}));
    auto rgb = convert<uint8_t, double>(KxTID_BYTE, 3, {255, 0, 51}, KxTID_FLOAT, 4, 1, 1);
    EXPECT_EQ(rgb, (std::vector<double>{1.0, 0.0, 0.2, 0.0}));
    auto three = convert<double, int16_t>(KxTID_FLOAT, 4, {1.0, 0.5, 0.0, 1.0}, KxTID_WORD, 3, 4095, 1);
    EXPECT_EQ(three, (std::vector<int16_t>{4095, 2047, 0}));
    auto signedMean = convert<double, int8_t>(KxTID_FLOAT, 3, {-1.0, -1.0, 0.0}, KxTID_BYTE, 1, 127, 1);
    EXPECT_EQ(signedMean[0], -84) << "(-127 - 127 + 0) / 3 divided signed";
}

TEST_F(ConvertTest, TwoChannelRowsAreRefused) {
    void* obj = KxObjectCreate(rowStoreClass, KxDTYPEA_Width, 2, KxDTYPEA_SubCount, 2, KxDTYPEA_ChannelType, KxTID_BYTE,
                               KxTAG_END);
    testRowStore.rows.assign(4, 1);
    uint8_t out[8];
    EXPECT_EQ(KxSendMsgA3(obj, KxDTYPEM_GETROWBYTE, 0, 4, out), 0);
    EXPECT_TRUE(reported("cannot convert 2 channels to 4"));
    // Equal counts other than 1, 3, 4 only change the type.
    double two[4];
    EXPECT_EQ(KxSendMsgA3(obj, KxDTYPEM_GETROWFLOAT, 0, 2, two), 1);
    EXPECT_DOUBLE_EQ(two[3], 1.0 / 255.0);
    KxObjectDelete(obj);
}
} // namespace
