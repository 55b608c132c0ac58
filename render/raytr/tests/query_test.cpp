// Engine services: version check, library lookup, scaling, evaluation object, temporary files.
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "frengtest.h"

namespace {

class QueryTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        KxGetAttrs(e_, KxFRA_RayTracer, &tracer_, KxTAG_END);
    }
    int64_t send(uint32_t m, int64_t p1 = 0, int64_t p2 = 0, KxMsgArgs args = nullptr) {
        return KxSendMsgA3(e_, m, p1, p2, args);
    }
    void* e_ = nullptr;
    void* tracer_ = nullptr;
};

TEST_F(QueryTest, VersionCheck) {
    struct Case {
        int32_t major, minor;
        int64_t answer;
    };
    const Case cases[] = {{8, 7, 1}, {9, 1, 1}, {9, 2, 0}, {10, 0, 0}, {9, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(send(KxFRM_CHECKVERSION, c.major, 0, KxArgWord(c.minor)), c.answer) << c.major << "." << c.minor;
}

TEST_F(QueryTest, FindLibraryInBothLists) {
    for (uint32_t clid : {KxCLID_FRMATBASE, KxCLID_POSTPROCESSOR, KxCLID_FRDYNAMICCHANNEL})
        EXPECT_NE(send(KxFRM_FINDLIBRARY, 0, 0, KxArgWord(clid)), 0) << clid;
    EXPECT_EQ(send(KxFRM_FINDLIBRARY, 0, 0, KxArgWord(900999)), 0);
}

TEST_F(QueryTest, ScalingIsTheProductOverTheSystems) {
    recAnswers[{tracer_, KxREA_HorizontalScaling}] = std::bit_cast<int64_t>(0.5);
    double h = 0, v = 0;
    EXPECT_EQ(send(KxFRM_GETSCALING, reinterpret_cast<intptr_t>(&h), 0, &v), 1);
    EXPECT_EQ(h, 0.5);
    EXPECT_EQ(v, 1.0);
}

TEST_F(QueryTest, EvalObjectNeedsAnUpToDateEngine) {
    EXPECT_EQ(send(KxFRM_SETEVALOBJ, 0, 0, KxArgWord(1)), 0) << "no world";
    send(KxFRM_BEGINWORLD);
    send(KxFRM_ENDWORLD);
    KxSetAttrs(e_, KxFRA_Recursions, 4, KxTAG_END);
    EXPECT_EQ(send(KxFRM_GETEVALOBJ), 0) << "a change flag is set";
}

TEST_F(QueryTest, TemporaryFilesStayInTheTempFolder) {
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE), 1);
    auto dir = std::filesystem::temp_directory_path() / "kxraytr_query_test";
    std::filesystem::create_directories(dir);
    auto victim = dir / "keep.txt";
    std::ofstream(victim) << "data";
    std::string path = victim.string();
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE, 0, 0, path.data()), 1);
    EXPECT_TRUE(std::filesystem::exists(victim)) << "a path outside the temp folder is not removed";
    std::string up = "../../" + victim.filename().string();
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE, 0, 0, up.data()), 1);
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE, 0, 0, const_cast<char*>("..")), 1);
    std::filesystem::remove_all(dir);
}

TEST_F(QueryTest, ForwardedQueriesReachTheRayTracer) {
    EXPECT_EQ(send(KxFRM_EVALPARAMCALLBACK, 3, 0, nullptr), 1);
    auto got = recorded(147017);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].obj, tracer_);
    EXPECT_EQ(got[0].p1, 3);
}
} // namespace

namespace {
constexpr uint32_t hitTracerClass = 900540; // a ray tracer that answers the hit queries

struct HitTracerState {
    KxVECTOR origin, direction, point; // as received
    KxVECTOR hit{2, 0, 0};             // hit point written back, render space
    KxVECTOR normal{1, 0, 0};          // normal written back, render space
    int64_t answer = 0;                // answer of FINDHIT and FINDCAMERAHIT
};
HitTracerState& hitTracer() {
    static HitTracerState s;
    return s;
}

int64_t hitTracerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    HitTracerState& s = hitTracer();
    switch (method) {
    case KxRTM_FINDHIT:
        s.origin = *reinterpret_cast<const KxVECTOR*>(p1);
        s.direction = *reinterpret_cast<const KxVECTOR*>(p2);
        *static_cast<KxVECTOR*>(args) = s.hit;
        return s.answer;
    case KxRTM_FINDCAMERAHIT:
        s.point = *reinterpret_cast<const KxVECTOR*>(p1);
        *static_cast<KxVECTOR*>(args) = s.hit;
        return s.answer;
    case KxRTM_FINDINSIDE: s.point = *static_cast<const KxVECTOR*>(args); return 5;
    case KxRTM_EVALHIT:
    case KxRTM_EVALHITALL:
    case KxRTM_EVALHITBYNAME:
        if (p1) *reinterpret_cast<KxVECTOR*>(p1) = s.normal;
        return 9;
    case KxRTM_QUICKEVALHIT:
        if (p2) *reinterpret_cast<KxVECTOR*>(p2) = s.normal;
        return 9;
    case KxRTM_EVALHITGEOMETRY:
        if (args) *static_cast<KxVECTOR*>(args) = s.normal;
        return s.answer ? 7 : 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class HitQueryTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        hitTracer() = HitTracerState();
        ASSERT_NE(KxClassCreate(recTracerClass, hitTracerClass, hitTracerDispatcher, 0, KxRCA_Name, "hittracer",
                                KxTAG_END),
                  nullptr);
        const uint32_t ids[] = {recScanClass, hitTracerClass};
        e_ = engineWith(ids, 2);
        ASSERT_NE(e_, nullptr);
        ASSERT_NE(KxSendMsgA3(e_, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
        ASSERT_NE(KxSendMsgA3(e_, KxFRM_ENDWORLD, 0, 0, nullptr), 0);
        hitObject_ = KxObjectCreate(401, KxTAG_END);
        ASSERT_NE(hitObject_, nullptr);
        recAnswers[{hitObject_, KxFRHA_Identifier}] = 42;
        hitTracer().answer = reinterpret_cast<intptr_t>(hitObject_);
    }
    void TearDown() override {
        KxObjectDelete(hitObject_);
        FrengTest::TearDown();
    }
    // A camera at (5, 0, 0); a parallel camera also turns render x into world y.
    void camera(int32_t projection) {
        KxCOORDSYS cs{{5, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
        KxSetAttrs(e_, KxFRA_CamSpace, &cs, KxFRA_Projection, projection, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(e_, KxFREM_PREPARERENDER, 0, 0, nullptr), 1);
    }
    int64_t findHit(KxVECTOR origin, KxVECTOR direction, KxVECTOR* hit) {
        return KxSendMsgA3(e_, KxFRM_FINDHIT, reinterpret_cast<intptr_t>(&origin), reinterpret_cast<intptr_t>(&direction),
                           hit);
    }
    void* e_ = nullptr;
    void* hitObject_ = nullptr;
};

void expectVector(const KxVECTOR& v, double x, double y, double z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-12) << what;
    EXPECT_NEAR(v.y, y, 1e-12) << what;
    EXPECT_NEAR(v.z, z, 1e-12) << what;
}

TEST_F(HitQueryTest, WithoutSharedTransformEverythingPassesUnchanged) {
    KxVECTOR hit{};
    EXPECT_EQ(findHit({6, 1, 0}, {1, 0, 0}, &hit), 42);
    expectVector(hitTracer().origin, 6, 1, 0, "origin");
    expectVector(hit, 2, 0, 0, "hit point");
    KxVECTOR normal{};
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_EVALHIT, reinterpret_cast<intptr_t>(&normal), 0, nullptr), 9);
    expectVector(normal, 1, 0, 0, "normal");
}

// After a camera change the scene lies in render space; world-space rays find the same object and the
// answers come back in world space.
TEST_F(HitQueryTest, RaysGoIntoRenderSpaceAndAnswersComeBack) {
    camera(0);
    KxVECTOR origin{6, 1, 0}, hit{};
    EXPECT_EQ(findHit(origin, {1, 0, 0}, &hit), 42);
    expectVector(hitTracer().origin, 1, 1, 0, "origin in render space");
    expectVector(hitTracer().direction, 1, 0, 0, "a translation leaves directions");
    expectVector(hit, 7, 0, 0, "hit point back in world space");
    KxVECTOR p{5, 0, 3};
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_FINDINSIDE, 0, 0, &p), 5);
    expectVector(hitTracer().point, 0, 0, 3, "inside point in render space");
    expectVector(p, 5, 0, 3, "the caller's point is left alone");
}

TEST_F(HitQueryTest, NormalsComeBackAsDirections) {
    camera(1);
    struct Case {
        uint32_t message;
        bool inP2;
        int64_t answer;
    } cases[] = {{KxFRM_EVALHIT, false, 9},
                 {KxFRM_EVALHITALL, false, 9},
                 {KxFRM_EVALHITBYNAME, false, 9},
                 {KxFRM_EVALHITQUICK, true, 9}};
    for (const Case& c : cases) {
        KxVECTOR normal{};
        auto at = reinterpret_cast<intptr_t>(&normal);
        EXPECT_EQ(KxSendMsgA3(e_, c.message, c.inP2 ? 0 : at, c.inP2 ? at : 0, nullptr), c.answer) << c.message;
        expectVector(normal, 0, 1, 0, "render x is world y");
        EXPECT_EQ(KxSendMsgA3(e_, c.message, 0, 0, nullptr), c.answer) << "no record to fill";
    }
    KxVECTOR normal{};
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_EVALHITGEOMETRY, 0, 0, &normal), 1) << "a hit answers 1";
    expectVector(normal, 0, 1, 0, "geometry normal");
    hitTracer().answer = 0;
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_EVALHITGEOMETRY, 0, 0, &normal), 0);
}

TEST_F(HitQueryTest, MissesAndFailuresAnswerZero) {
    for (int64_t answer : {int64_t(0), int64_t(-1)}) {
        hitTracer().answer = answer;
        KxVECTOR hit{9, 9, 9};
        EXPECT_EQ(findHit({0, 0, 0}, {0, 0, 1}, &hit), 0) << answer;
        KxVECTOR at{0, 0, 0};
        EXPECT_EQ(KxSendMsgA3(e_, KxFRM_FINDCAMERAHIT, reinterpret_cast<intptr_t>(&at), 0, &hit), 0) << answer;
    }
}

TEST_F(HitQueryTest, CameraHitTakesItsPointIntoRenderSpace) {
    camera(0);
    KxVECTOR at{5, 2, 1}, hit{};
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_FINDCAMERAHIT, reinterpret_cast<intptr_t>(&at), 0, &hit), 42);
    expectVector(hitTracer().point, 0, 2, 1, "argument 1 as a point");
    expectVector(hit, 7, 0, 0, "hit point back in world space");
}

// Every query reaches the ray tracer under its own message; without a ray tracer they answer 0.
TEST_F(QueryTest, EachQueryHasItsTracerMessage) {
    const uint32_t pairs[][2] = {
        {KxFRM_OPTIMIZEHIT, KxRTM_PREPAREHITS},
        {KxFRM_EVALINSIDE, KxRTM_EVALINSIDE},
        {KxFRM_PREPAREHITEVAL, KxRTM_PREPAREHITEVAL},
        {KxFRM_PREPAREINSIDEEVAL, KxRTM_PREPAREINSIDEEVAL},
        {KxFRM_EVALPARAMCALLBACK, KxRTM_EVALPARAMCALLBACK},
        {KxFRM_EVALUATEBYNAME, KxRTM_EVALUATEBYNAME},
        {KxFRM_PREPAREQUICKEVAL, KxRTM_PREPAREQUICKEVAL},
        {KxFRM_QUICKEVAL, KxRTM_QUICKEVAL},
        {KxFRM_ENDQUICKEVAL, KxRTM_ENDQUICKEVAL},
        {KxFRM_EVALHITALLQUICK, KxRTM_SHADEHIT},
        {KxFRM_EVALHITILLUMINATION, KxRTM_EVALHITILLUMINATION},
        {KxFRM_EVALHITINDIRECTILLUMINATION, KxRTM_EVALHITINDIRECTILLUMINATION},
        {KxFRM_REGISTEROUTPUTCALLBACK, KxRTM_REGISTEROUTPUTCALLBACK},
        {KxFRM_UNREGISTEROUTPUTCALLBACK, KxRTM_UNREGISTEROUTPUTCALLBACK},
    };
    send(KxFRM_BEGINWORLD);
    send(KxFRM_ENDWORLD);
    for (const auto& p : pairs) {
        EXPECT_EQ(send(p[0], 11, 0, nullptr), 1) << p[0];
        auto got = recorded(p[1]);
        ASSERT_EQ(got.size(), 1u) << p[0];
        EXPECT_EQ(got[0].obj, tracer_);
        EXPECT_EQ(got[0].p1, 11);
    }
    const uint32_t ids[] = {recScanClass, recPostClass};
    void* bare = engineWith(ids, 2);
    ASSERT_NE(bare, nullptr);
    for (const auto& p : pairs)
        EXPECT_EQ(KxSendMsgA3(bare, p[0], 11, 0, nullptr), 0) << p[0];
}
} // namespace

namespace {
constexpr uint32_t phaseTargetClass = 900541;
constexpr uint32_t phaseTargetMethod = 900541000;
int phaseTargetCalls = 0;

int64_t phaseTargetDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == phaseTargetMethod) {
        phaseTargetCalls++;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// The engine hands phase enumeration to the phase system, which calls the target once per phase.
TEST_F(QueryTest, PhaseEnumerationGoesToThePhaseSystem) {
    ASSERT_NE(KxClassFind(KxCLID_PHASESYSTEM), nullptr) << "the engine's registration brings the phase system";
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, phaseTargetClass, phaseTargetDispatcher, 0, KxRCA_Name, "phasetarget",
                            KxTAG_END),
              nullptr);
    ASSERT_EQ(KxRegisterPhaseSurfaceClass(app_), 1);
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESURFACE));
    void* target = KxObjectCreate(phaseTargetClass, KxTAG_END);
    ASSERT_NE(target, nullptr);
    phaseTargetCalls = 0;
    int64_t direct = KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ENUMPHASES, reinterpret_cast<intptr_t>(target), 0,
                                      KxArgWord(phaseTargetMethod));
    int expected = phaseTargetCalls;
    phaseTargetCalls = 0;
    EXPECT_EQ(send(KxFRM_ENUMPHASES, reinterpret_cast<intptr_t>(target), 0, KxArgWord(phaseTargetMethod)), direct);
    EXPECT_EQ(phaseTargetCalls, expected);
    EXPECT_GT(expected, 0);
    KxObjectDelete(target);
}
} // namespace
