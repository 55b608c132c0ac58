// Distant and special lights: the direction, the tube for views, ignored falloff, stored data; the line
// and area lights a special light makes of the curves and surfaces below it.
#include <cmath>

#include "kx/kxlevel.h"
#include "light_fixture.h"

namespace lighttest {
namespace {

// ---- distant light ----

class LightDistantTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        ASSERT_EQ(KxRegisterDistantLightClass(app_), 1);
    }
    void* distant(KxVECTOR from, KxVECTOR to) {
        return keep(KxObjectCreate(KxCLID_DISTANTLIGHT, KxLSDA_Center, &from, KxLSDA_Ray, &to, KxTAG_END));
    }
};

TEST_F(LightDistantTest, ClassIsNamedDistantlight) {
    char* name = nullptr;
    int32_t super = -1;
    KxGetClassAttrs(KxCLID_DISTANTLIGHT, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxTAG_END);
    EXPECT_STREQ(name, "distantlight");
    EXPECT_EQ(super, int32_t(KxCLID_LIGHTSOURCE));
    EXPECT_EQ(KxRegisterDistantLightClass(app_), 1);
}

TEST_F(LightDistantTest, RendersItsDirectionAndIgnoresFalloff) {
    void* l = distant(vec(0, 0, 0), vec(0, 0, -5));
    double radius = 9;
    KxSetAttrs(l, KxLSA_FalloffRadius, &radius, KxLSA_Falloff, 2, KxTAG_END);
    EXPECT_DOUBLE_EQ(getNum(l, KxLSA_FalloffRadius), 0.5);
    EXPECT_EQ(getInt(l, KxLSA_Falloff), 0);
    ASSERT_EQ(renderLight(l), 1);
    const LightCall* c = first(KxFRM_BEGINLIGHTSOURCE);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->p1, int64_t(KxCLID_FRDISTANTLIGHT));
    EXPECT_TRUE(near(c->vector.at(KxFRLSDA_Dir), vec(0, 0, -1)));
    EXPECT_EQ(c->value.at(KxFRLSA_Falloff), 0);
}

TEST_F(LightDistantTest, CoincidentPointsGiveTheXDirectionAndAFiniteBox) {
    void* l = distant(vec(1, 2, 3), vec(1, 2, 3));
    ASSERT_EQ(renderLight(l), 1);
    EXPECT_TRUE(near(first(KxFRM_BEGINLIGHTSOURCE)->vector.at(KxFRLSDA_Dir), vec(1, 0, 0)));
    for (double u : {0.0, 0.3, 1.0})
        EXPECT_TRUE(near(eval(l, u, 0.7), vec(1, 2, 3))) << u;
    double box[6];
    ASSERT_EQ(KxSendMsgA3(l, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(box[2 * k + 1] - box[2 * k], 1e-4, 1e-12);
}

TEST_F(LightDistantTest, TubeAroundTheDirection) {
    void* l = distant(vec(0, 0, 0), vec(0, 0, 10));
    KxVECTOR p = eval(l, 0, 0.5);
    EXPECT_NEAR(p.z, 4, 1e-12);
    EXPECT_NEAR(std::hypot(p.x, p.y), 2, 1e-12);
    // Along the system's x axis the y axis orients the tube.
    void* x = distant(vec(0, 0, 0), vec(10, 0, 0));
    KxVECTOR q = eval(x, 0, 0);
    EXPECT_NEAR(std::hypot(q.y, q.z), 2, 1e-12);
    EXPECT_NEAR(q.x, 0, 1e-12);
}

TEST_F(LightDistantTest, PointsAndHandles) {
    void* l = distant(vec(0, 0, 0), vec(0, 0, 1));
    KxVECTOR p = vec(5, 5, 5);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SETPOINT, 2, 0, &p), 0);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_SETPOINT, 1, 0, &p), 1);
    EXPECT_TRUE(near(getVec(l, KxLSDA_Ray), p));
    KxSendMsgA3(l, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_HANDLESELECTED, 1, 0, nullptr), 255);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 0);
    KxSendMsgA3(l, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(l, KxPRIMM_HANDLESELECTED, 1, 0, nullptr), 0);
}

TEST_F(LightDistantTest, WritesAndReadsBackAndTruncationLoadsNothing) {
    void* l = distant(vec(1, -2, 3.5), vec(0.25, 7, -1));
    KxCOORDSYS cs;
    KxCSIdentity(&cs);
    cs.origin = vec(1, 2, 3);
    cs.xaxis = vec(0, 1, 0);
    KxSetAttrs(l, KxLSDA_CoordSys, &cs, KxTAG_END);
    std::string f = path("lsd");
    ASSERT_TRUE(writeShape(l, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(near(getVec(back, KxLSDA_Center), vec(1, -2, 3.5), 1e-300));
    EXPECT_TRUE(near(getVec(back, KxLSDA_Ray), vec(0.25, 7, -1), 1e-300));
    KxCOORDSYS got{};
    KxGetAttrs(back, KxLSDA_CoordSys, &got, KxTAG_END);
    EXPECT_EQ(memcmp(&got, &cs, sizeof cs), 0);
    for (long cut = 2; cut <= 40; cut += 2)
        EXPECT_EQ(loadShape(truncated(f, cut)), nullptr) << cut;
}

// ---- special light ----

constexpr uint32_t curveProbeClass = 900821;

// A child whose dimensions, complexities and closure the test chooses; a curve evaluates to (u, 0, 0),
// a surface grid point (i, j) to (i, j, 0).
struct CurveProbe {
    int32_t dims = 1, cu = 1, cv = 1, closedU = 0, closedV = 0;
};
std::map<void*, CurveProbe>& curveProbes() {
    static std::map<void*, CurveProbe> m;
    return m;
}

int64_t curveProbeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    auto it = curveProbes().find(obj);
    if (it == curveProbes().end()) return KxInheritA3(cl, obj, method, p1, p2, args);
    const CurveProbe& p = it->second;
    if (method == KxPRIMM_EVALUATE) {
        *static_cast<KxVECTOR*>(args) = vec(reinterpret_cast<const double*>(p2)[0], 0, 0);
        return 1;
    }
    if (method == KxPRIMM_EVALUATEROW) {
        auto* row = reinterpret_cast<KxVECTOR*>(p2);
        auto j = KxTagVal(static_cast<KxTagItem*>(args), KxPRIMA_IndexV, 0);
        for (int32_t i = 0; i < p.cu; i++)
            row[i] = vec(i, double(j), 0);
        return 1;
    }
    if (method == KxRM_GET) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            auto* a = reinterpret_cast<int32_t*>(item->value);
            switch (item->tag) {
            case KxPRIMA_Dimensions: *a = p.dims; break;
            case KxPRIMA_ComplexityU: *a = p.cu; break;
            case KxPRIMA_ComplexityV: *a = p.cv; break;
            case KxPRIMA_ClosedU: *a = p.closedU; break;
            case KxPRIMA_ClosedV: *a = p.closedV; break;
            default:
                if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LightSpecialTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        curveProbes().clear();
        ASSERT_EQ(KxRegisterSpecialLightClass(app_), 1);
        if (!KxClassFind(curveProbeClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), curveProbeClass, curveProbeDispatcher, 0,
                                    KxRCA_Name, "curveprobe", KxTAG_END),
                      nullptr);
        light_ = keep(KxObjectCreate(KxCLID_SPECIALLIGHT, KxLSSPEA_Quality, 5, KxTAG_END));
        ASSERT_NE(light_, nullptr);
    }
    void TearDown() override {
        curveProbes().clear();
        LightTest::TearDown();
    }
    void* child(CurveProbe p, void* parent = nullptr) {
        void* c = KxObjectCreate(curveProbeClass, KxTAG_END);
        curveProbes()[c] = p;
        KxSendMsgA3(parent ? parent : light_, KxLEVM_ADDTAIL, 0, 0, c);
        return c;
    }
    std::vector<const LightCall*> lights() {
        std::vector<const LightCall*> out;
        for (const LightCall& c : lightLog().calls)
            if (c.method == KxFRM_BEGINLIGHTSOURCE) out.push_back(&c);
        return out;
    }
    void* light_ = nullptr;
};

TEST_F(LightSpecialTest, ClassIsNamedGenericlight) {
    char* name = nullptr;
    KxGetClassAttrs(KxCLID_SPECIALLIGHT, KxRCA_Name, &name, KxTAG_END);
    EXPECT_STREQ(name, "genericlight");
    EXPECT_EQ(getInt(light_, KxLSSPEA_Quality), 5);
}

TEST_F(LightSpecialTest, CurvesBecomeLineLights) {
    struct Case {
        int32_t complexity, closed;
        std::vector<double> us;
    };
    const Case cases[] = {{1, 0, {0, 1}}, {8, 1, {0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1}}};
    for (const Case& c : cases) {
        void* l = keep(KxObjectCreate(KxCLID_SPECIALLIGHT, KxLSSPEA_Quality, 3, KxTAG_END));
        child({1, c.complexity, 1, c.closed, 0}, l);
        ASSERT_EQ(renderLight(l), 1);
        auto ls = lights();
        ASSERT_EQ(ls.size(), 1u);
        EXPECT_EQ(ls[0]->p1, int64_t(KxCLID_FR1DLIGHT));
        ASSERT_EQ(ls[0]->points.size(), c.us.size());
        for (size_t i = 0; i < c.us.size(); i++)
            EXPECT_DOUBLE_EQ(ls[0]->points[i].x, c.us[i]);
        EXPECT_EQ(ls[0]->value.at(KxFRLS1A_Sampling), 3);
        EXPECT_EQ(methods().back(), KxFRM_ENDLIGHTSOURCE);
    }
}

TEST_F(LightSpecialTest, ClosedSurfaceRepeatsItsFirstRowAndColumn) {
    child({2, 4, 3, 1, 1});
    ASSERT_EQ(renderLight(light_), 1);
    auto ls = lights();
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0]->p1, int64_t(KxCLID_FR2DLIGHT));
    EXPECT_EQ(ls[0]->value.at(KxFRLS2A_Columns), 5);
    EXPECT_EQ(ls[0]->value.at(KxFRLS2A_Rows), 4);
    const std::vector<KxVECTOR>& g = ls[0]->points;
    ASSERT_EQ(g.size(), 20u);
    for (int j = 0; j < 3; j++) {
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(near(g[j * 5 + i], vec(i, j, 0)));
        EXPECT_TRUE(near(g[j * 5 + 4], g[j * 5]));
    }
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(near(g[15 + i], g[i]));
}

TEST_F(LightSpecialTest, ColoursFollowTheSharedOnesScaledByIntensity) {
    KxVECTOR white{1, 1, 1};
    double half = 0.5;
    KxSetAttrs(light_, KxPRIMA_Color, &white, KxLSA_Intensity, &half, KxTAG_END);
    void* c = child({1, 1, 1, 0, 0});
    KxVECTOR red{1, 0, 0};
    KxSetAttrs(c, KxPRIMA_Color, &red, KxTAG_END);
    ASSERT_EQ(renderLight(light_), 1);
    auto ls = lights();
    ASSERT_EQ(ls.size(), 1u);
    EXPECT_EQ(ls[0]->colors, (std::vector<double>{0.5, 0.5, 0.5, 0.5, 0, 0}));
}

TEST_F(LightSpecialTest, ChildrenWithoutLightsAndNestedLevels) {
    void* hidden = child({1, 2, 1, 0, 0});
    KxSendMsgA3(hidden, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_RTINVISIBLE));
    child({0, 2, 1, 0, 0});
    child({3, 2, 2, 0, 0});
    void* inner = KxObjectCreate(KxCLID_LEVEL, KxTAG_END);
    KxSendMsgA3(light_, KxLEVM_ADDTAIL, 0, 0, inner);
    child({1, 2, 1, 0, 0}, inner);
    ASSERT_EQ(renderLight(light_), 1);
    auto ls = lights();
    ASSERT_EQ(ls.size(), 1u) << "only the curve inside the nested level";
    EXPECT_EQ(ls[0]->points.size(), 2u);
    int ends = 0;
    for (uint32_t m : methods())
        ends += m == KxFRM_ENDLIGHTSOURCE;
    EXPECT_EQ(ends, 1);
}

TEST_F(LightSpecialTest, RefusedLightStopsTheWalk) {
    child({1, 1, 1, 0, 0});
    child({1, 1, 1, 0, 0});
    lightLog().failOn = KxFRM_BEGINLIGHTSOURCE;
    EXPECT_EQ(renderLight(light_), 0);
    EXPECT_EQ(lights().size(), 1u);
}

TEST_F(LightSpecialTest, WritesAndReadsBackAndTruncationLoadsNothing) {
    KxSetAttrs(light_, KxLSSPEA_Quality, 0x1abcd, KxTAG_END);
    std::string f = path("lse");
    ASSERT_TRUE(writeShape(light_, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getInt(back, KxLSSPEA_Quality), 0xabcd);
    for (long cut = 2; cut <= 6; cut++)
        EXPECT_EQ(loadShape(truncated(f, cut)), nullptr) << cut;
}

} // namespace
} // namespace lighttest
