// The data-type base class: attributes, passes, typed rows through a storing test class, records.
#include <cstring>
#include <vector>

#include "dtypetest.h"
#include "kx/kxfile.h"

namespace {
class DatatypeTest : public DtypeTest {
  protected:
    void SetUp() override {
        DtypeTest::SetUp();
        testRowStore = RowStore{};
        ASSERT_NE(KxClassCreate(KxCLID_IMAGE, rowStoreClass, rowStoreDispatcher, 0, KxRCA_Name, "rowstore", KxTAG_END),
                  nullptr);
    }
    void* make(int32_t w, int32_t c, int32_t t) {
        return KxObjectCreate(rowStoreClass, KxDTYPEA_Width, w, KxDTYPEA_Height, 4, KxDTYPEA_SubCount, c,
                              KxDTYPEA_ChannelType, t, KxTAG_END);
    }
};

TEST_F(DatatypeTest, EndAnswersOncePerBegin) {
    void* dt = KxObjectCreate(KxCLID_DATATYPE, KxTAG_END);
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(KxSendMsg(dt, KxDTYPEM_END, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg(dt, KxDTYPEM_BEGIN, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg(dt, KxDTYPEM_END, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg(dt, KxDTYPEM_END, KxTAG_END), 0);
    KxObjectDelete(dt);
}

TEST_F(DatatypeTest, NormAndSignedFollowTheChannelType) {
    void* dt = KxObjectCreate(KxCLID_DATATYPE, KxDTYPEA_Width, 7, KxTAG_END);
    struct Case {
        int32_t type, norm, isSigned;
    } cases[] = {{4, 255, 0}, {3, 4095, 0}, {1, 65535, 1}, {2, 1, 1}};
    for (const Case& c : cases) {
        if (c.type != 4) KxSetAttrs(dt, KxDTYPEA_ChannelType, c.type, KxTAG_END);
        int32_t norm = -1, sgn = -1;
        KxGetAttrs(dt, KxDTYPEA_NormValue, &norm, KxDTYPEA_Signed, &sgn, KxTAG_END);
        EXPECT_EQ(norm, c.norm) << c.type;
        EXPECT_EQ(sgn, c.isSigned) << c.type;
    }
    // Ignored attributes change nothing; the totals follow the size.
    KxSetAttrs(dt, KxDTYPEA_NormValue, 9, KxDTYPEA_TotalWidth, 99, KxDTYPEA_OffsetX, 5, KxTAG_END);
    int32_t tw = 0, ox = -1, w = 0, sc = 0;
    KxGetAttrs(dt, KxDTYPEA_TotalWidth, &tw, KxDTYPEA_OffsetX, &ox, KxDTYPEA_Width, &w, KxDTYPEA_SubCount, &sc,
               KxTAG_END);
    EXPECT_EQ(tw, 7);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(sc, 4);
    int64_t user = 0;
    KxSetAttrs(dt, KxDTYPEA_UserData, int64_t(0x123456789abLL), KxTAG_END);
    KxGetAttrs(dt, KxDTYPEA_UserData, &user, KxTAG_END);
    EXPECT_EQ(user, 0x123456789abLL);
    KxObjectDelete(dt);
}

TEST_F(DatatypeTest, SubCountZeroStoresNothingAndReadsZeros) {
    void* dt = make(5, 0, 4);
    uint8_t in[20] = {1, 2, 3};
    EXPECT_EQ(KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 0, 4, in), int64_t(reinterpret_cast<intptr_t>(dt)));
    EXPECT_EQ(testRowStore.rawSets, 0);
    double out[15];
    memset(out, 0xff, sizeof(out));
    EXPECT_NE(KxSendMsgA3(dt, KxDTYPEM_GETROWFLOAT, 0, 3, out), 0);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
    KxObjectDelete(dt);
}

TEST_F(DatatypeTest, OwnFormatGoesThroughWithoutCopy) {
    void* dt = make(3, 4, 4);
    uint8_t in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 1, 4, in), 1);
    EXPECT_EQ(testRowStore.lastRaw, in);
    uint8_t back[12] = {};
    EXPECT_EQ(KxSendMsgA3(dt, KxDTYPEM_GETROWBYTE, 1, 4, back), 1);
    EXPECT_EQ(memcmp(in, back, 12), 0);
    KxObjectDelete(dt);
}

TEST_F(DatatypeTest, TypedRowsAreConvertedBothWays) {
    void* dt = make(2, 3, KxTID_WORD);
    double in[2] = {1.0, 0.5};
    ASSERT_EQ(KxSendMsgA3(dt, KxDTYPEM_SETROWFLOAT, 0, 1, in), 1);
    EXPECT_NE(testRowStore.lastRaw, static_cast<const void*>(in));
    uint16_t raw[6];
    memcpy(raw, testRowStore.rows.data(), sizeof(raw));
    EXPECT_EQ(raw[0], 4095);
    EXPECT_EQ(raw[2], 4095);
    EXPECT_EQ(raw[3], 2047);
    uint8_t bytes[8];
    ASSERT_EQ(KxSendMsgA3(dt, KxDTYPEM_GETROWBYTE, 0, 4, bytes), 1);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[3], 0) << "the fourth channel made when widening is 0";
    EXPECT_EQ(bytes[4], 127);
    int32_t ints[2];
    int64_t r = KxSendMsg3(dt, KxDTYPEM_GETROW, 0, ints, KxDTYPEA_ChannelType, 1, KxDTYPEA_SubCount, 1,
                           KxDTYPEA_NormValue, 100, KxTAG_END);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ints[0], 100);
    EXPECT_EQ(ints[1], 49);
    KxObjectDelete(dt);
}

TEST_F(DatatypeTest, WideRowsUseAnAllocatedScratchRow) {
    // 8001 pixels of 3 doubles need 192024 bytes of scratch, more than the fixed area.
    for (int32_t w : {8000, 8001}) {
        void* dt = make(w, 3, KxTID_FLOAT);
        std::vector<uint8_t> in(size_t(w) * 4, 51);
        ASSERT_EQ(KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 0, 4, in.data()), 1);
        std::vector<uint8_t> back(size_t(w) * 4, 0);
        ASSERT_EQ(KxSendMsgA3(dt, KxDTYPEM_GETROWBYTE, 0, 4, back.data()), 1);
        EXPECT_EQ(back[size_t(w) * 4 - 2], 51);
        EXPECT_EQ(back[size_t(w) * 4 - 1], 0);
        KxObjectDelete(dt);
        testRowStore = RowStore{};
    }
}

TEST_F(DatatypeTest, RefusedFormatsReport) {
    void* dt = make(2, 3, 7);
    uint8_t in[8] = {};
    EXPECT_EQ(KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 0, 4, in), 0);
    EXPECT_TRUE(reported("no converter"));
    reports_.clear();
    KxSetAttrs(dt, KxDTYPEA_ChannelType, 4, KxDTYPEA_SubCount, 2, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(dt, KxDTYPEM_SETROWBYTE, 0, 4, in), 0);
    EXPECT_TRUE(reported("cannot convert 4 channels to 2"));
    EXPECT_EQ(testRowStore.rawSets, 0);
    reports_.clear();
    EXPECT_EQ(KxSendMsg3(dt, KxDTYPEM_SETROW, 0, in, KxDTYPEA_ChannelType, 4, KxDTYPEA_SubCount, 2, KxTAG_END), 0);
    EXPECT_TRUE(reported("needs ChannelType"));
    KxObjectDelete(dt);
}

TEST_F(DatatypeTest, WriteThenReadRestoresTheFormat) {
    ASSERT_EQ(KxRegisterFileClass(app_), 1);
    std::string path = testing::TempDir() + "dtype_record.bin";
    void* dt = KxObjectCreate(KxCLID_DATATYPE, KxDTYPEA_Width, 640, KxDTYPEA_Height, 480, KxDTYPEA_SubCount, 3,
                              KxDTYPEA_ChannelType, 2, KxTAG_END);
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KxSendMsg(dt, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    EXPECT_EQ(KxSendMsg(dt, KxRM_WRITE, KxTAG_END), 0);
    void* back = KxObjectCreate(KxCLID_DATATYPE, KxTAG_END);
    f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    ASSERT_NE(f, nullptr);
    // The root record comes first; skip it as a loader would.
    int32_t clid = 0, level = 0;
    int16_t version = 0;
    uint8_t nameEnd = 1;
    KxSendMsgA3(f, KxFM_READLONG, 0, 0, &clid);
    EXPECT_EQ(clid, int32_t(KxCLID_DATATYPE));
    for (int i = 0; i < 2; i++) {
        KxSendMsgA3(f, KxFM_READLONG, 0, 0, &level);
        KxSendMsgA3(f, KxFM_READWORD, 0, 0, &version);
    }
    KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &nameEnd);
    EXPECT_EQ(nameEnd, 0);
    EXPECT_EQ(KxSendMsg(back, KxRM_READ, KxRA_FileObject, f, KxTAG_END), 1);
    int32_t w = 0, h = 0, c = 0, t = 0;
    KxGetAttrs(back, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxDTYPEA_SubCount, &c, KxDTYPEA_ChannelType, &t,
               KxTAG_END);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(t, 2);
    EXPECT_EQ(KxSendMsg(back, KxRM_READ, KxRA_FileObject, f, KxTAG_END), 0) << "nothing left to read";
    KxObjectDelete(f);
    KxObjectDelete(dt);
    KxObjectDelete(back);
    remove(path.c_str());
}

TEST_F(DatatypeTest, PixelAccessOfImageAndDatatype) {
    void* img = KxObjectCreate(KxCLID_IMAGE, KxTAG_END);
    void* dt = KxObjectCreate(KxCLID_DATATYPE, KxTAG_END);
    uint8_t px[4] = {9, 9, 9, 9};
    EXPECT_EQ(KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 0, 0, px), int64_t(reinterpret_cast<intptr_t>(img)));
    EXPECT_EQ(px[0], 9);
    {
        ReportCapture log;
        EXPECT_EQ(KxSendMsgA3(dt, KxDTYPEM_GETPIXELRAW, 0, 0, px), 0);
    }
    KxObjectDelete(img);
    KxObjectDelete(dt);
}
} // namespace
