// Image flare: bright pixels grouped into spots, the brightest spots handed to the flare effect in order,
// with the flare brightness and the position that the effect receives.
#include <cmath>
#include <tuple>
#include <string>
#include <vector>

#include "kxtest.h"
#include "post_fixture.h"

namespace {
constexpr uint32_t imflarFakeClass = 990703;

// What the stand-in flare effect was sent, across its copies.
struct ImflarCall {
    std::string what;
    double x = 0, y = 0, z = 0, brightness = 0;
};
std::vector<ImflarCall> imflarCalls;
const char* imflarFakeNeeds[6] = {nullptr};

struct ImflarFake {
    double brightness;
};

int64_t imflarFakeDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* d = obj != cl ? postTestData<ImflarFake>(cl, obj) : nullptr;
    switch (method) {
    case KxRM_SET:
        if (KxTagItem* t = KxTagFind(KxPFLAREA_Brightness, static_cast<KxTagItem*>(args))) {
            d->brightness = *reinterpret_cast<double*>(t->value);
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_GET:
        if (KxTagItem* t = KxTagFind(KxPPEA_NeededChannels, static_cast<KxTagItem*>(args))) {
            *reinterpret_cast<const char* const**>(t->value) = imflarFakeNeeds;
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPPEM_BEGIN: imflarCalls.push_back({"begin"}); return 77;
    case KxPPEM_END:
        imflarCalls.push_back({"end"});
        return reinterpret_cast<intptr_t>(args) == 77 ? 1 : 0;
    case KxFRMSRCM_EVALUATE: {
        auto** record = static_cast<void**>(args);
        auto idx = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0,
                                            KxArgWord(KxCLID_ASCCHANNEL)));
        double* c = *reinterpret_cast<double**>(static_cast<char*>(record[0]) + idx);
        auto** contexts = static_cast<void**>(record[2]);
        if (reinterpret_cast<intptr_t>(contexts[0]) != 77) return 0;
        imflarCalls.push_back({"flare", c[0], c[1], c[2], d->brightness});
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class ImageFlare : public PostTest {
  public:
    void SetUp() override {
        PostTest::SetUp();
        ASSERT_EQ(KxRegisterImageFlareRenderClass(app_), 1);
        ASSERT_EQ(KxRegisterPostParticleEffectClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_POSTPARTICLEEFFECT), imflarFakeClass, imflarFakeDispatch,
                                int32_t(sizeof(ImflarFake) + 4), KxRCA_Name, "imflarfake", KxTAG_END),
                  nullptr);
        imflarCalls.clear();
        imflarFakeNeeds[0] = nullptr;
    }
    // An image flare with the stand-in effect inserted and linked to a ray sample.
    void* flare(double limit, int32_t maxFlares) {
        void* f = keep(KxObjectCreate(KxCLID_IMAGEFLARERENDER, KxIMFLA_BrightnessLimit, &limit, KxIMFLA_MaxFlareCnt,
                                      maxFlares, KxTAG_END));
        EXPECT_NE(f, nullptr);
        void* effect = KxObjectCreate(imflarFakeClass, KxTAG_END);
        EXPECT_EQ(KxSendMsgA3(f, KxFRLOM_INSERT, 0, 0, effect), reinterpret_cast<intptr_t>(effect));
        char* text = nullptr;
        EXPECT_EQ(KxSendMsgA3(f, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), sample()), 1);
        return f;
    }
    // A W x H colour image whose listed pixels have the given component sum (spread over three).
    void* picture(int32_t w, int32_t h, const std::vector<std::tuple<int32_t, int32_t, double>>& bright) {
        void* img = image(w, h, {{"Color", KxCLID_COLORCHANNEL, 3}});
        for (auto [x, y, sum] : bright)
            put(img, "Color", x, y, {sum / 3, sum / 3, sum / 3});
        return img;
    }
    static int64_t process(void* f, void* dp, int32_t projection = 0) {
        return KxSendMsg3(f, KxPOSTPRM_PROCESS, reinterpret_cast<intptr_t>(dp), 0, KxPOSTPRA_Projection, projection,
                          KxTAG_END);
    }
};

TEST_F(ImageFlare, SpotsAreFoundGroupedAndDrawnBrightestFirst) {
    struct Case {
        const char* what;
        std::vector<std::tuple<int32_t, int32_t, double>> bright;
        int32_t maxFlares;
        std::vector<std::pair<int32_t, int32_t>> flares; // pixel of each flare in drawing order
    } cases[] = {
        {"a sum equal to the limit is not bright", {{1, 1, 1.0}, {3, 2, 1.5}}, 5, {{3, 2}}},
        {"diagonal pixels are one spot", {{1, 1, 1.5}, {2, 2, 1.8}, {3, 3, 1.6}}, 5, {{2, 2}}},
        {"separate spots brightest first", {{0, 0, 1.2}, {5, 0, 2.0}, {3, 3, 1.6}}, 5, {{5, 0}, {3, 3}, {0, 0}}},
        {"equal spots keep the order found", {{4, 0, 1.5}, {1, 2, 1.5}, {5, 3, 1.5}}, 5, {{4, 0}, {1, 2}, {5, 3}}},
        {"at most the maximum count", {{0, 0, 1.2}, {5, 0, 2.0}, {3, 3, 1.6}}, 2, {{5, 0}, {3, 3}}},
        {"the first brightest pixel of a spot places it", {{1, 1, 1.9}, {2, 1, 1.9}, {1, 2, 1.3}}, 5, {{1, 1}}},
        // A U: the arms meet only at the bottom; the right arm's top is above the growing frontier.
        {"the other arm of a U starts its own spot",
         {{1, 0, 1.3}, {1, 1, 1.3}, {1, 2, 1.3}, {2, 3, 1.3}, {3, 2, 1.3}, {3, 1, 1.3}, {3, 0, 1.9}},
         5,
         {{3, 0}, {1, 0}}},
        {"no bright pixel, no flare", {}, 5, {}},
        {"a maximum of 0 draws nothing", {{2, 2, 1.5}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        imflarCalls.clear();
        void* f = flare(1.0, c.maxFlares);
        void* dp = drawPort(picture(6, 4, c.bright));
        EXPECT_EQ(process(f, dp), 1);
        std::vector<std::string> order;
        std::vector<std::pair<int32_t, int32_t>> at;
        for (const ImflarCall& call : imflarCalls) {
            order.push_back(call.what);
            if (call.what == "flare") at.push_back({int32_t(std::lround(call.x * 6)), int32_t(std::lround(call.y * 6))});
        }
        std::vector<std::string> expect;
        if (!c.bright.empty()) {
            expect.push_back("begin");
            for (size_t i = 0; i < c.flares.size(); i++)
                expect.push_back("flare");
            expect.push_back("end");
        }
        EXPECT_EQ(order, expect);
        EXPECT_EQ(at, c.flares);
    }
}

TEST_F(ImageFlare, FlareBrightnessAndPositionFollowTheSpot) {
    struct Case {
        int32_t projection;
        double z;
    } cases[] = {{0, 1e7}, {1, 0.0}};
    for (const Case& c : cases) {
        imflarCalls.clear();
        void* f = flare(1.0, 3);
        void* dp = drawPort(picture(4, 2, {{2, 1, 3.0}}), 1.0);
        ASSERT_EQ(process(f, dp, c.projection), 1);
        ASSERT_EQ(imflarCalls.size(), 3u);
        const ImflarCall& call = imflarCalls[1];
        EXPECT_DOUBLE_EQ(call.x, 0.5);
        EXPECT_DOUBLE_EQ(call.y, 0.25); // 1 * aspect / W
        EXPECT_DOUBLE_EQ(call.z, c.z);
        EXPECT_DOUBLE_EQ(call.brightness, 2.0 / 3.0); // d / (d + 1) with d = 3 - 1
    }
    // The position goes through the inverse of the model-view matrix.
    imflarCalls.clear();
    void* f = flare(1.0, 3);
    KxMATRIX mv;
    KxMxIdentity(&mv);
    mv.m[3] = 2; // the camera sees points moved 2 along x
    void* dp = drawPort(picture(4, 2, {{2, 1, 3.0}}), 1.0);
    ASSERT_EQ(KxSendMsg3(f, KxPOSTPRM_PROCESS, reinterpret_cast<intptr_t>(dp), reinterpret_cast<intptr_t>(&mv),
                         KxPOSTPRA_Projection, 1, KxTAG_END),
              1);
    ASSERT_EQ(imflarCalls.size(), 3u);
    EXPECT_DOUBLE_EQ(imflarCalls[1].x, 0.5 - 2);
}

TEST_F(ImageFlare, NeededChannelsAreTheScannedOneAndThreeOfTheEffect) {
    void* f = flare(1.0, 1);
    struct Case {
        std::vector<const char*> effect;
        std::vector<std::string> expect;
        bool overflow;
    } cases[] = {
        {{}, {"Color"}, false},
        {{"Distance", "Alpha"}, {"Color", "Distance", "Alpha"}, false},
        {{"a", "b", "c", "d"}, {"Color", "a", "b", "c"}, true},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < 6; i++)
            imflarFakeNeeds[i] = i < c.effect.size() ? c.effect[i] : nullptr;
        ReportCapture capture;
        const char* const* needed = nullptr;
        KxGetAttrs(f, KxPOSTPRA_NeededChannels, &needed, KxTAG_END);
        std::vector<std::string> got;
        for (int32_t i = 0; needed && needed[i]; i++)
            got.push_back(needed[i]);
        EXPECT_EQ(got, c.expect);
        EXPECT_EQ(capture.text().find("Image flare channel array overflow") != std::string::npos, c.overflow);
    }
    imflarFakeNeeds[0] = nullptr;
}

TEST_F(ImageFlare, MissingPartsFailThePass) {
    void* dp = drawPort(picture(4, 2, {{2, 1, 3.0}}));
    void* lonely = keep(KxObjectCreate(KxCLID_IMAGEFLARERENDER, KxTAG_END));
    EXPECT_EQ(process(lonely, dp), 0); // no flare effect, no ray sample
    double limit = 1;
    void* other = keep(KxObjectCreate(KxCLID_IMAGEFLARERENDER, KxIMFLA_BrightnessLimit, &limit, KxIMFLA_Channel,
                                      "Reflection", KxIMFLA_MaxFlareCnt, 2, KxTAG_END));
    KxSendMsgA3(other, KxFRLOM_INSERT, 0, 0, KxObjectCreate(imflarFakeClass, KxTAG_END));
    char* text = nullptr;
    KxSendMsgA3(other, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), sample());
    EXPECT_EQ(process(other, dp), 0); // the image has no such channel
    int32_t cancelled = 1;
    void* f = flare(1.0, 2);
    KxSetAttrs(f, KxFRLOA_CancelIndicator, &cancelled, KxTAG_END);
    EXPECT_EQ(process(f, dp), 0);
    // A copy has its own effect and name.
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(other, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    const char* const* needed = nullptr;
    KxGetAttrs(copy, KxPOSTPRA_NeededChannels, &needed, KxTAG_END);
    EXPECT_STREQ(needed[0], "Reflection");
}
} // namespace
