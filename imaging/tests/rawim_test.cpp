// The raw image: channels, window, lifecycle, rows and pixels, accumulation and channel handles.
#include <cmath>
#include <cstring>
#include <vector>

#include "dtypetest.h"
#include "kx/kxrawim.h"

namespace {

class RawImageTest : public DtypeTest {
  protected:
    void SetUp() override {
        DtypeTest::SetUp();
        ASSERT_EQ(KxRegisterRawImageClass(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        DtypeTest::TearDown();
    }
    void* image(int32_t w, int32_t h) {
        void* o = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxTAG_END);
        objects_.push_back(o);
        return o;
    }
    static int64_t add(void* img, int32_t number, uint32_t clid, int32_t type, int32_t sub, const char* name = nullptr) {
        if (name)
            return KxSendMsg3(img, KxCHSETM_ADDCHANNEL, number, clid, KxDTYPEA_ChannelType, type, KxDTYPEA_SubCount, sub,
                              KxCHSETA_Name, name, KxTAG_END);
        return KxSendMsg3(img, KxCHSETM_ADDCHANNEL, number, clid, KxDTYPEA_ChannelType, type, KxDTYPEA_SubCount, sub,
                          KxTAG_END);
    }
    static int32_t count(void* img) {
        int32_t n = -1;
        KxGetAttrs(img, KxCHSETA_Count, &n, KxTAG_END);
        return n;
    }
    static int32_t attr(void* img, uint32_t tag) {
        int32_t v = -99;
        KxGetAttrs(img, tag, &v, KxTAG_END);
        return v;
    }
    static void* data(void* img) {
        void* p = reinterpret_cast<void*>(1);
        KxGetAttrs(img, KxDTYPEA_Data, &p, KxTAG_END);
        return p;
    }
    static int64_t select(void* img, int32_t number, uint32_t clid) {
        return KxSendMsgA3(img, KxCHSETM_SELECTCHANNEL, number, 0, KxArgWord(clid));
    }
    std::vector<void*> objects_;
};

TEST_F(RawImageTest, AddingByKeyAndByName) {
    void* img = image(4, 4);
    EXPECT_EQ(add(img, 0, 5, KxTID_BYTE, 3), 1);
    EXPECT_EQ(add(img, 0, 5, KxTID_BYTE, 3), 1);
    EXPECT_EQ(count(img), 1);
    EXPECT_EQ(add(img, 0, 5, KxTID_BYTE, 1, "alpha"), 1);
    EXPECT_EQ(add(img, 0, 5, KxTID_BYTE, 1, "beta"), 1);
    EXPECT_EQ(count(img), 3);
    int32_t numbers[3];
    char* names[3];
    KxGetAttrs(img, KxCHSETA_Numbers, numbers, KxCHSETA_Names, names, KxTAG_END);
    EXPECT_EQ(numbers[1], 1) << "a named channel with a used key takes the channel count as number";
    EXPECT_EQ(numbers[2], 2);
    EXPECT_STREQ(names[0], "");
    EXPECT_STREQ(names[2], "beta");
}

TEST_F(RawImageTest, DefaultNormsAndSignedness) {
    void* img = image(1, 1);
    struct Case {
        int32_t type, norm, isSigned;
    } cases[] = {{3, 4095, 0}, {1, 65535, 1}, {2, 1, 1}, {4, 255, 0}};
    int32_t n = 0;
    for (const Case& c : cases) {
        add(img, n, 7, c.type, 1);
        ASSERT_EQ(select(img, n, 7), 1);
        EXPECT_EQ(attr(img, KxDTYPEA_NormValue), c.norm) << c.type;
        EXPECT_EQ(attr(img, KxDTYPEA_Signed), c.isSigned) << c.type;
        n++;
    }
    void* empty = image(1, 1);
    EXPECT_EQ(attr(empty, KxDTYPEA_NormValue), 255);
    EXPECT_EQ(attr(empty, KxDTYPEA_SubCount), 0);
}

TEST_F(RawImageTest, RemovingMovesTheLastChannelAndKeepsTheCurrent) {
    void* img = image(2, 2);
    add(img, 0, 1, KxTID_BYTE, 1);
    add(img, 1, 2, KxTID_BYTE, 1);
    add(img, 2, 3, KxTID_BYTE, 1);
    ASSERT_EQ(select(img, 2, 3), 1);
    EXPECT_EQ(KxSendMsgA3(img, KxCHSETM_REMOVECHANNEL, 1, 0, KxArgWord(2)), 1);
    uint32_t ids[2];
    KxGetAttrs(img, KxCHSETA_ClassIds, ids, KxTAG_END);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 3u);
    EXPECT_EQ(attr(img, KxCHSETA_CurrentClassId), 3);
    EXPECT_EQ(KxSendMsgA3(img, KxCHSETM_REMOVECHANNEL, 2, 0, KxArgWord(3)), 1);
    EXPECT_EQ(attr(img, KxCHSETA_CurrentClassId), 0) << "the removed channel was current";
    EXPECT_EQ(KxSendMsgA3(img, KxCHSETM_REMOVECHANNEL, 9, 0, KxArgWord(9)), 0);
    EXPECT_EQ(KxSendMsgA3(img, KxCHSETM_REMOVECHANNELBYNAME, 0, 0, const_cast<char*>("nope")), 1);
    EXPECT_EQ(KxSendMsgA3(img, KxCHSETM_REMOVECHANNEL, 0, 0, KxArgWord(1)), 1);
    EXPECT_EQ(count(img), 0);
    EXPECT_EQ(KxSendMsgA3(img, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("x")), 0);
}

TEST_F(RawImageTest, BeginAllocatesClearedBuffersAndSelectsTheFirstChannel) {
    void* img = image(3, 2);
    add(img, 0, 10, KxTID_BYTE, 4);
    add(img, 1, 11, KxTID_FLOAT, 1);
    EXPECT_EQ(data(img), nullptr);
    ASSERT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 1);
    EXPECT_EQ(attr(img, KxCHSETA_CurrentClassId), 10);
    uint8_t row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 1, 0, row);
    uint8_t px[4] = {};
    KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 2, 1, px);
    EXPECT_EQ(px[0], 9);
    // Without KeepImage the next pass starts cleared, and END frees the buffers.
    EXPECT_EQ(KxSendMsg(img, KxDTYPEM_END, KxTAG_END), int64_t(reinterpret_cast<intptr_t>(img)));
    EXPECT_EQ(data(img), nullptr);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 2, 1, px);
    EXPECT_EQ(px[0], 0);
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 1, 0, row);
    KxSendMsg(img, KxDTYPEM_END, KxTAG_END);
    // With KeepImage the pixels stay across passes of the same storage size.
    KxSetAttrs(img, KxRAWIA_KeepImage, 1, KxTAG_END);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 1, 0, row);
    KxSendMsg(img, KxDTYPEM_END, KxTAG_END);
    EXPECT_NE(data(img), nullptr);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 2, 1, px);
    EXPECT_EQ(px[0], 9);
}

TEST_F(RawImageTest, WindowsThatDoNotFitAreReset) {
    struct Case {
        int32_t width, totalWidth, offsetX;
        int64_t answer;
        int32_t widthAfter, startX;
    } cases[] = {{100, 120, 30, 0, 100, 0}, {130, 120, 0, 0, 120, 0}, {100, 120, 20, 1, 100, 20}, {10, 10, -1, 0, 10, 0}};
    for (const Case& c : cases) {
        void* img = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, c.width, KxDTYPEA_Height, 2, KxDTYPEA_TotalWidth,
                                   c.totalWidth, KxDTYPEA_OffsetX, c.offsetX, KxTAG_END);
        add(img, 0, 1, KxTID_BYTE, 1);
        EXPECT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), c.answer) << c.width << " " << c.offsetX;
        EXPECT_EQ(attr(img, KxDTYPEA_Width), c.widthAfter);
        uint8_t one = 7;
        KxSendMsgA3(img, KxDTYPEM_SETPIXELRAW, 0, 0, &one);
        EXPECT_EQ(static_cast<uint8_t*>(data(img))[c.startX], 7);
        KxObjectDelete(img);
    }
}

TEST_F(RawImageTest, TotalsFollowTheWindowUntilGiven) {
    void* img = image(50, 5);
    EXPECT_EQ(attr(img, KxDTYPEA_TotalWidth), 50);
    KxSetAttrs(img, KxDTYPEA_OffsetY, 10, KxTAG_END);
    KxSetAttrs(img, KxDTYPEA_TotalWidth, 200, KxDTYPEA_TotalHeight, 20, KxTAG_END);
    add(img, 0, 1, KxTID_BYTE, 1);
    ASSERT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 1);
    uint8_t row[50];
    memset(row, 3, sizeof(row));
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 0, 0, row);
    auto* buf = static_cast<uint8_t*>(data(img));
    EXPECT_EQ(buf[1999], 0);
    EXPECT_EQ(buf[2000], 3);
    EXPECT_EQ(buf[2049], 3);
    EXPECT_EQ(buf[2050], 0);
}

TEST_F(RawImageTest, CopiesShareOrDuplicateTheBuffers) {
    for (int32_t share : {1, 0}) {
        void* img = image(2, 2);
        KxSetAttrs(img, KxRAWIA_ShareImageData, share, KxTAG_END);
        add(img, 0, 1, KxTID_BYTE, 1, "colour");
        add(img, 1, 2, KxTID_FLOAT, 1, "depth");
        KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
        ASSERT_EQ(select(img, 1, 2), 1);
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(img, KxRM_COPY, 0, 0, nullptr));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(attr(copy, KxCHSETA_CurrentClassId), 2);
        double v = 0.25;
        KxSendMsgA3(copy, KxDTYPEM_SETPIXELRAW, 1, 1, &v);
        double seen = -1;
        KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 1, 1, &seen);
        EXPECT_EQ(seen, share ? 0.25 : 0.0);
        char* names[2];
        KxGetAttrs(copy, KxCHSETA_Names, names, KxTAG_END);
        EXPECT_STREQ(names[1], "depth");
        KxObjectDelete(copy);
        KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 1, 1, &seen);
        EXPECT_EQ(seen, share ? 0.25 : 0.0) << "the source's buffers outlive the copy";
    }
}

TEST_F(RawImageTest, DescribeGivesAnotherSetTheSameChannels) {
    void* img = image(2, 2);
    add(img, 3, 30, KxTID_WORD, 3, "normal");
    add(img, 4, 40, KxTID_INT, 1, "id");
    void* other = image(2, 2);
    EXPECT_EQ(KxSendMsgA3(img, KxCHSETM_DESCRIBECHANNELS, reinterpret_cast<intptr_t>(other), 0,
                          KxArgWord(KxCHSETM_ADDCHANNEL)),
              1);
    ASSERT_EQ(count(other), 2);
    ASSERT_EQ(KxSendMsgA3(other, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("id")), 1);
    EXPECT_EQ(attr(other, KxCHSETA_CurrentClassId), 40);
    EXPECT_EQ(attr(other, KxDTYPEA_ChannelType), KxTID_INT);
    EXPECT_EQ(select(other, 3, 30), 1);
    EXPECT_EQ(attr(other, KxDTYPEA_SubCount), 3);
    // Unnamed channels are described with empty names and still arrive as two channels.
    void* unnamed = image(2, 2);
    add(unnamed, 0, 1, KxTID_BYTE, 1);
    add(unnamed, 1, 2, KxTID_BYTE, 1);
    void* third = image(2, 2);
    KxSendMsgA3(unnamed, KxCHSETM_DESCRIBECHANNELS, reinterpret_cast<intptr_t>(third), 0, KxArgWord(KxCHSETM_ADDCHANNEL));
    EXPECT_EQ(count(third), 2);
}

TEST_F(RawImageTest, PixelsAsDoubles) {
    struct Case {
        int32_t type, isSigned;
        double in;
        int64_t stored;
    } writes[] = {{KxTID_BYTE, 0, 1.5, 255},  {KxTID_BYTE, 0, -0.2, 0},     {KxTID_BYTE, 1, -2.0, -127},
                  {KxTID_WORD, 1, 0.5, 2048}, {KxTID_WORD, 0, 0.5, 2047},   {KxTID_INT, 1, 1e12, 2147483647},
                  {KxTID_INT, 0, -3.0, 0},    {KxTID_BYTE, 0, NAN, 0}};
    int32_t n = 0;
    void* img = image(1, 1);
    for (const Case& c : writes)
        KxSendMsg3(img, KxCHSETM_ADDCHANNEL, n++, 1, KxDTYPEA_ChannelType, c.type, KxDTYPEA_SubCount, 1, KxDTYPEA_Signed,
                   c.isSigned, KxTAG_END);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    n = 0;
    for (const Case& c : writes) {
        ASSERT_EQ(select(img, n++, 1), 1);
        KxSendMsgA3(img, KxDTYPEM_SETPIXELFLOAT, 0, 0, const_cast<double*>(&c.in));
        int64_t got = 0;
        uint8_t raw[4] = {};
        KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 0, 0, raw);
        if (c.type == KxTID_BYTE) got = c.isSigned ? int8_t(raw[0]) : raw[0];
        if (c.type == KxTID_WORD) got = c.isSigned ? int64_t(int16_t(raw[0] | raw[1] << 8)) : (raw[0] | raw[1] << 8);
        if (c.type == KxTID_INT) got = int32_t(uint32_t(raw[0] | raw[1] << 8 | raw[2] << 16 | uint32_t(raw[3]) << 24));
        EXPECT_EQ(got, c.stored) << c.type << " " << c.in;
    }
    // Reading: a signed byte of all bits is -1/255; an integer is read as signed whatever Signed says.
    void* r = image(1, 1);
    KxSendMsg3(r, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 1, KxDTYPEA_Signed, 1,
               KxTAG_END);
    KxSendMsg3(r, KxCHSETM_ADDCHANNEL, 1, 1, KxDTYPEA_ChannelType, KxTID_INT, KxDTYPEA_SubCount, 1, KxDTYPEA_Signed, 0,
               KxTAG_END);
    KxSendMsg(r, KxDTYPEM_BEGIN, KxTAG_END);
    uint32_t ones = 0xffffffffu;
    double v = 0;
    select(r, 0, 1);
    KxSendMsgA3(r, KxDTYPEM_SETPIXELRAW, 0, 0, &ones);
    KxSendMsgA3(r, KxDTYPEM_GETPIXELFLOAT, 0, 0, &v);
    EXPECT_DOUBLE_EQ(v, -1.0 / 255);
    select(r, 1, 1);
    KxSendMsgA3(r, KxDTYPEM_SETPIXELRAW, 0, 0, &ones);
    KxSendMsgA3(r, KxDTYPEM_GETPIXELFLOAT, 0, 0, &v);
    EXPECT_DOUBLE_EQ(v, -1.0 / 65535);
}

TEST_F(RawImageTest, AddAndScaleRows) {
    void* img = image(3, 1);
    add(img, 0, 1, KxTID_BYTE, 1);
    add(img, 1, 1, KxTID_INT, 1);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 2, 1, KxDTYPEA_ChannelType, KxTID_WORD, KxDTYPEA_SubCount, 1, KxDTYPEA_Signed, 1,
               KxTAG_END);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t b[3] = {100, 1, 2}, b2[3] = {200, 1, 2};
    select(img, 0, 1);
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 0, 0, b);
    KxSendMsgA3(img, KxRAWIM_ADDROWRAW, 0, 0, b2);
    KxSendMsgA3(img, KxDTYPEM_GETROWRAW, 0, 0, b);
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[2], 4);
    int32_t i[3] = {2147483647, 0, 0}, one[3] = {1, 1, 1};
    select(img, 1, 1);
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 0, 0, i);
    KxSendMsgA3(img, KxRAWIM_ADDROWRAW, 0, 0, one);
    KxSendMsgA3(img, KxDTYPEM_GETROWRAW, 0, 0, i);
    EXPECT_EQ(i[0], -2147483647 - 1);
    int16_t w[3] = {-3, 100, 4095};
    double half = 0.5;
    select(img, 2, 1);
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 0, 0, w);
    KxSendMsgA3(img, KxRAWIM_SCALEROWRAW, 0, 0, &half);
    KxSendMsgA3(img, KxDTYPEM_GETROWRAW, 0, 0, w);
    EXPECT_EQ(w[0], -1);
    EXPECT_EQ(w[1], 50);
    EXPECT_EQ(w[2], 2048) << "the last element is scaled too";
}

TEST_F(RawImageTest, MessagesWithoutChannelsOrOutsideTheWindowDoNothing) {
    void* img = image(2, 2);
    uint8_t buf[64];
    memset(buf, 5, sizeof(buf));
    for (uint32_t m : {KxDTYPEM_SETROWRAW, KxDTYPEM_GETROWRAW, KxRAWIM_ADDROWRAW})
        EXPECT_EQ(KxSendMsgA3(img, m, 0, 0, buf), int64_t(reinterpret_cast<intptr_t>(img)));
    EXPECT_EQ(buf[0], 5);
    add(img, 0, 1, KxTID_BYTE, 4);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    for (int64_t row : {-1, 2, 1000000})
        EXPECT_EQ(KxSendMsgA3(img, KxDTYPEM_SETROWRAW, row, 0, buf), int64_t(reinterpret_cast<intptr_t>(img)));
    KxSendMsgA3(img, KxDTYPEM_SETPIXELRAW, 2, 0, buf);
    auto* p = static_cast<uint8_t*>(data(img));
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(p[k], 0);
}

TEST_F(RawImageTest, ChannelHandles) {
    void* img = image(3, 2);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 4, KxTAG_END);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 1, 1, KxDTYPEA_ChannelType, KxTID_INT, KxDTYPEA_SubCount, 3, KxTAG_END);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 2, 1, KxDTYPEA_ChannelType, KxTID_WORD, KxDTYPEA_SubCount, 1, KxTAG_END);
    KxChannelReader reader = reinterpret_cast<KxChannelReader>(1);
    EXPECT_EQ(KxSendMsg(img, KxDTYPEM_GETCHANNELHANDLE, KxDTYPEA_ChannelReader, &reader, KxTAG_END), 0);
    EXPECT_EQ(reader, reinterpret_cast<KxChannelReader>(1));
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    // One component of a 4-byte pixel.
    KxChannelWriter writer = nullptr;
    auto* h = reinterpret_cast<KxChannelHandle*>(
        KxSendMsg3(img, KxDTYPEM_GETCHANNELHANDLE, 1, 2, KxDTYPEA_ChannelWriter, &writer, KxTAG_END));
    ASSERT_NE(h, nullptr);
    double one = 1.0;
    writer(h, &one, 1, 1);
    uint8_t px[4];
    KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 1, 1, px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 0);
    KxSendClassMsgA3(KxCLID_RAWIMAGE, KxDTYPECM_FREECHANNELHANDLE, 0, 0, h);
    // A signed three-value integer pixel.
    select(img, 1, 1);
    h = reinterpret_cast<KxChannelHandle*>(
        KxSendMsg3(img, KxDTYPEM_GETCHANNELHANDLE, 0, 0, KxDTYPEA_ChannelWriter, &writer, KxTAG_END));
    double three[3] = {0.5, -0.5, 1.0};
    writer(h, three, 0, 0);
    int32_t ints[3];
    KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 0, 0, ints);
    EXPECT_EQ(ints[0], 32768);
    EXPECT_EQ(ints[1], -32767);
    EXPECT_EQ(ints[2], 65535);
    KxSendMsgA3(img, KxDTYPECM_FREECHANNELHANDLE, 0, 0, h);
    // Line accessors of a word channel: no clamping on reading, Width pixels converted.
    select(img, 2, 1);
    KxChannelLineReader lineReader = nullptr;
    KxChannelLineWriter lineWriter = nullptr;
    h = reinterpret_cast<KxChannelHandle*>(KxSendMsg3(img, KxDTYPEM_GETCHANNELHANDLE, 0, 0, KxDTYPEA_ChannelLineReader,
                                                      &lineReader, KxDTYPEA_ChannelLineWriter, &lineWriter, KxTAG_END));
    double line[3] = {20.0, 0.5, 1.0};
    lineWriter(h, line, 1);
    double back[3];
    lineReader(h, back, 1);
    EXPECT_DOUBLE_EQ(back[0], 65535.0 / 4095);
    EXPECT_DOUBLE_EQ(back[1], 2047.0 / 4095);
    EXPECT_DOUBLE_EQ(back[2], 1.0);
    KxSendMsgA3(img, KxDTYPECM_FREECHANNELHANDLE, 0, 0, h);
    EXPECT_EQ(KxSendMsgA3(img, KxDTYPECM_FREECHANNELHANDLE, 0, 0, nullptr), 0);
}

TEST_F(RawImageTest, LineAccessorsStayInsideAnOffsetWindow) {
    // A window at the right edge of the last storage row: lines convert Width pixels only.
    void* img = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, 2, KxDTYPEA_Height, 1, KxDTYPEA_TotalWidth, 4,
                               KxDTYPEA_TotalHeight, 2, KxDTYPEA_OffsetX, 2, KxDTYPEA_OffsetY, 1, KxTAG_END);
    objects_.push_back(img);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_FLOAT, KxDTYPEA_SubCount, 1, KxTAG_END);
    ASSERT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 1);
    KxChannelLineWriter lineWriter = nullptr;
    KxChannelReader reader = nullptr;
    auto* h = reinterpret_cast<KxChannelHandle*>(KxSendMsg3(img, KxDTYPEM_GETCHANNELHANDLE, 0, 0, KxDTYPEA_ChannelLineWriter,
                                                            &lineWriter, KxDTYPEA_ChannelReader, &reader, KxTAG_END));
    double vals[2] = {0.25, 0.75};
    lineWriter(h, vals, 0);
    double v = 0;
    reader(h, &v, 1, 0);
    EXPECT_EQ(v, 0.75);
    EXPECT_EQ(static_cast<double*>(data(img))[7], 0.75);
    KxSendMsgA3(img, KxDTYPECM_FREECHANNELHANDLE, 0, 0, h);
}
} // namespace
