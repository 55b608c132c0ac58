// Cameras, backdrops and post images handed to a recording render engine.
#include "camera_fixture.h"
#include "kx/kxfrioids.h"

namespace cameratest {
namespace {

// A scene: a root level holding cameras, each with one child level whose render the engine sees.
struct Scene {
    void* root;
    std::vector<void*> cameras, children;
};

class CameraRenderTest : public CameraTest {
  protected:
    Scene scene(int32_t cameras, int32_t current = -1) {
        Scene s{keep(level("root")), {}, {}};
        for (int32_t i = 0; i < cameras; i++) {
            void* c = KxObjectCreate(KxCLID_CAMERA, KxCAMA_IsCurrent, i == current ? 1 : 0, KxTAG_END);
            void* child = level(("child" + std::to_string(i)).c_str());
            KxSendMsgA3(child, KxLEVM_ADDTAIL, 0, 0, probe());
            KxSendMsgA3(c, KxLEVM_ADDTAIL, 0, 0, child);
            KxSendMsgA3(s.root, KxLEVM_ADDTAIL, 0, 0, c);
            s.cameras.push_back(c);
            s.children.push_back(child);
        }
        return s;
    }
    // Engine levels opened for the child of camera i (its identifier is the child's render id).
    size_t childLevels(const Scene& s, int32_t i) const {
        size_t n = 0;
        auto id = KxPrimRenderId(s.children[i]);
        for (const CamEngineCall& c : camRec().engine)
            if (c.method == KxFRM_BEGINLEVEL && c.value.count(KxFRHA_Identifier) &&
                c.value.at(KxFRHA_Identifier) == id)
                n++;
        return n;
    }
    size_t calls(uint32_t method) const {
        size_t n = 0;
        for (const CamEngineCall& c : camRec().engine)
            n += c.method == method;
        return n;
    }
};

TEST_F(CameraRenderTest, SceneWithTwoCamerasDefinesTheViewOnce) {
    Scene s = scene(2);
    EXPECT_NE(renderWith(s.root), 0);
    ASSERT_EQ(views().size(), 1u);
    EXPECT_EQ(camRec().cameraDefined, 1);
    EXPECT_EQ(childLevels(s, 0), 1u);
    EXPECT_EQ(childLevels(s, 1), 0u);
    // With the second camera current the whole scene is seen through it, once.
    camRec() = CamRecord{};
    Scene t = scene(2, 1);
    KxVECTOR eye{3, 0, -4};
    KxSetAttrs(t.cameras[1], KxCAMA_Position, &eye, KxTAG_END);
    EXPECT_NE(renderWith(t.root), 0);
    std::vector<CamEngineCall> vs = views();
    ASSERT_EQ(vs.size(), 1u);
    EXPECT_TRUE(near(vs[0].space.origin, eye));
    EXPECT_EQ(childLevels(t, 0), 0u);
    EXPECT_EQ(childLevels(t, 1), 1u);
}

TEST_F(CameraRenderTest, TheCurrentCameraDefinesTheViewEvenWhenRenderedLast) {
    Scene s = scene(2, 1);
    KxVECTOR eye{0, 0, -7};
    KxSetAttrs(s.cameras[1], KxCAMA_Position, &eye, KxTAG_END);
    // B (not current) first: it defines nothing and its children are skipped.
    EXPECT_EQ(renderWith(s.cameras[0]), 1);
    EXPECT_TRUE(views().empty());
    EXPECT_EQ(childLevels(s, 0), 0u);
    EXPECT_NE(renderWith(s.cameras[1]), 0);
    ASSERT_EQ(views().size(), 1u);
    EXPECT_TRUE(near(views()[0].space.origin, eye));
    EXPECT_EQ(childLevels(s, 1), 1u);
    // A later camera of the same render answers at once.
    camRec().engine.clear();
    EXPECT_EQ(renderWith(s.cameras[1]), 1);
    EXPECT_TRUE(camRec().engine.empty());
}

TEST_F(CameraRenderTest, DefaultCameraGivesTheUnitBox) {
    Scene s = scene(1);
    EXPECT_NE(renderWith(s.cameras[0]), 0);
    std::vector<CamEngineCall> vs = views();
    ASSERT_EQ(vs.size(), 1u);
    const CamEngineCall& v = vs[0];
    EXPECT_NEAR(v.number.at(KxFRA_BoxWidth), 1, 1e-12);
    EXPECT_NEAR(v.number.at(KxFRA_BoxHeight), 1, 1e-12);
    EXPECT_NEAR(v.number.at(KxFRA_BoxX), -0.5, 1e-12);
    EXPECT_NEAR(v.number.at(KxFRA_ImgY), -0.5, 1e-12);
    EXPECT_EQ(v.value.at(KxFRA_Projection), 0);
    EXPECT_EQ(v.flash.g, 0.5);
    EXPECT_EQ(v.number.at(KxFRA_Brightness), 1);
    EXPECT_NEAR(v.number.at(KxFRA_FocusingDistance), 1, 1e-12);
    EXPECT_EQ(v.number.at(KxFRA_FStop), 11);
    EXPECT_EQ(v.value.at(KxFRA_DepthOfField), 0);
    EXPECT_TRUE(near(v.space.origin, vec(0, 0, -1)));
    EXPECT_TRUE(near(v.space.xaxis, vec(1, 0, 0)));
    EXPECT_TRUE(near(v.space.yaxis, vec(0, 1, 0)));
    EXPECT_TRUE(near(v.space.zaxis, vec(0, 0, 1)));
}

TEST_F(CameraRenderTest, NoVerticalPerspective) {
    Scene s = scene(1);
    KxSetAttrs(s.cameras[0], KxCAMA_NoVertPersp, 1, KxTAG_END);
    renderWith(s.cameras[0]);
    ASSERT_EQ(views().size(), 1u);
    EXPECT_NEAR(views()[0].number.at(KxFRA_BoxY), -0.5, 1e-12); // level camera: nothing changes
    // Looking down: the box is shifted and the frame levelled.
    camRec() = CamRecord{};
    Scene t = scene(1);
    KxVECTOR target{0, -0.3, 0};
    KxSetAttrs(t.cameras[0], KxCAMA_Direction, &target, KxCAMA_NoVertPersp, 1, KxTAG_END);
    renderWith(t.cameras[0]);
    std::vector<CamEngineCall> vs = views();
    ASSERT_EQ(vs.size(), 1u);
    const CamEngineCall& v = vs[0];
    EXPECT_NE(v.number.at(KxFRA_BoxY), -v.number.at(KxFRA_BoxHeight) / 2);
    EXPECT_NEAR(v.space.zaxis.y, 0, 1e-9);
    for (uint32_t tag : {KxFRA_BoxX, KxFRA_BoxY, KxFRA_BoxWidth, KxFRA_BoxHeight})
        EXPECT_TRUE(std::isfinite(v.number.at(tag)));
}

TEST_F(CameraRenderTest, RenderNoGeometryDefinesTheViewOnly) {
    Scene s = scene(1);
    KxSetAttrs(s.cameras[0], KxCAMA_LensFlare, "Flare", KxTAG_END);
    KxSendMsgA3(s.root, KxLEVM_ADDTAIL, 0, 0, light(vec(1, 2, 3)));
    EXPECT_EQ(renderWith(s.cameras[0], {{KxCAMA_RenderNoGeometry, 0, 1}}), 1);
    EXPECT_EQ(views().size(), 1u);
    EXPECT_EQ(calls(KxFRM_BEGINMAPPING), 0u);
    EXPECT_EQ(childLevels(s, 0), 0u);
}

TEST_F(CameraRenderTest, ViewGivenByTheRendersCreator) {
    Scene s = scene(2);
    KxSetAttrs(s.cameras[0], KxCAMA_LensFlare, "Flare", KxTAG_END);
    KxSendMsgA3(s.root, KxLEVM_ADDTAIL, 0, 0, light(vec(1, 2, 3)));
    camRec().cameraDefined = 2;
    EXPECT_NE(renderWith(s.root), 0);
    EXPECT_TRUE(views().empty());
    EXPECT_EQ(calls(KxFRM_BEGINMAPPING), 0u);
    EXPECT_EQ(childLevels(s, 0), 1u);
    EXPECT_EQ(childLevels(s, 1), 1u);
}

TEST_F(CameraRenderTest, LensFlareAtTheLightsHotPoints) {
    Scene s = scene(1);
    KxSetAttrs(s.cameras[0], KxCAMA_LensFlare, "Flare", KxTAG_END);
    // No light: no lens flare level.
    EXPECT_NE(renderWith(s.cameras[0]), 0);
    EXPECT_EQ(calls(KxFRM_BEGINMAPPING), 0u);
    camRec() = CamRecord{};
    void* sub = level("lights");
    KxSendMsgA3(sub, KxLEVM_ADDTAIL, 0, 0, light(vec(1, 2, 3)));
    KxSendMsgA3(s.root, KxLEVM_ADDTAIL, 0, 0, light(vec(4, 5, 6)));
    KxSendMsgA3(s.root, KxLEVM_ADDTAIL, 0, 0, sub);
    EXPECT_NE(renderWith(s.cameras[0]), 0);
    std::vector<uint32_t> flare;
    size_t start = 0;
    for (size_t i = 0; i < camRec().engine.size(); i++)
        if (camRec().engine[i].method == KxFRM_BEGINSURFACE) start = i - 1;
    for (size_t i = start; i < start + 6 && i < camRec().engine.size(); i++)
        flare.push_back(camRec().engine[i].method);
    ASSERT_EQ(flare, (std::vector<uint32_t>{KxFRM_BEGINLEVEL, KxFRM_BEGINSURFACE, KxFRM_ENDSURFACE,
                                            KxFRM_BEGINMAPPING, KxFRM_ENDMAPPING, KxFRM_ENDLEVEL}));
    const CamEngineCall& level = camRec().engine[start];
    EXPECT_EQ(level.p1, KxCLID_FRATOM);
    const CamEngineCall& surf = camRec().engine[start + 1];
    EXPECT_EQ(surf.p1, KxCLID_FRPARTICLE1D);
    ASSERT_EQ(surf.points.size(), 2u);
    // Records go to the head of the list: the last light visited comes first.
    EXPECT_TRUE(near(surf.points[0], vec(1, 2, 3)));
    EXPECT_TRUE(near(surf.points[1], vec(4, 5, 6)));
    const CamEngineCall& map = camRec().engine[start + 3];
    EXPECT_EQ(map.p1, KxCLID_FRMAPPING);
    EXPECT_EQ(map.value.at(KxFRMA_Priority), -1);
    EXPECT_EQ(map.name, "Flare");
    EXPECT_EQ(map.value.at(KxFRMA_SrcBaseClass), KxCLID_POSTPARTICLEEFFECT);
}

TEST_F(CameraRenderTest, FailuresAbortTheRender) {
    Scene s = scene(1);
    KxSetAttrs(s.cameras[0], KxCAMA_LensFlare, "Flare", KxTAG_END);
    KxSendMsgA3(s.root, KxLEVM_ADDTAIL, 0, 0, light(vec(1, 2, 3)));
    for (uint32_t m : {KxFRM_BEGINLEVEL, KxFRM_BEGINSURFACE, KxFRM_ENDSURFACE, KxFRM_BEGINMAPPING,
                       KxFRM_ENDMAPPING, KxFRM_ENDLEVEL}) {
        camRec() = CamRecord{};
        camRec().failOn = m;
        EXPECT_EQ(renderWith(s.cameras[0]), 0) << m;
    }
    // A filter: -1 aborts, 0 skips the camera and its children.
    void* filter = keep(KxObjectCreate(scenetest::filterClass, KxTAG_END));
    for (int32_t answer : {-1, 0}) {
        camRec() = CamRecord{};
        scenetest::rec().filterAnswer = answer;
        EXPECT_EQ(renderWith(s.cameras[0], {{KxPRIMA_RenderFilter, 0, reinterpret_cast<intptr_t>(filter)},
                                            {KxPRIMA_RenderFilterMth, 0, scenetest::filterMth}}),
                  answer == -1 ? 0 : 1);
        EXPECT_TRUE(camRec().engine.empty());
    }
}

// ---- backdrop ----

TEST_F(CameraRenderTest, BackdropFillsTheCameraView) {
    void* c = camera();
    void* b = KxObjectCreate(KxCLID_CAMERABACKDROP, KxTAG_END);
    ASSERT_NE(b, nullptr);
    KxSendMsgA3(c, KxLEVM_ADDTAIL, 0, 0, b);
    EXPECT_EQ(getNum(b, KxCBACKDROPA_Distance), 1);
    EXPECT_EQ(getInt(b, KxPRIMA_Dimensions), 2);
    // o + 0.5 X + 0.5 Y + Z with the camera frame (eye (0, 0, -1), X = +x, Y = +y, Z = +z).
    EXPECT_TRUE(near(eval(b, 0, 0, 0), vec(0.5, 0.5, 0)));
    EXPECT_TRUE(near(eval(b, 1, 1, 0), vec(-0.5, -0.5, 0)));
    double two = 2;
    KxSetAttrs(b, KxCBACKDROPA_Distance, &two, KxTAG_END);
    EXPECT_TRUE(near(eval(b, 0, 0, 0), vec(1, 1, 1)));
    KxSetAttrs(c, KxCAMA_Projection, 1, KxTAG_END);
    // Parallel: 1 / scale wide (scale 5 for the default handles), moved by the distance only.
    EXPECT_TRUE(near(eval(b, 0, 0, 0), vec(0.1, 0.1, 1)));
    double back = -1;
    KxSetAttrs(b, KxCBACKDROPA_Distance, &back, KxTAG_END);
    EXPECT_EQ(getNum(b, KxCBACKDROPA_Distance), -1);
    double nan = std::nan("");
    KxSetAttrs(b, KxCBACKDROPA_Distance, &nan, KxTAG_END);
    EXPECT_EQ(getNum(b, KxCBACKDROPA_Distance), -1);
}

TEST_F(CameraRenderTest, BackdropWithoutCameraAndMatrixMessages) {
    double d = 3;
    void* b = keep(KxObjectCreate(KxCLID_CAMERABACKDROP, KxCBACKDROPA_Distance, &d, KxTAG_END));
    EXPECT_EQ(getNum(b, KxCBACKDROPA_Distance), 3);
    double uv[2] = {0, 0};
    KxVECTOR p{9, 9, 9};
    EXPECT_EQ(KxSendMsgA3(b, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(uv), &p), 0);
    EXPECT_TRUE(near(p, vec(0, 0, 0)));
    KxMATRIX m;
    KxMxIdentity(&m);
    EXPECT_EQ(KxSendMsgA3(b, KxPRIMM_PRECONCATMATRIX, 0, 0, &m), 0);
    EXPECT_EQ(KxSendMsgA3(b, KxPRIMM_POSTCONCATMATRIX, 0, 0, &m), 0);
    void* c = camera();
    EXPECT_NE(KxSendMsgA3(b, KxPRIMM_ISPARENTDEPENDENT, 0, 0, c), 0);
    EXPECT_EQ(KxSendMsgA3(b, KxPRIMM_ISPARENTDEPENDENT, 0, 0, keep(level())), 0);
    EXPECT_EQ(KxSendMsgA3(b, KxPRIMM_HASPOINTWISERENDERPROPERTY, 0, 0, const_cast<char*>("nothing")), 0);
    char* uvName = nullptr;
    KxGetClassAttrs(KxCLID_LSCCHANNEL, KxRCA_Name, &uvName, KxTAG_END);
    ASSERT_NE(uvName, nullptr);
    EXPECT_EQ(KxSendMsgA3(b, KxPRIMM_HASPOINTWISERENDERPROPERTY, 0, 0, uvName), 1);
    char buf[32] = {};
    ASSERT_NE(KxSendMsgA3(b, KxRM_NAMEFORTAG, KxCBACKDROPA_Distance, 0, buf), 0);
    EXPECT_STREQ(buf, "Distance");
}

TEST_F(CameraRenderTest, BackdropMovesWithItsCameraAndRendersAsBackdropSurface) {
    void* c = camera();
    void* b = KxObjectCreate(KxCLID_CAMERABACKDROP, KxTAG_END);
    KxSendMsgA3(c, KxLEVM_ADDTAIL, 0, 0, b);
    KxMATRIX m;
    KxMxTranslate(&m, 0, 0, 10);
    KxSetAttrs(c, KxPRIMA_Matrix, &m, KxTAG_END);
    EXPECT_TRUE(near(eval(b, 0, 0, 0), vec(0.5, 0.5, 10)));
    EXPECT_TRUE(near(eval(b, 0, 0, 2), vec(0.5, 0.5, 0))); // in the camera's own space
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(camEngine_)}, {KxTAG_END, 0, 0}};
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    EXPECT_NE(KxSendMsgA3(b, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags), 0, none), 0);
    ASSERT_FALSE(camRec().engine.empty());
    const CamEngineCall& s = camRec().engine.back();
    EXPECT_EQ(s.method, KxFRM_BEGINSURFACE);
    EXPECT_EQ(s.p1, KxCLID_SBACKDROP);
    EXPECT_EQ(s.number.at(KxSBACKDROPA_Distance), 1);
}

TEST_F(CameraRenderTest, BackdropWritesAndReadsItsDistance) {
    double d = -2.5;
    void* b = keep(KxObjectCreate(KxCLID_CAMERABACKDROP, KxCBACKDROPA_Distance, &d, KxTAG_END));
    std::string file = path("backdrop.iff");
    ASSERT_TRUE(writeShape(b, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getNum(back, KxCBACKDROPA_Distance), -2.5);
    std::string cut = path("backdropcut.iff");
    ASSERT_TRUE(writeShape(b, cut, KxCLID_CAMERABACKDROP, 0, [](void*) {}));
    reports_.clear();
    EXPECT_EQ(loadShape(cut), nullptr);
    EXPECT_TRUE(reported("cut short"));
}

// ---- post image ----

TEST_F(CameraRenderTest, PostImageSamplesItsChildren) {
    void* pi = keep(KxObjectCreate(KxCLID_POSTIMAGEPRIM, KxTAG_END));
    ASSERT_NE(pi, nullptr);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(pi)->name).rfind("Post Image", 0), 0u);
    KxSendMsgA3(pi, KxLEVM_ADDTAIL, 0, 0, sample({2, 1, 1, 1, 0, 0}));
    KxSendMsgA3(pi, KxLEVM_ADDTAIL, 0, 0, sample({1, 2, 0, 0, 0, 0}));
    KxSendMsgA3(pi, KxLEVM_ADDTAIL, 0, 0, sample({2, 1, 1, 0, 0, 0x80}));
    void* map = mapping();
    KxSendMsgA3(pi, KxLEVM_ADDTAIL, 0, 0, map);
    KxSendMsgA3(pi, KxLEVM_ADDTAIL, 0, 0, sample({2, 1, 1, 1, 1, 0}));
    EXPECT_NE(renderWith(pi), 0);
    std::vector<CamEngineCall> grids;
    for (const CamEngineCall& c : camRec().engine)
        if (c.method == KxFRM_BEGINSURFACE) grids.push_back(c);
    ASSERT_EQ(grids.size(), 3u);
    EXPECT_EQ(grids[0].p1, KxCLID_FRPARTICLEIMAGE);
    EXPECT_EQ(grids[0].value.at(KxFPIMA_Width), 11);
    EXPECT_EQ(grids[0].value.at(KxFPIMA_Height), 10);
    EXPECT_TRUE(near(grids[0].points[10], grids[0].points[0]));
    EXPECT_TRUE(near(grids[0].points[11 + 3], vec(3, 1, 0)));
    EXPECT_EQ(grids[1].value.at(KxFPIMA_Width), 20);
    EXPECT_EQ(grids[1].value.at(KxFPIMA_Height), 2);
    EXPECT_NEAR(grids[1].points[1].x, 1.0 / 19, 1e-15);
    EXPECT_NEAR(grids[1].points[19].x, 1, 1e-15);
    EXPECT_TRUE(near(grids[1].points[20 + 7], grids[1].points[7]));
    EXPECT_EQ(grids[2].value.at(KxFPIMA_Width), 11);
    EXPECT_EQ(grids[2].value.at(KxFPIMA_Height), 11);
    EXPECT_TRUE(near(grids[2].points[11 * 10 + 10], grids[2].points[0]));
    EXPECT_TRUE(near(grids[2].points[11 * 10 + 4], grids[2].points[4]));
    ASSERT_EQ(camRec().mappingRenders.size(), 1u);
    EXPECT_EQ(camRec().mappingRenders[0], map);
    // The atom opened first carries the post image's render id.
    EXPECT_EQ(camRec().engine[0].method, KxFRM_BEGINLEVEL);
    EXPECT_EQ(camRec().engine[0].p1, KxCLID_FRATOM);
    char buf[32] = {};
    EXPECT_EQ(KxSendMsgA3(pi, KxRM_NAMEFORTAG, KxCBACKDROPA_Distance, 0, buf), 0);
    EXPECT_EQ(KxSendMsgA3(pi, KxPRIMM_BEGINRENDERSURFACE, 0, 0, nullptr), 1);
}

TEST_F(CameraRenderTest, PostImageRefusalsAndFiles) {
    void* pi = keep(KxObjectCreate(KxCLID_POSTIMAGEPRIM, KxTAG_END));
    KxSendMsgA3(pi, KxLEVM_ADDTAIL, 0, 0, sample({2, 1, 1, 0, 0, 0}));
    camRec().failOn = KxFRM_ENDSURFACE;
    EXPECT_EQ(renderWith(pi), 0);
    camRec() = CamRecord{};
    camRec().failOn = KxFRM_BEGINSURFACE;
    EXPECT_EQ(renderWith(pi), 0);
    // A sample grid far too large is refused before anything is allocated.
    void* huge = keep(KxObjectCreate(KxCLID_POSTIMAGEPRIM, KxTAG_END));
    KxSendMsgA3(huge, KxLEVM_ADDTAIL, 0, 0, sample({2, 1 << 20, 1 << 20, 0, 0, 0}));
    camRec() = CamRecord{};
    EXPECT_EQ(renderWith(huge), 0);
    EXPECT_EQ(KxSendMsgA3(pi, KxRM_WRITE, 0, 0, nullptr), 0);
    std::string file = path("postimage.iff");
    ASSERT_TRUE(writeShape(pi, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(back, KxCLID_POSTIMAGEPRIM));
}

} // namespace
} // namespace cameratest

namespace cameratest {
namespace {

TEST_F(CameraRenderTest, DegenerateCameraHandsOverNumbers) {
    for (int32_t projection : {0, 1}) {
        camRec() = CamRecord{};
        Scene s = scene(1);
        void* c = s.cameras[0];
        KxVECTOR eye = local(c, 0);
        for (int i = 1; i < 4; i++)
            KxSendMsgA3(c, KxCAMM_SETPOINTLOCAL, i, 0, &eye);
        KxSetAttrs(c, KxCAMA_NoVertPersp, 1, KxCAMA_Projection, projection, KxTAG_END);
        EXPECT_NE(renderWith(c), 0);
        std::vector<CamEngineCall> vs = views();
        ASSERT_EQ(vs.size(), 1u);
        for (const auto& n : vs[0].number)
            EXPECT_FALSE(std::isnan(n.second)) << n.first << " projection " << projection;
        const double* axes = &vs[0].space.origin.x;
        for (int i = 0; i < 12; i++)
            EXPECT_FALSE(std::isnan(axes[i])) << i;
    }
}

} // namespace
} // namespace cameratest

namespace cameratest {
namespace {

constexpr uint32_t camVisitClass = 900864;
constexpr uint32_t camVisitMethod = 900864000;
std::vector<void*>& camVisits() {
    static std::vector<void*> v;
    return v;
}
size_t camVisitLimit = 100; // the visit that answers 0
int64_t camVisitDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != camVisitMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    camVisits().push_back(
        reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_SenderObject, 0)));
    return camVisits().size() < camVisitLimit ? 1 : 0;
}

// Object enumeration of a level reaches its children, depth first, before the level itself.
TEST_F(CameraRenderTest, LevelEnumerationVisitsChildrenFirst) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), camVisitClass, camVisitDispatcher, 0, KxRCA_Name,
                            "camvisit", KxTAG_END),
              nullptr);
    void* target = keep(KxObjectCreate(camVisitClass, KxTAG_END));
    void* root = keep(level("root"));
    void* inner = level("inner");
    void* a = probe("a");
    void* b = probe("b");
    KxSendMsgA3(inner, KxLEVM_ADDTAIL, 0, 0, a);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, inner);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, b);
    camVisits().clear();
    EXPECT_EQ(
        KxSendMsg(root, KxRM_OOENUM, KxRA_TargetObject, target, KxRA_TargetMethod, camVisitMethod, KxTAG_END),
        1);
    EXPECT_EQ(camVisits(), (std::vector<void*>{a, inner, b, root}));
    // An answer of 0 ends the whole enumeration.
    camVisits().clear();
    camVisitLimit = 2;
    EXPECT_EQ(
        KxSendMsg(root, KxRM_OOENUM, KxRA_TargetObject, target, KxRA_TargetMethod, camVisitMethod, KxTAG_END),
        0);
    EXPECT_EQ(camVisits(), (std::vector<void*>{a, inner}));
}

} // namespace
} // namespace cameratest
