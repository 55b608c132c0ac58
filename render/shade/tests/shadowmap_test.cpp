// Shadow map and signal trapper nodes: plain and filtered shadow lookups, missing channels, captures.
#include <cmath>
#include <vector>

#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kx/kxrawim.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
class ShadowMapNode : public ShadeTest {
  protected:
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropShadowmapClass(app_), 1);
        ASSERT_EQ(KxRegisterRMatPropSignalTrapperClass(app_), 1);
        ASSERT_EQ(KxRegisterTransparencyChannelClass(app_), 1);
        // A 4 x 4 map held by the image cache under a name: distance 2 everywhere but column 3 (20).
        raw_ = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, 4, KxDTYPEA_Height, 4, KxTAG_END);
        ASSERT_NE(raw_, nullptr);
        ASSERT_NE(KxSendMsg3(raw_, KxCHSETM_ADDCHANNEL, 0, KxCLID_TRANSPARENCYCHANNEL, KxDTYPEA_ChannelType,
                             KxTID_FLOAT, KxDTYPEA_SubCount, 3, KxCHSETA_Name, "Transparency", KxTAG_END),
                  0);
        ASSERT_NE(KxSendMsg3(raw_, KxCHSETM_ADDCHANNEL, 0, KxCLID_ZCHANNEL, KxDTYPEA_ChannelType, KxTID_FLOAT,
                             KxDTYPEA_SubCount, 1, KxCHSETA_Name, "Depth", KxTAG_END),
                  0);
        ASSERT_NE(KxSendMsgA3(raw_, KxDTYPEM_BEGIN, 0, 0, nullptr), 0);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                double t[3] = {0.2, 0.3, 0.4}, z = x == 3 ? 20.0 : 2.0;
                KxSendMsgA3(raw_, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("Transparency"));
                KxSendMsgA3(raw_, KxDTYPEM_SETPIXELFLOAT, x, y, t);
                KxSendMsgA3(raw_, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("Depth"));
                KxSendMsgA3(raw_, KxDTYPEM_SETPIXELFLOAT, x, y, &z);
            }
        }
        holder_ =
            KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, "shadow map", KxRIMGA_RamImage, raw_, KxTAG_END);
        ASSERT_NE(holder_, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(holder_);
        ShadeTest::TearDown();
    }
    void* shadow(double size, double angle, const char* distance = "Depth") {
        return keep(node(KxCLID_RMPSHADOWMAP, {0, KxCLID_COLORCHANNEL, nullptr, 0},
                         {{0, KxCLID_COLORCHANNEL, nullptr, 1}},
                         {{KxRMPBMA_BitmapName, 0, int64_t(reinterpret_cast<intptr_t>("shadow map"))},
                          {KxRMPBMA_UseDefaultBindings, 0, 1},
                          {KxRMPSMA_TransparencyName, 0, int64_t(reinterpret_cast<intptr_t>("Transparency"))},
                          {KxRMPSMA_DistanceName, 0, int64_t(reinterpret_cast<intptr_t>(distance))},
                          {KxRMPSMA_Size, 0, int64_t(reinterpret_cast<intptr_t>(&size))},
                          {KxRMPSMA_MapAngle, 0, int64_t(reinterpret_cast<intptr_t>(&angle))}}));
    }
    std::vector<double> eval(void* n, double u, double v, void* s) {
        double uv[3] = {u, v, 0};
        double* in[1] = {uv};
        void* frame[5] = {nullptr, s, nullptr, nullptr, nullptr};
        std::vector<double> out = {-1, -1, -1};
        EXPECT_EQ(KxSendMsgA3(n, KxRMPM_EVALBYPARAM, reinterpret_cast<intptr_t>(in),
                              reinterpret_cast<intptr_t>(out.data()), frame),
                  1);
        return out;
    }
    void* raw_ = nullptr;
    void* holder_ = nullptr;
};

TEST_F(ShadowMapNode, PlainLookupShadowsOnlyNearerOccluders) {
    void* s = sample();
    void* n = shadow(1e-9, 1e-12);
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    struct Case {
        double u, b;
        bool shadowed;
    };
    const Case cases[] = {
        {0.4, 10, true},   // occluder at 2, point at 10
        {0.4, 2, false},   // d equal to b: lit
        {0.4, 1.5, false}, // occluder behind the point
        {0.9, 10, false},  // column 3: occluder at 20
        {-0.2, 10, true},  // u x width = -0.8 truncates to column 0
        {-0.3, 10, false}, // -1.2 truncates to -1: outside
    };
    for (const Case& c : cases) {
        at(s, KxCLID_ZCHANNEL)[0] = c.b;
        std::vector<double> out = eval(n, c.u, 0.5, s);
        std::vector<double> want =
            c.shadowed ? std::vector<double>{0.2, 0.3, 0.4} : std::vector<double>{1, 1, 1};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[size_t(k)], want[size_t(k)], 1e-12) << c.u << " at " << c.b;
    }
}

TEST_F(ShadowMapNode, FilteredLookupBlendsOverADisc) {
    void* s = sample();
    void* n = shadow(0.1, 0.5);
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    // The disc (radius 0.11 on a 4-pixel map) holds only the pixel centre at (0.375, 0.375).
    at(s, KxCLID_ZCHANNEL)[0] = 1.0; // every occluder behind the point: exactly lit
    for (double v : eval(n, 0.375, 0.375, s))
        EXPECT_EQ(v, 1.0);
    at(s, KxCLID_ZCHANNEL)[0] = 50.0; // the occluder in front: its transparency
    std::vector<double> dark = eval(n, 0.375, 0.375, s);
    EXPECT_NEAR(dark[0], 0.2, 1e-12);
    EXPECT_NEAR(dark[1], 0.3, 1e-12);
    EXPECT_NEAR(dark[2], 0.4, 1e-12);
    // No pixel centre within the disc: lit.
    for (double v : eval(n, 0.5, 0.5, s))
        EXPECT_EQ(v, 1.0);
}

TEST_F(ShadowMapNode, MissingChannelFailsTheLinkAndLeavesItLit) {
    void* s = sample();
    void* n = shadow(0.1, 0.5, "Nowhere");
    char* text = nullptr;
    EXPECT_EQ(link(n, s, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Shadow map channel not found: Nowhere");
    at(s, KxCLID_ZCHANNEL)[0] = 10;
    std::vector<double> out = eval(n, 0.4, 0.5, s);
    for (double v : out)
        EXPECT_EQ(v, 1.0);
}

class SignalTrapper : public ShadowMapNode {
  protected:
    void* trapper(std::vector<KxTagItem> tags) {
        return keep(node(KxCLID_RMPSIGNALTRAP, {0, KxCLID_COLORCHANNEL, nullptr, 0}, {}, tags));
    }
    int64_t capture(void* n, void* s, double u, double v, double recursion) {
        at(s, KxCLID_MATSPCOORDCHANNEL)[0] = u;
        at(s, KxCLID_MATSPCOORDCHANNEL)[1] = v;
        at(s, KxCLID_RECDEPTHCHANNEL)[0] = recursion;
        double* signal = at(s, KxCLID_SIGNALCHANNEL);
        signal[0] = 1;
        signal[1] = 2;
        signal[2] = 3;
        double* ray = at(s, KxCLID_RAYCHANNEL);
        double* bump = at(s, KxCLID_BUMPEDNORMALCHANNEL);
        ray[0] = 0, ray[1] = 0, ray[2] = -1;
        bump[0] = 0, bump[1] = 0.6, bump[2] = 0.8;
        void* frame[5] = {nullptr, s, nullptr, nullptr, nullptr};
        return KxSendMsgA3(n, KxRMPM_EVALUATE, 0, 0, frame);
    }
    double* rgb(void* n) {
        double* buffer = nullptr;
        KxGetAttrs(n, KxRMPSIA_RGB, &buffer, KxTAG_END);
        return buffer;
    }
};

TEST_F(SignalTrapper, CapturesSecondaryRaysOnly) {
    void* s = sample();
    void* n = trapper({{KxRMPSIA_Width, 0, 4}, {KxRMPSIA_Height, 0, 2}});
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    ASSERT_NE(rgb(n), nullptr);
    EXPECT_EQ(capture(n, s, -0.25, 0.5, 1), reinterpret_cast<intptr_t>(n));
    for (int i = 0; i < 4 * 2 * 3; ++i)
        EXPECT_EQ(rgb(n)[i], 0.0);
    // u = -0.25 wraps to 0.75: column 3 of row 1; the weight is |ray . bump normal| = 0.8.
    EXPECT_EQ(capture(n, s, -0.25, 0.5, 2), reinterpret_cast<intptr_t>(n));
    EXPECT_EQ(capture(n, s, 0.75, 0.5, 3), reinterpret_cast<intptr_t>(n));
    const double* px = rgb(n) + (1 * 4 + 3) * 3;
    EXPECT_NEAR(px[0], 1.6, 1e-12);
    EXPECT_NEAR(px[1], 3.2, 1e-12);
    EXPECT_NEAR(px[2], 4.8, 1e-12);
}

TEST_F(SignalTrapper, ANewSizeGetsABufferOfThatSize) {
    void* s = sample();
    void* n = trapper({{KxRMPSIA_Width, 0, 2}, {KxRMPSIA_Height, 0, 2}});
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    struct Case {
        int32_t w, h;
        double u, v;
    };
    const Case cases[] = {{16, 8, 0.99, 0.99}, {3, 1, 0.9, 0.1}, {64, 64, 0.5, 0.999}};
    for (const Case& c : cases) {
        KxSetAttrs(n, KxRMPSIA_Width, c.w, KxRMPSIA_Height, c.h, KxTAG_END);
        ASSERT_NE(rgb(n), nullptr);
        ASSERT_EQ(capture(n, s, c.u, c.v, 2), reinterpret_cast<intptr_t>(n));
        auto x = int32_t(c.u * c.w), y = int32_t(c.v * c.h);
        EXPECT_NEAR(rgb(n)[(y * c.w + x) * 3 + 2], 2.4, 1e-12) << c.w << "x" << c.h;
    }
}

TEST_F(SignalTrapper, WithoutCaptureItLinksLikeABitmap) {
    void* s = sample();
    void* n = trapper({{KxRMPSIA_Width, 0, 2},
                       {KxRMPSIA_Height, 0, 2},
                       {KxRMPSIA_Capture, 0, 0},
                       {KxRMPBMA_BitmapName, 0, int64_t(reinterpret_cast<intptr_t>("shadow map"))},
                       {KxRMPBMA_UseDefaultBindings, 0, 1}});
    char* text = nullptr;
    ASSERT_EQ(link(n, s, &text), 1);
    void* image = nullptr;
    KxGetAttrs(n, KxRMPBMA_Bitmap, &image, KxTAG_END);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(rgb(n), nullptr);
}
} // namespace
