// Effect painting: attributes and change notices, the draw-port protocol seen by a recording port, the
// port's lifetime across INITIALIZE, and drawing into a small raw image through the real draw port.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxrawim.h"

namespace {
constexpr uint32_t paintWatchClass = 900286; // below 286: records the change notices

struct PortEvent {
    uint32_t method = 0;
    int64_t p2 = 0;
    std::vector<double> values;
    bool operator==(const PortEvent&) const = default;
};

struct PaintSeen {
    std::vector<PortEvent> port;
    std::vector<uint32_t> changes;
    std::vector<std::string> errors;
};
PaintSeen& paintSeen() {
    static PaintSeen s;
    return s;
}

std::vector<double> paintDoubles(const void* p, int n) {
    const auto* d = static_cast<const double*>(p);
    return d ? std::vector<double>(d, d + n) : std::vector<double>{};
}

// Stands in for the draw port (404): records what the painting sends it.
int64_t paintRecorderDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == KxRM_SET && obj && static_cast<KxObjectHeader*>(obj)->cl != obj) return 1;
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == obj || method < KxDRAWPM_SELECTPEN ||
        method > KxDRAWPM_PIXELDISTANCE)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    PortEvent e{method, 0, {}};
    auto* p1v = reinterpret_cast<const void*>(p1);
    switch (method) {
    case KxDRAWPM_LINE:
        e.values = paintDoubles(p1v, 3);
        for (double v : paintDoubles(args, 3))
            e.values.push_back(v);
        break;
    case KxDRAWPM_PIXEL:
        e.values = {*static_cast<const double*>(p1v), *static_cast<const double*>(args)};
        break;
    case KxDRAWPM_DISC:
        e.values = {*static_cast<const double*>(p1v), *reinterpret_cast<const double*>(p2)};
        for (double v : paintDoubles(args, 3))
            e.values.push_back(v);
        break;
    case KxDRAWPM_POLYPOINT:
    case KxDRAWPM_CHAINPOINT: e.values = paintDoubles(args, 3); break;
    case KxDRAWPM_BEGINCHAIN:
    case KxDRAWPM_ENDCHAIN:
    case KxDRAWPM_SELECTPEN:
    case KxDRAWPM_SETDRAWMODE:
        e.p2 = method == KxDRAWPM_SETDRAWMODE ? p2 : 0;
        e.values = {double(intptr_t(args))};
        break;
    case KxDRAWPM_SETPEN:
        e.p2 = p1 ? p2 : -1; // -1: the pen's own value
        e.values = paintDoubles(args, 1);
        break;
    default: break;
    }
    paintSeen().port.push_back(e);
    return method == KxDRAWPM_BEGINFILLEDPOLY || method == KxDRAWPM_ENDPOLY ? 5 : 1;
}

int64_t paintWatchDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj && static_cast<KxObjectHeader*>(obj)->cl != obj && method == KxMM_CHANGED) {
        auto* t = static_cast<KxTagItem*>(args);
        paintSeen().changes.push_back(t ? t->tag : 0u);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

void paintCollectError(const char*, int32_t, const char* text, void*) {
    paintSeen().errors.push_back(text);
}

class PaintTest : public testing::Test {
  protected:
    // recorder: a recording class takes the draw port's id.
    void start(bool recorder) {
        paintSeen() = PaintSeen();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, paintCollectError, nullptr);
        ASSERT_EQ(KxRegisterRawImageClass(app_), 1);
        if (recorder) {
            ASSERT_NE(KxClassCreate(KxCLID_ROOT, KxCLID_DRAWPORT, paintRecorderDispatch, 0, KxRCA_Name,
                                    "paintrecorder", KxTAG_END),
                      nullptr);
        }
        ASSERT_EQ(KxRegisterPostEffectPaintingClass(app_), 1);
        ASSERT_EQ(KxRegisterPostEffectPaintingClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_POSTEFFECTPAINTING, paintWatchClass, paintWatchDispatch, 0, KxRCA_Name,
                                "paintwatch", KxTAG_END),
                  nullptr);
        const char* name = nullptr;
        KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &name, KxTAG_END);
        colour_ = name ? name : "";
    }
    void TearDown() override {
        // Paintings first: their image settings hold references to the images.
        for (void* o : paintings_)
            KxObjectDelete(o);
        for (void* o : objects_)
            KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
        if (app_) KxAppDelete(app_);
    }
    // The test holds one reference to each image.
    void* keep(void* o) {
        EXPECT_NE(o, nullptr);
        if (o) objects_.push_back(o);
        if (o) KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        return o;
    }
    // A raw image; with channels, a begun one with a three-component double colour channel.
    void* image(int32_t w, int32_t h, bool channels) {
        void* img = keep(KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, w, KxDTYPEA_Height, h,
                                        KxRAWIA_KeepImage, 1, KxTAG_END));
        if (img && channels) {
            EXPECT_EQ(KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 0, KxCLID_COLORCHANNEL, KxDTYPEA_ChannelType,
                                 KxTID_FLOAT, KxDTYPEA_SubCount, 3, KxCHSETA_Name, colour_.c_str(),
                                 KxTAG_END),
                      1);
            EXPECT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 1);
        }
        return img;
    }
    template <class... A> void* painting(A... tags) {
        void* p = KxObjectCreate(paintWatchClass, tags..., KxTAG_END);
        EXPECT_NE(p, nullptr);
        if (p) paintings_.push_back(p);
        return p;
    }
    static int32_t ports() {
        int32_t n = -1;
        KxGetClassAttrs(KxCLID_DRAWPORT, KxRCA_InstanceCount, &n, KxTAG_END);
        return n;
    }
    static std::vector<uint32_t> methods() {
        std::vector<uint32_t> m;
        for (const PortEvent& e : paintSeen().port)
            m.push_back(e.method);
        return m;
    }
    KxApp* app_ = nullptr;
    std::vector<void*> objects_, paintings_;
    std::string colour_;
};

class EffectPaintingProtocol : public PaintTest {
  protected:
    void SetUp() override { start(true); }
};

class EffectPaintingImage : public PaintTest {
  protected:
    void SetUp() override { start(false); }
};

int64_t paintArg(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

TEST_F(EffectPaintingProtocol, ClassTable) {
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
    };
    for (const Row& r : {Row{KxCLID_2DPAINTING, "kxpaintc", KxCLID_MODEL},
                         Row{KxCLID_POSTEFFECTPAINTING, "kxeffpnt", KxCLID_2DPAINTING}}) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.name;
        const char* name = nullptr;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxTAG_END);
        EXPECT_STREQ(name, r.name);
        ASSERT_NE(cl->super, nullptr);
        EXPECT_EQ(cl->super->hdr.clid, r.super) << r.name;
    }
}

TEST_F(EffectPaintingProtocol, AttributesClampAndAnnounceTheirChanges) {
    void* p = painting();
    ASSERT_NE(p, nullptr);
    int32_t width = 0, filled = -1;
    double c[4] = {-1, -1, -1, -1};
    KxGetAttrs(p, Kx2DPAINA_LineWidth, &width, Kx2DPAINA_Filled, &filled, Kx2DPAINA_Color, c, KxTAG_END);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(filled, 0);
    EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_TRUE(paintSeen().changes.empty());
    struct Case {
        int64_t set, want;
    };
    for (const Case& k : {Case{0, 1}, Case{5000, 1000}, Case{-3, 1}, Case{7, 7}, Case{1000, 1000}}) {
        KxSetAttrs(p, Kx2DPAINA_LineWidth, k.set, KxTAG_END);
        KxGetAttrs(p, Kx2DPAINA_LineWidth, &width, KxTAG_END);
        EXPECT_EQ(width, k.want) << k.set;
    }
    double rgbw[4] = {0.2, 0.4, 0.6, 0.8};
    KxSetAttrs(p, Kx2DPAINA_Color, rgbw, Kx2DPAINA_Filled, 1, KxTAG_END);
    KxGetAttrs(p, Kx2DPAINA_Filled, &filled, Kx2DPAINA_Color, c, KxTAG_END);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(std::vector<double>(c, c + 4), std::vector<double>(rgbw, rgbw + 4));
    std::vector<uint32_t> want(5, Kx2DPAINA_LineWidth);
    want.push_back(Kx2DPAINA_Color);
    want.push_back(Kx2DPAINA_Filled);
    EXPECT_EQ(paintSeen().changes, want);
    // Setting the colour without a port only stores it.
    EXPECT_TRUE(paintSeen().port.empty());
    void* q = painting(Kx2DPAINA_LineWidth, 0, Kx2DPAINA_Filled, 1);
    KxGetAttrs(q, Kx2DPAINA_LineWidth, &width, Kx2DPAINA_Filled, &filled, KxTAG_END);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(paintSeen().changes.size(), want.size()); // creation tags announce nothing
}

TEST_F(EffectPaintingProtocol, InitializeSetsModesAndPens) {
    void* p = painting();
    double rgbw[4] = {0.25, 0.5, 0.75, 0.9};
    KxSetAttrs(p, Kx2DPAINA_Color, rgbw, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, image(640, 480, false)), 1);
    std::vector<PortEvent> want;
    for (int64_t sub = 0; sub < 3; ++sub)
        want.push_back({KxDRAWPM_SETDRAWMODE, sub, {1}});
    auto pens = [&](const double* v) {
        for (int32_t pen = 0; pen < 3; ++pen) {
            want.push_back({KxDRAWPM_SELECTPEN, 0, {double(pen)}});
            want.push_back({KxDRAWPM_SETPEN, -1, {pen < 2 ? v[3] : 0.0}});
            for (int64_t sub = 0; sub < 3; ++sub)
                want.push_back({KxDRAWPM_SETPEN, sub, {v[sub]}});
        }
    };
    pens(rgbw);
    ASSERT_GE(paintSeen().port.size(), 1u);
    EXPECT_EQ(paintSeen().port.front().method, KxDRAWPM_INITIALIZE);
    EXPECT_EQ(std::vector<PortEvent>(paintSeen().port.begin() + 1, paintSeen().port.end()), want);
    // After INITIALIZE a new colour sets the pens at once.
    paintSeen().port.clear();
    want.clear();
    double next[4] = {1, 0, 0.5, 0.3};
    KxSetAttrs(p, Kx2DPAINA_Color, next, KxTAG_END);
    pens(next);
    EXPECT_EQ(paintSeen().port, want);
}

TEST_F(EffectPaintingProtocol, PointsAreScaledByAspectAndPenWidth) {
    struct Case {
        int32_t w, h, line;
        double aspect, pen;
    };
    const Case cases[] = {{640, 480, 4, 0.75, 0.00625}, {200, 400, 1000, 2.0, 5.0}, {0, 5, 4, 5.0, 4.0}};
    for (const Case& c : cases) {
        void* p = painting(Kx2DPAINA_LineWidth, c.line);
        const double a[2] = {0.5, 0.5}, b[2] = {1.0, 0.25};
        // Without a port nothing is drawn.
        EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_LINE, paintArg(a), 0, const_cast<double*>(b)), paintArg(p));
        EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_ENDPOLY, 0, 0, nullptr), 0);
        EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_PIXELDISTANCE, 0, paintArg(a), const_cast<double*>(b)), 0);
        ASSERT_TRUE(paintSeen().port.empty());
        ASSERT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, image(c.w, c.h, false)), 1);
        paintSeen().port.clear();
        KxSendMsgA3(p, Kx2DPAINTM_LINE, paintArg(a), 0, const_cast<double*>(b));
        KxSendMsgA3(p, Kx2DPAINTM_PIXEL, 0, 0, const_cast<double*>(b));
        KxSendMsgA3(p, Kx2DPAINTM_DISC, 0, 0, const_cast<double*>(a));
        const std::vector<PortEvent> want = {
            {KxDRAWPM_LINE, 0, {0.5, 0.5 * c.aspect, c.pen, 1.0, 0.25 * c.aspect, c.pen}},
            {KxDRAWPM_PIXEL, 0, {1.0, 0.25 * c.aspect}},
            {KxDRAWPM_DISC, 0, {0.5, 0.5 * c.aspect, 0, 0, c.pen}}};
        ASSERT_EQ(paintSeen().port.size(), want.size()) << c.w;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(paintSeen().port[i].method, want[i].method);
            ASSERT_EQ(paintSeen().port[i].values.size(), want[i].values.size());
            for (size_t k = 0; k < want[i].values.size(); ++k)
                EXPECT_DOUBLE_EQ(paintSeen().port[i].values[k], want[i].values[k])
                    << c.w << " " << i << " " << k;
        }
        paintSeen().port.clear();
    }
}

TEST_F(EffectPaintingProtocol, ChainsAndFilledPolygonsSendTheirSequences) {
    struct Case {
        int32_t filled;
        int64_t chainArg, beginAnswer, endAnswer;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {{0,
                           1,
                           0,
                           1,
                           {KxDRAWPM_BEGINCHAIN, KxDRAWPM_CHAINPOINT, KxDRAWPM_CHAINPOINT,
                            KxDRAWPM_CHAINPOINT, KxDRAWPM_ENDCHAIN}},
                          {1,
                           0,
                           5,
                           5,
                           {KxDRAWPM_BEGINFILLEDPOLY, KxDRAWPM_POLYPOINT, KxDRAWPM_POLYPOINT,
                            KxDRAWPM_POLYPOINT, KxDRAWPM_ENDPOLY}}};
    for (const Case& c : cases) {
        void* p = painting(Kx2DPAINA_Filled, c.filled);
        ASSERT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, image(100, 50, false)), 1);
        paintSeen().port.clear();
        EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_BEGINPOLY, 0, 0, KxArgWord(c.chainArg)), c.beginAnswer);
        const double pts[3][2] = {{0.1, 0.2}, {0.5, 0.8}, {0.9, 0.2}};
        for (const auto& pt : pts)
            EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_POLYPOINT, 0, 0, const_cast<double*>(pt)), paintArg(p));
        EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_ENDPOLY, 0, 0, nullptr), c.endAnswer);
        EXPECT_EQ(methods(), c.want) << "filled " << c.filled;
        const PortEvent& second = paintSeen().port[2];
        EXPECT_EQ(second.values, (std::vector<double>{0.5, 0.4, 0.04}));
        if (!c.filled) {
            EXPECT_EQ(paintSeen().port.front().values, std::vector<double>{double(c.chainArg)});
            EXPECT_EQ(paintSeen().port.back().values, std::vector<double>{double(c.chainArg)});
        }
    }
}

// A second INITIALIZE used to make a new draw port and leave the first one allocated.
TEST_F(EffectPaintingProtocol, SecondInitializeReplacesThePort) {
    void* p = painting();
    void* img = image(64, 64, false);
    EXPECT_EQ(ports(), 0);
    ASSERT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, img), 1);
    EXPECT_EQ(ports(), 1);
    ASSERT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, img), 1);
    EXPECT_EQ(ports(), 1);
    EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_UNINITIALIZE, 0, 0, nullptr), paintArg(p));
    EXPECT_EQ(ports(), 0);
    EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, img), 1);
    EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, nullptr), 0);
    EXPECT_EQ(ports(), 0);
    ASSERT_FALSE(paintSeen().errors.empty());
    EXPECT_NE(paintSeen().errors.back().find("without an image"), std::string::npos);
}

// Drawing through the real port into a 16 by 8 image (aspect 0.5): which pixels take the colour. Shapes
// stay within half the image each way, as the port wraps to the nearest copy of each point.
TEST_F(EffectPaintingImage, DrawsIntoTheColourChannel) {
    struct Case {
        const char* what;
        int32_t line;
        std::vector<std::pair<int, int>> inked, clean;
        void (*draw)(void* p);
    };
    static auto at = [](double px, double py) { return std::vector<double>{px / 16, py / 8}; };
    static auto chain = [](void* p, int64_t closed) {
        KxSendMsgA3(p, Kx2DPAINTM_BEGINPOLY, 0, 0, KxArgWord(closed));
        for (auto q : {at(4.5, 1.5), at(10.5, 1.5), at(10.5, 4.5)})
            KxSendMsgA3(p, Kx2DPAINTM_POLYPOINT, 0, 0, q.data());
        KxSendMsgA3(p, Kx2DPAINTM_ENDPOLY, 0, 0, nullptr);
    };
    const Case cases[] = {
        {"pixel",
         1,
         {{5, 2}},
         {{4, 2}, {6, 2}, {5, 3}, {5, 1}},
         [](void* p) {
             auto q = at(5.5, 2.5);
             KxSendMsgA3(p, Kx2DPAINTM_PIXEL, 0, 0, q.data());
         }},
        {"line",
         1,
         {{5, 2}, {7, 2}, {10, 2}},
         {{7, 6}, {0, 2}, {14, 2}},
         [](void* p) {
             auto a = at(4.5, 2.5), b = at(10.5, 2.5);
             KxSendMsgA3(p, Kx2DPAINTM_LINE, paintArg(a.data()), 0, b.data());
         }},
        {"disc",
         2,
         {{8, 4}, {7, 3}},
         {{0, 0}, {15, 7}, {3, 4}, {12, 4}, {8, 0}},
         [](void* p) {
             auto c = at(8, 4);
             KxSendMsgA3(p, Kx2DPAINTM_DISC, 0, 0, c.data());
         }},
        {"filled polygon",
         1,
         {{6, 3}, {8, 4}, {10, 4}},
         {{1, 1}, {14, 1}, {8, 7}, {3, 4}},
         [](void* p) {
             KxSetAttrs(p, Kx2DPAINA_Filled, 1, KxTAG_END);
             KxSendMsgA3(p, Kx2DPAINTM_BEGINPOLY, 0, 0, nullptr);
             for (auto q : {at(5, 2), at(11, 2), at(11, 5), at(5, 5)})
                 KxSendMsgA3(p, Kx2DPAINTM_POLYPOINT, 0, 0, q.data());
             KxSendMsgA3(p, Kx2DPAINTM_ENDPOLY, 0, 0, nullptr);
         }},
        {"open chain",
         1,
         {{6, 1}, {9, 1}, {10, 3}},
         {{7, 3}, {6, 4}, {2, 6}, {14, 7}},
         [](void* p) { chain(p, 0); }},
        {"closed chain",
         1,
         {{6, 1}, {9, 1}, {10, 3}, {7, 3}},
         {{6, 5}, {2, 6}, {14, 7}},
         [](void* p) { chain(p, 1); }},
    };
    const double rgbw[4] = {1.0, 0.5, 0.25, 1.0};
    for (const Case& c : cases) {
        void* img = image(16, 8, true);
        void* p = painting(Kx2DPAINA_LineWidth, c.line, Kx2DPAINA_Color, rgbw);
        ASSERT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, img), 1);
        c.draw(p);
        auto px = [&](int x, int y) {
            std::vector<double> v(3, -1.0);
            KxSendMsgA3(img, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(colour_.c_str()));
            KxSendMsgA3(img, KxDTYPEM_GETPIXELFLOAT, x, y, v.data());
            return v;
        };
        // Edges are antialiased: an inked pixel is mostly covered and has the pen's hue.
        for (auto [x, y] : c.inked) {
            std::vector<double> v = px(x, y);
            EXPECT_GT(v[0], 0.3) << c.what << " at " << x << "," << y;
            EXPECT_NEAR(v[1], 0.5 * v[0], 1e-12) << c.what << " at " << x << "," << y;
            EXPECT_NEAR(v[2], 0.25 * v[0], 1e-12) << c.what << " at " << x << "," << y;
        }
        for (auto [x, y] : c.clean)
            EXPECT_EQ(px(x, y), (std::vector<double>{0, 0, 0})) << c.what << " at " << x << "," << y;
        if (std::string(c.what) == "pixel") EXPECT_EQ(px(5, 2), (std::vector<double>{1.0, 0.5, 0.25}));
    }
}

TEST_F(EffectPaintingImage, MapsPointsAndMeasuresDistancesInPixels) {
    void* p = painting();
    ASSERT_EQ(KxSendMsgA3(p, Kx2DPAINTM_INITIALIZE, 0, 0, image(16, 8, true)), 1);
    const double pt[2] = {5.5 / 16, 2.5 / 8};
    int32_t x = -1, y = -1;
    EXPECT_EQ(KxSendMsgA3(p, Kx2DPAINTM_MAPTOPIXELCOORDS, paintArg(pt), paintArg(&x), &y), paintArg(p));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 2);
    const double a[2] = {0, 0.5}, b[2] = {0, 1.0};
    double dist = -1;
    EXPECT_NE(KxSendMsgA3(p, Kx2DPAINTM_PIXELDISTANCE, paintArg(&dist), paintArg(a), const_cast<double*>(b)),
              0);
    EXPECT_NEAR(dist, 4.0, 1e-9); // half the height of 8
}
} // namespace
