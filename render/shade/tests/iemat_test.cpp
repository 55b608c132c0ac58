// Image effect material: a material run per pixel through the pixel port, its coordinates, unknown
// channels, progress steps, and the same image from the post image on 1 and 4 workers.
#include <mutex>
#include <string>
#include <vector>

#include "kxtest.h"
#include "post_fixture.h"

namespace {
constexpr uint32_t iematFakeMaterial = 990791; // inverts "Color"; names the channels of a static list

std::vector<const char*> iematFakeChannels;
std::mutex iematFakeLock;
std::vector<std::pair<double, double>> iematFakeCoords;

int64_t iematFakeDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFRMSRCM_ENUMOUTPUTCHANNELS:
    case KxFRMSRCM_ENUMINPUTCHANNELS:
        for (const char* name : iematFakeChannels)
            KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(reinterpret_cast<intptr_t>(args)), 0, 0,
                        const_cast<char*>(name));
        return 1;
    case KxFRMSRCM_EVALUATE: {
        auto** record = static_cast<void**>(args);
        void* smp = record[0];
        auto at = [smp](const char* name) {
            auto idx = int32_t(KxSendMsgA3(smp, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(name)));
            return idx ? *reinterpret_cast<double**>(static_cast<char*>(smp) + idx) : nullptr;
        };
        if (double* c = at("Color"))
            for (int k = 0; k < 3; k++)
                c[k] = 1 - c[k];
        if (double* xy = at("Coordinates")) {
            std::lock_guard<std::mutex> hold(iematFakeLock);
            iematFakeCoords.push_back({xy[0], xy[1]});
        }
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

constexpr uint32_t iematProgressClass = 990248;
std::vector<int64_t> iematSteps;

int64_t iematProgressDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxPROGM_STEP) {
        iematSteps.push_back(reinterpret_cast<intptr_t>(args));
        return 0;
    }
    if (method == KxPROGM_BEGIN || method == KxPROGM_END || method == KxRM_SET) return 1;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class ImageEffectMaterial : public PostTest {
  public:
    void SetUp() override {
        PostTest::SetUp();
        ASSERT_EQ(KxRegisterImageEffectMaterialClass(app_), 1);
        ASSERT_EQ(KxRegisterPostImageClass(app_), 1);
        ASSERT_EQ(KxRegisterASCChannelClass(app_), 1);
        for (uint32_t ch : {KxCLID_COLORCHANNEL, KxCLID_ASCCHANNEL})
            ASSERT_NE(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(ch)), 0);
        ASSERT_NE(KxClassCreate(0, iematFakeMaterial, iematFakeDispatch, 0, KxRCA_Name, "iematfake", KxTAG_END), nullptr);
        ASSERT_NE(KxClassCreate(0, iematProgressClass, iematProgressDispatch, 0, KxRCA_Name, "iematprog", KxTAG_END),
                  nullptr);
        iematFakeChannels = {"Color"};
        iematFakeCoords.clear();
        iematSteps.clear();
        material_ = keep(KxObjectCreate(iematFakeMaterial, KxRA_Name, "inv", KxTAG_END));
        KxNewList(&library_);
        group_ = {};
        group_.clid = KxCLID_FRMATBASE;
        KxNewList(&group_.objects);
        KxAddTail(&group_.objects, material_);
        KxAddTail(&library_, &group_);
    }
    void TearDown() override {
        KxRemove(material_);
        PostTest::TearDown();
    }
    void* effect(const char* material, const char* coords = nullptr) {
        void* e = keep(KxObjectCreate(KxCLID_IMAGEEFFECTMATERIAL, KxIEMATA_MaterialName, material,
                                      KxIEMATA_CoordinateChannel, coords, KxTAG_END));
        EXPECT_NE(e, nullptr);
        return e;
    }
    void link(void* e, void* smp) {
        char* text = nullptr;
        EXPECT_EQ(KxSendMsgA3(e, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), smp), 1);
        KxSendMsgA3(e, KxFRLOM_LINK, 0, 0, &library_);
    }
    // An output of W x H with a double colour image of known pixels.
    void* picture(int32_t w, int32_t h) {
        void* out = keep(KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, w, KxOUTPA_Height, h,
                                        KxOUTPA_KeepOutputObject, 1, KxTAG_END));
        KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                    KxArgWord(KxCLID_COLORCHANNEL));
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                put(imageOf(out), "Color", x, y, {x * 0.125, y * 0.0625, 0.25});
        return out;
    }
    static void* imageOf(void* out) {
        void* i = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &i, KxTAG_END);
        return i;
    }
    int64_t pass(void* e, void* port, const std::vector<KxTagItem>& extra = {}) {
        auto p = reinterpret_cast<intptr_t>(port);
        if (!KxSendMsgA3(e, KxPOSTPRM_BEGINPROCESS, p, 0, nullptr)) return -1;
        std::vector<KxTagItem> tags = extra;
        tags.push_back({KxTAG_END, 0, 0});
        int64_t r = KxSendMsgA3(e, KxPOSTPRM_PROCESS, p, 0, tags.data());
        KxSendMsgA3(e, KxPOSTPRM_ENDPROCESS, 0, 0, nullptr);
        return r;
    }
    void* material_ = nullptr;
    KxList library_;
    KxFrLibGroup group_;
};

TEST_F(ImageEffectMaterial, MaterialRunsOnEveryPixel) {
    void* smp = sample();
    void* e = effect("inv");
    link(e, smp);
    void* out = picture(4, 3);
    void* port = keep(KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, out, KxTAG_END));
    ASSERT_EQ(pass(e, port), 1);
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 4; x++)
            EXPECT_EQ(get(imageOf(out), "Color", x, y, 3), (std::vector<double>{1 - x * 0.125, 1 - y * 0.0625, 0.75}))
                << x << "," << y;
    int32_t mt = -1;
    KxGetAttrs(e, KxPOSTPRA_MultiThreading, &mt, KxTAG_END);
    EXPECT_EQ(mt, 1);
}

TEST_F(ImageEffectMaterial, CoordinatesAreFractionsOfTheFramePlane) {
    struct Case {
        const char* channel;
        bool written;
    } cases[] = {{"Coordinates", true}, {"Color", false}, {"NoSuch", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        iematFakeCoords.clear();
        void* smp = sample();
        void* e = effect("inv", c.channel);
        link(e, smp);
        void* out = picture(4, 2);
        void* port = keep(KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, out, KxTAG_END));
        double zero = 0, one = 1;
        ASSERT_EQ(pass(e, port,
                       {{KxPOSTPRA_PlaneX, 0, reinterpret_cast<intptr_t>(&zero)},
                        {KxPOSTPRA_PlaneY, 0, reinterpret_cast<intptr_t>(&zero)},
                        {KxPOSTPRA_PlaneWidth, 0, reinterpret_cast<intptr_t>(&one)},
                        {KxPOSTPRA_PlaneHeight, 0, reinterpret_cast<intptr_t>(&one)},
                        {KxPOSTPRA_FramePlaneX, 0, reinterpret_cast<intptr_t>(&zero)},
                        {KxPOSTPRA_FramePlaneY, 0, reinterpret_cast<intptr_t>(&zero)},
                        {KxPOSTPRA_FramePlaneWidth, 0, reinterpret_cast<intptr_t>(&one)},
                        {KxPOSTPRA_FramePlaneHeight, 0, reinterpret_cast<intptr_t>(&one)}}),
                  1);
        if (!c.written) {
            for (auto [x, y] : iematFakeCoords)
                EXPECT_EQ(x, 0.0); // the channel is never written
            continue;
        }
        ASSERT_EQ(iematFakeCoords.size(), 8u);
        for (int32_t x = 0; x < 4; x++) {
            EXPECT_DOUBLE_EQ(iematFakeCoords[size_t(x)].first, x * 0.25 + 1e-8);
            EXPECT_DOUBLE_EQ(iematFakeCoords[size_t(x)].second, 1e-8);
        }
        EXPECT_DOUBLE_EQ(iematFakeCoords[4].second, 0.5 + 1e-8);
    }
}

TEST_F(ImageEffectMaterial, UnknownMaterialOrChannelLeavesTheImage) {
    void* smp = sample();
    void* none = effect("no such material");
    link(none, smp);
    void* out = picture(2, 2);
    void* port = keep(KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, out, KxTAG_END));
    EXPECT_EQ(pass(none, port), 1);
    EXPECT_EQ(get(imageOf(out), "Color", 1, 1, 3), (std::vector<double>{0.125, 0.0625, 0.25}));
    // A channel the ray sample does not know is reported and skipped; the known one still works.
    iematFakeChannels = {"Unheard", "Color"};
    void* e = effect("inv");
    link(e, smp);
    ReportCapture capture;
    EXPECT_EQ(pass(e, port), 1);
    EXPECT_NE(capture.text().find("VSL effect encountered unknown channel"), std::string::npos);
    EXPECT_EQ(get(imageOf(out), "Color", 1, 1, 3), (std::vector<double>{0.875, 0.9375, 0.75}));
    // A null name clears it: the next link finds nothing.
    KxSetAttrs(e, KxIEMATA_MaterialName, nullptr, KxTAG_END);
    link(e, smp);
    EXPECT_EQ(pass(e, port), 1);
    EXPECT_EQ(get(imageOf(out), "Color", 1, 1, 3), (std::vector<double>{0.875, 0.9375, 0.75}));
}

TEST_F(ImageEffectMaterial, ProgressIsSteppedEveryFourthRow) {
    void* smp = sample();
    void* e = effect("inv");
    link(e, smp);
    void* out = picture(2, 10);
    void* port = keep(KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, out, KxTAG_END));
    void* progress = keep(KxObjectCreate(iematProgressClass, KxTAG_END));
    ASSERT_EQ(pass(e, port, {{KxPOSTPRA_ProgressIndicator, 0, reinterpret_cast<intptr_t>(progress)}}), 1);
    EXPECT_EQ(iematSteps, (std::vector<int64_t>{0, 4, 8}));
}
} // namespace

namespace {
TEST_F(ImageEffectMaterial, PostImageBandsGiveTheImageOfOneWorker) {
    const int32_t W = 12, H = 10;
    std::vector<std::vector<double>> results;
    for (int32_t threads : {1, 4}) {
        void* smp = keep(KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, W, KxTAG_END));
        ASSERT_EQ(KxSendMsgA3(smp, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        void* pimg = keep(KxObjectCreate(KxCLID_POSTIMAGE, KxTAG_END));
        void* e = KxObjectCreate(KxCLID_IMAGEEFFECTMATERIAL, KxIEMATA_MaterialName, "inv", KxTAG_END);
        KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, e);
        char* text = nullptr;
        ASSERT_EQ(KxSendMsgA3(pimg, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), smp), 1);
        ASSERT_EQ(KxSendMsgA3(pimg, KxFRLOM_LINK, 0, 0, &library_), 1);
        ASSERT_NE(KxSendMsg(pimg, KxPOSTPRM_UPDATE, KxTAG_END), 0);
        KxSetAttrs(pimg, KxPOSTPRA_ResolX, W, KxPOSTPRA_ResolY, H, KxTAG_END);
        void* main = nullptr;
        KxGetAttrs(pimg, KxPIMGA_Output, &main, KxTAG_END);
        KxSetAttrs(main, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(main, KxOUTPM_BEGIN, 0, 0, smp), 1);
        auto idx = int32_t(KxSendMsgA3(smp, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("Color")));
        double* c = *reinterpret_cast<double**>(static_cast<char*>(smp) + idx);
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++)
                c[x * 3] = x / 16.0, c[x * 3 + 1] = y / 16.0, c[x * 3 + 2] = (x * y % 7) / 8.0;
            ASSERT_EQ(KxSendMsgA3(main, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
        }
        KxSendMsgA3(main, KxOUTPM_END, 0, 0, nullptr);
        void* out = keep(KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, W, KxOUTPA_Height, H,
                                        KxOUTPA_KeepOutputObject, 1, KxTAG_END));
        KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                    KxArgWord(KxCLID_COLORCHANNEL));
        KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
        KxList outputs;
        KxNewList(&outputs);
        KxAddTail(&outputs, out);
        KxSetAttrs(pimg, KxPIMGA_TerminalOutput, &outputs, KxTAG_END);
        KxTagItem tags[] = {{KxPOSTPRA_ResolX, 0, W}, {KxPOSTPRA_ResolY, 0, H}, {KxPOSTPRA_ThreadCount, 0, threads},
                            {KxTAG_END, 0, 0}};
        ASSERT_EQ(KxSendMsgA3(pimg, KxPOSTPRM_PROCESS, 0, 0, tags), 1);
        KxRemove(out);
        std::vector<double> all;
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                for (double v : get(imageOf(out), "Color", x, y, 3))
                    all.push_back(v);
        results.push_back(all);
    }
    EXPECT_EQ(results[0], results[1]);
    ASSERT_EQ(results[0].size(), size_t(W * H * 3));
    EXPECT_NEAR(results[0][3], 1 - 1 / 16.0, 1e-2); // pixel (1, 0) inverted (stored as the main image keeps it)
}
} // namespace
