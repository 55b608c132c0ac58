// Camera handles, faces, point moves and transformation.
#include "camera_fixture.h"

namespace cameratest {
namespace {

constexpr int64_t kFace = -90;

KxMsgArgs faceArg() {
    return reinterpret_cast<KxMsgArgs>(intptr_t(kFace));
}

TEST_F(CameraTest, SelectingAFaceSelectsItsPoints) {
    void* c = camera();
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 0, 0, faceArg()), reinterpret_cast<intptr_t>(c));
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 0, 0, faceArg()), 255);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 2, 0, nullptr), 255);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 3, 0, nullptr), 255);
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 3, 7, faceArg());
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 7);
    KxSendMsgA3(c, KxPRIMM_UNSELECTHANDLE, 0, 0, faceArg());
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 2, 0, nullptr), 0);
    // Out of range: nothing changes, answered as not selected.
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 7, 0, faceArg());
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, -1, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 7, 0, faceArg()), 0);
    uint8_t* w = nullptr;
    KxGetAttrs(c, KxPRIMA_PointsSelection, &w, KxTAG_END);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 7);
    KxSendMsgA3(c, KxPRIMM_TOGGLEHANDLE, 1, 0, nullptr);
    KxSendMsgA3(c, KxPRIMM_TOGGLEHANDLE, 1, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 1, 0, nullptr), 0);
    KxSendMsgA3(c, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 0);
}

TEST_F(CameraTest, FrustumSurfacePoints) {
    void* c = camera();
    struct Case {
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {{0, 0, vec(-0.1, 0.1, -0.8)},    {0.25, 0, vec(0.1, 0.1, -0.8)},
                          {0.5, 0, vec(0.1, -0.1, -0.8)},  {0.75, 0, vec(-0.1, -0.1, -0.8)},
                          {0.125, 0, vec(0, 0.1, -0.8)},   {0.3, 1, vec(0, 0, -1)},
                          {0, 0.5, vec(-0.05, 0.05, -0.9)}};
    for (const Case& k : cases)
        EXPECT_TRUE(near(eval(c, k.u, k.v), k.want)) << k.u << "," << k.v << " " << show(eval(c, k.u, k.v));
    KxSetAttrs(c, KxCAMA_Projection, 1, KxTAG_END);
    EXPECT_TRUE(near(eval(c, 0, 1), vec(-0.1, 0.1, -1))); // parallel: the frame moved back to the eye
}

TEST_F(CameraTest, FacesOfPerspectiveAndParallelCameras) {
    void* c = camera();
    shapetest::HookLog log;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapetest::shapeFaceHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxPRIMA_PointSpace, 0, 1},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENUMFACES, 0, 0, tags), 1);
    ASSERT_EQ(log.faces.size(), 3u);
    EXPECT_EQ(log.faces[0].corners.size(), 4u);
    EXPECT_EQ(log.faces[1].corners.size(), 3u);
    EXPECT_EQ(log.faces[2].corners.size(), 3u);
    EXPECT_EQ(log.faces[1].kind, -90);
    EXPECT_TRUE(near(log.faces[1].corners[2], vec(0, 0, -1)));
    log.faces.clear();
    KxSetAttrs(c, KxCAMA_Projection, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENUMFACESRECURSIVE, 0, 0, tags), 1);
    ASSERT_EQ(log.faces.size(), 4u);
    for (const shapetest::FaceSeen& f : log.faces)
        EXPECT_EQ(f.corners.size(), 4u);
    EXPECT_TRUE(near(log.faces[3].corners[0], vec(-0.1, 0.1, -1)));
    log.faces.clear();
    log.stopAfter = 1;
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENUMFACES, 0, 0, tags), 0);
    EXPECT_EQ(log.faces.size(), 2u);
}

TEST_F(CameraTest, FaceLoopsAndSpaces) {
    void* c = camera();
    int32_t n = -1;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(c, KxPRIMM_GETFACEPOINTLOOP, 0, 0, &n));
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(n, 5);
    EXPECT_TRUE(near(loop[0], loop[4]));
    EXPECT_TRUE(near(loop[1], vec(0.1, 0.1, -0.8)));
    KxFreeMem(loop);
    n = -1;
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACEPOINTLOOP, 4, 0, &n), 0);
    EXPECT_EQ(n, 0);
    n = -1;
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACEPOINTLOOP, 1, 1, &n), 0);
    EXPECT_EQ(n, 0);
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACESPACE, 0, 0, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(0, 0, -1)));
    EXPECT_TRUE(near(cs.xaxis, vec(0, 0, 1)));
    EXPECT_NEAR(PMul(&cs.yaxis, &cs.zaxis), 0, 1e-12);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACESPACE, 1, 0, &cs), 1);
    EXPECT_TRUE(near(cs.yaxis, vec(0, 0, 1)));
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACESPACE, 4, 0, &cs), 0);
    reports_.clear();
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACESPACE, 2, 9, &cs), 1);
    EXPECT_TRUE(reported("Invalid space"));
}

TEST_F(CameraTest, HandlesAreTheFourPoints) {
    void* c = camera();
    shapetest::HookLog log;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapetest::shapeHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENUMHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(log.handles.size(), 4u);
    EXPECT_TRUE(near(log.handles[2].p, vec(0, 0.1, -0.8)));
    EXPECT_EQ(log.handles[3].index, 3);
    log.handles.clear();
    log.stopAfter = 0;
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENUMHANDLES, 0, 0, tags), 0);
    EXPECT_EQ(log.handles.size(), 1u);
}

TEST_F(CameraTest, MovingTheEyeTurnsAboutTheTarget) {
    void* c = camera();
    KxVECTOR eye = getVec(c, KxCAMA_Position);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETPOINT, 0, 0, &eye), 1);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(0, 0, -1)));
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 1, 1e-12);
    KxVECTOR far{0, 0, -2};
    KxSendMsgA3(c, KxPRIMM_SETPOINT, 0, 0, &far);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), far));
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 2, 1e-9);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(0, 0, 0)));
    // Sideways: the camera turns about the target and keeps looking at it.
    KxVECTOR side{2, 0, 0};
    KxSendMsgA3(c, KxPRIMM_SETPOINT, 0, 0, &side);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), side, 1e-9)) << show(getVec(c, KxCAMA_Position));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(0, 0, 0), 1e-9));
    KxCOORDSYS cs{};
    KxGetAttrs(c, KxCAMA_CoordSys, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.zaxis, vec(-1, 0, 0), 1e-9));
    EXPECT_TRUE(near(cs.yaxis, vec(0, 1, 0), 1e-9));
    EXPECT_NEAR(getNum(c, KxCAMA_Angle), 2 * std::atan(0.5), 1e-9);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETPOINT, 4, 0, &side), 0);
    // The target: turns about the eye, the focusing distance follows.
    KxVECTOR target{2, 0, 3};
    KxSendMsgA3(c, KxPRIMM_SETPOINT, 1, 0, &target);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), target, 1e-9));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), side, 1e-9));
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 3, 1e-9);
    EXPECT_TRUE(finiteFrame(c));
}

TEST_F(CameraTest, MovingTheUpHandleSidewaysRollsOnlyWithTheFlag) {
    void* c = camera();
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 2, 0, nullptr);
    KxVECTOR t{0.1, 0, 0};
    KxSendMsgA3(c, KxCAMM_TRANSLATESELECTEDPOINTS, 0, 0, &t);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Up), vec(0, 0.1, -0.8)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Side), vec(-0.1, 0, -0.8)));
    KxSendMsgA3(c, KxCAMM_TRANSLATESELECTEDPOINTS, 0, 1, &t);
    KxCOORDSYS cs{};
    KxGetAttrs(c, KxCAMA_CoordSys, &cs, KxTAG_END);
    const double s = std::sqrt(0.5);
    EXPECT_TRUE(near(cs.yaxis, vec(s, s, 0), 1e-9)) << show(cs.yaxis);
    EXPECT_TRUE(near(cs.zaxis, vec(0, 0, 1), 1e-9));
    // Up along the frame's y: the frame grows in height only.
    KxVECTOR lift{0, 0, 0};
    KxSendMsgA3(c, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    void* d = camera();
    KxSendMsgA3(d, KxPRIMM_SELECTHANDLE, 2, 0, nullptr);
    lift = vec(0, 0.1, 0);
    KxSendMsgA3(d, KxCAMM_TRANSLATESELECTEDPOINTS, 0, 0, &lift);
    EXPECT_NEAR(getNum(d, KxCAMA_AspectRatio), 2, 1e-12);
    EXPECT_NEAR(getNum(d, KxCAMA_Scale), 1, 1e-12);
}

TEST_F(CameraTest, TranslatingSelectedPoints) {
    void* c = camera();
    KxVECTOR t{1, 2, 3};
    EXPECT_EQ(KxSendMsgA3(c, KxCAMM_TRANSLATESELECTEDPOINTS, 0, 0, &t), 1);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(0, 0, -1)));
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(c, KxCAMM_TRANSLATESELECTEDPOINTS, 0, 0, &t), reinterpret_cast<intptr_t>(c));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(1, 2, 2)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(1, 2, 3)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Up), vec(1, 2.1, 2.2)));
    // The eye alone with the keep flag: turned, the distance kept.
    KxSendMsgA3(c, KxPRIMM_UNSELECTHANDLE, 1, 0, nullptr);
    KxVECTOR away{0, 0, -1};
    KxSendMsgA3(c, KxCAMM_TRANSLATESELECTEDPOINTS, 0, 1, &away);
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 1, 1e-9);
}

TEST_F(CameraTest, TransformWithoutFlagsStillReports) {
    void* c = spy();
    KxVECTOR before[4];
    for (int i = 0; i < 4; i++)
        before[i] = local(c, i);
    KxTRANSFORM t{};
    KxMxIdentity(&t.matrix);
    t.pointRoutine = KxMxTransform;
    camRec().notices.clear();
    EXPECT_EQ(KxSendMsgA3(c, KxRM_TRANSFORM, 0, 0, &t), 1);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(near(local(c, i), before[i], 1e-15)) << i << show(local(c, i)) << show(before[i]);
    EXPECT_EQ(noticed(KxMM_CHANGED, KxCAMA_FocusingDistance), 1u);
    EXPECT_EQ(noticed(KxMM_CHANGED, KxPRIMA_Points), 1u);
    // A move through the matrix moves the camera as a whole.
    KxMxTranslate(&t.matrix, 0, 5, 0);
    t.flags = 0;
    KxSendMsgA3(c, KxRM_TRANSFORM, 0, 0, &t);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(0, 5, -1)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Up), vec(0, 5.1, -0.8)));
}

TEST_F(CameraTest, TransformOfSelectedPointsWeighsThem) {
    void* c = camera();
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    KxTRANSFORM t{};
    KxMxTranslate(&t.matrix, 0, 0, 2);
    t.pointRoutine = KxMxTransform;
    t.flags = 0x24; // selected points only, the matrix stays
    KxSendMsgA3(c, KxRM_TRANSFORM, 0, 0, &t);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(0, 0, 2)));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(0, 0, -1)));
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 3, 1e-12);
    // All points, the matrix left as it is.
    t.flags = 0x22;
    KxMxTranslate(&t.matrix, 1, 0, 0);
    KxSendMsgA3(c, KxRM_TRANSFORM, 0, 0, &t);
    EXPECT_TRUE(near(local(c, 0), vec(1, 0, -1)));
    EXPECT_TRUE(near(local(c, 3), vec(0.9, 0, -0.8)));
    KxMATRIX* own = nullptr;
    KxGetAttrs(c, KxPRIMA_Matrix, &own, KxTAG_END);
    if (own) {
        EXPECT_EQ(own->m[3], 0);
    }
}

TEST_F(CameraTest, EditStringFollowsTheHandleKinds) {
    void* c = camera();
    // Not being edited: no string.
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETEDITSTRING, 0, 0, nullptr), 0);
}

} // namespace
} // namespace cameratest

namespace cameratest {
namespace {

TEST_F(CameraTest, ClassTableOfTheThreeClasses) {
    struct Row {
        uint32_t clid;
        const char* name;
        int32_t super;
        int32_t version;
    };
    const Row rows[] = {{KxCLID_CAMERA, "kxcamera", int32_t(KxCLID_LEVEL), 10},
                        {KxCLID_CAMERABACKDROP, "backdrop", int32_t(KxCLID_PRIMITIVE), 0},
                        {KxCLID_POSTIMAGEPRIM, "postimage", int32_t(KxCLID_LEVEL), 0}};
    for (const Row& r : rows) {
        char* name = nullptr;
        int32_t super = -2, version = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                        KxTAG_END);
        ASSERT_NE(name, nullptr) << r.clid;
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(super, r.super) << r.clid;
        EXPECT_EQ(version, r.version) << r.clid;
    }
    EXPECT_EQ(KxRegisterCameraBackDropClass(app_), 1);
    EXPECT_EQ(KxRegisterPostImagePrimitiveClass(app_), 1);
}

TEST_F(CameraTest, CopyAndAssignKeepTheirOwnNames) {
    void* c = camera();
    KxSetAttrs(c, KxCAMA_LensFlare, "Glow", KxCAMA_IsCurrent, 1, KxTAG_END);
    double w = 0.05;
    KxSetAttrs(c, KxCAMA_FilmWidth, &w, KxTAG_END);
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(c, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    char *a = nullptr, *b = nullptr;
    KxGetAttrs(c, KxCAMA_LensFlare, &a, KxTAG_END);
    KxGetAttrs(copy, KxCAMA_LensFlare, &b, KxTAG_END);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(b, "Glow");
    EXPECT_EQ(getNum(copy, KxCAMA_FilmWidth), 0.05);
    void* d = camera();
    KxSendMsgA3(d, KxPRIMM_SELECTHANDLE, 3, 9, nullptr);
    EXPECT_EQ(KxSendMsgA3(d, KxRM_ASSIGN, 0, 0, c), 1);
    KxGetAttrs(d, KxCAMA_LensFlare, &b, KxTAG_END);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(b, "Glow");
    EXPECT_EQ(getInt(d, KxCAMA_IsCurrent), 1);
    EXPECT_EQ(getNum(d, KxCAMA_FilmWidth), 0.05);
    // The handle weights are the receiver's own.
    EXPECT_EQ(KxSendMsgA3(d, KxPRIMM_HANDLESELECTED, 3, 0, nullptr), 9);
    EXPECT_EQ(KxSendMsgA3(d, KxPRIMM_HANDLESELECTED, 1, 0, nullptr), 0);
    KxSetAttrs(c, KxCAMA_LensFlare, "Other", KxTAG_END);
    KxGetAttrs(d, KxCAMA_LensFlare, &b, KxTAG_END);
    EXPECT_STREQ(b, "Glow");
}

TEST_F(CameraTest, PrimitiveAnswersOfTheCamera) {
    void* c = camera();
    KxCOORDSYS cs{};
    KxGetAttrs(c, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.origin, vec(0, 0, -1)));
    EXPECT_TRUE(near(cs.zaxis, vec(0, 0, 1)));
    EXPECT_TRUE(near(cs.xaxis, vec(1, 0, 0)));
    EXPECT_TRUE(near(cs.yaxis, vec(0, 1, 0)));
    EXPECT_NEAR(getNum(c, 140544), std::sqrt(0.01 + 0.64), 1e-12);
    for (uint32_t t :
         {KxPRIMA_ClosedU, KxPRIMA_Dimensions, KxPRIMA_CountV, KxPRIMA_ComplexityU, KxPRIMA_HasGeometry})
        EXPECT_EQ(getInt(c, t), 1) << t;
    EXPECT_EQ(getInt(c, KxPRIMA_CountU), 4);
    KxVECTOR* pts = nullptr;
    KxGetAttrs(c, KxPRIMA_Points, &pts, KxTAG_END);
    ASSERT_NE(pts, nullptr);
    KxVECTOR moved[4] = {{0, 0, -2}, {0, 0, 0}, {0, 0.2, -1.6}, {-0.2, 0, -1.6}};
    KxSetAttrs(c, KxPRIMA_Points, moved, KxTAG_END);
    EXPECT_TRUE(near(pts[0], vec(0, 0, -2)));
    EXPECT_NEAR(getNum(c, KxCAMA_Scale), 1, 1e-12);
}

TEST_F(CameraTest, EditStringWhileEdited) {
    void* c = camera();
    KxSendMsgA3(c, KxPRIMM_SETEDIT, 0, 0, KxArgWord(1));
    auto* s = reinterpret_cast<const char*>(KxSendMsgA3(c, KxPRIMM_GETEDITSTRING, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "FacePoint");
    KxSetAttrs(c, KxPRIMA_FaceSelection, 0, KxTAG_END);
    s = reinterpret_cast<const char*>(KxSendMsgA3(c, KxPRIMM_GETEDITSTRING, 0, 0, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "Point");
}

TEST_F(CameraTest, MorphKeysAndChangedPoints) {
    void* c = spy();
    KxVECTOR key{0, 0, -3};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETMORPHINGKEY, 0, 0, &key), 1);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), key, 1e-9));
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 3, 1e-9);
    camRec().notices.clear();
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_POINTSCHANGED, 0, 0, nullptr), reinterpret_cast<intptr_t>(c));
    EXPECT_EQ(noticed(KxMM_CHANGED, KxCAMA_Side), 1u);
    // Without saved points a multiple mapping has nothing to commit.
    double acc[4 * 13] = {};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_COMMITMULTIMAPTOABSSPACE, 0, 0, acc), 0);
}

// Whoever asks for the matrix-dependent values is told of the three the camera derives.
constexpr uint32_t camUpdateClass = 900863;
std::vector<int64_t>& camUpdates() {
    static std::vector<int64_t> u;
    return u;
}
int64_t camUpdateDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_UPDATE) camUpdates().push_back(reinterpret_cast<intptr_t>(args));
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(CameraTest, CallUpdateNamesTheDerivedValues) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), camUpdateClass, camUpdateDispatcher, 0, KxRCA_Name,
                            "camupdate", KxTAG_END),
              nullptr);
    void* target = keep(KxObjectCreate(camUpdateClass, KxTAG_END));
    void* c = camera();
    camUpdates().clear();
    KxSendMsgA3(c, KxTTM_CALLUPDATE, reinterpret_cast<intptr_t>(target), 0, nullptr);
    // The camera's three come first; the superclass adds its own after them.
    ASSERT_GE(camUpdates().size(), 3u);
    EXPECT_EQ(std::vector<int64_t>(camUpdates().begin(), camUpdates().begin() + 3),
              (std::vector<int64_t>{KxCAMA_AspectRatio, KxCAMA_Scale, KxCAMA_FocusingDistance}));
}

} // namespace
} // namespace cameratest

namespace cameratest {
namespace {

TEST_F(CameraTest, MultipleMappingCommitsWeighedPoints) {
    void* c = camera();
    auto* saved =
        reinterpret_cast<KxVECTOR*>(KxSendMsgA3(c, KxPRIMM_NEWVARATTR, KxPRIMA_OrigPoints, 0, KxArgWord(3)));
    ASSERT_NE(saved, nullptr);
    for (int i = 0; i < 4; i++)
        saved[i] = local(c, i);
    double acc[4 * 13] = {};
    acc[0] = 0.5; // eye: half of (0, 0, -2), half of where it was
    acc[1] = 0, acc[2] = 0, acc[3] = -1;
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_COMMITMULTIMAPTOABSSPACE, 0, 0, acc), 1);
    EXPECT_TRUE(near(getVec(c, KxCAMA_Position), vec(0, 0, -1.5), 1e-9));
    EXPECT_TRUE(near(getVec(c, KxCAMA_Direction), vec(0, 0, 0), 1e-9));
    EXPECT_NEAR(getNum(c, KxCAMA_FocusingDistance), 1.5, 1e-9);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_COMMITMULTIMAPTOABSSPACE, 0, 0, nullptr), 0);
}

} // namespace
} // namespace cameratest

namespace cameratest {
namespace {

TEST_F(CameraTest, OneIconPerClassUntilItsCacheIsFreed) {
    for (uint32_t clid : {KxCLID_CAMERA, KxCLID_CAMERABACKDROP, KxCLID_POSTIMAGEPRIM}) {
        void* a = keep(KxObjectCreate(clid, KxTAG_END));
        void* b = keep(KxObjectCreate(clid, KxTAG_END));
        void *first = nullptr, *second = nullptr;
        KxGetAttrs(a, KxRA_Icon, &first, KxTAG_END);
        KxGetAttrs(b, KxRA_Icon, &second, KxTAG_END);
        ASSERT_NE(first, nullptr) << clid;
        EXPECT_EQ(first, second) << clid;
        EXPECT_EQ(KxSendMsgA3(KxClassFind(clid), KxRCM_FREECACHE, 0, 0, nullptr), 1) << clid;
        KxGetAttrs(a, KxRA_Icon, &second, KxTAG_END);
        EXPECT_NE(second, nullptr) << clid;
    }
}

} // namespace
} // namespace cameratest
