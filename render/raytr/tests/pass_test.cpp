// Light passes: settings saved and restored, photon colours and densities of the lights.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "frengtest.h"
#include "kx/kxfrlsids.h"
#include "kx/kxmath.h"
#include "kx/kxshade.h"

namespace {

constexpr uint32_t passLightClass = 900560;

struct PassLight {
    std::array<double, 3> color{};
    int32_t falloff = 0;
    int32_t emits = 0;
    // What the light's kind answers.
    int32_t caustics = 0, fixedPosition = 1, fixedDirection = 0, finiteAngle = 0, optimize = 0;
    double angle = 0, size = 0;
    KxVECTOR position{0, 0, 0}, direction{0, 0, 1};
};
std::map<void*, PassLight> passLights;
std::array<double, 3> passNextColor{};
int32_t passNextEmits = 0;

int64_t passLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        int64_t o = KxInheritA3(cl, obj, method, p1, p2, args);
        if (o) {
            PassLight l;
            l.color = passNextColor;
            l.falloff = 3;
            l.emits = passNextEmits;
            passLights[reinterpret_cast<void*>(o)] = l;
        }
        return o;
    }
    if (method == KxRM_TRANSFORM && args) {
        // Lights follow the scene into render space.
        PassLight& l = passLights[obj];
        KxMxFTransform(&l.position, static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&l.direction, static_cast<const KxMATRIX*>(args));
    }
    if (method != KxRM_SET && method != KxRM_GET) return KxInheritA3(cl, obj, method, p1, p2, args);
    PassLight& l = passLights[obj];
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxFRLSA_Color:
            if (method == KxRM_SET)
                for (int i = 0; i < 3; i++) l.color[i] = static_cast<const double*>(a)[i];
            else
                for (int i = 0; i < 3; i++) static_cast<double*>(a)[i] = l.color[i];
            break;
        case KxFRLSA_Falloff:
            if (method == KxRM_SET)
                l.falloff = int32_t(item->value);
            else
                *static_cast<int32_t*>(a) = l.falloff;
            break;
        case KxFRLSA_EmitsPhotons:
            if (method == KxRM_GET) *static_cast<int32_t*>(a) = l.emits;
            break;
        case KxFRLSA_CreatesCaustics: *static_cast<int32_t*>(a) = l.caustics; break;
        case KxFRLSA_HasFixedPosition: *static_cast<int32_t*>(a) = l.fixedPosition; break;
        case KxFRLSA_HasFixedDirection: *static_cast<int32_t*>(a) = l.fixedDirection; break;
        case KxFRLSA_HasFiniteAngle: *static_cast<int32_t*>(a) = l.finiteAngle; break;
        case KxFRLSA_OptimizePhotonEmission: *static_cast<int32_t*>(a) = l.optimize; break;
        case KxFRLSA_Angle: *static_cast<double*>(a) = l.angle; break;
        case KxFRLSA_Size: *static_cast<double*>(a) = l.size; break;
        case KxFRLSA_Position: *static_cast<KxVECTOR*>(a) = l.position; break;
        case KxFRLSA_Direction: *static_cast<KxVECTOR*>(a) = l.direction; break;
        default: KxInheritTag(cl, obj, method, item);
        }
    }
    return 1;
}

// A ray tracer with a bounding sphere; it notes what the passes hand it and the engine's boxes then.
constexpr uint32_t passTracerClass = 900561;
struct PassTracer {
    KxVECTOR centre{0, 0, 10};
    double radius = 1;
    int64_t bounded = 1;
    int64_t renderAnswer = 1;
    void* engine = nullptr;
    int32_t renders = 0;
    int64_t cameraDefined = -1;
    KxPhotonCamera camera{};
    void* light = nullptr;
    double box[4]{}, image[4]{};
    KxPhotonChain* chain = nullptr;
};
PassTracer passTracer;

void passTracerSeeBoxes() {
    KxGetAttrs(passTracer.engine, KxFRA_BoxX, &passTracer.box[0], KxFRA_BoxY, &passTracer.box[1], KxFRA_BoxWidth,
               &passTracer.box[2], KxFRA_BoxHeight, &passTracer.box[3], KxFRA_ImgX, &passTracer.image[0], KxFRA_ImgY,
               &passTracer.image[1], KxFRA_ImgWidth, &passTracer.image[2], KxFRA_ImgHeight, &passTracer.image[3],
               KxTAG_END);
}

int64_t passTracerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRTM_GETCAUSTICSCOGRAD:
        *reinterpret_cast<KxVECTOR*>(p1) = passTracer.centre;
        *static_cast<double*>(args) = passTracer.radius;
        return 1;
    case KxRTM_GETCOGRAD:
        *reinterpret_cast<KxVECTOR*>(p2) = passTracer.centre;
        *static_cast<double*>(args) = passTracer.radius;
        return passTracer.bounded;
    case KxRTM_RENDERCAUSTICS:
    case KxRTM_RENDERPHOTONMAP:
        passTracer.renders++;
        passTracer.light = args;
        if (method == KxRTM_RENDERPHOTONMAP) {
            passTracer.cameraDefined = p1;
            passTracer.camera = *reinterpret_cast<const KxPhotonCamera*>(p2);
        }
        passTracerSeeBoxes();
        return passTracer.renderAnswer;
    case KxRM_GET: {
        // The photon chain is this tracer's own answer, after whatever the ray tracer class says.
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (KxTagItem* t = KxTagFind(KxRTA_PhotonTransforms, static_cast<KxTagItem*>(args)))
            *reinterpret_cast<KxPhotonChain**>(t->value) = passTracer.chain;
        return r;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class PassTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        passLights.clear();
        passTracer = PassTracer();
        KxClassCreate(standLightClass, passLightClass, passLightDispatcher, 0, KxRCA_Name, "passlight", KxTAG_END);
        KxClassCreate(recTracerClass, passTracerClass, passTracerDispatcher, 0, KxRCA_Name, "passtracer", KxTAG_END);
        const uint32_t ids[] = {recScanClass, passTracerClass, recPostClass};
        e_ = engineWith(ids, 3);
        passTracer.engine = e_;
        ASSERT_NE(e_, nullptr);
        send(KxFRM_BEGINWORLD);
        send(KxFRM_BEGINLEVEL, 402);
    }
    void* light(std::array<double, 3> color, bool emits) {
        passNextColor = color;
        passNextEmits = emits ? 1 : 0;
        void* l = reinterpret_cast<void*>(send(KxFRM_BEGINLIGHTSOURCE, passLightClass));
        send(KxFRM_ENDLIGHTSOURCE);
        return l;
    }
    void endWorld() {
        send(KxFRM_ENDLEVEL);
        send(KxFRM_ENDWORLD);
    }
    int64_t send(uint32_t m, int64_t p1 = 0, int64_t p2 = 0, KxMsgArgs args = nullptr) {
        return KxSendMsgA3(e_, m, p1, p2, args);
    }
    double density() {
        double v = -1;
        KxGetAttrs(e_, KxFRA_CurrentPhotonDensity, &v, KxTAG_END);
        return v;
    }
    void* e_ = nullptr;
};

TEST_F(PassTest, PhotonColoursAreNormalisedAndGivenBack) {
    void* bright = light({2, 1, 0.5}, true);
    void* black = light({0, 0, 0}, true);
    void* dark = light({5, 5, 5}, false);
    endWorld();
    KxSetAttrs(e_, KxFRA_Shadows, 1, KxTAG_END);
    ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
    EXPECT_EQ(passLights[bright].color, (std::array<double, 3>{1, 0.5, 0.25}));
    EXPECT_EQ(passLights[bright].falloff, 0);
    EXPECT_EQ(passLights[dark].color, (std::array<double, 3>{5, 5, 5})) << "not emitting: untouched";
    double total = 0;
    KxGetAttrs(e_, KxFRA_TotalPhotonBrightness, &total, KxTAG_END);
    EXPECT_EQ(total, 2.0);
    // The level hands its lights to the lights list in their order of creation.
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
    EXPECT_EQ(density(), 1.0);
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
    EXPECT_EQ(density(), 0.0) << "the black light";
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 2);
    EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
    EXPECT_EQ(passLights[bright].color, (std::array<double, 3>{2, 1, 0.5}));
    EXPECT_EQ(passLights[bright].falloff, 3);
    EXPECT_EQ(passLights[black].color, (std::array<double, 3>{0, 0, 0}));
    auto shadows = recorded(KxREA_Shadows);
    ASSERT_FALSE(shadows.empty());
}

TEST_F(PassTest, OnlyBlackLightsGiveDensityZeroNotNaN) {
    light({0, 0, 0}, true);
    endWorld();
    ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
    EXPECT_FALSE(std::isnan(density()));
    EXPECT_EQ(density(), 0.0);
    EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
}

TEST_F(PassTest, NoEmittingLightEndsAtOnce) {
    light({1, 1, 1}, false);
    endWorld();
    ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
    EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 2);
    EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
}

TEST_F(PassTest, CausticsPassRestoresTheSettings) {
    endWorld();
    KxCOORDSYS cs{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxSetAttrs(e_, KxFRA_CamSpace, &cs, KxFRA_Shadows, 1, KxFRA_PostProcess, 1, KxTAG_END);
    ASSERT_EQ(send(KxFRM_BEGINCAUSTICS), 1);
    KxCOORDSYS other{{9, 9, 9}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxSetAttrs(e_, KxFRA_CamSpace, &other, KxTAG_END);
    EXPECT_EQ(send(KxFRM_ENDCAUSTICS), 1);
    KxCOORDSYS got{};
    KxGetAttrs(e_, KxFRA_CamSpace, &got, KxTAG_END);
    EXPECT_EQ(got.origin.x, 1.0);
    EXPECT_EQ(got.origin.z, 3.0);
    auto modes = recorded(KxRTA_RenderMode);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[modes.size() - 2].value, 2);
    EXPECT_EQ(modes.back().value, 0);
}

void* passCamera(void* engine, KxCOORDSYS* cs, int32_t* projection) {
    KxGetAttrs(engine, KxFRA_CamSpace, cs, KxFRA_Projection, projection, KxTAG_END);
    return engine;
}

void expectNear(const KxVECTOR& v, const KxVECTOR& w, const std::string& what) {
    EXPECT_NEAR(v.x, w.x, 1e-9) << what;
    EXPECT_NEAR(v.y, w.y, 1e-9) << what;
    EXPECT_NEAR(v.z, w.z, 1e-9) << what;
}

// Caustics views of one light towards the sphere at (0, 0, 10) of radius 1 (seen from the origin under
// asin(0.1)).
TEST_F(PassTest, CausticsViewsFollowTheLightsKind) {
    const double a = std::asin(0.1);
    struct Case {
        const char* name;
        int32_t fixedDirection, finiteAngle;
        double angle;
        KxVECTOR position, direction;
        KxVECTOR centre;
        double radius;
        std::vector<KxVECTOR> views; // camera directions in order
        KxVECTOR cameraAt;
        int32_t parallel;
        double scale;
    } cases[] = {
        {"point light", 0, 0, 0, {0, 0, 0}, {1, 0, 0}, {0, 0, 10}, 1, {{0, 0, 1}}, {0, 0, 0}, 0, std::tan(a)},
        {"wide spot: the narrower cone towards the centre", 0, 1, 0.5, {0, 0, 0}, {1, 0, 0}, {0, 0, 10}, 1,
         {{0, 0, 1}}, {0, 0, 0}, 0, std::tan(a)},
        {"narrow spot: its own cone", 0, 1, 0.05, {0, 0, 0}, {1, 0, 0}, {0, 0, 10}, 1, {{1, 0, 0}}, {0, 0, 0}, 0,
         std::tan(0.05)},
        {"distant light", 1, 0, 0, {0, 0, 0}, {0, 0, -1}, {0, 0, 10}, 1, {{0, 0, -1}}, {0, 0, 12}, 1, 1},
        {"point light inside the sphere", 0, 0, 0, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, 5,
         {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}}, {1, 0, 0}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        passLights.clear();
        void* l = light({1, 1, 1}, false);
        PassLight& pl = passLights[l];
        pl.caustics = 1;
        pl.fixedDirection = c.fixedDirection;
        pl.finiteAngle = c.finiteAngle;
        pl.angle = c.angle;
        pl.position = c.position;
        pl.direction = c.direction;
        passTracer.centre = c.centre;
        passTracer.radius = c.radius;
        endWorld();
        double unit[4] = {0, 0, 1, 1};
        KxSetAttrs(e_, KxFRA_BoxX, &unit[0], KxFRA_BoxY, &unit[1], KxFRA_BoxWidth, &unit[2], KxFRA_BoxHeight, &unit[3],
                   KxTAG_END);
        ASSERT_EQ(send(KxFRM_BEGINCAUSTICS), 1);
        for (const KxVECTOR& view : c.views) {
            ASSERT_EQ(send(KxFRM_NEXTCAUSTICS), 1);
            KxCOORDSYS cs{};
            int32_t projection = -1;
            passCamera(e_, &cs, &projection);
            expectNear(cs.zaxis, view, "view direction");
            expectNear(cs.origin, c.cameraAt, "camera position");
            EXPECT_EQ(projection, c.parallel);
            EXPECT_EQ(send(KxFRM_RENDERCAUSTICS), 1);
            EXPECT_EQ(passTracer.light, l);
            // The unit box becomes (-s, -s, 2s, 2s) while the tracer renders.
            EXPECT_NEAR(passTracer.box[0], -c.scale, 1e-12);
            EXPECT_NEAR(passTracer.box[2], 2 * c.scale, 1e-12);
        }
        EXPECT_EQ(send(KxFRM_NEXTCAUSTICS), 2);
        EXPECT_EQ(passTracer.renders, int32_t(c.views.size()));
        EXPECT_EQ(send(KxFRM_ENDCAUSTICS), 1);
        passTracer.renders = 0;
        // A fresh scene for the next case.
        send(KxFRM_BEGINWORLD);
        send(KxFRM_BEGINLEVEL, 402);
    }
}

TEST_F(PassTest, CausticsWithoutAnythingToFocusOnEnd) {
    void* l = light({1, 1, 1}, false);
    passLights[l].caustics = 1;
    passTracer.radius = 0;
    endWorld();
    ASSERT_EQ(send(KxFRM_BEGINCAUSTICS), 1);
    EXPECT_EQ(send(KxFRM_NEXTCAUSTICS), 2);
    EXPECT_EQ(send(KxFRM_ENDCAUSTICS), 1);
}

// The render box widens by the photon scale and comes back afterwards; the tracer's answers pass through,
// a cancel answers 2.
TEST_F(PassTest, PhotonRenderBoxAndImageWindowFollowTheScale) {
    void* l = light({1, 1, 1}, true);
    PassLight& pl = passLights[l];
    pl.finiteAngle = 1;
    pl.angle = std::atan(0.5);
    endWorld();
    double box[4] = {-0.5, -0.5, 1, 1}, image[4] = {0, 0, 4, 3};
    KxSetAttrs(e_, KxFRA_BoxX, &box[0], KxFRA_BoxY, &box[1], KxFRA_BoxWidth, &box[2], KxFRA_BoxHeight, &box[3],
               KxFRA_ImgX, &image[0], KxFRA_ImgY, &image[1], KxFRA_ImgWidth, &image[2], KxFRA_ImgHeight, &image[3],
               KxTAG_END);
    ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
    ASSERT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
    EXPECT_EQ(send(KxFRM_RENDERPHOTONMAP), 1);
    EXPECT_EQ(passTracer.cameraDefined, 1);
    const double wantBox[4] = {-1, -1, 1, 1}, wantImage[4] = {-0.5, -0.5, 1, 1};
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(passTracer.box[k], wantBox[k], 1e-12) << k;
        EXPECT_NEAR(passTracer.image[k], wantImage[k], 1e-12) << k;
    }
    double back[4] = {};
    KxGetAttrs(e_, KxFRA_BoxX, &back[0], KxFRA_ImgWidth, &back[2], KxTAG_END);
    EXPECT_EQ(back[0], -0.5);
    EXPECT_EQ(back[2], 4.0);
    passTracer.renderAnswer = 5;
    EXPECT_EQ(send(KxFRM_RENDERPHOTONMAP), 0);
    send(KxFRM_CANCEL);
    passTracer.renderAnswer = 1;
    EXPECT_EQ(send(KxFRM_RENDERPHOTONMAP), 2);
    EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
}

// Photon cameras and emission weights by the kind of light; a single light of brightness 1 has the
// density of its weight.
TEST_F(PassTest, PhotonCamerasAndWeightsByKindOfLight) {
    const double fourOverPi = 4 / M_PI;
    const double t1 = 1 / std::sqrt(99.0);
    struct Case {
        const char* name;
        int32_t fixedPosition, fixedDirection, finiteAngle, optimize;
        double angle, radius;
        int32_t defined, mode;
        double weight;
    } cases[] = {
        {"far point light", 1, 0, 0, 1, 0, 1, 1, 0, (1 - std::cos(std::atan(t1))) * 0.5 * fourOverPi},
        {"point light, middle sphere", 1, 0, 0, 1, 0, 5, 0, 2, 0.125},
        {"point light, near sphere", 1, 0, 0, 1, 0, 8, 0, 1, 0.5},
        {"point light not optimised", 1, 0, 0, 0, 0, 1, 0, 0, 1},
        {"wide cone, moving", 0, 0, 1, 1, 1.0, 1, 0, 1, 1 / ((1 - std::cos(1.0)) + 0.01)},
        {"narrow cone, moving", 0, 0, 1, 1, 0.3, 1, 0, 2, 0.25 / ((1 - std::cos(0.3)) + 0.01)},
        {"spot light", 1, 0, 1, 0, 0.4, 1, 1, 0, fourOverPi},
        {"distant light", 0, 1, 0, 0, 0, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        passLights.clear();
        void* l = light({1, 1, 1}, true);
        PassLight& pl = passLights[l];
        pl.fixedPosition = c.fixedPosition;
        pl.fixedDirection = c.fixedDirection;
        pl.finiteAngle = c.finiteAngle;
        pl.optimize = c.optimize;
        pl.angle = c.angle;
        pl.direction = {0, 0, 1};
        passTracer.radius = c.radius;
        endWorld();
        ASSERT_EQ(send(KxFRM_BEGINPHOTONMAPPING), 1);
        ASSERT_EQ(send(KxFRM_NEXTPHOTONMAP), 1);
        EXPECT_NEAR(density(), c.weight, 1e-9);
        EXPECT_EQ(send(KxFRM_RENDERPHOTONMAP), 1);
        EXPECT_EQ(passTracer.cameraDefined, c.defined);
        EXPECT_EQ(passTracer.camera.mode, c.mode);
        EXPECT_EQ(passTracer.camera.radius, c.radius);
        if (c.mode == 2) {
            // The octant's diagonal is turned onto the camera direction.
            const double k = 1 / std::sqrt(3.0);
            KxVECTOR diag{k, k, k};
            KxMxFTransformL(&diag, &passTracer.camera.rotation);
            expectNear(diag, {passTracer.camera.direction[0], passTracer.camera.direction[1], passTracer.camera.direction[2]},
                       "rotated diagonal");
        }
        EXPECT_EQ(send(KxFRM_NEXTPHOTONMAP), 2);
        EXPECT_EQ(send(KxFRM_ENDPHOTONMAPPING), 1);
        send(KxFRM_BEGINWORLD);
        send(KxFRM_BEGINLEVEL, 402);
    }
}

constexpr uint32_t passReceiverMethod = 900562000;
std::vector<KxPhoton> passReceived;
int64_t passReceiverAnswer = 1;

int64_t passReceiverDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == passReceiverMethod) {
        passReceived.push_back(*static_cast<const KxPhoton*>(args));
        return passReceiverAnswer;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Photons come back into world space through the transformations recorded between them.
TEST_F(PassTest, PhotonsAreEnumeratedInWorldSpace) {
    endWorld();
    KxPhotonChainPhoton older{}, newer{};
    KxPhotonChainTransform shift{};
    older.photon = {{1, 2, 3}, 0, 0, {0.5f, 0.25f, 1}, 64, 32, 0, 0};
    newer.photon = {{0, 0, 0}, 0, 0, {1, 1, 1}, 0, 0, 0, 0};
    KxMxIdentity(&shift.matrix);
    KxMxTranslate(&shift.matrix, 0, 1, 0);
    shift.link = {&older.link, KxPHOTONCHAIN_TRANSFORM};
    newer.link = {&shift.link, 0};
    passTracer.chain = &newer.link;
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, 900562, passReceiverDispatcher, 0, KxRCA_Name, "photonreceiver", KxTAG_END),
              nullptr);
    void* receiver = KxObjectCreate(900562, KxTAG_END);
    ASSERT_NE(receiver, nullptr);
    passReceived.clear();
    passReceiverAnswer = 1;
    EXPECT_EQ(send(KxFRM_ENUMPHOTONS, reinterpret_cast<intptr_t>(receiver), passReceiverMethod), 1);
    ASSERT_EQ(passReceived.size(), 2u);
    EXPECT_EQ(passReceived[1].pos[1], 2.0f) << "no shared transform: photons pass unchanged";
    KxCOORDSYS cs{{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxSetAttrs(e_, KxFRA_CamSpace, &cs, KxTAG_END);
    ASSERT_EQ(send(KxFREM_PREPARERENDER), 1);
    passReceived.clear();
    EXPECT_EQ(send(KxFRM_ENUMPHOTONS, reinterpret_cast<intptr_t>(receiver), passReceiverMethod), 1);
    ASSERT_EQ(passReceived.size(), 2u);
    EXPECT_EQ(passReceived[0].pos[0], 5.0f);
    EXPECT_EQ(passReceived[1].pos[0], 6.0f);
    EXPECT_EQ(passReceived[1].pos[1], 3.0f) << "moved by the transformation recorded after it";
    EXPECT_EQ(passReceived[1].power[1], 0.25f);
    EXPECT_NEAR(passReceived[1].theta, 64, 1);
    EXPECT_NEAR(passReceived[1].phi, 32, 1);
    EXPECT_EQ(passReceived[0].theta, 0);
    passReceiverAnswer = 0;
    passReceived.clear();
    EXPECT_EQ(send(KxFRM_ENUMPHOTONS, reinterpret_cast<intptr_t>(receiver), passReceiverMethod), 0);
    EXPECT_EQ(passReceived.size(), 1u) << "a refusing receiver stops the walk";
    KxObjectDelete(receiver);
}

// A material library object that reports its signal traps back, as materials do.
constexpr uint32_t passMaterialClass = 900570;
std::vector<void*> passTraps;
int64_t passEnumerateAnswer = 1;

int64_t passMaterialDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxFRLOM_ENUMERATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    for (void* trap : passTraps)
        if (!KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(args), 0, trap))
            return 0;
    return passEnumerateAnswer;
}

struct PassTrap {
    int32_t width = 0, height = 0, capture = 1;
    double* rgb = nullptr;
    std::string name;
};
std::map<void*, PassTrap> passTrapData;

int64_t passTrapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool set = method == KxRM_SET || method == KxRM_CREATE;
    if (!set && method != KxRM_GET && method != KxRM_DELETE) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxRM_CREATE) obj = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, nullptr));
    if (!obj) return 0;
    PassTrap& t = passTrapData[obj];
    if (method == KxRM_DELETE) {
        KxFreeMem(t.rgb);
        passTrapData.erase(obj);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxRMPSIA_Width: set ? void(t.width = int32_t(v)) : void(*reinterpret_cast<int32_t*>(v) = t.width); break;
        case KxRMPSIA_Height: set ? void(t.height = int32_t(v)) : void(*reinterpret_cast<int32_t*>(v) = t.height); break;
        case KxRMPSIA_Capture: set ? void(t.capture = int32_t(v)) : void(*reinterpret_cast<int32_t*>(v) = t.capture); break;
        case KxRMPSIA_RGB:
            if (!set) {
                *reinterpret_cast<double**>(v) = t.rgb;
            } else {
                if (reinterpret_cast<double*>(v) != t.rgb) KxFreeMem(t.rgb);
                t.rgb = reinterpret_cast<double*>(v);
            }
            break;
        case KxRMPBMA_BitmapName:
            if (set)
                t.name = v ? reinterpret_cast<const char*>(v) : "";
            else
                *reinterpret_cast<const char**>(v) = t.name.c_str();
            break;
        default: break;
        }
    }
    return method == KxRM_CREATE ? reinterpret_cast<intptr_t>(obj) : 0;
}

class CausticsMapTest : public FrengTest {
  protected:
    // A stand-in signal trap under the trap's id: it owns its buffer and frees it when given another.
    void addStandIns() override {
        ASSERT_NE(KxClassCreate(0, KxCLID_RMPSIGNALTRAP, passTrapDispatcher, 0, KxRCA_Name, "passtrap", KxTAG_END),
                  nullptr);
    }
    void SetUp() override {
        passTraps.clear();
        passTrapData.clear();
        passEnumerateAnswer = 1;
        KxNewList(&maps_);
        FrengTest::SetUp();
        ASSERT_NE(KxClassCreate(709, passMaterialClass, passMaterialDispatcher, 0, KxRCA_Name, "passmat", KxTAG_END),
                  nullptr);
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        ASSERT_NE(KxSendMsgA3(e_, KxFRM_BEGINLIBOBJECT, passMaterialClass, KxCLID_FRMATBASE, nullptr), 0);
        ASSERT_EQ(KxSendMsgA3(e_, KxFRM_ENDLIBOBJECT, 0, 0, nullptr), 1);
    }
    void TearDown() override {
        KxFreeCausticsMaps(&maps_);
        for (void* t : passTraps)
            KxObjectDelete(t);
        passTraps.clear();
        FrengTest::TearDown();
    }
    // A trap that caught the given colours (three per texel), or none.
    void* trap(const char* name, int32_t w, int32_t h, std::vector<double> colors) {
        double* rgb = nullptr;
        if (!colors.empty()) {
            rgb = static_cast<double*>(KxAllocMem(colors.size() * sizeof(double), 0));
            std::copy(colors.begin(), colors.end(), rgb);
        }
        void* t = KxObjectCreate(KxCLID_RMPSIGNALTRAP, KxRMPSIA_Width, w, KxRMPSIA_Height, h, KxRMPSIA_RGB, rgb,
                                 KxRMPBMA_BitmapName, name, KxTAG_END);
        EXPECT_NE(t, nullptr);
        passTraps.push_back(t);
        return t;
    }
    std::vector<double> colorsOf(const char* name) {
        auto* map = static_cast<KxCausticsMap*>(KxFindName(&maps_, name));
        if (!map) return {};
        return std::vector<double>(map->rgb, map->rgb + size_t(map->width) * size_t(map->height) * 3);
    }
    int64_t collect() { return KxSendMsgA3(e_, KxFRM_COLLECTCAUSTICSMAPS, 0, 0, &maps_); }
    void* e_ = nullptr;
    KxList maps_{};
};

TEST_F(CausticsMapTest, TrapsOfOneNameAddUpAndHandOverTheirColours) {
    void* a = trap("cm", 2, 1, {1, 2, 3, 4, 5, 6});
    trap("other", 1, 1, {7, 7, 7});
    trap("cm", 2, 1, {10, 20, 30, 40, 50, 60});
    // A larger trap of the same name adds only what the map holds.
    trap("cm", 3, 1, {100, 100, 100, 100, 100, 100, 100, 100, 100});
    void* empty = trap("cm", 0, 1, {});
    EXPECT_EQ(collect(), reinterpret_cast<intptr_t>(e_));
    ASSERT_EQ(KxNodeCount(&maps_), 2);
    EXPECT_STREQ(maps_.head->name, "other") << "a new map goes to the head";
    EXPECT_EQ(colorsOf("cm"), (std::vector<double>{111, 122, 133, 144, 155, 166}));
    EXPECT_EQ(colorsOf("other"), (std::vector<double>{7, 7, 7}));
    double* rgb = reinterpret_cast<double*>(1);
    int32_t capture = -1;
    KxGetAttrs(a, KxRMPSIA_RGB, &rgb, KxRMPSIA_Capture, &capture, KxTAG_END);
    EXPECT_EQ(rgb, nullptr);
    EXPECT_EQ(capture, 0);
    KxGetAttrs(empty, KxRMPSIA_Capture, &capture, KxTAG_END);
    EXPECT_EQ(capture, 1) << "a trap without a size is left alone";
}

TEST_F(CausticsMapTest, RefusingMaterialFailsTheCollection) {
    trap("cm", 1, 1, {1, 1, 1});
    passEnumerateAnswer = 0;
    EXPECT_EQ(collect(), 0);
}
} // namespace
