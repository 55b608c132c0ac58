// Filters, the scaled image and the animation data type.
#include <cstring>
#include <vector>

#include "filetest.h"
#include "kx/kxfilter.h"
#include "kx/kximrgba.h"

namespace {

constexpr uint32_t patternClass = 900161;
int32_t patternReads = 0, patternBegins = 0, patternEnds = 0;

// A byte source of one channel whose pixel (x, y) is 16 y + x; counts its reads and passes.
int64_t patternDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxDTYPEM_GETROWRAW: {
        int32_t w = 0;
        KxGetAttrs(obj, KxDTYPEA_Width, &w, KxTAG_END);
        for (int32_t x = 0; x < w; x++)
            static_cast<uint8_t*>(args)[x] = uint8_t(16 * p1 + x);
        patternReads++;
        return 1;
    }
    case KxDTYPEM_BEGIN: patternBegins++; return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_END: patternEnds++; return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class FilterTest : public FileTypeTest {
  protected:
    void SetUp() override {
        FileTypeTest::SetUp();
        ASSERT_EQ(KxRegisterMeanFilterClass(app_), 1);
        ASSERT_EQ(KxRegisterScaledImageClass(app_), 1);
        ASSERT_EQ(KxRegisterDtAnimationClass(app_), 1);
        ASSERT_EQ(KxRegisterImageRGBAClass(app_), 1);
        KxClassCreate(KxCLID_IMAGE, patternClass, patternDispatcher, 0, KxRCA_Name, "pattern", KxTAG_END);
        patternReads = patternBegins = patternEnds = 0;
        // A 10 x 10 RGBA image whose pixel (x, y) is red 10 x, green 10 y, blue 0, alpha 255.
        image_ = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, 10, KxDTYPEA_Height, 10, KxTAG_END);
        KxSendMsg(image_, KxDTYPEM_BEGIN, KxTAG_END);
        for (int y = 0; y < 10; y++) {
            uint8_t row[40];
            for (int x = 0; x < 10; x++) {
                row[4 * x] = uint8_t(10 * x);
                row[4 * x + 1] = uint8_t(10 * y);
                row[4 * x + 2] = 0;
                row[4 * x + 3] = 255;
            }
            KxSendMsgA3(image_, KxDTYPEM_SETROWRAW, y, 0, row);
        }
    }
    void TearDown() override {
        KxObjectDelete(image_);
        FileTypeTest::TearDown();
    }
    void* image_ = nullptr;
};

TEST_F(FilterTest, MeanOfTheWindowPartInsideTheImage) {
    struct Case {
        int32_t w, h;
        int64_t x, y;
        double red, green;
    } cases[] = {{3, 3, 0, 0, 5.0, 5.0}, {4, 4, 5, 5, 45.0, 45.0}, {1, 1, 9, 9, 90.0, 90.0},
                 {0, 3, 4, 4, 0.0, 0.0}, {3, 3, 50, 50, 0.0, 0.0}};
    for (const Case& c : cases) {
        void* f = KxObjectCreate(KxCLID_MEANFILTER, KxFILTA_Image, image_, KxFILTA_Width, c.w, KxFILTA_Height, c.h,
                                 KxMNFILTA_, 7, KxTAG_END);
        ASSERT_NE(f, nullptr);
        double out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(KxSendMsgA3(f, KxFILTM_FILTERPIXEL, c.x, c.y, out), 0);
        EXPECT_NEAR(out[0] * 255, c.red, 1e-9) << c.w << "x" << c.h << " at " << c.x;
        EXPECT_NEAR(out[1] * 255, c.green, 1e-9);
        int32_t kept = 0;
        KxGetAttrs(f, KxMNFILTA_, &kept, KxTAG_END);
        EXPECT_EQ(kept, 7);
        KxObjectDelete(f);
    }
}

TEST_F(FilterTest, WeightsDivideByThePixelsCounted) {
    double weights[3] = {0, 2, 0};
    void* f = KxObjectCreate(KxCLID_FILTER, KxFILTA_Image, image_, KxFILTA_Width, 3, KxFILTA_Height, 1,
                             KxFILTA_Coefficients, weights, KxTAG_END);
    double out[4];
    KxSendMsgA3(f, KxFILTM_FILTERPIXEL, 4, 0, out);
    EXPECT_NEAR(out[0], 2.0 * 40 / 3 / 255, 1e-12);
    // A window enlarged after the weights: the weights past the array count as 1.
    KxSetAttrs(f, KxFILTA_Width, 5, KxTAG_END);
    KxSendMsgA3(f, KxFILTM_FILTERPIXEL, 4, 0, out);
    EXPECT_TRUE(out[0] >= 0 && out[0] <= 2);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(f, KxRM_COPY, 0, 0, nullptr));
    double* mine = nullptr;
    double* theirs = nullptr;
    KxGetAttrs(f, KxFILTA_Coefficients, &mine, KxTAG_END);
    KxGetAttrs(copy, KxFILTA_Coefficients, &theirs, KxTAG_END);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(theirs[1], 2.0);
    KxObjectDelete(copy);
    KxObjectDelete(f);
}

TEST_F(FilterTest, ScaledImageSamplesNearestPixels) {
    void* src = KxObjectCreate(patternClass, KxDTYPEA_Width, 3, KxDTYPEA_Height, 3, KxDTYPEA_SubCount, 1, KxTAG_END);
    void* big = KxObjectCreate(KxCLID_SCALEDIMAGE, KxSCLIMGA_Source, src, KxDTYPEA_Width, 8, KxDTYPEA_Height, 8, KxTAG_END);
    int32_t type = 0, sub = 0;
    KxGetAttrs(big, KxDTYPEA_ChannelType, &type, KxDTYPEA_SubCount, &sub, KxTAG_END);
    EXPECT_EQ(type, KxTID_BYTE);
    EXPECT_EQ(sub, 1);
    ASSERT_NE(KxSendMsg(big, KxDTYPEM_BEGIN, KxTAG_END), 0);
    std::vector<uint8_t> row(8);
    for (int y = 0; y < 8; y++)
        KxSendMsgA3(big, KxDTYPEM_GETROWRAW, y, 0, row.data());
    EXPECT_EQ(row, (std::vector<uint8_t>{32, 32, 32, 33, 33, 33, 34, 34}));
    EXPECT_EQ(patternReads, 3) << "each source row is read once";
    KxSendMsg(big, KxDTYPEM_END, KxTAG_END);
    KxSendMsg(big, KxDTYPEM_BEGIN, KxTAG_END);
    KxSendMsg(big, KxDTYPEM_END, KxTAG_END);
    EXPECT_EQ(patternBegins, 2);
    EXPECT_EQ(patternEnds, 2);
    // A size of 0 is refused.
    KxSetAttrs(big, KxDTYPEA_Width, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsg(big, KxDTYPEM_BEGIN, KxTAG_END), 0);
    KxObjectDelete(big);
    // Halving: the first row shows source columns 0, 2, 4, 6 and the last row is source row 6.
    void* wide = KxObjectCreate(patternClass, KxDTYPEA_Width, 8, KxDTYPEA_Height, 8, KxDTYPEA_SubCount, 1, KxTAG_END);
    void* half = KxObjectCreate(KxCLID_SCALEDIMAGE, KxSCLIMGA_Source, wide, KxDTYPEA_Width, 4, KxDTYPEA_Height, 4, KxTAG_END);
    KxSendMsg(half, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t out[4];
    KxSendMsgA3(half, KxDTYPEM_GETROWRAW, 3, 0, out);
    EXPECT_EQ(out[0], 96);
    EXPECT_EQ(out[3], 102);
    KxSendMsg(half, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(half);
    KxObjectDelete(wide);
    KxObjectDelete(src);
}

TEST_F(FilterTest, AnimationKeepsItsFrame) {
    std::string name = path("movie.bin");
    writeAll(name, {1, 2, 3});
    void* a = KxObjectCreate(KxCLID_DTANIM, KxDTFA_FileName, name.c_str(), KxDTANIMA_CurrentFrame, 12, KxTAG_END);
    ASSERT_NE(a, nullptr);
    int32_t frame = 0;
    KxGetAttrs(a, KxDTANIMA_CurrentFrame, &frame, KxTAG_END);
    EXPECT_EQ(frame, 12);
    KxSetAttrs(a, KxDTANIMA_CurrentFrame, 13, KxTAG_END);
    KxGetAttrs(a, KxDTANIMA_CurrentFrame, &frame, KxTAG_END);
    EXPECT_EQ(frame, 13);
    EXPECT_EQ(KxSendMsgA3(a, KxDTANIMM_OPEN, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(a, KxDTANIMM_CLOSE, 0, 0, nullptr), 0);
    EXPECT_TRUE(KxObjectIsOfKind(a, KxCLID_DTFILE));
    KxObjectDelete(a);
}
} // namespace
