// Particle flare: what reaches the image through the draw port, visibility, the seed kept modulo 100,
// streaks that flicker with time, cancelling, and the tag stream.
#include <cmath>
#include <vector>

#include "../fuzz/kxmemstream.h"
#include "../fuzz/kxtaglistio.h"
#include "post_fixture.h"

namespace {
class ParticleFlare : public PostTest {
  public:
    void SetUp() override {
        PostTest::SetUp();
        ASSERT_EQ(KxRegisterPFlareClass(app_), 1);
        ASSERT_EQ(KxRegisterRawImageSettingsClass(app_), 1);
        phase_ = install(KxCLID_PHASEPOSTPROCESSING);
        ASSERT_GE(phase_, 0);
    }
    // A W x W image output with colour and depth (and alpha), every depth far away.
    void* imageOutput(int32_t w, bool alpha, double depth = 1e9) {
        void* out = keep(KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, w, KxOUTPA_Height, w,
                                        KxOUTPA_KeepOutputObject, 1, KxTAG_END));
        KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                    KxArgWord(KxCLID_COLORCHANNEL));
        KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Distance"),
                    KxArgWord(KxCLID_ZCHANNEL));
        if (alpha)
            KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Alpha"),
                        KxArgWord(KxCLID_ALPHACHANNEL));
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
        void* img = this->img(out);
        for (int32_t y = 0; y < w; y++)
            for (int32_t x = 0; x < w; x++)
                put(img, "Distance", x, y, {depth});
        return out;
    }
    static void* img(void* out) {
        void* i = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &i, KxTAG_END);
        return i;
    }
    // Draws one particle at p and answers the evaluation's result.
    int64_t draw(void* flare, void* out, KxVECTOR p, int32_t phase, double periodic = 0, int32_t projection = 1) {
        void* port = keep(KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, out, KxTAG_END));
        KxMATRIX mv;
        KxMxIdentity(&mv);
        double one = 1;
        int64_t ctx = KxSendMsg3(flare, KxPPEM_BEGIN, reinterpret_cast<intptr_t>(port), reinterpret_cast<intptr_t>(&mv),
                                 KxPPEA_Projection, projection, KxPPEA_PlaneWidth, &one, KxPPEA_FramePlaneWidth, &one,
                                 KxPPEA_PeriodicTime, &periodic, KxTAG_END);
        EXPECT_NE(ctx, 0);
        void* smp = sample();
        auto idx = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0,
                                            KxArgWord(KxCLID_ASCCHANNEL)));
        double* c = *reinterpret_cast<double**>(static_cast<char*>(smp) + idx);
        c[0] = p.x, c[1] = p.y, c[2] = p.z;
        void* contexts[1] = {reinterpret_cast<void*>(ctx)};
        void* record[4] = {smp, nullptr, contexts, nullptr};
        int64_t r = KxSendMsgA3(flare, KxFRMSRCM_EVALUATE, phase, 0, record);
        EXPECT_EQ(KxSendMsgA3(flare, KxPPEM_END, 0, 0, reinterpret_cast<void*>(ctx)), 1);
        return r;
    }
    std::vector<double> colours(void* out, int32_t w) {
        std::vector<double> all;
        for (int32_t y = 0; y < w; y++)
            for (int32_t x = 0; x < w; x++)
                for (double v : get(img(out), "Color", x, y, 3))
                    all.push_back(v);
        return all;
    }
    void* glow(double size) {
        double colour[3] = {1, 0.5, 0.25};
        return keep(KxObjectCreate(KxCLID_PFLARE, KxPFLAREA_Color, colour, KxPFLAREA_Size, &size, KxTAG_END));
    }
    int32_t phase_ = -1;
};

TEST_F(ParticleFlare, GlowIsAddedAroundTheVisibleParticle) {
    struct Case {
        const char* what;
        KxVECTOR p;
        bool otherPhase;
        double depth;
        bool drawn;
    } cases[] = {
        {"visible", {0.5, 0.5, 1}, false, 1e9, true},
        {"behind the camera", {0.5, 0.5, -1}, false, 1e9, false},
        {"behind what the image shows", {0.5, 0.5, 1}, false, 0.5, false},
        {"another phase", {0.5, 0.5, 1}, true, 1e9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = imageOutput(16, true, c.depth);
        void* flare = glow(0.4);
        EXPECT_EQ(draw(flare, out, c.p, c.otherPhase ? phase_ + 1 : phase_), 1);
        auto centre = get(img(out), "Color", 8, 8, 3);
        auto corner = get(img(out), "Color", 0, 0, 3);
        EXPECT_EQ(corner, (std::vector<double>{0, 0, 0}));
        if (c.drawn) {
            ASSERT_GT(centre[0], 0);
            EXPECT_NEAR(centre[1], centre[0] * 0.5, 1e-12);
            EXPECT_NEAR(centre[2], centre[0] * 0.25, 1e-12);
            EXPECT_GT(get(img(out), "Alpha", 8, 8, 1)[0], 0);
        } else {
            EXPECT_EQ(centre, (std::vector<double>{0, 0, 0}));
        }
    }
}

TEST_F(ParticleFlare, WithoutAlphaOnlyColourIsDrawnAndCancelKeepsTheImage) {
    void* out = imageOutput(16, false);
    EXPECT_EQ(draw(glow(0.4), out, {0.5, 0.5, 1}, phase_), 1);
    EXPECT_GT(get(img(out), "Color", 8, 8, 3)[0], 0);
    int32_t cancel = 1;
    void* flare = glow(0.4);
    KxSetAttrs(flare, KxFRLOA_CancelIndicator, &cancel, KxTAG_END);
    void* still = imageOutput(16, true);
    draw(flare, still, {0.5, 0.5, 1}, phase_);
    for (double v : colours(still, 16))
        EXPECT_EQ(v, 0.0);
}

TEST_F(ParticleFlare, SeedIsKeptModulo100AndStreaksFlickerWithSpeed) {
    auto secondary = [&](int32_t start) {
        double one = 1, size = 3;
        void* flare = keep(KxObjectCreate(KxCLID_PFLARE, KxPFLAREA_SubCnt, 4, KxPFLAREA_SubStart, start,
                                          KxPFLAREA_SubBrightness, &one, KxPFLAREA_SubSize, &size, KxTAG_END));
        void* out = imageOutput(24, true);
        EXPECT_EQ(draw(flare, out, {0.3, 0.4, 1}, phase_), 1);
        return colours(out, 24);
    };
    auto a = secondary(250), b = secondary(50), c = secondary(51);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double total = 0;
    for (double v : a)
        total += v;
    EXPECT_GT(total, 0);
    // Streaks: their lengths follow the periodic time only when speed * 2.56 reaches 1.
    auto streaks = [&](double speed, double periodic) {
        double size = 0.4, thick = 0.01;
        double colour[3] = {1, 1, 1};
        void* flare = keep(KxObjectCreate(KxCLID_PFLARE, KxPFLAREA_RndCnt, 3, KxPFLAREA_RndSize, &size,
                                          KxPFLAREA_RndThick, &thick, KxPFLAREA_RndSpeed, &speed, KxPFLAREA_RndColor,
                                          colour, KxTAG_END));
        void* out = imageOutput(32, true);
        EXPECT_EQ(draw(flare, out, {0.5, 0.5, 1}, phase_, periodic), 1);
        return colours(out, 32);
    };
    EXPECT_NE(streaks(1.0, 0.0), streaks(1.0, 0.5));
    EXPECT_EQ(streaks(0.1, 0.0), streaks(0.1, 0.5));
}

TEST_F(ParticleFlare, AttributesRoundTripThroughTheTagStream) {
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    double colour[3] = {0.25, 0.5, 0.75}, size = 0.3, angle = 1.25;
    KxTagItem tags[] = {{KxPFLAREA_RingColor, 0, reinterpret_cast<intptr_t>(colour)},
                        {KxPFLAREA_StarCnt, 0, 7},
                        {KxPFLAREA_SubStart, 0, -7},
                        {KxPFLAREA_Size, 0, reinterpret_cast<intptr_t>(&size)},
                        {KxPFLAREA_RndAngle, 0, reinterpret_cast<intptr_t>(&angle)},
                        {KxTAG_END, 0, 0}};
    ASSERT_EQ(kxWriteTagList(file, KxCLID_PFLARE, tags), 1);
    KxArena arena;
    std::vector<KxTagItem> in;
    ASSERT_EQ(kxReadTagList(file, KxCLID_PFLARE, &arena, &in), 1);
    ASSERT_EQ(in.size(), 6u);
    auto* c = reinterpret_cast<double*>(in[0].value);
    EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_EQ(in[1].value, 7);
    EXPECT_EQ(in[2].value, -7);
    EXPECT_EQ(*reinterpret_cast<double*>(in[3].value), 0.3);
    EXPECT_EQ(*reinterpret_cast<double*>(in[4].value), 1.25);
    void* flare = keep(KxObjectCreateA(KxCLID_PFLARE, in.data()));
    ASSERT_NE(flare, nullptr);
    const char* const* needed = nullptr;
    KxGetAttrs(flare, KxPPEA_NeededChannels, &needed, KxTAG_END);
    ASSERT_NE(needed, nullptr);
    EXPECT_STREQ(needed[0], "Color");
    EXPECT_STREQ(needed[1], "Distance");
    EXPECT_EQ(needed[2], nullptr);
    KxObjectDelete(file);
}
} // namespace
