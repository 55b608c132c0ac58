// The raw socket data type: channel set rules and rows of several channels over a loopback connection.
#include <cstring>

#include "filetest.h"
#include "kx/kxiff.h"
#include "kx/kxrawsoc.h"

namespace {

class RawSocketTest : public FileTypeTest {
  protected:
    void SetUp() override {
        FileTypeTest::SetUp();
        ASSERT_EQ(KxRegisterRawSocketDatatypeClass(app_), 1);
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
    }
    static void addChannels(void* o) {
        KxSendMsg3(o, KxCHSETM_ADDCHANNEL, 0, 11, KxDTYPEA_ChannelType, KxTID_FLOAT, KxDTYPEA_SubCount, 3, KxCHSETA_Name,
                   "normal", KxTAG_END);
        KxSendMsg3(o, KxCHSETM_ADDCHANNEL, 1, 12, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 3, KxCHSETA_Name,
                   "colour", KxTAG_END);
        KxSendMsg3(o, KxCHSETM_ADDCHANNEL, 2, 13, KxDTYPEA_ChannelType, KxTID_WORD, KxDTYPEA_SubCount, 1, KxCHSETA_Name,
                   "depth", KxTAG_END);
        KxSendMsg3(o, KxCHSETM_ADDCHANNEL, 3, 14, KxDTYPEA_ChannelType, KxTID_INT, KxDTYPEA_SubCount, 1, KxCHSETA_Name,
                   "id", KxTAG_END);
    }
};

TEST_F(RawSocketTest, ChannelSetRules) {
    void* stream = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path("s").c_str(), KxFIA_Mode, "wb", KxTAG_END);
    KxSendMsgA3(stream, KxRM_REF, 0, 0, nullptr);
    void* o = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_File, stream, KxDTYPEA_Width, 10, KxTAG_END);
    ASSERT_NE(o, nullptr);
    addChannels(o);
    EXPECT_EQ(KxSendMsg3(o, KxCHSETM_ADDCHANNEL, 0, 11, KxDTYPEA_ChannelType, KxTID_FLOAT, KxTAG_END), 1);
    int32_t count = 0;
    uint32_t current = 0;
    KxGetAttrs(o, KxCHSETA_Count, &count, KxCHSETA_CurrentClassId, &current, KxTAG_END);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(current, 11u) << "the first channel becomes current";
    int32_t norm = 0, sgn = -1;
    KxSendMsgA3(o, KxCHSETM_SELECTCHANNEL, 2, 0, KxArgWord(13));
    KxGetAttrs(o, KxDTYPEA_NormValue, &norm, KxDTYPEA_Signed, &sgn, KxTAG_END);
    EXPECT_EQ(norm, 4095);
    EXPECT_EQ(sgn, 0);
    EXPECT_EQ(KxSendMsgA3(o, KxCHSETM_REMOVECHANNEL, 2, 0, KxArgWord(13)), 1);
    uint32_t ids[3];
    KxGetAttrs(o, KxCHSETA_ClassIds, ids, KxCHSETA_CurrentClassId, &current, KxTAG_END);
    EXPECT_EQ(ids[1], 12u);
    EXPECT_EQ(ids[2], 14u) << "the last channel takes the removed one's place";
    EXPECT_EQ(current, 0u);
    uint8_t row[100];
    EXPECT_EQ(KxSendMsgA3(o, KxDTYPEM_SETROWRAW, 0, 0, row), int64_t(reinterpret_cast<intptr_t>(o)));
    EXPECT_EQ(KxSendMsgA3(o, KxCHSETM_REMOVECHANNELBYNAME, 0, 0, const_cast<char*>("nothing")), 1);
    KxObjectDelete(o);
    int32_t refs = 0;
    KxGetAttrs(stream, KxRA_RefCount, &refs, KxTAG_END);
    EXPECT_EQ(refs, 1) << "a given stream stays with its owner";
    KxSendMsgA3(stream, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(RawSocketTest, RowsOfSeveralChannelsCrossALoopbackConnection) {
    void* server = KxObjectCreate(KxCLID_IFF, KxFIA_HostName, "127.0.0.1", KxFIA_Mode, "s", KxFIA_TcpPort, 0, KxTAG_END);
    ASSERT_NE(server, nullptr);
    int32_t port = 0;
    KxGetAttrs(server, KxFIA_TcpPort, &port, KxTAG_END);
    void* client = KxObjectCreate(KxCLID_IFF, KxFIA_HostName, "127.0.0.1", KxFIA_TcpPort, port, KxFIA_Mode, "c",
                                  KxTAG_END);
    ASSERT_NE(client, nullptr);
    int32_t error = -1;
    ASSERT_EQ(KxSendMsgA3(server, KxFM_ACCEPTSOCKET, 0, 0, &error), 1);
    KxSendMsgA3(server, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(client, KxRM_REF, 0, 0, nullptr);
    constexpr int32_t width = 10, height = 3;
    void* writer = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_File, client, KxDTFA_Mode, 1, KxDTYPEA_Width, width,
                                  KxDTYPEA_Height, height, KxTAG_END);
    void* reader = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_File, server, KxDTFA_Mode, 0, KxDTYPEA_Width, width,
                                  KxDTYPEA_Height, height, KxTAG_END);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    addChannels(writer);
    addChannels(reader);
    const uint32_t channels[4] = {11, 12, 13, 14};
    const int32_t rowBytes[4] = {width * 24, width * 3, width * 2, width * 4};
    auto fill = [](uint8_t* p, int32_t n, int y, int c) {
        for (int32_t i = 0; i < n; i++)
            p[i] = uint8_t(i * 7 + y * 31 + c * 5);
    };
    ASSERT_NE(KxSendMsg(writer, KxDTYPEM_BEGIN, KxTAG_END), 0);
    for (int y = 0; y < height; y++)
        for (int c = 0; c < 4; c++) {
            uint8_t row[240];
            fill(row, rowBytes[c], y, c);
            KxSendMsgA3(writer, KxCHSETM_SELECTCHANNEL, c, 0, KxArgWord(channels[c]));
            ASSERT_NE(KxSendMsgA3(writer, KxDTYPEM_SETROWRAW, y, 0, row), 0);
        }
    KxSendMsg(writer, KxDTYPEM_END, KxTAG_END);
    ASSERT_NE(KxSendMsg(reader, KxDTYPEM_BEGIN, KxTAG_END), 0);
    for (int y = 0; y < height; y++)
        for (int c = 0; c < 4; c++) {
            uint8_t want[240], got[240] = {};
            fill(want, rowBytes[c], y, c);
            KxSendMsgA3(reader, KxCHSETM_SELECTCHANNEL, c, 0, KxArgWord(channels[c]));
            ASSERT_NE(KxSendMsgA3(reader, KxDTYPEM_GETROWRAW, y, 0, got), 0);
            EXPECT_EQ(memcmp(want, got, size_t(rowBytes[c])), 0) << "row " << y << " channel " << c;
        }
    KxSendMsg(reader, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(writer);
    KxObjectDelete(reader);
    KxSendMsgA3(client, KxRM_UNREF, 0, 0, nullptr);
    KxSendMsgA3(server, KxRM_UNREF, 0, 0, nullptr);
}
} // namespace
