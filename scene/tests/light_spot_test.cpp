// Spot light: cones from edge points and angles, the falloff radius on the axis, stored versions, the
// render light, its shadow map and the visible cone.
#include <cmath>

#include "kx/kxlevel.h"
#include "kx/kxshapeids.h"
#include "light_fixture.h"

namespace lighttest {
namespace {

constexpr uint32_t coneMapClass = KxLSSCONE_MappingClass;

// What the stand-in parallel mapping saw: its creation tags and, when rendered, the cone beside it.
struct ConeSeen {
    int created = 0;
    std::string name;
    int64_t sourceBase = 0;
    KxVECTOR p[4]{};
    KxVECTOR coneA{}, coneB{}, coneC{}, coneCenter{};
    int rendered = 0;
};
ConeSeen& coneSeen() {
    static ConeSeen s;
    return s;
}

int64_t coneMapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (method == KxRM_CREATE) {
        auto* tags = static_cast<KxTagItem*>(args);
        ConeSeen& s = coneSeen();
        s.created++;
        if (auto* n = reinterpret_cast<const char*>(KxTagVal(tags, KxLSSCONE_MapName, 0))) s.name = n;
        s.sourceBase = KxTagVal(tags, KxLSSCONE_MapSourceBase, 0);
        const uint32_t ps[] = {KxLSSCONE_MapP0, KxLSSCONE_MapP1, KxLSSCONE_MapP2, KxLSSCONE_MapP3};
        for (int i = 0; i < 4; i++)
            if (auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, ps[i], 0))) s.p[i] = *v;
        return KxInheritA3(cl, obj, method, p1, p2, nullptr);
    }
    if (object && method == KxPRIMM_RENDER) {
        ConeSeen& s = coneSeen();
        s.rendered++;
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        void* cone =
            parent ? reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)))
                   : nullptr;
        if (cone)
            KxGetAttrs(cone, KxCONEA_A, &s.coneA, KxCONEA_B, &s.coneB, KxCONEA_C, &s.coneC, KxCONEA_Center,
                       &s.coneCenter, KxTAG_END);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

bool finite(const KxVECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

class LightSpotTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        ASSERT_EQ(KxRegisterSpotLightClass(app_), 1);
        coneSeen() = ConeSeen{};
    }
    // A spot at the origin shining along +z, its cones of the full opening angles a1 and a2.
    void* spot(double a1 = 0.6, double a2 = 0.4, const char* name = "Spot") {
        KxVECTOR c = vec(0, 0, 0), ray = vec(0, 0, 4), e = vec(0, 1, 1);
        void* l = keep(KxObjectCreate(KxCLID_SPOTLIGHT, KxRA_Name, name, KxLSSA_Center, &c, KxLSSA_Ray, &ray,
                                      KxLSSA_A1, &e, KxLSSA_A2, &e, KxTAG_END));
        KxSetAttrs(l, KxLSSA_Angle1, &a1, KxLSSA_Angle2, &a2, KxTAG_END);
        return l;
    }
    void addConeMapping() {
        if (!KxClassFind(coneMapClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), coneMapClass, coneMapDispatcher, 0, KxRCA_Name,
                                    "conemapstandin", KxTAG_END),
                      nullptr);
    }
};

TEST_F(LightSpotTest, ClassIsNamedSpotlight) {
    char* name = nullptr;
    int32_t super = -1, version = -1;
    KxGetClassAttrs(KxCLID_SPOTLIGHT, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                    KxTAG_END);
    EXPECT_STREQ(name, "spotlight");
    EXPECT_EQ(super, int32_t(KxCLID_LIGHTSOURCE));
    EXPECT_EQ(version, 2);
    void* l = keep(KxObjectCreate(KxCLID_SPOTLIGHT, KxTAG_END));
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(l)->name).rfind("Spot light", 0), 0u);
    EXPECT_DOUBLE_EQ(getNum(l, KxLSSA_Size), 0.1);
}

TEST_F(LightSpotTest, AnglePlacesTheEdgePoint) {
    void* l = spot();
    double a = 0.5;
    KxSetAttrs(l, KxLSSA_Angle1, &a, KxTAG_END);
    EXPECT_DOUBLE_EQ(getNum(l, KxLSSA_Angle1), 0.5);
    KxVECTOR e = getVec(l, KxLSSA_A1);
    EXPECT_NEAR(KxLvLen(e), std::sqrt(2.0), 1e-12) << "kept at its stored distance";
    EXPECT_NEAR(std::acos(e.z / KxLvLen(e)), 0.25, 1e-12);
}

// Edge points on the axis (or nearly) give products of unit vectors that rounding pushes past 1.
TEST_F(LightSpotTest, EdgeOnTheAxisGivesAFiniteAngle) {
    const KxVECTOR dirs[] = {vec(0.1, 0.7, 0.3), vec(0.6, 0.8, 0), vec(1, 2, 3), vec(0.7, 0.7, 0.1)};
    for (const KxVECTOR& d : dirs) {
        for (double k : {0.37, 1.3, 0.1, 0.77}) {
            KxVECTOR c = vec(0.2, -0.1, 0.3);
            KxVECTOR ray = KxLvAdd(c, KxLvScale(d, 3)), e = KxLvAdd(c, KxLvScale(d, k));
            void* l = keep(KxObjectCreate(KxCLID_SPOTLIGHT, KxLSSA_Center, &c, KxLSSA_Ray, &ray, KxLSSA_A1,
                                          &e, KxLSSA_A2, &e, KxTAG_END));
            double a1 = getNum(l, KxLSSA_Angle1);
            EXPECT_TRUE(std::isfinite(a1)) << k;
            EXPECT_NEAR(a1, 0, 1e-6);
        }
    }
}

TEST_F(LightSpotTest, FalloffRadiusMovesTheRayPoint) {
    void* l = spot();
    double zero = 0;
    KxSetAttrs(l, KxLSA_FalloffRadius, &zero, KxTAG_END);
    EXPECT_NEAR(KxLvLen(getVec(l, KxLSSA_Ray)), 1e-8, 1e-20);
    // On a light scaled by 2 a radius of 5 leaves the ray point 2.5 units out in object space.
    void* s = spot();
    KxVECTOR scale = vec(2, 2, 2);
    KxSetAttrs(s, KxPRIMA_MatrixScale, &scale, KxTAG_END);
    double five = 5;
    KxSetAttrs(s, KxLSA_FalloffRadius, &five, KxTAG_END);
    KxVECTOR* pts = nullptr;
    KxGetAttrs(s, KxPRIMA_Points, &pts, KxTAG_END);
    ASSERT_NE(pts, nullptr);
    EXPECT_NEAR(KxLvLen(KxLvSub(pts[1], pts[0])), 2.5, 1e-12);
    EXPECT_NEAR(getNum(s, KxLSA_FalloffRadius), 5, 1e-12);
}

TEST_F(LightSpotTest, CentreAndRayMakeTheFalloffFollow) {
    void* l = spot();
    KxVECTOR ray = vec(0, 3, 0);
    KxSetAttrs(l, KxLSSA_Ray, &ray, KxTAG_END);
    EXPECT_NEAR(getNum(l, KxLSA_FalloffRadius), 3, 1e-12);
    EXPECT_NEAR(getNum(l, KxLSSA_Angle1), 0.6, 1e-12) << "the edges follow the axis";
}

void spotShift(KxVECTOR* out, const KxMATRIX*, const KxVECTOR* in) {
    *out = KxVECTOR{in->x + 2, in->y, in->z};
}

// Moving the selected centre takes both cones along, at their angles; an unselected ray point stays.
TEST_F(LightSpotTest, TransformOfSelectedHandlesKeepsTheAngles) {
    void* l = spot(0.6, 0.4);
    KxSendMsgA3(l, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);
    KxTRANSFORM t{};
    KxMxIdentity(&t.matrix);
    t.flags = 0x24;
    t.pointRoutine = spotShift;
    ASSERT_EQ(KxSendMsgA3(l, KxRM_TRANSFORM, 0, 0, &t), 1);
    EXPECT_TRUE(near(getVec(l, KxLSSA_Center), vec(2, 0, 0)));
    EXPECT_TRUE(near(getVec(l, KxLSSA_Ray), vec(0, 0, 4)));
    EXPECT_NEAR(getNum(l, KxLSSA_Angle1), 0.6, 1e-12);
    EXPECT_NEAR(getNum(l, KxLSSA_Angle2), 0.4, 1e-12);
    EXPECT_NEAR(getNum(l, KxLSA_FalloffRadius), std::sqrt(20.0), 1e-12);
    shapetest::HookLog log;
    KxTagItem walk[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapetest::shapeHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_ENUMHANDLES, 0, 0, walk), 1);
    ASSERT_EQ(log.handles.size(), 4u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(log.handles[i].index, i);
}

TEST_F(LightSpotTest, SetPointAnswers) {
    void* l = spot();
    KxVECTOR p = vec(0, 2, 2);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SETPOINT, 2, 0, &p), 1);
    EXPECT_TRUE(near(getVec(l, KxLSSA_A1), p));
    KxVECTOR c = vec(1, 0, 0);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SETPOINT, 0, 0, &c), 0);
    EXPECT_TRUE(near(getVec(l, KxLSSA_Center), c));
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SETPOINT, 4, 0, &c), 0);
}

TEST_F(LightSpotTest, RenderLightCarriesCosinesOfTheHalfAngles) {
    struct Case {
        int32_t quality, shadow;
        uint32_t clid;
    };
    const Case cases[] = {{0, 1, KxCLID_FRSPOTLIGHT}, {8, 1, KxCLID_FR3DLIGHT}, {8, 2, KxCLID_FRSPOTLIGHT}};
    for (const Case& c : cases) {
        void* l = spot(0.6, 0.4);
        KxSetAttrs(l, KxLSSA_Quality, c.quality, KxLSA_CastShadow, c.shadow, KxTAG_END);
        ASSERT_EQ(renderLight(l), 1);
        const LightCall* call = first(KxFRM_BEGINLIGHTSOURCE);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->p1, int64_t(c.clid));
        bool spotClass = c.clid == KxCLID_FRSPOTLIGHT;
        EXPECT_NEAR(call->number.at(spotClass ? KxFRLSSA_Angle : KxFRLS3A_Angle), std::cos(0.3), 1e-12);
        EXPECT_NEAR(call->number.at(spotClass ? KxFRLSSA_SmoothingAngle : KxFRLS3A_SmoothingAngle),
                    std::cos(0.2), 1e-12);
        EXPECT_TRUE(near(call->vector.at(spotClass ? KxFRLSSA_Dir : KxFRLS3A_Dir), vec(0, 0, 1)));
    }
    void* hard = spot(0.5, 0.5);
    ASSERT_EQ(renderLight(hard), 1);
    const LightCall* call = first(KxFRM_BEGINLIGHTSOURCE);
    EXPECT_EQ(call->number.at(KxFRLSSA_Angle), call->number.at(KxFRLSSA_SmoothingAngle));
}

double windowOf(const LightCall* map) {
    return KxLvLen(map->vector.at(KxFRMPYRA_A)) / 2;
}

TEST_F(LightSpotTest, OneShadowMapCoversTheWiderCone) {
    struct Case {
        double angle, size;
        int32_t resolution;
        double margin;
    };
    const Case cases[] = {{0.6, 0, 50, 0.1}, {0.6, 10, 50, 0.2}, {0.6, 0, 100, 0.05}, {0, 0, 100, 0.05}};
    for (const Case& c : cases) {
        void* l = spot(c.angle, c.angle / 2);
        double size = c.size;
        KxSetAttrs(l, KxLSA_CastShadow, 2, KxLSA_MapResolution, c.resolution, KxLSSA_Size, &size, KxTAG_END);
        dropPreImages();
        ASSERT_EQ(renderLight(l), 1);
        std::vector<std::string> names = preImageNames();
        ASSERT_EQ(names.size(), 1u);
        std::string file = names[0].substr(tempFolder().size() + 1);
        EXPECT_EQ(file.compare(0, 9, "shadowmap"), 0);
        EXPECT_EQ(file.size(), 9u + 32u + 4u) << file;
        const LightCall* map = first(KxFRM_BEGINMAPPING);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->p1, int64_t(KxCLID_FRMAPPYRAMID));
        EXPECT_EQ(map->value.count(KxFRMA_Matrix), 0u);
        double k = std::fmin(std::cos(c.angle / 2), 0.999999);
        EXPECT_NEAR(windowOf(map), std::sqrt(1 - k * k) / k + c.margin, 1e-9) << c.angle << " " << c.size;
        EXPECT_TRUE(near(map->vector.at(KxFRMPYRA_C), vec(0, 0, 1)));
    }
}

TEST_F(LightSpotTest, ShadowMapFileFollowsDirectionWindowAndResolution) {
    auto mapName = [&](void* l) {
        dropPreImages();
        EXPECT_EQ(renderLight(l), 1);
        std::vector<std::string> n = preImageNames();
        return n.empty() ? std::string() : n[0];
    };
    void* a = spot(0.6, 0.4, "S");
    KxSetAttrs(a, KxLSA_CastShadow, 2, KxTAG_END);
    std::string base = mapName(a);
    EXPECT_EQ(mapName(a), base);
    void* b = spot(0.7, 0.4, "S");
    KxSetAttrs(b, KxLSA_CastShadow, 2, KxTAG_END);
    EXPECT_NE(mapName(b), base);
    void* c = spot(0.6, 0.4, "S");
    KxSetAttrs(c, KxLSA_CastShadow, 2, KxLSA_MapResolution, 101, KxTAG_END);
    EXPECT_NE(mapName(c), base);
    void* d = spot(0.6, 0.4, "S");
    KxVECTOR ray = vec(0, 4, 0);
    KxSetAttrs(d, KxLSA_CastShadow, 2, KxLSSA_Ray, &ray, KxTAG_END);
    EXPECT_NE(mapName(d), base);
}

TEST_F(LightSpotTest, WithoutTheMappingClassNoVisibleCone) {
    ASSERT_EQ(KxClassFind(coneMapClass), nullptr);
    void* l = spot();
    KxSetAttrs(l, KxLSA_Material, "Fog", KxTAG_END);
    reports_.clear();
    EXPECT_EQ(renderLight(l), 1);
    EXPECT_TRUE(reported("no parallel mapping class"));
    EXPECT_NE(first(KxFRM_BEGINLIGHTSOURCE), nullptr) << "the light itself still renders";
}

TEST_F(LightSpotTest, VisibleConeBindsTheMaterial) {
    addConeMapping();
    void* l = spot(0.6, 0.4);
    KxSetAttrs(l, KxLSA_Material, "Fog", KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(l, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("Fog")), 1);
    EXPECT_EQ(renderLight(l), 1);
    const ConeSeen& s = coneSeen();
    EXPECT_EQ(s.created, 1);
    EXPECT_EQ(s.rendered, 1);
    EXPECT_EQ(s.name, "Fog");
    EXPECT_EQ(s.sourceBase, 792);
    double l4 = 4; // the longest of ray and edge distances
    EXPECT_NEAR(KxLvLen(KxLvSub(s.p[3], s.p[0])), l4, 1e-12);
    EXPECT_NEAR(KxLvLen(s.coneA), std::tan(0.3), 1e-9) << "the wider edge sets the cone";
    EXPECT_TRUE(near(s.coneCenter, vec(0, 0, 0), 1e-9));
}

// An edge square to the axis (a half-angle of 90 degrees) or behind the light.
TEST_F(LightSpotTest, VisibleConeOfAHalfTurnStaysFinite) {
    addConeMapping();
    for (KxVECTOR edge : {vec(0, 1, 0), vec(0, 1, -0.5)}) {
        coneSeen() = ConeSeen{};
        void* l = spot();
        KxSetAttrs(l, KxLSSA_A1, &edge, KxLSA_Material, "Fog", KxTAG_END);
        EXPECT_EQ(renderLight(l), 1);
        EXPECT_EQ(coneSeen().rendered, 1);
        EXPECT_TRUE(finite(coneSeen().coneA));
        EXPECT_TRUE(finite(coneSeen().coneB));
        for (const KxVECTOR& p : coneSeen().p)
            EXPECT_TRUE(finite(p));
        const LightCall* call = first(KxFRM_BEGINLIGHTSOURCE);
        ASSERT_NE(call, nullptr);
        EXPECT_TRUE(std::isfinite(call->number.at(KxFRLSSA_Angle)));
    }
}

TEST_F(LightSpotTest, EmptyMaterialMakesNoCone) {
    addConeMapping();
    void* l = spot();
    KxSetAttrs(l, KxLSA_Material, "", KxTAG_END);
    EXPECT_EQ(renderLight(l), 1);
    EXPECT_EQ(coneSeen().created, 0);
}

TEST_F(LightSpotTest, EvaluatesTheDoubleConeAndItsBox) {
    void* l = spot(0.6, 0.4);
    KxVECTOR e1 = getVec(l, KxLSSA_A1);
    EXPECT_TRUE(near(eval(l, 0, 0), e1, 1e-12));
    EXPECT_TRUE(near(eval(l, 0.3, 0.5), vec(0, 0, 0), 1e-12));
    EXPECT_TRUE(near(eval(l, 0, 1), getVec(l, KxLSSA_A2), 1e-12));
    double box[6];
    ASSERT_EQ(KxSendMsgA3(l, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    EXPECT_NEAR(box[5], 4, 1e-12) << "widened by the ray point";
    for (double b : box)
        EXPECT_TRUE(std::isfinite(b));
}

TEST_F(LightSpotTest, WritesAndReadsBackFieldForField) {
    void* l = spot(0.6, 0.4);
    double size = 0.3;
    std::string longName(600, 'm');
    KxSetAttrs(l, KxLSSA_Size, &size, KxLSSA_Quality, 12, KxLSA_Material, longName.c_str(), KxTAG_END);
    std::string f = path("spot");
    ASSERT_TRUE(writeShape(l, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    for (uint32_t t : {KxLSSA_Center, KxLSSA_Ray, KxLSSA_A1, KxLSSA_A2})
        EXPECT_TRUE(near(getVec(back, t), getVec(l, t), 1e-300)) << t;
    EXPECT_NEAR(getNum(back, KxLSSA_Angle1), 0.6, 1e-12);
    EXPECT_NEAR(getNum(back, KxLSSA_Angle2), 0.4, 1e-12);
    EXPECT_EQ(getNum(back, KxLSSA_Size), 0.3);
    EXPECT_EQ(getInt(back, KxLSSA_Quality), 12);
    char* material = nullptr;
    KxGetAttrs(back, KxLSA_Material, &material, KxTAG_END);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(std::string(material), longName) << "a long name is kept whole";
    for (long cut = 2; cut <= 40; cut += 3)
        EXPECT_EQ(loadShape(truncated(f, cut)), nullptr) << cut;
}

TEST_F(LightSpotTest, VersionZeroKeepsQualityAndSizeAndHasNoMaterial) {
    void* l = spot();
    auto body = [](void* f) {
        KxVECTOR pts[4] = {vec(0, 0, 0), vec(0, 0, 2), vec(0, 1, 1), vec(0, 1, 2)};
        for (KxVECTOR& p : pts)
            KxVectorWrite(&p, f);
        KxCOORDSYS cs;
        KxCSIdentity(&cs);
        KxCsWrite(&cs, f);
    };
    std::string f = path("spot0");
    ASSERT_TRUE(writeShape(l, f, KxCLID_SPOTLIGHT, 0, body));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getInt(back, KxLSSA_Quality), 0);
    EXPECT_DOUBLE_EQ(getNum(back, KxLSSA_Size), 0.1);
    char* material = reinterpret_cast<char*>(1);
    KxGetAttrs(back, KxLSA_Material, &material, KxTAG_END);
    EXPECT_EQ(material, nullptr);
    EXPECT_NEAR(getNum(back, KxLSSA_Angle1), 2 * std::atan(1.0), 1e-12);
}

TEST_F(LightSpotTest, CopyAndAssignKeepTheirOwnMaterialName) {
    void* l = spot();
    KxSetAttrs(l, KxLSA_Material, "Fog", KxTAG_END);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(l, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    void* other = spot();
    EXPECT_NE(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, l), 0);
    KxSetAttrs(l, KxLSA_Material, "Smoke", KxTAG_END);
    char *a = nullptr, *b = nullptr;
    KxGetAttrs(copy, KxLSA_Material, &a, KxTAG_END);
    KxGetAttrs(other, KxLSA_Material, &b, KxTAG_END);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(a, "Fog");
    EXPECT_STREQ(b, "Fog");
}

} // namespace
} // namespace lighttest
