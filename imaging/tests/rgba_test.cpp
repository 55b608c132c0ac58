// The RGBA image and the float data type: passes, kept pixels, records and refused formats.
#include <cstring>

#include "filetest.h"
#include "kx/kximrgba.h"

namespace {

class RgbaTest : public FileTypeTest {
  protected:
    void SetUp() override {
        FileTypeTest::SetUp();
        ASSERT_EQ(KxRegisterImageRGBAClass(app_), 1);
        ASSERT_EQ(KxRegisterDtFloatClass(app_), 1);
    }
    // Writes the object's record to a file; answers the file name.
    std::string save(void* obj) {
        std::string name = path("record.bin");
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
        EXPECT_EQ(KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
        KxObjectDelete(f);
        return name;
    }
    // Loads the record as a new object; the root's header (class ids, versions, name) is 29 bytes.
    void* load(const std::string& name, const std::vector<uint8_t>* replace = nullptr) {
        if (replace) writeAll(name, *replace);
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxTAG_END);
        void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return obj;
    }
};

TEST_F(RgbaTest, KeptPixelsSurviveAPassOfTheSameFormat) {
    void* img = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, 2, KxDTYPEA_Height, 2, KxTAG_END);
    ASSERT_NE(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 0);
    uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 1, 0, row);
    KxSendMsg(img, KxDTYPEM_END, KxTAG_END);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t px[4];
    ASSERT_NE(KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 1, 1, px), 0);
    EXPECT_EQ(px[0], 5);
    EXPECT_EQ(KxSendMsgA3(img, KxDTYPEM_GETPIXELRAW, 2, 1, px), 0) << "outside the image";
    KxSendMsg(img, KxDTYPEM_END, KxTAG_END);
    KxSetAttrs(img, KxIRGBAA_KeepImage, 0, KxTAG_END);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    KxSendMsg(img, KxDTYPEM_END, KxTAG_END);
    void* data = reinterpret_cast<void*>(1);
    KxGetAttrs(img, KxDTYPEA_Data, &data, KxTAG_END);
    EXPECT_EQ(data, nullptr);
    KxObjectDelete(img);
}

TEST_F(RgbaTest, PixelSizesBeyondAByteAreRefused) {
    void* img = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, 2, KxDTYPEA_Height, 2, KxDTYPEA_SubCount, 32,
                               KxDTYPEA_ChannelType, KxTID_FLOAT, KxTAG_END);
    EXPECT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 0);
    EXPECT_TRUE(reported("not supported"));
    KxSetAttrs(img, KxDTYPEA_SubCount, 2, KxDTYPEA_ChannelType, KxTID_WORD, KxTAG_END);
    EXPECT_NE(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 0);
    uint16_t row[4] = {1, 2, 3, 4};
    KxSendMsgA3(img, KxDTYPEM_SETROWRAW, 1, 0, row);
    uint8_t* block = nullptr;
    KxGetAttrs(img, KxDTYPEA_Data, &block, KxTAG_END);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(block + 8)[0], 1) << "row 1 starts 2 x 4 bytes in";
    KxObjectDelete(img);
}

TEST_F(RgbaTest, RecordsRoundTripAndCraftedRecordsAreRefused) {
    void* img = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, 3, KxDTYPEA_Height, 2, KxDTYPEA_SubCount, 3, KxTAG_END);
    KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
    for (int y = 0; y < 2; y++) {
        uint8_t row[9];
        for (int i = 0; i < 9; i++)
            row[i] = uint8_t(10 * y + i);
        KxSendMsgA3(img, KxDTYPEM_SETROWRAW, y, 0, row);
    }
    std::string name = save(img);
    std::vector<uint8_t> bytes = readAll(name);
    void* back = load(name);
    ASSERT_NE(back, nullptr);
    KxSendMsg(back, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t row[9];
    ASSERT_NE(KxSendMsgA3(back, KxDTYPEM_GETROWRAW, 1, 0, row), 0);
    EXPECT_EQ(row[8], 18);
    KxObjectDelete(back);
    // The record after the root header: data type (4 longs), then width, height, 4 bytes, pixels.
    size_t at = 4 + 4 * 6 + 1 + 16;
    struct Patch {
        const char* what;
        size_t offset;
        uint8_t value;
    } patches[] = {{"pixel size", at + 10, 200}, {"width", at, 99}, {"channels", at + 8, 4}, {"data width", 29, 7}};
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = bytes;
        bad[p.offset] = p.value;
        EXPECT_EQ(load(name, &bad), nullptr) << p.what;
    }
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
    EXPECT_EQ(load(name, &cut), nullptr) << "truncated pixels";
    KxObjectDelete(img);
}

TEST_F(RgbaTest, FloatRasterKeepsDoubles) {
    void* f = KxObjectCreate(KxCLID_DTFLOAT, KxDTYPEA_Width, 3, KxDTYPEA_Height, 2, KxTAG_END);
    ASSERT_NE(f, nullptr);
    int32_t type = 0, sub = 0;
    double* values = nullptr;
    KxGetAttrs(f, KxDTYPEA_ChannelType, &type, KxDTYPEA_SubCount, &sub, KxDTFLTA_Data, &values, KxTAG_END);
    EXPECT_EQ(type, KxTID_FLOAT);
    EXPECT_EQ(sub, 1);
    uint8_t row[3] = {0, 255, 128};
    ASSERT_NE(KxSendMsgA3(f, KxDTYPEM_SETROWBYTE, 1, 1, row), 0);
    EXPECT_EQ(values[3], 0.0);
    EXPECT_EQ(values[4], 1.0);
    EXPECT_DOUBLE_EQ(values[5], 128.0 / 255.0);
    EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_SETROWBYTE, 2, 1, row), 0);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(f, KxRM_COPY, 0, 0, nullptr));
    double* copied = nullptr;
    KxGetAttrs(copy, KxDTFLTA_Data, &copied, KxTAG_END);
    copied[4] = 7;
    EXPECT_EQ(values[4], 1.0);
    KxObjectDelete(copy);
    KxObjectDelete(f);
}
} // namespace
