// The view camera: its pose and derived state, clamps and clip distances, the native orientation,
// rotation, the stored data, and the point mapping between model and screen.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "filer_fixture.h"
#include "kx/kxmath.h"

namespace filertest {
namespace {

constexpr uint32_t vcamWatcherClass = 900860;
constexpr double pi = 3.1415926536;
constexpr double halfPi = 1.5707963268;

std::vector<std::pair<uint32_t, int64_t>>& notices() {
    static std::vector<std::pair<uint32_t, int64_t>> n;
    return n;
}

int64_t vcamWatcherDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_UPDATE && obj != cl) {
        notices().push_back({uint32_t(reinterpret_cast<intptr_t>(args)), p1});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

void expectNear(const KxVECTOR& v, double x, double y, double z, const std::string& what, double tol = 1e-9) {
    EXPECT_NEAR(v.x, x, tol) << what;
    EXPECT_NEAR(v.y, y, tol) << what;
    EXPECT_NEAR(v.z, z, tol) << what;
}

class VCamTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        notices().clear();
        ASSERT_EQ(KxRegisterVCamClass(app_), 1);
        ASSERT_EQ(KxRegisterVCamClass(app_), 1);
        // The monitor aspect is class-wide and may outlive a test.
        double aspect = 1.0;
        KxSetClassAttrs(KxCLID_VCAM, KxVCCA_MonitorAspect, &aspect, KxTAG_END);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, vcamWatcherClass, vcamWatcherDispatcher, 0, KxRCA_Name, "vcamwatcher",
                                KxTAG_END),
                  nullptr);
        watcher_ = KxObjectCreate(vcamWatcherClass, KxTAG_END);
        ASSERT_NE(watcher_, nullptr);
        cam_ = keep(KxObjectCreate(KxCLID_VCAM, KxVCA_Width, 200, KxVCA_Height, 200, KxTAG_END));
        ASSERT_NE(cam_, nullptr);
        path_ = dir_ + "/vcam.bin";
    }
    void TearDown() override {
        for (void* o : made_)
            KxObjectDelete(o);
        KxObjectDelete(watcher_);
        std::remove(path_.c_str());
        FilerTest::TearDown();
    }
    void* keep(void* o) {
        if (o) made_.push_back(o);
        return o;
    }
    void watch(void* cam) { KxSendMsgA3(cam, KxMM_ADDDEPENDENT, KxDEPF_DIRECT | KxDEPF_NOREF, 0, watcher_); }
    static double num(void* cam, uint32_t tag) {
        double v = -999;
        KxGetAttrs(cam, tag, &v, KxTAG_END);
        return v;
    }
    static int32_t integer(void* cam, uint32_t tag) {
        int32_t v = -999;
        KxGetAttrs(cam, tag, &v, KxTAG_END);
        return v;
    }
    static KxVECTOR vec(void* cam, uint32_t tag) {
        KxVECTOR v = {-999, -999, -999};
        KxGetAttrs(cam, tag, &v, KxTAG_END);
        return v;
    }
    static KxCOORDSYS frame(void* cam, uint32_t tag = KxVCA_CoordSys) {
        KxCOORDSYS cs = {};
        KxGetAttrs(cam, tag, &cs, KxTAG_END);
        return cs;
    }
    static void setNum(void* cam, uint32_t tag, double v) { KxSetAttrs(cam, tag, &v, KxTAG_END); }
    static void setVec(void* cam, uint32_t tag, KxVECTOR v) { KxSetAttrs(cam, tag, &v, KxTAG_END); }
    // Model point -> screen with depth.
    static KxVECTOR toScreen(void* cam, KxVECTOR p) {
        KxVECTOR r = {};
        KxVCArgs a = {};
        a.points = &p;
        a.results = &r;
        EXPECT_EQ(KxSendMsgA3(cam, KxVCM_DO3DTO2DANDSIGN, 0, 0, &a), 1);
        return r;
    }
    static std::pair<int32_t, int32_t> toPixel(void* cam, KxVECTOR p) {
        int32_t s[2] = {-1, -1};
        KxVCArgs a = {};
        a.points = &p;
        a.screen = s;
        EXPECT_EQ(KxSendMsgA3(cam, KxVCM_DO3DTO2D, 0, 0, &a), 1);
        return {s[0], s[1]};
    }
    static int64_t fromPixel(void* cam, int32_t x, int32_t y, int32_t mode, KxVECTOR* out, KxVECTOR ref = {},
                             KxVECTOR dir = {0, 0, 1}) {
        int32_t s[2] = {x, y};
        KxVCArgs a = {};
        a.points = out;
        a.screen = s;
        a.mode = mode;
        a.refPoint = ref;
        a.refDir = dir;
        return KxSendMsgA3(cam, KxVCM_DO2DTO3D, 0, 0, &a);
    }
    bool save(void* obj) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxTAG_END);
        if (!f) return false;
        bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
        KxObjectDelete(f);
        return ok;
    }
    void* load() {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxTAG_END);
        if (!f) return nullptr;
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return keep(o);
    }
    void* cam_ = nullptr;
    void* watcher_ = nullptr;
    std::vector<void*> made_;
    std::string path_;
};

TEST_F(VCamTest, NewCameraLooksAtTheOriginAlongMinusZ) {
    void* c = keep(KxObjectCreate(KxCLID_VCAM, KxTAG_END));
    ASSERT_NE(c, nullptr);
    const std::pair<uint32_t, double> values[] = {
        {KxVCA_Heading, pi},          {KxVCA_Pitching, 0},          {KxVCA_Banking, 0},
        {KxVCA_RelHeading, pi},       {KxVCA_RelPitching, 0},       {KxVCA_RelBanking, 0},
        {KxVCA_IPlaneHeading, pi},    {KxVCA_RelIPlaneHeading, pi}, {KxVCA_Scale, 1},
        {KxVCA_Distance, 1},          {KxVCA_MinClipDist, 0.1},     {KxVCA_MaxClipDist, 100},
        {KxVCA_AspectRatio, 1},       {KxVCA_ViewIPAngle, 1},
    };
    for (const auto& v : values)
        EXPECT_NEAR(num(c, v.first), v.second, 1e-9) << v.first;
    expectNear(vec(c, KxVCA_Position), 0, 0, 1, "eye");
    expectNear(vec(c, KxVCA_Aimpoint), 0, 0, 0, "aim");
    expectNear(vec(c, KxVCA_Hotpoint), 0, 0, 0, "hotpoint");
    KxCOORDSYS cs = frame(c);
    expectNear(cs.xaxis, -1, 0, 0, "x");
    expectNear(cs.yaxis, 0, 1, 0, "y");
    expectNear(cs.zaxis, 0, 0, -1, "z");
    expectNear(frame(c, KxVCA_NativeCoordSys).zaxis, 0, 0, 1, "native z");
    const std::pair<uint32_t, int32_t> ints[] = {{KxVCA_Width, 1},
                                                 {KxVCA_Height, 1},
                                                 {KxVCA_Projection, 0},
                                                 {KxVCA_KeepIPlaneOrthogonal, 0},
                                                 {KxVCA_PrivateHotp, 0},
                                                 {KxVCA_NoVertPersp, 0}};
    for (const auto& v : ints)
        EXPECT_EQ(integer(c, v.first), v.second) << v.first;
    EXPECT_NE(KxObjectIsOfKind(c, KxCLID_MODEL), 0);
}

TEST_F(VCamTest, ClampsAndClipDistances) {
    struct Case {
        uint32_t tag;
        double value;
        uint32_t readTag;
        double expected;
        uint32_t noticed; // the extra change item, 0 for none
    } cases[] = {
        {KxVCA_Distance, 0, KxVCA_Distance, 1e-8, 0},
        {KxVCA_Distance, 5e7, KxVCA_Distance, 1e6, 0},
        {KxVCA_Scale, -3, KxVCA_Scale, 1e-8, 0},
        {KxVCA_Scale, 2e6, KxVCA_Scale, 1e6, 0},
        {KxVCA_MinClipDist, 200, KxVCA_MaxClipDist, 200.00000001, KxVCA_MaxClipDist},
        {KxVCA_MinClipDist, 0, KxVCA_MinClipDist, 1e-8, 0},
        {KxVCA_MaxClipDist, 5e6, KxVCA_MaxClipDist, 1e6, 0},
        {KxVCA_MaxClipDist, 0.05, KxVCA_MinClipDist, 0.05 - 1e-8, KxVCA_MinClipDist},
    };
    for (const Case& c : cases) {
        void* cam = keep(KxObjectCreate(KxCLID_VCAM, KxTAG_END));
        watch(cam);
        notices().clear();
        setNum(cam, c.tag, c.value);
        EXPECT_NEAR(num(cam, c.readTag), c.expected, 1e-12) << c.tag << " " << c.value;
        bool extra = false;
        for (const auto& n : notices())
            if (n.first == c.noticed && n.first != c.tag) extra = true;
        EXPECT_EQ(extra, c.noticed != 0) << c.tag << " " << c.value;
        bool own = false;
        for (const auto& n : notices())
            if (n.first == c.tag) own = true;
        EXPECT_TRUE(own) << "the SET's own list is passed on";
    }
    // The eye stays Distance before the aim point.
    setNum(cam_, KxVCA_Distance, 0);
    expectNear(vec(cam_, KxVCA_Position), 0, 0, 1e-8, "eye at the clamped distance", 1e-15);
}

TEST_F(VCamTest, PositionCarriesTheAimAndAnglesOrbitIt) {
    setVec(cam_, KxVCA_Position, {2, 3, 5});
    expectNear(vec(cam_, KxVCA_Aimpoint), 2, 3, 4, "aim moves with the eye");
    setNum(cam_, KxVCA_Heading, pi / 2);
    expectNear(vec(cam_, KxVCA_Aimpoint), 2, 3, 4, "aim kept");
    // z = (sin h, 0, cos h) = (1, 0, 0): the eye one unit before the aim point.
    expectNear(vec(cam_, KxVCA_Position), 1, 3, 4, "eye orbits", 1e-9);
    setVec(cam_, KxVCA_Aimpoint, {0, 0, 0});
    expectNear(vec(cam_, KxVCA_Position), -1, 0, 0, "aim moves the eye", 1e-9);
    EXPECT_NEAR(num(cam_, KxVCA_RelHeading), pi / 2, 1e-9) << "relative heading follows";
    // An unknown tag is answered as not accepted.
    KxTagItem unknown[] = {{900999, 0, 1}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSetAttrsA(cam_, unknown), reinterpret_cast<intptr_t>(&unknown[0]));
}

TEST_F(VCamTest, KeepFacingTurnsThePlaneWithTheCamera) {
    watch(cam_);
    KxSetAttrs(cam_, KxVCA_KeepIPlaneOrthogonal, 1, KxTAG_END);
    struct Case {
        uint32_t tag;
        double value;
    } cases[] = {{KxVCA_Heading, 0.7}, {KxVCA_Pitching, -0.4}, {KxVCA_Banking, 0.3}};
    for (const Case& c : cases) {
        setNum(cam_, c.tag, c.value);
        KxVECTOR ipz = frame(cam_, KxVCA_IPCoordSys).zaxis, z = frame(cam_).zaxis;
        expectNear(ipz, -z.x, -z.y, -z.z, "plane normal faces the camera", 1e-9);
        EXPECT_NEAR(num(cam_, KxVCA_ViewIPAngle), -1, 1e-9);
    }
    // Turning the plane turns the camera back.
    notices().clear();
    setNum(cam_, KxVCA_IPlaneHeading, 0.2);
    EXPECT_NEAR(num(cam_, KxVCA_Heading), 0.2 + pi, 1e-9);
    ASSERT_FALSE(notices().empty());
    EXPECT_EQ(notices().front().first, KxVCA_CoordSys) << "a camera turned by the plane says so first";
}

TEST_F(VCamTest, NativeOrientationRoundTrip) {
    setVec(cam_, KxVCA_Position, {1, 2, 3});
    setNum(cam_, KxVCA_Heading, 0.4);
    setNum(cam_, KxVCA_Pitching, 0.2);
    setNum(cam_, KxVCA_Scale, 2.5);
    EXPECT_EQ(KxSendMsgA3(cam_, KxVCM_SETNATIVEORIENTATION, 0, 0, nullptr), reinterpret_cast<intptr_t>(cam_));
    const std::pair<uint32_t, double> rel[] = {{KxVCA_RelHeading, pi}, {KxVCA_RelPitching, 0}, {KxVCA_RelBanking, 0}};
    for (const auto& r : rel)
        EXPECT_NEAR(std::fabs(num(cam_, r.first)), r.second, 1e-7) << r.first;
    KxCOORDSYS before = frame(cam_);
    setVec(cam_, KxVCA_Position, {9, 9, 9});
    setNum(cam_, KxVCA_Banking, 1.0);
    setNum(cam_, KxVCA_Scale, 7);
    KxSetAttrs(cam_, KxVCA_Projection, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(cam_, KxVCM_GOTONATIVEORIENTATION, 0, 0, nullptr), reinterpret_cast<intptr_t>(cam_));
    KxCOORDSYS after = frame(cam_);
    expectNear(after.origin, before.origin.x, before.origin.y, before.origin.z, "eye", 1e-9);
    expectNear(after.zaxis, before.zaxis.x, before.zaxis.y, before.zaxis.z, "z", 1e-9);
    expectNear(after.yaxis, before.yaxis.x, before.yaxis.y, before.yaxis.z, "y", 1e-9);
    EXPECT_NEAR(num(cam_, KxVCA_Scale), 2.5, 1e-12);
    EXPECT_NEAR(num(cam_, KxVCA_Heading), 0.4, 1e-9);
    EXPECT_EQ(integer(cam_, KxVCA_Projection), 0);
}

TEST_F(VCamTest, RotateToMainStepsToQuarterTurns) {
    struct Case {
        uint32_t tag;
        double start;
        int64_t direction;
        double expected;
    } cases[] = {
        {KxVCA_RelHeading, 0.3, 3, halfPi},  {KxVCA_RelHeading, halfPi, 3, pi}, {KxVCA_RelHeading, halfPi, 2, 0},
        {KxVCA_RelHeading, -0.3, 2, -halfPi}, {KxVCA_RelPitching, 0, 0, halfPi}, {KxVCA_RelPitching, 0.1, 1, 0},
    };
    for (const Case& c : cases) {
        void* cam = keep(KxObjectCreate(KxCLID_VCAM, KxVCA_Width, 100, KxVCA_Height, 100, KxTAG_END));
        KxVECTOR aim = vec(cam, KxVCA_Aimpoint);
        setNum(cam, c.tag, c.start);
        EXPECT_EQ(KxSendMsgA3(cam, KxVCM_ROTATETOMAIN, 1, 0, KxArgWord(c.direction)), reinterpret_cast<intptr_t>(cam));
        EXPECT_NEAR(num(cam, c.tag), c.expected, 1e-9) << c.tag << " " << c.start << " " << c.direction;
        expectNear(vec(cam, KxVCA_Aimpoint), aim.x, aim.y, aim.z, "orbits the aim point", 1e-9);
        KxCOORDSYS cs = frame(cam);
        EXPECT_NEAR(VDist(&aim, &cs.origin), 1.0, 1e-9);
    }
}

TEST_F(VCamTest, RotateOrbitsTheAimOrTurnsAboutTheEye) {
    struct Case {
        int64_t flags;
        bool eyeFixed;
    } cases[] = {{1, false}, {9, true}};
    for (const Case& c : cases) {
        void* cam = keep(KxObjectCreate(KxCLID_VCAM, KxVCA_Width, 100, KxVCA_Height, 100, KxTAG_END));
        watch(cam);
        notices().clear();
        double dx = 0.5, dy = 0.25;
        KxVECTOR eye = frame(cam).origin, aim = vec(cam, KxVCA_Aimpoint);
        EXPECT_EQ(KxSendMsgA3(cam, KxVCM_ROTATE, reinterpret_cast<intptr_t>(&dx), reinterpret_cast<intptr_t>(&dy),
                              KxArgWord(c.flags)),
                  reinterpret_cast<intptr_t>(cam));
        EXPECT_NEAR(num(cam, KxVCA_RelHeading), pi + 0.5, 1e-9);
        EXPECT_NEAR(num(cam, KxVCA_RelPitching), 0.25, 1e-9);
        KxCOORDSYS cs = frame(cam);
        const KxVECTOR& fixed = c.eyeFixed ? eye : aim;
        const KxVECTOR moved = c.eyeFixed ? vec(cam, KxVCA_Aimpoint) : cs.origin;
        expectNear(c.eyeFixed ? cs.origin : vec(cam, KxVCA_Aimpoint), fixed.x, fixed.y, fixed.z, "fixed point", 1e-9);
        EXPECT_GT(VDist(&moved, c.eyeFixed ? &aim : &eye), 0.1);
        KxVECTOR aimNow = vec(cam, KxVCA_Aimpoint);
        EXPECT_NEAR(VDist(&cs.origin, &aimNow), 1.0, 1e-9);
        // The mapping follows the new pose: the aim point is the view centre.
        auto px = toPixel(cam, vec(cam, KxVCA_Aimpoint));
        EXPECT_EQ(px, std::make_pair(50, 50));
        ASSERT_EQ(notices().size(), 2u);
        EXPECT_EQ(notices()[0].first, KxVCA_CoordSys);
        EXPECT_EQ(notices()[1].first, KxVCA_IPCoordSys);
    }
}

TEST_F(VCamTest, ModelToScreenNumbers) {
    struct Case {
        int32_t projection;
        KxVECTOR point; // world; the camera frame is x = -X, y = Y, z = -Z, eye at (0, 0, 1)
        int32_t x, y;
        double depth;
        bool wholePixel; // lands on a whole pixel without rounding noise
    } cases[] = {
        {0, {0, 0, 0}, 100, 100, 1, true},      {0, {0.1, 0.1, 0}, 120, 80, 1, true},
        {0, {0, 0, -1}, 100, 100, 2, false},    {0, {0.1, 0.1, -1}, 110, 90, 2, false},
        {1, {0.1, 0.1, 0}, 120, 80, 1, true},   {1, {0.1, 0.1, -1}, 120, 80, 2, false},
        {0, {0.1003, -0.1003, 0}, 120, 120, 1, true},  {1, {-0.0502, 0.2, 0}, 89, 60, 1, true},
    };
    for (const Case& c : cases) {
        KxSetAttrs(cam_, KxVCA_Projection, c.projection, KxTAG_END);
        auto px = toPixel(cam_, c.point);
        if (c.wholePixel) {
            EXPECT_EQ(px, std::make_pair(c.x, c.y)) << c.projection << " " << c.point.x << " " << c.point.z;
        }
        KxVECTOR s = toScreen(cam_, c.point);
        // Screen x = 100 - 200 xc / depth with xc = -X, y = 100 - 200 Y / depth in perspective.
        double depth = c.projection ? 1.0 : c.depth;
        expectNear(s, 100 + 200 * c.point.x / depth, 100 - 200 * c.point.y / depth, c.depth, "with depth", 1e-9);
    }
    // The array forms agree with the single forms, with an object matrix.
    KxSetAttrs(cam_, KxVCA_Projection, 0, KxTAG_END);
    KxMATRIX m;
    KxMxTranslate(&m, 0.05, 0, -0.5);
    KxVECTOR pts[5] = {{0, 0, 0}, {0.1, 0.1, 0}, {-0.2, 0.1, -1}, {0.3, 0, 0.2}, {0, -0.3, -2}};
    KxVECTOR res[5] = {};
    int32_t scr[10] = {};
    KxVCArgs a = {};
    a.points = pts;
    a.results = res;
    a.screen = scr;
    a.matrix = &m;
    for (int32_t count : {3, 5}) {
        a.count = count;
        ASSERT_EQ(KxSendMsgA3(cam_, KxVCM_DO3DTO2DANDSIGNARRAY, 0, 0, &a), 1);
        ASSERT_EQ(KxSendMsgA3(cam_, KxVCM_DO3DTO2DARRAY, 0, 0, &a), 1);
        for (int32_t i = 0; i < count; i++) {
            KxVECTOR moved;
            KxMxTransform(&moved, &m, &pts[i]);
            KxVECTOR s = toScreen(cam_, moved);
            expectNear(res[i], s.x, s.y, s.z, "array with depth", 1e-9);
            auto px = toPixel(cam_, moved);
            EXPECT_EQ(std::make_pair(scr[2 * i], scr[2 * i + 1]), px);
        }
    }
}

TEST_F(VCamTest, PointsFarOutsideTheViewStayInTheIntegerRange) {
    int32_t s[2] = {0, 0};
    KxVECTOR p = {0.1, 0, 1 - 1e-300}; // nearly in the eye plane
    KxVCArgs a = {};
    a.points = &p;
    a.screen = s;
    EXPECT_EQ(KxSendMsgA3(cam_, KxVCM_DO3DTO2D, 0, 0, &a), 1);
    EXPECT_TRUE(s[0] == INT32_MAX || s[0] == INT32_MIN || s[0] == 0);
}

// Screen -> model and back gives the same pixel, for several poses and both projections.
TEST_F(VCamTest, ScreenToModelRoundTrips) {
    struct Case {
        int32_t projection;
        double heading, pitch, bank;
        int32_t noVert;
    } cases[] = {
        {0, pi, 0, 0, 0}, {1, pi, 0, 0, 0}, {0, 2.5, 0.3, 0.2, 0}, {1, 2.5, -0.3, 0.1, 0}, {0, 2.8, 0.4, 0, 1},
    };
    const std::pair<int32_t, int32_t> pixels[] = {{100, 100}, {10, 20}, {190, 150}, {60, 180}};
    for (const Case& c : cases) {
        void* cam = keep(KxObjectCreate(KxCLID_VCAM, KxVCA_Width, 200, KxVCA_Height, 200, KxVCA_Projection,
                                        c.projection, KxVCA_NoVertPersp, c.noVert, KxTAG_END));
        setNum(cam, KxVCA_Distance, 5);
        setNum(cam, KxVCA_Heading, c.heading);
        setNum(cam, KxVCA_Pitching, c.pitch);
        setNum(cam, KxVCA_Banking, c.bank);
        for (int32_t mode : {0, 4, 9}) {
            for (const auto& px : pixels) {
                KxVECTOR p = {};
                EXPECT_EQ(fromPixel(cam, px.first, px.second, mode, &p), 1);
                KxVECTOR s = toScreen(cam, p);
                EXPECT_NEAR(s.x, px.first, 1e-6) << c.heading << " mode " << mode;
                EXPECT_NEAR(s.y, px.second, 1e-6) << c.heading << " mode " << mode;
                if (mode == 0 || mode == 9) {
                    KxCOORDSYS ip = frame(cam, KxVCA_IPCoordSys);
                    KxVECTOR rel;
                    VSub(&rel, &ip.origin, &p);
                    EXPECT_NEAR(PMul(&rel, &ip.zaxis), 0, 1e-9) << "on the input plane";
                }
                // Screen point with depth back to the model (mode 7 of the float message).
                KxVECTOR back = {};
                KxVCArgs a = {};
                a.points = &back;
                a.results = &s;
                a.mode = 7;
                EXPECT_EQ(KxSendMsgA3(cam, KxVCM_DO2DFLOATTO3D, 0, 0, &a), 1);
                expectNear(back, p.x, p.y, p.z, "depth round trip", 1e-6);
            }
        }
    }
}

TEST_F(VCamTest, InputPlaneBehindTheEyeAnswersZero) {
    KxVECTOR p = {};
    EXPECT_EQ(fromPixel(cam_, 100, 100, 0, &p), 1);
    expectNear(p, 0, 0, 0, "view centre on the input plane");
    setVec(cam_, KxVCA_Hotpoint, {0, 0, 2});
    EXPECT_EQ(fromPixel(cam_, 100, 100, 0, &p), 0);
    expectNear(p, 0, 0, 2, "the point behind is still written");
}

TEST_F(VCamTest, ScreenToLinesAndPlanes) {
    setNum(cam_, KxVCA_Distance, 5);
    setNum(cam_, KxVCA_Heading, 2.7);
    setNum(cam_, KxVCA_Pitching, 0.3);
    KxVECTOR ref = {0.2, 0.1, -0.3};
    KxVECTOR target = {0.2, 0.9, -0.3}; // on the vertical line through ref
    KxVECTOR s = toScreen(cam_, target);
    int32_t x = int32_t(std::lround(s.x)), y = int32_t(std::lround(s.y));
    KxVECTOR p = {};
    fromPixel(cam_, x, y, 6, &p, ref, {0, 1, 0});
    EXPECT_NEAR(p.x, 0.2, 1e-12);
    EXPECT_NEAR(p.z, -0.3, 1e-12);
    EXPECT_NEAR(p.y, 0.9, 0.02) << "the line point under the mouse";
    // Mode 5: on the plane through ref with the given normal, under the pixel.
    KxVECTOR onPlane = {0.7, 0.1, 0.4};
    s = toScreen(cam_, onPlane);
    s.z = 0;
    KxVCArgs a = {};
    a.points = &p;
    a.results = &s;
    a.mode = 5;
    a.refPoint = ref;
    a.refDir = {0, 1, 0};
    EXPECT_EQ(KxSendMsgA3(cam_, KxVCM_DO2DFLOATTO3D, 0, 0, &a), 1);
    expectNear(p, onPlane.x, onPlane.y, onPlane.z, "mode 5", 1e-6);
    // Modes 1 and 2 project the input-plane point onto the line along the plane's x or y axis.
    KxCOORDSYS ip = frame(cam_, KxVCA_IPCoordSys);
    for (int32_t mode : {1, 2}) {
        fromPixel(cam_, 30, 40, mode, &p, ref);
        KxVECTOR rel, cross;
        VSub(&rel, &ref, &p);
        VCross(&cross, &rel, mode == 1 ? &ip.xaxis : &ip.yaxis);
        EXPECT_NEAR(VLen(&cross), 0, 1e-9) << "mode " << mode;
    }
}

// The array form maps each pixel as the single form does, in every mode.
TEST_F(VCamTest, ScreenToModelArrayMatchesSingle) {
    setNum(cam_, KxVCA_Distance, 4);
    setNum(cam_, KxVCA_Heading, 2.9);
    setNum(cam_, KxVCA_Pitching, -0.2);
    int32_t screen[6] = {100, 100, 20, 170, 180, 30};
    KxVECTOR depthPoints[3];
    for (int32_t i = 0; i < 3; i++)
        depthPoints[i] = {double(screen[2 * i]), double(screen[2 * i + 1]), 3.0};
    for (int32_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
        KxVECTOR out[3] = {};
        KxVCArgs a = {};
        a.points = out;
        a.screen = screen;
        a.results = depthPoints;
        a.count = 3;
        a.mode = mode;
        a.refPoint = {0.1, 0.2, 0.3};
        a.refDir = {0, 1, 0};
        ASSERT_EQ(KxSendMsgA3(cam_, KxVCM_DO2DTO3DARRAY, 0, 0, &a), 1);
        for (int32_t i = 0; i < 3; i++) {
            KxVECTOR one = {};
            KxVCArgs b = a;
            b.points = &one;
            b.screen = &screen[2 * i];
            b.results = &depthPoints[i];
            KxSendMsgA3(cam_, mode == 7 ? KxVCM_DO2DFLOATTO3D : KxVCM_DO2DTO3D, 0, 0, &b);
            expectNear(out[i], one.x, one.y, one.z, "mode " + std::to_string(mode), 1e-12);
        }
    }
}

TEST_F(VCamTest, DirectionPointAndViewToModel) {
    KxVECTOR p = {};
    int32_t s[2] = {120, 80};
    KxVCArgs a = {};
    a.points = &p;
    a.screen = s;
    EXPECT_EQ(KxSendMsgA3(cam_, KxVCM_DO2DTODIRPOINT, 0, 0, &a), 1);
    expectNear(p, 0.1, 0.1, 0, "direction point one unit ahead");
    KxVECTOR q = {120, 80, 0}, r = {};
    EXPECT_EQ(KxSendMsgA3(cam_, KxVCM_VIEWTOMODEL, reinterpret_cast<intptr_t>(&q), 0, &r), 1);
    expectNear(r, 0.1, 0.1, 0, "view to model on the input plane");
}

TEST_F(VCamTest, ClipLines) {
    struct Case {
        uint32_t method;
        KxVECTOR a, b;
        int64_t answer;
        KxVECTOR expected;
    } cases[] = {
        {KxVCM_CLIPLINE, {0, 0, 0}, {0, 0, 0.5}, 1, {100, 100, 10}},
        {KxVCM_CLIPLINE, {0, 0, 0}, {1, 0, 0}, 0, {-5, -5, -5}},
        {KxVCM_CLIPFARLINE, {0, 0, 0}, {0, 0, 0.5}, 1, {100, 100, 0.01}},
        {KxVCM_CLIPLINE, {0.1, 0.1, 0}, {0.1, 0.1, 5}, 1, {300, -100, 10}},
    };
    for (const Case& c : cases) {
        KxVECTOR out = {-5, -5, -5};
        EXPECT_EQ(KxSendMsgA3(cam_, c.method, reinterpret_cast<intptr_t>(&c.a), reinterpret_cast<intptr_t>(&c.b), &out),
                  c.answer);
        expectNear(out, c.expected.x, c.expected.y, c.expected.z, "clip", 1e-9);
    }
    struct General {
        KxVECTOR a, b;
        double dist;
        KxVECTOR d3, d2;
    } general[] = {
        {{0, 0, 0}, {0, 0, 0.25}, 0.5, {0, 0, 0.5}, {100, 100, 0.5}},
        {{0.1, 0.1, 0}, {0.3, 0.1, 0}, 0.5, {0.1, 0.1, 0}, {120, 80, 1}},
    };
    for (const General& g : general) {
        KxVECTOR r2 = {}, r3 = {};
        KxTagItem tags[] = {{KxVCA_MinClipDist, 0, reinterpret_cast<intptr_t>(&g.dist)},
                            {KxVCA_ClipResult2D, 0, reinterpret_cast<intptr_t>(&r2)},
                            {KxVCA_ClipResult3D, 0, reinterpret_cast<intptr_t>(&r3)},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(cam_, KxVCM_CLIPLINEGENERAL, reinterpret_cast<intptr_t>(&g.a),
                              reinterpret_cast<intptr_t>(&g.b), tags),
                  1);
        expectNear(r3, g.d3.x, g.d3.y, g.d3.z, "3D crossing", 1e-9);
        expectNear(r2, g.d2.x, g.d2.y, g.d2.z, "screen crossing", 1e-9);
    }
}

TEST_F(VCamTest, ModelViewMatrixForTheRenderer) {
    KxCOORDSYS cs = frame(cam_);
    KxMATRIX a, b;
    KxModelViewMatrix(&a, &cs, 1.0, 1.0, 0, 0, 0);
    KxModelViewMatrix(&b, &cs, 1.0, 3.0, 0, 0, 0);
    EXPECT_EQ(KxMxEqual(&a, &b), 1) << "the aspect is ignored without the use-aspect flag";
    KxModelViewMatrix(&b, &cs, 1.0, 3.0, 0, 0, 1);
    EXPECT_EQ(KxMxEqual(&a, &b), 0);
    struct Case {
        int32_t parallel;
        double scale;
        KxVECTOR p;
        double x, y;
    } cases[] = {
        {0, 1, {0, 0, 0}, 0, 0},
        {0, 1, {0.1, 0.1, 0}, -0.1, 0.1},
        {0, 2, {0.1, 0.1, -1}, -0.1, 0.1},
        {1, 2, {0.1, 0.1, -1}, -0.2, 0.2},
    };
    for (const Case& c : cases) {
        KxModelViewMatrix(&a, &cs, c.scale, 1.0, c.parallel, 0, 0);
        KxVECTOR r;
        KxMxTransform(&r, &a, &c.p);
        EXPECT_NEAR(r.x, c.x, 1e-9) << c.parallel << " " << c.scale;
        EXPECT_NEAR(r.y, c.y, 1e-9) << c.parallel << " " << c.scale;
    }
    // The camera's own ModelView is the same projection followed by the screen transform.
    KxMATRIX mv;
    KxGetAttrs(cam_, KxVCA_ModelView, &mv, KxTAG_END);
    KxModelViewMatrix(&a, &cs, 1.0, 1.0, 0, 0, 1);
    KxMATRIX screen;
    KxMxTranslate(&screen, 100, 100, 0);
    KxMxConcatScale(&screen, -200, -200, 1);
    KxMxConcat(&b, &screen, &a);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(b.m[i], mv.m[i], 1e-9) << i;
}

TEST_F(VCamTest, MonitorAspectAndSharedHotpoints) {
    void* priv = keep(KxObjectCreate(KxCLID_VCAM, KxVCA_PrivateHotp, 1, KxTAG_END));
    double aspect = 2.0;
    KxSetClassAttrs(KxCLID_VCAM, KxVCCA_MonitorAspect, &aspect, KxTAG_END);
    double read = 0;
    KxGetClassAttrs(KxCLID_VCAM, KxVCCA_MonitorAspect, &read, KxTAG_END);
    EXPECT_EQ(read, 2.0);
    EXPECT_EQ(num(cam_, KxVCA_AspectRatio), 2.0);
    EXPECT_EQ(num(priv, KxVCA_AspectRatio), 2.0);
    // The new aspect is in the screen mapping: vertical distances are divided by it.
    EXPECT_EQ(toPixel(cam_, {0.1, 0.1, 0}), std::make_pair(120, 90));
    KxVECTOR hot = {1, 2, 3};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_VCAM, KxVCCM_SETALLHOTPOINTS, 0, 0, &hot), 1);
    expectNear(vec(cam_, KxVCA_Hotpoint), 1, 2, 3, "shared hotpoint");
    expectNear(vec(priv, KxVCA_Hotpoint), 0, 0, 0, "private hotpoint kept");
    // A deleted camera is off the list.
    void* gone = KxObjectCreate(KxCLID_VCAM, KxTAG_END);
    KxObjectDelete(gone);
    aspect = 1.0;
    KxSetClassAttrs(KxCLID_VCAM, KxVCCA_MonitorAspect, &aspect, KxTAG_END);
    EXPECT_EQ(num(cam_, KxVCA_AspectRatio), 1.0);
}

TEST_F(VCamTest, StoredCameraReadsBack) {
    setVec(cam_, KxVCA_Position, {1, -2, 4});
    setNum(cam_, KxVCA_Heading, 2.2);
    setNum(cam_, KxVCA_Pitching, 0.3);
    setNum(cam_, KxVCA_Scale, 1.7);
    setNum(cam_, KxVCA_Distance, 3.5);
    setNum(cam_, KxVCA_MinClipDist, 0.25);
    setNum(cam_, KxVCA_MaxClipDist, 55);
    setVec(cam_, KxVCA_Hotpoint, {0.5, 0.5, 0.5});
    KxSetAttrs(cam_, KxVCA_Projection, 1, KxVCA_Width, 70000, KxVCA_Height, 300, KxVCA_NoVertPersp, 1, KxTAG_END);
    KxSendMsgA3(cam_, KxVCM_SETNATIVEORIENTATION, 0, 0, nullptr);
    ASSERT_TRUE(save(cam_));
    void* back = load();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(KxObjectIsOfKind(back, KxCLID_VCAM), 1);
    for (uint32_t tag : {KxVCA_Heading, KxVCA_Pitching, KxVCA_Banking, KxVCA_Scale, KxVCA_Distance,
                         KxVCA_MinClipDist, KxVCA_MaxClipDist, KxVCA_RelHeading, KxVCA_IPlaneHeading,
                         KxVCA_AspectRatio})
        EXPECT_NEAR(num(back, tag), num(cam_, tag), 1e-12) << tag;
    for (uint32_t tag : {KxVCA_Projection, KxVCA_Width, KxVCA_Height, KxVCA_NoVertPersp})
        EXPECT_EQ(integer(back, tag), integer(cam_, tag)) << tag;
    for (uint32_t tag : {KxVCA_Position, KxVCA_Aimpoint, KxVCA_Hotpoint}) {
        KxVECTOR v = vec(cam_, tag);
        expectNear(vec(back, tag), v.x, v.y, v.z, "vector", 1e-12);
    }
    KxMATRIX m1, m2;
    KxGetAttrs(cam_, KxVCA_ModelView, &m1, KxTAG_END);
    KxGetAttrs(back, KxVCA_ModelView, &m2, KxTAG_END);
    EXPECT_EQ(KxMxAlmostEqual(&m1, &m2), 1);
    // The copy is on the camera list too.
    KxVECTOR hot = {7, 7, 7};
    KxSendMsgA3(back, KxVCCM_SETALLHOTPOINTS, 0, 0, &hot);
    expectNear(vec(back, KxVCA_Hotpoint), 7, 7, 7, "loaded camera gets the shared hotpoint");
}

TEST_F(VCamTest, StoredAspectFollowsTheMonitorUnlessItDiffered) {
    struct Case {
        double monitorAtSave, cameraAspect, monitorAtLoad, expected;
    } cases[] = {{2.0, 2.0, 1.5, 1.5}, {1.0, 2.0, 1.5, 2.0}};
    for (const Case& c : cases) {
        double a = c.monitorAtSave;
        KxSetClassAttrs(KxCLID_VCAM, KxVCCA_MonitorAspect, &a, KxTAG_END);
        void* cam = keep(KxObjectCreate(KxCLID_VCAM, KxTAG_END));
        setNum(cam, KxVCA_AspectRatio, c.cameraAspect);
        ASSERT_TRUE(save(cam));
        a = c.monitorAtLoad;
        KxSetClassAttrs(KxCLID_VCAM, KxVCCA_MonitorAspect, &a, KxTAG_END);
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(num(back, KxVCA_AspectRatio), c.expected);
    }
}

TEST_F(VCamTest, CutShortFilesAnswerZero) {
    ASSERT_TRUE(save(cam_));
    std::string bytes = slurp(path_);
    ASSERT_GT(bytes.size(), 40u);
    for (size_t cut : {size_t(2), size_t(30), size_t(200)}) {
        if (cut >= bytes.size()) continue;
        FILE* out = fopen(path_.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bytes.data(), 1, bytes.size() - cut, out);
        fclose(out);
        EXPECT_EQ(load(), nullptr) << cut;
    }
}

} // namespace
} // namespace filertest

namespace filertest {
namespace {

// Rewrites a stored camera as an older data version: its class version word, the view size as
// words (before version 9) and the fields after the native distance and scale dropped (before
// version 4). The camera's data is found by its projection word `marker`.
bool vcamRewriteOld(const std::string& path, int32_t version, int16_t marker) {
    std::string bytes = slurp(path);
    const uint32_t id = KxCLID_VCAM;
    const std::string big = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0, 9};
    const std::string little = {char(id), char(id >> 8), char(id >> 16), char(id >> 24), 9, 0};
    size_t at = bytes.find(big, 4);
    bool bigEndian = at != std::string::npos;
    if (!bigEndian) at = bytes.find(little, 4);
    if (at == std::string::npos) return false;
    bytes[at + 4] = bigEndian ? 0 : char(version);
    bytes[at + 5] = bigEndian ? char(version) : 0;
    const std::string mark = bigEndian ? std::string{char(marker >> 8), char(marker)}
                                       : std::string{char(marker), char(marker >> 8)};
    size_t data = bytes.find(mark, at + 6);
    constexpr size_t size = 518, sizeAt = 98, tail = 60;
    if (data == std::string::npos || data + size > bytes.size()) return false;
    std::string cam = bytes.substr(data, size);
    if (version < 4) cam.resize(size - tail);
    // Longs to words: keep the low-order half of each.
    std::string w = bigEndian ? cam.substr(sizeAt + 2, 2) + cam.substr(sizeAt + 6, 2)
                              : cam.substr(sizeAt, 2) + cam.substr(sizeAt + 4, 2);
    cam = cam.substr(0, sizeAt) + w + cam.substr(sizeAt + 8);
    bytes = bytes.substr(0, data) + cam + bytes.substr(data + size);
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    return true;
}

// Before data version 4 there is no aim point: the eye goes Distance before the aim point the
// camera already had; later fields keep their defaults.
TEST_F(VCamTest, OldFilesWithoutAimPoint) {
    setVec(cam_, KxVCA_Aimpoint, {5, 5, 5});
    setNum(cam_, KxVCA_Distance, 2);
    setNum(cam_, KxVCA_Heading, halfPi);
    setNum(cam_, KxVCA_MinClipDist, 0.5);
    KxSetAttrs(cam_, KxVCA_Projection, 0x3579, KxTAG_END);
    ASSERT_TRUE(save(cam_));
    ASSERT_TRUE(vcamRewriteOld(path_, 3, 0x3579));
    void* back = load();
    ASSERT_NE(back, nullptr);
    expectNear(vec(back, KxVCA_Aimpoint), 0, 0, 0, "aim point of a new camera");
    expectNear(vec(back, KxVCA_Position), -2, 0, 0, "eye Distance before it", 1e-9);
    EXPECT_NEAR(num(back, KxVCA_Heading), halfPi, 1e-12);
    EXPECT_NEAR(num(back, KxVCA_MinClipDist), 0.1, 1e-12);
    EXPECT_EQ(integer(back, KxVCA_Width), 200);
}

// Version 8 keeps every field but stores the view size in words, sign-extended on reading.
TEST_F(VCamTest, VersionEightHasWordSizes) {
    KxSetAttrs(cam_, KxVCA_Projection, 0x3579, KxVCA_Width, 640, KxVCA_Height, 480, KxTAG_END);
    setNum(cam_, KxVCA_MaxClipDist, 42);
    ASSERT_TRUE(save(cam_));
    ASSERT_TRUE(vcamRewriteOld(path_, 8, 0x3579));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(integer(back, KxVCA_Width), 640);
    EXPECT_EQ(integer(back, KxVCA_Height), 480);
    EXPECT_NEAR(num(back, KxVCA_MaxClipDist), 42, 1e-12);
    EXPECT_EQ(integer(back, KxVCA_Projection), 0x3579);
}

} // namespace
} // namespace filertest
