// Bitmap and bump map nodes: tiling, flipping and bleeding, interpolation, linking, bump gradients, tag
// stream.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../fuzz/kxmemstream.h"
#include "../fuzz/kxtaglistio.h"
#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
class BitmapNode : public ShadeTest {
  protected:
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterBmpClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropBitmapClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropBumpmapClass(app_), 1);
        char tmpl[] = "/tmp/kxbitmapXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        ShadeTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // A BMP whose pixel (x, y) has red = red(x, y), green 0, blue 0.
    std::string writeBmp(const std::string& name, int32_t w, int32_t h, uint8_t (*red)(int32_t, int32_t)) {
        std::string file = dir_ + "/" + name;
        void* bmp = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, file.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width,
                                   w, KxDTYPEA_Height, h, KxTAG_END);
        EXPECT_NE(bmp, nullptr);
        KxSendMsgA3(bmp, KxDTYPEM_BEGIN, 0, 0, nullptr);
        std::vector<uint8_t> row(size_t(w) * 3, 0);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x)
                row[3 * size_t(x)] = red(x, y);
            KxSendMsgA3(bmp, KxDTYPEM_SETROWBYTE, y, 3, row.data());
        }
        KxSendMsgA3(bmp, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(bmp);
        return file;
    }
    void* bitmap(uint32_t clid, const std::string& file, std::vector<KxTagItem> extra) {
        extra.push_back({KxRMPBMA_BitmapName, 0, int64_t(reinterpret_cast<intptr_t>(file.c_str()))});
        extra.push_back({KxRMPBMA_UseDefaultBindings, 0, 1});
        return keep(
            node(clid, {0, KxCLID_COLORCHANNEL, nullptr, 0}, {{0, KxCLID_COLORCHANNEL, nullptr, 1}}, extra));
    }
    // Evaluates at (u, v) starting from the given output value.
    std::vector<double> eval(void* n, double u, double v, void* s, std::vector<double> start = {-1, -1, -1}) {
        double uv[3] = {u, v, 0};
        double* in[1] = {uv};
        void* frame[5] = {nullptr, s, nullptr, nullptr, nullptr};
        EXPECT_EQ(KxSendMsgA3(n, KxRMPM_EVALBYPARAM, reinterpret_cast<intptr_t>(in),
                              reinterpret_cast<intptr_t>(start.data()), frame),
                  1);
        return start;
    }
    std::string dir_;
};

uint8_t rampRed(int32_t x, int32_t) {
    return uint8_t(50 * (x + 1));
}
uint8_t flatRed(int32_t, int32_t) {
    return 128;
}

TEST_F(BitmapNode, AxisFlagsPickThePixel) {
    std::string file = writeBmp("ramp.bmp", 4, 1, rampRed);
    struct Case {
        std::vector<KxTagItem> flags;
        double c;
        int32_t pixel; // -1: outside, output unchanged
    };
    const std::vector<KxTagItem> tile = {{KxRMPBMA_TileX, 0, 1}};
    const std::vector<KxTagItem> tileFlip = {{KxRMPBMA_TileX, 0, 1}, {KxRMPBMA_FlipX, 0, 1}};
    const std::vector<KxTagItem> bleed = {{KxRMPBMA_BleedX, 0, 1}};
    const std::vector<KxTagItem> bleedFlip = {{KxRMPBMA_BleedX, 0, 1}, {KxRMPBMA_FlipX, 0, 1}};
    const Case cases[] = {
        {{}, -0.5, -1},     {{}, 4.0, -1},      {{}, 2.5, 2},       {tile, 5.2, 1},     {tile, -0.5, 3},
        {tileFlip, 0.5, 3}, {tileFlip, 3.5, 0}, {tileFlip, 4.5, 0}, {tileFlip, 7.5, 3}, {bleed, -3, 0},
        {bleed, 10, 3},     {bleedFlip, -3, 3}, {bleedFlip, 10, 0},
    };
    void* s = sample();
    for (const Case& c : cases) {
        void* n = bitmap(KxCLID_RMPBITMAP, file, c.flags);
        ASSERT_NE(n, nullptr);
        char* text = nullptr;
        ASSERT_EQ(link(n, s, &text), 1);
        std::vector<double> out = eval(n, c.c / 4, 0.5, s);
        if (c.pixel < 0) {
            EXPECT_EQ(out[0], -1.0) << c.c;
        } else {
            EXPECT_NEAR(out[0], 50 * (c.pixel + 1) / 255.0, 1e-9) << c.c;
        }
    }
}

TEST_F(BitmapNode, InterpolationBlendsTheNearestPixelCentres) {
    std::string file = writeBmp("ramp.bmp", 4, 1, rampRed);
    void* s = sample();
    void* n = bitmap(KxCLID_RMPBITMAP, file, {{KxRMPBMA_GradX, 0, 1}});
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    struct Case {
        double c, want; // want in units of 50 / 255
    };
    const Case cases[] = {
        {1.5, 2.0}, {1.75, 0.75 * 2 + 0.25 * 3}, {1.25, 0.75 * 2 + 0.25 * 1}, {2.9, 0.6 * 3 + 0.4 * 4}};
    for (const Case& c : cases) {
        std::vector<double> out = eval(n, c.c / 4, 0.5, s);
        EXPECT_NEAR(out[0], c.want * 50 / 255.0, 1e-9) << c.c;
    }
    // Beyond the last pixel centre without edge, the outside stands in with the output's earlier value.
    std::vector<double> out = eval(n, 3.75 / 4, 0.5, s, {0, 0, 0});
    EXPECT_NEAR(out[0], 0.75 * 4 * 50 / 255.0, 1e-9);
}

TEST_F(BitmapNode, EdgeKeepsOutsideNeighboursOutOfTheBlend) {
    std::string file = writeBmp("ramp.bmp", 4, 1, rampRed);
    void* s = sample();
    void* n = bitmap(KxCLID_RMPBITMAP, file, {{KxRMPBMA_GradX, 0, 1}, {KxRMPBMA_EdgeX, 0, 1}});
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    // The neighbour of pixel 3 lies outside: the pixel comes through unblended.
    EXPECT_NEAR(eval(n, 3.75 / 4, 0.5, s, {0, 0, 0})[0], 4 * 50 / 255.0, 1e-9);
    // Outside the image with edge set the sample answers nothing.
    EXPECT_EQ(eval(n, 4.5 / 4, 0.5, s)[0], -1.0);
}

uint8_t longRampRed(int32_t x, int32_t) {
    return uint8_t(10 * (x + 1));
}

TEST_F(BitmapNode, SmoothingAveragesADiscOfPixels) {
    std::string file = writeBmp("long.bmp", 16, 1, longRampRed);
    void* s = sample();
    double radius = 0.05; // R = 16 x 0.05 + 1 = 1.8 pixels
    void* n = bitmap(KxCLID_RMPBITMAP, file,
                     {{KxRMPBMA_SmoothRadius, 0, int64_t(reinterpret_cast<intptr_t>(&radius))}});
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    // At a pixel centre of a linear ramp the symmetric weights give the centre pixel's value.
    EXPECT_NEAR(eval(n, 8.5 / 16, 0.5, s)[0], 90 / 255.0, 1e-9);
    // Between centres the disc is not symmetric: the result lies between the two nearest pixels.
    double between = eval(n, 8.9 / 16, 0.5, s)[0];
    EXPECT_GT(between, 90 / 255.0);
    EXPECT_LT(between, 110 / 255.0);
}

TEST_F(BitmapNode, LinkReportsAMissingTextureAndEvaluatesToNothing) {
    void* s = sample();
    void* missing = bitmap(KxCLID_RMPBITMAP, dir_ + "/none.bmp", {{KxRMPBMA_Silent, 0, 1}});
    char* text = nullptr;
    EXPECT_EQ(link(missing, s, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "Texture not found: " + dir_ + "/none.bmp");
    EXPECT_EQ(eval(missing, 0.5, 0.5, s)[0], -1.0);
    void* unnamed = bitmap(KxCLID_RMPBITMAP, "", {});
    text = nullptr;
    EXPECT_EQ(link(unnamed, s, &text), 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(eval(unnamed, 0.5, 0.5, s)[0], -1.0);
}

TEST_F(BitmapNode, MipMappedNodeNeedsASpotSize) {
    std::string file = writeBmp("flat.bmp", 8, 8, flatRed);
    void* s = sample();
    double factor = 1.0;
    void* n = bitmap(KxCLID_RMPBITMAP, file,
                     {{KxRMPBMA_MipMapAA, 0, int64_t(reinterpret_cast<intptr_t>(&factor))}});
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    double* spot = at(s, KxCLID_SPOTSIZECHANNEL);
    struct Case {
        double spot;
        bool written;
    };
    // Spot 0: nothing; tiny spots: level 0; larger spots: coarser levels of the same flat colour.
    const Case cases[] = {{0.0, false}, {1e-4, true}, {0.05, true}, {0.3, true}, {5.0, true}};
    for (const Case& c : cases) {
        spot[0] = spot[1] = c.spot;
        std::vector<double> out = eval(n, 0.4, 0.6, s);
        if (c.written)
            EXPECT_NEAR(out[0], 128 / 255.0, 1.5 / 255) << c.spot;
        else
            EXPECT_EQ(out[0], -1.0);
    }
}

TEST_F(BitmapNode, BumpGradientsOfRampAndFlatImages) {
    std::string ramp = writeBmp("ramp.bmp", 4, 4, rampRed);
    std::string flat = writeBmp("flat.bmp", 4, 4, flatRed);
    void* s = sample();
    double height = 2.0;
    struct Case {
        const std::string* file;
        int32_t interpolation;
        double x;
        double want0, want1;
    };
    const double step = 50 / 255.0; // one pixel of the ramp
    const Case cases[] = {
        {&flat, 0, 1.7, 0, 0},        {&flat, 3, 1.7, 0, 0},
        {&ramp, 0, 1.7, 2 * step, 0}, {&ramp, 1, 1.7, 2 * step, 0},
        {&ramp, 2, 1.7, 2 * step, 0}, {&ramp, 3, 1.7, 2 * 2 * step, 0}, // cubic differences span two pixels
    };
    for (const Case& c : cases) {
        void* n = bitmap(KxCLID_RMPBUMPMAP, *c.file,
                         {{KxRMPBUA_Interpolation, 0, c.interpolation},
                          {KxRMPBUA_Height, 0, int64_t(reinterpret_cast<intptr_t>(&height))}});
        ASSERT_NE(n, nullptr);
        char* text = nullptr;
        ASSERT_EQ(link(n, s, &text), 1);
        std::vector<double> out = eval(n, c.x / 4, 1.5 / 4, s);
        EXPECT_NEAR(out[0], c.want0, 1e-9) << c.interpolation;
        EXPECT_NEAR(out[1], c.want1, 1e-9) << c.interpolation;
        EXPECT_EQ(out[2], 1.0);
    }
    // Computed height: the interpolated value itself.
    void* h = bitmap(KxCLID_RMPBUMPMAP, ramp,
                     {{KxRMPBUA_Interpolation, 0, 1},
                      {KxRMPBUA_ComputeHeight, 0, 1},
                      {KxRMPBUA_Height, 0, int64_t(reinterpret_cast<intptr_t>(&height))}});
    char* text = nullptr;
    ASSERT_EQ(link(h, s, &text), 1);
    std::vector<double> out = eval(h, 1.75 / 4, 1.5 / 4, s);
    EXPECT_NEAR(out[0], 2 * (0.75 * 2 + 0.25 * 3) * step, 1e-9);
}

class BitmapStream : public BitmapNode {
  protected:
    void SetUp() override {
        BitmapNode::SetUp();
        file_ = kxMemStreamCreate(&state_);
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(file_);
        BitmapNode::TearDown();
    }
    KxMemStream state_;
    void* file_ = nullptr;
    KxArena arena_;
};

TEST_F(BitmapStream, CurrentFrameTravelsAsALong) {
    for (int64_t frame :
         {int64_t(0), int64_t(127), int64_t(128), int64_t(300), int64_t(70000), int64_t(-2)}) {
        state_ = KxMemStream();
        KxTagItem item{KxRMPBMA_CurrentFrame, 0, frame};
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_RMPBITMAP, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(file_), 0,
                                   &item),
                  1);
        int64_t id = 0;
        ASSERT_EQ(KxReadLong(file_, &id), 1);
        EXPECT_EQ(id, KxRMPBMA_CurrentFrame);
        KxTagItem in{KxRMPBMA_CurrentFrame, 0, 0};
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_RMPBITMAP, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file_),
                                   reinterpret_cast<intptr_t>(&arena_.alloc), &in),
                  1);
        EXPECT_EQ(in.value, frame);
    }
}

TEST_F(BitmapStream, BindingCountsAreBounded) {
    for (int32_t count : {-1, 5000, 0x7FFFFFFF}) {
        state_ = KxMemStream();
        KxSendMsgA3(file_, KxFM_WRITELONG, 0, 0, KxArgWord(count));
        ReportCapture report;
        KxTagItem in{KxRMPBMA_Bindings, 0, 0};
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_RMPBITMAP, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file_),
                                   reinterpret_cast<intptr_t>(&arena_.alloc), &in),
                  0)
            << count;
        EXPECT_NE(report.text().find("bindings in the stream"), std::string::npos);
    }
}
} // namespace
