// Depth of field: activation, attribute answers, a hand-computed spread, bands that add up to the whole
// image, and the guards on the pass.
#include <cmath>

#include "post_fixture.h"

namespace {
class Dof : public PostTest {
  public:
    void SetUp() override {
        PostTest::SetUp();
        ASSERT_EQ(KxRegisterDOFRenderClass(app_), 1);
    }
    void* dof(double size, double distance, double scale, int32_t fromCamera = 0) {
        void* e = keep(KxObjectCreate(KxCLID_DOF, KxDOFA_Size, &size, KxDOFA_Distance, &distance, KxDOFA_Scale, &scale,
                                      KxDOFA_SettingsFromCamera, fromCamera, KxTAG_END));
        EXPECT_NE(e, nullptr);
        return e;
    }
    static void link(void* e, int32_t projection, int32_t depthOfField) {
        EXPECT_EQ(KxSendMsg(e, KxPOSTPRM_LINK, KxPOSTPRA_Projection, projection, KxPOSTPRA_DepthOfField, depthOfField,
                            KxTAG_END),
                  1);
    }
    // One pass: begin, the bands, end; the answer of the last failing step or 1.
    static int64_t run(void* e, void* dp, void* out, const std::vector<std::pair<int32_t, int32_t>>& bands) {
        auto dpw = reinterpret_cast<intptr_t>(dp);
        int64_t ctx = KxSendMsg3(e, KxPOSTPRM_BEGINPROCESS, dpw, 0, KxPOSTPRA_OutputBuffer, out, KxTAG_END);
        if (!ctx) return 0;
        int64_t result = 1;
        for (auto [y0, y1] : bands)
            if (!KxSendMsg3(e, KxPOSTPRM_PROCESS, dpw, 0, KxPOSTPRA_Context, ctx, KxPOSTPRA_Y0, y0, KxPOSTPRA_Y1, y1,
                            KxPOSTPRA_OutputBuffer, out, KxTAG_END))
                result = 0;
        KxSendMsgA3(e, KxPOSTPRM_ENDPROCESS, 0, 0, reinterpret_cast<void*>(ctx));
        return result;
    }
    void* scene(int32_t w, int32_t h, bool alpha = true) {
        std::vector<Channel> ch = {{"Color", KxCLID_COLORCHANNEL, 3}, {"Distance", KxCLID_ZCHANNEL, 1}};
        if (alpha) ch.push_back({"Alpha", KxCLID_ALPHACHANNEL, 1});
        return image(w, h, ch);
    }
    void* output(int32_t w, int32_t h) {
        return image(w, h, {{"Color", KxCLID_COLORCHANNEL, 3}, {"Alpha", KxCLID_ALPHACHANNEL, 1}});
    }
};

TEST_F(Dof, ActivityDecidesChannelsThreadsAndExtent) {
    struct Case {
        int32_t fromCamera, projection, depthOfField;
        bool active;
        double extent;
        int32_t maxThreads;
    } cases[] = {
        {0, 1, 0, true, 0.01, int32_t(1 / (0.01 + 0.001))},
        {1, 0, 1, true, 0.02, 50},
        {1, 1, 1, false, 0.0, 50},
        {1, 0, 0, false, 0.0, 50},
    };
    for (const Case& c : cases) {
        void* e = dof(1.0, 5, 1, c.fromCamera);
        link(e, c.projection, c.depthOfField);
        const char* const* needed = nullptr;
        const char* const* outputs = nullptr;
        int32_t mt = -1, maxThreads = -1, outCount = 0;
        double xr = -1, yr = -1;
        KxGetAttrs(e, KxPOSTPRA_NeededChannels, &needed, KxPOSTPRA_MultiThreading, &mt, KxPOSTPRA_MaxThreads,
                   &maxThreads, KxPOSTPRA_XExtendRel, &xr, KxPOSTPRA_YExtendRel, &yr, KxPOSTPRA_OutputChannels, &outputs,
                   KxPOSTPRA_OutputChannelCount, &outCount, KxTAG_END);
        ASSERT_NE(needed, nullptr);
        if (c.active) {
            ASSERT_NE(needed[0], nullptr);
            EXPECT_STREQ(needed[0], "Color");
            EXPECT_STREQ(needed[1], "Distance");
            EXPECT_EQ(needed[2], nullptr);
        } else {
            EXPECT_EQ(needed[0], nullptr);
        }
        EXPECT_EQ(mt, c.active ? 2 : 0);
        EXPECT_DOUBLE_EQ(xr, c.extent);
        EXPECT_DOUBLE_EQ(yr, c.extent);
        EXPECT_EQ(maxThreads, c.maxThreads);
        ASSERT_EQ(outCount, 2);
        EXPECT_STREQ(outputs[0], "Color");
        EXPECT_STREQ(outputs[1], "Alpha");
    }
}

TEST_F(Dof, BlurredForegroundSpreadsOverTheSharpPixelBesideIt) {
    // Three pixels in a row; pixel 1 lies before the focus (z 0.5, d 1) and spreads onto pixel 0 at the
    // focus. Blur 2 % of the width: largest radius 0.02 * 3 = 0.06 pixels.
    void* img = scene(3, 1);
    const double z[3] = {1, 0.5, 1};
    const double col[3][3] = {{0.1, 0.2, 0.3}, {0.9, 0.5, 0.0}, {0.4, 0.4, 0.4}};
    for (int32_t x = 0; x < 3; x++) {
        put(img, "Color", x, 0, {col[x][0], col[x][1], col[x][2]});
        put(img, "Distance", x, 0, {z[x]});
        put(img, "Alpha", x, 0, {x == 1 ? 1.0 : 0.0});
    }
    void* out = output(3, 1);
    void* e = dof(2.0, 1.0, 1.0);
    link(e, 0, 0);
    ASSERT_EQ(run(e, drawPort(img), out, {{0, 1}}), 1);
    // Source pixel 1: L = 1 - 0.5 = 0.5, R = 0.03, M = 1.03. Onto x = 0 (U = 1 >= K, d > K): w = L M,
    // X = 0, S = 1 - (1/M)^2, weight = 1 / (R^2 + 1) * w * S. Onto itself: w = L M, X = R, S = 1.
    const double L = 0.5, R = 0.03, M = 1.03;
    double onto0 = 1 / (R * R + 1) * L * M * (1 - 1 / (M * M));
    double self = L * M;
    // Onto x = 2: the same as onto 0.
    auto c0 = get(out, "Color", 0, 0, 3), c1 = get(out, "Color", 1, 0, 3), c2 = get(out, "Color", 2, 0, 3);
    for (int32_t k = 0; k < 3; k++) {
        EXPECT_NEAR(c0[size_t(k)], (col[1][k] * onto0 + col[0][k]) / (onto0 + 1), 1e-12) << k;
        EXPECT_NEAR(c1[size_t(k)], (col[1][k] * self + col[1][k]) / (self + 1), 1e-12) << k;
        EXPECT_NEAR(c2[size_t(k)], (col[1][k] * onto0 + col[2][k]) / (onto0 + 1), 1e-12) << k;
    }
    EXPECT_NEAR(get(out, "Alpha", 0, 0, 1)[0], onto0 / (onto0 + 1), 1e-12);
    EXPECT_NEAR(get(out, "Alpha", 1, 0, 1)[0], 1.0, 1e-12);
}

TEST_F(Dof, PixelsAtTheFocusKeepTheirColour) {
    void* img = scene(4, 3);
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 4; x++) {
            put(img, "Color", x, y, {x * 0.25, y * 0.3, 0.5});
            put(img, "Distance", x, y, {2.0});
        }
    void* out = output(4, 3);
    void* e = dof(2.0, 2.0, 1.0);
    link(e, 0, 0);
    ASSERT_EQ(run(e, drawPort(img), out, {{0, 3}}), 1);
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 4; x++)
            EXPECT_EQ(get(out, "Color", x, y, 3), (std::vector<double>{x * 0.25, y * 0.3, 0.5})) << x << "," << y;
}

TEST_F(Dof, BandsGiveTheImageOfOnePass) {
    const int32_t W = 40, H = 12;
    void* img = scene(W, H);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            put(img, "Color", x, y, {((x * 7 + y * 3) % 11) / 10.0, ((x + y) % 5) / 4.0, (x % 3) / 2.0});
            put(img, "Distance", x, y, {0.2 + ((x * 13 + y * 5) % 17) * 0.3});
            put(img, "Alpha", x, y, {(x + y) % 2 ? 1.0 : 0.25});
        }
    void* whole = output(W, H);
    void* banded = output(W, H);
    void* e = dof(2.0, 2.0, 1.0);
    link(e, 0, 0);
    void* dp = drawPort(img, 1.0);
    ASSERT_EQ(run(e, dp, whole, {{0, H}}), 1);
    ASSERT_EQ(run(e, dp, banded, {{0, 3}, {3, 3}, {3, 7}, {7, 12}}), 1);
    int32_t changed = 0;
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            auto a = get(whole, "Color", x, y, 3);
            EXPECT_EQ(a, get(banded, "Color", x, y, 3)) << x << "," << y;
            EXPECT_EQ(get(whole, "Alpha", x, y, 1), get(banded, "Alpha", x, y, 1)) << x << "," << y;
            if (a != get(img, "Color", x, y, 3)) changed++;
        }
    EXPECT_GT(changed, W * H / 4); // the blur does reach most pixels
}

TEST_F(Dof, InactiveEffectLeavesTheImageAndMissingChannelsFailTheBegin) {
    void* img = scene(2, 2);
    put(img, "Color", 0, 0, {0.5, 0.5, 0.5});
    void* camera = dof(2.0, 1.0, 1.0, 1);
    link(camera, 1, 1); // parallel projection: inactive
    EXPECT_EQ(KxSendMsg3(camera, KxPOSTPRM_BEGINPROCESS, reinterpret_cast<intptr_t>(drawPort(img)), 0, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg3(camera, KxPOSTPRM_PROCESS, reinterpret_cast<intptr_t>(drawPort(img)), 0, KxTAG_END), 1);
    EXPECT_EQ(get(img, "Color", 0, 0, 3), (std::vector<double>{0.5, 0.5, 0.5}));
    void* noDepth = image(2, 2, {{"Color", KxCLID_COLORCHANNEL, 3}});
    void* e = dof(2.0, 1.0, 1.0);
    link(e, 0, 0);
    EXPECT_EQ(KxSendMsg3(e, KxPOSTPRM_BEGINPROCESS, reinterpret_cast<intptr_t>(drawPort(noDepth)), 0, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg3(e, KxPOSTPRM_BEGINPROCESS, 0, 0, KxTAG_END), 0);
    // Without a context, or with the inactive context, a band fails.
    EXPECT_EQ(KxSendMsg3(e, KxPOSTPRM_PROCESS, reinterpret_cast<intptr_t>(drawPort(img)), 0, KxTAG_END), 0);
    // A band of no rows works on one row of storage and writes nothing.
    void* out = output(2, 2);
    put(out, "Color", 0, 1, {0.7, 0.7, 0.7});
    EXPECT_EQ(run(e, drawPort(img), out, {{1, 1}}), 1);
    EXPECT_EQ(get(out, "Color", 0, 1, 3), (std::vector<double>{0.7, 0.7, 0.7}));
}

TEST_F(Dof, CameraSettingsKeepTheBlurFinite) {
    // A focusing distance at or below 0.14 / FramePlaneWidth moves just beyond it; an f-stop of 0 or a
    // value that is not finite gives no division by zero or endless loop.
    void* img = scene(6, 4);
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 6; x++) {
            put(img, "Color", x, y, {1, 1, 1});
            put(img, "Distance", x, y, {x + 0.5});
        }
    double nan = std::nan(""), zero = 0, plane = 1, small = 0.01;
    struct Case {
        double* focus;
        double* fstop;
    } cases[] = {{&small, &plane}, {&zero, &zero}, {&nan, &plane}, {&plane, &nan}};
    for (const Case& c : cases) {
        void* e = dof(0, 0, 0, 1);
        link(e, 0, 1);
        void* out = output(6, 4);
        void* dp = drawPort(img);
        auto dpw = reinterpret_cast<intptr_t>(dp);
        int64_t ctx = KxSendMsg3(e, KxPOSTPRM_BEGINPROCESS, dpw, 0, KxPOSTPRA_OutputBuffer, out, KxTAG_END);
        ASSERT_NE(ctx, 0);
        EXPECT_EQ(KxSendMsg3(e, KxPOSTPRM_PROCESS, dpw, 0, KxPOSTPRA_Context, ctx, KxPOSTPRA_OutputBuffer, out,
                             KxPOSTPRA_FocusingDistance, c.focus, KxPOSTPRA_FStop, c.fstop, KxPOSTPRA_PlaneWidth, &plane,
                             KxPOSTPRA_FramePlaneWidth, &plane, KxTAG_END),
                  1);
        KxSendMsgA3(e, KxPOSTPRM_ENDPROCESS, 0, 0, reinterpret_cast<void*>(ctx));
        for (int32_t x = 0; x < 6; x++)
            for (double v : get(out, "Color", x, 2, 3))
                EXPECT_NEAR(v, 1.0, 1e-12); // a white image stays white, whatever the weights
    }
}
} // namespace
