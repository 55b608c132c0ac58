// The scene camera: creation, attributes, stored data of every version, and the lens model.
#include <cstring>

#include "camera_fixture.h"

namespace cameratest {
namespace {

const double kDefaultAngle = 2 * std::atan(0.5);

TEST_F(CameraTest, RegistrationAnswersOneAgainAndNamesTheClass) {
    EXPECT_EQ(KxRegisterCameraClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_CAMERA);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->version, KxCAMERA_VERSION);
    const char* name = nullptr;
    KxGetClassAttrs(KxCLID_CAMERA, KxRCA_Name, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "kxcamera");
    EXPECT_TRUE(KxClassIdIsOfKind(KxCLID_CAMERA, KxCLID_LEVEL));
}

TEST_F(CameraTest, NewCamerasAreNamedByTheCounter) {
    void* a = camera();
    void* b = camera();
    std::string na = static_cast<KxObjectHeader*>(a)->name, nb = static_cast<KxObjectHeader*>(b)->name;
    ASSERT_EQ(na.rfind("camera", 0), 0u) << na;
    ASSERT_EQ(nb.rfind("camera", 0), 0u) << nb;
    EXPECT_EQ(std::stoi(nb.substr(6)), std::stoi(na.substr(6)) + 1);
    void* named = keep(KxObjectCreate(KxCLID_CAMERA, KxRA_Name, "Main", KxTAG_END));
    EXPECT_STREQ(static_cast<KxObjectHeader*>(named)->name, "Main");
}

TEST_F(CameraTest, NewCameraHasItsDefaults) {
    void* c = camera();
    EXPECT_EQ(getInt(c, KxPRIMA_FaceSelection), 2);
    EXPECT_EQ(getInt(c, KxPRIMA_PointSelection), 1);
    EXPECT_EQ(getInt(c, KxCAMA_Projection), 0);
    EXPECT_EQ(getInt(c, KxCAMA_IsCurrent), 0);
    EXPECT_EQ(getInt(c, KxPRIMA_PointCount), 4);
    EXPECT_EQ(getInt(c, KxPRIMA_PointSize), 24);
    EXPECT_EQ(getInt(c, KxPRIMA_ClosedV), 0);
    EXPECT_EQ(getNum(c, KxCAMA_FilmSensitivity), 1.0);
    EXPECT_EQ(getNum(c, KxCAMA_FilmWidth), 0.03);
    EXPECT_EQ(getNum(c, KxCAMA_Fstop), 11.0);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(0, 0, -1)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(0, 0, 0)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Up), vec(0, 0.1, -0.8)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Side), vec(-0.1, 0, -0.8)));
    KxFLOATCOLOR3 flash{};
    KxGetAttrs(c, KxCAMA_Flash, &flash, KxTAG_END);
    EXPECT_EQ(flash.r, 0.5);
    char* flare = nullptr;
    KxGetAttrs(c, KxCAMA_LensFlare, &flare, KxTAG_END);
    ASSERT_NE(flare, nullptr);
    EXPECT_STREQ(flare, "");
}

TEST_F(CameraTest, SettersKeepTheirLimits) {
    void* c = camera();
    struct Case {
        uint32_t tag;
        double value, stored;
    };
    const Case cases[] = {{KxCAMA_FilmSensitivity, -1, 0}, {KxCAMA_FilmSensitivity, 2.5, 2.5},
                          {KxCAMA_SafeWidth, 1.5, 1},      {KxCAMA_SafeWidth, -0.5, 0},
                          {KxCAMA_SafeHeight, 0.25, 0.25}, {KxCAMA_Fstop, 0, 1e-8},
                          {KxCAMA_Fstop, 5.6, 5.6},        {KxCAMA_SafeHeight, std::nan(""), 0}};
    for (const Case& k : cases) {
        double v = k.value;
        KxSetAttrs(c, k.tag, &v, KxTAG_END);
        EXPECT_EQ(getNum(c, k.tag), k.stored) << k.tag << " " << k.value;
    }
    KxSetAttrs(c, KxCAMA_Projection, 0x10001, KxCAMA_DepthOfField, 1, KxCAMA_AutoExposure, 1,
               KxCAMA_NoVertPersp, 1, KxCAMA_IsCurrent, 1, KxTAG_END);
    EXPECT_EQ(getInt(c, KxCAMA_Projection), 1);
    EXPECT_EQ(getInt(c, KxCAMA_DepthOfField), 1);
    EXPECT_EQ(getInt(c, KxCAMA_AutoExposure), 1);
    EXPECT_EQ(getInt(c, KxCAMA_NoVertPersp), 1);
    EXPECT_EQ(getInt(c, KxCAMA_IsCurrent), 1);
    KxSetAttrs(c, KxPRIMA_FaceSelection, 0, KxPRIMA_PointSelection, 0, KxTAG_END);
    EXPECT_EQ(getInt(c, KxPRIMA_FaceSelection), 0);
    EXPECT_EQ(getInt(c, KxPRIMA_PointSelection), 0);
}

TEST_F(CameraTest, LensFlareNameIsOwnedAndItsOwnValueSendsNoNotice) {
    void* c = spy();
    KxSetAttrs(c, KxCAMA_LensFlare, "Glow", KxTAG_END);
    char* held = nullptr;
    KxGetAttrs(c, KxCAMA_LensFlare, &held, KxTAG_END);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "Glow");
    EXPECT_EQ(noticed(KxMM_CHANGED, KxCAMA_LensFlare), 1u);
    EXPECT_EQ(noticed(KxTTM_PREPANIMTAG, KxCAMA_LensFlare), 0u);
    KxSetAttrs(c, KxCAMA_LensFlare, held, KxTAG_END);
    EXPECT_EQ(noticed(KxMM_CHANGED, KxCAMA_LensFlare), 1u);
    KxSetAttrs(c, KxCAMA_LensFlare, nullptr, KxTAG_END);
    KxGetAttrs(c, KxCAMA_LensFlare, &held, KxTAG_END);
    EXPECT_EQ(held, nullptr);
    std::string file = path("noflare.iff");
    ASSERT_TRUE(writeShape(c, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    KxGetAttrs(back, KxCAMA_LensFlare, &held, KxTAG_END);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "");
}

TEST_F(CameraTest, SetAnnouncesWhatAttributesDependOn) {
    void* c = spy();
    double angle = 1.0, width = 0.05, fs = 2;
    KxSetAttrs(c, KxCAMA_Angle, &angle, KxTAG_END);
    EXPECT_EQ(noticed(KxTTM_PREPANIMTAG, KxCAMA_FocalLength), 1u);
    EXPECT_EQ(noticed(KxTTM_CHANGEANIMATEDTAGVALUE, KxCAMA_AspectRatio), 1u);
    EXPECT_EQ(noticed(KxTTM_PREPANIMTAG, KxCAMA_Angle), 0u);
    EXPECT_EQ(noticed(KxMM_CHANGED, KxCAMA_Angle), 1u);
    camRec().notices.clear();
    KxSetAttrs(c, KxCAMA_FilmWidth, &width, KxCAMA_FilmSensitivity, &fs, KxTAG_END);
    EXPECT_EQ(noticed(KxTTM_PREPANIMTAG, KxCAMA_AspectRatio), 1u);
    EXPECT_EQ(noticed(KxTTM_PREPANIMTAG, KxCAMA_FilmSensitivity), 1u);
    camRec().notices.clear();
    KxVECTOR to{0, 0, 3};
    KxSetAttrs(c, KxCAMA_To, &to, KxTAG_END);
    EXPECT_EQ(noticed(KxMM_CHANGED, KxCAMA_To), 0u);
}

TEST_F(CameraTest, PointLocalMessagesCheckTheIndex) {
    void* c = camera();
    KxVECTOR v{5, 5, 5};
    EXPECT_EQ(KxSendMsgA3(c, KxCAMM_SETPOINTLOCAL, 4, 0, &v), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxCAMM_SETPOINTLOCAL, -1, 0, &v), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxCAMM_GETPOINTLOCAL, 4, 0, &v), 0);
    EXPECT_TRUE(near(v, vec(5, 5, 5)));
    EXPECT_TRUE(near(local(c, 3), vec(-0.1, 0, -0.8)));
    EXPECT_EQ(KxSendMsgA3(c, KxCAMM_SETPOINTLOCAL, 1, 0, &v), 1);
    EXPECT_TRUE(near(local(c, 1), vec(5, 5, 5)));
}

TEST_F(CameraTest, DescriptionTableFirstRowWins) {
    void* c = camera();
    char buf[64] = {};
    struct Case {
        uint32_t tag;
        const char* name;
    };
    const Case cases[] = {{KxCAMA_Position, "From"},
                          {KxCAMA_From, "From"},
                          {KxCAMA_Flash, "Flash"},
                          {KxCAMA_Angle, "View Angle"},
                          {KxCAMA_Scale, "CameraScale"}};
    for (const Case& k : cases) {
        ASSERT_NE(KxSendMsgA3(c, KxRM_NAMEFORTAG, k.tag, 0, buf), 0) << k.name;
        EXPECT_STREQ(buf, k.name);
    }
    KxTagDescr d{};
    ASSERT_EQ(KxSendMsgA3(c, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("From"), 0, &d), 1);
    EXPECT_EQ(d.tag, KxCAMA_Position);
    EXPECT_EQ(d.name, nullptr);
    ASSERT_EQ(KxSendMsgA3(c, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("View Angle"), 0, &d), 1);
    EXPECT_EQ(d.rotRep, 1);
}

TEST_F(CameraTest, PlacedByEyeTargetAndHandlesUnderAMovedParent) {
    void* parent = keep(level());
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[0] = m.m[5] = m.m[10] = 2;
    m.m[3] = 1, m.m[7] = -3, m.m[11] = 4;
    KxSetAttrs(parent, KxPRIMA_Matrix, &m, KxTAG_END);
    KxVECTOR eye{10, 2, 0}, target{10, 2, 10}, up{10, 3, 2}, side{9, 2, 2};
    void* c = KxObjectCreate(KxCLID_CAMERA, KxCAMA_Position, &eye, KxCAMA_Direction, &target, KxCAMA_Up, &up,
                             KxCAMA_Side, &side, KxTAG_END);
    ASSERT_NE(c, nullptr);
    KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, c);
    // Placed before it had a parent: its points are object-space values; place them again now.
    KxSetAttrs(c, KxCAMA_Position, &eye, KxCAMA_Direction, &target, KxCAMA_Up, &up, KxCAMA_Side, &side,
               KxTAG_END);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), eye));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), target));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Up), up));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Side), side));
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 10, 1e-9);
    EXPECT_NEAR(getNum(c, KxCAMA_Angle), 2 * std::atan(0.5), 1e-12);
    KxCOORDSYS cs{};
    KxGetAttrs(c, KxCAMA_CoordSys, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.origin, eye));
    EXPECT_TRUE(near(cs.zaxis, vec(0, 0, 1)));
    EXPECT_TRUE(near(cs.yaxis, vec(0, 1, 0)));
    EXPECT_TRUE(near(cs.xaxis, vec(1, 0, 0)));
}

// ---- stored data ----

TEST_F(CameraTest, WritesAndReadsBackFieldForField) {
    void* c = camera();
    KxVECTOR eye{1, 2, 3}, target{1, 2, 9}, up{1, 2.5, 4}, side{0.3, 2, 4};
    KxFLOATCOLOR3 flash{0.1, 0.2, 0.3};
    double fs = 0.7, fw = 0.036, fstop = 4, sw = 0.9, sh = 0.8;
    std::string longName(600, 'x');
    KxSetAttrs(c, KxCAMA_Position, &eye, KxCAMA_Direction, &target, KxCAMA_Up, &up, KxCAMA_Side, &side,
               KxCAMA_Flash, &flash, KxCAMA_FilmSensitivity, &fs, KxCAMA_Fstop, &fstop, KxCAMA_SafeWidth, &sw,
               KxCAMA_SafeHeight, &sh, KxCAMA_Projection, 1, KxCAMA_IsCurrent, 1, KxCAMA_DepthOfField, 1,
               KxCAMA_NoVertPersp, 1, KxPRIMA_FaceSelection, 0, KxCAMA_LensFlare, longName.c_str(),
               KxTAG_END);
    KxSetAttrs(c, KxCAMA_FilmWidth, &fw, KxTAG_END);
    std::string file = path("round.iff");
    ASSERT_TRUE(writeShape(c, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(KxObjectIsOfKind(back, KxCLID_CAMERA));
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(near(local(back, i), local(c, i), 1e-15))
            << i << show(local(back, i)) << show(local(c, i));
    for (uint32_t t :
         {KxCAMA_FilmSensitivity, KxCAMA_FilmWidth, KxCAMA_Fstop, KxCAMA_SafeWidth, KxCAMA_SafeHeight})
        EXPECT_EQ(getNum(back, t), getNum(c, t)) << t;
    for (uint32_t t : {KxCAMA_Projection, KxCAMA_IsCurrent, KxCAMA_DepthOfField, KxCAMA_NoVertPersp,
                       KxCAMA_AutoExposure, KxPRIMA_FaceSelection, KxPRIMA_PointSelection})
        EXPECT_EQ(getInt(back, t), getInt(c, t)) << t;
    KxFLOATCOLOR3 f2{};
    KxGetAttrs(back, KxCAMA_Flash, &f2, KxTAG_END);
    EXPECT_EQ(memcmp(&f2, &flash, sizeof f2), 0);
    char* name = nullptr;
    KxGetAttrs(back, KxCAMA_LensFlare, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), longName);
}

// Writes the camera's own fields as a program of data version v wrote them.
struct OldCamera {
    int32_t version;
    int32_t fieldsToWrite = 1000; // stop after this many fields (to cut the record)
};
OldCamera& oldCamera() {
    static OldCamera o;
    return o;
}

void writeOldCamera(void* w) {
    const int32_t v = oldCamera().version;
    int32_t left = oldCamera().fieldsToWrite;
    auto word = [&](int32_t x) {
        if (left-- > 0) KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(x)));
    };
    auto flt = [&](double x) {
        if (left-- > 0) KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &x);
    };
    auto lng = [&](int32_t x) {
        if (left-- > 0) KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(x));
    };
    auto vecw = [&](double x, double y, double z) {
        flt(x);
        flt(y);
        flt(z);
    };
    word(0x10); // flags: depth of field
    word(1);    // projection
    flt(0.25);  // film sensitivity
    flt(0.05);  // film width
    flt(8);     // f-stop
    const char* old = v <= 1 ? "fffllffff" : v == 2 ? "fffllfff" : v <= 4 ? "ffllfff" : "";
    for (const char* k = old; *k; k++)
        *k == 'f' ? flt(99) : lng(99);
    word(1); // current
    if (v < 4)
        for (int i = 0; i < 4; i++)
            vecw(7, 7, 7);
    if (v >= 2) vecw(0.9, 0.8, 0.7);
    if (v >= 4 && v <= 7) flt(6); // distance to the target
    if (v >= 5 && left-- > 0) KxSendMsgA3(w, KxFM_WRITESTR, 0, 0, const_cast<char*>("Flare"));
    if (v >= 6) vecw(1, 2, 3);
    if (v >= 7) {
        flt(0.5);
        flt(0.6);
    }
    if (v >= 8) {
        vecw(1, 2, 10);
        vecw(1, 2.4, 3.5);
    }
    if (v >= 9) vecw(0.6, 2, 3.5);
}

TEST_F(CameraTest, ReadsEveryDataVersion) {
    for (int32_t v = 0; v <= 10; v++) {
        void* c = camera();
        oldCamera() = OldCamera{v};
        std::string file = path(("v" + std::to_string(v) + ".iff").c_str());
        ASSERT_TRUE(writeShape(c, file, KxCLID_CAMERA, v, writeOldCamera)) << v;
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr) << v;
        EXPECT_EQ(getInt(back, KxCAMA_Projection), 1) << v;
        EXPECT_EQ(getInt(back, KxCAMA_IsCurrent), 1) << v;
        EXPECT_EQ(getInt(back, KxCAMA_DepthOfField), 1) << v;
        EXPECT_EQ(getNum(back, KxCAMA_FilmWidth), 0.05) << v;
        EXPECT_EQ(getNum(back, KxCAMA_Fstop), 8) << v;
        // Before version 10 both handle kinds are offered; from 10 the flags stand as stored.
        EXPECT_EQ(getInt(back, KxPRIMA_FaceSelection), v < 10 ? 2 : 0) << v;
        EXPECT_EQ(getInt(back, KxPRIMA_PointSelection), v < 10 ? 1 : 0) << v;
        KxFLOATCOLOR3 flash{};
        KxGetAttrs(back, KxCAMA_Flash, &flash, KxTAG_END);
        EXPECT_EQ(flash.r, v >= 2 ? 0.9 : 0.5) << v;
        char* name = nullptr;
        KxGetAttrs(back, KxCAMA_LensFlare, &name, KxTAG_END);
        ASSERT_NE(name, nullptr) << v;
        EXPECT_STREQ(name, v >= 5 ? "Flare" : "") << v;
        EXPECT_EQ(getNum(back, KxCAMA_SafeWidth), v >= 7 ? 0.5 : 1.0) << v;
        KxVECTOR eye = local(back, 0), target = local(back, 1), up = local(back, 2), side = local(back, 3);
        if (v < 6) {
            EXPECT_TRUE(near(eye, vec(0, 0, -1))) << v;
            EXPECT_TRUE(near(up, vec(0, 0.1, -0.8))) << v;
        } else {
            EXPECT_TRUE(near(eye, vec(1, 2, 3))) << v;
        }
        if (v == 6 || v == 7) {
            EXPECT_TRUE(near(target, vec(1, 2, 9))) << v;
            EXPECT_TRUE(near(up, vec(1, 2.5, 4))) << v;
            EXPECT_TRUE(near(side, vec(1.5, 2, 4))) << v;
        }
        if (v >= 8) {
            EXPECT_TRUE(near(target, vec(1, 2, 10))) << v;
            EXPECT_TRUE(near(up, vec(1, 2.4, 3.5))) << v;
        }
        if (v == 8) {
            EXPECT_TRUE(near(side, vec(1.5, 2, 4)));
        }
        if (v >= 9) {
            EXPECT_TRUE(near(side, vec(0.6, 2, 3.5))) << v;
        }
        EXPECT_TRUE(finiteFrame(back)) << v;
    }
}

TEST_F(CameraTest, CutDataIsAClearErrorAtEveryField) {
    for (int32_t v : {3, 5, 10}) {
        // Count the fields of the full record first.
        int32_t fields = 0;
        for (int32_t n = 1; n < 200; n++) {
            oldCamera() = OldCamera{v, n};
            void* c = camera();
            std::string file = path(("count" + std::to_string(v) + "-" + std::to_string(n) + ".iff").c_str());
            ASSERT_TRUE(writeShape(c, file, KxCLID_CAMERA, v, writeOldCamera));
            reports_.clear();
            void* back = loadShape(file);
            if (back) {
                fields = n;
                break;
            }
            EXPECT_TRUE(reported("cut short")) << "version " << v << " after " << n << " fields";
        }
        EXPECT_GT(fields, 8) << v;
    }
}

// ---- lens model ----

TEST_F(CameraTest, NewCameraLensValues) {
    void* c = camera();
    EXPECT_NEAR(getNum(c, KxCAMA_AspectRatio), 1, 1e-12);
    EXPECT_NEAR(getNum(c, KxCAMA_Scale), 1, 1e-12);
    EXPECT_NEAR(getNum(c, KxCAMA_FocalLength), 0.03, 1e-14);
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 1, 1e-12);
    EXPECT_NEAR(getNum(c, KxCAMA_Angle), kDefaultAngle, 1e-12);
    EXPECT_NEAR(getNum(c, KxCAMA_FilmHeight), 0.03, 1e-14);
}

TEST_F(CameraTest, LensSettersReadBackByTheFormulas) {
    struct Case {
        const char* what;
        uint32_t tag;
        double value;
        int32_t projection;
        double angle, scale, aspect, focal, filmHeight;
    };
    const double half = 2 * std::atan(1.0);
    const Case cases[] = {
        {"focal length halved doubles the frame", KxCAMA_FocalLength, 0.015, 0, half, 0.5, 1, 0.015, 0.03},
        {"film width doubled keeps the film height", KxCAMA_FilmWidth, 0.06, 0, kDefaultAngle, 1, 0.5, 0.06,
         0.03},
        {"film height", KxCAMA_FilmHeight, 0.06, 0, kDefaultAngle, 1, 2, 0.03, 0.06},
        {"aspect ratio", KxCAMA_AspectRatio, 0.75, 0, kDefaultAngle, 1, 0.75, 0.03, 0.0225},
        {"angle", KxCAMA_Angle, 1.2, 0, 1.2, 0.5 / std::tan(0.6), 1, 0.015 / std::tan(0.6), 0.03},
        {"angle of 4 is the limit", KxCAMA_Angle, 4, 0, 3.1415895120073465,
         0.5 / std::tan(3.1415895120073465 / 2), 1, 0.015 / std::tan(3.1415895120073465 / 2), 0.03},
        {"angle 0 is 1e-9", KxCAMA_Angle, 0, 0, 1e-9, 0.5 / 1e-7, 1, 0.015 / 5e-10, 0.03},
        {"scale", KxCAMA_Scale, 2, 0, 2 * std::atan(0.25), 2, 1, 0.06, 0.03},
        {"scale 0 is 1e-9", KxCAMA_Scale, 0, 0, 2 * std::atan(5e8), 1e-9, 1, 0.015 / 5e8, 0.03},
        {"parallel angle changes nothing", KxCAMA_Angle, 1.0, 1, 0, 5, 1, 0.15, 0.03},
        {"parallel scale", KxCAMA_Scale, 4, 1, 0, 4, 1, 0.12, 0.03},
    };
    for (const Case& k : cases) {
        void* c = camera();
        KxSetAttrs(c, KxCAMA_Projection, k.projection, KxTAG_END);
        double v = k.value;
        KxSetAttrs(c, k.tag, &v, KxTAG_END);
        EXPECT_NEAR(getNum(c, KxCAMA_Angle), k.angle, 1e-9 * std::fmax(1, k.angle)) << k.what;
        EXPECT_NEAR(getNum(c, KxCAMA_Scale), k.scale, 1e-9 * std::fmax(1, k.scale)) << k.what;
        EXPECT_NEAR(getNum(c, KxCAMA_AspectRatio), k.aspect, 1e-9) << k.what;
        EXPECT_NEAR(getNum(c, KxCAMA_FocalLength), k.focal, 1e-9 * std::fmax(1, k.focal)) << k.what;
        EXPECT_NEAR(getNum(c, KxCAMA_FilmHeight), k.filmHeight, 1e-9) << k.what;
        // The handles keep their depth in front of the eye.
        EXPECT_NEAR(local(c, 2).z, -0.8, 1e-9) << k.what;
        EXPECT_NEAR(local(c, 3).z, -0.8, 1e-9) << k.what;
        EXPECT_TRUE(finiteFrame(c)) << k.what;
    }
}

TEST_F(CameraTest, FocusingDistanceMovesTheTargetAlongTheView) {
    void* c = camera();
    double d = 5;
    KxSetAttrs(c, KxCAMA_FocusingDistance, &d, KxTAG_END);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(0, 0, 4)));
    d = 0;
    KxSetAttrs(c, KxCAMA_FocusingDistance, &d, KxTAG_END);
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 1e-8, 1e-15);
    EXPECT_NEAR(local(c, 1).z, -1 + 1e-8, 1e-15);
    EXPECT_TRUE(finiteFrame(c));
}

TEST_F(CameraTest, CoordinateSystemKeepsTheHandleDepths) {
    void* c = camera();
    KxCOORDSYS cs{{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxSetAttrs(c, KxCAMA_CoordSys, &cs, KxTAG_END);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(1, 1, 1)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(1, 1, 2)));
    EXPECT_NEAR(getNum(c, KxCAMA_Scale), 0.2, 1e-12); // tangent 0.5 / 0.2
    void* d = camera();
    double scale = 1;
    KxSetAttrs(d, KxCAMA_CoordSys, &cs, KxCAMA_Scale, &scale, KxTAG_END);
    EXPECT_NEAR(getNum(d, KxCAMA_Scale), 1, 1e-12);
    KxCOORDSYS back{};
    KxGetAttrs(d, KxCAMA_CoordSys, &back, KxTAG_END);
    EXPECT_TRUE(near(back.origin, cs.origin));
    EXPECT_TRUE(near(back.zaxis, cs.zaxis));
    EXPECT_TRUE(near(back.yaxis, cs.yaxis));
}

TEST_F(CameraTest, DegenerateCamerasStillHaveAFrame) {
    void* c = camera();
    KxVECTOR eye = getVec(c, KxCAMA_Position);
    KxSetAttrs(c, KxCAMA_Direction, &eye, KxTAG_END); // target on the eye
    EXPECT_TRUE(finiteFrame(c));
    KxCOORDSYS cs{};
    KxGetAttrs(c, KxCAMA_CoordSys, &cs, KxTAG_END);
    // z falls back to the side offset x up offset, normalised.
    KxVECTOR s{-0.1, 0, 0.2}, u{0, 0.1, 0.2}, n{};
    VCross(&n, &s, &u);
    VNorm(&n);
    EXPECT_TRUE(near(cs.zaxis, n, 1e-12)) << show(cs.zaxis);
    // Every point on the eye: the frame falls back to +z and stays finite.
    for (int i = 1; i < 4; i++)
        KxSendMsgA3(c, KxCAMM_SETPOINTLOCAL, i, 0, &eye);
    EXPECT_TRUE(finiteFrame(c));
    EXPECT_NEAR(getNum(c, KxCAMA_AspectRatio), 1, 0);
    double v = 0.5;
    KxSetAttrs(c, KxCAMA_AspectRatio, &v, KxCAMA_Angle, &v, KxCAMA_FocalLength, &v, KxTAG_END);
    EXPECT_TRUE(finiteFrame(c));
    double nan = std::nan("");
    KxSetAttrs(c, KxCAMA_Scale, &nan, KxCAMA_FocusingDistance, &nan, KxTAG_END);
    EXPECT_TRUE(finiteFrame(c));
    // Positions that are not finite are not taken.
    KxVECTOR bad{nan, 0, 0};
    KxCOORDSYS badSpace{{0, 0, 0}, {1, 0, 0}, {0, nan, 0}, {0, 0, 1}};
    KxSetAttrs(c, KxCAMA_Position, &bad, KxCAMA_Up, &bad, KxCAMA_CoordSys, &badSpace, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETPOINT, 0, 0, &bad), 0);
    EXPECT_TRUE(finiteFrame(c));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), eye));
}

TEST_F(CameraTest, OtherProjectionsAreStoredAndFramedAsParallel) {
    void* c = camera();
    KxSetAttrs(c, KxCAMA_Projection, 2, KxTAG_END);
    EXPECT_EQ(getInt(c, KxCAMA_Projection), 2);
    // The frame takes the handle offsets as they are (parallel), the angle setter treats it as perspective.
    EXPECT_NEAR(getNum(c, KxCAMA_Scale), 5, 1e-12);
    double angle = 2 * std::atan(1.0);
    KxSetAttrs(c, KxCAMA_Angle, &angle, KxTAG_END);
    EXPECT_NEAR(local(c, 3).x, -0.2, 1e-12);
}

} // namespace
} // namespace cameratest
